// Commands: processing, sequences, roll-back, undo and redo, and the scheduled queue.
#include "host/core/cmd_utils.h"

#include <algorithm>
#include <map>

#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"

namespace {

// Runs commands and sequences on a stack of frames that collect object changes, so work can be
// rolled back or kept as undo steps. Changes are reported through ImplementationChanging,
// ObjectCreated and ObjectDeleting and land in the top frame. A frame that ends well merges into
// the one below it, and the lowest becomes one step for each changed database with a history. The
// global error code decides between commit and roll-back. The CmdUtils functions hand their work
// to the current host's processor.
CommandProcessor* Processor() {
    Host* host = Host::Current();
    return host != nullptr ? &host->Commands() : nullptr;
}

ErrorCode GlobalError() { return ErrorUtils::PMGetGlobalErrorCode(); }

// Changes must be reverted newest first: an object modified and then deleted has to be recreated
// before its older image can be restored.
void Revert(DataBase& db, const ObjectChange& c) {
    switch (c.kind) {
        case ObjectChange::Kind::kModified: db.RestoreImage(c.uid, c.impl, c.before); break;
        case ObjectChange::Kind::kCreated: db.RemoveObject(c.uid); break;
        case ObjectChange::Kind::kDeleted: db.RecreateObject(c.uid, c.cls, c.images); break;
    }
}

// Runs oldest first and relies on the images CommitOutermost added. A modification without a later
// image is skipped.
void Reapply(DataBase& db, const ObjectChange& c) {
    switch (c.kind) {
        case ObjectChange::Kind::kModified:
            if (c.after) db.RestoreImage(c.uid, c.impl, *c.after);
            break;
        case ObjectChange::Kind::kCreated: db.RecreateObject(c.uid, c.cls, c.images); break;
        case ObjectChange::Kind::kDeleted: db.RemoveObject(c.uid); break;
    }
}

struct Restored {
    DataBase* db;
    UID uid;
    ImplementationID impl;
};

// The restored implementations, each once, in the order first restored. A set beside the list
// keeps a step of many changes from costing the square of their number.
struct RestoredList {
    std::vector<Restored> list;
    std::set<std::tuple<DataBase*, uint32_t, uint32_t>> seen;
};

void NoteRestored(RestoredList& out, DataBase* db, const ObjectChange& c) {
    if (c.kind != ObjectChange::Kind::kModified) return;
    // The set accepts a key once, so three changes to one implementation leave one entry. The
    // database is part of the key because a roll-back can span several.
    if (out.seen.emplace(db, c.uid.Get(), c.impl.Get()).second) out.list.push_back(Restored{db, c.uid, c.impl});
}

// Tells the subject of each restored object, once for every IID its implementation answers.
// Objects that are not made yet can have no observers.
void NotifyRestored(const std::vector<Restored>& restored, ClassID message) {
    ObjectModel* model = GetObjectModelInstance();
    std::map<ClassID, std::vector<InterfaceEntry>> interfaces;  // by class, asked once
    for (const Restored& r : restored) {
        // An entry can outlive its object: redoing a step that modifies an object and then deletes
        // it lists the object although it is gone by now.
        if (!r.db->IsValidUID(r.uid) || !r.db->IsMade(r.uid)) continue;
        InterfacePtr<ISubject> subject(r.db, r.uid);
        if (!subject) continue;
        const ClassID cls = r.db->GetClass(r.uid);
        auto it = interfaces.find(cls);
        if (it == interfaces.end()) it = interfaces.emplace(cls, model->InterfacesOf(cls)).first;
        for (const InterfaceEntry& e : it->second)
            if (e.impl == r.impl) subject->Change(message, e.iid, nullptr);
    }
}

// The subject of the document a command is processed on: the root of its target's
// database when that is a document; null for commands on the session or on nothing.
InterfacePtr<ISubject> DocumentSubjectOf(ICommand* cmd) {
    auto* db = dynamic_cast<DataBase*>(cmd->GetTargetRef().GetDataBase());
    if (db == nullptr || db->GetKind() != DataBase::Kind::kDocument) return InterfacePtr<ISubject>();
    return InterfacePtr<ISubject>(db, db->GetRootUID());
}

}  // namespace

