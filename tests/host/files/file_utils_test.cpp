// The host's file helpers: streams, copies and new temporary files.
#include "host/files/file_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "host/core/pm_string.h"
#include "host/win/win_files.h"
#include "host/win/win_sandbox.h"

namespace {

// Exercises opening, copying and temporary-file naming on a real sandbox folder, reading results
// back through the POSIX side so that the helpers are not checked by themselves.
class FileUtilsTest : public ::testing::Test {
protected:
    // Runs after each test, so a helper that leaves a handle open fails even when its results were
    // right.
    void TearDown() override { EXPECT_EQ(OpenWinHandleCount(), 0u); }
    std::string Read(const std::string& relative) {
        // Binary mode keeps the bytes as they are, without newline translation.
        std::ifstream in(sandbox_.Posix(relative), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    WinSandbox sandbox_;
};

TEST_F(FileUtilsTest, OpenFileAndCopy) {
    const IDFile body(sandbox_.Win(u"body.bin"));
    FILE* out = FileUtils::OpenFile(body, "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("picture bytes", out);
    // Buffered bytes may reach the disk only at the close, so its result is checked before the
    // file is read.
    ASSERT_EQ(std::fclose(out), 0);
    EXPECT_EQ(Read("body.bin"), "picture bytes");
    EXPECT_EQ(FileUtils::OpenFile(IDFile(sandbox_.Win(u"missing.bin")), "rb"), nullptr);
    EXPECT_EQ(FileUtils::OpenFile(IDFile(), "wb"), nullptr);
    EXPECT_EQ(FileUtils::OpenFile(body, nullptr), nullptr);

    // The old content is 16 bytes and the new 13, so a copy that did not truncate would leave a
    // tail.
    std::ofstream(sandbox_.Posix("copy.bin")) << "older and longer";
    EXPECT_TRUE(FileUtils::CopyFileW(body, IDFile(sandbox_.Win(u"copy.bin"))));
    EXPECT_EQ(Read("copy.bin"), "picture bytes");
    // A copy does not create the folder it is aimed at.
    EXPECT_FALSE(FileUtils::CopyFileW(body, IDFile(sandbox_.Win(u"no\\folder.bin"))));
    EXPECT_FALSE(FileUtils::CopyFileW(IDFile(), body));
}

// Temporary files are new, empty, readable only by their owner, and named unpredictably
// after the prefix; the utility leaves them to its caller.
TEST_F(FileUtilsTest, TemporaryFilesAreNewAndUnpredictable) {
    std::set<std::u16string> names;
    for (int i = 0; i < 20; ++i) {
        WFileUtility utility(u"zudf");
        utility.SetTemporaryFile(WFileUtility::kTemporaryFolder);
        ASSERT_TRUE(utility.SetUniqueName());
        const std::u16string path = utility.GetSysFile().GetTString();
        // Three characters of the prefix are used: "zudf" gives names that start with "zud".
        EXPECT_TRUE(path.starts_with(sandbox_.Win(u"tmp\\zud"))) << host_text::Utf16ToUtf8(path);
        EXPECT_TRUE(path.ends_with(u".tmp"));
        // After the prefix come eight characters and then the four of ".tmp".
        EXPECT_EQ(path.size(), sandbox_.Win(u"tmp\\zud").size() + 8 + 4);
        names.insert(path);
    }
    // The set drops duplicates, so twenty entries mean that no name came up twice.
    EXPECT_EQ(names.size(), 20u);
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.Posix("tmp"))) {
        EXPECT_EQ(entry.file_size(), 0u);
        // Masking with all compares the whole mode, so a single extra bit for group or others
        // fails.
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    WFileUtility other(u"zudf");
    EXPECT_FALSE(other.SetUniqueName()) << "only the temporary folder is known";
    EXPECT_TRUE(other.GetSysFile().IsEmpty());
    // With its folder gone, the utility must fail and keep an empty path; it does not make the
    // folder again.
    std::filesystem::remove_all(sandbox_.Posix("tmp"));
    WFileUtility noFolder(u"zudf");
    noFolder.SetTemporaryFile(WFileUtility::kTemporaryFolder);
    EXPECT_FALSE(noFolder.SetUniqueName());
    EXPECT_TRUE(noFolder.GetSysFile().IsEmpty());
}

}  // namespace
