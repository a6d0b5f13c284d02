// Making and editing stories: the rules of text_model.h over the strands of story_parts.h.
#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/object_model.h"
#include "host/text/composer_hooks.h"
#include "host/text/story_parts.h"
#include "host/text/text_model.h"
#include "host/text/text_styles.h"

using namespace story_parts;
using text_records::Run;

namespace {

// The list is a function-local static, built on first use, so a class can add its deleter during
// static initialisation whichever source file is initialised first.
std::vector<std::pair<ClassID, TextStories::OwnedItemDeleter>>& OwnedItemDeleters() {
    static std::vector<std::pair<ClassID, TextStories::OwnedItemDeleter>> deleters;
    return deleters;
}

}  // namespace

// An owned object goes with its unit; what it takes along (a marker's anchor) goes first.
void story_parts::DeleteOwnedItem(IDataBase* db, UID item) {
    // Deleters run in the order they were added, and more than one may match an item, since a base
    // class matches too. The UID is checked again before each one, because an earlier deleter may
    // already have deleted the item.
    ObjectModel* model = GetObjectModelInstance();
    for (const auto& [cls, deleter] : OwnedItemDeleters())
        if (model != nullptr && db->IsValidUID(item) && model->IsDerivedFrom(db->GetClass(item), cls)) deleter(db, item);
    // Only an object still there is deleted, which cannot fail.
    if (db->IsValidUID(item)) (void)db->DeleteUID(item);
}

namespace {

// The thread an edit of [at, at + length) lies in.
struct Place {
    // Filled by Find. The indexes describe the story before the edit and are not updated by it.
    StoryParts parts;
    TextIndex threadStart = 0;
    TextIndex threadEnd = 0;  // after its final return
};

// The story's parts and the thread of at, when [at, at + length) lies in it and, for text
// edits, leaves its final return.
bool Find(IDataBase* db, UID story, TextIndex at, int32_t length, bool textEdit, Place* place) {
    // An edit has to stay within one thread. With a thread at 10 of length 5, threadEnd is 15: a
    // text edit may end at 14 at most, so text can go in just before the final return but not
    // after it, while an attribute edit may reach 15 and cover the return.
    place->parts = PartsOf(db, story);
    int32_t threadLength = 0;
    if (!place->parts || length < 0 ||
        !place->parts.model->FindThread(at, nullptr, &place->threadStart, &threadLength))
        return false;
    place->threadEnd = place->threadStart + threadLength;
    // Added in 64 bits, so a start and length near the int32_t limit give a large end that is
    // refused instead of a sum that wraps.
    const int64_t end = static_cast<int64_t>(at) + length;
    return textEdit ? end <= place->threadEnd - 1 : end <= place->threadEnd;
}

// Compares the added length with the room left instead of adding the two, which could overflow: a
// story of 2147483640 units has room for 7 more. Passing this check also makes the later casts of
// the text's size to int32_t lossless.
bool FitsLength(const StoryParts& parts, std::size_t added) {
    return added <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - parts.model->TotalLength());
}

// The run holding an index grows by n units.
void GrowRun(PersistAttributeStrand* strand, TextIndex at, int32_t n) {
    // The run is replaced over its old extent by a copy n units longer, so everything after it in
    // the strand moves up by n. When no run holds the index, the strand stays as it is.
    RunPos pos;
    if (!strand->Locate(at, &pos)) return;
    Run run = strand->RunAt(pos);
    const TextIndex end = pos.start + run.length;
    run.length += n;
    strand->ReplaceRuns(pos.start, end, {run});
}

