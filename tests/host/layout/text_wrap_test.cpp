// Text wrap and contour through the wrap utility: each read and write, the offsets with the
// uniform flag and the value that leaves an offset, undo and redo, refusals that change
// nothing, and the builder.
#include "host/layout/text_wrap.h"

#include <gtest/gtest.h>

#include <limits>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

// Every test gets the wrap utility and one target, the fixture's unassigned frame. Writes go
// through utils_; the tests then read back through the utility, the item's own interfaces or the
// document's outline.
class TextWrapTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        utils_ = Utils<ITextWrapUtils>();
        // A fatal failure here keeps the test body from running, so no test calls through an empty
        // utils_; TearDown still runs.
        ASSERT_TRUE(utils_);
        item_ = Ref(f_.unassignedFrame);
    }
    // Host objects go before the host does.
    void TearDown() override {
        utils_.reset();
        LayoutFixture::TearDown();
    }
    InterfacePtr<ITextWrapUtils> utils_;
    UIDRef item_;
};

TEST_F(TextWrapTest, ANewItemHasNoWrapAndEachWriteReadsBack) {
    // Both interfaces are taken before any write and read again after them, so they must show the
    // item's current state and not a copy from when they were fetched.
    InterfacePtr<ITextWrap> wrap = Get<ITextWrap>(f_.unassignedFrame);
    InterfacePtr<IContourWrap> contour = Get<IContourWrap>(f_.unassignedFrame);
    ASSERT_TRUE(wrap && contour);
    EXPECT_EQ(wrap->GetMode(), 0);
    EXPECT_EQ(contour->GetPathIndex(), -1);

    ASSERT_EQ(utils_->SetMode(item_, 3), kSuccess);
    ASSERT_EQ(utils_->SetSide(item_, 5), kSuccess);
    ASSERT_EQ(utils_->SetInvert(item_, true), kSuccess);
    // Four different offsets make a swapped side visible; equal values would hide it.
    ASSERT_EQ(utils_->SetOffsets(item_, {1, 2, 3, 4}), kSuccess);
    int32_t mode = 0, side = 0;
    // invert and uniform start as the opposite of the expected result, so a getter that returns
    // kSuccess without filling them in fails the test.
    bool invert = false, uniform = true;
    std::array<double, 4> offsets{};
    ASSERT_EQ(utils_->GetMode(item_, &mode), kSuccess);
    ASSERT_EQ(utils_->GetSide(item_, &side), kSuccess);
    ASSERT_EQ(utils_->GetInvert(item_, &invert), kSuccess);
    ASSERT_EQ(utils_->GetOffsets(item_, &offsets, &uniform), kSuccess);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(side, 5);
    EXPECT_TRUE(invert);
    EXPECT_FALSE(uniform);
    EXPECT_EQ(offsets, (std::array<double, 4>{1, 2, 3, 4}));
    // The item's own interface, offsets in the host's order (0 top, 1 left, 2 bottom, 3 right).
    EXPECT_EQ(wrap->GetMode(), 3);
    EXPECT_EQ(wrap->GetInvert(), 1);
    EXPECT_EQ(wrap->GetSide(), 5);
    EXPECT_EQ(wrap->GetOffset(1), 2);
    EXPECT_EQ(wrap->GetOffset(3), 4);
    // The sides are 0 to 3; an index past them reads as 0 instead of failing.
    EXPECT_EQ(wrap->GetOffset(4), 0);

    // Contour: the path index comes from the first index for type 3, the second for type 2.
    struct Case {
        int32_t type, index1, index2;
        int16_t pathIndex;
    };
    // The two indexes differ to show which one is used: 7 and 9 give 7 for type 3 and 9 for type
    // 2. Type 1 follows type 2 on the same item, so its -1 also shows that the stored 9 is
    // cleared.
    for (const Case& c : {Case{3, 7, 9, 7}, Case{2, 7, 9, 9}, Case{1, 7, 9, -1}, Case{5, 0, 0, -1}}) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(utils_->SetContour(item_, c.type, c.index1, c.index2, 0.5, 200, true), kSuccess);
        EXPECT_EQ(contour->GetType(), c.type);
        EXPECT_EQ(contour->GetPathIndex(), c.pathIndex);
        EXPECT_EQ(contour->GetValue(), 0.5);
        // 200 is above 127, so the byte has to come back unsigned.
        EXPECT_EQ(contour->GetByte(), 200);
        EXPECT_TRUE(contour->GetIncludeInsideEdges());
    }
}

TEST_F(TextWrapTest, OffsetsLeaveTheValue65535AndAUniformWrapTakesTheFirstOnEverySide) {
    ASSERT_EQ(utils_->SetOffsets(item_, {1, 2, 3, 4}), kSuccess);
    // Only the second side is given, so 1, 2, 3, 4 becomes 1, 9, 3, 4.
    ASSERT_EQ(utils_->SetOffsets(item_, {kLeaveWrapOffset, 9, kLeaveWrapOffset, kLeaveWrapOffset}), kSuccess);
    std::array<double, 4> offsets{};
    bool uniform = false;
    ASSERT_EQ(utils_->GetOffsets(item_, &offsets, &uniform), kSuccess);
    EXPECT_EQ(offsets, (std::array<double, 4>{1, 9, 3, 4}));

    ASSERT_EQ(utils_->SetUniformOffsets(item_, true), kSuccess);
    // The flag is already set, so the first offset, 6, goes to all four sides, and the leave value
    // in the other three places does not keep their old offsets.
    ASSERT_EQ(utils_->SetOffsets(item_, {6, kLeaveWrapOffset, kLeaveWrapOffset, kLeaveWrapOffset}), kSuccess);
    ASSERT_EQ(utils_->GetOffsets(item_, &offsets, &uniform), kSuccess);
    EXPECT_TRUE(uniform);
    EXPECT_EQ(offsets, (std::array<double, 4>{6, 6, 6, 6}));
    // A uniform wrap given 65535 first leaves every side.
    ASSERT_EQ(utils_->SetOffsets(item_, {kLeaveWrapOffset, 1, 2, 3}), kSuccess);
    ASSERT_EQ(utils_->GetOffsets(item_, &offsets, &uniform), kSuccess);
    EXPECT_EQ(offsets, (std::array<double, 4>{6, 6, 6, 6}));
}

