// The face word and OpenType features.
#include "framework/story/text_faces.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/document/font_faces.h"
#include "framework/document/zu_document.h"
#include "framework/story/attribute_sets.h"
#include "host/resources/fonts.h"
#include "tests/framework/story/story_fixture.h"

namespace {

// Packs four characters with the first in the highest byte: "ss03" becomes 0x73733033. The cast to
// uint8_t keeps a negative char from spreading sign bits over the other bytes. The text must hold
// at least four characters.
constexpr FourCharCode Code(const char* t) {
    return (FourCharCode(uint8_t(t[0])) << 24) | (FourCharCode(uint8_t(t[1])) << 16) | (FourCharCode(uint8_t(t[2])) << 8) |
           FourCharCode(uint8_t(t[3]));
}

// A stylistic set maps to one bit of a shared value, 1 << 3 = 8 for ss03, and switched off it
// gives the empty feature. A tag such as frac keeps its class when off and takes the value 0. An
// unknown tag gives the empty feature as well.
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
        // Copies exactly the four characters, without the terminator, because the text form takes
        // a length. Both forms must agree for each row.
        const std::u16string text(c.tag, c.tag + 4);
        EXPECT_EQ(ZuOpenTypeFeature::FromTagText(text.data(), text.size(), c.on), c.expected);
    }
    // Four characters and the terminating zero.
    char buffer[5];
    FourCharCodeToCString(Code("ss20"), buffer);
    EXPECT_STREQ(buffer, "ss20");
    EXPECT_EQ(ZuOpenTypeFeature::FromAttribute(kZuPositionAttr, 1), ZuOpenTypeFeature{}) << "superscript has no row";
    // The way back from attribute to feature works only for values that have a row of their own,
    // so a position of 1 gives the empty feature while this value is found.
    EXPECT_EQ(ZuOpenTypeFeature::FromAttribute(kZuCapitalizationAttr, 3), (ZuOpenTypeFeature{kZuCapitalizationAttr, 3}));
}

TEST(OpenTypeFeatureTest, StylisticSetsCountTheirTags) {
    ZuOpenTypeFeatureList list;
    // Features of the stylistic sets class are merged into one entry: ss01 gives 2, ss03 gives 8,
    // and the entry holds 2 | 8 = 10. Other code must not expect one entry per tag.
    list.Add(ZuOpenTypeFeature::FromTag(Code("ss01"), true));
    list.Add(ZuOpenTypeFeature::FromTag(Code("ss03"), true));
    // An empty feature is dropped, so the result of an unknown tag can be added without a check.
    list.Add({});
    ASSERT_EQ(list.Entries().size(), 1u);
    const ZuOpenTypeFeature sets = list.Entries()[0];
    EXPECT_EQ(sets.value, 10);
    EXPECT_EQ(sets.GetTagCount(), 2);
    // The index counts the set bits from the lowest, starting at 0. In 10 these are bits 1 and 3,
    // so index 1 is ss03 and index 2 is past the end, which gives 0.
    EXPECT_EQ(sets.GetTag(1), Code("ss03"));
    EXPECT_EQ(sets.GetTag(2), 0u);
    // Tags start at ss01, which is bit 1. The tag count is therefore only an upper bound for the
    // tags that GetTag can name, and callers must be ready for a 0.
    const ZuOpenTypeFeature bitZero{kZuStylisticSetsAttr, 1};
    EXPECT_EQ(bitZero.GetTagCount(), 1) << "counted, though no tag stands for it";
    EXPECT_EQ(bitZero.GetTag(0), 0u);
    EXPECT_EQ(ZuOpenTypeFeature{}.GetTagCount(), 0);
}

