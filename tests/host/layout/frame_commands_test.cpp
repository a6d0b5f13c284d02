// The new-text-frame command (its data, the parent rule for UID 0, refusals, undo) and the
// convert-shape command with the path utility's copy (not undoable; refusals).
#include "host/layout/frame_commands.h"

#include <gtest/gtest.h>

#include <limits>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

// Drives both commands through the boss interfaces a caller would use, against the fixture's
// document, and compares whole-document dumps to show that a refusal or an undo leaves no trace.
class FrameCommandsTest : public LayoutFixture {
protected:
    // Runs the new-frame command; the new frame, or kInvalidUID with the error cleared.
    UID NewTextFrame(UID parent, const PMPoint& a, const PMPoint& b, ClassID cls = kTextFrameClass,
                     int32_t columns = 1, double gutter = 12, ErrorCode* result = nullptr) {
        // All four interfaces sit on the one command object, so filling them in is what configures
        // the command. Nothing is created until ProcessCommand runs.
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
        InterfacePtr<INewPageItemData> data(cmd, INewPageItemData::kIID);
        InterfacePtr<INewFrameDocumentData> doc(cmd, INewFrameDocumentData::kIID);
        InterfacePtr<INewTextFrameData> text(cmd, INewTextFrameData::kIID);
        EXPECT_TRUE(cmd && data && doc && text);
        data->Set(db_, cls, 3, parent, a, b);
        InterfacePtr<IDocument> document(db_, Root());
        doc->SetDocument(document);
        text->SetFromPreferences(nullptr);
        // Called after SetFromPreferences so that the caller's count and gutter are the values the
        // command ends up with.
        text->SetColumns(columns, gutter);
        const ErrorCode r = ProcessCommand(cmd);
        if (result != nullptr) *result = r;
        // A failed run and a run that lists no item both give kInvalidUID. A test that must tell
        // them apart passes result.
        return r == kSuccess && !cmd->GetItemList()->empty() ? (*cmd->GetItemList())[0] : kInvalidUID;
    }
};

TEST_F(FrameCommandsTest, MakesATextFrameWithItsColumnsUnderTheParentRuleAndIsUndone) {
    const std::string before = Dump();
    // The corners come in right-to-left order on purpose: (300, 50) and (100, 150) must be sorted
    // into left 100, top 50, right 300, bottom 150.
    const UID frame = NewTextFrame(kInvalidUID, PMPoint(300, 50), PMPoint(100, 150), kTextFrameClass, 3, 6);
    ASSERT_NE(frame, kInvalidUID);
    InterfacePtr<IFrameData> data = Get<IFrameData>(frame);
    ASSERT_TRUE(data);
    InterfacePtr<ITextColumns> columns(data->QueryTextFrame());
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->GetColumnCount(), 3);
    EXPECT_EQ(columns->GetGutter(), 6);
    EXPECT_EQ(Bounds(frame, kInnerCoordinates), PMRect(100, 50, 300, 150));
    // UID 0: the first document layer's part of the first spread.
    EXPECT_EQ(Get<IHierarchy>(frame)->GetParentUID(), DocumentBuilder(db_).SpreadLayer(f_.spread1, f_.layer1));
    EXPECT_EQ(UndoNames(db_).size(), 1u);
    // One undo has to remove the frame together with everything made for it, since the dump must
    // match to the character.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);

    // Inside a group frame as parent.
    const UID inner = NewTextFrame(f_.textHolder, PMPoint(70, 190), PMPoint(90, 210));
    ASSERT_NE(inner, kInvalidUID);
    // A parent that is named is used as it stands, and the layer rule for UID 0 does not come into
    // play.
    EXPECT_EQ(Get<IHierarchy>(inner)->GetParentUID(), f_.textHolder);
}

