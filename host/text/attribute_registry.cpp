// The registry of text attribute classes, the host's attribute classes, and the value and
// kind implementations of attribute objects.
#include "host/text/attribute_registry.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/text/text_attributes.h"
#include "host/text/text_records.h"

namespace {

// Keeps one table of text attribute classes and makes the values of attribute objects from it.
// Static TextAttributeClassLink objects fill the table at start-up, each adding a row and a class
// definition whose one listed interface holds the value. When an attribute object is made, its
// value implementation (the stroke type's excepted) finds its row through FindTextAttributeRow,
// starts from the row's default and later answers range queries from it. The kind interface asks
// the same table for paragraph or character. A row must be registered before objects of its class
// are made, and byClass holds positions in rows, so rows are appended and not reordered.
struct Registry {
    std::vector<TextAttributeRow> rows;
    std::unordered_map<ClassID, std::size_t> byClass;
};

// A local static, built on the first call, because links run during static initialization, where
// the order between source files is not fixed. A namespace-scope registry could be used before it
// was constructed.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The host's implementation of each value interface.
ImplementationID ValueImplFor(PMIID iid) {
    // Local for the same reason as the registry: a link in another source file may need it before
    // this file's own objects exist. An interface named in a row of gRows needs an entry here, and
    // the implementation on its right must be registered at the end of the file.
    static const std::pair<PMIID, ImplementationID> kImpls[] = {
        {kIID_ITEXTATTRUID, kTextAttrUIDImpl},
        {kIID_ITEXTATTRBOOLEAN, kTextAttrBooleanImpl},
        {kIID_ITEXTATTRCLASSID, kTextAttrClassIDImpl},
        {kIID_ITEXTATTRINT32, kTextAttrInt32Impl},
        {kIID_ITEXTATTRTABSTOPS, kTextAttrTabStopsImpl},
        {kIID_ITEXTATTRREALNUMBER, kTextAttrRealNumberImpl},
        {kIID_ITEXTATTRINT16, kTextAttrInt16Impl},
        {kIID_ITEXTATTRUINT32, kTextAttrUInt32Impl},
        {kIID_ITEXTATTRENUM, kTextAttrEnumImpl},
        {kIID_ITEXTATTRSTRING, kTextAttrStringImpl},
        {kIID_ITEXTATTRINTVALUE, kTextAttrIntValueImpl},
        {kIID_ITEXTATTRPOSITION, kTextAttrPositionImpl},
        {kIID_ITEXTATTRTOGGLE, kTextAttrToggleImpl},
        {kIID_ITEXTATTRTWOSTATE, kTextAttrTwoStateImpl},
        {kIID_ITEXTATTRCHOICE, kTextAttrChoiceImpl},
        {kIID_ITEXTATTRFIGURESTYLE, kTextAttrFigureStyleImpl},
        {kIID_ITEXTATTRPOSITIONALFORM, kTextAttrPositionalFormImpl},
        {kIID_ITEXTATTRSTROKETYPE, kTextAttrStrokeTypeImpl},
        {kIID_ITEXTATTRONOFF, kTextAttrOnOffImpl},
    };
    // A plain search is enough, since the one caller, the link constructor, comes here once for
    // each class it accepts.
    for (const auto& [i, impl] : kImpls)
        if (i == iid) return impl;
    return kInvalidImpl;
}

// How each kind of value is stored, defaulted and bounded.
template <class T>
struct ValueTraits {
    // Rows keep numbers as double, which holds each 32-bit integer exactly, so one row type serves
    // all numeric kinds. The cast drops a fraction (2.9 gives 2), and the number must fit T, as an
    // out-of-range conversion is undefined.
    static T FromNumber(double d) { return static_cast<T>(d); }
    static void Xfer(IPMStream* s, T& v) { s->XferInt32(v); }
};
template <>
struct ValueTraits<bool> {
    // Any number but zero is true, so 0.5 is true here, where going through an integer first would
    // make it false.
    static bool FromNumber(double d) { return d != 0; }
    static void Xfer(IPMStream* s, bool& v) { s->XferBool(v); }
};
template <>
struct ValueTraits<int16_t> {
    // The row's number must lie in -32768..32767; the largest int16_t bound in gRows is 150.
    static int16_t FromNumber(double d) { return static_cast<int16_t>(d); }
    // Stored through the 16-bit call, so the width in the attribute image follows the type.
    // Changing a class from int16_t to int32_t changes its image too.
    static void Xfer(IPMStream* s, int16_t& v) { s->XferInt16(v); }
};
template <>
struct ValueTraits<double> {
    // No conversion, so a bound such as 0.1 comes back just as the row has it.
    static double FromNumber(double d) { return d; }
    static void Xfer(IPMStream* s, double& v) { s->XferRealNumber(v); }
};
template <>
struct ValueTraits<UID> {
    static UID FromNumber(double d) { return UID(static_cast<uint32_t>(d)); }
    // Transferred as a reference and not as a plain integer, so the stream can tell that the
    // number names an object.
    static void Xfer(IPMStream* s, UID& v) { s->XferReference(v); }
};
template <>
struct ValueTraits<ClassID> {
    static ClassID FromNumber(double d) { return ClassID(static_cast<uint32_t>(d)); }
    // The stream call needs an int32_t variable, so the ID goes through a local one and is put
    // back afterwards. On reading, raw has the new value by then; on writing, the assignment
    // restores the same ID. The bits survive the sign change: 4294967295 becomes -1 and then
    // 4294967295 again.
    static void Xfer(IPMStream* s, ClassID& v) {
        auto raw = static_cast<int32_t>(v.Get());
        s->XferInt32(raw);
        v = ClassID(static_cast<uint32_t>(raw));
    }
};
template <>
struct ValueTraits<PMString> {
    // There is no FromNumber for strings, as a row gives their default as text. Code that calls
    // FromNumber must therefore leave this type out at compile time, as the constructor and Range
    // of TextAttrValue do.
    static void Xfer(IPMStream* s, PMString& v) { text_records::XferString(s, v); }
};
template <>
struct ValueTraits<TabStopTable> {
    // The table reads and writes itself. It has no FromNumber either, since a row has no field for
    // a default table.
    static void Xfer(IPMStream* s, TabStopTable& v) { v.ReadWrite(s); }
};

// The value of an attribute object: its class's default until set; persistent (the attribute
// image is made of it). Attribute objects live outside any database, so nothing is recorded.
template <class Interface, class T>
class TextAttrValue : public CPMUnknown<Interface> {
public:
    // The row is looked up by the class of the whole object, so one implementation serves many
    // classes with different defaults: RealAttrValue starts at 12 for point size and at 1 for
    // horizontal scale. A class derived from a registered one gets the row, and so the default, of
    // its nearest registered base.
    explicit TextAttrValue(IPMUnknown* boss) : CPMUnknown<Interface>(boss), row_(FindTextAttributeRow(GetClass(boss))) {
        // The branch is chosen at compile time: strings take defaultText, tab stops keep their
        // empty initial value, and the rest convert defaultNumber.
        if constexpr (std::is_same_v<T, PMString>) {
            if (row_ != nullptr) value_ = PMString(row_->defaultText);
            // Outside the null test, so a string is marked untranslatable even when no row was
            // found.
            value_.SetTranslatable(false);
        } else if constexpr (!std::is_same_v<T, TabStopTable>) {
            // Without a row the value stays as value_{} left it, which is zero or false for the
            // plain number types.
            if (row_ != nullptr) value_ = ValueTraits<T>::FromNumber(row_->defaultNumber);
        }
    }

