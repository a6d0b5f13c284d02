// The autoflow page-add loop run directly on a story: where pages go in each mode, the masters
// and frames they get, the progress texts, the stall rules and the bounds of a run.
#include "textflow/plugin/autoflow_page_add.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/layout/hierarchy.h"
#include "host/testing/command_recorder.h"
#include "host/testing/fuzz_seeds.h"
#include "tests/textflow/plugin/thread_flow_fixture.h"
#include "textflow/plugin/autoflow_progress.h"

namespace {

class AutoflowPageAddTest : public ThreadFlowFixture {
protected:
    void TearDown() override {
        Autoflow::SetPageLimitForTesting(0);
        ThreadFlowFixture::TearDown();
    }
    // The indexes (in the document's page list) of the pages the story's frames lie on.
    std::vector<int32_t> FramePageIndexes(UID story) const {
        InterfacePtr<IPageList> pages(db_, db_->GetRootUID());
        std::vector<int32_t> out;
        for (int32_t i = 0; i < FrameCount(story); ++i) out.push_back(pages->GetPageIndex(PageOfFrame(story, i), 1));
        return out;
    }
    // The task texts of the autoflow bars (titled "Ombrex(tm)" over a text range).
    std::vector<std::string> AutoflowTaskTexts() {
        std::vector<std::string> out;
        for (const ProgressRecord& bar : ProgressBars())
            if (bar.title == "Ombrex(tm)" && bar.tasks == 0)
                for (const std::string& text : bar.taskTexts)
                    if (text.find(", adding page") != std::string::npos) out.push_back(text);
        return out;
    }
    void Flow(int32_t mode) { Autoflow::AutoFlowOversetStory(Ref(story_), mode, nullptr); }
};

TEST_F(AutoflowPageAddTest, SinglePagesGetOneOverrideLinkedInOrderPerPage) {
    Build();
    ASSERT_EQ(Insert(story_, 0, Units(99)), kSuccess);
    ASSERT_FALSE(Fits(story_));
    UIDRef last;
    Autoflow::AutoFlowOversetStory(Ref(story_), 1, &last);

    // Five frames of 20 units: four pages after page 1, each with its own spread.
    EXPECT_EQ(PageCount(), 5);
    EXPECT_TRUE(Fits(story_));
    EXPECT_EQ(FramePageIndexes(story_), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    for (int32_t i = 1; i < 5; ++i) {
        EXPECT_EQ(MasterSpreadOf(PageAt(i)), master_) << i;
        EXPECT_TRUE(Overrides(PageAt(i), masterFrames_[0])) << i;
    }
    EXPECT_EQ(last.GetUID(), PageAt(4));
    InterfacePtr<ISpreadList> spreads(db_, db_->GetRootUID());
    EXPECT_EQ(spreads->GetSpreadCount(), 5);
    EXPECT_EQ(TextOf(story_), Units(99) + u"\r") << "the new frames' own stories brought no text";
    EXPECT_EQ(AutoflowTaskTexts(),
              (std::vector<std::string>{"Autoflowing thread Body, adding page 1", "Autoflowing thread Body, adding page 2",
                                        "Autoflowing thread Body, adding page 3", "Autoflowing thread Body, adding page 4"}));
}

TEST_F(AutoflowPageAddTest, ModesPlaceThePagesAfterThePageTheSectionOrTheDocument) {
    struct Case {
        const char* name;
        int16_t mode;
        bool sectionAtThirdPage;
        std::vector<int32_t> framePages;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"after the page", 1, false, {0, 1, 2}, {"page 1", "page 2"}},
        {"end of section", 2, true, {0, 2, 3}, {"page 2", "page 3"}},
        {"end of section, one section", 2, false, {0, 3, 4}, {"page 3", "page 4"}},
        {"end of document, numbered by its section", 3, true, {0, 3, 4}, {"page 1", "page 2"}},
        {"unknown mode as end of section", 7, true, {0, 2, 3}, {"page 2", "page 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spreads_.clear(), pages_.clear(), masterPages_.clear(), masterFrames_.clear();
        db_ = Fresh(c.name);
        Build(3);
        // A section starting at the third page numbers it 1 again.
        if (c.sectionAtThirdPage) {
            ASSERT_EQ(PageCmds::SetSection(Ref(pages_[2]), 1), kSuccess);
        }
        ASSERT_EQ(Insert(story_, 0, Units(59)), kSuccess);
        host().Progress().Clear();
        Flow(c.mode);
        EXPECT_EQ(PageCount(), 5);
        EXPECT_TRUE(Fits(story_));
        EXPECT_EQ(FramePageIndexes(story_), c.framePages);
        std::vector<std::string> texts;
        for (const std::string& t : AutoflowTaskTexts()) texts.push_back(t.substr(t.rfind("page")));
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(AutoflowPageAddTest, FacingPagesTakeTheMasterPageOfTheirSideAndNewSpreads) {
    Build(1, 2);
    ASSERT_EQ(Insert(story_, 0, Units(79)), kSuccess);
    CommandRecorder recorder;
    Flow(1);
    EXPECT_EQ(PageCount(), 4);
    EXPECT_TRUE(Fits(story_));
    EXPECT_EQ(FramePageIndexes(story_), (std::vector<int32_t>{0, 1, 2, 3}));
    // Each page shows the master page of its side and overrides that page's frame.
    for (int32_t i = 0; i < 4; ++i) {
        InterfacePtr<IAppliedMaster> applied(db_, PageAt(i));
        const int32_t side = applied->GetMasterPageIndex(0);
        ASSERT_GE(side, 0);
        EXPECT_TRUE(Overrides(PageAt(i), masterFrames_[static_cast<std::size_t>(side)])) << i;
    }
    // Page 2 joins page 1's spread; page 3 starts a new spread, whose binding is set.
    InterfacePtr<ISpreadList> spreads(db_, db_->GetRootUID());
    EXPECT_EQ(spreads->GetSpreadCount(), 2);
    const auto classes = recorder.Classes();
    EXPECT_EQ(std::count(classes.begin(), classes.end(), kNewSpreadCmdBoss), 1);
    EXPECT_EQ(std::count(classes.begin(), classes.end(), kSetSpreadBindingCmdBoss), 1);
    for (const RecordedCommand& cmd : recorder.Commands())
        if (cmd.cls == kNewPageCmdBoss || cmd.cls == kNewSpreadCmdBoss) {
            EXPECT_EQ(cmd.undoability, ICommand::kAutoUndo);
        }
}

TEST_F(AutoflowPageAddTest, DefaultThreadStoriesLinkAfterThemselvesAndMakeNoDefault) {
    Build();
    // A document without a default thread: the loop makes none.
    EXPECT_EQ(TextThreadUtils::GetDefaultThread(db_), kInvalidUID);
    ASSERT_EQ(Insert(story_, 0, Units(39)), kSuccess);
    Flow(1);
    EXPECT_EQ(TextThreadUtils::GetDefaultThread(db_), kInvalidUID);
    InterfacePtr<ITextThreadList> threads(QueryThreadList(db_));
    EXPECT_EQ(threads->Count(), 1);

    // The default thread's story: the hint links the new frames after that very story, even
    // when another story of the thread comes first on its page.
    spreads_.clear(), pages_.clear(), masterPages_.clear(), masterFrames_.clear();
    db_ = Fresh("default");
    Build();
    const UID defaultThread = NewThread("Default", true);
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(masterFrames_[0])), defaultThread, false), kSuccess);
    const UID before = TextBuilder(db_).TextFrame(DocumentBuilder(db_).SpreadLayer(spreads_[0]),
                                                  OnPage(pages_[0], 100, 100, 60, 30));
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(before)), defaultThread, false), kSuccess);
    // The first story of the page in item order is the other one.
    DocumentBuilder layout(db_);
    ASSERT_TRUE(AttachChild(Ref(layout.SpreadLayer(spreads_[0])), before, 0));
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(story_), defaultThread, false), kSuccess);
    UID first;
    Manager()->FirstNonOrphanFrameList(&first, pages_[0], defaultThread);
    ASSERT_EQ(first, StoryOf(before));
    ASSERT_EQ(Insert(story_, 0, Units(39)), kSuccess);
    host().Progress().Clear();
    Flow(1);
    EXPECT_EQ(PageCount(), 2);
    EXPECT_EQ(FrameCount(story_), 2);
    EXPECT_EQ(FrameCount(StoryOf(before)), 1);
    EXPECT_TRUE(Fits(story_));
    EXPECT_EQ(AutoflowTaskTexts(), (std::vector<std::string>{"Autoflowing the default thread, adding page 1"}));
}

