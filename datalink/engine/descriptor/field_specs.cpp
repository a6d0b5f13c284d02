// Field and position specs.
//
// Letters of a field spec's blocks (either case, except as shown), and what they set:
//
// | letter  | sets                                                                       |
// |---------|----------------------------------------------------------------------------|
// | * K k   | the key field (another field marked so is result 3)                         |
// | R       | valueFlags 0x02, sourceFlags 0x02                                           |
// | M       | as R, and valueFlags 0x08                                                   |
// | G       | as M, and valueFlags 0x04 (one more global field)                           |
// | #       | as G, and valueFlags 0x10, linkFlags 0x01                                   |
// | N       | valueFlags 0x20, linkFlags 0x01 (one more count field)                      |
// | C O E A | valueFlags 0x01; linkFlags 0x80; valueFlags 0x40; valueFlags 0x80           |
// | S Q ' W | sourceFlags 0x01; 0x02; 0x04; 0x08                                          |
// | P ,     | linkFlags 0x02 set and 0x04 cleared; ',' also sets 0x40                     |
// | T U <   | linkFlags 0x04 set, 0x08 0x40 0x02 cleared, sourceFlags 0x02; U sets 0x08   |
// | I B     | linkFlags 0x10; 0x20                                                        |
// | Z z ' ' | nothing                                                                     |
//
// Letters that take the quoted arguments after them, and what an argument sets:
//
// | letter  | argument                                                                   |
// |---------|----------------------------------------------------------------------------|
// | R M G # | repeatSeparator: one character, or a decimal code 1-255 (else result 5)     |
// | P       | priceStyle, at most 63 units (else result 2)                                |
// | F D Y @ | column, table, keyColumn, indirectKeyField, at most 63 units (else 4)       |
// | V       | whereText, at most 255 units                                                |
// | ! $ &   | the ODBC password, user and DSN, at most 63 units (else 4)                  |
// | %       | textEncoding: M... Mac OS Roman, W... Windows-1252, "unicode", "utf16" or   |
// |         | "utf-16" UTF-16, any other U... UTF-8; anything else is result 9            |
// | L       | defaultKeySource, one of l g b f c u d (either case; else result 6)         |
// | .       | the thousands and the decimal separator, two characters                     |
// | <       | tagFormat: Q... or X... Tivra, I... the host's                              |
// | X ~     | keyPrefixDelimiter; lineBreakChar (empty: none)                             |
// | _ ?     | missingValueText; missingKeyText                                            |
// | ^       | nothing                                                                    |
//
// An empty argument changes nothing, except for '~'.
#include "datalink/engine/descriptor/field_specs.h"

#include <algorithm>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/descriptor/descriptor_reader_support.h"
#include "datalink/engine/descriptor/key_text.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/char_classes.h"
#include "framework/text/counted_text.h"
#include "framework/text/text_encoding.h"

namespace {

constexpr int32_t kQuote = '"';
constexpr int32_t kBackslash = '\\';
constexpr std::size_t kArgumentUnits = 255;
constexpr std::size_t kNameLimit = kDDFieldUnits - 1;
constexpr std::size_t kNumberLimit = 255;
constexpr char16_t kSecretMask[] = u"********";

class CodePointWalk {
public:
    explicit CodePointWalk(std::u16string_view text) : text_(text) {}
    bool AtEnd() const { return i_ >= text_.size(); }
    std::size_t Position() const { return i_; }
    int32_t Next() {
        int32_t c = text_[i_++];
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i_ < text_.size() && IsLowSurrogate(text_[i_]))
            c = CombineSurrogates(static_cast<char16_t>(c), text_[i_++]);
        return c;
    }

private:
    std::u16string_view text_;
    std::size_t i_ = 0;
};

int32_t Upper(int32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

bool SkippedOutsideBlock(int32_t c) { return UCharIsIgnored(c) || c == 0x2028 || c == 0x2029; }

// The letter (upper case) that a quoted argument after this modifier goes to, or 0.
int32_t ArgumentLetter(int32_t c) {
    switch (const int32_t letter = Upper(c)) {
        case 'R': case 'M': case 'G': case '#': case 'P': case '<': case '!': case '$': case '%': case '&':
        case '.': case '?': case '@': case 'D': case 'F': case 'L': case 'V': case 'X': case 'Y': case '^':
        case '_': case '~':
            return letter;
        default:
            return 0;
    }
}

// Appends a code point when the text stays within limit units.
bool AppendWithin(ustring& text, int32_t c, std::size_t limit) {
    char16_t units[2];
    std::size_t n = Utf16EncodeCodePoint(units, 2, c);
    if (n == 0) {
        units[0] = static_cast<char16_t>(c);  // a lone surrogate
        n = 1;
    }
    if (text.size() + n > limit) return false;
    text.append(units, n);
    return true;
}

// Reads a quoted argument whose opening quotation mark was taken: up to the closing one, a
// backslash taking the next character as it is, ignorable characters dropped, cut at 255 units.
// False when the text ends first.
bool ReadQuoted(CodePointWalk& walk, ustring& argument) {
    argument.clear();
    while (!walk.AtEnd()) {
        int32_t c = walk.Next();
        if (c == kQuote) return true;
        if (c == kBackslash) {
            if (walk.AtEnd()) return false;
            c = walk.Next();
        } else if (UCharIsIgnored(c)) {
            continue;
        }
        AppendWithin(argument, c, kArgumentUnits);
    }
    return false;
}

// Copies text that fits, and clears the rest of the buffer.
template <std::size_t N>
void SetUnits(char16_t (&buffer)[N], std::u16string_view text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.data(), n, buffer);
    std::fill(buffer + n, buffer + N, u'\0');
}

