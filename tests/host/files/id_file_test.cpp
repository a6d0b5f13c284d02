// AFile's path checks, names, new files with their folders, and the modification time.
#include "host/files/id_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "host/core/pm_string.h"
#include "host/win/win_files.h"
#include "host/win/win_paths.h"
#include "host/win/win_sandbox.h"

namespace {

// Covers AFile from the path alone to the file on disk: which paths are valid, how a name is
// appended, how files and folders are made, and how the modification time is read and set. The
// first two need no file to exist; the others check their effect in the sandbox through the POSIX
// side.
class AFileTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(OpenWinHandleCount(), 0u); }

    WinSandbox sandbox_;
};

TEST_F(AFileTest, ValidPathsAreFullMappedAndShort) {
    // Gives UNC paths a place to map to, which the \\srv\share row needs in order to be valid.
    SetUncRoot(sandbox_.Posix("unc"));
    struct Case {
        std::u16string path;
        bool valid;
    };
    // The last three rows test length. A name may have 255 units but not 256, and the final row
    // has two names within that limit whose whole path, 3 + 200 + 1 + 60 = 264 units, is too long.
    const Case cases[] = {
        {sandbox_.Win(u"downloads"), true},
        {sandbox_.Win(u"a\\..\\b"), true},
        {u"S:/downloads/x", true},
        {u"\\\\srv\\share\\pics", true},
        {u"", false},
        {u"downloads", false},
        {u"\\downloads", false},
        {u"S:downloads", false},
        {u"Q:\\unmapped", false},
        {u"S:\\bad|name", false},
        {u"S:\\" + std::u16string(255, u'n'), true},
        {u"S:\\" + std::u16string(256, u'n'), false},
        {u"S:\\" + std::u16string(200, u'n') + u"\\" + std::u16string(60, u'm'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host_text::Utf16ToUtf8(c.path));
        EXPECT_EQ(AFile(IDFile(c.path)).HasValidPath(), c.valid);
    }
}

TEST_F(AFileTest, AppendNameTakesOneRealName) {
    struct Case {
        std::u16string start, name, result;  // result empty: refused
    };
    // A start that already ends in a backslash gets no second one. Names made only of one or two
    // dots are refused, yet "...x" is a real name; separators, a colon, a wildcard, a control
    // character and an unpaired surrogate are refused as well.
    const Case cases[] = {
        {u"S:\\d", u"a.png", u"S:\\d\\a.png"},
        {u"S:\\d\\", u"a.png", u"S:\\d\\a.png"},
        {u"S:\\", u"host", u"S:\\host"},
        {u"S:\\d", u".hidden", u"S:\\d\\.hidden"},
        {u"S:\\d", u"...x", u"S:\\d\\...x"},
        {u"S:\\d", u"", u""},
        {u"S:\\d", u".", u""},
        {u"S:\\d", u"..", u""},
        {u"S:\\d", u"a\\..", u""},
        {u"S:\\d", u"a/b", u""},
        {u"S:\\d", u"a:b", u""},
        {u"S:\\d", u"a?b", u""},
        {u"S:\\d", u"a\tb", u""},
        {u"S:\\d", std::u16string(1, char16_t{0xD800}), u""},
        {u"S:\\d", std::u16string(256, u'n'), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host_text::Utf16ToUtf8(c.name));
        AFile file{IDFile(c.start)};
        EXPECT_EQ(file.AppendName(c.name), !c.result.empty());
        // A refused name leaves the path as it was, so the caller can go on using it.
        EXPECT_EQ(file.GetIDFile().GetTString(), c.result.empty() ? c.start : c.result);
    }
}

TEST_F(AFileTest, MakeFileMakesItsFoldersWhenAsked) {
    AFile nested(IDFile(sandbox_.Win(u"d\\host\\a\\c.png")));
    EXPECT_FALSE(nested.MakeFile(false));
    // The failed call must not leave part of the folder chain behind.
    EXPECT_FALSE(std::filesystem::exists(sandbox_.Posix("d")));
    ASSERT_TRUE(nested.MakeFile(true));
    EXPECT_TRUE(std::filesystem::is_regular_file(sandbox_.Posix("d/host/a/c.png")));
    EXPECT_EQ(std::filesystem::file_size(sandbox_.Posix("d/host/a/c.png")), 0u);
    EXPECT_FALSE(nested.MakeFile(true)) << "the name is taken";

    AFile sibling(IDFile(sandbox_.Win(u"d\\host\\b.png")));
    // Succeeds without the flag because the nested file's folders are there by now.
    EXPECT_TRUE(sibling.MakeFile(false));
    // A file where a folder must go stops it.
    AFile blocked(IDFile(sandbox_.Win(u"d\\host\\b.png\\x.png")));
    EXPECT_FALSE(blocked.MakeFile(true));
    EXPECT_FALSE(AFile(IDFile(sandbox_.Win(u"d"))).MakeFile(true)) << "a folder has the name";
    EXPECT_FALSE(AFile(IDFile()).MakeFile(true));
}

TEST_F(AFileTest, ModificationTimeReadAndSet) {
    std::ofstream(sandbox_.Posix("pic.png")) << "png";
    AFile file(IDFile(sandbox_.Win(u"pic.png")));
    uint64_t ticks = 0;
    ASSERT_TRUE(file.GetAttribute(AFile::kModificationTime, ticks));
    // The bound is 1970 in 100-ns ticks counted from 1601, so a Unix time returned by mistake
    // would fall below it.
    EXPECT_GT(ticks, 116444736000000000ull);
    // 2024-01-02 03:04:05 UTC, to the 100 ns.
    const uint64_t when = 133486382450000000ull + 1234567;
    ASSERT_TRUE(file.SetAttribute(AFile::kModificationTime, when));
    ASSERT_TRUE(file.GetAttribute(AFile::kModificationTime, ticks));
    EXPECT_EQ(ticks, when);
    struct stat st {};
    ASSERT_EQ(stat(sandbox_.Posix("pic.png").c_str(), &st), 0);
    // Taking the 1970 offset from the whole-second part leaves 17041646450000000 ticks, and
    // dividing by 10000000 gives these seconds.
    EXPECT_EQ(st.st_mtim.tv_sec, 1704164645) << "the file system holds the time, not only the stand-in";
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);

    AFile missing(IDFile(sandbox_.Win(u"missing.png")));
    EXPECT_FALSE(missing.GetAttribute(AFile::kModificationTime, ticks));
    EXPECT_FALSE(missing.SetAttribute(AFile::kModificationTime, when));
}

}  // namespace
