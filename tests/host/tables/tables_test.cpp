// Tables in stories: making a table and its threads, the grid's answers, merges, cell text and
// parcels, graphic cells, row options and the frames of rows, deleting the anchor, cell
// attributes of a plug-in's class, the commands with undo and redo, save and open, and the
// check of damaged tables.
#include "host/tables/tables.h"
#include "host/tables/cell_rotation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/layout/hierarchy.h"
#include "host/tables/tables_internal.h"
#include "host/testing/table_builder.h"
#include "host/text/text_commands.h"
#include "tests/host/text/text_fixture.h"
#include "tests/plugins/link_tag_plugin/link_tag_plugin_interfaces.h"
#include "host/testing/fuzz_seeds.h"

namespace {

// Adjacent string literals join at compile time, so the directory is the macro's value with
// "-text" appended. The macro must therefore expand to a string literal, not to a variable.
const std::filesystem::path kLinkTagPlugin =
    std::filesystem::path(VC_TEST_PLUGIN_DIR "-text") / "LinkTagTestPlugin.so";

// The helpers read db_ at the moment of each call. A test that saves, closes and opens a document
// assigns the new pointer to db_, and from then on the helpers work on the opened document. UIDs
// taken before the save are used again after it, so these tests also rely on UIDs staying the same
// across save and open.
class TablesTest : public TextFixture {
protected:
    // A new builder for each call, so it takes the current db_. One kept in a local would still
    // hold the pointer of a document closed in the meantime.
    TableBuilder T() { return TableBuilder(db_); }
    TextBuilder B() { return TextBuilder(db_); }
    InterfacePtr<ITableModel> Model(UID model) { return Get<ITableModel>(model); }
    std::u16string Cell(UID model, GridAddress at) { return Tables::CellText(db_, model, at); }
    std::string Check(UID model) { return Tables::CheckTable(db_, model); }
    // Runs one table command from start to end. The target is the story for kCreateTableCmdBoss
    // and the table model for the others. The index matters to making a table; the other callers
    // pass 0. An attribute command gets either an attribute to apply or, with a null attribute,
    // the class to clear.
    ErrorCode Run(ClassID cls, UID target, TextIndex index, GridArea area, bool flag = false,
                  const IPMUnknown* attribute = nullptr, ClassID clear = kInvalidClass) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
        InterfacePtr<ITableCmdData> data(cmd, ITableCmdData::kIID);
        data->Set(index, area, flag);
        data->SetAttribute(attribute, clear);
        cmd->SetItemList(UIDList(UIDRef(db_, target)));
        const ErrorCode result = ProcessCommand(cmd);
        // On success the command's item list starts with the new table's model, no longer the
        // story that was put in. After a refusal created_ keeps its earlier value, so read it only
        // after a successful create.
        if (cls == kCreateTableCmdBoss && result == kSuccess) created_ = (*cmd->GetItemList())[0];
        // Many callers expect a refusal. Resetting the global error code here keeps it from
        // reaching the next step; the result was saved first, so the caller still sees it.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
    // Indices count through the whole story, the cells' threads included, so the same call edits
    // body text and cell text. Unlike Run, this leaves the global error code as it is; a caller
    // that expects a failure must reset it.
    ErrorCode InsertText(UID story, TextIndex at, const std::u16string& text) {
        InterfacePtr<ITextModelCmds> cmds = Get<ITextModelCmds>(story);
        InterfacePtr<ICommand> cmd(cmds->InsertCmd(at, std::make_shared<WideString>(text), 0));
        return ProcessCommand(cmd);
    }
    // Takes story-wide indices as InsertText does, and likewise leaves the global error code set
    // after a failure. Deleting a table's anchor character through this call removes the table.
    ErrorCode DeleteText(UID story, TextIndex at, int32_t length) {
        InterfacePtr<ITextModelCmds> cmds = Get<ITextModelCmds>(story);
        InterfacePtr<ICommand> cmd(cmds->DeleteCmd(at, length, 0));
        return ProcessCommand(cmd);
    }
    // Every cell's text as "text|text/..." row by row; a merged cell once, at its anchor.
    std::string Grid(UID model) {
        // With a 2 by 3 table whose top left 2 by 2 cells are merged, the anchors are (0,0), (0,2)
        // and (1,2). The second shares row 0 and gets "|", the third changes the row and gets "/",
        // which gives "a\rd\re|c/f". A graphic cell has no text and shows as nothing between its
        // separators.
        std::string out;
        InterfacePtr<ITableModel> m = Model(model);
        int32_t row = 0;
        bool first = true;
        for (GridAddress a : m->GetCellAnchors()) {
            // The separator depends on the row of the previous anchor, so this needs the anchors
            // in row-major order. A row whose positions all belong to a cell anchored higher up
            // has no anchor and adds no "/".
            if (!first) out += a.row != row ? "/" : "|";
            first = false;
            row = a.row;
            out += PMString(std::u16string_view(Cell(model, a))).GetUTF8String();
        }
        return out;
    }
    // GridIDs in the order of the anchors. Comparing two such lists shows that an undo brought
    // back the same identities, not just cells with equal text.
    std::vector<uint32_t> Ids(UID model) {
        std::vector<uint32_t> ids;
        InterfacePtr<ITableModel> m = Model(model);
        for (GridAddress a : m->GetCellAnchors()) ids.push_back(m->GetGridID(a).Get());
        return ids;
    }

