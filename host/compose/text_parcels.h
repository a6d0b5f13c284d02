// Parcel handles seen as text objects: which frame shows an index.
//
// Parcels are no objects of a database: ITextModel op 21 and op 25 hand out handles (class
// kTextParcelBoss), each a copy of one composed parcel taken when it was asked for. A parcel's
// UID is the UID of its frame's column item (kMultiColumnItemBoss), whichever of the frame's
// columns it is. Besides ITextParcel (text_frames.h) a handle answers:
// - ITextLocator: op 14, the parcel that holds an index, as op 25 handed it out;
// - IParcelIdentity (401): op 9 the handle's own parcel UID, op 17 the text frame of a parcel
//   UID.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2).
#pragma once

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/text/text_model.h"

// On a parcel handle: the text object ITextModel op 25 hands out for an index.
class ITextLocator : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTLOCATOR;
    // op 14: the UID of the parcel (its column item) when the index lies in the handle's
    // parcel (from its start, up to its start plus its span); kInvalidUID otherwise, so an
    // overset index, which op 25 gives the last parcel with text, answers kInvalidUID.
    virtual UID GetParcelUIDAt(TextIndex at) const = 0;
};

// On a parcel handle.
class IParcelIdentity : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPARCELIDENTITY;
    // op 9: the handle's parcel UID (its column item).
    virtual UID GetParcelUID() const = 0;
    // op 17: the text frame (column item) that a parcel UID belongs to: the UID itself when
    // it names a column item of the handle's document; kInvalidUID for anything else, and
    // when the handle's story is gone.
    virtual UID GetTextFrameUID(UID parcel) const = 0;
};
