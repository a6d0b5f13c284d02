// Text encodings: the two code tables, the converters and the code point codecs.
#include "framework/text/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

// Converts whole buffers between UTF-16 and the 8-bit, UTF-8, UTF-16 and UTF-32 encodings, and
// encodes or decodes single code points. ConvertFromUtf16 and ConvertToUtf16 check their
// arguments, find out whether source and destination overlap, and hand the work to a converter for
// the encoding family, through ConvertWithScratch where a temporary buffer may be needed. The
// converters share one convention: a capacity of 0 counts without writing, and 0 comes back on
// failure. The two tables hold the upper half of the 8-bit encodings and are searched backwards to
// get from a code point to its byte.
const char16_t kWindows1252Table[128] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,  // 88
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

// Apple's mapping, with the euro sign at 0xDB and the Apple logo at 0xF0 (private use).
const char16_t kMacRomanTable[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

namespace {

// Bjoern Hoehrmann's UTF-8 automaton: the class of each byte, then the transitions from each
// state (a multiple of 12) by class. State 0 accepts, 12 rejects.
constexpr uint8_t kUtf8Automaton[256 + 108] = {
    // 00-7F
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
    // 80-BF
    1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, 9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,9,
    7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7, 7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,
    // C0-FF
    8,8,2,2,2,2,2,2,2,2,2,2,2,2,2,2, 2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,
    10,3,3,3,3,3,3,3,3,3,3,3,3,4,3,3, 11,6,6,6,5,8,8,8,8,8,8,8,8,8,8,8,
    // transitions
    0,12,24,36,60,96,84,12,12,12,48,72, 12,12,12,12,12,12,12,12,12,12,12,12,
    12,0,12,12,12,12,12,0,12,0,12,12,   12,24,12,12,12,12,12,24,12,24,12,12,
    12,12,12,12,12,12,12,24,12,12,12,12, 12,24,12,12,12,12,12,12,12,24,12,12,
    12,12,12,12,12,12,12,36,12,36,12,12, 12,36,12,12,12,12,12,36,12,36,12,12,
    12,36,12,12,12,12,12,12,12,12,12,12,
};
// States are row offsets into the transition part of the table, so the next state is read at 256 +
// state + class with no multiplication.
constexpr uint32_t kUtf8Accept = 0;
constexpr uint32_t kUtf8Reject = 12;

// Surrogates are left out because they are halves of a UTF-16 pair, not characters. The single
// code point encoders rely on this test to refuse them.
bool IsScalarValue(int32_t cp) { return cp >= 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

// 128 + the index of the last table entry equal to the code point, or -1.
int FindInTable(const char16_t* table, int32_t codePoint) {
    // Going backwards makes a repeated value resolve to its highest byte. The 0x0000 entries of
    // the Windows-1252 table could match only code point 0, which EightBitByte answers before it
    // searches.
    for (int i = 127; i >= 0; --i)
        if (table[i] == codePoint) return 128 + i;
    return -1;
}

// The byte of a code point in an 8-bit encoding, or -1 when there is none. U+20AC gives 0x80 in
// Windows-1252, 0xDB in MacRoman and -1 in ASCII.
int EightBitByte(int32_t codePoint, ZuTextEncoding encoding) {
    if (codePoint < 0) return -1;
    if (codePoint < 128) return codePoint;
    // Table entries are 16 bits wide, so nothing above U+FFFF can match.
    if (codePoint > 0xFFFF) return -1;
    switch (encoding) {
        case kZuEncodingWindows1252: return FindInTable(kWindows1252Table, codePoint);
        case kZuEncodingMacRoman: return FindInTable(kMacRomanTable, codePoint);
        // ASCII ends here: it has no byte for a code point of 128 or more, although its bytes from
        // 128 up are read through the Windows-1252 table.
        default: return -1;
    }
}

// Anything but MacRoman gets the Windows-1252 table, which is how an ASCII source reads byte 0x80
// as U+20AC.
const char16_t* TableOf(ZuTextEncoding encoding) {
    return encoding == kZuEncodingMacRoman ? kMacRomanTable : kWindows1252Table;
}

// The code point at source[i]: a high surrogate followed by a low one is a pair, any other
// unit stands for itself. Sets length to the units it takes.
int32_t CodePointAtUnit(const char16_t* source, std::size_t count, std::size_t i, std::size_t& length) {
    // The bound is tested before the next unit is read, so a high surrogate in the last place
    // stands for itself.
    if (IsHighSurrogate(source[i]) && i + 1 < count && IsLowSurrogate(source[i + 1])) {
        length = 2;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        return CombineSurrogates(source[i], source[i + 1]);
    }
    length = 1;
    return source[i];
}

// Both sizes are in bytes. The addresses are compared as integers because the order of pointers
// into different objects is unspecified.
bool Overlap(const void* a, std::size_t aSize, const void* b, std::size_t bSize) {
    const auto a0 = reinterpret_cast<std::uintptr_t>(a), b0 = reinterpret_cast<std::uintptr_t>(b);
    // The ranges are half open, so neighbours do not overlap: for 8 bytes at 100 and 8 at 108, 100
    // < 116 holds but 108 < 108 does not.
    return a0 < b0 + bSize && b0 < a0 + aSize;
}

// Runs convert(out, capacity) into destination, or, when the destination overlaps the source
// other than where the conversion tolerates it, into a temporary buffer copied over after a
// success. capacity and maxOutput (the most the conversion can write) are in units of T.
template <class T, class Convert>
std::size_t ConvertWithScratch(T* destination, std::size_t capacity, bool needsScratch, std::size_t maxOutput,
                               Convert convert) {
    // Measuring calls take this way too, since the callers count a capacity of 0 as no overlap.
    if (!needsScratch) return convert(destination, capacity);
    // The smaller bound keeps a huge capacity from causing a huge allocation. The conversion still
    // fails exactly when the real capacity is too small, because maxOutput is enough for any
    // result.
    const std::size_t room = std::min(capacity, maxOutput);
    std::unique_ptr<T[]> scratch(new (std::nothrow) T[room]);
    // A failed allocation looks to the caller like any other failed conversion.
    if (!scratch) return 0;
    const std::size_t written = convert(scratch.get(), room);
    // Copied only after a success, so on this path a failure leaves the destination, and with it
    // the overlapping source, unchanged.
    if (written > 0) std::memcpy(destination, scratch.get(), written * sizeof(T));
    return written;
}

// Each code point takes at least two bytes of source and gives one byte, so the write position
// stays behind the read position. That is what lets this run in place from first to last.
std::size_t FromUtf16To8Bit(uint8_t* out, std::size_t capacity, ZuTextEncoding encoding, const char16_t* source,
                            std::size_t count) {
    // Reading the last unit needs a count of at least 1, which ConvertFromUtf16 ensures. The test
    // comes before the loop, so measuring fails on such a source as well.
    if (IsHighSurrogate(source[count - 1])) return 0;
    std::size_t written = 0;
    for (std::size_t i = 0; i < count;) {
        std::size_t length = 0;
        const int32_t cp = CodePointAtUnit(source, count, i, length);
        i += length;
        // No lookup is needed to measure: a code point without a byte still takes one, for the
        // '?'.
        if (capacity == 0) {
            ++written;
            continue;
        }
        // Unlike the 8-bit direction into UTF-16, a shortfall shows up only here, after the first
        // capacity bytes have been written.
        if (written == capacity) return 0;
        const int byte = EightBitByte(cp, encoding);
        out[written++] = byte < 0 ? '?' : static_cast<uint8_t>(byte);
    }
    return written;
}

std::size_t FromUtf16ToUtf8(char* out, std::size_t capacity, const char16_t* source, std::size_t count) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < count;) {
        std::size_t length = 0;
        const int32_t cp = CodePointAtUnit(source, count, i, length);
        i += length;
        char bytes[4];
        // Encoded into a local array rather than straight into out: with no room left the length
        // would be 0, and the encoder would return a size as if it had succeeded.
        const int n = EncodeCodePointUtf8(bytes, sizeof bytes, cp);
        if (n <= 0) return 0;  // a lone surrogate has no UTF-8 form
        if (capacity != 0) {
            // The subtraction cannot wrap, as written never passes capacity. A sequence that does
            // not fit whole is not begun.
            if (capacity - written < static_cast<std::size_t>(n)) return 0;
            std::memcpy(out + written, bytes, static_cast<std::size_t>(n));
        }
        written += static_cast<std::size_t>(n);
    }
    return written;
}

// Reverses the four bytes: 0x0001F600 becomes 0x00F60100.
uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

std::size_t FromUtf16ToUtf32(uint8_t* out, std::size_t capacity, bool swapped, const char16_t* source,
                             std::size_t count) {
    // The first pass only counts. The total gives the place of the last code point for the
    // backward pass, and lets a short capacity fail before anything is written.
    std::size_t codePoints = 0;
    for (std::size_t i = 0; i < count; ++codePoints) {
        std::size_t length = 0;
        CodePointAtUnit(source, count, i, length);
        i += length;
    }
    const std::size_t needed = codePoints * 4;
    if (capacity == 0) return needed;
    if (capacity < needed) return 0;
    // Last to first: code point k lands at byte 4k, never below the units still to be read.
    std::size_t end = count;
    // For the units 0041 D83D DE00, code point 1 is read from bytes 2-5 and written to bytes 4-7,
    // then code point 0 is read from bytes 0-1 and written to bytes 0-3.
    for (std::size_t k = codePoints; k-- > 0;) {
        std::size_t start = end - 1;
        // Pairs found backwards are the same as those found forwards, because a high surrogate
        // cannot be the second half of a pair. Both passes therefore agree on the count, and end
        // reaches 0 together with k.
        if (start > 0 && IsLowSurrogate(source[start]) && IsHighSurrogate(source[start - 1])) --start;
        std::size_t length = 0;
        // The whole code point is in value before the write, which in place may cover the units it
        // came from.
        uint32_t value = static_cast<uint32_t>(CodePointAtUnit(source, count, start, length));
        if (swapped) value = Swap32(value);
        // Copied bytewise because out need not be aligned for a 32-bit value.
        std::memcpy(out + k * 4, &value, 4);
        end = start;
    }
    return needed;
}

std::size_t From8BitToUtf16(char16_t* out, std::size_t capacity, const uint8_t* source, std::size_t count,
                            ZuTextEncoding encoding) {
    if (capacity == 0) return count;
    // One byte gives one unit, so the size is known in advance and a failure writes nothing.
    if (capacity < count) return 0;
    const char16_t* table = TableOf(encoding);
    // Last to first, so that a destination that begins at the source is safe.
    for (std::size_t i = count; i-- > 0;) {
        // Read before out[i] is written, since in place out[0] covers source[0] itself. Further
        // up, out[3] covers bytes 6 and 7 while only bytes 0-2 are still to be read.
        const uint8_t byte = source[i];
        out[i] = byte < 128 ? byte : table[byte - 128];
    }
    return count;
}

// Measuring decodes just as writing does, so invalid input fails in both modes.
std::size_t FromUtf8ToUtf16(char16_t* out, std::size_t capacity, const uint8_t* source, std::size_t count) {
    std::size_t written = 0;
    const char* bytes = reinterpret_cast<const char*>(source);
    for (std::size_t i = 0; i < count;) {
        std::size_t used = 0;
        const int32_t cp = Utf8DecodeCodePoint(bytes + i, count - i, &used);
        // Units written before the bad sequence stay in out; only the returned 0 tells that they
        // are not a result.
        if (cp < 0) return 0;
        // A decoded sequence takes at least one byte, so the loop always moves on.
        i += used;
        const std::size_t units = cp > 0xFFFF ? 2 : 1;
        if (capacity != 0) {
            if (capacity - written < units) return 0;
            Utf16EncodeCodePoint(out + written, units, cp);
        }
        written += units;
    }
    return written;
}

// Expects a count that is a multiple of 4, which ConvertToUtf16 checks. Four bytes give at most
// two units, also four bytes, so writing forwards in place does not reach values still to be read.
std::size_t FromUtf32ToUtf16(char16_t* out, std::size_t capacity, const uint8_t* source, std::size_t count,
                             bool swapped) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; i += 4) {
        uint32_t value = 0;
        // The source is plain bytes and may be unaligned, so the value is copied out rather than
        // read through a cast pointer.
        std::memcpy(&value, source + i, 4);
        if (swapped) value = Swap32(value);
        // A skipped value is left out of the count in both modes. A source made up only of such
        // values returns 0, which looks the same as a failure.
        if (value > 0x10FFFF || !IsScalarValue(static_cast<int32_t>(value))) continue;
        const std::size_t units = value > 0xFFFF ? 2 : 1;
        if (capacity != 0) {
            if (capacity - written < units) return 0;
            Utf16EncodeCodePoint(out + written, units, static_cast<int32_t>(value));
        }
        written += units;
    }
    return written;
}

}  // namespace

