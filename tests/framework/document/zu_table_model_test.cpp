// Table models and cell iterators: the walk's steps over a fake grid, then forward, reverse,
// from-a-cell and frame-bound walks over builder tables (merged cells once each, areas that cut
// merged cells, restarts, addresses outside), the table-frame operations of inline items, and
// the table-cell queries of page items.
#include "framework/document/zu_table_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/zu_document.h"
#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/layout/hierarchy.h"
#include "host/testing/host_fixture.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"

namespace {

std::string Addr(GridAddress a) { return std::to_string(a.row) + "," + std::to_string(a.col); }

// A grid of cells given by their areas; positions of no cell answer the empty area.
class FakeGrid final : public ZuCellGrid {
public:
    explicit FakeGrid(std::vector<GridArea> cells, std::map<int32_t, std::vector<UID>> rows = {})
        : cells_(std::move(cells)), rows_(std::move(rows)) {}
    // GridIDs count the cells from 1 in the order given.
    const GridCell& Cell(GridAddress at) const override {
        found_ = GridCell{};
        for (std::size_t i = 0; i < cells_.size() && found_.area.IsEmpty(); ++i)
            if (cells_[i].Contains(at))
                found_ = GridCell{GridAddress{cells_[i].top, cells_[i].left}, cells_[i], GridID(static_cast<uint32_t>(i + 1))};
        return found_;
    }
    std::vector<UID> RowFrames(int32_t row) const override {
        auto it = rows_.find(row);
        return it == rows_.end() ? std::vector<UID>{} : it->second;
    }
    UID FrameCarrier(UID tableFrame) const override { return tableFrame == UID(7) ? UID(70) : kInvalidUID; }

private:
    std::vector<GridArea> cells_;
    std::map<int32_t, std::vector<UID>> rows_;
    mutable GridCell found_;
};

// The 3 x 3 grid with the middle row's first two cells merged and a cell over rows 0-1 of
// column 2.
std::vector<GridArea> Merged3x3() {
    return {{0, 0, 1, 1}, {0, 1, 1, 2}, {0, 2, 2, 3}, {1, 0, 2, 2}, {2, 0, 3, 1}, {2, 1, 3, 2}, {2, 2, 3, 3}};
}

std::string WalkGrid(const ZuCellGrid& grid, const GridArea& area, bool forward) {
    std::string out;
    GridAddress at = forward ? ForwardFirstAddress(area) : ReverseFirstAddress(area);
    for (int guard = 0; area.Contains(at) && guard < 100; ++guard) {
        out += (out.empty() ? "" : " ") + Addr(at);
        at = forward ? ForwardNextAddress(grid, area, at) : ReverseNextAddress(grid, area, at);
    }
    return out;
}

TEST(TableCellWalkTest, NextAddressVisitsEachCellOnceOverAFakeGrid) {
    const FakeGrid grid(Merged3x3());
    struct Case {
        GridArea area;
        bool forward;
        const char* walk;
    };
    const Case cases[] = {
        {{0, 0, 3, 3}, true, "0,0 0,1 0,2 1,0 2,0 2,1 2,2"},
        {{0, 0, 3, 3}, false, "2,2 2,1 2,0 1,2 1,1 0,1 0,0"},  // the tall cell at its bottom
        // Rows from 1: the cell over rows 0-1 enters the area at its part's corner.
        {{1, 0, 3, 3}, true, "1,0 1,2 2,0 2,1 2,2"},
        {{1, 0, 3, 3}, false, "2,2 2,1 2,0 1,2 1,1"},
        // A column through the merged cell.
        {{0, 1, 3, 2}, true, "0,1 1,1 2,1"},
        {{0, 1, 3, 2}, false, "2,1 1,1 0,1"},
        // The last column, one row: the cell alone.
        {{0, 2, 1, 3}, true, "0,2"},
        {{0, 0, 0, 3}, true, ""},  // no rows
        {{0, 0, 3, 0}, false, ""},  // no columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        EXPECT_EQ(WalkGrid(grid, c.area, c.forward), c.walk);
    }
    // Skipping whole rows lands where NextAddress would, row by row: past the tall cell's top
    // forwards, at its bottom backwards.
    const GridArea all{0, 0, 3, 3};
    EXPECT_EQ(ForwardAddressFromRow(grid, all, 1), (GridAddress{1, 0}));
    EXPECT_EQ(ForwardAddressFromRow(grid, GridArea{0, 2, 3, 3}, 1), (GridAddress{2, 2}));
    EXPECT_EQ(ForwardAddressFromRow(grid, all, 3).row, 3) << "past the area";
    EXPECT_EQ(ReverseAddressFromRow(grid, all, 1), (GridAddress{1, 2}));
    EXPECT_EQ(ReverseAddressFromRow(grid, GridArea{0, 2, 3, 3}, 0), (GridAddress{-1, 2})) << "the tall cell came at row 1";
    EXPECT_EQ(ReverseAddressFromRow(grid, all, -1).row, -1);
    // Positions of no cell are walked one by one, so the walk ends.
    const FakeGrid holes({{0, 1, 1, 2}});
    EXPECT_EQ(WalkGrid(holes, {0, 0, 1, 3}, true), "0,0 0,1 0,2");
}

TEST(TableCellWalkTest, ARowIsShownInItsFrameOrInTheFrameHoldingItsTableFrame) {
    const FakeGrid grid(Merged3x3(), {{0, {UID(5)}}, {1, {UID(0), UID(5)}}, {2, {UID(7)}}});
    EXPECT_TRUE(RowShownInFrame(grid, UID(5), 0));
    EXPECT_TRUE(RowShownInFrame(grid, UID(5), 1));
    EXPECT_FALSE(RowShownInFrame(grid, UID(5), 2));
    EXPECT_TRUE(RowShownInFrame(grid, UID(70), 2)) << "its carrier";
    EXPECT_FALSE(RowShownInFrame(grid, UID(5), 3)) << "a row without frames";
}

class ZuTableModelTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument("Tables");
        doc_.reset(CreateZuDocument(db_));
    }
    void TearDown() override {
        doc_.reset();
        HostFixture::TearDown();
    }
    TableBuilder T() { return TableBuilder(db_); }
    // A 3 x 3 table in a story of its own with the cells merged as given.
    UID Table3x3(const std::vector<GridArea>& merges) {
        const UID story = TextBuilder(db_).Story(u"t");
        const UID model = T().Table(story, 0, 3, 3);
        for (const GridArea& m : merges) EXPECT_EQ(T().Merge(model, m), kSuccess);
        return model;
    }
    // The addresses of the cells a walk returns, by their GridIDs; "=UID" after an item whose
    // UID is not the expected one.
    std::string Walk(K2TableCellBaseIterator* it, UID model, UID expected = kInvalidUID) {
        if (it == nullptr) return "no iterator";
        InterfacePtr<ITableModel> m(db_, model);
        std::string out;
        for (ZuPageItem* item = it->First(); item != nullptr; item = it->Next()) {
            out += (out.empty() ? "" : " ") + Addr(m->GetGridAddress(item->GetGridID()));
            if (expected != kInvalidUID && item->GetUID() != expected) out += "=" + std::to_string(item->GetUID().Get());
        }
        return out;
    }

    IDataBase* db_ = nullptr;
    ZuRefPtr<ZuDocument> doc_;
};

