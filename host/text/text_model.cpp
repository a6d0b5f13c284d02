// Stories: the story list, the text model, its strands and blocks, paragraph access and the
// text focus list.
#include "host/text/text_model.h"

#include <algorithm>
#include <atomic>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/text/composer_hooks.h"
#include "host/text/story_parts.h"
#include "host/text/text_attributes.h"
#include "host/text/text_styles.h"

using namespace text_records;

namespace story_parts {

namespace {

// Keeps a story in separate persistent strands: text, paragraph runs, character runs and owned
// items, the first three cut into block objects so that an edit rewrites just the blocks it
// touches. The story's record holds the strand UIDs and the thread lengths, and PartsOf turns a
// story UID into pointers to them. A lookup goes from a text index through lazily built prefix
// sums to a block and then into it; an edit swaps a span of blocks and drops the sums. Cached run
// cursors are checked against one shared change count. Attribute values are looked up in the
// character layers before the paragraph layers.
template <class Impl, class Interface>
Impl* ImplOf(IDataBase* db, UID uid) {
    // A null database, an invalid UID and an object implemented by another class all give null, so
    // callers need one test. The pointer is borrowed: the reference taken here is released on
    // return.
    if (db == nullptr || uid == kInvalidUID) return nullptr;
    InterfacePtr<Interface> i(db, uid);
    return dynamic_cast<Impl*>(i.get());  // the database keeps the object alive
}

// Prefix sums of the counts of a strand's blocks.
template <class Ref>
void BuildPrefix(const std::vector<Ref>& blocks, std::vector<int64_t>& prefix) {
    // There is one entry more than there are blocks: counts 5, 3 and 4 give 0, 5, 8, 12. Entry i
    // is where block i starts and the last is the total, so an empty strand still has a last
    // entry, 0.
    prefix.assign(blocks.size() + 1, 0);
    for (std::size_t i = 0; i < blocks.size(); ++i) prefix[i + 1] = prefix[i] + blocks[i].units;
}

// The block holding an index in [0, total): the last block starting at or before it.
std::size_t BlockOf(const std::vector<int64_t>& prefix, TextIndex at) {
    // The total is kept out of the search, as it starts no block. With sums 0, 5, 8, 12, index 7
    // finds 8 at position 2 and gives block 1; index 5 also gives block 1. The strand must have a
    // block and the index must not be negative, or the subtraction wraps.
    auto it = std::upper_bound(prefix.begin(), prefix.end() - 1, static_cast<int64_t>(at));
    return static_cast<std::size_t>(it - prefix.begin()) - 1;
}

}  // namespace

// One Xfer serves both directions. After a failed read the record goes back to its defaults, so a
// half-read block is not kept.
void PersistTextBlock::ReadWrite(IPMStream* stream, ImplementationID) {
    record_.Xfer(stream);
    if (stream->IsReading() && !Good(stream)) record_ = TextBlockRecord{};
}

namespace {
// Shared by the run blocks and attribute strands of all stories. A change in one makes the cursors
// of the others stale too, which costs them one refill.
std::atomic<uint64_t> g_runChanges{0};
}  // namespace

// The count tells that something changed and orders no other memory access, so it cannot be used
// to hand run data from one thread to another.
void NoteRunChange() { g_runChanges.fetch_add(1, std::memory_order_relaxed); }
uint64_t RunChangeCount() { return g_runChanges.load(std::memory_order_relaxed); }

// The direction is not tested before counting, so writing a block out also makes cursors refill.
void PersistRunBlock::ReadWrite(IPMStream* stream, ImplementationID) {
    record_.Xfer(stream);
    if (stream->IsReading() && !Good(stream)) record_ = RunBlockRecord{};
    NoteRunChange();
}

// The text strand.

const std::vector<int64_t>& PersistTextStrand::Prefix() const {
    // The sums are built on the first call after the block list changed. The reference goes to the
    // member itself, so its contents change with the next rebuild.
    if (!prefixValid_) {
        BuildPrefix(record_.blocks, prefix_);
        prefixValid_ = true;
    }
    return prefix_;
}

// Null for an index past the list as well as for a block that cannot be had from the database.
const PersistTextBlock* PersistTextStrand::Block(std::size_t i) const {
    return i < record_.blocks.size() ? ImplOf<PersistTextBlock, ITextBlock>(::GetDataBase(this), record_.blocks[i].block)
                                     : nullptr;
}

int32_t PersistTextStrand::GetLength() const { return static_cast<int32_t>(Prefix().back()); }

// The block count itself is a valid argument and gives the strand's length; a larger one reads
// past the sums.
TextIndex PersistTextStrand::BlockStart(std::size_t i) const { return static_cast<TextIndex>(Prefix()[i]); }

// Indexes are clamped rather than refused. With blocks of 5 and 3 units, 5 gives block 1 offset 0,
// while 8 and above give block 1 offset 3, one past its last unit. Replace depends on that last
// position to append text.
BlockPos PersistTextStrand::Locate(TextIndex at) const {
    const std::vector<int64_t>& prefix = Prefix();
    if (record_.blocks.empty()) return BlockPos{};
    if (at >= prefix.back()) return BlockPos{record_.blocks.size() - 1, record_.blocks.back().units};
    const std::size_t b = BlockOf(prefix, std::max(at, 0));
    return BlockPos{b, static_cast<int32_t>(std::max(at, 0) - prefix[b])};
}

// 0 stands for an index outside the text or a block that cannot supply the unit.
char16_t PersistTextStrand::UnitAt(TextIndex at) const {
    if (at < 0 || at >= GetLength()) return 0;
    const BlockPos pos = Locate(at);
    const PersistTextBlock* block = Block(pos.block);
    return block != nullptr && pos.offset < static_cast<int32_t>(block->Units().size())
               ? block->Units()[static_cast<std::size_t>(pos.offset)]
               : char16_t(0);
}

// Gives the units in place, from the index to the end of its block and at most kChunkUnits of
// them. A caller reads on by asking again at index plus length, and stops at null, where the
// length is 0.
const char16_t* PersistTextStrand::GetChunk(TextIndex at, int32_t* length) const {
    if (length != nullptr) *length = 0;
    if (at < 0 || at >= GetLength()) return nullptr;
    const BlockPos pos = Locate(at);
    const PersistTextBlock* block = Block(pos.block);
    if (block == nullptr || pos.offset >= static_cast<int32_t>(block->Units().size())) return nullptr;
    if (length != nullptr)
        *length = std::min(kChunkUnits, static_cast<int32_t>(block->Units().size()) - pos.offset);
    // This points into the block's own string, so it holds only until that block's units change.
    return block->Units().data() + pos.offset;
}

std::u16string PersistTextStrand::ReadText(TextIndex at, int32_t length) const {
    std::u16string out;
    // The end is worked out from the index as given, before it is raised to 0: index -3 with
    // length 5 ends at 2 and reads units 0 and 1. The sum is made in 64 bits so that a very large
    // length cannot overflow before it is cut to the strand's length.
    const TextIndex end = std::min<int64_t>(static_cast<int64_t>(at) + std::max(length, 0), GetLength());
    at = std::max(at, 0);
    if (at >= end) return out;
    out.reserve(static_cast<std::size_t>(end - at));
    BlockPos pos = Locate(at);
    // The first block is read from the offset, later ones from their start. With blocks of 5 and 3
    // units, index 3 and length 4 take two units from each.
    while (static_cast<TextIndex>(out.size()) < end - at && pos.block < record_.blocks.size()) {
        const PersistTextBlock* block = Block(pos.block);
        // A missing block ends the read, so the result can be shorter than asked for.
        if (block == nullptr) break;
        const std::u16string& units = block->Units();
        const std::size_t take = std::min(units.size() - static_cast<std::size_t>(pos.offset),
                                          static_cast<std::size_t>(end - at) - out.size());
        out.append(units, static_cast<std::size_t>(pos.offset), take);
        pos = BlockPos{pos.block + 1, 0};
    }
    return out;
}

// A return belongs to the paragraph it ends, so the search begins one unit before the index. In
// "ab", return, "cd", index 2 is the return itself and gives 0, while index 3 finds that return
// and gives 3.
TextIndex PersistTextStrand::ParagraphStart(TextIndex at) const {
    if (at <= 0 || record_.blocks.empty()) return 0;
    const TextIndex length = GetLength();
    at = std::min(at, length);
    // Back from the unit before at: first in its block, then block by block, skipping blocks
    // without a return.
    BlockPos pos = Locate(at - 1);
    // The decrement sits in the condition so that the unsigned counter stops after block 0 instead
    // of wrapping.
    for (std::size_t b = pos.block + 1; b-- > 0;) {
        if (record_.blocks[b].returns == 0) continue;
        const PersistTextBlock* block = Block(b);
        if (block == nullptr) continue;
        const std::u16string& units = block->Units();
        // In the block of the starting point just the units up to and including at - 1 count;
        // earlier blocks are searched from their end.
        const std::size_t from = b == pos.block ? static_cast<std::size_t>(pos.offset) + 1 : units.size();
        for (std::size_t i = from; i-- > 0;)
            if (units[i] == kTextChar_CR) return BlockStart(b) + static_cast<TextIndex>(i) + 1;
    }
    return 0;
}

// Gives the index after the first return at or behind the given one, or the length when none
// follows. In "ab", return, "cd", indexes 0 to 2 give 3 and index 3 gives 5. With ParagraphStart
// this makes a half-open range that includes the return.
TextIndex PersistTextStrand::ParagraphEnd(TextIndex at) const {
    const TextIndex length = GetLength();
    if (at >= length || record_.blocks.empty()) return length;
    at = std::max(at, 0);
    const BlockPos pos = Locate(at);
    for (std::size_t b = pos.block; b < record_.blocks.size(); ++b) {
        // The stored count saves fetching the block. It has to match the block's units: a wrong 0
        // would hide a paragraph end from both searches.
        if (record_.blocks[b].returns == 0) continue;
        const PersistTextBlock* block = Block(b);
        if (block == nullptr) continue;
        const std::u16string& units = block->Units();
        for (std::size_t i = b == pos.block ? static_cast<std::size_t>(pos.offset) : 0; i < units.size(); ++i)
            if (units[i] == kTextChar_CR) return BlockStart(b) + static_cast<TextIndex>(i) + 1;
    }
    return length;
}

bool PersistTextStrand::HasReturn(TextIndex at, int32_t length) const {
    return length > 0 && ParagraphEnd(at) <= static_cast<int64_t>(at) + length;
}

// PreDirty runs while the record still has its old list. The sums must be dropped along with it,
// or lookups would go by the old block starts.
void PersistTextStrand::SetBlocks(std::vector<TextBlockRef> blocks) {
    PreDirty();
    record_.blocks = std::move(blocks);
    prefixValid_ = false;
}

namespace {

int32_t CountReturns(std::u16string_view units) {
    return static_cast<int32_t>(std::count(units.begin(), units.end(), kTextChar_CR));
}

// How many blocks a piece of n items is cut into, and the size of each: a piece that fits
// stays whole; a larger one is cut into equal blocks three quarters full.
std::vector<std::size_t> Cuts(std::size_t n, std::size_t max) {
    std::vector<std::size_t> sizes;
    // No items give no sizes, which makes Store create nothing and delete all the blocks it was
    // given.
    if (n <= max) {
        if (n > 0) sizes.push_back(n);
        return sizes;
    }
    // Blocks below the limit leave room for later inserts before another cut is needed. With a
    // limit of 100 the target is 75, and 160 items need 3 blocks, rounded up.
    const std::size_t target = max * 3 / 4;
    const std::size_t count = (n + target - 1) / target;
    // The remainder is spread over the first blocks, one item each: 160 items in 3 blocks become
    // 54, 53 and 53.
    for (std::size_t i = 0; i < count; ++i) sizes.push_back(n / count + (i < n % count ? 1 : 0));
    return sizes;
}

// Cuts the items into blocks and stores them in the blocks given (reused in order), making
// and deleting blocks as needed; the references of the blocks, in order.
template <class Ref, class Impl, class Interface, class Items, class Count, class Set>
std::vector<Ref> Store(IDataBase* db, ClassID blockClass, const std::vector<UID>& reuse, const Items& items,
                       std::size_t max, Count count, Set set) {
    // Blocks are matched to pieces by position. Three old blocks and two pieces refill the first
    // two and delete the third; one old block and two pieces refill it and make one more.
    std::vector<Ref> refs;
    std::size_t from = 0;
    for (std::size_t size : Cuts(items.size(), max)) {
        Items piece(items.begin() + static_cast<std::ptrdiff_t>(from),
                    items.begin() + static_cast<std::ptrdiff_t>(from + size));
        from += size;
        UID uid = refs.size() < reuse.size() ? reuse[refs.size()] : kInvalidUID;
        if (uid == kInvalidUID) {
            InterfacePtr<Interface> made(static_cast<Interface*>(CreateObject(db, blockClass, Interface::kIID)));
            uid = ::GetUID(made);
        }
        // The piece is counted before set moves its contents away. The counting function leaves
        // the block UID invalid, and it is filled in next.
        Ref ref = count(piece);
        ref.block = uid;
        if (Impl* block = ImplOf<Impl, Interface>(db, uid)) set(block, std::move(piece));
        refs.push_back(ref);
    }
    // Blocks left over from the last split are the story's own, so they are there to delete.
    for (std::size_t i = refs.size(); i < reuse.size(); ++i) (void)db->DeleteUID(reuse[i]);
    return refs;
}

// Each reference gets the unit count for the prefix sums and the return count for the paragraph
// searches, so both are refreshed whenever a block's text is stored.
std::vector<TextBlockRef> StoreText(IDataBase* db, const std::vector<UID>& reuse, const std::u16string& units) {
    return Store<TextBlockRef, PersistTextBlock, ITextBlock>(
        db, kTextBlockBoss, reuse, units, kMaxBlockUnits,
        [](const std::u16string& piece) {
            return TextBlockRef{kInvalidUID, static_cast<int32_t>(piece.size()), CountReturns(piece)};
        },
        [](PersistTextBlock* block, std::u16string piece) { block->SetUnits(std::move(piece)); });
}

// Blocks are limited by their number of runs, while the prefix sums need text units; so the
// lengths are added up here and both numbers are kept.
std::vector<RunBlockRef> StoreRuns(IDataBase* db, const std::vector<UID>& reuse, const std::vector<Run>& runs) {
    return Store<RunBlockRef, PersistRunBlock, IRunBlock>(
        db, kRunBlockBoss, reuse, runs, kMaxBlockRuns,
        [](const std::vector<Run>& piece) {
            int32_t units = 0;
            for (const Run& run : piece) units += run.length;
            return RunBlockRef{kInvalidUID, units, static_cast<int32_t>(piece.size())};
        },
        [](PersistRunBlock* block, std::vector<Run> piece) { block->SetRuns(std::move(piece)); });
}

// The UIDs of blocks lo to hi of a strand's list.
template <class Ref>
std::vector<UID> UIDsOf(const std::vector<Ref>& blocks, std::size_t lo, std::size_t hi) {
    // hi is included but cut off at the end of the list. Init can therefore pass the list's size,
    // also when the list is empty.
    std::vector<UID> uids;
    for (std::size_t b = lo; b <= hi && b < blocks.size(); ++b) uids.push_back(blocks[b].block);
    return uids;
}

}  // namespace

// The range must lie inside the text: the blocks found for it are used without a null test. The
// owned items, runs and thread lengths are not touched here, so the caller has to adjust them to
// the new length.
void PersistTextStrand::Replace(TextIndex at, int32_t length, std::u16string_view text) {
    IDataBase* db = ::GetDataBase(this);
    // The edit is made on a copy. Locate and Block go on reading the old list in the record until
    // SetBlocks swaps in the new one.
    std::vector<TextBlockRef> blocks = record_.blocks;
    // An empty strand has no block to edit, so the text simply becomes its contents.
    if (blocks.empty()) {
        Init(text);
        return;
    }
    // The blocks that hold [at, at + length), and for an insert the block it lands in.
    const BlockPos first = Locate(at);
    std::size_t lo = first.block;
    // An insert has no last unit to look for: at - 1 could name the block before. With blocks of 5
    // and 3 units, removing 2 units at 4 covers blocks 0 and 1, and an insert at 5 touches block 1
    // alone.
    std::size_t hi = length > 0 ? Locate(at + length - 1).block : first.block;
    std::u16string units;
    for (std::size_t b = lo; b <= hi; ++b) units += Block(b)->Units();
    const auto offset = static_cast<std::size_t>(first.offset);
    // The offset counts from the start of block lo, which is also where the joined units begin, so
    // it needs no correction.
    units.replace(offset, static_cast<std::size_t>(length), text);
    // A small result takes a neighbour along when both fit one block.
    if (units.size() < static_cast<std::size_t>(kMinBlockUnits)) {
        // The block before is tried first. Moving lo or hi also puts the neighbour's UID among
        // those to be reused or deleted, so its text is not stored twice. The joined text fits one
        // block and is not cut again.
        if (lo > 0 && blocks[lo - 1].units + units.size() <= static_cast<std::size_t>(kMaxBlockUnits)) {
            units.insert(0, Block(--lo)->Units());
        } else if (hi + 1 < blocks.size() &&
                   blocks[hi + 1].units + units.size() <= static_cast<std::size_t>(kMaxBlockUnits)) {
            units += Block(++hi)->Units();
        }
    }
    // The number of references can differ from the number of blocks taken, and is 0 when no text
    // is left, so the span from lo to hi is erased and the new ones inserted in its place.
    const std::vector<TextBlockRef> made = StoreText(db, UIDsOf(blocks, lo, hi), units);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(lo), blocks.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(lo), made.begin(), made.end());
    SetBlocks(std::move(blocks));
}

