// The draw pass and its recording port: the list's records and the state they keep, page items'
// adornments drawn through their matrices at the pass's scale, and the parcels, lines, glyph
// positions and attribute runs that text adornments are told of, in frames and table cells.
#include "host/draw/draw_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/host.h"
#include "host/core/pm_string.h"
#include "host/core/service.h"
#include "host/draw/adornments.h"
#include "host/draw/drawing_list.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_adornments.h"
#include "host/tables/tables.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// Draws pages into a recording DrawingList and compares its strokes, and a log of the calls the
// adornments receive, with expected text. The three adornment classes append to gLog, and the
// shape and global ones also stroke a small path on the port. Class links and registrations tie
// them to the ids below. The fixture lays out a two-page spread, the tests add frames, text or a
// table, and DrawPasses::DrawPage then calls the adornments back. gLog and the glyph-transform
// switch outlive a single test, so the fixture resets both.
constexpr ClassID kTestShapeAdornmentBoss{0xF00041F0};
constexpr ClassID kTestGlobalAdornmentBoss{0xF00041F1};
constexpr ClassID kTestRunAttrBoss{0xF00041F2};
constexpr ImplementationID kTestShapeAdornmentImpl{0xF00041F0};
constexpr ImplementationID kTestGlobalAdornmentImpl{0xF00041F1};
constexpr ImplementationID kTestRunAdornmentImpl{0xF00041F2};

std::vector<std::string> gLog;

