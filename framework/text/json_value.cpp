// ZuJsonValue storage, look-ups, the recursive-descent reader and the compact writer.
#include "framework/text/json_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/base/memory_block.h"
#include "framework/base/out_of_memory.h"
#include "framework/text/text_encoding.h"

namespace {

// Holds one JSON value of any kind in a tagged union and converts it from UTF-8 or UTF-16 text and
// back to compact UTF-8. Parsing hands the value to a reader that fills it in place: containers
// are emptied, then each child is added to its parent first and read straight into that slot. The
// kind and flag fields decide which union member is live and whether a string is inline, in an
// owned block or a borrowed view, so changes of content go through a destroy step before the next
// member is set. Copies and strings are built in a temporary and moved in, and look-ups that find
// nothing return one shared null value.
constexpr std::size_t kInlineUnusedIndex = ZuJsonValue::kInlineStringLimit;
// The last byte of a fixed buffer holds the number of unused bytes, not the length. A full buffer
// therefore stores 0 there, which also serves as its terminating zero.
constexpr std::size_t kNameUnusedIndex = ZuJsonValue::kMemberNameLimit;
// 2^63, the first magnitude that no longer fits a positive int64_t.
constexpr uint64_t kInt64Limit = uint64_t{1} << 63;

bool IsNoncharacter(int32_t codePoint) {
    // The mask drops the lowest bit and the plane, so it catches the last two code points of each
    // plane: 0x1FFFF & 0xFFFE is 0xFFFE.
    return (codePoint >= 0xFDD0 && codePoint <= 0xFDEF) || (codePoint & 0xFFFE) == 0xFFFE;
}

// Works on bytes and copies those from 0x80 up unchanged, so UTF-8 text passes through without
// being decoded.
void AppendEscapedString(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('"');
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xC3 would be negative, pass the test against ' '
        // and index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < ' ') {
                    out += "\\u00";
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 15]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace

// The reader: one recursive-descent parser over bytes or UTF-16 units. Positions are indexes
// into the text; every read past the end sees kEnd, which matches nothing. Where the text
// fails a rule, Fail records the position and the status; the false result then travels up
// unchanged, so the first failure found is the one reported.
template <class Unit>
class ZuJsonValue::Reader {
public:
    Reader(const Unit* text, std::size_t count) : text_(text), end_(count) {}

    // Reads one value. On success the position is the first unit after the value and the white
    // space behind it; what follows there is not examined, so a caller can compare it with the
    // text's length.
    ZuJsonParseResult Document(ZuJsonValue& value) {
        std::size_t pos = 0;
        if (Value(pos, value, 0)) return Result(ZuJsonStatus::kOK, pos);
        if (status_ == ZuJsonStatus::kOK) Fail(pos);
        return Result(status_, stop_);
    }

    // Memory ran out (an allocation threw) while the value that starts here was read.
    ZuJsonParseResult OutOfMemory() const { return Result(ZuJsonStatus::kOutOfMemory, valueStart_); }

private:
    static constexpr bool kUtf8 = sizeof(Unit) == 1;
    static constexpr uint32_t kEnd = 0xFFFFFFFF;

    // Positions are counted in units inside the reader but reported in bytes: unit 5 of UTF-16
    // text is reported as 10.
    static ZuJsonParseResult Result(ZuJsonStatus status, std::size_t pos) {
        return ZuJsonParseResult{status, pos * sizeof(Unit)};
    }

    bool Fail(std::size_t pos, ZuJsonStatus status = ZuJsonStatus::kMalformed) {
        if (status_ == ZuJsonStatus::kOK) {
            status_ = status;
            // An escape skipped near the end can carry the position past the text, so it is held
            // to end_.
            stop_ = std::min(pos, end_);
        }
        return false;
    }

    uint32_t At(std::size_t pos) const {
        // The unsigned conversion keeps a char of 0xC3 from widening to 0xFFFFFFC3, and it leaves
        // kEnd out of reach of any real unit.
        return pos < end_ ? static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(text_[pos])) : kEnd;
    }
    static bool IsDigit(uint32_t unit) { return unit >= '0' && unit <= '9'; }

    // Every unit up to U+0020 counts as white space here, other control characters included, not
    // just the four that JSON names.
    void SkipSpace(std::size_t& pos) const {
        while (pos < end_ && At(pos) <= ' ') ++pos;
    }

