// The framework's file reference in a sandbox drive.
#include "framework/files/zu_file.h"

#include <gtest/gtest.h>

#include <string>

#include "file_layer_fixture.h"
#include "host/win/win_paths.h"
#include "host/win/win_system.h"

namespace {

// ZuFile holds one path in a fixed buffer of 259 units and a terminator, and these tests follow it
// from being set to being read out. SetPath and the resolving methods normalize the text and may
// report a failure while still storing a path, whereas SetFromAPath stores its text without
// normalizing. Other tests move to parent folders, convert the path to other string types and
// search a folder by extension. Many methods replace the object's own path, so the tests set it
// again before the next case.
class ZuFileTest : public FileLayerTest {};

TEST_F(ZuFileTest, SettingPaths) {
    MakeFolder("jobs");
    ZuFile file;
    EXPECT_EQ(file.Path()[0], 0);
    // The slashes are turned and the last one is dropped, since the folder exists.
    EXPECT_EQ(file.SetPath(u"S:/jobs/"), kMacNoError);
    EXPECT_EQ(std::u16string(file.Path()), Win(u"jobs"));
    EXPECT_EQ(file.SetPath(u"S:\\jobs\\cat.txt"), kMacFileNotFound);  // normalised all the same
    EXPECT_EQ(std::u16string(file.Path()), Win(u"jobs\\cat.txt"));

    // 300 units keep 259 and the terminator.
    std::u16string text = u"S:\\" + std::u16string(297, u'n');
    EXPECT_NE(file.SetPath(text), kMacNoError);
    EXPECT_EQ(std::u16string(file.Path()), text.substr(0, 259));

    ZuFile copy;
    copy.Assign(file);
    EXPECT_EQ(std::u16string(copy.Path()), text.substr(0, 259));
    // Assigning an object to itself must not lose its path.
    copy.Assign(copy);
    EXPECT_EQ(std::u16string(copy.Path()), text.substr(0, 259));
    copy.Clear();
    EXPECT_EQ(copy.Path()[0], 0);

    // A host path is taken as it is.
    file.SetFromAPath(APath(IDFile(u"S:/jobs/./x")));
    // The forward slashes and the "." component stay, which SetPath would have changed.
    EXPECT_EQ(std::u16string(file.Path()), u"S:/jobs/./x");
    // The 403 units are cut to 259, as in SetPath.
    file.SetFromAPath(APath(u"S:\\" + std::u16string(400, u'p')));
    EXPECT_EQ(std::u16string(file.Path()).size(), 259u);
    file.SetFromAPath(APath());
    EXPECT_EQ(file.Path()[0], 0);
}

TEST_F(ZuFileTest, ApplicationAndParentFolders) {
    MakeFolder("app/bin");
    // The application's folder comes from this file name. Only the folder app\bin exists, so the
    // program file itself is not needed.
    SetProcessModuleFileName(Win(u"app\\bin\\host.exe"));
    ZuFile folder;
    EXPECT_EQ(folder.SetToApplicationFolder(), kMacNoError);
    EXPECT_EQ(std::u16string(folder.Path()), Win(u"app\\bin"));

    ZuFile parent;
    EXPECT_EQ(parent.SetToParentOf(folder), kMacNoError);
    EXPECT_EQ(std::u16string(parent.Path()), Win(u"app"));
    // The same object is source and target, so the old path has to be read before it is replaced.
    EXPECT_EQ(parent.SetToParentOf(parent), kMacNoError);
    EXPECT_EQ(std::u16string(parent.Path()), Win());
    // The parent of a root is the root, never the bare drive (which names the current folder).
    ASSERT_TRUE(SetCurrentDirectoryW(Win(u"app").c_str()));
    EXPECT_EQ(parent.SetToParentOf(parent), kMacNoError);
    EXPECT_EQ(std::u16string(parent.Path()), Win());
}

TEST_F(ZuFileTest, ResolvingRelativePaths) {
    MakeFolder("data/sets");
    ZuFile file;
    ASSERT_EQ(file.SetPath(Win(u"data")), kMacNoError);
    // A file still to be created can be named.
    EXPECT_EQ(file.ResolveRelativePath(u"sets/new.txt"), kMacNoError);
    EXPECT_EQ(std::u16string(file.Path()), Win(u"data\\sets\\new.txt"));

    ASSERT_EQ(file.SetPath(Win(u"data")), kMacNoError);
    // The path ends at the first folder that is missing, so new.txt is not part of it.
    EXPECT_EQ(file.ResolveRelativePath(u"missing/new.txt"), kMacFolderNotFound);
    EXPECT_EQ(std::u16string(file.Path()), Win(u"data\\missing"));

    ASSERT_EQ(file.SetPath(Win(u"data")), kMacNoError);
    EXPECT_EQ(file.ResolveRelativeName(u"..\\data\\sets"), kMacNoError);
    EXPECT_EQ(std::u16string(file.Path()), Win(u"data\\sets"));
}

TEST_F(ZuFileTest, TextsOfThePath) {
    // The bytes C3 A9 are é in UTF-8, the same letter as U+00E9 in the path below.
    WriteBytes("pics/caf\xC3\xA9.jpg", "12345");
    ZuFile file;
    ASSERT_EQ(file.SetPath(Win(u"pics\\caf\u00E9.jpg")), kMacNoError);

    IDFile id;
    file.GetIDFile(id);
    EXPECT_EQ(id.GetTString(), Win(u"pics\\caf\u00E9.jpg"));
    // GetLeafNameUtf8 adds to the string, so the text in front stays. GetPathUtf8 and
    // GetLeafPMString replace what was there.
    std::string utf8 = "leaf: ";
    EXPECT_EQ(file.GetLeafNameUtf8(utf8), 0);
    EXPECT_EQ(utf8, "leaf: caf\xC3\xA9.jpg");
    PMString leaf("old");
    file.GetLeafPMString(leaf);
    EXPECT_EQ(leaf.Units(), u"caf\u00E9.jpg");
    // A file name is plain data, so the string must not be marked for translation.
    EXPECT_FALSE(leaf.IsTranslatable());
    std::string path = "old";
    EXPECT_EQ(file.GetPathUtf8(path, true), 0);
    EXPECT_EQ(path, "S:\\pics\\caf\xC3\xA9.jpg");
    EXPECT_EQ(file.GetPathUtf8(path, false), 0);
    EXPECT_EQ(path, "S:\\pics");

    EXPECT_EQ(file.GetSize(), 5u);
    ZuFile missing;
    // An empty reference and a missing file both give size 0, so 0 alone does not show that a file
    // exists.
    EXPECT_EQ(missing.GetSize(), 0u);
    EXPECT_NE(missing.SetPath(Win(u"pics\\none.jpg")), kMacNoError);
    EXPECT_EQ(missing.GetSize(), 0u);
}

TEST_F(ZuFileTest, FindChildByExtension) {
    // The names test the search: old.xbc is a folder, .xbc has no extension, and RUN.XBC matches
    // only if case is ignored. RUN.XBC and z.xbc both qualify, and RUN.XBC is returned.
    MakeFolder("batch/old.xbc");
    WriteBytes("batch/.xbc", "");
    WriteBytes("batch/notes.txt", "");
    WriteBytes("batch/RUN.XBC", "");
    WriteBytes("batch/z.xbc", "");
    ZuFile folder, child;
    ASSERT_EQ(folder.SetPath(Win(u"batch")), kMacNoError);
    EXPECT_EQ(folder.FindChild("xbc", &child), 0);
    EXPECT_EQ(std::u16string(child.Path()), Win(u"batch\\RUN.XBC"));
    // A null child asks only whether there is a match.
    EXPECT_EQ(folder.FindChild("TXT", nullptr), 0);
    EXPECT_EQ(folder.FindChild("doc", &child), kMacNoMoreItems);
    EXPECT_EQ(std::u16string(child.Path()), Win(u"batch\\RUN.XBC"));  // untouched

    ZuFile file;
    ASSERT_EQ(file.SetPath(Win(u"batch\\z.xbc")), kMacNoError);
    // The search needs a folder, so a reference to a file fails even though its own extension
    // matches.
    EXPECT_EQ(file.FindChild("xbc", &child), kMacFolderNotFound);
}

}  // namespace
