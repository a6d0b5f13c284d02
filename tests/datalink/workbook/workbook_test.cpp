// Workbooks, sheets and cells: reading workbooks written by openpyxl and LibreOffice, sheet
// titles, new sheets and workbooks, writing cells, and saved workbooks as openpyxl,
// LibreOffice and Python's zipfile read them back (values, types, and the bytes of every part
// that was not changed).
#include "datalink/workbook/workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "tests/datalink/workbook/workbook_test_support.h"

namespace {

using workbook_test::Fixture;
using workbook_test::Sandbox;

// The workbook comes back by value, and an xlsx::Error from the load is not caught here. The tests
// that call this have no handler either, so an unreadable fixture ends the test at that point.
xlsx::Workbook Load(const std::filesystem::path& path) {
    xlsx::Workbook workbook;
    workbook_test::LoadWorkbookFile(workbook, path);
    return workbook;
}

// Turns a refusal into text that a test can search. The action takes no arguments, so callers
// capture the sheet or workbook by reference in a lambda. An exception of another type passes
// through and fails the test.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const xlsx::Error& error) {
        return error.what();
    }
    // Reached when the action did not throw. None of the fragments that the tests look for occurs
    // in this text, so a missing error fails the search and shows up in the failure message.
    return "(no error)";
}

// ---- Reading ----

TEST(WorkbookTest, ReadsCellsOfEveryType) {
    const xlsx::Workbook workbook = Load(Fixture("types.xlsx"));
    const xlsx::Worksheet sheet = workbook.Sheet(0);
    EXPECT_EQ(sheet.TitleUtf8(), "Types");
    EXPECT_EQ(sheet.CellAt(1, 1).Number(), 42);
    EXPECT_EQ(sheet.CellAt(1, 2).Number(), -7.25);
    EXPECT_EQ(sheet.CellAt(1, 4).Number(), 1);
    EXPECT_EQ(sheet.CellAt(1, 5).Number(), 0);
    EXPECT_EQ(sheet.CellAt(1, 6).Text(), "text");
    // Asking a cell for the kind of value it does not hold is no error: a text cell gives the
    // number 0, and the number cell on the next line gives an empty text.
    EXPECT_EQ(sheet.CellAt(1, 6).Number(), 0);
    EXPECT_EQ(sheet.CellAt(1, 1).Text(), "");
    // An ISO 8601 date reads as its serial and keeps its text.
    EXPECT_EQ(sheet.CellAt(1, 7).Text(), "2023-03-15T18:30:05");
    // Serial 45000 is 2023-03-15 when counting from the 1900 base date. 18:30:05 is 66,605
    // seconds, about 0.77089 of a day. That fraction has no exact binary form, hence the
    // tolerance.
    EXPECT_NEAR(sheet.CellAt(1, 7).Number(), 45000 + (18 * 3600 + 30 * 60 + 5) / 86400.0, 1e-9);
    EXPECT_EQ(sheet.CellAt(1, 8).Number(), 36525);
    EXPECT_DOUBLE_EQ(sheet.CellAt(1, 9).Number(), 0.5 + 1.0 / 48);
    // A formula without a cached value, and a cell with only a style.
    EXPECT_TRUE(sheet.CellAt(1, 12).HasFormula());
    EXPECT_TRUE(sheet.CellAt(1, 12).Exists());
    // B13 holds a style and no value. It counts as a cell for HasCell and HasFormat, while B12
    // below has no cell at all and answers with the defaults: it does not exist and its style
    // index is 0.
    EXPECT_TRUE(sheet.HasCell(2, 13));
    EXPECT_TRUE(sheet.CellAt(2, 13).HasFormat());
    EXPECT_EQ(sheet.CellAt(2, 13).Format().Code(), "0.00");
    EXPECT_FALSE(sheet.HasCell(2, 12));
    EXPECT_FALSE(sheet.CellAt(2, 12).Exists());
    EXPECT_FALSE(sheet.CellAt(2, 12).HasFormat());
    EXPECT_EQ(sheet.CellAt(2, 12).StyleIndex(), 0u);
    // The used range counts cells with values or formulas, not the cell with only a style.
    EXPECT_TRUE(sheet.HasCells());
    EXPECT_EQ(sheet.LowestRow(), 1u);
    // The last row is 12, from the formula in A12, although that formula has no cached value. B13
    // would make it 13 if a style alone counted.
    EXPECT_EQ(sheet.HighestRow(), 12u);
    EXPECT_EQ(sheet.LowestColumn(), 1u);
    EXPECT_EQ(sheet.HighestColumn(), 3u);
    // One past HighestRow, so 12 gives 13. A row appended here would share row 13 with the styled
    // cell B13.
    EXPECT_EQ(sheet.NextRow(), 13u);
    EXPECT_EQ(workbook.GetBaseDate(), xlsx::BaseDate::k1900);
}

TEST(WorkbookTest, SheetsActiveSheetAndTitle) {
    const xlsx::Workbook workbook = Load(Fixture("sheets.xlsx"));
    ASSERT_EQ(workbook.SheetCount(), 4u);
    const char16_t* titles[] = {u"First", u"Second", u"Chart", u"Third"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(workbook.Sheet(i).Title(), titles[i]);
        // Position, title and handle have to name the same sheet: IndexOf undoes Sheet(i), and the
        // handle found by title compares equal to the one found by position.
        EXPECT_EQ(workbook.IndexOf(workbook.Sheet(i)), i);
        EXPECT_TRUE(workbook.HasSheet(titles[i]));
        EXPECT_EQ(workbook.SheetByTitle(titles[i]), workbook.Sheet(i));
    }
    // A sheet that is not a worksheet still takes an index and a title. Reading it shows no cells,
    // while writing to it throws, as the last line of this test checks.
    EXPECT_FALSE(workbook.Sheet(2).IsWorksheet());
    EXPECT_FALSE(workbook.Sheet(2).HasCells());
    EXPECT_TRUE(workbook.Sheet(3).IsWorksheet());
    // The active index counts sheets of both kinds. Third is at 3 because the chart sheet before
    // it takes 2; counting worksheets alone would give 2.
    EXPECT_EQ(workbook.ActiveSheetIndex(), 3u);
    EXPECT_EQ(workbook.ActiveSheet().Title(), u"Third");
    EXPECT_EQ(CellToText(workbook.ActiveSheet().CellAt(3, 2)), "three");
    EXPECT_EQ(workbook.Sheet(1).LowestRow(), 1u);
    EXPECT_EQ(workbook.Sheet(1).HighestRow(), 3u);
    EXPECT_EQ(workbook.Sheet(1).HighestColumn(), 2u);
    // Titles are matched exactly.
    EXPECT_FALSE(workbook.HasSheet(u"third"));
    EXPECT_FALSE(workbook.HasSheet(u""));
    EXPECT_NE(MessageOf([&] { workbook.SheetByTitle(u"third"); }).find("no sheet titled"), std::string::npos);
    // Indexes run from 0 to SheetCount() - 1, so with four sheets 4 is the first one refused.
    EXPECT_THROW(workbook.Sheet(4), xlsx::Error);
    EXPECT_EQ(workbook.Title(), u"Catalogue workbook");
    EXPECT_THROW(workbook.Sheet(2).CellAt(1, 1).SetText("x"), xlsx::Error);
}

