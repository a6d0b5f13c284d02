// Smart text reflow: with "delete empty pages" set, a composition that leaves pages after a
// story's text holding only its empty frames deletes them in a step nobody can undo; pages
// holding anything else stay, and nothing goes while the preference is off.
#include "host/compose/smart_reflow.h"

#include <gtest/gtest.h>

#include "host/compose/text_frames.h"
#include "host/layout/document_dump.h"
#include "host/layout/document_layout.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_setup.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

class SmartReflowTest : public TextFixture {};

TEST_F(SmartReflowTest, OnlyEmptyEndPagesGoAndOnlyWhenSet) {
    struct Case {
        const char* what;
        bool on;
        bool extraItemOnLastPage;
        int32_t pagesLeft;
    };
    const Case cases[] = {
        {"off", false, false, 4},
        {"on", true, false, 2},
        {"on, the last page holding another item", true, true, 3},
    };
    // Scheduled commands run once the host has started.
    StartHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_ = NewDocument("Reflow");
        DocumentBuilder layout(db_);
        TextBuilder text(db_);
        layout.AddLayer("Layer 1");
        std::vector<UID> spreads;
        for (int i = 0; i < 4; ++i) spreads.push_back(layout.AddSpread(1));
        // A story of a few words in frames on pages 2 to 4: its text fits the first frame.
        const UID story = text.Story(u"A few words");
        std::vector<UID> frames;
        for (int i = 1; i < 4; ++i) {
            InterfacePtr<IGeometry> page(db_, layout.Pages(spreads[i])[0]);
            const PMRect p = page->GetPasteboardBounds();
            frames.push_back(text.TextFrame(layout.SpreadLayer(spreads[i]),
                                            PMRect(p.left + 36, p.top + 36, p.right - 36, p.bottom - 36), story));
        }
        if (c.extraItemOnLastPage) {
            InterfacePtr<IGeometry> page(db_, layout.Pages(spreads[3])[0]);
            const PMRect p = page->GetPasteboardBounds();
            layout.AddFrame(layout.SpreadLayer(spreads[3]), PMRect(p.left + 50, p.top + 50, p.left + 90, p.top + 90));
        }
        ASSERT_EQ(PageCmds::SetDeleteEmptyPages(db_, c.on), kSuccess);
        EXPECT_EQ(DeleteEmptyPagesOf(db_), c.on);
        // The next composition of the story is the one that looks.
        TextFrames::Damage(db_, story, 0);
        (void)TextFrames::ComposedEnd(db_, story);
        RunIdle();
        InterfacePtr<IPageList> pages(db_, db_->GetRootUID());
        EXPECT_EQ(pages->GetPageCount(), c.pagesLeft);
        EXPECT_TRUE(db_->IsValidUID(frames[0]));
        // The removal joined the step of the preference: one undo brings all back.
        EXPECT_EQ(UndoNames(db_).size(), 1u);
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(pages->GetPageCount(), 4);
        EXPECT_FALSE(DeleteEmptyPagesOf(db_));
        ASSERT_EQ(CloseDocument(db_), kSuccess);
    }
}

}  // namespace
