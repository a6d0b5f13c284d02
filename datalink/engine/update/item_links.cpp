// UpdateItemLinks: the per-item update of a walk: the item's own tag (a frame link), the tagged
// runs of its story (text links), the items anchored in the text it processed, and the item it
// refers to.
#include <algorithm>
#include <memory>
#include <tuple>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/update/data_from_document.h"
#include "datalink/engine/update/item_walker_progress_monitor.h"
#include "datalink/engine/update/link_context.h"
#include "datalink/engine/update/picture_values.h"
#include "datalink/engine/update/text_values.h"
#include "datalink/engine/update/update_walker.h"
#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/page_item_iterators.h"

namespace {

// What one call of UpdateItemLinks passes down to its steps.
struct ItemWalk {
    // Null lets every key pass.
    const char16_t* keyFilter;
    UpdateMode mode;
    UpdateFlags flags;
    // Set for the members of a group. It lifts the checks on skipped frames, ignored pictures and
    // earlier frames of a thread, and narrows an untagged text frame to its own text range.
    bool partial;
    const UpdateTargets& targets;
    LinkContext* context;

    bool Counting() const { return (flags & kUpdateCountingPass) != 0; }
    bool FilterMatches(std::u16string_view key) const {
        return keyFilter == nullptr || KeyMatchesFilter(key, keyFilter) != 0;
    }
    // Counts the link; 0 when the monitor reports a cancel (which logs nothing).
    int16_t CountLink() const {
        // A walk without a monitor cannot be cancelled here. With one, the link is counted before
        // the question, so a cancelled link is still in the count.
        if (targets.monitor == nullptr) return 1;
        targets.monitor->CountItem();
        return targets.monitor->IsCancelled() ? 0 : 1;
    }
    int32_t Count() const { return targets.monitor != nullptr ? targets.monitor->GetCount() : 0; }
};

// Where a link's messages point: the item and, for a text run, the run's range.
struct LinkPlace {
    // Held by reference, so a place must not outlive its item. For a frame link start and end stay
    // -1.
    const XPageItem& item;
    int32_t start = -1;
    int32_t end = -1;
};

// What a link's field says about it.
struct LinkField {
    int32_t index = -1;
    bool global = false;
    bool matches = false;  // the tag names the walk's descriptor
};

// The descriptor's field table is indexed only when the index is not negative, so a field that was
// not found counts as not global.
LinkField FieldOf(const plom_multitag& tag, const DataDescriptor* dd) {
    LinkField field;
    field.index = FindDDField(dd, tag.fieldName);
    field.global = field.index >= 0 && (dd->fields[static_cast<std::size_t>(field.index)].valueFlags &
                                        kDDValueGlobal) != 0;
    field.matches = MatchesDDName(tag.ddName, dd);
    return field;
}

bool IsNullItem(const ZuPageItem& item) { return item.GetDocument() == nullptr || item.GetUID() == kInvalidUID; }

template <std::size_t N>
bool HasTerminator(const char16_t (&units)[N]) {
    // The array is taken by reference to keep its size, which bounds the search: a text without a
    // zero ends it at the last unit instead of running into the next member.
    return std::find(units, units + N, u'\0') != units + N;
}

// A tag that no version of ours writes: a string without its terminating zero, or flag bits
// that have no meaning. Such a tag is reported and left as it is.
bool IsDamagedTag(const plom_multitag& tag) {
    // This has to come before the tag's strings are used as zero-terminated text. One unknown flag
    // bit is enough to call the tag damaged.
    return (tag.flags & ~kTagFlagMask) != 0 || !HasTerminator(tag.ddName) || !HasTerminator(tag.key) ||
           !HasTerminator(tag.fieldName) || !HasTerminator(tag.priceStyle);
}

// Reported once per walk: not in the counting pass, nor in the global-field pass that the
// working pass follows.
void ReportDamagedTag(const ItemWalk& walk, const LinkPlace& at) {
    if (walk.Counting() || walk.mode == kUpdateGlobalFields) return;
    LogMessage(walk.targets.log, kLogWarning, &at.item, at.start, at.end, kMsgDamagedLinkTag, "");
}

// The 0 it returns stops the whole walk, unlike the 1 with which a single link is passed over.
int16_t ItemOutOfMemory(const ItemWalk& walk, const ZuPageItem& item) {
    LogMessage(walk.targets.log, kLogFatalError, &item, -1, -1, kMsgItemOutOfMemory, "");
    return 0;
}

// kUse goes on to write the value, kLeave keeps the link's present content and lets the walk
// continue, and kStop ends the walk.
enum class ValueOutcome { kUse, kLeave, kStop };

// The value of the link's field for its (resolved) key, with the substitutes of an empty value
// and of a key not found, and the message of a failed read.
ValueOutcome ReadLinkValue(ustring& value, int16_t& substitute, const plom_multitag& tag, const LinkField& field,
                           bool picture, const ItemWalk& walk, const LinkPlace& at) {
    const DataDescriptor* dd = walk.targets.dd;
    MacStatus status = kMacNoError;
    char16_t errorText[kDataSourceErrorTextUnits] = {};
    substitute = 0;
    const GFWKResult result = GetFieldWithKey(value, status, errorText, TagText(tag.key), tag.fieldName,
                                              tag.subfield, picture, walk.targets.source, dd);
    // The letters of the format have to match the arguments in number and order: the longer form
    // adds the status (d) and the source's error text (s) to the same first five.
    const auto report = [&](LogSeverity level, bool withError) {
        if (withError) {
            LogMessage(walk.targets.log, level, &at.item, at.start, at.end, GFWKMessage(result), "uuuudds", dd->ddName,
                       dd->mapName, tag.key, tag.fieldName, tag.subfield, static_cast<int32_t>(status), errorText);
        } else {
            LogMessage(walk.targets.log, level, &at.item, at.start, at.end, GFWKMessage(result), "uuuud", dd->ddName,
                       dd->mapName, tag.key, tag.fieldName, tag.subfield);
        }
    };
    switch (result) {
        case GFWK_OK:
            break;
        // These concern this link's field or key alone, so they are logged and the walk goes on to
        // the next link.
        case GFWK_NOSUCHFIELD:
        case GFWK_NOTREPEATING:
        case GFWK_ISREPEATING:
        case GFWK_INDIRKEYTOOLONG:
            report(kLogError, false);
            return ValueOutcome::kLeave;
        // Such a field has no value to read, which is no error: the link is left without a
        // message.
        case GFWK_NOTMAPPED:
        case GFWK_WRITEONLY:
            return ValueOutcome::kLeave;
        case GFWK_KEYNOTFOUND:
            // With partial data a missing key is expected, so there is neither a message nor a
            // substitute, and the link keeps its content.
            if ((walk.flags & kUpdatePartialData) != 0) return ValueOutcome::kLeave;
            report(kLogError, false);
            value = ustring();
            // The 1 asks for the substitute of a key not found; the call for an empty value below
            // passes 0. Without a substitute the link keeps its content, because there is no value
            // to put in.
            if (GetFieldSubstituteText(value, 1, field.index, dd) == 0) return ValueOutcome::kLeave;
            substitute = 1;
            return ValueOutcome::kUse;
        case GFWK_ONLINEERROR:
        case GFWK_ODBCQUERYERROR:
        case GFWK_SPREADSHEETERROR:
            report(kLogError, true);
            return ValueOutcome::kLeave;
        // A result not named above is taken as a failure that later links would meet too, so it
        // ends the walk.
        default:
            report(kLogFatalError, true);
            return ValueOutcome::kStop;
    }
    // An empty value without a substitute is still used: the outcome is kUse with substitute 0,
    // and the link is updated with empty text.
    if (value.empty()) {
        ustring missing;
        if (GetFieldSubstituteText(missing, 0, field.index, dd) != 0) {
            value = missing;
            substitute = 1;
        }
    }
    return ValueOutcome::kUse;
}

// ---- Frame links ----

// The item's own tag, by mode. The tag was found on the item (and is not damaged).
int16_t UpdateFrameLink(const XPageItem& item, const plom_multitag& stored, const ItemWalk& walk) {
    const DataDescriptor* dd = walk.targets.dd;
    ZuMessageLog* log = walk.targets.log;
    // Two versions of the tag are kept apart: this one is resolved and prefixed for reading and
    // writing data, while stored stays as the item holds it.
    plom_multitag tag;
    int16_t fromOtherLink = 0;
    (void)ResolveItemTag(tag, &fromOtherLink, false, item, walk.mode == kUpdateKeys, dd);
    const LinkField field = FieldOf(tag, dd);
    // Copied before the prefix is added, because the key filter is compared with the key without
    // its prefix.
    const std::u16string resolvedKey(TagText(tag.key));
    if (AddKeyPrefix(tag, dd) == 0) return 1;
    // Whatever is not text is handled as a picture from here on, and then story stays null; the
    // modes below use it only when text is true.
    const bool text = item.GetContentKind() == kZuTextContent;
    ZuRefPtr<XStory> story;
    if (text) {
        story = ZuRefPtr<XStory>(item.CreateXStory());
        if (!story) return ItemOutOfMemory(walk, item);
    }
    const LinkPlace at{item};
    switch (walk.mode) {
        case kUpdateDocumentFromData: {
            if (!field.matches || field.global || tag.keySource == kKeySourceContent ||
                !walk.FilterMatches(resolvedKey)) {
                return 1;
            }
            // The count comes after the tests and before the return of the counting pass, so both
            // passes count by the same conditions and the total fits the work.
            if (walk.CountLink() == 0) return 0;
            if (walk.Counting()) return 1;
            ustring value;
            int16_t substitute = 0;
            const ValueOutcome outcome = ReadLinkValue(value, substitute, tag, field, !text, walk, at);
            if (outcome == ValueOutcome::kStop) return 0;
            if (outcome == ValueOutcome::kLeave) return 1;
            int16_t result = 1;
            if (text) {
                // The pair is copied out because the story's range is changed and its text
                // replaced before the selection is put back.
                const std::pair<int32_t, int32_t> selection = *story->GetRange();
                const int32_t length = story->GetTextLength();
                story->SetRange(0, 0, false);
                result = UpdateTextFromData(item, story.get(), 0, length, value, substitute, tag, dd, walk.context,
                                            log);
                // The length is asked again after the edit, since the whole story from 0 to length
                // was replaced. The old selection may lie beyond the new text and has to be
                // adjusted before it is set.
                const int32_t newLength = story->GetTextLength();
                int32_t start = selection.first, end = selection.second;
                AdjustRangeForEdit(start, end, 0, length, newLength, newLength);
                story->SetRange(start, end, false);
            } else {
                result = UpdatePictureFromData(item, value, substitute, tag, dd, walk.context, log);
            }
            // An inactive link becomes active once updated. The tag goes back as it is stored:
            // the resolved and prefixed copy would fix a key template's found key for good.
            if (result != 0 && (stored.flags & kTagFlagInactive) != 0) {
                plom_multitag active = stored;
                active.flags = static_cast<uint8_t>(active.flags & ~kTagFlagInactive);
                (void)item.WriteTag(active);
            }
            return result;
        }
        case kUpdateKeys: {
            if (tag.keySource != kKeySourceTag || field.global) return 1;
            int16_t changed = 0;
            if (UpdateLinkKey(tag, changed, walk.flags, item, -1, -1, dd, walk.targets.source, log) == 0) return 0;
            if (changed == 0) return 1;
            if (walk.CountLink() == 0) return 0;
            if (walk.Counting()) return 1;
            if (item.WriteTag(tag) == 0) return ItemOutOfMemory(walk, item);
            return 1;
        }
        case kUpdateDataFromDocument: {
            if (!field.matches || field.global || !walk.FilterMatches(resolvedKey)) return 1;
            if (walk.CountLink() == 0) return 0;
            if (walk.Counting()) return 1;
            // The extracted text is not returned; the context is what this step and
            // WriteLinkedData share, so no other extraction may come between them.
            const int16_t extracted =
                text ? ExtractLinkedText(item, story.get(), 0, story->GetTextLength(), tag, dd, walk.context, log)
                     : GetPicturePathText(item, tag, dd, walk.context);
            if (extracted == 0) return 0;
            // Asking for the page is spared when the descriptor has no global fields; the location
            // then keeps its default values.
            ZuPageLocation location;
            if (dd != nullptr && dd->globalFieldCount > 0) item.GetPageLocation(location);
            return WriteLinkedData(item, -1, -1, false, tag, walk.flags, location.spreadIndex, location.pageIndex,
                                   walk.Count(), walk.targets.source, walk.targets.destination, dd, walk.context,
                                   log);
        }
        case kUpdateGlobalFields: {
            if (!field.matches || !field.global) return 1;
            // This mode neither counts links nor asks for a cancel. The value is filed by spread,
            // page and field index, so here the page is asked for in each case.
            const int16_t extracted =
                text ? ExtractLinkedText(item, story.get(), 0, story->GetTextLength(), tag, dd, walk.context, log)
                     : GetPicturePathText(item, tag, dd, walk.context);
            if (extracted == 0) return 0;
            ZuPageLocation location;
            item.GetPageLocation(location);
            return AddGlobalFieldValue(location.spreadIndex, location.pageIndex, field.index, &item, dd,
                                       walk.context, log);
        }
        default:
            return 1;
    }
}

// ---- Text links ----

// The story of an untagged text frame or cell, the run search over its range and what is
// anchored there.
class TextLinkWalk {
public:
    // Item, story and walk are borrowed, not owned: the caller keeps all three alive until Run
    // returns.
    TextLinkWalk(const XPageItem& item, XStory* story, const ItemWalk& walk) : item_(item), story_(story), walk_(walk) {}

