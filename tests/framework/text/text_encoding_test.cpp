// Text encodings: the edge cases of the converters and codecs, in-place conversions, and
// agreement with Python's codecs over every byte and a generated corpus.
#include "framework/text/text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the conversions between byte encodings and UTF-16 with hand-written edge cases, with
// source and destination in one buffer, and against case files generated by Python's codecs.
// ToUtf16 and FromUtf16 run a conversion twice, first without a destination to learn the size and
// then into a buffer of that size, so the measuring and writing passes are compared as well. A
// result of 0 stands for a refused source as well as for an empty one, and both come back as an
// empty string. This constant picks the expected bytes where they depend on the byte order of the
// machine.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Asks for the number of units with a null destination, then converts into a string of that
// length. For "x" and a four-byte UTF-8 sequence the first call gives 3, one unit and a surrogate
// pair.
std::u16string ToUtf16(const std::string& bytes, ZuTextEncoding encoding) {
    const std::size_t needed = ConvertToUtf16(nullptr, 0, bytes.data(), bytes.size(), encoding);
    std::u16string out(needed, u'\0');
    // A refused source ends here, so the second call sees only sources that the measuring call
    // accepted.
    if (needed == 0) return out;
    const std::size_t written = ConvertToUtf16(out.data(), out.size(), bytes.data(), bytes.size(), encoding);
    EXPECT_EQ(written, needed) << "measured and converted sizes differ";
    // The check above does not stop the test, so the string is cut to what was written and holds
    // no zero padding from the measured size.
    out.resize(written);
    return out;
}

// The counterpart of ToUtf16. The source is counted in units, but the capacity and the result are
// in bytes even for the two-byte and four-byte encodings: one pair measured for UTF-32 gives 4.
std::string FromUtf16(const std::u16string& units, ZuTextEncoding encoding) {
    const std::size_t needed = ConvertFromUtf16(nullptr, 0, encoding, units.data(), units.size());
    std::string out(needed, '\0');
    if (needed == 0) return out;
    const std::size_t written = ConvertFromUtf16(out.data(), out.size(), encoding, units.data(), units.size());
    EXPECT_EQ(written, needed) << "measured and converted sizes differ";
    out.resize(written);
    return out;
}

// ---- The edge cases ----

TEST(TextEncodingTest, ConvertToUtf16Cases) {
    struct Case {
        const char* name;
        std::string bytes;
        ZuTextEncoding encoding;
        std::u16string expected;  // empty: the conversion gives 0
    };
    // The length is passed because the text begins with a zero byte. Read with the high byte
    // first, the six bytes are 0041 D83D DE00; read with the low byte first, they are 4100 3DD8
    // 00DE.
    const std::string pairBytes("\x00\x41\xD8\x3D\xDE\x00", 6);
    // Encodings differ in how they treat bad input. A single bad UTF-8 sequence or an incomplete
    // unit refuses the whole source, so "caf" before a lone E9 is lost too. UTF-32 leaves out the
    // bad values and goes on, and the undefined Windows-1252 byte 0x81 becomes U+0000 without a
    // failure.
    const Case cases[] = {
        {"UTF-16 other order", pairBytes, kZuEncodingUtf16Swapped, u"\u0041\xD83D\xDE00"},
        {"UTF-16 machine order", pairBytes, kZuEncodingUtf16,
         kLittleEndian ? std::u16string{0x4100, 0x3DD8, 0x00DE} : std::u16string{0x0041, 0xD83D, 0xDE00}},
        {"UTF-16 odd byte count", std::string("\x41\x00\x42", 3), kZuEncodingUtf16, u""},
        {"UTF-8 with a lone E9 fails whole", "caf\xE9", kZuEncodingUtf8, u""},
        {"UTF-8 cut short", "ab\xE2\x82", kZuEncodingUtf8, u""},
        {"UTF-8 pair", "x\xF0\x9F\x98\x80", kZuEncodingUtf8, u"x\U0001F600"},
        {"Windows-1252 0x80 and 0x81", "\x80\x81", kZuEncodingWindows1252, std::u16string{0x20AC, 0x0000}},
        {"ASCII reads 128-255 as Windows-1252", "a\x80\xE9", kZuEncodingAscii, u"a\u20AC\u00E9"},
        {"Mac OS Roman 0xDB", "\xDB\x8E", kZuEncodingMacRoman, u"\u20AC\u00E9"},
        {"UTF-32 skips surrogates and values past U+10FFFF",
         std::string(kLittleEndian ? "A\0\0\0\0\xD8\0\0\0\0\x11\0\0\xF6\x01\0" : "\0\0\0A\0\0\xD8\0\0\x11\0\0\0\x01\xF6\0",
                     16),
         kZuEncodingUtf32, u"A\U0001F600"},
        {"UTF-32 other order", std::string(kLittleEndian ? "\0\0\0B\0\x01\xF6\0" : "B\0\0\0\0\xF6\x01\0", 8),
         kZuEncodingUtf32Swapped, u"B\U0001F600"},
        {"UTF-32 byte count not a multiple of 4", std::string("A\0\0\0B", 5), kZuEncodingUtf32, u""},
        {"no encoding", "abc", static_cast<ZuTextEncoding>(9), u""},
        {"no encoding 0", "abc", static_cast<ZuTextEncoding>(0), u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToUtf16(c.bytes, c.encoding), c.expected);
    }
}

