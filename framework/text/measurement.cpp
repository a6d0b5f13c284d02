// Measurement text in both directions.
#include "framework/text/measurement.h"

#include <cmath>
#include <string>

#include "framework/text/char_classes.h"

namespace {

// Converts between measurement text and numbers, with points as the common scale. ParseMeasurement
// walks the text through a MeasureReader, lets ReadTerm bring each term into the target unit, and
// only then applies the operator before it, so "2+3*4" gives 20. FormatMeasurement goes the other
// way, rounding once and then writing integer and fraction as separate whole numbers. Both depend
// on PointsPerUnit, whose 0 for an unknown unit code makes them stop before they divide by it.
constexpr double kPointsPerCicero = 12.903874015748032;
// A part of the compound cicero form is a twelfth of a cicero.
constexpr double kPointsPerCiceroPart = kPointsPerCicero / 12;

class MeasureReader {
public:
    MeasureReader(const char16_t* text, std::size_t count) : text_(text), end_(text + count) {}

    bool AtEnd() const { return text_ == end_; }
    // Answers 0 past the end. As 0 is no digit, sign or unit letter, the scanning loops stop there
    // without a bounds check of their own.
    char16_t Peek(std::size_t ahead = 0) const {
        return static_cast<std::size_t>(end_ - text_) > ahead ? text_[ahead] : char16_t{0};
    }
    // Does not check the end, so callers skip only units they have already seen through Peek or
    // AtEnd.
    void Skip(std::size_t count) { text_ += count; }

    void SkipWhiteSpace() {
        while (text_ != end_ && UCharIsWhiteSpace(*text_)) ++text_;
    }

    // An optional sign, digits, and after '.' more digits of which the first four count. A
    // sign without digits is used up. False when no digit was read.
    bool ReadNumber(double* number) {
        double sign = 1;
        if (Peek() == u'+' || Peek() == u'-') {
            sign = Peek() == u'-' ? -1 : 1;
            Skip(1);
        }
        bool any = false;
        double value = 0;
        for (; IsDigit(Peek()); Skip(1), any = true) value = value * 10 + (Peek() - u'0');
        if (Peek() == u'.') {
            Skip(1);
            int fraction = 0, scale = 1;
            for (; IsDigit(Peek()); Skip(1), any = true) {
                // The scale reaches 10000 after four digits, and later ones are passed over
                // without being counted: "1.23456" gives 2345 / 10000, so 1.2345. This also keeps
                // the int from overflowing on long input.
                if (scale < 10000) {
                    fraction = fraction * 10 + (Peek() - u'0');
                    scale *= 10;
                }
            }
            value += static_cast<double>(fraction) / scale;
        }
        *number = sign * value;
        return any;
    }

    // The unit word at the start of what remains, consumed; kZuUnitNone when there is none.
    ZuMeasureUnit ReadUnitWord() {
        // Two-letter words are tested before the single letters they begin with; otherwise "cm"
        // would read as ciceros and "pt" as picas, leaving a stray letter behind.
        const char16_t first = Lower(Peek()), second = Lower(Peek(1));
        ZuMeasureUnit unit = kZuUnitNone;
        std::size_t length = 1;
        if (first == u'a' && second == u'g') unit = kZuUnitAgates, length = 2;
        else if (first == u'c' && second == u'm') unit = kZuUnitCentimetres, length = 2;
        else if (first == u'c') unit = kZuUnitCiceros;
        else if (first == u'm' && second == u'm') unit = kZuUnitMillimetres, length = 2;
        else if (first == u'"' || first == u'\u201C' || first == u'\u201D') unit = kZuUnitInches;
        else if (first == u'p' && second == u't') unit = kZuUnitPoints, length = 2;
        else if (first == u'p') unit = kZuUnitPicas;
        else if (first == u'%') unit = kZuUnitPercent;
        if (unit != kZuUnitNone) Skip(length);
        return unit;
    }

private:
    static bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }
    static char16_t Lower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit; }

    const char16_t* text_;
    const char16_t* end_;
};

