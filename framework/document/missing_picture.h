// The missing-picture proxy: where its placeholder picture comes from, and the import format
// name of a file type. The proxy itself is ZuPageItem::PlaceMissingPictureProxy
// (missing_picture.cpp).
#pragma once

#include <cstdint>

#include "host/core/plugin.h"
#include "host/core/pm_string.h"

// The plug-in whose resources hold the placeholder: the core plug-in sets its GetPlugIn while
// it is loaded (null again when it unloads). Without one the proxy finds no placeholder.
void SetPlaceholderPlugIn(GetPlugInFn getPlugIn);

// The placeholder's resource type ('PNGA') and the ID the core plug-in gives it.
inline constexpr uint32_t kPlaceholderResourceType = 0x504E4741;
inline constexpr int32_t kMissingPictureResourceID = 29570;

// The name of the import format for a file type code: the last import provider that accepts
// the code names it; empty when none does.
PMString ImportFormatNameOf(uint32_t typeCode);
