// The Tivra reader's special characters and item codes other than boxes: "\" escapes, hidden
// text ("&Cs", "&Cb", "&Ce"), hyperlinks ("&Y..", "w"), groups ("&g"), master spreads ("&m",
// "^m"), the origin offset ("&o"), the tag switch ("&d"), the attribute stack ("&+", "&-"),
// the end of a text box ("&te"; the boxes themselves are in tivra_boxes.cpp), data tags ("#",
// "A"), embedded host tagged text ("&it"), the first baseline ("^f") and comments ("'").
//
// Each code leaves at most one event ready; what the event carries (the link record, the
// hyperlink info, the group numbers ...) stays in the scanner until the next code replaces it.
#include <cmath>
#include <cstring>

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/text/measurement.h"
#include "framework/text/text_encoding.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
constexpr int32_t kReturn = 0x0D;
constexpr int32_t kZeroWidthSpace = 0x200B;

// Straight and both curly double quotes count alike and are not paired, so a string opened by one
// kind may be closed by another.
bool IsQuote(int32_t c) { return c == '"' || c == 0x201C || c == 0x201D; }

// Only ASCII letters change; every other unit passes through as it is.
char16_t Upper(char16_t c) { return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c; }

// The index of an argument's single letter in a table of upper-case letters, -1 when none.
int32_t LetterIndex(std::u16string_view argument, std::u16string_view letters) {
    // An empty argument and one of two or more units both give -1, so the callers refuse them the
    // same way as an unknown letter.
    if (argument.size() != 1) return -1;
    const std::size_t at = letters.find(Upper(argument[0]));
    return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

// Escaped characters by the letter after "\": the character, whether the "!" form may give it
// the no-break attribute, and whether U+200B follows it without "!".
struct EscapeRow {
    // ParseEscape compares this letter exactly, so case matters here, unlike in LetterIndex.
    char16_t letter;
    int32_t character;
    bool noBreak;
    bool zeroWidthAfter;
};
// ParseEscape searches this table last. The letters it handles itself (c, 0, b, 7, 6, 2, 3, 4, #,
// -, s, e, f, m) never reach it, so a row added for one of them would have no effect.
constexpr EscapeRow kEscapes[] = {
    {'1', 0x0019, false, false}, {'5', 0x2004, true, false},  {'8', 0x2007, true, false},
    {'<', '<', false, false},    {'>', '>', false, false},    {'@', '@', false, false},
    {'\\', '\\', false, false},  {'[', 0x2009, true, false},  {'^', 0x2006, true, false},
    {'_', 0x2014, true, false},  {'a', 0x2013, true, false},  {'d', 0x200B, false, false},
    {'z', 0x200B, true, false},  {'h', 0x00AD, true, false},  {'i', 0x0007, false, false},
    {'j', 0x2060, true, false},  {'k', 0x0003, false, false}, {'r', 0x0003, false, false},
    {'n', 0x000A, false, false}, {'p', 0x2008, true, true},   {'q', 0x2005, true, true},
    {'$', 0x2005, true, true},   {'t', 0x0008, false, false}, {'{', 0x200A, true, false},
};
}  // namespace

// ---- Escapes ----

void TivraScanner::SetEscapeNoBreak() {
    // When the attribute lookup answers true, nothing is set and escapeNoBreak_ stays as it was.
    // ClearEscapeNoBreak therefore takes away only an attribute that was added here, and not one
    // the text already had from another code.
    ZuCharacterAttributeMgr& character = attributes_.CharacterHalf();
    bool value = false;
    if (character.GetBoolAttribute(kTextAttrNoBreakBoss, value)) return;
    // The flag goes up only when the setter accepts the attribute; after a refusal there is
    // nothing to remove later.
    if (character.SetBoolAttribute(kTextAttrNoBreakBoss, true)) escapeNoBreak_ = true;
}

void TivraScanner::ClearEscapeNoBreak() {
    // The flag makes a repeated call harmless: once the escape's attribute has been removed, the
    // next call returns without touching the attributes.
    if (!escapeNoBreak_) return;
    attributes_.CharacterHalf().RemoveAttribute(kTextAttrNoBreakBoss);
    escapeNoBreak_ = false;
}

// The attribute must be in place before the character is added. It is not taken off again here;
// escapeNoBreak_ records that ClearEscapeNoBreak still has to do so.
void TivraScanner::PutEscapedChar(int32_t codePoint, bool noBreak) {
    if (noBreak) SetEscapeNoBreak();
    AppendChar(codePoint);
}

