// Placing local pictures into frames: placement at the header's size as one undo step,
// failures that leave the document as it was, every picture placement value, fitting frames to
// pictures and to text (with the aborted scaling of a fit over the limit), the place target,
// relinking, embedding that survives the file's deletion and a save and load, naming pictures
// after their source, the file form of URLs, the rewrite of a resource's URI and the session's
// place preferences.
#include "framework/document/picture_placement.h"

#include <gtest/gtest.h>

#include "framework/text/times.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"
#include "host/files/id_file.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/page_item_data.h"
#include "host/links/place.h"
#include "host/tables/tables.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "tests/framework/document/picture_fixture.h"

namespace {

using picture_fixture::PNG;

class PicturePlacementTest : public PictureFixture {
protected:
    ErrorCode Place(UID frame, const URI& uri, std::u16string* error = nullptr) {
        return Item(frame).PlacePicture(uri, error, false, nullptr, 0);
    }
    ZuBounds Bounds(UID uid) const { return Item(uid).GetSpreadBounds(); }
};

TEST_F(PicturePlacementTest, ALocalPicturePlacesAtItsHeadersSizeAsOneUndoStep) {
    Write("a.png", PNG(100, 50));
    std::u16string error;
    ASSERT_EQ(Place(frame_, Local("a.png"), &error), kSuccess);
    EXPECT_EQ(error, u"");
    const UID picture = PictureOf(frame_);
    ASSERT_NE(picture, kInvalidUID);
    EXPECT_EQ(PixelBounds(picture), PMRect(0, 0, 100, 50));
    ExpectBounds(Bounds(picture), Spread(ZuBounds{10, 20, 110, 70}), "at the frame's top-left");
    ASSERT_TRUE(ResourceOf(picture));
    EXPECT_EQ(ResourceOf(picture)->GetURI(), Local("a.png"));
    EXPECT_EQ(State(picture), kLinkNormal);
    // A picture from a file is named by nothing but its link.
    URI uri;
    EXPECT_TRUE(Item(frame_).GetLinkURI(uri));
    EXPECT_EQ(uri, Local("a.png"));
    EXPECT_FALSE(ReadPictureLabel(db_, frame_, uri, nullptr));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);

    EXPECT_EQ(UndoNames(db_).size(), 1u);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Get<IHierarchy>(frame_)->GetChildCount(), 0);
}

TEST_F(PicturePlacementTest, AFailedPlacementLeavesTheDocumentAndReportsTheHostsText) {
    Write("damaged.png", "not a picture");
    Write("a.png", PNG(10, 10));
    struct Case {
        const char* what;
        URI uri;
        ErrorCode code;
    };
    const Case cases[] = {
        {"a missing file", Local("gone.png"), kFileNotFoundError},
        {"a damaged header", Local("damaged.png"), kPictureFormatError},
        {"a file of no known type", Local("a.xyz"), kPictureFormatError},
    };
    Write("a.xyz", PNG(10, 10));
    for (const Case& c : cases) {
        const std::size_t steps = UndoNames(db_).size();
        std::u16string error;
        EXPECT_EQ(Place(frame_, c.uri, &error), c.code) << c.what;
        EXPECT_EQ(PMString(std::u16string_view(error)).GetUTF8String(),
                  ErrorUtils::PMGetErrorString(c.code).GetUTF8String())
            << c.what;
        // A text the caller already has is kept; no text may be asked for at all.
        std::u16string given = u"earlier";
        EXPECT_EQ(Place(frame_, c.uri, &given), c.code) << c.what;
        EXPECT_EQ(given, u"earlier") << c.what;
        EXPECT_EQ(Place(frame_, c.uri, nullptr), c.code) << c.what;
        EXPECT_EQ(Get<IHierarchy>(frame_)->GetChildCount(), 0) << c.what;
        EXPECT_EQ(UndoNames(db_).size(), steps) << c.what;
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << c.what;
    }
    // A file URI is never downloaded.
    EXPECT_TRUE(doc_->GetDownloads().empty());
}

