// The object model: registration of implementations, classes and add-ins; boss creation.
#include "host/core/object_model.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <new>

#include "host/core/boss.h"

namespace {

// Holds what plug-ins register (implementations, classes, add-ins), each entry tagged with its
// owner so that UnregisterPlugin can drop them together. Registration checks the whole definition
// first and stores it only if nothing conflicts. Every change raises generation_, which makes
// ResolveInterface discard its cached answers. Lookup walks from a class through its add-ins to
// its bases, and CreateObject relies on the resulting boss to answer the requested interface. The
// live counts tell the loader whether a plug-in's code is still needed, so they are to be read
// before its entries are unregistered.
ObjectModel* gObjectModel = nullptr;

// Sixteen bytes are ample: "0x", at most eight digits and the NUL take 11.
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

}  // namespace

ObjectModel* GetObjectModelInstance() { return gObjectModel; }

ObjectModel::ObjectModel() {
    assert(gObjectModel == nullptr && "one object model per process at a time");
    gObjectModel = this;
}

ObjectModel::~ObjectModel() {
    // Clears the pointer only while it still names this object, so another model that has taken
    // its place stays reachable.
    if (gObjectModel == this) gObjectModel = nullptr;
}

// Only the ID, create and destroy are required; size, readWrite and reconstruct may be null. The
// stored copy still holds function pointers and a name that point into the plug-in's module, so
// the entry must be unregistered before that module is unmapped.
bool ObjectModel::RegisterImplementation(PluginID owner, const ImplementationRecord& record) {
    if (!record.id || record.create == nullptr || record.destroy == nullptr) {
        lastError_ = "implementation " + Hex(record.id.Get()) + " is incomplete";
        return false;
    }
    if (auto it = impls_.find(record.id); it != impls_.end()) {
        lastError_ = "implementation " + Hex(record.id.Get()) + " is registered twice (plug-ins " +
                     Hex(it->second.owner.Get()) + " and " + Hex(owner.Get()) + ")";
        return false;
    }
    ++generation_;
    ImplEntry entry{record, owner, order_++};
    // The link belongs to the module's own registration list and means nothing in the copy.
    entry.record.next = nullptr;
    impls_.emplace(record.id, entry);
    return true;
}

// Looks at the class and the add-ins aimed at it, but not at its bases, so a derived class may
// list an interface its base already has and thereby override it. ownerOut is written only when
// the result is true.
bool ObjectModel::ClassHasOwnIID(ClassID cls, PMIID iid, PluginID* ownerOut) const {
    if (auto it = classes_.find(cls); it != classes_.end()) {
        for (const auto& e : it->second.def.interfaces)
            if (e.iid == iid) {
                *ownerOut = it->second.owner;
                return true;
            }
    }
    for (const auto& a : addIns_) {
        if (a.def.target != cls) continue;
        for (const auto& e : a.def.interfaces)
            if (e.iid == iid) {
                *ownerOut = a.owner;
                return true;
            }
    }
    return false;
}

// The parent need not be registered yet; it is looked up only when a chain is walked.
bool ObjectModel::RegisterClass(PluginID owner, const ClassDefinition& def) {
    if (!def.id) {
        lastError_ = "a class needs an ID";
        return false;
    }
    if (auto it = classes_.find(def.id); it != classes_.end()) {
        lastError_ = "class " + Hex(def.id.Get()) + " is defined twice (plug-ins " + Hex(it->second.owner.Get()) +
                     " and " + Hex(owner.Get()) + ")";
        return false;
    }
    for (std::size_t i = 0; i < def.interfaces.size(); ++i) {
        // Compares each entry with those before it: for interfaces A, B, A the clash shows at i =
        // 2, j = 0.
        for (std::size_t j = 0; j < i; ++j)
            if (def.interfaces[i].iid == def.interfaces[j].iid) {
                lastError_ = "class " + Hex(def.id.Get()) + " lists interface " +
                             Hex(def.interfaces[i].iid.Get()) + " twice";
                return false;
            }
        PluginID other;
        // The class itself is not stored yet, so a match here can only come from an add-in that
        // was registered before its target class.
        if (ClassHasOwnIID(def.id, def.interfaces[i].iid, &other)) {
            lastError_ = "class " + Hex(def.id.Get()) + " interface " + Hex(def.interfaces[i].iid.Get()) +
                         " is already added by plug-in " + Hex(other.Get());
            return false;
        }
    }
    ++generation_;
    classes_.emplace(def.id, ClassEntry{def, owner, order_++});
    return true;
}

