// The tagged-text test kit: canonical lines, the recording and collecting agents, streams and
// golden files.
#include "tests/support/tagged_text_kit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "datalink/shared/link_tag.h"
#include "framework/document/hyperlink_info.h"
#include "framework/document/page_item_info.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/attribute_sets.h"
#include "framework/story/text_runs.h"
#include "framework/text/stream_agent.h"
#include "framework/text/text_stream.h"
#include "host/core/database.h"
#include "host/text/attribute_registry.h"
#include "host/resources/fonts.h"
#include "host/resources/languages.h"
#include "host/resources/swatch_list.h"
#include "host/text/text_attributes.h"

#ifndef TAGGED_TEXT_KIT_SOURCE_DIR
#error "TAGGED_TEXT_KIT_SOURCE_DIR names the source tree"
#endif

namespace {

constexpr char16_t kGroupSeparator = 0xE00B;

void AppendCodePoint(std::string& out, char32_t c) {
    if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
    } else {
        // Four digits are the least, not the most: U+1F600 is written with five. The longest
        // result, eight digits with the frame around them, takes 12 characters and the final null.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u{%04X}", static_cast<unsigned>(c));
        out += buffer;
    }
}

std::string Plain(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c == kGroupSeparator) out += "::";
        else AppendCodePoint(out, c);
    }
    return out;
}

// std::to_chars gives the shortest digits that read back as the same double, whatever the locale:
// 12 stays "12" and 0.1 stays "0.1". Attribute values go through here and keep full precision; box
// measures go through Measure, which rounds.
std::string Number(double value) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "?";
}

// No padding, and capital digits: 255 gives 0xFF.
std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

// A UID value by the name of what it names.
std::string UIDName(IDataBase* db, UID uid) {
    // The invalid UID always shows as #0. Any other UID is asked in turn whether it is a swatch, a
    // font family or a language, and shows its number when it is none of them or there is no
    // database. Names keep a log the same where a document numbers its objects differently.
    if (uid == kInvalidUID) return "#0";
    if (db != nullptr) {
        if (InterfacePtr<ISwatchData> swatch(db, uid); swatch) return QuoteTaggedText(swatch->GetName().View());
        if (InterfacePtr<IFontFamily> family(db, uid); family) return QuoteTaggedText(family->GetFamilyName(0).View());
        if (InterfacePtr<ILanguage> language(db, uid); language)
            return QuoteTaggedText(language->GetLanguageName().View());
    }
    return "#" + std::to_string(uid.Get());
}

// Stops stand in table order with semicolons between them, each as position, alignment number,
// then the optional parts. An empty table gives [].
std::string TabStops(const TabStopTable& table) {
    std::string out = "[";
    for (int32_t i = 0; i < table.size(); ++i) {
        const TabStop& stop = table[i];
        if (i > 0) out += ";";
        out += Number(stop.GetPosition()) + " " + std::to_string(stop.GetAlignment());
        // The align character is written for this alignment alone, so a character left in a stop
        // of another alignment makes no difference to the log. It goes through AppendCodePoint, as
        // it may be a control or non-ASCII character.
        if (stop.GetAlignment() == TabStop::kTabAlignChar) {
            std::string c;
            AppendCodePoint(c, stop.GetAlignToChar());
            out += " '" + c + "'";
        }
        if (!stop.GetLeader().View().empty()) out += " " + QuoteTaggedText(stop.GetLeader().View());
    }
    return out + "]";
}

// The const_cast is there because InterfacePtr takes a pointer to non-const; the callers here only
// read through the result. The pointer is empty when the attribute lacks the interface, which is
// what DescribeAttributeValue tests for.
template <class Interface>
InterfacePtr<Interface> Query(const IPMUnknown* attribute) {
    return InterfacePtr<Interface>(const_cast<IPMUnknown*>(attribute), Interface::kIID);
}

// A class without a row in the attribute registry shows its number in hexadecimal, so an unknown
// attribute still leaves a trace in the log.
std::string AttributeName(ClassID cls) {
    const TextAttributeRow* row = FindTextAttributeRow(cls);
    return row != nullptr ? row->name : Hex(cls.Get());
}

// Leaves out the blank when there are no arguments, so golden lines have no blank at their end.
std::string Line(const char* name, const std::string& arguments) {
    return arguments.empty() ? std::string(name) : std::string(name) + " " + arguments;
}

// Goes through all the rules, so the last one that fits wins, and 0 is the answer when none does.
// Calls count from 1 and onCall 0 fits every call. With a rule of result 5 for every call and a
// later one of result 0 for call 3, calls 1 to 4 answer 5, 5, 0, 5.
int32_t Answer(const auto& rules, auto slot, int32_t call) {
    int32_t result = 0;
    for (const auto& rule : rules)
        if (rule.slot == slot && (rule.onCall == 0 || rule.onCall == call)) result = rule.result;
    return result;
}

// No style gives an empty name, which DescribeAttributeSet shows as []. A style whose name can't
// be had, for want of a document or because the name is empty, shows as # and its UID number.
std::string StyleName(ZuDocument* document, UID style) {
    if (style == kInvalidUID) return {};
    if (document == nullptr) return "#" + std::to_string(style.Get());
    const ustring name = document->GetStyleName(style);
    return name.empty() ? "#" + std::to_string(style.Get()) : Plain(name);
}

}  // namespace

// ---- Canonical text -------------------------------------------------------------------------

std::string QuoteTaggedText(std::u16string_view text) { return "\"" + Plain(text) + "\""; }

