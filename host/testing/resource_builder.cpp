// ResourceBuilder, TranslationPlugIn and FontCallRecorder.
#include "host/testing/resource_builder.h"

#include <cmath>
#include <string>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/resources/languages.h"
#include "host/resources/stroke_styles.h"

namespace {

// Creates swatches, stroke styles, font families and languages by making an object in the
// database, filling it through its interfaces and then appending its UID to the matching list on
// the workspace. The list and the new object are both checked before anything is set, and
// kInvalidUID is the answer when either is missing. Names given as C strings become untranslatable
// ones, a null pointer giving an empty name. The font call counts work apart from this, as the
// host's running counters minus a snapshot.
PMString Plain(const char* utf8) {
    PMString s(utf8 != nullptr ? utf8 : "");
    s.SetTranslatable(false);
    return s;
}

// A root object without IDocument, such as the session's, is taken as the workspace itself. A null
// database gives a null reference, so the lists queried from it are null too.
UIDRef Workspace(IDataBase* db) {
    if (db == nullptr) return UIDRef();
    InterfacePtr<IDocument> doc(db, db->GetRootUID());
    return doc ? doc->GetDocWorkSpace() : UIDRef(db, db->GetRootUID());
}

UID MakeSwatch(IDataBase* db, const PMString& name, SwatchKind kind, int32_t space,
               const std::vector<double>& components, UID base, double tint) {
    InterfacePtr<ISwatchList> list(Workspace(db));
    InterfacePtr<IColorData> color(static_cast<IColorData*>(CreateObject(db, kSwatchBoss, IColorData::kIID)));
    InterfacePtr<ISwatchData> data(color, ISwatchData::kIID);
    if (!list || !color || !data) return kInvalidUID;
    color->SetColorData(space, components);
    data->Set(name.empty() ? SwatchValueName(space, components) : name, kind, base, tint);
    list->AddSwatch(::GetUID(color));
    return ::GetUID(color);
}

}  // namespace

UID ResourceBuilder::AddSwatch(const char* name, SwatchKind kind, PMColorSpace space,
                               const std::vector<double>& components) {
    // A tint needs a base swatch, which this method cannot take; AddTint passes one. Other kinds
    // go on without a base and with a tint of 100.
    if (kind == kTintSwatch) return kInvalidUID;
    return MakeSwatch(db_, Plain(name), kind, space, components, kInvalidUID, 100);
}

UID ResourceBuilder::AddTint(UID base, double tint, const char* name) {
    InterfacePtr<ISwatchData> baseData(db_, base);
    InterfacePtr<IColorData> baseColor(db_, base);
    if (!baseData || !baseColor) return kInvalidUID;
    PMString tintName = Plain(name);
    // Only a null pointer asks for the built name; an empty string goes through to MakeSwatch,
    // which names the swatch after its colour values. For a base "Red" and a tint of 49.6 the name
    // is "Red 50%", while the tint passed on stays 49.6.
    if (name == nullptr) {
        tintName = baseData->GetName();
        tintName.Append(" ").Append(std::to_string(std::lround(tint)).c_str()).Append("%");
        // The name was copied from the base and may have come as a string key; with the percentage
        // added it is no key any more.
        tintName.SetTranslatable(false);
    }
    return MakeSwatch(db_, tintName, kTintSwatch, baseColor->GetColorSpace(), baseColor->GetColorComponents(), base,
                      tint);
}

UID ResourceBuilder::AddStrokeStyle(ClassID typeClass, const char* name, const std::vector<double>& pattern) {
    ObjectModel* model = GetObjectModelInstance();
    // Tested before CreateObject, so that a class of another family leaves no object behind in the
    // database.
    if (model == nullptr || !model->IsDerivedFrom(typeClass, kStrokeStyleBoss)) return kInvalidUID;
    InterfacePtr<IStrokeStyleTable> table(Workspace(db_));
    InterfacePtr<IStrokeStyleInfo> style(static_cast<IStrokeStyleInfo*>(CreateObject(db_, typeClass, IStrokeStyleInfo::kIID)));
    if (!table || !style) return kInvalidUID;
    style->Set(Plain(name), false, pattern);
    table->AddStyle(::GetUID(style));
    return ::GetUID(style);
}

UID ResourceBuilder::AddFontFamily(const char* catalogueName) {
    const FontFamilyRecord* family = HostFontCatalogue().FindFamily(Plain(catalogueName));
    return family != nullptr ? AddFontFamily(*family) : kInvalidUID;
}

UID ResourceBuilder::AddFontFamily(const FontFamilyRecord& record) {
    InterfacePtr<IDocFontList> list(Workspace(db_));
    InterfacePtr<IFontFamily> family(static_cast<IFontFamily*>(CreateObject(db_, kFontFamilyBoss, IFontFamily::kIID)));
    if (!list || !family) return kInvalidUID;
    family->SetRecord(record);
    list->AddFamily(::GetUID(family));
    return ::GetUID(family);
}

UID ResourceBuilder::AddLanguage(const char* name, const char16_t (&quotes)[4]) {
    InterfacePtr<ILanguageList> list(Workspace(db_));
    InterfacePtr<ILanguage> language(static_cast<ILanguage*>(CreateObject(db_, kLanguageBoss, ILanguage::kIID)));
    if (!list || !language) return kInvalidUID;
    language->Set(Plain(name), quotes);
    list->AddLanguage(::GetUID(language));
    return ::GetUID(language);
}

TranslationPlugIn::TranslationPlugIn(PluginID id, std::vector<StringTableEntry> strings) {
    resources_.id = id;
    resources_.name = "Translations";
    resources_.version = "1.0";
    resources_.strings = std::move(strings);
}

uint64_t FontCallRecorder::ManagerCalls() const {
    uint64_t total = 0;
    for (int op = 0; op < 64; ++op) total += ManagerCalls(op);
    return total;
}

uint64_t FontCallRecorder::FamilyCalls() const {
    uint64_t total = 0;
    for (int op = 0; op < 64; ++op) total += FamilyCalls(op);
    return total;
}

// With 12 calls at the last Clear and 15 now, the answer is 3. A number outside 0 to 63 gives 0
// and does not index the arrays.
uint64_t FontCallRecorder::ManagerCalls(int op) const {
    return op >= 0 && op < 64 ? GetFontCallCounts().manager[op] - start_.manager[op] : 0;
}

uint64_t FontCallRecorder::FamilyCalls(int op) const {
    return op >= 0 && op < 64 ? GetFontCallCounts().family[op] - start_.family[op] : 0;
}
