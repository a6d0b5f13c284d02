// The Tivra writer: the header, code grouping, strings and numbers, the text pass with its
// escapes and special runs, style codes and style definitions.
//
// Text escapes, as the reader (tivra_specials.cpp) takes them back:
//   U+0003 "<\r>"   U+0007 "<\i>"   U+0008 "<\t>"   U+000A "<\n>"   tab and return themselves
//   "<" ">" "@" "\"  a tag of a backslash and the character ("<\<>")
//   U+00A0 "<\!s>"  U+00AD "<\h>"   U+2003 "<\m>"   U+2004 "<\5>"   U+2006 "<\^>"  U+2007 "<\8>"
//   U+2009 "<\[>"   U+200A "<\{>"   U+200B "<\z>"   U+2011 "<\!->"  U+2014 "<\_>"  U+2060 "<\j>"
//   a return with a start position 1-5: "<\c:" "<\0:" "<\b:" "<\7:" "<\6:", the return, ">"
// U+2002, U+2005 and U+2008 go as themselves, or by code: their letter escapes make the reader add
// a U+200B. Any other character the destination cannot hold is "<\#U" and 4 to 6 upper-case
// hexadecimal digits ">"; other controls below U+0020 are dropped (the reader drops them too).
#include "taggedtext/tivra/tivra_putter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/document/hyperlink_info.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/text_runs.h"
#include "framework/story/zu_story.h"
#include "framework/text/measurement.h"
#include "framework/text/text_encoding.h"
#include "host/core/unicode_class.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {

constexpr int32_t kReturn = 0x0D;
// Takes the place of a surrogate that has no partner, so a half pair is never handed on to PutChar
// as a character.
constexpr int32_t kReplacementCharacter = 0xFFFD;
// Parts the levels of a style name in memory. PutTivraStyleName writes it as a bare "|", and a
// real "|" in a name gets a backslash so the two stay apart.
constexpr char16_t kStyleGroupSeparator = 0xE00B;

// The letter escapes of single characters (the tag is "<\" letter ">").
struct TextEscape {
    int32_t character;
    // Holds the backslash and what follows it but not the angle brackets, which PutCode adds.
    const char* code;
};
constexpr TextEscape kTextEscapes[] = {
    {0x0003, "\\r"},  {0x0007, "\\i"}, {0x0008, "\\t"}, {0x000A, "\\n"}, {'<', "\\<"},     {'>', "\\>"},
    {'@', "\\@"},     {'\\', "\\\\"}, {0x00A0, "\\!s"}, {0x00AD, "\\h"}, {0x2003, "\\m"},  {0x2004, "\\5"},
    {0x2006, "\\^"},  {0x2007, "\\8"}, {0x2009, "\\["}, {0x200A, "\\{"}, {0x200B, "\\z"},  {0x2011, "\\!-"},
    {0x2014, "\\_"},  {0x2060, "\\j"},
};

// Returns null for a character without a letter escape. PutTextCharacter then goes on to its tests
// for controls and for what the encoding can hold.
const char* EscapeOf(int32_t c) {
    for (const TextEscape& e : kTextEscapes) {
        if (e.character == c) return e.code;
    }
    return nullptr;
}

// Noncharacters and the byte-order mark: a reader drops them when they come as they are.
bool NeedsCode(int32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE || c == 0xFEFF; }

}  // namespace

TivraPutter::TivraPutter(int32_t capacity) : CTaggedTextPutter(capacity) {}

TivraPutter::~TivraPutter() = default;

// Gives the digit as a number, which the header turns into a character: UTF-8 yields 9 and so
// "<e9>". Encodings not listed share 8.
int32_t TivraPutter::EncodingDigit(ZuTextEncoding encoding) {
    switch (encoding) {
        case kZuEncodingAscii: return 2;
        case kZuEncodingWindows1252: return 1;
        case kZuEncodingMacRoman: return 0;
        case kZuEncodingUtf8: return 9;
        default: return 8;
    }
}

// ---- Jobs ----

void TivraPutter::ResetJobState() {
    combining_ = false;
    tagOpen_ = false;
    listCount_ = 0;
    subListCount_ = 0;
    originState_ = 0;
    originX_ = 0;
    originY_ = 0;
    groupItemCount_ = 0;
    itemHasBase_ = false;
    itemDepth_ = 0;
    storiesPut_[0].clear();
    storiesPut_[1].clear();
    EndLiteral();
    // The header is left out only if the style pass is off and neither header flag is set. It is
    // merely marked as due here, and the first style definition, page item or story text of the
    // job puts it out.
    headerPending_ = (flags_ & kFlagNoStylePass) == 0 || (flags_ & (kFlagHeader | kFlagHeaderToo)) != 0;
}

void TivraPutter::PutHeaderIfPending() {
    if (!headerPending_) return;
    headerPending_ = false;
    PutAscii("<v7.00><e");
    (void)PutChar('0' + EncodingDigit(encoding_));
    (void)PutChar('>');
    (void)PutChar(kReturn);
}

