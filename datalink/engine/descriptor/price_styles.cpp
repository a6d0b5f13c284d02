// Price styles: the table, its file, and price splitting and formatting.
#include "datalink/engine/descriptor/price_styles.h"

#include <algorithm>

#include "datalink/engine/descriptor/descriptor_reader_support.h"
#include "datalink/resources/string_lists.h"
#include "framework/base/out_of_memory.h"
#include "framework/files/resource_strings.h"
#include "framework/log/framework_errors.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/text_encoding.h"

namespace {

// Loads the price styles of a descriptor and formats prices with them. ReadPriceStyles starts a
// table with a built-in style, adds the styles of the price-styles file if there is one, and gives
// the table to the descriptor only when no fatal message ended the reading. FormatPrice needs that
// table: it finds a style by name, lets SplitPrice cut the value into whole and fraction digits,
// and fills the template that the split result selects. Templates are references into the table's
// text pool, so styles and pool belong together.
constexpr int32_t kPriceStylesNameEntry = 3;  // of the names list: "(Price Styles)"
// Cell 0 is the name, cell 1 the flags, and the templates start at cell 2. A record with more
// cells ends the reading.
constexpr std::size_t kCellCount = 8;
constexpr int32_t kNameLimit = kDDFieldUnits - 1;
constexpr int32_t kDefaultDigits = 2;
constexpr std::size_t kShownUnits = 256;

bool IsDigit(int32_t c) { return c >= '0' && c <= '9'; }

// Adds nothing when the code point has no UTF-16 form, because the encoder then returns 0 units.
void AppendCodePoint(ustring& text, int32_t c) {
    char16_t units[2];
    text.append(units, Utf16EncodeCodePoint(units, 2, c));
}

// The built-in style at index 0 gets no name and only template 0, the one FormatPrice falls back
// to when the template for a result is empty.
std::unique_ptr<PriceStyleTable> NewTable() {
    auto table = std::make_unique<PriceStyleTable>();
    table->pool.reserve(1024);
    table->styles.reserve(1);
    PriceStyle builtIn{};
    builtIn.templates[0] = AppendToTextPool(table->pool, u"^W^.^F");
    table->styles.push_back(builtIn);
    return table;
}

// Reads the lines of the file into the table.
class PriceStylesReader {
public:
    PriceStylesReader(DataDescriptor& dd, ZuMessageLog* log, PriceStyleTable& table)
        : dd_(dd), log_(log), table_(table) {}

    // 0: none; otherwise the message that ended the reading.
    LogMessageID Read(const ZuFile& file);
    int32_t Line() const { return line_; }

private:
    void ReadStyle();

    template <class... Arguments>
    void Log(LogSeverity level, LogMessageID message, const char* signature, const Arguments&... arguments) {
        LogMessage(log_, level, nullptr, -1, 0, message, signature, dd_.ddName, arguments...);
    }

    DataDescriptor& dd_;
    ZuMessageLog* log_;
    PriceStyleTable& table_;
    ZuDelimitedRecord record_{kCellCount};
    int32_t line_ = 0;
};

LogMessageID PriceStylesReader::Read(const ZuFile& file) {
    ZuFileStreamAgent agent(kZuEncodingWindows1252);
    const MacStatus status = agent.Open(file, kZuOpenRead, kDDSetOpenRetries);
    // A file that can't be opened is logged but is no failure: returning 0 lets the caller install
    // the table with the built-in style alone.
    if (status != kMacNoError) {
        Log(kLogError, kPriceMsgCantOpen, "uuu", file.Path(), MacStatusText(status).c_str());
        return 0;
    }
    ZuDelimitedTextStream stream(DDSetFileOptions(), std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds));
    for (;;) {
        record_.Read(stream);
        // Counted before the status is checked, so that Line() gives the record that ended the
        // reading.
        ++line_;
        const int32_t recordStatus = record_.Status();
        // Read failures are tested before the end of input, so a broken read is not taken for a
        // complete file.
        if (ReadFailed(agent) || recordStatus == kZuRecordStreamBad || recordStatus == kZuRecordStreamFailed)
            return kPriceMsgReadError;
        if (recordStatus == kZuRecordTooManyFields) return kPriceMsgTooManyCells;
        if (recordStatus == kZuRecordOutOfMemory) return kPriceMsgReaderOutOfMemory;
        if (recordStatus == kZuRecordEndOfInput) return 0;
        ReadStyle();
    }
}

