// The Tivra reader's boxes where the golden logs of the scanner test cannot show enough: the
// element-to-option maps of every variant against the table written out, the letter-code
// decoders, and what the item slots receive (the info's own class, the engine's fields).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/document/page_item_info.h"
#include "framework/document/zu_page_item.h"
#include "taggedtext/base/reader_errors.h"
#include "taggedtext/tivra/tivra_scanner.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Checks how the Tivra reader turns box codes into options, letters and item infos. The first two
// tests call the map and decoder functions directly and compare them with tables written out by
// hand. The last one scans a short text with four boxes and looks at the copies that
// ItemCopyingAgent takes in BeginItem.
TEST(TivraBoxOptionMaps, EveryVariantGivesTheOptionsOfItsTable) {
    const struct {
        const char* variant;
        bool line, placed, full;
        std::vector<int32_t> options;  // elements 0, 1, 2, ...
    } rows[] = {
        {"anchored, old", false, false, false, {2, 3, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {"placed, old", false, true, false, {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"anchored, full", false, false, true, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"placed, full", false, true, true, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"line, anchored", true, false, false, {2, 3, 6, 7, 9, 10, 11, 12, 15, 16, 17, 19, -1, -1}},
        {"line, placed", true, true, false, {0, 1, 2, 3, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, -1}},
    };
    // Only as many elements are asked for as the row lists, and a listed -1 means that the element
    // has no option. Element 4 shows why the variants need their own maps: it is option 8 for an
    // old placed box but 4 for a full placed one.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.variant);
        std::vector<int32_t> got;
        for (int32_t element = 0; element < static_cast<int32_t>(r.options.size()); ++element)
            got.push_back(r.line ? MapLineOptionIndex(element, r.placed) : MapBoxOptionIndex(element, r.placed, r.full));
        EXPECT_EQ(got, r.options);
        // An element before the first is refused with -1 in each variant, not mapped to option 0.
        EXPECT_EQ(r.line ? MapLineOptionIndex(-1, r.placed) : MapBoxOptionIndex(-1, r.placed, r.full), -1);
    }
}

TEST(TivraBoxOptionMaps, LetterCodeDecodersTakeEitherCaseAndRefuseOthers) {
    const struct {
        int32_t (*decode)(char16_t);
        const char16_t* codes;
    } rows[] = {
        {ParseLetterCodeRcle, u"rcle"},
        {ParseLetterCodeTvb, u"tvb"},
        {ParseLetterCodeCfmpa, u"cfmpa"},
        {ParseLetterCodeCfmpbxhaltio, u"cfmpbxhaltio"},
    };
    for (const auto& r : rows) {
        const std::u16string codes = r.codes;
        SCOPED_TRACE(std::string(codes.begin(), codes.end()));
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // A letter's value is its place in the row's string, so "l" in "rcle" is 2. The same
            // letter can differ between decoders: "a" is 4 in "cfmpa" and 7 in "cfmpbxhaltio".
            EXPECT_EQ(r.decode(codes[i]), static_cast<int32_t>(i));
            // Subtracting 32 turns an ASCII small letter into its capital, as 114 for "r" becomes
            // 82 for "R". This holds because the rows contain only the letters a to z.
            EXPECT_EQ(r.decode(static_cast<char16_t>(codes[i] - 32)), static_cast<int32_t>(i));
        }
        for (char16_t other : {u'z', u'Z', u'1', u' ', u'\u00E9'}) {
            if (codes.find(other) == std::u16string::npos) {
                EXPECT_EQ(r.decode(other), -1);
            }
        }
    }
}

// Keeps a copy of what BeginItem receives.
class ItemCopyingAgent : public CTagScannerAgent {
public:
    // The item's dynamic class decides where its copy goes, and a plain frame or line lands in
    // neither list. Kinds and contexts grow with each item while texts and pictures do not, so the
    // indexes differ: pictures[0] belongs to contexts[1] in the test below.
    int32_t BeginItem(const ZuPageItemInfo& item, TivraItemContext& context) override {
        kinds.push_back(item.frameKind);
        if (const auto* text = dynamic_cast<const ZuTextItemInfo*>(&item)) texts.push_back(*text);
        if (const auto* picture = dynamic_cast<const ZuImageItemInfo*>(&item)) pictures.push_back(*picture);
        contexts.push_back(context);
        return 0;
    }
    int32_t ReportError(int32_t error, const char16_t*, int32_t) override {
        errors.push_back(error);
        return 0;
    }
    std::vector<int32_t> kinds;
    std::vector<ZuTextItemInfo> texts;
    std::vector<ZuImageItemInfo> pictures;
    std::vector<TivraItemContext> contexts;
    std::vector<int32_t> errors;
};

class TivraBoxesTest : public StoryFixture {};

TEST_F(TivraBoxesTest, EachKindHandsItsOwnInfoAndTheEngineFieldsStayUnset) {
    TivraScanner scanner(*document_);
    ItemCopyingAgent agent;
    // Four boxes in one text: a placed text box with its story and end, an anchored picture with
    // most elements left empty, a placed frame and a placed line. Their order fixes the indexes
    // used below.
    TaggedTextSource source = TaggedTextSource::FromUnits(
        u"<&tbu2(36,72,144,100)>x<&te><&pb(100,50,(B,2),,,,,,,,,,,,,,,(\"p.tif\",3))><&nbu(1,2,3,4)><&lbu(0,0,45,100,R)>");
    ASSERT_EQ(scanner.Scan(source.Stream(), &agent), 0);
    EXPECT_EQ(agent.errors, std::vector<int32_t>{});
    // The line comes last and has the same kind as the plain frame before it, so the kind alone
    // does not tell the two apart.
    EXPECT_EQ(agent.kinds, (std::vector<int32_t>{ZuBasePageItemInfo::kTextFrameInfo,
                                                 ZuBasePageItemInfo::kPictureFrameInfo, ZuBasePageItemInfo::kFrameInfo,
                                                 ZuBasePageItemInfo::kFrameInfo}));
    ASSERT_EQ(agent.texts.size(), 1u);
    // The code gives left, top, width and height while the bounds hold edges: 36 + 144 = 180 and
    // 72 + 100 = 172.
    EXPECT_EQ(agent.texts[0].bounds, (ZuBounds{36, 72, 180, 172}));
    EXPECT_EQ(agent.texts[0].columnCount, 1);
    ASSERT_EQ(agent.pictures.size(), 1u);
    // An anchored box gives width and height only, so its bounds start at 0,0.
    EXPECT_EQ(agent.pictures[0].bounds, (ZuBounds{0, 0, 100, 50}));
    ASSERT_EQ(agent.contexts.size(), 4u);
    const TivraItemContext& picture = agent.contexts[1];
    EXPECT_EQ(picture.anchored, 1);
    EXPECT_EQ(picture.pictureFile, u"p.tif");
    EXPECT_EQ(picture.picturePage, 3);
    EXPECT_EQ(picture.pictureFitting, 1);
    EXPECT_EQ(picture.anchoring.option1, 0);
    // The 2 of "(B,2)" in the picture's code arrives as this offset.
    EXPECT_EQ(picture.anchoring.offset2, 2);
    // These fields must stay unset for each of the four items, whatever its kind. Unset is -1 for
    // the two place preferences, 0 for the fitting switches and kZuUnset for the measures.
    for (const TivraItemContext& c : agent.contexts) {
        EXPECT_EQ(c.placePreferencesNumber, -1);
        EXPECT_EQ(c.placePreferencesOption, -1);
        EXPECT_EQ(c.fitWidth + c.scaleToWidth + c.fitHeight + c.scaleToHeight, 0);
        EXPECT_EQ(c.horizontalPadding, kZuUnset);
        EXPECT_EQ(c.verticalPadding, kZuUnset);
        EXPECT_EQ(c.minimumWidth, kZuUnset);
        EXPECT_EQ(c.minimumHeight, kZuUnset);
    }
}

}  // namespace
