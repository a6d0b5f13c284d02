// The Tivra reader's arguments: numbers, strings, text up to a terminator and lists, the
// numbers inside them (units, relative forms, "$"), and escaped characters.
//
// Every reader leaves its text in two buffers: the plain one and the marked one, equal except
// that a "|" read outside an escape is U+E00B in the marked one (a style group separator for
// style lookups). A return inside an argument is error 13 (the return is read again as text
// and the tag ends); the end of input is error 12 and ends the scan.
#include <cmath>
#include <limits>

#include "framework/text/measurement.h"
#include "framework/text/text_encoding.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
// Reads the arguments of a tag code by code and turns their text into numbers. The reading methods
// look one code ahead and give back what they do not use, so the next read starts right after the
// argument. They leave the text in shared buffers that the next reading call clears, so a caller
// must use or copy it first. The parsing methods for numbers take no input and work on that text.
// Failures are recorded through SetError, while the lexer state and the event tell the scan where
// to go on.
constexpr int32_t kReturn = 0x0D;
constexpr char16_t kGroupMark = 0xE00B;

bool IsBlank(int32_t c) { return c == ' ' || c == '\t'; }
bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }
bool IsQuote(int32_t c) { return c == '"' || c == 0x201C || c == 0x201D; }
}  // namespace

void TivraScanner::ClearArgument() {
    plain_.clear();
    marked_.clear();
    quoted_ = false;
}

// Callers pass marked as false for escaped characters, so "\|" stays a plain bar in both buffers
// while a bare "|" becomes the group mark. Both are one unit long, so the buffers keep equal
// lengths.
void TivraScanner::AppendArgument(int32_t codePoint, bool marked) {
    char16_t units[2];
    const std::size_t n = Utf16EncodeCodePoint(units, 2, codePoint);
    plain_.append(units, n);
    if (marked && codePoint == '|') {
        marked_.push_back(kGroupMark);
    } else {
        marked_.append(units, n);
    }
}

// Takes the code just read, because UngetCode must give back that same return.
void TivraScanner::LineOrInputEnd(int32_t c) {
    if (c == kReturn) {
        SetError(kTagErrUnexpectedEndOfLine);
        UngetCode();
        lexerState_ = kInText;
    } else {
        SetError(kTagErrUnexpectedEndOfInput);
        event_ = Event::kEnd;
    }
}

void TivraScanner::UnknownCode(int32_t c) {
    AppendTagText(c);
    // The ">" has already been consumed, so the tag is over and text follows; after another code
    // the lexer state stays as it was.
    if (c == '>') lexerState_ = kInText;
    SetError(kTagErrNoSuchTag);
}

void TivraScanner::UnknownCodeAfter(const char16_t* prefix, int32_t c) {
    SetTagText(prefix);
    if (c < 0 || c == kReturn) LineOrInputEnd(c);
    else UnknownCode(c);
}

