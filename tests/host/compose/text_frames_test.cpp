// Text frames: composition (widths, lines, columns, insets, threads, overset, too-short
// columns), damage and recomposition, layout queries, the idle pump, the link and inset
// commands with undo, the new-text-frame command's story, save and open, and the check of
// damaged frame lists.
#include "host/compose/text_frames.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/compose/frame_link_message.h"
#include "host/compose/text_frame_options.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"
#include "host/layout/frame_commands.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/testing/document_builder.h"
#include "host/testing/notification_recorder.h"
#include "host/text/text_commands.h"
#include "tests/host/text/text_fixture.h"
#include "host/testing/fuzz_seeds.h"

namespace {

// At 12 pt a unit is 6 pt wide and a line 14.4 pt high: a 100 x 100 column holds 16 units
// a line and 6 lines.
class TextFramesTest : public TextFixture {
protected:
    // Replaces nothing of the fixture's own setup: that one has to run first, because the builder
    // here works on db_. One page is enough for these tests, and the frames lie side by side on
    // its spread's layer.
    void SetUp() override {
        TextFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        const UID spread = layout.AddSpread(1);
        layer_ = layout.SpreadLayer(spread);
    }
    // A new builder is made per call, so it follows db_ when the save and open test puts another
    // document there.
    TextBuilder B() { return TextBuilder(db_); }
    // The top is always 0, so boxes differ in x, width and height. Tests space them 200 apart to
    // keep 100 wide frames from overlapping.
    static PMRect Box(double x, double w = 100, double h = 100) { return PMRect(x, 0, x + w, h); }
    static std::u16string Units(int n, char16_t c = u'a') { return std::u16string(static_cast<std::size_t>(n), c); }
    // Composition results sit on the column item inside the frame, not on the frame itself, so the
    // frame's UID is translated first.
    InterfacePtr<ITextFrameColumn> Column(UID frame) { return Get<ITextFrameColumn>(B().ColumnItem(frame)); }
    // "start+span" of each frame, "!" after an overset one.
    std::string Extents(const std::vector<UID>& frames) {
        // Reading the starts and spans brings damaged text up to date: tests call this right after
        // an edit, with no compose call between, and get the new numbers. A test about damage must
        // therefore look at the damage before calling this.
        std::string out;
        for (UID frame : frames) {
            InterfacePtr<ITextFrameColumn> c = Column(frame);
            if (!out.empty()) out += ' ';
            out += std::to_string(c->TextStart()) + "+" + std::to_string(c->TextSpan()) + (c->IsOverset() ? "!" : "");
        }
        return out;
    }
    // The order of the two items matters. The first names the frame to continue from, the second
    // the frame that joins it, bringing its text along.
    ErrorCode Link(UID a, UID b) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kLinkTextFramesCmdBoss));
        UIDList items(db_);
        items.push_back(a);
        items.push_back(b);
        cmd->SetItemList(items);
        return ProcessCommand(cmd);
    }
    // Goes through the command rather than the model, so the edit damages the composition and can
    // be undone.
    ErrorCode Insert(UID story, TextIndex at, const std::u16string& text) {
        InterfacePtr<ITextModelCmds> cmds = Get<ITextModelCmds>(story);
        InterfacePtr<ICommand> cmd(cmds->InsertCmd(at, std::make_shared<WideString>(text), 0));
        return ProcessCommand(cmd);
    }

    UID layer_;
};

// Each case makes its own story and frame, and the insets are set after the frame exists, so the
// extents read at the end also show that an inset change reaches the composition.
TEST_F(TextFramesTest, ComposesByWidthLinesColumnsAndInsets) {
    struct Case {
        int units;
        int32_t columns;
        double gutter;
        // Left, top, right and bottom as far as the sizes show: {10, 0, 10, 30} takes 20 from the
        // width and 30 from the height of a 100 x 100 box.
        TextInsets insets;
        const char* extent;
    };
    const Case cases[] = {
        {50, 1, 12, {}, "0+51"},                // all of it, the final return too
        {200, 1, 12, {}, "0+96!"},              // 16 units x 6 lines, the rest overset
        {200, 2, 10, {}, "0+84!"},              // columns 45 wide: 7 units x 6 lines each
        {200, 1, 12, {10, 0, 10, 30}, "0+52!"}, // 80 x 70: 13 units x 4 lines
        {0, 1, 12, {}, "0+1"},                  // only the final return
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extent);
        const UID story = B().Story(Units(c.units));
        const UID frame = B().TextFrame(layer_, Box(0), story, c.columns, c.gutter);
        // Insets come off before lines are counted. At 80 x 70, 13 units take 78 of the width and
        // 4 lines take 57.6 of the height; a fifth line would need 72.
        ASSERT_EQ(B().Insets(frame, c.insets), kSuccess);
        EXPECT_EQ(Extents({frame}), c.extent);
    }
}

