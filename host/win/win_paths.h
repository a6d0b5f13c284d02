// Windows-form paths over POSIX: the drive map, the UNC root, full path names and the current
// folder.
//
// Plug-in code names files by Windows paths (drive letters or \\server\share, backslashes).
// Each drive letter maps to a POSIX folder; by default C: is /. Tests map a letter to a
// sandbox folder. UNC paths name <UNC root>/server/share/... when a UNC root is configured
// and are "bad net path" (ERROR_BAD_NETPATH) otherwise. Names stay case-sensitive; drive
// letters are not.
#pragma once

#include <string>
#include <string_view>

#include "host/win/win_types.h"

// Maps a drive letter (either case) to a POSIX folder, replacing its previous mapping. A
// relative folder is taken from the process's working folder.
void MapDrive(char16_t letter, std::string_view posixRoot);
void UnmapDrive(char16_t letter);
// The POSIX folder under which \\server\share\rest is server/share/rest; empty for none.
void SetUncRoot(std::string_view posixRoot);
// C: is / again, no other drive, no UNC root, and the current folder is the process's.
void ResetPathMapping();

// The canonical full form of a Windows path, as GetFullPathNameW makes it: / becomes \,
// relative and drive-relative paths are completed from the current folder, `.` and `..` are
// resolved without going above the root. 0 or a Win32 error (ERROR_INVALID_NAME for an empty
// or malformed path).
DWORD FullWinPath(std::u16string_view path, std::u16string& full);

// The POSIX path that a Windows path names (made full first). 0, or ERROR_PATH_NOT_FOUND for
// an unmapped drive, ERROR_BAD_NETPATH for a UNC path without UNC root or share,
// ERROR_INVALID_NAME for a name with a character Windows refuses (< > : " | ? * or a control
// character) or a lone surrogate, ERROR_FILENAME_EXCED_RANGE for a name over 255 units.
DWORD WinPathToPosix(std::u16string_view path, std::string& posixPath);

// The Windows path of an absolute POSIX path, under the mapped root that holds it most
// closely (a drive on a tie with the UNC root). False when no mapped root holds it or a name
// on the way cannot be a Windows name.
bool PosixPathToWin(std::string_view posixPath, std::u16string& winPath);

// 0 when the text can be one name in a Windows path; ERROR_INVALID_NAME for a character that
// Windows refuses, a separator or a lone surrogate; ERROR_FILENAME_EXCED_RANGE over 255 units.
DWORD CheckWindowsName(std::u16string_view name);

// Win32 calls. Lengths count UTF-16 units.
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
// Sets the stand-in's current folder (the process's working folder is left alone).
BOOL SetCurrentDirectoryW(LPCWSTR path);

// Copies text with its terminator into a Win32-style buffer: returns the length without the
// terminator, or, when the buffer is too small, the size needed with the terminator and leaves
// the buffer alone.
DWORD CopyToWinBuffer(std::u16string_view text, LPWSTR buffer, DWORD bufferLength);