int32_t TivraPutter::PutStory(ZuStory& story, int32_t start, int32_t end, ITagPutterAgent* agent) {
    ResetJobState();
    // A frame of the story anchored in it shows its box without the text again.
    if (const void* model = story.GetTextModel()) {
        // Must come after ResetJobState, which empties both sets.
        storiesPut_[0].insert(model);
        storiesPut_[1].insert(model);
    }
    const int32_t result = CTaggedTextPutter::PutStory(story, start, end, agent);
    // A header still due when the job is over is cancelled, so a later call outside a job cannot
    // put it out. The other two job methods do the same.
    headerPending_ = false;
    return result;
}

int32_t TivraPutter::PutItem(const ZuPageItem& item, ITagPutterAgent* agent) {
    ResetJobState();
    const int32_t result = CTaggedTextPutter::PutItem(item, agent);
    headerPending_ = false;
    return result;
}

int32_t TivraPutter::PutChildItems(IZuPageItemIterator& items, ITagPutterAgent* agent) {
    ResetJobState();
    const int32_t result = CTaggedTextPutter::PutChildItems(items, agent);
    headerPending_ = false;
    return result;
}

int32_t TivraPutter::PutPageItem(const ZuPageItem& item) {
    PutHeaderIfPending();
    // PutStoryText calls this method for inline items, so calls can nest. The limit stops the
    // descent with an error, and an error that was already set is kept.
    if (itemDepth_ >= kMaxItemDepth) {
        if (error_ == 0) error_ = kErrorNoRuns;
        return error_;
    }
    ++itemDepth_;
    const int32_t result = CTaggedTextPutter::PutPageItem(item);
    // Goes back down before the result is looked at, so the depth stays balanced when the item
    // fails.
    --itemDepth_;
    if (result != 0) return result;
    // The link follows the item it belongs to and is written only in the writing pass.
    // PutHyperlinkSource turns the inline flag into a leading "0", and anything else gets "1".
    if (!IsCollecting()) {
        const UID hyperlink = item.GetHyperlinkUID();
        if (hyperlink != kInvalidUID) PutHyperlinkSource(*item.GetDocument(), hyperlink, true, item.IsInline());
    }
    return error_;
}

// ---- Output primitives ----

void TivraPutter::PutAscii(std::string_view text) {
    // The cast keeps bytes from 0x80 up from reaching PutChar as negative numbers where char is
    // signed.
    for (const char c : text) (void)PutChar(static_cast<unsigned char>(c));
}

// Between this call and EndCodeGroup, codes share one tag: the first BeginCode writes "<", the
// later ones only append, and EndCode leaves the tag open. Codes x and y come out as "<xy>", or as
// "<x><y>" when kFlagEveryCode keeps grouping off. Groups do not nest, since one pair of flags
// holds the state.
void TivraPutter::BeginCodeGroup() {
    tagOpen_ = false;
    combining_ = (flags_ & kFlagEveryCode) == 0;
}

// Must run before text is written, or the text would land inside the open tag. A group that
// received no code writes nothing, so there is never an empty "<>".
void TivraPutter::EndCodeGroup() {
    if (combining_ && tagOpen_) {
        (void)PutChar('>');
        tagOpen_ = false;
    }
    combining_ = false;
}

void TivraPutter::BeginCode(std::string_view code) {
    EndLiteral();
    if (!(combining_ && tagOpen_)) (void)PutChar('<');
    tagOpen_ = true;
    PutAscii(code);
}

void TivraPutter::EndCode() {
    if (!combining_) {
        (void)PutChar('>');
        tagOpen_ = false;
    }
}

void TivraPutter::PutCode(std::string_view code) {
    BeginCode(code);
    EndCode();
}

// The return stands inside the tag, between the colon and ">", so the break and its kind travel
// together.
void TivraPutter::PutBreakCode(std::string_view code) {
    BeginCode(code);
    (void)PutChar(':');
    (void)PutChar(kReturn);
    EndCode();
}

// One counter serves the list. Starting another list through this method before the first has
// ended would lose the outer count, on which NextElement relies for its commas.
void TivraPutter::BeginList() {
    (void)PutChar('(');
    listCount_ = 0;
}

// Call it before each element: the first gets no comma and later ones do, which gives "(a,b,c)".
void TivraPutter::NextElement() {
    if (listCount_++ > 0) (void)PutChar(',');
}

void TivraPutter::EndList() { (void)PutChar(')'); }

// Widens each byte to the code unit of the same value and does not decode UTF-8. A two-byte UTF-8
// character passed in here would come out as two characters.
void TivraPutter::PutTagString(std::string_view text, bool quoted, bool escaped) {
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text) wide.push_back(static_cast<unsigned char>(c));
    PutTagStringW(wide, quoted, escaped);
}