// Spans move with an edit: the units of [at, at + removed) go, then inserted units come at at.
// A span keeps the units it still holds; units inserted inside it join it, at its start they
// come before it.
void MoveSpans(text_records::StoryRecord& r, TextIndex at, int32_t removed, int32_t inserted) {
    // Both ends go through the removal first, then the insertion. Removing 4 units at 3 turns the
    // span [5, 10) into [3, 6); a span wholly inside the removed units stays in the list with
    // length 0. Inserting 2 units into [5, 8) gives [7, 10) at 5, [5, 10) at 6, and no change at
    // 8. Starts keep their relative order, so the list stays sorted as AddOwnedSpan needs it.
    for (OwnedTextSpanData& span : r.spans) {
        TextIndex a = span.start, b = span.start + span.length;
        // An end before the removed units stays, one after them moves back by their number, and
        // one among them lands on at.
        const auto cut = [&](TextIndex x) { return x <= at ? x : x >= at + removed ? x - removed : at; };
        a = cut(a);
        b = cut(b);
        if (at <= a) {
            a += inserted;
            b += inserted;
        } else if (at < b) {
            b += inserted;
        }
        span.start = a;
        span.length = b - a;
    }
}

// The thread is found by adding up lengths as they were before this edit: with lengths {4, 3},
// index 4 belongs to the second thread. Text edits leave the final return in place, so at still
// falls inside the right thread.
void AddToThread(text_records::StoryRecord& r, TextIndex at, int32_t delta) {
    TextIndex from = 0;
    for (int32_t& length : r.threads) {
        if (at < from + length) {
            length += delta;
            return;
        }
        from += length;
    }
}

// Owned objects at [at, at + removed) are deleted, later ones move by the change of length.
void MoveOwned(const StoryParts& parts, TextIndex at, int32_t removed, int32_t inserted) {
    for (UID gone : parts.owned->Replace(at, removed, inserted - removed)) DeleteOwnedItem(parts.db, gone);
}

// Removes [from, to) from every strand: a removed return joins its paragraph with the next,
// and the joined paragraph takes the first one's attributes.
void RemoveUnits(const StoryParts& parts, TextIndex from, TextIndex to) {
    // The paragraph strand comes first because HasReturn and ParagraphEnd have to read the text
    // before its units go. All strands have to lose exactly n units, or their indexes stop
    // matching.
    const int32_t n = to - from;
    RunPos pos;
    if (parts.text->HasReturn(from, n) && parts.para->Locate(from, &pos)) {
        // The tail of the last paragraph touched, [to, paragraphEnd), is rewritten with the first
        // paragraph's attributes. With paragraphs [0, 5) and [5, 12), removing [3, 7) replaces the
        // 9 units of [3, 12) by a run of 5, so the strand shrinks by the 4 units removed.
        Run first = parts.para->RunAt(pos);
        const TextIndex paragraphEnd = parts.text->ParagraphEnd(to);
        first.length = paragraphEnd - to;
        parts.para->SplitAt(from);
        parts.para->SplitAt(paragraphEnd);
        parts.para->ReplaceRuns(from, paragraphEnd, {first});
    } else {
        // Without a return in the range the units all belong to one paragraph, so cutting them out
        // leaves no tail to rewrite.
        parts.para->SplitAt(from);
        parts.para->SplitAt(to);
        parts.para->ReplaceRuns(from, to, {});
    }
    parts.chars->SplitAt(from);
    parts.chars->SplitAt(to);
    parts.chars->ReplaceRuns(from, to, {});
    parts.text->Replace(from, n, u"");
    // The strand drops the objects of the removed units and moves the later ones back now; the
    // UIDs are kept so the objects themselves can be deleted last.
    const std::vector<UID> gone = parts.owned->Replace(from, n, -n);
    text_records::StoryRecord& r = parts.model->Change();
    MoveSpans(r, from, n, 0);
    AddToThread(r, from, -n);
    // Owned objects go once the story is whole again: a table takes its cells' threads along.
    for (UID item : gone) DeleteOwnedItem(parts.db, item);
    ComposerHooks::Damage(parts.db, ::GetUID(parts.model), from);
}

