// The Tivra reader's character and paragraph codes: ParseTag reads one code through the
// table of code prefixes and changes the targets that the definition mode chooses.
//
// Targets by definition mode:
//   0 text, 5 header line   the current character part / the current paragraph part
//   1 paragraph style       the paragraph style info for both
//   2 character style       the character style info; a paragraph code is error 45 and then
//                           changes the paragraph style info
// "$" values come from the attribute base: character codes read its character part (whose
// lookups fall back to its style), paragraph codes its paragraph part. A "$" that finds no
// value removes the target's override, so the style's value shows through.
//
// Codes that the prefix table does not know are error 2 with the code character in the tag
// text. Escapes, hidden text, hyperlinks and the other item codes are in tivra_specials.cpp,
// boxes and lines in tivra_boxes.cpp.
#include <algorithm>
#include <cmath>

#include "framework/document/font_faces.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/tab_stops.h"
#include "host/core/pm_unknown.h"
#include "host/resources/fonts.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
// GetCode gives this value at the end of a line and a negative value where no character can be
// had. Code that has just read one of them passes it to LineOrInputEnd and stops.
constexpr int32_t kReturn = 0x0D;
constexpr ClassID kLeadingClass = kTextAttrLeadingBoss;

// A return is not blank, so the loops that skip blanks halt at the end of a line, and also on a
// negative code.
bool IsBlank(int32_t c) { return c == ' ' || c == '\t'; }
}  // namespace

// The choice is made anew on each call and the result is a reference, so a set or remove on it
// changes the chosen attributes directly.
K2AttributeSetMgr& TivraScanner::CharacterTarget() {
    if (definitionMode_ == kModeParagraphStyle) return paragraphStyle_;
    if (definitionMode_ == kModeCharacterStyle) return characterStyle_;
    return attributes_.CharacterHalf();
}

// In paragraph style mode this is the same object as CharacterTarget, so a fallback from one to
// the other finds nothing new there; ParseBooleanCode compares the two addresses for that reason.
K2AttributeSetMgr& TivraScanner::ParagraphTarget() {
    if (definitionMode_ == kModeParagraphStyle || definitionMode_ == kModeCharacterStyle) return paragraphStyle_;
    return attributes_.ParagraphHalf();
}

// Turns a failed attribute call into an internal error. It does not leave the calling method, so a
// caller that makes a second change must look at error_ itself.
void TivraScanner::CheckSet(bool ok) {
    if (!ok) SetError(kTagErrInternal);
}

