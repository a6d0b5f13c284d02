// Page items and their adornments: the add and remove commands, the drawing-order mask,
// undo, failure on objects without an adornment list, notification and persistence.
#include "host/layout/page_item_adornments.h"

#include <gtest/gtest.h>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/layout/page_item.h"
#include "tests/host/core/model_fixture.h"

namespace {

// Two different class IDs are all these tests need, one to add and one to show that a class not
// added is not found.
constexpr ClassID kMarker{0x7E4F0};
constexpr ClassID kOther{0x7E4F1};

// Works on two spline items outside any page or spread, since adornments need only the item
// itself. Both are made anew for each test.
class PageItemAdornmentsTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        doc_ = NewDocument();
        a_ = CreateSplineItem(doc_);
        b_ = CreateSplineItem(doc_);
        ASSERT_TRUE(a_.IsValid());
        ASSERT_TRUE(b_.IsValid());
    }

    // Both commands take the same input, the adornment's class through IClassIDData and the items
    // as the item list, so one helper serves for adding and removing. A class that gives no
    // command, or one without that data, yields kFailure before anything is processed.
    ErrorCode Run(ClassID cmdClass, ClassID adornment, const UIDList& items) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cmdClass));
        InterfacePtr<IClassIDData> data(cmd, IClassIDData::kIID);
        if (!cmd || !data) return kFailure;
        data->Set(adornment);
        cmd->SetItemList(items);
        return ProcessCommand(cmd);
    }
    UIDList Both() const {
        UIDList items(doc_);
        items.push_back(a_.GetUID());
        items.push_back(b_.GetUID());
        return items;
    }
    // An object without an adornment list answers false, just like one whose list lacks the class.
    // By default the mask accepts every drawing order.
    static bool Has(const UIDRef& item, ClassID adornment, int32_t mask = kAdornmentAllOrders) {
        InterfacePtr<IPageItemAdornmentList> list(item);
        return list && list->HasAdornment(adornment, mask);
    }

    IDataBase* doc_ = nullptr;
    UIDRef a_, b_;
};

TEST_F(PageItemAdornmentsTest, AddAndRemoveCommandsChangeEveryItemAndUndo) {
    ASSERT_EQ(Run(kAddPageItemAdornmentCmdBoss, kMarker, Both()), kSuccess);
    EXPECT_TRUE(Has(a_, kMarker));
    EXPECT_TRUE(Has(b_, kMarker));
    EXPECT_FALSE(Has(a_, kOther));
    // The marker counts as drawn after the shape, so a mask for that order finds it and a mask for
    // the order before the shape does not.
    EXPECT_TRUE(Has(a_, kMarker, kAdornmentAfterShape));
    EXPECT_FALSE(Has(a_, kMarker, kAdornmentBeforeShape));

    // Adding again changes nothing (and makes no undo step): one entry per class.
    ASSERT_EQ(Run(kAddPageItemAdornmentCmdBoss, kMarker, UIDList(a_)), kSuccess);
    InterfacePtr<IPageItemAdornmentList> list(a_);
    EXPECT_EQ(list->GetAdornmentCount(), 1);
    EXPECT_EQ(list->GetNthAdornment(0), kMarker);
    // The only entry has index 0. An index past the end gives kInvalidClass.
    EXPECT_EQ(list->GetNthAdornment(1), kInvalidClass);

    ASSERT_EQ(Run(kRemovePageItemAdornmentCmdBoss, kMarker, UIDList(a_)), kSuccess);
    EXPECT_FALSE(Has(a_, kMarker));
    EXPECT_TRUE(Has(b_, kMarker));

    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_TRUE(Has(a_, kMarker));
    // The first Undo took back the removal, and this one takes back the first add on both items.
    // Had the repeated add left a step, the marker would still be there after this Undo.
    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_FALSE(Has(a_, kMarker));
    EXPECT_FALSE(Has(b_, kMarker));
}

TEST_F(PageItemAdornmentsTest, AnItemWithoutAdornmentListFailsTheWholeCommand) {
    UIDList items = Both();
    items.push_back(doc_->GetRootUID());  // the document itself has no adornments
    // The unfit object comes last, after two good items, so the command has to leave those
    // unchanged although they precede it in the list.
    EXPECT_EQ(Run(kAddPageItemAdornmentCmdBoss, kMarker, items), kFailure);
    EXPECT_FALSE(Has(a_, kMarker));
    EXPECT_FALSE(Has(b_, kMarker));
}

TEST_F(PageItemAdornmentsTest, EachItemsSubjectHearsTheCommand) {
    LoadModel();
    InterfacePtr<ISubject> subject(a_);
    InterfacePtr<ITestObserverControl> observer = NewObserver();
    observer->Attach(subject, kIID_IPAGEITEMADORNMENTLIST, ISubject::kRegularAttachment);
    ASSERT_EQ(Run(kAddPageItemAdornmentCmdBoss, kMarker, Both()), kSuccess);
    // This command names only the other item. The observer sits on the first item's subject, so it
    // must not hear it, and a single entry is expected below.
    ASSERT_EQ(Run(kRemovePageItemAdornmentCmdBoss, kMarker, UIDList(b_)), kSuccess);
    EXPECT_EQ(observer->Heard(), std::vector<std::string>{"update 2C3B 2C25 2C3B"});
    observer->Detach(subject, kIID_IPAGEITEMADORNMENTLIST);
}

TEST_F(PageItemAdornmentsTest, AdornmentsAreSavedWithTheDocument) {
    ASSERT_EQ(Run(kAddPageItemAdornmentCmdBoss, kMarker, UIDList(a_)), kSuccess);
    ASSERT_EQ(Run(kAddPageItemAdornmentCmdBoss, kOther, UIDList(a_)), kSuccess);
    const std::filesystem::path file = Sandbox() / "adorned.vcd";
    ASSERT_EQ(SaveDocumentAs(doc_, file), kSuccess);
    // The UID is read before closing, because the item's reference belongs to a database that is
    // then gone. The UID finds the same item in the reopened one.
    const UID uid = a_.GetUID();
    ASSERT_EQ(CloseDocument(doc_), kSuccess);

    IDataBase* reopened = OpenDocument(file);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetClass(uid), kSplineItemBoss);
    InterfacePtr<IPageItemAdornmentList> list(reopened, uid);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetAdornmentCount(), 2);
    // The order in which adornments were added survives saving: the marker comes first and the
    // other class second.
    EXPECT_EQ(list->GetNthAdornment(1), kOther);
    EXPECT_TRUE(list->HasAdornment(kMarker, kAdornmentAfterShape));
}

}  // namespace