// Replaces the whole text and refills the blocks already there before making others.
void PersistTextStrand::Init(std::u16string_view text) {
    SetBlocks(StoreText(::GetDataBase(this), UIDsOf(record_.blocks, 0, record_.blocks.size()), std::u16string(text)));
}

// A read can bring in another block list, so the sums built from the old one are dropped.
void PersistTextStrand::ReadWrite(IPMStream* stream, ImplementationID) {
    record_.Xfer(stream);
    if (stream->IsReading() && !Good(stream)) record_ = TextStrandRecord{};
    prefixValid_ = false;
}

// Attribute strands.

const std::vector<int64_t>& PersistAttributeStrand::Prefix() const {
    // The sums count text units, not runs, so text indexes can be looked up in them directly.
    if (!prefixValid_) {
        BuildPrefix(record_.blocks, prefix_);
        prefixValid_ = true;
    }
    return prefix_;
}

const PersistRunBlock* PersistAttributeStrand::Block(std::size_t i) const {
    return i < record_.blocks.size() ? ImplOf<PersistRunBlock, IRunBlock>(::GetDataBase(this), record_.blocks[i].block)
                                     : nullptr;
}

int32_t PersistAttributeStrand::GetLength() const { return static_cast<int32_t>(Prefix().back()); }

// Unlike the text strand, this refuses an index outside the strand, its end included, and leaves
// pos as it was. In a block starting at 5 with runs of 2 and 6 units, index 8 gives run 1 with
// start 7.
bool PersistAttributeStrand::Locate(TextIndex at, RunPos* pos) const {
    const std::vector<int64_t>& prefix = Prefix();
    if (at < 0 || at >= prefix.back()) return false;
    const std::size_t b = BlockOf(prefix, at);
    const PersistRunBlock* block = Block(b);
    if (block == nullptr) return false;
    auto start = static_cast<TextIndex>(prefix[b]);
    const std::vector<Run>& runs = block->Runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (at < start + runs[r].length) {
            *pos = RunPos{b, r, start};
            return true;
        }
        start += runs[r].length;
    }
    return false;
}