// Puts text at an index of the text strand, moving owned objects, spans and the thread; the
// attribute strands have grown by its length already.
void AddUnits(const StoryParts& parts, TextIndex at, std::u16string_view text) {
    // Callers grow the paragraph and character strands first, so when this returns all strands and
    // the thread lengths agree again. The size has passed FitsLength, so the cast keeps its value.
    const auto n = static_cast<int32_t>(text.size());
    parts.text->Replace(at, 0, text);
    MoveOwned(parts, at, 0, n);
    text_records::StoryRecord& r = parts.model->Change();
    MoveSpans(r, at, 0, n);
    AddToThread(r, at, n);
    ComposerHooks::Damage(parts.db, ::GetUID(parts.model), at);
}

// The runs of a range changed one by one; paragraph strands widen it to whole paragraphs.
template <class Change>
ErrorCode EditRuns(IDataBase* db, UID story, TextIndex at, int32_t length, ClassID strandClass, Change change) {
    // The final return may be part of the range, since it carries attributes like any other unit.
    // Each change in this file sets the style or overrides of a run and leaves its length alone,
    // because the strand has to stay as long as the text.
    Place place;
    if (!Find(db, story, at, length, false, &place)) return kFailure;
    const StoryParts& parts = place.parts;
    PersistAttributeStrand* strand = parts.Strand(strandClass);
    if (strand == nullptr) return kFailure;
    TextIndex from = at, to = at + length;
    if (strandClass == kParaAttrStrandBoss) {
        from = parts.text->ParagraphStart(at);
        // The end is taken from the last unit in the range, not the one after it. With paragraphs
        // [0, 5) and [5, 12), a range [2, 5) ends at ParagraphEnd(4), which is 5; asking at 5
        // would pull in the second paragraph. An empty range takes the paragraph holding at.
        to = parts.text->ParagraphEnd(length > 0 ? to - 1 : at);
    }
    // Only an empty range on the character strand gets here with nothing to do; a paragraph range
    // was widened to at least one paragraph.
    if (from >= to) return kSuccess;
    std::vector<Run> runs;
    for (const TextRunData& r : strand->RunsIn(from, to)) runs.push_back(change(Run{r.length, r.style, r.overrides}));
    strand->ReplaceRuns(from, to, std::move(runs));
    parts.model->Change();
    ComposerHooks::Damage(db, story, parts.text->ParagraphStart(from));
    return kSuccess;
}

// Any class but the character strand's counts as paragraph here. EditRuns and SetRunsAttributes
// still refuse a class for which the story has no strand.
TextStyleKind KindOfStrand(ClassID strand) {
    return strand == kCharAttrStrandBoss ? kCharacterStyleKind : kParagraphStyleKind;
}

// The story's pending insertion attributes. The story's length when they were set is kept too:
// a change of length that no edit here saw (undo, redo) leaves them stale, and they are dropped.
class PendingInsertAttributes final : public CPMUnknown<IPendingInsertAttributes> {
public:
    explicit PendingInsertAttributes(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Looking can drop the list: when the story's length differs from the one stored by
    // SetPending, the list is stale and null comes back with at set to -1. The pointer belongs to
    // this object and must be copied before Drop, as Insert does.
    const AttributeBossList* GetPending(TextIndex* at) const override {
        if (pending_ && StoryLength() != length_) pending_.reset();
        if (at != nullptr) *at = pending_ ? at_ : -1;
        return pending_.get();
    }
    void SetPending(TextIndex at, const AttributeBossList& list) override {
        // A second list at the same index is merged into the waiting one; a list at another index
        // starts afresh. Attributes set at 7 and then more at 7 are all kept, but setting some at
        // 9 discards those of 7. The GetPending call also clears a stale list, so nothing is
        // merged into it.
        if (GetPending(nullptr) == nullptr || at_ != at) pending_ = std::make_unique<AttributeBossList>();
        pending_->ApplyAttributes(&list);
        at_ = at;
        length_ = StoryLength();
    }
    void Drop() override { pending_.reset(); }

private:
    int32_t StoryLength() const {
        InterfacePtr<ITextModel> model(this, ITextModel::kIID);
        return model ? model->TotalLength() : -1;
    }
    // Mutable because the const GetPending discards a stale list. The index and length below mean
    // something only while this is set.
    mutable std::unique_ptr<AttributeBossList> pending_;
    TextIndex at_ = -1;
    int32_t length_ = -1;
};

// The one instance below exists for its constructor, which adds the pending attributes interface
// to the story boss during static initialisation.
struct PendingAddIn {
    PendingAddIn() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kTextStoryBoss, {{IPendingInsertAttributes::kIID, kPendingInsertAttributesImpl}}});
    }
};
const PendingAddIn gPendingAddIn;

