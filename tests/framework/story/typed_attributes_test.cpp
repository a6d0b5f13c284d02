// Typed attributes that name document resources: colours by index, name, values and tint;
// stroke types by index and name; languages by the built-in table's codes. Each refused
// value leaves the set as it was.
#include <gtest/gtest.h>

#include <string>

#include "framework/document/zu_document.h"
#include "framework/story/attribute_sets.h"
#include "host/resources/stroke_styles.h"
#include "host/resources/swatch_list.h"
#include "host/testing/resource_builder.h"
#include "host/text/attribute_registry.h"
#include "tests/framework/story/story_fixture.h"

namespace {

// Attribute classes that carry a swatch and a stroke type, as a plug-in's would.
constexpr ClassID kTestColorAttr{0x7F0A01};
constexpr ClassID kTestStrokeAttr{0x7F0A02};
// Nothing uses these two link objects by name; each ties its ClassID to the interface the tests
// query it through, a UID for the colour class and a stroke type for the stroke class.
// CreateObject and QueryOwnAttribute with kTestStrokeAttr below expect exactly that interface.
const TextAttributeClassLink kColorLink{{kTestColorAttr, "testcolor", TextAttributeKind::kCharacter, kIID_ITEXTATTRUID}};
const TextAttributeClassLink kStrokeLink{
    {kTestStrokeAttr, "teststroke", TextAttributeKind::kCharacter, kIID_ITEXTATTRSTROKETYPE}};

// Converts to UTF-8 so that names held as UTF-16 in the records can be compared with the plain
// char names in the case tables.
std::string U8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

ZuColorSpec IndexColor(int32_t index) {
    ZuColorSpec spec;
    spec.SetIndex(index);
    return spec;
}

// The length goes along with the pointer, since a string view does not promise a terminator.
ZuColorSpec NamedColor(std::u16string_view name) {
    ZuColorSpec spec;
    spec.SetName(name.data(), name.size());
    return spec;
}

// Fills the process record directly, with components from 0 to 1. They come back scaled to 255 in
// the name of the swatch that is made: 0.5 gives 127.5, shown as 128 in "R=0 G=128 B=255".
ZuColorSpec RgbColor(double r, double g, double b) {
    ZuColorSpec spec;
    spec.kind = ZuColorSpec::kProcess;
    spec.process.model = 1;
    spec.process.space = 0;
    spec.process.components[0] = r;
    spec.process.components[1] = g;
    spec.process.components[2] = b;
    return spec;
}

// The base is copied to the heap because the case tables pass temporaries, and a pointer to the
// argument itself would dangle once the table is built. The tint is a percentage: 30 over Black
// gives the swatch "Black 30%".
ZuColorSpec Tint(const ZuColorSpec& base, double tint) {
    ZuColorSpec spec;
    spec.kind = ZuColorSpec::kTint;
    spec.tint.base = new ZuColorSpec(base);
    spec.tint.tint = tint;
    return spec;
}

ZuStrokeSpec IndexStroke(int32_t index) {
    ZuStrokeSpec spec;
    spec.SetIndex(index);
    return spec;
}

ZuStrokeSpec NamedStroke(std::u16string_view name) {
    ZuStrokeSpec spec;
    spec.SetName(name.data(), name.size());
    return spec;
}

class TypedAttributesTest : public StoryFixture {
protected:
    // Counts the attributes the set itself holds. The refusal tests expect 1, which shows that a
    // refused value neither added an attribute nor removed the earlier one.
    static int32_t Own(const K2AttributeSetMgr& mgr) { return mgr.GetOverrides()->CountBosses(); }
};

TEST_F(TypedAttributesTest, ColoursResolveToSwatchesAndReadBackAsRecords) {
    // Must come before the loop: the case by name and the tint of a named swatch both look up
    // "Brand Red" in the document.
    ResourceBuilder(db_).AddSpotSwatch("Brand Red", kPMCsCalCMYK, {0, 0.9, 0.8, 0});
    const struct {
        const char* what;
        ZuColorSpec color;
        // Swatches the document has by index come back as kIndex; the added swatch and those made
        // on demand come back as kName.
        ZuColorSpec::Kind kind;  // of the record read back
        int32_t index;           // kIndex records
        const char* name;        // the swatch's name in the record
    } cases[] = {
        {"None by index", IndexColor(0), ZuColorSpec::kIndex, 0, "None"},
        {"Black by index", IndexColor(2), ZuColorSpec::kIndex, 2, "Black"},
        {"a default process swatch by index", IndexColor(5), ZuColorSpec::kIndex, 5, "C=0 M=100 Y=0 K=0"},
        {"a swatch by name", NamedColor(u"Brand Red"), ZuColorSpec::kName, 0, "Brand Red"},
        {"an RGB colour, made", RgbColor(0, 0.5, 1), ZuColorSpec::kName, 0, "R=0 G=128 B=255"},
        {"a tint of Black, made", Tint(IndexColor(2), 30), ZuColorSpec::kName, 0, "Black 30%"},
        {"a tint of a named swatch", Tint(NamedColor(u"Brand Red"), 50), ZuColorSpec::kName, 0, "Brand Red 50%"},
    };
    // A fresh set for each case, so no value can be left over from the one before. Each case goes
    // from record to swatch UID, back to a record, and from that record to a UID again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        K2AttributeSetMgr mgr(document_);
        ASSERT_TRUE(mgr.SetColorAttribute(kTestColorAttr, &c.color));
        EXPECT_EQ(mgr.GetLastError(), kZuAttrNoError);
        UID swatch = kInvalidUID;
        ASSERT_TRUE(mgr.GetUIDAttribute(kTestColorAttr, swatch));
        EXPECT_NE(swatch, kInvalidUID);
        ZuColorSpec back;
        ASSERT_TRUE(mgr.IsColorAttribute(kTestColorAttr, back));
        EXPECT_EQ(back.kind, c.kind);
        // For kName cases the 0 in the table is a filler, so the index is compared just for kIndex
        // records.
        if (c.kind == ZuColorSpec::kIndex) {
            EXPECT_EQ(back.index, c.index);
        }
        // The name is filled in for index records too: index 5 also reports "C=0 M=100 Y=0 K=0".
        EXPECT_EQ(U8(back.name.View()), c.name);
        // The record read back names the same swatch again.
        K2AttributeSetMgr again(document_);
        // For the RGB and tint cases this goes by the name of the swatch made above. Getting the
        // same UID shows that the lookup finds that swatch and does not make a second one.
        ASSERT_TRUE(again.SetColorAttribute(kTestColorAttr, &back));
        UID same = kInvalidUID;
        ASSERT_TRUE(again.GetUIDAttribute(kTestColorAttr, same));
        EXPECT_EQ(same, swatch);
    }
}

