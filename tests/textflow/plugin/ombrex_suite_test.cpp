// The text-flow selection suite through the active selection: layout selections of one or
// several stories, text selections, no and several concrete suites, the host's veto, and
// assigning the selection's story to a thread as one undo step.
#include "textflow/plugin/ombrex_suite.h"

#include <string>
#include <vector>

#include "host/testing/focus_builder.h"
#include "tests/textflow/plugin/ombrex_fixture.h"

namespace {

// Each test puts something into the active selection, fetches the selection suite from it and
// compares the suite's answers with a short string of words. The shared setup supplies a story for
// each situation: one over two linked frames that is threaded and orphaned, one on the second page
// without a thread, and one on a master page, plus a rectangle that holds no text. Selections are
// made before the suite is queried, and loops that switch between selection kinds deselect first,
// so one case does not leak into the next.
class OmbrexSuiteTest : public OmbrexFixture {
protected:
    void SetUp() override {
        OmbrexFixture::SetUp();
        // A fatal failure inside the base SetUp only returns from that function, so without this
        // check the lines below would run on a half-built document.
        if (HasFatalFailure()) return;
        body_ = NewThread("Body");
        // Story A: two linked frames on the first page, in Body and orphaned.
        a1_ = Frame(pages_[0], 0);
        // Passing the first frame's story links the new frame into it. Without that argument Frame
        // gives the new frame a story of its own, and the two-frame cases would become two-story
        // cases.
        a2_ = Frame(pages_[0], 200, StoryOf(a1_));
        storyA_ = StoryOf(a1_);
        ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(storyA_), body_, false), kSuccess);
        ASSERT_EQ(TextThreadUtils::SetFrameListOrphan(Ref(storyA_), true), kSuccess);
        b_ = Frame(pages_[1], 0);
        rect_ = DocumentBuilder(db_).AddRectangle(layer_, OnPage(pages_[0], 300, 300));
        m_ = Frame(masterPage_, 0);
        storyM_ = StoryOf(m_);
    }

    // Queried from the active selection at each call, so a suite fetched after a selection change
    // belongs to the new selection.
    static InterfacePtr<IOmbrexSuite> Suite() { return InterfacePtr<IOmbrexSuite>(ActiveSelection(), kOmbrexSuiteIID); }
    void SelectItems(const std::vector<UID>& uids) const {
        UIDList items(db_);
        for (UID uid : uids) items.push_back(uid);
        ActiveSelection()->SelectLayoutItems(items);
    }
    // One character at the start is enough, since the suite's answers concern the whole story. The
    // result is returned so that callers can stop when the selection fails.
    bool SelectStory(UID story) const { return SelectText(db_, story, 0, 1); }

    // The abstract suite's answers, naming only what is true: "threadable thread=Body orphan
    // assignable master manager".
    std::string Answers() const {
        InterfacePtr<IOmbrexSuite> suite = Suite();
        std::string out;
        // Words are joined in the order of the calls below, so an expected string must keep that
        // order: threadable, thread, orphan, assignable, master, manager.
        const auto add = [&](bool on, const std::string& word) {
            if (!on) return;
            if (!out.empty()) out += ' ';
            out += word;
        };
        // A junk start value proves that the suite writes its answer even when there is no thread.
        // If the call left it alone, a "thread=" word would turn up and the comparison would fail.
        UID thread(12345);
        suite->GetSelectionThread(&thread);
        InterfacePtr<ITextThreadManager> manager(suite->QueryThreadManager());
        add(suite->HasThreadableSelection(), "threadable");
        add(thread != kInvalidUID, "thread=" + NameOf(thread));
        add(suite->IsSelectionOrphan(), "orphan");
        add(suite->CanAssignThread(), "assignable");
        add(suite->IsSelectionOnMasterSpread(), "master");
        add(manager != nullptr, "manager");
        // The string only says that a manager exists, so its identity is checked here.
        if (manager) {
            EXPECT_EQ(manager.get(), Manager().get()) << "the document's thread manager";
        }
        return out;
    }

    UID body_, a1_, a2_, storyA_, b_, rect_, m_, storyM_;
};