// The lists share the position with the same value, and each has one class of its own. That covers
// the three situations the operations treat differently: in both, only here, only in the other.
TEST(OpenTypeFeatureTest, ListsToggleRestrictAndDiff) {
    ZuOpenTypeFeatureList a;
    a.Add({ClassID(0x1B6D), 1});
    a.Add({kZuPositionAttr, 5});
    ZuOpenTypeFeatureList b;
    b.Add({kZuPositionAttr, 5});
    b.Add({kZuFigureStyleAttr, 2});
    ZuOpenTypeFeatureList toggled = a;
    // An entry with an equal value in the other list is set to 0 rather than removed, and the
    // other list's own class is added. That makes three entries from two and two.
    toggled.ToggleFrom(&b);
    ASSERT_EQ(toggled.Entries().size(), 3u);
    EXPECT_EQ(toggled.Find(kZuPositionAttr)->value, 0) << "an equal value turns off";
    EXPECT_EQ(toggled.Find(ClassID(0x1B6D))->value, 1) << "not in the other list";
    // Without another list, an entry that is still on is turned off.
    toggled.ToggleFrom(nullptr);
    EXPECT_EQ(toggled.Find(ClassID(0x1B6D))->value, 0);

    // Only classes of the other list stay. The position keeps its place, the class found only here
    // goes, and the figure style comes in with 0, so the result has an entry for each class of b.
    ZuOpenTypeFeatureList restricted = a;
    restricted.RestrictTo(b);
    ASSERT_EQ(restricted.Entries().size(), 2u);
    EXPECT_EQ(restricted.Find(ClassID(0x1B6D)), nullptr);
    EXPECT_EQ(restricted.Find(kZuFigureStyleAttr)->value, 0) << "added off";

    // The difference goes both ways: a class found only in the base also gets an entry, so that
    // applying the result can undo it.
    ZuOpenTypeFeatureList diff = a;
    diff.DiffAgainst(b);
    EXPECT_EQ(diff.Find(kZuPositionAttr), nullptr) << "the same in the base";
    EXPECT_NE(diff.Find(ClassID(0x1B6D)), nullptr);
    EXPECT_NE(diff.Find(kZuFigureStyleAttr), nullptr);
}

// The helpers build faces and names for the tests and turn faces into strings, so that a failed
// comparison prints the family and style instead of raw objects.
class TextFacesTest : public StoryFixture {
protected:
    // The document's family of a catalogue name, added when it lacks it.
    UID Family(const char* name) const { return document_->FindFontFamily(PMString(name), PMString(), 1); }
    static ZuFontFace Face(UID family, std::u16string_view style) {
        PMString name(style);
        // A style name is literal text from the font; without this PMString could treat it as a
        // key to translate.
        name.SetTranslatable(false);
        return {family, name};
    }
    static ZuSpecName SpecName(std::u16string_view text) {
        ZuSpecName name;
        name.Set(text.data(), text.size());
        return name;
    }
    static std::string U8(std::u16string_view text) { return PMString(text).GetUTF8String(); }
    // The set's own font style override, "-" for none.
    static std::string OwnStyle(const K2AttributeSetMgr& mgr) {
        // Only an override in the set itself is asked for, not what its style or a base gives. The
        // "-" keeps a missing override apart from one that holds an empty string.
        InterfacePtr<ITextAttrString> own(
            static_cast<ITextAttrString*>(mgr.QueryOwnAttribute(kZuFontStyleAttr, ITextAttrString::kIID)));
        return own ? own->Get().GetUTF8String() : "-";
    }
    // This hides the text functions of the same name inherited from the base fixtures, so inside
    // this class Text takes a face.
    static std::string Text(const ZuFontFace& face) {
        return std::to_string(face.family.Get()) + ":" + face.style.GetUTF8String();
    }
};

