// CommandRecorder and CommandFaultInjector over commands of any class: what is recorded,
// nesting, failures injected and rolled back, and the end of listening.
#include "host/testing/command_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"
#include "host/layout/layout_commands.h"
#include "host/layout/page_item_data.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"

namespace {

class CommandRecorderTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument("Recorded");
        f_ = BuildPagesAndMasters(db_);
    }
    UIDList List(UID uid) const { return UIDList(UIDRef(db_, uid)); }
    static ErrorCode Taken(ErrorCode result) {
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
    IDataBase* db_ = nullptr;
    PagesAndMasters f_;
};

TEST_F(CommandRecorderTest, RecordsClassItemsUndoModeResultAndDepth) {
    CommandRecorder recorder;
    ASSERT_EQ(Taken(LayoutCmds::SetName(List(f_.image), "x")), kSuccess);
    ASSERT_EQ(Taken(LayoutCmds::SetLock(List(f_.page1), true)), kFailure);
    ASSERT_EQ(SaveDocumentAs(db_, Sandbox() / "r.vcd"), kSuccess);
    ASSERT_EQ(recorder.Commands().size(), 3u);
    const RecordedCommand& name = recorder.Commands()[0];
    EXPECT_EQ(name.cls, kSetPageItemNameCmdBoss);
    EXPECT_EQ(name.items, List(f_.image));
    EXPECT_EQ(name.undoability, ICommand::kRegularUndo);
    EXPECT_EQ(name.result, kSuccess);
    EXPECT_EQ(name.depth, 0);
    EXPECT_TRUE(name.ended);
    EXPECT_EQ(recorder.Commands()[1].cls, kSetLockCmdBoss);
    EXPECT_EQ(recorder.Commands()[1].undoability, ICommand::kAutoUndo);
    EXPECT_EQ(recorder.Commands()[1].result, kFailure);
    EXPECT_EQ(recorder.Commands()[2].cls, kSaveAsCmdBoss);
    EXPECT_EQ(recorder.Classes(), (std::vector<ClassID>{kSetPageItemNameCmdBoss, kSetLockCmdBoss, kSaveAsCmdBoss}));
}

TEST_F(CommandRecorderTest, NestedCommandsComeAfterTheOneThatRanThem) {
    CommandRecorder recorder;
    InterfacePtr<ICommand> compound(CmdUtils::CreateCommand(kCompoundCmdBoss));
    InterfacePtr<ICompoundCmdData> data(compound, ICompoundCmdData::kIID);
    InterfacePtr<ICommand> name(CmdUtils::CreateCommand(kSetPageItemNameCmdBoss));
    InterfacePtr<IStringData>(name, IStringData::kIID)->Set("inner");
    name->SetItemList(List(f_.imageFrame));
    data->AppendCommand(name);
    ASSERT_EQ(ProcessCommand(compound), kSuccess);
    ASSERT_EQ(recorder.Commands().size(), 2u);
    EXPECT_EQ(recorder.Commands()[0].cls, kCompoundCmdBoss);
    EXPECT_EQ(recorder.Commands()[0].depth, 0);
    EXPECT_EQ(recorder.Commands()[1].cls, kSetPageItemNameCmdBoss);
    EXPECT_EQ(recorder.Commands()[1].depth, 1);
    recorder.Clear();
    EXPECT_TRUE(recorder.Commands().empty());
}

TEST_F(CommandRecorderTest, TheInjectorFailsTheNextCommandOfAClassOnceAndItIsRolledBack) {
    CommandFaultInjector faults;
    CommandRecorder recorder;
    const ErrorCode code(0xF0000077);
    faults.FailNext(kSetPageItemNameCmdBoss, code);
    // Another class passes untouched.
    ASSERT_EQ(Taken(LayoutCmds::SetLock(List(f_.image), true)), kSuccess);
    EXPECT_FALSE(faults.Spent());
    EXPECT_EQ(Taken(LayoutCmds::SetName(List(f_.image), "lost")), code);
    EXPECT_TRUE(faults.Spent());
    EXPECT_EQ(faults.Injected(), 1);
    EXPECT_EQ(InterfacePtr<IPageItemName>(db_, f_.image)->GetName().GetUTF8String(), "");
    EXPECT_EQ(recorder.Commands().back().result, code);
    // Once only.
    EXPECT_EQ(Taken(LayoutCmds::SetName(List(f_.image), "kept")), kSuccess);
    EXPECT_EQ(InterfacePtr<IPageItemName>(db_, f_.image)->GetName().GetUTF8String(), "kept");
    // Works for any class: the save-as command fails and writes nothing.
    faults.FailNext(kSaveAsCmdBoss, kCannotWriteFileError);
    EXPECT_EQ(SaveDocumentAs(db_, Sandbox() / "never.vcd"), kCannotWriteFileError);
    EXPECT_EQ(faults.Injected(), 2);
    // A command that fails by itself uses the fault up and keeps its own code.
    faults.FailNext(kSetLockCmdBoss, code);
    EXPECT_EQ(Taken(LayoutCmds::SetLock(List(f_.page1), true)), kFailure);
    EXPECT_TRUE(faults.Spent());
    EXPECT_EQ(faults.Injected(), 2);
}