// Reads the optional "!" and the letter, then tries the breaks, the special cases of the switch
// and the kEscapes table, in that order. Breaks and page numbers become events, while characters
// go through AppendChar. The end of input or a return matches nothing on the way and ends in
// UnknownCodeAfter.
void TivraScanner::ParseEscape() {
    SetTagText(u"\\...");
    int32_t c = GetCode();
    const bool bang = c == '!';
    if (bang) c = GetCode();
    // The place of the letter in this string plus 1 is the break kind: "c" gives 1, "0" gives 2,
    // "b" gives 3, "7" gives 4 and "6" gives 5. The order of the letters must not change. A "!"
    // before a break letter makes no difference.
    static constexpr char16_t kBreaks[] = u"c0b76";
    for (int32_t kind = 1; kind <= 5; ++kind) {
        if (c == kBreaks[kind - 1]) {
            breakKind_ = kind;
            event_ = Event::kBreak;
            return;
        }
    }
    switch (c) {
        case '2': pageNumberKind_ = 1; event_ = Event::kPageNumber; return;
        case '3': pageNumberKind_ = 0; event_ = Event::kPageNumber; return;
        case '4': pageNumberKind_ = 2; event_ = Event::kPageNumber; return;
        case '#': {
            int32_t code = ReadCharacterCode();
            // Codes below 0x20 are mapped before they may become text. Code 7 turns into U+000A,
            // while code 11 makes no character but a column break.
            if (code < 0x20) {
                code = MapTivraControlCharacter(code);
                if (code == kTivraControlColumnBreak || code == kTivraControlPageBreak) {
                    // The kinds are those that "\c" (1) and "\b" (3) give through kBreaks, so both
                    // spellings of a break look the same to the agent.
                    breakKind_ = code == kTivraControlColumnBreak ? 1 : 3;
                    event_ = Event::kBreak;
                    return;
                }
                // A dropped control character leaves neither text nor an event, and no error is
                // set for it here.
                if (code == kTivraControlDropped) return;
            }
            PutEscapedChar(code, bang);
            return;
        }
        // The "!" forms of "-" and "s" are characters that do not break by themselves (U+2011 and
        // U+00A0), so they pass false and need no attribute.
        case '-': PutEscapedChar(bang ? 0x2011 : '-', false); return;
        case 's': PutEscapedChar(bang ? 0x00A0 : 0x0020, false); return;
        case 'e':
        case 'f':
        case 'm': {
            // The meaning of these three letters depends on the version in force when the escape
            // is read. From 7 on, "\e", "\f" and "\m" give U+2002, U+0020 and U+2003; below 7 they
            // give U+0003, U+2002 and U+2014.
            const bool seven = version_ >= 7;
            const int32_t character = c == 'e'   ? (seven ? 0x2002 : 0x0003)
                                      : c == 'f' ? (seven ? 0x0020 : 0x2002)
                                                 : (seven ? 0x2003 : 0x2014);
            PutEscapedChar(character, bang);
            // The test looks at the letter as well as the character: below version 7 "\f" also
            // gives U+2002, but no zero width space follows it.
            if (!bang && c == 'e' && character == 0x2002) AppendChar(kZeroWidthSpace);
            return;
        }
        default: break;
    }
    for (const EscapeRow& row : kEscapes) {
        if (row.letter != c) continue;
        // A "!" before a letter whose row has no no-break form is accepted without an error and
        // gives the plain character.
        PutEscapedChar(row.character, bang && row.noBreak);
        if (!bang && row.zeroWidthAfter) AppendChar(kZeroWidthSpace);
        return;
    }
    UnknownCodeAfter(u"\\...", c);
}

// ---- Hidden text ----

bool TivraScanner::CopyRecordString(char16_t* field, std::size_t capacity, bool required) {
    // A refused string, whether empty or too long, leaves the field as it was. An empty string
    // that is not required goes on and clears the field.
    if (plain_.empty() && required) {
        SetError(kTagErrMalformedTag);
        return false;
    }
    // The comparison is >= because one unit is kept for the closing zero: a field of 32 units
    // takes a string of 31 and refuses one of 32.
    if (plain_.size() >= capacity) {
        SetError(kTagErrStringTooLong);
        return false;
    }
    // Clearing the whole field first supplies the closing zero and leaves nothing of an earlier,
    // longer value behind the new one.
    std::memset(field, 0, capacity * sizeof(char16_t));
    std::memcpy(field, plain_.data(), plain_.size() * sizeof(char16_t));
    return true;
}

