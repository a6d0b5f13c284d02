// The text-thread commands and utilities: what they change, announce and refuse; undo; the
// mended faults; threads through save and reopen, also through a host without the plug-in;
// and damaged thread records refused on open.
#include "host/core/subject.h"
#include "host/testing/command_recorder.h"
#include "host/testing/document_file_bytes.h"
#include "host/testing/notification_recorder.h"
#include "tests/textflow/plugin/ombrex_fixture.h"
#include "textflow/plugin/autoflow_prefs.h"

namespace {

using TextThreadUtils::AssignFramesToThread;
using TextThreadUtils::LinkFrameListIntoThread;
using TextThreadUtils::SetFrameListOrphan;
using TextThreadUtils::SetFrameListThread;

// Threads, stories and flags are changed through undoable commands, either built here by hand or
// issued by the utilities, and the results are read back from the document. The helpers share one
// pattern: create the command, fill the data interfaces it carries, name its targets in the item
// list and process it. Tests of saved documents close the database, work on the file and open it
// again, so interface pointers must be fetched anew while UIDs taken earlier still serve.
class TextThreadCommandsTest : public OmbrexFixture {
protected:
    ErrorCode SetThreadUID(const UIDList& items, UID thread, bool clearOrphan) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextThreadUIDCmdBoss));
        InterfacePtr<IUIDData> value(cmd, IUIDData::kIID);
        // The command carries two separate inputs, the thread's UID and whether the orphan flag is
        // cleared, so a thread can be set while the flag is left as it was.
        InterfacePtr<IBoolData> flag(cmd, IBoolData::kIID);
        value->Set(db_, thread);
        flag->Set(clearOrphan);
        cmd->SetItemList(items);
        return ProcessCommand(cmd);
    }
    ErrorCode DeleteThread(UID thread) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteTextThreadCmdBoss));
        cmd->SetItemList(UIDList(Ref(thread)));
        return ProcessCommand(cmd);
    }
    ErrorCode Rename(UID thread, const char* name) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextThreadCmdBoss));
        InterfacePtr<ITextThreadData> data(cmd, ITextThreadData::kIID);
        data->SetName(PMString(name));
        cmd->SetItemList(UIDList(Ref(thread)));
        return ProcessCommand(cmd);
    }
    // Leaves db_ null so that nothing goes on using the closed document; a test must open the file
    // before it touches db_ again. The checks are EXPECTs because an ASSERT cannot be used in a
    // function that returns a value.
    std::filesystem::path SaveAndClose() {
        const std::filesystem::path file = Sandbox() / "threads.vcdoc";
        EXPECT_EQ(SaveDocumentAs(db_, file), kSuccess);
        EXPECT_EQ(CloseDocument(db_), kSuccess);
        db_ = nullptr;
        return file;
    }
};

// The default thread is held apart from the list. Making a new default therefore leaves the count
// at 1 with "Listed" still at index 0, while the old default's object disappears.
TEST_F(TextThreadCommandsTest, ANewDefaultThreadReplacesAndDeletesTheOldOne) {
    const UID listed = NewThread("Listed");
    const UID old = NewThread("Old", true);
    // Created after the first two threads, so it records only the making of the new default.
    CommandRecorder recorder;
    const UID made = NewThread("New", true);
    InterfacePtr<ITextThreadList> threads(Threads());
    EXPECT_EQ(threads->GetDefault(), made);
    EXPECT_FALSE(db_->IsValidUID(old));
    EXPECT_EQ(threads->Count(), 1);
    EXPECT_EQ(threads->UIDAt(0), listed);
    ASSERT_EQ(recorder.Commands().size(), 1u);
    EXPECT_EQ(recorder.Commands()[0].items, UIDList(Ref(made))) << "the item list names the new thread";

    // A single undo brings the old default back under its former UID and name, so replacing and
    // deleting belong to one step.
    EXPECT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(threads->GetDefault(), old);
    EXPECT_EQ(NameOf(old), "Old");
    EXPECT_FALSE(db_->IsValidUID(made));
    EXPECT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(threads->GetDefault(), made);
}

