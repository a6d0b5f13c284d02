// The languages of a document: a language found by its (translated) name in a language list,
// and in a document, copied in from the session's list when the document lacks it. The
// document wrapper's language operations (ZuDocument::GetLanguageName and its kin) build on
// these.
#pragma once

#include "host/core/ids.h"

class IDocument;
class ILanguage;
class ILanguageList;
class PMString;

// The first language of the list whose translated name equals the name unit for unit; with
// one reference, null when none.
ILanguage* FindLanguageInList(const ILanguageList* list, const PMString& name);

// The language of the document's workspace list with the name; when it has none and adding
// is allowed, the session's language of that name is copied in by the host's undoable
// add-language command and the list is searched again. False (language kInvalidUID) when
// none is found.
[[nodiscard]] bool FindLanguageInDocument(const IDocument* document, const PMString& name, bool add, UID& language);
