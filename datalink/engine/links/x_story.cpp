// XStory: tagged runs of the link-tag attribute, applied, removed and found; keys read from text.
#include "datalink/engine/links/x_story.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "datalink/engine/descriptor/key_text.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/document/zu_page_item.h"
#include "framework/document/zu_table_model.h"
#include "framework/story/strands.h"
#include "framework/story/text_runs.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/text/text_model.h"

namespace {

// The choice of the page a page-label character shows: its own frame's (0), the previous
// frame's in the thread (1) or the next frame's (any other value).
constexpr ClassID kPageNumberChoiceClass{0x1B09};

// The result is null when the object cannot be created, so every caller here tests it before
// handing it on.
ITagData* NewLinkTagAttribute(const plom_multitag& tag) {
    auto* data = static_cast<ITagData*>(::CreateObject(kLinkTagTextAttrBoss, ITagData::kIID));
    if (data != nullptr) data->Set(&tag);
    return data;
}

}  // namespace

XStory* XStory::CreateStoryForRange(const UIDRef& story, const RangeData& range) {
    InterfacePtr<ITextModel> model(story, ITextModel::kIID);
    // The model is tested before anything is allocated, so a UID without a text model leaves
    // nothing to release.
    if (!model) return nullptr;
    XDocument* document = new XDocument(story.GetDataBase());
    XStory* result = new XStory(document, model.get(), &range);
    ReleaseDocumentRef(document);  // the story holds its own
    return result;
}

// Both positions are in-out, and a caller must go on with the returned values. Tagging the empty
// range 5 to 5 inserts an anchor at 5 and returns 5 to 6; clearing 5 to 6 later deletes that
// anchor and returns 5 to 5.
bool XStory::SetRangeTag(int32_t& start, int32_t& end, const plom_multitag* tag) {
    if (end < start) return false;
    ITextModel* model = GetTextModel();
    if (model == nullptr) return false;
    if (tag != nullptr) {
        CmdUtils::SequenceContext sequence(PMString("43A1cTagOn"));
        // An attribute needs at least one character to sit on, so an empty range gets its anchor
        // before the attribute is made.
        if (start == end) {
            if (!InsertCodePointAt(start, 0xFEFF)) return false;
            ++end;
        }
        IPMUnknown* attribute = NewLinkTagAttribute(*tag);
        if (attribute == nullptr) return false;
        // The host call takes a position in the model and a length, hence the base added to the
        // story-relative start and end - start in place of an end.
        return ApplyAttributeListToText(model, kCharAttrStrandBoss, GetBase() + start, end - start, attribute);
    }
    CmdUtils::SequenceContext sequence(PMString("43A1cTagOff"));
    if (!ApplyTextAttributeOfClass(model, kCharAttrStrandBoss, GetBase() + start, end - start, kLinkTagTextAttrBoss))
        return false;
    // The anchor is there only to carry the attribute, so once that is cleared it would stay
    // behind as an invisible character. The test goes by content alone: any one-unit range holding
    // U+FEFF or U+200B is deleted.
    if (IsLoneAnchor(start, end - start)) {
        if (!DeleteText(start, end)) return false;
        --end;
    }
    return true;
}

bool XStory::AddLinkTagAttribute(K2AttributeSetMgr& manager, const plom_multitag& tag) {
    IPMUnknown* attribute = NewLinkTagAttribute(tag);
    if (attribute == nullptr) return false;
    manager.ApplyAttribute(attribute, kLinkTagTextAttrBoss);
    return true;
}

bool XStory::GetLinkTagAttribute(const K2AttributeSetMgr& manager, plom_multitag* tag) {
    InterfacePtr<ITagData> data(static_cast<ITagData*>(manager.QueryAttribute(kLinkTagTextAttrBoss, ITagData::kIID)));
    // An attribute that is present but holds no tag counts as no link, just like a missing
    // attribute.
    return data && data->Get(tag);
}