TEST(TextEncodingTest, ConvertFromUtf16Cases) {
    struct Case {
        const char* name;
        std::u16string units;
        ZuTextEncoding encoding;
        std::string expected;  // empty: the conversion gives 0
    };
    // In the 8-bit encodings a pair counts as one character and gives one '?', and an unpaired
    // high surrogate gives '?' without swallowing the unit after it. A source that ends in a high
    // surrogate is refused whole. A lone low surrogate makes UTF-8 refuse the source, while UTF-32
    // passes it on as the value DC00.
    const Case cases[] = {
        {"e-acute in ASCII", u"\u00E9", kZuEncodingAscii, "?"},
        {"e-acute in Windows-1252", u"\u00E9", kZuEncodingWindows1252, "\xE9"},
        {"e-acute in Mac OS Roman", u"\u00E9", kZuEncodingMacRoman, "\x8E"},
        {"pair in ASCII", u"a\U0001F600b", kZuEncodingAscii, "a?b"},
        {"pair in Windows-1252", u"a\U0001F600b", kZuEncodingWindows1252, "a?b"},
        {"pair in Mac OS Roman", u"a\U0001F600b", kZuEncodingMacRoman, "a?b"},
        {"a lone high surrogate keeps the unit after it", std::u16string{0xD800, u'A'}, kZuEncodingWindows1252,
         "?A"},
        {"ends in a high surrogate", std::u16string{u'a', 0xD83D}, kZuEncodingWindows1252, ""},
        {"ends in a high surrogate (UTF-8)", std::u16string{u'a', 0xD83D}, kZuEncodingUtf8, ""},
        {"lone low surrogate (UTF-8)", std::u16string{u'a', 0xDC00, u'b'}, kZuEncodingUtf8, ""},
        {"euro in all UTF-8 lengths", u"A\u00E9\u20AC\U0001F600", kZuEncodingUtf8,
         "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"UTF-16 other order", u"A\u20AC", kZuEncodingUtf16Swapped,
         kLittleEndian ? std::string("\0A\x20\xAC", 4) : std::string("A\0\xAC\x20", 4)},
        {"UTF-32 pair and lone low", std::u16string{0xD83D, 0xDE00, 0xDC00}, kZuEncodingUtf32,
         kLittleEndian ? std::string("\0\xF6\x01\0\0\xDC\0\0", 8) : std::string("\0\x01\xF6\0\0\0\xDC\0", 8)},
        {"UTF-32 lone high surrogate keeps the unit after it", std::u16string{0xD800, u'A'}, kZuEncodingUtf32,
         kLittleEndian ? std::string("\0\xD8\0\0A\0\0\0", 8) : std::string("\0\0\xD8\0\0\0\0A", 8)},
        {"UTF-32 other order", u"A", kZuEncodingUtf32Swapped,
         kLittleEndian ? std::string("\0\0\0A", 4) : std::string("A\0\0\0", 4)},
        {"no encoding", u"abc", static_cast<ZuTextEncoding>(-1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromUtf16(c.units, c.encoding), c.expected);
    }
    EXPECT_EQ(ConvertFromUtf16(nullptr, 0, kZuEncodingUtf8, u"", 0), 0u);
}

TEST(TextEncodingTest, CapacityLimits) {
    // The array is larger than the capacities passed below, so the refusals come from the stated
    // capacity alone.
    char bytes[8];
    // UTF-8: the last code point may fill the capacity exactly, but not overflow it.
    EXPECT_EQ(ConvertFromUtf16(bytes, 4, kZuEncodingUtf8, u"a\u20AC", 2), 4u);
    // The text needs 1 + 3 = 4 bytes. With 3 the result is 0, not the one byte that would have
    // fitted.
    EXPECT_EQ(ConvertFromUtf16(bytes, 3, kZuEncodingUtf8, u"a\u20AC", 2), 0u);
    EXPECT_EQ(ConvertFromUtf16(bytes, 2, kZuEncodingWindows1252, u"abc", 3), 0u);
    // The capacity is in bytes: three units need 6, and two UTF-32 code points need 8, one more
    // than the 7 given below.
    EXPECT_EQ(ConvertFromUtf16(bytes, 5, kZuEncodingUtf16, u"abc", 3), 0u);
    EXPECT_EQ(ConvertFromUtf16(bytes, 7, kZuEncodingUtf32, u"ab", 2), 0u);
    char16_t units[4];
    EXPECT_EQ(ConvertToUtf16(units, 2, "abc", 3, kZuEncodingMacRoman), 0u);
    // The text needs three units. Two would hold the a and half of the pair, and that is refused
    // instead of splitting the pair.
    EXPECT_EQ(ConvertToUtf16(units, 2, "a\xF0\x9F\x98\x80", 5, kZuEncodingUtf8), 0u);
    EXPECT_EQ(ConvertToUtf16(units, 3, "a\xF0\x9F\x98\x80", 5, kZuEncodingUtf8), 3u);
    EXPECT_EQ(ConvertToUtf16(units, 1, "abcd", 4, kZuEncodingUtf16), 0u);

    char32_t codePoints[2];
    // Capacity 0 asks for the size even with a destination given: three units hold two code
    // points. Capacity 1 is then a real limit and gives 0.
    EXPECT_EQ(Utf16ToUtf32(codePoints, 0, u"a\U0001F600", 3), 2u);
    EXPECT_EQ(Utf16ToUtf32(codePoints, 1, u"a\U0001F600", 3), 0u);
    ASSERT_EQ(Utf16ToUtf32(codePoints, 2, u"a\U0001F600", 3), 2u);
    EXPECT_EQ(codePoints[0], U'a');
    EXPECT_EQ(codePoints[1], U'\U0001F600');
}

TEST(TextEncodingTest, CodePointCodecs) {
    char buffer[4];
    // Three results have to be told apart: the needed length when the capacity is 0, 0 when a real
    // capacity is too small, and -1 for a value that is no valid code point.
    EXPECT_EQ(EncodeCodePointUtf8(buffer, 0, 0x20AC), 3);
    EXPECT_EQ(EncodeCodePointUtf8(buffer, 2, 0x20AC), 0);
    EXPECT_EQ(EncodeCodePointUtf8(buffer, 4, 0xD800), -1);
    EXPECT_EQ(EncodeCodePointUtf8(buffer, 4, 0x110000), -1);
    EXPECT_EQ(EncodeCodePointUtf8(buffer, 4, -5), -1);
    ASSERT_EQ(EncodeCodePointUtf8(buffer, 4, 0x10FFFF), 4);
    EXPECT_EQ(std::string(buffer, 4), "\xF4\x8F\xBF\xBF");

    struct Decode {
        std::string bytes;
        int32_t codePoint;
        std::size_t consumed;
    };
    // The decoder judges the first sequence and nothing after it, so "A" followed by FF still
    // gives 'A' with one byte consumed. An overlong form, a surrogate, a value above U+10FFFF, a
    // cut sequence and empty input all give -1 with 0 consumed.
    const Decode decodes[] = {
        {"\xC0\x80", -1, 0},         {"\xED\xA0\x80", -1, 0},     {"\xF4\x90\x80\x80", -1, 0},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4}, {"\xE2\x82", -1, 0},   {"A\xFF", 'A', 1},
        {"\xC3\xA9z", 0xE9, 2},      {"", -1, 0},
    };
    for (const Decode& d : decodes) {
        SCOPED_TRACE(::testing::PrintToString(d.bytes));
        // No decode consumes 99 bytes, so a failure that left the count unset would be noticed.
        std::size_t consumed = 99;
        EXPECT_EQ(Utf8DecodeCodePoint(d.bytes.data(), d.bytes.size(), &consumed), d.codePoint);
        EXPECT_EQ(consumed, d.consumed);
        EXPECT_EQ(Utf8DecodeCodePoint(d.bytes.data(), d.bytes.size(), nullptr), d.codePoint);
    }

    char16_t units[2] = {0, 0};
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, go on top of D800 and its lower
    // ten, 0x200, on top of DC00.
    EXPECT_EQ(Utf16EncodeCodePoint(units, 2, 0x1F600), 2u);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
    // Here 0 means either too little room or an invalid code point; the caller cannot tell which
    // from the result.
    EXPECT_EQ(Utf16EncodeCodePoint(units, 1, 0x1F600), 0u);
    EXPECT_EQ(Utf16EncodeCodePoint(units, 2, 0xDC00), 0u);
    EXPECT_EQ(Utf16EncodeCodePoint(units, 2, 0x110000), 0u);
    EXPECT_EQ(Utf16EncodeCodePoint(units, 1, 0xFFFF), 1u);
}

