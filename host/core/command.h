// Commands: ICommand, the interface of every command boss, and Command, the base class of
// command implementations; ICommandSequence, a named group of commands.
//
// A command is a boss that lives outside any database. Its data sit in further interfaces on
// the same boss (IBoolData, IUIDData, a plug-in's own data interface ...), its items in its
// item list. The host runs it through CmdUtils::ProcessCommand (cmd_utils.h), which calls Do
// and, when Do succeeded, DoNotify.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class ICommand : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICOMMAND;

    // Not undoable (0): the command's document changes join the undo step around it, or the
    // last step of the document when it runs alone. Undoable: it makes or joins a step of its
    // own. Changes to the session are never recorded, whatever the mode.
    enum Undoability : int32_t { kAutoUndo = 0, kRegularUndo = 1 };
    // Scheduled commands run highest priority first, in scheduling order within one priority.
    enum CommandPriority : int32_t {
        kLowestPriority = 0,
        kLowPriority = 1,
        kMediumPriority = 2,
        kHighPriority = 3,
        kHighestPriority = 4,
    };
    // What a command works on when it does not name a UIDRef: the session workspace (0),
    // nothing of a database (1), or its item list (the default).
    enum Target : int32_t { kSessionWorkspaceTarget = 0, kNoTarget = 1, kItemListTarget = 2, kUIDRefTarget = 3 };
    enum CommandState : int32_t { kNotDone = 0, kDone = 1, kFailed = 2 };

    virtual const UIDList* GetItemList() const = 0;
    virtual void SetItemList(const UIDList& list) = 0;
    virtual Undoability GetUndoability() const = 0;
    virtual void SetUndoability(Undoability undoability) = 0;
    // The name shown in the undo menu: the one set, else the one the command makes.
    virtual PMString GetName() = 0;
    virtual void SetName(const PMString& name) = 0;
    virtual Target GetTarget() const = 0;
    virtual void SetTarget(Target target) = 0;
    virtual void SetTarget(const UIDRef& target) = 0;
    // The session workspace, the UIDRef set, or the first item of the item list, by target.
    virtual UIDRef GetTargetRef() const = 0;
    virtual CommandState GetCommandState() const = 0;

    // Called by the command processor only.
    virtual void ExecuteDo() = 0;
    virtual void ExecuteDoNotify() = 0;
    virtual void SetCommandState(CommandState state) = 0;
};

// Base of command implementations: keeps the item list, name, target and undo mode.
// Derived classes override Do and, when they notify, DoNotify; CreateName gives the name key
// of the command (a new string the base deletes), or null for no name.
class Command : public CPMUnknown<ICommand> {
public:
    explicit Command(IPMUnknown* boss) : CPMUnknown(boss) {}

    const UIDList* GetItemList() const override { return &itemList_; }
    void SetItemList(const UIDList& list) override { itemList_ = list; }
    Undoability GetUndoability() const override { return undoability_; }
    void SetUndoability(Undoability undoability) override { undoability_ = undoability; }
    PMString GetName() override;
    void SetName(const PMString& name) override { name_ = name; }
    Target GetTarget() const override { return target_; }
    void SetTarget(Target target) override { target_ = target; }
    void SetTarget(const UIDRef& target) override {
        target_ = kUIDRefTarget;
        targetRef_ = target;
    }
    UIDRef GetTargetRef() const override;
    CommandState GetCommandState() const override { return state_; }

    void ExecuteDo() final { Do(); }
    void ExecuteDoNotify() final { DoNotify(); }
    void SetCommandState(CommandState state) final { state_ = state; }

protected:
    virtual void Do() = 0;
    virtual void DoNotify() {}
    virtual PMString* CreateName() { return nullptr; }

private:
    UIDList itemList_;
    Undoability undoability_ = kRegularUndo;
    PMString name_;
    Target target_ = kItemListTarget;
    UIDRef targetRef_;
    CommandState state_ = kNotDone;
};

// The class of a command boss: ICommand by the command's implementation, then the interfaces
// of its data. COMMAND_CLASS names the class after its ClassID constant, so the name in
// listings cannot drift from the constant:
//     COMMAND_CLASS(kSetLockCmdBoss, kSetLockCmdImpl, {IIntData::kIID, kIntDataImpl})
inline ClassDefinition CommandClassDefinition(ClassID cls, ImplementationID impl, std::vector<InterfaceEntry> data,
                                              const char* name) {
    data.insert(data.begin(), InterfaceEntry{ICommand::kIID, impl});
    return ClassDefinition{cls, kInvalidClass, std::move(data), name};
}
#define COMMAND_CLASS(cls, impl, ...) CommandClassDefinition(cls, impl, {__VA_ARGS__}, #cls)

// A command sequence: the commands processed between its beginning and its end. Sequences
// nest; the outermost one is one undo step with the name set on it. Made by
// CmdUtils::BeginCommandSequence and valid until it is ended or aborted.
class ICommandSequence : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICOMMANDSEQUENCE;
    virtual void SetName(const PMString& name) = 0;
    virtual PMString GetName() const = 0;
};

// Every sequence of the stand-in can be aborted.
using IAbortableCmdSeq = ICommandSequence;
