// Resource streams: the bytes a loaded plug-in hands the host as its module resources.
#include "host/core/resource_stream.h"

#include "host/core/host.h"
#include "host/core/plugin_manager.h"

namespace StreamUtil {

IPMStream* CreateResourceStreamRead(const RsrcSpec& spec, int32_t mode) {
    Host* host = Host::Current();
    if (host == nullptr || mode != 0 || spec.version != 0x10000 || spec.flag != 1) return nullptr;
    // A refused or unloaded plug-in's resources are not to be had.
    for (const PluginRecord& record : host->Plugins().Plugins()) {
        if (record.id != spec.plugin || record.state != PluginState::kLoaded || record.plugin == nullptr) continue;
        for (const ModuleResource& resource : record.plugin->GetResources().moduleResources)
            if (resource.type == spec.type && resource.id == spec.id) return CreateMemoryStreamRead(resource.bytes);
    }
    return nullptr;
}

}  // namespace StreamUtil