TEST_F(ZuTableModelTest, WholeTablesAndAreasAreWalkedOnceEachCellBothWays) {
    struct Case {
        const char* name;
        std::vector<GridArea> merges;
        GridArea area;  // the whole table when empty
        bool forward;
        const char* walk;
    };
    const Case cases[] = {
        {"horizontal merge", {{1, 0, 2, 2}}, {}, true, "0,0 0,1 0,2 1,0 1,2 2,0 2,1 2,2"},
        {"horizontal merge backwards", {{1, 0, 2, 2}}, {}, false, "2,2 2,1 2,0 1,2 1,0 0,2 0,1 0,0"},
        {"vertical merge from row 1", {{0, 1, 2, 2}}, {1, 0, 3, 3}, true, "1,0 0,1 1,2 2,0 2,1 2,2"},
        {"vertical merge from row 1 backwards", {{0, 1, 2, 2}}, {1, 0, 3, 3}, false, "2,2 2,1 2,0 1,2 0,1 1,0"},
        {"no rows", {}, {1, 0, 1, 3}, true, ""},
        {"no columns", {}, {0, 2, 3, 2}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UID model = Table3x3(c.merges);
        ZuTableModel table(doc_.get(), model);
        auto it = table.CreateCellIterator(c.area.IsEmpty() && c.area == GridArea{} ? nullptr : &c.area, c.forward);
        // Items of a table in no frame carry the table model's UID.
        EXPECT_EQ(Walk(it.get(), model, model), c.walk);
        // A restart gives the same walk.
        EXPECT_EQ(Walk(it.get(), model, model), c.walk);
    }
}

TEST_F(ZuTableModelTest, ThePlacesOfMergedCellsInAWalkAreTheirPartsCorners) {
    // The horizontal merge's cell: at (1, 0) forwards, at (1, 1) backwards.
    const UID model = Table3x3({{1, 0, 2, 2}});
    ZuTableModel table(doc_.get(), model);
    InterfacePtr<ITableModel> m(db_, model);
    auto forward = table.CreateCellIterator(nullptr, true);
    auto reverse = table.CreateCellIterator(nullptr, false);
    std::vector<GridID> ids;
    for (ZuPageItem* item = forward->First(); item != nullptr; item = forward->Next()) ids.push_back(item->GetGridID());
    std::vector<GridID> back;
    for (ZuPageItem* item = reverse->First(); item != nullptr; item = reverse->Next()) back.push_back(item->GetGridID());
    ASSERT_EQ(ids.size(), 8u);
    EXPECT_EQ(std::vector<GridID>(back.rbegin(), back.rend()), ids);
    EXPECT_EQ(ids[3], m->GetGridID({1, 1}));
    EXPECT_EQ(forward->GetDocument(), doc_.get());
}

TEST_F(ZuTableModelTest, WalksFromACellRunToTheTablesEdgeAlongItsRowOrColumn) {
    const UID model = Table3x3({{1, 0, 2, 2}});
    ZuTableModel table(doc_.get(), model);
    struct Case {
        GridAddress from;
        bool alongRow;
        bool forward;
        const char* walk;
    };
    const Case cases[] = {
        {{0, 2}, true, true, "0,2"},  // the last column
        {{0, 0}, true, true, "0,0 0,1 0,2"},
        {{1, 1}, true, false, "1,0"},  // inside the merged cell: it once
        {{2, 2}, true, false, "2,2 2,1 2,0"},
        {{0, 1}, false, true, "0,1 1,0 2,1"},
        {{2, 0}, false, false, "2,0 1,0 0,0"},
        {{3, 0}, true, true, ""},  // outside: nothing, both ways
        {{3, 0}, true, false, ""},
        {{0, -1}, false, true, ""},
        {{0, 3}, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Addr(c.from) + (c.alongRow ? " row" : " column") + (c.forward ? " forward" : " reverse"));
        auto it = table.CreateCellIteratorFrom(c.from, c.alongRow, c.forward);
        ASSERT_TRUE(it);
        EXPECT_EQ(Walk(it.get(), model), c.walk);
    }
    // An empty model gives no iterator.
    ZuTableModel empty;
    EXPECT_EQ(empty.CreateCellIterator(nullptr, true), nullptr);
    EXPECT_EQ(empty.CreateCellIteratorFrom({0, 0}, true, true), nullptr);
    EXPECT_EQ(ZuTableModel(doc_.get(), TextBuilder(db_).Story(u"")).CreateCellIterator(nullptr, false), nullptr);
}

TEST_F(ZuTableModelTest, FrameBoundWalksReturnOnlyTheRowsTheirFrameShows) {
    const SplitTables s = BuildSplitTables(db_);
    const std::vector<UID> frames = InterfacePtr<ITableModel>(db_, s.split)->GetFrames();
    ASSERT_EQ(frames.size(), 3u);
    const char* const forward[] = {"0,0 0,1 1,0 1,1", "2,0 2,1 3,0 3,1", "4,0 4,1 5,0 5,1"};
    const char* const reverse[] = {"1,1 1,0 0,1 0,0", "3,1 3,0 2,1 2,0", "5,1 5,0 4,1 4,0"};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ZuInlineItem inline_(doc_.get(), frames[i]);
        EXPECT_TRUE(inline_.IsTableFrame());
        EXPECT_EQ(inline_.IsPrimaryTableFrame(), i == 0);
        auto it = inline_.CreateTableFrameCellIterator();
        auto back = inline_.CreateTableFrameCellReverseIterator();
        EXPECT_EQ(Walk(it.get(), s.split, frames[i]), forward[i]);
        EXPECT_EQ(Walk(back.get(), s.split, frames[i]), reverse[i]);
        EXPECT_EQ(Walk(it.get(), s.split, frames[i]), forward[i]) << "a restart";
        // The frame's container: the text frame whose column holds it.
        EXPECT_EQ(inline_.GetTableFrameContainer().GetUID(), s.frame);
    }
    // The whole table walked without a frame: each row's items carry their own frame.
    auto all = ZuTableModel(doc_.get(), s.split).CreateCellIterator(nullptr, true);
    std::string uids;
    for (ZuPageItem* item = all->First(); item != nullptr; item = all->Next())
        uids += std::to_string(std::find(frames.begin(), frames.end(), item->GetUID()) - frames.begin());
    EXPECT_EQ(uids, "000011112222");
    // Not table frames: no iterator.
    ZuInlineItem notTable(doc_.get(), s.frame);
    EXPECT_FALSE(notTable.IsTableFrame());
    EXPECT_FALSE(notTable.IsPrimaryTableFrame());
    EXPECT_EQ(notTable.CreateTableFrameCellIterator(), nullptr);
    EXPECT_EQ(notTable.GetTableFrameContainer().GetUID(), kInvalidUID);
}

