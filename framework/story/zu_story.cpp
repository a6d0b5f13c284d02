// Stories: construction over a text model or a story UID, the range, reading text and
// paragraphs, and the strand agents.
#include "framework/story/zu_story.h"

#include <algorithm>

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/object_model.h"
#include "host/resources/fonts.h"
#include "host/select/text_focus.h"
#include "host/text/text_model.h"
#include "host/text/text_utils.h"

namespace {

constexpr int16_t kSpecialCodeMask = 0xFF;

IDataBase* DataBaseOf(const ITextModel* model) { return model != nullptr ? ::GetDataBase(model) : nullptr; }

// A null model or a strand the model lacks gives an empty pointer, so callers test the pointer
// alone. The pointer takes over the reference that the model's query returned.
template <class T>
InterfacePtr<T> QueryStrand(const ITextModel* model, ClassID cls) {
    return InterfacePtr<T>(model != nullptr ? static_cast<T*>(model->QueryStrand(cls, T::kIID)) : nullptr);
}

}  // namespace

// ---- K2StrandAgent ----

K2StrandAgent::K2StrandAgent(ITextModel* model, ClassID strandClass) : model_(model), strandClass_(strandClass) {
    // The agent's own reference lets it outlast the story's: the story's destructor releases the
    // model before it deletes the agents.
    if (model_ != nullptr) model_->AddRef();
}

K2StrandAgent::~K2StrandAgent() {
    if (model_ != nullptr) model_->Release();
}

void K2StrandAgent::LoadAt(int32_t hostIndex) {
    InterfacePtr<IAttributeStrand> strand = QueryStrand<IAttributeStrand>(model_, strandClass_);
    // Without the strand the agent keeps the style and overrides it had.
    if (!strand) return;
    int32_t length = 0;
    UID style = strand->GetStyleUID(hostIndex, &length);
    // SetStyle answers the style it was given.
    (void)SetStyle(&style);
    // The overrides of the previous index must go before the merge, which adds to what is there;
    // otherwise they would survive into the new position.
    ClearOverrides();
    TextIndex runStart = 0;
    const AttributeBossListRef run = strand->GetOverrides(hostIndex, &runStart, &length);
    MergeAttributes(run.get());
}

// ---- ZuBaseStory ----

ZuBaseStory::ZuBaseStory(ZuDocument* document) : noDocument_(document == nullptr ? 1 : 0), document_(document) {
    if (document_ != nullptr) document_->AddRef();
}

ZuBaseStory::~ZuBaseStory() {
    if (document_ != nullptr) document_->Release();
}

// ---- ZuStory: construction ----

ZuStory::ZuStory(ZuDocument* document, ITextModel* model, const RangeData* range)
    : ZuBaseStory(document), K2StoryAttributeMgr(document, nullptr, nullptr), model_(model) {
    if (model_ != nullptr) model_->AddRef();
    // The range and base must stand before the agents are made, because their first load reads
    // both.
    InitRange(range);
    CreateStrandAgents();
}

ZuStory::ZuStory(ZuDocument* document, UID story, const RangeData* range)
    : ZuBaseStory(document), K2StoryAttributeMgr(document, nullptr, nullptr) {
    IDataBase* db = document != nullptr ? document->GetDataBase() : nullptr;
    // The query's reference passes to model_ here, so there is no AddRef as in the other
    // constructor; the destructor releases it either way. A null document leaves a story without a
    // model.
    model_ = db != nullptr ? InterfacePtr<ITextModel>(db, story).forget() : nullptr;
    InitRange(range);
    CreateStrandAgents();
}

ZuStory::~ZuStory() {
    if (model_ != nullptr) model_->Release();
    // The managers borrow the agents; they let them go first.
    ParagraphHalf().SetAttributeSet(nullptr);
    CharacterHalf().SetAttributeSet(nullptr);
    delete characterAgent_;
    delete paragraphAgent_;
}

void ZuStory::InitRange(const RangeData* range) {
    RangeData r = range != nullptr ? *range : RangeData{};
    if (range == nullptr) {
        InterfacePtr<ITextFocus> focus(static_cast<ITextFocus*>(QueryTextFocus()));
        if (focus) r = focus->GetRange();
    }
    if (model_ != nullptr) {
        TextIndex threadStart = -1;
        const int32_t length = model_->GetThreadSpan(r.start, &threadStart);
        // A thread start still at -1 counts as base 0, so story-relative and host indexes then
        // coincide.
        base_ = std::max(threadStart, 0);
        if (length - 1 < r.end - r.start) {
            r.end = r.start + std::max(length - 1, 0);
            r.Check();
        }
    }
    // From host to story-relative: with the base at 100, a host range of 105 to 110 is stored as 5
    // to 10. Without a model the base is 0 and the range is stored as given.
    range_ = {r.start - base_, r.end - base_};
}

