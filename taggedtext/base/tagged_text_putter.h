// CTaggedTextPutter: what every tagged-text writer shares: output buffered towards the agent,
// the flag word and destination encoding, the style-definition pass, and the dispatch of page
// items by content kind.
//
// Output reaches the agent's PutText in chunks of the putter's capacity (256 to 1,024 UTF-16
// units). The first nonzero result of the agent or of a writer becomes the putter's error;
// from then on nothing more reaches the agent and the error stays until the next job.
// PutStory, PutItem and PutChildItems each start a job: the error, the output buffer and the
// collected styles are cleared first, so one failed job does not silence the next. Host main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/tagged/tag_agents.h"
#include "framework/text/text_encoding.h"
#include "host/core/uid.h"

class IZuPageItemIterator;
class ZuCharacterStyleInfo;
class ZuDocument;
class ZuPageItem;
class ZuParagraphStyleInfo;
class ZuStory;

// Readers of 8-bit tagged text take a well-formed UTF-8 sequence in it as UTF-8. A writer of
// 8-bit text notes here each literal byte it writes and asks, before writing the next, whether
// that byte would complete such a sequence (then it writes the character by code instead). Any
// ASCII byte ends a sequence; Mac OS Roman's five letters that the readers never take as a lead
// begin none.
class Utf8LookalikeGuard {
public:
    bool Completes(int32_t byte) const { return needed_ == 1 && byte >= low_ && byte <= high_; }
    void Note(int32_t byte, ZuTextEncoding encoding);

private:
    // The continuation bytes the sequence begun still needs, and the range of the next one.
    int32_t needed_ = 0;
    int32_t low_ = 0x80;
    int32_t high_ = 0xBF;
};

// The code point's byte in an 8-bit destination above ASCII (0 when its code page lacks it);
// -1 for the encodings that are not 8-bit.
int32_t EightBitByteOf(int32_t codePoint, ZuTextEncoding encoding);

class CTaggedTextPutter {
public:
    static constexpr int32_t kMinCapacity = 256;
    static constexpr int32_t kMaxCapacity = 1024;

    // Flag bits this base reads: no style-definition pass; every style of the document is
    // defined (not only those the text uses); style definitions only, no text pass.
    static constexpr int32_t kFlagNoStylePass = 0x8;
    static constexpr int32_t kFlagAllDocumentStyles = 0x400;
    static constexpr int32_t kFlagStylesOnly = 0x800;

    // Results of PutPageItem besides the agent's and the writer's: an item without a
    // document or with UID 0; an item of another kind that does not qualify as one.
    static constexpr int32_t kResultInvalidItem = 3;
    static constexpr int32_t kResultUnwritableItem = 4;
    // The error of a putter whose output buffer could not be had (memory ran out).
    static constexpr int32_t kErrorNoBuffer = -108;

    // The capacity clamped to 256..1,024 units (a negative one gives 256); flags 0, encoding
    // Windows-1252.
    explicit CTaggedTextPutter(int32_t capacity);
    virtual ~CTaggedTextPutter();                                                          // slot 0
    CTaggedTextPutter(const CTaggedTextPutter&) = delete;
    CTaggedTextPutter& operator=(const CTaggedTextPutter&) = delete;