// Steps from one attribute run to the next until one holds a tag. In a search of 0 to 20 with an
// untagged run at 3 to 5 and a tagged one at 8 to 12, the first pass moves on to 5 and the second
// returns 8 and 12. The run outputs may be null and are written only on success.
bool XStory::FindTaggedRun(plom_multitag* tag, int32_t start, int32_t end, int32_t* runStart, int32_t* runEnd) {
    ITextModel* model = GetTextModel();
    if (end < start || model == nullptr) return false;
    const int32_t base = GetBase();
    int32_t at = start;
    // The body runs once before the test, so an empty range still asks the model about its start.
    do {
        int32_t foundStart = 0, foundLength = 0;
        InterfacePtr<ITagData> data(static_cast<ITagData*>(FindAttributeRun(
            model, kLinkTagTextAttrBoss, ITagData::kIID, base + at, base + end, &foundStart, &foundLength)));
        if (!data) return false;
        // The model answers in its own positions; taking the base off makes them story-relative
        // again for the outputs and for the next step.
        const int32_t from = foundStart - base, to = from + foundLength;
        if (data->Get(tag)) {
            if (runStart != nullptr) *runStart = from;
            if (runEnd != nullptr) *runEnd = to;
            return true;
        }
        if (to <= at) return false;  // no progress: the model answered a run behind the search
        at = to;
    } while (at < end);
    return false;
}

bool XStory::GetRangeTag(plom_multitag* tag, int32_t* runStart, int32_t* runEnd, int16_t* more) {
    int32_t start = 0, end = 0;
    GetEffectiveRange(start, end, 1);
    int32_t from = 0, to = 0;
    if (!FindTaggedRun(tag, start, end, &from, &to)) return false;
    if (runStart != nullptr) *runStart = from;
    if (runEnd != nullptr) *runEnd = to;
    // With an effective range of 2 to 10 and a run of 4 to 8, more is 1; with both at 4 to 8 it is
    // 0.
    if (more != nullptr) *more = start < from || end > to ? 1 : 0;
    return true;
}

bool XStory::IsLoneAnchor(int32_t start, int32_t length) {
    if (length != 1) return false;
    char16_t unit = 0;
    if (ReadText(start, start + 1, &unit, 1) != 1) return false;
    return unit == 0xFEFF || unit == 0x200B;
}

ErrorCode XStory::InsertText(const char16_t* text, int32_t length, int16_t flag) {
    plom_multitag tag;
    // The tag is read before the insertion, while the range still has the attributes that the new
    // text is to take over.
    const bool linked = GetLinkTagAttribute(CharacterHalf(), &tag);
    const int32_t before = GetRange()->first;
    const ErrorCode result = InsertTaggedText(text, length, flag);
    if (result == kSuccess && linked) {
        // The distance that the start of the range has moved is taken as the length of the new
        // text: from 10 to 14, the attribute covers four units from 10. If the start has not moved
        // forwards, nothing is tagged. A failure to apply the attribute is ignored, because the
        // text is already in and the result reports the insertion alone.
        const int32_t after = GetRange()->first;
        IPMUnknown* attribute = after > before ? NewLinkTagAttribute(tag) : nullptr;
        if (attribute != nullptr)
            (void)ApplyAttributeListToText(GetTextModel(), kCharAttrStrandBoss, GetBase() + before, after - before,
                                           attribute);
    }
    return result;
}

bool XStory::FindLinkInStoryRange(plom_multitag& tag, const DataDescriptor* dd, int32_t position, bool forwards) {
    const int32_t length = GetTextLength();
    // An empty story must leave here, because the clamp below needs an upper bound that is not
    // under its lower one. A position at or past the end then starts at the last unit.
    if (length <= 0) return false;
    ZuTextRunIterator runs(this, std::clamp(position, 0, length - 1), forwards, kLinkTagTextAttrBoss);
    for (ZuTextRun* run = runs.First(); run != nullptr; run = runs.Next()) {
        switch (run->GetKind()) {
            case kZuRunText: {
                // The run's tag goes into a local first, so a content link whose key cannot be
                // read leaves the caller's tag as it was.
                plom_multitag found;
                if (!GetLinkTagAttribute(run->CharacterHalf(), &found)) break;
                if (found.keySource == kKeySourceTag ||
                    (found.keySource == kKeySourceContent &&
                     GetKeyFromStoryRange(found, dd, run->GetStart(), run->GetEnd()))) {
                    std::memcpy(&tag, &found, sizeof tag);
                    return true;
                }
                break;
            }
            case kZuRunObject: {
                const ZuInlineItem anchored = GetInlineItemAt(run->GetStart());
                if (XPageItem(anchored.GetContentItem()).FindLink(tag, dd)) return true;
                break;
            }
            case kZuRunTable: {
                const ZuInlineItem table = GetInlineItemAt(run->GetStart());
                // A backward search also walks the cells in reverse, so the first hit is the one
                // nearest to the starting position.
                std::unique_ptr<K2TableCellBaseIterator> cells =
                    forwards ? table.CreateTableFrameCellIterator() : table.CreateTableFrameCellReverseIterator();
                if (!cells) break;
                for (ZuPageItem* cell = cells->First(); cell != nullptr; cell = cells->Next())
                    if (XPageItem(*cell).FindLink(tag, dd)) return true;
                break;
            }
            default:
                break;
        }
    }
    return false;
}

