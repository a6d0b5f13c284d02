// What host/text adds to every new document, its styles, and how the styles and the text
// utility reach fonts and languages (host/resources).
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/resources/font_catalogue.h"
#include "host/resources/fonts.h"
#include "host/resources/languages.h"
#include "host/resources/resource_workspace.h"
#include "host/text/text_styles.h"
#include "host/text/text_utils.h"

namespace {

using HostResources::WorkspaceOf;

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

// The styles come after host/resources' built-in swatches, languages and stroke styles (its
// library loads first, so its step runs first): their defaults name the document's font family
// and language.
void NewTextDocument(IDataBase* db) { TextStyles::AddDefaultStyles(db); }

struct TextSetup {
    TextSetup() {
        AddNewDocumentStep(&NewTextDocument);
        // Installed while the library loads: whatever was set before is replaced, not kept.
        (void)TextStyles::SetDefaultFontFamilyFinder(&FindOrCopyFamily);
        (void)TextStyles::SetDefaultLanguageFinder(&FindListedLanguage);
        (void)SetSpecialCharacterLookup(&FaceSpecialCharacter);
    }
};
const TextSetup gSetup;

}  // namespace