// Remembers one block's runs and the last run found, so that a walk forward through the text does
// not start over for every index. start must not be null. The cursor is changed even though the
// method is const, so two threads must not look up runs in one strand at once.
const Run* PersistAttributeStrand::FindRun(TextIndex at, TextIndex* start) const {
    RunCursor& c = cursor_;
    // The remembered block serves as long as no run has changed anywhere and the index lies inside
    // it. Otherwise the block is looked up and the cursor filled again.
    if (c.changes != RunChangeCount() || at < c.blockStart || at >= c.blockEnd) {
        const std::vector<int64_t>& prefix = Prefix();
        if (at < 0 || at >= prefix.back()) return nullptr;
        const std::size_t b = BlockOf(prefix, at);
        const PersistRunBlock* block = Block(b);
        if (block == nullptr) return nullptr;
        // Read after the block is at hand: reading it in from the database counts as a change.
        c.changes = RunChangeCount();
        c.blockStart = static_cast<TextIndex>(prefix[b]);
        c.blockEnd = static_cast<TextIndex>(prefix[b + 1]);
        c.runs = block->Runs();
        c.run = 0;
        c.runStart = c.blockStart;
    }
    // The walk below goes forward only, so an index before the last run found starts again from
    // the block's first run.
    if (at < c.runStart) {
        c.run = 0;
        c.runStart = c.blockStart;
    }
    // The run and its start move on together: runStart must be where c.run begins, or later
    // lookups would be shifted.
    for (; c.run < c.runs.size(); ++c.run) {
        if (at < c.runStart + c.runs[c.run].length) {
            *start = c.runStart;
            // The pointer goes into the cursor, so the result has to be used before another lookup
            // refills it.
            return &c.runs[c.run];
        }
        c.runStart += c.runs[c.run].length;
    }
    // Runs shorter than their block's share of the strand: nothing is remembered.
    c = RunCursor{};
    return nullptr;
}