// Tries the value interfaces one after another, and the first one the attribute has decides the
// form. The order therefore belongs to the golden text: a new interface put before an old one can
// change the lines of attributes that have both. A null attribute, or one with none of these
// interfaces, gives "?".
std::string DescribeAttributeValue(IDataBase* db, const IPMUnknown* attribute) {
    if (attribute == nullptr) return "?";
    if (auto v = Query<ITextAttrRealNumber>(attribute)) return Number(v->Get());
    if (auto v = Query<ITextAttrBoolean>(attribute)) return v->Get() ? "1" : "0";
    if (auto v = Query<ITextAttrToggle>(attribute)) return v->Get() ? "1" : "0";
    if (auto v = Query<ITextAttrOnOff>(attribute)) return v->Get() ? "1" : "0";
    if (auto v = Query<ITextAttrEnum>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrInt16>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrInt32>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrUInt32>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrIntValue>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrPosition>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrTwoState>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrChoice>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrFigureStyle>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrPositionalForm>(attribute)) return std::to_string(v->Get());
    if (auto v = Query<ITextAttrClassID>(attribute)) return Hex(v->Get().Get());
    if (auto v = Query<ITextAttrUID>(attribute)) return UIDName(db, v->Get());
    if (auto v = Query<ITextAttrString>(attribute)) return QuoteTaggedText(v->Get().View());
    if (auto v = Query<ITextAttrTabStops>(attribute)) return TabStops(v->Get());
    if (auto v = Query<ITextAttrStrokeType>(attribute))
        return Hex(v->GetFirstHalf()) + "/" + Hex(v->GetSecondHalf());
    return "?";
}

// Keeps the order of the list, so two lists with the same attributes in another order give
// different text. A null list and an empty one both give {}.
std::string DescribeAttributes(IDataBase* db, const AttributeBossList* list) {
    std::string out = "{";
    for (int32_t i = 0; list != nullptr && i < list->CountBosses(); ++i) {
        if (i > 0) out += ",";
        // Asked for as plain IUnknown because the value's interface isn't known yet;
        // DescribeAttributeValue finds it by querying. The InterfacePtr holds the attribute until
        // its text is made.
        InterfacePtr<IPMUnknown> attribute(list->QueryBossN(i, kIID_IUNKNOWN));
        out += AttributeName(list->GetClassN(i)) + "=" + DescribeAttributeValue(db, attribute.get());
    }
    return out + "}";
}

// Style first, then the overrides on top of it, as [Body]{...}. Only overrides are listed; values
// that come from the style itself are not looked up.
std::string DescribeAttributeSet(const K2AttributeSetMgr& attributes) {
    return "[" + StyleName(attributes.GetDocument(), attributes.GetStyle()) + "]" +
           DescribeAttributes(attributes.GetDataBase(), attributes.GetOverrides());
}

// ---- Boxes ----------------------------------------------------------------------------------

