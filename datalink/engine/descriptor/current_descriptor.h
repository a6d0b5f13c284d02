// The process-wide current data descriptor, which follows the session's data-descriptor tuple
// (IDDTupleData on the session workspace).
//
// The first query loads the descriptor the tuple names. The holder remembers the tuple as it
// last loaded or stored it; when the session's tuple has changed since (another component
// stored one, or a roll-back restored an older one), the next query reads the descriptor
// again, so the current descriptor never goes stale. A descriptor that could not be read is not
// tried again until the tuple changes or SetCurrentDD installs one.
#pragma once

#include "datalink/engine/descriptor/data_descriptor.h"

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