// ParseArgumentList calls this with -4 at the list start, -3 at its end and the position from 0 up
// for an element. A "&Cb" list has the item number in front, so its later positions are moved down
// by one to share the switch with "&Ce": the key is element 3 in "&Cb" and element 2 in "&Ce".
void TivraScanner::HandleHiddenText(int32_t element, int32_t subElement) {
    plom_multitag& r = hiddenRecord_;
    if (element == -4) {
        std::memset(&r, 0, sizeof r);
        // This is the item number of a "&Cb" list that gives none; "&Ce" replaces it after its
        // list has been read.
        itemNumber_ = 1;
        return;
    }
    if (element == -3) {
        // Required strings that were left out are as malformed as empty ones.
        if (error_ == 0 && (r.ddName[0] == 0 || r.key[0] == 0 || r.fieldName[0] == 0)) SetError(kTagErrMalformedTag);
        return;
    }
    if (element == -1) {
        SetError(kTagErrMalformedTag);
        return;
    }
    // Elements of a nested list are passed over without an error.
    if (subElement >= 0) return;
    if (listCode_ == 'b') {
        if (element == 0) {
            int32_t number = 0;
            // A number that is not set, such as one outside 0 to 100, leaves the 1 from the list
            // start in place.
            if (ParseIntegerArgument(number, kArgRangeError, 0, 100) == Value::kSet) itemNumber_ = number;
            return;
        }
        --element;
    }
    switch (element) {
        case 0: (void)CopyRecordString(r.ddName, kTagNameUnits, true); return;
        case 1:
            // The letters may be combined and their bits are joined: "U" contains the bit of "T",
            // and "PU" gives 0x07. An unknown letter stops the loop, but the bits of the letters
            // before it stay in the record.
            for (char16_t letter : plain_) {
                switch (Upper(letter)) {
                    case 'P': r.flags |= 0x01; break;
                    case 'T': r.flags |= 0x02; break;
                    case 'U': r.flags |= 0x06; break;
                    default: SetError(kTagErrMalformedTag); return;
                }
            }
            return;
        case 2: (void)CopyRecordString(r.key, kTagNameUnits, true); return;
        case 3: {
            // The place in the string is the value stored, so "L" is 0 and "D" is 6; reordering
            // the letters would change what the record says.
            const int32_t source = LetterIndex(plain_, u"LGBFCUD");
            if (source < 0) SetError(kTagErrMalformedTag);
            else r.keySource = static_cast<int16_t>(source);
            return;
        }
        case 4: (void)CopyRecordString(r.fieldName, kTagFieldUnits, true); return;
        case 5: {
            int32_t subfield = 0;
            if (ParseIntegerArgument(subfield, kArgRangeError, 1, 32767) == Value::kSet) r.subfield = subfield;
            return;
        }
        case 6: {
            // As with the key source, the stored value is the letter's place, from 0 for "S" to 7
            // for "W".
            const int32_t placement = LetterIndex(plain_, u"SMCFALXW");
            if (placement < 0) SetError(kTagErrMalformedTag);
            else r.picturePlacement = static_cast<int16_t>(placement);
            return;
        }
        case 7: (void)CopyRecordString(r.priceStyle, kTagFieldUnits, false); return;
        default: return;
    }
}

// "&Cs" opens hidden text and "&Ce" closes it, with hiddenTextOpen_ keeping the two in step; "&Cb"
// stands alone and neither reads nor changes that flag. Only "&Cb" and "&Ce" read a list and send
// the record with their event.
void TivraScanner::ParseHiddenTextCode() {
    SetTagText(u"&C...");
    const int32_t c = GetCode();
    if (c == 's') {
        SetTagText(u"&Cs");
        if (hiddenTextOpen_) {
            SetError(kTagErrHiddenTextMismatch);
            return;
        }
        hiddenTextOpen_ = true;
        eventHasRecord_ = false;
        itemNumber_ = -1;
        event_ = Event::kHiddenText;
        return;
    }
    if (c != 'b' && c != 'e') {
        UnknownCodeAfter(u"&C...", c);
        return;
    }
    SetTagText(c == 'b' ? u"&Cb" : u"&Ce");
    if (c == 'e') {
        if (!hiddenTextOpen_) {
            SetError(kTagErrHiddenTextMismatch);
            return;
        }
        // The flag is cleared before the list is read, so a "&Ce" with a malformed list still
        // closes the hidden text, and a second "&Ce" after it is a mismatch.
        hiddenTextOpen_ = false;
    }
    listCode_ = c;
    if (!ParseArgumentList(&TivraScanner::HandleHiddenText, '(', ')', ',', false)) return;
    eventHasRecord_ = true;
    // This has to come after the list, because the handler sets the item number to 1 at the list
    // start.
    if (c == 'e') itemNumber_ = -1;
    event_ = Event::kHiddenText;
}

