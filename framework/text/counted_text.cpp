// Counted UTF-16 text: walks, searches and comparisons.
#include "framework/text/counted_text.h"

#include "framework/text/char_classes.h"
#include "framework/text/text_encoding.h"

namespace {

// The code point at text[i] of count units and the units it takes; -1 at the end.
int32_t CodePointAt(const char16_t* text, std::size_t count, std::size_t i, std::size_t& length) {
    // The length is 1 even at the end or for a lone surrogate, so a caller that adds it moves
    // forward.
    length = 1;
    if (i >= count) return -1;
    // The bound is tested before text[i + 1] is read. A high surrogate in the last place is
    // returned as its own value.
    if (IsHighSurrogate(text[i]) && i + 1 < count && IsLowSurrogate(text[i + 1])) {
        length = 2;
        return CombineSurrogates(text[i], text[i + 1]);
    }
    return text[i];
}

int32_t Compare(const char16_t* a, const char16_t* b, std::size_t count, bool noCase) {
    // A null text sorts before any other and equals another null. With count 0 neither pointer is
    // looked at.
    if (count > 0 && (a == nullptr || b == nullptr)) return a == b ? 0 : a == nullptr ? -1 : 1;
    for (std::size_t i = 0; i < count;) {
        std::size_t length = 0, other = 0;
        // One index serves both texts: without case folding, equal code points take equally many
        // units, so a and b stay in step.
        int32_t x = CodePointAt(a, count, i, length), y = CodePointAt(b, count, i, other);
        if (noCase) {
            x = UCharToLower(x);
            y = UCharToLower(y);
        }
        if (x != y) return x - y;
        i += length;
    }
    return 0;
}

std::ptrdiff_t CompareWindows1252(const char16_t* text, std::size_t count, const char* bytes,
                                  std::size_t byteCount, bool noCase) {
    // A null side counts as empty, so null text against three bytes gives -3.
    if (text == nullptr) count = 0;
    if (bytes == nullptr) byteCount = 0;
    std::size_t i = 0, j = 0;
    while (i < count && j < byteCount) {
        if (IsHighSurrogate(text[i]) && !(i + 1 < count && IsLowSurrogate(text[i + 1]))) break;
        std::size_t length = 0;
        int32_t unit = CodePointAt(text, count, i, length);
        // char may be signed; without the cast a byte from 0x80 on could be negative and index
        // before the table. Byte 0x80 reads entry 0.
        const auto b = static_cast<uint8_t>(bytes[j]);
        int32_t byte = b < 128 ? b : kWindows1252Table[b - 128];
        if (noCase) {
            unit = UCharToLower(unit);
            if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
        }
        if (unit != byte) return unit < byte ? -1 : 1;
        // A pair moves the text by two units, while one byte stands for one code point.
        i += length;
        ++j;
    }
    // Both counts are made signed before subtracting, so a shorter text gives a negative result:
    // "ab" against "abcd" leaves 0 - 2 = -2.
    return static_cast<std::ptrdiff_t>(count - i) - static_cast<std::ptrdiff_t>(byteCount - j);
}

}  // namespace

std::size_t UTextCodePointCount(const char16_t* text, std::size_t count) {
    if (text == nullptr) return 0;
    // Starts from one code point per unit and takes one off for each complete pair: D83D DE00 0041
    // gives 3 - 1 = 2. The loop begins at 1 because it looks back one unit.
    std::size_t n = count;
    for (std::size_t i = 1; i < count; ++i)
        if (IsLowSurrogate(text[i]) && IsHighSurrogate(text[i - 1])) --n;
    return n;
}

const char16_t* UTextSkipCodePoints(const char16_t* text, const char16_t* end, std::size_t count) {
    if (text == nullptr) return nullptr;
    for (; count > 0 && text < end; --count)
        text += IsHighSurrogate(*text) && text + 1 < end && IsLowSurrogate(text[1]) ? 2 : 1;
    return text;
}

const char16_t* UTextPrevCodePoint(const char16_t* start, const char16_t* position) {
    if (position == nullptr || position <= start) return start;
    --position;
    // The position > start test keeps position[-1] inside the text when a low surrogate is the
    // first unit.
    if (IsLowSurrogate(*position) && position > start && IsHighSurrogate(position[-1])) --position;
    return position;
}

const char16_t* UTextFindUnit(const char16_t* text, std::size_t count, char16_t unit) {
    for (std::size_t i = 0; text != nullptr && i < count; ++i)
        if (text[i] == unit) return text + i;
    return nullptr;
}

const char16_t* UTextFindPair(const char16_t* text, std::size_t count, int32_t codePoint) {
    char16_t pair[2];
    // A code point that does not encode to two units gives null; UTextFindUnit serves those.
    if (text == nullptr || count < 2 || Utf16EncodeCodePoint(pair, 2, codePoint) != 2) return nullptr;
    // Stepping by single units cannot match in the middle of a pair, because high and low
    // surrogates have separate ranges.
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (text[i] == pair[0] && text[i + 1] == pair[1]) return text + i;
    return nullptr;
}

int32_t UTextCompare(const char16_t* a, const char16_t* b, std::size_t count) { return Compare(a, b, count, false); }

int32_t UTextCompareNoCase(const char16_t* a, const char16_t* b, std::size_t count) {
    return Compare(a, b, count, true);
}

std::ptrdiff_t UTextCompareWindows1252(const char16_t* text, std::size_t count, const char* bytes,
                                       std::size_t byteCount) {
    return CompareWindows1252(text, count, bytes, byteCount, false);
}

std::ptrdiff_t UTextCompareNoCaseWindows1252(const char16_t* text, std::size_t count, const char* bytes,
                                             std::size_t byteCount) {
    return CompareWindows1252(text, count, bytes, byteCount, true);
}
