// The table model, table frames, cells' text and parcels, cell contents and attributes, and the
// edits of tables.h.
#include <algorithm>
#include <cmath>

#include "host/compose/table_composition.h"
#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/layout/hierarchy.h"
#include "host/tables/tables_internal.h"

using namespace table_records;
using namespace tables_internal;

// Areas are half-open, so the overlap is the larger of the starts and the smaller of the ends.
// Rows 0 to 2 against rows 3 to 5 give top 3 and bottom 2, and any such empty result becomes the
// default GridArea, so that all empty overlaps are alike.
GridArea operator&(const GridArea& a, const GridArea& b) {
    const GridArea r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                     std::min(a.right, b.right)};
    return r.IsEmpty() ? GridArea{} : r;
}

namespace tables_internal {

// The way to edit the record: it marks the object dirty, tells composition and drops the index
// before handing out the record. Write through the reference before asking the model anything,
// because a question that calls Index in between would index the old contents and keep them.
table_records::TableRecord& PersistTableModel::Change() {
    PreDirty();
    TableComposition::NoteTableChange();
    indexed_ = false;
    return record_;
}

void PersistTableModel::ReadWrite(IPMStream* stream, ImplementationID) {
    record_.Xfer(stream);
    if (stream->IsReading()) {
        // A read that failed part way may have filled some fields and not others, so the whole
        // record falls back to an empty table.
        if (stream->GetStreamState() != kStreamStateGood) record_ = TableRecord{};
        indexed_ = false;
        TableComposition::NoteTableChange();
    }
}

// Builds every lookup table from the record in one go, on the first question after a change or a
// read. Methods that use these tables must call it first; those that read only the record, such as
// GetRowHeight, need not.
void PersistTableModel::Index() const {
    if (indexed_) return;
    // Set before the grid is checked, so a bad grid is also remembered and not checked again on
    // each question.
    indexed_ = true;
    indexGood_ = CheckGrid(record_).empty();
    cellAt_.clear();
    positions_.clear();
    byID_.clear();
    frameOfRow_.clear();
    textOrdinal_.clear();
    textCells_ = 0;
    // With a bad grid the tables stay empty: CellOf finds no id, TextCellCount is 0, and the
    // position lookups answer through indexGood_.
    if (!indexGood_) return;
    const auto cols = static_cast<std::size_t>(record_.cols);
    cellAt_.assign(static_cast<std::size_t>(record_.rows) * cols, -1);
    positions_.resize(cellAt_.size());
    for (std::size_t i = 0; i < record_.cells.size(); ++i) {
        const CellRecord& c = record_.cells[i];
        // Every position a merged cell covers gets the same cell. In a table of 4 columns, a cell
        // at row 1, column 2 that is 2 columns wide fills slots 1 * 4 + 2 = 6 and 7.
        for (int32_t y = c.row; y < c.row + c.rows; ++y)
            for (int32_t x = c.col; x < c.col + c.cols; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * cols + static_cast<std::size_t>(x);
                cellAt_[at] = static_cast<int32_t>(i);
                positions_[at] = PositionCell{c.Area(), c.id};
            }
        byID_.emplace_back(c.id.Get(), static_cast<int32_t>(i));
        // Runs parallel to the record's cells and numbers the text cells alone: text, graphic,
        // text gives 0, -1, 1. ThreadOf turns these numbers into story threads, so the order of
        // the record's cells decides the order of threads.
        textOrdinal_.push_back(c.kind == kTextCellKind ? textCells_++ : -1);
    }
    // CellOf searches this list by halves, which needs it sorted by id.
    std::sort(byID_.begin(), byID_.end());
    int32_t frame = 0;
    for (int32_t row = 0; row < record_.rows; ++row) {
        // The option is added before the row is noted, so the row that carries it already belongs
        // to the next frame: options 0, 0, 1, 0 give frames 0, 0, 1, 1.
        frame += record_.rowOptions[static_cast<std::size_t>(row)];
        frameOfRow_.push_back(frame);
    }
}

// Any position inside a merged cell leads to its one record. The pointer goes into the record's
// own vector, so it must not be kept across an edit that adds or removes cells.
const CellRecord* PersistTableModel::CellAt(GridAddress at) const {
    Index();
    if (!indexGood_ || !GetTotalArea().Contains(at)) return nullptr;
    const int32_t i = cellAt_[static_cast<std::size_t>(at.row) * static_cast<std::size_t>(record_.cols) +
                              static_cast<std::size_t>(at.col)];
    return &record_.cells[static_cast<std::size_t>(i)];
}

const CellRecord* PersistTableModel::CellOf(GridID id) const {
    Index();
    // Paired with -1, the id sorts before any entry with the same id, as real indexes start at 0.
    // The search therefore lands on the id's first entry if there is one, and otherwise on a
    // different id or the end.
    auto it = std::lower_bound(byID_.begin(), byID_.end(), std::make_pair(id.Get(), int32_t{-1}));
    if (it == byID_.end() || it->first != id.Get()) return nullptr;
    return &record_.cells[static_cast<std::size_t>(it->second)];
}

// Serves the area, anchor and id questions from a compact copy of what they need, without going
// through the cell records. Null means a position outside the table or a bad grid.
const PersistTableModel::PositionCell* PersistTableModel::PositionAt(GridAddress at) const {
    Index();
    if (!indexGood_ || !GetTotalArea().Contains(at)) return nullptr;
    return &positions_[static_cast<std::size_t>(at.row) * static_cast<std::size_t>(record_.cols) +
                       static_cast<std::size_t>(at.col)];
}

GridArea PersistTableModel::GetCellArea(GridAddress at) const {
    const PositionCell* p = PositionAt(at);
    return p != nullptr ? p->area : GridArea{};
}

// The anchor is the top left position of the cell: for a cell over rows 2 and 3, both rows answer
// with row 2.
GridAddress PersistTableModel::GetCellAnchor(GridAddress at) const {
    const PositionCell* p = PositionAt(at);
    return p != nullptr ? GridAddress{p->area.top, p->area.left} : kBadGridAddress;
}

GridID PersistTableModel::GetGridID(GridAddress at) const {
    const PositionCell* p = PositionAt(at);
    return p != nullptr ? p->id : kInvalidGridID;
}

// On failure the caller's cell is reset as well, so nothing from an earlier call stays in it.
bool PersistTableModel::GetCell(GridAddress at, GridCell* cell) const {
    const PositionCell* p = PositionAt(at);
    if (p == nullptr) {
        *cell = GridCell{};
        return false;
    }
    cell->anchor = GridAddress{p->area.top, p->area.left};
    cell->area = p->area;
    cell->id = p->id;
    return true;
}

// Looks up by id instead of position, so it finds a cell wherever edits have moved it.
GridAddress PersistTableModel::GetGridAddress(GridID id) const {
    const CellRecord* c = CellOf(id);
    return c != nullptr ? GridAddress{c->row, c->col} : kBadGridAddress;
}

// A graphic cell's content is an object of the database, named by the record. A text cell has no
// such object, so a new one is made on each call that tells no more than its type.
IPMUnknown* PersistTableModel::QueryCellContent(GridAddress at) const {
    const CellRecord* c = CellAt(at);
    if (c == nullptr) return nullptr;
    if (c->kind == kGraphicCellKind) return InstantiateInterface(::GetDataBase(this), c->content, ICellContent::kIID);
    return CreateObject(kTextCellContentBoss, ICellContent::kIID);
}

// Reads the record directly, so it answers even when the grid fails its check. A row outside the
// table has height 0, which lets callers add up heights without testing.
double PersistTableModel::GetRowHeight(int32_t row) const {
    return row >= 0 && row < record_.rows ? record_.rowHeights[static_cast<std::size_t>(row)] : 0;
}

double PersistTableModel::GetColumnWidth(int32_t col) const {
    return col >= 0 && col < record_.cols ? record_.colWidths[static_cast<std::size_t>(col)] : 0;
}

bool PersistTableModel::RowStartsNextColumn(int32_t row) const {
    return row >= 0 && row < record_.rows && record_.rowOptions[static_cast<std::size_t>(row)] != 0;
}

// Anchors come in the order of the record's cells, the same order in which Index numbers the text
// cells.
std::vector<GridAddress> PersistTableModel::GetCellAnchors() const {
    std::vector<GridAddress> anchors;
    for (const CellRecord& c : record_.cells) anchors.push_back(GridAddress{c.row, c.col});
    return anchors;
}

bool PersistTableModel::IsTextCell(GridAddress at) const {
    const CellRecord* c = CellAt(at);
    return c != nullptr && c->kind == kTextCellKind;
}

// Returns a place in the record's frame list, counted from 0, or -1 for a row outside the table or
// a bad grid.
int32_t PersistTableModel::FrameOfRow(int32_t row) const {
    Index();
    if (!indexGood_ || row < 0 || row >= record_.rows) return -1;
    return frameOfRow_[static_cast<std::size_t>(row)];
}

GridArea PersistTableModel::RowsOfFrame(std::size_t frame) const {
    Index();
    if (!indexGood_) return GridArea{};
    // The frame of each row counts up from 0 row by row, so a frame's rows are one run.
    const auto f = static_cast<int64_t>(frame);
    // For frames 0, 0, 1, 1 by row, asking for frame 1 finds top 2 here and bottom 4 below, so
    // rows 2 and 3. The comparison is done in 64 bits, so that a large frame number is not cut
    // down to one that exists.
    const auto top = std::lower_bound(frameOfRow_.begin(), frameOfRow_.end(), f,
                                      [](int32_t of, int64_t value) { return of < value; });
    const auto bottom = std::upper_bound(top, frameOfRow_.end(), f,
                                         [](int64_t value, int32_t of) { return value < of; });
    const GridArea area{static_cast<int32_t>(top - frameOfRow_.begin()), 0,
                        static_cast<int32_t>(bottom - frameOfRow_.begin()), record_.cols};
    // A frame number past the last row's frame finds top and bottom at the same place and gets the
    // default area.
    return area.IsEmpty() ? GridArea{} : area;
}

GridArea PersistTableModel::GetFrameArea(UID tableFrame) const {
    auto it = std::find(record_.frames.begin(), record_.frames.end(), tableFrame);
    // The test for kInvalidUID keeps an unset entry in the frame list from matching a caller that
    // has no frame.
    if (it == record_.frames.end() || tableFrame == kInvalidUID) return GridArea{};
    return RowsOfFrame(static_cast<std::size_t>(it - record_.frames.begin()));
}

int32_t PersistTableModel::TextOrdinal(GridID id) const {
    const CellRecord* c = CellOf(id);
    // CellOf points into the record's cells, so the distance from their start is the cell's index,
    // and the call has already brought textOrdinal_ up to date.
    return c != nullptr ? textOrdinal_[static_cast<std::size_t>(c - record_.cells.data())] : -1;
}

int32_t PersistTableModel::TextCellCount() const {
    Index();
    return textCells_;
}

PersistTableModel* ModelOf(IDataBase* db, UID model) {
    // The UID is tested before the interface is asked for, so stale UIDs of deleted models come
    // back as null. The result is a plain pointer with no reference for the caller, who must not
    // release it.
    if (db == nullptr || model == kInvalidUID || !db->IsValidUID(model)) return nullptr;
    InterfacePtr<ITableModel> table(db, model);
    return dynamic_cast<PersistTableModel*>(table.get());
}

int32_t ThreadOf(IDataBase* db, UID model, GridID id) {
    const PersistTableModel* table = ModelOf(db, model);
    // Null table, unknown id and a cell that holds no text all end as -1, as none of them has a
    // thread.
    const int32_t ordinal = table != nullptr ? table->TextOrdinal(id) : -1;
    if (ordinal < 0) return -1;
    // Thread 0 is the story's own, so cells count from 1. With an earlier table of 4 text cells,
    // the cell with ordinal 2 has thread 1 + 2 + 4 = 7. StoryThreadDict and MakeCellParcel count
    // the same way and must change together with this.
    int32_t thread = 1 + ordinal;
    for (UID other : Tables::TablesOf(db, table->GetStoryUID())) {
        // Stopping here relies on TablesOf listing the models by rising UID; in another order,
        // tables that come before this one could be left out of the count.
        if (!(other < model)) break;
        if (const PersistTableModel* t = ModelOf(db, other)) thread += t->TextCellCount();
    }
    return thread;
}

// For callers that hold only the model's UID, as PersistTableFrame does.
UID ParcelFrameOf(IDataBase* db, UID model, std::size_t frame) {
    const PersistTableModel* table = ModelOf(db, model);
    return table != nullptr ? table->ParcelFrame(frame) : kInvalidUID;
}

// Tells which item shows the given frame, from a list kept between calls, as finding the placed
// frames anew for every row would be costly. kInvalidUID means that the frame is not placed.
UID PersistTableModel::ParcelFrame(std::size_t frame) const {
    IDataBase* db = ::GetDataBase(this);
    // Composing first when anything is damaged, so that the count of composed parcels tells
    // whether the layout changed since the frames were placed.
    InterfacePtr<ITextFrameList> list(db, record_.story);
    // Composed only for the count of parcels read next; where it stopped is not wanted.
    if (!list || list->GetFirstDamagedParcel() >= 0) (void)TextFrames::ComposedEnd(db, record_.story);
    const int64_t composed = TextFrames::ParcelsComposed(db, record_.story);
    // The list is filled again when the index is stale, when the count of composed parcels has
    // moved, or when the number of frames differs from the list's.
    if (!indexed_ || placedAt_ != composed || placed_.size() != record_.frames.size()) {
        Index();
        placedAt_ = composed;
        // Starts with every frame unplaced; the loop below fills in those that composition
        // reports, so the others keep kInvalidUID, as do all of them when the table has no anchor.
        placed_.assign(record_.frames.size(), kInvalidUID);
        const TextIndex anchor = Tables::AnchorIndex(db, ::GetUID(this));
        if (anchor >= 0) {
            for (const TableComposition::PlacedFrame& frame : TableComposition::Placed(db, record_.story, anchor)) {
                // Matched by UID and not by order, since composition may report fewer frames than
                // the record lists.
                auto it = std::find(record_.frames.begin(), record_.frames.end(), frame.frame);
                if (it != record_.frames.end()) placed_[static_cast<std::size_t>(it - record_.frames.begin())] = frame.item;
            }
        }
    }
    return frame < placed_.size() ? placed_[frame] : kInvalidUID;
}

}  // namespace tables_internal