TEST_F(TextThreadCommandsTest, ThreadsWithoutTheDefaultFlagAreAppendedInOrder) {
    const UID a = NewThread("A"), b = NewThread("A672sDT");
    InterfacePtr<ITextThreadList> threads(Threads());
    EXPECT_EQ(threads->Count(), 2);
    EXPECT_EQ(threads->UIDAt(0), a);
    EXPECT_EQ(threads->UIDAt(1), b);
    EXPECT_EQ(NameOf(b), "Default Thread") << "a string key is stored as its text";
    // Without the default flag a thread goes to the list only; even the first one made does not
    // become the default.
    EXPECT_EQ(threads->GetDefault(), kInvalidUID);
}

TEST_F(TextThreadCommandsTest, RenameAnnouncesOnTheWorkspace) {
    const UID t = NewThread("Before");
    NotificationRecorder heard;
    // The listener sits on the workspace, not on the thread itself: a rename is announced where
    // the thread list lives, so one attachment covers the threads of the document.
    ASSERT_TRUE(heard.Attach(Workspace(), kTextThreadListIID));
    EXPECT_EQ(Rename(t, "After"), kSuccess);
    EXPECT_EQ(NameOf(t), "After");
    ASSERT_EQ(heard.Heard().size(), 1u);
    EXPECT_EQ(heard.Heard()[0].change, kSetTextThreadCmdBoss);
    EXPECT_EQ(heard.Heard()[0].changerClass, kSetTextThreadCmdBoss);
    EXPECT_EQ(UndoNames(db_).back(), "Rename Text Thread");
}

// Setting a thread and clearing the orphan flag are independent. The story starts as an orphan,
// and the flag must last until a command asks for it to be cleared.
TEST_F(TextThreadCommandsTest, SettingAStorysThreadAndOrphanFlag) {
    const UID t = NewThread("T");
    const UID story = StoryOf(Frame(pages_[0], 10)), other = StoryOf(Frame(pages_[0], 200));
    ASSERT_EQ(SetFrameListOrphan(Ref(story), true), kSuccess);
    struct Case {
        UID thread;
        bool clearOrphan;
        bool orphanAfter;
    };
    // The cases run in order on one story: no thread, then t with the flag kept, then t with the
    // flag cleared. The last leaves the story in t, which the refusal below relies on.
    for (const Case& c : {Case{kInvalidUID, false, true}, Case{t, false, true}, Case{t, true, false}}) {
        EXPECT_EQ(SetThreadUID(UIDList(Ref(story)), c.thread, c.clearOrphan), kSuccess);
        EXPECT_EQ(StoredThread(story), c.thread);
        EXPECT_EQ(Orphan(story), c.orphanAfter);
    }
    UIDList two(Ref(story));
    two.push_back(other);
    // The command takes one story. The refused request asks for no thread, so a partial effect
    // would show as the first story losing t.
    EXPECT_EQ(SetThreadUID(two, kInvalidUID, false), kFailure);
    EXPECT_EQ(StoredThread(story), t) << "a refused command changes nothing";
}

TEST_F(TextThreadCommandsTest, SettingAThreadAnnouncesOnTheStoryThenTheDocument) {
    const UID t = NewThread("T");
    const UID story = StoryOf(Frame(pages_[0], 10));
    NotificationRecorder heard;
    ASSERT_TRUE(heard.Attach(Ref(story), kThreadUIDIID));
    // The document is heard through its root object under the frame-list interface, while the
    // story is heard under the thread UID interface, so both attachments are needed to see the
    // order.
    ASSERT_TRUE(heard.Attach(Ref(db_->GetRootUID()), kIID_ITEXTFRAMELIST));
    EXPECT_EQ(SetFrameListThread(Ref(story), t, false), kSuccess);
    ASSERT_EQ(heard.Heard().size(), 2u);
    EXPECT_EQ(heard.Heard()[0].subject, Ref(story));
    EXPECT_EQ(heard.Heard()[1].subject, Ref(db_->GetRootUID()));
    for (const HeardChange& h : heard.Heard()) EXPECT_EQ(h.change, kSetTextThreadUIDCmdBoss);
}

