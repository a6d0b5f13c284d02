// The plug-in loader.
#include "host/core/plugin_manager.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/core/module_resources.h"
#include "host/core/object_model.h"

namespace {

// Under the sanitizers a closed module stays mapped: at exit the leak checker walks every
// thread's dynamic TLS, and the one of gcc 12 follows the stale entries a module closed with
// dlclose leaves behind and crashes in its tracer. Unloading still unregisters everything and
// runs the plug-in's own unload; only the unmapping is left to the process's end.
#ifdef VC_MODULES_STAY_MAPPED
constexpr int kModuleOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
#else
// Loads plug-ins from shared modules or from objects linked into the host, and keeps a record of
// each attempt, failed ones included. Both ways meet in Register, which enters the plug-in's
// definitions in the object model, calls its Load and undoes the entries if a step fails. Shutdown
// has two phases in reverse load order: UnloadAll lets the plug-ins clean up while everything is
// still registered, then CloseAll unregisters and closes those without live objects. CloseAll does
// not call Unload itself, so UnloadAll has to come first.
constexpr int kModuleOpenFlags = RTLD_NOW | RTLD_LOCAL;
#endif

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

}  // namespace

// Covers modules that are still open, such as those CloseAll kept for their live objects. They are
// unregistered but not closed, so their code stays mapped. The object model must still exist here.
PluginManager::~PluginManager() {
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it)
        if (it->handle != nullptr) {
            model_.UnregisterPlugin(it->id);
            UnregisterModuleResources(it->module);
        }
}

// The record is added before anything can fail, so a failure is listed with its reason. LoadFolder
// keeps pointers to these records while it loads more, so plugins_ must not move its elements when
// it grows.
const PluginRecord& PluginManager::LoadModule(const std::string& path) {
    PluginRecord& rec = plugins_.emplace_back();
    rec.path = path;
    // A provisional name, "Foo" for "dir/Foo.so"; Register replaces it when the resources carry a
    // name.
    rec.name = std::filesystem::path(path).stem().string();
    // RTLD_NOW binds all symbols here, so a module with an unresolved one fails now with a message
    // instead of in a later call.
    rec.handle = dlopen(path.c_str(), kModuleOpenFlags);
    if (rec.handle == nullptr) {
        const char* why = dlerror();
        rec.error = why ? why : "cannot open the module";
        journal_.push_back("fail " + rec.name);
        return rec;
    }
    auto getPlugIn = reinterpret_cast<GetPlugInFn>(dlsym(rec.handle, "GetPlugIn"));
    rec.plugin = getPlugIn ? getPlugIn() : nullptr;
    if (rec.plugin == nullptr) {
        rec.error = getPlugIn ? "GetPlugIn returned no plug-in" : "the module exports no GetPlugIn";
        dlclose(rec.handle);
        // A null handle marks the module as closed for the destructor and CloseAll.
        rec.handle = nullptr;
        journal_.push_back("fail " + rec.name);
        return rec;
    }
    return Register(rec);
}

const PluginRecord& PluginManager::LoadLinked(IPlugIn* plugin) {
    PluginRecord& rec = plugins_.emplace_back();
    rec.plugin = plugin;
    if (plugin == nullptr) {
        rec.error = "no plug-in";
        return rec;
    }
    return Register(rec);
}

