// The story of a table cell's text: its base at the cell's thread, far from the story's start;
// range, length and text relative to the cell; edits there move the later cells.
#include <gtest/gtest.h>

#include <string>

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/tables/tables.h"
#include "host/testing/table_builder.h"
#include "tests/framework/story/story_fixture.h"

namespace {

class ZuStoryCellsTest : public StoryFixture {
protected:
    ZuRefPtr<ZuStory> CellStory(UID model, GridAddress at) {
        InterfacePtr<ITableModel> table(db_, model);
        InterfacePtr<ITableTextContainer> texts(db_, model);
        InterfacePtr<ITextStoryThread> text(static_cast<ITextStoryThread*>(texts->QueryCellText(table->GetGridID(at))));
        return ZuRefPtr<ZuStory>(new ZuStory(document_, text.get()));
    }
};

TEST_F(ZuStoryCellsTest, ACellsStoryCountsFromTheCellsTextStart) {
    // A long primary thread puts the cells far from 0.
    const UID story = TextBuilder(db_).Story(std::u16string(5000, u'x'));
    TableBuilder tables(db_);
    const UID model = tables.Table(story, 4000, {{u"first", u"second cell"}, {u"", u"last"}});
    ASSERT_NE(model, kInvalidUID);
    ASSERT_EQ(tables.Graphic(model, {1, 0}), kSuccess);
    struct Case {
        GridAddress at;
        int32_t length;
        const char16_t* text;
    };
    const Case cases[] = {{{0, 0}, 5, u"first"}, {{0, 1}, 11, u"second cell"}, {{1, 1}, 4, u"last"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.row) + "," + std::to_string(c.at.col));
        ZuRefPtr<ZuStory> cell = CellStory(model, c.at);
        TextIndex start = 0;
        int32_t threadLength = 0;
        ASSERT_TRUE(Tables::CellThread(db_, model, c.at, &start, &threadLength));
        EXPECT_GT(start, 5000);
        EXPECT_EQ(cell->GetBase(), start);
        int32_t from = -1, to = -1, length = -1;
        cell->GetRangeAndLength(from, to, length);
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, 0);
        EXPECT_EQ(length, c.length) << "the cell's closing return is not counted";
        char16_t buffer[32] = {};
        const int32_t n = cell->ReadText(0, length, buffer, 32);
        EXPECT_EQ(std::u16string(buffer, static_cast<std::size_t>(n)), c.text);
    }
    // A graphic cell has no text: no text model, nothing to read.
    ZuRefPtr<ZuStory> graphic = CellStory(model, {1, 0});
    EXPECT_EQ(graphic->GetTextModel(), nullptr);
    EXPECT_EQ(graphic->GetTextLength(), 0);
}

// A cell item's story is its cell's, counted from the cell's text start; GetFrameAt of an index
// in it gives the table frame of the cell's row with the cell's GridID.
TEST_F(ZuStoryCellsTest, ACellItemsStoryIsItsCellsAndItsIndexesAreShownByItsRowsFrame) {
    const SplitTables s = BuildSplitTables(db_);
    TableBuilder tables(db_);
    struct Case {
        const char* what;
        UID model;
        GridAddress at;
        int32_t frame;
        const char16_t* text;
    };
    const Case cases[] = {
        {"a text cell", s.merged, {0, 2}, 0, u"a3"},
        {"a merged cell", s.merged, {1, 0}, 0, u"b1\rb2"},
        {"a cell of a non-primary frame", s.split, {3, 0}, 1, u"r3"},
        {"a cell of the last frame", s.split, {5, 0}, 2, u"r5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UID frame = tables.Frame(c.model, c.frame);
        const GridID id = tables.Id(c.model, c.at);
        ZuRefPtr<ZuStory> story(ZuPageItem(document_, frame, id).CreateStory());
        ASSERT_TRUE(story);
        TextIndex start = 0;
        int32_t threadLength = 0;
        ASSERT_TRUE(Tables::CellThread(db_, c.model, c.at, &start, &threadLength));
        EXPECT_EQ(story->GetBase(), start);
        const std::u16string expected(c.text);
        EXPECT_EQ(story->GetTextLength(), static_cast<int32_t>(expected.size()));
        char16_t buffer[16] = {};
        const int32_t n = story->ReadText(0, story->GetTextLength(), buffer, 16);
        EXPECT_EQ(std::u16string(buffer, static_cast<std::size_t>(n)), expected);
        for (int32_t index : {0, static_cast<int32_t>(expected.size()) - 1}) {
            ZuPageItem shown;
            bool beyond = true;
            ASSERT_TRUE(story->GetFrameAt(&shown, index, &beyond)) << index;
            EXPECT_EQ(shown.GetUID(), frame) << index;
            EXPECT_EQ(shown.GetGridID(), id) << index;
            EXPECT_FALSE(beyond) << index;
        }
    }
    // A graphic cell, and a GridID that names no cell, hold no text: no story.
    EXPECT_EQ(ZuPageItem(document_, tables.Frame(s.merged), tables.Id(s.merged, {2, 2})).CreateStory(), nullptr);
    EXPECT_EQ(ZuPageItem(document_, tables.Frame(s.merged), GridID(5)).CreateStory(), nullptr);
    // The story of the primary thread still sees its text frame.
    ZuRefPtr<ZuStory> whole(ZuPageItem(document_, s.frame).CreateStory());
    ASSERT_TRUE(whole);
    ZuPageItem shown;
    ASSERT_TRUE(whole->GetFrameAt(&shown, 0, nullptr));
    EXPECT_EQ(shown.GetUID(), s.frame);
    EXPECT_EQ(shown.GetGridID(), kInvalidGridID);
}

}  // namespace
