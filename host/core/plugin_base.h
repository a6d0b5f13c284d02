// The plug-in's own side of loading: the PlugIn base class and the module's registration
// list, linked into every plug-in module with hidden symbols.
#pragma once

#include "host/core/plugin.h"

// Base of every plug-in object. Load and Unload succeed and do nothing.
class PlugIn : public IPlugIn {
public:
    using ResourcesFn = const PluginResources& (*)();
    explicit PlugIn(ResourcesFn resources) : resources_(resources) {}
    virtual ~PlugIn() = default;

    bool Load() override { return true; }
    bool Unload() override { return true; }
    const PluginResources& GetResources() const override { return resources_(); }
    [[nodiscard]] bool RegisterImplementations(ObjectModel& model) override;
    void SetPluginID(PluginID id) override { id_ = id; }
    PluginID GetPluginID() const override { return id_; }

private:
    ResourcesFn resources_;
    PluginID id_;
};

// Head of this module's registration list. Each module has its own: the support library that
// defines it is linked into every plug-in with hidden symbols.
ImplementationRecord*& PluginRegistrationList();

struct RegistrationLink {
    explicit RegistrationLink(ImplementationRecord& record) {
        record.next = PluginRegistrationList();
        PluginRegistrationList() = &record;
    }
};

// Registers an implementation class; use once per class at namespace scope of its source.
#define REGISTER_IMPLEMENTATION(Class, implID)                                                         \
    namespace {                                                                                        \
    ImplementationRecord gRecord_##Class{ImplementationID(implID), &ImplementationFunctions<Class>::Create, \
                                         &ImplementationFunctions<Class>::Destroy,                    \
                                         &ImplementationFunctions<Class>::Size, nullptr, #Class};      \
    const RegistrationLink gLink_##Class{gRecord_##Class};                                             \
    }

// Registers a persistent implementation class, which has ReadWrite(IPMStream*, ImplementationID).
#define REGISTER_PERSIST_IMPLEMENTATION(Class, implID)                                                 \
    namespace {                                                                                        \
    ImplementationRecord gRecord_##Class{ImplementationID(implID), &ImplementationFunctions<Class>::Create, \
                                         &ImplementationFunctions<Class>::Destroy,                    \
                                         &ImplementationFunctions<Class>::Size,                       \
                                         &ImplementationFunctions<Class>::ReadWrite, #Class, nullptr,  \
                                         &ImplementationFunctions<Class>::Reconstruct};                \
    const RegistrationLink gLink_##Class{gRecord_##Class};                                             \
    }

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
