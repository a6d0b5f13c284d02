// The Tivra reader's lexer and pump: the state, NextEvent with its lexer states and
// definition modes, FlushPending, and Scan, which hands each ready event to the agent.
//
// Events and the agent calls they make:
//   begin            BeginText; then the attribute base is taken
//   text             Text (the buffer); EndParagraph when the last character is a return
//   paragraph style  DefineParagraphStyle (flag set for a style named but not in the document)
//   character style  DefineCharacterStyle (likewise)
//   break            attribute 7018 = kind on the character part, a return as text, 7018 off,
//                    EndParagraph
//   page number      attribute 6921 = kind on the character part, U+0018 as text, 6921 off
//   box begin        BeginItem (the box's item info and the item context)
//   box end          EndItem; the next lexer call pops the attribute stack and the mode
//   group, master spread, data tag, hidden text, hyperlink destination and source, host
//                    tagged text: the agent slot of that name
//   end              EndText; the scan ends with 0
// Ignored definitions make no call. A nonzero answer of any slot but Text and EndText stops
// the scan at once with that answer.
#include <cstdio>

#include "framework/document/zu_document.h"
#include "framework/text/text_stream.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
constexpr int32_t kReturn = 0x0D;
constexpr int32_t kLineFeed = 0x0A;

// The mask ignores bit 0 and the plane bits, so the last two code points of each plane match:
// 0x1FFFF & 0xFFFE is 0xFFFE.
bool IsNoncharacter(int32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }
}  // namespace

// Applied once per character, so its results are not mapped again: 0x07 becomes 0x0A, and that
// 0x0A stays although a line feed from the input falls to the default and is dropped. Dropping it
// leaves a CR LF pair as a single return. The break and dropped results are markers that NextEvent
// tests before anything reaches the text buffer.
int32_t MapTivraControlCharacter(int32_t codePoint) {
    switch (codePoint) {
        case 0x09:
        case 0x0D: return codePoint;
        case 0x07: return 0x0A;
        case 0x0B: return kTivraControlColumnBreak;
        case 0x0C: return kTivraControlPageBreak;
        case 0x0F: return 0x2008;
        case 0x10: return 0x2005;
        case 0x1D: return 0x200B;
        case 0x1E: return 0x07;
        case 0x1F: return 0xAD;
        default: return kTivraControlDropped;
    }
}

TivraScanner::TivraScanner(ZuDocument& document)
    : CTaggedTextScanner(document),
      document_(document),
      input32_(kInputBufferSize),
      paragraphStyle_(&document),
      characterStyle_(&document),
      base_(&document) {
    ResetState(true);
}

TivraScanner::~TivraScanner() = default;

// Puts the scanner at the point before BeginText: kBegin is the event Scan dispatches first,
// before any input is read. Version, encoding code, translations and macros change only when full
// is true, because Reset chooses their values itself.
void TivraScanner::ResetState(bool full) {
    event_ = Event::kBegin;
    tagText_.clear();
    extra_ = 0;
    error_ = HasTextBuffer() ? 0 : kTagErrNoScannerMemory;
    readPos_ = runEnd_ = count_ = 0;
    consumedBefore_ = 0;
    atEnd_ = false;
    lastWasEnd_ = false;
    markActive_ = false;
    lexerState_ = kInText;
    definitionMode_ = kModeText;
    textCount_ = 0;
    lastChar_ = 0;
    dataTagCode_ = 0;
    escapeNoBreak_ = false;
    origin_ = OriginState();
    hiddenTextOpen_ = false;
    hyperlinkSourceOpen_ = false;
    attributeStack_.clear();
    openTextBoxes_ = 0;
    box_ = BoxState();
    itemContext_ = TivraItemContext();
    firstBaselineKind_ = newBaselineKind_ = 1;
    firstBaselineOffset_ = newBaselineOffset_ = 0;
    firstBaselinePending_ = false;
    target_.clear();
    targetPos_ = 0;
    targetActive_ = false;
    lastSource_ = 0;
    expansion_.clear();
    expansionPos_ = 0;
    expansionActive_ = false;
    if (full) {
        version_ = 7.0;
        encodingCode_ = 1;
        translations_ = TranslationTable();
        macros_.clear();
    }
}

