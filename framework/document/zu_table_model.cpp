// Table models, the cell iterators and the table-frame operations of inline items
// (zu_table_model.h).
#include "framework/document/zu_table_model.h"

#include "framework/document/table_cell_walk_steps.h"
#include "host/core/database.h"

// Lists every frame the layout gives for the row, in the layout's order; a row without frames
// gives an empty vector. RowShown relies on the count to tell whether one frame alone holds the
// row.
std::vector<UID> ZuHostCellGrid::RowFrames(int32_t row) const {
    std::vector<UID> frames;
    for (TableRowFrames walk = layout_->GetRowFrames(row, 1); !walk.AtEnd(); walk.Advance()) {
        frames.push_back(walk.GetFrameUID());
        // Leaves at the last entry before Advance is called on it.
        if (walk.IsLast()) break;
    }
    return frames;
}

UID ZuHostCellGrid::FrameCarrier(UID tableFrame) const {
    InterfacePtr<ITableFrame> frame(db_, tableFrame);
    const UID holder = frame ? frame->GetParcelFrameUID() : kInvalidUID;
    return holder != kInvalidUID ? FindAncestorWithInterface(db_, holder, kIID_IFRAMEDATA) : kInvalidUID;
}

// The grid is built from the model_ and layout_ members, so both must stay declared ahead of grid_
// in the class: members are initialised in declaration order.
K2TableCellBaseIterator::K2TableCellBaseIterator(ZuDocument* document, ITableModel* model, ITableLayout* layout,
                                                 const GridArea& area, const UIDRef& frame)
    : current_(document),
      layout_(layout, ITableLayout::kIID),
      frame_(frame),
      model_(model, ITableModel::kIID),
      area_(area),
      grid_(document != nullptr ? document->GetDataBase() : nullptr, model_.get(), layout_.get()) {}

// Drops everything remembered from an earlier walk. The bad address makes Next begin at
// FirstAddress, and the empty row ranges (0 to 0) match no row, so frames and visibility are asked
// for again.
ZuPageItem* K2TableCellBaseIterator::First() {
    next_ = kBadGridAddress;
    lastRow_ = kBadCoord;
    grid_.Forget();
    uidTop_ = uidBottom_ = 0;
    testTop_ = testBottom_ = 0;
    return Next();
}

// Returns a pointer to the iterator's own item, which the next step overwrites: copy the item to
// keep it, and don't delete it. Null means the walk has left its area.
ZuPageItem* K2TableCellBaseIterator::Next() {
    if (next_ == kBadGridAddress) next_ = FirstAddress();
    GridAddress at = next_;
    if (!area_.Contains(at)) return nullptr;
    if (frame_.GetUID() != kInvalidUID) {
        // Visibility is tested only on entering a new row; further cells of that row pass without
        // a test.
        if (at.row != lastRow_) {
            // The host's answer is always 0; the call is made for its place in the walk.
            (void)layout_->NoteRow(lastRow_ == kBadCoord ? at.row : lastRow_, at);
            lastRow_ = at.row;
            int32_t top = 0, bottom = 0;
            // Skips a whole block of hidden rows at a time. If rows 4 to 7 are hidden, top is 4
            // and bottom 8: a forward walk goes on from row 8, a reverse walk from row 3. The new
            // row may be hidden too, hence the loop.
            while (!RowShown(at.row, &top, &bottom)) {
                at = AddressBeyondRows(top, bottom);
                if (!area_.Contains(at)) {
                    next_ = at;
                    return nullptr;
                }
                lastRow_ = at.row;
            }
        }
    } else {
        lastRow_ = at.row;
    }
    // One frame lookup serves all rows of the frame's area. A frame holding rows 5 to 9 sets the
    // range 5 to 10, end excluded, so row 7 asks nothing. When the area doesn't hold the row, the
    // range covers that row alone.
    if (at.row < uidTop_ || at.row >= uidBottom_) {
        const TableRowFrames frames = layout_->GetRowFrames(at.row, 1);
        const UID shown = frames.AtEnd() ? kInvalidUID : frames.GetFrameUID();
        // A row without a frame carries the table model's UID, which QueryHostTableModel also
        // accepts.
        rowUID_ = shown != kInvalidUID ? shown : ::GetUID(model_.get());
        const GridArea rows = shown != kInvalidUID ? model_->GetFrameArea(shown) : GridArea{};
        const bool holds = rows.top <= at.row && at.row < rows.bottom;
        uidTop_ = holds ? rows.top : at.row;
        uidBottom_ = holds ? rows.bottom : at.row + 1;
    }
    current_.SetUID(rowUID_);
    // The cell the last step stopped at: the grid answers it without asking the model again.
    current_.SetGridID(grid_.Cell(at).id);
    // The following address is fixed before the caller sees this cell, so what the caller does to
    // the table doesn't move it.
    next_ = NextAddress(at);
    return &current_;
}

GridAddress K2TableCellForwardIterator::NextAddress(GridAddress at) const {
    return table_cell_walk::ForwardNext(Grid(), GetArea(), at);
}

GridAddress K2TableCellForwardIterator::AddressBeyondRows(int32_t, int32_t bottom) const {
    return table_cell_walk::ForwardFromRow(Grid(), GetArea(), bottom);
}

