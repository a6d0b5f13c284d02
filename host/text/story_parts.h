// Private to host/text and its composer (host/compose, whose unit reader reads the strands in
// place): the implementations behind a story's interfaces (text_model.h), which the edits, the
// check and the outline reach directly.
//
// A story's record names its four strands. The text strand lists its text blocks with their
// unit and return counts, an attribute strand its run blocks with their unit and run counts;
// each block is an object of its own (kTextBlockBoss, kRunBlockBoss) holding at most a few
// thousand units or a few dozen runs. Positions are found through the prefix sums of those
// counts, worked out again after the list changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/text/text_model.h"
#include "host/text/text_records.h"
#include "host/text/text_styles.h"

namespace story_parts {

using text_records::Run;

class ITextBlock : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTBLOCK;
};

class IRunBlock : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IRUNBLOCK;
};

class PersistTextBlock final : public CPMUnknown<ITextBlock> {
public:
    explicit PersistTextBlock(IPMUnknown* boss) : CPMUnknown(boss) {}
    const std::u16string& Units() const { return record_.units; }
    void SetUnits(std::u16string units) {
        PreDirty();
        record_.units = std::move(units);
    }
    void ReadWrite(IPMStream* stream, ImplementationID);

private:
    text_records::TextBlockRecord record_;
};

// Counts the changes of attribute strands and run blocks (edits, undo and redo, reading), so
// that what a strand remembers of them can tell when it is stale.
void NoteRunChange();
uint64_t RunChangeCount();

class PersistRunBlock final : public CPMUnknown<IRunBlock> {
public:
    explicit PersistRunBlock(IPMUnknown* boss) : CPMUnknown(boss) {}
    const std::vector<Run>& Runs() const { return record_.runs; }
    void SetRuns(std::vector<Run> runs) {
        PreDirty();
        record_.runs = std::move(runs);
        NoteRunChange();
    }
    void ReadWrite(IPMStream* stream, ImplementationID);

private:
    text_records::RunBlockRecord record_;
};

// Where an index lies: the block (its place in the strand's list) and the offset in it.
struct BlockPos {
    std::size_t block = 0;
    int32_t offset = 0;
};

class PersistTextStrand final : public CPMUnknown<ITextStrand> {
public:
    explicit PersistTextStrand(IPMUnknown* boss) : CPMUnknown(boss) {}

    const char16_t* GetChunk(TextIndex at, int32_t* length) const override;
    int32_t GetLength() const override;
    std::u16string ReadText(TextIndex at, int32_t length) const override;

    const std::vector<text_records::TextBlockRef>& Blocks() const { return record_.blocks; }
    const PersistTextBlock* Block(std::size_t i) const;
    // The block of an index in [0, length); at the length, the end of the last block.
    BlockPos Locate(TextIndex at) const;
    TextIndex BlockStart(std::size_t i) const;
    char16_t UnitAt(TextIndex at) const;
    // The index after the last return before at (0 when none), and after the first return at
    // or after at (the length when none).
    TextIndex ParagraphStart(TextIndex at) const;
    TextIndex ParagraphEnd(TextIndex at) const;
    bool HasReturn(TextIndex at, int32_t length) const;

    // Puts text in place of [at, at + length), blocks split and joined to stay in size.
    void Replace(TextIndex at, int32_t length, std::u16string_view text);
    void Init(std::u16string_view text);

    void ReadWrite(IPMStream* stream, ImplementationID);

private:
    const std::vector<int64_t>& Prefix() const;
    void SetBlocks(std::vector<text_records::TextBlockRef> blocks);

    text_records::TextStrandRecord record_;
    mutable std::vector<int64_t> prefix_;  // units before each block, and the total last
    mutable bool prefixValid_ = false;
};

// A run and where it starts, as the strand finds it.
struct RunPos {
    std::size_t block = 0;
    std::size_t run = 0;
    TextIndex start = 0;
};

class PersistAttributeStrand final : public CPMUnknown<IAttributeStrand> {
public:
    explicit PersistAttributeStrand(IPMUnknown* boss) : CPMUnknown(boss) {}

    UID GetStyleUID(TextIndex at, int32_t* lengthFromIndex) const override;
    AttributeBossListRef GetOverrides(TextIndex at, TextIndex* runStart, int32_t* lengthFromIndex) const override;
    ClassID GetStrandClass() const override { return record_.strandClass; }
    int32_t GetLength() const override;
    std::vector<TextRunData> GetRuns() const override;

    const std::vector<text_records::RunBlockRef>& Blocks() const { return record_.blocks; }
    const PersistRunBlock* Block(std::size_t i) const;
    // The run holding an index in [0, length).
    bool Locate(TextIndex at, RunPos* pos) const;
    const Run& RunAt(const RunPos& pos) const { return Block(pos.block)->Runs()[pos.run]; }

    // Puts runs in place of the runs of [from, to), which must be run boundaries; equal
    // neighbours are joined and blocks split and joined to stay in size.
    void ReplaceRuns(TextIndex from, TextIndex to, std::vector<Run> runs);
    // Makes index a run boundary.
    void SplitAt(TextIndex at);
    // The runs of [from, to) after splitting there.
    std::vector<TextRunData> RunsIn(TextIndex from, TextIndex to);
    void Init(ClassID strandClass, std::vector<Run> runs);

