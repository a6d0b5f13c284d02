// Host: the running host application: object model, the host's own registrations, the utils
// boss and the plug-ins; start-up and quit.
#pragma once

#include <string>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/plugin.h"
#include "host/core/plugin_manager.h"

// Registration lists of the host's own implementations and classes, filled by static
// initialisers of the host libraries and registered first when a Host starts.
ImplementationRecord*& HostRegistrationList();
std::vector<ClassDefinition>& HostClassDefinitions();
std::vector<AddInDefinition>& HostAddInDefinitions();

struct HostRegistrationLink {
    explicit HostRegistrationLink(ImplementationRecord& record) {
        record.next = HostRegistrationList();
        HostRegistrationList() = &record;
    }
};
struct HostClassLink {
    explicit HostClassLink(ClassDefinition def) { HostClassDefinitions().push_back(std::move(def)); }
};

#define REGISTER_HOST_IMPLEMENTATION(Class, implID)                                                    \
    namespace {                                                                                        \
    ImplementationRecord gHostRecord_##Class{ImplementationID(implID),                                 \
                                             &ImplementationFunctions<Class>::Create,                 \
                                             &ImplementationFunctions<Class>::Destroy,                \
                                             &ImplementationFunctions<Class>::Size, nullptr, #Class};  \
    const HostRegistrationLink gHostLink_##Class{gHostRecord_##Class};                                 \
    }

class Host {
public:
    // Starts a host: the object model, the host's own classes, the utils boss.
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The running host, or null.
    static Host* Current();

    ObjectModel& Model() { return model_; }
    PluginManager& Plugins() { return plugins_; }
    const PluginManager& Plugins() const { return plugins_; }

    // An interface of the utils boss with one reference, or null.
    IPMUnknown* QueryUtils(PMIID iid) const;

    // Quits: Unload of every plug-in in reverse order, release of the host's objects, the
    // check that no plug-in object is left, and the closing of the modules. Returns the
    // problems found; an empty list is a clean quit. Runs once.
    std::vector<std::string> Quit();
    bool HasQuit() const { return quit_; }

private:
    ObjectModel model_;
    PluginManager plugins_;
    IPMUnknown* utilsBoss_ = nullptr;
    bool quit_ = false;
    std::vector<std::string> quitProblems_;
};

// Utility interfaces on the utils boss.
class UtilsBoss {
public:
    static IPMUnknown* QueryUtils(PMIID iid);
    template <class T>
    static T* QueryUtils() {
        return static_cast<T*>(QueryUtils(T::kIID));
    }
};
