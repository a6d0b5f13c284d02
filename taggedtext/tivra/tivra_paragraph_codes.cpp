// The Tivra reader's paragraph codes, those that begin with "*": alignment, keep with next,
// and the lists of spacing ("*p"), tab stops ("*t"), drop caps ("*d"), keep together ("*kt")
// and rules above and below ("*ra", "*rb"), each read by its list handler.
//
// A list handler is called with (-4, -1) before the list, (element, -1) for each element that
// the list reader hands over (numbered from 0), (-1, -1) for a single value given instead of
// a list, and (-3, -1) at the end, even after an error.
#include <cmath>

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/tab_stops.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"

namespace {
// Code of the carriage return that ends a line; ParseParagraphCode compares it with the unit that
// follows the "*".
constexpr int32_t kReturn = 0x0D;

// The attribute classes of one paragraph rule. HandleRule picks one of the two constants below by
// the below flag and then runs the same code for both rules, so the fields must stay in the same
// order in both initialisers.
struct RuleClasses {
    ClassID on, width, type, color, tint, left, right, offset, mode;
};
constexpr RuleClasses kRuleAbove{kTextAttrRuleAboveOnBoss,     kTextAttrRuleAboveWidthBoss,
                                 kTextAttrRuleAboveTypeBoss,   kTextAttrRuleAboveColorBoss,
                                 kTextAttrRuleAboveTintBoss,   kTextAttrRuleAboveLeftIndentBoss,
                                 kTextAttrRuleAboveRightIndentBoss, kTextAttrRuleAboveOffsetBoss,
                                 kTextAttrRuleAboveModeBoss};
constexpr RuleClasses kRuleBelow{kTextAttrRuleBelowOnBoss,     kTextAttrRuleBelowWidthBoss,
                                 kTextAttrRuleBelowTypeBoss,   kTextAttrRuleBelowColorBoss,
                                 kTextAttrRuleBelowTintBoss,   kTextAttrRuleBelowLeftIndentBoss,
                                 kTextAttrRuleBelowRightIndentBoss, kTextAttrRuleBelowOffsetBoss,
                                 kTextAttrRuleBelowModeBoss};

// Rule elements, after the version's shift.
enum RuleElement : int32_t {
    // The values double as indexes into byElement and as bit numbers in RuleState::removed, so
    // they have to stay 0 to 7 and in step with that array.
    kRuleWidth = 0,
    kRuleType = 1,
    kRuleColor = 2,
    kRuleTint = 3,
    // A place that is present only in lists from version 7 on. Its value is parsed and then
    // dropped, and it has no attribute class.
    kRuleUnused = 4,
    kRuleLeft = 5,
    kRuleRight = 6,
    kRuleOffset = 7,
};
}  // namespace

// Gives the target the value that the base holds for this class. When the base holds none, the
// target's own value is removed instead, so an earlier setting cannot survive a "$".
void TivraScanner::SetRealFromBase(K2AttributeSetMgr& target, K2AttributeSetMgr& base, ClassID cls) {
    double value = 0;
    if (base.GetRealAttribute(cls, value)) CheckSet(target.SetRealAttribute(cls, value));
    else target.RemoveAttribute(cls);
}

