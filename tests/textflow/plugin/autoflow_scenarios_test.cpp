// Autoflow through the host's commands, with the document's observer attached: an edit that
// overflows a thread story gets the pages it needs at the end of that edit, in its undo step;
// the mode that is off, reports outside any command, and a long text on a one-page document
// against its golden outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/layout/document_dump.h"
#include "host/testing/command_recorder.h"
#include "host/testing/fuzz_seeds.h"
#include "tests/textflow/plugin/thread_flow_fixture.h"

namespace {

const std::filesystem::path kGolden =
    std::filesystem::path(VC_SOURCE_DIR) / "tests/data/textflow/autoflow_200_pages.dump";

class AutoflowScenariosTest : public ThreadFlowFixture {
protected:
    void SetUp() override {
        ThreadFlowFixture::SetUp();
        if (HasFatalFailure()) return;
        // Scheduled commands run only once the host has started.
        StartHost();
    }
    // The mode by the preferences command, as a user sets it.
    void SetModeCmd(int16_t mode) {
        InterfacePtr<IAutoFlowPrefsData> current(Workspace(), IAutoFlowPrefsData::kIID);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetAutoFlowPrefsCmdBoss));
        InterfacePtr<IAutoFlowPrefsData> data(cmd, IAutoFlowPrefsData::kIID);
        data->CopyFrom(current.get());
        data->SetAutoFlowMode(mode);
        cmd->SetItemList(UIDList(Workspace()));
        ASSERT_EQ(ProcessCommand(cmd.get()), kSuccess);
    }
    int32_t Count(const CommandRecorder& recorder, ClassID cls) const {
        const auto classes = recorder.Classes();
        return static_cast<int32_t>(std::count(classes.begin(), classes.end(), cls));
    }
    // Composition inside a command (the host's recompose command), which reports the story.
    ErrorCode Recompose(UID story) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeCmdBoss));
        cmd->SetItemList(UIDList(Ref(story)));
        return ProcessCommand(cmd.get());
    }
    bool FramesInPageOrder(UID story) const {
        InterfacePtr<IPageList> pages(db_, db_->GetRootUID());
        for (int32_t i = 0; i < FrameCount(story); ++i)
            if (pages->GetPageIndex(PageOfFrame(story, i), 1) != i) return false;
        return true;
    }
};

TEST_F(AutoflowScenariosTest, AnOverflowingEditGetsItsPagesInItsOwnUndoStep) {
    Build();
    Attach();
    SetModeCmd(1);
    CommandRecorder recorder;
    host().Progress().Clear();
    ASSERT_EQ(Insert(story_, 0, Units(99)), kSuccess);
    ASSERT_EQ(Recompose(story_), kSuccess);
    EXPECT_EQ(PageCount(), 5);
    EXPECT_EQ(FrameCount(story_), 5);
    EXPECT_TRUE(Fits(story_));
    EXPECT_TRUE(FramesInPageOrder(story_));
    for (int32_t i = 1; i < 5; ++i) EXPECT_TRUE(Overrides(PageAt(i), masterFrames_[0])) << i;
    EXPECT_EQ(Count(recorder, kNullCmdBoss), 0) << "the pass ran at the recompose command's end";
    std::vector<std::string> texts;
    for (const ProgressRecord& bar : ProgressBars())
        for (const std::string& text : bar.taskTexts)
            if (text.find(", adding page") != std::string::npos) texts.push_back(text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Autoflowing thread Body, adding page 1",
                                               "Autoflowing thread Body, adding page 2",
                                               "Autoflowing thread Body, adding page 3",
                                               "Autoflowing thread Body, adding page 4"}));
    EXPECT_FALSE(Manager()->IsPending(thread_));

    // One undo takes back the text and the pages; redo brings both.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(PageCount(), 1);
    EXPECT_EQ(TextOf(story_), u"\r");
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(PageCount(), 5);
    EXPECT_EQ(TextOf(story_), Units(99) + u"\r");
    EXPECT_TRUE(Fits(story_));
}

TEST_F(AutoflowScenariosTest, ModeOffLeavesTheThreadPendingUntilAModeAndAReport) {
    Build();
    Attach();
    SetModeCmd(0);
    ASSERT_EQ(Insert(story_, 0, Units(39)), kSuccess);
    ASSERT_EQ(Recompose(story_), kSuccess);
    EXPECT_EQ(PageCount(), 1);
    EXPECT_FALSE(Fits(story_));
    EXPECT_TRUE(Manager()->IsPending(thread_));
    SetModeCmd(1);
    EXPECT_EQ(PageCount(), 1) << "the mode alone adds nothing";
    // A composition inside a command reports the story again.
    InterfacePtr<ITextFrameList> list(db_, story_);
    TextFrames::Damage(db_, story_, 0);
    Manager()->ProcessLastFrameCommand(list.get());
    EXPECT_EQ(PageCount(), 2);
    EXPECT_TRUE(Fits(story_));
    EXPECT_FALSE(Manager()->IsPending(thread_));
}

