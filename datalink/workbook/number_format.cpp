// xlsx::NumberFormat: format codes read into sections of tokens, and the text they show.
#include "datalink/workbook/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace xlsx {

namespace {

// ---- Decimal digits ----

// A non-negative number as decimal digits: 0.d1d2d3... x 10^exponent, without leading or
// trailing zeros; no digits is zero.
struct Decimal {
    // 123.45 is "12345" with exponent 3, and 0.05 is "5" with exponent -1.
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.empty(); }

    // Brings the digits back to the form the other methods count on. Trailing zeros simply go, but
    // each leading zero dropped lowers the exponent: "012" with exponent 2 becomes "12" with
    // exponent 1, both 1.2.
    void Trim() {
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        std::size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        if (lead != 0) {
            digits.erase(0, lead);
            exponent -= static_cast<int>(lead);
        }
        // Zero has one form, no digits and exponent 0, whatever it was cut from.
        if (digits.empty()) exponent = 0;
    }

    // Multiplies by 10^power.
    void Shift(int power) {
        if (!digits.empty()) exponent += power;
    }

    // Rounds half away from zero to the given number of decimals.
    void RoundTo(int decimals) {
        // The number of leading digits to keep: 123.45 has exponent 3, so one decimal keeps 4 of
        // its 5 digits, and the fifth, a 5, rounds it to 123.5.
        const long keep = static_cast<long>(exponent) + decimals;
        if (digits.empty() || keep >= static_cast<long>(digits.size())) return;
        // The first digit is too far behind the last place to round it up: 0.004 to one decimal
        // has keep -1 and becomes 0. With keep 0 the first digit still decides, and 0.06 becomes
        // 0.1.
        if (keep < 0) {
            digits.clear();
            exponent = 0;
            return;
        }
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            // Carries through the nines. If all kept digits were nines, or none was kept, a new
            // leading 1 raises the exponent: 9.99 to one decimal goes from "99" to "100" and is
            // 10.
            std::size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                ++exponent;
            } else {
                ++digits[i - 1];
            }
        }
        Trim();
    }

    // The digits before the point, without leading zeros ("" below 1).
    std::string IntegerDigits() const {
        if (digits.empty() || exponent <= 0) return {};
        std::string out = digits.substr(0, std::min<std::size_t>(digits.size(), static_cast<std::size_t>(exponent)));
        // An exponent larger than the number of digits stands for zeros that Trim removed: "12"
        // with exponent 4 is 1200.
        out.append(static_cast<std::size_t>(exponent) - out.size(), '0');
        return out;
    }

    // The first count digits after the point.
    std::string FractionDigits(int count) const {
        std::string out;
        for (int i = 0; i < count; ++i) {
            // A negative index is a zero between the point and the first digit, one past the end a
            // trimmed zero: 0.05 has exponent -1 and gives '0', then '5'.
            const long at = static_cast<long>(exponent) + i;  // index into digits
            out += at >= 0 && at < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(at)] : '0';
        }
        return out;
    }
};

// Below this each whole number has a double of its own. ToDecimal and FormatGeneral change their
// way of writing here.
constexpr double kTwoTo53 = 9007199254740992.0;

// The 15 significant digits of a positive finite number, and its decimal exponent (a =
// d.ddd x 10^e10).
void Significant15(double a, std::string& digits, int& e10) {
    char buffer[64];
    // One digit before the point and 14 after it make 15, rounded by to_chars; the longest result
    // is far shorter than the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, 14);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') digits += text[i];
    }
    // atoi takes the sign and the leading zero of an exponent such as -05.
    e10 = std::atoi(std::string(text.substr(e + 1)).c_str());
}

Decimal ToDecimal(double a) {
    Decimal d;
    if (a == 0) return d;
    // A whole number keeps all its digits, up to 16. Others are rounded to 15, which hides binary
    // noise: 1.005, stored slightly below that, becomes "1005" and gives 1.01 at two decimals.
    if (a < kTwoTo53 && a == std::floor(a)) {
        d.digits = std::to_string(static_cast<uint64_t>(a));
        d.exponent = static_cast<int>(d.digits.size());
    } else {
        int e10 = 0;
        Significant15(a, d.digits, e10);
        // Significant15 has one digit before the point and Decimal has none, hence the one more:
        // 1.5 has e10 0 and exponent 1.
        d.exponent = e10 + 1;
    }
    d.Trim();
    return d;
}

// ---- Tokens ----

enum class Tok : uint8_t {
    kLiteral,
    kDigit,  // a placeholder before its role is known
    // Tokenize makes kDigit for each placeholder; ClassifyNumber turns it into this or one of the
    // next four once it knows where the point, exponent or slash is.
    kInt,
    kFrac,
    kExpDigit,
    kNumerator,
    kDenominator,
    kPoint,
    kComma,
    kPercent,
    kExponent,
    kSlash,
    kText,
    kGeneral,
    kYear,
    kMonth,
    kDay,
    kHour,
    // Not made by Tokenize, which reads m as kMonth; ClassifyDateTime changes it by its
    // neighbours.
    kMinute,
    kSecond,
    // Made by ClassifyDateTime from a kPoint and the zeros after it.
    kSubSecond,
    kAmPm,
    kElapsedHour,
    kElapsedMinute,
    kElapsedSecond,
};

// One piece of a section; kind tells which fields matter. Besides the uses below, text holds the
// digits of a denominator that the code writes out, such as 8.
struct Token {
    Tok kind = Tok::kLiteral;
    int count = 0;      // letters of a date or time part; digits of a fraction of a second
    char digit = 0;     // '0', '#' or '?' of a placeholder
    std::string text;   // a literal; "E+" of an exponent; the form of AM/PM
};

enum class Op : uint8_t { kNone, kLess, kLessEqual, kGreater, kGreaterEqual, kEqual, kNotEqual };

// Chosen by Classify; RenderSection picks the way of rendering by it.
enum class Layout : uint8_t { kLiteral, kGeneral, kNumber, kScientific, kFraction, kDateTime, kText };

// One part of a code between semicolons. Tokenize fills tokens, op and bound; Classify then sets
// the rest and gives the tokens their roles, so it has to run second.
struct Section {
    std::vector<Token> tokens;
    Op op = Op::kNone;
    double bound = 0;
    Layout layout = Layout::kLiteral;
    int shift = 0;  // power of ten: +2 per percent sign, -3 per scaling comma
    bool grouping = false;
    // In a number or scientific layout this is the number of kInt tokens and at least 1;
    // RenderScientific takes it as the step of the exponent.
    int intCount = 0;
    int fracCount = 0;
    int expZeros = 0;
    int denominatorDigits = 0;
    // Not 0 where the code names the denominator, as in # ?/8; denominatorDigits is then 0.
    long fixedDenominator = 0;
    bool hasInteger = false;  // a fraction with a whole-number part
    bool hasDate = false;
    bool hasTime = false;
    // Lets RenderDateTime accept negative values and, if no date is shown, spans past the end of
    // the calendar.
    bool elapsed = false;
    bool twelveHour = false;
    // The longest fraction of a second in the section; it sets the unit in which RenderDateTime
    // counts.
    int subSecondDigits = 0;
    bool HasCondition() const { return op != Op::kNone; }
};

// Thrown while a code is read and caught in ParseCode, so a bad code ends as an invalid format and
// not as an exception for the caller.
struct Malformed {};

std::size_t CodePointLength(std::string_view s, std::size_t at) {
    const auto lead = static_cast<uint8_t>(s[at]);
    // A byte that cannot begin a UTF-8 sequence counts as one character, and a sequence cut off by
    // the end of the text is shortened to fit. The position must be inside the text.
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    return std::min(length, s.size() - at);
}

// Changes ASCII letters alone, so the bytes of longer UTF-8 sequences pass through and no locale
// matters.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchesNoCase(std::string_view s, std::size_t at, std::string_view word) {
    // The position may be at most the size, since the difference is unsigned.
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (Lower(s[at + i]) != Lower(word[i])) return false;
    }
    return true;
}