TEST_F(PicturePlacementTest, APictureReplacesTheOneTheFrameHeld) {
    Write("a.png", PNG(100, 50));
    Write("b.png", PNG(30, 40));
    ASSERT_EQ(Place(frame_, Local("a.png")), kSuccess);
    const UID first = PictureOf(frame_);
    EXPECT_EQ(Item(frame_).GetPlaceTargetUID(), first);
    ASSERT_EQ(Place(frame_, Local("b.png")), kSuccess);
    const UID second = PictureOf(frame_);
    ASSERT_NE(second, kInvalidUID);
    EXPECT_NE(second, first);
    EXPECT_EQ(PixelBounds(second), PMRect(0, 0, 30, 40));
    EXPECT_EQ(ResourceOf(second)->GetURI(), Local("b.png"));
}

TEST_F(PicturePlacementTest, ThePlaceTargetIsTheFirstChildOrTheItem) {
    EXPECT_EQ(Item(frame_).GetPlaceTargetUID(), frame_);
    const UID held = AddFrame(PMRect(0, 0, 50, 50));
    const UID image = DocumentBuilder(db_).AddImage(held, 10, 10);
    EXPECT_EQ(Item(held).GetPlaceTargetUID(), image);
    // A cell of no table, and an item without document, have none.
    EXPECT_EQ(ZuPageItem(doc_.get(), frame_, GridID(5)).GetPlaceTargetUID(), kInvalidUID);
    EXPECT_EQ(ZuPageItem().GetPlaceTargetUID(), kInvalidUID);
}

// A graphic cell takes pictures into its content object, one at a time; a text cell and a cell
// that names nothing take none, and the document stays as it was.
TEST_F(PicturePlacementTest, PicturesPlaceIntoAGraphicCellAndReplaceTheOneItHeld) {
    Write("a.png", PNG(100, 50));
    Write("b.png", PNG(30, 40));
    const UID story = TextBuilder(db_).Story(u"t");
    TableBuilder tables(db_);
    const UID model = tables.Table(story, 0, {{u"text", u"", u""}, {u"x", u"y", u"z"}});
    ASSERT_NE(model, kInvalidUID);
    ASSERT_EQ(tables.Graphic(model, {0, 1}), kSuccess);
    ASSERT_EQ(tables.Merge(model, GridArea{1, 0, 2, 3}), kSuccess);
    const ZuPageItem graphic(doc_.get(), tables.Frame(model), tables.Id(model, {0, 1}));
    const UID content = Utils<ITableUtils>()->GetGraphicContentUID(UIDRef(db_, model), graphic.GetGridID());
    ASSERT_NE(content, kInvalidUID);
    EXPECT_EQ(graphic.GetPlaceTargetUID(), content) << "an empty cell: its content object";
    // Named by the table model (a table shown in no frame), the cell is the same.
    EXPECT_EQ(ZuPageItem(doc_.get(), model, graphic.GetGridID()).GetPlaceTargetUID(), content);

    ASSERT_EQ(graphic.PlacePicture(Local("a.png"), nullptr, false, nullptr, 0), kSuccess);
    const UID first = PictureOf(content);
    ASSERT_NE(first, kInvalidUID);
    EXPECT_EQ(PixelBounds(first), PMRect(0, 0, 100, 50));
    EXPECT_EQ(graphic.GetPlaceTargetUID(), first) << "a held picture is replaced";
    EXPECT_EQ(graphic.GetContentKind(), kZuGraphicContent);
    ASSERT_EQ(graphic.PlacePicture(Local("b.png"), nullptr, false, nullptr, 0), kSuccess);
    const UID second = PictureOf(content);
    ASSERT_NE(second, kInvalidUID);
    EXPECT_NE(second, first);
    EXPECT_EQ(ResourceOf(second)->GetURI(), Local("b.png"));
    EXPECT_TRUE(Tables::CheckTable(db_, model).empty()) << Tables::CheckTable(db_, model);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(PictureOf(content), first);

    struct Case {
        const char* what;
        GridID id;
    };
    const Case cases[] = {
        {"a text cell", tables.Id(model, {0, 0})},
        {"a merged text cell", tables.Id(model, {1, 0})},
        {"a GridID merged away", GridID(tables.Id(model, {1, 0}).Get() + 1)},
    };
    for (const Case& c : cases) {
        const ZuPageItem cell(doc_.get(), tables.Frame(model), c.id);
        EXPECT_EQ(cell.GetPlaceTargetUID(), kInvalidUID) << c.what;
        const std::size_t steps = UndoNames(db_).size();
        std::u16string error;
        EXPECT_NE(cell.PlacePicture(Local("b.png"), &error, false, nullptr, 0), kSuccess) << c.what;
        EXPECT_EQ(UndoNames(db_).size(), steps) << c.what;
        EXPECT_EQ(PictureOf(content), first) << c.what;
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << c.what;
    }
    // The cell keeps its picture through a save and a load.
    const std::filesystem::path saved = sandbox_.Posix("docs/Cell.vcd");
    ASSERT_EQ(SaveDocumentAs(db_, saved), kSuccess);
    doc_.reset();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(saved);
    ASSERT_NE(db_, nullptr);
    Wrap();
    EXPECT_EQ(PictureOf(content), first);
    EXPECT_EQ(ResourceOf(first)->GetURI(), Local("a.png"));
    EXPECT_EQ(ZuPageItem(doc_.get(), TableBuilder(db_).Frame(model), graphic.GetGridID()).GetPlaceTargetUID(), first);
}