    // One routine serves both directions, and the stream decides whether value_ is read or
    // written. The range is not applied, so a value read from an image is kept as it was stored.
    void ReadWrite(IPMStream* stream, ImplementationID) { ValueTraits<T>::Xfer(stream, value_); }

protected:
    // Gives the row's bounds converted to T. Either pointer may be null when the caller wants just
    // the other bound. When the answer is false, neither output is written, so callers must test
    // the result before using them.
    bool Range(T* minimum, T* maximum) const {
        // This has to be a compile-time test: the other branch calls FromNumber, which these two
        // types do not have, and would not compile for them.
        if constexpr (std::is_same_v<T, PMString> || std::is_same_v<T, TabStopTable>) {
            (void)minimum;
            (void)maximum;
            return false;
        } else {
            // The zeros a row without a range may carry are fillers and must not be given out as
            // bounds. Figure style, for example, has 0 and 0 beside a default of 4.
            if (row_ == nullptr || !row_->hasRange) return false;
            if (minimum != nullptr) *minimum = ValueTraits<T>::FromNumber(row_->minimum);
            if (maximum != nullptr) *maximum = ValueTraits<T>::FromNumber(row_->maximum);
            return true;
        }
    }

    // Null when neither the class nor a base of it has a row. It points into the registry's
    // vector, so it holds as long as no further row is added; registration belongs to start-up,
    // before attribute objects are made.
    const TextAttributeRow* row_;
    // The braces matter: they give numbers a defined zero for the case where the constructor finds
    // no row.
    T value_{};
};

// Most value interfaces are a setter, a getter and the range, in one of two slot orders.
template <class Interface, class T>
class SimpleAttrValue final : public TextAttrValue<Interface, T> {
public:
    using Base = TextAttrValue<Interface, T>;
    // The interfaces used with this template take and return T by value. Those whose setter takes
    // a const reference need classes of their own, since an override must match the parameter type
    // exactly.
    explicit SimpleAttrValue(IPMUnknown* boss) : Base(boss) {}
    // Stores what it is given without comparing it with the range. For keepfirstlines, whose row
    // says 1 to 50, Set(60) reads back as 60; GetRange is there for callers that want to check
    // first. The explicit this-> is needed because the base class depends on the template
    // parameters.
    void Set(T value) override { this->value_ = value; }
    T Get() const override { return this->value_; }
    bool GetRange(T* minimum, T* maximum) const override { return this->Range(minimum, maximum); }
};

// Apart from SimpleAttrValue because this interface's setter takes const double&, which Set(T
// value) would not override.
class RealAttrValue final : public TextAttrValue<ITextAttrRealNumber, double> {
public:
    explicit RealAttrValue(IPMUnknown* boss) : TextAttrValue(boss) {}
    double Get() const override { return value_; }
    // As in SimpleAttrValue, nothing is clamped: a point size of 2000 is kept although the row's
    // maximum is 1296.
    void Set(const double& value) override { value_ = value; }
    bool GetRange(double* minimum, double* maximum) const override { return Range(minimum, maximum); }
};

// Text value whose untranslatable mark is kept through both ways of giving it a value in memory,
// the default and Set.
class StringAttrValue final : public TextAttrValue<ITextAttrString, PMString> {
public:
    explicit StringAttrValue(IPMUnknown* boss) : TextAttrValue(boss) {}
    PMString Get() const override { return value_; }
    void Set(const PMString& value) override {
        value_ = value;
        // Must follow the assignment, so that the stored string ends up untranslatable whatever
        // flag the caller's string had.
        value_.SetTranslatable(false);
    }
    bool GetRange(PMString* minimum, PMString* maximum) const override { return Range(minimum, maximum); }
};

// The table is replaced as a whole. To add one stop, a caller gets the table, changes its copy and
// sets it again. GetRange is false for each class with this value, as Range leaves tables out.
class TabStopsAttrValue final : public TextAttrValue<ITextAttrTabStops, TabStopTable> {
public:
    explicit TabStopsAttrValue(IPMUnknown* boss) : TextAttrValue(boss) {}
    void Set(const TabStopTable& table) override { value_ = table; }
    TabStopTable Get() const override { return value_; }
    bool GetRange(TabStopTable* minimum, TabStopTable* maximum) const override { return Range(minimum, maximum); }
};

// Two numbers that are set and stored together. It does not derive from TextAttrValue, so no row
// is looked up: a new object starts at 0 and 0, and a default number or range in its row would
// have no effect.
class StrokeTypeAttrValue final : public CPMUnknown<ITextAttrStrokeType> {
public:
    explicit StrokeTypeAttrValue(IPMUnknown* boss) : CPMUnknown(boss) {}
    uint32_t GetFirstHalf() const override { return first_; }
    uint32_t GetSecondHalf() const override { return second_; }
    void Set(uint32_t first, uint32_t second) override {
        first_ = first;
        second_ = second;
    }
    // The order, first half and then second, is part of the attribute image. Swapping the calls
    // would exchange the halves of images already stored.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        stream->XferInt32(first_);
        stream->XferInt32(second_);
    }

private:
    uint32_t first_ = 0;
    uint32_t second_ = 0;
};