// When pages stop helping: the stall rules, a master without the thread, no master at all.
TEST_F(AutoflowPageAddTest, StallsAndMissingMastersEndTheLoop) {
    auto fresh = [&](const char* name) {
        spreads_.clear(), pages_.clear(), masterPages_.clear(), masterFrames_.clear();
        db_ = Fresh(name);
    };
    {
        SCOPED_TRACE("capacity 0: master frames too short for a line");
        Build(1, 1, 5, 30);
        ASSERT_EQ(Insert(story_, 0, Units(39)), kSuccess);
        Flow(1);
        EXPECT_EQ(PageCount(), 2) << "one page without progress, then the stop";
        EXPECT_EQ(FrameCount(story_), 2);
        EXPECT_FALSE(Fits(story_));
    }
    {
        SCOPED_TRACE("a page break at the overset point with facing pages");
        fresh("break");
        Build(1, 2, 5, 30);
        ASSERT_EQ(Insert(story_, 0, Units(19) + u"\r" + Units(10)), kSuccess);
        ASSERT_EQ(StartOnNextPage(story_, 20), kSuccess);
        EXPECT_TRUE(Autoflow::PageBreakAt(db_, story_, 20));
        EXPECT_FALSE(Autoflow::PageBreakAt(db_, story_, 10));
        Flow(1);
        EXPECT_EQ(PageCount(), 3) << "two pages without progress";
    }
    {
        SCOPED_TRACE("trailing empty frames on one more page");
        fresh("trailing");
        Build(2);
        // The second paragraph wants the next odd page: the frame on page 2 stays empty.
        std::vector<UID> made;
        ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterFrames_[0])), Ref(pages_[1]), &made), kSuccess);
        UIDList pair(db_);
        pair.push_back(TextBuilder(db_).ColumnItem(pageFrame_));
        pair.push_back(TextBuilder(db_).ColumnItem(made[0]));
        ASSERT_EQ(TextThreadUtils::LinkTextFrames(pair), kSuccess);
        ASSERT_EQ(Insert(story_, 0, Units(10) + u"\r" + Units(40)), kSuccess);
        ASSERT_EQ(StartOnNextPage(story_, 11, 4), kSuccess);
        ASSERT_FALSE(Fits(story_));
        EXPECT_EQ(Autoflow::TrailingEmptyPageChanges(db_, story_), 1);
        Flow(1);
        EXPECT_EQ(PageCount(), 2) << "the run starts stalled";
    }
    {
        SCOPED_TRACE("no thread frame on the master chain");
        fresh("nothread");
        Build();
        ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(masterFrames_[0])), kInvalidUID, false), kSuccess);
        ASSERT_EQ(Insert(story_, 0, Units(39)), kSuccess);
        Flow(1);
        EXPECT_EQ(PageCount(), 1);
        EXPECT_EQ(TextOf(story_), Units(39) + u"\r");
    }
    {
        SCOPED_TRACE("last page without master");
        fresh("nomaster");
        Build();
        ASSERT_EQ(MasterCmds::ApplyMaster(UIDList(Ref(pages_[0])), kInvalidUID), kSuccess);
        ASSERT_EQ(Insert(story_, 0, Units(39)), kSuccess);
        Flow(1);
        EXPECT_EQ(PageCount(), 1);
        EXPECT_EQ(TextOf(story_), Units(39) + u"\r");
    }
}

