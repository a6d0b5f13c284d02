// Buffer strings: bounded copies, appends and inserts, queries and decimal number text.
#include "framework/text/buffer_strings.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "framework/text/char_classes.h"
#include "framework/text/text_encoding.h"

namespace {

// Keeps NUL-terminated UTF-16 and UTF-8 strings inside caller-owned buffers whose capacity counts
// the terminator, and compares, searches and parses such strings. Appends and inserts measure the
// existing string within the capacity, test the room with TooLong, and only then write, so a
// refusal for lack of room leaves the old text in place. Copies that do not fit leave an empty
// string, except UStrCopy, which keeps the part that fits. Null sources count as empty. Functions
// without a capacity parameter walk to the terminator, so their strings must have one. Positions
// named codePointIndex count a surrogate pair once.
constexpr std::size_t kMax16BitLength = 0xFFFF;

// Units before the terminator, at most capacity (an unterminated buffer measures capacity).
std::size_t BoundedLength(const char16_t* string, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && string[n] != 0) ++n;
    return n;
}

std::size_t ByteLength(const char* bytes) { return bytes ? std::strlen(bytes) : 0; }

std::size_t BoundedByteLength(const char* bytes, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && bytes[n] != 0) ++n;
    return n;
}

// length + count + 1 > capacity, without overflow.
bool TooLong(std::size_t length, std::size_t count, std::size_t capacity) {
    // The first test also guards the subtraction: with length below capacity, capacity - length -
    // 1 cannot wrap. With capacity 8 and length 5, a count of 2 fits and 3 is refused. An
    // unterminated buffer measures its full capacity and is therefore always refused.
    return length >= capacity || count > capacity - length - 1;
}

// Compares half-open byte ranges, so ranges that merely touch do not overlap. The addresses go
// through integers because ordering pointers into unrelated arrays is unspecified in C++.
bool Overlaps(const char16_t* buffer, std::size_t capacity, const char16_t* units, std::size_t count) {
    const auto b = reinterpret_cast<std::uintptr_t>(buffer), u = reinterpret_cast<std::uintptr_t>(units);
    return u < b + capacity * sizeof(char16_t) && b < u + count * sizeof(char16_t);
}

// Puts count units at position (at most length) of a string of length units whose buffer has
// room for them and the terminator.
void PutUnits(char16_t* destination, std::size_t length, std::size_t position, const char16_t* units,
              std::size_t count, std::size_t capacity) {
    // With nothing to insert only the terminator is rewritten, and units, which may be null here,
    // is never touched.
    if (count == 0) {
        destination[length] = 0;
        return;
    }
    std::u16string copy;
    // Opening the gap can move or overwrite units that lie in the same buffer, so they are saved
    // first. The whole capacity is tested, not just the current string, because the tail may shift
    // into the space behind it.
    if (Overlaps(destination, capacity, units, count)) {
        copy.assign(units, count);
        units = copy.data();
    }
    // The tail moves before the new units go in, or they would overwrite it. Inserting 2 units at
    // position 1 of "abcd" moves "bcd" to position 3. The old terminator is not moved; the last
    // line writes a new one.
    std::memmove(destination + position + count, destination + position, (length - position) * sizeof(char16_t));
    std::memcpy(destination + position, units, count * sizeof(char16_t));
    destination[length + count] = 0;
}

// Appends count units; existingLimit caps the length of the string already there.
int AppendUnits(char16_t* destination, std::size_t capacity, const char16_t* source, std::size_t count,
                std::size_t existingLimit = SIZE_MAX) {
    if (destination == nullptr) return kUStrBadArgument;
    if (source == nullptr) count = 0;
    const std::size_t length = BoundedLength(destination, capacity);
    // The existing string is held to existingLimit on its own; the sum is checked against the
    // capacity only.
    if (length > existingLimit || TooLong(length, count, capacity)) return kUStrNoRoom;
    PutUnits(destination, length, length, source, count, capacity);
    return kUStrSuccess;
}

