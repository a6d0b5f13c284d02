// The composition of a story: the parcels of its frames, composed again from the first
// damaged one when asked for and kept beside the story, never saved (the rules of damage are
// text_frames.h's head comment).
#pragma once

#include <cstdint>
#include <vector>

#include "host/compose/column_composer.h"
#include "host/compose/text_frames.h"
#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

namespace text_composer {

// The composition of a story (not saved; one per story object, gone with it).
class IStoryComposition : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTORYCOMPOSITION;
    virtual void NoteChange(int32_t before) = 0;
    virtual void Damage(TextIndex from) = 0;
    virtual bool IsDamaged() const = 0;
    // The parcel composition would restart from; -1 when nothing is damaged.
    virtual int32_t FirstDamagedParcel() const = 0;
    // Composes what is damaged, through the last frame.
    virtual void Compose() = 0;
    // Composes what is damaged until a parcel holds the index or the parcel lastParcel is
    // composed, whichever comes first; the rest stays damaged.
    virtual void ComposeUntil(TextIndex through, int32_t lastParcel) = 0;
    virtual const std::vector<ComposedParcel>& Parcels() const = 0;
    virtual TextIndex End() const = 0;
    virtual int64_t Composed() const = 0;
    // The table frames placed, parcel by parcel.
    virtual const std::vector<std::vector<PlacedEntry>>& PlacedTables() const = 0;
};

// A story's composition as it is, and composed first; null for anything that is no story. The
// story's database keeps it alive.
IStoryComposition* CompositionOf(IDataBase* db, UID story);
IStoryComposition* Composed(IDataBase* db, UID story);

}  // namespace text_composer