int32_t TivraScanner::Reset() {
    ResetState(false);
    // Nothing one scan defined reaches the next beyond what was kept.
    if (kept_ != nullptr) {
        version_ = kept_->version;
        encodingCode_ = kept_->encodingCode;
        translations_ = kept_->translations;
        macros_ = kept_->macros;
    } else {
        version_ = 7.0;
        encodingCode_ = 1;
        translations_ = TranslationTable();
        macros_.clear();
    }
    // A negative value means there is no tag switch to undo. Otherwise the tag flag goes back to
    // the kept state when there is one, else to the value recorded here, and the marker is cleared
    // so that a second Reset leaves the flag alone.
    if (tagsBeforeSwitch_ >= 0) {
        const bool tags = kept_ != nullptr ? kept_->tags : tagsBeforeSwitch_ != 0;
        flags_ = tags ? (flags_ | kFlagTags) : (flags_ & ~kFlagTags);
        tagsBeforeSwitch_ = -1;
    }
    return CTaggedTextScanner::Reset();
}

// Takes the present settings as the baseline that each later Reset returns to, replacing an
// earlier one. Clearing tagsBeforeSwitch_ makes the current tag flag part of that baseline.
void TivraScanner::KeepInitialState() {
    kept_ = std::make_unique<KeptState>();
    kept_->version = version_;
    kept_->encodingCode = encodingCode_;
    kept_->tags = (flags_ & kFlagTags) != 0;
    kept_->translations = translations_;
    kept_->macros = macros_;
    tagsBeforeSwitch_ = -1;
}

void TivraScanner::SetTagText(std::u16string_view text) {
    tagText_.assign(text.substr(0, kTagTextUnits - 1));
}

