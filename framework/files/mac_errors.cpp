// Win32 errors to file-layer statuses.
#include "framework/files/mac_errors.h"

#include "host/win/win_errors.h"

MacStatus MacErrorFromWin32(DWORD error) {
    switch (error) {
        case 0:
            return kMacNoError;
        case 2:
        case 3:
            return kMacFileNotFound;
        case 4:
        case 36:
            return kMacTooManyFilesOpen;
        case 5:
        case 65:
            return kMacFileOpenForWriting;
        case 6:
        case 9:
            return kMacBadReference;
        case 14:
            return kMacOutOfMemory;
        case 15:
        case 20:
        case 34:
        case 53:
        case 55:
        case 1200:
            return kMacNoSuchVolume;
        case 18:
            return kMacNoMoreItems;
        case 19:
            return kMacWriteProtected;
        case 21:
        case 70:
        case 72:
        case 1112:
            return kMacVolumeOffLine;
        case 32:
            return kMacPermissionRefused;
        case 33:
            return kMacFileLocked;
        case 38:
            return kMacEndOfFile;
        case 39:
        case 112:
            return kMacDiskFull;
        case 80:
        case 183:
            return kMacDuplicateName;
        case 82:
            return kMacWritePermissionRefused;
        case 111:
        case 123:
        case 154:
        case 206:
        case 208:
            return kMacBadName;
        case 161:
        case 267:
        case 1110:
        case 1203:
            return kMacFolderNotFound;
        default:
            return kMacIOError;
    }
}

MacStatus MoveErrorFromWin32(DWORD error) {
    switch (error) {
        case 5:
        case 19:
        case 65:
            return 13;
        case 15:
        case 20:
        case 34:
        case 53:
        case 55:
        case 1200:
            return 22;
        case 32:
        case 33:
        case 82:
            return 1;
        case 39:
        case 112:
            return 28;
        case 111:
        case 123:
        case 154:
        case 206:
        case 208:
            return 38;
        case 161:
        case 267:
        case 1110:
        case 1203:
            return 20;
        default:
            return MacErrorFromWin32(error);
    }
}

MacStatus MacErrorFromHResult(HRESULT result) {
    MacStatus status = MacErrorFromWin32(static_cast<DWORD>(result) & 0xFFFF);
    return status == kMacNoError && FAILED(result) ? kMacIOError : status;
}

MacStatus MacErrorFromLastError() {
    DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? kMacIOError : MacErrorFromWin32(error);
}
