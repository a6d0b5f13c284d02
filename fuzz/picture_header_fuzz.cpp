// Fuzz target: picture headers. Any bytes read as a PNG, a JPEG, a GIF and as the type their
// first bytes name must give a size from 1 to 2^31 - 1 on each side with the type asked for,
// or kPictureFormatError with the header untouched, never a read past the bytes. Seeds:
// fuzz/corpus/picture_header (small PNG, JPEG and GIF headers, JPEGs with segments before
// their frame, damaged ones).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/core/host_ids.h"
#include "host/links/picture_header.h"
#include "host/links/place.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Read(std::string_view bytes, uint32_t type) {
    PictureHeader header;
    header.width = -1;
    if (ReadPictureHeader(bytes, type, &header) == kSuccess) {
        Check(header.width > 0 && header.height > 0 && header.typeCode == type);
    } else {
        Check(header.width == -1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (uint32_t type : {kPNGTypeCode, kJPEGTypeCode, kGIFTypeCode}) Read(bytes, type);
    const uint32_t named = PictureTypeOfBytes(bytes);
    if (named != 0) Read(bytes, named);
    return 0;
}
