// The attributes' tagged-text interface and the registry of attribute classes: every tag the
// host names, its values read and written back byte for byte (UTF-8, escaped for a tag when
// asked), the results of values out of range, malformed or naming what the document lacks,
// and the registry's walk over the classes.
#include "host/text/attribute_tagged_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/core/pm_stream.h"
#include "host/testing/resource_builder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// Drives text attributes through ITaggedTextAttribute: a value is parsed into an attribute object,
// written to a memory stream and compared with the expected text. The first test runs a table of
// classes and values, the second covers escaping, and the third walks the registry that lists the
// classes. Parsing and writing both take the document, because fonts, languages and colors are
// looked up there by name. Attribute images, compared before and after, show whether a parse
// changed the object.
class AttributeTaggedTextTest : public TextFixture {
protected:
    // Makes a fresh attribute object on each call, so no value carries over from one case to the
    // next. The pointer is null for a class without the tagged-text interface, which the registry
    // test relies on.
    static InterfacePtr<ITaggedTextAttribute> Attribute(ClassID cls) {
        return InterfacePtr<ITaggedTextAttribute>(
            static_cast<ITaggedTextAttribute*>(CreateObject(cls, ITaggedTextAttribute::kIID)));
    }
    // The value as written, or "(none)" when it cannot be.
    std::string Written(const ITaggedTextAttribute* attribute, bool escaped) const {
        InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamWrite());
        if (!attribute->WriteValue(stream, escaped, db_)) return "(none)";
        return StreamUtil::GetMemoryStreamBytes(stream);
    }
};

