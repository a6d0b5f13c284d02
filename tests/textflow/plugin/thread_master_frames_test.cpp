// Thread master frames on pages: the master walks, ApplyThreadMasterFrames with
// OverrideMasterFrameCmd and SendBehindCmd, the relink pass after a master change, the
// new-document frame pass, and the text-thread utilities they stand on.
#include "textflow/plugin/thread_master_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/error_utils.h"
#include "host/layout/hierarchy.h"
#include "host/testing/command_recorder.h"
#include "host/text/story_flags.h"
#include "tests/textflow/plugin/thread_flow_fixture.h"
#include "textflow/shared/override_master_page_item.h"

namespace {

using namespace ThreadMasterFrames;

class ThreadMasterFramesTest : public ThreadFlowFixture {
protected:
    // Master B: one page with a frame of thread "Body" at another place than A's.
    UID AddMasterB(bool withThreadFrame = true) {
        DocumentBuilder layout(db_);
        masterB_ = layout.AddMasterSpread("B", "Other", 1, 200, 200);
        masterBFrame_ = TextBuilder(db_).TextFrame(layout.SpreadLayer(masterB_),
                                                   OnPage(layout.Pages(masterB_)[0], 20, 100, 60, 30));
        if (withThreadFrame) {
            EXPECT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(masterBFrame_)), thread_, false), kSuccess);
        }
        return masterB_;
    }
    // Applies a master to pages as the observer does around the host command: the pages'
    // thread frames are recorded, the master applied, then the relink pass runs.
    void ApplyMasterAndRelink(const std::vector<UID>& pages, UID master) {
        UIDList list(db_);
        for (UID page : pages) list.push_back(page);
        std::vector<PageThreadRecord> records;
        RememberPageThreadFrames(list, &records);
        ASSERT_EQ(MasterCmds::ApplyMaster(list, master), kSuccess);
        int32_t busy = 0;
        OverrideThreadMasterFrames(list, &records, &busy);
        EXPECT_EQ(busy, 0);
        EXPECT_TRUE(records.empty());
    }
    // The story's text and its span over its frames.
    std::u16string Text() const { return TextOf(story_); }
    int32_t ComposedSpan(UID story) const { return TextFrames::ComposedEnd(db_, story); }
    int32_t Count(const std::vector<ClassID>& classes, ClassID cls) const {
        return static_cast<int32_t>(std::count(classes.begin(), classes.end(), cls));
    }

    UID masterB_, masterBFrame_;
};

TEST_F(ThreadMasterFramesTest, ThreadsComeThroughOverridesAndMastersOfMasters) {
    Build();
    AddMasterB();
    // A is based on B: a page of A shows B's frame too.
    DocumentBuilder(db_).BaseMasterOn(master_, masterB_);
    const UID pageItem = pageFrame_;
    // The override's story has a thread of its own; a fresh override of A's frame has not,
    // and finds it through its master link only when following links from pages.
    std::vector<UID> made;
    ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterFrames_[0])), Ref(masterPages_[0]), &made), kFailure)
        << "a master page does not show its own spread";
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    ASSERT_EQ(PageCmds::NewPages(Ref(spreads_[0]), 1, -1, master_, true, nullptr), kSuccess);
    const UID page2 = PageAt(1);
    ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterFrames_[0])), Ref(page2), &made), kSuccess);
    EXPECT_EQ(TextThreadUtils::GetThreadOfItemViaMasters(Ref(pageItem), false), thread_);
    EXPECT_EQ(TextThreadUtils::GetThreadOfItemViaMasters(Ref(made[0]), true), thread_);
    EXPECT_EQ(TextThreadUtils::GetThreadOfItemViaMasters(Ref(made[0]), false), kInvalidUID);

    std::vector<UID> threads;
    CollectMasterThreads(&threads, Ref(page2), Manager().get());
    EXPECT_EQ(threads, std::vector<UID>{thread_});
    EXPECT_TRUE(PageOrMastersHaveThreadFrame(Ref(page2), thread_));
    EXPECT_FALSE(PageOrMastersHaveThreadFrame(Ref(page2), UID(123456)));
    UIDList frames(db_);
    CollectMasterThreadFrames(&frames, Ref(page2), thread_, Manager().get());
    EXPECT_EQ(frames, UIDList(Ref(masterFrames_[0])));

    // Masters based on each other in a circle (only a damaged file has them) end every walk.
    DocumentBuilder(db_).BaseMasterOn(masterB_, master_);
    const UID other = NewThread("Other");
    EXPECT_FALSE(PageOrMastersHaveThreadFrame(Ref(page2), other));
    CollectMasterThreads(&threads, Ref(page2), Manager().get());
    EXPECT_EQ(threads, std::vector<UID>{thread_});
    CollectMasterThreadFrames(&frames, Ref(page2), other, Manager().get());
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(TextThreadUtils::GetThreadOfItemViaMasters(Ref(made[0]), true), thread_);
}

