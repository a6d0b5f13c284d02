// The codecs of table_records.h and the check of a grid.
#include "host/tables/table_records.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "host/core/stream_records.h"

namespace table_records {

using stream_records::XferList;

// One routine serves both directions, so the order of the calls is the stored layout: moving,
// adding or dropping one changes how existing records are read.
void TableRecord::Xfer(IPMStream* s) {
    int32_t version = 1;
    s->XferInt32(version);
    // Another version only marks the stream as failed; the remaining fields still go through it,
    // so a caller has to look at the stream's state before using the record.
    if (version != 1) s->SetStreamState(kStreamStateFailure);
    s->XferReference(story);
    s->XferInt32(rows);
    s->XferInt32(cols);
    XferList(s, rowHeights, [s](double& v) { s->XferRealNumber(v); });
    XferList(s, colWidths, [s](double& v) { s->XferRealNumber(v); });
    XferList(s, rowOptions, [s](int32_t& v) { s->XferInt32(v); });
    XferList(s, cells, [s](CellRecord& c) {
        for (int32_t* v : {&c.row, &c.col, &c.rows, &c.cols}) s->XferInt32(*v);
        // The number goes through a local because GridID wraps it; when writing, the same value is
        // simply put back.
        uint32_t id = c.id.Get();
        s->XferInt32(id);
        c.id = GridID(id);
        s->XferInt32(c.kind);
        s->XferReference(c.content);
        c.attributes.ReadWrite(s);
    });
    s->XferInt32(nextGridID);
    XferList(s, frames, [s](UID& u) { s->XferReference(u); });
}

void XferFrame(IPMStream* s, UID& model) { s->XferReference(model); }

GridProblem FindGridProblem(const TableRecord& r) {
    // Each side can pass its own limit and the product still fail: with 1000 columns, at most 4000
    // rows are accepted. This also bounds the covered table allocated below.
    if (r.rows < 1 || r.cols < 1 || r.rows > kMaxRows || r.cols > kMaxColumns ||
        static_cast<int64_t>(r.rows) * r.cols > kMaxPositions)
        return {"table.grid-size", "the grid's size is out of range"};
    if (r.rowHeights.size() != static_cast<std::size_t>(r.rows) || r.rowOptions.size() != r.rowHeights.size() ||
        r.colWidths.size() != static_cast<std::size_t>(r.cols))
        return {"table.grid-lists", "the row or column lists do not match the grid"};
    // The finite test is needed because NaN would pass both comparisons. A size of 0 is accepted.
    for (const auto* sizes : {&r.rowHeights, &r.colWidths})
        for (double v : *sizes)
            if (!std::isfinite(v) || v < 0 || v > 15552) return {"table.grid-sizes", "a row height or column width is out of range"};
    // Row 0 begins the primary frame without an option, so the count starts at 1: options 0, 0, 1,
    // 0, 1 need three frames.
    std::size_t starts = 1;
    for (std::size_t row = 0; row < r.rowOptions.size(); ++row) {
        const int32_t option = r.rowOptions[row];
        if (option != 0 && option != 1) return {"table.row-option", "a row option is neither 0 nor 1"};
        if (option == 1 && row == 0) return {"table.row-option", "row 0 carries the option of a frame start"};
        starts += static_cast<std::size_t>(option);
    }
    if (r.frames.size() != starts) return {"table.frame-count", "the table's frames do not match its frame starts"};
    // The set drops repeats, so a smaller size means a duplicate. A single invalid UID is no
    // duplicate and needs its own search.
    if (std::set<UID>(r.frames.begin(), r.frames.end()).size() != r.frames.size() ||
        r.frames.end() != std::find(r.frames.begin(), r.frames.end(), kInvalidUID))
        return {"table.frame-twice", "a table frame is listed twice or is 0"};
    std::vector<uint8_t> covered(static_cast<std::size_t>(r.rows) * static_cast<std::size_t>(r.cols), 0);
    std::set<uint32_t> ids;
    // Sorts before every anchor that passes the area check, so the first cell needs no special
    // case.
    GridAddress previous{-1, -1};
    for (const CellRecord& c : r.cells) {
        // Subtracting from the grid's size cannot overflow once the cell's size is at least 1,
        // while adding two stored numbers could. In 5 rows, a cell 2 rows high may start at row 3
        // at the latest; one 7 rows high gives -2 and fails.
        if (c.rows < 1 || c.cols < 1 || c.row < 0 || c.col < 0 || c.row > r.rows - c.rows || c.col > r.cols - c.cols)
            return {"table.cell-area", "a cell's area leaves the grid"};
        if (c.row < previous.row || (c.row == previous.row && c.col <= previous.col))
            return {"table.cell-order", "the cells are not in row-major order of their anchors"};
        previous = GridAddress{c.row, c.col};
        if (!c.id || c.id.Get() >= r.nextGridID || !ids.insert(c.id.Get()).second)
            return {"table.cell-id", "a cell's GridID is 0, used twice or not below the next one"};
        if (c.kind != kTextCellKind && c.kind != kGraphicCellKind) return {"table.cell-kind", "a cell's kind is unknown"};
        if ((c.kind == kGraphicCellKind) != (c.content != kInvalidUID)) return {"table.cell-content", "a cell's content does not match its kind"};
        for (int32_t y = c.row; y < c.row + c.rows; ++y)
            for (int32_t x = c.col; x < c.col + c.cols; ++x) {
                uint8_t& at = covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.cols) +
                                      static_cast<std::size_t>(x)];
                if (at != 0) return {"table.cell-overlap", "two cells overlap"};
                at = 1;
            }
    }
    // Overlaps have already returned, so a 0 left here is a hole; a record without cells ends here
    // too.
    if (std::find(covered.begin(), covered.end(), 0) != covered.end()) return {"table.cell-missing", "a position of the grid is in no cell"};
    return {};
}

std::string CheckGrid(const TableRecord& r) { return std::string(FindGridProblem(r).what); }

}  // namespace table_records
