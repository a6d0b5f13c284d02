// Measurement text: reading expressions with unit words and writing lengths in each unit.
#include "framework/text/measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Exercises ParseMeasurement and FormatMeasurement through tables of inputs and expected results,
// then chains the two. Parse turns text into a number in a target unit, Format turns a length in
// points into text, and RoundTrip feeds Format's output back to the reader for both signs. The
// tests share the Format helper and kCicero, the length of one cicero in points, but no mutable
// state, so they can run in any order.
constexpr double kCicero = 12.903874015748032;

TEST(MeasurementTest, Parse) {
    // A row with ok false carries 0 in value as filler; that field is compared only when parsing
    // succeeds.
    struct Case {
        std::u16string text;
        ZuMeasureUnit target;
        bool ok;
        double value;
    };
    // Operators run strictly left to right, so "2 + 3 * 4" is (2 + 3) * 4 = 20. A bare number is
    // taken in the target unit, which is why "10" to percent gives 0.1. Digits past the fourth
    // decimal are dropped, not rounded: "1.23456" gives 1.2345. Blank text succeeds with 0, while
    // a unit word without a number fails.
    const Case cases[] = {
        {u"1p6", kZuUnitPoints, true, 18},
        {u"p6", kZuUnitPoints, true, 6},
        {u"p", kZuUnitPoints, false, 0},
        {u"1p+2", kZuUnitPoints, true, 14},
        {u"1p-2", kZuUnitPoints, true, 10},
        {u"1p + 2", kZuUnitPoints, false, 0},
        {u"1p 6", kZuUnitPoints, true, 18},  // white space before the second number
        {u"2 + 3 * 4", kZuUnitPoints, true, 20},
        {u"10 / 4 - 1", kZuUnitPoints, true, 1.5},
        {u"-5 + 2", kZuUnitPoints, true, -3},
        {u"+5", kZuUnitPoints, true, 5},
        {u"10%", kZuUnitPercent, true, 0.1},
        {u"10", kZuUnitPercent, true, 0.1},
        {u"10%", kZuUnitPoints, false, 0},
        {u"%", kZuUnitPercent, false, 0},
        {u"1in", kZuUnitPoints, false, 0},
        {u"1\"", kZuUnitPoints, true, 72},
        {u"1\u201C", kZuUnitPoints, true, 72},
        {u"1\u201D", kZuUnitPicas, true, 6},
        {u"25.4mm", kZuUnitPoints, true, 72},
        {u"2.54 CM", kZuUnitPoints, true, 72},
        {u"1 Pt", kZuUnitPoints, true, 1},
        {u"14ag", kZuUnitPoints, true, 72},
        {u"mm", kZuUnitPoints, false, 0},
        {u"", kZuUnitPoints, true, 0},
        {u"   ", kZuUnitPoints, true, 0},
        {u"1.23456", kZuUnitPoints, true, 1.2345},
        {u".5", kZuUnitPoints, true, 0.5},
        {u"3", kZuUnitNone, true, 3},
        {u"3pt", kZuUnitNone, true, 3},
        {u"1p", kZuUnitNone, true, 12},
        {u"12pt", kZuUnitPicas, true, 1},
        {u"2p", kZuUnitPicas, true, 2},  // the same unit: the number as it stands
        {u"1p6", kZuUnitPicas, true, 1.5},
        {u"2 x 3", kZuUnitPoints, false, 0},
        {u"2 3", kZuUnitPoints, false, 0},
        // Ciceros: the compound form counts twelfths of a cicero.
        {u"1c", kZuUnitPoints, true, kCicero},
        {u"1c6", kZuUnitPoints, true, kCicero * 1.5},
        {u"c6", kZuUnitCiceros, true, 0.5},
        {u"2c", kZuUnitCiceros, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::string(c.text.begin(), c.text.end()) << " to unit " << c.target);
        // No row expects -999, so finding it afterwards proves that a failed parse left the output
        // alone.
        double value = -999;
        EXPECT_EQ(ParseMeasurement(&value, c.text.data(), c.text.size(), c.target), c.ok);
        if (c.ok) {
            EXPECT_NEAR(value, c.value, 1e-9);
        } else {
            EXPECT_EQ(value, -999);  // untouched
        }
    }
    double value = 0;
    EXPECT_TRUE(ParseMeasurement(&value, u"1.23456", 7, kZuUnitPoints));
    EXPECT_DOUBLE_EQ(value, 1.2345);
    EXPECT_FALSE(ParseMeasurement(nullptr, u"1", 1, kZuUnitPoints));
    EXPECT_FALSE(ParseMeasurement(&value, u"1", 1, static_cast<ZuMeasureUnit>(9)));
}