TEST(WorkbookTest, ANewWorkbook) {
    xlsx::Workbook workbook;
    ASSERT_EQ(workbook.SheetCount(), 1u);
    EXPECT_EQ(workbook.Sheet(0).Title(), u"Sheet1");
    EXPECT_EQ(workbook.ActiveSheetIndex(), 0u);
    EXPECT_FALSE(workbook.Sheet(0).HasCells());
    // Rows are numbered from 1, so 0 can stand for "no cells". It also makes NextRow come out
    // right for an empty sheet: 0 + 1 is row 1.
    EXPECT_EQ(workbook.Sheet(0).LowestRow(), 0u);
    EXPECT_EQ(workbook.Sheet(0).NextRow(), 1u);
    EXPECT_EQ(workbook.GetBaseDate(), xlsx::BaseDate::k1900);
    EXPECT_EQ(workbook.Title(), u"");
}

TEST(WorkbookTest, CellsOutsideASheetAndValuesItCannotHold) {
    xlsx::Workbook workbook;
    const xlsx::Worksheet sheet = workbook.Sheet(0);
    // Columns run from 1 to 16,384 and rows from 1 to 1,048,576. These four calls step just
    // outside each end, and CellAt itself throws, before a value is written.
    EXPECT_THROW(sheet.CellAt(0, 1), xlsx::Error);
    EXPECT_THROW(sheet.CellAt(1, 0), xlsx::Error);
    EXPECT_THROW(sheet.CellAt(16385, 1), xlsx::Error);
    EXPECT_THROW(sheet.CellAt(1, 1048577), xlsx::Error);
    // The far corner is still inside. In letters, X is 24, F is 6 and D is 4, so XFD is 24 * 676 +
    // 6 * 26 + 4 = 16,384.
    xlsx::Cell last = sheet.CellAt(16384, 1048576);
    EXPECT_EQ(last.Reference(), "XFD1048576");
    last.SetNumber(1);
    // The used range follows a write at once, with no save in between.
    EXPECT_EQ(sheet.HighestRow(), 1048576u);
    xlsx::Cell cell = sheet.CellAt(1, 1);
    // A NaN or an infinity has no form as a number in a sheet, so it is refused when it is set and
    // not later during a save.
    EXPECT_THROW(cell.SetNumber(std::nan("")), xlsx::Error);
    EXPECT_THROW(cell.SetNumber(HUGE_VAL), xlsx::Error);
    // 0xC3 starts a two-byte UTF-8 sequence, and here the text ends before the second byte.
    EXPECT_THROW(cell.SetText("\xC3"), xlsx::Error);
    EXPECT_THROW(cell.SetText("\xED\xA0\x80"), xlsx::Error);  // a surrogate
    EXPECT_THROW(cell.SetText(std::string(32768, 'x')), xlsx::Error);
    EXPECT_FALSE(cell.Exists());  // refused values leave no cell
    // 32,767 is the longest text a cell takes; the refused text above is one longer.
    cell.SetText(std::string(32767, 'x'));
    EXPECT_EQ(cell.Text().size(), 32767u);
    EXPECT_THROW(cell.SetText(std::string(32766, 'x') + "\xF0\x9F\x98\x80"), xlsx::Error);  // 32,768 units
    // The limit counts UTF-16 units, not bytes or characters. The emoji is 4 bytes in UTF-8 but 2
    // units, so 32,765 + 2 = 32,767 just fits, although the string is 32,769 bytes long.
    cell.SetText(std::string(32765, 'x') + "\xF0\x9F\x98\x80");
}

// ---- Sheet titles ----

TEST(WorkbookTest, SheetTitlesThatAreRefused) {
    xlsx::Workbook workbook;
    workbook.CreateSheet().SetTitle(u"Prices");
    // This title has accented letters, so the refusal of its other-case spelling in the table
    // below shows that titles are compared without case beyond ASCII as well.
    workbook.CreateSheet().SetTitle(u"\u00C9t\u00E9");
    xlsx::Worksheet sheet = workbook.Sheet(0);
    // Each message is a fragment and not the full text. It has to be specific enough to show that
    // the title was refused for the intended reason.
    const struct {
        std::u16string title;
        const char* message;
    } refused[] = {
        {u"", "can’t be empty"},
        {std::u16string(32, u'x'), "longer than 31"},
        {u"a[b", "[ ] : * ? / \\"},
        {u"a]b", "[ ] : * ? / \\"},
        {u"a:b", "[ ] : * ? / \\"},
        {u"a*b", "[ ] : * ? / \\"},
        {u"a?b", "[ ] : * ? / \\"},
        {u"a/b", "[ ] : * ? / \\"},
        {u"a\\b", "[ ] : * ? / \\"},
        {u"'quoted", "apostrophe"},
        {u"quoted'", "apostrophe"},
        {u"prices", "‘Prices’ already exists"},
        {u"PRICES", "‘Prices’ already exists"},
        {u"\u00E9T\u00C9", "already exists"},
        {std::u16string(1, char16_t(0xD800)), "valid Unicode"},
    };
    for (const auto& r : refused) {
        const std::string message = MessageOf([&] { sheet.SetTitle(r.title); });
        EXPECT_NE(message.find(r.message), std::string::npos) << message;
        // A refused title leaves the old one in place. That also keeps the cases independent,
        // since each one starts again from Sheet1.
        EXPECT_EQ(sheet.Title(), u"Sheet1");
    }
    // The titles are set one after another on the same sheet, so their order matters. Going from
    // Sheet1 to sheet1 shows that a sheet does not clash with its own title when just the case
    // changes. 31 characters is the longest title accepted, and an apostrophe is allowed away from
    // the ends.
    const std::u16string accepted[] = {std::u16string(31, u'x'), u"O'Brien", u"Price list (2024)", u"Sheet1",
                                       u"sheet1", u"\u6771\u4EAC & <co>"};
    for (const std::u16string& title : accepted) {
        sheet.SetTitle(title);
        EXPECT_EQ(sheet.Title(), title);
        EXPECT_TRUE(workbook.HasSheet(title));
    }
}

