// The file layer's statuses of Win32 errors, COM results and the thread's last error.
#pragma once

#include "framework/base/mac_status.h"
#include "host/win/win_types.h"

// The status of a Win32 error code; codes without an entry give kMacIOError.
MacStatus MacErrorFromWin32(DWORD error);

// MacErrorFromWin32, except that six groups of errors give C run-time errno values, which the
// caller of MacFileMove turns into text with strerror: access denied and write protection 13,
// missing volumes and network paths 22, sharing and lock violations 1, a full disk 28, bad
// names 38, missing folders 20.
MacStatus MoveErrorFromWin32(DWORD error);

// The status of a shell or COM result: MacErrorFromWin32 of its low 16 bits (kMacIOError for
// a failure whose low bits are 0).
MacStatus MacErrorFromHResult(HRESULT result);

// The status of the calling thread's last Win32 error, for a call that has failed: a last
// error of 0 gives kMacIOError, so that a failure never reads as success.
MacStatus MacErrorFromLastError();
