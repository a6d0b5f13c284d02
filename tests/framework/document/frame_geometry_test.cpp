// Frame geometry: spread bounds, set bounds without a needless command, resizes, moves of
// pictures, and fitting pictures by code (sizes, clamping, a rotated picture, a picture
// without size).
#include <gtest/gtest.h>

#include "framework/document/page_item_info.h"
#include "host/core/error_utils.h"
#include "host/layout/frame_fitting.h"
#include "host/testing/command_recorder.h"
#include "tests/framework/document/document_fixture.h"

namespace {

// Stands for an argument left out, and what that means depends on the call: ResizeItem keeps the
// dimension, while MoveContent still moves the picture, as if the offset were 0.
constexpr double kUnset = kZuUnset;

class FrameGeometryTest : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        // The base SetUp has to run first, because db_ and f_ come from the base fixture.
        layer_ = DocumentBuilder(db_).SpreadLayer(f_.spread1);
    }
    // A graphic frame with a picture of w x h points at its top-left corner.
    std::pair<UID, UID> FrameWithPicture(const PMRect& frame, int32_t w, int32_t h) {
        DocumentBuilder b(db_);
        const UID f = b.AddFrame(layer_, frame, DocumentBuilder::FrameKind::kGraphic);
        // The frame comes first in the pair and the picture second; the structured bindings in the
        // tests rely on that order.
        return {f, b.AddImage(f, w, h)};
    }
    PMMatrix MatrixOf(UID uid) const { return Get<ITransform>(uid)->GetInnerToParentMatrix(); }

    UID layer_;
};

TEST_F(FrameGeometryTest, FittingByCodeScalesThePictureAndCentresIt) {
    struct Case {
        int32_t code;
        int32_t w, h;
        double frame;
        double sx, sy;  // expected scales; 1, 1 and not centred for codes that do nothing
        bool centred;
    };
    // With 1000 x 500 in a frame of 100, the ratios are 100 / 1000 = 0.1 and 100 / 500 = 0.2. Code
    // 3 applies each to its own axis, code 4 uses the smaller for both so the whole picture shows,
    // and code 5 the larger so the frame is covered. Code 2 only centres. In the last rows 1000 /
    // 10 would be 100, but the scale stops at 10.
    const Case cases[] = {
        {1, 1000, 500, 100, 1, 1, false},       {6, 1000, 500, 100, 1, 1, false},
        {2, 1000, 500, 100, 1, 1, true},        {3, 1000, 500, 100, 0.1, 0.2, true},
        {4, 1000, 500, 100, 0.1, 0.1, true},    {5, 1000, 500, 100, 0.2, 0.2, true},
        {3, 10, 10, 1000, 10, 10, true},        {4, 10, 10, 1000, 10, 10, true},
    };
    for (const Case& c : cases) {
        const auto [frame, picture] = FrameWithPicture(PMRect(0, 0, c.frame, c.frame), c.w, c.h);
        const PMMatrix before = MatrixOf(picture);
        Item(frame).ApplyContentFitting(c.code);
        const PMMatrix m = MatrixOf(picture);
        EXPECT_NEAR(m.GetXScale(), c.sx, 1e-9) << c.code;
        EXPECT_NEAR(m.GetYScale(), c.sy, 1e-9) << c.code;
        if (!c.centred) {
            EXPECT_EQ(m, before) << c.code;
            continue;
        }
        // The matrix takes the picture's bounds into the frame's coordinates. The centre is
        // checked rather than the edges because a picture may overhang: code 5 gives 200 x 100, so
        // x runs from -50 to 150 around 50.
        const PMRect box = m.TransformBounds(Get<IGeometry>(picture)->GetInnerBounds());
        EXPECT_NEAR(box.GetCenter().x, c.frame / 2, 1e-6) << c.code;
        EXPECT_NEAR(box.GetCenter().y, c.frame / 2, 1e-6) << c.code;
    }
}

TEST_F(FrameGeometryTest, ARotatedPictureFitsAgainstTheTurnedFrame) {
    const auto [frame, picture] = FrameWithPicture(PMRect(0, 0, 200, 100), 100, 100);
    DocumentBuilder(db_).SetMatrix(picture, PMMatrix::Rotation(90));
    // After a quarter turn the picture's x axis runs along the frame's height of 100. Without the
    // swap, the expected scales would be 2 and 1 instead of 1 and 2.
    Item(frame).FitContentToFrame(false);
    // Against 100 x 200: 100 / 100 and 200 / 100.
    EXPECT_NEAR(Get<ITransform>(picture)->GetXScale(), 1, 1e-9);
    EXPECT_NEAR(Get<ITransform>(picture)->GetYScale(), 2, 1e-9);
}

TEST_F(FrameGeometryTest, APictureWithoutSizeIsLeftAlone) {
    // Each dimension is zero in turn, since each axis has its own division by the picture's size.
    for (const auto& [w, h] : {std::pair{0, 50}, std::pair{50, 0}}) {
        const auto [frame, picture] = FrameWithPicture(PMRect(0, 0, 100, 100), 10, 10);
        // The host refuses such a size; a damaged picture holds it anyway.
        std::string image;
        // Width, then height, each as four bytes with the lowest first.
        for (int32_t v : {w, h})
            for (int shift = 0; shift < 32; shift += 8) image += static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF);
        static_cast<DataBase*>(db_)->RestoreImage(picture, kPersistImageGeometryImpl, image);
        ASSERT_EQ(Get<IImageGeometry>(picture)->GetPixelWidth(), w);
        // Taken after the damage is done, so that the comparison below sees only what the fitting
        // calls change.
        const std::string before = Dump();
        CommandRecorder recorder;
        Item(frame).FitContentToFrame(true);
        Item(frame).FillFrameWithContent();
        EXPECT_TRUE(recorder.Commands().empty()) << w << "x" << h;
        EXPECT_EQ(Dump(), before);
        EXPECT_TRUE(std::isfinite(Get<ITransform>(picture)->GetXScale()));
    }
}

