// ustring's code point editing, UTF-8 decoding, comparisons and host conversions.
#include "framework/text/ustring.h"

#include <algorithm>
#include <cctype>

#include "framework/text/char_classes.h"
#include "framework/text/counted_text.h"
#include "framework/text/text_encoding.h"
#include "host/core/pm_stream.h"

namespace {

// The unit index of a code-point index, the size when it lies past the end.
std::size_t UnitIndex(const std::u16string& text, std::size_t codePointIndex) {
    const char16_t* begin = text.data();
    return static_cast<std::size_t>(UTextSkipCodePoints(begin, begin + text.size(), codePointIndex) - begin);
}

// The range clamped to the string: first its start, then its length.
std::pair<std::size_t, std::size_t> Clamp(const std::u16string& text, std::size_t position, std::size_t count) {
    // The start must be clamped first: with a position beyond the size, the unsigned subtraction
    // below would wrap to a huge length.
    position = std::min(position, text.size());
    return {position, std::min(count, text.size() - position)};
}

// The end rule shared by the byte comparisons once one side has run out.
int EndOrder(std::size_t unitsLeft, std::size_t bytesLeft) {
    // Leftover bytes mean the string is a proper prefix of the pattern and sorts before it: "ab"
    // against "abc" leaves 0 units and 1 byte, giving -1.
    if (bytesLeft > 0) return -1;
    return unitsLeft > 0 ? 1 : 0;
}

// Calls equalAt only where the whole pattern still fits, so the comparisons behind it are never
// cut short by the end of the string. An empty pattern is found at the start itself, or at the
// size if the start lies beyond it.
template <class Equal>
std::ptrdiff_t FindFrom(std::size_t size, std::size_t start, std::size_t patternSize, Equal equalAt) {
    if (patternSize == 0) return static_cast<std::ptrdiff_t>(std::min(start, size));
    // The first test guards the second, whose unsigned subtraction would wrap for a start past the
    // end.
    for (std::size_t position = start; position < size && size - position >= patternSize; ++position)
        if (equalAt(position)) return static_cast<std::ptrdiff_t>(position);
    return -1;
}

}  // namespace

void ustring::EraseCodePoints(std::size_t codePointStart, std::size_t count) {
    const std::size_t start = UnitIndex(*this, codePointStart);
    if (start >= size()) return;
    const char16_t* begin = data();
    // The count is in code points as well, so the end is found by skipping from the start; erasing
    // count units instead could cut a surrogate pair in half.
    const char16_t* end = UTextSkipCodePoints(begin + start, begin + size(), count);
    erase(start, static_cast<std::size_t>(end - (begin + start)));
}

void ustring::InsertCodePoints(std::size_t codePointIndex, std::size_t count, int32_t codePoint) {
    char16_t units[2];
    const std::size_t length = Utf16EncodeCodePoint(units, 2, codePoint);
    if (length == 0 || count == 0) return;
    // The repeated characters are gathered first and inserted in one go, so the tail of the string
    // moves once and not once for each copy.
    std::u16string run;
    run.reserve(count * length);
    for (std::size_t i = 0; i < count; ++i) run.append(units, length);
    insert(UnitIndex(*this, codePointIndex), run);
}

// Position and count are UTF-16 units of this string, while byteCount counts UTF-8 bytes. Null
// bytes decode to nothing, so the range is then simply removed.
void ustring::ReplaceWithUtf8(std::size_t position, std::size_t count, const char* bytes, std::size_t byteCount) {
    std::u16string decoded;
    // Enough for any input, as no sequence yields more units than it has bytes: four bytes make at
    // most a surrogate pair.
    decoded.reserve(byteCount);
    for (std::size_t i = 0; bytes != nullptr && i < byteCount;) {
        std::size_t used = 0;
        int32_t codePoint = Utf8DecodeCodePoint(bytes + i, byteCount - i, &used);
        if (codePoint < 0) {
            // A byte that starts no valid sequence stands for the code point of the same value, so
            // a lone 0xE9 becomes U+00E9. Using up one byte also keeps the loop moving.
            codePoint = static_cast<uint8_t>(bytes[i]);
            used = 1;
        }
        char16_t units[2];
        decoded.append(units, Utf16EncodeCodePoint(units, 2, codePoint));
        i += used;
    }
    const auto [start, length] = Clamp(*this, position, count);
    replace(start, length, decoded);
}

void ustring::AppendUnits(const char16_t* units, uint16_t count) {
    if (units != nullptr) append(units, count);
}

PMString ustring::ToPMString() const {
    PMString text{std::u16string_view(*this)};
    text.SetTranslatable(false);
    return text;
}

