// TivraPutter's page items: the box and group codes written for builder items, and items
// written and read back by the Tivra reader with the same info, anchoring, story and groups.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/document/anchored_object_settings.h"
#include "framework/document/page_item_info.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/compose/inlines.h"
#include "host/core/host_ids.h"
#include "host/layout/text_wrap.h"
#include "host/text/text_model.h"
#include "host/links/hyperlinks.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"
#include "host/testing/hyperlink_builder.h"
#include "host/testing/resource_builder.h"
#include "host/testing/text_builder.h"
#include "taggedtext/tivra/tivra_putter.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/story_building_agent.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Writes page items with TivraPutter and checks the codes, then in most tests reads them back with
// TivraScanner. The fixture makes a spread and a layer for the items; Write and WriteStory return
// the text that the putter hands to a collecting agent, and Scan feeds such text to an
// ItemEventAgent. What was gathered from the item and what came back are then compared, for placed
// items as strings made by Described. Other tests follow group numbers, make the agent refuse a
// call, or anchor a frame in its own story.
std::string Utf8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

constexpr int32_t kNoPass = CTaggedTextPutter::kFlagNoStylePass;
constexpr int32_t kCompact = TivraPutter::kFlagCompact;

// What the reader hands over for each item and group.
class ItemEventAgent : public CTagScannerAgent {
public:
    // Infos, pictures and contexts each get one entry per item whatever its class, so one index
    // serves all three. For an item of another class the text or picture entry keeps its default
    // fields.
    int32_t BeginItem(const ZuPageItemInfo& item, TivraItemContext& context) override {
        ZuTextItemInfo text;
        ZuImageItemInfo picture;
        if (const auto* t = dynamic_cast<const ZuTextItemInfo*>(&item)) text = *t;
        if (const auto* p = dynamic_cast<const ZuImageItemInfo*>(&item)) picture = *p;
        // Copies only the common base part, so the bounds, colours and wrap of a rectangle, line
        // or picture can be read from infos too. For a text item it writes the same values again.
        static_cast<ZuPageItemInfo&>(text) = item;
        events.push_back("item");
        infos.push_back(text);
        pictures.push_back(picture);
        contexts.push_back(context);
        return 0;
    }
    // The event line keeps the group's place among the items, while the numbers themselves go into
    // groups. The nth group event belongs to the nth entry there.
    int32_t ItemGroup(const int32_t* numbers, int32_t count) override {
        std::string line = "group";
        for (int32_t i = 0; i < count; ++i) line += " " + std::to_string(numbers[i]);
        events.push_back(line);
        groups.emplace_back(numbers, numbers + count);
        return 0;
    }
    // The tag may be null, and the entry then holds the number alone.
    int32_t ReportError(int32_t error, const char16_t* tag, int32_t) override {
        errors.push_back(std::to_string(error) + (tag != nullptr ? " " + Utf8(tag) : ""));
        return 0;
    }
    // Pieces are joined as they come, so the tests do not depend on how the scanner cuts the text
    // into calls.
    int32_t Text(const char16_t* units, int32_t count) override {
        text.append(units, static_cast<std::size_t>(count));
        return 0;
    }
    std::vector<std::string> events;
    std::vector<ZuTextItemInfo> infos;
    std::vector<ZuImageItemInfo> pictures;
    std::vector<TivraItemContext> contexts;
    std::vector<std::vector<int32_t>> groups;
    std::vector<std::string> errors;
    std::u16string text;
};

