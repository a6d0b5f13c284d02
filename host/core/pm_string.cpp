// PMString and WideString: UTF conversions, appending and comparison.
#include "host/core/pm_string.h"

#include <algorithm>

#include "host/core/pm_stream.h"

namespace host_text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates, 0xD800 to 0xDFFF, and values above 0x10FFFF are not scalar values.
bool IsScalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Decodes one well-formed UTF-8 sequence at bytes[i]; on an ill-formed one consumes the
// maximal subpart (at least one byte) and yields U+FFFD, as Unicode recommends.
char32_t DecodeOne(std::string_view bytes, std::size_t& i) {
    // The caller guarantees that i is within bytes. The cast matters where char is signed: a byte
    // such as 0xE2 would be negative and pass for ASCII.
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    // These bounds apply to the next continuation byte. Some lead bytes narrow them for the second
    // byte, and the loop then restores the full range.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only encode values below 0x80 in an overlong
    // form.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        // After 0xE0 a lower second byte would be an overlong form; after 0xED a higher one would
        // encode a surrogate.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        // The same for four bytes: 0xF0 excludes overlong forms, 0xF4 excludes values above
        // 0x10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return kReplacement;
    }
    std::size_t j = i + 1;
    for (int k = 1; k < length; ++k, ++j) {
        if (j >= bytes.size()) {
            i = j;
            return kReplacement;
        }
        const auto b = static_cast<unsigned char>(bytes[j]);
        if (b < lo || b > hi) {
            // The offending byte is not consumed, since it may begin a character of its own: E2 82
            // 41 gives U+FFFD and then "A".
            i = j;
            return kReplacement;
        }
        lo = 0x80;
        hi = 0xBF;
        // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC, the euro sign.
        cp = (cp << 6) | (b & 0x3F);
    }
    i = j;
    return cp;
}

}  // namespace

void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (!IsScalar(cp)) cp = kReplacement;
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // The 20 bits left after the subtraction are split in two halves. 0x1F600 becomes 0xF600,
        // giving the units 0xD83D and 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // The byte count is an upper bound for the units: four bytes give at most two. DecodeOne moves
    // i forward by at least one, so the loop ends.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) AppendCodePoint(out, DecodeOne(utf8, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate counts as half of a pair only if a low one follows directly; the pair
        // is joined and its second unit skipped. D83D DE00 gives 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // 0x20AC is written as E2 82 AC: the top 4 bits, then two groups of 6.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace host_text

// A null pointer gives an empty string.
PMString::PMString(const char* utf8) : text_(host_text::Utf8ToUtf16(utf8 ? utf8 : "")) {}
PMString::PMString(std::string_view utf8) : text_(host_text::Utf8ToUtf16(utf8)) {}
// UTF-16 input is taken unchecked; a lone surrogate stays in the text and is replaced only on
// conversion to UTF-8.
PMString::PMString(std::u16string_view utf16) : text_(utf16) {}
PMString::PMString(const char16_t* utf16) : text_(utf16 ? utf16 : u"") {}
PMString::PMString(const char16_t* utf16, std::size_t count) : text_(utf16, count) {}

PMString& PMString::Append(const PMString& other) {
    text_ += other.text_;
    return *this;
}

PMString& PMString::Append(std::u16string_view units) {
    text_ += units;
    return *this;
}

PMString& PMString::Append(const char* utf8) {
    text_ += host_text::Utf8ToUtf16(utf8 ? utf8 : "");
    return *this;
}

PMString& PMString::AppendW(char32_t codePoint) {
    host_text::AppendCodePoint(text_, codePoint);
    return *this;
}

// Only the text is replaced; the translatable flag keeps its value.
void PMString::SetUTF8String(std::string_view utf8) { text_ = host_text::Utf8ToUtf16(utf8); }

std::string PMString::GetUTF8String() const { return host_text::Utf16ToUtf8(text_); }