void AddLiteral(std::vector<Token>& tokens, std::string_view text) {
    // ClassifyNumber depends on this joining: the 16 of # ?/16 arrives as two characters, and the
    // denominator is looked for in one literal token.
    if (!tokens.empty() && tokens.back().kind == Tok::kLiteral) {
        tokens.back().text += text;
        return;
    }
    Token token;
    token.text = std::string(text);
    tokens.push_back(std::move(token));
}

void Add(std::vector<Token>& tokens, Tok kind, int count = 0, std::string text = {}) {
    Token token;
    token.kind = kind;
    token.count = count;
    token.text = std::move(text);
    tokens.push_back(std::move(token));
}

constexpr std::string_view kSystemLongDate = "dddd, mmmm d, yyyy";
constexpr std::string_view kSystemTime = "hh:mm:ss AM/PM";

// depth is 0 for a section's own code and 1 for a code that stands in for it, which ends the
// replacing after one round.
void Tokenize(std::string_view s, Section& section, int depth = 0);

// Reads a bracket's content: a condition, elapsed time, a currency or locale, or something to
// ignore (colours, numeral systems). Returns a whole code that replaces the section, if any.
std::string_view ReadBracket(std::string_view content, Section& section) {
    if (content.empty()) throw Malformed{};
    const char first = content[0];
    if (first == '<' || first == '>' || first == '=') {
        // Operators of two characters are tried first; otherwise <= would be read as < and its =
        // as part of the number, which fails.
        std::size_t at = 1;
        if (first == '<' && content.size() > 1 && content[1] == '=') {
            section.op = Op::kLessEqual, at = 2;
        } else if (first == '<' && content.size() > 1 && content[1] == '>') {
            section.op = Op::kNotEqual, at = 2;
        } else if (first == '>' && content.size() > 1 && content[1] == '=') {
            section.op = Op::kGreaterEqual, at = 2;
        } else {
            section.op = first == '<' ? Op::kLess : first == '>' ? Op::kGreater : Op::kEqual;
        }
        std::string_view number = content.substr(at);
        while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
        while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
        // from_chars does not accept a plus sign.
        if (!number.empty() && number.front() == '+') number.remove_prefix(1);
        const auto result = std::from_chars(number.data(), number.data() + number.size(), section.bound);
        // The number has to fill the rest of the bracket: [>5x] makes the code malformed.
        if (number.empty() || result.ec != std::errc() || result.ptr != number.data() + number.size() ||
            !std::isfinite(section.bound)) {
            throw Malformed{};
        }
        return {};
    }
    const char lower = Lower(first);
    // The letters must all be the same, so [hh] is elapsed hours, while [hm] falls through and is
    // ignored.
    if ((lower == 'h' || lower == 'm' || lower == 's') &&
        std::all_of(content.begin(), content.end(), [&](char c) { return Lower(c) == lower; })) {
        Add(section.tokens, lower == 'h' ? Tok::kElapsedHour : lower == 'm' ? Tok::kElapsedMinute : Tok::kElapsedSecond,
            static_cast<int>(content.size()));
        return {};
    }
    if (first == '$') {
        // The currency text runs from the $ to the first dash: [$EUR-407] adds "EUR", and [$-407]
        // adds nothing visible. Of the locales after the dash, two stand for a whole code and the
        // others have no effect.
        const std::size_t dash = content.find('-', 1);
        AddLiteral(section.tokens, content.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
        if (dash != std::string_view::npos) {
            const std::string_view locale = content.substr(dash + 1);
            if (MatchesNoCase(locale, 0, "F800") && locale.size() == 4) return kSystemLongDate;
            if (MatchesNoCase(locale, 0, "F400") && locale.size() == 4) return kSystemTime;
        }
        return {};
    }
    return {};  // [Red], [Color 10], [DBNum1] and the like change nothing in the text
}

// Reads left to right and takes the first branch that fits, so signs inside quotes, escapes and
// brackets lose their meaning, and General, AM/PM and A/P are tried as words before runs of single
// letters.
void Tokenize(std::string_view s, Section& section, int depth) {
    std::vector<Token>& tokens = section.tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            const std::size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) throw Malformed{};
            AddLiteral(tokens, s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            if (i + 1 >= s.size()) throw Malformed{};
            // Takes a whole UTF-8 character, so a sign of several bytes is not torn apart. A
            // backslash shows it, an underscore becomes one blank, and an asterisk adds nothing,
            // as the text has no cell width to fill.
            const std::size_t length = CodePointLength(s, i + 1);
            if (c == '\\') AddLiteral(tokens, s.substr(i + 1, length));
            if (c == '_') AddLiteral(tokens, " ");
            i += 1 + length;
        } else if (c == '[') {
            const std::size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos) throw Malformed{};
            const std::string_view replacement = ReadBracket(s.substr(i + 1, close - i - 1), section);
            if (!replacement.empty() && depth == 0) {
                // The replacement takes the place of the whole section: tokens read before the
                // bracket are dropped, and what follows it is not read. A condition read so far
                // survives, because Format needs it to choose the section.
                const Op op = section.op;
                const double bound = section.bound;
                section = Section{};
                section.op = op;
                section.bound = bound;
                Tokenize(replacement, section, 1);
                return;
            }
            i = close + 1;
        } else if (MatchesNoCase(s, i, "General")) {
            Add(tokens, Tok::kGeneral);
            i += 7;
        } else if (c == '0' || c == '#' || c == '?') {
            Add(tokens, Tok::kDigit);
            tokens.back().digit = c;
            ++i;
        } else if (c == '.') {
            Add(tokens, Tok::kPoint);
            ++i;
        } else if (c == ',') {
            Add(tokens, Tok::kComma);
            ++i;
        } else if (c == '%') {
            Add(tokens, Tok::kPercent);
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            // An E without a sign after it ends up as a literal. The text keeps the letter's case
            // and the sign for RenderScientific.
            Add(tokens, Tok::kExponent, 0, std::string(s.substr(i, 2)));
            i += 2;
        } else if (c == '/') {
            Add(tokens, Tok::kSlash);
            ++i;
        } else if (c == '@') {
            Add(tokens, Tok::kText);
            ++i;
        } else if (MatchesNoCase(s, i, "AM/PM")) {
            Add(tokens, Tok::kAmPm, 0, "AM/PM");
            i += 5;
        } else if (MatchesNoCase(s, i, "A/P")) {
            // Kept as written, because the case of the first letter decides the case of the
            // result.
            Add(tokens, Tok::kAmPm, 0, std::string(s.substr(i, 3)));
            i += 3;
        } else if (std::string_view("ymdhs").find(Lower(c)) != std::string_view::npos) {
            const char letter = Lower(c);
            std::size_t end = i;
            while (end < s.size() && Lower(s[end]) == letter) ++end;
            const Tok kind = letter == 'y'   ? Tok::kYear
                             : letter == 'm' ? Tok::kMonth
                             : letter == 'd' ? Tok::kDay
                             : letter == 'h' ? Tok::kHour
                                             : Tok::kSecond;
            Add(tokens, kind, static_cast<int>(end - i));
            i = end;
        } else {
            // What has no meaning in a code shows as itself, including the digits 1 to 9.
            const std::size_t length = CodePointLength(s, i);
            AddLiteral(tokens, s.substr(i, length));
            i += length;
        }
    }
}

// kSubSecond is left out, since Classify and ClassifyDateTime ask before such tokens are made.
bool IsDateTimeToken(Tok kind) {
    switch (kind) {
    case Tok::kYear:
    case Tok::kMonth:
    case Tok::kDay:
    case Tok::kHour:
    case Tok::kMinute:
    case Tok::kSecond:
    case Tok::kAmPm:
    case Tok::kElapsedHour:
    case Tok::kElapsedMinute:
    case Tok::kElapsedSecond:
        return true;
    default:
        return false;
    }
}

