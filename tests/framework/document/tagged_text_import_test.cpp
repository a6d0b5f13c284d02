// The encoding header of host tagged text and the two forms handed to the host's importer:
// the header table, the form each header and the force-ASCII flag choose, special characters
// written as character tags outside tags and refused inside them, and the import option's
// scope.
#include "framework/document/tagged_text_import.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/error_utils.h"
#include "host/testing/host_fixture.h"

namespace {

TEST(SkipTaggedTextHeader, TheHeaderTable) {
    const struct {
        std::u16string text;
        int32_t skipped;  // units skipped; 0 when the text itself is the answer
    } cases[] = {
        {u"<ASCII-WIN>\r\nWord", 13},
        {u"<ASCII-WIN>Word", 11},
        {u"<ASCII-WIN>\nWord", 12},
        {u"<ASCII-WIN>\n\rWord", 12},      // an LF, then a CR that is text
        {u"<ASCII-WIN>\r\r\nWord", 12},    // one CR only
        {u"<ASCII-WI", 0},                 // ten units or fewer: no ASCII header
        {u"<ASCII-WIN", 0},                // eleven units but no ">"
        {u"<ASCII-WIN>", 11},              // the CR and LF would lie past the end
        {u"<ASCII-WIN>\r", 12},
        {u"<UNICODE-WIN>\r\nx", 15},
        {u"<UNICODE-MAC>", 13},
        {u"<UNICODE-MA", 0},               // under 13 units
        {u"<ANSI-WIN>x", 10},
        {u"<ANSI-MAC>", 10},
        {u"<ANSI-WI>", 0},                 // under 10 units
        {u"<BIG5-WIN>", 10},
        {u"<SJIS-WIN>\r\n", 12},
        {u"<ASCII>and more", 0},           // "<ASCII-" is wanted
        {u"<ANSI->tail text", 7},          // the first ">" from unit 6 on
        {u"<ANSI>>>>>>>>>>>", 0},
        {u"Plain text, no header", 0},
        {u"<ParaStyle:Body>Text", 0},
        {u"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // A copy of exactly the text's length, so that reading past it is seen by the sanitizer.
        auto* copy = new char16_t[c.text.size() + 1];
        std::copy(c.text.begin(), c.text.end(), copy);
        const char16_t* after = SkipTaggedTextHeader(copy, static_cast<int32_t>(c.text.size()));
        EXPECT_EQ(after - copy, c.skipped);
        delete[] copy;
    }
    EXPECT_EQ(SkipTaggedTextHeader(nullptr, 5), nullptr);
}

std::string Utf16le(std::u16string_view text) {
    std::string out;
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

TEST(MakeTaggedTextImportBytes, TheFormEachHeaderAndTheFlagChoose) {
    const struct {
        std::u16string text;
        bool forceAscii;
        std::string bytes;  // empty: the Unicode form of unicodeText
        std::u16string unicodeText;
    } cases[] = {
        {u"Plain", false, "", u"<UNICODE-WIN>\r\nPlain"},
        {u"Plain", true, "<ASCII-WIN>\r\nPlain", u""},
        {u"<UNICODE-MAC>\r\nWord", false, "", u"<UNICODE-WIN>\r\nWord"},
        {u"<UNICODE-WIN>\r\nWord", true, "<ASCII-WIN>\r\nWord", u""},
        {u"<ANSI-WIN>\r\nCaf\u00E9", false, "<ASCII-WIN>\r\nCaf\xE9", u""},
        {u"<ASCII-MAC>Word", false, "<ASCII-WIN>\r\nWord", u""},
        {u"<SJIS-WIN>Word", false, "<ASCII-WIN>\r\nWord", u""},
        // Special characters in the ASCII form: character tags outside tags.
        {u"\u03BB\u03CC\u03B3\u03BF\u03C2", true, "<ASCII-WIN>\r\n<0x03BB><0x03CC><0x03B3><0x03BF><0x03C2>", u""},
        {u"a\U0001F600b", true, "<ASCII-WIN>\r\na<0x1F600>b", u""},
        {u"\u20AC 5", true, "<ASCII-WIN>\r\n\x80 5", u""},  // the euro is in 1252
        {u"x\\\u4E2Dy", true, "<ASCII-WIN>\r\nx<0x4E2D>y", u""},  // no escape needed
        {u"\\<\u4E2D", true, "<ASCII-WIN>\r\n\\<<0x4E2D>", u""},  // an escaped "<" opens no tag
        {u"<cSize:12>\u4E2D<cSize:>", true, "<ASCII-WIN>\r\n<cSize:12><0x4E2D><cSize:>", u""},
        {u"<ParaStyle:A<x>>\u4E2D", true, "<ASCII-WIN>\r\n<ParaStyle:A<x>><0x4E2D>", u""},
        {u"\xD800z", true, "<ASCII-WIN>\r\n<0xD800>z", u""},  // the host refuses it later
        {u"", false, "", u"<UNICODE-WIN>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text.begin(), c.text.end())) +
                     (c.forceAscii ? " forced" : ""));
        std::string bytes;
        ASSERT_EQ(MakeTaggedTextImportBytes(c.text.data(), static_cast<int32_t>(c.text.size()), c.forceAscii, &bytes),
                  kSuccess);
        EXPECT_EQ(bytes, c.bytes.empty() ? Utf16le(c.unicodeText) : c.bytes);
    }
}

TEST(MakeTaggedTextImportBytes, ASpecialCharacterInsideATagCannotBeWritten) {
    for (std::u16string text : {u"<ParaStyle:\u03A9>x", u"<ParaStyle:A<\u03A9>>", u"<cFont:\\\u03A9>",
                                u"<ParaStyle:\U0001F600"}) {
        std::string bytes = "left over";
        EXPECT_EQ(MakeTaggedTextImportBytes(text.data(), static_cast<int32_t>(text.size()), true, &bytes),
                  kZuTaggedTextImportRefused);
        EXPECT_TRUE(bytes.empty());
        // The Unicode form carries it as it is.
        EXPECT_EQ(MakeTaggedTextImportBytes(text.data(), static_cast<int32_t>(text.size()), false, &bytes), kSuccess);
    }
}

class TaggedTextImportOptionTest : public HostFixture {};

TEST_F(TaggedTextImportOptionTest, TheScopeSetsTheOptionAndPutsItBack) {
    EXPECT_EQ(TaggedTextImportOptionScope::CurrentOption(), 0);
    {
        TaggedTextImportOptionScope scope(2);
        EXPECT_EQ(TaggedTextImportOptionScope::CurrentOption(), 2);
        ASSERT_EQ(SetTaggedTextImportOption(6), kSuccess);
    }
    EXPECT_EQ(TaggedTextImportOptionScope::CurrentOption(), 0);
    ASSERT_EQ(SetTaggedTextImportOption(4), kSuccess);
    {
        TaggedTextImportOptionScope same(4);
        // An error left by the work inside the scope does not keep the option from going back.
        ASSERT_EQ(SetTaggedTextImportOption(1), kSuccess);
        ErrorUtils::PMSetGlobalErrorCode(ErrorCode(1));
    }
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), ErrorCode(1)) << "the error stays the caller's";
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(TaggedTextImportOptionScope::CurrentOption(), 4);
}

}  // namespace
