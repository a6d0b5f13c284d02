// CommandRecorder and CommandFaultInjector.
#include "host/testing/command_recorder.h"

#include "host/core/error_utils.h"
#include "host/core/host.h"

namespace {

// Null while there is no current host; the constructors and destructors below then skip the
// listener calls.
CommandProcessor* Processor() {
    Host* host = Host::Current();
    return host != nullptr ? &host->Commands() : nullptr;
}

}  // namespace

CommandRecorder::CommandRecorder() {
    if (CommandProcessor* p = Processor()) p->AddListener(this);
}

CommandRecorder::~CommandRecorder() {
    if (CommandProcessor* p = Processor()) p->RemoveListener(this);
}

std::vector<ClassID> CommandRecorder::Classes() const {
    std::vector<ClassID> out;
    for (const RecordedCommand& c : commands_) out.push_back(c.cls);
    return out;
}

// The depth is taken before this command is pushed, so an outermost command gets 0 and one started
// inside it 1. The stack keeps indexes, not pointers, because commands_ may reallocate as nested
// commands are added.
void CommandRecorder::CommandStarting(ICommand* cmd) {
    RecordedCommand c;
    c.cls = ::GetClass(cmd);
    c.items = *cmd->GetItemList();
    c.undoability = cmd->GetUndoability();
    c.depth = static_cast<int>(open_.size());
    open_.push_back(commands_.size());
    commands_.push_back(std::move(c));
}

void CommandRecorder::CommandEnded(ICommand* cmd, ErrorCode result) {
    // An end with no recorded start has no entry to complete.
    if (open_.empty()) return;
    const std::size_t at = open_.back();
    open_.pop_back();
    if (at >= commands_.size()) return;  // cleared meanwhile
    RecordedCommand& c = commands_[at];
    // Read again because the items and undoability may have changed since the start.
    c.items = *cmd->GetItemList();
    c.undoability = cmd->GetUndoability();
    c.result = result;
    c.ended = true;
}

CommandFaultInjector::CommandFaultInjector() {
    if (CommandProcessor* p = Processor()) p->AddListener(this);
}

CommandFaultInjector::~CommandFaultInjector() {
    if (CommandProcessor* p = Processor()) p->RemoveListener(this);
}

// Counts from 1; a smaller n queues nothing.
bool CommandFaultInjector::FailNth(ClassID cls, int n, ErrorCode code) {
    if (n < 1) return false;
    faults_.push_back(Fault{cls, code, n});
    return true;
}

// Faults of one class run in sequence: with n of 2 and then 1 queued, the first command passes,
// the second fails, and the third fails by the second fault.
void CommandFaultInjector::CommandDone(ICommand* cmd) {
    const ClassID cls = ::GetClass(cmd);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->cls != cls) continue;
        // Only the first fault of the class counts; the ones after it wait for it.
        if (it->turn > 1) {
            --it->turn;
            return;
        }
        // A command that failed by itself keeps its own code.
        if (ErrorUtils::PMGetGlobalErrorCode() == kSuccess) {
            ErrorUtils::PMSetGlobalErrorCode(it->code);
            ++injected_;
        }
        // The fault is used up even when the command had already failed by itself, in which case
        // injected_ does not grow. Erasing invalidates the iterator, so the loop must end here.
        faults_.erase(it);
        return;
    }
}
