// The tagged-text interface of the host's attribute classes, one table row per class, and the
// registry of text attribute classes on the utils boss.
#include "host/text/attribute_tagged_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/core/session.h"
#include "host/text/attribute_registry.h"
#include "host/resources/fonts.h"
#include "host/resources/languages.h"
#include "host/resources/swatch_list.h"
#include "host/text/registered_attribute_classes.h"
#include "host/text/tagged_text.h"
#include "host/text/text_attributes.h"

namespace {

// The kind picks both the value interface an attribute is read through and the text form of its
// value. ParseValue and ValueText each switch on it, so a new kind needs a case in both, or its
// values are refused on reading and never written.
enum class ValueKind {
    kNumber,       // a real in the attribute's units
    kThousandths,  // a real written in thousandths of an em
    kString,       // the text itself
    kOnOff,        // "1" or "0"
    kNames,        // an enumeration by the row's names (the value is the name's index)
    kInteger,      // a whole number
    kFontFamily,   // a UID named by the document's font list
    kLanguage,     // a UID named by the document's language list
    kSwatch,       // a UID named by the document's swatch list
    kTabStops,     // a tab-stop table
};

using Names = const char16_t* const*;

// In this and the following name tables the position of a name is the number stored in the
// attribute: "All Caps" is stored as 2, "Normal" as 0. Reordering a table or inserting a name in
// the middle would change what stored numbers mean.
constexpr const char16_t* kCaseNames[] = {u"Normal", u"Small Caps", u"All Caps", u"OpenType All Small Caps"};
constexpr const char16_t* kPositionNames[] = {u"Normal", u"Superscript", u"Subscript", u"Superior", u"Inferior"};
constexpr const char16_t* kAlignmentNames[] = {u"Left",          u"Center",       u"Right",
                                               u"JustifyLeft",   u"JustifyCenter", u"JustifyRight",
                                               u"JustifyFull",   u"AlignToSpine",  u"AwayFromSpine"};
constexpr const char16_t* kFigureStyleNames[] = {u"Tabular Lining", u"Proportional Oldstyle", u"Proportional Lining",
                                                 u"Tabular Oldstyle", u"Default"};
constexpr const char16_t* kPositionalFormNames[] = {u"None",   u"Calculate", u"Initial",
                                                    u"Medial", u"Final",     u"Isolated"};
constexpr const char16_t* kStartPositionNames[] = {u"Anywhere", u"Column",  u"Frame",
                                                   u"Page",     u"OddPage", u"EvenPage"};
// These positions are cast straight to TabStop::TabAlignment, and WriteTabStops indexes the table
// by the same number, so the order has to follow that enumeration.
constexpr const char16_t* kTabAlignmentNames[] = {u"Left", u"Center", u"Right", u"Char"};

// Ties one attribute class to its two tag names and its value form. Only kNames rows fill names
// and nameCount; for the other kinds they stay null and zero and are not looked at.
struct TagRow {
    ClassID cls;
    const char16_t* longName;
    const char16_t* shortName;
    ValueKind kind;
    Names names = nullptr;
    std::size_t nameCount = 0;
};

// Builds a kNames row and takes the count from the array's type, so nameCount cannot drift from
// the table when a name is added.
template <std::size_t N>
constexpr TagRow Named(ClassID cls, const char16_t* longName, const char16_t* shortName,
                       const char16_t* const (&names)[N]) {
    return TagRow{cls, longName, shortName, ValueKind::kNames, names, N};
}

// The registered attribute classes that tagged text names, with their tags.
constexpr TagRow kTagRows[] = {
    {kTextAttrPointSizeBoss, u"cSize", u"cs", ValueKind::kNumber},
    {kTextAttrLeadingBoss, u"cLeading", u"cl", ValueKind::kNumber},
    {kTextAttrFontFamilyBoss, u"cFont", u"cf", ValueKind::kFontFamily},
    {kTextAttrFontStyleBoss, u"cTypeface", u"ct", ValueKind::kString},
    {kTextAttrTrackingBoss, u"cTracking", u"ctk", ValueKind::kThousandths},
    {kTextAttrKerningBoss, u"cKerning", u"ckrn", ValueKind::kThousandths},
    {kTextAttrUnderlineBoss, u"cUnderline", u"cu", ValueKind::kOnOff},
    {kTextAttrStrikethroughBoss, u"cStrikethru", u"cst", ValueKind::kOnOff},
    Named(kTextAttrCapitalizationBoss, u"cCase", u"ccase", kCaseNames),
    Named(kTextAttrPositionBoss, u"cPosition", u"cp", kPositionNames),
    {kTextAttrLanguageBoss, u"cLanguage", u"clang", ValueKind::kLanguage},
    {kTextAttrHorizontalScaleBoss, u"cHorizontalScale", u"chs", ValueKind::kNumber},
    {kTextAttrFillColorBoss, u"cColor", u"ccolor", ValueKind::kSwatch},
    {kTextAttrVerticalScaleBoss, u"cVerticalScale", u"cvs", ValueKind::kNumber},
    Named(kTextAttrAlignmentBoss, u"pTextAlignment", u"pta", kAlignmentNames),
    {kTextAttrTabStopsBoss, u"pTabRuler", u"ptr", ValueKind::kTabStops},
    Named(kTextAttrStartPositionBoss, u"pBreakBefore", u"pbb", kStartPositionNames),
    Named(kTextAttrFigureStyleBoss, u"cOTFFigureStyle", u"cotfs", kFigureStyleNames),
    Named(kTextAttrPositionalFormBoss, u"cOTFPositionalForm", u"cotfpf", kPositionalFormNames),
    {kTextAttrOrdinalBoss, u"cOTFOrdinal", u"cotfo", ValueKind::kOnOff},
    {kTextAttrFractionBoss, u"cOTFFractions", u"cotff", ValueKind::kOnOff},
    {kTextAttrDiscretionaryLigaturesBoss, u"cOTFDiscLig", u"cotfdl", ValueKind::kOnOff},
    {kTextAttrTitlingBoss, u"cOTFTitling", u"cotft", ValueKind::kOnOff},
    {kTextAttrStylisticAlternateBoss, u"cOTFStylisticAlternates", u"cotfsa", ValueKind::kInteger},
    {kTextAttrMarkPositioningBoss, u"cOTFMark", u"cotfm", ValueKind::kOnOff},
    {kTextAttrLocalizedFormsBoss, u"cOTFLocale", u"cotfl", ValueKind::kOnOff},
    {kTextAttrSlashedZeroBoss, u"cOTFSlashedZero", u"cotfsz", ValueKind::kOnOff},
    {kTextAttrStylisticSetsBoss, u"cOTFStylisticSets", u"cotfss", ValueKind::kInteger},
    {kTextAttrHistoricalFormsBoss, u"cOTFHistorical", u"cotfh", ValueKind::kOnOff},
    {kTextAttrContextualAlternatesBoss, u"cOTFContextAlt", u"cotfca", ValueKind::kOnOff},
    {kTextAttrSwashBoss, u"cOTFSwash", u"cotfsw", ValueKind::kOnOff},
};

// Tracking and kerning hold this for automatic; it is taken whatever the range.
constexpr double kAutomatic = 1e8;

// Matches the class exactly and does not climb to base classes. A class derived from a listed one
// therefore gets null, which the callers turn into empty tag names, kMalformed on parsing and
// false on writing.
const TagRow* RowOf(ClassID cls) {
    for (const TagRow& row : kTagRows)
        if (row.cls == cls) return &row;
    return nullptr;
}

// Tags and values are data that must read the same in any user interface language, so the string
// is marked as not for translation.
PMString Plain(std::u16string_view text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

// Narrows the text for std::from_chars. A character above 0x7F is still appended, cut to its low
// byte, so the result may be used only when ok is true: U+0131 would otherwise turn into 0x31, the
// digit "1".
std::string Ascii(std::u16string_view text, bool* ok) {
    std::string out;
    *ok = true;
    for (char16_t c : text) {
        if (c > 0x7F) *ok = false;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Accepts the text only if the number covers all of it, so "12pt", " 12" and "+12" fail while
// "1e3" reads as 1000. The value may already have been changed when the result is false, so
// callers must test the result first.
bool ParseReal(std::u16string_view text, double* value) {
    bool ok = false;
    const std::string ascii = Ascii(text, &ok);
    if (!ok || ascii.empty()) return false;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), *value);
    // from_chars also understands "inf" and "nan", which the finiteness test turns away; a NaN
    // would otherwise pass CheckRange, as both of its comparisons would be false.
    return ec == std::errc() && end == ascii.data() + ascii.size() && std::isfinite(*value);
}

// Takes decimal whole numbers only: "3.0" stops at the point and fails the end test, and a number
// too large for 64 bits fails through ec.
bool ParseInteger(std::u16string_view text, int64_t* value) {
    bool ok = false;
    const std::string ascii = Ascii(text, &ok);
    if (!ok || ascii.empty()) return false;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), *value);
    return ec == std::errc() && end == ascii.data() + ascii.size();
}

