// Price styles: splitting and formatting prices, and the price-styles file of a set with the
// messages of its reader.
#include "datalink/engine/descriptor/price_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/files/mac_files.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

namespace {

// One value to split and the parts expected from it. The result classifies the value, and a price
// style uses that class to choose among its formats.
struct SplitCase {
    const char16_t* value;
    // The width of the fraction: longer ones are cut and shorter ones filled with zeros, so with 2
    // digits "7.999" gives 99 and "1234.5" gives 50.
    int32_t digits;
    // Keeps the leading zeros of the whole part: "0007" stays as it is, where it would otherwise
    // become 7.
    bool keepWholeZeros;
    // Keeps the leading zeros of the fraction when there is no whole amount: "0.05" gives 05 with
    // it and 5 without.
    bool keepFractionZeros;
    const char16_t* whole;
    const char16_t* fraction;
    bool thousandsSeen;
    PriceSplit result;
};

TEST(SplitPriceTest, Cases) {
    // The number begins at the first digit, or at a decimal point before a digit, and ends at the
    // first character that does not fit: "12 500" gives 12, and "12.3.4" gives 12 and 30. A value
    // without digits is returned whole with an empty fraction, while an empty value becomes 0 with
    // a full fraction. A separator counts as seen in "1,000" but not in "1,", where nothing
    // follows it.
    const SplitCase cases[] = {
        {u"1234.5", 2, false, true, u"1234", u"50", false, kPriceSplitWithFraction},
        {u"7.999", 2, false, true, u"7", u"99", false, kPriceSplitWithFraction},  // cut, not rounded
        {u"0.05", 2, false, true, u"0", u"05", false, kPriceSplitFractionOnly},
        {u"0.05", 2, false, false, u"0", u"5", false, kPriceSplitFractionOnly},
        {u"0007", 2, false, true, u"7", u"00", false, kPriceSplitWhole},
        {u"0007", 2, true, true, u"0007", u"00", false, kPriceSplitWhole},
        {u"1,000", 2, false, true, u"1000", u"00", true, kPriceSplitWhole},
        {u"1,000,000.25", 1, false, true, u"1000000", u"2", true, kPriceSplitWithFraction},
        {u"N/A", 2, false, true, u"N/A", u"", false, kPriceSplitNoDigits},
        {u"", 2, false, true, u"0", u"00", false, kPriceSplitEmpty},
        {u"", 0, false, true, u"0", u"", false, kPriceSplitEmpty},
        {u"0", 2, false, true, u"0", u"00", false, kPriceSplitZero},
        {u"0.00", 2, true, true, u"0", u"00", false, kPriceSplitZero},
        {u".5", 3, false, true, u"0", u"500", false, kPriceSplitFractionOnly},
        {u"EUR 12.30 net", 2, false, true, u"12", u"30", false, kPriceSplitWithFraction},
        {u"12.3.4", 2, false, true, u"12", u"30", false, kPriceSplitWithFraction},
        {u"12.", 2, false, true, u"12", u"00", false, kPriceSplitWhole},
        {u"1,", 2, false, true, u"1", u"00", false, kPriceSplitWhole},
        {u"12 500", 2, false, true, u"12", u"00", false, kPriceSplitWhole},
        {u".", 2, false, true, u".", u"", false, kPriceSplitNoDigits},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.value));
        const PriceParts parts = SplitPrice(c.value, ',', '.', c.digits, c.keepWholeZeros, c.keepFractionZeros);
        EXPECT_EQ(std::u16string(parts.whole), c.whole);
        EXPECT_EQ(std::u16string(parts.fraction), c.fraction);
        EXPECT_EQ(parts.thousandsSeen, c.thousandsSeen);
        EXPECT_EQ(parts.result, c.result);
    }
    // The data's own characters.
    const PriceParts parts = SplitPrice(u"1.234,5", '.', ',', 2, false, true);
    // The roles are swapped here: the point is dropped as the thousands separator and the comma
    // starts the fraction, which is filled from 5 to 50.
    EXPECT_EQ(std::u16string(parts.whole), u"1234");
    EXPECT_EQ(std::u16string(parts.fraction), u"50");
}