class FieldSpecParser {
public:
    FieldSpecParser(DataDescriptor& dd, int16_t k) : dd_(dd), k_(k), field_(dd.fields[static_cast<std::size_t>(k)]) {}

    DDSpecResult Run(std::u16string_view spec);
    void Finish(DDSpecResult result);

private:
    DDSpecResult MarkKey();
    DDSpecResult Modifier(int32_t c);
    DDSpecResult Apply(const ustring& argument);
    DDSpecResult ApplyRepeatSeparator(const ustring& argument);
    DDSpecResult ApplyEncoding(const ustring& argument);
    DDSpecResult ApplyKeySource(int32_t c);

    DataDescriptor& dd_;
    int16_t k_;
    DDFieldSpec& field_;
    ustring name_;
    ustring missingValue_;
    ustring missingKey_;
    int32_t pending_ = 0;
};

DDSpecResult FieldSpecParser::Run(std::u16string_view spec) {
    CodePointWalk walk(spec);
    bool inBlock = false;
    ustring argument;
    while (!walk.AtEnd()) {
        const int32_t c = walk.Next();
        if (!inBlock) {
            if (c == '[') {
                inBlock = true;
            } else if (c == '*') {
                if (const DDSpecResult r = MarkKey()) return r;
            } else if (!SkippedOutsideBlock(c)) {
                if (!AppendWithin(name_, c, kNameLimit)) return kDDSpecNameTooLong;
            }
            continue;
        }
        if (c == ' ' || c == 'Z' || c == 'z') continue;
        if (c == ']') {
            inBlock = false;
        } else if (c == kQuote) {
            // An argument that is never closed goes nowhere.
            if (!ReadQuoted(walk, argument)) break;
            if (const DDSpecResult r = Apply(argument)) return r;
        } else if (const DDSpecResult r = Modifier(c)) {
            return r;
        }
    }
    return kDDSpecOK;
}

void FieldSpecParser::Finish(DDSpecResult result) {
    if (result == kDDSpecOK) {
        NormalizeKeyText(name_, true);
        field_.missingValueText = AppendToTextPool(dd_.textPool, missingValue_);
        field_.missingKeyText = AppendToTextPool(dd_.textPool, missingKey_);
    }
    SetUnits(field_.name, name_);
}

// Marking the key field twice in its own spec is no second key field.
DDSpecResult FieldSpecParser::MarkKey() {
    if (dd_.keyField != -1 && dd_.keyField != k_) return kDDSpecSecondKey;
    dd_.keyField = k_;
    return kDDSpecOK;
}

DDSpecResult FieldSpecParser::Modifier(int32_t c) {
    if (c == '*' || c == 'K' || c == 'k') return MarkKey();
    uint8_t& link = field_.linkFlags;
    uint8_t& value = field_.valueFlags;
    uint8_t& source = field_.sourceFlags;
    const int32_t letter = Upper(c);
    switch (letter) {
        case '#':
            value |= kDDValuePageLabel;
            link |= kDDLinkReported;
            [[fallthrough]];
        case 'G':
            if ((value & kDDValueGlobal) == 0) ++dd_.globalFieldCount;
            value |= kDDValueGlobal;
            [[fallthrough]];
        case 'M':
            value |= kDDValueAddable;
            [[fallthrough]];
        case 'R':
            value |= kDDValueRepeating;
            source |= kDDSourceQuoteKeys;
            break;
        case 'N':
            if ((value & kDDValueCount) == 0) ++dd_.countFieldCount;
            value |= kDDValueCount;
            link |= kDDLinkReported;
            break;
        case 'C': value |= kDDValueCreate; break;
        case 'O': link |= kDDLinkReadOnly; break;
        case 'E': value |= kDDValueReportEmptyKeys; break;
        case 'A': value |= kDDValueCaseSensitiveKeys; break;
        case 'S': source |= kDDSourceKeepWhiteSpace; break;
        case 'Q': source |= kDDSourceQuoteKeys; break;
        case '\'': source |= kDDSourceQuoteValues; break;
        case 'W': source |= kDDSourceW; break;
        case 'P':
            link = static_cast<uint8_t>((link | kDDLinkPrice) & ~kDDLinkTagged);
            break;
        case ',':
            link = static_cast<uint8_t>((link | kDDLinkPrice | kDDLinkPriceComma) & ~kDDLinkTagged);
            break;
        case 'T':
        case 'U':
        case '<':
            link |= kDDLinkTagged;
            link &= static_cast<uint8_t>(~(kDDLinkPlainTags | kDDLinkPriceComma | kDDLinkPrice));
            if (letter == 'U') link |= kDDLinkPlainTags;
            source |= kDDSourceQuoteKeys;
            break;
        case 'I': link |= kDDLinkKeepParagraphs; break;
        case 'B': link |= kDDLinkSingleLine; break;
        default:
            if (ArgumentLetter(c) == 0) return kDDSpecUnknownModifier;
            break;
    }
    if (const int32_t argumentLetter = ArgumentLetter(c)) pending_ = argumentLetter;
    return kDDSpecOK;
}