// The shortest decimal that reads back as the value, never in exponent form.
std::string WriteReal(double value) {
    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // smallest positive one, 5e-324, takes 326 characters. The buffer holds either with a sign.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// The thousandths for a value: the number nearest value x 1000 that reads back (divided by
// 1000) as the value itself, so that a written value is read back exactly.
std::string WriteThousandths(double value) {
    const double scaled = value * 1000.0;
    double up = scaled, down = scaled;
    // The first pass tests the rounded product itself, the next seven its neighbours, one
    // representable step further out on both sides each time. For 0.02 the product is 20, and 20 /
    // 1000 gives 0.02 again, so "20" is written at once.
    for (int step = 0; step < 8; ++step) {
        if (up / 1000.0 == value) return WriteReal(up);
        if (down / 1000.0 == value) return WriteReal(down);
        up = std::nextafter(up, std::numeric_limits<double>::infinity());
        down = std::nextafter(down, -std::numeric_limits<double>::infinity());
    }
    // None of the candidates divided back to the value, so the plain product is the closest answer
    // left.
    return WriteReal(scaled);
}

// Both ends of the range are allowed values. The result is one of the ParseResult numbers, so
// callers can hand it straight back from ParseValue.
int32_t CheckRange(double value, double minimum, double maximum) {
    if (value < minimum) return ITaggedTextAttribute::kBelowRange;
    if (value > maximum) return ITaggedTextAttribute::kAboveRange;
    return ITaggedTextAttribute::kParsed;
}

// The whole-number value interfaces, each read and written as a 64-bit number, with the range
// its class allows (or the interface's own type's).
template <class Interface, class T>
bool GetWhole(const IPMUnknown* attribute, int64_t* value) {
    // InterfacePtr takes a non-const object, hence the cast; the attribute is only read here.
    InterfacePtr<Interface> v(const_cast<IPMUnknown*>(attribute), Interface::kIID);
    if (!v) return false;
    *value = static_cast<int64_t>(v->Get());
    return true;
}

// The return value tells whether the attribute carries this interface at all; whether the number
// was accepted is in result. SetWholeValue relies on the difference: it tries the next interface
// only on false, and a number out of range ends the search.
template <class Interface, class T>
bool SetWhole(IPMUnknown* attribute, int64_t value, int32_t* result) {
    InterfacePtr<Interface> v(attribute, Interface::kIID);
    if (!v) return false;
    // The limits of T go in first, so they are the range unless GetRange puts others there. With
    // int16_t limits, 40000 gives kAboveRange.
    T minimum = std::numeric_limits<T>::lowest(), maximum = std::numeric_limits<T>::max();
    (void)v->GetRange(&minimum, &maximum);
    *result = CheckRange(static_cast<double>(value), static_cast<double>(minimum), static_cast<double>(maximum));
    // The range test comes before the cast to T, so a number that does not fit is reported instead
    // of being wrapped into another one.
    if (*result == ITaggedTextAttribute::kParsed) v->Set(static_cast<T>(value));
    return true;
}

// Pairs each whole-number interface with the type it stores. Reading and writing expand the same
// list in the same order, so for an attribute that carries several of them both settle on the same
// interface. A new whole-number interface is added here once for both directions.
#define VC_WHOLE_INTERFACES(X)                                                                           \
    X(ITextAttrEnum, int32_t) X(ITextAttrPosition, int32_t) X(ITextAttrFigureStyle, int32_t)             \
    X(ITextAttrPositionalForm, int32_t) X(ITextAttrInt16, int16_t) X(ITextAttrInt32, int32_t)             \
    X(ITextAttrUInt32, uint32_t) X(ITextAttrIntValue, int32_t) X(ITextAttrTwoState, int32_t)             \
    X(ITextAttrChoice, int32_t)

// Tries the interfaces in list order and returns at the first one the attribute carries; value is
// left alone when there is none.
bool GetWholeValue(const IPMUnknown* attribute, int64_t* value) {
#define VC_GET(Interface, T) \
    if (GetWhole<Interface, T>(attribute, value)) return true;
    VC_WHOLE_INTERFACES(VC_GET)
#undef VC_GET
    return false;
}

// ParseResult, or kMalformed when the attribute has no whole-number value.
int32_t SetWholeValue(IPMUnknown* attribute, int64_t value) {
    // Stands only if no interface in the list is found, because SetWhole overwrites it as soon as
    // one is.
    int32_t result = ITaggedTextAttribute::kMalformed;
#define VC_SET(Interface, T) \
    if (SetWhole<Interface, T>(attribute, value, &result)) return result;
    VC_WHOLE_INTERFACES(VC_SET)
#undef VC_SET
    return result;
}

// Looks for the boolean interfaces first and falls back to a whole number, where anything but 0
// counts as on. SetOnOff searches in the same order, so a value is read from the interface it was
// set on.
bool GetOnOff(const IPMUnknown* attribute, bool* on) {
    auto* self = const_cast<IPMUnknown*>(attribute);
    // The assignment binds tighter than the comma, so the value goes into on and the function
    // returns true, even when the value is off.
    if (InterfacePtr<ITextAttrBoolean> v(self, ITextAttrBoolean::kIID); v) return *on = v->Get(), true;
    if (InterfacePtr<ITextAttrToggle> v(self, ITextAttrToggle::kIID); v) return *on = v->Get(), true;
    if (InterfacePtr<ITextAttrOnOff> v(self, ITextAttrOnOff::kIID); v) return *on = v->Get(), true;
    int64_t whole = 0;
    if (GetWholeValue(attribute, &whole)) return *on = whole != 0, true;
    return false;
}

bool SetOnOff(IPMUnknown* attribute, bool on) {
    if (InterfacePtr<ITextAttrBoolean> v(attribute, ITextAttrBoolean::kIID); v) return v->Set(on), true;
    if (InterfacePtr<ITextAttrToggle> v(attribute, ITextAttrToggle::kIID); v) return v->Set(on), true;
    if (InterfacePtr<ITextAttrOnOff> v(attribute, ITextAttrOnOff::kIID); v) return v->Set(on), true;
    // An attribute that keeps its state as a whole number gets 1 or 0, still subject to its range;
    // if the range leaves that number out, nothing is set and the result is false.
    return SetWholeValue(attribute, on ? 1 : 0) == ITaggedTextAttribute::kParsed;
}

// The document is the root object of its database, and its workspace carries the font, language
// and swatch lists. A null database or a root that is not a document gives kInvalidUID, which
// FindNamed reports as a name not found.
UID DocumentWorkspace(IDataBase* db) {
    if (db == nullptr) return kInvalidUID;
    InterfacePtr<IDocument> doc(db, db->GetRootUID());
    return doc ? doc->GetDocWorkSpace().GetUID() : kInvalidUID;
}

// The UID a name stands for in the document's font, language or swatch list; kInvalidUID
// when the document has none of that name.
UID FindNamed(ValueKind kind, const PMString& name, IDataBase* db) {
    // The workspace is looked up on each call, so the name is resolved in the database passed in
    // and the UID belongs to that document.
    const UID workspace = DocumentWorkspace(db);
    if (workspace == kInvalidUID) return kInvalidUID;
    if (kind == ValueKind::kFontFamily) {
        InterfacePtr<IDocFontList> fonts(db, workspace);
        UID family;
        return fonts && fonts->FindFamily(&family, name, PMString(), 0) ? family : kInvalidUID;
    }
    if (kind == ValueKind::kLanguage) {
        InterfacePtr<ILanguageList> languages(db, workspace);
        // A missing list ends the loop before its first pass. Names are compared character by
        // character, case included, and the first match wins when two entries share a name.
        for (int32_t i = 0; languages && i < languages->GetLanguageCount(); ++i) {
            InterfacePtr<ILanguage> language(db, languages->GetNthLanguageUID(i));
            if (language && language->GetLanguageName().View() == name.View()) return languages->GetNthLanguageUID(i);
        }
        return kInvalidUID;
    }
    // Any kind other than font family and language ends up here, so callers must pass only the
    // three kinds that name a UID.
    InterfacePtr<ISwatchList> swatches(db, workspace);
    for (int32_t i = 0; swatches && i < swatches->GetSwatchCount(); ++i) {
        InterfacePtr<ISwatchData> swatch(db, swatches->GetNthSwatchUID(i));
        if (swatch && swatch->GetName().View() == name.View()) return swatches->GetNthSwatchUID(i);
    }
    return kInvalidUID;
}

// The name of what a UID names; false when it names nothing of the kind.
bool NameOf(ValueKind kind, UID uid, IDataBase* db, PMString* name) {
    if (db == nullptr || uid == kInvalidUID) return false;
    if (kind == ValueKind::kFontFamily) {
        InterfacePtr<IFontFamily> family(db, uid);
        if (family) *name = family->GetFamilyName(0);
        return family != nullptr;
    }
    if (kind == ValueKind::kLanguage) {
        InterfacePtr<ILanguage> language(db, uid);
        if (language) *name = language->GetLanguageName();
        return language != nullptr;
    }
    InterfacePtr<ISwatchData> swatch(db, uid);
    if (swatch) *name = swatch->GetName();
    return swatch != nullptr;
}

// Splits text at unescaped separators, removing the "\" of every escape; the pieces.
std::vector<std::u16string> SplitEscaped(std::u16string_view text, char16_t separator) {
    // Starting with one piece means that empty text gives one empty piece and "a,,b" gives three,
    // so the number of pieces is always the number of separators plus one. ParseTabStops counts
    // fields on that basis.
    std::vector<std::u16string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "\" protects whatever follows it, so "a\,b" stays one piece, "a,b". As the very last
        // character it has nothing to protect and is kept as it is.
        if (text[i] == u'\\' && i + 1 < text.size()) {
            pieces.back().push_back(text[++i]);
        } else if (text[i] == separator) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(text[i]);
        }
    }
    return pieces;
}

