// PMMatrix composition, inversion and decomposition; PMRect helpers.
#include "host/layout/geometry.h"

#include <gtest/gtest.h>

namespace {

// One pair of matrices with a point whose image can be checked by hand.
struct ComposeCase {
    const char* name;
    PMMatrix first;
    PMMatrix second;
    PMPoint point;
    PMPoint expected;  // second(first(point))
};

TEST(PMMatrixTest, CompositionAppliesTheLeftMatrixFirst) {
    // Order matters: (1, 1) translated by 10 is (11, 1) and scaled becomes (22, 3), while scaling
    // first gives (2, 3) and then (12, 3). The turns of 30 and 60 degrees add up to 90, which
    // takes (2, 0) to (0, 2).
    const ComposeCase cases[] = {
        {"identity", PMMatrix(), PMMatrix(), {3, 4}, {3, 4}},
        {"translate then scale", PMMatrix::Translation(10, 0), PMMatrix::Scaling(2, 3), {1, 1}, {22, 3}},
        {"scale then translate", PMMatrix::Scaling(2, 3), PMMatrix::Translation(10, 0), {1, 1}, {12, 3}},
        {"rotate 90 then translate", PMMatrix::Rotation(90), PMMatrix::Translation(5, 5), {1, 0}, {5, 6}},
        {"translate then rotate 90", PMMatrix::Translation(5, 5), PMMatrix::Rotation(90), {1, 0}, {-5, 6}},
        {"rotate 30 twice", PMMatrix::Rotation(30), PMMatrix::Rotation(60), {2, 0}, {0, 2}},
        {"skew then mirror", PMMatrix::Skewing(45), PMMatrix::Scaling(-1, 1), {0, 1}, {-1, 1}},
    };
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PMMatrix m = c.first * c.second;
        EXPECT_EQ(m.Transform(c.point), c.expected);
        EXPECT_EQ(m.Transform(c.point), c.second.Transform(c.first.Transform(c.point)));
        PMMatrix post = c.first;
        // PostConcat adds a matrix that acts after the present one and PreConcat one that acts
        // before it, so both routes must arrive at first * second.
        post.PostConcat(c.second);
        EXPECT_EQ(post, m);
        PMMatrix pre = c.second;
        pre.PreConcat(c.first);
        EXPECT_EQ(pre, m);
    }
}

TEST(PMMatrixTest, InversionUndoesTheMatrix) {
    const PMMatrix cases[] = {
        PMMatrix(),
        PMMatrix::Translation(-7.5, 12),
        PMMatrix::Scaling(4, 0.25),
        PMMatrix::Rotation(33) * PMMatrix::Translation(100, -20),
        PMMatrix::Skewing(-20) * PMMatrix::Scaling(-2, 3) * PMMatrix::Rotation(215),
        PMMatrix(1, 2, 3, 4, 5, 6),
    };
    for (const PMMatrix& m : cases) {
        PMMatrix inv;
        ASSERT_TRUE(m.Invert(&inv));
        // Checked from both sides, since a mistake in the translation part could cancel in one
        // order and show in the other.
        EXPECT_EQ(m * inv, PMMatrix());
        EXPECT_EQ(inv * m, PMMatrix());
        const PMPoint p{13.25, -4};
        EXPECT_EQ(inv.Transform(m.Transform(p)), p);
    }
    PMMatrix untouched = PMMatrix::Translation(1, 1);
    // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse. The output must keep its
    // earlier value on failure.
    EXPECT_FALSE(PMMatrix(1, 2, 2, 4, 0, 0).Invert(&untouched));
    EXPECT_EQ(untouched, PMMatrix::Translation(1, 1));
}

TEST(PMMatrixTest, RotationAngleAndContent) {
    struct Case {
        PMMatrix m;
        double angle;
        unsigned content;
    };
    // A turn of 270 degrees is reported as -90, while 180 stays 180. Mirroring one axis reports
    // the mirror bit alone, with no scale and no rotation.
    const Case cases[] = {
        {PMMatrix(), 0, 0},
        {PMMatrix::Translation(1, 0), 0, PMMatrix::kTranslation},
        {PMMatrix::Rotation(45), 45, PMMatrix::kRotation},
        {PMMatrix::Rotation(-90), -90, PMMatrix::kRotation},
        {PMMatrix::Rotation(180), 180, PMMatrix::kRotation},
        {PMMatrix::Rotation(270), -90, PMMatrix::kRotation},
        {PMMatrix::Scaling(2, 2), 0, PMMatrix::kScale},
        {PMMatrix::Scaling(1, -1), 0, PMMatrix::kMirror},
        {PMMatrix::Skewing(30), 0, PMMatrix::kSkew},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.m.GetRotationAngle(), c.angle, 1e-9);
        // The whole bit set is compared, so an extra bit fails the test as much as a missing one.
        EXPECT_EQ(c.m.GetMatrixContent(), c.content) << c.angle;
    }
}

TEST(PMRectTest, BoundsUnionAndIntersection) {
    const PMRect r(0, 0, 10, 20);
    // A quarter turn takes (x, y) to (-y, x), so the height of 20 becomes the range -20 to 0 in x
    // and the width of 10 becomes the height.
    EXPECT_EQ(PMMatrix::Rotation(90).TransformBounds(r), PMRect(-20, 0, 0, 10));
    EXPECT_EQ(r.Union(PMRect(5, 5, 30, 8)), PMRect(0, 0, 30, 20));
    EXPECT_EQ(r.Union(PMRect()), r);
    EXPECT_EQ(r.Intersection(PMRect(5, 15, 30, 30)), PMRect(5, 15, 10, 20));
    // The second rectangle begins at x = 11, past the right edge at 10, and the result must be
    // recognisable as empty.
    EXPECT_TRUE(r.Intersection(PMRect(11, 0, 12, 1)).IsEmpty());
    EXPECT_EQ(r.GetCenter(), PMPoint(5, 10));
}

}  // namespace