// ---- Hyperlinks ----

void TivraScanner::ParseDestinationName(bool page) {
    // A "$" ends the code here with neither an event nor an error set by this method; a tag that
    // ends before any name is malformed.
    const Arg a = ReadStringArgument();
    if (a == Arg::kError || a == Arg::kStyle) return;
    if (a == Arg::kEndOfTag) {
        SetError(kTagErrMalformedTag);
        return;
    }
    destination_.assign(plain_);
    destination_.pageFlag = page ? 1 : 0;
    event_ = Event::kHyperlinkDestination;
}

// Positions are name, destination and source text for "&Ye" and "&Yx". "&Yb" has the item number
// in front, is moved down by one as in HandleHiddenText, and ignores a source text.
void TivraScanner::HandleHyperlinkSource(int32_t element, int32_t subElement) {
    if (element == -4) {
        hyperlink_.Clear();
        itemNumber_ = 1;
        return;
    }
    if (element == -3) {
        // Only "&Yx" must have a source text. An empty one is refused when its element is read;
        // this check at the list end catches one that was left out altogether.
        if (error_ == 0 && listCode_ == 'x' && hyperlink_.sourceText.View().empty()) SetError(kTagErrMalformedTag);
        return;
    }
    if (element == -1) {
        SetError(kTagErrMalformedTag);
        return;
    }
    if (subElement >= 0) return;
    if (listCode_ == 'b') {
        if (element == 0) {
            int32_t number = 0;
            if (ParseIntegerArgument(number, kArgRangeError, 0, 100) == Value::kSet) itemNumber_ = number;
            return;
        }
        --element;
    }
    switch (element) {
        case 0:
            if (!quoted_) {
                SetError(kTagErrMalformedTag);
                return;
            }
            hyperlink_.name = PMString(std::u16string_view(plain_));
            hyperlink_.name.SetTranslatable(false);
            return;
        case 1: {
            if (listCode_ == 'x') {
                // A leading "#" is optional in a cross reference: "#a1" and "a1" name the same
                // destination.
                std::u16string_view text = plain_;
                if (!text.empty() && text[0] == '#') text.remove_prefix(1);
                PMString anchor(text);
                anchor.SetTranslatable(false);
                hyperlink_.SetCrossReferenceDestination(anchor);
                return;
            }
            // Quotes decide what the destination is. Without them it is a page number, counted
            // from 1 in the text and from 0 in the info, so 5 is stored as 4. With them it is an
            // anchor or a URL.
            if (!quoted_) {
                int32_t page = 0;
                if (ParseIntegerArgument(page, kArgRangeError, 0, 32767) == Value::kSet)
                    hyperlink_.SetPageDestination(page - 1);
                return;
            }
            // Quoted text that starts with "#" is a text anchor and is stored without that sign;
            // all other quoted text is passed on as a URL, unchanged.
            if (!plain_.empty() && plain_[0] == '#') {
                PMString anchor(std::u16string_view(plain_).substr(1));
                anchor.SetTranslatable(false);
                hyperlink_.SetTextAnchorDestination(anchor);
                return;
            }
            hyperlink_.SetURLDestination(plain_.data(), plain_.size());
            return;
        }
        case 2:
            if (listCode_ == 'b') return;
            if (listCode_ == 'x' && plain_.empty()) {
                SetError(kTagErrMalformedTag);
                return;
            }
            hyperlink_.sourceText = PMString(std::u16string_view(plain_));
            hyperlink_.sourceText.SetTranslatable(false);
            return;
        default: return;
    }
}