// Splits at separators that no "\" precedes, keeping the escapes.
std::vector<std::u16string> SplitKeepingEscapes(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            pieces.back().push_back(text[i]);
            pieces.back().push_back(text[++i]);
        } else if (text[i] == separator) {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(text[i]);
        }
    }
    return pieces;
}

std::u16string EscapeTabField(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        // The "\" itself has to be escaped too, or a field that ends in one would swallow the
        // separator written after it.
        if (c == u'\\' || c == u',' || c == u';') out.push_back(u'\\');
        out.push_back(c);
    }
    return out;
}

// Reads stops of the form position,alignment,character,leader, separated by ";". For
// "36,Left,\,,\;;" the outer split gives one stop and an empty rest, and the inner split gives
// "36", "Left", "," and ";". On failure the table may already hold the earlier stops, so the
// caller must discard it.
int32_t ParseTabStops(std::u16string_view value, TabStopTable* table) {
    std::vector<std::u16string> stops = SplitKeepingEscapes(value, u';');
    // WriteTabStops ends every stop with ";", which leaves an empty last piece. Removing it also
    // makes an empty value a valid table without stops; an empty piece elsewhere fails the field
    // count below.
    if (!stops.empty() && stops.back().empty()) stops.pop_back();
    for (const std::u16string& text : stops) {
        const std::vector<std::u16string> fields = SplitEscaped(text, u',');
        if (fields.size() != 4) return ITaggedTextAttribute::kMalformed;
        TabStop stop;
        double position = 0;
        if (!ParseReal(fields[0], &position)) return ITaggedTextAttribute::kMalformed;
        // A negative position is well-formed but not allowed, so it is reported as out of range
        // and not as malformed.
        if (position < 0) return ITaggedTextAttribute::kBelowRange;
        stop.SetPosition(position);
        // The field is a std::u16string, so the comparison is by content and not by pointer; the
        // spelling must match exactly, case included.
        const auto* name = std::find(std::begin(kTabAlignmentNames), std::end(kTabAlignmentNames), fields[1]);
        if (name == std::end(kTabAlignmentNames)) return ITaggedTextAttribute::kMalformed;
        stop.SetAlignment(static_cast<TabStop::TabAlignment>(name - std::begin(kTabAlignmentNames)));
        const std::u16string& character = fields[2];
        // A lone surrogate is half a character and is refused; one UTF-16 unit outside that block,
        // or a proper pair, makes one character. An empty field is accepted and leaves the new
        // stop's own setting in place.
        if (character.size() == 1 && (character[0] < 0xD800 || character[0] > 0xDFFF)) {
            stop.SetAlignToChar(character[0]);
        } else if (character.size() == 2 && character[0] >= 0xD800 && character[0] <= 0xDBFF && character[1] >= 0xDC00 &&
                   character[1] <= 0xDFFF) {
            // Joins the pair: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            stop.SetAlignToChar(0x10000 + ((character[0] - 0xD800) << 10) + (character[1] - 0xDC00));
        } else if (!character.empty()) {
            return ITaggedTextAttribute::kMalformed;
        }
        const WideString leader{PMString(fields[3])};
        // No leader is expressed as a null pointer, not as an empty string.
        stop.SetLeader(fields[3].empty() ? nullptr : &leader);
        table->Insert(stop);
    }
    return ITaggedTextAttribute::kParsed;
}