    // [start, end) of the story; 1 go on, 0 stop.
    int16_t Run(int32_t start, int32_t end, bool wholeStory) {
        const DataDescriptor* dd = walk_.targets.dd;
        pagesNeeded_ = dd != nullptr && dd->globalFieldCount > 0;
        if (pagesNeeded_) {
            // Asked once before the first edit, so that runs of a story on one page can share the
            // item's page.
            singlePage_ = story_->IsOnSinglePage();
            item_.GetPageLocation(itemPage_);
        }
        selection_ = *story_->GetRange();
        // end_ is a member because each edit that changes the story's length moves it; start lies
        // before the edits and stays valid.
        end_ = end;
        int16_t result = SearchRuns(start);
        // The selection goes back even after a stopped search, but only if text was replaced. The
        // modes that just read never touch it.
        if (replaced_) story_->SetRange(selection_.first, selection_.second, false);
        // Anchored items come after the runs, over the range as the edits left it, so items within
        // newly placed text are included. The max keeps the range from turning negative if the
        // text shrank.
        if (result != 0) result = UpdateAnchoredItems(start, std::max(end_, start), wholeStory);
        return result;
    }

private:
    int16_t SearchRuns(int32_t position) {
        plom_multitag stored;
        int32_t runStart = 0, runEnd = 0;
        // end_ is read anew on each turn because UpdateRun may have moved it.
        while (position <= end_ && story_->FindTaggedRun(&stored, position, end_, &runStart, &runEnd)) {
            int16_t result = 1;
            if (IsDamagedTag(stored)) {
                ReportDamagedTag(walk_, LinkPlace{item_, runStart, runEnd});
            } else {
                // runEnd is passed by reference so that the search resumes behind the new text. If
                // a run at 10 to 14 receives 9 units, runEnd becomes 19, a range end of 50 becomes
                // 55, and the search goes on at 19 instead of inside the value.
                result = UpdateRun(stored, runStart, runEnd);
            }
            if (result == 0) return 0;
            // Never the same place twice, whatever the run.
            position = std::max(runEnd, position + 1);
        }
        return 1;
    }