UID PersistAttributeStrand::GetStyleUID(TextIndex at, int32_t* lengthFromIndex) const {
    TextIndex start = 0;
    const Run* run = FindRun(at, &start);
    if (run == nullptr) {
        if (lengthFromIndex != nullptr) *lengthFromIndex = 0;
        return kInvalidUID;
    }
    // The rest of the run counted from the index: a run from 10 to 16 asked at 12 gives 4. A
    // caller can step by this, but must stop at the 0 given when no run is found.
    if (lengthFromIndex != nullptr) *lengthFromIndex = start + run->length - at;
    return run->style;
}

AttributeBossListRef PersistAttributeStrand::GetOverrides(TextIndex at, TextIndex* runStart,
                                                          int32_t* lengthFromIndex) const {
    TextIndex start = 0;
    const Run* run = FindRun(at, &start);
    if (run == nullptr) {
        if (runStart != nullptr) *runStart = -1;
        if (lengthFromIndex != nullptr) *lengthFromIndex = 0;
        return nullptr;
    }
    if (runStart != nullptr) *runStart = start;
    // The end of the run does not prove that the overrides change there, since SplitAt leaves
    // equal neighbours behind.
    if (lengthFromIndex != nullptr) *lengthFromIndex = start + run->length - at;
    return run->overrides;
}

// The starts are the running sum of the run lengths, so the list begins at 0 and each run starts
// where the one before it ends.
std::vector<TextRunData> PersistAttributeStrand::GetRuns() const {
    std::vector<TextRunData> out;
    TextIndex at = 0;
    for (std::size_t b = 0; b < record_.blocks.size(); ++b) {
        const PersistRunBlock* block = Block(b);
        if (block == nullptr) continue;
        for (const Run& run : block->Runs()) {
            out.push_back(TextRunData{at, run.length, run.style, run.overrides});
            at += run.length;
        }
    }
    return out;
}

// Makes a run boundary at the index without changing what applies to the text. Nothing happens
// outside the strand, at its very end or where a run already starts. A run from 10 to 16 split at
// 12 becomes 2 and 4 units.
void PersistAttributeStrand::SplitAt(TextIndex at) {
    RunPos pos;
    if (!Locate(at, &pos) || pos.start == at) return;
    const Run& run = RunAt(pos);
    Run left = run, right = run;
    left.length = at - pos.start;
    right.length = run.length - left.length;
    // Equal halves would be joined again: the split is made in the block directly.
    std::vector<Run> runs = Block(pos.block)->Runs();
    // This is a copy of the block's runs, so run, which refers to the block itself, stays usable
    // until SetRuns.
    runs[pos.run] = left;
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(pos.run) + 1, right);
    auto* block = ImplOf<PersistRunBlock, IRunBlock>(::GetDataBase(this), record_.blocks[pos.block].block);
    std::vector<RunBlockRef> refs = record_.blocks;
    // The units of the block stay the same and just its run count grows. No limit is checked here,
    // so a block can go above kMaxBlockRuns until ReplaceRuns next stores it.
    refs[pos.block].runs = static_cast<int32_t>(runs.size());
    block->SetRuns(std::move(runs));
    PreDirty();
    record_.blocks = std::move(refs);
    prefixValid_ = false;
    // A cursor may still hold the unsplit run; the new count makes FindRun drop it.
    NoteRunChange();
}

// Gives runs that cover exactly [from, to), cut at both ends: one run of 10 units asked for 3 to 7
// is split into 3, 4 and 3, and the middle one is returned. The splits stay in the strand, so this
// call changes it even if the caller goes on to change nothing.
std::vector<TextRunData> PersistAttributeStrand::RunsIn(TextIndex from, TextIndex to) {
    SplitAt(from);
    SplitAt(to);
    std::vector<TextRunData> out;
    RunPos pos;
    // The loop moves from run to run, and ends early when the range goes beyond the strand.
    for (TextIndex at = from; at < to && Locate(at, &pos);) {
        const Run& run = RunAt(pos);
        out.push_back(TextRunData{pos.start, run.length, run.style, run.overrides});
        at = pos.start + run.length;
    }
    return out;
}

namespace {

// Styles are compared first, which is cheap. The overrides of a are used without a null test, so
// runs that get here need a list even when nothing is overridden.
bool SameRun(const Run& a, const Run& b) { return a.style == b.style && a.overrides->IsEqual(b.overrides.get(), nullptr); }

// Empty runs are dropped before the comparison, so equal runs on both sides of one still join:
// lengths 3, 0 and 4, with the outer two equal, become a single run of 7.
void JoinEqual(std::vector<Run>& runs) {
    std::vector<Run> out;
    out.reserve(runs.size());
    for (Run& run : runs) {
        if (run.length <= 0) continue;
        if (!out.empty() && SameRun(out.back(), run)) out.back().length += run.length;
        else out.push_back(std::move(run));
    }
    runs = std::move(out);
}

}  // namespace

