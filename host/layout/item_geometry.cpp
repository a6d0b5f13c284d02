// Paths, the geometry and transform implementations, and the inner bounds of every kind of
// layout object.
#include "host/layout/item_geometry.h"

#include <algorithm>
#include <cmath>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_records.h"
#include "host/layout/transform_utils.h"

using namespace layout_records;

namespace {

// The distance of a quarter ellipse's direction points from its ends, as a part of the radius.
const double kKappa = 4.0 * (std::sqrt(2.0) - 1.0) / 3.0;

// A spread's pages lie within its bounds grown by this on every side.
constexpr double kPasteboardMargin = 72;

// Computed afresh from the pages on each call, so a moved or resized page needs no update here.
// Pages at (0, 0, 612, 792) and (612, 0, 1224, 792) join to (0, 0, 1224, 792), which grows by 72
// to (-72, -72, 1296, 864). With no page to measure, the default rectangle is what gets grown.
PMRect SpreadBounds(IDataBase* db, UID spread) {
    InterfacePtr<ISpreadPageList> pages(db, spread);
    PMRect box;
    bool any = false;
    for (int32_t i = 0; pages && i < pages->GetNumPages(); ++i) {
        InterfacePtr<IGeometry> page(db, pages->GetNthPageUID(i));
        if (!page) continue;
        const PMRect r = InnerBoundsIn(page, kSpreadCoordinates);
        // The first page replaces the default box instead of joining it; otherwise the default
        // corner would be counted as if a page lay there.
        box = any ? PMRect(std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                           std::max(box.bottom, r.bottom))
                  : r;
        any = true;
    }
    return {box.left - kPasteboardMargin, box.top - kPasteboardMargin, box.right + kPasteboardMargin,
            box.bottom + kPasteboardMargin};
}

// Joins r, taken through m, to the box gathered so far. While any is false, box holds nothing yet
// and is ignored; the caller sets any after the first call.
PMRect BoxOf(const PMRect& r, const PMMatrix& m, bool any, const PMRect& box) {
    const PMRect t = m.TransformBounds(r);
    if (!any) return t;
    return {std::min(box.left, t.left), std::min(box.top, t.top), std::max(box.right, t.right),
            std::max(box.bottom, t.bottom)};
}

// A group's bounds: its members' bounds (members of nested groups too) taken into the group's
// coordinates, without recursion.
PMRect GroupBounds(IDataBase* db, UID group) {
    struct Entry {
        UID uid;
        PMMatrix toGroup;  // the member's parent's coordinates to the group's
    };
    // Groups may nest up to kMaxHierarchyDepth in an opened document, so the walk keeps its own
    // stack instead of using the call stack. Members come off last first, which does not matter
    // for a union.
    std::vector<Entry> stack;
    auto push = [&](UID parent, const PMMatrix& toGroup) {
        InterfacePtr<IHierarchy> h(db, parent);
        for (int32_t i = 0; h && i < h->GetChildCount(); ++i) stack.push_back(Entry{h->GetChildUID(i), toGroup});
    };
    // Starting from the identity leaves the group's own matrix out, so the result is in the
    // group's inner coordinates, not its parent's.
    push(group, PMMatrix());
    PMRect box;
    bool any = false;
    while (!stack.empty()) {
        const Entry e = stack.back();
        stack.pop_back();
        InterfacePtr<ITransform> t(db, e.uid);
        // The member's own matrix applies first, then the way from its parent to the group.
        // Composing matrices and boxing once keeps the result tight: a square of side 100 turned
        // by 45 degrees, in a nested group turned back by 45, stays 100 wide, while boxing at each
        // level would give about 141 and then 200.
        const PMMatrix toGroup = (t ? t->GetInnerToParentMatrix() : PMMatrix()) * e.toGroup;
        // A nested group is opened here and not passed to InnerBoundsOf, which would call
        // GroupBounds again and bring the recursion back. Its own box is never joined, so an empty
        // nested group adds nothing.
        if (IsA(db, e.uid, kGroupItemBoss)) {
            push(e.uid, toGroup);
            continue;
        }
        box = BoxOf(InnerBoundsOf(db, e.uid), toGroup, any, box);
        any = true;
    }
    return box;
}

// Holds no bounds of its own: InnerBoundsOf works them out by class from paths, members, pixels or
// the parent frame. To change them, change that source; SetStoredBounds answers false.
class PageItemGeometry final : public CPMUnknown<IGeometry> {
public:
    explicit PageItemGeometry(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMRect GetPasteboardBounds() const override { return InnerBoundsIn(this, kPasteboardCoordinates); }
    PMRect GetInnerBounds() const override { return InnerBoundsOf(::GetDataBase(this), ::GetUID(this)); }
    bool SetStoredBounds(const PMRect&) override { return false; }
};

class SpreadGeometry final : public CPMUnknown<IGeometry> {
public:
    explicit SpreadGeometry(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMRect GetPasteboardBounds() const override { return GetInnerBounds(); }
    PMRect GetInnerBounds() const override { return SpreadBounds(::GetDataBase(this), ::GetUID(this)); }
    bool SetStoredBounds(const PMRect&) override { return false; }
};

// Keeps the size alone. Storing (10, 20, 110, 220) records 100 by 200, and GetInnerBounds then
// gives (0, 0, 100, 200); the page's position belongs to its transform.
class PersistPageGeometry final : public PersistRecord<IGeometry, PageSizeRecord> {
public:
    explicit PersistPageGeometry(IPMUnknown* boss) : PersistRecord(boss) {}
    PMRect GetPasteboardBounds() const override { return InnerBoundsIn(this, kPasteboardCoordinates); }
    PMRect GetInnerBounds() const override { return {0, 0, record_.width, record_.height}; }
    bool SetStoredBounds(const PMRect& bounds) override {
        const PageSizeRecord next{bounds.Width(), bounds.Height()};
        // Both tests come before Change, so refused bounds leave the stored record as it was.
        if (!Finite(bounds) || !next.Valid()) return false;
        Change();
        record_ = next;
        return true;
    }
};

// Unlike a page, an other graphic keeps its whole rectangle, origin included: (10, 20, 110, 220)
// comes back unchanged.
class PersistGraphicBounds final : public PersistRecord<IGeometry, BoundsRecord> {
public:
    explicit PersistGraphicBounds(IPMUnknown* boss) : PersistRecord(boss) {}
    PMRect GetPasteboardBounds() const override { return InnerBoundsIn(this, kPasteboardCoordinates); }
    PMRect GetInnerBounds() const override { return record_.bounds; }
    bool SetStoredBounds(const PMRect& bounds) override {
        const BoundsRecord next{bounds};
        if (!next.Valid()) return false;
        Change();
        record_ = next;
        return true;
    }
};

class PersistTransform final : public PersistRecord<ITransform, MatrixRecord> {
public:
    explicit PersistTransform(IPMUnknown* boss) : PersistRecord(boss) {}
    double GetXScale() const override { return record_.matrix.GetXScale(); }
    double GetYScale() const override { return record_.matrix.GetYScale(); }
    PMMatrix GetInnerToParentMatrix() const override { return record_.matrix; }
    void SetInnerToParentMatrix(const PMMatrix& matrix) override {
        Change();
        record_.matrix = matrix;
    }
};

class IdentityTransform final : public CPMUnknown<ITransform> {
public:
    explicit IdentityTransform(IPMUnknown* boss) : CPMUnknown(boss) {}
    double GetXScale() const override { return 1; }
    double GetYScale() const override { return 1; }
    PMMatrix GetInnerToParentMatrix() const override { return PMMatrix(); }
    void SetInnerToParentMatrix(const PMMatrix&) override {}
};

class PersistPathGeometry final : public PersistRecord<IPathGeometry, PathRecord> {
public:
    explicit PersistPathGeometry(IPMUnknown* boss) : PersistRecord(boss) {}
    PMPathPoint GetPathPoint(int32_t path, int32_t point) const override {
        // Both indexes are tested for negatives before the casts to an unsigned type; the point's
        // upper limit is tested below, once its path is known to exist.
        if (path < 0 || point < 0 || static_cast<std::size_t>(path) >= record_.paths.size()) return {};
        const auto& points = record_.paths[path].points;
        return static_cast<std::size_t>(point) < points.size() ? points[point] : PMPathPoint();
    }
    PMPathList GetPaths() const override { return record_.paths; }
    int32_t GetNumPaths() const override { return static_cast<int32_t>(record_.paths.size()); }
    int32_t GetNumPoints(int32_t path) const override {
        return path >= 0 && static_cast<std::size_t>(path) < record_.paths.size()
                   ? static_cast<int32_t>(record_.paths[path].points.size())
                   : 0;
    }
    bool IsPathClosed(int32_t path) const override {
        // A path index out of range reads as open.
        return path >= 0 && static_cast<std::size_t>(path) < record_.paths.size() && record_.paths[path].closed;
    }
    void SetPaths(const PMPathList& paths) override {
        Change();
        record_.paths = paths;
    }
};

class PersistImageGeometry final : public PersistRecord<IImageGeometry, ImageSizeRecord> {
public:
    explicit PersistImageGeometry(IPMUnknown* boss) : PersistRecord(boss) {}
    PMRect GetBounds() const override { return {0, 0, double(record_.width), double(record_.height)}; }
    int32_t GetPixelWidth() const override { return record_.width; }
    int32_t GetPixelHeight() const override { return record_.height; }
    void SetPixelSize(int32_t width, int32_t height) override {
        const ImageSizeRecord next{width, height};
        // A size that is not valid, such as a width of 0, is dropped without an answer, so a
        // caller that must know has to read the size back.
        if (!next.Valid()) return;
        Change();
        record_ = next;
    }
};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(PageItemGeometry, kPageItemGeometryImpl)
REGISTER_HOST_IMPLEMENTATION(SpreadGeometry, kSpreadGeometryImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistPageGeometry, kPersistPageGeometryImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistGraphicBounds, kPersistGraphicBoundsImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTransform, kPersistTransformImpl)
REGISTER_HOST_IMPLEMENTATION(IdentityTransform, kIdentityTransformImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistPathGeometry, kPersistPathGeometryImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistImageGeometry, kPersistImageGeometryImpl)

PMPathList RectanglePath(const PMRect& b) {
    // The corners run left top, right top, right bottom, left bottom; closing the path supplies
    // the fourth side, so the first corner is not repeated.
    return PolygonPath({b.LeftTop(), {b.right, b.top}, b.RightBottom(), {b.left, b.bottom}});
}

PMPathList OvalPath(const PMRect& b) {
    const PMPoint c = b.GetCenter();
    // The offsets are kKappa times each half side. For (0, 0, 200, 100) they are about 55.2 and
    // 27.6, so the top point (100, 0) has its direction points near (44.8, 0) and (155.2, 0).
    const double kx = kKappa * b.Width() / 2, ky = kKappa * b.Height() / 2;
    PMPath path;
    path.closed = true;
    // Order top, right, bottom, left. Each curve is shaped by one point's right direction point
    // and the next point's left one, so reversing the order means swapping the two in every point.
    path.points = {
        PMPathPoint({c.x, b.top}, {c.x - kx, b.top}, {c.x + kx, b.top}),
        PMPathPoint({b.right, c.y}, {b.right, c.y - ky}, {b.right, c.y + ky}),
        PMPathPoint({c.x, b.bottom}, {c.x + kx, b.bottom}, {c.x - kx, b.bottom}),
        PMPathPoint({b.left, c.y}, {b.left, c.y + ky}, {b.left, c.y - ky}),
    };
    return {path};
}

PMPathList LinePath(const std::vector<PMPoint>& points) {
    PMPath path;
    // Each point becomes a corner with its direction points at the anchor, which makes the
    // segments straight.
    for (const PMPoint& p : points) path.points.emplace_back(p);
    return {path};
}

PMPathList PolygonPath(const std::vector<PMPoint>& points) {
    PMPathList paths = LinePath(points);
    // LinePath returns exactly one path even for no points, so index 0 exists.
    paths[0].closed = true;
    return paths;
}

PMRect PathBounds(const PMPathList& paths) {
    PMRect box;
    bool any = false;
    for (const PMPath& path : paths) {
        for (const PMPathPoint& p : path.points) {
            // Direction points count too, so the box can be larger than the drawn curve: from (0,
            // 0) to (100, 0) with both direction points at y = -40, the box top is -40 though the
            // curve reaches only -30. For OvalPath it is the given rectangle, as its direction
            // points lie on the sides.
            for (const PMPoint& q : {p.anchor, p.left, p.right}) {
                box = any ? PMRect(std::min(box.left, q.x), std::min(box.top, q.y), std::max(box.right, q.x),
                                   std::max(box.bottom, q.y))
                          : PMRect(q.x, q.y, q.x, q.y);
                any = true;
            }
        }
    }
    return box;
}

namespace layout_records {

PMRect InnerBoundsOf(IDataBase* db, UID uid) {
    const ClassID cls = ClassOf(db, uid);
    if (cls == kInvalidClass) return PMRect();
    if (IsA(db, uid, kSpreadBoss)) return SpreadBounds(db, uid);
    // These classes must carry a geometry that stores its bounds. PageItemGeometry answers
    // GetInnerBounds by calling this function, so with it here the two would call each other
    // without end.
    if (cls == kPageBoss || IsA(db, uid, kOtherGraphicItemBoss)) {
        InterfacePtr<IGeometry> stored(db, uid);
        return stored ? stored->GetInnerBounds() : PMRect();
    }
    if (IsA(db, uid, kGroupItemBoss)) return GroupBounds(db, uid);
    if (IsA(db, uid, kImageItemBoss)) {
        InterfacePtr<IImageGeometry> image(db, uid);
        return image ? image->GetBounds() : PMRect();
    }
    if (IsA(db, uid, kMultiColumnItemBoss)) {
        const UID frame = ParentFrameOf(db, uid);
        // The frame's bounds are in the frame's coordinates and serve unchanged only because the
        // column item's matrix is the identity.
        return frame != kInvalidUID ? InnerBoundsOf(db, frame) : PMRect();
    }
    // What remains is measured by its paths; an object without path geometry gets the default
    // rectangle.
    InterfacePtr<IPathGeometry> path(db, uid);
    return path ? PathBounds(path->GetPaths()) : PMRect();
}

}  // namespace layout_records
