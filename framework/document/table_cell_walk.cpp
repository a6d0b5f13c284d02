// The steps of a walk over table cells (table_cell_walk.h).
#include "framework/document/table_cell_walk.h"

#include "framework/document/table_cell_walk_steps.h"

GridAddress ForwardFirstAddress(const GridArea& area) { return GridAddress{area.top, area.left}; }

// The bottom and right of an area are exclusive: rows 0 to 3 and columns 0 to 4 give (2, 3).
GridAddress ReverseFirstAddress(const GridArea& area) { return GridAddress{area.bottom - 1, area.right - 1}; }

// From a cell over columns 1 and 2, the next candidate is column 3.
GridAddress ForwardNextAddress(const ZuCellGrid& grid, const GridArea& area, GridAddress at) {
    return table_cell_walk::ForwardNext(grid, area, at);
}

GridAddress ReverseNextAddress(const ZuCellGrid& grid, const GridArea& area, GridAddress at) {
    return table_cell_walk::ReverseNext(grid, area, at);
}

// The scan starts past the end of the row before, so its first step moves to this row's left edge.
GridAddress ForwardAddressFromRow(const ZuCellGrid& grid, const GridArea& area, int32_t row) {
    return table_cell_walk::ForwardFromRow(grid, area, row);
}

GridAddress ReverseAddressFromRow(const ZuCellGrid& grid, const GridArea& area, int32_t row) {
    return table_cell_walk::ReverseFromRow(grid, area, row);
}

bool RowShownInFrame(const ZuCellGrid& grid, UID boundFrame, int32_t row) {
    for (UID frame : grid.RowFrames(row)) {
        if (frame == boundFrame) return true;
        // The row's frame may be held by the bound frame instead of being it, so its carrier is
        // compared too.
        if (frame != kInvalidUID && grid.FrameCarrier(frame) == boundFrame) return true;
    }
    return false;
}