// The literal that a number token stands for where it has no number role.
std::string LiteralOf(const Token& token) {
    switch (token.kind) {
    case Tok::kDigit: return std::string(1, token.digit);
    case Tok::kPoint: return ".";
    case Tok::kComma: return ",";
    case Tok::kPercent: return "%";
    case Tok::kSlash: return "/";
    case Tok::kExponent: return token.text;
    default: return token.text;
    }
}

// Rebuilds the tokens with number tokens outside their roles merged into literals.
void Literalize(Section& section, const std::vector<bool>& keep) {
    // keep has one entry for each token and marks number tokens that have a role. Tokens of other
    // kinds stay even unmarked, so a list of false is enough for text and General sections. In d.m
    // the point has no role and becomes a literal.
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < section.tokens.size(); ++i) {
        Token& token = section.tokens[i];
        if (keep[i] || token.kind != Tok::kDigit) {
            if (keep[i] || (token.kind != Tok::kPoint && token.kind != Tok::kComma && token.kind != Tok::kPercent &&
                            token.kind != Tok::kSlash && token.kind != Tok::kExponent)) {
                if (token.kind == Tok::kLiteral) {
                    // AddLiteral joins neighbours, so literals emptied by ResolveCommas or
                    // ClassifyDateTime vanish into a literal before them.
                    AddLiteral(tokens, token.text);
                } else {
                    tokens.push_back(std::move(token));
                }
                continue;
            }
        }
        AddLiteral(tokens, LiteralOf(token));
    }
    section.tokens = std::move(tokens);
}

void ClassifyDateTime(Section& section) {
    section.layout = Layout::kDateTime;
    std::vector<Token>& tokens = section.tokens;
    // m and mm are minutes right after an hour or right before a second.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Three letters or more stay a month.
        if (tokens[i].kind != Tok::kMonth || tokens[i].count > 2) continue;
        bool minute = false;
        // The nearest date or time token decides, across literals: in m/d/yyyy h:mm the first m
        // has none before it and d after it and stays a month, while mm follows h and becomes
        // minutes.
        for (std::size_t j = i; j-- > 0;) {
            if (!IsDateTimeToken(tokens[j].kind)) continue;
            minute = tokens[j].kind == Tok::kHour || tokens[j].kind == Tok::kElapsedHour;
            break;
        }
        for (std::size_t j = i + 1; !minute && j < tokens.size(); ++j) {
            if (!IsDateTimeToken(tokens[j].kind)) continue;
            minute = tokens[j].kind == Tok::kSecond || tokens[j].kind == Tok::kElapsedSecond;
            break;
        }
        if (minute) tokens[i].kind = Tok::kMinute;
    }
    // A point followed by zeros after a second is a fraction of a second.
    std::vector<bool> keep(tokens.size(), false);
    bool afterSecond = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Tok kind = tokens[i].kind;
        if (kind == Tok::kSecond || kind == Tok::kElapsedSecond) afterSecond = true;
        if (kind == Tok::kPoint && afterSecond && i + 1 < tokens.size() && tokens[i + 1].kind == Tok::kDigit &&
            tokens[i + 1].digit == '0') {
            std::size_t end = i + 1;
            while (end < tokens.size() && tokens[end].kind == Tok::kDigit && tokens[end].digit == '0') ++end;
            tokens[i].kind = Tok::kSubSecond;
            // Limited to nine digits, which keeps the units in a second at 10^9 or fewer.
            tokens[i].count = static_cast<int>(std::min<std::size_t>(end - i - 1, 9));
            // The zeros now live in count; left as placeholders they would show again as literal
            // zeros.
            for (std::size_t j = i + 1; j < end; ++j) tokens[j].kind = Tok::kLiteral, tokens[j].text.clear();
            keep[i] = true;
            section.subSecondDigits = std::max(section.subSecondDigits, tokens[i].count);
        }
    }
    // Runs after the minutes are known, so the mm of h:mm does not give the section a date, which
    // would bring in the move to the next day at midnight.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        switch (tokens[i].kind) {
        case Tok::kYear:
        case Tok::kMonth:
        case Tok::kDay:
            section.hasDate = true;
            break;
        case Tok::kHour:
        case Tok::kMinute:
        case Tok::kSecond:
        case Tok::kSubSecond:
            section.hasTime = true;
            break;
        case Tok::kAmPm:
            section.twelveHour = true;
            break;
        case Tok::kElapsedHour:
        case Tok::kElapsedMinute:
        case Tok::kElapsedSecond:
            section.elapsed = true;
            section.hasTime = true;
            break;
        default:
            break;
        }
    }
    Literalize(section, keep);
    // Literalize merged the emptied zeros of a fraction of a second away.
}

// Takes raw and assigned kinds, because ClassifyNumber resolves the commas of a fraction after its
// whole-number places became kInt, and those of other numbers while they are still kDigit.
bool IsPlaceholder(Tok kind) { return kind == Tok::kDigit || kind == Tok::kInt || kind == Tok::kFrac; }

// Commas: grouping between integer placeholders, scaling right after the last placeholder,
// literal elsewhere.
void ResolveCommas(Section& section, std::size_t mantissaEnd, std::size_t pointAt) {
    // Commas from mantissaEnd on are left to Literalize. #,##0 turns on grouping, and 0,, gets a
    // shift of -6, so 12000000 shows as 12.
    std::vector<Token>& tokens = section.tokens;
    bool placeholderBefore = false;
    for (std::size_t i = 0; i < mantissaEnd; ++i) {
        if (tokens[i].kind != Tok::kComma) {
            placeholderBefore = placeholderBefore || IsPlaceholder(tokens[i].kind);
            continue;
        }
        std::size_t end = i;
        while (end < mantissaEnd && tokens[end].kind == Tok::kComma) ++end;
        const bool placeholderAfter = end < mantissaEnd && IsPlaceholder(tokens[end].kind);
        if (placeholderBefore && placeholderAfter) {
            // Commas behind the decimal point disappear without grouping anything.
            if (i < pointAt) section.grouping = true;
            for (std::size_t j = i; j < end; ++j) tokens[j].kind = Tok::kLiteral, tokens[j].text.clear();
        } else if (placeholderBefore && IsPlaceholder(tokens[i - 1].kind)) {
            // Each comma of the run takes off three powers of ten. The test above may look at i -
            // 1, because a placeholder came earlier.
            section.shift -= 3 * static_cast<int>(end - i);
            for (std::size_t j = i; j < end; ++j) tokens[j].kind = Tok::kLiteral, tokens[j].text.clear();
        } else {
            for (std::size_t j = i; j < end; ++j) tokens[j].kind = Tok::kLiteral, tokens[j].text = ",";
        }
        // The run is done as a whole; the loop adds one and goes on behind it.
        i = end - 1;
    }
}