// Controls are dropped. With escaping on, a quoted string needs a backslash only before a quote or
// a backslash, while an unquoted one also needs it before ":", "=" and ">", which would end it
// early. The text a:b"c becomes "a:b\"c" when quoted and a\:b\"c when not. With escaping off, the
// caller must make sure that the text cannot end the string.
void TivraPutter::PutTagStringW(std::u16string_view text, bool quoted, bool escaped) {
    if (quoted) (void)PutChar('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        int32_t c = text[i];
        if (c < 0x20) continue;
        // Joins a surrogate pair into one code point and steps over its second half: D83D DE00
        // becomes U+1F600. A lone half becomes the replacement character.
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = CombineSurrogates(text[i], text[i + 1]);
            ++i;
        } else if (IsHighSurrogate(static_cast<char32_t>(c)) || IsLowSurrogate(static_cast<char32_t>(c))) {
            c = kReplacementCharacter;
        }
        if (escaped && (c == '"' || c == '\\' || (!quoted && (c == ':' || c == '=' || c == '>')))) (void)PutChar('\\');
        (void)PutChar(c);
    }
    if (quoted) (void)PutChar('"');
}

void TivraPutter::PutTivraStyleName(std::u16string_view name, bool quoted) {
    if (quoted) (void)PutChar('"');
    for (std::size_t i = 0; i < name.size(); ++i) {
        int32_t c = name[i];
        if (c < 0x20) continue;
        // Tested ahead of the escapes so that the separator's "|" stays bare. The name A, U+E00B,
        // B|C is written as A|B\|C.
        if (c == kStyleGroupSeparator) {
            (void)PutChar('|');
            continue;
        }
        if (IsHighSurrogate(static_cast<char32_t>(c)) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
            c = CombineSurrogates(name[i], name[i + 1]);
            ++i;
        } else if (IsHighSurrogate(static_cast<char32_t>(c)) || IsLowSurrogate(static_cast<char32_t>(c))) {
            c = kReplacementCharacter;
        }
        if (c == '"' || c == '\\' || c == '|' || (!quoted && (c == ':' || c == '=' || c == '>'))) (void)PutChar('\\');
        (void)PutChar(c);
    }
    if (quoted) (void)PutChar('"');
}

void TivraPutter::PutTagInteger(int64_t value) { PutAscii(std::to_string(value)); }

void TivraPutter::PutTagNumber(double value) {
    // Infinity and not-a-number have no form in digits, so they are written as 0.
    if (!std::isfinite(value)) value = 0;
    char16_t buffer[64];
    (void)FormatMeasurement(buffer, std::size(buffer), value, kZuUnitPoints, 3, '.');
    // The measurement's unit word, when the formatter adds one, is no part of a Tivra number.
    for (const char16_t* p = buffer; *p != 0; ++p) {
        const char16_t c = *p;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-') (void)PutChar(c);
    }
}

void TivraPutter::PutCodeUnlessDefault(std::string_view code, double value, double defaultValue) {
    // The comparison is exact and comes before formatting, so a value that differs from the
    // default by a rounding error is still written. Without kFlagCompact the default is written
    // too.
    if ((flags_ & kFlagCompact) != 0 && value == defaultValue) return;
    BeginCode(code);
    PutTagNumber(value);
    EndCode();
}

void TivraPutter::PutStringUnlessDefault(std::u16string_view text, std::u16string_view defaultText) {
    // Leaves out the string but no comma. After a call to NextElement, a default that is left out
    // leaves an empty place, and the elements behind it keep their positions.
    if ((flags_ & kFlagCompact) != 0 && text == defaultText) return;
    PutTagStringW(text, true, true);
}

void TivraPutter::PutLanguageName(UID language, ZuDocument& document) {
    char16_t buffer[128];
    GetLanguageTableName(buffer, std::size(buffer), language, document);
    PutTagStringW(buffer, true, true);
}

// Returns false, with nothing written, when the colour has neither a usable letter nor a name, and
// the caller has to deal with that. Letters are used only on request and only for the indexes in
// the table: index 4 gives C, while index 3 has no letter and falls through to the quoted name.
bool TivraPutter::PutColorName(const ZuColorSpec& color, bool letters) {
    if (letters && color.kind == ZuColorSpec::kIndex) {
        static constexpr struct {
            int32_t index;
            char letter;
        } kLetters[] = {{1, 'W'}, {2, 'K'}, {4, 'C'}, {5, 'M'}, {6, 'Y'}};
        for (const auto& l : kLetters) {
            if (l.index == color.index) {
                (void)PutChar(l.letter);
                return true;
            }
        }
    }
    if (color.name.View().empty()) return false;
    PutTagStringW(color.name.View(), true, true);
    return true;
}

void TivraPutter::PutStrokeTypeName(const ZuStrokeSpec& stroke) {
    static constexpr const char16_t* kNames[] = {u"Solid",     u"Dotted",     u"Dotted 2",        u"Dash Dot",
                                                 u"All Dots",  u"Double",     u"Thin-Thick",      u"Thick-Thin",
                                                 u"Thin-Thick-Thin", u"Thick-Thin-Thick", u"Triple"};
    if (stroke.kind == ZuStrokeSpec::kName && !stroke.name.View().empty()) {
        PutTagStringW(stroke.name.View(), true, true);
        return;
    }
    // The upper limit of 10 belongs to the eleven names above and has to change with them. An
    // index out of range, or a stroke of another kind without a name, falls back to entry 0,
    // "Solid".
    const int32_t index = stroke.kind == ZuStrokeSpec::kIndex && stroke.index >= 0 && stroke.index <= 10 ? stroke.index : 0;
    PutTagStringW(kNames[index], true, true);
}