// Each value from a picture the host left at 50%, 5 pt in from the frame's corner. The frame is
// (10, 20, 210, 120); the picture 100 x 25.
TEST_F(PicturePlacementTest, EachPicturePlacementValueFitsAsItsTableSays) {
    Write("p.png", PNG(100, 25));
    struct Case {
        int16_t value;
        uint32_t script;
        ZuBounds picture, frame;
    };
    const ZuBounds frame{10, 20, 210, 120};
    const Case cases[] = {
        {0, 0x70706973, {15, 25, 65, 37.5}, frame},      // 'ppis' as the host left it
        {1, 0x44666C74, {10, 20, 110, 45}, frame},       // 'Dflt' 100% at the reference point
        {2, 0x636E7442, {60, 57.5, 160, 82.5}, frame},   // 'cntB' 100%, centred
        {3, 0x70706669, {10, 20, 210, 120}, frame},      // 'ppfi' 2 x 4
        {4, 0x70706661, {10, 45, 210, 95}, frame},       // 'ppfa' 2 x 2, centred
        {5, 0x70706166, {-90, 20, 310, 120}, frame},     // 'ppaf' 4 x 4, centred
        {6, 0x70706266, {10, 20, 110, 45}, {10, 20, 110, 45}},  // 'ppbf' the frame to 100%
        {7, 0x70706668, {10, 20, 210, 70}, {10, 20, 210, 70}},  // 'ppfh' width 2x, height fitted
        {8, 0x70706973, {15, 25, 65, 37.5}, frame},      // out of range: as 0
        {-1, 0x70706973, {15, 25, 65, 37.5}, frame},
    };
    for (const Case& c : cases) {
        const UID f = AddFrame(PMRect(10, 20, 210, 120));
        ASSERT_EQ(Place(f, Local("p.png")), kSuccess) << c.value;
        ASSERT_EQ(Item(f).MoveContent(5, 5), kSuccess);
        Item(f).ScaleContent(0.5, 0.5);
        ApplyPicturePlacement(Item(f), c.value);
        const std::string what = "value " + std::to_string(c.value);
        ExpectBounds(Bounds(PictureOf(f)), Spread(c.picture), what + " picture");
        ExpectBounds(Bounds(f), Spread(c.frame), what + " frame");
        EXPECT_EQ(PicturePlacementScriptCode(c.value), c.script) << what;
    }
}

