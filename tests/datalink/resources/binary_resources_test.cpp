// The core plug-in's binary resources: the placeholder of a missing picture is a whole PNG of
// 32 x 32 pixels under 'PNGA' 29570.
#include "datalink/resources/binary_resources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "host/links/picture_header.h"

namespace {

uint32_t Big32(const std::string& b, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

TEST(BinaryResourcesTest, TheMissingPicturePlaceholderIsAWholePNG) {
    const std::vector<ModuleResource> resources = CoreBinaryResources();
    ASSERT_EQ(resources.size(), 1u);
    const ModuleResource& png = resources[0];
    EXPECT_EQ(png.type, kPNGResourceType);
    EXPECT_EQ(png.id, kMissingPicturePNG);
    PictureHeader header;
    ASSERT_EQ(ReadPictureHeader(png.bytes, kPNGTypeCode, &header), kSuccess);
    EXPECT_EQ(header.width, 32);
    EXPECT_EQ(header.height, 32);
    // Every chunk's CRC holds, and the last chunk is IEND.
    std::size_t at = 8;
    std::string last;
    while (at + 12 <= png.bytes.size()) {
        const uint32_t length = Big32(png.bytes, at);
        ASSERT_LE(at + 12 + length, png.bytes.size());
        const std::string typeAndData = png.bytes.substr(at + 4, 4 + length);
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), typeAndData.size()),
                  Big32(png.bytes, at + 8 + length));
        last = typeAndData.substr(0, 4);
        at += 12 + length;
    }
    EXPECT_EQ(at, png.bytes.size());
    EXPECT_EQ(last, "IEND");
}

}  // namespace