TEST_F(ZuTableModelTest, RowsOfAnOversetFrameGiveTheTableModelsUID) {
    const SplitTables s = BuildSplitTables(db_);
    ASSERT_EQ(T().StartsNextColumn(s.split, 5), kSuccess);  // a fourth frame, no parcel left
    const UID overset = T().Frame(s.split, 3);
    ZuInlineItem item(doc_.get(), overset);
    EXPECT_EQ(item.CreateTableFrameCellIterator(), nullptr) << "it shows no rows";
    auto row = ZuTableModel(doc_.get(), s.split).CreateCellIteratorFrom({5, 0}, true, true);
    EXPECT_EQ(Walk(row.get(), s.split, s.split), "5,0 5,1");
}

TEST_F(ZuTableModelTest, CellItemsAnswerKindAddressTextAndFrames) {
    const SplitTables s = BuildSplitTables(db_);
    InterfacePtr<ITableModel> m(db_, s.merged);
    const UID primary = T().Frame(s.merged);
    struct Case {
        GridAddress at;
        ZuContentKind kind;
        int32_t length;  // of the text range
    };
    const Case cases[] = {{{0, 0}, kZuTextContent, 2}, {{1, 0}, kZuTextContent, 5}, {{2, 2}, kZuGraphicContent, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Addr(c.at));
        const ZuPageItem cell(doc_.get(), primary, m->GetGridID(c.at));
        ASSERT_TRUE(cell.IsTableCell());
        EXPECT_EQ(cell.GetContentKind(), c.kind);
        EXPECT_EQ(cell.GetCellAddress(), c.at);
        EXPECT_EQ(cell.GetCellTextRange(), std::make_pair(0, c.length));
        InterfacePtr<ITableModel> host(cell.QueryHostTableModel());
        EXPECT_EQ(::GetUID(host.get()), s.merged);
        InterfacePtr<ITextModel> text(cell.QueryCellTextModel());
        EXPECT_EQ(text ? ::GetUID(text.get()) : kInvalidUID, c.kind == kZuTextContent ? s.story : kInvalidUID);
        EXPECT_TRUE(cell.IsInline());
        EXPECT_EQ(cell.GetCellInlineItem().GetUID(), primary);
        // The hierarchy of a cell is that of the text frame carrying its table.
        InterfacePtr<IHierarchy> tree(cell.QueryHierarchy());
        EXPECT_EQ(::GetUID(tree.get()), s.frame);
    }
    // A cell named by the table model itself (its table in no frame) and a GridID of no cell.
    const ZuPageItem byModel(doc_.get(), s.merged, m->GetGridID({0, 1}));
    EXPECT_EQ(byModel.GetContentKind(), kZuTextContent);
    EXPECT_EQ(byModel.GetCellAddress(), (GridAddress{0, 1}));
    const ZuPageItem gone(doc_.get(), primary, GridID(5));  // merged away
    EXPECT_EQ(gone.GetContentKind(), kZuNoContent);
    EXPECT_EQ(gone.GetCellAddress(), kBadGridAddress);
    // The table model of a table frame; none for another item.
    EXPECT_EQ(ZuPageItem(doc_.get(), primary).GetTableModel().GetUID(), s.merged);
    EXPECT_EQ(ZuPageItem(doc_.get(), s.frame).GetTableModel().GetUID(), kInvalidUID);
    EXPECT_EQ(ZuPageItem(doc_.get(), s.frame).GetCellAddress(), GridAddress{});
    EXPECT_EQ(ZuPageItem(doc_.get(), s.frame).QueryHostTableModel(), nullptr);
}

