// The document's autoflow observer: overset reports inside and outside commands, the empty
// command that gives it a moment after the host's work, the mode that is off, reports during
// its own work, threads inherited on link, stories leaving threads and the master-story flag
// check.
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/master_pages.h"
#include "host/layout/page_setup.h"
#include "host/testing/command_recorder.h"
#include "host/text/story_flags.h"
#include "host/text/text_commands.h"
#include "tests/textflow/plugin/ombrex_fixture.h"
#include "textflow/plugin/autoflow_prefs.h"
#include "textflow/plugin/doc_thread_observer.h"

namespace {

using TextThreadUtils::SetFrameListOrphan;
using TextThreadUtils::SetFrameListThread;

// Enough text to overflow a 100-point frame several times.
std::u16string LongText() {
    std::u16string text;
    // Each pass adds ten characters, so the text is 1200 characters long.
    for (int i = 0; i < 120; ++i) text += u"word word ";
    return text;
}

// What the observer holds when a command of a class has done its work (before it hears of the
// end), and when the command has ended (after it heard, before the queue runs).
class ObserverStateAt final : public CommandListener {
public:
    // Registration lasts as long as the object does, so a test must build it before the command it
    // wants to see and keep it in scope until that command has ended.
    ObserverStateAt(DocThreadObserver* observer, ClassID cls) : observer_(observer), cls_(cls) {
        Host::Current()->Commands().AddListener(this);
    }
    ~ObserverStateAt() { Host::Current()->Commands().RemoveListener(this); }
    // A copy would never have been registered, yet its destructor would call RemoveListener for
    // it, so copying is ruled out.
    ObserverStateAt(const ObserverStateAt&) = delete;
    ObserverStateAt& operator=(const ObserverStateAt&) = delete;
    // The pages are copied out, so the vector keeps its state even after the observer's own pass
    // changes pendingPages. A second command of the same class overwrites the first result.
    void CommandDone(ICommand* cmd) override {
        if (::GetClass(cmd) == cls_) pendingWhenDone.assign(observer_->pendingPages.begin(), observer_->pendingPages.end());
    }
    // The error code is ignored, so a failed command is recorded too. Tests therefore check the
    // command's result separately.
    void CommandEnded(ICommand* cmd, ErrorCode) override {
        if (::GetClass(cmd) == cls_) oversetWhenEnded = observer_->oversetFrameLists;
    }
    // Both vectors stay empty when no command of the class ran, which looks the same as an
    // observer that held nothing.
    std::vector<UID> pendingWhenDone;
    std::vector<UID> oversetWhenEnded;

private:
    DocThreadObserver* observer_;
    ClassID cls_;
};

class DocThreadObserverTest : public OmbrexFixture {
protected:
    void SetUp() override {
        OmbrexFixture::SetUp();
        // Scheduled commands run only once the host has started.
        if (!HasFatalFailure()) StartHost();
    }
    // The cast relies on the implementation under kDocThreadObserverIID being DocThreadObserver.
    // Tests need the concrete class to read its lists and depth counters.
    DocThreadObserver* Observer() const {
        InterfacePtr<IObserver> observer(db_, db_->GetRootUID(), kDocThreadObserverIID);
        return static_cast<DocThreadObserver*>(observer.get());
    }
    void SetMode(int16_t mode) {
        InterfacePtr<IAutoFlowPrefsData> current(Workspace(), IAutoFlowPrefsData::kIID);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetAutoFlowPrefsCmdBoss));
        InterfacePtr<IAutoFlowPrefsData> data(cmd, IAutoFlowPrefsData::kIID);
        // The current preferences are copied first, so the command's data differs from them in the
        // mode alone. Without the copy, the other options would go in with whatever values the
        // command's data starts with.
        data->CopyFrom(current.get());
        data->SetAutoFlowMode(mode);
        cmd->SetItemList(UIDList(Workspace()));
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    }
    // A story of long text in a frame on the first page, in the thread when one is given.
    UID OversetStory(UID thread, const std::u16string& text = LongText()) {
        const UID story = TextBuilder(db_).Story(text);
        Frame(pages_[0], 0, story);
        if (thread != kInvalidUID) {
            // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a
            // value. A failure here is reported, but the test goes on with the story.
            EXPECT_EQ(SetFrameListThread(Ref(story), thread, false), kSuccess);
        }
        return story;
    }
    // Composes the story outside any command (a query composing first).
    void ComposeOutside(UID story) {
        InterfacePtr<ITextComposer> composer(db_, story);
        // With no command around this call, no end of a command follows the overset report, so the
        // observer has to arrange its own moment for the pass.
        composer->RecomposeThread();
    }
    // The counterpart of ComposeOutside: here the composition happens within a command, and that
    // command's end can run the pass.
    ErrorCode Recompose(UID story) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeCmdBoss));
        cmd->SetItemList(UIDList(Ref(story)));
        return ProcessCommand(cmd);
    }
    static int Count(const CommandRecorder& recorder, ClassID cls) {
        int n = 0;
        for (const RecordedCommand& c : recorder.Commands()) n += c.cls == cls ? 1 : 0;
        return n;
    }
};

