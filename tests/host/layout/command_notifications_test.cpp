// Before- and after-notifications of commands on a document: one pair per command on the
// document's subject and protocol kDocCommandProtocol only, nested, scheduled, and around
// failures and roll-backs.
#include <gtest/gtest.h>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/layout/layout_commands.h"
#include "host/testing/command_recorder.h"
#include "host/testing/notification_recorder.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

// What was announced and the class of the command that caused it. The command object is left out,
// so two commands of one class compare equal here; tests that must tell them apart look at
// changedBy instead. The defaulted comparison lets whole vectors be checked at once.
struct Event {
    ClassID change;
    ClassID command;
    friend bool operator==(const Event&, const Event&) = default;
};

// Lets gtest print readable events when a comparison fails. The base of a stream is sticky, so it
// is set back to decimal after the class number.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << (e.change == kBeforeDoMessage ? "before " : e.change == kAfterDoMessage ? "after " : "other ")
               << std::hex << e.command.Get() << std::dec;
}

Event Before(ClassID cmd) { return {kBeforeDoMessage, cmd}; }
Event After(ClassID cmd) { return {kAfterDoMessage, cmd}; }

class CommandNotificationsTest : public LayoutFixture {
protected:
    // Besides converting, this checks that each notification came from the document's root on the
    // protocol of the pairs, so a test that calls it need not check that again.
    std::vector<Event> Events(const NotificationRecorder& r) const {
        std::vector<Event> out;
        for (const HeardChange& h : r.Heard()) {
            EXPECT_EQ(h.protocol, kDocCommandProtocol);
            EXPECT_EQ(h.subject, Ref(Root()));
            out.push_back(Event{h.change, h.changerClass});
        }
        return out;
    }

    // Every after-notification closes the latest open before-notification of the same
    // command, and none is left open.
    static void ExpectBalanced(const NotificationRecorder& r) {
        // A stack of the commands still open. It holds command objects, not classes, because a
        // compound may run two commands of the same class. Anything other than a before message is
        // taken as a closing one.
        std::vector<const void*> open;
        for (const HeardChange& h : r.Heard()) {
            if (h.change == kBeforeDoMessage) {
                open.push_back(h.changedBy);
            } else {
                // back() on an empty vector is undefined, so this has to stop the function. It
                // returns from this helper only; the calling test goes on.
                ASSERT_FALSE(open.empty());
                EXPECT_EQ(open.back(), h.changedBy);
                open.pop_back();
            }
        }
        EXPECT_TRUE(open.empty());
    }

    // Builds a move to the right by dx in pasteboard coordinates but does not process it, so the
    // caller can run it at once, append it to a compound or schedule it.
    InterfacePtr<ICommand> MoveCmd(UID item, double dx) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kTransformItemsCmdBoss));
        InterfacePtr<ITransformCmdData> data(cmd, ITransformCmdData::kIID);
        data->SetTransformData(kPasteboardCoordinates, PMPoint(), PMMatrix::Translation(dx, 0), false, false);
        cmd->SetItemList(List({item}));
        return cmd;
    }
};

TEST_F(CommandNotificationsTest, OneCommandIsAnnouncedBeforeDoAndAfterDoNotify) {
    NotificationRecorder pairs;
    ASSERT_TRUE(pairs.Attach(Ref(Root()), kDocCommandProtocol));
    NotificationRecorder announced;
    ASSERT_TRUE(announced.Attach(Ref(Root()), kDocPageItemProtocol));
    InterfacePtr<ICommand> cmd = MoveCmd(f_.unassignedFrame, 5);
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    EXPECT_EQ(Events(pairs), (std::vector<Event>{Before(kTransformItemsCmdBoss), After(kTransformItemsCmdBoss)}));
    // The recorder keeps the changer as a bare address, so the smart pointer is first turned into
    // its ICommand pointer and then compared as an address.
    EXPECT_EQ(pairs.Heard()[0].changedBy, static_cast<const void*>(static_cast<ICommand*>(cmd)));
    // The command's own announcement comes between them and only on its protocol.
    ASSERT_EQ(announced.Heard().size(), 1u);
    // This announcement carries the command's class as its change, where the pairs carry the
    // before and after messages.
    EXPECT_EQ(announced.Heard()[0].change, kTransformItemsCmdBoss);
}

