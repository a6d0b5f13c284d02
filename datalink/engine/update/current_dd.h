// Replacing the current data descriptor and recording it in the session.
#pragma once

#include "datalink/engine/descriptor/current_descriptor.h"
#include "framework/log/message_log.h"

// Makes dd (which the holder then owns) the current descriptor: when it is another block than
// the held one, the held one is freed and the session's tuple is stored.
void SetCurrentDD(DataDescriptor* dd, ZuMessageLog* log);
// Stores the held descriptor's set folder, name and map name in the session's tuple with a
// SetDDTupleCmd; message 130 when that fails (the descriptor stays held).
void StoreCurrentDDTuple(ZuMessageLog* log);
// Frees the held descriptor and forgets what was tried; run when the plug-in unloads.
void ClearCurrentDD();