// Handles one code per call. Where a code has optional letters, the next character is read and, if
// it does not belong, put back with UngetCode, so that the following read sees it again.
void TivraScanner::ParseTag() {
    const int32_t c = GetCode();
    switch (c) {
        case 'P':
        case 'B':
        case 'I':
        case 'U':
        case 'O':
        case 'S':
        case '+':
        case '-':
        case 'V':
        case '/':
        case 'K':
        case 'H':
        case 'W':
        case '$': ParseFaceCode(c); return;
        case '~': ParseTildeCode(); return;
        case 'z': ParseSizeCode(c); return;
        case 'b': ParseSizeCode(c); return;
        case 'h': ParseScaleCode(0, 0.25); return;
        case 'y': ParseScaleCode(1, 0.25); return;
        case 'k': ParseSizeCode(c); return;
        case 't': ParseSizeCode(c); return;
        // The limits are fractions: 0 to 1 means 0% to 100%, and the last 1 is the starting value
        // when neither target gives a shade.
        case 's':
            SetTagText(u"s");
            ParseRealCode(kTextAttrShadeBoss, kArgPercent | kArgRelative | kArgStyleValue, 0, 1, 1);
            return;
        case '&': {
            const int32_t d = GetCode();
            // The tag text must be set before the call, because ParseScaleCode fills in its own
            // only when none is there. The minimum of 0 also admits scales below the 25% that
            // plain "h" demands.
            if (d == 'h') {
                SetTagText(u"&h");
                ParseScaleCode(0, 0);
                return;
            }
            // ParseSizeCode knows this code by the bare letter L. A tag "L" without the "&" never
            // gets there; it has its own case further down.
            if (d == 'L') {
                ParseSizeCode('L');
                return;
            }
            switch (d) {
                case 'C': ParseHiddenTextCode(); return;
                case 'Y': ParseHyperlinkCode(); return;
                case 'g': ParseGroupCode(); return;
                // The letters p and f are both optional but must come in that order: "&mpf" sets
                // both flags, "&mf" only first. The character after them is put back as the start
                // of the argument.
                case 'm': {
                    bool page = false, first = false;
                    int32_t e = GetCode();
                    if (e == 'p') {
                        page = true;
                        e = GetCode();
                    }
                    if (e == 'f') first = true;
                    else UngetCode();
                    ParseMasterSpreadCode(page ? (first ? u"&mpf" : u"&mp") : (first ? u"&mf" : u"&m"), page, first);
                    return;
                }
                case 'o': ParseOriginOffsetCode(); return;
                case '!': ParseMacroDefinition(); return;
                case 'd': ParseTagModeCode(); return;
                case '+': PushAttributes(); return;
                case '-': PopAttributes(); return;
                case 'i': {
                    const int32_t e = GetCode();
                    if (e == 't') {
                        ParseHostTaggedText();
                        return;
                    }
                    UnknownCodeAfter(u"&i...", e);
                    return;
                }
                case 't': {
                    const int32_t e = GetCode();
                    if (e == 'e') {
                        ParseBoxEndCode();
                        return;
                    }
                    if (e == 't') {
                        ParseTranslationCode();
                        return;
                    }
                    if (e == 'b') {
                        ParseBoxCode(BoxKind::kText);
                        return;
                    }
                    UnknownCodeAfter(u"&t...", e);
                    return;
                }
                // The three box codes share the second letter b, and d alone picks the box kind.
                // Any other second letter is an error that names the prefix actually read.
                case 'p':
                case 'n':
                case 'l': {
                    const int32_t e = GetCode();
                    if (e == 'b') {
                        ParseBoxCode(d == 'p' ? BoxKind::kPicture : d == 'n' ? BoxKind::kEmpty : BoxKind::kLine);
                        return;
                    }
                    UnknownCodeAfter(d == 'p' ? u"&p..." : d == 'n' ? u"&n..." : u"&l...", e);
                    return;
                }
                default: break;
            }
            // Reached only through the default case, since every other case returns. The character
            // d has already been consumed and is handed over for the error.
            UnknownCodeAfter(u"&...", d);
            return;
        }
        case 'n': ParseLanguageCode(); return;
        case 'c': ParseColorCode(); return;
        case 'f': {
            // A second letter f or s is always taken as part of the code, so an unquoted font name
            // that begins with one of them is not read as a plain "f" name.
            const int32_t d = GetCode();
            if (d == 'f' || d == 's') {
                ParseFontCode(d);
            } else {
                UngetCode();
                ParseFontCode(0);
            }
            return;
        }
        case 'G': ParseBooleanCode(kTextAttrFlagGBoss); return;
        case 'N': ParseBooleanCode(kTextAttrNoBreakBoss); return;
        // The argument is read and its value dropped. No attribute changes, but the number has to
        // be consumed, or its digits would next be taken for codes.
        case 'p': {
            SetTagText(u"p");
            if (ReadNumberArgument() == Arg::kError) return;
            double ignored = 0;
            (void)ParseRealArgument(ignored, kArgPercent, 0, 1);
            return;
        }
        // Both codes accept 0, 1, "$" or "$$" and change nothing in the targets; only the syntax
        // is checked.
        case 'L':
        case 'Y': {
            SetTagText(c == 'L' ? u"L" : u"Y");
            const int32_t d = GetCode();
            if (d == '0' || d == '1') return;
            if (d == '$') {
                // The second "$" is optional, so a different character goes back to the input.
                if (GetCode() != '$') UngetCode();
                return;
            }
            if (d < 0 || d == kReturn) {
                LineOrInputEnd(d);
                return;
            }
            // The offending character goes with the error; a ">" still ends the tag.
            if (d == '>') lexerState_ = kInText;
            SetError(kTagErrValueOutOfRange);
            return;
        }
        // Consumes exactly one character, whatever it is, and changes no attribute. A line or
        // input end is still reported.
        case 'M': {
            SetTagText(u"M");
            const int32_t d = GetCode();
            if (d < 0 || d == kReturn) LineOrInputEnd(d);
            return;
        }
        case 'a': ParseApplyBaseCode(); return;
        case '@': ParseCharacterStyleCode(); return;
        case 'o': ParseOpenTypeCode(); return;
        case 'v':
        case 'e': ParseHeaderCode(c); return;
        case '*': ParseParagraphCode(); return;
        case '\\': ParseEscape(); return;
        case 'w':
            SetTagText(u"w");
            ParseDestinationName(false);
            return;
        case '#': ParseDataTag(); return;
        case 'A': ParseRawDataTag(); return;
        case '^': ParseCaretCode(); return;
        case '\'': ParseComment(); return;
        case '!': ParseMacroCall(lastSource_ == 2); return;
        default:
            tagText_.clear();
            AppendTagText(c);
            SetError(kTagErrNoSuchTag);
            return;
    }
}

// ---- Type style ----

