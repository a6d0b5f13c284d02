// Windows types, constants and error codes that plug-in code uses with the Windows stand-in.
//
// Written from what the callers expect, not from any platform header. UTF-16 text is char16_t
// (wchar_t is 32-bit on Linux), so LPCWSTR is const char16_t*. Layouts hold the fields callers
// read; they are not binary-compatible with the platform's.
#pragma once

#include <cstdint>

#include "host/core/module_resources.h"

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = unsigned int;
using INT = int;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using HRESULT = int32_t;
using LCID = DWORD;
using LCTYPE = DWORD;
using errno_t = int;

using WCHAR = char16_t;
using LPWSTR = char16_t*;
using PWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPCOLESTR = const char16_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPCCH = const char*;
using LPVOID = void*;

using HANDLE = void*;
using HWND = void*;
// A module is named by its load address (host/core/module_resources.h).
using HMODULE = ModuleHandle;
using HINSTANCE = ModuleHandle;
// A resource found in a module: the registry's record.
using HRSRC = const ModuleResource*;
using HGLOBAL = const ModuleResource*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// As a buffer size this includes the terminator, leaving 259 units for the path text.
inline constexpr DWORD MAX_PATH = 260;

// This is const rather than constexpr because a reinterpret_cast is not allowed in a constant
// expression. It differs from null, so a null test does not detect it.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// 100-nanosecond ticks since 1601-01-01 UTC, split in two halves.
struct FILETIME {
    // The low half comes first, and FileTimeFromTicks fills the fields by position, so the order
    // must stay.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1
// and low 2 give 4294967298.
inline constexpr uint64_t FileTimeTicks(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}
// The inverse of FileTimeTicks: the first cast keeps the low 32 bits and the shift brings down the
// rest.
inline constexpr FILETIME FileTimeFromTicks(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Two views of the same eight bytes. LowPart lines up with the low half of QuadPart only on a
// little-endian machine, and writing one view to read the other relies on the compiler allowing
// that for unions. The sign is in HighPart: a QuadPart of -1 reads as LowPart 0xFFFFFFFF and
// HighPart -1.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

// The position of a read on a handle opened for synchronous use (ReadFile): Offset and
// OffsetHigh; the other members are not used.
struct OVERLAPPED {
    uintptr_t Internal;
    uintptr_t InternalHigh;
    // The two halves form one 64-bit byte position: 5 GiB is OffsetHigh 1 and Offset 0x40000000.
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The high half of the size comes first here, opposite to FILETIME. The size is (high << 32) |
    // low, with high widened to 64 bits before the shift.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    // The array is part of the structure, so a name has to fit in 259 units and its terminator.
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

// An aggregate without constructors, so constants can be written as brace lists in field order.
// IID, CLSID and KNOWNFOLDERID are aliases of this one type, so the compiler accepts one where
// another is meant.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    // Compares field by field, which works in constant expressions where memcmp would not.
    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
};
using IID = GUID;
using CLSID = GUID;
using KNOWNFOLDERID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;

// Access rights.
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
// These rights are single bits that combine with |; the generic rights sit in the top bits and do
// not overlap them.
inline constexpr DWORD FILE_READ_DATA = 0x0001;
inline constexpr DWORD FILE_WRITE_DATA = 0x0002;
inline constexpr DWORD FILE_APPEND_DATA = 0x0004;
inline constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
inline constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
inline constexpr DWORD DELETE = 0x00010000;

// Share modes.
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
inline constexpr DWORD CREATE_NEW = 1;
// Dispositions are alternatives, not bits: OPEN_EXISTING (3) equals CREATE_NEW | CREATE_ALWAYS, so
// they must be compared with ==.
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

// File attributes and flags.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// Every bit is set, so a test such as attributes & FILE_ATTRIBUTE_DIRECTORY succeeds on this
// value. Compare with it before testing single attributes.
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
// Windows needs this flag to open a handle to a directory. It travels in the same argument as the
// attributes, above their bits.
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

// Move methods of SetFilePointerEx.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

// MoveFileExW flags.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
// Without this flag, a move to another volume fails on Windows with ERROR_NOT_SAME_DEVICE.
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// ReplaceFileW flags.
inline constexpr DWORD REPLACEFILE_WRITE_THROUGH = 0x1;
inline constexpr DWORD REPLACEFILE_IGNORE_MERGE_ERRORS = 0x2;
inline constexpr DWORD REPLACEFILE_IGNORE_ACL_ERRORS = 0x4;

// Win32 error codes that the stand-in reports, and those the file layer maps to statuses.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
// Windows gives this when a folder on the way is missing, and ERROR_FILE_NOT_FOUND when only the
// last name is.
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INVALID_BLOCK = 9;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_INVALID_DRIVE = 15;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_BAD_UNIT = 20;
inline constexpr DWORD ERROR_NOT_READY = 21;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_WRONG_DISK = 34;
inline constexpr DWORD ERROR_SHARING_BUFFER_EXCEEDED = 36;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_BAD_NETPATH = 53;
inline constexpr DWORD ERROR_DEV_NOT_EXIST = 55;
inline constexpr DWORD ERROR_NETWORK_ACCESS_DENIED = 65;
inline constexpr DWORD ERROR_SHARING_PAUSED = 70;
inline constexpr DWORD ERROR_REDIR_PAUSED = 72;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_CANNOT_MAKE = 82;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_LABEL_TOO_LONG = 154;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
// Windows has two codes for a taken name, this one and ERROR_FILE_EXISTS, so code that handles
// that case should consider both.
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_META_EXPANSION_TOO_LONG = 208;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_MEDIA_CHANGED = 1110;
inline constexpr DWORD ERROR_NO_MEDIA_IN_DRIVE = 1112;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
inline constexpr DWORD ERROR_UNABLE_TO_REMOVE_REPLACED = 1175;
inline constexpr DWORD ERROR_UNABLE_TO_MOVE_REPLACEMENT = 1176;
inline constexpr DWORD ERROR_BAD_DEVICE = 1200;
inline constexpr DWORD ERROR_NO_NET_OR_BAD_PATH = 1203;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// COM results. A Win32 error e travels as HRESULT_FROM_WIN32(e): its low 16 bits are e.
inline constexpr HRESULT S_OK = 0;
// Not negative, so SUCCEEDED accepts it; callers of IShellLinkW::GetPath must compare with S_OK to
// know that they got a target.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
// The same value as HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY), since 14 is 0x0E. In the same way
// E_INVALIDARG equals the wrapped ERROR_INVALID_PARAMETER, 87 being 0x57.
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);

// Zero is kept apart because wrapping it would turn success into a failure code.
// ERROR_FILE_NOT_FOUND (2) becomes 0x80070002; bits above the low 16 are dropped.
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return error == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}
// The top bit marks failure and is the sign bit of HRESULT, so the sign alone decides.
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Resource names and types given as numbers.
inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id)); }
// A number made by MAKEINTRESOURCEW fits in 16 bits, so nothing remains after the shift; a text
// pointer at 65536 or above leaves a nonzero rest. Null counts as number 0, so callers test for it
// separately.
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
// The primary language takes the low 10 bits and the sublanguage the 6 above: 0x09 with 0x01 gives
// 0x0409. A primary above 0x3FF would run into the sublanguage, and a sublanguage above 63 loses
// its upper bits in the cast.
inline constexpr WORD MAKELANGID(WORD primary, WORD sub) { return static_cast<WORD>((sub << 10) | primary); }