double Convert(double number, ZuMeasureUnit from, ZuMeasureUnit to) {
    // Equal units skip the arithmetic, so the number comes back exactly, without rounding from a
    // multiplication and a division.
    return from == to ? number : number * PointsPerUnit(from) / PointsPerUnit(to);
}

// One term and its value in the target unit; false when it is malformed.
bool ReadTerm(MeasureReader& reader, ZuMeasureUnit target, double* value) {
    reader.SkipWhiteSpace();
    double number = 0;
    const bool hasNumber = reader.ReadNumber(&number);
    reader.SkipWhiteSpace();
    const ZuMeasureUnit unit = reader.ReadUnitWord();
    // A bare number counts in the target unit: for millimetres, "5+1cm" is 5 + 10 = 15. With
    // neither number nor unit the term is 0, so empty text reads as 0. An unknown letter is left
    // unread and fails later as an operator.
    if (unit == kZuUnitNone) {
        *value = number;
        return true;
    }
    if (unit == kZuUnitPicas || unit == kZuUnitCiceros) {
        // The second number of the compound form follows the letter directly (white space
        // apart), so a sign there is its own, not an operator.
        reader.SkipWhiteSpace();
        double parts = 0;
        if (reader.ReadNumber(&parts)) {
            // Both parts are counted in twelfths first: "1p6" is (1 * 12 + 6) * 1 = 18 points,
            // which Convert then takes to the target.
            const double partPoints = unit == kZuUnitPicas ? 1 : kPointsPerCiceroPart;
            *value = Convert((number * 12 + parts) * partPoints, kZuUnitPoints, target);
            return true;
        }
    }
    // Tested only after the compound form, because "p6" is valid without a first number and means
    // 6 points, while a lone "p" or "mm" is not.
    if (!hasNumber) return false;
    if (unit == kZuUnitPercent) {
        *value = number;
        return target == kZuUnitPercent;
    }
    *value = Convert(number, unit, target);
    return true;
}

}  // namespace

double PointsPerUnit(ZuMeasureUnit unit) {
    switch (unit) {
        case kZuUnitNone: return 1;
        case kZuUnitAgates: return 72.0 / 14;
        case kZuUnitCiceros: return kPointsPerCicero;
        case kZuUnitMillimetres: return 72 / 25.4;
        case kZuUnitCentimetres: return 720 / 25.4;
        case kZuUnitInches: return 72;
        case kZuUnitPoints: return 1;
        case kZuUnitPicas: return 12;
        case kZuUnitPercent: return 1;
    }
    // Reached for codes outside the enumeration.
    return 0;
}

bool ParseMeasurement(double* value, const char16_t* text, std::size_t count, ZuMeasureUnit target) {
    if (value == nullptr || PointsPerUnit(target) == 0) return false;
    if (text == nullptr) count = 0;
    MeasureReader reader(text, count);
    char16_t op = u'+';
    // A leading sign is taken as the operator on the running 0, so it covers the whole first term:
    // "-1p6" is 0 - 18 = -18. Read as part of the number it would give -12 + 6 = -6.
    if (reader.Peek() == u'+' || reader.Peek() == u'-') {
        op = reader.Peek();
        reader.Skip(1);
    }
    double running = 0;
    for (;;) {
        double term = 0;
        if (!ReadTerm(reader, target, &term)) return false;
        switch (op) {
            case u'+': running += term; break;
            case u'-': running -= term; break;
            case u'*': running *= term; break;
            case u'/': running /= term; break;
            default: return false;
        }
        reader.SkipWhiteSpace();
        if (reader.AtEnd()) break;
        op = reader.Peek();
        reader.Skip(1);
    }
    *value = target == kZuUnitPercent ? running / 100 : running;
    return true;
}