// The new runs take the place of [from, to) and may have another total length, as for inserted
// text; no runs at all remove the range. Both ends must already be run boundaries, for instance
// made by SplitAt: a run that is only partly in the range is dropped whole.
void PersistAttributeStrand::ReplaceRuns(TextIndex from, TextIndex to, std::vector<Run> runs) {
    IDataBase* db = ::GetDataBase(this);
    std::vector<RunBlockRef> blocks = record_.blocks;
    const std::vector<int64_t> prefix = Prefix();
    // With no blocks there is nothing to replace, so the joined runs become the contents and the
    // strand keeps its class.
    if (blocks.empty()) {
        JoinEqual(runs);
        Init(record_.strandClass, std::move(runs));
        return;
    }
    const TextIndex total = static_cast<TextIndex>(prefix.back());
    // The blocks holding [from, to), widened by one run each way so equal neighbours join.
    std::size_t lo = BlockOf(prefix, std::clamp(from > 0 ? from - 1 : 0, 0, std::max(total - 1, 0)));
    // to is the first index after the range, so its block holds the right neighbour. With blocks
    // from 0 to 100 and 100 to 200, replacing 100 to 120 looks up 99 and 120 and takes both
    // blocks. The inner max keeps the clamp's bounds in order when the total is 0.
    std::size_t hi = BlockOf(prefix, std::clamp(to < total ? to : total - 1, 0, std::max(total - 1, 0)));
    std::vector<Run> all;
    TextIndex at = static_cast<TextIndex>(prefix[lo]);
    bool placed = false;
    for (std::size_t b = lo; b <= hi; ++b) {
        for (const Run& run : Block(b)->Runs()) {
            // Runs that end by from or start at to or later are kept; the others lie in the range
            // and are left out.
            if (at + run.length <= from || at >= to) {
                // The new runs go in once, before the first kept run behind the range. For an
                // insert, where from equals to, that is the run starting at the index.
                if (at >= to && !placed) {
                    all.insert(all.end(), runs.begin(), runs.end());
                    placed = true;
                }
                all.push_back(run);
            }
            at += run.length;
        }
    }
    // No run behind the range was met, as when it reaches the end of the strand, so the new runs
    // go last.
    if (!placed) all.insert(all.end(), runs.begin(), runs.end());
    JoinEqual(all);
    // Joining can leave few runs. A neighbour block is taken in when both fit the limit, and the
    // runs are joined again because the two that now meet may be equal.
    if (all.size() < static_cast<std::size_t>(kMinBlockRuns)) {
        if (lo > 0 && blocks[lo - 1].runs + all.size() <= static_cast<std::size_t>(kMaxBlockRuns)) {
            const std::vector<Run>& before = Block(--lo)->Runs();
            all.insert(all.begin(), before.begin(), before.end());
            JoinEqual(all);
        } else if (hi + 1 < blocks.size() && blocks[hi + 1].runs + all.size() <= static_cast<std::size_t>(kMaxBlockRuns)) {
            const std::vector<Run>& after = Block(++hi)->Runs();
            all.insert(all.end(), after.begin(), after.end());
            JoinEqual(all);
        }
    }
    // Storing comes after the last use of the old blocks' runs, as it overwrites or deletes those
    // blocks. The record is changed after that, with the sums and the cursors dropped together.
    const std::vector<RunBlockRef> made = StoreRuns(db, UIDsOf(blocks, lo, hi), all);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(lo), blocks.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(lo), made.begin(), made.end());
    PreDirty();
    record_.blocks = std::move(blocks);
    prefixValid_ = false;
    NoteRunChange();
}

// Replaces all runs and sets the strand's class. The runs are stored as given: equal neighbours
// are not joined here.
void PersistAttributeStrand::Init(ClassID strandClass, std::vector<Run> runs) {
    std::vector<RunBlockRef> blocks = StoreRuns(::GetDataBase(this), UIDsOf(record_.blocks, 0, record_.blocks.size()), runs);
    PreDirty();
    record_.strandClass = strandClass;
    record_.blocks = std::move(blocks);
    prefixValid_ = false;
    NoteRunChange();
}

// Besides the sums, the cursors have to go: they may describe the runs as they were before the
// read.
void PersistAttributeStrand::ReadWrite(IPMStream* stream, ImplementationID) {
    record_.Xfer(stream);
    if (stream->IsReading() && !Good(stream)) record_ = AttributeStrandRecord{};
    prefixValid_ = false;
    NoteRunChange();
}

// The owned-item strand.

UID PersistOwnedItemStrand::GetOwnedUID(TextIndex at, ClassID cls) const {
    // The search needs the items in index order, with at most one at each index. Place and Replace
    // keep them so.
    auto it = std::lower_bound(record_.items.begin(), record_.items.end(), at,
                               [](const std::pair<int32_t, UID>& item, TextIndex i) { return item.first < i; });
    if (it == record_.items.end() || it->first != at) return kInvalidUID;
    IDataBase* db = ::GetDataBase(this);
    ObjectModel* model = GetObjectModelInstance();
    const ClassID itemClass = db != nullptr ? db->GetClass(it->second) : kInvalidClass;
    // The item counts when it is of the class asked for or derived from it. Without an object
    // model the exact class is the one match.
    if (itemClass != cls && (model == nullptr || !model->IsDerivedFrom(itemClass, cls))) return kInvalidUID;
    return it->second;
}

// Appends to the list without clearing it, in index order. After each item the companions
// function, if one is set, can add further UIDs that go with it.
void PersistOwnedItemStrand::CollectOwnedUIDs(TextIndex start, int32_t length, UIDList* out, int32_t) const {
    if (out == nullptr || length <= 0) return;
    const int64_t end = static_cast<int64_t>(start) + length;
    const TextStories::OwnedCompanionsFn companions = TextStories::GetOwnedCompanions();
    for (const auto& [at, uid] : record_.items) {
        if (at < start || at >= end) continue;
        out->push_back(uid);
        if (companions != nullptr) companions(::GetDataBase(this), uid, out);
    }
}

// Follows a text edit: items in the replaced range are taken out, later ones are moved by delta.
// The removed UIDs are returned, not deleted, so their fate is up to the caller.
std::vector<UID> PersistOwnedItemStrand::Replace(TextIndex at, int32_t length, int32_t delta) {
    std::vector<UID> removed;
    // Items before the index are not affected by the edit, so if there are no others the strand is
    // not marked as changed.
    const bool touches = std::any_of(record_.items.begin(), record_.items.end(),
                                     [at](const std::pair<int32_t, UID>& item) { return item.first >= at; });
    if (!touches) return removed;
    PreDirty();
    std::vector<std::pair<int32_t, UID>> items;
    for (const auto& item : record_.items) {
        // Replacing 3 units at 10 by 5 means a delta of 2: an item at 9 stays, one at 11 is
        // removed and one at 13 moves to 15. The order holds as long as delta does not go below
        // -length.
        if (item.first < at) items.push_back(item);
        else if (item.first < at + length) removed.push_back(item.second);
        else items.emplace_back(item.first + delta, item.second);
    }
    record_.items = std::move(items);
    return removed;
}

// An index holds one item. If it is taken the result is false and nothing changes; otherwise the
// insert at the search position keeps the order.
bool PersistOwnedItemStrand::Place(TextIndex at, UID item) {
    auto it = std::lower_bound(record_.items.begin(), record_.items.end(), at,
                               [](const std::pair<int32_t, UID>& i, TextIndex a) { return i.first < a; });
    if (it != record_.items.end() && it->first == at) return false;
    PreDirty();
    record_.items.insert(it, {at, item});
    return true;
}