    // Chooses the reader by the first unit and leaves pos after any trailing white space, so Array
    // and Object can test for a separator at once. The depth is the number of containers around
    // this value; a container at kMaxDepth is refused, which bounds the recursion.
    bool Value(std::size_t& pos, ZuJsonValue& value, int depth) {
        SkipSpace(pos);
        // Kept for OutOfMemory, which runs after an exception has unwound the local positions.
        valueStart_ = pos;
        bool ok = false;
        switch (At(pos)) {
            case kEnd: return Fail(pos);
            case '"': ok = String(pos, value); break;
            case '[':
                ok = depth < kMaxDepth ? Array(pos, value, depth + 1) : Fail(pos, ZuJsonStatus::kTooDeep);
                break;
            case '{':
                ok = depth < kMaxDepth ? Object(pos, value, depth + 1) : Fail(pos, ZuJsonStatus::kTooDeep);
                break;
            case 'f':
                ok = Literal(pos, "false");
                if (ok) value.SetBool(false);
                break;
            case 't':
                ok = Literal(pos, "true");
                if (ok) value.SetBool(true);
                break;
            case 'n':
                ok = Literal(pos, "null");
                if (ok) value.SetType(kNull);
                break;
            // Anything unrecognised goes to Number, which fails at the first unit that is neither
            // a minus sign nor a digit. A ']' after a trailing comma is rejected this way.
            default: ok = Number(pos, value); break;
        }
        if (!ok) return false;
        SkipSpace(pos);
        return true;
    }

    // Compares unit by unit so that a failure names the first wrong one: "trux" fails at index 3.
    // What follows the word is left to the caller.
    bool Literal(std::size_t& pos, std::string_view word) {
        for (std::size_t i = 0; i < word.size(); ++i)
            if (At(pos + i) != static_cast<uint32_t>(word[i])) return Fail(pos + i);
        pos += word.size();
        return true;
    }

    // Finds the closing quote of the string that starts at pos and checks the units on the
    // way: the raw text is [start, stop), its first escape at escape (npos when it has none),
    // and pos moves past the quote.
    bool ScanString(std::size_t& pos, std::size_t& start, std::size_t& stop, std::size_t& escape) {
        std::size_t i = pos + 1;
        escape = std::string_view::npos;
        for (;;) {
            const uint32_t c = At(i);
            if (c == kEnd) return Fail(i);
            if (c == '"') break;
            if (c < ' ') return Fail(i);
            if (c == '\\') {
                if (escape == std::string_view::npos) escape = i;
                // Steps over the whole escape so that an escaped quote does not end the string.
                // Letters and hex digits are not checked here; Unescape looks at them later,
                // moving by the same steps.
                i += At(i + 1) == 'u' ? 6 : 2;
                continue;
            }
            if constexpr (kUtf8) {
                // These byte values never occur in well-formed UTF-8.
                if (c == 0xC0 || c == 0xC1 || c >= 0xF5) return Fail(i);
                ++i;
            } else {
                if (IsLowSurrogate(c)) return Fail(i);
                if (IsHighSurrogate(c)) {
                    // Each high surrogate must have its low one directly behind it. Unescape and
                    // Name rely on this when they read the second unit without a test.
                    if (!IsLowSurrogate(At(i + 1))) return Fail(i);
                    ++i;
                }
                ++i;
            }
        }
        start = pos + 1;
        stop = i;
        pos = i + 1;
        return true;
    }