    // The model of the last table made through Run. Tables made by the builder don't set it; the
    // builder returns their UID.
    UID created_;
};

// The thread count and the text follow from one rule: each thread ends in its own return. "ab"
// with the anchor has the primary thread "a", U+0016, "b", return, and a 2 by 3 grid adds six
// threads of one return each, so there are 7 threads.
TEST_F(TablesTest, ATableIsAnchoredAtItsCharacterWithItsFramesAndOneThreadPerCell) {
    const UID story = B().Story(u"ab");
    // A GridArea is top, left, bottom, right, with bottom and right exclusive. {0, 0, 2, 3} is two
    // rows by three columns.
    ASSERT_EQ(Run(kCreateTableCmdBoss, story, 1, GridArea{0, 0, 2, 3}), kSuccess);
    const UID model = created_;
    // The literal is split after \x16 on purpose. A hex escape takes every hex digit that follows,
    // and "b" is one, so a joined literal would hold the single character U+016B.
    EXPECT_EQ(Text(story), std::u16string(u"a\x16" u"b\r") + std::u16string(6, u'\r'));
    InterfacePtr<ITextModel> text = Get<ITextModel>(story);
    EXPECT_EQ(text->GetThreadCount(), 7);
    InterfacePtr<IOwnedItemStrand> owned = Strand<IOwnedItemStrand>(story, kOwnedItemStrandBoss);
    const UID primary = T().Frame(model);
    EXPECT_EQ(owned->GetOwnedUID(1, kTableFrameBoss), primary);
    // Row 1 starting in the next column splits the table in two frames. Both stay owned by the
    // anchor character at index 1, which is why one query at that index finds them.
    ASSERT_EQ(T().StartsNextColumn(model, 1), kSuccess);
    UIDList all(db_);
    owned->CollectOwnedUIDs(1, 1, &all, 0);
    ASSERT_EQ(all.size(), 2u) << "op 5 lists every frame, the primary first";
    EXPECT_EQ(all[0], primary);
    EXPECT_EQ(all[1], T().Frame(model, 1));
    InterfacePtr<ITableFrame> frame = Get<ITableFrame>(primary);
    EXPECT_EQ(frame->GetModelUID(), model);
    EXPECT_EQ(frame->GetTableModelUID(), model);
    EXPECT_EQ(frame->IsPrimary(), 1);
    EXPECT_EQ(Get<ITableFrame>(all[1])->IsPrimary(), 0);
    EXPECT_FALSE(Get<IHierarchy>(primary)) << "table frames have no hierarchy";
    EXPECT_EQ(Ids(model), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Check(model), "");
    // Refused: outside the primary thread, at its final return's end, an empty grid.
    EXPECT_EQ(Run(kCreateTableCmdBoss, story, 5, GridArea{0, 0, 1, 1}), kFailure);
    EXPECT_EQ(Run(kCreateTableCmdBoss, story, -1, GridArea{0, 0, 1, 1}), kFailure);
    // Index 0 is a valid place for a table, so this refusal can come only from the grid having no
    // rows.
    EXPECT_EQ(Run(kCreateTableCmdBoss, story, 0, GridArea{0, 0, 0, 1}), kFailure);
    EXPECT_EQ(Text(story).substr(0, 4), std::u16string(u"a\x16" u"b\r"));
}

// The table made earlier in the story is part of both dumps, so undo and redo must also leave its
// anchor and its cell's thread where they were.
TEST_F(TablesTest, MakingATableUndoesAndRedoesWholeAndSurvivesSaveAndOpen) {
    const UID story = B().Story(u"one\rtwo");
    ASSERT_NE(T().Table(story, 1, {{u"x"}}), kInvalidUID);  // a table before, built directly
    const std::string before = Dump();
    // With the first anchor in place the primary thread reads "o", U+0016, "ne", return, "two",
    // return. Index 5 is therefore the start of the second paragraph.
    ASSERT_EQ(Run(kCreateTableCmdBoss, story, 5, GridArea{0, 0, 2, 2}), kSuccess);
    const UID model = created_;
    ASSERT_EQ(Run(kMergeCellsCmdBoss, model, 0, GridArea{0, 0, 2, 1}), kSuccess);
    const std::string after = Dump();
    EXPECT_EQ(UndoNames(db_).back(), "Merge Cells");
    // Two undos, as the merge and the creation are separate steps: the first takes back the merge,
    // the second the table with its model UID. Redo then replays them in the opposite order and
    // must give the same dump.
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(db_->IsValidUID(model));
    ASSERT_EQ(Redo(db_), kSuccess);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Dump(), after);
    EXPECT_EQ(Check(model), "");
    const auto file = Sandbox() / "two_tables.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), after);
    // The opened document edits and undoes like the first.
    ASSERT_EQ(Run(kMakeGraphicCellCmdBoss, model, 0, GridArea{0, 1, 1, 2}), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), after);
}

