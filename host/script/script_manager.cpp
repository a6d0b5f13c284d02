// The script manager, the script utilities of the utils boss, the provider bases and the checks
// and look-ups of script objects.
#include "host/script/script_manager.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/script/script_provider.h"
#include "host/script/script_utils.h"
#include "host/tables/tables.h"
#include "host/text/text_model.h"

namespace {

std::string Quoted(ScriptID id) { return "\"" + ScriptIDText(id) + "\""; }

// Compares addresses only and never reads through db, so a ScriptObject that still points to a
// closed document's database can be tested here. Call it before any use of the pointer; null gives
// false.
bool IsOpenDocument(const IDataBase* db) {
    Host* host = Host::Current();
    if (host == nullptr || db == nullptr) return false;
    for (const auto& doc : host->GetSession().Documents())
        if (doc.get() == db) return true;
    return false;
}

// Needs a non-null db. The UID is tested before GetClass is asked for its class, so an object
// deleted since the script named it gives false.
bool IsDerived(IDataBase* db, UID uid, ClassID base) {
    Host* host = Host::Current();
    return host != nullptr && db->IsValidUID(uid) && host->Model().IsDerivedFrom(db->GetClass(uid), base);
}

bool IsPageItem(IDataBase* db, UID uid) { return IsDerived(db, uid, kPageItemBoss); }

// Page items below an object of the layout, each before its own children.
void AppendPageItemsBelow(IDataBase* db, UID uid, UIDList* items, int32_t depth) {
    // An object without IHierarchy ends its branch quietly. The depth limit bounds the recursion
    // should the hierarchy ever loop back on itself.
    InterfacePtr<IHierarchy> hierarchy(db, uid, IHierarchy::kIID);
    if (!hierarchy || depth > kMaxHierarchyDepth) return;
    for (int32_t i = 0; i < hierarchy->GetChildCount(); ++i) {
        const UID child = hierarchy->GetChildUID(i);
        if (IsPageItem(db, child)) items->push_back(child);
        // The walk goes below every child, page item or not, so items under an intermediate object
        // such as a page or layer are still found.
        AppendPageItemsBelow(db, child, items, depth + 1);
    }
}

UIDList AllPageItems(IDataBase* db) {
    UIDList items(db);
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID(), ISpreadList::kIID);
    if (!spreads) return items;
    for (int32_t i = 0; i < spreads->GetSpreadCount(); ++i) AppendPageItemsBelow(db, spreads->GetNthSpreadUID(i), &items, 0);
    return items;
}

// Match is called with the UIDRef of each item in AllPageItems order and the first hit wins, so of
// two items that both match, the one on the earlier spread is returned. On failure *object is left
// as it was.
template <class Match>
ErrorCode FindPageItem(IDataBase* db, Match match, ScriptObject* object) {
    if (!IsOpenDocument(db)) return kScriptObjectNotFoundError;
    const UIDList items = AllPageItems(db);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!match(items.GetRef(i))) continue;
        *object = ScriptObject::PageItem(db, items[i]);
        return kSuccess;
    }
    return kScriptObjectNotFoundError;
}

// The owner of a preferences object's preferences: the session workspace or the document's.
UIDRef PreferencesOwner(const ScriptObject& prefs) {
    // An empty UIDRef stands for "no owner"; QueryPreferences recognises it by its null database.
    // A null prefs.db is no error here: it means the application's preferences, which live in the
    // session workspace.
    if (prefs.kind != ScriptObjectKind::kPreferences) return UIDRef();
    if (prefs.db == nullptr) return GetSessionWorkspaceRef();
    if (!IsOpenDocument(prefs.db)) return UIDRef();
    InterfacePtr<IDocument> document(prefs.db, prefs.db->GetRootUID(), IDocument::kIID);
    return document ? document->GetDocWorkSpace() : UIDRef();
}

// One flag for the whole process, set through SetLeaveNewDocumentsAlone and read by ScriptUtils.
// It stays as set until the next call.
bool gLeaveNewDocumentsAlone = false;

