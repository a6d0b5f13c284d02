// The steps of a walk over table cells (table_cell_walk.h).
#include "framework/document/table_cell_walk.h"

namespace {

// The full area of the cell holding an address; a position of its own where the grid has no
// cell, so that a walk always moves on.
GridArea CellAround(const ZuCellGrid& grid, GridAddress at) {
    const GridArea area = grid.CellArea(grid.CellAnchor(at));
    if (area.IsEmpty() || !area.Contains(at)) return GridArea{at.row, at.col, at.row + 1, at.col + 1};
    return area;
}

bool InArea(const GridArea& area, GridAddress at) { return area.Contains(at); }

}  // namespace

GridAddress ForwardFirstAddress(const GridArea& area) { return GridAddress{area.top, area.left}; }

GridAddress ReverseFirstAddress(const GridArea& area) { return GridAddress{area.bottom - 1, area.right - 1}; }

namespace {

// Steps 2 and 3 of a forward walk from a candidate: on to the next row at the area's end, and
// past every cell whose part inside the area does not begin at the candidate.
GridAddress ForwardScan(const ZuCellGrid& grid, const GridArea& area, GridAddress candidate) {
    for (;;) {
        if (candidate.col >= area.right) {
            candidate = GridAddress{candidate.row + 1, area.left};
            if (candidate.row >= area.bottom) return candidate;
        }
        const GridArea cell = CellAround(grid, candidate);
        const GridArea part = cell & area;
        if (candidate == GridAddress{part.top, part.left} && InArea(area, candidate)) return candidate;
        candidate.col = cell.right;
    }
}

GridAddress ReverseScan(const ZuCellGrid& grid, const GridArea& area, GridAddress candidate) {
    for (;;) {
        if (candidate.col < area.left) {
            candidate = GridAddress{candidate.row - 1, area.right - 1};
            if (candidate.row < area.top) return candidate;
        }
        const GridArea cell = CellAround(grid, candidate);
        const GridArea part = cell & area;
        if (candidate == GridAddress{part.bottom - 1, part.right - 1} && InArea(area, candidate)) return candidate;
        candidate.col = cell.left - 1;
    }
}

}  // namespace

GridAddress ForwardNextAddress(const ZuCellGrid& grid, const GridArea& area, GridAddress at) {
    return ForwardScan(grid, area, GridAddress{at.row, CellAround(grid, at).right});
}

GridAddress ReverseNextAddress(const ZuCellGrid& grid, const GridArea& area, GridAddress at) {
    return ReverseScan(grid, area, GridAddress{at.row, CellAround(grid, at).left - 1});
}

GridAddress ForwardAddressFromRow(const ZuCellGrid& grid, const GridArea& area, int32_t row) {
    return ForwardScan(grid, area, GridAddress{row - 1, area.right});
}

GridAddress ReverseAddressFromRow(const ZuCellGrid& grid, const GridArea& area, int32_t row) {
    return ReverseScan(grid, area, GridAddress{row + 1, area.left - 1});
}

bool RowShownInFrame(const ZuCellGrid& grid, UID boundFrame, int32_t row) {
    for (UID frame : grid.RowFrames(row)) {
        if (frame == boundFrame) return true;
        if (frame != kInvalidUID && grid.FrameCarrier(frame) == boundFrame) return true;
    }
    return false;
}