void PersistOwnedItemStrand::ReadWrite(IPMStream* stream, ImplementationID) {
    record_.Xfer(stream);
    if (stream->IsReading() && !Good(stream)) record_ = OwnedItemsRecord{};
}

// The text model.

IPMUnknown* PersistTextModel::QueryStrand(ClassID strand, PMIID iid) const {
    // The UID stays invalid for a class that is none of the four strands, and null is returned.
    UID uid;
    if (strand == kTextStrandBoss) uid = record_.textStrand;
    else if (strand == kParaAttrStrandBoss) uid = record_.paraStrand;
    else if (strand == kCharAttrStrandBoss) uid = record_.charStrand;
    else if (strand == kOwnedItemStrandBoss) uid = record_.ownedStrand;
    return uid ? InstantiateInterface(::GetDataBase(this), uid, iid) : nullptr;
}

// The length comes from the threads, not from the text strand. ParagraphAccess checks an index
// against this sum and then asks the text strand, so edits have to keep the two equal.
int32_t PersistTextModel::TotalLength() const {
    int64_t total = 0;
    for (int32_t length : record_.threads) total += length;
    return static_cast<int32_t>(total);
}

// Threads lie one after the other in the text. With lengths 10 and 4, index 12 is in thread 1,
// which starts at 10, and index 14 is in none. An empty thread holds no index and is passed over.
// Each result pointer may be null, and none is written on failure.
bool PersistTextModel::FindThread(TextIndex at, int32_t* thread, TextIndex* start, int32_t* length) const {
    if (at < 0) return false;
    TextIndex from = 0;
    for (std::size_t i = 0; i < record_.threads.size(); ++i) {
        if (at < from + record_.threads[i]) {
            if (thread != nullptr) *thread = static_cast<int32_t>(i);
            if (start != nullptr) *start = from;
            if (length != nullptr) *length = record_.threads[i];
            return true;
        }
        from += record_.threads[i];
    }
    return false;
}

// An index in no thread gives the start -1 and the length 0.
int32_t PersistTextModel::GetThreadSpan(TextIndex at, TextIndex* threadStart) const {
    TextIndex start = -1;
    int32_t length = 0;
    if (!FindThread(at, nullptr, &start, &length)) {
        start = -1;
        length = 0;
    }
    if (threadStart != nullptr) *threadStart = start;
    return length;
}

TextIndex PersistTextModel::GetNthThreadStart(int32_t n) const {
    if (n < 0 || n >= GetThreadCount()) return -1;
    TextIndex start = 0;
    for (int32_t i = 0; i < n; ++i) start += record_.threads[static_cast<std::size_t>(i)];
    return start;
}

int32_t PersistTextModel::GetNthThreadLength(int32_t n) const {
    return n >= 0 && n < GetThreadCount() ? record_.threads[static_cast<std::size_t>(n)] : 0;
}

// The way to a writable record: it marks the model as changed and tells the composer first. The
// hook gets the count from before this change, and the count goes up even if the caller then
// alters nothing.
StoryRecord& PersistTextModel::Change() {
    PreDirty();
    ComposerHooks::NoteChange(this, record_.changes);
    ++record_.changes;
    return record_;
}

ITextFrameList* PersistTextModel::QueryFrameList(TextIndex at) const {
    int32_t thread = 0;
    // Index 0 is let through without a thread, so an empty story still gives its frame list. Other
    // indexes have to lie in the first thread.
    if (at != 0 && (!FindThread(at, &thread, nullptr, nullptr) || thread != 0)) return nullptr;
    return ComposerHooks::QueryFrameList(this);
}

// The composer is told where the damage starts; the length is not passed on.
void PersistTextModel::DamageRange(TextIndex start, int32_t) {
    ComposerHooks::Damage(::GetDataBase(this), ::GetUID(this), start);
}

// Text in a later thread goes to the registered parcel maker if there is one. The first thread,
// and an index in no thread, go to the composer.
ITextParcel* PersistTextModel::QueryParcel(TextIndex at) const {
    int32_t thread = 0;
    const TextStories::ThreadParcelMaker cells = TextStories::GetThreadParcelMaker();
    if (cells != nullptr && FindThread(at, &thread, nullptr, nullptr) && thread > 0)
        return cells(::GetDataBase(this), ::GetUID(this), at);
    return ComposerHooks::MakeParcel(::GetDataBase(this), ::GetUID(this), at);
}

ITextLocator* PersistTextModel::QueryTextLocator(TextIndex at) const {
    return ComposerHooks::MakeTextLocator(::GetDataBase(this), ::GetUID(this), at);
}

void PersistTextModel::ReadWrite(IPMStream* stream, ImplementationID) {
    record_.Xfer(stream);
    if (stream->IsReading() && !Good(stream)) record_ = StoryRecord{};
}

// Gathers what an edit or query needs from the story's UID. The pointers are borrowed from the
// database and are not to be released by the caller.
StoryParts PartsOf(IDataBase* db, UID story) {
    StoryParts parts;
    auto* model = ImplOf<PersistTextModel, ITextModel>(db, story);
    if (model == nullptr) return parts;
    const StoryRecord& r = model->Record();
    parts.text = ImplOf<PersistTextStrand, ITextStrand>(db, r.textStrand);
    parts.para = ImplOf<PersistAttributeStrand, IAttributeStrand>(db, r.paraStrand);
    parts.chars = ImplOf<PersistAttributeStrand, IAttributeStrand>(db, r.charStrand);
    parts.owned = ImplOf<PersistOwnedItemStrand, IOwnedItemStrand>(db, r.ownedStrand);
    if (parts.text == nullptr || parts.para == nullptr || parts.chars == nullptr || parts.owned == nullptr) return parts;
    // The database and the model are filled in last, when all four strands are there. An
    // incomplete story therefore comes back with a null model, even if some strand pointers are
    // set.
    parts.db = db;
    parts.model = model;
    return parts;
}

UID DefaultStyleOf(IDataBase* db, TextStyleKind kind) {
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db, kind));
    return tree ? tree->GetDefaultStyleUID() : kInvalidUID;
}