class ScriptUtils final : public CPMUnknown<IScriptUtils> {
public:
    explicit ScriptUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    bool LeavesNewDocumentAlone() const override { return gLeaveNewDocumentsAlone; }
    IPMUnknown* QueryPreferences(const ScriptObject& prefs, ScriptRequest*, PMIID iid) const override {
        const UIDRef owner = PreferencesOwner(prefs);
        if (owner.GetDataBase() == nullptr) return nullptr;
        InterfacePtr<IPMUnknown> found(owner, iid);
        // forget() hands the reference to the caller, who must release it. Returning the plain
        // pointer would let InterfacePtr drop that reference on the way out.
        return found.forget();
    }
    bool KeepsWhatExists(const ScriptRequest* request) const override {
        // The context is a set of bits: with a value of 3 both this method and LeavesEmptyValues
        // answer true, with 2 only the latter does. A null request has no flags.
        return request != nullptr && (request->GetContext() & kScriptContextKeepExisting) != 0;
    }
    bool LeavesEmptyValues(const ScriptRequest* request) const override {
        return request != nullptr && (request->GetContext() & kScriptContextLeaveEmpty) != 0;
    }
    IDocument* QueryDocument(const ScriptObject& object) const override {
        if (object.db == nullptr || !IsOpenDocument(object.db)) return nullptr;
        InterfacePtr<IDocument> document(object.db, object.db->GetRootUID(), IDocument::kIID);
        return document.forget();
    }
};

class ScriptErrorUtils final : public CPMUnknown<IScriptErrorUtils> {
public:
    explicit ScriptErrorUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Chooses between two errors by looking at the request again. A parameter that is absent or
    // holds no value is reported as missing; one that holds a value the provider could not use is
    // reported as of the wrong type.
    ErrorCode SetValueError(ScriptRequest* request, ScriptID id) const override {
        ScriptData value;
        if (request == nullptr || request->ExtractRequestData(id, &value) != kSuccess || !value.HasValue())
            return SetMissingValueError(request, id);
        return SetWrongTypeError(request, id, kScriptWrongTypeError);
    }
    ErrorCode SetMissingValueError(ScriptRequest* request, ScriptID id) const override {
        return Set(request, kScriptMissingValueError, "No value was given for " + Quoted(id) + ".");
    }
    // The caller picks the code, so a provider can report a more specific one such as
    // kScriptNoSingleValueError; the text is the same for all of them.
    ErrorCode SetWrongTypeError(ScriptRequest* request, ScriptID id, ErrorCode error) const override {
        return Set(request, error, "The value of " + Quoted(id) + " is of the wrong type.");
    }
    ErrorCode SetInvalidValueError(ScriptRequest* request, ScriptID id, int32_t item) const override {
        // A negative item means the value as a whole. Numbers from 0 up name one element of a list
        // and appear in the text unchanged, so 0 gives "Item 0 of the value of ...".
        if (item < 0) return Set(request, kScriptInvalidValueError, "The value of " + Quoted(id) + " is not valid.");
        return Set(request, kScriptInvalidValueError,
                   "Item " + std::to_string(item) + " of the value of " + Quoted(id) + " is not valid.");
    }

private:
    // Returns the code it records so that a provider can report and leave in one return statement.
    // Without a request the code is still returned, but no text is kept.
    static ErrorCode Set(ScriptRequest* request, ErrorCode code, const std::string& text) {
        if (request != nullptr) request->SetError(code, PMString(std::string_view(text)));
        return code;
    }
};

// Gives kInvalidUID when the layout utilities or the item's hierarchy are not to be had, which
// matches no real page in CollectPageItems.
UID PageOfItem(IDataBase* db, UID item) {
    InterfacePtr<ILayoutUtils> layout(UtilsBoss::QueryUtils<ILayoutUtils>());
    InterfacePtr<IHierarchy> hierarchy(db, item, IHierarchy::kIID);
    return layout && hierarchy ? layout->GetOwnerPageUID(hierarchy, 0) : kInvalidUID;
}

