// Full paths, shortcuts and relative path text in a sandbox drive.
#include "framework/files/path_resolution.h"

#include <gtest/gtest.h>

#include "file_layer_fixture.h"
#include "framework/files/zu_file.h"
#include "host/win/win_paths.h"

namespace {

// Paths are checked here in layers, on a sandbox drive S: whose tree is built before each test.
// NormalizeMacPath makes text full and canonical, ResolveShortcut follows a link in the last
// component, MacFileMakeRef, MacFileResolve and ResolveMacPath work on both matters, and the
// relative and path-text functions start from a given base. The functions edit or fill a caller's
// buffer and return a status, so the tests check both, often for failures too. Win() turns a path
// below the drive into its full form. Several tests set the process's current folder first,
// because relative text is completed from it.
class PathResolutionTest : public FileLayerTest {
protected:
    void SetUp() override {
        // The tables below count on this tree: a\b holds one file, target.txt lies at the root,
        // and photos starts empty.
        MakeFolder("a/b");
        WriteBytes("a/b/file.txt", "data");
        WriteBytes("target.txt", "target");
        MakeFolder("photos");
    }

    // NormalizeMacPath of a path below the drive.
    MacStatus Normalize(std::u16string_view relative, int flags, std::u16string& result) {
        // The path is copied out whatever the status, so a test can also check what a failed call
        // leaves in the buffer.
        MacPath path(Win(relative));
        MacStatus status = NormalizeMacPath(path.data(), kMacPathCapacity, flags);
        result = path.str();
        return status;
    }
};

TEST_F(PathResolutionTest, NormalizeMakesPathsFullAndCanonical) {
    struct Case {
        std::u16string path;
        int flags;
        MacStatus status;
        std::u16string expected;  // below the drive
    };
    // In the second case "." is dropped and "x\.." cancels out although no folder x exists, which
    // leaves a\b\file.txt. A final wildcard is dropped as well, so S:\a\b\* names the folder.
    const Case cases[] = {
        {u"S:/a/b/", 0, 0, u"a\\b"},
        {u"S:\\a\\.\\x\\..\\b\\file.txt", 0, 0, u"a\\b\\file.txt"},
        {u"S:\\a\\b\\*", 0, 0, u"a\\b"},
        {u"S:\\a\\b\\file.txt", kNormalizeWantFolder, 0, u"a\\b"},
        {u"S:\\a\\b", kNormalizeWantFolder, 0, u"a\\b"},
        // A missing file: its full path, or with the folder flag its folder.
        {u"S:\\a\\b\\new.txt", 0, kMacFileNotFound, u"a\\b\\new.txt"},
        {u"S:\\a\\b\\new.txt", kNormalizeWantFolder, 0, u"a\\b"},
        // Its folder missing too, or a file where a folder should be.
        {u"S:\\a\\none\\new.txt", 0, kMacFileNotFound, u"a\\none\\new.txt"},
        {u"S:\\a\\b\\file.txt\\x", 0, kMacFolderNotFound, u"a\\b\\file.txt\\x"},
        {u"S:\\a\\b\\file.txt\\x", kNormalizeWantFolder, kMacFolderNotFound, u"a\\b\\file.txt"},
        // A drive's root stays a root: C:\ never turns into C:, the current folder of C.
        {u"S:\\", 0, 0, u""},
        {u"S:/", 0, 0, u""},
        {u"S:\\*", 0, 0, u""},
    };
    // With S:\a as the current folder, a root cut down to a bare S: would name S:\a and not S:\.
    // The relative path after the loop is completed from it too.
    ASSERT_TRUE(SetCurrentDirectoryW(Win(u"a").c_str()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        MacPath path(c.path);
        EXPECT_EQ(NormalizeMacPath(path.data(), kMacPathCapacity, c.flags), c.status);
        EXPECT_EQ(path.str(), Win(c.expected));
    }
    // Text without a drive is joined to the current folder: S:\a and b\file.txt give
    // S:\a\b\file.txt.
    MacPath relative(u"b\\file.txt");
    EXPECT_EQ(NormalizeMacPath(relative.data(), kMacPathCapacity, 0), kMacNoError);
    EXPECT_EQ(relative.str(), Win(u"a\\b\\file.txt"));
}

TEST_F(PathResolutionTest, NormalizeRefusesWhatIsNoPath) {
    EXPECT_EQ(NormalizeMacPath(nullptr, kMacPathCapacity, 0), kMacBadParameter);
    // None of these texts holds a name. S:\* in the table above differs, as its root is left once
    // the wildcard is gone.
    for (std::u16string text : {u"", u"\\\\\\", u"*?"}) {
        MacPath path(text);
        EXPECT_EQ(NormalizeMacPath(path.data(), kMacPathCapacity, 0), kMacBadName);
    }
    // The full path does not fit 260 units, or the caller's smaller buffer.
    MacPath deep(std::u16string(258, u'd'));
    // The 258 units fit as passed, but a drive root alone adds 3, and 261 units are too many.
    EXPECT_EQ(NormalizeMacPath(deep.data(), kMacPathCapacity, 0), kMacBadName);
    // The text takes 5 of the 8 units. A root of 3 more fills the buffer and leaves no room for
    // the terminator.
    char16_t small[8] = u"a\\b\\f";
    EXPECT_EQ(NormalizeMacPath(small, 8, 0), kMacBadName);
    // A UNC path without a UNC root names no volume.
    MacPath unc(u"\\\\srv\\share\\x");
    EXPECT_EQ(NormalizeMacPath(unc.data(), kMacPathCapacity, 0), kMacNoSuchVolume);
}

TEST_F(PathResolutionTest, AMissingItemStandsForItsShortcutFile) {
    // Only x.lnk exists, so x itself is missing. Without a flag the name with .lnk added is found
    // and takes its place in the buffer.
    MakeShortcut(Posix("target.txt"), "x.lnk");
    std::u16string result;
    EXPECT_EQ(Normalize(u"x", 0, result), 0);
    EXPECT_EQ(result, Win(u"x.lnk"));
    // The flag turns the .lnk look-up off, so the path stays at the name asked for.
    EXPECT_EQ(Normalize(u"x", kNormalizeNoShortcutName, result), kMacFileNotFound);
    EXPECT_EQ(result, Win(u"x"));
    // With the folder flag the answer is the folder that holds the shortcut, here the drive's
    // root.
    EXPECT_EQ(Normalize(u"x", kNormalizeWantFolder, result), 0);
    EXPECT_EQ(result, Win());
}

TEST_F(PathResolutionTest, ShortcutsMadeWithLnResolveToTheirTargets) {
    // The target comes first and the link's own name second.
    MakeShortcut(Posix("target.txt"), "file-link");
    MakeShortcut("a/b", "folder-link");       // relative: from the link's folder
    MakeShortcut(Posix("target.txt"), "named.lnk");
    MakeShortcut(Posix("gone.txt"), "dangling");

    struct Case {
        std::u16string path;
        MacStatus status;
        std::u16string expected;
        bool isFolder, wasShortcut;
    };
    const Case cases[] = {
        {u"file-link", 0, u"target.txt", false, true},
        {u"folder-link", 0, u"a\\b", true, true},
        {u"named", 0, u"target.txt", false, true},  // the name with .lnk added
        {u"target.txt", 0, u"target.txt", false, false},
        {u"a\\b", 0, u"a\\b", true, false},
        {u"dangling", kMacFileNotFound, u"gone.txt", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        MacPath path(Win(c.path));
        // Both flags start as the opposite of what is expected, so the checks pass only if the
        // call writes them, even for the dangling link, where it fails.
        bool isFolder = !c.isFolder, wasShortcut = !c.wasShortcut;
        // A dangling link still puts its target's path in the buffer, so the caller learns which
        // file is missing.
        EXPECT_EQ(ResolveShortcut(path.data(), kMacPathCapacity, &isFolder, &wasShortcut), c.status);
        EXPECT_EQ(path.str(), Win(c.expected));
        EXPECT_EQ(isFolder, c.isFolder);
        EXPECT_EQ(wasShortcut, c.wasShortcut);
    }

    // A target that does not fit the caller's buffer leaves the path alone.
    WriteBytes("a/b/longer-name.txt", "");
    // The target S:\a\b\longer-name.txt has 22 units and the buffer 16, while the link's own path
    // S:\sl needs only 5.
    MakeShortcut(Posix("a/b/longer-name.txt"), "sl");
    char16_t small[16];
    std::u16string link = Win(u"sl");
    // This guards the copy below: a size under 16 leaves a unit for the terminator.
    ASSERT_LT(link.size(), 16u);
    std::copy(link.begin(), link.end(), small);
    small[link.size()] = 0;
    bool wasShortcut = true;
    // The call reports success and clears wasShortcut, as for an item that is no link. The null
    // argument shows that isFolder may be left out.
    EXPECT_EQ(ResolveShortcut(small, 16, nullptr, &wasShortcut), kMacNoError);
    EXPECT_FALSE(wasShortcut);
    EXPECT_EQ(std::u16string(small), link);
}

TEST_F(PathResolutionTest, MakeRefAndResolve) {
    MakeShortcut(Posix("a/b"), "photos/b-link");
    ASSERT_TRUE(SetCurrentDirectoryW(Win(u"photos").c_str()));

    MacPath out;
    bool isFolder = false, wasShortcut = false;
    // The reference keeps the link's own path, yet isFolder already tells of the target, which is
    // a folder.
    EXPECT_EQ(MacFileMakeRef(u"b-link", out.data(), &isFolder), kMacNoError);
    EXPECT_EQ(out.str(), Win(u"photos\\b-link"));
    EXPECT_TRUE(isFolder);
    // From the same text MacFileResolve goes one step further and gives the target's path.
    EXPECT_EQ(MacFileResolve(u"b-link", out.data(), &isFolder, &wasShortcut), kMacNoError);
    EXPECT_EQ(out.str(), Win(u"a\\b"));
    EXPECT_TRUE(isFolder);
    EXPECT_TRUE(wasShortcut);

    EXPECT_EQ(MacFileMakeRef(u"none", out.data(), nullptr), kMacFileNotFound);
    EXPECT_EQ(MacFileResolve(Win(u"none\\x").c_str(), out.data(), nullptr, nullptr), kMacFileNotFound);
    EXPECT_EQ(MacFileMakeRef(nullptr, out.data(), nullptr), kMacBadParameter);
    // With the drive in front this is over 300 units, more than a path buffer holds.
    EXPECT_EQ(MacFileMakeRef(Win(std::u16string(300, u'n')).c_str(), out.data(), nullptr), kMacBadName);

    // Here the link stands in the middle of the path. It stays in the text, and wasShortcut is
    // false because the last component is an ordinary file. Both flags are still true from the
    // calls above, so false must have been written.
    MacPath path(u"b-link\\file.txt");
    EXPECT_EQ(ResolveMacPath(path.data(), &isFolder, &wasShortcut), kMacNoError);
    EXPECT_EQ(path.str(), Win(u"photos\\b-link\\file.txt"));
    EXPECT_FALSE(isFolder);
    EXPECT_FALSE(wasShortcut);
    // On failure the text is not even made full, whereas NormalizeMacPath leaves the full path of
    // a missing file.
    MacPath missing(u"gone.txt");
    EXPECT_EQ(ResolveMacPath(missing.data(), nullptr, nullptr), kMacFileNotFound);
    EXPECT_EQ(missing.str(), u"gone.txt");  // left as it was
}

TEST_F(PathResolutionTest, RelativeTextFromAFolder) {
    MakeShortcut(Posix("a/b"), "photos/to-b");
    struct Case {
        std::u16string text;
        MacStatus status;
        std::u16string expected;
    };
    // The text is walked one component at a time. From photos, "../a/../a/b/c.txt" goes to the
    // root, a, the root, a, a\b and then c.txt. A missing last name keeps the full path with
    // kMacFileNotFound. A missing folder on the way stops the walk there, so "../a/x/c.txt" ends
    // at a\x. The final slash in "new/" makes new a folder, hence the other status.
    const Case cases[] = {
        {u"", 0, u"photos"},
        {u"../a/../a/b/c.txt", kMacFileNotFound, u"a\\b\\c.txt"},
        {u"../a/x/c.txt", kMacFolderNotFound, u"a\\x"},
        {u"..\\a\\b\\file.txt", 0, u"a\\b\\file.txt"},
        {u".//./", 0, u"photos"},
        {u"to-b/file.txt", 0, u"a\\b\\file.txt"},  // a shortcut to a folder is followed
        {u"to-b", 0, u"photos\\to-b"},               // the last component is not
        {u"new/", kMacFolderNotFound, u"photos\\new"},
        {u"../../../..", 0, u""},                     // never above the root, never a bare drive
        {u"../a/b/file.txt/more", kMacFolderNotFound, u"a\\b\\file.txt\\more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // The call overwrites its base, so each case needs a new one.
        MacPath folder(Win(u"photos"));
        EXPECT_EQ(ResolveRelativePathInPlace(folder.data(), c.text), c.status);
        EXPECT_EQ(folder.str(), Win(c.expected));
    }
    // An empty base is a bad parameter. A base that is a file or does not exist counts as a folder
    // not found.
    MacPath empty;
    EXPECT_EQ(ResolveRelativePathInPlace(empty.data(), u"x"), kMacBadParameter);
    MacPath file(Win(u"target.txt"));
    EXPECT_EQ(ResolveRelativePathInPlace(file.data(), u"x"), kMacFolderNotFound);
    MacPath missing(Win(u"none"));
    EXPECT_EQ(ResolveRelativePathInPlace(missing.data(), u"x"), kMacFolderNotFound);
}

TEST_F(PathResolutionTest, PathTextOfEveryKind) {
    MakeFolder("unc/srv/share/pics");
    // From here on \\srv\share is looked up in unc/srv/share of the sandbox, while results keep
    // the UNC form.
    SetUncRoot(Posix("unc"));
    MakeFolder("home/docs");
    // One base is a file and the other a folder: relative text starts from the file's folder, or
    // from the folder itself.
    ZuFile baseFile, baseFolder;
    ASSERT_EQ(baseFile.SetPath(Win(u"a\\b\\file.txt")), kMacNoError);
    ASSERT_EQ(baseFolder.SetPath(Win(u"photos")), kMacNoError);
    ASSERT_TRUE(SetCurrentDirectoryW(Win(u"a").c_str()));

    struct Case {
        std::u16string text;
        const ZuFile* base;
        MacStatus status;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"\\\\srv\\share\\pics\\x.jpg", nullptr, kMacFileNotFound, u"\\\\srv\\share\\pics\\x.jpg"},
        {u"//srv/share/pics", nullptr, 0, u"\\\\srv\\share\\pics"},
        {u"\\\\srv\\share", nullptr, 0, u"\\\\srv\\share\\"},
        {u"\\\\srv", nullptr, kMacNoSuchVolume, u""},
        {u"\\\\srv\\other\\x", nullptr, kMacNoSuchVolume, u"\\\\srv\\other\\"},
        {u"\\a\\b\\file.txt", nullptr, 0, Win(u"a\\b\\file.txt")},
        {u"S:\\photos", nullptr, 0, Win(u"photos")},
        {u"S:b/file.txt", nullptr, 0, Win(u"a\\b\\file.txt")},  // from the drive's current folder
        {u"Q:\\x", nullptr, kMacNoSuchVolume, u"Q:\\"},
        {u"~/docs/x.txt", nullptr, kMacFileNotFound, Win(u"home\\docs\\x.txt")},
        {u"~\\docs", nullptr, 0, Win(u"home\\docs")},
        {u"../../target.txt", &baseFile, 0, Win(u"target.txt")},
        {u"file.txt", &baseFile, 0, Win(u"a\\b\\file.txt")},
        {u"", &baseFile, 0, Win(u"a\\b")},
        {u"x.jpg", &baseFolder, kMacFileNotFound, Win(u"photos\\x.jpg")},
        {u"x.jpg", nullptr, kMacNoSuchVolume, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        MacPath out;
        EXPECT_EQ(ResolvePathTextInto(out.data(), c.text, c.base), c.status);
        // An empty expected text means that the case fixes only the status, not what is left in
        // the buffer.
        if (!c.expected.empty()) {
            EXPECT_EQ(out.str(), c.expected);
        }
    }
    MacPath out;
    EXPECT_EQ(ResolvePathText(out.data(), u"file.txt", &baseFile), kMacNoError);
    EXPECT_EQ(out.str(), Win(u"a\\b\\file.txt"));
    EXPECT_EQ(ResolvePathText(nullptr, u"x", &baseFile), kMacBadParameter);
}

}  // namespace
