// The wrappers of layout commands on master items.
#include "host/layout/master_item_commands.h"

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"

namespace {

// Runs a stored command on behalf of a wrapper boss and passes its result off as a change to
// master items. The command sits in a data interface on the same boss, so a caller has to store it
// there before the wrapper is processed. Do then processes it and copies its items into the
// wrapper, and DoNotify finds the document to tell through that copied list. One pair of classes
// serves the four bosses in the table below.
class WrappedCommandData final : public CPMUnknown<IWrappedCommandData> {
public:
    explicit WrappedCommandData(IPMUnknown* boss) : CPMUnknown(boss) {}
    ~WrappedCommandData() override { SetCommand(nullptr); }
    void SetCommand(ICommand* cmd) override {
        // The new command gains its reference before the old one loses its own, so storing the
        // command already held cannot drop it to zero references in between.
        if (cmd != nullptr) cmd->AddRef();
        if (cmd_ != nullptr) cmd_->Release();
        cmd_ = cmd;
    }
    ICommand* GetCommand() const override { return cmd_; }

private:
    ICommand* cmd_ = nullptr;
};

class MasterItemsCmd final : public Command {
public:
    explicit MasterItemsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<IWrappedCommandData> data(this, IWrappedCommandData::kIID);
        ICommand* inner = data ? data->GetCommand() : nullptr;
        // A wrapper that holds itself would process itself without end, so it is refused like a
        // missing command.
        if (inner == nullptr || inner == static_cast<ICommand*>(this)) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        // No error is set here, because the failed inner command has already left its own.
        if (CmdUtils::ProcessCommand(inner) != kSuccess) return;
        // Read after the processing, since a command may replace its item list while it runs.
        const UIDList items = *inner->GetItemList();
        SetItemList(items);
        InterfacePtr<IUIDData> item(this, kIID_IMASTERITEMDATA);
        // With an empty list the IUIDData keeps what it held before.
        if (item && !items.empty()) item->Set(items.GetRef(0));
    }
    void DoNotify() override {
        IDataBase* db = GetItemList()->GetDataBase();
        InterfacePtr<ISubject> subject(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        if (subject) subject->Change(kMasterItemChangedMessage, kDocPageItemProtocol, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override {
        InterfacePtr<IWrappedCommandData> data(this, IWrappedCommandData::kIID);
        return new PMString(data && data->GetCommand() != nullptr ? data->GetCommand()->GetName() : PMString("Master Items"));
    }
};

#define MASTER_ITEMS_CLASS(cls)                                                                                   \
    HostClassLink {                                                                                               \
        COMMAND_CLASS(cls, kMasterItemsCmdImpl, {IWrappedCommandData::kIID, kWrappedCommandDataImpl},             \
                      {kIID_IMASTERITEMDATA, kUIDDataImpl})                                                       \
    }
const HostClassLink gClasses[] = {
    MASTER_ITEMS_CLASS(kMoveMasterItemsCmdBoss),
    MASTER_ITEMS_CLASS(kResizeMasterItemsCmdBoss),
    MASTER_ITEMS_CLASS(kTransformMasterItemsCmdBoss),
    MASTER_ITEMS_CLASS(kDeleteMasterItemsCmdBoss),
};
#undef MASTER_ITEMS_CLASS

}  // namespace

REGISTER_HOST_IMPLEMENTATION(WrappedCommandData, kWrappedCommandDataImpl)
REGISTER_HOST_IMPLEMENTATION(MasterItemsCmd, kMasterItemsCmdImpl)
