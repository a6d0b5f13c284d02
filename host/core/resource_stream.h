// Streams over a plug-in's own resources: StreamUtil::CreateResourceStreamRead reads the raw
// resource (ModuleResource) that a loaded plug-in carries, by the plug-in's ID, the
// resource's type and its ID.
#pragma once

#include <cstdint>

#include "host/core/ids.h"
#include "host/core/pm_stream.h"

// Where a resource is, in the host's order of fields. The version and the last field are
// what every caller passes (0x10000 and 1); anything else finds nothing.
struct RsrcSpec {
    uint32_t version = 0x10000;
    PluginID plugin;
    uint32_t type = 0;
    int32_t id = 0;
    int16_t flag = 1;
};

namespace StreamUtil {
// A read stream over a copy of the resource's bytes, with one reference; null when no loaded
// plug-in of that ID carries such a resource, or for a mode other than 0.
[[nodiscard]] IPMStream* CreateResourceStreamRead(const RsrcSpec& spec, int32_t mode);
}  // namespace StreamUtil