TEST_F(FrameGeometryTest, SetBoundsWithTheCurrentBoundsIssuesNoCommand) {
    const UID frame = DocumentBuilder(db_).AddFrame(layer_, PMRect(10, 20, 110, 70));
    const ZuBounds current = Item(frame).GetSpreadBounds();
    CommandRecorder recorder;
    EXPECT_TRUE(Item(frame).SetBounds(current, -1));
    EXPECT_TRUE(recorder.Commands().empty());
    // Moved and resized.
    EXPECT_TRUE(Item(frame).SetBounds(ZuBounds{current.left + 5, current.top, current.right + 5, current.bottom}, -1));
    // Both edges shift by 5 and the size stays 100 x 50, so a single transform command is enough.
    // The recorder has been running since before the first call, so the list also covers that one.
    EXPECT_EQ(recorder.Classes(), std::vector<ClassID>{kTransformItemsCmdBoss});
    EXPECT_TRUE(Item(frame).SetBounds(ZuBounds{0, 0, 40, 30}, -1));
    const ZuBounds now = Item(frame).GetSpreadBounds();
    EXPECT_NEAR(now.right - now.left, 40, 1e-9);
    EXPECT_NEAR(now.bottom - now.top, 30, 1e-9);
    EXPECT_NEAR(now.left, 0, 1e-9);
}

TEST_F(FrameGeometryTest, ResizeKeepsWhatIsUnsetOrWouldGrowWhenShrinkingOnly) {
    const UID frame = DocumentBuilder(db_).AddFrame(layer_, PMRect(0, 0, 100, 50));
    const auto size = [&] { return Get<IGeometry>(frame)->GetInnerBounds(); };
    CommandRecorder recorder;
    EXPECT_EQ(Item(frame).ResizeItem(kUnset, kUnset, false), 0);
    EXPECT_EQ(Item(frame).ResizeItem(200, kUnset, true), 0);
    EXPECT_TRUE(recorder.Commands().empty());
    // Shrinking only: 200 exceeds the width of 100 and is ignored, while 40 is below 50 and is
    // applied, giving 100 x 40.
    EXPECT_EQ(Item(frame).ResizeItem(200, 40, true), 0);
    EXPECT_NEAR(size().Width(), 100, 1e-9);
    EXPECT_NEAR(size().Height(), 40, 1e-9);
    EXPECT_EQ(Item(frame).ResizeItem(0, kUnset, false), -3) << "the host refuses a size without width";
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << "the failure's error is cleared";
    // A page item without an item behind it has its own code, distinct from the -3 of a refused
    // resize.
    EXPECT_EQ(ZuPageItem().ResizeItem(1, 1, false), -5);
}

TEST_F(FrameGeometryTest, MoveContentPlacesThePictureFromTheFrameCorner) {
    const auto [frame, picture] = FrameWithPicture(PMRect(10, 10, 110, 110), 50, 50);
    // The starting offset shows that the move is absolute: y ends 7 below the frame's top, not at
    // 37, and x does not stay at 20.
    DocumentBuilder(db_).SetMatrix(picture, PMMatrix::Translation(20, 30));
    ASSERT_EQ(Item(frame).MoveContent(kUnset, 7), kSuccess);
    const PMMatrix m = MatrixOf(picture);
    const PMRect frameInner = Get<IGeometry>(frame)->GetInnerBounds();
    EXPECT_NEAR(m.TX(), frameInner.left, 1e-9) << "an unset dx puts it at the frame point's x";
    EXPECT_NEAR(m.TY(), frameInner.top + 7, 1e-9);
}

TEST_F(FrameGeometryTest, SetTransformWithNothingSetChangesNothing) {
    const UID frame = DocumentBuilder(db_).AddFrame(layer_, PMRect(0, 0, 100, 50));
    CommandRecorder recorder;
    EXPECT_EQ(Item(frame).SetTransform(kUnset, kUnset, kUnset, kUnset), 1);
    EXPECT_TRUE(recorder.Commands().empty());
    // Without an item the result is also 1, even with values set, so the result alone does not
    // tell the two cases apart.
    EXPECT_EQ(ZuPageItem().SetTransform(1, 1, 0, 0), 1);
}

TEST_F(FrameGeometryTest, AnglesEqualAcrossAFullTurn) {
    struct Case {
        double a, b;
        bool equal;
    };
    // One full turn is bridged in either direction, as 370 - 360 = 10 and -90 + 360 = 270, and a
    // tiny difference is tolerated. Two turns are not: 720 and 0 count as different.
    for (const Case& c : {Case{10, 10, true}, Case{370, 10, true}, Case{10, 370, true}, Case{-90, 270, true},
                          Case{180, -180, true}, Case{0, 1e-9, true}, Case{10, 11, false}, Case{720, 0, false}})
        EXPECT_EQ(AnglesEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

}  // namespace
