// Stories: the document's story list, the text model of a story and its strands.
//
// A story (kTextStoryBoss, an object of a document's database with a subject) holds text in
// UTF-16 units as one or more threads, each ending in a return (U+000D): the primary thread
// first, then the threads the stand-in adds behind it (table cells will own them). Text
// indexes count from the story's first unit.
//
// Strands, each an object of its own that the text model hands out (op 6):
// - the text strand (kTextStrandBoss, ITextStrand): the units;
// - the paragraph and character strands (kParaAttrStrandBoss, kCharAttrStrandBoss,
//   IAttributeStrand): runs of {length, style, attribute overrides} that cover the text;
//   paragraph runs cover whole paragraphs (each ends right after a return);
// - the owned-item strand (kOwnedItemStrandBoss, IOwnedItemStrand): objects owned at text
//   indexes (an inline at a U+FFFC, a table at a U+0016, a hyperlink marker at a U+FEFF ...).
// The story also keeps the spans of text that objects own ({start, length, flag, owner}).
//
// Text and runs are kept in blocks of a few thousand units and a few dozen runs, each an
// object of its own, so an edit changes (and records for undo) a few small objects and never
// the whole story; finding the block of an index is a binary search, so the strands answer
// ops 7 and 8 in time logarithmic in the story's length.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/text/text_attributes.h"

class DataBase;
class IDataBase;
class ITextFrameList;
class ITextLocator;
class ITextParcel;

using TextIndex = int32_t;

inline constexpr char16_t kTextChar_CR = 0x000D;
inline constexpr char16_t kTextChar_ObjectReplacementCharacter = 0xFFFC;
inline constexpr char16_t kTextChar_Table = 0x0016;
inline constexpr char16_t kTextChar_TableContinued = 0x0017;
inline constexpr char16_t kTextChar_ZeroWidthNonBreakingSpace = 0xFEFF;

// A span of text an object owns.
struct OwnedTextSpanData {
    TextIndex start = 0;
    int32_t length = 0;
    bool flag = false;
    UID owner;
    friend bool operator==(const OwnedTextSpanData&, const OwnedTextSpanData&) = default;
};

// On a document's root: its stories, in the order they were made.
class IStoryList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTORYLIST;
    virtual int32_t GetStoryCount() const = 0;
    // kInvalidUID past the end.
    virtual UID GetNthStoryUID(int32_t n) const = 0;
};

class ITextModel : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTMODEL;
    // op 3: 1, a story whose text can be selected.
    virtual int32_t GetModelState() const = 0;
    // op 4: the frame list of the thread holding an index (host/compose/text_frames.h), with a
    // reference; the story's list serves its first thread, other threads have none (null).
    virtual ITextFrameList* QueryFrameList(TextIndex at = 0) const = 0;
    // op 6: one of the story's strands (by its class) queried for iid, with a reference; null
    // for any other class.
    virtual IPMUnknown* QueryStrand(ClassID strand, PMIID iid) const = 0;
    // op 8: the length of all the text, every thread's final return included.
    virtual int32_t TotalLength() const = 0;
    // op 10: marks composition damaged from start (the range's length is taken as given: the
    // damage reaches to the end anyway).
    virtual void DamageRange(TextIndex start, int32_t length) = 0;
    // op 21: a handle of the parcel holding an index (composed first), with a reference; null
    // when the story has no frames or the index lies outside its first thread.
    virtual ITextParcel* QueryParcel(TextIndex at) const = 0;
    // op 22: the length (with its final return) of the thread that holds an index, and its
    // start; 0 and -1 for an index outside the text.
    virtual int32_t GetThreadSpan(TextIndex at, TextIndex* threadStart) const = 0;
    // op 25: the parcel holding an index as a text object (host/compose/text_parcels.h), with a
    // reference; null where op 21 gives none.
    virtual ITextLocator* QueryTextLocator(TextIndex at) const = 0;

    virtual int32_t GetThreadCount() const = 0;
    virtual TextIndex GetNthThreadStart(int32_t n) const = 0;
    virtual int32_t GetNthThreadLength(int32_t n) const = 0;
    virtual std::vector<OwnedTextSpanData> GetOwnedSpans() const = 0;
};

