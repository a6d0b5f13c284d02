// File URIs, path text kinds and URL parts.
#include "framework/files/file_uris.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_layer_fixture.h"
#include "framework/files/zu_file.h"
#include "host/core/host.h"
#include "host/win/win_paths.h"

namespace {

// Checks how text, paths, URLs and URIs turn into one another and into file references. The first
// tests compare strings alone; the sandbox tests run on the fixture's drive S:, a UNC root and a
// live Host, since shortcuts, locks and IDFiles need files behind them; the last test has no Host.
// Rows of a case table run in a loop, with the input as the trace that names the failing row.
std::string Narrow(std::u16string_view text) { return host_text::Utf16ToUtf8(text); }

URI Parsed(std::string_view text) {
    URI uri;
    uri.SetURI(text);
    return uri;
}

TEST(FileURIsTest, FindURIScheme) {
    struct Case {
        std::u16string text, scheme;
    };
    const Case cases[] = {
        {u"http://example.com/a", u"http"},
        {u"abc:", u"abc"},
        {u"urn:?q", u"urn"},
        {u"urn:#f", u"urn"},
        {u"abc:x/y", u"abc"},
        {u"a1b://x", u"a1b"},  // a digit only as the second unit
        {u"svn+ssh://h/p", u"svn+ssh"},
        {u"C:\\x", u""},
        {u"C:/x", u""},
        {u"Disk:Folder:File", u""},
        {u"ab", u""},
        {u"a1:", u""},
        {u"ab://x", u""},
        {u"ab:c:d/e", u""},
        {u"abc:d:e/f", u""},
        {u"mailto:someone@example.com", u""},
        {u"ab1c://x", u""},
        {u"file:C:/x/a.jpg", u"file"},  // the framework's own shape of a drive's file URI
        {u"file:C:\\x", u"file"},
        {u"File:C:/x", u""},
        {u"Disk:C:File", u""},
        {u"1bc://x", u""},
        {u"abc", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(FindURIScheme(c.text), c.scheme);
        EXPECT_EQ(HasURIScheme(c.text), !c.scheme.empty());
    }
}

TEST(FileURIsTest, PathTextKinds) {
    struct Case {
        std::u16string text;
        bool slashPath, windowsSeparator, relative;
    };
    // The first separator decides a slash path, so a/b\c is one and a\b/c is not, though both hold
    // a Windows separator. A drive colon counts as a Windows separator too, yet C:a.jpg is still
    // relative. Text with a scheme is none of the three.
    const Case cases[] = {
        {u"", false, false, true},
        {u"photo.jpg", false, false, true},
        {u"images/a.jpg", true, false, true},
        {u"~/a.jpg", true, false, true},
        {u"images\\a.jpg", false, true, true},
        {u"a/b\\c", true, true, true},
        {u"a\\b/c", false, true, true},
        {u"/a.jpg", true, false, false},
        {u"/a\\b", true, true, false},
        {u"\\a.jpg", false, true, false},
        {u"C:\\a.jpg", false, true, false},
        {u"C:/a.jpg", false, true, false},
        {u"C:a.jpg", false, true, true},
        {u"http://h/a.jpg", false, false, false},
        {u"abc:x/y", false, false, false},
        {u"Disk:Folder:File", false, false, true},
        {u"file:C:/x/a.jpg", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // Starts as the opposite of the expected value, so a call that leaves the output unset
        // fails.
        bool windowsSeparator = !c.windowsSeparator;
        EXPECT_EQ(IsSlashPathText(c.text, &windowsSeparator), c.slashPath);
        EXPECT_EQ(windowsSeparator, c.windowsSeparator);
        EXPECT_EQ(IsRelativePathText(c.text), c.relative);
    }
    std::size_t slash = 0, windows = 0;
    EXPECT_TRUE(FindPathSeparators(u"C:a/b\\c", &slash, &windows));
    EXPECT_EQ(slash, 3u);
    EXPECT_EQ(windows, 1u);  // the drive colon stands in for the first backslash
    EXPECT_FALSE(FindPathSeparators(u"C:", &slash, &windows));  // too short for a drive colon
    EXPECT_EQ(slash, std::u16string_view::npos);
    EXPECT_EQ(windows, std::u16string_view::npos);
    EXPECT_FALSE(FindPathSeparators(u"name", nullptr, nullptr));
}

TEST(FileURIsTest, ColonPaths) {
    struct Case {
        std::u16string text;
        bool converted;
        std::u16string result;
    };
    // A leading disk name becomes a rooted folder, while a leading colon makes the path relative.
    // A second colon in a row goes up one level: Disk:Folder::File gives \Disk\Folder\..\File.
    // Text that is no colon path keeps its contents and returns false.
    const Case cases[] = {
        {u"Disk:Folder:File", true, u"\\Disk\\Folder\\File"},
        {u"Disk:Folder::File", true, u"\\Disk\\Folder\\..\\File"},
        {u"Disk::File", true, u"\\Disk\\..\\File"},
        {u":Folder:File", true, u"Folder\\File"},
        {u"C:Folder", false, u"C:Folder"},
        {u"photo.jpg", false, u"photo.jpg"},
        {u"", false, u""},
        {u"/Disk:x", false, u"/Disk:x"},
        {u"http://h/a", false, u"http://h/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        ustring text(c.text);
        EXPECT_EQ(ColonPathToWindowsPath(text), c.converted);
        EXPECT_EQ(text, c.result);
    }
}

TEST(FileURIsTest, PercentDecoding) {
    struct Case {
        std::u16string text, decoded;
    };
    // An escape gives one unit of its value and no UTF-8 is put together, so %C3%A9 becomes two
    // characters. Incomplete or invalid escapes stay as written: in %%41 the first % stays and %41
    // becomes A. The escapes for 00 and 0A vanish.
    const Case cases[] = {
        {u"a%2fb", u"a/b"}, {u"a%2Fb", u"a/b"}, {u"a%2", u"a%2"},   {u"a%", u"a%"},
        {u"%0A", u""},      {u"x%00y", u"xy"},  {u"%e9", u"\u00E9"}, {u"%C3%A9", u"\u00C3\u00A9"},
        {u"%%41", u"%A"},   {u"%zz", u"%zz"},   {u"100%", u"100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(PercentDecodeUtf16(c.text), c.decoded);
    }
}

TEST(FileURIsTest, URLParts) {
    std::string url;
    GetTransferURL(Parsed("http://h/p?q=a%2Bb&r=%2b"), url);
    EXPECT_EQ(url, "http://h/p?q=a+b&r=%2b");

    struct HostCase {
        std::string text;
        std::u16string host;
    };
    const HostCase hosts[] = {
        {"http://user@www.example.com:8080/x", u"www.example.com"},
        {"http://host:80/x", u"host"},
        {"http://a:b.c/x", u"a:b.c"},           // the only colon comes before the last dot
        {"http://user.name@host/x", u"user.name@host"},
        {"http://plain/x", u"plain"},
        {"file:C:/x", u""},
    };
    for (const HostCase& c : hosts) EXPECT_EQ(GetURIHostName(Parsed(c.text)), c.host) << c.text;

    URI file;
    // The host becomes the first folder of the path, while user, port, query and closing slash are
    // dropped. A URI that is already a file URI is passed on unchanged.
    MakeFileURIFromURL(Parsed("http://H/a/b.jpg?size=2"), file);
    EXPECT_EQ(file.GetURI(), "file:/H/a/b.jpg");
    MakeFileURIFromURL(Parsed("https://u@H:81/dir/"), file);
    EXPECT_EQ(file.GetURI(), "file:/H/dir");
    MakeFileURIFromURL(Parsed("file://srv/share/a"), file);
    EXPECT_EQ(file, Parsed("file://srv/share/a"));

    // The leading slash adds no part, but a doubled or closing slash adds an empty one, so /a//b/
    // has four parts.
    EXPECT_EQ(SplitURIPath(Parsed("http://h/a//b/")), (std::vector<AString>{u"a", u"", u"b", u""}));
    EXPECT_EQ(SplitURIPath(Parsed("urn:a/b")), (std::vector<AString>{u"a", u"b"}));
    EXPECT_TRUE(SplitURIPath(Parsed("http://h")).empty());
    EXPECT_EQ(GetURILeafName(Parsed("http://h/a/b.jpg?x")), u"b.jpg");
    EXPECT_EQ(GetURILeafName(Parsed("urn:name")), u"name");
    EXPECT_TRUE(URIPathEndsWithSlash(Parsed("http://h/a/")));
    EXPECT_FALSE(URIPathEndsWithSlash(Parsed("http://h")));
    EXPECT_EQ(GetURIQuery(Parsed("http://h/a?x=1&y=%20")), u"x=1&y=%20");

    ustring text;
    URIToDecodedText(Parsed("http://h/a%20b?q=%41"), text);
    EXPECT_EQ(text, u"http://h/a b?q=A");
    // text still holds the previous result here, so the empty string shows that input without a
    // scheme clears the output.
    URIToDecodedText(Parsed("no/scheme"), text);
    EXPECT_EQ(text, u"");
    // The return value tells a path from plain text: true for the file URI turned into a path,
    // false for decoded text. There %2F has become an ordinary slash, so the text no longer leads
    // back to the same URI.
    EXPECT_FALSE(URIToPathOrText(Parsed("http://h/x%2Fy"), text));
    EXPECT_EQ(text, u"http://h/x/y");
    EXPECT_TRUE(URIToPathOrText(Parsed("file:C:/x/y"), text));
    EXPECT_EQ(text, u"C:\\x\\y");
}

class FileURIsSandboxTest : public FileLayerTest {
protected:
    void SetUp() override {
        MakeFolder("unc/srv/share/pics");
        // Maps UNC paths into the sandbox, so \\srv\share\pics is the folder made just before.
        SetUncRoot(Posix("unc"));
        MakeFolder("jobs/images");
        MakeFolder("home");
    }
    // Existence checks and IDFile conversions need a live Host; FileURIsWithoutHostTest shows them
    // fail without one.
    Host host_;
};

TEST_F(FileURIsSandboxTest, MakeURIFromText) {
    ZuFile baseFile, baseFolder, root;
    // cat.txt does not exist, yet its path is set and serves as a base. Relative text is then
    // resolved in its folder, so both bases give jobs/images/a.jpg.
    EXPECT_EQ(baseFile.SetPath(Win(u"jobs\\cat.txt")), kMacFileNotFound);
    ASSERT_EQ(baseFolder.SetPath(Win(u"jobs")), kMacNoError);
    ASSERT_EQ(root.SetPath(Win()), kMacNoError);
    struct Case {
        std::u16string text;
        const ZuFile* base;
        bool trailingSlash;
        std::string uri;
    };
    // Rooted text such as \x\a.jpg ignores the base and gets no drive, and relative text without a
    // base stays relative. ~/ stands for the home folder, but ~x is an ordinary name. Trailing
    // white space is dropped, while a space inside becomes %20.
    const Case cases[] = {
        {u"file:///S:/x/a.jpg", nullptr, false, "file:S:/x/a.jpg"},
        {u"file:/S:/x/a.jpg", nullptr, false, "file:S:/x/a.jpg"},
        {u"file:S:/x/a.jpg", nullptr, false, "file:S:/x/a.jpg"},
        {u"http://h/a b.jpg  \t", nullptr, false, "http://h/a%20b.jpg"},
        {u"images\\a.jpg", &baseFile, false, "file:S:/jobs/images/a.jpg"},
        {u"images/a.jpg", &baseFile, false, "file:S:/jobs/images/a.jpg"},
        {u"images/a.jpg", &baseFolder, false, "file:S:/jobs/images/a.jpg"},
        {u"a.jpg", &root, false, "file:S:/a.jpg"},
        {u"../a.jpg", &baseFolder, false, "file:S:/jobs/../a.jpg"},  // .. stays as written
        {u"~x/a.jpg", &baseFolder, false, "file:S:/jobs/~x/a.jpg"},
        {u"images", &baseFolder, true, "file:S:/jobs/images/"},
        {u"images/a.jpg", nullptr, false, "file:images/a.jpg"},
        {u"S:\\x\\a.jpg", &baseFolder, false, "file:S:/x/a.jpg"},
        {u"S:/x/a.jpg", &baseFolder, false, "file:S:/x/a.jpg"},
        {u"\\x\\a.jpg", &baseFolder, false, "file:/x/a.jpg"},
        {u"/x/a.jpg", &baseFolder, false, "file:/x/a.jpg"},
        {u"~/a.jpg", nullptr, false, "file:S:/home/a.jpg"},
        {u"\\\\srv\\share\\a.jpg", nullptr, false, "file://srv/share/a.jpg"},
        {u"\\\\srv\\share\\pics", nullptr, true, "file://srv/share/pics/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        URI uri;
        MakeURIFromText(uri, c.text, c.trailingSlash, c.base);
        EXPECT_EQ(uri.GetURI(), c.uri);
    }
    // uri starts with a value and a base is given, so the empty result shows that text of white
    // space alone, U+3000 included, clears the URI and is not taken for the base folder.
    URI uri = Parsed("http://h/");
    MakeURIFromText(uri, u" \t\u3000", false, &baseFolder);
    EXPECT_EQ(uri, URI());

    URI unc;
    MakeURIFromText(unc, u"\\\\srv\\share\\a.jpg", false, nullptr);
    EXPECT_EQ(unc.GetComponent(kURIAuthority), u"srv");
    EXPECT_EQ(unc.GetComponent(kURIPath), u"/share/a.jpg");
    EXPECT_EQ(FileURIToPath(unc), u"\\\\srv\\share\\a.jpg");
}

TEST_F(FileURIsSandboxTest, SetURIFromPathRewritesTheGivenPath) {
    // SetURIFromPath changes its argument to forward slashes, so a caller that needs the path
    // later has to keep a copy, as the round-trip test does.
    AString path = u"S:\\jobs\\a.jpg";
    URI uri;
    SetURIFromPath(uri, path);
    EXPECT_EQ(path, u"S:/jobs/a.jpg");
    EXPECT_EQ(uri.GetURI(), "file:S:/jobs/a.jpg");
    AString server = u"\\\\srv";
    SetURIFromPath(uri, server);
    EXPECT_EQ(uri.GetComponent(kURIAuthority), u"srv");
    EXPECT_EQ(uri.GetComponent(kURIPath), u"");
}

// Drive and UNC paths go to file URIs and back, through the framework's own conversions, the
// file reference and the host's IDFile.
TEST_F(FileURIsSandboxTest, FileURIsRoundTripThroughPathsAndIDFiles) {
    WriteBytes("jobs/images/a b.jpg", "");
    WriteBytes("unc/srv/share/pics/\xC3\xA9.jpg", "");
    struct Case {
        std::u16string path;
        std::string text;
    };
    const Case cases[] = {
        {u"S:\\jobs\\images\\a b.jpg", "file:S:/jobs/images/a%20b.jpg"},
        {u"S:\\jobs", "file:S:/jobs"},
        {u"\\\\srv\\share\\pics\\\u00E9.jpg", "file://srv/share/pics/%C3%A9.jpg"},
        {u"\\\\srv\\share\\pics", "file://srv/share/pics"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AString path = c.path;
        URI uri;
        SetURIFromPath(uri, path);
        EXPECT_EQ(uri.GetURI(), c.text);
        EXPECT_TRUE(IsFileURI(uri));
        EXPECT_EQ(FileURIToPath(uri), c.path);
        // A URI parsed from text must lead to the same path as one built from the path, so %20 and
        // %C3%A9 have to be decoded on the way back.
        EXPECT_EQ(FileURIToPath(Parsed(c.text)), c.path);

        // Through the file reference.
        ZuFile file;
        EXPECT_EQ(FileURIToZuFile(uri, file), kMacNoError);
        EXPECT_EQ(std::u16string(file.Path()), c.path);

        // Through the host's IDFile, both ways.
        IDFile id;
        ASSERT_TRUE(URIToIDFile(uri, id));
        EXPECT_EQ(id.GetTString(), c.path);
        IDFile fromSpec;
        file.GetIDFile(fromSpec);
        URI back;
        ASSERT_TRUE(IDFileToURI(fromSpec, back));
        EXPECT_EQ(back, uri);
        EXPECT_EQ(back.GetURI(), c.text);
        // 9 is neither answer, so the 0 checked below must have been written by the call.
        uint8_t locked = 9;
        EXPECT_TRUE(URIFileExists(back, &locked));
        EXPECT_EQ(locked, 0);
    }
}

TEST_F(FileURIsSandboxTest, FileSpecsAndExistence) {
    ZuFile file;
    // Gives file a path first, so the empty path after the refusal shows that it was cleared. A
    // missing file is different: the status is kMacFileNotFound and the path is set.
    ASSERT_EQ(file.SetPath(Win(u"jobs")), kMacNoError);
    EXPECT_EQ(FileURIToZuFile(Parsed("http://h/a.jpg"), file), kMacPermissionRefused);
    EXPECT_EQ(file.Path()[0], 0);
    EXPECT_EQ(FileURIToZuFile(Parsed("FILE:S:/jobs"), file), kMacPermissionRefused);  // case matters
    EXPECT_EQ(FileURIToZuFile(Parsed("file:S:/jobs/new.jpg"), file), kMacFileNotFound);
    EXPECT_EQ(std::u16string(file.Path()), Win(u"jobs\\new.jpg"));

    WriteBytes("jobs/locked.jpg", "");
    std::filesystem::permissions(Posix("jobs/locked.jpg"), std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    uint8_t locked = 0;
    EXPECT_TRUE(URIFileExists(Parsed("file:S:/jobs/locked.jpg"), &locked));
    EXPECT_EQ(locked, 1);
    EXPECT_TRUE(URIFileExists(Parsed("file:S:/jobs/locked.jpg"), nullptr));
    EXPECT_FALSE(URIFileExists(Parsed("file:S:/jobs/none.jpg"), &locked));
    EXPECT_FALSE(URIFileExists(Parsed("http://h/jobs/locked.jpg"), &locked));
}

TEST_F(FileURIsSandboxTest, ResolvingFileURIsFollowsShortcuts) {
    WriteBytes("jobs/images/real.jpg", "");
    MakeShortcut(Posix("jobs/images/real.jpg"), "jobs/alias.jpg");
    MakeShortcut(Posix("jobs/images"), "folder-alias");
    URI uri = Parsed("file:S:/jobs/alias.jpg");
    ResolveFileURI(uri);
    EXPECT_EQ(uri.GetURI(), "file:S:/jobs/images/real.jpg");
    uri = Parsed("file:S:/folder-alias/real.jpg");
    ResolveFileURI(uri);
    EXPECT_EQ(uri.GetURI(), "file:S:/jobs/images/real.jpg");
    // Combines a missing drive, dot parts and a shortcut: the dots reduce to /jobs/alias.jpg, the
    // shortcut leads to real.jpg, and the result carries the drive S:.
    uri = Parsed("file:/jobs/./images/../alias.jpg");
    ResolveFileURI(uri);
    EXPECT_EQ(uri.GetURI(), "file:S:/jobs/images/real.jpg");

    // A missing file, a path on drive Q: and a URI of another scheme cannot be resolved; the URI
    // then stays exactly as given, with no part rewritten.
    for (const char* text : {"file:S:/jobs/missing.jpg", "file:Q:/x.jpg", "http://h/jobs/alias.jpg"}) {
        URI unchanged = Parsed(text);
        ResolveFileURI(unchanged);
        EXPECT_EQ(unchanged, Parsed(text)) << text;
    }
}

// A plain TEST without the fixture, so no Host is alive: the conversions in both directions and
// the existence check return false.
TEST(FileURIsWithoutHostTest, NoHostMakesNoFiles) {
    IDFile file;
    URI uri = Parsed("file:C:/x");
    EXPECT_FALSE(URIToIDFile(uri, file));
    EXPECT_FALSE(IDFileToURI(IDFile(u"C:\\x"), uri));
    EXPECT_FALSE(URIFileExists(Parsed("file:C:/"), nullptr));
}

}  // namespace
