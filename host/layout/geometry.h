// Geometry in points: PMPoint, PMRect and the 2x3 affine PMMatrix.
//
// A matrix maps (x, y) to (a x + c y + tx, b x + d y + ty). Two coordinates are equal when
// they differ by less than 1e-8.
#pragma once

#include <cmath>

inline constexpr double kGeometryEpsilon = 1e-8;

inline bool GeometryEqual(double a, double b) { return std::fabs(a - b) < kGeometryEpsilon; }

struct PMPoint {
    double x = 0;
    double y = 0;

    PMPoint() = default;
    PMPoint(double x_, double y_) : x(x_), y(y_) {}
    double X() const { return x; }
    double Y() const { return y; }
    PMPoint operator+(const PMPoint& o) const { return {x + o.x, y + o.y}; }
    PMPoint operator-(const PMPoint& o) const { return {x - o.x, y - o.y}; }
    friend bool operator==(const PMPoint& a, const PMPoint& b) {
        return GeometryEqual(a.x, b.x) && GeometryEqual(a.y, b.y);
    }
};

struct PMRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    PMRect() = default;
    PMRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    PMRect(const PMPoint& leftTop, const PMPoint& rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

    double Left() const { return left; }
    double Top() const { return top; }
    double Right() const { return right; }
    double Bottom() const { return bottom; }
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    PMPoint LeftTop() const { return {left, top}; }
    PMPoint RightBottom() const { return {right, bottom}; }
    PMPoint GetCenter() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Named points of the rectangle, by index: 0 centre, 1 top centre, 2 right centre,
    // 3 bottom centre, 4 top-left, 5 top-right, 6 bottom-right, 7 bottom-left, 8 left centre;
    // any other index gives the centre.
    PMPoint GetPoint(int index) const;
    bool IsEmpty() const { return !(right > left) || !(bottom > top); }
    bool Contains(const PMPoint& p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
    void MoveBy(double dx, double dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // The smallest rectangle that holds both; an empty rectangle adds nothing.
    PMRect Union(const PMRect& o) const;
    // The common part, or an empty rectangle.
    PMRect Intersection(const PMRect& o) const;

    friend bool operator==(const PMRect& a, const PMRect& b) {
        return GeometryEqual(a.left, b.left) && GeometryEqual(a.top, b.top) && GeometryEqual(a.right, b.right) &&
               GeometryEqual(a.bottom, b.bottom);
    }
};

class PMMatrix {
public:
    // Bits of GetMatrixContent.
    enum Content : unsigned {
        kRotation = 1,
        kSkew = 2,
        kMirror = 4,
        kScale = 8,
        kTranslation = 16,
    };

    PMMatrix() = default;  // identity
    PMMatrix(double a, double b, double c, double d, double tx, double ty)
        : a_(a), b_(b), c_(c), d_(d), tx_(tx), ty_(ty) {}

    static PMMatrix Translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static PMMatrix Scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise in the usual mathematical sense: (1, 0) goes to (cos, sin).
    static PMMatrix Rotation(double degrees);
    static PMMatrix Skewing(double degrees);

    double A() const { return a_; }
    double B() const { return b_; }
    double C() const { return c_; }
    double D() const { return d_; }
    double TX() const { return tx_; }
    double TY() const { return ty_; }

    PMPoint Transform(const PMPoint& p) const { return {a_ * p.x + c_ * p.y + tx_, b_ * p.x + d_ * p.y + ty_}; }
    // Transforms a distance: the translation is left out.
    PMPoint TransformDistance(const PMPoint& p) const { return {a_ * p.x + c_ * p.y, b_ * p.x + d_ * p.y}; }
    // The bounding box of the transformed corners.
    PMRect TransformBounds(const PMRect& r) const;

    // this followed by next: (this * next).Transform(p) == next.Transform(this->Transform(p)).
    PMMatrix operator*(const PMMatrix& next) const;
    PMMatrix& PostConcat(const PMMatrix& next) { return *this = *this * next; }
    PMMatrix& PreConcat(const PMMatrix& before) { return *this = before * *this; }

    double Determinant() const { return a_ * d_ - b_ * c_; }
    bool IsInvertible() const { return std::fabs(Determinant()) >= 1e-12; }
    // The inverse; a singular matrix yields false and leaves the result unchanged.
    bool Invert(PMMatrix* inverse) const;
    PMMatrix Inverse() const;  // identity when singular

    // Rotation in degrees, in (-180, 180].
    double GetRotationAngle() const;
    double GetXScale() const;
    double GetYScale() const;
    double GetSkewAngle() const;
    unsigned GetMatrixContent() const;
    bool IsIdentity() const { return *this == PMMatrix(); }

    friend bool operator==(const PMMatrix& m, const PMMatrix& n) {
        return GeometryEqual(m.a_, n.a_) && GeometryEqual(m.b_, n.b_) && GeometryEqual(m.c_, n.c_) &&
               GeometryEqual(m.d_, n.d_) && GeometryEqual(m.tx_, n.tx_) && GeometryEqual(m.ty_, n.ty_);
    }

private:
    double a_ = 1, b_ = 0, c_ = 0, d_ = 1, tx_ = 0, ty_ = 0;
};