TEST(PriceDigitsTest, GroupingAndLeadingZeros) {
    const std::pair<const char16_t*, const char16_t*> groups[] = {
        {u"1234567", u"1,234,567"}, {u"123", u"123"}, {u"1234", u"1,234"}, {u"123456", u"123,456"}, {u"", u""}};
    // Groups of three are counted from the right, so "1234" becomes "1,234" and "123" gets no
    // separator.
    for (const auto& [digits, grouped] : groups) {
        ustring text(digits);
        GroupDigits(text, ',');
        EXPECT_EQ(std::u16string(text), grouped);
    }
    ustring text(u"1234");
    // The separator is a code point and need not be ASCII; this one is a narrow no-break space.
    GroupDigits(text, 0x202F);
    EXPECT_EQ(std::u16string(text), u"1\u202F234");
    GroupDigits(text, 0);
    EXPECT_EQ(std::u16string(text), u"1\u202F234") << "no separator, no change";

    // The last digit stays even if it is a zero, so "000" gives "0", but an empty text does not
    // gain one.
    const std::pair<const char16_t*, const char16_t*> zeros[] = {
        {u"0007", u"7"}, {u"000", u"0"}, {u"0", u"0"}, {u"", u""}, {u"100", u"100"}, {u"05", u"5"}};
    for (const auto& [digits, stripped] : zeros) {
        ustring t(digits);
        StripLeadingZeros(t);
        EXPECT_EQ(std::u16string(t), stripped);
    }
}

// The styles are loaded as part of reading a descriptor. ReadWithStyles therefore writes the
// styles file first and then reads a small descriptor beside it, and the other helpers look at the
// table that hangs on dd_.
class PriceStylesTest : public DDFixture {
protected:
    // Reads a descriptor with no priced field beside the given price-styles file.
    void ReadWithStyles(const std::string& file, std::u16string_view styles,
                        DDFileEncoding encoding = DDFileEncoding::kWindows1252) {
        Write(file, EncodeDDText(styles, encoding, DDLineEnd::kCRLF));
        ASSERT_TRUE(ReadText(u"\tK[*]\tV"));
    }
    // The grouping and decimal arguments are the characters written into the price; the two data
    // arguments say how the value is to be read.
    std::u16string Format(const char16_t* style, std::u16string_view value, int32_t grouping = ',',
                          int32_t decimal = '.', int32_t dataThousands = ',', int32_t dataDecimal = '.') {
        ustring out;
        EXPECT_EQ(FormatPrice(out, dd_, style, grouping, decimal, value, dataThousands, dataDecimal), kPriceFormatted);
        return out;
    }
    std::vector<std::u16string> StyleNames() const {
        std::vector<std::u16string> out;
        char16_t name[256];
        // The name function returns false past the last style, which ends the walk without a
        // count.
        for (int32_t n = 0; GetDDPriceStyleName(name, dd_, n); ++n) out.emplace_back(name);
        return out;
    }
};

// Each line holds a name, a cell of digits and flags, and up to six formats. The Kinds line shows
// their order: with fraction, whole, fraction only, zero, no digits, empty. In a format ^W is the
// whole part, ^F the fraction and ^. the decimal character.
constexpr char16_t kStyles[] =
    u"Std\t,2\t^W^.^F\n"
    u"Frac\t2\t^W^.^F\t\t^F\n"
    u"FracZ\t2F\t^W^.^F\t\t^F\n"
    u"Keep\tu-3t\t^W^.^F\n"
    u"Kinds\t2\t^W^.^F\t^W.-\t^F c\tfree\tN/A:^W\tcall\n"
    u"Marks\t2\t^W ^^W ^x^\n"
    u"Literal\t2\t\t\t.^F\n"
    u"\t2\tnameless lines are skipped\n"
    u"Euro\t,2\t\u20AC ^W^.^F\n";

