// The steps of a walk over table cells as templates over the grid's type, private to the walk
// and the cell iterators: a walk asks its grid for a cell or two per cell it returns, so the
// iterators instantiate them over their final host grid, whose calls then inline.
#pragma once

#include <algorithm>

#include "framework/document/table_cell_walk.h"

namespace table_cell_walk {

// The full area of the cell holding an address; a position of its own where the grid has no
// cell, so that a walk always moves on.
template <class Grid>
GridArea CellAround(const Grid& grid, GridAddress at) {
    const GridArea& area = grid.Cell(at).area;
    return area.Contains(at) ? area : GridArea{at.row, at.col, at.row + 1, at.col + 1};
}

// Steps 2 and 3 of a forward walk from a candidate: on to the next row at the area's end, and
// past every cell whose part inside the area does not begin at the candidate. The candidate
// lies in its cell, so inside the area the part is never empty and begins at the larger of the
// two top-left corners.
template <class Grid>
GridAddress ForwardScan(const Grid& grid, const GridArea& area, GridAddress candidate) {
    for (;;) {
        if (candidate.col >= area.right) {
            candidate = GridAddress{candidate.row + 1, area.left};
            if (candidate.row >= area.bottom) return candidate;
        }
        const GridArea cell = CellAround(grid, candidate);
        if (area.Contains(candidate) && candidate.row == std::max(cell.top, area.top) &&
            candidate.col == std::max(cell.left, area.left))
            return candidate;
        candidate.col = cell.right;
    }
}

// The same backwards: the part ends at the smaller of the two bottom-right corners.
template <class Grid>
GridAddress ReverseScan(const Grid& grid, const GridArea& area, GridAddress candidate) {
    for (;;) {
        if (candidate.col < area.left) {
            candidate = GridAddress{candidate.row - 1, area.right - 1};
            if (candidate.row < area.top) return candidate;
        }
        const GridArea cell = CellAround(grid, candidate);
        if (area.Contains(candidate) && candidate.row == std::min(cell.bottom, area.bottom) - 1 &&
            candidate.col == std::min(cell.right, area.right) - 1)
            return candidate;
        candidate.col = cell.left - 1;
    }
}

template <class Grid>
GridAddress ForwardNext(const Grid& grid, const GridArea& area, GridAddress at) {
    return ForwardScan(grid, area, GridAddress{at.row, CellAround(grid, at).right});
}

template <class Grid>
GridAddress ReverseNext(const Grid& grid, const GridArea& area, GridAddress at) {
    return ReverseScan(grid, area, GridAddress{at.row, CellAround(grid, at).left - 1});
}

template <class Grid>
GridAddress ForwardFromRow(const Grid& grid, const GridArea& area, int32_t row) {
    return ForwardScan(grid, area, GridAddress{row - 1, area.right});
}

template <class Grid>
GridAddress ReverseFromRow(const Grid& grid, const GridArea& area, int32_t row) {
    return ReverseScan(grid, area, GridAddress{row + 1, area.left - 1});
}

}  // namespace table_cell_walk
