// Languages, the workspaces' language lists, the built-in languages and the add-language
// command.
#include "host/resources/languages.h"

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/resources/resources_internal.h"

using namespace resources_internal;

namespace {

// Keeps languages as a name with four quote characters, and adds them to the list of a workspace.
// The base class holds the record in memory and serves as the data of the add command; the
// persistent subclass adds dirtying and streaming for languages stored in a database. The command
// reads its data, looks for the name in the list and, when it is absent, calls the helper that
// creates, fills and lists a new language. Built-in languages go through the same helper, but
// without the search for a listed name.
class Language : public CPMUnknown<ILanguage> {
public:
    explicit Language(IPMUnknown* boss) : CPMUnknown(boss) {}
    // The flag is set on the returned copy only; the record keeps its name untranslatable, as Set
    // stores it.
    PMString GetLanguageName() const override {
        PMString name = record_.name;
        name.SetTranslatable(true);
        return name;
    }
    // Goes through the virtual Set, so a persistent language is marked dirty before it takes the
    // values. A null source leaves the record as it was.
    void CopyFrom(const ILanguage* other) override {
        if (other == nullptr) return;
        char16_t quotes[4] = {};
        other->GetQuoteCharacters(&quotes[0], &quotes[1], &quotes[2], &quotes[3]);
        Set(other->GetLanguageName(), quotes);
    }
    void GetQuoteCharacters(char16_t* singleOpen, char16_t* singleClose, char16_t* doubleOpen,
                            char16_t* doubleClose) const override {
        char16_t* outs[4] = {singleOpen, singleClose, doubleOpen, doubleClose};
        for (int i = 0; i < 4; ++i)
            if (outs[i] != nullptr) *outs[i] = record_.quotes[i];
    }
    void Set(const PMString& name, const char16_t (&quotes)[4]) override {
        record_.name = name;
        record_.name.SetTranslatable(false);
        for (int i = 0; i < 4; ++i) record_.quotes[i] = quotes[i];
    }

protected:
    LanguageRecord record_;
};

class PersistLanguage final : public Language {
public:
    explicit PersistLanguage(IPMUnknown* boss) : Language(boss) {}
    void Set(const PMString& name, const char16_t (&quotes)[4]) override {
        // Must come before the record changes, since it announces the change to come.
        PreDirty();
        Language::Set(name, quotes);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // A read that fails partway leaves an empty record, not a mix of read and old fields.
        if (stream->IsReading() && !Good(stream)) record_ = LanguageRecord{};
    }
};

class PersistLanguageList final : public PersistUIDList<ILanguageList> {
public:
    explicit PersistLanguageList(IPMUnknown* boss) : PersistUIDList(boss) {}
    int32_t GetLanguageCount() const override { return Count(); }
    UID GetNthLanguageUID(int32_t index) const override { return Nth(index); }
    void AddLanguage(UID language) override { Add(language); }
};

// Makes a language at the end of a workspace's list; kInvalidUID when it cannot.
UID AddLanguageTo(IDataBase* db, const PMString& name, const char16_t (&quotes)[4]) {
    InterfacePtr<ILanguageList> list(WorkspaceOf(db));
    InterfacePtr<ILanguage> language(static_cast<ILanguage*>(CreateObject(db, kLanguageBoss, ILanguage::kIID)));
    if (!list || !language) return kInvalidUID;
    // The language is filled before it is listed, so the list does not receive one that is still
    // blank.
    language->Set(name, quotes);
    list->AddLanguage(::GetUID(language));
    return ::GetUID(language);
}

class AddLanguageCmd final : public Command {
public:
    explicit AddLanguageCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<ILanguage> data(this, ILanguage::kIID);
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        InterfacePtr<ILanguageList> list(WorkspaceOf(db));
        if (!data || !list || items->empty()) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        const PMString name = data->GetLanguageName();
        for (int32_t i = 0; i < list->GetLanguageCount(); ++i) {
            InterfacePtr<ILanguage> listed(db, list->GetNthLanguageUID(i));
            // Compares the text alone. If "Danish" is listed at index 0, adding "Danish" makes
            // that one the item and returns; the listed language keeps its own quotes even when
            // the data has others.
            if (listed && listed->GetLanguageName().View() == name.View()) {
                SetItemList(UIDList(UIDRef(db, list->GetNthLanguageUID(i))));
                return;
            }
        }
        char16_t quotes[4] = {};
        data->GetQuoteCharacters(&quotes[0], &quotes[1], &quotes[2], &quotes[3]);
        const UID made = AddLanguageTo(db, name, quotes);
        if (made == kInvalidUID) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        SetItemList(UIDList(UIDRef(db, made)));
    }
    PMString* CreateName() override { return new PMString("Add Language"); }
};

