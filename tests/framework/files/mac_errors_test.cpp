// Win32 errors and errno values to file-layer statuses.
#include "framework/files/mac_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "host/win/win_errors.h"

namespace {

TEST(MacStatusTest, Win32ErrorsMapByTable) {
    struct Case {
        DWORD error;
        MacStatus status;
    };
    const Case cases[] = {
        {0, 0},       {2, -43},     {3, -43},     {4, -42},     {36, -42},    {5, -49},     {65, -49},
        {6, -51},     {9, -51},     {14, -108},   {15, -35},    {20, -35},    {34, -35},    {53, -35},
        {55, -35},    {1200, -35},  {18, -1417},  {19, -44},    {21, -53},    {70, -53},    {72, -53},
        {1112, -53},  {32, -54},    {33, -45},    {38, -39},    {39, -34},    {112, -34},   {80, -48},
        {183, -48},   {82, -61},    {111, -37},   {123, -37},   {154, -37},   {206, -37},   {208, -37},
        {161, -120},  {267, -120},  {1110, -120}, {1203, -120}, {1, -36},     {31, -36},    {87, -36},
        {131, -36},   {223, -36},   {1117, -36},  {0xFFFF, -36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(MacErrorFromWin32(c.error), c.status);
    }
}

TEST(MacStatusTest, MoveErrorsGiveErrnoValuesForSixGroups) {
    struct Case {
        DWORD error;
        MacStatus status;
    };
    const Case cases[] = {
        {5, 13},   {19, 13},  {65, 13},  {15, 22},  {20, 22},   {34, 22},   {53, 22},   {55, 22},  {1200, 22},
        {32, 1},   {33, 1},   {82, 1},   {39, 28},  {112, 28},  {111, 38},  {123, 38},  {154, 38}, {206, 38},
        {208, 38}, {161, 20}, {267, 20}, {1110, 20}, {1203, 20}, {2, -43},  {3, -43},   {80, -48}, {183, -48},
        {14, -108}, {0, 0},   {31, -36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(MoveErrorFromWin32(c.error), c.status);
    }
}

TEST(MacStatusTest, ComResultsMapByTheirLowBits) {
    EXPECT_EQ(MacErrorFromHResult(S_OK), 0);
    EXPECT_EQ(MacErrorFromHResult(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), -43);
    EXPECT_EQ(MacErrorFromHResult(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), -49);
    EXPECT_EQ(MacErrorFromHResult(E_OUTOFMEMORY), -108);
    // A failure must never read as success.
    EXPECT_EQ(MacErrorFromHResult(static_cast<HRESULT>(0x80070000)), -36);
}

TEST(MacStatusTest, LastErrorOfAFailedCallIsNeverSuccess) {
    SetLastError(ERROR_DISK_FULL);
    EXPECT_EQ(MacErrorFromLastError(), -34);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MacErrorFromLastError(), -36);
}

// What a POSIX failure becomes once the Windows stand-in and the layer have mapped it.
TEST(MacStatusTest, ErrnoValuesReachTheLayerAsStatuses) {
    struct Case {
        int err;
        MacStatus status;
    };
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