class PageItemScriptUtils final : public CPMUnknown<IPageItemScriptUtils> {
public:
    explicit PageItemScriptUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    ErrorCode CollectPageItems(const ScriptObject& object, UIDList* items) const override {
        // The kind is tested as well as existence, because CheckScriptObject also accepts
        // documents, text and other kinds whose uid does not name a layout object.
        if (object.kind != ScriptObjectKind::kPageItem || CheckScriptObject(object) != kSuccess)
            return kScriptObjectNotFoundError;
        IDataBase* db = object.db;
        if (IsPageItem(db, object.uid)) {
            items->push_back(object.uid);
            // Only a group brings its members along, listed after the group itself. Any other page
            // item stands alone, even if the hierarchy has objects below it.
            if (IsDerived(db, object.uid, kGroupItemBoss)) AppendPageItemsBelow(db, object.uid, items, 0);
            return kSuccess;
        }
        // The spread itself is not a page item and is not added, so an empty spread gives success
        // with nothing appended.
        if (IsDerived(db, object.uid, kSpreadBoss)) {
            AppendPageItemsBelow(db, object.uid, items, 0);
            return kSuccess;
        }
        // A page's items are those of its spread that lie on it.
        InterfacePtr<IHierarchy> page(db, object.uid, IHierarchy::kIID);
        // CheckScriptObject lets through page items, spreads and pages only, so what reaches this
        // point is a page.
        if (!page) return kScriptObjectNotFoundError;
        UIDList onSpread(db);
        // Gathered into a list of its own first, because items may already hold entries of the
        // caller's that must not be filtered.
        AppendPageItemsBelow(db, page->GetSpreadUID(), &onSpread, 0);
        for (std::size_t i = 0; i < onSpread.size(); ++i)
            if (PageOfItem(db, onSpread[i]) == object.uid) items->push_back(onSpread[i]);
        return kSuccess;
    }
};

}  // namespace

void SetLeaveNewDocumentsAlone(bool leave) { gLeaveNewDocumentsAlone = leave; }

// The manager.
namespace {

class ScriptManager final : public CPMUnknown<IScriptManager> {
public:
    explicit ScriptManager(IPMUnknown* boss) : CPMUnknown(boss) {}

    const ScriptDictionary& GetDictionary() override {
        // Refreshing on each access means that a caller sees plug-ins loaded or unloaded since the
        // last one. The returned reference is to the member itself, so a later rebuild changes
        // what it shows.
        Refresh();
        return dictionary_;
    }

    std::vector<ScriptID> GetParents(ScriptID objectClass) override {
        Refresh();
        std::vector<ScriptID> parents;
        ScriptID at = objectClass;
        // A cycle of parents (two plug-ins naming each other's classes) ends at the first repeat.
        for (std::size_t n = 0; n <= dictionary_.objectClasses.size(); ++n) {
            const auto it = std::find_if(dictionary_.objectClasses.begin(), dictionary_.objectClasses.end(),
                                         [&](const ScriptObjectClassEntry& e) { return e.id == at; });
            // The walk stops at a class the dictionary doesn't list or at one without a parent.
            // With A under B and B under host class C, the result for A is B, C; for C it is
            // empty.
            if (it == dictionary_.objectClasses.end() || it->parent == ScriptID()) break;
            // Comparing with objectClass too keeps the class out of its own parents: if A names B
            // and B names A, the result for A is just B.
            if (std::find(parents.begin(), parents.end(), it->parent) != parents.end() || it->parent == objectClass) break;
            parents.push_back(it->parent);
            at = it->parent;
        }
        return parents;
    }

