// The check of the text-flow records of a document just opened, run after the host's own.
#pragma once

#include "host/core/database.h"

// Refuses (kDamagedFileError, with the check's name "thread.*") a thread name, thread list,
// story thread UID, orphan flag or autoflow preferences that do not read whole or leave bytes
// over, or preferences whose mode lies outside 0-3; a negative
// count; a UID twice in the list or also the default; a list UID that names no thread; a
// default that names an object that is no thread. A story's thread UID that names nothing
// passes (pastes carry such) and reads as no thread.
ErrorCode CheckTextThreads(const ObjectModel& model, DataBase& db, DocumentDamage& damage);