// The text has units 0 to 6 and a final return at 7. LF and CR both end a line and both count in
// the length of the line they end, hence 0+3, 3+3 and 6+2.
TEST_F(TextFramesTest, LineEndsAndPointSizesShapeLines) {
    const UID story = B().Story(u"ab\ncd\re");
    // The run covers the "e" alone and leaves the final return out. The line's height still comes
    // out as 28.8, twice 14.4, so the larger size on a line decides its height.
    ASSERT_EQ(B().CharacterRun(story, 6, 1, B().RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 24)})),
              kSuccess);
    B().TextFrame(layer_, Box(0), story);
    const std::vector<ComposedParcel> parcels = TextFrames::ComposedParcels(db_, story);
    // An assertion, not an expectation, since the lines of parcels[0] are read below.
    ASSERT_EQ(parcels.size(), 1u);
    struct Line {
        TextIndex start;
        int32_t length;
        double height;
    };
    const std::vector<Line> want = {{0, 3, 14.4}, {3, 3, 14.4}, {6, 2, 28.8}};
    ASSERT_EQ(parcels[0].lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(parcels[0].lines[i].start, want[i].start);
        EXPECT_EQ(parcels[0].lines[i].length, want[i].length);
        EXPECT_NEAR(parcels[0].lines[i].height, want[i].height, 1e-9);
    }
    EXPECT_NEAR(parcels[0].lines[2].width, 12, 1e-9);  // "e" at 24 pt; the return is 0 wide
    double height = 0, baseline = 0;
    ASSERT_TRUE(TextFrames::LineMetricsAt(db_, story, 6, &height, &baseline));
    EXPECT_NEAR(height, 28.8, 1e-9);
    // Measured from the top of the column: 14.4 + 14.4 + 28.8.
    EXPECT_NEAR(baseline, 57.6, 1e-9);  // the line's bottom
    // Valid indexes are 0 to 7 here, the final return included. Index 8 is one past the text and
    // is refused like a negative one.
    EXPECT_FALSE(TextFrames::LineMetricsAt(db_, story, 8, &height, &baseline));
    EXPECT_FALSE(TextFrames::LineMetricsAt(db_, story, -1, &height, &baseline));
}

// The composer against the rules written out unit by unit, over texts of plain units, line
// ends, inline places without an inline, white space that hangs (a tab) and units that only
// look like line ends (U+FFFD), in columns that fit whole units exactly, not quite, or not
// one; across text blocks too. Break opportunities are ICU's, asked here paragraph by paragraph.
TEST_F(TextFramesTest, LinesFollowTheRulesUnitByUnit) {
    // Ten of the fifteen characters are plain units, so about two thirds of a text takes ordinary
    // room and the special units still turn up often, also next to each other.
    const std::u16string alphabet = u"aaaaaaaaaa\r\n\uFFFC\t\uFFFD";
    // Units that fit: 16 with 4 pt left, 16 exactly, 16 with 1.5 pt left, none, 6 exactly, 1
    // exactly. The exact ones catch a composer that turns away a unit filling the column to its
    // edge.
    const std::vector<double> widths = {100, 96, 97.5, 5, 36, 6};
    // The seed is fixed and this generator's sequence is set by the C++ standard, so a failing
    // trial number gives the same text again.
    std::mt19937 random(18);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> lines(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        std::u16string text;
        const int length = trial < 10 ? 300 : 6000;  // the last two span text blocks
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        std::vector<PMRect> boxes;
        // The widths are turned by one place per trial. Trial 0 has 100, 96, 97.5, 5, 36, 6, 100,
        // 96 and trial 1 begins with 96, so the same column position meets different widths. At a
        // height of 1000 a column takes 69 lines instead of 6.
        for (std::size_t f = 0; f < 8; ++f) boxes.push_back(Box(200.0 * static_cast<double>(f), widths[(f + trial) % widths.size()], trial < 10 ? 100 : 1000));
        const std::vector<UID> frames = B().Thread(layer_, boxes, text);
        const UID story = B().StoryOf(frames.front());
        // Read back from the story instead of using the generated text, because the story adds a
        // final return and the rules below must cover that unit too.
        const std::u16string units = Text(story);
        // Where a line may end: ICU's opportunities within each paragraph (up to and with its CR).
        std::vector<bool> allowed(units.size() + 1, false);
        // ICU is given one paragraph at a time, so the text of one paragraph can't influence the
        // opportunities in another. Positions come back relative to the paragraph and are shifted
        // by its start. The extra place in the vector takes the boundary at the very end of the
        // text.
        for (std::size_t from = 0; from < units.size();) {
            std::size_t to = units.find(u'\r', from);
            to = to == std::u16string::npos ? units.size() : to + 1;
            // This constructor refers to the characters without copying them, and false says they
            // are not zero-terminated at that length. The string must stay alive while the
            // iterator walks it, which is why the walk ends inside this same pass.
            const icu::UnicodeString paragraph(false, units.data() + from, static_cast<int32_t>(to - from));
            lines->setText(paragraph);
            // After setText the iterator stands at 0, so the first answer is a boundary behind the
            // paragraph's start.
            for (int32_t at = lines->next(); at != icu::BreakIterator::DONE; at = lines->next())
                allowed[from + static_cast<std::size_t>(at)] = true;
            from = to;
        }
        // The rules: a unit 6 pt wide (CR, LF, U+FFFC 0; a tab hangs, taking room only when
        // a unit that takes room follows it on the line), a line 14.4 pt high ending after CR
        // or LF, or at the last opportunity before a unit that does not fit, or before that
        // unit when there is none; a column stops at a line that does not fit or that would be
        // empty.
        std::string want;
        // Runs on from box to box: a column begins at the unit where the one before it stopped.
        // Text left over after the eighth box is written to neither string.
        std::size_t pos = 0;
        for (const PMRect& box : boxes) {
            double y = 0;
            while (pos < units.size()) {
                const std::size_t start = pos;
                double width = 0, hanging = 0;
                // Zero stands for no opportunity yet. That can't be mistaken for a real one,
                // because opportunities are noted only behind the line's start.
                std::size_t lastBreak = 0;
                while (pos < units.size()) {
                    const char16_t c = units[pos];
                    // A line end is taken before the width is looked at, so it fits even on a full
                    // line and belongs to the line it closes.
                    if (c == u'\r' || c == u'\n') {
                        ++pos;
                        break;
                    }
                    // Neither unit is tested against the width here. The room of a tab is put
                    // aside in hanging and charged when a plain unit follows, so tabs at the end
                    // of a line never push it over the edge.
                    if (c == u'\uFFFC' || c == u'\t') {
                        hanging += c == u'\t' ? 6 : 0;
                        ++pos;
                        continue;
                    }
                    // Has to come before the width test: the place right before the unit that does
                    // not fit is itself a candidate. In a 36 pt column "aaaa", tab, "aa" notes a
                    // break at 5. The unit at 5 fits with 24 + 6 + 6 = 36, the unit at 6 does not,
                    // and the line goes back to 0+5.
                    if (pos > start && allowed[pos]) lastBreak = pos;
                    // A unit that ends exactly at the edge fits, so the comparison is strict, with
                    // a small allowance for rounding.
                    if (width + hanging + 6 > box.Width() + 1e-9) {
                        // Without an opportunity the line is cut where it is full, as happens in a
                        // long row of plain units.
                        if (lastBreak > start) pos = lastBreak;
                        break;
                    }
                    width += hanging + 6;
                    hanging = 0;
                    ++pos;
                }
                // The first condition catches the 5 pt column, where a plain unit at the start of
                // a line finds no room. The second catches a full column: six lines reach 86.4 and
                // a seventh would reach 100.8. Either way the measured line is given back, so the
                // next box starts with it.
                if (pos == start || y + 14.4 > box.Height() + 1e-9) {
                    pos = start;
                    break;
                }
                want += std::to_string(start) + "+" + std::to_string(pos - start) + " ";
                y += 14.4;
            }
            // The bar is written for an empty column too, so a parcel that is missing, or one that
            // should have been empty, makes the strings differ.
            want += "| ";
        }
        std::string got;
        for (const ComposedParcel& parcel : TextFrames::ComposedParcels(db_, story)) {
            for (const ComposedLine& line : parcel.lines)
                got += std::to_string(line.start) + "+" + std::to_string(line.length) + " ";
            got += "| ";
        }
        EXPECT_EQ(got, want);
    }
}