// A new page can move the text end back: frames linked out of page order (page 1, page 3,
// then page 2) with a paragraph that must start on an odd page. Page 3's frame takes it until
// the page added after page 2 makes that page the fourth; the paragraph then starts in the new
// frame alone, and the text ends 20 units earlier than before the round: a stall, which ends
// a run that allows one.
TEST_F(AutoflowPageAddTest, ATextEndMovedBackCountsAsAStall) {
    Build(3);
    std::vector<UID> onThree, onTwo;
    ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterFrames_[0])), Ref(pages_[2]), &onThree), kSuccess);
    ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterFrames_[0])), Ref(pages_[1]), &onTwo), kSuccess);
    const UID columns[] = {TextBuilder(db_).ColumnItem(pageFrame_), TextBuilder(db_).ColumnItem(onThree[0]),
                           TextBuilder(db_).ColumnItem(onTwo[0])};
    for (int i = 0; i < 2; ++i) {
        UIDList pair(db_);
        pair.push_back(columns[i]);
        pair.push_back(columns[i + 1]);
        ASSERT_EQ(TextThreadUtils::LinkTextFrames(pair), kSuccess) << i;
    }
    ASSERT_EQ(Insert(story_, 0, Units(10) + u"\r" + Units(60)), kSuccess);
    ASSERT_EQ(StartOnNextPage(story_, 11, 4), kSuccess);
    InterfacePtr<ITextFrameList> list(db_, story_);
    const auto textEnd = [&] {
        (void)TextFrames::ComposedEnd(db_, story_);
        InterfacePtr<ITextFrameColumn> last(db_, list->GetNthFrameUID(list->GetFrameCount() - 1));
        return last->TextStart() + last->TextSpan();
    };
    ASSERT_EQ(textEnd(), 51);
    ASSERT_FALSE(Autoflow::PageBreakAt(db_, story_, 51)) << "one stall allowed";

    Flow(1);
    EXPECT_EQ(PageCount(), 4) << "the round that moved the text end back was the last";
    EXPECT_EQ(FrameCount(story_), 4);
    EXPECT_EQ(FramePageIndexes(story_), (std::vector<int32_t>{0, 3, 1, 2}));
    EXPECT_EQ(textEnd(), 31);
    EXPECT_FALSE(Fits(story_));
    EXPECT_EQ(TextOf(story_), Units(10) + u"\r" + Units(60) + u"\r");
}