    // Four hex digits of either case; U+FFFF when the group is anything else.
    uint32_t Hex4(std::size_t pos) const {
        uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const uint32_t c = At(pos + i);
            uint32_t digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return 0xFFFF;
            value = value * 16 + digit;
        }
        return value;
    }

    // Unescapes [start, stop) into a new block of its final size at most: an escape is never
    // shorter than the UTF-8 it gives, and a UTF-16 unit gives at most three bytes.
    bool Unescape(std::size_t start, std::size_t stop, ZuJsonValue& value) {
        // The product is formed in 64 bits and tested against the limit before it is narrowed to
        // uint32_t. Ten UTF-16 units ask for 30 bytes, while ten UTF-8 units ask for 10.
        const uint64_t capacity = uint64_t{stop - start} * (kUtf8 ? 1 : 3);
        ZuMemoryBlock* block = nullptr;
        if (capacity >= kZuMemoryBlockLengthLimit || !ResizeMemoryBlock(&block, static_cast<uint32_t>(capacity), 0))
            return Fail(start - 1, ZuJsonStatus::kOutOfMemory);
        char* out = reinterpret_cast<char*>(block->Bytes());
        std::size_t n = 0;
        const auto put = [&](int32_t codePoint) {
            n += static_cast<std::size_t>(EncodeCodePointUtf8(out + n, block->capacity - n, codePoint));
        };
        for (std::size_t i = start; i < stop;) {
            const uint32_t c = At(i);
            if (c != '\\') {
                if constexpr (kUtf8) {
                    // UTF-8 input is already in the output encoding, so its bytes are copied one
                    // at a time; only the escapes need decoding.
                    out[n++] = static_cast<char>(c);
                    ++i;
                } else if (c < 0x80) {
                    out[n++] = static_cast<char>(c);
                    ++i;
                } else {
                    int32_t codePoint = static_cast<int32_t>(c);
                    if (IsHighSurrogate(c)) {  // the scan made sure a low surrogate follows
                        codePoint = CombineSurrogates(static_cast<char16_t>(c), static_cast<char16_t>(At(i + 1)));
                        ++i;
                    }
                    ++i;
                    put(IsNoncharacter(codePoint) ? 0xFFFD : codePoint);
                }
                continue;
            }
            const uint32_t letter = At(i + 1);
            i += 2;
            switch (letter) {
                case '"':
                case '\\':
                case '/': out[n++] = static_cast<char>(letter); break;
                case 'b': out[n++] = '\b'; break;
                case 'f': out[n++] = '\f'; break;
                case 'n': out[n++] = '\n'; break;
                case 'r': out[n++] = '\r'; break;
                case 't': out[n++] = '\t'; break;
                case 'u': {
                    uint32_t codePoint = Hex4(i);
                    i += 4;
                    if (IsHighSurrogate(codePoint) && i + 6 <= stop && At(i) == '\\' && At(i + 1) == 'u') {
                        // A high surrogate pairs only with a low one; any other escape after
                        // it is decoded on its own.
                        const uint32_t low = Hex4(i + 2);
                        if (IsLowSurrogate(low)) {
                            codePoint = static_cast<uint32_t>(
                                CombineSurrogates(static_cast<char16_t>(codePoint), static_cast<char16_t>(low)));
                            i += 6;
                        } else {
                            codePoint = '?';
                        }
                    } else if (IsHighSurrogate(codePoint) || IsLowSurrogate(codePoint)) {
                        codePoint = '?';
                    }
                    put(static_cast<int32_t>(codePoint));
                    break;
                }
                // Nothing owns the block yet, so it has to be freed before leaving. The reported
                // position is the backslash.
                default: FreeMemoryBlock(block); return Fail(i - 2);
            }
        }
        // The block was sized for the worst case; GetString takes the length from the block, so it
        // must be set to the bytes really written.
        block->length = static_cast<uint32_t>(n);
        block->Bytes()[n] = 0;
        // AdoptBlock overwrites the union without releasing anything, so the old content has to go
        // first. Waiting until here leaves the value untouched when an escape fails.
        value.Destroy();
        value.AdoptBlock(block);
        return true;
    }

    // Text without escapes is stored directly and may land in the inline buffer; text with an
    // escape goes through Unescape and ends in a block whatever its length.
    bool String(std::size_t& pos, ZuJsonValue& value) {
        std::size_t start = 0, stop = 0, escape = 0;
        if (!ScanString(pos, start, stop, escape)) return false;
        if (escape != std::string_view::npos) return Unescape(start, stop, value);
        // The count is never negative, so the setters do not search for a terminating zero that
        // the text need not have.
        const auto count = static_cast<int64_t>(stop - start);
        bool stored = false;
        if constexpr (kUtf8) stored = value.SetString(text_ + start, count);
        else stored = value.SetStringUtf16(text_ + start, count);
        // start - 1 is the opening quote.
        return stored || Fail(start - 1, ZuJsonStatus::kOutOfMemory);
    }

    // A member name: a string without escapes, cut to 31 bytes of UTF-8. The UTF-16 form is
    // converted into buffer (31 bytes and room for the last code point).
    bool Name(std::size_t& pos, char (&buffer)[kMemberNameLimit + 4], std::string_view& name) {
        std::size_t start = 0, stop = 0, escape = 0;
        if (At(pos) != '"') return Fail(pos);
        if (!ScanString(pos, start, stop, escape)) return false;
        // An escape in a name is refused, and the failure points at its backslash.
        if (escape != std::string_view::npos) return Fail(escape);
        if constexpr (kUtf8) {
            // This view points into the text and keeps its full length; the ZuJsonMember
            // constructor makes the cut.
            name = std::string_view(text_ + start, stop - start);
        } else {
            std::size_t n = 0;
            // A code point is begun only below 31 bytes and takes at most 4, so n never passes 34
            // and the 35-byte buffer holds it. The cut comes afterwards and counts bytes: 30 bytes
            // plus a three-byte code point make 33, of which 31 are kept.
            for (std::size_t i = start; i < stop && n < kMemberNameLimit;) {
                int32_t codePoint = static_cast<int32_t>(At(i));
                if (IsHighSurrogate(At(i))) {
                    codePoint = CombineSurrogates(text_[i], text_[i + 1]);
                    ++i;
                }
                ++i;
                n += static_cast<std::size_t>(EncodeCodePointUtf8(buffer + n, sizeof buffer - n, codePoint));
            }
            name = std::string_view(buffer, std::min(n, kMemberNameLimit));
        }
        return true;
    }

    // Starts on the opening bracket. When a later element fails, the elements read so far stay in
    // the value.
    bool Array(std::size_t& pos, ZuJsonValue& value, int depth) {
        value.SetType(kArray);
        // SetType leaves an existing array as it is, so the old elements must be removed here or
        // the new ones would be read into them.
        value.Clear();
        ++pos;
        SkipSpace(pos);
        if (At(pos) == ']') {
            ++pos;
            return true;
        }
        for (std::size_t index = 0;; ++index) {
            // index equals the current size, so each call appends. The reference stays good during
            // the recursion because only the new element changes, not the vector that holds it.
            if (!Value(pos, value.GetOrAddElement(index), depth)) return false;
            const uint32_t c = At(pos++);
            if (c == ']') return true;
            // pos has already moved on, so the offending unit is one back.
            if (c != ',') return Fail(pos - 1);
        }
    }

    bool Object(std::size_t& pos, ZuJsonValue& value, int depth) {
        value.SetType(kObject);
        value.Clear();
        ++pos;
        SkipSpace(pos);
        if (At(pos) == '}') {
            ++pos;
            return true;
        }
        for (;;) {
            // On the UTF-16 path name points into this buffer, so it must live until
            // GetOrAddMember has copied the name.
            char buffer[kMemberNameLimit + 4];
            std::string_view name;
            if (!Name(pos, buffer, name)) return false;
            SkipSpace(pos);
            if (At(pos) != ':') return Fail(pos);
            ++pos;
            // A repeated name finds the member already there and reads over it: {"a":1,"a":2}
            // leaves one member with the value 2, in its first place.
            if (!Value(pos, value.GetOrAddMember(name), depth)) return false;
            const uint32_t c = At(pos++);
            if (c == '}') return true;
            if (c != ',') return Fail(pos - 1);
            // Name expects pos to be on the quote itself. A '}' after a comma therefore fails
            // there.
            SkipSpace(pos);
        }
    }

    // Integers without fraction or exponent keep their exact value as int64_t or uint64_t;
    // everything else becomes a double. pos moves only on success.
    bool Number(std::size_t& pos, ZuJsonValue& value) {
        std::size_t i = pos;
        const bool negative = At(i) == '-';
        if (negative) ++i;
        if (!IsDigit(At(i))) return Fail(i);
        // Integer digits beyond what 64 bits hold are counted, not kept: an integer then
        // saturates, a double is scaled by them.
        uint64_t integer = 0;
        int droppedDigits = 0;
        // A leading zero ends the integer part, so in [01] the 1 is left over and Array rejects it
        // as a separator.
        if (At(i) == '0') {
            ++i;
        } else {
            for (; IsDigit(At(i)); ++i) {
                const uint32_t digit = At(i) - '0';
                // The test is the overflow check turned round: integer * 10 + digit fits only if
                // this holds. 18446744073709551615 passes, while for a last digit of 6 the bound
                // is one lower and the digit is counted instead. After one dropped digit all later
                // ones must be dropped too, or they would land in the wrong place.
                if (droppedDigits == 0 && integer <= (UINT64_MAX - digit) / 10) integer = integer * 10 + digit;
                else ++droppedDigits;
            }
        }
        uint32_t c = At(i);
        if (c != '.' && c != 'e' && c != 'E') {
            const uint64_t magnitude = droppedDigits != 0 ? UINT64_MAX : integer;
            // Values below 2^63 are stored as int64_t and larger positive ones as uint64_t.
            // -9223372036854775808 has a magnitude of exactly 2^63 and takes the negative branch,
            // which gives the right value without negating something int64_t cannot hold.
            if (magnitude < kInt64Limit)
                value.SetInt64(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
            else if (negative)
                value.SetInt64(std::numeric_limits<int64_t>::min());
            else
                value.SetUInt64(magnitude);
            pos = i;
            return true;
        }
        double number = static_cast<double>(integer);
        if (droppedDigits != 0) number *= std::pow(10.0, droppedDigits);
        if (c == '.') {
            ++i;
            if (!IsDigit(At(i))) return Fail(i);
            // Digits past what 64 bits hold are read and dropped; they are below the
            // double's precision anyway.
            uint64_t fraction = 0;
            int digits = 0;
            bool full = false;
            for (; IsDigit(At(i)); ++i) {
                const uint32_t digit = At(i) - '0';
                // Zeros after the point count as digits: .05 gives fraction 5 and digits 2, hence
                // 5 / 100. Once full is set, a later small digit that would fit is still skipped,
                // since its place would be wrong.
                if (!full && fraction <= (UINT64_MAX - digit) / 10) {
                    fraction = fraction * 10 + digit;
                    ++digits;
                } else {
                    full = true;
                }
            }
            number += static_cast<double>(fraction) / std::pow(10.0, digits);
        }
        // The sign comes after the fraction is added, so -1.5 is -(1 + 0.5) and not -1 + 0.5.
        if (negative) number = -number;
        c = At(i);
        if (c == 'e' || c == 'E') {
            ++i;
            const bool negativeExponent = At(i) == '-';
            if (At(i) == '+' || At(i) == '-') ++i;
            if (!IsDigit(At(i))) return Fail(i);
            int exponent = 0;
            // The cap is applied at each digit, so a long exponent cannot overflow the int.
            for (; IsDigit(At(i)); ++i) exponent = std::min(exponent * 10 + static_cast<int>(At(i) - '0'), 32767);
            if (negativeExponent) exponent = -exponent;
            // The clamp keeps the power finite and above zero. 0e999 stays 0, where an infinite
            // factor would give NaN, and 1e400 is read as 1e308.
            number *= std::pow(10.0, std::clamp(exponent, -307, 308));
        }
        value.SetDouble(number);
        pos = i;
        return true;
    }

    // Borrowed: the text must outlive the reader.
    const Unit* text_;
    std::size_t end_;
    // The first failure and its position, in units; Fail ignores later ones.
    ZuJsonStatus status_ = ZuJsonStatus::kOK;
    std::size_t stop_ = 0;
    std::size_t valueStart_ = 0;
};

