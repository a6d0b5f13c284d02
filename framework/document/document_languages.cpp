// The languages of a document: the built-in language table, names and codes of languages,
// and languages found in a document or copied in from the session.
#include "framework/document/document_languages.h"

#include <cstddef>
#include <iterator>

#include "framework/document/zu_document.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/string_bridges.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/session.h"
#include "host/resources/languages.h"

namespace {

PMString Translated(const PMString& name) {
    PMString copy = name;
    // A name without a translation stays as it is.
    (void)copy.Translate();
    return copy;
}

// The language list of a workspace's object (document or session workspace).
UID FindInWorkspace(const UIDRef& workspace, const PMString& name) {
    InterfacePtr<ILanguageList> list(workspace);
    InterfacePtr<ILanguage> found(FindLanguageInList(list.get(), name));
    return found ? ::GetUID(found.get()) : kInvalidUID;
}

// Copies a session language into the document's workspace by the add-language command.
void CopyInFromSession(const UIDRef& workspace, UID sessionLanguage) {
    InterfacePtr<ILanguage> source(GetSessionDataBase(), sessionLanguage);
    InterfacePtr<ICommand> command(CmdUtils::CreateCommand(kAddLanguageCmdBoss));
    InterfacePtr<ILanguage> data(command.get(), ILanguage::kIID);
    if (!source || !command || !data) return;
    data->CopyFrom(source.get());
    command->SetItemList(UIDList(workspace));
    // A failure leaves the language missing, which the search after it finds.
    (void)CmdUtils::ProcessCommand(command.get());
}

}  // namespace

const ZuDocument::LanguageEntry ZuDocument::kLanguageTable[12] = {
    {9, "Danish"},           {5, "Dutch"},       {1, "French"},          {3, "German: Old Rules"},
    {70, "German: 1996 Reform"}, {2, "English: UK"}, {4, "Italian"},         {12, "Norwegian: Bokmal"},
    {8, "Spanish"},          {7, "Swedish"},     {19, "German: Swiss"},  {0, "English: USA"},
};

ILanguage* FindLanguageInList(const ILanguageList* list, const PMString& name) {
    if (list == nullptr) return nullptr;
    IDataBase* db = ::GetDataBase(list);
    for (int32_t i = 0, n = list->GetLanguageCount(); i < n; ++i) {
        InterfacePtr<ILanguage> language(db, list->GetNthLanguageUID(i));
        if (language && Translated(language->GetLanguageName()).IsEqual(name, true, false)) return language.forget();
    }
    return nullptr;
}

bool FindLanguageInDocument(const IDocument* document, const PMString& name, bool add, UID& language) {
    language = kInvalidUID;
    if (document == nullptr) return false;
    const UIDRef workspace = document->GetDocWorkSpace();
    language = FindInWorkspace(workspace, name);
    if (language == kInvalidUID && add) {
        const UID sessionLanguage = FindInWorkspace(GetSessionWorkspaceRef(), name);
        if (sessionLanguage != kInvalidUID) {
            CopyInFromSession(workspace, sessionLanguage);
            language = FindInWorkspace(workspace, name);
        }
    }
    return language != kInvalidUID;
}

// ---- The wrapper's language operations ----

void ZuDocument::GetLanguageName(UID languageUID, char16_t* buffer, std::size_t capacity) const {
    if (buffer == nullptr || capacity == 0) return;
    buffer[0] = 0;
    InterfacePtr<ILanguage> language(database_, languageUID);
    // A name that does not fit leaves the buffer empty.
    if (language) (void)PMStringToUStr(Translated(language->GetLanguageName()), buffer, capacity);
}

bool ZuDocument::GetLanguageCode(UID language, int32_t& code) const {
    char16_t name[64];
    GetLanguageName(language, name, 64);
    if (name[0] == 0) return false;
    for (std::size_t i = std::size(kLanguageTable); i-- > 0;) {
        if (UStrCompareNoCaseLatin1(name, kLanguageTable[i].name) == 0) {
            code = kLanguageTable[i].code;
            return true;
        }
    }
    return false;
}

bool ZuDocument::FindLanguageByCode(int32_t code, UID& language) const {
    language = kInvalidUID;
    for (std::size_t i = std::size(kLanguageTable); i-- > 0;)
        if (kLanguageTable[i].code == code) return FindLanguageByTableName(kLanguageTable[i].name, language);
    return false;
}

bool ZuDocument::FindLanguageByTableName(const char* name, UID& language) const {
    language = kInvalidUID;
    if (name == nullptr) return false;
    return FindLanguage(PMString(name), true, language);
}

bool ZuDocument::FindLanguage(const PMString& name, bool add, UID& language) const {
    InterfacePtr<IDocument> document(QueryHostDocument());
    return FindLanguageInDocument(document.get(), Translated(name), add, language);
}
