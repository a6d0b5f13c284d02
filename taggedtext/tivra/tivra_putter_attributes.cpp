// The Tivra writer's attribute codes: the character codes and the paragraph codes that take a
// reader from the previous attributes to the current ones, in the order the reader's codes are
// listed in tivra_codes.cpp and tivra_paragraph_codes.cpp.
//
// A code with a value is written when the current set has one and the previous set has none or
// another; a character code whose value went away becomes "code$" (back to the style's value);
// without a previous set every value the current set (or, for character codes, the paragraph
// base) has is written. Numbers are compared exactly.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>
#include <string>

#include "framework/document/zu_document.h"
#include "framework/story/tab_stops.h"
#include "framework/story/text_faces.h"
#include "taggedtext/tivra/tivra_putter.h"

namespace {

constexpr ServiceID kKerningService{0x202};
// Sentinel tested by exact equality in KerningOf and again when "k" is written. Kerning with this
// value is written as a quoted method name instead of a number.
constexpr double kAutomaticKerning = -10000;
// Sentinel compared exactly with the stored leading. The character code "&L" spells it "a", while
// the paragraph list "*p" spells it "$", so the two writers can't share one helper as they stand.
constexpr double kAutomaticLeading = -1;
// Stored leading from this value on is relative leading, offset by kRelativeLeadingOffset.
constexpr double kRelativeLeadingFloor = 2840;
// Subtracted from a stored value at or above the floor to get the signed amount: 3922 gives 2 and
// is written "+2", 3915 gives -5, and the floor 2840 itself gives -1080.
constexpr double kRelativeLeadingOffset = 3920;

// These readers turn the set's "found or not" result into an optional, so that an attribute that
// is absent stays distinct from one that is present with the value 0. The writers depend on that
// difference to choose between a reset, a value and nothing.
std::optional<double> Real(const K2AttributeSetMgr& set, ClassID cls) {
    double value = 0;
    if (!set.GetRealAttribute(cls, value)) return std::nullopt;
    return value;
}

// The set holds a fraction and the codes want 0 to 100, so 0.25 becomes 25. Current and previous
// values are both scaled here, which keeps their exact comparison meaningful.
std::optional<double> Percent(const K2AttributeSetMgr& set, ClassID cls) {
    double value = 0;
    if (!set.GetPercentAttribute(cls, value)) return std::nullopt;
    return value * 100;
}

std::optional<int32_t> Bool(const K2AttributeSetMgr& set, ClassID cls) {
    bool value = false;
    if (!set.GetBoolAttribute(cls, value)) return std::nullopt;
    return value ? 1 : 0;
}

std::optional<int32_t> Int16(const K2AttributeSetMgr& set, ClassID cls) {
    int16_t value = 0;
    if (!set.GetInt16Attribute(cls, value)) return std::nullopt;
    return value;
}

std::optional<int32_t> Enum(const K2AttributeSetMgr& set, ClassID cls) {
    int32_t value = 0;
    if (!set.GetEnumAttribute(cls, value)) return std::nullopt;
    return value;
}

std::optional<UID> Uid(const K2AttributeSetMgr& set, ClassID cls) {
    UID value = kInvalidUID;
    if (!set.GetUIDAttribute(cls, value)) return std::nullopt;
    return value;
}

// Kerning with its method: automatic kerning names the method.
struct Kerning {
    double value = 0;
    // Filled only for automatic kerning. For numeric kerning it stays empty, so the defaulted
    // comparison then depends on the number alone, while two automatic values differ when their
    // method names do.
    std::u16string method;
    friend bool operator==(const Kerning&, const Kerning&) = default;
};

// Gives nothing when the set has no kerning value. The method name is looked up only for the
// automatic sentinel, and the lookup's result is ignored, so automatic kerning still counts as a
// value if no name is found.
std::optional<Kerning> KerningOf(const K2AttributeSetMgr& set) {
    Kerning k;
    if (!set.GetKerning(k.value)) return std::nullopt;
    if (k.value == kAutomaticKerning) {
        ustring name;
        (void)set.GetServiceNameAttribute(kKerningService, kTextAttrKerningMethodBoss, name);
        k.method = name;
    }
    return k;
}

// Exact comparison of family and style name. It serves for changes between runs; for a full set
// the font section asks the document's FontFacesMatch instead.
bool SameFace(const ZuFontFace& a, const ZuFontFace& b) { return a.family == b.family && a.style.View() == b.style.View(); }

// A colour that can be written: a letter, "N" for none, or a name.
bool ColorWritable(const ZuColorSpec& color) {
    // Must stay in step with the letters that PutColorName can write, plus index 0, which the fill
    // colour code writes itself as "N". Another index, such as 3, falls through to the name test
    // and is writable only with a name.
    if (color.kind == ZuColorSpec::kIndex) {
        switch (color.index) {
            case 0:
            case 1:
            case 2:
            case 4:
            case 5:
            case 6: return true;
            default: break;
        }
    }
    return !color.name.View().empty();
}

// The classes whose values may differ between two sets: those that only one set has or that
// both have with different values, their styles made local (a style's attributes under its
// overrides) when the styles differ. Resolving a value goes through the style chain each time,
// so the writers ask only about the classes that changed.
void ChangedClasses(const K2AttributeSetMgr& a, const K2AttributeSetMgr& b, bool paragraph,
                    std::vector<ClassID>& changed) {
    changed.clear();
    // Stands in for a set without an override list, so the merge below needs no null checks and
    // reports each class of the other list as changed.
    static const AttributeBossList kNone;
    // Merges two lists by class ID in one walk, which relies on both being in ascending order.
    // With equal values for class 5, the lists {5, 9} and {5, 7} give 7 and then 9: the 5s are
    // stepped over together, 7 is smaller than 9, and 9 is left when the second list ends.
    const auto compare = [&](const AttributeBossList* first, const AttributeBossList* second) {
        const AttributeBossList& x = first != nullptr ? *first : kNone;
        const AttributeBossList& y = second != nullptr ? *second : kNone;
        int32_t i = 0, j = 0;
        while (i < x.CountBosses() || j < y.CountBosses()) {
            // The end tests come before the class IDs are read, so neither index goes past its
            // list. When j is at its end the loop condition guarantees that i is not.
            if (j == y.CountBosses() || (i < x.CountBosses() && x.GetClassN(i) < y.GetClassN(j))) {
                changed.push_back(x.GetClassN(i++));
            } else if (i == x.CountBosses() || y.GetClassN(j) < x.GetClassN(i)) {
                changed.push_back(y.GetClassN(j++));
            } else {
                // Reporting a class needlessly costs only some reads, because the writers compare
                // the values again. A changed class that is not reported would lose its code.
                if (x.GetImageN(i) != y.GetImageN(j)) changed.push_back(x.GetClassN(i));
                ++i;
                ++j;
            }
        }
    };
    // With the same style on both sides, whatever comes from the style is equal, so comparing the
    // overrides is enough and the costlier flattening is avoided.
    if (a.GetStyle() == b.GetStyle()) {
        compare(a.GetOverrides(), b.GetOverrides());
        return;
    }
    // The flattening is done on local managers because it changes the set it is called on, and the
    // caller's sets are still needed with their style and overrides apart. The flag picks the
    // manager type that fits the kind of style.
    if (paragraph) {
        ZuParagraphAttributeMgr x(a.GetDocument()), y(b.GetDocument());
        x.Assign(a.GetStyle(), a.GetOverrides());
        y.Assign(b.GetStyle(), b.GetOverrides());
        x.FlattenStyle(nullptr);
        y.FlattenStyle(nullptr);
        compare(x.GetOverrides(), y.GetOverrides());
    } else {
        ZuCharacterAttributeMgr x(a.GetDocument()), y(b.GetDocument());
        x.Assign(a.GetStyle(), a.GetOverrides());
        y.Assign(b.GetStyle(), b.GetOverrides());
        x.FlattenStyle(nullptr);
        y.FlattenStyle(nullptr);
        compare(x.GetOverrides(), y.GetOverrides());
    }
}

// Whether a code over the classes needs its values read: always without a filter.
class ChangeFilter {
public:
    ChangeFilter(const K2AttributeSetMgr& current, const K2AttributeSetMgr* previous, bool paragraph) {
        // Without a previous set there is nothing to compare with and everything has to be
        // considered. Without a document the local managers for the comparison can't be built. In
        // both cases the filter stays inactive and lets each question through.
        active_ = previous != nullptr && current.GetDocument() != nullptr;
        if (active_) ChangedClasses(current, *previous, paragraph, changed_);
    }
    // While the filter is active, an empty list gives false. A section therefore has to name each
    // class its values are read from, or a change in an unnamed class is passed over without a
    // code.
    bool Any(std::initializer_list<ClassID> classes) {
        if (!active_) return true;
        for (const ClassID c : changed_) {
            for (const ClassID k : classes) {
                if (c == k) return true;
            }
        }
        return false;
    }
    // A changed class outside every list given to Any (the OpenType features' classes).
    bool Other(std::initializer_list<ClassID> known) {
        // An inactive filter answers true here as in Any, so the feature lists are then read and
        // compared in full.
        if (!active_) return true;
        for (const ClassID c : changed_) {
            if (std::find(known.begin(), known.end(), c) == known.end()) return true;
        }
        return false;
    }

private:
    bool active_ = false;
    std::vector<ClassID> changed_;
};

}  // namespace

