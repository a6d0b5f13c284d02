// Private to host/compose: what the story's own implementations tell composition, through
// the composer hooks.
#pragma once

#include <cstdint>

#include "host/core/uid.h"
#include "host/text/text_model.h"

class IPMUnknown;
class ITextLocator;
class ITextParcel;

namespace text_frames_internal {

// The story's record is about to change from its count of changes `before`; a change that no
// Damage call then places damages the whole story.
void NoteChange(const IPMUnknown* model, int32_t before);
// A parcel handle for ITextModel op 21.
ITextParcel* MakeParcel(IDataBase* db, UID story, TextIndex at);
// The same handle as ITextModel op 25 hands it out (text_parcels.cpp).
ITextLocator* MakeTextLocator(IDataBase* db, UID story, TextIndex at);

}  // namespace text_frames_internal