namespace {

// Rounds to four decimals and drops the zeros at the end, so noise in the last bits of a computed
// measure doesn't change a golden line: 12.5 gives 12.5 and 3.00001 gives 3.
std::string Measure(double value) {
    if (value == kZuUnset) return "unset";
    char buffer[64];
    // The fixed form has as many digits as the number is large and would not fit the buffer for
    // something like 1e300. From 1e12 on, and for infinities and NaN, the short %g form is used.
    if (std::fabs(value) < 1e12) std::snprintf(buffer, sizeof buffer, "%.4f", value);
    else std::snprintf(buffer, sizeof buffer, "%g", value);
    std::string out = buffer;
    // Only the fixed form may lose zeros: in 1.5e+20 the last zero belongs to the exponent, and
    // dropping it would give 1.5e+2.
    if (out.find('.') != std::string::npos && out.find('e') == std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    // A small negative value such as -0.00001 rounds to -0.0000 and is cut to -0; it must read the
    // same as zero.
    return out == "-0" ? "0" : out;
}

// Process and tint colours show their kind alone, so two of them with different components give
// the same text. A test of the components has to look at the spec itself.
std::string ColorName(const ZuColorSpec& color) {
    switch (color.kind) {
        case ZuColorSpec::kIndex: return "#" + std::to_string(color.index);
        case ZuColorSpec::kName: return QuoteTaggedText(color.name.View());
        case ZuColorSpec::kProcess: return "process";
        case ZuColorSpec::kTint: return "tint";
        default: return "-";
    }
}

// Name=value pairs, each after a blank.
class FieldList {
public:
    // Each pair brings its own blank in front, so lists can be built without asking whether a pair
    // is the first. DescribeItem relies on this: it cuts the first blank of the item's fields and
    // keeps that of the context's.
    void Add(const char* name, const std::string& value) { out_ += std::string(" ") + name + "=" + value; }
    // An unset value leaves no trace, which keeps lines short and tells "not given" from a given
    // 0, written as name=0.
    void Real(const char* name, double value) {
        if (value != kZuUnset) Add(name, Measure(value));
    }
    // The caller names the value that stands for unset, since the settings differ in it: 0, -1,
    // 255 and others are in use below.
    void Integer(const char* name, int64_t value, int64_t unset) {
        if (value != unset) Add(name, std::to_string(value));
    }
    void Text(const char* name, std::u16string_view value) {
        if (!value.empty()) Add(name, QuoteTaggedText(value));
    }
    void Color(const char* name, const ZuColorSpec& color) {
        if (color.kind != ZuColorSpec::kNone) Add(name, ColorName(color));
    }
    const std::string& Text() const { return out_; }

private:
    std::string out_;
};

// Writes only the settings that were given, so untouched settings come out as {}. Options are
// compared with a freshly cleared set, so their unset values need not be repeated here; offsets
// and flags have unset marks of their own.
std::string DescribeAnchoring(const ZuAnchoredObjectSettings& a) {
    ZuAnchoredObjectSettings cleared;
    ClearAnchoredObjectSettings(cleared);
    std::string out;
    const auto add = [&](const char* name, const std::string& value) {
        out += (out.empty() ? "" : ",") + std::string(name) + "=" + value;
    };
    // The arrays let one loop name the fields by number, counted from 1: a changed third option
    // with the value 2 gives option3=2. Both arrays must list the options in the same order.
    const int32_t options[] = {a.option1, a.option2, a.option3, a.option4, a.option5, a.option6, a.option7};
    const int32_t clearedOptions[] = {cleared.option1, cleared.option2, cleared.option3, cleared.option4,
                                      cleared.option5, cleared.option6, cleared.option7};
    for (int i = 0; i < 7; ++i)
        if (options[i] != clearedOptions[i]) add(("option" + std::to_string(i + 1)).c_str(), std::to_string(options[i]));
    const double offsets[] = {a.offset1, a.offset2, a.offset3};
    for (int i = 0; i < 3; ++i)
        if (offsets[i] != kZuAnchorUnsetOffset) add(("offset" + std::to_string(i + 1)).c_str(), Measure(offsets[i]));
    // A negative flag is unset. 0 is written, because a flag given as off is not the same as one
    // not given.
    const int8_t flags[] = {a.flag1, a.flag2, a.flag3};
    for (int i = 0; i < 3; ++i)
        if (flags[i] >= 0) add(("flag" + std::to_string(i + 1)).c_str(), std::to_string(flags[i]));
    if (a.topAligned != 0) add("topAligned", "1");
    return "{" + out + "}";
}

}  // namespace

// Makes one line in two halves with a bar between them: the item's own fields, then the context's.
// Kind, shape and bounds always stand there; the other fields appear only when they differ from
// their unset or fresh value. A context that nothing has touched leaves nothing after the bar. The
// order of the calls below is the order in the golden files, so moving one changes them.
std::string DescribeItem(const ZuPageItemInfo& item, const TivraItemContext& context) {
    static const char* const kKinds[] = {"?", "frame", "text", "picture"};
    FieldList f;
    const ZuBounds& b = item.bounds;
    // A kind outside 1 to 3 falls to entry 0 and shows as "?", so a wrong value can't index past
    // the table.
    f.Add("kind", kKinds[item.frameKind >= 1 && item.frameKind <= 3 ? item.frameKind : 0]);
    f.Add("shape", std::to_string(item.shape));
    f.Add("bounds", "(" + Measure(b.left) + "," + Measure(b.top) + "," + Measure(b.right) + "," + Measure(b.bottom) + ")");
    f.Real("rotation", item.rotation);
    f.Real("skew", item.skew);
    f.Integer("flipH", item.flippedHorizontally, 0);
    f.Integer("flipV", item.flippedVertically, 0);
    f.Integer("locked", item.locked, 0);
    f.Text("style", item.objectStyleName);
    f.Real("cornerSize", item.cornerSize);
    f.Real("strokeWeight", item.strokeWeight);
    f.Color("strokeColor", item.strokeColor);
    f.Real("strokeTint", item.strokeTint);
    f.Color("gapColor", item.gapColor);
    f.Real("gapTint", item.gapTint);
    if (item.strokeType.kind == ZuStrokeSpec::kIndex) f.Add("strokeType", "#" + std::to_string(item.strokeType.index));
    if (item.strokeType.kind == ZuStrokeSpec::kName) f.Add("strokeType", QuoteTaggedText(item.strokeType.name.View()));
    // Here and in the calls like it, the last argument is the value that keeps the field out of
    // the line. A setting whose unset value changes must be changed here too, or it will appear
    // for every item.
    f.Integer("strokeAlignment", item.strokeAlignment, 3);
    // The separate flag decides, not the name: a line start that was set to an empty name is
    // written as lineStart="", while one not set is left out.
    if (item.lineStartSet != 0) f.Add("lineStart", QuoteTaggedText(item.lineStart.View()));
    if (item.lineEndSet != 0) f.Add("lineEnd", QuoteTaggedText(item.lineEnd.View()));
    f.Integer("endCap", item.endCap, -1);
    const ZuTextWrapSettings& w = item.textWrap;
    f.Integer("wrapKind", w.wrapKind, 11);
    f.Integer("wrapSide", w.wrapSide, 6);
    if (!w.offsets.IsUnset())
        f.Add("wrapOffsets", "(" + Measure(w.offsets.left) + "," + Measure(w.offsets.top) + "," +
                                 Measure(w.offsets.right) + "," + Measure(w.offsets.bottom) + ")");
    f.Real("contour0", w.contourValues[0]);
    f.Real("contour1", w.contourValues[1]);
    f.Real("contour2", w.contourValues[2]);
    // Zero is a valid index and is written; negative means none.
    if (w.contourPathIndex >= 0) f.Add("contourIndex", std::to_string(w.contourPathIndex));
    // Values from 128 up are left out. The flags are numbered from 0 here, unlike the anchoring
    // options and flags, which count from 1.
    for (int i = 0; i < 3; ++i)
        if (w.contourOptions[i] < 128) f.Add(("wrapFlag" + std::to_string(i)).c_str(), std::to_string(w.contourOptions[i]));
    f.Color("fillColor", item.fillColor);
    f.Real("fillTint", item.fillTint);
    // Written whenever its companion field says it was set, so a flag set to 0 shows as flagB=0.
    if (item.flag28280Set != 0) f.Add("flagB", std::to_string(item.flag28280));
    // The object's real type decides whether the text or picture fields are added, not frameKind.
    // An item whose kind and type disagree therefore shows it in the log.
    if (const auto* t = dynamic_cast<const ZuTextItemInfo*>(&item)) {
        f.Integer("columns", t->columnCount, INT32_MIN);
        f.Real("gutter", t->columnGutter);
        if (t->HasInsets())
            f.Add("insets", "(" + Measure(t->leftInset) + "," + Measure(t->topInset) + "," + Measure(t->rightInset) +
                                "," + Measure(t->bottomInset) + ")");
        f.Real("justificationLimit", t->verticalJustificationLimit);
        f.Real("firstBaselineOffset", t->firstBaselineMinimum);
        f.Integer("firstBaseline", t->firstBaselineKind, 6);
        f.Integer("justification", t->verticalJustification, 4);
        f.Integer("setting24", t->frameSetting24, 5);
    }
    if (const auto* p = dynamic_cast<const ZuImageItemInfo*>(&item)) {
        f.Real("scaleX", p->pictureXScale);
        f.Real("scaleY", p->pictureYScale);
        f.Real("offsetX", p->pictureXOffset);
        f.Real("offsetY", p->pictureYOffset);
        f.Real("pictureRotation", p->pictureRotation);
        f.Real("pictureSkew", p->pictureSkew);
        f.Integer("pictureOption", p->pictureOption, 255);
        f.Integer("fitting", p->fitting, 4);
        f.Integer("referencePoint", p->referencePoint, 9);
        f.Real("cropLeft", p->cropLeft);
        f.Real("cropTop", p->cropTop);
        f.Real("cropRight", p->cropRight);
        f.Real("cropBottom", p->cropBottom);
        f.Integer("autoFit", p->autoFit, 255);
    }

    // A default-made context supplies the values to compare with, so a changed default in
    // TivraItemContext needs no change in the calls that use fresh.
    const TivraItemContext fresh;
    FieldList c;
    const auto integer = [&](const char* name, int64_t value, int64_t freshValue) { c.Integer(name, value, freshValue); };
    // Compares exactly with the fresh value and not with kZuUnset, unlike FieldList::Real. A
    // number that was reset to unset from another default is therefore written, as "unset".
    const auto real = [&](const char* name, double value, double freshValue) {
        if (value != freshValue) c.Add(name, Measure(value));
    };
    integer("anchored", context.anchored, fresh.anchored);
    integer("keep", context.keep, fresh.keep);
    integer("mode", context.positionMode, fresh.positionMode);
    c.Text("reference", context.referenceName);
    integer("referenceKind", context.referenceKind, fresh.referenceKind);
    integer("referenceNumber", context.referenceNumber, fresh.referenceNumber);
    integer("corner", context.corner, fresh.corner);
    real("relativeX", context.relativeX, fresh.relativeX);
    real("relativeY", context.relativeY, fresh.relativeY);
    integer("widthR", context.widthUnchecked, 0);
    integer("heightR", context.heightUnchecked, 0);
    integer("U", context.uFlag, 0);
    real("widthLimit", context.widthLimit, fresh.widthLimit);
    real("heightLimit", context.heightLimit, fresh.heightLimit);
    integer("widthS", context.widthS, 0);
    integer("widthF", context.widthF, 0);
    integer("heightS", context.heightS, 0);
    integer("heightF", context.heightF, 0);
    integer("widthC", context.widthC, 0);
    integer("heightC", context.heightC, 0);
    integer("heightL", context.heightUpper, 0);
    real("heightLNumber", context.heightUpperNumber, fresh.heightUpperNumber);
    integer("heightB", context.heightLower, 0);
    real("heightBNumber", context.heightLowerNumber, fresh.heightLowerNumber);
    real("widthExtra", context.widthExtra, fresh.widthExtra);
    real("heightExtra", context.heightExtra, fresh.heightExtra);
    integer("angleForm", context.lineAngleForm, 0);
    integer("L", context.lineL, 0);
    // Whether the settings appear is decided against a fresh context, but what stands inside the
    // braces is decided by DescribeAnchoring against cleared settings.
    if (!(context.anchoring == fresh.anchoring)) c.Add("anchoring", DescribeAnchoring(context.anchoring));
    integer("fitting", context.pictureFitting, fresh.pictureFitting);
    c.Text("file", context.pictureFile);
    if (context.pictureType[0] != 0) {
        std::u16string type;
        for (const char* p = context.pictureType; *p != 0 && p < context.pictureType + sizeof context.pictureType; ++p)
            type.push_back(static_cast<unsigned char>(*p));
        c.Add("type", QuoteTaggedText(type));
    }
    integer("page", context.picturePage, fresh.picturePage);
    integer("crop", context.pictureCrop, fresh.pictureCrop);
    c.Text("label", context.label);
    c.Text("layer", context.layer);
    // The pairs keep the order of their container, and keys and values are quoted, so a comma or
    // colon inside one can't be taken for a separator.
    if (!context.labelPairs.empty()) {
        std::string pairs;
        for (const auto& [key, value] : context.labelPairs)
            pairs += (pairs.empty() ? "" : ",") + QuoteTaggedText(key) + ":" + QuoteTaggedText(value);
        c.Add("labels", "[" + pairs + "]");
    }
    integer("T", context.tFlag, 0);
    integer("placePreferences", context.placePreferencesNumber, fresh.placePreferencesNumber);
    integer("placeOption", context.placePreferencesOption, fresh.placePreferencesOption);
    integer("fitWidth", context.fitWidth, 0);
    integer("scaleToWidth", context.scaleToWidth, 0);
    integer("fitHeight", context.fitHeight, 0);
    integer("scaleToHeight", context.scaleToHeight, 0);
    real("paddingX", context.horizontalPadding, fresh.horizontalPadding);
    real("paddingY", context.verticalPadding, fresh.verticalPadding);
    real("minimumWidth", context.minimumWidth, fresh.minimumWidth);
    real("minimumHeight", context.minimumHeight, fresh.minimumHeight);
    // The cut needs a text that isn't empty, which holds because kind is always added first.
    return f.Text().substr(1) + " |" + c.Text();
}

// ---- Recording scan agent -------------------------------------------------------------------

const char* ScanSlotName(ScanSlot slot) {
    // The names stand in the order of ScanSlot, entry 0 being a filler. A new slot needs its name
    // at the same place; a name forgotten in the middle shifts the later ones, and one missing at
    // the end leaves a null pointer in the table.
    static const char* const kNames[kScanSlotCount] = {
        "~",
        "BeginText",
        "EndParagraph",
        "ParagraphAttributesChanged",
        "CharacterAttributesChanged",
        "SpecialCharacter",
        "ReportError",
        "EndText",
        "Text",
        "HostTaggedText",
        "TaggedData",
        "BeginItem",
        "EndItem",
        "DefineCharacterStyle",
        "DefineParagraphStyle",
        "MasterSpread",
        "HiddenText",
        "ItemGroup",
        "ResolveFileReference",
        "HyperlinkDestination",
        "HyperlinkSource",
        "TableStart",
        "TableEnd",
        "RowStart",
        "RowEnd",
        "CellStart",
        "CellEnd",
    };
    const auto n = static_cast<int32_t>(slot);
    // Slot 0 and numbers outside the table give "?", so the filler name is never returned.
    return n > 0 && n < kScanSlotCount ? kNames[n] : "?";
}

// Adds a rule without removing older ones; Answer lets the last fitting rule win, so a later call
// overrides an earlier one for the same slot.
void RecordingScanAgent::SetResult(ScanSlot slot, int32_t result, int32_t onCall) {
    rules_.push_back(Rule{slot, result, onCall});
}

// Forgets what was recorded but keeps the rules, the mode and the current attribute manager.
// Because the call counts start again, a rule for one call number fits once more after this.
void RecordingScanAgent::Clear() {
    lines_.clear();
    text_.clear();
    chunks_.clear();
    std::fill(std::begin(calls_), std::end(calls_), 0);
    units_ = 0;
}

// Ends each line, the last one too, with a line feed, which is what SplitLines takes as a complete
// text when the log is compared with a golden file.
std::string RecordingScanAgent::Log() const {
    std::string out;
    for (const std::string& line : lines_) out += line + "\n";
    return out;
}

// Every callback ends here. The call is counted before the rules are asked, so the first is call
// 1, and it is counted in both modes, so rules also work when no lines are kept.
int32_t RecordingScanAgent::Record(ScanSlot slot, const std::string& arguments) {
    const int32_t call = ++calls_[static_cast<std::size_t>(slot)];
    if (mode_ == Mode::kLines) lines_.push_back(Line(ScanSlotName(slot), arguments));
    return Answer(rules_, slot, call);
}

// Describes the manager's state at this moment, not at the time it was handed over, so it must be
// called while the callback runs. Empty while no manager is known, that is before BeginText or a
// change callback, and after EndText.
std::string RecordingScanAgent::Attributes(bool paragraph, bool character) const {
    if (attributes_ == nullptr) return {};
    std::string out;
    if (paragraph) out += "P=" + DescribeAttributeSet(attributes_->ParagraphHalf());
    if (paragraph && character) out += " ";
    if (character) out += "C=" + DescribeAttributeSet(attributes_->CharacterHalf());
    return out;
}

// Text gets no manager of its own, so the pointer is kept for it here.
int32_t RecordingScanAgent::BeginText(ZuTextAttributeMgr& attributes) {
    attributes_ = &attributes;
    return Record(ScanSlot::kBeginText, {});
}

int32_t RecordingScanAgent::EndParagraph(ZuTextAttributeMgr&) { return Record(ScanSlot::kEndParagraph, {}); }

int32_t RecordingScanAgent::ParagraphAttributesChanged(ZuTextAttributeMgr& attributes) {
    attributes_ = &attributes;
    // Describing the attributes queries every override, so it is done only when a line will be
    // kept. A count-only run then measures the reader more than this agent.
    return Record(ScanSlot::kParagraphAttributesChanged, mode_ == Mode::kLines ? Attributes(true, false) : "");
}

int32_t RecordingScanAgent::CharacterAttributesChanged(ZuTextAttributeMgr& attributes) {
    attributes_ = &attributes;
    return Record(ScanSlot::kCharacterAttributesChanged, mode_ == Mode::kLines ? Attributes(false, true) : "");
}

// The code point comes by reference, but the agent only records it and leaves it as the reader
// gave it.
int32_t RecordingScanAgent::SpecialCharacter(int32_t& codePoint) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(codePoint));
    return Record(ScanSlot::kSpecialCharacter, buffer);
}

