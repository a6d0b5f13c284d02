// CellToText and DecodeOoxmlEscapes.
#include "datalink/workbook/cell_text.h"

#include <cmath>

#include "datalink/workbook/text_codec.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Cuts the end first, so in a text of nothing but blanks both indexes stop at 0 and the result is
// empty.
std::string Trim(std::string text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsBlank(text[begin])) ++begin;
    return text.substr(begin, end - begin);
}

// Expects a hexadecimal digit: whatever the first two tests leave is taken for a lower-case
// letter, so DecodeOoxmlEscapes checks the place with IsOoxmlEscapeAt first.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - 'a' + 10;
}

}  // namespace

std::string CellToText(const xlsx::Cell& cell) {
    const xlsx::CellType type = cell.Type();
    switch (type) {
    case xlsx::CellType::kEmpty:
        return {};
    case xlsx::CellType::kBoolean:
        return cell.Number() != 0 ? "TRUE" : "FALSE";
    case xlsx::CellType::kNumber:
    case xlsx::CellType::kDate: {
        const double number = cell.Number();
        // With NaN there is no number to format, and the stored text is shown in its place.
        if (std::isnan(number)) return Trim(std::string(cell.Text()));
        return Trim(cell.Format().Format(number, cell.GetBaseDate()));
    }
    case xlsx::CellType::kSharedString:
    case xlsx::CellType::kInlineString:
    case xlsx::CellType::kFormulaString:
    case xlsx::CellType::kError:
        return Trim(cell.Format().FormatText(cell.Text()));
    }
    return {};
}

std::string_view DecodeOoxmlEscapes(std::string& text) {
    std::size_t at = text.find("_x");
    while (at != std::string::npos) {
        if (xlsx::detail::IsOoxmlEscapeAt(text, at)) {
            // The digits sit at offsets 2 to 5: _x0041_ gives 4 << 4 | 1, which is 65.
            const uint32_t codePoint = static_cast<uint32_t>(HexValue(text[at + 2]) << 12 | HexValue(text[at + 3]) << 8 |
                                                             HexValue(text[at + 4]) << 4 | HexValue(text[at + 5]));
            std::string replacement;
            // For a surrogate the replacement stays empty, so the next step deletes all seven
            // characters.
            if (codePoint < 0xD800 || codePoint > 0xDFFF) xlsx::detail::AppendUtf8(replacement, codePoint);
            text.replace(at, 7, replacement);
            // Steps over what was just written, so a decoded underscore cannot begin a new escape.
            at = text.find("_x", at + replacement.size());
        } else {
            at = text.find("_x", at + 1);
        }
    }
    return text;
}
