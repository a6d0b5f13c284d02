// Windows system services over POSIX: module file names, the tick count, the locale's number
// separators, code page 1252, and the resources of a module.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/win/win_types.h"

// The file of a module in Windows form: the process's executable for a null module (or the
// name a test set), else the shared object at that load address. Truncated text (with its
// terminator) returns the buffer size and sets ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// What GetModuleFileNameW(null) gives, so also the application folder (its folder); empty
// text goes back to the real executable.
void SetProcessModuleFileName(std::u16string_view windowsPath);

// Milliseconds on a monotonic clock.
ULONGLONG GetTickCount64();
// Where GetTickCount64 reads (a test's fake clock); null goes back to the real clock.
void SetTickCountSource(std::function<ULONGLONG()> source);

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;

// LOCALE_SDECIMAL and LOCALE_STHOUSAND of one locale for every LCID (by default "." and ",").
// Returns the units written with the terminator, or with capacity 0 the units needed; 0 with
// ERROR_INVALID_FLAGS for another LCTYPE or ERROR_INSUFFICIENT_BUFFER.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int capacity);

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_WINDOWS_1252 = 1252;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

// Code page 1252 (also the stand-in's ANSI code page, CP_ACP); the five bytes that 1252 leaves
// undefined become the units of the same value. byteCount -1 converts up to and with the
// terminator. Returns the units written, or with capacity 0 the units needed; 0 with
// ERROR_INVALID_PARAMETER or ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH bytes, int byteCount, LPWSTR units, int capacity);
std::u16string Windows1252ToUtf16(std::string_view bytes);

// Resources of a module, from the registry of module resources: numbered types and names
// only (MAKEINTRESOURCEW); the language is not looked at.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// The module file name, the tick source and the locale separators back to their defaults.
void ResetSystemSettings();