// The ID, name and version are copied into the record because res lies in the plug-in and is gone
// once its module is closed.
PluginRecord& PluginManager::Register(PluginRecord& rec) {
    const PluginResources& res = rec.plugin->GetResources();
    rec.id = res.id;
    if (!res.name.empty()) rec.name = res.name;
    rec.version = res.version;

    // Entries are removed before dlclose, since they hold pointers into the module. The early
    // checks pass registered = false: with a duplicate ID, unregistering would wipe the entries of
    // the plug-in that rightly holds it.
    auto fail = [&](std::string why, bool registered = true) -> PluginRecord& {
        if (registered) {
            model_.UnregisterPlugin(rec.id);
            UnregisterModuleResources(rec.module);
        }
        rec.error = std::move(why);
        rec.state = PluginState::kFailed;
        if (rec.handle != nullptr) dlclose(rec.handle);
        rec.handle = nullptr;
        rec.plugin = nullptr;
        journal_.push_back("fail " + rec.name);
        return rec;
    };

    if (!rec.id) return fail("the plug-in has no ID", false);
    // A refused plug-in keeps its ID occupied, as its module stays open; a failed one does not, so
    // it can be tried again.
    for (const PluginRecord& other : plugins_)
        if (&other != &rec && other.id == rec.id &&
            (other.state == PluginState::kLoaded || other.state == PluginState::kRefused))
            return fail("plug-in ID " + Hex(rec.id.Get()) + " is already loaded from " + other.name, false);

    // The ID must be set first, because the plug-in registers its implementations under it.
    rec.plugin->SetPluginID(rec.id);
    // The plug-in object is static, so its address identifies the module that contains it; for a
    // linked plug-in that is the module it was linked into.
    rec.module = ModuleOf(rec.plugin);
    RegisterModuleResources(rec.module, &res);
    if (!rec.plugin->RegisterImplementations(model_)) return fail(model_.LastError());
    for (const ClassDefinition& def : res.classes)
        if (!model_.RegisterClass(rec.id, def)) return fail(model_.LastError());
    for (const AddInDefinition& def : res.addIns)
        if (!model_.RegisterAddIn(rec.id, def)) return fail(model_.LastError());

    // Load runs once all definitions are in place, so it can already use them. A refusal takes
    // them back but is no failure: the module and its resources stay until CloseAll.
    if (!rec.plugin->Load()) {
        model_.UnregisterPlugin(rec.id);
        rec.state = PluginState::kRefused;
        journal_.push_back("refuse " + rec.name);
        return rec;
    }
    // Added only after Load succeeded, which is why CloseAll removes checks only for loaded or
    // unloaded plug-ins.
    for (DocumentCheck check : res.documentChecks) AddDocumentCheck(check, DocumentCheckStage::kPlugIns);
    rec.state = PluginState::kLoaded;
    journal_.push_back("load " + rec.name);
    return rec;
}

std::vector<const PluginRecord*> PluginManager::LoadFolder(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code ec;
    // With the error code, a folder that cannot be opened yields no entries instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".so") paths.push_back(entry.path().string());
    // Directory order is unspecified. Sorting makes the load order repeatable, and with it which
    // of two conflicting plug-ins wins: the one loaded first.
    std::sort(paths.begin(), paths.end());
    std::vector<const PluginRecord*> out;
    for (const std::string& p : paths) out.push_back(&LoadModule(p));
    return out;
}

// Failed records are skipped because one rejected as a duplicate carries the same ID as the
// plug-in that is in use. Refused and unloaded ones are found.
const PluginRecord* PluginManager::Find(PluginID id) const {
    for (const PluginRecord& rec : plugins_)
        if (rec.id == id && rec.state != PluginState::kFailed) return &rec;
    return nullptr;
}

bool PluginManager::IsLoaded(PluginID id) const {
    const PluginRecord* rec = Find(id);
    return rec != nullptr && rec->state == PluginState::kLoaded;
}

std::optional<std::string> PluginManager::GetPluginVersion(PluginID id) const {
    if (!IsLoaded(id)) return std::nullopt;
    return Find(id)->version;
}

// Later plug-ins go first, as they may build on earlier ones. Registrations and modules stay, so
// remaining objects can still be destroyed. A second call passes over plug-ins already unloaded.
void PluginManager::UnloadAll() {
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it) {
        if (it->state != PluginState::kLoaded) continue;
        it->plugin->Unload();
        it->state = PluginState::kUnloaded;
        journal_.push_back("unload " + it->name);
    }
}

// Returns one message for each plug-in that cannot be closed yet. Such a plug-in stays registered
// and open, and a later call tries it again once its objects are gone.
std::vector<std::string> PluginManager::CloseAll() {
    std::vector<std::string> problems;
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it) {
        if (it->state == PluginState::kFailed || it->plugin == nullptr) continue;
        // Counted before unregistering, since the boss count depends on the model still knowing
        // who owns each class.
        const std::size_t objects = model_.LiveImplementations(it->id);
        const std::size_t bosses = model_.LiveBossesOfClassesOf(it->id);
        if (objects != 0 || bosses != 0) {
            problems.push_back(it->name + ": " + std::to_string(objects) + " implementation object(s) and " +
                               std::to_string(bosses) + " boss(es) outlive its unload");
            continue;
        }
        // The list of checks lies in the plug-in's own resources, so it has to be read before the
        // module is closed.
        if (it->state == PluginState::kUnloaded || it->state == PluginState::kLoaded)
            for (DocumentCheck check : it->plugin->GetResources().documentChecks) RemoveDocumentCheck(check);
        model_.UnregisterPlugin(it->id);
        UnregisterModuleResources(it->module);
        if (it->handle != nullptr) dlclose(it->handle);
        it->handle = nullptr;
        // Makes a repeated CloseAll skip this record, whose state does not change here.
        it->plugin = nullptr;
        journal_.push_back("close " + it->name);
    }
    return problems;
}
