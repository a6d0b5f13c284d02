// Page-item snapshots: gathering angles, strokes, styles and wrap; applying styles (made with
// their groups when missing), attributes, transforms and wrap; frames made from snapshots;
// round trips, undo, first failures and refused input.
#include "framework/document/page_item_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "host/core/error_utils.h"
#include "host/layout/frame_fitting.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/text_wrap.h"
#include "host/testing/command_recorder.h"
#include "host/testing/text_builder.h"
#include "host/text/object_styles.h"
#include "fuzz/snapshot_bytes.h"
#include "tests/framework/document/document_fixture.h"
#include "host/testing/fuzz_seeds.h"

namespace {

// Builds frames in a document, gathers them into snapshots and applies snapshots to other frames,
// checking both directions against the host's own attributes, matrices and wrap settings. Gather
// reads an item into plain fields; Apply writes the set fields back through host commands and
// returns 0 or an error code, with the global error cleared. A field left unset, as with this
// value, leaves the item's own setting alone. The text and picture snapshots add their own fields
// to the shared ones. Injected command failures and out-of-range fields test the error paths, and
// the last test turns gathered snapshots into fuzz seeds.
constexpr double kUnset = kZuUnset;

class PageItemInfoTest : public DocumentFixture {
protected:
    void SetUp() override {
        DocumentFixture::SetUp();
        // Has to follow the base set-up, which provides the document and the spread this looks up.
        layer_ = DocumentBuilder(db_).SpreadLayer(f_.spread1);
    }
    // The default is 100 wide and 50 high; tests that don't care about the geometry use it, and
    // each call makes a new frame.
    UID Frame(const PMRect& r = PMRect(10, 20, 110, 70)) { return DocumentBuilder(db_).AddFrame(layer_, r); }
    // False both for an item without graphic attributes and for an attribute that is not set. Some
    // tests rely on false to show that Apply wrote nothing.
    bool Attr(UID uid, ClassID id, GraphicAttrValue* v) const {
        InterfacePtr<IGraphicAttributes> a(db_, uid);
        return a && a->GetAttribute(id, v);
    }
    // Gives 0xFFFFFFFF when the attribute is missing, to keep that apart from ClassID(0), the
    // value an arrowhead has once it is removed.
    ClassID ArrowHead(UID uid, ClassID id) const {
        GraphicAttrValue v;
        return Attr(uid, id, &v) ? ClassID(static_cast<uint32_t>(v.first)) : ClassID(0xFFFFFFFF);
    }
    // Gathers through the shared class, so settings that belong to picture or text snapshots are
    // not in the result.
    ZuPageItemInfo Gathered(UID uid) const {
        ZuPageItemInfo info;
        info.Gather(Item(uid));
        return info;
    }
    // Colour attributes store the swatch's UID as an integer, hence the casts wherever this is
    // used.
    UID Black() const { return doc_->GetBuiltInSwatch(2); }
    // Gathers a snapshot of the class into the writer; the fields that form reads back, written again.
    template <class Info>
    std::string RoundTrip(UID uid, snapshot_bytes::Writer& w) const {
        Info info;
        info.Gather(Item(uid));
        // The writer may already hold bytes, such as the two header bytes of a seed; reading must
        // start after them.
        const std::size_t from = w.out.size();
        snapshot_bytes::Fields(w, info);
        Info read;
        // Reads directly from the writer's buffer, so nothing may be appended to w while r is in
        // use.
        snapshot_bytes::Reader r(reinterpret_cast<const uint8_t*>(w.out.data()) + from, w.out.size() - from);
        snapshot_bytes::Fields(r, read);
        snapshot_bytes::Writer again;
        // Writing the fields again lets the caller compare bytes, which covers whatever the form
        // carries without needing an equality for the snapshot classes.
        snapshot_bytes::Fields(again, read);
        return again.out;
    }

