// Bridges between host strings (PMString, WideString), UTF-16 buffers and UTF-8 byte strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/core/pm_string.h"

// Appends decoded UTF-8 and marks the string not translatable. A byte that does not start a
// valid sequence is taken alone as the code point of its value, as ustring::ReplaceWithUtf8
// takes it, and decoding goes on after it.
void AppendUtf8ToPMString(PMString& string, const char* bytes, std::size_t byteCount);
void SetPMStringFromUtf8(PMString& string, const char* bytes, std::size_t byteCount);
PMString MakePMStringFromUtf8(const char* bytes, std::size_t byteCount);

// Appends the UTF-8 form of the units; a lone surrogate is dropped. 0, or 12 when the string
// cannot grow.
[[nodiscard]] int AppendUtf16AsUtf8(std::string& text, const char16_t* units, std::size_t unitCount);

// UTF-8 as UTF-16, a byte that does not start a valid sequence taken alone as above; and
// UTF-16 as UTF-8, a lone surrogate dropped. Both throw std::bad_alloc when memory runs out, as
// the standard strings they give do.
std::u16string FromUtf8(std::string_view bytes);
std::string ToUtf8(std::u16string_view text);

// Copies the string and a terminator into the buffer (UStrCopyN): 0, 22 for a null buffer, or
// 34 when they do not fit, which leaves the buffer empty.
[[nodiscard]] int PMStringToUStr(const PMString& string, char16_t* buffer, std::size_t capacity);

// Copies at most capacity - 1 units and a terminator, cutting a longer string; returns the buffer.
char16_t* WideStringToUStr(const WideString& string, char16_t* buffer, std::size_t capacity);