// The same interface has two implementations here: the stored language uses the persistent one,
// while the command carries the in-memory one, so filling the command's data calls no PreDirty.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kLanguageBoss, kInvalidClass, {{ILanguage::kIID, kPersistLanguageImpl}}, "kLanguageBoss"}},
    HostClassLink{COMMAND_CLASS(kAddLanguageCmdBoss, kAddLanguageCmdImpl, {ILanguage::kIID, kLanguageDataImpl})},
};

// Constructing the global below adds a language list to both workspace classes; WorkspaceOf's
// result can then be asked for ILanguageList.
struct LanguageAddIns {
    LanguageAddIns() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kWorkspaceBoss, {{ILanguageList::kIID, kPersistLanguageListImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kDocWorkspaceBoss, {{ILanguageList::kIID, kPersistLanguageListImpl}}});
    }
};
const LanguageAddIns gAddIns;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(Language, kLanguageDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistLanguage, kPersistLanguageImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistLanguageList, kPersistLanguageListImpl)
REGISTER_HOST_IMPLEMENTATION(AddLanguageCmd, kAddLanguageCmdImpl)

namespace resources_internal {

// One routine both reads and writes, so the order of these calls is the stored format; changing it
// makes existing data unreadable.
void LanguageRecord::ReadWrite(IPMStream* s) {
    XferString(s, name);
    for (char16_t& q : quotes) XferUnit(s, q);
}

// Appends without looking for names already listed, so a second call on the same database would
// list the languages twice.
void AddBuiltInLanguages(IDataBase* db, bool session) {
    // Order is single open, single close, double open, double close. U+2018 closes a German single
    // quote but opens one in kOther, so the position decides the role, not the character.
    static constexpr char16_t kGerman[4] = {u'\u201A', u'\u2018', u'\u201E', u'\u201C'};
    static constexpr char16_t kFrench[4] = {u'\u2039', u'\u203A', u'\u00AB', u'\u00BB'};
    static constexpr char16_t kOther[4] = {u'\u2018', u'\u2019', u'\u201C', u'\u201D'};
    struct BuiltIn {
        const char* name;
        const char16_t (&quotes)[4];
    };
    // Table order becomes list order: in a list that starts empty, "English: USA" lands at index
    // 11 for the session and at 0 for a document.
    const BuiltIn sessionLanguages[] = {
        {"Danish", kOther},           {"Dutch", kOther},   {"French", kFrench},  {"German: Old Rules", kGerman},
        {"German: 1996 Reform", kGerman}, {"English: UK", kOther}, {"Italian", kOther}, {"Norwegian: Bokmal", kOther},
        {"Spanish", kOther},          {"Swedish", kOther}, {"German: Swiss", kGerman}, {"English: USA", kOther},
        {"Finnish", kOther},          {"Greek", kOther},
    };
    if (!session) {
        AddLanguageTo(db, Plain("English: USA"), kOther);
        return;
    }
    for (const BuiltIn& b : sessionLanguages) AddLanguageTo(db, Plain(b.name), b.quotes);
}

}  // namespace resources_internal