int AppendWindows1252(char16_t* destination, std::size_t capacity, const char* bytes, std::size_t count,
                      std::size_t existingLimit = SIZE_MAX) {
    if (destination == nullptr) return kUStrBadArgument;
    if (bytes == nullptr) count = 0;
    const std::size_t length = BoundedLength(destination, capacity);
    if (length > existingLimit || TooLong(length, count, capacity)) return kUStrNoRoom;
    // Windows-1252 gives one UTF-16 unit for each byte, so the byte count serves both as the room
    // needed and as the output size.
    if (count > 0) ConvertToUtf16(destination + length, count, bytes, count, kZuEncodingWindows1252);
    destination[length + count] = 0;
    return kUStrSuccess;
}

// Empties the buffer for a Copy or Assign form; false when there is no room even for that.
bool Empty(char16_t* destination, std::size_t capacity) {
    if (capacity == 0) return false;
    destination[0] = 0;
    return true;
}

// The code point at a position of a NUL-terminated string and the units it takes.
int32_t CodePointAt(const char16_t* p, std::size_t& length) {
    // Reading p[1] stays inside the string: a high surrogate is not the terminator, so at least
    // the terminator follows it. An unpaired surrogate falls through and counts as a code point of
    // its own.
    if (IsHighSurrogate(p[0]) && IsLowSurrogate(p[1])) {
        length = 2;
        return CombineSurrogates(p[0], p[1]);
    }
    length = 1;
    return p[0];
}

int Sign(int32_t difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// Compares by code point, not by unit, so a character stored as a surrogate pair sorts after
// U+FFFD although its first unit is smaller. Both sides advance by their own lengths, since folded
// characters may differ in size.
template <class Fold>
int CompareStrings(const char16_t* a, const char16_t* b, Fold fold) {
    if (a == nullptr) a = u"";
    if (b == nullptr) b = u"";
    for (;;) {
        std::size_t aLength = 0, bLength = 0;
        const int32_t x = fold(CodePointAt(a, aLength)), y = fold(CodePointAt(b, bLength));
        if (x != y) return Sign(x - y);
        // Equal and zero means both strings ended together. Returning here matters because
        // CodePointAt reports length 1 even for the terminator, and advancing would step past the
        // end.
        if (x == 0) return 0;
        a += aLength;
        b += bLength;
    }
}

int32_t LowerAsciiLetter(int32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int32_t Windows1252CodePoint(char byte) {
    // char may be signed, so without the cast a byte from 128 up could be negative, pass the test
    // below and skip the table. Byte 130, for example, uses table entry 2.
    const auto b = static_cast<uint8_t>(byte);
    return b < 128 ? b : kWindows1252Table[b - 128];
}

// The no-case form lowers the string by the host and only A-Z of the mapped bytes.
int CompareWindows1252N(const char16_t* string, const char* bytes, std::size_t count, bool noCase) {
    if (string == nullptr) string = u"";
    if (bytes == nullptr) count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A string that ends before the bytes do sorts first, even if the byte at that place is 0.
        // This test also keeps the loop from reading past the terminator.
        if (string[i] == 0) return -1;
        int32_t unit = string[i], byte = Windows1252CodePoint(bytes[i]);
        if (noCase) {
            unit = UCharToLower(unit);
            byte = LowerAsciiLetter(byte);
        }
        if (unit != byte) return unit < byte ? -1 : 1;
    }
    // The loop has seen count nonzero units, so this index is at most the terminator. Anything
    // left over makes the string the greater one.
    return string[count] == 0 ? 0 : 1;
}

}  // namespace

int UStrCopy(char16_t* destination, std::size_t capacity, const char16_t* source) {
    if (destination == nullptr) return kUStrBadArgument;
    if (capacity == 0) return kUStrNoRoom;
    if (source == nullptr) source = u"";
    const std::size_t length = BoundedLength(source, capacity);
    // A length equal to capacity means no terminator was found in that span, so one unit must be
    // given up for it. With capacity 4, "abc" fits whole, while "abcd" is stored as "abc" and
    // reported as kUStrNoRoom.
    const bool cut = length == capacity;
    const std::size_t copied = cut ? capacity - 1 : length;
    std::memmove(destination, source, copied * sizeof(char16_t));
    destination[copied] = 0;
    return cut ? kUStrNoRoom : kUStrSuccess;
}

