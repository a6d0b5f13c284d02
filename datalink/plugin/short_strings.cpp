// Reading the short strings of older stream versions.
#include "datalink/plugin/short_strings.h"

#include <cstring>

#include "framework/files/memory_xfer_bytes.h"
#include "framework/text/buffer_strings.h"

namespace {

// Both functions read through a local buffer of this many units, so the stream moves past the
// string whatever the caller's capacity.
constexpr std::size_t kShortStringUnits = 256;

}  // namespace

void ReadShortString(IPMStream* stream, char16_t* buffer, std::size_t capacity) {
    char16_t text[kShortStringUnits] = {};
    ReadWriteShortString(stream, text);
    const std::size_t length = UStrLength(text);
    // The terminator needs a unit too: with capacity 4, three characters fit, while four give an
    // empty string, not a cut one.
    if (length >= capacity) {
        if (capacity > 0) buffer[0] = 0;
        return;
    }
    std::memcpy(buffer, text, (length + 1) * sizeof(char16_t));
}

void SkipShortString(IPMStream* stream) {
    char16_t text[kShortStringUnits] = {};
    ReadWriteShortString(stream, text);
}