// Each numbered section asks the filter whether its classes changed, reads the value from both
// sets, and writes a code only for a real difference. The paragraph base fills gaps in two ways:
// putValue and the fill colour use it only when there is no previous set, while face flags and
// fonts are resolved against it in both cases. The code order is fixed by the order of the
// sections.
void TivraPutter::PutCharacterAttributes(K2AttributeSetMgr& current, K2AttributeSetMgr* previous,
                                         K2AttributeSetMgr* paragraphBase) {
    // May be null: the filter is then inactive and the font section is skipped, since font names
    // come from the document.
    ZuDocument* document = current.GetDocument();
    ChangeFilter filter(current, previous, false);
    // The general rule: "code$", the code with the current value, or nothing.
    const auto putValue = [&](std::string_view code, auto get, auto write, bool fromBase = true,
                              std::initializer_list<ClassID> classes = {}) {
        // The list passed as classes has to cover everything that get reads. The default empty
        // list would silence the code whenever the filter is active, so the calls below each pass
        // their own.
        if (!filter.Any(classes)) return;
        auto now = get(current);
        if (previous != nullptr) {
            const auto before = get(*previous);
            if (!now) {
                // The "$" reset is written only if the previous set had the value. If both sets
                // lack it the reader has nothing to undo, and the code is left out.
                if (before) {
                    BeginCode(code);
                    (void)PutChar('$');
                    EndCode();
                }
                return;
            }
            if (before && *before == *now) return;
        } else {
            // The base is consulted only for a full set. With fromBase false the value is left to
            // the paragraph's own codes, as for leading and language.
            if (!now && paragraphBase != nullptr && fromBase) now = get(*paragraphBase);
            if (!now) return;
        }
        BeginCode(code);
        write(*now);
        EndCode();
    };
    const auto putNumber = [&](double v) { PutTagNumber(v); };

    // The attributes whose change can alter the face flags. Bold and italic follow from the font,
    // so its family and style belong here beside underline, strikethrough, position and
    // capitalization.
    const auto faceClasses = {kTextAttrUnderlineBoss, kTextAttrStrikethroughBoss, kTextAttrPositionBoss,
                              kTextAttrCapitalizationBoss, kTextAttrFontStyleBoss, kTextAttrFontFamilyBoss};

    // 1. Type style toggles.
    const bool faceMayDiffer = filter.Any(faceClasses);
    const uint32_t face = faceMayDiffer ? current.GetFaceFlags(paragraphBase) & kZuFaceAllFlags : 0;
    const uint32_t before =
        faceMayDiffer && previous != nullptr ? previous->GetFaceFlags(paragraphBase) & kZuFaceAllFlags : face;
    const uint32_t changed = face ^ before;
    if (changed == 0) {
        if (previous == nullptr) PutCode("P");
    } else {
        // The table order is the order of the letters in the tag. excludedBy names the partner bit
        // that keeps a letter out while the current face has it.
        static constexpr struct {
            char letter;
            uint32_t bit;
            uint32_t excludedBy;
        } kLetters[] = {
            {'B', kZuFaceBold, 0},           {'I', kZuFaceItalic, 0},
            {'O', kZuFaceOutline, 0},        {'S', kZuFaceShadow, 0},
            {'U', kZuFaceUnderline, kZuFaceWordUnderline}, {'W', kZuFaceWordUnderline, kZuFaceUnderline},
            {'/', kZuFaceStrikethrough, 0},  {'K', kZuFaceAllCaps, kZuFaceSmallCaps},
            {'H', kZuFaceSmallCaps, kZuFaceAllCaps}, {'+', kZuFaceSuperscript, kZuFaceSubscript},
            {'-', kZuFaceSubscript, kZuFaceSuperscript}, {'V', kZuFaceSuperior, 0},
        };
        std::string letters;
        for (const auto& l : kLetters) {
            // The letters are toggles, so a letter is written for a bit that differs, whether it
            // went on or off: from bold to italic gives "BI". From underline to word underline
            // gives just "W", because "U" is held back by its partner in the current face. If the
            // current face has both bits of a pair, neither letter is written.
            if ((changed & l.bit) == 0 || (face & l.excludedBy) != 0) continue;
            // Under this flag each letter goes out at once and the collecting string stays empty,
            // so the combined code after the loop is not written as well.
            if ((flags_ & kFlagEveryCode) != 0) PutCode(std::string_view(&l.letter, 1));
            else letters.push_back(l.letter);
        }
        if (!letters.empty()) PutCode(letters);
    }

    // 2, 3. Shade, then the fixed "p100" of a full set.
    putValue("s", [](const K2AttributeSetMgr& s) { return Percent(s, kTextAttrShadeBoss); }, putNumber, true,
             {kTextAttrShadeBoss});
    if (previous == nullptr) PutCode("p100");

    // 4. Tracking.
    putValue("t", [](const K2AttributeSetMgr& s) {
        double v = 0;
        return s.GetTracking(v) ? std::optional<double>(v) : std::nullopt;
    }, putNumber, true, {kTextAttrTrackingBoss});

    // 5. Scales: each axis its own code.
    putValue("h", [](const K2AttributeSetMgr& s) {
        // Stored as a factor and written as a percentage: 0.9 becomes 90. An absent scale stays
        // absent and can still lead to the "$" reset.
        auto v = Real(s, kTextAttrHorizontalScaleBoss);
        if (v) *v *= 100;
        return v;
    }, putNumber, true, {kTextAttrHorizontalScaleBoss});
    putValue("y", [](const K2AttributeSetMgr& s) {
        auto v = Real(s, kTextAttrVerticalScaleBoss);
        if (v) *v *= 100;
        return v;
    }, putNumber, true, {kTextAttrVerticalScaleBoss});

    // 6. Size.
    putValue("z", [](const K2AttributeSetMgr& s) { return Real(s, kTextAttrPointSizeBoss); }, putNumber, true,
             {kTextAttrPointSizeBoss});

    // 7. Kerning: a number, or the method's quoted name for automatic kerning.
    putValue("k", [](const K2AttributeSetMgr& s) { return KerningOf(s); }, [&](const Kerning& k) {
        // The quotes let a method name be told from a number after "k". Because KerningOf's result
        // includes the name, a change from one automatic method to another is written too.
        if (k.value == kAutomaticKerning) PutTagStringW(k.method, true, true);
        else PutTagNumber(k.value);
    }, true, {kTextAttrKerningBoss, kTextAttrKerningMethodBoss});

    // 8. Leading: "a" for automatic.
    // The paragraph's own leading and language go with its spacing list: taken from the
    // paragraph here they would become the run's and hide the next paragraphs' values.
    putValue("&L", [](const K2AttributeSetMgr& s) { return Real(s, kTextAttrLeadingBoss); }, [&](double v) {
        if (v == kAutomaticLeading) (void)PutChar('a');
        else PutTagNumber(v);
    }, false, {kTextAttrLeadingBoss});

    // 9. Baseline shift.
    putValue("b", [](const K2AttributeSetMgr& s) { return Real(s, kTextAttrBaselineShiftBoss); }, putNumber, true,
             {kTextAttrBaselineShiftBoss});

    // 10. Fill colour: a colour without a name or letter leaves the code out.
    if (filter.Any({kTextAttrFillColorBoss})) {
        // The general rule is not used here because the comparison goes by UID while the writing
        // needs the colour's description, and a colour may turn out not to be writable.
        const auto now = Uid(current, kTextAttrFillColorBoss);
        const auto then = previous != nullptr ? Uid(*previous, kTextAttrFillColorBoss) : std::nullopt;
        K2AttributeSetMgr* source = &current;
        bool write = false;
        if (previous != nullptr) {
            if (!now && then) {
                PutCode("c$");
            } else if (now && (!then || *then != *now)) {
                write = true;
            }
        } else if (now) {
            write = true;
        } else if (paragraphBase != nullptr && Uid(*paragraphBase, kTextAttrFillColorBoss)) {
            // The colour description has to be read from the set that supplied the UID. The
            // current set has no fill colour in this branch.
            source = paragraphBase;
            write = true;
        }
        ZuColorSpec color;
        // The description is fetched and tested before the code is begun, so an unwritable colour
        // does not leave a bare "c" in the output.
        if (write && source->IsColorAttribute(kTextAttrFillColorBoss, color) && ColorWritable(color)) {
            BeginCode("c");
            // Index 0 is handled here because PutColorName has no letter for it.
            if (color.kind == ZuColorSpec::kIndex && color.index == 0) (void)PutChar('N');
            else (void)PutColorName(color, true);
            EndCode();
        }
    }

    // 11. No-break.
    putValue("N", [](const K2AttributeSetMgr& s) { return Bool(s, kTextAttrNoBreakBoss); },
             [&](int32_t v) { (void)PutChar(v != 0 ? '1' : '0'); }, true, {kTextAttrNoBreakBoss});

    // 12. Font: the face's full name, else family and style names.
    if (document != nullptr && filter.Any({kTextAttrFontFamilyBoss, kTextAttrFontStyleBoss})) {
        const bool nameForm = (flags_ & kFlagNativeFontNames) == 0;
        // The paragraph base supplies whatever part of the face the current set lacks, so a run
        // that overrides only the style name still resolves to a complete face.
        const ZuFontFace font = current.GetFont(paragraphBase);
        ustring faceName;
        if (!document->GetFontFaceName(faceName, font, nameForm)) {
            // Without a full face name, family and style are written as two separate codes under
            // the general rule, each with its own "$" reset.
            putValue("ff", [](const K2AttributeSetMgr& s) {
                ustring name;
                return s.GetUIDAttributeName(kTextAttrFontFamilyBoss, name) ? std::optional<std::u16string>(name) : std::nullopt;
            }, [&](const std::u16string& name) { PutTagStringW(name, true, true); }, true, {kTextAttrFontFamilyBoss});
            putValue("fs", [](const K2AttributeSetMgr& s) {
                ustring name;
                return s.GetStringAttribute(kTextAttrFontStyleBoss, name) ? std::optional<std::u16string>(name) : std::nullopt;
            }, [&](const std::u16string& name) { PutTagStringW(name, true, true); }, true, {kTextAttrFontStyleBoss});
        } else {
            // The face the text would have without character attributes: the paragraph's, or that
            // of the document's default paragraph style when no paragraph is given. It decides
            // between "f$" and a name, and whether a full set needs a font code at all.
            ZuFontFace baseFace;
            if (paragraphBase != nullptr) {
                baseFace = paragraphBase->GetFont();
            } else {
                K2AttributeSetMgr defaults(document);
                defaults.SetStyle(document->GetDefaultParagraphStyle());
                baseFace = defaults.GetFont();
            }
            if (previous != nullptr) {
                const ZuFontFace previousFace = previous->GetFont(paragraphBase);
                if (!SameFace(font, previousFace)) {
                    // A font that returns to the base is written as a reset instead of by name, so
                    // the text goes on following its paragraph's font.
                    if (SameFace(font, baseFace)) {
                        PutCode("f$");
                    } else {
                        BeginCode("f");
                        PutTagStringW(faceName, true, true);
                        EndCode();
                    }
                }
            } else if (!document->FontFacesMatch(font, baseFace)) {
                BeginCode("f");
                PutTagStringW(faceName, true, true);
                EndCode();
            }
        }
    }

    // 13. Language by its code in the built-in table.
    putValue("n", [](const K2AttributeSetMgr& s) {
        int32_t code = 0;
        return s.GetLanguageCode(code) ? std::optional<int32_t>(code) : std::nullopt;
    }, [&](int32_t code) { PutTagInteger(code); }, false, {kTextAttrLanguageBoss});

    // 14. OpenType features that differ from the previous set's (or the base's).
    if (filter.Other({kTextAttrUnderlineBoss, kTextAttrStrikethroughBoss, kTextAttrFontStyleBoss,
                      kTextAttrFontFamilyBoss, kTextAttrShadeBoss, kTextAttrTrackingBoss, kTextAttrHorizontalScaleBoss,
                      kTextAttrVerticalScaleBoss, kTextAttrPointSizeBoss, kTextAttrKerningBoss, kTextAttrKerningMethodBoss,
                      kTextAttrLeadingBoss, kTextAttrBaselineShiftBoss, kTextAttrFillColorBoss, kTextAttrNoBreakBoss,
                      kTextAttrLanguageBoss, kTextAttrFlagGBoss})) {
        ZuOpenTypeFeatureList now, then;
        (void)current.GetOpenTypeFeatures(now);
        K2AttributeSetMgr* against = previous != nullptr ? previous : paragraphBase;
        if (against != nullptr) (void)against->GetOpenTypeFeatures(then);
        if (now.IsEmpty()) {
            // Without a previous set there are no features in force to take back, so an empty list
            // then writes nothing.
            if (previous != nullptr && !then.IsEmpty()) PutCode("o($)");
        } else {
            // DiffAgainst changes the list it is called on, so the comparison works on a copy.
            ZuOpenTypeFeatureList diff = now;
            diff.DiffAgainst(then);
            std::vector<FourCharCode> tags;
            for (const ZuOpenTypeFeature& f : diff.Entries()) {
                for (int32_t n = 0, count = f.GetTagCount(); n < count; ++n) {
                    // One feature entry can stand for several tags, and zero tags are skipped. The
                    // tags are collected first so that a difference without tags does not open an
                    // empty "o()" list.
                    if (const FourCharCode tag = f.GetTag(n); tag != 0) tags.push_back(tag);
                }
            }
            if (!tags.empty()) {
                BeginCode("o");
                BeginList();
                for (const FourCharCode tag : tags) {
                    // Room for the four characters of a tag and the terminating zero.
                    char text[5];
                    FourCharCodeToCString(tag, text);
                    NextElement();
                    PutTagString(text, true, true);
                }
                EndList();
                EndCode();
            }
        }
    }

    // 15. Attribute 6920.
    putValue("G", [](const K2AttributeSetMgr& s) { return Bool(s, kTextAttrFlagGBoss); },
             [&](int32_t v) { (void)PutChar(v != 0 ? '1' : '0'); }, true, {kTextAttrFlagGBoss});
}

