// The commands that change the text-thread model: NewTextThreadCmd, SetTextThreadCmd,
// DeleteTextThreadCmd, SetTextThreadUIDCmd and SetThreadOrphanCmd. A command whose items or
// data are not as it needs does nothing and sets the global error code to kFailure.
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "textflow/plugin/text_threads.h"

namespace {

// Returns void, so a Do can leave with "return Fail();" in one statement.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// The workspace of the document an object belongs to, as a subject.
InterfacePtr<ISubject> WorkspaceSubject(IDataBase* db) {
    // The workspace is reached through the database's root object, which must be a document.
    // Without a database or a document the result is null, and the callers then send no
    // notification.
    if (db == nullptr) return {};
    InterfacePtr<IDocument> document(db, db->GetRootUID());
    if (!document) return {};
    return InterfacePtr<ISubject>(document->GetDocWorkSpace(), ISubject::kIID);
}

// Item list: the document workspace, then the new thread. Data: the name, and whether the
// thread becomes the default (which deletes the default it replaces).
class NewTextThreadCmd final : public Command {
public:
    explicit NewTextThreadCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        // Both UIDs are reset first, so that a run that fails early does not keep those of a
        // former run.
        newThread_ = replaced_ = kInvalidUID;
        const UIDList* items = GetItemList();
        // Nothing has been created or changed up to the creation of the thread, so each failure
        // before it leaves the model as it was.
        if (items->empty()) return Fail();
        IDataBase* db = items->GetDataBase();
        InterfacePtr<ITextThreadList> threads(items->GetRef(0), ITextThreadList::kIID);
        if (!threads) return Fail();
        InterfacePtr<IBoolData> flag(this, IBoolData::kIID);
        // A command without the flag data makes an ordinary thread, not a default.
        makeDefault_ = flag && flag->GetBool();
        InterfacePtr<ITextThreadData> thread(
            static_cast<ITextThreadData*>(CreateObject(db, kTextThreadBoss, ITextThreadData::kIID)));
        if (!thread) return Fail();
        newThread_ = ::GetUID(thread.get());
        // The new thread goes either into the default slot or into the list, not both.
        // CheckTextThreads refuses a document whose default is also listed.
        if (makeDefault_) {
            replaced_ = threads->GetDefault();
            threads->SetDefault(newThread_);
            // The slot already names the new thread when the old one is deleted. The validity test
            // is needed because DeleteTextThreadCmd can leave a default that names no object.
            // Stories that still carry the deleted UID read as having no thread, see
            // ThreadOfFrameList. A failed deletion does not fail the command.
            if (replaced_ != kInvalidUID && db->IsValidUID(replaced_)) (void)db->DeleteUID(replaced_);
        } else {
            threads->AppendIfAbsent(newThread_);
        }
        InterfacePtr<ITextThreadData> name(this, ITextThreadData::kIID);
        // The name travels on the command's own ITextThreadData. Without one the thread is still
        // made and keeps the name it was created with.
        if (name) thread->SetName(name->GetName());
        // The workspace in the item list gives way to the new thread, which is how the caller
        // learns its UID. From here on, item 0 is the thread.
        SetItemList(UIDList(UIDRef(db, newThread_)));
    }
    void DoNotify() override {
        InterfacePtr<ISubject> subject(GetItemList()->GetRef(0), ISubject::kIID);
        if (subject) subject->Change(kNewTextThreadCmdBoss, kTextThreadListIID, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("A672b"); }

private:
    UID newThread_;
    UID replaced_;
    bool makeDefault_ = false;
};

// Item: one thread. Data: the new name, on the command's own ITextThreadData. The thread keeps its
// UID, so stories that refer to it need no change.
class SetTextThreadCmd final : public Command {
public:
    explicit SetTextThreadCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        const UIDList* items = GetItemList();
        if (items->size() != 1) return Fail();
        // The interface is the same on both sides: on the item it is the thread to rename, on the
        // command it carries the new name.
        InterfacePtr<ITextThreadData> thread(items->GetRef(0), ITextThreadData::kIID);
        InterfacePtr<ITextThreadData> name(this, ITextThreadData::kIID);
        if (!thread || !name) return Fail();
        thread->SetName(name->GetName());
    }
    void DoNotify() override {
        InterfacePtr<ISubject> workspace(WorkspaceSubject(GetItemList()->GetDataBase()));
        InterfacePtr<ISubject> changed(GetItemList()->GetRef(0), ISubject::kIID);
        // Sent through the workspace, where the thread list lives, with the thread's subject
        // passed along to tell which entry changed.
        if (workspace)
            workspace->ModelChange(kSetTextThreadCmdBoss, kTextThreadListIID, static_cast<ICommand*>(this),
                                   changed.get());
    }
    PMString* CreateName() override { return new PMString("A672c"); }
};