// The target class may still be unknown; the add-in then waits in addIns_ and takes effect by ID.
// A clash with the class's own entries or with an earlier add-in refuses the whole add-in, even
// when both have the same owner.
bool ObjectModel::RegisterAddIn(PluginID owner, const AddInDefinition& def) {
    for (std::size_t i = 0; i < def.interfaces.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            if (def.interfaces[i].iid == def.interfaces[j].iid) {
                lastError_ = "add-in to class " + Hex(def.target.Get()) + " lists interface " +
                             Hex(def.interfaces[i].iid.Get()) + " twice";
                return false;
            }
        PluginID other;
        if (ClassHasOwnIID(def.target, def.interfaces[i].iid, &other)) {
            lastError_ = "plug-ins " + Hex(other.Get()) + " and " + Hex(owner.Get()) + " both add interface " +
                         Hex(def.interfaces[i].iid.Get()) + " to class " + Hex(def.target.Get());
            return false;
        }
    }
    ++generation_;
    addIns_.push_back(AddInEntry{def, owner});
    return true;
}

// Pointers obtained from FindImplementation or FindClass for this owner dangle afterwards. The
// live counts are left alone, since objects may still be destroyed later.
void ObjectModel::UnregisterPlugin(PluginID owner) {
    ++generation_;
    std::erase_if(impls_, [owner](const auto& kv) { return kv.second.owner == owner; });
    std::erase_if(classes_, [owner](const auto& kv) { return kv.second.owner == owner; });
    std::erase_if(addIns_, [owner](const AddInEntry& a) { return a.owner == owner; });
}

// The pointer leads into the map's node, so further registrations do not move it; it lasts until
// the owner is unregistered.
const ImplementationRecord* ObjectModel::FindImplementation(ImplementationID id) const {
    auto it = impls_.find(id);
    return it == impls_.end() ? nullptr : &it->second.record;
}

const ClassDefinition* ObjectModel::FindClass(ClassID id) const {
    auto it = classes_.find(id);
    return it == classes_.end() ? nullptr : &it->second.def;
}

std::optional<PluginID> ObjectModel::OwnerOfImplementation(ImplementationID id) const {
    auto it = impls_.find(id);
    if (it == impls_.end()) return std::nullopt;
    return it->second.owner;
}

std::optional<PluginID> ObjectModel::OwnerOfClass(ClassID id) const {
    auto it = classes_.find(id);
    if (it == classes_.end()) return std::nullopt;
    return it->second.owner;
}

// An unknown class and a root class both give nullopt.
std::optional<ClassID> ObjectModel::BaseClass(ClassID id) const {
    auto it = classes_.find(id);
    if (it == classes_.end() || !it->second.def.parent) return std::nullopt;
    return it->second.def.parent;
}

// A class counts as derived from itself, even an unregistered one, because the comparison comes
// before the lookup. The limit of 64 steps ends the walk if the parents form a cycle.
bool ObjectModel::IsDerivedFrom(ClassID id, ClassID base) const {
    for (int depth = 0; depth < 64 && id; ++depth) {
        if (id == base) return true;
        auto parent = BaseClass(id);
        if (!parent) return false;
        id = *parent;
    }
    return false;
}

std::vector<ImplementationID> ObjectModel::ImplementationsOf(PluginID owner) const {
    std::vector<const ImplEntry*> found;
    for (const auto& [id, e] : impls_)
        if (e.owner == owner) found.push_back(&e);
    // The hash map iterates in no useful order; the order numbers come from one rising counter and
    // are unique, so the sort restores registration order without ties.
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->order < b->order; });
    std::vector<ImplementationID> out;
    for (auto* e : found) out.push_back(e->record.id);
    return out;
}

std::vector<ClassID> ObjectModel::AllClasses() const {
    std::vector<const ClassEntry*> found;
    for (const auto& [id, e] : classes_) found.push_back(&e);
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->order < b->order; });
    std::vector<ClassID> out;
    for (auto* e : found) out.push_back(e->def.id);
    return out;
}

std::vector<ClassID> ObjectModel::ClassesOf(PluginID owner) const {
    std::vector<const ClassEntry*> found;
    for (const auto& [id, e] : classes_)
        if (e.owner == owner) found.push_back(&e);
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->order < b->order; });
    std::vector<ClassID> out;
    for (auto* e : found) out.push_back(e->def.id);
    return out;
}

// No sort is needed: addIns_ is appended to, and erasing keeps the rest in sequence.
std::vector<AddInDefinition> ObjectModel::AddInsOf(PluginID owner) const {
    std::vector<AddInDefinition> out;
    for (const auto& a : addIns_)
        if (a.owner == owner) out.push_back(a.def);
    return out;
}