ZuJsonValue::ZuJsonValue(Kind kind) : int64_(0) { MakeEmpty(kind); }

ZuJsonValue::ZuJsonValue(const ZuJsonValue& other) : int64_(0) { Assign(other); }

// Assign's result is dropped here, so a string whose block could not be allocated arrives as an
// empty string without notice.
ZuJsonValue& ZuJsonValue::operator=(const ZuJsonValue& other) {
    if (this != &other) Assign(other);
    return *this;
}

ZuJsonValue::ZuJsonValue(ZuJsonValue&& other) noexcept : int64_(0) { MoveFrom(other); }

// other must not live inside this value, because Destroy would end it before MoveFrom reads it.
// Code that may meet this case moves it into a temporary first.
ZuJsonValue& ZuJsonValue::operator=(ZuJsonValue&& other) noexcept {
    if (this != &other) {
        Destroy();
        MoveFrom(other);
    }
    return *this;
}

ZuJsonValue::~ZuJsonValue() { Destroy(); }

// One object for the whole program. HasMember recognises a failed look-up by its address, so
// look-ups must return this object and not a copy.
const ZuJsonValue& ZuJsonValue::SharedNull() {
    static const ZuJsonValue null;
    return null;
}

// The union runs no destructors, so the live vector is destroyed by hand, which destroys the
// children in turn. Only a string with both kOwned and kBlock has something to free. The value
// ends as a valid null, so a second call does no harm.
void ZuJsonValue::Destroy() {
    switch (kind_) {
        case kString:
            if ((flags_ & (kOwned | kBlock)) == (kOwned | kBlock)) FreeMemoryBlock(block_);
            break;
        case kArray: elements_.~vector(); break;
        case kObject: members_.~vector(); break;
        default: break;
    }
    kind_ = kNull;
    flags_ = kOwned;
    int64_ = 0;
}