    // Wraps RunChecked so that the returned code and the one on the request agree. The request
    // must not be null.
    ErrorCode Run(ScriptRequest* request, const std::vector<ScriptObject>& targets) override {
        const ErrorCode result = RunChecked(request, targets);
        if (result != kSuccess) {
            // A provider may set one code and return another. The returned one wins, and the text
            // is emptied since it described the other code; the next line then fills in the
            // standard text. A matching code keeps the provider's own words.
            if (request->GetErrorCode() != result) request->SetError(result, PMString());
            if (request->GetErrorText().empty()) request->SetError(result, ErrorUtils::PMGetErrorString(result));
        } else if (request->GetErrorCode() != kSuccess) {
            // A provider that reported an error on the request but returned success.
            return request->GetErrorCode();
        }
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }

private:
    ErrorCode RunChecked(ScriptRequest* request, const std::vector<ScriptObject>& targets) {
        Refresh();
        if (targets.empty()) return kScriptObjectNotFoundError;
        // All targets are checked before a provider is made, so a call on several objects does not
        // start work when one of them is gone.
        for (const ScriptObject& target : targets) {
            const ErrorCode found = CheckScriptObject(target);
            if (found != kSuccess) return found;
        }
        const ScriptID id = request->GetID();
        // Asked for only when a value is missing: most requests never need it.
        const auto missingValue = [request](ScriptID missing) {
            InterfacePtr<IScriptErrorUtils> errors(UtilsBoss::QueryUtils<IScriptErrorUtils>());
            return errors ? errors->SetMissingValueError(request, missing) : ErrorCode(kScriptMissingValueError);
        };
        if (request->GetAccess() == ScriptAccess::kCall) {
            const ScriptMethodEntry* method = nullptr;
            for (const ScriptObject& target : targets) {
                // A single provider object receives all the targets together, so their entries
                // must name the same provider. Two objects that both have the method, but through
                // different providers, are refused as if it did not exist.
                const ScriptMethodEntry* entry = FindCached(methodsFound_, dictionary_.methods, target.objectClass, id);
                if (entry == nullptr || (method != nullptr && entry->provider != method->provider)) {
                    request->SetError(kScriptMethodNotFoundError,
                                      PMString(std::string_view("The object has no method " + Quoted(id) + ".")));
                    return kScriptMethodNotFoundError;
                }
                method = entry;
            }
            // Only absent required parameters are refused. Parameters the entry doesn't list pass
            // through, and whether a value has the right type is left to the provider.
            for (const ScriptParameterEntry& p : method->parameters)
                if (!p.optional && !request->HasParameter(p.id)) return missingValue(p.id);
            InterfacePtr<IScriptProvider> provider(
                static_cast<IScriptProvider*>(CreateObject(method->provider, IScriptProvider::kIID)));
            if (!provider) return kFailure;
            return provider->HandleMethodOnObjects(id, request, targets);
        }
        // Properties are read and set on one object at a time; a list of two targets is refused
        // here although both exist.
        if (targets.size() != 1) return kScriptObjectNotFoundError;
        const ScriptPropertyEntry* property = FindCached(propertiesFound_, dictionary_.properties, targets[0].objectClass, id);
        if (property == nullptr) {
            request->SetError(kScriptPropertyNotFoundError,
                              PMString(std::string_view("The object has no property " + Quoted(id) + ".")));
            return kScriptPropertyNotFoundError;
        }
        if (request->IsPropertyPut()) {
            // Tested before the value, so a set of a read-only property without a value reports
            // kScriptReadOnlyError.
            if (property->readOnly) {
                request->SetError(kScriptReadOnlyError,
                                  PMString(std::string_view("The property " + Quoted(id) + " cannot be set.")));
                return kScriptReadOnlyError;
            }
            if (!request->HasParameter(id)) return missingValue(id);
        }
        // The InterfacePtr releases the provider on return, after AccessProperty has finished.
        // kFailure means that the class named by the entry could not be made or lacks
        // IScriptProvider.
        InterfacePtr<IScriptProvider> provider(
            static_cast<IScriptProvider*>(CreateObject(property->provider, IScriptProvider::kIID)));
        if (!provider) return kFailure;
        return provider->AccessProperty(id, request, targets[0]);
    }

    template <class Entry>
    const Entry* FindEntry(const std::vector<Entry>& entries, ScriptID objectClass, ScriptID id) {
        // The class loop is the outer one, so a nearer class beats an earlier entry: a property
        // defined on the object's own class by the last plug-in hides a host entry for the same ID
        // on a parent. Within one class the first entry wins.
        std::vector<ScriptID> classes{objectClass};
        for (ScriptID parent : GetParents(objectClass)) classes.push_back(parent);
        for (ScriptID cls : classes)
            for (const Entry& e : entries)
                if (e.objectClass == cls && e.id == id) return &e;
        return nullptr;
    }

