// The writers' base: output buffering, jobs over stories and page items, the style pass.
#include "taggedtext/base/tagged_text_putter.h"

#include <algorithm>
#include <new>

#include "framework/base/out_of_memory.h"
#include "framework/document/page_item_iterators.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/attribute_sets.h"
#include "framework/story/zu_story.h"

namespace {

// Runs one writing job at a time: units gather in a buffer of fixed size and go to the agent when
// the next ones do not fit, and once more in EndJob. A job walks its content up to twice through
// the same overridable writers, first with collecting_ set to gather styles, then, after the
// definitions, for the text itself. The steps share error_: while it is nonzero, puts do nothing
// and the text pass is skipped. BeginJob has to come first, as it sets the agent and clears what
// the last job left.
int32_t ClampCapacity(int32_t capacity) {
    return std::clamp(capacity, CTaggedTextPutter::kMinCapacity, CTaggedTextPutter::kMaxCapacity);
}

// Searched from the back, where a style used again soon after it was added is found quickest.
bool Listed(const std::vector<UID>& list, UID style) {
    return std::find(list.rbegin(), list.rend(), style) != list.rend();
}

// Adds the style after the styles it is based on, each once: the based-on chain is followed
// up to the root style, a style already listed, one met before on this chain (a cycle), or
// one that is no style, and then appended from its far end.
template <class Info>
void AddStyleWithBases(std::vector<UID>& list, UID style, UID root, ZuDocument& document) {
    // With A already listed, C based on B and B based on A, the chain gathers C, then B, stops at
    // A, and goes into the list as B, C.
    std::vector<UID> chain;
    while (style != kInvalidUID && style != root && !Listed(list, style) &&
           std::find(chain.begin(), chain.end(), style) == chain.end()) {
        Info info(&document);
        if (!info.Load(style)) break;
        // Running out of memory here gives up before the list is touched, so a chain cut short
        // this way never gets in.
        if (!CatchOutOfMemory([&] { chain.push_back(style); })) return;
        style = info.GetBasedOn();
    }
    (void)CatchOutOfMemory([&] { list.insert(list.end(), chain.rbegin(), chain.rend()); });
}

}  // namespace

// The capacity is declared ahead of the room left and the buffer, so both are initialized from the
// clamped value. The allocation gives null instead of throwing, and the error then keeps every put
// away from the null buffer.
CTaggedTextPutter::CTaggedTextPutter(int32_t capacity)
    : capacity_(ClampCapacity(capacity)),
      remaining_(capacity_),
      outputBuffer_(new (std::nothrow) char16_t[static_cast<std::size_t>(capacity_)]) {
    if (outputBuffer_ == nullptr) error_ = kErrorNoBuffer;
}

CTaggedTextPutter::~CTaggedTextPutter() = default;

void CTaggedTextPutter::BeginJob(ITagPutterAgent* agent) {
    agent_ = agent;
    // The buffer is allocated only in the constructor, so a putter without one starts each job
    // with the same error again.
    error_ = outputBuffer_ != nullptr ? 0 : kErrorNoBuffer;
    position_ = 0;
    remaining_ = capacity_;
    collecting_ = false;
    characterStyles_.clear();
    paragraphStyles_.clear();
}

// PutPageItem returns 3, 4 and a writer's own result without storing them; its callers pass them
// through here so that EndJob can answer them.
void CTaggedTextPutter::Keep(int32_t result) {
    if (result != 0 && error_ == 0) error_ = result;
}

int32_t CTaggedTextPutter::EndJob() {
    (void)Flush();
    // Only after the flush, which sends nothing without an agent. The error is likewise read last,
    // because that final PutText may be what fails.
    agent_ = nullptr;
    return error_;
}

int32_t CTaggedTextPutter::PutStory(ZuStory& story, int32_t start, int32_t end, ITagPutterAgent* agent) {
    BeginJob(agent);
    // An empty range cannot be asked for: 5 to 5 writes the whole story just as 0 to 0 does.
    if (start == end) {
        start = 0;
        end = story.GetTextLength();
    }
    ZuDocument* document = story.GetDocument();
    if (error_ == 0 && document != nullptr && WritesDefinitions()) {
        // The order matters: the first PutStoryText runs with collecting_ set, and
        // WriteStyleDefinitions clears it, so that the second call writes text.
        BeginStyleCollection(*document);
        (void)PutStoryText(story, start, end);
        WriteStyleDefinitions(*document);
    }
    // Styles only: what the definitions wrote goes out now, as no later job keeps the buffer.
    if ((flags_ & kFlagStylesOnly) == 0 && error_ == 0) (void)PutStoryText(story, start, end);
    return EndJob();
}

