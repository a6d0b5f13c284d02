// CellToText over every type of cell in workbooks written by openpyxl and LibreOffice, and
// DecodeOoxmlEscapes.
#include "datalink/workbook/cell_text.h"

#include <gtest/gtest.h>

#include "tests/datalink/workbook/workbook_test_support.h"

namespace {

using workbook_test::Fixture;

// Loads prepared workbooks and compares the type of each cell and the text CellToText makes of it
// with tables of expected values. A workbook has to stay alive while its sheets and cells are in
// use, so each test keeps it in a local variable. Text() gives the string as stored, while
// CellToText trims the blanks around it and applies number formats. Stored escapes pass through
// CellToText unchanged, and turning them into characters is a separate step with
// DecodeOoxmlEscapes.
xlsx::Workbook Load(const std::string& name) {
    xlsx::Workbook workbook;
    workbook_test::LoadWorkbookFile(workbook, Fixture(name));
    return workbook;
}

// An escape needs both underscores and four hex digits, and the text is read once from left to
// right. In "_x0041_x0042_" the first escape uses up the middle underscore, so the rest stays as
// "x0042_". In "_x005F_x0041_" the decoded underscore isn't looked at again, which is how a
// literal "_x0041_" can be stored. Escapes for surrogates vanish, even when something valid
// follows.
TEST(DecodeOoxmlEscapesTest, ReplacesEscapesAndLeavesTheRest) {
    const struct {
        std::string text;
        // A std::string rather than a C string, because the result for "_x0000_" is a single NUL.
        std::string decoded;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"_x000D_", "\r"},
        {"line_x000D_break", "line\rbreak"},
        {"_x0041_x0042_", "Ax0042_"},
        {"_x0041__x0042_", "AB"},
        {"_x004G_", "_x004G_"},
        {"_x41_", "_x41_"},
        {"_x0041", "_x0041"},
        {"_x", "_x"},
        {"__x0041_", "_A"},
        {"_xD800_", ""},
        {"a_xDFFF_b", "ab"},
        {"_xD800__x0041_", "A"},
        {"_x0000_", std::string(1, '\0')},
        {"_x00e9_", "\xC3\xA9"},
        {"_x20AC_", "\xE2\x82\xAC"},
        {"_xFFFF_", "\xEF\xBF\xBF"},
        {"_x005F_x0041_", "_x0041_"},
        {"x_x0009_y", "x\ty"},
    };
    for (const auto& c : cases) {
        // Decoding changes its argument, so each case works on a copy.
        std::string text = c.text;
        const std::string_view view = DecodeOoxmlEscapes(text);
        EXPECT_EQ(text, c.decoded) << c.text;
        EXPECT_EQ(view, c.decoded) << c.text;
        // The view points into the caller's string, so it is good only as long as that string
        // lives and isn't changed.
        EXPECT_EQ(view.data(), text.data());
    }
}

// Covers the cell types along with three ways of being empty. CellAt also answers for a place
// without a cell: Z99 has its reference, the type kEmpty and an empty text.
TEST(CellToTextTest, EveryTypeOfCell) {
    const xlsx::Workbook workbook = Load("types.xlsx");
    const xlsx::Worksheet sheet = workbook.Sheet(0);
    const struct {
        const char* reference;
        uint32_t column, row;
        xlsx::CellType type;
        const char* text;
    } cases[] = {
        {"A1", 1, 1, xlsx::CellType::kNumber, "42"},
        {"A2", 1, 2, xlsx::CellType::kNumber, "-7.25"},
        {"A3", 1, 3, xlsx::CellType::kNumber, "1E-20"},
        {"A4", 1, 4, xlsx::CellType::kBoolean, "TRUE"},
        {"A5", 1, 5, xlsx::CellType::kBoolean, "FALSE"},
        {"A6", 1, 6, xlsx::CellType::kInlineString, "text"},
        {"A12", 1, 12, xlsx::CellType::kEmpty, ""},  // a formula without a cached value
        {"B13", 2, 13, xlsx::CellType::kEmpty, ""},  // only a style
        {"Z99", 26, 99, xlsx::CellType::kEmpty, ""},  // no cell at all
    };
    for (const auto& c : cases) {
        const xlsx::Cell cell = sheet.CellAt(c.column, c.row);
        EXPECT_EQ(cell.Reference(), c.reference);
        EXPECT_EQ(cell.Type(), c.type) << c.reference;
        EXPECT_EQ(CellToText(cell), c.text) << c.reference;
    }
    // Dates and times, as ISO 8601 texts and as serials in date formats, show as Python's
    // datetime shows them (column C).
    for (const uint32_t row : {7u, 8u, 9u, 10u, 11u}) {
        // Column A has the date or time and column C the expected text, so the expected values
        // travel with the workbook.
        EXPECT_EQ(CellToText(sheet.CellAt(1, row)), sheet.CellAt(3, row).Text()) << "row " << row;
    }
    // The two storage forms differ in type: row 7 is a date cell and row 10 a plain number that
    // only its format makes a date. Both must still come out as their text in column C.
    EXPECT_EQ(sheet.CellAt(1, 7).Type(), xlsx::CellType::kDate);
    EXPECT_EQ(sheet.CellAt(1, 10).Type(), xlsx::CellType::kNumber);
}