// The frame owns its sequence, so a pointer to it is dead once that frame leaves the stack,
// whatever references were taken.
struct CommandProcessor::Sequence final : ICommandSequence {
    IPMUnknown* QueryInterface(PMIID iid) const override {
        return iid == ICommandSequence::kIID || iid == kIID_IUNKNOWN ? const_cast<Sequence*>(this) : nullptr;
    }
    // A sequence lives from its beginning to its end; references do not extend it.
    void AddRef() const override {}
    void Release() const override {}
    void SetName(const PMString& name) override { name_ = name; }
    PMString GetName() const override { return name_; }

    PMString name_;
};

CommandProcessor::CommandProcessor() = default;

// Commands still waiting are released without being run.
CommandProcessor::~CommandProcessor() { DropScheduled(); }

// Runs one command in a frame of its own, refusing at once while an error is already set. A
// command processed from inside ExecuteDo comes through here again and puts its frame on top.
ErrorCode CommandProcessor::Process(ICommand* cmd) {
    if (cmd == nullptr) return kFailure;
    if (GlobalError() != kSuccess) return GlobalError();
    // The command and the document's subject stay alive until the after-notification.
    const InterfacePtr<ICommand> hold(cmd, ICommand::kIID);
    const bool undoable = cmd->GetUndoability() == ICommand::kRegularUndo;
    // The number of frames below this command's own, used after the run to tell whether that frame
    // is still there.
    const std::size_t depth = frames_.size();
    frames_.push_back(std::make_unique<Frame>());
    cmd->SetCommandState(ICommand::kNotDone);
    TellListeners([](CommandListener* l, ICommand* c, ErrorCode) { l->CommandStarting(c); }, cmd, kSuccess);
    // Looked up once before the run, so both messages go to the same document even if the command
    // changes its target.
    const InterfacePtr<ISubject> document = DocumentSubjectOf(cmd);
    // The frame is already open, so what observers change in answer is rolled back or undone with
    // the command.
    if (document) document->Change(kBeforeDoMessage, kDocCommandProtocol, cmd);
    cmd->ExecuteDo();
    TellListeners([](CommandListener* l, ICommand* c, ErrorCode) { l->CommandDone(c); }, cmd, kSuccess);
    // Also inside the frame: changes made by notified observers join the command's step, and an
    // error they set rolls everything back.
    if (GlobalError() == kSuccess) cmd->ExecuteDoNotify();
    // Sequences the command left open end with it; one that ended a sequence around itself
    // has no frame of its own left to finish.
    while (frames_.size() > depth + 1) CommitTop();
    // With one sequence open the depth is 1 and the command's frame makes 2. If the command ends
    // that sequence, no frames are left, and EndSequence has already done the outermost work.
    const bool ownFrame = frames_.size() == depth + 1;
    if (ownFrame) {
        if (GlobalError() != kSuccess) {
            RollBackTop();
            cmd->SetCommandState(ICommand::kFailed);
        } else {
            Frame& frame = *frames_.back();
            // A not-undoable command makes no step, nor do the commands nested in it: all
            // their changes join the step around it.
            frame.hasUndoable = undoable;
            // The command's own name replaces names merged in from nested commands. Clearing it
            // for a not-undoable command keeps a nested name from labelling the step around it.
            frame.firstUndoableName = undoable ? cmd->GetName() : PMString();
            cmd->SetCommandState(ICommand::kDone);
            CommitTop();
        }
    }
    // Sent after a failure too. The command's frame is gone, so changes made in answer go to the
    // frame around it, or are not recorded when there is none.
    if (document) document->Change(kAfterDoMessage, kDocCommandProtocol, cmd);
    const ErrorCode result = GlobalError();
    TellListeners([](CommandListener* l, ICommand* c, ErrorCode r) { l->CommandEnded(c, r); }, cmd, result);
    if (ownFrame && frames_.empty()) AfterOutermost();
    return GlobalError();
}