std::string Num(double v) {
    char text[32];
    // Magnitudes under 1e-9 are printed as plain 0, so a rounding residue or a negative zero
    // cannot break a text comparison. %g keeps six significant digits, which also hides tiny
    // differences in larger values.
    std::snprintf(text, sizeof text, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
    return text;
}

// Strokes the item's inner bounds.
class TestShapeAdornment final : public CPMUnknown<IAdornmentShape> {
public:
    explicit TestShapeAdornment(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetDrawPriority() const override { return 0; }
    void Draw(IPMUnknown* item, GraphicsData* gd, int32_t flags) override {
        InterfacePtr<IGeometry> geometry(item, IGeometry::kIID);
        // The bounds are in the item's own coordinates. The port must already hold the item's
        // matrix, which is what the first page test measures.
        const PMRect r = geometry->GetInnerBounds();
        gLog.push_back("shape " + std::to_string(flags));
        gd->port->NewPath();
        // The path is a single diagonal: two opposite corners are enough to show both offset and
        // scale.
        gd->port->MoveTo(r.left, r.top);
        gd->port->LineTo(r.right, r.bottom);
        gd->port->Stroke();
    }
    PMRect GetPaintedBounds(IPMUnknown*, const PMRect& bounds) const override { return bounds; }
    PMRect GetPrintedBounds(IPMUnknown*, const PMRect& bounds) const override { return bounds; }
    void AddToContentInk(IPMUnknown*, PMRect*) override {}
    double GetPriority() const override { return 0; }
    void Inval(IPMUnknown*) override {}
    int32_t WillPrint() const override { return 0; }
    int32_t WillDrawInOverview() const override { return 0; }
    int32_t HitTest(IPMUnknown*, const PMPoint&) const override { return 0; }
};

// Logs what it is told and marks each line's origin on its baseline.
class TestGlobalAdornment final : public CPMUnknown<IGlobalTextAdornment> {
public:
    explicit TestGlobalAdornment(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetDrawPriority() const override { return 0; }
    int32_t GetDrawOrder() const override { return 0; }
    // Refuses a pass that has the 0x1000 bit set; the text test uses this to tell the global
    // adornment's calls from the run adornment's.
    bool WillDraw(int32_t flags) const override { return (flags & 0x1000) == 0; }
    int32_t ExtendsInk() const override { return 0; }
    // Asks for one call per line, and the next method declines calls per run, so run entries in
    // the log come from TestRunAdornment.
    int32_t DrawsPerLine() const override { return 1; }
    int32_t DrawsPerRun() const override { return 0; }
    void Inval() override {}
    void DrawLine(const DrawnLine& line, GraphicsData* gd) override {
        // The entry reads "line start+span x0 origin top segment-end-y at positions". The expected
        // strings in the tests depend on this exact wording and spacing.
        std::string entry = "line " + std::to_string(line.start) + "+" + std::to_string(line.span) + " x0 " +
                            Num(line.originX) + " top " + Num(line.segmentEnd.y) + " at";
        for (double x : line.positions) entry += " " + Num(x);
        if (!line.glyphTransforms.empty()) {
            entry += " glyphs";
            // Mapping the point (0, 0) through a glyph's matrix gives that glyph's origin; its x
            // is enough for a horizontal line.
            for (const PMMatrix& m : line.glyphTransforms) entry += " " + Num(m.Transform(PMPoint(0, 0)).x);
        }
        gLog.push_back(entry);
        gd->port->NewPath();
        // A lone MoveTo is stroked, so the recorded path has one point and the tests can read the
        // line's position from it directly.
        gd->port->MoveTo(line.originX, 0);
        gd->port->Stroke();
    }
    void BeginParcel(const DrawnParcel& parcel, GraphicsData*) override {
        // The handle tells the two kinds of parcel apart: one that answers for ITableParcel is
        // logged as a cell, any other as a frame. The box and text range are logged the same way
        // for both.
        InterfacePtr<ITableParcel> cell(parcel.handle, ITableParcel::kIID);
        InterfacePtr<ITextParcel> text(parcel.handle, ITextParcel::kIID);
        gLog.push_back(std::string(cell ? "cell" : "frame") + " " + std::to_string(parcel.textStart) + "+" +
                       std::to_string(parcel.textSpan) + " parcel " + (text ? std::to_string(text->GetStart()) : "-") +
                       " box " + Num(parcel.bounds.left) + "," + Num(parcel.bounds.top) + "," +
                       Num(parcel.bounds.right) + "," + Num(parcel.bounds.bottom));
    }
    void EndParcel(GraphicsData*) override { gLog.push_back("end"); }
};

class TestRunAdornment final : public CPMUnknown<ITextAdornment> {
public:
    explicit TestRunAdornment(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetDrawPriority() const override { return 0; }
    void Draw(const DrawnRun& run, GraphicsData*) override {
        // A run reported for an attribute other than the test's own gets " ?" at its end, so the
        // log comparison fails visibly. The run also names its line by that line's start, which
        // ties the two entries together.
        gLog.push_back("run " + std::to_string(run.start) + "+" + std::to_string(run.span) + " of line " +
                       std::to_string(run.line->start) + (run.attribute == kTestRunAttrBoss ? "" : " ?"));
    }
    void Inval() override {}
    int32_t ExtendsInk() const override { return 0; }
};

const HostClassLink gShapeClass{ClassDefinition{
    kTestShapeAdornmentBoss, kInvalidClass, {{IAdornmentShape::kIID, kTestShapeAdornmentImpl}}, "kTestShapeAdornmentBoss"}};
// The provider interface makes this boss a service. No test attaches it to a story or frame,
// unlike the shape adornment, which Adorn puts on single items.
const HostClassLink gGlobalClass{ClassDefinition{kTestGlobalAdornmentBoss,
                                                 kInvalidClass,
                                                 {{IK2ServiceProvider::kIID, kGlobalTextAdornmentProviderImpl},
                                                  {IGlobalTextAdornment::kIID, kTestGlobalAdornmentImpl}},
                                                 "kTestGlobalAdornmentBoss"}};
// The adornment interface sits on the attribute's own boss, so applying the attribute to text is
// what brings the run adornment into the pass.
const HostClassLink gRunAttrClass{ClassDefinition{
    kTestRunAttrBoss, kTextAttrBaseBoss, {{ITextAdornment::kIID, kTestRunAdornmentImpl}}, "kTestRunAttrBoss"}};

}  // namespace

REGISTER_HOST_IMPLEMENTATION(TestShapeAdornment, kTestShapeAdornmentImpl)
REGISTER_HOST_IMPLEMENTATION(TestGlobalAdornment, kTestGlobalAdornmentImpl)
REGISTER_HOST_IMPLEMENTATION(TestRunAdornment, kTestRunAdornmentImpl)

namespace {

// Flattens the subpaths into one list such as "20,40 30,30"; the breaks between subpaths are lost.
std::string Points(const StrokedPath& path) {
    std::string out;
    for (const std::vector<PMPoint>& sub : path.subpaths)
        for (const PMPoint& p : sub) out += (out.empty() ? "" : " ") + Num(p.x) + "," + Num(p.y);
    return out;
}

TEST(DrawingListTest, RecordsPointsThroughTheMatrixAndRestoresState) {
    DrawingList list;
    // The translation acts first and the scaling second: (0, 0) becomes (10, 20) and then (20,
    // 40), while (5, -5) becomes (15, 15) and then (30, 30).
    list.SetMatrix(PMMatrix::Translation(10, 20) * PMMatrix::Scaling(2, 2));
    list.Save();
    list.SetRGBColor(1, 0.5, 0);
    list.SetOpacity(0.8);
    list.SetLineWidth(1.5);
    list.SetLineCap(2);
    list.SetLineJoin(0);
    list.NewPath();
    list.MoveTo(0, 0);
    list.LineTo(5, -5);
    list.Stroke();
    // Replaces the matrix inside the saved state, so the next stroke lands at 22,42 and 24,44 only
    // if Restore brings back the matrix as well as the pen.
    list.SetMatrix(PMMatrix());
    list.Restore();
    // Restore brought the matrix back.
    list.NewPath();
    list.MoveTo(1, 1);
    list.LineTo(2, 2);
    list.Stroke();
    list.Restore();  // unbalanced: recorded, harmless
    EXPECT_EQ(list.Depth(), 0);
    // Eighteen calls give sixteen records because the two SetMatrix calls leave none: the matrix
    // is applied to points and widths as they are recorded. Save is therefore record 0 and
    // SetLineWidth record 3.
    ASSERT_EQ(list.Records().size(), 16u);
    EXPECT_EQ(list.Records()[3].op, DrawOp::kSetLineWidth);
    // The record's second value is the width at the matrix's scale, 1.5 times 2.
    EXPECT_DOUBLE_EQ(list.Records()[3].b, 3.0);

    const std::vector<StrokedPath> strokes = list.Strokes();
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(Points(strokes[0]), "20,40 30,30");
    EXPECT_DOUBLE_EQ(strokes[0].green, 0.5);
    EXPECT_DOUBLE_EQ(strokes[0].opacity, 0.8);
    EXPECT_DOUBLE_EQ(strokes[0].width, 1.5);
    EXPECT_DOUBLE_EQ(strokes[0].scaledWidth, 3.0);
    EXPECT_EQ(strokes[0].cap, 2);
    // The second stroke is outside the saved state: the defaults again.
    EXPECT_EQ(Points(strokes[1]), "22,42 24,44");
    EXPECT_DOUBLE_EQ(strokes[1].red, 0);
    EXPECT_DOUBLE_EQ(strokes[1].width, 1);
}

// Spread coordinates of the two-page spread: page 0 from x = -612 to 0, page 1 from 0 to 612;
// the text and table tests draw page 1.
class DrawPageTest : public TextFixture {
protected:
    void SetUp() override {
        // The base fixture must come first, since the builder below works on db_.
        TextFixture::SetUp();
        gLog.clear();
        DrawPasses::SetGlyphTransforms(false);
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        // The order matters: the spread is added after its layer, and SpreadLayer then looks up
        // that layer's id on the new spread.
        spread_ = layout.AddSpread(2);
        layer_ = layout.SpreadLayer(spread_);
        // The new document has a page of its own: the spread's pages follow it.
        while (layout.DocumentPage(first_) != layout.Pages(spread_)[0]) ++first_;
    }
    void TearDown() override {
        // The switch is static, so a test that turned it on and stopped early would otherwise
        // change the log of whatever runs next.
        DrawPasses::SetGlyphTransforms(false);
        TextFixture::TearDown();
    }
    void Adorn(UID item, ClassID adornment) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kAddPageItemAdornmentCmdBoss));
        InterfacePtr<IClassIDData> data(cmd, IClassIDData::kIID);
        data->Set(adornment);
        cmd->SetItemList(UIDList(UIDRef(db_, item)));
        // A failed ASSERT leaves only this helper; the calling test goes on and would then fail at
        // its stroke count.
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    }
    // The page's top-left corner on the pasteboard.
    PMPoint PageOrigin(int32_t index) {
        // Page numbers count through the whole document, so the spread's own index is shifted by
        // first_.
        InterfacePtr<IGeometry> page(db_, DocumentBuilder(db_).DocumentPage(first_ + index));
        return page->GetPasteboardBounds().LeftTop();
    }
    PMRect OnPasteboard(UID item) {
        InterfacePtr<IGeometry> geometry(db_, item);
        return geometry->GetPasteboardBounds();
    }

    UID spread_, layer_;
    int32_t first_ = 0;  // the index of the spread's first page
};

TEST_F(DrawPageTest, AdornmentsDrawThroughTheItemsMatrixAtTheScale) {
    DocumentBuilder layout(db_);
    const PMPoint page0 = PageOrigin(0), page1 = PageOrigin(1);
    // One frame on each page, the second moved by its own matrix.
    const UID first = layout.AddFrame(layer_, PMRect(page0.x + 100, page0.y + 100, page0.x + 200, page0.y + 150));
    // The frame is 50 by 20 at its own zero, and its matrix alone carries it to (30, 40) on page
    // 1. The first frame instead has its place in its bounds, so both ways of positioning an item
    // are covered.
    const UID second = layout.AddFrame(layer_, PMRect(0, 0, 50, 20));
    layout.SetMatrix(second, PMMatrix::Translation(page1.x + 30, page1.y + 40));
    // This frame shares page 1 but has no adornment, so it must add neither a stroke nor a log
    // entry.
    const UID plain = layout.AddFrame(layer_, PMRect(page1.x + 300, page1.y + 300, page1.x + 310, page1.y + 310));
    Adorn(first, kTestShapeAdornmentBoss);
    Adorn(second, kTestShapeAdornmentBoss);
    (void)plain;

    const struct {
        int32_t page;
        double scale;
        UID item;
    } cases[] = {{0, 1, first}, {1, 1, second}, {1, 2, second}, {1, 0.5, second}};
    for (const auto& c : cases) {
        gLog.clear();
        DrawingList list;
        // At scale 2 the second frame, from (30, 40) to (80, 60) on its page, has to come out as
        // "60,80 160,120"; at 0.5 it is "15,20 40,30".
        ASSERT_TRUE(DrawPasses::DrawPage(db_, first_ + c.page, 0x800, c.scale, &list));
        const PMPoint origin = PageOrigin(c.page);
        const PMRect r = OnPasteboard(c.item);
        const std::vector<StrokedPath> strokes = list.Strokes();
        // A single stroke also shows that the adorned frame on the other page was left out.
        ASSERT_EQ(strokes.size(), 1u) << c.page << " " << c.scale;
        EXPECT_EQ(Points(strokes[0]), Num((r.left - origin.x) * c.scale) + "," + Num((r.top - origin.y) * c.scale) + " " +
                                          Num((r.right - origin.x) * c.scale) + "," +
                                          Num((r.bottom - origin.y) * c.scale));
        // The pass's flags reach the adornment unchanged: 0x800 is 2048.
        EXPECT_EQ(gLog, std::vector<std::string>{"shape 2048"});
        EXPECT_EQ(list.Depth(), 0);
    }
    DrawingList list;
    // The first two rows fail on the page, one past the spread's last and one negative; the others
    // use page 0 with a bad scale. NaN needs its own row because it compares false with
    // everything, so a plain test for zero or less would let it through.
    const std::pair<int32_t, double> bad[] = {{first_ + 2, 1}, {-1, 1}, {0, 0}, {0, -1}, {0, NAN}};
    for (const auto& [page, scale] : bad)
        EXPECT_FALSE(DrawPasses::DrawPage(db_, page, 0, scale, &list)) << page << " " << scale;
    EXPECT_FALSE(DrawPasses::DrawPage(db_, 0, 0, 1, nullptr));
    // A refused pass must leave the list untouched, not half drawn.
    EXPECT_TRUE(list.Records().empty());
}

TEST_F(DrawPageTest, TextAdornmentsHearParcelsLinesPositionsAndRuns) {
    TextBuilder text(db_);
    // Two columns of 60 pt: six 12-pt units (6 pt each) and a few more per line.
    // The story ends in its final return (unit 27).
    const UID story = text.Story(u"aaaa bbbb cccc dddd eeee\rff");
    // The width of 132 less the 12-pt gutter leaves two columns of 60, the second starting at 72.
    // At 14.4 pt a line, the height of 40 holds two lines (28.8) but not a third (43.2), so the
    // text moves on to the second column at unit 20.
    const UID frame = text.TextFrame(layer_, PMRect(0, 0, 132, 40), story, 2, 12);
    // An 8-pt run in the first word and the test attribute over "bbbb cc".
    InterfacePtr<ITextAttrRealNumber> eight(
        static_cast<ITextAttrRealNumber*>(CreateObject(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID)));
    eight->Set(8);
    AttributeBossList small;
    small.ApplyAttribute(eight.get());
    // Units 0 and 1 become 4 pt wide instead of 6. The first line's positions thus run 4, 8, 14
    // and end at 56, and another 6-pt unit would pass the column's 60.
    ASSERT_EQ(text.CharacterRun(story, 0, 2, text.RootCharacterStyle(), small), kSuccess);
    InterfacePtr<IPMUnknown> mark(CreateObject(kTestRunAttrBoss, kIID_IUNKNOWN));
    AttributeBossList marked;
    marked.ApplyAttribute(mark.get());
    // The seven units from 5 to 11 cross the line break at 10, so the adornment hears two runs:
    // 5+5 on the first line and 10+2 on the second.
    ASSERT_EQ(text.CharacterRun(story, 5, 7, text.RootCharacterStyle(), marked), kSuccess);
    (void)frame;

    DrawingList list;
    // The frame's coordinates and the page's agree here, because page 1 starts at x = 0 on the
    // spread.
    ASSERT_TRUE(DrawPasses::DrawPage(db_, first_ + 1, 0x800, 1, &list));
    const std::vector<std::string> expected = {
        "frame 0+28 parcel 0 box 0,0,60,40",
        "line 0+10 x0 0 top -14.4 at 4 8 14 20 26 32 38 44 50 56",
        "run 5+5 of line 0",
        "line 10+10 x0 0 top -14.4 at 6 12 18 24 30 36 42 48 54 60",
        "run 10+2 of line 10",
        "end",
        "frame 0+28 parcel 20 box 72,0,132,40",
        "line 20+5 x0 72 top -14.4 at 6 12 18 24 24",
        "line 25+3 x0 72 top -14.4 at 6 12 12",
        "end",
    };
    // The whole log is compared, so order counts too: a parcel opens, each line comes before its
    // runs, and the parcel ends before the next begins. Positions are measured from the line's own
    // origin, so the second column starts at 6 again, and a return repeats the position before it
    // because it has no width.
    EXPECT_EQ(gLog, expected);
    // Each line's mark stands at its origin on its baseline.
    const std::vector<StrokedPath> strokes = list.Strokes();
    // One stroke for each of the four lines; the run adornment logs but does not draw.
    ASSERT_EQ(strokes.size(), 4u);
    EXPECT_EQ(Points(strokes[0]), "0,14.4");
    EXPECT_EQ(Points(strokes[1]), "0,28.8");
    EXPECT_EQ(Points(strokes[2]), "72,14.4");

    // Glyph transforms when asked: each glyph's origin at the end of the one before.
    gLog.clear();
    DrawPasses::SetGlyphTransforms(true);
    ASSERT_TRUE(DrawPasses::DrawPage(db_, first_ + 1, 0x800, 1, &list));
    // The positions are where glyphs end and the transforms where they start, so the second list
    // is the first moved along by one place, with 0 in front and the final 56 gone.
    EXPECT_EQ(gLog[1], "line 0+10 x0 0 top -14.4 at 4 8 14 20 26 32 38 44 50 56 glyphs 0 4 8 14 20 26 32 38 44 50");

    // The adornment declines a pass of flag 0x1000: no parcel is drawn for it, runs still are.
    gLog.clear();
    ASSERT_TRUE(DrawPasses::DrawPage(db_, first_ + 1, 0x1000, 1, &list));
    EXPECT_EQ(gLog, (std::vector<std::string>{"run 5+5 of line 0", "run 10+2 of line 10"}));
}

TEST_F(DrawPageTest, TableCellsAreParcelsWithTheirBoxes) {
    TextBuilder text(db_);
    const UID story = text.Story(u"x");
    (void)text.TextFrame(layer_, PMRect(0, 0, 200, 100), story);
    // The table goes in at index 0 of the story, and one cell is empty to show that a cell without
    // text is still told as a parcel.
    const UID model = TableBuilder(db_).Table(story, 0, {{u"ab", u""}, {u"c", u"d"}});
    ASSERT_NE(model, kInvalidUID);
    // Each text cell: its thread without the final return, 72 x 20 from the U+0016's line top.
    const struct {
        GridAddress at;
        std::string box;
    } cells[] = {{{0, 0}, "0,0,72,20"}, {{0, 1}, "72,0,144,20"}, {{1, 0}, "0,20,72,40"}, {{1, 1}, "72,20,144,40"}};
    std::vector<std::string> expected;
    for (const auto& c : cells) {
        TextIndex start = 0;
        int32_t length = 0;
        ASSERT_TRUE(Tables::CellThread(db_, model, c.at, &start, &length));
        // CellThread's length counts the cell's final return while the parcel's span does not,
        // hence the 1 taken off. Starts are looked up, not written out, so the test does not
        // depend on how threads are laid out in the story.
        expected.push_back("cell " + std::to_string(start) + "+" + std::to_string(length - 1) + " parcel " +
                           std::to_string(start) + " box " + c.box);
    }

    DrawingList list;
    ASSERT_TRUE(DrawPasses::DrawPage(db_, first_ + 1, 0x800, 1, &list));
    // The frame's parcel first, then its cells.
    ASSERT_GE(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].substr(0, 6), "frame ");
    std::vector<std::string> seen;
    for (const std::string& entry : gLog)
        if (entry.rfind("cell", 0) == 0) seen.push_back(entry);
    // Comparing the filtered entries in order also fixes the sequence of cells: left to right,
    // then down.
    EXPECT_EQ(seen, expected);
    // A cell's line is told after its parcel: "ab" at 6 and 12.
    auto ab = std::find(gLog.begin(), gLog.end(), expected[0]);
    ASSERT_NE(ab, gLog.end());
    // Guards the read of ab[1] below, which would run past the end if the parcel were the last
    // entry.
    ASSERT_NE(ab + 1, gLog.end());
    // The text before " x0" holds the thread's start and span, so it is cut off. The third
    // position repeats 12: the line includes the zero-width final return that the parcel's span
    // leaves out.
    EXPECT_EQ(ab[1].substr(ab[1].find(" x0")), " x0 0 top -14.4 at 6 12 12");
}

}  // namespace
