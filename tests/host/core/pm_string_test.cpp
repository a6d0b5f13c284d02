// PMString and WideString: UTF-8 and UTF-16 round trips and replacement of ill-formed text.
#include "host/core/pm_string.h"

#include <gtest/gtest.h>

namespace {

// Treats text as a run of UTF-16 units. The tests build strings from UTF-8 or UTF-16 and read them
// through both Units() and GetUTF8String(), so a fault in one direction is not hidden by the
// opposite fault in the other. Well-formed text has to survive both ways, while ill-formed text is
// replaced and never refused. Appending, ordering and equality are then checked on the same units,
// and no state passes between tests.
struct RoundTrip {
    const char* utf8;
    std::u16string utf16;
};

TEST(PMStringTest, Utf8AndUtf16RoundTrip) {
    // The byte order mark is kept as an ordinary unit and not stripped. Code points above U+FFFF
    // take two units, so U+1F600 followed by "!" makes three.
    const RoundTrip cases[] = {
        {"", u""},
        {"plain ASCII", u"plain ASCII"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC 12,50", u"\u20AC 12,50"},
        {"\xEF\xBB\xBF", u"\uFEFF"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.utf8);
        PMString s(c.utf8);
        EXPECT_EQ(s.Units(), c.utf16);
        EXPECT_EQ(s.GetUTF8String(), c.utf8);
        PMString back(std::u16string_view(c.utf16));
        EXPECT_EQ(back.GetUTF8String(), c.utf8);
        WideString w(std::string_view(c.utf8));
        EXPECT_EQ(w.Units(), c.utf16);
        EXPECT_EQ(w.GetUTF8String(), c.utf8);
    }
}

TEST(PMStringTest, IllFormedTextBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // How many U+FFFD come out depends on how far a sequence was valid. E2 82 is a good start of a
    // three-byte sequence and becomes one, while in ED A0 80 the second byte is already not
    // allowed after ED, so the three bytes are replaced one by one.
    const Case cases[] = {
        {"caf\xE9!", u"caf\uFFFD!"},                 // a Latin-1 byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // an encoded surrogate
        {"\xE2\x82", u"\uFFFD"},                     // cut short at the end
        {"\xE2\x82x", u"\uFFFDx"},                   // cut short before ASCII
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(PMString(std::string_view(c.utf8)).Units(), c.expected);
    }
    // Lone surrogates in UTF-16 come out as U+FFFD in UTF-8.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    // The expected literal is split because b is a hex digit and would otherwise be read as part
    // of the \xBD escape.
    EXPECT_EQ(PMString(lone).GetUTF8String(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(PMStringTest, AppendWAndTranslatableFlag) {
    PMString s("x");
    EXPECT_TRUE(s.IsTranslatable());
    s.SetTranslatable(false);
    // AppendW takes a whole code point. The surrogate value and the value above U+10FFFF add one
    // U+FFFD each, so the size is 1 + 2 + 1 + 1 + 1 = 6 units.
    s.AppendW(0x1F600).AppendW(0xD800).AppendW(0x110000).AppendW(U'y');
    EXPECT_EQ(s.Units(), u"x\U0001F600\uFFFD\uFFFDy");
    EXPECT_FALSE(s.IsTranslatable());
    EXPECT_EQ(s.size(), 6u);
}

// The first argument says whether case counts. Only zero or the sign of the result is relied on,
// and a text sorts after its own proper prefix.
TEST(PMStringTest, CompareWithAndWithoutCase) {
    EXPECT_EQ(PMString("Caf\xC3\x89").Compare(false, PMString("caf\xC3\xA9")), 0);
    EXPECT_NE(PMString("Caf\xC3\x89").Compare(true, PMString("caf\xC3\xA9")), 0);
    EXPECT_LT(PMString("abc").Compare(true, PMString("abd")), 0);
    EXPECT_LT(PMString("ab").Compare(true, PMString("abc")), 0);
    EXPECT_GT(PMString("b").Compare(false, PMString("A")), 0);
}

// With shorterOnly the comparison ends where the shorter text ends, which is why an empty string
// equals anything. Without it, a difference in length is enough to make the texts unequal.
TEST(PMStringTest, IsEqualWithCaseAndOverTheShorterLength) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool caseSensitive, shorterOnly, equal;
    };
    const Case cases[] = {
        {u"Serif Pro", u"Serif Pro", true, false, true},
        {u"Serif Pro", u"serif pro", true, false, false},
        {u"Serif Pro", u"serif pro", false, false, true},
        {u"CafÉ", u"café", false, false, true},  // Latin-1 capitals fold
        {u"Α", u"α", false, false, false},      // Greek does not
        {u"Serif", u"Serif Pro Bold", true, false, false},
        {u"Serif", u"Serif Pro Bold", true, true, true},  // a prefix, either way round
        {u"Serif Pro Bold", u"Serif", true, true, true},
        {u"serif", u"Serif Pro Bold", true, true, false},
        {u"serif", u"Serif Pro Bold", false, true, true},
        {u"", u"anything", true, true, true},
        {u"", u"", true, false, true},
        {u"Ø00", u"Ø00x", true, true, true},  // lone surrogates are units like any
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PMString(c.a).GetUTF8String() + " / " + PMString(c.b).GetUTF8String());
        EXPECT_EQ(PMString(c.a).IsEqual(PMString(c.b), c.caseSensitive, c.shorterOnly), c.equal);
    }
    EXPECT_TRUE(PMString("x").IsEqual(PMString("x")));  // case-sensitive, whole length by default
    EXPECT_FALSE(PMString("x").IsEqual(PMString("X")));
}

}  // namespace
