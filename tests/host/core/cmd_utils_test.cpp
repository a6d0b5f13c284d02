// Commands: undo steps of sequences, not-undoable commands, failures and roll-back, abort,
// created objects, and the scheduled queue.
#include "host/core/cmd_utils.h"

#include <gtest/gtest.h>

#include "host/core/error_utils.h"
#include "tests/host/core/model_fixture.h"

namespace {

// Runs commands on one test item and checks its value, text and list together with the document's
// undo and redo names. Each test starts from the item that SetUp makes and changes through
// commands, so two undo steps already exist before its own. Sequences opened by a Begin call have
// to be closed by the matching End or Abort, while a SequenceContext closes its sequence when its
// scope ends. The global error code is shared state: once a command has failed, later ones are
// refused until it is cleared.
class CmdUtilsTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        LoadModel();
        doc_ = NewDocument();
        item_ = NewItem(doc_);
        ASSERT_TRUE(item_.IsValid());
        // Leaves value 1, text "one" and an empty list, the state that the undo checks in the
        // tests return to.
        ASSERT_EQ(ProcessCommand(SetDataCmd(item_, 1, "one")), kSuccess);
    }

    // Processing this command writes its text to the log behind the prefix "log ", which lets a
    // test read the order in which commands ran.
    static InterfacePtr<ICommand> LogCmd(const char* text) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kLogCmdBoss));
        InterfacePtr<IStringData> data(cmd, IStringData::kIID);
        data->Set(PMString(text));
        return cmd;
    }

    IDataBase* doc_ = nullptr;
    UIDRef item_;
};

TEST_F(CmdUtilsTest, ASequenceOfTwoCommandsUndoesAndRedoesAsOneNamedStep) {
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    seq->SetName(PMString("Two Changes"));
    ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(item_, 2, "two")), kSuccess);
    ASSERT_EQ(CmdUtils::ProcessCommand(AppendCmd(item_, 9)), kSuccess);
    EXPECT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
    // Names are listed oldest first: two steps from SetUp, then a single one for both commands of
    // the sequence.
    EXPECT_EQ(UndoNames(doc_), (std::vector<std::string>{"New Test Item", "Set Test Data", "Two Changes"}));

    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(ValueOf(item_), 1);
    EXPECT_EQ(TextOf(item_), "one");
    EXPECT_TRUE(ListOf(item_).empty());
    EXPECT_EQ(RedoNames(doc_), std::vector<std::string>{"Two Changes"});

    ASSERT_EQ(Redo(doc_), kSuccess);
    EXPECT_EQ(ValueOf(item_), 2);
    EXPECT_EQ(ListOf(item_), std::vector<int32_t>{9});
    EXPECT_TRUE(RedoNames(doc_).empty());

    // An unnamed sequence takes the name of its first undoable command; a new step ends redo.
    ASSERT_EQ(Undo(doc_), kSuccess);
    {
        CmdUtils::SequenceContext unnamed;
        ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(item_, 3)), kSuccess);
    }
    EXPECT_EQ(UndoNames(doc_).back(), "Set Test Data");
    EXPECT_TRUE(RedoNames(doc_).empty());
    // With the redo list empty, Redo reports failure instead of succeeding without effect.
    EXPECT_EQ(Redo(doc_), kFailure);
}

TEST_F(CmdUtilsTest, ANotUndoableCommandsChangeJoinsTheStepAroundIt) {
    {
        CmdUtils::SequenceContext seq(PMString("Mixed"));
        ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(item_, 2)), kSuccess);
        InterfacePtr<ICommand> quiet = AppendCmd(item_, 5);
        quiet->SetUndoability(ICommand::kAutoUndo);
        ASSERT_EQ(CmdUtils::ProcessCommand(quiet), kSuccess);
    }
    // Alone, it joins the last step.
    InterfacePtr<ICommand> alone = AppendCmd(item_, 6);
    alone->SetUndoability(ICommand::kAutoUndo);
    ASSERT_EQ(ProcessCommand(alone), kSuccess);
    EXPECT_EQ(UndoNames(doc_).back(), "Mixed");
    // Two steps from SetUp plus "Mixed"; neither of the kAutoUndo commands added one of its own.
    EXPECT_EQ(UndoNames(doc_).size(), 3u);

    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(ValueOf(item_), 1);
    EXPECT_TRUE(ListOf(item_).empty());
    ASSERT_EQ(Redo(doc_), kSuccess);
    EXPECT_EQ(ValueOf(item_), 2);
    // The 6 was appended after the sequence had closed, yet it comes back with the 5 because it
    // had joined the same step.
    EXPECT_EQ(ListOf(item_), (std::vector<int32_t>{5, 6}));
}