void CommandProcessor::AddListener(CommandListener* listener) {
    if (listener != nullptr && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void CommandProcessor::RemoveListener(CommandListener* listener) { std::erase(listeners_, listener); }

void CommandProcessor::TellListeners(void (*tell)(CommandListener*, ICommand*, ErrorCode), ICommand* cmd,
                                     ErrorCode result) {
    // Over a copy, skipping listeners removed meanwhile.
    const std::vector<CommandListener*> listeners = listeners_;
    // A listener added during the round is not in the copy and first hears the next event.
    for (CommandListener* l : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) tell(l, cmd, result);
}

bool CommandProcessor::Schedule(ICommand* cmd, ICommand::CommandPriority priority) {
    if (cmd == nullptr) return false;
    // The queue holds this reference until the command has run or is dropped.
    cmd->AddRef();
    queue_.push_back(Queued{priority, queueOrder_++, cmd});
    return true;
}

void CommandProcessor::ProcessScheduled(ICommand::CommandPriority minimum) {
    // A queued command that ends as the outermost one leads back here through AfterOutermost; the
    // flag leaves the rest of the queue to the loop already running.
    if (runningQueue_ || queueHeld_) return;
    runningQueue_ = true;
    while (GlobalError() == kSuccess) {
        // The whole queue is searched on each round because the command just run may have
        // scheduled others. The highest priority wins and the lower order breaks ties, so of two
        // equal entries numbered 4 and 7, number 4 runs first.
        auto next = queue_.end();
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->priority < minimum) continue;
            if (next == queue_.end() || it->priority > next->priority ||
                (it->priority == next->priority && it->order < next->order))
                next = it;
        }
        if (next == queue_.end()) break;
        ICommand* cmd = next->cmd;
        // Removed before it runs, since scheduling from inside the command can reallocate the
        // queue and invalidate the iterator.
        queue_.erase(next);
        // A failed command's error is cleared so that the commands after it still run.
        if (Process(cmd) != kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        cmd->Release();
    }
    runningQueue_ = false;
}

void CommandProcessor::DropScheduled() {
    // Emptied before the releases, so code they trigger does not find half-released entries.
    std::vector<Queued> queue = std::move(queue_);
    queue_.clear();
    for (Queued& q : queue) q.cmd->Release();
}

ICommandSequence* CommandProcessor::BeginSequence() {
    auto frame = std::make_unique<Frame>();
    frame->sequence = std::make_unique<Sequence>();
    // The address stays good when the frame is moved onto the stack, because only the owning
    // pointer moves.
    ICommandSequence* seq = frame->sequence.get();
    frames_.push_back(std::move(frame));
    return seq;
}

std::size_t CommandProcessor::FindSequence(const ICommandSequence* sequence) const {
    // Searches from the innermost frame and answers the stack's size when nothing matches. Command
    // frames have no sequence, so without the null check a null argument would match one of them.
    for (std::size_t i = frames_.size(); i-- > 0;)
        if (sequence != nullptr && frames_[i]->sequence.get() == sequence) return i;
    return frames_.size();
}

ErrorCode CommandProcessor::EndSequence(ICommandSequence* sequence) {
    const std::size_t index = FindSequence(sequence);
    if (index == frames_.size()) return GlobalError();
    // Sequences left open inside this one end with it.
    while (frames_.size() > index + 1) CommitTop();
    // Only a sequence at the bottom of the stack rolls back here. On an error, an inner one merges
    // its changes into the frame around it, which can then take them back with its own.
    if (index == 0 && GlobalError() != kSuccess) RollBackTop();
    else CommitTop();
    if (frames_.empty()) AfterOutermost();
    return GlobalError();
}

// Rolls back whatever the error code says, from the top frame down to and including the sequence's
// own, and leaves that code as it is.
void CommandProcessor::AbortSequence(ICommandSequence* sequence) {
    const std::size_t index = FindSequence(sequence);
    if (index == frames_.size()) return;
    while (frames_.size() > index) RollBackTop();
    if (frames_.empty()) AfterOutermost();
}

void CommandProcessor::CommitTop() {
    std::unique_ptr<Frame> frame = std::move(frames_.back());
    frames_.pop_back();
    if (frames_.empty()) CommitOutermost(*frame);
    else MergeInto(*frames_.back(), *frame);
}

void CommandProcessor::MergeInto(Frame& parent, Frame& child) {
    for (Recorded& r : child.changes) {
        const ObjectChange& c = r.change;
        const auto object = std::make_pair(r.db, c.uid.Get());
        if (c.kind == ObjectChange::Kind::kModified) {
            // The parent's older pre-image is the one that counts.
            const auto key = std::make_tuple(r.db, c.uid.Get(), c.impl.Get());
            // If the parent holds image A and the child later recorded B, the child's entry is
            // dropped and a roll-back returns to A. An object the parent created needs no image,
            // since undoing removes it.
            if (parent.created.count(object) != 0 || !parent.touched.insert(key).second) continue;
        } else if (c.kind == ObjectChange::Kind::kCreated) {
            parent.created.insert(object);
        }
        parent.changes.push_back(std::move(r));
    }
    parent.hasUndoable = parent.hasUndoable || child.hasUndoable;
    // The earliest undoable command gives the name; later ones do not replace it.
    if (parent.firstUndoableName.empty()) parent.firstUndoableName = child.firstUndoableName;
}

void CommandProcessor::CommitOutermost(Frame& frame) {
    std::vector<DataBase*> databases;
    // Each database is listed once, in the order first changed. Changes to one without a history
    // can no longer be reverted after this.
    for (const Recorded& r : frame.changes)
        if (r.db->HasUndoHistory() && std::find(databases.begin(), databases.end(), r.db) == databases.end())
            databases.push_back(r.db);
    // A name given to the sequence goes before that of its first undoable command.
    const PMString name =
        frame.sequence && !frame.sequence->name_.empty() ? frame.sequence->name_ : frame.firstUndoableName;
    for (DataBase* db : databases) {
        // A command that changed two documents leaves a step in each, and the two are undone
        // separately.
        UndoStep step{name, {}};
        for (Recorded& r : frame.changes) {
            if (r.db != db) continue;
            ObjectChange& c = r.change;
            // The state for redo is captured only now, when the outermost frame is finished. Each
            // implementation's entry carries its oldest image, so the pair spans all changes in
            // between.
            if (c.kind == ObjectChange::Kind::kModified) c.after = db->CaptureImage(c.uid, c.impl);
            // At creation only the class was noted; redo needs the contents the object has
            // received since.
            if (c.kind == ObjectChange::Kind::kCreated) c.images = db->CaptureAllImages(c.uid);
            // Only the change is moved out. The database pointer beside it stays readable for the
            // passes over the other databases.
            step.changes.push_back(std::move(c));
        }
        UndoHistory& history = db->History();
        // The redo steps start from a state that these changes have replaced.
        history.redo.clear();
        if (frame.hasUndoable) {
            // Without an undoable command the changes are appended to the latest step, so undoing
            // that step reverts them first. With no step to join they are dropped.
            history.undo.push_back(std::move(step));
        } else if (!history.undo.empty()) {
            auto& last = history.undo.back().changes;
            last.insert(last.end(), std::make_move_iterator(step.changes.begin()),
                        std::make_move_iterator(step.changes.end()));
        }
    }
}

void CommandProcessor::RollBackTop() {
    // The frame leaves the stack first, so changes observers make when told of the roll-back are
    // recorded in the frame below, if there is one.
    std::unique_ptr<Frame> frame = std::move(frames_.back());
    frames_.pop_back();
    RestoredList restored;
    for (auto it = frame->changes.rbegin(); it != frame->changes.rend(); ++it) {
        Revert(*it->db, it->change);
        NoteRestored(restored, it->db, it->change);
    }
    // Told only after the whole frame is reverted, so no observer sees a half-restored state.
    NotifyRestored(restored.list, kUndoMessage);
}

void CommandProcessor::AfterOutermost() {
    // Delayed notifications go out before any scheduled command runs, and the queue waits if an
    // error is set by then.
    DeliverLazyNotifications();
    if (GlobalError() == kSuccess) ProcessScheduled(ICommand::kLowestPriority);
}

ErrorCode CommandProcessor::Undo(DataBase* db) {
    // Refused while work is in progress, since open frames hold images that a replayed step would
    // make stale.
    if (db == nullptr || InProgress() || db->History().undo.empty()) return kFailure;
    UndoHistory& history = db->History();
    UndoStep step = std::move(history.undo.back());
    history.undo.pop_back();
    RestoredList restored;
    for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it) {
        Revert(*db, *it);
        NoteRestored(restored, db, *it);
    }
    // The step moves to the redo list before observers are told, so they find both histories
    // settled. The restored list holds its own copies and does not depend on the step.
    history.redo.push_back(std::move(step));
    NotifyRestored(restored.list, kUndoMessage);
    return kSuccess;
}

