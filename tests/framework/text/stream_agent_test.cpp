// Memory and string stream agents: reading, stepping back, seeking, and writing into strings.
#include "framework/text/stream_agent.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/framework/text/stream_test_support.h"

namespace {

// Drives the memory and string agents through their byte calls and checks the returned value, the
// positions and the target string as it goes. Within a test a call starts from the position left
// by the one before it, so the order of the lines matters. The last test puts text streams on top
// of string agents, which takes code points through UTF-16 units and back.
TEST(MemoryStreamAgentTest, ReadsTheRangeAndStepsBack) {
    const std::string bytes = "abcdef";
    ZuMemoryStreamAgent agent(bytes.data(), bytes.data() + bytes.size());
    EXPECT_EQ(agent.GetSize(), 6);
    EXPECT_EQ(agent.Unget(-1), -1) << "nothing before the start";
    EXPECT_EQ(agent.ReadPosition(), agent.ReadStart());
    EXPECT_EQ(agent.GetByte(), 'a');
    EXPECT_EQ(agent.Unget('a'), 'a');
    EXPECT_EQ(agent.ReadByte(), 'a');
    // With -1 the caller names no byte: the step back gives 0 here, while at the start of the
    // range it gave -1. It returns to the first byte, so the read below gets all six.
    EXPECT_EQ(agent.Unget(-1), 0);
    char buffer[10] = {};
    EXPECT_EQ(agent.Read(buffer, sizeof buffer), 6u);
    EXPECT_EQ(std::string(buffer, 6), bytes);
    EXPECT_EQ(agent.GetByte(), -1);
    EXPECT_EQ(agent.Read(buffer, 1), 0u);
    EXPECT_EQ(agent.Overflow('x'), -1) << "a memory agent has nothing to write to";
    EXPECT_EQ(agent.Write("x", 1), 0u);
}

TEST(MemoryStreamAgentTest, SeeksWithinTheRangeOnly) {
    struct Case {
        int64_t offset;
        int whence, side;
        int64_t expected;  // the result, and the read position after it (-1: unchanged at 4)
    };
    // The range holds 10 bytes and the position starts at 4, so 2 from the current position gives
    // 6 and -3 from the end gives 7. Offset 10, just past the last byte, is allowed and 11 is not.
    // Moving both sides at once works from the start but not from the current position.
    const Case cases[] = {
        {0, kZuSeekStart, kZuSeekRead, 0},
        {10, kZuSeekStart, kZuSeekRead, 10},
        {11, kZuSeekStart, kZuSeekRead, -1},
        {-1, kZuSeekStart, kZuSeekRead, -1},
        {-3, kZuSeekEnd, kZuSeekRead, 7},
        {1, kZuSeekEnd, kZuSeekRead, -1},
        {2, kZuSeekCurrent, kZuSeekRead, 6},
        {-5, kZuSeekCurrent, kZuSeekRead, -1},
        {1, kZuSeekCurrent, kZuSeekRead | kZuSeekWrite, -1},
        {3, kZuSeekStart, kZuSeekRead | kZuSeekWrite, 3},
        {3, 7, kZuSeekRead, -1},
        {3, kZuSeekStart, kZuSeekWrite, -1},
        {3, kZuSeekStart, 0, -1},
    };
    const std::string bytes = "0123456789";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.whence << " " << c.side);
        ZuMemoryStreamAgent agent(bytes.data(), bytes.data() + bytes.size());
        // A known place other than 0 lets a refused seek show that it left the position alone.
        ASSERT_EQ(agent.Seek(4, kZuSeekStart, kZuSeekRead), 4);
        EXPECT_EQ(agent.Seek(c.offset, c.whence, c.side), c.expected);
        EXPECT_EQ(agent.ReadPosition() - agent.ReadStart(), c.expected == -1 ? 4 : c.expected);
    }
    ZuMemoryStreamAgent empty;
    EXPECT_EQ(empty.Seek(0, kZuSeekStart, kZuSeekRead), -1);
    EXPECT_EQ(empty.GetByte(), -1);
}