TEST(WorkbookTest, CreatedSheetsTakeFreeTitlesAndParts) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("sheets.xlsx"));
    const xlsx::Worksheet fifth = workbook.CreateSheet();
    // The number starts from the new count of sheets and not from the titles in use: four sheets
    // are there, none of them called SheetN, and the fifth becomes Sheet5.
    EXPECT_EQ(fifth.Title(), u"Sheet5");
    EXPECT_EQ(workbook.IndexOf(fifth), 4u);
    // Takes the title that the next new sheet would get. With Sheet6 in use, CreateSheet has to
    // move on to Sheet7.
    workbook.Sheet(0).SetTitle(u"Sheet6");
    const xlsx::Worksheet sixth = workbook.CreateSheet();
    EXPECT_EQ(sixth.Title(), u"Sheet7");
    // The handle is const, so a copy of it is used for writing. Both refer to the same sheet of
    // the workbook, which is why the text is found under Sheet7 below.
    xlsx::Worksheet(sixth).CellAt(2, 2).SetText("in the new sheet");
    workbook_test::SaveWorkbookFile(workbook, sandbox / "sheets.xlsx");

    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "sheets.xlsx", sandbox / "out.txt");
    const std::vector<std::string> titles = {"Sheet6", "Second", "Chart", "Third", "Sheet5", "Sheet7"};
    EXPECT_EQ(view.sheets, titles);
    // Creating sheets does not change which one is active: it is still Third, at index 3.
    EXPECT_EQ(view.active, 3u);
    // The view keys its cells by sheet title and reference. Each entry is a pair: a type code,
    // where "s" is a text, "n" a number and "f" a formula, and then the value as text.
    EXPECT_EQ(view.cells.at("Sheet7!B2"), std::make_pair(std::string("s"), std::string("in the new sheet")));
    EXPECT_EQ(view.cells.at("Sheet6!A1").second, "one");

    const xlsx::Workbook again = Load(sandbox / "sheets.xlsx");
    ASSERT_EQ(again.SheetCount(), 6u);
    EXPECT_EQ(again.Sheet(5).Title(), u"Sheet7");
    EXPECT_EQ(CellToText(again.Sheet(5).CellAt(2, 2)), "in the new sheet");
    // Sheet5 never got a cell, yet it must be saved as a part of its own and load again as an
    // empty sheet.
    EXPECT_FALSE(again.Sheet(4).HasCells());
    // The new parts took names the package did not have.
    const auto parts = workbook_test::PartDigests(sandbox / "sheets.xlsx", sandbox / "parts.txt");
    // Three more parts: the two new worksheets, and the list of shared strings that the written
    // text calls for. Both calls may use the same scratch file because the first result is already
    // held in parts.
    EXPECT_EQ(parts.size(), workbook_test::PartDigests(Fixture("sheets.xlsx"), sandbox / "parts.txt").size() + 3);
}

// ---- Writing ----

struct Written {
    // The reference and the column and row name the same cell twice and must agree: openpyxl's
    // view is looked up by reference, the workbook's own cells by column and row.
    const char* reference;
    uint32_t column, row;
    // Chooses the field that counts: value when true, text when false. The other field is ignored.
    bool number;
    std::string text;
    double value;
};

// One table feeds the writer and both checkers, so they can't drift apart. Adding a line to it
// also changes the string counts, the highest row and column and the dimension that
// WrittenValuesReadBackHereAndInOpenpyxl expects.
const std::vector<Written>& WrittenValues() {
    static const std::vector<Written> values = {
        {"A1", 1, 1, false, "key", 0},
        {"B1", 2, 1, false, "price", 0},
        {"A2", 1, 2, false, "A-1", 0},
        {"B2", 2, 2, true, "", 12.5},
        {"A3", 1, 3, false, "<&> \"quoted\" 'single'", 0},
        {"B3", 2, 3, true, "", -0.0},
        {"A4", 1, 4, false, "  leading and trailing  ", 0},
        {"B4", 2, 4, true, "", 1e20},
        {"A5", 1, 5, false, "literal _x0041_ stays", 0},
        {"B5", 2, 5, true, "", 1e-20},
        {"A6", 1, 6, false, "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 caf\xC3\xA9", 0},
        {"B6", 2, 6, true, "", 0.1},
        {"A7", 1, 7, false, "tab\tand\nline", 0},
        {"B7", 2, 7, true, "", 123456789012345678.0},
        {"C9", 3, 9, false, "key", 0},  // a text already in the shared strings
        {"Z9", 26, 9, true, "", -1234.5678},
        {"AB1", 28, 1, false, "", 0},   // the empty text
    };
    return values;
}

// The handle is passed by value, but the writes reach the caller's sheet. The table ends with AB1
// after cells in row 9, so a cell also has to find its place in a row that was written earlier.
void WriteValues(xlsx::Worksheet sheet) {
    for (const Written& w : WrittenValues()) {
        if (w.number) {
            sheet.CellAt(w.column, w.row).SetNumber(w.value);
        } else {
            sheet.CellAt(w.column, w.row).SetText(w.text);
        }
    }
}

// Used both before a save and after loading again, so a cell must have the same type and value in
// memory as it has once read from a package.
void ExpectValuesRead(const xlsx::Worksheet& sheet) {
    for (const Written& w : WrittenValues()) {
        const xlsx::Cell cell = sheet.CellAt(w.column, w.row);
        if (w.number) {
            EXPECT_EQ(cell.Type(), xlsx::CellType::kNumber) << w.reference;
            // An exact comparison: numbers such as 0.1 must be written with enough digits to come
            // back as the same double. -0.0 and 0.0 compare equal, so the sign of a zero is not
            // checked.
            EXPECT_EQ(cell.Number(), w.value) << w.reference;
        } else {
            EXPECT_EQ(cell.Type(), xlsx::CellType::kSharedString) << w.reference;
            // Text() gives the stored form, in which "literal _x0041_ stays" reads "literal
            // _x005F_x0041_ stays". Decoding changes its argument, so it works on a copy.
            std::string text(cell.Text());
            EXPECT_EQ(DecodeOoxmlEscapes(text), w.text) << w.reference;
        }
    }
}

void ExpectValuesInOpenpyxl(const workbook_test::OpenpyxlView& view, const std::string& sheet) {
    for (const Written& w : WrittenValues()) {
        const std::string place = sheet + "!" + w.reference;
        // Checked first because at() throws for a missing key. A failed ASSERT leaves just this
        // helper, and the test that called it goes on.
        ASSERT_EQ(view.cells.count(place), 1u) << place;
        const auto& [type, value] = view.cells.at(place);
        if (w.number) {
            EXPECT_EQ(type, "n") << place;
            EXPECT_EQ(std::stod(value), w.value) << place;
        } else {
            EXPECT_EQ(type, "s") << place;
            // Compared without decoding, unlike in ExpectValuesRead: the view already holds the
            // text with its escapes resolved.
            EXPECT_EQ(value, w.text) << place;
        }
    }
}