// Items count as one text target only if each of them shows the same story. {a1_, a2_} qualifies
// in either order, while {a1_, b_} spans two stories and {rect_, a1_} has an item without text, so
// both keep only the manager.
TEST_F(OmbrexSuiteTest, ALayoutSelectionResolvesWhenAllItsItemsShowOneStory) {
    const struct {
        const char* name;
        std::vector<UID> items;
        const char* answers;
    } cases[] = {
        {"two linked frames", {a1_, a2_}, "threadable thread=Body orphan manager"},
        {"the same, last first", {a2_, a1_}, "threadable thread=Body orphan manager"},
        {"one frame", {b_}, "threadable manager"},
        {"frames of two stories", {a1_, b_}, "manager"},
        {"text frame and rectangle", {rect_, a1_}, "manager"},
        {"items without text", {rect_}, "manager"},
        {"one frame on a master page", {m_}, "threadable assignable master manager"},
    };
    for (const auto& c : cases) {
        SelectItems(c.items);
        EXPECT_EQ(Answers(), c.answers) << c.name;
        EXPECT_FALSE(Suite()->IsSelectionFrame(Ref(storyA_))) << c.name << ": a layout selection names no frame list";
        InterfacePtr<ITextFrameList> common(OmbrexSuiteHelpers::CommonFrameListOfItems(ActiveSelection()->GetLayoutItems()));
        // The helper's expected result is read off the answer string: a case that starts with
        // "threadable" must yield a common frame list, and a case with only "manager" must yield
        // null.
        const bool threadable = std::string(c.answers).starts_with("threadable");
        EXPECT_EQ(common != nullptr, threadable) << c.name;
        if (common) {
            // Comparing with the first item is enough, because a common list means that all items
            // show that story.
            EXPECT_EQ(::GetUID(common.get()), StoryOf(c.items.front())) << c.name;
        }
    }
}

// Text is threadable even before a story is chosen and even when the story has no frames. The
// thread manager needs a story, though: the case with nothing selected has no "manager" word.
TEST_F(OmbrexSuiteTest, ATextSelectionIsAlwaysThreadable) {
    const UID frameless = TextBuilder(db_).Story(u"no frames");
    const struct {
        const char* name;
        UID story;  // kInvalidUID: the text kind with nothing selected yet
        const char* answers;
    } cases[] = {
        {"nothing selected yet", kInvalidUID, "threadable"},
        {"a story of two frames", storyA_, "threadable thread=Body orphan manager"},
        {"a story on a master page", storyM_, "threadable assignable master manager"},
        {"a story without frames", frameless, "threadable manager"},
    };
    for (const auto& c : cases) {
        InterfacePtr<ISelectionManager> manager = ActiveSelection();
        manager->Deselect();
        // Enters the text kind without choosing any text, which is the state the first case tests
        // as it stands.
        manager->SwitchToTextSelection(0);
        if (c.story != kInvalidUID) {
            ASSERT_TRUE(SelectStory(c.story)) << c.name;
        }
        EXPECT_EQ(Answers(), c.answers) << c.name;
        InterfacePtr<IOmbrexSuite> suite = Suite();
        // The suite recognises the selected story's own frame list only. The three checks after it
        // vary one part at a time: a frame's UID, another story, and the right UID without a
        // database.
        EXPECT_EQ(suite->IsSelectionFrame(Ref(c.story)), c.story != kInvalidUID) << c.name;
        EXPECT_FALSE(suite->IsSelectionFrame(Ref(b_))) << c.name << ": a frame, not its frame list";
        EXPECT_FALSE(suite->IsSelectionFrame(Ref(StoryOf(b_)))) << c.name << ": another story";
        EXPECT_FALSE(suite->IsSelectionFrame(UIDRef(nullptr, c.story))) << c.name << ": no database";
        if (c.story == kInvalidUID) {
            EXPECT_EQ(suite->AssignSelectionToThread(body_), kFailure) << c.name;
        }
    }
}

