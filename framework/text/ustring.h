// ustring: the framework's growable UTF-16 string, a standard string of char16_t with the
// framework's code point, conversion, comparison and persistence helpers.
//
// Positions and counts are in units unless a name says code points. A unit range (position,
// count) is cut to the string, as the standard string's operations cut it; a position past
// the end stands for the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "host/core/pm_string.h"

class IPMStream;

class ustring : public std::u16string {
public:
    using std::u16string::basic_string;
    ustring() = default;
    ustring(const std::u16string& text) : std::u16string(text) {}             // NOLINT(google-explicit-constructor)
    ustring(std::u16string&& text) noexcept : std::u16string(std::move(text)) {}  // NOLINT(google-explicit-constructor)

    // Erases count code points from a code-point start; nothing when the start is past the
    // end, up to the end when the run passes it.
    void EraseCodePoints(std::size_t codePointStart, std::size_t count);
    // Inserts count copies of a code point (a pair above U+FFFF) before the code point at a
    // code-point index (past the end: at the end). A value that is no Unicode scalar value
    // inserts nothing.
    void InsertCodePoints(std::size_t codePointIndex, std::size_t count, int32_t codePoint);
    // Replaces a unit range with decoded UTF-8; a byte that does not start a valid sequence is
    // taken alone as the code point of its value.
    void ReplaceWithUtf8(std::size_t position, std::size_t count, const char* bytes, std::size_t byteCount);
    void AppendUnits(const char16_t* units, uint16_t count);
    // A host string with the text, not translatable.
    PMString ToPMString() const;
    // Reads or writes the string as a host WideString, by the stream's direction.
    void ReadWrite(IPMStream* stream);

    // A unit range against counted bytes taken as code points of their value: -1 or 1 at the
    // first difference; at the end -1 when bytes remain, 1 when units remain, else 0.
    int CompareLatin1(std::size_t position, std::size_t count, const char* bytes, std::size_t byteCount) const;
    // The first position at or after start where the bytes occur, -1 when absent; an empty
    // pattern gives start, capped at the size.
    std::ptrdiff_t FindLatin1(const char* bytes, std::size_t byteCount, std::size_t start) const;
    // The host's lower case of each unit against the C library's lower case of each byte; 1 as
    // soon as a surrogate unit is met; the end as CompareLatin1.
    int CompareNoCaseBytes(std::size_t position, std::size_t count, const char* bytes, std::size_t byteCount) const;
    // UTextCompareNoCase over the shorter length; with no difference there, the shorter is smaller.
    int CompareNoCase(std::size_t position, std::size_t count, const char16_t* units, std::size_t unitCount) const;
    // Against units that hold Windows-1252 byte values: 128-255 are mapped through the table
    // (larger units stand for themselves), both sides lowered by the host; 1 as soon as a
    // surrogate unit of the string is met; the end as CompareLatin1.
    int CompareNoCaseWide1252(std::size_t position, std::size_t count, const char16_t* units,
                              std::size_t unitCount) const;
    // The first position at or after start where the units occur by CompareNoCase, -1 when
    // absent; an empty pattern gives start, capped at the size.
    std::ptrdiff_t FindNoCase(const char16_t* units, std::size_t unitCount, std::size_t start) const;
};

// The code point at a code-point index: -1 past the end or at a low surrogate; a high
// surrogate without its low surrogate gives its own value.
int32_t CodePointAt(const ustring& text, std::size_t codePointIndex);
