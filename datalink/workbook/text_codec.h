// UTF-8 and UTF-16 conversions and the cell-text escapes of the workbook layer (private to it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xlsx::detail {

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8; false (and out cleared) for an unpaired surrogate.
bool Utf16ToUtf8(std::u16string_view text, std::string& out);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of a code point below U+110000.
void AppendUtf8(std::string& out, uint32_t codePoint);

// The form in which a cell text is stored: characters that XML cannot carry (controls other
// than tab and line feed, carriage return, U+FFFE, U+FFFF) become _xHHHH_, and an underscore
// that starts a literal _xHHHH_ becomes _x005F_. False for text that is not valid UTF-8.
bool EncodeOoxmlEscapes(std::string_view text, std::string& out);

// True when text[at..] starts "_xHHHH_" (four hexadecimal digits).
bool IsOoxmlEscapeAt(std::string_view text, std::size_t at);

}  // namespace xlsx::detail