// Face flags come from a cache over several attributes. Each write is therefore read twice, once
// from the cache and once after InvalidateFaceCache, which shows what the attributes really hold.
TEST_F(TextFacesTest, FaceFlagsReadAndWriteTheirAttributes) {
    TextBuilder b(db_);
    K2AttributeSetMgr mgr(document_);
    mgr.SetStyle(b.DefaultParagraphStyle());
    EXPECT_EQ(mgr.GetFaceFlags(), 0u);
    ASSERT_TRUE(mgr.SetFaceBit(7));
    int32_t position = 0;
    ASSERT_TRUE(mgr.GetPositionAttribute(kZuPositionAttr, position));
    EXPECT_EQ(position, 1) << "superior is stored as superscript";
    // Without this the flags could come from the cache and would not show how the position of 1
    // reads back.
    mgr.InvalidateFaceCache();
    EXPECT_EQ(mgr.GetFaceFlags(), uint32_t(kZuFaceSuperscript));
    // Superscript and subscript share the single position attribute, so setting one necessarily
    // replaces the other.
    ASSERT_TRUE(mgr.ToggleFaceBit(6));
    EXPECT_EQ(mgr.GetFaceFlags(), uint32_t(kZuFaceSubscript)) << "subscript clears superscript";
    ASSERT_TRUE(mgr.SetFaceFlags(kZuFaceSubscript | kZuFaceOutline | kZuFaceBold | kZuFaceWordUnderline));
    // Read from the cache, the word comes back exactly as it was given, with the two flags that
    // the attributes can't hold.
    EXPECT_EQ(mgr.GetFaceFlags(), uint32_t(kZuFaceSubscript | kZuFaceOutline | kZuFaceBold | kZuFaceWordUnderline));
    mgr.InvalidateFaceCache();
    EXPECT_EQ(mgr.GetFaceFlags(), uint32_t(kZuFaceSubscript | kZuFaceBold | kZuFaceUnderline))
        << "outline lives only in the cache; word underline is stored as underline";
    // Bold has no attribute of its own: it is written as the name of a font style.
    ustring style;
    ASSERT_TRUE(mgr.GetStringAttribute(kZuFontStyleAttr, style));
    EXPECT_EQ(style, u"Bold");
}

// An override is kept only where the set must differ from its style. Here the style already gives
// superscript, so asking for it has to remove a conflicting override and not store a second
// superscript.
TEST_F(TextFacesTest, AFaceThatMatchesItsStyleCarriesNoOverride) {
    TextBuilder b(db_);
    InterfacePtr<ITextAttrPosition> superscript(static_cast<ITextAttrPosition*>(CreateObject(kZuPositionAttr, ITextAttrPosition::kIID)));
    superscript->Set(1);
    const UID sup = b.CharacterStyle("Sup", kInvalidUID, Attrs({InterfacePtr<IPMUnknown>(superscript, kIID_IUNKNOWN)}));
    K2AttributeSetMgr base(document_);
    base.SetStyle(b.DefaultParagraphStyle());
    K2AttributeSetMgr mgr(document_);
    mgr.SetStyle(sup);
    // A different position is set first so that there is an override to remove; otherwise the
    // check below would pass without any work done.
    ASSERT_TRUE(mgr.SetPositionAttribute(kZuPositionAttr, 2));
    ASSERT_TRUE(mgr.SetFaceFlags(kZuFaceSuperscript, &base));
    EXPECT_FALSE(mgr.GetOverrides()->ContainsAttribute(kZuPositionAttr)) << "removed, not set";
    EXPECT_EQ(mgr.GetFaceFlags(&base), uint32_t(kZuFaceSuperscript));
    // The flags of the style alone equal the flags of the whole set, which confirms that
    // superscript now comes from the style.
    EXPECT_EQ(mgr.GetStyleFaceFlags(&base), uint32_t(kZuFaceSuperscript));
}

