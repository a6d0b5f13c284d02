// Streams: the byte layout of every transfer, reading past the end, and file streams.
#include "host/core/pm_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/core/pm_string.h"

namespace {

// Sends values through a stream and reads them back with the same calls, since a transfer takes a
// reference and the stream decides the direction. The written bytes are compared with a literal,
// which fixes the format and then serves as the input for reading. The bytes carry no type marks,
// so reads must follow the order of the writes. Short and malformed input is judged by the
// stream's state and by what is left in the variables.
std::string Written(void (*write)(IPMStream*)) {
    InterfacePtr<IPMStream> out(StreamUtil::CreateMemoryStreamWrite());
    write(out);
    EXPECT_EQ(out->GetStreamState(), kStreamStateGood);
    return StreamUtil::GetMemoryStreamBytes(out);
}

TEST(PMStreamTest, EveryTransferHasItsLittleEndianLayoutAndReadsBack) {
    // Written takes a plain function pointer, so the lambda can't capture and declares its own
    // values.
    const std::string bytes = Written([](IPMStream* s) {
        uint8_t b = 0xAB;
        bool t = true;
        int16_t i16 = -2;
        uint16_t u16 = 0xBEEF;
        int32_t i32 = 0x12345678;
        uint32_t u32 = 0xFFFFFFFE;
        // Nearly every byte of this value differs, so bytes in the wrong order would show.
        int64_t i64 = -0x0102030405060708LL;
        double real = 1.5;
        UID uid(0x01020304);
        ImplementationID impl(0x43A07);
        uint8_t raw[3] = {1, 2, 3};
        s->XferByte(b);
        s->XferBool(t);
        s->XferInt16(i16);
        s->XferInt16(u16);
        s->XferInt32(i32);
        s->XferInt32(u32);
        s->XferInt64(i64);
        s->XferRealNumber(real);
        s->XferReference(uid);
        s->XferID(impl);
        // Raw bytes go out without a count, unlike the strings below.
        s->XferByte(raw, 3);
        PMString p("h\xC3\xA9");
        p.ReadWrite(s);
        // This character needs two UTF-16 units, 0xD83D and 0xDE00. The count written is 2, as it
        // counts units and not characters.
        WideString w(u"\U0001F600");
        w.ReadWrite(s);
    });
    // The length is passed because the text contains zero bytes. The literals are split so that a
    // hexadecimal escape does not swallow the characters after it.
    const std::string expected(
        "\xAB" "\x01" "\xFE\xFF" "\xEF\xBE" "\x78\x56\x34\x12" "\xFE\xFF\xFF\xFF"
        "\xF8\xF8\xF9\xFA\xFB\xFC\xFD\xFE" "\x00\x00\x00\x00\x00\x00\xF8\x3F" "\x04\x03\x02\x01"
        "\x07\x3A\x04\x00" "\x01\x02\x03" "\x02\x00\x00\x00" "h\x00\xE9\x00" "\x02\x00\x00\x00"
        "\x3D\xD8\x00\xDE",
        57);
    EXPECT_EQ(bytes, expected);

    InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(bytes));
    ASSERT_TRUE(in->IsReading());
    // The starting values differ from the expected ones, so a transfer that leaves its variable
    // alone fails.
    uint8_t b = 0, raw[3] = {};
    bool t = false;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    double real = 0;
    UID uid;
    ImplementationID impl;
    PMString p;
    WideString w;
    in->XferByte(b);
    in->XferBool(t);
    in->XferInt16(i16);
    in->XferInt16(u16);
    in->XferInt32(i32);
    in->XferInt32(u32);
    in->XferInt64(i64);
    in->XferRealNumber(real);
    in->XferReference(uid);
    in->XferID(impl);
    EXPECT_EQ(in->XferByte(raw, 3), 3u);
    p.ReadWrite(in);
    w.ReadWrite(in);
    EXPECT_EQ(in->GetStreamState(), kStreamStateGood);
    EXPECT_EQ(b, 0xAB);
    EXPECT_TRUE(t);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, 0x12345678);
    EXPECT_EQ(u32, 0xFFFFFFFEu);
    EXPECT_EQ(i64, -0x0102030405060708LL);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(uid, UID(0x01020304));
    EXPECT_EQ(impl, ImplementationID(0x43A07));
    EXPECT_EQ(raw[2], 3);
    EXPECT_EQ(p.Units(), u"h\u00E9");
    EXPECT_EQ(w.Units(), u"\U0001F600");
}

TEST(PMStreamTest, ReadingPastTheEndYieldsZerosAndSaysSo) {
    InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(std::string("\x01\x02\x03", 3)));
    int16_t first = 0;
    // Starts at -1 so that the zero below proves the failed read wrote to it. The first read takes
    // two of the three bytes, which leaves one for a value of four.
    int32_t second = -1;
    in->XferInt16(first);
    in->XferInt32(second);
    EXPECT_EQ(first, 0x0201);
    EXPECT_EQ(second, 0);  // only one byte was left: nothing of it leaks in
    EXPECT_EQ(in->GetStreamState(), kStreamStateEOF);
    uint8_t raw[2] = {9, 9};
    // Nothing is left, so the count is 0 and the buffer is cleared instead of keeping its 9.
    EXPECT_EQ(in->XferByte(raw, 2), 0u);
    EXPECT_EQ(raw[0], 0);

    struct Case {
        std::string bytes;
        StreamState state;
    };
    // A string whose count promises more units than there are, or a negative count.
    const Case cases[] = {
        {std::string("\x05\x00\x00\x00" "a\x00", 6), kStreamStateEOF},
        {std::string("\xFF\xFF\xFF\x7F", 4), kStreamStateEOF},
        {std::string("\xFF\xFF\xFF\xFF" "a\x00", 6), kStreamStateFailure},
    };
    // The first case promises 5 units and holds one. The second promises 0x7FFFFFFF, about 4 GB of
    // text, with nothing behind it. The third has a count of -1, which is a failure and not an
    // early end.
    for (const Case& c : cases) {
        InterfacePtr<IPMStream> s(StreamUtil::CreateMemoryStreamRead(c.bytes));
        // Holds text beforehand, so the test sees that a failed read empties the string.
        PMString text("old");
        text.ReadWrite(s);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(s->GetStreamState(), c.state);
    }
}

TEST(PMStreamTest, FileStreamsWriteAndReadAFile) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vc-stream-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so the path is taken from pattern only
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::filesystem::path file = dir / "data.bin";
    {
        // The inner block drops the writer before the file is measured and opened for reading.
        InterfacePtr<IPMStream> out(StreamUtil::CreateFileStreamWrite(file));
        ASSERT_TRUE(out);
        int32_t v = 7;
        PMString s("seven");
        out->XferInt32(v);
        s.ReadWrite(out);
        out->Close();
        EXPECT_EQ(out->GetStreamState(), kStreamStateGood);
    }
    // Four bytes for the number, four for the string's count and two for each of the five letters.
    EXPECT_EQ(std::filesystem::file_size(file), 4u + 4u + 10u);
    InterfacePtr<IPMStream> in(StreamUtil::CreateFileStreamRead(file));
    ASSERT_TRUE(in);
    int32_t v = 0;
    PMString s;
    in->XferInt32(v);
    s.ReadWrite(in);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(s.GetUTF8String(), "seven");
    EXPECT_EQ(StreamUtil::CreateFileStreamRead(dir / "missing.bin"), nullptr);
    // A missing parent folder is not created; the call returns null.
    EXPECT_EQ(StreamUtil::CreateFileStreamWrite(dir / "no-such-folder" / "x.bin"), nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