TEST_F(PicturePlacementTest, FittingAFrameToItsPicture) {
    struct Case {
        const char* what;
        PMRect frame;
        int32_t w, h;
        double stroke;
        int32_t alignment;  // 0 centre, 1 inside, 2 outside
        bool fitWidth, scaleToWidth, fitHeight, scaleToHeight, keep;
        double minWidth;
        int32_t result;
        double frameW, frameH, scale;
    };
    const Case cases[] = {
        {"fit both", PMRect(10, 20, 210, 120), 100, 50, 0, 0, true, false, true, false, false, 0, 0, 100, 50, 1},
        {"a 2 pt centred stroke", PMRect(10, 20, 210, 120), 100, 50, 2, 0, true, false, true, false, false, 0, 0, 102, 52, 1},
        {"a 2 pt stroke inside", PMRect(10, 20, 210, 120), 100, 50, 2, 1, true, false, true, false, false, 0, 0, 104, 54, 1},
        {"a 2 pt stroke outside", PMRect(10, 20, 210, 120), 100, 50, 2, 2, true, false, true, false, false, 0, 0, 100, 50, 1},
        {"a minimum width", PMRect(10, 20, 210, 120), 100, 50, 0, 0, true, false, true, false, false, 150, 0, 150, 50, 1},
        {"only the height", PMRect(10, 20, 210, 120), 100, 50, 0, 0, false, false, true, false, false, 0, 0, 200, 50, 1},
        {"scale to width, clamped to 10", PMRect(0, 0, 1000, 100), 10, 5, 0, 0, false, true, true, false, false, 0, 0, 1000, 50, 10},
        {"scale to height", PMRect(0, 0, 300, 100), 100, 50, 0, 0, true, false, false, true, false, 0, 0, 200, 100, 2},
        {"keep within, larger picture", PMRect(10, 20, 210, 120), 300, 150, 0, 0, true, false, true, false, true, 0, -2, 200, 100, 1},
        // Scaled to the width the picture's height would exceed the frame: neither changes.
        {"keep within after scaling", PMRect(10, 20, 210, 120), 50, 100, 0, 0, false, true, true, false, true, 0, -2, 200, 100, 1},
        {"both scalings", PMRect(10, 20, 210, 120), 100, 50, 0, 0, true, true, true, true, false, 0, -3, 200, 100, 1},
    };
    Write("p.png", PNG(1, 1));
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        Write(name, PNG(static_cast<uint32_t>(c.w), static_cast<uint32_t>(c.h)));
        const UID f = AddFrame(c.frame);
        if (c.stroke != 0) {
            ASSERT_TRUE(DocumentBuilder(db_).SetGraphicAttribute(f, kStrokeWeightAttr, GraphicAttrValue::Real(c.stroke)));
            ASSERT_TRUE(DocumentBuilder(db_).SetGraphicAttribute(f, kStrokeAlignmentAttr, GraphicAttrValue::Int(c.alignment)));
        }
        ASSERT_EQ(Place(f, Local(name)), kSuccess) << c.what;
        const std::size_t steps = UndoNames(db_).size();
        EXPECT_EQ(Item(f).FitFrameToContent(c.fitWidth, c.scaleToWidth, 0, c.minWidth, c.fitHeight, c.scaleToHeight, 0, 0,
                                            c.keep),
                  c.result)
            << c.what;
        const ZuBounds b = Bounds(f);
        EXPECT_NEAR(b.right - b.left, c.frameW, 1e-6) << c.what;
        EXPECT_NEAR(b.bottom - b.top, c.frameH, 1e-6) << c.what;
        EXPECT_NEAR(b.left, Spread(ZuBounds{c.frame.left, 0, 0, 0}).left, 1e-6) << c.what;
        EXPECT_NEAR(Get<ITransform>(PictureOf(f))->GetXScale(), c.scale, 1e-9) << c.what;
        if (c.result < 0) {
            EXPECT_EQ(UndoNames(db_).size(), steps) << c.what;
        }
    }
}

