// Where a downloaded URL goes in a downloads folder: sub-folders that mirror the URL's host and
// path, and a leaf made safe as a Windows file name that keeps a hash of the query, so that
// URLs that differ only in their query get files of their own.
//
// URL text is outside input: whatever it holds, a path made here names a file inside the
// downloads folder. Names are sanitised (no separators, no device names, no trailing dots or
// blanks), and a name that is still empty, `.` or `..` is refused by the host's AppendName.
#pragma once

#include <cstdint>

#include "host/files/id_file.h"
#include "host/files/uri.h"

class ZuFile;

inline constexpr int16_t kDownloadPathNoFolder = 2;
inline constexpr int16_t kDownloadPathIsFolder = 21;  // the URL's path ends with /
inline constexpr int16_t kDownloadPathInvalid = 22;

// 0 and the file in the folder that mirrors the URL: with depth above 0, a folder named after
// the host, then up to depth - 1 folders of the URL's path (never its leaf); then the leaf
// with AppendQueryHashToLeaf of the query (of an empty one when ignoreQuery is set).
// kDownloadPathNoFolder without a folder, kDownloadPathIsFolder when the URL's path ends with
// `/`, kDownloadPathInvalid when the folder is not a valid path, the URL has no path, or a
// name cannot be appended.
[[nodiscard]] int16_t DownloadPathForURL(AFile& file, const URI& uri, bool ignoreQuery, const ZuFile* folder,
                                         int32_t depth);

// The leaf made safe (SanitizeFileName) with the FNV-1a hash of the leaf as given and of the
// query, in base 36, inserted when the query is not empty or the leaf had to change: before
// the leaf's last `.` after a `.` (b.jpg gives b.HASH.jpg); at the end after a `.` for a leaf
// without `.`; at the start without a `.` for a leaf whose only `.` is its first unit. A result
// that reads as a device name of Windows gets `#` as its third unit.
void AppendQueryHashToLeaf(AString& leaf, const AString& query);

// Leading white space removed; units 0-31 and " * / : < > ? \ | become #; a device name (CON,
// PRN, AUX, NUL, or COM1-9 and LPT1-9, in any case, alone or before a `.`) gets # as its third
// unit; trailing dots and white space removed; a name over 255 units, or over 249 once
// anything changed, cut to 249 units. changed (may be null) tells whether anything changed.
void SanitizeFileName(AString& name, bool* changed);

// FNV-1a over the UTF-16 units: state = (state XOR unit) x 16777619, modulo 2^32.
void HashAStringFNV(uint32_t& state, const AString& text);