ErrorCode CommandProcessor::Redo(DataBase* db) {
    if (db == nullptr || InProgress() || db->History().redo.empty()) return kFailure;
    UndoHistory& history = db->History();
    UndoStep step = std::move(history.redo.back());
    history.redo.pop_back();
    RestoredList restored;
    // Oldest first, the reverse of Undo, so an object is recreated before later changes to it are
    // applied.
    for (const ObjectChange& c : step.changes) {
        Reapply(*db, c);
        NoteRestored(restored, db, c);
    }
    history.undo.push_back(std::move(step));
    NotifyRestored(restored.list, kRedoMessage);
    return kSuccess;
}

// Frames keep plain database pointers, so entries for a database that goes away must be dropped
// before a commit or roll-back would use them.
void CommandProcessor::ForgetDataBase(DataBase* db) {
    for (auto& frame : frames_) {
        std::erase_if(frame->changes, [db](const Recorded& r) { return r.db == db; });
        std::erase_if(frame->touched, [db](const auto& key) { return std::get<0>(key) == db; });
        std::erase_if(frame->created, [db](const auto& key) { return key.first == db; });
    }
}

// Must be called before the data changes, because it captures the image a roll-back returns to.
void CommandProcessor::ImplementationChanging(DataBase& db, UID uid, ImplementationID impl) {
    if (frames_.empty()) return;
    Frame& frame = *frames_.back();
    if (frame.created.count(std::make_pair(&db, uid.Get())) != 0) return;
    // Only the first change in a frame is recorded. Frames below are not looked at; MergeInto
    // drops what they already cover.
    if (!frame.touched.insert(std::make_tuple(&db, uid.Get(), impl.Get())).second) return;
    std::optional<std::string> before = db.CaptureImage(uid, impl);
    if (!before) return;
    ObjectChange c;
    c.kind = ObjectChange::Kind::kModified;
    c.uid = uid;
    c.impl = impl;
    c.before = std::move(*before);
    frame.changes.push_back(Recorded{&db, std::move(c)});
}

