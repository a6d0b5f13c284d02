// Autoflow driven by the document's observer through host calls: an overflowing edit gets its
// pages at the end of a command or through the empty scheduled command, in one undo step with
// the edit; autoflow off leaves the thread pending until a later report; new documents get
// their default-thread frames; overrides onto masters based on masters take the thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/subject.h"
#include "host/testing/command_recorder.h"
#include "host/text/story_flags.h"
#include "tests/textflow/plugin/thread_flow_fixture.h"
#include "textflow/plugin/doc_thread_observer.h"

namespace {

class AutoflowTriggerTest : public ThreadFlowFixture {
protected:
    void SetUp() override {
        ThreadFlowFixture::SetUp();
        if (HasFatalFailure()) return;
        // These scenarios go through the document's observer; scheduled commands run only once
        // the host has started.
        Attach();
        StartHost();
    }
    // The idle pump composes what is damaged, then the host runs the scheduled commands.
    void Pump() {
        InterfacePtr<IIdlePump> pump(GetExecutionContextSession(), IIdlePump::kIID);
        for (int i = 0; i < 100 && pump->RunIdle(0, nullptr) != 0; ++i) {
        }
        RunIdle();
    }
    ErrorCode Recompose(UID story) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeCmdBoss));
        cmd->SetItemList(UIDList(Ref(story)));
        return ProcessCommand(cmd.get());
    }
    static int Count(const CommandRecorder& recorder, ClassID cls) {
        int n = 0;
        for (const RecordedCommand& c : recorder.Commands()) n += c.cls == cls ? 1 : 0;
        return n;
    }
    void SetSessionPrefs(int16_t mode, bool newDocumentFrames) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetAutoFlowPrefsCmdBoss));
        InterfacePtr<IAutoFlowPrefsData> data(cmd, IAutoFlowPrefsData::kIID);
        data->SetAutoFlowMode(mode);
        data->SetNewDocumentFrames(newDocumentFrames ? 1 : 0);
        cmd->SetItemList(UIDList(GetSessionWorkspaceRef()));
        ASSERT_EQ(ProcessCommand(cmd.get()), kSuccess);
    }
    // Every page of the document shows a frame of its default thread.
    static bool EveryPageHasADefaultThreadFrame(IDataBase* db) {
        InterfacePtr<ITextThreadList> threads(QueryThreadList(db));
        InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db));
        InterfacePtr<IPageList> pages(db, db->GetRootUID());
        if (!threads || !manager || !pages || threads->GetDefault() == kInvalidUID) return false;
        for (int32_t i = 0; i < pages->GetPageCount(); ++i)
            if (!manager->PageHasThreadFrame(pages->GetNthPageUID(i), threads->GetDefault())) return false;
        return pages->GetPageCount() > 0;
    }
};

TEST_F(AutoflowTriggerTest, ACompositionInsideACommandAddsThePagesAtThatCommandsEnd) {
    Build();
    SetMode(kAutoFlowAfterPage);
    ASSERT_EQ(Insert(story_, 0, Units(99)), kSuccess);
    CommandRecorder recorder;
    ASSERT_EQ(Recompose(story_), kSuccess);
    // Five frames of 20 units: four pages after page 1, each showing A's frame linked in order.
    EXPECT_EQ(PageCount(), 5);
    EXPECT_TRUE(Fits(story_));
    EXPECT_EQ(FrameCount(story_), 5);
    for (int32_t i = 1; i < 5; ++i) EXPECT_TRUE(Overrides(PageAt(i), masterFrames_[0])) << i;
    EXPECT_EQ(Count(recorder, kNullCmdBoss), 0);
    EXPECT_FALSE(Manager()->IsPending(thread_));
}

TEST_F(AutoflowTriggerTest, AnEditComposedByTheIdlePumpGetsItsPagesInOneUndoStepWithTheEdit) {
    Build();
    SetMode(kAutoFlowAfterPage);
    const std::vector<std::string> before = UndoNames(db_);
    ASSERT_EQ(Insert(story_, 0, Units(99)), kSuccess);
    CommandRecorder recorder;
    Pump();
    EXPECT_EQ(Count(recorder, kNullCmdBoss), 1);
    EXPECT_EQ(PageCount(), 5);
    EXPECT_TRUE(Fits(story_));
    EXPECT_FALSE(Manager()->IsPending(thread_));
    // Another pump finds nothing overset and schedules nothing.
    Pump();
    EXPECT_EQ(Count(recorder, kNullCmdBoss), 1);
    EXPECT_EQ(PageCount(), 5);

    ASSERT_EQ(UndoNames(db_).size(), before.size() + 1);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(PageCount(), 1);
    EXPECT_EQ(TextOf(story_), u"\r");
    EXPECT_EQ(FrameCount(story_), 1);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(PageCount(), 5);
    EXPECT_EQ(TextOf(story_), Units(99) + u"\r");
    EXPECT_EQ(FrameCount(story_), 5);
    EXPECT_TRUE(Fits(story_));
}

