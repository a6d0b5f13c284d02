// The data-linking suite of a text selection.
#include "datalink/plugin/vellacord_suite_text.h"

#include <algorithm>
#include <memory>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/plugin/selection_ext.h"
#include "datalink/plugin/tag_selection_visitors.h"
#include "datalink/plugin/vellacord_facade.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/document/zu_page_item.h"
#include "framework/document/zu_table_model.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_string.h"
#include "host/layout/document_layout.h"
#include "host/select/selection.h"
#include "host/text/text_attributes.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

// UpdateSelectionFromData inserts this single unit at a caret that has no run to update, so that
// the update gets a range of one unit instead of an empty one.
constexpr char16_t kAnchorCharacter = 0xFEFF;

// ---- The host's text selection, as the suite's boss offers it ----

ITextTarget* QueryTextTarget(const IPMUnknown* boss) {
    // The IID and the cast type must stay a pair, because the cast itself is unchecked. The result
    // carries a reference, so callers hold it in an InterfacePtr.
    return static_cast<ITextTarget*>(const_cast<IPMUnknown*>(boss)->QueryInterface(ITextTarget::kIID));
}

ITextAttributeSuite* QueryTextAttributes(const IPMUnknown* boss) {
    return static_cast<ITextAttributeSuite*>(const_cast<IPMUnknown*>(boss)->QueryInterface(ITextAttributeSuite::kIID));
}

// A new link-tag attribute object holding the tag (left unset for none); null when it cannot be
// made.
IPMUnknown* NewLinkAttribute(const plom_multitag* tag) {
    InterfacePtr<ITagData> data(static_cast<ITagData*>(::CreateObject(kLinkTagTextAttrBoss, ITagData::kIID)));
    if (!data) return nullptr;
    // A tag that is not set counts as none. ApplyTag relies on this when it passes an unset tag to
    // take the link off the insertion point.
    if (tag != nullptr && IsTagSet(*tag)) data->Set(tag);
    return data.forget();
}

// The link attribute of the character strand at an index: 0 none, 1 unset, 2 set (tag copied).
int LinkAttributeAt(ITextModel* model, TextIndex at, plom_multitag* tag) {
    InterfacePtr<IAttributeStrand> strand(
        static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kIID)));
    // The index just past the last unit answers 0, so a link that reaches the end of the text
    // still has an end there for IsLinkRunEnd.
    if (!strand || at < 0 || at >= strand->GetLength()) return 0;
    TextIndex runStart = 0;
    int32_t length = 0;
    const AttributeBossListRef overrides = strand->GetOverrides(at, &runStart, &length);
    if (!overrides) return 0;
    InterfacePtr<ITagData> data(static_cast<ITagData*>(overrides->QueryByClassID(kLinkTagTextAttrBoss, ITagData::kIID)));
    if (!data) return 0;
    // An attribute can be present and hold no tag, which is the 1 here. IsLinkRunEnd treats it
    // like 0, as only 2 counts as linked.
    return data->Get(tag) ? 2 : 1;
}

// The caret rule's view of a story: link runs and line breaks read from its strands, the link
// attribute set through the selection's text attributes or as the story's pending insertion
// attribute.
class StoryCaretText final : public CaretLinkText {
public:
    // Both pointers are kept without a reference, so the object must not outlive the model and
    // suite it was made from. SelectionChanged keeps it on the stack, below the InterfacePtr that
    // holds the model.
    StoryCaretText(ITextModel* model, IPMUnknown* suiteBoss) : model_(model), boss_(suiteBoss) {}