void TivraScanner::ParseHyperlinkCode() {
    SetTagText(u"&Y...");
    const int32_t c = GetCode();
    switch (c) {
        case 'a':
        case 'p':
            SetTagText(c == 'a' ? u"&Ya" : u"&Yp");
            ParseDestinationName(c == 'p');
            return;
        case 's':
            SetTagText(u"&Ys");
            if (hyperlinkSourceOpen_) {
                SetError(kTagErrHyperlinkSourceMismatch);
                return;
            }
            hyperlinkSourceOpen_ = true;
            eventHasRecord_ = false;
            itemNumber_ = -1;
            event_ = Event::kHyperlinkSource;
            return;
        case 'e':
        case 'b':
        case 'x': break;
        default: UnknownCodeAfter(u"&Y...", c); return;
    }
    SetTagText(c == 'e' ? u"&Ye" : c == 'b' ? u"&Yb" : u"&Yx");
    // The check precedes the list, so for a stray "&Ye" the arguments are not read by this method
    // and hyperlink_ keeps its earlier content.
    if (c == 'e' && !hyperlinkSourceOpen_) {
        SetError(kTagErrHyperlinkSourceMismatch);
        return;
    }
    hyperlinkSourceOpen_ = false;
    listCode_ = c;
    if (!ParseArgumentList(&TivraScanner::HandleHyperlinkSource, '(', ')', ',', false)) return;
    eventHasRecord_ = true;
    if (c != 'b') itemNumber_ = -1;
    event_ = Event::kHyperlinkSource;
}

// ---- Groups and master spreads ----

void TivraScanner::HandleGroup(int32_t element, int32_t subElement) {
    // Only the count is reset; the numbers of an earlier group stay in the array until they are
    // overwritten.
    if (element == -4) {
        groupCount_ = 0;
        return;
    }
    if (element == -3 || subElement >= 0) return;
    // This refuses the special element -1 as well as a position past the array: element 99 is the
    // last that fits.
    if (element < 0 || element >= kMaxGroupNumbers) {
        SetError(kTagErrMalformedTag);
        return;
    }
    int32_t number = 0;
    if (ParseIntegerArgument(number, 0, 0, 10000) != Value::kSet) return;
    // Elements left empty count as 0.
    for (int32_t i = groupCount_; i < element; ++i) groupNumbers_[static_cast<std::size_t>(i)] = 0;
    // The places between the old count and this element have just been filled with 0, which also
    // wipes numbers left from an earlier group. "(3,,7)" thus gives 3, 0, 7 and a count of 3.
    groupNumbers_[static_cast<std::size_t>(element)] = number;
    if (element + 1 > groupCount_) groupCount_ = element + 1;
}

void TivraScanner::ParseGroupCode() {
    SetTagText(u"&g");
    (void)ParseArgumentList(&TivraScanner::HandleGroup, '(', ')', ',', false);
    // The group goes out with the numbers read, errors or not, unless the input ended.
    if (event_ == Event::kNone) event_ = Event::kGroup;
}

// The argument may be a number counted from 1 or a name, and a "$" keeps index 0, the first master
// spread. The scanner's fields are written only after the index has passed its checks, so a failed
// code leaves the earlier ones alone.
void TivraScanner::ParseMasterSpreadCode(std::u16string_view code, bool page, bool first) {
    SetTagText(code);
    const Arg a = ReadStringArgument();
    if (a == Arg::kError) return;
    if (a == Arg::kEndOfTag) {
        SetError(kTagErrMalformedTag);
        return;
    }
    const int32_t count = document_.GetMasterSpreadCount();
    int32_t index = 0;
    if (a == Arg::kText) {
        double n = 0;
        // Whatever parses as a number is taken as one, even when it was quoted; FindMasterSpread
        // sees only the rest. "2" and "2.7" both give index 1, while "0" gives -1 and is refused
        // below.
        if (ParseMeasurement(&n, plain_.data(), plain_.size(), kZuUnitNone)) {
            // Checked as a double: a huge number never reaches an integer conversion.
            const double wanted = std::trunc(n) - 1;
            if (!(wanted >= 0 && wanted < count)) {
                SetError(kTagErrNoSuchMasterPage);
                return;
            }
            index = static_cast<int32_t>(wanted);
        } else {
            index = document_.FindMasterSpread(plain_.data(), plain_.size());
        }
    }
    // Catches a name that was not found, if the search answers with a negative index, and also
    // index 0 in a document without master spreads.
    if (index < 0 || index >= count) {
        SetError(kTagErrNoSuchMasterPage);
        return;
    }
    masterIndex_ = index;
    masterPage_ = page;
    masterFirst_ = first;
    event_ = Event::kMasterSpread;
}

