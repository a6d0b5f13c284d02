// The Win32 file API over POSIX: handles, reading and writing, attributes and times, folder
// listings, making folders, deleting, moving and copying, temporary files, and the C
// run-time's _wsopen_s and _wfopen.
//
// Paths are Windows paths (host/win/win_paths.h); paths of MAX_PATH units or more fail with
// ERROR_FILENAME_EXCED_RANGE. What POSIX does not give is emulated in-process, so it holds
// when tests run as root:
// - Read-only: a regular file without any write permission bit. Opening it for writing,
//   truncating, deleting or replacing it fails with ERROR_ACCESS_DENIED.
// - Share modes: every open handle and descriptor records its access and share mode, and
//   holds open-file-description locks that other processes see; an open, delete, move, replace
//   or copy that the open ones of this or another process do not share fails with
//   ERROR_SHARING_VIOLATION.
// - Creation time: the extended attribute user.creation_time (decimal ticks), written when the
//   stand-in creates a file or is asked to set it, else the birth time, else the modification
//   time. Replacing a file by a move keeps the replaced file's creation time.
// Symbolic links are followed as the kernel follows them; a link is also a shortcut
// (host/win/win_shell.h). A link whose target is missing reads as an existing plain file.
// Opens, reads, writes, flushes, ends set, moves, deletes, copies and closes ask the host's
// fault plan first (host/core/file_faults.h), so that a test can make any of them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/win/win_types.h"

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL CloseHandle(HANDLE handle);
// With an OVERLAPPED, reads at its Offset and OffsetHigh in one positioned read, and leaves the
// file pointer after the bytes read, as a handle opened for synchronous use does; there is no
// asynchronous I/O.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
// A write that stops short (a full disk) fails with the mapped error and reports the count
// written so far.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL SetEndOfFile(HANDLE file);
// Writes what the system holds of the file through to the disk; needs write access.
BOOL FlushFileBuffers(HANDLE file);
// Null times, and times of 0, are left unchanged.
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);

// What tells a file apart from one put in its place, and from itself before a write: the
// stand-in's counterpart of GetFileInformationByHandle's volume, file index, size and last-write
// time, the time to the nanosecond (an edit in place keeps the size).
struct WinFileIdentity {
    uint64_t device = 0;
    uint64_t index = 0;
    uint64_t size = 0;
    int64_t lastWriteSeconds = 0;
    int64_t lastWriteNanoseconds = 0;
    friend bool operator==(const WinFileIdentity&, const WinFileIdentity&) = default;
};
// Of what the path names now (links followed).
BOOL GetFileIdentityW(LPCWSTR fileName, WinFileIdentity* identity);

DWORD GetFileAttributesW(LPCWSTR fileName);
BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, void* fileInformation);
// Sets or clears FILE_ATTRIBUTE_READONLY of a file; other attributes are not kept.
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);

// Deletes exactly the item named: a link, not its target.
BOOL DeleteFileW(LPCWSTR fileName);
// MOVEFILE_REPLACE_EXISTING, MOVEFILE_COPY_ALLOWED (across file systems: copy, then delete)
// and MOVEFILE_WRITE_THROUGH (flushed before returning).
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
// Moves the replacement over the replaced file, which must exist; the replacement takes the
// replaced file's creation time, permission bits and owner (the stand-in's counterparts of its
// attributes and ACL; a group that cannot be given keeps no group permissions). No backup file,
// no exclude or reserved pointer; flags REPLACEFILE_WRITE_THROUGH and the two IGNORE flags.
// ERROR_UNABLE_TO_REMOVE_REPLACED when an open of the replaced file does not share delete,
// ERROR_SHARING_VIOLATION when one of the replacement does not.
BOOL ReplaceFileW(LPCWSTR replacedFileName, LPCWSTR replacementFileName, LPCWSTR backupFileName, DWORD replaceFlags,
                  void* exclude, void* reserved);

// Makes one folder; its parent must exist (ERROR_PATH_NOT_FOUND). A name that is taken gives
// ERROR_ALREADY_EXISTS, a folder or not.
BOOL CreateDirectoryW(LPCWSTR pathName, void* securityAttributes);

// Copies a file's bytes, its read-only attribute and its last-write time. The copy is written
// beside the target and renamed over it, so a copy that fails leaves no part of a file and an
// older target unchanged. A new target gets the current time as creation time, a replaced one
// keeps its own. failIfExists refuses an existing target (ERROR_FILE_EXISTS); a read-only
// target, a folder, or a target open in any way (by this process or another) is refused
// (ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION), and so is a source open without read
// sharing. Asks the fault plan
// for one open and one write (which may stop short).
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);

// Listings are sorted by name (`.` and `..` first; they are not listed at a root). The last
// name of the pattern may hold * and ?; names match case-sensitively and *.* matches every
// name. Entries whose names cannot be Windows names are left out.
HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData);
BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData);
BOOL FindClose(HANDLE findFile);

// $TMPDIR, else /tmp, in Windows form with a final backslash.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// With unique 0: creates a new empty file, exclusively and readable only by its owner, named
// the first three units of the prefix, eight random hexadecimal digits and ".tmp"; returns
// the random number (never 0). With another unique value the name is only formed from it.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName);

// The C run-time's descriptors. Files are always binary (no newline translation).
inline constexpr int _O_RDONLY = 0x0000;
inline constexpr int _O_WRONLY = 0x0001;
inline constexpr int _O_RDWR = 0x0002;
inline constexpr int _O_APPEND = 0x0008;
inline constexpr int _O_CREAT = 0x0100;
inline constexpr int _O_TRUNC = 0x0200;
inline constexpr int _O_EXCL = 0x0400;
inline constexpr int _O_TEXT = 0x4000;
inline constexpr int _O_BINARY = 0x8000;
inline constexpr int _SH_DENYRW = 0x10;
inline constexpr int _SH_DENYWR = 0x20;
inline constexpr int _SH_DENYRD = 0x30;
inline constexpr int _SH_DENYNO = 0x40;
inline constexpr int _S_IREAD = 0x0100;
inline constexpr int _S_IWRITE = 0x0080;

// Opens a descriptor (shared as shareFlag says, a new file read-only unless permissionMode has
// _S_IWRITE); 0, or EINVAL, ENOENT, EACCES (also for a sharing violation or a folder),
// EEXIST, EMFILE, ENOSPC. *descriptor is -1 on failure.
errno_t _wsopen_s(int* descriptor, const char16_t* fileName, int openFlag, int shareFlag, int permissionMode);
int _read(int descriptor, void* buffer, unsigned int count);
int _write(int descriptor, const void* buffer, unsigned int count);
int _close(int descriptor);

// The run-time's _wfopen: a stream over a _wsopen_s descriptor (shared for reading and writing,
// a new file writable), whose reads, writes and close go through _read, _write and _close, so
// that share modes and the fault plan hold for it. Modes: r, w or a, then + and b or t in any
// order (t changes nothing). Null with errno set (EINVAL for another mode) when it fails.
FILE* _wfopen(const char16_t* fileName, const char16_t* mode);

// Handles of the stand-in still open: files, listings and _wsopen_s descriptors.
std::size_t OpenWinHandleCount();
// Closes every one of them (between tests).
void CloseAllWinHandles();

// The current time as file-time ticks.
uint64_t CurrentFileTimeTicks();
