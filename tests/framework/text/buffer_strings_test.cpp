// Buffer strings: results 0, 22 and 34, bounded writes, code point queries and number text.
#include "framework/text/buffer_strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// A buffer of a given capacity that starts with a string and is guarded by canary units, so a
// write past the capacity shows.
struct Buffer {
    // Fills the spare units and also the unused part of the buffer. It is nonzero, so an edit that
    // forgets its terminator leaves text() reading on into canaries and the comparison fails.
    static constexpr char16_t kCanary = 0xBEEF;
    std::vector<char16_t> units;
    std::size_t capacity;

    // Four extra units lie behind the nominal capacity. Inside the initializers, capacity means
    // the parameter, so the member order does not matter. With capacity 0 nothing is written, not
    // even a terminator.
    Buffer(std::u16string_view initial, std::size_t capacity) : units(capacity + 4, kCanary), capacity(capacity) {
        if (capacity > 0) {
            // Strictly less, because the terminator needs a unit too: "xy" takes three units and
            // fits a capacity of 4.
            EXPECT_LT(initial.size(), capacity) << "the test's own string does not fit";
            std::copy(initial.begin(), initial.end(), units.begin());
            units[initial.size()] = 0;
        }
    }
    char16_t* data() { return units.data(); }
    // Reads up to the first zero unit, so it must not be called on a buffer of capacity 0 or on
    // one whose terminator was overwritten.
    std::u16string text() const { return std::u16string(units.data()); }
    // Looks only at the units from capacity on; for capacity 4 these are units 4 to 7. It notices
    // changed values, so it reveals writes there but not reads.
    bool guarded() const {
        for (std::size_t i = capacity; i < units.size(); ++i)
            if (units[i] != kCanary) return false;
        return true;
    }
};

using Edit = std::function<int(char16_t*, std::size_t)>;

// One row of a table: the buffer before the edit, the call, and what must come back. The expected
// text is also compared when the result is an error, since functions differ in what they leave
// behind. For capacity 0 it is not looked at.
struct EditCase {
    const char* name;
    std::u16string initial;
    std::size_t capacity;
    Edit edit;
    int result;
    std::u16string expected;
};

void RunEditCases(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new buffer, so no case depends on the edits of an earlier one.
        Buffer buffer(c.initial, c.capacity);
        // The edit is told the nominal capacity, not the size of the vector, which keeps the
        // canaries outside what it may use.
        EXPECT_EQ(c.edit(buffer.data(), buffer.capacity), c.result);
        // A buffer of capacity 0 holds no terminator, so text() would run off its end.
        if (c.capacity > 0) {
            EXPECT_EQ(buffer.text(), c.expected);
        }
        EXPECT_TRUE(buffer.guarded()) << "wrote past the capacity";
    }
}