// The content must have been destroyed.
void ZuJsonValue::MakeEmpty(Kind kind) {
    kind_ = kind;
    flags_ = kOwned;
    switch (kind) {
        case kString: SetInlineString(nullptr, 0); break;
        case kArray:
            // The kind is set and the vector constructed before reserve is called. If reserve
            // throws, the value is already a valid empty array that Destroy can handle.
            new (&elements_) std::vector<ZuJsonValue>();
            elements_.reserve(8);
            break;
        case kObject:
            new (&members_) std::vector<ZuJsonMember>();
            members_.reserve(8);
            break;
        case kDouble: double_ = 0; break;
        default: int64_ = 0; break;
    }
}

// This value holds nothing; other is left null.
void ZuJsonValue::MoveFrom(ZuJsonValue& other) noexcept {
    kind_ = other.kind_;
    flags_ = other.flags_;
    switch (kind_) {
        case kArray:
            // The vector's buffer changes hands, so children are not copied and references to them
            // stay good. The emptied vector still needs its destructor before the union is used
            // for something else.
            new (&elements_) std::vector<ZuJsonValue>(std::move(other.elements_));
            other.elements_.~vector();
            break;
        case kObject:
            new (&members_) std::vector<ZuJsonMember>(std::move(other.members_));
            other.members_.~vector();
            break;
        // Copies the raw bytes of a number, an inline string, a view or a block pointer. Resetting
        // other below leaves a block with a single owner.
        default: std::memcpy(inline_, other.inline_, sizeof inline_); break;
    }
    other.kind_ = kNull;
    other.flags_ = kOwned;
    other.int64_ = 0;
}

// The old content must have been destroyed and length must not exceed kInlineStringLimit. bytes
// may be null when length is 0.
void ZuJsonValue::SetInlineString(const char* bytes, std::size_t length) {
    kind_ = kString;
    flags_ = kOwned;
    // The zero fill terminates strings shorter than the limit.
    std::memset(inline_, 0, sizeof inline_);
    if (length != 0) std::memcpy(inline_, bytes, length);
    inline_[kInlineUnusedIndex] = static_cast<char>(kInlineStringLimit - length);
}

// Takes ownership of the block; Destroy frees it later.
void ZuJsonValue::AdoptBlock(ZuMemoryBlock* block) {
    kind_ = kString;
    flags_ = kOwned | kBlock;
    block_ = block;
}