TEST_F(AutoflowTriggerTest, AutoflowOffLeavesTheThreadPendingUntilAModeChangeAndANewReport) {
    Build();
    SetMode(kAutoFlowOff);
    ASSERT_EQ(Insert(story_, 0, Units(99)), kSuccess);
    Pump();
    EXPECT_EQ(PageCount(), 1);
    EXPECT_TRUE(Manager()->IsPending(thread_));
    SetMode(kAutoFlowAfterPage);
    Pump();
    EXPECT_EQ(PageCount(), 1) << "no composition, no report";
    ASSERT_EQ(Insert(story_, 0, u"y"), kSuccess);
    Pump();
    EXPECT_EQ(PageCount(), 5);
    EXPECT_TRUE(Fits(story_));
    EXPECT_FALSE(Manager()->IsPending(thread_));
}

TEST_F(AutoflowTriggerTest, EachNewDocumentGetsItsDefaultThreadFramesAndAnOpenedOneNone) {
    SetSessionPrefs(kAutoFlowAfterPage, false);
    NewDocumentSetup setup;
    setup.pageCount = 2;
    IDataBase* without = NewDocument("Without", setup);
    ASSERT_NE(without, nullptr);
    EXPECT_FALSE(EveryPageHasADefaultThreadFrame(without));
    const std::filesystem::path file = Sandbox() / "without.vcdoc";
    ASSERT_EQ(SaveDocumentAs(without, file), kSuccess);
    ASSERT_EQ(CloseDocument(without), kSuccess);

    SetSessionPrefs(kAutoFlowAfterPage, true);
    // A document made without layout keeps its mark to itself.
    ASSERT_NE(NewDocument("Bare"), nullptr);
    for (const char* name : {"First", "Second"}) {
        IDataBase* made = NewDocument(name, setup);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(EveryPageHasADefaultThreadFrame(made)) << name;

    }
    IDataBase* opened = OpenDocument(file);
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(EveryPageHasADefaultThreadFrame(opened));
    InterfacePtr<ITextThreadList> threads(QueryThreadList(opened));
    EXPECT_EQ(threads->GetDefault(), kInvalidUID);
}

TEST_F(AutoflowTriggerTest, AnOverrideTakesTheThreadOfItsMasterItemOnMastersOnly) {
    Build(2);
    DocumentBuilder layout(db_);
    const UID based = layout.AddMasterSpread("B", "Based", 1, 200, 200);
    layout.BaseMasterOn(based, master_);
    const UID basedPage = layout.Pages(based)[0];
    struct Case {
        const char* what;
        UID page;
        UID thread;      // of the copy's story after the override
        bool masterFlag;
    } cases[] = {
        {"onto a master based on A", basedPage, thread_, true},
        {"onto a document page", pages_[1], kInvalidUID, false},
    };
    for (const Case& c : cases) {
        std::vector<UID> made;
        ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterFrames_[0])), Ref(c.page), &made), kSuccess) << c.what;
        const UID copy = StoryOf(made.at(0));
        EXPECT_EQ(ThreadOfFrameList(db_, copy), c.thread) << c.what;
        InterfacePtr<IMasterStoryFlag> flag(db_, copy);
        EXPECT_EQ(flag->IsMasterStory(1), c.masterFlag) << c.what;
    }
}

TEST_F(AutoflowTriggerTest, AMasterFrameJoiningAThreadComesOntoThePagesOfItsMaster) {
    Build(2);
    DocumentBuilder layout(db_);
    const UID added = TextBuilder(db_).TextFrame(layout.SpreadLayer(master_), OnPage(masterPages_[0], 100, 20, 60, 30));
    const UID addedStory = StoryOf(added);
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(addedStory), thread_, false), kSuccess);
    // Every page of A now shows the thread's master frames, the one already overridden once.
    for (UID page : pages_) {
        EXPECT_TRUE(Overrides(page, added)) << page.Get();
        EXPECT_TRUE(Overrides(page, masterFrames_[0])) << page.Get();
    }
    InterfacePtr<IMasterOverrideList> first(db_, pages_[0]);
    EXPECT_EQ(first->GetOverrideCount(), 2);
    // The observer listens to the master frame list: a change of the master thread story
    // sends the pages of A to the relink pass.
    InterfacePtr<IObserver> observer(db_, db_->GetRootUID(), kDocThreadObserverIID);
    InterfacePtr<ISubject> subject(db_, addedStory);
    ASSERT_TRUE(subject->IsAttached(observer.get(), kIID_ITEXTFRAMELIST, kDocThreadObserverIID));
    auto* o = static_cast<DocThreadObserver*>(observer.get());
    subject->Change(ClassID(552), kIID_ITEXTFRAMELIST, nullptr);
    EXPECT_EQ(std::vector<UID>(o->pendingPages.begin(), o->pendingPages.end()), pages_);
    o->pendingPages.clear();
}

}  // namespace
