// The tags-initialization file.
#include "datalink/engine/descriptor/tags_init.h"

#include "datalink/engine/descriptor/descriptor_reader_support.h"
#include "datalink/resources/string_lists.h"
#include "framework/base/out_of_memory.h"
#include "framework/files/mac_files.h"
#include "framework/files/resource_strings.h"
#include "framework/log/framework_errors.h"

namespace {

constexpr int32_t kTagsInitNameEntry = 4;  // of the names list: "(Tags Initialization)"
constexpr std::size_t kNameUnits = 256;

// The first of the four names that is a file of the folder.
bool FindTagsInitFile(const DataDescriptor& dd, ZuFile& file) {
    char16_t name[kNameUnits];
    ustring generic;
    // A result of 0 leaves generic empty, and the loop below skips an empty base; the format's own
    // name is then still tried.
    if (GetIndexedResourceString(name, kNameUnits, kNamesStringList, kTagsInitNameEntry) != 0) generic = name;
    const ustring byFormat = u"(" + ustring(TagFormatName(dd.tagFormat)) + u" Initialization)";
    for (const ustring& base : {generic, byFormat}) {
        if (base.empty()) continue;
        if (ResolveDDSetFile(dd.ddSetFolder, base, file) == kMacNoError) return true;
        if (ResolveDDSetFile(dd.ddSetFolder, base + u".txt", file) == kMacNoError) return true;
    }
    return false;
}

// The file's bytes into text; 0, or the error of kTagsInitMsgCantRead (0 for a short read).
int32_t ReadTagsInitFile(const ZuFile& file, std::unique_ptr<std::string>& text) {
    ZuFileStreamAgent agent(kZuEncodingWindows1252);
    const MacStatus status = agent.Open(file, kZuOpenRead, kDDSetOpenRetries);
    if (status != kMacNoError) return status;
    // The size is checked before anything is allocated or cast: at most 32767 bytes also fit the
    // int32_t count of the read. A longer file is reported with the out-of-memory status, as no
    // status of its own exists here.
    const int64_t size = agent.GetSize();
    if (size > kTagsInitMaxBytes) return kMacOutOfMemory;
    auto bytes = std::make_unique<std::string>(static_cast<std::size_t>(size), '\0');
    int32_t count = 0;
    const MacStatus readStatus =
        MacFileRead(agent.RefNum(), kMacFromStart, 0, static_cast<int32_t>(size), bytes->data(), &count);
    // A failed or short read returns 0 with text still empty. The caller therefore has to look at
    // the text, not at this result, to know whether the file was read.
    if (readStatus != kMacNoError || count != size) return 0;
    text = std::move(bytes);
    return 0;
}

}  // namespace

void ReadTagsInitialization(DataDescriptor* dd, ZuMessageLog* log) {
    if (dd == nullptr) return;
    // The old text goes first, so a set whose file is missing or unreadable does not keep the text
    // of an earlier read.
    FreeTagsInitText(dd);
    // Starts as true so that running out of memory inside the search itself, before found is
    // assigned, is logged as an error and not taken for a missing file.
    bool found = true;
    const int32_t error = CatchOutOfMemory(kMacOutOfMemory, [&]() -> int32_t {
        ZuFile file;
        found = FindTagsInitFile(*dd, file);
        return found ? ReadTagsInitFile(file, dd->tagsInitText) : 0;
    });
    if (!found || dd->tagsInitText) return;
    // Best effort: the log may need memory too.
    (void)CatchOutOfMemory([&] {
        LogMessage(log, kLogError, nullptr, -1, 0, kTagsInitMsgCantRead, "u",
                   MacStatusText(static_cast<int16_t>(error)).c_str());
    });
}

void FreeTagsInitText(DataDescriptor* dd) {
    if (dd != nullptr) dd->tagsInitText.reset();
}

const char16_t* TagFormatName(int32_t tagFormat) { return tagFormat == kDDHostTags ? u"InDesign Tags" : u"Tivra"; }