// ---- Style codes ----

bool TivraPutter::PutParagraphStyleCode(const ZuParagraphAttributeMgr& paragraph) {
    // Writes "@:" for the default style, "@$:" for the normal one and "@name:" for others. The
    // result is true for a style other than the default. PutStoryText then compares the attributes
    // with that style, and otherwise with what was in force before.
    EndLiteral();
    (void)PutChar('@');
    const UID style = paragraph.GetStyle();
    bool named = false;
    if (style != paragraph.GetDefaultParagraphStyle()) {
        named = true;
        if (style == paragraph.GetNormalParagraphStyle()) {
            (void)PutChar('$');
        } else if (ZuDocument* document = paragraph.GetDocument()) {
            // The name is unquoted, so a colon within it gets a backslash and cannot be taken for
            // the one that ends the code.
            PutTivraStyleName(document->GetStyleName(style), false);
        }
    }
    (void)PutChar(':');
    return named;
}

bool TivraPutter::PutCharacterStyleCode(const ZuCharacterAttributeMgr& character,
                                        const ZuParagraphAttributeMgr& paragraph) {
    // The code "<@$p>" has two meanings for the caller. With no character style the result is
    // false, and PutStoryText may compare with the attributes the paragraph style implies. When
    // the style is the paragraph's own character style the result is true, and that style is the
    // basis. The default style gives "<@>" and false.
    EndLiteral();
    PutAscii("<@");
    const UID style = character.GetStyle();
    bool named = false;
    if (style == kInvalidUID) {
        PutAscii("$p");
    } else if (style != character.GetDefaultCharacterStyle()) {
        named = true;
        if (style == paragraph.GetCharacterStyleForParagraph()) {
            PutAscii("$p");
        } else if (style == character.GetNormalCharacterStyle()) {
            (void)PutChar('$');
        } else if (ZuDocument* document = character.GetDocument()) {
            PutTivraStyleName(document->GetStyleName(style), false);
        }
    }
    (void)PutChar('>');
    return named;
}

// ---- Style definitions ----

namespace {

// Tests the style in uid; the first argument only leads to the document. A style that is missing,
// cannot be loaded or is based on nothing counts as a root. Say Quote is based on Body and Body on
// Root: the definition of Quote names Body as its base, while that of Body names none and writes
// its attributes in full.
bool IsRootStyle(ZuCharacterStyleInfo& style, UID uid, bool paragraph) {
    if (uid == kInvalidUID) return true;
    ZuDocument* document = style.GetDocument();
    if (document == nullptr) return true;
    if (paragraph) {
        ZuParagraphStyleInfo info(document);
        return !info.Load(uid) || info.GetBasedOn() == kInvalidUID;
    }
    ZuCharacterStyleInfo info(document);
    return !info.Load(uid) || info.GetBasedOn() == kInvalidUID;
}

}  // namespace

int32_t TivraPutter::PutCharacterStyleDefinition(ZuCharacterStyleInfo& style) {
    PutHeaderIfPending();
    ZuDocument* document = style.GetDocument();
    if (document == nullptr || style.GetStyle() == kInvalidUID || style.GetStyle() == style.GetDefaultCharacterStyle())
        return error_;
    (void)PutChar('@');
    PutTivraStyleName(style.GetName().View(), false);
    (void)PutChar('=');
    const UID basedOn = style.GetBasedOn();
    const bool hasBase = !IsRootStyle(style, basedOn, false);
    if (hasBase) {
        // For a character style the base name comes fourth, after three empty strings. In a
        // paragraph style's definition it comes first.
        PutAscii("[S\"\",\"\",\"\",");
        PutTivraStyleName(document->GetStyleName(basedOn), true);
        (void)PutChar(']');
    }
    K2AttributeSetMgr base(document);
    base.SetStyle(basedOn);
    BeginCodeGroup();
    // With a base, only what differs from it is written. A null base makes the attributes stand on
    // their own, as they must when no base is named.
    PutCharacterAttributes(style, hasBase ? &base : nullptr, nullptr);
    EndCodeGroup();
    (void)PutChar(kReturn);
    return error_;
}