TEST_F(ThreadMasterFramesTest, FramesOfABasedOnMasterComeAsTheMasterPagesOverrides) {
    Build();
    AddMasterB();
    // A's own frame leaves the thread; A is based on B and overrides B's frame.
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(masterFrames_[0])), kInvalidUID, false), kSuccess);
    DocumentBuilder(db_).BaseMasterOn(master_, masterB_);
    std::vector<UID> made;
    ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterBFrame_)), Ref(masterPages_[0]), &made), kSuccess);
    // A's override goes on in the thread (as the observer has it inherit the thread).
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(made[0])), thread_, false), kSuccess);
    UIDList frames(db_);
    CollectMasterThreadFrames(&frames, Ref(pages_[0]), thread_, Manager().get());
    EXPECT_EQ(frames, UIDList(Ref(made[0]))) << "A's override of B's frame stands in";
    // An override that shows no story of the thread any more stands in as 0.
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(made[0])), kInvalidUID, false), kSuccess);
    CollectMasterThreadFrames(&frames, Ref(pages_[0]), thread_, Manager().get());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], kInvalidUID);
}

TEST_F(ThreadMasterFramesTest, ApplyOverridesLinksAndRecomposesOnceAndNotAgain) {
    Build(2);
    ASSERT_EQ(Insert(story_, 0, Units(39)), kSuccess);
    const UID otherPage = pages_[0];
    CommandRecorder recorder;
    ApplyThreadMasterFrames(UIDList(Ref(pages_[1])), false, kInvalidUID, otherPage);
    EXPECT_TRUE(Overrides(pages_[1], masterFrames_[0]));
    EXPECT_EQ(FrameCount(story_), 2);
    EXPECT_EQ(PageOfFrame(story_, 1), pages_[1]);
    EXPECT_TRUE(Fits(story_));
    EXPECT_EQ(TextOf(story_), Units(39) + u"\r");
    const auto classes = recorder.Classes();
    EXPECT_EQ(Count(classes, kOverrideMasterFrameCmdBoss), 1);
    for (const RecordedCommand& cmd : recorder.Commands())
        if (cmd.cls == kOverrideMasterFrameCmdBoss || cmd.cls == kOverrideMasterPageItemCmdBoss) {
            EXPECT_EQ(cmd.undoability, ICommand::kAutoUndo);
        }
    // Its three phases under one task bar.
    auto task = std::find_if(ProgressBars().begin(), ProgressBars().end(),
                             [](const ProgressRecord& bar) { return bar.tasks == 3; });
    ASSERT_NE(task, ProgressBars().end());
    EXPECT_EQ(task->title, "Ombrex(tm)");
    EXPECT_EQ(task->taskTexts,
              (std::vector<std::string>{"Overriding master frames", "Linking frames", "Recomposing stories"}));
    EXPECT_TRUE(task->closed);

    // Everything is overridden now: no command, no bar.
    recorder.Clear();
    host().Progress().Clear();
    ApplyThreadMasterFrames(UIDList(Ref(pages_[1])), false, kInvalidUID, otherPage);
    ApplyThreadMasterFrames(UIDList(Ref(masterPages_[0])), false, kInvalidUID, kInvalidUID);
    EXPECT_EQ(Count(recorder.Classes(), kOverrideMasterFrameCmdBoss), 0);
    EXPECT_TRUE(ProgressBars().empty());

    // Scheduled, the command waits for the queue with what it was given.
    ASSERT_EQ(PageCmds::NewPages(Ref(spreads_[1]), 1, -1, master_, true, nullptr), kSuccess);
    const UID page3 = PageAt(2);
    StartHost();
    ApplyThreadMasterFrames(UIDList(Ref(page3)), true, kInvalidUID, pages_[1]);
    EXPECT_FALSE(Overrides(page3, masterFrames_[0]));
    CmdUtils::ProcessScheduledCmds();
    EXPECT_TRUE(Overrides(page3, masterFrames_[0]));
    EXPECT_EQ(FrameCount(story_), 3);
}