// Checks what the converters take for granted: a source that is not null or empty, a known
// encoding, and a destination whenever there is capacity.
std::size_t ConvertFromUtf16(void* destination, std::size_t capacity, ZuTextEncoding encoding,
                             const char16_t* source, std::size_t unitCount) {
    if (source == nullptr || unitCount == 0 || EncodingUnitSize(encoding) == 0) return 0;
    if (capacity != 0 && destination == nullptr) return 0;
    // Measured in bytes, two for each source unit. The whole capacity counts, not just the part
    // that will be written, so a roomy destination can count as overlapping although the result
    // would end before the source.
    const bool overlaps = capacity != 0 && Overlap(destination, capacity, source, unitCount * 2);
    // The 8-bit and UTF-32 forms may write over their own source; UTF-8 may grow past it.
    const bool needsScratch = overlaps && destination != static_cast<const void*>(source);
    auto* bytes = static_cast<uint8_t*>(destination);
    switch (encoding) {
        case kZuEncodingAscii:
        case kZuEncodingWindows1252:
        case kZuEncodingMacRoman:
            // A unit gives at most one byte, and a pair gives a single '?', so unitCount bounds
            // the output.
            return ConvertWithScratch(bytes, capacity, needsScratch, unitCount, [&](uint8_t* out, std::size_t room) {
                return FromUtf16To8Bit(out, room, encoding, source, unitCount);
            });
        case kZuEncodingUtf8:
            // Any overlap needs the temporary buffer here, even with equal addresses: U+20AC grows
            // from two bytes to three and would run over the next unit. Three bytes for each unit
            // is the bound, since a pair takes only four bytes for its two units.
            return ConvertWithScratch(reinterpret_cast<char*>(bytes), capacity, overlaps, unitCount * 3,
                                      [&](char* out, std::size_t room) {
                                          return FromUtf16ToUtf8(out, room, source, unitCount);
                                      });
        case kZuEncodingUtf16:
        case kZuEncodingUtf16Swapped: {
            const std::size_t needed = unitCount * 2;
            if (capacity == 0) return needed;
            if (capacity < needed) return 0;
            // memmove copes with any overlap, so this form needs no temporary buffer. The bytes
            // are swapped afterwards, in the destination.
            std::memmove(bytes, source, needed);
            if (encoding == kZuEncodingUtf16Swapped)
                for (std::size_t i = 0; i < needed; i += 2) std::swap(bytes[i], bytes[i + 1]);
            return needed;
        }
        // Only the two UTF-32 forms arrive here, because EncodingUnitSize has already turned away
        // codes outside the enum. Their bound is four bytes for each unit, reached when the source
        // has no pairs.
        default:
            return ConvertWithScratch(bytes, capacity, needsScratch, unitCount * 4,
                                      [&](uint8_t* out, std::size_t room) {
                return FromUtf16ToUtf32(out, room, encoding == kZuEncodingUtf32Swapped, source, unitCount);
            });
    }
}