int32_t TivraPutter::PutParagraphStyleDefinition(ZuParagraphStyleInfo& style) {
    PutHeaderIfPending();
    ZuDocument* document = style.GetDocument();
    if (document == nullptr || style.GetStyle() == kInvalidUID || style.GetStyle() == style.GetDefaultParagraphStyle())
        return error_;
    (void)PutChar('@');
    PutTivraStyleName(style.GetName().View(), false);
    PutAscii("=[S");
    const UID basedOn = style.GetBasedOn();
    const bool hasBase = !IsRootStyle(style, basedOn, true);
    PutTivraStyleName(hasBase ? std::u16string_view(document->GetStyleName(basedOn)) : std::u16string_view(), true);
    const UID next = style.GetNextStyle();
    const UID characterStyle = style.GetCharacterStyle();
    const bool hasNext = next != kInvalidUID;
    const bool hasCharacterStyle = characterStyle != kInvalidUID && characterStyle != document->GetDefaultCharacterStyle();
    // The places in the brackets count: base, next style, character style. If only the character
    // style is present, an empty string has to hold the place of the next style, as in
    // [S"","","Emph"]. Without either, the result is [S"base"].
    if (hasNext || hasCharacterStyle) {
        (void)PutChar(',');
        PutTivraStyleName(hasNext ? std::u16string_view(document->GetStyleName(next)) : std::u16string_view(), true);
    }
    if (hasCharacterStyle) {
        (void)PutChar(',');
        PutTivraStyleName(document->GetStyleName(characterStyle), true);
    }
    (void)PutChar(']');

    ZuParagraphAttributeMgr current(document), base(document);
    // Passing no overrides gives the attributes of the style alone, for this style and for its
    // base.
    current.Assign(style.GetStyle(), nullptr);
    base.Assign(basedOn, nullptr);
    BeginCodeGroup();
    PutParagraphAttributes(current, hasBase ? &base : nullptr);
    // A character style named in the brackets brings the character attributes with it. Otherwise
    // those the paragraph style implies are written here, in the same group as the paragraph
    // codes, and are compared with what the base implies if there is one.
    if (!hasCharacterStyle) {
        K2AttributeSetMgr implied(document), impliedBase(document);
        current.SetImpliedCharacterAttributes(implied);
        if (hasBase) base.SetImpliedCharacterAttributes(impliedBase);
        PutCharacterAttributes(implied, hasBase ? &impliedBase : nullptr, nullptr);
    }
    EndCodeGroup();
    (void)PutChar(kReturn);
    return error_;
}

// ---- Text ----

void TivraPutter::PutCharacterCode(int32_t codePoint) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Picks the digit count from the highest nibble in use: U+2014 takes 4, U+1F600 takes 5 and
    // U+10FFFF takes 6. The loop below starts at the top digit, so shorter values are padded with
    // zeros to 4.
    const int digits = (codePoint & 0xF00000) != 0 ? 6 : (codePoint & 0xF0000) != 0 ? 5 : 4;
    EndLiteral();
    PutAscii("<\\#U");
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) (void)PutChar(kDigits[(codePoint >> shift) & 0xF]);
    (void)PutChar('>');
}

void TivraPutter::PutTextCharacter(int32_t c, int32_t startPosition) {
    if (c == kReturn) {
        static constexpr const char* kBreaks[] = {"\\c", "\\0", "\\b", "\\7", "\\6"};
        EndLiteral();
        // Positions 1 to 5 select the break code, so 3 gives "\b". Any other value, including the
        // 0 of a run without the attribute, gives a plain return.
        if (startPosition >= 1 && startPosition <= 5) PutBreakCode(kBreaks[startPosition - 1]);
        else (void)PutChar(c);
        return;
    }
    if (c == 0x09) {
        EndLiteral();
        (void)PutChar(c);
        return;
    }
    // Has to come before the test for controls, because U+0003, U+0007, U+0008 and U+000A have
    // escapes and would otherwise be dropped.
    if (const char* code = EscapeOf(c)) {
        PutCode(code);
        return;
    }
    // Controls outside the table: the reader would drop them, and so do we.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return;
    if (NeedsCode(c) || EncodedLengthOfCodePoint(c, encoding_) == 0) {
        PutCharacterCode(c);
        return;
    }
    const int32_t byte = c < 0x80 ? c : EightBitByteOf(c, encoding_);
    // The guard is asked before the character is written. If it reports that this byte would
    // complete a sequence with the literal bytes noted so far, the character goes out by code.
    if (byte > 0 && utf8Guard_.Completes(byte)) {
        PutCharacterCode(c);
        return;
    }
    (void)PutChar(c);
    // Noted only once the character has gone out as itself, so the guard's record follows the
    // literal bytes actually written.
    if (byte > 0) utf8Guard_.Note(byte, encoding_);
}