TEST_F(CommandNotificationsTest, PairsAreHeardOnTheirProtocolOnlyAndNotForTheSession) {
    // The protocols a document observer of the text flow attaches to, but the one of the pairs.
    NotificationRecorder others;
    // One recorder listens on all six protocols, so a single check for emptiness covers them
    // together.
    for (uint32_t protocol : {570u, 1281u, 5121u, 572u, 5124u, 5130u})
        ASSERT_TRUE(others.Attach(Ref(Root()), PMIID(protocol)));
    NotificationRecorder pairs;
    ASSERT_TRUE(pairs.Attach(Ref(Root()), kDocCommandProtocol));
    ASSERT_EQ(ProcessCommand(MoveCmd(f_.unassignedFrame, 5)), kSuccess);
    EXPECT_TRUE(others.Heard().empty());
    EXPECT_EQ(pairs.Heard().size(), 2u);

    // A command on the session workspace is on no document.
    pairs.Clear();
    InterfacePtr<ICommand> session(CmdUtils::CreateCommand(kSetPageItemNameCmdBoss));
    // The target is the session workspace and no item list is given, so the command has no
    // document whose subject could announce it.
    session->SetTarget(ICommand::kSessionWorkspaceTarget);
    // Whether the command succeeds does not matter: only what is announced.
    (void)ProcessCommand(session);
    EXPECT_TRUE(pairs.Heard().empty());
}

TEST_F(CommandNotificationsTest, NestedCommandsNestTheirPairs) {
    NotificationRecorder pairs;
    ASSERT_TRUE(pairs.Attach(Ref(Root()), kDocCommandProtocol));
    InterfacePtr<ICommand> compound(CmdUtils::CreateCommand(kCompoundCmdBoss));
    InterfacePtr<ICompoundCmdData> data(compound, ICompoundCmdData::kIID);
    data->AppendCommand(MoveCmd(f_.unassignedFrame, 5));
    InterfacePtr<ICommand> name(CmdUtils::CreateCommand(kSetPageItemNameCmdBoss));
    InterfacePtr<IStringData>(name, IStringData::kIID)->Set("named");
    name->SetItemList(List({f_.unassignedFrame}));
    data->AppendCommand(name);
    ASSERT_EQ(ProcessCommand(compound), kSuccess);
    // The compound's own pair stays open around its parts. The number of open commands goes 1, 2,
    // 1, 2, 1, 0, and the parts run in the order they were appended.
    EXPECT_EQ(Events(pairs), (std::vector<Event>{Before(kCompoundCmdBoss), Before(kTransformItemsCmdBoss),
                                                 After(kTransformItemsCmdBoss), Before(kSetPageItemNameCmdBoss),
                                                 After(kSetPageItemNameCmdBoss), After(kCompoundCmdBoss)}));
    ExpectBalanced(pairs);
}

TEST_F(CommandNotificationsTest, AFailedCommandHearsItsAfterNotificationWhenRolledBack) {
    NotificationRecorder pairs;
    ASSERT_TRUE(pairs.Attach(Ref(Root()), kDocCommandProtocol));
    const std::string before = Dump();
    std::vector<std::string> heardDumps;
    CommandFaultInjector faults;
    // Armed for the next transform command only; the count of injected faults below shows that it
    // was used exactly once.
    faults.FailNext(kTransformItemsCmdBoss, ErrorCode(0xF0000099));
    EXPECT_EQ(ProcessCommand(MoveCmd(f_.unassignedFrame, 5)), ErrorCode(0xF0000099));
    EXPECT_EQ(faults.Injected(), 1);
    // An after message does not mean success: the pair is the same as for a command that worked,
    // and only the returned code tells them apart.
    EXPECT_EQ(Events(pairs), (std::vector<Event>{Before(kTransformItemsCmdBoss), After(kTransformItemsCmdBoss)}));
    EXPECT_EQ(Dump(), before);

    // A failure inside a compound: the nested pair and the outer pair both close.
    pairs.Clear();
    InterfacePtr<ICommand> compound(CmdUtils::CreateCommand(kCompoundCmdBoss));
    InterfacePtr<ICompoundCmdData> data(compound, ICompoundCmdData::kIID);
    data->AppendCommand(MoveCmd(f_.unassignedFrame, 5));
    data->AppendCommand(MoveCmd(f_.groupFrames[0], 5));
    // The fault strikes the first of the two moves, so the second never starts. That is why four
    // events are expected and not six.
    faults.FailNext(kTransformItemsCmdBoss, kFailure);
    EXPECT_EQ(ProcessCommand(compound), kFailure);
    EXPECT_EQ(Events(pairs), (std::vector<Event>{Before(kCompoundCmdBoss), Before(kTransformItemsCmdBoss),
                                                 After(kTransformItemsCmdBoss), After(kCompoundCmdBoss)}));
    ExpectBalanced(pairs);
    EXPECT_EQ(Dump(), before);

    // A command that fails in its own Do (a locked item) is announced the same way.
    pairs.Clear();
    // Locking through the builder adds no events: the recorder was cleared before it, and only the
    // move's pair is expected.
    DocumentBuilder(db_).SetLocked(f_.unassignedFrame, true);
    EXPECT_EQ(ProcessCommand(MoveCmd(f_.unassignedFrame, 5)), kFailure);
    EXPECT_EQ(Events(pairs), (std::vector<Event>{Before(kTransformItemsCmdBoss), After(kTransformItemsCmdBoss)}));
}