TEST_F(PriceStylesTest, FormatPriceThroughStyles) {
    ReadWithStyles("(Price Styles).txt", kStyles);
    // Short lines and the line without a name are accepted without a message.
    EXPECT_TRUE(LoggedEntries().empty());
    struct Case {
        const char16_t* style;
        const char16_t* value;
        const char16_t* price;
    };
    // A missing or empty format falls back to the first one, so Std writes an empty value as 0.00.
    // Keep asks for 3 digits, kept zeros and grouping, which turns 0007.5 into 0,007.500. In Marks
    // only the plain ^W is replaced; ^^W, ^x and a ^ at the end stay as text. The built-in style,
    // named by the empty string, has 0 digits but still writes the decimal character, so 12.5
    // gives "12.".
    const Case cases[] = {
        {u"Std", u"1234.5", u"1,234.50"},
        {u"std", u"1234567", u"1,234,567.00"},
        {u"Std", u"", u"0.00"},
        {u"Frac", u"0.05", u"5"},
        {u"FracZ", u"0.05", u"05"},
        {u"Keep", u"0007.5", u"0,007.500"},
        {u"Kinds", u"12.5", u"12.50"},
        {u"Kinds", u"12", u"12.-"},
        {u"Kinds", u"0.5", u"50 c"},
        {u"Kinds", u"0", u"free"},
        {u"Kinds", u"tba", u"N/A:tba"},
        {u"Kinds", u"", u"call"},
        {u"Marks", u"12", u"12 ^^W ^x^"},
        {u"Literal", u"0.05", u".05"},
        {u"Euro", u"1999.9", u"\u20AC 1,999.90"},
        {u"", u"N/A", u"N/A."},
        {u"", u"12.5", u"12."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(Format(c.style, c.value)), ToUtf8(c.price)) << ToUtf8(c.style) << " " << ToUtf8(c.value);
    // The same value with other output characters, and then a value whose own separators are
    // swapped: reading and writing do not depend on each other.
    EXPECT_EQ(Format(u"Std", u"1234.5", '.', ','), u"1.234,50");
    EXPECT_EQ(Format(u"Std", u"1.234,5", ',', '.', '.', ','), u"1,234.50");

    // The old text shows that an unknown style empties the output and does not leave the caller
    // with an earlier price.
    ustring out(u"old");
    EXPECT_EQ(FormatPrice(out, dd_, u"Retail", ',', '.', u"1", ',', '.'), kPriceNoSuchStyle);
    EXPECT_TRUE(out.empty());
    // Without a descriptor there is no table, so even the empty name of the built-in style is not
    // found.
    EXPECT_EQ(FormatPrice(out, nullptr, u"", ',', '.', u"1", ',', '.'), kPriceNoSuchStyle);
}

TEST_F(PriceStylesTest, TheTableHoldsTheBuiltInStyleFirst) {
    ReadWithStyles("(Price Styles).txt", kStyles);
    // The file's styles follow the built-in one in file order, and the nameless line takes up no
    // index. Euro is thus number 8.
    EXPECT_EQ(StyleNames(), (std::vector<std::u16string>{u"", u"Std", u"Frac", u"FracZ", u"Keep", u"Kinds", u"Marks",
                                                         u"Literal", u"Euro"}));
    // Names are compared without regard to case, and an unknown name gives -1.
    EXPECT_EQ(FindPriceStyle(dd_, u"EURO"), 8);
    EXPECT_EQ(FindPriceStyle(dd_, u""), 0);
    EXPECT_EQ(FindPriceStyle(dd_, u"Retail"), -1);
    const PriceStyle& keep = dd_->priceStyles->styles[4];
    // The cell "u-3t" mixes letters, a hyphen and a digit: the letters give these two flags, the
    // digit gives the count, and the hyphen adds nothing.
    EXPECT_EQ(keep.flags, kPriceKeepWholeZeros | kPriceGroupThousands);
    EXPECT_EQ(keep.digits, 3);
    const PriceStyle& builtIn = dd_->priceStyles->styles[0];
    EXPECT_EQ(builtIn.flags, 0);
    EXPECT_EQ(builtIn.digits, 0);
}

TEST_F(PriceStylesTest, TheFileIsFoundByItsNameFirstThenWithTxt) {
    Write("(Price Styles)", "Bare\t2\t^W\r");
    ReadWithStyles("(Price Styles).txt", u"Txt\t2\t^W");
    // Both files exist, but only the one without an extension is used; the styles of the two are
    // not merged.
    EXPECT_EQ(StyleNames(), (std::vector<std::u16string>{u"", u"Bare"}));
    Remove("(Price Styles)");
    // The descriptor has to be read again, because the table is loaded with it.
    ASSERT_TRUE(ReadText(u"\tK[*]\tV"));
    EXPECT_EQ(StyleNames(), (std::vector<std::u16string>{u"", u"Txt"}));
}

TEST_F(PriceStylesTest, AUnicodeFileReadsToo) {
    // The format holds only ^W, so the one fraction digit that is asked for never shows in the
    // price.
    ReadWithStyles("(Price Styles).txt", u"Yen\t1\t\u00A5^W", DDFileEncoding::kUtf16BeBom);
    EXPECT_EQ(Format(u"Yen", u"1500"), u"\u00A51500");
}

TEST_F(PriceStylesTest, AMissingFileLeavesTheBuiltInStyleAndPricedFieldsAreReported) {
    ASSERT_TRUE(ReadText(u"\tK[*]\tPlain[P]\tRetail[P\"Retail\"]\tComma[,\"x\"]"));
    EXPECT_EQ(StyleNames(), std::vector<std::u16string>{u""});
    // Three fields are priced but one message comes out. Plain has an empty style, which is found,
    // and the argument after the comma modifier is not looked up as a style name; only Retail is
    // missing.
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kDDMsgNoSuchPriceStyle}) << "the empty style is the built-in one";
}

struct StyleMessageCase {
    int32_t message;
    LogSeverity level;
    std::u16string styles;
    std::vector<std::u16string> parameters;  // ^2 onwards
    std::vector<std::u16string> names;       // the styles left; empty: no table
};

