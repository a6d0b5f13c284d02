// Line breaking in composition: words moved whole to the next line, a word wider than the
// column split, white space hanging at a line's end, and units that take no room; and the
// unit kinds the composer reads.
#include "host/compose/line_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/testing/document_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// At 12 pt a unit is 6 pt wide: a 100 pt column holds 16 units a line.
class LineBreaksTest : public TextFixture {
protected:
    // The base set-up comes first, before db_ goes to the builder. All test frames then go on the
    // one spread layer kept in layer_.
    void SetUp() override {
        TextFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
    }
    // The lines of a text in one frame as "start+length" (and ":width" when asked), joined by
    // blanks; "!" when overset.
    std::string Lines(const std::u16string& text, double width, bool widths = false) {
        // Builds a new one-frame story for each call and reads back its composed lines. The frame
        // is 100 pt high, enough for the three lines that the longest cases here need.
        TextBuilder b(db_);
        const std::vector<UID> frames = b.Thread(layer_, {PMRect(x_, 0, x_ + width, 100)}, text);
        // The next call's frame starts 200 pt further right, so frames up to that width do not
        // overlap within a test.
        x_ += 200;
        const UID story = b.StoryOf(frames.front());
        std::string out;
        for (const ComposedParcel& parcel : TextFrames::ComposedParcels(db_, story)) {
            for (const ComposedLine& line : parcel.lines) {
                out += (out.empty() ? "" : " ") + std::to_string(line.start) + "+" + std::to_string(line.length);
                // The cast drops any fraction of a point; the widths expected here are whole
                // multiples of 6.
                if (widths) out += ":" + std::to_string(static_cast<int>(line.width));
            }
        }
        // The thread is one unit longer than the text passed in, because it ends in a return: 21
        // units given come back as "0+11 11+11", which is 22. Text is overset when composition
        // ends before that length.
        InterfacePtr<ITextModel> model(db_, story);
        if (TextFrames::ComposedEnd(db_, story) < model->GetNthThreadLength(0)) out += " !";
        return out;
    }
    // n must not be negative, since the cast would turn it into a huge length.
    static std::u16string Units(int n, char16_t c = u'a') { return std::u16string(static_cast<std::size_t>(n), c); }

    UID layer_;
    double x_ = 0;
};

TEST_F(LineBreaksTest, LinesEndAtBreakOpportunities) {
    struct Case {
        const char* what;
        std::u16string text;
        double width;
        const char* lines;
    };
    // The last line's count includes the story's final return. With 20 units, a space and "b", the
    // first line takes 16; the second holds the other 4, the space, "b" and the return, so 7. In
    // the 5 pt column not even one 6 pt unit fits, so no line is listed and the overset mark
    // stands alone after its blank.
    const Case cases[] = {
        {"a word moves whole", Units(10) + u" " + Units(10, u'b'), 100, "0+11 11+11"},
        {"words fill a line up to the last that fits", u"aaaa bbbb cccc dddd", 100, "0+15 15+5"},
        {"a word as wide as the line stays", Units(16) + u" b", 100, "0+17 17+2"},
        {"a word wider than the column splits", Units(20) + u" b", 100, "0+16 16+7"},
        {"a split word's rest moves on whole", Units(40), 100, "0+16 16+16 32+9"},
        {"after a hyphen", Units(10) + u"-" + Units(10, u'b'), 100, "0+11 11+11"},
        {"not at a no-break space", Units(10) + u"\u00A0" + Units(10, u'b'), 100, "0+16 16+6"},
        {"a word after a return starts its line", u"ab\r" + Units(20, u'c'), 100, "0+3 3+16 19+5"},
        {"a column too narrow for one unit holds none", u"a b", 5, " !"},
    };
    // Each case gets its own story and frame, so no case depends on the lines of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(c.text, c.width), c.lines);
    }
}

