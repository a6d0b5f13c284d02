// Counted UTF-16 text: code point walks, searches and comparisons over a pointer and a unit
// count, never reading past the count.
#pragma once

#include <cstddef>
#include <cstdint>

// Units minus the low surrogates that directly follow a high surrogate.
std::size_t UTextCodePointCount(const char16_t* text, std::size_t count);
// The position after count code points (a complete pair counting once), never past end.
const char16_t* UTextSkipCodePoints(const char16_t* text, const char16_t* end, std::size_t count);
// The start of the code point before position: one unit back, two for a complete pair;
// never before start.
const char16_t* UTextPrevCodePoint(const char16_t* start, const char16_t* position);
const char16_t* UTextFindUnit(const char16_t* text, std::size_t count, char16_t unit);
// Where the two units of a code point above U+FFFF first stand; null when absent.
const char16_t* UTextFindPair(const char16_t* text, std::size_t count, int32_t codePoint);

// Two texts of one unit count, by code point: the difference of the first two that differ,
// else 0. The no-case form compares the host's lower case of each.
int32_t UTextCompare(const char16_t* a, const char16_t* b, std::size_t count);
int32_t UTextCompareNoCase(const char16_t* a, const char16_t* b, std::size_t count);

// Text against counted Windows-1252 bytes: -1 or 1 at the first difference, else the units
// left minus the bytes left. The walk stops at a high surrogate without its low surrogate.
// The no-case form lowers the text by the host and A-Z of the mapped bytes.
std::ptrdiff_t UTextCompareWindows1252(const char16_t* text, std::size_t count, const char* bytes,
                                       std::size_t byteCount);
std::ptrdiff_t UTextCompareNoCaseWindows1252(const char16_t* text, std::size_t count, const char* bytes,
                                             std::size_t byteCount);
