// The face word and OpenType features.
#include "framework/story/text_faces.h"

#include <gtest/gtest.h>

#include "framework/document/zu_document.h"
#include "framework/story/attribute_sets.h"
#include "tests/host/text/text_fixture.h"

namespace {

constexpr FourCharCode Code(const char* t) {
    return (FourCharCode(uint8_t(t[0])) << 24) | (FourCharCode(uint8_t(t[1])) << 16) | (FourCharCode(uint8_t(t[2])) << 8) |
           FourCharCode(uint8_t(t[3]));
}

TEST(OpenTypeFeatureTest, TagsMapToClassesAndValues) {
    const struct {
        const char* tag;
        bool on;
        ZuOpenTypeFeature expected;
    } cases[] = {
        {"ss03", true, {kZuStylisticSetsAttr, 8}},  {"ss03", false, {}},
        {"frac", true, {ClassID(0x1B6D), 1}},       {"frac", false, {ClassID(0x1B6D), 0}},
        {"tlin", true, {kZuFigureStyleAttr, 1}},    {"numr", true, {kZuPositionAttr, 5}},
        {"salt", true, {kZuStylisticAlternateAttr, 1}}, {"xxxx", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const FourCharCode code = Code(c.tag);
        EXPECT_EQ(ZuOpenTypeFeature::FromTag(code, c.on), c.expected);
        const std::u16string text(c.tag, c.tag + 4);
        EXPECT_EQ(ZuOpenTypeFeature::FromTagText(text.data(), text.size(), c.on), c.expected);
    }
    char buffer[5];
    FourCharCodeToCString(Code("ss20"), buffer);
    EXPECT_STREQ(buffer, "ss20");
    EXPECT_EQ(ZuOpenTypeFeature::FromAttribute(kZuPositionAttr, 1), ZuOpenTypeFeature{}) << "superscript has no row";
    EXPECT_EQ(ZuOpenTypeFeature::FromAttribute(kZuCapitalizationAttr, 3), (ZuOpenTypeFeature{kZuCapitalizationAttr, 3}));
}

TEST(OpenTypeFeatureTest, StylisticSetsCountTheirTags) {
    ZuOpenTypeFeatureList list;
    list.Add(ZuOpenTypeFeature::FromTag(Code("ss01"), true));
    list.Add(ZuOpenTypeFeature::FromTag(Code("ss03"), true));
    list.Add({});
    ASSERT_EQ(list.Entries().size(), 1u);
    const ZuOpenTypeFeature sets = list.Entries()[0];
    EXPECT_EQ(sets.value, 10);
    EXPECT_EQ(sets.GetTagCount(), 2);
    EXPECT_EQ(sets.GetTag(1), Code("ss03"));
    EXPECT_EQ(sets.GetTag(2), 0u);
    const ZuOpenTypeFeature bitZero{kZuStylisticSetsAttr, 1};
    EXPECT_EQ(bitZero.GetTagCount(), 1) << "counted, though no tag stands for it";
    EXPECT_EQ(bitZero.GetTag(0), 0u);
    EXPECT_EQ(ZuOpenTypeFeature{}.GetTagCount(), 0);
}

TEST(OpenTypeFeatureTest, ListsToggleRestrictAndDiff) {
    ZuOpenTypeFeatureList a;
    a.Add({ClassID(0x1B6D), 1});
    a.Add({kZuPositionAttr, 5});
    ZuOpenTypeFeatureList b;
    b.Add({kZuPositionAttr, 5});
    b.Add({kZuFigureStyleAttr, 2});
    ZuOpenTypeFeatureList toggled = a;
    toggled.ToggleFrom(&b);
    ASSERT_EQ(toggled.Entries().size(), 3u);
    EXPECT_EQ(toggled.Find(kZuPositionAttr)->value, 0) << "an equal value turns off";
    EXPECT_EQ(toggled.Find(ClassID(0x1B6D))->value, 1) << "not in the other list";
    toggled.ToggleFrom(nullptr);
    EXPECT_EQ(toggled.Find(ClassID(0x1B6D))->value, 0);

    ZuOpenTypeFeatureList restricted = a;
    restricted.RestrictTo(b);
    ASSERT_EQ(restricted.Entries().size(), 2u);
    EXPECT_EQ(restricted.Find(ClassID(0x1B6D)), nullptr);
    EXPECT_EQ(restricted.Find(kZuFigureStyleAttr)->value, 0) << "added off";

    ZuOpenTypeFeatureList diff = a;
    diff.DiffAgainst(b);
    EXPECT_EQ(diff.Find(kZuPositionAttr), nullptr) << "the same in the base";
    EXPECT_NE(diff.Find(ClassID(0x1B6D)), nullptr);
    EXPECT_NE(diff.Find(kZuFigureStyleAttr), nullptr);
}

class TextFacesTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        document_ = CreateZuDocument(db_);
    }
    void TearDown() override {
        ReleaseDocumentRef(document_);
        TextFixture::TearDown();
    }
    ZuDocument* document_ = nullptr;
};

