// The host's tagged-text reader: the main loop, tag names, tags by kind, values and style names.
#include "taggedtext/host/indesign_tag_scanner.h"

#include "framework/document/zu_document.h"
#include "framework/text/text_stream.h"
#include "host/core/object_model.h"
#include "host/text/attribute_registry.h"
#include "host/text/attribute_tagged_text.h"
#include "host/text/text_chars.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/host/tag_keyword_map.h"

namespace {

// A private-use code point stands between group and style in the decoded name handed to the
// attribute halves, so a colon that belongs to a name can stay a plain colon and the two are never
// confused.
constexpr char16_t kStyleGroupSeparator = 0xE00B;
// A style name's value as read (each unit escaped or not) before it is decoded: every decoded
// unit takes at most four of them ("\\\:"), so more than this cannot fit the name.
constexpr std::size_t kMaxRawStyleUnits = 4 * InDesignTagScanner::kMaxStyleNameUnits;

// The first character outside this set ends the attempt to read a tag name, and ParseUntil then
// treats the "<" as ordinary text. The hyphen is needed for names such as those ending in "-MAC".
bool IsNameCharacter(int32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The mask catches the last two code points of each plane: 0x1FFFF & 0xFFFE gives 0xFFFE, just as
// 0xFFFE itself does. ParseUntil drops these when they come literally; a character code tag can
// still bring them in.
bool IsNoncharacter(int32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Surrogates are excluded along with values above U+10FFFF. The lower bound matters too: eight
// hexadecimal digits can turn negative once cast to int32_t, as with <0xFFFFFFFF>, which becomes
// -1.
bool IsScalarValue(int64_t c) { return (c >= 0 && c < 0xD800) || (c >= 0xE000 && c <= 0x10FFFF); }

int HexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller must have ruled out the negative end-of-input value. U+1F600 is split as v = 0xF600,
// high unit 0xD800 | 0x3D = 0xD83D, low unit 0xDC00 | 0x200 = 0xDE00.
void AppendCodePoint(std::u16string& text, int32_t c) {
    if (c > 0xFFFF) {
        const auto v = static_cast<uint32_t>(c) - 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 | (v >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
    } else {
        text.push_back(static_cast<char16_t>(c));
    }
}

}  // namespace

InDesignTagScanner::InDesignTagScanner(ZuDocument& document)
    : CTaggedTextScanner(document), keywords_(TagKeywordMap::Get()) {
    valueText_.SetTranslatable(false);
}

InDesignTagScanner::~InDesignTagScanner() = default;

// headerState_ goes back to 0 only here, not in Scan, so it carries over from one Scan to the
// next. Without a Reset between them, an encoding header in the second input is refused once the
// first has moved the state on.
int32_t InDesignTagScanner::Reset() {
    headerState_ = 0;
    return CTaggedTextScanner::Reset();
}

// Sets up the state of one scan, runs the outermost parse and returns error_. The stream and the
// agent are borrowed for the duration of the call, so both pointers are cleared before it returns.
// The agent may be null; the input is then parsed just the same and only attributes_ is affected.
int32_t InDesignTagScanner::Scan(ZuTextStream& input, ITagScannerAgent* agent) {
    input_ = &input;
    agent_ = agent;
    // Nothing of an earlier scan that stopped is delivered now.
    textCount_ = 0;
    lastChar_ = 0;
    cellDepth_ = 0;
    warning_ = 0;
    putReturn_ = false;
    const int32_t begun = agent_ != nullptr ? agent_->BeginText(attributes_) : 0;
    // A missing text buffer outranks whatever BeginText returned. In either failure the parse is
    // skipped, yet EndText still runs, so an agent sees the two calls paired. The result of
    // EndText is ignored and cannot hide the parse error.
    error_ = HasTextBuffer() ? begun : kTagErrNoScannerMemory;
    if (error_ == 0) (void)ParseUntil(kTagKindNone);
    if (agent_ != nullptr) (void)agent_->EndText(attributes_);
    agent_ = nullptr;
    input_ = nullptr;
    return error_;
}

int32_t InDesignTagScanner::ReadChar() { return input_->GetChar(); }

// A return flushes at once, so the agent has the paragraph's text, its return included, before
// ParseUntil calls EndParagraph. Each call sets putReturn_ anew: after several characters only the
// last one decides whether a paragraph ended.
void InDesignTagScanner::PutTextChar(int32_t codePoint) {
    AppendChar(codePoint);
    putReturn_ = codePoint == '\r';
    if (putReturn_ || IsTextBufferFull()) FlushText();
}

// Reads characters and tags until a tag of stopKind, the end of the input or an error. True means
// the stop tag's name was read but the rest of that tag was not; the caller must consume it. False
// covers both the end and an error, told apart by error_. HandleCell calls this again for a cell's
// content, so the members set per character must hold nothing an outer level still needs.
bool InDesignTagScanner::ParseUntil(uint32_t stopKind) {
    const auto inputEnded = [&] { return (input_->GetStatus() & kZuStreamEnd) != 0; };
    while (error_ == 0) {
        int32_t c = ReadChar();
        if (c < 0) {
            FlushText();
            return false;
        }
        warning_ = 0;
        putReturn_ = false;
        if (c == '<' && (flags_ & kFlagTags) != 0) {
            TagRecord tag;
            if (ReadTagName(tag)) {
                BeginTag();
                if (tag.kind == stopKind) return true;
                HandleTag(tag);
            } else if (error_ != 0) {
                // On an error, text still in the buffer is delivered only if the input has run
                // out; an error in mid-input leaves it undelivered.
                if (inputEnded()) FlushText();
                return false;
            } else {
                // What looked like a tag was text. ReadTagName stores the offending character
                // before it gives up, so nothing is lost: "<a b" puts "<", "a" and the space, and
                // reading goes on at "b".
                PutTextChar('<');
                for (int32_t i = 0; i < tag.length; ++i) PutTextChar(tag.name[i]);
            }
        } else if (c < 0x20) {
            // MapControlCharacter serves only as a filter here; the original character, not the
            // mapped one, is passed on.
            if ((flags_ & kFlagControlCharacters) != 0) PutTextChar(c);
            else if (MapControlCharacter(c) >= 0) PutTextChar(c);
        } else if (c == '\\') {
            const int32_t next = ReadChar();
            if (next < 0) {
                FlushText();
                return false;
            }
            // An escaped character skips the tag, control, noncharacter and typographic branches,
            // so "\<" is a literal bracket and "\-" never joins a following hyphen into a dash.
            PutTextChar(next);
        } else if (IsNoncharacter(c)) {
            // Dropped.
        } else {
            if ((flags_ & kFlagTypographic) != 0) {
                if (c == '-') {
                    // Two hyphens need one character of lookahead, which is pushed back if it is
                    // something else. "---" therefore gives U+2014 and then a single hyphen.
                    const int32_t next = ReadChar();
                    if (next == '-') c = 0x2014;
                    else if (next >= 0) input_->UngetChar();
                } else if (c == '\'' || c == '"') {
                    const bool opening = IsOpeningQuoteContext(lastChar_, c);
                    c = static_cast<int32_t>(attributes_.GetQuoteChar(c == '"', !opening));
                }
            }
            PutTextChar(c);
        }
        // Both a literal return and one given as a character code reach this point through
        // PutTextChar, so either ends the paragraph. The quote context is cleared so that the next
        // paragraph does not look back at this one.
        if (putReturn_) {
            putReturn_ = false;
            error_ = agent_ != nullptr ? agent_->EndParagraph(attributes_) : 0;
            lastChar_ = 0;
        }
        if (error_ != 0) {
            if (inputEnded()) FlushText();
            return false;
        }
        // A warning lets the reader go on only if the agent answers 0; any other answer becomes
        // the error that ends the loop. Without an agent, warnings are dropped.
        if (warning_ != 0) {
            error_ = agent_ != nullptr ? agent_->ReportError(warning_, nullptr, 0) : 0;
            warning_ = 0;
        }
    }
    return false;
}

// Reads up to ">" or ":" and looks up the kind. The ":" is consumed but the ">" is pushed back, so
// HandleTag can tell from the next character whether a value follows. False with error_ set ends
// the scan; false with only warning_ set means the characters are text.
bool InDesignTagScanner::ReadTagName(TagRecord& tag) {
    tag.length = 0;
    for (;;) {
        const int32_t c = ReadChar();
        if (c < 0) {
            error_ = kTagErrUnexpectedEndOfInput;
            return false;
        }
        if (c == '>' || c == ':') {
            if (c == '>') input_->UngetChar();
            tag.kind = keywords_->Find(tag.name, static_cast<std::size_t>(tag.length));
            // A name without a value that is no keyword is provisionally a character code.
            // "<0x2014>" is decoded later, while "<foo>" fails the "0x" test in ParseCharacterCode
            // and is reported there as no such tag.
            if (tag.kind == kTagKindUnknown && c == '>') tag.kind = kTagKindCharacterCode;
            return true;
        }
        if (tag.length >= kMaxTagNameUnits || c > 0xFFFF) {
            error_ = kTagErrNoSuchTag;
            return false;
        }
        tag.name[tag.length++] = static_cast<char16_t>(c);
        if (!IsNameCharacter(c)) {
            warning_ = kTagErrCharacterValueOutOfRange;
            return false;
        }
    }
}

// "<name>" and "<name:>" both arrive with ">" as the next character and count as having no value.
// Otherwise the first value character is pushed back, because it may be a backslash or a "<" that
// the value readers must see. Each branch has to consume the tag through its closing ">", or the
// remainder would be read as text.
void InDesignTagScanner::HandleTag(const TagRecord& tag) {
    const int32_t next = ReadChar();
    const bool hasValue = next != '>';
    if (hasValue && next >= 0) input_->UngetChar();
    const uint32_t kind = tag.kind;
    // The range test relies on the encoding kinds being consecutive, from kTagKindAscii to
    // kTagKindSjis.
    if (kind >= kTagKindAscii && kind <= kTagKindSjis) return HandleEncodingHeader(tag, hasValue);
    switch (kind) {
        case kTagKindVersion:
        case kTagKindFeatureSet:
        case kTagKindColorTable:
        case kTagKindDefineParaStyle:
        case kTagKindDefineCharStyle:
            if (hasValue) SkipTagRest();
            // Before the body begins, line ends after such a tag only lay out the header and would
            // otherwise become empty paragraphs. Once headerState_ is 2 they are text and are
            // kept.
            if (error_ == 0 && headerState_ < 2) SkipLineEnds();
            return;
        case kTagKindParaStyle:
        case kTagKindCharStyle:
            headerState_ = 2;
            return HandleStyle(kind == kTagKindParaStyle, hasValue);
        case kTagKindTableStart:
        case kTagKindTableEnd:
            headerState_ = 2;
            if (hasValue) SkipTagRest();
            if (error_ == 0 && agent_ != nullptr)
                error_ = kind == kTagKindTableStart ? agent_->TableStart() : agent_->TableEnd();
            return;
        case kTagKindRowStart:
        case kTagKindRowEnd:
            if (hasValue) SkipTagRest();
            if (error_ == 0 && agent_ != nullptr)
                error_ = kind == kTagKindRowStart ? agent_->RowStart() : agent_->RowEnd();
            return;
        case kTagKindCellStart:
            if (hasValue) SkipTagRest();
            if (error_ == 0) HandleCell();
            return;
        // A cell end that closes an open cell stops the nested parse in HandleCell and never gets
        // here; this case takes one met at the outermost level.
        case kTagKindCellEnd:
            if (hasValue) SkipTagRest();
            if (error_ == 0 && agent_ != nullptr) error_ = agent_->CellEnd();
            return;
        case kTagKindCharacterCode:
            HandleCharacterCode(tag);
            headerState_ = 2;
            return;
        case kTagKindUnknown:
            warning_ = kTagErrNoSuchTag;
            if (hasValue) SkipTagRest();
            headerState_ = 2;
            return;
        default:
            // Kinds above kTagKindNone are the class IDs of text attributes, which HandleAttribute
            // uses directly to create the object.
            if (kind > kTagKindNone) return HandleAttribute(kind, hasValue);
            // The other keywords: definitions and tags of tables, lists, variables,
            // conditions and cross-references, skipped.
            headerState_ = 2;
            if (hasValue) SkipTagRest();
            return;
    }
}

// Accepted once, without a value, and only while headerState_ is 0. Only the ASCII and ANSI kinds
// can change the stream's encoding; the others are accepted and leave it as it is.
void InDesignTagScanner::HandleEncodingHeader(const TagRecord& tag, bool hasValue) {
    if (headerState_ != 0 || hasValue) {
        error_ = kTagErrMalformedTag;
        return;
    }
    headerState_ = 1;
    if (tag.kind == kTagKindAscii || tag.kind == kTagKindAnsi) {
        const ZuTextEncoding current = input_->GetEncoding();
        const bool mac = tag.length >= 4 && std::u16string_view(tag.name + tag.length - 4, 4) == u"-MAC";
        // The switch happens only from an encoding within this range that nobody has fixed, so a
        // stream already known to be in another one is not re-read as 8-bit text. The
        // byte-order-mark setting is passed through unchanged.
        if (current >= kZuEncodingAscii && current <= kZuEncodingUtf8 && !input_->IsEncodingFixed())
            input_->SetEncoding(mac ? kZuEncodingMacRoman : kZuEncodingWindows1252, input_->DetectsBOM());
    }
    SkipLineEnds();
}

void InDesignTagScanner::HandleStyle(bool paragraph, bool hasValue) {
    bool changed = true;
    if (!hasValue) {
        if (paragraph) attributes_.FlattenStyles();
        else attributes_.CharacterHalf().FlattenStyle(nullptr);
    } else {
        if (!ReadStyleName()) return;
        changed = paragraph
                      ? attributes_.ParagraphHalf().SetParagraphStyleByName(styleName_.data(), styleName_.size())
                      : attributes_.CharacterHalf().SetCharacterStyleByName(styleName_.data(), styleName_.size());
    }
    // When the setter reports no change, no overrides are cleared and the agent is not told;
    // whatever error the setter left is still picked up below.
    if (changed && paragraph) {
        attributes_.ResetToDefaultStyles();
        if (agent_ != nullptr) (void)agent_->ParagraphAttributesChanged(attributes_);
    } else if (changed) {
        attributes_.CharacterHalf().ClearOverrides();
        if (agent_ != nullptr) (void)agent_->CharacterAttributesChanged(attributes_);
    }
    if (error_ == 0)
        error_ = MapAttributeError(paragraph ? attributes_.ParagraphHalf().GetLastError()
                                             : attributes_.CharacterHalf().GetLastError());
}

void InDesignTagScanner::HandleCell() {
    // Each cell is read by a nested parse; past this depth the input is taken as broken.
    if (cellDepth_ >= kMaxCellDepth) {
        error_ = kTagErrMalformedTag;
        return;
    }
    error_ = agent_ != nullptr ? agent_->CellStart() : 0;
    if (error_ != 0) return;
    // The counter is lowered before error_ is examined, so it stays balanced on failing paths as
    // well.
    ++cellDepth_;
    const bool ended = ParseUntil(kTagKindCellEnd);
    --cellDepth_;
    if (error_ != 0) return;
    if (ended) {
        const int32_t c = ReadChar();
        if (c != '>') {
            if (c >= 0) input_->UngetChar();
            SkipTagRest();
            if (error_ != 0) return;
        }
    }
    // Input that ends inside the cell leaves error_ at 0, so the agent still gets its CellEnd
    // here.
    error_ = agent_ != nullptr ? agent_->CellEnd() : 0;
}

// A name not starting with a lower-case "0x" is merely an unknown tag and gives a warning; a bad
// digit after it is an error. At most ten units, thus eight digits, pass, which just fit the
// 32-bit value. For "0x2014" the value runs 2, 32, 513, 8212.
bool InDesignTagScanner::ParseCharacterCode(const TagRecord& tag, int32_t& codePoint) {
    if (tag.length < 2 || tag.name[0] != '0' || tag.name[1] != 'x') {
        warning_ = kTagErrNoSuchTag;
        return false;
    }
    if (tag.length >= 11) {
        error_ = kTagErrMalformedTag;
        return false;
    }
    uint32_t value = 0;
    for (int32_t i = 2; i < tag.length; ++i) {
        const int digit = HexDigit(tag.name[i]);
        if (digit < 0) {
            error_ = kTagErrMalformedTag;
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    codePoint = static_cast<int32_t>(value);
    return true;
}

void InDesignTagScanner::HandleCharacterCode(const TagRecord& tag) {
    int32_t codePoint = 0;
    if (!ParseCharacterCode(tag, codePoint)) return;
    // The agent is asked first, even about values that are not valid characters, and a nonzero
    // answer keeps the code out of the text.
    if (agent_ != nullptr && agent_->SpecialCharacter(codePoint) != 0) return;
    if (!IsScalarValue(codePoint)) return;
    const bool kept = codePoint >= 0x20 || (flags_ & kFlagControlCharacters) != 0 ||
                      MapControlCharacter(codePoint) >= 0 || TextChar::IsK2SpecificChar(static_cast<char32_t>(codePoint));
    if (kept) PutTextChar(codePoint);
}

// A tag without a value removes the override and counts as a change even if none was there. With a
// value, the whole tag is read before the object is created, so the stream stands after the ">"
// whatever the parse result.
void InDesignTagScanner::HandleAttribute(uint32_t kind, bool hasValue) {
    headerState_ = 2;
    const ClassID cls(kind);
    const bool paragraph = KindOfTextAttribute(cls) == TextAttributeKind::kParagraph;
    bool changed = false;
    if (!hasValue) {
        attributes_.RemoveAttribute(cls);
        changed = true;
    } else {
        if (!ReadAttributeValue()) return;
        InterfacePtr<ITaggedTextAttribute> attribute(
            static_cast<ITaggedTextAttribute*>(CreateObject(cls, ITaggedTextAttribute::kIID)));
        if (!attribute) {
            error_ = kTagErrInternal;
            return;
        }
        const int32_t parsed = attribute->ParseValue(valueText_, attributes_.ParagraphHalf().GetDataBase());
        if (parsed == ITaggedTextAttribute::kParsed) {
            // forget() gives up the smart pointer's reference, handing the object over to
            // attributes_ instead of releasing it at the end of the scope.
            attributes_.ApplyAttribute(attribute.forget(), cls);
            changed = true;
        } else if (parsed == ITaggedTextAttribute::kBelowRange || parsed == ITaggedTextAttribute::kAboveRange) {
            error_ = kTagErrValueOutOfRange;
        } else if (ITaggedTextAttribute::IsNotInDocument(parsed)) {
            // Named as the attribute managers name it: "No such font", "No such color" ...
            error_ = MapAttributeError(parsed);
        } else {
            error_ = kTagErrMalformedTag;
        }
    }
    if (changed && agent_ != nullptr) {
        if (paragraph) (void)agent_->ParagraphAttributesChanged(attributes_);
        else (void)agent_->CharacterAttributesChanged(attributes_);
    }
    if (error_ == 0) error_ = MapAttributeError(attributes_.GetLastError());
}

// Works in two passes: the units are first gathered with a flag for escaping, then decoded, since
// the meaning of an escaped backslash depends on the unit after it. On false, either error_ or
// warning_ says why and HandleStyle applies nothing.
bool InDesignTagScanner::ReadStyleName() {
    styleUnits_.clear();
    for (;;) {
        if (styleUnits_.size() >= kMaxRawStyleUnits) {
            SkipTagRest();
            if (error_ == 0) warning_ = kTagErrCharacterValueOutOfRange;
            return false;
        }
        int32_t c = ReadChar();
        bool escaped = false;
        if (c == '\\') {
            c = ReadChar();
            escaped = true;
        }
        if (c < 0) {
            error_ = kTagErrUnexpectedEndOfInput;
            return false;
        }
        if (c == '>' && !escaped) break;
        styleUnits_.push_back(StyleUnit{c, escaped});
    }
    // "\:" separates groups; "\\\:" (an escaped backslash before "\:") is a colon of the name;
    // a plain ":" separates only after two units of the group's name.
    styleName_.clear();
    std::size_t segment = 0;
    for (std::size_t i = 0; i < styleUnits_.size(); ++i) {
        const StyleUnit unit = styleUnits_[i];
        int32_t c = unit.codePoint;
        bool separator = false;
        // Group\:Name gives two parts, and so does Group:Name, since five units precede the colon.
        // In a:b only one unit does, so the colon stays in the name. a\\\:b arrives as a, escaped
        // backslash, escaped colon, b and yields a:b in one part.
        if (unit.escaped && c == '\\' && i + 1 < styleUnits_.size() && styleUnits_[i + 1].escaped &&
            styleUnits_[i + 1].codePoint == ':') {
            c = ':';
            ++i;
        } else if (c == ':') {
            separator = unit.escaped || segment >= 2;
        }
        if (separator) c = kStyleGroupSeparator;
        const std::size_t units = c > 0xFFFF ? 2 : 1;
        if (styleName_.size() + units > static_cast<std::size_t>(kMaxStyleNameUnits)) {
            // A surrogate pair with room for only one of its units is an error that ends the scan,
            // unlike the plain overflow below.
            if (units == 2 && styleName_.size() < static_cast<std::size_t>(kMaxStyleNameUnits)) {
                error_ = kTagErrCharacterValueOutOfRange;
            } else {
                // Too long to name a style: the rest of the tag was read with it; nothing is
                // applied and the reader goes on.
                warning_ = kTagErrCharacterValueOutOfRange;
            }
            return false;
        }
        AppendCodePoint(styleName_, c);
        // A literal colon counts towards its segment: in ab:c:d the first colon separates, the
        // second follows one unit and is kept, giving the parts ab and c:d.
        segment = separator ? 0 : segment + units;
    }
    return true;
}

// The ">" test comes before the backslash is resolved, so "\>" is part of the value and only a
// bare ">" ends it. A "<" has no special meaning here.
bool InDesignTagScanner::ReadAttributeValue() {
    value_.clear();
    for (;;) {
        int32_t c = ReadChar();
        if (c == '>') break;
        if (c == '\\') c = ReadChar();
        if (c < 0) {
            error_ = kTagErrUnexpectedEndOfInput;
            return false;
        }
        AppendCodePoint(value_, c);
    }
    valueText_ = PMString(value_);
    valueText_.SetTranslatable(false);
    return true;
}

// Expects to start inside one open tag and consumes its closing ">". Nested tags are counted: for
// "A=<b:c>>" the depth goes 1, 2, 1, 0. An escaped character is replaced by 0 so that "\<" and
// "\>" do not count.
void InDesignTagScanner::SkipTagRest() {
    for (int32_t depth = 1; depth > 0;) {
        int32_t c = ReadChar();
        if (c == '\\') c = ReadChar() < 0 ? -1 : 0;
        if (c < 0) {
            error_ = kTagErrUnexpectedEndOfInput;
            return;
        }
        if (c == '<') ++depth;
        else if (c == '>') --depth;
    }
}

void InDesignTagScanner::SkipLineEnds() {
    int32_t c = ReadChar();
    while (c == '\r' || c == '\n') c = ReadChar();
    // The first character that is not a line end belongs to what follows and is pushed back; at
    // the end of the input there is none to return.
    if (c >= 0) input_->UngetChar();
}
