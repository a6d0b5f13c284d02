// The file layer's statuses of Win32 errors, COM results and the thread's last error.
#pragma once

#include "framework/base/mac_status.h"
#include "host/win/win_types.h"

// The status of a Win32 error code; codes without an entry give kMacIOError.
MacStatus MacErrorFromWin32(DWORD error);

// The C run-time errno values, as the host platform's run-time numbers them, that a move gives
// for six groups of errors instead of a status: the caller of MacFileMove turns them into text
// with strerror.
inline constexpr MacStatus kMoveNotPermitted = 1;      // EPERM: sharing and lock violations
inline constexpr MacStatus kMoveAccessDenied = 13;     // EACCES: access denied, write protection
inline constexpr MacStatus kMoveNotAFolder = 20;       // ENOTDIR: missing folders
inline constexpr MacStatus kMoveInvalidArgument = 22;  // EINVAL: missing volumes and network paths
inline constexpr MacStatus kMoveNoSpace = 28;          // ENOSPC: a full disk
inline constexpr MacStatus kMoveNameTooLong = 38;      // ENAMETOOLONG: bad names

// MacErrorFromWin32, except that the six groups above give their errno values.
MacStatus MoveErrorFromWin32(DWORD error);

// The status of a shell or COM result: MacErrorFromWin32 of its low 16 bits (kMacIOError for
// a failure whose low bits are 0).
MacStatus MacErrorFromHResult(HRESULT result);

// The status of the calling thread's last Win32 error, for a call that has failed: a last
// error of 0 gives kMacIOError, so that a failure never reads as success.
MacStatus MacErrorFromLastError();
