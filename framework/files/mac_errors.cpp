// Win32 errors to file-layer statuses.
#include "framework/files/mac_errors.h"

#include <initializer_list>

#include "host/win/win_errors.h"

namespace {

// Errors that map alike: their status, and the status a move gives for them.
struct ErrorGroup {
    std::initializer_list<DWORD> errors;
    MacStatus status;
    // Differs from status where a move reports an errno value: a full disk is kMacDiskFull in
    // status but kMoveNoSpace here.
    MacStatus moveStatus;
};

// GroupOf searches this table from the top and returns the first hit, so a code belongs in one
// group only. A new code must join a group whose two statuses both fit it; for a code left out,
// both lookups answer kMacIOError.
const ErrorGroup kErrorGroups[] = {
    {{ERROR_SUCCESS}, kMacNoError, kMacNoError},
    {{ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}, kMacFileNotFound, kMacFileNotFound},
    {{ERROR_TOO_MANY_OPEN_FILES, ERROR_SHARING_BUFFER_EXCEEDED}, kMacTooManyFilesOpen, kMacTooManyFilesOpen},
    {{ERROR_ACCESS_DENIED, ERROR_NETWORK_ACCESS_DENIED}, kMacFileOpenForWriting, kMoveAccessDenied},
    {{ERROR_INVALID_HANDLE, ERROR_INVALID_BLOCK}, kMacBadReference, kMacBadReference},
    {{ERROR_OUTOFMEMORY}, kMacOutOfMemory, kMacOutOfMemory},
    {{ERROR_INVALID_DRIVE, ERROR_BAD_UNIT, ERROR_WRONG_DISK, ERROR_BAD_NETPATH, ERROR_DEV_NOT_EXIST,
      ERROR_BAD_DEVICE},
     kMacNoSuchVolume, kMoveInvalidArgument},
    {{ERROR_NO_MORE_FILES}, kMacNoMoreItems, kMacNoMoreItems},
    {{ERROR_WRITE_PROTECT}, kMacWriteProtected, kMoveAccessDenied},
    {{ERROR_NOT_READY, ERROR_SHARING_PAUSED, ERROR_REDIR_PAUSED, ERROR_NO_MEDIA_IN_DRIVE}, kMacVolumeOffLine,
     kMacVolumeOffLine},
    {{ERROR_SHARING_VIOLATION}, kMacPermissionRefused, kMoveNotPermitted},
    {{ERROR_LOCK_VIOLATION}, kMacFileLocked, kMoveNotPermitted},
    {{ERROR_HANDLE_EOF}, kMacEndOfFile, kMacEndOfFile},
    {{ERROR_HANDLE_DISK_FULL, ERROR_DISK_FULL}, kMacDiskFull, kMoveNoSpace},
    {{ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS}, kMacDuplicateName, kMacDuplicateName},
    {{ERROR_CANNOT_MAKE}, kMacWritePermissionRefused, kMoveNotPermitted},
    {{ERROR_BUFFER_OVERFLOW, ERROR_INVALID_NAME, ERROR_LABEL_TOO_LONG, ERROR_FILENAME_EXCED_RANGE,
      ERROR_META_EXPANSION_TOO_LONG},
     kMacBadName, kMoveNameTooLong},
    {{ERROR_BAD_PATHNAME, ERROR_DIRECTORY, ERROR_MEDIA_CHANGED, ERROR_NO_NET_OR_BAD_PATH}, kMacFolderNotFound,
     kMoveNotAFolder},
};

const ErrorGroup* GroupOf(DWORD error) {
    for (const ErrorGroup& group : kErrorGroups)
        for (DWORD member : group.errors)
            if (member == error) return &group;
    return nullptr;
}

}  // namespace

MacStatus MacErrorFromWin32(DWORD error) {
    const ErrorGroup* group = GroupOf(error);
    return group != nullptr ? group->status : kMacIOError;
}

MacStatus MoveErrorFromWin32(DWORD error) {
    const ErrorGroup* group = GroupOf(error);
    return group != nullptr ? group->moveStatus : kMacIOError;
}

MacStatus MacErrorFromHResult(HRESULT result) {
    // For 0x80070005 the low 16 bits are 5, ERROR_ACCESS_DENIED, which gives
    // kMacFileOpenForWriting.
    MacStatus status = MacErrorFromWin32(static_cast<DWORD>(result) & 0xFFFF);
    // Low bits of 0 land in the ERROR_SUCCESS group; without the FAILED test such a failure would
    // come back as kMacNoError.
    return status == kMacNoError && FAILED(result) ? kMacIOError : status;
}

MacStatus MacErrorFromLastError() {
    // Must run straight after the failing call, because another Win32 call in between may replace
    // the thread's last error.
    DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? kMacIOError : MacErrorFromWin32(error);
}