TEST(TextEncodingTest, UnitSizesAndEncodedLengths) {
    // The index is the encoding's number. The entries at both ends, 0 and 9, name no encoding and
    // have unit size 0.
    const std::size_t unitSizes[] = {0, 1, 1, 1, 1, 2, 2, 4, 4, 0};
    for (int code = 0; code <= 9; ++code)
        EXPECT_EQ(EncodingUnitSize(static_cast<ZuTextEncoding>(code)), unitSizes[code]) << code;

    struct Case {
        int32_t codePoint;
        std::size_t ascii, windows1252, macRoman, utf8, utf16, utf32;
    };
    // Lengths are in units of the encoding, not bytes: U+1F600 takes 4 in UTF-8, 2 in UTF-16 and 1
    // in UTF-32. A length of 0 means that it cannot be encoded. U+0081 has none in Windows-1252,
    // although decoding accepts the byte 0x81.
    const Case cases[] = {
        {'A', 1, 1, 1, 1, 1, 1},         {0xE9, 0, 1, 1, 2, 1, 1},       {0x20AC, 0, 1, 1, 3, 1, 1},
        {0xF8FF, 0, 0, 1, 3, 1, 1},      {0x2122, 0, 1, 1, 3, 1, 1},     {0x4E2D, 0, 0, 0, 3, 1, 1},
        {0x1F600, 0, 0, 0, 4, 2, 1},     {0xD800, 0, 0, 0, 0, 0, 0},     {0x110000, 0, 0, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0, 0, 0},          {0x81, 0, 0, 0, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        EXPECT_EQ(EncodedLengthOfCodePoint(c.codePoint, kZuEncodingAscii), c.ascii);
        EXPECT_EQ(EncodedLengthOfCodePoint(c.codePoint, kZuEncodingWindows1252), c.windows1252);
        EXPECT_EQ(EncodedLengthOfCodePoint(c.codePoint, kZuEncodingMacRoman), c.macRoman);
        EXPECT_EQ(EncodedLengthOfCodePoint(c.codePoint, kZuEncodingUtf8), c.utf8);
        EXPECT_EQ(EncodedLengthOfCodePoint(c.codePoint, kZuEncodingUtf16Swapped), c.utf16);
        EXPECT_EQ(EncodedLengthOfCodePoint(c.codePoint, kZuEncodingUtf32), c.utf32);
        EXPECT_EQ(EncodedLengthOfCodePoint(c.codePoint, static_cast<ZuTextEncoding>(12)), 0u);
    }
    // The second argument is what comes back when the code point has no byte. In the Mac OS Roman
    // table 0xDB belongs to the euro sign, which leaves U+00A4 without one.
    EXPECT_EQ(CodePointToAscii(0xE9, '#'), '#');
    EXPECT_EQ(CodePointToWindows1252(0x20AC, '#'), 0x80);
    EXPECT_EQ(CodePointToWindows1252(0x1F600, '#'), '#');
    EXPECT_EQ(CodePointToMacRoman(0x20AC, '#'), 0xDB);
    EXPECT_EQ(CodePointToMacRoman(0x00A4, '#'), '#');
}

// ---- In place ----

TEST(TextEncodingTest, InPlaceToUtf16FromEightBitAndUtf32) {
    // The bytes sit at the start of the buffer that receives the units.
    char16_t buffer[8] = {};
    // Four bytes become four units in the same place. Working from the front would write unit 0
    // over bytes 0 and 1 before byte 1 had been read.
    std::memcpy(buffer, "\x80z\xE9\xDB", 4);
    ASSERT_EQ(ConvertToUtf16(buffer, 8, buffer, 4, kZuEncodingWindows1252), 4u);
    EXPECT_EQ(std::u16string(buffer, 4), u"\u20ACz\u00E9\u00DB");
    // The first conversion overwrote the bytes, so they are put back before the second encoding
    // reads them.
    std::memcpy(buffer, "\x80z\xE9\xDB", 4);
    ASSERT_EQ(ConvertToUtf16(buffer, 8, buffer, 4, kZuEncodingMacRoman), 4u);
    EXPECT_EQ(std::u16string(buffer, 4), u"\u00C4z\u00C8\u20AC");

    const char32_t codePoints[] = {U'a', U'\U0001F600', 0xD800, U'b'};
    std::memcpy(buffer, codePoints, sizeof codePoints);
    // From UTF-32 the text never outgrows its source: a pair takes the same four bytes as its code
    // point. The surrogate D800 is left out, so sixteen bytes become four units.
    ASSERT_EQ(ConvertToUtf16(buffer, 8, buffer, sizeof codePoints, kZuEncodingUtf32), 4u);
    EXPECT_EQ(std::u16string(buffer, 4), u"a\U0001F600b");
}

TEST(TextEncodingTest, InPlaceFromUtf16ToEightBitAndUtf32) {
    char16_t buffer[12] = {u'\u20AC', u'x', 0xD83D, 0xDE00, u'\u00E9'};
    // Five units shrink to four bytes because the pair becomes a single '?'.
    ASSERT_EQ(ConvertFromUtf16(buffer, sizeof buffer, kZuEncodingWindows1252, buffer, 5), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 4), "\x80x?\xE9");

    // UTF-32 needs up to twice the room: the code points are written from the last backwards.
    const char16_t units[] = {u'a', 0xD83D, 0xDE00, 0xDC01, u'\u20AC', 0xDBFF, 0xDFFF};
    std::memcpy(buffer, units, sizeof units);
    // The seven units hold five code points: a, a pair, the lone DC01, the euro sign and another
    // pair. That is 14 bytes growing to 20 within the 24 of the buffer.
    ASSERT_EQ(ConvertFromUtf16(buffer, sizeof buffer, kZuEncodingUtf32, buffer, 7), 20u);
    char32_t codePoints[5];
    std::memcpy(codePoints, buffer, sizeof codePoints);
    const char32_t expected[] = {U'a', U'\U0001F600', 0xDC01, U'\u20AC', U'\U0010FFFF'};
    EXPECT_TRUE(std::equal(std::begin(codePoints), std::end(codePoints), std::begin(expected)));

    std::memcpy(buffer, units, sizeof units);
    // This function counts its capacity in code points: the 24 bytes of the buffer are room for 6.
    ASSERT_EQ(Utf16ToUtf32(reinterpret_cast<char32_t*>(buffer), 6, buffer, 7), 5u);
}

