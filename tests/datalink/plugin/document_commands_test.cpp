// The document commands: SetItemTagCmd with its frame markers, undo and notifications, and
// SetDDSetCmd.
#include <gtest/gtest.h>

#include <cstring>

#include "datalink/shared/tag_data.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/layout/page_item.h"
#include "host/layout/page_item_adornments.h"
#include "tests/datalink/plugin/vellacord_fixture.h"

namespace {

// Runs the two document commands through ProcessCommand and reads the outcome back from the
// document itself. Each test starts with a new document and three untagged spline items; SetTag
// builds and processes a tag command for a chosen few of them, and FieldOf and HasMarker then look
// at single items. The two tests that listen for changes call LoadModelPlugin before NewObserver
// and compare the observers' logs, which keep their order and grow through the whole test. Undo
// history is checked by name, and the set name is also followed through a save and a reopen.
plom_multitag Tag(std::u16string_view field) {
    plom_multitag tag;
    // Has to come first: copy writes characters but no terminator, so the names end properly only
    // because of what is already in the arrays. The field name is not cut to size here, so callers
    // keep it shorter than the array.
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, 7);
    field.copy(tag.fieldName, field.size());
    return tag;
}

class DocumentCommandsTest : public VellacordFixture {
protected:
    void SetUp() override {
        VellacordFixture::SetUp();
        LoadVellacord();
        doc_ = NewDocument();
        for (UIDRef& item : items_) item = CreateSplineItem(doc_);
    }

    // Passing null for the tag clears the items. The result is kFailure if the command or its tag
    // data cannot be made, otherwise whatever processing returns.
    ErrorCode SetTag(const plom_multitag* tag, const UIDList& items) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
        InterfacePtr<ITagData> data(cmd, ITagData::kIID);
        if (!cmd || !data) return kFailure;
        data->Set(tag);
        cmd->SetItemList(items);
        return ProcessCommand(cmd);
    }
    // The numbers are indices into items_, and their order is kept.
    UIDList List(std::initializer_list<int> which) const {
        UIDList list(doc_);
        for (int i : which) list.push_back(items_[i].GetUID());
        return list;
    }
    // An item without an adornment list counts as having no marker.
    static bool HasMarker(const UIDRef& item) {
        InterfacePtr<IPageItemAdornmentList> list(item);
        return list && list->HasAdornment(kTagFrameAdornmentBoss, kAdornmentAllOrders);
    }
    // Gives "(unset)" both for an item that holds no tag and for one that has no tag data at all,
    // so a test cannot tell these two apart.
    static std::u16string FieldOf(const UIDRef& item) {
        InterfacePtr<ITagData> data(item);
        plom_multitag tag;
        return data && data->Get(&tag) ? std::u16string(tag.fieldName) : u"(unset)";
    }

    IDataBase* doc_ = nullptr;
    UIDRef items_[3];
};

TEST_F(DocumentCommandsTest, SettingATagTagsEveryItemAndAddsTheirMarkers) {
    const plom_multitag tag = Tag(u"Price");
    ASSERT_EQ(SetTag(&tag, List({0, 1})), kSuccess);
    EXPECT_EQ(FieldOf(items_[0]), u"Price");
    EXPECT_EQ(FieldOf(items_[1]), u"Price");
    EXPECT_EQ(FieldOf(items_[2]), u"(unset)");
    EXPECT_TRUE(HasMarker(items_[0]));
    EXPECT_TRUE(HasMarker(items_[1]));
    EXPECT_FALSE(HasMarker(items_[2]));
    // One name only: the adding of the markers is part of the tag command's own step. That is why
    // a single Undo below has to take back both the tag and the markers.
    EXPECT_EQ(UndoNames(doc_), std::vector<std::string>{"Set Link Tag"});

    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(FieldOf(items_[0]), u"(unset)");
    EXPECT_FALSE(HasMarker(items_[0]));
    EXPECT_FALSE(HasMarker(items_[1]));
    ASSERT_EQ(Redo(doc_), kSuccess);
    EXPECT_EQ(FieldOf(items_[1]), u"Price");
    EXPECT_TRUE(HasMarker(items_[1]));
}

TEST_F(DocumentCommandsTest, OnlyItemsWhoseMarkerDiffersGoToTheAdornmentCommand) {
    LoadModelPlugin();
    const plom_multitag tag = Tag(u"Price");
    ASSERT_EQ(SetTag(&tag, List({0})), kSuccess);

    // Attached only after item 0 has its tag, so the logs start empty and hold nothing of that
    // first command.
    InterfacePtr<ITestObserverControl> observers[3] = {NewObserver(), NewObserver(), NewObserver()};
    InterfacePtr<ISubject> subjects[3];
    for (int i = 0; i < 3; ++i) {
        subjects[i] = InterfacePtr<ISubject>(items_[i]);
        observers[i]->Attach(subjects[i], kIID_IPAGEITEMADORNMENTLIST, ISubject::kRegularAttachment);
    }

    // Retagging 0 and 1: only 1 gets a marker added.
    const plom_multitag other = Tag(u"Name");
    ASSERT_EQ(SetTag(&other, List({0, 1})), kSuccess);
    EXPECT_EQ(observers[0]->Heard(), std::vector<std::string>{"update 43A0B 2C25 43A0B"});
    // Item 1 hears of its adornment change first and of the tag change after it. Item 0 already
    // had its marker and hears only the latter.
    EXPECT_EQ(observers[1]->Heard(), (std::vector<std::string>{"update 2C3B 2C25 2C3B", "update 43A0B 2C25 43A0B"}));
    EXPECT_TRUE(observers[2]->Heard().empty());

    // Clearing 1 and 2: only 1 loses a marker; 2 never had one.
    ASSERT_EQ(SetTag(nullptr, List({1, 2})), kSuccess);
    EXPECT_EQ(FieldOf(items_[1]), u"(unset)");
    EXPECT_FALSE(HasMarker(items_[1]));
    EXPECT_TRUE(HasMarker(items_[0]));
    // The log still holds the two entries of the retagging. Clearing adds two more, so the removal
    // of the marker is at index 2.
    EXPECT_EQ(observers[1]->Heard().size(), 4u);
    EXPECT_EQ(observers[1]->Heard()[2], "update 2C3C 2C25 2C3C");
    EXPECT_EQ(observers[2]->Heard(), std::vector<std::string>{"update 43A0B 2C25 43A0B"});

    // Clearing an untagged item: no adornment command at all.
    observers[2]->Record("-");
    ASSERT_EQ(SetTag(nullptr, List({2})), kSuccess);
    // The dash parts two equal entries. The one after it shows that a tag change is announced even
    // for an item that had no tag to lose.
    EXPECT_EQ(observers[2]->Heard(),
              (std::vector<std::string>{"update 43A0B 2C25 43A0B", "-", "update 43A0B 2C25 43A0B"}));
    for (int i = 0; i < 3; ++i) observers[i]->Detach(subjects[i], kIID_IPAGEITEMADORNMENTLIST);
}