// A missing tag text shows as a bare dash and an empty one as two quotes, so the log tells them
// apart.
int32_t RecordingScanAgent::ReportError(int32_t error, const char16_t* tagText, int32_t value) {
    return Record(ScanSlot::kReportError, std::to_string(error) + " " +
                                              (tagText != nullptr ? QuoteTaggedText(tagText) : std::string("-")) + " " +
                                              std::to_string(value));
}

// The call is recorded before the manager is dropped. The manager is the caller's and may be gone
// after the scan, so the pointer must not outlive this call.
int32_t RecordingScanAgent::EndText(ZuTextAttributeMgr&) {
    const int32_t result = Record(ScanSlot::kEndText, {});
    attributes_ = nullptr;
    return result;
}

// In count-only mode only the unit total and the call count grow; the text and the chunk sizes
// stay empty, so a large input costs no memory here. Otherwise the text is gathered whole and each
// piece gets a line with both halves of the attributes, which shows where the reader cut it.
int32_t RecordingScanAgent::Text(const char16_t* units, int32_t count) {
    units_ += count;
    if (mode_ == Mode::kCountOnly) return Record(ScanSlot::kText, {});
    // A negative count would turn into a huge size when cast. It gives an empty text instead,
    // while chunks_ still keeps the count as it came.
    const std::u16string_view text(units, static_cast<std::size_t>(std::max(count, 0)));
    text_ += text;
    chunks_.push_back(count);
    const std::string attributes = Attributes(true, true);
    return Record(ScanSlot::kText, QuoteTaggedText(text) + (attributes.empty() ? "" : " " + attributes));
}