class TivraPutterItemsTest : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        DocumentBuilder b(db_);
        // A layer is added only when the document has none.
        if (document_->GetFirstLayer() == kInvalidUID) b.AddLayer("Layer 1");
        spread_ = b.AddSpread(1);
        layer_ = b.SpreadLayer(spread_);
    }

    ZuPageItem Item(UID uid) const { return ZuPageItem(document_, uid); }

    // Without a result pointer the put must succeed; with one the caller judges the result. A
    // caller that needs a refusing agent, or wants to look at it afterwards, passes its own in
    // use.
    std::u16string Write(UID item, int32_t flags, int32_t* result = nullptr, CollectingPutAgent* use = nullptr) {
        TivraPutter putter(-1);
        putter.SetFlags(flags);
        putter.SetEncoding(kZuEncodingUtf8);
        CollectingPutAgent own;
        CollectingPutAgent& agent = use != nullptr ? *use : own;
        const int32_t r = putter.PutItem(Item(item), &agent);
        if (result != nullptr) *result = r;
        else EXPECT_EQ(r, 0);
        return agent.Output();
    }

    // The tests expect the whole story from the two zeros, including text on both sides of an
    // anchored item.
    std::u16string WriteStory(UID story, int32_t flags, int32_t* result = nullptr) {
        TivraPutter putter(-1);
        putter.SetFlags(flags);
        putter.SetEncoding(kZuEncodingUtf8);
        CollectingPutAgent agent;
        const ZuRefPtr<ZuStory> s = Story(story);
        const int32_t r = putter.PutStory(*s, 0, 0, &agent);
        if (result != nullptr) *result = r;
        else EXPECT_EQ(r, 0);
        return agent.Output();
    }

    int32_t Scan(const std::u16string& text, ItemEventAgent& agent) {
        TaggedTextSource source = TaggedTextSource::FromUnits(text);
        TivraScanner scanner(*document_);
        return scanner.Scan(source.Stream(), &agent);
    }

    // The item's bounds where the writer puts them: in its page's coordinates.
    ZuBounds PageBounds(UID item) const {
        ZuPageItemInfo info;
        info.Gather(Item(item));
        ZuBounds b = info.bounds;
        // The bounds are converted in place from the item's own values to those of its page, so b
        // is both input and result.
        document_->GetItemBoundsInParent(b, Item(item).GetPageIndex());
        return b;
    }

    // Takes the four edges, not a size: Rect(10, 10, 110, 60) is 100 wide and 50 high.
    UID Rect(double l, double t, double r, double b) { return DocumentBuilder(db_).AddRectangle(layer_, PMRect(l, t, r, b)); }

    UID spread_;
    UID layer_;
};

std::string Number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v == 0 ? 0.0 : v);
    std::string s = buffer;
    while (s.back() == '0') s.pop_back();
    // The format always prints a decimal point, so the loop above stops there at the latest and
    // never eats the zeros of a whole number such as 200.
    if (s.back() == '.') s.pop_back();
    return s;
}

// The colour as a comparable text: an index or a name.
std::string ColorText(const ZuColorSpec& c) {
    // The kind is part of the text, so a colour given by index and one given by name differ even
    // if they mean the same swatch.
    switch (c.kind) {
        case ZuColorSpec::kNone: return "unset";
        case ZuColorSpec::kIndex: return "index " + std::to_string(c.index);
        case ZuColorSpec::kName: return "name " + Utf8(c.name.View());
        default: return "kind " + std::to_string(c.kind);
    }
}

// The fields a written and read item keep: bounds to 3 decimals, the kind fields, colours,
// tints, wrap and frame.
std::string Described(const ZuPageItemInfo& i, const ZuBounds& b) {
    // The bounds come as a separate argument because the two sides need different ones: a gathered
    // item has to be converted to page coordinates first, an item read back has them already.
    const auto n = [](double v) { return v == kZuUnset ? std::string("unset") : Number(v); };
    const ZuTextWrapSettings& w = i.textWrap;
    std::string out = "bounds " + n(b.left) + "," + n(b.top) + "," + n(b.right) + "," + n(b.bottom);
    out += " shape " + std::to_string(i.shape) + " corner " + n(i.cornerSize) + " weight " + n(i.strokeWeight) +
           " placement " + std::to_string(i.strokeAlignment);
    out += " stroke " + ColorText(i.strokeColor) + " " + n(i.strokeTint) + " fill " + ColorText(i.fillColor) + " " +
           n(i.fillTint) + " gap " + ColorText(i.gapColor) + " " + n(i.gapTint);
    out += " wrap " + std::to_string(w.wrapKind) + "/" + std::to_string(w.wrapSide) + "/" + n(w.offsets.left) + "," +
           n(w.offsets.top) + "," + n(w.offsets.right) + "," + n(w.offsets.bottom);
    // Values of 128 and above are all printed as 255, so any two of them compare as equal.
    for (uint8_t o : w.contourOptions) out += "/" + std::to_string(o < 128 ? o : 255);
    // A line's code has no rotation or skew.
    if (i.shape != ZuBasePageItemInfo::kLineShape) out += " rotation " + n(i.rotation) + " skew " + n(i.skew);
    out += " flips " + std::to_string(i.flippedHorizontally) + std::to_string(i.flippedVertically);
    out += " style " + Utf8(i.objectStyleName);
    return out;
}