namespace {

// The case folding of the host's comparisons: ASCII and Latin-1 capitals.
char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    // 0xD7 is the multiplication sign, which has no lower case; adding 32 would make it equal to
    // the division sign. Letters beyond Latin-1 are not folded, so they match only exactly.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    return c;
}

// The first position (below n) where the two differ, or n.
std::size_t FirstDifference(std::u16string_view a, std::u16string_view b, std::size_t n, bool caseSensitive) {
    // n must not exceed the size of either string.
    for (std::size_t i = 0; i < n; ++i)
        if (caseSensitive ? a[i] != b[i] : FoldCase(a[i]) != FoldCase(b[i])) return i;
    return n;
}

}  // namespace

// Orders by the first differing unit, and by length if one string begins the other: "ab" sorts
// before "abc". Units are compared, not code points, so a surrogate pair sorts before U+FFFD
// although its code point is higher.
int PMString::Compare(bool caseSensitive, const PMString& other) const {
    const std::size_t n = std::min(text_.size(), other.text_.size());
    const std::size_t i = FirstDifference(text_, other.text_, n, caseSensitive);
    if (i < n) {
        const char16_t a = caseSensitive ? text_[i] : FoldCase(text_[i]);
        const char16_t b = caseSensitive ? other.text_[i] : FoldCase(other.text_[i]);
        return a < b ? -1 : 1;
    }
    if (text_.size() == other.text_.size()) return 0;
    return text_.size() < other.text_.size() ? -1 : 1;
}

bool PMString::IsEqual(const PMString& other, bool caseSensitive, bool shorterLengthOnly) const {
    if (!shorterLengthOnly && text_.size() != other.text_.size()) return false;
    const std::size_t n = std::min(text_.size(), other.text_.size());
    // Reaching n means no difference was found, which also holds when n is 0.
    return FirstDifference(text_, other.text_, n, caseSensitive) == n;
}

WideString::WideString(std::string_view utf8) : text_(host_text::Utf8ToUtf16(utf8)) {}

WideString& WideString::Append(char32_t codePoint) {
    host_text::AppendCodePoint(text_, codePoint);
    return *this;
}

std::string WideString::GetUTF8String() const { return host_text::Utf16ToUtf8(text_); }

namespace {

// A string is stored as a 32-bit unit count followed by the units, each a 16-bit value.
void ReadWriteUnits(IPMStream* stream, std::u16string& text) {
    if (stream->IsReading()) {
        int32_t count = 0;
        stream->XferInt32(count);
        text.clear();
        // A negative count can only come from damaged data, so the stream is marked failed for
        // whoever reads on.
        if (count < 0) stream->SetStreamState(kStreamStateFailure);
        if (count <= 0 || stream->GetStreamState() != kStreamStateGood) return;
        // The text grows as units arrive and nothing is reserved from the count. A damaged count
        // of a million stops at the first unit that cannot be read.
        for (int32_t i = 0; i < count && stream->GetStreamState() == kStreamStateGood; ++i) {
            int16_t unit = 0;
            stream->XferInt16(unit);
            text.push_back(static_cast<char16_t>(unit));
        }
        // Drops the partial text, including the zero unit that the failed read appended.
        if (stream->GetStreamState() != kStreamStateGood) text.clear();
    } else {
        auto count = static_cast<int32_t>(text.size());
        stream->XferInt32(count);
        for (char16_t c : text) {
            // The cast keeps the 16 bits: 0xFFFD travels as -3 and is read back as 0xFFFD.
            auto unit = static_cast<int16_t>(c);
            stream->XferInt16(unit);
        }
    }
}

}  // namespace

// Only the units are stored. The translatable flag is not part of the data, and loading leaves it
// as it was.
void PMString::ReadWrite(IPMStream* stream) { ReadWriteUnits(stream, text_); }

void WideString::ReadWrite(IPMStream* stream) { ReadWriteUnits(stream, text_); }
