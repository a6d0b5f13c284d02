// Threads put into a story and taken out of it anywhere behind the primary thread (table cells
// own them), and the answers a library above host/text gives for such threads.
#include <limits>

#include "host/core/database.h"
#include "host/text/story_parts.h"
#include "host/text/text_model.h"

using namespace story_parts;
using text_records::Run;

namespace {

// Splices whole threads into a story or out of it behind its primary thread. A story keeps the
// same positions in several places, so both edits change the text, the paragraph and character
// runs, the owned items, the spans and the list of thread lengths together. Positions are worked
// out from the thread list before it changes, and the record is updated after the strands. The two
// function pointers are kept here just to be handed out again.
TextStories::ThreadParcelMaker gParcelMaker = nullptr;
TextStories::OwnedCompanionsFn gCompanions = nullptr;

// Spans behind an index move by delta (spans never cross a thread, so none holds it).
void ShiftSpans(text_records::StoryRecord& r, TextIndex at, int32_t delta) {
    // A span starting exactly at the index moves too. Inserting 3 units at 10 takes a span from 10
    // to 13 and leaves one at 4 alone.
    for (OwnedTextSpanData& span : r.spans)
        if (span.start >= at) span.start += delta;
}

}  // namespace

namespace TextStories {

ErrorCode InsertThreads(IDataBase* db, UID story, int32_t n, const std::vector<std::u16string>& texts) {
    const StoryParts parts = PartsOf(db, story);
    const UID para = DefaultStyleOf(db, kParagraphStyleKind);
    const UID chars = DefaultStyleOf(db, kCharacterStyleKind);
    if (!parts || para == kInvalidUID || chars == kInvalidUID || n < 1 || n > parts.model->GetThreadCount())
        return kFailure;
    std::u16string units;
    std::vector<int32_t> lengths;
    for (const std::u16string& text : texts) {
        // The comparison is >= because the return added below needs a unit of its own: with room
        // for 5 units, a text of 4 fits and one of 5 does not. This also keeps the unsigned
        // subtraction from wrapping in the next round.
        if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - parts.model->TotalLength()) -
                               units.size())
            return kFailure;
        units += text;
        units += kTextChar_CR;
        // The texts "ab" and "" make 4 units and the lengths 3 and 1; an empty text still becomes
        // a thread holding its return.
        lengths.push_back(static_cast<int32_t>(text.size()) + 1);
    }
    if (units.empty()) return kSuccess;
    const auto length = static_cast<int32_t>(units.size());
    // When n equals the thread count there is no nth thread to ask, and the new ones go at the end
    // of the text.
    const TextIndex at =
        n == parts.model->GetThreadCount() ? parts.model->TotalLength() : parts.model->GetNthThreadStart(n);
    const auto empty = std::make_shared<const AttributeBossList>();
    parts.text->Replace(at, 0, units);
    parts.chars->SplitAt(at);
    parts.para->ReplaceRuns(at, at, {Run{length, para, empty}});
    parts.chars->ReplaceRuns(at, at, {Run{length, chars, empty}});
    // An insertion removes no owned item: the list of removed ones is empty.
    (void)parts.owned->Replace(at, 0, length);
    text_records::StoryRecord& r = parts.model->Change();
    ShiftSpans(r, at, length);
    r.threads.insert(r.threads.begin() + n, lengths.begin(), lengths.end());
    return kSuccess;
}

ErrorCode DeleteThreads(IDataBase* db, UID story, int32_t n, int32_t count) {
    const StoryParts parts = PartsOf(db, story);
    // Written as a subtraction so that n + count cannot overflow. With 4 threads, n = 2 and count
    // = 2 pass, while n = 3 and count = 2 fail.
    if (!parts || n < 1 || count < 0 || n > parts.model->GetThreadCount() - count) return kFailure;
    if (count == 0) return kSuccess;
    const TextIndex from = parts.model->GetNthThreadStart(n);
    const TextIndex to = n + count == parts.model->GetThreadCount() ? parts.model->TotalLength()
                                                                     : parts.model->GetNthThreadStart(n + count);
    const int32_t length = to - from;
    for (PersistAttributeStrand* strand : {parts.para, parts.chars}) {
        // A run may reach over either end of the range, so both cuts come before the runs between
        // them are dropped.
        strand->SplitAt(from);
        strand->SplitAt(to);
        strand->ReplaceRuns(from, to, {});
    }
    parts.text->Replace(from, length, u"");
    const std::vector<UID> gone = parts.owned->Replace(from, length, -length);
    text_records::StoryRecord& r = parts.model->Change();
    // Spans in the range must go before the rest are shifted. When [10, 16) is removed, a span at
    // 20 moves to 14; shifted first, it would look like one inside the range and be erased.
    std::erase_if(r.spans, [&](const OwnedTextSpanData& s) { return s.start >= from && s.start < to; });
    ShiftSpans(r, to, -length);
    r.threads.erase(r.threads.begin() + n, r.threads.begin() + n + count);
    // The objects are deleted last, when the strand no longer lists them.
    for (UID item : gone) DeleteOwnedItem(db, item);
    return kSuccess;
}

// A later call replaces the earlier function. The getters return null until one is set, so their
// callers must test for it.
void SetThreadParcelMaker(ThreadParcelMaker maker) { gParcelMaker = maker; }
void SetOwnedCompanions(OwnedCompanionsFn companions) { gCompanions = companions; }
ThreadParcelMaker GetThreadParcelMaker() { return gParcelMaker; }
OwnedCompanionsFn GetOwnedCompanions() { return gCompanions; }

}  // namespace TextStories