    // One tagged run, by mode; runEnd follows the run's edits.
    int16_t UpdateRun(const plom_multitag& stored, int32_t runStart, int32_t& runEnd) {
        const DataDescriptor* dd = walk_.targets.dd;
        ZuMessageLog* log = walk_.targets.log;
        const LinkField field = FieldOf(stored, dd);
        const LinkPlace at{item_, runStart, runEnd};
        switch (walk_.mode) {
            case kUpdateDocumentFromData: {
                if (!field.matches || field.global || stored.keySource == kKeySourceContent ||
                    !walk_.FilterMatches(TagText(stored.key))) {
                    return 1;
                }
                if (walk_.CountLink() == 0) return 0;
                if (walk_.Counting()) return 1;
                // Resolving and prefixing happen on a copy and after the count, so the counting
                // pass is spared them and stored can be written back unchanged.
                plom_multitag tag = stored;
                (void)ResolveLinkKey(tag, item_, true, false, runStart, runEnd, dd);
                if (AddKeyPrefix(tag, dd) == 0) return 1;
                ustring value;
                int16_t substitute = 0;
                const ValueOutcome outcome = ReadLinkValue(value, substitute, tag, field, false, walk_, at);
                if (outcome == ValueOutcome::kStop) return 0;
                if (outcome == ValueOutcome::kLeave) return 1;
                // Taken before the update: the difference between the two lengths is how far
                // everything behind the run has moved.
                const int32_t length = story_->GetTextLength();
                const int16_t result = UpdateTextFromData(item_, story_, runStart, runEnd, value, substitute, tag, dd,
                                                          walk_.context, log);
                // Set before the result is looked at, along with the adjustment in the next line,
                // so that Run restores a fitting selection even when the update failed.
                replaced_ = true;
                Edited(runStart, runEnd, story_->GetTextLength() - length);
                if (result == 0) return 0;
                if ((stored.flags & kTagFlagInactive) != 0) {
                    // Built from stored, not from tag, so that the run keeps its own key and not
                    // the resolved and prefixed one.
                    plom_multitag active = stored;
                    active.flags = static_cast<uint8_t>(active.flags & ~kTagFlagInactive);
                    int32_t from = runStart, to = runEnd;
                    const int32_t before = story_->GetTextLength();
                    (void)story_->SetRangeTag(from, to, &active);
                    // Setting a tag is measured like a text edit, so a change in the story's
                    // length caused by the tag itself also moves the run end and the range end.
                    Edited(runStart, runEnd, story_->GetTextLength() - before);
                }
                return 1;
            }
            case kUpdateKeys: {
                if (stored.keySource != kKeySourceTag || field.global) return 1;
                plom_multitag tag = stored;
                int16_t changed = 0;
                if (UpdateLinkKey(tag, changed, walk_.flags, item_, runStart, runEnd, dd, walk_.targets.source, log) ==
                    0) {
                    return 0;
                }
                // Only links whose key changes are counted. The key therefore has to be looked up
                // in the counting pass as well, before Counting is asked.
                if (changed == 0) return 1;
                if (walk_.CountLink() == 0) return 0;
                if (walk_.Counting()) return 1;
                int32_t from = runStart, to = runEnd;
                const int32_t before = story_->GetTextLength();
                (void)story_->SetRangeTag(from, to, &tag);
                Edited(runStart, runEnd, story_->GetTextLength() - before);
                return 1;
            }
            case kUpdateDataFromDocument: {
                if (!field.matches || field.global || !walk_.FilterMatches(TagText(stored.key))) return 1;
                if (walk_.CountLink() == 0) return 0;
                if (walk_.Counting()) return 1;
                plom_multitag tag = stored;
                (void)ResolveLinkKey(tag, item_, true, false, runStart, runEnd, dd);
                if (AddKeyPrefix(tag, dd) == 0) return 1;
                if (ExtractLinkedText(item_, story_, runStart, runEnd, tag, dd, walk_.context, log) == 0) return 0;
                // The run's start decides the page, so a run that flows on to another page belongs
                // to the one where it begins.
                const ZuPageLocation page = RunPage(runStart);
                return WriteLinkedData(item_, runStart, runEnd, true, tag, walk_.flags, page.spreadIndex,
                                       page.pageIndex, walk_.Count(), walk_.targets.source,
                                       walk_.targets.destination, dd, walk_.context, log);
            }
            case kUpdateGlobalFields: {
                if (!field.matches || !field.global) return 1;
                // The stored tag is enough here: the value is filed by page and field, not by key,
                // so the key is not resolved.
                if (ExtractLinkedText(item_, story_, runStart, runEnd, stored, dd, walk_.context, log) == 0) return 0;
                const ZuPageLocation page = RunPage(runStart);
                return AddGlobalFieldValue(page.spreadIndex, page.pageIndex, field.index, &item_, dd, walk_.context,
                                           log);
            }
            default:
                return 1;
        }
    }

