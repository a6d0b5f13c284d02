// The current data descriptor: following the session's tuple, and replacing it.
#include "datalink/engine/descriptor/current_descriptor.h"

#include "datalink/shared/descriptor_tuple.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/files/mac_files.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"

namespace {

InterfacePtr<IDDTupleData> QuerySessionTuple() {
    return InterfacePtr<IDDTupleData>(GetSessionWorkspaceRef(), IDDTupleData::kIID);
}

bool SameTuple(const CurrentDDHolder& holder, const IDDTupleData* tuple) {
    if (tuple == nullptr) return !IsPathSet(holder.tupleFolder.Path()) && holder.tupleDDName.empty();
    return holder.tupleFolder.Path() == std::u16string_view(tuple->GetFolder().Path()) &&
           holder.tupleDDName == tuple->GetDDName() && holder.tupleMapName == tuple->GetMapName();
}

// Reads the descriptor that the session's tuple names in place of the held one.
void LoadCurrentDD(CurrentDDHolder& holder, const IDDTupleData* tuple) {
    FreeDataDescriptor(holder.dd);
    if (tuple == nullptr || !IsPathSet(tuple->GetFolder().Path())) return;
    DataDescriptor* dd = nullptr;
    if (ReadDataDescriptor(dd, tuple->GetFolder(), tuple->GetDDName(), nullptr, tuple->GetMapName(), false, nullptr))
        holder.dd = dd;
}

// The system error the message shows: the command gives none of its own.
constexpr int32_t kStoreFailedError = kMacOutOfMemory;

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

CurrentDDHolder& GetCurrentDDHolder() {
    static CurrentDDHolder holder;
    return holder;
}

bool HaveCurrentDD() {
    CurrentDDHolder& holder = GetCurrentDDHolder();
    InterfacePtr<IDDTupleData> tuple = QuerySessionTuple();
    if (!holder.tried || !SameTuple(holder, tuple.get())) {
        holder.tried = true;
        RememberSessionDDTuple();
        LoadCurrentDD(holder, tuple.get());
    }
    return holder.dd != nullptr;
}

DataDescriptor* GetCurrentDD() { return GetCurrentDDHolder().dd; }

void RememberSessionDDTuple() {
    CurrentDDHolder& holder = GetCurrentDDHolder();
    InterfacePtr<IDDTupleData> tuple = QuerySessionTuple();
    if (tuple) {
        holder.tupleFolder.Assign(tuple->GetFolder());
        holder.tupleDDName = tuple->GetDDName();
        holder.tupleMapName = tuple->GetMapName();
    } else {
        holder.tupleFolder.Clear();
        holder.tupleDDName.clear();
        holder.tupleMapName.clear();
    }
}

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
        LogMessage(log, kLogError, nullptr, -1, 0, kCurrentDDMsgCantStoreTuple, "ud", dd->ddName, kStoreFailedError);
    // Whatever the session now holds is what the current descriptor follows from here on.
    RememberSessionDDTuple();
}

void ClearCurrentDD() {
    CurrentDDHolder& holder = GetCurrentDDHolder();
    FreeDataDescriptor(holder.dd);
    holder = CurrentDDHolder();
}
