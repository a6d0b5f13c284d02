// ustring: code point editing, lenient UTF-8, comparisons, searches and host strings.
#include "framework/text/ustring.h"

#include <gtest/gtest.h>

#include "host/core/pm_stream.h"

namespace {

// Most tests here run a table of edge cases over a short fixed string and check exact results, so
// return values such as a unit difference or a clamped index are part of what is pinned down.
// Editing by code point counts a surrogate pair as one position, while comparisons and searches
// take positions and counts in UTF-16 units. Positions and counts beyond the end are cut to the
// string and are not errors. The last test sends the units through memory streams and back.
const ustring kMixed = std::u16string{u'a', 0xD83D, 0xDE00, u'b', 0xDC00, 0xD800};

TEST(UstringTest, CodePointAt) {
    // Indexes count code points, so the pair D83D DE00 is the single entry 1 and 'b' is entry 2.
    // The unpaired surrogates still take one position each: the low one at 3 reads as -1, the high
    // one at 4 as its own value. Entries 5 and 6 are past the end.
    const int32_t expected[] = {'a', 0x1F600, 'b', -1, 0xD800, -1, -1};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(CodePointAt(kMixed, i), expected[i]) << i;
    EXPECT_EQ(CodePointAt(ustring(), 0), -1);
}

TEST(UstringTest, EraseAndInsertCodePoints) {
    struct Case {
        const char* name;
        void (*edit)(ustring&);
        std::u16string expected;
    };
    // The subject holds three code points in four units, so position 3 is already the end: erasing
    // there removes nothing, and inserting at 10 appends. Values that are not valid code points,
    // surrogates included, insert nothing at all.
    const Case cases[] = {
        {"erase a pair", [](ustring& s) { s.EraseCodePoints(1, 1); }, u"ab"},
        {"erase past the end", [](ustring& s) { s.EraseCodePoints(1, 99); }, u"a"},
        {"erase from past the end", [](ustring& s) { s.EraseCodePoints(3, 1); }, u"a\U0001F600b"},
        {"erase nothing", [](ustring& s) { s.EraseCodePoints(0, 0); }, u"a\U0001F600b"},
        {"insert pairs", [](ustring& s) { s.InsertCodePoints(2, 2, 0x1F601); }, u"a\U0001F600\U0001F601\U0001F601b"},
        {"insert at the start", [](ustring& s) { s.InsertCodePoints(0, 1, 'z'); }, u"za\U0001F600b"},
        {"insert past the end", [](ustring& s) { s.InsertCodePoints(10, 3, '!'); }, u"a\U0001F600b!!!"},
        {"insert a surrogate value", [](ustring& s) { s.InsertCodePoints(0, 1, 0xD800); }, u"a\U0001F600b"},
        {"insert above U+10FFFF", [](ustring& s) { s.InsertCodePoints(0, 1, 0x110000); }, u"a\U0001F600b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ustring s(u"a\U0001F600b");
        c.edit(s);
        EXPECT_EQ(s, c.expected);
    }
}

TEST(UstringTest, ReplaceWithUtf8TakesBadBytesAlone) {
    struct Case {
        std::u16string initial;
        std::size_t position, count;
        std::string utf8;
        std::u16string expected;
    };
    // A byte that is not part of a well-formed sequence becomes the code point of the same value,
    // so E9 alone gives U+00E9. Decoding then resumes at the next byte, which is why a rejected
    // three-byte sequence yields three characters. An empty replacement is a plain erase.
    const Case cases[] = {
        {u"", 0, 0, "caf\xE9", u"caf\u00E9"},
        {u"", 0, 0, "caf\xC3\xA9", u"caf\u00E9"},
        {u"[xx]", 1, 2, "\xF0\x9F\x98\x80", u"[\U0001F600]"},
        {u"", 0, 0, "\xF0\x9F\x98!", u"\u00F0\u009F\u0098!"},   // cut short: each byte alone
        {u"", 0, 0, "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},      // an encoded surrogate
        {u"", 0, 0, "\xC0\xAF", u"\u00C0\u00AF"},                // overlong
        {u"ab", 1, 99, "Z", u"aZ"},
        {u"ab", 7, 1, "Z", u"abZ"},
        {u"ab", 0, 1, "", u"b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        ustring s(c.initial);
        s.ReplaceWithUtf8(c.position, c.count, c.utf8.data(), c.utf8.size());
        EXPECT_EQ(s, c.expected);
    }
}

TEST(UstringTest, AppendUnitsAndToPMString) {
    ustring s(u"ab");
    s.AppendUnits(u"cdef", 2);
    // A null pointer appends nothing even with a nonzero count, so the two units from the line
    // before are all that was added.
    s.AppendUnits(nullptr, 3);
    EXPECT_EQ(s, u"abcd");
    const PMString host = ustring(u"x\U0001F600").ToPMString();
    EXPECT_EQ(host.Units(), u"x\U0001F600");
    EXPECT_FALSE(host.IsTranslatable());
}

TEST(UstringTest, ByteComparisons) {
    const ustring s(u"Hello \u00C9t\u00E9 \U0001F600");
    struct Case {
        std::size_t position, count;
        std::string bytes;
        // The same range goes through both comparisons: latin1 is the exact one, noCaseBytes
        // ignores case.
        int latin1, noCaseBytes;
    };
    // The É at 6 shows the two sides being lowered differently. Against byte C9 the unit becomes
    // E9 while the byte stays C9, so the result is 1; against byte E9 both are E9 and the result
    // is 0.
    const Case cases[] = {
        {0, 5, "Hello", 0, 0},
        {0, 5, "hello", -1, 0},
        {0, 5, "Hell", 1, 1},         // units remain
        {0, 5, "Hello!", -1, -1},     // bytes remain
        {6, 3, "\xC9t\xE9", 0, 1},     // the host lowers the unit É, the C library leaves the byte alone
        {6, 3, "\xE9T\xE9", -1, 0},
        {10, 2, "??", 1, 1},           // a surrogate unit
        {20, 5, "", 0, 0},             // past the end: an empty range
        {20, 5, "x", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(s.CompareLatin1(c.position, c.count, c.bytes.data(), c.bytes.size()), c.latin1);
        EXPECT_EQ(s.CompareNoCaseBytes(c.position, c.count, c.bytes.data(), c.bytes.size()), c.noCaseBytes);
    }
}

TEST(UstringTest, UnitComparisons) {
    const ustring s(u"\u0152uvre \u20AC \U0001F600");
    struct Case {
        std::size_t position, count;
        std::u16string units;
        int noCase, wide1252;
    };
    // In code page 1252 the value 8C is Œ. Only CompareNoCaseWide1252 translates it, so it finds
    // equality, whereas CompareNoCase returns the raw difference 0x153 - 0x8C = 199.
    const std::u16string oeuvre1252 = {0x8C, u'U', u'V', u'R', u'E'};
    const Case cases[] = {
        {0, 5, u"\u0153UVRE", 0, 0},         // the pattern's 0x153 is above 255: itself, lowered
        {0, 5, oeuvre1252, 0x153 - 0x8C, 0},
        {6, 1, std::u16string{0x80}, 0x20AC - 0x80, 0},
        {0, 5, u"\u0153uv", 1, 1},            // no difference over the shorter length: the longer is larger
        {0, 3, u"\u0153uvre", -1, -1},
        {8, 2, u"\U0001F600", 0, 1},          // a surrogate unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const int noCase = s.CompareNoCase(c.position, c.count, c.units.data(), c.units.size());
        EXPECT_EQ(noCase, c.noCase);
        EXPECT_EQ(s.CompareNoCaseWide1252(c.position, c.count, c.units.data(), c.units.size()), c.wide1252);
    }
}

TEST(UstringTest, Searches) {
    // Eight units, with "ab" in some casing at 0, 3 and 6. FindLatin1 respects case, so "ab" is
    // found only at 3, while FindNoCase accepts all three.
    const ustring s(u"Ab ab AB");
    EXPECT_EQ(s.FindLatin1("ab", 2, 0), 3);
    EXPECT_EQ(s.FindLatin1("ab", 2, 4), -1);
    EXPECT_EQ(s.FindLatin1("AB", 2, 1), 6);
    EXPECT_EQ(s.FindLatin1("", 0, 3), 3);
    // An empty pattern matches at the start position, limited to the length 8.
    EXPECT_EQ(s.FindLatin1("", 0, 99), 8);
    // The 'B' at 7 matches the first character, but the rest of the pattern runs past the end, so
    // there is no match.
    EXPECT_EQ(s.FindLatin1("B x", 3, 0), -1);
    EXPECT_EQ(s.FindNoCase(u"aB", 2, 0), 0);
    EXPECT_EQ(s.FindNoCase(u"aB", 2, 1), 3);
    EXPECT_EQ(s.FindNoCase(u"aB", 2, 7), -1);
    EXPECT_EQ(s.FindNoCase(u"", 0, 5), 5);
    EXPECT_EQ(s.FindNoCase(u"", 0, 50), 8);
    EXPECT_EQ(ustring(u"\u00C9T\u00C9").FindNoCase(u"t\u00E9", 2, 0), 1);
}

// Through the host's memory streams: a 32-bit unit count and the units, little-endian.
TEST(UstringTest, ReadWriteThroughHostStreams) {
    const ustring text(u"h\u00E9\U0001F600");
    InterfacePtr<IPMStream> writer(StreamUtil::CreateMemoryStreamWrite());
    // ReadWrite serves both directions and the stream decides which, so it is called on a
    // temporary copy of the const text.
    ustring(text).ReadWrite(writer);
    const std::string bytes = StreamUtil::GetMemoryStreamBytes(writer);
    // The explicit length 12 is needed because the bytes contain zeros: 4 for the count and 8 for
    // the four units, the surrogate pair counting as two.
    EXPECT_EQ(bytes, std::string("\x04\0\0\0h\0\xE9\0\x3D\xD8\0\xDE", 12));

    ustring read(u"previous");
    InterfacePtr<IPMStream> reader(StreamUtil::CreateMemoryStreamRead(bytes));
    read.ReadWrite(reader);
    EXPECT_EQ(read, text);
    EXPECT_EQ(reader->GetStreamState(), kStreamStateGood);

    ustring cut(u"previous");
    // Seven bytes hold the count and one and a half units. The short read must leave an empty
    // string, neither the old text nor the part that arrived, and the stream must report the
    // failure.
    InterfacePtr<IPMStream> cutReader(StreamUtil::CreateMemoryStreamRead(bytes.substr(0, 7)));
    cut.ReadWrite(cutReader);
    EXPECT_EQ(cut, u"");
    EXPECT_NE(cutReader->GetStreamState(), kStreamStateGood);

    ustring untouched(u"x");
    untouched.ReadWrite(nullptr);
    EXPECT_EQ(untouched, u"x");
}

}  // namespace
