// Folder scans in a sandbox drive.
#include "framework/files/folder_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_layer_fixture.h"
#include "host/win/win_paths.h"

namespace {

// These tests check a folder scan from opening to closing. Each one puts files, folders or
// shortcuts in the sandbox drive with the fixture's helpers, hands the scan a Windows path, and
// compares the entries and statuses that come back. A ZuFolderScan carries the state between
// calls: OpenFolderScan starts it, NextFolderScanEntry fills in one path per call, and
// CloseFolderScan ends it. Running out of entries is itself a status, kMacNoMoreItems, so a
// complete listing ends with that and not with kMacNoError.
class FolderScanTest : public FileLayerTest {
protected:
    // Every entry of a folder as (path below the drive, is-folder), and the final status.
    MacStatus ScanAll(std::u16string_view folder, std::vector<std::pair<std::u16string, bool>>& entries) {
        ZuFolderScan scan;
        MacStatus status = OpenFolderScan(&scan, Win(folder).c_str());
        if (status != kMacNoError) return status;
        MacPath path;
        bool isFolder = false;
        while ((status = NextFolderScanEntry(&scan, path.data(), &isFolder)) == kMacNoError)
            entries.emplace_back(path.str().substr(3), isFolder);
        CloseFolderScan(&scan);
        return status;
    }
};

TEST_F(FolderScanTest, EntriesComeAsFullPathsInNameOrder) {
    WriteBytes("box/b.txt", "");
    WriteBytes("box/A.txt", "");
    MakeFolder("box/sub");
    WriteBytes("box/sub/deep.txt", "");
    MakeShortcut(Posix("box/sub"), "box/link");
    std::vector<std::pair<std::u16string, bool>> entries;
    EXPECT_EQ(ScanAll(u"box", entries), kMacNoMoreItems);
    // The shortcut to a folder counts as a folder, A.txt comes before b.txt whatever the case, and
    // deep.txt is absent because a scan does not go down into subfolders.
    const std::vector<std::pair<std::u16string, bool>> expected = {
        {u"box\\A.txt", false}, {u"box\\b.txt", false}, {u"box\\link", true}, {u"box\\sub", true}};
    EXPECT_EQ(entries, expected);

    // At a drive's root too, where no . and .. are listed.
    entries.clear();
    EXPECT_EQ(ScanAll(u"", entries), kMacNoMoreItems);
    EXPECT_EQ(entries.front().first, u"box");
}

TEST_F(FolderScanTest, EmptyFoldersAndRefusals) {
    MakeFolder("empty");
    std::vector<std::pair<std::u16string, bool>> entries;
    EXPECT_EQ(ScanAll(u"empty", entries), kMacNoMoreItems);
    EXPECT_TRUE(entries.empty());
    // An empty drive root lists nothing at all, not even . and ..
    MakeFolder("bare");
    MapDrive(u'E', Posix("bare"));
    ZuFolderScan scan;
    MacPath path;
    ASSERT_EQ(OpenFolderScan(&scan, u"E:\\"), kMacNoError);
    // The folder flag is optional: null is accepted here.
    EXPECT_EQ(NextFolderScanEntry(&scan, path.data(), nullptr), kMacNoMoreItems);
    CloseFolderScan(&scan);

    WriteBytes("file.txt", "");
    EXPECT_EQ(OpenFolderScan(&scan, Win(u"file.txt").c_str()), kMacFolderNotFound);
    EXPECT_EQ(OpenFolderScan(&scan, Win(u"missing").c_str()), kMacFolderNotFound);
    EXPECT_EQ(OpenFolderScan(&scan, nullptr), kMacFolderNotFound);
    EXPECT_EQ(OpenFolderScan(nullptr, Win(u"empty").c_str()), kMacBadParameter);
    EXPECT_EQ(NextFolderScanEntry(nullptr, path.data(), nullptr), kMacBadParameter);
    CloseFolderScan(nullptr);

    // A folder whose path leaves no room for \*.
    std::u16string deep = std::u16string(250, u'd');
    MakeFolder(std::string(deep.begin(), deep.end()));
    std::u16string deepPath = Win(deep);
    ASSERT_EQ(deepPath.size(), 253u);
    MakeFolder(std::string(deep.begin(), deep.end()) + "/abcd");
    // The path has 253 + 5 = 258 characters. Adding \* makes 260, which fills MAX_PATH and leaves
    // no place for the closing null.
    EXPECT_EQ(OpenFolderScan(&scan, (deepPath + u"\\abcd").c_str()), kMacBadName);
}

TEST_F(FolderScanTest, ReopeningAScanClosesItsListing) {
    WriteBytes("one/a", "");
    WriteBytes("two/b", "");
    ZuFolderScan scan;
    MacPath path;
    ASSERT_EQ(OpenFolderScan(&scan, Win(u"one").c_str()), kMacNoError);
    ASSERT_EQ(NextFolderScanEntry(&scan, path.data(), nullptr), kMacNoError);
    // The scan is opened again without a close in between, halfway through the first folder. The
    // next entry must come from two, not from what was left of one.
    ASSERT_EQ(OpenFolderScan(&scan, Win(u"two").c_str()), kMacNoError);
    EXPECT_EQ(NextFolderScanEntry(&scan, path.data(), nullptr), kMacNoError);
    EXPECT_EQ(path.str(), Win(u"two\\b"));
    CloseFolderScan(&scan);
    // Closing a scan that is closed already must do no harm.
    CloseFolderScan(&scan);
}

}  // namespace