// White space at a line's end stays on it and takes no room there, in the line's width either;
// white space before a word takes room.
TEST_F(LineBreaksTest, WhiteSpaceHangsAtALinesEnd) {
    struct Case {
        const char* what;
        std::u16string text;
        const char* lines;
    };
    // Length counts hanging units but width does not: 16 letters and 4 spaces give 20 units and 16
    // x 6 = 96 pt. In "a   b" the spaces stand before a word, so 5 units make 30 pt, and the
    // return adds length only.
    const Case cases[] = {
        {"spaces past the edge hang", Units(16) + u"    b", "0+20:96 20+2:6"},
        {"a space that fits takes no room at the end", Units(10) + u" " + Units(10, u'b'), "0+11:60 11+11:60"},
        {"a tab hangs", Units(16) + u"\t\tb", "0+18:96 18+2:6"},
        {"spaces before a word take room", u"a   b", "0+6:30"},
        {"an ideographic space hangs", Units(16) + u"\u3000b", "0+17:96 17+2:6"},
        {"a line of spaces only", u"     \rb", "0+6:0 6+2:6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(c.text, 100, true), c.lines);
    }
}

// Default ignorables and a U+FFFC without an inline take no room; a zero width space and a
// soft hyphen are break opportunities.
TEST_F(LineBreaksTest, ZeroWidthCharactersTakeNoRoom) {
    struct Case {
        const char* what;
        std::u16string text;
        const char* lines;
    };
    // Zero-width units count in the length but not in the width: 8 + 1 + 8 letters and the return
    // are 18 units, yet 96 pt wide. With 9 letters after the break opportunity the line would need
    // 17 places, so it ends after the zero-width unit. A word joiner gives no such opportunity, so
    // the word is split once 16 visible units are placed. A visible surrogate pair needs two
    // places (12 pt), so after 15 letters it moves on whole.
    const Case cases[] = {
        {"soft hyphen", Units(8) + u"\u00AD" + Units(8), "0+18:96"},
        {"zero width space", Units(8) + u"\u200B" + Units(8), "0+18:96"},
        {"zero width joiner and marks", Units(8) + u"\u200C\u200D\u200E\u200F" + Units(8), "0+21:96"},
        {"word joiner and byte order mark", Units(8) + u"\u2060\uFEFF" + Units(8), "0+19:96"},
        {"an object replacement without an inline", Units(8) + u"\uFFFC" + Units(8), "0+18:96"},
        {"a tag character (a surrogate pair)", Units(8) + u"\U000E0041" + Units(8), "0+19:96"},
        {"a line breaks at a zero width space", Units(8) + u"\u200B" + Units(9), "0+9:48 9+10:54"},
        {"a line breaks after a soft hyphen", Units(8) + u"\u00AD" + Units(9), "0+9:48 9+10:54"},
        {"a word joiner does not break", Units(8) + u"\u2060" + Units(9), "0+17:96 17+2:6"},
        {"other surrogate pairs take room, a unit each, and stay whole", Units(14) + u"\U0001F600" + u"b", "0+16:96 16+2:6"},
        {"a pair that does not fit goes to the next line", Units(15) + u"\U0001F600", "0+15:90 15+3:12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(c.text, 100, true), c.lines);
    }
}

TEST(LineBreakUnitsTest, KindsAndOpportunities) {
    using text_composer::KindOf;
    using text_composer::UnitKind;
    // KindOf sees a single unit, so a high surrogate has a kind of its own and a low one on its
    // own reads as plain. The no-break space is plain too, unlike the spaces that hang.
    const std::pair<char16_t, UnitKind> kinds[] = {
        {u'a', UnitKind::kPlain},         {u'\u00A0', UnitKind::kPlain},     {u' ', UnitKind::kSpace},
        {u'\t', UnitKind::kSpace},        {u'\u3000', UnitKind::kSpace},     {u'\u00AD', UnitKind::kZeroWidth},
        {u'\u200B', UnitKind::kZeroWidth}, {u'\u200F', UnitKind::kZeroWidth}, {u'\u2060', UnitKind::kZeroWidth},
        {u'\uFEFF', UnitKind::kZeroWidth}, {u'\r', UnitKind::kSpecial},      {u'\n', UnitKind::kSpecial},
        {u'\uFFFC', UnitKind::kSpecial},   {u'\u0016', UnitKind::kSpecial},   {static_cast<char16_t>(0xD83D), UnitKind::kHighSurrogate},
        {static_cast<char16_t>(0xDE00), UnitKind::kPlain},
    };
    for (const auto& [unit, kind] : kinds) {
        SCOPED_TRACE(static_cast<int>(unit));
        EXPECT_EQ(KindOf(unit), kind);
    }
    EXPECT_TRUE(text_composer::IsZeroWidthPair(0xDB40, 0xDC41));   // U+E0041
    EXPECT_FALSE(text_composer::IsZeroWidthPair(0xD83D, 0xDE00));  // U+1F600
    // The second unit alone does not decide: 0xDC41 counts only after a fitting high surrogate.
    EXPECT_FALSE(text_composer::IsZeroWidthPair(u'a', 0xDC41));

    text_composer::LineBreaks breaks;
    const std::u16string text = u"ab cd-ef\r";
    breaks.Analyze(text.data(), static_cast<int32_t>(text.size()));
    std::string allowed;
    // Allows(i) speaks of a break before unit i. The loop runs one past the text's end to show
    // that an index out of range is refused.
    for (int32_t i = 0; i <= static_cast<int32_t>(text.size()) + 1; ++i) allowed += breaks.Allows(i) ? '|' : '.';
    // Breaks are allowed at 3 (after the space), 6 (after the hyphen) and 9 (after the return, the
    // end of the text), but not at 0 or at 10.
    EXPECT_EQ(allowed, "...|..|..|.");
    // A null pointer with length 0 is accepted. Index 0 is then the text's end as well as its
    // start, and still no break is allowed there.
    breaks.Analyze(nullptr, 0);
    EXPECT_FALSE(breaks.Allows(0));
    EXPECT_FALSE(breaks.Allows(1));
}

}  // namespace