// The insets change one after another on the same thread and stay in force, so later numbers build
// on earlier ones. The story has 251 units with its return: 96 + 96 + 59.
TEST_F(TextFramesTest, LinkedFramesGiveStableStartsOversetWhenOneShrinksAndSkipShortColumns) {
    const std::vector<UID> frames = B().Thread(layer_, {Box(0), Box(200), Box(400)}, Units(250));
    EXPECT_EQ(Extents(frames), "0+96 96+96 192+59");
    // A second reading with nothing changed in between must give the same answer.
    EXPECT_EQ(Extents(frames), "0+96 96+96 192+59");
    // The last one shrinks: overset.
    ASSERT_EQ(B().Insets(frames[2], {0, 0, 0, 60}), kSuccess);
    EXPECT_EQ(Extents(frames), "0+96 96+96 192+32!");
    // A column too short for one line stays empty; the text goes on in the next frame.
    ASSERT_EQ(B().Insets(frames[1], {0, 0, 0, 90}), kSuccess);
    EXPECT_EQ(Extents(frames), "0+96 96+0 96+32!");
    // A column too narrow for one unit too.
    ASSERT_EQ(B().Insets(frames[1], {0, 0, 97, 0}), kSuccess);
    EXPECT_EQ(Extents(frames), "0+96 96+0 96+32!");
    InterfacePtr<ITextFrameColumn> middle = Column(frames[1]);
    // Neighbours in the thread are named by their column items, not by their frames. The two ends
    // of the thread answer kInvalidUID.
    EXPECT_EQ(middle->GetPreviousFrameUID(), B().ColumnItem(frames[0]));
    EXPECT_EQ(middle->GetNextFrameUID(), B().ColumnItem(frames[2]));
    EXPECT_EQ(Column(frames[0])->GetPreviousFrameUID(), kInvalidUID);
    InterfacePtr<ITextFrameUtils> utils = Utils<ITextFrameUtils>();
    ASSERT_TRUE(utils);
    // The way back from a column item to the frame around it. Without a column the answer is
    // kInvalidUID, so callers need no test of their own.
    EXPECT_EQ(utils->GetOwningFrame(middle), frames[1]);
    EXPECT_EQ(utils->GetOwningFrame(nullptr), kInvalidUID);
    InterfacePtr<IHierarchy> first = Get<IHierarchy>(frames[0]);
    InterfacePtr<ILayoutUtils> layout = Utils<ILayoutUtils>();
    // The page can be asked for with the frame or with its column item, and both give the same
    // one.
    EXPECT_EQ(utils->GetPageOfTextFrame(UIDRef(db_, frames[0])), layout->GetOwnerPageUID(first, 0));
    EXPECT_EQ(utils->GetPageOfTextFrame(UIDRef(db_, B().ColumnItem(frames[0]))), layout->GetOwnerPageUID(first, 0));
    // Without this, the two comparisons above would also hold if no page had been found at all.
    EXPECT_NE(layout->GetOwnerPageUID(first, 0), kInvalidUID);
    EXPECT_EQ(utils->GetPageOfTextFrame(UIDRef(db_, layer_)), kInvalidUID);
    EXPECT_EQ(Column(frames[2])->GetNextFrameUID(), kInvalidUID);
}

