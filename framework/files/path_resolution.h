// Path resolution of the file layer: full canonical paths, shortcuts, relative path text and
// the paths of existing items.
//
// Paths are NUL-terminated UTF-16 in buffers of kMacPathCapacity units unless a capacity is
// given. A shortcut is followed only by the operations that say so. Out flags (is-folder,
// was-shortcut) may be null.
#pragma once

#include <cstddef>
#include <string_view>

#include "framework/base/mac_status.h"
#include "framework/files/path_text.h"

class ZuFile;

// Flags of NormalizeMacPath.
inline constexpr int kNormalizeNoShortcutName = 1;  // do not try the name with ".lnk" added
inline constexpr int kNormalizeWantFolder = 2;      // the folder is wanted

// Makes the path full and canonical in place: `/` becomes `\`; trailing `\`, `*` and `?` are
// dropped (the separator of a drive root stays, so that C:\ never turns into C:, the current
// folder of drive C); the path is made full (GetFullPathNameW). For an existing item the full
// path is the result (with kNormalizeWantFolder a file gives its folder). A missing item x
// whose shortcut x.lnk exists gives the path of x.lnk, unless kNormalizeNoShortcutName. For a
// missing item the buffer holds its full path (its folder with kNormalizeWantFolder) and the
// result says why: kMacFileNotFound in an existing folder (0 with kNormalizeWantFolder),
// kMacFolderNotFound when the folder is a file, kMacNoSuchVolume when access to the folder is
// denied, else the status of the folder's error. kMacBadParameter for a null buffer,
// kMacBadName for an empty path or one that does not fit.
[[nodiscard]] MacStatus NormalizeMacPath(char16_t* path, std::size_t capacity, int flags);

// When the path names a shortcut (or, failing that, the path with ".lnk" added does), its
// target replaces the path and wasShortcut is set. Then isFolder is set from the path's
// attributes (false when they cannot be read) and the result is NormalizeMacPath with
// kNormalizeNoShortcutName.
[[nodiscard]] MacStatus ResolveShortcut(char16_t* path, std::size_t capacity, bool* isFolder, bool* wasShortcut);

// The full path of an existing item (or of the shortcut x.lnk that stands for a missing x) in
// out. kMacFileNotFound for a missing item (or another status of NormalizeMacPath when its
// folder is missing too), kMacBadName when the path does not fit.
[[nodiscard]] MacStatus MacFileMakeRef(const char16_t* path, char16_t* out, bool* isFolder);
// MacFileMakeRef, then ResolveShortcut on the result.
[[nodiscard]] MacStatus MacFileResolve(const char16_t* path, char16_t* out, bool* isFolder, bool* wasShortcut);
// MacFileResolve with the result copied back over the path on success.
[[nodiscard]] MacStatus ResolveMacPath(char16_t* path, bool* isFolder, bool* wasShortcut);

// Walks relative text (components separated by `/` or `\`; empty components and `.` skipped,
// `..` goes up) from an existing folder in the buffer. Each component is appended and the
// path normalised; a folder on the way is followed when it is a shortcut. 0 when the text is
// empty or when its last component was reached (which need not exist: kMacFileNotFound then,
// with its full path in the buffer); kMacFolderNotFound when a folder on the way is missing;
// kMacBadParameter for an empty buffer; kMacFolderNotFound when the buffer is no folder. The
// buffer keeps the part resolved so far. Going up never leaves a bare drive (C:) behind: the
// root stays C:\.
[[nodiscard]] MacStatus ResolveRelativePathInPlace(char16_t* folder, std::u16string_view relative);

// ResolvePathTextInto with NUL-terminated text (null: empty).
[[nodiscard]] MacStatus ResolvePathText(char16_t* out, const char16_t* text, const ZuFile* base);
// The full resolved path of path text: a UNC path (\\server\share\... or //server/share/...;
// kMacNoSuchVolume without a separator after the server), a rooted path (\..., X:\... or the
// drive-relative X:...), a path in the user's profile folder (~/... or ~\...), or text
// relative to the base's folder (the base itself when it is a folder; kMacNoSuchVolume
// without a base). A root that does not exist gives kMacNoSuchVolume; the rest is walked with
// ResolveRelativePathInPlace.
[[nodiscard]] MacStatus ResolvePathTextInto(char16_t* out, std::u16string_view text, const ZuFile* base);