// Features are collected from a set's attributes, copied to a second set and compared, so both
// directions have to agree on classes, values and order.
TEST_F(TextFacesTest, OpenTypeFeaturesOfASet) {
    K2AttributeSetMgr mgr(document_);
    ZuOpenTypeFeatureList list;
    ASSERT_TRUE(mgr.SetPositionAttribute(kZuPositionAttr, 1));
    EXPECT_FALSE(mgr.GetOpenTypeFeatures(list)) << "superscript has no feature";
    ASSERT_TRUE(mgr.SetPositionAttribute(kZuPositionAttr, 5));
    // 32 is 1 << 5, the bit of ss05.
    ASSERT_TRUE(mgr.SetInt32Attribute(kZuStylisticSetsAttr, 32));
    ASSERT_TRUE(mgr.GetOpenTypeFeatures(list));
    EXPECT_EQ(list.Find(kZuPositionAttr)->value, 5);
    EXPECT_EQ(list.Find(kZuStylisticSetsAttr)->value, 32);
    K2AttributeSetMgr other(document_);
    ASSERT_TRUE(other.SetOpenTypeFeatures(&list));
    ZuOpenTypeFeatureList back;
    ASSERT_TRUE(other.GetOpenTypeFeatures(back));
    EXPECT_EQ(back.Entries(), list.Entries());
    // A null list here means that the features of all classes go, while a null list given to
    // SetOpenTypeFeatures below is refused.
    other.RemoveOpenTypeFeatures(nullptr);
    EXPECT_EQ(other.GetOverrides()->CountBosses(), 0);
    EXPECT_FALSE(other.SetOpenTypeFeatures(nullptr));
}

// A family is found by its whole name, and one spelled in Greek leads to the same family as its
// Latin name. "Serif" finds nothing, although "Serif Pro" begins with it.
TEST_F(TextFacesTest, FontFamiliesByName) {
    const struct {
        std::u16string_view name;
        const char* family;  // null: none found
    } cases[] = {
        {u"Serif Pro", "Serif Pro"}, {u"Sans", "Sans"},         {u"Old Roman", "Old Roman"}, {u"Humanist", "Humanist"},
        {u"Poster", "Poster"},       {u"Zeta", "Zeta"},         {u"Ζήτα", "Zeta"},           {u"Nothing", nullptr},
        {u"Serif", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.name));
        K2AttributeSetMgr mgr(document_);
        // A complete font is cached first so that its clearing can be seen, which is expected even
        // when the name finds no family.
        mgr.CacheFont(Face(Family("Serif Pro"), u"Bold"));
        EXPECT_EQ(mgr.SetFontFamilyByName(kZuFontFamilyAttr, SpecName(c.name)), c.family != nullptr);
        EXPECT_EQ(mgr.GetLastError(), kZuAttrNoError) << "no family is no error";
        UID family = kInvalidUID;
        // When nothing was found no family override may be left behind, so reading the attribute
        // fails too.
        EXPECT_EQ(mgr.GetUIDAttribute(kZuFontFamilyAttr, family), c.family != nullptr);
        // The rows without a family hold a null pointer, which must not reach Family.
        if (c.family != nullptr) {
            EXPECT_EQ(family, Family(c.family));
        }
        EXPECT_EQ(Text(mgr.GetCachedFont()), Text(ZuFontFace{})) << "the cached font is cleared";
    }
    K2AttributeSetMgr mgr(document_);
    mgr.CacheFont(Face(Family("Serif Pro"), u"Bold"));
    // Unlike an unknown name, a missing one is an error and is refused before the cached font is
    // touched.
    EXPECT_FALSE(mgr.SetFontFamilyByName(kZuFontFamilyAttr, SpecName(u"")));
    EXPECT_EQ(mgr.GetLastError(), kZuAttrMissingArgument);
    EXPECT_EQ(Text(mgr.GetCachedFont()), Text(Face(Family("Serif Pro"), u"Bold"))) << "an empty name changes nothing";
    EXPECT_EQ(mgr.GetOverrides()->CountBosses(), 0);
}