// Reads what follows "*" and dispatches on it: first the ten alignment letters, which are
// capitals, then the lower-case codes. SetTagText is called again as more of the code becomes
// known, so an error names the code as far as it has been read.
void TivraScanner::ParseParagraphCode() {
    SetTagText(u"*...");
    if (definitionMode_ == kModeCharacterStyle) SetError(kTagErrParagraphElementInCharacterStyle);
    K2AttributeSetMgr& target = ParagraphTarget();
    const int32_t c = GetCode();
    // A "*" at the end of the line or of the input is no code; the unit read goes to
    // LineOrInputEnd, which deals with both cases.
    if (c < 0 || c == kReturn) {
        LineOrInputEnd(c);
        return;
    }
    // The position of a letter is the alignment value that gets stored: "L" gives 0, "C" gives 1,
    // "J" gives 4, "O" gives 9. Reordering the letters would change what existing files mean. The
    // loop stops at 10, before the terminating zero, so a zero unit cannot match.
    static constexpr char16_t kAlignments[] = u"LCRFJNGAIO";
    for (int32_t i = 0; i < 10; ++i) {
        if (kAlignments[i] != c) continue;
        const char16_t text[3] = {u'*', kAlignments[i], 0};
        SetTagText(text);
        if (c == 'A') {
            const int32_t d = GetCode();
            // Above version 7, "*A" followed by one of these letters is a code of two letters that
            // is consumed without setting an alignment. In older versions, or before another
            // letter, the unit is put back and "*A" alone sets value 7.
            if (version_ > 7 && (d == 'B' || d == 'C' || d == 'L' || d == 'M' || d == 'O' || d == 'T')) return;
            UngetCode();
        }
        CheckSet(target.SetEnumAttribute(kTextAttrAlignmentBoss, i));
        return;
    }
    switch (c) {
        case 'k': {
            const int32_t d = GetCode();
            if (d == 'n') {
                SetTagText(u"*kn");
                int32_t lines = 0;
                // The attribute is written only when an integer from 0 to 5 was read; other
                // results leave the target as it was.
                if (ReadIntegerArgument(lines, 0, 0, 5) == Value::kSet) {
                    CheckSet(target.SetInt16Attribute(kTextAttrKeepWithNextBoss, lines));
                }
                return;
            }
            if (d == 't') {
                SetTagText(u"*kt");
                (void)ParseArgumentList(&TivraScanner::HandleKeepTogether, '(', ')', ',', true);
                return;
            }
            UnknownCodeAfter(u"*k...", d);
            return;
        }
        // These three codes take an argument that is read past and discarded; no attribute
        // changes.
        case 'h':
        case 's':
        case 'm': {
            const char16_t text[3] = {u'*', static_cast<char16_t>(c), 0};
            SetTagText(text);
            (void)ReadStringArgument();
            return;
        }
        case 'p':
            SetTagText(u"*p");
            (void)ParseArgumentList(&TivraScanner::HandleSpacing, '(', ')', ',', false);
            return;
        case 't':
            SetTagText(u"*t");
            (void)ParseArgumentList(&TivraScanner::HandleTabStops, '(', ')', ',', false);
            return;
        case 'd':
            SetTagText(u"*d");
            (void)ParseArgumentList(&TivraScanner::HandleDropCap, '(', ')', ',', true);
            return;
        case 'r': {
            const int32_t d = GetCode();
            if (d == 'a' || d == 'b') {
                SetTagText(d == 'a' ? u"*ra" : u"*rb");
                // Must be set before the list is read: HandleRule chooses its classes from this
                // flag on every call, and its reset at (-4, -1) carries the flag over.
                rule_.below = d == 'b';
                (void)ParseArgumentList(&TivraScanner::HandleRule, '(', ')', ',', true);
                return;
            }
            UnknownCodeAfter(u"*r...", d);
            return;
        }
        default:
            UnknownCode(c);
            return;
    }
}

// ---- "*p": indents, leading, spacing, grid, language ----