TEST_F(TypedAttributesTest, ColoursThatNameNoSwatchAreRefused) {
    const struct {
        const char* what;
        // False passes a null pointer in place of the record, which has an error code of its own,
        // apart from that of a record that resolves to nothing.
        bool present;
        ZuColorSpec color;
        int32_t error;
    } cases[] = {
        {"no record", false, {}, kZuAttrMissingArgument},
        {"no colour (index 11)", true, IndexColor(11), kZuAttrNoColor},
        {"a record of no kind", true, ZuColorSpec{}, kZuAttrNoColor},
        {"an unknown name", true, NamedColor(u"Nothing"), kZuAttrNoColor},
        {"a name that differs in case", true, NamedColor(u"black"), kZuAttrNoColor},
        {"a tint of an unknown name", true, Tint(NamedColor(u"Nothing"), 50), kZuAttrNoColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        K2AttributeSetMgr mgr(document_);
        const ZuColorSpec black = IndexColor(2);
        // Black is set first so that a refusal has a value it could damage; index 2 must still be
        // there afterwards.
        ASSERT_TRUE(mgr.SetColorAttribute(kTestColorAttr, &black));
        EXPECT_FALSE(mgr.SetColorAttribute(kTestColorAttr, c.present ? &c.color : nullptr));
        EXPECT_EQ(mgr.GetLastError(), c.error);
        ZuColorSpec back;
        ASSERT_TRUE(mgr.IsColorAttribute(kTestColorAttr, back));
        EXPECT_EQ(back.index, 2) << "unchanged";
        EXPECT_EQ(Own(mgr), 1);
    }
    K2AttributeSetMgr empty(document_);
    // The name "left" is a marker: a failed read must not write to the caller's record.
    ZuColorSpec untouched = NamedColor(u"left");
    EXPECT_FALSE(empty.IsColorAttribute(kTestColorAttr, untouched)) << "absent";
    EXPECT_EQ(U8(untouched.name.View()), "left");
    // A UID that is no swatch gives no record.
    ASSERT_TRUE(empty.SetUIDAttribute(kTestColorAttr, UID(99999)));
    // Here the attribute is present, unlike in the read above, but its UID leads to no swatch, so
    // the read fails all the same.
    EXPECT_FALSE(empty.IsColorAttribute(kTestColorAttr, untouched));
    // Without a document nothing resolves.
    K2AttributeSetMgr detached(nullptr);
    const ZuColorSpec black = IndexColor(2);
    // Index 2 resolves in the sets above, so the refusal here comes from the null document.
    EXPECT_FALSE(detached.SetColorAttribute(kTestColorAttr, &black));
    EXPECT_EQ(detached.GetLastError(), kZuAttrNoColor);
}

TEST_F(TypedAttributesTest, StrokeTypesByIndexAndName) {
    const UID dash = ResourceBuilder(db_).AddStrokeStyle(kDashedStrokeStyleBoss, "Long Dash", {6, 2});
    ASSERT_NE(dash, kInvalidUID);
    // Indexes 0 to 10 inclusive each have a built-in style, which makes eleven round trips.
    for (int32_t index = 0; index <= 10; ++index) {
        SCOPED_TRACE(index);
        K2AttributeSetMgr mgr(document_);
        const ZuStrokeSpec spec = IndexStroke(index);
        ASSERT_TRUE(mgr.SetStrokeTypeAttribute(kTestStrokeAttr, &spec));
        // The cast holds because the query asks for ITextAttrStrokeType::kIID, the interface the
        // attribute class was linked with.
        InterfacePtr<ITextAttrStrokeType> stored(
            static_cast<ITextAttrStrokeType*>(mgr.QueryOwnAttribute(kTestStrokeAttr, ITextAttrStrokeType::kIID)));
        ASSERT_TRUE(stored);
        // The expected halves come from the document's own table, so the test does not depend on
        // particular UIDs.
        const ZuStrokeStyleRef style = document_->GetBuiltInStrokeStyle(index);
        EXPECT_EQ(stored->GetFirstHalf(), style.typeClass.Get()) << "the type class is the first half";
        EXPECT_EQ(stored->GetSecondHalf(), style.style.Get());
        ZuStrokeSpec back;
        ASSERT_TRUE(mgr.GetStrokeTypeAttribute(kTestStrokeAttr, back));
        EXPECT_EQ(back.kind, ZuStrokeSpec::kIndex);
        EXPECT_EQ(back.index, index);
    }
    // This set is kept for the refusal loop below, which relies on it still holding "Long Dash".
    K2AttributeSetMgr mgr(document_);
    const ZuStrokeSpec named = NamedStroke(u"Long Dash");
    ASSERT_TRUE(mgr.SetStrokeTypeAttribute(kTestStrokeAttr, &named));
    ZuStrokeSpec back;
    ASSERT_TRUE(mgr.GetStrokeTypeAttribute(kTestStrokeAttr, back));
    // A style added to the document has no built-in index, so it reads back by name.
    EXPECT_EQ(back.kind, ZuStrokeSpec::kName);
    EXPECT_EQ(U8(back.name.View()), "Long Dash");

    const struct {
        const char* what;
        bool present;
        ZuStrokeSpec stroke;
        int32_t error;
    } refused[] = {
        {"no record", false, {}, kZuAttrMissingArgument},
        {"a record of no kind", true, ZuStrokeSpec{}, kZuAttrNoStrokeType},
        {"an unknown name", true, NamedStroke(u"Nothing"), kZuAttrNoStrokeType},
        {"a name that differs in case", true, NamedStroke(u"long dash"), kZuAttrNoStrokeType},
    };
    // The cases share one set, so a refusal that changed it would also show up in the cases that
    // follow.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(mgr.SetStrokeTypeAttribute(kTestStrokeAttr, c.present ? &c.stroke : nullptr));
        EXPECT_EQ(mgr.GetLastError(), c.error);
        ZuStrokeSpec unchanged;
        ASSERT_TRUE(mgr.GetStrokeTypeAttribute(kTestStrokeAttr, unchanged));
        EXPECT_EQ(U8(unchanged.name.View()), "Long Dash");
        EXPECT_EQ(Own(mgr), 1);
    }
    K2AttributeSetMgr empty(document_);
    EXPECT_FALSE(empty.GetStrokeTypeAttribute(kTestStrokeAttr, back)) << "absent";
    // Halves that name no stroke style read back as nothing.
    InterfacePtr<ITextAttrStrokeType> bogus(static_cast<ITextAttrStrokeType*>(CreateObject(kTestStrokeAttr, ITextAttrStrokeType::kIID)));
    ASSERT_TRUE(bogus);
    // The first half is a real stroke style class and the second a UID with no style behind it, so
    // the pair has to be checked as a whole.
    bogus->Set(kDashedStrokeStyleBoss.Get(), 99999);
    // forget() gives up the pointer's reference as the attribute is handed over, so bogus does not
    // release it again at the end of the test.
    empty.ApplyAttribute(bogus.forget(), kTestStrokeAttr);
    EXPECT_FALSE(empty.GetStrokeTypeAttribute(kTestStrokeAttr, back));
}