// Utility op 77 goes from a frame's data to its column item, whose op 7 names the story.
TEST_F(TextFramesTest, TheTextFrameOfAFrameAndItsStory) {
    // The cases cover the three possible outcomes: a column item with a story, a column item
    // without one, and no column item at all.
    const std::vector<UID> frames = B().Thread(layer_, {Box(0), Box(200)}, Units(150));
    const UID single = B().TextFrame(layer_, Box(400), B().Story(u"own"));
    DocumentBuilder layout(db_);
    // The layout builder makes the frame with its column item but gives it no story, unlike the
    // text builder.
    const UID skeleton = layout.AddTextFrame(layer_, Box(600));
    const UID graphic = layout.AddFrame(layer_, Box(800), DocumentBuilder::FrameKind::kGraphic);
    const UID unassigned = layout.AddRectangle(layer_, Box(1000));
    const UID picture = layout.AddFrame(layer_, Box(1200), DocumentBuilder::FrameKind::kGraphic);
    layout.AddImage(picture, 10, 10);
    InterfacePtr<ITextFrameUtils> utils = Utils<ITextFrameUtils>();
    ASSERT_TRUE(utils);
    const struct {
        const char* what;
        UID frame;
        UID column;  // kInvalidUID: none
        UID story;
    } cases[] = {
        {"first of a thread", frames[0], B().ColumnItem(frames[0]), B().StoryOf(frames[0])},
        {"second of a thread", frames[1], B().ColumnItem(frames[1]), B().StoryOf(frames[0])},
        {"a frame of its own story", single, B().ColumnItem(single), B().StoryOf(single)},
        {"a column item of no story", skeleton, B().ColumnItem(skeleton), kInvalidUID},
        {"graphic frame", graphic, kInvalidUID, kInvalidUID},
        {"unassigned frame", unassigned, kInvalidUID, kInvalidUID},
        {"frame with a picture", picture, kInvalidUID, kInvalidUID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InterfacePtr<IFrameData> data = Get<IFrameData>(c.frame);
        ASSERT_TRUE(data);
        // Null is a regular answer here, for frames that hold a picture or nothing. The check
        // below compares its presence with the table before anything is read from it.
        InterfacePtr<ITextFrameColumn> column(utils->QueryTextFrameOfFrame(data));
        ASSERT_EQ(static_cast<bool>(column), c.column != kInvalidUID);
        if (!column) continue;
        EXPECT_EQ(::GetUID(column), c.column);
        EXPECT_EQ(column->GetTextModelUID(), c.story);
        // A column item's story must open as a text model, and the invalid UID of a frame without
        // a story must open as nothing.
        EXPECT_EQ(static_cast<bool>(InterfacePtr<ITextModel>(db_, column->GetTextModelUID())), c.story != kInvalidUID);
        EXPECT_EQ(utils->GetOwningFrame(column), c.frame);
    }
    EXPECT_NE(B().StoryOf(single), B().StoryOf(frames[0]));
    EXPECT_FALSE(InterfacePtr<ITextFrameColumn>(utils->QueryTextFrameOfFrame(nullptr)));
}

TEST_F(TextFramesTest, AnEditRecomposesOnlyParcelsFromItsOwnOn) {
    // Two columns of 45 pt give 42 units a parcel, so the three frames make parcels 0 to 5,
    // starting at 0, 42, 84, 126, 168 and 210.
    const std::vector<UID> frames = B().Thread(layer_, {Box(0), Box(200), Box(400)}, Units(250), 2, 10);
    const UID story = B().StoryOf(frames[0]);
    EXPECT_EQ(Extents(frames), "0+84 84+84 168+83");
    // Taken after the first reading, so it counts one full composition. The later checks compare
    // with it and show how much work an edit cost.
    const int64_t full = TextFrames::ParcelsComposed(db_, story);
    EXPECT_EQ(full, 6);
    InterfacePtr<ITextFrameList> list = Get<ITextFrameList>(story);
    // Composed text has no damaged parcel, which is told by -1.
    EXPECT_EQ(list->GetFirstDamagedParcel(), -1);
    // In the last frame's second column: that parcel alone.
    ASSERT_EQ(Insert(story, 240, u"b"), kSuccess);
    EXPECT_EQ(list->GetFirstDamagedParcel(), 5);
    EXPECT_EQ(Extents(frames), "0+84 84+84 168+84");
    EXPECT_EQ(TextFrames::ParcelsComposed(db_, story), full + 1);
    // In the first frame: every parcel.
    ASSERT_EQ(Insert(story, 10, u"b"), kSuccess);
    // The last frame shows 85 units although it has room for 84 plain ones: the final return is 0
    // wide and goes on the last line as an eighth unit.
    EXPECT_EQ(Extents(frames), "0+84 84+84 168+85");
    // One parcel for the first edit and six for the second.
    EXPECT_EQ(TextFrames::ParcelsComposed(db_, story), full + 7);
    // An attribute change damages from its paragraph; undo from the start.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(list->GetFirstDamagedParcel(), 0);
    EXPECT_EQ(Extents(frames), "0+84 84+84 168+84");
    InterfacePtr<ITextModel> model = Get<ITextModel>(story);
    // Damages without changing text. The reading just above has composed everything, so the answer
    // comes from this call alone: index 100 lies in parcel 2, which runs from 84 to 125.
    model->DamageRange(100, 1);
    EXPECT_EQ(list->GetFirstDamagedParcel(), 2);
}

// The story has 151 units: the first frame shows 84 in two columns and the second the remaining
// 67. Both the model and its list are asked, and must agree on the same objects.
TEST_F(TextFramesTest, TheModelAndFrameListHandOutFramesParcelsAndTheirModel) {
    const std::vector<UID> frames = B().Thread(layer_, {Box(0), Box(200)}, Units(150), 2, 10);
    const UID story = B().StoryOf(frames[0]);
    InterfacePtr<ITextModel> model = Get<ITextModel>(story);
    InterfacePtr<ITextFrameList> list(model->QueryFrameList(0));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetFrameCount(), 2);
    InterfacePtr<ITextFrameEntry> second(list->QueryNthFrame(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetStart(), 84);
    EXPECT_EQ(second->GetSpan(), 67);
    InterfacePtr<ITextFrameColumn> frame(second->QueryFrame());
    // The entry hands out the column item, whose parent in the hierarchy is the frame.
    EXPECT_EQ(Get<IHierarchy>(::GetUID(frame))->GetParentUID(), frames[1]);
    EXPECT_FALSE(InterfacePtr<ITextFrameEntry>(list->QueryNthFrame(2)));
    EXPECT_FALSE(InterfacePtr<ITextFrameEntry>(list->QueryNthFrame(-1)));
    InterfacePtr<ITextModel> again(list->QueryTextModel(0, 0, 0));
    // Compares the pointers, so the list must lead back to the very same model and not to another
    // one for the same story.
    EXPECT_EQ(again.get(), model.get());
    struct Case {
        TextIndex at;
        bool found;
        UID frame;
        int32_t column;
    };
    // The indexes sit at the edges of parcels: 41 is the last unit of the first column and 42 the
    // first of the second. Index 150 is the final return and still has a parcel, while 151 lies
    // past the text.
    const Case cases[] = {{0, true, B().ColumnItem(frames[0]), 0},  {41, true, B().ColumnItem(frames[0]), 0},
                          {42, true, B().ColumnItem(frames[0]), 1}, {100, true, B().ColumnItem(frames[1]), 0},
                          {150, true, B().ColumnItem(frames[1]), 1}, {151, false, kInvalidUID, 0},
                          {-1, false, kInvalidUID, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        InterfacePtr<ITextParcel> parcel(model->QueryParcel(c.at));
        ASSERT_EQ(static_cast<bool>(parcel), c.found);
        if (!parcel) continue;
        EXPECT_EQ(parcel->GetFrameUID(), c.frame);
        EXPECT_EQ(parcel->GetColumn(), c.column);
        InterfacePtr<ITextModel> owner(parcel->QueryTextModel());
        EXPECT_EQ(owner.get(), model.get());
    }
    // A story without frames.
    const UID bare = B().Story(u"x");
    InterfacePtr<ITextModel> bareModel = Get<ITextModel>(bare);
    InterfacePtr<ITextFrameList> bareList(bareModel->QueryFrameList(0));
    ASSERT_TRUE(bareList);
    EXPECT_EQ(bareList->GetFrameCount(), 0);
    EXPECT_FALSE(InterfacePtr<ITextParcel>(bareModel->QueryParcel(0)));
}

// Nothing here reads an extent before the pump runs, because that would compose the stories and
// leave the pump no work.
TEST_F(TextFramesTest, TheIdlePumpComposesOneDamagedStoryPerCall) {
    B().Thread(layer_, {Box(0)}, Units(10));
    B().Thread(layer_, {Box(200)}, Units(10));
    InterfacePtr<IIdlePump> pump(GetExecutionContextSession(), IIdlePump::kIID);
    ASSERT_TRUE(pump);
    // The answer is -3 while another damaged story waits and 0 when none is left. With two stories
    // the first call leaves one over, the second finishes, and the third finds nothing to do.
    EXPECT_EQ(pump->RunIdle(0, nullptr), -3);
    EXPECT_EQ(pump->RunIdle(0, nullptr), 0);
    EXPECT_EQ(pump->RunIdle(0, nullptr), 0);
    // A script answers in its place.
    int calls = 0;
    // The script holds a reference to the local counter, so it must be taken out again before the
    // test ends, as is done below.
    TextFrames::SetIdlePumpScript([&calls] { return ++calls < 3 ? -3 : 0; });
    EXPECT_EQ(pump->RunIdle(0, nullptr), -3);
    EXPECT_EQ(pump->RunIdle(0, nullptr), -3);
    EXPECT_EQ(pump->RunIdle(0, nullptr), 0);
    TextFrames::SetIdlePumpScript(nullptr);
    EXPECT_EQ(calls, 3);
}

// One command changes the frame list, both texts and the set of stories, so the test compares
// whole dumps around undo instead of single values.
TEST_F(TextFramesTest, LinkingJoinsTheThreadMovesTheTextDeletesTheEmptyStoryAndIsUndone) {
    const std::vector<UID> a = B().Thread(layer_, {Box(0), Box(200)}, u"first");
    const std::vector<UID> b = B().Thread(layer_, {Box(400)}, u"second");
    const UID storyA = B().StoryOf(a[0]), storyB = B().StoryOf(b[0]);
    const std::string before = Dump();
    NotificationRecorder heard;
    ASSERT_TRUE(heard.Attach(UIDRef(db_, db_->GetRootUID()), kIID_ITEXTFRAMELIST));
    // The link is made from the first frame of a two-frame thread, so the joining frame lands
    // between the two and not at the end.
    ASSERT_EQ(Link(a[0], b[0]), kSuccess);
    // The document heard of the link once, from the link command.
    ASSERT_EQ(heard.Heard().size(), 1u);
    EXPECT_EQ(heard.Heard()[0].change, kTextFramesLinkMessage);
    EXPECT_EQ(heard.Heard()[0].changerClass, kLinkTextFramesCmdBoss);
    EXPECT_EQ(B().StoryOf(b[0]), storyA);
    // One final return remains. The joined text goes in before it, and the other story's own
    // return is not carried over.
    EXPECT_EQ(Text(storyA), u"firstsecond\r");
    // The story that lost its only frame is deleted. Its UID must become valid again on undo,
    // which is checked below.
    EXPECT_FALSE(db_->IsValidUID(storyB));
    InterfacePtr<ITextFrameList> list = Get<ITextFrameList>(storyA);
    EXPECT_EQ(list->GetFrames(), (std::vector<UID>{B().ColumnItem(a[0]), B().ColumnItem(b[0]), B().ColumnItem(a[1])}));
    // The whole change is a single undo step, whatever the command does inside.
    EXPECT_EQ(UndoNames(db_), std::vector<std::string>{"Link Text Frames"});
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(B().StoryOf(b[0]), storyB);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Text(storyA), u"firstsecond\r");
    // Refused: one story, a frame that is no text frame, one item.
    const UID plain = DocumentBuilder(db_).AddFrame(layer_, Box(600));
    EXPECT_NE(Link(a[0], a[1]), kSuccess);
    EXPECT_NE(Link(a[0], plain), kSuccess);
    EXPECT_NE(Link(a[0], a[0]), kSuccess);
    // The three refusals must leave no global error behind for whatever runs next.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    // The count also covers the undo and the redo above, which add no message of this kind.
    EXPECT_EQ(heard.Heard().size(), 1u) << "a refused link is announced to nobody";
}

TEST_F(TextFramesTest, DuplicatesShowNewStoriesWithACopyOfTheTextAndAreUndone) {
    const std::vector<UID> a = B().Thread(layer_, {Box(0)}, u"first");
    const UID plain = DocumentBuilder(db_).AddFrame(layer_, Box(200));
    const UID story = B().StoryOf(a[0]);
    const std::string before = Dump();
    NotificationRecorder heard;
    ASSERT_TRUE(heard.Attach(UIDRef(db_, db_->GetRootUID()), kDocPageItemProtocol));
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDuplicateItemsCmdBoss));
    UIDList items(db_);
    items.push_back(a[0]);
    items.push_back(plain);
    cmd->SetItemList(items);
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    // After processing, the item list holds the copies in place of the originals, in the same
    // order. The originals can still be read from the command's source list.
    const UIDList copies = *cmd->GetItemList();
    ASSERT_EQ(copies.size(), 2u);
    InterfacePtr<IUIDListData> sources(cmd, kIID_IDUPLICATESOURCEDATA), made(cmd, IUIDListData::kIID);
    EXPECT_EQ(*sources->GetRef(), items);
    EXPECT_EQ(*made->GetRef(), copies);
    // Each copy lies right above its original; the frame's copy shows a story of its own.
    InterfacePtr<IHierarchy> parent(db_, layer_);
    // Index arithmetic works for both because positions are read after the command, when each
    // original has already moved up by the copies below it.
    EXPECT_EQ(parent->GetChildIndex(copies[0]), parent->GetChildIndex(a[0]) + 1);
    EXPECT_EQ(parent->GetChildIndex(copies[1]), parent->GetChildIndex(plain) + 1);
    const UID copyStory = B().StoryOf(copies[0]);
    // Two frames showing one story would make the copy a part of the thread. A story of its own
    // keeps later edits apart.
    EXPECT_NE(copyStory, story);
    EXPECT_EQ(Text(copyStory), u"first\r");
    EXPECT_EQ(Text(story), u"first\r");
    // The inner duplicate told the document, naming its first copy.
    ASSERT_EQ(heard.Heard().size(), 1u);
    EXPECT_EQ(heard.Heard()[0].change, kMasterItemChangedMessage);
    EXPECT_EQ(heard.Heard()[0].changerClass, kDuplicateCmdBoss);
    // The redo is compared with this state, so it must bring back the same objects and not make
    // further copies.
    const std::string after = Dump();
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Dump(), after);
    // Refused: no items, or an object that is no page item.
    InterfacePtr<ICommand> none(CmdUtils::CreateCommand(kDuplicateCmdBoss));
    none->SetItemList(UIDList(db_));
    EXPECT_NE(ProcessCommand(none), kSuccess);
    InterfacePtr<ICommand> notItem(CmdUtils::CreateCommand(kDuplicateCmdBoss));
    notItem->SetItemList(UIDList(UIDRef(db_, story)));
    EXPECT_NE(ProcessCommand(notItem), kSuccess);
    // Puts the global error code back after the two refusals. The dump that follows then shows
    // that they changed nothing.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    EXPECT_EQ(Dump(), after);
}

