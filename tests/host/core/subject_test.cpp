// Subjects and observers: protocols, detaching while being told, lazy notifications, undo
// notifications and observers that go away.
#include "host/core/subject.h"

#include <gtest/gtest.h>

#include "tests/host/core/model_fixture.h"

namespace {

// Changes the data of an item through commands and compares the strings the test observers
// recorded. A command notifies a subject under a protocol, and the subject passes this on to the
// observers attached for that protocol, at once or, for lazy ones, when the outermost command
// sequence ends. Undo, redo and roll-back reach observers by the same route. Each test starts from
// one document with one item made in SetUp, and attaches its observers before the changes it wants
// heard.
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

// "update <change> <protocol> <changedBy class>" as the test observer records it.
std::string Update(ClassID change, PMIID protocol, ClassID changedBy) {
    return "update " + Hex(change.Get()) + " " + Hex(protocol.Get()) + " " + Hex(changedBy.Get());
}

class SubjectTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        LoadModel();
        doc_ = NewDocument();
        item_ = NewItem(doc_);
        // Without a valid item the tests would have nothing to observe, so a failure here ends the
        // test early.
        ASSERT_TRUE(item_.IsValid());
    }

    IDataBase* doc_ = nullptr;
    UIDRef item_;
};

TEST_F(SubjectTest, AnObserverHearsOnlyTheProtocolItIsAttachedFor) {
    InterfacePtr<ISubject> itemSubject(item_, ISubject::kIID);
    InterfacePtr<ISubject> docSubject(doc_, doc_->GetRootUID(), ISubject::kIID);
    InterfacePtr<ITestObserverControl> dataObserver = NewObserver();
    InterfacePtr<ITestObserverControl> itemObserver = NewObserver();
    // The two observers differ in subject and in protocol: one hears data changes on the item, the
    // other hears of new items on the document.
    dataObserver->Attach(itemSubject, kIID_ITESTDATA, ISubject::kRegularAttachment);
    itemObserver->Attach(docSubject, kTestItemProtocol, ISubject::kRegularAttachment);
    itemObserver->Attach(docSubject, kTestItemProtocol, ISubject::kRegularAttachment);  // once only

    ASSERT_EQ(ProcessCommand(SetDataCmd(item_, 3)), kSuccess);
    const UIDRef second = NewItem(doc_);
    ASSERT_TRUE(second.IsValid());
    // Plain changes on other protocols reach neither.
    itemSubject->Change(ClassID(0x1234), kTestItemProtocol, nullptr);
    // Each subject is sent the protocol that the other one's observer listens for. A subject that
    // ignored the protocol would add an entry to both lists.
    docSubject->Change(ClassID(0x1234), kIID_ITESTDATA, nullptr);

    EXPECT_EQ(dataObserver->Heard(),
              std::vector<std::string>{Update(kSetTestDataCmdBoss, kIID_ITESTDATA, kSetTestDataCmdBoss)});
    EXPECT_EQ(itemObserver->Heard(),
              std::vector<std::string>{Update(kNewTestItemCmdBoss, kTestItemProtocol, kNewTestItemCmdBoss)});

    // Detached, it hears nothing more; a disabled observer hears nothing either.
    dataObserver->Detach(itemSubject, kIID_ITESTDATA);
    InterfacePtr<IObserver> asObserver(itemObserver, kIID_ITESTOBSERVER);
    // Disabling leaves the observer attached. Only the delivery stops, in contrast to the detached
    // one above.
    asObserver->SetEnabled(false);
    ASSERT_EQ(ProcessCommand(SetDataCmd(item_, 4)), kSuccess);
    ASSERT_TRUE(NewItem(doc_).IsValid());
    EXPECT_EQ(dataObserver->Heard().size(), 1u);
    EXPECT_EQ(itemObserver->Heard().size(), 1u);
}