// A deleted default stays named; asking for the default then makes a new one, and stories
// that carry the dead UID keep it and read as in no thread.
TEST_F(TextThreadCommandsTest, ADeadDefaultThreadIsReplacedWhenAskedFor) {
    // No thread exists yet, so this call makes the default that is deleted below.
    const UID dead = Manager()->GetOrCreateDefaultThread();
    const UID story = StoryOf(Frame(pages_[0], 10));
    ASSERT_EQ(SetFrameListThread(Ref(story), dead, false), kSuccess);
    ASSERT_EQ(DeleteThread(dead), kSuccess);
    InterfacePtr<ITextThreadList> threads(Threads());
    EXPECT_EQ(threads->GetDefault(), dead);
    EXPECT_EQ(threads->Count(), 0);
    // The lookup checks that the UID still names a thread, whereas StoredThread further down
    // returns the raw value. The same story can therefore answer "no thread" here and the dead UID
    // there.
    EXPECT_EQ(ThreadOfFrameList(db_, story), kInvalidUID);

    const UID fresh = Manager()->GetOrCreateDefaultThread();
    EXPECT_NE(fresh, kInvalidUID);
    // The new default must not take over the dead UID, or the story that still carries it would
    // silently join the new thread.
    EXPECT_NE(fresh, dead);
    EXPECT_EQ(threads->GetDefault(), fresh);
    EXPECT_EQ(StoredThread(story), dead);
}

// A page shows a thread through one story here. Assigning another story either fails or displaces
// the first, depending on the last argument, and a story spread over two pages is refused
// outright.
TEST_F(TextThreadCommandsTest, AssigningAStoryOnItsPage) {
    const UID t = NewThread("T");
    const UID spanning = StoryOf(Frame(pages_[0], 10));
    // Links a frame on the second page into the story that began on the first, which makes it span
    // pages.
    Frame(pages_[1], 10, spanning);
    EXPECT_EQ(AssignFramesToThread(Model(spanning), t, false), kFailure) << "a story on two pages";
    EXPECT_EQ(StoredThread(spanning), kInvalidUID);

    const UID first = StoryOf(Frame(pages_[1], 200)), second = StoryOf(Frame(pages_[1], 400));
    EXPECT_EQ(AssignFramesToThread(Model(first), t, false), kSuccess);
    // With true the story already in the thread wins and the call fails; with false, as in the
    // next assignment, the newcomer takes its place and the first story is left without a thread.
    EXPECT_EQ(AssignFramesToThread(Model(second), t, true), kFailure) << "the thread keeps its story";
    EXPECT_EQ(StoredThread(second), kInvalidUID);
    EXPECT_EQ(AssignFramesToThread(Model(second), t, false), kSuccess);
    EXPECT_EQ(StoredThread(first), kInvalidUID);
    EXPECT_EQ(StoredThread(second), t);
    EXPECT_EQ(UndoNames(db_).back(), "Assign Story to Thread");
    // Assigning the thread's own story takes it out.
    EXPECT_EQ(AssignFramesToThread(Model(second), t, false), kSuccess);
    EXPECT_EQ(StoredThread(second), kInvalidUID);
}

// Both conditions are tried separately: a single frame on a document page fails, and the master
// story passes with one frame but fails once a second is linked in.
TEST_F(TextThreadCommandsTest, OnlyAOneFrameStoryOnAMasterPageCanBeAssigned) {
    const UID onMaster = StoryOf(Frame(masterPage_, 10));
    const UID onPage = StoryOf(Frame(pages_[0], 10));
    EXPECT_TRUE(TextThreadUtils::CanAssignToThread(Model(onMaster)));
    EXPECT_FALSE(TextThreadUtils::CanAssignToThread(Model(onPage)));
    Frame(masterPage_, 300, onMaster);
    EXPECT_FALSE(TextThreadUtils::CanAssignToThread(Model(onMaster)));
}