TEST_F(CmdUtilsTest, ACommandThatFailsInASequenceRollsTheSequenceBackAndLeavesTheError) {
    const UIDRef other = NewItem(doc_);
    // Counted after the second item is made, so that the roll-back can be checked to leave no step
    // behind.
    const std::size_t steps = UndoNames(doc_).size();

    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    seq->SetName(PMString("Doomed"));
    ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(other, 10, "ten")), kSuccess);
    InterfacePtr<ICommand> made(CmdUtils::CreateCommand(kNewTestItemCmdBoss));
    made->SetItemList(UIDList(UIDRef(doc_, doc_->GetRootUID())));
    ASSERT_EQ(CmdUtils::ProcessCommand(made), kSuccess);
    // The command takes the parent in its item list and replaces it with the object it made, so
    // the list has to be read after processing.
    const UIDRef created = made->GetItemList()->GetRef(0);
    EXPECT_TRUE(doc_->IsValidUID(created.GetUID()));

    // It changes both items, then fails: its own changes go at once.
    InterfacePtr<ICommand> failing = SetDataCmd(UIDList(item_), -5, "bad");
    EXPECT_EQ(CmdUtils::ProcessCommand(failing), kModelFailedError);
    EXPECT_EQ(failing->GetCommandState(), ICommand::kFailed);
    EXPECT_EQ(ValueOf(item_), 1);
    // The sequence is still open, so the earlier successful change to the other item stands until
    // EndCommandSequence.
    EXPECT_EQ(ValueOf(other), 10);

    // Nothing more runs while the error is set.
    InterfacePtr<ICommand> refused = SetDataCmd(item_, 99);
    EXPECT_EQ(CmdUtils::ProcessCommand(refused), kModelFailedError);
    // A refused command stays kNotDone, unlike the one above that ran and ended as kFailed.
    EXPECT_EQ(refused->GetCommandState(), ICommand::kNotDone);

    // Ending the sequence while the error is set undoes everything in it: the other item returns
    // to 0 and an empty text, and the created object's UID becomes invalid.
    EXPECT_EQ(CmdUtils::EndCommandSequence(seq), kModelFailedError);
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kModelFailedError);
    EXPECT_EQ(ValueOf(other), 0);
    EXPECT_EQ(TextOf(other), "");
    EXPECT_FALSE(doc_->IsValidUID(created.GetUID()));
    EXPECT_EQ(UndoNames(doc_).size(), steps);
    EXPECT_EQ(ErrorUtils::PMGetErrorString(ErrorUtils::PMGetGlobalErrorCode()).GetUTF8String(),
              "The test command failed.");
    // EndCommandSequence leaves the error set, so it is cleared here by hand.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

TEST_F(CmdUtilsTest, AbortRollsBackWithoutSettingTheError) {
    ICommandSequence* outer = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(item_, 2)), kSuccess);
    IAbortableCmdSeq* inner = CmdUtils::BeginAbortableCmdSeq();
    ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(item_, 3)), kSuccess);
    ASSERT_EQ(CmdUtils::ProcessCommand(AppendCmd(item_, 4)), kSuccess);
    // Only the inner changes go: the value falls from 3 back to the outer sequence's 2 and the
    // appended 4 disappears. No error is set, so the outer sequence can still end with success as
    // one step.
    CmdUtils::AbortCommandSequence(inner);
    EXPECT_EQ(ValueOf(item_), 2);
    EXPECT_TRUE(ListOf(item_).empty());
    EXPECT_EQ(CmdUtils::EndCommandSequence(outer), kSuccess);
    EXPECT_EQ(ValueOf(item_), 2);
    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(ValueOf(item_), 1);
}

