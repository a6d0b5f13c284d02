// Paragraph start positions in composition: next column, next frame, next page, next odd and
// even page, on threads built over the pages of a spread (and the pasteboard), with changes by
// command, undo, and what is left empty or overset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/layout/transform_utils.h"
#include "host/testing/document_builder.h"
#include "host/text/text_commands.h"
#include "tests/host/text/text_fixture.h"

namespace {

enum Start : int32_t { kAnywhere = 0, kColumn = 1, kFrame = 2, kPage = 3, kOddPage = 4, kEvenPage = 5 };

// Four pages of one spread (numbers 1 to 4). At 12 pt a 100 x 100 column holds 16 units a
// line and 6 lines; the story "aa\rbb\rcc\r" has paragraphs at 0, 3 and 6.
class TextFramesStartTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        const UID spread = layout.AddSpread(4);
        layer_ = layout.SpreadLayer(spread);
        for (UID page : layout.Pages(spread)) {
            InterfacePtr<IPMUnknown> object(db_, page, kIID_IUNKNOWN);
            pages_.push_back(InnerBoundsIn(object.get(), kSpreadCoordinates));
        }
    }
    // A box of one column (or two, 210 wide) on a page (0-3; -1: the pasteboard), the n-th on
    // that page.
    PMRect Box(int32_t page, int32_t nth = 0, double width = 100) const {
        if (page < 0) return PMRect(-1000, 0 + nth * 120, -1000 + width, 100 + nth * 120);
        const PMRect& p = pages_[static_cast<std::size_t>(page)];
        return PMRect(p.Left() + 10, p.Top() + 10 + nth * 120, p.Left() + 10 + width, p.Top() + 110 + nth * 120);
    }
    UID Thread(const std::vector<PMRect>& boxes, int32_t columns = 1) {
        frames_ = TextBuilder(db_).Thread(layer_, boxes, u"aa\rbb\rcc", columns, 10);
        return TextBuilder(db_).StoryOf(frames_.front());
    }
    // The parcels as "start+span" joined by blanks, "!" when the story is overset.
    std::string Parcels(UID story) const {
        std::string out;
        for (const ComposedParcel& p : TextFrames::ComposedParcels(db_, story))
            out += (out.empty() ? "" : " ") + std::to_string(p.start) + "+" + std::to_string(p.span);
        InterfacePtr<ITextModel> model(db_, story);
        if (TextFrames::ComposedEnd(db_, story) < model->GetNthThreadLength(0)) out += " !";
        return out;
    }
    ErrorCode SetStart(UID story, TextIndex paragraph, int32_t start) {
        InterfacePtr<ITextModelCmds> cmds = Get<ITextModelCmds>(story);
        auto list = std::make_shared<AttributeBossList>(Attrs({EnumAttr(kTextAttrStartPositionBoss, start)}));
        InterfacePtr<ICommand> cmd(cmds->ApplyAttributesCmd(paragraph, 1, list, kParaAttrStrandBoss));
        return ProcessCommand(cmd);
    }

    UID layer_;
    std::vector<PMRect> pages_;
    std::vector<UID> frames_;
};

TEST_F(TextFramesStartTest, ParagraphsStartWhereTheirStartPositionAsks) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> frames;  // page and nth on it
        int32_t columns;
        std::vector<std::pair<TextIndex, int32_t>> starts;  // paragraph and start position
        const char* want;
    };
    const std::vector<Case> cases = {
        {"anywhere", {{0, 0}, {0, 1}}, 2, {{3, kAnywhere}}, "0+9 9+0 9+0 9+0"},
        {"next column", {{0, 0}, {0, 1}}, 2, {{3, kColumn}}, "0+3 3+6 9+0 9+0"},
        {"next frame", {{0, 0}, {0, 1}}, 2, {{3, kFrame}}, "0+3 3+0 3+6 9+0"},
        {"next column, then next frame", {{0, 0}, {0, 1}}, 2, {{3, kColumn}, {6, kFrame}}, "0+3 3+3 6+3 9+0"},
        {"next column from a frame's last column", {{0, 0}, {0, 1}}, 2, {{3, kColumn}, {6, kColumn}},
         "0+3 3+3 6+3 9+0"},
        {"the first paragraph is at a column's top", {{0, 0}, {0, 1}}, 2, {{0, kFrame}}, "0+9 9+0 9+0 9+0"},
        {"next page passes a frame on the same page", {{0, 0}, {0, 1}, {1, 0}, {2, 0}}, 1, {{3, kPage}},
         "0+3 3+0 3+6 9+0"},
        {"next odd page", {{0, 0}, {0, 1}, {1, 0}, {2, 0}}, 1, {{3, kOddPage}}, "0+3 3+0 3+0 3+6"},
        {"next even page", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1, {{3, kEvenPage}}, "0+3 3+6 9+0 9+0"},
        {"next page, then next even page", {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {3, 0}}, 1, {{3, kPage}, {6, kEvenPage}},
         "0+3 3+0 3+3 6+0 6+3"},
        {"an odd page at the start stays", {{0, 0}, {1, 0}}, 1, {{0, kOddPage}}, "0+9 9+0"},
        {"an even page at the start moves", {{0, 0}, {0, 1}, {1, 0}}, 1, {{0, kEvenPage}}, "0+0 0+0 0+9"},
        {"a frame on the pasteboard takes no page", {{0, 0}, {-1, 0}, {1, 0}}, 1, {{3, kPage}}, "0+3 3+0 3+6"},
        {"a frame on the pasteboard takes the next frame", {{0, 0}, {-1, 0}}, 1, {{3, kFrame}}, "0+3 3+6"},
        {"no later page: overset", {{0, 0}, {0, 1}}, 1, {{3, kPage}}, "0+3 3+0 !"},
        {"no odd page after: overset", {{0, 0}, {1, 0}, {3, 0}}, 1, {{3, kOddPage}}, "0+3 3+0 3+0 !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PMRect> boxes;
        for (const auto& [page, nth] : c.frames) boxes.push_back(Box(page, nth, c.columns == 2 ? 210 : 100));
        const UID story = Thread(boxes, c.columns);
        for (const auto& [paragraph, start] : c.starts) ASSERT_EQ(SetStart(story, paragraph, start), kSuccess);
        EXPECT_EQ(Parcels(story), c.want);
    }
}