// A font needs both a family and a style name. Each half is taken from the set, then from its
// style, then from the base, so a set with only a family can still have a font once a base is
// given.
TEST_F(TextFacesTest, TheFontOfASetAndItsCachedFont) {
    TextBuilder b(db_);
    const UID serif = Family("Serif Pro");
    K2AttributeSetMgr bare(document_);
    EXPECT_EQ(bare.GetFont().family, kInvalidUID) << "no family";
    EXPECT_EQ(bare.GetCachedFont().family, kInvalidUID);

    K2AttributeSetMgr base(document_);
    base.SetStyle(b.DefaultParagraphStyle());
    EXPECT_EQ(Text(base.GetFont()), Text(Face(serif, u"Regular")));
    EXPECT_EQ(Text(bare.GetFont(&base)), Text(Face(serif, u"Regular"))) << "the base stands in";

    // The family spells the style name its own way; the cached plain face is its regular face.
    ASSERT_TRUE(base.SetFontStyleName(u"bold  italic"));
    EXPECT_EQ(Text(base.GetFont()), Text(Face(serif, u"Bold Italic")));
    EXPECT_EQ(Text(base.GetCachedFont()), Text(Face(serif, u"Regular")));
    // A family without a style name is no font.
    K2AttributeSetMgr familyOnly(document_);
    ASSERT_TRUE(familyOnly.SetUIDAttribute(kZuFontFamilyAttr, serif));
    EXPECT_EQ(familyOnly.GetFont().family, kInvalidUID);
    // The family comes from the set itself and the style name from the base, whose override is
    // bold italic by now.
    EXPECT_EQ(Text(familyOnly.GetFont(&base)), Text(Face(serif, u"Bold Italic")));

    // A complete cached font is answered as it is; an incomplete one is not.
    base.CacheFont(Face(serif, u"Semibold"));
    EXPECT_EQ(Text(base.GetCachedFont()), Text(Face(serif, u"Semibold")));
    // One half of the face is missing here and the other half two lines down. Either gap makes the
    // cached font unusable, and the plain face is worked out again.
    base.CacheFont(Face(serif, u""));
    EXPECT_EQ(Text(base.GetCachedFont()), Text(Face(serif, u"Regular")));
    base.CacheFont(Face(kInvalidUID, u"Semibold"));
    EXPECT_EQ(Text(base.GetCachedFont()), Text(Face(serif, u"Regular")));

    // Without a font style of its own (or a style's), the base's bold and italic stay.
    EXPECT_EQ(bare.GetFaceFlags(&base) & 0x3u, 0x3u);
    // Bits 1 and 2 of the word are bold and italic, so the mask 0x3 compares just these. The set's
    // own family does not stop the base's style name from deciding them.
    EXPECT_EQ(familyOnly.GetFaceFlags(&base) & 0x3u, 0x3u);
}

// Each row starts from a family's plain face, sets the bold and italic bits and checks the style
// name written. The name follows the family: italic is "Book Italic" for Humanist and "Book
// Oblique" for Sans.
TEST_F(TextFacesTest, FaceWordsWriteTheFamilysStyleNames) {
    TextBuilder b(db_);
    const struct {
        const char* family;
        const char16_t* plain;
        uint32_t bits;
        const char* own;  // the font style override written, "-" for none
        // A family without a matching face still gets the generic name, such as "Bold" for Old
        // Roman, but SetFaceFlags then answers false. A false result therefore doesn't mean that
        // nothing was written.
        bool real;        // the family has a face for the bits
    } cases[] = {
        {"Serif Pro", u"Regular", 0, "-", true},          {"Serif Pro", u"Regular", 1, "Bold", true},
        {"Serif Pro", u"Regular", 2, "Italic", true},     {"Serif Pro", u"Regular", 3, "Bold Italic", true},
        {"Humanist", u"Book", 0, "-", true},              {"Humanist", u"Book", 1, "Bold", true},
        {"Humanist", u"Book", 2, "Book Italic", true},    {"Humanist", u"Book", 3, "Bold Italic", true},
        {"Old Roman", u"Roman", 0, "-", true},            {"Old Roman", u"Roman", 1, "Bold", false},
        {"Old Roman", u"Roman", 2, "Italic", false},      {"Old Roman", u"Roman", 3, "Bold Italic", false},
        {"Zeta", u"Regular", 1, "Bold", true},            {"Zeta", u"Regular", 2, "Italic", false},
        {"Poster", u"Regular", 1, "Bold", true},          {"Poster", u"Regular", 2, "Italic", false},
        {"Sans", u"Book", 1, "Bold", true},               {"Sans", u"Book", 2, "Book Oblique", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.bits));
        K2AttributeSetMgr mgr(document_);
        mgr.SetStyle(b.DefaultParagraphStyle());
        ASSERT_TRUE(mgr.SetFontFaceRef(Face(Family(c.family), c.plain)));
        // The paragraph style's regular name stands for the plain face of any family in the table,
        // even where that is called "Book" or "Roman", so no override is needed.
        EXPECT_EQ(OwnStyle(mgr), "-") << "the plain face matches the style's regular name";
        EXPECT_EQ(mgr.SetFaceFlags(c.bits), c.real);
        EXPECT_EQ(OwnStyle(mgr), c.own);
        // Drops the cached word so that the bits have to be worked out from the name just written,
        // including names for which the family has no face.
        mgr.InvalidateFaceCache();
        EXPECT_EQ(mgr.GetFaceFlags() & 0x3u, c.bits) << "read back from the style name";
    }
}