int32_t RecordingScanAgent::HostTaggedText(const char16_t* text, int32_t length, int32_t flag) {
    return Record(ScanSlot::kHostTaggedText,
                  QuoteTaggedText(std::u16string_view(text, static_cast<std::size_t>(std::max(length, 0)))) + " " +
                      std::to_string(flag));
}

int32_t RecordingScanAgent::TaggedData(uint32_t code, const char16_t* text, int32_t length) {
    return Record(ScanSlot::kTaggedData,
                  Hex(code) + " " + QuoteTaggedText(std::u16string_view(text, static_cast<std::size_t>(std::max(length, 0)))));
}

// The context is described as it stands when the item begins; what changes in it later is not in
// the log, since EndItem records no arguments.
int32_t RecordingScanAgent::BeginItem(const ZuPageItemInfo& item, TivraItemContext& context) {
    return Record(ScanSlot::kBeginItem, mode_ == Mode::kLines ? DescribeItem(item, context) : "");
}

int32_t RecordingScanAgent::EndItem(TivraItemContext&) { return Record(ScanSlot::kEndItem, {}); }

// The style is described through the same function as the attributes of running text, so a
// definition and its use can be compared in the log. "new" stands for notInDocument being true.
int32_t RecordingScanAgent::DefineCharacterStyle(ZuCharacterStyleInfo& style, bool notInDocument) {
    return Record(ScanSlot::kDefineCharacterStyle, QuoteTaggedText(style.GetName().View()) + " " +
                                                       (notInDocument ? "new" : "known") + " " +
                                                       DescribeAttributeSet(style));
}

