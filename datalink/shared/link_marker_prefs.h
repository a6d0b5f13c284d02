// ILinkMarkerPrefs: how link markers are drawn, in the session workspace.
#pragma once

#include <cstdint>

#include "datalink/shared/vellacord_ids.h"
#include "host/core/pm_unknown.h"

// The marker colour's value when none is set.
inline constexpr int32_t kNoMarkerColor = -1;

class ILinkMarkerPrefs : public IPMUnknown {
public:
    static constexpr PMIID kIID = kLinkMarkerPrefsIID;

    // Shown mode, colour and the three sizes of another object (the persistent one also
    // makes the default marker swatch when it needs one).
    virtual void CopyFrom(const ILinkMarkerPrefs* other) = 0;
    virtual int16_t GetShown() const = 0;
    virtual void SetShown(int16_t shown) = 0;
    // A user-interface colour value below 0x01000000, or kNoMarkerColor.
    virtual int32_t GetColor() const = 0;
    virtual void SetColor(int32_t color) = 0;
    virtual double GetStrokeWeight() const = 0;
    virtual void SetStrokeWeight(const double& weight) = 0;
    virtual double GetHeightRatio() const = 0;
    virtual void SetHeightRatio(const double& ratio) = 0;
    virtual double GetWidthRatio() const = 0;
    virtual void SetWidthRatio(const double& ratio) = 0;
    // The colour value of markers of inactive links.
    virtual int32_t GetInactiveColor() const = 0;
};