TEST(StringStreamAgentTest, AcceptsOnlyNativeUtf16AndMeasuresInBytes) {
    ustring text(u"hello");
    ZuStringStreamAgent agent(&text);
    EXPECT_EQ(agent.encoding, kZuEncodingUtf16);
    for (int e = 0; e <= 9; ++e)
        EXPECT_EQ(agent.AcceptsEncoding(static_cast<ZuTextEncoding>(e)), e == kZuEncodingUtf16) << e;
    EXPECT_EQ(agent.GetSize(), 10);
    ZuStringStreamAgent<ustring> none(nullptr);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(none.Overflow('a'), -1);
}

TEST(StringStreamAgentTest, ReadsTheUnitsAsBytes) {
    ustring text(u"A\u20AC");
    ZuStringStreamAgent agent(&text);
    // U+20AC is stored as AC 20, the unit order of a little-endian machine.
    const int expected[] = {0x41, 0x00, 0xAC, 0x20, -1};
    for (int byte : expected) EXPECT_EQ(agent.GetByte(), byte);
    EXPECT_EQ(agent.Seek(2, kZuSeekStart, kZuSeekRead | kZuSeekWrite), 2);
    EXPECT_EQ(agent.WritePosition() - agent.WriteStart(), 2);
}

TEST(StringStreamAgentTest, WritingPastTheEndLengthensByWholeUnits) {
    ustring text(u"ab");
    ZuStringStreamAgent agent(&text);
    // Five bytes are two and a half units: z fills the low half of a third unit whose high half is
    // zero.
    EXPECT_EQ(agent.Write("x\0y\0z", 5), 5u);
    EXPECT_EQ(text, std::u16string(u"xyz"));  // the fifth byte took a zero-filled unit
    EXPECT_EQ(agent.ReadEnd() - agent.ReadStart(), 5) << "the read area ends after the last byte written";
    // This is the sixth byte, the high half of z, so the text stays at three units. The '!' after
    // it opens the fourth, which makes 8 bytes.
    EXPECT_EQ(agent.PutByte(0), 0);
    EXPECT_EQ(agent.PutByte('!'), '!');
    EXPECT_EQ(text, std::u16string(u"xyz!"));
    EXPECT_EQ(agent.GetSize(), 8);
    // Writing out ends the string with the unit that holds the last byte written.
    ASSERT_EQ(agent.Seek(0, kZuSeekStart, kZuSeekRead | kZuSeekWrite), 0);
    EXPECT_EQ(agent.Write("Q\0R", 3), 3u);
    // The value -1 writes no byte. It cuts the text after the unit in use: three bytes reach into
    // the second unit, so "xyz!" becomes "QR".
    EXPECT_EQ(agent.Overflow(-1), 0);
    EXPECT_EQ(text, std::u16string(u"QR"));
    ASSERT_EQ(agent.Seek(0, kZuSeekStart, kZuSeekRead | kZuSeekWrite), 0);
    EXPECT_EQ(agent.Write("Z\0", 2), 2u);
    EXPECT_EQ(agent.Overflow(-1), 0);
    EXPECT_EQ(text, std::u16string(u"Z"));
    EXPECT_EQ(agent.PutByte('S'), 'S');
    EXPECT_EQ(agent.PutByte(0), 0);
    EXPECT_EQ(text, std::u16string(u"ZS"));
}

TEST(StringStreamAgentTest, TextStreamsWriteAndReadStringsInUtf16) {
    ustring text;
    ZuStringStreamAgent agent(&text);
    ZuTextStream writer(&agent, 0);
    for (int32_t c : {0x48, 0xE9, 0x1F600, 0x0D}) writer.PutChar(c);
    EXPECT_EQ(writer.GetStatus(), 0);
    EXPECT_EQ(text, std::u16string(u"H\u00E9\U0001F600\r"));

    ustring value(u"\uFEFFx\U0001F600");
    ZuStringStreamAgent source(&value);
    InjectionTextStream reader(&source, 0);
    // The leading U+FEFF has to come back as a character, not be taken as a mark.
    reader.SetDetectBOM(false);
    EXPECT_EQ(ReadAll(reader), (std::vector<int32_t>{0xFEFF, 'x', 0x1F600}));
}

}  // namespace