void ClassifyNumber(Section& section) {
    std::vector<Token>& tokens = section.tokens;
    const std::size_t n = tokens.size();
    std::vector<bool> keep(n, false);

    // n stands for none, here and in slashAt. An E+ needs a placeholder somewhere after it;
    // without one it becomes literal text.
    std::size_t exponentAt = n;
    for (std::size_t i = 0; i < n && exponentAt == n; ++i) {
        if (tokens[i].kind != Tok::kExponent) continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (tokens[j].kind == Tok::kDigit) {
                exponentAt = i;
                break;
            }
        }
    }
    std::size_t slashAt = n;
    if (exponentAt == n) {
        // The bounds make sure that both neighbours exist. A slash makes a fraction with a
        // placeholder right before it and, right after it, a placeholder or a digit from 1 to 9.
        // An exponent rules a fraction out.
        for (std::size_t i = 1; i + 1 < n && slashAt == n; ++i) {
            if (tokens[i].kind != Tok::kSlash || tokens[i - 1].kind != Tok::kDigit) continue;
            const Token& next = tokens[i + 1];
            if (next.kind == Tok::kDigit ||
                (next.kind == Tok::kLiteral && !next.text.empty() && next.text[0] >= '1' && next.text[0] <= '9')) {
                slashAt = i;
            }
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        // Done before the layouts part, as percent signs scale them all: 0% shows 0.25 as 25%. The
        // sign itself stays where it is as plain text.
        if (tokens[i].kind == Tok::kPercent) {
            section.shift += 2;
            tokens[i].kind = Tok::kLiteral;
            tokens[i].text = "%";
        }
    }

    if (slashAt != n) {
        section.layout = Layout::kFraction;
        // The placeholders that touch the slash are the numerator, those before a gap the whole
        // number: in # ?/? the blank parts the two.
        std::size_t numeratorBegin = slashAt;
        while (numeratorBegin > 0 && tokens[numeratorBegin - 1].kind == Tok::kDigit) --numeratorBegin;
        for (std::size_t i = numeratorBegin; i < slashAt; ++i) tokens[i].kind = Tok::kNumerator, keep[i] = true;
        keep[slashAt] = true;
        for (std::size_t i = 0; i < numeratorBegin; ++i) {
            if (tokens[i].kind == Tok::kDigit) {
                tokens[i].kind = Tok::kInt, keep[i] = true;
                section.hasInteger = true;
                ++section.intCount;
            }
        }
        // The position of the point is set to the end, so commas anywhere in the whole number can
        // turn on grouping.
        ResolveCommas(section, numeratorBegin, numeratorBegin);
        std::size_t i = slashAt + 1;
        if (tokens[i].kind == Tok::kDigit) {
            for (; i < n && tokens[i].kind == Tok::kDigit; ++i) {
                tokens[i].kind = Tok::kDenominator, keep[i] = true;
                ++section.denominatorDigits;
            }
        } else {
            // A literal beginning with digits: the digits are the denominator.
            std::string& text = tokens[i].text;
            // At most nine digits are taken, so the value fits a long of 32 bits too.
            std::size_t digits = 0;
            while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') ++digits;
            section.fixedDenominator = std::strtol(text.substr(0, digits).c_str(), nullptr, 10);
            Token denominator;
            denominator.kind = Tok::kDenominator;
            denominator.text = text.substr(0, digits);
            text.erase(0, digits);
            // keep must grow at the same place, or Literalize would read the marks of the wrong
            // tokens. What follows the digits in the literal stays behind the denominator.
            tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(i), std::move(denominator));
            keep.insert(keep.begin() + static_cast<std::ptrdiff_t>(i), true);
        }
        // Bounds the search in RenderFraction to denominators of seven digits.
        section.denominatorDigits = std::min(section.denominatorDigits, 7);
        Literalize(section, keep);
        return;
    }

    section.layout = exponentAt == n ? Layout::kNumber : Layout::kScientific;
    const std::size_t mantissaEnd = exponentAt;
    // Without a point this stays at the end of the mantissa, so the test i < pointAt below makes
    // all its placeholders integer ones.
    std::size_t pointAt = mantissaEnd;
    for (std::size_t i = 0; i < mantissaEnd; ++i) {
        // The first point gets the role; a later one is not marked and becomes a literal.
        if (tokens[i].kind == Tok::kPoint) {
            pointAt = i;
            keep[i] = true;
            break;
        }
    }
    ResolveCommas(section, mantissaEnd, pointAt);
    for (std::size_t i = 0; i < mantissaEnd; ++i) {
        if (tokens[i].kind != Tok::kDigit) continue;
        keep[i] = true;
        if (i < pointAt) {
            tokens[i].kind = Tok::kInt;
            ++section.intCount;
        } else {
            tokens[i].kind = Tok::kFrac;
            ++section.fracCount;
        }
    }
    if (exponentAt != n) {
        keep[exponentAt] = true;
        for (std::size_t i = exponentAt + 1; i < n; ++i) {
            if (tokens[i].kind != Tok::kDigit) continue;
            // Behind the exponent all placeholders belong to it, and the zeros among them set its
            // least width.
            tokens[i].kind = Tok::kExpDigit, keep[i] = true;
            if (tokens[i].digit == '0') ++section.expZeros;
        }
    }
    if (section.intCount == 0) {
        // Integer digits still show, where the integer part would be.
        std::size_t at = pointAt;
        if (at == mantissaEnd) {
            // Without a point there are no decimals either, so the search runs to the end of the
            // mantissa: for E+0 the digit goes right before the E.
            at = 0;
            while (at < mantissaEnd && tokens[at].kind != Tok::kFrac) ++at;
        }
        Token integer;
        integer.kind = Tok::kInt;
        // A # adds no zero: .00 shows 1.5 as 1.50 and 0.5 as .50.
        integer.digit = '#';
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), std::move(integer));
        keep.insert(keep.begin() + static_cast<std::ptrdiff_t>(at), true);
        section.intCount = 1;
    }
    Literalize(section, keep);
}

void Classify(Section& section) {
    bool text = false, general = false, dateTime = false, digit = false;
    // Collects the kinds first, since the tests below go by precedence and not by position: in
    // h:mm 0 the section is a time, and its 0 shows as a plain character.
    for (const Token& token : section.tokens) {
        text = text || token.kind == Tok::kText;
        general = general || token.kind == Tok::kGeneral;
        dateTime = dateTime || IsDateTimeToken(token.kind);
        digit = digit || token.kind == Tok::kDigit;
    }
    if (text) {
        section.layout = Layout::kText;
        Literalize(section, std::vector<bool>(section.tokens.size(), false));
    } else if (dateTime) {
        ClassifyDateTime(section);
    } else if (general) {
        section.layout = Layout::kGeneral;
        Literalize(section, std::vector<bool>(section.tokens.size(), false));
    } else if (digit) {
        ClassifyNumber(section);
    } else {
        section.layout = Layout::kLiteral;
        Literalize(section, std::vector<bool>(section.tokens.size(), false));
    }
}

std::vector<std::string_view> SplitSections(std::string_view code) {
    std::vector<std::string_view> sections;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) throw Malformed{};
            // Jumping to the closing quote keeps a semicolon inside from splitting the code;
            // brackets and escapes are passed in the same way.
            i = close;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) throw Malformed{};
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            if (i + 1 >= code.size()) throw Malformed{};
            // Lands on the last byte of the escaped character, and the loop steps past it.
            i += CodePointLength(code, i + 1);
        } else if (c == ';') {
            sections.push_back(code.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    // The last part counts even when empty: 0; has two sections, and its second shows nothing for
    // negative numbers.
    sections.push_back(code.substr(begin));
    if (sections.size() > 4) throw Malformed{};
    return sections;
}

// ---- Rendering ----

// Fills integer placeholders (tokens of kind in order) with the digits, right to left: '0'
// pads with a zero, '?' with a space, '#' with nothing; the leftmost takes the extra digits.
std::vector<std::string> FillInteger(const std::vector<char>& placeholders, const std::string& digits, bool grouping) {
    const std::size_t n = placeholders.size();
    std::vector<std::string> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t index = n - 1 - k;
        if (k < digits.size()) {
            out[index] = std::string(1, digits[digits.size() - 1 - k]);
        } else {
            const char p = placeholders[index];
            out[index] = p == '0' ? "0" : p == '?' ? " " : "";
        }
    }
    // A single 0 takes all of 12345: "1234" goes before the "5", so no digit is lost.
    if (n != 0 && digits.size() > n) out[0] = digits.substr(0, digits.size() - n) + out[0];
    if (grouping) {
        // Counts digits from the right across all placeholders, padding zeros included and blanks
        // not: 12 in 0,000 gives 0,012. The comma is kept in the piece of the digit before it.
        int seen = 0;
        for (std::size_t k = n; k-- > 0;) {
            std::string grouped;
            for (std::size_t i = out[k].size(); i-- > 0;) {
                const char c = out[k][i];
                if (c >= '0' && c <= '9') {
                    if (seen > 0 && seen % 3 == 0) grouped.insert(grouped.begin(), ',');
                    ++seen;
                }
                grouped.insert(grouped.begin(), c);
            }
            out[k] = std::move(grouped);
        }
    }
    return out;
}