TEST_F(SubjectTest, AnObserverMayDetachItselfWhileBeingTold) {
    InterfacePtr<ISubject> subject(item_, ISubject::kIID);
    InterfacePtr<ITestObserverControl> first = NewObserver();
    InterfacePtr<ITestObserverControl> second = NewObserver();
    // The first observer leaves during the first notification, while the subject is still going
    // through its observers. The second must not be skipped by this, so the counts after two
    // commands are 1 and 2.
    first->SetDetachWhenTold(true);
    first->Attach(subject, kIID_ITESTDATA, ISubject::kRegularAttachment);
    second->Attach(subject, kIID_ITESTDATA, ISubject::kRegularAttachment);

    ASSERT_EQ(ProcessCommand(SetDataCmd(item_, 3)), kSuccess);
    ASSERT_EQ(ProcessCommand(SetDataCmd(item_, 4)), kSuccess);
    EXPECT_EQ(first->Heard().size(), 1u);
    EXPECT_EQ(second->Heard().size(), 2u);
    InterfacePtr<IObserver> firstObserver(first, kIID_ITESTOBSERVER);
    EXPECT_FALSE(subject->IsAttached(firstObserver, kIID_ITESTDATA, kIID_ITESTOBSERVER));

    // An observer that goes away leaves the subject; telling the others is safe.
    InterfacePtr<IObserver> secondObserver(second, kIID_ITESTOBSERVER);
    EXPECT_TRUE(subject->IsAttached(secondObserver, kIID_ITESTDATA, kIID_ITESTOBSERVER));
    // Both pointers refer to the same observer, so both have to be released before it can go away.
    // The next command then notifies a subject it was attached to.
    secondObserver.reset();
    second.reset();
    ASSERT_EQ(ProcessCommand(SetDataCmd(item_, 5)), kSuccess);
}

TEST_F(SubjectTest, LazyChangesArriveOnceAtTheEndOfTheOutermostSequence) {
    const UIDRef other = NewItem(doc_);
    InterfacePtr<ISubject> subject(item_, ISubject::kIID);
    InterfacePtr<ITestObserverControl> lazy = NewObserver();
    lazy->Attach(subject, kIID_ITESTDATA, ISubject::kLazyAttachment);

    // Opened by hand, so that the test can look at the observer after the inner sequence has ended
    // and before this one does.
    ICommandSequence* outer = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(item_, 2)), kSuccess);
    {
        CmdUtils::SequenceContext inner;
        ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(item_, 3)), kSuccess);
        ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(other, 3)), kSuccess);
    }
    // The end of the inner sequence delivers nothing, because the outer one is still open.
    EXPECT_TRUE(lazy->Heard().empty());
    ASSERT_EQ(CmdUtils::EndCommandSequence(outer), kSuccess);
    // The item was changed twice, to 2 and to 3, which gives changes=2 on one object. The change
    // to the other item is not counted, as the observer is attached to this item only.
    EXPECT_EQ(lazy->Heard(), std::vector<std::string>{"lazy " + Hex(kIID_ITESTDATA.Get()) + " changes=2 objects=1"});

    // A command on its own is its own outermost step.
    ASSERT_EQ(ProcessCommand(SetDataCmd(item_, 4)), kSuccess);
    EXPECT_EQ(lazy->Heard().size(), 2u);
}

TEST_F(SubjectTest, UndoAndRollBackTellTheObserversOfRestoredObjects) {
    InterfacePtr<ISubject> subject(item_, ISubject::kIID);
    InterfacePtr<ITestObserverControl> observer = NewObserver();
    // Set before the observer is attached, so that this first change is not among the entries and
    // there is still a step to undo.
    ASSERT_EQ(ProcessCommand(SetDataCmd(item_, 2)), kSuccess);
    observer->Attach(subject, kIID_ITESTDATA, ISubject::kRegularAttachment);

    ASSERT_EQ(Undo(doc_), kSuccess);
    ASSERT_EQ(Redo(doc_), kSuccess);
    // The command fails and is rolled back. Observers get kUndoMessage for this as for a real
    // undo, so they cannot tell the two apart from the message.
    EXPECT_EQ(ProcessCommand(SetDataCmd(item_, -1)), kModelFailedError);
    EXPECT_EQ(observer->Heard(), (std::vector<std::string>{Update(kUndoMessage, kIID_ITESTDATA, kInvalidClass),
                                                           Update(kRedoMessage, kIID_ITESTDATA, kInvalidClass),
                                                           Update(kUndoMessage, kIID_ITESTDATA, kInvalidClass)}));
    // Undo took the 2 away, redo brought it back, and the roll-back left it in place.
    EXPECT_EQ(ValueOf(item_), 2);
}

}  // namespace