namespace {

// Stores nothing but the model's UID. Its rank and its placing are worked out from the model on
// each question, so the model's frame list is the one place that decides them.
class PersistTableFrame final : public CPMUnknown<ITableFrame> {
public:
    explicit PersistTableFrame(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetModelUID() const override { return model_; }
    UID GetTableModelUID() const override { return model_; }
    // The primary frame is the first in the model's list. A frame of no table has place -1 and so
    // is not primary, which AddFurtherFrames and DeleteTable rely on.
    int16_t IsPrimary() const override { return Place() == 0 ? 1 : 0; }
    // A frame shows rows exactly when composition has placed it, so asking this can make the story
    // compose.
    int32_t ShowsRows() const override { return GetParcelFrameUID() != kInvalidUID ? 1 : 0; }
    UID GetParcelFrameUID() const override {
        const int32_t place = Place();
        return place < 0 ? kInvalidUID
                         : ParcelFrameOf(::GetDataBase(this), model_, static_cast<std::size_t>(place));
    }
    void SetModelUID(UID model) override {
        // Announced before the member changes, as in PersistTableModel::Change.
        PreDirty();
        model_ = model;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        XferFrame(stream, model_);
        // After a failed read the frame belongs to no table, and Place then answers -1.
        if (stream->IsReading() && stream->GetStreamState() != kStreamStateGood) model_ = kInvalidUID;
    }

private:
    // The frame's place in its model's frame list; -1 for a frame of no table.
    int32_t Place() const {
        const PersistTableModel* table = ModelOf(::GetDataBase(this), model_);
        if (table == nullptr) return -1;
        const std::vector<UID>& frames = table->Record().frames;
        auto it = std::find(frames.begin(), frames.end(), ::GetUID(this));
        return it == frames.end() ? -1 : static_cast<int32_t>(it - frames.begin());
    }

    UID model_;
};

class TableLayout final : public CPMUnknown<ITableLayout> {
public:
    explicit TableLayout(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Turns the row into a frame number, then pairs that frame's UID with whether it is placed.
    // The second argument has no effect. The default result stands for a row that no frame holds.
    TableRowFrames GetRowFrames(int32_t row, int32_t) const override {
        const PersistTableModel* table = Model();
        const int32_t frame = table != nullptr ? table->FrameOfRow(row) : -1;
        if (frame < 0) return TableRowFrames();
        const auto place = static_cast<std::size_t>(frame);
        // The record must list a frame for each number its rows count up to, because the place is
        // used here without a range test.
        return TableRowFrames(table->Record().frames[place], table->ParcelFrame(place) != kInvalidUID);
    }
    int32_t NoteRow(int32_t, GridAddress) const override { return 0; }

private:
    // The model is the same boss's, found once.
    const PersistTableModel* Model() const {
        // A lookup that fails leaves the pointer null, so it is tried again on the next call.
        // Holding the plain pointer rests on both interfaces belonging to the same boss.
        if (model_ == nullptr) {
            InterfacePtr<ITableModel> iface(const_cast<TableLayout*>(this), ITableModel::kIID);
            model_ = dynamic_cast<const PersistTableModel*>(iface.get());
        }
        return model_;
    }
    mutable const PersistTableModel* model_ = nullptr;
};

// A text handle's start, span and length, from where a subclass finds its thread.
class ThreadSpans : public CPMUnknown<ITextStoryThread> {
public:
    explicit ThreadSpans(IPMUnknown* boss) : CPMUnknown(boss) {}
    // A missing thread answers 0, which is also a valid start, so a caller who must tell them
    // apart should look at GetThreadLength: it is 0 only without a thread or for an empty one.
    TextIndex GetTextStart(int32_t) const override {
        TextIndex start = 0;
        int32_t length = 0;
        return Thread(&start, &length) ? start : 0;
    }
    int32_t GetTextSpan(TextIndex from) const override {
        TextIndex start = 0;
        int32_t length = 0;
        if (!Thread(&start, &length) || from < start || from >= start + length) return 0;
        // Leaves out the final return: with start 100 and length 8, the span from 100 is 7 and
        // from 107 it is 0. GetThreadLength counts the return and gives 8.
        return start + length - 1 - from;
    }
    int32_t GetThreadLength() const override {
        TextIndex start = 0;
        int32_t length = 0;
        return Thread(&start, &length) ? length : 0;
    }

protected:
    // The thread's start and length with its final return; false when there is none.
    virtual bool Thread(TextIndex* start, int32_t* length) const = 0;
};

// A cell's text: its thread found anew on every question, so the handle follows edits.
class CellText final : public ThreadSpans {
public:
    explicit CellText(IPMUnknown* boss) : ThreadSpans(boss) {}
    // Must follow CreateObject, which cannot pass these values. Until then the database is null,
    // ModelOf finds nothing and the handle reads as empty.
    void Set(IDataBase* db, UID model, GridID id) {
        db_ = db;
        model_ = model;
        id_ = id;
    }
    ITextModel* QueryTextModel() const override {
        const PersistTableModel* table = ModelOf(db_, model_);
        if (table == nullptr) return nullptr;
        InterfacePtr<ITextModel> text(db_, table->GetStoryUID());
        // Gives the reference to the caller; without forget, the InterfacePtr would release it on
        // return.
        return text.forget();
    }
    GridID GetGridID() const override { return id_; }
    UID GetTableModelUID() const override { return model_; }

private:
    bool Thread(TextIndex* start, int32_t* length) const override {
        const PersistTableModel* table = ModelOf(db_, model_);
        // The number is worked out from the id each time, because text cells added or removed
        // earlier in the story shift it. Once the cell is gone it is -1 and the handle reads as
        // empty.
        const int32_t thread = ThreadOf(db_, model_, id_);
        if (table == nullptr || thread < 0) return false;
        InterfacePtr<ITextModel> text(db_, table->GetStoryUID());
        // The number comes from the tables' records and the threads from the text, so it is tested
        // against the text before use.
        if (!text || thread >= text->GetThreadCount()) return false;
        *start = text->GetNthThreadStart(thread);
        *length = text->GetNthThreadLength(thread);
        return true;
    }

