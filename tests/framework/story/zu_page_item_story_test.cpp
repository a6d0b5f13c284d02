// ZuPageItem::CreateStory: the story of a text frame's text, none for other items.
#include <gtest/gtest.h>

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/testing/document_builder.h"
#include "tests/framework/story/story_fixture.h"

namespace {

// Lays out one spread with a layer, then asks page items for their stories. Threaded text frames
// share one story, while items without text of their own give null.
class ZuPageItemStoryTest : public StoryFixture {
protected:
    // The base set-up runs first, as the builder needs db_. The UID of the layer on the spread is
    // what frames are placed on.
    void SetUp() override {
        StoryFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
    }

    UID layer_;
};

TEST_F(ZuPageItemStoryTest, ATextFrameGivesAStoryOverItsTextAndOtherItemsNone) {
    TextBuilder b(db_);
    const std::vector<UID> frames = b.Thread(layer_, {PMRect(0, 0, 100, 100), PMRect(200, 0, 300, 100)}, u"Alpha beta");
    const UID story = b.StoryOf(frames[0]);
    for (UID frame : frames) {
        ZuRefPtr<ZuStory> zu(ZuPageItem(document_, frame).CreateStory());
        ASSERT_TRUE(zu);
        EXPECT_EQ(::GetUID(zu->GetTextModel()), story);
        EXPECT_EQ(zu->GetDocument(), document_);
        // "Alpha beta" has 10 characters; the story's closing return is not counted.
        EXPECT_EQ(zu->GetTextLength(), 10);
        EXPECT_EQ(*zu->GetRange(), (std::pair<int32_t, int32_t>(0, 0)));
    }
    const UID graphic = DocumentBuilder(db_).AddFrame(layer_, PMRect(400, 0, 500, 100));
    // In order: a graphic frame, the column inside a text frame, an invalid UID in a real
    // document, and an item with no document at all.
    for (const ZuPageItem& item : {ZuPageItem(document_, graphic), ZuPageItem(document_, b.ColumnItem(frames[0])),
                                   ZuPageItem(document_, kInvalidUID), ZuPageItem()}) {
        SCOPED_TRACE(item.GetUID().Get());
        EXPECT_EQ(item.CreateStory(), nullptr);
    }
}

}  // namespace
