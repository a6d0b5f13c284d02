// The registry of module resources.
#include "host/core/module_resources.h"

#include <dlfcn.h>

#include <map>

#include "host/core/plugin.h"

namespace {

// Maps each registered module to its PluginResources, so that a resource can be found by module,
// type and ID. The map holds plain pointers, so the resources must stay alive until their module
// is unregistered.
std::map<ModuleHandle, const PluginResources*>& Registry() {
    static std::map<ModuleHandle, const PluginResources*> registry;
    return registry;
}

}  // namespace

ModuleHandle ModuleOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0) return nullptr;
    // The module's load address is the handle, so any address inside one module gives the same
    // key.
    return info.dli_fbase;
}

void RegisterModuleResources(ModuleHandle module, const PluginResources* resources) {
    if (module != nullptr && resources != nullptr) Registry()[module] = resources;
}

void UnregisterModuleResources(ModuleHandle module) { Registry().erase(module); }

const ModuleResource* FindModuleResource(ModuleHandle module, uint32_t type, int32_t id) {
    auto it = Registry().find(module);
    if (it == Registry().end()) return nullptr;
    // If type and ID occur twice, the first entry wins.
    for (const ModuleResource& r : it->second->moduleResources)
        if (r.type == type && r.id == id) return &r;
    return nullptr;
}
