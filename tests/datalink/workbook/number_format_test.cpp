// Number formats: the General rule, sections, digits, fractions, scientific notation, dates
// and times on both calendars, built-in formats, malformed codes, and agreement with what
// LibreOffice shows over the table of formats that make_workbooks.py writes.
#include "datalink/workbook/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/datalink/workbook/workbook_test_support.h"

namespace {

using xlsx::BaseDate;
using xlsx::NumberFormat;

// Runs tables of format code, value and expected text through NumberFormat, and ends by comparing
// whole workbooks with texts recorded from LibreOffice. A code is parsed when the format is built;
// Format then shows a number and FormatText a text, and neither fails on a code that can't be read
// but falls back to General. The calendar is an argument of Format, since a serial means a date
// only together with a base date. The tables fix exact blanks, signs and rounding, so a small
// change in one rule can show up in several tests.
struct Shown {
    const char* code;
    double value;
    const char* text;
};

// Uses the 1900 calendar unless told otherwise; only date codes depend on it.
void ExpectShown(const std::vector<Shown>& cases, BaseDate base = BaseDate::k1900) {
    for (const Shown& c : cases) {
        EXPECT_EQ(NumberFormat(c.code).Format(c.value, base), c.text) << "code " << c.code << ", value " << c.value;
    }
}

// General shows at most 15 significant digits, but whole numbers up to 9007199254740991 keep all
// of theirs. The next one, 9007199254740992, already turns to scientific notation. Positive
// exponents have at least three digits and negative ones at least two, as in "1E+020" and "1E-20".
// Negative zero shows without a sign, and infinity and NaN show as "#NUM!".
TEST(NumberFormatTest, GeneralFollowsItsRule) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-7, "-7"},
        {3.5, "3.5"},
        {-3.5, "-3.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {-1.0 / 3, "-0.333333333333333"},
        {2.0 / 3 * 1e10, "6666666666.66667"},
        {1e20, "1E+020"},
        {-1e20, "-1E+020"},
        {1e-20, "1E-20"},
        {1e100, "1E+100"},
        {1e-100, "1E-100"},
        {123456789012, "123456789012"},
        {1234567890123456, "1234567890123456"},
        {1234567890123456.8, "1234567890123457"},
        {999999999999999.9, "1000000000000000"},
        {9007199254740991, "9007199254740991"},
        {9007199254740992, "9.00719925474099E+015"},
        {1e16, "1E+016"},
        {1.2345678901234567e17, "1.23456789012346E+017"},
        {12345.678901234567, "12345.6789012346"},
        {1e-4, "0.0001"},
        {0.0001234567890123456, "0.000123456789012346"},
        {1.5e-5, "0.000015"},
        {1.2345678901e-5, "0.000012345678901"},
        {1.234567890123e-5, "1.234567890123E-05"},
        {1e-9, "0.000000001"},
        {1.2345678e-9, "0.0000000012345678"},
        {1.23456789e-9, "1.23456789E-09"},
        {1e-10, "1E-10"},
        {2.2250738585072014e-308, "2.2250738585072E-308"},
        {std::numeric_limits<double>::infinity(), "#NUM!"},
        {std::nan(""), "#NUM!"},
    };
    for (const auto& c : cases) {
        // The static function and a format built without a code must agree on every value in the
        // table.
        EXPECT_EQ(NumberFormat::FormatGeneral(c.value), c.text) << c.value;
        EXPECT_EQ(NumberFormat().Format(c.value, BaseDate::k1900), c.text) << c.value;
    }
    // The word General is recognized whatever its case.
    EXPECT_TRUE(NumberFormat("General").IsGeneral());
    EXPECT_TRUE(NumberFormat("general").IsGeneral());
    EXPECT_FALSE(NumberFormat("0").IsGeneral());
}

