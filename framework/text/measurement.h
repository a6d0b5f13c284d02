// Lengths written with a unit: reading a small left-to-right expression of numbers with unit
// words, and writing a length in points as text in a chosen unit.
#pragma once

#include <cstddef>
#include <cstdint>

enum ZuMeasureUnit : int32_t {
    kZuUnitNone = 0,  // the caller's unit
    kZuUnitAgates = 1,
    kZuUnitCiceros = 2,
    kZuUnitMillimetres = 3,
    kZuUnitCentimetres = 4,
    kZuUnitInches = 5,
    kZuUnitPoints = 6,
    kZuUnitPicas = 7,
    kZuUnitPercent = 8,
};

// Points in one unit; 0 for a code that is no unit.
double PointsPerUnit(ZuMeasureUnit unit);

// Terms are numbers with an optional unit word ("ag", "c", "mm", "cm", a double quote or
// U+201C/U+201D for inches, "pt", "p", "%"; letters in any case), combined strictly from left
// to right by + - * /. Picas and ciceros have a compound form N p M / N c M: N units and M
// twelfths of a unit (points for picas; for ciceros a twelfth of a cicero, 1.0753 points,
// as the Didot point is a twelfth of the cicero). A percentage is read only into percent and
// is then divided by 100. True with the value in the target unit; false, value untouched,
// for malformed text.
[[nodiscard]] bool ParseMeasurement(double* value, const char16_t* text, std::size_t count, ZuMeasureUnit target);

// Writes a length given in points in the unit, with decimalPlaces places (at most 8; 0 means 3,
// or 1 for percent), trailing zeros dropped and decimalCharacter before them (0 means '.');
// picas and ciceros in their compound form. Cut to the capacity; returns the buffer.
char16_t* FormatMeasurement(char16_t* buffer, std::size_t capacity, double points, ZuMeasureUnit unit,
                            int32_t decimalPlaces, char16_t decimalCharacter);
