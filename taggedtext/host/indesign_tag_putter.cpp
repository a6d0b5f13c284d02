// The host's tagged-text writer: runs, style tags, attribute tags and escaped text.
#include "taggedtext/host/indesign_tag_putter.h"

#include <algorithm>

#include "framework/document/zu_document.h"
#include "framework/story/attribute_sets.h"
#include "framework/story/text_runs.h"
#include "framework/story/zu_story.h"
#include "framework/text/text_encoding.h"
#include "host/text/attribute_tagged_text.h"

namespace {

// Turns a story range into tagged text by walking paragraph runs and, inside them, character runs.
// It tracks the attributes a reader would have at each point and writes tags just for what
// differs, then the run's text with escapes. Attribute values are written to a stream over
// TagXferAgent, which decodes their UTF-8 and puts the characters into the same output buffer as
// everything else. The guard follows the literal bytes of the text, so it has to be told of each
// tag or code written between them.
constexpr int32_t kReplacementCharacter = 0xFFFD;
constexpr char16_t kStyleGroupSeparator = 0xE00B;

// U+FDD0..U+FDEF and the last two code points of each plane: a reader drops them when they
// come as they are, so they are written by code.
bool IsNoncharacter(int32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// The overrides of a set; an empty list for none.
const AttributeBossList& OverridesOf(const K2AttributeSetMgr* set) {
    // Static because the function returns a reference, which has to stay valid after the call.
    static const AttributeBossList kNone;
    const AttributeBossList* list = set != nullptr ? set->GetOverrides() : nullptr;
    return list != nullptr ? *list : kNone;
}

// The entry of a class in a list sorted by class, searched from a hint that only moves
// forward (both lists are walked in class order); -1 when the list lacks the class.
int32_t FindFrom(const AttributeBossList& list, ClassID cls, int32_t& hint) {
    while (hint < list.CountBosses() && list.GetClassN(hint) < cls) ++hint;
    // The hint stays on the first class not below the one sought. In a list of classes 3, 7, 9,
    // asking for 5 stops at 7 and gives -1, and asking for 7 next finds it at once.
    return hint < list.CountBosses() && list.GetClassN(hint) == cls ? hint : -1;
}

// Tab, return and printable ASCII but for the characters escaped in text: written as they are.
bool IsPlainText(char16_t c) {
    return c == 0x09 || c == 0x0D || (c >= 0x20 && c <= 0x7E && c != '<' && c != '>' && c != '\\');
}

}  // namespace

// ---- TagXferAgent ----

std::size_t TagXferAgent::Write(const void* bytes, std::size_t count) {
    // The decoder keeps its state in members, so a character may be split between two calls. The
    // full count is answered even after a failure, which shows in the putter's error instead.
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (std::size_t i = 0; i < count; ++i) PutByte(p[i]);
    return count;
}

void TagXferAgent::Put(int32_t codePoint) { (void)putter_->PutChar(codePoint); }

// Bytes E2 82 AC: the lead leaves 0x2 with two bytes needed, 82 makes it 0x82, and AC makes it
// 0x20AC, which is then put.
void TagXferAgent::PutByte(uint8_t byte) {
    if (needed_ > 0) {
        if (byte >= lower_ && byte <= upper_) {
            // The narrowed range holds only for the byte right after the lead; the ones after it
            // may be anything from 80 to BF.
            lower_ = 0x80;
            upper_ = 0xBF;
            codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
            if (--needed_ == 0) Put(codePoint_);
            return;
        }
        // The sequence so far is one maximal ill-formed part; the byte starts afresh.
        needed_ = 0;
        lower_ = 0x80;
        upper_ = 0xBF;
        // No return follows: after E2 41 the replacement character is put and 41 then goes on as a
        // letter of its own.
        Put(kReplacementCharacter);
    }
    if (byte < 0x80) {
        Put(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed_ = 1;
        codePoint_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        // No overlong forms (E0 needs A0..BF) and no surrogates (ED needs 80..9F).
        if (byte == 0xE0) lower_ = 0xA0;
        if (byte == 0xED) upper_ = 0x9F;
        needed_ = 2;
        codePoint_ = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        // No overlong forms (F0 needs 90..BF) and nothing above U+10FFFF (F4 needs 80..8F).
        if (byte == 0xF0) lower_ = 0x90;
        if (byte == 0xF4) upper_ = 0x8F;
        needed_ = 3;
        codePoint_ = byte & 0x07;
    } else {
        // A continuation byte without a lead, or one of C0, C1 and F5 to FF, which well-formed
        // UTF-8 does not contain.
        Put(kReplacementCharacter);
    }
}

// Closes a value that stops in the middle of a character; otherwise the first bytes of the next
// value would be taken as its rest.
void TagXferAgent::EndValue() {
    if (needed_ == 0) return;
    needed_ = 0;
    lower_ = 0x80;
    upper_ = 0xBF;
    Put(kReplacementCharacter);
}

// ---- InDesignTagPutter ----

InDesignTagPutter::InDesignTagPutter(int32_t capacity)
    : CTaggedTextPutter(capacity), xferAgent_(new TagXferAgent(this)) {
    valueStream_ = StreamUtil::CreateMemoryStreamWrite(xferAgent_, false, true);
}

InDesignTagPutter::~InDesignTagPutter() {
    // The stream was made over the transfer agent, so it is released before the agent is deleted.
    if (valueStream_ != nullptr) valueStream_->Release();
    delete xferAgent_;
}

int32_t InDesignTagPutter::PutStoryText(ZuStory& story, int32_t start, int32_t end) {
    ZuPAttrRunIterator paragraphs(&story, start, end, 0);
    ZuCAttrRunIterator characters(&story, start, end);
    if (!paragraphs.IsValid() || !characters.IsValid()) {
        if (error_ == 0) error_ = kErrorNoRuns;
        return error_;
    }
    ZuDocument* document = story.GetDocument();
    // An ASCII byte clears the guard, so nothing left from an earlier pass can pair with this
    // one's first byte.
    utf8Guard_.Note('<', encoding_);
    ZuParagraphAttributeMgr paragraph(document), previousParagraph(document);
    ZuCharacterAttributeMgr character(document), previousCharacter(document);
    const bool collecting = IsCollecting();
    bool hasPreviousParagraph = false;
    bool characterState = false;  // the current character attributes are what a reader has
    bool baseValid = false;       // the previous character attributes are what a reader has
    ZuCAttrRun* run = nullptr;
    bool runsLeft = true;

    for (ZuPAttrRun* p = paragraphs.First(); p != nullptr && error_ == 0; p = paragraphs.Next()) {
        paragraph.Assign(p->GetStyle(), p->GetOverrides());
        // Told in the collecting pass too; only the tags and the text are held back there.
        if (agent_ != nullptr && (error_ = agent_->ParagraphAttributes(paragraph)) != 0) break;
        if (!collecting) {
            // The first paragraph is compared with itself, so without the every-paragraph flag it
            // gets neither a style tag nor override tags.
            if ((flags_ & kFlagFirstParagraphInForce) != 0 && !hasPreviousParagraph) {
                previousParagraph.Assign(paragraph.GetStyle(), paragraph.GetOverrides());
                hasPreviousParagraph = true;
            }
            const bool everyParagraph = (flags_ & kFlagEveryParagraph) != 0;
            // Writes an empty tag for each character override still in force, before the new
            // paragraph style tag goes out.
            if (everyParagraph && hasPreviousParagraph && characterState &&
                previousParagraph.GetStyle() != paragraph.GetDefaultParagraphStyle())
                PutAttributes(nullptr, &character);
            if (!hasPreviousParagraph || previousParagraph.GetStyle() != paragraph.GetStyle() || everyParagraph) {
                PutParagraphStyleTag(paragraph);
                // Follows what a reader holds after a paragraph style tag, so the next run is
                // compared with the paragraph's own attributes and not with the run before it.
                character.ResetFromParagraph(paragraph);
                characterState = true;
                PutAttributes(&paragraph, nullptr);
            } else {
                PutAttributes(&paragraph, &previousParagraph);
            }
        }

        // A run may go on from one paragraph into the next. It is then not fetched again but is
        // compared anew, since a paragraph style tag may have reset the character attributes.
        bool firstInParagraph = true;
        for (int32_t position = p->GetStart(); position < p->GetEnd() && error_ == 0;) {
            const bool runEnded = run == nullptr || run->GetEnd() <= position;
            if (runEnded || firstInParagraph) {
                if (runEnded) {
                    // First is called for the very first run only. Once the runs are used up,
                    // runsLeft keeps a null run from starting the iterator over.
                    run = runsLeft ? (run == nullptr ? characters.First() : characters.Next()) : nullptr;
                    if (run == nullptr) {
                        runsLeft = false;
                        break;
                    }
                }
                firstInParagraph = false;
                // Copied before the new run is assigned, together with whether a reader really has
                // these attributes.
                previousCharacter.Assign(character.GetStyle(), character.GetOverrides());
                baseValid = characterState;
                character.Assign(run->GetStyle(), run->GetOverrides());
                characterState = true;
                if (agent_ != nullptr && (error_ = agent_->CharacterAttributes(character)) != 0) break;
                // Takes effect only while no paragraph style tag and no earlier run has settled
                // the character attributes; the first run then gets no tags.
                if ((flags_ & kFlagFirstRunInForce) != 0 && !baseValid) {
                    previousCharacter.Assign(character.GetStyle(), character.GetOverrides());
                    baseValid = true;
                }
            }
            // Cut at whichever ends first. Paragraphs 0-10 and 10-20 with runs 0-15 and 15-20 give
            // the segments 0-10, 10-15 and 15-20.
            const int32_t segmentEnd = std::min(p->GetEnd(), run->GetEnd());
            if (!collecting) {
                if (previousCharacter.GetStyle() != character.GetStyle()) {
                    // The reader clears the character overrides with the style.
                    PutCharacterStyleTag(character);
                    PutAttributes(&character, nullptr);
                } else {
                    // Without a valid base each override is written, as nothing is known of what a
                    // reader has.
                    PutAttributes(&character, baseValid ? &previousCharacter : nullptr);
                }
                if ((flags_ & kFlagNoText) == 0) PutRunText(story, *run, position - run->GetStart(), segmentEnd - position);
            }
            position = segmentEnd;
        }
        previousParagraph.Assign(paragraph.GetStyle(), paragraph.GetOverrides());
        hasPreviousParagraph = true;
    }
    return error_;
}

// First an empty tag for each override that base has and current lacks, then a tag with its value
// for each new or changed one. From A=1, B=2 to B=3, C=4 this clears A and writes B and C. A null
// current clears all of base; a null base writes all of current.
void InDesignTagPutter::PutAttributes(const K2AttributeSetMgr* current, const K2AttributeSetMgr* base) {
    const AttributeBossList& now = OverridesOf(current);
    const bool shortNames = (flags_ & kFlagShortNames) != 0;
    IDataBase* db = current != nullptr ? current->GetDataBase() : base != nullptr ? base->GetDataBase() : nullptr;
    const auto putName = [&](const ITaggedTextAttribute& tagged) {
        const PMString name = shortNames ? tagged.GetShortTagName() : tagged.GetLongTagName();
        PutTagStart(name.View());
    };
    if (base != nullptr) {
        const AttributeBossList& old = OverridesOf(base);
        int32_t hint = 0;
        for (int32_t n = 0; n < old.CountBosses() && error_ == 0; ++n) {
            if (current != nullptr && FindFrom(now, old.GetClassN(n), hint) >= 0) continue;
            InterfacePtr<ITaggedTextAttribute> tagged(
                static_cast<ITaggedTextAttribute*>(old.QueryBossN(n, ITaggedTextAttribute::kIID)));
            if (!tagged) continue;
            putName(*tagged);
            PutTagEnd();
        }
    }
    if (current == nullptr) return;
    const AttributeBossList& old = OverridesOf(base);
    int32_t hint = 0;
    for (int32_t n = 0; n < now.CountBosses() && error_ == 0; ++n) {
        if (base != nullptr) {
            const int32_t at = FindFrom(old, now.GetClassN(n), hint);
            // The same class with an equal image is in force already and needs no tag.
            if (at >= 0 && old.GetImageN(at) == now.GetImageN(n)) continue;
        }
        InterfacePtr<ITaggedTextAttribute> tagged(
            static_cast<ITaggedTextAttribute*>(now.QueryBossN(n, ITaggedTextAttribute::kIID)));
        if (!tagged) continue;
        putName(*tagged);
        if (valueStream_ != nullptr) (void)tagged->WriteValue(valueStream_, true, db);
        // Before the closing bracket, so that the replacement for a cut-off character still falls
        // inside this tag.
        xferAgent_->EndValue();
        PutTagEnd();
    }
}

void InDesignTagPutter::PutStyleTag(std::string_view longName, std::string_view shortName, UID style,
                                    UID defaultStyle, ZuDocument* document) {
    PutTagStart((flags_ & kFlagShortNames) != 0 ? shortName : longName);
    // The default style is written as a tag with an empty name.
    if (style != defaultStyle && document != nullptr) PutEscapedStyleName(document->GetStyleName(style));
    PutTagEnd();
}

void InDesignTagPutter::PutParagraphStyleTag(const ZuParagraphAttributeMgr& attributes) {
    PutStyleTag("ParaStyle", "pstyle", attributes.GetStyle(), attributes.GetDefaultParagraphStyle(),
                attributes.GetDocument());
}

void InDesignTagPutter::PutCharacterStyleTag(const ZuCharacterAttributeMgr& attributes) {
    PutStyleTag("CharStyle", "cstyle", attributes.GetStyle(), attributes.GetDefaultCharacterStyle(),
                attributes.GetDocument());
}

void InDesignTagPutter::PutRunText(ZuStory& story, const ZuCAttrRun& run, int32_t offset, int32_t count) {
    const int32_t kind = run.GetKind();
    // A run of another kind yields no text here, though its attribute tags have already gone out.
    if (kind != kZuRunText && kind != kZuRunUnit18 && kind != kZuRunUnit19) return;
    char16_t chunk[kTextChunkUnits];
    int32_t at = run.GetStart() + offset;
    const int32_t end = at + count;
    while (at < end && error_ == 0) {
        const int32_t n = story.ReadText(at, std::min(end, at + kTextChunkUnits), chunk, kTextChunkUnits);
        // An empty or failed read ends the run; without this the loop would never advance.
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i) {
            // A stretch of characters written as they are goes out at once.
            int32_t plain = i;
            while (plain < n && IsPlainText(chunk[plain])) ++plain;
            if (plain > i) {
                (void)PutUnits(chunk + i, plain - i);
                // Each plain character is ASCII and clears the guard, so noting the last one
                // stands for the whole stretch.
                utf8Guard_.Note(chunk[plain - 1], encoding_);
                // The loop's own step then lands on the first character that is not plain.
                i = plain - 1;
                continue;
            }
            int32_t c = chunk[i];
            if (IsHighSurrogate(static_cast<char32_t>(c)) && i + 1 < n && IsLowSurrogate(chunk[i + 1])) {
                c = CombineSurrogates(chunk[i], chunk[i + 1]);
                ++i;
            } else if (IsHighSurrogate(static_cast<char32_t>(c)) || IsLowSurrogate(static_cast<char32_t>(c))) {
                c = kReplacementCharacter;  // half a pair is no character any encoding can hold
            }
            if (c == '<' || c == '>' || c == '\\') {
                (void)PutChar('\\');
                (void)PutChar(c);
                utf8Guard_.Note(c, encoding_);
                continue;
            }
            // Control characters other than tab and return get 0 and so go out by code, as do
            // noncharacters. An encoding that is not 8-bit gives -1, which writes the character
            // itself.
            const int32_t byte = c >= 0x7F && !IsNoncharacter(c) ? EightBitByteOf(c, encoding_) : 0;
            // Readers of 8-bit text take a well-formed UTF-8 sequence in it as UTF-8, so the byte
            // that would complete one after literal bytes is written by code.
            if (byte != 0 && !utf8Guard_.Completes(byte)) {
                (void)PutChar(c);
                utf8Guard_.Note(byte, encoding_);
            } else {
                // In Windows-1252, U+00C3 goes out as byte C3; a following U+00A9 would complete a
                // UTF-8 pair with it and is written as a code instead.
                PutCharacterCode(c);
                // The code is made of ASCII only, so the next literal byte starts without a
                // sequence before it.
                utf8Guard_.Note('<', encoding_);
            }
        }
        at += n;
    }
}

void InDesignTagPutter::PutAscii(std::string_view text) {
    // The cast keeps a byte above 0x7F from turning negative where char is signed, as PutChar
    // ignores negative values.
    for (const char c : text) (void)PutChar(static_cast<unsigned char>(c));
}

void InDesignTagPutter::PutTagStart(std::string_view name) {
    // The tag separates the text on its two sides, so their bytes cannot form one sequence.
    utf8Guard_.Note('<', encoding_);
    (void)PutChar('<');
    PutAscii(name);
    (void)PutChar(':');
}

void InDesignTagPutter::PutTagStart(std::u16string_view name) {
    utf8Guard_.Note('<', encoding_);
    (void)PutChar('<');
    for (std::size_t i = 0; i < name.size(); ++i) {
        int32_t c = name[i];
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
            // Joined so that PutChar keeps both halves in one chunk; put singly, a flush could
            // fall between them.
            c = CombineSurrogates(name[i], name[i + 1]);
            ++i;
        }
        (void)PutChar(c);
    }
    (void)PutChar(':');
}