// Rounding works on the value as decimal digits and not on the exact binary one: 2.675 is stored
// slightly below that, yet shows as "2.68". A minus sign is dropped when the result rounds to
// zero, so -0.4 gives "0" but -0.05 in "0.0" gives "-0.1". A comma behind the last digit place
// divides by a thousand, so 1234567 in "#,##0," shows "1,235", while a comma between places only
// groups. Literals inside the digits stay in place: 12345 in "0-00" gives "123-45".
TEST(NumberFormatTest, DigitsRoundHalfAwayFromZeroAtFifteenDigits) {
    ExpectShown({
        {"0.00", 3.5, "3.50"},
        {"0.00", 2.675, "2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 0.125, "0.13"},
        {"0.00", -0.125, "-0.13"},
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", -0.4, "0"},
        {"0.0", -0.04, "0.0"},
        {"0.0", -0.05, "-0.1"},
        {"0", 123456789012345678.0, "123456789012346000"},
        {"0", 1234567890123456, "1234567890123456"},
        {"0.00", 1e20, "100000000000000000000.00"},
        {"0.00000000000000000", 0.1 + 0.2, "0.30000000000000000"},
        {"#,##0", 1234567.891, "1,234,568"},
        {"#,##0.00", -1234.5678, "-1,234.57"},
        {"#,##0", 0, "0"},
        {"000000", 1234.5, "001235"},
        {"#", 0, ""},
        {"#.##", 0, ""},
        {"#.##", 5, "5"},
        {"#.##", 0.5, ".5"},
        {"?.??", 0, " .  "},
        {".00", 45000.75, "45000.75"},
        {"0.###", 3.14159, "3.142"},
        {"00.00.00", 3.14159, "03.14.16"},
        {"(000) 000-0000", 5551234567, "(555) 123-4567"},
        {"0-00", 12345, "123-45"},
        {"#,##0,", 1234567, "1,235"},
        {"#,##0.00,,\"M\"", 12345678, "12.35M"},
        {"#,##0,0", 1234567, "1,234,567"},
        {"0%", 0.5, "50%"},
        {"0.00%", 0.12345, "12.35%"},
        {"0.0%", 0.07, "7.0%"},
        {"\\$0.00", -3.5, "-$3.50"},
        {"0 \"items\"", 3, "3 items"},
        {"_(0_)", 3, " 3 "},
        {"0.00*x", 3, "3.00"},
        {"[$€-407]#,##0.00", 1234.5, "€1,234.50"},
        {"[$USD] 0.00", 3, "USD 3.00"},
        {"[Red]0.0", -3, "-3.0"},
        {"[Color10]0", 3, "3"},
        {"\"x\"0", -5, "-x5"},
        {"\"x\"", -5, "x"},
    });
}

// The number of places before the point sets the step of the exponent. With "##0.0E+0" it goes in
// threes, so 45000.75 becomes "45.0E+3". Rounding can carry into the exponent: 999999 would round
// to 1000.0E+3 and shows "1.0E+6" instead, and 9.999 shows "1.00E+01". "E-" shows a sign only for
// negative exponents, where "E+" shows both.
TEST(NumberFormatTest, ScientificNotation) {
    ExpectShown({
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.00012345, "1.23E-04"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", -1234.5678, "-1.23E+03"},
        {"0.00E+00", 9.999, "1.00E+01"},
        {"0.0E-0", 123456, "1.2E5"},
        {"0.0E-0", 0.000123, "1.2E-4"},
        {"0.0e+00", 123, "1.2e+02"},
        {"0E+0", 5000, "5E+3"},
        {"0.0E+000", 1, "1.0E+000"},
        {"##0.0E+0", 45000.75, "45.0E+3"},
        {"##0.0E+0", 0.5, "500.0E-3"},
        {"##0.0E+0", 999999, "1.0E+6"},
        {"#0.0E+0", 12345, "1.2E+4"},
        {"00.00E+00", 12345, "01.23E+04"},
    });
}

// The number of places below the bar limits the denominator: 3.14159 gives 1/7 with one digit and
// 14/99 with two. A fixed denominator is kept unreduced, so 0.5 in "?/8" is "4/8", and without a
// place for whole numbers everything goes into the numerator, as 45000.75 times 8 is 360006. When
// there is no fraction its places turn to blanks, which keeps columns aligned. The backslash in
// "?\?/" keeps the compiler from reading a trigraph; the code itself has two plain question marks.
TEST(NumberFormatTest, Fractions) {
    ExpectShown({
        {"# ?/?", 3.14159, "3 1/7"},
        {"# ?/?", 0.5, " 1/2"},
        {"# ?/?", -1234.5678, "-1234 4/7"},
        {"# ?/?", 1.75, "1 3/4"},
        {"# ?/?", 2, "2    "},
        {"# ?/?", 0, "0    "},
        {"# ?\?/?\?", 3.14159, "3 14/99"},
        {"# ?\?/?\?", 45000.75, "45000  3/4 "},
        {"# ?\?/?\?", -1234.5678, "-1234 46/81"},
        {"?/8", 45000.75, "360006/8"},
        {"?/8", 0.5, "4/8"},
        {"0 ?/4", 45000.75, "45000 3/4"},
        {"0 ?/4", 1.25, "1 1/4"},
    });
}

// The section is chosen by the value before rounding, so -0.4 takes the negative section and shows
// "(0)", not "zero". A negative section brings its own sign or brackets, and no minus is added to
// it. With "0;@" the second section is for text, so -5 uses the first and keeps its minus. An
// empty section shows nothing. Conditions are tried in order: 0.5 is neither at least 100 nor
// below 0 and falls to the third section as "small 1".
TEST(NumberFormatTest, SectionsAndConditions) {
    ExpectShown({
        {"0;(0);\"zero\"", 5, "5"},
        {"0;(0);\"zero\"", -5, "(5)"},
        {"0;(0);\"zero\"", 0, "zero"},
        {"0;(0);\"zero\"", -0.4, "(0)"},
        {"0.00_);[Red](0.00)", -3.5, "(3.50)"},
        {"0.00_);[Red](0.00)", 3.5, "3.50 "},
        {"0;-0;;@", 0, ""},
        {"0;-0;;@", -0.4, "-0"},
        {";;;", 5, ""},
        {"0.0;", -5, ""},
        {";0.0", -5, "5.0"},
        {"General;-General;\"z\"", -3.5, "-3.5"},
        {"General;-General;\"z\"", 0, "z"},
        {"0;@", -5, "-5"},
        {"[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0", 1234, "big 1234"},
        {"[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0", -1234, "neg 1234"},
        {"[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0", 0.5, "small 1"},
        {"[<0]\"neg\"0;\"pos\"0", -5, "neg5"},
        {"[<0]\"neg\"0;\"pos\"0", 5, "pos5"},
        {"[<-1]\"a\"0;[>1]\"b\"0;\"c\"0", -5, "-a5"},
        {"[<-1]\"a\"0;[>1]\"b\"0;\"c\"0", 5, "b5"},
        {"[<-1]\"a\"0;[>1]\"b\"0;\"c\"0", -0.5, "c1"},
        {"[<=-1]0;0", -5, "-5"},
        {"[>=100]0;0.0", -5, "5.0"},
        {"[=1]\"one\";\"other\"", 1, "one"},
        {"[<>1]\"not one\";\"one\"", 2, "not one"},
    });
    EXPECT_EQ(NumberFormat("\"A\"@\"B\"").FormatText("x"), "AxB");
    // A code with only a text section has nothing for numbers, so they show as General.
    EXPECT_EQ(NumberFormat("\"A\"@\"B\"").Format(3.5, BaseDate::k1900), "3.5");
    EXPECT_EQ(NumberFormat("0;-0;0;\"t\"@").FormatText("x"), "tx");
    // A text section without "@" replaces the text altogether, and an empty one, as in ";;;",
    // hides it. Without any text section the text passes through with its blanks.
    EXPECT_EQ(NumberFormat("0;-0;0;\"t\"").FormatText("x"), "t");
    EXPECT_EQ(NumberFormat("0;-0;0;General").FormatText("x"), "x");
    EXPECT_EQ(NumberFormat(";;;").FormatText("x"), "");
    EXPECT_EQ(NumberFormat("0.00").FormatText(" x "), " x ");
    EXPECT_EQ(NumberFormat("_(@_)").FormatText("x"), " x ");
    EXPECT_EQ(NumberFormat().FormatText("x"), "x");
}

// The 1900 calendar counts a February 29 that never was: serial 59 is February 28, 60 the extra
// day and 61 March 1. Weekdays before that day are therefore one off from the real ones, and
// serial 1 shows "Sunday". Serials below 0 or above 2958465 are no dates and show as General, but
// elapsed hours may be negative. The letter "m" means minutes beside hours or seconds and months
// elsewhere, so 45000.5 shows "12 0" for "h m" and "3" for "m".
TEST(NumberFormatTest, DatesOnBothCalendars) {
    ExpectShown({
        {"yyyy-mm-dd", 1, "1900-01-01"},
        {"yyyy-mm-dd", 59, "1900-02-28"},
        {"yyyy-mm-dd", 60, "1900-02-29"},
        {"yyyy-mm-dd", 61, "1900-03-01"},
        {"yyyy-mm-dd", 0, "1900-01-00"},
        {"dddd", 1, "Sunday"},
        {"dddd", 61, "Thursday"},
        {"yyyy-mm-dd", 45000, "2023-03-15"},
        {"yyyy-mm-dd", 45000.99999, "2023-03-15"},
        {"yyyy-mm-dd", 2958465, "9999-12-31"},
        {"yyyy-mm-dd", 2958466, "2958466"},
        {"yyyy-mm-dd", -1, "-1"},
        {"h:mm", -0.25, "-0.25"},
        {"m/d/yyyy", 45000, "3/15/2023"},
        {"d-mmm-yy", 45000, "15-Mar-23"},
        {"mmmm d, yyyy", 45000, "March 15, 2023"},
        {"mmmmm", 45000, "M"},
        {"ddd", 45000, "Wed"},
        {"yy", 45000, "23"},
        {"y", 45000, "23"},
        {"yyy", 45000, "2023"},
        {"h:mm AM/PM", 0, "12:00 AM"},
        {"h:mm AM/PM", 0.5, "12:00 PM"},
        {"h:mm AM/PM", 0.75, "6:00 PM"},
        {"h:mm A/P", 0.75, "6:00 P"},
        {"h:mm a/p", 0.25, "6:00 a"},
        {"hh:mm:ss", 45000.75, "18:00:00"},
        {"h:mm:ss", 0.999999, "23:59:59"},
        {"h:mm", 59.6 / 86400, "0:00"},
        {"yyyy-mm-dd h:mm", 45000 + 86399.5 / 86400, "2023-03-16 0:00"},
        {"yyyy-mm-dd h:mm", 45000 + 59.6 / 86400, "2023-03-15 0:00"},
        {"h:mm:ss.0", 0.999999, "23:59:59.9"},
        {"mm:ss.00", 3.14159, "23:53.38"},
        {"hh:mm:ss.000", 0.12345678, "02:57:46.666"},
        {"[h]:mm:ss", 1.5, "36:00:00"},
        {"[h]:mm:ss", -1.5, "-36:00:00"},
        {"[mm]:ss", 0.0104166, "15:00"},
        {"[ss]", 0.01, "864"},
        {"[h]:mm", 2.999, "71:58"},
        {"h m", 45000.5, "12 0"},
        {"m s", 45000.5, "0 0"},
        {"m", 45000.5, "3"},
        {"[$-F800]dddd, mmmm dd, yyyy", 45000, "Wednesday, March 15, 2023"},
        {"[$-F400]h:mm:ss AM/PM", 45000.75, "06:00:00 PM"},
    });
    // The 1904 calendar starts at serial 0 and has only real days, so 60 is March 1 after a true
    // leap day. The last date is the same December 31, 9999, now at 2958465 - 1462 = 2957003, and
    // one more shows as a number.
    ExpectShown(
        {
            {"yyyy-mm-dd", 0, "1904-01-01"},
            {"yyyy-mm-dd", 1, "1904-01-02"},
            {"yyyy-mm-dd", 60, "1904-03-01"},
            {"dddd", 0, "Friday"},
            {"yyyy-mm-dd", 45000, "2027-03-16"},
            {"yyyy-mm-dd", 2958465 - 1462, "9999-12-31"},
            {"yyyy-mm-dd", 2958465 - 1461, "2957004"},
        },
        BaseDate::k1904);
    // The same day on both calendars, 1,462 serials apart.
    for (const double serial : {61.0, 366.5, 40000.25, 45000.0}) {
        // The lowest serial tried becomes 1523 on the 1900 calendar, well past its extra day, so
        // the shift is the same for all of them.
        EXPECT_EQ(NumberFormat("yyyy-mm-dd hh:mm").Format(serial + 1462, BaseDate::k1900),
                  NumberFormat("yyyy-mm-dd hh:mm").Format(serial, BaseDate::k1904));
    }
    EXPECT_TRUE(NumberFormat("yyyy-mm-dd").IsDate());
    // Elapsed time counts as a date format too, although it shows no day.
    EXPECT_TRUE(NumberFormat("[h]:mm").IsDate());
    EXPECT_FALSE(NumberFormat("0.00").IsDate());
}

// The reverse way, from a date to its serial. It skips the extra day, so February 28, 1900 is 59
// and March 1 is 61. Seconds become a part of the day: 64800 / 86400 = 0.75.
TEST(NumberFormatTest, SerialsFromDates) {
    const struct {
        int year, month, day;
        double seconds;
        BaseDate base;
        double serial;
    } cases[] = {
        {1900, 1, 1, 0, BaseDate::k1900, 1},
        {1900, 2, 28, 0, BaseDate::k1900, 59},
        {1900, 3, 1, 0, BaseDate::k1900, 61},
        {2023, 3, 15, 64800, BaseDate::k1900, 45000.75},
        {9999, 12, 31, 0, BaseDate::k1900, 2958465},
        {1904, 1, 1, 0, BaseDate::k1904, 0},
        {2027, 3, 16, 0, BaseDate::k1904, 45000},
    };
    for (const auto& c : cases) {
        // Compares with a tolerance of a few units in the last place, because the time part comes
        // from a division.
        EXPECT_DOUBLE_EQ(xlsx::SerialFromDate(c.year, c.month, c.day, c.seconds, c.base), c.serial)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

// Checks both the code behind each id and what it shows, so a wrong table entry and a wrong
// reading of the code fail apart. In the accounting codes the star's fill character adds no width
// and "_(" leaves a blank, so zero under id 41 shows " - ".
TEST(NumberFormatTest, BuiltInFormats) {
    const struct {
        uint32_t id;
        const char* code;
        double value;
        const char* text;
    } cases[] = {
        {0, "General", 3.5, "3.5"},
        {1, "0", 3.5, "4"},
        {2, "0.00", 3.5, "3.50"},
        {3, "#,##0", 1234.5, "1,235"},
        {4, "#,##0.00", 1234.5, "1,234.50"},
        {5, "\"$\"#,##0_);(\"$\"#,##0)", -1234.5, "($1,235)"},
        {9, "0%", 0.5, "50%"},
        {10, "0.00%", 0.5, "50.00%"},
        {11, "0.00E+00", 12345, "1.23E+04"},
        {12, "# ?/?", 1.5, "1 1/2"},
        {13, "# ?\?/?\?", 1.5, "1  1/2 "},
        {14, "m/d/yyyy", 45000, "3/15/2023"},
        {15, "d-mmm-yy", 45000, "15-Mar-23"},
        {16, "d-mmm", 45000, "15-Mar"},
        {17, "mmm-yy", 45000, "Mar-23"},
        {18, "h:mm AM/PM", 0.75, "6:00 PM"},
        {19, "h:mm:ss AM/PM", 0.75, "6:00:00 PM"},
        {20, "h:mm", 0.75, "18:00"},
        {21, "h:mm:ss", 0.75, "18:00:00"},
        {22, "m/d/yyyy h:mm", 45000.75, "3/15/2023 18:00"},
        {37, "#,##0_);(#,##0)", -1234.5, "(1,235)"},
        {38, "#,##0_);[Red](#,##0)", 1234.5, "1,235 "},
        {39, "#,##0.00_);(#,##0.00)", -1234.5, "(1,234.50)"},
        {40, "#,##0.00_);[Red](#,##0.00)", 1234.5, "1,234.50 "},
        {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", 0, " - "},
        {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)", -1234.5, " $(1,235)"},
        {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"?\?_);_(@_)", 0, " -   "},
        {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"?\?_);_(@_)", 1234.5, " $1,234.50 "},
        {45, "mm:ss", 0.75 + 125.0 / 86400, "02:05"},
        {46, "[h]:mm:ss", 1.5, "36:00:00"},
        {47, "mm:ss.0", 3.14159, "23:53.4"},
        {48, "##0.0E+0", 12345, "12.3E+3"},
        {49, "@", 3.5, "3.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberFormat::BuiltInCode(c.id), c.code) << c.id;
        EXPECT_EQ(NumberFormat::BuiltIn(c.id).Format(c.value, BaseDate::k1900), c.text) << c.id;
    }
    // Ids without a format of their own (and beyond 49) show General.
    for (const uint32_t id : {23u, 30u, 36u, 50u, 163u, 4000000000u}) {
        // The code is empty for these ids, yet the value shows as General. A format built from an
        // empty code shows nothing, so the two cases must stay distinct.
        EXPECT_EQ(NumberFormat::BuiltInCode(id), "") << id;
        EXPECT_EQ(NumberFormat::BuiltIn(id).Format(3.5, BaseDate::k1900), "3.5") << id;
    }
}

// A code that ends inside a quote, bracket or escape, has more than four sections, or has a
// condition without a usable limit makes the whole format invalid. The limit 1e999 is beyond the
// range of a double. The format then acts as General for numbers and texts, while Code() still
// returns the original so that nothing is lost.
TEST(NumberFormatTest, CodesThatCannotBeReadShowGeneral) {
    for (const char* code : {"\"open", "[Red", "0\\", "0_", "0*", "0;0;0;0;0", "[<abc]0", "[>]0", "[]0", "[<1e999]0"}) {
        const NumberFormat format(code);
        EXPECT_FALSE(format.IsValid()) << code;
        EXPECT_TRUE(format.IsGeneral()) << code;
        EXPECT_EQ(format.Format(1234.5, BaseDate::k1900), "1234.5") << code;
        EXPECT_EQ(format.FormatText("x"), "x") << code;
        EXPECT_EQ(format.Code(), code);
    }
    // Letters that are no format code show as themselves; an empty code shows nothing.
    EXPECT_TRUE(NumberFormat("0 x").IsValid());
    EXPECT_EQ(NumberFormat("0 x").Format(3, BaseDate::k1900), "3 x");
    EXPECT_EQ(NumberFormat("").Format(3, BaseDate::k1900), "");
}

// Crosses extreme values with codes that scale them further, such as a long row of percent signs
// that multiplies 1e308 or a row of commas that divides it. The texts themselves aren't compared;
// each call has to return, with a result of bounded length.
TEST(NumberFormatTest, OutOfRangeValuesNeverBreakAFormat) {
    const double values[] = {1e308, -1e308, 5e-324, 9e15, -9e15, 2958465.99999999,
                             std::numeric_limits<double>::infinity(), std::nan("")};
    const char* codes[] = {"0",     "0.00E+00", "# ?/?", "?/8",        "0%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%", "yyyy-mm-dd h:mm",
                           "[h]:mm", "[ss].000", "#,##0,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,", "@"};
    for (const char* code : codes) {
        for (const double value : values) {
            const std::string text = NumberFormat(code).Format(value, BaseDate::k1900);
            // The limit leaves room for honest output: 1e308 in "0" alone takes 309 digits.
            EXPECT_LT(text.size(), 2000u) << code << " " << value;
        }
    }
}

// The table of formats in formats.xlsx (and formats1904.xlsx) shows what LibreOffice showed.
void ExpectAgreementWithLibreOffice(const std::string& workbookName, const std::string& expectedName,
                                    std::size_t cells) {
    // The skip returns from this helper only, as the fatal assertion below does, so callers should
    // do nothing after the call that depends on it.
    if (!workbook_test::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const auto expected = workbook_test::ReadShownTexts(workbook_test::Fixture(expectedName));
    // An empty list of expected texts would leave the loop with nothing to compare.
    ASSERT_FALSE(expected.empty());
    xlsx::Workbook workbook;
    workbook_test::LoadWorkbookFile(workbook, workbook_test::Fixture(workbookName));
    const xlsx::Worksheet sheet = workbook.Sheet(0);
    std::size_t compared = 0;
    for (const auto& [place, text] : expected) {
        // Places are stored row first, while CellAt takes the column first.
        const auto [row, column] = place;
        if (column == 1) continue;  // the format code
        const std::string code(sheet.CellAt(1, row).Text());
        // CellToText trims blanks, so the recorded text has to be trimmed too before they can be
        // equal.
        EXPECT_EQ(CellToText(sheet.CellAt(column, row)), workbook_test::Trimmed(text))
            << "format " << code << ", value " << sheet.CellAt(column, row).Number() << " ("
            << sheet.CellAt(column, row).Reference() << ")";
        ++compared;
    }
    // A lower bound on the cells compared, so that a shortened table or a file read only in part
    // fails instead of passing with little checked.
    EXPECT_GE(compared, cells);
}

TEST(NumberFormatTest, AgreesWithLibreOffice) {
    ExpectAgreementWithLibreOffice("formats.xlsx", "formats_expected.txt", 1500);
}

// The table for this calendar is smaller, so 50 cells are enough where the other needs 1500.
TEST(NumberFormatTest, AgreesWithLibreOfficeOnThe1904Calendar) {
    ExpectAgreementWithLibreOffice("formats1904.xlsx", "formats1904_expected.txt", 50);
}

}  // namespace