void TivraPutter::PutRunText(ZuStory& story, const ZuCAttrRun& run, int32_t from, int32_t to) {
    // One value serves every return in the run, and it stays 0 if the run has no such attribute.
    int32_t startPosition = 0;
    (void)run.GetEnumAttribute(kTextAttrStartPositionBoss, startPosition);
    char16_t chunk[kTextChunkUnits];
    int32_t at = from;
    while (at < to && error_ == 0) {
        const int32_t n = story.ReadText(at, std::min(to, at + kTextChunkUnits), chunk, kTextChunkUnits);
        if (n <= 0) break;
        int32_t i = 0;
        for (; i < n; ++i) {
            int32_t c = chunk[i];
            if (IsHighSurrogate(static_cast<char32_t>(c)) && i + 1 < n && IsLowSurrogate(chunk[i + 1])) {
                c = CombineSurrogates(chunk[i], chunk[i + 1]);
                ++i;
            } else if (IsHighSurrogate(static_cast<char32_t>(c)) && i + 1 == n && at + n < to) {
                break;  // the pair's second half comes with the next chunk
            } else if (IsHighSurrogate(static_cast<char32_t>(c)) || IsLowSurrogate(static_cast<char32_t>(c))) {
                c = kReplacementCharacter;
            }
            PutTextCharacter(c, startPosition);
        }
        // Advances by the units used up, not by the units read. When a chunk of n units ends in
        // the first half of a pair and more text follows, i stops at n - 1, so the next read
        // begins with that half and sees the pair whole. At the end of the range no second half
        // can follow, and the half becomes U+FFFD.
        at += i;
    }
}

void TivraPutter::PutPageNumberChars(const ZuCAttrRun& run, int32_t count) {
    int32_t kind = 0;
    (void)run.GetEnumAttribute(kTextAttrPageNumberBoss, kind);
    // Kinds 1 and 2 have codes of their own. Any other kind, and a run without the attribute,
    // takes "\3".
    const char* code = kind == 1 ? "\\2" : kind == 2 ? "\\4" : "\\3";
    for (int32_t i = 0; i < count && error_ == 0; ++i) PutCode(code);
}

void TivraPutter::PutSectionMarkers(int32_t count) {
    for (int32_t i = 0; i < count && error_ == 0; ++i) PutCode("\\1");
}

void TivraPutter::PutTextAnchors(ZuStory& story, int32_t from, int32_t to) {
    for (int32_t i = from; i < to && error_ == 0; ++i) {
        ZuTextAnchor anchor;
        // A position without an anchor is passed over and is not an error.
        if (!story.GetTextAnchorAt(i, &anchor)) continue;
        BeginCode(anchor.hidden ? "&Yp" : "&Ya");
        PutTagStringW(anchor.name.View(), true, true);
        EndCode();
    }
}

// Carries no data. The link's name, destination and text come with the code that
// PutHyperlinkSource writes at the end of the span.
void TivraPutter::PutHyperlinkStart() { PutCode("&Ys"); }

void TivraPutter::PutHyperlinkSource(ZuDocument& document, UID hyperlink, bool begin, bool anchored) {
    ZuHyperlinkInfo info;
    const bool found = document.GetHyperlinkInfo(hyperlink, &info);
    // At the beginning, an unknown or empty link writes nothing. At the end the code is written
    // even then, because "&Ys" already stands in the output and the span has to be closed.
    if (begin && (!found || (info.destination < 0 && info.name.View().empty()))) return;
    const char* code = info.IsCrossReference() ? "&Yx" : begin ? "&Yb" : "&Ye";
    BeginCode(code);
    BeginList();
    if (begin && !info.IsCrossReference()) {
        NextElement();
        (void)PutChar(anchored ? '0' : '1');
    }
    NextElement();
    PutTagStringW(info.name.View(), true, true);
    NextElement();
    if (info.destination >= 0) {
        // Destinations count from 0 in memory and from 1 in the file, and a negative one means
        // there is none. An inline item with a link named "a" to destination 0 gives
        // <&Yb(0,"a",1)>.
        PutTagInteger(static_cast<int64_t>(info.destination) + 1);
    } else if (info.IsTextAnchorDestination()) {
        std::u16string name;
        // The "#" marks the name as a text anchor where an address could stand as well.
        // Cross-references go without it.
        if (!info.IsCrossReference()) name.push_back('#');
        name.append(info.destinationName.View());
        PutTagStringW(name, true, true);
    } else {
        PutTagStringW(info.url.View(), true, true);
    }
    // The source text is the last element, so leaving it out when it is empty in compact mode
    // moves no other element.
    if (!begin && !((flags_ & kFlagCompact) != 0 && info.sourceText.View().empty())) {
        NextElement();
        PutTagStringW(info.sourceText.View(), true, true);
    }
    EndList();
    EndCode();
}