    // The story's length changed by delta through an edit of the run: the run end and the
    // range end move by it, and the remembered selection stays where the user had it.
    void Edited(int32_t runStart, int32_t& runEnd, int32_t delta) {
        if (delta == 0) return;
        // The old end is kept because the selection is adjusted from both ends of the edit. For a
        // run at 10 to 14 and a delta of 5, AdjustRangeForEdit gets 10, 14, 19 and the new story
        // length.
        const int32_t oldEnd = runEnd;
        runEnd += delta;
        end_ += delta;
        AdjustRangeForEdit(selection_.first, selection_.second, runStart, oldEnd, runEnd, story_->GetTextLength());
    }

    // The page of a run: the item's for a story on one page, else that of the frame showing the
    // run's start.
    // Only the global fields need it: asking a story for the frame of a run finishes its
    // composition first.
    ZuPageLocation RunPage(int32_t runStart) {
        // Without global fields itemPage_ was never filled and is returned with its default
        // values.
        if (!pagesNeeded_ || singlePage_) return itemPage_;
        ZuPageLocation location;
        ZuPageItem frame;
        bool beyond = false;
        if (story_->GetFrameAt(&frame, runStart, &beyond)) {
            frame.GetPageLocation(location);
        } else {
            // No frame was found for the run's start, so the page of the item being walked stands
            // in.
            item_.GetPageLocation(location);
        }
        return location;
    }