    // FindEntry's answers for this dictionary, by object class and ID (null: none).
    template <class Entry>
    using FoundEntries = std::unordered_map<uint64_t, const Entry*>;

    template <class Entry>
    const Entry* FindCached(FoundEntries<Entry>& found, const std::vector<Entry>& entries, ScriptID objectClass,
                            ScriptID id) {
        // Class in the upper 32 bits, ID in the lower: class 2 with ID 3 gives 0x0000000200000003,
        // so swapping the two gives a different key.
        const uint64_t key = (uint64_t{objectClass.Get()} << 32) | id.Get();
        // A null answer is stored as well, and added tells it from a pair not yet looked up, so
        // repeated requests for an unknown ID don't search again. RunChecked has refreshed
        // already, so the Refresh inside GetParents finds nothing to rebuild and leaves this map
        // alone.
        const auto [at, added] = found.try_emplace(key, nullptr);
        if (added) at->second = FindEntry(entries, objectClass, id);
        return at->second;
    }

    // Whether the loaded plug-ins are those the dictionary was built from, in the same order.
    bool BuiltFromLoaded(const Host* host) const {
        std::size_t n = 0;
        if (host != nullptr) {
            for (const PluginRecord& rec : host->Plugins().Plugins()) {
                if (rec.state != PluginState::kLoaded || rec.plugin == nullptr) continue;
                // The size test must come first, as it guards the index. Built from {A, B}: {A, B,
                // C} fails here on size, {A, C} on the ID, and {A} passes the loop but fails the
                // final count.
                if (n == builtFrom_.size() || builtFrom_[n] != rec.id) return false;
                ++n;
            }
        }
        return n == builtFrom_.size();
    }

    // Builds the dictionary anew when the loaded plug-ins are not those it was built from.
    void Refresh() {
        Host* host = Host::Current();
        // built_ is needed for the first call: with no plug-ins loaded, the empty builtFrom_ would
        // already match and the host's own entries would never be put in.
        if (built_ && BuiltFromLoaded(host)) return;
        std::vector<PluginID> loaded;
        if (host != nullptr)
            for (const PluginRecord& rec : host->Plugins().Plugins())
                if (rec.state == PluginState::kLoaded && rec.plugin != nullptr) loaded.push_back(rec.id);
        // The found maps point into the dictionary's vectors, so they must be cleared whenever it
        // is replaced. Host entries go in first and plug-ins follow in load order, which decides
        // the winner among entries for the same class and ID.
        dictionary_ = HostScriptDictionary();
        methodsFound_.clear();
        propertiesFound_.clear();
        // With no host, loaded is empty and the body, which uses host, does not run.
        for (PluginID id : loaded) {
            const ScriptDictionary& d = host->Plugins().Find(id)->plugin->GetResources().scriptDictionary;
            dictionary_.objectClasses.insert(dictionary_.objectClasses.end(), d.objectClasses.begin(), d.objectClasses.end());
            dictionary_.properties.insert(dictionary_.properties.end(), d.properties.begin(), d.properties.end());
            dictionary_.methods.insert(dictionary_.methods.end(), d.methods.begin(), d.methods.end());
            dictionary_.enumerations.insert(dictionary_.enumerations.end(), d.enumerations.begin(), d.enumerations.end());
        }
        builtFrom_ = std::move(loaded);
        built_ = true;
    }