std::optional<ImplementationID> ObjectModel::ResolveInterface(ClassID cls, PMIID iid) const {
    // One changed registration can alter the answer for many derived classes, so the whole cache
    // goes rather than single keys.
    if (resolvedGeneration_ != generation_) {
        resolved_.clear();
        resolvedGeneration_ = generation_;
    }
    // Class in the high half, interface in the low half: class 0x12 with interface 0x34 gives
    // 0x1200000034, so no two pairs share a key.
    const uint64_t key = uint64_t{cls.Get()} << 32 | iid.Get();
    if (auto known = resolved_.find(key); known != resolved_.end()) return known->second;
    // A failed lookup is stored as well, which spares repeated walks for interfaces a class lacks.
    return resolved_[key] = ResolveInterfaceAlongBases(cls, iid);
}

// The first match wins, so an add-in to a derived class overrides an entry of its base class. The
// implementation ID is returned without a check that it is registered.
std::optional<ImplementationID> ObjectModel::ResolveInterfaceAlongBases(ClassID cls, PMIID iid) const {
    // The depth bound guards against a cycle of base classes.
    for (int depth = 0; depth < 64 && cls; ++depth) {
        auto it = classes_.find(cls);
        if (it != classes_.end()) {
            for (const auto& e : it->second.def.interfaces)
                if (e.iid == iid) return e.impl;
        }
        for (const auto& a : addIns_) {
            if (a.def.target != cls) continue;
            for (const auto& e : a.def.interfaces)
                if (e.iid == iid) return e.impl;
        }
        // Tested only after the add-ins, because they may target a class that is not registered;
        // without its definition there is no parent to go on to.
        if (it == classes_.end()) return std::nullopt;
        cls = it->second.def.parent;
    }
    return std::nullopt;
}

// Walks in the same order as ResolveInterfaceAlongBases, and the two must stay in step. If a base
// maps interface 0x10 to 0x20 and the derived class maps it to 0x30, only the pair 0x10, 0x30 is
// listed.
std::vector<InterfaceEntry> ObjectModel::InterfacesOf(ClassID cls) const {
    std::vector<InterfaceEntry> out;
    auto add = [&out](const InterfaceEntry& e) {
        for (const auto& o : out)
            if (o.iid == e.iid) return;
        out.push_back(e);
    };
    for (int depth = 0; depth < 64 && cls; ++depth) {
        auto it = classes_.find(cls);
        if (it != classes_.end())
            for (const auto& e : it->second.def.interfaces) add(e);
        for (const auto& a : addIns_)
            if (a.def.target == cls)
                for (const auto& e : a.def.interfaces) add(e);
        if (it == classes_.end()) break;
        cls = it->second.def.parent;
    }
    return out;
}

IPMUnknown* ObjectModel::CreateObject(ClassID cls, PMIID iid) {
    if (!IsClassRegistered(cls)) return nullptr;
    auto* boss = new (std::nothrow) Boss(this, cls);
    if (boss == nullptr) return nullptr;
    // This temporary reference keeps the boss alive during the query and gives the Release below
    // something to drop when the query fails.
    boss->AddRef();
    IPMUnknown* result = boss->QueryInterface(iid);
    boss->Release();  // the boss lives on through result, or goes now
    return result;
}

std::size_t ObjectModel::LiveImplementations(PluginID owner) const {
    auto it = liveImpls_.find(owner);
    return it == liveImpls_.end() ? 0 : it->second;
}

// Bosses are counted by class, and the owner is looked up now. Once the plug-in is unregistered
// its classes have no owner and this gives 0, so ask before that.
std::size_t ObjectModel::LiveBossesOfClassesOf(PluginID owner) const {
    std::size_t n = 0;
    for (const auto& [cls, count] : liveBossesByClass_) {
        auto o = OwnerOfClass(cls);
        if (o && *o == owner) n += count;
    }
    return n;
}

void ObjectModel::NoteImplementationDestroyed(PluginID owner) {
    auto it = liveImpls_.find(owner);
    // The count is unsigned; the test keeps an unmatched call from wrapping it round.
    if (it != liveImpls_.end() && it->second > 0) --it->second;
}

void ObjectModel::NoteBossCreated(ClassID cls) {
    ++liveBosses_;
    ++liveBossesByClass_[cls];
}

void ObjectModel::NoteBossDestroyed(ClassID cls) {
    --liveBosses_;
    // The decrement is part of the condition and runs only for a class that was found. Going from
    // 2 to 1 keeps the entry, from 1 to 0 removes it, so the map lists only classes with live
    // bosses.
    if (auto it = liveBossesByClass_.find(cls); it != liveBossesByClass_.end() && --it->second == 0)
        liveBossesByClass_.erase(it);
}

ClassID GetClass(const IPMUnknown* obj) {
    const Boss* boss = Boss::From(obj);
    return boss ? boss->GetClass() : kInvalidClass;
}

// Gives null too when no object model exists.
IPMUnknown* CreateObject(ClassID cls, PMIID iid) {
    ObjectModel* model = GetObjectModelInstance();
    return model ? model->CreateObject(cls, iid) : nullptr;
}
