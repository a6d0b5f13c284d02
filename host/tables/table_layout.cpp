// What composition asks of the tables: the frames and rows of the table at a U+0016, and the
// composition of a cell's text in its cell.
#include <algorithm>
#include <vector>

#include "host/compose/table_composition.h"
#include "host/core/database.h"
#include "host/tables/tables_internal.h"

using tables_internal::ModelOf;
using tables_internal::PersistTableModel;

namespace tables_internal {

// Goes from the item owned at the index to its frame and on to the model, and answers false unless
// that item stands first in the model's frame list. The caller's vector is touched only after this
// test, so a false answer leaves it as it was.
bool TableAt(IDataBase* db, UID story, TextIndex at, std::vector<TableComposition::FrameRows>* frames) {
    InterfacePtr<ITextModel> text(db, story);
    InterfacePtr<IOwnedItemStrand> owned(
        text ? static_cast<IOwnedItemStrand*>(text->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID)) : nullptr);
    const UID item = owned ? owned->GetOwnedUID(at, kTableFrameBoss) : kInvalidUID;
    InterfacePtr<ITableFrame> frame(db, item);
    const PersistTableModel* table = frame ? ModelOf(db, frame->GetModelUID()) : nullptr;
    if (table == nullptr || table->Record().frames.empty() || table->Record().frames.front() != item) return false;
    double width = 0;
    for (int32_t col = 0; col < table->Record().cols; ++col) width += table->GetColumnWidth(col);
    frames->clear();
    for (std::size_t f = 0; f < table->Record().frames.size(); ++f) {
        // Each frame gets the full table width, since frames divide the rows and not the columns.
        // A frame without rows still gets an entry, which keeps entry f in step with frame f of
        // the record.
        TableComposition::FrameRows rows{table->Record().frames[f], {}, width};
        const GridArea area = table->RowsOfFrame(f);
        for (int32_t row = area.top; row < area.bottom; ++row) rows.rows.push_back(table->GetRowHeight(row));
        frames->push_back(std::move(rows));
    }
    return true;
}

}  // namespace tables_internal

namespace Tables {

bool CellLines(IDataBase* db, UID model, GridAddress at, std::vector<ComposedLine>* lines, bool* overset) {
    const PersistTableModel* table = ModelOf(db, model);
    TextIndex start = 0;
    int32_t length = 0;
    if (table == nullptr || !CellThread(db, model, at, &start, &length)) return false;
    // The area covers the whole merged cell, so the box below sums all the columns and rows the
    // cell spans.
    const GridArea area = table->GetCellArea(at);
    double width = 0, height = 0;
    for (int32_t col = area.left; col < area.right; ++col) width += table->GetColumnWidth(col);
    for (int32_t row = area.top; row < area.bottom; ++row) height += table->GetRowHeight(row);
    // One past the thread's last character. With start 100 and length 8 the end is 108:
    // composition that stops at 105 sets overset, and one that reaches 108 does not.
    const TextIndex end = start + length;
    *overset = TableComposition::ComposeBox(db, table->GetStoryUID(), start, end, width, height, lines) < end;
    return true;
}

}  // namespace Tables