// The merge covers rows 0 and 1 of columns 1 and 2, which held GridIDs 2, 3, 5 and 6. The anchor's
// ID 2 stays and the other three name nothing afterwards.
TEST_F(TablesTest, TheGridAnswersAnchorsAreasAndGridIDsAndNothingOutside) {
    const UID story = B().Story(u"");
    const UID model = T().Table(story, 0, 3, 3);
    ASSERT_EQ(T().Merge(model, GridArea{0, 1, 2, 3}), kSuccess);
    InterfacePtr<ITableModel> m = Model(model);
    // One position with the answers expected for it. An id of 0 marks a position in no cell, where
    // the area is empty and the anchor is kBadGridAddress.
    struct Case {
        GridAddress at;
        GridArea area;
        GridAddress anchor;
        uint32_t id;
    };
    // A new table numbers its cells from 1 in row-major order, so (2,2) in three columns has 2 * 3
    // + 2 + 1 = 9. Position (1,2) answers with area, anchor and id of the merged cell, not with
    // its former id 6.
    const Case cases[] = {
        {{0, 0}, {0, 0, 1, 1}, {0, 0}, 1},
        {{1, 2}, {0, 1, 2, 3}, {0, 1}, 2},  // inside the merged cell
        {{2, 2}, {2, 2, 3, 3}, {2, 2}, 9},
        {{3, 0}, {}, kBadGridAddress, 0},   // below the table
        {{0, -1}, {}, kBadGridAddress, 0},
        {kBadGridAddress, {}, kBadGridAddress, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.row) + "," + std::to_string(c.at.col));
        EXPECT_EQ(m->GetCellArea(c.at), c.area);
        EXPECT_EQ(m->GetCellAnchor(c.at), c.anchor);
        EXPECT_EQ(m->GetGridID(c.at).Get(), c.id);
        // The three at once; false outside, where the cell is filled as no cell all the same.
        GridCell cell{{7, 7}, {7, 7, 8, 8}, GridID(7)};
        EXPECT_EQ(m->GetCell(c.at, &cell), c.id != 0);
        EXPECT_EQ(cell.area, c.area);
        EXPECT_EQ(cell.anchor, c.anchor);
        EXPECT_EQ(cell.id.Get(), c.id);
    }
    EXPECT_EQ(m->GetGridAddress(GridID(2)), (GridAddress{0, 1}));
    // A merged-away GridID names no cell: never a neighbour's.
    EXPECT_EQ(m->GetGridAddress(GridID(3)), kBadGridAddress);
    EXPECT_EQ(m->GetGridAddress(GridID(6)), kBadGridAddress);
    // Nine cells used IDs 1 to 9, so 10 was not given out in this table.
    EXPECT_EQ(m->GetGridAddress(GridID(10)), kBadGridAddress);
    EXPECT_EQ(m->GetGridAddress(kInvalidGridID), kBadGridAddress);
    EXPECT_EQ(m->GetTotalArea(), (GridArea{0, 0, 3, 3}));
    EXPECT_EQ((GridArea{0, 0, 2, 2} & GridArea{1, 1, 3, 3}), (GridArea{1, 1, 2, 2}));
    // These areas meet only at the corner (1,1). As bottom and right are exclusive they share no
    // cell, and the result equals the default empty area, not a zero-sized one at (1,1).
    EXPECT_EQ((GridArea{0, 0, 1, 1} & GridArea{1, 1, 3, 3}), GridArea{});
    InterfacePtr<ITableTextContainer> texts = Get<ITableTextContainer>(model);
    EXPECT_EQ(texts->QueryCellText(GridID(3)), nullptr);
}

TEST_F(TablesTest, TheCellAtOnceAgreesWithTheSeparateAnswersEverywhereAndAfterEdits) {
    // Merges across rows and columns, and a row option, then an undone merge: the cell asked
    // at once answers as ops 15, 14 and 20 at every position and around the grid, and never
    // with a GridID that names no cell.
    const UID story = B().Story(u"");
    const UID model = T().Table(story, 0, 5, 4);
    // The three merges don't overlap: columns 1 and 2 of row 0, then column 0 of rows 1 to 3, then
    // a 2 by 2 block at (2,2). Between them they give cells wider than one column, taller than one
    // row, and both.
    ASSERT_EQ(T().Merge(model, GridArea{0, 1, 1, 3}), kSuccess);
    ASSERT_EQ(T().Merge(model, GridArea{1, 0, 4, 1}), kSuccess);
    ASSERT_EQ(T().Merge(model, GridArea{2, 2, 4, 4}), kSuccess);
    ASSERT_EQ(T().StartsNextColumn(model, 3), kSuccess);
    InterfacePtr<ITableModel> m = Model(model);
    auto agree = [&](const char* when) {
        SCOPED_TRACE(when);
        // The loops run one step past the grid on each side: rows -1 to 5 and columns -1 to 4 for
        // a grid of 5 by 4. The outer ring checks the answers for no cell along with the real
        // ones.
        for (int32_t row = -1; row <= 5; ++row)
            for (int32_t col = -1; col <= 4; ++col) {
                const GridAddress at{row, col};
                SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
                GridCell cell;
                const bool inside = m->GetCell(at, &cell);
                EXPECT_EQ(inside, !cell.area.IsEmpty());
                EXPECT_EQ(cell.anchor, m->GetCellAnchor(at));
                EXPECT_EQ(cell.area, m->GetCellArea(at));
                EXPECT_EQ(cell.id, m->GetGridID(at));
                // The way back from the ID must end at the cell's anchor, even when the position
                // asked about lies deeper inside a merged cell.
                if (cell.id != kInvalidGridID) {
                    EXPECT_EQ(m->GetGridAddress(cell.id), cell.anchor);
                }
            }
    };
    agree("merged");
    auto cellAt = [&](GridAddress at) {
        GridCell cell;
        // A cell outside the table comes back as the bad address, which the checks expect.
        (void)m->GetCell(at, &cell);
        return cell;
    };
    EXPECT_EQ(cellAt({3, 3}).area, (GridArea{2, 2, 4, 4}));
    // Kept from before the next merge. Comparing it after the undo shows that the block at (2,2)
    // has the same GridID, not just the same area.
    const GridID merged = cellAt({2, 2}).id;
    ASSERT_EQ(Run(kMergeCellsCmdBoss, model, 0, GridArea{4, 0, 5, 4}), kSuccess);
    agree("bottom row merged");
    ASSERT_EQ(Undo(db_), kSuccess);
    agree("undone");
    EXPECT_EQ(cellAt({3, 3}).id, merged);
    EXPECT_EQ(cellAt({4, 3}).area, (GridArea{4, 3, 5, 4}));
}