TEST_F(TextFramesTest, DeletingATextFrameTakesItOutOfItsStoryKeepingTheText) {
    const std::vector<UID> a = B().Thread(layer_, {Box(0), Box(200), Box(400)}, u"first");
    const UID story = B().StoryOf(a[0]);
    // Noted before the deletion, since the frame can't be asked for its column item afterwards.
    const UID middle = B().ColumnItem(a[1]);
    const std::string before = Dump();
    InterfacePtr<IPageItemDeletion> deletion(db_, a[1]);
    InterfacePtr<ICommand> cmd(deletion->CreateDeleteCmd(1));
    cmd->SetItemList(UIDList(UIDRef(db_, a[1])));
    ASSERT_EQ(ProcessCommand(cmd.get()), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(middle));
    InterfacePtr<ITextFrameList> list = Get<ITextFrameList>(story);
    // The neighbours close up in their old order. The text belongs to the story, so losing a frame
    // takes away none of it.
    EXPECT_EQ(list->GetFrames(), (std::vector<UID>{B().ColumnItem(a[0]), B().ColumnItem(a[2])}));
    EXPECT_EQ(Text(story), u"first\r");
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
}

TEST_F(TextFramesTest, LinkingFromTheMiddleOfAThreadKeepsTheFramesBefore) {
    const std::vector<UID> a = B().Thread(layer_, {Box(0)}, Units(10, u'x'));
    const std::vector<UID> b = B().Thread(layer_, {Box(200), Box(400)}, Units(100, u'y'));
    const UID storyA = B().StoryOf(a[0]), storyB = B().StoryOf(b[0]);
    // The text is divided where the second frame starts by composition. The first frame holds 96
    // of the 100 units, so 4 move over and 96 stay with the frame left behind.
    ASSERT_EQ(Link(a[0], b[1]), kSuccess);
    EXPECT_EQ(Text(storyB), Units(96, u'y') + u"\r");
    EXPECT_EQ(Text(storyA), Units(10, u'x') + Units(4, u'y') + u"\r");
    EXPECT_EQ(B().StoryOf(b[1]), storyA);
    // The joined story has 10 + 4 units and a return. All 15 fit in the first frame, which leaves
    // the linked one empty.
    EXPECT_EQ(Extents({a[0], b[1]}), "0+15 15+0");
}

