// The object model: implementations, boss classes, add-ins and the creation of bosses.
//
// An implementation is registered by a plug-in as a record of functions (create, destroy,
// size and, when persistent, read/write). A boss class lists which implementation answers
// each interface ID; a class inherits the entries of its base class, and add-ins of other
// plug-ins extend a class (and the classes derived from it) with further interfaces. A boss
// instantiates an implementation the first time its interface is asked for, so add-ins
// registered after a boss was made still appear on it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/ids.h"
#include "host/core/pm_unknown.h"

class IPMStream;
class Boss;

using CreateImplFn = IPMUnknown* (*)(IPMUnknown* boss);
using DestroyImplFn = void (*)(IPMUnknown* impl);
using SizeImplFn = std::size_t (*)();
using ReadWriteImplFn = void (*)(IPMUnknown* impl, IPMStream* stream, ImplementationID id);
// Destroys an implementation object and constructs a new one of its class in its place, so
// that pointers to it stay valid while its state starts afresh.
using ReconstructImplFn = void (*)(IPMUnknown* impl, IPMUnknown* boss);

// One implementation class, as a plug-in registers it.
struct ImplementationRecord {
    ImplementationID id;
    CreateImplFn create = nullptr;
    DestroyImplFn destroy = nullptr;
    SizeImplFn size = nullptr;
    ReadWriteImplFn readWrite = nullptr;  // persistent implementations only
    const char* name = "";                // the class name, for listings
    ImplementationRecord* next = nullptr; // link of the plug-in's registration list
    ReconstructImplFn reconstruct = nullptr;  // persistent implementations: for undo and roll-back
};

struct InterfaceEntry {
    PMIID iid;
    ImplementationID impl;
};

struct ClassDefinition {
    ClassID id;
    ClassID parent;  // kInvalidClass for a root class
    std::vector<InterfaceEntry> interfaces;
    std::string name;
};

struct AddInDefinition {
    ClassID target;
    std::vector<InterfaceEntry> interfaces;
};

class ObjectModel {
public:
    ObjectModel();
    ~ObjectModel();
    ObjectModel(const ObjectModel&) = delete;
    ObjectModel& operator=(const ObjectModel&) = delete;

    // Registration. Each returns false, with a reason in LastError(), when the definition
    // conflicts with what is registered; nothing is changed then.
    [[nodiscard]] bool RegisterImplementation(PluginID owner, const ImplementationRecord& record);
    [[nodiscard]] bool RegisterClass(PluginID owner, const ClassDefinition& def);
    [[nodiscard]] bool RegisterAddIn(PluginID owner, const AddInDefinition& def);
    // Forgets every implementation, class and add-in of a plug-in.
    void UnregisterPlugin(PluginID owner);
    const std::string& LastError() const { return lastError_; }

    bool IsClassRegistered(ClassID id) const { return classes_.count(id) != 0; }
    bool IsImplementationRegistered(ImplementationID id) const { return impls_.count(id) != 0; }
    const ImplementationRecord* FindImplementation(ImplementationID id) const;
    const ClassDefinition* FindClass(ClassID id) const;
    std::optional<PluginID> OwnerOfImplementation(ImplementationID id) const;
    std::optional<PluginID> OwnerOfClass(ClassID id) const;
    std::optional<ClassID> BaseClass(ClassID id) const;
    bool IsDerivedFrom(ClassID id, ClassID base) const;

    // Every class, in registration order (the host's first, then each plug-in's).
    std::vector<ClassID> AllClasses() const;
    // Counts the changes of registrations, so caches built over them know when to rebuild.
    uint64_t Generation() const { return generation_; }

    // What a plug-in registered, in registration order.
    std::vector<ImplementationID> ImplementationsOf(PluginID owner) const;
    std::vector<ClassID> ClassesOf(PluginID owner) const;
    std::vector<AddInDefinition> AddInsOf(PluginID owner) const;