void TivraScanner::ParseFaceCode(int32_t c) {
    K2AttributeSetMgr& target = CharacterTarget();
    // "$$" takes the flags from the character base, with the paragraph base passed along for the
    // lookup, while a single "$" asks the paragraph base alone. Either way the whole set of flags
    // is written at once, so earlier toggles do not survive.
    if (c == '$') {
        if (GetCode() == '$') {
            SetTagText(u"$$");
            CheckSet(target.SetFaceFlags(CharacterBase().GetFaceFlags(&ParagraphBase()) & kZuFaceAllFlags));
        } else {
            UngetCode();
            SetTagText(u"$");
            CheckSet(target.SetFaceFlags(ParagraphBase().GetFaceFlags() & kZuFaceAllFlags));
        }
        return;
    }
    // The cast loses nothing, because ParseTag sends only ASCII letters and signs here. The zero
    // ends the string for SetTagText.
    const char16_t letter[2] = {static_cast<char16_t>(c), 0};
    SetTagText(letter);
    if (c == 'O' || c == 'S') {
        // The host has no outline or shadow type style.
        SetError(kTagErrMissingFont);
        return;
    }
    // Clears every flag in one step, whichever codes had set them.
    if (c == 'P') {
        CheckSet(target.SetFaceFlags(0));
        return;
    }
    // These codes toggle: a first B turns bit 0 on and a second turns it off again. Each letter
    // that ParseTag sends here and that is not handled above needs an entry; without one the loop
    // would end with neither a change nor an error.
    static constexpr struct {
        char16_t letter;
        int32_t bit;
    } kBits[] = {{'B', 0}, {'I', 1}, {'U', 2}, {'+', 5}, {'-', 6}, {'V', 7},
                 {'/', 8}, {'K', 9}, {'H', 10}, {'W', 11}};
    for (const auto& b : kBits) {
        if (b.letter == c) {
            CheckSet(target.ToggleFaceBit(b.bit));
            return;
        }
    }
}

// The absolute form of the face codes: it uses SetFaceBit instead of ToggleFaceBit, so "~B" given
// twice still leaves bit 0 on.
void TivraScanner::ParseTildeCode() {
    SetTagText(u"~");
    const int32_t c = GetCode();
    if (c < 0 || c == kReturn) {
        LineOrInputEnd(c);
        return;
    }
    AppendTagText(c);
    K2AttributeSetMgr& target = CharacterTarget();
    // The letters must map to the same bits as in ParseFaceCode, or "~B" and "B" would act on
    // different styles.
    static constexpr struct {
        char16_t letter;
        int32_t bit;
    } kBits[] = {{'B', 0}, {'I', 1}, {'U', 2}, {'W', 11}, {'+', 5}, {'-', 6}, {'V', 7}, {'/', 8}, {'K', 9}, {'H', 10}};
    for (const auto& b : kBits) {
        if (b.letter == c) {
            CheckSet(target.SetFaceBit(b.bit));
            return;
        }
    }
    if (c == 'O' || c == 'S') {
        SetError(kTagErrMissingFont);
        return;
    }
    // The ">" has been consumed as if it were the letter, so the state is switched here; otherwise
    // the text after the tag would be read as codes.
    if (c == '>') lexerState_ = kInText;
    SetError(kTagErrNoSuchTag);
}

// ---- Numbers ----

void TivraScanner::ParseRealCode(ClassID cls, int32_t flags, double minimum, double maximum, double neutral) {
    // The argument is fetched first and interpreted later by ParseRealArgument, which needs the
    // present value in hand for relative arguments.
    if (ReadNumberArgument() == Arg::kError) return;
    K2AttributeSetMgr& target = CharacterTarget();
    const bool percent = (flags & kArgPercent) != 0;
    double value = neutral;
    double stored = 0;
    // The starting value comes from the character target, then the paragraph target, and is
    // neutral if both lack it. Percent attributes are stored as whole percents: a stored 80
    // becomes 0.8, the scale in which minimum and maximum are given.
    if (target.GetRealAttribute(cls, stored) || ParagraphTarget().GetRealAttribute(cls, stored)) {
        value = percent ? stored / 100 : stored;
    }
    const Value v = ParseRealArgument(value, flags, minimum, maximum);
    if (v == Value::kStyle) {
        // The base value is copied in its stored scale, so SetRealAttribute is right even for
        // percent attributes; SetPercentAttribute is for the fractions used while parsing.
        if (CharacterBase().GetRealAttribute(cls, stored)) CheckSet(target.SetRealAttribute(cls, stored));
        else target.RemoveAttribute(cls);
        return;
    }
    // With no new value the target stays as it was.
    if (v != Value::kSet) return;
    CheckSet(percent ? target.SetPercentAttribute(cls, value) : target.SetRealAttribute(cls, value));
}

