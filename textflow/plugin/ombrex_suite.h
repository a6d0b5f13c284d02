// IOmbrexSuite: the text-flow selection suite. The user interface asks it, through the active
// selection, whether the selection resolves to one story, that story's thread and orphan flag,
// whether the story may join a thread or lies on a master spread, and asks it to assign the
// story to a thread.
//
// The abstract suite on the selection manager forwards to the concrete suites the current
// selection offers: one over a layout selection of page items, one over a text selection.
// The suites hold no state; every call reads the selection afresh. Queries answer the neutral
// value (false, 0, null) when the selection resolves to no story.
//
// Operation numbers ("op N") count the interface's slots after IPMUnknown's three.
#pragma once

#include "host/core/ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "textflow/plugin/ombrex_ids.h"

class ITextFrameList;
class ITextThreadManager;

class IOmbrexSuite : public IPMUnknown {
public:
    static constexpr PMIID kIID = kOmbrexSuiteIID;
    // op 1: the selection resolves to one story.
    virtual bool HasThreadableSelection() const = 0;
    // op 2: the thread of the selection's story; 0 for none.
    virtual void GetSelectionThread(UID* thread) const = 0;
    // op 3: the story's orphan flag.
    virtual bool IsSelectionOrphan() const = 0;
    // op 4: the story may be given a thread (and the host does not veto it).
    virtual bool CanAssignThread() const = 0;
    // op 5: makes the story the thread's story on its page; kSuccess, kFailure when the
    // selection resolves to no story, else the assignment's error.
    [[nodiscard]] virtual ErrorCode AssignSelectionToThread(UID thread) = 0;
    // op 6: the story's first frame lies on a master spread.
    virtual bool IsSelectionOnMasterSpread() const = 0;
    // op 7: the thread manager of the selection's document, with a reference; null without one.
    virtual ITextThreadManager* QueryThreadManager() const = 0;
    // op 8: the reference names the frame list of the text selection's story.
    virtual bool IsSelectionFrame(const UIDRef& frameList) const = 0;
};

namespace OmbrexSuiteHelpers {

// The page items of the layout selection on the concrete suite's boss (its layout target);
// an empty list without one.
UIDList SelectedLayoutItems(const IPMUnknown* suiteBoss);
// The one frame list the items show, with a reference: null for no items, for items of
// different stories, or when the first item shows no text.
ITextFrameList* CommonFrameListOfItems(const UIDList& items);

}  // namespace OmbrexSuiteHelpers
