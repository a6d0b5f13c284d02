// The session commands: SetDDTupleCmd, SetLinkMarkerPrefsCmd and SetPrefsCmd, with their
// targets, undo modes and notifications.
#include <gtest/gtest.h>

#include "datalink/shared/catalog_prefs.h"
#include "datalink/shared/descriptor_tuple.h"
#include "datalink/shared/link_marker_prefs.h"
#include "host/core/cmd_utils.h"
#include "host/resources/swatch_list.h"
#include "tests/datalink/plugin/vellacord_fixture.h"

namespace {

// Runs the session commands against the real session workspace and checks three things for each:
// the stored values, the notices that observers hear and the undo stacks of open documents. A test
// starts listening first, then creates a command, changes the data interface on the command itself
// and processes it. The session changes only at that last step. Observers record each notice as a
// string, so both the number and the content of the notices are compared.
class SessionCommandsTest : public VellacordFixture {
protected:
    void SetUp() override {
        VellacordFixture::SetUp();
        LoadVellacord();
        LoadModelPlugin();
        subject_ = InterfacePtr<ISubject>(SessionWorkspace(), ISubject::kIID);
        observer_ = NewObserver();
    }
    void TearDown() override {
        // Detaching comes first, while the observer and the subject are still held. Both are then
        // released before the base fixture takes the session down.
        for (PMIID protocol : attached_) observer_->Detach(subject_, protocol);
        observer_.reset();
        subject_.reset();
        VellacordFixture::TearDown();
    }
    // Only attachments to the session's subject are remembered for TearDown. A caller that passes
    // another subject has to detach from it itself.
    void Listen(PMIID protocol, ISubject* subject = nullptr) {
        observer_->Attach(subject ? subject : subject_.get(), protocol, ISubject::kRegularAttachment);
        if (subject == nullptr) attached_.push_back(protocol);
    }

    InterfacePtr<ISubject> subject_;
    InterfacePtr<ITestObserverControl> observer_;
    std::vector<PMIID> attached_;
};

TEST_F(SessionCommandsTest, SetDDTupleStoresTheSelectionWithoutAnUndoStep) {
    Listen(kDDTupleProtocol);
    // The document has no part in the command. It is opened so that there is an undo stack on
    // which a stray step would show.
    IDataBase* doc = NewDocument();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDTupleCmdBoss));
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->GetUndoability(), ICommand::kAutoUndo);
    InterfacePtr<IDDTupleData> data(cmd, IDDTupleData::kIID);
    ZuFile folder;
    folder.SetFromAPath(APath(u"C:\\Sets"));
    // This fills the command's own copy. The session is read only after processing, which shows
    // that the command carried the three values over.
    data->Set(folder, u"Products", u"Print");
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);

    InterfacePtr<IDDTupleData> session(SessionWorkspace());
    EXPECT_EQ(std::u16string(session->GetFolder().Path()), u"C:\\Sets");
    EXPECT_EQ(std::u16string(session->GetDDName()), u"Products");
    EXPECT_EQ(std::u16string(session->GetMapName()), u"Print");
    EXPECT_EQ(observer_->Heard(), std::vector<std::string>{"update 43A0C 43A04 43A0C"});
    EXPECT_TRUE(UndoNames(doc).empty());
}

TEST_F(SessionCommandsTest, SetPrefsStartsWithTheSessionsValuesAndBroadcastsEvenUnchanged) {
    Listen(kCatalogPrefsProtocol);
    InterfacePtr<ICatalogUpdatePreferences> session(SessionWorkspace());
    // The value is set directly on the session, without a command and so without a notice. It must
    // be in place before the command is created, because the command takes its starting values at
    // creation.
    session->SetPathComponents(4);

    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPrefsCmdBoss));
    InterfacePtr<ICatalogUpdatePreferences> data(cmd, ICatalogUpdatePreferences::kIID);
    EXPECT_EQ(data->GetPathComponents(), 4) << "the command starts with the session's values";
    data->SetIgnorePictures(1);
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    EXPECT_EQ(session->GetIgnorePictures(), 1);
    // Only the picture setting was changed on the command. The path components stay at 4 because
    // the command began with the session's value, not with a default.
    EXPECT_EQ(session->GetPathComponents(), 4);

    // A command whose data nobody touched still succeeds and still sends its notice. The two equal
    // entries below come from the two commands, one each.
    InterfacePtr<ICommand> untouched(CmdUtils::CreateCommand(kSetPrefsCmdBoss));
    ASSERT_EQ(ProcessCommand(untouched), kSuccess);
    EXPECT_EQ(session->GetIgnorePictures(), 1);
    EXPECT_EQ(observer_->Heard(), (std::vector<std::string>{"update 43A09 43A00 43A09", "update 43A09 43A00 43A09"}));
}