TEST(WorkbookTest, WrittenValuesReadBackHereAndInOpenpyxl) {
    Sandbox sandbox;
    xlsx::Workbook workbook;
    WriteValues(workbook.Sheet(0));
    xlsx::Worksheet data = workbook.CreateSheet();
    data.SetTitle(u"Data");
    WriteValues(data);
    // Checks the cells before the save, so a failure here points to the writing of cells, and one
    // after loading to the package.
    ExpectValuesRead(workbook.Sheet(0));
    EXPECT_EQ(workbook.Sheet(0).LowestColumn(), 1u);
    EXPECT_EQ(workbook.Sheet(0).HighestColumn(), 28u);
    EXPECT_EQ(workbook.Sheet(0).HighestRow(), 9u);
    workbook_test::SaveWorkbookFile(workbook, sandbox / "written.xlsx");

    const xlsx::Workbook again = Load(sandbox / "written.xlsx");
    ASSERT_EQ(again.SheetCount(), 2u);
    ExpectValuesRead(again.Sheet(0));
    ExpectValuesRead(again.SheetByTitle(u"Data"));
    EXPECT_EQ(again.Sheet(0).HighestColumn(), 28u);

    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "written.xlsx", sandbox / "out.txt");
    EXPECT_EQ(view.sheets, (std::vector<std::string>{"Sheet1", "Data"}));
    ExpectValuesInOpenpyxl(view, "Sheet1");
    ExpectValuesInOpenpyxl(view, "Data");
    // Both sheets share one list of texts: "key" is stored once.
    const std::string strings = workbook_test::PartBytes(sandbox / "written.xlsx", "xl/sharedStrings.xml", sandbox / "sst");
    // The table has 10 texts, and two sheets make 20 references. "key" stands in both A1 and C9,
    // which leaves 9 different texts, the empty one included.
    EXPECT_NE(strings.find("count=\"20\" uniqueCount=\"9\""), std::string::npos) << strings;
    const std::string sheet = workbook_test::PartBytes(sandbox / "written.xlsx", "xl/worksheets/sheet1.xml", sandbox / "sh");
    // The dimension is the box around all the cells: column AB comes from AB1 and row 9 from C9
    // and Z9. AB9 itself is empty.
    EXPECT_NE(sheet.find("<dimension ref=\"A1:AB9\"/>"), std::string::npos) << sheet;
}

TEST(WorkbookTest, ControlCharactersAreStoredAsEscapes) {
    Sandbox sandbox;
    xlsx::Workbook workbook;
    xlsx::Cell cell = workbook.Sheet(0).CellAt(1, 1);
    // The literal is split after \x01 and \x1F because a hex escape takes all the hex digits that
    // follow: "\x01b" would be one character. The three bytes at its end are U+FFFE.
    const std::string text = std::string("a\x01" "b\rc\x1F" "d\xEF\xBF\xBE") + "_x0041_";
    cell.SetText(text);
    // The carriage return is escaped because an XML parser turns a bare one into a line feed. The
    // literal _x0041_ gets its underscore escaped as _x005F_, otherwise decoding would turn it
    // into the letter A.
    EXPECT_EQ(cell.Text(), "a_x0001_b_x000D_c_x001F_d_xFFFE__x005F_x0041_");
    workbook_test::SaveWorkbookFile(workbook, sandbox / "escapes.xlsx");
    const xlsx::Workbook again = Load(sandbox / "escapes.xlsx");
    std::string stored(again.Sheet(0).CellAt(1, 1).Text());
    EXPECT_EQ(DecodeOoxmlEscapes(stored), text);
    // The part is XML that openpyxl reads.
    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "escapes.xlsx", sandbox / "out.txt");
    EXPECT_EQ(view.cells.count("Sheet1!A1"), 1u);
}

TEST(WorkbookTest, AReplacedCellKeepsItsStyleAndLosesItsFormula) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("types.xlsx"));
    xlsx::Worksheet sheet = workbook.Sheet(0);
    const uint32_t style = sheet.CellAt(1, 10).StyleIndex();
    // Without a style other than 0 the comparisons below would prove nothing, since a cell that
    // lost its style would also read 0.
    ASSERT_NE(style, 0u);
    sheet.CellAt(1, 10).SetNumber(45001.5);  // yyyy-mm-dd hh:mm
    sheet.CellAt(2, 13).SetNumber(2);         // 0.00, a cell that had only its style
    sheet.CellAt(1, 12).SetNumber(3);         // =1+1
    sheet.CellAt(1, 6).SetNumber(4);          // a text becomes a number
    sheet.CellAt(1, 1).SetText("42 as text");
    // Serial 45000 is 2023-03-15, so 45001.5 is noon on the next day. That it shows as a date at
    // all means the number format outlived the old value.
    EXPECT_EQ(CellToText(sheet.CellAt(1, 10)), "2023-03-16 12:00");
    EXPECT_EQ(sheet.CellAt(1, 10).StyleIndex(), style);
    EXPECT_FALSE(sheet.CellAt(1, 12).HasFormula());
    // B13 now has a value, so it enters the used range and moves the last row from 12 to 13.
    EXPECT_EQ(sheet.HighestRow(), 13u);
    workbook_test::SaveWorkbookFile(workbook, sandbox / "types.xlsx");

    const xlsx::Workbook again = Load(sandbox / "types.xlsx");
    const xlsx::Worksheet read = again.Sheet(0);
    EXPECT_EQ(CellToText(read.CellAt(1, 10)), "2023-03-16 12:00");
    EXPECT_EQ(read.CellAt(1, 10).StyleIndex(), style);
    EXPECT_EQ(CellToText(read.CellAt(2, 13)), "2.00");
    EXPECT_FALSE(read.CellAt(1, 12).HasFormula());
    EXPECT_EQ(read.CellAt(1, 12).Number(), 3);
    EXPECT_EQ(read.CellAt(1, 6).Type(), xlsx::CellType::kNumber);
    EXPECT_EQ(CellToText(read.CellAt(1, 1)), "42 as text");
    EXPECT_EQ(CellToText(read.CellAt(1, 7)), "2023-03-15 18:30:05");  // untouched cells as they were

    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "types.xlsx", sandbox / "out.txt");
    // The view prints numbers as floats, so the 3 that was written appears as "3.0".
    EXPECT_EQ(view.cells.at("Types!A12"), std::make_pair(std::string("n"), std::string("3.0")));
    EXPECT_EQ(view.cells.at("Types!B13"), std::make_pair(std::string("n"), std::string("2.0")));
    EXPECT_EQ(view.cells.at("Types!A1"), std::make_pair(std::string("s"), std::string("42 as text")));
}