bool XStory::GetRunKeyText(ustring& out, const ZuTextRun& run) {
    try {
        switch (run.GetKind()) {
            case kZuRunText: {
                ustring text;
                if (!run.GetText(text)) return false;
                out.append(text);
                return true;
            }
            case kZuRunUnit18:
            case kZuRunUnit19: {
                int32_t choice = 0;
                // The choice stays 0 for page numbers, which therefore always take the frame that
                // shows the unit.
                if (run.GetKind() == kZuRunUnit18) (void)run.CharacterHalf().GetEnumAttribute(kPageNumberChoiceClass, choice);
                // Each unit is resolved on its own, since neighbouring units of one run can lie in
                // different frames.
                for (int32_t at = run.GetStart(); at < run.GetEnd(); ++at) {
                    ZuPageItem frame;
                    bool beyond = false;
                    (void)GetFrameAt(&frame, at, &beyond);
                    if (choice != 0 && frame.GetUID() != kInvalidUID) {
                        const ZuPageItem other = choice == 1 ? frame.GetPreviousThreadFrame() : frame.GetNextThreadFrame();
                        // At the end of a thread there is no neighbour, and the unit's own frame
                        // is kept.
                        if (other.GetUID() != kInvalidUID) frame = other;
                    }
                    const int32_t page = frame.GetUID() != kInvalidUID ? frame.GetPageIndex() : -1;
                    char16_t text[64] = {};
                    if (run.GetKind() == kZuRunUnit18) GetDocument()->GetPageLabel(page, text, 64);
                    else GetDocument()->GetPageNumberText(page, text, 64);
                    out.append(TagText(text));
                }
                return true;
            }
            default:
                // Other kinds of run add nothing to the key and are not a failure.
                return true;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool XStory::GetKeyFromStoryRange(plom_multitag& tag, const DataDescriptor* dd, int32_t start, int32_t end) {
    // Clearing the key first means that each failing return below leaves it empty.
    std::memset(tag.key, 0, sizeof tag.key);
    constexpr std::size_t kLimit = kTagNameUnits - 1;
    ZuTextRunIterator runs(this, start, end);
    // An invalid iterator is a failure only if the story has text.
    if (!runs.IsValid() && GetTextLength() > 0) return false;
    ustring key;
    for (ZuTextRun* run = runs.First(); run != nullptr && key.size() < kLimit; run = runs.Next()) {
        if (run->GetStart() >= end) break;
        ustring text;
        if (!GetRunKeyText(text, *run)) return false;
        // Only the part of the run inside the range counts for plain text.
        if (run->GetKind() == kZuRunText) {
            // For the range 5 to 12 and a run of 3 to 20, from is 2 and to is 9, which keeps seven
            // units.
            const int32_t from = std::max(start, run->GetStart()) - run->GetStart();
            const int32_t to = std::min(end, run->GetEnd()) - run->GetStart();
            if (to <= from) continue;
            text = ustring(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        }
        // The loop condition keeps key.size() below kLimit here, so the subtraction cannot wrap.
        // With 250 units collected, at most five more are added.
        key.append(text.substr(0, kLimit - key.size()));
    }
    NormalizeKeyForDD(key, dd);
    // The limit is applied again because normalisation works on the key after the first cut. The
    // copy writes no terminator; the zeros set at the start end the key.
    std::u16string_view(key).substr(0, kLimit).copy(tag.key, kLimit);
    return true;
}