// ---- Origin offset and tag switch ----

void TivraScanner::HandleOriginOffset(int32_t element, int32_t subElement) {
    // The offset is collected in x and y and takes effect only at the list end (-3), and then only
    // without an error. The stay flag is not reset at the list start: it lasts from one list to
    // the next until the offset is turned off.
    OriginState& o = origin_;
    switch (element) {
        case -4:
            o.x = o.y = 0;
            o.single = false;
            return;
        case -1: o.single = true; return;
        case -3:
            if (error_ != 0) return;
            // The argument that arrived as element -1 turns the offset off, whatever its value,
            // and drops the stay flag with it.
            if (o.single) {
                o.active = false;
                o.stay = false;
                return;
            }
            // The first offset is taken as it is and later ones add up: "(10,20)" and then "(5,5)"
            // leave 15 and 25. Once "s" has been given, later lists no longer move the active
            // offset.
            if (!o.active) {
                o.activeX = o.x;
                o.activeY = o.y;
                o.active = true;
            } else if (!o.stay) {
                o.activeX += o.x;
                o.activeY += o.y;
            }
            return;
        default: break;
    }
    if (subElement >= 0) return;
    if (element == 0) {
        const double most = GetMaxLayoutWidth();
        (void)ParseRealArgument(o.x, 0, -most, most);
    } else if (element == 1) {
        const double most = GetMaxLayoutHeight();
        (void)ParseRealArgument(o.y, 0, -most, most);
    } else if (element == 2) {
        if (ArgumentIsLetter('s')) o.stay = true;
        else SetError(kTagErrMalformedTag);
    }
}

void TivraScanner::ParseOriginOffsetCode() {
    SetTagText(u"&o");
    (void)ParseArgumentList(&TivraScanner::HandleOriginOffset, '(', ')', ',', false);
}

void TivraScanner::HandleTagMode(int32_t element, int32_t subElement) {
    // The switch is taken from the first element of a list only; any other call, the list start
    // and end included, changes nothing.
    if (element != 0 || subElement >= 0) return;
    int32_t on = 0;
    if (ParseIntegerArgument(on, kArgRangeError, 0, 1) != Value::kSet) return;
    // The old setting has to be saved before the flag changes, and only by the first "&d": a later
    // one would otherwise record the value that "&d" itself had set.
    if (tagsBeforeSwitch_ < 0) tagsBeforeSwitch_ = (flags_ & kFlagTags) != 0 ? 1 : 0;
    if (on != 0) flags_ |= kFlagTags;
    else flags_ &= ~kFlagTags;
}

void TivraScanner::ParseTagModeCode() {
    SetTagText(u"&d");
    (void)ParseArgumentList(&TivraScanner::HandleTagMode, '(', ')', ',', false);
}

// ---- Attribute stack and box end ----

void TivraScanner::PushAttributes() {
    SetTagText(u"&+");
    if (!PushAttributeSnapshot()) SetError(kTagErrAttributeStackMemory);
}

void TivraScanner::PopAttributes() {
    SetTagText(u"&-");
    if (attributeStack_.empty()) {
        SetError(kTagErrTooManyAttributePops);
        return;
    }
    // The stack entry owns the snapshot, so the attributes are restored before the entry is
    // removed.
    attributes_.RestoreSnapshot(*attributeStack_.back().snapshot);
    attributeStack_.pop_back();
    TakeAttributeBase();
}

void TivraScanner::ParseBoxEndCode() {
    SetTagText(u"&te");
    if (openTextBoxes_ <= 0) {
        SetError(kTagErrFrameNesting);
        return;
    }
    --openTextBoxes_;
    // Hidden text may not run past the end of its text box. It is closed with an error, but the
    // item end still goes out, so the box that was begun is also ended for the agent.
    if (hiddenTextOpen_) {
        hiddenTextOpen_ = false;
        SetError(kTagErrHiddenTextMismatch);
    }
    event_ = Event::kItemEnd;
}

// ---- Data tags and host tagged text ----

