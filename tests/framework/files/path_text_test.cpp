// Leaves, roots, components and extensions of path text.
#include "framework/files/path_text.h"

#include <gtest/gtest.h>

#include <string>

#include "file_layer_fixture.h"
#include "framework/text/buffer_strings.h"

namespace {

// Path text is taken apart and edited here without a file system. FindPathLeaf and FindPathRootEnd
// give offsets into the text, and the tests of removing, appending and replacing components check
// that roots stay intact and that results fit the buffer. Edits happen in place in zero-terminated
// UTF-16 buffers, and the refused ones checked here leave the old text standing. The sizes used in
// the tests lie right at the limits, where one more unit would push out the terminator.
TEST(PathTextTest, LeavesAndRoots) {
    struct Case {
        std::u16string path;
        std::size_t leaf, rootEnd;
    };
    // Offsets count from 0. In \\srv\share\a the root ends at 11, before the separator, and the
    // leaf starts at 12. In \\srv\share the leaf, at 6, lies inside the root. Disk:Folder:File has
    // no root, but its colons separate components, so its leaf starts at 12.
    const Case cases[] = {
        {u"C:\\a\\b.txt", 5, 2},
        {u"C:/a/b", 5, 2},
        {u"C:\\", 3, 2},
        {u"C:", 0, 2},          // a final colon starts no leaf
        {u"C:name", 2, 2},
        {u"Disk:Folder:File", 12, 0},
        {u"\\\\srv\\share\\a", 12, 11},
        {u"\\\\srv\\share", 6, 11},
        {u"\\\\srv", 2, 5},
        {u"name", 0, 0},
        {u"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        MacPath path(c.path);
        EXPECT_EQ(FindPathLeaf(path.data()), c.leaf);
        EXPECT_EQ(FindPathRootEnd(path.data()), c.rootEnd);
    }
    // Null gives 0, the same answer as empty text.
    EXPECT_EQ(FindPathLeaf(nullptr), 0u);
}

TEST(PathTextTest, RemoveLastPathComponentStopsAtTheRoot) {
    struct Case {
        std::u16string path, expected;
    };
    // A component goes together with its separator, so C:\a ends as the bare C: and not as the
    // folder C:\. A text that is only a root, or that has no separator, stays as it is.
    const Case cases[] = {
        {u"C:\\a\\b", u"C:\\a"},
        {u"C:\\a", u"C:"},
        {u"C:\\", u"C:"},
        {u"C:", u"C:"},
        {u"\\\\srv\\share\\a", u"\\\\srv\\share"},
        {u"\\\\srv\\share", u"\\\\srv\\share"},
        {u"name", u"name"},
        {u"Disk:Folder:File", u"Disk:Folder"},
    };
    for (const Case& c : cases) {
        MacPath path(c.path);
        RemoveLastPathComponent(path.data());
        EXPECT_EQ(path.str(), c.expected);
    }
}

TEST(PathTextTest, AppendPathComponent) {
    // A separator is added only where the text does not end in one already, and of either kind.
    // Empty text gets none, or the result would start at a root.
    MacPath path(u"C:\\a");
    EXPECT_EQ(AppendPathComponent(path.data(), kMacPathCapacity, u"b"), kMacNoError);
    EXPECT_EQ(path.str(), u"C:\\a\\b");
    MacPath rooted(u"C:\\");
    EXPECT_EQ(AppendPathComponent(rooted.data(), kMacPathCapacity, u"x"), kMacNoError);
    EXPECT_EQ(rooted.str(), u"C:\\x");
    MacPath slashed(u"C:/a/");
    EXPECT_EQ(AppendPathComponent(slashed.data(), kMacPathCapacity, u"x"), kMacNoError);
    EXPECT_EQ(slashed.str(), u"C:/a/x");
    MacPath empty;
    EXPECT_EQ(AppendPathComponent(empty.data(), kMacPathCapacity, u"x"), kMacNoError);
    EXPECT_EQ(empty.str(), u"x");

    // Capacity 8: "C:\a" (4) + "\" + 2 units + terminator fits exactly; one more does not.
    char16_t small[8] = u"C:\\a";
    EXPECT_EQ(AppendPathComponent(small, 8, u"bc"), kMacNoError);
    EXPECT_EQ(std::u16string(small), u"C:\\a\\bc");
    // This needs 4 + 1 + 3 units and a terminator, 9 in all. The call fails before it writes, so
    // not even the separator is added.
    char16_t full[8] = u"C:\\a";
    EXPECT_EQ(AppendPathComponent(full, 8, u"bcd"), kMacBadName);
    EXPECT_EQ(std::u16string(full), u"C:\\a");
    // The separator alone would leave no room for the terminator.
    char16_t tight[5] = u"C:\\a";
    EXPECT_EQ(AppendPathComponent(tight, 5, u""), kMacBadName);
    EXPECT_EQ(AppendPathComponent(nullptr, 8, u"x"), kMacBadParameter);
}

TEST(PathTextTest, LeafAndFolderTexts) {
    MacPath path(u"C:\\jobs\\cat.txt");
    ustring leaf;
    PathLeafName(path.data(), leaf);
    EXPECT_EQ(leaf, u"cat.txt");
    ustring folder;
    // The last argument chooses between the whole path, with true, and the folder part, with
    // false.
    PathOrFolderToWString(path.data(), folder, false);
    EXPECT_EQ(folder, u"C:\\jobs");
    AString whole;
    PathOrFolderToAString(path.data(), whole, true);
    EXPECT_EQ(whole, u"C:\\jobs\\cat.txt");
    // A bare name has no folder part. The string still holds the previous path, so the check shows
    // that it is emptied.
    MacPath bare(u"cat.txt");
    PathOrFolderToAString(bare.data(), whole, false);
    EXPECT_EQ(whole, u"");

    // Too small a buffer gets as much as fits, here 3 units and a terminator, and the status tells
    // of the cut.
    char16_t buffer[4];
    EXPECT_EQ(CopyLeafName(path.data(), buffer, 4), kUStrNoRoom);
    EXPECT_EQ(std::u16string(buffer), u"cat");
    // The 7 units and the terminator fill this buffer exactly.
    char16_t room[8];
    EXPECT_EQ(CopyLeafName(path.data(), room, 8), 0);
    EXPECT_EQ(std::u16string(room), u"cat.txt");
}

TEST(PathTextTest, Extensions) {
    struct Case {
        std::u16string path;
        bool has;
        std::u16string extension;
    };
    // Only the last dot of the leaf counts, so the dot in the folder a.b does not. A dot that
    // starts the leaf makes no extension, while one that ends it makes an empty one, which is why
    // the result and the text are checked separately.
    const Case cases[] = {
        {u"C:\\a\\RUN.XBC", true, u"XBC"},
        {u"C:\\a.b\\name", false, u""},
        {u"C:\\a\\.xbc", false, u""},
        {u"C:\\a\\x.tar.gz", true, u"gz"},
        {u"C:\\a\\x.", true, u""},
        {u"name", false, u""},
    };
    for (const Case& c : cases) {
        MacPath path(c.path);
        // The junk must be gone afterwards, even where there is no extension.
        ustring extension(u"junk");
        EXPECT_EQ(GetPathExtension(path.data(), extension), c.has);
        EXPECT_EQ(extension, c.extension);
    }
}

TEST(PathTextTest, AppendingExtensionsStopsShortOf260Units) {
    MacPath path(u"C:\\snapshot.txt");
    // A dot is put in when the extension has none. The ".y" below brings its own and gets no
    // second one.
    EXPECT_TRUE(AppendExtension(path.data(), u"x"));
    EXPECT_EQ(path.str(), u"C:\\snapshot.txt.x");
    EXPECT_TRUE(AppendExtension(path.data(), u".y"));
    EXPECT_EQ(path.str(), u"C:\\snapshot.txt.x.y");
    // Byte E9 is é in Windows-1252 and becomes the single unit U+00E9.
    EXPECT_TRUE(AppendExtensionWindows1252(path.data(), "\xE9", 1));
    EXPECT_EQ(path.str(), u"C:\\snapshot.txt.x.y.\u00E9");
    EXPECT_FALSE(AppendExtensionWindows1252(path.data(), "", 0));
    EXPECT_FALSE(AppendExtensionWindows1252(path.data(), std::string(257, 'a').c_str(), 257));

    // 3 + 254 units make 257. A dot and one letter bring that to 259, the most that leaves room
    // for the terminator.
    std::u16string long257 = u"C:\\" + std::u16string(254, u'a');
    MacPath nearly(long257);
    EXPECT_TRUE(AppendExtension(nearly.data(), u"b"));  // 259 units
    EXPECT_EQ(nearly.str().size(), 259u);
    MacPath full(long257 + u"c");
    EXPECT_FALSE(AppendExtension(full.data(), u"b"));  // would be 260
    EXPECT_EQ(full.str(), long257 + u"c");
}

TEST(PathTextTest, ReplaceLeafName) {
    MacPath path(u"C:\\jobs\\cat.txt");
    EXPECT_TRUE(ReplaceLeafName(path.data(), u"dog.txt"));
    EXPECT_EQ(path.str(), u"C:\\jobs\\dog.txt");
    // The length counts bytes: one for the euro sign, 80 in Windows-1252, and four for ".txt".
    EXPECT_TRUE(ReplaceLeafNameWindows1252(path.data(), "\x80.txt", 5));
    EXPECT_EQ(path.str(), u"C:\\jobs\\\u20AC.txt");
    EXPECT_FALSE(ReplaceLeafName(path.data(), std::u16string(256, u'n')));
    EXPECT_TRUE(ReplaceLeafName(path.data(), std::u16string(251, u'n')));  // 8 + 251 = 259
    EXPECT_FALSE(ReplaceLeafName(path.data(), std::u16string(252, u'n')));
    EXPECT_EQ(path.str().size(), 259u);
}

TEST(PathTextTest, UnterminatedBuffersAreNeverReadPast) {
    MacPath path;
    // With every unit filled there is no terminator to find, so the length must stop at the
    // capacity, and the edits below must refuse.
    path.units.fill(u'a');
    EXPECT_EQ(MacPathLength(path.data()), kMacPathCapacity);
    EXPECT_EQ(FindPathLeaf(path.data()), 0u);
    EXPECT_FALSE(AppendExtension(path.data(), u"x"));
    EXPECT_FALSE(ReplaceLeafName(path.data(), u"x"));
    EXPECT_EQ(AppendPathComponent(path.data(), kMacPathCapacity, u"x"), kMacBadName);
}

}  // namespace
