// The master-story flag of stories and the commands of story_flags.h.
#include "host/text/story_flags.h"

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/core/subject.h"
#include "host/text/text_records.h"

namespace {

// Keeps a saved yes-or-no flag on stories and offers three commands around it. The single-flag
// command writes to the stories of its item list, while the batch command writes nothing itself
// and runs one single-flag command per story. Both take the value from their own IBoolData and
// refuse the whole list if one item is no story. The release command leaves the flag alone: its Do
// checks the story and makes it the item list, from which DoNotify gets the database whose subject
// it tells. Static objects register the classes and add the flag interface to the story boss.
class PersistMasterStoryFlag final : public CPMUnknown<IMasterStoryFlag> {
public:
    explicit PersistMasterStoryFlag(IPMUnknown* boss) : CPMUnknown(boss) {}
    // The argument is ignored: the one stored flag answers for whatever value is passed.
    bool IsMasterStory(int32_t) const override { return flag_; }
    void SetMasterStory(bool flag) override {
        // Setting the value already held returns before PreDirty, so a repeated set does not mark
        // the story as changed.
        if (flag == flag_) return;
        // Must come ahead of the assignment, while the old value is still in place.
        PreDirty();
        flag_ = flag;
    }
    // Stream: one byte, 0 or 1.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        // The same call reads or writes, depending on the stream's direction. A failed read puts
        // false back, so a broken stream leaves the default and not whatever arrived.
        stream->XferBool(flag_);
        if (stream->IsReading() && !text_records::Good(stream)) flag_ = false;
    }

private:
    bool flag_ = false;
};

bool AllStories(const UIDList& items) {
    IDataBase* db = items.GetDataBase();
    // An empty list is a failure here, not trivially true, so a flag command without items ends in
    // kFailure.
    if (db == nullptr || items.empty()) return false;
    for (UID uid : items)
        if (!db->IsValidUID(uid) || db->GetClass(uid) != kTextStoryBoss) return false;
    return true;
}

class SetMasterStoryFlagCmd final : public Command {
public:
    explicit SetMasterStoryFlagCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IBoolData> flag(this, IBoolData::kIID);
        const UIDList* items = GetItemList();
        // The whole list is checked before the first flag is set: with two stories followed by an
        // item of another class, neither story is touched.
        if (!flag || !AllStories(*items)) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        for (UID uid : *items) {
            InterfacePtr<IMasterStoryFlag> story(items->GetDataBase(), uid);
            if (story) story->SetMasterStory(flag->GetBool());
        }
    }
    PMString* CreateName() override { return new PMString("Set Master Story"); }
};

class SetMasterStoryFlagsCmd final : public Command {
public:
    explicit SetMasterStoryFlagsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IBoolData> flag(this, IBoolData::kIID);
        const UIDList* items = GetItemList();
        if (!flag || !AllStories(*items)) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // Three stories give three commands, run one after another. If the second fails, the loop
        // ends and the third is never created.
        for (std::size_t i = 0; i < items->size(); ++i) {
            InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetMasterStoryFlagCmdBoss));
            InterfacePtr<IBoolData> data(cmd, IBoolData::kIID);
            if (!cmd || !data) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
            // The child command reads its own IBoolData, so the value has to be copied over before
            // it is processed.
            data->Set(flag->GetBool());
            cmd->SetItemList(UIDList(items->GetRef(i)));
            if (CmdUtils::ProcessCommand(cmd) != kSuccess) return;
        }
    }
    PMString* CreateName() override { return new PMString("Set Master Stories"); }
};

class ReleaseStoryFromThreadCmd final : public Command {
public:
    explicit ReleaseStoryFromThreadCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    void Do() override {
        InterfacePtr<IUIDData> story(this, kIID_ISTORYUIDDATA);
        IDataBase* db = story ? story->GetItemDataBase() : nullptr;
        if (db == nullptr || !db->IsValidUID(story->GetUID()) || db->GetClass(story->GetUID()) != kTextStoryBoss)
            return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        SetItemList(UIDList(story->GetRef()));
    }
    void DoNotify() override {
        IDataBase* db = GetItemList()->GetDataBase();
        // The subject is that of the database's root object, not of the story. Without a database
        // there is no root UID to ask for, and kInvalidUID is passed instead.
        InterfacePtr<ISubject> subject(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        if (subject) subject->Change(kStoryLeftThreadMessage, kIID_ISTORYUIDDATA, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("Release Story"); }
};

const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kSetMasterStoryFlagCmdBoss, kSetMasterStoryFlagCmdImpl, {IBoolData::kIID, kBoolDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetMasterStoryFlagsCmdBoss, kSetMasterStoryFlagsCmdImpl, {IBoolData::kIID, kBoolDataImpl})},
    HostClassLink{COMMAND_CLASS(kReleaseStoryFromThreadCmdBoss, kReleaseStoryFromThreadCmdImpl,
                                {kIID_ISTORYUIDDATA, kUIDDataImpl})},
};

// The constructor does the work: building gAddIn during static initialisation appends the entry,
// so no start-up code has to call it.
struct FlagAddIn {
    FlagAddIn() {
        HostAddInDefinitions().push_back(AddInDefinition{kTextStoryBoss, {{IMasterStoryFlag::kIID, kPersistMasterStoryFlagImpl}}});
    }
};
const FlagAddIn gAddIn;

}  // namespace

REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistMasterStoryFlag, kPersistMasterStoryFlagImpl)
REGISTER_HOST_IMPLEMENTATION(SetMasterStoryFlagCmd, kSetMasterStoryFlagCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetMasterStoryFlagsCmd, kSetMasterStoryFlagsCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ReleaseStoryFromThreadCmd, kReleaseStoryFromThreadCmdImpl)