// SetFontFace takes the face of the font it is given, whereas SetFontFaceRef takes the family and
// fits the style name to the bold and italic already in effect.
TEST_F(TextFacesTest, SettingAFontKeepsOrTakesItsFace) {
    TextBuilder b(db_);
    const UID humanist = Family("Humanist");
    K2AttributeSetMgr mgr(document_);
    mgr.SetStyle(b.DefaultParagraphStyle());
    // 20 is the number of characters in the name.
    IFontFace* font = QueryFontByName(u"Humanist Bold Italic", 20, document_);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(mgr.SetFontFace(font));
    // The query gave the test a reference of its own. The set has stored family and style as
    // attributes by now, so the font can go.
    font->Release();
    EXPECT_EQ(Text(mgr.GetFont()), Text(Face(humanist, u"Bold Italic")));
    EXPECT_EQ(OwnStyle(mgr), "Bold Italic");
    EXPECT_EQ(mgr.GetFaceFlags() & 0x3u, 0x3u);

    // A new face keeps the bold and italic in effect.
    const UID serif = Family("Serif Pro");
    EXPECT_TRUE(mgr.SetFontFaceRef(Face(serif, u"Regular")));
    // "Regular" was asked for, but both bits were set, so the new family's face for them is
    // chosen.
    EXPECT_EQ(Text(mgr.GetFont()), Text(Face(serif, u"Bold Italic")));
    mgr.InvalidateFaceCache();
    EXPECT_EQ(mgr.GetFaceFlags() & 0x3u, 0x3u);

    // An own override spelled otherwise but naming the wanted face stays as it is.
    K2AttributeSetMgr spelled(document_);
    spelled.SetStyle(b.DefaultParagraphStyle());
    ASSERT_TRUE(spelled.SetFontStyleName(u"bold"));
    EXPECT_EQ(spelled.GetFaceFlags() & 0x3u, 0x1u);
    // "bold" and the family's "Bold" name the same face, so the override is left alone instead of
    // being rewritten with the other spelling.
    EXPECT_TRUE(spelled.ApplyFaceStyleName(nullptr, true));
    EXPECT_EQ(OwnStyle(spelled), "bold");
    // Back to plain: the override goes, since the style already gives the regular face.
    EXPECT_TRUE(spelled.SetFaceFlags(0));
    EXPECT_EQ(OwnStyle(spelled), "-");

    // No font: the family and style overrides go.
    EXPECT_TRUE(mgr.SetFontFace(nullptr));
    EXPECT_FALSE(mgr.GetOverrides()->ContainsAttribute(kZuFontFamilyAttr));
    EXPECT_EQ(Text(mgr.GetFont()), Text(Face(serif, u"Regular")));

    // Without a document there is no face to name.
    K2AttributeSetMgr detached(nullptr);
    EXPECT_FALSE(detached.ApplyFaceStyleName(nullptr, true));
}

}  // namespace