void ZuStory::CreateStrandAgents() {
    if (model_ == nullptr) return;
    paragraphAgent_ = new K2StrandAgent(model_, kParaAttrStrandBoss);
    characterAgent_ = new K2StrandAgent(model_, kCharAttrStrandBoss);
    // Both halves get their sets before the reload, which fills the agents and then drops the
    // faces the halves have cached.
    ParagraphHalf().SetAttributeSet(paragraphAgent_);
    CharacterHalf().SetAttributeSet(characterAgent_);
    ReloadAttributes(true);
}

// ---- Range ----

void ZuStory::AdjustForLengthChange(int32_t index, int32_t delta) {
    auto& [start, end] = range_;
    if (delta > 0) {
        // An insertion at the start pushes the range along, one strictly inside widens it, and one
        // at the end leaves it alone. With range 5 to 10 and 3 units inserted, index 5 gives 8 to
        // 13, index 7 gives 5 to 13 and index 10 changes nothing.
        if (start >= index) {
            start += delta;
            end += delta;
        } else if (index < end) {
            end += delta;
        }
        return;
    }
    if (delta == 0) return;
    const int32_t from = index;
    // The delta is negative here, so the deleted units are [from, to).
    const int32_t to = index - delta;
    bool movedStart = false;
    if (start >= to) {
        start += delta;
        end += delta;
    } else if (from < end) {
        // What survives of the range closes up at the deletion point. From range 5 to 10, deleting
        // 3 to 7 leaves 3 to 6, while deleting 7 to 12 leaves 5 to 7.
        if (from < start) {
            start = from;
            movedStart = true;
        }
        end = to < end ? end + delta : from;
    }
    // Only a deletion that swallowed the old start puts other text there; a plain shift keeps the
    // same text at the start and needs no reload.
    if (movedStart) ReloadAttributes(true);
}

void ZuStory::AdjustForReplace(int32_t index, int32_t oldLength, int32_t newLength, bool keepRange) {
    auto& [start, end] = range_;
    // A range wholly behind the replaced text shifts by the difference in length: range 5 to 10
    // becomes 7 to 12 when 2 units at index 2 become 4.
    if (start >= index + oldLength) {
        start += newLength - oldLength;
        end += newLength - oldLength;
    } else if (index < end) {
        // An overlapping range collapses behind the new text: range 5 to 10 becomes 11 to 11 when
        // 2 units at index 7 become 4. SetRange also reloads the attributes.
        SetRange(index + newLength, index + newLength, false);
    } else if (!keepRange) {
        ReloadAttributes(true);
    }
}

// Changes the stored range alone, without reloading attributes or moving the focus. Replacing 2 to
// 4 by 5 units moves range 5 to 10 to 8 to 13 and answers false, as does a replacement that begins
// at or after the range's end.
bool ZuStory::AdjustRangeForReplace(int32_t from, int32_t to, int32_t newLength) {
    auto& [start, end] = range_;
    if (start >= to) {
        start += from + newLength - to;
        end += from + newLength - to;
        return false;
    }
    if (from >= end) return false;
    start = end = from + newLength;
    return true;
}

void ZuStory::ReloadAttributes(bool flag) {
    if (!flag) return;
    ResetToDefaultStyles();
    // The two agents are made together, so testing one covers both.
    if (paragraphAgent_ == nullptr) return;
    // The effective start is story-relative, while the strands are read at host indexes.
    const int32_t at = base_ + GetEffectiveStart();
    paragraphAgent_->LoadAt(at);
    characterAgent_->LoadAt(at);
    ParagraphHalf().InvalidateFaceCache();
    CharacterHalf().InvalidateFaceCache();
}

// ---- Reading ----

int32_t ZuStory::GetTextLength() {
    // Pending hyperlinks can rewrite text in the story, so they are worked off before the length
    // is measured.
    FinishEdits(19);
    if (model_ == nullptr) return 0;
    TextIndex threadStart = -1;
    return std::max(model_->GetThreadSpan(base_, &threadStart) - 1, 0);
}

void ZuStory::GetRangeAndLength(int32_t& start, int32_t& end, int32_t& length) {
    start = range_.first;
    end = range_.second;
    length = GetTextLength();
}

int32_t ZuStory::GetEffectiveStart() {
    const auto [start, end] = range_;
    if (start != end || start <= 0) return start;
    // An empty range inside a paragraph takes its attributes from the unit before it, but at a
    // paragraph start that unit belongs to the previous paragraph. With a paragraph at 6 to 12,
    // index 9 gives 8 and index 6 gives 6.
    return GetParagraphRange(start).first == start ? start : start - 1;
}

void ZuStory::GetEffectiveRange(int32_t& start, int32_t& end, int32_t mode) {
    start = range_.first;
    end = range_.second;
    if (mode == 1 && start == end) start = end = GetEffectiveStart();
}

std::pair<int32_t, int32_t> ZuStory::GetParagraphRange(int32_t index) const {
    InterfacePtr<IParagraphAccess> paragraphs(model_, IParagraphAccess::kIID);
    if (!paragraphs) return {0, 0};
    int32_t length = 0;
    const TextIndex start = paragraphs->GetParagraphExtent(base_ + index, &length);
    if (start < 0) return {0, 0};
    // With base 100, a paragraph at host index 105 of 8 units comes back as 5 to 13.
    return {start - base_, start - base_ + length};
}

