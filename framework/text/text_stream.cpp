// Decoding and encoding of the text streams, byte-order marks, line ends and steps back.
#include "framework/text/text_stream.h"

#include <utility>

namespace {

// Turns the bytes of a stream agent into code points and back, in the eight text encodings.
// GetChar takes the first byte, settles the encoding from a byte-order mark while detection is
// pending, decodes one character and folds its line end; PutChar goes the other way. The methods
// share encoding_, the status_ bits, and two flags: kDetect for a pending detection and kFixed for
// an encoding that the content has settled. UngetChar moves back over the bytes of a character and
// depends on the lastUtf8Length_ that the read just before it left behind.
constexpr int32_t kReplacement = 0xFFFD;
constexpr int32_t kCR = 13;
constexpr int32_t kLF = 10;

bool IsUtf16(ZuTextEncoding e) { return e == kZuEncodingUtf16 || e == kZuEncodingUtf16Swapped; }
bool IsUtf32(ZuTextEncoding e) { return e == kZuEncodingUtf32 || e == kZuEncodingUtf32Swapped; }
// Least significant byte first.
bool IsLittleEndian(ZuTextEncoding e) { return e == kZuEncodingUtf16 || e == kZuEncodingUtf32; }
bool IsContinuation(int byte) { return byte >= 0x80 && byte <= 0xBF; }

// The code point of an 8-bit byte through a code table; an empty entry gives U+FFFD.
int32_t FromTable(const char16_t* table, int byte) {
    if (byte < 128) return byte;
    const char16_t unit = table[byte - 128];
    // The buffer converters differ here: byte 0x81 in Windows-1252 is U+FFFD in a stream but
    // U+0000 from ConvertToUtf16.
    return unit == 0 ? kReplacement : unit;
}

}  // namespace

void ZuStream::Flush() {
    if (Usable()) agent_->Sync();
}

// Common path of the seeks and tells below, so a position that cannot be told sets the fail bit
// just as a failed seek does.
int64_t ZuStream::AgentSeek(int64_t offset, int whence, int side) {
    if (!Usable()) return -1;
    const int64_t result = agent_->Seek(offset, whence, side);
    if (result == -1) status_ |= kZuStreamFail;
    return result;
}

void ZuStream::SeekRead(int64_t offset) { AgentSeek(offset, kZuSeekStart, kZuSeekRead); }
void ZuStream::SeekReadFrom(int64_t offset, int whence) { AgentSeek(offset, whence, kZuSeekRead); }
void ZuStream::SeekWrite(int64_t offset) { AgentSeek(offset, kZuSeekStart, kZuSeekWrite); }
int64_t ZuStream::TellRead() { return AgentSeek(0, kZuSeekCurrent, kZuSeekRead); }
int64_t ZuStream::TellWrite() { return AgentSeek(0, kZuSeekCurrent, kZuSeekWrite); }
// Unlike TellRead, this skips the Usable test and leaves status_ as it is.
int64_t ZuStream::AgentReadPosition() {
    return agent_ != nullptr ? agent_->Seek(0, kZuSeekCurrent, kZuSeekRead) : -1;
}

ZuTextStream::ZuTextStream(ZuStreamAgent* agent, int32_t lineEndMode)
    : ZuStream(agent, lineEndMode), encoding_(agent ? agent->encoding : kZuEncodingWindows1252) {}

// Counts each replacement; SetEncoding starts the count again. The value goes unused here, but
// XlationTextStream reads it.
int32_t ZuTextStream::OnInvalidCode(int32_t) {
    ++replacements_;
    return kReplacement;
}

// For input that ends inside a code unit or between the halves of a pair. The bytes already taken
// are not put back.
int32_t ZuTextStream::OnTruncatedCode(int32_t) {
    ++replacements_;
    return kReplacement;
}

// Counts bytes, not characters, and gives up at the first step the agent refuses.
void ZuTextStream::PutBack(int count) {
    for (int i = 0; i < count; ++i)
        if (!StepBack()) return;
}