// Both passes go through PutPageItem, so the agent's BeginItem is called in each of them, not once
// per job. Without a document the first pass is left out, and the second yields the invalid-item
// result.
int32_t CTaggedTextPutter::PutItem(const ZuPageItem& item, ITagPutterAgent* agent) {
    BeginJob(agent);
    ZuDocument* document = item.GetDocument();
    if (error_ == 0 && document != nullptr) {
        BeginStyleCollection(*document);
        Keep(PutPageItem(item));
        WriteStyleDefinitions(*document);
    }
    if ((flags_ & kFlagStylesOnly) == 0 && error_ == 0) Keep(PutPageItem(item));
    return EndJob();
}

// The iterator is walked once per pass; PutItemList begins with First each time, which takes it
// back to the start for the second walk.
int32_t CTaggedTextPutter::PutChildItems(IZuPageItemIterator& items, ITagPutterAgent* agent) {
    BeginJob(agent);
    ZuDocument* document = items.GetDocument();
    if (error_ == 0 && document != nullptr) {
        BeginStyleCollection(*document);
        Keep(PutItemList(items));
        WriteStyleDefinitions(*document);
    }
    if ((flags_ & kFlagStylesOnly) == 0 && error_ == 0) Keep(PutItemList(items));
    return EndJob();
}

// The base slots answer the stored error rather than 0, so a failure met earlier still stops the
// caller when a writer overrides nothing.
int32_t CTaggedTextPutter::PutCharacterStyleDefinition(ZuCharacterStyleInfo&) { return error_; }
int32_t CTaggedTextPutter::PutParagraphStyleDefinition(ZuParagraphStyleInfo&) { return error_; }
int32_t CTaggedTextPutter::PutStoryText(ZuStory&, int32_t, int32_t) { return error_; }
int32_t CTaggedTextPutter::PutTextFrame(const ZuPageItem&) { return error_; }
int32_t CTaggedTextPutter::PutGraphicFrame(const ZuPageItem&) { return error_; }
int32_t CTaggedTextPutter::PutOtherItem(const ZuPageItem&) { return error_; }
int32_t CTaggedTextPutter::PutUnassignedFrame(const ZuPageItem&) { return error_; }
int32_t CTaggedTextPutter::PutGroup(const ZuPageItem&) { return error_; }

// EndItem is called only when the writer answered 0. A writer's failure goes back unstored,
// whereas the agent's two answers are kept here as well as returned.
int32_t CTaggedTextPutter::PutPageItem(const ZuPageItem& item) {
    if (item.GetDocument() == nullptr || item.GetUID() == kInvalidUID) return kResultInvalidItem;
    if (agent_ != nullptr) {
        const int32_t begun = agent_->BeginItem(item);
        if (begun != 0) {
            Keep(begun);
            return begun;
        }
    }
    int32_t result = 0;
    switch (item.GetContentKind()) {
        case kZuUnassignedContent: result = PutUnassignedFrame(item); break;
        case kZuTextContent: result = PutTextFrame(item); break;
        case kZuGraphicContent: result = PutGraphicFrame(item); break;
        case kZuGroupContent: result = PutGroup(item); break;
        default:
            if (!item.QualifiesAsOtherItem()) return kResultUnwritableItem;
            result = PutOtherItem(item);
            break;
    }
    if (result != 0) return result;
    const int32_t ended = agent_ != nullptr ? agent_->EndItem(item) : 0;
    Keep(ended);
    return ended;
}

// The first item with a nonzero result ends the walk, and that includes an item of a kind that
// cannot be written.
int32_t CTaggedTextPutter::PutItemList(IZuPageItemIterator& items) {
    for (ZuPageItem* item = items.First(); item != nullptr; item = items.Next()) {
        const int32_t result = PutPageItem(*item);
        if (result != 0) return result;
    }
    return 0;
}

int32_t CTaggedTextPutter::PutChar(int32_t codePoint) {
    if (codePoint <= 0 || codePoint > 0x10FFFF || error_ != 0) return error_;
    const int32_t units = codePoint > 0xFFFF ? 2 : 1;
    // A surrogate pair is never split between two chunks: with one unit left, a pair goes to
    // Flush, which empties the buffer and calls back here. The capacity is at least 256, so the
    // second try fits.
    if (units > remaining_) return Flush(codePoint);
    char16_t* at = outputBuffer_.get() + position_;
    if (units == 2) {
        // U+1F600 leaves 0xF600; its upper bits 0x3D give 0xD83D and its low ten bits 0x200 give
        // 0xDE00.
        const auto v = static_cast<uint32_t>(codePoint) - 0x10000;
        at[0] = static_cast<char16_t>(0xD800 | (v >> 10));
        at[1] = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
    } else {
        at[0] = static_cast<char16_t>(codePoint);
    }
    position_ += units;
    remaining_ -= units;
    return error_;
}

int32_t CTaggedTextPutter::PutUnits(const char16_t* units, int32_t count) {
    while (count > 0 && error_ == 0) {
        // Flush restores the full room or sets the error, so the loop moves on or ends. With 10
        // units free of 256, a stretch of 300 goes in as 10, 256 and 34.
        if (remaining_ == 0) {
            (void)Flush();
            continue;
        }
        const int32_t n = std::min(count, remaining_);
        std::copy_n(units, n, outputBuffer_.get() + position_);
        position_ += n;
        remaining_ -= n;
        units += n;
        count -= n;
    }
    return error_;
}