int32_t RecordingScanAgent::DefineParagraphStyle(ZuParagraphStyleInfo& style, bool notInDocument) {
    return Record(ScanSlot::kDefineParagraphStyle, QuoteTaggedText(style.GetName().View()) + " " +
                                                       (notInDocument ? "new" : "known") + " " +
                                                       DescribeAttributeSet(style));
}

int32_t RecordingScanAgent::MasterSpread(int32_t index, bool first, bool second) {
    return Record(ScanSlot::kMasterSpread, std::to_string(index) + " " + (first ? "1" : "0") + " " + (second ? "1" : "0"));
}

// The fields of the condition stand in a fixed order without names, and a null condition gives a
// dash. The value follows outside the brackets, so it is there in both cases.
int32_t RecordingScanAgent::HiddenText(const plom_multitag* condition, int32_t value) {
    std::string record = "-";
    if (condition != nullptr) {
        record = "[" + QuoteTaggedText(condition->ddName) + " " + Hex(condition->flags) + " " +
                 QuoteTaggedText(condition->key) + " " + std::to_string(condition->keySource) + " " +
                 QuoteTaggedText(condition->fieldName) + " " + std::to_string(condition->subfield) + " " +
                 std::to_string(condition->picturePlacement) + " " + QuoteTaggedText(condition->priceStyle) + "]";
    }
    return Record(ScanSlot::kHiddenText, record + " " + std::to_string(value));
}

// A null pointer gives [] whatever the count says; the numbers 3 and 7 give [3,7].
int32_t RecordingScanAgent::ItemGroup(const int32_t* numbers, int32_t count) {
    std::string list = "[";
    for (int32_t i = 0; numbers != nullptr && i < count; ++i) list += (i > 0 ? "," : "") + std::to_string(numbers[i]);
    return Record(ScanSlot::kItemGroup, list + "]");
}

// The URI is left untouched; only the answer set for the slot goes back. It is cut to 16 bits, so
// a rule's result must fit: 70000 would come back as 4464.
int16_t RecordingScanAgent::ResolveFileReference(URI&, const ustring& fileName) {
    return static_cast<int16_t>(Record(ScanSlot::kResolveFileReference, QuoteTaggedText(fileName)));
}

int32_t RecordingScanAgent::HyperlinkDestination(const ustring& name) {
    return Record(ScanSlot::kHyperlinkDestination, QuoteTaggedText(name));
}

// Without a hyperlink the dash takes the place of the bracketed fields, and the number still
// follows.
int32_t RecordingScanAgent::HyperlinkSource(const ZuHyperlinkInfo* hyperlink, int32_t number) {
    std::string info = "-";
    if (hyperlink != nullptr)
        info = "[" + QuoteTaggedText(hyperlink->name.View()) + " " + std::to_string(hyperlink->destination) + " " +
               QuoteTaggedText(hyperlink->destinationName.View()) + " " + QuoteTaggedText(hyperlink->url.View()) + "]";
    return Record(ScanSlot::kHyperlinkSource, info + " " + std::to_string(number));
}

int32_t RecordingScanAgent::TableStart() { return Record(ScanSlot::kTableStart, {}); }
int32_t RecordingScanAgent::TableEnd() { return Record(ScanSlot::kTableEnd, {}); }
int32_t RecordingScanAgent::RowStart() { return Record(ScanSlot::kRowStart, {}); }
int32_t RecordingScanAgent::RowEnd() { return Record(ScanSlot::kRowEnd, {}); }
int32_t RecordingScanAgent::CellStart() { return Record(ScanSlot::kCellStart, {}); }
int32_t RecordingScanAgent::CellEnd() { return Record(ScanSlot::kCellEnd, {}); }

// ---- Collecting put agent -------------------------------------------------------------------

const char* PutSlotName(PutSlot slot) {
    // As with the scan slots, the names must stand in the order of PutSlot behind the filler at 0.
    static const char* const kNames[kPutSlotCount] = {"~",       "BeginStory", "ParagraphAttributes",
                                                      "CharacterAttributes", "BeginItem", "EndItem",
                                                      "EndStory", "SkipRun", "PutText"};
    const auto n = static_cast<int32_t>(slot);
    return n > 0 && n < kPutSlotCount ? kNames[n] : "?";
}

void CollectingPutAgent::SetResult(PutSlot slot, int32_t result, int32_t onCall) {
    rules_.push_back(Rule{slot, result, onCall});
}

// The rules stay, as in the scan agent, and count their calls from 1 again.
void CollectingPutAgent::Clear() {
    lines_.clear();
    output_.clear();
    chunks_.clear();
    std::fill(std::begin(calls_), std::end(calls_), 0);
}

// Unlike the scan agent, this one has no count-only mode: each call leaves a line, refused or not.
int32_t CollectingPutAgent::Record(PutSlot slot, const std::string& arguments) {
    const int32_t call = ++calls_[static_cast<std::size_t>(slot)];
    lines_.push_back(Line(PutSlotName(slot), arguments));
    return Answer(rules_, slot, call);
}

