// Smart text reflow: the document preference "delete empty pages" and the services through
// which plug-ins have their say.
//
// With the preference on (SetDeleteEmptyPages; off by default), a composition of a story that
// leaves pages after the page of its last text holding nothing but the story's empty frames
// schedules a kDeletePageCmdBoss that is not undoable and skips pages gone by the time it runs,
// deleting those pages (never every page of the document). Every smart-reflow service (service
// kSmartReflowService) must allow removal for the story (op 6); the stand-in never adds pages
// for a story, so ops 4 and 5 are asked by nobody here.
#pragma once

#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

struct ComposedParcel;

// kSmartReflowProviderImpl: the provider implementation a plug-in's smart-reflow service class
// puts under IK2ServiceProvider beside its ISmartReflowService; it serves kSmartReflowService.

class ISmartReflowService : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISMARTREFLOWSERVICE;
    // op 3: smart reflow may run.
    virtual bool IsSmartReflowAllowed() const = 0;
    // op 4 and op 5: pages may be added for the story (its frame list), anywhere or at its end.
    virtual bool CanAddPages(const UIDRef& frameList) const = 0;
    virtual bool CanAddPagesAtEnd(const UIDRef& frameList) const = 0;
    // op 6: empty pages after the story's text may be removed.
    virtual bool CanRemovePages(const UIDRef& frameList) const = 0;
    // op 7.
    virtual bool CanReflowMasterStories() const = 0;
};

namespace SmartReflow {
// Called by the composer once a story is composed: the parcels, where composition stopped and
// the story's length.
void AfterComposition(IDataBase* db, UID story, const std::vector<ComposedParcel>& parcels, int32_t composedEnd,
                      int32_t length);
}  // namespace SmartReflow
