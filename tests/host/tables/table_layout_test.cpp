// Tables in composition: the U+0016's line of its own, rows stacked in their frames, frames that
// move to the next parcel or are overset, the text after a table below it, and cells' text
// composed in their cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compose/table_composition.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/tables/tables.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

constexpr double kLine = 14.4;  // a line of 12 pt type

class TableLayoutTest : public TextFixture {
protected:
    // A story "ab" in a frame of `columns` columns, each 100 pt wide and `height` high.
    UID Story(double height, int32_t columns) {
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        const UID layer = layout.SpreadLayer(layout.AddSpread(1));
        TextBuilder text(db_);
        const UID story = text.Story(u"ab");
        // The frame's UID is not needed; the story is what the tests lay out.
        (void)text.TextFrame(layer, PMRect(0, 0, 100 * columns + 12 * (columns - 1), height), story, columns, 12);
        return story;
    }
    // Where composition put each frame of a table: "parcel@top+height", "-" when overset.
    std::vector<std::string> Places(UID story, UID model) {
        std::vector<std::string> out;
        const std::vector<ComposedParcel> parcels = TextFrames::ComposedParcels(db_, story);
        const std::vector<TableComposition::PlacedFrame> placed =
            TableComposition::Placed(db_, story, Tables::AnchorIndex(db_, model));
        InterfacePtr<ITableModel> m(db_, model);
        for (UID frame : m->GetFrames()) {
            InterfacePtr<ITableFrame> f(db_, frame);
            std::string place = "-";
            for (const TableComposition::PlacedFrame& p : placed) {
                if (p.frame != frame) continue;
                place = std::to_string(p.parcel) + "@" + Num(p.top) + "+" + Num(p.height);
                EXPECT_EQ(f->GetParcelFrameUID(), parcels[static_cast<std::size_t>(p.parcel)].frame);
            }
            EXPECT_EQ(f->ShowsRows() != 0, place != "-") << place;
            if (place == "-") { EXPECT_EQ(f->GetParcelFrameUID(), kInvalidUID); }
            out.push_back(place);
        }
        return out;
    }
    // Where the unit at an index was composed: "parcel@top", "-" when overset.
    std::string PlaceOf(UID story, TextIndex at) {
        const std::vector<ComposedParcel> parcels = TextFrames::ComposedParcels(db_, story);
        for (std::size_t p = 0; p < parcels.size(); ++p)
            for (const ComposedLine& line : parcels[p].lines)
                if (at >= line.start && at < line.start + line.length) return std::to_string(p) + "@" + Num(line.top);
        return "-";
    }
    static std::string Num(double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    }
};

