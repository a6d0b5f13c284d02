// The move of one story's text over a range of another (ITextFrameUtils op 8): text and runs
// where they belong, the source left with its return, undo of both, and the refusals.
#include "host/text/story_text_move.h"

#include <gtest/gtest.h>

#include "host/core/error_utils.h"
#include "host/compose/text_frames.h"
#include "tests/host/text/text_fixture.h"

namespace {

class StoryTextMoveTest : public TextFixture {
protected:
    // Target "Alpha" CR "Beta" in "One"; source "xy" CR "z" with "y" 9 pt, "xy" CR in "Two"
    // centred and "z" in "One".
    void SetUp() override {
        TextFixture::SetUp();
        TextBuilder b(db_);
        one_ = b.ParagraphStyle("One", b.DefaultParagraphStyle());
        two_ = b.ParagraphStyle("Two", b.DefaultParagraphStyle());
        target_ = b.Story(u"Alpha\rBeta");
        ASSERT_EQ(b.ParagraphRun(target_, 0, 10, one_), kSuccess);
        source_ = b.Story(u"xy\rz");
        ASSERT_EQ(b.ParagraphRun(source_, 0, 3, two_, Attrs({EnumAttr(kTextAttrAlignmentBoss, 1)})), kSuccess);
        ASSERT_EQ(b.ParagraphRun(source_, 3, 1, one_), kSuccess);
        ASSERT_EQ(b.CharacterRun(source_, 1, 1, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 9)})),
                  kSuccess);
    }
    ErrorCode Move(UID source, UID target, int32_t start, int32_t end) {
        InterfacePtr<ITextFrameUtils> utils = Utils<ITextFrameUtils>();
        InterfacePtr<ICommand> cmd(
            utils->CreateMoveStoryTextCmd(UIDRef(db_, source), UIDRef(db_, target), RangeData{start, end, 0}, 0));
        return ProcessCommand(cmd);
    }

    UID one_, two_, target_, source_;
};

TEST_F(StoryTextMoveTest, TheTextAndItsRunsTakeTheRangesPlace) {
    ASSERT_EQ(Move(source_, target_, 2, 4), kSuccess);
    EXPECT_EQ(Text(target_), u"Alxy\rza\rBeta\r");
    // The first paragraph of the source gives its attributes to "Alxy" CR, the last to "za" CR.
    EXPECT_EQ(Runs(target_, kParaAttrStrandBoss), "0+5:Two{alignment} 5+8:One{}");
    EXPECT_EQ(Runs(target_, kCharAttrStrandBoss),
              "0+3:[Root Character Style]{} 3+1:[Root Character Style]{pointsize} 4+9:[Root Character Style]{}");
    EXPECT_EQ(Text(source_), u"\r") << "the source keeps its final return";
    EXPECT_EQ(Check(target_), "");
    EXPECT_EQ(Check(source_), "");
    ASSERT_FALSE(UndoNames(db_).empty());
    EXPECT_EQ(UndoNames(db_).back(), "Move Text");

    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Text(target_), u"Alpha\rBeta\r");
    EXPECT_EQ(Runs(target_, kParaAttrStrandBoss), "0+11:One{}");
    EXPECT_EQ(Text(source_), u"xy\rz\r");
}

TEST_F(StoryTextMoveTest, AnEmptySourceDeletesTheRange) {
    TextBuilder b(db_);
    const UID empty = b.Story(u"");
    ASSERT_EQ(Move(empty, target_, 0, 6), kSuccess);
    EXPECT_EQ(Text(target_), u"Beta\r");
}

TEST_F(StoryTextMoveTest, WhatCannotMoveIsRefusedAndChangesNothing) {
    TextBuilder b(db_);
    const UID owning = b.Story(u"a\uFFFCb");
    ASSERT_NE(b.Own(owning, 1, kInlineBoss), kInvalidUID);
    struct Case {
        const char* name;
        UID source, target;
        int32_t start, end;
    };
    const Case cases[] = {
        {"a range past the primary thread's text", source_, target_, 5, 11},
        {"a range of the final return", source_, target_, 10, 11},
        {"the same story", target_, target_, 0, 1},
        {"a source that owns objects", owning, target_, 0, 1},
        {"a source that is no story", one_, target_, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Move(c.source, c.target, c.start, c.end), kFailure);
        EXPECT_EQ(Text(target_), u"Alpha\rBeta\r");
        EXPECT_EQ(Text(source_), u"xy\rz\r");
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    }
}

}  // namespace