// Fraction placeholders: a digit, or for trailing zeros nothing ('#') or a space ('?').
std::vector<std::string> FillFraction(const std::vector<char>& placeholders, const std::string& digits) {
    // digits has one entry for each placeholder. 1.5 in 0.0## has the digits 500, of which one is
    // significant, so both # show nothing; a 0 shows its digit in any case.
    std::size_t significant = digits.size();
    while (significant > 0 && digits[significant - 1] == '0') --significant;
    std::vector<std::string> out(placeholders.size());
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
        const char p = placeholders[i];
        if (i < significant || p == '0') {
            out[i] = std::string(1, digits[i]);
        } else {
            out[i] = p == '?' ? " " : "";
        }
    }
    return out;
}

// The result has the order of the tokens, which lets the render loops match pieces to tokens with
// a plain counter.
std::vector<char> PlaceholdersOf(const Section& section, Tok kind) {
    std::vector<char> out;
    for (const Token& token : section.tokens) {
        if (token.kind == kind) out.push_back(token.digit);
    }
    return out;
}

std::string RenderNumber(const Section& section, Decimal value, bool& nonZero) {
    // Rounds before the split, since a carry can reach the integer part: 9.99 in 0.0 gives 10.0.
    // nonZero comes from the rounded value, so that the caller puts no minus before a zero.
    value.RoundTo(section.fracCount);
    nonZero = !value.IsZero();
    const std::vector<std::string> integer =
        FillInteger(PlaceholdersOf(section, Tok::kInt), value.IntegerDigits(), section.grouping);
    const std::vector<std::string> fraction =
        FillFraction(PlaceholdersOf(section, Tok::kFrac), value.FractionDigits(section.fracCount));
    // The point goes when no decimal shows: 2 in 0.## gives a plain 2. A blank from a ? counts as
    // shown.
    const bool point = std::any_of(fraction.begin(), fraction.end(), [](const std::string& s) { return !s.empty(); });
    std::string out;
    std::size_t nextInt = 0, nextFrac = 0;
    for (const Token& token : section.tokens) {
        switch (token.kind) {
        case Tok::kInt: out += integer[nextInt++]; break;
        case Tok::kFrac: out += fraction[nextFrac++]; break;
        case Tok::kPoint: if (point) out += '.'; break;
        case Tok::kLiteral: out += token.text; break;
        default: break;
        }
    }
    return out;
}

// Division rounded down, for a positive b: -1 by 3 gives -1, where / alone gives 0.
// RenderScientific needs this for numbers below 1.
long FloorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

std::string RenderScientific(const Section& section, const Decimal& value, bool& nonZero) {
    const long n = std::max(section.intCount, 1);
    long exponent = 0;
    Decimal mantissa;
    if (!value.IsZero()) {
        // The exponent is a multiple of the number of integer places. For 12345 in ##0.0E+0 the
        // first digit has the exponent 4, which goes down to 3, and the result is 12.3E+3.
        exponent = FloorDiv(value.exponent - 1, n) * n;
        mantissa = value;
        mantissa.Shift(static_cast<int>(-exponent));
        mantissa.RoundTo(section.fracCount);
        // Rounding can add a digit: 999.96 in ##0.0E+0 becomes 1000.0. The exponent then takes its
        // next step, and rounding starts again from the value itself, so nothing is rounded twice;
        // the result is 1.0E+3.
        if (static_cast<long>(mantissa.IntegerDigits().size()) > n) {
            exponent += n;
            mantissa = value;
            mantissa.Shift(static_cast<int>(-exponent));
            mantissa.RoundTo(section.fracCount);
        }
    }
    nonZero = !mantissa.IsZero();
    if (!nonZero) exponent = 0;
    const std::vector<std::string> integer =
        FillInteger(PlaceholdersOf(section, Tok::kInt), mantissa.IntegerDigits(), section.grouping);
    const std::vector<std::string> fraction =
        FillFraction(PlaceholdersOf(section, Tok::kFrac), mantissa.FractionDigits(section.fracCount));
    const bool point = std::any_of(fraction.begin(), fraction.end(), [](const std::string& s) { return !s.empty(); });
    std::string exponentDigits = std::to_string(exponent < 0 ? -exponent : exponent);
    // In 0.00E+00 an exponent of 5 is written 05; a longer one is not cut.
    if (static_cast<int>(exponentDigits.size()) < section.expZeros) {
        exponentDigits.insert(0, static_cast<std::size_t>(section.expZeros) - exponentDigits.size(), '0');
    }
    std::string out;
    std::size_t nextInt = 0, nextFrac = 0;
    bool exponentDone = false;
    for (const Token& token : section.tokens) {
        switch (token.kind) {
        case Tok::kInt: out += integer[nextInt++]; break;
        case Tok::kFrac: out += fraction[nextFrac++]; break;
        case Tok::kPoint: if (point) out += '.'; break;
        case Tok::kLiteral: out += token.text; break;
        case Tok::kExponent:
            out += token.text[0];
            // A minus shows with E+ and E- alike, a plus just where the code has E+.
            if (exponent < 0) {
                out += '-';
            } else if (token.text[1] == '+') {
                out += '+';
            }
            break;
        case Tok::kExpDigit:
            // The first exponent placeholder takes the whole number, and the others add nothing.
            if (!exponentDone) out += exponentDigits;
            exponentDone = true;
            break;
        default: break;
        }
    }
    return out;
}

// The fraction nearest to x in [0, 1] whose denominator is at most maxDenominator.
void NearestFraction(double x, long maxDenominator, long& numerator, long& denominator) {
    // Walks the Stern-Brocot tree through continued-fraction convergents.
    long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    // p1/q1 is the latest convergent and p0/q0 the one before it; rest is what is still to be
    // expanded.
    double rest = x;
    for (int step = 0; step < 64; ++step) {
        const double whole = std::floor(rest);
        // A term this large means that the last convergent is already very close to x. Leaving
        // here also keeps the conversion to long in range.
        if (whole > 1e9) break;
        const long a = static_cast<long>(whole);
        const long q2 = q0 + a * q1;
        if (q2 > maxDenominator) {
            // The best semiconvergent within the limit, against the last convergent.
            const long k = (maxDenominator - q0) / q1;
            const long pk = p0 + k * p1, qk = q0 + k * q1;
            // For 0.3125 and a limit of 9 the convergent is 1/3, and k = 2 gives 2/7; 1/3 is
            // closer and stays.
            if (std::fabs(x - static_cast<double>(pk) / static_cast<double>(qk)) <
                std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1))) {
                p1 = pk, q1 = qk;
            }
            break;
        }
        const long p2 = p0 + a * p1;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        const double fraction = rest - whole;
        if (fraction < 1e-12) break;
        rest = 1.0 / fraction;
    }
    numerator = p1;
    denominator = q1;
}

