// Parcel handles as text objects (ITextLocator, IParcelIdentity) and ITextModel op 25.
#include "host/compose/text_parcels.h"

#include "host/compose/text_frames.h"
#include "host/compose/text_frames_internal.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/layout/layout_records.h"

namespace {

// Both read the parcel that ITextParcel, on the same handle, was given when it was made.
InterfacePtr<ITextParcel> ParcelOf(const IPMUnknown* self) {
    // The const_cast changes nothing on the handle: InterfacePtr queries through a non-const
    // pointer, while the callers here are const methods.
    return InterfacePtr<ITextParcel>(const_cast<IPMUnknown*>(self), ITextParcel::kIID);
}

class TextLocator final : public CPMUnknown<ITextLocator> {
public:
    explicit TextLocator(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetParcelUIDAt(TextIndex at) const override {
        InterfacePtr<ITextParcel> parcel(ParcelOf(this));
        // The range is half open: a parcel with start 10 and span 5 answers for 10 to 14, and a
        // span of 0 holds no index. Subtracting after the lower check avoids forming start plus
        // span.
        if (!parcel || at < parcel->GetStart() || at - parcel->GetStart() >= parcel->GetSpan()) return kInvalidUID;
        return parcel->GetFrameUID();
    }
};

class ParcelIdentity final : public CPMUnknown<IParcelIdentity> {
public:
    explicit ParcelIdentity(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetParcelUID() const override {
        InterfacePtr<ITextParcel> parcel(ParcelOf(this));
        return parcel ? parcel->GetFrameUID() : kInvalidUID;
    }
    UID GetTextFrameUID(UID uid) const override {
        InterfacePtr<ITextParcel> parcel(ParcelOf(this));
        InterfacePtr<ITextModel> model(parcel ? parcel->QueryTextModel() : nullptr);
        // The model comes back null when there is no parcel or its story is gone; the null
        // database then ends the query below.
        IDataBase* db = model ? ::GetDataBase(model) : nullptr;
        // The class is read only after the UID is known to exist. The UID need not be the handle's
        // own.
        if (db == nullptr || !db->IsValidUID(uid) || !layout_records::IsA(db, uid, kMultiColumnItemBoss))
            return kInvalidUID;
        return uid;
    }
};

struct ParcelRegistrations {
    ParcelRegistrations() {
        // This runs when the static object below is initialized, so no other code has to call it.
        HostAddInDefinitions().push_back(AddInDefinition{
            kTextParcelBoss, {{ITextLocator::kIID, kTextLocatorImpl}, {IParcelIdentity::kIID, kParcelIdentityImpl}}});
    }
};
const ParcelRegistrations gRegistrations;

}  // namespace

namespace text_frames_internal {

ITextLocator* MakeTextLocator(IDataBase* db, UID story, TextIndex at) {
    // The parcel pointer drops its reference on return; the one taken by QueryInterface keeps the
    // handle alive and belongs to the caller.
    InterfacePtr<ITextParcel> parcel(MakeParcel(db, story, at));
    return parcel ? static_cast<ITextLocator*>(parcel->QueryInterface(ITextLocator::kIID)) : nullptr;
}

}  // namespace text_frames_internal

REGISTER_HOST_IMPLEMENTATION(TextLocator, kTextLocatorImpl)
REGISTER_HOST_IMPLEMENTATION(ParcelIdentity, kParcelIdentityImpl)
