// The errno-to-Win32 table and the thread's last error.
#include "host/win/win_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

// Checks the translation of errno values row by row, and that each thread has a last error of its
// own.
TEST(WinErrorsTest, ErrnoToWin32) {
    struct Case {
        int err;
        DWORD win32;
    };
    // Several errno values share one Win32 code, such as EACCES, EPERM and EISDIR, so the code
    // cannot be turned back into its errno.
    const Case cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_OUTOFMEMORY},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {EROFS, ERROR_WRITE_PROTECT},
        {EBUSY, ERROR_SHARING_VIOLATION},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EEXIST, ERROR_FILE_EXISTS},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EIO, ERROR_IO_DEVICE},
        {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
        {ENOTSUP, ERROR_NOT_SUPPORTED},
        {EPIPE, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(Win32ErrorFromErrno(c.err), c.win32);
    }
}

TEST(WinErrorsTest, LastErrorBelongsToTheThread) {
    SetLastError(ERROR_SHARING_VIOLATION);
    // Starts at a value other than ERROR_SUCCESS, so the success seen below must come from the
    // thread.
    DWORD seen = 1;
    // Joined before seen is read, which also keeps the captured reference valid.
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Clears the value, which would otherwise stay with this thread into later tests.
    SetLastError(ERROR_SUCCESS);
}

}  // namespace
