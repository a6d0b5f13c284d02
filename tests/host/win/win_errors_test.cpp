// The errno-to-Win32 table and the thread's last error.
#include "host/win/win_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(WinErrorsTest, ErrnoToWin32) {
    struct Case {
        int err;
        DWORD win32;
    };
    const Case cases[] = {
        {0, 0},         {ENOENT, 2},   {ENOTDIR, 3},   {EMFILE, 4},   {EACCES, 5},        {EPERM, 5},
        {EISDIR, 5},    {EBADF, 6},    {ENOMEM, 14},   {EXDEV, 17},   {EROFS, 19},        {EBUSY, 32},
        {ETXTBSY, 32},  {EEXIST, 80},  {EINVAL, 87},   {ENOSPC, 112}, {EDQUOT, 112},      {ENOTEMPTY, 145},
        {ENAMETOOLONG, 206}, {EIO, 1117}, {ELOOP, 1921}, {ENOTSUP, 50}, {EPIPE, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(Win32ErrorFromErrno(c.err), c.win32);
    }
}

TEST(WinErrorsTest, LastErrorBelongsToTheThread) {
    SetLastError(ERROR_SHARING_VIOLATION);
    DWORD seen = 1;
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    SetLastError(ERROR_SUCCESS);
}

}  // namespace