// A table of `rows` rows at index 1 of "ab" (so "a" U+0016 "b" CR): its frames and the "b"
// after it.
TEST_F(TableLayoutTest, FramesStackRowsMoveOnAndLeaveTheTextAfterThemBelow) {
    struct Case {
        const char* name;
        double height;  // of each column
        int32_t columns;
        std::vector<double> rows;             // heights; 0 leaves the default 20 pt
        std::vector<int32_t> startsNext;      // rows that start in the next column
        std::vector<std::string> frames;      // "parcel@top+height" per frame, "-" overset
        std::string after;                    // where "b" went
    };
    const Case cases[] = {
        {"rows stack below the anchor's line", 200, 1, {0, 0, 0}, {}, {"0@14.4+60"}, "0@74.4"},
        {"heights of their own", 200, 1, {30, 0, 45.5}, {}, {"0@14.4+95.5"}, "0@109.9"},
        {"an exact fit stays", 74.4 + kLine, 1, {0, 0, 0}, {}, {"0@14.4+60"}, "0@74.4"},
        {"first row too high for the rest moves on", 40, 3, {30}, {}, {"1@0+30"}, "2@0"},
        {"rows below the bottom stay in their frame", 50, 2, {0, 0, 0}, {}, {"0@14.4+35.6"}, "1@0"},
        {"a split row starts the next frame in the next parcel", 200, 2, {0, 0, 0}, {1}, {"0@14.4+20", "1@0+40"},
         "1@40"},
        {"a split frame whose first row fits no parcel is overset", 40, 3, {0, 45, 0}, {1}, {"0@14.4+20", "-"}, "-"},
        {"no parcel left for the next frame: overset", 200, 1, {0, 0, 0}, {2}, {"0@14.4+40", "-"}, "-"},
        {"no parcel holds the first row: every frame overset", 30, 1, {20}, {}, {"-"}, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db_ = NewDocument("Table layout");
        const UID story = Story(c.height, c.columns);
        TableBuilder tables(db_);
        const UID model = tables.Table(story, 1, static_cast<int32_t>(c.rows.size()), 2);
        ASSERT_NE(model, kInvalidUID);
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            if (c.rows[r] > 0) { ASSERT_EQ(Tables::SetRowHeight(db_, model, static_cast<int32_t>(r), c.rows[r]), kSuccess); }
        for (int32_t r : c.startsNext) ASSERT_EQ(tables.StartsNextColumn(model, r), kSuccess);
        EXPECT_EQ(Places(story, model), c.frames);
        EXPECT_EQ(PlaceOf(story, 0), "0@0") << "the text before the table";
        EXPECT_EQ(PlaceOf(story, 2), c.after);
        // The rows of a frame answer the frame while it is placed, no frame when it is overset.
        InterfacePtr<ITableLayout> layout(db_, model);
        InterfacePtr<ITableModel> m(db_, model);
        for (int32_t row = 0; row < static_cast<int32_t>(c.rows.size()); ++row) {
            const UID frame = layout->GetRowFrames(row, 1).GetFrameUID();
            InterfacePtr<ITableFrame> f(db_, frame);
            if (frame != kInvalidUID) { EXPECT_NE(f->ShowsRows(), 0) << row; }
        }
    }
}

TEST_F(TableLayoutTest, TheAnchorTakesALineOfItsOwnAndATableChangeComposesAgain) {
    const UID story = Story(200, 2);
    const UID model = TableBuilder(db_).Table(story, 1, 2, 3);
    // "a" ends its line before the U+0016, whose line is as wide as the table.
    const std::vector<ComposedParcel> parcels = TextFrames::ComposedParcels(db_, story);
    ASSERT_GE(parcels.front().lines.size(), 3u);
    const ComposedLine& anchor = parcels.front().lines[1];
    EXPECT_EQ(anchor.start, 1);
    EXPECT_EQ(anchor.length, 1);
    EXPECT_DOUBLE_EQ(anchor.width, 216);
    EXPECT_DOUBLE_EQ(anchor.height, 40);
    EXPECT_EQ(parcels.front().lines[0].length, 1);
    EXPECT_EQ(parcels.front().lines[2].start, 2);
    // Changing a row's height, then the row option, composes the story again.
    ASSERT_EQ(Tables::SetRowHeight(db_, model, 1, 200), kSuccess);
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"0@14.4+185.6"}));
    EXPECT_EQ(PlaceOf(story, 2), "1@0");
    ASSERT_EQ(TableBuilder(db_).StartsNextColumn(model, 1), kSuccess);
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"0@14.4+20", "1@0+200"}));
    EXPECT_EQ(PlaceOf(story, 2), "-");
    ASSERT_EQ(TableBuilder(db_).StartsNextColumn(model, 1, false), kSuccess);
    ASSERT_EQ(Tables::SetRowHeight(db_, model, 1, 20), kSuccess);
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"0@14.4+40"}));
    EXPECT_EQ(PlaceOf(story, 2), "0@54.4");
}