DDSpecResult FieldSpecParser::Apply(const ustring& argument) {
    const std::size_t codePoints = UTextCodePointCount(argument.data(), argument.size());
    const int32_t first = argument.empty() ? 0 : CodePointAt(argument, 0);
    switch (pending_) {
        case 'R': case 'M': case 'G': case '#':
            return ApplyRepeatSeparator(argument);
        case 'P':
            if (argument.size() > kNameLimit) return kDDSpecPriceStyleTooLong;
            if (!argument.empty()) SetUnits(field_.priceStyle, argument);
            return kDDSpecOK;
        case 'F': case 'D': case 'Y': case '@':
        case '!': case '$': case '&': {
            if (argument.size() > kNameLimit) return kDDSpecNameTooLong;
            if (argument.empty()) return kDDSpecOK;
            char16_t* target = pending_ == 'F'   ? field_.column
                               : pending_ == 'D' ? field_.table
                               : pending_ == 'Y' ? field_.keyColumn
                               : pending_ == '@' ? field_.indirectKeyField
                               : pending_ == '!' ? dd_.odbcPassword
                               : pending_ == '$' ? dd_.odbcUser
                                                 : dd_.odbcDsn;
            std::copy(argument.begin(), argument.end(), target);
            std::fill(target + argument.size(), target + kDDFieldUnits, u'\0');
            return kDDSpecOK;
        }
        case 'V':
            if (argument.size() >= kDDWhereUnits) return kDDSpecNameTooLong;
            if (!argument.empty()) SetUnits(field_.whereText, argument);
            return kDDSpecOK;
        case '%':
            return ApplyEncoding(argument);
        case 'L':
            return codePoints == 1 ? ApplyKeySource(first) : kDDSpecOK;
        case '.':
            if (codePoints == 2) {
                dd_.thousandsSeparator = first;
                dd_.decimalSeparator = CodePointAt(argument, 1);
            }
            return kDDSpecOK;
        case '<':
            if (first == 'Q' || first == 'q' || first == 'X' || first == 'x') dd_.tagFormat = kDDTivraTags;
            else if (first == 'I' || first == 'i') dd_.tagFormat = kDDHostTags;
            return kDDSpecOK;
        case 'X':
            if (!argument.empty()) dd_.keyPrefixDelimiter = first;
            return kDDSpecOK;
        case '~':
            field_.lineBreakChar = first;
            return kDDSpecOK;
        case '_':
            if (!argument.empty()) missingValue_ = argument;
            return kDDSpecOK;
        case '?':
            if (!argument.empty()) missingKey_ = argument;
            return kDDSpecOK;
        default:  // no letter yet, or '^'
            return kDDSpecOK;
    }
}

DDSpecResult FieldSpecParser::ApplyRepeatSeparator(const ustring& argument) {
    if (argument.empty()) return kDDSpecOK;
    const bool number = std::all_of(argument.begin(), argument.end(), [](char16_t u) { return u >= '0' && u <= '9'; });
    int32_t separator = 0;
    if (number) {
        // More than three digits is out of range whatever they are; up to three always convert
        // (a failure would leave 0, refused below).
        if (argument.size() <= 3) (void)UStrToInt(argument.c_str(), &separator);
        if (separator < 1 || separator > 255) return kDDSpecBadRepeatSeparator;
    } else if (UTextCodePointCount(argument.data(), argument.size()) == 1) {
        separator = CodePointAt(argument, 0);
    } else {
        return kDDSpecBadRepeatSeparator;
    }
    field_.repeatSeparator = separator;
    return kDDSpecOK;
}