TEST(TextEncodingTest, OverlappingUtf8GoesThroughATemporaryBuffer) {
    // The UTF-8 form is longer than the units it overwrites.
    alignas(char16_t) char buffer[32] = {};
    const std::u16string text = u"\u20AC\u20ACab\U0001F600";
    std::memcpy(buffer, text.data(), text.size() * 2);
    const auto* source = reinterpret_cast<const char16_t*>(buffer);
    // Written from the front, the first euro sign would take three bytes and spoil the second unit
    // before it was read.
    ASSERT_EQ(ConvertFromUtf16(buffer, sizeof buffer, kZuEncodingUtf8, source, text.size()), 12u);
    EXPECT_EQ(std::string(buffer, 12), "\xE2\x82\xAC\xE2\x82\xAC" "ab\xF0\x9F\x98\x80");

    // UTF-8 into units starting at the same place, and one unit further on.
    for (std::size_t offset : {0u, 1u}) {
        char16_t units[16] = {};
        const std::string utf8 = "caf\xC3\xA9 \xE2\x82\xAC";
        // With offset 1 the first units fall clear of unread text, but the unit for f covers bytes
        // 4 and 5, and byte 5 is the C3 that comes next. With offset 0 the very first unit already
        // covers the unread a.
        std::memcpy(reinterpret_cast<char*>(units) + offset * 2, utf8.data(), utf8.size());
        ASSERT_EQ(ConvertToUtf16(units, 16, reinterpret_cast<char*>(units) + offset * 2, utf8.size(),
                                 kZuEncodingUtf8),
                  6u);
        EXPECT_EQ(std::u16string(units, 6), u"caf\u00E9 \u20AC");
    }

    // Windows-1252 bytes behind the start of the destination.
    char16_t units[8] = {};
    // This is the reverse of the case at the start of the buffer. Written from the back, the last
    // unit would cover bytes 4 and 5 and destroy the b in byte 4, so the direction has to depend
    // on where the source lies.
    std::memcpy(reinterpret_cast<char*>(units) + 3, "ab\x80", 3);
    ASSERT_EQ(ConvertToUtf16(units, 8, reinterpret_cast<char*>(units) + 3, 3, kZuEncodingWindows1252), 3u);
    EXPECT_EQ(std::u16string(units, 3), u"ab\u20AC");
}

