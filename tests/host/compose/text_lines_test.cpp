// Composed lines as objects: the line at an index through the paragraph interface and the
// story's line finder, its runs of one size with their descents, its height, the bounds of a
// parcel's text, overset text, and handles asked for again after an edit.
#include "host/compose/text_lines.h"

#include <gtest/gtest.h>

#include "host/testing/document_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// At 12 pt a unit is 6 pt wide and a line 14.4 pt high.
class TextLinesTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
        // "aaaa" 12 pt, "bbbb" 20 pt, a return, "cc" and the final return.
        TextBuilder b(db_);
        story_ = b.Story(u"aaaabbbb\rcc");
        ASSERT_EQ(b.CharacterRun(story_, 4, 4, b.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 20)})),
                  kSuccess);
        frame_ = b.TextFrame(layer_, PMRect(0, 0, 100, 100), story_);
    }
    InterfacePtr<ITextLine> LineAt(TextIndex at) const {
        InterfacePtr<IParagraphAccess> access(db_, story_);
        return InterfacePtr<ITextLine>(static_cast<ITextLine*>(access->QueryComposedLine(at)));
    }

    UID layer_, story_, frame_;
};

TEST_F(TextLinesTest, ALineKnowsItsRangeHeightAndTheRunOfEachIndex) {
    struct Case {
        TextIndex at;
        TextIndex lineStart;
        int32_t lineSpan;
        double top, height;
        TextIndex runStart;
        int32_t runSpan;
        double descent;
    };
    const Case cases[] = {
        {0, 0, 9, 0, 24, 0, 4, 3},       // 1.2 x the line's largest size
        {3, 0, 9, 0, 24, 0, 4, 3},
        {4, 0, 9, 0, 24, 4, 4, 5},       // the 20 pt run
        {8, 0, 9, 0, 24, 8, 1, 3},       // the return is 12 pt again
        {10, 9, 3, 24, 14.4, 9, 3, 3},   // the last line, its final return included
    };
    for (const Case& c : cases) {
        InterfacePtr<ITextLine> line = LineAt(c.at);
        ASSERT_TRUE(line) << c.at;
        EXPECT_EQ(line->GetStart(), c.lineStart) << c.at;
        EXPECT_EQ(line->GetSpan(), c.lineSpan) << c.at;
        EXPECT_DOUBLE_EQ(line->GetTop(), c.top) << c.at;
        EXPECT_EQ(line->GetFrameUID(), TextBuilder(db_).ColumnItem(frame_)) << c.at;
        TextLinePosition position;
        line->GetPosition(&position);
        EXPECT_EQ(position.at, c.at);
        EXPECT_EQ(position.runStart, c.runStart) << c.at;
        EXPECT_EQ(position.runSpan, c.runSpan) << c.at;
        InterfacePtr<ITextFrameLine> metrics(line->QueryFrameLine());
        ASSERT_TRUE(metrics);
        EXPECT_NEAR(metrics->GetLineHeight(position), c.height, 1e-9) << c.at;
        EXPECT_NEAR(metrics->GetDescent(position), c.descent, 1e-9) << c.at;
    }
}

TEST_F(TextLinesTest, TheFinderAndTheParcelLayoutOfTheStoryAgreeWithComposition) {
    InterfacePtr<ITextLineAccess> access(db_, story_);
    ASSERT_TRUE(access);
    const ITextLineFinder* finder = access->GetLineFinder();
    ASSERT_NE(finder, nullptr);
    InterfacePtr<ITextLine> last(finder->QueryLineAt(11));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->GetStart(), 9);
    EXPECT_FALSE(InterfacePtr<ITextLine>(finder->QueryLineAt(12)));  // past the text

    InterfacePtr<ITextParcelLayout> layout(db_, story_);
    ASSERT_TRUE(layout);
    InterfacePtr<ITextParcelShape> parcel(layout->QueryParcelAt(0));
    ASSERT_TRUE(parcel);
    const PMRect bounds = parcel->GetTextBounds();
    EXPECT_DOUBLE_EQ(bounds.Width(), 100);
    EXPECT_NEAR(bounds.Height(), 24 + 14.4, 1e-9);
}

TEST_F(TextLinesTest, OversetTextHasNoLineAndAnEmptyParcelNoBounds) {
    TextBuilder b(db_);
    const UID story = b.Story(u"abc");
    b.TextFrame(layer_, PMRect(200, 0, 300, 10), story);  // too short for one line
    InterfacePtr<IParagraphAccess> access(db_, story);
    EXPECT_FALSE(InterfacePtr<IPMUnknown>(access->QueryComposedLine(0)));
    InterfacePtr<ITextParcelLayout> layout(db_, story);
    InterfacePtr<ITextParcelShape> parcel(layout->QueryParcelAt(0));
    if (parcel) {
        EXPECT_TRUE(parcel->GetTextBounds().IsEmpty());
    }
}

TEST_F(TextLinesTest, AHandleKeepsItsFiguresAndANewOneFollowsAnEdit) {
    InterfacePtr<ITextLine> before = LineAt(0);
    ASSERT_TRUE(before);
    ASSERT_EQ(TextStories::Delete(db_, story_, 4, 4), kSuccess);
    InterfacePtr<ITextLine> after = LineAt(0);
    ASSERT_TRUE(after);
    EXPECT_EQ(before->GetSpan(), 9);
    EXPECT_DOUBLE_EQ(before->GetHeight(), 24);
    EXPECT_EQ(after->GetSpan(), 5);
    EXPECT_NEAR(after->GetHeight(), 14.4, 1e-9);
}

}  // namespace
