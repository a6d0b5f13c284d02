// Colour swatches: IColorData, ISwatchList on the session and document workspaces, and the
// create-swatch command.
//
// A swatch is an object (kSwatchBoss) of the database of the workspace whose list holds it;
// its persistent IColorData keeps a colour space and its components (0 to 1).
//
// The create-swatch command (kCreateColorSwatchCmdBoss): its IColorData gives the colour, its
// IUIDData (kIID_IUIDDATA) any object of the database whose workspace gets the swatch. Do makes
// the swatch, appends it to that workspace's list and leaves it as the command's only item.
// Without a target, colour data or swatch list the command fails (kFailure).
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

// Colour spaces of the stand-in.
enum PMColorSpace : int32_t {
    kPMCsCalRGB = 5,  // red, green and blue
};

// Stream of the persistent one: colour space (32), component count (32), components (reals).
class IColorData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICOLORDATA;
    virtual void SetColorData(int32_t colorSpace, const std::vector<double>& components) = 0;
    virtual int32_t GetColorSpace() const = 0;
    virtual const std::vector<double>& GetColorComponents() const = 0;
};

// Stream of the persistent one: count (32) and the swatch UIDs (UID references).
class ISwatchList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISWATCHLIST;
    virtual int32_t GetSwatchCount() const = 0;
    // The n-th swatch (from 0) of the list's database; kInvalidUID past the end.
    virtual UID GetNthSwatchUID(int32_t n) const = 0;
    virtual void AddSwatch(UID swatch) = 0;
};