char16_t* FormatMeasurement(char16_t* buffer, std::size_t capacity, double points, ZuMeasureUnit unit,
                            int32_t decimalPlaces, char16_t decimalCharacter) {
    if (buffer == nullptr || capacity == 0) return buffer;
    // Ends the string at once, so an unknown unit leaves empty text in the buffer.
    buffer[0] = 0;
    if (PointsPerUnit(unit) == 0) return buffer;
    // With at most 8 places the scaled fraction stays below 100000000 and fits in 32 bits.
    int places = decimalPlaces > 8 ? 8 : (decimalPlaces < 0 ? 0 : decimalPlaces);
    if (places == 0) places = unit == kZuUnitPercent ? 1 : 3;

    // Picas and ciceros are kept in twelfths, because the integer part is divided by 12 further
    // down to get the compound form.
    double value = unit == kZuUnitPicas     ? points
                   : unit == kZuUnitCiceros ? points / kPointsPerCiceroPart
                                            : points / PointsPerUnit(unit);
    if (std::isnan(value)) value = 0;
    const bool negative = value < 0;
    value = std::fabs(value);
    if (unit == kZuUnitPercent) value *= 100;
    const double scale = std::pow(10.0, places);
    // Adding half of the last place before the split turns the later truncation into rounding and
    // lets a carry reach the integer: 1.9996 with 3 places becomes 2.0001, so 2 and no fraction.
    value += 0.5 / scale;
    const double whole = std::floor(value);
    // Larger values and infinity are held at this bound with no fraction, since converting a
    // double that does not fit the integer type is undefined.
    const uint32_t integer = whole >= 2147483647.0 ? 2147483647u : static_cast<uint32_t>(whole);
    const uint32_t fraction = whole >= 2147483647.0 ? 0u : static_cast<uint32_t>((value - whole) * scale);

    std::u16string text;
    const auto appendNumber = [&text](uint32_t number) {
        for (char c : std::to_string(number)) text.push_back(static_cast<char16_t>(c));
    };
    // The sign depends on the rounded digits, so -0.0001 with 3 places is written as 0 without a
    // minus.
    if (negative && (integer != 0 || fraction != 0)) text.push_back(u'-');
    if (unit == kZuUnitPicas || unit == kZuUnitCiceros) {
        const uint32_t units = integer / 12, remainder = integer % 12;
        // A zero count is left out when something follows the letter: 6 points give "p6", 18 give
        // "1p6", and 0 gives "0p".
        if (units != 0 || (remainder == 0 && fraction == 0)) appendNumber(units);
        text.push_back(unit == kZuUnitPicas ? u'p' : u'c');
        if (remainder != 0) appendNumber(remainder);
    } else {
        appendNumber(integer);
    }
    if (fraction != 0) {
        // Filling a fixed width from the right keeps leading zeros: a fraction of 50 with 3 places
        // becomes "050", then "05" once trimmed. The fraction is not 0 here, so a digit always
        // remains.
        std::u16string digits(static_cast<std::size_t>(places), u'0');
        uint32_t rest = fraction;
        for (std::size_t i = digits.size(); i-- > 0; rest /= 10) digits[i] = static_cast<char16_t>(u'0' + rest % 10);
        digits.erase(digits.find_last_not_of(u'0') + 1);
        text.push_back(decimalCharacter != 0 ? decimalCharacter : u'.');
        text += digits;
    }
    switch (unit) {
        case kZuUnitAgates: text += u" ag"; break;
        case kZuUnitMillimetres: text += u" mm"; break;
        case kZuUnitCentimetres: text += u" cm"; break;
        case kZuUnitInches: text += u'"'; break;
        case kZuUnitPoints: text += u" pt"; break;
        case kZuUnitPercent: text += u'%'; break;
        default: break;
    }
    // Leaves one unit of the capacity for the terminator.
    const std::size_t length = text.size() < capacity ? text.size() : capacity - 1;
    text.copy(buffer, length);
    buffer[length] = 0;
    return buffer;
}