    // The unit before the index must be linked, and the unit at it unlinked or linked with other
    // tag bytes. With a link on units 3 to 7, index 8 is an end and index 5 is not. Two different
    // links that touch also have an end between them.
    bool IsLinkRunEnd(int32_t index) override {
        if (index <= 0) return false;
        plom_multitag before{}, at{};
        if (LinkAttributeAt(model_, index - 1, &before) != 2) return false;
        return LinkAttributeAt(model_, index, &at) != 2 || !SameTagBytes(before, at);
    }
    bool IsLineBreakAt(int32_t index) override {
        const char16_t unit = UnitAt(index);
        return unit == u'\r' || unit == u'\n';
    }
    // Narrower than IsLineBreakAt: a line feed does not start a new paragraph for the caret rule.
    bool IsReturnAt(int32_t index) const { return UnitAt(index) == u'\r'; }
    // This goes through the selection's own attribute suite, whereas ApplyCaretLinkTag writes to
    // the story at a given index. Neither reports failure to the caret rule.
    void SetTypingLinkTag(const plom_multitag* tag) override {
        InterfacePtr<ITextAttributeSuite> attributes(QueryTextAttributes(boss_));
        InterfacePtr<IPMUnknown> attribute(NewLinkAttribute(tag));
        if (attributes && attribute) (void)attributes->ApplyAttribute(attribute.get());
    }
    void ApplyCaretLinkTag(int32_t index, const plom_multitag* tag) override {
        InterfacePtr<IPMUnknown> attribute(NewLinkAttribute(tag));
        if (!attribute) return;
        AttributeBossList list;
        // The list is applied below with length 0, so it touches no existing unit and only affects
        // what is inserted at the index.
        list.ApplyAttribute(attribute.get());
        // Pending insertion attributes are no saved data: they are set outside any command.
        const UIDRef story = ::GetUIDRef(model_);
        (void)TextStories::ApplyOverrides(story.GetDataBase(), story.GetUID(), index, 0, list, kCharAttrStrandBoss);
    }

private:
    // The unit at an index; 0 outside the text.
    char16_t UnitAt(int32_t index) const {
        InterfacePtr<ITextStrand> strand(static_cast<ITextStrand*>(model_->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
        if (!strand || index < 0 || index >= strand->GetLength()) return 0;
        int32_t length = 0;
        const char16_t* chunk = strand->GetChunk(index, &length);
        // Only the first unit of the chunk is read, so it does not matter how far the chunk
        // reaches. The 0 for a missing unit is neither a return nor a line feed.
        return chunk != nullptr && length > 0 ? chunk[0] : 0;
    }

    ITextModel* model_;
    IPMUnknown* boss_;
};

IVellacordFacade* QueryFacade() { return UtilsBoss::QueryUtils<IVellacordFacade>(); }

using VellacordTextSelectionExt = SelectionExt<VellacordSuiteTextCSB>;

}  // namespace

bool RecordSelectionRange(SuiteChangeList* changes, const RangeData& range) {
    if (changes == nullptr) return false;
    SuiteChangeList::Entry* entry = changes->Find(kVellacordSuiteDataIID);
    // An entry whose data has another type is handled as if there were none, and the range is
    // added.
    auto* recorded = entry != nullptr ? dynamic_cast<MarkerSelectionSuiteData*>(entry->data.get()) : nullptr;
    if (recorded == nullptr) {
        changes->Add(kVellacordSuiteDataIID, std::make_shared<MarkerSelectionSuiteData>(range));
        return false;
    }
    if (recorded->Range() == range) return true;
    recorded->SetRange(range);
    return false;
}

VellacordSuiteTextCSB::VellacordSuiteTextCSB(IPMUnknown* boss) : CPMUnknown<IVellacordSuite>(boss) {}

VellacordSuiteTextCSB::~VellacordSuiteTextCSB() = default;

bool VellacordSuiteTextCSB::IsContainerKnown() const {
    // Both parts are needed: LocateSelectionItem and GetObserverProtocols drop only the UID and
    // keep the document, so a container can have a document and still be unknown.
    return container_.GetDocument() != nullptr && container_.GetUID() != kInvalidUID;
}

ITextModel* VellacordSuiteTextCSB::QuerySelection(RangeData* range) const {
    InterfacePtr<ITextTarget> target(QueryTextTarget(this));
    if (!target || !target->IsValid()) return nullptr;
    // The range is written before the model is queried, so it may be filled even when the result
    // is null. Callers must test the model, not the range.
    if (range != nullptr) *range = target->GetRange();
    return target->QueryTextModel();
}

int32_t VellacordSuiteTextCSB::VisitStart(const RangeData& range) const {
    // A caret at 12 that is inside a link is read at 11, the unit that carries the link; a range
    // 12 to 15 starts at 12. Callers take the length from the original range, so a caret still has
    // length 0.
    return range.start == range.end && tracking_.insideNow == 1 ? range.start - 1 : range.start;
}

// ---- Tracking ----

void VellacordSuiteTextCSB::ExtensionStartup() {
    // Forgetting the story makes the next LocateSelectionItem see another story and look up the
    // container again, even if the selection has not moved.
    storyUID_ = kInvalidUID;
    containerTagged_ = false;
    tracking_.Reset();
}

std::vector<PMIID> VellacordSuiteTextCSB::GetObserverProtocols() {
    // Without a UID the container is looked up again at the next selection change, although the
    // story and thread are still the same.
    container_.SetUID(kInvalidUID);
    return {kTagDataProtocol};
}

// Answers true when the container was looked up afresh or replaced. Only some paths write moved,
// so callers must set it to false beforehand. It becomes true only when the same thread now shows
// the selection in another frame.
bool VellacordSuiteTextCSB::LocateSelectionItem(bool* moved) {
    InterfacePtr<ITextTarget> target(QueryTextTarget(this));
    if (!target) return false;
    const UIDRef story = target->GetTextModelRef();
    bool changed = false;
    if (container_.GetDocument() != nullptr && container_.GetDataBase() == story.GetDataBase()) {
        // The same document: the container is located afresh for another story or thread.
        if (storyUID_ != story.GetUID() || threadKey_ != target->GetThreadKey()) {
            // Only the UID is dropped. The document stays, as the database is the same, and the
            // invalid UID sends control past the frame check to the fresh lookup below.
            container_.SetUID(kInvalidUID);
            changed = true;
        }
    } else {
        if (story.GetDataBase() == nullptr) return false;
        XDocument* document = new XDocument(story.GetDataBase());
        container_ = XPageItem(ZuPageItem(document, kInvalidUID));
        // The reference from creation is given up only after the container has been built over the
        // document; released earlier, the document could go away under it.
        ReleaseDocumentRef(document);
        changed = true;
    }

    const RangeData range = target->GetRange();
    InterfacePtr<ITextModel> model(target->QueryTextModel());
    if (container_.GetUID() != kInvalidUID) {
        // A thread of several frames may show the selection in another one now.
        InterfacePtr<ITextFrameList> frames(model ? model->QueryFrameList(range.start) : nullptr);
        // With fewer than two frames the selection cannot have changed frame. At this point
        // changed is still false, because the paths that set it leave the UID invalid and do not
        // get here.
        if (!frames || frames->GetFrameCount() < 2) return changed;
        InterfacePtr<ITextParcel> parcel(model->QueryParcel(range.start));
        bool beyond = false;
        const ZuPageItem item = GetPageItemForParcel(container_.GetDocument(), parcel.get(), range.start, &beyond);
        if (item.GetUID() == kInvalidUID || item.GetUID() == container_.GetUID()) return changed;
        container_ = XPageItem(item);
        *moved = true;
        return true;
    }
    // If no item is found below, the UID stays invalid, so later calls search again and answer
    // true each time until there is one.
    storyUID_ = story.GetUID();
    if (storyUID_ != kInvalidUID) {
        threadKey_ = target->GetThreadKey();
        InterfacePtr<ITextParcel> parcel(model ? model->QueryParcel(range.start) : nullptr);
        bool beyond = false;
        const ZuPageItem item = GetPageItemForParcel(container_.GetDocument(), parcel.get(), range.start, &beyond);
        if (item.GetDocument() != nullptr) container_ = XPageItem(item);
        *moved = false;
    }
    return true;
}

void VellacordSuiteTextCSB::ReadContainerTag() {
    if (containerTagged_) {
        ClearTag(currentTag_);
        // SelectionChanged copies a container's tag into the caret tag. It has to go too, or the
        // caret rule would compare the next text link with the tag of the former container.
        ClearTag(tracking_.caretTag);
    }
    plom_multitag tag{};
    containerTagged_ = container_.GetTag(&tag);
    if (containerTagged_) currentTag_ = tag;
}

void VellacordSuiteTextCSB::ReadLinkValue() {
    // The container's tag takes precedence and already sits in currentTag_. The link count is not
    // refreshed here, so code must test containerTagged_ before it uses linkValueCount_.
    if (containerTagged_) return;
    ClearTag(currentTag_);
    InterfacePtr<ITextAttributeSuite> attributes(QueryTextAttributes(this));
    linkValueCount_ = attributes ? attributes->CountAttributeValues(kLinkTagTextAttrBoss) : 0;
    // With several values there is no single current tag: it stays cleared while the count, say 2,
    // still tells that there are values to visit.
    if (linkValueCount_ != 1) return;
    InterfacePtr<ITagData> value(static_cast<ITagData*>(attributes->QueryAttributeValue(kLinkTagTextAttrBoss, 0, ITagData::kIID)));
    if (!value || !value->Get(&currentTag_)) {
        ClearTag(currentTag_);
        // One value without a tag is counted as no link, so GetSelectionTag answers false and
        // ApplyTag sets the tag through the text attributes.
        linkValueCount_ = 0;
    }
}

// The order matters: first the container, then its tag, then the link value, which is skipped for
// a tagged container, and last the caret rule, which compares that value with the state of the
// previous change.
void VellacordSuiteTextCSB::SelectionChanged(SuiteChangeList* changes) {
    InterfacePtr<ITextTarget> target(QueryTextTarget(this));
    if (!target) {
        container_.SetUID(kInvalidUID);
        ReportVellacordSuiteChanged(changes);
        return;
    }
    if (!target->IsValid()) {
        ReportVellacordSuiteChanged(changes);
        return;
    }
    bool report = false;
    bool moved = false;
    if (LocateSelectionItem(&moved)) {
        ReadContainerTag();
        // An index from another story or thread means nothing here, so it is forgotten. After a
        // mere change of frame within the thread it still holds and is kept.
        if (!moved) tracking_.previousIndex = -1;
        report = true;
    }
    // The stand-in tells no attribute change when only the caret moves, so the link value at
    // the new selection is read here, before the caret rule compares it with the last one.
    ReadLinkValue();
    const RangeData range = target->GetRange();

    if (containerTagged_) {
        // With this key source each selection change is reported, even when the container and its
        // tag are the same as before.
        if (currentTag_.keySource == kKeySourceContent) report = true;
        tracking_.previousIndex = range.end;
        // The whole container is linked, so the state is left as if the caret stood inside a link
        // with the container's tag. No link attribute is set on the insertion point in this case.
        tracking_.previousInside = 1;
        tracking_.caretTag = currentTag_;
    } else if (RecordSelectionRange(changes, range)) {
        // The same range was recorded in this round already.
    } else if (range.start != range.end) {
        TrackRange(tracking_, currentTag_);
    } else {
        InterfacePtr<ITextModel> model(target->QueryTextModel());
        if (model) {
            CaretPlace place;
            place.index = range.start;
            place.threadSpan = model->GetThreadSpan(range.start, &place.threadStart);
            StoryCaretText text(model.get(), const_cast<VellacordSuiteTextCSB*>(this));
            // A paragraph starts where the unit before is a return (a thread's start too).
            place.atParagraphStart = place.threadSpan <= 0 || range.start <= 0 || text.IsReturnAt(range.start - 1);
            if (TrackCaret(tracking_, currentTag_, place, text)) report = true;
        }
    }
    if (report) ReportVellacordSuiteChanged(changes);
}

void VellacordSuiteTextCSB::SelectionAttributeChanged(SuiteChangeList* changes, PMIID protocol, PMIID changedData) {
    if (protocol == kSelectionDataChangedProtocol && changedData == kTagDataIID) {
        plom_multitag tag{};
        containerTagged_ = container_.GetTag(&tag);
        // If the tag has gone, currentTag_ still holds the old one here; ReadLinkValue below
        // clears it, since containerTagged_ is now false.
        if (containerTagged_) currentTag_ = tag;
    }
    if (protocol == kSelectedTextChangedProtocol || protocol == kSelectedTableChangedProtocol) {
        bool moved = false;
        // The lookup stands first so that it runs for both protocols. After a table change the tag
        // is read again even if the container is still the same.
        if (LocateSelectionItem(&moved) || protocol == kSelectedTableChangedProtocol) ReadContainerTag();
    }
    ReadLinkValue();
    ReportVellacordSuiteChanged(changes);
}

// ---- Tags ----

bool VellacordSuiteTextCSB::GetSelectionTag(TagSummary& summary, SelectionTagFlags& flags) {
    const DataDescriptor* dd = GetCurrentDD();
    if (containerTagged_) {
        // Resolved on a copy, so that currentTag_ keeps the tag as it was read; the tracking
        // copies and compares that one.
        plom_multitag tag = currentTag_;
        if (ResolveTagKey(tag, container_, false, 0, 0, dd)) flags.keyFound = 1;
        summary.Add(tag);
        return true;
    }
    if (linkValueCount_ < 1) return false;
    RangeData range;
    InterfacePtr<ITextModel> model(QuerySelection(&range));
    if (!model) return false;
    const int32_t c = VisitStart(range);
    GatherTagsSelectionVisitor gather(dd);
    if (gather.VisitText(model.get(), c, range.end - range.start)) {
        summary.Merge(gather.Summary());
        if (gather.KeyFound() != 0) flags.keyFound = 1;
        if (gather.EmptyRun() != 0) flags.emptyRun = 1;
        // Partial is told only for a single tag in the summary; with several tags, uncovered text
        // does not set the flag.
        if (gather.Summary().count == 1 && gather.RangeNotCovered() != 0) flags.partial = 1;
    } else {
        TextIndex threadStart = 0;
        (void)model->GetThreadSpan(range.start, &threadStart);
        plom_multitag tag = currentTag_;
        // No run was found in the text, so the tag at the insertion point answers. Its position
        // counts from the start of the thread: with a thread start of 100 and a caret at 112
        // inside a link, c is 111 and the position 11.
        if (ResolveTagKey(tag, container_, true, c - threadStart, c - threadStart, dd)) flags.keyFound = 1;
        summary.Add(tag);
        flags.emptyRun = 1;
    }
    flags.textSelection = 1;
    return true;
}

bool VellacordSuiteTextCSB::CanApplyTag() {
    if (containerTagged_) return true;
    InterfacePtr<ITextAttributeSuite> attributes(QueryTextAttributes(this));
    return attributes && attributes->CanApplyAttributes();
}

// A null or unset tag gives an attribute without a tag, which takes the link off the insertion
// point. A missing attribute suite is a failure here, not a silent success.
ErrorCode VellacordSuiteTextCSB::SetTypingLinkTag(const plom_multitag* tag) {
    InterfacePtr<ITextAttributeSuite> attributes(QueryTextAttributes(this));
    InterfacePtr<IPMUnknown> attribute(NewLinkAttribute(tag));
    if (!attributes || !attribute) return kFailure;
    return attributes->ApplyAttribute(attribute.get());
}

// The tag goes to one of three places: the container if it is tagged, the text attributes if the
// selection has no link value, otherwise the link runs. An unset tag clears in each of them.
ErrorCode VellacordSuiteTextCSB::ApplyTag(const TagSummary& tag, int16_t force) {
    const bool set = IsTagSet(tag.tag);
    ErrorCode result = kSuccess;
    if (containerTagged_) {
        result = container_.SetTag(set ? &tag.tag : nullptr);
    } else if (linkValueCount_ < 1) {
        result = SetTypingLinkTag(&tag.tag);
    } else {
        RangeData range;
        InterfacePtr<ITextModel> model(QuerySelection(&range));
        if (!model) return kFailure;
        ApplyTagSelectionVisitor apply(tag, force != 0, false);
        result = apply.VisitText(model.get(), VisitStart(range), range.end - range.start);
        // The selection has a link but the visitor changed no run, as when the link exists only on
        // the insertion point. The tag is then set there, and an earlier error of the visitor is
        // kept.
        if (IsTagSet(currentTag_) && apply.Changed() == 0) {
            const ErrorCode typing = SetTypingLinkTag(&tag.tag);
            if (result == kSuccess) result = typing;
        }
    }
    // The document is stamped only after a tag was really set, not after clearing. A failed stamp
    // does not turn the result into a failure.
    if (set && result == kSuccess) {
        InterfacePtr<IVellacordFacade> facade(QueryFacade());
        InterfacePtr<IDocument> document(container_.GetDocument() != nullptr ? container_.GetDocument()->QueryHostDocument()
                                                                            : nullptr);
        if (facade && document) (void)facade->StampDocumentDDSet(document.get(), false);
    }
    return result;
}

bool VellacordSuiteTextCSB::CanClearTags() {
    if (containerTagged_) return true;
    InterfacePtr<ITextAttributeSuite> attributes(QueryTextAttributes(this));
    if (!attributes) return false;
    // The values are counted afresh, not taken from linkValueCount_. One set value among several
    // unset ones is enough.
    const int32_t count = attributes->CountAttributeValues(kLinkTagTextAttrBoss);
    for (int32_t n = 0; n < count; ++n) {
        InterfacePtr<ITagData> value(static_cast<ITagData*>(attributes->QueryAttributeValue(kLinkTagTextAttrBoss, n, ITagData::kIID)));
        if (value && value->IsSet()) return true;
    }
    return false;
}

ErrorCode VellacordSuiteTextCSB::ClearTags() {
    if (containerTagged_) return container_.SetTag(nullptr);
    if (linkValueCount_ < 1) return kSuccess;
    RangeData range;
    InterfacePtr<ITextModel> model(QuerySelection(&range));
    if (!model) return kSuccess;
    ClearTagsSelectionVisitor clear;
    // The runs are cleared first, then the insertion point, so that text typed next does not carry
    // the link on. Only the result for the runs is returned.
    const ErrorCode result = clear.VisitText(model.get(), range);
    (void)SetTypingLinkTag(nullptr);
    return result;
}

ErrorCode VellacordSuiteTextCSB::ClearStoryTags() {
    // The range is not needed: the whole story is visited, whatever part is selected, and the
    // container's own tag is left alone.
    InterfacePtr<ITextModel> model(QuerySelection(nullptr));
    if (!model) return kSuccess;
    ClearTagsSelectionVisitor clear;
    return clear.VisitStory(model.get());
}

// ---- The container ----

bool VellacordSuiteTextCSB::IsTableSelection() { return IsContainerKnown() && container_.IsTableCell(); }

bool VellacordSuiteTextCSB::CanUseNeighbourKeys() {
    // A container without a tag of its own qualifies at once; a tagged one must be a table cell or
    // an inline item.
    return IsContainerKnown() && (!containerTagged_ || container_.IsTableCell() || container_.IsInline());
}

bool VellacordSuiteTextCSB::GetSingleItem(ZuPageItem& item) {
    // The item is assigned even when the answer is false, so callers must check the answer before
    // using it.
    item = container_;
    return IsContainerKnown();
}

bool VellacordSuiteTextCSB::CanUpdateContainer() {
    if (!IsContainerKnown()) return false;
    if (container_.IsTableCell()) return true;
    ZuPageItem group;
    container_.GetOutermostGroup(group);
    return group.GetUID() != kInvalidUID;
}

// Finds the object to update and hands it to the callable: the table for a cell, the outermost
// group for a frame. Without a container, target or facade the callable is not run and the answer
// is kSuccess; otherwise its result is returned.
template <class Update>
ErrorCode VellacordSuiteTextCSB::UpdateContainer(Update&& update) {
    if (!IsContainerKnown()) return kSuccess;
    UIDRef target;
    if (container_.IsTableCell()) {
        target = container_.GetTableModel().GetUIDRef();
    } else {
        ZuPageItem group;
        container_.GetOutermostGroup(group);
        target = group.GetUIDRef();
    }
    // A frame in no group has nothing to update: the facade never sees the empty reference.
    if (target.GetDataBase() == nullptr || target.GetUID() == kInvalidUID) return kSuccess;
    InterfacePtr<IVellacordFacade> facade(QueryFacade());
    if (!facade) return kSuccess;
    return update(facade.get(), target);
}

ErrorCode VellacordSuiteTextCSB::UpdateContainerFromData(ZuDataKind kind) {
    return UpdateContainer([&](IVellacordFacade* facade, const UIDRef& target) {
        return facade->UpdateItemFromData(target, kind);
    });
}

ErrorCode VellacordSuiteTextCSB::UpdateDataFromContainer(ZuDataKind kind, int16_t option) {
    return UpdateContainer([&](IVellacordFacade* facade, const UIDRef& target) {
        return facade->UpdateDataFromItem(target, kind, option != 0);
    });
}

// ---- Updates of the text ----

bool VellacordSuiteTextCSB::CanUpdateSelection() {
    if (containerTagged_) return true;
    // Link runs are updated by changing the text, so there must be a set link and the text must be
    // editable. A tagged container needs neither check.
    if (!CanClearTags()) return false;
    InterfacePtr<ITextEditSuite> edit(static_cast<ITextEditSuite*>(QueryInterface(ITextEditSuite::kIID)));
    return edit && edit->CanEditText();
}

XStory* VellacordSuiteTextCSB::QuerySelectionStory() const {
    InterfacePtr<ITextTarget> target(QueryTextTarget(this));
    if (!target || !target->IsValid()) return nullptr;
    const RangeData range = target->GetRange();
    return XStory::CreateStoryForRange(target->GetTextModelRef(), range);
}

// Only a bare caret with a link on its insertion point, in an untagged container, needs
// preparation. Other selections go to the facade with their range unchanged.
ErrorCode VellacordSuiteTextCSB::UpdateSelectionFromData(ZuDataKind kind) {
    InterfacePtr<ITextTarget> target(QueryTextTarget(this));
    if (!target || !target->IsValid()) return kSuccess;
    RangeData range = target->GetRange();
    const UIDRef story = target->GetTextModelRef();
    plom_multitag typing{};
    InterfacePtr<ITextAttributeSuite> attributes(QueryTextAttributes(this));
    InterfacePtr<ITagData> value(attributes && attributes->CountAttributeValues(kLinkTagTextAttrBoss) > 0
                                     ? static_cast<ITagData*>(attributes->QueryAttributeValue(kLinkTagTextAttrBoss, 0, ITagData::kIID))
                                     : nullptr);
    if (!containerTagged_ && range.start == range.end && value && value->Get(&typing)) {
        bool anchor = true;
        ZuRefPtr<XStory> text(QuerySelectionStory());
        plom_multitag found{};
        int32_t runStart = 0, runEnd = 0;
        int16_t more = 0;
        // With a run from 5 to 9, a caret at 7 keeps its range. A caret at 9 with the same tag
        // becomes 9 to 9 with lean 1. With another tag, an anchor goes in at 9 and the range
        // becomes 9 to 10. Where no run is found, an anchor is inserted too.
        if (text && text->GetRangeTag(&found, &runStart, &runEnd, &more)) {
            // A caret at the end of a run of the same link updates that run as it is.
            if (range.end != runEnd || SameTagBytes(typing, found)) anchor = false;
            if (range.end == runEnd && SameTagBytes(typing, found)) range = RangeData{range.start, range.end, 1};
        }
        if (anchor) {
            InterfacePtr<ITextModelCmds> cmds(story, ITextModelCmds::kIID);
            InterfacePtr<ICommand> insert(
                cmds ? cmds->InsertCmd(range.start, std::make_shared<WideString>(std::u16string(1, kAnchorCharacter)), 0)
                     : nullptr);
            // The range's end moves past the anchor, so that the update fills it.
            if (insert && CmdUtils::ProcessCommand(insert.get()) == kSuccess)
                range = RangeData{range.start, range.end + 1, 0};
        }
    }
    InterfacePtr<IVellacordFacade> facade(QueryFacade());
    return facade ? facade->UpdateTextRangeFromData(story, range, kind) : kSuccess;
}

ErrorCode VellacordSuiteTextCSB::UpdateDataFromSelection(ZuDataKind kind, int16_t option) {
    InterfacePtr<ITextTarget> target(QueryTextTarget(this));
    if (!target || !target->IsValid()) return kSuccess;
    InterfacePtr<IVellacordFacade> facade(QueryFacade());
    return facade ? facade->UpdateDataFromTextRange(target->GetTextModelRef(), target->GetRange(), kind, option != 0)
                  : kSuccess;
}

// The last unit of the thread is left out of the range. A thread that starts after 0 is taken
// whole: start 100 and length 20 give 100 to 119. One that starts at 0 is limited to the frames
// that touch the selection.
RangeData VellacordSuiteTextCSB::GetParcelRange() {
    RangeData range;
    InterfacePtr<ITextModel> model(QuerySelection(&range));
    if (!model) return RangeData{0, 0, 1};
    TextIndex s = 0;
    const int32_t n = model->GetThreadSpan(range.start, &s);
    if (n <= 0) return RangeData{0, 0, 1};
    if (s > 0) return RangeData{s, s + n - 1, 0};
    // The main text: the frames that show the selection.
    InterfacePtr<ITextFrameList> frames(model->QueryFrameList(range.start));
    TextIndex first = -1, last = -1;
    for (int32_t i = 0; frames && i < frames->GetFrameCount(); ++i) {
        InterfacePtr<ITextFrameEntry> frame(frames->QueryNthFrame(i));
        if (!frame) continue;
        const TextIndex start = frame->GetStart();
        const TextIndex end = start + frame->GetSpan();
        // Both ends count as touching, so a caret at 50 takes a frame from 0 to 50 as well as one
        // from 50 to 90. An empty frame counts only if it starts exactly at the selection start.
        if (end < range.start || start > range.end || (end == start && start != range.start)) continue;
        first = first < 0 ? start : std::min(first, start);
        last = std::max(last, end);
    }
    if (first < 0) return RangeData{s, s + n - 1, 0};
    // The last frame may reach the end of the thread, so the end is capped: frames up to 90 in a
    // thread of length 90 give 89.
    return RangeData{first, std::min(last, n - 1), 0};
}

ErrorCode VellacordSuiteTextCSB::UpdateParcelFromData(ZuDataKind kind) {
    InterfacePtr<ITextTarget> target(QueryTextTarget(this));
    // Checked before GetParcelRange is called, because that would answer an empty range at 0
    // without a valid selection and the facade would be run on it.
    if (!target || !target->IsValid()) return kSuccess;
    InterfacePtr<IVellacordFacade> facade(QueryFacade());
    return facade ? facade->UpdateTextRangeFromData(target->GetTextModelRef(), GetParcelRange(), kind) : kSuccess;
}

ErrorCode VellacordSuiteTextCSB::UpdateDataFromParcel(ZuDataKind kind, int16_t option) {
    InterfacePtr<ITextTarget> target(QueryTextTarget(this));
    if (!target || !target->IsValid()) return kSuccess;
    InterfacePtr<IVellacordFacade> facade(QueryFacade());
    return facade ? facade->UpdateDataFromTextRange(target->GetTextModelRef(), GetParcelRange(), kind, option != 0)
                  : kSuccess;
}

REGISTER_IMPLEMENTATION(VellacordSuiteTextCSB, kVellacordSuiteTextCSBImpl)
REGISTER_IMPLEMENTATION(VellacordTextSelectionExt, kVellacordTextSelectionExtImpl)