TEST_F(AutoflowScenariosTest, AnOverflowFoundOutsideACommandRunsThroughOneEmptyCommand) {
    Build();
    Attach();
    SetModeCmd(1);
    CommandRecorder recorder;
    // An edit outside any command, composed outside any command (a query composing first).
    ASSERT_EQ(TextStories::Insert(db_, story_, 0, Units(39)), kSuccess);
    InterfacePtr<ITextComposer> composer(db_, story_);
    composer->RecomposeThread();
    EXPECT_EQ(PageCount(), 1) << "nothing before the empty command runs";
    CmdUtils::ProcessScheduledCmds();
    EXPECT_EQ(Count(recorder, kNullCmdBoss), 1);
    EXPECT_EQ(PageCount(), 2);
    EXPECT_TRUE(Fits(story_));
    // The story fits now: a further composition adds nothing and schedules nothing.
    TextFrames::Damage(db_, story_, 0);
    composer->RecomposeThread();
    CmdUtils::ProcessScheduledCmds();
    EXPECT_EQ(PageCount(), 2);
    EXPECT_EQ(Count(recorder, kNullCmdBoss), 1);
}

TEST_F(AutoflowScenariosTest, TextForTwoHundredPagesOnAOnePageDocument) {
    Build();
    Attach();
    SetModeCmd(1);
    const std::string before = DumpDocument(db_);
    ASSERT_EQ(Insert(story_, 0, Units(3999)), kSuccess);
    ASSERT_EQ(Recompose(story_), kSuccess);
    EXPECT_EQ(PageCount(), 200);
    EXPECT_EQ(FrameCount(story_), 200);
    EXPECT_TRUE(Fits(story_));
    EXPECT_TRUE(FramesInPageOrder(story_));
    const std::string after = DumpDocument(db_);
    if (UpdatingGoldenFiles()) {
        std::filesystem::create_directories(kGolden.parent_path());
        std::ofstream(kGolden, std::ios::binary) << after;
    }
    std::ifstream golden(kGolden, std::ios::binary);
    std::stringstream expected;
    expected << golden.rdbuf();
    // Compared whole, but not printed whole: the outline is long.
    EXPECT_TRUE(after == expected.str()) << "the outline differs from " << kGolden;
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_TRUE(DumpDocument(db_) == before) << "one undo gives back the outline before the insert";
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_TRUE(DumpDocument(db_) == after) << "redo gives back the outline after it";
}

// Removing the text of a story that autoflow gave pages: with the document's "delete empty
// pages" preference on, the pages left holding only its empty frames go, in the undo step of
// the deletion; with it off, they stay.
TEST_F(AutoflowScenariosTest, RemovedTextDeletesTheEmptyPagesOnlyWithThePreference) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "preference on" : "preference off");
        spreads_.clear(), pages_.clear(), masterPages_.clear(), masterFrames_.clear();
        db_ = Fresh(on ? "on" : "off");
        Build();
        Attach();
        SetModeCmd(1);
        ASSERT_EQ(Insert(story_, 0, Units(99)), kSuccess);
        ASSERT_EQ(Recompose(story_), kSuccess);
        ASSERT_EQ(PageCount(), 5);
        ASSERT_EQ(PageCmds::SetDeleteEmptyPages(db_, on), kSuccess);
        const std::string full = DumpDocument(db_);

        InterfacePtr<ITextModelCmds> cmds(db_, story_);
        InterfacePtr<ICommand> remove(cmds->DeleteCmd(0, 99, 0));
        ASSERT_EQ(ProcessCommand(remove.get()), kSuccess);
        ASSERT_EQ(Recompose(story_), kSuccess);
        CmdUtils::ProcessScheduledCmds();
        EXPECT_EQ(TextOf(story_), u"\r");
        EXPECT_EQ(PageCount(), on ? 1 : 5);
        EXPECT_EQ(FrameCount(story_), on ? 1 : 5);
        EXPECT_TRUE(Fits(story_));

        // One undo brings back the text and the pages with it.
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(TextOf(story_), Units(99) + u"\r");
        EXPECT_EQ(PageCount(), 5);
        EXPECT_TRUE(DumpDocument(db_) == full);
    }
}

TEST_F(AutoflowScenariosTest, ApplyingAMasterRelinksTheThreadWithItsTextInOneStep) {
    Build();
    Attach();
    SetModeCmd(1);
    ASSERT_EQ(Insert(story_, 0, Units(35)), kSuccess);
    ASSERT_EQ(Recompose(story_), kSuccess);
    ASSERT_EQ(PageCount(), 2);
    // Master B shows the thread's frame elsewhere.
    DocumentBuilder layout(db_);
    const UID masterB = layout.AddMasterSpread("B", "Other", 1, 200, 200);
    const UID frameB = TextBuilder(db_).TextFrame(layout.SpreadLayer(masterB), OnPage(layout.Pages(masterB)[0], 20, 100, 60, 30));
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(frameB)), thread_, false), kSuccess);
    const UID page2 = PageAt(1);
    const std::u16string text = TextOf(story_);
    const std::string before = DumpDocument(db_);
    ASSERT_EQ(MasterCmds::ApplyMaster(UIDList(Ref(page2)), masterB), kSuccess);
    EXPECT_EQ(TextOf(story_), text);
    EXPECT_TRUE(Fits(story_));
    EXPECT_EQ(FrameCount(story_), 2);
    EXPECT_TRUE(Overrides(page2, frameB));
    EXPECT_FALSE(Overrides(page2, masterFrames_[0])) << "the old master's frame went";
    EXPECT_EQ(PageOfFrame(story_, 1), page2);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_TRUE(DumpDocument(db_) == before);
}

}  // namespace