// Answers from the registry on each call and keeps nothing itself, so a single implementation on
// the base class serves all attribute classes. A class with no row counts as a character
// attribute, so the answer for it is false.
class TextAttrKind final : public CPMUnknown<ITextAttrKind> {
public:
    explicit TextAttrKind(IPMUnknown* boss) : CPMUnknown(boss) {}
    bool IsParagraphAttribute() const override { return KindOfTextAttribute(GetClass(this)) == TextAttributeKind::kParagraph; }
};

// Adds no behaviour and has no ReadWrite. It lets an attribute object answer for IPMPersist, while
// the content of the image comes from the value implementation.
class PMPersist final : public CPMUnknown<IPMPersist> {
public:
    explicit PMPersist(IPMUnknown* boss) : CPMUnknown(boss) {}
};

// The host's attribute classes. Leading and language are character attributes, as the
// framework applies them paragraph by paragraph through the character strand.
constexpr double kAuto = -1;
// The fields are positional: class, name, kind, value interface, whether there is a range,
// minimum, maximum, default number, default text. Fields left off the end take the row type's own
// defaults. To give a default without a range, pass false and two fillers first, as figurestyle
// does with false, 0, 0, 4. Leading's minimum is -1 so that its default, kAuto, lies inside its
// own range. The order here is the order in which TextAttributeRows lists these classes.
const TextAttributeClassLink gRows[] = {
    TextAttributeClassLink{{kTextAttrFontStyleBoss, "fontstyle", TextAttributeKind::kCharacter, kIID_ITEXTATTRSTRING,
                            false, 0, 0, 0, u"Regular"}},
    TextAttributeClassLink{{kTextAttrPointSizeBoss, "pointsize", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRREALNUMBER, true, 0.1, 1296, 12}},
    TextAttributeClassLink{{kTextAttrHorizontalScaleBoss, "hscale", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRREALNUMBER, true, 0.01, 10, 1}},
    TextAttributeClassLink{{kTextAttrKerningMethodBoss, "kerningmethod", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRCLASSID}},
    TextAttributeClassLink{{kTextAttrTrackingBoss, "tracking", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRREALNUMBER, true, -5, 50, 0}},
    TextAttributeClassLink{{kTextAttrCapitalizationBoss, "capitalization", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRENUM}},
    TextAttributeClassLink{{kTextAttrKerningBoss, "kerning", TextAttributeKind::kCharacter, kIID_ITEXTATTRREALNUMBER,
                            true, -5, 50, 0}},
    TextAttributeClassLink{{kTextAttrVerticalScaleBoss, "vscale", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRREALNUMBER, true, 0.01, 10, 1}},
    TextAttributeClassLink{{kTextAttrLeadingBoss, "leading", TextAttributeKind::kCharacter, kIID_ITEXTATTRREALNUMBER,
                            true, -1, 5000, kAuto}},
    TextAttributeClassLink{{kTextAttrLanguageBoss, "language", TextAttributeKind::kCharacter, kIID_ITEXTATTRUID}},
    TextAttributeClassLink{{kTextAttrTabStopsBoss, "tabstops", TextAttributeKind::kParagraph, kIID_ITEXTATTRTABSTOPS}},
    TextAttributeClassLink{{kTextAttrUnderlineBoss, "underline", TextAttributeKind::kCharacter, kIID_ITEXTATTRTOGGLE}},
    TextAttributeClassLink{{kTextAttrFontFamilyBoss, "fontfamily", TextAttributeKind::kCharacter, kIID_ITEXTATTRUID}},
    TextAttributeClassLink{{kTextAttrFigureStyleBoss, "figurestyle", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRFIGURESTYLE, false, 0, 0, 4}},
    TextAttributeClassLink{{kTextAttrPositionBoss, "position", TextAttributeKind::kCharacter, kIID_ITEXTATTRPOSITION}},
    TextAttributeClassLink{{kTextAttrStrikethroughBoss, "strikethrough", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrOrdinalBoss, "ordn", TextAttributeKind::kCharacter, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrFractionBoss, "frac", TextAttributeKind::kCharacter, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrDiscretionaryLigaturesBoss, "dlig", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrTitlingBoss, "titl", TextAttributeKind::kCharacter, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrStylisticAlternateBoss, "salt", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRINT16}},
    TextAttributeClassLink{{kTextAttrAlignmentBoss, "alignment", TextAttributeKind::kParagraph, kIID_ITEXTATTRENUM}},
    TextAttributeClassLink{{kTextAttrPositionalFormBoss, "positionalform", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRPOSITIONALFORM}},
    TextAttributeClassLink{{kTextAttrMarkPositioningBoss, "mark", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrLocalizedFormsBoss, "locl", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrSlashedZeroBoss, "zero", TextAttributeKind::kCharacter, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrStylisticSetsBoss, "stylisticsets", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRINT32}},
    TextAttributeClassLink{{kTextAttrHistoricalFormsBoss, "hist", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrContextualAlternatesBoss, "calt", TextAttributeKind::kCharacter,
                            kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrSwashBoss, "swsh", TextAttributeKind::kCharacter, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrItalicFormsBoss, "ital", TextAttributeKind::kCharacter, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrFillColorBoss, "fillcolor", TextAttributeKind::kCharacter, kIID_ITEXTATTRUID}},
    // The classes the Tivra reader's character and paragraph codes set.
    TextAttributeClassLink{{kTextAttrFlagGBoss, "flagg", TextAttributeKind::kCharacter, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrDropCapCharsBoss, "dropcapchars",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRINT16,
                            true, 0, 150, 0}},
    TextAttributeClassLink{{kTextAttrDropCapLinesBoss, "dropcaplines",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRINT16,
                            true, 0, 25, 0}},
    TextAttributeClassLink{{kTextAttrBaselineShiftBoss, "baselineshift",
                            TextAttributeKind::kCharacter, kIID_ITEXTATTRREALNUMBER,
                            true, -3888, 3888, 0}},
    TextAttributeClassLink{{kTextAttrLeftIndentBoss, "leftindent",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, -1e6, 1e6, 0}},
    TextAttributeClassLink{{kTextAttrRightIndentBoss, "rightindent",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, -1e6, 1e6, 0}},
    TextAttributeClassLink{{kTextAttrFirstLineIndentBoss, "firstlineindent",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, -1e6, 1e6, 0}},
    TextAttributeClassLink{{kTextAttrNoBreakBoss, "nobreak", TextAttributeKind::kCharacter, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrPageNumberBoss, "pagenumber", TextAttributeKind::kCharacter, kIID_ITEXTATTRENUM,
                            true, 0, 2, 0}},
    TextAttributeClassLink{{kTextAttrSpaceBeforeBoss, "spacebefore",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, 0, 1080, 0}},
    TextAttributeClassLink{{kTextAttrSpaceAfterBoss, "spaceafter",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, 0, 1080, 0}},
    TextAttributeClassLink{{kTextAttrKeepAllLinesBoss, "keepalllines",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrKeepWithNextBoss, "keepwithnext",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRINT16,
                            true, 0, 5, 0}},
    TextAttributeClassLink{{kTextAttrKeepFirstLinesBoss, "keepfirstlines",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRINT16,
                            true, 1, 50, 2}},
    TextAttributeClassLink{{kTextAttrKeepLastLinesBoss, "keeplastlines",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRINT16,
                            true, 1, 50, 2}},
    TextAttributeClassLink{{kTextAttrKeepLinesBoss, "keeplines", TextAttributeKind::kParagraph, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrShadeBoss, "shade", TextAttributeKind::kCharacter, kIID_ITEXTATTRREALNUMBER,
                            true, 0, 100, 100}},
    TextAttributeClassLink{{kTextAttrRuleAboveColorBoss, "ruleabovecolor",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRUID}},
    TextAttributeClassLink{{kTextAttrRuleAboveWidthBoss, "ruleabovewidth",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, 0, 1080, 1}},
    TextAttributeClassLink{{kTextAttrRuleAboveTintBoss, "ruleabovetint",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, 0, 100, 100}},
    TextAttributeClassLink{{kTextAttrRuleAboveOffsetBoss, "ruleaboveoffset",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, -540, 1080, 0}},
    TextAttributeClassLink{{kTextAttrRuleAboveLeftIndentBoss, "ruleaboveleftindent",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, -1e6, 1e6, 0}},
    TextAttributeClassLink{{kTextAttrRuleAboveRightIndentBoss, "ruleaboverightindent",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, -1e6, 1e6, 0}},
    TextAttributeClassLink{{kTextAttrRuleAboveModeBoss, "ruleabovemode",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRTWOSTATE}},
    TextAttributeClassLink{{kTextAttrRuleBelowColorBoss, "rulebelowcolor",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRUID}},
    TextAttributeClassLink{{kTextAttrRuleBelowWidthBoss, "rulebelowwidth",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, 0, 1080, 1}},
    TextAttributeClassLink{{kTextAttrRuleBelowTintBoss, "rulebelowtint",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, 0, 100, 100}},
    TextAttributeClassLink{{kTextAttrRuleBelowOffsetBoss, "rulebelowoffset",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, -540, 1080, 0}},
    TextAttributeClassLink{{kTextAttrRuleBelowLeftIndentBoss, "rulebelowleftindent",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, -1e6, 1e6, 0}},
    TextAttributeClassLink{{kTextAttrRuleBelowRightIndentBoss, "rulebelowrightindent",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRREALNUMBER,
                            true, -1e6, 1e6, 0}},
    TextAttributeClassLink{{kTextAttrRuleBelowModeBoss, "rulebelowmode",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRTWOSTATE}},
    TextAttributeClassLink{{kTextAttrRuleAboveOnBoss, "ruleaboveon",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrRuleBelowOnBoss, "rulebelowon",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRBOOLEAN}},
    TextAttributeClassLink{{kTextAttrRuleAboveTypeBoss, "ruleabovetype",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRSTROKETYPE}},
    TextAttributeClassLink{{kTextAttrRuleBelowTypeBoss, "rulebelowtype",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRSTROKETYPE}},
    TextAttributeClassLink{{kTextAttrGridAlignmentBoss, "gridalignment",
                            TextAttributeKind::kParagraph, kIID_ITEXTATTRONOFF}},
};