class TivraItemHyperlinksTest : public HostFixture {};

TEST_F(TivraItemHyperlinksTest, AnItemNamesTheHyperlinkWhoseSourceItIs) {
    IDataBase* db = NewDocument("Links");
    const HyperlinkDocument h = BuildHyperlinkDocument(db);
    // This document reference belongs to the test and is given back at its end.
    ZuDocument* document = CreateZuDocument(db);
    EXPECT_EQ(ZuPageItem(document, h.frame).GetHyperlinkUID(), h.itemLink);
    // Other items, a cell of the frame and an item whose hyperlink is gone name none.
    EXPECT_EQ(ZuPageItem(document, h.page1).GetHyperlinkUID(), kInvalidUID);
    // The same frame with a cell is a different item, and the hyperlink belongs to the frame
    // alone.
    EXPECT_EQ(ZuPageItem(document, h.frame, GridID(3)).GetHyperlinkUID(), kInvalidUID);
    EXPECT_EQ(ZuPageItem().GetHyperlinkUID(), kInvalidUID);

    // The writer follows the item with the begin code of its hyperlink, as placed (1).
    TivraPutter putter(-1);
    putter.SetFlags(kNoPass);
    CollectingPutAgent agent;
    ASSERT_EQ(putter.PutItem(ZuPageItem(document, h.frame), &agent), 0);
    const std::string out = Utf8(agent.Output());
    const std::size_t box = out.find("<&nbu2(");
    const std::size_t link = out.find("<&Yb(1,");
    EXPECT_NE(box, std::string::npos) << out;
    EXPECT_NE(link, std::string::npos) << out;
    EXPECT_LT(box, link) << out;
    // The search starts at the begin code of the link, so the target must stand behind it and not
    // somewhere earlier in the output.
    EXPECT_NE(out.find("mailto:desk@example.com", link), std::string::npos) << out;

    // The link is deleted only after the put, which needs it; from then on the frame must name
    // none.
    ASSERT_EQ(Hyperlinks::DeleteHyperlink(db, h.itemLink), kSuccess);
    EXPECT_EQ(ZuPageItem(document, h.frame).GetHyperlinkUID(), kInvalidUID);
    ReleaseDocumentRef(document);
}

// Each text holds the pieces in order.
void ExpectInOrder(const std::string& out, const std::vector<std::string>& pieces) {
    // The search goes on behind each piece found, so a piece listed twice has to occur twice, as
    // the row with two equal group codes needs.
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = out.find(piece, at);
        // A failed assertion leaves only this helper; the calling test goes on with its next check
        // or row.
        ASSERT_NE(found, std::string::npos) << "missing " << piece << " after " << at << " in\n" << out;
        at = found + piece.size();
    }
}