// The letter selects both the attribute and its range. Point size and leading go on to
// ParseRealCode; baseline shift, kerning and tracking need handling of their own.
void TivraScanner::ParseSizeCode(int32_t c) {
    K2AttributeSetMgr& target = CharacterTarget();
    switch (c) {
        case 'z':
            SetTagText(u"z");
            ParseRealCode(kTextAttrPointSizeBoss, kArgRelative | kArgStyleValue, 2, 720, 0);
            return;
        case 'b': {
            bool ratio = false;
            // "br" gives the shift as a share of the point size, plain "b" as a length.
            if (GetCode() == 'r') {
                ratio = true;
            } else {
                UngetCode();
            }
            SetTagText(ratio ? u"br" : u"b");
            if (ReadNumberArgument() == Arg::kError) return;
            // The size sets the limit of plain "b" and the multiplier of "br". At 12 points, plain
            // "b" may run from -36 to 36, and a ratio of 0.5 becomes a shift of 6. The 12 is the
            // starting size for a target that gives none.
            double size = 12;
            (void)target.GetRealAttribute(kTextAttrPointSizeBoss, size);
            double value = 0;
            double current = 0;
            const bool hasCurrent = target.GetRealAttribute(kTextAttrBaselineShiftBoss, current);
            // While version_ is 0 or less, the sign in the tag is the opposite of the stored one:
            // a stored 3 is presented as -3, and a parsed 2 is stored below as -2. The limits are
            // symmetric, so the flip cannot leave the range. Ratios are never flipped.
            if (!ratio && version_ <= 0) value = hasCurrent ? -current : 0;
            const Value v = ratio ? ParseRealArgument(value, kArgPercent | kArgStyleValue, -3, 3)
                                  : ParseRealArgument(value, kArgStyleValue, -3 * size, 3 * size);
            if (v == Value::kStyle) {
                double base = 0;
                // The base value already has the stored sign, so it is copied without the
                // version's flip.
                if (CharacterBase().GetRealAttribute(kTextAttrBaselineShiftBoss, base)) {
                    CheckSet(target.SetRealAttribute(kTextAttrBaselineShiftBoss, base));
                } else {
                    target.RemoveAttribute(kTextAttrBaselineShiftBoss);
                }
                return;
            }
            if (v != Value::kSet) return;
            if (ratio) value *= size;
            else if (version_ <= 0) value = -value;
            CheckSet(target.SetRealAttribute(kTextAttrBaselineShiftBoss, value));
            return;
        }
        case 'k': {
            SetTagText(u"k");
            int32_t d = GetCode();
            while (IsBlank(d)) d = GetCode();
            // The first character that is not blank is only looked at. It goes back so that the
            // string or number reader sees its argument from the start.
            UngetCode();
            // A quoted argument, with straight or typographic quotes, names a metrics kerning
            // method; anything else is read as a kerning number.
            if (d == '"' || d == 0x201C || d == 0x201D) {
                if (ReadStringArgument() != Arg::kText) return;
                CheckSet(target.SetMetricsKerning(plain_.data(), plain_.size()));
                return;
            }
            if (ReadNumberArgument() == Arg::kError) return;
            double value = 0;
            if (!target.GetKerning(value) && !ParagraphTarget().GetKerning(value)) value = 0;
            // GetKerning can yield -10000, which must not serve as a starting point: a relative
            // argument would then land far below the minimum of -200. Counting starts from 0
            // instead.
            if (value == -10000) value = 0;
            const Value v = ParseRealArgument(value, kArgUnitless | kArgRelative | kArgStyleValue, -200, 2000);
            if (v == Value::kStyle) {
                double base = 0;
                if (CharacterBase().GetKerning(base)) {
                    CheckSet(target.SetKerning(base));
                } else {
                    // The kerning amount and the kerning method are separate attributes, and both
                    // are removed so that neither hides the style's setting.
                    target.RemoveAttribute(kTextAttrKerningBoss);
                    target.RemoveAttribute(kTextAttrKerningMethodBoss);
                }
                return;
            }
            if (v == Value::kSet) CheckSet(target.SetKerning(value));
            return;
        }
        case 't': {
            SetTagText(u"t");
            if (ReadNumberArgument() == Arg::kError) return;
            double value = 0;
            // Tracking is looked up like kerning, in the character target and then the paragraph
            // target, with 0 as the start for relative arguments.
            if (!target.GetTracking(value) && !ParagraphTarget().GetTracking(value)) value = 0;
            const Value v = ParseRealArgument(value, kArgUnitless | kArgRelative | kArgStyleValue, -200, 2000);
            if (v == Value::kStyle) {
                double base = 0;
                if (CharacterBase().GetTracking(base)) CheckSet(target.SetTracking(base));
                else target.RemoveAttribute(kTextAttrTrackingBoss);
                return;
            }
            if (v == Value::kSet) CheckSet(target.SetTracking(value));
            return;
        }
        case 'L': {
            SetTagText(u"&L");
            int32_t d = GetCode();
            while (IsBlank(d)) d = GetCode();
            // The letter A, in either case, stores -1. Numbers are limited to 0 to 5000 below, so
            // no numeric argument can produce that value.
            if (d == 'A' || d == 'a') {
                CheckSet(target.SetRealAttribute(kLeadingClass, -1));
                return;
            }
            UngetCode();
            ParseRealCode(kLeadingClass, kArgRelative | kArgStyleValue, 0, 5000, 0);
            return;
        }
        default: return;
    }
}

