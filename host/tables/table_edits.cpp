// The edits of tables (tables.h): making tables, merging cells, row options, graphic cells and
// cell attributes; and the questions the builder, the check and the outline ask.
#include <algorithm>
#include <cmath>

#include "host/core/database.h"
#include "host/layout/hierarchy.h"
#include "host/tables/tables_internal.h"

using namespace table_records;
using namespace tables_internal;

namespace {

// The first thread of a table's text cells: 1, then the text cells of the story's tables whose
// model UID is lower.
int32_t FirstThreadOf(IDataBase* db, UID story, UID model) {
    // Thread 0 is the story's primary thread, so cell threads begin at 1.
    int32_t thread = 1;
    for (UID other : Tables::TablesOf(db, story)) {
        // TablesOf sorts by UID, so the first model that is not lower ends the sum. With models
        // 10, 20 and 30 of 4, 6 and 2 text cells, model 30 starts at 1 + 4 + 6 = 11.
        if (!(other < model)) break;
        if (const PersistTableModel* t = ModelOf(db, other)) thread += t->TextCellCount();
    }
    return thread;
}

// The new frame names its model, but the model does not list it yet: the caller has to enter it in
// the record's frames.
UID NewFrame(IDataBase* db, UID model) {
    const UID frame = db->NewUID(kTableFrameBoss);
    InterfacePtr<ITableFrame> data(db, frame);
    if (!data) return kInvalidUID;
    data->SetModelUID(model);
    return frame;
}

}  // namespace

namespace Tables {

// Finds tables through the table frames the story owns, so a table appears here once its primary
// frame has been placed. A story without a text model or an owned-item strand gives an empty list.
std::vector<UID> TablesOf(IDataBase* db, UID story) {
    std::vector<UID> models;
    InterfacePtr<ITextModel> text(db, story);
    if (!text) return models;
    InterfacePtr<IOwnedItemStrand> owned(
        static_cast<IOwnedItemStrand*>(text->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID)));
    if (!owned) return models;
    for (const auto& [at, item] : owned->GetOwnedItems()) {
        if (db->GetClass(item) != kTableFrameBoss) continue;
        InterfacePtr<ITableFrame> frame(db, item);
        const PersistTableModel* table = frame ? ModelOf(db, frame->GetModelUID()) : nullptr;
        // Both directions must agree: the model names this story, and its first frame is the very
        // item found. A frame that is not its table's first one adds nothing.
        if (table != nullptr && table->GetStoryUID() == story && !table->Record().frames.empty() &&
            table->Record().frames.front() == item)
            models.push_back(frame->GetModelUID());
    }
    // Thread numbering rests on this order, since FirstThreadOf stops at the first model that is
    // not lower. The position of the anchors in the text plays no part.
    std::sort(models.begin(), models.end());
    return models;
}

// Gives -1 when there is no model, no frame or no strand, or when the story does not own the
// primary frame.
TextIndex AnchorIndex(IDataBase* db, UID model) {
    const PersistTableModel* table = ModelOf(db, model);
    if (table == nullptr || table->Record().frames.empty()) return -1;
    InterfacePtr<ITextModel> text(db, table->GetStoryUID());
    InterfacePtr<IOwnedItemStrand> owned(
        text ? static_cast<IOwnedItemStrand*>(text->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID)) : nullptr);
    if (!owned) return -1;
    for (const auto& [at, item] : owned->GetOwnedItems())
        if (item == table->Record().frames.front()) return at;
    return -1;
}

// Leaves start and length untouched when it returns false. The length includes the thread's last
// character, which callers subtract when they want the cell's text.
bool CellThread(IDataBase* db, UID model, GridAddress at, TextIndex* start, int32_t* length) {
    const PersistTableModel* table = ModelOf(db, model);
    const CellRecord* cell = table != nullptr ? table->CellAt(at) : nullptr;
    const int32_t thread = cell != nullptr ? ThreadOf(db, model, cell->id) : -1;
    InterfacePtr<ITextModel> text(db, table != nullptr ? table->GetStoryUID() : kInvalidUID);
    // The thread number is worked out from the table records, so it is held against the story's
    // real thread count before use.
    if (thread < 0 || !text || thread >= text->GetThreadCount()) return false;
    *start = text->GetNthThreadStart(thread);
    *length = text->GetNthThreadLength(thread);
    return true;
}

