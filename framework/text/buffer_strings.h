// Buffer strings: NUL-terminated UTF-16 strings in caller buffers of fixed capacity, and
// decimal number text.
//
// A capacity is given in units and counts the terminator. The helpers return 0 on success,
// kUStrBadArgument (22) for a missing buffer or a number that cannot be written and
// kUStrNoRoom (34) when the destination is too small. A helper that refuses leaves the
// destination as it was, or empty when it emptied it first (the Copy and Assign forms); a
// string is never left unterminated. Lengths of existing strings are measured within the
// capacity, so an unterminated buffer is never read past its end.
//
// The WStr helpers keep the existing length and the added count as 16-bit values, so their
// strings hold at most 65,535 units; UStrAssign, UStrAppend and UStrAppendN take a 16-bit
// count. A longer string or source is refused with kUStrNoRoom rather than cut short.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kUStrSuccess = 0;
constexpr int kUStrBadArgument = 22;
constexpr int kUStrNoRoom = 34;

// Copies as much as fits, always terminated; a null source gives an empty string. kUStrNoRoom
// for capacity 0 or when the copy was cut.
[[nodiscard]] int UStrCopy(char16_t* destination, std::size_t capacity, const char16_t* source);
// Copies exactly count units and a terminator; kUStrNoRoom (and an empty string) when they do
// not fit.
[[nodiscard]] int UStrCopyN(char16_t* destination, std::size_t capacity, const char16_t* source,
                            std::size_t count);
// Empties the buffer, then appends the source (16-bit length, or whole for the Wcs form).
[[nodiscard]] int UStrAssign(char16_t* destination, std::size_t capacity, const char16_t* source);
[[nodiscard]] int UStrAssignWcs(char16_t* destination, std::size_t capacity, const char16_t* source);
[[nodiscard]] int UStrAppend(char16_t* destination, std::size_t capacity, const char16_t* source);
// Appends count units at the terminator; kUStrNoRoom, nothing appended, when they do not fit.
[[nodiscard]] int UStrAppendN(char16_t* destination, std::size_t capacity, const char16_t* source,
                              uint16_t count);
[[nodiscard]] int UStrAppendWcsN(char16_t* destination, std::size_t capacity, const char16_t* source,
                                 std::size_t count);
// Appends the 1 or 2 units of a code point; kUStrNoRoom when it is none or does not fit.
[[nodiscard]] int UStrAppendCodePoint(char16_t* destination, std::size_t capacity, int32_t codePoint);
// Appends Windows-1252 bytes converted, one unit each.
[[nodiscard]] int UStrAppendWindows1252N(char16_t* destination, std::size_t capacity, const char* bytes,
                                         std::size_t count);
[[nodiscard]] int UStrCopyWindows1252(char16_t* destination, std::size_t capacity, const char* bytes);
[[nodiscard]] int UStrCopyWindows1252N(char16_t* destination, std::size_t capacity, const char* bytes,
                                       std::size_t count);
// Inserts count units before the code point at codePointIndex (-1 or past the end: at the end).
[[nodiscard]] int UStrInsertAt(char16_t* destination, std::size_t capacity, int32_t codePointIndex,
                               const char16_t* source, std::size_t count);
// Removes count code points from codePointIndex on (fewer at the end).
int UStrEraseCodePoints(char16_t* string, std::size_t codePointIndex, std::size_t count);

[[nodiscard]] int WStrAppend(char16_t* destination, std::size_t capacity, const char16_t* source);
[[nodiscard]] int WStrAppendN(char16_t* destination, std::size_t capacity, const char16_t* source,
                              uint16_t count);
[[nodiscard]] int WStrAppendWindows1252(char16_t* destination, std::size_t capacity, const char* bytes);
[[nodiscard]] int WStrAppendWindows1252N(char16_t* destination, std::size_t capacity, const char* bytes,
                                         uint16_t count);
[[nodiscard]] int WStrCopyWindows1252(char16_t* destination, std::size_t capacity, const char* bytes);
[[nodiscard]] int WStrAppendUnit(char16_t* destination, std::size_t capacity, char16_t unit);
[[nodiscard]] int WStrAppendUnits(char16_t* destination, std::size_t capacity, const char16_t* units,
                                  uint16_t count);
// Inserts count units at a unit index (at or past the end: appends), moving the tail back.
[[nodiscard]] int WStrInsertUnits(char16_t* destination, std::size_t capacity, uint16_t index,
                                  const char16_t* units, uint16_t count);

// Appends the UTF-8 form of counted UTF-16 to a NUL-terminated byte string. kUStrNoRoom when
// old length + unit count + 1 exceeds the capacity or the UTF-8 form does not fit (or there is
// none: a lone surrogate).
[[nodiscard]] int CStrAppendUtf16AsUtf8(char* destination, std::size_t capacity, const char16_t* source,
                                        std::size_t count);
[[nodiscard]] int CStrCopyUtf16AsUtf8(char* destination, std::size_t capacity, const char16_t* source,
                                      std::size_t count);

// Copies count units without a terminator and returns count; 0 when the capacity is smaller.
// Capacity 0 copies nothing and returns count.
std::size_t CopyUtf16Units(char16_t* destination, std::size_t capacity, const char16_t* source,
                           std::size_t count);

std::size_t UStrLength(const char16_t* string);
std::size_t UStrCodePointCount(const char16_t* string);
// The position after count code points, stopping at the terminator; null stays null.
const char16_t* UStrSkipCodePoints(const char16_t* string, std::size_t count);
inline char16_t* UStrSkipCodePoints(char16_t* string, std::size_t count) {
    return const_cast<char16_t*>(UStrSkipCodePoints(static_cast<const char16_t*>(string), count));
}
// The code point at a code-point index (-1: the last one); -1 past the end.
int32_t UStrCodePointAt(const char16_t* string, int32_t codePointIndex);
const char16_t* UStrFindCodePoint(const char16_t* string, int32_t codePoint);
const char16_t* UStrFindLastCodePoint(const char16_t* string, int32_t codePoint);

// -1, 0 or 1 by code point; a null string compares as empty.
int UStrCompare(const char16_t* a, const char16_t* b);
// By the host's lower case of each code point.
int UStrCompareNoCase(const char16_t* a, const char16_t* b);
// Against NUL-terminated bytes, each the code point of its value; A-Z taken as a-z.
int UStrCompareNoCaseLatin1(const char16_t* string, const char* bytes);
// Against counted Windows-1252 bytes: -1 or 1 at the first difference; after the last byte 0
// when the string ends there, else 1.
int UStrCompareWindows1252N(const char16_t* string, const char* bytes, std::size_t count);
int UStrCompareNoCaseWindows1252N(const char16_t* string, const char* bytes, std::size_t count);

// An optional sign, then decimal digits to the first non-digit: 0 and the value, or -1 (value 0)
// when no digit follows. A value beyond 32 bits saturates at INT32_MIN or INT32_MAX.
int UStrToInt(const char16_t* string, int32_t* value);
// The value as decimal text and a terminator; kUStrBadArgument when they do not fit.
[[nodiscard]] int UStrFromInt32(char16_t* buffer, std::size_t capacity, int32_t value);
// The value as decimal text; returns the buffer. 21 units hold any value; a smaller buffer
// that cannot hold it is left empty.
char16_t* UStrFromInt(char16_t* buffer, std::size_t capacity, int64_t value);
// The digits (and '-') without terminator; the units written, 0 when they do not fit.
std::size_t WriteDecimalDigits(char16_t* buffer, std::size_t capacity, int64_t value);
