// Text runs: a story range cut into pieces that are uniform for a reader of the text, one set
// of paragraph and one of character attributes each, with host special characters and spans
// of text owned by an object as runs of their own.
//
// Each iterator owns one run object and returns that same object from First and Next with its
// range and kind reset: copy what is needed before the next call. The story must not change
// while an iterator is in use. Positions are story-relative.
#pragma once

#include <cstdint>

#include "framework/base/zu_object.h"
#include "framework/story/attribute_sets.h"
#include "framework/text/ustring.h"
#include "host/core/ids.h"

class IAttributeStrand;
class IOwnedItemStrand;
class ITextModel;
class ITextStrand;
class ZuStory;

// Run kinds, by the first unit of the run.
enum ZuTextRunKind : int32_t {
    kZuRunText = 0,
    kZuRunObject = 1,          // one U+FFFC
    kZuRunUnit18 = 2,          // units 0x18
    kZuRunUnit19 = 3,          // units 0x19
    kZuRunTable = 4,           // a 0x16/0x17 holding a table, with the following ones holding none
    kZuRunHyperlinkMarker = 5, // U+FEFF holding a hyperlink text marker
    kZuRunSpanStart = 6,       // empty, at the start of a span owned by an object
    kZuRunSpanEnd = 7,         // empty, at the end of that span
    kZuRunLoneTableUnit = 11,  // a single 0x16/0x17 holding none; also a run never set
};

// A read-only attribute set at one position of a paragraph or character strand.
class K2TextRunAttrAgent : public IK2AttributeAgent {
public:
    K2TextRunAttrAgent(const ITextModel* model, ClassID strandClass);
    ~K2TextRunAttrAgent() override;
    K2TextRunAttrAgent(const K2TextRunAttrAgent&) = delete;
    K2TextRunAttrAgent& operator=(const K2TextRunAttrAgent&) = delete;

    UID SetStyle(const UID*) override { return style_; }
    UID* GetStyle() override { return &style_; }
    const AttributeBossList* GetAttributes() const override { return list_.get(); }
    AttributeBossList* GetModifiableAttributes() override { return nullptr; }

    void MoveTo(int32_t hostIndex);
    bool IsValid() const { return strand_ != nullptr; }

private:
    IAttributeStrand* strand_ = nullptr;  // one reference held
    UID style_;
    AttributeBossListRef list_;
};

class ZuBaseTextRun : public ZuObject {
public:
    explicit ZuBaseTextRun(ZuStory* story);
    ~ZuBaseTextRun() override;
    ZuBaseTextRun(const ZuBaseTextRun&) = delete;
    ZuBaseTextRun& operator=(const ZuBaseTextRun&) = delete;

    virtual void SetRange(int32_t start, int32_t end, int32_t kind);

    int32_t GetKind() const { return kind_; }
    int32_t GetOwnedItemFlag() const { return ownedItemFlag_; }
    void SetOwnedItemFlag(int32_t flag) { ownedItemFlag_ = flag; }
    int32_t GetStart() const { return start_; }
    int32_t GetEnd() const { return end_; }
    ZuStory* GetStory() const { return story_; }

    // The run's units (special characters as their text); false when the string cannot be
    // sized.
    bool GetText(ustring& text) const;
    // The object that owns the text at the run (its start for kind 6, the unit before for
    // kind 7, else its end); kInvalidUID when none.
    UID GetAnchoredItemUID() const;

protected:
    int32_t kind_ = kZuRunLoneTableUnit;
    int32_t ownedItemFlag_ = 0;
    int32_t start_ = 0;
    int32_t end_ = 0;
    ZuStory* story_;  // one reference held
};

class ZuPAttrRun : public ZuBaseTextRun, public ZuParagraphAttributeMgr {
public:
    explicit ZuPAttrRun(ZuStory* story);
    ~ZuPAttrRun() override;
    void SetRange(int32_t start, int32_t end, int32_t kind) override;
    bool IsValid() const { return agent_.IsValid(); }

private:
    K2TextRunAttrAgent agent_;
};