InterfacePtr<IPendingInsertAttributes> PendingOf(IDataBase* db, UID story) {
    return InterfacePtr<IPendingInsertAttributes>(db, story, IPendingInsertAttributes::kIID);
}

// Any edit of a story but the insert that takes them drops its pending attributes.
void DropPending(IDataBase* db, UID story) {
    if (InterfacePtr<IPendingInsertAttributes> pending = PendingOf(db, story)) pending->Drop();
}
// An edit's result, the pending attributes dropped when it was done.
ErrorCode DroppingPending(IDataBase* db, UID story, ErrorCode result) {
    // A refused edit changed nothing, so the attributes waiting for the next insert stay.
    if (result == kSuccess) DropPending(db, story);
    return result;
}

}  // namespace

REGISTER_HOST_IMPLEMENTATION(PendingInsertAttributes, kPendingInsertAttributesImpl)

namespace TextStories {

UID NewStory(IDataBase* db) {
    // The default styles are looked up before any object is made, so a database without them gains
    // nothing from the call.
    const UID para = DefaultStyleOf(db, kParagraphStyleKind);
    const UID chars = DefaultStyleOf(db, kCharacterStyleKind);
    if (para == kInvalidUID || chars == kInvalidUID) return kInvalidUID;
    InterfacePtr<ITextModel> model(static_cast<ITextModel*>(CreateObject(db, kTextStoryBoss, ITextModel::kIID)));
    InterfacePtr<ITextStrand> text(static_cast<ITextStrand*>(CreateObject(db, kTextStrandBoss, ITextStrand::kIID)));
    InterfacePtr<IAttributeStrand> paraStrand(
        static_cast<IAttributeStrand*>(CreateObject(db, kParaAttrStrandBoss, IAttributeStrand::kIID)));
    InterfacePtr<IAttributeStrand> charStrand(
        static_cast<IAttributeStrand*>(CreateObject(db, kCharAttrStrandBoss, IAttributeStrand::kIID)));
    InterfacePtr<IOwnedItemStrand> owned(
        static_cast<IOwnedItemStrand*>(CreateObject(db, kOwnedItemStrandBoss, IOwnedItemStrand::kIID)));
    // Init and Change belong to the implementation classes, not to the interfaces, hence the
    // casts.
    auto* modelImpl = dynamic_cast<PersistTextModel*>(model.get());
    auto* textImpl = dynamic_cast<PersistTextStrand*>(text.get());
    auto* paraImpl = dynamic_cast<PersistAttributeStrand*>(paraStrand.get());
    auto* charImpl = dynamic_cast<PersistAttributeStrand*>(charStrand.get());
    if (modelImpl == nullptr || textImpl == nullptr || paraImpl == nullptr || charImpl == nullptr || !owned)
        return kInvalidUID;
    // A story starts as a single return: one unit of text, one run of length 1 in each attribute
    // strand and one thread of length 1. Every later edit keeps these totals equal.
    textImpl->Init(std::u16string(1, kTextChar_CR));
    const auto empty = std::make_shared<const AttributeBossList>();
    paraImpl->Init(kParaAttrStrandBoss, {Run{1, para, empty}});
    charImpl->Init(kCharAttrStrandBoss, {Run{1, chars, empty}});
    text_records::StoryRecord& r = modelImpl->Change();
    r.threads = {1};
    r.textStrand = ::GetUID(text);
    r.paraStrand = ::GetUID(paraStrand);
    r.charStrand = ::GetUID(charStrand);
    r.ownedStrand = ::GetUID(owned);
    const UID story = ::GetUID(model);
    // The story is listed only once its record names all four strands, so the list does not show a
    // half-made one.
    AddToStoryList(db, story);
    return story;
}

bool StoryHasFrames(IDataBase* db, UID story) { return ComposerHooks::FrameCount(db, story) > 0; }

ErrorCode DeleteStory(IDataBase* db, UID story) {
    const StoryParts parts = PartsOf(db, story);
    // A story still shown in frames is refused before anything is touched.
    if (!parts || StoryHasFrames(db, story)) return kFailure;
    // All UIDs are collected before the first deletion, as the strands that list them are deleted
    // too. Owned items have to come first, because DeleteOwnedItem is run below on the leading
    // entries.
    std::vector<UID> doomed;
    for (const auto& [at, item] : parts.owned->GetOwnedItems()) doomed.push_back(item);
    for (const auto& ref : parts.text->Blocks()) doomed.push_back(ref.block);
    for (const auto& ref : parts.para->Blocks()) doomed.push_back(ref.block);
    for (const auto& ref : parts.chars->Blocks()) doomed.push_back(ref.block);
    const text_records::StoryRecord& r = parts.model->Record();
    // Leaving the story list comes before the deletions, so a failure here leaves the story's
    // objects as they were.
    if (!RemoveFromStoryList(db, story)) return kFailure;
    doomed.insert(doomed.end(), {r.textStrand, r.paraStrand, r.charStrand, r.ownedStrand, story});
    for (std::size_t i = 0; i < parts.owned->GetOwnedItems().size(); ++i) DeleteOwnedItem(db, doomed[i]);
    // Owned items are already gone by now and are skipped by the validity check. The strands
    // follow their blocks and the story itself goes last.
    for (UID uid : doomed)
        if (db->IsValidUID(uid) && !db->DeleteUID(uid)) return kFailure;
    return kSuccess;
}

void AddOwnedItemDeleter(ClassID cls, OwnedItemDeleter deleter) { OwnedItemDeleters().emplace_back(cls, deleter); }

ErrorCode Insert(IDataBase* db, UID story, TextIndex at, std::u16string_view text) {
    Place place;
    // An index on the thread's final return is accepted, which is how text is added at the end of
    // a thread.
    if (!Find(db, story, at, 0, true, &place) || !FitsLength(place.parts, text.size())) return kFailure;
    // Inserting nothing returns before the pending attributes are looked at, so they keep waiting.
    if (text.empty()) return kSuccess;
    // Pending attributes at this index are taken, elsewhere dropped.
    InterfacePtr<IPendingInsertAttributes> pending = PendingOf(db, story);
    TextIndex pendingAt = -1;
    const AttributeBossList* waiting = pending ? pending->GetPending(&pendingAt) : nullptr;
    // A copy, because the Drop that follows destroys the list waiting points to.
    const AttributeBossList taken = waiting != nullptr && pendingAt == at ? *waiting : AttributeBossList();
    if (pending) pending->Drop();
    const StoryParts& parts = place.parts;
    const auto n = static_cast<int32_t>(text.size());
    // New characters take the attributes of the unit before them. At the start of a thread they
    // take those of the unit at the index instead, since the unit before belongs to another
    // thread: with threads {4, 3}, an insert at 4 grows the run holding 4, not the one holding 3.
    GrowRun(parts.chars, at > place.threadStart ? at - 1 : at, n);
    // Here the run holding the index itself grows, so text put at the start of a paragraph joins
    // that paragraph and not the one before it.
    GrowRun(parts.para, at, n);
    AddUnits(parts, at, text);
    // Pending attributes go on last, over the inherited overrides, once the n new units exist in
    // the strand.
    if (!taken.IsEmpty()) {
        const auto shared = std::make_shared<const AttributeBossList>(taken);
        return EditRuns(db, story, at, n, kCharAttrStrandBoss, [&shared](Run run) {
            // Runs share their override lists through shared pointers, so the list is copied and
            // the copy changed; editing it in place would alter other runs.
            auto merged = std::make_shared<AttributeBossList>(*run.overrides);
            merged->ApplyAttributes(shared.get());
            run.overrides = std::move(merged);
            return run;
        });
    }
    return kSuccess;
}

ErrorCode Delete(IDataBase* db, UID story, TextIndex at, int32_t length) {
    Place place;
    if (!Find(db, story, at, length, true, &place)) return kFailure;
    // Pending attributes are dropped even for a length of 0, which otherwise succeeds without
    // touching the text.
    DropPending(db, story);
    if (length > 0) RemoveUnits(place.parts, at, at + length);
    return kSuccess;
}

ErrorCode Replace(IDataBase* db, UID story, TextIndex at, int32_t length, std::u16string_view text) {
    Place place;
    if (!Find(db, story, at, length, true, &place) || !FitsLength(place.parts, text.size())) return kFailure;
    // With nothing to remove this is a plain insert, which must see the pending attributes, so it
    // comes before they are dropped.
    if (length == 0) return Insert(db, story, at, text);
    DropPending(db, story);
    if (text.empty()) return Delete(db, story, at, length);
    const StoryParts& parts = place.parts;
    RunPos pos;
    if (!parts.chars->Locate(at, &pos)) return kFailure;
    // The first replaced unit's run is read before the removal, which may take it away. All the
    // new text gets its style and overrides: replacing two units of one style and two of another
    // with three units gives one run of 3 in the first style.
    Run first = parts.chars->RunAt(pos);
    RemoveUnits(parts, at, at + length);
    const auto n = static_cast<int32_t>(text.size());
    first.length = n;
    parts.chars->SplitAt(at);
    parts.chars->ReplaceRuns(at, at, {first});
    // After the removal the index holds what followed the removed text, at the latest the thread's
    // final return, so there is a paragraph run to grow.
    GrowRun(parts.para, at, n);
    AddUnits(parts, at, text);
    return kSuccess;
}

ErrorCode ApplyOverrides(IDataBase* db, UID story, TextIndex at, int32_t length, const AttributeBossList& list,
                         ClassID strand) {
    // Only the character strand can have attributes waiting for text. A length of 0 on the
    // paragraph strand goes on to EditRuns and changes the whole paragraph.
    if (length == 0 && strand == kCharAttrStrandBoss) {
        // A list for the next insert at the index (one that leaves the thread's final return).
        Place place;
        InterfacePtr<IPendingInsertAttributes> pending = PendingOf(db, story);
        if (!Find(db, story, at, 0, true, &place) || !pending) return kFailure;
        pending->SetPending(at, list);
        return kSuccess;
    }
    const auto shared = std::make_shared<const AttributeBossList>(list);
    return DroppingPending(db, story, EditRuns(db, story, at, length, strand, [&shared](Run run) {
        if (!shared->IsEmpty()) {
            auto merged = std::make_shared<AttributeBossList>(*run.overrides);
            merged->ApplyAttributes(shared.get());
            run.overrides = std::move(merged);
        }
        return run;
    }));
}

ErrorCode ClearOverrides(IDataBase* db, UID story, TextIndex at, int32_t length, const AttributeBossList* list,
                         ClassID strand) {
    const auto empty = std::make_shared<const AttributeBossList>();
    return DroppingPending(db, story, EditRuns(db, story, at, length, strand, [list, &empty](Run run) {
        // A null list clears every override, while an empty one clears none; otherwise only what
        // the list names is cleared. The run keeps its style in each case.
        if (list == nullptr) {
            run.overrides = empty;
        } else if (!list->IsEmpty()) {
            auto cleared = std::make_shared<AttributeBossList>(*run.overrides);
            cleared->ClearOverrides(list);
            run.overrides = std::move(cleared);
        }
        return run;
    }));
}

ErrorCode ApplyStyle(IDataBase* db, UID story, TextIndex at, int32_t length, UID style, ClassID strand) {
    // The style has to be of the strand's own kind, so a character style is refused on the
    // paragraph strand. Overrides already on the runs stay on top of the new style.
    if (!TextStyles::IsStyle(db, style, KindOfStrand(strand))) return kFailure;
    return DroppingPending(db, story, EditRuns(db, story, at, length, strand, [style](Run run) {
        run.style = style;
        return run;
    }));
}

ErrorCode SetRunAttributes(IDataBase* db, UID story, TextIndex at, int32_t length, ClassID strand, UID style,
                           const AttributeBossList& list) {
    if (!TextStyles::IsStyle(db, style, KindOfStrand(strand))) return kFailure;
    // The given list takes the place of the old overrides instead of being merged with them, and
    // all the runs changed share this one copy.
    const auto shared = std::make_shared<const AttributeBossList>(list);
    return EditRuns(db, story, at, length, strand, [style, &shared](Run run) {
        run.style = style;
        run.overrides = shared;
        return run;
    });
}

ErrorCode SetRunsAttributes(IDataBase* db, UID story, TextIndex at, ClassID strandClass,
                            const std::vector<TextRunData>& runs) {
    // Every length and style is checked, and the range found, before the strand changes, so a
    // refusal leaves the story untouched. The sum is kept in 64 bits so that many long runs cannot
    // wrap it.
    int64_t total = 0;
    std::unordered_set<uint32_t> styles;
    for (const TextRunData& run : runs) {
        if (run.length < 0) return kFailure;
        total += run.length;
        // Each distinct style is looked up once, however many runs use it. Runs of length 0 are
        // left out later, so their styles are not checked.
        if (run.length > 0 && styles.insert(run.style.Get()).second &&
            !TextStyles::IsStyle(db, run.style, KindOfStrand(strandClass)))
            return kFailure;
    }
    if (total == 0) return kSuccess;
    if (total > std::numeric_limits<int32_t>::max()) return kFailure;
    Place place;
    if (!Find(db, story, at, static_cast<int32_t>(total), false, &place)) return kFailure;
    const StoryParts& parts = place.parts;
    PersistAttributeStrand* strand = parts.Strand(strandClass);
    if (strand == nullptr) return kFailure;
    // Stands in for a null overrides pointer, since Insert, ApplyOverrides and ClearOverrides
    // dereference the pointer of the runs they edit.
    const auto empty = std::make_shared<const AttributeBossList>();
    TextIndex from = at, to = at + static_cast<int32_t>(total);
    std::vector<Run> made;
    made.reserve(runs.size());
    if (strandClass == kParaAttrStrandBoss) {
        // Each run widened to whole paragraphs as one edit would be; where the widened ranges
        // meet, the later run wins, as it would applied after the earlier one. The ranges
        // touch, so each run keeps from its paragraph's start to the next run's.
        std::vector<std::pair<TextIndex, const TextRunData*>> starts;
        TextIndex runAt = at;
        for (const TextRunData& run : runs) {
            if (run.length > 0) starts.emplace_back(parts.text->ParagraphStart(runAt), &run);
            runAt += run.length;
        }
        // There is a first entry because the total is above 0 and no length is negative.
        from = starts.front().first;
        to = parts.text->ParagraphEnd(to - 1);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            // With paragraphs [0, 5) and [5, 12), runs of 3 and 6 from index 2 start at 0 and 5
            // and become runs of 5 and 7. Runs of 1 and 2 from index 1 both start at 0, so the
            // first is left with no units and is skipped, and the second gets all 5.
            const TextIndex end = i + 1 < starts.size() ? starts[i + 1].first : to;
            const TextRunData& run = *starts[i].second;
            if (end > starts[i].first) made.push_back(Run{end - starts[i].first, run.style, run.overrides ? run.overrides : empty});
        }
    } else {
        for (const TextRunData& run : runs)
            if (run.length > 0) made.push_back(Run{run.length, run.style, run.overrides ? run.overrides : empty});
    }
    strand->SplitAt(from);
    strand->SplitAt(to);
    strand->ReplaceRuns(from, to, std::move(made));
    parts.model->Change();
    ComposerHooks::Damage(db, story, parts.text->ParagraphStart(from));
    return kSuccess;
}

