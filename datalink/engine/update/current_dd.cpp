// Replacing the current data descriptor.
#include "datalink/engine/update/current_dd.h"

#include "datalink/plugin/public/dd_tuple_data.h"
#include "datalink/plugin/public/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"

namespace {

constexpr LogMessageID kMsgCantStoreTuple = 130;
constexpr int32_t kStoreFailedError = -108;

bool ProcessTupleCommand(const DataDescriptor& dd) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDTupleCmdBoss));
    InterfacePtr<IDDTupleData> data(cmd, IDDTupleData::kIID);
    if (!cmd || !data) return false;
    data->Set(dd.ddSetFolder, dd.ddName, dd.mapName);
    // An error that was pending before is not this command's to clear.
    const bool errorPending = ErrorUtils::PMGetGlobalErrorCode() != kSuccess;
    if (CmdUtils::ProcessCommand(cmd) == kSuccess) return true;
    // The failure is reported here; no alert of the host's is to follow.
    if (!errorPending) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return false;
}

}  // namespace

void SetCurrentDD(DataDescriptor* dd, ZuMessageLog* log) {
    CurrentDDHolder& holder = GetCurrentDDHolder();
    holder.tried = true;
    if (dd == holder.dd) return;
    FreeDataDescriptor(holder.dd);
    holder.dd = dd;
    StoreCurrentDDTuple(log);
}

void StoreCurrentDDTuple(ZuMessageLog* log) {
    const DataDescriptor* dd = GetCurrentDDHolder().dd;
    if (dd == nullptr) return;
    if (!ProcessTupleCommand(*dd))
        LogMessage(log, kLogError, nullptr, -1, 0, kMsgCantStoreTuple, "ud", dd->ddName, kStoreFailedError);
    // Whatever the session now holds is what the current descriptor follows from here on.
    RememberSessionDDTuple();
}

void ClearCurrentDD() {
    CurrentDDHolder& holder = GetCurrentDDHolder();
    FreeDataDescriptor(holder.dd);
    holder = CurrentDDHolder();
}