void InDesignTagPutter::PutTagEnd() { (void)PutChar('>'); }

void InDesignTagPutter::PutCharacterCode(int32_t codePoint) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // At least four digits, and more only when needed: U+00A9 gives 00A9, and U+1F600 gives five
    // digits, taken with shifts 16, 12, 8, 4 and 0.
    const int digits = codePoint > 0xFFFFF ? 6 : codePoint > 0xFFFF ? 5 : 4;
    PutAscii("<0x");
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) (void)PutChar(kDigits[(codePoint >> shift) & 0xF]);
    (void)PutChar('>');
}

void InDesignTagPutter::PutEscapedStyleName(std::u16string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        int32_t c = name[i];
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
            c = CombineSurrogates(name[i], name[i + 1]);
            ++i;
        }
        // A colon in the name gets three backslashes and the group separator becomes a colon with
        // one, so the two remain distinct in the output.
        if (c == ':') {
            PutAscii("\\\\\\:");
        } else if (c == kStyleGroupSeparator) {
            PutAscii("\\:");
        } else {
            // These characters get one backslash so that they stand for themselves inside the tag;
            // the name a>b goes out as a\>b.
            if (c == '<' || c == '>' || c == '\\' || c == '|') (void)PutChar('\\');
            (void)PutChar(c);
        }
    }
}
