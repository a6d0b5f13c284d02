// The plug-in loader: dlopen, GetPlugIn, resources, registration, Load; and the reverse.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/core/ids.h"
#include "host/core/plugin.h"

class ObjectModel;

enum class PluginState {
    kLoaded,   // registered and Load succeeded
    kRefused,  // Load returned false: loaded but inert, its classes unregistered
    kFailed,   // could not be opened or registered; nothing of it remains
    kUnloaded  // Unload has run
};

struct PluginRecord {
    std::string path;  // empty for a plug-in linked into the program
    void* handle = nullptr;
    IPlugIn* plugin = nullptr;
    PluginID id;
    std::string name;
    std::string version;
    PluginState state = PluginState::kFailed;
    std::string error;
    const void* module = nullptr;  // the module's load address, for its resources
};

class PluginManager {
public:
    explicit PluginManager(ObjectModel& model) : model_(model) {}
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Opens a module, asks it for its plug-in object and registers it. The record is kept
    // whatever the outcome.
    const PluginRecord& LoadModule(const std::string& path);
    // Every *.so of a folder, in the order of their names. Records stay where they are while
    // further plug-ins load.
    std::vector<const PluginRecord*> LoadFolder(const std::string& folder);
    // A plug-in whose code is linked into the program (unit tests).
    const PluginRecord& LoadLinked(IPlugIn* plugin);

    const std::deque<PluginRecord>& Plugins() const { return plugins_; }
    const PluginRecord* Find(PluginID id) const;
    bool IsLoaded(PluginID id) const;
    // The version string of a loaded plug-in.
    std::optional<std::string> GetPluginVersion(PluginID id) const;

    // Calls Unload of every loaded plug-in in the reverse order of loading.
    void UnloadAll();
    // After every boss was released: checks that no object of a plug-in is left, forgets its
    // registrations and closes its module, in reverse order. A plug-in with live objects
    // keeps its module open (its code is still in use) and is reported.
    std::vector<std::string> CloseAll();

    // "load Name", "refuse Name", "fail Name", "unload Name", "close Name", in order.
    const std::vector<std::string>& Journal() const { return journal_; }

private:
    PluginRecord& Register(PluginRecord& rec);

    ObjectModel& model_;
    std::deque<PluginRecord> plugins_;
    std::vector<std::string> journal_;
};