// All cases share one table, so each successful case must end with the table as it was built. A
// refused merge changes nothing, hence the same unmerged grid for both failures.
TEST_F(TablesTest, MergesKeepTheAnchorsGridIDAndTextAndAppendTheOthersAndUndo) {
    const UID story = B().Story(u"x");
    const UID model = T().Table(story, 0, {{u"a", u"", u"c"}, {u"d", u"e", u"f"}});
    const std::string before = Dump();
    struct Case {
        GridArea area;
        ErrorCode result;
        const char* grid;
    };
    // The anchor's text comes first, then each other non-empty text with a return before it. In
    // the last case the anchor (0,1) is empty, so the merged text starts with a return: "" then c,
    // e and f gives "\rc\re\rf".
    const Case cases[] = {
        {{0, 0, 2, 2}, kSuccess, "a\rd\re|c/f"},  // the empty cell adds nothing
        {{0, 0, 1, 1}, kFailure, "a||c/d|e|f"},   // one cell
        {{0, 0, 1, 4}, kFailure, "a||c/d|e|f"},   // leaves the grid
        {{0, 1, 2, 3}, kSuccess, "a|\rc\re\rf/d"},  // row-major: c, e, f
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        ASSERT_EQ(Run(kMergeCellsCmdBoss, model, 0, c.area), c.result);
        EXPECT_EQ(Grid(model), c.grid);
        EXPECT_EQ(Check(model), "");
        if (c.result == kSuccess) {
            // The formula left + 1 holds because both successful merges start in row 0, where a
            // new table's IDs are 1, 2 and 3.
            EXPECT_EQ(Model(model)->GetGridID(GridAddress{c.area.top, c.area.left}),
                      GridID(static_cast<uint32_t>(c.area.left + 1)));
            // Part of the merged cell cannot merge with another.
            EXPECT_EQ(T().Merge(model, GridArea{0, 0, 1, 2}), kFailure);
            // One undo takes back the merge made by Run. The refused merge just above must not
            // have added a step of its own, or the dump would differ here.
            ASSERT_EQ(Undo(db_), kSuccess);
            EXPECT_EQ(Dump(), before);
            ASSERT_EQ(Redo(db_), kSuccess);
            EXPECT_EQ(Grid(model), c.grid);
            // The redo put the merge back, so a last undo is needed before the next case can start
            // from the unmerged table.
            ASSERT_EQ(Undo(db_), kSuccess);
        }
    }
}

TEST_F(TablesTest, CellTextEditsLikeAStoryAndMovesTheLaterThreads) {
    const UID story = B().Story(u"head");
    const UID model = T().Table(story, 4, {{u"one", u"two"}, {u"three", u"four"}});
    InterfacePtr<ITableTextContainer> texts = Get<ITableTextContainer>(model);
    // This handle is kept through the edits below. It must answer from the current state of the
    // story, not from the positions at the time it was made.
    InterfacePtr<ITextStoryThread> second(static_cast<ITextStoryThread*>(texts->QueryCellText(T().Id(model, {0, 1}))));
    ASSERT_TRUE(second);
    const TextIndex start = second->GetTextStart(0);
    EXPECT_EQ(start, 6 + 4);  // "head" U+0016 CR, then "one" CR
    // The span leaves out the cell's closing return and the thread length counts it: 3 and 4 for
    // "two".
    EXPECT_EQ(second->GetTextSpan(start), 3);
    EXPECT_EQ(second->GetThreadLength(), 4);
    InterfacePtr<ITextModel> fromHandle(second->QueryTextModel());
    EXPECT_EQ(::GetUID(fromHandle.get()), story);
    // An insert in the first cell moves the later threads; a delete in the second too.
    TextIndex first = 0;
    int32_t length = 0;
    ASSERT_TRUE(Tables::CellThread(db_, model, {0, 0}, &first, &length));
    // first + 3 lies after "one" and before its closing return, so the text joins the first cell.
    // The second cell's thread starts two characters later as a result.
    ASSERT_EQ(InsertText(story, first + 3, u"!!"), kSuccess);
    EXPECT_EQ(second->GetTextStart(0), start + 2);
    ASSERT_EQ(DeleteText(story, second->GetTextStart(0), 1), kSuccess);
    EXPECT_EQ(Grid(model), "one!!|wo/three|four");
    // The cell's closing return stays.
    EXPECT_EQ(DeleteText(story, second->GetTextStart(0), 3), kFailure);
    // DeleteText doesn't reset the global error code, and the refused delete above was expected to
    // fail. It asked for 3 characters from the start of "wo", which takes in the closing return.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    // Text model op 21 in a cell: a table parcel of its row and GridID.
    InterfacePtr<ITextModel> text = Get<ITextModel>(story);
    TextIndex third = 0;
    ASSERT_TRUE(Tables::CellThread(db_, model, {1, 0}, &third, &length));
    // third + 2 is in the middle of "three". The parcel still begins at the start of the cell and
    // spans its 5 characters without the return, while the thread span asked further down is 6.
    InterfacePtr<ITextParcel> parcel(text->QueryParcel(third + 2));
    ASSERT_TRUE(parcel);
    InterfacePtr<ITableParcel> cell(parcel, ITableParcel::kIID);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->GetTableModel().GetUID(), model);
    EXPECT_EQ(cell->GetRow(), 1);
    EXPECT_EQ(cell->GetGridID(), T().Id(model, {1, 0}));
    EXPECT_EQ(cell->GetCellGridID(), T().Id(model, {1, 0}));
    EXPECT_EQ(parcel->GetStart(), third);
    EXPECT_EQ(parcel->GetSpan(), 5);
    // Op 8 counts every thread; op 22 answers any.
    TextIndex threadStart = 0;
    EXPECT_EQ(text->GetThreadSpan(third + 1, &threadStart), 6);
    EXPECT_EQ(threadStart, third);
}