// The reverse of ConvertFromUtf16, with the measures exchanged: capacity counts UTF-16 units and
// byteCount counts source bytes.
std::size_t ConvertToUtf16(char16_t* destination, std::size_t capacity, const void* source,
                           std::size_t byteCount, ZuTextEncoding encoding) {
    if (source == nullptr || byteCount == 0 || EncodingUnitSize(encoding) == 0) return 0;
    if (capacity != 0 && destination == nullptr) return 0;
    const auto* bytes = static_cast<const uint8_t*>(source);
    const bool overlaps = capacity != 0 && Overlap(destination, capacity * 2, source, byteCount);
    const bool needsScratch = overlaps && static_cast<const void*>(destination) != source;
    switch (encoding) {
        case kZuEncodingAscii:
        case kZuEncodingWindows1252:
        case kZuEncodingMacRoman:
            // From8BitToUtf16 makes the same test, but doing it here avoids allocating a temporary
            // buffer for a call that must fail.
            if (capacity != 0 && capacity < byteCount) return 0;
            return ConvertWithScratch(destination, capacity, needsScratch, byteCount,
                                      [&](char16_t* out, std::size_t room) {
                return From8BitToUtf16(out, room, bytes, byteCount, encoding);
            });
        case kZuEncodingUtf8:
            // In place, even plain ASCII text would spoil itself, as one byte becomes two, so any
            // overlap uses the temporary buffer. A sequence of up to three bytes gives one unit
            // and one of four gives two, so byteCount units are enough.
            return ConvertWithScratch(destination, capacity, overlaps, byteCount,
                                      [&](char16_t* out, std::size_t room) {
                return FromUtf8ToUtf16(out, room, bytes, byteCount);
            });
        case kZuEncodingUtf16:
        case kZuEncodingUtf16Swapped: {
            // A trailing half unit fails the whole call, also when measuring.
            if (byteCount % 2 != 0) return 0;
            const std::size_t units = byteCount / 2;
            if (capacity == 0) return units;
            if (capacity < units) return 0;
            std::memmove(destination, source, byteCount);
            if (encoding == kZuEncodingUtf16Swapped)
                for (std::size_t i = 0; i < units; ++i)
                    destination[i] = static_cast<char16_t>((destination[i] >> 8) | (destination[i] << 8));
            return units;
        }
        default:
            // Whole 32-bit values are required, since the converter reads four bytes at each step.
            if (byteCount % 4 != 0) return 0;
            // Four bytes give at most a surrogate pair, hence byteCount / 2 units.
            return ConvertWithScratch(destination, capacity, needsScratch, byteCount / 2,
                                      [&](char16_t* out, std::size_t room) {
                return FromUtf32ToUtf16(out, room, bytes, byteCount, encoding == kZuEncodingUtf32Swapped);
            });
    }
}