    // The implementation that answers iid on a class: its own entries, then its add-ins, then
    // those of its base classes.
    std::optional<ImplementationID> ResolveInterface(ClassID cls, PMIID iid) const;
    // Every interface of a class, with the implementation that answers it.
    std::vector<InterfaceEntry> InterfacesOf(ClassID cls) const;

    // Makes a new boss of a class and returns its interface iid with one reference, or null
    // when the class is unknown or has no such interface (the boss is not kept then).
    IPMUnknown* CreateObject(ClassID cls, PMIID iid);
    IPMUnknown* CreateObject(ClassID cls) { return CreateObject(cls, kIID_IUNKNOWN); }

    // Live objects, for the checks at plug-in unload.
    std::size_t LiveBosses() const { return liveBosses_; }
    std::size_t LiveImplementations(PluginID owner) const;
    std::size_t LiveBossesOfClassesOf(PluginID owner) const;

    // Called by bosses.
    void NoteImplementationCreated(PluginID owner) { ++liveImpls_[owner]; }
    void NoteImplementationDestroyed(PluginID owner);
    void NoteBossCreated(ClassID cls);
    void NoteBossDestroyed(ClassID cls);

private:
    struct ImplEntry {
        ImplementationRecord record;
        PluginID owner;
        std::size_t order;
    };
    struct ClassEntry {
        ClassDefinition def;
        PluginID owner;
        std::size_t order;
    };
    struct AddInEntry {
        AddInDefinition def;
        PluginID owner;
    };

    bool ClassHasOwnIID(ClassID cls, PMIID iid, PluginID* ownerOut) const;
    std::optional<ImplementationID> ResolveInterfaceAlongBases(ClassID cls, PMIID iid) const;

    std::unordered_map<ImplementationID, ImplEntry> impls_;
    std::unordered_map<ClassID, ClassEntry> classes_;
    std::vector<AddInEntry> addIns_;
    std::map<PluginID, std::size_t> liveImpls_;
    std::unordered_map<ClassID, std::size_t> liveBossesByClass_;
    std::size_t liveBosses_ = 0;
    std::size_t order_ = 0;
    uint64_t generation_ = 0;
    // What ResolveInterface found for a class and interface (also nothing), kept until the
    // next registration or unloading changes the generation.
    mutable std::unordered_map<uint64_t, std::optional<ImplementationID>> resolved_;
    mutable uint64_t resolvedGeneration_ = 0;
    std::string lastError_;
};

// The object model of the running host.
ObjectModel* GetObjectModelInstance();

// The class of the boss behind any interface, or kInvalidClass for null.
ClassID GetClass(const IPMUnknown* obj);

// Makes a new object of a class that lives outside any database (commands, tasks, signals)
// and returns its interface iid with one reference, or null.
IPMUnknown* CreateObject(ClassID cls, PMIID iid);

// Records the pre-image of a persistent implementation before it changes and marks its
// database dirty (see database.h); object is the implementation, boss its boss. With
// kInvalidImpl the implementation is found by the object. Does nothing outside a database.
void HostPreDirty(const IPMUnknown* boss, const IPMUnknown* object, ImplementationID impl);

// Base of implementation classes: forwards the three IPMUnknown operations to the boss.
template <class T>
class CPMUnknown : public T {
public:
    using InterfaceType = T;

    explicit CPMUnknown(IPMUnknown* boss) : boss_(boss) {}
    virtual ~CPMUnknown() = default;
    CPMUnknown(const CPMUnknown&) = delete;
    CPMUnknown& operator=(const CPMUnknown&) = delete;

    IPMUnknown* QueryInterface(PMIID iid) const override { return boss_->QueryInterface(iid); }
    void AddRef() const override { boss_->AddRef(); }
    void Release() const override { boss_->Release(); }

    // The boss this implementation belongs to (no reference added).
    IPMUnknown* GetBossUnknown() const { return boss_; }

    // Call before every change of persistent data: records this implementation's state for
    // undo and roll-back (once per step) and marks the database dirty.
    void PreDirty(ImplementationID impl = kInvalidImpl) const {
        HostPreDirty(boss_, static_cast<const T*>(this), impl);
    }

private:
    IPMUnknown* boss_;
};