// A style is resolved on first use and then found by a plain search. The entries are not
// refreshed, so an object should live no longer than one query or it would miss later style
// changes.
const AttributeBossList* ResolvedStyles::Of(UID style) {
    for (const auto& [uid, list] : lists)
        if (uid == style) return list.get();
    InterfacePtr<IStyleResolver> resolver(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
    // Without a resolver an empty list is stored, so callers find no attribute there. The lists
    // are held by smart pointers, so pointers given out earlier stay good when the vector grows.
    lists.emplace_back(style, resolver ? resolver->CreateResolvedList(style) : std::make_unique<AttributeBossList>());
    return lists.back().second.get();
}

// Finds the attribute list that decides a class at an index. An override beats the style of the
// same run, and the character side beats the paragraph side. changeAt tells how far the answer is
// sure to hold.
const AttributeBossList* ValueSourceAt(const StoryParts& parts, ClassID cls, TextIndex at, ResolvedStyles& styles,
                                        TextIndex* changeAt) {
    RunPos c, p;
    if (!parts.chars->Locate(at, &c) || !parts.para->Locate(at, &p)) {
        // Without a run there is no known end, so the next index is given; a caller that steps by
        // changeAt still moves forward.
        if (changeAt != nullptr) *changeAt = at + 1;
        return nullptr;
    }
    const Run& cr = parts.chars->RunAt(c);
    const Run& pr = parts.para->RunAt(p);
    // The answer can change where either run ends: a character run from 4 to 9 within a paragraph
    // run from 0 to 20 gives 9.
    if (changeAt != nullptr) *changeAt = std::min(c.start + cr.length, p.start + pr.length);
    // The four candidates are collected before the first is tested, so both styles are resolved
    // even when an override decides.
    for (const AttributeBossList* list :
         {cr.overrides.get(), styles.Of(cr.style), pr.overrides.get(), styles.Of(pr.style)})
        if (list != nullptr && list->ContainsAttribute(cls)) return list;
    return nullptr;
}

}  // namespace story_parts

using namespace story_parts;

namespace {

// The stories stand in the order they were added, and GetNthStoryUID goes by it; removing one
// moves the later ones down by one.
class PersistStoryList final : public CPMUnknown<IStoryList> {
public:
    explicit PersistStoryList(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetStoryCount() const override { return static_cast<int32_t>(record_.stories.size()); }
    UID GetNthStoryUID(int32_t n) const override {
        return n >= 0 && n < GetStoryCount() ? record_.stories[static_cast<std::size_t>(n)] : kInvalidUID;
    }
    void AddStory(UID story) {
        PreDirty();
        record_.stories.push_back(story);
    }
    // An unknown story gives false before PreDirty, so the list is not marked as changed for
    // nothing. If a UID is listed twice, the first entry goes.
    bool RemoveStory(UID story) {
        auto it = std::find(record_.stories.begin(), record_.stories.end(), story);
        if (it == record_.stories.end()) return false;
        PreDirty();
        record_.stories.erase(it);
        return true;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.Xfer(stream);
        if (stream->IsReading() && !Good(stream)) record_ = StoryListRecord{};
    }

private:
    StoryListRecord record_;
};

// Holds no state of its own: the calls that need the story find its parts anew from the UID of the
// object this sits on.
class ParagraphAccess final : public CPMUnknown<IParagraphAccess> {
public:
    explicit ParagraphAccess(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Returns the paragraph's start, with a length that includes its return. An index at the end
    // of the text is refused with -1 and length 0, although the text strand would accept it.
    TextIndex GetParagraphExtent(TextIndex at, int32_t* length) const override {
        const StoryParts parts = PartsOf(::GetDataBase(this), ::GetUID(this));
        if (!parts || at < 0 || at >= parts.model->TotalLength()) {
            if (length != nullptr) *length = 0;
            return -1;
        }
        const TextIndex start = parts.text->ParagraphStart(at);
        if (length != nullptr) *length = parts.text->ParagraphEnd(at) - start;
        return start;
    }

    IPMUnknown* QueryAttributeRun(ClassID cls, PMIID iid, TextIndex at, TextIndex limit, int32_t* runLength) const override {
        if (runLength != nullptr) *runLength = 0;
        const StoryParts parts = PartsOf(::GetDataBase(this), ::GetUID(this));
        TextIndex threadStart = 0;
        int32_t threadLength = 0;
        if (!parts || !parts.model->FindThread(at, nullptr, &threadStart, &threadLength)) return nullptr;
        const TextIndex threadEnd = threadStart + threadLength;
        // A limit that is not beyond the index means no limit. The run stops at the end of its
        // thread in either case, so it does not run on into the next thread's text.
        if (limit <= at || limit > threadEnd) limit = threadEnd;
        // Lives for this one call, so the styles met again and again in the loop are resolved
        // once.
        ResolvedStyles styles{parts.db, {}};
        TextIndex next = at;
        const AttributeBossList* source = ValueSourceAt(parts, cls, at, styles, &next);
        const int32_t entry = source != nullptr ? EntryOf(*source, cls) : -1;
        // The value's bytes are kept for comparison, not the list they came from. An override with
        // the same value as the style next to it thus continues the run.
        const std::string value = source != nullptr ? source->GetImageN(entry) : std::string();
        // The run goes on while the value stays the same: present with the same bytes, or absent.
        while (next < limit) {
            TextIndex after = next;
            const AttributeBossList* s = ValueSourceAt(parts, cls, next, styles, &after);
            if ((s != nullptr) != (source != nullptr)) break;
            if (s != nullptr && s->GetImageN(EntryOf(*s, cls)) != value) break;
            next = after;
        }
        // next is the end of a stored run and can lie past the limit: from 10 with a limit of 15
        // and a run end of 20 the length is 5.
        if (runLength != nullptr) *runLength = std::min(next, limit) - at;
        // Null with a length above 0 means that the attribute is absent over that stretch; null
        // with length 0 means that the index is in no thread or the story is incomplete.
        return source != nullptr ? source->QueryByClassID(cls, iid) : nullptr;
    }

    IPMUnknown* QueryComposedLine(TextIndex at) const override {
        return ComposerHooks::QueryLine(::GetDataBase(this), ::GetUID(this), at);
    }

    // Defined further down, since it needs the full TextBreakQuery class.
    IPMUnknown* QueryTextAt(TextIndex at, int32_t) const override;

private:
    static int32_t EntryOf(const AttributeBossList& list, ClassID cls) {
        for (int32_t i = 0; i < list.CountBosses(); ++i)
            if (list.GetClassN(i) == cls) return i;
        return -1;
    }
};

// The text at an index: whether a page break is asked there.
class TextBreakQuery final : public CPMUnknown<ITextBreakQuery> {
public:
    explicit TextBreakQuery(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t FirstBreakQuery() const override {
        InterfacePtr<IParagraphAccess> access(db_, story_);
        int32_t length = 0;
        // Just the first index of a paragraph can ask for a break. An index outside the text gives
        // -1 here and fails the same test.
        if (!access || access->GetParagraphExtent(at_, &length) != at_) return 0;
        // The limit of at_ + 1 keeps the search to this one index, as the value is wanted and not
        // its extent.
        int32_t run = 0;
        InterfacePtr<ITextAttrEnum> position(static_cast<ITextAttrEnum*>(
            access->QueryAttributeRun(kTextAttrStartPositionBoss, ITextAttrEnum::kIID, at_, at_ + 1, &run)));
        const int32_t value = position ? static_cast<int32_t>(position->Get()) : 0;
        // Values from 3 to 5 are passed on unchanged; others, and a missing attribute, become 0.
        return value >= 3 && value <= 5 ? value : 0;
    }
    int32_t SecondBreakQuery() const override { return 0; }
    // Has to be called before the query, as the object is created without a story. The database
    // pointer is kept but not owned.
    void Set(IDataBase* db, UID story, TextIndex at) {
        db_ = db;
        story_ = story;
        at_ = at;
    }

private:
    IDataBase* db_ = nullptr;
    UID story_;
    TextIndex at_ = 0;
};

// Gives an object bound to one index of this story, or null when the index is outside the text or
// the story is incomplete.
IPMUnknown* ParagraphAccess::QueryTextAt(TextIndex at, int32_t) const {
    IDataBase* db = ::GetDataBase(this);
    const StoryParts parts = PartsOf(db, ::GetUID(this));
    if (!parts || at < 0 || at >= parts.model->TotalLength()) return nullptr;
    InterfacePtr<ITextBreakQuery> text(static_cast<ITextBreakQuery*>(CreateObject(kTextAtIndexBoss, ITextBreakQuery::kIID)));
    // Set belongs to the class and not to the interface, so the implementation itself is needed.
    auto* impl = dynamic_cast<TextBreakQuery*>(text.get());
    if (impl == nullptr) return nullptr;
    impl->Set(db, ::GetUID(this), at);
    // Passes the reference on to the caller, who has to release it.
    return text.forget();
}

// Placeholders of the classes owned in text, for building stories until the issues that make
// inlines, tables and hyperlinks give them their interfaces.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kTextStoryBoss,
                                  kInvalidClass,
                                  {{ITextModel::kIID, kPersistTextModelImpl},
                                   {IParagraphAccess::kIID, kParagraphAccessImpl},
                                   {kIID_ITEXTMODELCMDS, kTextModelCmdsImpl},
                                   {ISubject::kIID, kSubjectImpl}},
                                  "kTextStoryBoss"}},
    HostClassLink{ClassDefinition{kTextStrandBoss, kInvalidClass, {{ITextStrand::kIID, kPersistTextStrandImpl}},
                                  "kTextStrandBoss"}},
    HostClassLink{ClassDefinition{kParaAttrStrandBoss, kInvalidClass,
                                  {{IAttributeStrand::kIID, kPersistAttributeStrandImpl}}, "kParaAttrStrandBoss"}},
    HostClassLink{ClassDefinition{kCharAttrStrandBoss, kInvalidClass,
                                  {{IAttributeStrand::kIID, kPersistAttributeStrandImpl}}, "kCharAttrStrandBoss"}},
    HostClassLink{ClassDefinition{kOwnedItemStrandBoss, kInvalidClass,
                                  {{IOwnedItemStrand::kIID, kPersistOwnedItemStrandImpl}}, "kOwnedItemStrandBoss"}},
    HostClassLink{ClassDefinition{kTextBlockBoss, kInvalidClass, {{ITextBlock::kIID, kPersistTextBlockImpl}},
                                  "kTextBlockBoss"}},
    HostClassLink{ClassDefinition{kRunBlockBoss, kInvalidClass, {{IRunBlock::kIID, kPersistRunBlockImpl}},
                                  "kRunBlockBoss"}},
    HostClassLink{ClassDefinition{kInlineBoss, kInvalidClass, {}, "kInlineBoss"}},
    HostClassLink{ClassDefinition{kTableFrameBoss, kInvalidClass, {}, "kTableFrameBoss"}},
    HostClassLink{ClassDefinition{kHyperlinkTextMarkerBoss, kInvalidClass, {}, "kHyperlinkTextMarkerBoss"}},
    HostClassLink{ClassDefinition{kTextAtIndexBoss, kInvalidClass, {{ITextBreakQuery::kIID, kTextBreakQueryImpl}},
                                  "kTextAtIndexBoss"}},
};

// The constructor of gAddIn runs at static initialization and adds the story list to the document
// class. The functions below look for the list on the database's root object.
struct StoryListAddIn {
    StoryListAddIn() {
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{IStoryList::kIID, kPersistStoryListImpl}}});
    }
};
const StoryListAddIn gAddIn;

}  // namespace