void TivraScanner::HandleSpacing(int32_t element, int32_t subElement) {
    // Unlike the other list handlers here, this one writes each element to the target as it
    // arrives, so values set before an error stay set. Only the first line indent is looked at
    // again at the end of the list.
    K2AttributeSetMgr& target = ParagraphTarget();
    static constexpr ClassID kRemovable[] = {kTextAttrLeftIndentBoss, kTextAttrFirstLineIndentBoss,
                                             kTextAttrRightIndentBoss, kTextAttrLeadingBoss,
                                             kTextAttrSpaceBeforeBoss, kTextAttrSpaceAfterBoss,
                                             kTextAttrGridAlignmentBoss, kTextAttrLanguageBoss};
    if (element == -4) {
        spacing_ = SpacingState{};
        return;
    }
    if (element == -3) {
        // The check waits for the end of the list because it needs the final value of both
        // indents, and it runs when either was given. With a left indent of 12 and a first line
        // indent of -36 left from before, a list that gives only the left indent still has to
        // correct the first line to -12.
        if (!spacing_.leftGiven && !spacing_.firstGiven) return;
        // A first line never starts left of the paragraph's own left edge.
        double left = 0, first = 0;
        (void)target.GetRealAttribute(kTextAttrLeftIndentBoss, left);
        if (target.GetRealAttribute(kTextAttrFirstLineIndentBoss, first) && first < -left) {
            CheckSet(target.SetRealAttribute(kTextAttrFirstLineIndentBoss, -left));
        }
        return;
    }
    if (element == -1) {
        // A lone "$" takes the eight attributes of the list off the target. Another single value
        // is ignored without an error.
        if (plain_ == u"$") {
            for (ClassID cls : kRemovable) target.RemoveAttribute(cls);
        }
        return;
    }
    // Parts of a nested list and elements after the eighth are ignored.
    if (subElement >= 0 || element > 7) return;
    const double maxWidth = GetMaxLayoutWidth();
    const bool style = plain_ == u"$";
    switch (element) {
        case 0:
        case 1:
        case 2:
        case 4:
        case 5: {
            // Indexed by element. Place 3 is only a filler, since leading has its own case below.
            static constexpr ClassID kClasses[] = {kTextAttrLeftIndentBoss, kTextAttrFirstLineIndentBoss,
                                                   kTextAttrRightIndentBoss, kInvalidClass,
                                                   kTextAttrSpaceBeforeBoss, kTextAttrSpaceAfterBoss};
            const ClassID cls = kClasses[element];
            // Noted even when the value turns out to be "$" or does not parse, so that the check
            // at the end of the list runs in those cases too.
            if (element == 0) spacing_.leftGiven = true;
            if (element == 1) spacing_.firstGiven = true;
            if (style) {
                SetRealFromBase(target, ParagraphBase(), cls);
                return;
            }
            // Only the first line indent may be negative. The three indents are bounded by the
            // layout width, the space before and after by 1080.
            const double minimum = element == 1 ? -maxWidth : 0;
            const double maximum = element <= 2 ? maxWidth : 1080;
            // The present value is loaded first, because kArgRelative lets the argument count from
            // it.
            double value = 0;
            (void)target.GetRealAttribute(cls, value);
            if (ParseRealArgument(value, kArgRelative, minimum, maximum) == Value::kSet) {
                CheckSet(target.SetRealAttribute(cls, value));
            }
            return;
        }
        case 3: {
            if (style) {
                CheckSet(target.SetLeading(0, false));
                return;
            }
            // A sign makes the leading relative: "+2" is stored as 2 with the relative flag, "-2"
            // as -2 with the flag, and "2" as an absolute 2. Only the relative form may be
            // negative.
            const bool relative = !plain_.empty() && (plain_[0] == '+' || plain_[0] == '-');
            // The plus sign is cut from plain_ for the number parser, and the copy puts the
            // argument back as it was read.
            std::u16string text = plain_;
            if (!plain_.empty() && plain_[0] == '+') plain_.erase(0, 1);
            double value = 0;
            const Value v = relative ? ParseRealArgument(value, 0, -1080, 1080) : ParseRealArgument(value, 0, 0, 1080);
            plain_ = text;
            if (v == Value::kSet) CheckSet(target.SetLeading(value, relative));
            return;
        }
        case 6:
            if (style) target.RemoveAttribute(kTextAttrGridAlignmentBoss);
            // Only a capital "G" aligns: the writer's "g" turns it off.
            else CheckSet(target.SetOnOffAttribute(kTextAttrGridAlignmentBoss, plain_ == u"G" ? 1 : 0));
            return;
        case 7: {
            UID language = kInvalidUID;
            // The built-in names are tried before the document's own languages and without regard
            // to case, so "danish" and "Danois" both lead to language code 9.
            if (!ParseLanguageName(language, plain_, document_)) {
                SetError(kTagErrNoSuchLanguage);
                return;
            }
            (void)target.SetLanguageUID(language);
            return;
        }
        default: return;
    }
}

// ---- "*t": tab stops in triples of position, alignment and leader ----