TEST(WorkbookTest, SharedStringCountsFollowTheCells) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("strings.xlsx"));
    xlsx::Worksheet sheet = workbook.Sheet(0);
    sheet.CellAt(2, 5).SetText("new");    // a new text
    sheet.CellAt(2, 6).SetText("plain");  // a plain text the list has: shared again
    sheet.CellAt(2, 7).SetText("Bold and plain");  // the same letters as a rich text: a new item
    // This takes one reference away but no item: the list still holds its 9 old items next to the
    // 2 new ones.
    sheet.CellAt(1, 4).SetNumber(1);      // a shared text replaced by a number
    workbook_test::SaveWorkbookFile(workbook, sandbox / "strings.xlsx");

    const std::string strings = workbook_test::PartBytes(sandbox / "strings.xlsx", "xl/sharedStrings.xml", sandbox / "sst");
    // 10 references + 3 written - 1 replaced; 9 items + 2 new ones.
    EXPECT_NE(strings.find("count=\"12\" uniqueCount=\"11\""), std::string::npos) << strings;
    // New items go to the end of the list in the order they were written. Cells refer to items by
    // position, so the old ones must not move. "plain" added no item.
    EXPECT_NE(strings.find("<si><t>new</t></si><si><t>Bold and plain</t></si></sst>"), std::string::npos) << strings;
    const xlsx::Workbook again = Load(sandbox / "strings.xlsx");
    EXPECT_EQ(CellToText(again.Sheet(0).CellAt(2, 6)), "plain");
    EXPECT_EQ(CellToText(again.Sheet(0).CellAt(2, 7)), "Bold and plain");
    // A2 still points at the rich text item. Had the plain copy replaced it, the text would read
    // the same but the formatting would be lost.
    EXPECT_EQ(CellToText(again.Sheet(0).CellAt(1, 2)), "Bold and plain");
    EXPECT_EQ(CellToText(again.Sheet(0).CellAt(1, 4)), "1");
}

TEST(WorkbookTest, RowsAndCellsGoInOrderAmongThoseOfOtherProducers) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("edits.xlsx"));
    xlsx::Worksheet sheet = workbook.Sheet(0);
    EXPECT_EQ(CellToText(sheet.CellAt(1, 1)), "zero");
    EXPECT_EQ(CellToText(sheet.CellAt(1, 2)), "2");
    EXPECT_TRUE(sheet.CellAt(1, 2).Exists());
    sheet.CellAt(1, 2).SetText("two");   // a cell without a reference
    sheet.CellAt(3, 1).SetNumber(3);     // beyond the row's spans
    sheet.CellAt(3, 3).SetNumber(33);    // into a row written <row/>
    sheet.CellAt(1, 4).SetText("four");  // a new row between rows (and after the comment)
    sheet.CellAt(1, 5).SetText("A5");    // a new cell before the row's first
    sheet.CellAt(2, 7).SetNumber(7);     // a new row at the end
    // The write to B7 made 7 the last row, so the next free one is 8, before any save.
    EXPECT_EQ(sheet.NextRow(), 8u);
    workbook_test::SaveWorkbookFile(workbook, sandbox / "edits.xlsx");

    const std::string xml = workbook_test::PartBytes(sandbox / "edits.xlsx", "xl/worksheets/sheet1.xml", sandbox / "part");
    // Both calls use the same scratch path, one after the other; the first result is already held
    // in xml.
    const std::string original = workbook_test::PartBytes(Fixture("edits.xlsx"), "xl/worksheets/sheet1.xml", sandbox / "part");
    // Byte-order mark, line ends, indentation, the comment and the end of the part are kept.
    EXPECT_EQ(xml.substr(0, 3), "\xEF\xBB\xBF");
    // The comment contains something that looks like a row 4. It must not be taken for one: the
    // real row 4 is still inserted, and the comment stays byte for byte.
    EXPECT_NE(xml.find("    <!-- a comment <x:row r=\"4\"/> -->\r\n"), std::string::npos) << xml;
    const std::string tail = original.substr(original.find("</x:sheetData>"));
    EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);
    // Column C comes from C1 and C3, and row 7 from the new B7.
    EXPECT_NE(xml.find("<x:dimension ref=\"A1:C7\"/>"), std::string::npos) << xml;
    // C1 lies outside the old spans, so the row's attribute has to grow to take in column 3.
    EXPECT_NE(xml.find("<x:row r=\"1\" spans=\"1:3\">"), std::string::npos) << xml;
    // An empty <x:row/> has no place for a cell, so it is opened up and given an end tag. The new
    // elements carry the x: prefix that the part uses.
    EXPECT_NE(xml.find("<x:row r=\"3\" spans=\"2:3\"><x:c r=\"C3\"><x:v>33</x:v></x:c></x:row>"), std::string::npos) << xml;
    // B1 was not written to, so it keeps its indentation and line end although C1 was added to the
    // same row.
    EXPECT_NE(xml.find("      <x:c r=\"B1\" s=\"0\"><x:v>1.5</x:v></x:c>\r\n"), std::string::npos) << xml;

    const xlsx::Workbook again = Load(sandbox / "edits.xlsx");
    const xlsx::Worksheet read = again.Sheet(0);
    const struct {
        uint32_t column, row;
        const char* text;
    } cells[] = {{1, 1, "zero"}, {2, 1, "1.5"},  {3, 1, "3"},    {1, 2, "two"}, {3, 3, "33"},
                 {1, 4, "four"}, {1, 5, "A5"}, {2, 5, "five"}, {2, 7, "7"}};
    for (const auto& c : cells) EXPECT_EQ(CellToText(read.CellAt(c.column, c.row)), c.text) << c.column << "," << c.row;

    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "edits.xlsx", sandbox / "out.txt");
    EXPECT_EQ(view.cells.at("Edits!A2").second, "two");
    EXPECT_EQ(view.cells.at("Edits!C3").second, "33.0");
    EXPECT_EQ(view.cells.at("Edits!A4").second, "four");
    EXPECT_EQ(view.cells.at("Edits!B5").second, "five");
    EXPECT_EQ(view.cells.at("Edits!B7").second, "7.0");
}