// The parameter which is 0 for the horizontal axis and anything else for the vertical one;
// ParseTag passes 0 or 1. Values are fractions, so the maximum of 4 is 400%.
void TivraScanner::ParseScaleCode(int32_t which, double minimum) {
    if (tagText_.empty()) SetTagText(which == 0 ? u"h" : u"y");
    if (ReadNumberArgument() == Arg::kError) return;
    K2AttributeSetMgr& target = CharacterTarget();
    const ClassID own = which == 0 ? kTextAttrHorizontalScaleBoss : kTextAttrVerticalScaleBoss;
    const ClassID other = which == 0 ? kTextAttrVerticalScaleBoss : kTextAttrHorizontalScaleBoss;
    double value = 1;
    // Scales are stored as fractions, so unlike the percent attributes in ParseRealCode nothing is
    // divided by 100 here.
    if (!target.GetRealAttribute(own, value) && !ParagraphTarget().GetRealAttribute(own, value)) value = 1;
    const Value v = ParseRealArgument(value, kArgPercent | kArgRelative | kArgStyleValue, minimum, 4);
    if (v == Value::kStyle) {
        double base = 0;
        if (CharacterBase().GetRealAttribute(own, base)) {
            CheckSet(target.SetRealAttribute(own, base));
        } else {
            // Setting one axis may also have written 100% to the other, so both overrides go when
            // the base has no value for this axis.
            target.RemoveAttribute(kTextAttrHorizontalScaleBoss);
            target.RemoveAttribute(kTextAttrVerticalScaleBoss);
        }
        return;
    }
    if (v != Value::kSet) return;
    // Each axis is its own code: the other one is set to 100% only where nothing gives it.
    double otherValue = 0;
    const bool otherKnown = target.GetRealAttribute(other, otherValue);
    CheckSet(target.SetRealAttribute(own, value));
    // On a target with neither scale, a horizontal 80% stores 0.8 and then 1 for the vertical
    // axis. After a failed first set the second is skipped.
    if (!otherKnown && error_ == 0) CheckSet(target.SetRealAttribute(other, 1));
}

// ---- Names ----

void TivraScanner::ParseColorCode() {
    SetTagText(u"c");
    const Arg a = ReadStringArgument();
    // An empty argument leaves the colour as it is, just as a failed read does.
    if (a == Arg::kError || a == Arg::kEndOfTag) return;
    K2AttributeSetMgr& target = CharacterTarget();
    if (a == Arg::kStyle) {
        UID base = kInvalidUID;
        if (CharacterBase().GetUIDAttribute(kTextAttrFillColorBoss, base)) {
            CheckSet(target.SetUIDAttribute(kTextAttrFillColorBoss, base));
        } else {
            target.RemoveAttribute(kTextAttrFillColorBoss);
        }
        return;
    }
    ZuColorSpec color;
    // Only the bare letter means none. A quoted "N" goes to ParseColorName and can therefore name
    // a real colour.
    if (!quoted_ && (plain_ == u"N" || plain_ == u"n")) {
        // The built-in colour none, as boxes write it.
        color.SetIndex(0);
    } else if (!ParseColorName(plain_, color)) {
        SetError(kTagErrNoSuchColor);
        return;
    }
    // A colour that parses but cannot be set is reported as a missing colour, not as an internal
    // error as with CheckSet.
    if (!target.SetColorAttribute(kTextAttrFillColorBoss, &color)) SetError(kTagErrNoSuchColor);
}

// Builds the tag text for an error from the code and the name in plain_, in quotes. A name of 26
// UTF-16 units is shown whole; one of 30 is cut to its first 26 and an ellipsis. It must run while
// plain_ still holds the name.
void TivraScanner::CutTagTextName(std::u16string_view code) {
    std::u16string text(code);
    text.push_back('"');
    if (plain_.size() > 26) {
        text.append(plain_, 0, 26);
        text.push_back(0x2026);
    } else {
        text.append(plain_);
    }
    text.push_back('"');
    SetTagText(text);
}