    bool built_ = false;
    // IDs of the plug-ins merged into dictionary_, in load order; BuiltFromLoaded compares them by
    // position.
    std::vector<PluginID> builtFrom_;
    ScriptDictionary dictionary_;
    FoundEntries<ScriptMethodEntry> methodsFound_;
    FoundEntries<ScriptPropertyEntry> propertiesFound_;
};

// Standard texts for the codes, registered below; a provider that sets a text of its own overrides
// them.
const std::vector<ErrorStringEntry> kScriptErrorStrings{
    {kScriptNoSingleValueError, "The text holds more than one value."},
    {kScriptWrongTypeError, "The value is of the wrong type."},
    {kScriptMissingValueError, "A value is missing."},
    {kScriptInvalidValueError, "The value is not valid."},
    {kScriptPropertyNotFoundError, "The object has no such property."},
    {kScriptMethodNotFoundError, "The object has no such method."},
    {kScriptObjectNotFoundError, "The object does not exist."},
    {kScriptReadOnlyError, "The property cannot be set."},
};

// Its constructor runs during static initialization. gRegistrations must stay below
// kScriptErrorStrings, since objects in one source file are initialized in order of definition and
// the constructor reads that list.
struct ScriptRegistrations {
    ScriptRegistrations() {
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss,
                                                         {{IScriptManager::kIID, kScriptManagerImpl},
                                                          {IScriptUtils::kIID, kScriptUtilsImpl},
                                                          {IScriptErrorUtils::kIID, kScriptErrorUtilsImpl},
                                                          {IPageItemScriptUtils::kIID, kPageItemScriptUtilsImpl}}});
        AddHostErrorStrings(kScriptErrorStrings);
    }
};
const ScriptRegistrations gRegistrations;

}  // namespace