std::string RenderFraction(const Section& section, double a, bool& nonZero) {
    double whole = 0;
    double part = a;
    // With integer places just the part below 1 goes into the fraction; without them all of the
    // value does.
    if (section.hasInteger) {
        whole = std::floor(a);
        part = a - whole;
    }
    long numerator = 0, denominator = 1;
    if (section.fixedDenominator > 0) {
        denominator = section.fixedDenominator;
        // The named denominator is not reduced: 0.5 in # ?/8 gives 4/8. The cap keeps llround
        // within its range.
        numerator = static_cast<long>(std::llround(std::min(part * static_cast<double>(denominator), 9e15)));
    } else {
        long limit = 1;
        // One place allows denominators up to 9, two up to 99.
        for (int i = 0; i < std::max(section.denominatorDigits, 1); ++i) limit *= 10;
        if (section.hasInteger) {
            NearestFraction(part, limit - 1, numerator, denominator);
        } else {
            // An improper fraction: the whole number goes into the numerator.
            NearestFraction(part - std::floor(part), limit - 1, numerator, denominator);
            // 2.5 in ?/? finds 1/2 and adds 2 * 2 to the numerator, giving 5/2. The cap bounds the
            // product for large values.
            numerator += static_cast<long>(std::min(std::floor(part), 9e15 / static_cast<double>(denominator))) * denominator;
        }
    }
    // The part can round up to a whole: 2.99 in # ?/? finds 1/1, which has to show as 3.
    if (section.hasInteger && numerator == denominator) {
        whole += 1;
        numerator = 0;
    }
    nonZero = whole != 0 || numerator != 0;
    const bool blankFraction = section.hasInteger && numerator == 0;

    Decimal wholeDigits = ToDecimal(whole);
    std::string integerText = wholeDigits.IntegerDigits();
    // Zero shows a 0 even in a #, while 0.25 in # ?/? leaves the whole number empty.
    if (whole == 0 && numerator == 0) integerText = "0";
    const std::vector<std::string> integer =
        FillInteger(PlaceholdersOf(section, Tok::kInt), integerText, section.grouping);

    std::string numeratorText = numerator == 0 && !section.hasInteger ? "0" : numerator == 0 ? "" : std::to_string(numerator);
    const std::vector<char> numeratorPlaces = PlaceholdersOf(section, Tok::kNumerator);
    const std::vector<std::string> numeratorOut = FillInteger(numeratorPlaces, numeratorText, false);

    std::string denominatorText = std::to_string(denominator);
    std::vector<std::string> denominatorOut;
    if (section.fixedDenominator == 0) {
        const std::vector<char> places = PlaceholdersOf(section, Tok::kDenominator);
        denominatorOut.resize(places.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            if (i < denominatorText.size()) {
                denominatorOut[i] = std::string(1, denominatorText[i]);
            } else {
                denominatorOut[i] = places[i] == '?' ? " " : places[i] == '0' ? "0" : "";
            }
        }
        if (!places.empty() && denominatorText.size() > places.size()) denominatorOut.back() += denominatorText.substr(places.size());
    }

    // Each token's text; with a whole number and no fraction, the fraction shows as blanks.
    const std::vector<Token>& tokens = section.tokens;
    // The pieces stay apart until the end, so that the fraction can still be blanked.
    std::vector<std::string> pieces(tokens.size());
    std::size_t nextInt = 0, nextNumerator = 0, nextDenominator = 0;
    std::size_t lastInt = tokens.size(), lastDenominator = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        switch (token.kind) {
        case Tok::kInt:
            pieces[i] = integer[nextInt++];
            lastInt = i;
            break;
        case Tok::kNumerator: pieces[i] = numeratorOut[nextNumerator++]; break;
        case Tok::kSlash: pieces[i] = "/"; break;
        case Tok::kDenominator:
            pieces[i] = section.fixedDenominator != 0 ? token.text : denominatorOut[nextDenominator++];
            lastDenominator = i;
            break;
        case Tok::kLiteral: pieces[i] = token.text; break;
        default: break;
        }
    }
    if (blankFraction && lastInt < tokens.size()) {
        // Each piece behind the last integer place, up to the denominator, becomes blanks of the
        // same length: 3 in # ?/? gives a 3 and four blanks, as wide as 3 1/2.
        for (std::size_t i = lastInt + 1; i <= lastDenominator && i < tokens.size(); ++i) {
            pieces[i].assign(pieces[i].size(), ' ');
        }
    }
    std::string out;
    for (const std::string& piece : pieces) out += piece;
    return out;
}