// The first table has one of each thing that deletion must take and undo must restore: a merged
// cell, a second frame and a graphic cell. The second table shows that the threads of other tables
// aren't touched.
TEST_F(TablesTest, DeletingTheAnchorRemovesTheTableAndUndoBringsItBackWithItsGridIDs) {
    const UID story = B().Story(u"ab");
    const UID model = T().Table(story, 1, {{u"p", u"q"}, {u"r", u"s"}});
    ASSERT_EQ(T().Merge(model, GridArea{0, 0, 1, 2}), kSuccess);
    ASSERT_EQ(T().StartsNextColumn(model, 1), kSuccess);
    ASSERT_EQ(T().Graphic(model, {1, 1}), kSuccess);
    // The primary thread is now "a", U+0016, "b", return, so index 3 puts the second anchor just
    // before the final return.
    const UID second = T().Table(story, 3, {{u"z"}});
    const std::string before = Dump();
    const std::vector<uint32_t> ids = Ids(model);
    const UID frame1 = T().Frame(model, 1);
    // One character goes, and with it the first table's model, its frames and its cell threads.
    // What stays is "ab", the second anchor, the return and the thread of "z".
    ASSERT_EQ(DeleteText(story, 1, 1), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(model));
    EXPECT_FALSE(db_->IsValidUID(frame1));
    EXPECT_EQ(Text(story), u"ab\x16\rz\r");
    EXPECT_EQ(Grid(second), "z") << "the other table keeps its thread";
    EXPECT_EQ(Check(second), "");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Ids(model), ids);
    EXPECT_EQ(Grid(model), "p\rq/r|");
    // A second round of redo and undo checks that the redone deletion can be restored as fully as
    // the first one.
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(model));
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
}

TEST_F(TablesTest, DeletingAStoryTakesItsTablesAlongAndLeavesNothingBehind) {
    auto* db = static_cast<DataBase*>(db_);
    // Counted before the story exists. After the story is deleted the count must be the same, so
    // one frame, model or graphic content left behind is enough to fail the test.
    const std::size_t before = db->ObjectCount();
    const UID story = B().Story(std::u16string(6000, u'w'));
    const UID model = T().Table(story, 10, {{u"long", u"text"}, {u"in", u"cells"}});
    ASSERT_EQ(T().StartsNextColumn(model, 1), kSuccess);
    ASSERT_EQ(T().Graphic(model, {1, 0}), kSuccess);
    ASSERT_NE(T().Table(story, 3000, 3, 3), kInvalidUID);
    ASSERT_EQ(TextStories::DeleteStory(db_, story), kSuccess);
    EXPECT_EQ(db->ObjectCount(), before);
}

TEST_F(TablesTest, GraphicCellsOwnAContentObjectInPlaceOfAThread) {
    const UID story = B().Story(u"");
    const UID model = T().Table(story, 0, {{u"a", u"b"}});
    // The cell's thread goes away with its text "a", and the undo at the end must bring both back.
    ASSERT_EQ(Run(kMakeGraphicCellCmdBoss, model, 0, GridArea{0, 0, 1, 1}), kSuccess);
    EXPECT_EQ(Grid(model), "|b");
    InterfacePtr<ICellContent> text(static_cast<ICellContent*>(Model(model)->QueryCellContent({0, 1})));
    InterfacePtr<ICellContent> graphic(static_cast<ICellContent*>(Model(model)->QueryCellContent({0, 0})));
    ASSERT_TRUE(text && graphic);
    EXPECT_EQ(text->GetContentType(), kTextCellContent);
    EXPECT_EQ(graphic->GetContentType(), kGraphicCellContent);
    InterfacePtr<ITableUtils> utils = Utils<ITableUtils>();
    const UID content = utils->GetGraphicContentUID(UIDRef(db_, model), T().Id(model, {0, 0}));
    EXPECT_EQ(::GetUID(graphic.get()), content);
    EXPECT_EQ(utils->GetGraphicContentUID(UIDRef(db_, model), T().Id(model, {0, 1})), kInvalidUID);
    InterfacePtr<IHierarchy> tree = Get<IHierarchy>(content);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->GetChildCount(), 0);
    InterfacePtr<ITableTextContainer> texts = Get<ITableTextContainer>(model);
    // A graphic cell still gives a thread object, one with start 0 and length 0. A merged-away
    // GridID gives null instead, so callers must handle both answers.
    InterfacePtr<ITextStoryThread> none(static_cast<ITextStoryThread*>(texts->QueryCellText(T().Id(model, {0, 0}))));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetTextStart(0), 0);
    EXPECT_EQ(none->GetThreadLength(), 0);
    EXPECT_EQ(Run(kMakeGraphicCellCmdBoss, model, 0, GridArea{0, 0, 1, 1}), kFailure) << "already graphic";
    // The refused second command left no undo step, so this single undo reaches the conversion
    // itself.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Grid(model), "a|b");
}