// Fixes what a copy leaves when the source is too long. UStrCopy keeps the part that fits, while
// UStrCopyN, UStrAssign and the Windows-1252 copies tested for it leave an empty string; all of
// them return 34. A null source counts as empty text and gives 0.
TEST(BufferStringsTest, CopiesAndAssignments) {
    const char16_t* abcdef = u"abcdef";
    // "abcdef" needs 7 units with its terminator: capacity 7 takes it whole, UStrAssign with 6
    // gives 34, and UStrCopy with 4 keeps "abc". The lambdas capture the local pointer by
    // reference, which is fine because RunEditCases calls them before it returns.
    RunEditCases({
        {"UStrCopy cut", u"xy", 4, [&](char16_t* d, std::size_t n) { return UStrCopy(d, n, abcdef); }, 34, u"abc"},
        {"UStrCopy fits", u"xy", 7, [&](char16_t* d, std::size_t n) { return UStrCopy(d, n, abcdef); }, 0, u"abcdef"},
        {"UStrCopy capacity 0", u"", 0, [&](char16_t* d, std::size_t n) { return UStrCopy(d, n, abcdef); }, 34, u""},
        {"UStrCopy null source", u"xy", 4, [](char16_t* d, std::size_t n) { return UStrCopy(d, n, nullptr); }, 0, u""},
        {"UStrCopyN exact", u"xy", 4, [&](char16_t* d, std::size_t n) { return UStrCopyN(d, n, abcdef, 3); }, 0, u"abc"},
        {"UStrCopyN too long empties", u"xy", 4,
         [&](char16_t* d, std::size_t n) { return UStrCopyN(d, n, abcdef, 4); }, 34, u""},
        {"UStrCopyN null source", u"xy", 4, [](char16_t* d, std::size_t n) { return UStrCopyN(d, n, nullptr, 3); }, 0,
         u""},
        {"UStrAssign", u"old", 8, [&](char16_t* d, std::size_t n) { return UStrAssign(d, n, abcdef); }, 0, u"abcdef"},
        {"UStrAssign too long empties", u"old", 6, [&](char16_t* d, std::size_t n) { return UStrAssign(d, n, abcdef); },
         34, u""},
        {"UStrAssignWcs", u"old", 7, [&](char16_t* d, std::size_t n) { return UStrAssignWcs(d, n, abcdef); }, 0,
         u"abcdef"},
        {"UStrCopyWindows1252", u"old", 5, [](char16_t* d, std::size_t n) { return UStrCopyWindows1252(d, n, "\x80x"); },
         0, u"\u20ACx"},
        {"UStrCopyWindows1252 too long empties", u"ol", 3,
         [](char16_t* d, std::size_t n) { return UStrCopyWindows1252(d, n, "abc"); }, 34, u""},
        {"UStrCopyWindows1252N", u"old", 5,
         [](char16_t* d, std::size_t n) { return UStrCopyWindows1252N(d, n, "a\x99zz", 2); }, 0, u"a\u2122"},
        {"WStrCopyWindows1252", u"old", 5, [](char16_t* d, std::size_t n) { return WStrCopyWindows1252(d, n, "\x9F"); },
         0, u"\u0178"},
        {"WStrCopyWindows1252 too long empties", u"o", 2,
         [](char16_t* d, std::size_t n) { return WStrCopyWindows1252(d, n, "ab"); }, 34, u""},
    });
    // A null destination gives 22 even though the stated capacity of 4 is not 0.
    EXPECT_EQ(UStrCopy(nullptr, 4, abcdef), 22);
    EXPECT_EQ(UStrCopyN(nullptr, 4, abcdef, 1), 22);
    EXPECT_EQ(UStrAssign(nullptr, 4, abcdef), 22);
    EXPECT_EQ(UStrCopyWindows1252(nullptr, 4, "a"), 22);
}

