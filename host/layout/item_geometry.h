// Geometry of spreads, pages and page items: IGeometry (bounds), ITransform (the
// inner-to-parent matrix), IPathGeometry (the paths of frames, shapes and lines) and
// IImageGeometry (an image's unscaled bounds).
//
// Every object of the layout has inner coordinates. Its matrix takes them into its parent's
// (the object above it in the hierarchy); spreads and spread layers have the identity, so a
// spread's coordinates are the pasteboard's. Bounds in inner coordinates ("op 7") are:
// - a spline item (frame, shape, line): the box of its path points and their direction points;
// - a group: the box of its children's bounds taken into the group's coordinates;
// - an image: (0, 0, width, height), its pixel size at 72 dpi;
// - an other graphic: the bounds stored with it;
// - a text frame's column item: its frame's bounds (it fills the frame, with the identity);
// - a page: (0, 0, width, height); a spread: its pages' bounds grown by 72 pt on every side.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/layout/geometry.h"

// One point of a path: the anchor and the two direction points of the curves into it (left)
// and out of it (right); a corner point has both at its anchor.
struct PMPathPoint {
    PMPoint anchor;
    PMPoint left;
    PMPoint right;

    PMPathPoint() = default;
    explicit PMPathPoint(const PMPoint& corner) : anchor(corner), left(corner), right(corner) {}
    PMPathPoint(const PMPoint& a, const PMPoint& l, const PMPoint& r) : anchor(a), left(l), right(r) {}
    bool IsCorner() const { return left == anchor && right == anchor; }
    friend bool operator==(const PMPathPoint&, const PMPathPoint&) = default;
};

struct PMPath {
    std::vector<PMPathPoint> points;
    bool closed = false;
    friend bool operator==(const PMPath&, const PMPath&) = default;
};

using PMPathList = std::vector<PMPath>;

// Paths of the usual shapes, in the coordinates given.
PMPathList RectanglePath(const PMRect& bounds);
// Four curves through the midpoints of the sides, their direction points on the rectangle.
PMPathList OvalPath(const PMRect& bounds);
// An open path through the points.
PMPathList LinePath(const std::vector<PMPoint>& points);
// A closed path through the points.
PMPathList PolygonPath(const std::vector<PMPoint>& points);
// The box of every anchor and direction point; the empty rectangle for no points.
PMRect PathBounds(const PMPathList& paths);

// Stream of the stored geometries: a page's width and height (reals); an other graphic's
// left, top, right and bottom (reals). Every other geometry is computed and not stored.
class IGeometry : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IGEOMETRY;
    // op 3: the inner bounds taken into pasteboard coordinates (the box of the four corners).
    virtual PMRect GetPasteboardBounds() const = 0;
    // op 7: the bounds in inner coordinates.
    virtual PMRect GetInnerBounds() const = 0;

    // Pages and other graphics store their bounds (a page only its size: its inner bounds
    // start at (0, 0)); everything else computes them and answers false. Refused (false) for
    // bounds that are not finite or have a negative (for pages: no) width or height.
    virtual bool SetStoredBounds(const PMRect& bounds) = 0;
};

// Stream of the persistent transform (pages and page items): a, b, c, d, tx, ty (six reals).
class ITransform : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITRANSFORM;
    // op 3 and op 4: the scales of the inner-to-parent matrix (PMMatrix::GetXScale and
    // GetYScale: a mirrored item has a negative vertical scale).
    virtual double GetXScale() const = 0;
    virtual double GetYScale() const = 0;
    // op 16.
    virtual PMMatrix GetInnerToParentMatrix() const = 0;

    // Changes persistent data (PreDirty). Spreads and layers keep the identity: they ignore it.
    virtual void SetInnerToParentMatrix(const PMMatrix& matrix) = 0;
};

// Stream: path count (32); per path: closed (bool), point count (32), per point the anchor,
// left and right direction points (six reals).
class IPathGeometry : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPATHGEOMETRY;
    // op 7: a point of a path; the default point (all zero) for indexes out of range.
    virtual PMPathPoint GetPathPoint(int32_t path, int32_t point) const = 0;
    // op 29: every path.
    virtual PMPathList GetPaths() const = 0;

    virtual int32_t GetNumPaths() const = 0;
    // 0 for a path index out of range.
    virtual int32_t GetNumPoints(int32_t path) const = 0;
    virtual bool IsPathClosed(int32_t path) const = 0;
    virtual void SetPaths(const PMPathList& paths) = 0;
};

// Stream: pixel width and height (32 each, at least 1).
class IImageGeometry : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IIMAGEGEOMETRY;
    // op 4: (0, 0, width, height) of the pixels at 72 dpi.
    virtual PMRect GetBounds() const = 0;

    virtual int32_t GetPixelWidth() const = 0;
    virtual int32_t GetPixelHeight() const = 0;
    virtual void SetPixelSize(int32_t width, int32_t height) = 0;
};
