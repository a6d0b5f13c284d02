// Link markers on a page's drawing list: frame brackets and their sizes, colours and flags,
// brackets around runs of linked text over lines and frames, cell brackets in upright and
// rotated cells, and damaged link tags, which draw without harm.
#include "datalink/plugin/link_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datalink/plugin/link_tag_data.h"
#include "datalink/shared/link_marker_prefs.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/pm_stream.h"
#include "host/core/session.h"
#include "host/draw/draw_page.h"
#include "host/draw/drawing_list.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_adornments.h"
#include "host/tables/cell_rotation.h"
#include "host/tables/tables.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

constexpr int32_t kScreen = 0x0800;
constexpr int32_t kRed = 0xFF0000;

std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::fabs(v) < 1e-9 ? 0.0 : std::round(v * 1e6) / 1e6);
    return text;
}

plom_multitag Tag(std::u16string_view key, bool inactive = false) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Price").copy(tag.fieldName, kTagFieldUnits - 1);
    key.copy(tag.key, key.size());
    if (inactive) tag.flags |= kTagFlagInactive;
    return tag;
}

// A record as damage leaves it: no terminators, flag bits 5-7, key source 200, subfield -5.
plom_multitag DamagedTag() {
    plom_multitag tag;
    std::memset(&tag, 0x41, sizeof tag);
    tag.flags = 0xFF;
    tag.keySource = 200;
    tag.subfield = -5;
    return tag;
}

struct Prefs {
    int16_t shown = 1;
    double weight = 1.5;
    double height = 1.0;
    double width = 0.25;
};

class LinkMarkersTest : public LinkedVellacordFixture<> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<>::SetUp();
        if (HasFatalFailure()) return;
        NewPage();
        SetPrefs(Prefs{});
    }
    // A new document of one page, drawn from now on.
    void NewPage() {
        db_ = NewDocument("Markers");
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        const UID spread = layout.AddSpread(1);
        layer_ = layout.SpreadLayer(spread);
        // The new document has a page of its own: the spread's follows it.
        page_ = 0;
        while (layout.DocumentPage(page_) != layout.Pages(spread)[0]) ++page_;
    }
    void TearDown() override {
        DrawPasses::SetGlyphTransforms(false);
        LinkedVellacordFixture<>::TearDown();
    }

    void SetPrefs(const Prefs& p) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLinkMarkerPrefsCmdBoss));
        InterfacePtr<ILinkMarkerPrefs> data(cmd, ILinkMarkerPrefs::kIID);
        ASSERT_TRUE(data);
        data->SetShown(p.shown);
        data->SetColor(kRed);
        data->SetStrokeWeight(p.weight);
        data->SetHeightRatio(p.height);
        data->SetWidthRatio(p.width);
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    }
    // Tags page items through the plug-in's command, which also gives them the frame adornment.
    void TagItem(UID item, const plom_multitag& tag) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
        InterfacePtr<ITagData> data(cmd, ITagData::kIID);
        data->Set(&tag);
        cmd->SetItemList(UIDList(UIDRef(db_, item)));
        ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    }
    static InterfacePtr<ITagData> Attribute(ClassID cls, const plom_multitag& tag) {
        InterfacePtr<ITagData> data(static_cast<ITagData*>(CreateObject(cls, ITagData::kIID)));
        if (data) data->Set(&tag);
        return data;
    }
    void LinkText(UID story, TextIndex from, TextIndex to, const plom_multitag& tag) {
        InterfacePtr<ITagData> data = Attribute(kLinkTagTextAttrBoss, tag);
        AttributeBossList list;
        list.ApplyAttribute(data.get());
        ASSERT_EQ(TextBuilder(db_).CharacterRun(story, from, to - from, TextBuilder(db_).RootCharacterStyle(), list), kSuccess);
    }

    // An item's inner top-left on the page.
    PMPoint OnPage(UID item) {
        InterfacePtr<IGeometry> geometry(db_, item);
        InterfacePtr<IGeometry> page(db_, DocumentBuilder(db_).DocumentPage(page_));
        const PMRect r = geometry->GetPasteboardBounds();
        const PMRect p = page->GetPasteboardBounds();
        return PMPoint(r.left - p.left, r.top - p.top);
    }
    // The page's strokes, each as its points relative to an item's top-left, in item units.
    std::vector<std::string> Strokes(UID item, int32_t flags = kScreen, double scale = 1, DrawingList* out = nullptr) {
        DrawingList list;
        EXPECT_TRUE(DrawPasses::DrawPage(db_, page_, flags, scale, &list));
        EXPECT_EQ(list.Depth(), 0);
        const PMPoint origin = OnPage(item);
        std::vector<std::string> strokes;
        for (const StrokedPath& path : list.Strokes()) {
            std::string text;
            for (const std::vector<PMPoint>& sub : path.subpaths) {
                if (!text.empty()) text += " |";
                for (const PMPoint& p : sub)
                    text += (text.empty() ? "" : " ") + Num(p.x / scale - origin.x) + "," + Num(p.y / scale - origin.y);
            }
            strokes.push_back(text);
        }
        if (out != nullptr) *out = list;
        return strokes;
    }
    // Each stroke of a line marker as "(x" (an opening bracket's bar) or "x)" (a closing one's),
    // x from the item's left; "*" marks the inactive colour.
    std::vector<std::string> Brackets(UID item) {
        DrawingList list;
        EXPECT_TRUE(DrawPasses::DrawPage(db_, page_, kScreen, 1, &list));
        const PMPoint origin = OnPage(item);
        std::vector<std::string> out;
        for (const StrokedPath& path : list.Strokes()) {
            if (path.subpaths.size() != 1 || path.subpaths[0].size() != 4) continue;
            const std::vector<PMPoint>& p = path.subpaths[0];
            const bool opening = p[0].x > p[1].x;
            const std::string x = Num(p[1].x - origin.x);
            out.push_back((opening ? "(" + x : x + ")") + (path.red == 0 ? "*" : ""));
        }
        return out;
    }

    IDataBase* db_ = nullptr;
    UID layer_;
    int32_t page_ = 0;
};