// Writes what ParseTabStops reads. A left stop at 36 without character or leader becomes
// "36,Left,,;": the empty fields keep their commas, since the parser insists on four fields.
std::u16string WriteTabStops(const TabStopTable& table) {
    std::u16string out;
    for (const TabStop& stop : table) {
        const std::string position = WriteReal(stop.GetPosition());
        out.append(position.begin(), position.end());
        out += u',';
        // The clamp keeps the index inside the four names, so an alignment outside 0 to 3 is
        // written as the nearest of them.
        out += kTabAlignmentNames[std::clamp<int32_t>(stop.GetAlignment(), 0, 3)];
        out += u',';
        const char32_t c = stop.GetAlignToChar();
        std::u16string character;
        // Characters above 0xFFFF need two UTF-16 units: 0x1F600 less 0x10000 is 0xF600, whose
        // upper bits give 0xD83D and lower ten bits 0xDE00. Zero means no character and leaves the
        // field empty.
        if (c > 0xFFFF) {
            character += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            character += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c != 0) {
            character += static_cast<char16_t>(c);
        }
        out += EscapeTabField(character);
        out += u',';
        out += EscapeTabField(stop.GetLeader().View());
        out += u';';
    }
    return out;
}

// One implementation serves every class in kTagRows. It keeps no state of its own: each call finds
// the row by the class of the object it sits on and reaches the value through that object's other
// interfaces.
class TaggedTextAttribute final : public CPMUnknown<ITaggedTextAttribute> {
public:
    explicit TaggedTextAttribute(IPMUnknown* boss) : CPMUnknown(boss) {}

