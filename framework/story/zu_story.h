// ZuStory: the framework's wrapper over one host story (or a table cell's text) seen through a
// current range, and K2StrandAgent, the attribute set of a strand at one index.
//
// Indexes are story-relative, counted from the base (the host index where the story's text
// thread begins); the host is always asked at base + index. The story is its own pair of
// attribute managers: the paragraph half works on the paragraph strand agent and the
// character half on the character strand agent, both loaded at the effective start of the
// range. Host main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/base/zu_ref_counted_object.h"
#include "framework/story/attribute_sets.h"
#include "host/core/idle_task.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/text/range_data.h"

class ITextStoryThread;

class IPMUnknown;
class ITextModel;
class ZuDocument;
class ZuInlineItem;
class ZuPageItem;

// A hyperlink text anchor as ZuStory::GetTextAnchorAt reads it.
struct ZuTextAnchor {
    PMString name;
    bool hidden = false;
};

// The paragraph or character strand's style and overrides at one index: a copy, loaded by
// LoadAt and changed by the manager that uses it as its set.
class K2StrandAgent : public K2AttributeSet {
public:
    // The text model is referenced for the agent's life.
    K2StrandAgent(ITextModel* model, ClassID strandClass);
    ~K2StrandAgent() override;
    K2StrandAgent(const K2StrandAgent&) = delete;
    K2StrandAgent& operator=(const K2StrandAgent&) = delete;

    // The style in effect and the run's overrides at a host index.
    void LoadAt(int32_t hostIndex);
    // The agent's style and overrides applied to a host range by text commands.
    [[nodiscard]] bool ApplyToRange(int32_t hostStart, int32_t length);

    ClassID GetStrandClass() const { return strandClass_; }

private:
    ITextModel* model_;
    ClassID strandClass_;
};

class K2InlineItemIterator;
class ZuPageItem;
struct ZuAnchoredObjectSettings;

class ZuBaseStory : public ZuRefCountedObject {
public:
    explicit ZuBaseStory(ZuDocument* document);
    ZuDocument* GetDocument() const { return document_; }
    bool HasNoDocument() const { return noDocument_ != 0; }

protected:
    ~ZuBaseStory() override;

    int32_t noDocument_ = 0;
    ZuDocument* document_ = nullptr;  // one reference held
};

class ZuStory : public ZuBaseStory, public K2StoryAttributeMgr {
public:
    // Over a text model and a host range (none: the text focus's range, else empty).
    ZuStory(ZuDocument* document, ITextModel* model, const RangeData* range);
    // Over the story of a UID (its text model), base 0.
    ZuStory(ZuDocument* document, UID story, const RangeData* range);
    // Over a table cell's text (zu_story_cells.cpp): the story's text model, the base at the
    // cell's thread, the range empty at the cell's start.
    ZuStory(ZuDocument* document, ITextStoryThread* cellText);

    // ---- Range (story-relative) ----
    virtual const std::pair<int32_t, int32_t>* GetRange() const { return &range_; }
    // Stores the range and reloads the attributes there. With select the front document's
    // text selection takes it (switching to text first); without, the story's text focus
    // follows it. The same range again only selects it anew when asked.
    virtual void SetRange(int32_t start, int32_t end, bool select);
    // The range's text deleted, then the text inserted at its start (nothing inserted when the
    // deletion failed); the insert's answer.
    virtual bool ReplaceRangeText(const char16_t* text, int32_t count);
    // The finishing pass after a batch of edits: 0 full (recomposition with the idle pump),
    // 1-10 placed inline frames brought up to date and a quick recomposition, 19 and 20
    // pending hyperlinks only.
    virtual void FinishEdits(int32_t level);
    virtual void AdjustForLengthChange(int32_t index, int32_t delta);
    virtual void AdjustForReplace(int32_t index, int32_t oldLength, int32_t newLength, bool keepRange);
    // The range after [from, to) was replaced by newLength units: a range reaching into the
    // replaced units collapses behind the new ones (true); one behind them moves with them.
    bool AdjustRangeForReplace(int32_t from, int32_t to, int32_t newLength);
    // With the flag: default styles, then both agents loaded at the effective start.
    virtual void ReloadAttributes(bool flag);

    using ZuBaseStory::GetDocument;
    ITextModel* GetTextModel() const { return model_; }
    int32_t GetBase() const { return base_; }

