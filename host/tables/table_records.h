// Private to host/tables: the stored records of a table model and a table frame, one codec
// each (the implementations' ReadWrite and the check of opened documents share them).
//
// Integers are 32-bit, reals 8-byte doubles, UIDs 32-bit, little-endian; a list is a 32-bit
// count and its entries (the record codec, host/core/stream_records.h).
//
// | record | fields |
// |---|---|
// | table model | version (1); story UID; rows; columns; row heights: list of reals; column widths: list of reals; row options: list of 32 (1 "starts in the next column"); cells: list of cell; next GridID (32); frames: list of UIDs, the primary first |
// | cell | anchor row; anchor column; rows; columns; GridID (32); kind (1 text, 2 graphic); content UID (graphic, else 0); attributes (an attribute list, text_attributes.h) |
// | table frame | table model UID |
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/pm_stream.h"
#include "host/tables/tables.h"

namespace table_records {

inline constexpr int32_t kTextCellKind = 1;
inline constexpr int32_t kGraphicCellKind = 2;
// Sizes the stand-in accepts, so a grid's lookup table stays in memory.
inline constexpr int32_t kMaxRows = 100000;
inline constexpr int32_t kMaxColumns = 1000;
inline constexpr int64_t kMaxPositions = 4000000;
inline constexpr double kDefaultRowHeight = 20;
inline constexpr double kDefaultColumnWidth = 72;

struct CellRecord {
    int32_t row = 0, col = 0, rows = 1, cols = 1;
    GridID id;
    int32_t kind = kTextCellKind;
    UID content;
    AttributeBossList attributes;
    GridArea Area() const { return GridArea{row, col, row + rows, col + cols}; }
};

struct TableRecord {
    UID story;
    int32_t rows = 0, cols = 0;
    std::vector<double> rowHeights, colWidths;
    std::vector<int32_t> rowOptions;
    std::vector<CellRecord> cells;  // row-major by anchor
    uint32_t nextGridID = 1;
    std::vector<UID> frames;
    void Xfer(IPMStream* s);
};

// Reads or writes a table frame's record.
void XferFrame(IPMStream* s, UID& model);

// The first thing wrong with a record's grid: areas inside the grid, covering it exactly
// without overlap, anchors row-major, GridIDs unique and below the next one, sizes finite and
// from 0, one option per row (none on row 0), one frame per frame start. The check's name
// (table.*, as DocumentDamage names it) and a sentence; both empty when nothing is wrong.
struct GridProblem {
    std::string_view check;
    std::string_view what;
};
GridProblem FindGridProblem(const TableRecord& r);
// The sentence alone.
std::string CheckGrid(const TableRecord& r);

}  // namespace table_records