// ---- Agreement with Python's codecs ----

std::vector<std::vector<std::string>> ReadCases(const std::string& name) {
    std::ifstream in(std::string(VC_CODEC_CASES_DIR "/") + name);
    // A missing file is recorded as a failure but does not stop the caller, which gets an empty
    // list. The callers' own checks on sizes and entries end the test.
    EXPECT_TRUE(in.good()) << "missing generated cases " << name;
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        // Fields are separated by white space, so a blank line gives an empty list and fails the
        // callers' check of the field count.
        for (std::string word; fields >> word;) words.push_back(word);
        lines.push_back(std::move(words));
    }
    return lines;
}

// The text must begin with hexadecimal digits, because std::stoul throws otherwise. Callers test
// for the "-" placeholder first.
uint32_t Hex(const std::string& text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 16)); }

// Takes two digits per byte: E282AC gives the three bytes E2 82 AC.
std::string HexBytes(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<char>(Hex(text.substr(i, 2))));
    return bytes;
}

// Takes units separated by commas: D83D,DE00 gives a pair.
std::u16string HexUnits(const std::string& text) {
    std::u16string units;
    std::istringstream in(text);
    for (std::string unit; std::getline(in, unit, ',');) units.push_back(static_cast<char16_t>(Hex(unit)));
    return units;
}