// Collects tag text as UTF-16, never more than kTagTextUnits - 1 units, the same limit as
// SetTagText; what does not fit is dropped. Control characters become a question mark.
void TivraScanner::AppendTagText(int32_t codePoint) {
    if (codePoint < 0x20) codePoint = '?';
    if (codePoint > 0xFFFF) {
        // Both halves must fit or neither is added, so the text never ends in half a pair. U+1F600
        // gives v = 0xF600, hence 0xD83D and 0xDE00.
        if (tagText_.size() + 2 >= kTagTextUnits) return;
        const auto v = static_cast<uint32_t>(codePoint) - 0x10000;
        tagText_.push_back(static_cast<char16_t>(0xD800 | (v >> 10)));
        tagText_.push_back(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
        return;
    }
    if (tagText_.size() + 1 >= kTagTextUnits) return;
    tagText_.push_back(static_cast<char16_t>(codePoint));
}

// The paragraph half of the base takes style and overrides, but the character half takes the style
// alone; UpdateCharacterBase is the one that brings the character overrides in.
void TivraScanner::TakeAttributeBase() {
    base_.ParagraphHalf().Assign(attributes_.ParagraphHalf().GetStyle(), attributes_.ParagraphHalf().GetOverrides());
    base_.CharacterHalf().Assign(attributes_.CharacterHalf().GetStyle(), nullptr);
}

void TivraScanner::UpdateCharacterBase() {
    base_.CharacterHalf().Assign(attributes_.CharacterHalf().GetStyle(), attributes_.CharacterHalf().GetOverrides());
}

// Returns true when an event is ready and the caller must leave NextEvent at once. On a definition
// line a full buffer is emptied without an event, so the result is false and lexing goes on.
bool TivraScanner::PutTextChar(int32_t codePoint) {
    AppendChar(codePoint);
    if (IsTextBufferFull() || codePoint == kReturn) {
        FlushPending();
        return event_ != Event::kNone;
    }
    return false;
}

// Turns buffered characters into an event or discards them, depending on the definition mode. In
// text mode the buffer stays filled, since DispatchEvent sends it and the next NextEvent call
// resets the count. With nothing buffered it leaves the event as it was.
void TivraScanner::FlushPending() {
    if (textCount_ == 0) return;
    if (definitionMode_ == kModeText) {
        event_ = Event::kText;
        return;
    }
    // Text on a definition or header line is not text of the story.
    textCount_ = 0;
    // Only a return closes a definition line. Without one, as when the buffer fills or a tag
    // starts mid-line, the mode stays and the rest of the line is dropped too.
    if (lastChar_ != kReturn) return;
    switch (definitionMode_) {
        case kModeParagraphStyle: event_ = Event::kParagraphStyleDefined; break;
        case kModeCharacterStyle: event_ = Event::kCharacterStyleDefined; break;
        case kModeIgnoredCharacterStyle:
        case kModeIgnoredHJ: event_ = Event::kIgnoredDefinition; break;
        default: break;
    }
    definitionMode_ = kModeText;
}

// Completes the event just dispatched, clears its data, then lexes until one event or error is
// ready. It must run after DispatchEvent, because the unknown style and box end steps rely on the
// agent having been called. lexerState_ lives on between calls, so a tag interrupted by an event
// resumes where it stopped.
void TivraScanner::NextEvent() {
    // Finish the previous event: a style named but not in the document is applied now (it may
    // have been defined by the agent in the meantime), else the default style.
    if (event_ == Event::kUnknownParagraphStyle) {
        const std::u16string_view name = paragraphStyle_.GetName().View();
        UID style = document_.FindParagraphStyle(name.data(), name.size());
        if (style == kInvalidUID) style = document_.GetDefaultParagraphStyle();
        (void)attributes_.ParagraphHalf().ApplyStyle(style);
        if (agent_ != nullptr) (void)agent_->ParagraphAttributesChanged(attributes_);
    } else if (event_ == Event::kUnknownCharacterStyle) {
        const std::u16string_view name = characterStyle_.GetName().View();
        UID style = document_.FindCharacterStyle(name.data(), name.size());
        if (style == kInvalidUID) style = document_.GetDefaultCharacterStyle();
        (void)attributes_.CharacterHalf().ApplyStyle(style);
        if (agent_ != nullptr) (void)agent_->CharacterAttributesChanged(attributes_);
    }
    if (event_ == Event::kItemEnd) {
        // The box's text is over: the attributes and the definition mode from before the box.
        if (attributeStack_.empty()) {
            SetError(kTagErrTooManyAttributePops);
        } else {
            attributes_.RestoreSnapshot(*attributeStack_.back().snapshot);
            definitionMode_ = attributeStack_.back().mode;
            attributeStack_.pop_back();
            // The base must follow the restored attributes, otherwise it would still describe the
            // text inside the box.
            TakeAttributeBase();
        }
    }
    dataTagCode_ = 0;
    ClearEscapeNoBreak();
    textCount_ = 0;
    tagText_.clear();
    extra_ = 0;
    error_ = 0;
    event_ = Event::kNone;

    for (;;) {
        if (lexerState_ == kInTag) {
            const int32_t c = GetCode();
            // Pending text goes out before the end. GetCode answers -1 again on the next call, and
            // with the buffer then empty that call raises kEnd.
            if (c < 0) {
                FlushPending();
                if (event_ == Event::kNone) event_ = Event::kEnd;
                return;
            }
            if (definitionMode_ == kModeIgnoredCharacterStyle || definitionMode_ == kModeIgnoredHJ) {
                // The tags of an ignored definition are skipped whole.
                if (c == '>') lexerState_ = kInText;
                // The return is handed back so that the text state reads it and closes the ignored
                // definition through FlushPending.
                if (c == kReturn) {
                    UngetCode();
                    lexerState_ = kInText;
                }
                continue;
            }
            if (c == ' ' || c == '\t' || c == 'x') continue;
            if (c == '>') {
                lexerState_ = kInText;
                continue;
            }
            // A doubled "<<" ends here: the first opened the tag, the second is delivered as a
            // literal character. The state changes before PutTextChar because a full buffer
            // returns from the function right there.
            if (c == '<') {
                lexerState_ = kInText;
                if (PutTextChar('<')) return;
                continue;
            }
            // A colon before a line end lets the tag continue on the next line, with CR LF taken
            // as one line end. At the end of input the step back does nothing.
            if (c == ':') {
                const int32_t d = GetCode();
                if (d == kReturn) {
                    if (GetCode() != kLineFeed) UngetCode();
                } else if (d == '>') {
                    SetError(kTagErrMalformedTag);
                    lexerState_ = kInText;
                    return;
                } else if (d < 0) {
                    SetError(kTagErrUnexpectedEndOfInput);
                    event_ = Event::kEnd;
                    return;
                }
                continue;
            }
            // The error goes out with no event. The return is put back, so the next call reads it
            // as text and the paragraph or definition line still ends.
            if (c == kReturn) {
                SetError(kTagErrUnexpectedEndOfLine);
                UngetCode();
                lexerState_ = kInText;
                return;
            }
            UngetCode();
            ParseTag();
            if (event_ != Event::kNone) {
                // Zero stands for a fresh start: an "@" straight after such an event may open a
                // style sheet tag even from version 7 on, as it may after a return.
                if (event_ != Event::kText && event_ != Event::kEnd) lastChar_ = 0;
                return;
            }
            // Characters buffered since the tag opened go out before the next code in the same tag
            // can change the attributes they belong to.
            FlushPending();
            if (event_ != Event::kNone || error_ != 0) return;
            continue;
        }

        if (lexerState_ == kStyleSheetPending) {
            SetTagText(u"@");
            if (ParseStyleSheetTag()) {
                // The state falls back to text only if the parser left it untouched; a state it
                // chose itself is kept.
                if (lexerState_ == kStyleSheetPending) lexerState_ = kInText;
                if (event_ != Event::kNone || error_ != 0) return;
                continue;
            }
            // The "@" was text; it is delivered from here, never read again as a tag start.
            lexerState_ = kInText;
            tagText_.clear();
            if (PutTextChar('@')) return;
            continue;
        }

        const int32_t c = GetCode();
        if (c < 0) {
            FlushPending();
            if (event_ == Event::kNone) event_ = Event::kEnd;
            return;
        }
        const bool tags = (flags_ & kFlagTags) != 0;
        // Below version 7 an "@" opens a tag anywhere. From 7 on it must come first or follow a
        // return, so in "a@b" lastChar_ is "a" and the "@" is plain text.
        if (tags && (c == '<' || (c == '@' && (version_ < 7 || lastChar_ == 0 || lastChar_ == kReturn)))) {
            // The state is set before the flush, so when the text before the tag goes out first,
            // the next call continues inside the tag rather than reading the opening character
            // again.
            lexerState_ = c == '<' ? kInTag : kStyleSheetPending;
            FlushPending();
            if (event_ != Event::kNone) return;
            continue;
        }
        int32_t ch = c;
        if (ch < 0x20 && (flags_ & kFlagControlCharacters) == 0) {
            ch = MapTivraControlCharacter(ch);
            if (ch == kTivraControlDropped) continue;
            if (ch == kTivraControlColumnBreak || ch == kTivraControlPageBreak) {
                // Text before the break goes out first. The break character is put back and read
                // again by the next call, which finds the buffer empty and raises the break.
                if (textCount_ > 0) {
                    FlushPending();
                    if (event_ != Event::kNone) {
                        UngetCode();
                        return;
                    }
                }
                breakKind_ = ch == kTivraControlColumnBreak ? 1 : 3;
                event_ = Event::kBreak;
                return;
            }
        }
        if (IsNoncharacter(ch)) continue;
        if ((flags_ & kFlagTypographic) != 0) {
            if (ch == '-') {
                // Two hyphens make one em dash, so "---" gives an em dash and a hyphen. Any other
                // character read ahead is put back; it may be a tag start.
                if (GetCode() == '-') {
                    ch = 0x2014;
                } else {
                    UngetCode();
                }
            } else if (ch == '"' || ch == '\'') {
                // lastChar_ is still the character before the quote, because AppendChar has not
                // run for this one yet.
                const bool opening = IsOpeningQuoteContext(lastChar_, ch);
                ch = static_cast<int32_t>(attributes_.GetQuoteChar(ch == '"', !opening));
            }
        }
        if (PutTextChar(ch)) return;
    }
}

// Hands the current event to the agent and returns its answer, where nonzero stops Scan. Without
// an agent the answer is 0 and the scan runs on.
int32_t TivraScanner::DispatchEvent() {
    switch (event_) {
        case Event::kBegin: {
            const int32_t r = agent_ != nullptr ? agent_->BeginText(attributes_) : 0;
            if (r != 0) return r;
            // Taken after BeginText returns, so the base reflects the attributes as they stand
            // then.
            TakeAttributeBase();
            return 0;
        }
        case Event::kText:
            FlushText();
            textDelivered_ = true;
            // A buffer sent only because it was full ends in another character, so a long
            // paragraph may take several Text calls but gets one EndParagraph.
            if (lastChar_ == kReturn && agent_ != nullptr) return agent_->EndParagraph(attributes_);
            return 0;
        case Event::kParagraphStyleDefined:
        // The agent sees the unknown style first; NextEvent then looks the name up again and
        // applies the style it finds, or the default.
        case Event::kUnknownParagraphStyle:
            return agent_ != nullptr
                       ? agent_->DefineParagraphStyle(paragraphStyle_, event_ == Event::kUnknownParagraphStyle)
                       : 0;
        case Event::kCharacterStyleDefined:
        case Event::kUnknownCharacterStyle:
            return agent_ != nullptr
                       ? agent_->DefineCharacterStyle(characterStyle_, event_ == Event::kUnknownCharacterStyle)
                       : 0;
        case Event::kBreak: {
            K2AttributeSetMgr& character = attributes_.CharacterHalf();
            (void)character.SetEnumAttribute(kTextAttrStartPositionBoss, breakKind_);
            // The flush has to happen while the attribute is set, and the removal after it, so
            // that the break kind covers this one return and not the text that follows.
            AppendChar(kReturn);
            FlushText();
            textDelivered_ = true;
            character.RemoveAttribute(kTextAttrStartPositionBoss);
            return agent_ != nullptr ? agent_->EndParagraph(attributes_) : 0;
        }
        case Event::kPageNumber: {
            K2AttributeSetMgr& character = attributes_.CharacterHalf();
            (void)character.SetEnumAttribute(kTextAttrPageNumberBoss, pageNumberKind_);
            // As with a break, the character is flushed between setting and removing the
            // attribute, but no paragraph ends here.
            AppendChar(0x18);
            FlushText();
            textDelivered_ = true;
            character.RemoveAttribute(kTextAttrPageNumberBoss);
            return 0;
        }
        case Event::kItemBegin: return agent_ != nullptr ? agent_->BeginItem(BoxInfo(), itemContext_) : 0;
        case Event::kItemEnd: return agent_ != nullptr ? agent_->EndItem(itemContext_) : 0;
        case Event::kGroup: return agent_ != nullptr ? agent_->ItemGroup(groupNumbers_.data(), groupCount_) : 0;
        case Event::kMasterSpread:
            return agent_ != nullptr ? agent_->MasterSpread(masterIndex_, masterPage_, masterFirst_) : 0;
        case Event::kDataTag:
            return agent_ != nullptr ? agent_->TaggedData(dataTagCode_, dataText_.c_str(),
                                                          static_cast<int32_t>(dataText_.size()))
                                     : 0;
        case Event::kHiddenText:
            return agent_ != nullptr ? agent_->HiddenText(eventHasRecord_ ? &hiddenRecord_ : nullptr, itemNumber_) : 0;
        case Event::kHyperlinkDestination: return agent_ != nullptr ? agent_->HyperlinkDestination(destination_) : 0;
        case Event::kHyperlinkSource:
            return agent_ != nullptr ? agent_->HyperlinkSource(eventHasRecord_ ? &hyperlink_ : nullptr, itemNumber_) : 0;
        case Event::kHostTaggedText:
            return agent_ != nullptr ? agent_->HostTaggedText(hostTaggedText_.c_str(),
                                                              static_cast<int32_t>(hostTaggedText_.size()),
                                                              flags_ & kFlagTags)
                                     : 0;
        case Event::kEnd:
            if (agent_ != nullptr) (void)agent_->EndText(attributes_);
            return 0;
        case Event::kNone:
        case Event::kIgnoredDefinition: return 0;
    }
    return 0;
}

// Runs one stream through the agent, alternating DispatchEvent and NextEvent until kEnd or a
// nonzero answer. Stream and agent are borrowed for the call only. Input positions are cleared
// here, while lexer state, definition mode and attribute stack are not; Reset clears those.
int32_t TivraScanner::Scan(ZuTextStream& input, ITagScannerAgent* agent) {
    if (!HasTextBuffer()) return kTagErrNoScannerMemory;
    input_ = &input;
    agent_ = agent;
    // A new stream: nothing of the last one's input is left, translated or expanded.
    readPos_ = runEnd_ = count_ = 0;
    targetActive_ = false;
    expansionActive_ = false;
    consumedBefore_ = 0;
    atEnd_ = false;
    lastWasEnd_ = false;
    markActive_ = false;
    // These two flags let ReDecodeInput start the stream over at most once per scan, and only
    // before text has gone out.
    reDecoded_ = false;
    textDelivered_ = false;
    int32_t result = 0;
    for (;;) {
        // An error is reported before the event found with it, and a nonzero answer stops the scan
        // without dispatching that event.
        if (error_ != 0 && agent_ != nullptr) {
            const int32_t r = agent_->ReportError(error_, tagText_.empty() ? nullptr : tagText_.c_str(), extra_);
            if (r != 0) {
                result = r;
                break;
            }
        }
        // Copied before the dispatch, so the end test below looks at the event that was actually
        // sent.
        const Event ready = event_;
        const int32_t r = DispatchEvent();
        if (r != 0) {
            result = r;
            break;
        }
        if (ready == Event::kEnd) break;
        NextEvent();
    }
    input_ = nullptr;
    agent_ = nullptr;
    // Makes another Scan begin with BeginText again, even when this one was stopped halfway.
    event_ = Event::kBegin;
    textCount_ = 0;
    return result;
}