TEST_F(AttributeTaggedTextTest, ValuesReadAndWriteBackAsTheGuideWritesThem) {
    // Gives the document the color that one cColor row names. The bytes C3 BC and E2 82 AC are two
    // characters in UTF-8, so the row also covers names outside ASCII; without this swatch it
    // would end in kNoSuchColor.
    ResourceBuilder(db_).AddProcessSwatch("Gr\xC3\xBCn \xE2\x82\xAC", kPMCsCalCMYK, {0.5, 0, 1, 0});
    using R = ITaggedTextAttribute::ParseResult;
    struct Case {
        ClassID cls;
        const char* longName;
        const char* shortName;
        const char* value;   // as a tag holds it, without escapes (UTF-8 here)
        // The outcome expected of ParseValue; with anything but kParsed the case stops after
        // checking that the attribute is unchanged.
        int32_t result;
        // Set only where writing normalizes the value, so that the text written differs from the
        // text read.
        const char* written; // null: as given
    };
    // A tab ruler is a run of stops, each with four comma-separated fields and closed by a
    // semicolon; a backslash makes a comma or semicolon part of a field. So "72.5,Char,\,,..;" has
    // a comma as its third field and ".." as its fourth. The row with stops at 90 and 18 is
    // written back with 18 first and with the final semicolon its input lacked, while "36,Left" is
    // malformed for want of its last two fields.
    const Case cases[] = {
        {kTextAttrPointSizeBoss, "cSize", "cs", "9.5", R::kParsed, nullptr},
        {kTextAttrPointSizeBoss, "cSize", "cs", "0.05", R::kBelowRange, nullptr},
        {kTextAttrPointSizeBoss, "cSize", "cs", "2000", R::kAboveRange, nullptr},
        {kTextAttrPointSizeBoss, "cSize", "cs", "12pt", R::kMalformed, nullptr},
        {kTextAttrPointSizeBoss, "cSize", "cs", "", R::kMalformed, nullptr},
        {kTextAttrPointSizeBoss, "cSize", "cs", "inf", R::kMalformed, nullptr},
        {kTextAttrLeadingBoss, "cLeading", "cl", "14.4", R::kParsed, nullptr},
        {kTextAttrLeadingBoss, "cLeading", "cl", "-1", R::kParsed, nullptr},
        {kTextAttrFontFamilyBoss, "cFont", "cf", "Serif Pro", R::kParsed, nullptr},
        {kTextAttrFontStyleBoss, "cTypeface", "ct", "Bold Italic", R::kParsed, nullptr},
        {kTextAttrTrackingBoss, "cTracking", "ctk", "100", R::kParsed, nullptr},
        {kTextAttrTrackingBoss, "cTracking", "ctk", "-12.5", R::kParsed, nullptr},
        {kTextAttrTrackingBoss, "cTracking", "ctk", "-5001", R::kBelowRange, nullptr},
        {kTextAttrTrackingBoss, "cTracking", "ctk", "100000000000", R::kParsed, nullptr},
        {kTextAttrKerningBoss, "cKerning", "ckrn", "20", R::kParsed, nullptr},
        {kTextAttrUnderlineBoss, "cUnderline", "cu", "1", R::kParsed, nullptr},
        {kTextAttrUnderlineBoss, "cUnderline", "cu", "2", R::kMalformed, nullptr},
        {kTextAttrStrikethroughBoss, "cStrikethru", "cst", "0", R::kParsed, nullptr},
        {kTextAttrCapitalizationBoss, "cCase", "ccase", "Small Caps", R::kParsed, nullptr},
        {kTextAttrCapitalizationBoss, "cCase", "ccase", "small caps", R::kMalformed, nullptr},
        {kTextAttrPositionBoss, "cPosition", "cp", "Subscript", R::kParsed, nullptr},
        {kTextAttrLanguageBoss, "cLanguage", "clang", "English: USA", R::kParsed, nullptr},
        {kTextAttrLanguageBoss, "cLanguage", "clang", "Klingon", R::kNoSuchLanguage, nullptr},
        {kTextAttrFontFamilyBoss, "cFont", "cf", "No Such Family", R::kNoSuchFont, nullptr},
        {kTextAttrHorizontalScaleBoss, "cHorizontalScale", "chs", "1.5", R::kParsed, nullptr},
        {kTextAttrHorizontalScaleBoss, "cHorizontalScale", "chs", "20", R::kAboveRange, nullptr},
        {kTextAttrVerticalScaleBoss, "cVerticalScale", "cvs", "0.5", R::kParsed, nullptr},
        {kTextAttrFillColorBoss, "cColor", "ccolor", "C=100 M=0 Y=0 K=0", R::kParsed, nullptr},
        {kTextAttrFillColorBoss, "cColor", "ccolor", "Gr\xC3\xBCn \xE2\x82\xAC", R::kParsed, nullptr},
        {kTextAttrFillColorBoss, "cColor", "ccolor", "No Such", R::kNoSuchColor, nullptr},
        {kTextAttrAlignmentBoss, "pTextAlignment", "pta", "Center", R::kParsed, nullptr},
        {kTextAttrAlignmentBoss, "pTextAlignment", "pta", "JustifyFull", R::kParsed, nullptr},
        {kTextAttrAlignmentBoss, "pTextAlignment", "pta", "Middle", R::kMalformed, nullptr},
        {kTextAttrTabStopsBoss, "pTabRuler", "ptr", "36,Left,.,;72.5,Char,\\,,..;", R::kParsed, nullptr},
        {kTextAttrTabStopsBoss, "pTabRuler", "ptr", "90,Right,.,\\;x;18,Center,.,", R::kParsed,
         "18,Center,.,;90,Right,.,\\;x;"},
        {kTextAttrTabStopsBoss, "pTabRuler", "ptr", "36,Left", R::kMalformed, nullptr},
        {kTextAttrTabStopsBoss, "pTabRuler", "ptr", "-1,Left,.,;", R::kBelowRange, nullptr},
        {kTextAttrStartPositionBoss, "pBreakBefore", "pbb", "Page", R::kParsed, nullptr},
        {kTextAttrFigureStyleBoss, "cOTFFigureStyle", "cotfs", "Tabular Oldstyle", R::kParsed, nullptr},
        {kTextAttrPositionalFormBoss, "cOTFPositionalForm", "cotfpf", "Final", R::kParsed, nullptr},
        {kTextAttrOrdinalBoss, "cOTFOrdinal", "cotfo", "1", R::kParsed, nullptr},
        {kTextAttrFractionBoss, "cOTFFractions", "cotff", "1", R::kParsed, nullptr},
        {kTextAttrDiscretionaryLigaturesBoss, "cOTFDiscLig", "cotfdl", "1", R::kParsed, nullptr},
        {kTextAttrTitlingBoss, "cOTFTitling", "cotft", "0", R::kParsed, nullptr},
        {kTextAttrStylisticAlternateBoss, "cOTFStylisticAlternates", "cotfsa", "1", R::kParsed, nullptr},
        {kTextAttrStylisticAlternateBoss, "cOTFStylisticAlternates", "cotfsa", "70000", R::kAboveRange, nullptr},
        {kTextAttrMarkPositioningBoss, "cOTFMark", "cotfm", "1", R::kParsed, nullptr},
        {kTextAttrLocalizedFormsBoss, "cOTFLocale", "cotfl", "0", R::kParsed, nullptr},
        {kTextAttrSlashedZeroBoss, "cOTFSlashedZero", "cotfsz", "1", R::kParsed, nullptr},
        {kTextAttrStylisticSetsBoss, "cOTFStylisticSets", "cotfss", "5", R::kParsed, nullptr},
        {kTextAttrStylisticSetsBoss, "cOTFStylisticSets", "cotfss", "five", R::kMalformed, nullptr},
        {kTextAttrHistoricalFormsBoss, "cOTFHistorical", "cotfh", "1", R::kParsed, nullptr},
        {kTextAttrContextualAlternatesBoss, "cOTFContextAlt", "cotfca", "1", R::kParsed, nullptr},
        {kTextAttrSwashBoss, "cOTFSwash", "cotfsw", "1", R::kParsed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.longName << ":" << c.value);
        InterfacePtr<ITaggedTextAttribute> attribute = Attribute(c.cls);
        ASSERT_TRUE(attribute);
        EXPECT_EQ(attribute->GetLongTagName().GetUTF8String(), c.longName);
        EXPECT_EQ(attribute->GetShortTagName().GetUTF8String(), c.shortName);
        // Taken before parsing, as the reference for refused values: a parse that fails must not
        // leave the object half changed.
        const std::string before = AttributeImageOf(attribute);
        EXPECT_EQ(attribute->ParseValue(PMString(c.value), db_), c.result);
        if (c.result != R::kParsed) {
            EXPECT_EQ(AttributeImageOf(attribute), before) << "a refused value changes nothing";
            continue;
        }
        // Compared as text, so the form of a number matters too: 100000000000 must come back digit
        // for digit, not with an exponent, and 9.5 without added zeros.
        EXPECT_EQ(Written(attribute, false), c.written != nullptr ? c.written : c.value);
        // Read back, the written value gives the same attribute.
        InterfacePtr<ITaggedTextAttribute> again = Attribute(c.cls);
        // The round trip uses the unescaped form because ParseValue expects a value whose tag
        // escapes are already removed.
        InterfacePtr<IPMStream> unescaped(StreamUtil::CreateMemoryStreamWrite());
        ASSERT_TRUE(attribute->WriteValue(unescaped, false, db_));
        EXPECT_EQ(again->ParseValue(PMString(StreamUtil::GetMemoryStreamBytes(unescaped).c_str()), db_), R::kParsed);
        // Comparing images catches a loss that the text alone could hide, since the second object
        // was filled only from what the first one wrote.
        EXPECT_EQ(AttributeImageOf(again), AttributeImageOf(attribute));
    }
}