TEST_F(PicturePlacementTest, FittingFramesWithoutPictureOrFrame) {
    EXPECT_EQ(Item(frame_).FitFrameToContent(true, false, 0, 0, true, false, 0, 0, false), -1);
    EXPECT_EQ(Item(layer_).FitFrameToContent(true, false, 0, 0, true, false, 0, 0, false), -5);
    EXPECT_EQ(ZuPageItem().FitFrameToContent(true, false, 0, 0, true, false, 0, 0, false), -5);
    // A frame left of its spread's origin moves to 0 and keeps its width.
    Write("a.png", PNG(100, 50));
    const UID f = AddFrame(Layer(PMRect(-50, 20, 150, 120)));
    ASSERT_LT(Bounds(f).left, 0);
    const ZuBounds before = Bounds(f);
    ASSERT_EQ(Place(f, Local("a.png")), kSuccess);
    EXPECT_EQ(Item(f).FitFrameToContent(false, false, 0, 0, false, false, 0, 0, false), 0);
    ExpectBounds(Bounds(f), ZuBounds{0, before.top, before.right - before.left, before.bottom}, "moved right");
}

// At 12 pt a line is 14.4 pt high and reaches 3 pt below its baseline (0.25 x 12).
TEST_F(PicturePlacementTest, FittingATextFrameToItsText) {
    TextBuilder t(db_);
    struct Case {
        const char* what;
        std::u16string text;
        double height;
        int32_t columns;
        TextInsets insets;
        bool fitWidth, scaleToWidth, fitHeight;
        int32_t result;
        double newHeight;
    };
    const Case cases[] = {
        {"two lines", u"aaaa\rbb", 100, 1, {}, false, false, true, 0, 2 * 14.4 + 3},
        {"with insets", u"aaaa\rbb", 100, 1, {0, 2, 0, 3}, false, false, true, 0, 2 * 14.4 + 3 + 5},
        {"overset", u"a\rb\rc\rd", 30, 1, {}, false, false, true, -2, 30},
        {"two columns", u"aaaa", 100, 2, {}, false, false, true, -3, 100},
        {"fit width", u"aaaa", 100, 1, {}, true, false, false, -3, 100},
        {"fit both", u"aaaa", 100, 1, {}, true, false, true, -3, 100},
        {"scale to width", u"aaaa", 100, 1, {}, false, true, true, -3, 100},
        {"nothing asked", u"aaaa", 100, 1, {}, false, false, false, 0, 100},
    };
    double x = 0;
    for (const Case& c : cases) {
        const UID story = t.Story(c.text);
        const UID f = t.TextFrame(layer_, PMRect(x, 0, x + 100, c.height), story, c.columns);
        x += 110;
        if (c.insets != TextInsets{}) {
            ASSERT_EQ(t.Insets(f, c.insets), kSuccess);
        }
        EXPECT_EQ(Item(f).FitFrameToContent(c.fitWidth, c.scaleToWidth, 0, 0, c.fitHeight, false, 0, 0, false), c.result)
            << c.what;
        const ZuBounds b = Bounds(f);
        EXPECT_NEAR(b.bottom - b.top, c.newHeight, 1e-6) << c.what;
        EXPECT_NEAR(b.right - b.left, 100, 1e-6) << c.what;
    }
    // A frame that shows no text.
    const UID empty = DocumentBuilder(db_).AddTextFrame(layer_, PMRect(0, 200, 100, 300));
    EXPECT_EQ(Item(empty).FitFrameToContent(false, false, 0, 0, true, false, 0, 0, false), -1);
    // The largest descent of the last line counts, and at least 2 pt: a 20 pt run reaches 5 pt.
    const UID big = t.Story(u"ab");
    ASSERT_EQ(t.CharacterRun(big, 1, 1, t.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 20)})), kSuccess);
    const UID small = t.Story(u"ab");
    ASSERT_EQ(t.CharacterRun(small, 0, 3, t.RootCharacterStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 6)})), kSuccess);
    const UID bigFrame = t.TextFrame(layer_, PMRect(0, 400, 100, 500), big);
    const UID smallFrame = t.TextFrame(layer_, PMRect(200, 400, 300, 500), small);
    EXPECT_EQ(Item(bigFrame).FitFrameToContent(false, false, 0, 0, true, false, 0, 0, false), 0);
    EXPECT_NEAR(Bounds(bigFrame).bottom - Bounds(bigFrame).top, 24 + 5, 1e-6);
    EXPECT_EQ(Item(smallFrame).FitFrameToContent(false, false, 0, 0, true, false, 0, 0, false), 0);
    EXPECT_NEAR(Bounds(smallFrame).bottom - Bounds(smallFrame).top, 7.2 + 2, 1e-6);
}

