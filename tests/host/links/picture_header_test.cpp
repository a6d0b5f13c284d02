// Picture headers: sizes of PNG, JPEG and GIF headers, the fixed size of the registry's other
// types, and damage refused.
#include "host/links/picture_header.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/host_ids.h"
#include "host/links/place.h"

namespace {

// Emits the low bytes of v, most significant first, so Big(13, 4) gives 00 00 00 0D. Keep bytes at
// 4 or less: a fifth would shift a 32-bit value by 32, which is undefined.
std::string Big(uint32_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// Builds 29 bytes with no checksum: signature at 0, chunk length at 8, chunk type at 12, width at
// 16, height at 20, then five zeros. The damaged rows below patch or cut at these offsets; keeping
// 23 bytes, for example, loses the last byte of the height.
std::string PNG(uint32_t width, uint32_t height) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + Big(13, 4) + "IHDR" + Big(width, 4) + Big(height, 4) + std::string(5, '\0');
}

// The segment stores height before width, the reverse of the parameters. Its length of 11 counts
// itself: 2 + 1 + 2 + 2 + 4.
std::string SOF(int marker, uint16_t width, uint16_t height) {
    return std::string("\xFF") + static_cast<char>(marker) + Big(11, 2) + '\x08' + Big(height, 2) + Big(width, 2) +
           std::string("\x01\x01\x11\x00", 4);
}

TEST(PictureHeaderTest, ReadsSizesAndRefusesDamage) {
    const std::string soi("\xFF\xD8", 2);
    // The length 4 covers its own two bytes and "ab", so a reader that steps over it lands exactly
    // on the next marker.
    const std::string app1 = std::string("\xFF\xE1", 2) + Big(4, 2) + "ab";
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t type;
        int32_t width, height;  // 0: refused
    };
    // Rows whose literals hold zero bytes pass an explicit length, or the string would end at the
    // first zero. GIF sizes are low byte first: 10 00 is 16. The skipped JPEG segments claim 9 by
    // 9, so mistaking one for a frame shows up as a wrong size.
    const Case cases[] = {
        {"png", PNG(640, 480), kPNGTypeCode, 640, 480},
        {"png of the largest size", PNG(0x7FFFFFFF, 1), kPNGTypeCode, 0x7FFFFFFF, 1},
        {"png too wide", PNG(0x80000000, 1), kPNGTypeCode, 0, 0},
        {"png zero height", PNG(1, 0), kPNGTypeCode, 0, 0},
        {"png without IHDR first", PNG(1, 1).replace(12, 4, "IDAT"), kPNGTypeCode, 0, 0},
        {"png with another length", PNG(1, 1).replace(8, 4, Big(14, 4)), kPNGTypeCode, 0, 0},
        {"png cut short", PNG(1, 1).substr(0, 23), kPNGTypeCode, 0, 0},
        {"jpeg baseline", soi + SOF(0xC0, 300, 200), kJPEGTypeCode, 300, 200},
        {"jpeg after other segments", soi + app1 + "\xFF\xFF" + std::string("\xFF\xD3", 2) + SOF(0xCF, 2, 3),
         kJPEGTypeCode, 2, 3},
        {"jpeg skips DHT, JPG and DAC", soi + SOF(0xC4, 9, 9) + SOF(0xC8, 9, 9) + SOF(0xCC, 9, 9) + SOF(0xC1, 4, 5),
         kJPEGTypeCode, 4, 5},
        {"jpeg height 0", soi + SOF(0xC0, 3, 0), kJPEGTypeCode, 0, 0},
        {"jpeg scan before frame", soi + "\xFF\xDA" + Big(2, 2) + SOF(0xC0, 3, 3), kJPEGTypeCode, 0, 0},
        {"jpeg end before frame", soi + "\xFF\xD9", kJPEGTypeCode, 0, 0},
        {"jpeg segment past the end", soi + "\xFF\xE0" + Big(200, 2) + "ab", kJPEGTypeCode, 0, 0},
        {"jpeg segment length 1", soi + "\xFF\xE0" + Big(1, 2) + SOF(0xC0, 3, 3), kJPEGTypeCode, 0, 0},
        {"jpeg frame too short", soi + "\xFF\xC0" + Big(5, 2) + "abc", kJPEGTypeCode, 0, 0},
        {"jpeg without a marker", soi + "x", kJPEGTypeCode, 0, 0},
        {"jpeg only fill bytes", soi + "\xFF\xFF\xFF", kJPEGTypeCode, 0, 0},
        {"gif87a", std::string("GIF87a\x10\x00\x20\x00", 10), kGIFTypeCode, 16, 32},
        {"gif89a", std::string("GIF89a\xFF\xFF\x01\x00", 10), kGIFTypeCode, 65535, 1},
        {"gif other version", std::string("GIF88a\x10\x00\x20\x00", 10), kGIFTypeCode, 0, 0},
        {"gif zero width", std::string("GIF89a\x00\x00\x20\x00", 10), kGIFTypeCode, 0, 0},
        {"gif cut short", std::string("GIF89a\x10\x00\x20", 9), kGIFTypeCode, 0, 0},
        {"tiff", "anything", 0x54494646, 100, 100},
        {"empty pdf", "", 0x50444620, 100, 100},
        {"no type", PNG(1, 1), 0, 0, 0},
        {"png bytes for a jpeg", PNG(1, 1), kJPEGTypeCode, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureHeader header;
        // An impossible width, so that a refused read which still wrote to the header is caught.
        header.width = -7;
        const ErrorCode result = ReadPictureHeader(c.bytes, c.type, &header);
        // Width 0 alone marks a refusal, so a row refused for its height must also expect width 0.
        if (c.width == 0) {
            EXPECT_EQ(result, kPictureFormatError);
            EXPECT_EQ(header.width, -7);  // untouched
            continue;
        }
        // A failure here leaves the whole test, so later rows do not run.
        ASSERT_EQ(result, kSuccess);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.typeCode, c.type);
    }
}

TEST(PictureHeaderTest, StreamsAreTypedByTheirFirstBytes) {
    EXPECT_EQ(PictureTypeOfBytes(PNG(1, 1)), kPNGTypeCode);
    EXPECT_EQ(PictureTypeOfBytes(std::string("\xFF\xD8\xFF", 3)), kJPEGTypeCode);
    EXPECT_EQ(PictureTypeOfBytes("GIF89a"), kGIFTypeCode);
    // Unrecognised bytes give 0, the same type code that the "no type" row expects to be refused.
    EXPECT_EQ(PictureTypeOfBytes("II*\0"), 0u);
    EXPECT_EQ(PictureTypeOfBytes(""), 0u);
}

}  // namespace
