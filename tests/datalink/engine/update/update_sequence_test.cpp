// The update sequence: everything an update does to a document is one undo step named by its
// key; the host's document setting that updates switch off is on again afterwards; a failure
// inside rolls back the whole update.
#include "datalink/engine/update/update_sequence.h"

#include <gtest/gtest.h>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "tests/datalink/engine/update/setting_plugin/setting_plugin_ids.h"
#include "tests/host/core/model_fixture.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

// The linked plug-in gives the sequences' names.
class UpdateSequenceTest : public LinkedVellacordFixture<ModelFixture> {
protected:
    void SetUp() override {
        LinkedVellacordFixture::SetUp();
        LoadModel();
    }

    // Loaded by the tests that need it and not in SetUp, so that the last test can run on a host
    // without the setting. The assertion returns only from this helper; a test notices a failed
    // load by its own checks.
    void LoadSettingPlugin() {
        // The two string literals join into one path, a folder beside the test plug-in folder with
        // "-setting" added to its name.
        const PluginRecord& rec =
            LoadPlugin(std::filesystem::path(std::string(VC_TEST_PLUGIN_DIR "-setting")) / "SettingTestPlugin.so");
        ASSERT_EQ(rec.state, PluginState::kLoaded) << rec.error;
    }
    static IDocument* DocumentOf(IDataBase* db) {
        InterfacePtr<IDocument> document(db, db->GetRootUID());
        return document.get();  // the document lives while it is open
    }
    static UIDRef Workspace(IDataBase* db) { return DocumentOf(db)->GetDocWorkSpace(); }
    // The document setting; -1 when the document has none.
    static int Setting(IDataBase* db) {
        InterfacePtr<IBoolData> setting(Workspace(db), kDocumentBooleanSettingIID);
        return setting ? (setting->GetBool() ? 1 : 0) : -1;
    }
    // Counts each run of the command's Do, whether a test or an update sequence started it; -1
    // when the setting plug-in is not loaded.
    static int32_t SettingCommandRuns() {
        InterfacePtr<IIntData> count(static_cast<IIntData*>(UtilsBoss::QueryUtils(kSettingCmdCountIID)));
        return count ? count->Get() : -1;
    }
    // The document workspace's test value, set through the model plug-in's command.
    static ErrorCode SetValue(IDataBase* db, int32_t value) {
        InterfacePtr<ICommand> cmd = SetDataCmd(Workspace(db), value);
        // The command is also told which interface of the workspace holds the value, passed as the
        // number of its interface ID.
        InterfacePtr<IIntData>(cmd, IIntData::kIID)->Set(static_cast<int32_t>(kIID_IWORKSPACETESTDATA.Get()));
        return CmdUtils::ProcessCommand(cmd);
    }
    // -999 stands for a workspace without the test data and differs from every value the tests
    // set, -1 included.
    static int32_t Value(IDataBase* db) {
        InterfacePtr<ITestData> data(Workspace(db), kIID_IWORKSPACETESTDATA);
        return data ? data->GetValue() : -999;
    }
};

TEST_F(UpdateSequenceTest, AnUpdateIsOneNamedUndoStepAndTheSettingComesBack) {
    LoadSettingPlugin();
    IDataBase* doc = NewDocument();
    ASSERT_EQ(Setting(doc), 1);

    // BeginUpdateSequence fills the pointer and EndUpdateSequence sets it back to null, so each
    // Begin needs its End on the same variable.
    UpdateSequence* holder = nullptr;
    BeginUpdateSequence(holder, DocumentOf(doc), kUpdateDocumentSequenceKey);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(Setting(doc), 0) << "off while the update runs";
    EXPECT_EQ(SetValue(doc, 7), kSuccess);
    EXPECT_EQ(SetValue(doc, 8), kSuccess);
    EXPECT_EQ(EndUpdateSequence(holder), kSuccess);
    EXPECT_EQ(holder, nullptr);

    EXPECT_EQ(Setting(doc), 1);
    // One run switched the setting off at the start and one switched it on at the end. It is read
    // before the undo and redo below, so it tells only of the sequence itself.
    EXPECT_EQ(SettingCommandRuns(), 2);
    EXPECT_EQ(Value(doc), 8);
    // Two value commands and two setting commands ran, yet there is one step, named by the key
    // given at the start.
    EXPECT_EQ(UndoNames(doc), std::vector<std::string>{"Update Document"});

    ASSERT_EQ(Undo(doc), kSuccess);
    // One undo goes from 8 past 7 to the starting value 0.
    EXPECT_EQ(Value(doc), 0);
    EXPECT_EQ(Setting(doc), 1);
    EXPECT_TRUE(UndoNames(doc).empty());
    ASSERT_EQ(Redo(doc), kSuccess);
    EXPECT_EQ(Value(doc), 8);
    EXPECT_EQ(Setting(doc), 1);
}