class ITextStrand : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTSTRAND;
    // op 3: the units from an index to the end of its chunk (at most 256 units) and their
    // number; null and 0 outside the text. Valid until the story changes.
    virtual const char16_t* GetChunk(TextIndex at, int32_t* length) const = 0;

    virtual int32_t GetLength() const = 0;
    // The units of [at, at + length), cut to the text.
    virtual std::u16string ReadText(TextIndex at, int32_t length) const = 0;
};

// One run of an attribute strand, as the stand-in reads them out.
struct TextRunData {
    TextIndex start = 0;
    int32_t length = 0;
    UID style;
    AttributeBossListRef overrides;
};

class IAttributeStrand : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IATTRIBUTESTRAND;
    // op 7: the style of the run at an index and the units from the index to the run's end;
    // kInvalidUID and 0 outside the text.
    virtual UID GetStyleUID(TextIndex at, int32_t* lengthFromIndex) const = 0;
    // op 8: the overrides of the run at an index, its start and the units from the index to
    // its end; null, -1 and 0 outside the text.
    virtual AttributeBossListRef GetOverrides(TextIndex at, TextIndex* runStart, int32_t* lengthFromIndex) const = 0;

    virtual ClassID GetStrandClass() const = 0;
    virtual int32_t GetLength() const = 0;
    // Every run, in order.
    virtual std::vector<TextRunData> GetRuns() const = 0;
};

class IOwnedItemStrand : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOWNEDITEMSTRAND;
    // op 4: the object owned at an index when it is of the class (or derived from it);
    // kInvalidUID otherwise.
    virtual UID GetOwnedUID(TextIndex at, ClassID cls) const = 0;
    // op 5: appends the objects owned in [start, start + length) to the list, by index.
    // options is reserved (0).
    virtual void CollectOwnedUIDs(TextIndex start, int32_t length, UIDList* out, int32_t options) const = 0;

    virtual std::vector<std::pair<TextIndex, UID>> GetOwnedItems() const = 0;
};

class IParagraphAccess : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPARAGRAPHACCESS;
    // op 11: the start of the paragraph that holds an index and its length (its return
    // included); -1 and 0 outside the text.
    virtual TextIndex GetParagraphExtent(TextIndex at, int32_t* length) const = 0;
    // op 14: the value of an attribute class in effect at an index (the character run's
    // override, else its character style's resolved value, else the paragraph run's override,
    // else its paragraph style's resolved value) queried for iid, with a reference; and the
    // number of units from the index over which that value holds, up to limit (the thread's
    // end when limit is not past the index). Null when no value is in effect; the length then
    // counts the units without one.
    virtual IPMUnknown* QueryAttributeRun(ClassID cls, PMIID iid, TextIndex at, TextIndex limit,
                                          int32_t* runLength) const = 0;
    // op 15: the composed line holding an index (an ITextLine of host/compose/text_lines.h,
    // composed first), with a reference; null when no composed line holds it.
    virtual IPMUnknown* QueryComposedLine(TextIndex at) const = 0;
    // The text at an index, asked with the index and 0 (reserved): an object outside any
    // database that answers ITextBreakQuery, with a reference; null outside the story's text.
    virtual IPMUnknown* QueryTextAt(TextIndex at, int32_t reserved) const = 0;
};

// On the text at an index (IParagraphAccess::QueryTextAt): the breaks its attributes ask for.
class ITextBreakQuery : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTBREAKQUERY;
    // The paragraph start position (kTextAttrStartPositionBoss) when the index starts a
    // paragraph that asks for a page (3 the next page, 4 the next odd, 5 the next even one);
    // 0 otherwise.
    virtual int32_t FirstBreakQuery() const = 0;
    // A break after the unit at the index: the stand-in has none, 0.
    virtual int32_t SecondBreakQuery() const = 0;
};