// Edits before and after a split table compose only part of the story again; what they give is
// what composing it all gives. A row option's command undoes and redoes the layout with it.
TEST_F(TableLayoutTest, EditsAroundASplitTableAndUndoneRowOptionsComposeAsAFullPass) {
    const UID story = Story(100, 3);
    const UID model = TableBuilder(db_).Table(story, 1, 3, 2);
    ASSERT_EQ(TableBuilder(db_).StartsNextColumn(model, 1), kSuccess);
    const auto composed = [&] {
        std::string out;
        for (const ComposedParcel& parcel : TextFrames::ComposedParcels(db_, story)) {
            out += "[" + std::to_string(parcel.start) + "+" + std::to_string(parcel.span);
            for (const ComposedLine& line : parcel.lines)
                out += " " + std::to_string(line.start) + ":" + std::to_string(line.length) + "@" + Num(line.top);
            out += "]";
        }
        for (const std::string& place : Places(story, model)) out += " " + place;
        return out;
    };
    const auto fullPass = [&] {
        TextFrames::Damage(db_, story, 0);
        return composed();
    };
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"0@14.4+20", "1@0+40"}));
    EXPECT_EQ(PlaceOf(story, 2), "1@40");
    // After the table, in the parcel of its second frame: the frame stays, the text runs on.
    ASSERT_EQ(TextStories::Insert(db_, story, 3, u"c\rd\re\rf\r"), kSuccess);
    std::string incremental = composed();
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"0@14.4+20", "1@0+40"}));
    EXPECT_EQ(PlaceOf(story, 2), "1@40");
    EXPECT_EQ(PlaceOf(story, 11), "2@0") << "the story's last return";
    EXPECT_EQ(incremental, fullPass());
    // Before the table: "a" and the table move on a column.
    ASSERT_EQ(TextStories::Insert(db_, story, 0, u"1\r2\r3\r4\r5\r6\r"), kSuccess);
    incremental = composed();
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"1@14.4+20", "2@0+40"}));
    EXPECT_EQ(incremental, fullPass());
    ASSERT_EQ(TextStories::Delete(db_, story, 0, 12), kSuccess);
    incremental = composed();
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"0@14.4+20", "1@0+40"}));
    EXPECT_EQ(incremental, fullPass());
    // The row option's command, undone and redone.
    const auto setOption = [&](bool starts) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetRowOptionCmdBoss));
        InterfacePtr<ITableCmdData> data(cmd, ITableCmdData::kIID);
        data->Set(0, GridArea{1, 0, 2, 0}, starts);
        cmd->SetItemList(UIDList(UIDRef(db_, model)));
        return ProcessCommand(cmd);
    };
    ASSERT_EQ(setOption(false), kSuccess);
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"0@14.4+60"}));
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"0@14.4+20", "1@0+40"}));
    EXPECT_EQ(composed(), fullPass());
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Places(story, model), (std::vector<std::string>{"0@14.4+60"}));
    EXPECT_EQ(composed(), fullPass());
}

// A 1 x 2 table whose first cell holds the text; cells are 72 pt wide (12 units of 12 pt type a
// line) and 20 pt high (one line) unless set.
TEST_F(TableLayoutTest, ACellsTextComposesInItsWidthFromItsTopAndTheRestIsOverset) {
    struct Case {
        const char* name;
        std::u16string text;
        double rowHeight;  // 0: the default
        bool merged;       // the two cells merged: 144 pt wide
        std::vector<int32_t> lengths;  // of the lines that fit, the final return counted
        bool overset;
    };
    const Case cases[] = {
        {"an empty cell holds its return", u"", 0, false, {1}, false},
        {"a short text", u"abc", 0, false, {4}, false},
        {"twelve units and the return fill a line", u"abcdefghijkl", 0, false, {13}, false},
        {"a long text: the second line is overset", u"abcdefghijklmnopq", 0, false, {12}, true},
        {"a higher row holds more lines", u"abcdefghijklmnopq", 30, false, {12, 6}, false},
        {"a merged cell is as wide as its columns", u"abcdefghijklmnopq", 0, true, {18}, false},
        {"a return ends a line", u"ab\rcd", 40, false, {3, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db_ = NewDocument("Table layout");
        const UID story = Story(200, 1);
        TableBuilder tables(db_);
        const UID model = tables.Table(story, 1, {{c.text, u""}});
        ASSERT_NE(model, kInvalidUID);
        if (c.rowHeight > 0) { ASSERT_EQ(Tables::SetRowHeight(db_, model, 0, c.rowHeight), kSuccess); }
        if (c.merged) { ASSERT_EQ(tables.Merge(model, GridArea{0, 0, 1, 2}), kSuccess); }
        TextIndex start = 0;
        int32_t length = 0;
        ASSERT_TRUE(Tables::CellThread(db_, model, {0, 0}, &start, &length));
        std::vector<ComposedLine> lines;
        bool overset = false;
        ASSERT_TRUE(Tables::CellLines(db_, model, {0, 0}, &lines, &overset));
        std::vector<int32_t> lengths;
        double top = 0;
        TextIndex next = start;
        for (const ComposedLine& line : lines) {
            lengths.push_back(line.length);
            EXPECT_EQ(line.start, next);
            EXPECT_DOUBLE_EQ(line.top, top) << "lines stack from the cell's top";
            next += line.length;
            top += line.height;
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(overset, c.overset);
    }
    // Not a text cell: no lines.
    db_ = NewDocument("Table layout");
    const UID story = Story(200, 1);
    TableBuilder tables(db_);
    const UID model = tables.Table(story, 1, 1, 2);
    ASSERT_EQ(tables.Graphic(model, {0, 1}), kSuccess);
    std::vector<ComposedLine> lines;
    bool overset = false;
    EXPECT_FALSE(Tables::CellLines(db_, model, {0, 1}, &lines, &overset));
    EXPECT_FALSE(Tables::CellLines(db_, model, {3, 0}, &lines, &overset));
}

}  // namespace