// Appends are all or nothing: where the result is 34 the old text stays whole, unlike the copies,
// which cut or empty it.
TEST(BufferStringsTest, Appends) {
    const char16_t* xyz = u"xyz";
    // The capacities sit on the boundary: "ab" plus "xyz" plus the terminator is 2 + 3 + 1 = 6, so
    // 6 succeeds and 5 fails. U+1F600 takes two units, so after "a" it needs 4. A lone surrogate
    // is refused with 34 although 8 units leave plenty of room. In the last row the source is the
    // destination itself, whose old terminator is overwritten by the copy.
    RunEditCases({
        {"UStrAppendN fits exactly", u"ab", 6, [&](char16_t* d, std::size_t n) { return UStrAppendN(d, n, xyz, 3); }, 0,
         u"abxyz"},
        {"UStrAppendN one short", u"ab", 5, [&](char16_t* d, std::size_t n) { return UStrAppendN(d, n, xyz, 3); }, 34,
         u"ab"},
        {"UStrAppendWcsN", u"ab", 6, [&](char16_t* d, std::size_t n) { return UStrAppendWcsN(d, n, xyz, 3); }, 0,
         u"abxyz"},
        {"UStrAppend", u"ab", 6, [&](char16_t* d, std::size_t n) { return UStrAppend(d, n, xyz); }, 0, u"abxyz"},
        {"UStrAppend one short", u"ab", 5, [&](char16_t* d, std::size_t n) { return UStrAppend(d, n, xyz); }, 34, u"ab"},
        {"UStrAppendCodePoint pair", u"a", 4,
         [](char16_t* d, std::size_t n) { return UStrAppendCodePoint(d, n, 0x1F600); }, 0, u"a\U0001F600"},
        {"UStrAppendCodePoint pair one short", u"a", 3,
         [](char16_t* d, std::size_t n) { return UStrAppendCodePoint(d, n, 0x1F600); }, 34, u"a"},
        {"UStrAppendCodePoint surrogate", u"a", 8,
         [](char16_t* d, std::size_t n) { return UStrAppendCodePoint(d, n, 0xDC00); }, 34, u"a"},
        {"UStrAppendWindows1252N", u"ab", 6,
         [](char16_t* d, std::size_t n) { return UStrAppendWindows1252N(d, n, "\x80\x85\xE9", 3); }, 0,
         u"ab\u20AC\u2026\u00E9"},
        {"UStrAppendWindows1252N one short", u"ab", 5,
         [](char16_t* d, std::size_t n) { return UStrAppendWindows1252N(d, n, "\x80\x85\xE9", 3); }, 34, u"ab"},
        {"WStrAppendWindows1252N fits exactly", u"ab", 6,
         [](char16_t* d, std::size_t n) { return WStrAppendWindows1252N(d, n, "\x80\x85\xE9", 3); }, 0,
         u"ab\u20AC\u2026\u00E9"},
        {"WStrAppendWindows1252N one short", u"ab", 5,
         [](char16_t* d, std::size_t n) { return WStrAppendWindows1252N(d, n, "\x80\x85\xE9", 3); }, 34, u"ab"},
        {"WStrAppendWindows1252", u"ab", 6,
         [](char16_t* d, std::size_t n) { return WStrAppendWindows1252(d, n, "cd"); }, 0, u"abcd"},
        {"WStrAppendN", u"ab", 6, [&](char16_t* d, std::size_t n) { return WStrAppendN(d, n, xyz, 3); }, 0, u"abxyz"},
        {"WStrAppendN one short", u"ab", 5, [&](char16_t* d, std::size_t n) { return WStrAppendN(d, n, xyz, 3); }, 34,
         u"ab"},
        {"WStrAppend", u"ab", 6, [&](char16_t* d, std::size_t n) { return WStrAppend(d, n, xyz); }, 0, u"abxyz"},
        {"WStrAppendUnit", u"ab", 4, [](char16_t* d, std::size_t n) { return WStrAppendUnit(d, n, u'!'); }, 0, u"ab!"},
        {"WStrAppendUnit one short", u"ab", 3, [](char16_t* d, std::size_t n) { return WStrAppendUnit(d, n, u'!'); }, 34,
         u"ab"},
        {"WStrAppendUnits", u"ab", 6, [&](char16_t* d, std::size_t n) { return WStrAppendUnits(d, n, xyz, 2); }, 0,
         u"abxy"},
        {"appending to itself", u"ab", 8, [](char16_t* d, std::size_t n) { return UStrAppendN(d, n, d, 2); }, 0,
         u"abab"},
    });
    EXPECT_EQ(UStrAppendN(nullptr, 4, xyz, 1), 22);
    EXPECT_EQ(WStrAppendWindows1252N(nullptr, 4, "a", 1), 22);
    EXPECT_EQ(UStrAppendCodePoint(nullptr, 4, 'a'), 22);
}

