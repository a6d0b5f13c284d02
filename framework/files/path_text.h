// Path text helpers of the file layer: leaves, roots, components and extensions of Windows
// paths, without looking at the disk.
//
// Paths are NUL-terminated UTF-16 in buffers of kMacPathCapacity units (terminator included),
// so a path has at most 259 units. The helpers never read past a buffer's capacity: a buffer
// without a terminator there counts as a path that does not fit. A leaf (the last component)
// starts after the last `/` or `\`, or after a `:` that is not the last unit.
#pragma once

#include <cstddef>
#include <string_view>

#include "framework/base/mac_status.h"
#include "framework/text/ustring.h"
#include "host/files/uri.h"

inline constexpr std::size_t kMacPathCapacity = 260;

// Units before the terminator, reading at most capacity units; capacity when there is none.
std::size_t MacPathLength(const char16_t* path, std::size_t capacity = kMacPathCapacity);

// Index of the leaf; 0 when the path has no separator (or is null).
std::size_t FindPathLeaf(const char16_t* path);
// Index after the root: after \\server\share for a path that starts with two backslashes,
// after X: when the second unit is `:`, else 0.
std::size_t FindPathRootEnd(const char16_t* path);

// Adds `\` unless the path is empty or ends in `\` or `/`, then the component. kMacBadName
// (the path unchanged) when the separator would leave no room for the terminator or the whole
// does not fit; kMacBadParameter for a null buffer.
[[nodiscard]] MacStatus AppendPathComponent(char16_t* path, std::size_t capacity, std::u16string_view component);
// Cuts the path at the separator before its leaf when the leaf lies beyond the root's end:
// C:\a becomes C: (the drive alone), \\srv\share\a becomes \\srv\share; a path that is only a
// root stays as it is.
void RemoveLastPathComponent(char16_t* path);

void PathLeafName(const char16_t* path, ustring& leaf);
// The whole path, or with whole false the part before the separator in front of the leaf
// (empty when the path has no separator).
void PathOrFolderToWString(const char16_t* path, ustring& text, bool whole);
void PathOrFolderToAString(const char16_t* path, AString& text, bool whole);
// The leaf copied with UStrCopy: 0, or kUStrNoRoom when it was cut.
int CopyLeafName(const char16_t* path, char16_t* buffer, std::size_t capacity);

// The text after the last `.` of the leaf when that `.` is not the leaf's first unit; false and
// empty otherwise (a leaf such as ".xbc" has no extension).
bool GetPathExtension(const char16_t* path, ustring& extension);
// Appends `.` (unless the extension starts with one) and the extension; false, the path
// unchanged, when the result would reach 260 units.
bool AppendExtension(char16_t* path, std::u16string_view extension);
// The Windows-1252 bytes converted (at most 256 units; false when the conversion fails, also
// for no bytes), then AppendExtension.
bool AppendExtensionWindows1252(char16_t* path, const char* bytes, std::size_t count);
// Puts the name in place of the leaf; false, the path unchanged, when the name has more than
// 255 units or the path would exceed 259 units.
bool ReplaceLeafName(char16_t* path, std::u16string_view name);
bool ReplaceLeafNameWindows1252(char16_t* path, const char* bytes, std::size_t count);