bool ZuTextStream::StepBack() { return agent_->Unget(-1) != -1; }

std::size_t ZuTextStream::UnitSize() const {
    if (IsUtf16(encoding_)) return 2;
    if (IsUtf32(encoding_)) return 4;
    return 1;
}

int32_t ZuTextStream::GetChar() {
    if (!Usable()) return -1;
    // Cleared before reading, so a failed read leaves 0 characters and no stale length for
    // UngetChar.
    lastRead_ = 0;
    lastUtf8Length_ = 0;
    const int first = TakeByte();
    if (first == -1) {
        status_ |= kZuStreamEnd | kZuStreamFail;
        return -1;
    }
    int32_t c = (flags_ & kDetect) != 0 ? DetectAndDecode(first) : Decode(first);
    // The input ended right after a byte-order mark; DetectAndDecode has already set the status.
    if (c == -1) return -1;
    lastRead_ = 1;
    // CR, LF and CR LF all come out as a single CR.
    if (lineEndMode_ == kZuFoldLineEnds) {
        if (c == kCR) TakeLineFeedAfterCR();
        else if (c == kLF) c = kCR;
    }
    return c;
}

// Appends a run of bytes below 128 that plain admits, without a GetChar for each. Line ends are
// not folded here, so a caller that needs folding has to keep CR and LF out of plain.
void ZuTextStream::TakePlainRun(ustring& text, const bool (&plain)[128]) {
    // A byte below 128 is a whole character only in the byte encodings, and while detection is
    // pending the first bytes may belong to a mark.
    if (!Usable() || (flags_ & kDetect) != 0 || IsUtf16(encoding_) || IsUtf32(encoding_)) return;
    // Within the bytes the agent holds; the next GetChar brings in more.
    const uint8_t* start = agent_->ReadPosition();
    const uint8_t* end = agent_->ReadEnd();
    const uint8_t* p = start;
    while (p < end && *p < 128 && plain[*p]) ++p;
    if (p == start) return;
    const auto taken = static_cast<std::size_t>(p - start);
    const std::size_t at = text.size();
    text.resize(at + taken);
    char16_t* to = text.data() + at;
    for (std::size_t i = 0; i < taken; ++i) to[i] = static_cast<char16_t>(start[i]);
    agent_->SkipRead(taken);
    // The same state GetChar leaves after a plain character. A length left over from an earlier
    // one would make UngetChar step back too far.
    lastRead_ = 1;
    lastUtf8Length_ = 0;
}