// Copies exactly count units, embedded zeros included, and does not need a terminated source. The
// source may overlap the destination because memmove is used.
int UStrCopyN(char16_t* destination, std::size_t capacity, const char16_t* source, std::size_t count) {
    if (destination == nullptr) return kUStrBadArgument;
    if (source == nullptr) count = 0;
    if (TooLong(0, count, capacity)) {
        Empty(destination, capacity);
        return kUStrNoRoom;
    }
    if (count > 0) std::memmove(destination, source, count * sizeof(char16_t));
    destination[count] = 0;
    return kUStrSuccess;
}

int UStrAssign(char16_t* destination, std::size_t capacity, const char16_t* source) {
    if (destination == nullptr) return kUStrBadArgument;
    const std::size_t length = UStrLength(source);
    // Sources over 65535 units are refused whatever the capacity, whereas UStrAssignWcs is limited
    // by the capacity alone.
    if (length > kMax16BitLength) {
        Empty(destination, capacity);
        return kUStrNoRoom;
    }
    return UStrCopyN(destination, capacity, source, length);
}

int UStrAssignWcs(char16_t* destination, std::size_t capacity, const char16_t* source) {
    if (destination == nullptr) return kUStrBadArgument;
    return UStrCopyN(destination, capacity, source, UStrLength(source));
}

int UStrAppend(char16_t* destination, std::size_t capacity, const char16_t* source) {
    const std::size_t length = UStrLength(source);
    // This return comes before AppendUnits can check the destination, so it tests for null itself
    // to keep kUStrBadArgument ahead of kUStrNoRoom.
    if (length > kMax16BitLength) return destination ? kUStrNoRoom : kUStrBadArgument;
    return AppendUnits(destination, capacity, source, length);
}

int UStrAppendN(char16_t* destination, std::size_t capacity, const char16_t* source, uint16_t count) {
    return AppendUnits(destination, capacity, source, count);
}

int UStrAppendWcsN(char16_t* destination, std::size_t capacity, const char16_t* source, std::size_t count) {
    return AppendUnits(destination, capacity, source, count);
}

int UStrAppendCodePoint(char16_t* destination, std::size_t capacity, int32_t codePoint) {
    if (destination == nullptr) return kUStrBadArgument;
    char16_t units[2];
    // The result is one unit or a surrogate pair. A count of 0 means nothing was encoded and is
    // reported as kUStrNoRoom before the destination is touched.
    const std::size_t count = Utf16EncodeCodePoint(units, 2, codePoint);
    if (count == 0) return kUStrNoRoom;
    return AppendUnits(destination, capacity, units, count);
}

int UStrAppendWindows1252N(char16_t* destination, std::size_t capacity, const char* bytes, std::size_t count) {
    return AppendWindows1252(destination, capacity, bytes, count);
}

int UStrCopyWindows1252(char16_t* destination, std::size_t capacity, const char* bytes) {
    return UStrCopyWindows1252N(destination, capacity, bytes, ByteLength(bytes));
}

int UStrCopyWindows1252N(char16_t* destination, std::size_t capacity, const char* bytes, std::size_t count) {
    if (destination == nullptr) return kUStrBadArgument;
    // Emptying first makes the append start at position 0; it also means that bytes that do not
    // fit leave an empty string rather than the former text.
    if (!Empty(destination, capacity)) return kUStrNoRoom;
    return AppendWindows1252(destination, capacity, bytes, count);
}