TEST_F(CommandNotificationsTest, ASequenceThatFailsStillBalancesEveryPair) {
    NotificationRecorder pairs;
    ASSERT_TRUE(pairs.Attach(Ref(Root()), kDocCommandProtocol));
    const std::string before = Dump();
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(CmdUtils::ProcessCommand(MoveCmd(f_.unassignedFrame, 5)), kSuccess);
    // Makes the second move of the sequence fail by itself, after the first one has already
    // succeeded.
    DocumentBuilder(db_).SetLocked(f_.groupFrames[0], true);
    EXPECT_EQ(CmdUtils::ProcessCommand(MoveCmd(f_.groupFrames[0], 5)), kFailure);
    // Refused while the error is set: no pair at all.
    EXPECT_EQ(CmdUtils::ProcessCommand(MoveCmd(f_.unassignedFrame, 5)), kFailure);
    // Ending the sequence reports the failure and takes back the first move too, as the comparison
    // of the outlines shows.
    EXPECT_EQ(CmdUtils::EndCommandSequence(seq), kFailure);
    // The error is global and commands are refused while it is set, so it must be cleared before
    // anything else is processed.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    // Two commands ran with two messages each; the refused one adds none.
    EXPECT_EQ(pairs.Heard().size(), 4u);
    ExpectBalanced(pairs);
    // The lock was put on after the outline was taken, so it has to come off before the two are
    // compared.
    DocumentBuilder(db_).SetLocked(f_.groupFrames[0], false);
    EXPECT_EQ(Dump(), before);
}

TEST_F(CommandNotificationsTest, AScheduledCommandIsAnnouncedWhenItRuns) {
    StartHost();
    NotificationRecorder pairs;
    ASSERT_TRUE(pairs.Attach(Ref(Root()), kDocCommandProtocol));
    ASSERT_TRUE(CmdUtils::ScheduleCommand(MoveCmd(f_.unassignedFrame, 5)));
    // Scheduling alone announces nothing; the pair comes when the idle run processes the command.
    EXPECT_TRUE(pairs.Heard().empty());
    RunIdle();
    EXPECT_EQ(Events(pairs), (std::vector<Event>{Before(kTransformItemsCmdBoss), After(kTransformItemsCmdBoss)}));

    // One scheduled by a command runs after it, its pair after the first one's.
    pairs.Clear();
    InterfacePtr<ICommand> later = MoveCmd(f_.groupFrames[1], 1);
    InterfacePtr<ICommand> first = MoveCmd(f_.groupFrames[0], 1);
    {
        CommandRecorder recorder;
        ICommandSequence* seq = CmdUtils::BeginCommandSequence();
        // Scheduled before the first command is processed, yet it runs after it. No idle run is
        // needed here: by the end of the sequence the recorder has seen both.
        ASSERT_TRUE(CmdUtils::ScheduleCommand(later));
        ASSERT_EQ(CmdUtils::ProcessCommand(first), kSuccess);
        ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
        EXPECT_EQ(recorder.Commands().size(), 2u);
    }
    ExpectBalanced(pairs);
    ASSERT_EQ(pairs.Heard().size(), 4u);
    // Both commands have the same class, so only their addresses show which one ran first. The
    // sequence itself adds no pair, which leaves four messages.
    EXPECT_EQ(pairs.Heard()[0].changedBy, static_cast<const void*>(static_cast<ICommand*>(first)));
    EXPECT_EQ(pairs.Heard()[2].changedBy, static_cast<const void*>(static_cast<ICommand*>(later)));
}

}  // namespace
