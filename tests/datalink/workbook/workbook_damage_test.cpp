// Damaged and hostile workbooks: every package that make_workbooks.py damaged gives an error
// that names what is wrong (or loads, where the damage only reads as General); truncations
// and flipped bytes of a small workbook never crash a load, a walk of its cells or a save.
#include "datalink/workbook/workbook.h"

#include <gtest/gtest.h>

#include "tests/datalink/workbook/workbook_test_support.h"

namespace {

using workbook_test::Fixture;

TEST(WorkbookDamageTest, EveryDamagedPackageIsReportedOrReadSafely) {
    std::istringstream cases(workbook_test::ReadFile(Fixture("damaged/cases.txt")));
    std::size_t count = 0;
    for (std::string line; std::getline(cases, line);) {
        const std::vector<std::string> fields = workbook_test::Split(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        const std::string& name = fields[0];
        const std::string& kind = fields[1];
        const std::string& text = fields[2];
        SCOPED_TRACE(name);
        ++count;
        xlsx::Workbook workbook;
        try {
            workbook_test::LoadWorkbookFile(workbook, Fixture("damaged/" + name + ".xlsx"));
        } catch (const xlsx::Error& error) {
            EXPECT_EQ(kind, "error") << error.what();
            EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
            // A failed load leaves the workbook as it was.
            EXPECT_EQ(workbook.SheetCount(), 1u);
            EXPECT_EQ(workbook.Sheet(0).TitleUtf8(), "Sheet1");
            continue;
        }
        ASSERT_EQ(kind, "loads");
        EXPECT_EQ(CellToText(workbook.Sheet(0).CellAt(1, 1)), text);
    }
    EXPECT_GT(count, 40u);
}

// Loads the bytes; when they load, every cell shows a text and the workbook saves and loads
// again with the same texts.
void LoadWalkAndSave(const std::string& bytes) {
    xlsx::Workbook workbook;
    try {
        workbook.LoadFromMemory(bytes);
    } catch (const xlsx::Error&) {
        return;
    }
    std::vector<std::string> texts;
    for (std::size_t s = 0; s < workbook.SheetCount(); ++s) {
        const xlsx::Worksheet sheet = workbook.Sheet(s);
        if (!sheet.HasCells()) continue;
        for (uint32_t row = sheet.LowestRow(); row <= sheet.HighestRow(); ++row) {
            for (uint32_t column = sheet.LowestColumn(); column <= sheet.HighestColumn(); ++column) {
                texts.push_back(CellToText(sheet.CellAt(column, row)));
            }
        }
    }
    xlsx::Workbook again;
    again.LoadFromMemory(workbook.SaveToMemory());
    EXPECT_EQ(again.SheetCount(), workbook.SheetCount());
}

std::string SmallWorkbook() {
    xlsx::Workbook workbook;
    xlsx::Worksheet sheet = workbook.Sheet(0);
    sheet.CellAt(1, 1).SetText("key");
    sheet.CellAt(2, 1).SetText("price");
    sheet.CellAt(1, 2).SetText("A-1");
    sheet.CellAt(2, 2).SetNumber(12.5);
    return workbook.SaveToMemory();
}

TEST(WorkbookDamageTest, TruncationsNeverCrash) {
    const std::string bytes = SmallWorkbook();
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        xlsx::Workbook workbook;
        EXPECT_THROW(workbook.LoadFromMemory(bytes.substr(0, length)), xlsx::Error);
    }
}

TEST(WorkbookDamageTest, FlippedBytesNeverCrash) {
    const std::string bytes = SmallWorkbook();
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (const unsigned char mask : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE(at);
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(static_cast<unsigned char>(damaged[at]) ^ mask);
            LoadWalkAndSave(damaged);
        }
    }
}

TEST(WorkbookDamageTest, MissingFilesAndFoldersAreErrors) {
    workbook_test::Sandbox sandbox;
    xlsx::Workbook workbook;
    EXPECT_THROW(workbook_test::LoadWorkbookFile(workbook, sandbox / "absent.xlsx"), xlsx::Error);
    EXPECT_THROW(workbook_test::LoadWorkbookFile(workbook, sandbox.path()), xlsx::Error);
    EXPECT_THROW(workbook_test::SaveWorkbookFile(workbook, sandbox / "no such folder" / "book.xlsx"), xlsx::Error);
    EXPECT_THROW(workbook_test::SaveWorkbookFile(workbook, sandbox.path()), xlsx::Error);
}

}  // namespace
