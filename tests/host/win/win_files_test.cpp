// The Win32 file API over POSIX, in a sandbox drive: handles, share modes (within the process
// and between processes), read-only files, creation times, listings, temporary files, links,
// moves, replacements, copies, new folders and run-time streams.
#include "host/win/win_files.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/file_faults.h"
#include "host/core/pm_string.h"
#include "host/win/win_errors.h"
#include "host/win/win_paths.h"
#include "host/win/win_sandbox.h"
#include "tests/support/other_process_open.h"

namespace {

// Runs the Win32 file calls on real POSIX files in a sandbox drive, which is new for each test,
// and checks both their results and the last error they leave. The sandbox names each file in two
// ways: its Win path goes to the calls under test, and its Posix path lets a test prepare or
// inspect the same file without them. Other processes join in through OtherProcessOpen or fork,
// and a FileFaultPlan makes chosen calls fail. Each test must close what it opens, as the open
// handles are counted at its end.
class WinFilesTest : public ::testing::Test {
protected:
    // Run-time descriptors and streams count here as well as handles, so a leaked one of either
    // sort fails the test that left it.
    void TearDown() override { EXPECT_EQ(OpenWinHandleCount(), 0u); }

    // Makes missing parent folders and replaces old content. It writes through the POSIX path, so
    // share modes and fault plans have no say. The stream is a temporary, closed at the end of its
    // statement, so the bytes are in the file on return.
    void WriteText(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(sandbox_.Posix(relative)).parent_path());
        std::ofstream(sandbox_.Posix(relative), std::ios::binary) << text;
    }
    // Gives an empty string for a missing file too, so tests that care whether a file exists ask
    // for that separately. Reading past the API also works while a handle holds the file
    // exclusively.
    std::string ReadText(const std::string& relative) {
        std::ifstream in(sandbox_.Posix(relative), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Returns the raw handle, which the caller must close. Callers read GetLastError right after
    // it, before another call can change it.
    HANDLE Open(const std::u16string& relative, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
        return CreateFileW(sandbox_.Win(relative).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    // The data starts zeroed, so a failed query is reported by the check and still gives a defined
    // value.
    uint64_t CreationTicks(const std::u16string& relative) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExW(sandbox_.Win(relative).c_str(), GetFileExInfoStandard, &data));
        return FileTimeTicks(data.ftCreationTime);
    }
    uint64_t WriteTicks(const std::u16string& relative) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExW(sandbox_.Win(relative).c_str(), GetFileExInfoStandard, &data));
        return FileTimeTicks(data.ftLastWriteTime);
    }

    WinSandbox sandbox_;
};