    // Kept as UID and id and not as pointers, so the handle can outlive the table and simply find
    // nothing.
    IDataBase* db_ = nullptr;
    UID model_;
    GridID id_;
};

class TableTextContainer final : public CPMUnknown<ITableTextContainer> {
public:
    explicit TableTextContainer(IPMUnknown* boss) : CPMUnknown(boss) {}
    IPMUnknown* QueryCellText(GridID id) const override {
        IDataBase* db = ::GetDataBase(this);
        const UID model = ::GetUID(this);
        const PersistTableModel* table = ModelOf(db, model);
        // Tests only that the cell exists. The id of a graphic cell also gets a handle, whose
        // start, span and length are 0.
        if (table == nullptr || table->CellOf(id) == nullptr) return nullptr;
        InterfacePtr<ITextStoryThread> handle(
            static_cast<ITextStoryThread*>(CreateObject(kCellTextBoss, ITextStoryThread::kIID)));
        // Set belongs to the class and not to the interface, so the implementation is needed to
        // tell the new object which cell it serves.
        auto* impl = dynamic_cast<CellText*>(handle.get());
        if (impl == nullptr) return nullptr;
        impl->Set(db, model, id);
        return handle.forget();
    }
};

// A thread of a story that no cell owns (the story's own), found by number on every question.
class StoryThread final : public ThreadSpans {
public:
    explicit StoryThread(IPMUnknown* boss) : ThreadSpans(boss) {}
    // Takes a thread number where CellText takes a cell id, so after edits that renumber threads
    // the same handle can stand for other text.
    void Set(IDataBase* db, UID story, int32_t thread) {
        db_ = db;
        story_ = story;
        thread_ = thread;
    }
    ITextModel* QueryTextModel() const override { return InterfacePtr<ITextModel>(db_, story_).forget(); }
    GridID GetGridID() const override { return kInvalidGridID; }
    UID GetTableModelUID() const override { return kInvalidUID; }

private:
    bool Thread(TextIndex* start, int32_t* length) const override {
        InterfacePtr<ITextModel> text(db_, story_);
        // The number was valid when the handle was made, but threads may have gone since, so it is
        // tested on each question.
        if (!text || thread_ < 0 || thread_ >= text->GetThreadCount()) return false;
        *start = text->GetNthThreadStart(thread_);
        *length = text->GetNthThreadLength(thread_);
        return true;
    }