    PMString GetLongTagName() const override {
        const TagRow* row = RowOf(::GetClass(this));
        return Plain(row != nullptr ? row->longName : u"");
    }
    PMString GetShortTagName() const override {
        const TagRow* row = RowOf(::GetClass(this));
        return Plain(row != nullptr ? row->shortName : u"");
    }

    // Sets the value only as the last step before kParsed, so after any other result the attribute
    // still holds what it had. The database is needed only for values that name a font, language
    // or swatch.
    int32_t ParseValue(const PMString& value, IDataBase* db) override {
        const TagRow* row = RowOf(::GetClass(this));
        if (row == nullptr) return kMalformed;
        const std::u16string_view v = value.View();
        switch (row->kind) {
            case ValueKind::kNumber:
            case ValueKind::kThousandths: {
                InterfacePtr<ITextAttrRealNumber> real(this, ITextAttrRealNumber::kIID);
                double number = 0;
                if (!real || !ParseReal(v, &number)) return kMalformed;
                // The division comes before the range test because the range is in the interface's
                // own units: "20" is checked and stored as 0.02.
                if (row->kind == ValueKind::kThousandths) number /= 1000.0;
                double lo = 0, hi = 0;
                // The automatic value lies outside ordinary ranges, so it skips the test. For
                // thousandths the comparison is made after the division, so the text for automatic
                // is "100000000000", which is also what WriteThousandths produces for 1e8.
                if (number != kAutomatic && real->GetRange(&lo, &hi)) {
                    const int32_t range = CheckRange(number, lo, hi);
                    if (range != kParsed) return range;
                }
                real->Set(number);
                return kParsed;
            }
            case ValueKind::kString: {
                InterfacePtr<ITextAttrString> text(this, ITextAttrString::kIID);
                if (!text) return kMalformed;
                text->Set(Plain(v));
                return kParsed;
            }
            case ValueKind::kOnOff:
                // Only these two spellings count; "01" or "true" is malformed.
                if (v != u"0" && v != u"1") return kMalformed;
                return SetOnOff(this, v == u"1") ? kParsed : kMalformed;
            case ValueKind::kNames: {
                const auto* end = row->names + row->nameCount;
                const auto* found = std::find_if(row->names, end, [&](const char16_t* n) { return v == n; });
                if (found == end) return kMalformed;
                // The distance from the start of the table is the stored value, so "Subscript"
                // sets 2. The attribute's range still applies and can refuse it.
                return SetWholeValue(this, found - row->names);
            }
            case ValueKind::kInteger: {
                int64_t whole = 0;
                if (!ParseInteger(v, &whole)) return kMalformed;
                return SetWholeValue(this, whole);
            }
            case ValueKind::kFontFamily:
            case ValueKind::kLanguage:
            case ValueKind::kSwatch: {
                InterfacePtr<ITextAttrUID> uid(this, ITextAttrUID::kIID);
                // An empty name is malformed, not unknown, and never reaches the lookup.
                if (!uid || v.empty()) return kMalformed;
                const UID found = FindNamed(row->kind, Plain(v), db);
                if (found == kInvalidUID)
                    return row->kind == ValueKind::kFontFamily ? kNoSuchFont
                           : row->kind == ValueKind::kLanguage ? kNoSuchLanguage
                                                                : kNoSuchColor;
                uid->Set(found);
                return kParsed;
            }
            case ValueKind::kTabStops: {
                InterfacePtr<ITextAttrTabStops> tabs(this, ITextAttrTabStops::kIID);
                if (!tabs) return kMalformed;
                // Parsing fills a local table that is handed over only when every stop was read,
                // so a faulty stop late in the text cannot leave the attribute with half a ruler.
                TabStopTable table;
                const int32_t result = ParseTabStops(v, &table);
                if (result == kParsed) tabs->Set(table);
                return result;
            }
        }
        return kMalformed;
    }

