// Adornments: what plug-ins draw beside page items and text when the host draws a page.
//
// - IAdornmentShape, on a class a page item names in its adornment list (IPageItemAdornmentList,
//   11301): drawn with the item, in the item's inner coordinates.
// - IGlobalTextAdornment, on a class that serves kGlobalTextAdornmentService (beside the
//   host's provider kGlobalTextAdornmentProviderImpl): told of every parcel of text a page
//   shows (the columns of text frames, the cells of tables) and of each of its lines.
// - ITextAdornment, on a text attribute class: told of each run of the attribute on a line.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/draw/draw_ids.h"
#include "host/draw/graphics_port.h"
#include "host/layout/geometry.h"
#include "host/text/text_model.h"

// Draw flags of a pass (the bits adornments test).
enum DrawFlags : int32_t {
    kDrawFlagPrinting = 0x0200,     // the pass prints
    kDrawFlagScreen = 0x0800,       // the pass draws for the screen
    kDrawFlagNoAdornments = 0x1000, // the pass leaves out what only the screen shows
};

class IAdornmentShape : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IADORNMENTSHAPE;
    virtual int32_t GetDrawPriority() const = 0;                                          // op 3
    virtual void Draw(IPMUnknown* item, GraphicsData* gd, int32_t flags) = 0;               // op 4
    virtual PMRect GetPaintedBounds(IPMUnknown* item, const PMRect& bounds) const = 0;     // op 5
    virtual PMRect GetPrintedBounds(IPMUnknown* item, const PMRect& bounds) const = 0;     // op 6
    virtual void AddToContentInk(IPMUnknown* item, PMRect* ink) = 0;                       // op 7
    virtual double GetPriority() const = 0;                                                // op 8
    virtual void Inval(IPMUnknown* item) = 0;                                              // op 9
    virtual int32_t WillPrint() const = 0;                                                 // op 10
    virtual int32_t WillDrawInOverview() const = 0;                                        // op 11
    virtual int32_t HitTest(IPMUnknown* item, const PMPoint& where) const = 0;             // op 12
};

// The parcel a global text adornment is told of.
struct DrawnParcel {
    // The parcel handle (ITextModel op 21 at the parcel's first index): ITextParcel, and
    // ITableParcel too for the text of a table cell. Valid during the call.
    IPMUnknown* handle = nullptr;
    // The text the frame (or the cell) shows: its first index and its span (a cell's without
    // its final return).
    TextIndex textStart = 0;
    int32_t textSpan = 0;
    // A cell's box in the draw data's inner coordinates; the column's box for frame text.
    PMRect bounds;
};

// A composed line, as a global text adornment is told of it. The draw data's matrix has its
// origin at the line's baseline (y grows downwards; the line's top is at minus its height).
struct DrawnLine {
    TextIndex start = 0;
    int32_t span = 0;
    // The line's segment: from its baseline up to its top, at the horizontal origin.
    PMPoint segmentStart, segmentEnd;
    // The line's horizontal origin (x0).
    double originX = 0;
    // Per unit k of the line: where it ends, from the origin (its advance added to those before).
    std::vector<double> positions;
    // Empty, or per unit k the transform of its glyph: (0, 0) to its left end on the baseline.
    std::vector<PMMatrix> glyphTransforms;
};

class IGlobalTextAdornment : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IGLOBALTEXTADORNMENT;
    virtual int32_t GetDrawPriority() const = 0;                                 // op 3
    virtual int32_t GetDrawOrder() const = 0;                                    // op 4
    // op 5: whether to take part in a pass of these flags.
    virtual bool WillDraw(int32_t flags) const = 0;
    virtual int32_t ExtendsInk() const = 0;                                      // op 6
    virtual int32_t DrawsPerLine() const = 0;                                    // op 7
    virtual int32_t DrawsPerRun() const = 0;                                     // op 8
    virtual void Inval() = 0;                                                    // op 9
    virtual void DrawLine(const DrawnLine& line, GraphicsData* gd) = 0;          // op 10
    virtual void BeginParcel(const DrawnParcel& parcel, GraphicsData* gd) = 0;   // op 11
    virtual void EndParcel(GraphicsData* gd) = 0;                                // op 12
};

// A run of a text attribute on a line.
struct DrawnRun {
    ClassID attribute;
    TextIndex start = 0;
    int32_t span = 0;
    const DrawnLine* line = nullptr;
};

class ITextAdornment : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTADORNMENT;
    virtual int32_t GetDrawPriority() const = 0;                   // op 3
    virtual void Draw(const DrawnRun& run, GraphicsData* gd) = 0;  // op 4
    virtual void Inval() = 0;                                      // op 5
    virtual int32_t ExtendsInk() const = 0;                        // op 6
};