TEST_F(TextWrapTest, WritesAreUndoneAndRedoneAndJoinASequence) {
    const std::string before = Dump();
    ASSERT_EQ(utils_->SetMode(item_, 6), kSuccess);
    const std::string after = Dump();
    EXPECT_NE(after.find("wrap=(6,0,0,0.000,0.000,0.000,0.000,0)"), std::string::npos);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Dump(), after);

    // Both writes between begin and end become one undo step. With the redone SetMode that makes
    // two names, and a single Undo takes back side and contour together.
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    ASSERT_EQ(utils_->SetSide(item_, 2), kSuccess);
    ASSERT_EQ(utils_->SetContour(item_, 4, 0, 0, 0, 0, false), kSuccess);
    ASSERT_EQ(CmdUtils::EndCommandSequence(seq), kSuccess);
    EXPECT_EQ(UndoNames(db_).size(), 2u);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), after);
}

TEST_F(TextWrapTest, ValuesOutOfRangeAndBadItemsAreRefusedWithNothingChanged) {
    DocumentBuilder b(db_);
    // The lock is set before the outline is taken, so the comparison at the end sees only what the
    // refused writes might do.
    b.SetLocked(f_.pasteboardFrame, true);
    const std::string before = Dump();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Modes are not one unbroken range: 4 is refused although 3 and 6 are accepted in the tests
    // above.
    EXPECT_EQ(Taken(utils_->SetMode(item_, 4)), kFailure);
    EXPECT_EQ(Taken(utils_->SetMode(item_, -1)), kFailure);
    EXPECT_EQ(Taken(utils_->SetSide(item_, 6)), kFailure);
    EXPECT_EQ(Taken(utils_->SetOffsets(item_, {nan, 0, 0, 0})), kFailure);
    EXPECT_EQ(Taken(utils_->SetOffsets(item_, {0, inf, 0, 0})), kFailure);
    // A finite offset can be refused too, when it is as large as 1e6.
    EXPECT_EQ(Taken(utils_->SetOffsets(item_, {0, 0, 1e6, 0})), kFailure);
    EXPECT_EQ(Taken(utils_->SetContour(item_, 6, 0, 0, 0, 0, false)), kFailure);
    EXPECT_EQ(Taken(utils_->SetContour(item_, 1, 0, 0, nan, 0, false)), kFailure);
    EXPECT_EQ(Taken(utils_->SetContour(item_, 1, 0, 0, 0, 256, false)), kFailure);
    // Each bad index sits in the place its type reads: the first for type 3, the second for type
    // 2. 40000 is beyond the 32767 that a 16-bit path index can hold.
    EXPECT_EQ(Taken(utils_->SetContour(item_, 3, -2, 0, 0, 0, false)), kFailure);
    EXPECT_EQ(Taken(utils_->SetContour(item_, 2, 0, 40000, 0, 0, false)), kFailure);
    EXPECT_EQ(Taken(utils_->SetMode(Ref(f_.pasteboardFrame), 1)), kFailure);
    EXPECT_EQ(Taken(utils_->SetMode(Ref(f_.backFrame), 1)), kFailure);
    EXPECT_EQ(Taken(utils_->SetMode(Ref(f_.page1), 1)), kFailure);
    EXPECT_EQ(Taken(utils_->SetMode(Ref(UID(99999)), 1)), kFailure);
    // One comparison covers all the refusals above, including offsets where only a later side is
    // bad: a write that stored the sides before it would show here.
    EXPECT_EQ(Dump(), before);
    int32_t mode = 0;
    EXPECT_EQ(utils_->GetMode(Ref(f_.page1), &mode), kFailure);
    EXPECT_EQ(utils_->GetMode(Ref(UID(99999)), &mode), kFailure);
}

TEST_F(TextWrapTest, TheBuilderSetsWrapAndContourDirectly) {
    DocumentBuilder b(db_);
    TextWrapSettings w;
    w.mode = 2;
    w.uniform = true;
    w.offsets = {5, 5, 5, 5};
    ContourSettings c;
    c.type = 3;
    // The builder takes the path index itself, where SetContour picks it from two indexes by type.
    c.pathIndex = 1;
    ASSERT_TRUE(b.SetTextWrap(f_.image, w));
    ASSERT_TRUE(b.SetContour(f_.image, c));
    EXPECT_FALSE(b.SetTextWrap(f_.page1, w));
    const std::string dump = Dump();
    // In the wrap entry the mode comes first, the four offsets follow side and invert, and the
    // uniform flag is the closing 1.
    EXPECT_NE(dump.find("wrap=(2,0,0,5.000,5.000,5.000,5.000,1) contour=(3,0.000,0,0,1)"), std::string::npos) << dump;
    // The builder writes without commands, so its changes leave nothing to undo.
    EXPECT_TRUE(UndoNames(db_).empty());
}

}  // namespace
