// What host/text adds to host start and to every new document: the font catalogue, the
// built-in swatches, languages and stroke styles of the session and document workspaces, and
// a new document's styles; and how the styles and the text utility reach fonts and languages.
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/text/font_catalogue.h"
#include "host/text/fonts.h"
#include "host/text/languages.h"
#include "host/text/text_internal.h"
#include "host/text/text_styles.h"
#include "host/text/text_utils.h"

namespace text_internal {

UIDRef WorkspaceOf(IDataBase* db) {
    if (db == nullptr) return UIDRef();
    InterfacePtr<IDocument> doc(db, db->GetRootUID());
    return doc ? doc->GetDocWorkSpace() : UIDRef(db, db->GetRootUID());
}

PMString Plain(std::u16string_view text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

PMString Plain(const char* utf8) {
    PMString s(utf8);
    s.SetTranslatable(false);
    return s;
}

}  // namespace text_internal

namespace {

using namespace text_internal;

// The catalogue first: the session's families are made from it.
bool StartText(std::string* problem) {
    if (!LoadHostFontCatalogue(problem)) return false;
    IDataBase* session = GetSessionDataBase();
    AddBuiltInSwatches(session);
    AddBuiltInLanguages(session, true);
    AddBuiltInStrokeStyles(session);
    AddCatalogueFamilies(session);
    if (auto* db = dynamic_cast<DataBase*>(session)) db->SetModified(false);
    return true;
}

// The default font family of a new document's styles: the family of the document's font list,
// copied in from the catalogue when the list lacks it. New-document steps record nothing, so
// the copy is made directly rather than by the add-family command.
UID FindOrCopyFamily(IDataBase* db, const PMString& name) {
    InterfacePtr<IDocFontList> list(WorkspaceOf(db));
    if (!list) return kInvalidUID;
    UID family = kInvalidUID;
    if (list->FindFamily(&family, name, PMString(), 0)) return family;
    const FontFamilyRecord* record = HostFontCatalogue().FindFamily(name);
    if (record == nullptr) return kInvalidUID;
    InterfacePtr<IFontFamily> copy(static_cast<IFontFamily*>(CreateObject(db, kFontFamilyBoss, IFontFamily::kIID)));
    if (!copy) return kInvalidUID;
    copy->SetRecord(*record);
    list->AddFamily(::GetUID(copy));
    return ::GetUID(copy);
}

// The language of the document's list whose stored name is the name.
UID FindListedLanguage(IDataBase* db, const PMString& name) {
    InterfacePtr<ILanguageList> list(WorkspaceOf(db));
    if (!list) return kInvalidUID;
    for (int32_t i = 0; i < list->GetLanguageCount(); ++i) {
        InterfacePtr<ILanguage> language(db, list->GetNthLanguageUID(i));
        if (language && language->GetLanguageName().View() == name.View()) return list->GetNthLanguageUID(i);
    }
    return kInvalidUID;
}

// A face's private-use units, as its catalogue `special` lines give them.
char16_t FaceSpecialCharacter(const IPMUnknown* font, UTF32TextChar privateUnit) {
    if (font == nullptr) return 0;
    InterfacePtr<IFontFace> face(static_cast<IFontFace*>(font->QueryInterface(IFontFace::kIID)));
    if (!face) return 0;
    for (const auto& [unit, standsFor] : face->GetRecord().specials)
        if (unit == privateUnit) return standsFor;
    return 0;
}

// The styles come last: their defaults name the document's font family and language.
void NewTextDocument(IDataBase* db) {
    AddBuiltInSwatches(db);
    AddBuiltInLanguages(db, false);
    AddBuiltInStrokeStyles(db);
    TextStyles::AddDefaultStyles(db);
}

struct TextSetup {
    TextSetup() {
        AddHostStartStep(&StartText);
        AddNewDocumentStep(&NewTextDocument);
        // Installed while the library loads: whatever was set before is replaced, not kept.
        (void)TextStyles::SetDefaultFontFamilyFinder(&FindOrCopyFamily);
        (void)TextStyles::SetDefaultLanguageFinder(&FindListedLanguage);
        (void)SetSpecialCharacterLookup(&FaceSpecialCharacter);
    }
};
const TextSetup gSetup;

}  // namespace
