// The steps of a walk over table cells, over a small grid interface so that they can be asked
// of any grid (the host's table, or a grid of a test): where a forward or reverse walk starts,
// which address follows another, and whether a row is shown in a given table frame.
//
// A walk returns each cell of an area once, merged or not: a forward walk at the top-left
// position of the cell's part inside the area, a reverse walk at its bottom-right position. An
// address outside the area ends the walk.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/uid.h"
#include "host/tables/tables.h"

// What a walk asks of a table.
class ZuCellGrid {
public:
    virtual ~ZuCellGrid() = default;
    // The cell holding an address: its anchor, full area and GridID (what the host table's
    // ops 15, 14 and 20 answer); the empty area where the grid has no cell. Valid until the
    // next call (kept by reference, since copying it every step cost a walk more than asking).
    virtual const GridCell& Cell(GridAddress at) const = 0;
    // The table frames that list a row (the table layout's op 6, each entry's op 7).
    virtual std::vector<UID> RowFrames(int32_t row) const = 0;
    // For a table frame: the nearest self-or-ancestor carrying frame data of the item its
    // op 12 names; kInvalidUID when it names none.
    virtual UID FrameCarrier(UID tableFrame) const = 0;
};

GridAddress ForwardFirstAddress(const GridArea& area);
GridAddress ReverseFirstAddress(const GridArea& area);
// The address after at in a forward (reverse) walk over area: rightwards (leftwards) to the
// next cell whose part inside the area begins (ends) there, then on the next row down (up). An
// address outside the area when the walk is over.
GridAddress ForwardNextAddress(const ZuCellGrid& grid, const GridArea& area, GridAddress at);
GridAddress ReverseNextAddress(const ZuCellGrid& grid, const GridArea& area, GridAddress at);
// The first address a forward walk returns on a row from row on (a reverse walk: on a row up to
// row), as NextAddress reaches it from the row before (after); outside the area when none.
GridAddress ForwardAddressFromRow(const ZuCellGrid& grid, const GridArea& area, int32_t row);
GridAddress ReverseAddressFromRow(const ZuCellGrid& grid, const GridArea& area, int32_t row);
// True when one of the row's frames is the bound frame, or a table frame held by it.
bool RowShownInFrame(const ZuCellGrid& grid, UID boundFrame, int32_t row);