TEST_F(AttributeTaggedTextTest, EscapedValuesCanStandInATag) {
    InterfacePtr<ITaggedTextAttribute> face = Attribute(kTextAttrFontStyleBoss);
    ASSERT_EQ(face->ParseValue(PMString(u"A<B>\\C \u00E9"), db_), ITaggedTextAttribute::kParsed);
    // Escaping puts a backslash before <, > and the backslash itself, so A<B>\C becomes A\<B\>\\C.
    // The accented letter is not escaped: it is written as its two UTF-8 bytes, C3 A9, in both
    // forms.
    EXPECT_EQ(Written(face, true), "A\\<B\\>\\\\C \xC3\xA9");
    EXPECT_EQ(Written(face, false), "A<B>\\C \xC3\xA9");

    // A UID that names nothing cannot be written.
    InterfacePtr<ITaggedTextAttribute> color = Attribute(kTextAttrFillColorBoss);
    EXPECT_EQ(Written(color, false), "(none)");
    EXPECT_FALSE(color->WriteValue(nullptr, false, db_));
}

TEST_F(AttributeTaggedTextTest, TheRegistryListsEveryClassAndItsTaggedTextInterface) {
    InterfacePtr<ITextAttributeRegistry> registry(Utils<ITextAttributeRegistry>());
    ASSERT_TRUE(registry);
    const auto& rows = TextAttributeRows();
    // The registry must list the classes in the order of TextAttributeRows, since the loop below
    // matches the two by index.
    ASSERT_EQ(registry->CountAttributes(), static_cast<int32_t>(rows.size()));
    std::set<std::string> names;
    int32_t tagged = 0;
    for (int32_t n = 0; n < registry->CountAttributes(); ++n) {
        SCOPED_TRACE(rows[static_cast<std::size_t>(n)].name);
        EXPECT_EQ(registry->GetNthAttributeClass(n), rows[static_cast<std::size_t>(n)].cls);
        InterfacePtr<ITaggedTextAttribute> attribute(registry->QueryNthTaggedTextAttribute(n));
        // A null result is normal here: some registered classes have no tag, and they are left out
        // of the count.
        if (!attribute) continue;
        ++tagged;
        // Long and short names go into one set, and insert reports false for a name already there.
        // A long name therefore may not equal any short name either, including that of its own
        // class.
        EXPECT_TRUE(names.insert(attribute->GetLongTagName().GetUTF8String()).second) << "long names are unique";
        EXPECT_TRUE(names.insert(attribute->GetShortTagName().GetUTF8String()).second) << "short names are unique";
    }
    // The same number of classes as the table in the first test covers. A class that gains a tag
    // changes this count, and needs a row there to have its values checked.
    EXPECT_EQ(tagged, 31);
    // Valid indexes run from 0 to CountAttributes() - 1. The nearest index on either side gives
    // kInvalidClass, and a query at the upper end gives null.
    EXPECT_EQ(registry->GetNthAttributeClass(-1), kInvalidClass);
    EXPECT_EQ(registry->GetNthAttributeClass(registry->CountAttributes()), kInvalidClass);
    EXPECT_EQ(registry->QueryNthTaggedTextAttribute(registry->CountAttributes()), nullptr);
    // Classes no tag names have no interface.
    EXPECT_FALSE(Attribute(kTextAttrKerningMethodBoss));
    EXPECT_FALSE(Attribute(kTextAttrItalicFormsBoss));
}

}  // namespace