    // ---- Inline items (zu_story_inlines.cpp) ----
    // The inlines anchored in [start, end) (an empty range counts as one unit), in text order
    // or reversed, over a copy of their UIDs; the caller deletes it.
    K2InlineItemIterator* CreateInlineItemIterator(int32_t start, int32_t end, bool forward);
    // Puts a U+FFFC in place of the range and anchors the item there, with the settings that
    // are set (none: the host's defaults); the item's UID, or 0 when it could not be anchored,
    // which leaves the text and the range as they were.
    UID InsertInlineItem(const ZuPageItem& item, const ZuAnchoredObjectSettings* settings);
    // Anchors the item at the U+FFFC at the index, keeping its lock; the item joins the placed
    // inline items that the finishing pass works off.
    bool PlaceInlineItem(int32_t index, const ZuPageItem& item, const ZuAnchoredObjectSettings* settings);
    const std::vector<UID>& GetPlacedInlineItems() const { return placedInlineItems_; }

    // ---- Reading ----
    // The length of the text thread that holds the base, its final return left out.
    int32_t GetTextLength();
    void GetRangeAndLength(int32_t& start, int32_t& end, int32_t& length);
    // A non-empty range's start; for an empty range its start at a paragraph start, else the
    // index before it.
    int32_t GetEffectiveStart();
    void GetEffectiveRange(int32_t& start, int32_t& end, int32_t mode);
    // The paragraph that holds an index, story-relative; {0, 0} without a text model.
    std::pair<int32_t, int32_t> GetParagraphRange(int32_t index) const;
    // Units [start, end) into the buffer, at most capacity; special characters of the font
    // become the units they stand for; a cut surrogate pair is left out. Units copied.
    int32_t ReadText(int32_t start, int32_t end, char16_t* buffer, int32_t capacity);
    // The inline object (else the table frame) owned at an index; UID 0 when none.
    ZuInlineItem GetInlineItemAt(int32_t index) const;
    // The paragraph's attribute of the class queried for iid, with a reference, when one
    // value covers the whole paragraph of the index; null otherwise.
    IPMUnknown* GetParagraphAttribute(int32_t index, ClassID cls, PMIID iid) const;

    // ---- Writing (zu_story_edits.cpp) ----
    // Host commands that fail have the host's error cleared; the story and its range stay as
    // the commands that succeeded left them, and the answer is false.
    //
    // Inserts in at most two commands (through the last return, then the tail), inside one
    // command sequence, each piece given the attributes of the strand agents (a piece's
    // return loses its character overrides); the range moves as an insert moves it. True when
    // every unit was inserted and every attribute applied.
    [[nodiscard]] bool InsertTextAt(int32_t index, const char16_t* text, int32_t count);
    // Above U+FFFF as a surrogate pair.
    [[nodiscard]] bool InsertCodePointAt(int32_t index, char32_t codePoint);
    // In place of the range's text.
    [[nodiscard]] bool InsertCodePoint(char32_t codePoint);
    [[nodiscard]] bool DeleteText(int32_t start, int32_t end);
    // One replace command; the range follows.
    [[nodiscard]] bool ReplaceText(int32_t start, int32_t end, const char16_t* text, int32_t count);
    // The agents' attributes applied to [start, end): the character agent's, and with the
    // paragraph flag the paragraph agent's, with the manager's leading and language applied
    // to whole paragraphs.
    [[nodiscard]] bool ApplyStrandAttributes(int32_t start, int32_t end, bool character, bool paragraph);
    // Over the paragraphs that [start, start + length) touches.
    [[nodiscard]] bool ApplyLanguageToParagraphs(int32_t start, int32_t length, UID language);
    [[nodiscard]] bool ApplyLeadingToParagraphs(int32_t start, int32_t length, double leading, bool relative);
    // The range selected in the front document's text selection (no switching of kinds).
    void SelectRange();
    // The last focus of the story's focus list on this story's thread, walking back until a
    // focus that is not passive; with a reference, null when none.
    IPMUnknown* QueryTextFocus() const;

