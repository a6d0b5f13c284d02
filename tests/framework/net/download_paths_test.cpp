// Paths in the downloads folder: sanitised names, the query hash in the leaf, the mirror of
// host and path, and URL text that tries to leave the folder. Expected hashes were computed
// with Python (FNV-1a from 0 over the UTF-16 units, written in base 36).
#include "framework/net/download_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/files/zu_file.h"
#include "host/core/pm_string.h"
#include "host/win/win_paths.h"
#include "host/win/win_sandbox.h"

namespace {

std::string Narrow(std::u16string_view text) { return host_text::Utf16ToUtf8(text); }

TEST(DownloadPathsTest, HashAStringFNV) {
    struct Case {
        std::u16string text;
        uint32_t from, hash;
    };
    const Case cases[] = {
        {u"", 0, 0},
        {u"", 12345, 12345},
        {u"c.png", 0, 4190878316u},
        {u"q=1", 4190878316u, 3770646157u},
        {u"r\u00E9sum\u00E9.jpg", 0, 2528734638u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        uint32_t state = c.from;
        HashAStringFNV(state, c.text);
        EXPECT_EQ(state, c.hash);
    }
}

TEST(DownloadPathsTest, SanitizeFileName) {
    struct Case {
        std::u16string name, sanitised;
        bool changed;
    };
    const Case cases[] = {
        {u"c.png", u"c.png", false},
        {u"a:b", u"a#b", true},
        {u"CON.txt", u"CO#.txt", true},
        {u"con", u"co#", true},
        {u"Nul.", u"Nu#", true},
        {u"com1", u"co#1", true},
        {u"LPT9.png", u"LP#9.png", true},
        {u"COM0", u"COM0", false},
        {u"COM10", u"COM10", false},
        {u"CONSOLE.txt", u"CONSOLE.txt", false},
        {u"aux.tar.gz", u"au#.tar.gz", true},
        {u"x.", u"x", true},
        {u"x. . ", u"x", true},
        {u"  \u3000lead.png", u"lead.png", true},
        {u"\"*/:<>?\\|.png", u"#########.png", true},
        {std::u16string(u"a\0b\x1F", 4), u"a#b#", true},
        {u"\u00E9t\u00E9.jpg", u"\u00E9t\u00E9.jpg", false},
        {u"..", u"", true},
        {u".", u"", true},
        {u" ..", u"", true},
        {u"", u"", false},
        // Trimming bares a device name, and is done again after a cut.
        {u"CON ", u"CO#", true},
        {u"nul...", u"nu#", true},
        {std::u16string(255, u'n'), std::u16string(255, u'n'), false},
        {std::u16string(256, u'n'), std::u16string(249, u'n'), true},
        {std::u16string(250, u'n').append(u":"), std::u16string(249, u'n'), true},
        {std::u16string(248, u'n').append(u". x").append(10, u'y'), std::u16string(248, u'n'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        AString name = c.name;
        bool changed = !c.changed;
        SanitizeFileName(name, &changed);
        EXPECT_EQ(name, c.sanitised);
        EXPECT_EQ(changed, c.changed);
        SanitizeFileName(name, nullptr);
        EXPECT_EQ(name, c.sanitised) << "sanitising again changes nothing";
    }
}

TEST(DownloadPathsTest, AppendQueryHashToLeaf) {
    struct Case {
        std::u16string leaf, query, result;
    };
    const Case cases[] = {
        {u"c.png", u"", u"c.png"},
        {u"c.png", u"q=1", u"c.1QCY171.png"},
        {u"b.jpg", u"v=2", u"b.TLNIJK.jpg"},
        {u"a.b.c", u"z", u"a.b.19H04ZY.c"},
        {u"noext", u"q=1", u"noext.ZNW8BB"},
        {u".png", u"q", u"6EQQPO.png"},
        // A leaf that had to change gets the hash of what it was, so a:b and a#b differ.
        {u"a:b", u"", u"a#b.1ES0K17"},
        {u"a#b", u"", u"a#b"},
        {u"CON.txt", u"", u"CO#.19VNM2A.txt"},
        {u"com1", u"", u"co#1.S73B38"},
        {u"x.", u"", u"x.1CLMRW2"},
        {u"..", u"", u".1CEH5AK"},
        {u"r\u00E9sum\u00E9.jpg", u"id=7", u"r\u00E9sum\u00E9.13LPYH3.jpg"},
        // Digits in front of an extension that spell a device name (queries found for it).
        {u".png", u"q=\uC8B8\uC35E", u"NU#.png"},
        {u".png", u"q=\uD783\u1213", u"CO#1.png"},
        {u".png", u"q=\u73FA\u15B4", u"LP#9.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.leaf + u"?" + c.query));
        AString leaf = c.leaf;
        AppendQueryHashToLeaf(leaf, c.query);
        EXPECT_EQ(leaf, c.result);
    }
}

class DownloadPathForURLTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(sandbox_.Posix("dl"));
        ASSERT_EQ(folder_.SetPath(sandbox_.Win(u"dl")), 0);
    }

    // The path's text, or the code as text when it failed.
    std::u16string PathFor(const std::string& url, int32_t depth, bool ignoreQuery = false,
                           const ZuFile* folder = nullptr) {
        URI uri;
        uri.SetURI(url);
        AFile file;
        const int16_t code = DownloadPathForURL(file, uri, ignoreQuery, folder != nullptr ? folder : &folder_, depth);
        return code == 0 ? file.GetIDFile().GetTString() : host_text::Utf8ToUtf16(std::to_string(code));
    }

    WinSandbox sandbox_;
    ZuFile folder_;
};

TEST_F(DownloadPathForURLTest, TheFolderMirrorsHostAndPath) {
    struct Case {
        std::string url;
        int32_t depth;
        std::u16string path;  // below S:\dl\, or a code
    };
    const Case cases[] = {
        {"http://H/a/b/c.png", 0, u"c.png"},
        {"http://H/a/b/c.png", 1, u"H\\c.png"},
        {"http://H/a/b/c.png", 2, u"H\\a\\c.png"},
        {"http://H/a/b/c.png", 3, u"H\\a\\b\\c.png"},
        {"http://H/a/b/c.png", 4, u"H\\a\\b\\c.png"},
        {"http://H/a/b/c.png", 0x7FFF, u"H\\a\\b\\c.png"},
        {"http://H/a/b/c.png", -3, u"c.png"},
        {"http://H/a/b/c.png?q=1", 2, u"H\\a\\c.1QCY171.png"},
        {"https://user:pw@H:8443/c.png", 1, u"H\\c.png"},
        {"http://H/a%3Ab/c.png", 3, u"H\\a#b\\c.png"},
        {"http://H/CON/c.png", 2, u"H\\CO#\\c.png"},
        {"http://H/c%20d.png", 1, u"H\\c d.png"},
        // A path that names a folder, no path, a name that cannot be made.
        {"http://H/a/", 1, u"21"},
        {"http://H/", 1, u"21"},
        {"http://H", 1, u"22"},
        {"http:///c.png", 1, u"22"},
        {"http://H/a//c.png", 3, u"22"},
        {"http://H/a//c.png", 2, u"H\\a\\c.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " depth " + std::to_string(c.depth));
        const std::u16string expected = c.path.size() <= 2 && c.path[0] <= u'9' ? c.path : sandbox_.Win(u"dl\\") + c.path;
        EXPECT_EQ(PathFor(c.url, c.depth), expected);
    }
    EXPECT_EQ(PathFor("http://H/a/b/c.png?q=1", 2, true), sandbox_.Win(u"dl\\H\\a\\c.png"));
}

TEST_F(DownloadPathForURLTest, TheFolderMustBeAValidPath) {
    ZuFile unmapped;
    // The drive is unmapped on purpose: the path is set, and refused below.
    (void)unmapped.SetPath(u"Q:\\dl");
    ZuFile empty;
    URI uri;
    uri.SetURI("http://H/c.png");
    AFile file;
    EXPECT_EQ(DownloadPathForURL(file, uri, false, nullptr, 1), kDownloadPathNoFolder);
    EXPECT_EQ(PathFor("http://H/c.png", 1, false, &unmapped), u"22");
    EXPECT_EQ(PathFor("http://H/c.png", 1, false, &empty), u"22");
}

// URL text from data and from servers tries to leave the folder: every path that comes out
// lies inside it, names nothing but files below it, and holds no `.` or `..` step.
TEST_F(DownloadPathForURLTest, HostileURLsStayInsideTheFolder) {
    const char* urls[] = {
        "http://H/../../etc/passwd",
        "http://H/%2e%2e/%2e%2e/etc/passwd",
        "http://H/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd",
        "http://H/a/%2e%2e%5c%2e%2e%5cwin.ini",
        "http://../a.png",
        "http://%2e%2e/a.png",
        "http://H%5c..%5c../a.png",
        "http://H/..",
        "http://H/.",
        "http://H/a/.%2e/b.png",
        "http://H/a/%20../b.png",
        "http://H/a/..%20/b.png",
        "http://H/a/...../b.png",
        "http://H/C:%5cwindows%5cwin.ini",
        "http://H/%5c%5cserver%5cshare%5cx",
        "http://CON/NUL/COM1.png",
        "http://H/aux/lpt1.txt?x",
        "http://H/a/b.png%00.jpg",
        "http://H/a/b.png?../../x",
        "http://H/a/%ED%A0%80.png",
        "file:///etc/passwd",
        "ftp://../x",
    };
    std::u16string folder;
    ASSERT_EQ(FullWinPath(sandbox_.Win(u"dl"), folder), 0u);
    for (const char* url : urls) {
        for (int32_t depth : {0, 1, 2, 5}) {
            SCOPED_TRACE(std::string(url) + " depth " + std::to_string(depth));
            URI uri;
            uri.SetURI(url);
            AFile file;
            if (DownloadPathForURL(file, uri, false, &folder_, depth) != 0) continue;
            const std::u16string path = file.GetIDFile().GetTString();
            std::u16string full;
            ASSERT_EQ(FullWinPath(path, full), 0u);
            EXPECT_EQ(full, path) << "a step that a full path would resolve: " << Narrow(path);
            EXPECT_TRUE(path.starts_with(folder + u"\\")) << Narrow(path);
            EXPECT_EQ(path.find(u'/'), std::u16string::npos);
            std::string posix;
            EXPECT_EQ(WinPathToPosix(path, posix), 0u) << Narrow(path);
        }
    }
}

}  // namespace
