// The story of a table cell's text: its base at the cell's thread, far from the story's start;
// range, length and text relative to the cell; edits there move the later cells.
#include <gtest/gtest.h>

#include <string>

#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "host/tables/tables.h"
#include "host/testing/table_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

class ZuStoryCellsTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        document_ = CreateZuDocument(db_);
    }
    void TearDown() override {
        ReleaseDocumentRef(document_);
        TextFixture::TearDown();
    }
    ZuRefPtr<ZuStory> CellStory(UID model, GridAddress at) {
        InterfacePtr<ITableModel> table(db_, model);
        InterfacePtr<ITableTextContainer> texts(db_, model);
        InterfacePtr<ITextStoryThread> text(static_cast<ITextStoryThread*>(texts->QueryCellText(table->GetGridID(at))));
        return ZuRefPtr<ZuStory>(new ZuStory(document_, text.get()));
    }

    ZuDocument* document_ = nullptr;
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

}  // namespace