// The content must have been destroyed; on failure the value is an empty string.
bool ZuJsonValue::SetBlockString(const char* bytes, std::size_t length) {
    ZuMemoryBlock* block = nullptr;
    if (length >= kZuMemoryBlockLengthLimit || !ResizeMemoryBlock(&block, static_cast<uint32_t>(length), 0)) {
        SetInlineString(nullptr, 0);
        return false;
    }
    if (length != 0) std::memcpy(block->Bytes(), bytes, length);
    // The zero goes one byte past the length, so the block needs room for it beyond the length
    // requested.
    block->Bytes()[length] = 0;
    AdoptBlock(block);
    return true;
}

void ZuJsonValue::SetType(Kind kind) {
    // The same kind keeps its content. GetOrAddElement and GetOrAddMember depend on this to add to
    // a container without emptying it.
    if (kind_ == kind) return;
    Destroy();
    MakeEmpty(kind);
}

// The truth value is the kind itself; nothing in the union is used.
void ZuJsonValue::SetBool(bool value) { SetType(value ? kTrue : kFalse); }

void ZuJsonValue::SetInt64(int64_t value) {
    Destroy();
    kind_ = kInt64;
    int64_ = value;
}

void ZuJsonValue::SetUInt64(uint64_t value) {
    Destroy();
    kind_ = kUInt64;
    uint64_ = value;
}

void ZuJsonValue::SetDouble(double value) {
    Destroy();
    kind_ = kDouble;
    double_ = value;
}

// A negative count means the bytes end at a zero; a null pointer gives an empty string. Returns
// false when no block could be had, and the value is then an empty string.
bool ZuJsonValue::SetString(const char* bytes, int64_t count) {
    const std::size_t length =
        bytes == nullptr ? 0 : (count < 0 ? std::strlen(bytes) : static_cast<std::size_t>(count));
    // Built aside first: the bytes may belong to this value.
    ZuJsonValue fresh;
    bool ok = true;
    if (length <= kInlineStringLimit) fresh.SetInlineString(bytes, length);
    else ok = fresh.SetBlockString(bytes, length);
    *this = std::move(fresh);
    return ok;
}

bool ZuJsonValue::SetStringUtf16(const char16_t* units, int64_t count) {
    std::size_t length = 0;
    if (units != nullptr) {
        if (count >= 0) length = static_cast<std::size_t>(count);
        else while (units[length] != 0) ++length;
    }
    // The first conversion has no destination and only measures. A result of 0 for non-empty text
    // counts as a failure and leaves an empty string.
    const std::size_t bytes = length == 0 ? 0 : ConvertFromUtf16(nullptr, 0, kZuEncodingUtf8, units, length);
    ZuJsonValue fresh(kString);
    bool ok = length == 0 || bytes != 0;
    if (bytes != 0 && bytes <= kInlineStringLimit) {
        // Written directly into the buffer, which the constructor has zeroed, so only the count of
        // unused bytes has to be set afterwards.
        ConvertFromUtf16(fresh.inline_, bytes, kZuEncodingUtf8, units, length);
        fresh.inline_[kInlineUnusedIndex] = static_cast<char>(kInlineStringLimit - bytes);
    } else if (bytes != 0) {
        ZuMemoryBlock* block = nullptr;
        ok = bytes < kZuMemoryBlockLengthLimit && ResizeMemoryBlock(&block, static_cast<uint32_t>(bytes), 0);
        if (ok) {
            ConvertFromUtf16(block->Bytes(), bytes, kZuEncodingUtf8, units, length);
            block->Bytes()[bytes] = 0;
            fresh.AdoptBlock(block);
        }
    }
    *this = std::move(fresh);
    return ok;
}

// Keeps only the pointer: the bytes must outlive this value and any copy of it. They must not
// belong to this value either, since Destroy comes first.
void ZuJsonValue::SetStringView(const char* bytes, std::size_t length) {
    Destroy();
    kind_ = kString;
    flags_ = 0;
    view_ = View{bytes, bytes == nullptr ? 0 : length};
}

// Makes a deep copy. If a vector throws, this value is unchanged; if only a string block fails,
// the rest is still copied and the result is false.
bool ZuJsonValue::Assign(const ZuJsonValue& other) {
    // Built aside first: other may live inside this value.
    ZuJsonValue copy;
    bool ok = true;
    switch (other.kind_) {
        case kString:
            if ((other.flags_ & kBlock) != 0) {
                const std::string_view text = other.GetString();
                // Each copy gets a block of its own, since two values holding one block would both
                // free it.
                ok = copy.SetBlockString(text.data(), text.size());
            } else {
                copy.kind_ = kString;
                copy.flags_ = other.flags_;
                // Copies an inline string, or the pointer and length of a view; the flags copied
                // above tell which.
                std::memcpy(copy.inline_, other.inline_, sizeof inline_);
            }
            break;
        case kArray:
            copy.SetType(kArray);
            copy.elements_.reserve(other.elements_.size());
            // Assign stands before "&& ok" so that it still runs after an earlier element has
            // failed.
            for (const ZuJsonValue& element : other.elements_) ok = copy.elements_.emplace_back().Assign(element) && ok;
            break;
        case kObject:
            copy.SetType(kObject);
            copy.members_.reserve(other.members_.size());
            for (const ZuJsonMember& member : other.members_)
                ok = copy.members_.emplace_back(member.Name()).Value().Assign(member.Value()) && ok;
            break;
        default:
            copy.kind_ = other.kind_;
            copy.flags_ = other.flags_;
            std::memcpy(copy.inline_, other.inline_, sizeof inline_);
            break;
    }
    *this = std::move(copy);
    return ok;
}