TEST_F(CmdUtilsTest, UndoAndRedoOfAMadeObjectAndOfAListReadAfresh) {
    const UIDRef made = NewItem(doc_);
    ASSERT_EQ(ProcessCommand(AppendCmd(made, 1)), kSuccess);
    ASSERT_EQ(ProcessCommand(AppendCmd(made, 2)), kSuccess);
    // The item's reader appends, so a restored image must go into a fresh object, whether
    // or not someone holds the item meanwhile.
    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_EQ(ListOf(made), std::vector<int32_t>{1});
    {
        InterfacePtr<ITestData> held(made, ITestData::kIID);
        ASSERT_EQ(Redo(doc_), kSuccess);
        // The held interface shows the redone list. Reading the image into the old object would
        // have given 1, 1, 2.
        EXPECT_EQ(held->GetList(), (std::vector<int32_t>{1, 2}));
    }
    // Three steps are taken back in turn: the append of 2, the append of 1, and the making of the
    // item, after which its UID is invalid.
    ASSERT_EQ(Undo(doc_), kSuccess);
    ASSERT_EQ(Undo(doc_), kSuccess);
    ASSERT_EQ(Undo(doc_), kSuccess);
    EXPECT_FALSE(doc_->IsValidUID(made.GetUID()));
    ASSERT_EQ(Redo(doc_), kSuccess);
    EXPECT_TRUE(doc_->IsValidUID(made.GetUID()));
    // One Redo repeats only the making of the item, under its old UID; both appends are still
    // waiting to be redone.
    EXPECT_TRUE(ListOf(made).empty());
    InterfacePtr<ITestData> data(made, ITestData::kIID);
    EXPECT_EQ(data->GetLink(), doc_->GetRootUID());
}

TEST_F(CmdUtilsTest, ScheduledCommandsRunByPriorityAtTheDocumentedPoints) {
    // The command the plug-in scheduled at load waited for the end of start-up.
    ClearLog();
    StartHost();
    // The log was cleared after SetUp, so this entry shows that the scheduled command had not run
    // during SetUp's own commands.
    EXPECT_EQ(Log(), (std::vector<std::string>{"startup", "log scheduled at load"}));
    ClearLog();

    ASSERT_TRUE(CmdUtils::ScheduleCommand(LogCmd("low"), ICommand::kLowPriority));
    ASSERT_TRUE(CmdUtils::ScheduleCommand(LogCmd("high 1"), ICommand::kHighPriority));
    ASSERT_TRUE(CmdUtils::ScheduleCommand(LogCmd("medium"), ICommand::kMediumPriority));
    ASSERT_TRUE(CmdUtils::ScheduleCommand(LogCmd("high 2"), ICommand::kHighPriority));
    EXPECT_TRUE(Log().empty());

    // Not inside a sequence, not while the error is set; after the outermost ends.
    {
        CmdUtils::SequenceContext seq;
        ASSERT_EQ(CmdUtils::ProcessCommand(SetDataCmd(item_, 2)), kSuccess);
        EXPECT_TRUE(Log().empty());
    }
    // Higher priority goes first, and equal priorities keep the order of scheduling: "high 1"
    // before "high 2", although "low" was scheduled before both.
    EXPECT_EQ(Log(), (std::vector<std::string>{"log high 1", "log high 2", "log medium", "log low"}));

    ClearLog();
    ASSERT_TRUE(CmdUtils::ScheduleCommand(LogCmd("after a failure"), ICommand::kLowPriority));
    // A negative value makes the command fail. The error it leaves set holds the queue back even
    // though no sequence is open.
    EXPECT_EQ(CmdUtils::ProcessCommand(SetDataCmd(item_, -1)), kModelFailedError);
    EXPECT_TRUE(Log().empty());
    // The idle pump clears the error, as between user events, and runs the queue.
    RunIdle();
    EXPECT_EQ(Log(), std::vector<std::string>{"log after a failure"});

    ClearLog();
    ASSERT_TRUE(CmdUtils::ScheduleCommand(LogCmd("asked for"), ICommand::kLowPriority));
    ASSERT_TRUE(CmdUtils::ScheduleCommand(LogCmd("high only"), ICommand::kHighPriority));
    // Given a priority, the call leaves lower ones queued: "asked for" was scheduled first but
    // waits for the call without an argument, which runs the rest.
    CmdUtils::ProcessScheduledCmds(ICommand::kHighPriority);
    EXPECT_EQ(Log(), std::vector<std::string>{"log high only"});
    CmdUtils::ProcessScheduledCmds();
    EXPECT_EQ(Log(), (std::vector<std::string>{"log high only", "log asked for"}));
}

}  // namespace
