// Fitting options of frames (utility ops 18 and 27, mirrored by the fitting attributes) and
// fitting pictures (op 28 and the fit-proportionally command): codes and reference points as a
// table against the picture's box, thin pictures left alone, undo, and refusals.
#include "host/layout/frame_fitting.h"

#include <gtest/gtest.h>

#include <limits>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/layout/graphic_attributes.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

// Adds frames with pictures of chosen sizes to the fixture's document, so that each expected box
// can be worked out by hand from the frame and picture sizes.
class FrameFittingTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        utils_ = Utils<IFrameFittingUtils>();
        ASSERT_TRUE(utils_);
        // New frames go on this layer of the first spread, which gives them a valid parent without
        // touching the fixture's own frames.
        layer_ = DocumentBuilder(db_).SpreadLayer(f_.spread1);
    }
    // Host objects go before the host does.
    void TearDown() override {
        utils_.reset();
        LayoutFixture::TearDown();
    }

    // A graphic frame of the bounds with a picture of w x h points at its top-left corner.
    std::pair<UID, UID> FrameWithPicture(const PMRect& frame, int32_t w, int32_t h) {
        DocumentBuilder b(db_);
        const UID f = b.AddFrame(layer_, frame, DocumentBuilder::FrameKind::kGraphic);
        return {f, b.AddImage(f, w, h)};
    }
    // The picture's box in its frame's coordinates.
    PMRect Box(UID picture) const {
        // TransformBounds gives the upright box around the transformed corners, so a rotated
        // picture is measured by the space it covers and not by its own sides.
        return Get<ITransform>(picture)->GetInnerToParentMatrix().TransformBounds(Get<IGeometry>(picture)->GetInnerBounds());
    }

    InterfacePtr<IFrameFittingUtils> utils_;
    UID layer_;
};

// Fitted edges come from divisions and products of doubles, so they are compared within a
// millionth of a point instead of exactly.
void ExpectRect(const PMRect& got, const PMRect& want) {
    EXPECT_NEAR(got.left, want.left, 1e-6);
    EXPECT_NEAR(got.top, want.top, 1e-6);
    EXPECT_NEAR(got.right, want.right, 1e-6);
    EXPECT_NEAR(got.bottom, want.bottom, 1e-6);
}

TEST_F(FrameFittingTest, OptionsReadAsDefaultsUntilWrittenAndTheAttributesMirrorThem) {
    // The outputs start with values that differ from the defaults, so reading zeros and false
    // proves that the call wrote them.
    PMRect crops(9, 9, 9, 9);
    int32_t point = 9, fitting = 9;
    bool autoFit = true;
    ASSERT_TRUE(utils_->GetFittingOptions(List({f_.imageFrame}), &crops, &point, &fitting, &autoFit));
    EXPECT_EQ(crops, PMRect(0, 0, 0, 0));
    EXPECT_EQ(point, 0);
    EXPECT_EQ(fitting, 0);
    EXPECT_FALSE(autoFit);

    const std::string before = Dump();
    // Written through the picture but read back from the frame below, which shows that both lead
    // to the same stored options.
    ASSERT_EQ(utils_->SetFittingOptions(List({f_.image}), PMRect(1, 2, 3, 4), 4, 2, true, 1), kSuccess);
    // A picture stands for its frame, and null outputs are skipped.
    ASSERT_TRUE(utils_->GetFittingOptions(List({f_.image}), nullptr, nullptr, &fitting, nullptr));
    ASSERT_TRUE(utils_->GetFittingOptions(List({f_.imageFrame}), &crops, &point, &fitting, &autoFit));
    EXPECT_EQ(crops, PMRect(1, 2, 3, 4));
    EXPECT_EQ(point, 4);
    EXPECT_EQ(fitting, 2);
    EXPECT_TRUE(autoFit);
    GraphicAttrValue v;
    // The fitting code is an ordinary graphic attribute on the frame. The picture must not get a
    // copy, or the two could disagree.
    ASSERT_TRUE(Get<IGraphicAttributes>(f_.imageFrame)->GetAttribute(kFittingAttr, &v));
    EXPECT_EQ(v.first, 2);
    EXPECT_FALSE(Get<IGraphicAttributes>(f_.image)->HasAttribute(kFittingAttr));
    EXPECT_NE(Dump().find("attrs={fitting=2,fitpoint=4,cropleft=1.000,croptop=2.000,cropright=3.000,"
                          "cropbottom=4.000,autofit=1}"),
              std::string::npos);

    // Written through an undoable step of its own.
    ASSERT_EQ(UndoNames(db_).size(), 1u);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);

    // A page and a group have no fitting options to read, and an empty list has no first item to
    // read from.
    EXPECT_FALSE(utils_->GetFittingOptions(List({f_.page1}), &crops, &point, &fitting, &autoFit));
    EXPECT_FALSE(utils_->GetFittingOptions(List({f_.groupOfThree}), &crops, &point, &fitting, &autoFit));
    EXPECT_FALSE(utils_->GetFittingOptions(UIDList(db_), &crops, &point, &fitting, &autoFit));
}

