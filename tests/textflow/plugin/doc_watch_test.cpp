// The document watch (preferences and observer of new and opened documents, the host's veto,
// two new documents in a row), the smart-reflow answers, the error texts, and a damaged
// thread record refused before any responder hears of the document.
#include "host/compose/smart_reflow.h"
#include "host/core/error_utils.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/script/script_utils.h"
#include "host/testing/document_file_bytes.h"
#include "tests/textflow/plugin/ombrex_fixture.h"
#include "textflow/plugin/autoflow_prefs.h"
#include "textflow/plugin/doc_thread_observer.h"
#include "textflow/plugin/doc_watch.h"

namespace {

using TextThreadUtils::SetFrameListThread;

class DocWatchTest : public OmbrexFixture {
protected:
    void TearDown() override {
        // TearDown runs even after a fatal failure has ended the test body, so the veto cannot
        // stay on for a later test.
        SetLeaveNewDocumentsAlone(false);
        OmbrexFixture::TearDown();
    }
    // The helpers take the database as a parameter because these tests hold several documents at
    // once, not just the fixture's.
    static DocThreadObserver* ObserverOf(IDataBase* db) {
        InterfacePtr<IObserver> observer(db, db->GetRootUID(), kDocThreadObserverIID);
        return static_cast<DocThreadObserver*>(observer.get());
    }
    static bool Attached(IDataBase* db) {
        InterfacePtr<ISubject> document(db, db->GetRootUID());
        // One protocol stands for the whole attachment here; the observer's own tests go through
        // the full list.
        return document->IsAttached(ObserverOf(db), kDocCommandProtocol, kDocThreadObserverIID);
    }
    static UIDRef WorkspaceOf(IDataBase* db) {
        InterfacePtr<IDocument> document(db, db->GetRootUID());
        return document->GetDocWorkSpace();
    }
    static InterfacePtr<IAutoFlowPrefsData> PrefsOf(IDataBase* db) {
        return InterfacePtr<IAutoFlowPrefsData>(WorkspaceOf(db), IAutoFlowPrefsData::kIID);
    }
    // The command's data is not filled from the workspace first. Only the mode and the
    // new-document frames are chosen here, and the other options go in with the values the
    // command's data starts with.
    void SetPrefs(const UIDRef& workspace, int16_t mode, bool newDocumentFrames) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetAutoFlowPrefsCmdBoss));
        InterfacePtr<IAutoFlowPrefsData> data(cmd, IAutoFlowPrefsData::kIID);
        data->SetAutoFlowMode(mode);
        data->SetNewDocumentFrames(newDocumentFrames ? 1 : 0);
        cmd->SetItemList(UIDList(workspace));
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    }
    // Pages and a master text frame give the document a layout, so its spreads are broadcast and
    // the new-document mark is taken. A document made by name alone keeps its mark.
    IDataBase* NewLaidOutDocument(const char* name) {
        NewDocumentSetup setup;
        setup.pageCount = 2;
        setup.masterTextFrame = true;
        return NewDocument(name, setup);
    }
    static InterfacePtr<ISmartReflowService> SmartReflow() {
        InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
        InterfacePtr<IK2ServiceProvider> provider(
            registry->QueryServiceProviderByClassID(kSmartReflowService, kSmartReflowServiceBoss));
        // The service interface is asked of the provider itself, so both must sit on the same
        // boss.
        return InterfacePtr<ISmartReflowService>(provider, ISmartReflowService::kIID);
    }
};

TEST_F(DocWatchTest, TheResponderAsksForOpenedThenNewDocuments) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    InterfacePtr<IK2ServiceProvider> provider(
        registry->QueryServiceProviderByClassID(kDocSignalResponderService, kOmbrexDocWatchBoss));
    ASSERT_TRUE(provider);
    PMString name;
    provider->GetName(&name);
    EXPECT_EQ(name.GetUTF8String(), "Ombrex Doc Responder");
    EXPECT_EQ(provider->GetServiceID(), kDocSignalResponderService);
    ASSERT_TRUE(provider->HasMultipleIDs());
    std::vector<ServiceID> signals;
    provider->GetServiceIDs(signals);
    // Comparing whole vectors checks the order as well: the opened signal comes before the new
    // one, and nothing else is listed.
    EXPECT_EQ(signals, (std::vector<ServiceID>{kAfterOpenDocSignal, kAfterNewDocSignal}));
}

