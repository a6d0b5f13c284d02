// ZuFile's look-up of Tivra files: which names a data value may give, and that what a name
// resolves to is a regular file inside the "Tivra" subfolder, links followed.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/files/zu_file.h"
#include "tests/framework/files/file_layer_fixture.h"

namespace {

// A Tivra file passes two checks: its name must be plain relative text, and what it leads to must
// be a regular file inside the Tivra subfolder. IsPlainTivraName judges the name, ResolveTivraFile
// applies it to one folder and replaces that folder's path on success, and FindTivraFile tries the
// folders of a provider in turn. The tests set up links and names that lead out of the subfolder
// and expect them to be refused.
class TivraFilesTest : public FileLayerTest {};

TEST_F(TivraFilesTest, PlainNames) {
    // No files are made here, so the answer comes from the text alone. Up to 255 units pass. Dot
    // components, empty components, a leading separator, a drive, a leading tilde and control
    // characters do not.
    const struct {
        std::u16string name;
        bool plain;
    } rows[] = {
        {u"t.txt", true},          {u"sub/t.txt", true},     {u"sub\\t.txt", true},
        {std::u16string(255, u'n'), true},
        {u"", false},              {std::u16string(256, u'n'), false},
        {u"../t.txt", false},      {u"sub/../t.txt", false}, {u"./t.txt", false},
        {u"sub//t.txt", false},    {u"sub/", false},         {u"/etc/passwd", false},
        {u"\\t.txt", false},       {u"\\\\srv\\share\\t", false}, {u"C:\\t.txt", false},
        {u"c:t.txt", false},       {u"~/t.txt", false},      {u"t\u0001.txt", false},
        {u"..", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.name));
        EXPECT_EQ(ZuFile::IsPlainTivraName(r.name), r.plain);
    }
}

TEST_F(TivraFilesTest, ResolvedFilesStayInTheSubfolder) {
    WriteBytes("app/Tivra/t.txt", "#\n");
    WriteBytes("app/Tivra/sub/u.txt", "#\n");
    WriteBytes("secret.txt", "#\n");
    MakeFolder("app/Tivra/folder");
    // One link leads out of the subfolder to the root, the other to t.txt beside it. Both names
    // are plain, so only following the links tells them apart.
    MakeShortcut(Posix("secret.txt"), "app/Tivra/out");
    MakeShortcut("t.txt", "app/Tivra/in");
    const struct {
        const char16_t* name;
        MacStatus status;
        // Null means that the reference must still name the folder it started from.
        const char16_t* path;
    } rows[] = {
        {u"t.txt", kMacNoError, u"app\\Tivra\\t.txt"},
        {u"sub/u.txt", kMacNoError, u"app\\Tivra\\sub\\u.txt"},
        {u"in", kMacNoError, u"app\\Tivra\\in"},
        {u"out", kMacFileNotFound, nullptr},
        {u"folder", kMacNotAFile, nullptr},
        {u"missing.txt", kMacFileNotFound, nullptr},
        {u"../secret.txt", kMacBadName, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(r.name)));
        ZuFile folder;
        // Success changes the reference, so each row sets it anew.
        ASSERT_EQ(folder.SetPath(Win(u"app")), kMacNoError);
        EXPECT_EQ(folder.ResolveTivraFile(r.name), r.status);
        EXPECT_EQ(std::u16string(folder.Path()), r.path != nullptr ? Win(r.path) : Win(u"app"));
    }
}

TEST_F(TivraFilesTest, TheProviderFoldersAreSearchedInOrder) {
    WriteBytes("second/Tivra/t.txt", "#\n");
    WriteBytes("first/Tivra/u.txt", "#\n");
    // The first folder lacks t.txt and the second lacks u.txt, so finding t.txt shows that a miss
    // moves the search on.
    const auto provider = [this] {
        std::vector<ZuFile> folders(2);
        EXPECT_EQ(folders[0].SetPath(Win(u"first")), kMacNoError);
        EXPECT_EQ(folders[1].SetPath(Win(u"second")), kMacNoError);
        return folders;
    };
    ZuFile found;
    EXPECT_EQ(ZuFile::FindTivraFile(u"t.txt", found, provider), kMacNoError);
    EXPECT_EQ(std::u16string(found.Path()), Win(u"second\\Tivra\\t.txt"));
    EXPECT_EQ(ZuFile::FindTivraFile(u"u.txt", found, provider), kMacNoError);
    EXPECT_EQ(std::u16string(found.Path()), Win(u"first\\Tivra\\u.txt"));
    EXPECT_EQ(ZuFile::FindTivraFile(u"v.txt", found, provider), kMacFileNotFound);
    // A refused name keeps its own status and is not reported as a missing file.
    EXPECT_EQ(ZuFile::FindTivraFile(u"../t.txt", found, provider), kMacBadName);
}

}  // namespace