// The implementation IDs here must match those ScriptRegistrations adds to the utils boss, as they
// link each interface to its class.
REGISTER_HOST_IMPLEMENTATION(ScriptManager, kScriptManagerImpl)
REGISTER_HOST_IMPLEMENTATION(ScriptUtils, kScriptUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(ScriptErrorUtils, kScriptErrorUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(PageItemScriptUtils, kPageItemScriptUtilsImpl)

IScriptManager* GetScriptManager() {
    if (Host::Current() == nullptr) return nullptr;
    InterfacePtr<IScriptManager> manager(UtilsBoss::QueryUtils<IScriptManager>());
    // The utils boss holds the manager for the host's life.
    return manager.get();
}

ErrorCode CheckScriptObject(const ScriptObject& object) {
    switch (object.kind) {
        case ScriptObjectKind::kNone: return kScriptObjectNotFoundError;
        // The application belongs to no document, so one that carries a database is refused.
        case ScriptObjectKind::kApplication: return object.db == nullptr ? kSuccess : kScriptObjectNotFoundError;
        case ScriptObjectKind::kDocument: return IsOpenDocument(object.db) ? kSuccess : kScriptObjectNotFoundError;
        case ScriptObjectKind::kPageItem:
            if (!IsOpenDocument(object.db)) return kScriptObjectNotFoundError;
            // Three kinds of layout object share kPageItem: page items proper, spreads and pages.
            // CollectPageItems tells them apart again.
            return IsPageItem(object.db, object.uid) || IsDerived(object.db, object.uid, kSpreadBoss) ||
                           IsDerived(object.db, object.uid, kPageBoss)
                       ? kSuccess
                       : kScriptObjectNotFoundError;
        case ScriptObjectKind::kText: {
            if (!IsOpenDocument(object.db) || !object.db->IsValidUID(object.uid)) return kScriptObjectNotFoundError;
            InterfacePtr<ITextModel> model(object.db, object.uid, ITextModel::kIID);
            // The range is half open, so end may equal the length and start may equal end. For a
            // length of 10, 0 to 10 and 10 to 10 pass, while 4 to 11 does not.
            if (!model || object.start < 0 || object.end < object.start || object.end > model->TotalLength())
                return kScriptObjectNotFoundError;
            return kSuccess;
        }
        case ScriptObjectKind::kCells: {
            if (!IsOpenDocument(object.db) || !object.db->IsValidUID(object.uid)) return kScriptObjectNotFoundError;
            InterfacePtr<ITableModel> table(object.db, object.uid, ITableModel::kIID);
            if (!table || object.area.IsEmpty()) return kScriptObjectNotFoundError;
            const GridArea total = table->GetTotalArea();
            // Cutting the area to the grid must leave it unchanged. One that reaches a single
            // column too far comes back smaller and is refused.
            return (object.area & total) == object.area ? kSuccess : kScriptObjectNotFoundError;
        }
        case ScriptObjectKind::kPlugInObject:
            // Only the UID is checked; whether the object is of the expected class is for the
            // plug-in's provider to find out.
            return IsOpenDocument(object.db) && object.uid != kInvalidUID && object.db->IsValidUID(object.uid)
                       ? kSuccess
                       : kScriptObjectNotFoundError;
        case ScriptObjectKind::kPreferences: {
            // A null database is accepted here because it marks the application's preferences.
            if (object.db != nullptr && !IsOpenDocument(object.db)) return kScriptObjectNotFoundError;
            IScriptManager* manager = GetScriptManager();
            if (manager == nullptr) return kScriptObjectNotFoundError;
            const std::vector<ScriptID> parents = manager->GetParents(object.objectClass);
            // Any distance below kScriptPreferencesClass will do. A class unknown to the
            // dictionary, for instance after its plug-in unloaded, has no parents and so counts as
            // not existing.
            return std::find(parents.begin(), parents.end(), kScriptPreferencesClass) != parents.end()
                       ? kSuccess
                       : kScriptObjectNotFoundError;
        }
    }
    return kScriptObjectNotFoundError;
}

ErrorCode FindPageItemByName(IDataBase* db, const PMString& name, ScriptObject* object) {
    return FindPageItem(
        db,
        [&](const UIDRef& item) {
            InterfacePtr<IPageItemName> itemName(item, IPageItemName::kIID);
            // An item without IPageItemName doesn't match, even when the name sought is empty.
            return itemName && itemName->GetName().Units() == name.Units();
        },
        object);
}

ErrorCode FindPageItemByLabel(IDataBase* db, const PMString& label, ScriptObject* object) {
    return FindPageItem(
        db,
        [&](const UIDRef& item) {
            InterfacePtr<ILabelData> labels(item, ILabelData::kIID);
            // As with names, the whole label must be equal, and an item that carries no ILabelData
            // is passed over.
            return labels && labels->GetLabel().Units() == label.Units();
        },
        object);
}

// The provider bases.

ErrorCode CScriptProvider::AccessProperty(ScriptID, ScriptRequest*, const ScriptObject&) {
    // No text is set on the request; Run supplies the standard one for the code.
    return kScriptPropertyNotFoundError;
}

ErrorCode CScriptProvider::HandleMethodOnObjects(ScriptID, ScriptRequest*, const std::vector<ScriptObject>&) {
    return kScriptMethodNotFoundError;
}

void PrefsScriptProvider::DefinePreference(ScriptID object, ScriptID property, int32_t element) {
    preferences_.push_back(Preference{object, property, element});
}

ErrorCode PrefsScriptProvider::AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) {
    for (const Preference& p : preferences_) {
        // Definitions with another element are skipped, so their property ends up in the base
        // class as unknown.
        if (p.property != property || p.element != kScriptPreferencesElement) continue;
        // Leaves the loop for the base's answer: on a page item, say, the property does not exist,
        // and a set there reports that rather than read-only.
        if (target.kind != ScriptObjectKind::kApplication && target.kind != ScriptObjectKind::kDocument) break;
        if (!request->IsPropertyGet()) return kScriptReadOnlyError;
        ScriptData value;
        // The target's database is passed on, null for the application, and later tells
        // PreferencesOwner which workspace to use.
        value.SetObject(ScriptObject::Preferences(p.object, target.db));
        request->AppendReturnData(target, property, value);
        return kSuccess;
    }
    return CScriptProvider::AccessProperty(property, request, target);
}

IPMUnknown* PrefsScriptProvider::QueryPreferences(ScriptRequest* request, const ScriptObject& prefs, PMIID iid) {
    InterfacePtr<IScriptUtils> utils(UtilsBoss::QueryUtils<IScriptUtils>());
    return utils ? utils->QueryPreferences(prefs, request, iid) : nullptr;
}
