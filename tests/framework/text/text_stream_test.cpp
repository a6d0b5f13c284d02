// Text streams: decoding with byte-order marks and guesses, line ends, encoding, lines, steps
// back, encoding switches, the fallback stream and a corpus written by Python's codecs.
#include "framework/text/text_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/framework/text/stream_test_support.h"

namespace {

using namespace std::string_literals;

// Runs text streams over agents in memory and checks the characters or bytes that come out, along
// with the stream's status, encoding, fixed flag and counts. Reading tests put bytes in an agent
// and pull code points until -1; writing tests collect the bytes that the stream hands to a sink.
// A stream carries its position, encoding and status from call to call, so the order of steps
// matters wherever one stream is used more than once, and a failed stream reads nothing until its
// status is cleared. The last test reads files from a generated corpus.
constexpr int32_t kFFFD = 0xFFFD;

// One input with the setup of the stream and the state expected once it has been read to the end.
struct DecodeCase {
    const char* name;
    std::string bytes;
    // The agent's encoding before the first read; a mark or a guess may replace it.
    ZuTextEncoding start;
    bool detect;
    int32_t mode;
    std::vector<int32_t> expected;
    ZuTextEncoding encoding;  // afterwards
    // True when a mark or a guess settled the encoding, and also after a valid four-byte sequence
    // in a UTF-8 stream.
    bool fixed;
    // Counts malformed input, not U+FFFD as such: the undefined Windows-1252 byte 0x81 reads as
    // U+FFFD and adds nothing.
    int32_t replacements;
};

// FF FE begins two marks, so the bytes after it decide: with 00 00 it is the UTF-32 mark, while FF
// FE 00 01 is a UTF-16 mark followed by U+0100. Without a mark, a zero byte beside an A is enough
// to guess UTF-16 from Windows-1252, but a stream that starts in UTF-32 makes no guess.
TEST(TextStreamTest, DecodesMarksGuessesAndEncodings) {
    using V = std::vector<int32_t>;
    // Streams in an 8-bit encoding still read a valid UTF-8 sequence as one character: C3 A9 gives
    // U+00E9, while the cut sequence E4 B8 gives two characters.
    const auto W = kZuEncodingWindows1252;
    // In UTF-8 a rejected sequence costs one U+FFFD per byte, so F4 90 80 80 gives four. In UTF-16
    // a high surrogate followed by A gives one U+FFFD and the A is kept. With folding, CR LF and a
    // lone LF both become 13, and CR CR LF becomes two line ends.
    const DecodeCase cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" "A", W, true, 0, V{'A'}, kZuEncodingUtf8, true, 0},
        {"UTF-16 guessed", "A\0B\0"s, W, true, 0, V{'A', 'B'}, kZuEncodingUtf16, true, 0},
        {"UTF-16 BE guessed", std::string("\0A", 2), W, true, 0, V{'A'}, kZuEncodingUtf16Swapped, true, 0},
        {"UTF-32 LE mark", std::string("\xFF\xFE\0\0A\0\0\0", 8), W, true, 0, V{'A'}, kZuEncodingUtf32, true, 0},
        {"UTF-16 LE mark", std::string("\xFF\xFE" "A\0", 4), W, true, 0, V{'A'}, kZuEncodingUtf16, true, 0},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0A", 4), W, true, 0, V{'A'}, kZuEncodingUtf16Swapped, true, 0},
        {"UTF-32 BE mark", std::string("\0\0\xFE\xFF\0\0\0A", 8), W, true, 0, V{'A'}, kZuEncodingUtf32Swapped, true, 0},
        {"mark alone", "\xEF\xBB\xBF", W, true, 0, V{}, kZuEncodingUtf8, true, 0},
        {"UTF-16 LE mark then a lone zero pair", std::string("\xFF\xFE\0\x01", 4), W, true, 0, V{0x100},
         kZuEncodingUtf16, true, 0},
        {"EF BB without BF", "\xEF\xBB" "A", W, true, 0, V{0xEF, 0xBB, 'A'}, W, false, 0},
        {"00 00 without a mark", std::string("\0\0\0A", 4), kZuEncodingUtf32Swapped, true, 0, V{'A'},
         kZuEncodingUtf32Swapped, false, 0},
        {"no guess beyond UTF-8", std::string("A\0\0\0", 4), kZuEncodingUtf32, true, 0, V{'A'}, kZuEncodingUtf32,
         false, 0},
        {"detection off", std::string("\xFF\xFE" "A\0", 4), W, false, 0, V{0xFF, 0xFE, 'A', 0}, W, false, 0},
        {"one byte", "A", W, true, 0, V{'A'}, W, false, 0},
        // 8-bit text with UTF-8 inside.
        {"1252 UTF-8 sequence", "\xC3\xA9", W, false, 0, V{0xE9}, W, false, 0},
        {"1252 byte", "\xE9", W, false, 0, V{0xE9}, W, false, 0},
        {"1252 undefined byte", "\x81", W, false, 0, V{kFFFD}, W, false, 0},
        {"1252 cut sequence", "\xE4\xB8", W, false, 0, V{0xE4, 0xB8}, W, false, 0},
        {"1252 table bytes", "\x80\x9F", W, false, 0, V{0x20AC, 0x178}, W, false, 0},
        {"Mac Roman never-lead byte", "\xD2\x80", kZuEncodingMacRoman, false, 0, V{0x201C, 0xC4},
         kZuEncodingMacRoman, false, 0},
        {"Mac Roman euro", "\xDB\xF0", kZuEncodingMacRoman, false, 0, V{0x20AC, 0xF8FF}, kZuEncodingMacRoman, false, 0},
        {"Mac Roman UTF-8", "\xC3\xA9", kZuEncodingMacRoman, false, 0, V{0xE9}, kZuEncodingMacRoman, false, 0},
        {"ASCII high byte", "\xE9\xC3\xA9", kZuEncodingAscii, false, 0, V{0xE9, 0xE9}, kZuEncodingAscii, false, 0},
        // UTF-8.
        {"UTF-8 bad continuation", "\xC3" "A", kZuEncodingUtf8, false, 0, V{kFFFD, 'A'}, kZuEncodingUtf8, false, 1},
        {"UTF-8 four bytes", "\xF0\x9F\x98\x80", kZuEncodingUtf8, false, 0, V{0x1F600}, kZuEncodingUtf8, true, 0},
        {"UTF-8 overlong", "\xC0\xAF", kZuEncodingUtf8, false, 0, V{kFFFD, kFFFD}, kZuEncodingUtf8, false, 2},
        {"UTF-8 surrogate", "\xED\xA0\x80", kZuEncodingUtf8, false, 0, V{kFFFD, kFFFD, kFFFD}, kZuEncodingUtf8,
         false, 3},
        {"UTF-8 above U+10FFFF", "\xF4\x90\x80\x80", kZuEncodingUtf8, false, 0, V{kFFFD, kFFFD, kFFFD, kFFFD},
         kZuEncodingUtf8, false, 4},
        {"UTF-8 cut at the end", "x\xE4\xB8", kZuEncodingUtf8, false, 0, V{'x', kFFFD, kFFFD}, kZuEncodingUtf8, false, 2},
        // UTF-16 and UTF-32.
        {"UTF-16 pair", "\x3D\xD8\x00\xDE"s, kZuEncodingUtf16, false, 0, V{0x1F600}, kZuEncodingUtf16, false, 0},
        {"UTF-16 lone low", std::string("\x00\xDE", 2), kZuEncodingUtf16, false, 0, V{kFFFD}, kZuEncodingUtf16, false, 1},
        {"UTF-16 odd byte", "A", kZuEncodingUtf16, false, 0, V{kFFFD}, kZuEncodingUtf16, false, 1},
        {"UTF-16 high then A", std::string("\x3D\xD8" "A\0", 4), kZuEncodingUtf16, false, 0, V{kFFFD, 'A'},
         kZuEncodingUtf16, false, 1},
        {"UTF-16 high at the end", "\x3D\xD8\x00"s, kZuEncodingUtf16, false, 0, V{kFFFD}, kZuEncodingUtf16, false, 1},
        {"UTF-16 BE pair", "\xD8\x3D\xDE\x00"s, kZuEncodingUtf16Swapped, false, 0, V{0x1F600}, kZuEncodingUtf16Swapped,
         false, 0},
        {"UTF-32 BE", std::string("\0\x01\xF6\0", 4), kZuEncodingUtf32Swapped, false, 0, V{0x1F600},
         kZuEncodingUtf32Swapped, false, 0},
        {"UTF-32 surrogate and too large", std::string("\0\xD8\0\0\0\0\x11\0", 8), kZuEncodingUtf32, false, 0,
         V{kFFFD, kFFFD}, kZuEncodingUtf32, false, 2},
        {"UTF-32 cut", std::string("A\0", 2), kZuEncodingUtf32, false, 0, V{kFFFD}, kZuEncodingUtf32, false, 1},
        // Line ends.
        {"fold CR LF", "a\r\nb", W, false, 1, V{'a', 13, 'b'}, W, false, 0},
        {"fold LF", "a\nb", W, false, 1, V{'a', 13, 'b'}, W, false, 0},
        {"fold CR CR LF", "\r\r\n", W, false, 1, V{13, 13}, W, false, 0},
        {"keep CR LF", "a\r\nb", W, false, 0, V{'a', 13, 10, 'b'}, W, false, 0},
        {"fold UTF-16 BE", std::string("\0\r\0\n", 4), kZuEncodingUtf16Swapped, false, 1, V{13},
         kZuEncodingUtf16Swapped, false, 0},
        {"fold UTF-16 partial LF", std::string("\r\0\nA", 4), kZuEncodingUtf16, false, 1, V{13, 0x410A},
         kZuEncodingUtf16, false, 0},
        {"fold UTF-32 LE", std::string("\r\0\0\0\n\0\0\0", 8), kZuEncodingUtf32, false, 1, V{13}, kZuEncodingUtf32,
         false, 0},
        {"fold after a mark", std::string("\xFE\xFF\0\r\0\n\0\n", 8), W, true, 1, V{13, 13}, kZuEncodingUtf16Swapped,
         true, 0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedMemoryAgent agent(c.bytes, c.start);
        ZuTextStream stream(&agent, c.mode);
        stream.SetDetectBOM(c.detect);
        // Reading has to come before the checks below, because marks and guesses are settled while
        // characters are read.
        EXPECT_EQ(ReadAll(stream), c.expected);
        // Running into the end sets both bits, the end and the failure to deliver a character.
        EXPECT_EQ(stream.GetStatus(), kZuStreamEnd | kZuStreamFail);
        EXPECT_EQ(stream.GetEncoding(), c.encoding);
        EXPECT_EQ(stream.IsEncodingFixed(), c.fixed);
        EXPECT_EQ(stream.ReplacementCount(), c.replacements);
    }
}

TEST(TextStreamTest, EncodesEachEncodingAndLineEnd) {
    struct Case {
        ZuTextEncoding encoding;
        int32_t mode;
        std::vector<int32_t> text;
        std::string bytes;
    };
    const auto W = kZuEncodingWindows1252;
    // Valid characters that the encoding lacks become '?', but values that are no code points,
    // such as -1 or D800, are dropped without touching the status. With mode 1 a CR is written as
    // CR LF, except in ASCII and Mac OS Roman, where it stays a CR. An LF is written as it is.
    const Case cases[] = {
        {W, 0, {0x20AC, 0x4E00, 0x1F600, 'A', 0xE9}, "\x80??A\xE9"},
        {W, 0, {0x81}, "?"},
        {kZuEncodingAscii, 0, {0xE9, 'a'}, "?a"},
        {kZuEncodingMacRoman, 0, {0x20AC, 0xE9, 0x2202}, "\xDB\x8E\xB6"},
        {kZuEncodingUtf8, 0, {0x1F600, 0xE9}, "\xF0\x9F\x98\x80\xC3\xA9"},
        {kZuEncodingUtf16, 0, {0x1F600}, "\x3D\xD8\x00\xDE"s},
        {kZuEncodingUtf16Swapped, 0, {'A'}, std::string("\0A", 2)},
        {kZuEncodingUtf32, 0, {0x1F600}, std::string("\0\xF6\x01\0", 4)},
        {kZuEncodingUtf32Swapped, 0, {0x1F600}, std::string("\0\x01\xF6\0", 4)},
        {W, 0, {-1, 0xD800, 0xDFFF, 0x110000, 'x'}, "x"},
        {W, 0, {13}, "\r"},
        {W, 1, {13}, "\r\n"},
        {kZuEncodingAscii, 1, {13}, "\r"},
        {kZuEncodingMacRoman, 1, {13}, "\r"},
        {kZuEncodingUtf8, 1, {13}, "\r\n"},
        {kZuEncodingUtf16, 1, {13}, std::string("\r\0\n\0", 4)},
        {kZuEncodingUtf16Swapped, 1, {13}, std::string("\0\r\0\n", 4)},
        {kZuEncodingUtf32, 1, {13}, std::string("\r\0\0\0\n\0\0\0", 8)},
        {kZuEncodingUtf32Swapped, 1, {13}, std::string("\0\0\0\r\0\0\0\n", 8)},
        {W, 1, {10}, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " mode " << c.mode << " " << c.bytes);
        ByteSinkAgent sink(c.encoding);
        ZuTextStream stream(&sink, c.mode);
        for (int32_t codePoint : c.text) stream.PutChar(codePoint);
        EXPECT_EQ(sink.bytes, c.bytes);
        EXPECT_EQ(stream.GetStatus(), 0);
    }
}

TEST(TextStreamTest, RefusedOutputMakesTheStreamBad) {
    // The A uses two of the three bytes, so the pair gets its first byte, 3D, through and is
    // refused at the second. What was already taken stays in the sink.
    ByteSinkAgent sink(kZuEncodingUtf16, 3);
    ZuTextStream stream(&sink, 0);
    stream.PutChar('A');
    stream.PutChar(0x1F600);  // the agent takes one of its four bytes
    EXPECT_EQ(stream.GetStatus(), kZuStreamBad);
    // A bad stream ignores further output.
    stream.PutChar('B');
    EXPECT_EQ(sink.bytes, std::string("A\0\x3D", 3));

    // Without an agent the stream is bad from the start. Its calls still return -1 or do nothing,
    // and the encoding reads as Windows-1252.
    ZuTextStream none(nullptr, 0);
    EXPECT_EQ(none.GetStatus(), kZuStreamBad);
    EXPECT_EQ(none.GetChar(), -1);
    none.PutChar('x');
    EXPECT_EQ(none.TellRead(), -1);
    EXPECT_EQ(none.GetEncoding(), kZuEncodingWindows1252);
}

TEST(TextStreamTest, ReadLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t capacity;
        std::u16string line;
        uint16_t status;
        int64_t count;
    };
    // The capacity is in units and includes the terminator. The delimiter is consumed and counted
    // but not stored, so "ab\rcd" gives "ab" and a count of 3, and "abc\r" just fits in 4. A pair
    // needs two units and is never split: with capacity 2 nothing is stored and the read fails. A
    // folded CR LF counts once.
    const Case cases[] = {
        {"too long", "abcd\r", 3, u"ab", kZuStreamFail, 2},
        {"empty input", "", 10, u"", kZuStreamEnd | kZuStreamFail, 0},
        {"a line", "ab\rcd", 10, u"ab", 0, 3},
        {"an empty line", "\rx", 10, u"", 0, 1},
        {"the last line", "cd", 10, u"cd", kZuStreamEnd | kZuStreamFail, 2},
        {"exactly full", "abc\r", 4, u"abc", 0, 4},
        {"a pair that fits", "\xF0\x9F\x98\x80\r", 3, u"\U0001F600", 0, 3},
        {"a pair that does not", "\xF0\x9F\x98\x80\r", 2, u"", kZuStreamFail, 0},
        {"CR LF folded", "ab\r\ncd", 10, u"ab", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedMemoryAgent agent(c.bytes, kZuEncodingUtf8);
        ZuTextStream stream(&agent, kZuFoldLineEnds);
        char16_t buffer[16];
        // The filler makes the comparison below depend on a terminator written in the right place.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        stream.ReadLine(buffer, c.capacity, '\r');
        EXPECT_EQ(std::u16string(buffer), c.line);
        EXPECT_EQ(stream.GetStatus(), c.status);
        EXPECT_EQ(stream.LastReadCount(), c.count);
    }
    OwnedMemoryAgent agent("ab\rcd\r", kZuEncodingUtf8);
    ZuTextStream stream(&agent, 0);
    char16_t buffer[8];
    stream.ReadLine(buffer, 8, '\r');
    // The second call goes on behind the first delimiter. It finds a delimiter of its own, so the
    // status stays 0 although the input is used up.
    stream.ReadLine(buffer, 8, '\r');
    EXPECT_EQ(std::u16string(buffer), u"cd");
    EXPECT_EQ(stream.GetStatus(), 0);
}

TEST(TextStreamTest, UngetCharStepsBackOverOneCharacter) {
    // The step back takes no size; the stream must find the start of the last character itself.
    struct Case {
        const char* name;
        std::string bytes;
        ZuTextEncoding encoding;
        int32_t mode;
        int reads;             // characters read before the step back
        int64_t position;      // the read position after it
        int32_t next;          // the character read again
    };
    // Positions are in bytes. After A and a pair the stream stands at 6 and steps back to 2, over
    // both halves. A low surrogate without a high one before it is a step of just two bytes, from
    // 4 to 2. A folded CR LF is one step, from 3 to 1, while unfolded the same bytes step from 3
    // to 2, over the LF alone.
    const Case cases[] = {
        {"UTF-16 pair", "A\0\x3D\xD8\x00\xDE"s, kZuEncodingUtf16, 0, 2, 2, 0x1F600},
        {"UTF-16 unit", "A\0B\0"s, kZuEncodingUtf16, 0, 2, 2, 'B'},
        {"UTF-16 low after a non-high", std::string("A\0\x00\xDE", 4), kZuEncodingUtf16, 0, 2, 2, 0xFFFD},
        {"UTF-16 BE pair", "\xD8\x3D\xDE\x00"s, kZuEncodingUtf16Swapped, 0, 1, 0, 0x1F600},
        {"CR LF folded", "a\r\nb", kZuEncodingWindows1252, 1, 2, 1, 13},
        {"lone LF folded", "a\nb", kZuEncodingWindows1252, 1, 2, 1, 13},
        {"CR LF unfolded", "a\r\nb", kZuEncodingWindows1252, 0, 3, 2, 10},
        {"UTF-16 CR LF folded", std::string("\r\0\n\0x\0", 6), kZuEncodingUtf16, 1, 1, 0, 13},
        {"UTF-8 sequence", "x\xE2\x82\xAC", kZuEncodingUtf8, 0, 2, 1, 0x20AC},
        {"UTF-8 four bytes", "\xF0\x9F\x98\x80", kZuEncodingUtf8, 0, 1, 0, 0x1F600},
        {"UTF-32", std::string("\0\0\0A\0\0\0B", 8), kZuEncodingUtf32Swapped, 0, 2, 4, 'B'},
        {"1252 byte", "x\xE9", kZuEncodingWindows1252, 0, 2, 1, 0xE9},
        {"1252 UTF-8 sequence", "x\xC3\xA9", kZuEncodingWindows1252, 0, 2, 1, 0xE9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedMemoryAgent agent(c.bytes, c.encoding);
        ZuTextStream stream(&agent, c.mode);
        // Keeps the stream in the encoding of the case, so the step back is tested for that
        // encoding.
        stream.SetDetectBOM(false);
        for (int i = 0; i < c.reads; ++i) ASSERT_NE(stream.GetChar(), -1);
        stream.UngetChar();
        // The count belongs to the last read, and stepping back resets it.
        EXPECT_EQ(stream.LastReadCount(), 0);
        EXPECT_EQ(stream.TellRead(), c.position);
        // Reading again must give the same character, which also holds for U+FFFD.
        EXPECT_EQ(stream.GetChar(), c.next);
    }
    OwnedMemoryAgent agent("x", kZuEncodingWindows1252);
    ZuTextStream stream(&agent, 0);
    // At the start this is no error: the status stays 0 and the first character can still be read.
    stream.UngetChar();  // nothing before the start
    EXPECT_EQ(stream.GetStatus(), 0);
    EXPECT_EQ(stream.GetChar(), 'x');
}

TEST(TextStreamTest, SetEncodingRespectsTheFixedEncoding) {
    {
        OwnedMemoryAgent agent(std::string("A\0\xE9\0", 4), kZuEncodingWindows1252);
        ZuTextStream stream(&agent, 0);
        // The guess is made by this first read and fixes the encoding, which is why the calls
        // below have no effect.
        EXPECT_EQ(stream.GetChar(), 'A');  // guessed UTF-16
        stream.SetEncoding(kZuEncodingWindows1252, false);
        EXPECT_EQ(stream.GetEncoding(), kZuEncodingUtf16);
        // Detection cannot be turned on again this way once the encoding is fixed.
        stream.SetDetectBOM(true);
        EXPECT_FALSE(stream.DetectsBOM());
        // The refused calls did not disturb the position: E9 00 is read as one UTF-16 unit.
        EXPECT_EQ(stream.GetChar(), 0xE9);
    }
    {
        OwnedMemoryAgent agent("\xEF\xBB\xBF" "a\xC3", kZuEncodingWindows1252);
        ZuTextStream stream(&agent, 0);
        EXPECT_EQ(stream.GetChar(), 'a');
        // The lone C3 is a sequence cut off by the end of input and counts as one replacement.
        EXPECT_EQ(stream.GetChar(), 0xFFFD);
        EXPECT_EQ(stream.ReplacementCount(), 1);
        // Between 8-bit encodings and UTF-8 a fixed stream still switches.
        stream.SetEncoding(kZuEncodingMacRoman, false);
        EXPECT_EQ(stream.GetEncoding(), kZuEncodingMacRoman);
        // The count starts again with the new encoding.
        EXPECT_EQ(stream.ReplacementCount(), 0);
        // Changing to UTF-16 would change the unit size, and a fixed stream refuses that without
        // the second argument.
        stream.SetEncoding(kZuEncodingUtf16, false);
        EXPECT_EQ(stream.GetEncoding(), kZuEncodingMacRoman);
        // Detection on again clears the fixed flag.
        stream.SetEncoding(kZuEncodingWindows1252, true);
        EXPECT_FALSE(stream.IsEncodingFixed());
        EXPECT_TRUE(stream.DetectsBOM());
    }
    {
        ustring text(u"x");
        ZuStringStreamAgent agent(&text);
        ZuTextStream stream(&agent, 0);
        // The stream asks for UTF-8, but a string agent accepts native UTF-16 alone, so the
        // encoding stays.
        stream.SetEncoding(kZuEncodingUtf8, false);
        EXPECT_EQ(stream.GetEncoding(), kZuEncodingUtf16) << "the string agent refuses";
    }
}

TEST(TextStreamTest, XlationStreamFallsBackToItsEightBitEncoding) {
    {
        // The first C3 A9 is read as UTF-8. E9 followed by x is not valid, so the stream changes
        // to Windows-1252 and reads E9 again as a single byte, without a replacement. The last C3
        // A9 still gives one character, because 8-bit streams accept UTF-8 sequences.
        OwnedMemoryAgent agent("\xC3\xA9\xE9x\xC3\xA9", kZuEncodingUtf8);
        XlationTextStream stream(&agent, 0, kZuEncodingWindows1252);
        EXPECT_EQ(ReadAll(stream), (std::vector<int32_t>{0xE9, 0xE9, 'x', 0xE9}));
        EXPECT_EQ(stream.GetEncoding(), kZuEncodingWindows1252);
        EXPECT_EQ(stream.ReplacementCount(), 0);
    }
    {
        // 8E cannot begin a UTF-8 sequence, so the change comes at the first byte, and both bytes
        // are read from the Mac OS Roman table.
        OwnedMemoryAgent agent("\x8E\x81", kZuEncodingUtf8);
        XlationTextStream stream(&agent, 0, kZuEncodingMacRoman);
        EXPECT_EQ(ReadAll(stream), (std::vector<int32_t>{0xE9, 0xC5}));
    }
    {
        // A mark fixed UTF-16: the stream cannot switch, the code becomes U+FFFD.
        OwnedMemoryAgent agent(std::string("\xFF\xFE\x00\xDC" "A\0", 6), kZuEncodingWindows1252);
        XlationTextStream stream(&agent, 0, kZuEncodingWindows1252);
        EXPECT_EQ(ReadAll(stream), (std::vector<int32_t>{0xFFFD, 'A'}));
        EXPECT_EQ(stream.GetEncoding(), kZuEncodingUtf16);
    }
}

TEST(TextStreamTest, SeeksAndTells) {
    OwnedMemoryAgent agent("0123456789", kZuEncodingWindows1252);
    ZuTextStream stream(&agent, 0);
    stream.SeekRead(4);
    EXPECT_EQ(stream.GetChar(), '4');
    EXPECT_EQ(stream.TellRead(), 5);
    // Two before the end of ten bytes is 8. Reading that character leaves the position at 9, which
    // the last check relies on.
    stream.SeekReadFrom(-2, kZuSeekEnd);
    EXPECT_EQ(stream.GetChar(), '8');
    // Asking for a position that does not exist also marks the stream as failed, and that blocks
    // the next read.
    EXPECT_EQ(stream.TellWrite(), -1);  // no write area
    EXPECT_EQ(stream.GetStatus(), kZuStreamFail);
    EXPECT_EQ(stream.GetChar(), -1) << "a failed stream reads nothing";
    // Cleared so that the failure seen next can come only from the seek past the end.
    stream.ClearStatus();
    stream.SeekRead(11);
    EXPECT_EQ(stream.GetStatus(), kZuStreamFail);
    stream.ClearStatus();
    // Still the position left by reading '8': neither the blocked read nor the refused seek moved
    // it.
    EXPECT_EQ(stream.TellRead(), 9);
}

// Text files of every encoding, written by Python's codecs with and without byte-order
// marks and with CR, LF and CR LF line ends, read back to their source text.
TEST(TextStreamTest, ReadsPythonsEncodingCorpus) {
    const std::string dir = VC_STREAM_CORPUS_DIR;
    std::ifstream manifest(dir + "/encodings.txt");
    ASSERT_TRUE(manifest.good()) << "missing generated corpus";
    int samples = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream words(line);
        std::string file, ending, source;
        int encoding = 0, bom = 0;
        // A manifest line gives the file, the number of its encoding, whether it has a mark, its
        // line ends, and the source text it was made from.
        words >> file >> encoding >> bom >> ending >> source;
        const std::u16string text = FromUtf8(FileBytes(dir + "/" + source));
        // Names other than CR and LF are taken as CR LF.
        const std::u16string lineEnd = ending == "CR" ? u"\r" : ending == "LF" ? u"\n" : u"\r\n";
        std::u16string unfolded, folded;
        // Builds what the stream should give from the source, whose lines end in LF. For a CR LF
        // file "a\nb" becomes a, 13, 10, b unfolded and a, 13, b folded. Going unit by unit is
        // sound because a surrogate is never equal to LF.
        for (char16_t unit : text) {
            unfolded += unit == u'\n' ? lineEnd : std::u16string(1, unit);
            folded += unit == u'\n' ? u'\r' : unit;
        }
        const std::string bytes = FileBytes(dir + "/" + file);
        const auto e = static_cast<ZuTextEncoding>(encoding);
        // Marked files are found from Windows-1252; unmarked ones are read in their encoding,
        // and unmarked UTF-16 is also guessed from Windows-1252.
        std::vector<ZuTextEncoding> starts{bom ? kZuEncodingWindows1252 : e};
        if (!bom && (e == kZuEncodingUtf16 || e == kZuEncodingUtf16Swapped)) starts.push_back(kZuEncodingWindows1252);
        for (ZuTextEncoding start : starts) {
            for (int32_t mode : {0, kZuFoldLineEnds}) {
                SCOPED_TRACE(testing::Message() << file << " from " << start << " mode " << mode);
                OwnedMemoryAgent agent(bytes, start);
                ZuTextStream stream(&agent, mode);
                // The stream gives code points while the expected text is in units, so pairs are
                // joined before comparing.
                EXPECT_EQ(ReadAll(stream), CodePoints(mode == kZuFoldLineEnds ? folded : unfolded));
                // Whatever encoding the stream started in, it must end in the one the file was
                // written in.
                EXPECT_EQ(stream.GetEncoding(), e);
                EXPECT_EQ(stream.ReplacementCount(), 0);
                ++samples;
            }
        }
    }
    // Comes to 90, two modes for each of 45 combinations of file and starting encoding. A
    // shortened manifest fails here even if the files it lists read correctly.
    EXPECT_EQ(samples, 2 * (3 * 3 + 5 * 2 * 3 + 2 * 3));
}

}  // namespace
