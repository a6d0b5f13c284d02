// PMRect and PMMatrix operations.
#include "host/layout/geometry.h"

#include <algorithm>
#include <numbers>

namespace {

// Computes with rectangles and 2x3 affine matrices: named points, unions, intersections, and
// building, chaining, inverting and taking apart matrices. Angles are degrees at the interface and
// radians only around the trigonometric calls. The queries at the end build on one another: the
// rotation and x scale come from the image of the x axis, and the y scale from the determinant
// divided by the x scale.
double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

PMPoint PMRect::GetPoint(int index) const {
    const PMPoint c = GetCenter();
    switch (index) {
        case 1: return {c.x, top};
        case 2: return {right, c.y};
        case 3: return {c.x, bottom};
        case 4: return {left, top};
        case 5: return {right, top};
        case 6: return {right, bottom};
        case 7: return {left, bottom};
        case 8: return {left, c.y};
        default: return c;
    }
}

PMRect PMRect::Union(const PMRect& o) const {
    if (o.IsEmpty()) return *this;
    if (IsEmpty()) return o;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

PMRect PMRect::Intersection(const PMRect& o) const {
    // Rectangles that only touch count as apart: spans 0 to 10 and 10 to 20 give left 10 and right
    // 10, which is empty, so the all-zero rectangle is returned.
    PMRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    return r.IsEmpty() ? PMRect() : r;
}

PMMatrix PMMatrix::Rotation(double degrees) {
    // Exact values at the quarter turns keep rotated rectangles exact.
    double s, c;
    const double turns = degrees / 90.0;
    // Only where the quarter turn fits a long (a huge or infinite angle has no exact value).
    if (std::fabs(turns) < 1e15 && turns == std::round(turns)) {
        // % keeps the sign, hence the + 4: -90 degrees is -1 turn, which becomes index 3, sine -1
        // and cosine 0.
        const long q = (static_cast<long>(std::round(turns)) % 4 + 4) % 4;
        const double sines[] = {0, 1, 0, -1};
        const double cosines[] = {1, 0, -1, 0};
        s = sines[q];
        c = cosines[q];
    } else {
        s = std::sin(Radians(degrees));
        c = std::cos(Radians(degrees));
    }
    return {c, s, -s, c, 0, 0};
}

PMMatrix PMMatrix::Skewing(double degrees) { return {1, 0, std::tan(Radians(degrees)), 1, 0, 0}; }

PMRect PMMatrix::TransformBounds(const PMRect& r) const {
    const PMPoint p[4] = {Transform(r.LeftTop()), Transform({r.right, r.top}), Transform(r.RightBottom()),
                          Transform({r.left, r.bottom})};
    // Starts from a real corner; starting from zeros would pull the origin into the box.
    PMRect out{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const PMPoint& q : p) {
        out.left = std::min(out.left, q.x);
        out.top = std::min(out.top, q.y);
        out.right = std::max(out.right, q.x);
        out.bottom = std::max(out.bottom, q.y);
    }
    return out;
}

// This matrix's translation passes through n: Translation(10, 0) * Scaling(2, 2) has tx 20, the
// other order 10.
PMMatrix PMMatrix::operator*(const PMMatrix& n) const {
    return {a_ * n.a_ + b_ * n.c_,         a_ * n.b_ + b_ * n.d_,         c_ * n.a_ + d_ * n.c_,
            c_ * n.b_ + d_ * n.d_,         tx_ * n.a_ + ty_ * n.c_ + n.tx_, tx_ * n.b_ + ty_ * n.d_ + n.ty_};
}

bool PMMatrix::Invert(PMMatrix* inverse) const {
    if (!IsInvertible()) return false;
    const double det = Determinant();
    // The new values are complete before the assignment, so inverse may point to this matrix.
    const double a = d_ / det, b = -b_ / det, c = -c_ / det, d = a_ / det;
    *inverse = PMMatrix(a, b, c, d, -(tx_ * a + ty_ * c), -(tx_ * b + ty_ * d));
    return true;
}

PMMatrix PMMatrix::Inverse() const {
    PMMatrix inv;
    Invert(&inv);
    return inv;
}

double PMMatrix::GetRotationAngle() const {
    double angle = Degrees(std::atan2(b_, a_));
    // atan2 gives -180 for a negative zero b with negative a; this folds it to 180.
    if (angle <= -180.0) angle += 360.0;
    return angle == 0.0 ? 0.0 : angle;  // no negative zero
}

double PMMatrix::GetXScale() const { return std::hypot(a_, b_); }

double PMMatrix::GetYScale() const {
    const double sx = GetXScale();
    // The sign of the determinant stays here: Scaling(-1, 1) reads as rotation 180, x scale 1 and
    // y scale -1.
    return sx == 0 ? 0 : Determinant() / sx;
}

double PMMatrix::GetSkewAngle() const {
    const double det = Determinant();
    if (det == 0) return 0;
    // Angle between the image of the y axis and the perpendicular of the image of the x axis.
    const double dot = a_ * c_ + b_ * d_;
    return Degrees(std::atan(dot / det));
}

unsigned PMMatrix::GetMatrixContent() const {
    unsigned bits = 0;
    if (!GeometryEqual(GetRotationAngle(), 0)) bits |= kRotation;
    if (!GeometryEqual(GetSkewAngle(), 0)) bits |= kSkew;
    if (Determinant() < 0) bits |= kMirror;
    // A negative y scale is reported as kMirror alone, hence fabs.
    if (!GeometryEqual(GetXScale(), 1) || !GeometryEqual(std::fabs(GetYScale()), 1)) bits |= kScale;
    if (!GeometryEqual(tx_, 0) || !GeometryEqual(ty_, 0)) bits |= kTranslation;
    return bits;
}
