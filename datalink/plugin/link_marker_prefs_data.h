// LinkMarkerPrefs and PersistLinkMarkerPrefs: the two implementations of ILinkMarkerPrefs.
//
// Stream of PersistLinkMarkerPrefs:
//
// | item          | content                                                              |
// |---------------|----------------------------------------------------------------------|
// | shown mode    | 16-bit                                                               |
// | colour word   | 32-bit: the colour with bit 24 set, so its top byte says what follows |
// | stroke weight, height ratio, width ratio | reals                                     |
// | marker swatch | UID reference; absent when the colour word's top byte is 0 (written  |
// |               | before the swatch existed)                                           |
//
// A top byte of 0xFF is the colour -1 (none); any other top byte is cleared again, so colours
// are kept below 0x01000000.
#pragma once

#include "datalink/shared/link_marker_prefs.h"
#include "host/core/object_model.h"

class IPMStream;

class LinkMarkerPrefs : public CPMUnknown<ILinkMarkerPrefs> {
public:
    explicit LinkMarkerPrefs(IPMUnknown* boss) : CPMUnknown(boss) {}

    void CopyFrom(const ILinkMarkerPrefs* other) override;
    int16_t GetShown() const override { return shown_; }
    void SetShown(int16_t shown) override { shown_ = shown; }
    int32_t GetColor() const override { return color_; }
    void SetColor(int32_t color) override { color_ = color; }
    double GetStrokeWeight() const override { return strokeWeight_; }
    void SetStrokeWeight(const double& weight) override { strokeWeight_ = weight; }
    double GetHeightRatio() const override { return heightRatio_; }
    void SetHeightRatio(const double& ratio) override { heightRatio_ = ratio; }
    double GetWidthRatio() const override { return widthRatio_; }
    void SetWidthRatio(const double& ratio) override { widthRatio_ = ratio; }
    int32_t GetInactiveColor() const override;

protected:
    int16_t shown_ = 1;
    int32_t color_ = kNoMarkerColor;
    double strokeWeight_ = 0;
    double heightRatio_ = 0;
    double widthRatio_ = 0;
};

class PersistLinkMarkerPrefs final : public LinkMarkerPrefs {
public:
    explicit PersistLinkMarkerPrefs(IPMUnknown* boss);

    void CopyFrom(const ILinkMarkerPrefs* other) override;
    void SetShown(int16_t shown) override;
    void SetColor(int32_t color) override;
    void SetStrokeWeight(const double& weight) override;
    void SetHeightRatio(const double& ratio) override;
    void SetWidthRatio(const double& ratio) override;

    void ReadWrite(IPMStream* stream, ImplementationID impl);

private:
    // Makes the default marker swatch in this object's database and takes its colour.
    void CreateDefaultSwatch();

    UID swatch_;
};