void TivraScanner::ParseFontCode(int32_t second) {
    // The second letter is 'f' for the family alone, 's' for the style name alone, and 0 for a
    // complete font name that covers both.
    const std::u16string_view code = second == 'f' ? u"ff" : second == 's' ? u"fs" : u"f";
    SetTagText(code);
    const Arg a = ReadStringArgument();
    if (a == Arg::kError || a == Arg::kEndOfTag) return;
    K2AttributeSetMgr& target = CharacterTarget();
    if (a == Arg::kStyle) {
        // "fs" handles the style name and returns, so the family is left alone. "f" goes on to
        // reset the family and then the style name, and "ff" only the family.
        if (second == 's') {
            ustring name;
            if (CharacterBase().GetStringAttribute(kTextAttrFontStyleBoss, name)) (void)target.SetFontStyleName(name);
            else target.RemoveAttribute(kTextAttrFontStyleBoss);
            return;
        }
        UID family = kInvalidUID;
        if (CharacterBase().GetUIDAttribute(kTextAttrFontFamilyBoss, family)) {
            (void)target.SetUIDAttribute(kTextAttrFontFamilyBoss, family);
        } else {
            target.RemoveAttribute(kTextAttrFontFamilyBoss);
        }
        if (second == 0) {
            ustring name;
            if (CharacterBase().GetStringAttribute(kTextAttrFontStyleBoss, name)) (void)target.SetFontStyleName(name);
            else target.RemoveAttribute(kTextAttrFontStyleBoss);
        }
        // A font resolved from the former family or style may still be cached, so it is dropped
        // once the attributes have changed.
        target.ClearCachedFont();
        return;
    }
    bool ok = false;
    if (second == 0) {
        // InterfacePtr releases the font face when the block ends. A name with no font gives a
        // null pointer, which leaves ok false and leads to the error below.
        InterfacePtr<IFontFace> font(QueryFontByName(plain_.data(), plain_.size(), &document_));
        ok = font && target.SetFontFace(font.get());
    } else if (second == 'f') {
        ZuSpecName name;
        name.Set(plain_.data(), plain_.size());
        ok = !plain_.empty() && target.SetFontFamilyByName(kTextAttrFontFamilyBoss, name);
    } else {
        ok = !plain_.empty() && target.SetFontStyleName(ustring(plain_));
    }
    if (!ok) {
        // The error is set first, and then the tag text is replaced by the code with the font
        // name, so that the message shows which font was asked for.
        SetError(kTagErrNoSuchFont);
        CutTagTextName(code);
    }
}

void TivraScanner::ParseBooleanCode(ClassID cls) {
    SetTagText(cls == kTextAttrNoBreakBoss ? u"N" : u"G");
    K2AttributeSetMgr& target = CharacterTarget();
    // Takes a single character and no number, so "N10" would use the 1 and leave the 0 to be read
    // as the next code.
    const int32_t c = GetCode();
    if (c == '0' || c == '1') {
        CheckSet(target.SetBoolAttribute(cls, c == '1'));
        return;
    }
    if (c == '$') {
        // "$$" removes the override outright, while a single "$" copies the value of the paragraph
        // target.
        if (GetCode() == '$') {
            target.RemoveAttribute(cls);
            return;
        }
        UngetCode();
        bool value = false;
        // Where both targets are one object, copying would merely write its own value back as an
        // override, so the override is removed instead.
        if (&ParagraphTarget() != &target && ParagraphTarget().GetBoolAttribute(cls, value)) {
            CheckSet(target.SetBoolAttribute(cls, value));
        } else {
            target.RemoveAttribute(cls);
        }
        return;
    }
    if (c < 0 || c == kReturn) {
        LineOrInputEnd(c);
        return;
    }
    if (c == '>') lexerState_ = kInText;
    SetError(kTagErrValueOutOfRange);
}

void TivraScanner::ParseLanguageCode() {
    SetTagText(u"n");
    if (ReadNumberArgument() == Arg::kError) return;
    K2AttributeSetMgr& target = CharacterTarget();
    int32_t code = 0;
    // 70 is the table's largest code (German, 1996 reform).
    const Value v = ParseIntegerArgument(code, kArgStyleValue, 0, 70);
    if (v == Value::kStyle) {
        UID base = kInvalidUID;
        // Language attributes are copied by UID, not by the numeric code that the tag uses.
        if (CharacterBase().GetLanguageUID(base)) (void)target.SetLanguageUID(base);
        else target.RemoveAttribute(kTextAttrLanguageBoss);
        return;
    }
    // The result is ignored, so a number within the range that yields no language raises no error
    // here.
    if (v == Value::kSet) (void)target.SetLanguageByCode(code);
}