// With no concrete suite, or with two, the single-target answers fall away and two queries are
// combined. The master query needs agreement from all, so no suite at all gives true and one item
// on a page gives false. The frame-list query needs just one suite that says yes.
TEST_F(OmbrexSuiteTest, WithoutOneConcreteSuiteOnlyTheMasterAndFrameQueriesCombine) {
    const struct {
        const char* name;
        UID story;                // selected text; kInvalidUID for kind none
        std::vector<UID> items;   // selected beside the text
        bool master;
    } cases[] = {
        {"no concrete suite", kInvalidUID, {}, true},
        {"text and items all on the master", storyM_, {m_}, true},
        {"text on the master, items on a page", storyM_, {a1_}, false},
        {"text on a page, items on the master", storyA_, {m_}, false},
    };
    for (const auto& c : cases) {
        InterfacePtr<ISelectionManager> manager = ActiveSelection();
        manager->Deselect();
        if (c.story != kInvalidUID) {
            ASSERT_TRUE(SelectStory(c.story)) << c.name;
            UIDList items(db_);
            for (UID uid : c.items) items.push_back(uid);
            // Adds layout items while the text stays selected, which is how two concrete suites
            // come to be active together.
            ASSERT_TRUE(manager->SelectLayoutItemsBesideText(items)) << c.name;
        }
        // An empty string means more than "not on a master": no thread, no assignable state and no
        // thread manager are reported either.
        EXPECT_EQ(Answers(), c.master ? "master" : "") << c.name;
        InterfacePtr<IOmbrexSuite> suite = Suite();
        EXPECT_EQ(suite->AssignSelectionToThread(body_), kFailure) << c.name;
        EXPECT_EQ(suite->IsSelectionFrame(Ref(c.story)), c.story != kInvalidUID)
            << c.name << ": any suite naming the frame list answers";
    }
    EXPECT_EQ(StoredThread(storyM_), kInvalidUID) << "nothing was assigned";
}

TEST_F(OmbrexSuiteTest, AssigningFromTheSuiteObeysTheVetoAndIsOneUndoStep) {
    const UID other = NewThread("Other");
    const struct {
        const char* name;
        bool text;
        UID thread;
    } cases[] = {{"layout selection", false, body_}, {"text selection", true, other}};
    for (const auto& c : cases) {
        InterfacePtr<ISelectionManager> manager = ActiveSelection();
        manager->Deselect();
        if (c.text) {
            ASSERT_TRUE(SelectStory(storyM_)) << c.name;
        } else {
            SelectItems({m_});
        }
        InterfacePtr<IOmbrexSuite> suite = Suite();
        EXPECT_TRUE(suite->CanAssignThread()) << c.name;
        EXPECT_EQ(SetSelectionVeto(true), 1) << c.name;
        // The suite pointer is the one fetched before the veto, so this also shows that the veto
        // is consulted at each call and not remembered from the first.
        EXPECT_FALSE(suite->CanAssignThread()) << c.name << ": the host vetoes it";
        EXPECT_EQ(SetSelectionVeto(false), 1) << c.name;
        EXPECT_TRUE(suite->CanAssignThread()) << c.name;

        // Counted just before the assignment, so that steps + 1 below measures this assignment
        // alone.
        const std::size_t steps = UndoNames(db_).size();
        ASSERT_EQ(suite->AssignSelectionToThread(c.thread), kSuccess) << c.name;
        EXPECT_EQ(StoredThread(storyM_), c.thread) << c.name;
        UID read;
        suite->GetSelectionThread(&read);
        EXPECT_EQ(read, c.thread) << c.name;
        EXPECT_EQ(UndoNames(db_).size(), steps + 1) << c.name;
        // One undo must take the story back to no thread, which is also the state the next case
        // starts from.
        ASSERT_EQ(Undo(db_), kSuccess) << c.name;
        EXPECT_EQ(StoredThread(storyM_), kInvalidUID) << c.name;
    }

    // A story on a document page is not the suite's to assign.
    SelectItems({b_});
    // A single unthreaded frame is not enough: the same kind of story on the master page was
    // assignable above, so the page makes the difference.
    EXPECT_FALSE(Suite()->CanAssignThread());
    ASSERT_TRUE(SelectStory(StoryOf(b_)));
    EXPECT_FALSE(Suite()->CanAssignThread());
}

}  // namespace
