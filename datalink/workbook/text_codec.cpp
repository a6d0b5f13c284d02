// UTF-8 and UTF-16 conversions and the cell-text escapes of the workbook layer.
#include "datalink/workbook/text_codec.h"

namespace xlsx::detail {

namespace {

// Decodes one UTF-8 sequence at text[at]; returns its length, 0 when it is malformed.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, uint32_t& codePoint) {
    // char may be signed, and then a byte such as 0xE2 would be negative and pass the lead < 0x80
    // test; the cast prevents that.
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length;
    uint32_t minimum;
    // The lead byte gives the length and its low bits start the code point. For E2 82 AC the
    // length is 3 and the start is 2; the loop below adds six bits from each further byte: 2, then
    // 0x82, then 0x20AC.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up.
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the Unicode range. C0 80, for instance,
    // decodes to 0, which is below the two-byte minimum of 0x80.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Writes exactly four digits from the highest down, so the code point must be below 0x10000: 0x1F
// gives _x001F_.
void AppendEscape(std::string& out, uint32_t codePoint) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(codePoint >> shift) & 0xF];
    out += '_';
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, as a UTF-8 sequence never has fewer bytes than its UTF-16 form has
    // units.
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, at, codePoint);
        if (length == 0) {
            out += u'\uFFFD';
            // Moves on by a single byte, so decoding picks up again at the next character: E2 82
            // followed by "A" gives two U+FFFD and then the "A".
            ++at;
            continue;
        }
        at += length;
        if (codePoint >= 0x10000) {
            // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, whose upper part
            // 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
    }
    return out;
}

// Doesn't check its argument: a surrogate would be written as three bytes that DecodeUtf8 rejects,
// so callers must rule it out, as Utf16ToUtf8 does.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The end of the text is tested first so that the unit after it isn't read.
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                out.clear();
                return false;
            }
            // Joins the pair again: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            // The extra step of i skips the low half.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out.clear();
            return false;
        }
        AppendUtf8(out, unit);
    }
    return true;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, at, codePoint);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

bool IsOoxmlEscapeAt(std::string_view text, std::size_t at) {
    // The size is tested first because the subtraction is unsigned and would wrap around for a
    // text shorter than the seven characters of an escape.
    if (text.size() < 7 || at > text.size() - 7) return false;
    if (text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (!IsHexDigit(text[i])) return false;
    }
    return true;
}

bool EncodeOoxmlEscapes(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, at, codePoint);
        if (length == 0) {
            out.clear();
            return false;
        }
        // Carriage return is among these because an XML parser turns a raw one into a line feed,
        // and the text would come back changed.
        const bool xmlCannotCarry = (codePoint < 0x20 && codePoint != '\t' && codePoint != '\n') ||
                                    codePoint == 0xFFFE || codePoint == 0xFFFF;
        if (xmlCannotCarry) {
            AppendEscape(out, codePoint);
        } else if (codePoint == '_' && IsOoxmlEscapeAt(text, at)) {
            // Replaces just the underscore; the rest is copied by the next rounds. "_x0041_" is
            // stored as "_x005F_x0041_", which a reader decodes to the original text and not to
            // "A".
            AppendEscape(out, '_');
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return true;
}

}  // namespace xlsx::detail
