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
#include "host/core/uid.h"

class ITextStoryThread;

class IPMUnknown;
class ITextModel;
class ZuDocument;

// A host text range {start, end} (host indexes) with a lean.
struct RangeData {
    int32_t start = 0;
    int32_t end = 0;
    int32_t lean = 0;
    // start <= end, neither negative.
    void Check();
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
    virtual void SetRange(int32_t start, int32_t end, bool select);
    virtual bool ReplaceRangeText(const char16_t* text, int32_t count);
    // The finishing pass after edits (pending hyperlinks, placed inline items); nothing to do
    // while there are none.
    virtual void FinishEdits(int32_t level);
    virtual void AdjustForLengthChange(int32_t index, int32_t delta);
    virtual void AdjustForReplace(int32_t index, int32_t oldLength, int32_t newLength, bool keepRange);
    // With the flag: default styles, then both agents loaded at the effective start.
    virtual void ReloadAttributes(bool flag);

    using ZuBaseStory::GetDocument;
    ITextModel* GetTextModel() const { return model_; }
    int32_t GetBase() const { return base_; }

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
    // The paragraph's attribute of the class queried for iid, with a reference, when one
    // value covers the whole paragraph of the index; null otherwise.
    IPMUnknown* GetParagraphAttribute(int32_t index, ClassID cls, PMIID iid) const;

    // ---- Writing (the story edits build them on this class) ----
    bool InsertTextAt(int32_t index, const char16_t* text, int32_t count);
    bool InsertCodePointAt(int32_t index, char32_t codePoint);
    bool InsertCodePoint(char32_t codePoint);
    bool DeleteText(int32_t start, int32_t end);
    bool ReplaceText(int32_t start, int32_t end, const char16_t* text, int32_t count);
    bool ApplyStrandAttributes(int32_t start, int32_t end, bool character, bool paragraph);
    bool ApplyLanguageToParagraphs(int32_t start, int32_t length, UID language);
    bool ApplyLeadingToParagraphs(int32_t start, int32_t length, double leading, bool relative);
    void SelectRange();
    IPMUnknown* QueryTextFocus() const;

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

// The face in effect at a host index (font family and style), with a reference, and the units
// over which it holds; null when the text has none.
IPMUnknown* QueryFontAt(const ITextModel* model, int32_t hostIndex, int32_t* runLength);