// On a master page linking does not join frames. The first story receives the thread, and the
// second call succeeds without changing anything because the page is already served.
TEST_F(TextThreadCommandsTest, LinkingOnAMasterPageOnlySetsTheThread) {
    const UID t = NewThread("T");
    const UID first = StoryOf(Frame(masterPage_, 10)), second = StoryOf(Frame(masterPage_, 300));
    UID linked;
    EXPECT_EQ(LinkFrameListIntoThread(t, Ref(first), Ref(masterPage_), kInvalidUID, kInvalidUID, &linked), kSuccess);
    EXPECT_EQ(StoredThread(first), t);
    EXPECT_EQ(LinkFrameListIntoThread(t, Ref(second), Ref(masterPage_), kInvalidUID, kInvalidUID, &linked), kSuccess);
    EXPECT_EQ(StoredThread(second), kInvalidUID) << "the page already shows the thread";
    // The out value reports the story that was linked into. No frames were joined here, so it
    // holds the invalid UID.
    EXPECT_EQ(linked, kInvalidUID);
}

// Two stories of the default thread share the page, so the result shows that the hint chose
// between them: the incoming frame goes to the second and not to the first.
TEST_F(TextThreadCommandsTest, LinkingFollowsTheHintForTheDefaultThread) {
    const UID def = Manager()->GetOrCreateDefaultThread();
    const UID firstOnPage = StoryOf(Frame(pages_[0], 10)), hint = StoryOf(Frame(pages_[0], 200));
    ASSERT_EQ(SetFrameListThread(Ref(firstOnPage), def, false), kSuccess);
    ASSERT_EQ(SetFrameListThread(Ref(hint), def, false), kSuccess);
    const UID incoming = StoryOf(Frame(pages_[0], 400));
    UID linked;
    EXPECT_EQ(LinkFrameListIntoThread(def, Ref(incoming), Ref(pages_[0]), hint, kInvalidUID, &linked), kSuccess);
    EXPECT_EQ(linked, hint);
    InterfacePtr<ITextFrameList> hintList(db_, hint);
    // The hinted story had one frame and now has two, as the incoming story's only frame moved
    // over.
    EXPECT_EQ(hintList->GetFrameCount(), 2);
    EXPECT_FALSE(db_->IsValidUID(incoming)) << "the story its only frame left is gone";

    // Without a story of the thread on the page, the new story becomes one and loses its
    // orphan flag.
    const UID alone = StoryOf(Frame(pages_[1], 10));
    // Set beforehand so that the check at the end can show linking to clear it.
    ASSERT_EQ(SetFrameListOrphan(Ref(alone), true), kSuccess);
    const UID t = NewThread("T");
    EXPECT_EQ(LinkFrameListIntoThread(t, Ref(alone), Ref(pages_[1]), kInvalidUID, kInvalidUID, &linked), kSuccess);
    EXPECT_EQ(StoredThread(alone), t);
    EXPECT_FALSE(Orphan(alone));
}

int gLinks = 0;
// Claims success without moving a frame and counts its calls, which gives the loop no progress to
// work with.
ErrorCode LinkWithoutMoving(const UIDList&) {
    ++gLinks;
    return kSuccess;
}

// Linking repeats while the incoming story has frames left. If the loop relied on success codes
// alone, a link that moves nothing would keep it running for ever, so it has to notice the lack of
// progress.
TEST_F(TextThreadCommandsTest, ALinkThatMovesNothingEndsTheLinkLoop) {
    const UID t = NewThread("T");
    const UID into = StoryOf(Frame(pages_[0], 10));
    ASSERT_EQ(SetFrameListThread(Ref(into), t, false), kSuccess);
    const UID incoming = StoryOf(Frame(pages_[0], 200));
    // A second frame makes the incoming story longer than one frame, so there is plainly work left
    // after the first call.
    Frame(pages_[0], 400, incoming);
    // The counter is a global, so it is reset here in case the test runs more than once in a
    // process.
    gLinks = 0;
    const TextThreadUtils::LinkTextFramesFn before = TextThreadUtils::SetLinkTextFramesForTesting(&LinkWithoutMoving);
    UID linked;
    const ErrorCode result =
        LinkFrameListIntoThread(t, Ref(incoming), Ref(pages_[0]), kInvalidUID, kInvalidUID, &linked);
    // Put back before the checks, so that later tests in the process link frames for real again.
    TextThreadUtils::SetLinkTextFramesForTesting(before);
    EXPECT_EQ(result, kSuccess);
    EXPECT_EQ(gLinks, 1);
    // The target story is still reported although no frame reached it.
    EXPECT_EQ(linked, into);
}