    // The layer of the first spread, where the tests put their items; set anew for each test's
    // document.
    UID layer_;
};

TEST_F(PageItemInfoTest, RotationAndSkewAreTheHostAnglesNegatedAndFolded) {
    struct Case {
        double hostRotation;
        double recorded;
    };
    // The recorded angle is the host's negated. Negating 180 gives -180, which is folded back to
    // 180, so a half turn has one form only.
    for (const Case& c : {Case{90, -90}, Case{-90, 90}, Case{180, 180}, Case{0, 0}, Case{30, -30}}) {
        const UID frame = Frame();
        DocumentBuilder(db_).SetMatrix(frame, PMMatrix::Rotation(c.hostRotation));
        const ZuPageItemInfo info = Gathered(frame);
        EXPECT_NEAR(info.rotation, c.recorded, 1e-9) << c.hostRotation;
        // A rotation, the half turn included, must not be mistaken for a mirroring, although 180
        // degrees also turns both axes around.
        EXPECT_EQ(info.flippedHorizontally, 0);
    }
    const UID mirrored = Frame();
    // A negative vertical scale with a positive horizontal one is what counts as a vertical flip.
    DocumentBuilder(db_).SetMatrix(mirrored, PMMatrix::Scaling(1, -1));
    EXPECT_EQ(Gathered(mirrored).flippedVertically, 1);
}

TEST_F(PageItemInfoTest, AZeroWeightStrokeKeepsTheFramesStroke) {
    const UID frame = Frame();
    DocumentBuilder b(db_);
    ASSERT_TRUE(b.SetGraphicAttribute(frame, kStrokeTintAttr, GraphicAttrValue::Real(40)));
    ASSERT_TRUE(b.SetGraphicAttribute(frame, kStrokeAlignmentAttr, GraphicAttrValue::Int(1)));
    ZuPageItemInfo info;
    // A weight of 0 is itself written, but it makes Apply pass over the tint, alignment and colour
    // set below.
    info.strokeWeight = 0;
    info.strokeTint = 0.9;
    info.strokeAlignment = 2;
    info.strokeColor.SetIndex(2);
    ASSERT_EQ(info.Apply(Item(frame)), 0);
    GraphicAttrValue v;
    ASSERT_TRUE(Attr(frame, kStrokeWeightAttr, &v));
    EXPECT_EQ(v.real, 0);
    ASSERT_TRUE(Attr(frame, kStrokeTintAttr, &v));
    // Still the 40 set above. Host tints are percentages while snapshot tints are fractions, so
    // the 0.9 is not on the same scale.
    EXPECT_EQ(v.real, 40);
    ASSERT_TRUE(Attr(frame, kStrokeAlignmentAttr, &v));
    EXPECT_EQ(v.first, 1);
    // The frame never had a stroke colour, so finding none proves that Apply did not add one.
    EXPECT_FALSE(Attr(frame, kStrokeColorAttr, &v));
}

TEST_F(PageItemInfoTest, ANamedStyleInAMissingGroupIsMadeBasedOnTheDefaultAndApplied) {
    const UID frame = Frame();
    ZuImageItemInfo info;
    // U+E00B separates the levels of a style path: here the group is Boxes and the style in it is
    // Photo. Neither exists yet, so Apply has to make both.
    info.objectStyleName = u"Boxes\uE00BPhoto";
    ASSERT_EQ(info.Apply(Item(frame)), 0);
    const UID style = ObjectStyles::FindByPath(db_, PMString(u"Boxes\uE00BPhoto"));
    ASSERT_NE(style, kInvalidUID);
    InterfacePtr<IStyleTree> tree(TextStyles::QueryTree(db_, kObjectStyleKind));
    EXPECT_EQ(InterfacePtr<ITextStyle>(db_, style)->GetBasedOn(), tree->GetDefaultStyleUID()) << "picture frames: op 6";
    EXPECT_EQ(Get<IAppliedObjectStyle>(frame)->GetStyle(), style);
    const ZuPageItemInfo again = Gathered(frame);
    // The name comes back with its group, so a gathered name can be applied again as it is.
    EXPECT_EQ(again.objectStyleName, info.objectStyleName);
    // Applying again finds the style and makes nothing more.
    const std::string dump = Dump();
    ASSERT_EQ(info.Apply(Item(Frame())), 0);
    // A second style under the same path would have another UID, or would leave the lookup
    // pointing elsewhere.
    EXPECT_EQ(ObjectStyles::FindByPath(db_, PMString(u"Boxes\uE00BPhoto")), style);
}

TEST_F(PageItemInfoTest, AFrameCarryingItsStylesFillGathersNoFill) {
    TextBuilder t(db_);
    // The category list says what the style controls. It names the fill only, so the stroke weight
    // set on the frame below is still gathered.
    const UID style = t.ObjectStyle("Filled", kInvalidUID, {kFillCategory});
    t.SetObjectStyleAttribute(style, kFillColorAttr, 0, static_cast<int32_t>(Black().Get()));
    const UID frame = Frame();
    t.SetAppliedObjectStyle(frame, style);
    // The frame's own fill is the very swatch the style gives it, so recording it would repeat
    // what the style name already says.
    ASSERT_TRUE(DocumentBuilder(db_).SetGraphicAttribute(frame, kFillColorAttr, GraphicAttrValue::Int(static_cast<int32_t>(Black().Get()))));
    ASSERT_TRUE(DocumentBuilder(db_).SetGraphicAttribute(frame, kStrokeWeightAttr, GraphicAttrValue::Real(3)));
    const ZuPageItemInfo info = Gathered(frame);
    EXPECT_EQ(info.objectStyleName, u"Filled");
    EXPECT_EQ(info.fillColor.kind, ZuColorSpec::kNone);
    EXPECT_EQ(info.strokeWeight, 3) << "the style does not control stroke";
    // Without the style the fill is gathered.
    t.SetAppliedObjectStyle(frame, kInvalidUID);
    const ZuPageItemInfo plain = Gathered(frame);
    EXPECT_EQ(plain.objectStyleName, u"[Graphics Frame]") << "the default style stands in";
    // The same fill attribute is now gathered as a swatch index, which shows that it was the style
    // that held it back before.
    EXPECT_EQ(plain.fillColor.kind, ZuColorSpec::kIndex);
}

TEST_F(PageItemInfoTest, AnEmptyLineStartRemovesTheArrowheadOfALineOnly) {
    DocumentBuilder b(db_);
    const UID line = b.AddLine(layer_, PMPoint(0, 0), PMPoint(100, 0));
    const UID rect = Frame();
    // Both items start with the same arrowhead, so the different outcome below can come only from
    // their shapes.
    for (UID uid : {line, rect})
        ASSERT_TRUE(b.SetGraphicAttribute(uid, kLineStartAttr, GraphicAttrValue::Int(static_cast<int32_t>(kTriangleArrowHeadBoss.Get()))));
    ZuPageItemInfo info = Gathered(line);
    EXPECT_EQ(info.shape, ZuBasePageItemInfo::kLineShape);
    // Tells that the snapshot states a line start at all; with it set, an empty name means
    // "remove" rather than "leave alone".
    EXPECT_EQ(info.lineStartSet, 1);
    EXPECT_EQ(std::u16string(info.lineStart.View()), u"Triangle");
    info.lineStart.Clear();
    ZuPageItemInfo rectInfo = Gathered(rect);
    // Set by hand so that the rectangle's snapshot asks for the same removal as the line's.
    rectInfo.lineStartSet = 1;
    rectInfo.lineStart.Clear();
    ASSERT_EQ(info.Apply(Item(line)), 0);
    ASSERT_EQ(rectInfo.Apply(Item(rect)), 0);
    // The attribute is still present with the value 0; a missing one would read 0xFFFFFFFF through
    // the helper.
    EXPECT_EQ(ArrowHead(line, kLineStartAttr), ClassID(0));
    EXPECT_EQ(ArrowHead(rect, kLineStartAttr), kTriangleArrowHeadBoss);
    // A name no provider has changes nothing.
    info.lineStart.Set(u"Feather", 7);
    // The start was removed above, so a head is put back first; otherwise an ignored name and a
    // second removal would look the same.
    ASSERT_TRUE(b.SetGraphicAttribute(line, kLineStartAttr, GraphicAttrValue::Int(static_cast<int32_t>(kBarArrowHeadBoss.Get()))));
    ASSERT_EQ(info.Apply(Item(line)), 0);
    EXPECT_EQ(ArrowHead(line, kLineStartAttr), kBarArrowHeadBoss);
}

TEST_F(PageItemInfoTest, ApplyPutsAHostScaledFrameAtFullSizeWithItsAngles) {
    const UID frame = Frame(PMRect(0, 0, 100, 50));
    // The scale of 2 by -3 carries two facts: the size factors, which Apply takes out, and the
    // vertical flip in the minus sign, which it keeps.
    DocumentBuilder(db_).SetMatrix(frame, PMMatrix::Scaling(2, -3) * PMMatrix::Translation(40, 40));
    ZuPageItemInfo info = Gathered(frame);
    EXPECT_EQ(info.flippedVertically, 1);
    info.rotation = -30;  // a host rotation of 30
    // Leaves the skew out, so the matrix Apply builds comes from the rotation and the flip.
    info.skew = kUnset;
    ASSERT_EQ(info.Apply(Item(frame)), 0);
    const PMMatrix m = Get<ITransform>(frame)->GetInnerToParentMatrix();
    // Magnitudes are compared because a flipped axis has a negative scale; the sign is checked
    // separately below.
    EXPECT_NEAR(std::fabs(Get<ITransform>(frame)->GetXScale()), 1, 1e-9);
    EXPECT_NEAR(std::fabs(Get<ITransform>(frame)->GetYScale()), 1, 1e-9);
    EXPECT_LT(Get<ITransform>(frame)->GetYScale(), 0) << "the flip is kept";
    const ZuPageItemInfo again = Gathered(frame);
    EXPECT_NEAR(again.rotation, -30, 1e-6) << m.GetRotationAngle();
    EXPECT_EQ(again.flippedVertically, 1);
}

TEST_F(PageItemInfoTest, FramesMadeFromSnapshotsGatherTheirFieldsBack) {
    struct Case {
        const char* what;
        int32_t kind, shape;
        // Sides in the order left, top, right, bottom.
        ZuBounds bounds;
    };
    const Case cases[] = {
        {"line", ZuBasePageItemInfo::kFrameInfo, ZuBasePageItemInfo::kLineShape, {10, 10, 200, 60}},
        {"rectangle", ZuBasePageItemInfo::kFrameInfo, ZuBasePageItemInfo::kFrameShape, {10, 10, 200, 60}},
        {"oval", ZuBasePageItemInfo::kPictureFrameInfo, ZuBasePageItemInfo::kOtherPathShape, {20, 30, 120, 90}},
        {"corner frame", ZuBasePageItemInfo::kFrameInfo, ZuBasePageItemInfo::kCornerShapeB, {5, 5, 60, 60}},
        {"text frame", ZuBasePageItemInfo::kTextFrameInfo, ZuBasePageItemInfo::kFrameShape, {30, 40, 230, 140}},
        {"oval text frame", ZuBasePageItemInfo::kTextFrameInfo, ZuBasePageItemInfo::kOtherPathShape, {30, 40, 130, 90}},
    };
    for (const Case& c : cases) {
        ZuPageItemInfo info;
        info.frameKind = c.kind;
        info.shape = c.shape;
        info.bounds = c.bounds;
        info.strokeWeight = 2;
        info.fillTint = 0.5;
        // Only the corner frame states a size, 8. For the other shapes the field stays unset, and
        // the gathered snapshot must report it as unset too.
        info.cornerSize = c.shape == ZuBasePageItemInfo::kCornerShapeB ? 8 : kUnset;
        // Unlike Apply, this places the item: the bounds of the snapshot become those of the new
        // frame.
        const ZuPageItem made = ZuPageItem::CreateFrame(doc_.get(), info);
        // ASSERT, since gathering from an item that was not made would only add misleading
        // failures.
        ASSERT_NE(made.GetUID(), kInvalidUID) << c.what;
        const ZuPageItemInfo got = Gathered(made.GetUID());
        EXPECT_EQ(got.shape, c.shape) << c.what;
        EXPECT_NEAR(got.bounds.left, c.bounds.left, 1e-6) << c.what;
        EXPECT_NEAR(got.bounds.top, c.bounds.top, 1e-6) << c.what;
        EXPECT_NEAR(got.bounds.right, c.bounds.right, 1e-6) << c.what;
        EXPECT_NEAR(got.bounds.bottom, c.bounds.bottom, 1e-6) << c.what;
        EXPECT_EQ(got.strokeWeight, 2) << c.what;
        EXPECT_EQ(got.fillTint, 0.5) << c.what;
        EXPECT_EQ(got.cornerSize, info.cornerSize) << c.what;
    }
}

TEST_F(PageItemInfoTest, AGatheredSnapshotAppliedToAFreshFrameGathersTheSame) {
    DocumentBuilder b(db_);
    const UID source = Frame(PMRect(0, 0, 80, 40));
    ASSERT_TRUE(b.SetGraphicAttribute(source, kStrokeWeightAttr, GraphicAttrValue::Real(4)));
    // The host's -1 is a special value and not a percentage; the snapshot records it as the full
    // tint, 1.
    ASSERT_TRUE(b.SetGraphicAttribute(source, kStrokeTintAttr, GraphicAttrValue::Real(-1)));
    ASSERT_TRUE(b.SetGraphicAttribute(source, kFillColorAttr, GraphicAttrValue::Int(static_cast<int32_t>(Black().Get()))));
    ASSERT_TRUE(b.SetGraphicAttribute(source, kEndCapAttr, GraphicAttrValue::Int(2)));
    ASSERT_TRUE(b.SetGraphicAttribute(source, kGraphicFlagAttr, GraphicAttrValue::Int(1)));
    TextWrapSettings wrap;
    // Host mode 3 is wrap kind 1 in the snapshot, as checked below.
    wrap.mode = 3;
    wrap.side = 2;
    // The host's second offset is the left one and its third the bottom one, so 2 and 3 must turn
    // up there in the snapshot; four different values expose a mix-up.
    wrap.offsets = {1, 2, 3, 4};
    ASSERT_TRUE(b.SetTextWrap(source, wrap));
    b.SetMatrix(source, PMMatrix::Rotation(45) * PMMatrix::Translation(100, 100));
    const ZuPageItemInfo first = Gathered(source);
    EXPECT_EQ(first.strokeTint, 1) << "-1 reads as 100 percent";
    EXPECT_EQ(first.textWrap.wrapKind, 1);
    EXPECT_EQ(first.textWrap.offsets.left, 2);
    EXPECT_EQ(first.textWrap.offsets.bottom, 3);

    // Made to the same size but without any of the attributes, so whatever the second snapshot
    // holds of them came from Apply.
    const UID target = Frame(PMRect(0, 0, 80, 40));
    ASSERT_EQ(first.Apply(Item(target)), 0);
    ZuPageItemInfo second = Gathered(target);
    second.bounds = first.bounds;  // Apply does not place frames
    // Compared with a tolerance because the angle has been through a matrix and back; the other
    // fields are copied and must match exactly.
    EXPECT_NEAR(second.rotation, first.rotation, 1e-9);
    second.rotation = first.rotation;
    EXPECT_EQ(second.strokeWeight, first.strokeWeight);
    EXPECT_EQ(second.strokeTint, first.strokeTint);
    EXPECT_TRUE(second.fillColor.Equals(first.fillColor));
    EXPECT_EQ(second.endCap, first.endCap);
    EXPECT_EQ(second.flag28280Set, 1);
    EXPECT_EQ(second.textWrap.wrapKind, first.textWrap.wrapKind);
    EXPECT_EQ(second.textWrap.wrapSide, first.textWrap.wrapSide);
    EXPECT_EQ(second.textWrap.offsets.right, first.textWrap.offsets.right);
}

TEST_F(PageItemInfoTest, AnApplyInsideASequenceUndoesToTheDumpBefore) {
    const UID frame = Frame();
    const std::string before = Dump();
    ZuPageItemInfo info;
    info.objectStyleName = u"G\uE00BS";
    info.strokeWeight = 5;
    info.rotation = 20;
    info.textWrap.wrapKind = 2;
    info.textWrap.offsets.top = 6;
    // Apply runs several commands, for the style, the attributes, the transform and the wrap. The
    // sequence joins them into one undo step, so the single Undo below takes back all of it,
    // including the group and style that were made.
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(info.Apply(Item(frame)), 0);
    ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
    // Guards against a pass for nothing: had Apply changed nothing, the comparison after the undo
    // would hold anyway.
    EXPECT_NE(Dump(), before);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
}

// Apply used to report only its last wrap call: every failing step now shows.
TEST_F(PageItemInfoTest, ApplyReportsTheFirstFailureOfItsSteps) {
    const ErrorCode injected{0x1234};
    struct Case {
        const char* what;
        ClassID failing;
    };
    for (const Case& c : {Case{"style application", kApplyObjectStyleCmdBoss}, Case{"style creation", kNewObjectStyleCmdBoss},
                          Case{"attributes", kApplyGraphicAttrCmdBoss}, Case{"transform", kSetMatrixCmdBoss},
                          Case{"wrap", kTextWrapCmdBoss}}) {
        const UID frame = Frame();
        ZuPageItemInfo info;
        std::u16string style = u"Style ?";
        // The style must not exist yet, or no creation command would run for the fault to hit. The
        // last character becomes a letter from A to T chosen by the command's class: a remainder
        // of 3 gives "Style D".
        style.back() = static_cast<char16_t>(u'A' + c.failing.Get() % 20);
        // The four fields set here make each of the five commands necessary, so every case has its
        // command to fail.
        info.objectStyleName = style;
        info.strokeWeight = 2;
        info.rotation = 15;
        info.textWrap.wrapKind = 1;
        CommandFaultInjector faults;
        // Only the next command of this class fails; commands of other classes run normally.
        faults.FailNext(c.failing, injected);
        EXPECT_EQ(info.Apply(Item(frame)), static_cast<int32_t>(injected.Get())) << c.what;
        // Exactly one injection shows that the command was really issued and that the returned
        // code stems from it.
        EXPECT_EQ(faults.Injected(), 1) << c.what;
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << c.what << ": errors are cleared";
        // The steps after the failure still ran.
        GraphicAttrValue v;
        // The failed command is the one that would have written the weight, so that case is left
        // out; the wrap check below leaves out its own case likewise.
        if (c.failing != kApplyGraphicAttrCmdBoss) {
            EXPECT_TRUE(Attr(frame, kStrokeWeightAttr, &v)) << c.what;
        }
        if (c.failing != kTextWrapCmdBoss) {
            // Wrap kind 1 arrives as host mode 3.
            EXPECT_EQ(Get<ITextWrap>(frame)->GetMode(), 3) << c.what;
        }
    }
    // Nothing to change in the transform is no failure.
    const UID frame = Frame();
    // A snapshot with no field set asks for no change at all and must still return 0.
    ZuPageItemInfo nothing;
    EXPECT_EQ(nothing.Apply(Item(frame)), 0);
}

TEST_F(PageItemInfoTest, AWrapErrorSkipsThePicturePart) {
    const UID frame = DocumentBuilder(db_).AddFrame(layer_, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
    DocumentBuilder(db_).AddImage(frame, 50, 50);
    ZuImageItemInfo info;
    info.textWrap.wrapKind = 2;
    // Belongs to the picture part, which comes after the shared fields; its attribute on the frame
    // therefore tells whether that part ran.
    info.autoFit = 1;
    CommandFaultInjector faults;
    faults.FailNext(kTextWrapCmdBoss, ErrorCode{0x77});
    // The code of the wrap command is returned unchanged, not replaced by a general one.
    EXPECT_EQ(info.Apply(Item(frame)), 0x77);
    GraphicAttrValue v;
    EXPECT_FALSE(Attr(frame, kAutoFitAttr, &v)) << "the picture part did not run";
}

TEST_F(PageItemInfoTest, PictureSettingsReportTheirFailuresAndAutoFitAloneRewritesTheOptions) {
    DocumentBuilder b(db_);
    const UID frame = b.AddFrame(layer_, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
    const UID picture = b.AddImage(frame, 50, 50);
    // Fitting 2 with reference point 4, the values that must survive the change of auto-fit below.
    ASSERT_TRUE(b.SetFitting(frame, 2, 4));
    b.SetMatrix(picture, PMMatrix::Rotation(350));
    ZuImageItemInfo gathered;
    gathered.Gather(Item(frame));
    // The same folding as for frames: 350 negated is -350, and a full turn added makes 10.
    EXPECT_NEAR(gathered.pictureRotation, 10, 1e-9) << "350 degrees are recorded as 10";
    EXPECT_EQ(gathered.fitting, 2);

    ZuImageItemInfo info;
    // The only field set. The host holds auto-fit together with the crops, point and fitting, so
    // the other options have to be carried over when it is written.
    info.autoFit = 1;
    ASSERT_EQ(info.Apply(Item(frame)), 0);
    PMRect crops;
    int32_t point = 0, fitting = 0;
    bool autoFit = false;
    InterfacePtr<IFrameFittingUtils> fit(static_cast<IFrameFittingUtils*>(UtilsBoss::QueryUtils(IFrameFittingUtils::kIID)));
    ASSERT_TRUE(fit->GetFittingOptions(UIDList(UIDRef(db_, frame)), &crops, &point, &fitting, &autoFit));
    EXPECT_TRUE(autoFit);
    // An unset fitting in the snapshot must not reset the frame's own.
    EXPECT_EQ(fitting, 2);
    EXPECT_EQ(point, 4);

    ZuImageItemInfo scaled;
    // Gives the picture part a reason to set a matrix; without a change the injected fault would
    // not be reached.
    scaled.pictureXScale = 0.5;
    CommandFaultInjector faults;
    faults.FailNext(kSetMatrixCmdBoss, ErrorCode{0x55});
    // Called directly rather than through Apply, so the code can come only from the picture part.
    EXPECT_EQ(scaled.ApplyPictureSettings(Item(frame)), 0x55) << "no longer always 0";
}

TEST_F(PageItemInfoTest, InsetsTakeTheFirstSetOneWhenAllSidesGetOne) {
    struct Case {
        const char* what;
        int32_t shape;
        double left, top, right, bottom;
        ZuBounds want;
    };
    // The insets the text frame is taken to have already; different on each side to show which of
    // them are kept.
    const ZuBounds current{1, 2, 3, 4};
    // An oval has one inset for all sides: the first one set, in the order left, top, right,
    // bottom, so 7 and 8 on right and bottom give 7 everywhere. A rectangle takes each side by
    // itself: only top at 9 turns 1, 2, 3, 4 into 1, 9, 3, 4. With none set the current insets
    // stay.
    const Case cases[] = {
        {"oval, only top", ZuBasePageItemInfo::kOtherPathShape, kUnset, 9, kUnset, kUnset, {9, 9, 9, 9}},
        {"rectangle, only top", ZuBasePageItemInfo::kFrameShape, kUnset, 9, kUnset, kUnset, {1, 9, 3, 4}},
        {"rectangle, equal", ZuBasePageItemInfo::kFrameShape, 5, 5, 5, 5, {5, 5, 5, 5}},
        {"oval, right and bottom", ZuBasePageItemInfo::kOtherPathShape, kUnset, kUnset, 7, 8, {7, 7, 7, 7}},
        {"oval, left first", ZuBasePageItemInfo::kOtherPathShape, 6, 9, kUnset, kUnset, {6, 6, 6, 6}},
        {"none", ZuBasePageItemInfo::kFrameShape, kUnset, kUnset, kUnset, kUnset, current},
    };
    for (const Case& c : cases) {
        ZuTextItemInfo info;
        info.shape = c.shape;
        info.leftInset = c.left;
        info.topInset = c.top;
        info.rightInset = c.right;
        info.bottomInset = c.bottom;
        // Only computes the result; no text frame is needed or changed.
        EXPECT_EQ(info.InsetsToApply(current), c.want) << c.what;
    }
}

TEST_F(PageItemInfoTest, FieldsThatDoNotFitAreRefusedAndReported) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // A std::function and not a function pointer, because some of the lambdas capture the NaN
        // and infinity above by reference.
        std::function<void(ZuImageItemInfo&)> fill;
    };
    // Each case spoils one field of an otherwise unset snapshot, so a refusal can be traced to
    // that field. Non-finite numbers and values outside an enumeration are both covered.
    const std::vector<Case> cases{
        {"stroke weight NaN", [&](ZuImageItemInfo& i) { i.strokeWeight = nan; }},
        {"fill tint infinite", [&](ZuImageItemInfo& i) { i.fillTint = inf; }},
        {"end cap 9", [](ZuImageItemInfo& i) { i.endCap = 9; }},
        {"stroke alignment 7", [](ZuImageItemInfo& i) { i.strokeAlignment = 7; }},
        {"rotation NaN", [&](ZuImageItemInfo& i) { i.rotation = nan; }},
        {"wrap side 9", [](ZuImageItemInfo& i) { i.textWrap.wrapSide = 9; }},
        {"wrap offset infinite", [&](ZuImageItemInfo& i) { i.textWrap.offsets.top = inf; }},
        {"fitting 12", [](ZuImageItemInfo& i) { i.fitting = 12; }},
        {"crop NaN", [&](ZuImageItemInfo& i) { i.cropLeft = nan; }},
        {"picture offset NaN", [&](ZuImageItemInfo& i) { i.pictureXOffset = nan; }},
        {"picture scale infinite", [&](ZuImageItemInfo& i) { i.pictureXScale = inf; }},
    };
    DocumentBuilder b(db_);
    for (const Case& c : cases) {
        // A graphic frame with an image, so that the fitting, crop, offset and scale cases have a
        // picture to act on.
        const UID frame = b.AddFrame(layer_, PMRect(0, 0, 100, 100), DocumentBuilder::FrameKind::kGraphic);
        b.AddImage(frame, 20, 20);
        ZuImageItemInfo info;
        c.fill(info);
        // Taken after the frame and image are built, so any difference later is Apply's doing.
        const std::string before = Dump();
        EXPECT_NE(info.Apply(Item(frame)), 0) << c.what;
        // A refused field must leave the whole document as it was, not just the attribute
        // concerned.
        EXPECT_EQ(Dump(), before) << c.what;
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << c.what;
    }
}

// The fuzz target's seeds are snapshots gathered from frames like its fixtures, in its byte
// form; the form reads back what it wrote.
TEST_F(PageItemInfoTest, FuzzSeedsAreGatheredSnapshotsInTheirByteForm) {
    DocumentBuilder b(db_);
    const UID rect = Frame(PMRect(10, 10, 110, 60));
    ASSERT_TRUE(b.SetGraphicAttribute(rect, kStrokeWeightAttr, GraphicAttrValue::Real(2)));
    ASSERT_TRUE(b.SetGraphicAttribute(rect, kFillColorAttr, GraphicAttrValue::Int(static_cast<int32_t>(Black().Get()))));
    b.SetMatrix(rect, PMMatrix::Rotation(20));
    const UID line = b.AddLine(layer_, PMPoint(0, 100), PMPoint(200, 150));
    ASSERT_TRUE(b.SetGraphicAttribute(line, kLineEndAttr, GraphicAttrValue::Int(static_cast<int32_t>(kCircleArrowHeadBoss.Get()))));
    const UID oval = b.AddOval(layer_, PMRect(20, 200, 120, 260));
    TextWrapSettings wrap;
    wrap.mode = 6;
    wrap.offsets = {3, 3, 3, 3};
    ASSERT_TRUE(b.SetTextWrap(oval, wrap));
    const UID picture = b.AddFrame(layer_, PMRect(200, 10, 300, 110), DocumentBuilder::FrameKind::kGraphic);
    // Scaled to half and moved by 5 each way, so the picture fields of this seed hold more than
    // default values.
    b.SetMatrix(b.AddImage(picture, 40, 30), PMMatrix::Scaling(0.5, 0.5) * PMMatrix::Translation(5, 5));
    ASSERT_TRUE(b.SetFitting(picture, 1, 4));
    const UID text = b.AddTextFrame(layer_, PMRect(300, 300, 400, 400));
    TextBuilder(db_).SetAppliedObjectStyle(text, TextBuilder(db_).ObjectStyle("Box", kInvalidUID, {kStrokeCategory}));

    struct Seed {
        const char* name;
        // The two header bytes of a seed: cls picks the snapshot class, 0 for the shared one, 1
        // for text and 2 for pictures; frame is a number of its own for each kind of item.
        uint8_t cls, frame;
        UID uid;
    };
    const Seed seeds[] = {{"rectangle", 0, 0, rect}, {"line", 0, 1, line}, {"oval", 0, 2, oval},
                          {"picture", 2, 3, picture}, {"text", 1, 4, text}};
    const std::filesystem::path dir = std::filesystem::path(VC_SOURCE_DIR) / "fuzz/corpus/snapshot_apply";
    for (const Seed& s : seeds) {
        // A new writer for each seed; the header goes in first, and RoundTrip appends the fields
        // after it.
        snapshot_bytes::Writer w;
        w.out.push_back(static_cast<char>(s.cls));
        w.out.push_back(static_cast<char>(s.frame));
        const std::string again = s.cls == 0   ? RoundTrip<ZuPageItemInfo>(s.uid, w)
                                  : s.cls == 1 ? RoundTrip<ZuTextItemInfo>(s.uid, w)
                                               : RoundTrip<ZuImageItemInfo>(s.uid, w);
        // The first two bytes are the header, which RoundTrip does not write again, so they are
        // cut off before comparing.
        EXPECT_EQ(again, w.out.substr(2)) << s.name;
        const std::string name = std::string(s.name) + ".bin";
        const std::filesystem::path written = Sandbox() / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the next call uses it.
        std::ofstream(written, std::ios::binary) << w.out;
        // The seed is written to the sandbox first and goes into the corpus only on request.
        // Otherwise the test asks just that the corpus file can be opened; it does not compare its
        // bytes.
        if (!UpdateFuzzSeedIfAsked(written, "snapshot_apply/" + name)) {
            std::ifstream in(dir / name, std::ios::binary);
            EXPECT_TRUE(in) << dir / name << ": run with VC_UPDATE_GOLDEN=1 to write the seeds";
        }
    }
}

}  // namespace