DDSpecResult FieldSpecParser::ApplyEncoding(const ustring& argument) {
    if (argument.empty()) return kDDSpecOK;
    switch (Upper(argument[0])) {
        case 'M': dd_.textEncoding = kZuEncodingMacRoman; return kDDSpecOK;
        case 'W': dd_.textEncoding = kZuEncodingWindows1252; return kDDSpecOK;
        case 'U': {
            const char16_t* text = argument.c_str();
            const bool utf16 = UStrCompareNoCaseLatin1(text, "unicode") == 0 ||
                               UStrCompareNoCaseLatin1(text, "utf16") == 0 ||
                               UStrCompareNoCaseLatin1(text, "utf-16") == 0;
            dd_.textEncoding = utf16 ? kZuEncodingUtf16 : kZuEncodingUtf8;
            return kDDSpecOK;
        }
        default:
            return kDDSpecUnknownEncoding;
    }
}

DDSpecResult FieldSpecParser::ApplyKeySource(int32_t c) {
    static constexpr char kLetters[] = "lgbfcud";  // KeySourceKind 0 to 6
    const int32_t lower = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    for (int32_t kind = 0; kLetters[kind] != 0; ++kind) {
        if (lower == kLetters[kind]) {
            field_.defaultKeySource = kind;
            return kDDSpecOK;
        }
    }
    return kDDSpecBadKeySource;
}

}  // namespace

DDSpecResult ParseFieldSpec(DataDescriptor* dd, int16_t k, std::u16string_view spec) {
    DDFieldSpec& field = dd->fields[static_cast<std::size_t>(k)];
    field.defaultKeySource = kDDNoDefaultKeySource;
    field.lineBreakChar = '~';
    field.missingValueText = DDTextRef{0, 0};
    field.missingKeyText = DDTextRef{0, 0};
    FieldSpecParser parser(*dd, k);
    const DDSpecResult result = parser.Run(spec);
    parser.Finish(result);
    return result;
}

DDSpecResult ParseMapSpec(DDMap& map, int16_t j, std::u16string_view spec, int16_t fieldCount) {
    map.positions[static_cast<std::size_t>(j)] = -1;
    std::erase_if(map.names, [j](const DDMapNames& names) { return names.field == j; });
    ustring number, column, table, argument;
    CodePointWalk walk(spec);
    bool inBlock = false;
    int32_t pending = 0;
    while (!walk.AtEnd()) {
        const int32_t c = walk.Next();
        if (!inBlock) {
            if (c == '[') inBlock = true;
            else if (!SkippedOutsideBlock(c) && !AppendWithin(number, c, kNumberLimit)) return kDDSpecNameTooLong;
            continue;
        }
        if (c == ' ') continue;
        if (c == ']') {
            inBlock = false;
        } else if (c == kQuote) {
            if (!ReadQuoted(walk, argument)) break;
            if (pending == 0) continue;
            if (argument.size() > kNameLimit) return kDDSpecNameTooLong;
            (pending == 'F' ? column : table) = argument;
        } else if (c == 'D' || c == 'd' || c == 'F' || c == 'f') {
            pending = Upper(c);
        } else {
            return kDDSpecUnknownModifier;
        }
    }
    if (!column.empty() || !table.empty()) {
        DDMapNames names{};
        names.field = j;
        SetUnits(names.column, column);
        SetUnits(names.table, table);
        map.names.push_back(names);
    }
    NormalizeKeyText(number, true);
    if (number.empty()) return kDDSpecOK;
    int32_t n = 0;
    if (UStrToInt(number.c_str(), &n) != 0) return kDDSpecNotANumber;
    if (n <= 0 || n > fieldCount) return kDDSpecOutOfRange;
    map.positions[static_cast<std::size_t>(j)] = static_cast<int16_t>(n - 1);
    return kDDSpecOK;
}

ustring MaskDDSpecSecrets(std::u16string_view spec) {
    ustring out;
    out.reserve(spec.size());
    CodePointWalk walk(spec);
    bool inBlock = false;
    int32_t pending = 0;
    ustring argument;
    while (!walk.AtEnd()) {
        const std::size_t start = walk.Position();
        const int32_t c = walk.Next();
        if (inBlock && c == kQuote) {
            const bool closed = ReadQuoted(walk, argument);
            const bool secret = pending == '!' || (pending == '&' && argument.find(u'=') != ustring::npos);
            if (secret) {
                out.push_back(u'"');
                out.append(kSecretMask);
                if (closed) out.push_back(u'"');
            } else {
                out.append(spec.substr(start, walk.Position() - start));
            }
            continue;
        }
        out.append(spec.substr(start, walk.Position() - start));
        if (!inBlock) {
            if (c == '[') inBlock = true;
        } else if (c == ']') {
            inBlock = false;
        } else if (const int32_t letter = ArgumentLetter(c)) {
            pending = letter;
        }
    }
    return out;
}