TEST(WorkbookTest, LargeSheetsAndStringListsAreReadInChunks) {
    // About 7 MiB of sheet and 5 MiB of texts: both are read in several chunks.
    constexpr uint32_t kRows = 60000;
    // Each row gets a text of its own, so each is a separate shared string, and the row number in
    // it shows at once when a cell points at the wrong item.
    const auto text = [](uint32_t row) { return "text of row " + std::to_string(row) + std::string(60, '.'); };
    xlsx::Workbook workbook;
    xlsx::Worksheet sheet = workbook.Sheet(0);
    for (uint32_t row = 1; row <= kRows; ++row) {
        sheet.CellAt(1, row).SetText(text(row));
        sheet.CellAt(2, row).SetNumber(row);
        // One item that 60,000 cells refer to, next to 60,000 items used once each.
        sheet.CellAt(3, row).SetText("same");
    }
    xlsx::Workbook loaded;
    loaded.LoadFromMemory(workbook.SaveToMemory());
    xlsx::Worksheet read = loaded.Sheet(0);
    EXPECT_EQ(read.HighestRow(), kRows);
    for (uint32_t row = 1; row <= kRows; ++row) {
        // ASSERT stops at the first wrong row; EXPECT could print up to 60,000 failures.
        ASSERT_EQ(read.CellAt(1, row).Text(), text(row)) << row;
        ASSERT_EQ(read.CellAt(2, row).Number(), row) << row;
        ASSERT_EQ(read.CellAt(3, row).Text(), "same") << row;
    }
    // Changes in every chunk land where they belong.
    for (uint32_t row = 1; row <= kRows; row += 7919) read.CellAt(2, row).SetText("changed " + std::to_string(row));
    // A new column in a new row, 60,001. It is what makes NextRow 60,002, or kRows + 2, at the end
    // of the test.
    read.CellAt(4, kRows + 1).SetNumber(1);
    xlsx::Workbook again;
    again.LoadFromMemory(loaded.SaveToMemory());
    for (uint32_t row = 1; row <= kRows; ++row) {
        // Must match the step of the loop that made the changes. From row 1 in steps of 7,919 that
        // is rows 1, 7,920, 15,839 and so on to 55,434, eight in all; the others still show their
        // number.
        const std::string expected = (row - 1) % 7919 == 0 ? "changed " + std::to_string(row) : std::to_string(row);
        ASSERT_EQ(CellToText(again.Sheet(0).CellAt(2, row)), expected) << row;
    }
    EXPECT_EQ(again.Sheet(0).NextRow(), kRows + 2);
}

TEST(WorkbookTest, AnUnchangedWorkbookSavesItsOwnBytes) {
    for (const char* name : {"types.xlsx", "extras.xlsx", "sheets.xlsx", "strings.xlsx", "edits.xlsx", "streamed.xlsx"}) {
        const std::string bytes = workbook_test::ReadFile(Fixture(name));
        xlsx::Workbook workbook;
        workbook.LoadFromMemory(bytes);
        // Compares the whole zip, headers and compressed data included. Writing a part out again
        // could change these bytes even when its content stays the same.
        EXPECT_EQ(workbook.SaveToMemory(), bytes) << name;
        // Writing a value a cell already has still rewrites the cell; titles set to themselves do not.
        workbook.Sheet(0).SetTitle(workbook.Sheet(0).Title());
        EXPECT_EQ(workbook.SaveToMemory(), bytes) << name;
    }
}

TEST(WorkbookTest, AZipWithDataDescriptorsReadsAndWrites) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("streamed.xlsx"));
    const xlsx::Workbook types = Load(Fixture("types.xlsx"));
    for (uint32_t row = 1; row <= 12; ++row) {
        // The two packages hold the same first column, so types.xlsx serves as the expected result
        // for the streamed one. In a zip with data descriptors, an entry's sizes may follow its
        // data and be missing from the header before it.
        EXPECT_EQ(CellToText(workbook.Sheet(0).CellAt(1, row)), CellToText(types.Sheet(0).CellAt(1, row))) << row;
    }
    workbook.Sheet(0).CellAt(2, 1).SetText("written");
    workbook_test::SaveWorkbookFile(workbook, sandbox / "streamed.xlsx");
    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "streamed.xlsx", sandbox / "out.txt");
    EXPECT_EQ(view.cells.at("Types!B1").second, "written");
    // A2 was not written to, so its old value must survive in a sheet that was rewritten for B1.
    EXPECT_EQ(view.cells.at("Types!A2").second, "-7.25");
}

TEST(WorkbookTest, PartsThatWereNotChangedKeepTheirBytes) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("extras.xlsx"));
    xlsx::Worksheet sheet = workbook.SheetByTitle(u"Data");
    sheet.CellAt(2, 1).SetText("changed");
    sheet.CellAt(1, 9).SetNumber(9);
    // Z2 and A9 stretch the used range in both directions, which gives the dimension A1:Z9 checked
    // below.
    sheet.CellAt(26, 2).SetNumber(26);
    workbook_test::SaveWorkbookFile(workbook, sandbox / "extras.xlsx");

    const auto before = workbook_test::PartDigests(Fixture("extras.xlsx"), sandbox / "parts.txt");
    const auto after = workbook_test::PartDigests(sandbox / "extras.xlsx", sandbox / "parts.txt");
    // The sheet changes because cells were written. The other two change because the package had
    // no shared strings part: adding one takes a relationship and a content type.
    const std::set<std::string> changed = {"xl/worksheets/sheet1.xml", "xl/_rels/workbook.xml.rels", "[Content_Types].xml"};
    for (const auto& [name, digest] : before) {
        ASSERT_EQ(after.count(name), 1u) << name;
        if (changed.count(name) == 0) {
            EXPECT_EQ(after.at(name), digest) << name;
        }
    }
    // The loop above found each old part again, so one more in total means that the shared strings
    // are the single addition.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.count("xl/sharedStrings.xml"), 1u);
    for (const char* kept : {"xl/calcChain.xml", "xl/charts/chart1.xml", "xl/media/image1.png", "xl/comments/comment1.xml",
                             "xl/drawings/drawing1.xml", "xl/styles.xml", "xl/workbook.xml", "xl/worksheets/sheet2.xml"}) {
        EXPECT_EQ(after.count(kept), 1u) << kept;
    }

    // In the changed sheet only the dimension and sheetData differ.
    const std::string original = workbook_test::PartBytes(Fixture("extras.xlsx"), "xl/worksheets/sheet1.xml", sandbox / "a");
    const std::string written = workbook_test::PartBytes(sandbox / "extras.xlsx", "xl/worksheets/sheet1.xml", sandbox / "b");
    // Both sides go through OutsideSheetData before they are compared, because the cells
    // themselves are expected to differ.
    EXPECT_EQ(workbook_test::OutsideSheetData(written), workbook_test::OutsideSheetData(original));
    EXPECT_NE(written.find("<dimension ref=\"A1:Z9\"/>"), std::string::npos);
    // The relationships and content types gained the shared strings, nothing else changed.
    const std::string relationships =
        workbook_test::PartBytes(sandbox / "extras.xlsx", "xl/_rels/workbook.xml.rels", sandbox / "c");
    const std::string originalRelationships =
        workbook_test::PartBytes(Fixture("extras.xlsx"), "xl/_rels/workbook.xml.rels", sandbox / "d");
    const std::size_t end = originalRelationships.rfind("</Relationships>");
    // Up to the closing tag the part must be unchanged. The next line searches from that same
    // position, so the new relationship has to be the last one.
    EXPECT_EQ(relationships.substr(0, end), originalRelationships.substr(0, end));
    EXPECT_NE(relationships.find("Target=\"sharedStrings.xml\"/></Relationships>", end), std::string::npos) << relationships;

    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "extras.xlsx", sandbox / "out.txt");
    EXPECT_EQ(view.cells.at("Data!B1").second, "changed");
    EXPECT_EQ(view.cells.at("Data!A9").second, "9.0");
    EXPECT_EQ(view.cells.at("Data!Z2").second, "26.0");
    EXPECT_EQ(view.cells.at("Data!B4").second, "item 4");
    EXPECT_EQ(view.cells.at("Other!A1").second, "untouched");
}