// The new thread goes after the last one, so no existing index moves and spans and owned objects
// need no change. Its length counts the final return added here, which is why FitsLength is asked
// for one unit more than the text.
ErrorCode AppendThread(IDataBase* db, UID story, std::u16string_view text) {
    const StoryParts parts = PartsOf(db, story);
    const UID para = DefaultStyleOf(db, kParagraphStyleKind);
    const UID chars = DefaultStyleOf(db, kCharacterStyleKind);
    if (!parts || para == kInvalidUID || chars == kInvalidUID || !FitsLength(parts, text.size() + 1)) return kFailure;
    std::u16string units(text);
    units += kTextChar_CR;
    const TextIndex at = parts.model->TotalLength();
    const auto n = static_cast<int32_t>(units.size());
    const auto empty = std::make_shared<const AttributeBossList>();
    parts.text->Replace(at, 0, units);
    parts.para->ReplaceRuns(at, at, {Run{n, para, empty}});
    parts.chars->ReplaceRuns(at, at, {Run{n, chars, empty}});
    parts.model->Change().threads.push_back(n);
    return kSuccess;
}

ErrorCode PlaceOwnedItem(IDataBase* db, UID story, TextIndex at, UID item) {
    Place place;
    // The final return may own an object too, so this is not checked as a text edit. The story is
    // refused as its own item, since deleting an owned unit deletes the object with it.
    if (!Find(db, story, at, 0, false, &place) || item == kInvalidUID || item == story || !db->IsValidUID(item))
        return kFailure;
    if (!place.parts.owned->Place(at, item)) return kFailure;
    place.parts.model->Change();
    return kSuccess;
}