TEST_F(ZuTableModelTest, ParcelsAndAnchorsInCellsGiveTheFrameOfTheirRow) {
    const SplitTables s = BuildSplitTables(db_);
    InterfacePtr<ITextModel> text(db_, s.story);
    TextIndex start = 0;
    int32_t length = 0;
    ASSERT_TRUE(Tables::CellThread(db_, s.split, {3, 0}, &start, &length));
    InterfacePtr<ITextParcel> parcel(text->QueryParcel(start));
    ASSERT_TRUE(parcel);
    const ZuPageItem item = GetPageItemForTableParcel(doc_.get(), parcel);
    EXPECT_EQ(item.GetUID(), T().Frame(s.split, 1));
    EXPECT_EQ(item.GetGridID(), T().Id(s.split, {3, 0}));
    // An anchor in that cell: the same frame and cell.
    const ZuPageItem anchor = GetCellAnchorFrame(doc_.get(), text, start + 1);
    EXPECT_EQ(anchor.GetUID(), T().Frame(s.split, 1));
    EXPECT_EQ(anchor.GetGridID(), T().Id(s.split, {3, 0}));
    // Outside any cell: the null item; a parcel of the primary thread is no table parcel.
    EXPECT_EQ(GetCellAnchorFrame(doc_.get(), text, 2).GetUID(), kInvalidUID);
    InterfacePtr<ITextParcel> plain(text->QueryParcel(2));
    ASSERT_TRUE(plain);
    EXPECT_EQ(GetPageItemForTableParcel(doc_.get(), plain).GetUID(), kInvalidUID);
}