namespace {

// The attribute classes of one rule, so that reading, filtering and writing are the same code for
// the rule above and the rule below.
struct RuleClasses {
    ClassID on, width, type, color, tint, mode, left, right, offset;
};
constexpr RuleClasses kRuleAbove{kTextAttrRuleAboveOnBoss,         kTextAttrRuleAboveWidthBoss,
                                 kTextAttrRuleAboveTypeBoss,       kTextAttrRuleAboveColorBoss,
                                 kTextAttrRuleAboveTintBoss,       kTextAttrRuleAboveModeBoss,
                                 kTextAttrRuleAboveLeftIndentBoss, kTextAttrRuleAboveRightIndentBoss,
                                 kTextAttrRuleAboveOffsetBoss};
constexpr RuleClasses kRuleBelow{kTextAttrRuleBelowOnBoss,         kTextAttrRuleBelowWidthBoss,
                                 kTextAttrRuleBelowTypeBoss,       kTextAttrRuleBelowColorBoss,
                                 kTextAttrRuleBelowTintBoss,       kTextAttrRuleBelowModeBoss,
                                 kTextAttrRuleBelowLeftIndentBoss, kTextAttrRuleBelowRightIndentBoss,
                                 kTextAttrRuleBelowOffsetBoss};

struct Rule {
    bool on = false;
    bool complete = false;  // every value of a rule that is on could be read
    double width = 0, tint = 0, left = 0, right = 0, offset = 0;
    ZuStrokeSpec stroke;
    ZuColorSpec color;
    // Identifies the colour when two rules are compared; the description in color is used for
    // writing it.
    UID colorUID;
    bool mode = false;