TEST_F(TextFramesTest, TheInsetCommandIsNotUndoableAndRefusesBadInsets) {
    const UID frame = B().TextFrame(layer_, Box(0));
    // Runs the command itself and hands back its result, so the same steps serve the accepted and
    // the refused insets.
    auto run = [&](const TextInsets& insets) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextInsetCmdBoss));
        InterfacePtr<ITextInset> data(cmd, ITextInset::kIID);
        data->SetInsets(insets);
        cmd->SetItemList(UIDList(UIDRef(db_, frame)));
        return ProcessCommand(cmd);
    };
    ASSERT_EQ(run({1, 2, 3, 4}), kSuccess);
    EXPECT_EQ(Get<ITextInset>(frame)->GetInsets(), (TextInsets{1, 2, 3, 4}));
    EXPECT_TRUE(UndoNames(db_).empty());
    EXPECT_NE(run({-1, 0, 0, 0}), kSuccess);
    EXPECT_NE(run({std::numeric_limits<double>::infinity(), 0, 0, 0}), kSuccess);
    // Still the values of the accepted call, so a refusal must come before anything is written to
    // the frame.
    EXPECT_EQ(Get<ITextInset>(frame)->GetInsets(), (TextInsets{1, 2, 3, 4}));
}

TEST_F(TextFramesTest, TheNewTextFrameCommandMakesAStoryForItsFrame) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
    InterfacePtr<INewPageItemData> data(cmd, INewPageItemData::kIID);
    InterfacePtr<INewTextFrameData> text(cmd, INewTextFrameData::kIID);
    data->Set(db_, kTextFrameClass, 3, layer_, PMPoint(0, 0), PMPoint(100, 100));
    text->SetColumns(2, 10);
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    // The command puts the new frame in its item list, the only place the test learns its UID
    // from.
    const UID frame = (*cmd->GetItemList())[0];
    const UID story = B().StoryOf(frame);
    ASSERT_NE(story, kInvalidUID);
    InterfacePtr<ITextFrameList> list = Get<ITextFrameList>(story);
    EXPECT_EQ(list->GetFrames(), std::vector<UID>{B().ColumnItem(frame)});
    ASSERT_EQ(Insert(story, 0, u"hello"), kSuccess);
    EXPECT_EQ(Extents({frame}), "0+6");
    // The first undo takes back the typed text, the second the frame together with its story.
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(story));
    // Composition makes a parcel per column, so a frame has at most 40.
    text->SetColumns(41, 10);
    EXPECT_NE(ProcessCommand(cmd), kSuccess);
}