// Each case arms faults on the name command, runs five of them and lists the ones that failed
// (1-based); lock commands between them never count.
TEST_F(CommandRecorderTest, TheInjectorFailsTheNthCommandOfAClassCountingFaultsOneAfterAnother) {
    const ErrorCode code(0xF0000077);
    const struct {
        const char* what;
        std::vector<int> arms;  // 1 is FailNext
        std::vector<int> failed;
    } cases[] = {
        {"next", {1}, {1}},
        {"third", {3}, {3}},
        {"fifth, the last run", {5}, {5}},
        {"sixth never comes", {6}, {}},
        {"next twice", {1, 1}, {1, 2}},
        {"second twice", {2, 2}, {2, 4}},
        {"next then third after it", {1, 3}, {1, 4}},
        {"third then next after it", {3, 1}, {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommandFaultInjector faults;
        for (int n : c.arms) {
            if (n == 1) {
                faults.FailNext(kSetPageItemNameCmdBoss, code);
            } else {
                ASSERT_TRUE(faults.FailNth(kSetPageItemNameCmdBoss, n, code));
            }
        }
        std::vector<int> failed;
        for (int run = 1; run <= 5; ++run) {
            ASSERT_EQ(Taken(LayoutCmds::SetLock(List(f_.image), run % 2 == 0)), kSuccess);
            const std::string name = "run " + std::to_string(run);
            const ErrorCode result = Taken(LayoutCmds::SetName(List(f_.image), name.c_str()));
            const std::string now = InterfacePtr<IPageItemName>(db_, f_.image)->GetName().GetUTF8String();
            if (result == code) {
                failed.push_back(run);
                EXPECT_NE(now, name);  // rolled back
            } else {
                EXPECT_EQ(result, kSuccess);
                EXPECT_EQ(now, name);
            }
        }
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(faults.Injected(), static_cast<int>(c.failed.size()));
        EXPECT_EQ(faults.Spent(), c.failed.size() == c.arms.size());
    }
    // Nothing is armed for a turn below 1.
    CommandFaultInjector faults;
    EXPECT_FALSE(faults.FailNth(kSetPageItemNameCmdBoss, 0, code));
    EXPECT_FALSE(faults.FailNth(kSetPageItemNameCmdBoss, -1, code));
    EXPECT_TRUE(faults.Spent());
    EXPECT_EQ(Taken(LayoutCmds::SetName(List(f_.image), "fine")), kSuccess);
}

// A command of the class that fails by itself before the fault's turn counts as one of the
// commands passed; failing by itself on its turn, it uses the fault up and keeps its own code.
TEST_F(CommandRecorderTest, CommandsThatFailByThemselvesCountTowardsTheTurn) {
    CommandFaultInjector faults;
    const ErrorCode code(0xF0000077);
    ASSERT_TRUE(faults.FailNth(kSetLockCmdBoss, 2, code));
    EXPECT_EQ(Taken(LayoutCmds::SetLock(List(f_.page1), true)), kFailure);  // a page cannot be locked
    EXPECT_FALSE(faults.Spent());
    EXPECT_EQ(Taken(LayoutCmds::SetLock(List(f_.image), true)), code);
    EXPECT_TRUE(faults.Spent());
    ASSERT_TRUE(faults.FailNth(kSetLockCmdBoss, 2, code));
    EXPECT_EQ(Taken(LayoutCmds::SetLock(List(f_.image), false)), kSuccess);
    EXPECT_EQ(Taken(LayoutCmds::SetLock(List(f_.page1), true)), kFailure);
    EXPECT_TRUE(faults.Spent());
    EXPECT_EQ(faults.Injected(), 1);
}

TEST_F(CommandRecorderTest, ListeningEndsWithTheTool) {
    std::size_t recorded = 0;
    {
        CommandRecorder recorder;
        CommandFaultInjector faults;
        faults.FailNext(kSetPageItemNameCmdBoss, kFailure);
        ASSERT_EQ(Taken(LayoutCmds::SetLock(List(f_.image), false)), kSuccess);
        recorded = recorder.Commands().size();
    }
    EXPECT_EQ(recorded, 1u);
    // The injector is gone, and with it the fault it held.
    EXPECT_EQ(Taken(LayoutCmds::SetName(List(f_.image), "fine")), kSuccess);
}

}  // namespace
