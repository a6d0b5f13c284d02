// Text focuses: ranges of a story that a selection or an edit follows, kept in the story's
// focus list (ITextFocusList 0x205 on the story, text_model.h).
//
// A focus (kTextFocusBoss 0x2DE) lives outside any database and names its story by database
// and UID, holding no reference to it. The list holds one reference to each of its focuses;
// when the story goes (deleted, or its document closed) its focuses are detached and then
// name no story. Focuses are never saved. A passive focus lets whoever walks the list go on
// looking for another; the text selection's focus is not passive. Focus ranges do not follow
// edits.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/text/range_data.h"
#include "host/text/text_model.h"

class ITextFocus : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTFOCUS;
    // op 4: the story's text model, with a reference; null once detached.
    virtual ITextModel* QueryTextModel() const = 0;
    // op 6: gives the focus a range (checked). flags and notify are reserved (0, 1).
    virtual void SetRange(int32_t flags, const RangeData& range, int32_t notify) = 0;
    // op 7.
    virtual RangeData GetRange() const = 0;
    // op 8: the range's start for 0, its end otherwise.
    virtual int32_t GetIndex(int32_t which) const = 0;
    // op 10: a walk over the list may go on looking past this focus.
    virtual bool IsPassive() const = 0;

    virtual UIDRef GetStoryRef() const = 0;
    virtual bool IsDetached() const = 0;
};

namespace TextFocuses {

// A new focus on the story's range, last in its focus list; the focus with a reference for
// the caller, null for an object that is no story.
ITextFocus* AddFocus(IDataBase* db, UID story, const RangeData& range, bool passive);
// Takes a focus out of its story's list and detaches it; false when the list does not hold it.
bool RemoveFocus(ITextFocus* focus);

}  // namespace TextFocuses