int UStrInsertAt(char16_t* destination, std::size_t capacity, int32_t codePointIndex, const char16_t* source,
                 std::size_t count) {
    if (destination == nullptr) return kUStrBadArgument;
    if (source == nullptr || count == 0) return kUStrSuccess;
    const std::size_t length = BoundedLength(destination, capacity);
    // This check must precede the index walk below: it proves that a terminator lies within the
    // capacity, which UStrSkipCodePoints relies on to stop.
    if (TooLong(length, count, capacity)) return kUStrNoRoom;
    // A negative index appends, and an index past the end stops at the terminator and so appends
    // too. The result is a unit position: index 1 in a string that starts with a surrogate pair
    // gives 2.
    const std::size_t position =
        codePointIndex < 0 ? length
                           : static_cast<std::size_t>(UStrSkipCodePoints(destination, static_cast<std::size_t>(codePointIndex)) -
                                                      destination);
    PutUnits(destination, length, position, source, count, capacity);
    return kUStrSuccess;
}

int UStrEraseCodePoints(char16_t* string, std::size_t codePointIndex, std::size_t count) {
    if (string == nullptr) return kUStrBadArgument;
    char16_t* start = UStrSkipCodePoints(string, codePointIndex);
    char16_t* end = UStrSkipCodePoints(start, count);
    // Moves the tail with its terminator down over the erased part. Erasing 2 at index 1 of
    // "abcdef" moves "def" and the terminator, giving "adef". A count beyond the end cuts the
    // string at the index.
    std::memmove(start, end, (UStrLength(end) + 1) * sizeof(char16_t));
    return kUStrSuccess;
}

int WStrAppend(char16_t* destination, std::size_t capacity, const char16_t* source) {
    const std::size_t length = UStrLength(source);
    // Must come before the narrowing to uint16_t below, where a length of 65536 would turn into 0
    // and append nothing while reporting success.
    if (length > kMax16BitLength) return destination ? kUStrNoRoom : kUStrBadArgument;
    return WStrAppendN(destination, capacity, source, static_cast<uint16_t>(length));
}

int WStrAppendN(char16_t* destination, std::size_t capacity, const char16_t* source, uint16_t count) {
    return AppendUnits(destination, capacity, source, count, kMax16BitLength);
}

int WStrAppendWindows1252(char16_t* destination, std::size_t capacity, const char* bytes) {
    const std::size_t length = ByteLength(bytes);
    if (length > kMax16BitLength) return destination ? kUStrNoRoom : kUStrBadArgument;
    return WStrAppendWindows1252N(destination, capacity, bytes, static_cast<uint16_t>(length));
}

int WStrAppendWindows1252N(char16_t* destination, std::size_t capacity, const char* bytes, uint16_t count) {
    return AppendWindows1252(destination, capacity, bytes, count, kMax16BitLength);
}

int WStrCopyWindows1252(char16_t* destination, std::size_t capacity, const char* bytes) {
    if (destination == nullptr) return kUStrBadArgument;
    if (!Empty(destination, capacity)) return kUStrNoRoom;
    return WStrAppendWindows1252(destination, capacity, bytes);
}

int WStrAppendUnit(char16_t* destination, std::size_t capacity, char16_t unit) {
    // UINT16_MAX stands for the end: WStrInsertUnits accepts existing strings of at most 65535
    // units, so this index is never below the length and gets clamped to it.
    return WStrInsertUnits(destination, capacity, UINT16_MAX, &unit, 1);
}

int WStrAppendUnits(char16_t* destination, std::size_t capacity, const char16_t* units, uint16_t count) {
    return WStrInsertUnits(destination, capacity, UINT16_MAX, units, count);
}

// The index counts UTF-16 units, not code points as in UStrInsertAt. A zero count succeeds before
// the destination is looked at, even when that is null.
int WStrInsertUnits(char16_t* destination, std::size_t capacity, uint16_t index, const char16_t* units,
                    uint16_t count) {
    if (count == 0) return kUStrSuccess;
    if (destination == nullptr) return kUStrBadArgument;
    if (units == nullptr) return kUStrSuccess;
    const std::size_t length = BoundedLength(destination, capacity);
    if (length > kMax16BitLength || TooLong(length, count, capacity)) return kUStrNoRoom;
    PutUnits(destination, length, index < length ? index : length, units, count, capacity);
    return kUStrSuccess;
}

