// ZuStory: hyperlink text anchors, the pending hyperlinks worked off by the finishing pass,
// and the deletion of a tagged-text import's scratch story.
#include <algorithm>

#include "framework/document/hyperlink_facade_adapter.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_process_command.h"
#include "framework/story/zu_story.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/layout/page_item_data.h"
#include "host/links/hyperlinks.h"
#include "host/text/text_model.h"
#include "host/text/text_utils.h"

// Reads hyperlink text anchors and keeps cross-reference text up to date while edits and
// composition move things. GetTextAnchorAt goes from the marker at an index to its destination; a
// break in that chain gives false and leaves the caller's record untouched, and a null record just
// tests for an anchor. FinishEdits drives the rest: FinishPendingHyperlinks runs before composing,
// SettleHyperlinksAfterRecompose after it, and both use UpdatePendingHyperlinks to refresh and
// thin out pendingHyperlinks_.
bool ZuStory::GetTextAnchorAt(int32_t index, ZuTextAnchor* anchor) const {
    if (model_ == nullptr) return false;
    IDataBase* db = ::GetDataBase(model_);
    InterfacePtr<IOwnedItemStrand> owned(
        static_cast<IOwnedItemStrand*>(model_->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID)));
    const UID markerUID = owned ? owned->GetOwnedUID(base_ + index, kHyperlinkTextMarkerBoss) : kInvalidUID;
    InterfacePtr<IHyperlinkMarker> marker(db, markerUID);
    InterfacePtr<IHyperlinkDestination> destination(db, marker ? marker->GetAnchorUID() : kInvalidUID);
    if (!destination) return false;
    if (anchor != nullptr) {
        destination->GetName(&anchor->name);
        InterfacePtr<IHyperlinkTextAnchor> textAnchor(destination, IHyperlinkTextAnchor::kIID);
        anchor->hidden = textAnchor && textAnchor->IsHidden();
    }
    return true;
}

void ZuStory::UpdatePendingHyperlinks() {
    if (model_ == nullptr) return;
    IDataBase* db = ::GetDataBase(model_);
    const UID story = ::GetUID(model_);
    auto [ps, pe] = GetParagraphRange(range_.first);
    InterfacePtr<IHyperlinkList> list(db, db->GetRootUID());
    std::vector<UID> kept;
    HyperlinkFacadeUse facade;
    // Walks the document's hyperlinks and matches them against the pending UIDs, so a pending UID
    // that is no longer in the list is never opened and drops out at the end.
    for (int32_t n = list ? list->GetHyperlinkCount() : 0; n-- > 0;) {
        InterfacePtr<IHyperlink> hyperlink(db, list->GetNthHyperlinkUID(n));
        if (!hyperlink) continue;
        const UID self = hyperlink->GetUID();
        if (std::find(pendingHyperlinks_.begin(), pendingHyperlinks_.end(), self) == pendingHyperlinks_.end())
            continue;
        const UID sourceUID = hyperlink->GetSourceUID();
        InterfacePtr<IHyperlinkSource> source(db, sourceUID);
        InterfacePtr<IHyperlinkTextSource> textSource(source, IHyperlinkTextSource::kIID);
        if (!source || !source->IsCrossReference() || source->IsSuppressed() || !textSource ||
            textSource->GetStoryUID() != story)
            continue;

        UIDRef rangeRef;
        ClassID rangeClass;
        textSource->GetTextRangeRef(&rangeRef, &rangeClass);
        InterfacePtr<IPMUnknown> made(SBOSRefInstantiate::Instantiate(rangeRef, rangeClass));
        InterfacePtr<IOwnedTextSpan> range(made, IOwnedTextSpan::kIID);
        if (range) {
            TextIndex hostStart = 0;
            int32_t oldLength = 0;
            // The old length has to be read before UpdateSources rewrites the text, or the change
            // in length could not be worked out.
            range->GetHostRange(&hostStart, &oldLength);
            const int32_t s = hostStart - base_;
            if (facade->UpdateSources(UIDList(UIDRef(db, sourceUID))) == 0) {
                const int32_t newLength = range->GetLength();
                AdjustForReplace(s, oldLength, newLength, true);
                const int32_t delta = newLength - oldLength;
                // Keeps the paragraph bounds in step with the rewritten text. With bounds 10 to 30
                // and a source growing from 3 to 5 units, a source at 4 moves them to 12 and 32,
                // while one at 15 moves only the end, to 32.
                if (s < ps) {
                    ps += delta;
                    pe += delta;
                } else if (s < pe) {
                    pe += delta;
                }
            }
        }

        InterfacePtr<ICrossReferenceFormat> format(db, source->GetFormatUID());
        if (!format || !format->PointsAtTextAnchor()) continue;
        InterfacePtr<IHyperlinkTextAnchor> anchor(db, hyperlink->GetDestinationUID());
        InterfacePtr<IHyperlinkMarker> marker(db, anchor ? anchor->GetMarkerUID() : kInvalidUID);
        // Only an anchor of this story can lie in the range's paragraph; an index of another
        // story says nothing about it.
        if (!marker || marker->GetStoryUID() != story) continue;
        const int32_t at = marker->GetTextIndex() - base_;
        // A link stays pending while its anchor lies in the range's paragraph, end included, so
        // the next finishing pass updates it again. The others are dropped, even where their
        // update failed.
        if (at >= ps && at <= pe) kept.push_back(self);
    }
    std::erase_if(pendingHyperlinks_,
                  [&](UID uid) { return std::find(kept.begin(), kept.end(), uid) == kept.end(); });
}

void ZuStory::FinishPendingHyperlinks() {
    if (!pendingHyperlinks_.empty()) UpdatePendingHyperlinks();
}

// True asks FinishEdits for another composing pass, as the updated links may have changed the
// text.
bool ZuStory::SettleHyperlinksAfterRecompose(int32_t pageCountBefore) {
    ZuDocument* document = GetDocument();
    if (document == nullptr || document->GetPageCount() <= pageCountBefore) return false;
    // Page destinations are resolved first, even when no hyperlink is pending; testing the list
    // first would skip them.
    if (!document->ResolvePendingPageDestinations() || pendingHyperlinks_.empty()) return false;
    UpdatePendingHyperlinks();
    return true;
}

// Gives up the caller's reference whether or not the deletion worked, so the pointer must not be
// used afterwards. Release comes last because model_ is needed to build the command.
void ZuStory::DeleteAndRelease(ZuStory* story) {
    if (story == nullptr) return;
    InterfacePtr<IPageItemDeletion> deletion(story->model_, IPageItemDeletion::kIID);
    InterfacePtr<ICommand> cmd(deletion ? deletion->CreateDeleteCmd(1) : nullptr);
    // A story the host will not delete stays; the failure is not the caller's to report.
    (void)ZuProcessCommand(cmd);
    story->Release();
}
