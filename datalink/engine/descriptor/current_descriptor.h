// The process-wide current data descriptor, which follows the session's data-descriptor tuple
// (IDDTupleData on the session workspace): its getters, and the setters that replace it and
// record it in the session.
//
// The first query loads the descriptor the tuple names. The holder remembers the tuple as it
// last loaded or stored it; when the session's tuple has changed since (another component
// stored one, or a roll-back restored an older one), the next query reads the descriptor
// again, so the current descriptor never goes stale. A descriptor that could not be read is not
// tried again until the tuple changes or SetCurrentDD installs one.
#pragma once

#include "datalink/engine/descriptor/data_descriptor.h"
#include "framework/log/message_log.h"

// The message of a tuple that could not be stored (an entry of the core plug-in's messages
// list).
inline constexpr LogMessageID kCurrentDDMsgCantStoreTuple = 130;

struct CurrentDDHolder {
    DataDescriptor* dd = nullptr;
    bool tried = false;
    // The session's tuple as last loaded or stored.
    ZuFile tupleFolder;
    ustring tupleDDName;
    ustring tupleMapName;
};

CurrentDDHolder& GetCurrentDDHolder();
// Loads the current descriptor on first use, or again when the session's tuple has changed;
// true when one is held.
bool HaveCurrentDD();
// The held descriptor, after HaveCurrentDD; null when none.
DataDescriptor* GetCurrentDD();
// Takes the session's tuple as the one the holder follows.
void RememberSessionDDTuple();

// Makes dd (which the holder then owns) the current descriptor: when it is another block than
// the held one, the held one is freed and the session's tuple is stored.
void SetCurrentDD(DataDescriptor* dd, ZuMessageLog* log);
// Stores the held descriptor's set folder, name and map name in the session's tuple with a
// SetDDTupleCmd; kCurrentDDMsgCantStoreTuple when that fails (the descriptor stays held).
void StoreCurrentDDTuple(ZuMessageLog* log);
// Frees the held descriptor and forgets what was tried; run when the plug-in unloads.
void ClearCurrentDD();