TEST_F(PicturePlacementTest, RelinkingPointsTheLinkAtAnotherFileOrUpdatesItsOwn) {
    Write("a.png", PNG(100, 50));
    Write("b.png", PNG(60, 30));
    ASSERT_EQ(Place(frame_, Local("a.png")), kSuccess);
    const UID picture = PictureOf(frame_);
    EXPECT_TRUE(Item(frame_).CanRelinkTo(Local("b.png"), false));
    ASSERT_EQ(Item(frame_).RelinkPicture(Local("b.png"), nullptr, nullptr, 0), kSuccess);
    EXPECT_EQ(ResourceOf(picture)->GetURI(), Local("b.png"));
    EXPECT_EQ(PixelBounds(picture), PMRect(0, 0, 60, 30));
    // The same file, changed since: the link is brought up to date.
    Write("b.png", PNG(70, 35));
    ASSERT_TRUE(AFile(IDFile(sandbox_.Win(u"pics\\b.png"))).SetAttribute(AFile::kModificationTime, 133000000000000000));
    EXPECT_EQ(State(picture), kLinkOutOfDate);
    ASSERT_EQ(Item(frame_).RelinkPicture(Local("b.png"), nullptr, nullptr, 0), kSuccess);
    EXPECT_EQ(State(picture), kLinkNormal);
    EXPECT_EQ(PixelBounds(picture), PMRect(0, 0, 70, 35));
    // One undo step each.
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(ResourceOf(picture)->GetURI(), Local("a.png"));
}

TEST_F(PicturePlacementTest, RelinkFailuresAndWhatCanRelinkToForesees) {
    Write("a.png", PNG(100, 50));
    ASSERT_EQ(Place(frame_, Local("a.png")), kSuccess);
    const UID embedded = AddFrame(PMRect(300, 20, 400, 120));
    ASSERT_EQ(Place(embedded, Local("a.png")), kSuccess);
    ASSERT_EQ(Utils<ILinkFacade>()->EmbedLinks(UIDList(UIDRef(db_, PictureOf(embedded))), 1), kSuccess);
    const UID empty = AddFrame(PMRect(500, 20, 600, 120));
    struct Case {
        const char* what;
        UID frame;
        URI uri;
        ErrorCode code;
        bool canRelink, canRelinkWithDownload;
    };
    const Case cases[] = {
        {"no link", empty, Local("a.png"), kNoLinkError, false, false},
        {"a missing file", frame_, Local("gone.png"), kFailure, false, false},
        {"a web URI without a downloads folder", frame_, Uri("http://127.0.0.1:9/x.png"), kNoDownloadsFolderError, false, true},
        {"an embedded link", embedded, Local("b.png"), kCannotRelinkError, true, true},
    };
    Write("b.png", PNG(10, 10));
    for (const Case& c : cases) {
        const std::size_t steps = UndoNames(db_).size();
        std::u16string error;
        EXPECT_EQ(Item(c.frame).RelinkPicture(c.uri, &error, nullptr, 0), c.code) << c.what;
        EXPECT_EQ(PMString(std::u16string_view(error)).GetUTF8String(), ErrorUtils::PMGetErrorString(c.code).GetUTF8String())
            << c.what;
        EXPECT_EQ(UndoNames(db_).size(), steps) << c.what;
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess) << c.what;
        EXPECT_EQ(Item(c.frame).CanRelinkTo(c.uri, false), c.canRelink) << c.what;
        EXPECT_EQ(Item(c.frame).CanRelinkTo(c.uri, true), c.canRelinkWithDownload) << c.what;
        EXPECT_EQ(UndoNames(db_).size(), steps) << c.what;
    }
    EXPECT_EQ(ResourceOf(PictureOf(frame_))->GetURI(), Local("a.png"));
}