void TivraScanner::HandleTabStops(int32_t element, int32_t subElement) {
    // Collects the stops in a table of its own and writes it to the target only at the end and
    // without an error, so a faulty list leaves the old tab stops in place.
    TabState& s = tabs_;
    K2AttributeSetMgr& target = ParagraphTarget();
    if (element == -4) {
        s.table.clear();
        s.stop = TabStop();
        s.hasStop = false;
        s.single = false;
        s.remove = false;
        s.triple = 0;
        return;
    }
    if (element == -3) {
        if (error_ != 0) return;
        if (s.remove) {
            target.RemoveAttribute(kTextAttrTabStopsBoss);
            return;
        }
        // The last stop has no following triple to push it into the table, so it is inserted here.
        if (s.hasStop) s.table.Insert(s.stop);
        // An empty table is written only when a single "0" asked for it, which clears the stops;
        // an empty list changes nothing.
        if (s.single || !s.table.empty()) CheckSet(target.SetTabStopsAttribute(kTextAttrTabStopsBoss, &s.table));
        return;
    }
    if (element == -1) {
        if (plain_ == u"$") s.remove = true;
        else if (plain_ == u"0") s.single = true;  // an empty table
        else SetError(kTagErrValueOutOfRange);
        return;
    }
    if (subElement >= 0) return;
    // Elements 0 to 2 belong to the first stop, 3 to 5 to the second. Element 4, for example, is
    // the alignment of the second stop. When the triple changes, the finished stop goes into the
    // table and a fresh one is started, so nothing carries over between stops.
    const int32_t triple = element / 3;
    if (triple != s.triple) {
        if (s.hasStop) s.table.Insert(s.stop);
        s.stop = TabStop();
        s.triple = triple;
    }
    s.hasStop = true;
    switch (element % 3) {
        case 0: {
            double position = 0;
            if (ParseRealArgument(position, 0, 0, GetMaxLayoutWidth()) != Value::kSet) return;
            // Files up to version 1.7 get at least 0.1, so a stop at 0 moves to 0.1; later
            // versions keep the 0.
            if (version_ <= 1.7 && position < 0.1) position = 0.1;
            s.stop.SetPosition(position);
            return;
        }
        case 1: {
            // A quoted alignment is the character to align to, an unquoted one is a code from 0 to
            // 5. A quoted control character or empty string falls through to the code branch.
            if (quoted_ && !plain_.empty() && plain_[0] >= 0x20) {
                const char16_t c = plain_[0];
                // Up to version 1.5 a quoted "." or "," stands for the alignment codes 4 and 5 and
                // not for a free character.
                if (version_ <= 1.5 && (c == '.' || c == ',')) {
                    SetTabAlignCode(s.stop, c == '.' ? 4 : 5);
                    return;
                }
                s.stop.SetAlignment(TabStop::kTabAlignChar);
                s.stop.SetAlignToChar(c);
                (void)IDThreading::PublicThreadLocalStorageSet(TabStop::tl_DefaultAlignChar,
                                                               reinterpret_cast<void*>(static_cast<uintptr_t>(c)));
                return;
            }
            int32_t code = 0;
            if (ParseIntegerArgument(code, kArgRangeError, 0, 5) != Value::kSet) return;
            // Code 3 is accepted but handed on as 0, so it gives the same alignment as 0.
            SetTabAlignCode(s.stop, code == 3 ? 0 : code);
            return;
        }
        default: {
            const std::u16string& t = plain_;
            // The accepted forms are told apart by length and first digit: "." and "1." and "1.."
            // all give the leader ".", while "2ab" gives the pair a and b. "1ab" is an error
            // because its two characters differ.
            if (t.size() == 1) {
                SetTabLeader(s.stop, t[0], 0);
            } else if (t.size() == 2 && t[0] == '1') {
                SetTabLeader(s.stop, t[1], 0);
            } else if (t.size() == 3 && t[0] == '1' && t[1] == t[2]) {
                // The writer's form: the character twice.
                SetTabLeader(s.stop, t[1], 0);
            } else if (t.size() == 3 && t[0] == '2') {
                SetTabLeader(s.stop, t[1], t[2]);
            } else {
                SetError(kTagErrMalformedTabLeader);
            }
            return;
        }
    }
}

// ---- "*d": drop caps ----