    void ReadWrite(IPMStream* stream, ImplementationID);

private:
    const std::vector<int64_t>& Prefix() const;
    // The run holding an index in [0, length) and its start; null when none. Answered from
    // the block the strand answered from last while no strand or block has changed since, so
    // that a walk over the runs finds and reads each block once.
    const Run* FindRun(TextIndex at, TextIndex* start) const;

    struct RunCursor {
        uint64_t changes = ~uint64_t{0};  // RunChangeCount when it was filled
        TextIndex blockStart = 0;
        TextIndex blockEnd = 0;
        std::vector<Run> runs;  // a copy of the block's runs
        std::size_t run = 0;
        TextIndex runStart = 0;
    };

    text_records::AttributeStrandRecord record_;
    mutable std::vector<int64_t> prefix_;
    mutable bool prefixValid_ = false;
    mutable RunCursor cursor_;
};

class PersistOwnedItemStrand final : public CPMUnknown<IOwnedItemStrand> {
public:
    explicit PersistOwnedItemStrand(IPMUnknown* boss) : CPMUnknown(boss) {}

    UID GetOwnedUID(TextIndex at, ClassID cls) const override;
    void CollectOwnedUIDs(TextIndex start, int32_t length, UIDList* out, int32_t options) const override;
    std::vector<std::pair<TextIndex, UID>> GetOwnedItems() const override { return record_.items; }

    // Items at [at, at + length) are returned (and dropped); later ones move by delta.
    std::vector<UID> Replace(TextIndex at, int32_t length, int32_t delta);
    bool Place(TextIndex at, UID item);

    void ReadWrite(IPMStream* stream, ImplementationID);

private:
    text_records::OwnedItemsRecord record_;
};

class PersistTextModel final : public CPMUnknown<ITextModel> {
public:
    explicit PersistTextModel(IPMUnknown* boss) : CPMUnknown(boss) {}

    int32_t GetModelState() const override { return 1; }
    IPMUnknown* QueryStrand(ClassID strand, PMIID iid) const override;
    ITextFrameList* QueryFrameList(TextIndex at) const override;
    int32_t TotalLength() const override;
    void DamageRange(TextIndex start, int32_t length) override;
    ITextParcel* QueryParcel(TextIndex at) const override;
    int32_t GetThreadSpan(TextIndex at, TextIndex* threadStart) const override;
    ITextLocator* QueryTextLocator(TextIndex at) const override;
    int32_t GetThreadCount() const override { return static_cast<int32_t>(record_.threads.size()); }
    TextIndex GetNthThreadStart(int32_t n) const override;
    int32_t GetNthThreadLength(int32_t n) const override;
    std::vector<OwnedTextSpanData> GetOwnedSpans() const override { return record_.spans; }

    const text_records::StoryRecord& Record() const { return record_; }
    // The thread holding an index; false outside the text.
    bool FindThread(TextIndex at, int32_t* thread, TextIndex* start, int32_t* length) const;
    // Call before a change of the record; counts the edit.
    text_records::StoryRecord& Change();

    void ReadWrite(IPMStream* stream, ImplementationID);

private:
    text_records::StoryRecord record_;
};

// Every part of a story; all null when the UID names no story or a part is missing.
struct StoryParts {
    IDataBase* db = nullptr;
    PersistTextModel* model = nullptr;
    PersistTextStrand* text = nullptr;
    PersistAttributeStrand* para = nullptr;
    PersistAttributeStrand* chars = nullptr;
    PersistOwnedItemStrand* owned = nullptr;
    explicit operator bool() const { return model != nullptr; }
    PersistAttributeStrand* Strand(ClassID cls) const {
        return cls == kParaAttrStrandBoss ? para : cls == kCharAttrStrandBoss ? chars : nullptr;
    }
};
StoryParts PartsOf(IDataBase* db, UID story);

// Deletes an object owned in a story, after what its class takes along (AddOwnedItemDeleter).
void DeleteOwnedItem(IDataBase* db, UID item);

// Appends a story to its document's story list.
void AddToStoryList(IDataBase* db, UID story);
// False when the story is not on the list.
bool RemoveFromStoryList(IDataBase* db, UID story);
// Deletes a story with its strands, blocks and owned objects, and takes it off the list.
void DeleteStory(IDataBase* db, UID story);

// The document's default style of a kind; kInvalidUID when it has none.
UID DefaultStyleOf(IDataBase* db, TextStyleKind kind);

// The value of an attribute class in effect at an index (op 14's order), as the list that
// gives it; null when none does. Resolved style lists are kept in the cache by style UID.
struct ResolvedStyles {
    IDataBase* db = nullptr;
    std::vector<std::pair<UID, std::unique_ptr<AttributeBossList>>> lists;
    const AttributeBossList* Of(UID style);
};
const AttributeBossList* ValueSourceAt(const StoryParts& parts, ClassID cls, TextIndex at, ResolvedStyles& styles,
                                        TextIndex* changeAt);

}  // namespace story_parts