TEST_F(DocThreadObserverTest, EveryDocumentGetsItsObserverFromTheDocumentWatch) {
    ASSERT_NE(Observer(), nullptr);
    InterfacePtr<ISubject> document(db_, db_->GetRootUID());
    for (PMIID protocol : {PMIID(570), kIID_ISPREADLIST, kIID_IMASTERSPREADLIST, kDocCommandProtocol,
                           kDocPageItemProtocol, kIID_ITEXTFRAMELIST, kIID_IOVERRIDEMASTERPAGEITEMDATA,
                           kIID_ISTORYUIDDATA})
        EXPECT_TRUE(document->IsAttached(Observer(), protocol, kDocThreadObserverIID)) << protocol.Get();
    // Attaching again attaches nothing twice; detaching leaves the document.
    Observer()->AutoAttach();
    // One detach follows two attaches. Had the second attach registered the observer another time,
    // it could still be attached at the check below.
    Observer()->AutoDetach();
    EXPECT_FALSE(document->IsAttached(Observer(), kDocCommandProtocol, kDocThreadObserverIID));
}

TEST_F(DocThreadObserverTest, OnlyOversetThreadStoriesAreRemembered) {
    SetMode(kAutoFlowOff);
    const UID thread = NewThread("T");
    struct Case {
        const char* what;
        UID thread;
        std::u16string text;
        bool remembered;
    } cases[] = {
        {"overset, no thread", kInvalidUID, LongText(), false},
        {"fits, in the thread", thread, u"A few words.", false},
        {"overset, in the thread", thread, LongText(), true},
    };
    // A story has to be both overset and in a thread to be remembered. The first two cases each
    // lack one of these, and the last has both. Each is checked straight after its own
    // composition, before later work could let the pass empty the list.
    for (const Case& c : cases) {
        const UID story = OversetStory(c.thread, c.text);
        ComposeOutside(story);
        const std::vector<UID>& remembered = Observer()->oversetFrameLists;
        // Counting instead of searching also catches a story that was entered twice.
        EXPECT_EQ(std::count(remembered.begin(), remembered.end(), story), c.remembered ? 1 : 0) << c.what;
    }
    EXPECT_TRUE(Manager()->IsPending(thread));
}

TEST_F(DocThreadObserverTest, OversetInsideACommandRunsThePassAtThatCommandsEnd) {
    SetMode(kAutoFlowOff);
    const UID thread = NewThread("T");
    const UID story = OversetStory(thread);
    // The recorder starts only after the story is built, so the commands that set up the thread
    // and frame do not enter the count.
    CommandRecorder recorder;
    ASSERT_EQ(Recompose(story), kSuccess);
    // Idle time gives a scheduled command its chance to run. Without it, a count of zero could
    // just mean that the command was still waiting.
    RunIdle();
    // Nothing was scheduled; the recompose command's after-notification ran the pass, which
    // with autoflow off drops the story and leaves its thread pending.
    EXPECT_EQ(Count(recorder, kNullCmdBoss), 0);
    EXPECT_TRUE(Observer()->oversetFrameLists.empty());
    EXPECT_FALSE(Observer()->nullCmdPending);
    EXPECT_TRUE(Manager()->IsPending(thread));
    // The depth must be back at zero once the command is over, since a leftover count would carry
    // into later notifications.
    EXPECT_EQ(Observer()->notifyDepth, 0);
}