// Ties a case file to the two directions of one 8-bit encoding. The second argument of the
// function is the byte to return when the code point has none.
struct SingleByteCodec {
    const char* file;
    ZuTextEncoding encoding;
    uint8_t (*fromCodePoint)(int32_t, uint8_t);
    std::map<int, char16_t> exceptions;  // bytes where the framework's table departs from Python's
};

TEST(TextEncodingCodecsTest, EightBitTablesAgreeWithPython) {
    // An exception with value 0 is a byte that decodes to U+0000 and that no code point is
    // expected to encode to. The others name the character that the table holds for that byte.
    const SingleByteCodec codecs[] = {
        {"cp1252.txt", kZuEncodingWindows1252, CodePointToWindows1252,
         {{0x81, 0}, {0x8D, 0}, {0x8F, 0}, {0x90, 0}, {0x9D, 0}}},
        {"mac_roman.txt", kZuEncodingMacRoman, CodePointToMacRoman,
         {{0xDB, 0x20AC}, {0xBD, 0x03A9}, {0xCA, 0x00A0}, {0xF0, 0xF8FF}}},
        {"ascii.txt", kZuEncodingAscii, CodePointToAscii, {}},
    };
    std::string allBytes;
    for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
    for (const SingleByteCodec& codec : codecs) {
        SCOPED_TRACE(codec.file);
        std::map<int, char16_t> decodes;
        std::map<int32_t, int> encodes;
        for (const auto& line : ReadCases(codec.file)) {
            ASSERT_EQ(line.size(), 3u);
            // Lines marked D map a byte to a code point; the rest map a code point to a byte.
            if (line[0] == "D") decodes[static_cast<int>(Hex(line[1]))] = static_cast<char16_t>(Hex(line[2]));
            else encodes[static_cast<int32_t>(Hex(line[1]))] = static_cast<int>(Hex(line[2]));
        }
        // All 256 bytes are decoded in one call, so unit b belongs to byte b. The size is asserted
        // because the loop indexes by it.
        const std::u16string units = ToUtf16(allBytes, codec.encoding);
        ASSERT_EQ(units.size(), 256u);
        std::vector<int32_t> exceptionCodePoints;
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(b);
            if (auto it = codec.exceptions.find(b); it != codec.exceptions.end()) {
                EXPECT_EQ(units[b], it->second);
                // Both the table's character and Python's are set aside, since the two sides may
                // disagree on either when encoding.
                if (it->second != 0) exceptionCodePoints.push_back(it->second);
                if (decodes.count(b)) exceptionCodePoints.push_back(decodes[b]);
            } else if (codec.encoding == kZuEncodingAscii) {
                EXPECT_EQ(units[b], ToUtf16(std::string(1, static_cast<char>(b)), kZuEncodingWindows1252)[0]);
            } else {
                ASSERT_TRUE(decodes.count(b)) << "Python leaves this byte undefined";
                EXPECT_EQ(units[b], decodes[b]);
            }
        }
        // The range runs past both ends of Unicode to show that negative and too large values get
        // no byte.
        for (int32_t cp = -2; cp <= 0x110001; ++cp) {
            if (std::find(exceptionCodePoints.begin(), exceptionCodePoints.end(), cp) != exceptionCodePoints.end()) {
                continue;
            }
            const auto it = encodes.find(cp);
            // 0x100 lies outside a byte and so can stand for "no byte".
            const int expected = it == encodes.end() ? 0x100 : it->second;
            // Two fallbacks tell "no byte" from a byte.
            const uint8_t a = codec.fromCodePoint(cp, 1), b = codec.fromCodePoint(cp, 2);
            // A code point with a byte gives the same result twice, as the euro sign gives 0x80 in
            // Windows-1252. One without gives 1 and then 2. With a single fallback of 1, a missing
            // byte would look like U+0001.
            const int got = a == b ? a : 0x100;
            ASSERT_EQ(got, expected) << "code point " << std::hex << cp;
        }
        // Covers characters that the sweep skipped: they must encode to the exceptional byte, as
        // U+20AC must give 0xDB in Mac OS Roman.
        for (const auto& [b, cp] : codec.exceptions)
            if (cp != 0) {
                EXPECT_EQ(codec.fromCodePoint(cp, '#'), b);
            }
    }
}