TEST_F(WinFilesTest, ReadWritePositionAndEnd) {
    HANDLE h = Open(u"data\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    // The folder is missing, not just the file, so the code is path not found. A missing file in
    // an existing folder gives file not found, as checked further down.
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    std::filesystem::create_directory(sandbox_.Posix("data"));
    h = Open(u"data\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A successful CREATE_NEW clears the last error that the failed open above had left.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    DWORD count = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &count, nullptr));
    EXPECT_EQ(count, 11u);
    LARGE_INTEGER to{}, at{};
    // Offset 6 is the w of "hello world", so the read asks for 16 bytes and gets the 5 that are
    // left.
    to.QuadPart = 6;
    ASSERT_TRUE(SetFilePointerEx(h, to, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, 6);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "world");
    // At the end a read gives nothing and succeeds.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 0u);

    // The file has 11 bytes, so 12 back from its end would be position -1, which is refused.
    to.QuadPart = -12;
    EXPECT_FALSE(SetFilePointerEx(h, to, &at, FILE_END));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    to.QuadPart = -6;
    // The end at 11 less 6 is position 5, and SetEndOfFile cuts the file there, which leaves
    // "hello".
    ASSERT_TRUE(SetFilePointerEx(h, to, &at, FILE_END));
    EXPECT_EQ(at.QuadPart, 5);
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 5);
    EXPECT_TRUE(CloseHandle(h));
    // A closed handle is known to be closed: a second close fails with an error and does no harm
    // to another handle.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ReadText("data/f.bin"), "hello");

    h = Open(u"data\\f.bin", GENERIC_READ, FILE_SHARE_READ, CREATE_NEW);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    h = Open(u"data\\f.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_ALWAYS);
    // OPEN_ALWAYS succeeds on an existing file and still sets ERROR_ALREADY_EXISTS, so callers
    // must judge success by the handle and not by the last error.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The handle was opened for reading only, and the write is checked against that access.
    EXPECT_FALSE(WriteFile(h, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);

    EXPECT_EQ(Open(u"data\\missing.bin", GENERIC_READ, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A folder is refused as access denied and not as missing, which is what Windows does for an
    // open without backup semantics.
    EXPECT_EQ(Open(u"data", GENERIC_READ, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The last name alone is MAX_PATH units long, so the whole path is over the limit whatever the
    // sandbox's own prefix is.
    std::u16string longPath = u"data\\" + std::u16string(MAX_PATH, u'x');
    EXPECT_EQ(Open(longPath, GENERIC_READ, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

// A read at an offset leaves the file pointer after the bytes it read, as on Windows, for every
// later use of the pointer: a plain read, a write, asking for the position, cutting the end.
TEST_F(WinFilesTest, ReadsAtAnOffsetLeaveThePointerAfterTheirBytes) {
    WriteText("f.bin", "0123456789");
    HANDLE h = Open(u"f.bin", GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Only the low half of the offset is set, so offsets must fit in 32 bits, and the buffer
    // limits a read to 16 bytes.
    auto readAt = [&](int64_t offset, DWORD bytes) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        char buffer[16] = {};
        DWORD count = 0;
        EXPECT_TRUE(ReadFile(h, buffer, bytes, &count, &at));
        return std::string(buffer, count);
    };
    // A move by zero from the current position changes nothing and reports where the pointer is.
    auto position = [&] {
        LARGE_INTEGER none{}, at{};
        EXPECT_TRUE(SetFilePointerEx(h, none, &at, FILE_CURRENT));
        return at.QuadPart;
    };
    DWORD count = 0;
    char buffer[16] = {};

    // Three bytes from offset 2 leave the pointer at 5, so the plain read that follows gives "56".
    EXPECT_EQ(readAt(2, 3), "234");
    ASSERT_TRUE(ReadFile(h, buffer, 2, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "56");
    // Two reads at offsets in a row: the second one counts.
    EXPECT_EQ(readAt(0, 1), "0");
    EXPECT_EQ(readAt(7, 2), "78");
    EXPECT_EQ(position(), 9);
    // Past the end only the bytes there were count.
    EXPECT_EQ(readAt(8, 5), "89");
    // The read asked for 5 bytes at offset 8, but only 2 were there: the pointer stands at 10 and
    // not at 13.
    EXPECT_EQ(position(), 10);
    // Leaves the pointer at 3, so the write below puts "ab" over the bytes 3 and 4 and gives
    // "012ab56789".
    EXPECT_EQ(readAt(1, 2), "12");
    ASSERT_TRUE(WriteFile(h, "ab", 2, &count, nullptr));
    EXPECT_EQ(readAt(4, 1), "b");
    // The read of one byte at offset 4 left the pointer at 5, so the file is cut to its first five
    // bytes.
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadText("f.bin"), "012ab");
}

TEST_F(WinFilesTest, ShareModesAreKeptInProcess) {
    WriteText("shared.txt", "text");
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool allowed;
    };
    const DWORD kRW = GENERIC_READ | GENERIC_WRITE;
    // An open is admitted when each side's share mode allows the other side's access. In the third
    // row the reader shares writing and the writer shares reading, which is enough, as the first
    // handle does not write.
    const Case cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, kRW, FILE_SHARE_READ, true},  // nobody else writes
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ, FILE_SHARE_READ, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {kRW, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {kRW, 0, FILE_WRITE_ATTRIBUTES, 0, true},  // attribute access takes no part
        {FILE_READ_ATTRIBUTES, 0, kRW, 0, true},
    };
    // The first handle is closed at the end of each round, so a row meets only its own two opens.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                        << c.secondAccess << "/" << c.secondShare);
        HANDLE first = Open(u"shared.txt", c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open(u"shared.txt", c.secondAccess, c.secondShare);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
        if (second == INVALID_HANDLE_VALUE) {
            // A refusal for sharing must be told apart from one for permissions, because callers
            // may wait and try again on this code.
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        } else {
            CloseHandle(second);
        }
        CloseHandle(first);
    }

    // Deleting or moving an open file needs FILE_SHARE_DELETE.
    HANDLE h = Open(u"shared.txt", GENERIC_READ, FILE_SHARE_READ);
    // The handle shares reading but not deletion, so neither the delete here nor the move below
    // may take the name away.
    EXPECT_FALSE(DeleteFileW(sandbox_.Win(u"shared.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExW(sandbox_.Win(u"shared.txt").c_str(), sandbox_.Win(u"moved.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    h = Open(u"shared.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    // Moved while the handle is still open, which its FILE_SHARE_DELETE permits.
    EXPECT_TRUE(MoveFileExW(sandbox_.Win(u"shared.txt").c_str(), sandbox_.Win(u"moved.txt").c_str(), 0));
    CloseHandle(h);

    // Run-time descriptors take part too: _SH_DENYWR refuses other writers.
    int fd = -1;
    ASSERT_EQ(_wsopen_s(&fd, sandbox_.Win(u"moved.txt").c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, _S_IREAD | _S_IWRITE), 0);
    // The new open would itself share reading and writing; it is the descriptor's refusal of
    // writers that stops it.
    EXPECT_EQ(Open(u"moved.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    int second = -1;
    // The run-time call returns an errno value where CreateFileW sets a Win32 code, and it leaves
    // the descriptor at -1.
    EXPECT_EQ(_wsopen_s(&second, sandbox_.Win(u"moved.txt").c_str(), _O_RDWR, _SH_DENYWR, 0), EACCES);
    EXPECT_EQ(second, -1);
    char buffer[8];
    EXPECT_EQ(_read(fd, buffer, sizeof buffer), 4);
    EXPECT_EQ(_close(fd), 0);
    // Like a handle, a descriptor can be closed once only.
    EXPECT_EQ(_close(fd), -1);
    // Asks for exclusive use, so it succeeds only if nothing of the closed descriptor's share mode
    // was left behind.
    HANDLE writer = Open(u"moved.txt", GENERIC_WRITE, 0);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}

// The first open is another process's: the same rules hold between processes, through its
// file's locks, whatever each side's access and share mode.
TEST_F(WinFilesTest, ShareModesHoldBetweenProcesses) {
    WriteText("shared.txt", "text");
    const DWORD kRW = GENERIC_READ | GENERIC_WRITE;
    const DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool allowed;
    };
    const Case cases[] = {
        // Two readers; a reader that shares writing beside a writer; never a second writer.
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {kRW, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {kRW, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},
        {kRW, FILE_SHARE_READ, kRW, FILE_SHARE_READ, false},
        {kRW, FILE_SHARE_READ, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ, FILE_SHARE_READ, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, kRW, FILE_SHARE_READ, true},
        {kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {kRW, 0, GENERIC_READ, kAll, false},
        // A write-only open holds its share mode as well.
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, kAll, true},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE, kAll, false},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kAll, false},
        // Attribute access takes no part.
        {kRW, 0, FILE_WRITE_ATTRIBUTES, 0, true},
        {FILE_READ_ATTRIBUTES, 0, kRW, 0, true},
    };
    // Each row is run twice with the two opens in the same order but the processes exchanged, so
    // both sides are tested as the one that holds the file and as the one that asks.
    for (bool otherFirst : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                            << c.secondAccess << "/" << c.secondShare
                                            << (otherFirst ? ", the other process first" : ", this process first"));
            if (otherFirst) {
                // The other process holds the file until Release, so the open below competes with
                // a real second process and not with this process's own records.
                OtherProcessOpen first(sandbox_.Posix("shared.txt"), c.firstAccess, c.firstShare);
                ASSERT_TRUE(first.IsOpen()) << first.Answer();
                HANDLE second = Open(u"shared.txt", c.secondAccess, c.secondShare);
                EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
                if (second == INVALID_HANDLE_VALUE) {
                    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
                } else {
                    CloseHandle(second);
                }
                // Must come before the open at the end of the round, which expects the file to be
                // free.
                EXPECT_TRUE(first.Release());
            } else {
                HANDLE first = Open(u"shared.txt", c.firstAccess, c.firstShare);
                ASSERT_NE(first, INVALID_HANDLE_VALUE);
                OtherProcessOpen second(sandbox_.Posix("shared.txt"), c.secondAccess, c.secondShare);
                // The other process answers in text; 32 is the number of ERROR_SHARING_VIOLATION.
                EXPECT_EQ(second.Answer(), c.allowed ? "open" : "refused 32");
                EXPECT_TRUE(second.Release());
                CloseHandle(first);
            }
            // Released with the other process's handle: the open is let in again.
            HANDLE again = Open(u"shared.txt", c.secondAccess, c.secondShare);
            // This is expected of the refused rows too: once the first holder is gone, the same
            // open is admitted.
            EXPECT_NE(again, INVALID_HANDLE_VALUE);
            CloseHandle(again);
        }
    }
    // None of the many opens, admitted or refused, may have changed the content.
    EXPECT_EQ(ReadText("shared.txt"), "text");

    // An open that empties the file leaves it whole when it is refused.
    {
        // The reader lives until the end of this block and shares only reading, so each call in
        // the block meets the same holder.
        OtherProcessOpen reader(sandbox_.Posix("shared.txt"), GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(reader.IsOpen());
        // The share check has to come before the file is emptied. In the other order a refused
        // CREATE_ALWAYS would already have destroyed the content.
        EXPECT_EQ(Open(u"shared.txt", GENERIC_WRITE, kAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        int fd = -1;
        EXPECT_EQ(_wsopen_s(&fd, sandbox_.Win(u"shared.txt").c_str(), _O_WRONLY | _O_TRUNC, _SH_DENYNO, _S_IWRITE),
                  EACCES);
        // Both the refused CREATE_ALWAYS and the refused _O_TRUNC must have left the four bytes
        // alone.
        EXPECT_EQ(ReadText("shared.txt"), "text");

        // Deleting, moving or replacing a file another process holds without sharing delete is
        // refused; a file it shares for deleting may go.
        EXPECT_FALSE(DeleteFileW(sandbox_.Win(u"shared.txt").c_str()));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(MoveFileExW(sandbox_.Win(u"shared.txt").c_str(), sandbox_.Win(u"moved.txt").c_str(), 0));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        WriteText("new.txt", "new");
        // Here the file held open is the target. A rename would take its name away just as a
        // delete would, so it needs the same permission.
        EXPECT_FALSE(MoveFileExW(sandbox_.Win(u"new.txt").c_str(), sandbox_.Win(u"shared.txt").c_str(),
                                 MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(ReplaceFileW(sandbox_.Win(u"shared.txt").c_str(), sandbox_.Win(u"new.txt").c_str(), nullptr, 0,
                                  nullptr, nullptr));
        // ReplaceFileW has a code of its own for a replaced file it may not remove, where the move
        // above gives a sharing violation.
        EXPECT_EQ(GetLastError(), ERROR_UNABLE_TO_REMOVE_REPLACED);
        // A copy over a file another process holds open is refused, and so is a copy from a
        // file it holds without sharing reading; a copy from a file it shares for reading is made.
        EXPECT_FALSE(CopyFileW(sandbox_.Win(u"new.txt").c_str(), sandbox_.Win(u"shared.txt").c_str(), FALSE));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(ReadText("shared.txt"), "text");
        // The reader shares reading, so the file may serve as the source of a copy although it may
        // not be its target.
        EXPECT_TRUE(CopyFileW(sandbox_.Win(u"shared.txt").c_str(), sandbox_.Win(u"copy.txt").c_str(), TRUE));
        EXPECT_EQ(ReadText("copy.txt"), "text");
        {
            // Share mode 0 refuses even readers, so the copy cannot open its source.
            OtherProcessOpen writer(sandbox_.Posix("new.txt"), GENERIC_READ | GENERIC_WRITE, 0);
            ASSERT_TRUE(writer.IsOpen()) << writer.Answer();
            EXPECT_FALSE(CopyFileW(sandbox_.Win(u"new.txt").c_str(), sandbox_.Win(u"copy2.txt").c_str(), TRUE));
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
            // The source is refused before a target appears, so no empty copy2.txt is left.
            EXPECT_FALSE(std::filesystem::exists(sandbox_.Posix("copy2.txt")));
        }
    }
    // The reader above went with its block. This open shares deletion as well, so the delete
    // succeeds while the other process still has the file open.
    OtherProcessOpen deletable(sandbox_.Posix("shared.txt"), GENERIC_READ, kAll);
    ASSERT_TRUE(deletable.IsOpen());
    EXPECT_TRUE(DeleteFileW(sandbox_.Win(u"shared.txt").c_str()));
    EXPECT_TRUE(deletable.Release());
}

// A new file is made holding its share mode, as CreateFileW makes it, so another process never
// finds it open to all (or empty, before its maker holds it); nothing else is left in its folder.
TEST_F(WinFilesTest, NewFilesHoldTheirShareModeFromTheStart) {
    std::filesystem::create_directories(sandbox_.Posix("made"));
    // These are the dispositions that can make a missing file, and each has to hold the share mode
    // from the start.
    for (DWORD disposition : {DWORD{CREATE_NEW}, DWORD{CREATE_ALWAYS}, DWORD{OPEN_ALWAYS}}) {
        SCOPED_TRACE(disposition);
        HANDLE made = Open(u"made\\new.x", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, disposition);
        ASSERT_NE(made, INVALID_HANDLE_VALUE);
        {
            // The maker shares only reading, so another process asking to write as well is turned
            // away.
            OtherProcessOpen other(sandbox_.Posix("made/new.x"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
            EXPECT_EQ(other.Answer(), "refused 32");
        }
        EXPECT_EQ(Open(u"made\\new.x", GENERIC_READ, FILE_SHARE_READ, CREATE_NEW), INVALID_HANDLE_VALUE);
        // For CREATE_NEW the existence of the file decides before the share modes do: the code is
        // file exists, although the maker's write access would conflict too.
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
        CloseHandle(made);
        // Listed through the host and not through the API, so a working file left under another
        // name would show.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(sandbox_.Posix("made")))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"new.x"});
        struct stat st {};
        ASSERT_EQ(::stat(sandbox_.Posix("made/new.x").c_str(), &st), 0);
        // The mask can be read only by setting it, so it is set to 0 for a moment and put back on
        // the next line.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // The permissions are those of an ordinary new file: with a mask of 022, 0666 becomes
        // 0644.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        // Clears the name, so that the next disposition again has to make the file and does not
        // find it.
        std::filesystem::remove(sandbox_.Posix("made/new.x"));
    }
}

// An open that races a replace or a delete in another process: once admitted without sharing
// delete, the file it holds is the one its name gives until it lets go. Were the other process
// only to look for such opens before it renames or unlinks, an open between its look and its
// rename would be left holding a file that is no longer there (a reader with an old snapshot,
// a writer with an index nobody else sees).
TEST_F(WinFilesTest, AnOpenRacingAReplaceOrDeleteElsewhereKeepsItsFile) {
    WriteText("watched.txt", "0");
    const std::u16string watched = sandbox_.Win(u"watched.txt");
    // Taken before the fork, so both processes work to the same end time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The child gets copies of the sandbox object and the paths, and works on the same files as
    // the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Replaces the file with its next generation, and now and then deletes it and makes it
        // anew, until the time is up.
        for (int generation = 1; std::chrono::steady_clock::now() < deadline; ++generation) {
            // Each generation writes its own number, so two files that bore the name at different
            // times can be told apart by content.
            const std::string text = std::to_string(generation);
            // Generations 4, 8, 12 and so on delete and remake the file; the others replace it.
            if (generation % 4 == 0) {
                // The delete is refused while the parent holds the file. That is expected, and the
                // child goes on to the next generation.
                if (!DeleteFileW(watched.c_str())) continue;
                HANDLE made = CreateFileW(watched.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
                // Leaves through _exit, so the child does not run the parent's teardown or
                // destructors, which would interfere with the shared sandbox. The status 2 reaches
                // the parent through waitpid.
                if (made == INVALID_HANDLE_VALUE) _exit(2);
                DWORD written = 0;
                const bool wrote = WriteFile(made, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
                // Closed before the next generation starts, so the child's own handle does not
                // stand in the way of its later calls.
                CloseHandle(made);
                if (!wrote) _exit(2);
                continue;
            }
            const std::u16string next = sandbox_.Win(u"next.txt");
            // CREATE_ALWAYS is needed because a refused replace leaves next.txt behind for the
            // next round to overwrite.
            HANDLE made = CreateFileW(next.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (made == INVALID_HANDLE_VALUE) _exit(2);
            DWORD written = 0;
            const bool wrote = WriteFile(made, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(made);
            if (!wrote) _exit(2);
            // The parent checks what it sees change; a refused replace shows there.
            (void)ReplaceFileW(watched.c_str(), next.c_str(), nullptr, 0, nullptr, nullptr);
        }
        _exit(0);
    }
    int admitted = 0;
    int lost = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // Does not share deletion, which is the promise under test: while this handle is open the
        // name must stay with this file.
        HANDLE h = Open(u"watched.txt", GENERIC_READ, FILE_SHARE_READ);
        // Failed opens are part of the race: the file may be gone between its delete and its
        // remaking, or held by the child as it writes.
        if (h == INVALID_HANDLE_VALUE) continue;
        ++admitted;
        char held[32] = {};
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(h, held, sizeof held - 1, &read, nullptr));
        // Gives the child a chance to run between the read through the handle and the read by
        // name, where a lost file would show.
        sched_yield();
        // Reads by name through the host, without share modes. Different content means that the
        // name has moved to another file while the handle was open.
        if (ReadText("watched.txt") != std::string(held, read)) ++lost;
        CloseHandle(h);
    }
    int status = 0;
    // Waits for the child before the test ends, so it is no longer at work in the sandbox when
    // that goes away.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Without a single admitted open, a lost count of zero would prove nothing.
    EXPECT_GT(admitted, 0);
    EXPECT_EQ(lost, 0) << "of " << admitted << " opens admitted";
}

// A replacement takes the replaced file's place with its creation time, permissions and owner.
TEST_F(WinFilesTest, ReplaceKeepsTheReplacedFilesPermissionsAndCreation) {
    WriteText("private.txt", "old");
    ASSERT_EQ(chmod(sandbox_.Posix("private.txt").c_str(), 0600), 0);
    // Read once before the loop, so each of the three replacements must hand on the same creation
    // time.
    const uint64_t created = CreationTicks(u"private.txt");
    for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(sandbox_.Posix("private.txt").c_str(), mode), 0);
        WriteText("new.txt", "new");
        // The new file is given a mode that none of the rounds expects, so a mode left over from
        // it would be noticed.
        ASSERT_EQ(chmod(sandbox_.Posix("new.txt").c_str(), 0666), 0);
        ASSERT_TRUE(ReplaceFileW(sandbox_.Win(u"private.txt").c_str(), sandbox_.Win(u"new.txt").c_str(), nullptr,
                                 REPLACEFILE_WRITE_THROUGH, nullptr, nullptr));
        EXPECT_EQ(ReadText("private.txt"), "new");
        EXPECT_FALSE(std::filesystem::exists(sandbox_.Posix("new.txt")));
        struct stat st {};
        ASSERT_EQ(stat(sandbox_.Posix("private.txt").c_str(), &st), 0);
        // The wider mask takes in the set-ID and sticky bits, so the new file must not gain any of
        // these either.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(CreationTicks(u"private.txt"), created);
    }
    // Only over an existing, writable file, and only with what the stand-in knows.
    WriteText("new.txt", "new");
    // Unlike a move, a replace needs a file that is already there; the missing one is an error and
    // new.txt is not used up.
    EXPECT_FALSE(ReplaceFileW(sandbox_.Win(u"missing.txt").c_str(), sandbox_.Win(u"new.txt").c_str(), nullptr, 0,
                              nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(ReplaceFileW(sandbox_.Win(u"private.txt").c_str(), sandbox_.Win(u"new.txt").c_str(),
                              sandbox_.Win(u"backup.txt").c_str(), 0, nullptr, nullptr));
    // A backup name is refused as an invalid parameter, so a caller cannot believe that a backup
    // was made.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Without any write bits the file counts as read-only, which protects it against replacement.
    ASSERT_EQ(chmod(sandbox_.Posix("private.txt").c_str(), 0444), 0);
    EXPECT_FALSE(ReplaceFileW(sandbox_.Win(u"private.txt").c_str(), sandbox_.Win(u"new.txt").c_str(), nullptr, 0,
                              nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadText("private.txt"), "new");
    // This process's own opens count as well.
    ASSERT_EQ(chmod(sandbox_.Posix("private.txt").c_str(), 0644), 0);
    // The handle shares reading but not deletion, and it blocks the replace even though it belongs
    // to the same process.
    HANDLE h = Open(u"private.txt", GENERIC_READ, FILE_SHARE_READ);
    EXPECT_FALSE(ReplaceFileW(sandbox_.Win(u"private.txt").c_str(), sandbox_.Win(u"new.txt").c_str(), nullptr, 0,
                              nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_UNABLE_TO_REMOVE_REPLACED);
    CloseHandle(h);
}

// POSIX lets root write whatever the permission bits say, so these refusals cannot be left to the
// kernel: the API has to check the read-only state itself.
TEST_F(WinFilesTest, ReadOnlyFilesRefuseWritingEvenToRoot) {
    WriteText("locked.txt", "keep");
    WriteText("other.txt", "other");
    const std::u16string path = sandbox_.Win(u"locked.txt");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // The read-only flag is reported alone, without FILE_ATTRIBUTE_NORMAL, which on Windows stands
    // only by itself.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(Open(u"locked.txt", GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Only read access is asked for, but CREATE_ALWAYS would empty the file, so it is refused as a
    // write would be.
    EXPECT_EQ(Open(u"locked.txt", GENERIC_READ, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The file to be moved is writable; it is the read-only target that stops the move.
    EXPECT_FALSE(MoveFileExW(sandbox_.Win(u"other.txt").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    int fd = -1;
    EXPECT_EQ(_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_TRUNC, _SH_DENYNO, 0), EACCES);
    HANDLE reader = Open(u"locked.txt", GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    // After the refused open, delete, move and truncation, the content is still what it was.
    EXPECT_EQ(ReadText("locked.txt"), "keep");

    // A file made read-only from outside reads as read-only as well.
    ASSERT_EQ(chmod(sandbox_.Posix("other.txt").c_str(), 0444), 0);
    EXPECT_EQ(GetFileAttributesW(sandbox_.Win(u"other.txt").c_str()), FILE_ATTRIBUTE_READONLY);

    // FILE_ATTRIBUTE_NORMAL takes the read-only state away, and the write refused above is then
    // admitted.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    HANDLE writer = Open(u"locked.txt", GENERIC_WRITE, 0);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);

    // A new file asked for read-only is made so.
    writer = Open(u"new.txt", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    // With _S_IREAD alone the new file becomes read-only, but the descriptor that made it may
    // still write, as the next line shows.
    ASSERT_EQ(_wsopen_s(&fd, sandbox_.Win(u"ro.txt").c_str(), _O_CREAT | _O_WRONLY, _SH_DENYNO, _S_IREAD), 0);
    EXPECT_EQ(_write(fd, "ok", 2), 2);
    _close(fd);
    EXPECT_EQ(GetFileAttributesW(sandbox_.Win(u"ro.txt").c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ReadText("ro.txt"), "ok");
}

TEST_F(WinFilesTest, CreationTimesAreStoredAndSurviveAReplace) {
    // One clock reading before and one after the creation enclose the stored time, so the test
    // does not depend on how long the call takes.
    const uint64_t before = CurrentFileTimeTicks();
    HANDLE h = Open(u"a.txt", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    uint64_t made = CreationTicks(u"a.txt");
    EXPECT_GE(made, before);
    EXPECT_LE(made, CurrentFileTimeTicks());
    char stored[32] = {};
    // The creation time is kept as decimal ticks in an extended attribute of the file. One byte of
    // the buffer is left out because getxattr adds no terminator.
    ASSERT_GT(getxattr(sandbox_.Posix("a.txt").c_str(), "user.creation_time", stored, sizeof stored - 1), 0);
    EXPECT_EQ(std::to_string(made), stored);

    // 2001-02-03 and 2010-01-01, as file-time ticks.
    const uint64_t creation = 126201456000000000ull, written = 129067776000000000ull;
    h = Open(u"a.txt", FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const FILETIME c = FileTimeFromTicks(creation), w = FileTimeFromTicks(written);
    // A null pointer leaves that time as it is, so only the creation and last-write times are set.
    ASSERT_TRUE(SetFileTime(h, &c, nullptr, &w));
    CloseHandle(h);
    EXPECT_EQ(CreationTicks(u"a.txt"), creation);
    EXPECT_EQ(WriteTicks(u"a.txt"), written);

    // Setting times needs attribute access.
    h = Open(u"a.txt", GENERIC_READ, FILE_SHARE_READ);
    // Reading access alone is not enough, although the handle itself is valid.
    EXPECT_FALSE(SetFileTime(h, &c, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);

    // A new file moved over a.txt takes a.txt's creation time and keeps its own content and
    // modification time.
    WriteText("b.txt", "new");
    // Taken before the move, since b.txt no longer exists afterwards.
    const uint64_t bWritten = WriteTicks(u"b.txt");
    // Without MOVEFILE_REPLACE_EXISTING an existing target stops the move, and b.txt stays where
    // it is for the second try.
    EXPECT_FALSE(MoveFileExW(sandbox_.Win(u"b.txt").c_str(), sandbox_.Win(u"a.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(MoveFileExW(sandbox_.Win(u"b.txt").c_str(), sandbox_.Win(u"a.txt").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    // The creation time goes with the name and the write time with the content: a.txt keeps the
    // first and takes the second from b.txt.
    EXPECT_EQ(CreationTicks(u"a.txt"), creation);
    EXPECT_EQ(WriteTicks(u"a.txt"), bWritten);
    EXPECT_EQ(ReadText("a.txt"), "new");
    EXPECT_EQ(GetFileAttributesW(sandbox_.Win(u"b.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // Truncating in place keeps it as well.
    h = Open(u"a.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    // CREATE_ALWAYS on an existing file succeeds and reports ERROR_ALREADY_EXISTS. The file is
    // emptied in place, so its creation time stays.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(h);
    EXPECT_EQ(CreationTicks(u"a.txt"), creation);
}

TEST_F(WinFilesTest, ListingsAreSorted) {
    // The colon in "bad:name" is legal on the host but not in a Windows name, so the listings
    // below leave that file out.
    for (const char* name : {"b.txt", "a.txt", "C.txt", "x.log", "bad:name", "d/inner.txt"}) WriteText(name, "12345");
    std::filesystem::create_directories(sandbox_.Posix("d/e/f"));
    // Collects a whole listing, and gives an empty one if nothing matches. The search must end
    // with ERROR_NO_MORE_FILES, which tells a finished listing from a failed one.
    auto list = [](const std::u16string& pattern) {
        std::vector<std::u16string> names;
        WIN32_FIND_DATAW data{};
        HANDLE h = FindFirstFileW(pattern.c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return names;
        do names.emplace_back(data.cFileName);
        while (FindNextFileW(h, &data));
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    };
    using Names = std::vector<std::u16string>;
    // Sorted by code unit, so the capital C comes before the small a. The root of the drive has no
    // "." and ".." entries, unlike the folders below.
    EXPECT_EQ(list(sandbox_.Win(u"*")), (Names{u"C.txt", u"a.txt", u"b.txt", u"d", u"home", u"tmp", u"x.log"}));
    // As on Windows, "*.*" also matches names without a dot, such as d and home.
    EXPECT_EQ(list(sandbox_.Win(u"*.*")), list(sandbox_.Win(u"*")));
    EXPECT_EQ(list(sandbox_.Win(u"*.txt")), (Names{u"C.txt", u"a.txt", u"b.txt"}));
    EXPECT_EQ(list(sandbox_.Win(u"?.txt")), (Names{u"C.txt", u"a.txt", u"b.txt"}));
    // A path without a drive is taken from the current folder, which here has to be the sandbox's
    // root.
    EXPECT_EQ(list(u"d\\*"), (Names{u".", u"..", u"e", u"inner.txt"}));
    EXPECT_EQ(list(u"d\\e\\f\\*"), (Names{u".", u".."}));

    WIN32_FIND_DATAW data{};
    HANDLE h = FindFirstFileW(sandbox_.Win(u"d\\*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The first call gave ".", this one gives "..", and the next two give the folder e and the
    // file inner.txt.
    ASSERT_TRUE(FindNextFileW(h, &data));
    ASSERT_TRUE(FindNextFileW(h, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(FindNextFileW(h, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    // A search handle is no file handle: CloseHandle refuses it, and FindClose is needed to let it
    // go.
    EXPECT_FALSE(CloseHandle(h));
    FindClose(h);

    EXPECT_EQ(FindFirstFileW(sandbox_.Win(u"*.none").c_str(), &data), INVALID_HANDLE_VALUE);
    // Three failures have three codes: no name matches, the folder is missing, or the supposed
    // folder is a file.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(sandbox_.Win(u"missing\\*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(sandbox_.Win(u"a.txt\\*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(WinFilesTest, TemporaryFilesAreExclusiveAndUnpredictable) {
    char16_t folder[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, folder);
    // The length leaves out the terminator, and the path ends with a backslash.
    EXPECT_EQ(std::u16string(folder, length), sandbox_.Win(u"tmp\\"));

    std::vector<std::u16string> names;
    for (int i = 0; i < 3; ++i) {
        char16_t name[MAX_PATH];
        // The number 0 asks the call to choose one itself and to make the file at once, which
        // reserves the name.
        UINT number = GetTempFileNameW(folder, u"snapshot.x", 0, name);
        ASSERT_NE(number, 0u);
        names.emplace_back(name);
        std::string posix;
        // Translated to a host path so that the size and permissions can be read directly.
        ASSERT_EQ(WinPathToPosix(name, posix), ERROR_SUCCESS);
        struct stat st {};
        ASSERT_EQ(stat(posix.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        // Only the owner may read or write a temporary file, whatever the process's mask is.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // "sna", eight hexadecimal digits of the number, ".tmp".
        std::u16string leaf = names.back().substr(names.back().find_last_of(u'\\') + 1);
        // Three letters of the prefix, eight digits and the four of ".tmp" make 15.
        ASSERT_EQ(leaf.size(), 15u);
        EXPECT_EQ(leaf.substr(0, 3), u"sna");
        EXPECT_EQ(leaf.substr(11), u".tmp");
        // The digits in the name are the returned number, so a caller can work out the name from
        // it.
        EXPECT_EQ(std::stoul(host_text::Utf16ToUtf8(leaf.substr(3, 8)), nullptr, 16), number);
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);

    char16_t name[MAX_PATH];
    // A missing folder makes the call return 0, which is never the number of a file that was made.
    EXPECT_EQ(GetTempFileNameW(sandbox_.Win(u"nowhere").c_str(), u"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(WinFilesTest, DeletingALinkLeavesItsTarget) {
    WriteText("target.txt", "target");
    ASSERT_EQ(symlink(sandbox_.Posix("target.txt").c_str(), sandbox_.Posix("link.lnk").c_str()), 0);
    ASSERT_EQ(symlink(sandbox_.Posix("gone.txt").c_str(), sandbox_.Posix("dangling.lnk").c_str()), 0);
    // A link whose target is missing is still an item that can be deleted.
    EXPECT_EQ(GetFileAttributesW(sandbox_.Win(u"dangling.lnk").c_str()), FILE_ATTRIBUTE_NORMAL);
    // The delete must not follow the link, or it would fail here for want of a target.
    EXPECT_TRUE(DeleteFileW(sandbox_.Win(u"dangling.lnk").c_str()));
    EXPECT_TRUE(DeleteFileW(sandbox_.Win(u"link.lnk").c_str()));
    EXPECT_EQ(ReadText("target.txt"), "target");
    // Looks at the link itself and not through it, so the check shows that the link is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sandbox_.Posix("link.lnk"))));

    EXPECT_FALSE(DeleteFileW(sandbox_.Win(u"home").c_str()));
    // Folders are not deleted by this call; they are refused as access denied.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(sandbox_.Win(u"missing\\x").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(WinFilesTest, FullDiskFailsTheWrite) {
    // Writes to this Linux device fail with ENOSPC, which gives a full disk without filling one.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // The path lies outside the sandbox: drive C: leads here to the host's own root.
    HANDLE h = CreateFileW(u"C:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Starts at 99, so the 0 checked below must have been stored by the failing call.
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(h, "data", 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    CloseHandle(h);
}

TEST_F(WinFilesTest, MovesAcrossFileSystemsOnlyWhenCopyingIsAllowed) {
    struct stat shm {}, root {};
    // The test needs two different devices, since a rename fails with EXDEV only between file
    // systems.
    if (stat("/dev/shm", &shm) != 0 || stat(sandbox_.Root().c_str(), &root) != 0 || shm.st_dev == root.st_dev)
        GTEST_SKIP() << "no second file system";
    char folder[] = "/dev/shm/vc-win-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The second file system gets a drive letter of its own, so the move can name it in a Windows
    // path.
    MapDrive(u'M', folder);
    WriteText("across.txt", "content");
    HANDLE h = Open(u"across.txt", FILE_WRITE_ATTRIBUTES, 0);
    const FILETIME creation = FileTimeFromTicks(126201456000000000ull);
    ASSERT_TRUE(SetFileTime(h, &creation, nullptr, nullptr));
    CloseHandle(h);

    // Without MOVEFILE_COPY_ALLOWED the move fails and leaves the source, which the next call
    // moves.
    EXPECT_FALSE(MoveFileExW(sandbox_.Win(u"across.txt").c_str(), u"M:\\across.txt", 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    // The results are stored and checked only after the folder is removed, because a failed ASSERT
    // returns at once and would leave the folder behind.
    bool moved = MoveFileExW(sandbox_.Win(u"across.txt").c_str(), u"M:\\across.txt", MOVEFILE_COPY_ALLOWED);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    bool found = GetFileAttributesExW(u"M:\\across.txt", GetFileExInfoStandard, &data);
    char stored[32];
    // The second file system may not support user attributes. In that case the creation time
    // cannot be carried over, and its check is skipped.
    bool keepsAttributes = getxattr((std::string(folder) + "/across.txt").c_str(), "user.creation_time", stored,
                                    sizeof stored) > 0;
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(found);
    // The seven bytes of "content" arrived whole.
    EXPECT_EQ(data.nFileSizeLow, 7u);
    if (keepsAttributes) {
        EXPECT_EQ(FileTimeTicks(data.ftCreationTime), 126201456000000000ull);
    }
    // A move made by copying still has to remove its source.
    EXPECT_FALSE(std::filesystem::exists(sandbox_.Posix("across.txt")));
}

// Each call of the file API asks the host's fault plan first: a chosen call fails with the
// Win32 code of the plan's error and touches nothing, and a write cut short writes its first
// bytes and fails as on a full disk.
TEST_F(WinFilesTest, PlannedFaultsFailTheChosenCalls) {
    WriteText("data.bin", "0123456789");
    WriteText("other.bin", "other");
    // The plan acts from here to the end of the test. Each operation is counted separately from 1,
    // so the first open and the first read are both number 1.
    FileFaultPlan plan;
    plan.FailNth(FileFaultOperation::kOpen, 1, EACCES);
    plan.FailNth(FileFaultOperation::kRead, 1, EIO);
    plan.FailNth(FileFaultOperation::kWrite, 1, ENOSPC);
    // The second write stops after 3 bytes. The first is already set to fail whole, so the two
    // ways of failing follow one another.
    plan.StopNthWriteShort(2, 3);
    plan.FailNth(FileFaultOperation::kFlush, 1, EIO);
    plan.FailNth(FileFaultOperation::kSetEOF, 1, EROFS);
    plan.FailNth(FileFaultOperation::kRename, 1, EXDEV);
    plan.FailNth(FileFaultOperation::kDelete, 1, EBUSY);

    // The file itself would allow this open, as the same call right after it shows: the refusal
    // comes from the plan.
    EXPECT_EQ(Open(u"data.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE h = Open(u"data.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    char buffer[4] = {};
    // Starts at 99, so the zero expected after the failed read shows that the count is set on
    // failure too.
    DWORD count = 99;
    EXPECT_FALSE(ReadFile(h, buffer, 4, &count, nullptr));
    EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EIO));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(ReadFile(h, buffer, 4, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "0123") << "the failed read did not move the position";

    // Fails before it writes, so the position stays at 4, where the read left it.
    EXPECT_FALSE(WriteFile(h, "ab", 2, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(WriteFile(h, "abcdef", 6, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    // A write cut short fails and still reports the bytes it took: "abc" lands on the bytes 4 to 6
    // and gives "0123abc789".
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ReadText("data.bin"), "0123abc789");

    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EIO));
    // The failed call must not cut the file, although the position stands at 7.
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EROFS));
    EXPECT_EQ(ReadText("data.bin"), "0123abc789");
    EXPECT_TRUE(FlushFileBuffers(h));
    // The second try is not in the plan and cuts the file at position 7, which leaves "0123abc".
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadText("data.bin"), "0123abc");

    // Both files have to be whole after the failed move, though it was allowed to replace its
    // target.
    EXPECT_FALSE(MoveFileExW(sandbox_.Win(u"other.bin").c_str(), sandbox_.Win(u"data.bin").c_str(),
                             MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EXDEV));
    EXPECT_FALSE(DeleteFileW(sandbox_.Win(u"other.bin").c_str()));
    EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EBUSY));
    EXPECT_EQ(ReadText("data.bin"), "0123abc");
    EXPECT_EQ(ReadText("other.bin"), "other");

    // Calls that fail by plan are counted too. The reads through ReadText are not, because they go
    // past the API.
    EXPECT_EQ(plan.Count(FileFaultOperation::kOpen), 2);
    EXPECT_EQ(plan.Count(FileFaultOperation::kRead), 2);
    EXPECT_EQ(plan.Count(FileFaultOperation::kWrite), 2);
    EXPECT_EQ(plan.Count(FileFaultOperation::kFlush), 2);
    EXPECT_EQ(plan.Count(FileFaultOperation::kSetEOF), 2);
    EXPECT_EQ(plan.Count(FileFaultOperation::kRename), 1);
    EXPECT_EQ(plan.Count(FileFaultOperation::kDelete), 1);
}

// The run-time's descriptors and the temporary files ask the plan as well; a layer's call
// that holds them does not count them again.
TEST_F(WinFilesTest, DescriptorsAndTemporaryFilesAskThePlanToo) {
    WriteText("data.bin", "0123456789");
    FileFaultPlan plan;
    plan.FailNth(FileFaultOperation::kOpen, 1, EMFILE);
    // Open 2 is the successful descriptor below, so number 3 falls on the making of the temporary
    // file.
    plan.FailNth(FileFaultOperation::kOpen, 3, ENOSPC);
    plan.FailNth(FileFaultOperation::kRead, 1, EIO);
    plan.StopNthWriteShort(1, 2);

    const std::u16string path = sandbox_.Win(u"data.bin");
    int fd = -1;
    // The planned errno comes back unchanged, while CreateFileW would turn it into a Win32 code.
    EXPECT_EQ(_wsopen_s(&fd, path.c_str(), _O_RDWR | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE), EMFILE);
    EXPECT_EQ(fd, -1);
    ASSERT_EQ(_wsopen_s(&fd, path.c_str(), _O_RDWR | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE), 0);
    char buffer[4] = {};
    errno = 0;
    EXPECT_EQ(_read(fd, buffer, 4), -1);
    EXPECT_EQ(errno, EIO);
    // The failed read did not move the position, so this one takes the bytes 0 to 3 and the write
    // starts at 4.
    EXPECT_EQ(_read(fd, buffer, 4), 4);
    // Unlike WriteFile, which reports failure for a short write, the run-time call returns the
    // number of bytes taken, so callers must compare it with what they asked for.
    EXPECT_EQ(_write(fd, "abcd", 4), 2) << "a write cut short says how much it took";
    EXPECT_EQ(_close(fd), 0);
    EXPECT_EQ(ReadText("data.bin"), "0123ab6789");

    char16_t name[MAX_PATH];
    // Making the file is an open to the plan. An error that has nothing to do with a name already
    // in use ends the call.
    EXPECT_EQ(GetTempFileNameW(sandbox_.Win(u"tmp").c_str(), u"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    {
        // Stands for an outer call that has already asked the plan. While it lives, the calls made
        // inside it are not counted again.
        const FileFaultCall call(FileFaultOperation::kOpen);
        EXPECT_NE(GetTempFileNameW(sandbox_.Win(u"tmp").c_str(), u"x", 0, name), 0u);
        EXPECT_TRUE(DeleteFileW(name));
    }
    // Two descriptor opens, one failed temporary file and the outer call make four; the second
    // temporary file adds nothing.
    EXPECT_EQ(plan.Count(FileFaultOperation::kOpen), 4);
    // The delete took place inside the outer call and so was not counted.
    EXPECT_EQ(plan.Count(FileFaultOperation::kDelete), 0);
}

// A close chosen to fail reports the error and lets its handle or descriptor go all the same.
TEST_F(WinFilesTest, AFailedCloseStillLetsGo) {
    WriteText("data.bin", "data");
    FileFaultPlan plan;
    // Handles and descriptors share one count of closes: number 1 is the CloseHandle below and
    // number 2 the _close.
    plan.FailNth(FileFaultOperation::kClose, 1, EIO);
    plan.FailNth(FileFaultOperation::kClose, 2, ENOSPC);
    HANDLE h = Open(u"data.bin", GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EIO));
    // The handle is gone in spite of the error, so a caller must not try to close it again.
    EXPECT_EQ(OpenWinHandleCount(), 0u);
    int fd = -1;
    // The first handle was exclusive, so this open also shows that its hold on the file ended with
    // the failed close.
    ASSERT_EQ(_wsopen_s(&fd, sandbox_.Win(u"data.bin").c_str(), _O_RDONLY, _SH_DENYNO, 0), 0);
    errno = 0;
    EXPECT_EQ(_close(fd), -1);
    // The descriptor reports through errno, with the planned value itself.
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(OpenWinHandleCount(), 0u);
    EXPECT_EQ(plan.Count(FileFaultOperation::kClose), 2);
}

TEST_F(WinFilesTest, FoldersAreMadeOneAtATime) {
    EXPECT_TRUE(CreateDirectoryW(sandbox_.Win(u"made").c_str(), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(sandbox_.Posix("made")));
    struct Case {
        std::u16string relative;
        DWORD error;
    };
    WriteText("file.txt", "x");
    // A file of the same name gives the same code as a folder, and a missing parent is not made
    // along the way.
    const Case refused[] = {
        {u"made", ERROR_ALREADY_EXISTS},
        {u"file.txt", ERROR_ALREADY_EXISTS},
        {u"missing\\child", ERROR_PATH_NOT_FOUND},
        {u"file.txt\\child", ERROR_PATH_NOT_FOUND},
        {u"bad|name", ERROR_INVALID_NAME},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(host_text::Utf16ToUtf8(c.relative));
        EXPECT_FALSE(CreateDirectoryW(sandbox_.Win(c.relative).c_str(), nullptr));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

// A copy keeps the source's bytes, its last-write time and its read-only attribute; a new
// target gets a creation time of now, a replaced one keeps its own.
TEST_F(WinFilesTest, CopiesKeepBytesAndTimes) {
    // The length is given because of the zero byte in the middle: 5 letters, the zero and 8 more
    // characters make 14.
    WriteText("src.bin", std::string("bytes\0and more", 14));
    HANDLE h = Open(u"src.bin", FILE_WRITE_ATTRIBUTES, 0);
    const FILETIME written = FileTimeFromTicks(130000000000000000ull);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
    // Longer than the source, so a copy that only wrote over the start would leave a tail that the
    // comparison finds.
    WriteText("old.bin", "older content, longer than the source");
    h = Open(u"old.bin", FILE_WRITE_ATTRIBUTES, 0);
    const FILETIME created = FileTimeFromTicks(126201456000000000ull);
    ASSERT_TRUE(SetFileTime(h, &created, nullptr, nullptr));
    CloseHandle(h);

    // Taken before the copies, as the lower bound for the creation time of the new target.
    const uint64_t before = CurrentFileTimeTicks();
    ASSERT_TRUE(CopyFileW(sandbox_.Win(u"src.bin").c_str(), sandbox_.Win(u"new.bin").c_str(), TRUE));
    ASSERT_TRUE(CopyFileW(sandbox_.Win(u"src.bin").c_str(), sandbox_.Win(u"old.bin").c_str(), FALSE));
    for (const char16_t* copy : {u"new.bin", u"old.bin"}) {
        SCOPED_TRACE(host_text::Utf16ToUtf8(copy));
        EXPECT_EQ(ReadText(host_text::Utf16ToUtf8(copy)), std::string("bytes\0and more", 14));
        // Both copies carry the source's time, so the last-write time says when the content was
        // written and not when it was copied.
        EXPECT_EQ(WriteTicks(copy), 130000000000000000ull);
    }
    EXPECT_GE(CreationTicks(u"new.bin"), before);
    // The replaced target keeps the time it was given above, which lies well before that of the
    // new copy.
    EXPECT_EQ(CreationTicks(u"old.bin"), 126201456000000000ull);
    EXPECT_EQ(ReadText("src.bin"), std::string("bytes\0and more", 14));

    // Made read-only only after the first two copies, so new.bin is expected to be an ordinary
    // file still.
    ASSERT_TRUE(SetFileAttributesW(sandbox_.Win(u"src.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CopyFileW(sandbox_.Win(u"src.bin").c_str(), sandbox_.Win(u"locked.bin").c_str(), TRUE));
    EXPECT_EQ(GetFileAttributesW(sandbox_.Win(u"locked.bin").c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesW(sandbox_.Win(u"new.bin").c_str()), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WinFilesTest, RefusedCopiesLeaveTheTargetAsItWas) {
    WriteText("src.bin", "new bytes");
    WriteText("target.bin", "old bytes");
    WriteText("locked.bin", "locked");
    ASSERT_TRUE(SetFileAttributesW(sandbox_.Win(u"locked.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    std::filesystem::create_directories(sandbox_.Posix("folder"));
    const std::u16string src = sandbox_.Win(u"src.bin");
    struct Case {
        std::u16string from, to;
        BOOL failIfExists;
        DWORD error;
    };
    // Each row fails for one reason. A copy onto itself is a sharing violation, because the source
    // is then also the file to be replaced.
    const Case cases[] = {
        {src, sandbox_.Win(u"target.bin"), TRUE, ERROR_FILE_EXISTS},
        {src, sandbox_.Win(u"locked.bin"), FALSE, ERROR_ACCESS_DENIED},
        {src, sandbox_.Win(u"folder"), FALSE, ERROR_ACCESS_DENIED},
        {sandbox_.Win(u"folder"), sandbox_.Win(u"x.bin"), FALSE, ERROR_ACCESS_DENIED},
        {sandbox_.Win(u"missing.bin"), sandbox_.Win(u"x.bin"), FALSE, ERROR_FILE_NOT_FOUND},
        {src, sandbox_.Win(u"missing\\x.bin"), FALSE, ERROR_PATH_NOT_FOUND},
        {src, src, FALSE, ERROR_SHARING_VIOLATION},
    };
    // The rows can follow one another without a reset, because a refused copy changes neither
    // source nor target.
    for (const Case& c : cases) {
        SCOPED_TRACE(host_text::Utf16ToUtf8(c.from + u" -> " + c.to));
        EXPECT_FALSE(CopyFileW(c.from.c_str(), c.to.c_str(), c.failIfExists));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(ReadText("target.bin"), "old bytes");
    EXPECT_EQ(ReadText("locked.bin"), "locked");
    EXPECT_EQ(ReadText("src.bin"), "new bytes");
    // Two rows name x.bin as the target of a bad source, so it must not have been made even as an
    // empty file.
    EXPECT_FALSE(std::filesystem::exists(sandbox_.Posix("x.bin")));

    // A target open in any way is not replaced, nor a source open for writing without sharing.
    HANDLE reader = Open(u"target.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    // The reader shares even deletion, which would let the file be deleted or moved, but a copy
    // over an open file is still refused.
    EXPECT_FALSE(CopyFileW(src.c_str(), sandbox_.Win(u"target.bin").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(reader);
    // Now the source is the obstacle: its writer shares nothing, so the copy cannot read it.
    HANDLE writer = Open(u"src.bin", GENERIC_WRITE, 0);
    EXPECT_FALSE(CopyFileW(src.c_str(), sandbox_.Win(u"target.bin").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(writer);
    EXPECT_EQ(ReadText("target.bin"), "old bytes");
}

// A copy that fails on the way (its open, or its write cut short by a full disk) leaves no
// part of a file: the old target stays whole, and no new one appears.
TEST_F(WinFilesTest, ACopyCutShortLeavesNothingBehind) {
    // Large enough for the planned stop at 70000 bytes to fall in the middle of the content.
    WriteText("src.bin", std::string(200000, 'n'));
    WriteText("target.bin", "old bytes");
    FileFaultPlan plan;
    // The first copy fails at its open and makes no write, so write 1 belongs to the second copy
    // and write 2 to the third.
    plan.FailNth(FileFaultOperation::kOpen, 1, EMFILE);
    plan.StopNthWriteShort(1, 70000);
    plan.StopNthWriteShort(2, 0);
    const std::u16string src = sandbox_.Win(u"src.bin");
    EXPECT_FALSE(CopyFileW(src.c_str(), sandbox_.Win(u"target.bin").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), Win32ErrorFromErrno(EMFILE));
    EXPECT_FALSE(CopyFileW(src.c_str(), sandbox_.Win(u"target.bin").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    // This target did not exist before, and the write takes no byte, which is where an empty file
    // could be left behind.
    EXPECT_FALSE(CopyFileW(src.c_str(), sandbox_.Win(u"fresh.bin").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(ReadText("target.bin"), "old bytes");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.Root()))
        left.push_back(entry.path().filename().string());
    // The host lists a folder in no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    // Neither fresh.bin nor a partly written working file is there; home and tmp belong to the
    // sandbox itself.
    EXPECT_EQ(left, (std::vector<std::string>{"home", "src.bin", "target.bin", "tmp"}));
    // The planned faults are used up, so the same copy now succeeds, which shows that the failed
    // ones left nothing in its way.
    EXPECT_TRUE(CopyFileW(src.c_str(), sandbox_.Win(u"target.bin").c_str(), FALSE));
    EXPECT_EQ(ReadText("target.bin"), std::string(200000, 'n'));
}

// Run-time streams go through the stand-in's descriptors: its share modes and its fault plan
// hold for them, and fclose tells when what a stream held back could not be written.
TEST_F(WinFilesTest, RunTimeStreamsGoThroughTheDescriptors) {
    const std::u16string path = sandbox_.Win(u"stream.txt");
    FILE* out = _wfopen(path.c_str(), u"wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fwrite("first\n", 1, 6, out), 6u);
    // One stream holds one descriptor, which is counted with the open handles.
    EXPECT_EQ(OpenWinHandleCount(), 1u);
    HANDLE exclusive = Open(u"stream.txt", GENERIC_READ, 0);
    EXPECT_EQ(exclusive, INVALID_HANDLE_VALUE) << "a stream shares reading and writing, not exclusive use";
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // The close writes out what the stream still holds, so its result is the one that tells
    // whether the bytes reached the file.
    EXPECT_EQ(std::fclose(out), 0);
    EXPECT_EQ(OpenWinHandleCount(), 0u);

    FILE* append = _wfopen(path.c_str(), u"a");
    ASSERT_NE(append, nullptr);
    std::fputs("second\n", append);
    EXPECT_EQ(std::fclose(append), 0);
    FILE* in = _wfopen(path.c_str(), u"rb");
    ASSERT_NE(in, nullptr);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "first\n");
    // The line "second\n" has 7 bytes, so this seek lands at its start and shows that the append
    // went after the first line.
    ASSERT_EQ(std::fseek(in, -7, SEEK_END), 0);
    ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "second\n");
    EXPECT_EQ(std::fclose(in), 0);

    // Each mode is malformed in its own way: empty, without a known first letter, with a second
    // main letter, or with a flag given twice.
    for (const char16_t* mode : {u"", u"x", u"rw", u"r++", u"wbb", u"q"}) {
        // Cleared first, so the EINVAL must come from this call and not from the round before.
        errno = 0;
        EXPECT_EQ(_wfopen(path.c_str(), mode), nullptr) << host_text::Utf16ToUtf8(mode);
        EXPECT_EQ(errno, EINVAL);
    }
    errno = 0;
    EXPECT_EQ(_wfopen(sandbox_.Win(u"missing.txt").c_str(), u"r"), nullptr);
    EXPECT_EQ(errno, ENOENT);

    FileFaultPlan plan;
    plan.FailNth(FileFaultOperation::kWrite, 1, ENOSPC);
    // Opening with w empties the file at once, before the planned write fault can matter.
    FILE* full = _wfopen(path.c_str(), u"w+b");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(std::fwrite("held back", 1, 9, full), 9u) << "the stream holds the bytes until its close";
    // The nine bytes are first written here, so the full disk shows at the close and not at the
    // fwrite. Code that ignores this result would take lost data for saved.
    EXPECT_NE(std::fclose(full), 0);
    // As with a failed CloseHandle, the descriptor is let go despite the error.
    EXPECT_EQ(OpenWinHandleCount(), 0u);
    // The earlier lines went when the file was opened, and the new bytes did not arrive, so
    // nothing is left.
    EXPECT_EQ(ReadText("stream.txt"), "");
}

}  // namespace