class ZuCAttrRun : public ZuBaseTextRun, public ZuCharacterAttributeMgr {
public:
    explicit ZuCAttrRun(ZuStory* story);
    ~ZuCAttrRun() override;
    void SetRange(int32_t start, int32_t end, int32_t kind) override;
    bool IsValid() const { return agent_.IsValid(); }

private:
    K2TextRunAttrAgent agent_;
};

class ZuTextRun : public ZuBaseTextRun, public ZuTextAttributeMgr {
public:
    explicit ZuTextRun(ZuStory* story);
    ~ZuTextRun() override;
    void SetRange(int32_t start, int32_t end, int32_t kind) override;
    bool IsValid() const { return paragraphAgent_.IsValid() && characterAgent_.IsValid(); }

private:
    K2TextRunAttrAgent paragraphAgent_;
    K2TextRunAttrAgent characterAgent_;
};

// Text runs (paragraph and character attributes together).
class ZuTextRunIterator {
public:
    // Forward over [start, end], end cut to the story's last index.
    ZuTextRunIterator(ZuStory* story, int32_t start, int32_t end);
    // Forward from start to the last index, or backward to the story's beginning; with a split
    // class, character runs end only where that class's value changes.
    ZuTextRunIterator(ZuStory* story, int32_t start, bool forward, ClassID splitClass);
    ~ZuTextRunIterator();
    ZuTextRunIterator(const ZuTextRunIterator&) = delete;
    ZuTextRunIterator& operator=(const ZuTextRunIterator&) = delete;

    ZuTextRun* First();
    ZuTextRun* Next();
    bool IsValid() const;

protected:
    void Init(ZuStory* story, int32_t start, int32_t last, bool backward, ClassID splitClass);
    ZuTextRun* NextForward();
    ZuTextRun* NextBackward();
    // The kind of the unit at a story index.
    int32_t KindAt(int32_t index, char16_t unit) const;
    void FindSpan(int32_t at);

    ZuTextRun* run_ = nullptr;
    ITextModel* model_ = nullptr;            // one reference held
    ITextStrand* textStrand_ = nullptr;      // one reference held
    IOwnedItemStrand* ownedStrand_ = nullptr;  // one reference held
    IAttributeStrand* paragraphs_ = nullptr; // one reference held
    IAttributeStrand* characters_ = nullptr; // one reference held
    int32_t base_ = 0;
    int32_t rangeStart_ = 0;
    int32_t rangeLast_ = 0;
    bool backward_ = false;
    bool withParagraphs_ = true;
    int32_t nextBreak_ = 0;
    int32_t nextParagraphChange_ = 0;
    int32_t nextCharacterChange_ = 0;
    int32_t ownedItemEnd_ = -1;
    ClassID splitClass_;
    int32_t ownedItemFlag_ = 0;
    friend class ZuCAttrRunIterator;
};

// Character attribute runs: the same without paragraph changes and without a split class.
class ZuCAttrRunIterator {
public:
    ZuCAttrRunIterator(ZuStory* story, int32_t start, int32_t end);
    ~ZuCAttrRunIterator();
    ZuCAttrRunIterator(const ZuCAttrRunIterator&) = delete;
    ZuCAttrRunIterator& operator=(const ZuCAttrRunIterator&) = delete;
    ZuCAttrRun* First();
    ZuCAttrRun* Next();
    bool IsValid() const;

private:
    ZuTextRunIterator inner_;
    ZuCAttrRun* run_;
};

// Paragraph attribute runs: whole paragraphs (mode 1) or where paragraph attributes change.
class ZuPAttrRunIterator {
public:
    ZuPAttrRunIterator(ZuStory* story, int32_t start, int32_t end, int32_t mode);
    ~ZuPAttrRunIterator();
    ZuPAttrRunIterator(const ZuPAttrRunIterator&) = delete;
    ZuPAttrRunIterator& operator=(const ZuPAttrRunIterator&) = delete;
    ZuPAttrRun* First();
    ZuPAttrRun* Next();
    bool IsValid() const;

private:
    ZuPAttrRun* run_;
    IAttributeStrand* paragraphs_ = nullptr;  // one reference held
    int32_t rangeStart_ = 0;
    int32_t rangeLast_ = 0;
    int32_t mode_ = 0;
};