void CommandProcessor::ObjectCreated(DataBase& db, UID uid) {
    if (frames_.empty()) return;
    Frame& frame = *frames_.back();
    frame.created.insert(std::make_pair(&db, uid.Get()));
    ObjectChange c;
    c.kind = ObjectChange::Kind::kCreated;
    c.uid = uid;
    c.cls = db.GetClass(uid);
    frame.changes.push_back(Recorded{&db, std::move(c)});
}

void CommandProcessor::ObjectDeleting(DataBase& db, UID uid) {
    if (frames_.empty()) return;
    ObjectChange c;
    c.kind = ObjectChange::Kind::kDeleted;
    c.uid = uid;
    c.cls = db.GetClass(uid);
    // Captured while the object still exists. One created and deleted in the same frame keeps both
    // entries, and reverting recreates it and then removes it.
    c.images = db.CaptureAllImages(uid);
    frames_.back()->changes.push_back(Recorded{&db, std::move(c)});
}

ICommand* CmdUtils::CreateCommand(ClassID cls) { return static_cast<ICommand*>(CreateObject(cls, ICommand::kIID)); }

ErrorCode CmdUtils::ProcessCommand(ICommand* cmd) {
    CommandProcessor* p = Processor();
    return p != nullptr ? p->Process(cmd) : kFailure;
}

bool CmdUtils::ScheduleCommand(ICommand* cmd, ICommand::CommandPriority priority) {
    CommandProcessor* p = Processor();
    return p != nullptr && p->Schedule(cmd, priority);
}

void CmdUtils::ProcessScheduledCmds(ICommand::CommandPriority minimum) {
    if (CommandProcessor* p = Processor()) p->ProcessScheduled(minimum);
}

ICommandSequence* CmdUtils::BeginCommandSequence() {
    CommandProcessor* p = Processor();
    return p != nullptr ? p->BeginSequence() : nullptr;
}

ErrorCode CmdUtils::EndCommandSequence(ICommandSequence* sequence) {
    CommandProcessor* p = Processor();
    return p != nullptr ? p->EndSequence(sequence) : kFailure;
}

// Any sequence can be aborted, so this begins an ordinary one.
IAbortableCmdSeq* CmdUtils::BeginAbortableCmdSeq() { return BeginCommandSequence(); }

void CmdUtils::AbortCommandSequence(IAbortableCmdSeq* sequence) {
    if (CommandProcessor* p = Processor()) p->AbortSequence(sequence);
}

// With a null name the sequence stays unnamed, and its step takes the name of the first undoable
// command.
CmdUtils::SequenceContext::SequenceContext(const PMString* name) : sequence_(BeginCommandSequence()) {
    if (sequence_ != nullptr && name != nullptr) sequence_->SetName(*name);
}

CmdUtils::SequenceContext::~SequenceContext() {
    // The result is the global error code, which stays set for the context's owner to read.
    if (sequence_ != nullptr) (void)EndCommandSequence(sequence_);
}
