// Feeds arbitrary bytes to the workbook layer as a package. Whatever loads shows its cells as
// text, takes a written text and number, saves, and loads again with the same texts.
//
// Bytes that begin "PARTS\n" are parts rather than a zip, so that mutations reach the XML
// without breaking the zip's checksums: NUL-separated entries, each a part name, a line
// feed, and the part's bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "datalink/workbook/cell_text.h"
#include "datalink/workbook/package.h"
#include "datalink/workbook/workbook.h"

namespace {

// At most this many rows and columns of a sheet are walked (from its first used cell), so
// that one cell far away does not make a walk of billions.
constexpr uint32_t kWalk = 64;

std::string PackageOfParts(std::string_view text) {
    xlsx::detail::Package package;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\0', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = text.substr(at, end - at);
        const std::size_t newline = entry.find('\n');
        if (newline != std::string_view::npos && newline != 0) {
            try {
                package.Add(std::string(entry.substr(0, newline)), std::string(entry.substr(newline + 1)));
            } catch (const xlsx::Error&) {
                // a name given twice: the first stays
            }
        }
        at = end + 1;
    }
    return package.Write({}, {});
}

std::vector<std::string> Walk(const xlsx::Workbook& workbook) {
    std::vector<std::string> texts;
    for (std::size_t s = 0; s < workbook.SheetCount(); ++s) {
        const xlsx::Worksheet sheet = workbook.Sheet(s);
        texts.push_back(sheet.TitleUtf8());
        if (!sheet.HasCells()) continue;
        for (uint32_t row = sheet.LowestRow(); row <= sheet.HighestRow() && row - sheet.LowestRow() < kWalk; ++row) {
            for (uint32_t column = sheet.LowestColumn();
                 column <= sheet.HighestColumn() && column - sheet.LowestColumn() < kWalk; ++column) {
                texts.push_back(CellToText(sheet.CellAt(column, row)));
            }
        }
        texts.push_back(CellToText(sheet.CellAt(sheet.HighestColumn(), sheet.HighestRow())));
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string built;
    if (bytes.substr(0, 6) == "PARTS\n") {
        try {
            built = PackageOfParts(bytes.substr(6));
        } catch (const xlsx::Error&) {
            return 0;
        }
        bytes = built;
    }
    xlsx::Workbook workbook;
    try {
        workbook.LoadFromMemory(bytes);
    } catch (const xlsx::Error&) {
        return 0;
    }
    // Only asked: a loaded workbook answers, whatever it holds.
    (void)workbook.Title();
    (void)workbook.ActiveSheet();
    const std::vector<std::string> texts = Walk(workbook);

    // What loaded saves and loads again, unchanged.
    xlsx::Workbook again;
    again.LoadFromMemory(workbook.SaveToMemory());
    if (Walk(again) != texts) std::abort();

    // And after writing into its first worksheet: a text where its cells begin, a number in
    // its next row.
    for (std::size_t s = 0; s < workbook.SheetCount(); ++s) {
        xlsx::Worksheet sheet = workbook.Sheet(s);
        if (!sheet.IsWorksheet()) continue;
        const uint32_t column = sheet.HasCells() ? sheet.LowestColumn() : 1;
        const uint32_t row = sheet.HasCells() ? sheet.LowestRow() : 1;
        sheet.CellAt(column, row).SetText("written _x0041_ \x01");
        const uint32_t next = sheet.NextRow();
        if (next <= xlsx::kMaxRows) sheet.CellAt(column, next).SetNumber(12.5);
        std::string saved;
        try {
            saved = workbook.SaveToMemory();
        } catch (const xlsx::Error&) {
            return 0;  // refused, with a message
        }
        // What was saved must load.
        xlsx::Workbook written;
        written.LoadFromMemory(saved);
        const xlsx::Worksheet read = written.Sheet(s);
        if (read.CellAt(column, row).Text() != "written _x005F_x0041_ _x0001_") std::abort();
        if (next <= xlsx::kMaxRows && read.CellAt(column, next).Number() != 12.5) std::abort();
        break;
    }
    return 0;
}