// Capacity must not exceed 64, the fixed size of the local buffer. A decimal of 0 selects the full
// stop.
std::u16string Format(double points, ZuMeasureUnit unit, int32_t places, char16_t decimal = 0,
                      std::size_t capacity = 64) {
    char16_t buffer[64];
    // The filler holds no zero, so the returned string ends only where FormatMeasurement put its
    // terminator; a misplaced one would show up as '#' in the comparison.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    FormatMeasurement(buffer, capacity, points, unit, places, decimal);
    return buffer;
}

TEST(MeasurementTest, Format) {
    struct Case {
        double points;
        ZuMeasureUnit unit;
        int32_t places;
        std::u16string text;
    };
    // Picas split into twelfths: 30 points is 2 * 12 + 6, hence "2p6", and a zero part is left out
    // unless both are zero. A value that rounds to zero loses its minus sign, and 3e12 is held at
    // the largest 32-bit integer.
    const Case cases[] = {
        {30, kZuUnitPicas, 3, u"2p6"},
        {6, kZuUnitPicas, 3, u"p6"},
        {24, kZuUnitPicas, 3, u"2p"},
        {0, kZuUnitPicas, 3, u"0p"},
        {1.5, kZuUnitPicas, 3, u"p1.5"},
        {-30, kZuUnitPicas, 3, u"-2p6"},
        {72, kZuUnitInches, 3, u"1\""},
        {0.25, kZuUnitPercent, 0, u"25%"},
        {0.12345, kZuUnitPercent, 0, u"12.3%"},
        {-0.0001, kZuUnitNone, 3, u"0"},
        {-0.001, kZuUnitNone, 3, u"-0.001"},
        {1.5, kZuUnitPoints, 3, u"1.5 pt"},
        {1.23456, kZuUnitPoints, 0, u"1.235 pt"},  // 0 places means 3
        {0.05, kZuUnitPoints, 1, u"0.1 pt"},
        {1.0 / 3, kZuUnitPoints, 20, u"0.33333333 pt"},  // at most 8 places
        {72, kZuUnitMillimetres, 2, u"25.4 mm"},
        {72, kZuUnitCentimetres, 3, u"2.54 cm"},
        {72, kZuUnitAgates, 3, u"14 ag"},
        {1.005, kZuUnitNone, 3, u"1.005"},
        {2.0001, kZuUnitNone, 4, u"2.0001"},  // leading zeros of the fraction kept
        {3e12, kZuUnitNone, 3, u"2147483647"},
        {NAN, kZuUnitNone, 3, u"0"},
        // Ciceros count twelfths of a cicero.
        {kCicero * 2.5, kZuUnitCiceros, 3, u"2c6"},
        {kCicero / 2, kZuUnitCiceros, 3, u"c6"},
        {kCicero * 3, kZuUnitCiceros, 3, u"3c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.points << " in unit " << c.unit);
        EXPECT_EQ(Format(c.points, c.unit, c.places), c.text);
    }
    EXPECT_EQ(Format(1.5, kZuUnitPoints, 3, u','), u"1,5 pt");
    // Capacity counts the terminator: 4 leaves room for three characters, and 1 for none.
    EXPECT_EQ(Format(1.5, kZuUnitPoints, 3, 0, 4), u"1.5");  // cut to the capacity
    EXPECT_EQ(Format(1.5, kZuUnitPoints, 3, 0, 1), u"");
}

// What the writer writes, the reader reads back, for each unit and both compound forms.
TEST(MeasurementTest, RoundTrip) {
    const double lengths[] = {0, 0.5, 1, 6, 11.5, 12, 30, 72, 100.25, 612, 1234.5678};
    for (int code = 1; code <= 8; ++code) {
        const auto unit = static_cast<ZuMeasureUnit>(code);
        for (const double points : lengths) {
            for (const double signedPoints : {points, -points}) {
                // Percent values are fractions, so the lengths are scaled down: 1234.5678 becomes
                // 1.2345678, written as 123.45678%.
                const double value = unit == kZuUnitPercent ? signedPoints / 1000 : signedPoints;
                const std::u16string text = Format(value, unit, 8);
                SCOPED_TRACE(::testing::Message() << value << " in unit " << code << ": "
                                                  << std::string(text.begin(), text.end()));
                double back = 0;
                // The target is points because Format takes points whatever unit it writes;
                // percent text needs its own target, as the reader refuses it for points.
                ASSERT_TRUE(ParseMeasurement(&back, text.data(), text.size(),
                                             unit == kZuUnitPercent ? kZuUnitPercent : kZuUnitPoints));
                // The reader keeps four places of a fraction.
                const double tolerance = unit == kZuUnitPercent ? 1e-6 : 1e-4 * PointsPerUnit(unit);
                // One step in the fourth decimal is worth more in a larger unit: for inches, 1e-4
                // * 72 = 0.0072 points. For percent it is 1e-4 / 100 = 1e-6.
                EXPECT_NEAR(back, value, tolerance);
            }
        }
    }
}

}  // namespace
