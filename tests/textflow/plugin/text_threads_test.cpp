// The text-thread model: the thread list, the default thread, and the manager's page queries.
#include "host/layout/hierarchy.h"
#include "tests/textflow/plugin/ombrex_fixture.h"

namespace {

// Checks thread bookkeeping from two sides: the list, which holds threads by index, name and UID,
// and the manager, which goes from a page item to its story and from there to a thread. The page
// tests create a thread, place frames, join the frames' stories to the thread and then query, in
// that order because each step needs UIDs from the one before. Membership belongs to the story,
// not the frame, so setup goes through StoryOf and frames that share a story share its thread.
class TextThreadsTest : public OmbrexFixture {
protected:
    // Gives a story a thread outside any command sequence of the test.
    void Join(UID story, UID thread) { ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(story), thread, false), kSuccess); }
};

TEST_F(TextThreadsTest, TheDefaultThreadIsMadeOnceAndHeldApartFromTheList) {
    InterfacePtr<ITextThreadList> threads(Threads());
    ASSERT_TRUE(threads);
    EXPECT_EQ(threads->Count(), 0);
    // Reading the default does not create it; it stays kInvalidUID until GetOrCreateDefaultThread
    // runs.
    EXPECT_EQ(threads->GetDefault(), kInvalidUID);

    const UID made = Manager()->GetOrCreateDefaultThread();
    ASSERT_NE(made, kInvalidUID);
    EXPECT_EQ(NameOf(made), "Default Thread");
    EXPECT_EQ(threads->GetDefault(), made);
    EXPECT_EQ(threads->Count(), 0);
    EXPECT_EQ(Manager()->GetOrCreateDefaultThread(), made);
    // Two calls leave one undo entry, so the second call only looked the thread up.
    EXPECT_EQ(UndoNames(db_), std::vector<std::string>{"New Text Thread"});
}