TEST(TextEncodingCodecsTest, Utf8DecoderAgreesWithPythonStrictUtf8) {
    // The fields are the bytes, the first code point, the number of bytes it consumed, and the
    // units of the whole text. A "-" marks a refusal.
    const auto cases = ReadCases("utf8.txt");
    ASSERT_GT(cases.size(), 100000u);
    std::size_t valid = 0, invalid = 0;
    for (const auto& line : cases) {
        ASSERT_EQ(line.size(), 4u);
        const std::string bytes = HexBytes(line[0]);
        std::size_t consumed = 99;
        // The first code point and the whole text are checked apart, because a text can start well
        // and still be refused for a later byte.
        const int32_t first = Utf8DecodeCodePoint(bytes.data(), bytes.size(), &consumed);
        ASSERT_EQ(first, line[1] == "-" ? -1 : static_cast<int32_t>(Hex(line[1]))) << line[0];
        ASSERT_EQ(consumed, Hex(line[2])) << line[0];

        const std::u16string expected = line[3] == "-" ? std::u16string() : HexUnits(line[3]);
        ASSERT_EQ(ToUtf16(bytes, kZuEncodingUtf8), expected) << line[0];
        (line[3] == "-" ? invalid : valid)++;
    }
    // Demands plenty of both kinds, so that a one-sided case file does not pass.
    EXPECT_GT(valid, 10000u);
    EXPECT_GT(invalid, 10000u);
}