// Each way of storing a string has its own type, but the text comes out by the same rules. Row 4
// holds blanks on both sides and shows as "padded"; row 9 holds a single blank and shows as
// nothing.
TEST(CellToTextTest, StringsAsTheWorkbookShowsThem) {
    const xlsx::Workbook workbook = Load("strings.xlsx");
    const xlsx::Worksheet sheet = workbook.Sheet(0);
    const struct {
        uint32_t column, row;
        xlsx::CellType type;
        std::string text;
    } cases[] = {
        {1, 1, xlsx::CellType::kSharedString, "plain"},
        {1, 2, xlsx::CellType::kSharedString, "Bold and plain"},  // rich text runs joined
        {1, 3, xlsx::CellType::kSharedString, "\xE6\x9D\xB1\xE4\xBA\xAC"},  // the phonetic run left out
        {1, 4, xlsx::CellType::kSharedString, "padded"},
        {1, 5, xlsx::CellType::kSharedString, "line_x000D_break"},  // escapes stay as stored
        {1, 6, xlsx::CellType::kSharedString, "a & b <c> \xE2\x98\xBA"},
        {1, 7, xlsx::CellType::kSharedString, "cdata <text>"},
        {1, 8, xlsx::CellType::kSharedString, ""},
        {1, 9, xlsx::CellType::kSharedString, ""},
        {2, 1, xlsx::CellType::kInlineString, "inline"},
        {3, 1, xlsx::CellType::kFormulaString, "formula text"},
        {4, 1, xlsx::CellType::kError, "#N/A"},
        {1, 10, xlsx::CellType::kSharedString, "plain"},  // cells without a reference
        {2, 10, xlsx::CellType::kNumber, "5"},
        {5, 10, xlsx::CellType::kSharedString, "Bold and plain"},
        {1, 11, xlsx::CellType::kNumber, "11"},  // a row without a number
    };
    for (const auto& c : cases) {
        const xlsx::Cell cell = sheet.CellAt(c.column, c.row);
        EXPECT_EQ(cell.Type(), c.type) << cell.Reference();
        EXPECT_EQ(CellToText(cell), c.text) << cell.Reference();
    }
    // The stored text keeps its blanks, which shows that the trimming happens in CellToText and
    // not on loading.
    EXPECT_EQ(sheet.CellAt(1, 4).Text(), "  padded  ");
    EXPECT_EQ(sheet.CellAt(1, 9).Text(), " ");
    // A copy is needed because DecodeOoxmlEscapes writes into the string it is given.
    std::string escaped(sheet.CellAt(1, 5).Text());
    EXPECT_EQ(DecodeOoxmlEscapes(escaped), "line\rbreak");
    EXPECT_TRUE(sheet.CellAt(3, 1).HasFormula());
    EXPECT_FALSE(sheet.CellAt(1, 1).HasFormula());
}

