// The core plug-in's binary resources, compiled byte for byte from the files beside this
// header: the placeholder picture of a missing picture (a PNG of our own, 32 x 32 pixels, a
// red cross on grey), resource type 'PNGA' 29570.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/plugin.h"

inline constexpr uint32_t kPNGResourceType = 0x504E4741;  // 'PNGA'
inline constexpr int32_t kMissingPicturePNG = 29570;

std::vector<ModuleResource> CoreBinaryResources();
