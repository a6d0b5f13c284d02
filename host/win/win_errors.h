// The calling thread's last Win32 error, and the mapping from POSIX errno to Win32 codes.
#pragma once

#include "host/win/win_types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

// The Win32 code for an errno value: ENOENT ERROR_FILE_NOT_FOUND, ENOTDIR ERROR_PATH_NOT_FOUND,
// EACCES, EPERM and EISDIR ERROR_ACCESS_DENIED, EEXIST ERROR_FILE_EXISTS, ENOSPC
// ERROR_DISK_FULL ... (table in win_errors.cpp); values without an entry give
// ERROR_GEN_FAILURE. Operations refine two of them: ENOENT becomes ERROR_PATH_NOT_FOUND when
// the folder the item should be in is missing, and EEXIST becomes ERROR_ALREADY_EXISTS where
// Windows reports that code.
DWORD Win32ErrorFromErrno(int err);