TEST_F(LinkMarkersTest, FrameBracketsFollowTheSizesColoursAndFlags) {
    const struct {
        const char* name;
        double width, height;  // the frame's
        Prefs prefs;
        double scale;
        int32_t flags;
        bool inactive;
        std::vector<std::string> strokes;
    } cases[] = {
        // An inset rectangle 3 pt tall: arms of its whole height.
        {"3 pt", 100, 4.5, {1, 1.5, 0.5, 0.25}, 1, kScreen, false,
         {"1.5,0.75 0.75,0.75 0.75,3.75", "98.5,3.75 99.25,3.75 99.25,0.75"}},
        // 20 pt tall at ratio 0.1: arms of 4 pt.
        {"20 pt", 100, 21.5, {1, 1.5, 0.1, 0.25}, 1, kScreen, false,
         {"1.75,0.75 0.75,0.75 0.75,4.75", "98.25,20.75 99.25,20.75 99.25,16.75"}},
        // The horizontal arm stops at half the inset width.
        {"narrow", 10, 41.5, {1, 1.5, 0.5, 2}, 1, kScreen, false,
         {"5,0.75 0.75,0.75 0.75,20.75", "5,40.75 9.25,40.75 9.25,20.75"}},
        // Ratio 1.0: full brackets reaching the opposite edge.
        {"full", 100, 21.5, {1, 1.5, 1.0, 0.25}, 1, kScreen, false,
         {"5.75,0.75 0.75,0.75 0.75,20.75 5.75,20.75", "94.25,20.75 99.25,20.75 99.25,0.75 94.25,0.75"}},
        // At scale 2 a 1.5-pt stroke is thinner than one unit: the inset takes 2.
        {"scale 2", 100, 22, {1, 1.5, 0.5, 0.25}, 2, kScreen, false,
         {"3.5,1 1,1 1,11", "96.5,21 99,21 99,11"}},
        {"inactive", 100, 21.5, {1, 1.5, 0.1, 0.25}, 1, kScreen, true,
         {"1.75,0.75 0.75,0.75 0.75,4.75", "98.25,20.75 99.25,20.75 99.25,16.75"}},
        {"printing", 100, 21.5, {}, 1, 0x0A00, false, {}},
        {"no adornments", 100, 21.5, {}, 1, 0x1800, false, {}},
        {"not a screen pass", 100, 21.5, {}, 1, 0, false, {}},
        {"hidden", 100, 21.5, {0, 1.5, 1.0, 0.25}, 1, kScreen, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetPrefs(c.prefs);
        DocumentBuilder layout(db_);
        const UID frame = layout.AddFrame(layer_, PMRect(100, 100, 100 + c.width, 100 + c.height));
        TagItem(frame, Tag(u"K1", c.inactive));
        DrawingList list;
        EXPECT_EQ(Strokes(frame, c.flags, c.scale, &list), c.strokes);
        for (const StrokedPath& path : list.Strokes()) {
            EXPECT_DOUBLE_EQ(path.red, c.inactive ? 0 : 1);
            EXPECT_DOUBLE_EQ(path.blue, c.inactive ? 1 / 255.0 : 0);
            EXPECT_DOUBLE_EQ(path.opacity, 0.8);
            EXPECT_DOUBLE_EQ(path.width, c.prefs.weight) << "the stored weight, not the raised one";
            EXPECT_DOUBLE_EQ(path.scaledWidth, c.prefs.weight * c.scale);
            EXPECT_EQ(path.cap, 2);
            EXPECT_EQ(path.join, 0);
        }
        // Untagging removes the adornment: nothing is drawn.
        plom_multitag none;
        ClearTag(none);
        TagItem(frame, none);
        EXPECT_TRUE(Strokes(frame).empty());
    }
}

// One column 60 pt wide: ten 12-pt units (6 pt each) a line.
//   line 0: "aaaa bbbb " 0-9, line 1: "cccc dddd " 10-19, line 2: "eeee ffff" 20-28 and the
//   story's final return at 29
TEST_F(LinkMarkersTest, TextBracketsOpenAndCloseRunsOverLinesAndFrames) {
    const std::u16string text = u"aaaa bbbb cccc dddd eeee ffff";
    struct Run {
        TextIndex from, to;
        const char16_t* key;
        bool inactive;
    };
    const struct {
        const char* name;
        std::vector<Run> runs;
        std::vector<std::string> brackets;
    } cases[] = {
        // No bracket at the line break.
        {"over a line break", {{5, 14, u"A", false}}, {"(30", "24)"}},
        {"within a line", {{11, 13, u"A", false}}, {"(6", "18)"}},
        // A closing bracket, then an opening one, where two links meet.
        {"adjacent", {{5, 9, u"A", false}, {9, 14, u"B", false}}, {"(30", "54)", "(54", "24)"}},
        {"adjacent over the break", {{5, 10, u"A", false}, {10, 14, u"B", false}}, {"(30", "60)", "(0", "24)"}},
        {"inactive", {{5, 9, u"A", true}}, {"(30*", "54)*"}},
        {"from the first character", {{0, 3, u"A", false}}, {"(0", "18)"}},
        // A run that reaches the frame's last character from an earlier line: its closing
        // bracket belongs to the last line, not past the end of the first (where no glyph
        // position is).
        {"to the frame's end", {{5, 29, u"A", false}}, {"(30", "54)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewPage();
        TextBuilder builder(db_);
        const UID story = builder.Story(text);
        const UID frame = builder.TextFrame(layer_, PMRect(0, 0, 60, 100), story);
        for (const Run& run : c.runs) LinkText(story, run.from, run.to, Tag(run.key, run.inactive));
        EXPECT_EQ(Brackets(frame), c.brackets);
    }
}

TEST_F(LinkMarkersTest, ARunIntoTheNextFrameClosesAndOpensAtTheFrameBreak) {
    TextBuilder builder(db_);
    // Two lines in the first frame (0-19), the rest in the second.
    const std::vector<UID> frames =
        builder.Thread(layer_, {PMRect(0, 0, 60, 30), PMRect(0, 100, 60, 200)}, u"aaaa bbbb cccc dddd eeee ffff");
    ASSERT_EQ(frames.size(), 2u);
    const UID story = builder.StoryOf(frames[0]);
    LinkText(story, 15, 25, Tag(u"A"));
    // The first frame closes after its last character but its final blank; the second opens at
    // its start. Both frames' brackets, from each frame's left.
    EXPECT_EQ(Brackets(frames[0]), (std::vector<std::string>{"(30", "54)", "(0", "30)"}));
}

TEST_F(LinkMarkersTest, CellBracketsTakeTheRotatedCellsDimensions) {
    const struct {
        const char* name;
        double rotation;
        Prefs prefs;
        bool inactive;
        std::string stroke;
    } cases[] = {
        // The cell 72 x 20 inset by 0.75: 70.5 x 18.5.
        {"upright", 0, {1, 1.5, 1.0, 0.25}, false,
         "4.35,0.75 0.75,0.75 0.75,19.25 4.35,19.25 | 67.65,19.25 71.25,19.25 71.25,0.75 67.65,0.75"},
        {"upright, half", 0, {1, 1.5, 0.5, 0.25}, false,
         "2.55,0.75 0.75,0.75 0.75,10 0.75,10 | 69.45,19.25 71.25,19.25 71.25,10 71.25,10"},
        // 270 and -90: the rectangle 20 x 72, inset to 18.5 x 70.5.
        {"270", 270, {1, 1.5, 1.0, 0.25}, false,
         "4.35,0.75 0.75,0.75 0.75,19.25 4.35,19.25 | 15.65,71.25 19.25,71.25 19.25,52.75 15.65,52.75"},
        {"-90", -90, {1, 1.5, 1.0, 0.25}, true,
         "4.35,0.75 0.75,0.75 0.75,19.25 4.35,19.25 | 15.65,71.25 19.25,71.25 19.25,52.75 15.65,52.75"},
        // A long arm stops short of half the cell less the stroke.
        {"long arm", 0, {1, 1.5, 1.0, 4}, false,
         "34.5,0.75 0.75,0.75 0.75,19.25 34.5,19.25 | 37.5,19.25 71.25,19.25 71.25,0.75 37.5,0.75"},
        {"hidden", 0, {0, 1.5, 1.0, 0.25}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewPage();
        SetPrefs(c.prefs);
        TextBuilder builder(db_);
        const UID story = builder.Story(u"");
        const UID frame = builder.TextFrame(layer_, PMRect(0, 0, 200, 100), story);
        TableBuilder tables(db_);
        const UID model = tables.Table(story, 0, 1, 2);
        InterfacePtr<ITagData> tag = Attribute(kLinkTagCellAttrBoss, Tag(u"C", c.inactive));
        ASSERT_EQ(tables.Attribute(model, GridArea{0, 0, 1, 1}, tag.get()), kSuccess);
        InterfacePtr<ICellAttrRealNumber> rotation(
            static_cast<ICellAttrRealNumber*>(CreateObject(kCellAttrTextRotationBoss, ICellAttrRealNumber::kIID)));
        rotation->Set(c.rotation);
        ASSERT_EQ(tables.Attribute(model, GridArea{0, 0, 1, 2}, rotation.get()), kSuccess);
        DrawingList list;
        const std::vector<std::string> strokes = Strokes(frame, kScreen, 1, &list);
        EXPECT_EQ(strokes, c.stroke.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.stroke});
        for (const StrokedPath& path : list.Strokes()) EXPECT_DOUBLE_EQ(path.red, c.inactive ? 0 : 1);
    }
}

// Damaged records met as frame, text and cell tags draw like any other, within their arrays.
TEST_F(LinkMarkersTest, DamagedTagsDrawWithoutHarm) {
    const plom_multitag damaged = DamagedTag();
    // Corner angles for the frame, so only text brackets have four points.
    SetPrefs({1, 1.5, 0.5, 0.25});
    DocumentBuilder layout(db_);
    const UID frame = layout.AddFrame(layer_, PMRect(100, 400, 200, 421.5));
    TagItem(frame, Tag(u"K"));
    InterfacePtr<ITagData> onItem(db_, frame);
    auto* persistent = static_cast<PersistLinkTagData*>(onItem.get());
    InterfacePtr<IPMStream> in(StreamUtil::CreateMemoryStreamRead(
        std::string(reinterpret_cast<const char*>(&damaged), sizeof damaged)));
    persistent->XferRawRecord(in);
    EXPECT_TRUE(onItem->IsInactive());

    TextBuilder builder(db_);
    const UID story = builder.Story(u"aaaa bbbb cccc");
    const UID textFrame = builder.TextFrame(layer_, PMRect(0, 0, 60, 100), story);
    LinkText(story, 2, 12, damaged);
    const UID cellStory = builder.Story(u"");
    (void)builder.TextFrame(layer_, PMRect(0, 200, 200, 300), cellStory);
    TableBuilder tables(db_);
    const UID model = tables.Table(cellStory, 0, 1, 1);
    InterfacePtr<ITagData> cellTag = Attribute(kLinkTagCellAttrBoss, damaged);
    ASSERT_EQ(tables.Attribute(model, GridArea{0, 0, 1, 1}, cellTag.get()), kSuccess);

    DrawingList list;
    ASSERT_TRUE(DrawPasses::DrawPage(db_, page_, kScreen, 1, &list));
    EXPECT_EQ(list.Depth(), 0);
    // Two frame brackets, two text brackets, one cell bracket: all inactive.
    const std::vector<StrokedPath> strokes = list.Strokes();
    EXPECT_EQ(strokes.size(), 5u);
    for (const StrokedPath& path : strokes) EXPECT_DOUBLE_EQ(path.blue, 1 / 255.0);
    EXPECT_EQ(Brackets(textFrame), (std::vector<std::string>{"(12*", "12)*"}));
}

TEST_F(LinkMarkersTest, TheAdornmentsAnswersAndGlyphTransforms) {
    InterfacePtr<IAdornmentShape> shape(static_cast<IAdornmentShape*>(CreateObject(kTagFrameAdornmentBoss, IAdornmentShape::kIID)));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetDrawPriority(), 256);
    EXPECT_DOUBLE_EQ(shape->GetPriority(), 0.99);
    const PMRect r(1, 2, 3, 4);
    EXPECT_EQ(shape->GetPaintedBounds(nullptr, r).right, 3);
    InterfacePtr<IGlobalTextAdornment> global(
        static_cast<IGlobalTextAdornment*>(CreateObject(kDataLinkGlobalTextAdornmentBoss, IGlobalTextAdornment::kIID)));
    ASSERT_TRUE(global);
    EXPECT_EQ(global->GetDrawPriority(), 64881);
    EXPECT_EQ(global->GetDrawOrder(), 1);
    EXPECT_EQ(global->DrawsPerLine(), 1);
    const std::pair<int32_t, bool> passes[] = {{0x0800, true}, {0x0000, true}, {0x0200, false}, {0x1000, false},
                                               {0x0A00, false}};
    for (const auto& [flags, draws] : passes) EXPECT_EQ(global->WillDraw(flags), draws) << flags;
    InterfacePtr<ITextAdornment> text(static_cast<ITextAdornment*>(CreateObject(kLinkTagTextAttrBoss, ITextAdornment::kIID)));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetDrawPriority(), 0x8000);

    // Glyphs with their own transforms put the brackets where the positions do.
    TextBuilder builder(db_);
    const UID story = builder.Story(u"aaaa bbbb cccc dddd");
    const UID frame = builder.TextFrame(layer_, PMRect(0, 0, 60, 100), story);
    LinkText(story, 5, 14, Tag(u"A"));
    const std::vector<std::string> plain = Brackets(frame);
    DrawPasses::SetGlyphTransforms(true);
    EXPECT_EQ(Brackets(frame), plain);
    EXPECT_EQ(plain, (std::vector<std::string>{"(30", "24)"}));
}

}  // namespace
