// Private to host/compose: the parcel handles that the text model hands out (through the
// composer hooks) and that composed lines ask for.
#pragma once

#include <cstdint>

#include "host/core/uid.h"
#include "host/text/text_model.h"

class ITextLocator;
class ITextParcel;

namespace text_frames_internal {

// A parcel handle for ITextModel op 21.
ITextParcel* MakeParcel(IDataBase* db, UID story, TextIndex at);
// The same handle as ITextModel op 25 hands it out (text_parcels.cpp).
ITextLocator* MakeTextLocator(IDataBase* db, UID story, TextIndex at);

}  // namespace text_frames_internal