TEST_F(TablesTest, RowOptionsSplitTheTableIntoFramesAndOversetFramesShowNoRows) {
    const SplitTables s = BuildSplitTables(db_);
    InterfacePtr<ITableLayout> layout = Get<ITableLayout>(s.split);
    InterfacePtr<ITableModel> m = Model(s.split);
    const std::vector<UID> frames = m->GetFrames();
    ASSERT_EQ(frames.size(), 3u);
    const std::vector<ComposedParcel> parcels = TextFrames::ComposedParcels(db_, s.story);
    ASSERT_EQ(parcels.size(), 3u);
    // The index of the expected frame for each row. Rows 2 and 4 start a new column, so the six
    // rows fall in pairs into frames 0, 1 and 2, and each frame lies in the parcel of the same
    // index.
    const int32_t want[] = {0, 0, 1, 1, 2, 2};
    for (int32_t row = 0; row < 6; ++row) {
        TableRowFrames walk = layout->GetRowFrames(row, 1);
        ASSERT_FALSE(walk.AtEnd());
        EXPECT_TRUE(walk.IsLast());
        EXPECT_EQ(walk.GetFrameUID(), frames[static_cast<std::size_t>(want[row])]) << row;
        InterfacePtr<ITableFrame> frame = Get<ITableFrame>(walk.GetFrameUID());
        EXPECT_EQ(frame->GetParcelFrameUID(), parcels[static_cast<std::size_t>(want[row])].frame);
        EXPECT_NE(frame->ShowsRows(), 0);
    }
    EXPECT_TRUE(layout->GetRowFrames(6, 1).AtEnd());
    EXPECT_EQ(layout->NoteRow(0, {0, 0}), 0);
    EXPECT_EQ(m->GetFrameArea(frames[1]), (GridArea{2, 0, 4, 2}));
    EXPECT_EQ(m->GetFrameArea(frames[0]), (GridArea{0, 0, 2, 2}));
    // The UID passed here is the other table's model, so it is none of this table's frames, and
    // the area is empty.
    EXPECT_EQ(m->GetFrameArea(s.merged), GridArea{});
    // A fourth frame has no parcel left: overset, it shows no rows.
    ASSERT_EQ(Run(kSetRowOptionCmdBoss, s.split, 0, GridArea{5, 0, 6, 0}, true), kSuccess);
    // Row 5 now starts a frame of its own, which makes four frames for the story's three composed
    // parcels. The last frame still exists as an object but is placed nowhere.
    ASSERT_EQ(m->GetFrames().size(), 4u);
    EXPECT_EQ(layout->GetRowFrames(5, 1).GetFrameUID(), kInvalidUID);
    EXPECT_EQ(Get<ITableFrame>(m->GetFrames()[3])->GetParcelFrameUID(), kInvalidUID);
    EXPECT_EQ(Get<ITableFrame>(m->GetFrames()[3])->ShowsRows(), 0);
    EXPECT_EQ(Run(kSetRowOptionCmdBoss, s.split, 0, GridArea{0, 0, 1, 0}, true), kFailure) << "row 0";
    // Clearing an option removes its frame; undo brings it back.
    ASSERT_EQ(Run(kSetRowOptionCmdBoss, s.split, 0, GridArea{2, 0, 3, 0}, false), kSuccess);
    // The frame removed is the one that started at row 2, not the last in the list. Rows 0 to 3
    // then share the first frame.
    EXPECT_EQ(m->GetFrames().size(), 3u);
    EXPECT_FALSE(db_->IsValidUID(frames[1]));
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(m->GetFrames().size(), 4u);
    // Undo must restore the frame under its old UID and at its old place in the list, not create a
    // new one.
    EXPECT_EQ(m->GetFrames()[1], frames[1]);
    EXPECT_EQ(Check(s.split), "");
    EXPECT_EQ(Check(s.merged), "");
}

TEST_F(TablesTest, CellTextRotationIsAnUndoableCellAttributeSavedWithTheTable) {
    const UID story = B().Story(u"");
    const UID model = T().Table(story, 0, 2, 2);
    // Makes a new attribute object for each call. A temporary from it lives until the end of the
    // full expression, so the raw pointer given to Run stays valid while the command is processed.
    auto rotation = [](double degrees) {
        InterfacePtr<ICellAttrRealNumber> value(
            static_cast<ICellAttrRealNumber*>(CreateObject(kCellAttrTextRotationBoss, ICellAttrRealNumber::kIID)));
        if (value) value->Set(degrees);
        return value;
    };
    // Reads all four cells through db_ at each call, so the same lambda serves after the document
    // is saved and opened again. A cell without the attribute reads as 0.
    auto angles = [&] {
        std::string out;
        for (GridAddress at : {GridAddress{0, 0}, GridAddress{0, 1}, GridAddress{1, 0}, GridAddress{1, 1}})
            out += (out.empty() ? "" : " ") + std::to_string(static_cast<int>(Tables::CellTextRotation(db_, model, at)));
        return out;
    };
    EXPECT_EQ(angles(), "0 0 0 0");
    // Checks first that the attribute can be created at all. A null pointer would reach Run as
    // having no attribute, and the failure would be harder to place.
    ASSERT_TRUE(rotation(270));
    ASSERT_EQ(Run(kApplyCellAttrCmdBoss, model, 0, GridArea{0, 0, 1, 2}, false, rotation(270).get()), kSuccess);
    // The angle is kept as given: -90 reads back as -90 and isn't turned into 270.
    ASSERT_EQ(Run(kApplyCellAttrCmdBoss, model, 0, GridArea{1, 0, 2, 1}, false, rotation(-90).get()), kSuccess);
    EXPECT_EQ(angles(), "270 270 -90 0");
    // A second value replaces the first in its cell; undo takes one step back.
    ASSERT_EQ(Run(kApplyCellAttrCmdBoss, model, 0, GridArea{0, 1, 1, 2}, false, rotation(90).get()), kSuccess);
    EXPECT_EQ(angles(), "270 90 -90 0");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(angles(), "270 270 -90 0");
    // A null attribute together with a class means clear. Only cell (0,0) is in the area, so its
    // neighbour keeps 270.
    ASSERT_EQ(Run(kApplyCellAttrCmdBoss, model, 0, GridArea{0, 0, 1, 1}, false, nullptr, kCellAttrTextRotationBoss),
              kSuccess);
    EXPECT_EQ(angles(), "0 270 -90 0");

    const auto file = Sandbox() / "rotation.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(angles(), "0 270 -90 0");
    EXPECT_EQ(Check(model), "");
}