ZuInlineItem ZuStory::GetInlineItemAt(int32_t index) const {
    InterfacePtr<IOwnedItemStrand> owned = QueryStrand<IOwnedItemStrand>(model_, kOwnedItemStrandBoss);
    UID uid;
    if (owned) {
        uid = owned->GetOwnedUID(base_ + index, kInlineBoss);
        if (uid == kInvalidUID) uid = owned->GetOwnedUID(base_ + index, kTableFrameBoss);
    }
    return ZuInlineItem(GetDocument(), uid);
}

IPMUnknown* ZuStory::GetParagraphAttribute(int32_t index, ClassID cls, PMIID iid) const {
    InterfacePtr<IParagraphAccess> paragraphs(model_, IParagraphAccess::kIID);
    if (!paragraphs) return nullptr;
    int32_t length = 0;
    const TextIndex start = paragraphs->GetParagraphExtent(base_ + index, &length);
    if (start < 0) return nullptr;
    int32_t run = 0;
    InterfacePtr<IPMUnknown> value(paragraphs->QueryAttributeRun(cls, iid, start, start + length, &run));
    // The run is counted from the paragraph's start, so one shorter than the paragraph means the
    // value changes within it: 9 of 12 units gives null, and the pointer drops its reference.
    return value && run >= length ? value.forget() : nullptr;
}

IPMUnknown* QueryFontAt(const ITextModel* model, int32_t hostIndex, int32_t* runLength) {
    if (runLength != nullptr) *runLength = 0;
    InterfacePtr<IParagraphAccess> paragraphs(model, IParagraphAccess::kIID);
    if (!paragraphs) return nullptr;
    int32_t styleRun = 0;
    int32_t familyRun = 0;
    InterfacePtr<ITextAttrString> style(static_cast<ITextAttrString*>(
        paragraphs->QueryAttributeRun(kZuFontStyleAttr, ITextAttrString::kIID, hostIndex, hostIndex, &styleRun)));
    InterfacePtr<ITextAttrUID> family(static_cast<ITextAttrUID*>(
        paragraphs->QueryAttributeRun(kZuFontFamilyAttr, ITextAttrUID::kIID, hostIndex, hostIndex, &familyRun)));
    // The face holds only while both style and family do: runs of 4 and 10 units give 4. The
    // length is set even when no face can be returned.
    if (runLength != nullptr) *runLength = std::min(styleRun, familyRun);
    if (!style || !family) return nullptr;
    InterfacePtr<IFontFamily> object(DataBaseOf(model), family->Get());
    return object ? object->QueryFace(style->Get(), 0, 0.7) : nullptr;
}

int32_t ZuStory::ReadText(int32_t start, int32_t end, char16_t* buffer, int32_t capacity) {
    FinishEdits(20);
    if (buffer == nullptr || capacity <= 0) return 0;
    InterfacePtr<ITextStrand> text = QueryStrand<ITextStrand>(model_, kTextStrandBoss);
    if (!text) return 0;
    InterfacePtr<ITextUtils> utils(static_cast<ITextUtils*>(UtilsBoss::QueryUtils(ITextUtils::kIID)));
    InterfacePtr<IPMUnknown> font;
    int32_t fontEnd = -1;  // the font is reused up to here (story-relative)
    int32_t stored = 0;
    while (stored < capacity && start < end) {
        int32_t chunkLength = 0;
        const char16_t* chunk = text->GetChunk(base_ + start, &chunkLength);
        // An empty chunk would never advance the start, so the loop ends here with what has been
        // copied.
        if (chunk == nullptr || chunkLength < 1) break;
        // The chunk may run past the requested end: from index 10, a chunk of 50 units with end 30
        // stops at 30.
        const int32_t stop = std::min(start + chunkLength, end);
        for (int32_t i = start; i < stop && stored < capacity; ++i) {
            char16_t unit = chunk[i - start];
            // Only units of Unicode's private use area can be special characters of a font; others
            // are copied without a font lookup.
            if (unit >= 0xE000 && unit <= 0xF8FF && utils) {
                if (i >= fontEnd) {
                    int32_t run = 0;
                    font.reset(QueryFontAt(model_, base_ + i, &run));
                    // At least one unit is covered even when the font query reports a run of 0, so
                    // the next special unit asks again.
                    fontEnd = i + std::max(run, 1);
                }
                int16_t code = 0;
                if (utils->CodeSpecialCharacter(&code, unit, font.get(), kSpecialCodeMask) && code != 0)
                    unit = utils->GetSpecialCharacterUnit(code, 0);
            }
            buffer[stored++] = unit;
        }
        // The start moves only after the whole chunk, since the loop above indexes the chunk
        // relative to it.
        start = stop;
    }
    // Half a surrogate pair is left out rather than handed on.
    if (stored == capacity && buffer[stored - 1] >= 0xD800 && buffer[stored - 1] <= 0xDBFF) --stored;
    // No terminating zero is written; the count alone tells where the text ends.
    return stored;
}