TEST_F(PriceStylesTest, EachMalformedFileGivesItsMessage) {
    // One character over the limit of 63, which the message reports as its last parameter.
    const std::u16string name64(64, u'n');
    // The three faults go differently far. A name that is too long loses its own line and keeps
    // the styles before it. A bad flag is reported, but the style stays. Nine cells where eight
    // are allowed is fatal and drops the whole table, even the valid first line.
    const StyleMessageCase cases[] = {
        {kPriceMsgNameTooLong, kLogError, u"Ok\t2\t^W\n" + name64 + u"\t2\t^W", {name64, u"2", u"63"}, {u"", u"Ok"}},
        {kPriceMsgBadFlag, kLogError, u"Odd\t2x-\t^W", {u"Odd", u"x"}, {u"", u"Odd"}},
        {kPriceMsgTooManyCells, kLogFatalError, u"Ok\t2\t^W\nMany\t\t1\t2\t3\t4\t5\t6\t7", {u"2", u"8"}, {}},
    };
    for (const StyleMessageCase& c : cases) {
        SCOPED_TRACE(c.message);
        // The log keeps growing over the cases, so it is emptied to let entry 0 belong to the
        // current one.
        LoggedEntries().clear();
        ReadWithStyles("(Price Styles).txt", c.styles);
        ASSERT_EQ(LoggedMessages(), std::vector<int32_t>{c.message});
        // The first parameter of each message is the descriptor's name, which the cases leave out.
        std::vector<std::u16string> parameters{u"dd.txt"};
        parameters.insert(parameters.end(), c.parameters.begin(), c.parameters.end());
        EXPECT_EQ(ToUtf8(LoggedEntries()[0].text), ToUtf8(ExpectedEntry(c.level, c.message, parameters)));
        // No names expected means no table at all, not a table with just the built-in style.
        if (c.names.empty()) EXPECT_EQ(dd_->priceStyles, nullptr);
        else EXPECT_EQ(StyleNames(), c.names);
    }
}

TEST_F(PriceStylesTest, AFileThatCannotBeOpenedLeavesTheBuiltInStyle) {
    Write("(Price Styles).txt", "Std\t2\t^W\r");
    WriteDD("dd.txt", u"\tK[*]\tV");
    {
        ZuFileFaultInjector faults;
        // The absent name without an extension does not use up an open, so the second open is that
        // of the .txt file, as the message confirms.
        faults.FailNth(ZuFileOperation::kOpen, 2, kMacIOError);  // the descriptor is the first
        ASSERT_TRUE(Read(u"dd.txt"));
    }
    ASSERT_EQ(LoggedMessages(), std::vector<int32_t>{kPriceMsgCantOpen});
    EXPECT_EQ(LoggedEntries()[0].text,
              ExpectedEntry(kLogError, kPriceMsgCantOpen,
                            {u"dd.txt", sandbox_.Win(u"set\\(Price Styles).txt"), u"-36 (I/O error trying to read or write to disk)"}));
    // A failed open is treated like a missing file as far as the table goes, unlike the read error
    // in the next test.
    EXPECT_EQ(StyleNames(), std::vector<std::u16string>{u""});
}

TEST_F(PriceStylesTest, AReadErrorLeavesNoTable) {
    std::u16string styles;
    // A hundred distinct names: the first letter runs through A to Z and the second moves on after
    // each round, so i = 0 gives StyleAa and i = 27 gives StyleBb. The size matters, since the
    // file must take several reads for one in the middle to fail.
    for (int i = 0; i < 100; ++i) styles += u"Style" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                           std::u16string(1, static_cast<char16_t>(u'a' + i / 26)) + u"\t2\t^W^.^F\n";
    Write("(Price Styles).txt", EncodeDDText(styles, DDFileEncoding::kWindows1252, DDLineEnd::kCR));
    // The field uses the very first style, so a lookup after the failure would report it as
    // unknown; the single message expected below shows that no such lookup is reported.
    WriteDD("dd.txt", u"\tK[*]\tV[P\"StyleAa\"]");
    {
        ZuFileFaultInjector faults;
        // The descriptor takes one or two reads; the styles file takes four.
        faults.FailNth(ZuFileOperation::kRead, 4, kMacIOError);
        ASSERT_TRUE(Read(u"dd.txt")) << "price styles do not fail the descriptor";
    }
    ASSERT_EQ(LoggedMessages(), std::vector<int32_t>{kPriceMsgReadError})
        << "no unknown price style after a failed read";
    EXPECT_EQ(LoggedEntries()[0].level, kLogFatalError);
    EXPECT_EQ(dd_->priceStyles, nullptr);
    // With no table, even the built-in style cannot be found.
    EXPECT_EQ(FindPriceStyle(dd_, u""), -1);
    // The styles file must be closed on the error path too.
    EXPECT_EQ(MacOpenFileCount(), 0u);
}

}  // namespace