TEST_F(TypedAttributesTest, LanguagesByTableCode) {
    for (const ZuDocument::LanguageEntry& entry : ZuDocument::kLanguageTable) {
        SCOPED_TRACE(entry.name);
        K2AttributeSetMgr mgr(document_);
        ASSERT_TRUE(mgr.SetLanguageByCode(entry.code));
        UID language = kInvalidUID;
        ASSERT_TRUE(mgr.GetLanguageUID(language));
        char16_t name[64] = {};
        document_->GetLanguageName(language, name, std::size(name));
        EXPECT_EQ(U8(name), entry.name);
        // A start value that the test expects from no lookup, so a getter that returned true
        // without writing would be noticed.
        int32_t code = -7;
        ASSERT_TRUE(mgr.GetLanguageCode(code));
        EXPECT_EQ(code, entry.code);
    }
    K2AttributeSetMgr mgr(document_);
    ASSERT_TRUE(mgr.SetLanguageByCode(1));
    // None of these codes is accepted. Code 1, set just before, must survive each attempt.
    for (int32_t code : {6, -1, 10, 71}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(mgr.SetLanguageByCode(code));
        int32_t read = -7;
        ASSERT_TRUE(mgr.GetLanguageCode(read));
        EXPECT_EQ(read, 1) << "unchanged";
        EXPECT_EQ(Own(mgr), 1);
    }
    // The default paragraph style's language, English: USA, is code 0.
    TextBuilder b(db_);
    K2AttributeSetMgr styled(document_);
    // The set has no language of its own here; the code is found through the paragraph style.
    styled.SetStyle(b.DefaultParagraphStyle());
    int32_t code = -7;
    ASSERT_TRUE(styled.GetLanguageCode(code));
    EXPECT_EQ(code, 0);
    K2AttributeSetMgr bare(document_);
    EXPECT_FALSE(bare.GetLanguageCode(code)) << "no language attribute";
    // A UID that is no language has no code.
    ASSERT_TRUE(bare.SetLanguageUID(UID(99999)));
    EXPECT_FALSE(bare.GetLanguageCode(code));
}

}  // namespace
