// The file utility on the utils boss: file URIs of drives and UNC paths to IDFiles and back,
// and AFile over them.
#include "host/files/file_uri_utils.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/core/host.h"
#include "host/win/win_files.h"
#include "host/win/win_paths.h"
#include "host/win/win_sandbox.h"

namespace {

// Converts paths to file URIs and back through the utility queried from the utils boss, then
// checks AFile on real files in the sandbox. Members are built in order, so the sandbox exists
// before the host starts and outlasts it.
class FileURIUtilsTest : public ::testing::Test {
protected:
    InterfacePtr<IFileURIUtils> Utils() { return InterfacePtr<IFileURIUtils>(UtilsBoss::QueryUtils<IFileURIUtils>()); }

    WinSandbox sandbox_;
    Host host_;
};

TEST_F(FileURIUtilsTest, FileURIsRoundTripThroughIDFile) {
    InterfacePtr<IFileURIUtils> utils = Utils();
    ASSERT_TRUE(utils);
    struct Case {
        std::u16string path;
        std::string text;
    };
    // Each row must hold in both directions: backslashes turn into slashes, a space into %20, and
    // a UNC server becomes the URI's authority.
    const Case cases[] = {
        {u"S:\\pics\\a b.jpg", "file:S:/pics/a%20b.jpg"},
        {u"S:\\", "file:S:/"},
        {u"\\\\srv\\share\\a.jpg", "file://srv/share/a.jpg"},
        {u"\\\\srv\\share", "file://srv/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        URI uri;
        ASSERT_TRUE(utils->IDFileToURI(IDFile(c.path), uri));
        EXPECT_EQ(uri.GetURI(), c.text);
        URI parsed;
        parsed.SetURI(c.text);
        IDFile file;
        ASSERT_TRUE(utils->URIToIDFile(parsed, file));
        EXPECT_EQ(file.GetTString(), c.path);
    }
}

TEST_F(FileURIUtilsTest, ReadsOtherShapesOfFileURIs) {
    InterfacePtr<IFileURIUtils> utils = Utils();
    struct Case {
        std::string text;
        std::u16string path;  // empty: not a file
    };
    // Extra slashes, a localhost authority and an upper-case scheme are accepted, and ".." is
    // resolved. A rooted path without a drive lands on S:. A relative path, or a server without a
    // share, is refused.
    const Case cases[] = {
        {"file:///S:/x/a.jpg", u"S:\\x\\a.jpg"},
        {"FILE://localhost/S:/x", u"S:\\x"},
        {"file:////srv/share/a", u"\\\\srv\\share\\a"},
        {"file:/H/a/b.jpg", u"S:\\H\\a\\b.jpg"},
        {"file:S:/x/../y", u"S:\\y"},
        {"http://h/a.jpg", u""},
        {"file:relative/a.jpg", u""},
        {"file://srv", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        URI uri;
        uri.SetURI(c.text);
        // The preset value shows that a refused URI leaves the caller's file alone.
        IDFile file(u"unchanged");
        EXPECT_EQ(utils->URIToIDFile(uri, file), !c.path.empty());
        EXPECT_EQ(file.GetTString(), c.path.empty() ? u"unchanged" : c.path);
    }
    URI uri;
    uri.SetURI("file:S:/x");
    EXPECT_FALSE(utils->IDFileToURI(IDFile(), uri));
    // The other direction differs: a failed IDFileToURI clears the URI it was given, which held a
    // scheme before.
    EXPECT_FALSE(uri.HasComponent(kURIScheme));
}

TEST_F(FileURIUtilsTest, AFileExistsAndLocked) {
    std::ofstream(sandbox_.Posix("a.txt")) << "a";
    AFile file(IDFile(sandbox_.Win(u"a.txt")));
    EXPECT_TRUE(file.Exists());
    // Starts at neither 0 nor 1, so the check proves that the call wrote an answer.
    uint8_t locked = 9;
    ASSERT_TRUE(file.GetAttribute(AFile::kLocked, locked));
    EXPECT_EQ(locked, 0);
    // The read-only attribute is what AFile reports as locked.
    ASSERT_TRUE(SetFileAttributesW(sandbox_.Win(u"a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(file.GetAttribute(AFile::kLocked, locked));
    EXPECT_EQ(locked, 1);
    // A folder counts as existing too.
    EXPECT_TRUE(AFile(IDFile(sandbox_.Win(u"home"))).Exists());
    AFile missing(IDFile(sandbox_.Win(u"missing.txt")));
    EXPECT_FALSE(missing.Exists());
    EXPECT_FALSE(missing.GetAttribute(AFile::kLocked, locked));
    EXPECT_FALSE(AFile(IDFile()).Exists());
}

}  // namespace
