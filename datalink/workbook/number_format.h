// xlsx::NumberFormat: a cell's number format (a format code, or one of the built-in formats 0
// to 49), which turns a number or a text into the text a spreadsheet shows for it.
//
// Format codes. Up to four sections separated by ';': positive;negative;zero;text. With one
// section every number uses it (a negative one gets a leading '-'); with two or three, negative
// numbers use the second section without a sign of their own and zero the third. The text
// section is the fourth, or a lone section holding '@'; a format without one shows a text
// unchanged. Conditions ([<0], [>=100], [=1], [<>2] ...) on the first two sections choose the
// section instead: the first whose condition holds, else the next section without one.
//   0 # ?      digit placeholders (a zero, nothing, a space where the number has no digit)
//   . , %      decimal point; thousands separator between placeholders, or scaling by 1,000
//              per ',' after the last placeholder; percent (x 100)
//   E+ E- e+   scientific notation; with n integer placeholders the exponent is a multiple
//              of n (##0.0E+0 is engineering notation)
//   ?/? # ?/8  fractions: the nearest fraction whose denominator has as many digits, or the
//              given denominator
//   "text" \c  literal text; _c is a space, *c fills (nothing is shown for it)
//   @          the cell's text
//   [Red] [Color10] [$-409] [DBNum1]  ignored; [$€-407] and [$USD] show the currency text;
//              [$-F800] and [$-F400] are the system's long date (dddd, mmmm d, yyyy) and time
//              (hh:mm:ss AM/PM) formats
//   y m d      year (yy, yyyy), month (m, mm, mmm, mmmm, mmmmm), day (d, dd, ddd, dddd); m is
//              the minute right after an hour or before a second
//   h m s      hour, minute, second; s.0 to s.000 add fractions of a second
//   AM/PM A/P  twelve-hour clock; [h] [mm] [ss] elapsed time
//   General    the General rule below
// A code that cannot be read (an open quote or bracket, a lone '\', more than four sections,
// a condition that is no number) shows everything as General.
//
// The General rule (what LibreOffice shows as a cell's text for the General format):
//   - 0 shows as "0"; a negative number as '-' and the rule for its magnitude a;
//   - a >= 2^53: scientific notation;
//   - a < 1e-4: scientific notation when the exponent is -10 or lower, or when the number
//     needs more than 16 decimals after rounding to 15 significant digits;
//   - otherwise fixed notation, rounded to 15 significant digits, but never to fewer than the
//     integer digits (1234567890123456.8 shows as 1234567890123457);
//   - trailing zeros and a trailing point are removed; scientific notation has 15
//     significant digits at most, "E", a sign and an exponent of at least three digits when
//     positive and two when negative: 1E+020, 1.5E-20, 0.333333333333333, 0.3 for 0.1 + 0.2.
//
// Digits. Numbers are rounded half away from zero, at the shown decimals, from their value
// rounded to 15 significant digits (so 2.675 shows as 2.68 with 0.00); integers below 2^53 keep
// every digit. A minus sign is shown only when a non-zero digit is (-0.4 shows as 0 with 0).
//
// Dates and times. A number is a serial date: days since the base date, the fraction a time
// of day. On the 1900 calendar, serial 1 is 1900-01-01 and 60 the 1900-02-29 that never was (so
// serial 0 is 1900-01-00 and 61 is 1900-03-01); on the 1904 calendar serial 0 is 1904-01-01,
// the same day as 1,462 on the 1900 one. Times of day are cut to the second (a shown fraction
// of a second is rounded, but never up to the next second), except that a time which rounds
// to midnight shows the next day at 0:00 when the format shows the date; date-only formats drop
// the time; elapsed times ([h] [mm] [ss]) round to the shown unit and show negative values
// with a '-'. A negative serial, or one past 9999-12-31, shows as General.
//
// Where this departs from what LibreOffice 7.4 shows, it follows Excel: serials before
// 1900-03-01 (LibreOffice counts from 1899-12-30), negative and too large serials (LibreOffice
// shows a date), y and yyy (two and four digits), A/P keeps its case, a percent sign
// multiplies by 100 each time it appears, and numbers of 2^53 and more shown by General within
// a format of several sections, by a text format or as a fraction follow the General rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace xlsx {

// The calendar of a workbook's serial dates.
enum class BaseDate : uint8_t { k1900, k1904 };

class NumberFormat {
public:
    // General.
    NumberFormat();
    // The format of a format code; General when the code cannot be read.
    explicit NumberFormat(std::string_view code);
    // The built-in format of an id (0 to 49, en-US); General for an id without one.
    static NumberFormat BuiltIn(uint32_t id);
    // The code of a built-in format; empty for an id without one.
    static std::string_view BuiltInCode(uint32_t id);

    const std::string& Code() const;
    // False when the code could not be read (and General is used).
    bool IsValid() const;
    bool IsGeneral() const;
    // True when the first section shows a date or a time.
    bool IsDate() const;

    // The text shown for a number (serial dates on the given calendar). Never throws; a
    // value that is not finite shows as "#NUM!".
    std::string Format(double value, BaseDate base) const;
    // The text shown for a text: the text section's literals around it, or the text itself.
    std::string FormatText(std::string_view text) const;

    // The General rule above.
    static std::string FormatGeneral(double value);

    struct Parsed;

private:
    std::shared_ptr<const Parsed> parsed_;
};

// The serial of a calendar date (and a time of day in seconds), on the given calendar. The
// date must lie between 1900-01-01 (1904-01-01) and 9999-12-31.
double SerialFromDate(int year, int month, int day, double seconds, BaseDate base);

}  // namespace xlsx
