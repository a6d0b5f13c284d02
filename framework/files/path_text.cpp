// Leaves, roots, components and extensions of path text.
#include "framework/files/path_text.h"

#include "framework/text/buffer_strings.h"
#include "framework/text/text_encoding.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Null text and text with no terminator within 260 units both give an empty view, so the functions
// that use it treat them as an empty path.
std::u16string_view PathView(const char16_t* path) {
    if (path == nullptr) return {};
    std::size_t length = MacPathLength(path);
    return {path, length < kMacPathCapacity ? length : 0};
}

std::size_t LeafOf(std::u16string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        char16_t c = path[i - 1];
        if (IsSeparator(c) || (c == u':' && i != path.size())) return i;
    }
    return 0;
}

// The extension converted from Windows-1252 into at most 256 units.
bool FromWindows1252(const char* bytes, std::size_t count, char16_t (&units)[256], std::size_t& length) {
    if (bytes == nullptr) return false;
    length = ConvertToUtf16(units, 256, bytes, count, kZuEncodingWindows1252);
    return length != 0;
}

}  // namespace

std::size_t MacPathLength(const char16_t* path, std::size_t capacity) {
    if (path == nullptr) return 0;
    std::size_t length = 0;
    while (length < capacity && path[length] != 0) ++length;
    return length;
}

std::size_t FindPathLeaf(const char16_t* path) { return LeafOf(PathView(path)); }

std::size_t FindPathRootEnd(const char16_t* path) {
    std::u16string_view text = PathView(path);
    // In \\srv\share\a the server ends at 5 and the share at 11, so the result is 11, the index of
    // the separator after the share. When either separator is missing, the whole text is the root.
    if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') {
        std::size_t serverEnd = text.find_first_of(u"\\/", 2);
        if (serverEnd == std::u16string_view::npos) return text.size();
        std::size_t shareEnd = text.find_first_of(u"\\/", serverEnd + 1);
        return shareEnd == std::u16string_view::npos ? text.size() : shareEnd;
    }
    if (text.size() >= 2 && text[1] == u':') return 2;
    return 0;
}

MacStatus AppendPathComponent(char16_t* path, std::size_t capacity, std::u16string_view component) {
    if (path == nullptr) return kMacBadParameter;
    std::size_t length = MacPathLength(path, capacity);
    if (length >= capacity) return kMacBadName;
    bool separator = length > 0 && !IsSeparator(path[length - 1]);
    // The last 1 is the terminator: adding b to C:\a needs 4 + 1 + 1 + 1 = 7 units. Testing this
    // before the first write keeps a refused path unchanged.
    std::size_t needed = length + (separator ? 1 : 0) + component.size() + 1;
    if (needed > capacity) return kMacBadName;
    if (separator) path[length++] = u'\\';
    component.copy(path + length, component.size());
    path[length + component.size()] = 0;
    return kMacNoError;
}

void RemoveLastPathComponent(char16_t* path) {
    std::u16string_view text = PathView(path);
    std::size_t leaf = LeafOf(text);
    if (leaf > FindPathRootEnd(path)) path[leaf - 1] = 0;
}

void PathLeafName(const char16_t* path, ustring& leaf) {
    std::u16string_view text = PathView(path);
    leaf.assign(text.substr(LeafOf(text)));
}

void PathOrFolderToAString(const char16_t* path, AString& text, bool whole) {
    std::u16string_view view = PathView(path);
    std::size_t leaf = LeafOf(view);
    if (whole) {
        text.assign(view);
    } else {
        // Without the test for 0, leaf - 1 would wrap to the largest count and the whole path
        // would be returned.
        text.assign(view.substr(0, leaf > 0 ? leaf - 1 : 0));
    }
}

void PathOrFolderToWString(const char16_t* path, ustring& text, bool whole) { PathOrFolderToAString(path, text, whole); }

int CopyLeafName(const char16_t* path, char16_t* buffer, std::size_t capacity) {
    ustring leaf;
    PathLeafName(path, leaf);
    return UStrCopy(buffer, capacity, leaf.c_str());
}

bool GetPathExtension(const char16_t* path, ustring& extension) {
    extension.clear();
    std::u16string_view text = PathView(path);
    // Only the leaf is searched, so the dot in C:\a.b\c is not taken for the start of an
    // extension.
    std::u16string_view leaf = text.substr(LeafOf(text));
    std::size_t dot = leaf.rfind(u'.');
    // A dot in last place passes: the leaf "a." gives true with an empty extension.
    if (dot == std::u16string_view::npos || dot == 0) return false;
    extension.assign(leaf.substr(dot + 1));
    return true;
}

bool AppendExtension(char16_t* path, std::u16string_view extension) {
    if (path == nullptr) return false;
    std::size_t length = MacPathLength(path);
    bool dot = extension.empty() || extension[0] != u'.';
    std::size_t total = length + (dot ? 1 : 0) + extension.size();
    // total leaves out the terminator, so 259 is the most allowed: a path of 255 units takes .txt,
    // one of 256 does not.
    if (length >= kMacPathCapacity || total >= kMacPathCapacity) return false;
    if (dot) path[length++] = u'.';
    extension.copy(path + length, extension.size());
    path[total] = 0;
    return true;
}

bool AppendExtensionWindows1252(char16_t* path, const char* bytes, std::size_t count) {
    char16_t units[256];
    std::size_t length = 0;
    return FromWindows1252(bytes, count, units, length) && AppendExtension(path, {units, length});
}

bool ReplaceLeafName(char16_t* path, std::u16string_view name) {
    if (path == nullptr || name.size() > 255) return false;
    std::size_t length = MacPathLength(path);
    if (length >= kMacPathCapacity) return false;
    std::size_t leaf = LeafOf({path, length});
    // Only the part before the leaf and the new name count, whatever the old leaf's length: in
    // C:\a.txt the leaf is at 3, so the name b puts the terminator at 4.
    if (leaf + name.size() > kMacPathCapacity - 1) return false;
    name.copy(path + leaf, name.size());
    path[leaf + name.size()] = 0;
    return true;
}

bool ReplaceLeafNameWindows1252(char16_t* path, const char* bytes, std::size_t count) {
    char16_t units[256];
    std::size_t length = 0;
    return FromWindows1252(bytes, count, units, length) && ReplaceLeafName(path, {units, length});
}