// The classes with a ReadWrite are registered as persistent; ParagraphAccess and TextBreakQuery
// store nothing and are not. The implementation IDs must be those used in the class definitions
// above, or the interfaces would not be found.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistStoryList, kPersistStoryListImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextModel, kPersistTextModelImpl)
REGISTER_HOST_IMPLEMENTATION(ParagraphAccess, kParagraphAccessImpl)
REGISTER_HOST_IMPLEMENTATION(TextBreakQuery, kTextBreakQueryImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextStrand, kPersistTextStrandImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistAttributeStrand, kPersistAttributeStrandImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistOwnedItemStrand, kPersistOwnedItemStrandImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextBlock, kPersistTextBlockImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistRunBlock, kPersistRunBlockImpl)

namespace story_parts {

// Used by the edits to add a new story to the list.
void AddToStoryList(IDataBase* db, UID story) {
    // db must not be null. If the root has no such list, nothing is added and the caller is not
    // told. A story already listed is added a second time.
    InterfacePtr<IStoryList> list(db, db->GetRootUID());
    if (auto* impl = dynamic_cast<PersistStoryList*>(list.get())) impl->AddStory(story);
}

// Takes the story off the list and leaves its objects in the database. False means that it was not
// listed.
bool RemoveFromStoryList(IDataBase* db, UID story) {
    InterfacePtr<IStoryList> list(db, db->GetRootUID());
    auto* impl = dynamic_cast<PersistStoryList*>(list.get());
    return impl != nullptr && impl->RemoveStory(story);
}

// Removes the story from the list and deletes it with its items, blocks and strands. A story with
// a strand missing is left as it is, list entry included.
void DeleteStory(IDataBase* db, UID story) {
    const StoryParts parts = PartsOf(db, story);
    if (!parts) return;
    // The UIDs are gathered before the first delete, since the strands and the record they are
    // read from are themselves among the objects to go.
    std::vector<UID> gone;
    for (const auto& [at, item] : parts.owned->GetOwnedItems()) gone.push_back(item);
    for (const auto& block : parts.text->Blocks()) gone.push_back(block.block);
    for (const auto& block : parts.para->Blocks()) gone.push_back(block.block);
    for (const auto& block : parts.chars->Blocks()) gone.push_back(block.block);
    const text_records::StoryRecord& r = parts.model->Record();
    for (UID strand : {r.textStrand, r.paraStrand, r.charStrand, r.ownedStrand}) gone.push_back(strand);
    InterfacePtr<IStoryList> list(db, db->GetRootUID());
    // The story goes whole: a list without it, or parts already gone, leave nothing to undo.
    if (auto* impl = dynamic_cast<PersistStoryList*>(list.get())) (void)impl->RemoveStory(story);
    // The story object goes last, after the parts its record refers to.
    for (UID uid : gone) (void)db->DeleteUID(uid);
    (void)db->DeleteUID(story);
}

}  // namespace story_parts