TEST_F(TextFacesTest, FaceFlagsReadAndWriteTheirAttributes) {
    TextBuilder b(db_);
    K2AttributeSetMgr mgr(document_);
    mgr.SetStyle(b.DefaultParagraphStyle());
    EXPECT_EQ(mgr.GetFaceFlags(), 0u);
    ASSERT_TRUE(mgr.SetFaceBit(7));
    int32_t position = 0;
    ASSERT_TRUE(mgr.GetPositionAttribute(kZuPositionAttr, position));
    EXPECT_EQ(position, 1) << "superior is stored as superscript";
    mgr.InvalidateFaceCache();
    EXPECT_EQ(mgr.GetFaceFlags(), uint32_t(kZuFaceSuperscript));
    ASSERT_TRUE(mgr.ToggleFaceBit(6));
    EXPECT_EQ(mgr.GetFaceFlags(), uint32_t(kZuFaceSubscript)) << "subscript clears superscript";
    ASSERT_TRUE(mgr.SetFaceFlags(kZuFaceSubscript | kZuFaceOutline | kZuFaceBold | kZuFaceWordUnderline));
    EXPECT_EQ(mgr.GetFaceFlags(), uint32_t(kZuFaceSubscript | kZuFaceOutline | kZuFaceBold | kZuFaceWordUnderline));
    mgr.InvalidateFaceCache();
    EXPECT_EQ(mgr.GetFaceFlags(), uint32_t(kZuFaceSubscript | kZuFaceBold | kZuFaceUnderline))
        << "outline lives only in the cache; word underline is stored as underline";
    ustring style;
    ASSERT_TRUE(mgr.GetStringAttribute(kZuFontStyleAttr, style));
    EXPECT_EQ(style, u"Bold");
}

TEST_F(TextFacesTest, AFaceThatMatchesItsStyleCarriesNoOverride) {
    TextBuilder b(db_);
    InterfacePtr<ITextAttrPosition> superscript(static_cast<ITextAttrPosition*>(CreateObject(kZuPositionAttr, ITextAttrPosition::kIID)));
    superscript->Set(1);
    const UID sup = b.CharacterStyle("Sup", kInvalidUID, Attrs({InterfacePtr<IPMUnknown>(superscript, kIID_IUNKNOWN)}));
    K2AttributeSetMgr base(document_);
    base.SetStyle(b.DefaultParagraphStyle());
    K2AttributeSetMgr mgr(document_);
    mgr.SetStyle(sup);
    ASSERT_TRUE(mgr.SetPositionAttribute(kZuPositionAttr, 2));
    ASSERT_TRUE(mgr.SetFaceFlags(kZuFaceSuperscript, &base));
    EXPECT_FALSE(mgr.GetOverrides()->ContainsAttribute(kZuPositionAttr)) << "removed, not set";
    EXPECT_EQ(mgr.GetFaceFlags(&base), uint32_t(kZuFaceSuperscript));
    EXPECT_EQ(mgr.GetStyleFaceFlags(&base), uint32_t(kZuFaceSuperscript));
}

TEST_F(TextFacesTest, OpenTypeFeaturesOfASet) {
    K2AttributeSetMgr mgr(document_);
    ZuOpenTypeFeatureList list;
    ASSERT_TRUE(mgr.SetPositionAttribute(kZuPositionAttr, 1));
    EXPECT_FALSE(mgr.GetOpenTypeFeatures(list)) << "superscript has no feature";
    ASSERT_TRUE(mgr.SetPositionAttribute(kZuPositionAttr, 5));
    ASSERT_TRUE(mgr.SetInt32Attribute(kZuStylisticSetsAttr, 32));
    ASSERT_TRUE(mgr.GetOpenTypeFeatures(list));
    EXPECT_EQ(list.Find(kZuPositionAttr)->value, 5);
    EXPECT_EQ(list.Find(kZuStylisticSetsAttr)->value, 32);
    K2AttributeSetMgr other(document_);
    ASSERT_TRUE(other.SetOpenTypeFeatures(&list));
    ZuOpenTypeFeatureList back;
    ASSERT_TRUE(other.GetOpenTypeFeatures(back));
    EXPECT_EQ(back.Entries(), list.Entries());
    other.RemoveOpenTypeFeatures(nullptr);
    EXPECT_EQ(other.GetOverrides()->CountBosses(), 0);
    EXPECT_FALSE(other.SetOpenTypeFeatures(nullptr));
}

}  // namespace