int32_t CollectingPutAgent::BeginStory() { return Record(PutSlot::kBeginStory, {}); }

// The attributes are described from the argument at once and no pointer is kept, so the log shows
// the state the writer had at this call.
int32_t CollectingPutAgent::ParagraphAttributes(ZuParagraphAttributeMgr& attributes) {
    return Record(PutSlot::kParagraphAttributes, "P=" + DescribeAttributeSet(attributes));
}

int32_t CollectingPutAgent::CharacterAttributes(ZuCharacterAttributeMgr& attributes) {
    return Record(PutSlot::kCharacterAttributes, "C=" + DescribeAttributeSet(attributes));
}

// Items show by UID number, so these lines depend on the order in which the test's document made
// its objects.
int32_t CollectingPutAgent::BeginItem(const ZuPageItem& item) {
    return Record(PutSlot::kBeginItem, "#" + std::to_string(item.GetUID().Get()));
}

int32_t CollectingPutAgent::EndItem(const ZuPageItem& item) {
    return Record(PutSlot::kEndItem, "#" + std::to_string(item.GetUID().Get()));
}

// The callback returns nothing, so a result set for this slot has no effect beyond being looked
// up.
void CollectingPutAgent::EndStory() { (void)Record(PutSlot::kEndStory, {}); }

// Any result other than 0 means the run is to be skipped; without a rule none is. A run from 12 to
// 20 of kind 1 is recorded as "12-20 kind 1".
bool CollectingPutAgent::SkipRun(ZuCAttrRun& run) {
    return Record(PutSlot::kSkipRun, std::to_string(run.GetStart()) + "-" + std::to_string(run.GetEnd()) + " kind " +
                                         std::to_string(run.GetKind())) != 0;
}

// The size and the line are recorded before the answer is known, but the units join the output
// only when the answer is 0. With a failure set for call 2, the log shows every chunk offered and
// the output lacks the second.
int32_t CollectingPutAgent::PutText(const char16_t* units, int32_t count) {
    chunks_.push_back(count);
    const int32_t result = Record(PutSlot::kPutText, std::to_string(count));
    if (result == 0 && units != nullptr && count > 0) output_.append(units, static_cast<std::size_t>(count));
    return result;
}

// ---- Streams --------------------------------------------------------------------------------

const char* TaggedTextFormName(TaggedTextForm form) {
    // Without a default case a compiler can warn when a form is added and not named here; the last
    // return is for values outside the enum.
    switch (form) {
        case TaggedTextForm::kWindows1252: return "Windows-1252";
        case TaggedTextForm::kMacRoman: return "Mac OS Roman";
        case TaggedTextForm::kUtf8: return "UTF-8";
        case TaggedTextForm::kUtf8Bom: return "UTF-8 with BOM";
        case TaggedTextForm::kUtf16Le: return "UTF-16LE";
        case TaggedTextForm::kUtf16LeBom: return "UTF-16LE with BOM";
        case TaggedTextForm::kUtf16Be: return "UTF-16BE";
        case TaggedTextForm::kUtf16BeBom: return "UTF-16BE with BOM";
    }
    return "?";
}

// Turns the test's text into the bytes a file of that form would hold. The UTF-16 forms copy unit
// by unit, unpaired surrogates included, and return early; the other forms go through code points.
std::string EncodeTaggedText(std::u16string_view text, TaggedTextForm form) {
    std::string out;
    // Writes the two bytes by shifting, so the result doesn't depend on the host's byte order:
    // U+00E9 gives E9 00 when little and 00 E9 when big.
    const auto unit16 = [&](char16_t u, bool little) {
        out += static_cast<char>(little ? u & 0xFF : u >> 8);
        out += static_cast<char>(little ? u >> 8 : u & 0xFF);
    };
    switch (form) {
        case TaggedTextForm::kUtf16LeBom:
        case TaggedTextForm::kUtf16BeBom:
            // The mark goes through the same byte order as the text, so it comes out as FF FE or
            // FE FF. The fall-through then adds the units.
            unit16(0xFEFF, form == TaggedTextForm::kUtf16LeBom);
            [[fallthrough]];
        case TaggedTextForm::kUtf16Le:
        case TaggedTextForm::kUtf16Be: {
            const bool little = form == TaggedTextForm::kUtf16Le || form == TaggedTextForm::kUtf16LeBom;
            for (char16_t u : text) unit16(u, little);
            return out;
        }
        default:
            break;
    }
    if (form == TaggedTextForm::kUtf8Bom) out += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        int32_t c = text[i];
        // A pair must be joined before it is converted, or one character would be looked up as two
        // surrogates, neither of which has a code in these encodings.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (form == TaggedTextForm::kWindows1252) {
            out += static_cast<char>(CodePointToWindows1252(c, '?'));
        } else if (form == TaggedTextForm::kMacRoman) {
            out += static_cast<char>(CodePointToMacRoman(c, '?'));
        } else {
            char bytes[4];
            const int32_t n = EncodeCodePointUtf8(bytes, 4, c);
            // A code point the encoder gives no bytes for becomes one question mark, so the text
            // after it is still written.
            out.append(n > 0 ? bytes : "?", n > 0 ? static_cast<std::size_t>(n) : 1);
        }
    }
    return out;
}

// The encoding the stream agent is told at the start, not always that of the bytes: both UTF-8
// forms start as Windows-1252. Whatever treats them as UTF-8 has to learn it from the content.
ZuTextEncoding StartEncodingOf(TaggedTextForm form) {
    switch (form) {
        case TaggedTextForm::kMacRoman: return kZuEncodingMacRoman;
        case TaggedTextForm::kUtf16Le:
        case TaggedTextForm::kUtf16LeBom: return kZuEncodingUtf16;
        case TaggedTextForm::kUtf16Be:
        case TaggedTextForm::kUtf16BeBom: return kZuEncodingUtf16Swapped;
        default: return kZuEncodingWindows1252;
    }
}