// ---- Styles ----

void TivraScanner::ParseCharacterStyleCode() {
    SetTagText(u"@");
    // ReadTextUntil returns the character it stopped at and leaves the text before it in marked_.
    const int32_t t = ReadTextUntil(u":>\r");
    // A copy is needed because the next ReadTextUntil may overwrite marked_. Text between the
    // colon and ">" is read but not used: "@Body:Base>" applies Body.
    const std::u16string name = marked_;
    if (t == ':') {
        const int32_t end = ReadTextUntil(u">\r");
        if (end != '>') {
            LineOrInputEnd(end);
            return;
        }
    } else if (t != '>') {
        LineOrInputEnd(t);
        return;
    }
    // The ">" has been consumed, so the state changes before the name is checked; the error return
    // below then still leaves the reader in the text.
    lexerState_ = kInText;
    if (name.size() > static_cast<std::size_t>(kMaxStyleNameUnits)) {
        SetError(kTagErrStyleNameTooLong);
        return;
    }
    ZuCharacterAttributeMgr& character = attributes_.CharacterHalf();
    // The current part is flattened, while the base part moves to the normal character style
    // without overrides. Later "$" values thus come from that style and no longer from the one
    // named before.
    const auto flattenToDefault = [&] {
        character.FlattenStyle(nullptr);
        (void)base_.CharacterHalf().ApplyStyle(character.GetNormalCharacterStyle());
        base_.CharacterHalf().ClearOverrides();
    };
    // Folds only the ASCII letters of the name, so the text to compare with must be given in upper
    // case: "$p" matches "$P".
    const auto equalsNoCase = [&](std::u16string_view text) {
        if (name.size() != text.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char16_t a = name[i];
            if (a >= 'a' && a <= 'z') a = static_cast<char16_t>(a - 32);
            if (a != text[i]) return false;
        }
        return true;
    };
    if (name.empty()) {
        flattenToDefault();
    } else if (name == u"$") {
        // Overrides are cleared only after the style has been applied, and the base is refreshed
        // last so that it reflects the final state. On failure the attributes keep their overrides
        // and an event carries the style name instead.
        if (character.ApplyStyle(character.GetNormalCharacterStyle())) {
            character.ClearOverrides();
            UpdateCharacterBase();
        } else {
            characterStyle_.SetName(u"Normal");
            event_ = Event::kUnknownCharacterStyle;
        }
    } else if (equalsNoCase(u"$P")) {
        ZuParagraphAttributeMgr& paragraph = attributes_.ParagraphHalf();
        // A paragraph in the document's default paragraph style is treated like an empty name; any
        // other one supplies the character style that belongs to it.
        if (paragraph.GetStyle() == document_.GetDefaultParagraphStyle()) {
            flattenToDefault();
        } else {
            (void)character.ApplyStyle(paragraph.GetCharacterStyleForParagraph());
            character.ClearOverrides();
            UpdateCharacterBase();
        }
    } else {
        // A name missing from the document gives both an error and the event. A style that exists
        // but cannot be applied gives the event alone. In both cases characterStyle_ carries the
        // name for whoever handles the event.
        if (document_.FindCharacterStyle(name.data(), name.size()) == kInvalidUID) {
            SetError(kTagErrStyleNotInDocument);
            characterStyle_.SetName(name);
            event_ = Event::kUnknownCharacterStyle;
        } else if (character.SetCharacterStyleByName(name.data(), name.size())) {
            character.ClearOverrides();
            UpdateCharacterBase();
        } else {
            characterStyle_.SetName(name);
            event_ = Event::kUnknownCharacterStyle;
        }
    }
    // The agent is told only when no event is pending, because with an unknown style the
    // attributes are not yet settled.
    if (event_ == Event::kNone && agent_ != nullptr) (void)agent_->CharacterAttributesChanged(attributes_);
}

void TivraScanner::ParseApplyBaseCode() {
    SetTagText(u"a");
    const int32_t c = GetCode();
    if (c != '$') {
        if (c < 0 || c == kReturn) {
            LineOrInputEnd(c);
            return;
        }
        // The character is put back, so a ">" here is read again and ends the tag in the usual
        // way.
        UngetCode();
        SetError(kTagErrMalformedTag);
        return;
    }
    K2AttributeSetMgr& target = CharacterTarget();
    // Kept because both forms replace the target's contents: "a$$" passes it on with the base's
    // overrides, and "a$" restores it after the implied attributes are written. Only the overrides
    // are meant to change.
    const UID style = target.GetStyle();
    if (GetCode() == '$') {
        SetTagText(u"a$$");
        target.Assign(style, CharacterBase().GetOverrides());
        return;
    }
    UngetCode();
    SetTagText(u"a$");
    base_.ParagraphHalf().SetImpliedCharacterAttributes(target);
    // Must follow SetImpliedCharacterAttributes, so that the target ends with the style it had
    // before the code.
    target.SetStyle(style);
}