    // Builds the whole text first and writes it in one go, so a value that cannot be expressed
    // returns false with nothing sent to the stream.
    bool WriteValue(IPMStream* stream, bool escaped, IDataBase* db) const override {
        const TagRow* row = RowOf(::GetClass(this));
        if (row == nullptr || stream == nullptr) return false;
        PMString text;
        if (!ValueText(*row, db, &text)) return false;
        std::string bytes;
        for (const char c : text.GetUTF8String()) {
            // Escaping byte by byte is sound in UTF-8, where every byte of a multi-byte character
            // is 0x80 or above and cannot equal one of these three. It comes on top of the escapes
            // inside tab stops, so "\," goes out as "\\,".
            if (escaped && (c == '\\' || c == '<' || c == '>')) bytes.push_back('\\');
            bytes.push_back(c);
        }
        // A stream that takes fewer bytes than offered counts as a failure, though part of the
        // value may have been written by then.
        return stream->XferByte(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()) == bytes.size();
    }

private:
    // The counterpart of ParseValue: gives the text, before escaping, that ParseValue would take.
    // False means the value has no such text, and text is then left unset.
    bool ValueText(const TagRow& row, IDataBase* db, PMString* text) const {
        auto* self = const_cast<TaggedTextAttribute*>(this);
        switch (row.kind) {
            case ValueKind::kNumber:
            case ValueKind::kThousandths: {
                InterfacePtr<ITextAttrRealNumber> real(self, ITextAttrRealNumber::kIID);
                // Infinity and NaN have no decimal form that ParseReal accepts, so they are not
                // written.
                if (!real || !std::isfinite(real->Get())) return false;
                *text = Plain(ToUtf16(row.kind == ValueKind::kThousandths ? WriteThousandths(real->Get())
                                                                           : WriteReal(real->Get())));
                return true;
            }
            case ValueKind::kString: {
                InterfacePtr<ITextAttrString> s(self, ITextAttrString::kIID);
                if (!s) return false;
                *text = Plain(s->Get().View());
                return true;
            }
            case ValueKind::kOnOff: {
                bool on = false;
                if (!GetOnOff(this, &on)) return false;
                *text = Plain(on ? u"1" : u"0");
                return true;
            }
            case ValueKind::kNames: {
                int64_t index = 0;
                // The number may come from elsewhere than ParseValue, so it is checked against the
                // table before indexing: with the four case names, a 7 is not written.
                if (!GetWholeValue(this, &index) || index < 0 || index >= static_cast<int64_t>(row.nameCount)) return false;
                *text = Plain(row.names[index]);
                return true;
            }
            case ValueKind::kInteger: {
                int64_t whole = 0;
                if (!GetWholeValue(this, &whole)) return false;
                *text = Plain(ToUtf16(std::to_string(whole)));
                return true;
            }
            case ValueKind::kFontFamily:
            case ValueKind::kLanguage:
            case ValueKind::kSwatch: {
                InterfacePtr<ITextAttrUID> uid(self, ITextAttrUID::kIID);
                PMString name;
                // An object with an empty name is treated as unnamed, since ParseValue refuses an
                // empty name.
                if (!uid || !NameOf(row.kind, uid->Get(), db, &name) || name.View().empty()) return false;
                *text = Plain(name.View());
                return true;
            }
            case ValueKind::kTabStops: {
                InterfacePtr<ITextAttrTabStops> tabs(self, ITextAttrTabStops::kIID);
                if (!tabs) return false;
                *text = Plain(WriteTabStops(tabs->Get()));
                return true;
            }
        }
        return false;
    }

