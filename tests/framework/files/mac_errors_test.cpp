// Win32 errors and errno values to file-layer statuses.
#include "framework/files/mac_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "host/win/win_errors.h"

namespace {

// These tests pin down how failures are translated into file-layer statuses. Most run a table of
// inputs through one mapping function and compare each result with the status beside it. Win32
// errors are the common currency: HRESULTs and the thread's last error are checked against the
// same statuses, and errno values are first turned into Win32 errors. Moves have a mapping of
// their own that gives errno numbers for some errors and the ordinary statuses for the others. A
// rule that runs through the tests is that a failure without a status of its own becomes
// kMacIOError.
TEST(MacStatusTest, Win32ErrorsMapByTable) {
    struct Case {
        DWORD error;
        MacStatus status;
    };
    // Several errors share one status, so the mapping cannot be turned back: both disk-full errors
    // give kMacDiskFull, for example. The last group holds the fallback, with 0xFFFF as a number
    // that has no entry.
    const Case cases[] = {
        {ERROR_SUCCESS, kMacNoError},
        {ERROR_FILE_NOT_FOUND, kMacFileNotFound},
        {ERROR_PATH_NOT_FOUND, kMacFileNotFound},
        {ERROR_TOO_MANY_OPEN_FILES, kMacTooManyFilesOpen},
        {ERROR_SHARING_BUFFER_EXCEEDED, kMacTooManyFilesOpen},
        {ERROR_ACCESS_DENIED, kMacFileOpenForWriting},
        {ERROR_NETWORK_ACCESS_DENIED, kMacFileOpenForWriting},
        {ERROR_INVALID_HANDLE, kMacBadReference},
        {ERROR_INVALID_BLOCK, kMacBadReference},
        {ERROR_OUTOFMEMORY, kMacOutOfMemory},
        {ERROR_INVALID_DRIVE, kMacNoSuchVolume},
        {ERROR_BAD_UNIT, kMacNoSuchVolume},
        {ERROR_WRONG_DISK, kMacNoSuchVolume},
        {ERROR_BAD_NETPATH, kMacNoSuchVolume},
        {ERROR_DEV_NOT_EXIST, kMacNoSuchVolume},
        {ERROR_BAD_DEVICE, kMacNoSuchVolume},
        {ERROR_NO_MORE_FILES, kMacNoMoreItems},
        {ERROR_WRITE_PROTECT, kMacWriteProtected},
        {ERROR_NOT_READY, kMacVolumeOffLine},
        {ERROR_SHARING_PAUSED, kMacVolumeOffLine},
        {ERROR_REDIR_PAUSED, kMacVolumeOffLine},
        {ERROR_NO_MEDIA_IN_DRIVE, kMacVolumeOffLine},
        {ERROR_SHARING_VIOLATION, kMacPermissionRefused},
        {ERROR_LOCK_VIOLATION, kMacFileLocked},
        {ERROR_HANDLE_EOF, kMacEndOfFile},
        {ERROR_HANDLE_DISK_FULL, kMacDiskFull},
        {ERROR_DISK_FULL, kMacDiskFull},
        {ERROR_FILE_EXISTS, kMacDuplicateName},
        {ERROR_ALREADY_EXISTS, kMacDuplicateName},
        {ERROR_CANNOT_MAKE, kMacWritePermissionRefused},
        {ERROR_BUFFER_OVERFLOW, kMacBadName},
        {ERROR_INVALID_NAME, kMacBadName},
        {ERROR_LABEL_TOO_LONG, kMacBadName},
        {ERROR_FILENAME_EXCED_RANGE, kMacBadName},
        {ERROR_META_EXPANSION_TOO_LONG, kMacBadName},
        {ERROR_BAD_PATHNAME, kMacFolderNotFound},
        {ERROR_DIRECTORY, kMacFolderNotFound},
        {ERROR_MEDIA_CHANGED, kMacFolderNotFound},
        {ERROR_NO_NET_OR_BAD_PATH, kMacFolderNotFound},
        // Errors without an entry.
        {ERROR_INVALID_FUNCTION, kMacIOError},
        {ERROR_GEN_FAILURE, kMacIOError},
        {ERROR_INVALID_PARAMETER, kMacIOError},
        {ERROR_NEGATIVE_SEEK, kMacIOError},
        {ERROR_FILE_TOO_LARGE, kMacIOError},
        {ERROR_IO_DEVICE, kMacIOError},
        {0xFFFF, kMacIOError},
    };
    for (const Case& c : cases) {
        // The trace adds the error number to a failure message, since the rows of the table all
        // fail at the same expectation.
        SCOPED_TRACE(c.error);
        EXPECT_EQ(MacErrorFromWin32(c.error), c.status);
    }
}

TEST(MacStatusTest, MoveErrorsGiveErrnoValuesForSixGroups) {
    struct Case {
        DWORD error;
        MacStatus status;
    };
    // The groups cut across the ordinary statuses. ERROR_ACCESS_DENIED and ERROR_WRITE_PROTECT are
    // kMacFileOpenForWriting and kMacWriteProtected elsewhere, but a move reports both as
    // kMoveAccessDenied. In the same way sharing violations, lock violations and
    // ERROR_CANNOT_MAKE, three statuses elsewhere, become kMoveNotPermitted.
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, kMoveAccessDenied},
        {ERROR_WRITE_PROTECT, kMoveAccessDenied},
        {ERROR_NETWORK_ACCESS_DENIED, kMoveAccessDenied},
        {ERROR_INVALID_DRIVE, kMoveInvalidArgument},
        {ERROR_BAD_UNIT, kMoveInvalidArgument},
        {ERROR_WRONG_DISK, kMoveInvalidArgument},
        {ERROR_BAD_NETPATH, kMoveInvalidArgument},
        {ERROR_DEV_NOT_EXIST, kMoveInvalidArgument},
        {ERROR_BAD_DEVICE, kMoveInvalidArgument},
        {ERROR_SHARING_VIOLATION, kMoveNotPermitted},
        {ERROR_LOCK_VIOLATION, kMoveNotPermitted},
        {ERROR_CANNOT_MAKE, kMoveNotPermitted},
        {ERROR_HANDLE_DISK_FULL, kMoveNoSpace},
        {ERROR_DISK_FULL, kMoveNoSpace},
        {ERROR_BUFFER_OVERFLOW, kMoveNameTooLong},
        {ERROR_INVALID_NAME, kMoveNameTooLong},
        {ERROR_LABEL_TOO_LONG, kMoveNameTooLong},
        {ERROR_FILENAME_EXCED_RANGE, kMoveNameTooLong},
        {ERROR_META_EXPANSION_TOO_LONG, kMoveNameTooLong},
        {ERROR_BAD_PATHNAME, kMoveNotAFolder},
        {ERROR_DIRECTORY, kMoveNotAFolder},
        {ERROR_MEDIA_CHANGED, kMoveNotAFolder},
        {ERROR_NO_NET_OR_BAD_PATH, kMoveNotAFolder},
        // Other errors map as MacErrorFromWin32 maps them.
        {ERROR_FILE_NOT_FOUND, kMacFileNotFound},
        {ERROR_PATH_NOT_FOUND, kMacFileNotFound},
        {ERROR_FILE_EXISTS, kMacDuplicateName},
        {ERROR_ALREADY_EXISTS, kMacDuplicateName},
        {ERROR_OUTOFMEMORY, kMacOutOfMemory},
        {ERROR_SUCCESS, kMacNoError},
        {ERROR_GEN_FAILURE, kMacIOError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(MoveErrorFromWin32(c.error), c.status);
    }
}