// A run adds at most twice the pages the story needs by what the first page took: 1,000 units
// overset, 100 on the first new page, then a paragraph of 10 units on each page.
TEST_F(AutoflowPageAddTest, ARunStopsAtTwiceThePagesItsTextNeeds) {
    Build(1, 1, 150);
    std::u16string text = Units(99) + u"\r" + Units(99, u'y');
    for (int i = 0; i < 90; ++i) text += u"\r" + Units(9, u'z');
    ASSERT_EQ(Insert(story_, 0, text), kSuccess);
    for (int i = 0; i < 90; ++i) ASSERT_EQ(StartOnNextPage(story_, 200 + 10 * i), kSuccess);
    InterfacePtr<ITextModel> model(db_, story_);
    ASSERT_EQ(model->GetNthThreadLength(0) - TextFrames::ComposedEnd(db_, story_), 1000);
    Flow(1);
    EXPECT_EQ(PageCount(), 1 + 20);
    EXPECT_FALSE(Fits(story_));
}

TEST_F(AutoflowPageAddTest, ThePageLimitBoundsARun) {
    Build();
    ASSERT_EQ(Insert(story_, 0, Units(199)), kSuccess);
    Autoflow::SetPageLimitForTesting(3);
    Flow(1);
    EXPECT_EQ(PageCount(), 4);
    EXPECT_FALSE(Fits(story_));
}

TEST_F(AutoflowPageAddTest, ACancelEndsTheRunAfterTheRoundInProgress) {
    Build();
    ASSERT_EQ(Insert(story_, 0, Units(199)), kSuccess);
    // The loop's bar sets its position once a round: the third update is round 3's.
    CancelProgressAtUpdate(3);
    Flow(1);
    EXPECT_EQ(PageCount(), 1 + 3);
    EXPECT_EQ(FrameCount(story_), 4);
}

TEST_F(AutoflowPageAddTest, ARefusedNewPageEndsTheRunKeepingThePagesAdded) {
    Build();
    ASSERT_EQ(Insert(story_, 0, Units(99)), kSuccess);
    CommandFaultInjector faults;
    ASSERT_TRUE(faults.FailNth(kNewPageCmdBoss, 2, kFailure));
    Flow(1);
    EXPECT_EQ(PageCount(), 2);
    EXPECT_EQ(FrameCount(story_), 2);
    EXPECT_EQ(TextOf(story_), Units(99) + u"\r");
}

