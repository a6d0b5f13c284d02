// Windows paths: full path names, translation to POSIX and back, drives, UNC and bad names.
#include "host/win/win_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/core/pm_string.h"
#include "host/win/win_errors.h"
#include "host/win/win_sandbox.h"

namespace {

// Checks how Windows path names are normalised and translated, with a WinSandbox supplying the
// drives and folders. The first test drives GetFullPathNameW and reads back text, length, leaf
// pointer and last error; the others pass names through WinPathToPosix and PosixPathToWin and
// compare result or error code. The drive map, the UNC root and the current directory are state
// behind those calls, so each test makes its sandbox first and changes mappings before the checks
// that rely on them. Utf8 turns a failing case into readable trace text.
std::string Utf8(std::u16string_view text) { return host_text::Utf16ToUtf8(text); }

TEST(WinPathsTest, FullPathNames) {
    WinSandbox sandbox;
    std::filesystem::create_directories(sandbox.Posix("work/sub"));
    // Relative rows resolve against this folder: "x.txt" and "S:z" land in S:\work, while
    // "\root.txt" takes just the drive. D: has no current folder here, so "D:z" resolves from its
    // root.
    ASSERT_TRUE(SetCurrentDirectoryW(sandbox.Win(u"work").c_str()));
    struct Case {
        std::u16string path;
        std::u16string full;
    };
    // Surplus ".." steps stop at the root. For a UNC name the root is the share, so
    // \\srv\share\a\..\..\b keeps srv and share and loses just "a". A trailing separator and the
    // case of the drive letter survive.
    const Case cases[] = {
        {u"C:/a/b/", u"C:\\a\\b\\"},
        {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
        {u"C:\\..\\..\\x", u"C:\\x"},
        {u"c:\\A\\\\b", u"c:\\A\\b"},
        {u"x.txt", u"S:\\work\\x.txt"},
        {u"..\\y", u"S:\\y"},
        {u"\\root.txt", u"S:\\root.txt"},
        {u"S:z", u"S:\\work\\z"},
        {u"D:z", u"D:\\z"},
        {u"S:", u"S:\\work"},
        {u"\\\\srv\\share\\a\\..\\..\\b", u"\\\\srv\\share\\b"},
        {u"//srv/share", u"\\\\srv\\share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        char16_t buffer[MAX_PATH];
        LPWSTR leaf = nullptr;
        DWORD length = GetFullPathNameW(c.path.c_str(), MAX_PATH, buffer, &leaf);
        // Building the string from the returned length also checks that the count leaves out the
        // terminator.
        EXPECT_EQ(std::u16string(buffer, length), c.full);
    }

    char16_t buffer[MAX_PATH];
    LPWSTR leaf = nullptr;
    ASSERT_GT(GetFullPathNameW(u"C:\\a\\name.txt", MAX_PATH, buffer, &leaf), 0u);
    EXPECT_EQ(std::u16string(leaf), u"name.txt");
    ASSERT_GT(GetFullPathNameW(u"C:\\", MAX_PATH, buffer, &leaf), 0u);
    // A path ending in a separator has no last component, so the leaf pointer is set to null,
    // replacing the one from the call before.
    EXPECT_EQ(leaf, nullptr);
    // Too small a buffer: the size needed with the terminator, buffer untouched.
    buffer[0] = u'#';
    // "C:\abc" has six units, so a capacity of 6 is short by just the terminator.
    EXPECT_EQ(GetFullPathNameW(u"C:\\abc", 6, buffer, nullptr), 7u);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(GetFullPathNameW(u"", MAX_PATH, buffer, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST(WinPathsTest, TranslatesBothWays) {
    WinSandbox sandbox(u'T');
    const std::string root = sandbox.Root();
    struct Case {
        std::u16string win;
        std::string posix;
    };
    // Rows are checked in both directions, so the Windows column must hold the exact form
    // PosixPathToWin produces. U+1F600 is a surrogate pair in UTF-16 and four bytes in UTF-8.
    const Case cases[] = {
        {u"C:\\", "/"},
        {u"C:\\usr\\lib", "/usr/lib"},
        {u"T:\\", root},
        {u"T:\\docs\\r\u00E9sum\u00E9.txt", root + "/docs/r\xC3\xA9sum\xC3\xA9.txt"},
        {u"T:\\a b\\\U0001F600", root + "/a b/\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posix);
        std::string posix;
        ASSERT_EQ(WinPathToPosix(c.win, posix), ERROR_SUCCESS);
        EXPECT_EQ(posix, c.posix);
        std::u16string win;
        ASSERT_TRUE(PosixPathToWin(c.posix, win));
        EXPECT_EQ(win, c.win);
    }
    // The closest root wins: the sandbox lies below / too.
    std::u16string win;
    ASSERT_TRUE(PosixPathToWin(root + "/x/../y/", win));
    EXPECT_EQ(win, u"T:\\y");
    EXPECT_FALSE(PosixPathToWin("relative/path", win));
    // A colon is legal in a POSIX name but not in a Windows one, and the byte 0xFF cannot occur in
    // UTF-8.
    EXPECT_FALSE(PosixPathToWin(root + "/a:b", win));
    EXPECT_FALSE(PosixPathToWin(root + "/bad\xFF", win));

    // This comes last because the rows above need C: to cover the POSIX root.
    UnmapDrive(u'C');
    EXPECT_FALSE(PosixPathToWin("/usr", win));
    std::string posix;
    EXPECT_EQ(WinPathToPosix(u"C:\\usr", posix), ERROR_PATH_NOT_FOUND);
}

TEST(WinPathsTest, RefusesWhatWindowsRefuses) {
    WinSandbox sandbox;
    struct Case {
        std::u16string path;
        DWORD error;
    };
    const std::u16string longName(256, u'n');
    const char16_t loneSurrogate[] = {u'S', u':', u'\\', 0xD800, u'x', 0};
    const Case cases[] = {
        {u"S:\\a\\b:c", ERROR_INVALID_NAME},
        {u"S:\\a*b", ERROR_INVALID_NAME},
        {u"S:\\a\"b", ERROR_INVALID_NAME},
        {u"S:\\tab\there", ERROR_INVALID_NAME},
        {loneSurrogate, ERROR_INVALID_NAME},
        {u"S:\\" + longName, ERROR_FILENAME_EXCED_RANGE},
        {u"Q:\\unmapped", ERROR_PATH_NOT_FOUND},
        {u"\\\\srv\\share\\a", ERROR_BAD_NETPATH},
        {u"\\\\?\\C:\\x", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        std::string posix;
        EXPECT_EQ(WinPathToPosix(c.path, posix), c.error);
    }
}

TEST(WinPathsTest, UncPathsNeedARootAndAShare) {
    WinSandbox sandbox;
    SetUncRoot(sandbox.Posix("net"));
    std::string posix;
    ASSERT_EQ(WinPathToPosix(u"\\\\srv\\share\\dir\\a.jpg", posix), ERROR_SUCCESS);
    EXPECT_EQ(posix, sandbox.Posix("net/srv/share/dir/a.jpg"));
    EXPECT_EQ(WinPathToPosix(u"\\\\srv", posix), ERROR_BAD_NETPATH);
    std::u16string win;
    // The net folder lies below S: as well, yet the UNC form is expected, as its root is the
    // nearer one.
    ASSERT_TRUE(PosixPathToWin(sandbox.Posix("net/srv/share/dir/a.jpg"), win));
    EXPECT_EQ(win, u"\\\\srv\\share\\dir\\a.jpg");
    // A path naming only the server has no Windows form.
    EXPECT_FALSE(PosixPathToWin(sandbox.Posix("net/srv"), win));
}

}  // namespace