ErrorCode AddOwnedSpan(IDataBase* db, UID story, const OwnedTextSpanData& span) {
    Place place;
    if (!Find(db, story, span.start, span.length, true, &place) || !db->IsValidUID(span.owner)) return kFailure;
    std::vector<OwnedTextSpanData>& spans = place.parts.model->Change().spans;
    // Spans are kept sorted by start, and a new one goes after those with the same start: among
    // starts 2, 5, 5, 9 another 5 lands just before the 9.
    auto it = std::upper_bound(spans.begin(), spans.end(), span.start,
                               [](TextIndex start, const OwnedTextSpanData& s) { return start < s.start; });
    spans.insert(it, span);
    return kSuccess;
}

ErrorCode RemoveOwnedSpan(IDataBase* db, UID story, UID owner) {
    const StoryParts parts = PartsOf(db, story);
    if (!parts) return kFailure;
    const std::vector<OwnedTextSpanData>& spans = parts.model->Record().spans;
    auto it = std::find_if(spans.begin(), spans.end(), [owner](const OwnedTextSpanData& s) { return s.owner == owner; });
    if (it == spans.end()) return kFailure;
    // The search uses the unchanged record, so an unknown owner changes nothing. The position is
    // carried over as a number because the iterator belongs to the vector from Record(), and the
    // erase works on the one from Change().
    const auto n = it - spans.begin();
    std::vector<OwnedTextSpanData>& changed = parts.model->Change().spans;
    changed.erase(changed.begin() + n);
    return kSuccess;
}

ErrorCode SetOwnedSpan(IDataBase* db, UID story, UID owner, TextIndex at, int32_t length) {
    Place place;
    if (!Find(db, story, at, length, true, &place)) return kFailure;
    const std::vector<OwnedTextSpanData>& spans = place.parts.model->Record().spans;
    auto it = std::find_if(spans.begin(), spans.end(), [owner](const OwnedTextSpanData& s) { return s.owner == owner; });
    if (it == spans.end()) return kFailure;
    // Copied before the removal, which would invalidate the iterator. Taking the span out and
    // adding it again puts it where its new start belongs in the sorted list, with its other
    // fields kept.
    OwnedTextSpanData span = *it;
    span.start = at;
    span.length = length;
    if (RemoveOwnedSpan(db, story, owner) != kSuccess) return kFailure;
    return AddOwnedSpan(db, story, span);
}

}  // namespace TextStories