int32_t ZuTextStream::DetectAndDecode(int first) {
    // Cleared before anything else, so detection is tried once, whether or not it finds a mark.
    flags_ &= ~kDetect;
    // A mark is no character: the character after it is read in the encoding it names.
    auto afterMark = [this](ZuTextEncoding e) -> int32_t {
        encoding_ = e;
        flags_ |= kFixed;
        const int next = TakeByte();
        if (next == -1) {
            status_ |= kZuStreamEnd | kZuStreamFail;
            return -1;
        }
        return Decode(next);
    };
    const int second = TakeByte();
    // A single byte cannot be a mark, and there is nothing to put back.
    if (second == -1) return Decode(first);
    if (first == 0xFE && second == 0xFF) return afterMark(kZuEncodingUtf16Swapped);
    if (first == 0xFF && second == 0xFE) {
        // FF FE begins the marks of both UTF-16 and UTF-32, so two more bytes decide. FF FE 00 00
        // is taken as UTF-32.
        const int third = TakeByte();
        if (third == 0) {
            const int fourth = TakeByte();
            if (fourth == 0) return afterMark(kZuEncodingUtf32);
            // A -1 took no byte, so in that case only the third one goes back.
            PutBack(fourth == -1 ? 1 : 2);
        } else if (third != -1) {
            PutBack(1);
        }
        return afterMark(kZuEncodingUtf16);
    }
    if (first == 0xEF && second == 0xBB) {
        const int third = TakeByte();
        if (third == 0xBF) return afterMark(kZuEncodingUtf8);
        // All bytes after the first go back: for EF BB 41 these are 41 and BB, and decoding then
        // starts from EF.
        PutBack(third == -1 ? 1 : 2);
        return Decode(first);
    }
    if (first == 0 && second == 0) {
        const int third = TakeByte();
        if (third == -1) {
            PutBack(1);
            return Decode(first);
        }
        if (third == 0xFE) {
            const int fourth = TakeByte();
            if (fourth == 0xFF) return afterMark(kZuEncodingUtf32Swapped);
            // After 00 00 FE 41 three bytes go back; when the input ends after FE, two.
            PutBack(fourth == -1 ? 2 : 3);
        } else {
            PutBack(2);
        }
        return Decode(first);
    }
    // This and other comparisons rely on the enum's order, in which the byte encodings end at
    // kZuEncodingUtf8. 00 41 is read as swapped UTF-16 and 41 00 as native, both giving U+0041.
    if (encoding_ <= kZuEncodingUtf8 && (first == 0) != (second == 0)) {
        // A zero byte beside a nonzero one: UTF-16 text without a mark.
        flags_ |= kFixed;
        if (first == 0) {
            encoding_ = kZuEncodingUtf16Swapped;
            return DecodeUtf16(static_cast<int32_t>((first << 8) | second));
        }
        encoding_ = kZuEncodingUtf16;
        return DecodeUtf16(static_cast<int32_t>(first | (second << 8)));
    }
    PutBack(1);
    return Decode(first);
}

// Expects first to have been taken from the agent already; the decoders fetch the remaining bytes
// themselves.
int32_t ZuTextStream::Decode(int first) {
    if (encoding_ == kZuEncodingUtf8) return DecodeUtf8(first);
    if (IsUtf16(encoding_)) {
        const int32_t unit = TakeUtf16Unit(first);
        return unit == -1 ? OnTruncatedCode(first) : DecodeUtf16(unit);
    }
    if (IsUtf32(encoding_)) return DecodeUtf32(first);
    return DecodeEightBit(first);
}

// Returns -1 with the bytes after first put back, so the caller can still read first in another
// way and the following bytes on their own.
int32_t ZuTextStream::TakeUtf8Sequence(int first, int* length) {
    // Well-formed sequences only (no overlong forms, surrogates or values above U+10FFFF):
    // the second byte's range depends on the first.
    int more;
    int low = 0x80;
    int high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        more = 1;
    } else if (first >= 0xE0 && first <= 0xEF) {
        more = 2;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        more = 3;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    // Masks off the length bits: 0x1F, 0x0F or 0x07 for one, two or three further bytes.
    int32_t codePoint = first & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        const int b = TakeByte();
        // The -1 at the end of input lies below low, so it fails here like a wrong byte.
        if (b < low || b > high) {
            // For E2 82 41 the loop fails at i = 1 and returns two bytes, 41 and 82. If the input
            // ended after 82, only that one goes back.
            PutBack(b == -1 ? i : i + 1);
            return -1;
        }
        codePoint = (codePoint << 6) | (b & 0x3F);
        // Only the second byte has a narrower range.
        low = 0x80;
        high = 0xBF;
    }
    *length = more + 1;
    return codePoint;
}