void TivraScanner::HandleDropCap(int32_t element, int32_t subElement) {
    // Gathers both values in dropCap_ and writes them at the end of the list, so after an error
    // the target keeps its old drop cap.
    DropCapState& s = dropCap_;
    K2AttributeSetMgr& target = ParagraphTarget();
    if (element == -4) {
        s = DropCapState{};
        return;
    }
    if (element == -3) {
        if (error_ != 0) return;
        // A "$" outranks a number. It copies the base's value, or removes the target's own when
        // the base has none; the line count below follows the same order.
        if (s.charactersBase) {
            int16_t base = 0;
            if (ParagraphBase().GetInt16Attribute(kTextAttrDropCapCharsBoss, base)) {
                CheckSet(target.SetInt16Attribute(kTextAttrDropCapCharsBoss, base));
            } else {
                target.RemoveAttribute(kTextAttrDropCapCharsBoss);
            }
        } else if (s.charactersSet) {
            CheckSet(target.SetInt16Attribute(kTextAttrDropCapCharsBoss, s.characters));
        }
        if (s.linesBase) {
            int16_t base = 0;
            if (ParagraphBase().GetInt16Attribute(kTextAttrDropCapLinesBoss, base)) {
                CheckSet(target.SetInt16Attribute(kTextAttrDropCapLinesBoss, base));
            } else {
                target.RemoveAttribute(kTextAttrDropCapLinesBoss);
            }
        } else if (s.linesSet) {
            CheckSet(target.SetInt16Attribute(kTextAttrDropCapLinesBoss, s.lines));
        }
        return;
    }
    if (subElement >= 0 || element > 1) return;
    if (element == -1) {
        if (plain_ == u"$") {
            s.charactersBase = s.linesBase = true;
            return;
        }
        int32_t lines = 0;
        if (ParseIntegerArgument(lines, 0, 0, 25) != Value::kSet) return;
        s.lines = lines;
        // A single number gives the lines and implies the characters: "3" means one character over
        // three lines, and "0" means no characters, which turns the drop cap off.
        s.characters = lines == 0 ? 0 : 1;
        return;
    }
    bool& set = element == 0 ? s.charactersSet : s.linesSet;
    if (plain_.empty()) {
        // An empty element withdraws its value, so the end of the list leaves that attribute as it
        // is in the target.
        set = false;
        return;
    }
    if (plain_ == u"$") {
        (element == 0 ? s.charactersBase : s.linesBase) = true;
        return;
    }
    int32_t value = 0;
    if (element == 0) {
        if (ParseIntegerArgument(value, 0, 1, 150) == Value::kSet) s.characters = value;
    } else if (ParseIntegerArgument(value, 0, 0, 25) == Value::kSet) {
        s.lines = value;
    }
}

// ---- "*kt": keep together ----

void TivraScanner::HandleKeepTogether(int32_t element, int32_t subElement) {
    // Collects the settings in keep_ and applies them at the end of the list, so an error leaves
    // the target untouched.
    KeepState& s = keep_;
    K2AttributeSetMgr& target = ParagraphTarget();
    if (element == -4) {
        s = KeepState{};
        return;
    }
    if (element == -3) {
        if (error_ != 0) return;
        if (s.removeAll) {
            for (ClassID cls : {kTextAttrKeepLinesBoss, kTextAttrKeepAllLinesBoss, kTextAttrKeepFirstLinesBoss,
                                kTextAttrKeepLastLinesBoss}) {
                target.RemoveAttribute(cls);
            }
            return;
        }
        CheckSet(target.SetBoolAttribute(kTextAttrKeepLinesBoss, s.keep));
        CheckSet(target.SetBoolAttribute(kTextAttrKeepAllLinesBoss, s.all));
        // Writes one of the two line counts: the base's value when "$" was given, otherwise the
        // number, and nothing at all when the element was empty.
        const auto count = [&](ClassID cls, bool given, bool base, int32_t value) {
            if (base) {
                int16_t b = 0;
                if (ParagraphBase().GetInt16Attribute(cls, b)) CheckSet(target.SetInt16Attribute(cls, b));
                else target.RemoveAttribute(cls);
            } else if (given) {
                CheckSet(target.SetInt16Attribute(cls, value));
            }
        };
        count(kTextAttrKeepFirstLinesBoss, s.startGiven, s.startBase, s.start);
        count(kTextAttrKeepLastLinesBoss, s.endGiven, s.endBase, s.end);
        return;
    }
    if (subElement >= 0 || element > 1) return;
    // A single value is "A" for all lines, "$" to remove the four attributes, or "0" to switch
    // keeping off; anything else is out of range.
    if (element == -1) {
        if (ArgumentIsLetter('A')) s.all = true;
        else if (plain_ == u"$") s.removeAll = true;
        else if (plain_ == u"0") s.keep = false;
        else SetError(kTagErrValueOutOfRange);
        return;
    }
    if (plain_.empty()) {
        (element == 0 ? s.startGiven : s.endGiven) = false;
        return;
    }
    if (plain_ == u"$") {
        (element == 0 ? s.startBase : s.endBase) = true;
        return;
    }
    // "A" is accepted only in the first place. In the second it reaches the integer parser like
    // other text.
    if (element == 0 && ArgumentIsLetter('A')) {
        s.all = true;
        return;
    }
    int32_t value = 0;
    if (ParseIntegerArgument(value, 0, 1, 50) != Value::kSet) return;
    (element == 0 ? s.start : s.end) = value;
}