std::string_view ZuJsonValue::GetString() const {
    if (kind_ != kString) return {};
    // Tested before kOwned because a block string carries both flags.
    if ((flags_ & kBlock) != 0)
        return block_ == nullptr ? std::string_view()
                                 : std::string_view(reinterpret_cast<const char*>(block_->Bytes()), block_->length);
    // This view points into the value itself, so it ends when the value is changed, moved or
    // destroyed.
    if ((flags_ & kOwned) != 0)
        return std::string_view(inline_, kInlineStringLimit - static_cast<unsigned char>(inline_[kInlineUnusedIndex]));
    return std::string_view(view_.bytes, view_.length);
}

int64_t ZuJsonValue::GetInt64() const {
    // 2^63 is exact as a double while the largest int64_t is not. Limits are tested first because
    // converting an out-of-range double is undefined.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    switch (kind_) {
        case kInt64: return int64_;
        case kUInt64:
            return uint64_ >= kInt64Limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(uint64_);
        case kDouble:
            if (std::isnan(double_)) return 0;
            if (double_ >= kLimit) return std::numeric_limits<int64_t>::max();
            if (double_ <= -kLimit) return std::numeric_limits<int64_t>::min();
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
            return static_cast<int64_t>(std::round(double_));
        default: return 0;
    }
}

uint64_t ZuJsonValue::GetUInt64() const {
    constexpr double kLimit = 18446744073709551616.0;  // 2^64
    switch (kind_) {
        case kInt64: return int64_ < 0 ? 0 : static_cast<uint64_t>(int64_);
        case kUInt64: return uint64_;
        case kDouble:
            if (std::isnan(double_) || double_ <= 0) return 0;
            if (double_ >= kLimit) return std::numeric_limits<uint64_t>::max();
            // Truncates where GetInt64 rounds: 2.7 gives 2 here and 3 there. The small addend
            // lifts the double just below 1 up to 1.
            return static_cast<uint64_t>(double_ + 0x1p-52);
        default: return 0;
    }
}

double ZuJsonValue::GetDouble() const {
    switch (kind_) {
        case kInt64: return static_cast<double>(int64_);
        case kUInt64: return static_cast<double>(uint64_);
        case kDouble: return double_;
        default: return 0;
    }
}

std::size_t ZuJsonValue::Size() const {
    if (kind_ == kArray) return elements_.size();
    if (kind_ == kObject) return members_.size();
    return 0;
}

// An empty string, false and 0 do not count as empty.
bool ZuJsonValue::IsEmpty() const { return kind_ == kNull || ((kind_ == kArray || kind_ == kObject) && Size() == 0); }

const ZuJsonValue& ZuJsonValue::GetElement(std::size_t index) const {
    return kind_ == kArray && index < elements_.size() ? elements_[index] : SharedNull();
}

const ZuJsonValue& ZuJsonValue::FindMember(std::string_view name) const {
    if (kind_ == kObject)
        for (const ZuJsonMember& member : members_)
            if (member.Name() == name) return member.Value();
    return SharedNull();
}

// Comparing addresses keeps a member that holds null apart from a missing one: {"a":null} has the
// member "a".
bool ZuJsonValue::HasMember(std::string_view name) const { return &FindMember(name) != &SharedNull(); }

// Turns any other kind into an empty array first, losing its content. An index past the end
// appends just one element: index 9 on two elements returns a new third one. The reference is good
// until the array next grows.
ZuJsonValue& ZuJsonValue::GetOrAddElement(std::size_t index) {
    SetType(kArray);
    if (index < elements_.size()) return elements_[index];
    return elements_.emplace_back();
}

// Names are searched in order, so the cost grows with the number of members. Adding another member
// may move the earlier ones and end references to them.
ZuJsonValue& ZuJsonValue::GetOrAddMember(std::string_view name) {
    SetType(kObject);
    for (ZuJsonMember& member : members_)
        if (member.Name() == name) return member.Value();
    return members_.emplace_back(name).Value();
}

void ZuJsonValue::Clear() {
    if (kind_ == kArray) elements_.clear();
    else if (kind_ == kObject) members_.clear();
}

