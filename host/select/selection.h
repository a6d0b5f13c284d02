// The selection: one active selection manager, for the front document (the document opened
// last), and the utility that hands it out.
//
// The manager is of one kind at a time: none, layout (page items), text (a story and a range,
// or nothing yet right after switching), or layout and text at once (items selected beside a
// text selection). The text kind's suite, ITextSelection (0x27E), is on the manager's boss and
// is offered (op 3) whenever text is selected. Selecting text puts a focus (not passive) on the
// story; a later selection moves it, or takes it to the new story. When the front document
// changes, or the selected story goes, the manager falls back to kind none.
//
// The manager's boss is the abstract selection boss: plug-ins add their abstract suites to it,
// and IConcreteSuites (414) lists the concrete suites of the current selection. Those live on
// one boss per kind (kLayoutSelectionBoss with ILayoutTarget, kTextSelectionBoss with
// ITextTarget, both with ISelectionVeto), made when first asked for and kept with the manager.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/text/range_data.h"

class ITextModel;
class ITextSelection;

class ISelectionManager : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISELECTIONMANAGER;
    enum class Kind { kNone, kLayout, kText, kLayoutAndText };

    // op 3: whether the suite is offered now (ITextSelection only in the text kind).
    virtual bool IsSuiteSupported(PMIID suite) const = 0;
    // op 8: the front document's root; the null UIDRef without a document.
    virtual UIDRef GetDocumentRoot() const = 0;
    // op 9: whether the selection is of the kind (kTextSelectionKind). flags is reserved (0).
    virtual bool IsSelectionKind(PMIID kind, int32_t flags) const = 0;
    // op 13: switches to the text kind with nothing selected yet. flags is reserved (0).
    virtual void SwitchToTextSelection(int32_t flags) = 0;

    virtual Kind GetKind() const = 0;
    // Switches to the layout kind with these items (of the front document).
    virtual void SelectLayoutItems(const UIDList& items) = 0;
    virtual const UIDList& GetLayoutItems() const = 0;
    // Selects the items beside the text selection (kind layout and text); false, changing
    // nothing, unless text is the current kind (alone or with items).
    virtual bool SelectLayoutItemsBesideText(const UIDList& items) = 0;
    // Kind none; a text selection's focus goes from its story.
    virtual void Deselect() = 0;
    // The selected story and host range; the null UIDRef when no text is selected.
    virtual UIDRef GetTextStory() const = 0;
    virtual RangeData GetTextRange() const = 0;
};

class ITextSelection : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTSELECTION;
    // op 6: selects the range (checked, cut to the story's text) of a story of the front
    // document; false unless the kind holds text, or for anything else. The two flags are reserved.
    virtual bool SelectText(const UIDRef& story, const RangeData& range, int32_t flag1, int32_t flag2) = 0;
    // op 10: brings the range of the selected story into view: the view records it.
    virtual void ShowRange(IPMUnknown* view, const RangeData& range) = 0;
};

// On a document's root, not saved: the ranges brought into view, oldest first.
class ITextRangeView : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTRANGEVIEW;
    virtual void RecordShown(UID story, const RangeData& range) = 0;
    virtual const std::vector<std::pair<UID, RangeData>>& GetShown() const = 0;
};

class IActiveSelectionUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IACTIVESELECTIONUTILS;
    // op 3: the active selection manager, with a reference; null while no document is open.
    virtual ISelectionManager* QueryActiveSelection() const = 0;
    // op 7: the manager's text suite, with a reference; null unless the manager offers it.
    virtual ITextSelection* QueryTextSelection(const ISelectionManager* manager) const = 0;
};

// The concrete suites of the current selection, each with a reference; the list is the
// caller's. Layout's come before text's when both kinds are current.
using ConcreteSuiteList = std::vector<InterfacePtr<IPMUnknown>>;

// On the abstract selection boss (the manager's).
class IConcreteSuites : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICONCRETESUITES;
    // A new list of the concrete suites of the current kind that answer iid; empty for kind
    // none or without a document.
    virtual ConcreteSuiteList QueryConcreteSuites(PMIID iid) const = 0;
};

// On kLayoutSelectionBoss: the page items of the layout selection.
class ILayoutTarget : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILAYOUTTARGET;
    // Page items are selected.
    virtual bool HasSelection() const = 0;
    // The selected page items (an empty list of no database outside the layout kind). The two
    // arguments are reserved; callers pass 1 and 0.
    virtual UIDList GetItemList(int32_t flags1, int32_t flags2) const = 0;
};

// On kTextSelectionBoss: the selected story and range.
class ITextTarget : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTTARGET;
    // A story is selected.
    virtual bool IsValid() const = 0;
    virtual RangeData GetRange() const = 0;
    // The selected story's text model, with a reference; null when none is selected.
    virtual ITextModel* QueryTextModel() const = 0;
    // The selected story; the null UIDRef when none is selected.
    virtual UIDRef GetTextModelRef() const = 0;
};

// On the concrete selection bosses. Not saved; off until a test switches it on.
class ISelectionVeto : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISELECTIONVETO;
    // op 1: the host refuses the selection to what a suite would do with it.
    virtual bool IsVetoed() const = 0;
    virtual void SetVetoed(bool vetoed) = 0;
};