    bool SameAs(const Rule& o) const {
        if (on != o.on) return false;
        // Two rules that are off are equal whatever else they hold, since RuleOf doesn't read the
        // other values of such a rule.
        if (!on) return true;
        return complete == o.complete && width == o.width && tint == o.tint && left == o.left && right == o.right &&
               offset == o.offset && stroke.Equals(o.stroke) && colorUID == o.colorUID && mode == o.mode;
    }
};

// There are three outcomes: nothing when the on attribute is absent, a bare rule with on false, or
// a rule that is on, with complete telling whether its remaining values were read.
std::optional<Rule> RuleOf(const K2AttributeSetMgr& s, const RuleClasses& k) {
    Rule r;
    if (!s.GetBoolAttribute(k.on, r.on)) return std::nullopt;
    if (!r.on) return r;
    double tint = 0;
    // The chain stops at the first value that can't be read, and the later fields then keep their
    // defaults. Those defaults must not be written as if they were real, which is why the writer
    // checks complete.
    r.complete = s.GetRealAttribute(k.width, r.width) && s.GetStrokeTypeAttribute(k.type, r.stroke) &&
                 s.GetUIDAttribute(k.color, r.colorUID) && s.IsColorAttribute(k.color, r.color) &&
                 s.GetPercentAttribute(k.tint, tint) && s.GetTwoStateAttribute(k.mode, r.mode) &&
                 s.GetRealAttribute(k.left, r.left) && s.GetRealAttribute(k.right, r.right) &&
                 s.GetRealAttribute(k.offset, r.offset);
    r.tint = tint * 100;
    return r;
}

struct KeepTogether {
    int32_t on = 0, all = 0, start = 0, end = 0;
    friend bool operator==(const KeepTogether&, const KeepTogether&) = default;
};

// The values that share the one "*p" list. The list is positional and written as a whole, so a
// difference in a single member repeats all of them.
struct Spacing {
    double left = 0, first = 0, right = 0, before = 0, after = 0;
    std::optional<double> leading;  // as stored
    int32_t grid = 0;
    UID language;
    bool hasLanguage = false;
    friend bool operator==(const Spacing&, const Spacing&) = default;
};

// The three indents and two spacings are required: if one is absent there is no list at all.
// Leading, grid and language are optional; a missing leading becomes an empty element and a
// missing language is left off the end.
std::optional<Spacing> SpacingOf(const K2AttributeSetMgr& s) {
    Spacing v;
    if (!s.GetRealAttribute(kTextAttrLeftIndentBoss, v.left) || !s.GetRealAttribute(kTextAttrFirstLineIndentBoss, v.first) ||
        !s.GetRealAttribute(kTextAttrRightIndentBoss, v.right) || !s.GetRealAttribute(kTextAttrSpaceBeforeBoss, v.before) ||
        !s.GetRealAttribute(kTextAttrSpaceAfterBoss, v.after))
        return std::nullopt;
    v.leading = Real(s, kTextAttrLeadingBoss);
    (void)s.GetOnOffAttribute(kTextAttrGridAlignmentBoss, v.grid);
    v.hasLanguage = s.GetLanguageUID(v.language);
    return v;
}

}  // namespace

