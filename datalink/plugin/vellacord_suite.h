// IVellacordSuite: the data-linking selection suite. The tagger palette reads and changes the
// link tags of whatever is selected (page items, table cells, text) through it, and starts
// updates between the selection and its data source.
//
// The abstract suite (VellacordSuiteASB, on the abstract selection boss) answers every call by
// dispatching it to the concrete suites of the current selection (IConcreteSuites, 414): the
// layout suite (page items), the table suite (cells) and the text suite (a story's text). The
// concrete suites do the tagging through the tag selection visitors (tag_selection_visitors.h)
// and the updates through IVellacordFacade. Each concrete suite also has a selection extension
// (SelectionExt<>) that forwards the host's selection notifications to slots 24 to 29.
//
// Results: predicates answer bool; operations that change something answer a host error code:
// kSuccess, kFailure when there is nothing to work on, kCannotMakeObject (259) when a host object
// or command could not be made, otherwise the code of the host command or facade call that
// failed. The user interface reaches the suite through the active selection: the selection
// manager (386 of the active context) queried for kVellacordSuiteIID.
//
// Operation numbers ("slot N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>
#include <vector>

#include "datalink/engine/sources/common/data_source.h"
#include "datalink/shared/link_tag.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/ids.h"
#include "host/core/object_model.h"

class SuiteChangeList;
class ZuPageItem;

// A host object or command could not be made.
inline constexpr ErrorCode kCannotMakeObject{259};

// What GetContentKind answers.
enum VellacordContentKind : int16_t {
    kContentNone = 0,
    kContentText = 1,
    kContentGraphic = 2,
    kContentMixed = 3,
};

// The four out flags of GetSelectionTag (each 0 or 1).
struct SelectionTagFlags {
    int16_t keyFound = 0;       // a shown key is taken from another item, not kept in its tag
    int16_t textSelection = 0;  // the tag comes from a text selection
    int16_t emptyRun = 0;       // the link at the selection has no text (an empty run, typing attributes)
    int16_t partial = 0;        // the selection holds exactly one tag and also untagged places
};

class IVellacordSuite : public IPMUnknown {
public:
    static constexpr PMIID kIID = kVellacordSuiteIID;

    // ---- The palette's operations (slots 3 to 23) ----
    // slot 3: merges the tags found into summary (TagSummary::Merge) and ORs into the flags;
    // true when a tag was found. The abstract suite zeroes summary and flags first and ORs the
    // concrete suites' answers.
    virtual bool GetSelectionTag(TagSummary& summary, SelectionTagFlags& flags) = 0;
    // slot 4
    virtual bool CanApplyTag() = 0;
    // slot 5: writes the summary into the selection's tags (its differs mask names the items to
    // leave alone); force also tags untagged places. One undo step "43A1cTagOn".
    [[nodiscard]] virtual ErrorCode ApplyTag(const TagSummary& tag, int16_t force) = 0;
    // slot 6
    virtual bool CanClearTags() = 0;
    // slot 7: one undo step "43A1cTagClr".
    [[nodiscard]] virtual ErrorCode ClearTags() = 0;
    // slot 8
    virtual bool CanClearStoryTags() = 0;
    // slot 9: the whole stories (or table text) of the selection; one undo step "43A1cTagClr".
    [[nodiscard]] virtual ErrorCode ClearStoryTags() = 0;
    // slot 10
    virtual bool HasTaggedText() = 0;
    // slot 11: a VellacordContentKind.
    virtual int16_t GetContentKind() = 0;
    // slot 12
    virtual bool IsTableSelection() = 0;
    // slot 13: the key-source choices that take the key from a neighbour make sense.
    virtual bool CanUseNeighbourKeys() = 0;
    // slot 14: points item at the one selected item (or cell); false leaves it as it was.
    virtual bool GetSingleItem(ZuPageItem& item) = 0;
    // slot 15
    virtual bool CanUpdateSelection() = 0;
    // slot 16
    [[nodiscard]] virtual ErrorCode UpdateSelectionFromData(ZuDataKind kind) = 0;
    // slot 17: option asks the facade to create missing records.
    [[nodiscard]] virtual ErrorCode UpdateDataFromSelection(ZuDataKind kind, int16_t option) = 0;
    // slot 18
    virtual bool CanUpdateContainer() = 0;
    // slot 19
    [[nodiscard]] virtual ErrorCode UpdateContainerFromData(ZuDataKind kind) = 0;
    // slot 20
    [[nodiscard]] virtual ErrorCode UpdateDataFromContainer(ZuDataKind kind, int16_t option) = 0;
    // slot 21
    virtual bool CanUpdateParcel() = 0;
    // slot 22
    [[nodiscard]] virtual ErrorCode UpdateParcelFromData(ZuDataKind kind) = 0;
    // slot 23
    [[nodiscard]] virtual ErrorCode UpdateDataFromParcel(ZuDataKind kind, int16_t option) = 0;

    // ---- The selection extension's operations (slots 24 to 29, concrete suites only) ----
    // slot 24: the extension starts.
    virtual void ExtensionStartup() = 0;
    // slot 25: the extension shuts down.
    virtual void ExtensionShutdown() = 0;
    // slot 26: the selection changed; the suite may add entries to the round's list.
    virtual void SelectionChanged(SuiteChangeList* changes) = 0;
    // slot 27: an attribute of the selection changed (protocol, and the changed data's IID).
    virtual void SelectionAttributeChanged(SuiteChangeList* changes, PMIID protocol, PMIID changedData) = 0;
    // slot 28: a suite message arrives (the message's class and its data, may be null).
    virtual void HandleSuiteMessage(ClassID message, const void* data) = 0;
    // slot 29: the protocols the suite wants to hear about (kTagDataProtocol).
    virtual std::vector<PMIID> GetObserverProtocols() = 0;
};

// Reports the suite as changed: adds to the round's list an entry for kVellacordSuiteIID with no
// suite data (an entry already there is replaced). A null list is ignored.
void ReportVellacordSuiteChanged(SuiteChangeList* changes);