    int16_t UpdateAnchoredItems(int32_t start, int32_t end, bool wholeStory) {
        // No iterator means nothing to walk and counts as success.
        std::unique_ptr<K2InlineItemIterator> anchored(story_->CreateInlineItemIterator(start, end, true));
        if (!anchored) return 1;
        for (ZuInlineItem* next = anchored->First(); next != nullptr; next = anchored->Next()) {
            const ZuInlineItem inlineItem = *next;
            // Composition up to the anchor comes before the questions about table frames and
            // cells, which depend on the layout.
            inlineItem.ComposeThroughAnchor(false);
            int16_t result = 1;
            if (inlineItem.IsTableFrame()) {
                // When the whole story is walked, the primary table frame takes its cells from the
                // table model; in other cases the cells come from the table frame itself.
                std::unique_ptr<K2TableCellBaseIterator> cells =
                    wholeStory && inlineItem.IsPrimaryTableFrame()
                        ? ZuPageItem(inlineItem.GetDocument(), inlineItem.GetUID())
                              .GetTableModel()
                              .CreateCellIterator(nullptr, true)
                        : inlineItem.CreateTableFrameCellIterator();
                if (cells) {
                    for (ZuPageItem* cell = cells->First(); cell != nullptr && result != 0; cell = cells->Next()) {
                        const ZuPageItem held = *cell;
                        // A cell is walked like a page item, with its own tag or its own story, so
                        // tables and frames anchored inside it are reached by the same recursion.
                        // Filter, mode, flags and partial are handed on unchanged.
                        result = UpdateItemLinks(held, -1, -1, walk_.keyFilter, walk_.mode, walk_.flags,
                                                 walk_.partial, walk_.targets, walk_.context);
                    }
                }
            } else if (inlineItem.HasContentItem()) {
                result = UpdateItemLinks(inlineItem.GetContentItem(), -1, -1, walk_.keyFilter, walk_.mode,
                                         walk_.flags, walk_.partial, walk_.targets, walk_.context);
            }
            if (result == 0) return 0;
        }
        return 1;
    }