int32_t CTaggedTextPutter::Flush(int32_t pending) {
    if (error_ == 0 && agent_ != nullptr && position_ > 0) error_ = agent_->PutText(outputBuffer_.get(), position_);
    // Emptied even when the agent failed or there is none, so the pending code point and later
    // puts start from full room.
    position_ = 0;
    remaining_ = capacity_;
    if (error_ == 0 && pending >= 0) (void)PutChar(pending);
    return error_;
}

void CTaggedTextPutter::BeginStyleCollection(ZuDocument& document) {
    collecting_ = true;
    characterStyles_.clear();
    paragraphStyles_.clear();
    (void)CatchOutOfMemory([&] {
        // Reserving only saves later growth, so a failure is ignored. The lower bound of 0 keeps a
        // negative count from turning into a huge size.
        characterStyles_.reserve(static_cast<std::size_t>(std::max(document.GetStyleCount(), 0)));
        paragraphStyles_.reserve(static_cast<std::size_t>(std::max(document.CountParagraphStyles(), 0)));
    });
    if ((flags_ & kFlagAllDocumentStyles) == 0) return;
    // Starts at 1 because index 0 holds the root style, which AddCharacterStyle treats as the end
    // of each chain and never lists.
    for (int32_t i = 1, n = document.GetStyleCount(); i < n; ++i) AddCharacterStyle(document.GetCharacterStyleAt(i), document);
    for (int32_t i = 1, n = document.CountParagraphStyles(); i < n; ++i)
        AddParagraphStyle(document.GetParagraphStyleAt(i), document);
}

void CTaggedTextPutter::AddCharacterStyle(UID style, ZuDocument& document) {
    AddStyleWithBases<ZuCharacterStyleInfo>(characterStyles_, style, document.GetCharacterStyleAt(0), document);
}

void CTaggedTextPutter::AddParagraphStyle(UID style, ZuDocument& document) {
    AddStyleWithBases<ZuParagraphStyleInfo>(paragraphStyles_, style, document.GetParagraphStyleAt(0), document);
}

void CTaggedTextPutter::WriteStyleDefinitions(ZuDocument& document) {
    // Tested here too, since PutItem and PutChildItems collect and call this whatever the flags
    // say.
    if (WritesDefinitions()) {
        // A definition writer must not add styles meanwhile: growing the list would invalidate
        // this loop. IsCollecting still answers true until both lists are done.
        for (const UID style : characterStyles_) {
            ZuCharacterStyleInfo info(&document);
            (void)info.Load(style);
            (void)PutCharacterStyleDefinition(info);
        }
        for (const UID style : paragraphStyles_) {
            ZuParagraphStyleInfo info(&document);
            (void)info.Load(style);
            (void)PutParagraphStyleDefinition(info);
        }
    }
    collecting_ = false;
}

// In Windows-1252, byte E2 sets two bytes needed and 82 leaves one, so Completes then answers true
// for AC.
void Utf8LookalikeGuard::Note(int32_t byte, ZuTextEncoding encoding) {
    if (needed_ > 0 && byte >= low_ && byte <= high_) {
        --needed_;
        low_ = 0x80;
        high_ = 0xBF;
        return;
    }
    // A byte that does not continue the sequence may itself begin one, so it is looked at afresh
    // as a lead.
    needed_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
    if (encoding == kZuEncodingMacRoman && (byte == 0xC7 || byte == 0xD2 || byte == 0xD4 || byte == 0xD5 || byte == 0xDC))
        return;
    if (byte >= 0xC2 && byte <= 0xDF) {
        needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        needed_ = 2;
        // The narrowed range applies to the next byte only; E0 followed by 85 is ill-formed, so
        // the second byte clears the state instead of counting.
        if (byte == 0xE0) low_ = 0xA0;
        if (byte == 0xED) high_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        needed_ = 3;
        if (byte == 0xF0) low_ = 0x90;
        if (byte == 0xF4) high_ = 0x8F;
    }
}

int32_t EightBitByteOf(int32_t codePoint, ZuTextEncoding encoding) {
    switch (encoding) {
        case kZuEncodingAscii: return 0;
        case kZuEncodingWindows1252:
            // Latin-1's upper half is Windows-1252's, byte for code point.
            if (codePoint >= 0xA0 && codePoint <= 0xFF) return codePoint;
            return CodePointToWindows1252(codePoint, 0);
        case kZuEncodingMacRoman: return CodePointToMacRoman(codePoint, 0);
        // Nonzero, so a caller testing for 0 writes the character itself, and below 0x80, so the
        // guard never sees it as completing a sequence.
        default: return -1;
    }
}