// ---- Dates ----

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};
// Index 0 is Sunday, as in the weekday that DateOfSerial computes.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
long DaysFromCivil(long y, long m, long d) {
    // Years run from March here, so January and February belong to the year before and a leap day
    // is the last day of its year.
    y -= m <= 2;
    // The subtraction before dividing rounds down for negative years, which keeps yoe in 0 to 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // With March as month 0, the division gives the days before the month: 0 for March, 31 for
    // April.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, long& y, long& m, long& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes the leap days out before dividing by 365; otherwise the last day of a long year could
    // count as part of the next one.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Back to January as month 1; the year then goes up again for January and February, as it went
    // down in DaysFromCivil.
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

constexpr long kLastSerial1900 = 2958465;  // 9999-12-31
// Day 0 of the 1904 calendar, 1904-01-01, is serial 1462 of the 1900 calendar.
constexpr long k1904Offset = 1462;

struct CivilDate {
    // The defaults are serial 0 of the 1900 calendar: a day 0 in January, on a Saturday.
    long year = 1900, month = 1, day = 0, weekday = 6;
};

// The date of a whole serial (0 <= serial <= the last one of the calendar).
CivilDate DateOfSerial(long serial, BaseDate base) {
    // From here on the 1900 calendar serves for both; a shifted serial is at least 1462 and misses
    // the special cases below.
    if (base == BaseDate::k1904) serial += k1904Offset;
    CivilDate date;
    // Counts on from a Saturday at serial 0. This is the true weekday from serial 61, a Thursday,
    // onward; before that it is a day off, and serial 1 comes out as a Sunday.
    date.weekday = (serial + 6) % 7;
    if (serial == 0) return date;  // 1900-01-00
    // The 1900 calendar counts a 29 February that the year did not have, so CivilFromDays cannot
    // give it.
    if (serial == 60) {
        date.month = 2;
        date.day = 29;
        return date;
    }
    // That extra day moves the origin: serial 59 is 59 days after 1899-12-31, which is 1900-02-28,
    // and serial 61 is 61 days after 1899-12-30, which is 1900-03-01.
    const long days = DaysFromCivil(1899, 12, serial < 60 ? 31 : 30) + serial;
    CivilFromDays(days, date.year, date.month, date.day);
    return date;
}

std::string TwoDigits(long value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

std::string Padded(long value, int width) {
    std::string text = std::to_string(value);
    // A number wider than width keeps all its digits, as elapsed hours above 99 need.
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

long Pow10(int digits) {
    long value = 1;
    for (int i = 0; i < digits; ++i) value *= 10;
    return value;
}

// Approximates a value to 15 significant digits before it is cut, so that a time computed
// as 29.999999999 seconds cuts to 30.
double Approximate15(double x) {
    if (x == 0 || !std::isfinite(x)) return x;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 14);
    double rounded = x;
    std::from_chars(buffer, result.ptr, rounded);
    return rounded;
}

std::string RenderDateTime(const Section& section, double value, BaseDate base, bool& handled) {
    handled = true;
    const long limit = base == BaseDate::k1904 ? kLastSerial1900 - k1904Offset : kLastSerial1900;
    // Without elapsed time a value has to be a point on the calendar; times on its last day still
    // pass. A false handled makes RenderSection show the plain number.
    if (!section.elapsed && (value < 0 || value >= static_cast<double>(limit + 1))) {
        handled = false;
        return {};
    }
    const bool negative = value < 0;
    const double a = std::fabs(value);
    const long unitsPerSecond = Pow10(section.subSecondDigits);
    // Time is counted in whole units of the smallest shown fraction: for ss.00 a unit is 1/100
    // second, and a day has 8640000.
    const double unitsPerDay = 86400.0 * static_cast<double>(unitsPerSecond);
    // Keeps the number of units small enough to be exact in a double.
    if (a * unitsPerDay > 9e15) {
        handled = false;
        return {};
    }
    // Elapsed times round to the shown unit. Times of day are cut to the second, with a
    // fraction of a second rounded but never up to the next second; only a time that rounds
    // up to midnight moves a date to the next day.
    long units;
    if (section.elapsed) {
        // [s] shows a span of 1.6 seconds as 2.
        units = static_cast<long>(std::llround(a * unitsPerDay));
    } else if (section.hasTime) {
        const double exact = Approximate15(a * 86400.0);
        const double second = std::floor(exact);
        // 59.96 seconds with one decimal would round to 10 tenths; the cap leaves 9, so 59.9 shows
        // and the minute does not change.
        const long fraction = std::min(static_cast<long>(std::llround((exact - second) * static_cast<double>(unitsPerSecond))),
                                       unitsPerSecond - 1);
        units = static_cast<long>(second) * unitsPerSecond + fraction;
        const long rounded = static_cast<long>(std::llround(a * unitsPerDay));
        const long perDay = static_cast<long>(unitsPerDay);
        // With a date and ss, 23:59:59.7 rounds to 86400 seconds, a day more than when cut, and
        // shows midnight of the next day. Without a date it stays 23:59:59.
        if (section.hasDate && rounded / perDay > units / perDay) units = rounded;
    } else {
        // A date alone drops the time of day, however late it is.
        units = static_cast<long>(std::floor(a)) * static_cast<long>(unitsPerDay);
    }
    const long perDay = static_cast<long>(unitsPerDay);
    const long days = units / perDay;
    const long timeUnits = units % perDay;
    const long seconds = timeUnits / unitsPerSecond;
    const long subSecond = timeUnits % unitsPerSecond;
    const long hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;

    // Includes the whole days, so 1.5 days are 36 elapsed hours; hour, minute and second above are
    // those within the day.
    const long totalSeconds = units / unitsPerSecond;
    const bool needsDate = section.hasDate;
    CivilDate date;
    if (needsDate) {
        // Possible for an elapsed section, or when rounding moved the last day on by one;
        // DateOfSerial must not get a serial past its calendar.
        if (days > limit) {
            handled = false;
            return {};
        }
        date = DateOfSerial(days, base);
    }
    bool shownElapsed = false;
    std::string out;
    for (const Token& token : section.tokens) {
        switch (token.kind) {
        case Tok::kLiteral: out += token.text; break;
        case Tok::kYear:
            out += token.count <= 2 ? TwoDigits(date.year % 100) : Padded(date.year, 4);
            break;
        case Tok::kMonth:
            // The number of letters picks the form: m gives 1, mm 01, mmm Jan, mmmmm J, and the
            // other lengths January. The names are ASCII, so cutting bytes cuts letters.
            if (token.count == 1) {
                out += std::to_string(date.month);
            } else if (token.count == 2) {
                out += TwoDigits(date.month);
            } else if (token.count == 3) {
                out += kMonths[static_cast<std::size_t>(date.month - 1)].substr(0, 3);
            } else if (token.count == 5) {
                out += kMonths[static_cast<std::size_t>(date.month - 1)].substr(0, 1);
            } else {
                out += kMonths[static_cast<std::size_t>(date.month - 1)];
            }
            break;
        case Tok::kDay:
            if (token.count == 1) {
                out += std::to_string(date.day);
            } else if (token.count == 2) {
                out += TwoDigits(date.day);
            } else if (token.count == 3) {
                out += kWeekdays[static_cast<std::size_t>(date.weekday)].substr(0, 3);
            } else {
                out += kWeekdays[static_cast<std::size_t>(date.weekday)];
            }
            break;
        case Tok::kHour: {
            long shown = hour;
            if (section.twelveHour) {
                // Hours 0 and 12 both show as 12.
                shown = hour % 12;
                if (shown == 0) shown = 12;
            }
            out += token.count == 1 ? std::to_string(shown) : TwoDigits(shown);
            break;
        }
        case Tok::kMinute:
            out += token.count == 1 ? std::to_string(minute) : TwoDigits(minute);
            break;
        case Tok::kSecond:
            out += token.count == 1 ? std::to_string(second) : TwoDigits(second);
            break;
        case Tok::kSubSecond:
            out += '.';
            // Fills up to the longest fraction in the section, then cuts to this token's own
            // length: 45 hundredths show as 4 in a token of one digit.
            out += Padded(subSecond, section.subSecondDigits).substr(0, static_cast<std::size_t>(token.count));
            break;
        case Tok::kAmPm: {
            const bool pm = hour >= 12;
            // The text has five characters for AM/PM and three for A/P.
            if (token.text.size() == 5) {
                out += pm ? "PM" : "AM";
            } else {
                const char a = token.text[0];
                const bool upper = a >= 'A' && a <= 'Z';
                out += pm ? (upper ? 'P' : 'p') : (upper ? 'A' : 'a');
            }
            break;
        }
        case Tok::kElapsedHour:
            out += Padded(totalSeconds / 3600, token.count);
            shownElapsed = true;
            break;
        case Tok::kElapsedMinute:
            // The first elapsed part shows the whole span and a later one what is left over: 5400
            // seconds are 1 and 30 in [h]:[m], but 90 in [m] alone.
            out += Padded(shownElapsed ? totalSeconds / 60 % 60 : totalSeconds / 60, token.count);
            shownElapsed = true;
            break;
        case Tok::kElapsedSecond:
            out += Padded(shownElapsed ? totalSeconds % 60 : totalSeconds, token.count);
            shownElapsed = true;
            break;
        default: break;
        }
    }
    // Minutes after an elapsed hour, and seconds after elapsed minutes, are within their unit.
    if (negative && units != 0) out.insert(out.begin(), '-');
    return out;
}

// Compares the value as stored, before scaling and rounding. A section without a condition accepts
// every value.
bool Holds(const Section& section, double value) {
    switch (section.op) {
    case Op::kLess: return value < section.bound;
    case Op::kLessEqual: return value <= section.bound;
    case Op::kGreater: return value > section.bound;
    case Op::kGreaterEqual: return value >= section.bound;
    case Op::kEqual: return value == section.bound;
    case Op::kNotEqual: return value != section.bound;
    case Op::kNone: return true;
    }
    return true;
}

// A section for values below 0 is taken to show the sign by its own text, for instance with
// parentheses, so Format asks for no minus.
bool IsNegativeCondition(const Section& section) { return section.op == Op::kLess && section.bound == 0; }

}  // namespace

// What ParseCode makes of a code; it is handed out as const. general is also true for an invalid
// code, so Format then shows numbers as General.
struct NumberFormat::Parsed {
    std::string code;
    bool valid = true;
    bool general = true;
    // The sections for numbers in the order of the code; the one for text is moved out into text.
    std::vector<Section> numeric;
    bool hasText = false;
    Section text;
};

namespace {

std::shared_ptr<const NumberFormat::Parsed> ParseCode(std::string_view code) {
    auto parsed = std::make_shared<NumberFormat::Parsed>();
    parsed->code = std::string(code);
    try {
        std::vector<Section> sections;
        for (const std::string_view part : SplitSections(code)) {
            Section section;
            Tokenize(part, section);
            Classify(section);
            sections.push_back(std::move(section));
        }
        if (sections.size() == 4) {
            // The fourth section is for text even if it has no @.
            parsed->text = std::move(sections[3]);
            parsed->hasText = true;
            sections.pop_back();
        } else {
            // With fewer sections the first one with an @ is for text, wherever it stands, so 0;@
            // keeps one section for numbers.
            for (std::size_t i = 0; i < sections.size(); ++i) {
                if (sections[i].layout != Layout::kText) continue;
                parsed->text = std::move(sections[i]);
                parsed->hasText = true;
                sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        for (const Section& section : sections) {
            // One text section is allowed; an @ in a further one makes the code malformed.
            if (section.layout == Layout::kText) throw Malformed{};
        }
        parsed->numeric = std::move(sections);
        // A code without number sections, such as @, also means General. A condition or text
        // around General needs the way through RenderSection.
        parsed->general = parsed->numeric.empty() ||
                          (parsed->numeric.size() == 1 && parsed->numeric[0].layout == Layout::kGeneral &&
                           parsed->numeric[0].tokens.size() == 1 && !parsed->numeric[0].HasCondition());
    } catch (const Malformed&) {
        parsed->valid = false;
        parsed->general = true;
        parsed->numeric.clear();
        // May be set already when the error is thrown; without the reset FormatText would use a
        // section of a bad code.
        parsed->hasText = false;
    }
    return parsed;
}

// Renders the absolute value and puts the minus on last. autoSign is false where the section is to
// show the sign by its own text.
std::string RenderSection(const Section& section, double value, bool autoSign, BaseDate base) {
    const double a = std::fabs(value);
    bool nonZero = false;
    std::string out;
    switch (section.layout) {
    case Layout::kLiteral:
    case Layout::kText:
        for (const Token& token : section.tokens) out += token.text;
        return out;
    case Layout::kGeneral:
        for (const Token& token : section.tokens) {
            out += token.kind == Tok::kGeneral ? NumberFormat::FormatGeneral(a) : token.text;
        }
        nonZero = a != 0;
        break;
    case Layout::kNumber:
    case Layout::kScientific: {
        Decimal d = ToDecimal(a);
        // Moving the exponent scales without arithmetic on doubles, so percent signs and scaling
        // commas add no rounding error.
        d.Shift(section.shift);
        out = section.layout == Layout::kNumber ? RenderNumber(section, std::move(d), nonZero)
                                                : RenderScientific(section, d, nonZero);
        break;
    }
    case Layout::kFraction: {
        Decimal d = ToDecimal(a);
        d.Shift(section.shift);
        double scaled = a;
        if (section.shift != 0) scaled = a * std::pow(10.0, section.shift);
        // Too large to split into a whole number and a fraction exactly, so the plain number
        // shows, with its sign.
        if (!std::isfinite(scaled) || scaled > 9e15) return NumberFormat::FormatGeneral(value);
        out = RenderFraction(section, scaled, nonZero);
        break;
    }
    case Layout::kDateTime: {
        bool handled = false;
        // Elapsed time gets the signed value, and RenderDateTime writes the minus. Otherwise a
        // negative value passed with its sign is refused there, while a section for negative
        // values gets the absolute one and can show a date.
        out = RenderDateTime(section, autoSign || section.elapsed ? value : a, base, handled);
        if (!handled) return NumberFormat::FormatGeneral(value);
        return out;
    }
    }
    // -0.001 in 0.00 shows as 0.00, since nonZero was set after rounding.
    if (autoSign && value < 0 && nonZero) out.insert(out.begin(), '-');
    return out;
}

}  // namespace

NumberFormat::NumberFormat() : parsed_(ParseCode("General")) {}

// A malformed code raises no Malformed here; IsValid tells.
NumberFormat::NumberFormat(std::string_view code) : parsed_(ParseCode(code)) {}

// The views point to string literals and so outlive any format. An id that is not listed gives an
// empty view, which BuiltIn turns into General.
std::string_view NumberFormat::BuiltInCode(uint32_t id) {
    switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    // The _) adds one blank where the negative section has its closing parenthesis, so the digits
    // of both line up.
    case 5: return "\"$\"#,##0_);(\"$\"#,##0)";
    case 6: return "\"$\"#,##0_);[Red](\"$\"#,##0)";
    case 7: return "\"$\"#,##0.00_);(\"$\"#,##0.00)";
    case 8: return "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0_);(#,##0)";
    case 38: return "#,##0_);[Red](#,##0)";
    case 39: return "#,##0.00_);(#,##0.00)";
    case 40: return "#,##0.00_);[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return {};
    }
}

NumberFormat NumberFormat::BuiltIn(uint32_t id) {
    const std::string_view code = BuiltInCode(id);
    return code.empty() ? NumberFormat() : NumberFormat(code);
}

const std::string& NumberFormat::Code() const { return parsed_->code; }

bool NumberFormat::IsValid() const { return parsed_->valid; }

bool NumberFormat::IsGeneral() const { return parsed_->general; }

bool NumberFormat::IsDate() const {
    // The first number section decides; later ones are not looked at.
    return !parsed_->numeric.empty() && parsed_->numeric[0].layout == Layout::kDateTime;
}

std::string NumberFormat::Format(double value, BaseDate base) const {
    if (!std::isfinite(value)) return "#NUM!";
    const std::vector<Section>& sections = parsed_->numeric;
    // Also covers invalid codes and codes with a text section alone.
    if (parsed_->general || sections.empty()) return FormatGeneral(value);

    // A condition in either of the first two sections switches off the choice by sign.
    const bool conditional = sections[0].HasCondition() || (sections.size() > 1 && sections[1].HasCondition());
    if (!conditional) {
        if (sections.size() == 1) return RenderSection(sections[0], value, true, base);
        // The second section brings its own sign: -5 in 0;(0) gives (5). Zero goes to the first
        // section unless there is a third.
        if (value < 0) return RenderSection(sections[1], value, false, base);
        if (value == 0 && sections.size() >= 3) return RenderSection(sections[2], value, true, base);
        return RenderSection(sections[0], value, true, base);
    }
    if (sections[0].HasCondition() && Holds(sections[0], value)) {
        // -5 in [<0](0);0 gives (5) without a minus; under another condition, such as [<100], a
        // negative value gets one.
        return RenderSection(sections[0], value, !IsNegativeCondition(sections[0]), base);
    }
    if (sections.size() >= 2) {
        if (!sections[1].HasCondition()) return RenderSection(sections[1], value, false, base);
        if (Holds(sections[1], value)) return RenderSection(sections[1], value, !IsNegativeCondition(sections[1]), base);
        if (sections.size() >= 3) return RenderSection(sections[2], value, false, base);
    }
    return FormatGeneral(std::fabs(value));
}

std::string NumberFormat::FormatText(std::string_view text) const {
    if (!parsed_->hasText) return std::string(text);
    std::string out;
    for (const Token& token : parsed_->text.tokens) {
        // The text goes in at each @, and also at General, which a fourth section may hold; tokens
        // of other kinds than these and literals add nothing.
        if (token.kind == Tok::kText || token.kind == Tok::kGeneral) {
            out += text;
        } else if (token.kind == Tok::kLiteral) {
            out += token.text;
        }
    }
    return out;
}

std::string NumberFormat::FormatGeneral(double value) {
    if (!std::isfinite(value)) return "#NUM!";
    if (value == 0) return "0";
    const double a = std::fabs(value);
    std::string digits;
    int e10 = 0;
    Significant15(a, digits, e10);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    bool scientific = a >= kTwoTo53;
    if (!scientific && a < 1e-4) {
        // The decimals that plain form needs: 0.000012345 has e10 -5 and 5 digits, so it needs 9
        // and is written out. With 13 digits it would need 17 and turn scientific.
        const int decimals = -e10 - 1 + static_cast<int>(digits.size());
        scientific = e10 <= -10 || decimals > 16;
    }
    std::string out = value < 0 ? "-" : "";
    if (scientific) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += e10 < 0 ? "E-" : "E+";
        // At least two digits for a negative exponent and three for a positive one: 1E-10, 1E+016.
        out += Padded(e10 < 0 ? -e10 : e10, e10 < 0 ? 2 : 3);
        return out;
    }
    char buffer[400];
    // As many decimals as make 15 significant digits: 123.456 has e10 2 and gets 12. Numbers with
    // 15 or more integer digits get none.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::fixed, std::max(0, 14 - e10));
    std::string fixed(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // Zeros are cut behind a point alone; without this test 1000000000000000 would shrink to 1.
    if (fixed.find('.') != std::string::npos) {
        while (fixed.back() == '0') fixed.pop_back();
        if (fixed.back() == '.') fixed.pop_back();
    }
    return out + fixed;
}

double SerialFromDate(int year, int month, int day, double seconds, BaseDate base) {
    // This origin fits the serials from 61 on: 1900-03-01 gives 61.
    long serial = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
    if (base == BaseDate::k1904) {
        serial -= k1904Offset;
    } else if (serial < 61) {
        // 1900-01-01 is 2 days after the origin and becomes 1.
        serial -= 1;  // before 1900-03-01 the 1900 calendar has no 1900-02-29 to count
    }
    // The time goes in as a part of the day: 43200 seconds add 0.5.
    return static_cast<double>(serial) + seconds / 86400.0;
}

}  // namespace xlsx
