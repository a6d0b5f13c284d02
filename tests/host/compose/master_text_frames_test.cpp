// Overriding a master text frame: the copy shows a new story with the master story's text, the
// master story keeps its own, and the override is undone, redone, saved and reopened.
#include <gtest/gtest.h>

#include "host/compose/text_frames.h"
#include "host/layout/document_dump.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/master_pages.h"
#include "host/layout/page_setup.h"
#include "host/testing/fuzz_seeds.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

class MasterTextFramesTest : public TextFixture {};

TEST_F(MasterTextFramesTest, AnOverriddenTextFrameShowsACopyOfTheMasterStory) {
    DocumentBuilder layout(db_);
    layout.AddLayer("Layer 1");
    const UID spread = layout.AddSpread(1);
    const UID master = layout.AddMasterSpread("A", "Master", 1);
    const UID page = layout.Pages(spread)[0];
    layout.ApplyMaster(page, master);
    TextBuilder text(db_);
    const UID masterStory = text.Story(u"Running head");
    const UID masterFrame = text.TextFrame(layout.SpreadLayer(master), PMRect(-270, 1000, 0, 1100), masterStory);
    const std::string before = DumpDocument(db_);

    std::vector<UID> made;
    ASSERT_EQ(MasterCmds::Override(UIDList(UIDRef(db_, masterFrame)), UIDRef(db_, page), &made), kSuccess);
    ASSERT_EQ(made.size(), 1u);
    const UID copyStory = text.StoryOf(made[0]);
    EXPECT_NE(copyStory, kInvalidUID);
    EXPECT_NE(copyStory, masterStory);
    EXPECT_EQ(Text(copyStory), Text(masterStory));
    EXPECT_EQ(text.StoryOf(masterFrame), masterStory);
    // Each story composes in its own frame.
    EXPECT_EQ(TextFrames::ComposedEnd(db_, copyStory), TextFrames::ComposedEnd(db_, masterStory));
    const std::string after = DumpDocument(db_);

    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(DumpDocument(db_), before);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(DumpDocument(db_), after);

    // With new pages and a section besides, the document is saved (as a seed of the document
    // reader's fuzz target) and reopened the same.
    const std::u16string masterText = Text(masterStory);
    ASSERT_EQ(PageCmds::NewPages(UIDRef(db_, spread), 2, -1, master, true), kSuccess);
    ASSERT_EQ(PageCmds::SetSection(UIDRef(db_, layout.DocumentPage(1)), 7), kSuccess);
    const std::string saved = DumpDocument(db_);
    const std::filesystem::path file = Sandbox() / "text-override.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    UpdateFuzzSeedIfAsked(file, "document_file/page_overrides.vcd");
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr) << LastOpenDamage().check << " at " << LastOpenDamage().uid.Get() << " impl "
                            << std::hex << LastOpenDamage().impl.Get();
    EXPECT_EQ(DumpDocument(db_), saved);
    EXPECT_EQ(Text(copyStory), masterText);
}

}  // namespace