TEST_F(DocThreadObserverTest, OversetOutsideACommandSchedulesOneEmptyCommandAtLowPriority) {
    SetMode(kAutoFlowOff);
    const UID thread = NewThread("T");
    const UID story = OversetStory(thread);
    CommandRecorder recorder;
    ComposeOutside(story);
    EXPECT_EQ(Observer()->oversetFrameLists, std::vector<UID>{story});
    EXPECT_TRUE(Observer()->nullCmdPending);
    // The report of the next composition, before the empty command ran, schedules nothing more.
    ASSERT_EQ(TextStories::Insert(db_, story, 0, u"more "), kSuccess);
    ComposeOutside(story);
    // The vector still has exactly one entry, so the second report of the same story did not add
    // it again.
    EXPECT_EQ(Observer()->oversetFrameLists, std::vector<UID>{story});
    // Priority 1: commands of priority 2 and up run without it.
    CmdUtils::ProcessScheduledCmds(ICommand::kMediumPriority);
    EXPECT_EQ(Count(recorder, kNullCmdBoss), 0);
    // The undo names are taken just before the queue runs the low priority, so the comparison
    // below covers the empty command and not the insertion above.
    const std::vector<std::string> steps = UndoNames(db_);
    CmdUtils::ProcessScheduledCmds(ICommand::kLowPriority);
    // The fatal check matters for the loop below, which would pass without testing anything if no
    // empty command had been recorded.
    ASSERT_EQ(Count(recorder, kNullCmdBoss), 1);
    // The empty command is no step of its own.
    EXPECT_EQ(UndoNames(db_), steps);
    for (const RecordedCommand& c : recorder.Commands()) {
        if (c.cls != kNullCmdBoss) continue;
        EXPECT_EQ(c.undoability, ICommand::kAutoUndo);
        // The empty command carries the document's root as its only item, which ties it to this
        // document.
        EXPECT_EQ(c.items, UIDList(UIDRef(db_, db_->GetRootUID())));
        EXPECT_EQ(c.result, kSuccess);
    }
    EXPECT_TRUE(Observer()->oversetFrameLists.empty());
    EXPECT_FALSE(Observer()->nullCmdPending);
    EXPECT_TRUE(Manager()->IsPending(thread));
}

TEST_F(DocThreadObserverTest, ACommandEndingWhileTheEmptyCommandWaitsLeavesThePassToIt) {
    SetMode(kAutoFlowOff);
    const UID story = OversetStory(NewThread("T"));
    ComposeOutside(story);
    ASSERT_TRUE(Observer()->nullCmdPending);
    // Typing ends before the queue runs: its after-notification runs no pass; the empty
    // command, run by the queue right after, does.
    CommandRecorder recorder;
    InterfacePtr<ITextModelCmds> cmds(db_, story);
    InterfacePtr<ICommand> insert(cmds->InsertCmd(0, std::make_shared<WideString>(u"more "), 0));
    // The class is read from the command itself, so the listener follows whatever class InsertCmd
    // produces. It must exist before the command is processed.
    ObserverStateAt typed(Observer(), ::GetClass(insert.get()));
    ASSERT_EQ(ProcessCommand(insert), kSuccess);
    // The story is still held after the typing command's end was heard, which shows that its
    // after-notification left the pass alone.
    EXPECT_EQ(typed.oversetWhenEnded, std::vector<UID>{story});
    // The test never runs the queue itself, so this one empty command ran before ProcessCommand
    // returned.
    EXPECT_EQ(Count(recorder, kNullCmdBoss), 1);
    EXPECT_TRUE(Observer()->oversetFrameLists.empty());
    EXPECT_FALSE(Observer()->nullCmdPending);
}

TEST_F(DocThreadObserverTest, ReportsDuringTheObserversOwnWorkAreIgnored) {
    const UID thread = NewThread("T");
    const UID story = OversetStory(thread);
    // Raising busyDepth by hand stands for the observer being in the middle of its own work. It
    // has to be lowered again, or later reports in the same document would be ignored too.
    Observer()->busyDepth = 1;
    ComposeOutside(story);
    Observer()->busyDepth = 0;
    EXPECT_TRUE(Observer()->oversetFrameLists.empty());
    EXPECT_FALSE(Observer()->nullCmdPending);
    // The thread is not marked either. This differs from autoflow being off, where the report is
    // taken and the thread is left pending.
    EXPECT_FALSE(Manager()->IsPending(thread));
}

