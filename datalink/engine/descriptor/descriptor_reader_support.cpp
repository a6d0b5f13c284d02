// What the readers of a data-descriptor set share.
#include "datalink/engine/descriptor/descriptor_reader_support.h"

#include <algorithm>

#include "framework/files/mac_files.h"
#include "framework/files/path_resolution.h"

// Holds the groundwork of the set's readers: how files are split, how a name becomes a path, and
// how texts are pooled. Pooled texts are referred to by offset and length, which stay valid when
// the pool moves as it grows.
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
    // Resolving a folder succeeds, so it is turned into an error here and file stays unchanged.
    if (status == kMacNoError && isFolder) status = kMacFileNotFound;
    if (status == kMacNoError) file.SetFromAPath(APath(std::u16string_view(path)));
    return status;
}

DDTextRef AppendToTextPool(ustring& pool, std::u16string_view text) {
    if (text.empty()) return DDTextRef{0, 0};
    const std::size_t needed = pool.size() + text.size();
    if (needed > pool.capacity()) {
        // Example: 1000 units used of 1024 and 1100 to add need 2100, so the capacity goes to 2048
        // and then 4096.
        std::size_t capacity = std::max<std::size_t>(pool.capacity(), 1024);
        while (capacity < needed) capacity *= 2;
        pool.reserve(capacity);
    }
    const DDTextRef ref{static_cast<int64_t>(pool.size()), static_cast<int64_t>(text.size())};
    pool.append(text);
    return ref;
}

std::u16string_view TextOfPool(const ustring& pool, const DDTextRef& ref) {
    if (ref.offset < 0 || ref.length <= 0) return {};
    const auto offset = static_cast<std::size_t>(ref.offset), length = static_cast<std::size_t>(ref.length);
    // Subtracting from the size avoids the overflow that offset + length could have.
    if (offset > pool.size() || length > pool.size() - offset) return {};
    return std::u16string_view(pool).substr(offset, length);
}