int32_t TivraPutter::PutStoryText(ZuStory& story, int32_t start, int32_t end) {
    PutHeaderIfPending();
    ZuPAttrRunIterator paragraphs(&story, start, end, 1);
    ZuCAttrRunIterator characters(&story, start, end);
    if (!paragraphs.IsValid() || !characters.IsValid()) {
        if (error_ == 0) error_ = kErrorNoRuns;
        return error_;
    }
    ZuDocument* document = story.GetDocument();
    if (document == nullptr) {
        if (error_ == 0) error_ = kErrorNoRuns;
        return error_;
    }
    const bool collecting = IsCollecting();
    const bool everyCode = (flags_ & kFlagEveryCode) != 0;
    const bool withText = (flags_ & kFlagNoText) == 0;
    ZuParagraphAttributeMgr paragraph(document), previousParagraph(document), styleOnly(document);
    ZuCharacterAttributeMgr character(document), previousCharacter(document), scratch(document), base(document);
    bool hasPreviousParagraph = false;
    // Says whether character describes a known state. previousValid says the same for
    // previousCharacter; while it is false, there is nothing to compare a run with.
    bool characterState = false;
    bool previousValid = false;
    ZuCAttrRun* run = nullptr;
    bool runsLeft = true;

    if (agent_ != nullptr && error_ == 0) {
        const int32_t begun = agent_->BeginStory();
        if (begun != 0) error_ = begun;
    }
    bool firstParagraph = true;
    for (ZuPAttrRun* p = paragraphs.First(); p != nullptr && error_ == 0; p = paragraphs.Next()) {
        if (!firstParagraph) {
            // Copied before LoadFromTextRun overwrites paragraph. A paragraph run without an
            // attribute set leaves paragraph as it was, so it counts as equal to the one before.
            previousParagraph.Assign(paragraph.GetStyle(), paragraph.GetOverrides());
            hasPreviousParagraph = true;
        }
        if (IK2AttributeAgent* set = p->GetAttributeSet()) (void)paragraph.LoadFromTextRun(story, p->GetStart(), *set);
        if (collecting) {
            AddParagraphStyle(paragraph.GetStyle(), *document);
        } else {
            if (agent_ != nullptr && (error_ = agent_->ParagraphAttributes(paragraph)) != 0) break;
            bool fresh = false;  // the paragraph's attributes go against nothing
            if (firstParagraph) {
                if ((flags_ & kFlagFirstParagraphInForce) != 0) {
                    // The destination already has this formatting, so the paragraph is compared
                    // with itself. Unless every code is wanted, no style code comes out either.
                    previousParagraph.Assign(paragraph.GetStyle(), paragraph.GetOverrides());
                    hasPreviousParagraph = true;
                } else {
                    fresh = true;
                }
            }
            // In every-code mode, first writes the codes that lead from the current character
            // attributes back to those implied by the old paragraph style. character is then set
            // to match, so that it still describes what is in force when the new style code comes.
            if (everyCode && characterState && hasPreviousParagraph &&
                previousParagraph.GetStyle() != paragraph.GetDefaultParagraphStyle()) {
                previousParagraph.SetImpliedCharacterAttributes(scratch);
                BeginCodeGroup();
                PutCharacterAttributes(scratch, &character, nullptr);
                EndCodeGroup();
                character.Assign(scratch.GetStyle(), scratch.GetOverrides());
            }
            K2AttributeSetMgr* paragraphBase = nullptr;
            // With the style unchanged, no "@" code is needed and only the differences from the
            // previous paragraph are written: two Body paragraphs with different indents give just
            // the indent code. A newly named style is compared with its bare self, so only
            // overrides come out, and character restarts from that style because its code resets
            // the character attributes.
            if (!fresh && hasPreviousParagraph && previousParagraph.GetStyle() == paragraph.GetStyle() && !everyCode) {
                paragraphBase = &previousParagraph;
            } else if (PutParagraphStyleCode(paragraph)) {
                styleOnly.Assign(paragraph.GetStyle(), nullptr);
                paragraphBase = &styleOnly;
                character.ResetFromParagraph(paragraph);
                characterState = true;
            } else {
                // The reader keeps what is in force, the previous paragraph style's character
                // attributes under the character style's and the overrides.
                AttributeBossList shared;
                if (hasPreviousParagraph) {
                    styleOnly.Assign(previousParagraph.GetStyle(), previousParagraph.GetOverrides());
                    styleOnly.FlattenStyle(&shared);
                }
                character.FlattenStyle(&shared);
                paragraphBase = hasPreviousParagraph ? &previousParagraph : nullptr;
            }
            // Undoes the choice above for a first paragraph with nothing in force: its attributes
            // are written in full even after a named style code.
            if (fresh) paragraphBase = nullptr;
            BeginCodeGroup();
            PutParagraphAttributes(paragraph, paragraphBase);
            EndCodeGroup();
        }
        firstParagraph = false;

        bool firstInParagraph = true;
        for (int32_t position = p->GetStart(); position < p->GetEnd() && error_ == 0;) {
            // A run may reach across several paragraphs. It is then kept and not fetched again,
            // but its attributes are looked at once more in each paragraph, since the paragraph's
            // style code may have reset them.
            const bool runEnded = run == nullptr || run->GetEnd() <= position;
            if (runEnded || firstInParagraph) {
                if (runEnded) {
                    // Once the runs have ended, neither First nor Next is called again. Any
                    // paragraphs left over still get their paragraph codes, but no text.
                    run = runsLeft ? (run == nullptr ? characters.First() : characters.Next()) : nullptr;
                    if (run == nullptr) {
                        runsLeft = false;
                        break;
                    }
                }
                firstInParagraph = false;
                previousCharacter.Assign(character.GetStyle(), character.GetOverrides());
                // Must be taken before characterState is set below, or the first run would seem to
                // have a known state before it.
                previousValid = characterState;
                character.Assign(run->GetStyle(), run->GetOverrides());
                characterState = true;
                if (!collecting) {
                    if (agent_ != nullptr && (error_ = agent_->CharacterAttributes(character)) != 0) break;
                    // The closing code comes before the run's own attribute codes. The runEnded
                    // test keeps it from being written twice when the run is looked at again in
                    // the next paragraph.
                    if (runEnded && run->GetKind() == kZuRunSpanEnd)
                        PutHyperlinkSource(*document, run->GetAnchoredItemUID(), false, false);
                    if ((flags_ & kFlagFirstRunInForce) != 0 && !previousValid) {
                        previousCharacter.Assign(character.GetStyle(), character.GetOverrides());
                        previousValid = true;
                    }
                }
            }
            // Stops at whichever ends first, paragraph or run. With a paragraph from 0 to 10 and a
            // run from 4 to 25, the segment is 4 to 10 and the rest follows with the next
            // paragraph. The outer max gives an empty run a length of zero, never a negative one.
            const int32_t segmentEnd = std::max(position, std::min(p->GetEnd(), run->GetEnd()));
            if (collecting) {
                AddCharacterStyle(character.GetStyle(), *document);
            } else {
                const UID before = previousValid ? previousCharacter.GetStyle() : character.GetDefaultCharacterStyle();
                const bool styleChanges = before != character.GetStyle();
                // In every-code mode, the overrides of the old run are taken back under its old
                // character style before the style changes. previousCharacter then holds just the
                // bare style, which is what the output has reached.
                if (everyCode && previousValid && styleChanges &&
                    previousCharacter.GetStyle() != character.GetDefaultCharacterStyle()) {
                    scratch.Assign(previousCharacter.GetStyle(), nullptr);
                    BeginCodeGroup();
                    PutCharacterAttributes(scratch, &previousCharacter, &paragraph);
                    EndCodeGroup();
                    previousCharacter.Assign(scratch.GetStyle(), nullptr);
                }
                // The basis decides how much is written. An unchanged style is compared with the
                // previous run, a named one with its bare self so that only overrides remain, and
                // no style within a named paragraph style with what that style implies. Without a
                // known previous state the basis is null and the attributes go out in full.
                K2AttributeSetMgr* characterBase = previousValid ? &previousCharacter : nullptr;
                if (styleChanges) {
                    if (PutCharacterStyleCode(character, paragraph)) {
                        base.Assign(character.GetStyle(), nullptr);
                        characterBase = &base;
                    } else if (character.GetStyle() == kInvalidUID &&
                               paragraph.GetStyle() != paragraph.GetDefaultParagraphStyle()) {
                        paragraph.SetImpliedCharacterAttributes(base);
                        characterBase = &base;
                    }
                }
                BeginCodeGroup();
                PutCharacterAttributes(character, characterBase, &paragraph);
                EndCodeGroup();
            }
            // Asked after the attribute codes are out, so a skipped run loses only its content.
            // character still matches the output, and the position moves on as usual.
            const bool skip = !collecting && agent_ != nullptr && agent_->SkipRun(*run);
            if (!skip && error_ == 0) {
                const int32_t count = segmentEnd - position;
                const bool writes = !collecting && withText;
                switch (run->GetKind()) {
                    case kZuRunText:
                        if (writes) PutRunText(story, *run, position, segmentEnd);
                        break;
                    case kZuRunObject:
                        // Runs in the collecting pass too, so that inline items are reached there,
                        // and it does not depend on kFlagNoText. Positions without a content item
                        // are passed over.
                        for (int32_t i = position; i < segmentEnd && error_ == 0; ++i) {
                            const ZuInlineItem inlineItem = story.GetInlineItemAt(i);
                            if (!inlineItem.HasContentItem()) continue;
                            const ZuPageItem item = inlineItem.GetContentItem();
                            const int32_t result = PutPageItem(item);
                            if (result != 0 && error_ == 0) error_ = result;
                        }
                        break;
                    case kZuRunUnit18:
                        if (writes) PutPageNumberChars(*run, count);
                        break;
                    case kZuRunUnit19:
                        if (writes) PutSectionMarkers(count);
                        break;
                    case kZuRunHyperlinkMarker:
                        if (writes) PutTextAnchors(story, position, segmentEnd);
                        break;
                    case kZuRunSpanStart:
                        if (!collecting) PutHyperlinkStart();
                        break;
                    default: break;
                }
            }
            // The position stays where it is, but the run now counts as ended, so the next turn
            // fetches the following run. A span start from 7 to 7 is handled once, and then the
            // text run at 7 is taken.
            if (segmentEnd == position && run->GetEnd() <= position) {
                // An empty run (a span's start or end): the next one is taken at the same place.
                continue;
            }
            position = segmentEnd;
        }
    }
    // Reached after errors inside the loop and also when BeginStory itself failed, so the agent
    // gets its closing call in those cases too.
    if (agent_ != nullptr) agent_->EndStory();
    return error_;
}
