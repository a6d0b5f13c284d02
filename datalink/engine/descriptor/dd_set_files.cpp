// Files of a data-descriptor set.
#include "datalink/engine/descriptor/dd_set_files.h"

#include "framework/files/mac_files.h"
#include "framework/files/path_resolution.h"

// Supplies the settings for splitting a set's files into cells and lines, and turns a file name
// into the path of an existing file.
ZuDelimitedOptions DDSetFileOptions() {
    ZuDelimitedOptions options{};
    options.flags = 0;
    options.fieldDelimiter = '\t';
    options.subValueSeparator = -1;
    options.recordDelimiter = '\r';
    options.quote = -1;
    options.crReplacement = '\r';
    options.lfReplacement = 0;
    options.vtReplacement = '\r';
    options.characterSet = 0;
    return options;
}

MacStatus ResolveDDSetFile(const ZuFile& folder, std::u16string_view name, ZuFile& file) {
    const ustring text(name);
    char16_t path[kMacPathCapacity] = {};
    MacStatus status = ResolvePathText(path, text.c_str(), &folder);
    bool isFolder = false;
    if (status == kMacNoError) status = ResolveMacPath(path, &isFolder, nullptr);
    // A folder also resolves without error, but has no text to read.
    if (status == kMacNoError && isFolder) status = kMacFileNotFound;
    // The caller's file is changed on success alone.
    if (status == kMacNoError) file.SetFromAPath(APath(std::u16string_view(path)));
    return status;
}