TEST_F(ThreadMasterFramesTest, AGroupedMasterFrameIsOverriddenOnceAsItsGroup) {
    Build(2);
    DocumentBuilder layout(db_);
    // A second thread frame of another story, and A's frame, grouped twice over.
    const UID second = TextBuilder(db_).TextFrame(layout.SpreadLayer(master_), OnPage(masterPages_[0], 100, 20, 60, 30));
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(second)), thread_, false), kSuccess);
    const UID inner = layout.AddGroup(layout.SpreadLayer(master_), {masterFrames_[0], second});
    const UID outer = layout.AddGroup(layout.SpreadLayer(master_), {inner});
    UIDRef climbed = Ref(masterFrames_[0]);
    ToOutermostGroup(&climbed);
    EXPECT_EQ(climbed.GetUID(), outer);
    ApplyThreadMasterFrames(UIDList(Ref(pages_[1])), false, kInvalidUID, pages_[0]);
    InterfacePtr<IMasterOverrideList> list(db_, pages_[1]);
    ASSERT_EQ(list->GetOverrideCount(), 1);
    EXPECT_EQ(list->GetNthMasterItem(0), outer);
    EXPECT_TRUE(IsOverriddenOnPage(outer, Ref(pages_[1])));
    EXPECT_FALSE(IsOverriddenOnPage(masterFrames_[0], Ref(pages_[1])));
}

TEST_F(ThreadMasterFramesTest, OverrideMasterFrameCmdWithoutEntriesDoesNothing) {
    Build();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kOverrideMasterFrameCmdBoss));
    ASSERT_TRUE(cmd);
    cmd->SetItemList(UIDList(Ref(db_->GetRootUID())));
    host().Progress().Clear();
    EXPECT_EQ(ProcessCommand(cmd.get()), kSuccess);
    EXPECT_TRUE(ProgressBars().empty());
}

TEST_F(ThreadMasterFramesTest, OverrideMasterPageItemAnswersFalseForASecondOverride) {
    Build(2);
    UIDRef made;
    EXPECT_TRUE(OverrideMasterPageItem(Ref(masterFrames_[0]), Ref(pages_[1]), &made, ICommand::kRegularUndo));
    EXPECT_TRUE(Overrides(pages_[1], masterFrames_[0]));
    InterfacePtr<IMasterItemLink> link(made, IMasterItemLink::kIID);
    EXPECT_EQ(link->GetMasterItem().GetUID(), masterFrames_[0]);
    UIDRef again;
    EXPECT_FALSE(OverrideMasterPageItem(Ref(masterFrames_[0]), Ref(pages_[1]), &again, ICommand::kRegularUndo));
    EXPECT_EQ(again.GetUID(), kInvalidUID);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << "the refusal is the answer, not an error left behind";
    EXPECT_TRUE(MasterLinkHasEntries(Ref(masterFrames_[0])));
    EXPECT_FALSE(MasterLinkHasEntries(made));
}

TEST_F(ThreadMasterFramesTest, SendBehindStacksItemsDirectlyBehindTheReference) {
    Build();
    DocumentBuilder layout(db_);
    const UID parent = layout.SpreadLayer(spreads_[0]);
    const UID a = layout.AddRectangle(parent, OnPage(pages_[0], 0, 0, 10, 10));
    const UID b = layout.AddRectangle(parent, OnPage(pages_[0], 20, 0, 10, 10));
    const UID c = layout.AddRectangle(parent, OnPage(pages_[0], 40, 0, 10, 10));
    auto order = [&] {
        InterfacePtr<IHierarchy> h(db_, parent);
        std::vector<UID> out;
        for (int32_t i = 0; i < h->GetChildCount(); ++i)
            if (h->GetChildUID(i) == a || h->GetChildUID(i) == b || h->GetChildUID(i) == c) out.push_back(h->GetChildUID(i));
        return out;
    };
    ASSERT_EQ(order(), (std::vector<UID>{a, b, c}));
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSendBehindCmdBoss));
    cmd->SetItemList(UIDList(Ref(c)));
    InterfacePtr<IUIDData> reference(cmd, IUIDData::kIID);
    reference->Set(db_, b);
    ASSERT_EQ(ProcessCommand(cmd.get()), kSuccess);
    EXPECT_EQ(order(), (std::vector<UID>{a, c, b}));
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(order(), (std::vector<UID>{a, b, c}));
}

