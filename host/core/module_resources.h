// The registry of module resources: which raw resources each loaded module carries.
//
// A module is named by its load address (the base that dladdr reports for any address inside
// it), which plays the part of a module instance handle. The loader registers a plug-in's
// resources under its module when it loads and removes them when it closes the module.
// Plain data only: the Windows stand-in's resource calls read it (host/win includes no header
// of the object model).
#pragma once

#include <cstdint>
#include <string>

using ModuleHandle = const void*;

// A raw resource of a plug-in's module, found by type and ID (a string list is type 102: a
// run of NUL-terminated Windows-1252 strings).
struct ModuleResource {
    uint32_t type;
    int32_t id;
    std::string bytes;
};

struct PluginResources;

// The module that holds an address (code or data), or null.
ModuleHandle ModuleOf(const void* address);

void RegisterModuleResources(ModuleHandle module, const PluginResources* resources);
void UnregisterModuleResources(ModuleHandle module);

// A resource of a registered module, or null.
const ModuleResource* FindModuleResource(ModuleHandle module, uint32_t type, int32_t id);