// ---- "*ra", "*rb": rules ----

void TivraScanner::HandleRule(int32_t element, int32_t subElement) {
    // Numbers and names are gathered in rule_ and written at the end of the list; a "$" element,
    // however, writes the base's value to the target as soon as it is read.
    RuleState& s = rule_;
    const RuleClasses& k = s.below ? kRuleBelow : kRuleAbove;
    K2AttributeSetMgr& target = ParagraphTarget();
    const ClassID byElement[8] = {k.width, k.type, k.color, k.tint, kInvalidClass, k.left, k.right, k.offset};
    if (element == -4) {
        // The reset would lose which rule is being read, so the flag is saved around it.
        const bool below = s.below;
        s = RuleState{};
        s.below = below;
        // Starting values for elements left empty: stroke type 0 is "solid" and colour 2 is
        // "Black" in the name tables.
        s.stroke.SetIndex(0);
        s.color.SetIndex(2);
        return;
    }
    if (element == -3) {
        if (error_ != 0) return;
        if (s.removeAll) {
            for (ClassID cls : {k.on, k.width, k.type, k.color, k.tint, k.left, k.right, k.offset, k.mode}) {
                target.RemoveAttribute(cls);
            }
            return;
        }
        CheckSet(target.SetBoolAttribute(k.on, !s.off));
        // Switching a rule off writes only its on attribute; the width, colour and other settings
        // stay in the target.
        if (s.off) return;
        const auto set = [&](int32_t e, bool ok) {
            if ((s.removed & (1u << e)) != 0) return;
            CheckSet(ok);
        };
        set(kRuleWidth, target.SetRealAttribute(k.width, s.width));
        // Skipped when "$" was given for the type, because the base's value is already in the
        // target. The colour is tested in the same way, and a colour that cannot be set is
        // reported as unknown.
        if ((s.removed & (1u << kRuleType)) == 0) CheckSet(target.SetStrokeTypeAttribute(k.type, &s.stroke));
        if ((s.removed & (1u << kRuleColor)) == 0 && !target.SetColorAttribute(k.color, &s.color)) {
            SetError(kTagErrNoSuchColor);
        }
        set(kRuleTint, target.SetPercentAttribute(k.tint, s.tint));
        set(kRuleLeft, target.SetRealAttribute(k.left, s.left));
        set(kRuleRight, target.SetRealAttribute(k.right, s.right));
        set(kRuleOffset, target.SetRealAttribute(k.offset, s.offset));
        CheckSet(target.SetTwoStateAttribute(k.mode, s.widthMode ? 1 : 0));
        return;
    }
    if (element == -1) {
        if (plain_ == u"$") s.removeAll = true;
        else if (plain_ == u"0") s.off = true;
        else SetError(kTagErrValueOutOfRange);
        return;
    }
    if (subElement >= 0) return;
    int32_t e = element;
    // Lists before version 7 have no fifth place for the unused value, so from there on the
    // numbers move up by one: element 4 of such a list is the left indent, 5, and element 6 is the
    // offset, 7.
    if (version_ < 7 && e >= kRuleUnused) ++e;
    if (e > kRuleOffset || plain_.empty()) return;
    if (plain_ == u"$") {
        bool on = false;
        // "$" asks for the base's rule settings, which count only when the base has this rule
        // switched on; otherwise there is no default to take and the list fails.
        if (!ParagraphBase().GetBoolAttribute(k.on, on) || !on) {
            SetError(kTagErrNoDefaultValue);
            return;
        }
        // Accepted but without effect, since this place has no class to copy.
        if (e == kRuleUnused) return;
        s.removed |= 1u << e;
        const ClassID cls = byElement[e];
        if (e == kRuleType) {
            ZuStrokeSpec base;
            if (ParagraphBase().GetStrokeTypeAttribute(cls, base)) CheckSet(target.SetStrokeTypeAttribute(cls, &base));
            else target.RemoveAttribute(cls);
        } else if (e == kRuleColor) {
            UID base = kInvalidUID;
            if (ParagraphBase().GetUIDAttribute(cls, base)) CheckSet(target.SetUIDAttribute(cls, base));
            else target.RemoveAttribute(cls);
        } else {
            SetRealFromBase(target, ParagraphBase(), cls);
        }
        return;
    }
    const double maxWidth = GetMaxLayoutWidth();
    switch (e) {
        case kRuleWidth: (void)ParseRealArgument(s.width, 0, 0, 1080); return;
        case kRuleType: {
            if (quoted_) {
                if (!ParseStrokeName(plain_, s.stroke)) SetError(kTagErrNoSuchLineStyle);
                return;
            }
            int32_t type = 0;
            if (ParseIntegerArgument(type, kArgRangeError, 0, 255) != Value::kSet) return;
            // The types 128 to 133 are other numbers for 5 to 10: 128 becomes 5, "double", and 133
            // becomes 10, "triple". What is still above 10 after this, such as 11 or 134, is an
            // error.
            if (type >= 128 && type <= 133) type -= 123;
            if (type > 10) {
                SetError(kTagErrNoSuchLineStyle);
                return;
            }
            s.stroke = ZuStrokeSpec{};
            s.stroke.SetIndex(type);
            return;
        }
        case kRuleColor:
            // Only an unquoted T selects index 11. A quoted one goes through ParseColorName like
            // other names and can match a swatch called T.
            if (!quoted_ && ArgumentIsLetter('T')) {
                s.color.SetIndex(11);
            } else if (!ParseColorName(plain_, s.color)) {
                SetError(kTagErrNoSuchColor);
            }
            return;
        case kRuleTint: (void)ParseRealArgument(s.tint, kArgPercent, 0, 1); return;
        case kRuleUnused: {
            double ignored = 0;
            (void)ParseRealArgument(ignored, kArgPercent, 0, 1);
            return;
        }
        case kRuleLeft:
        case kRuleRight: {
            // A leading T on the left indent sets the width mode that is written to the mode
            // attribute at the end. It is cut from both strings before the number is parsed, so
            // "T12" gives the mode and a left indent of 12. The right indent takes no such letter.
            if (e == kRuleLeft && !plain_.empty() && (plain_[0] == 'T' || plain_[0] == 't')) {
                s.widthMode = true;
                plain_.erase(0, 1);
                marked_.erase(0, 1);
            }
            (void)ParseRealArgument(e == kRuleLeft ? s.left : s.right, 0, 0, maxWidth);
            return;
        }
        default: {
            // With a percent sign the offset is limited to 0 to 1 as a fraction; without one it is
            // a plain distance and may go down to -540.
            if (!plain_.empty() && plain_.back() == '%') {
                // A percentage of the line: handed on as the fraction.
                plain_.pop_back();
                (void)ParseRealArgument(s.offset, kArgPercent, 0, 1);
                return;
            }
            (void)ParseRealArgument(s.offset, 0, -540, 1080);
            return;
        }
    }
}