TEST_F(FrameFittingTest, OptionsOutOfRangeAreRefusedWithNothingChanged) {
    const std::string before = Dump();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The codes run from 0 to 3 and the reference points from 0 to 8, so 4, -1 and 9 are the
    // nearest values outside.
    EXPECT_EQ(Taken(utils_->SetFittingOptions(List({f_.imageFrame}), PMRect(), 0, 4, false, 1)), kFailure);
    EXPECT_EQ(Taken(utils_->SetFittingOptions(List({f_.imageFrame}), PMRect(), 0, -1, false, 1)), kFailure);
    EXPECT_EQ(Taken(utils_->SetFittingOptions(List({f_.imageFrame}), PMRect(), 9, 1, false, 1)), kFailure);
    EXPECT_EQ(Taken(utils_->SetFittingOptions(List({f_.imageFrame}), PMRect(nan, 0, 0, 0), 0, 1, false, 1)), kFailure);
    EXPECT_EQ(Taken(utils_->SetFittingOptions(List({f_.page1}), PMRect(), 0, 1, false, 1)), kFailure);
    EXPECT_EQ(Dump(), before);
}

TEST_F(FrameFittingTest, ApplyingFitsEachPictureByItsFramesCodeAndReferencePoint) {
    const double L = 1000, T = 100;  // on the pasteboard, clear of the fixture's items
    struct Case {
        const char* what;
        int32_t w, h;
        double fw, fh;
        int32_t fitting, point;
        PMRect want;  // relative to the frame's top-left corner
    };
    // A 1000 x 500 picture in a 100 x 100 frame fits at the smaller scale, 0.1, giving 100 x 50
    // with 50 to spare, so centred it starts at 25. Filling takes the larger scale, 0.2, giving
    // 200 x 100, and centring puts the surplus at -50 and 150. The points count a 3 x 3 grid row
    // by row: 0 is top-left, 4 the centre, 8 bottom-right.
    const Case cases[] = {
        {"none", 1000, 500, 100, 100, 0, 4, PMRect(0, 0, 1000, 500)},
        {"fit proportionally, centre", 1000, 500, 100, 100, 1, 4, PMRect(0, 25, 100, 75)},
        {"fill proportionally, centre", 1000, 500, 100, 100, 2, 4, PMRect(-50, 0, 150, 100)},
        {"fit to frame", 1000, 500, 100, 100, 3, 4, PMRect(0, 0, 100, 100)},
        {"fit proportionally, top-left", 1000, 500, 100, 100, 1, 0, PMRect(0, 0, 100, 50)},
        {"fit proportionally, bottom-right", 1000, 500, 100, 100, 1, 8, PMRect(0, 50, 100, 100)},
        {"fill proportionally, right centre", 1000, 500, 100, 100, 2, 5, PMRect(-100, 0, 100, 100)},
        {"fill proportionally, bottom centre", 500, 1000, 100, 100, 2, 7, PMRect(0, -100, 100, 100)},
        {"a small picture grows", 10, 10, 1000, 1000, 1, 4, PMRect(0, 0, 1000, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [frame, picture] = FrameWithPicture(PMRect(L, T, L + c.fw, T + c.fh), c.w, c.h);
        // The code and point are set on the frame while the picture is the item passed in, so the
        // fit has to look them up on the picture's parent.
        DocumentBuilder(db_).SetFitting(frame, c.fitting, c.point);
        ASSERT_EQ(utils_->ApplyFitting(List({picture}), 0), kSuccess);
        ExpectRect(Box(picture), PMRect(L + c.want.left, T + c.want.top, L + c.want.right, T + c.want.bottom));
    }
}

TEST_F(FrameFittingTest, FitContentProportionallyCentresAndIsUndone) {
    // Both sides scale by 0.2 here, so the picture covers the frame exactly. No fitting code is
    // set on the frame, because this command does not depend on one.
    const auto [frame, picture] = FrameWithPicture(PMRect(0, 0, 200, 100), 1000, 500);
    const std::string before = Dump();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kFitContentPropCmdBoss));
    cmd->SetItemList(List({picture}));
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    ExpectRect(Box(picture), PMRect(0, 0, 200, 100));
    // The frame as item fits its picture too; a rotated picture fits by its box.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    // A quarter turn makes the box 500 wide and 1000 high. The height limits the scale to 0.1,
    // giving 50 x 100, and centring in a width of 200 puts it from 75 to 125.
    DocumentBuilder(db_).SetMatrix(picture, PMMatrix::Rotation(90));
    InterfacePtr<ICommand> again(CmdUtils::CreateCommand(kFitContentPropCmdBoss));
    again->SetItemList(List({frame}));
    ASSERT_EQ(ProcessCommand(again), kSuccess);
    ExpectRect(Box(picture), PMRect(75, 0, 125, 100));
}