TEST_F(TivraPutterItemsTest, ItemsWriteTheirBoxAndGroupCodes) {
    DocumentBuilder d(db_);
    TextBuilder t(db_);
    const struct {
        const char* name;
        // The rows hold functions, so each item is built in its own turn of the loop and the items
        // of later rows do not exist yet.
        std::function<UID()> make;
        int32_t flags;
        // In the group of two rectangles the boxes count from the corner given first: with
        // "&o(316,10)" the second rectangle, 30,30 to 40,50, is written as 20,20 with width 10 and
        // height 20.
        std::vector<std::string> pieces;
        std::vector<std::string> absent;
    } rows[] = {
        {"a free-standing text frame gives position, width and height, then its story and the end",
         [&] {
             // The frame's edges 50 and 250 give the width 200, and 60 and 300 the height 240. The
             // left edge is written as 356 because page coordinates lie 306 further on here; the
             // other rows show the same shift, 10 becoming 316.
             const UID frame = t.TextFrame(layer_, PMRect(50, 60, 250, 300));
             EXPECT_EQ(TextStories::Insert(db_, t.StoryOf(frame), 0, u"Hi"), kSuccess);
             return frame;
         },
         kNoPass,
         {"<&tbu2(356,60,200,240,", "Hi", "<&te>"},
         {}},
        {"two rectangles grouped", [&] { return d.AddGroup(layer_, {Rect(10, 10, 20, 20), Rect(30, 30, 40, 50)}); },
         kNoPass, {"<&o(316,10)>", "<&nbu2(0,0,10,10,", "<&nbu2(20,20,10,20,", "<&g(2,1)>"}, {}},
        {"a rectangle and a group of two",
         [&] {
             const UID r = Rect(10, 10, 20, 20);
             const UID inner = d.AddGroup(layer_, {Rect(30, 30, 40, 40), Rect(50, 50, 60, 60)});
             // A group's numbers count back over the items and groups already written. The order
             // is rectangle, two children, inner group, so the inner group is 1 back and the
             // rectangle 4.
             return d.AddGroup(layer_, {r, inner});
         },
         kNoPass, {"<&g(2,1)>", "<&g(4,1)>"}, {}},
        {"a group of two and a rectangle",
         [&] {
             const UID inner = d.AddGroup(layer_, {Rect(30, 30, 40, 40), Rect(50, 50, 60, 60)});
             // With the inner group first, the rectangle is the last unit written and the inner
             // group the one before it. The outer group is therefore also (2,1), the same code as
             // the inner one.
             return d.AddGroup(layer_, {inner, Rect(10, 10, 20, 20)});
         },
         kNoPass, {"<&g(2,1)>", "<&g(2,1)>"}, {}},
        {"a rectangle with its frame placed inside writes the placement third",
         [&] {
             const UID r = Rect(10, 10, 110, 60);
             EXPECT_TRUE(d.SetGraphicAttribute(r, kStrokeWeightAttr, GraphicAttrValue::Real(2)));
             // Alignment 1 is written as the "i" in third place, behind the weight 2 and an empty
             // second element.
             EXPECT_TRUE(d.SetGraphicAttribute(r, kStrokeAlignmentAttr, GraphicAttrValue::Int(1)));
             return r;
         },
         kNoPass, {",(2,,i),"}, {}},
        {"an anchored text frame gives width and height and no position",
         [&] {
             const UID frame = t.TextFrame(layer_, PMRect(50, 60, 250, 300));
             // The frame is tied to index 1, where the story's text holds the object character
             // U+FFFC. Once anchored, it is written without the "u" and without a position.
             EXPECT_NE(t.Inline(t.Story(u"a\uFFFCb"), 1, frame), kInvalidUID);
             return frame;
         },
         kNoPass, {"<&tb(200,240,"}, {"<&tbu"}},
        {"a picture at 100% under 0x20",
         [&] {
             // With the compact flag the box must end without the scale of 100 and without the
             // fitting letter, which the row's absent pieces check.
             const UID f = d.AddFrame(layer_, PMRect(20, 20, 220, 120), DocumentBuilder::FrameKind::kGraphic);
             (void)d.AddImage(f, 100, 50);
             return f;
         },
         kNoPass | kCompact, {"<&pbu2(326,20,200,100,"}, {",100,100,", ",p,"}},
        {"a line gives its end point", [&] { return d.AddLine(layer_, PMPoint(10, 20), PMPoint(110, 70)); }, kNoPass,
         {"<&lbu(316,20,416,70,"}, {}},
        {"a line with an arrowhead at its start names it and none at the end",
         [&] {
             const UID line = d.AddLine(layer_, PMPoint(10, 20), PMPoint(110, 70));
             // The start's arrowhead is written by name, and the end, which was not set, appears
             // as "n".
             EXPECT_TRUE(d.SetGraphicAttribute(line, kLineStartAttr, GraphicAttrValue::Int(static_cast<int32_t>(kSimpleArrowHeadBoss.Get()))));
             return line;
         },
         kNoPass, {"(\"Simple\",n)"}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const UID item = r.make();
        ASSERT_NE(item, kInvalidUID);
        const std::string out = Utf8(Write(item, r.flags));
        ExpectInOrder(out, r.pieces);
        for (const std::string& absent : r.absent) EXPECT_EQ(out.find(absent), std::string::npos) << out;
    }
}

TEST_F(TivraPutterItemsTest, PlacedItemsReadBackAsGathered) {
    DocumentBuilder d(db_);
    TextBuilder t(db_);
    const UID red = ResourceBuilder(db_).AddProcessSwatch("Red", kPMCsCalCMYK, {0, 1, 1, 0});
    const struct {
        const char* name;
        std::function<UID()> make;
    } rows[] = {
        {"a plain rectangle", [&] { return Rect(10, 10, 110.25, 60.5); }},
        {"a rectangle with its frame inside, frame and fill colours and tints",
         [&] {
             const UID r = Rect(10, 10, 110, 60);
             EXPECT_TRUE(d.SetGraphicAttribute(r, kStrokeWeightAttr, GraphicAttrValue::Real(2.5)));
             EXPECT_TRUE(d.SetGraphicAttribute(r, kStrokeAlignmentAttr, GraphicAttrValue::Int(1)));
             EXPECT_TRUE(d.SetGraphicAttribute(r, kFillColorAttr, GraphicAttrValue::Int(static_cast<int32_t>(red.Get()))));
             EXPECT_TRUE(d.SetGraphicAttribute(r, kFillTintAttr, GraphicAttrValue::Real(40)));
             EXPECT_TRUE(d.SetGraphicAttribute(r, kStrokeTintAttr, GraphicAttrValue::Real(70)));
             return r;
         }},
        {"a rectangle placed outside", [&] {
             // Only the alignment is set here; the stroke keeps its default weight, and the
             // placement still has to survive the round trip.
             const UID r = Rect(10, 10, 110, 60);
             EXPECT_TRUE(d.SetGraphicAttribute(r, kStrokeAlignmentAttr, GraphicAttrValue::Int(2)));
             return r;
         }},
        {"an oval", [&] { return d.AddOval(layer_, PMRect(5, 5, 45, 25)); }},
        {"a wrapped rectangle with uneven offsets",
         [&] {
             const UID r = Rect(10, 10, 110, 60);
             TextWrapSettings wrap;
             wrap.mode = 2;
             wrap.side = 1;
             // Four different offsets make a swap of two sides visible when the item is read back.
             wrap.offsets = {1, 2, 3, 4};
             EXPECT_TRUE(d.SetTextWrap(r, wrap));
             return r;
         }},
        {"a text frame", [&] { return t.TextFrame(layer_, PMRect(50, 60, 250, 300)); }},
        {"a graphic frame with an image",
         [&] {
             const UID f = d.AddFrame(layer_, PMRect(20, 20, 220, 120), DocumentBuilder::FrameKind::kGraphic);
             (void)d.AddImage(f, 100, 50);
             return f;
         }},
        {"a line", [&] { return d.AddLine(layer_, PMPoint(10, 20), PMPoint(110, 70)); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const UID item = r.make();
        ASSERT_NE(item, kInvalidUID);
        ZuPageItemInfo gathered;
        // Gathered once from the item itself and used as the expectation for every flag set below.
        gathered.Gather(Item(item));
        // The flags change how much is written, not what it means, so all three outputs have to
        // read back as the same item.
        for (const int32_t flags : {kNoPass, kNoPass | kCompact, kNoPass | TivraPutter::kFlagEveryCode}) {
            SCOPED_TRACE(flags);
            const std::u16string out = Write(item, flags);
            ItemEventAgent agent;
            ASSERT_EQ(Scan(out, agent), 0) << Utf8(out);
            EXPECT_EQ(agent.errors, std::vector<std::string>{}) << Utf8(out);
            ASSERT_EQ(agent.infos.size(), 1u) << Utf8(out);
            // The gathered side is converted to page coordinates by PageBounds, because the writer
            // puts those into the code; the read side is used as it is.
            EXPECT_EQ(Described(agent.infos[0], agent.infos[0].bounds), Described(gathered, PageBounds(item))) << Utf8(out);
            EXPECT_EQ(agent.contexts[0].anchored, 0);
        }
    }
}

TEST_F(TivraPutterItemsTest, AFramesStoryFollowsItsBoxAndTheEndRestoresTheAttributes) {
    TextBuilder t(db_);
    const UID frame = t.TextFrame(layer_, PMRect(50, 60, 250, 300));
    ASSERT_EQ(TextStories::Insert(db_, t.StoryOf(frame), 0, u"Inside"), kSuccess);
    // A story around it holds the frame's text nowhere else.
    const std::u16string out = Write(frame, kNoPass);
    ItemEventAgent agent;
    // Plain text on both sides shows where the frame's story starts and ends: a wrong end would
    // lose text or raise an error.
    ASSERT_EQ(Scan(u"before" + out + u"after", agent), 0);
    EXPECT_EQ(agent.errors, std::vector<std::string>{});
    EXPECT_EQ(agent.text, u"beforeInsideafter");
    ASSERT_EQ(agent.infos.size(), 1u);
    EXPECT_EQ(agent.infos[0].bounds, PageBounds(frame));

    // Read into a story, the text after "&te" has the attributes it had before the box.
    TaggedTextSource source = TaggedTextSource::FromUnits(u"<B>a" + out + u"b");
    TivraScanner scanner(*document_);
    StoryBuildingAgent building(db_);
    ASSERT_EQ(scanner.Scan(source.Stream(), &building), 0);
    const UID story = building.Build();
    InterfacePtr<IAttributeStrand> cs = Strand<IAttributeStrand>(story, kCharAttrStrandBoss);
    ASSERT_TRUE(cs);
    const std::u16string text = Text(story);
    // "Inside" contains neither an "a" nor a "b", so the searches find the letters around the box
    // even if the frame's text were in the story.
    const std::size_t a = text.find(u'a');
    const std::size_t b = text.find(u'b');
    ASSERT_NE(b, std::u16string::npos) << Utf8(text);
    int32_t length = 0;
    TextIndex runStart = 0;
    // Compares only whether both places have overrides or both have none, not what the overrides
    // are.
    EXPECT_EQ(cs->GetOverrides(static_cast<TextIndex>(a), &runStart, &length) == nullptr,
              cs->GetOverrides(static_cast<TextIndex>(b), &runStart, &length) == nullptr);
}

TEST_F(TivraPutterItemsTest, AnchoredItemsCarryTheirAnchoring) {
    TextBuilder t(db_);
    const struct {
        const char* name;
        AnchoredObjectSettings settings;
    } rows[] = {
        {"inline", {}},
        {"inline, lowered", [] {
             AnchoredObjectSettings s;
             s.offset2 = -4.5;
             return s;
         }()},
        {"custom with both switches", [] {
             AnchoredObjectSettings s;
             s.position = 1;
             s.code2 = 1;
             s.code3 = 2;
             s.code4 = 3;
             s.code5 = 0;
             s.code6 = 2;
             s.code7 = 5;
             s.offset1 = 3;
             s.offset2 = 7.25;
             s.flag1 = true;
             s.flag2 = true;
             return s;
         }()},
        {"above the line", [] {
             AnchoredObjectSettings s;
             s.position = 2;
             s.code4 = 2;
             s.offset2 = 6;
             s.offset3 = 1.5;
             s.flag2 = true;
             return s;
         }()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const UID story = t.Story(u"a\uFFFCb");
        // The inline is 30 by 20 and sits at index 1, the place of the object character.
        const UID inlineUID = t.InlineFrame(story, 1, PMRect(0, 0, 30, 20), r.settings);
        ASSERT_NE(inlineUID, kInvalidUID);
        const ZuPageItem item = ZuInlineItem(document_, inlineUID).GetContentItem();
        ZuAnchoredObjectSettings gathered;
        // The expectation comes from the item after the host has stored the settings, not from the
        // row's own values.
        item.GetAnchoredObjectSettings(gathered);
        const std::u16string out = WriteStory(story, kNoPass);
        ItemEventAgent agent;
        ASSERT_EQ(Scan(out, agent), 0) << Utf8(out);
        EXPECT_EQ(agent.errors, std::vector<std::string>{}) << Utf8(out);
        ASSERT_EQ(agent.contexts.size(), 1u) << Utf8(out);
        const ZuAnchoredObjectSettings& read = agent.contexts[0].anchoring;
        EXPECT_EQ(agent.contexts[0].anchored, 1);
        EXPECT_EQ(read.option1, gathered.option1) << Utf8(out);
        // Which fields are compared depends on the kind of anchoring. For an inline item only the
        // kind and the second offset are checked.
        if (gathered.option1 == 1) {
            for (const auto& [got, want] : {std::pair{read.option2, gathered.option2}, {read.option3, gathered.option3},
                                            {read.option4, gathered.option4}, {read.option5, gathered.option5},
                                            {read.option6, gathered.option6}, {read.option7, gathered.option7}})
                EXPECT_EQ(got, want) << Utf8(out);
            // The switches are compared as on or not on, so an unset value and 0 count as the
            // same.
            EXPECT_EQ(read.flag1 == 1, gathered.flag1 == 1) << Utf8(out);
            EXPECT_EQ(read.flag2 == 1, gathered.flag2 == 1) << Utf8(out);
            EXPECT_EQ(read.offset1, gathered.offset1) << Utf8(out);
        } else if (gathered.option1 == 2) {
            // Above the line carries its one reference point, its switch and two offsets.
            EXPECT_EQ(read.option4, gathered.option4) << Utf8(out);
            EXPECT_EQ(read.flag2 == 1, gathered.flag2 == 1) << Utf8(out);
            EXPECT_EQ(read.offset3, gathered.offset3) << Utf8(out);
        }
        // The unset mark counts as 0 on both sides, so an offset left out of the code matches one
        // that was gathered as 0.
        EXPECT_EQ(read.offset2 == kZuAnchorUnsetOffset ? 0 : read.offset2,
                  gathered.offset2 == kZuAnchorUnsetOffset ? 0 : gathered.offset2) << Utf8(out);
        // An anchored box has no position to compare, so only its width and height are checked.
        EXPECT_EQ(agent.infos[0].bounds.right - agent.infos[0].bounds.left, 30);
        EXPECT_EQ(agent.infos[0].bounds.bottom - agent.infos[0].bounds.top, 20);
    }
}

TEST_F(TivraPutterItemsTest, GroupNumbersNameTheirChildren) {
    DocumentBuilder d(db_);
    // Each rectangle's left edge names it; a group is named by its children's names.
    const UID a = Rect(10, 10, 20, 20), b = Rect(30, 10, 40, 20), c = Rect(50, 10, 60, 20), e = Rect(70, 10, 80, 20);
    const UID inner = d.AddGroup(layer_, {b, c});
    const UID middle = d.AddGroup(layer_, {inner, e});
    const UID outer = d.AddGroup(layer_, {a, middle});
    const std::u16string out = Write(outer, kNoPass);
    ItemEventAgent agent;
    ASSERT_EQ(Scan(out, agent), 0) << Utf8(out);
    EXPECT_EQ(agent.errors, std::vector<std::string>{});
    // Holds the name of each item and group in the order read. With a, b, c, inner, e, middle in
    // it, the outer group finds a by the number 6 and middle by 1.
    std::vector<std::string> units;
    std::size_t item = 0;
    // Each group number counts back from the group's own place.
    std::size_t group = 0;
    for (const std::string& event : agent.events) {
        if (event == "item") {
            units.push_back(Number(agent.infos[item++].bounds.left));
            continue;
        }
        std::string named = "{";
        for (const int32_t n : agent.groups[group]) {
            // Both limits are checked before the subtraction below, which is unsigned and would
            // wrap round for a number larger than the list.
            ASSERT_GE(n, 1);
            ASSERT_LE(static_cast<std::size_t>(n), units.size());
            named += units[units.size() - static_cast<std::size_t>(n)] + ";";
        }
        ++group;
        // A group joins the list only after its numbers are resolved, since they count from the
        // place before it. It then takes one place itself, so a later group can name it.
        units.push_back(named + "}");
    }
    const auto left = [&](UID r) { return Number(PageBounds(r).left); };
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units.back(), "{" + left(a) + ";{{" + left(b) + ";" + left(c) + ";};" + left(e) + ";};}");
}

TEST_F(TivraPutterItemsTest, AFailingAgentEndsThePutWithItsResult) {
    DocumentBuilder d(db_);
    const UID group = d.AddGroup(layer_, {Rect(10, 10, 20, 20), Rect(30, 30, 40, 40)});
    {
        CollectingPutAgent agent;
        // Calls 1-3 are the collecting pass (group, children), 4-6 the writing pass: the
        // second child's refusal ends the put before the group's code.
        agent.SetResult(PutSlot::kBeginItem, 5, 6);
        int32_t result = 0;
        // The result pointer stops Write from expecting success, so the refusal can be checked
        // here.
        const std::string out = Utf8(Write(group, kNoPass, &result, &agent));
        EXPECT_EQ(result, 5);
        EXPECT_EQ(out.find("&g"), std::string::npos) << out;
    }
    {
        CollectingPutAgent agent;
        // The first piece of text is refused with 7, which must come back unchanged, and nothing
        // may reach the output.
        agent.FailPutTextOnCall(1, 7);
        TivraPutter putter(-1);
        putter.SetFlags(kNoPass);
        EXPECT_EQ(putter.PutItem(Item(group), &agent), 7);
        EXPECT_EQ(agent.Output(), u"");
        // The next put works.
        CollectingPutAgent again;
        // The same putter is used again on purpose: what the broken put had collected must not
        // disturb the next one.
        EXPECT_EQ(putter.PutItem(Item(group), &again), 0);
        EXPECT_NE(Utf8(again.Output()).find("<&g(2,1)>"), std::string::npos);
    }
}

TEST_F(TivraPutterItemsTest, AFrameShowingTheStoryItIsAnchoredInWritesItsBoxWithoutTheText) {
    TextBuilder t(db_);
    // A text frame of a story anchored in that same story: its box goes without the text.
    {
        const UID frame = t.TextFrame(layer_, PMRect(50, 60, 250, 300));
        const UID story = t.StoryOf(frame);
        // The object character has to be in the text before the frame is tied to index 1.
        ASSERT_EQ(TextStories::Insert(db_, story, 0, u"x\uFFFCy"), kSuccess);
        // The frame now shows the story that holds its own anchor. Writing its text inside its box
        // would meet the same box again and never end.
        const UID anchored = t.Inline(story, 1, frame);
        // The checks run only if the host accepts such an anchor; where it refuses, there is
        // nothing to write and the test passes.
        if (anchored != kInvalidUID) {
            int32_t result = -1;
            const std::string out = Utf8(WriteStory(story, kNoPass, &result));
            EXPECT_EQ(result, 0);
            // The end code follows the box although no text stands between them, so "y" is again
            // text of the outer story.
            ExpectInOrder(out, {"x", "<&tb", "<&te>", "y"});
        }
    }
}

}  // namespace
