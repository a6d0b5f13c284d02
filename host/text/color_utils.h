// IColorUtils: the colour utility on the utils boss, which gives the user-interface colour
// value of a swatch.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

class IColorUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICOLORUTILS;
    // The colour of an RGB swatch as 0xRRGGBB (each component scaled to 0-255 and rounded,
    // clamped to that range); -1 for a missing swatch or another colour space. The options
    // are reserved (0).
    virtual int32_t GetUIColorValue(const UIDRef& swatch, int32_t options) = 0;
};