std::size_t Utf16ToUtf32(char32_t* destination, std::size_t capacity, const char16_t* source,
                         std::size_t unitCount) {
    // Clamped so that the product cannot wrap. With a 64-bit size_t, a capacity of 2^62 times 4
    // would wrap to 0 and turn the call into a measuring one.
    const std::size_t byteCapacity = capacity > SIZE_MAX / 4 ? SIZE_MAX / 4 * 4 : capacity * 4;
    // Both a measured and a written size are multiples of 4, so the division is exact.
    return ConvertFromUtf16(destination, byteCapacity, kZuEncodingUtf32, source, unitCount) / 4;
}

// The 0 for an unknown code is also the validity test of the two buffer converters; a new encoding
// has to be added here before they will accept it.
std::size_t EncodingUnitSize(ZuTextEncoding encoding) {
    switch (encoding) {
        case kZuEncodingAscii:
        case kZuEncodingWindows1252:
        case kZuEncodingMacRoman:
        case kZuEncodingUtf8: return 1;
        case kZuEncodingUtf16:
        case kZuEncodingUtf16Swapped: return 2;
        case kZuEncodingUtf32:
        case kZuEncodingUtf32Swapped: return 4;
    }
    return 0;
}

// Counts code units, not bytes: U+1F600 needs 4 in UTF-8, 2 in UTF-16 and 1 in UTF-32, and gives 0
// in the 8-bit encodings.
std::size_t EncodedLengthOfCodePoint(int32_t codePoint, ZuTextEncoding encoding) {
    switch (encoding) {
        case kZuEncodingAscii: return codePoint >= 0 && codePoint < 128 ? 1 : 0;
        case kZuEncodingWindows1252:
        case kZuEncodingMacRoman: return EightBitByte(codePoint, encoding) >= 0 ? 1 : 0;
        case kZuEncodingUtf8: {
            // Length 0 asks only for the size, so no buffer is needed. The -1 for a surrogate or
            // an out of range value becomes 0 below.
            const int n = EncodeCodePointUtf8(nullptr, 0, codePoint);
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        case kZuEncodingUtf16:
        case kZuEncodingUtf16Swapped:
            if (!IsScalarValue(codePoint)) return 0;
            return codePoint > 0xFFFF ? 2 : 1;
        case kZuEncodingUtf32:
        case kZuEncodingUtf32Swapped: return IsScalarValue(codePoint) ? 1 : 0;
    }
    return 0;
}

int EncodeCodePointUtf8(char* buffer, std::size_t length, int32_t codePoint) {
    if (!IsScalarValue(codePoint)) return -1;
    const auto cp = static_cast<uint32_t>(codePoint);
    // The limits follow from the payload bits: 7 in one byte, 11 in two, 16 in three and 21 in
    // four.
    const int needed = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    // Tested before the buffer, so that a null buffer is allowed when measuring.
    if (length == 0) return needed;
    if (buffer == nullptr || length < static_cast<std::size_t>(needed)) return 0;
    auto* out = reinterpret_cast<unsigned char*>(buffer);
    switch (needed) {
        case 1: out[0] = static_cast<unsigned char>(cp); break;
        case 2:
            out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        // The 16 bits are split 4, 6 and 6: U+20AC gives E2 82 AC.
        case 3:
            out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        default:
            out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
    }
    return needed;
}

// Runs the automaton over the bytes until it accepts or rejects. Running out of input and a null
// pointer both leave the loop without an accept and end in the same -1.
int32_t Utf8DecodeCodePoint(const char* bytes, std::size_t count, std::size_t* consumed) {
    uint32_t state = kUtf8Accept;
    uint32_t codePoint = 0;
    for (std::size_t i = 0; bytes != nullptr && i < count; ++i) {
        const auto byte = static_cast<uint8_t>(bytes[i]);
        const uint32_t type = kUtf8Automaton[byte];
        // For a first byte the class doubles as the shift that masks off the length bits; later
        // bytes each add six bits. E2 82 AC builds up 0x2, 0x82 and 0x20AC.
        codePoint = state != kUtf8Accept ? (byte & 0x3Fu) | (codePoint << 6) : (0xFFu >> type) & byte;
        state = kUtf8Automaton[256 + state + type];
        if (state == kUtf8Accept) {
            if (consumed) *consumed = i + 1;
            return static_cast<int32_t>(codePoint);
        }
        // The reject state has no way out, so reading on could not change the result.
        if (state == kUtf8Reject) break;
    }
    if (consumed) *consumed = 0;
    return -1;
}

// Unlike the UTF-8 encoder this one has no measuring mode: a null buffer or a capacity of 0 simply
// gives 0.
std::size_t Utf16EncodeCodePoint(char16_t* buffer, std::size_t capacity, int32_t codePoint) {
    if (!IsScalarValue(codePoint) || buffer == nullptr) return 0;
    if (codePoint <= 0xFFFF) {
        if (capacity < 1) return 0;
        buffer[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    if (capacity < 2) return 0;
    // U+1F600 gives the offset 0xF600, whose upper bits 0x3D make D83D. Subtracting 0x10000 leaves
    // the low ten bits alone, so the second unit, DE00, can be taken from codePoint itself.
    const int32_t offset = codePoint - 0x10000;
    buffer[0] = static_cast<char16_t>((offset >> 10) | 0xD800);
    buffer[1] = static_cast<char16_t>((codePoint & 0x3FF) | 0xDC00);
    return 2;
}

uint8_t CodePointToAscii(int32_t codePoint, uint8_t fallback) {
    return codePoint >= 0 && codePoint < 128 ? static_cast<uint8_t>(codePoint) : fallback;
}

uint8_t CodePointToWindows1252(int32_t codePoint, uint8_t fallback) {
    // Tested below for less than zero rather than for zero, because 0 is the real byte of U+0000.
    const int byte = EightBitByte(codePoint, kZuEncodingWindows1252);
    return byte < 0 ? fallback : static_cast<uint8_t>(byte);
}

// U+00E9 gives 0x8E here and 0xE9 in Windows-1252.
uint8_t CodePointToMacRoman(int32_t codePoint, uint8_t fallback) {
    const int byte = EightBitByte(codePoint, kZuEncodingMacRoman);
    return byte < 0 ? fallback : static_cast<uint8_t>(byte);
}