TEST_F(FrameFittingTest, ThinPicturesAndEmptyFramesAreLeftAloneAndBadItemsRefused) {
    DocumentBuilder b(db_);
    const UID frame = b.AddFrame(layer_, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
    // With a width of 0 there is no horizontal scale that could bring the picture to the frame's
    // width.
    const UID thin = b.AddOtherGraphic(frame, PMRect(0, 0, 0, 40));
    // A real fitting code is set so that the picture stays put because it is thin, and not because
    // the frame asks for no fitting.
    b.SetFitting(frame, 1, 4);
    b.SetLocked(f_.pasteboardFrame, true);
    const std::string before = Dump();
    // Having nothing to fit counts as success, so one thin picture or empty frame does not spoil a
    // larger selection.
    EXPECT_EQ(utils_->ApplyFitting(List({thin, f_.emptyGraphicFrame, f_.unassignedFrame}), 0), kSuccess);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Taken(utils_->ApplyFitting(List({f_.page1}), 0)), kFailure);
    EXPECT_EQ(Taken(utils_->ApplyFitting(List({f_.pasteboardFrame}), 0)), kFailure);
    EXPECT_EQ(Taken(utils_->ApplyFitting(List({UID(99999)}), 0)), kFailure);
    EXPECT_EQ(Taken(utils_->ApplyFitting(UIDList(db_), 0)), kFailure);
    EXPECT_EQ(Dump(), before);
}

// The calculation is a free function and needs no document, so it is tested without the fixture.
TEST(FitPictureMatrix, RefusesCodesAndPointsOutOfRangeAndThinBoxes) {
    PMMatrix m;
    const PMRect frame(0, 0, 100, 100), picture(0, 0, 50, 50);
    // Code 0 yields no matrix here, although ApplyFitting succeeds for a frame with that code and
    // leaves its picture as it is.
    EXPECT_FALSE(FitPictureMatrix(PMMatrix(), picture, frame, 0, 4, &m));
    EXPECT_FALSE(FitPictureMatrix(PMMatrix(), picture, frame, 4, 4, &m));
    EXPECT_FALSE(FitPictureMatrix(PMMatrix(), picture, frame, 1, 9, &m));
    EXPECT_FALSE(FitPictureMatrix(PMMatrix(), picture, frame, 1, -1, &m));
    // A height of 1e-9 is refused as well as a true zero, since scaling by its inverse would give
    // enormous numbers.
    EXPECT_FALSE(FitPictureMatrix(PMMatrix(), PMRect(0, 0, 50, 1e-9), frame, 1, 4, &m));
    EXPECT_FALSE(FitPictureMatrix(PMMatrix(), picture, PMRect(0, 0, 0, 100), 3, 4, &m));
    // The 50 x 50 picture doubles to 100 x 100, which is the whole frame, so the centre point
    // leaves nothing to shift.
    ASSERT_TRUE(FitPictureMatrix(PMMatrix(), picture, frame, 1, 4, &m));
    EXPECT_EQ(m.TransformBounds(picture), frame);
}

}  // namespace
