// Host string bridges: UTF-8 into host strings and UTF-16, UTF-16 into UTF-8, host strings into
// buffers.
#include "framework/text/string_bridges.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the bridges between UTF-8, UTF-16 and the host string types, first for text that is
// converted whole and then for copies into buffers of limited size. The conversion tests run one
// table of cases through several functions, so that the functions must agree on malformed input.
// The buffer tests place marker units behind the stated capacity to catch writes past it.
TEST(StringBridgesTest, Utf8IntoPMString) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // A stray byte becomes the code point of the same value: E2 82 without its third byte gives
    // U+00E2 and U+0082, then x is decoded as usual.
    const Case cases[] = {
        {"caf\xC3\xA9", u"caf\u00E9"},
        // A bad byte is taken alone and decoding goes on after it.
        {"caf\xE9" "A", u"caf\u00E9A"},
        {"\xE2\x82" "x\xF0\x9F\x98\x80", u"\u00E2\u0082x\U0001F600"},
        {"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        PMString s("> ");
        ASSERT_TRUE(s.IsTranslatable());
        AppendUtf8ToPMString(s, c.utf8.data(), c.utf8.size());
        EXPECT_EQ(s.Units(), u"> " + c.expected);
        // Appending clears the translatable flag even when the appended text is empty, as the last
        // case shows.
        EXPECT_FALSE(s.IsTranslatable());

        // The string still holds the appended text, so leftovers would show if setting did not
        // replace it.
        SetPMStringFromUtf8(s, c.utf8.data(), c.utf8.size());
        EXPECT_EQ(s.Units(), c.expected);
        const PMString made = MakePMStringFromUtf8(c.utf8.data(), c.utf8.size());
        EXPECT_EQ(made.Units(), c.expected);
        EXPECT_FALSE(made.IsTranslatable());
        EXPECT_EQ(FromUtf8(c.utf8), c.expected);
    }
}

TEST(StringBridgesTest, Utf16AsUtf8) {
    struct Case {
        std::u16string units;
        std::string expected;
    };
    // Unpaired surrogates are dropped and the result is still 0: a, DC00, b, D83D gives "ab".
    const Case cases[] = {
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string{0xD800}, ""},
        {std::u16string{u'a', 0xDC00, u'b', 0xD83D}, "ab"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"", ""},
    };
    for (const Case& c : cases) {
        std::string text = "> ";
        EXPECT_EQ(AppendUtf16AsUtf8(text, c.units.data(), c.units.size()), 0);
        EXPECT_EQ(text, "> " + c.expected);
        EXPECT_EQ(ToUtf8(c.units), c.expected);
    }
    // Longer than one chunk.
    const std::u16string euros(200, u'\u20AC');
    std::string text;
    EXPECT_EQ(AppendUtf16AsUtf8(text, euros.data(), euros.size()), 0);
    ASSERT_EQ(text.size(), 600u);
    // Checking in steps of three finds a sequence torn between two chunks and reports its offset.
    for (std::size_t i = 0; i < 600; i += 3) ASSERT_EQ(text.substr(i, 3), "\xE2\x82\xAC") << i;
    std::u16string mixed;
    // One round adds four units that take 1 + 4 + 2 = 7 bytes, hence 700 after 100 rounds.
    for (int i = 0; i < 100; ++i) mixed += u"a\U0001F600\u00E9";
    text.clear();
    EXPECT_EQ(AppendUtf16AsUtf8(text, mixed.data(), mixed.size()), 0);
    EXPECT_EQ(text.size(), 700u);
    EXPECT_EQ(PMString(std::string_view(text)).Units(), mixed);
    EXPECT_EQ(ToUtf8(mixed), text);
    EXPECT_EQ(FromUtf8(text), mixed);
}

TEST(StringBridgesTest, PMStringIntoBuffer) {
    struct Case {
        std::u16string text;
        std::size_t capacity;
        int result;
        std::u16string expected;
    };
    // The capacity counts the terminator: ten digits fit in 11 units, while 10 gives an error and
    // an empty string.
    const Case cases[] = {
        {u"0123456789", 11, 0, u"0123456789"},
        // Too small: the old content does not stay behind.
        {u"0123456789", 10, 34, u""},
        {u"", 4, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        std::vector<char16_t> buffer(c.capacity + 1, u'#');
        buffer[0] = u'o';
        buffer[1] = u'l';
        buffer[2] = u'd';
        buffer[3] = 0;
        EXPECT_EQ(PMStringToUStr(PMString(std::u16string_view(c.text)), buffer.data(), c.capacity), c.result);
        EXPECT_EQ(std::u16string(buffer.data()), c.expected);
        EXPECT_EQ(buffer[c.capacity], u'#');
    }
    EXPECT_EQ(PMStringToUStr(PMString("x"), nullptr, 4), 22);
}

TEST(StringBridgesTest, WideStringIntoBuffer) {
    std::vector<char16_t> buffer(257, u'#');
    const WideString longText(std::u16string(300, u'w'));
    // Unlike the PMString copy, this one shortens: 300 units into 256 leave 255 and the
    // terminator.
    EXPECT_EQ(WideStringToUStr(longText, buffer.data(), 256), buffer.data());
    EXPECT_EQ(std::u16string(buffer.data()), std::u16string(255, u'w'));
    EXPECT_EQ(buffer[256], u'#');

    EXPECT_EQ(std::u16string(WideStringToUStr(WideString(), buffer.data(), 256)), u"");
    buffer[0] = u'x';
    // With capacity 0 not even a terminator is written, so the x stays.
    EXPECT_EQ(WideStringToUStr(longText, buffer.data(), 0), buffer.data());
    EXPECT_EQ(buffer[0], u'x');
    EXPECT_EQ(WideStringToUStr(longText, nullptr, 4), nullptr);
}

}  // namespace