    const XPageItem& item_;
    XStory* story_;
    const ItemWalk& walk_;
    std::pair<int32_t, int32_t> selection_{0, 0};
    int32_t end_ = 0;
    bool replaced_ = false;
    bool pagesNeeded_ = false;
    bool singlePage_ = false;
    ZuPageLocation itemPage_;
};

// The item's own links (its tag, or the text links of its story and what is anchored there).
int16_t UpdateOwnLinks(const XPageItem& item, int32_t start, int32_t end, ZuContentKind kind, const ItemWalk& walk) {
    const CatalogPrefsRecord& prefs = SessionPrefs();
    // The partial walk lifts this check and the next one, but not the layer checks that follow.
    if (!walk.partial && item.IsSkippedFrame()) return 1;
    if (kind == kZuGraphicContent && !walk.partial && prefs.ignorePictures != 0) return 1;
    if (prefs.ignoreHiddenLayers != 0 && item.IsOnHiddenLayer()) return 1;
    // A locked layer holds back only the two modes that change the document; links on it can still
    // be read into the data or the global fields.
    if ((walk.mode == kUpdateDocumentFromData || walk.mode == kUpdateKeys) && item.IsOnLockedLayer()) return 1;

    plom_multitag stored;
    // A tag on the item makes it one link as a whole: its story is not searched for tagged runs.
    // That holds for a damaged tag as well, which is reported and ends the item here.
    if (item.GetTag(&stored)) {
        if (IsDamagedTag(stored)) {
            ReportDamagedTag(walk, LinkPlace{item});
            return 1;
        }
        return UpdateFrameLink(item, stored, walk);
    }
    if (kind != kZuTextContent) return 1;
    // Threaded frames share one story. A full walk takes it at the first frame and passes over the
    // others, which would repeat the same links; a partial walk takes each frame with its own
    // range.
    if (!walk.partial && !IsNullItem(item.GetPreviousThreadFrame())) return 1;
    ZuRefPtr<XStory> story(item.CreateXStory());
    if (!story) return ItemOutOfMemory(walk, item);
    int32_t from = start, to = end;
    bool wholeStory = false;
    // A start of -1 means that the caller gave no range.
    if (start == -1) {
        if (!walk.partial) {
            from = 0;
            to = story->GetTextLength();
        } else {
            std::tie(from, to) = item.GetTextRange();
        }
    }
    // Decided from the numbers and not from the kind of walk: a given range or a single frame that
    // covers the story from 0 to its length also counts as whole.
    wholeStory = from == 0 && to == story->GetTextLength();
    TextLinkWalk text(item, story.get(), walk);
    return text.Run(from, to, wholeStory);
}

}  // namespace