// The first frame's story takes the second's thread when it has none of its own or is an orphan of
// another. A story that is in a thread and no orphan keeps it, and two stories without threads
// stay without.
TEST_F(DocThreadObserverTest, ALinkedFrameTakesTheThreadOfTheFrameItIsLinkedTo) {
    const UID t = NewThread("T"), u = NewThread("U");
    struct Case {
        const char* what;
        UID firstThread;
        bool firstOrphan;
        UID secondThread;
        UID expected;
    } cases[] = {
        {"no thread into T", kInvalidUID, false, t, t},
        {"orphan of U into T", u, true, t, t},
        {"U into T keeps U", u, false, t, u},
        {"no thread into none", kInvalidUID, false, kInvalidUID, kInvalidUID},
    };
    double x = 0;
    for (const Case& c : cases) {
        // Frames are 100 wide, so the second starts 10 points after the first ends. Each case
        // needs a new pair, because linking merges the two stories into one.
        const UID first = Frame(pages_[1], x), second = Frame(pages_[1], x + 110);
        x += 5;
        const UID a = StoryOf(first), b = StoryOf(second);
        if (c.firstThread != kInvalidUID) {
            ASSERT_EQ(SetFrameListThread(Ref(a), c.firstThread, false), kSuccess);
        }
        if (c.firstOrphan) {
            ASSERT_EQ(SetFrameListOrphan(Ref(a), true), kSuccess);
        }
        if (c.secondThread != kInvalidUID) {
            ASSERT_EQ(SetFrameListThread(Ref(b), c.secondThread, false), kSuccess);
        }
        InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kLinkTextFramesCmdBoss));
        UIDList pair(db_);
        pair.push_back(first);
        pair.push_back(second);
        link->SetItemList(pair);
        ASSERT_EQ(ProcessCommand(link), kSuccess) << c.what;
        // After linking, the second frame belongs to the first frame's story, so the checks below
        // read the thread from that story alone.
        ASSERT_EQ(StoryOf(second), a) << c.what;
        EXPECT_EQ(ThreadOfFrameList(db_, a), c.expected) << c.what;
        // In the orphan case the story goes from U to T, so expected differs from firstThread and
        // the flag must be gone. The other cases never set the flag, so false is expected in all
        // four.
        EXPECT_EQ(Orphan(a), c.firstOrphan && c.expected == c.firstThread) << c.what;
    }
    // During the observer's own work a link inherits nothing.
    const UID first = Frame(pages_[1], 300), second = Frame(pages_[1], 410);
    ASSERT_EQ(SetFrameListThread(Ref(StoryOf(second)), t, false), kSuccess);
    Observer()->busyDepth = 1;
    InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kLinkTextFramesCmdBoss));
    UIDList pair(db_);
    pair.push_back(first);
    pair.push_back(second);
    link->SetItemList(pair);
    ASSERT_EQ(ProcessCommand(link), kSuccess);
    Observer()->busyDepth = 0;
    // The same link with busyDepth at zero is the first case of the table, where the story ends up
    // in T.
    EXPECT_EQ(ThreadOfFrameList(db_, StoryOf(first)), kInvalidUID);
}

TEST_F(DocThreadObserverTest, AStoryTheHostTakesOutOfItsThreadLosesIt) {
    const UID t = NewThread("T");
    const UID story = StoryOf(Frame(pages_[0], 0));
    ASSERT_EQ(SetFrameListThread(Ref(story), t, false), kSuccess);
    // The flag is set beforehand so that the last check can show that it survives the release.
    ASSERT_EQ(SetFrameListOrphan(Ref(story), true), kSuccess);
    InterfacePtr<ICommand> release(CmdUtils::CreateCommand(kReleaseStoryFromThreadCmdBoss));
    // This command takes its story through the UID data under kIID_ISTORYUIDDATA and not through
    // an item list.
    InterfacePtr<IUIDData> named(release, kIID_ISTORYUIDDATA);
    named->Set(db_, story);
    ASSERT_EQ(ProcessCommand(release), kSuccess);
    EXPECT_EQ(StoredThread(story), kInvalidUID);
    // The orphan flag is not the release's business.
    EXPECT_TRUE(Orphan(story));
}