// A start position set by command moves its paragraph; clearing it brings the paragraph back
// to the column it left (past the columns left empty), and undo and redo follow.
TEST_F(TextFramesStartTest, ChangesByCommandMoveTheParagraphAndUndoMovesItBack) {
    const UID story = Thread({Box(0, 0, 210), Box(0, 1, 210), Box(1, 0, 210)}, 2);
    EXPECT_EQ(Parcels(story), "0+9 9+0 9+0 9+0 9+0 9+0");
    ASSERT_EQ(SetStart(story, 6, kPage), kSuccess);
    EXPECT_EQ(Parcels(story), "0+6 6+0 6+0 6+0 6+3 9+0");
    ASSERT_EQ(SetStart(story, 6, kAnywhere), kSuccess);
    EXPECT_EQ(Parcels(story), "0+9 9+0 9+0 9+0 9+0 9+0");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Parcels(story), "0+6 6+0 6+0 6+0 6+3 9+0");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Parcels(story), "0+9 9+0 9+0 9+0 9+0 9+0");
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Parcels(story), "0+6 6+0 6+0 6+0 6+3 9+0");
    // An edit before the paragraph keeps it on its page.
    InterfacePtr<ITextModelCmds> cmds = Get<ITextModelCmds>(story);
    InterfacePtr<ICommand> insert(cmds->InsertCmd(0, std::make_shared<WideString>(u"x"), 0));
    ASSERT_EQ(ProcessCommand(insert), kSuccess);
    EXPECT_EQ(Parcels(story), "0+7 7+0 7+0 7+0 7+3 10+0");
}

// A frame that a page start position looked at, moved to another page without changing its
// shape, damages the story: the paragraph follows it there, and back.
TEST_F(TextFramesStartTest, AFrameMovedToAnotherPageMovesTheParagraphThatAskedForAPage) {
    const UID story = Thread({Box(0, 0), Box(0, 1), Box(1, 0)});
    ASSERT_EQ(SetStart(story, 3, kPage), kSuccess);
    EXPECT_EQ(Parcels(story), "0+3 3+0 3+6");
    const double shift = pages_[1].Left() - pages_[0].Left();
    DocumentBuilder(db_).SetMatrix(frames_[1], PMMatrix::Translation(shift, 0));
    EXPECT_EQ(Parcels(story), "0+3 3+6 9+0");
    DocumentBuilder(db_).SetMatrix(frames_[1], PMMatrix());
    EXPECT_EQ(Parcels(story), "0+3 3+0 3+6");
}

// Values outside the registry's range are refused by the attribute; the row is a paragraph
// attribute with the default anywhere.
TEST_F(TextFramesStartTest, TheAttributeIsARegisteredParagraphAttribute) {
    const TextAttributeRow* row = FindTextAttributeRow(kTextAttrStartPositionBoss);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, TextAttributeKind::kParagraph);
    EXPECT_EQ(row->minimum, kAnywhere);
    EXPECT_EQ(row->maximum, kEvenPage);
    EXPECT_EQ(row->defaultNumber, kAnywhere);
    EXPECT_EQ(KindOfTextAttribute(kTextAttrStartPositionBoss), TextAttributeKind::kParagraph);
}

// The page-break test through the text at an index: its first break query answers the start
// position of a paragraph start that asks for a page, its second always 0.
TEST_F(TextFramesStartTest, TheTextAtAnIndexAnswersWhetherItMustStartALaterPage) {
    const UID story = Thread({Box(0), Box(1)});
    ASSERT_EQ(SetStart(story, 3, kPage), kSuccess);
    ASSERT_EQ(SetStart(story, 6, kColumn), kSuccess);
    InterfacePtr<IParagraphAccess> access = Get<IParagraphAccess>(story);
    struct Case {
        TextIndex at;
        bool found;
        int32_t first;
    };
    const Case cases[] = {{0, true, 0},     {3, true, kPage}, {4, true, 0},  {6, true, 0},
                          {8, true, 0},     {9, false, 0},    {-1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        InterfacePtr<IPMUnknown> text(access->QueryTextAt(c.at, 0));
        ASSERT_EQ(static_cast<bool>(text), c.found);
        if (!text) continue;
        InterfacePtr<ITextBreakQuery> breaks(text, ITextBreakQuery::kIID);
        ASSERT_TRUE(breaks);
        EXPECT_EQ(breaks->FirstBreakQuery(), c.first);
        EXPECT_EQ(breaks->SecondBreakQuery(), 0);
    }
    for (int32_t kind : {kOddPage, kEvenPage, kFrame}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(SetStart(story, 3, kind), kSuccess);
        InterfacePtr<IPMUnknown> text(access->QueryTextAt(3, 0));
        InterfacePtr<ITextBreakQuery> breaks(text, ITextBreakQuery::kIID);
        ASSERT_TRUE(breaks);
        EXPECT_EQ(breaks->FirstBreakQuery(), kind == kFrame ? 0 : kind);
    }
}

}  // namespace
