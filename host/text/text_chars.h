// TextChar: characters to which the host's text gives meanings of its own.
#pragma once

#include "host/core/unicode_class.h"

namespace TextChar {

// The host's own special characters among the control characters: end of a nested style
// (U+0003), indent to here (U+0007), right-indent tab (U+0008), page number (U+0018) and
// section marker (U+0019). The units that anchor tables (U+0016, U+0017) are the table
// model's and not among them.
constexpr bool IsK2SpecificChar(UTF32TextChar c) {
    return c == 0x03 || c == 0x07 || c == 0x08 || c == 0x18 || c == 0x19;
}

}  // namespace TextChar