// Through the wrapper the flag stays set where onMaster and threaded are equal: a master story in
// a thread, or a page story in none. In the two mixed cases it ends up cleared. The unwrapped
// command sets it without that check, as the last case shows on a page story in a thread.
TEST_F(DocThreadObserverTest, TheMasterStoryFlagGoesOnlyOnThreadStoriesOfMasterSpreads) {
    const UID t = NewThread("T");
    struct Case {
        const char* what;
        bool onMaster;
        bool threaded;
        bool wrapped;  // set through the wrapper (727) that the check watches
        bool expected;
    } cases[] = {
        {"master thread story", true, true, true, true},
        {"master story in no thread", true, false, true, false},
        {"page thread story", false, true, true, false},
        {"page story in no thread", false, false, true, true},
        {"page thread story, unwrapped", false, true, false, true},
    };
    double x = 0;
    for (const Case& c : cases) {
        const UID story = StoryOf(Frame(c.onMaster ? masterPage_ : pages_[0], x));
        x += 5;
        if (c.threaded) {
            ASSERT_EQ(SetFrameListThread(Ref(story), t, false), kSuccess);
        }
        InterfacePtr<ICommand> cmd(
            CmdUtils::CreateCommand(c.wrapped ? kSetMasterStoryFlagsCmdBoss : kSetMasterStoryFlagCmdBoss));
        InterfacePtr<IBoolData> flag(cmd, IBoolData::kIID);
        flag->Set(true);
        cmd->SetItemList(UIDList(Ref(story)));
        // The command succeeds even in the cases where the flag does not stay, so the outcome has
        // to be read from the story itself.
        ASSERT_EQ(ProcessCommand(cmd), kSuccess) << c.what;
        InterfacePtr<IMasterStoryFlag> stored(db_, story);
        EXPECT_EQ(stored->IsMasterStory(1), c.expected) << c.what;
        EXPECT_EQ(Observer()->flagDepth, 0) << c.what;
    }
}

TEST_F(DocThreadObserverTest, CopiesTakeTheThreadsOfTheItemsTheyDuplicate) {
    const UID t = NewThread("T");
    struct Case {
        const char* what;
        ClassID command;
        bool threaded;
    } cases[] = {
        {"duplicate of a thread frame", kDuplicateCmdBoss, true},
        {"wrapped duplicate of a thread frame", kDuplicateItemsCmdBoss, true},
        {"duplicate of a frame in no thread", kDuplicateCmdBoss, false},
    };
    double x = 0;
    for (const Case& c : cases) {
        const UID frame = Frame(pages_[0], x);
        x += 5;
        const UID story = StoryOf(frame);
        if (c.threaded) {
            ASSERT_EQ(SetFrameListThread(Ref(story), t, false), kSuccess);
            // The source is made an orphan so that the check on the copy can tell inheriting the
            // thread from inheriting the flag: the copy gets T but is no orphan.
            ASSERT_EQ(SetFrameListOrphan(Ref(story), true), kSuccess);
        }
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(c.command));
        cmd->SetItemList(UIDList(Ref(frame)));
        ASSERT_EQ(ProcessCommand(cmd), kSuccess) << c.what;
        ASSERT_EQ(cmd->GetItemList()->size(), 1u) << c.what;
        // Once processed, the command's item list holds the copy in place of the frame that was
        // passed in.
        const UID copy = (*cmd->GetItemList())[0];
        // The copy must have a story of its own, or the thread check below would only read the
        // original's thread back.
        ASSERT_NE(StoryOf(copy), story) << c.what;
        EXPECT_EQ(ThreadOfFrameList(db_, StoryOf(copy)), c.threaded ? t : kInvalidUID) << c.what;
        EXPECT_FALSE(Orphan(StoryOf(copy))) << c.what;
        EXPECT_EQ(Observer()->duplicateDepth, 0) << c.what;
    }
}

TEST_F(DocThreadObserverTest, PagesAfterDeletedOrMovedPagesWaitForTheRelinkPass) {
    DocumentBuilder layout(db_);
    const std::vector<UID> three = layout.Pages(layout.AddSpread(3));
    {
        // The inner scope removes this listener before the next one is made, so each watches only
        // its own command.
        ObserverStateAt pending(Observer(), kDeletePageCmdBoss);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeletePageCmdBoss));
        cmd->SetItemList(UIDList(Ref(three[0])));
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
        // Deleting the first of three pages leaves the second and third waiting, since both
        // followed it.
        EXPECT_EQ(pending.pendingWhenDone, (std::vector<UID>{three[1], three[2]}));
    }
    {
        ObserverStateAt pending(Observer(), kMovePageCmdBoss);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMovePageCmdBoss));
        InterfacePtr<IPageMoveData> move(cmd, IPageMoveData::kIID);
        // Position 1 puts the page between the two pages of the first spread, which then holds
        // pages_[0], three[1], pages_[1].
        move->Set(Ref(spread_), 1);
        cmd->SetItemList(UIDList(Ref(three[1])));
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
        Observer()->pendingPages.clear();
        // The moved page waits itself, then three[2], which followed it in the spread it left,
        // then pages_[1], which follows it now. The listener has its own copy, so the clear above
        // does not affect this check.
        EXPECT_EQ(pending.pendingWhenDone, (std::vector<UID>{three[1], three[2], pages_[1]}));
    }
}

}  // namespace