TEST_F(TextThreadsTest, ListQueriesAnswerByIndexNameAndUID) {
    const UID a = NewThread("Body"), b = NewThread("body"), c = NewThread("Side");
    InterfacePtr<ITextThreadList> threads(Threads());
    ASSERT_EQ(threads->Count(), 3);
    // Matching ignores case: "Body" at 0 and "body" at 1 both fit "BODY", and the answer is 1.
    EXPECT_EQ(threads->IndexOfName(PMString("BODY")), 1) << "the last match wins";
    EXPECT_EQ(threads->IndexOfName(PMString("")), -1);
    EXPECT_EQ(threads->IndexOfName(PMString("None")), -1);
    EXPECT_EQ(threads->IndexOfUID(c), 2);
    // With three threads the valid indexes are 0 to 2, so these are the nearest values outside at
    // each end.
    for (int32_t outside : {-1, 3}) {
        EXPECT_EQ(threads->UIDAt(outside), kInvalidUID);
        InterfacePtr<ITextThreadData> none(threads->QueryThreadDataAt(outside));
        EXPECT_FALSE(none);
    }
    InterfacePtr<ITextThreadData> first(threads->QueryThreadDataAt(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetName().GetUTF8String(), "Body");

    // Changes outside a command only to see which of them mark the document.
    static_cast<DataBase*>(db_)->SetModified(false);
    // Thread a is already listed and UID 999 never was, so both calls must leave the list as it
    // is.
    threads->AppendIfAbsent(a);
    threads->Remove(UID(999));
    EXPECT_FALSE(db_->IsModified()) << "nothing changed, nothing marked";
    threads->Remove(b);
    EXPECT_TRUE(db_->IsModified());
    EXPECT_EQ(threads->UIDAt(0), a);
    // Removal closes the gap: c moves from index 2 to 1, so an index kept across a Remove can go
    // stale.
    EXPECT_EQ(threads->UIDAt(1), c);
}

TEST_F(TextThreadsTest, ThreadOfItemsFramesAndPages) {
    const UID t = NewThread("T"), other = NewThread("U");
    const UID frame = Frame(pages_[0], 10), plain = Frame(pages_[0], 200), loose = Frame(pages_[1], 10);
    Join(StoryOf(frame), t);
    Join(StoryOf(loose), other);
    InterfacePtr<ITextThreadManager> manager(Manager());
    const UID column = TextBuilder(db_).ColumnItem(frame);
    EXPECT_EQ(manager->GetFrameListOfItem(Ref(frame)), StoryOf(frame));
    EXPECT_EQ(manager->GetFrameListOfItem(Ref(column)), StoryOf(frame)) << "the text frame itself";
    EXPECT_EQ(manager->GetFrameListOfItem(Ref(pages_[0])), kInvalidUID);
    EXPECT_EQ(manager->GetThreadOfItem(Ref(frame)), t);
    EXPECT_EQ(manager->GetThreadOfItem(Ref(plain)), kInvalidUID);
    EXPECT_TRUE(manager->IsTextFrameItem(Ref(plain)));
    EXPECT_TRUE(manager->PageHasThreadFrame(pages_[0], t));
    // Page 0 also holds plain, a frame of no thread, and the query for kInvalidUID answers true.
    EXPECT_TRUE(manager->PageHasThreadFrame(pages_[0], kInvalidUID));
    EXPECT_FALSE(manager->PageHasThreadFrame(pages_[0], other));
    std::vector<UID> found;
    manager->CollectThreadsOnPage(&found, Ref(pages_[0]));
    // Results are appended, so t from the first page survives the second call. The threadless
    // plain frame adds no kInvalidUID entry.
    manager->CollectThreadsOnPage(&found, Ref(pages_[1]));
    EXPECT_EQ(found, (std::vector<UID>{t, other}));
}

TEST_F(TextThreadsTest, AGroupHoldingAThreadFrameCounts) {
    const UID t = NewThread("T");
    const UID inner = Frame(pages_[0], 10), beside = Frame(pages_[0], 120);
    Join(StoryOf(inner), t);
    // Both frames now sit inside the group, so the page queries have to look below the top-level
    // items to find inner.
    const UID group = DocumentBuilder(db_).AddGroup(layer_, {inner, beside});
    ASSERT_NE(group, kInvalidUID);
    EXPECT_TRUE(Manager()->PageHasThreadFrame(pages_[0], t));
    UIDList frames;
    Manager()->CollectThreadFramesOnPage(pages_[0], &frames, t);
    EXPECT_EQ(std::vector<UID>(frames.begin(), frames.end()), std::vector<UID>{inner});
    EXPECT_EQ(TextThreadUtils::FindThreadFrameList(Ref(group), t), Ref(StoryOf(inner)));
}

TEST_F(TextThreadsTest, AStorysFramesAreCollectedTogetherInFlowOrder) {
    const UID t = NewThread("T");
    // Item order on the page: the story's second frame, another story, its first frame.
    const UID second = Frame(pages_[0], 10);
    const UID middle = Frame(pages_[0], 150);
    const UID first = Frame(pages_[0], 300);
    const UID story = StoryOf(second);
    InterfacePtr<ITextFrameList> list(db_, story);
    const UID firstColumn = TextBuilder(db_).ColumnItem(first);
    // The frame at 300 becomes the story's first frame.
    list->SetFrames({firstColumn, TextBuilder(db_).ColumnItem(second)});
    // The link is held on both sides: the list names its columns and the column names its story,
    // so both are set.
    InterfacePtr<ITextFrameColumn> moved(db_, firstColumn);
    moved->SetStoryUID(story);
    Join(story, t);
    Join(StoryOf(middle), t);

    UIDList frames;
    Manager()->CollectThreadFramesOnPage(pages_[0], &frames, t);
    // The walk meets second first, which brings in its whole story as first, second; middle
    // follows. Plain item order would give second, middle, first.
    EXPECT_EQ(std::vector<UID>(frames.begin(), frames.end()), (std::vector<UID>{first, second, middle}));
}

TEST_F(TextThreadsTest, FirstNonOrphanStorySkipsOrphans) {
    const UID t = NewThread("T");
    // The orphan is placed before kept, so a search that failed to skip it would return the
    // orphan's story.
    const UID orphan = Frame(pages_[0], 10), kept = Frame(pages_[0], 200);
    Join(StoryOf(orphan), t);
    Join(StoryOf(kept), t);
    ASSERT_EQ(TextThreadUtils::SetFrameListOrphan(Ref(StoryOf(orphan)), true), kSuccess);
    UID found;
    Manager()->FirstNonOrphanFrameList(&found, pages_[0], t);
    EXPECT_EQ(found, StoryOf(kept));
    // found still holds the last result, so this also shows that a search without a match
    // overwrites it with kInvalidUID.
    Manager()->FirstNonOrphanFrameList(&found, pages_[0], kInvalidUID);
    EXPECT_EQ(found, kInvalidUID);
    EXPECT_TRUE(Manager()->IsOrphanItem(Ref(orphan)));
    EXPECT_FALSE(Manager()->IsOrphanItem(Ref(kept)));
}

TEST_F(TextThreadsTest, PendingThreadsAreKeptWithoutRepeats) {
    InterfacePtr<ITextThreadManager> manager(Manager());
    manager->AddRemovePending(UID(7), true);
    manager->AddRemovePending(UID(7), true);
    EXPECT_TRUE(manager->IsPending(UID(7)));
    // One removal undoes two additions, which a list holding repeats would not do.
    manager->AddRemovePending(UID(7), false);
    EXPECT_FALSE(manager->IsPending(UID(7)));
    EXPECT_EQ(manager->PassThroughUID(UID(12)), UID(12));
}

}  // namespace