// Works section by section like the character writer, but has no "$" resets: a value that the
// current set lacks writes nothing, even if the previous set had it. Resets exist only as explicit
// off values such as "*kt0", "*d0" and "*t0". Grouped settings are compared and written as whole
// lists.
void TivraPutter::PutParagraphAttributes(K2AttributeSetMgr& current, K2AttributeSetMgr* previous) {
    ZuDocument* document = current.GetDocument();
    ChangeFilter filter(current, previous, true);

    // 1. Alignment.
    if (const auto now = filter.Any({kTextAttrAlignmentBoss}) ? Enum(current, kTextAttrAlignmentBoss) : std::nullopt;
        now && *now >= 0 && *now <= 9) {
        const auto then = previous != nullptr ? Enum(*previous, kTextAttrAlignmentBoss) : std::nullopt;
        if (!then || *then != *now) {
            // Indexed directly by the alignment value, so the order matters: 0 is "*L" and 3 is
            // "*F". The range test above keeps the index within the ten entries, and a value
            // outside them writes no code.
            static constexpr const char* kCodes[] = {"*L", "*C", "*R", "*F", "*J", "*N", "*G", "*A", "*I", "*O"};
            PutCode(kCodes[*now]);
        }
    }

    // 2. Keep with next.
    if (const auto now = filter.Any({kTextAttrKeepWithNextBoss}) ? Int16(current, kTextAttrKeepWithNextBoss) : std::nullopt) {
        const auto then = previous != nullptr ? Int16(*previous, kTextAttrKeepWithNextBoss) : std::nullopt;
        if (!then || *then != *now) {
            BeginCode("*kn");
            PutTagInteger(*now);
            EndCode();
        }
    }

    // 3. Keep together.
    const auto keepOf = [](const K2AttributeSetMgr& s) -> std::optional<KeepTogether> {
        KeepTogether k;
        const auto on = Bool(s, kTextAttrKeepLinesBoss);
        if (!on) return std::nullopt;
        k.on = *on;
        const auto all = Bool(s, kTextAttrKeepAllLinesBoss);
        const auto start = Int16(s, kTextAttrKeepFirstLinesBoss);
        const auto end = Int16(s, kTextAttrKeepLastLinesBoss);
        // Keep together that is off is still usable without its line settings, because "*kt0"
        // needs none. When it is on, a missing setting drops the code.
        if (!all || !start || !end) return k.on == 0 ? std::optional<KeepTogether>(k) : std::nullopt;
        k.all = *all;
        k.start = *start;
        k.end = *end;
        return k;
    };
    const bool keepMayDiffer = filter.Any(
        {kTextAttrKeepLinesBoss, kTextAttrKeepAllLinesBoss, kTextAttrKeepFirstLinesBoss, kTextAttrKeepLastLinesBoss});
    if (const auto now = keepMayDiffer ? keepOf(current) : std::nullopt) {
        const auto then = previous != nullptr ? keepOf(*previous) : std::nullopt;
        if (now->on == 0) {
            // Only the on state counts here. Line counts that change while the setting is off
            // don't produce another "*kt0".
            if (!then || then->on != 0) PutCode("*kt0");
        } else if (!then || !(*then == *now)) {
            BeginCode("*kt");
            BeginList();
            NextElement();
            // "A" replaces both counts, so the list has one element for all lines, "*kt(A)", and
            // two for first and last lines, as in "*kt(2,3)".
            if (now->all != 0) {
                (void)PutChar('A');
            } else {
                PutTagInteger(now->start);
                NextElement();
                PutTagInteger(now->end);
            }
            EndList();
            EndCode();
        }
    }

    // 4, 5. Rules above and below.
    for (const bool below : {false, true}) {
        const RuleClasses& k = below ? kRuleBelow : kRuleAbove;
        if (!filter.Any({k.on, k.width, k.type, k.color, k.tint, k.mode, k.left, k.right, k.offset})) continue;
        const auto now = RuleOf(current, k);
        if (!now) continue;
        const auto then = previous != nullptr ? RuleOf(*previous, k) : std::nullopt;
        if (then && then->SameAs(*now)) continue;
        if (!now->on) {
            // A rule that is off is written after one that was on, and also when the previous
            // state is absent, so a full set states it explicitly.
            if (!then || then->on) PutCode(below ? "*rb0" : "*ra0");
            continue;
        }
        // The elements are read by position, so a rule with unread values is left out whole
        // instead of being filled with defaults.
        if (!now->complete) continue;
        // With width 1, black at 50 percent, mode on, no indents and offset 3, the list is the
        // width, the stroke name, then K,50,100,T0,0,3.
        BeginCode(below ? "*rb" : "*ra");
        BeginList();
        NextElement();
        PutTagNumber(now->width);
        NextElement();
        PutStrokeTypeName(now->stroke);
        NextElement();
        if (now->color.kind == ZuColorSpec::kIndex && now->color.index == 11) (void)PutChar('T');
        else (void)PutColorName(now->color, true);
        NextElement();
        PutTagNumber(now->tint);
        NextElement();
        PutAscii("100");
        NextElement();
        // The "T" is a prefix of the left indent and not an element of its own, so no NextElement
        // may come between the two: an indent of 12 is written "T12" with the mode on and "12"
        // with it off.
        if (now->mode) (void)PutChar('T');
        PutTagNumber(now->left);
        NextElement();
        PutTagNumber(now->right);
        NextElement();
        PutTagNumber(now->offset);
        EndList();
        EndCode();
    }

    // 6. Drop cap.
    if (filter.Any({kTextAttrDropCapCharsBoss, kTextAttrDropCapLinesBoss})) {
        const auto chars = Int16(current, kTextAttrDropCapCharsBoss);
        const auto lines = Int16(current, kTextAttrDropCapLinesBoss);
        // Both counts are needed because they share one list. One character over three lines gives
        // "*d(1,3)".
        if (chars && lines) {
            const auto thenChars = previous != nullptr ? Int16(*previous, kTextAttrDropCapCharsBoss) : std::nullopt;
            const auto thenLines = previous != nullptr ? Int16(*previous, kTextAttrDropCapLinesBoss) : std::nullopt;
            if (!thenChars || !thenLines || *thenChars != *chars || *thenLines != *lines) {
                if (*lines > 0) {
                    BeginCode("*d");
                    BeginList();
                    NextElement();
                    PutTagInteger(*chars);
                    NextElement();
                    PutTagInteger(*lines);
                    EndList();
                    EndCode();
                } else {
                    // Zero or fewer lines means no drop cap, and the character count is then not
                    // part of the output.
                    PutCode("*d0");
                }
            }
        }
    }

    // 7. Indents, leading, spacing, grid and language.
    const bool spacingMayDiffer =
        filter.Any({kTextAttrLeftIndentBoss, kTextAttrFirstLineIndentBoss, kTextAttrRightIndentBoss, kTextAttrLeadingBoss,
                    kTextAttrSpaceBeforeBoss, kTextAttrSpaceAfterBoss, kTextAttrGridAlignmentBoss, kTextAttrLanguageBoss});
    // The filter list above has to name each class that SpacingOf reads, or a change to that value
    // would not reach the comparison.
    if (const auto now = spacingMayDiffer ? SpacingOf(current) : std::nullopt) {
        const auto then = previous != nullptr ? SpacingOf(*previous) : std::nullopt;
        if (!then || !(*then == *now)) {
            BeginCode("*p");
            BeginList();
            for (const double v : {now->left, now->first, now->right}) {
                NextElement();
                PutTagNumber(v);
            }
            // The element is opened before the leading is tested, so that absent leading leaves an
            // empty position and the spacings after it don't move forward.
            NextElement();
            if (now->leading) {
                const double stored = *now->leading;
                // Tested first because the sentinel lies below the relative floor and would
                // otherwise be written as the plain number -1. An ordinary stored value such as 14
                // takes the last branch unchanged.
                if (stored == kAutomaticLeading) {
                    (void)PutChar('$');
                } else if (stored >= kRelativeLeadingFloor) {
                    const double relative = stored - kRelativeLeadingOffset;
                    // The sign is what marks relative leading, so zero and positive amounts need a
                    // "+": stored 3920 becomes "+0". A negative amount brings its own minus.
                    if (relative >= 0) (void)PutChar('+');
                    PutTagNumber(relative);
                } else {
                    PutTagNumber(stored);
                }
            }
            for (const double v : {now->before, now->after}) {
                NextElement();
                PutTagNumber(v);
            }
            NextElement();
            (void)PutChar(now->grid != 0 ? 'G' : 'g');
            // The language is the last element, so leaving it out doesn't shift another one.
            if (now->hasLanguage && document != nullptr) {
                NextElement();
                PutLanguageName(now->language, *document);
            }
            EndList();
            EndCode();
        }
    }

    // 8. Tab stops.
    TabStopTable tabs;
    // The filter is asked first; if it says no, the table isn't read and the section ends.
    if (filter.Any({kTextAttrTabStopsBoss}) && current.GetTabStopsAttribute(kTextAttrTabStopsBoss, tabs)) {
        TabStopTable thenTabs;
        const bool hadTabs = previous != nullptr && previous->GetTabStopsAttribute(kTextAttrTabStopsBoss, thenTabs);
        // A full set writes tabs only if there are some. Against a previous set an empty table
        // matters as well: if the earlier one had stops, or no table could be read, "*t0" clears
        // them.
        const bool write = previous == nullptr ? !tabs.empty() : !hadTabs || !TabStopTablesEqual(tabs, thenTabs);
        if (write && tabs.empty()) {
            PutCode("*t0");
        } else if (write) {
            BeginCode("*t");
            BeginList();
            // Each stop adds three elements to one flat list: position, alignment and leader. A
            // stop at 36 with alignment code 1 and no leader gives "*t(36,1,"1 ")". None of the
            // three may be skipped, or the following stops would be read out of step.
            for (const TabStop& stop : tabs) {
                NextElement();
                PutTagNumber(stop.GetPosition());
                NextElement();
                const int32_t align = GetTabAlignCode(stop);
                // For alignment on a character, the character itself is written in quotes in place
                // of the numeric code.
                if (align == TabStop::kTabAlignChar) {
                    std::u16string c;
                    const char32_t ch = stop.GetAlignToChar();
                    if (ch > 0xFFFF) {
                        // Splits a character above U+FFFF into its surrogate pair. For U+1F600 the
                        // remainder is 0xF600, its upper bits are 0x3D and its lower ten 0x200,
                        // giving D83D and DE00.
                        c.push_back(static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10)));
                        c.push_back(static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
                    } else {
                        c.push_back(static_cast<char16_t>(ch));
                    }
                    PutTagStringW(c, true, true);
                } else {
                    PutTagInteger(align);
                }
                NextElement();
                const std::u16string_view leader = stop.GetLeader().View();
                // The leader starts with its length as a digit: no leader is one space, "1 ", a
                // single "." is "1.", and longer leaders are "2" with their first two UTF-16
                // units. What follows those two units is not written.
                std::u16string text;
                if (leader.empty()) text = u"1 ";
                else if (leader.size() == 1) text = std::u16string(u"1") + leader[0];
                else text = std::u16string(u"2") + std::u16string(leader.substr(0, 2));
                PutTagStringW(text, true, true);
            }
            EndList();
            EndCode();
        }
    }
}