// The string travels in WideString's stream form. Reading replaces the whole content through a
// temporary; writing goes through a copy, so the string itself stays as it was. A null stream does
// nothing.
void ustring::ReadWrite(IPMStream* stream) {
    if (stream == nullptr) return;
    if (stream->IsReading()) {
        WideString text;
        text.ReadWrite(stream);
        assign(text.View());
    } else {
        WideString text{std::u16string_view(*this)};
        text.ReadWrite(stream);
    }
}

int ustring::CompareLatin1(std::size_t position, std::size_t count, const char* bytes, std::size_t byteCount) const {
    const auto [start, length] = Clamp(*this, position, count);
    if (bytes == nullptr) byteCount = 0;
    std::size_t i = 0;
    for (; i < length && i < byteCount; ++i) {
        const char16_t unit = (*this)[start + i];
        // Where char is signed, a byte from 0x80 up would turn negative and never equal its unit;
        // unsigned, 0xE9 matches U+00E9. Units above 255 sort after every byte.
        const auto byte = static_cast<uint8_t>(bytes[i]);
        if (unit != byte) return unit < byte ? -1 : 1;
    }
    return EndOrder(length - i, byteCount - i);
}

std::ptrdiff_t ustring::FindLatin1(const char* bytes, std::size_t byteCount, std::size_t start) const {
    // A null pattern counts as empty and is therefore found at the start, not reported as missing.
    return FindFrom(size(), start, bytes ? byteCount : 0, [&](std::size_t position) {
        return CompareLatin1(position, byteCount, bytes, byteCount) == 0;
    });
}

int ustring::CompareNoCaseBytes(std::size_t position, std::size_t count, const char* bytes,
                                std::size_t byteCount) const {
    const auto [start, length] = Clamp(*this, position, count);
    if (bytes == nullptr) byteCount = 0;
    std::size_t i = 0;
    for (; i < length && i < byteCount; ++i) {
        const char16_t unit = (*this)[start + i];
        // No single byte can match half of a surrogate pair, so the string sorts after the pattern
        // here without any case mapping.
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return 1;
        const int32_t lowered = UCharToLower(unit);
        // std::tolower is undefined for negative values other than EOF, hence the unsigned cast.
        // Its result follows the current C locale.
        const int byte = std::tolower(static_cast<uint8_t>(bytes[i]));
        if (lowered != byte) return lowered < byte ? -1 : 1;
    }
    return EndOrder(length - i, byteCount - i);
}

int ustring::CompareNoCase(std::size_t position, std::size_t count, const char16_t* units,
                           std::size_t unitCount) const {
    const auto [start, length] = Clamp(*this, position, count);
    if (units == nullptr) unitCount = 0;
    // Only the common length is compared, and a difference there decides. When one text is a
    // prefix of the other, the shorter sorts first.
    const int32_t difference = UTextCompareNoCase(data() + start, units, std::min(length, unitCount));
    if (difference != 0) return difference;
    if (length == unitCount) return 0;
    return length < unitCount ? -1 : 1;
}

// Like CompareNoCaseBytes, but the pattern comes as 16-bit units, of which those from 128 to 255
// are taken as Windows-1252 codes. The string's own units are not mapped.
int ustring::CompareNoCaseWide1252(std::size_t position, std::size_t count, const char16_t* units,
                                   std::size_t unitCount) const {
    const auto [start, length] = Clamp(*this, position, count);
    if (units == nullptr) unitCount = 0;
    std::size_t i = 0;
    for (; i < length && i < unitCount; ++i) {
        const char16_t unit = (*this)[start + i];
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return 1;
        const char16_t pattern = units[i];
        // Unit 0x80 reads table entry 0 and 0xFF entry 127; every other unit stands for itself.
        const int32_t mapped = pattern >= 128 && pattern <= 255 ? kWindows1252Table[pattern - 128] : pattern;
        const int32_t a = UCharToLower(unit), b = UCharToLower(mapped);
        if (a != b) return a < b ? -1 : 1;
    }
    return EndOrder(length - i, unitCount - i);
}

std::ptrdiff_t ustring::FindNoCase(const char16_t* units, std::size_t unitCount, std::size_t start) const {
    return FindFrom(size(), start, units ? unitCount : 0, [&](std::size_t position) {
        return CompareNoCase(position, unitCount, units, unitCount) == 0;
    });
}

int32_t CodePointAt(const ustring& text, std::size_t codePointIndex) {
    const std::size_t i = UnitIndex(text, codePointIndex);
    // The index can land on a low surrogate only if it has no high surrogate before it; that gives
    // -1, as does an index past the end.
    if (i >= text.size() || IsLowSurrogate(text[i])) return -1;
    // A high surrogate without its partner falls through and is returned as its own unit value, so
    // callers can receive a value that is no Unicode scalar value.
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
        return CombineSurrogates(text[i], text[i + 1]);
    return text[i];
}