TEST(WorkbookTest, AnOverwrittenFormulaDropsTheCalculationChain) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("extras.xlsx"));
    xlsx::Worksheet sheet = workbook.Sheet(0);
    ASSERT_TRUE(sheet.CellAt(4, 1).HasFormula());
    // The text shown is the cached result stored next to the formula.
    EXPECT_EQ(CellToText(sheet.CellAt(4, 1)), "10");
    sheet.CellAt(4, 1).SetNumber(100);
    workbook_test::SaveWorkbookFile(workbook, sandbox / "extras.xlsx");

    const auto parts = workbook_test::PartDigests(sandbox / "extras.xlsx", sandbox / "parts.txt");
    // The calculation chain lists the cells that hold formulas, and D1 no longer does. The whole
    // part goes, even though C1 still has a formula. In the test before this one no formula was
    // overwritten, and the part stayed.
    EXPECT_EQ(parts.count("xl/calcChain.xml"), 0u);
    const std::string relationships =
        workbook_test::PartBytes(sandbox / "extras.xlsx", "xl/_rels/workbook.xml.rels", sandbox / "r");
    EXPECT_EQ(relationships.find("calcChain"), std::string::npos) << relationships;
    const std::string types = workbook_test::PartBytes(sandbox / "extras.xlsx", "[Content_Types].xml", sandbox / "t");
    EXPECT_EQ(types.find("calcChain"), std::string::npos) << types;
    // Removing the chain's content type must leave the other entries alone, such as the one for
    // images.
    EXPECT_NE(types.find("image/png"), std::string::npos) << types;
    const std::string xml = workbook_test::PartBytes(sandbox / "extras.xlsx", "xl/worksheets/sheet1.xml", sandbox / "s");
    // The formula element is gone along with its cached value; a leftover one could bring back the
    // old result on recalculation.
    EXPECT_NE(xml.find("<c r=\"D1\"><v>100</v></c>"), std::string::npos) << xml;

    const xlsx::Workbook again = Load(sandbox / "extras.xlsx");
    EXPECT_FALSE(again.Sheet(0).CellAt(4, 1).HasFormula());
    EXPECT_EQ(again.Sheet(0).CellAt(4, 1).Number(), 100);
    EXPECT_TRUE(again.Sheet(0).CellAt(3, 1).HasFormula());
    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "extras.xlsx", sandbox / "out.txt");
    EXPECT_EQ(view.cells.at("Data!D1"), std::make_pair(std::string("n"), std::string("100.0")));
    EXPECT_EQ(view.cells.at("Data!C2").first, "f");  // the shared formula is untouched
}

TEST(WorkbookTest, OverwritingASharedFormulaKeepsTheValuesOfTheCellsThatShareIt) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("extras.xlsx"));
    xlsx::Worksheet sheet = workbook.Sheet(0);
    // C2 and C3 take their formula from the one in C1, so they depend on that cell's definition.
    ASSERT_TRUE(sheet.CellAt(3, 2).HasFormula());
    sheet.CellAt(3, 1).SetText("no formula");
    // The sharing cells lose their formulas at once and not at the save. Without the definition in
    // C1 they would refer to a formula that no longer exists.
    EXPECT_FALSE(sheet.CellAt(3, 2).HasFormula());
    EXPECT_FALSE(sheet.CellAt(3, 3).HasFormula());
    workbook_test::SaveWorkbookFile(workbook, sandbox / "extras.xlsx");
    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "extras.xlsx", sandbox / "out.txt");
    EXPECT_EQ(view.cells.at("Data!C1").second, "no formula");
    // C2 and C3 become plain numbers that hold their last cached results, 4 and 6.
    EXPECT_EQ(view.cells.at("Data!C2"), std::make_pair(std::string("n"), std::string("4.0")));
    EXPECT_EQ(view.cells.at("Data!C3"), std::make_pair(std::string("n"), std::string("6.0")));
    // D1 has a formula of its own that does not hang on C1, so it stays a formula.
    EXPECT_EQ(view.cells.at("Data!D1").first, "f");
    EXPECT_EQ(workbook_test::PartDigests(sandbox / "extras.xlsx", sandbox / "parts.txt").count("xl/calcChain.xml"), 0u);
}

TEST(WorkbookTest, RenamedSheetsChangeOnlyTheirTitles) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("sheets.xlsx"));
    workbook.Sheet(1).SetTitle(u"Renamed & <quoted> \"x\"");
    workbook_test::SaveWorkbookFile(workbook, sandbox / "sheets.xlsx");
    const std::string before = workbook_test::PartBytes(Fixture("sheets.xlsx"), "xl/workbook.xml", sandbox / "a");
    const std::string after = workbook_test::PartBytes(sandbox / "sheets.xlsx", "xl/workbook.xml", sandbox / "b");
    std::string expected = before;
    const std::string old = "name=\"Second\"";
    // The expected part is built from the original bytes with this one attribute replaced, so any
    // other difference in the part fails the comparison. Quotes are escaped too because the title
    // stands inside a quoted attribute.
    expected.replace(expected.find(old), old.size(), "name=\"Renamed &amp; &lt;quoted&gt; &quot;x&quot;\"");
    EXPECT_EQ(after, expected);
    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "sheets.xlsx", sandbox / "out.txt");
    EXPECT_EQ(view.sheets[1], "Renamed & <quoted> \"x\"");
    EXPECT_EQ(view.cells.at("Renamed & <quoted> \"x\"!B3").second, "2.0");
    EXPECT_EQ(Load(sandbox / "sheets.xlsx").Sheet(1).Title(), u"Renamed & <quoted> \"x\"");
}