TEST_F(DocWatchTest, ANewDocumentGetsTheSessionsPreferencesAndItsObserver) {
    // The session's preferences must be set before the document is made, since the new document
    // takes them over as it is created.
    SetPrefs(GetSessionWorkspaceRef(), kAutoFlowEndOfDocument, true);
    IDataBase* made = NewLaidOutDocument("New");
    ASSERT_NE(made, nullptr);
    InterfacePtr<IAutoFlowPrefsData> prefs(PrefsOf(made));
    EXPECT_EQ(prefs->GetAutoFlowMode(), kAutoFlowEndOfDocument);
    EXPECT_EQ(prefs->GetNewDocumentFrames(), 1);
    EXPECT_EQ(prefs->GetFollowChanges(), 1);
    EXPECT_EQ(prefs->GetOption5(), 1);
    EXPECT_TRUE(Attached(made));
    // The document's own new-layout broadcast took the mark; the master's application ended
    // the scheduled overrides.
    EXPECT_FALSE(ObserverOf(made)->newDocumentPending);
    EXPECT_FALSE(ObserverOf(made)->scheduleOverrides);
}

TEST_F(DocWatchTest, TheHostsVetoLeavesANewDocumentWithoutPreferencesOrObserver) {
    // Both values differ from those expected of an untouched document below, after-page and no
    // frames, so a copy made in spite of the veto would show.
    SetPrefs(GetSessionWorkspaceRef(), kAutoFlowEndOfDocument, true);
    SetLeaveNewDocumentsAlone(true);
    IDataBase* made = NewLaidOutDocument("Plain");
    ASSERT_NE(made, nullptr);
    InterfacePtr<IAutoFlowPrefsData> prefs(PrefsOf(made));
    EXPECT_EQ(prefs->GetAutoFlowMode(), kAutoFlowAfterPage);
    EXPECT_EQ(prefs->GetNewDocumentFrames(), 0);
    EXPECT_FALSE(Attached(made));
    EXPECT_FALSE(ObserverOf(made)->newDocumentPending);
}

TEST_F(DocWatchTest, EachNewDocumentTakesItsOwnMarkAndAnOpenedOneNone) {
    SetPrefs(GetSessionWorkspaceRef(), kAutoFlowAfterPage, true);
    // A document made without layout never broadcasts its spreads: its mark stays its own.
    IDataBase* bare = NewDocument("Bare");
    EXPECT_TRUE(ObserverOf(bare)->newDocumentPending);
    IDataBase* first = NewLaidOutDocument("First");
    IDataBase* second = NewLaidOutDocument("Second");
    // The two documents are checked only after both were made, so a mark taken from the wrong
    // document would be seen on one of them.
    for (IDataBase* db : {first, second}) {
        EXPECT_TRUE(Attached(db));
        EXPECT_FALSE(ObserverOf(db)->newDocumentPending);
    }
    // The bare document is checked again after two others have broadcast their spreads. A mark
    // shared between documents would be gone by now.
    EXPECT_TRUE(ObserverOf(bare)->newDocumentPending);

    const std::filesystem::path file = Sandbox() / "first.vcdoc";
    ASSERT_EQ(SaveDocumentAs(first, file), kSuccess);
    ASSERT_EQ(CloseDocument(first), kSuccess);
    IDataBase* opened = OpenDocument(file);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(Attached(opened));
    EXPECT_FALSE(ObserverOf(opened)->newDocumentPending);
}

TEST_F(DocWatchTest, AnOpenedDocumentKeepsItsPreferences) {
    IDataBase* made = NewLaidOutDocument("Kept");
    // This sets the document's own workspace, not the session's, so the file carries a mode that
    // the session never had.
    SetPrefs(WorkspaceOf(made), kAutoFlowEndOfSection, false);
    const std::filesystem::path file = Sandbox() / "kept.vcdoc";
    ASSERT_EQ(SaveDocumentAs(made, file), kSuccess);
    ASSERT_EQ(CloseDocument(made), kSuccess);
    // The session is changed before the file is opened, so preferences copied on opening would
    // replace end of section with end of document.
    SetPrefs(GetSessionWorkspaceRef(), kAutoFlowEndOfDocument, true);
    IDataBase* opened = OpenDocument(file);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(PrefsOf(opened)->GetAutoFlowMode(), kAutoFlowEndOfSection);
    // A second change with the document already open shows that it does not follow the session
    // later either.
    SetPrefs(GetSessionWorkspaceRef(), kAutoFlowOff, true);
    EXPECT_EQ(PrefsOf(opened)->GetAutoFlowMode(), kAutoFlowEndOfSection);
    EXPECT_EQ(PrefsOf(opened)->GetNewDocumentFrames(), 0);
    EXPECT_TRUE(Attached(opened));
}

