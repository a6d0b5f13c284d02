// The workbook source over workbooks written by openpyxl (and one saved by LibreOffice) in a
// sandbox: the map by headers and by positions, key look-ups, the shown texts of cells, writes
// and the save at closing, and what each failure logs and leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/text/delimited_record.h"
#include "tests/datalink/engine/sources/workbook/workbook_fixture.h"
#include "tests/support/replacement_writer.h"

namespace {

class WorkbookSourceTest : public WorkbookFixture {};

// ---- Opening and the map

// Headers Key and Price in row 1, fields Key and Price: mapped by positions (nothing names a
// column or a table) or by headers (the key field names the sheet), both in one sheet entry.
TEST_F(WorkbookSourceTest, HeadersMapTheFieldsOfOneSheetAndAKeyFindsItsRow) {
    CopyFixture("keys.xlsx");
    for (const char16_t* dd : {u"\tKey[*]\tPrice", u"\tKey[* D\"Data\"]\tPrice", u"\tPrice\tKey[* D\"Data\"]"}) {
        SCOPED_TRACE(ToUtf8(dd));
        UseDD(dd);
        ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
        const WorkbookSource& wb = Workbook();
        ASSERT_EQ(wb.sheets.size(), 1u);
        EXPECT_EQ(wb.sheets[0].keyColumn, 1u);
        ASSERT_EQ(wb.fields.size(), 2u);
        const std::size_t key = static_cast<std::size_t>(dd_->keyField);
        EXPECT_EQ(wb.fields[key].column, 1u);
        EXPECT_EQ(wb.fields[1 - key].column, 2u);
        EXPECT_EQ(wb.sheetTitle, "Data") << "a workbook of one sheet names it";
        EXPECT_EQ(Source()->charset, kWorkbookCharset);
        EXPECT_EQ(Source()->delimitedStream->Options().subValueSeparator,
                  SessionPrefs().delimitedOptions.subValueSeparator);
        EXPECT_EQ(Get(u"A-1", u"Price"), u"12.5");
        EXPECT_EQ(Get(u"A-1", u"Key"), u"A-1");
        Close();
    }
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// The header row of a sheet mapped by headers is no record, with the key index or a scan: a
// key that is the key column's header text is not found, and a set never writes the header row
// (which a later open would miss, message 208). Mapped by positions, the first row is a record.
TEST_F(WorkbookSourceTest, TheHeaderRowIsNoRecord) {
    UseDD(u"\tKey[* D\"Data\"]\tName");
    for (bool useKeyIndex : {true, false}) {
        SCOPED_TRACE(useKeyIndex ? "key index" : "scan");
        CopyFixture("keys.xlsx");
        ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
        Workbook().useKeyIndex = useKeyIndex;
        EXPECT_EQ(Get(u"Key", u"Name"), u"#6");
        EXPECT_EQ(Get(u"key", u"Key"), u"#6");
        EXPECT_EQ(Set(u"Key", u"Name", u"renamed"), SFWK_KEYNOTFOUND);
        EXPECT_EQ(Get(u"A-1", u"Name"), u"Alpha");
        EXPECT_EQ(Set(u"Key", u"Name", u"a record of its own", true), SFWK_OK) << ErrorText();
        Close();
        EXPECT_TRUE(LoggedEntries().empty()) << Messages();
        const workbook_test::OpenpyxlView view = Openpyxl("keys.xlsx");
        EXPECT_EQ(CellOf(view, "Data!A1").second, "Key");
        EXPECT_EQ(CellOf(view, "Data!C1").second, "Name");
        ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
        EXPECT_EQ(Get(u"Key", u"Name"), u"a record of its own");
        Close();
    }
    UseDD(u"\tKey[*]\tPrice");
    ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"Key", u"Price"), u"Price") << "by positions the first row is a record";
    Close();
}

// Headers compare at tertiary strength: letter case counts.
TEST_F(WorkbookSourceTest, AHeaderInAnotherCaseIsNoHeaderOfTheField) {
    CopyFixture("keys.xlsx");
    const struct {
        const char16_t* dd;
        const char16_t* header;
    } cases[] = {
        {u"\tKey[* D\"Data\"]\tprice", u"price"},
        {u"\tKey[* D\"Data\"]\tPrice[F\"PRICE\"]", u"PRICE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.dd));
        ClearMessages();
        UseDD(c.dd);
        EXPECT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kFailed);
        EXPECT_EQ(Source(), nullptr);
        ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
        EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogError, 208, {dd_->ddName, u"keys.xlsx", u"Data", c.header}));
    }
}