// Puts the kind and persistence interfaces on the base class once. The class definitions made by
// TextAttributeClassLink list the value interface alone and rely on their base for these two.
struct AttributeBaseAddIns {
    AttributeBaseAddIns() {
        HostAddInDefinitions().push_back(AddInDefinition{
            kTextAttrBaseBoss, {{ITextAttrKind::kIID, kTextAttrKindImpl}, {IPMPersist::kIID, kPMPersistImpl}}});
    }
};
// Exists for its constructor, which adds the definition during static initialization.
const AttributeBaseAddIns gAddIns;

using UIDAttrValue = SimpleAttrValue<ITextAttrUID, UID>;
using BooleanAttrValue = SimpleAttrValue<ITextAttrBoolean, bool>;
using ClassIDAttrValue = SimpleAttrValue<ITextAttrClassID, ClassID>;
using Int32AttrValue = SimpleAttrValue<ITextAttrInt32, int32_t>;
using Int16AttrValue = SimpleAttrValue<ITextAttrInt16, int16_t>;
using UInt32AttrValue = SimpleAttrValue<ITextAttrUInt32, uint32_t>;
using EnumAttrValue = SimpleAttrValue<ITextAttrEnum, int32_t>;
using IntValueAttrValue = SimpleAttrValue<ITextAttrIntValue, int32_t>;
using PositionAttrValue = SimpleAttrValue<ITextAttrPosition, int32_t>;
using ToggleAttrValue = SimpleAttrValue<ITextAttrToggle, bool>;
using TwoStateAttrValue = SimpleAttrValue<ITextAttrTwoState, int32_t>;
using ChoiceAttrValue = SimpleAttrValue<ITextAttrChoice, int32_t>;
using FigureStyleAttrValue = SimpleAttrValue<ITextAttrFigureStyle, int32_t>;
using PositionalFormAttrValue = SimpleAttrValue<ITextAttrPositionalForm, int32_t>;
using OnOffAttrValue = SimpleAttrValue<ITextAttrOnOff, bool>;

}  // namespace

