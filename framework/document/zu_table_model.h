// Table models and the walks over their cells: ZuTableModel (a reference to a host table
// model), the cell iterators (K2TableCellBaseIterator with its forward and reverse kinds), and
// the grid the iterators read through (ZuHostCellGrid).
//
// An iterator walks the cells of a grid area once each, merged or not, forwards or backwards;
// one bound to a table frame skips the rows that frame does not show. The item it hands out is
// a table-cell item: the UID of the first table frame the table layout lists for the cell's row
// (the table model's own UID when that frame shows no rows) and the cell's GridID. It is owned
// by the iterator and overwritten on every step; a caller that keeps it copies it.
//
// Host main thread only; one iterator serves one walk at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/document/page_item_iterators.h"
#include "framework/document/table_cell_walk.h"
#include "framework/document/zu_page_item.h"
#include "host/core/pm_unknown.h"
#include "host/tables/tables.h"

class K2TableCellBaseIterator;

// A grid over a host table model and its layout.
class ZuHostCellGrid final : public ZuCellGrid {
public:
    ZuHostCellGrid(IDataBase* db, ITableModel* model, ITableLayout* layout) : db_(db), model_(model), layout_(layout) {}
    // A walk asks again for the cell it found last (its GridID, then the step on from it), so
    // the last cell is kept and answers for every address of its area.
    const GridCell& Cell(GridAddress at) const override {
        // Outside the table the cell is filled with the bad address, which callers check.
        if (!last_.area.Contains(at)) (void)model_->GetCell(at, &last_);
        return last_;
    }
    // Asks the model again from the next call on (a walk restarts).
    void Forget() { last_ = GridCell{}; }
    std::vector<UID> RowFrames(int32_t row) const override;
    UID FrameCarrier(UID tableFrame) const override;

private:
    IDataBase* db_;
    ITableModel* model_;
    ITableLayout* layout_;
    mutable GridCell last_;
};

// A reference to a host table model; empty (UID 0) for an item that is no table frame.
class ZuTableModel : public K2ZuPageItemRef {
public:
    ZuTableModel() = default;
    ZuTableModel(ZuDocument* document, UID model) : K2ZuPageItemRef(document, model) {}

    // A walk over an area (the whole table for null), forwards or backwards; null for an empty
    // model or a UID that is no table model.
    std::unique_ptr<K2TableCellBaseIterator> CreateCellIterator(const GridArea* area, bool forward) const;
    // A walk from a cell to the table's edge along its row or its column, the cell first; an
    // address outside the table gives a walk of nothing. Null as CreateCellIterator.
    std::unique_ptr<K2TableCellBaseIterator> CreateCellIteratorFrom(GridAddress at, bool alongRow, bool forward) const;
};

class K2TableCellBaseIterator : public IZuPageItemIterator {
public:
    // Over a table model and its layout (both held), an area, and the frame the walk is bound
    // to (the null UIDRef for none).
    K2TableCellBaseIterator(ZuDocument* document, ITableModel* model, ITableLayout* layout, const GridArea& area,
                            const UIDRef& frame);
    ~K2TableCellBaseIterator() override = default;
    K2TableCellBaseIterator(const K2TableCellBaseIterator&) = delete;
    K2TableCellBaseIterator& operator=(const K2TableCellBaseIterator&) = delete;

    ZuPageItem* First() override;
    ZuPageItem* Next() override;
    ZuDocument* GetDocument() const override { return current_.GetDocument(); }
    virtual GridAddress FirstAddress() const = 0;
    virtual GridAddress NextAddress(GridAddress at) const = 0;

    const GridArea& GetArea() const { return area_; }

protected:
    const ZuHostCellGrid& Grid() const { return grid_; }
    // The first address the walk returns past the rows top..bottom-1 (the frame test skips
    // rows of a frame not shown as a whole, as NextAddress would reach it row by row).
    virtual GridAddress AddressBeyondRows(int32_t top, int32_t bottom) const = 0;

private:
    // Whether the bound frame shows a row, and the rows that share the answer (those of the
    // frame the layout lists for it, else the row alone).
    bool RowShown(int32_t row, int32_t* top, int32_t* bottom);

    ZuPageItem current_;
    InterfacePtr<ITableLayout> layout_;
    UIDRef frame_;
    int32_t lastRow_ = kBadCoord;
    GridAddress next_ = kBadGridAddress;
    // The item UID of the rows asked last (the rows of the frame the layout named): the layout
    // does not change during a walk.
    int32_t uidTop_ = 0, uidBottom_ = 0;
    UID rowUID_;
    int32_t testTop_ = 0, testBottom_ = 0;
    bool testShown_ = false;
    InterfacePtr<ITableModel> model_;
    GridArea area_;
    ZuHostCellGrid grid_;
};

class K2TableCellForwardIterator final : public K2TableCellBaseIterator {
public:
    using K2TableCellBaseIterator::K2TableCellBaseIterator;
    GridAddress FirstAddress() const override { return ForwardFirstAddress(GetArea()); }
    GridAddress NextAddress(GridAddress at) const override;

protected:
    GridAddress AddressBeyondRows(int32_t top, int32_t bottom) const override;
};

class K2TableCellReverseIterator final : public K2TableCellBaseIterator {
public:
    using K2TableCellBaseIterator::K2TableCellBaseIterator;
    GridAddress FirstAddress() const override { return ReverseFirstAddress(GetArea()); }
    GridAddress NextAddress(GridAddress at) const override;

protected:
    GridAddress AddressBeyondRows(int32_t top, int32_t bottom) const override;
};