// Covers what a thread keeps beyond its text: the frames' order, insets, options and composed
// starts.
TEST_F(TextFramesTest, ThreadsInsetsAndOptionsSurviveSaveAndOpen) {
    const std::vector<UID> frames = B().Thread(layer_, {Box(0), Box(200)}, Units(150), 2, 10);
    ASSERT_EQ(B().Insets(frames[1], {1, 2, 3, 4}), kSuccess);
    InterfacePtr<ICommand> justify(CmdUtils::CreateCommand(kSetVerticalJustificationCmdBoss));
    InterfacePtr<IIntData>(justify, IIntData::kIID)->Set(2);
    justify->SetItemList(UIDList(UIDRef(db_, frames[1])));
    ASSERT_EQ(ProcessCommand(justify), kSuccess);
    const std::string before = Dump();
    // The third value is the justification set above. These searches make sure the dump really
    // shows the properties, since comparing two dumps proves nothing about a value that neither
    // contains.
    EXPECT_NE(before.find("textopts=(0,0.000,2,0.000,0,0.000)"), std::string::npos) << before;
    EXPECT_NE(before.find("start=84"), std::string::npos);
    EXPECT_NE(before.find("insets=1.000,2.000,3.000,4.000"), std::string::npos) << before;
    // A second story, not threaded, and a frame of no story.
    B().Thread(layer_, {Box(400, 50, 50)}, u"alone\rin its frame");
    DocumentBuilder(db_).AddTextFrame(layer_, Box(600));
    // Taken after the last object is added, so the comparison includes the second story and the
    // frame without one.
    const std::string outline = Dump();
    const auto file = Sandbox() / "threads.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    UpdateFuzzSeedIfAsked(file, "document_file/text_threads.vcd");
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    // From here on UIDs and the helpers refer to the reopened document, because db_ is replaced.
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Dump(), outline);
}