int32_t ZuTextStream::DecodeEightBit(int first) {
    if (first < 128) return first;
    // In MacRoman these five bytes are quotation marks, which may well stand before an accented
    // letter. Without the exception D2 8E, an opening quote and U+00E9, would be read as the UTF-8
    // form of U+048E.
    const bool neverUtf8 = encoding_ == kZuEncodingMacRoman &&
                           (first == 0xC7 || first == 0xD2 || first == 0xD4 || first == 0xD5 || first == 0xDC);
    // Well-formed UTF-8 is accepted even in an 8-bit stream: C3 A9 gives U+00E9 instead of two
    // characters.
    if (first >= 0xC0 && !neverUtf8) {
        int length = 0;
        const int32_t codePoint = TakeUtf8Sequence(first, &length);
        if (codePoint != -1) {
            // Kept for UngetChar, which in an 8-bit encoding would otherwise step back just one
            // byte.
            lastUtf8Length_ = length;
            return codePoint;
        }
    }
    switch (encoding_) {
        // The byte value is the code point here, whereas ConvertToUtf16 reads such bytes as
        // Windows-1252.
        case kZuEncodingAscii: return first;
        case kZuEncodingMacRoman: return FromTable(kMacRomanTable, first);
        default: return FromTable(kWindows1252Table, first);
    }
}

int32_t ZuTextStream::DecodeUtf8(int first) {
    if (first < 128) return first;
    int length = 0;
    const int32_t codePoint = TakeUtf8Sequence(first, &length);
    // Only first is used up; the bytes after it are decoded afresh.
    if (codePoint == -1) return OnInvalidCode(first);
    // A valid multibyte sequence confirms UTF-8, and SetEncoding then refuses a change to UTF-16
    // or UTF-32.
    flags_ |= kFixed;
    return codePoint;
}

int32_t ZuTextStream::TakeUtf16Unit(int first) {
    const int second = TakeByte();
    if (second == -1) return -1;
    return IsLittleEndian(encoding_) ? first | (second << 8) : (first << 8) | second;
}

int32_t ZuTextStream::DecodeUtf16(int32_t unit) {
    if (IsLowSurrogate(static_cast<char32_t>(unit))) return OnInvalidCode(unit);
    if (!IsHighSurrogate(static_cast<char32_t>(unit))) return unit;
    const int next = TakeByte();
    if (next == -1) return OnTruncatedCode(unit);
    const int32_t low = TakeUtf16Unit(next);
    if (low == -1) return OnTruncatedCode(unit);
    if (IsLowSurrogate(static_cast<char32_t>(low)))
        return CombineSurrogates(static_cast<char16_t>(unit), static_cast<char16_t>(low));
    // The unit after a lone high surrogate is read again as its own character: D83D 0041 gives the
    // result of OnInvalidCode and then U+0041.
    PutBack(2);
    return OnInvalidCode(unit);
}

int32_t ZuTextStream::DecodeUtf32(int first) {
    uint32_t bytes[4] = {static_cast<uint32_t>(first), 0, 0, 0};
    // Gathers the bytes in reading order, whatever the encoding's order, as the value handed over
    // when the input is cut short.
    uint32_t sofar = bytes[0];
    for (int i = 1; i < 4; ++i) {
        const int b = TakeByte();
        if (b == -1) return OnTruncatedCode(static_cast<int32_t>(sofar));
        bytes[i] = static_cast<uint32_t>(b);
        sofar = (sofar << 8) | bytes[i];
    }
    const uint32_t value = IsLittleEndian(encoding_)
                               ? bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24)
                               : (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return OnInvalidCode(static_cast<int32_t>(value));
    return static_cast<int32_t>(value);
}

void ZuTextStream::TakeLineFeedAfterCR() {
    const std::size_t size = UnitSize();
    // The LF unit's bytes in the encoding's order; a partial match takes nothing.
    const std::size_t lfAt = IsLittleEndian(encoding_) || size == 1 ? 0 : size - 1;
    for (std::size_t i = 0; i < size; ++i) {
        const int b = TakeByte();
        if (b != (i == lfAt ? kLF : 0)) {
            // The byte that did not match goes back together with those before it.
            PutBack(static_cast<int>(b == -1 ? i : i + 1));
            return;
        }
    }
}

