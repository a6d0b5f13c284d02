// The selection: one active selection manager, for the front document (the document opened
// last), and the utility that hands it out.
//
// The manager is of one kind at a time: none, layout (page items), text (a story and a range,
// or nothing yet right after switching), layout and text at once (items selected beside a
// text selection), or table (an area of cells of one table model). The text kind's suite, ITextSelection (0x27E), is on the manager's boss and
// is offered (op 3) whenever text is selected. Selecting text puts a focus (not passive) on the
// story; a later selection moves it, or takes it to the new story. When the front document
// changes, or the selected story goes, the manager falls back to kind none.
//
// The manager's boss is the abstract selection boss: plug-ins add their abstract suites to it,
// and IConcreteSuites (414) lists the concrete suites of the current selection. Those live on
// one boss per kind (kLayoutSelectionBoss with ILayoutTarget, kTextSelectionBoss with
// ITextTarget, ITextAttributeSuite and ITextEditSuite, kTableSelectionBoss with ITableTarget,
// all with ISelectionVeto), made when first asked for, or when their kind first becomes
// current, and kept with the manager.
//
// Rounds. Every change of the selection (a new kind, new items, a new range or caret place,
// new cells; selecting the same again too) is a selection round: the manager makes a new
// SuiteChangeList, tells it to the ISelectionExtension of every concrete boss whose kind was
// current before or is current after the change (SelectionChanged), then broadcasts it to
// selection observers: the manager's ISubject, protocol kSelectionRoundProtocol, change
// kSelectionChangedMessage, changedBy a `const SelectionRound*`. An attribute round is the
// same with SelectionAttributeChanged and kSelectionAttributeChangedMessage, for the concrete
// bosses of the current kind only. Attribute rounds come from:
// - ISelectionUtils op 6 (commands that changed data of objects of the selection's database):
//   protocol kSelectionDataChangedProtocol (11362) with the command's protocol P as the changed
//   data, then, for extensions whose GetProtocols names P, protocol P with changed data P;
// - text commands on the selected story: kSelectedTextChangedProtocol (697), changed data
//   kIID_ITEXTMODEL, once at the end of the outermost command or sequence;
// - table commands on the selected table: kSelectedTableChangedProtocol (46680), changed data
//   kIID_ITABLEMODEL, likewise.
// An extension is made with its boss; it is started (Startup, then GetProtocols) when its
// kind first becomes current, before it hears its first round, and shut down when the
// manager goes (the host quits).
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/tables/tables.h"
#include "host/text/range_data.h"

class ITextModel;
class ITextSelection;
class ITableModel;

class ISelectionManager : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISELECTIONMANAGER;
    enum class Kind { kNone, kLayout, kText, kLayoutAndText, kTable };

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

    // Switches to the table kind with the cells of the area (cut to the table) of a table
    // model of the front document; false, changing nothing, for anything else or an area
    // that holds no cell.
    virtual bool SelectTableCells(const UIDRef& tableModel, const GridArea& area) = 0;
    // The selected table model and area; the null UIDRef and the empty area outside the
    // table kind.
    virtual UIDRef GetTableModelRef() const = 0;
    virtual GridArea GetTableArea() const = 0;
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
    // The selected story's UID; kInvalidUID when none is selected.
    virtual UID GetStoryUID() const = 0;
    // The key of the story thread that holds the range's start: the thread's number in its
    // story (0 the story's own text, 1 and up the threads behind it, such as table cells'), as
    // IStoryThreadDict op 3 (host/tables) takes it; -1 when no story is selected.
    virtual int32_t GetThreadKey() const = 0;
};

// On kTableSelectionBoss: the selected table and cells.
class ITableTarget : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITABLETARGET;
    // Cells are selected (the table kind is current).
    virtual bool HasSelection() const = 0;
    // The selected table's model, with a reference; null outside the table kind.
    virtual ITableModel* QueryModel() const = 0;
    // The selected table model; the null UIDRef outside the table kind.
    virtual UIDRef GetModelRef() const = 0;
    // The selected cells (bottoms and rights exclusive); the empty area outside the table kind.
    virtual GridArea GetRange() const = 0;
};