// The values are picked to be told apart after two saves: one default and one listed thread, a
// story in each, and only one of the stories an orphan.
TEST_F(TextThreadCommandsTest, ThreadsSurviveSaveAndReopenAlsoThroughAHostWithoutThePlugIn) {
    const UID def = Manager()->GetOrCreateDefaultThread();
    const UID listed = NewThread("Listed");
    const UID story = StoryOf(Frame(pages_[0], 10)), orphan = StoryOf(Frame(pages_[1], 10));
    ASSERT_EQ(SetFrameListThread(Ref(story), listed, false), kSuccess);
    ASSERT_EQ(SetFrameListThread(Ref(orphan), def, false), kSuccess);
    ASSERT_EQ(SetFrameListOrphan(Ref(orphan), true), kSuccess);
    {
        InterfacePtr<ICommand> prefs(CmdUtils::CreateCommand(kSetAutoFlowPrefsCmdBoss));
        InterfacePtr<IAutoFlowPrefsData> values(prefs, IAutoFlowPrefsData::kIID);
        // Both preferences differ from a fresh record, which holds kAutoFlowAfterPage and 0, so
        // values lost on the way could not pass as preserved.
        values->SetAutoFlowMode(kAutoFlowEndOfDocument);
        values->SetNewDocumentFrames(1);
        prefs->SetItemList(UIDList(Workspace()));
        ASSERT_EQ(ProcessCommand(prefs), kSuccess);
    }
    std::filesystem::path file = SaveAndClose();

    // A host without the plug-in keeps the records it cannot read and writes them back.
    RestartHost();
    // Opened after a restart and before LoadOmbrex, so nothing in this host understands the thread
    // records; opening must succeed all the same.
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    const std::filesystem::path copy = Sandbox() / "through.vcdoc";
    ASSERT_EQ(SaveDocumentAs(db_, copy), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);

    RestartHost();
    // Loaded before the document is opened, so that the records are read by the plug-in's own
    // implementations this time.
    LoadOmbrex();
    db_ = OpenDocument(copy);
    ASSERT_NE(db_, nullptr);
    InterfacePtr<ITextThreadList> threads(Threads());
    EXPECT_EQ(threads->GetDefault(), def);
    ASSERT_EQ(threads->Count(), 1);
    EXPECT_EQ(threads->UIDAt(0), listed);
    EXPECT_EQ(NameOf(def), "Default Thread");
    EXPECT_EQ(NameOf(listed), "Listed");
    EXPECT_EQ(ThreadOfFrameList(db_, story), listed);
    EXPECT_EQ(ThreadOfFrameList(db_, orphan), def);
    EXPECT_TRUE(Orphan(orphan));
    EXPECT_FALSE(Orphan(story));
    InterfacePtr<IAutoFlowPrefsData> reopened(Workspace(), IAutoFlowPrefsData::kIID);
    EXPECT_EQ(reopened->GetAutoFlowMode(), kAutoFlowEndOfDocument);
    EXPECT_EQ(reopened->GetNewDocumentFrames(), 1);
}

