// VellacordSuiteTextCSB: the data-linking suite of a text selection, and MarkerSelectionSuiteData,
// the last text range it recorded in a round's list of changed suites.
//
// A text selection is linked in one of two ways: its container (the text frame or table cell
// that shows the selection start) carries a tag of its own, or the text carries link runs. The
// suite works on the container's tag when there is one and on the link runs otherwise. Unlike
// the other concrete suites it keeps state between calls: it follows every change of the text
// selection, remembers the container and the link tags seen at the caret, and sets the link
// attribute of the insertion point while the caret moves (caret_link_tracking.h), so that typing
// that continues a link stays inside it and typing at a paragraph start, at the end of the text
// or just after a link does not extend it.
//
// Predicates answer false and updates 0 when there is no valid text selection. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "datalink/engine/links/x_page_item.h"
#include "datalink/plugin/caret_link_tracking.h"
#include "datalink/plugin/vellacord_suite.h"
#include "host/core/object_model.h"
#include "host/select/selection.h"
#include "host/text/range_data.h"

class ITextModel;
class XStory;

// The last text range the suite recorded in a round's list of changed suites (entry
// kVellacordSuiteDataIID), so that one round tracks a range once.
class MarkerSelectionSuiteData final : public SelectionSuiteData {
public:
    explicit MarkerSelectionSuiteData(const RangeData& range) : range_(range) {}
    const RangeData& Range() const { return range_; }
    void SetRange(const RangeData& range) { range_ = range; }

private:
    RangeData range_;
};

// Looks for the entry kVellacordSuiteDataIID in the list: none, one is added with the range
// (false); one with the same start, end and lean answers true; another has its range
// overwritten (false). A null list answers false.
bool RecordSelectionRange(SuiteChangeList* changes, const RangeData& range);

class VellacordSuiteTextCSB final : public CPMUnknown<IVellacordSuite> {
public:
    explicit VellacordSuiteTextCSB(IPMUnknown* boss);
    ~VellacordSuiteTextCSB() override;

    bool GetSelectionTag(TagSummary& summary, SelectionTagFlags& flags) override;
    bool CanApplyTag() override;
    [[nodiscard]] ErrorCode ApplyTag(const TagSummary& tag, int16_t force) override;
    bool CanClearTags() override;
    [[nodiscard]] ErrorCode ClearTags() override;
    bool CanClearStoryTags() override { return true; }
    [[nodiscard]] ErrorCode ClearStoryTags() override;
    bool HasTaggedText() override { return false; }
    int16_t GetContentKind() override { return kContentText; }
    bool IsTableSelection() override;
    bool CanUseNeighbourKeys() override;
    bool GetSingleItem(ZuPageItem& item) override;
    bool CanUpdateSelection() override;
    [[nodiscard]] ErrorCode UpdateSelectionFromData(ZuDataKind kind) override;
    [[nodiscard]] ErrorCode UpdateDataFromSelection(ZuDataKind kind, int16_t option) override;
    bool CanUpdateContainer() override;
    [[nodiscard]] ErrorCode UpdateContainerFromData(ZuDataKind kind) override;
    [[nodiscard]] ErrorCode UpdateDataFromContainer(ZuDataKind kind, int16_t option) override;
    bool CanUpdateParcel() override { return IsContainerKnown(); }
    [[nodiscard]] ErrorCode UpdateParcelFromData(ZuDataKind kind) override;
    [[nodiscard]] ErrorCode UpdateDataFromParcel(ZuDataKind kind, int16_t option) override;

    void ExtensionStartup() override;
    void ExtensionShutdown() override {}
    void SelectionChanged(SuiteChangeList* changes) override;
    void SelectionAttributeChanged(SuiteChangeList* changes, PMIID protocol, PMIID changedData) override;
    void HandleSuiteMessage(ClassID, const void*) override {}
    std::vector<PMIID> GetObserverProtocols() override;

    // The range [start, end] of the text a frame (or a cell's thread) shows around the selection,
    // as slots 22 and 23 update it.
    RangeData GetParcelRange();

    // For tests: the tracking state the caret rule carries between changes.
    const CaretTrackingState& Tracking() const { return tracking_; }
    const XPageItem& Container() const { return container_; }
    const plom_multitag& CurrentTag() const { return currentTag_; }

private:
    bool IsContainerKnown() const;
    // The selection's text model with a reference and its range; null without a valid selection.
    ITextModel* QuerySelection(RangeData* range) const;
    // Keeps the container in step with the selection; true when it changed.
    bool LocateSelectionItem(bool* moved);
    // Step A2 and B2: the container's tag read again after it changed.
    void ReadContainerTag();
    // The link attribute of the selection's text attributes into the current tag.
    void ReadLinkValue();
    // The index a caret's tag is read at: one before a caret inside a paragraph.
    int32_t VisitStart(const RangeData& range) const;
    [[nodiscard]] ErrorCode SetTypingLinkTag(const plom_multitag* tag);
    // A new XStory over the selection's story and range, with a reference; null without one.
    XStory* QuerySelectionStory() const;
    // The facade's update of the container (slot 19) or from it (slot 20).
    template <class Update>
    ErrorCode UpdateContainer(Update&& update);

    UID storyUID_;
    int32_t threadKey_ = 0;
    XPageItem container_;
    plom_multitag currentTag_{};
    int32_t linkValueCount_ = 0;
    bool containerTagged_ = false;
    CaretTrackingState tracking_;
};
