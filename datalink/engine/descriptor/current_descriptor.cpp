// The current data descriptor.
#include "datalink/engine/descriptor/current_descriptor.h"

#include "datalink/plugin/public/dd_tuple_data.h"
#include "framework/files/mac_files.h"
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