// The edge cases of keys: case at tertiary and primary strength ('A'), runs of white space
// and dashes, padding, a number as key, the first of repeated keys, spacing kept ('S').
TEST_F(WorkbookSourceTest, KeysMatchAsNormalisedAndCollated) {
    CopyFixture("keys.xlsx");
    const struct {
        const char16_t* dd;
        const char16_t* key;
        const char16_t* name;
    } cases[] = {
        {u"\tKey[* D\"Data\"]\tName", u"A-1", u"Alpha"},
        {u"\tKey[* D\"Data\"]\tName", u"a-1", u"lower alpha"},
        {u"\tKey[* A D\"Data\"]\tName", u"a-1", u"Alpha"},
        {u"\tKey[* A D\"Data\"]\tName", u"A-1", u"Alpha"},
        {u"\tKey[* D\"Data\"]\tName", u"B - 2", u"Bravo"},
        {u"\tKey[* D\"Data\"]\tName", u"B  -  2", u"Bravo"},
        {u"\tKey[* D\"Data\"]\tName", u"B\t-\u3000 2", u"Bravo"},
        {u"\tKey[* D\"Data\"]\tName", u"C-3", u"Charlie"},
        {u"\tKey[* D\"Data\"]\tName", u"C\u20133", u"Charlie"},
        {u"\tKey[* D\"Data\"]\tName", u"C\u20153", u"Charlie"},
        {u"\tKey[* D\"Data\"]\tName", u"E-5", u"first E"},
        {u"\tKey[* D\"Data\"]\tName", u"F-6", u"Foxtrot"},
        {u"\tKey[* D\"Data\"]\tName", u" F-6", u"Foxtrot"},
        {u"\tKey[* D\"Data\"]\tName", u"  F-6", u"#6"},  // the second blank of a leading run stays
        {u"\tKey[* D\"Data\"]\tName", u"F-\u00016", u"Foxtrot"},
        {u"\tKey[* D\"Data\"]\tName", u"1001", u"numeric key"},
        {u"\tKey[* D\"Data\"]\tName", u"Z-0", u"#6"},
        {u"\tKey[* D\"Data\"]\tName", u"b-2", u"#6"},
        {u"\tKey[* A D\"Data\"]\tName", u"b - 2", u"Bravo"},
        {u"\tKey[* S D\"Data\"]\tName", u"B  -  2", u"Bravo"},
        {u"\tKey[* S D\"Data\"]\tName", u"B - 2", u"#6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.dd) + " " + ToUtf8(c.key));
        UseDD(c.dd);
        ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
        EXPECT_EQ(Get(c.key, u"Name"), c.name);
        Close();
    }
}

// The shown texts of cells through field access, on both calendars.
TEST_F(WorkbookSourceTest, ValuesAreTheTextsTheWorkbookShowsWithEscapesDecoded) {
    const struct {
        const char16_t* key;
        const char16_t* shown;
        const char16_t* shown1904;
    } cases[] = {
        {u"bool-true", u"TRUE", u"TRUE"},
        {u"bool-false", u"FALSE", u"FALSE"},
        {u"empty", u"", u""},
        {u"number-format", u"3.50", u"3.50"},
        {u"number-general", u"3.5", u"3.5"},
        {u"date", u"2023-03-15", u"2027-03-16"},
        {u"datetime", u"2023-03-15 12:30:00", u"2023-03-15 12:30:00"},
        {u"padded", u"padded text", u"padded text"},
        {u"cr", u"a\rb", u"a\rb"},
        {u"ab", u"Ax0042_", u"Ax0042_"},
        {u"bad-digit", u"_x004G_", u"_x004G_"},
        {u"short", u"_x41_", u"_x41_"},
        {u"surrogate", u"xy", u"xy"},
        {u"missing", u"#6", u"#6"},
    };
    UseDD(u"\tKey[*]\tValue");
    for (const char* name : {"types.xlsx", "types1904.xlsx"}) {
        SCOPED_TRACE(name);
        CopyFixture(name);
        ASSERT_EQ(Open(name), WorkbookOpenResult::kOpened) << Messages();
        for (const auto& c : cases)
            EXPECT_EQ(Get(c.key, u"Value"), std::string(name) == "types.xlsx" ? c.shown : c.shown1904) << ToUtf8(c.key);
        Close();
    }
}

// A repeating field without a separator of its own is split at the session's sub-value
// separator, which a workbook stores as an escape.
TEST_F(WorkbookSourceTest, RepetitionsSplitAtTheSessionsSubValueSeparator) {
    CopyFixture("keys.xlsx");
    UseDD(u"\tKey[* D\"Data\"]\tTags[R]");
    ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    ASSERT_EQ(SessionPrefs().delimitedOptions.subValueSeparator, 29);
    EXPECT_EQ(Get(u"A-1", u"Tags", 1), u"red");
    EXPECT_EQ(Get(u"A-1", u"Tags", 2), u"green");
    EXPECT_EQ(Get(u"A-1", u"Tags", 3), u"");
    EXPECT_EQ(Get(u"A-1", u"Tags", -1), u"red\u001Dgreen");
}

TEST_F(WorkbookSourceTest, AskingTwiceForAKeyReadsTheKeyColumnOnce) {
    CopyFixture("keys.xlsx");
    UseDD(u"\tKey[* D\"Data\"]\tName\tPrice");
    for (const bool index : {false, true}) {
        SCOPED_TRACE(index ? "with the key index" : "scanning");
        ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
        Workbook().useKeyIndex = index;
        EXPECT_EQ(Get(u"C-3", u"Name"), u"Charlie");
        const uint64_t read = Workbook().keyCellsRead;
        // The scan stops at the key's row (four records after the header row, which is no
        // record); the index reads every key cell of a record once.
        EXPECT_EQ(read, index ? 11u : 4u);
        EXPECT_EQ(Get(u"C-3", u"Name"), u"Charlie");
        EXPECT_EQ(Get(u"C-3", u"Price"), u"30");
        EXPECT_EQ(Workbook().keyCellsRead, read);
        EXPECT_EQ(Get(u"I-9", u"Name"), u"India");
        EXPECT_EQ(Workbook().keyCellsRead, index ? read : read + 11);
        Close();
    }
}

// With three sheets and a map by positions, the chooser picks the sheet, starting from the
// active one.
TEST_F(WorkbookSourceTest, TheChooserPicksTheSheetOfAPositionalDescriptor) {
    CopyFixture("sheets.xlsx");
    struct Choice {
        int calls = 0;
        std::size_t offered = 99;
        std::size_t answer = 0;
        bool accept = true;
    };
    const WorkbookSheetChooser chooser = [](const ZuFile&, const xlsx::Workbook& workbook, std::size_t& index,
                                            void* data) {
        Choice& choice = *static_cast<Choice*>(data);
        ++choice.calls;
        choice.offered = index;
        EXPECT_EQ(workbook.SheetCount(), 3u);
        index = choice.answer;
        return choice.accept;
    };
    const struct {
        const char* what;
        std::size_t answer;
        const char16_t* value;
        const char* title;
    } cases[] = {
        {"the active sheet", 1, u"two", "Two"},
        {"another sheet", 2, u"three", "Three"},
        {"an index past the last sheet", 7, u"one", "One"},
    };
    UseDD(u"\tK[*]\tV");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Choice choice;
        choice.answer = c.answer;
        ASSERT_EQ(Open("sheets.xlsx", false, chooser, &choice), WorkbookOpenResult::kOpened) << Messages();
        EXPECT_EQ(choice.calls, 1);
        EXPECT_EQ(choice.offered, 1u) << "the index starts at the active sheet";
        EXPECT_EQ(Get(u"k", u"V"), c.value);
        EXPECT_EQ(Workbook().sheetTitle, c.title);
        Close();
    }

    Choice cancel;
    cancel.accept = false;
    ClearMessages();
    EXPECT_EQ(Open("sheets.xlsx", true, chooser, &cancel), WorkbookOpenResult::kCancelled);
    EXPECT_EQ(cancel.calls, 1);
    EXPECT_EQ(Source(), nullptr);
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();

    ASSERT_EQ(Open("sheets.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"k", u"V"), u"one") << "without a chooser, the first sheet";
    EXPECT_EQ(Workbook().sheetTitle, "One");
    Close();

    // The key field's table names a sheet: no choice is asked.
    UseDD(u"\tK[* D\"Three\"]\tV[D\"Three\"]");
    Choice unused;
    ASSERT_EQ(Open("sheets.xlsx", false, chooser, &unused), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(unused.calls, 0);
    EXPECT_EQ(Get(u"k", u"V"), u"three");
    EXPECT_EQ(Workbook().sheetTitle, "Three");
    Close();

    // A map by headers takes the first sheet and keeps no title.
    CopyFixture("multi.xlsx");
    UseDD(u"\tKey[*]\tName[F\"Name\"]");
    ASSERT_EQ(Open("multi.xlsx", false, chooser, &unused), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(unused.calls, 0);
    EXPECT_EQ(Get(u"B-2", u"Name"), u"Bravo");
    EXPECT_EQ(Workbook().sheetTitle, "");
}

TEST_F(WorkbookSourceTest, UsesMapPositionsOnlyWhenNothingNamesAColumnOrAnotherTable) {
    const struct {
        const char16_t* dd;
        bool positional;
    } cases[] = {
        {u"\tK[*]\tV", true},
        {u"\tK[* D\"t\"]\tV[D\"T\"]", true},
        {u"\tK[*]\tV[F\"x\"]", false},
        {u"\tK[*]\tV[Y\"x\"]", false},
        {u"\tK[*]\tV[@\"K\"]", false},
        {u"\tK[*]\tV[D\"t\"]", false},
        {u"\tK[* D\"t\"]\tV", false},
    };
    for (const auto& c : cases) {
        UseDD(c.dd);
        EXPECT_EQ(UsesMapPositionsOnly(*dd_), c.positional) << ToUtf8(c.dd);
    }
}

// Fields of several sheets, one keyed through another field (an indirect key).
TEST_F(WorkbookSourceTest, FieldsOfOtherSheetsAndIndirectKeys) {
    CopyFixture("multi.xlsx");
    UseDD(u"\tKey[* D\"items\"]\tName[D\"items\"]\tCode[D\"items\"]\tPrice[D\"prices\" @\"Code\"]");
    ASSERT_EQ(Open("multi.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Workbook().sheets.size(), 2u);
    EXPECT_EQ(Workbook().sheets[1].keyColumn, 0u) << "an indirect key's column is found at each access";
    EXPECT_EQ(Get(u"A-1", u"Price"), u"10");
    EXPECT_EQ(Get(u"B-2", u"Price"), u"20");
    EXPECT_EQ(Get(u"X-9", u"Price"), u"#6");
    Close();

    UseDD(u"\tKey[* D\"items\"]\tName[D\"items\"]\tPrice[D\"prices\" @\"Name\"]");
    ASSERT_EQ(Open("multi.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"A-1", u"Price"), u"#13");
    EXPECT_EQ(ErrorText(), "Column header not found for key field name");
    EXPECT_EQ(Set(u"A-1", u"Price", u"5"), SFWK_SPREADSHEETFAILURE);
    EXPECT_EQ(ErrorText(), "Column header not found for key field name");
}

// ---- What an open logs

TEST_F(WorkbookSourceTest, EachFailedOpenLogsItsMessageAndLeavesNoSource) {
    CopyFixture("multi.xlsx");
    CopyFixture("keys.xlsx");
    WriteFile("text.xlsx", "Key,Price\nA-1,12\n");
    WriteFile("cut.xlsx", ReadFile("keys.xlsx").substr(0, 2000));
    const struct {
        const char* what;
        const char16_t* dd;
        const char* file;
        int32_t message;
        int32_t level;
        std::vector<std::u16string> arguments;  // after ^1 and ^2; empty: not compared
    } cases[] = {
        {"not a zip", u"\tKey[*]\tName", "text.xlsx", 206, kLogFatalError, {}},
        {"truncated", u"\tKey[*]\tName", "cut.xlsx", 206, kLogFatalError, {}},
        {"no such sheet", u"\tKey[* D\"items\"]\tName[D\"items\"]\tPrice[D\"nosuch\"]", "multi.xlsx", 207, kLogError,
         {u"nosuch"}},
        {"no field column", u"\tKey[* D\"Data\"]\tName\tWeight", "keys.xlsx", 208, kLogError, {u"Data", u"Weight"}},
        {"no key column by Y", u"\tKey[* D\"items\"]\tName[D\"items\"]\tPrice[D\"prices\" Y\"Nope\"]", "multi.xlsx",
         209, kLogError, {u"prices", u"Nope"}},
        {"no key column by the key's name", u"\tKey[* D\"items\"]\tName[D\"items\"]\tPrice[D\"prices\"]", "multi.xlsx",
         209, kLogError, {u"prices", u"Key"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UseDD(c.dd);
        const std::string before = ReadFile(c.file);
        ClearMessages();
        EXPECT_EQ(Open(c.file, true), WorkbookOpenResult::kFailed);
        EXPECT_EQ(Source(), nullptr);
        ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
        EXPECT_EQ(Logged()[0], c.message) << Messages();
        EXPECT_EQ(LoggedEntries()[0].level, c.level);
        if (!c.arguments.empty()) {
            std::vector<std::u16string> arguments{dd_->ddName, FromUtf8(c.file)};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(c.level, c.message, arguments));
        }
        EXPECT_TRUE(ReadFile(c.file) == before) << "the file changed";
    }
    // The load's message names the part that is damaged, or what the file is not.
    UseDD(u"\tKey[*]\tName");
    ClearMessages();
    EXPECT_EQ(Open("text.xlsx"), WorkbookOpenResult::kFailed);
    EXPECT_NE(Messages().find("zip"), std::string::npos) << Messages();
}

// The workbook layer's damaged and hostile packages, opened as a source: each that the layer
// refuses is message 206 with the layer's text (which names the part); each that it reads (as
// General where a style or format is damaged) answers its first cell. An empty file is a new
// workbook.
TEST_F(WorkbookSourceTest, DamagedWorkbooksAreMessage206WithTheLayersText) {
    const std::filesystem::path folder = std::filesystem::path(VC_LAYER_FIXTURES) / "damaged";
    std::istringstream cases(workbook_test::ReadFile(folder / "cases.txt"));
    UseDD(u"\tK[*]\tV");
    int refused = 0, read = 0;
    std::size_t copies = 0;
    for (std::string line; std::getline(cases, line);) {
        const std::vector<std::string> fields = workbook_test::Split(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        const std::string& name = fields[0];
        SCOPED_TRACE(name);
        std::filesystem::copy_file(folder / (name + ".xlsx"), PosixPath(name + ".xlsx"),
                                   std::filesystem::copy_options::overwrite_existing);
        ++copies;
        ClearMessages();
        const WorkbookOpenResult result = Open(name + ".xlsx", true);
        if (name == "empty") {
            EXPECT_EQ(result, WorkbookOpenResult::kOpened) << Messages();
            ClearMessages();
            Close();
            continue;
        }
        if (fields[1] == "error") {
            ++refused;
            EXPECT_EQ(result, WorkbookOpenResult::kFailed);
            EXPECT_EQ(Source(), nullptr);
            EXPECT_EQ(Logged(), std::vector<int32_t>{206}) << Messages();
            EXPECT_NE(Messages().find(fields[2]), std::string::npos) << Messages();
        } else {
            ++read;
            ASSERT_EQ(result, WorkbookOpenResult::kOpened) << Messages();
            EXPECT_EQ(Get(FromUtf8(fields[2]), u"K"), FromUtf8(fields[2]));
            Close();
            EXPECT_TRUE(LoggedEntries().empty()) << Messages();
        }
        EXPECT_EQ(Files().size(), copies) << "nothing but the copies is left";
    }
    EXPECT_GT(refused, 30);
    EXPECT_GE(read, 4);
}

// A table name that no sheet may have: the new workbook cannot be made.
TEST_F(WorkbookSourceTest, ANewWorkbookThatCannotBePreparedIsLoggedAndLeavesNoFile) {
    UseDD(u"\tKey[* D\"bad[name\"]\tName");
    EXPECT_EQ(Open("new.xlsx", true), WorkbookOpenResult::kFailed);
    ASSERT_EQ(Logged(), std::vector<int32_t>{210}) << Messages();
    EXPECT_NE(Messages().find("new.xlsx"), std::string::npos) << Messages();
    EXPECT_NE(Messages().find("can’t contain any of the characters"), std::string::npos) << Messages();
    EXPECT_EQ(LoggedEntries()[0].text,
              ExpectedEntry(kLogFatalError, 210,
                            {dd_->ddName, u"new.xlsx", u"A sheet title can’t contain any of the characters [ ] : * ? / \\"}));
    EXPECT_FALSE(Exists("new.xlsx")) << "the open takes away the file it made";
}

// While the source is open for update nobody else may write the file; a file someone else
// writes cannot be opened for update.
TEST_F(WorkbookSourceTest, TheFileIsHeldAgainstOtherWritersWhileOpenForUpdate) {
    CopyFixture("keys.xlsx");
    UseDD(u"\tKey[* D\"Data\"]\tName");
    const std::u16string path = sandbox_.Win(u"keys.xlsx");
    ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    int descriptor = -1;
    EXPECT_EQ(OpenFileDescriptor(path.c_str(), _O_RDWR, &descriptor), EACCES);
    MacFileRefNum ref = 0;
    EXPECT_NE(MacFileOpen(path.c_str(), kMacPermissionSharedWrite, &ref), kMacNoError);
    ASSERT_EQ(MacFileOpen(path.c_str(), kMacPermissionRead, &ref), kMacNoError) << "readers are welcome";
    EXPECT_EQ(MacFileClose(ref), kMacNoError);
    Close();

    ASSERT_EQ(OpenFileDescriptor(path.c_str(), _O_RDWR, &descriptor), 0);
    ClearMessages();
    EXPECT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kFailed);
    // Held by another open, it is named as in use, not with the run-time's "Permission denied".
    EXPECT_EQ(Logged(), std::vector<int32_t>{225}) << Messages();
    ASSERT_EQ(LoggedEntries().size(), 1u);
    EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogFatalError, 225, {dd_->ddName, u"keys.xlsx"}));
    EXPECT_EQ(Open("keys.xlsx", false), WorkbookOpenResult::kOpened) << "reading needs no hold";
    EXPECT_EQ(Get(u"A-1", u"Name"), u"Alpha");
    Close();
    EXPECT_EQ(_close(descriptor), 0);
}

// ---- Writing and saving

TEST_F(WorkbookSourceTest, ASetForAMissingKeyAppendsARowOnlyWhenAllowed) {
    CopyFixture("keys.xlsx");
    UseDD(u"\tKey[* D\"Data\"]\tName\tPrice[P]");
    const std::string before = ReadFile("keys.xlsx");
    ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Set(u"Z-9", u"Name", u"Zulu"), SFWK_KEYNOTFOUND);
    Close();
    EXPECT_TRUE(ReadFile("keys.xlsx") == before) << "nothing changed, nothing saved";
    EXPECT_EQ(Files(), std::vector<std::string>{"keys.xlsx"});

    ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Set(u"Z-9", u"Name", u"Zulu", true), SFWK_OK) << ErrorText();
    EXPECT_EQ(Set(u"Z-9", u"Price", u"19.5"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Get(u"Z-9", u"Name"), u"Zulu");
    EXPECT_EQ(Set(u"A-1", u"Name", u"Alpha"), SFWK_OK) << "an equal value writes nothing";
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
    EXPECT_EQ(Files(), std::vector<std::string>{"keys.xlsx"});
    const workbook_test::OpenpyxlView view = Openpyxl("keys.xlsx");
    EXPECT_EQ(CellOf(view, "Data!A13"), (std::pair<std::string, std::string>{"s", "Z-9"}));
    EXPECT_EQ(CellOf(view, "Data!C13"), (std::pair<std::string, std::string>{"s", "Zulu"}));
    EXPECT_EQ(CellOf(view, "Data!B13"), (std::pair<std::string, std::string>{"n", "19.5"}));
    EXPECT_EQ(CellOf(view, "Data!A14"), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(CellOf(view, "Data!B2"), (std::pair<std::string, std::string>{"n", "12.5"}));
}

TEST_F(WorkbookSourceTest, ASourceNotOpenForUpdateWritesNothing) {
    CopyFixture("keys.xlsx");
    UseDD(u"\tKey[* D\"Data\"]\tName");
    ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Set(u"A-1", u"Name", u"new"), SFWK_NOTUPDATEABLE);
    EXPECT_EQ(Get(u"A-1", u"Name"), u"Alpha");
}

// Numeric fields ('P', ',') take numbers written with the descriptor's separators as numbers;
// any other text stays text (before, "12,50" became 12 and "call for price" 0).
TEST_F(WorkbookSourceTest, NumericFieldsTakeNumbersByTheDescriptorsSeparatorsAndTextAsText) {
    const struct {
        const char16_t* dd;
        const char16_t* value;
        std::pair<std::string, std::string> stored;  // openpyxl's type and value
    } cases[] = {
        {u"\tKey[* D\"Data\"]\tPrice[P . \".,\"]", u"12,50", {"n", "12.5"}},
        {u"\tKey[* D\"Data\"]\tPrice[P . \".,\"]", u"1.234,5", {"n", "1234.5"}},
        {u"\tKey[* D\"Data\"]\tPrice[P . \".,\"]", u"12.50", {"s", "12.50"}},
        {u"\tKey[* D\"Data\"]\tPrice[P]", u"1,234.50", {"n", "1234.5"}},
        {u"\tKey[* D\"Data\"]\tPrice[P]", u" -7 ", {"n", "-7.0"}},
        {u"\tKey[* D\"Data\"]\tPrice[P]", u"12,50", {"s", "12,50"}},
        {u"\tKey[* D\"Data\"]\tPrice[P]", u"call for price", {"s", "call for price"}},
        {u"\tKey[* D\"Data\"]\tPrice[,]", u"2e3", {"n", "2000.0"}},
        {u"\tKey[* D\"Data\"]\tPrice", u"12.75", {"s", "12.75"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.dd) + " " + ToUtf8(c.value));
        CopyFixture("keys.xlsx");
        UseDD(c.dd);
        ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
        EXPECT_EQ(Set(u"A-1", u"Price", c.value), SFWK_OK) << ErrorText();
        Close();
        EXPECT_EQ(CellOf(Openpyxl("keys.xlsx"), "Data!B2"), c.stored);
    }
}

TEST_F(WorkbookSourceTest, ParseWorkbookNumberReadsTheDescriptorsSeparators) {
    const struct {
        const char16_t* text;
        int32_t thousands;
        int32_t decimal;
        bool number;
        double value;
    } cases[] = {
        {u"12.5", ',', '.', true, 12.5},
        {u"1,234,567.25", ',', '.', true, 1234567.25},
        {u"12,50", '.', ',', true, 12.5},
        {u"1.234.567,5", '.', ',', true, 1234567.5},
        {u"1 234,5", ' ', ',', true, 1234.5},
        {u"1\u00A0234,5", 0xA0, ',', true, 1234.5},
        {u"\u00A0 +3 \t", ',', '.', true, 3},
        {u"-0", ',', '.', true, 0},
        {u".5", ',', '.', true, 0.5},
        {u"5.", ',', '.', true, 5},
        {u"1E-3", ',', '.', true, 0.001},
        {u"1e+308", ',', '.', true, 1e308},
        {u"12,5", ',', '.', false, 0},
        {u"1,2345", ',', '.', false, 0},
        {u",123", ',', '.', false, 0},
        {u"1234,567", ',', '.', false, 0},
        {u"1,234,", ',', '.', false, 0},
        {u"1.5", ',', ',', false, 0},
        {u"1,5", ',', ',', true, 1.5},
        {u"", ',', '.', false, 0},
        {u"-", ',', '.', false, 0},
        {u".", ',', '.', false, 0},
        {u"1e", ',', '.', false, 0},
        {u"1e400", ',', '.', false, 0},
        {u"0x10", ',', '.', false, 0},
        {u"inf", ',', '.', false, 0},
        {u"nan", ',', '.', false, 0},
        {u"$12", ',', '.', false, 0},
        {u"12 50", ',', '.', false, 0},
        {u"\uFF11\uFF12", ',', '.', false, 0},
        {u"--1", ',', '.', false, 0},
    };
    for (const auto& c : cases) {
        double value = -123;
        EXPECT_EQ(ParseWorkbookNumber(c.text, c.thousands, c.decimal, value), c.number) << ToUtf8(c.text);
        if (c.number) {
            EXPECT_EQ(value, c.value) << ToUtf8(c.text);
            EXPECT_FALSE(std::signbit(value)) << ToUtf8(c.text);
        } else {
            EXPECT_EQ(value, -123) << ToUtf8(c.text);
        }
    }
}

TEST_F(WorkbookSourceTest, NormalizeWorkbookKeyTable) {
    const struct {
        const char* in;
        bool keepSpacing;
        const char* out;
    } cases[] = {
        {"A - 1", false, "A - 1"},
        {"A  -  1", false, "A - 1"},
        {" A", false, "A"},
        {"  A", false, " A"},
        {"A  ", false, "A "},
        {"A ", false, "A"},
        {" ", false, ""},
        {"A\t\n 1", false, "A 1"},
        {"A \x01 1", false, "A 1"},
        {"A\xE2\x80\x93" "1", false, "A-1"},
        {"A\xE2\x80\x92\xE2\x80\x94\xE2\x80\x95", false, "A---"},
        {"A\xE3\x80\x80" "1", false, "A 1"},
        {"A\xC2\xA0" "1", false, "A 1"},
        {"A\x7F" "1", false, "A1"},
        {"A  -  1", true, "A  -  1"},
        {" A\t", true, " A "},
        {"A\x01", true, "A"},
        {"ab\xFF" "cd", false, "ab"},
        {"ab\xED\xA0\x80" "cd", false, "ab"},
        {"\xC3\xA9t\xC3\xA9", false, "\xC3\xA9t\xC3\xA9"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(NormalizeWorkbookKey(text, c.keepSpacing), c.out) << c.in;
        EXPECT_EQ(text, c.out);
    }
}

// The look-ups with and without key indexes give the same answers over gets, sets that create
// records, and writes into the key column itself (through a field mapped on its header).
TEST_F(WorkbookSourceTest, TheKeyIndexAnswersWhatTheScanAnswers) {
    const std::vector<std::u16string> keys = {
        u"A-1", u"a-1", u"B - 2", u"b - 2", u"C-3", u"C\u20133", u"E-5", u"F-6", u"  F-6  ", u"1001", u"G-7",
        u"Z-1", u"z-1", u"Y 2", u"Y  2", u"X\u00013", u"new", u"NEW", u"",  u" "};
    for (const char16_t* dd : {u"\tKey[*]\tName\tAlias[F\"Key\"]", u"\tKey[* A]\tName\tAlias[F\"Key\"]",
                               u"\tKey[* S]\tName\tAlias[F\"Key\"]"}) {
        SCOPED_TRACE(ToUtf8(dd));
        UseDD(dd);
        std::vector<std::u16string> answers[2];
        for (const bool index : {true, false}) {
            CopyFixture("keys.xlsx");
            ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
            Workbook().useKeyIndex = index;
            std::mt19937 random(7);
            std::vector<std::u16string>& out = answers[index ? 1 : 0];
            for (int step = 0; step < 400; ++step) {
                const std::u16string& key = keys[random() % keys.size()];
                const std::u16string& other = keys[random() % keys.size()];
                switch (random() % 4) {
                    case 0:
                    case 1:
                        out.push_back(Get(key, u"Name"));
                        break;
                    case 2:
                        out.push_back(u"set " + FromUtf8(std::to_string(Set(key, u"Name", other, true))));
                        break;
                    default:
                        out.push_back(u"alias " + FromUtf8(std::to_string(Set(key, u"Alias", other, random() % 2 == 0))));
                        break;
                }
            }
            for (const std::u16string& key : keys) out.push_back(Get(key, u"Name"));
            Close();
        }
        EXPECT_EQ(answers[1], answers[0]);
    }
}

// An empty file opened for update becomes a workbook with the descriptor's headers, saved at
// closing; fields of another table get a sheet of their own with the key's header.
TEST_F(WorkbookSourceTest, AnEmptyFileOpenedForUpdateGetsTheHeadersSavedAtClosing) {
    WriteFile("new.xlsx", "");
    UseDD(u"\tsku[* D\"products\"]\ttitle[D\"products\"]\tprice[P D\"Products\"]\tstock[D\"stock\"]");
    ASSERT_EQ(Open("new.xlsx", true), WorkbookOpenResult::kFailed)
        << "price names its table in another case: no sheet has that exact title";
    EXPECT_EQ(Logged(), std::vector<int32_t>{207}) << Messages();
    EXPECT_EQ(ReadFile("new.xlsx"), "") << "a failed open writes nothing";

    UseDD(u"\tsku[* D\"products\"]\ttitle[D\"products\"]\tprice[P D\"products\"]\tstock[D\"stock\"]");
    ClearMessages();
    ASSERT_EQ(Open("new.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
    workbook_test::OpenpyxlView view = Openpyxl("new.xlsx");
    EXPECT_EQ(view.sheets, (std::vector<std::string>{"products", "stock"}));
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"products!A1", "sku"}, {"products!B1", "title"}, {"products!C1", "price"},
        {"stock!A1", "sku"},    {"stock!B1", "stock"},
    };
    for (const auto& [at, text] : headers) EXPECT_EQ(CellOf(view, at), (std::pair<std::string, std::string>{"s", text})) << at;
    EXPECT_EQ(view.cells.size(), headers.size());

    // An absent file opened for update is made; records go below the headers.
    ASSERT_EQ(Open("absent.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Set(u"A-1", u"price", u"12.5", true), SFWK_OK) << ErrorText();
    EXPECT_EQ(Set(u"A-1", u"stock", u"3", true), SFWK_OK) << ErrorText();
    Close();
    view = Openpyxl("absent.xlsx");
    EXPECT_EQ(CellOf(view, "products!A2"), (std::pair<std::string, std::string>{"s", "A-1"}));
    EXPECT_EQ(CellOf(view, "products!C2"), (std::pair<std::string, std::string>{"n", "12.5"}));
    EXPECT_EQ(CellOf(view, "stock!A2"), (std::pair<std::string, std::string>{"s", "A-1"}));
    EXPECT_EQ(CellOf(view, "stock!B2"), (std::pair<std::string, std::string>{"s", "3"}));

    // Not for update, an absent file reads as empty and stays absent.
    ASSERT_EQ(Open("none.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"A-1", u"title"), u"#6");
    Close();
    EXPECT_FALSE(Exists("none.xlsx"));
}

// A positional descriptor gets no headers; sheet 0 takes the key field's table as its title.
// One that is not positional gets the headers its map needs.
TEST_F(WorkbookSourceTest, ANewWorkbookForAPositionalDescriptorHasNoHeaders) {
    WriteFile("new.xlsx", "");
    UseDD(u"\tK[* D\"list\"]\tV[D\"list\"]");
    ASSERT_EQ(Open("new.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"k", u"V"), u"#6");
    EXPECT_EQ(Set(u"k", u"V", u"value", true), SFWK_OK) << ErrorText();
    Close();
    workbook_test::OpenpyxlView view = Openpyxl("new.xlsx");
    EXPECT_EQ(view.sheets, std::vector<std::string>{"list"});
    EXPECT_EQ(CellOf(view, "list!A1"), (std::pair<std::string, std::string>{"s", "k"}));
    EXPECT_EQ(CellOf(view, "list!B1"), (std::pair<std::string, std::string>{"s", "value"}));
    EXPECT_EQ(view.cells.size(), 2u);

    WriteFile("new.xlsx", "");
    UseDD(u"\tK[* D\"list\"]\tV");
    ASSERT_EQ(Open("new.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Set(u"k", u"V", u"value", true), SFWK_OK) << ErrorText();
    Close();
    view = Openpyxl("new.xlsx");
    EXPECT_EQ(view.sheets, std::vector<std::string>{"list"});
    EXPECT_EQ(CellOf(view, "list!A1"), (std::pair<std::string, std::string>{"s", "K"}));
    EXPECT_EQ(CellOf(view, "list!B1"), (std::pair<std::string, std::string>{"s", "V"}));
    EXPECT_EQ(CellOf(view, "list!A2"), (std::pair<std::string, std::string>{"s", "k"}));
    EXPECT_EQ(CellOf(view, "list!B2"), (std::pair<std::string, std::string>{"s", "value"}));
}

TEST_F(WorkbookSourceTest, FailuresOfTheLayerBecomeSpreadsheetErrorsWithItsMessage) {
    // A sheet used to its last row has no row for a new record.
    CopyFixture("full.xlsx");
    UseDD(u"\tKey[*]\tName");
    ASSERT_EQ(Open("full.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"last", u"Name"), u"the last row");
    EXPECT_EQ(Set(u"Z-9", u"Name", u"x", true), SFWK_SPREADSHEETFAILURE);
    EXPECT_NE(ErrorText().find("XFD1048576"), std::string::npos) << ErrorText();
    // A text longer than a cell holds.
    EXPECT_EQ(Set(u"A-1", u"Name", std::u16string(40000, u'x')), SFWK_SPREADSHEETFAILURE);
    EXPECT_FALSE(ErrorText().empty());
    EXPECT_EQ(Get(u"A-1", u"Name"), u"Alpha");
}

// Saving: the new file's name, and what the workbook keeps.
TEST_F(WorkbookSourceTest, SaveWorkbookWritesANewFileBesideAndMovesItOver) {
    CopyFixture("keys.xlsx", "book.xlsx");
    xlsx::Workbook workbook;
    workbook.Sheet(0).CellAt(1, 1).SetText("saved");
    uint64_t created = 0;
    ASSERT_EQ(MacFileGetDates(FileOf("book.xlsx").Path(), &created, nullptr), kMacNoError);
    char16_t error[kWorkbookSaveErrorUnits] = {};
    ASSERT_TRUE(SaveWorkbook(workbook, FileOf("book.xlsx"), error)) << ToUtf8(error);
    EXPECT_EQ(Files(), std::vector<std::string>{"book.xlsx"});
    EXPECT_EQ(CellOf(Openpyxl("book.xlsx"), "Sheet1!A1"), (std::pair<std::string, std::string>{"s", "saved"}));
    uint64_t after = 0;
    ASSERT_EQ(MacFileGetDates(FileOf("book.xlsx").Path(), &after, nullptr), kMacNoError);
    EXPECT_EQ(after, created) << "the workbook keeps its creation time";

    // With the first name taken the next is used; a failed move leaves it, named in the text.
    WriteFile("book.vellacord.xlsx", "someone's");
    const std::string before = ReadFile("book.xlsx");
    {
        ZuFileFaultInjector faults;
        faults.FailNth(ZuFileOperation::kRename, 1, kMacFileBusy);
        EXPECT_FALSE(SaveWorkbook(workbook, FileOf("book.xlsx"), error));
    }
    EXPECT_EQ(ToUtf8(error), "-47 (File is already open); the changes are in book.vellacord2.xlsx");
    EXPECT_TRUE(ReadFile("book.xlsx") == before);
    EXPECT_EQ(ReadFile("book.vellacord.xlsx"), "someone's");
    EXPECT_EQ(CellOf(Openpyxl("book.vellacord2.xlsx"), "Sheet1!A1"), (std::pair<std::string, std::string>{"s", "saved"}))
        << "the new file holds the whole save";

    // Only the file name's last '.' counts.
    std::filesystem::create_directory(PosixPath("data.d"));
    EXPECT_FALSE(SaveWorkbook(workbook, FileOf("data.d/book"), error));
    EXPECT_EQ(ToUtf8(error), "Workbook file name has no extension");
    EXPECT_TRUE(std::filesystem::is_empty(PosixPath("data.d")));
    EXPECT_TRUE(SaveWorkbook(workbook, FileOf("data.d/book.v1.xlsx"), error)) << ToUtf8(error);
    EXPECT_TRUE(Exists("data.d/book.v1.xlsx"));
}

// The save at closing with each of its steps failing in turn: the workbook stays as it was,
// no other file is left (but after a failed move the one that holds the changes), and 193 is
// logged with the workbook's name.
TEST_F(WorkbookSourceTest, AFailingSaveLeavesTheWorkbookAsItWas) {
    UseDD(u"\tKey[*]\tName\tPrice[P]");
    CopyFixture("big.xlsx");
    const std::string original = ReadFile("big.xlsx");
    for (const ZuFileOperation operation :
         {ZuFileOperation::kOpen, ZuFileOperation::kWrite, ZuFileOperation::kFlush, ZuFileOperation::kRename}) {
        int failed = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE("operation " + std::to_string(static_cast<int>(operation)) + ", call " + std::to_string(n));
            ASSERT_EQ(Open("big.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
            ASSERT_EQ(Set(u"K-03999", u"Name", u"changed"), SFWK_OK) << ErrorText();
            ClearMessages();
            bool reached = false;
            {
                ZuFileFaultInjector faults;
                faults.FailNth(operation, n, kMacDiskFull);
                Close();
                reached = faults.Count(operation) >= n;
            }
            if (!reached) break;
            ++failed;
            EXPECT_TRUE(ReadFile("big.xlsx") == original) << "the workbook changed";
            EXPECT_EQ(Logged(), std::vector<int32_t>{193}) << Messages();
            ASSERT_FALSE(LoggedEntries().empty());
            EXPECT_NE(LoggedEntries()[0].text.find(u"big.xlsx"), std::u16string::npos);
            EXPECT_NE(LoggedEntries()[0].text.find(u"Disk is full"), std::u16string::npos);
            const std::u16string error = operation == ZuFileOperation::kRename
                                             ? u"-34 (Disk is full); the changes are in big.vellacord.xlsx"
                                             : u"-34 (Disk is full)";
            EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogFatalError, 193, {u"big.xlsx", error}));
            if (operation == ZuFileOperation::kRename) {
                EXPECT_EQ(Files(), (std::vector<std::string>{"big.vellacord.xlsx", "big.xlsx"}));
                std::filesystem::remove(PosixPath("big.vellacord.xlsx"));
            }
            EXPECT_EQ(Files(), std::vector<std::string>{"big.xlsx"});
        }
        EXPECT_GE(failed, operation == ZuFileOperation::kWrite ? 2 : 1);
        EXPECT_TRUE(LoggedEntries().empty()) << Messages();
        ASSERT_EQ(Open("big.xlsx"), WorkbookOpenResult::kOpened) << Messages();
        EXPECT_EQ(Get(u"K-03999", u"Name"), u"changed");
        Close();
        CopyFixture("big.xlsx");
    }
}

// The workbook part of a saved workbook, as Python's zipfile reads it.
std::string WorkbookPartOf(const std::filesystem::path& workbook, const std::filesystem::path& output) {
    const std::string script = "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('xl/workbook.xml').decode())";
    EXPECT_EQ(workbook_test::Run({VC_OPENPYXL_PYTHON, "-c", script, workbook.string()}, output), 0);
    return workbook_test::ReadFile(output);
}

// A set into a merged area writes its top-left cell, which shows it (a get reads it there), and
// a save that changed a cell asks for a full calculation on load, so that formulas over the
// cell show fresh results: a calcPr added where the schema puts it, or its attribute set.
TEST_F(WorkbookSourceTest, MergedAreasTakeValuesInTheirTopLeftCellAndFormulasAreCalculatedOnLoad) {
    UseDD(u"\tKey[* D\"Data\"]\tName\tNote");
    for (const std::string name : {"merged.xlsx", "calc.xlsx"}) {
        SCOPED_TRACE(name);
        CopyFixture(name);
        ASSERT_EQ(WorkbookPartOf(PosixPath(name), PosixPath("part.out")).find("fullCalcOnLoad"), std::string::npos);
        ASSERT_EQ(Open(name, true), WorkbookOpenResult::kOpened) << Messages();
        EXPECT_EQ(Get(u"B-2", u"Note"), u"shared note") << "the merged area shows its top-left cell";
        ASSERT_EQ(Set(u"B-2", u"Note", u"new note"), SFWK_OK) << ErrorText();
        EXPECT_EQ(Get(u"A-1", u"Note"), u"new note");
        ASSERT_EQ(Set(u"A-1", u"Name", u"Alphabet"), SFWK_OK) << ErrorText();
        Close();
        EXPECT_TRUE(LoggedEntries().empty()) << Messages();
        const workbook_test::OpenpyxlView view = Openpyxl(name);
        EXPECT_EQ(CellOf(view, "Data!C2").second, "new note");
        EXPECT_EQ(CellOf(view, "Data!C3"), (std::pair<std::string, std::string>{})) << "no hidden cell was written";
        const std::string part = WorkbookPartOf(PosixPath(name), PosixPath("part.out"));
        EXPECT_NE(part.find("fullCalcOnLoad=\"1\""), std::string::npos) << part;
        if (name == "calc.xlsx") {
            EXPECT_NE(part.find("<calcPr fullCalcOnLoad=\"1\" calcId=\"191029\"/>"), std::string::npos) << part;
        } else {
            EXPECT_NE(part.find("<definedNames/><calcPr fullCalcOnLoad=\"1\"/></workbook>"), std::string::npos)
                << "after the definedNames, as the schema orders them: " << part;
        }
    }
    // A workbook saved without a changed cell is left as it is.
    CopyFixture("merged.xlsx");
    ASSERT_EQ(Open("merged.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    ASSERT_EQ(Set(u"A-1", u"Name", u"Alpha"), SFWK_OK) << ErrorText();
    Close();
    EXPECT_EQ(WorkbookPartOf(PosixPath("merged.xlsx"), PosixPath("part.out")).find("fullCalcOnLoad"), std::string::npos);
}

// Opening a workbook over one whose changes wait saves them first, as closing it does; when
// that save fails, the open fails with its message and the workbook stays open with its changes.
TEST_F(WorkbookSourceTest, OpeningOverAChangedWorkbookSavesItOrKeepsItOpen) {
    UseDD(u"\tKey[* D\"Data\"]\tName");
    CopyFixture("keys.xlsx");
    CopyFixture("keys.xlsx", "other.xlsx");
    const std::string original = ReadFile("keys.xlsx");
    ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    ASSERT_EQ(Set(u"A-1", u"Name", u"changed"), SFWK_OK) << ErrorText();
    DataSource* held = Source();
    ClearMessages();
    {
        ZuFileFaultInjector faults;
        faults.FailNth(ZuFileOperation::kWrite, 1, kMacDiskFull);
        EXPECT_EQ(Open("other.xlsx", true), WorkbookOpenResult::kFailed);
    }
    ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
    EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogFatalError, 193, {u"keys.xlsx", u"-34 (Disk is full)"}));
    EXPECT_TRUE(ReadFile("keys.xlsx") == original);
    ASSERT_EQ(Source(), held) << "the workbook with the changes was closed";
    EXPECT_EQ(Get(u"A-1", u"Name"), u"changed");
    int descriptor = -1;
    EXPECT_EQ(OpenFileDescriptor(sandbox_.Win(u"keys.xlsx").c_str(), _O_RDWR, &descriptor), EACCES)
        << "the workbook is held against other writers again";

    // Without a fault the open saves the changes and goes on.
    ClearMessages();
    ASSERT_EQ(Open("other.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
    EXPECT_EQ(Get(u"A-1", u"Name"), u"Alpha");
    Close();
    ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"A-1", u"Name"), u"changed");
    Close();
    EXPECT_EQ(Files(), (std::vector<std::string>{"keys.xlsx", "other.xlsx"}));
}

// Another program that saves the workbook while a run holds it for update, in place or as a
// new file moved over it: the run's save does not undo it; the run's changes stay beside it in
// a file of their own, which the message names.
TEST_F(WorkbookSourceTest, AWorkbookSavedByAnotherProgramIsNeverOverwritten) {
    UseDD(u"\tKey[* D\"Data\"]\tName");
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"in place", "dd if=\"$1.other\" of=\"$1\" conv=notrunc status=none"},
        {"saved beside and moved over", "cp \"$1.other\" \"$1.new\" && mv -f \"$1.new\" \"$1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopyFixture("keys.xlsx");
        CopyFixture("keys.xlsx", "keys.xlsx.other");
        ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
        ASSERT_EQ(Set(u"A-1", u"Name", u"Set by the run"), SFWK_OK) << ErrorText();
        // A save the system can tell from the state the open found.
        const auto opened = std::filesystem::last_write_time(PosixPath("keys.xlsx"));
        for (int tries = 0; tries < 1000; ++tries) {
            WriteFile("clock.probe", "x");
            if (std::filesystem::last_write_time(PosixPath("clock.probe")) > opened) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::filesystem::remove(PosixPath("clock.probe"));
        ASSERT_EQ(workbook_test::Run({"/bin/sh", "-c", c.script, "sh", PosixPath("keys.xlsx").string()},
                                     PosixPath("sh.out")),
                  0);
        const std::string saved = ReadFile("keys.xlsx");
        ClearMessages();
        Close();
        EXPECT_TRUE(ReadFile("keys.xlsx") == saved) << "the other program's save was undone";
        ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
        EXPECT_EQ(LoggedEntries()[0].text,
                  ExpectedEntry(kLogFatalError, 193,
                                {u"keys.xlsx", u"the workbook was changed by another program since it was opened; "
                                               u"the changes are in keys.vellacord.xlsx"}));
        ASSERT_EQ(Open("keys.vellacord.xlsx"), WorkbookOpenResult::kOpened) << Messages();
        EXPECT_EQ(Get(u"A-1", u"Name"), u"Set by the run");
        Close();
        ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
        EXPECT_EQ(Get(u"A-1", u"Name"), u"Alpha");
        Close();
        for (const char* name : {"keys.vellacord.xlsx", "keys.xlsx.other", "sh.out", "sh.out.err"})
            std::filesystem::remove(PosixPath(name));
    }
}

// Every part the source did not change keeps its bytes; a workbook saved by LibreOffice reads
// and writes too, and LibreOffice reads what was saved.
TEST_F(WorkbookSourceTest, ARoundTripThroughALibreOfficeWorkbookKeepsWhatWasNotTouched) {
    if (!workbook_test::HaveLibreOffice()) GTEST_SKIP() << "no LibreOffice (soffice)";
    CopyFixture("libreoffice/keys.xlsx", "keys.xlsx");
    const auto before = workbook_test::PartDigests(PosixPath("keys.xlsx"), PosixPath("parts.out"));
    UseDD(u"\tKey[* D\"Data\"]\tName\tPrice[P]");
    ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"A-1", u"Name"), u"Alpha");
    EXPECT_EQ(Get(u"I-9", u"Price"), u"3.50");
    EXPECT_EQ(Set(u"A-1", u"Price", u"13.25"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Set(u"B - 2", u"Name", u"Bravo two"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Set(u"Z-1", u"Name", u"Zulu", true), SFWK_OK) << ErrorText();
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();

    const auto after = workbook_test::PartDigests(PosixPath("keys.xlsx"), PosixPath("parts.out"));
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [part, digest] : before) {
        // The workbook part asks for a full calculation on load (its calcPr) after a change.
        if (part == "xl/worksheets/sheet1.xml" || part == "xl/sharedStrings.xml" || part == "xl/workbook.xml") continue;
        EXPECT_EQ(after.at(part), digest) << part;
    }
    EXPECT_NE(WorkbookPartOf(PosixPath("keys.xlsx"), PosixPath("part.out")).find("fullCalcOnLoad=\"1\""),
              std::string::npos);
    const workbook_test::OpenpyxlView view = Openpyxl("keys.xlsx");
    EXPECT_EQ(CellOf(view, "Data!B2"), (std::pair<std::string, std::string>{"n", "13.25"}));
    EXPECT_EQ(CellOf(view, "Data!C4"), (std::pair<std::string, std::string>{"s", "Bravo two"}));
    EXPECT_EQ(CellOf(view, "Data!A13"), (std::pair<std::string, std::string>{"s", "Z-1"}));
    EXPECT_EQ(CellOf(view, "Data!C13"), (std::pair<std::string, std::string>{"s", "Zulu"}));

    ASSERT_TRUE(workbook_test::ConvertWithLibreOffice({PosixPath("keys.xlsx")}, PosixPath("shown"),
                                                      PosixPath("convert.out")));
    const auto shown = workbook_test::ReadShownTexts(PosixPath("shown/keys-Data.txt"));
    EXPECT_EQ(shown.at({2, 2}), "13.25");
    EXPECT_EQ(shown.at({4, 3}), "Bravo two");
    EXPECT_EQ(shown.at({13, 1}), "Z-1");
    EXPECT_EQ(shown.at({12, 2}), "3.50") << "a cell that was not written keeps its format";
}

// A workbook source reads and writes Unicode (character set 2). It used to leave its character
// set at 0, Mac OS Roman, so that text taken from a workbook was encoded for Mac OS Roman.
TEST_F(WorkbookSourceTest, AWorkbookSourceIsUnicode) {
    CopyFixture("keys.xlsx");
    UseDD(u"\tKey[* D\"Data\"]\tName");
    for (const bool forUpdate : {false, true}) {
        SCOPED_TRACE(forUpdate ? "for update" : "to read");
        ASSERT_EQ(Open("keys.xlsx", forUpdate), WorkbookOpenResult::kOpened) << Messages();
        EXPECT_EQ(Source()->charset, 2);
        EXPECT_EQ(DelimitedCharacterSetEncoding(Source()->charset), kZuEncodingUtf8);
        Close();
    }
    WriteFile("new.xlsx", "");
    ASSERT_EQ(Open("new.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Source()->charset, 2) << "a new workbook too";
    Close();

    // Keys and values outside Mac OS Roman go in and come back whole.
    const std::u16string key = u"\u0416-1";
    const std::u16string name = u"\u03A9\u03BC\u03AD\u03B3\u03B1 \u2013 \u65E5\u672C \U0001F600";
    ASSERT_EQ(Open("keys.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Set(key, u"Name", name, true), SFWK_OK) << ErrorText();
    Close();
    ASSERT_EQ(Open("keys.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(key, u"Name"), name);
    const workbook_test::OpenpyxlView view = Openpyxl("keys.xlsx");
    EXPECT_EQ(CellOf(view, "Data!A13"), (std::pair<std::string, std::string>{"s", ToUtf8(key.c_str())}));
    EXPECT_EQ(CellOf(view, "Data!C13"), (std::pair<std::string, std::string>{"s", ToUtf8(name.c_str())}));
}

// What the source does not write is carried through its save: every other part keeps its
// bytes (chart, image, comments, calculation chain, styles, the other sheet), and in the sheet
// it wrote only the dimension and the cells differ. Loading the workbook into a model of its
// cells and saving that used to drop whatever the model did not hold.
TEST_F(WorkbookSourceTest, EveryPartTheSourceDoesNotWriteIsCarriedThrough) {
    const std::filesystem::path original = std::filesystem::path(VC_LAYER_FIXTURES) / "extras.xlsx";
    std::filesystem::copy_file(original, PosixPath("extras.xlsx"));
    UseDD(u"\tK[*]\tV");
    ASSERT_EQ(Open("extras.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"2", u"V"), u"item 2");
    EXPECT_EQ(Set(u"2", u"V", u"changed"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Set(u"new", u"V", u"added", true), SFWK_OK) << ErrorText();
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();

    const auto before = workbook_test::PartDigests(original, PosixPath("parts.out"));
    const auto after = workbook_test::PartDigests(PosixPath("extras.xlsx"), PosixPath("parts.out"));
    const std::set<std::string> written = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
                                           "xl/_rels/workbook.xml.rels", "[Content_Types].xml"};
    for (const auto& [part, digest] : before) {
        ASSERT_EQ(after.count(part), 1u) << part;
        if (written.count(part) == 0) {
            EXPECT_EQ(after.at(part), digest) << part;
        }
    }
    for (const auto& entry : after) EXPECT_TRUE(before.count(entry.first) == 1 || written.count(entry.first) == 1) << entry.first;
    for (const char* kept : {"xl/calcChain.xml", "xl/charts/chart1.xml", "xl/media/image1.png", "xl/comments/comment1.xml",
                             "xl/drawings/drawing1.xml", "xl/styles.xml", "xl/workbook.xml", "xl/worksheets/sheet2.xml"})
        EXPECT_EQ(before.count(kept), 1u) << kept;

    const std::string sheetBefore = workbook_test::PartBytes(original, "xl/worksheets/sheet1.xml", PosixPath("a"));
    const std::string sheetAfter =
        workbook_test::PartBytes(PosixPath("extras.xlsx"), "xl/worksheets/sheet1.xml", PosixPath("b"));
    EXPECT_EQ(workbook_test::OutsideSheetData(sheetAfter), workbook_test::OutsideSheetData(sheetBefore));

    const workbook_test::OpenpyxlView view = Openpyxl("extras.xlsx");
    EXPECT_EQ(CellOf(view, "Data!B2"), (std::pair<std::string, std::string>{"s", "changed"}));
    EXPECT_EQ(CellOf(view, "Data!B3"), (std::pair<std::string, std::string>{"s", "item 3"}));
    EXPECT_EQ(CellOf(view, "Other!A1"), (std::pair<std::string, std::string>{"s", "untouched"}));
    ASSERT_EQ(Open("extras.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"new", u"V"), u"added");
}

// The messages of the workbook source and of its save at closing, as the user reads them.
TEST_F(WorkbookSourceTest, TheWorkbookMessagesAreWordedForTheUser) {
    const struct {
        int32_t id;
        const char16_t* text;
    } cases[] = {
        {193, u"Can’t save workbook|Can’t save the changes made to Excel Workbook ‘^1’ (error ‘^2’)."},
        {205, u"Out of memory|There’s not enough free memory to open an Excel Workbook (data descriptor ‘^1’)."},
        {206, u"Can’t open workbook|The Excel Workbook ‘^2’ can’t be opened (the system reports error ‘^3’; data "
              u"descriptor ‘^1’)."},
        {207, u"Sheet not found|The sheet named ‘^3’ wasn’t found in Excel Workbook ‘^2’ (data descriptor ‘^1’)."},
        {208, u"No such field column|A column header for field ‘^4’ wasn’t found in ‘^3’ of Excel Workbook ‘^2’ (data "
              u"descriptor ‘^1’)."},
        {209, u"No such key column|A column header for key field ‘^4’ wasn’t found in ‘^3’ of Excel Workbook ‘^2’ "
              u"(data descriptor ‘^1’)."},
        {210, u"Can’t create workbook|The Excel Workbook ‘^2’ can’t be created (error ‘^3’; data descriptor ‘^1’)."},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageText(kMessagesStringList, c.id), c.text) << c.id;
}

// A save killed mid-write (SIGKILL) leaves its new file beside the workbook; the next open
// removes it and says so. A whole package of that name stays, as it may hold changes the
// workbook does not (a save whose move failed names it to the user); so do the new file of a
// save still running and names that are not a save's of this workbook.
TEST_F(WorkbookSourceTest, AnOpenRemovesWhatKilledSavesLeftAndKeepsWholePackages) {
    CopyFixture("keys.xlsx", "book.xlsx");
    const std::string workbook = ReadFile("book.xlsx");
    CopyFixture("keys.xlsx", "book.vellacord2.xlsx");
    const std::vector<std::string> others = {"other.vellacord.xlsx", "book.vellacord02.xlsx", "book.vellacordx.xlsx",
                                             "book.vellacord.xlsm"};
    for (const std::string& name : others) WriteFile(name, workbook.substr(0, 100));
    const std::string half = workbook.substr(0, workbook.size() / 2);
    ReplacementWriter killed, live;
    ASSERT_TRUE(killed.Start(FileOf("book.xlsx"), nullptr, half)) << "a ~vc candidate is not a save's of a workbook";
    const ZuFile first = FileOf("book.vellacord.xlsx"), third = FileOf("book.vellacord3.xlsx");
    ReplacementWriter killedSave, liveSave;
    ASSERT_TRUE(killedSave.Start(FileOf("book.xlsx"), &first, half));
    ASSERT_TRUE(liveSave.Start(FileOf("book.xlsx"), &third, half));
    killed.Kill();
    killedSave.Kill();

    UseDD(u"\tKey[*]\tPrice");
    ASSERT_EQ(Open("book.xlsx"), WorkbookOpenResult::kOpened) << Messages();
    EXPECT_EQ(Get(u"A-1", u"Price"), u"12.5");
    Close();
    ASSERT_EQ(RemovedFilesLogged(), std::vector<std::string>{"book.vellacord.xlsx"}) << Messages();
    EXPECT_NE(ToUtf8(LoggedEntries().at(0).text).find("\xE2\x80\x98" "book.vellacord.xlsx\xE2\x80\x99 beside \xE2\x80\x98" "book.xlsx\xE2\x80\x99"),
              std::string::npos)
        << Messages();
    EXPECT_FALSE(Exists("book.vellacord.xlsx"));
    EXPECT_TRUE(Exists("book.vellacord2.xlsx")) << "a whole package";
    EXPECT_TRUE(Exists("book.vellacord3.xlsx")) << "its save still runs";
    EXPECT_TRUE(Exists(killed.Leaf()));
    for (const std::string& name : others) EXPECT_TRUE(Exists(name)) << name;
    EXPECT_EQ(ReadFile("book.xlsx"), workbook);

    ClearMessages();
    liveSave.Kill();
    ASSERT_EQ(Open("book.xlsx", true), WorkbookOpenResult::kOpened) << Messages();
    Close();
    EXPECT_EQ(RemovedFilesLogged(), std::vector<std::string>{"book.vellacord3.xlsx"}) << Messages();
    EXPECT_FALSE(Exists("book.vellacord3.xlsx"));
    EXPECT_TRUE(Exists("book.vellacord2.xlsx"));
}

}  // namespace