void ZuTextStream::ReadLine(char16_t* buffer, std::size_t capacity, int32_t terminator) {
    lastRead_ = 0;
    if (buffer == nullptr || capacity == 0) return;
    if (status_ != 0) {
        buffer[0] = 0;
        return;
    }
    uint16_t bits = 0;
    int64_t count = 0;
    std::size_t used = 0;
    for (;;) {
        const int32_t c = GetChar();
        if (c == -1) {
            bits |= kZuStreamEnd;
            break;
        }
        // Compared after folding, so with folded line ends a terminator of LF is not met, while CR
        // matches all three forms. The terminator is counted but not stored.
        if (c == terminator) {
            ++count;
            break;
        }
        char16_t units[2];
        const std::size_t n = Utf16EncodeCodePoint(units, 2, c);
        // Room for the units and the terminator.
        if (n == 0 || capacity - used < n + 1) {
            bits |= kZuStreamFail;
            break;
        }
        for (std::size_t i = 0; i < n; ++i) buffer[used++] = units[i];
        count += static_cast<int64_t>(n);
    }
    buffer[used] = 0;
    // Set at the end because each GetChar overwrites lastRead_.
    lastRead_ = count;
    status_ |= bits;
    // An empty line still counts its terminator and does not fail; only reading nothing at all
    // does.
    if (count == 0) status_ |= kZuStreamFail;
}

void ZuTextStream::UngetChar() {
    lastRead_ = 0;
    // Used up at once, so a second UngetChar in a row does not reuse the length.
    const int utf8Length = std::exchange(lastUtf8Length_, 0);
    if (status_ != 0) return;
    if (agent_ == nullptr) {
        status_ = kZuStreamBad;
        return;
    }
    // The first byte back is common to all encodings; the branches below add the rest.
    if (!StepBack()) return;
    const std::size_t size = UnitSize();
    if (encoding_ == kZuEncodingUtf8) {
        // Back to the lead byte, over at most three continuation bytes.
        for (int i = 1; i < 4 && IsContinuation(agent_->PeekByte()); ++i)
            if (!StepBack()) return;
    } else if (IsUtf16(encoding_)) {
        if (!StepBack()) return;
        // The second half of a pair: go one more unit back, and return if no high surrogate is
        // there.
        if (IsLowSurrogate(static_cast<char32_t>(PeekUnit()))) {
            int stepped = 0;
            while (stepped < 2 && StepBack()) ++stepped;
            if (stepped < 2 || !IsHighSurrogate(static_cast<char32_t>(PeekUnit()))) Skip(stepped);
        }
    } else if (IsUtf32(encoding_)) {
        PutBack(3);
    } else if (utf8Length > 1) {
        PutBack(utf8Length - 1);
    }
    // GetChar may have given CR LF as one character, so landing on LF calls for a look at the unit
    // before it. If that is not a CR, the steps are undone.
    if (lineEndMode_ == kZuFoldLineEnds && PeekUnit() == kLF) {
        int stepped = 0;
        while (stepped < static_cast<int>(size) && StepBack()) ++stepped;
        if (stepped < static_cast<int>(size) || PeekUnit() != kCR) Skip(stepped);
    }
}

// Looks at the unit at the read position without taking it, and gives -1 when the agent holds
// fewer bytes than a unit.
int32_t ZuTextStream::PeekUnit() const {
    const uint8_t* p = agent_->ReadPosition();
    const std::size_t size = UnitSize();
    if (p == nullptr || static_cast<std::size_t>(agent_->ReadEnd() - p) < size) return -1;
    uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Walks from the most significant byte down in either byte order.
        const uint32_t b = p[IsLittleEndian(encoding_) ? size - 1 - i : i];
        value = (value << 8) | b;
    }
    return static_cast<int32_t>(value);
}

void ZuTextStream::Skip(int count) {
    for (int i = 0; i < count; ++i) TakeByte();
}