// A master change on pages whose thread frames came from the old master.
TEST_F(ThreadMasterFramesTest, ApplyingAMasterRelinksTheThreadKeepingItsText) {
    struct Case {
        const char* name;
        bool twoPages;  // the story runs from page 1 onto page 2, whose master changes
    };
    for (const Case c : {Case{"a frame after another", true}, Case{"the story's only frame", false}}) {
        SCOPED_TRACE(c.name);
        spreads_.clear(), pages_.clear(), masterPages_.clear(), masterFrames_.clear();
        db_ = Fresh(c.name);
        Build(2);
        AddMasterB();
        const UID page = c.twoPages ? pages_[1] : pages_[0];
        if (c.twoPages) ApplyThreadMasterFrames(UIDList(Ref(pages_[1])), false, kInvalidUID, pages_[0]);
        ASSERT_EQ(Insert(story_, 0, Units(35)), kSuccess);
        ASSERT_EQ(FrameCount(story_), c.twoPages ? 2 : 1);
        const std::u16string before = TextOf(story_);
        InterfacePtr<IMasterOverrideList> list(db_, page);
        const UID oldFrame = list->GetNthOverrideItem(list->FindOverride(masterFrames_[0], 0));

        ApplyMasterAndRelink({page}, masterB_);
        EXPECT_EQ(TextOf(story_), before);
        EXPECT_EQ(ComposedSpan(story_), c.twoPages ? static_cast<int32_t>(before.size()) : 20);
        EXPECT_FALSE(db_->IsValidUID(oldFrame)) << "the old frame went";
        EXPECT_TRUE(Overrides(page, masterBFrame_));
        EXPECT_EQ(FrameCount(story_), c.twoPages ? 2 : 1);
        EXPECT_EQ(PageOfFrame(story_, FrameCount(story_) - 1), page);
        EXPECT_FALSE(Manager()->IsOrphanItem(Ref(pageFrame_)) && c.twoPages);
    }
}

TEST_F(ThreadMasterFramesTest, AMasterWithoutTheThreadKeepsFramesHoldingText) {
    Build(2);
    AddMasterB(false);
    // Page 2 shows an empty story of the thread in its own override of A's frame.
    std::vector<UID> made;
    ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterFrames_[0])), Ref(pages_[1]), &made), kSuccess);
    const UID emptyStory = StoryOf(made[0]);
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(emptyStory), thread_, false), kSuccess);
    ASSERT_EQ(Insert(story_, 0, Units(10)), kSuccess);
    // While A's frame keeps its thread, the frame holding text stays as it is.
    ApplyMasterAndRelink({pages_[0], pages_[1]}, masterB_);
    EXPECT_TRUE(db_->IsValidUID(pageFrame_));
    EXPECT_FALSE(Manager()->IsOrphanItem(Ref(pageFrame_)));
    EXPECT_FALSE(db_->IsValidUID(made[0])) << "the empty story's frame goes";
    EXPECT_EQ(TextOf(story_), Units(10) + u"\r");

    // Without a threaded master item behind it, it stays as an orphan.
    ASSERT_EQ(MasterCmds::ApplyMaster(UIDList(Ref(pages_[0])), master_), kSuccess);
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(masterFrames_[0])), kInvalidUID, false), kSuccess);
    ApplyMasterAndRelink({pages_[0]}, masterB_);
    EXPECT_TRUE(db_->IsValidUID(pageFrame_));
    EXPECT_TRUE(Manager()->IsOrphanItem(Ref(pageFrame_)));
    EXPECT_EQ(TextOf(story_), Units(10) + u"\r");
}