TEST_F(PicturePlacementTest, AnEmbeddedPictureSurvivesItsFilesDeletionASaveAndALoad) {
    Write("a.png", PNG(100, 50));
    ASSERT_EQ(Place(frame_, Local("a.png")), kSuccess);
    ASSERT_EQ(Utils<ILinkFacade>()->EmbedLinks(UIDList(UIDRef(db_, PictureOf(frame_))), 1), kSuccess);
    std::filesystem::remove(sandbox_.Posix("pics/a.png"));
    EXPECT_EQ(State(PictureOf(frame_)), kLinkNormal);
    const std::filesystem::path saved = sandbox_.Posix("docs/Embedded.vcd");
    ASSERT_EQ(SaveDocumentAs(db_, saved), kSuccess);
    doc_.reset();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(saved);
    ASSERT_NE(db_, nullptr);
    Wrap();
    const UID picture = PictureOf(frame_);
    ASSERT_NE(picture, kInvalidUID);
    EXPECT_EQ(State(picture), kLinkNormal);
    EXPECT_TRUE(ResourceOf(picture)->IsEmbedded());
    EXPECT_EQ(ResourceOf(picture)->GetEmbeddedBytes(), PNG(100, 50));
    EXPECT_EQ(PixelBounds(picture), PMRect(0, 0, 100, 50));
    // It cannot be pointed elsewhere, but can be placed over.
    Write("b.png", PNG(20, 20));
    EXPECT_EQ(Item(frame_).RelinkPicture(Local("b.png"), nullptr, nullptr, 0), kCannotRelinkError);
    ASSERT_EQ(Place(frame_, Local("b.png")), kSuccess);
    EXPECT_EQ(PixelBounds(PictureOf(frame_)), PMRect(0, 0, 20, 20));
}