TEST_F(TextFramesTest, DamagedFrameListsAreRefusedOnOpen) {
    enum class Damage { kListNamesASpline, kListNamesAnItemTwice, kColumnNotListed, kTwoLists };
    // Each with the check that refuses it.
    const std::pair<Damage, std::string_view> cases[] = {{Damage::kListNamesASpline, "frame.list-class"},
                                                         {Damage::kListNamesAnItemTwice, "frame.list-twice"},
                                                         {Damage::kColumnNotListed, "frame.column-unlisted"},
                                                         {Damage::kTwoLists, "frame.list-twice"}};
    for (const auto& [damage, check] : cases) {
        SCOPED_TRACE(static_cast<int>(damage));
        // Each kind of damage gets a document of its own, as a damaged one is of no use to the
        // next case.
        IDataBase* db = NewDocument("Damaged");
        DocumentBuilder layout(db);
        layout.AddLayer("Layer 1");
        const UID layer = layout.SpreadLayer(layout.AddSpread(1));
        TextBuilder b(db);
        const std::vector<UID> frames = b.Thread(layer, {Box(0), Box(200)}, u"text");
        const UID story = b.StoryOf(frames[0]);
        InterfacePtr<ITextFrameList> list(db, story);
        const UID item = b.ColumnItem(frames[0]);
        // Most refusals name the story whose list is wrong. The cases where another object is to
        // blame change this below.
        UID named = story;  // the object the refusal names
        switch (damage) {
            // Setting the list directly bypasses the commands that keep lists and column items in
            // step. Here it names the frame itself where its column item belongs.
            case Damage::kListNamesASpline: list->SetFrames({item, frames[1]}); break;
            case Damage::kListNamesAnItemTwice: list->SetFrames({item, item, b.ColumnItem(frames[1])}); break;
            case Damage::kColumnNotListed:
                list->SetFrames({item});
                // The second column item still exists but no list names it, so it is the column
                // that gets reported and not the story.
                named = b.ColumnItem(frames[1]);
                break;
            case Damage::kTwoLists: {
                // The same check finds an item listed twice in one story and one listed by two.
                // With two stories, the later one is named.
                named = b.Story(u"other");
                InterfacePtr<ITextFrameList> other(db, named);
                other->SetFrames({item});
                break;
            }
        }
        ExpectDamageRefused(db, {check, named});
    }
}

}  // namespace