void TivraScanner::ParseDataTag() {
    // The text up to the ">" is taken literally, without escapes, quotes or lists, so a ">" cannot
    // be part of it. A return or the end of input before the ">" gives no data tag event.
    SetTagText(u"#");
    dataText_.clear();
    for (;;) {
        const int32_t c = GetCode();
        if (c < 0 || c == kReturn) {
            LineOrInputEnd(c);
            return;
        }
        if (c == '>') break;
        // Control characters, tabs included, are left out, while blanks are kept.
        if (c < 0x20) continue;
        // A code point above U+FFFF needs both units: U+1F600 is stored as D83D DE00.
        char16_t units[2];
        dataText_.append(units, Utf16EncodeCodePoint(units, 2, c));
    }
    // The loop has consumed the ">" that ends the tag, so the return to text must be made here.
    lexerState_ = kInText;
    dataTagCode_ = kTivraDataTagCode;
    event_ = Event::kDataTag;
}

// Reads a list in round brackets followed by text in square brackets. The second element supplies
// the tag code and the last one the data text; the first must be there but is not used, and the
// bracketed text is read only to get past it.
void TivraScanner::ParseRawDataTag() {
    SetTagText(u"A");
    int32_t c = GetCode();
    if (c != '(') {
        if (c < 0 || c == kReturn) {
            LineOrInputEnd(c);
            return;
        }
        // The unexpected character is put back so that whatever reads next still sees it, for
        // instance a ">" that ends the tag.
        UngetCode();
        SetError(kTagErrMalformedTag);
        return;
    }
    // Raw elements: characters as written, blanks kept, no escapes and no sub-lists; a quote
    // at the start of an element quotes it, except in element 2.
    std::u16string element;
    std::u16string last;
    uint32_t code = 0;
    bool hasCode = false;
    for (int32_t index = 0;; ++index) {
        // The position of the element counted from 1, set before it is read so that an error
        // within the list can tell where it happened; it returns to 0 after the list.
        extra_ = index + 1;
        element.clear();
        c = GetCode();
        // In element 2 a quote is ordinary data, so a comma or a closing bracket ends that element
        // even after a quote.
        const bool quoted = index != 2 && IsQuote(c);
        if (quoted) c = GetCode();
        for (;; c = GetCode()) {
            if (c < 0 || c == kReturn) {
                LineOrInputEnd(c);
                return;
            }
            // Within quotes a comma, a closing bracket and a ">" are data; a return still breaks
            // off the tag, because it is tested first.
            if (quoted ? IsQuote(c) : (c == ',' || c == ')')) break;
            if (!quoted && c == '>') {
                SetError(kTagErrMalformedTag);
                lexerState_ = kInText;
                return;
            }
            if (c < 0x20) continue;
            char16_t units[2];
            element.append(units, Utf16EncodeCodePoint(units, 2, c));
        }
        if (quoted) {
            // After the closing quote only the separator or the end of the list.
            c = GetCode();
            while (c == ' ' || c == '\t') c = GetCode();
            if (c != ',' && c != ')') {
                if (c < 0 || c == kReturn) LineOrInputEnd(c);
                else SetError(kTagErrMalformedTag);
                if (c == '>') lexerState_ = kInText;
                return;
            }
        }
        // The code needs exactly four units and takes the low byte of each, the first one highest:
        // "ABCD" gives 0x41424344. With any other length hasCode stays false, and the error
        // follows after the bracketed text.
        if (index == 1 && element.size() == 4) {
            code = 0;
            for (char16_t u : element) code = (code << 8) | (u & 0xFF);
            hasCode = true;
        }
        // Overwritten on every round, so after the loop it holds the element in front of the
        // closing bracket.
        last = element;
        if (c == ')') break;
    }
    extra_ = 0;
    c = GetCode();
    while (c == ' ' || c == '\t') c = GetCode();
    if (c != '[') {
        if (c < 0 || c == kReturn) {
            LineOrInputEnd(c);
            return;
        }
        if (c == '>') lexerState_ = kInText;
        SetError(kTagErrMalformedTag);
        return;
    }
    // The bracketed text belongs to the tag even when the code is missing.
    const int32_t end = ReadTextUntil(u"]\r");
    // Three endings fail here. A "]" without a code leaves the lexer inside the tag, so reading
    // goes on behind the bracket. A return is put back to be read again as a paragraph end in
    // text. The end of input ends the scan.
    if (end != ']' || !hasCode) {
        if (end == ']') {
            SetError(kTagErrMalformedTag);
            return;
        }
        SetError(kTagErrMalformedTag);
        if (end == kReturn) {
            UngetCode();
            lexerState_ = kInText;
        } else {
            event_ = Event::kEnd;
        }
        return;
    }
    dataTagCode_ = code;
    dataText_ = last;
    event_ = Event::kDataTag;
}

