// URI text taken apart and put together again.
#include "host/files/uri.h"

#include <gtest/gtest.h>

namespace {

TEST(URITest, ComponentsOfText) {
    struct Case {
        std::string text;
        std::u16string scheme, authority, path, query, fragment;
        std::string written;  // GetURI; empty means the text itself
    };
    // Each row splits the text, then writes it back. Escapes in the path are decoded, while the
    // query keeps them as they stand, so %2B and %2b survive with their case. In "C:/100%/x" no
    // two hex digits follow the percent sign, so it is kept as a character and written as %25. A
    // scheme cannot begin with a digit, which makes all of "1abc:x" a path.
    const Case cases[] = {
        {"file:C:/x/a.jpg", u"file", u"", u"C:/x/a.jpg", u"", u"", ""},
        {"file://srv/share/My%20Pics/a.jpg", u"file", u"srv", u"/share/My Pics/a.jpg", u"", u"", ""},
        {"file:///C:/x", u"file", u"", u"/C:/x", u"", u"", "file:/C:/x"},
        {"http://user@h.example.com:8080/a/b.jpg?q=a%2Bb&r=%2b#top", u"http", u"user@h.example.com:8080",
         u"/a/b.jpg", u"q=a%2Bb&r=%2b", u"top", ""},
        {"urn:?q", u"urn", u"", u"", u"q", u"", ""},
        {"relative/a%C3%A9.jpg", u"", u"", u"relative/a\u00E9.jpg", u"", u"", ""},
        {"file:C:/100%/x", u"file", u"", u"C:/100%/x", u"", u"", "file:C:/100%25/x"},
        {"1abc:x", u"", u"", u"1abc:x", u"", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        URI uri;
        uri.SetURI(c.text);
        EXPECT_EQ(uri.GetComponent(kURIScheme), c.scheme);
        EXPECT_EQ(uri.GetComponent(kURIAuthority), c.authority);
        EXPECT_EQ(uri.GetComponent(kURIPath), c.path);
        EXPECT_EQ(uri.GetComponent(kURIQuery), c.query);
        EXPECT_EQ(uri.GetComponent(kURIFragment), c.fragment);
        EXPECT_EQ(uri.HasComponent(kURIAuthority), !c.authority.empty());
        EXPECT_EQ(uri.GetURI(), c.written.empty() ? c.text : c.written);
    }
}

TEST(URITest, WideTextKeepsCharactersBeyondAscii) {
    URI uri;
    // In whole text # still divides, so the path ends with the space before it.
    uri.SetURIW(u"file:D:/jobs/r\u00E9sum\u00E9 #1.jpg");
    EXPECT_EQ(uri.GetComponent(kURIPath), u"D:/jobs/r\u00E9sum\u00E9 ");
    EXPECT_EQ(uri.GetComponent(kURIFragment), u"1.jpg");

    // Without the clearing, the fragment "1.jpg" from above would still be set and written. Given
    // as a component, # is plain data and has to be escaped as %23.
    uri.ClearURI();
    uri.SetComponent(kURIScheme, u"file");
    uri.SetComponent(kURIPath, u"D:/jobs/r\u00E9sum\u00E9 #1.jpg");
    // The wide form leaves é as it is; the byte form below escapes its UTF-8 bytes as %C3%A9.
    EXPECT_EQ(uri.GetURIW().Units(), u"file:D:/jobs/r\u00E9sum\u00E9%20%231.jpg");
    EXPECT_EQ(uri.GetURI(), "file:D:/jobs/r%C3%A9sum%C3%A9%20%231.jpg");
    URI back;
    back.SetURI(uri.GetURI());
    EXPECT_EQ(back, uri);

    // An authority with a path that does not start with / gets the separator it needs.
    uri.ClearURI();
    uri.SetComponent(kURIScheme, u"file");
    uri.SetComponent(kURIAuthority, u"srv");
    uri.SetComponent(kURIPath, u"share/a.jpg");
    EXPECT_EQ(uri.GetURI(), "file://srv/share/a.jpg");
    // A path starting // without an authority is not read back as one.
    uri.ClearURI();
    uri.SetComponent(kURIScheme, u"file");
    uri.SetComponent(kURIPath, u"//srv/share");
    // An empty authority is written first: "file:", "//", then "//srv/share". Reading takes the
    // first two slashes as the authority mark and gives the rest back as the path.
    EXPECT_EQ(uri.GetURI(), "file:////srv/share");
    back.SetURI(uri.GetURI());
    EXPECT_EQ(back, uri);
}

TEST(URICommonUtilsTest, URIEncodingToWideStringDecodesEscapesAsUtf8) {
    struct Case {
        std::string text;
        std::u16string decoded;
    };
    // The text is decoded whole, without being split. Escapes are joined as bytes before they are
    // read as UTF-8, so %e2%82%ac gives one character. A byte that is not valid UTF-8 becomes
    // U+FFFD, an incomplete or non-hex escape stays as text, and + is not turned into a space.
    const Case cases[] = {
        {"http://h/a%20b.png", u"http://h/a b.png"},
        {"http://h/r%C3%A9sum%C3%A9.jpg?q=1+2", u"http://h/r\u00E9sum\u00E9.jpg?q=1+2"},
        {"http://h/%e2%82%ac", u"http://h/\u20AC"},
        {"http://h/%FF.png", u"http://h/\uFFFD.png"},
        {"http://h/100%", u"http://h/100%"},
        {"http://h/%4", u"http://h/%4"},
        {"http://h/%zz", u"http://h/%zz"},
        {"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(URICommonUtils::URIEncodingToWideString(c.text).Units(), c.decoded);
    }
}

}  // namespace