int CStrAppendUtf16AsUtf8(char* destination, std::size_t capacity, const char16_t* source, std::size_t count) {
    if (destination == nullptr) return kUStrBadArgument;
    if (source == nullptr || count == 0) return kUStrSuccess;
    const std::size_t length = BoundedByteLength(destination, capacity);
    // An early refusal only: UTF-8 needs at least one byte per UTF-16 unit and often more, so
    // passing does not prove that the text fits. It does ensure that the size given to the
    // converter cannot wrap and leaves a byte for the terminator.
    if (TooLong(length, count, capacity)) return kUStrNoRoom;
    const std::size_t written =
        ConvertFromUtf16(destination + length, capacity - length - 1, kZuEncodingUtf8, source, count);
    // When nothing was written this puts the terminator back at the old end, so the earlier string
    // survives the kUStrNoRoom result.
    destination[length + written] = 0;
    return written == 0 ? kUStrNoRoom : kUStrSuccess;
}

int CStrCopyUtf16AsUtf8(char* destination, std::size_t capacity, const char16_t* source, std::size_t count) {
    if (destination == nullptr) return kUStrBadArgument;
    if (capacity == 0) return kUStrNoRoom;
    destination[0] = 0;
    return CStrAppendUtf16AsUtf8(destination, capacity, source, count);
}

std::size_t CopyUtf16Units(char16_t* destination, std::size_t capacity, const char16_t* source,
                           std::size_t count) {
    // A zero capacity asks for the size needed and writes nothing. Otherwise the copy is all or
    // nothing, adds no terminator, and returns 0 on refusal, the same value as for an empty copy.
    if (capacity == 0) return count;
    if (capacity < count || destination == nullptr || (source == nullptr && count > 0)) return 0;
    if (count > 0) std::memmove(destination, source, count * sizeof(char16_t));
    return count;
}

std::size_t UStrLength(const char16_t* string) {
    return string ? std::char_traits<char16_t>::length(string) : 0;
}

std::size_t UStrCodePointCount(const char16_t* string) {
    std::size_t count = 0;
    for (const char16_t* p = string; p && *p; p = UStrSkipCodePoints(p, 1)) ++count;
    return count;
}

// Stops at the terminator when count runs past the end, so the result can be dereferenced unless
// the string was null.
const char16_t* UStrSkipCodePoints(const char16_t* string, std::size_t count) {
    if (string == nullptr) return nullptr;
    for (; count > 0 && *string; --count) {
        std::size_t length = 0;
        CodePointAt(string, length);
        string += length;
    }
    return string;
}

int32_t UStrCodePointAt(const char16_t* string, int32_t codePointIndex) {
    // Index -1 asks for the last code point; lower values, a null string and an index past the end
    // give -1.
    if (string == nullptr || codePointIndex < -1) return -1;
    std::size_t length = 0;
    if (codePointIndex >= 0) {
        const char16_t* p = UStrSkipCodePoints(string, static_cast<std::size_t>(codePointIndex));
        return *p ? CodePointAt(p, length) : -1;
    }
    // Finds the last code point by walking from the start, pairing surrogates as the other
    // functions do. An empty string never enters the loop and keeps -1.
    int32_t last = -1;
    for (const char16_t* p = string; *p; p += length) last = CodePointAt(p, length);
    return last;
}

// Returns the first unit of the match. Steps go by whole code points, so half of a surrogate pair
// is not found, and searching for 0 gives null because the walk ends at the terminator.
const char16_t* UStrFindCodePoint(const char16_t* string, int32_t codePoint) {
    std::size_t length = 0;
    for (const char16_t* p = string; p && *p; p += length)
        if (CodePointAt(p, length) == codePoint) return p;
    return nullptr;
}

const char16_t* UStrFindLastCodePoint(const char16_t* string, int32_t codePoint) {
    const char16_t* found = nullptr;
    std::size_t length = 0;
    for (const char16_t* p = string; p && *p; p += length)
        if (CodePointAt(p, length) == codePoint) found = p;
    return found;
}

int UStrCompare(const char16_t* a, const char16_t* b) {
    return CompareStrings(a, b, [](int32_t c) { return c; });
}