TEST_F(PicturePlacementTest, PlacedPicturesAreNamedAfterTheirSourceAndReadBack) {
    Write("a.png", PNG(10, 10));
    ASSERT_EQ(Place(frame_, Local("a.png")), kSuccess);
    const int64_t time = static_cast<int64_t>(UnixSecondsToTicks(1704164645));
    struct Case {
        const char* uri;
        int64_t time;
        const char* name;
        bool read;
    };
    const Case cases[] = {
        {"http://example.com/a%20b.png?x=1", time, "http://example.com/a%20b.png?x=1 {2024-01-02T03:04:05Z}", true},
        {"https://example.com/p.png", -1, "https://example.com/p.png", true},
        {"relative/name.png", -1, "relative/name.png", false},  // no scheme
    };
    for (const Case& c : cases) {
        LabelPlacedPicture(db_, frame_, Uri(c.uri), c.time);
        EXPECT_EQ(Get<IPageItemName>(PictureOf(frame_))->GetName().GetUTF8String(), c.name) << c.uri;
        URI uri;
        int64_t read = 12345;
        EXPECT_EQ(ReadPictureLabel(db_, frame_, uri, &read), c.read) << c.uri;
        EXPECT_EQ(uri.GetURI(), c.uri);
        EXPECT_EQ(read, c.time == -1 ? 12345 : c.time) << c.uri;
        URI linked;
        EXPECT_TRUE(Item(frame_).GetLinkURI(linked));
        EXPECT_EQ(linked, c.read ? Uri(c.uri) : Local("a.png")) << c.uri;
    }
    // A text frame's content is named; an empty frame is not.
    TextBuilder t(db_);
    const UID text = t.TextFrame(layer_, PMRect(0, 300, 100, 400), t.Story(u"x"));
    LabelPlacedPicture(db_, text, Uri("http://example.com/t.png"), -1);
    InterfacePtr<IContentName> name = Get<IContentName>(t.ColumnItem(text));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->GetName().GetUTF8String(), "http://example.com/t.png");
    URI uri;
    EXPECT_TRUE(ReadPictureLabel(db_, text, uri, nullptr));
    const UID empty = AddFrame(PMRect(0, 500, 100, 600));
    LabelPlacedPicture(db_, empty, Uri("http://example.com/e.png"), -1);
    EXPECT_FALSE(ReadPictureLabel(db_, empty, uri, nullptr));
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(PicturePlacementTest, TheFileFormOfAURL) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@example.com:8080/a/b/", "file:/example.com/a/b"},
        {"https://example.com/p.png?x=1#f", "file:/example.com/p.png"},
        {"http://127.0.0.1:8000/", "file:/127.0.0.1"},
        {"http://[::1]:8080/p.png", "file:/%5B::1%5D/p.png"},  // the port after the address's bracket
        {"file:C:/pics/a.png", "file:C:/pics/a.png"},
    };
    for (const auto& [url, form] : cases) EXPECT_EQ(FileFormOfURL(Uri(url)).GetURI(), form) << url;
}

TEST_F(PicturePlacementTest, RewritingAResourcesURIKeepsTheRestOfItsData) {
    const UID resource = DocumentBuilder(db_).AddLinkResource("file:S:/pics/old.png", "PNG", kResourceWebLocation);
    ASSERT_TRUE(RewriteLinkResourceURI(db_, resource, Uri("file:/example.com/a/much/longer/path.png")));
    InterfacePtr<ILinkResource> r = Get<ILinkResource>(resource);
    EXPECT_EQ(r->GetURI().GetURI(), "file:/example.com/a/much/longer/path.png");
    EXPECT_EQ(r->GetFormatName().GetUTF8String(), "PNG");
    EXPECT_EQ(r->GetId().GetUTF8String(), "file");
    EXPECT_TRUE(r->IsWebLocation());
    ASSERT_TRUE(RewriteLinkResourceURI(db_, resource, Uri("file:/e")));
    EXPECT_EQ(Get<ILinkResource>(resource)->GetURI().GetURI(), "file:/e");
    // Not a resource.
    EXPECT_FALSE(RewriteLinkResourceURI(db_, frame_, Uri("file:/x")));
    EXPECT_FALSE(RewriteLinkResourceURI(db_, kInvalidUID, Uri("file:/x")));
}

TEST_F(PicturePlacementTest, PlacePreferencesChangeOnlyWhenTheyDiffer) {
    InterfacePtr<IWorkspace> workspace(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<IPlacePrefs> prefs(workspace, IPlacePrefs::kIID);
    ASSERT_TRUE(prefs);
    struct Case {
        int32_t number, option;
        int32_t wantNumber, wantCode;
    };
    const Case cases[] = {
        {0, 2, 0, 0},  // below 1: nothing
        {3, 0, 3, 6}, {3, 2, 3, 5}, {3, 3, 3, 4}, {3, 4, 3, 3}, {3, 1, 3, 0}, {4, 7, 4, 0}, {4, 7, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetPlacePreferences(c.number, c.option), kSuccess) << c.number << " " << c.option;
        EXPECT_EQ(prefs->GetNumber(), c.wantNumber);
        EXPECT_EQ(prefs->GetCode(), c.wantCode);
    }
    EXPECT_TRUE(UndoNames(db_).empty());
}

}  // namespace