    IDataBase* db_ = nullptr;
    UID story_;
    int32_t thread_ = 0;
};

class StoryThreadDict final : public CPMUnknown<IStoryThreadDict> {
public:
    explicit StoryThreadDict(IPMUnknown* boss) : CPMUnknown(boss) {}
    // The reverse of ThreadOf: it turns a thread number back into a cell and hands out that cell's
    // handle, or a handle by number when no cell owns the thread.
    IPMUnknown* QueryThread(int32_t key) const override {
        IDataBase* db = ::GetDataBase(this);
        const UID story = ::GetUID(this);
        InterfacePtr<ITextModel> text(this, ITextModel::kIID);
        if (!text || key < 0 || key >= text->GetThreadCount()) return nullptr;
        // Threads 1 and up: the text cells of the story's tables by model UID, as ThreadOf
        // counts them.
        int32_t first = 1;
        for (UID model : Tables::TablesOf(db, story)) {
            const PersistTableModel* table = ModelOf(db, model);
            if (table == nullptr) continue;
            const int32_t cells = table->TextCellCount();
            // Each table takes one run of numbers. With tables of 4 and 3 text cells the runs are
            // 1 to 4 and 5 to 7, so key 6 falls in the second, where first is 5 and the ordinal
            // sought is 1.
            if (key >= first && key < first + cells) {
                for (GridAddress at : table->GetCellAnchors()) {
                    const GridID id = table->GetGridID(at);
                    // The difference is 0 or more here, so graphic cells, whose ordinal is -1,
                    // never match.
                    if (table->TextOrdinal(id) != key - first) continue;
                    InterfacePtr<ITableTextContainer> container(db, model, ITableTextContainer::kIID);
                    return container ? container->QueryCellText(id) : nullptr;
                }
                return nullptr;
            }
            first += cells;
        }
        // Reached by key 0, the story's own text, and by any thread numbered after the last
        // table's cells.
        InterfacePtr<ITextStoryThread> handle(
            static_cast<ITextStoryThread*>(CreateObject(kStoryThreadBoss, ITextStoryThread::kIID)));
        auto* impl = dynamic_cast<StoryThread*>(handle.get());
        if (impl == nullptr) return nullptr;
        impl->Set(db, story, key);
        return handle.forget();
    }
};

class CellParcel final : public CPMUnknown<ITableParcel> {
public:
    explicit CellParcel(IPMUnknown* boss) : CPMUnknown(boss) {}
    // The row is noted when the parcel is made and is not followed through later edits, while the
    // cell itself is kept by id.
    void Set(IDataBase* db, UID model, GridID id, int32_t row) {
        db_ = db;
        model_ = model;
        id_ = id;
        row_ = row;
    }
    UIDRef GetTableModel() const override { return UIDRef(db_, model_); }
    GridID GetGridID() const override { return id_; }
    GridID GetCellGridID() const override { return id_; }
    int32_t GetRow() const override { return row_; }
    IDataBase* Database() const { return db_; }

private:
    IDataBase* db_ = nullptr;
    UID model_;
    GridID id_;
    int32_t row_ = 0;
};

// The parcel's text side: the cell's thread, shown by the frame of its row.
class CellParcelText final : public CPMUnknown<ITextParcel> {
public:
    // Holds no data of its own: everything is asked of the ITableParcel on the same boss, so
    // CellParcel::Set must have run before this side is used.
    explicit CellParcelText(IPMUnknown* boss) : CPMUnknown(boss) {}
    ITextModel* QueryTextModel() const override {
        InterfacePtr<ITextStoryThread> text(Text());
        return text ? text->QueryTextModel() : nullptr;
    }
    UID GetFrameUID() const override {
        InterfacePtr<ITableParcel> parcel(const_cast<CellParcelText*>(this), ITableParcel::kIID);
        // Goes from the parcel's row to the model's layout, which knows the frame of each row. A
        // model that is gone gives no layout and so kInvalidUID.
        InterfacePtr<ITableLayout> layout(parcel->GetTableModel(), ITableLayout::kIID);
        return layout ? layout->GetRowFrames(parcel->GetRow(), 1).GetFrameUID() : kInvalidUID;
    }
    int32_t GetColumn() const override { return 0; }
    TextIndex GetStart() const override {
        InterfacePtr<ITextStoryThread> text(Text());
        return text ? text->GetTextStart(0) : 0;
    }
    int32_t GetSpan() const override {
        InterfacePtr<ITextStoryThread> text(Text());
        // Measured from the thread's own start, so it is the whole cell text without its final
        // return.
        return text ? text->GetTextSpan(text->GetTextStart(0)) : 0;
    }

private:
    ITextStoryThread* Text() const {
        InterfacePtr<ITableParcel> parcel(const_cast<CellParcelText*>(this), ITableParcel::kIID);
        InterfacePtr<ITableTextContainer> container(parcel->GetTableModel(), ITableTextContainer::kIID);
        // The cast is sound because QueryCellText creates its object as an ITextStoryThread. The
        // reference passes to the caller, and each method above puts it in an InterfacePtr to
        // release it.
        return container ? static_cast<ITextStoryThread*>(container->QueryCellText(parcel->GetGridID())) : nullptr;
    }
};

class TextCellContent final : public CPMUnknown<ICellContent> {
public:
    explicit TextCellContent(IPMUnknown* boss) : CPMUnknown(boss) {}
    ClassID GetContentType() const override { return kTextCellContent; }
};

class GraphicCellContent final : public CPMUnknown<ICellContent> {
public:
    explicit GraphicCellContent(IPMUnknown* boss) : CPMUnknown(boss) {}
    ClassID GetContentType() const override { return kGraphicCellContent; }
};

class CellAttributes final : public CPMUnknown<ICellAttributes> {
public:
    explicit CellAttributes(IPMUnknown* boss) : CPMUnknown(boss) {}
    // The address may be any position of a merged cell, as CellAt leads them all to the one record
    // that holds the attributes.
    IPMUnknown* QueryCellAttribute(ClassID cls, GridAddress at, PMIID iid) const override {
        const CellRecord* c = Model() != nullptr ? Model()->CellAt(at) : nullptr;
        return c != nullptr ? c->attributes.QueryByClassID(cls, iid) : nullptr;
    }
    // Returns the list by value, and an empty one where there is no cell, so this answer alone
    // does not tell a missing cell from one without attributes.
    AttributeBossList GetCellAttributes(GridAddress at) const override {
        const CellRecord* c = Model() != nullptr ? Model()->CellAt(at) : nullptr;
        return c != nullptr ? c->attributes : AttributeBossList();
    }

private:
    // Found through the database on each call and not kept, unlike in TableLayout.
    const PersistTableModel* Model() const { return ModelOf(::GetDataBase(this), ::GetUID(this)); }
};

class TableUtils final : public CPMUnknown<ITableUtils> {
public:
    explicit TableUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetGraphicContentUID(const UIDRef& tableModel, GridID id) const override {
        const PersistTableModel* table = ModelOf(tableModel.GetDataBase(), tableModel.GetUID());
        const CellRecord* c = table != nullptr ? table->CellOf(id) : nullptr;
        // Gives the record's content as it stands, without looking at the cell's kind; kInvalidUID
        // also covers an unknown table or id.
        return c != nullptr ? c->content : kInvalidUID;
    }
};

// Text model op 21 inside a cell's thread.
ITextParcel* MakeCellParcel(IDataBase* db, UID story, TextIndex at) {
    InterfacePtr<ITextModel> text(db, story);
    TextIndex start = -1;
    if (!text || text->GetThreadSpan(at, &start) == 0) return nullptr;
    // The text gives the start of the thread around the index but not its number, so the number is
    // found by comparing starts.
    int32_t thread = 0;
    while (thread < text->GetThreadCount() && text->GetNthThreadStart(thread) != start) ++thread;
    int32_t first = 1;
    for (UID model : Tables::TablesOf(db, story)) {
        const PersistTableModel* table = ModelOf(db, model);
        if (table == nullptr) continue;
        const int32_t count = table->TextCellCount();
        if (thread < first + count) {
            for (const CellRecord& c : table->Record().cells) {
                if (table->TextOrdinal(c.id) != thread - first) continue;
                InterfacePtr<ITableParcel> parcel(static_cast<ITableParcel*>(CreateObject(kCellParcelBoss, ITableParcel::kIID)));
                auto* impl = dynamic_cast<CellParcel*>(parcel.get());
                if (impl == nullptr) return nullptr;
                // The row is that of the cell's anchor, so a cell that spans several rows is
                // reported in the frame of its first row.
                impl->Set(db, model, c.id, c.row);
                // The other interface of the same object: the text side reads the cell that Set
                // has just stored on the table side.
                InterfacePtr<ITextParcel> textParcel(parcel, ITextParcel::kIID);
                return textParcel.forget();
            }
        }
        first += count;
    }
    return nullptr;
}

// A table's further frames are owned at its U+0016 beside the primary one.
void AddFurtherFrames(IDataBase* db, UID item, UIDList* out) {
    InterfacePtr<ITableFrame> frame(db, item);
    // Passing this test also proves that the model exists and lists the frame first, as IsPrimary
    // looks both up. That is why the table is used below without a null test.
    if (!frame || frame->IsPrimary() == 0) return;
    const PersistTableModel* table = ModelOf(db, frame->GetModelUID());
    const std::vector<UID>& frames = table->Record().frames;
    // Starts at 1 because frame 0 is the item the caller already has.
    for (std::size_t i = 1; i < frames.size(); ++i) out->push_back(frames[i]);
}

// What a deleted U+0016 takes along: the whole table, when its primary frame goes.
void DeleteTable(IDataBase* db, UID item) {
    InterfacePtr<ITableFrame> frame(db, item);
    // A further frame of a table, or a frame of no table, takes nothing along.
    if (!frame || frame->IsPrimary() == 0) return;
    const UID model = frame->GetModelUID();
    const PersistTableModel* table = ModelOf(db, model);
    // Read now, while the model still exists. The model is deleted last, since the cells, threads
    // and frames to delete are all found through it.
    const UID story = table->GetStoryUID();
    // All thread numbers are gathered before any thread is deleted. Cells with threads 5, 6 and 7
    // become one call for 3 threads from 5. If the grid is bad, ThreadOf gives -1 and the test on
    // the first number skips the call.
    std::vector<int32_t> threads;
    for (const CellRecord& c : table->Record().cells) {
        if (c.kind == kTextCellKind) threads.push_back(ThreadOf(db, model, c.id));
        else if (c.content != kInvalidUID) {
            // The items inside a graphic cell are deleted before their parent, from last to first,
            // so the indexes still to come stay right if a deletion shortens the list.
            InterfacePtr<IHierarchy> content(db, c.content);
            // The table goes whole: parts already gone (in a damaged document) leave nothing to undo.
            for (int32_t i = content ? content->GetChildCount() : 0; i-- > 0;) (void)db->DeleteUID(content->GetChildUID(i));
            (void)db->DeleteUID(c.content);
        }
    }
    // A table's text cells own consecutive threads. As above, the table goes whole, whatever of
    // it is already gone.
    if (!threads.empty() && threads.front() > 0)
        (void)TextStories::DeleteThreads(db, story, threads.front(), static_cast<int32_t>(threads.size()));
    // A copy, so the loop does not depend on the model's record staying the same while frames are
    // deleted.
    const std::vector<UID> frames = table->Record().frames;
    // The primary frame at 0 is the item this was called for and is not deleted here.
    for (std::size_t i = 1; i < frames.size(); ++i) (void)db->DeleteUID(frames[i]);
    (void)db->DeleteUID(model);
}

// Interfaces listed on one boss can be reached from one another. TableLayout needs ITableModel
// beside it, and CellParcelText needs ITableParcel, so those pairs must stay together.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kTableModelBoss,
                                  kInvalidClass,
                                  {{ITableModel::kIID, kPersistTableModelImpl},
                                   {ITableLayout::kIID, kTableLayoutImpl},
                                   {ITableTextContainer::kIID, kTableTextContainerImpl},
                                   {ICellAttributes::kIID, kCellAttributesImpl}},
                                  "kTableModelBoss"}},
    HostClassLink{ClassDefinition{kCellTextBoss, kInvalidClass, {{ITextStoryThread::kIID, kCellTextImpl}}, "kCellTextBoss"}},
    HostClassLink{
        ClassDefinition{kStoryThreadBoss, kInvalidClass, {{ITextStoryThread::kIID, kStoryThreadImpl}}, "kStoryThreadBoss"}},
    HostClassLink{ClassDefinition{kCellParcelBoss,
                                  kInvalidClass,
                                  {{ITableParcel::kIID, kCellParcelImpl}, {ITextParcel::kIID, kCellParcelTextImpl}},
                                  "kCellParcelBoss"}},
    HostClassLink{ClassDefinition{kTextCellContentBoss, kInvalidClass, {{ICellContent::kIID, kTextCellContentImpl}},
                                  "kTextCellContentBoss"}},
    HostClassLink{ClassDefinition{kGraphicCellContentBoss,
                                  kInvalidClass,
                                  {{ICellContent::kIID, kGraphicCellContentImpl},
                                   {IHierarchy::kIID, kPersistHierarchyImpl}},
                                  "kGraphicCellContentBoss"}},
};