// Two kinds of damage are tried on one valid file. Records of the wrong length or with values out
// of range are reported with the implementation that read them, while lists that read well but
// contradict themselves are reported against the workspace.
TEST_F(TextThreadCommandsTest, DamagedThreadRecordsAreRefusedOnOpen) {
    const UID def = Manager()->GetOrCreateDefaultThread();
    const UID a = NewThread("A"), b = NewThread("B");
    const UID story = StoryOf(Frame(pages_[0], 10));
    ASSERT_EQ(SetFrameListThread(Ref(story), a, false), kSuccess);
    ASSERT_EQ(SetFrameListOrphan(Ref(story), false), kSuccess);
    // Taken now because Workspace() depends on the open document, which SaveAndClose closes.
    const UID workspace = Workspace().GetUID();
    std::filesystem::path file = SaveAndClose();
    const std::optional<document_file_bytes::File> parsed = document_file_bytes::Parse(document_file_bytes::ReadFile(file));
    ASSERT_TRUE(parsed);

    using document_file_bytes::File;
    // Returns a reference to the stored record, so a case can replace, shorten or extend the bytes
    // in place. The UID must exist in the file, since the result of Find is used unchecked.
    auto image = [](File& f, UID uid, ImplementationID impl) -> std::string& {
        return f.Find(uid.Get())->images[impl.Get()];
    };
    // Builds a damage function that overwrites the thread list with 32-bit words: the default's
    // UID, the count, then the listed UIDs. For example {d, 2, ua} promises two threads and
    // supplies one, and {d, 1, ua, 0} leaves one word over.
    auto list = [&](std::vector<uint32_t> values) {
        // Captured by copy, because the returned function outlives this call and its values
        // parameter.
        return [=](File& f) {
            std::string bytes;
            for (uint32_t v : values) document_file_bytes::PutU32(bytes, v);
            image(f, workspace, kPersistTextThreadListImpl) = bytes;
        };
    };
    const uint32_t d = def.Get(), ua = a.Get(), ub = b.Get(), page = pages_[0].Get();
    const DamageAt atList{"thread.record", workspace, kPersistTextThreadListImpl};
    // 0xFFFFFFFF is -1 when read as a signed count. The page's UID names a real object of the
    // wrong kind, so those rows show that existing is not enough for a listed thread or for the
    // default.
    const std::vector<DamageCase> cases = {
        {"list cut short", list({d, 2, ua}), atList},
        {"list with bytes left", list({d, 1, ua, 0}), atList},
        {"negative count", list({d, 0xFFFFFFFF}), atList},
        {"a thread twice", list({d, 2, ua, ua}), {"thread.list-twice", workspace}},
        {"the default also listed", list({d, 1, d}), {"thread.list-twice", workspace}},
        {"a listed UID naming no thread", list({d, 2, ua, page}), {"thread.list-no-thread", workspace}},
        {"a default naming a page", list({page, 1, ua}), {"thread.default-no-thread", workspace}},
        {"name cut short",
         [&](File& f) { image(f, a, kPersistTextThreadDataImpl).pop_back(); },
         {"thread.record", a, kPersistTextThreadDataImpl}},
        {"thread UID with bytes left",
         [&](File& f) { image(f, story, kPersistUIDRefDataImpl).push_back('\0'); },
         {"thread.record", story, kPersistUIDRefDataImpl}},
        {"preferences cut short",
         [&](File& f) { image(f, workspace, kPersistAutoFlowPrefsDataImpl) = std::string("\0\1\0\0\0\0\0", 7); },
         {"thread.record", workspace, kPersistAutoFlowPrefsDataImpl}},
        {"an autoflow mode outside the four",
         [&](File& f) { image(f, workspace, kPersistAutoFlowPrefsDataImpl) = std::string("\0\4\0\0\0\0\0\0", 8); },
         {"thread.record", workspace, kPersistAutoFlowPrefsDataImpl}},
        {"orphan flag missing its byte",
         [&](File& f) { image(f, story, kPersistBoolDataImpl).clear(); },
         {"thread.record", story, kPersistBoolDataImpl}},
    };
    ExpectEachDamageRefused(*parsed, cases);

    // A story's thread UID naming nothing, and a default naming a deleted object, pass.
    File loose = *parsed;
    // The length is given because the text contains zero bytes; without it the string would end
    // after the first byte and the record would be refused as too short.
    image(loose, story, kPersistUIDRefDataImpl) = std::string("\x77\x00\x00\x00", 4);
    // list only returns a function, so the second call applies it to this copy. The count of 2
    // matches the two threads given, which leaves the default as the one odd value.
    list({0x78, 2, ua, ub})(loose);
    const std::filesystem::path looseFile = Sandbox() / "loose.vcdoc";
    document_file_bytes::WriteFile(looseFile, document_file_bytes::Write(loose));
    db_ = OpenDocument(looseFile);
    ASSERT_NE(db_, nullptr) << DescribeDamage(LastOpenDamage());
    // Opening tolerates the dangling UID, and the lookup then answers that the story is in no
    // thread.
    EXPECT_EQ(ThreadOfFrameList(db_, story), kInvalidUID);
}

}  // namespace
