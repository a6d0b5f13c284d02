// CommandRecorder and CommandFaultInjector: test tools over the running host's command
// processor, for commands of any class.
//
// Both listen to every command processed while they live (nested and scheduled ones too)
// and stop when they are destroyed; they need a running host when they are made.
#pragma once

#include <cstddef>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/ids.h"
#include "host/core/uid.h"

// One processed command, in the order the commands started (an outer command before the
// commands it processed).
struct RecordedCommand {
    ClassID cls;
    UIDList items;                          // the item list when the command ended
    ICommand::Undoability undoability = ICommand::kRegularUndo;
    ErrorCode result = kSuccess;            // what the command ended with
    int depth = 0;                          // 0 for a command processed outside any command
    bool ended = false;
};

class CommandRecorder final : public CommandListener {
public:
    CommandRecorder();
    ~CommandRecorder();
    CommandRecorder(const CommandRecorder&) = delete;
    CommandRecorder& operator=(const CommandRecorder&) = delete;

    const std::vector<RecordedCommand>& Commands() const { return commands_; }
    std::vector<ClassID> Classes() const;
    void Clear() { commands_.clear(); }

    void CommandStarting(ICommand* cmd) override;
    void CommandEnded(ICommand* cmd, ErrorCode result) override;

private:
    std::vector<RecordedCommand> commands_;
    std::vector<std::size_t> open_;  // entries of the commands in progress
};

// Fails the next (or the n-th) command of a class with a code: after its Do, before its
// DoNotify, so it is rolled back like any command that failed. Armed once per call; a command
// of the class that fails by itself when its turn comes uses the fault up and keeps its own
// code. The faults of one class are taken in the order they were armed, each counting the
// commands of its class after the one the fault before it took: FailNext twice fails the next
// two, FailNth(cls, 2, ...) twice the second and the fourth.
class CommandFaultInjector final : public CommandListener {
public:
    CommandFaultInjector();
    ~CommandFaultInjector();
    CommandFaultInjector(const CommandFaultInjector&) = delete;
    CommandFaultInjector& operator=(const CommandFaultInjector&) = delete;

    // FailNth is false only for n below 1.
    void FailNext(ClassID cls, ErrorCode code) { (void)FailNth(cls, 1, code); }
    // The n-th command of the class (1: the next); the commands before it pass. Arms nothing
    // and answers false for n below 1.
    [[nodiscard]] bool FailNth(ClassID cls, int n, ErrorCode code);
    // No failure waits for its command.
    bool Spent() const { return faults_.empty(); }
    // How many commands it failed.
    int Injected() const { return injected_; }

    void CommandDone(ICommand* cmd) override;

private:
    struct Fault {
        ClassID cls;
        ErrorCode code;
        int turn;  // the fault's command is the turn-th of its class still to come
    };
    std::vector<Fault> faults_;
    int injected_ = 0;
};
