/*
 * Brackets a caller's work between a local host's start and its quit; the load result decides
 * whether work runs.
 */
#include "examples/linked_host.h"

#include <cstdio>
#include <string>

#include "host/core/host.h"

extern "C" IPlugIn* GetPlugIn();

int RunWithCorePlugin(const char* program, const std::function<int(Host&)>& work) {
    Host host;
    const PluginRecord& plugin = host.Plugins().LoadLinked(GetPlugIn());
    int status = 1;
    if (plugin.state == PluginState::kLoaded) {
        host.Start();
        status = work(host);
    } else {
        std::fprintf(stderr, "%s: the core plug-in did not load: %s\n", program, plugin.error.c_str());
    }
    // Quit also runs after a failed load, and a problem it reports replaces even work's 0.
    for (const std::string& problem : host.Quit()) {
        std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
        status = 1;
    }
    return status;
}