// Hands the units over as they lie in memory, two bytes each and without a byte order mark or
// conversion, so unpaired surrogates and nulls reach the reader unchanged. Three units give six
// bytes.
TaggedTextSource TaggedTextSource::FromUnits(std::u16string_view units, int32_t lineEndMode) {
    std::string bytes(units.size() * 2, '\0');
    std::copy(units.begin(), units.end(), reinterpret_cast<char16_t*>(bytes.data()));
    return TaggedTextSource(std::move(bytes), kZuEncodingUtf16, lineEndMode);
}

TaggedTextSource TaggedTextSource::FromText(std::u16string_view text, TaggedTextForm form, int32_t lineEndMode) {
    return TaggedTextSource(EncodeTaggedText(text, form), StartEncodingOf(form), lineEndMode);
}

// The agent holds raw pointers into the bytes, and the stream a pointer to the agent. All three
// therefore live on the heap: moving a source moves only the owning pointers. A string held
// directly would move its characters when they are short enough to lie inside the object, and
// leave the agent pointing at the old place.
TaggedTextSource::TaggedTextSource(std::string bytes, ZuTextEncoding encoding, int32_t lineEndMode)
    : bytes_(std::make_unique<std::string>(std::move(bytes))) {
    agent_ = std::make_unique<ZuMemoryStreamAgent>(bytes_->data(), bytes_->data() + bytes_->size());
    // Set before the stream is made over the agent, so the stream finds the right encoding from
    // its first use.
    agent_->encoding = encoding;
    stream_ = std::make_unique<ZuTextStream>(agent_.get(), lineEndMode);
}

// Defaulted here because destroying what the unique_ptr members own needs the complete stream and
// agent types, which this file includes.
TaggedTextSource::TaggedTextSource(TaggedTextSource&&) noexcept = default;
TaggedTextSource& TaggedTextSource::operator=(TaggedTextSource&&) noexcept = default;
TaggedTextSource::~TaggedTextSource() = default;

// ---- Golden files ---------------------------------------------------------------------------

std::string TestDataPath(const std::string& path) {
    // The data is found through the source tree named at build time, not the working directory, so
    // golden files written by a test land among the sources.
    return std::string(TAGGED_TEXT_KIT_SOURCE_DIR) + "/tests/data/" + path;
}

namespace {

// Marks a last line without a line feed, so two texts that differ only in their final line end
// still show a difference. An empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "  (no final line end)");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Removed lines carry their number in the expected text and added ones theirs in the actual text.
// For expected a, b, c and actual a, x, c the result is " 1: a", "+2: x", "-2: b", " 3: c" below
// the two header lines. Equal texts give an empty string, which CompareWithGolden takes as
// success.
std::string ReadableDiff(const std::string& expected, const std::string& actual) {
    if (expected == actual) return {};
    const std::vector<std::string> a = SplitLines(expected), b = SplitLines(actual);
    // The longest common subsequence of lines (golden logs are small); past a size where that
    // costs too much, the lines after the common head and tail are shown whole.
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    // The tail may only use what the head has left, so no line counts in both. For a, a against a,
    // the head takes one line and the tail none, which leaves one removed line.
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
    std::ostringstream out;
    out << "--- expected\n+++ actual\n";
    // The table takes four bytes for each pair of lines, about 16 MB at this limit: 2000 changed
    // lines on each side are still compared, 2001 are not.
    if (n * m > 4'000'000) {
        for (std::size_t i = 0; i < n; ++i) out << "-" << head + i + 1 << ": " << a[head + i] << "\n";
        for (std::size_t j = 0; j < m; ++j) out << "+" << head + j + 1 << ": " << b[head + j] << "\n";
        return out.str();
    }
    // Each cell holds the length of the longest common subsequence from line i and line j to the
    // end. The extra row and column stay 0 for the case where one side has run out. Filling runs
    // backwards so that the walk below can go forwards and print as it goes.
    std::vector<std::vector<uint32_t>> lcs(n + 1, std::vector<uint32_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::size_t i = 0, j = 0;
    // Takes an index into the expected text and prints that text's line number; in the actual text
    // the same line may have another number.
    const auto context = [&](std::size_t line) { out << " " << line + 1 << ": " << a[line] << "\n"; };
    // One common line before the changes, and one after them at the end, show where they are.
    if (head > 0) context(head - 1);
    // At a difference, follows the side that keeps the longer common rest. On a tie the added line
    // comes first, and once one side is used up the rest of the other is printed.
    while (i < n || j < m) {
        if (i < n && j < m && a[head + i] == b[head + j]) {
            context(head + i);
            ++i, ++j;
        } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
            out << "+" << head + j + 1 << ": " << b[head + j] << "\n";
            ++j;
        } else {
            out << "-" << head + i + 1 << ": " << a[head + i] << "\n";
            ++i;
        }
    }
    if (tail > 0) context(a.size() - tail);
    return out.str();
}

// Returns an empty string when the texts agree and otherwise a message for the test to show, so a
// caller only has to expect an empty result.
std::string CompareWithGolden(const std::string& path, const std::string& text) {
    const std::string file = TestDataPath(path);
    const char* update = std::getenv("VC_UPDATE_GOLDEN");
    // Only the value 1 switches to writing. The text is then taken as the new golden file and
    // nothing is compared, so the changed files have to be read before they are kept.
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the function returns. Binary mode here and when reading keeps line ends
        // as they are.
        std::ofstream(file, std::ios::binary) << text;
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return file + ": no golden file (run with VC_UPDATE_GOLDEN=1 to write it)";
    std::ostringstream golden;
    golden << in.rdbuf();
    const std::string diff = ReadableDiff(golden.str(), text);
    return diff.empty() ? diff : file + " differs (VC_UPDATE_GOLDEN=1 writes it anew):\n" + diff;
}
