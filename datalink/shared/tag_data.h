// ITagData: one link tag on a page item, a link-tag text or cell attribute, or a command.
#pragma once

#include "datalink/shared/link_tag.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/pm_unknown.h"

class ITagData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kTagDataIID;

    virtual bool IsSet() const = 0;
    // Copies a set tag; a null or unset one clears the held tag.
    virtual void Set(const plom_multitag* tag) = 0;
    // Copies the held tag into the buffer (when given); returns IsSet.
    virtual bool Get(plom_multitag* tag) const = 0;
    // Null: true when the held tag is unset. Otherwise both unset, or both set with the same
    // 1,292 bytes.
    virtual bool Equals(const ITagData* other) const = 0;
    // Set, with the inactive mark.
    virtual bool IsInactive() const = 0;
};