TEST(TextEncodingCodecsTest, EncodersFromUtf16AgreeWithPython) {
    // The fields are the units, then their UTF-8, ASCII, Windows-1252 and Mac OS Roman bytes. A
    // "-" in the UTF-8 field marks units that cannot be encoded.
    const auto cases = ReadCases("utf16.txt");
    ASSERT_GE(cases.size(), 5000u);
    const ZuTextEncoding eightBit[] = {kZuEncodingAscii, kZuEncodingWindows1252, kZuEncodingMacRoman};
    for (const auto& line : cases) {
        ASSERT_EQ(line.size(), 5u);
        const std::u16string units = HexUnits(line[0]);
        // A source that ends in a high surrogate is refused; Python writes a '?' for it.
        const bool endsInHigh = IsHighSurrogate(units.back());
        ASSERT_EQ(FromUtf16(units, kZuEncodingUtf8), line[1] == "-" ? std::string() : HexBytes(line[1])) << line[0];
        // The order of the array has to match the fields: k = 1 is Windows-1252 and reads field 3.
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(FromUtf16(units, eightBit[k]), endsInHigh ? std::string() : HexBytes(line[2 + k]))
                << line[0] << " encoding " << eightBit[k];
        // Only text that UTF-8 accepts can make the way back, since the 8-bit forms lose
        // characters to '?'.
        if (line[1] != "-") {
            const std::string utf8 = HexBytes(line[1]);
            ASSERT_EQ(ToUtf16(utf8, kZuEncodingUtf8), units) << line[0];
        }
    }
}

}  // namespace
