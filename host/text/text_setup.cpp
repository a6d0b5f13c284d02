// What host/text adds to host start and to every new document: the font catalogue, and the
// built-in swatches, languages and stroke styles of the session and document workspaces.
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/text/text_internal.h"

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

void NewTextDocument(IDataBase* db) {
    AddBuiltInSwatches(db);
    AddBuiltInLanguages(db, false);
    AddBuiltInStrokeStyles(db);
}

struct TextSetup {
    TextSetup() {
        AddHostStartStep(&StartText);
        AddNewDocumentStep(&NewTextDocument);
    }
};
const TextSetup gSetup;

}  // namespace
