// Coordinate-space conversions up and down the layout hierarchy.
#include "host/layout/transform_utils.h"

#include "host/core/database.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_records.h"

using namespace layout_records;

namespace {

// More steps than this can only be a cycle, which no document holds.
constexpr int kMaxDepth = 1 << 22;

// An object without a transform counts as the identity, so it drops out of the product in
// InnerToSpaceMatrix.
PMMatrix MatrixOf(IDataBase* db, UID uid) {
    InterfacePtr<ITransform> t(db, uid);
    return t ? t->GetInnerToParentMatrix() : PMMatrix();
}

// An object without a hierarchy has no parent; kInvalidUID is what ends the climb in
// InnerToSpaceMatrix.
UID ParentOf(IDataBase* db, UID uid) {
    InterfacePtr<IHierarchy> h(db, uid);
    return h ? h->GetParentUID() : kInvalidUID;
}

void Apply(const PMMatrix& m, PMPoint* point) {
    if (point != nullptr) *point = m.Transform(*point);
}

// Leaves the point alone when the matrix has no inverse, for example one that scales a side to 0.
// The caller gets no sign of this.
void ApplyInverse(const PMMatrix& m, PMPoint* point) {
    PMMatrix inverse;
    if (point != nullptr && m.Invert(&inverse)) *point = inverse.Transform(*point);
}

}  // namespace

// Climbs from the object towards the top and multiplies the matrices on the way. Without a
// database, or for inner coordinates, the result is the identity.
PMMatrix InnerToSpaceMatrix(const IPMUnknown* object, PMCoordinateSpace space) {
    IDataBase* db = ::GetDataBase(object);
    const UID uid = ::GetUID(object);
    if (db == nullptr || space == kInnerCoordinates) return PMMatrix();
    PMMatrix m = MatrixOf(db, uid);
    if (space == kParentCoordinates) return m;
    UID up = ParentOf(db, uid);
    // An object's own spread is where spread coordinates stop; the pasteboard lies above it.
    if (space == kSpreadCoordinates && IsA(db, uid, kSpreadBoss)) return PMMatrix();
    for (int depth = 0; up != kInvalidUID && depth < kMaxDepth; ++depth) {
        // The test comes before the multiplication, so the spread's own matrix stays out of spread
        // coordinates but goes into pasteboard coordinates.
        if (space == kSpreadCoordinates && IsA(db, up, kSpreadBoss)) break;
        // The child's matrix stands on the left and is applied first. For an item in a group on a
        // spread, spread coordinates give item * group, and the pasteboard gives item * group *
        // spread and whatever lies above. Swapping the factors would misplace rotated or scaled
        // items.
        m = m * MatrixOf(db, up);
        up = ParentOf(db, up);
    }
    return m;
}

PMMatrix InnerToParentMatrix(const IPMUnknown* object) { return InnerToSpaceMatrix(object, kParentCoordinates); }
PMMatrix InnerToSpreadMatrix(const IPMUnknown* object) { return InnerToSpaceMatrix(object, kSpreadCoordinates); }
PMMatrix InnerToPasteboardMatrix(const IPMUnknown* object) {
    return InnerToSpaceMatrix(object, kPasteboardCoordinates);
}

void TransformInnerPointToParent(const IPMUnknown* object, PMPoint* point) {
    Apply(InnerToParentMatrix(object), point);
}
void TransformInnerPointToSpread(const IPMUnknown* object, PMPoint* point) {
    Apply(InnerToSpreadMatrix(object), point);
}
void TransformInnerPointToPasteboard(const IPMUnknown* object, PMPoint* point) {
    Apply(InnerToPasteboardMatrix(object), point);
}
void TransformParentPointToInner(const IPMUnknown* object, PMPoint* point) {
    ApplyInverse(InnerToParentMatrix(object), point);
}
void TransformSpreadPointToInner(const IPMUnknown* object, PMPoint* point) {
    ApplyInverse(InnerToSpreadMatrix(object), point);
}
void TransformPasteboardPointToInner(const IPMUnknown* object, PMPoint* point) {
    ApplyInverse(InnerToPasteboardMatrix(object), point);
}

// A distance has no position, so TransformDistance is used: moving the object must not change the
// result.
void InnerToPasteboardDelta(const IPMUnknown* object, PMPoint* delta) {
    if (delta != nullptr) *delta = InnerToPasteboardMatrix(object).TransformDistance(*delta);
}

// The interface is asked from the same object that the matrix is built for, so bounds and matrix
// share the inner coordinates.
PMRect InnerBoundsIn(const IPMUnknown* object, PMCoordinateSpace space) {
    IDataBase* db = ::GetDataBase(object);
    if (db == nullptr) return PMRect();
    InterfacePtr<IGeometry> geometry(object, IGeometry::kIID);
    if (!geometry) return PMRect();
    return InnerToSpaceMatrix(object, space).TransformBounds(geometry->GetInnerBounds());
}