TEST_F(DocumentCommandsTest, ItemsWithoutTagDataAreSkipped) {
    const plom_multitag tag = Tag(u"Price");
    UIDList items = List({0});
    items.push_back(doc_->GetRootUID());  // the document: no tag, no adornments
    // The unsuitable entry neither fails the command nor takes back the work on item 0, which
    // stands before it in the list.
    ASSERT_EQ(SetTag(&tag, items), kSuccess);
    EXPECT_EQ(FieldOf(items_[0]), u"Price");
    EXPECT_TRUE(HasMarker(items_[0]));
}

TEST_F(DocumentCommandsTest, SetDDSetRecordsTheSetOnTheDocumentWorkspace) {
    LoadModelPlugin();
    InterfacePtr<IDocument> document(doc_, doc_->GetRootUID());
    InterfacePtr<ISubject> subject(document->GetDocWorkSpace(), ISubject::kIID);
    InterfacePtr<ITestObserverControl> observer = NewObserver();
    observer->Attach(subject, kDDFileNameProtocol, ISubject::kRegularAttachment);

    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDSetCmdBoss));
    InterfacePtr<IStringData> name(cmd, IStringData::kIID);
    name->Set(PMString("Catalog Set"));
    // The command is aimed at the document root, yet the name ends up on the document's workspace,
    // under kDDFileNameIID instead of the plain string interface that carries it here.
    cmd->SetTarget(UIDRef(doc_, doc_->GetRootUID()));
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);

    InterfacePtr<IStringData> recorded(document->GetDocWorkSpace(), kDDFileNameIID);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->GetString().GetUTF8String(), "Catalog Set");
    EXPECT_EQ(observer->Heard(), std::vector<std::string>{"update 43A0A 43A01 43A0A"});
    EXPECT_EQ(UndoNames(doc_), std::vector<std::string>{"Set Data Descriptor Set"});

    // It is stored with the document.
    const std::filesystem::path file = Sandbox() / "set.vcd";
    ASSERT_EQ(SaveDocumentAs(doc_, file), kSuccess);
    // The observer and the pointers belong to objects of the document, so they are let go before
    // it closes. From there on the test uses reopened, not doc_.
    observer->Detach(subject, kDDFileNameProtocol);
    subject.reset();
    recorded.reset();
    document.reset();
    ASSERT_EQ(CloseDocument(doc_), kSuccess);
    IDataBase* reopened = OpenDocument(file);
    ASSERT_NE(reopened, nullptr);
    InterfacePtr<IDocument> again(reopened, reopened->GetRootUID());
    InterfacePtr<IStringData> stored(again->GetDocWorkSpace(), kDDFileNameIID);
    EXPECT_EQ(stored->GetString().GetUTF8String(), "Catalog Set");

    ASSERT_EQ(Undo(reopened), kFailure) << "a reopened document has no history";
}

TEST_F(DocumentCommandsTest, SetDDSetWithoutADocumentFailsAndChangesNothing) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDSetCmdBoss));
    InterfacePtr<IStringData> name(cmd, IStringData::kIID);
    name->Set(PMString("Catalog Set"));
    cmd->SetTarget(GetSessionWorkspaceRef());  // no document there
    // Making the document and its items may have marked it as changed. Clearing the flag first
    // means that a set flag afterwards could only come from the failed command.
    static_cast<DataBase*>(doc_)->SetModified(false);
    EXPECT_EQ(ProcessCommand(cmd), kFailure);
    EXPECT_FALSE(doc_->IsModified());
}

TEST_F(DocumentCommandsTest, UndoingSetDDSetRestoresTheOldName) {
    // Two names are needed: after a single command, Undo would only go back to no name, which
    // would not show that the previous one is kept.
    for (const char* name : {"First", "Second"}) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDSetCmdBoss));
        InterfacePtr<IStringData>(cmd, IStringData::kIID)->Set(PMString(name));
        cmd->SetTarget(UIDRef(doc_, doc_->GetRootUID()));
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    }
    ASSERT_EQ(Undo(doc_), kSuccess);
    InterfacePtr<IDocument> document(doc_, doc_->GetRootUID());
    InterfacePtr<IStringData> recorded(document->GetDocWorkSpace(), kDDFileNameIID);
    EXPECT_EQ(recorded->GetString().GetUTF8String(), "First");
}

}  // namespace
