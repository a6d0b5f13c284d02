// The document outline's lines of swatches, font families, languages and stroke styles, and
// of the document workspace that lists them (it replaces the layout's plain workspace line):
//
//   workspace UID swatches={UID,...} strokes={...} languages={...} fonts={...}
//   swatch UID name="..." kind=KIND colour=SPACE(C,...) base=UID tint=N
//   family UID name="..." native="..." styles={"...",...}
//   language UID name="..." quotes="...."
//   stroke UID name="..." key=0|1 type=solid|dashed|dotted|striped pattern=[N,...]
#include <string>
#include <vector>

#include "host/core/database.h"
#include "host/layout/document_dump.h"
#include "host/resources/fonts.h"
#include "host/resources/languages.h"
#include "host/resources/stroke_styles.h"
#include "host/resources/swatch_list.h"

namespace {

// Turns stored resource objects into the fields of their outline lines. The static object at the
// end registers one writer for each boss class, together with the persistent implementations it
// covers. A writer gets a database, a UID and the line being built, asks that object for its
// interfaces and appends fields in the order they are to be printed. The writers share no state
// and change nothing in the database. When an interface is missing, its fields are left out,
// except in the workspace line, which prints an empty list.
std::string Numbers(const std::vector<double>& values) {
    std::string text;
    for (double v : values) text += (text.empty() ? "" : ",") + FormatDumpNumber(v);
    return text;
}

// The getters come in as pointers to members because the four lists name their count and entry
// methods differently. A null list skips the loop and gives "{}", the same as an empty one;
// entries 5 and 9 give "{5,9}".
template <class List, class Count, class Nth>
std::string UIDs(const List& list, Count count, Nth nth) {
    std::string text;
    for (int32_t i = 0; list && i < ((*list).*count)(); ++i) text += (i > 0 ? "," : "") + std::to_string(((*list).*nth)(i).Get());
    return "{" + text + "}";
}

void WriteWorkspace(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ISwatchList> swatches(db, uid);
    InterfacePtr<IStrokeStyleTable> strokes(db, uid);
    InterfacePtr<ILanguageList> languages(db, uid);
    InterfacePtr<IDocFontList> fonts(db, uid);
    line.Raw("swatches", UIDs(swatches, &ISwatchList::GetSwatchCount, &ISwatchList::GetNthSwatchUID));
    line.Raw("strokes", UIDs(strokes, &IStrokeStyleTable::GetStyleCount, &IStrokeStyleTable::GetNthStyleUID));
    line.Raw("languages", UIDs(languages, &ILanguageList::GetLanguageCount, &ILanguageList::GetNthLanguageUID));
    line.Raw("fonts", UIDs(fonts, &IDocFontList::GetFamilyCount, &IDocFontList::GetNthFamilyUID));
}

// The kind can come from a stored integer cast to the enum, so a value outside the cases can
// arrive here; it drops out of the switch to "other".
const char* KindName(SwatchKind kind) {
    switch (kind) {
        case kNoneSwatch: return "none";
        case kPaperSwatch: return "paper";
        case kBlackSwatch: return "black";
        case kRegistrationSwatch: return "registration";
        case kProcessSwatch: return "process";
        case kSpotSwatch: return "spot";
        case kTintSwatch: return "tint";
    }
    return "other";
}

// An unknown space keeps its number in the text, so 9 gives "space9" and two unknown spaces stay
// distinct.
std::string SpaceName(int32_t space) {
    switch (space) {
        case kPMCsCalRGB: return "rgb";
        case kPMCsCalCMYK: return "cmyk";
        case kPMCsLab: return "lab";
        default: return "space" + std::to_string(space);
    }
}

void WriteSwatch(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ISwatchData> data(db, uid);
    InterfacePtr<IColorData> color(db, uid);
    if (data) {
        line.Text("name", data->GetName());
        line.Raw("kind", KindName(data->GetKind()));
    }
    // The colour stands between kind and base, which is why data is tested twice instead of in one
    // block. A swatch without components, such as the built-in None, prints "cmyk()".
    if (color) line.Raw("colour", SpaceName(color->GetColorSpace()) + "(" + Numbers(color->GetColorComponents()) + ")");
    if (data) {
        // These two are printed for every kind: SwatchData::Set gives a swatch that is not a tint
        // kInvalidUID and 100.
        line.Uid("base", data->GetTintBase());
        line.Number("tint", data->GetTint());
    }
}

void WriteFamily(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IFontFamily> family(db, uid);
    if (!family) return;
    const FontFamilyRecord& record = family->GetRecord();
    line.Text("name", record.name);
    line.Text("native", record.nativeName);
    std::string styles;
    for (const FontFaceRecord& face : record.faces) styles += (styles.empty() ? "" : ",") + QuoteDumpText(face.style);
    line.Raw("styles", "{" + styles + "}");
}

void WriteLanguage(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<ILanguage> language(db, uid);
    if (!language) return;
    // Zeroed so that a unit the call leaves alone has a known value. There is no terminator, so
    // the view below must be given its length of 4.
    char16_t quotes[4] = {};
    language->GetQuoteCharacters(&quotes[0], &quotes[1], &quotes[2], &quotes[3]);
    line.Text("name", language->GetLanguageName());
    line.Text("quotes", PMString(std::u16string_view(quotes, 4)));
}

// The type is not in the style's record, only in its class. The comparison is exact, so an object
// of the base class kStrokeStyleBoss gives "other".
const char* TypeName(ClassID cls) {
    if (cls == kSolidStrokeStyleBoss) return "solid";
    if (cls == kDashedStrokeStyleBoss) return "dashed";
    if (cls == kDottedStrokeStyleBoss) return "dotted";
    if (cls == kStripedStrokeStyleBoss) return "striped";
    return "other";
}

void WriteStroke(IDataBase* db, UID uid, DumpLine& line) {
    InterfacePtr<IStrokeStyleInfo> style(db, uid);
    if (!style) return;
    const PMString name = style->GetName(1);
    line.Text("name", name);
    // GetName marks the string translatable from the stored key flag, so the mark read here is
    // that flag: 1 for a built-in style, 0 for a custom one.
    line.Flag("key", name.IsTranslatable());
    line.Raw("type", TypeName(db->GetClass(uid)));
    line.Raw("pattern", "[" + Numbers(style->GetPattern()) + "]");
}

struct TextWriters {
    TextWriters() {
        RegisterDumpWriter(kDocWorkspaceBoss, DumpWriter{"workspace", &WriteWorkspace,
                                                         {kPersistSwatchListImpl, kPersistStrokeStyleTableImpl,
                                                          kPersistLanguageListImpl, kPersistDocFontListImpl}});
        RegisterDumpWriter(kSwatchBoss, DumpWriter{"swatch", &WriteSwatch, {kPersistColorDataImpl, kPersistSwatchDataImpl}});
        RegisterDumpWriter(kFontFamilyBoss, DumpWriter{"family", &WriteFamily, {kPersistFontFamilyImpl}});
        RegisterDumpWriter(kLanguageBoss, DumpWriter{"language", &WriteLanguage, {kPersistLanguageImpl}});
        // Registered once, for the base class; WriteStroke itself tells the four derived type
        // classes apart.
        RegisterDumpWriter(kStrokeStyleBoss, DumpWriter{"stroke", &WriteStroke, {kPersistStrokeStyleInfoImpl}});
    }
};
const TextWriters gWriters;

}  // namespace