TEST_F(TablesTest, APlugInsCellAttributePersistsAppliesClearsAndUndoes) {
    ASSERT_EQ(LoadPlugin(kLinkTagPlugin).state, PluginState::kLoaded);
    const UID story = B().Story(u"");
    UID model = T().Table(story, 0, 2, 2);
    InterfacePtr<ILinkTagData> tag(static_cast<ILinkTagData*>(CreateObject(kLinkTagCellAttrTestBoss, ILinkTagData::kIID)));
    ASSERT_TRUE(tag);
    tag->Set(42, PMString("price"));
    ASSERT_EQ(Run(kApplyCellAttrCmdBoss, model, 0, GridArea{0, 1, 2, 2}, false, tag.get()), kSuccess);
    // Gives -1 when no object comes back. That covers a cell without the attribute, a position
    // outside the table, and a host in which the attribute's class isn't loaded.
    auto tagAt = [&](GridAddress at) {
        InterfacePtr<ICellAttributes> attrs = Get<ICellAttributes>(model);
        InterfacePtr<ILinkTagData> found(
            static_cast<ILinkTagData*>(attrs->QueryCellAttribute(kLinkTagCellAttrTestBoss, at, ILinkTagData::kIID)));
        return found ? found->GetTag() : -1;
    };
    EXPECT_EQ(tagAt({0, 1}), 42);
    EXPECT_EQ(tagAt({1, 1}), 42);
    EXPECT_EQ(tagAt({0, 0}), -1);
    EXPECT_EQ(tagAt({5, 5}), -1);
    // A text attribute class is no cell attribute.
    InterfacePtr<ILinkTagData> text(static_cast<ILinkTagData*>(CreateObject(kLinkTagAttrBoss, ILinkTagData::kIID)));
    EXPECT_EQ(Run(kApplyCellAttrCmdBoss, model, 0, GridArea{0, 0, 1, 1}, false, text.get()), kFailure);
    // The attribute was applied to both cells of column 1 at once. Clearing it in (1,1) must leave
    // (0,1) alone, so each cell can lose it separately.
    ASSERT_EQ(Run(kApplyCellAttrCmdBoss, model, 0, GridArea{1, 1, 2, 2}, false, nullptr, kLinkTagCellAttrTestBoss),
              kSuccess);
    EXPECT_EQ(tagAt({1, 1}), -1);
    EXPECT_EQ(tagAt({0, 1}), 42);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(tagAt({1, 1}), 42);
    // Saved and opened: the attribute comes back with its cells.
    const auto file = Sandbox() / "cell_attrs.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    const std::string outline = Dump();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), outline);
    EXPECT_EQ(tagAt({1, 1}), 42);
    // A host without the plug-in keeps the attribute's bytes and writes them back unchanged.
    tag.reset();
    // Both objects are of the plug-in's classes, so they are released before the host restarts
    // without that plug-in.
    text.reset();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = nullptr;
    RestartHost();
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), outline) << "the attribute shows as its bytes, with or without its plug-in";
    EXPECT_EQ(tagAt({1, 1}), -1) << "no object can be made of it";
    const auto again = Sandbox() / "cell_attrs_again.vcd";
    // This save happens while the plug-in is absent. The file it writes is the one opened at the
    // end, so finding tag 42 there shows that the bytes passed through a host that couldn't read
    // them.
    ASSERT_EQ(SaveDocumentAs(db_, again), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = nullptr;
    RestartHost();
    // The plug-in must be loaded before the file is opened for the attribute to be a real object
    // again.
    ASSERT_EQ(LoadPlugin(kLinkTagPlugin).state, PluginState::kLoaded);
    db_ = OpenDocument(again);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(tagAt({1, 1}), 42) << "written back unchanged";
}

TEST_F(TablesTest, TablesSurviveSaveAndOpen) {
    const SplitTables s = BuildSplitTables(db_);
    EXPECT_EQ(Grid(s.merged), "a1|a2|a3/b1\rb2|b3/c1|c2|");
    const std::string outline = Dump();
    // The dump shows the merged cell at (1,0) with ID 1 * 3 + 0 + 1 = 4, and writes the return
    // between the two joined texts as \x0D.
    EXPECT_NE(outline.find("cell (1,0) area=(1,0,2,2) id=4 text=\"b1\\x0Db2\""), std::string::npos) << outline;
    EXPECT_NE(outline.find("row 2 height=20.000 starts=next-column"), std::string::npos) << outline;
    const auto file = Sandbox() / "split_tables.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    UpdateFuzzSeedIfAsked(file, "document_file/split_tables.vcd");
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), outline);
    EXPECT_EQ(Check(s.merged), "");
    EXPECT_EQ(Check(s.split), "");
}

// Straight from the commands, nothing asked for the empty graphic cell's content's hierarchy,
// so the file holds no record of it: a content that holds nothing.
TEST_F(TablesTest, AGraphicCellWhoseContentHoldsNothingYetOpens) {
    IDataBase* db = NewDocument("Fresh");
    const SplitTables s = BuildSplitTables(db);
    const auto file = Sandbox() / "fresh.vcd";
    ASSERT_EQ(SaveDocumentAs(db, file), kSuccess);
    ASSERT_EQ(CloseDocument(db), kSuccess);
    // Starts as a failure, so the check for kSuccess below passes only if OpenDocument really
    // wrote its result.
    ErrorCode error = kFailure;
    db = OpenDocument(file, &error);
    ASSERT_NE(db, nullptr) << DescribeDamage(LastOpenDamage());
    EXPECT_EQ(error, kSuccess);
    // Grid reads from db_, so the opened document has to go there first.
    db_ = db;
    EXPECT_EQ(Grid(s.merged), "a1|a2|a3/b1\rb2|b3/c1|c2|");
}

