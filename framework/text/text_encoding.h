// ZuTextEncoding: conversions between UTF-16 and the framework's eight text encodings, with the
// single code point encoders and decoders under them.
//
// Sizes are exact. A capacity of 0 measures: nothing is written and the size needed is
// returned. Every failure is a returned 0 (or -1 for single code points).
#pragma once

#include <cstddef>
#include <cstdint>

enum ZuTextEncoding : int32_t {
    kZuEncodingAscii = 1,          // 7-bit; bytes 128-255 read as Windows-1252
    kZuEncodingWindows1252 = 2,
    kZuEncodingMacRoman = 3,
    kZuEncodingUtf8 = 4,
    kZuEncodingUtf16 = 5,          // the machine's byte order
    kZuEncodingUtf16Swapped = 6,
    kZuEncodingUtf32 = 7,          // the machine's byte order
    kZuEncodingUtf32Swapped = 8,
};

// Code points of the bytes 128-255 (entry i is byte 128 + i); bytes 0-127 are their own code
// points. The five bytes that Windows-1252 leaves undefined map to U+0000.
extern const char16_t kWindows1252Table[128];
extern const char16_t kMacRomanTable[128];

inline bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
inline int32_t CombineSurrogates(char16_t high, char16_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// UTF-16 to bytes of an encoding. Returns the bytes written (measuring: needed), 0 on failure
// or for an empty source. A high surrogate followed by a low one is one code point; in the
// 8-bit encodings it and any other character without a byte there become '?'. A source that
// ends in a high surrogate fails, and so does any lone surrogate in UTF-8. With UTF-32 a lone
// surrogate is written as its own value. The 8-bit and UTF-32 forms may convert in place
// (destination = source); any other overlap goes through a temporary buffer.
std::size_t ConvertFromUtf16(void* destination, std::size_t capacity, ZuTextEncoding encoding,
                             const char16_t* source, std::size_t unitCount);

// Bytes of an encoding to UTF-16. Returns the units written (measuring: needed), 0 on failure
// or for an empty source. Invalid UTF-8 anywhere fails the whole conversion; UTF-32 values
// that are no Unicode scalar value are skipped. The destination may begin at the source.
std::size_t ConvertToUtf16(char16_t* destination, std::size_t capacity, const void* source,
                           std::size_t byteCount, ZuTextEncoding encoding);

// ConvertFromUtf16 with encoding 7; capacity and result in code points.
std::size_t Utf16ToUtf32(char32_t* destination, std::size_t capacity, const char16_t* source,
                         std::size_t unitCount);

// Bytes per code unit of an encoding; 0 for a code that is no encoding.
std::size_t EncodingUnitSize(ZuTextEncoding encoding);

// Code units the code point needs in the encoding; 0 when the encoding cannot hold it.
std::size_t EncodedLengthOfCodePoint(int32_t codePoint, ZuTextEncoding encoding);

// Writes 1-4 bytes and returns their count. With length 0 nothing is written and the length
// needed is returned; 0 when the buffer is too short; -1 for a surrogate or a value above
// U+10FFFF.
int EncodeCodePointUtf8(char* buffer, std::size_t length, int32_t codePoint);

// Decodes one well-formed UTF-8 sequence. Returns the code point and its byte count in
// consumed (may be null); -1 and 0 consumed when the bytes are invalid or cut short.
int32_t Utf8DecodeCodePoint(const char* bytes, std::size_t count, std::size_t* consumed);

// Writes 1 or 2 units; 0 for a surrogate, a value above U+10FFFF or too little room.
std::size_t Utf16EncodeCodePoint(char16_t* buffer, std::size_t capacity, int32_t codePoint);

// The byte of a code point, or fallback when the encoding has none.
uint8_t CodePointToAscii(int32_t codePoint, uint8_t fallback);
uint8_t CodePointToWindows1252(int32_t codePoint, uint8_t fallback);
uint8_t CodePointToMacRoman(int32_t codePoint, uint8_t fallback);