// The errno values of a move are those of the platform's C run-time, whose numbers differ from
// this system's <cerrno> for ENAMETOOLONG: they are spelled out.
TEST(MacStatusTest, MoveErrnoValuesAreTheRunTimesNumbers) {
    EXPECT_EQ(kMoveNotPermitted, 1);
    EXPECT_EQ(kMoveAccessDenied, 13);
    EXPECT_EQ(kMoveNotAFolder, 20);
    EXPECT_EQ(kMoveInvalidArgument, 22);
    EXPECT_EQ(kMoveNoSpace, 28);
    // Linux numbers ENAMETOOLONG 36, so comparing with the constant from <cerrno> would fail here.
    EXPECT_EQ(kMoveNameTooLong, 38);
}

TEST(MacStatusTest, ComResultsMapByTheirLowBits) {
    EXPECT_EQ(MacErrorFromHResult(S_OK), kMacNoError);
    // HRESULT_FROM_WIN32 keeps the error in the low 16 bits: ERROR_FILE_NOT_FOUND is 2 and becomes
    // 0x80070002, from which the 2 is taken back and mapped as usual.
    EXPECT_EQ(MacErrorFromHResult(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), kMacFileNotFound);
    EXPECT_EQ(MacErrorFromHResult(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), kMacFileOpenForWriting);
    // E_OUTOFMEMORY is 0x8007000E, and its low bits, 14, are ERROR_OUTOFMEMORY.
    EXPECT_EQ(MacErrorFromHResult(E_OUTOFMEMORY), kMacOutOfMemory);
    // A failure must never read as success.
    EXPECT_EQ(MacErrorFromHResult(static_cast<HRESULT>(0x80070000)), kMacIOError);
}

TEST(MacStatusTest, LastErrorOfAFailedCallIsNeverSuccess) {
    SetLastError(ERROR_DISK_FULL);
    EXPECT_EQ(MacErrorFromLastError(), kMacDiskFull);
    // A call can fail without setting an error. Mapping the 0 by the table would tell the caller
    // that the call had worked, so this function departs from MacErrorFromWin32 for that one
    // value.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MacErrorFromLastError(), kMacIOError);
}

// What a POSIX failure becomes once the Windows stand-in and the layer have mapped it.
TEST(MacStatusTest, ErrnoValuesReachTheLayerAsStatuses) {
    struct Case {
        int err;
        MacStatus status;
    };
    // Each row crosses two mappings, so a change in either can break it. EROFS, for instance, must
    // come out of the first as an error that the second turns into kMacWriteProtected. The rows at
    // the end, from EIO on, have no closer status and end as kMacIOError.
    const Case cases[] = {
        {ENOENT, kMacFileNotFound},
        {ENOTDIR, kMacFileNotFound},
        {EACCES, kMacFileOpenForWriting},
        {EPERM, kMacFileOpenForWriting},
        {EISDIR, kMacFileOpenForWriting},
        {EBADF, kMacBadReference},
        {ENOMEM, kMacOutOfMemory},
        {EROFS, kMacWriteProtected},
        {ENXIO, kMacVolumeOffLine},
        {ENODEV, kMacVolumeOffLine},
        {EBUSY, kMacPermissionRefused},
        {ETXTBSY, kMacPermissionRefused},
        {EEXIST, kMacDuplicateName},
        {ENOSPC, kMacDiskFull},
        {EDQUOT, kMacDiskFull},
        {ENAMETOOLONG, kMacBadName},
        {EMFILE, kMacTooManyFilesOpen},
        {ENFILE, kMacTooManyFilesOpen},
        {EIO, kMacIOError},
        {EFBIG, kMacIOError},
        {EINVAL, kMacIOError},
        {ELOOP, kMacIOError},
        {EXDEV, kMacIOError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(MacErrorFromWin32(Win32ErrorFromErrno(c.err)), c.status);
    }
}

}  // namespace