TEST_F(AutoflowPageAddTest, RunAutoflowSkipsModeZeroAndStoriesAwaitingComposition) {
    Build();
    ASSERT_EQ(Insert(story_, 0, Units(39)), kSuccess);
    ASSERT_FALSE(Fits(story_));
    Manager()->AddRemovePending(thread_, true);
    SetMode(0);
    Autoflow::RunAutoflowOver(db_, {story_});
    EXPECT_EQ(PageCount(), 1);
    EXPECT_TRUE(Manager()->IsPending(thread_));

    SetMode(1);
    // An edit leaves the story awaiting composition: it waits, its thread stays pending.
    ASSERT_EQ(TextStories::Insert(db_, story_, 0, u"x"), kSuccess);
    Autoflow::RunAutoflowOver(db_, {story_});
    EXPECT_EQ(PageCount(), 1);
    EXPECT_TRUE(Manager()->IsPending(thread_));

    (void)Fits(story_);  // composes
    Autoflow::RunAutoflowOver(db_, {story_, UID(999999)});
    EXPECT_EQ(PageCount(), 2);
    EXPECT_TRUE(Fits(story_));
    EXPECT_FALSE(Manager()->IsPending(thread_));
}

// The thread fixtures saved and opened again (they are the seeds of autoflow_fuzz): threads,
// stories and the mode are read back, and a further overflow flows on.
TEST_F(AutoflowPageAddTest, SavedThreadDocumentsFlowOnAfterOpening) {
    struct Case {
        const char* seed;
        int32_t pagesPerSpread;
        bool section, basedOn, grouped;
    };
    const std::vector<Case> cases = {
        {"single_pages.vcd", 1, false, false, false},
        {"facing_pages.vcd", 2, false, false, false},
        {"two_sections.vcd", 1, true, false, false},
        {"masters_based_on_masters.vcd", 1, false, true, false},
        {"grouped_master_frames.vcd", 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        spreads_.clear(), pages_.clear(), masterPages_.clear(), masterFrames_.clear();
        db_ = Fresh(c.seed);
        Build(2, c.pagesPerSpread);
        DocumentBuilder layout(db_);
        if (c.section) {
            ASSERT_EQ(PageCmds::SetSection(Ref(pages_[1]), 5), kSuccess);
        }
        if (c.basedOn) {
            const UID top = layout.AddMasterSpread("B", "Base", c.pagesPerSpread, 200, 200);
            layout.BaseMasterOn(master_, top);
        }
        if (c.grouped) {
            const UID other = TextBuilder(db_).TextFrame(layout.SpreadLayer(master_), OnPage(masterPages_[0], 100, 100, 60, 30));
            layout.AddGroup(layout.SpreadLayer(master_), {other});
        }
        SetMode(1);
        ASSERT_EQ(Insert(story_, 0, Units(50)), kSuccess);
        const std::filesystem::path file = Sandbox() / c.seed;
        ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
        (void)UpdateFuzzSeedIfAsked(file, std::string("autoflow/") + c.seed);
        ASSERT_EQ(CloseDocument(db_), kSuccess);

        db_ = OpenDocument(file);
        ASSERT_NE(db_, nullptr);
        EXPECT_EQ(ThreadOfFrameList(db_, story_), thread_);
        InterfacePtr<ITextThreadList> threads(QueryThreadList(db_));
        EXPECT_EQ(threads->UIDAt(0), thread_);
        EXPECT_EQ(TextOf(story_), Units(50) + u"\r");
        const int32_t pages = PageCount();
        // The pass runs on stories composed through their last frame, as reported overset.
        ASSERT_FALSE(Fits(story_));
        Autoflow::RunAutoflowOver(db_, {story_});
        EXPECT_EQ(PageCount(), pages + 2);
        EXPECT_TRUE(Fits(story_));
        EXPECT_EQ(TextOf(story_), Units(50) + u"\r");
        ASSERT_EQ(CloseDocument(db_), kSuccess);
    }
}

TEST_F(AutoflowPageAddTest, TheRangeBarDropsPositionsOnceCancelled) {
    CancelProgressAtUpdate(2);
    {
        ObRangeProgressBar bar(PMString("t"), 0, 10, false, false);
        for (int32_t p = 1; p <= 4; ++p) bar.SetPosition(p);
        EXPECT_TRUE(bar.WasCancelled());
    }
    ASSERT_FALSE(ProgressBars().empty());
    EXPECT_EQ(ProgressBars().back().positions, (std::vector<int32_t>{1, 2}));
}

}  // namespace