// ---- OpenType features ----

void TivraScanner::HandleOpenType(int32_t element, int32_t subElement) {
    // Works as the callback of ParseArgumentList. Element -4 resets the state, the elements of the
    // list gather features in it, and -3 applies them, so the reset must come first and -3 last.
    OpenTypeState& s = openType_;
    if (element == -4) {
        s.given.Clear();
        s.base.Clear();
        s.fromBase = false;
        return;
    }
    K2AttributeSetMgr& target = CharacterTarget();
    if (element == -3) {
        // Without a "$" the listed features are toggled against those the target has now; an empty
        // list changes nothing.
        if (!s.fromBase) {
            if (s.given.IsEmpty()) return;
            ZuOpenTypeFeatureList current;
            (void)target.GetOpenTypeFeatures(current);
            current.ToggleFrom(&s.given);
            CheckSet(target.SetOpenTypeFeatures(&current));
            return;
        }
        // A "$" with no features removes all the features that the target reports.
        if (s.given.IsEmpty()) {
            ZuOpenTypeFeatureList all;
            (void)target.GetOpenTypeFeatures(all);
            target.RemoveOpenTypeFeatures(&all);
            return;
        }
        // Only the listed features go back to the base. If two are listed and the base has one of
        // them, both are removed and that one is set again.
        target.RemoveOpenTypeFeatures(&s.given);
        s.base.RestrictTo(s.given);
        CheckSet(target.SetOpenTypeFeatures(&s.base));
        return;
    }
    // Nested elements are ignored; only whole list elements name features.
    if (subElement >= 0) return;
    std::u16string_view text = plain_;
    if (element == 0 && !text.empty() && text[0] == '$') {
        const bool character = text.size() > 1 && text[1] == '$';
        // In a character style definition there is no paragraph target: the character base
        // part is the base there too.
        K2AttributeSetMgr& base =
            character || definitionMode_ == kModeCharacterStyle ? CharacterBase() : ParagraphTarget();
        (void)base.GetOpenTypeFeatures(s.base);
        s.fromBase = true;
        // A short first element only selects the base. One of seven units, such as "$$" and five
        // more, also yields its last five as a feature.
        if (text.size() < 7) return;
        text = text.substr(text.size() - 5);
    }
    // Later elements are cut to their last five units too, and an element that gives no feature is
    // dropped without an error.
    if (text.size() > 5 && element > 0) text = text.substr(text.size() - 5);
    const ZuOpenTypeFeature feature = ZuOpenTypeFeature::FromTagText(text.data(), text.size(), true);
    if (!feature.IsNull()) s.given.Add(feature);
}

void TivraScanner::ParseOpenTypeCode() {
    SetTagText(u"o");
    const int32_t c = GetCode();
    // Without a list the code does nothing, and the character goes back to be read as the next
    // code.
    if (c != '(') {
        UngetCode();
        return;
    }
    // The "(" goes back as well, because ParseArgumentList reads the opening sign itself.
    UngetCode();
    (void)ParseArgumentList(&TivraScanner::HandleOpenType, '(', ')', ',', false);
}

// ---- Header ----

void TivraScanner::ParseHeaderCode(int32_t c) {
    if (c == 'v') {
        SetTagText(u"v");
        if (ReadNumberArgument() == Arg::kError) return;
        double value = version_;
        // The old version stays if no value is set. The result matters later: ParseSizeCode
        // reverses the sign of plain "b" for versions of 0 or less.
        if (ParseRealArgument(value, kArgUnitless, 0, 10000) == Value::kSet) version_ = value;
        definitionMode_ = kModeHeaderLine;
        return;
    }
    SetTagText(u"e");
    const int32_t d = GetCode();
    if (d >= '0' && d <= '9') {
        // Only one digit is taken, so '8' gives 8 and a further digit stays in the input. The code
        // must be stored before ReDecodeInput runs, so that the input is decoded by the new one.
        encodingCode_ = d - '0';
        ReDecodeInput();
    } else {
        UngetCode();
    }
    // Header mode is entered even when no digit was given, and from here on codes act on the
    // current text parts.
    definitionMode_ = kModeHeaderLine;
}
