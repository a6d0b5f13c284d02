// Counted UTF-16 text: walks that stop at the count, searches and comparisons.
#include "framework/text/counted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::u16string kText = {u'a', 0xD83D, 0xDE00, 0xDC00, 0xD800, u'b', 0xD800};

TEST(CountedTextTest, CodePointWalks) {
    const char16_t* begin = kText.data();
    const char16_t* end = begin + kText.size();
    EXPECT_EQ(UTextCodePointCount(begin, kText.size()), 6u);
    EXPECT_EQ(UTextCodePointCount(begin, 2), 2u);  // the pair is cut by the count
    EXPECT_EQ(UTextCodePointCount(nullptr, 3), 0u);

    struct Skip {
        std::size_t count;
        std::ptrdiff_t position;
    };
    const Skip skips[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {9, 7}};
    for (const Skip& s : skips) EXPECT_EQ(UTextSkipCodePoints(begin, end, s.count) - begin, s.position) << s.count;
    // A pair that the end cuts counts as one unit.
    EXPECT_EQ(UTextSkipCodePoints(begin + 1, begin + 2, 1), begin + 2);

    struct Prev {
        std::ptrdiff_t from;
        std::ptrdiff_t to;
    };
    // Two back over a complete pair; a lone low surrogate is a code point of its own.
    const Prev prevs[] = {{0, 0}, {1, 0}, {3, 1}, {4, 3}, {7, 6}};
    for (const Prev& p : prevs) EXPECT_EQ(UTextPrevCodePoint(begin, begin + p.from) - begin, p.to) << p.from;
    EXPECT_EQ(UTextPrevCodePoint(begin + 3, begin + 4), begin + 3);  // never before the start
}

TEST(CountedTextTest, Searches) {
    const char16_t* begin = kText.data();
    EXPECT_EQ(UTextFindUnit(begin, kText.size(), u'b'), begin + 5);
    EXPECT_EQ(UTextFindUnit(begin, 5, u'b'), nullptr);
    EXPECT_EQ(UTextFindUnit(begin, kText.size(), 0xD800), begin + 4);
    EXPECT_EQ(UTextFindPair(begin, kText.size(), 0x1F600), begin + 1);
    EXPECT_EQ(UTextFindPair(begin, 2, 0x1F600), nullptr);
    EXPECT_EQ(UTextFindPair(begin + 1, 1, 0x1F600), nullptr);
    EXPECT_EQ(UTextFindPair(begin, kText.size(), 'a'), nullptr);
    EXPECT_EQ(UTextFindPair(begin, kText.size(), 0x1F601), nullptr);
}

TEST(CountedTextTest, Comparisons) {
    struct Case {
        std::u16string a, b;
        std::size_t count;
        int32_t exact, noCase;
    };
    const Case cases[] = {
        {u"abc", u"abd", 3, 'c' - 'd', 'c' - 'd'},
        {u"abc", u"abd", 2, 0, 0},
        {u"ABC", u"abc", 3, 'A' - 'a', 0},
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", 3, 0xC9 - 0xE9, 0},
        // By code point: a pair against a BMP unit.
        {u"\U0001F600", u"\uFFFD\uFFFD", 2, 0x1F600 - 0xFFFD, 0x1F600 - 0xFFFD},
        // A pair whose low surrogate lies past the count is its high surrogate alone.
        {u"\U0001F600", u"\U0001F601", 1, 0, 0},
        {u"", u"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTextCompare(c.a.data(), c.b.data(), c.count), c.exact);
        EXPECT_EQ(UTextCompareNoCase(c.a.data(), c.b.data(), c.count), c.noCase);
    }

    struct Bytes {
        std::u16string text;
        std::string bytes;
        std::ptrdiff_t exact, noCase;
    };
    const Bytes byteCases[] = {
        {u"\u20ACuro", "\x80uro", 0, 0},
        {u"\u20ACuro", "\x80uros", -1, -1},
        {u"\u20ACuros!", "\x80uro", 2, 2},
        {u"EURO", "euro", -1, 0},
        {u"\u0152", "\x9C", -1, 0},  // Œ lowered is œ (0x9C)
        {u"\u00E9", "\xC9", 1, 1},  // the byte side lowers A-Z only
        {u"a\U0001F600", "a?", 1, 1},
        // The walk stops at the lone high surrogate: 2 units left minus 2 bytes left.
        {std::u16string{u'a', 0xD800, u'b'}, "a?b", 0, 0},
        {std::u16string{u'a', 0xD800}, "a", 1, 1},
    };
    for (const Bytes& c : byteCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(UTextCompareWindows1252(c.text.data(), c.text.size(), c.bytes.data(), c.bytes.size()), c.exact);
        EXPECT_EQ(UTextCompareNoCaseWindows1252(c.text.data(), c.text.size(), c.bytes.data(), c.bytes.size()),
                  c.noCase);
    }
}

}  // namespace