// Folds only A to Z, so other letters must match exactly. The text may be given in either case.
bool TivraScanner::ArgumentEquals(std::u16string_view text) const {
    if (plain_.size() != text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t a = plain_[i], b = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char16_t>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char16_t>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// Flipping bit 0x20 changes the case of an ASCII letter: 'b' (0x62) also matches 'B' (0x42). The
// argument must be such a letter, since the flip turns other characters into unrelated ones.
bool TivraScanner::ArgumentIsLetter(char16_t letter) const {
    return plain_.size() == 1 && (plain_[0] == letter || plain_[0] == (letter ^ 0x20));
}

TivraScanner::Arg TivraScanner::ReadNumberArgument() {
    ClearArgument();
    int32_t c = GetCode();
    while (IsBlank(c)) c = GetCode();
    if (c == '$') {
        plain_ = marked_ = u"$";
        return Arg::kStyle;
    }
    if (c == '>') {
        lexerState_ = kInText;
        return Arg::kEndOfTag;
    }
    if (c < 0 || c == kReturn) {
        LineOrInputEnd(c);
        return Arg::kError;
    }
    // Parentheses allow units, blanks and several terms, and a ">" inside them is ordinary text.
    // Leading and trailing blanks are dropped and inner runs become one: "( 3  + 2 )" gives "3 +
    // 2".
    if (c == '(') {
        bool blank = false;
        for (;;) {
            c = GetCode();
            if (c < 0 || c == kReturn) {
                LineOrInputEnd(c);
                return Arg::kError;
            }
            if (c == ')') break;
            if (IsBlank(c)) {
                blank = !plain_.empty();
                continue;
            }
            if (blank) AppendArgument(' ', false);
            blank = false;
            AppendArgument(c, false);
        }
        return plain_ == u"$" ? Arg::kStyle : Arg::kText;
    }
    // A token of digits, "." and a leading "-".
    while (IsDigit(c) || c == '.' || (c == '-' && plain_.empty())) {
        AppendArgument(c, false);
        c = GetCode();
    }
    // Gives back the code that ended the token: "3-2" yields "3" and leaves "-2". A relative form
    // such as ".+3" therefore needs parentheses, as the bare token stops after ".". A token with
    // no digits is still kText, with empty text.
    UngetCode();
    return Arg::kText;
}

int32_t TivraScanner::ReadCharacterCode() {
    int32_t c = GetCode();
    if (c == 'U' || c == 'u') {
        c = GetCode();
        if (c == '+') c = GetCode();
        int64_t value = 0;
        int digits = 0;
        // Six hex digits at most keep the value small, and any other code ends it early: "U+41G"
        // gives U+0041 and leaves the "G".
        while (digits < 6) {
            int d = -1;
            if (IsDigit(c)) d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) break;
            value = value * 16 + d;
            ++digits;
            c = GetCode();
        }
        UngetCode();
        // Surrogates and values past the Unicode range cannot be encoded as a character, so a
        // question mark takes their place.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return '?';
        return static_cast<int32_t>(value);
    }
    int32_t value = 0;
    int digits = 0;
    // Three decimal digits at most: "0651" gives 65 and leaves "1" in the input.
    while (digits < 3 && IsDigit(c)) {
        value = value * 10 + (c - '0');
        ++digits;
        c = GetCode();
    }
    UngetCode();
    if (value > 255) return '?';
    if (value >= 128) {
        // The tables start at code 128, hence the offset. A zero entry means no mapping, and the
        // number itself is then the code point.
        const char16_t mapped = (encodingCode_ == 0 ? kMacRomanTable : kWindows1252Table)[value - 128];
        if (mapped != 0) value = mapped;
    }
    return value;
}

// Returns -1 when the escape yields no character. A control code after the backslash is given
// back, so a return there is still seen by the caller as the end of the line. A control character
// written by number, as in "\#9", is returned like any other.
int32_t TivraScanner::ReadEscapedCharacter() {
    const int32_t c = GetCode();
    if (c < 0) return -1;
    if (c == '#') return ReadCharacterCode();
    if (c < 0x20 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        UngetCode();
        return -1;
    }
    return c;
}

TivraScanner::Arg TivraScanner::ReadStringArgument() {
    ClearArgument();
    int32_t c = GetCode();
    while (IsBlank(c)) c = GetCode();
    if (c < 0 || c == kReturn) {
        LineOrInputEnd(c);
        return Arg::kError;
    }
    if (IsQuote(c)) {
        quoted_ = true;
        for (;;) {
            c = GetCode();
            if (c < 0 || c == kReturn) {
                LineOrInputEnd(c);
                return Arg::kError;
            }
            // Any of the three quote characters closes the string, whichever opened it; a quote
            // inside must be escaped.
            if (IsQuote(c)) return Arg::kText;
            if (c == '\\') {
                const int32_t e = ReadEscapedCharacter();
                if (e >= 0) AppendArgument(e, false);
                continue;
            }
            if (c < 0x20) continue;
            AppendArgument(c, true);
        }
    }
    if (c == '$') {
        plain_ = marked_ = u"$";
        return Arg::kStyle;
    }
    if (c == '>') {
        lexerState_ = kInText;
        return Arg::kEndOfTag;
    }
    if (c == '\\') {
        const int32_t e = ReadEscapedCharacter();
        if (e >= 0) AppendArgument(e, false);
        return Arg::kText;
    }
    // Without quotes the argument is a single character: from Bold only "B" is taken and "old"
    // stays in the input.
    AppendArgument(c, true);
    return Arg::kText;
}

// Returns the terminator, already consumed, or -1 at the end of input without setting an error,
// which is left to the caller. A return is skipped like other control codes unless it is one of
// the terminators.
int32_t TivraScanner::ReadTextUntil(std::u16string_view terminators) {
    ClearArgument();
    for (;;) {
        const int32_t c = GetCode();
        if (c < 0) return -1;
        // The range check comes before the cast, which would otherwise cut U+1002C down to a
        // comma. Terminators are tested before the backslash, so an escaped one is taken as text.
        if (c <= 0xFFFF && terminators.find(static_cast<char16_t>(c)) != std::u16string_view::npos) return c;
        if (c == '\\') {
            const int32_t e = ReadEscapedCharacter();
            if (e >= 0) AppendArgument(e, false);
            continue;
        }
        if (c < 0x20) continue;
        AppendArgument(c, true);
    }
}

// Reports through the handler, which finds the text in the argument buffers: (-4, -1) first, (-1,
// -1) for a single value without the opening mark, (element, -1) and (element, sub) inside a list,
// and (-3, -1) last, even after an error. With parentheses and commas, "(a,(b,c))" gives (0, -1),
// (1, 0) and (1, 1) between the first and last calls.
bool TivraScanner::ParseArgumentList(ListHandler handler, char16_t open, char16_t close, char16_t separator, bool raw) {
    (this->*handler)(-4, -1);
    int32_t c = GetCode();
    while (IsBlank(c)) c = GetCode();
    ClearArgument();
    if (IsDigit(c) || c == '-' || c == '.') {
        // Unlike ReadNumberArgument, this accepts "-" anywhere, so "1-2" is one value.
        while (IsDigit(c) || c == '-' || c == '.') {
            AppendArgument(c, false);
            c = GetCode();
        }
        UngetCode();
        (this->*handler)(-1, -1);
    } else if (c == open) {
        bool done = false;
        // The error test also lets a handler stop the list: an error it sets keeps the next
        // element from being read.
        for (int32_t element = 0; !done && error_ == 0; ++element) {
            if (error_ == 0) extra_ = element + 1;
            ClearArgument();
            bool blank = false;
            bool ended = false;
            c = GetCode();
            while (IsBlank(c)) c = GetCode();
            if (IsQuote(c)) {
                quoted_ = true;
                for (c = GetCode(); c >= 0 && c != kReturn && !IsQuote(c); c = GetCode()) {
                    if (c == '\\') {
                        const int32_t e = ReadEscapedCharacter();
                        if (e >= 0) AppendArgument(e, false);
                    } else if (c >= 0x20) {
                        AppendArgument(c, true);
                    }
                }
                if (c < 0 || c == kReturn) {
                    LineOrInputEnd(c);
                    break;
                }
                // Reading goes on in the same element after the closing quote, so "a" in quotes
                // followed by b gives "ab".
                c = GetCode();
            }
            while (!ended) {
                if (c < 0 || c == kReturn) {
                    LineOrInputEnd(c);
                    break;
                }
                if (c == '>') {
                    SetError(kTagErrMalformedTag);
                    lexerState_ = kInText;
                    break;
                }
                if (c == separator || c == close) {
                    ended = true;
                    done = c == close;
                    break;
                }
                if (c == open) {
                    // A sub-list: each sub-element to the handler, the element's own text kept.
                    const std::u16string plain = plain_, marked = marked_;
                    // The copies are needed because sub-elements use the same buffers; they are
                    // put back once the sub-list closes. Quotes have no special meaning inside a
                    // sub-list.
                    const bool quoted = quoted_;
                    for (int32_t sub = 0;; ++sub) {
                        ClearArgument();
                        bool subBlank = false;
                        c = GetCode();
                        while (IsBlank(c)) c = GetCode();
                        while (c >= 0 && c != kReturn && c != '>' && c != separator && c != close) {
                            if (IsBlank(c)) {
                                subBlank = !plain_.empty();
                            } else if (c == '\\') {
                                if (subBlank) AppendArgument(' ', false);
                                subBlank = false;
                                const int32_t e = ReadEscapedCharacter();
                                if (e >= 0) AppendArgument(e, false);
                            } else if (c >= 0x20) {
                                if (subBlank) AppendArgument(' ', false);
                                subBlank = false;
                                AppendArgument(c, true);
                            }
                            c = GetCode();
                        }
                        if (c < 0 || c == kReturn || c == '>') break;
                        // An empty sub-element is not reported but still uses up its index.
                        if (!plain_.empty()) (this->*handler)(element, sub);
                        if (c == close || error_ != 0) break;
                    }
                    if (c < 0 || c == kReturn) {
                        LineOrInputEnd(c);
                        break;
                    }
                    if (c == '>') {
                        SetError(kTagErrMalformedTag);
                        lexerState_ = kInText;
                        break;
                    }
                    plain_ = plain;
                    marked_ = marked;
                    quoted_ = quoted;
                    c = GetCode();
                    continue;
                }
                if (IsBlank(c)) {
                    // A blank is only noted here and written before the next character, so
                    // trailing blanks vanish.
                    blank = !plain_.empty();
                } else if (c == '\\') {
                    if (blank) AppendArgument(' ', false);
                    blank = false;
                    const int32_t e = ReadEscapedCharacter();
                    if (e >= 0) AppendArgument(e, false);
                } else if (c >= 0x20) {
                    if (blank) AppendArgument(' ', false);
                    blank = false;
                    AppendArgument(c, true);
                }
                c = GetCode();
            }
            // Not ended means an error broke off the element, so its partial text is not handed
            // over.
            if (!ended) break;
            // An empty element is passed over but keeps its index: "(a,,b)" reports 0 and 2. An
            // empty quoted string is reported because quoted_ is set, and raw reports empty
            // elements too.
            if (!plain_.empty() || quoted_ || raw) (this->*handler)(element, -1);
        }
    } else if (c == '>') {
        SetError(kTagErrMalformedTag);
        lexerState_ = kInText;
    } else if (c < 0 || c == kReturn) {
        LineOrInputEnd(c);
    } else {
        if (c == '\\') {
            const int32_t e = ReadEscapedCharacter();
            if (e >= 0) AppendArgument(e, false);
        } else {
            AppendArgument(c, true);
        }
        (this->*handler)(-1, -1);
    }
    (this->*handler)(-3, -1);
    return error_ == 0;
}

// On entry value is the base for relative forms. Use it afterwards only on kSet: a range error is
// found after the new value has been stored.
TivraScanner::Value TivraScanner::ParseRealArgument(double& value, int32_t flags, double minimum, double maximum) {
    if (plain_.empty()) {
        // Empty text counts as 0 and still goes through the range check, so a minimum of 1 makes
        // it 1 or an error.
        value = 0;
    } else if (plain_ == u"$") {
        if ((flags & kArgStyleValue) != 0) return Value::kStyle;
        SetError(kTagErrNoDefaultValue);
        return Value::kError;
    } else {
        const ZuMeasureUnit unit = (flags & kArgPercent) != 0    ? kZuUnitPercent
                                   : (flags & kArgUnitless) != 0 ? kZuUnitNone
                                                                 : kZuUnitPoints;
        std::u16string_view text = plain_;
        double result = 0;
        // A digit after the point means a plain number, as in ".5"; a lone "." keeps the present
        // value.
        if ((flags & kArgRelative) != 0 && text[0] == '.' && (text.size() == 1 || !IsDigit(text[1]))) {
            if (text.size() == 1) return Value::kKeep;
            const char16_t op = text[1];
            if (op != '+' && op != '-' && op != '*' && op != '/') {
                SetError(kTagErrMalformedNumber);
                return Value::kError;
            }
            double operand = 0;
            const std::u16string_view rest = text.substr(2);
            // Factors and divisors have no unit, while added amounts use the argument's own: from
            // 10, ".*1.5" gives 15 and ".+2" gives 12.
            const ZuMeasureUnit operandUnit = op == '*' || op == '/' ? kZuUnitNone : unit;
            if (!ParseMeasurement(&operand, rest.data(), rest.size(), operandUnit)) {
                SetError(kTagErrMalformedNumber);
                return Value::kError;
            }
            switch (op) {
                case '+': result = value + operand; break;
                case '-': result = value - operand; break;
                case '*': result = value * operand; break;
                default:
                    // Division by zero gives the largest finite double, which passes the
                    // finiteness test and is then limited by the maximum.
                    result = operand == 0 ? std::numeric_limits<double>::max() : value / operand;
                    break;
            }
        } else if (!ParseMeasurement(&result, text.data(), text.size(), unit)) {
            SetError(kTagErrMalformedNumber);
            return Value::kError;
        }
        // Overflowing input (hundreds of digits, chained terms) must not reach an attribute.
        if (!std::isfinite(result)) {
            SetError(kTagErrMalformedNumber);
            return Value::kError;
        }
        value = result;
    }
    if (value < minimum || value > maximum) {
        if ((flags & kArgRangeError) != 0) {
            SetError(kTagErrValueOutOfRange);
            return Value::kError;
        }
        // Without kArgRangeError the nearest bound is used: 12 in a range of 0 to 10 becomes 10.
        value = value < minimum ? minimum : maximum;
    }
    return Value::kSet;
}

TivraScanner::Value TivraScanner::ParseIntegerArgument(int32_t& value, int32_t flags, int32_t minimum, int32_t maximum) {
    double real = value;
    const Value v = ParseRealArgument(real, (flags & (kArgRelative | kArgRangeError | kArgStyleValue)) | kArgUnitless,
                                      minimum, maximum);
    // Cuts toward zero, so 7 with "./2" gives 3. The range was checked first, and with
    // whole-number bounds the cut cannot leave it.
    if (v == Value::kSet) value = static_cast<int32_t>(std::trunc(real));
    return v;
}

TivraScanner::Value TivraScanner::ReadIntegerArgument(int32_t& value, int32_t flags, int32_t minimum, int32_t maximum) {
    const Arg a = ReadNumberArgument();
    if (a == Arg::kError) return Value::kError;
    // A "$" is still in the buffer and is judged there; a tag that ended at once left it empty,
    // which counts as 0.
    return ParseIntegerArgument(value, flags, minimum, maximum);
}