// Each case damages one thing in an otherwise sound document and expects one named check to refuse
// it. The damage is written straight into the records, as the commands would refuse most of it.
TEST_F(TablesTest, DamagedTablesAreRefusedOnOpen) {
    using tables_internal::ModelOf;
    using Damage = std::function<void(IDataBase*, const SplitTables&)>;
    // The object the refusal names: one of the two tables' models, or the tables' story.
    enum class Named { kMerged, kSplit, kStory, kSomeItem };
    struct Case {
        const char* name;
        Damage damage;
        std::string_view check;  // the check that refuses it
        Named named;
    };
    // The explicit reference return type is needed. With a plain deduced type the lambda would
    // return a copy, the damage would be made to that copy, and the document would stay sound.
    auto record = [](IDataBase* db, UID model) -> table_records::TableRecord& { return ModelOf(db, model)->Change(); };
    // The merged table is 3 by 3 with a graphic cell last. There, 9 rows leave the grid, 2 columns
    // make the first cell cover (0,1) as well, removing the last cell leaves (2,2) uncovered, and
    // a next ID of 3 is too low for the IDs already in use.
    const Case cases[] = {
        {"an area leaves the grid", [&](IDataBase* db, const SplitTables& s) { record(db, s.merged).cells[0].rows = 9; }, "table.cell-area", Named::kMerged},
        {"two cells overlap",
         [&](IDataBase* db, const SplitTables& s) { record(db, s.merged).cells[0].cols = 2; }, "table.cell-overlap", Named::kMerged},
        {"a position in no cell",
         [&](IDataBase* db, const SplitTables& s) { record(db, s.merged).cells.pop_back(); }, "table.cell-missing", Named::kMerged},
        {"an anchor out of order",
         [&](IDataBase* db, const SplitTables& s) {
             // The swapped records keep their own anchors, areas and IDs, so nothing but the order
             // is wrong.
             auto& cells = record(db, s.split).cells;
             std::swap(cells[0], cells[1]);
         }, "table.cell-order", Named::kSplit},
        {"a GridID twice",
         [&](IDataBase* db, const SplitTables& s) { record(db, s.merged).cells[1].id = GridID(1); }, "table.cell-id", Named::kMerged},
        {"a GridID not below the next",
         [&](IDataBase* db, const SplitTables& s) { record(db, s.merged).nextGridID = 3; }, "table.cell-id", Named::kMerged},
        {"a frame too few",
         [&](IDataBase* db, const SplitTables& s) { record(db, s.split).frames.pop_back(); }, "table.frame-count", Named::kSplit},
        {"two primary frames",
         [&](IDataBase* db, const SplitTables& s) {
             // The frame put in is the other table's primary one, so the split table now lists a
             // primary frame in second place as well.
             record(db, s.split).frames[1] = ModelOf(db, s.merged)->Record().frames[0];
         }, "table.frame", Named::kSplit},
        {"an option on row 0", [&](IDataBase* db, const SplitTables& s) { record(db, s.merged).rowOptions[0] = 1; }, "table.row-option", Named::kMerged},
        {"a story without threads for its cells",
         [&](IDataBase* db, const SplitTables& s) {
             // The damage is made by hand: whether the host agrees is not the point.
             InterfacePtr<ITextModel> text(db, s.story);
             (void)TextStories::DeleteThreads(db, s.story, 1, text->GetThreadCount() - 1);
         }, "table.cell-threads", Named::kStory},
        {"a graphic cell of no content",
         [&](IDataBase* db, const SplitTables& s) { record(db, s.merged).cells.back().content = s.story; }, "table.graphic-content", Named::kMerged},
        {"a graphic cell's picture whose parent is not the cell",
         [&](IDataBase* db, const SplitTables& s) {
             const UID loose = db->NewUID(kSplineItemBoss);
             // The content lists the new item as a child, but the item doesn't name the content as
             // its parent. The last case does the reverse, as the two sides of the link are stored
             // separately and each needs a check.
             InterfacePtr<IHierarchy> content(db, ModelOf(db, s.merged)->Record().cells.back().content);
             content->InsertChild(loose, -1);
         }, "table.graphic-content", Named::kMerged},
        {"an item naming a graphic cell as its parent that the cell does not hold",
         [&](IDataBase* db, const SplitTables& s) {
             const UID stray = db->NewUID(kSplineItemBoss);
             InterfacePtr<IHierarchy> item(db, stray);
             // Sets only the item's side of the link; the content's list of children stays empty.
             // The item's UID is made here and isn't part of SplitTables, so the case can't name
             // it in advance and uses kSomeItem.
             item->SetParentUID(ModelOf(db, s.merged)->Record().cells.back().content);
         }, "table.graphic-child", Named::kSomeItem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for every case, so no damage carries over from one to the next.
        IDataBase* db = NewDocument("Damaged");
        const SplitTables s = BuildSplitTables(db);
        c.damage(db, s);
        // Turns the case's choice into a UID, which is known only after the tables are built.
        // kSomeItem becomes kInvalidUID.
        const UID named = c.named == Named::kMerged ? s.merged
                          : c.named == Named::kSplit ? s.split
                          : c.named == Named::kStory ? s.story
                                                     : kInvalidUID;
        ExpectDamageRefused(db, {c.check, named});
        // The refused open is expected, so its error is cleared before the next case builds a
        // document.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    }
}

}  // namespace