TEST_F(DocWatchTest, SmartReflowLeavesThreadStoriesToAutoflow) {
    InterfacePtr<ISmartReflowService> service(SmartReflow());
    ASSERT_TRUE(service);
    const UID t = NewThread("T");
    const UID threaded = StoryOf(Frame(pages_[0], 0));
    const UID plain = StoryOf(Frame(pages_[0], 110));
    const UID cleared = StoryOf(Frame(pages_[1], 0));
    ASSERT_EQ(SetFrameListThread(Ref(threaded), t, false), kSuccess);
    ASSERT_EQ(SetFrameListThread(Ref(cleared), t, false), kSuccess);
    // This story was in a thread and is taken out again, which separates having once had a thread
    // from being in one now.
    ASSERT_EQ(SetFrameListThread(Ref(cleared), kInvalidUID, false), kSuccess);
    struct Case {
        const char* what;
        UIDRef frameList;
        bool mayAddPages;
    } cases[] = {
        {"a thread story", Ref(threaded), false},
        {"a story in no thread", Ref(plain), true},
        {"a story whose thread was cleared", Ref(cleared), true},
        {"a page, no frame list", Ref(pages_[0]), true},
        {"nothing", UIDRef(), true},
    };
    // Only the story in a thread gets a no, and to both questions about adding pages. Removing
    // pages is allowed for every case, and a reference that is no frame list, or is null, counts
    // as having no thread.
    for (const Case& c : cases) {
        EXPECT_EQ(service->CanAddPages(c.frameList), c.mayAddPages) << c.what;
        EXPECT_EQ(service->CanAddPagesAtEnd(c.frameList), c.mayAddPages) << c.what;
        EXPECT_TRUE(service->CanRemovePages(c.frameList)) << c.what;
    }
    EXPECT_TRUE(service->IsSmartReflowAllowed());
    EXPECT_TRUE(service->CanReflowMasterStories());
    EXPECT_EQ(ThreadOfFrameList(db_, plain), kInvalidUID) << "nothing is made by asking";
    // NewThread was called without makeDefault, so a default thread here could only have come from
    // the questions asked above.
    EXPECT_EQ(Threads()->GetDefault(), kInvalidUID);
}

TEST_F(DocWatchTest, TheHostFindsThePluginsErrorTexts) {
    for (ErrorCode code : {kThreadScriptObjectError, kThreadNotDeletableError, kNotAThreadError, kThreadStoryError,
                           kAutoFlowPrefsError, kAutoFlowModeError})
        EXPECT_FALSE(ErrorUtils::PMGetErrorString(code).empty()) << code.Get();
    EXPECT_EQ(ErrorUtils::PMGetErrorString(kAutoFlowModeError).GetUTF8String(),
              "The autoflow mode is not one of off, after the page, end of section or end of document.");
    // A code with no text gives an empty string, which is what makes the non-empty checks above
    // meaningful.
    EXPECT_TRUE(ErrorUtils::PMGetErrorString(ErrorCode(0xA6786)).empty());
}

TEST_F(DocWatchTest, ADamagedThreadRecordIsRefusedBeforeAnyResponderHearsOfIt) {
    NewThread("A");
    // The UID is read while the document is open, because it is needed after closing to find the
    // workspace's record in the file.
    const UID workspace = Workspace().GetUID();
    const std::filesystem::path file = Sandbox() / "damaged-thread.vcdoc";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    // The closed database must not be used again through the fixture's pointer.
    db_ = nullptr;
    std::optional<document_file_bytes::File> parsed = document_file_bytes::Parse(document_file_bytes::ReadFile(file));
    ASSERT_TRUE(parsed);
    // Dropping the last byte leaves the thread list's stored record one byte short, while the
    // record of the workspace itself is still found under its UID.
    parsed->Find(workspace.Get())->images[kPersistTextThreadListImpl.Get()].pop_back();
    document_file_bytes::WriteFile(file, document_file_bytes::Write(*parsed));
    // The count is taken after closing, so an equal count later means that the refused file left
    // no document behind in the session.
    const std::size_t before = host().GetSession().Documents().size();
    ExpectDamageRefused(file, DamageAt{"thread.record", workspace, kPersistTextThreadListImpl});
    EXPECT_EQ(host().GetSession().Documents().size(), before);
    // The refusal must not leave an error set globally, where later work would run into it.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

}  // namespace