    // Widens byte by byte, which is right only for ASCII; it is given nothing but formatted
    // numbers.
    static std::u16string ToUtf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
};

// The static inside the function is created on first use, so the list is ready even if a caller
// runs during the start-up of another source file. The order of the entries is the order in which
// the registry numbers them.
std::vector<ClassID>& PlugInAttributeClasses() {
    static std::vector<ClassID> classes;
    return classes;
}

// Presents two lists as one numbered sequence, the registered rows first and the added classes
// after them. Both are read afresh on each call, so a number is good only until either list
// changes; removing a class moves the later ones down.
class TextAttributeRegistry final : public CPMUnknown<ITextAttributeRegistry> {
public:
    explicit TextAttributeRegistry(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t CountAttributes() const override {
        return static_cast<int32_t>(TextAttributeRows().size() + PlugInAttributeClasses().size());
    }
    ClassID GetNthAttributeClass(int32_t n) const override {
        const auto& rows = TextAttributeRows();
        const auto& added = PlugInAttributeClasses();
        // Tested before the cast, which would turn a negative number into a huge index.
        if (n < 0) return kInvalidClass;
        const auto i = static_cast<std::size_t>(n);
        if (i < rows.size()) return rows[i].cls;
        // With 40 rows and 2 added classes, 41 gives the second added class and 42 gives
        // kInvalidClass.
        return i - rows.size() < added.size() ? added[i - rows.size()] : kInvalidClass;
    }
    ITaggedTextAttribute* QueryNthTaggedTextAttribute(int32_t n) const override {
        const ClassID cls = GetNthAttributeClass(n);
        if (cls == kInvalidClass) return nullptr;
        // The object is asked for by this interface's ID, and that is what makes the cast from the
        // general pointer valid.
        return static_cast<ITaggedTextAttribute*>(CreateObject(cls, ITaggedTextAttribute::kIID));
    }
};

// Its constructor puts the registry on the utils boss and the tagged-text interface on every class
// in kTagRows, so a new tag needs only a new row there.
struct AttributeTaggedTextAddIns {
    AttributeTaggedTextAddIns() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kUtilsBoss, {{ITextAttributeRegistry::kIID, kTextAttributeRegistryImpl}}});
        for (const TagRow& row : kTagRows) {
            HostAddInDefinitions().push_back(
                AddInDefinition{row.cls, {{ITaggedTextAttribute::kIID, kTaggedTextAttributeImpl}}});
            AddTaggedTextAttributeClass(row.cls);
        }
    }
};
// Being a namespace-scope object, it runs the constructor while the library loads. kTagRows is
// constexpr and therefore complete by then.
const AttributeTaggedTextAddIns gAddIns;

}  // namespace

void AddRegisteredTextAttributeClass(ClassID cls) {
    auto& classes = PlugInAttributeClasses();
    // The lookup can return the row of a base class, so the row's own class is compared as well.
    // Only a class with a row of its own is skipped, as it is already counted among the rows; the
    // search keeps a class added twice from being listed twice.
    const TextAttributeRow* row = FindTextAttributeRow(cls);
    if ((row == nullptr || row->cls != cls) && std::find(classes.begin(), classes.end(), cls) == classes.end())
        classes.push_back(cls);
}

// Touches only the added classes; a class that is not among them, including one with a row, is
// left as it is.
void RemoveRegisteredTextAttributeClass(ClassID cls) { std::erase(PlugInAttributeClasses(), cls); }

// Binds the two classes to the implementation IDs that the add-in definitions above refer to; the
// IDs must stay the same in both places.
REGISTER_HOST_IMPLEMENTATION(TaggedTextAttribute, kTaggedTextAttributeImpl)
REGISTER_HOST_IMPLEMENTATION(TextAttributeRegistry, kTextAttributeRegistryImpl)