TEST_F(FrameCommandsTest, RefusesOtherClassesBadPointsColumnsAndParents) {
    // Taken once and compared at the end, so a leftover from any of the refusals below would show.
    const std::string before = Dump();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ErrorCode r = kSuccess;
    // Only the class is wrong here. The points, columns and parent would do for a text frame.
    EXPECT_EQ(NewTextFrame(kInvalidUID, PMPoint(0, 0), PMPoint(10, 10), kSplineItemBoss, 1, 12, &r), kInvalidUID);
    EXPECT_EQ(r, kFailure);
    EXPECT_EQ(NewTextFrame(kInvalidUID, PMPoint(nan, 0), PMPoint(10, 10)), kInvalidUID);
    EXPECT_EQ(NewTextFrame(kInvalidUID, PMPoint(0, 0), PMPoint(10, inf)), kInvalidUID);
    // Both points have x = 0, so the frame would have a height of 10 but no width.
    EXPECT_EQ(NewTextFrame(kInvalidUID, PMPoint(0, 0), PMPoint(0, 10)), kInvalidUID);
    EXPECT_EQ(NewTextFrame(kInvalidUID, PMPoint(0, 0), PMPoint(10, 10), kTextFrameClass, 0), kInvalidUID);
    EXPECT_EQ(NewTextFrame(kInvalidUID, PMPoint(0, 0), PMPoint(10, 10), kTextFrameClass, 1, -1), kInvalidUID);
    EXPECT_EQ(NewTextFrame(kInvalidUID, PMPoint(0, 0), PMPoint(10, 10), kTextFrameClass, 1, nan), kInvalidUID);
    EXPECT_EQ(NewTextFrame(f_.page1, PMPoint(0, 0), PMPoint(10, 10)), kInvalidUID);
    EXPECT_EQ(NewTextFrame(Get<IHierarchy>(f_.backFrame)->GetParentUID(), PMPoint(0, 0), PMPoint(10, 10)),
              kInvalidUID);
    // The exact code for a parent that does not exist is left open, so the test asks only that it
    // is not success.
    EXPECT_EQ(NewTextFrame(UID(99999), PMPoint(0, 0), PMPoint(10, 10), kTextFrameClass, 1, 12, &r), kInvalidUID);
    EXPECT_NE(r, kSuccess);
    EXPECT_EQ(Dump(), before);
}

TEST_F(FrameCommandsTest, ConvertShapeMakesAFrameAnOvalOfItsCopiedPathAndJoinsTheStep) {
    InterfacePtr<IPathUtils> paths = Utils<IPathUtils>();
    const std::string before = Dump();
    // The conversion has no undo step of its own. The sequence gives it one to join, shared with
    // the creation of the frame.
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    const UID frame = NewTextFrame(kInvalidUID, PMPoint(100, 50), PMPoint(300, 150));
    ASSERT_NE(frame, kInvalidUID);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kConvertShapeCmdBoss));
    InterfacePtr<IPathGeometry> own(cmd, IPathGeometry::kIID);
    InterfacePtr<IConvertShapeData> shape(cmd, IConvertShapeData::kIID);
    ASSERT_TRUE(cmd && own && shape);
    EXPECT_FALSE(paths->CopyPaths(nullptr, own));
    // The command works from the path on its own geometry interface, so the frame's path has to be
    // copied there before it runs.
    ASSERT_TRUE(paths->CopyPaths(Get<IPathGeometry>(frame), own));
    shape->SetFirstOption(0);
    shape->SetSecondOption(0);
    shape->SetShape(kOvalPathKind);
    cmd->SetItemList(List({frame}));
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
    EXPECT_EQ(paths->GetPathKind(Get<IPathGeometry>(frame)), kOvalPathKind);
    // The oval fills the box of the copied rectangle, so the frame keeps its bounds of 100, 50,
    // 300, 150.
    EXPECT_EQ(Get<IPathGeometry>(frame)->GetPaths(), OvalPath(PMRect(100, 50, 300, 150)));
    EXPECT_EQ(UndoNames(db_).size(), 1u);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
}

TEST_F(FrameCommandsTest, ConvertShapeRefusesOtherShapesThinPathsAndBadItems) {
    // Locked before the dump is taken, so the lock belongs to the state that each refusal must
    // preserve.
    DocumentBuilder(db_).SetLocked(f_.pasteboardFrame, true);
    const std::string before = Dump();
    struct Case {
        const char* what;
        int32_t shape;
        PMPathList path;
        UID item;
    };
    const PMPathList box = RectanglePath(PMRect(0, 0, 50, 50));
    // Each row spoils one thing and keeps the rest usable. The flat path runs from (0, 0) to (50,
    // 0), so its box is 50 wide and 0 high.
    const Case cases[] = {
        {"a polygon", kPolygonPathKind, box, f_.unassignedFrame},
        {"no path", kOvalPathKind, {}, f_.unassignedFrame},
        {"a flat path", kOvalPathKind, LinePath({PMPoint(0, 0), PMPoint(50, 0)}), f_.unassignedFrame},
        {"a locked item", kOvalPathKind, box, f_.pasteboardFrame},
        {"an image", kOvalPathKind, box, f_.image},
        {"nothing there", kOvalPathKind, box, UID(99999)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kConvertShapeCmdBoss));
        InterfacePtr<IPathGeometry> own(cmd, IPathGeometry::kIID);
        InterfacePtr<IConvertShapeData> shape(cmd, IConvertShapeData::kIID);
        // The path is set directly rather than copied from the item, which allows paths that the
        // item itself does not have.
        own->SetPaths(c.path);
        shape->SetShape(c.shape);
        cmd->SetItemList(List({c.item}));
        EXPECT_EQ(ProcessCommand(cmd), kFailure);
        // Compared inside the loop so that a change is reported under the case that caused it.
        EXPECT_EQ(Dump(), before);
    }
}

}  // namespace