int UStrCompareNoCase(const char16_t* a, const char16_t* b) { return CompareStrings(a, b, UCharToLower); }

int UStrCompareNoCaseLatin1(const char16_t* string, const char* bytes) {
    if (string == nullptr) string = u"";
    if (bytes == nullptr) bytes = "";
    for (;;) {
        std::size_t length = 0;
        const int32_t x = UCharToLower(CodePointAt(string, length));
        // Each byte is taken directly as a code point, without kWindows1252Table, so bytes 128 to
        // 159 compare differently here than in the Windows1252N forms.
        const int32_t y = LowerAsciiLetter(static_cast<uint8_t>(*bytes));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
        string += length;
        ++bytes;
    }
}

int UStrCompareWindows1252N(const char16_t* string, const char* bytes, std::size_t count) {
    return CompareWindows1252N(string, bytes, count, false);
}

int UStrCompareNoCaseWindows1252N(const char16_t* string, const char* bytes, std::size_t count) {
    return CompareWindows1252N(string, bytes, count, true);
}

int UStrToInt(const char16_t* string, int32_t* value) {
    // Set before any check, so a failed parse leaves 0. The value pointer may be null when only
    // the result code is wanted.
    if (value) *value = 0;
    if (string == nullptr) return -1;
    const bool negative = *string == u'-';
    if (*string == u'-' || *string == u'+') ++string;
    // At least one digit must follow the optional sign, and leading spaces are not skipped. Text
    // after the digits is ignored: "12ab" gives 12 and success.
    if (*string < u'0' || *string > u'9') return -1;
    // Accumulates the magnitude in 64 bits and saturates, so a long digit run stays defined.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    // Below the limit, ten times the magnitude plus a digit fits easily in 64 bits. Once the limit
    // is reached further digits are only skipped, so "99999999999" gives 2147483647.
    for (; *string >= u'0' && *string <= u'9'; ++string)
        if (magnitude < limit) magnitude = std::min<int64_t>(magnitude * 10 + (*string - u'0'), limit);
    // Negating in 64 bits before narrowing lets a magnitude of 2147483648 become INT32_MIN without
    // overflow.
    if (value) *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return 0;
}

int UStrFromInt32(char16_t* buffer, std::size_t capacity, int32_t value) {
    if (buffer == nullptr || capacity == 0) return kUStrBadArgument;
    // One unit is held back for the terminator, so 12 units suffice for every int32_t. Too little
    // room returns kUStrBadArgument, not kUStrNoRoom, and leaves the buffer unchanged.
    const std::size_t n = WriteDecimalDigits(buffer, capacity - 1, value);
    if (n == 0) return kUStrBadArgument;
    buffer[n] = 0;
    return kUStrSuccess;
}

char16_t* UStrFromInt(char16_t* buffer, std::size_t capacity, int64_t value) {
    if (buffer == nullptr || capacity == 0) return buffer;
    // When the digits do not fit, 0 comes back and the terminator lands at the start, so the
    // caller gets an empty string. A capacity of 21 holds every int64_t.
    buffer[WriteDecimalDigits(buffer, capacity - 1, value)] = 0;
    return buffer;
}

std::size_t WriteDecimalDigits(char16_t* buffer, std::size_t capacity, int64_t value) {
    // Built aside first, so a buffer that is too small is left as it was.
    char16_t text[20];
    std::size_t n = 0;
    // Negating as unsigned is defined even for INT64_MIN, whose magnitude does not fit int64_t.
    // Its 19 digits and the sign exactly fill the 20 units of text.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Digits come out lowest first, and the loop runs at least once so that 0 yields "0". For -205
    // text holds "502-", which the final loop reverses.
    do {
        text[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text[n++] = u'-';
    // No terminator is written; callers add it at the returned length. Every number has at least
    // one digit, so 0 can only mean failure.
    if (buffer == nullptr || n > capacity) return 0;
    for (std::size_t i = 0; i < n; ++i) buffer[i] = text[n - 1 - i];
    return n;
}