void ZuTextStream::SetEncoding(ZuTextEncoding encoding, bool detectBOM) {
    if (agent_ == nullptr || !agent_->AcceptsEncoding(encoding)) return;
    // An encoding settled by content cannot be changed to or from UTF-16 and UTF-32, even with
    // detectBOM set. Changes among the byte encodings still pass.
    if ((flags_ & kFixed) != 0 && (encoding_ >= kZuEncodingUtf16 || encoding >= kZuEncodingUtf16)) return;
    encoding_ = encoding;
    if (detectBOM) {
        flags_ |= kDetect;
        flags_ &= ~kFixed;
    } else {
        flags_ &= ~kDetect;
    }
    replacements_ = 0;
}

void ZuTextStream::SetDetectBOM(bool detect) {
    if ((flags_ & kFixed) != 0) return;
    if (detect) flags_ |= kDetect;
    else flags_ &= ~kDetect;
}

bool ZuTextStream::PutBytes(const uint8_t* bytes, std::size_t count) {
    // Bytes put before a failure stay written; the bad status then makes PutChar ignore further
    // characters.
    for (std::size_t i = 0; i < count; ++i) {
        if (agent_->PutByte(bytes[i]) == -1) {
            status_ |= kZuStreamBad;
            return false;
        }
    }
    return true;
}

bool ZuTextStream::PutUnit(uint32_t unit) {
    const std::size_t size = UnitSize();
    uint8_t bytes[4];
    for (std::size_t i = 0; i < size; ++i) {
        // U+0041 in swapped UTF-16 uses the shifts 8 and 0 and gives 00 41; the native order uses
        // 0 and 8.
        const std::size_t shift = 8 * (IsLittleEndian(encoding_) || size == 1 ? i : size - 1 - i);
        bytes[i] = static_cast<uint8_t>(unit >> shift);
    }
    return PutBytes(bytes, size);
}

void ZuTextStream::PutChar(int32_t codePoint) {
    if (status_ != 0) return;
    if (codePoint == kCR && lineEndMode_ == kZuFoldLineEnds) {
        // A CR goes out as CR LF, except in ASCII and MacRoman, where it stays a lone CR.
        if (PutUnit(kCR) && encoding_ != kZuEncodingAscii && encoding_ != kZuEncodingMacRoman) PutUnit(kLF);
        return;
    }
    // Dropped without touching status_. After this test the encoders below have a scalar value and
    // enough room, so they cannot fail.
    if (codePoint < 0 || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) return;
    if (encoding_ == kZuEncodingUtf8) {
        char bytes[4];
        const int n = EncodeCodePointUtf8(bytes, sizeof bytes, codePoint);
        PutBytes(reinterpret_cast<const uint8_t*>(bytes), static_cast<std::size_t>(n));
    } else if (IsUtf16(encoding_)) {
        char16_t units[2];
        const std::size_t n = Utf16EncodeCodePoint(units, 2, codePoint);
        for (std::size_t i = 0; i < n; ++i)
            if (!PutUnit(units[i])) return;
    } else if (IsUtf32(encoding_)) {
        PutUnit(static_cast<uint32_t>(codePoint));
    } else {
        uint8_t byte;
        switch (encoding_) {
            case kZuEncodingAscii: byte = CodePointToAscii(codePoint, '?'); break;
            case kZuEncodingMacRoman: byte = CodePointToMacRoman(codePoint, '?'); break;
            default: byte = CodePointToWindows1252(codePoint, '?'); break;
        }
        PutBytes(&byte, 1);
    }
}

int32_t XlationTextStream::OnInvalidCode(int32_t value) {
    // In a UTF-8 stream the value is the byte that began no valid sequence. It is read through the
    // fallback table, so E9 before 41 gives U+00E9 with a Windows-1252 fallback, and later reads
    // use that encoding if SetEncoding accepts it.
    SetEncoding(fallback_, false);
    // UTF-16 units and UTF-32 values above 255 are no single byte, so no table applies.
    if (value < 0 || value > 255) return kReplacement;
    switch (fallback_) {
        case kZuEncodingWindows1252: return FromTable(kWindows1252Table, value);
        case kZuEncodingMacRoman: return FromTable(kMacRomanTable, value);
        default: return kReplacement;
    }
}