// For a value that is no container, Begin and End both give position 0 on the shared null, so a
// loop runs zero times.
ZuJsonIterator ZuJsonValue::Begin() const {
    return ZuJsonIterator(kind_ == kArray || kind_ == kObject ? this : &SharedNull(), 0);
}

ZuJsonIterator ZuJsonValue::End() const {
    return ZuJsonIterator(kind_ == kArray || kind_ == kObject ? this : &SharedNull(), Size());
}

// The text must not belong to this value, which is overwritten during reading. A failed parse
// leaves whatever was read so far.
ZuJsonParseResult ZuJsonValue::ParseUtf8(const char* text, std::size_t count) {
    if (text == nullptr && count != 0) return ZuJsonParseResult{ZuJsonStatus::kMalformed, 0};
    Reader<char> reader(text, count);
    try {
        return reader.Document(*this);
    } catch (const std::bad_alloc&) {
        return reader.OutOfMemory();
    }
}

ZuJsonParseResult ZuJsonValue::ParseUtf16(const char16_t* text, std::size_t count) {
    if (text == nullptr && count != 0) return ZuJsonParseResult{ZuJsonStatus::kMalformed, 0};
    Reader<char16_t> reader(text, count);
    try {
        return reader.Document(*this);
    } catch (const std::bad_alloc&) {
        return reader.OutOfMemory();
    }
}

void ZuJsonValue::Serialize(std::string& out) const {
    out.clear();
    SerializeTo(out);
}

// Appends without clearing, which the recursion needs; Serialize clears once at the start.
void ZuJsonValue::SerializeTo(std::string& out) const {
    switch (kind_) {
        case kNull: out += "null"; break;
        case kFalse: out += "false"; break;
        case kTrue: out += "true"; break;
        case kInt64: out += std::to_string(int64_); break;
        case kUInt64: out += std::to_string(uint64_); break;
        case kDouble: {
            // JSON has no form for infinity or NaN.
            if (!std::isfinite(double_)) {
                out += "null";
                break;
            }
            char digits[32];
            // Sixteen digits print 0.1 as 0.1, where seventeen would give 0.10000000000000001. A
            // whole number such as 1.0 comes out as "1" and is read back as an integer.
            const int n = std::snprintf(digits, sizeof digits, "%.16g", double_);
            out.append(digits, static_cast<std::size_t>(n));
            break;
        }
        case kString: AppendEscapedString(out, GetString()); break;
        case kArray:
            out.push_back('[');
            for (std::size_t i = 0; i < elements_.size(); ++i) {
                if (i != 0) out.push_back(',');
                elements_[i].SerializeTo(out);
            }
            out.push_back(']');
            break;
        case kObject:
            out.push_back('{');
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (i != 0) out.push_back(',');
                AppendEscapedString(out, members_[i].Name());
                out.push_back(':');
                members_[i].Value().SerializeTo(out);
            }
            out.push_back('}');
            break;
    }
}

// Longer names are cut by bytes. For "id" the last byte holds 31 - 2 = 29, from which Name gets
// the length back.
ZuJsonMember::ZuJsonMember(std::string_view name) {
    const std::size_t length = std::min(name.size(), ZuJsonValue::kMemberNameLimit);
    std::memset(name_, 0, sizeof name_);
    if (length != 0) std::memcpy(name_, name.data(), length);
    name_[kNameUnusedIndex] = static_cast<char>(ZuJsonValue::kMemberNameLimit - length);
}

std::string_view ZuJsonMember::Name() const {
    return std::string_view(name_, ZuJsonValue::kMemberNameLimit - static_cast<unsigned char>(name_[kNameUnusedIndex]));
}

ZuJsonIterator::ZuJsonIterator(const ZuJsonValue* container, std::size_t position)
    : container_(container), position_(position) {}

// A position past the end gives the shared null for objects here and for arrays through
// GetElement.
const ZuJsonValue& ZuJsonIterator::Value() const {
    if (container_->GetKind() == ZuJsonValue::kObject)
        return position_ < container_->members_.size() ? container_->members_[position_].Value()
                                                       : ZuJsonValue::SharedNull();
    return container_->GetElement(position_);
}

ZuJsonValue ZuJsonIterator::Key() const {
    ZuJsonValue key;
    // Size is 0 for values that are no container, so they leave here and never reach members_
    // below.
    if (position_ >= container_->Size()) return key;
    if (container_->GetKind() == ZuJsonValue::kArray) {
        key.SetInt64(static_cast<int64_t>(position_));
    } else {
        const std::string_view name = container_->members_[position_].Name();
        // The key borrows the member's name and is good only while that member stays in place.
        key.SetStringView(name.data(), name.size());
    }
    return key;
}

// Compares kind and position, not the container, so it is meaningful only between iterators over
// the same value.
bool ZuJsonIterator::Equals(const ZuJsonIterator& other) const {
    return container_->GetKind() == other.container_->GetKind() && position_ == other.position_;
}
