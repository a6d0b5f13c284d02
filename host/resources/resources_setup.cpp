// What host/resources adds to host start and to every new document: the font catalogue and
// the built-in swatches, languages and stroke styles of the session and document workspaces.
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/resources/resource_workspace.h"
#include "host/resources/resources_internal.h"

namespace HostResources {

UIDRef WorkspaceOf(IDataBase* db) {
    if (db == nullptr) return UIDRef();
    InterfacePtr<IDocument> doc(db, db->GetRootUID());
    return doc ? doc->GetDocWorkSpace() : UIDRef(db, db->GetRootUID());
}

}  // namespace HostResources

namespace resources_internal {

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

}  // namespace resources_internal

namespace {

using namespace resources_internal;

// The catalogue first: the session's families are made from it.
bool StartResources(std::string* problem) {
    if (!LoadHostFontCatalogue(problem)) return false;
    IDataBase* session = GetSessionDataBase();
    AddBuiltInSwatches(session);
    AddBuiltInLanguages(session, true);
    AddBuiltInStrokeStyles(session);
    AddCatalogueFamilies(session);
    if (auto* db = dynamic_cast<DataBase*>(session)) db->SetModified(false);
    return true;
}

// Before host/text's step, which makes the styles that name a language: host_text loads after
// this library, so its step is added after this one.
void NewResourcesDocument(IDataBase* db) {
    AddBuiltInSwatches(db);
    AddBuiltInLanguages(db, false);
    AddBuiltInStrokeStyles(db);
}

struct ResourcesSetup {
    ResourcesSetup() {
        AddHostStartStep(&StartResources);
        AddNewDocumentStep(&NewResourcesDocument);
    }
};
const ResourcesSetup gSetup;

}  // namespace