// The two families count positions differently: UStrInsertAt and UStrEraseCodePoints in code
// points, WStrInsertUnits in units. Positions past the end are not errors; inserts then append and
// erasures change nothing.
TEST(BufferStringsTest, InsertsAndErasures) {
    const char16_t* xy = u"xy";
    // Four units but three code points, so code point index 2 is unit 3, just behind the pair.
    // Reading the index as units would split the pair.
    const std::u16string withPair = u"a\U0001F600b";
    // Inserting "xy" here needs 4 + 2 + 1 = 7 units, so capacity 6 fails and leaves the text as it
    // was. The last row inserts units 1 and 2 of the buffer into its own front: shifting "abc" by
    // two first gives "ababc", and a plain copy from the old address would then pick up "ba"
    // instead of "bc".
    RunEditCases({
        {"UStrInsertAt after a pair", withPair, 8,
         [&](char16_t* d, std::size_t n) { return UStrInsertAt(d, n, 2, xy, 2); }, 0, u"a\U0001F600xyb"},
        {"UStrInsertAt before a pair", withPair, 8,
         [&](char16_t* d, std::size_t n) { return UStrInsertAt(d, n, 1, xy, 2); }, 0, u"axy\U0001F600b"},
        {"UStrInsertAt -1 is the end", withPair, 8,
         [&](char16_t* d, std::size_t n) { return UStrInsertAt(d, n, -1, xy, 2); }, 0, u"a\U0001F600bxy"},
        {"UStrInsertAt past the end", withPair, 8,
         [&](char16_t* d, std::size_t n) { return UStrInsertAt(d, n, 9, xy, 2); }, 0, u"a\U0001F600bxy"},
        {"UStrInsertAt one short", withPair, 6, [&](char16_t* d, std::size_t n) { return UStrInsertAt(d, n, 0, xy, 2); },
         34, withPair},
        {"UStrInsertAt nothing", withPair, 5, [&](char16_t* d, std::size_t n) { return UStrInsertAt(d, n, 0, xy, 0); },
         0, withPair},
        {"UStrEraseCodePoints a pair", withPair, 8,
         [](char16_t* d, std::size_t) { return UStrEraseCodePoints(d, 1, 1); }, 0, u"ab"},
        {"UStrEraseCodePoints past the end", withPair, 8,
         [](char16_t* d, std::size_t) { return UStrEraseCodePoints(d, 1, 10); }, 0, u"a"},
        {"UStrEraseCodePoints start past the end", withPair, 8,
         [](char16_t* d, std::size_t) { return UStrEraseCodePoints(d, 5, 1); }, 0, withPair},
        {"WStrInsertUnits middle", u"abc", 6,
         [&](char16_t* d, std::size_t n) { return WStrInsertUnits(d, n, 1, xy, 2); }, 0, u"axybc"},
        {"WStrInsertUnits past the end appends", u"abc", 6,
         [&](char16_t* d, std::size_t n) { return WStrInsertUnits(d, n, 7, xy, 2); }, 0, u"abcxy"},
        {"WStrInsertUnits one short", u"abc", 5,
         [&](char16_t* d, std::size_t n) { return WStrInsertUnits(d, n, 0, xy, 2); }, 34, u"abc"},
        {"WStrInsertUnits count 0", u"abc", 4,
         [&](char16_t* d, std::size_t n) { return WStrInsertUnits(d, n, 0, xy, 0); }, 0, u"abc"},
        {"WStrInsertUnits capacity 0", u"", 0,
         [&](char16_t* d, std::size_t n) { return WStrInsertUnits(d, n, 0, xy, 1); }, 34, u""},
        {"inserting part of itself", u"abc", 8,
         [](char16_t* d, std::size_t n) { return WStrInsertUnits(d, n, 0, d + 1, 2); }, 0, u"bcabc"},
    });
    EXPECT_EQ(UStrInsertAt(nullptr, 4, 0, xy, 2), 22);
}

TEST(BufferStringsTest, SixteenBitLengthsAndUnterminatedBuffers) {
    // A string of more than 65,535 units is refused rather than taken modulo 65,536.
    const std::u16string longText(70000, u'a');
    // Larger than the 70,001 units needed, so the refusal below comes from the length of the
    // string and not from a lack of room.
    std::vector<char16_t> big(70010, 0);
    EXPECT_EQ(UStrAssign(big.data(), big.size(), longText.c_str()), 34);
    EXPECT_EQ(big[0], 0);
    // UStrAssignWcs does not share the 16-bit limit and stores all 70,000 units, which sets up the
    // appends that follow.
    EXPECT_EQ(UStrAssignWcs(big.data(), big.size(), longText.c_str()), 0);
    EXPECT_EQ(UStrLength(big.data()), 70000u);
    // One more unit would fit the 70,010, but the text already there is longer than 65,535 units,
    // so both WStr appends refuse.
    EXPECT_EQ(WStrAppend(big.data(), big.size(), u"b"), 34);
    EXPECT_EQ(WStrAppendUnit(big.data(), big.size(), u'b'), 34);
    EXPECT_EQ(UStrAppendWcsN(big.data(), big.size(), u"b", 1), 0);
    // Exactly one unit more than before, which also shows that the two refused appends added
    // nothing.
    EXPECT_EQ(UStrLength(big.data()), 70001u);

    // A buffer without terminator within its capacity is never read past it.
    Buffer full(u"", 4);
    // Overwrites the terminator, so all four units are text. The canaries behind them are nonzero,
    // so a search that ran on would find no end there either. text() must not be used on this
    // buffer.
    std::fill(full.units.begin(), full.units.begin() + 4, u'z');
    EXPECT_EQ(UStrAppendN(full.data(), 4, u"a", 1), 34);
    EXPECT_EQ(WStrAppendUnit(full.data(), 4, u'a'), 34);
    // Index -1 asks for the end of the text, which cannot be found within the capacity.
    EXPECT_EQ(UStrInsertAt(full.data(), 4, -1, u"a", 1), 34);
    EXPECT_TRUE(full.guarded());
    // Three characters without a terminator: the byte strings follow the same rule as the UTF-16
    // ones.
    char bytes[3] = {'a', 'b', 'c'};
    EXPECT_EQ(CStrAppendUtf16AsUtf8(bytes, 3, u"x", 1), 34);
}