// Ties the tables to the rest of the host by work done in a constructor, so nothing has to call
// this code by name.
struct TableRegistrations {
    TableRegistrations() {
        // These three add an interface to an existing boss, where gClasses defines whole new ones.
        HostAddInDefinitions().push_back(AddInDefinition{kTableFrameBoss, {{ITableFrame::kIID, kPersistTableFrameImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{ITableUtils::kIID, kTableUtilsImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kTextStoryBoss, {{IStoryThreadDict::kIID, kStoryThreadDictImpl}}});
        // From here on the story code reaches tables through function pointers: deletion of an
        // owned frame, parcels inside cells, the further frames beside a primary one, and the rows
        // that composition asks for.
        TextStories::AddOwnedItemDeleter(kTableFrameBoss, &DeleteTable);
        TextStories::SetThreadParcelMaker(&MakeCellParcel);
        TextStories::SetOwnedCompanions(&AddFurtherFrames);
        TableComposition::SetTableAt(&TableAt);
    }
};
// Constructing this one object during static initialization performs the registrations; its value
// is not read.
const TableRegistrations gRegistrations;

}  // namespace

// The two classes that have a ReadWrite are registered as persistent. The others keep nothing in
// the document and work from the model or from what Set gave them.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTableModel, kPersistTableModelImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTableFrame, kPersistTableFrameImpl)
REGISTER_HOST_IMPLEMENTATION(TableLayout, kTableLayoutImpl)
REGISTER_HOST_IMPLEMENTATION(TableTextContainer, kTableTextContainerImpl)
REGISTER_HOST_IMPLEMENTATION(CellAttributes, kCellAttributesImpl)
REGISTER_HOST_IMPLEMENTATION(CellText, kCellTextImpl)
REGISTER_HOST_IMPLEMENTATION(StoryThread, kStoryThreadImpl)
REGISTER_HOST_IMPLEMENTATION(StoryThreadDict, kStoryThreadDictImpl)
REGISTER_HOST_IMPLEMENTATION(CellParcel, kCellParcelImpl)
REGISTER_HOST_IMPLEMENTATION(CellParcelText, kCellParcelTextImpl)
REGISTER_HOST_IMPLEMENTATION(TextCellContent, kTextCellContentImpl)
REGISTER_HOST_IMPLEMENTATION(GraphicCellContent, kGraphicCellContentImpl)
REGISTER_HOST_IMPLEMENTATION(TableUtils, kTableUtilsImpl)
