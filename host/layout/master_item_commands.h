// The wrappers of layout commands on master items (kMoveMasterItemsCmdBoss,
// kResizeMasterItemsCmdBoss, kTransformMasterItemsCmdBoss, kDeleteMasterItemsCmdBoss): each
// processes the command its IWrappedCommandData holds, takes that command's item list as its
// own, names the first item in its IUIDData 11266 (kIID_IMASTERITEMDATA) and, done, tells the
// document's subject kMasterItemChangedMessage on kDocPageItemProtocol. It fails when it holds
// no command or the command fails; its undoability is the host's default.
#pragma once

#include "host/core/command.h"
#include "host/core/host_ids.h"

class IWrappedCommandData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IWRAPPEDCOMMANDDATA;
    // Holds a reference to the command (null: none).
    virtual void SetCommand(ICommand* cmd) = 0;
    virtual ICommand* GetCommand() const = 0;
};
