// Picture headers: PNG, JPEG and GIF sizes, bounded by the bytes given.
#include "host/links/picture_header.h"

#include "host/core/host_ids.h"

namespace {

// Finds a picture's pixel size in its leading bytes, without decoding the image. ReadPictureHeader
// picks a reader by type code, and that reader checks how many bytes there are before it looks at
// a field. PNG, JPEG and GIF readers all end in Sized, which refuses a zero side or one that does
// not fit a signed 32-bit integer.
constexpr int32_t kMaxSide = 0x7FFFFFFF;

uint32_t Byte(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
uint32_t Big16(std::string_view b, std::size_t at) { return Byte(b, at) << 8 | Byte(b, at + 1); }
uint32_t Big32(std::string_view b, std::size_t at) { return Big16(b, at) << 16 | Big16(b, at + 2); }
// GIF stores the low byte first: 80 02 gives 0x0280, which is 640.
uint32_t Little16(std::string_view b, std::size_t at) { return Byte(b, at) | Byte(b, at + 1) << 8; }

bool Sized(uint32_t width, uint32_t height, PictureHeader* header) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
    header->width = static_cast<int32_t>(width);
    header->height = static_cast<int32_t>(height);
    return true;
}

bool ReadPNG(std::string_view b, PictureHeader* header) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);
    // Signature, chunk length 13, "IHDR", width, height.
    if (b.size() < 24 || b.substr(0, 8) != kSignature || Big32(b, 8) != 13 || b.substr(12, 4) != "IHDR") return false;
    return Sized(Big32(b, 16), Big32(b, 20), header);
}

bool IsStartOfFrame(uint32_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool ReadJPEG(std::string_view b, PictureHeader* header) {
    if (b.size() < 2 || Byte(b, 0) != 0xFF || Byte(b, 1) != 0xD8) return false;
    std::size_t at = 2;
    // Each pass starts at a marker. With FF E0 00 10 at offset 2, the marker byte is at 3, the
    // length 16 is read at 4, and the next pass starts at 20, since the length counts its own two
    // bytes.
    while (at < b.size()) {
        if (Byte(b, at) != 0xFF) return false;
        while (at < b.size() && Byte(b, at) == 0xFF) ++at;  // fill bytes
        if (at >= b.size()) return false;
        const uint32_t marker = Byte(b, at++);
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        if (marker == 0xDA || marker == 0xD9 || marker == 0xD8 || marker == 0x00) return false;
        if (b.size() - at < 2) return false;
        const uint32_t length = Big16(b, at);
        if (length < 2 || b.size() - at < length) return false;
        if (IsStartOfFrame(marker)) {
            // Length, precision, height, width.
            if (length < 7) return false;
            // Height comes before width here. Both fields lie inside the segment, because length
            // is at least 7 and already known to fit the bytes left.
            return Sized(Big16(b, at + 5), Big16(b, at + 3), header);
        }
        at += length;
    }
    return false;
}

bool ReadGIF(std::string_view b, PictureHeader* header) {
    if (b.size() < 10 || (b.substr(0, 6) != "GIF87a" && b.substr(0, 6) != "GIF89a")) return false;
    return Sized(Little16(b, 6), Little16(b, 8), header);
}

}  // namespace

ErrorCode ReadPictureHeader(std::string_view bytes, uint32_t typeCode, PictureHeader* header) {
    if (header == nullptr || typeCode == 0) return kPictureFormatError;
    // Filled aside, so the caller's header stays as it was on failure.
    PictureHeader read;
    read.typeCode = typeCode;
    bool ok = true;
    if (typeCode == kPNGTypeCode) ok = ReadPNG(bytes, &read);
    else if (typeCode == kJPEGTypeCode) ok = ReadJPEG(bytes, &read);
    else if (typeCode == kGIFTypeCode) ok = ReadGIF(bytes, &read);
    else read.width = read.height = kOtherPictureSize;
    if (!ok) return kPictureFormatError;
    *header = read;
    return kSuccess;
}