TEST_F(SessionCommandsTest, SetLinkMarkerPrefsMakesTheSwatchOnceAndTellsEveryDocument) {
    Listen(kLinkMarkerPrefsProtocol);
    IDataBase* docs[2] = {NewDocument("One"), NewDocument("Two")};
    InterfacePtr<ITestObserverControl> docObservers[2] = {NewObserver(), NewObserver()};
    InterfacePtr<ISubject> docSubjects[2];
    for (int i = 0; i < 2; ++i) {
        InterfacePtr<IDocument> document(docs[i], docs[i]->GetRootUID());
        docSubjects[i] = InterfacePtr<ISubject>(document->GetDocWorkSpace(), ISubject::kIID);
        // Each document has its own observer on its own workspace, so a notice that reached only
        // the front document would be noticed.
        docObservers[i]->Attach(docSubjects[i], kDocDrawingProtocol, ISubject::kRegularAttachment);
    }

    // The second round repeats the command with nothing changed. The swatch list must still have
    // grown by one only, while the session's observer and both documents' observers hear two
    // notices each.
    for (int round = 0; round < 2; ++round) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLinkMarkerPrefsCmdBoss));
        EXPECT_EQ(cmd->GetUndoability(), ICommand::kAutoUndo);
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    }
    InterfacePtr<ISwatchList> swatches(SessionWorkspace());
    EXPECT_EQ(swatches->GetSwatchCount(), kBuiltInSwatchCount + 1);
    InterfacePtr<ILinkMarkerPrefs> prefs(SessionWorkspace());
    EXPECT_EQ(prefs->GetColor(), 0xDA422B);
    EXPECT_EQ(observer_->Heard().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(docObservers[i]->Heard(),
                  (std::vector<std::string>{"update 43A0D 244 43A0D", "update 43A0D 244 43A0D"}));
        // These observers were attached without Listen, so TearDown does not know them and they
        // are detached here.
        docObservers[i]->Detach(docSubjects[i], kDocDrawingProtocol);
        EXPECT_TRUE(UndoNames(docs[i]).empty());
    }

    // A changed colour is written as given.
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLinkMarkerPrefsCmdBoss));
    // The colour is set on the command's interface through a temporary pointer. The swatch count
    // checked at the end stays at one above the built-in ones, so a new colour adds no second
    // swatch.
    InterfacePtr<ILinkMarkerPrefs>(cmd, ILinkMarkerPrefs::kIID)->SetColor(0x0000FF);
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    EXPECT_EQ(prefs->GetColor(), 0x0000FF);
    EXPECT_EQ(swatches->GetSwatchCount(), kBuiltInSwatchCount + 1);
}

TEST_F(SessionCommandsTest, CommandsWithoutTheirTargetFailAndChangeNothing) {
    for (ClassID cls : {kSetDDTupleCmdBoss, kSetPrefsCmdBoss, kSetLinkMarkerPrefsCmdBoss}) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
        // The database is valid but the UID is not, so the command is created normally and has to
        // fail when it is processed.
        cmd->SetTarget(UIDRef(SessionDB(), kInvalidUID));
        EXPECT_EQ(ProcessCommand(cmd), kFailure) << cls.Get();
    }
    InterfacePtr<ISwatchList> swatches(SessionWorkspace());
    // The marker command adds a swatch when it succeeds. An unchanged count shows that it failed
    // before making one.
    EXPECT_EQ(swatches->GetSwatchCount(), kBuiltInSwatchCount);
}

}  // namespace
