// Indexed strings of string-list resources, read through the host's module resources.
#include "framework/files/resource_strings.h"

#include <string_view>

#include "framework/text/text_encoding.h"

namespace {

struct ResourceSource {
    ModuleHandle module = nullptr;
    uint32_t type = 0;
};

ResourceSource& Source() {
    static ResourceSource source;
    return source;
}

// Entry index (from 1) of a run of NUL-terminated strings; false past the last one. The final
// terminator starts no entry, and a last entry without terminator ends at the data's end.
bool FindEntry(std::string_view list, int32_t index, std::string_view& entry) {
    std::size_t start = 0;
    for (int32_t i = 1;; ++i) {
        if (start >= list.size()) return false;
        std::size_t end = list.find('\0', start);
        if (end == std::string_view::npos) end = list.size();
        if (i == index) {
            if (end == start && end + 1 == list.size()) return false;
            entry = list.substr(start, end - start);
            return true;
        }
        start = end + 1;
    }
}

}  // namespace

void SetMacResourceSource(ModuleHandle module, uint32_t resourceType) { Source() = {module, resourceType}; }

std::size_t GetIndexedResourceString(char16_t* buffer, std::size_t capacity, int32_t resourceID, int32_t index) {
    if (buffer == nullptr || capacity == 0) return 0;
    buffer[0] = 0;
    if (index < 1) return 0;
    const ModuleResource* resource = FindModuleResource(Source().module, Source().type, resourceID);
    std::string_view entry;
    if (resource == nullptr || !FindEntry(resource->bytes, index, entry)) return 0;
    if (entry.size() + 1 > capacity) return 0;
    if (!entry.empty()) ConvertToUtf16(buffer, capacity, entry.data(), entry.size(), kZuEncodingWindows1252);
    buffer[entry.size()] = 0;
    return entry.size();
}
