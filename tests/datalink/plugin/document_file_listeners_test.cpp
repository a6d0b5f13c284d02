// The document's file record after a save under a new file: the document-list observer and
// the saved-as responder.
#include <gtest/gtest.h>

#include "host/core/cmd_utils.h"
#include "host/core/doc_file_record.h"
#include "tests/datalink/plugin/vellacord_fixture.h"

namespace {

class DocumentFileListenersTest : public VellacordFixture {
protected:
    static std::filesystem::path RecordOf(IDataBase* doc) {
        InterfacePtr<IDocFileRecord> record(doc, doc->GetRootUID());
        return record ? record->GetFile() : std::filesystem::path("(none)");
    }
    static InterfacePtr<IObserver> DocListObserver() {
        InterfacePtr<IApplication> application(GetExecutionContextSession()->QueryApplication());
        return InterfacePtr<IObserver>(application, kDocListObserverIID);
    }
    // Tells the document-list observer of a save-as command directly.
    static void Tell(ICommand* cmd) { DocListObserver()->Update(kSaveAsCmdBoss, nullptr, kDocListProtocol, cmd); }
};

TEST_F(DocumentFileListenersTest, SavingUnderANewFileUpdatesTheRecord) {
    LoadVellacord();
    IDataBase* doc = NewDocument();
    EXPECT_EQ(RecordOf(doc), std::filesystem::path());  // made before the save, so it is not just read afresh
    const std::filesystem::path file = Sandbox() / "renamed.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, file), kSuccess);
    EXPECT_EQ(RecordOf(doc), file);
}

TEST_F(DocumentFileListenersTest, TheObserverTakesTheFileOfTheCommandsFirstItem) {
    LoadVellacord();
    IDataBase* docs[2] = {NewDocument("A"), NewDocument("B")};
    RecordOf(docs[0]);
    RecordOf(docs[1]);

    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSaveAsCmdBoss));
    InterfacePtr<ISaveAsCmdData> data(cmd, ISaveAsCmdData::kIID);
    data->SetFile("/tmp/b.vcd");
    UIDList items(docs[1]);
    items.push_back(docs[1]->GetRootUID());
    cmd->SetItemList(items);
    Tell(cmd);
    EXPECT_EQ(RecordOf(docs[1]), std::filesystem::path("/tmp/b.vcd"));
    EXPECT_EQ(RecordOf(docs[0]), std::filesystem::path());

    // No items, no file, no command, or another change: nothing.
    cmd->SetItemList(UIDList(docs[0]));
    Tell(cmd);
    data->SetFile("");
    items = UIDList(docs[0]);
    items.push_back(docs[0]->GetRootUID());
    cmd->SetItemList(items);
    Tell(cmd);
    Tell(nullptr);
    data->SetFile("/tmp/a.vcd");
    DocListObserver()->Update(kDocAddedMessage, nullptr, kDocListProtocol, static_cast<ICommand*>(cmd));
    EXPECT_EQ(RecordOf(docs[0]), std::filesystem::path());
}

TEST_F(DocumentFileListenersTest, TheResponderAloneAlsoUpdatesTheRecord) {
    LoadVellacord();
    // Detach the observer so that only the saved-as signal is left.
    DocListObserver()->AutoDetach();
    IDataBase* doc = NewDocument();
    RecordOf(doc);
    const std::filesystem::path file = Sandbox() / "signalled.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, file), kSuccess);
    EXPECT_EQ(RecordOf(doc), file);
}

}  // namespace