TEST_F(UpdateSequenceTest, ASettingThatIsOffStaysOff) {
    LoadSettingPlugin();
    IDataBase* doc = NewDocument();
    // Switched off by its own command before the sequence begins, which accounts for the one run
    // counted and for the separate "Set Setting" step.
    InterfacePtr<ICommand> off(CmdUtils::CreateCommand(kSetDocumentBooleanSettingCmdBoss));
    InterfacePtr<IUIDData>(off, IUIDData::kIID)->Set(Workspace(doc));
    InterfacePtr<IBoolData>(off, IBoolData::kIID)->Set(false);
    ASSERT_EQ(ProcessCommand(off), kSuccess);
    ASSERT_EQ(SettingCommandRuns(), 1);

    UpdateSequence* holder = nullptr;
    BeginUpdateSequence(holder, DocumentOf(doc), kUpdateLinksSequenceKey);
    EXPECT_EQ(SetValue(doc, 3), kSuccess);
    EXPECT_EQ(EndUpdateSequence(holder), kSuccess);
    // The sequence restores what it found and does not simply switch the setting on at the end.
    EXPECT_EQ(Setting(doc), 0);
    EXPECT_EQ(SettingCommandRuns(), 1) << "nothing to switch";
    EXPECT_EQ(UndoNames(doc), (std::vector<std::string>{"Set Setting", "Update Links"}));
}

TEST_F(UpdateSequenceTest, AFailureInsideRollsTheWholeUpdateBack) {
    LoadSettingPlugin();
    IDataBase* doc = NewDocument();
    // A step of its own before the update, so that the rollback has a value other than the default
    // to return to, and an undo step that must survive.
    ASSERT_EQ(SetValue(doc, 5), kSuccess);

    UpdateSequence* holder = nullptr;
    BeginUpdateSequence(holder, DocumentOf(doc), kUpdateDocumentSequenceKey);
    EXPECT_EQ(SetValue(doc, 6), kSuccess);
    // -1 is the value the model's command fails on; the 6 set just before succeeded and must be
    // rolled back with it.
    EXPECT_EQ(SetValue(doc, -1), kModelFailedError);
    EXPECT_EQ(EndUpdateSequence(holder), kModelFailedError);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kModelFailedError) << "left for the caller";
    // The global error code stays set until someone clears it, so the test does so before it goes
    // on.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);

    EXPECT_EQ(Value(doc), 5);
    EXPECT_EQ(Setting(doc), 1) << "the switch-off was rolled back with the rest";
    EXPECT_EQ(UndoNames(doc).size(), 1u) << "only the step before the update";
}

TEST_F(UpdateSequenceTest, AHostWithoutTheSettingSwitchesNothing) {
    IDataBase* doc = NewDocument();
    EXPECT_EQ(Setting(doc), -1);
    // Without the interface, and in the next line without a document, the call returns 0 and
    // changes nothing.
    EXPECT_EQ(SetDocumentBooleanSetting(DocumentOf(doc), 0), 0);
    EXPECT_EQ(SetDocumentBooleanSetting(nullptr, 0), 0);

    UpdateSequence* holder = nullptr;
    BeginUpdateSequence(holder, DocumentOf(doc), kUpdateLinksSequenceKey);
    EXPECT_EQ(holder->document.get(), DocumentOf(doc));
    // Recorded as not on, so there is nothing to switch back at the end, and the sequence still
    // works as one named step.
    EXPECT_EQ(holder->settingWasOn, 0);
    EXPECT_EQ(SetValue(doc, 4), kSuccess);
    EXPECT_EQ(EndUpdateSequence(holder), kSuccess);
    EXPECT_EQ(UndoNames(doc), std::vector<std::string>{"Update Links"});
}

}  // namespace