// The general operations of page items, asked of cells: a text cell, a graphic cell, a merged
// cell, a cell of a non-primary table frame, and a cell whose text is longer than the story's
// primary thread.
TEST_F(ZuTableModelTest, CellItemsAnswerTheGeneralTextThreadAndFrameOperations) {
    const SplitTables s = BuildSplitTables(db_);
    const std::u16string longText(40, u'w');
    ASSERT_EQ(T().Text(s.merged, {0, 1}, longText), kSuccess);
    InterfacePtr<ITextModel> story(db_, s.story);
    ASSERT_LT(story->GetNthThreadLength(0), 40);
    struct Case {
        const char* what;
        UID model;
        GridAddress at;
        int32_t frame;   // which table frame shows the cell
        int32_t length;  // of its text, without the closing return; -1 for no text
    };
    const Case cases[] = {
        {"a text cell", s.merged, {0, 0}, 0, 2},
        {"a graphic cell", s.merged, {2, 2}, 0, -1},
        {"a merged cell", s.merged, {1, 0}, 0, 5},
        {"a cell of a non-primary frame", s.split, {3, 0}, 1, 2},
        {"a cell longer than the primary thread", s.merged, {0, 1}, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UID frame = T().Frame(c.model, c.frame);
        const GridID id = T().Id(c.model, c.at);
        const ZuPageItem cell(doc_.get(), frame, id);
        InterfacePtr<ITextModel> text(cell.QueryTextModel());
        EXPECT_EQ(text ? ::GetUID(text.get()) : kInvalidUID, c.length >= 0 ? s.story : kInvalidUID);
        EXPECT_EQ(cell.GetTextRange(), std::make_pair(0, std::max(c.length, 0)));
        EXPECT_EQ(cell.GetInlineItem().GetUID(), frame);
        // Cells are in no thread of frames.
        EXPECT_EQ(cell.GetNextThreadFrame().GetUID(), kInvalidUID);
        EXPECT_EQ(cell.GetPreviousThreadFrame().GetUID(), kInvalidUID);
        EXPECT_EQ(cell.GetNextThreadFrame().GetGridID(), kInvalidGridID);
        // The frame that holds a cell is the text frame whose column holds its table frame.
        EXPECT_EQ(cell.GetContainerFrame().GetUID(), s.frame);
        EXPECT_EQ(cell.GetContainerFrame().GetGridID(), kInvalidGridID);
        EXPECT_EQ(ZuInlineItem(doc_.get(), frame).GetContainerFrame().GetUID(), s.frame);
        if (c.length < 0) continue;
        // The parcel of each index of the cell's text is the cell in its row's frame.
        TextIndex start = 0;
        int32_t thread = 0;
        ASSERT_TRUE(Tables::CellThread(db_, c.model, c.at, &start, &thread));
        EXPECT_EQ(thread, c.length + 1);
        for (TextIndex at : {start, start + c.length}) {
            InterfacePtr<ITextParcel> parcel(story->QueryParcel(at));
            ASSERT_TRUE(parcel);
            bool beyond = true;
            const ZuPageItem shown = GetPageItemForParcel(doc_.get(), parcel, at, &beyond);
            EXPECT_EQ(shown.GetUID(), frame);
            EXPECT_EQ(shown.GetGridID(), id);
            EXPECT_FALSE(beyond);
        }
    }
    // A cell named by the table model answers the same text.
    const ZuPageItem byModel(doc_.get(), s.merged, T().Id(s.merged, {1, 0}));
    EXPECT_EQ(byModel.GetTextRange(), std::make_pair(0, 5));
    // A GridID that names no cell has no text and no story.
    const ZuPageItem gone(doc_.get(), T().Frame(s.merged), GridID(5));
    EXPECT_EQ(gone.QueryTextModel(), nullptr);
    EXPECT_EQ(gone.GetTextRange(), std::make_pair(0, 0));
}

// A row of an overset table frame shows nowhere: its cells' parcels give the null item, beyond;
// an overset table frame is held by no frame.
TEST_F(ZuTableModelTest, CellsOfAnOversetFrameAreShownByNoFrame) {
    const SplitTables s = BuildSplitTables(db_);
    ASSERT_EQ(T().StartsNextColumn(s.split, 5), kSuccess);
    const UID overset = T().Frame(s.split, 3);
    ASSERT_NE(overset, kInvalidUID);
    EXPECT_EQ(ZuInlineItem(doc_.get(), overset).GetContainerFrame().GetUID(), kInvalidUID);
    EXPECT_EQ(ZuPageItem(doc_.get(), overset, T().Id(s.split, {5, 0})).GetContainerFrame().GetUID(), kInvalidUID);
    TextIndex start = 0;
    int32_t length = 0;
    ASSERT_TRUE(Tables::CellThread(db_, s.split, {5, 0}, &start, &length));
    InterfacePtr<ITextModel> story(db_, s.story);
    InterfacePtr<ITextParcel> parcel(story->QueryParcel(start));
    ASSERT_TRUE(parcel);
    bool beyond = false;
    const ZuPageItem shown = GetPageItemForParcel(doc_.get(), parcel, start, &beyond);
    EXPECT_EQ(shown.GetUID(), kInvalidUID);
    EXPECT_EQ(shown.GetGridID(), kInvalidGridID);
    EXPECT_TRUE(beyond);
}

// An inline anchored in a cell's text is shown by the table frame of the cell's row, as that
// cell; one in the primary thread by its text frame.
TEST_F(ZuTableModelTest, TheAnchorFrameOfAnInlineInACellIsItsRowsFrameAsTheCell) {
    const SplitTables s = BuildSplitTables(db_);
    struct Case {
        const char* what;
        UID model;
        GridAddress at;
        int32_t frame;
    };
    const Case cases[] = {
        {"a text cell", s.merged, {0, 0}, 0},
        {"a merged cell", s.merged, {1, 0}, 0},
        {"a cell of a non-primary frame", s.split, {3, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(T().Text(c.model, c.at, u"x\uFFFCy"), kSuccess);
        TextIndex start = 0;
        int32_t length = 0;
        ASSERT_TRUE(Tables::CellThread(db_, c.model, c.at, &start, &length));
        const UID inlineUID = TextBuilder(db_).InlineFrame(s.story, start + 1, PMRect(0, 0, 5, 5));
        ASSERT_NE(inlineUID, kInvalidUID);
        const ZuInlineItem held(doc_.get(), inlineUID);
        const ZuPageItem frame = held.GetAnchorFrame();
        EXPECT_EQ(frame.GetUID(), T().Frame(c.model, c.frame));
        EXPECT_EQ(frame.GetGridID(), T().Id(c.model, c.at));
        // Its container is a frame, not a cell: the text frame that holds the table frame.
        EXPECT_EQ(held.GetContainerFrame().GetUID(), s.frame);
        EXPECT_EQ(held.GetContainerFrame().GetGridID(), kInvalidGridID);
    }
}

}  // namespace