int16_t UpdateItemLinks(const ZuPageItem& pageItem, int32_t start, int32_t end, const char16_t* keyFilter,
                        UpdateMode mode, UpdateFlags flags, bool partialWalk, const UpdateTargets& targets,
                        LinkContext* context) {
    const XPageItem item(pageItem);
    // The walk refers to this call's arguments, so it serves this call only; each recursive call
    // builds its own.
    const ItemWalk walk{keyFilter, mode, flags, partialWalk, targets, context};
    const ZuContentKind kind = item.GetContentKind();
    int16_t result = 1;
    if (kind == kZuGroupContent) {
        // The filter is not handed on: a group's members are updated whatever its own links say.
        std::unique_ptr<K2ChildItemIterator> children = item.CreateChildIterator();
        // The true makes this a partial walk, so a member frame in the middle of a thread is
        // updated for its own text instead of being passed over.
        result = UpdateIteratorLinks(children.get(), mode, flags, true, targets, context);
    } else if (kind == kZuTextContent || kind == kZuGraphicContent) {
        result = UpdateOwnLinks(item, start, end, kind, walk);
    }
    // The referenced item belongs to the item as a whole, so a call for a text range does not
    // follow it. Comparing UIDs keeps an item that refers to itself from being walked again.
    if (result != 0 && start == -1) {
        const ZuPageItem referenced = item.GetReferencedItem();
        if (!IsNullItem(referenced) && referenced.GetUID() != item.GetUID()) {
            result = UpdateItemLinks(referenced, -1, -1, keyFilter, mode, flags, partialWalk, targets, context);
        }
    }
    return result;
}