void PriceStylesReader::ReadStyle() {
    const ustring& name = record_.Field(0);
    // Records without a name are skipped silently, so no style from the file can take the place of
    // the unnamed built-in one.
    if (name.empty()) return;
    if (name.size() > static_cast<std::size_t>(kNameLimit)) {
        char16_t shown[kShownUnits];
        ShortenMiddle(shown, kShownUnits, name.data(), name.size());
        Log(kLogError, kPriceMsgNameTooLong, "uudd", shown, line_, kNameLimit);
        return;
    }
    // The zeroed structure supplies the terminator of the name, since the copy below writes only
    // its characters; the length check above leaves room for it.
    PriceStyle style{};
    std::copy(name.begin(), name.end(), style.name);
    style.digits = kDefaultDigits;
    const ustring& flags = record_.Field(1);
    // Flags are read by code point, so that an unknown one outside the BMP is logged whole. An
    // unknown flag doesn't reject the style. For example, "T3" groups thousands and asks for three
    // fraction digits; with several digits the last one counts.
    for (std::size_t i = 0; i < flags.size();) {
        const std::size_t start = i;
        int32_t c = flags[i++];
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i < flags.size() && IsLowSurrogate(flags[i]))
            c = CombineSurrogates(static_cast<char16_t>(c), flags[i++]);
        switch (c) {
            case ',': case 'T': case 't': style.flags |= kPriceGroupThousands; break;
            case 'F': case 'f': style.flags |= kPriceKeepFractionZeros; break;
            case 'U': case 'u': style.flags |= kPriceKeepWholeZeros; break;
            case '-': break;
            default:
                if (c >= '1' && c <= '5') {
                    style.digits = c - '0';
                } else {
                    const ustring flag(flags.substr(start, i - start));
                    Log(kLogError, kPriceMsgBadFlag, "uuu", style.name, flag.c_str());
                }
                break;
        }
    }
    // Templates are stored in the order of the SplitPrice results, because FormatPrice uses the
    // result as the index.
    for (int t = 0; t < kPriceTemplateCount; ++t)
        style.templates[t] = AppendToTextPool(table_.pool, record_.Field(static_cast<std::size_t>(t) + 2));
    std::vector<PriceStyle>& styles = table_.styles;
    // Doubling works from the first style on because NewTable reserves room for one; a capacity of
    // 0 would stay 0.
    if (styles.size() == styles.capacity()) styles.reserve(styles.capacity() * 2);
    styles.push_back(style);
}

// Finds the price-styles file: its name, then its name with ".txt".
bool FindPriceStylesFile(const ZuFile& folder, ZuFile& file) {
    char16_t name[kShownUnits];
    if (GetIndexedResourceString(name, kShownUnits, kNamesStringList, kPriceStylesNameEntry) == 0) return false;
    const ustring base(name);
    return ResolveDDSetFile(folder, base, file) == kMacNoError ||
           ResolveDDSetFile(folder, base + u".txt", file) == kMacNoError;
}

// Copies the text with each ^W, ^F and ^. replaced (Algorithms of FormatPrice).
void FillTemplate(ustring& out, std::u16string_view text, PriceParts& parts, bool seen, int32_t decimalChar) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        int32_t c = text[i++];
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i < text.size() && IsLowSurrogate(text[i]))
            c = CombineSurrogates(static_cast<char16_t>(c), text[i++]);
        // A caret at the very end has no partner and is copied as an ordinary character below.
        if (c == '^' && i < text.size()) {
            const char16_t next = text[i];
            if (next == 'W' || next == 'w') {
                out.append(parts.whole);
                seen = true;
                ++i;
                continue;
            }
            if (next == 'F' || next == 'f') {
                // With no whole part or decimal character before it, the fraction stands alone as
                // a number: "05" is written as "5". After "^W^." it stays "05", as stripping would
                // turn 1.05 into 1.5. A style that keeps fraction zeros starts with seen already
                // true.
                if (!seen) StripLeadingZeros(parts.fraction);
                out.append(parts.fraction);
                ++i;
                continue;
            }
            if (next == '.') {
                AppendCodePoint(out, decimalChar);
                seen = true;
                ++i;
                continue;
            }
            // Any other pair stays as it is.
            out.append(text.substr(start, 2));
            // Both units of the pair are consumed, so "^^W" comes out unchanged and its W inserts
            // no whole part.
            if (next == decimalChar) seen = true;
            ++i;
            continue;
        }
        // A decimal character typed into the template protects the fraction's zeros just as "^."
        // does.
        if (c == decimalChar) seen = true;
        out.append(text.substr(start, i - start));
    }
}

}  // namespace