GridAddress K2TableCellReverseIterator::NextAddress(GridAddress at) const {
    return table_cell_walk::ReverseNext(Grid(), GetArea(), at);
}

GridAddress K2TableCellReverseIterator::AddressBeyondRows(int32_t top, int32_t) const {
    return table_cell_walk::ReverseFromRow(Grid(), GetArea(), top - 1);
}

// Answers whether the bound frame shows the row, and gives the range of rows that share the answer
// so that Next can jump over them.
bool K2TableCellBaseIterator::RowShown(int32_t row, int32_t* top, int32_t* bottom) {
    if (row < testTop_ || row >= testBottom_) {
        testShown_ = RowShownInFrame(grid_, frame_.GetUID(), row);
        const std::vector<UID> frames = grid_.RowFrames(row);
        // The answer is extended to the frame's other rows only if a single frame lists this row.
        // With several frames or none, neighbouring rows may differ, so the range is just this
        // row.
        const GridArea rows =
            frames.size() == 1 && frames.front() != kInvalidUID ? model_->GetFrameArea(frames.front()) : GridArea{};
        const bool holds = rows.top <= row && row < rows.bottom;
        testTop_ = holds ? rows.top : row;
        testBottom_ = holds ? rows.bottom : row + 1;
    }
    *top = testTop_;
    *bottom = testBottom_;
    return testShown_;
}

namespace {

std::unique_ptr<K2TableCellBaseIterator> MakeIterator(ZuDocument* document, UID model, const GridArea& area,
                                                      bool forward, UID frame) {
    IDataBase* db = document != nullptr ? document->GetDataBase() : nullptr;
    InterfacePtr<ITableModel> table(db, model);
    InterfacePtr<ITableLayout> layout(db, model);
    if (!table || !layout) return nullptr;
    // An empty reference turns off the row test in Next, so the walk also visits rows that no
    // frame shows.
    const UIDRef bound = frame != kInvalidUID ? UIDRef(db, frame) : UIDRef();
    if (forward) return std::make_unique<K2TableCellForwardIterator>(document, table, layout, area, bound);
    return std::make_unique<K2TableCellReverseIterator>(document, table, layout, area, bound);
}

}  // namespace

// A null area means the whole table. The walk is bound to no frame.
std::unique_ptr<K2TableCellBaseIterator> ZuTableModel::CreateCellIterator(const GridArea* area, bool forward) const {
    InterfacePtr<ITableModel> table(GetDataBase(), GetUID());
    if (!table) return nullptr;
    return MakeIterator(GetDocument(), GetUID(), area != nullptr ? *area : table->GetTotalArea(), forward, kInvalidUID);
}

std::unique_ptr<K2TableCellBaseIterator> ZuTableModel::CreateCellIteratorFrom(GridAddress at, bool alongRow,
                                                                              bool forward) const {
    InterfacePtr<ITableModel> table(GetDataBase(), GetUID());
    if (!table) return nullptr;
    const GridArea t = table->GetTotalArea();
    GridArea area;
    if (t.Contains(at)) {
        // The start cell is part of the area in both directions. In a table of 4 rows and 6
        // columns, from row 1, column 2: along the row, forward covers columns 2 to 5 and reverse
        // 0 to 2; along the column, forward covers rows 1 to 3 and reverse 0 to 1.
        if (alongRow) area = forward ? GridArea{at.row, at.col, at.row + 1, t.right} : GridArea{at.row, t.left, at.row + 1, at.col + 1};
        else area = forward ? GridArea{at.row, at.col, t.bottom, at.col + 1} : GridArea{t.top, at.col, at.row + 1, at.col + 1};
    }
    return MakeIterator(GetDocument(), GetUID(), area, forward, kInvalidUID);
}

bool ZuInlineItem::IsTableFrame() const { return InterfacePtr<ITableFrame>(GetDataBase(), GetUID()) ? true : false; }

bool ZuInlineItem::IsPrimaryTableFrame() const {
    InterfacePtr<ITableFrame> frame(GetDataBase(), GetUID());
    return frame && frame->IsPrimary() != 0;
}

namespace {

// Gives null, not an empty iterator, for an item that is no table frame or a frame that shows no
// rows, so callers must check the result.
std::unique_ptr<K2TableCellBaseIterator> FrameIterator(const ZuInlineItem& item, bool forward) {
    InterfacePtr<ITableFrame> frame(item.GetDataBase(), item.GetUID());
    if (!frame || frame->ShowsRows() == 0) return nullptr;
    const UID model = frame->GetModelUID();
    InterfacePtr<ITableModel> table(item.GetDataBase(), model);
    if (!table) return nullptr;
    // The primary frame walks the whole table's area, another frame only its own. Both are bound
    // to the frame, so Next still leaves out rows it doesn't show.
    const GridArea area = item.IsPrimaryTableFrame() ? table->GetTotalArea() : table->GetFrameArea(item.GetUID());
    return MakeIterator(item.GetDocument(), model, area, forward, item.GetUID());
}

}  // namespace

std::unique_ptr<K2TableCellBaseIterator> ZuInlineItem::CreateTableFrameCellIterator() const {
    return FrameIterator(*this, true);
}

std::unique_ptr<K2TableCellBaseIterator> ZuInlineItem::CreateTableFrameCellReverseIterator() const {
    return FrameIterator(*this, false);
}
