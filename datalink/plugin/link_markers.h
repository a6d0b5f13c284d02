// Link markers: the brackets that show what is linked. TagFrameAdornment draws them at the
// corners of linked frames, DataLinkGlobalTextAdornment around runs of linked text and inside
// linked table cells, and TagTextAdornment, the text adornment of the link-tag attribute, draws
// nothing. Sizes, colours and whether markers show come from the session's link-marker
// preferences; links with the inactive mark take the inactive colour.
#pragma once

#include <cstdint>
#include <vector>

#include "datalink/shared/link_marker_prefs.h"
#include "datalink/shared/tag_data.h"
#include "host/draw/adornments.h"
#include "host/layout/geometry.h"
#include "host/text/text_model.h"

class TagFrameAdornment final : public CPMUnknown<IAdornmentShape> {
public:
    explicit TagFrameAdornment(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetDrawPriority() const override { return 256; }
    void Draw(IPMUnknown* item, GraphicsData* gd, int32_t flags) override { DrawFrameMarker(item, gd, flags); }
    PMRect GetPaintedBounds(IPMUnknown*, const PMRect& bounds) const override { return bounds; }
    PMRect GetPrintedBounds(IPMUnknown*, const PMRect& bounds) const override { return bounds; }
    void AddToContentInk(IPMUnknown*, PMRect*) override {}
    double GetPriority() const override { return 0.99; }
    void Inval(IPMUnknown*) override {}
    int32_t WillPrint() const override { return 0; }
    int32_t WillDrawInOverview() const override { return 0; }
    int32_t HitTest(IPMUnknown*, const PMPoint&) const override { return 0; }

    // Corner brackets inside the item's bounds, for a screen pass (flags & 0x1A00 == 0x800).
    void DrawFrameMarker(IPMUnknown* item, GraphicsData* gd, int32_t flags);
};

class DataLinkGlobalTextAdornment final : public CPMUnknown<IGlobalTextAdornment> {
public:
    explicit DataLinkGlobalTextAdornment(IPMUnknown* boss);

    int32_t GetDrawPriority() const override { return 64881; }
    int32_t GetDrawOrder() const override { return 1; }
    bool WillDraw(int32_t flags) const override;
    int32_t ExtendsInk() const override { return 0; }
    int32_t DrawsPerLine() const override { return 1; }
    int32_t DrawsPerRun() const override { return 0; }
    void Inval() override {}
    void DrawLine(const DrawnLine& line, GraphicsData* gd) override { CollectLineMarkers(line, gd); }
    void BeginParcel(const DrawnParcel& parcel, GraphicsData* gd) override { PrepareParcel(parcel, gd); }
    void EndParcel(GraphicsData* gd) override { FinishParcel(gd); }

    void PrepareParcel(const DrawnParcel& parcel, GraphicsData* gd);
    void CollectLineMarkers(const DrawnLine& line, GraphicsData* gd);
    void FinishParcel(GraphicsData* gd);

private:
    struct Rgb {
        double red = 0, green = 0, blue = 0;
    };
    // An opening marker stands before character start + offset, a closing one after it.
    struct Marker {
        int32_t offset = 0;
        bool closing = false;
        bool inactive = false;
    };

    ITagData* GetRunLinkTag(TextIndex at, int32_t* runLength, TextIndex* runStart);
    void DrawLineMarkers(const DrawnLine& line, GraphicsData* gd, const std::vector<Marker>& markers);
    void DrawCellMarker(GraphicsData* gd);
    static Rgb ColorOf(int32_t color);

    InterfacePtr<ILinkMarkerPrefs> prefs_;
    bool cellTagged_ = false;
    bool cellInactive_ = false;
    bool cellUpright_ = false;
    PMRect cellRect_;
    InterfacePtr<IAttributeStrand> strand_;
    TextIndex textStart_ = 0;
    int32_t textLast_ = 0;
    Rgb markerColor_;
    Rgb inactiveColor_;
    InterfacePtr<ITagData> currentTag_;
    InterfacePtr<ITagData> previousTag_;
    TextIndex currentStart_ = -1;
    TextIndex currentEnd_ = -1;
};

class TagTextAdornment final : public CPMUnknown<ITextAdornment> {
public:
    explicit TagTextAdornment(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetDrawPriority() const override { return 0x8000; }
    void Draw(const DrawnRun&, GraphicsData*) override {}
    void Inval() override {}
    int32_t ExtendsInk() const override { return 0; }
};
