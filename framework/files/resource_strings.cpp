// Indexed strings of string-list resources, read through the Windows resource calls.
#include "framework/files/resource_strings.h"

#include <string_view>

#include "host/win/win_system.h"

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
    if (index < 1 || resourceID < 0 || resourceID > 0xFFFF || Source().type > 0xFFFF) return 0;
    HMODULE module = Source().module;
    HRSRC resource = FindResourceExW(module, MAKEINTRESOURCEW(static_cast<WORD>(Source().type)),
                                     MAKEINTRESOURCEW(static_cast<WORD>(resourceID)),
                                     MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return 0;
    std::string_view list(static_cast<const char*>(bytes), SizeofResource(module, resource));
    std::string_view entry;
    if (!FindEntry(list, index, entry)) return 0;
    if (entry.size() + 1 > capacity) return 0;
    // The entry with its terminator; a last entry without one gets it here.
    bool terminated = entry.data() + entry.size() < list.data() + list.size();
    std::size_t count = entry.size() + (terminated ? 1 : 0);
    if (count > 0 && MultiByteToWideChar(CP_WINDOWS_1252, 0, entry.data(), static_cast<int>(count), buffer,
                                         static_cast<int>(capacity)) != static_cast<int>(count)) {
        buffer[0] = 0;
        return 0;
    }
    buffer[entry.size()] = 0;
    return entry.size();
}

void AppendResourceString(ustring& text, int32_t listID, int32_t index) {
    char16_t entry[256];
    text.append(entry, GetIndexedResourceString(entry, 256, listID, index));
}
