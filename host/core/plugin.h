// The plug-in side of loading: IPlugIn, the resources a plug-in hands over, and the functions
// that make and destroy implementation objects.
//
// Each plug-in module exports one function, extern "C" IPlugIn* GetPlugIn(), that returns its
// single static plug-in object. Static initialisers of the module put one
// ImplementationRecord per implementation class at the head of the module's registration
// list; the host asks the plug-in object to hand the list to the object model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "host/core/database.h"
#include "host/core/ids.h"
#include "host/core/module_resources.h"
#include "host/core/object_model.h"
#include "host/core/script_dictionary.h"

// One entry of a plug-in's string table: a string key and its text, both UTF-8.
struct StringTableEntry {
    std::string key;
    std::string text;
};

// An error-string table: the text (or a string key) of each error code, UTF-8.
struct ErrorStringEntry {
    ErrorCode code;
    std::string text;
};
struct ErrorStringTable {
    int32_t id;
    std::vector<ErrorStringEntry> entries;
};

// What a plug-in hands the host besides its code: class definitions, add-ins, its version,
// the raw resources of its module, its string table, its error-string tables, its script
// dictionary entries and the checks of its own records in opened documents (run after the
// host's, from its load until it is closed). Later kinds of resources (dialogs ...) join this
// record.
struct PluginResources {
    PluginID id;
    std::string name;
    std::string version;
    std::vector<ClassDefinition> classes;
    std::vector<AddInDefinition> addIns;
    std::vector<ModuleResource> moduleResources;
    std::vector<StringTableEntry> strings;
    std::vector<ErrorStringTable> errorStringTables;
    ScriptDictionary scriptDictionary;
    std::vector<DocumentCheck> documentChecks;
};

class IPlugIn {
public:
    virtual bool Load() = 0;
    virtual bool Unload() = 0;
    virtual const PluginResources& GetResources() const = 0;
    // Hands every registration record, in list order, to the object model under the plug-in's
    // ID. Returns false at the first record the model refuses.
    [[nodiscard]] virtual bool RegisterImplementations(ObjectModel& model) = 0;
    virtual void SetPluginID(PluginID id) = 0;
    virtual PluginID GetPluginID() const = 0;

protected:
    ~IPlugIn() = default;
};

using GetPlugInFn = IPlugIn* (*)();

template <class C>
struct ImplementationFunctions {
    using Interface = typename C::InterfaceType;
    static IPMUnknown* Create(IPMUnknown* boss) {
        C* object = new (std::nothrow) C(boss);
        return object ? static_cast<Interface*>(object) : nullptr;
    }
    static void Destroy(IPMUnknown* impl) { delete static_cast<C*>(static_cast<Interface*>(impl)); }
    static std::size_t Size() { return sizeof(C); }
    static void ReadWrite(IPMUnknown* impl, IPMStream* stream, ImplementationID id) {
        static_cast<C*>(static_cast<Interface*>(impl))->ReadWrite(stream, id);
    }
    static void Reconstruct(IPMUnknown* impl, IPMUnknown* boss) {
        C* object = static_cast<C*>(static_cast<Interface*>(impl));
        object->~C();
        ::new (static_cast<void*>(object)) C(boss);
    }
};
