// The update sequence: one named host command sequence around one update of a document, so
// that everything the update does is one undo step.
//
// While the sequence is open the host's boolean document setting of interface 580 (on the
// document workspace) is switched off through host command 573, and switched on again at the
// end when it was on. A host without that setting or command switches nothing.
#pragma once

#include <cstdint>

#include "host/core/command.h"
#include "host/core/pm_unknown.h"
#include "host/core/session.h"

// Name keys of update sequences (their texts are in the plug-in's string table).
inline constexpr char kUpdateDocumentSequenceKey[] = "43A1cUpDoc";  // whole documents, either way; batch runs
inline constexpr char kUpdateLinksSequenceKey[] = "43A1cUpOp";      // stories, items, ranges, cells; scripts

struct UpdateSequence {
    ICommandSequence* sequence = nullptr;
    InterfacePtr<IDocument> document;  // one reference held
    uint8_t settingWasOn = 0;
};

// Begins the sequence on the document, named by the key, and switches the setting off.
void BeginUpdateSequence(UpdateSequence*& holder, IDocument* document, const char* nameKey);
// Switches the setting on again when it was on, releases the document, ends the sequence and
// frees the holder (which becomes null). The host's error code after the end: when it is set,
// everything the sequence did was rolled back.
[[nodiscard]] ErrorCode EndUpdateSequence(UpdateSequence*& holder);

// Sets the host boolean document setting of interface 580 to value when it differs; returns
// its old value (0 when the document has no such setting or it cannot be changed).
uint8_t SetDocumentBooleanSetting(IDocument* document, uint8_t value);