// On kTextSelectionBoss: the text attributes of the selection. Over a range the values are the
// character runs' overrides in [start, end); at a caret they are the typing attributes, those
// an insert at the caret would give: the story's pending insertion attributes at the caret
// (IPendingInsertAttributes, text_model.h) over the run the inserted text takes (of the unit
// before the caret, of the unit after at a thread's start).
class ITextAttributeSuite : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTATTRIBUTESUITE;
    // The number of different values (by their bytes) of an attribute class in the
    // selection's text attributes; 0 without a text selection.
    virtual int32_t CountAttributeValues(ClassID cls) const = 0;
    // Value n (0 first, in text order) of the class, queried for iid, with a reference; null
    // past the count or when the value lacks iid.
    virtual IPMUnknown* QueryAttributeValue(ClassID cls, int32_t n, PMIID iid) const = 0;
    // op 20: attributes can be applied: a text selection whose story is editable (ITextEditSuite
    // op 3).
    virtual bool CanApplyAttributes() const = 0;
    // op 22: applies one attribute object: over a range, an undoable command on the range
    // (the character strand; the paragraph strand for a paragraph attribute); at a caret, to
    // the typing attributes (the same command with length 0: the story's pending insertion
    // attributes at the caret). kFailure without a text selection or attribute, when the
    // selection is vetoed, or the command's error.
    virtual ErrorCode ApplyAttribute(const IPMUnknown* attribute) = 0;
};

// On kTextSelectionBoss.
class ITextEditSuite : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTEDITSUITE;
    // op 3: the selected text can be edited: a story is selected and the selection is not
    // vetoed (ISelectionVeto).
    virtual bool CanEditText() const = 0;
};

// What a plug-in keeps in the list of changed suites, owned by the list (shared).
class SelectionSuiteData {
public:
    virtual ~SelectionSuiteData() = default;
};

// The list of changed suites of one round: entries sorted by IID, one per IID.
class SuiteChangeList {
public:
    struct Entry {
        PMIID iid;
        std::shared_ptr<SelectionSuiteData> data;  // may be null
    };
    // Adds an entry, replacing the one of its IID.
    void Add(PMIID iid, std::shared_ptr<SelectionSuiteData> data = nullptr);
    // The entry of an IID; null when there is none (valid until the list changes).
    Entry* Find(PMIID iid);
    const Entry* Find(PMIID iid) const;
    bool Contains(PMIID iid) const { return Find(iid) != nullptr; }
    const std::vector<Entry>& Entries() const { return entries_; }
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

// A round as selection observers hear it (changedBy of the broadcast).
struct SelectionRound {
    PMIID protocol;     // the attribute round's protocol; kInvalidInterfaceID for a selection round
    PMIID changedData;  // the attribute round's changed data; kInvalidInterfaceID for a selection round
    const SuiteChangeList* changes;
};

// On the concrete selection bosses, added by plug-ins under this IID (one plug-in per boss):
// what hears the selection's rounds for the plug-in's concrete suite there. The calls come in
// the order started, rounds, shut down; see the file's comment.
class ISelectionExtension : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISELECTIONEXTENSION;
    virtual void Startup() = 0;
    virtual void Shutdown() = 0;
    // A selection round: the extension may add entries to the list.
    virtual void SelectionChanged(SuiteChangeList* changes) = 0;
    // An attribute round, with its protocol and changed data (an IID).
    virtual void SelectionAttributeChanged(SuiteChangeList* changes, PMIID protocol, PMIID changedData) = 0;
    // A message of a suite (the stand-in sends none).
    virtual void HandleSuiteMessage(PMIID message, SelectionSuiteData* data) = 0;
    // The protocols whose ISelectionUtils rounds the extension wants to hear as such; asked
    // right after Startup.
    virtual std::vector<PMIID> GetProtocols() = 0;
};

// The state of the Shift key, as plug-ins read it; tests set it (up at host start).
bool IsShiftKeyPressed();
void SetShiftKeyPressed(bool pressed);

// On the concrete selection bosses. Not saved; off until a test switches it on.
class ISelectionVeto : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISELECTIONVETO;
    // op 1: the host refuses the selection to what a suite would do with it.
    virtual bool IsVetoed() const = 0;
    virtual void SetVetoed(bool vetoed) = 0;
};