    // Writes the story range [start, end) (start == end: the whole story, without its final
    // return): the style pass (unless flag 0x8 without 0x800), then the text pass (unless
    // 0x800), then what is left in the buffer. The putter's error.
    virtual int32_t PutStory(ZuStory& story, int32_t start, int32_t end, ITagPutterAgent* agent);  // 1
    // The same plan with PutPageItem over one item, or over each item an iterator yields;
    // their collection pass always runs, only the definitions depend on flag 0x8.
    virtual int32_t PutItem(const ZuPageItem& item, ITagPutterAgent* agent);                 // 2
    virtual int32_t PutChildItems(IZuPageItemIterator& items, ITagPutterAgent* agent);      // 3
    // Writers override what they write; the base writes nothing and returns the error.
    virtual int32_t PutCharacterStyleDefinition(ZuCharacterStyleInfo& style);               // 4
    virtual int32_t PutParagraphStyleDefinition(ZuParagraphStyleInfo& style);               // 5
    // Called once per pass; in the style pass (IsCollecting) a writer only collects styles
    // with AddCharacterStyle and AddParagraphStyle.
    virtual int32_t PutStoryText(ZuStory& story, int32_t start, int32_t end);               // 6
    virtual int32_t PutTextFrame(const ZuPageItem& item);                                   // 7
    virtual int32_t PutGraphicFrame(const ZuPageItem& item);                                // 8
    virtual int32_t PutOtherItem(const ZuPageItem& item);                                   // 9
    virtual int32_t PutUnassignedFrame(const ZuPageItem& item);                             // 10
    virtual int32_t PutGroup(const ZuPageItem& item);                                       // 11
    // The agent's BeginItem, the slot of the item's content kind, then EndItem: 3 for an
    // invalid item and 4 for one that is neither of the four kinds nor qualifies as another
    // (nothing written, no agent call, no EndItem); a nonzero BeginItem answer is returned
    // and nothing is written.
    virtual int32_t PutPageItem(const ZuPageItem& item);                                    // 12

    int32_t GetFlags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    ZuTextEncoding GetEncoding() const { return encoding_; }
    void SetEncoding(ZuTextEncoding encoding) { encoding_ = encoding; }
    int32_t GetError() const { return error_; }
    int32_t GetCapacity() const { return capacity_; }

protected:
    // Puts a code point into the buffer (two units above U+FFFF), flushing first when it does
    // not fit; 0, negative values and values above U+10FFFF are ignored, and so is everything
    // after an error. The error.
    int32_t PutChar(int32_t codePoint);
    // PutChar of each unit in turn, for units that are each a whole code point (neither 0 nor
    // half a surrogate pair), copied in stretches as room allows. The error.
    int32_t PutUnits(const char16_t* units, int32_t count);
    // Hands the buffered units to the agent (unless there is an error or no agent; the units
    // are dropped either way), then puts the pending code point (-1: none). The error.
    int32_t Flush(int32_t pending = -1);

    // The style pass: collection starts (with flag 0x400 filled with every style of the
    // document but the root one), writers add the styles their text uses, and the definitions
    // are written. Every style follows the styles it is based on, and each is listed once; a
    // based-on cycle ends where it meets a style already on the way.
    void BeginStyleCollection(ZuDocument& document);
    void AddCharacterStyle(UID style, ZuDocument& document);
    void AddParagraphStyle(UID style, ZuDocument& document);
    // The definitions (unless flag 0x8 without 0x800): character styles, then paragraph styles,
    // in list order; collecting ends in any case.
    void WriteStyleDefinitions(ZuDocument& document);
    bool IsCollecting() const { return collecting_; }
    const std::vector<UID>& CollectedCharacterStyles() const { return characterStyles_; }
    const std::vector<UID>& CollectedParagraphStyles() const { return paragraphStyles_; }

    // PutPageItem for each item in the iterator's order; the first nonzero result.
    int32_t PutItemList(IZuPageItemIterator& items);

    ITagPutterAgent* agent_ = nullptr;  // not owned; set for the duration of a job
    int32_t flags_ = 0;
    ZuTextEncoding encoding_ = kZuEncodingWindows1252;
    int32_t error_ = 0;

private:
    // Sets the agent and clears the error, the buffer and the collected styles.
    void BeginJob(ITagPutterAgent* agent);
    // A nonzero result becomes the error unless there is one.
    void Keep(int32_t result);
    bool WritesDefinitions() const { return (flags_ & kFlagNoStylePass) == 0 || (flags_ & kFlagStylesOnly) != 0; }
    int32_t EndJob();

    int32_t capacity_;
    int32_t remaining_;
    std::unique_ptr<char16_t[]> outputBuffer_;
    int32_t position_ = 0;
    bool collecting_ = false;
    std::vector<UID> characterStyles_;
    std::vector<UID> paragraphStyles_;
};
