// Text runs and their iterators.
#include "framework/story/text_runs.h"

#include <algorithm>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/object_model.h"
#include "host/text/text_model.h"
#include "host/text/text_utils.h"

namespace {

// The strand comes back with a reference the caller must release, which is why holders pair this
// with ReleaseRef. A null model gives a null strand, so constructors can run without a story and
// leave it to IsValid to report the lack.
template <class T>
T* QueryStrandOf(const ITextModel* model, ClassID cls) {
    return model != nullptr ? static_cast<T*>(model->QueryStrand(cls, T::kIID)) : nullptr;
}

// Taking the pointer by reference lets it be cleared after the release, so a second call on the
// same member does nothing.
template <class T>
void ReleaseRef(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

// One stretch of an attribute strand as the half-open range [start, end) in host indexes. The
// style keeps its default value when OverridesAt fills the run, so such a run must not go to
// SameAttributes.
struct StrandRun {
    int32_t start = 0;
    int32_t end = 0;
    UID style;
    AttributeBossListRef list;
};

// Gets style and overrides at one index. The length counts from hostIndex and not from the run's
// start: asked at 12, a start of 10 and a length of 8 give the run 10 to 20.
StrandRun RunAt(const IAttributeStrand* strand, int32_t hostIndex) {
    StrandRun run;
    int32_t length = 0;
    run.style = strand->GetStyleUID(hostIndex, &length);
    TextIndex start = hostIndex;
    run.list = strand->GetOverrides(hostIndex, &start, &length);
    run.start = start;
    run.end = hostIndex + length;
    return run;
}

// The run's overrides and extent alone (the split class needs no style).
StrandRun OverridesAt(const IAttributeStrand* strand, int32_t hostIndex) {
    StrandRun run;
    int32_t length = 0;
    TextIndex start = hostIndex;
    run.list = strand->GetOverrides(hostIndex, &start, &length);
    run.start = start;
    run.end = hostIndex + length;
    return run;
}

// The units whose kind is not plain text by their value alone.
bool IsKindUnit(char16_t unit) { return unit < 0x1A ? unit >= 0x16 : (unit >= 0xFEFF && (unit == 0xFEFF || unit == 0xFFFC)); }

// The style is compared first, so the longer list comparison runs only for equal styles.
bool SameAttributes(const StrandRun& a, const StrandRun& b, IDataBase* db) {
    return a.style == b.style && AttributeListsEqual(a.list.get(), b.list.get(), db);
}

// Where a strand's attributes change, walking from a toward the limit (host indexes): the
// limit when nothing changes before it.
int32_t AttributeChange(const IAttributeStrand* strand, int32_t a, int32_t limit, IDataBase* db) {
    // Without a strand nothing can change, so the walk reports the limit.
    if (strand == nullptr) return limit;
    // The order of a and limit picks the direction. With runs 0-10 and 10-15 alike and 15-20
    // different, going from 3 toward 30 gives 15; going from 18 toward 0 also gives 15, the start
    // of the run that holds 17.
    if (a < limit) {
        const StrandRun first = RunAt(strand, a);
        for (int32_t at = first.end; at < limit;) {
            const StrandRun next = RunAt(strand, at);
            // A run that does not reach past at would keep the loop in place for ever, so it is
            // reported as a change. Comparing with the first run is enough, as the runs passed so
            // far all equalled it.
            if (next.end <= at || !SameAttributes(first, next, db)) return at;
            at = next.end;
        }
        return limit;
    }
    if (a <= limit) return limit;
    // Going backward, a is the exclusive end of the text still to be read, so the reference run is
    // the one holding a - 1.
    const StrandRun first = RunAt(strand, a - 1);
    for (int32_t at = first.start; at > limit;) {
        const StrandRun previous = RunAt(strand, at - 1);
        // The mirror of the forward guard: a previous run that does not start before at would stop
        // the walk from moving.
        if (previous.start >= at || !SameAttributes(first, previous, db)) return at;
        at = previous.start;
    }
    return limit;
}

// Where the value of one class changes on the character strand, forward from a.
int32_t ClassChange(const IAttributeStrand* strand, ClassID cls, int32_t a, int32_t limit) {
    // Also covers an empty stretch, so the strand is not read at or past the limit.
    if (strand == nullptr || a >= limit) return limit;
    const StrandRun first = OverridesAt(strand, a);
    // Stays null when the first run does not override the class, and that absence is then the
    // state the following runs are compared with.
    InterfacePtr<IPMUnknown> attribute(first.list ? first.list->QueryByClassID(cls, kIID_IUNKNOWN) : nullptr);
    for (int32_t at = first.end; at < limit;) {
        const StrandRun next = OverridesAt(strand, at);
        if (next.end <= at) return at;
        // With an override at the start, the stretch ends at the first run lacking that exact
        // attribute. Without one, it ends at the first run that overrides the class at all.
        // Changes in other classes or in the style do not end it.
        const bool differs = attribute ? !(next.list && next.list->ContainsExact(attribute.get()))
                                       : (next.list && next.list->ContainsAttribute(cls));
        if (differs) return at;
        at = next.end;
    }
    return limit;
}

// Mirror of ClassChange for a limit below a. The reference run holds a - 1, and the result is
// where the uniform stretch begins, or the limit.
int32_t ClassChangeBackward(const IAttributeStrand* strand, ClassID cls, int32_t a, int32_t limit) {
    if (strand == nullptr || a <= limit) return limit;
    const StrandRun first = OverridesAt(strand, a - 1);
    InterfacePtr<IPMUnknown> attribute(first.list ? first.list->QueryByClassID(cls, kIID_IUNKNOWN) : nullptr);
    for (int32_t at = first.start; at > limit;) {
        const StrandRun previous = OverridesAt(strand, at - 1);
        if (previous.start >= at) return at;
        const bool differs = attribute ? !(previous.list && previous.list->ContainsExact(attribute.get()))
                                       : (previous.list && previous.list->ContainsAttribute(cls));
        if (differs) return at;
        at = previous.start;
    }
    return limit;
}

}  // namespace

// ---- Agents and runs ----

K2TextRunAttrAgent::K2TextRunAttrAgent(const ITextModel* model, ClassID strandClass)
    : strand_(QueryStrandOf<IAttributeStrand>(model, strandClass)) {}

// Gives back the reference that the constructor got from the strand query.
K2TextRunAttrAgent::~K2TextRunAttrAgent() { ReleaseRef(strand_); }

// Takes a host index, so callers add the story's base to their own position. Style and overrides
// are read together and stay until the next move; without a strand the earlier values remain.
void K2TextRunAttrAgent::MoveTo(int32_t hostIndex) {
    if (strand_ == nullptr) return;
    int32_t length = 0;
    style_ = strand_->GetStyleUID(hostIndex, &length);
    TextIndex start = 0;
    list_ = strand_->GetOverrides(hostIndex, &start, &length);
}

// The run keeps its story alive by a reference of its own, released in the destructor. A null
// story is accepted here, but the SetRange overrides of the derived runs need a real one.
ZuBaseTextRun::ZuBaseTextRun(ZuStory* story) : story_(story) {
    if (story_ != nullptr) story_->AddRef();
}

ZuBaseTextRun::~ZuBaseTextRun() {
    if (story_ != nullptr) story_->Release();
}

void ZuBaseTextRun::SetRange(int32_t start, int32_t end, int32_t kind) {
    start_ = start;
    end_ = end;
    kind_ = kind;
}

// Empty runs, such as the start and end of a span, give an empty string and true. The string is
// first sized for the whole range and then cut to the units really read, so it can come out
// shorter than the range.
bool ZuBaseTextRun::GetText(ustring& text) const {
    const int32_t count = std::max(end_ - start_, 0);
    try {
        text.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int32_t read = story_ != nullptr && count > 0 ? story_->ReadText(start_, end_, text.data(), count) : 0;
    text.resize(static_cast<std::size_t>(read));
    return true;
}

UID ZuBaseTextRun::GetAnchoredItemUID() const {
    if (story_ == nullptr || story_->GetTextModel() == nullptr) return kInvalidUID;
    // A span end run lies just past its span, so the owner is looked up one unit earlier: for a
    // span 5 to 9 the run sits at 9 and the lookup is made at 8. The clamp keeps that index from
    // going below the story's start.
    const int32_t at = kind_ == kZuRunSpanStart ? start_ : (kind_ == kZuRunSpanEnd ? std::max(start_ - 1, 0) : end_);
    InterfacePtr<IOwnedTextUtils> utils(static_cast<IOwnedTextUtils*>(UtilsBoss::QueryUtils(IOwnedTextUtils::kIID)));
    InterfacePtr<IOwnedTextSpan> span(utils ? utils->QuerySpanAt(story_->GetTextModel(), story_->GetBase() + at) : nullptr);
    return span ? span->GetOwnerRef().GetUID() : kInvalidUID;
}

// Base classes are built before members, so the attribute manager receives the address of an agent
// that does not exist yet. It may store the pointer but must not use it during construction.
ZuPAttrRun::ZuPAttrRun(ZuStory* story)
    : ZuBaseTextRun(story), ZuParagraphAttributeMgr(story != nullptr ? story->GetDocument() : nullptr, &agent_),
      agent_(story != nullptr ? story->GetTextModel() : nullptr, kParaAttrStrandBoss) {}

ZuPAttrRun::~ZuPAttrRun() = default;

// The attributes are those at the run's first unit, which stand for the whole run because the
// iterator cuts where they change. Caches are cleared after the agent has moved, or they would
// still answer for the previous position.
void ZuPAttrRun::SetRange(int32_t start, int32_t end, int32_t kind) {
    ZuBaseTextRun::SetRange(start, end, kind);
    agent_.MoveTo(story_->GetBase() + start);
    ClearCaches();
}

// Same construction order as ZuPAttrRun, with the agent on the character strand.
ZuCAttrRun::ZuCAttrRun(ZuStory* story)
    : ZuBaseTextRun(story), ZuCharacterAttributeMgr(story != nullptr ? story->GetDocument() : nullptr, &agent_),
      agent_(story != nullptr ? story->GetTextModel() : nullptr, kCharAttrStrandBoss) {}

ZuCAttrRun::~ZuCAttrRun() = default;

// Moves the character agent along with the range; the caches must go each time for the same reason
// as in ZuPAttrRun.
void ZuCAttrRun::SetRange(int32_t start, int32_t end, int32_t kind) {
    ZuBaseTextRun::SetRange(start, end, kind);
    agent_.MoveTo(story_->GetBase() + start);
    ClearCaches();
}

// Holds one agent for each strand, and both addresses go to the manager before the agents are
// built.
ZuTextRun::ZuTextRun(ZuStory* story)
    : ZuBaseTextRun(story),
      ZuTextAttributeMgr(story != nullptr ? story->GetDocument() : nullptr, &paragraphAgent_, &characterAgent_),
      paragraphAgent_(story != nullptr ? story->GetTextModel() : nullptr, kParaAttrStrandBoss),
      characterAgent_(story != nullptr ? story->GetTextModel() : nullptr, kCharAttrStrandBoss) {}

ZuTextRun::~ZuTextRun() = default;

// Both agents must move together, since the two halves of the manager describe the same position.
// Each half has a face cache of its own to drop.
void ZuTextRun::SetRange(int32_t start, int32_t end, int32_t kind) {
    ZuBaseTextRun::SetRange(start, end, kind);
    paragraphAgent_.MoveTo(story_->GetBase() + start);
    characterAgent_.MoveTo(story_->GetBase() + start);
    ParagraphHalf().InvalidateFaceCache();
    CharacterHalf().InvalidateFaceCache();
}

// ---- ZuTextRunIterator ----

ZuTextRunIterator::ZuTextRunIterator(ZuStory* story, int32_t start, int32_t end) {
    const int32_t last = story != nullptr ? std::min(end, story->GetTextLength()) : 0;
    // The inner max keeps the upper bound of the clamp from falling below the lower one when end
    // is negative. In a story of 50 units, a start of 40 and an end of 100 give 40 to 50.
    Init(story, std::clamp(start, 0, std::max(last, 0)), last, false, kInvalidClass);
}

ZuTextRunIterator::ZuTextRunIterator(ZuStory* story, int32_t start, bool forward, ClassID splitClass) {
    const int32_t last = story != nullptr ? story->GetTextLength() : 0;
    const int32_t from = std::clamp(start, 0, std::max(last, 0));
    // The -1 is a filler for the backward walk, which stops at index 0 and does not read the
    // range's last index.
    Init(story, from, forward ? last : -1, !forward, splitClass);
}

// Only gathers references and bounds; no text is read until First. That leaves ZuCAttrRunIterator
// time to switch paragraph breaks off after construction.
void ZuTextRunIterator::Init(ZuStory* story, int32_t start, int32_t last, bool backward, ClassID splitClass) {
    run_ = new ZuTextRun(story);
    model_ = story != nullptr ? story->GetTextModel() : nullptr;
    if (model_ != nullptr) model_->AddRef();
    textStrand_ = QueryStrandOf<ITextStrand>(model_, kTextStrandBoss);
    ownedStrand_ = QueryStrandOf<IOwnedItemStrand>(model_, kOwnedItemStrandBoss);
    paragraphs_ = QueryStrandOf<IAttributeStrand>(model_, kParaAttrStrandBoss);
    characters_ = QueryStrandOf<IAttributeStrand>(model_, kCharAttrStrandBoss);
    base_ = story != nullptr ? story->GetBase() : 0;
    rangeStart_ = start;
    rangeLast_ = last;
    backward_ = backward;
    splitClass_ = splitClass;
}

// The strands are released before the model they were queried from.
ZuTextRunIterator::~ZuTextRunIterator() {
    delete run_;
    ReleaseRef(textStrand_);
    ReleaseRef(ownedStrand_);
    ReleaseRef(paragraphs_);
    ReleaseRef(characters_);
    ReleaseRef(model_);
}

// The owned-item strand is not required: without it KindAt treats table units as lone ones and
// U+FEFF as text.
bool ZuTextRunIterator::IsValid() const { return run_ != nullptr && run_->IsValid() && textStrand_ != nullptr; }

// Places an empty run at the range's start, since Next continues from the end of the last run, or
// from its start when going backward. Setting the break to the same index makes the first step
// compute real breaks in either direction. Calling it again restarts the walk.
ZuTextRun* ZuTextRunIterator::First() {
    nextBreak_ = nextParagraphChange_ = nextCharacterChange_ = rangeStart_;
    ownedItemEnd_ = -1;
    ownedItemFlag_ = 0;
    run_->SetOwnedItemFlag(0);
    run_->SetRange(rangeStart_, rangeStart_, kZuRunLoneTableUnit);
    return Next();
}

ZuTextRun* ZuTextRunIterator::Next() {
    if (!IsValid()) return nullptr;
    return backward_ ? NextBackward() : NextForward();
}

// The unit alone settles most kinds. For 0x16, 0x17 and U+FEFF the owned-item strand decides
// whether something is anchored at that index, so these cost a lookup.
int32_t ZuTextRunIterator::KindAt(int32_t index, char16_t unit) const {
    switch (unit) {
        case 0xFFFC: return kZuRunObject;
        case 0x18: return kZuRunUnit18;
        case 0x19: return kZuRunUnit19;
        case 0x16:
        case 0x17:
            return ownedStrand_ != nullptr && ownedStrand_->GetOwnedUID(base_ + index, kTableFrameBoss) != kInvalidUID
                       ? kZuRunTable
                       : kZuRunLoneTableUnit;
        case 0xFEFF:
            return ownedStrand_ != nullptr && ownedStrand_->GetOwnedUID(base_ + index, kHyperlinkTextMarkerBoss) != kInvalidUID
                       ? kZuRunHyperlinkMarker
                       : kZuRunText;
        default: return kZuRunText;
    }
}

// Looks for a span at the index, else for the earliest one up to the next break. A later span only
// shortens the break to its start, so the walk stops there and finds it on the next call. A span
// already begun opens at once and sets ownedItemEnd_, which is how NextForward tells the cases
// apart.
void ZuTextRunIterator::FindSpan(int32_t at) {
    InterfacePtr<IOwnedTextUtils> utils(static_cast<IOwnedTextUtils*>(UtilsBoss::QueryUtils(IOwnedTextUtils::kIID)));
    if (!utils) return;
    // A span whose units were all deleted holds no text: passed over, it would be met again
    // at the same index for ever.
    InterfacePtr<IOwnedTextSpan> span(utils->QuerySpanAt(model_, base_ + at));
    if (span && span->GetLength() <= 0) span = InterfacePtr<IOwnedTextSpan>();
    if (!span) {
        std::vector<InterfacePtr<IOwnedTextSpan>> spans;
        utils->CollectSpans(model_, base_ + at, base_ + nextBreak_, &spans);
        // The collected spans are not assumed to be sorted, so the smallest start is searched for,
        // leaving out spans without text.
        for (InterfacePtr<IOwnedTextSpan>& candidate : spans)
            if (candidate->GetLength() > 0 && (!span || candidate->GetStart() < span->GetStart()))
                span = std::move(candidate);
    }
    if (!span) return;
    const int32_t start = span->GetStart() - base_;
    if (start > at) {
        nextBreak_ = std::min(nextBreak_, start);
        return;
    }
    // The end is counted from the span's true start, which may lie before the index when the range
    // begins inside a span, and is cut to the range so that the end run is still reached.
    ownedItemEnd_ = std::min(start + span->GetLength(), rangeLast_);
    InterfacePtr<IOwnedTextSpanFlag> flag(span, IOwnedTextSpanFlag::kIID);
    // Gives 1 for a span whose flag is missing or off and 3 when it is on; 0 is left to mean no
    // span.
    ownedItemFlag_ = (flag && flag->GetFlag() ? 1 : 0) * 2 + 1;
    run_->SetOwnedItemFlag(ownedItemFlag_);
}

// Continues from the end of the last run. A span gives an empty start run, then its contents, then
// an empty end run; the empty runs do not advance the position, so the state in ownedItemEnd_ is
// what moves the walk on.
ZuTextRun* ZuTextRunIterator::NextForward() {
    const int32_t a = run_->GetEnd();
    IDataBase* db = model_ != nullptr ? ::GetDataBase(model_) : nullptr;
    // Tested before the range's end, so a span that closes exactly there still gets its end run.
    // Resetting the value keeps the same end from being reported twice.
    if (a == ownedItemEnd_) {
        ownedItemEnd_ = -1;
        run_->SetRange(a, a, kZuRunSpanEnd);
        return run_;
    }
    if (a >= rangeLast_) return nullptr;
    if (a >= nextBreak_) {
        const int32_t limit = base_ + rangeLast_;
        // Paragraph and character changes are remembered separately. When a span or the other
        // strand caused the break, a change still ahead remains valid and its strand is not walked
        // again.
        if (withParagraphs_ && a >= nextParagraphChange_)
            nextParagraphChange_ = AttributeChange(paragraphs_, base_ + a, limit, db) - base_;
        if (a >= nextCharacterChange_) {
            nextCharacterChange_ = (splitClass_ != kInvalidClass ? ClassChange(characters_, splitClass_, base_ + a, limit)
                                                                  : AttributeChange(characters_, base_ + a, limit, db)) -
                                   base_;
        }
        nextBreak_ = withParagraphs_ ? std::min(nextParagraphChange_, nextCharacterChange_) : nextCharacterChange_;
        if (ownedItemEnd_ < 0) {
            FindSpan(a);
            if (ownedItemEnd_ >= 0) {
                nextBreak_ = std::min(nextBreak_, ownedItemEnd_);
                run_->SetRange(a, a, kZuRunSpanStart);
                return run_;
            }
            ownedItemFlag_ = 0;
            run_->SetOwnedItemFlag(0);
        }
    }
    // The break may have been recomputed inside an open span, so it is cut back to the span's end.
    if (ownedItemEnd_ >= 0 && ownedItemEnd_ < nextBreak_) nextBreak_ = ownedItemEnd_;
    // Build the run from a.
    int32_t chunkLength = 0;
    const char16_t* chunk = textStrand_->GetChunk(base_ + a, &chunkLength);
    if (chunk == nullptr || chunkLength < 1) return nullptr;
    const int32_t kind = KindAt(a, chunk[0]);
    // A run takes at least its first unit, so each step that reads text makes progress.
    int32_t end = a + 1;
    if (kind != kZuRunObject && kind != kZuRunLoneTableUnit) {
        int32_t chunkStart = a;
        while (end < nextBreak_) {
            // The strand hands out text in chunks, so a run crossing a chunk's edge needs the next
            // one. If none comes, the run ends with what was gathered.
            if (end - chunkStart >= chunkLength) {
                chunk = textStrand_->GetChunk(base_ + end, &chunkLength);
                chunkStart = end;
                if (chunk == nullptr || chunkLength < 1) break;
            }
            if (kind == kZuRunText) {
                // Ordinary units need no look at the owned-item strand: skip them in one scan.
                const char16_t* p = chunk + (end - chunkStart);
                const char16_t* stop = chunk + (std::min(nextBreak_, chunkStart + chunkLength) - chunkStart);
                while (p < stop && !IsKindUnit(*p)) ++p;
                end = chunkStart + static_cast<int32_t>(p - chunk);
                // The scan ended at the break or at the chunk's edge; the loop condition and the
                // chunk check above sort out which.
                if (p == stop) continue;
            }
            const char16_t unit = chunk[end - chunkStart];
            const int32_t next = KindAt(end, unit);
            // A unit holding a table takes in the following table units that hold none, up to the
            // next table. Table, empty, empty, table gives one run of three units and a new run at
            // the fourth.
            if (kind == kZuRunTable ? next != kZuRunLoneTableUnit : next != kind) break;
            ++end;
        }
    }
    run_->SetRange(a, end, kind);
    return run_;
}

// Walks from the start of the last run toward index 0. Spans are not looked up in this direction,
// so no start or end runs appear and the owned-item flag stays 0.
ZuTextRun* ZuTextRunIterator::NextBackward() {
    const int32_t e = run_->GetStart();
    if (e <= 0) return nullptr;
    IDataBase* db = model_ != nullptr ? ::GetDataBase(model_) : nullptr;
    if (nextBreak_ >= e) {
        const int32_t paragraph = AttributeChange(paragraphs_, base_ + e, base_, db) - base_;
        const int32_t character = (splitClass_ != kInvalidClass ? ClassChangeBackward(characters_, splitClass_, base_ + e, base_)
                                                                 : AttributeChange(characters_, base_ + e, base_, db)) -
                                  base_;
        // Both changes lie at or before e, and the larger is the nearer one, where the run must
        // stop.
        nextBreak_ = std::max(paragraph, character);
    }
    const auto unitAt = [this](int32_t index) {
        int32_t length = 0;
        const char16_t* chunk = textStrand_->GetChunk(base_ + index, &length);
        return chunk != nullptr && length > 0 ? chunk[0] : char16_t(0);
    };
    // One character back: a surrogate pair steps as one.
    const auto stepBack = [&](int32_t index) {
        // Testing index >= 2 first keeps the lookup of the high surrogate inside the story.
        if (index >= 2 && unitAt(index - 1) >= 0xDC00 && unitAt(index - 1) <= 0xDFFF && unitAt(index - 2) >= 0xD800 &&
            unitAt(index - 2) <= 0xDBFF)
            return index - 2;
        return index - 1;
    };
    int32_t start = stepBack(e);
    const int32_t kind = KindAt(start, unitAt(start));
    // A table unit also stands alone here: the empty units after it have already been returned one
    // by one, so there is nothing to join.
    if (kind != kZuRunObject && kind != kZuRunLoneTableUnit && kind != kZuRunTable) {
        while (start > nextBreak_) {
            const int32_t before = stepBack(start);
            if (before < nextBreak_ || KindAt(before, unitAt(before)) != kind) break;
            start = before;
        }
    }
    run_->SetRange(start, e, kind);
    return run_;
}

// ---- ZuCAttrRunIterator ----

ZuCAttrRunIterator::ZuCAttrRunIterator(ZuStory* story, int32_t start, int32_t end)
    : inner_(story, start, end), run_(new ZuCAttrRun(story)) {
    // Paragraph changes no longer cut the runs, while spans and special units still do.
    inner_.withParagraphs_ = false;
}

ZuCAttrRunIterator::~ZuCAttrRunIterator() { delete run_; }

bool ZuCAttrRunIterator::IsValid() const { return inner_.textStrand_ != nullptr && run_->IsValid(); }

// The inner iterator does the cutting, and its range, kind and flag are copied to the run handed
// out. SetRange then moves that run's own character agent.
ZuCAttrRun* ZuCAttrRunIterator::First() {
    const ZuTextRun* run = inner_.First();
    if (run == nullptr) return nullptr;
    run_->SetOwnedItemFlag(run->GetOwnedItemFlag());
    run_->SetRange(run->GetStart(), run->GetEnd(), run->GetKind());
    return run_;
}

ZuCAttrRun* ZuCAttrRunIterator::Next() {
    const ZuTextRun* run = inner_.Next();
    if (run == nullptr) return nullptr;
    run_->SetOwnedItemFlag(run->GetOwnedItemFlag());
    run_->SetRange(run->GetStart(), run->GetEnd(), run->GetKind());
    return run_;
}

// ---- ZuPAttrRunIterator ----

ZuPAttrRunIterator::ZuPAttrRunIterator(ZuStory* story, int32_t start, int32_t end, int32_t mode)
    : run_(new ZuPAttrRun(story)), mode_(mode) {
    const ITextModel* model = story != nullptr ? story->GetTextModel() : nullptr;
    paragraphs_ = QueryStrandOf<IAttributeStrand>(model, kParaAttrStrandBoss);
    rangeLast_ = story != nullptr ? std::min(end, story->GetTextLength()) : 0;
    rangeStart_ = std::clamp(start, 0, std::max(rangeLast_, 0));
}

ZuPAttrRunIterator::~ZuPAttrRunIterator() {
    delete run_;
    ReleaseRef(paragraphs_);
}

bool ZuPAttrRunIterator::IsValid() const { return run_->IsValid() && paragraphs_ != nullptr; }

ZuPAttrRun* ZuPAttrRunIterator::First() {
    run_->SetRange(rangeStart_, rangeStart_, kZuRunText);
    return Next();
}

// Covers the range without gaps. In mode 1, with paragraphs 0-20 and 20-45 and the range 5 to 30,
// the runs are 5-20 and 20-30, so the first and last may be parts of paragraphs.
ZuPAttrRun* ZuPAttrRunIterator::Next() {
    const int32_t a = run_->GetEnd();
    if (a >= rangeLast_ || !IsValid()) return nullptr;
    ZuStory* story = run_->GetStory();
    int32_t end = rangeLast_;
    if (mode_ == 1) {
        end = std::min(story->GetParagraphRange(a).second, rangeLast_);
    } else {
        const int32_t base = story->GetBase();
        end = AttributeChange(paragraphs_, base + a, base + rangeLast_, ::GetDataBase(story->GetTextModel())) - base;
    }
    // A run that does not advance would be returned for ever, so the walk ends instead.
    if (end <= a) return nullptr;
    // Special units are not separated here, so the kind is text whatever the run holds.
    run_->SetRange(a, end, kZuRunText);
    return run_;
}
