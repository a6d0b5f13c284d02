// The size of a picture from the header of its file: what a placed picture takes as its pixel
// size (at 72 dpi, so one pixel is one point).
//
// The type comes from the file's name (FileTypeRegistry's type code); the bytes must then be a
// picture of that type:
// - PNG ('PNGf'): the signature, then the IHDR chunk first (length 13), width and height
//   big-endian, each from 1 to 2^31 - 1;
// - JPEG ('JPEG'): FF D8, then segments (fill bytes FF skipped, markers without length
//   D0-D7 and 01 stepped over) up to the first start-of-frame marker C0-CF other than C4, C8
//   and CC, whose height and width (big-endian, after the precision byte) must not be 0; a
//   start of scan, an end of image or the end of the bytes before it is damage;
// - GIF ('GIFf'): "GIF87a" or "GIF89a", then the logical screen's width and height
//   (little-endian, not 0).
// Every other type of the registry is 100 x 100 whatever its bytes. A name of no known type,
// and bytes that are not a picture of the name's type, give kPictureFormatError.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/ids.h"

struct PictureHeader {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t typeCode = 0;  // the registry's type code ('PNGf' ...), kept as the picture's format
};

// typeCode 0 is no known type.
[[nodiscard]] ErrorCode ReadPictureHeader(std::string_view bytes, uint32_t typeCode, PictureHeader* header);

// The type codes of the three kinds read from their headers.
inline constexpr uint32_t kPNGTypeCode = 0x504E4766;   // 'PNGf'
inline constexpr uint32_t kJPEGTypeCode = 0x4A504547;  // 'JPEG'
inline constexpr uint32_t kGIFTypeCode = 0x47494666;   // 'GIFf'
// The size of a picture of any other type of the registry.
inline constexpr int32_t kOtherPictureSize = 100;