// The type follows the cached result and not the fact that there is a formula: a numeric result is
// kNumber, and only a text result is kFormulaString. HasFormula tells such cells from plain
// values. The number format applies to results too, so row 7 shows a date though its type is
// kNumber.
TEST(CellToTextTest, FormulasKeepTheResultsLibreOfficeCached) {
    if (!workbook_test::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const xlsx::Workbook workbook = Load("libreoffice/formulas.xlsx");
    const xlsx::Worksheet sheet = workbook.SheetByTitle(u"Formulas");
    const struct {
        uint32_t row;
        xlsx::CellType type;
        const char* text;
    } cases[] = {
        {1, xlsx::CellType::kNumber, "6"},
        {2, xlsx::CellType::kNumber, "0.33"},
        {3, xlsx::CellType::kFormulaString, "abcd"},
        {4, xlsx::CellType::kError, "#DIV/0!"},
        {5, xlsx::CellType::kBoolean, "TRUE"},
        {6, xlsx::CellType::kError, "#N/A"},
        {7, xlsx::CellType::kNumber, "2023-03-15"},
    };
    for (const auto& c : cases) {
        const xlsx::Cell cell = sheet.CellAt(2, c.row);
        EXPECT_TRUE(cell.HasFormula()) << cell.Reference();
        EXPECT_EQ(cell.Type(), c.type) << cell.Reference();
        EXPECT_EQ(CellToText(cell), c.text) << cell.Reference();
    }
}

TEST(CellToTextTest, NumbersWithAndWithoutAFormat) {
    // 3.5 with 0.00 and without a format.
    const xlsx::Workbook formats = Load("formats.xlsx");
    const xlsx::Worksheet table = formats.Sheet(0);
    // Without this flag the test would pass with nothing compared if the table had no row for
    // "0.00" or no value 3.5 in it.
    bool found = false;
    // Column 1 holds the format code as text and the columns after it the values shown in that
    // format, so the search first finds the row and then the column.
    for (uint32_t row = table.LowestRow(); row <= table.HighestRow() && !found; ++row) {
        if (table.CellAt(1, row).Text() != "0.00") continue;
        for (uint32_t column = 2; column <= table.HighestColumn(); ++column) {
            if (table.CellAt(column, row).Number() != 3.5) continue;
            EXPECT_TRUE(table.CellAt(column, row).HasFormat());
            EXPECT_EQ(CellToText(table.CellAt(column, row)), "3.50");
            found = true;
            break;
        }
    }
    EXPECT_TRUE(found);
    // A new workbook already has a sheet at index 0, and a cell set there has no format, so 3.5
    // shows without the second decimal.
    xlsx::Workbook fresh;
    xlsx::Cell cell = fresh.Sheet(0).CellAt(1, 1);
    cell.SetNumber(3.5);
    EXPECT_FALSE(cell.HasFormat());
    EXPECT_EQ(CellToText(cell), "3.5");
    cell.SetText("  blanks around \t\r\n");
    // SetText stores the carriage return as an escape. Trimming from the end takes the line feed
    // and then stops at the escape, which also keeps the tab before it.
    EXPECT_EQ(CellToText(cell), "blanks around \t_x000D_");  // a stored escape is no blank
    cell.SetText("\v\f x \v\f");
    // Vertical tab and form feed become escapes as well. They stand at both ends, so the blanks
    // around the "x" are inside the text and stay.
    EXPECT_EQ(CellToText(cell), "_x000B__x000C_ x _x000B__x000C_");
}

// The base date belongs to the workbook, so CellToText has to take it from there: the same serial
// gives a date 1,462 days later than on the 1900 calendar. Column B holds the expected text for
// column A.
TEST(CellToTextTest, DatesOnThe1904CalendarShowFourYearsAndADayLater) {
    const xlsx::Workbook workbook = Load("dates1904.xlsx");
    EXPECT_EQ(workbook.GetBaseDate(), xlsx::BaseDate::k1904);
    const xlsx::Worksheet sheet = workbook.Sheet(0);
    for (uint32_t row = 1; row <= sheet.HighestRow(); ++row) {
        EXPECT_EQ(CellToText(sheet.CellAt(1, row)), sheet.CellAt(2, row).Text()) << "row " << row;
    }
    // 45000 is 2027-03-16 there and 2023-03-15 on the 1900 calendar.
    EXPECT_EQ(sheet.CellAt(1, 6).Number(), 45000);
    EXPECT_EQ(CellToText(sheet.CellAt(1, 6)), "2027-03-16");
    EXPECT_EQ(xlsx::NumberFormat("yyyy-mm-dd").Format(45000, xlsx::BaseDate::k1900), "2023-03-15");
}

}  // namespace