// Removes a thread from the list and deletes it. A default thread stays named as the default.
class DeleteTextThreadCmd final : public Command {
public:
    explicit DeleteTextThreadCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        const UIDList* items = GetItemList();
        if (items->size() != 1 || (*items)[0] == kInvalidUID) return Fail();
        IDataBase* db = items->GetDataBase();
        InterfacePtr<ITextThreadList> threads(QueryThreadList(db));
        if (!threads) return Fail();
        // Off the list first, then deleted, so the list does not name a missing object. For a
        // default thread this call changes nothing, as the default is kept outside the list;
        // GetOrCreateDefaultThread later finds its object gone and makes another.
        threads->Remove((*items)[0]);
        if (!db->DeleteUID((*items)[0])) return Fail();
    }
    void DoNotify() override {
        InterfacePtr<ISubject> workspace(WorkspaceSubject(GetItemList()->GetDataBase()));
        // No changed object is passed, unlike the rename and orphan commands, since the thread has
        // been deleted by now.
        if (workspace)
            workspace->ModelChange(kDeleteTextThreadCmdBoss, kTextThreadListIID, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("A672d"); }
};

// Item: a frame list. Data: the thread UID (0 clears), and whether to clear the orphan flag.
class SetTextThreadUIDCmd final : public Command {
public:
    explicit SetTextThreadUIDCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        const UIDList* items = GetItemList();
        if (items->size() != 1) return Fail();
        InterfacePtr<IUIDData> thread(items->GetRef(0), kThreadUIDIID);
        InterfacePtr<IUIDData> value(this, IUIDData::kIID);
        if (!thread || !value) return Fail();
        // The UID is stored without asking whether it names a thread. ThreadOfFrameList makes that
        // test whenever the value is read.
        thread->Set(items->GetDataBase(), value->GetUID());
        InterfacePtr<IBoolData> clearOrphan(this, IBoolData::kIID);
        // With the flag missing or false, the story's orphan flag stays as it is. A frame list
        // without the orphan data does not fail the command, as the thread has been set already.
        if (clearOrphan && clearOrphan->GetBool()) {
            InterfacePtr<IBoolData> orphan(items->GetRef(0), kThreadOrphanIID);
            if (orphan) orphan->Set(false);
        }
    }
    void DoNotify() override {
        auto* self = static_cast<ICommand*>(this);
        InterfacePtr<ISubject> frameList(GetItemList()->GetRef(0), ISubject::kIID);
        // Two audiences are told: observers of this one story under the thread's interface ID,
        // then observers of the whole document under the frame list's.
        if (frameList) frameList->Change(kSetTextThreadUIDCmdBoss, kThreadUIDIID, self);
        IDataBase* db = GetItemList()->GetDataBase();
        InterfacePtr<ISubject> document(db, db ? db->GetRootUID() : kInvalidUID);
        if (document) document->Change(kSetTextThreadUIDCmdBoss, kIID_ITEXTFRAMELIST, self);
    }
    PMString* CreateName() override { return new PMString("A672e"); }
};

// Item: a frame list. Data: the flag's new value, on the command's own IBoolData. The story's
// thread UID is not touched.
class SetThreadOrphanCmd final : public Command {
public:
    explicit SetThreadOrphanCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        const UIDList* items = GetItemList();
        if (items->size() != 1) return Fail();
        // The story's flag sits under its own interface ID, while the command's value uses the
        // plain IBoolData one. Mixing the two up would read or write the wrong bool.
        InterfacePtr<IBoolData> orphan(items->GetRef(0), kThreadOrphanIID);
        InterfacePtr<IBoolData> value(this, IBoolData::kIID);
        if (!orphan || !value) return Fail();
        orphan->Set(value->GetBool());
    }
    void DoNotify() override {
        // Observers of the thread list hear of this on the workspace; the frame list's subject
        // goes along to name the story.
        InterfacePtr<ISubject> workspace(WorkspaceSubject(GetItemList()->GetDataBase()));
        InterfacePtr<ISubject> changed(GetItemList()->GetRef(0), ISubject::kIID);
        if (workspace)
            workspace->ModelChange(kSetThreadOrphanCmdBoss, kTextThreadListIID, static_cast<ICommand*>(this),
                                   changed.get());
    }
    PMString* CreateName() override { return new PMString("A672j"); }
};

}  // namespace

// Binds the classes to the implementation IDs by which the host creates them. A command class
// added above needs its line here as well.
REGISTER_IMPLEMENTATION(NewTextThreadCmd, kNewTextThreadCmdImpl)
REGISTER_IMPLEMENTATION(SetTextThreadCmd, kSetTextThreadCmdImpl)
REGISTER_IMPLEMENTATION(DeleteTextThreadCmd, kDeleteTextThreadCmdImpl)
REGISTER_IMPLEMENTATION(SetTextThreadUIDCmd, kSetTextThreadUIDCmdImpl)
REGISTER_IMPLEMENTATION(SetThreadOrphanCmd, kSetThreadOrphanCmdImpl)
