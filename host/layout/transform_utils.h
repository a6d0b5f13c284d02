// Points, distances and rectangles between the coordinate spaces of a layout object:
// inner, parent, spread and pasteboard.
//
// An object is named by any interface of it (its hierarchy, geometry, transform ...). Its
// inner-to-parent matrix is its ITransform's; going up the hierarchy multiplies the matrices
// of each object on the way: the spread's coordinates are reached below the spread, the
// pasteboard's above it (the same, as spreads have the identity). An object outside any
// spread stops at its top object. Objects without a transform, and objects whose matrix
// cannot be inverted, leave a point unchanged in the inverse directions.
#pragma once

#include <cstdint>

#include "host/core/object_model.h"
#include "host/layout/geometry.h"

// Coordinate spaces, as the layout commands name them.
enum PMCoordinateSpace : int32_t {
    kInnerCoordinates = 1,
    kPasteboardCoordinates = 2,
    kParentCoordinates = 3,
    kSpreadCoordinates = 4,
};

// The matrix from an object's inner coordinates to a space (the identity for inner).
PMMatrix InnerToSpaceMatrix(const IPMUnknown* object, PMCoordinateSpace space);
PMMatrix InnerToParentMatrix(const IPMUnknown* object);
PMMatrix InnerToSpreadMatrix(const IPMUnknown* object);
PMMatrix InnerToPasteboardMatrix(const IPMUnknown* object);

void TransformInnerPointToParent(const IPMUnknown* object, PMPoint* point);
void TransformInnerPointToSpread(const IPMUnknown* object, PMPoint* point);
void TransformInnerPointToPasteboard(const IPMUnknown* object, PMPoint* point);
void TransformParentPointToInner(const IPMUnknown* object, PMPoint* point);
void TransformSpreadPointToInner(const IPMUnknown* object, PMPoint* point);
void TransformPasteboardPointToInner(const IPMUnknown* object, PMPoint* point);

// A distance in inner units as the pasteboard measures it (the matrices without their
// translations).
void InnerToPasteboardDelta(const IPMUnknown* object, PMPoint* delta);

// The box of the object's inner bounds (IGeometry op 7) taken into a space; the empty
// rectangle without geometry.
PMRect InnerBoundsIn(const IPMUnknown* object, PMCoordinateSpace space);