bool ReadPriceStyles(DataDescriptor* dd, ZuMessageLog* log) {
    if (dd == nullptr) return false;
    // The old table goes first, so after a failure the descriptor has no styles at all rather than
    // outdated ones.
    FreePriceStyles(dd);
    int32_t line = 0;
    const LogMessageID failure = CatchOutOfMemory(kPriceMsgOutOfMemory, [&] {
        std::unique_ptr<PriceStyleTable> table = NewTable();
        ZuFile file;
        LogMessageID read = 0;
        // A missing file is no error; the table then holds just the built-in style.
        if (FindPriceStylesFile(dd->ddSetFolder, file)) {
            PriceStylesReader reader(*dd, log, *table);
            read = reader.Read(file);
            line = reader.Line();
        }
        // The table is handed over only when complete. On any failure it is destroyed with this
        // scope.
        if (read == 0) dd->priceStyles = std::move(table);
        return read;
    });
    if (failure == 0) return true;
    // Best effort: the log may need memory too.
    (void)CatchOutOfMemory([&] {
        if (failure == kPriceMsgTooManyCells)
            LogMessage(log, kLogFatalError, nullptr, -1, 0, failure, "udd", dd->ddName, line,
                       static_cast<int32_t>(kCellCount));
        else if (failure == kPriceMsgOutOfMemory)
            LogMessage(log, kLogFatalError, nullptr, -1, 0, failure, "u", dd->ddName);
        else
            LogMessage(log, kLogFatalError, nullptr, -1, 0, failure, "ud", dd->ddName, line);
    });
    return false;
}

void FreePriceStyles(DataDescriptor* dd) {
    if (dd != nullptr) dd->priceStyles.reset();
}

// Returns the first match, ignoring case, so a later style of the same name is not reachable by
// name. A null name is searched for as an empty one.
int32_t FindPriceStyle(const DataDescriptor* dd, const char16_t* name) {
    if (dd == nullptr || !dd->priceStyles) return -1;
    const std::vector<PriceStyle>& styles = dd->priceStyles->styles;
    for (std::size_t n = 0; n < styles.size(); ++n)
        if (UStrCompareNoCase(styles[n].name, name ? name : u"") == 0) return static_cast<int32_t>(n);
    return -1;
}

// The buffer must hold the name and its terminator; kDDFieldUnits units are enough for names read
// from the file. It is left untouched when the result is false.
bool GetDDPriceStyleName(char16_t* buffer, const DataDescriptor* dd, int32_t n) {
    if (dd == nullptr || !dd->priceStyles || n < 0 ||
        static_cast<std::size_t>(n) >= dd->priceStyles->styles.size())
        return false;
    const char16_t* name = dd->priceStyles->styles[static_cast<std::size_t>(n)].name;
    const std::size_t length = UStrLength(name);
    std::copy_n(name, length + 1, buffer);
    return true;
}