TEST_F(ThreadMasterFramesTest, ARefusedLinkKeepsTheOldFrameAndItsText) {
    Build();
    AddMasterB();
    ASSERT_EQ(Insert(story_, 0, Units(15)), kSuccess);
    CommandFaultInjector faults;
    ASSERT_TRUE(faults.FailNth(kLinkTextFramesCmdBoss, 1, kFailure));
    ApplyMasterAndRelink({pages_[0]}, masterB_);
    EXPECT_EQ(faults.Injected(), 1);
    EXPECT_TRUE(db_->IsValidUID(pageFrame_)) << "the old frame stays";
    EXPECT_TRUE(db_->IsValidUID(story_));
    EXPECT_EQ(TextOf(story_), Units(15) + u"\r");
    EXPECT_TRUE(Manager()->IsOrphanItem(Ref(pageFrame_)));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(ThreadMasterFramesTest, AnOverrideOthersCameFromIsMarkedOrphanAndKept) {
    Build(2);
    // Page 2's override list names page 1's frame as the master item of one of its items (as
    // a damaged or odd document may): page 1's frame has overrides made of it.
    DocumentBuilder layout(db_);
    const UID copy = layout.AddRectangle(layout.SpreadLayer(spreads_[1]), OnPage(pages_[1], 150, 150, 10, 10));
    InterfacePtr<IMasterOverrideList> list(db_, pages_[1]);
    list->AddOverride(pageFrame_, copy);
    ASSERT_TRUE(MasterLinkHasEntries(Ref(pageFrame_)));
    std::vector<PageThreadRecord> records;
    RememberPageThreadFrames(UIDList(Ref(pages_[0])), &records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].frames, UIDList(Ref(pageFrame_)));
    EXPECT_TRUE(Manager()->IsOrphanItem(Ref(pageFrame_)));
    AddMasterB();
    ASSERT_EQ(MasterCmds::ApplyMaster(UIDList(Ref(pages_[0])), masterB_), kSuccess);
    int32_t busy = 0;
    OverrideThreadMasterFrames(UIDList(Ref(pages_[0])), &records, &busy);
    EXPECT_TRUE(db_->IsValidUID(pageFrame_)) << "the relink pass keeps the orphan";
}

TEST_F(ThreadMasterFramesTest, ChangedMasterItemsCollectThePagesThatShowThem) {
    Build(2);
    AddMasterB();
    UIDList pending(db_);
    pending.push_back(pages_[0]);
    CollectPagesOfChangedMasters(UIDList(Ref(masterFrames_[0])), &pending);
    EXPECT_EQ(pending, ([&] {
                  UIDList want(db_);
                  want.push_back(pages_[0]);
                  want.push_back(pages_[1]);
                  return want;
              }()));
    // Items of no thread, and page items, collect nothing.
    UIDList none(db_);
    CollectPagesOfChangedMasters(UIDList(Ref(pageFrame_)), &none);
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(masterBFrame_)), kInvalidUID, false), kSuccess);
    CollectPagesOfChangedMasters(UIDList(Ref(masterBFrame_)), &none);
    EXPECT_TRUE(none.empty());
}

TEST_F(ThreadMasterFramesTest, NewDocumentPagesGetADefaultThreadFrameInsideTheirMargins) {
    Build(2);
    // The master's frames are no default-thread frames: each page gets one, and the default
    // thread is made.
    InterfacePtr<IMargins> margins(db_, pages_[1]);
    margins->SetMargins(10, 20, 30, 40);
    ASSERT_EQ(TextThreadUtils::GetDefaultThread(db_), kInvalidUID);
    UIDList spreads(db_);
    for (UID spread : spreads_) spreads.push_back(spread);
    CreateDefaultThreadFrames(db_, spreads);
    const UID defaultThread = TextThreadUtils::GetDefaultThread(db_);
    ASSERT_NE(defaultThread, kInvalidUID);
    for (UID page : pages_) EXPECT_TRUE(Manager()->PageHasThreadFrame(page, defaultThread));
    UIDList onPage2(db_);
    Manager()->CollectThreadFramesOnPage(pages_[1], &onPage2, defaultThread);
    ASSERT_EQ(onPage2.size(), 1u);
    InterfacePtr<IGeometry> geometry(db_, onPage2[0]);
    InterfacePtr<ITransform> toSpread(db_, onPage2[0]);
    const PMRect expected = OnPage(pages_[1], 10, 20, 200 - 40, 200 - 60);
    const PMPoint topLeft =
        toSpread->GetInnerToParentMatrix().Transform(PMPoint(geometry->GetInnerBounds().Left(), geometry->GetInnerBounds().Top()));
    EXPECT_NEAR(topLeft.x, expected.Left(), 1e-6);
    EXPECT_NEAR(topLeft.y, expected.Top(), 1e-6);
    EXPECT_NEAR(geometry->GetInnerBounds().Right() - geometry->GetInnerBounds().Left(), 160, 1e-6);
    EXPECT_NEAR(geometry->GetInnerBounds().Bottom() - geometry->GetInnerBounds().Top(), 140, 1e-6);
    // A second pass finds them there and makes none.
    CommandRecorder recorder;
    CreateDefaultThreadFrames(db_, spreads);
    EXPECT_EQ(Count(recorder.Classes(), kNewFrameCmdBoss), 0);
}