std::u16string CellText(IDataBase* db, UID model, GridAddress at) {
    TextIndex start = 0;
    int32_t length = 0;
    if (!CellThread(db, model, at, &start, &length)) return {};
    InterfacePtr<ITextModel> text(db, ModelOf(db, model)->GetStoryUID());
    InterfacePtr<ITextStrand> strand(static_cast<ITextStrand*>(text->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    // The last character of the thread is not part of the text: a thread of length 1 is an empty
    // cell.
    return strand ? strand->ReadText(start, length - 1) : std::u16string();
}

ErrorCode CreateTable(IDataBase* db, UID story, TextIndex at, int32_t rows, int32_t cols, UID* model) {
    InterfacePtr<ITextModel> text(db, story);
    // The position must lie before an existing character of the primary thread, so its end is
    // refused. The product is taken in 64 bits to keep it from overflowing before the comparison.
    if (!text || at < 0 || at >= text->GetNthThreadLength(0) || rows < 1 || cols < 1 || rows > kMaxRows ||
        cols > kMaxColumns || static_cast<int64_t>(rows) * cols > kMaxPositions)
        return kFailure;
    // The anchor character goes in first, because the frame is placed at this same index further
    // down.
    if (TextStories::Insert(db, story, at, std::u16string(1, kTextChar_Table)) != kSuccess) return kFailure;
    const UID table = db->NewUID(kTableModelBoss);
    PersistTableModel* impl = ModelOf(db, table);
    const UID frame = impl != nullptr ? NewFrame(db, table) : kInvalidUID;
    if (frame == kInvalidUID) return kFailure;
    TableRecord& r = impl->Change();
    r.story = story;
    r.rows = rows;
    r.cols = cols;
    r.rowHeights.assign(static_cast<std::size_t>(rows), kDefaultRowHeight);
    r.rowOptions.assign(static_cast<std::size_t>(rows), 0);
    r.colWidths.assign(static_cast<std::size_t>(cols), kDefaultColumnWidth);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < cols; ++x) {
            CellRecord cell;
            cell.row = y;
            cell.col = x;
            // IDs follow row-major order. If the counter starts at 1, a table of 2 rows and 3
            // columns gets 1 to 6, and the cell at row 1, column 0 gets 4.
            cell.id = GridID(r.nextGridID++);
            r.cells.push_back(std::move(cell));
        }
    r.frames = {frame};
    if (TextStories::PlaceOwnedItem(db, story, at, frame) != kSuccess) return kFailure;
    const std::vector<std::u16string> empty(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    // All cells start as text cells, so a table of 2 by 3 adds six empty threads in one block, at
    // the place its UID gives it among the story's tables.
    if (TextStories::InsertThreads(db, story, FirstThreadOf(db, story, table), empty) != kSuccess) return kFailure;
    if (model != nullptr) *model = table;
    return kSuccess;
}

// The area's conditions are tested before the first edit: it lies inside the grid, cuts through no
// cell and holds at least two cells, all of them text. The first cell survives with its GridID and
// attributes, takes the texts of the others and grows to the whole area.
ErrorCode MergeCells(IDataBase* db, UID model, GridArea area) {
    PersistTableModel* table = ModelOf(db, model);
    if (table == nullptr || area.IsEmpty() || (area & table->GetTotalArea()) != area) return kFailure;
    std::vector<const CellRecord*> inside;
    for (const CellRecord& c : table->Record().cells) {
        const GridArea meet = c.Area() & area;
        if (meet.IsEmpty()) continue;
        // A cell covering columns 0 and 1 meets an area starting at column 1 in one column only;
        // the meeting differs from the cell's area, so the merge is refused.
        if (meet != c.Area() || c.kind != kTextCellKind) return kFailure;
        inside.push_back(&c);
    }
    if (inside.size() < 2) return kFailure;
    const UID story = table->GetStoryUID();
    std::u16string joined;
    std::vector<int32_t> threads;
    for (std::size_t i = 1; i < inside.size(); ++i) {
        const std::u16string t = CellText(db, model, GridAddress{inside[i]->row, inside[i]->col});
        // Cells holding A, nothing and B join as A, CR, B: an empty cell adds no empty paragraph.
        if (!t.empty()) joined += kTextChar_CR + t;
        threads.push_back(ThreadOf(db, model, inside[i]->id));
    }
    TextIndex start = 0;
    int32_t length = 0;
    if (!CellThread(db, model, GridAddress{area.top, area.left}, &start, &length)) return kFailure;
    // The text goes in before the last character of the first cell's thread, and ahead of the
    // deletions, while start and length still hold.
    if (!joined.empty() && TextStories::Insert(db, story, start + length - 1, joined) != kSuccess) return kFailure;
    // Highest number first, because a deletion moves the later threads down. Of 3, 4 and 6,
    // deleting 3 first would turn 4 into 3 and 6 into 5.
    std::sort(threads.rbegin(), threads.rend());
    for (int32_t thread : threads)
        if (TextStories::DeleteThreads(db, story, thread, 1) != kSuccess) return kFailure;
    // Copied now, because the pointers in inside lead into the cell vector that is erased from
    // below.
    const GridID keep = inside.front()->id;
    TableRecord& r = table->Change();
    std::erase_if(r.cells, [&](const CellRecord& c) { return c.id != keep && !(c.Area() & area).IsEmpty(); });
    for (CellRecord& c : r.cells)
        if (c.id == keep) {
            // The kept cell already sits at the area's top-left, so its span alone changes: top 1
            // and bottom 3 give 2 rows.
            c.rows = area.bottom - area.top;
            c.cols = area.right - area.left;
        }
    return kSuccess;
}

// Keeps one frame for the table's start and one for each row that starts a column, in row order.
// Row 0 is refused, since it belongs to the primary frame.
ErrorCode SetRowStartsNextColumn(IDataBase* db, UID model, int32_t row, bool starts) {
    PersistTableModel* table = ModelOf(db, model);
    if (table == nullptr || row < 1 || row >= table->Record().rows) return kFailure;
    // Without this return, setting the option twice would add a second frame for the same row.
    if (table->RowStartsNextColumn(row) == starts) return kSuccess;
    const int32_t before = table->FrameOfRow(row);
    if (starts) {
        const UID frame = NewFrame(db, model);
        if (frame == kInvalidUID) return kFailure;
        TableRecord& r = table->Change();
        r.rowOptions[static_cast<std::size_t>(row)] = 1;
        // The new frame follows the one that held the row. With a break at row 4, a new break at
        // row 2 goes in at index 1 and the frame of row 4 moves to index 2.
        r.frames.insert(r.frames.begin() + before + 1, frame);
    } else {
        TableRecord& r = table->Change();
        // The row starts this frame, so its rows fall back to the frame before it. The UID is read
        // before the erase, which shifts the later frames.
        const UID gone = r.frames[static_cast<std::size_t>(before)];
        r.rowOptions[static_cast<std::size_t>(row)] = 0;
        r.frames.erase(r.frames.begin() + before);
        // The frame was the table's own, so it is there to delete.
        (void)db->DeleteUID(gone);
    }
    return kSuccess;
}

ErrorCode MakeGraphicCell(IDataBase* db, UID model, GridAddress at) {
    PersistTableModel* table = ModelOf(db, model);
    const CellRecord* cell = table != nullptr ? table->CellAt(at) : nullptr;
    if (cell == nullptr || cell->kind != kTextCellKind) return kFailure;
    // Kept by value, so that the cell can be found again in the record that Change returns.
    const GridID id = cell->id;
    const int32_t thread = ThreadOf(db, model, id);
    // The thread goes while the record still counts this cell as text, as its number depends on
    // that count. Anything below 1 is refused, since 0 would be the story's primary thread.
    if (thread < 1 || TextStories::DeleteThreads(db, table->GetStoryUID(), thread, 1) != kSuccess) return kFailure;
    const UID content = db->NewUID(kGraphicCellContentBoss);
    for (CellRecord& c : table->Change().cells)
        if (c.id == id) {
            c.kind = kGraphicCellKind;
            c.content = content;
        }
    return kSuccess;
}

namespace {

// Edits the whole attribute list of any cell that meets the area, even in part, and the area may
// reach past the grid. An area wholly outside it fails.
template <class Edit>
ErrorCode EditAttributes(IDataBase* db, UID model, GridArea area, Edit edit) {
    PersistTableModel* table = ModelOf(db, model);
    if (table == nullptr || (area & table->GetTotalArea()).IsEmpty()) return kFailure;
    for (CellRecord& c : table->Change().cells)
        if (!(c.Area() & area).IsEmpty()) edit(c.attributes);
    return kSuccess;
}

// The base class itself does not count as an attribute, and without an object model the answer is
// false.
bool IsCellAttributeClass(ClassID cls) {
    ObjectModel* model = GetObjectModelInstance();
    return cls != kCellAttrBaseBoss && model != nullptr && model->IsDerivedFrom(cls, kCellAttrBaseBoss);
}

}  // namespace

ErrorCode ApplyCellAttribute(IDataBase* db, UID model, GridArea area, const IPMUnknown* attribute) {
    if (attribute == nullptr || !IsCellAttributeClass(::GetClass(attribute))) return kFailure;
    return EditAttributes(db, model, area, [&](AttributeBossList& list) { list.ApplyAttribute(attribute); });
}

// Succeeds as long as the area meets the grid, whether or not a cell there carried the attribute.
ErrorCode ClearCellAttribute(IDataBase* db, UID model, GridArea area, ClassID cls) {
    if (!IsCellAttributeClass(cls)) return kFailure;
    return EditAttributes(db, model, area, [&](AttributeBossList& list) { list.ClearOverride(cls); });
}

ErrorCode SetRowHeight(IDataBase* db, UID model, int32_t row, double height) {
    PersistTableModel* table = ModelOf(db, model);
    // NaN compares false with both limits and would pass them, hence the test for a finite value.
    // Heights from 0 to 15552 are accepted, both ends included.
    if (table == nullptr || row < 0 || row >= table->Record().rows || !std::isfinite(height) || height < 0 ||
        height > 15552)
        return kFailure;
    table->Change().rowHeights[static_cast<std::size_t>(row)] = height;
    return kSuccess;
}

ErrorCode SetColumnWidth(IDataBase* db, UID model, int32_t col, double width) {
    PersistTableModel* table = ModelOf(db, model);
    // The same limits hold as for a row height.
    if (table == nullptr || col < 0 || col >= table->Record().cols || !std::isfinite(width) || width < 0 ||
        width > 15552)
        return kFailure;
    table->Change().colWidths[static_cast<std::size_t>(col)] = width;
    return kSuccess;
}

// Returns the first problem as text, or an empty string when none is found. The grid comes first,
// because the later steps walk the record's frames and cells.
std::string CheckTable(IDataBase* db, UID model) {
    const PersistTableModel* table = ModelOf(db, model);
    if (table == nullptr) return "no table model";
    const TableRecord& r = table->Record();
    std::string grid = CheckGrid(r);
    if (!grid.empty()) return grid;
    for (UID frame : r.frames) {
        InterfacePtr<ITableFrame> data(db, frame);
        if (db->GetClass(frame) != kTableFrameBoss || !data || data->GetModelUID() != model)
            return "a table frame does not name its table";
    }
    InterfacePtr<ITextModel> text(db, r.story);
    if (!text) return "the table's story is missing";
    if (AnchorIndex(db, model) < 0) return "the primary frame is owned nowhere";
    InterfacePtr<ITextStrand> strand(static_cast<ITextStrand*>(text->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    const TextIndex anchor = AnchorIndex(db, model);
    if (anchor >= text->GetNthThreadLength(0) || strand->ReadText(anchor, 1) != std::u16string(1, kTextChar_Table))
        return "the primary frame is not owned at a U+0016 of the primary thread";
    int32_t cells = 0;
    for (UID other : TablesOf(db, r.story))
        if (const PersistTableModel* t = ModelOf(db, other)) cells += t->TextCellCount();
    // One thread for the primary text and one for each text cell of all the story's tables: tables
    // of 4 and 6 text cells need at least 11. More threads than that are accepted.
    if (text->GetThreadCount() < 1 + cells) return "the story has fewer threads than its tables' text cells";
    for (const CellRecord& c : r.cells) {
        if (c.kind != kGraphicCellKind) continue;
        InterfacePtr<IHierarchy> tree(db, c.content);
        if (db->GetClass(c.content) != kGraphicCellContentBoss || !tree || tree->GetChildCount() > 1)
            return "a graphic cell's content is not a content object of at most one child";
        // The layout's check makes the picture a page item; its place is the cell's.
        InterfacePtr<IHierarchy> picture(db, tree->GetChildCount() == 1 ? tree->GetChildUID(0) : kInvalidUID);
        // A content without a child passes; the parent link matters once there is a picture.
        if (tree->GetChildCount() == 1 && (!picture || picture->GetParentUID() != c.content))
            return "a graphic cell's picture does not name the cell's content as its parent";
    }
    return {};
}

}  // namespace Tables
