// Points, distances and bounds between inner, parent, spread and pasteboard coordinates.
#include "host/layout/transform_utils.h"

#include <gtest/gtest.h>

#include "tests/host/layout/layout_fixture.h"

namespace {

// Keeps one turned frame inside one scaled group, so that each conversion of the frame passes two
// different matrices and a swapped order or a skipped level shows in the numbers.
class TransformUtilsTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        DocumentBuilder b(db_);
        // A frame (inner 0,0 - 40,20) turned a quarter inside a group that doubles and moves
        // it, on the second spread.
        frame_ = b.AddRectangle(b.SpreadLayer(f_.spread2), PMRect(0, 0, 40, 20));
        // The left matrix applies first: the inner origin turns in place and then moves to (10,
        // 0). With the factors swapped it would move first and end at (0, 10).
        b.SetMatrix(frame_, PMMatrix::Rotation(90) * PMMatrix::Translation(10, 0));
        group_ = b.AddGroup(b.SpreadLayer(f_.spread2), {frame_});
        b.SetMatrix(group_, PMMatrix::Scaling(2, 2) * PMMatrix::Translation(100, 1000));
    }

    UID frame_, group_;
};

TEST_F(TransformUtilsTest, PointsGoUpAndComeBack) {
    InterfacePtr<IHierarchy> frame(db_, frame_);
    const struct {
        PMPoint inner, parent, pasteboard;
    } cases[] = {
        // inner (x, y) -> parent (10 - y, x) -> pasteboard (100 + 2 (10 - y), 1000 + 2 x)
        {{0, 0}, {10, 0}, {120, 1000}},
        {{40, 20}, {-10, 40}, {80, 1080}},
        {{5, -5}, {15, 5}, {130, 1010}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        PMPoint p = c.inner;
        TransformInnerPointToParent(frame, &p);
        EXPECT_EQ(p, c.parent);
        p = c.inner;
        TransformInnerPointToSpread(frame, &p);
        EXPECT_EQ(p, c.pasteboard);  // spreads do not move their contents
        p = c.inner;
        TransformInnerPointToPasteboard(frame, &p);
        EXPECT_EQ(p, c.pasteboard);
        TransformPasteboardPointToInner(frame, &p);
        EXPECT_EQ(p, c.inner);
        p = c.parent;
        TransformParentPointToInner(frame, &p);
        EXPECT_EQ(p, c.inner);
        p = c.pasteboard;
        TransformSpreadPointToInner(frame, &p);
        EXPECT_EQ(p, c.inner);
    }
    // A delta turns and scales but does not move: (10, 0) turns to (0, 10) and doubles to (0, 20),
    // where the point (10, 0) would land on (120, 1020).
    PMPoint delta(10, 0);
    InnerToPasteboardDelta(frame, &delta);
    EXPECT_EQ(delta, PMPoint(0, 20));
    // Null objects and null points change nothing and do not fail.
    PMPoint p(1, 2);
    TransformInnerPointToPasteboard(nullptr, &p);
    EXPECT_EQ(p, PMPoint(1, 2));
    TransformInnerPointToPasteboard(frame, nullptr);
}

TEST_F(TransformUtilsTest, BoundsInEverySpace) {
    // The frame's corners (0, 0) and (40, 20) turn to (10, 0) and (-10, 40), so its parent bounds
    // are sorted again into (-10, 0, 10, 40); doubling and moving them gives (80, 1000, 120,
    // 1080). The group's inner bounds equal its child's parent bounds. The second spread reaches
    // 72 beyond page 3 at the top, right and bottom.
    const struct {
        UID object;
        PMCoordinateSpace space;
        PMRect bounds;
    } cases[] = {
        {frame_, kInnerCoordinates, {0, 0, 40, 20}},
        {frame_, kParentCoordinates, {-10, 0, 10, 40}},
        {frame_, kSpreadCoordinates, {80, 1000, 120, 1080}},
        {frame_, kPasteboardCoordinates, {80, 1000, 120, 1080}},
        {group_, kInnerCoordinates, {-10, 0, 10, 40}},
        {group_, kParentCoordinates, {80, 1000, 120, 1080}},
        {f_.page3, kInnerCoordinates, {0, 0, 612, 792}},
        {f_.page3, kParentCoordinates, {0, 972, 612, 1764}},
        {f_.page3, kSpreadCoordinates, {0, 972, 612, 1764}},
        {f_.spread2, kSpreadCoordinates, {-684, 900, 684, 1836}},
        {f_.spread2, kParentCoordinates, {-684, 900, 684, 1836}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        SCOPED_TRACE(c.space);
        EXPECT_EQ(Bounds(c.object, c.space), c.bounds) << Bounds(c.object, c.space);
    }
    // The matrix from an object to its own space is the identity, and a null object gives the
    // default rectangle.
    EXPECT_EQ(InnerToSpaceMatrix(Get<IHierarchy>(frame_), kInnerCoordinates), PMMatrix());
    EXPECT_EQ(InnerBoundsIn(nullptr, kPasteboardCoordinates), PMRect());
}

// A scaling by 0 has no inverse. The point must come back whole: undoing the group's matrix alone
// would already have moved (3, 4) to (-48.5, -498).
TEST_F(TransformUtilsTest, ASingularMatrixLeavesPointsAloneOnTheWayDown) {
    DocumentBuilder(db_).SetMatrix(frame_, PMMatrix::Scaling(0, 1));
    InterfacePtr<IHierarchy> frame(db_, frame_);
    PMPoint p(3, 4);
    TransformPasteboardPointToInner(frame, &p);
    EXPECT_EQ(p, PMPoint(3, 4));
}

}  // namespace
