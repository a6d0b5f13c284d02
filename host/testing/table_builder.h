// TableBuilder: tables of a test document, built directly, outside any command (nothing it does
// can be undone, and it sends no notifications): cells' texts, merges, graphic cells, row
// options and cell attributes; and the split-tables document.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/core/ids.h"
#include "host/tables/tables.h"

class IDataBase;

class TableBuilder {
public:
    explicit TableBuilder(IDataBase* db) : db_(db) {}

    // A table of rows x columns at an index of the story's primary thread; its model
    // (kInvalidUID when nothing was made).
    UID Table(UID story, TextIndex at, int32_t rows, int32_t cols);
    // A table whose cells hold the texts, row by row (every row as long as the first).
    UID Table(UID story, TextIndex at, const std::vector<std::vector<std::u16string>>& texts);
    // The cell's text replaced.
    ErrorCode Text(UID model, GridAddress at, std::u16string_view text);
    ErrorCode Merge(UID model, GridArea area);
    ErrorCode StartsNextColumn(UID model, int32_t row, bool starts = true);
    ErrorCode Graphic(UID model, GridAddress at);
    ErrorCode Attribute(UID model, GridArea area, const IPMUnknown* attribute);

    GridID Id(UID model, GridAddress at) const;
    // The n-th table frame (0 the primary); kInvalidUID past the last.
    UID Frame(UID model, int32_t n = 0) const;

private:
    IDataBase* db_;
};

// The split-tables document: on one spread, a text frame of three columns 200 pt wide (gutter
// 12, 400 pt high) showing the story "Tables" CR, a table, CR "Next" CR, a second table.
// - table `merged`, 3 x 3 at index 7: texts "a1".."c3" (row letter, column number), the middle
//   row's first two cells merged ("b1" CR "b2"), a graphic cell at (2, 2);
// - table `split`, 6 x 2 at index 14: texts "r0".."r5" in column 0, rows 2 and 4 start in the
//   next column, so its three frames show rows 0-1, 2-3 and 4-5 in the three columns.
struct SplitTables {
    UID layer, frame, story, merged, split;
};
SplitTables BuildSplitTables(IDataBase* db);
