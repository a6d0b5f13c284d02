// CmdUtils, the calls through which plug-ins make, process and schedule commands and group
// them in sequences; and CommandProcessor, the host's machinery behind them: the stack of
// commands and sequences in progress, roll-back, undo steps and the scheduled queue.
//
// Rules:
// - ProcessCommand refuses to start while the global error code (ErrorUtils) is set and
//   returns that code. A command whose Do or DoNotify leaves the code set is rolled back
//   from the pre-images its changes recorded; the code stays set and is returned.
// - Sequences nest. When the outermost ends with the code set, everything done inside it is
//   rolled back, the code stays set for the caller and no undo step is recorded. Abort rolls
//   back the aborted sequence (with what is nested in it) and leaves the code alone.
// - The outermost sequence, or a command processed outside any sequence, is one undo step of
//   each document it changed, named by the sequence's name, else by its first undoable
//   command. Changes of not-undoable commands, with those of every command nested in them,
//   join that step; with no undoable command in it they join the document's last step, or go
//   unrecorded when there is none. Changes of
//   the session are only ever rolled back, never recorded as undo steps.
// - Lazy notifications are delivered when the outermost sequence or command ends.
// - Scheduled commands run highest priority first, after each outermost command or sequence
//   ends without error, at every idle pump and whenever ProcessScheduledCmds is called;
//   never while the error code is set, nor before the host's start-up has ended. A scheduled command that fails is rolled back and its
//   error cleared: it has no caller to report to.
// - Every command processed on a document (its target is an object of a document's
//   database) is announced on the document's subject on kDocCommandProtocol:
//   kBeforeDoMessage before Do and kAfterDoMessage once it is finished (after DoNotify, or
//   after the roll-back of a failed command), the command as changedBy. Nested and scheduled
//   commands are announced too, so the pairs nest and always balance.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "host/core/command.h"
#include "host/core/database.h"

class CmdUtils {
public:
    // A new command of a command boss class, with one reference; null when the class is
    // unknown or is no command.
    static ICommand* CreateCommand(ClassID cls);
    [[nodiscard]] static ErrorCode ProcessCommand(ICommand* cmd);
    // Queues a command (a reference is held until it runs); false for null.
    static bool ScheduleCommand(ICommand* cmd, ICommand::CommandPriority priority = ICommand::kMediumPriority);
    // Runs the queued commands of at least the given priority.
    static void ProcessScheduledCmds(ICommand::CommandPriority minimum = ICommand::kLowestPriority);

    static ICommandSequence* BeginCommandSequence();
    // Ends a sequence and returns the global error code.
    [[nodiscard]] static ErrorCode EndCommandSequence(ICommandSequence* sequence);
    static IAbortableCmdSeq* BeginAbortableCmdSeq();
    static void AbortCommandSequence(IAbortableCmdSeq* sequence);

    // A sequence for the life of the object, named when a name is given.
    class SequenceContext {
    public:
        explicit SequenceContext(const PMString* name = nullptr);
        explicit SequenceContext(const PMString& name) : SequenceContext(&name) {}
        ~SequenceContext();
        SequenceContext(const SequenceContext&) = delete;
        SequenceContext& operator=(const SequenceContext&) = delete;
        ICommandSequence* GetSequence() const { return sequence_; }

    private:
        ICommandSequence* sequence_;
    };
};

// Told of every command the processor runs, nested and scheduled ones too (test tools record
// and fail commands through it). A listener may be added or removed while a command runs.
class CommandListener {
public:
    // Before the before-notification and Do.
    virtual void CommandStarting(ICommand* cmd) { (void)cmd; }
    // After Do, before DoNotify. Setting the global error code here fails the command: it is
    // rolled back like any command that failed.
    virtual void CommandDone(ICommand* cmd) { (void)cmd; }
    // After the after-notification, with the code the command ended with.
    virtual void CommandEnded(ICommand* cmd, ErrorCode result) {
        (void)cmd;
        (void)result;
    }

protected:
    ~CommandListener() = default;
};

class CommandProcessor final : public ChangeRecorder {
public:
    CommandProcessor();
    ~CommandProcessor();
    CommandProcessor(const CommandProcessor&) = delete;
    CommandProcessor& operator=(const CommandProcessor&) = delete;

    [[nodiscard]] ErrorCode Process(ICommand* cmd);
    bool Schedule(ICommand* cmd, ICommand::CommandPriority priority);
    void ProcessScheduled(ICommand::CommandPriority minimum);
    std::size_t ScheduledCount() const { return queue_.size(); }
    // Until start-up ends the queue only fills: start-up services run before queued commands.
    void HoldQueue(bool hold) { queueHeld_ = hold; }
    // Releases every queued command unrun (at quit).
    void DropScheduled();

    ICommandSequence* BeginSequence();
    [[nodiscard]] ErrorCode EndSequence(ICommandSequence* sequence);
    void AbortSequence(ICommandSequence* sequence);
    // A command or sequence is in progress.
    bool InProgress() const { return !frames_.empty(); }

    // Undo and redo of a document's last step; kFailure when there is none or while a
    // command or sequence is in progress. Observers of every restored object are told.
    [[nodiscard]] ErrorCode Undo(DataBase* db);
    [[nodiscard]] ErrorCode Redo(DataBase* db);
    // Forgets what was recorded for a database that closes.
    void ForgetDataBase(DataBase* db);

    void AddListener(CommandListener* listener);
    void RemoveListener(CommandListener* listener);

    void ImplementationChanging(DataBase& db, UID uid, ImplementationID impl) override;
    void ObjectCreated(DataBase& db, UID uid) override;
    void ObjectDeleting(DataBase& db, UID uid) override;

private:
    struct Sequence;
    struct Recorded {
        DataBase* db;
        ObjectChange change;
    };
    struct Frame {
        std::unique_ptr<Sequence> sequence;  // null for a command
        bool hasUndoable = false;
        PMString firstUndoableName;
        std::vector<Recorded> changes;
        std::set<std::tuple<DataBase*, uint32_t, uint32_t>> touched;
        std::set<std::pair<DataBase*, uint32_t>> created;
    };
    struct Queued {
        int32_t priority;
        uint64_t order;
        ICommand* cmd;
    };

    std::size_t FindSequence(const ICommandSequence* sequence) const;
    void CommitTop();
    void MergeInto(Frame& parent, Frame& child);
    void CommitOutermost(Frame& frame);
    void RollBackTop();
    void AfterOutermost();

    void TellListeners(void (*tell)(CommandListener*, ICommand*, ErrorCode), ICommand* cmd, ErrorCode result);

    std::vector<std::unique_ptr<Frame>> frames_;
    std::vector<CommandListener*> listeners_;
    std::vector<Queued> queue_;
    uint64_t queueOrder_ = 0;
    bool runningQueue_ = false;
    bool queueHeld_ = false;
};