// The two implementations without a ReadWrite use the plain macro, and the value implementations
// use the persistent one. The aliases above are needed because the comma in
// SimpleAttrValue<ITextAttrUID, UID> would split the macro's arguments. A new value interface
// needs three things: a class or alias, a line here, and an entry in ValueImplFor with the same
// implementation ID.
REGISTER_HOST_IMPLEMENTATION(TextAttrKind, kTextAttrKindImpl)
REGISTER_HOST_IMPLEMENTATION(PMPersist, kPMPersistImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(UIDAttrValue, kTextAttrUIDImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(BooleanAttrValue, kTextAttrBooleanImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(ClassIDAttrValue, kTextAttrClassIDImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(Int32AttrValue, kTextAttrInt32Impl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(TabStopsAttrValue, kTextAttrTabStopsImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(RealAttrValue, kTextAttrRealNumberImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(Int16AttrValue, kTextAttrInt16Impl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(UInt32AttrValue, kTextAttrUInt32Impl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(EnumAttrValue, kTextAttrEnumImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(StringAttrValue, kTextAttrStringImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(IntValueAttrValue, kTextAttrIntValueImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PositionAttrValue, kTextAttrPositionImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(ToggleAttrValue, kTextAttrToggleImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(TwoStateAttrValue, kTextAttrTwoStateImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(ChoiceAttrValue, kTextAttrChoiceImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(FigureStyleAttrValue, kTextAttrFigureStyleImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PositionalFormAttrValue, kTextAttrPositionalFormImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(StrokeTypeAttrValue, kTextAttrStrokeTypeImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(OnOffAttrValue, kTextAttrOnOffImpl)

TextAttributeClassLink::TextAttributeClassLink(const TextAttributeRow& row) {
    // Adds a copy of the row and the class definition that goes with it. This is how classes get
    // into the registry, so the table and the definitions stay in step.
    Registry& r = TheRegistry();
    // The first row for a class wins. A second one is dropped whole, without a class definition,
    // so a class is not defined twice from here.
    if (r.byClass.count(row.cls) != 0) return;
    // The position is taken before the row is appended, so it is the index the row is about to
    // get: 0 for the first, 1 for the second. With these two lines exchanged, each entry would
    // point one past its row.
    r.byClass.emplace(row.cls, r.rows.size());
    r.rows.push_back(row);
    // The row's name becomes the class's name, and its value interface is paired with the host's
    // implementation of it.
    HostClassDefinitions().push_back(
        ClassDefinition{row.cls, kTextAttrBaseBoss, {{row.valueIID, ValueImplFor(row.valueIID)}}, row.name});
}

// The live table in registration order, not a copy. Adding a row may move its contents, so do not
// keep iterators or pointers across a registration.
const std::vector<TextAttributeRow>& TextAttributeRows() { return TheRegistry().rows; }

// Finds the row of a class or of its nearest registered base. A class derived from
// kTextAttrPointSizeBoss with no row of its own misses on the first round, moves to its base and
// finds the point size row on the second. The result is null when the chain ends without a match.
const TextAttributeRow* FindTextAttributeRow(ClassID cls) {
    const Registry& r = TheRegistry();
    ObjectModel* model = GetObjectModelInstance();
    // At most 64 classes are looked at, so a chain of bases that leads back to itself cannot loop
    // for ever. An invalid class ends the walk at once.
    for (int depth = 0; depth < 64 && cls; ++depth) {
        auto it = r.byClass.find(cls);
        if (it != r.byClass.end()) return &r.rows[it->second];
        // With no object model there are no bases to ask for, and just the class itself is looked
        // up.
        auto base = model != nullptr ? model->BaseClass(cls) : std::nullopt;
        if (!base) break;
        cls = *base;
    }
    return nullptr;
}

TextAttributeKind KindOfTextAttribute(ClassID cls) {
    const TextAttributeRow* row = FindTextAttributeRow(cls);
    // Character is the answer for a class that has no row, so callers cannot tell an unknown class
    // from a character attribute here. Use FindTextAttributeRow where the difference matters.
    return row != nullptr ? row->kind : TextAttributeKind::kCharacter;
}

// Asks for the general interface, which suits a class whatever its value interface is; callers
// then query for the one that fits. The new object already holds its class's default.
IPMUnknown* NewTextAttribute(ClassID cls) { return CreateObject(cls, kIID_IUNKNOWN); }