TEST(WorkbookTest, SavingAgainAfterMoreChanges) {
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("strings.xlsx"));
    xlsx::Worksheet sheet = workbook.Sheet(0);
    sheet.CellAt(2, 2).SetText("first");
    workbook_test::SaveWorkbookFile(workbook, sandbox / "one.xlsx");
    // A save does not close the workbook. Later edits build on the same state, and one.xlsx keeps
    // what it held when it was written.
    sheet.CellAt(2, 2).SetText("second");
    // The row is taken before the text is written: NextRow gives 12, the text goes to B12, and the
    // reloaded workbook then reports 13.
    sheet.CellAt(2, sheet.NextRow()).SetText("appended");
    workbook_test::SaveWorkbookFile(workbook, sandbox / "two.xlsx");
    EXPECT_EQ(CellToText(Load(sandbox / "one.xlsx").Sheet(0).CellAt(2, 2)), "first");
    const xlsx::Workbook two = Load(sandbox / "two.xlsx");
    EXPECT_EQ(CellToText(two.Sheet(0).CellAt(2, 2)), "second");
    EXPECT_EQ(CellToText(two.Sheet(0).CellAt(2, 12)), "appended");
    EXPECT_EQ(two.Sheet(0).NextRow(), 13u);
}

TEST(WorkbookTest, AWorkbookSavedByLibreOfficeReadsAndWrites) {
    if (!workbook_test::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    Sandbox sandbox;
    xlsx::Workbook workbook = Load(Fixture("libreoffice/formulas.xlsx"));
    EXPECT_EQ(workbook.ActiveSheet().Title(), u"Second");
    xlsx::Worksheet sheet = workbook.SheetByTitle(u"Formulas");
    sheet.CellAt(1, 1).SetNumber(5);
    sheet.CellAt(2, 3).SetText("replaced formula");
    // The sheet's last row is 7, so the text goes to C8, where the view finds it below.
    sheet.CellAt(3, sheet.NextRow()).SetText("appended");
    workbook_test::SaveWorkbookFile(workbook, sandbox / "libreoffice.xlsx");
    const auto view = workbook_test::ReadWithOpenpyxl(sandbox / "libreoffice.xlsx", sandbox / "out.txt");
    EXPECT_EQ(view.cells.at("Formulas!A1").second, "5.0");
    EXPECT_EQ(view.cells.at("Formulas!B3"), std::make_pair(std::string("s"), std::string("replaced formula")));
    EXPECT_EQ(view.cells.at("Formulas!C8").second, "appended");
    EXPECT_EQ(view.cells.at("Formulas!B1").first, "f");
    // The edits went to Formulas, yet Second, at index 1, is still the active sheet.
    EXPECT_EQ(view.active, 1u);
}

// One LibreOffice run reads every workbook that the layer wrote here.
TEST(WorkbookTest, LibreOfficeReadsWhatWasWritten) {
    // The skip ends the test here, so nothing below runs on a machine without LibreOffice.
    if (!workbook_test::HaveLibreOffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    Sandbox sandbox;
    {
        xlsx::Workbook workbook;
        WriteValues(workbook.Sheet(0));
        workbook_test::SaveWorkbookFile(workbook, sandbox / "new.xlsx");
    }
    {
        xlsx::Workbook workbook = Load(Fixture("extras.xlsx"));
        workbook.Sheet(0).CellAt(2, 1).SetText("changed");
        workbook.Sheet(0).CellAt(4, 1).SetNumber(100);
        workbook_test::SaveWorkbookFile(workbook, sandbox / "extras.xlsx");
    }
    {
        xlsx::Workbook workbook = Load(Fixture("edits.xlsx"));
        workbook.Sheet(0).CellAt(3, 3).SetNumber(33);
        workbook.Sheet(0).CellAt(1, 4).SetText("four");
        workbook_test::SaveWorkbookFile(workbook, sandbox / "edits.xlsx");
    }
    {
        xlsx::Workbook workbook = Load(Fixture("libreoffice/formulas.xlsx"));
        workbook.SheetByTitle(u"Formulas").CellAt(2, 3).SetText("replaced formula");
        workbook_test::SaveWorkbookFile(workbook, sandbox / "formulas.xlsx");
    }
    const std::filesystem::path shown = sandbox / "shown";
    // Without the converted texts there is nothing to compare, so a failed run ends the test.
    ASSERT_TRUE(workbook_test::ConvertWithLibreOffice(
        {sandbox / "new.xlsx", sandbox / "extras.xlsx", sandbox / "edits.xlsx", sandbox / "formulas.xlsx"}, shown,
        sandbox / "lo.txt"));

    // Every cell LibreOffice shows, it shows as CellToText does (texts decoded).
    const struct {
        const char* workbook;
        const char* sheet;
    } sheets[] = {{"new", "Sheet1"}, {"extras", "Data"}, {"extras", "Other"}, {"edits", "Edits"}, {"formulas", "Formulas"}};
    for (const auto& s : sheets) {
        SCOPED_TRACE(std::string(s.workbook) + " " + s.sheet);
        // The converter writes one text file for each sheet, named after the workbook and the
        // sheet, as in extras-Data.txt.
        const auto texts = workbook_test::ReadShownTexts(shown / (std::string(s.workbook) + "-" + s.sheet + ".txt"));
        // With no texts the loop below would run zero times and pass without checking a cell.
        ASSERT_FALSE(texts.empty());
        // Kept in a variable because the sheet handle below refers to it and is used throughout
        // the loop.
        const xlsx::Workbook ours = Load(sandbox / (std::string(s.workbook) + ".xlsx"));
        // Widens the title one char at a time, which is right for ASCII titles such as those in
        // the table above. A title with other letters would need a real conversion from UTF-8.
        const xlsx::Worksheet sheet = ours.SheetByTitle(std::u16string(s.sheet, s.sheet + std::strlen(s.sheet)));
        std::size_t nonEmpty = 0;
        for (const auto& [place, text] : texts) {
            // The key has the row first, while CellAt takes the column first.
            const auto [row, column] = place;
            std::string expected(CellToText(sheet.CellAt(column, row)));
            DecodeOoxmlEscapes(expected);
            EXPECT_EQ(workbook_test::Trimmed(text), workbook_test::Trimmed(expected)) << sheet.CellAt(column, row).Reference();
            // Counts cells that show something. A sheet whose texts were all empty would match too
            // easily, so the check after the loop asks for at least one.
            nonEmpty += !text.empty();
        }
        EXPECT_GT(nonEmpty, 0u);
    }
    const auto extras = workbook_test::ReadShownTexts(shown / "extras-Data.txt");
    // The keys are row and column, so these are B1 and D1, the two cells changed in extras.xlsx
    // above.
    EXPECT_EQ(extras.at({1, 2}), "changed");
    EXPECT_EQ(extras.at({1, 4}), "100");
}

}  // namespace