TEST(BufferStringsTest, Utf8ByteStringsAndUnitCopies) {
    struct Case {
        const char* name;
        std::string initial;
        std::size_t capacity;
        std::u16string source;
        int result;
        std::string expected;
    };
    // There are two separate limits. "ab€" is 3 units, and 1 + 3 + 1 exceeds capacity 3 before any
    // conversion. "€€" is only 2 units, and 1 + 2 + 1 passes for capacity 5, but its UTF-8 form
    // takes 6 bytes and needs 8. With a lone surrogate, the valid "a" in front of it is not
    // appended either.
    const Case cases[] = {
        {"appends", "x", 8, u"\u00E9\u20AC", 0, "x\xC3\xA9\xE2\x82\xAC"},
        {"unit count check", "x", 3, u"ab\u20AC", 34, "x"},
        {"UTF-8 form does not fit", "x", 5, u"\u20AC\u20AC", 34, "x"},
        {"lone surrogate", "x", 8, std::u16string{u'a', 0xDC00}, 34, "x"},
        {"empty source", "x", 2, u"", 0, "x"},
        {"pair", "", 5, u"\U0001F600", 0, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with '#' and two bytes longer than the capacity, so a missing terminator or a
        // write just past the end shows.
        std::vector<char> buffer(c.capacity + 2, '#');
        std::copy(c.initial.begin(), c.initial.end(), buffer.begin());
        buffer[c.initial.size()] = 0;
        EXPECT_EQ(CStrAppendUtf16AsUtf8(buffer.data(), c.capacity, c.source.data(), c.source.size()), c.result);
        EXPECT_EQ(std::string(buffer.data()), c.expected);
        EXPECT_EQ(buffer[c.capacity], '#');
    }
    char bytes[8] = "old";
    EXPECT_EQ(CStrCopyUtf16AsUtf8(bytes, 8, u"new", 3), 0);
    EXPECT_STREQ(bytes, "new");
    // Four bytes and a terminator do not fit in 3. The copy empties the buffer, whereas the append
    // above keeps the old text.
    EXPECT_EQ(CStrCopyUtf16AsUtf8(bytes, 3, u"long", 4), 34);
    EXPECT_STREQ(bytes, "");
    EXPECT_EQ(CStrAppendUtf16AsUtf8(nullptr, 3, u"a", 1), 22);

    char16_t units[4] = {u'q', u'q', u'q', u'q'};
    // With capacity 0 the call returns the number of units needed and writes nothing. A capacity
    // that is not 0 but too small gives 0 instead, as the next call shows.
    EXPECT_EQ(CopyUtf16Units(units, 0, u"abc", 3), 3u);
    EXPECT_EQ(units[0], u'q');
    EXPECT_EQ(CopyUtf16Units(units, 2, u"abc", 3), 0u);
    EXPECT_EQ(units[0], u'q');
    EXPECT_EQ(CopyUtf16Units(units, 4, u"abc", 3), 3u);
    // The fourth unit is still 'q', so no terminator is written after the copied units.
    EXPECT_EQ(std::u16string(units, 4), u"abcq");
}

TEST(BufferStringsTest, CodePointQueries) {
    // Seven units but six code points: one proper pair, then a lone high and a lone low surrogate,
    // each of which counts as a code point of its own.
    const char16_t text[] = {u'a', 0xD83D, 0xDE00, u'b', 0xD800, u'c', 0xDC00, 0};
    EXPECT_EQ(UStrLength(text), 7u);
    EXPECT_EQ(UStrLength(nullptr), 0u);
    EXPECT_EQ(UStrCodePointCount(text), 6u);
    EXPECT_EQ(UStrSkipCodePoints(text, 2), text + 3);
    // Skipping more than there is stops at the terminator, unit 7.
    EXPECT_EQ(UStrSkipCodePoints(text, 100), text + 7);
    EXPECT_EQ(UStrSkipCodePoints(static_cast<const char16_t*>(nullptr), 1), nullptr);

    struct At {
        int32_t index;
        int32_t codePoint;
    };
    // -1 means the last code point, but other negative values do not count back: -2 gives -1, as
    // does index 6, the position of the terminator.
    const At ats[] = {{0, 'a'}, {1, 0x1F600}, {2, 'b'}, {3, 0xD800}, {5, 0xDC00}, {6, -1}, {-1, 0xDC00}, {-2, -1}};
    for (const At& at : ats) EXPECT_EQ(UStrCodePointAt(text, at.index), at.codePoint) << at.index;
    // Reading from the end has to join the low surrogate with the high one before it.
    EXPECT_EQ(UStrCodePointAt(u"a\U0001F600", -1), 0x1F600);
    EXPECT_EQ(UStrCodePointAt(u"", -1), -1);

    const char16_t* twice = u"x\U0001F600y\U0001F600";
    // Units are x, pair, y, pair, so the pairs start at units 1 and 4; the result points to the
    // high surrogate in both directions.
    EXPECT_EQ(UStrFindCodePoint(twice, 0x1F600), twice + 1);
    EXPECT_EQ(UStrFindLastCodePoint(twice, 0x1F600), twice + 4);
    EXPECT_EQ(UStrFindCodePoint(twice, 0xD83D), nullptr);  // half of a pair is no code point of it
    EXPECT_EQ(UStrFindCodePoint(twice, 'z'), nullptr);
    EXPECT_EQ(UStrFindLastCodePoint(nullptr, 'z'), nullptr);
}

// The results are compared exactly, so the functions must return -1, 0 or 1 and not just a value
// of the right sign.
TEST(BufferStringsTest, Comparisons) {
    struct Case {
        std::function<int()> compare;
        int expected;
    };
    // A null text equals an empty one. In the Windows-1252 rows the count limits the byte side
    // only: "€5" against one byte is greater, because the text goes on. The literal "\x80" "5" is
    // split so that the 5 is not read as part of the hex escape.
    const Case cases[] = {
        {[] { return UStrCompare(u"abc", u"abc"); }, 0},
        {[] { return UStrCompare(u"ab", u"abc"); }, -1},
        {[] { return UStrCompare(u"abd", u"abc"); }, 1},
        // By code point: U+1F600 sorts after U+FFFD although its first unit is smaller.
        {[] { return UStrCompare(u"\U0001F600", u"\uFFFD"); }, 1},
        {[] { return UStrCompare(nullptr, u""); }, 0},
        {[] { return UStrCompareNoCase(u"\u00C9COLE", u"\u00E9cole"); }, 0},
        {[] { return UStrCompareNoCase(u"\u00C9COLE", u"\u00E9cola"); }, 1},
        {[] { return UStrCompareNoCaseLatin1(u"Caf\u00E9", "cAF\xE9"); }, 0},
        // The byte side lowers A-Z only.
        {[] { return UStrCompareNoCaseLatin1(u"Caf\u00C9", "caf\xC9"); }, 1},
        {[] { return UStrCompareNoCaseLatin1(u"caf", "cafe"); }, -1},
        {[] { return UStrCompareWindows1252N(u"\u20AC5", "\x80" "5", 2); }, 0},
        {[] { return UStrCompareWindows1252N(u"\u20AC5", "\x80" "5", 1); }, 1},
        {[] { return UStrCompareWindows1252N(u"\u20AC", "\x80" "5", 2); }, -1},
        {[] { return UStrCompareWindows1252N(u"\u20AC", "\x81", 1); }, 1},
        {[] { return UStrCompareWindows1252N(u"", "", 0); }, 0},
        {[] { return UStrCompareNoCaseWindows1252N(u"\u0152UVRE", "\x9Cuvre", 5); }, 0},
        // The byte side lowers A-Z only: 0x8C stays the capital Œ.
        {[] { return UStrCompareNoCaseWindows1252N(u"\u0152uvre", "\x8Cuvre", 5); }, 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].compare(), cases[i].expected) << "case " << i;
}

TEST(BufferStringsTest, DecimalNumberText) {
    struct Parse {
        std::u16string text;
        int result;
        int32_t value;
    };
    // Parsing takes an optional sign and digits and stops at the first other character, so "+42x"
    // gives 42. Without a digit in that place the result is -1; a leading space is not skipped.
    // Values out of range are clamped and still return 0: 2147483648 becomes INT32_MAX.
    const Parse parses[] = {
        {u"-", -1, 0},          {u"+42x", 0, 42},          {u"-17", 0, -17},
        {u"abc", -1, 0},        {u"", -1, 0},              {u"007", 0, 7},
        {u"-2147483648", 0, INT32_MIN}, {u"2147483648", 0, INT32_MAX}, {u"99999999999999999999", 0, INT32_MAX},
        {u"-99999999999", 0, INT32_MIN}, {u" 5", -1, 0},
    };
    for (const Parse& p : parses) {
        // Starts at a value no row expects, so the check below shows that a failed parse stores 0
        // instead of leaving the variable alone.
        int32_t value = 99;
        EXPECT_EQ(UStrToInt(p.text.c_str(), &value), p.result) << std::string(p.text.begin(), p.text.end());
        EXPECT_EQ(value, p.value) << std::string(p.text.begin(), p.text.end());
    }

    char16_t buffer[24];
    // "-123" takes 4 units and its terminator a fifth, so 5 is the smallest capacity that works.
    EXPECT_EQ(UStrFromInt32(buffer, 5, -123), 0);
    EXPECT_EQ(std::u16string(buffer), u"-123");
    std::u16string(u"keep").copy(buffer, 5);
    // copy() transfers at most the 4 characters of the string and no terminator, so it is set by
    // hand.
    buffer[4] = 0;
    // Too small a capacity gives 22 here, not the 34 of the copies and appends, and the old text
    // stays.
    EXPECT_EQ(UStrFromInt32(buffer, 4, -123), 22);
    EXPECT_EQ(std::u16string(buffer), u"keep");
    EXPECT_EQ(UStrFromInt32(buffer, 12, INT32_MIN), 0);
    EXPECT_EQ(std::u16string(buffer), u"-2147483648");
    EXPECT_EQ(UStrFromInt32(nullptr, 12, 1), 22);

    // The text has 20 units, so 21 is just enough. The magnitude of INT64_MIN does not fit in
    // int64_t, so simply negating the value would overflow.
    EXPECT_EQ(std::u16string(UStrFromInt(buffer, 21, INT64_MIN)), u"-9223372036854775808");
    EXPECT_EQ(std::u16string(UStrFromInt(buffer, 21, 0)), u"0");
    // UStrFromInt has no result code; a number that does not fit leaves an empty string.
    EXPECT_EQ(std::u16string(UStrFromInt(buffer, 3, 1234)), u"");

    // Writes the digits without a terminator, so capacity 4 is enough for "-123" and the check has
    // to pass the length. When the number does not fit, the returned count is 0.
    EXPECT_EQ(WriteDecimalDigits(buffer, 4, -123), 4u);
    EXPECT_EQ(std::u16string(buffer, 4), u"-123");
    EXPECT_EQ(WriteDecimalDigits(buffer, 3, -123), 0u);
    EXPECT_EQ(WriteDecimalDigits(buffer, 19, INT64_MAX), 19u);
}

}  // namespace