// The embedded text stands between three quotes and three quotes followed by ">". Unlike in other
// tags a return is data here, so only the end of input breaks it off.
void TivraScanner::ParseHostTaggedText() {
    SetTagText(u"&it");
    for (int i = 0; i < 3; ++i) {
        const int32_t c = GetCode();
        if (!IsQuote(c)) {
            if (c < 0 || c == kReturn) {
                LineOrInputEnd(c);
                return;
            }
            if (c == '>') lexerState_ = kInText;
            SetError(kTagErrMalformedTag);
            return;
        }
    }
    hostTaggedText_.clear();
    int32_t quotes = 0;
    for (;;) {
        const int32_t c = GetCode();
        if (c < 0) {
            SetError(kTagErrUnexpectedEndOfInput);
            event_ = Event::kEnd;
            return;
        }
        // The quotes are already in the text when the ">" shows that they were the closing ones,
        // so the last three are cut off again. Each kind of quote is one UTF-16 unit, which makes
        // 3 the right length. With four quotes before the ">", the first stays as text.
        if (c == '>' && quotes >= 3) {
            hostTaggedText_.resize(hostTaggedText_.size() - 3);
            break;
        }
        // Only an unbroken run counts; any other character starts the count again. The three
        // opening quotes are not part of it.
        quotes = IsQuote(c) ? quotes + 1 : 0;
        char16_t units[2];
        hostTaggedText_.append(units, Utf16EncodeCodePoint(units, 2, c));
    }
    lexerState_ = kInText;
    event_ = Event::kHostTaggedText;
}

// ---- First baseline and comments ----

void TivraScanner::HandleFirstBaseline(int32_t element, int32_t subElement) {
    // The values are gathered in the newBaseline fields and copied at the list end only when no
    // error occurred, so a faulty "^f" leaves the earlier settings in force.
    switch (element) {
        case -4:
            newBaselineKind_ = 1;
            newBaselineOffset_ = 0;
            return;
        case -3:
            if (error_ != 0) return;
            firstBaselineKind_ = newBaselineKind_;
            firstBaselineOffset_ = newBaselineOffset_;
            firstBaselinePending_ = true;
            return;
        case -1: SetError(kTagErrMalformedTag); return;
        default: break;
    }
    if (subElement >= 0) return;
    if (element == 0) {
        // Each number belongs to the letter at the same place in the string below: C is 2, A is 3,
        // S is 1, L is 0, X is 4 and F is 5. Both orders must change together. The start value 1
        // is the one of "S".
        static constexpr int32_t kKinds[] = {2, 3, 1, 0, 4, 5};
        const int32_t at = LetterIndex(plain_, u"CASLXF");
        if (at < 0) SetError(kTagErrMalformedTag);
        else newBaselineKind_ = kKinds[at];
    } else if (element == 1) {
        (void)ParseRealArgument(newBaselineOffset_, 0, 0, 648);
    }
}

void TivraScanner::ParseCaretCode() {
    SetTagText(u"^...");
    const int32_t c = GetCode();
    if (c == 'm') {
        ParseMasterSpreadCode(u"^m", false, false);
        return;
    }
    if (c == 'f') {
        SetTagText(u"^f");
        (void)ParseArgumentList(&TivraScanner::HandleFirstBaseline, '(', ')', ',', false);
        return;
    }
    UnknownCodeAfter(u"^...", c);
}

// A comment ends at the next "'" without a backslash and leaves the lexer inside the tag, so more
// codes may follow. A ">" within it is skipped like any other character, but a comment cannot run
// past the end of its line.
void TivraScanner::ParseComment() {
    SetTagText(u"'");
    for (;;) {
        const int32_t c = GetCode();
        if (c < 0 || c == kReturn) {
            LineOrInputEnd(c);
            return;
        }
        if (c == '\'') return;
        // Only the pair of backslash and "'" is skipped as a whole. Any other character after a
        // backslash is put back and tested by the next round, so a return there still ends the
        // line.
        if (c == '\\' && GetCode() != '\'') UngetCode();
    }
}