    // ---- Tagged text (taggedtext/host/zu_story_tagged_text.cpp) ----
    // Defined with the host's tagged-text reader and writer, which lie above the framework: a
    // program that calls these links taggedtext_host.
    //
    // Host tagged text (UTF-16, any encoding header inside) in place of a range, through a
    // story the host's import makes: text that begins with plain characters first gets the
    // tags of the attributes at the range (so that it takes the look of its surroundings); the
    // range then lies behind the new text. The whole insertion is one command sequence: any
    // failure leaves the story's text, attributes, range and undo history as they were. 0 on
    // success; the import's code when it made no story (ImportTaggedTextStory); the move's code
    // when the text could not be moved; kFailure when the story's text could not be prepared.
    // The option is the host's import option for the time of the import.
    [[nodiscard]] ErrorCode InsertTaggedTextAt(std::pair<int32_t, int32_t> range, const char16_t* text, int32_t count,
                                               int16_t option);
    // At the story's own range.
    [[nodiscard]] ErrorCode InsertTaggedText(const char16_t* text, int32_t count, int16_t option);

    // ---- Layout (zu_story_finishing.cpp); each finishes the edits first ----
    // The line at an index (-1: the range start): its height, and how far the run at the index
    // reaches below the baseline (what frame fitting reads of a line too). False when the index
    // is not composed in a frame.
    bool GetLineMetricsAt(int32_t index, double* lineHeight, double* descent);
    // The text frame that shows an index (negative: the range start); the flag tells that the
    // index lies beyond the frame's text. False (and the null item) when no frame shows it.
    bool GetFrameAt(ZuPageItem* frame, int32_t index, bool* beyond);
    // The first and last frames lie on one page.
    bool IsOnSinglePage() const;
    // Composes the story and runs the host's idle work until it is done, at most
    // kMaxIdleRounds rounds; the scheduled commands run after each round and once more.
    void Recompose();
    static constexpr int32_t kMaxIdleRounds = 10000;

    // Worked off by the finishing pass.
    std::vector<UID>& PendingHyperlinks() { return pendingHyperlinks_; }
    std::vector<UID>& PlacedInlineItems() { return placedInlineItems_; }

    // ---- Hyperlinks and scratch stories (zu_story_hyperlinks.cpp) ----
    // The hyperlink text anchor at an index: true, with its name and hidden flag in the record
    // when one is given; false when no anchor marker (or no anchor) sits there.
    bool GetTextAnchorAt(int32_t index, ZuTextAnchor* anchor) const;
    // Hyperlinks whose sources await an update: code that makes hyperlink sources in this
    // story's text adds them; the finishing pass works them off.
    void AddPendingHyperlink(UID hyperlink) { pendingHyperlinks_.push_back(hyperlink); }
    const std::vector<UID>& GetPendingHyperlinks() const { return pendingHyperlinks_; }
    // Rewrites the cross-reference sources in this story of the pending hyperlinks (the host
    // facade's source update), moving the range by each change; the hyperlinks whose anchor
    // lies in the paragraph of the range start (moved likewise) stay pending, the others
    // leave the list.
    void UpdatePendingHyperlinks();
    // The finishing pass's first step: UpdatePendingHyperlinks when hyperlinks are pending.
    void FinishPendingHyperlinks();
    // The full finish's step after a recomposition, given the document's page count before
    // it: when the count grew, the document settled at least one waiting page destination and
    // hyperlinks are still pending, UpdatePendingHyperlinks and true (recompose once more);
    // false otherwise.
    bool SettleHyperlinksAfterRecompose(int32_t pageCountBefore);
    // A scratch story made by the document's tagged-text import: the story is deleted from
    // the document (the text model's delete command, undoable) and one reference dropped.
    // Nothing for null.
    static void DeleteAndRelease(ZuStory* story);

protected:
    ~ZuStory() override;

    void InitRange(const RangeData* range);
    void CreateStrandAgents();

private:
    ITextModel* model_ = nullptr;  // one reference held
    std::pair<int32_t, int32_t> range_{0, 0};
    K2StrandAgent* paragraphAgent_ = nullptr;
    K2StrandAgent* characterAgent_ = nullptr;
    int32_t base_ = 0;
    std::vector<UID> pendingHyperlinks_;
    std::vector<UID> placedInlineItems_;
};

// Selects a host range of a story in the front document's text selection and brings it into
// view; with switching allowed, a selection of another kind becomes a text selection first.
// Nothing happens without a selectable story or a selection manager.
void SelectTextRange(const UIDRef& story, const RangeData& range, bool switchingAllowed);

// An idle timer that never runs out: idle work driven with it is never cut short.
class ZuForeverIdleTimer final : public IdleTimer {
public:
    uint32_t operator()() const override { return 5000; }
};

// The face in effect at a host index (font family and style), with a reference, and the units
// over which it holds; null when the text has none.
IPMUnknown* QueryFontAt(const ITextModel* model, int32_t hostIndex, int32_t* runLength);