// With ',' and '.' as separators and two digits, "$1,234.5" gives whole "1234", fraction "50" and
// kPriceSplitWithFraction. Text after the number is ignored.
PriceParts SplitPrice(std::u16string_view value, int32_t thousandsChar, int32_t decimalChar, int32_t digits,
                      bool keepWholeZeros, bool keepFractionZeros) {
    PriceParts parts;
    const std::size_t n = value.size();
    std::size_t i = 0;
    bool anyDigit = false;
    auto digitAt = [&](std::size_t at) { return at < n && IsDigit(value[at]); };
    auto readFraction = [&](std::size_t at) {
        for (; at < n && IsDigit(value[at]); ++at) parts.fraction.push_back(value[at]);
        anyDigit = true;
    };
    // Before the first digit: skipped, unless it is the decimal character before a digit.
    while (i < n && !IsDigit(value[i])) {
        // Stopping here makes ".5" a fraction of 5 instead of a whole part of 5.
        if (value[i] == decimalChar && digitAt(i + 1)) break;
        ++i;
    }
    if (i < n && !IsDigit(value[i])) {
        readFraction(i + 1);
    } else if (i < n) {
        anyDigit = true;
        for (; i < n; ++i) {
            const int32_t c = value[i];
            if (IsDigit(c)) {
                // A thousands character counts only before a digit, and group lengths are not
                // checked: "1,23" gives "123".
                parts.whole.push_back(value[i]);
            } else if (c == thousandsChar && digitAt(i + 1)) {
                parts.thousandsSeen = true;
            } else {
                if (c == decimalChar && digitAt(i + 1)) readFraction(i + 1);
                break;
            }
        }
    }
    // Text without digits, such as "call us", is passed on entire as the whole part, with an empty
    // fraction.
    if (!value.empty() && !anyDigit) {
        parts.whole.assign(value);
        parts.result = kPriceSplitNoDigits;
        return parts;
    }
    if (parts.whole.empty()) parts.whole = u"0";
    const auto wanted = static_cast<std::size_t>(std::max(digits, 0));
    // Pads or cuts without rounding: for two digits "5" becomes "50" and "999" becomes "99".
    parts.fraction.resize(wanted, u'0');
    if (value.empty()) {
        parts.result = kPriceSplitEmpty;
        return parts;
    }
    if (!keepWholeZeros) StripLeadingZeros(parts.whole);
    const auto isZero = [](const ustring& text) {
        return std::all_of(text.begin(), text.end(), [](char16_t u) { return u == u'0'; });
    };
    // Judged after the cut, so "0.001" with two digits counts as zero and "7.001" as a whole
    // price. An empty fraction counts as zero too.
    const bool fractionZero = isZero(parts.fraction);
    if (!isZero(parts.whole)) {
        parts.result = fractionZero ? kPriceSplitWhole : kPriceSplitWithFraction;
    } else if (fractionZero) {
        parts.result = kPriceSplitZero;
    } else {
        parts.result = kPriceSplitFractionOnly;
        if (!keepFractionZeros) StripLeadingZeros(parts.fraction);
    }
    return parts;
}

PriceFormatResult FormatPrice(ustring& out, const DataDescriptor* dd, const char16_t* styleName, int32_t groupingChar,
                              int32_t decimalChar, std::u16string_view value, int32_t dataThousandsChar,
                              int32_t dataDecimalChar) {
    out.clear();
    const int32_t index = FindPriceStyle(dd, styleName);
    if (index < 0) return kPriceNoSuchStyle;
    const PriceStyleTable& table = *dd->priceStyles;
    const PriceStyle& style = table.styles[static_cast<std::size_t>(index)];
    const bool formatted = CatchOutOfMemory([&] {
        // Fraction zeros are always kept here, since only FillTemplate knows whether something
        // precedes the fraction.
        PriceParts parts = SplitPrice(value, dataThousandsChar, dataDecimalChar, style.digits,
                                      (style.flags & kPriceKeepWholeZeros) != 0, true);
        // The other results are left ungrouped; for kPriceSplitNoDigits the whole part is free
        // text, which separators would garble.
        if ((parts.result == kPriceSplitWithFraction || parts.result == kPriceSplitWhole) &&
            (style.flags & kPriceGroupThousands) != 0)
            GroupDigits(parts.whole, groupingChar);
        std::u16string_view text = TextOfPool(table.pool, style.templates[parts.result]);
        if (text.empty()) text = TextOfPool(table.pool, style.templates[0]);
        FillTemplate(out, text, parts, (style.flags & kPriceKeepFractionZeros) != 0, decimalChar);
    });
    if (!formatted) {
        // Drops a partly filled text, so the caller gets either a full price or nothing.
        out.clear();
        return kPriceOutOfMemory;
    }
    return kPriceFormatted;
}

void GroupDigits(ustring& digits, int32_t separator) {
    char16_t units[2];
    const std::size_t unitCount = separator == 0 ? 0 : Utf16EncodeCodePoint(units, 2, separator);
    if (unitCount == 0) return;
    ustring out;
    out.reserve(digits.size() + digits.size() / 3 * unitCount);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts from the right: "1234567" gets a separator where 6 and 3 digits remain, giving
        // "1,234,567". The test for i > 0 keeps "123" from starting with one. A separator of 0 has
        // already left the digits as they were.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append(units, unitCount);
        out.push_back(digits[i]);
    }
    digits = std::move(out);
}

// The last character always stays: "000" becomes "0" and "05" becomes "5", while empty text stays
// empty.
void StripLeadingZeros(ustring& digits) {
    std::size_t n = 0;
    while (n + 1 < digits.size() && digits[n] == u'0') ++n;
    digits.erase(0, n);
}