TEST_F(ThreadMasterFramesTest, MasterStoriesInAThreadCarryTheMasterStoryFlag) {
    Build();
    const UID masterStory = StoryOf(masterFrames_[0]);
    ASSERT_EQ(TextThreadUtils::SetFrameListThreadAndFlag(Ref(masterStory), thread_), kSuccess);
    EXPECT_TRUE(TextThreadUtils::GetMasterStoryFlag(Ref(masterStory)));
    ASSERT_EQ(TextThreadUtils::SetFrameListThreadAndFlag(Ref(masterStory), kInvalidUID), kSuccess);
    EXPECT_FALSE(TextThreadUtils::GetMasterStoryFlag(Ref(masterStory)));
    // A page story keeps the flag false.
    ASSERT_EQ(TextThreadUtils::SetFrameListThreadAndFlag(Ref(story_), thread_), kSuccess);
    EXPECT_FALSE(TextThreadUtils::GetMasterStoryFlag(Ref(story_)));
    EXPECT_EQ(TextThreadUtils::SetMasterStoryFlag(Ref(pages_[0]), true), kFailure) << "no frame list";
    EXPECT_FALSE(TextThreadUtils::GetMasterStoryFlag(Ref(pages_[0])));
    // The threaded master item behind a page story.
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(masterStory), thread_, false), kSuccess);
    InterfacePtr<ITextModel> model(db_, story_);
    EXPECT_TRUE(TextThreadUtils::HasThreadedMasterItem(model.get()));
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(masterStory), kInvalidUID, false), kSuccess);
    EXPECT_FALSE(TextThreadUtils::HasThreadedMasterItem(model.get()));
}

TEST_F(ThreadMasterFramesTest, TheLastFrameCommandRecomposesTheStory) {
    Build();
    ASSERT_EQ(TextStories::Insert(db_, story_, 0, Units(10)), kSuccess);
    InterfacePtr<ITextFrameList> list(db_, story_);
    ASSERT_GE(list->GetFirstDamagedParcel(), 0);
    CommandRecorder recorder;
    Manager()->ProcessLastFrameCommand(list.get());
    EXPECT_EQ(list->GetFirstDamagedParcel(), -1);
    ASSERT_EQ(recorder.Commands().size(), 1u);
    EXPECT_EQ(recorder.Commands()[0].cls, kRecomposeCmdBoss);
    EXPECT_EQ(recorder.Commands()[0].undoability, ICommand::kAutoUndo);
}

TEST(UIDPairVectorTest, FindsTheFirstPairOfAUID) {
    UIDPairVector pairs;
    EXPECT_EQ(pairs.Find(UID(1)), -1);
    pairs.Append(UID(1), UID(10));
    pairs.Append(UID(2), UID(20));
    pairs.Append(UID(1), UID(30));
    EXPECT_EQ(pairs.Find(UID(1)), 0);
    EXPECT_EQ(pairs.Find(UID(2)), 1);
    EXPECT_EQ(pairs.Find(UID(3)), -1);
    pairs[0].second = UID(11);
    EXPECT_EQ(pairs[0].second, UID(11));
    EXPECT_EQ(pairs.Count(), 3);
}

}  // namespace