// Text focuses (ranges of a story a selection or an edit follows); host/select adds the list
// to stories and makes the focuses (host/select/text_focus.h).
class ITextFocusList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTFOCUSLIST;
    virtual int32_t GetFocusCount() const = 0;                  // op 6
    virtual IPMUnknown* QueryNthFocus(int32_t n) const = 0;     // op 7: with a reference
};

// On a story, not saved: its pending insertion attributes, an attribute list waiting at one
// index for the next insert there. A character-strand override list applied with length 0
// (TextStories::ApplyOverrides, the apply commands) merges into the pending list at its index
// (a pending list at another index is replaced). The next insert at that index merges the list
// into the inserted text's run and drops it; any other edit of the story (text or
// attributes, at another index or another kind) drops it unused, and so do undo and redo.
class IPendingInsertAttributes : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPENDINGINSERTATTRIBUTES;
    // The pending list and its index; null and -1 when none waits.
    virtual const AttributeBossList* GetPending(TextIndex* at) const = 0;
    virtual void SetPending(TextIndex at, const AttributeBossList& list) = 0;
    virtual void Drop() = 0;
};

// The stand-in's access to stories outside the interfaces: making them, editing them
// directly (the text commands call the same functions; inside a command every change is
// recorded for undo) and checking them.
//
// Every edit checks first and changes nothing when it fails (kFailure): indexes must lie in
// one thread; text edits must leave each thread's final return, attribute edits may cover it.
// The editing rules:
// - inserted units take the character run of the unit before them (of the unit after, at a
//   thread's start) and join the paragraph of the unit at the index, so an inserted return
//   splits its paragraph and both halves keep its attributes;
// - deleted units take the objects owned at them along (they are deleted); a deleted return
//   merges its paragraph with the next, the first one's attributes winning;
// - replaced text takes the character run of the first replaced unit;
// - attribute edits on the paragraph strand widen their range to whole paragraphs (an empty
//   range to the paragraph of its index); on the character strand an empty range of
//   ApplyOverrides sets the pending insertion attributes (IPendingInsertAttributes) and
//   changes no run, and ClearOverrides of an empty range does nothing; ApplyOverrides merges a list into every run,
//   ClearOverrides removes classes from every run (every class with a null list), ApplyStyle
//   sets the style (one of the strand's kind) and keeps the overrides.
// Runs left equal to a neighbour (same style, equal overrides) are joined with it.
namespace TextStories {

// A new story at the end of the document's story list: one thread holding a return, one run
// in each attribute strand with the document's default paragraph and character style.
UID NewStory(IDataBase* db);

[[nodiscard]] ErrorCode Insert(IDataBase* db, UID story, TextIndex at, std::u16string_view text);
[[nodiscard]] ErrorCode Delete(IDataBase* db, UID story, TextIndex at, int32_t length);
[[nodiscard]] ErrorCode Replace(IDataBase* db, UID story, TextIndex at, int32_t length, std::u16string_view text);
[[nodiscard]] ErrorCode ApplyOverrides(IDataBase* db, UID story, TextIndex at, int32_t length,
                                       const AttributeBossList& list, ClassID strand);
[[nodiscard]] ErrorCode ClearOverrides(IDataBase* db, UID story, TextIndex at, int32_t length,
                                       const AttributeBossList* list, ClassID strand);
[[nodiscard]] ErrorCode ApplyStyle(IDataBase* db, UID story, TextIndex at, int32_t length, UID style, ClassID strand);

// For building stories: a range's style and overrides set outright (widened on the
// paragraph strand like the edits); a new thread of the text and a return behind the last;
// an object owned at an index that owns none yet; a span of owned text inside one thread.
[[nodiscard]] ErrorCode SetRunAttributes(IDataBase* db, UID story, TextIndex at, int32_t length, ClassID strand,
                                         UID style, const AttributeBossList& list);
// Many ranges at once, in one pass over the strand (an import's runs): the runs follow each
// other from at by their lengths (their starts are not read), each set as SetRunAttributes
// would set it, the later winning where paragraph strands widen two to the same paragraph.
[[nodiscard]] ErrorCode SetRunsAttributes(IDataBase* db, UID story, TextIndex at, ClassID strand,
                                          const std::vector<TextRunData>& runs);
[[nodiscard]] ErrorCode AppendThread(IDataBase* db, UID story, std::u16string_view text);
[[nodiscard]] ErrorCode PlaceOwnedItem(IDataBase* db, UID story, TextIndex at, UID item);
[[nodiscard]] ErrorCode AddOwnedSpan(IDataBase* db, UID story, const OwnedTextSpanData& span);
// The span an object owns in a story, taken away or given another place (inside one thread,
// before its final return); kFailure when the story has no span of the owner.
[[nodiscard]] ErrorCode RemoveOwnedSpan(IDataBase* db, UID story, UID owner);
[[nodiscard]] ErrorCode SetOwnedSpan(IDataBase* db, UID story, UID owner, TextIndex at, int32_t length);

// Whether a story is shown in frames (its frame list names any; composer_hooks.h); the story
// deletion refuses a story for which this is true.
bool StoryHasFrames(IDataBase* db, UID story);

// Deletes a story with its strands, blocks and owned objects and takes it off the document's
// story list; kFailure for an object that is no story or a story with frames.
[[nodiscard]] ErrorCode DeleteStory(IDataBase* db, UID story);

// What an owned object of a class takes along when its unit (or its story) is deleted: called
// before the object is deleted, inside the edit, so undo brings both back. Libraries above
// host/text register theirs when they load.
using OwnedItemDeleter = void (*)(IDataBase* db, UID item);
void AddOwnedItemDeleter(ClassID cls, OwnedItemDeleter deleter);

// For the checks of opened documents, over the stored records before anything is made: the
// story and the unit at which each owned object is owned (objects owned nowhere, or by a
// story whose records do not read, are not listed).
struct StoredOwnedUnit {
    UID story;
    char16_t unit = 0;
};
std::map<UID, StoredOwnedUnit> StoredOwnedUnits(const DataBase& db);

// What is wrong with a story's data (threads, blocks, runs, owned objects, spans, styles), as
// a sentence; empty when nothing is. Without styles, the document's styles are not checked,
// only that each run names a style of its strand's kind (for checks after every text edit).
std::string CheckStory(IDataBase* db, UID story, bool styles = true);

// Threads other than the primary one (table cells own them, host/tables): new threads, one per
// text, each with its return, put before thread n (n = the thread count: behind the last), with
// the default styles; and count threads from thread n taken out with what they own. Thread 0
// is never taken out.
[[nodiscard]] ErrorCode InsertThreads(IDataBase* db, UID story, int32_t n, const std::vector<std::u16string>& texts);
[[nodiscard]] ErrorCode DeleteThreads(IDataBase* db, UID story, int32_t n, int32_t count);
// What a library above host/text answers for them: the parcel handle of an index in a thread
// other than the primary (ITextModel op 21), and the objects owned at the same index as an
// owned object besides it (IOwnedItemStrand op 5: a table's further frames).
using ThreadParcelMaker = ITextParcel* (*)(IDataBase* db, UID story, TextIndex at);
void SetThreadParcelMaker(ThreadParcelMaker maker);
using OwnedCompanionsFn = void (*)(IDataBase* db, UID item, UIDList* out);
void SetOwnedCompanions(OwnedCompanionsFn companions);
ThreadParcelMaker GetThreadParcelMaker();
OwnedCompanionsFn GetOwnedCompanions();

}  // namespace TextStories
