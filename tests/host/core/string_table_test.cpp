// String tables, parameter replacement and string lists.
#include "host/core/string_table.h"

#include <gtest/gtest.h>

#include "host/testing/resource_builder.h"
#include "tests/host/core/model_fixture.h"

namespace {

// Exercises text look-up with the model plug-in's resources, which SetUp loads before each test. A
// PMString starts out as a key. Translate swaps it for its text and clears the translatable flag,
// and ReplaceStringParameters does the same before it fills in the numbered parameters. String
// lists are read from the plug-in's module directly, without the key index. Tests that restart the
// host check that its tables follow the plug-ins loaded at the time.
class StringTableTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        LoadModel();
    }
};

TEST_F(StringTableTest, TranslateReplacesAKeyByItsTextOnce) {
    PMString key("7E4cSetData");
    EXPECT_TRUE(key.Translate());
    EXPECT_EQ(key.GetUTF8String(), "Set Test Data");
    EXPECT_FALSE(key.IsTranslatable());
    // The flag is off after the first success, so the text itself is never taken for a key.
    EXPECT_FALSE(key.Translate());

    PMString unknown("7E4cNoSuchKey");
    EXPECT_FALSE(unknown.Translate());
    EXPECT_EQ(unknown.GetUTF8String(), "7E4cNoSuchKey");
    // A miss leaves the key and its flag alone, so the same string can still be translated later.
    EXPECT_TRUE(unknown.IsTranslatable());

    PMString literal("7E4cSetData");
    literal.SetTranslatable(false);
    EXPECT_FALSE(literal.Translate());
    EXPECT_EQ(literal.GetUTF8String(), "7E4cSetData");

    // The plug-in's table goes with the plug-in.
    RestartHost();
    PMString gone("7E4cSetData");
    EXPECT_FALSE(gone.Translate());
}

TEST_F(StringTableTest, APlugInThatBringsOnlyStringsIsFoundAfterAnEarlierLookUp) {
    PMString before("7E9Greeting");
    EXPECT_FALSE(before.Translate());  // the index is built without it
    TranslationPlugIn strings(PluginID(0x7E902), {{"7E9Greeting", "Grüezi"}});
    // Loading has to bring the index up to date. If the earlier miss were kept, the key would stay
    // unknown although its table is now there.
    ASSERT_EQ(LoadLinkedPlugin(&strings).state, PluginState::kLoaded);
    PMString after("7E9Greeting");
    EXPECT_TRUE(after.Translate());
    EXPECT_EQ(after.GetUTF8String(), "Grüezi");
    RestartHost();  // the host lets the plug-in go before it does
}

TEST_F(StringTableTest, ReplaceStringParameters) {
    struct Case {
        PMString text;
        std::vector<PMString> params;
        const char* expected;
    };
    // With the flag off, the text is used as it stands and its parameters are still replaced.
    PMString literal("^1 and ^2 of ^9");
    literal.SetTranslatable(false);
    // Parameters count from 1, and a number without a value stays in the text. "^0^^1^" with "x"
    // is read as ^0, a lone ^, ^1 and a lone ^; only ^1 is replaced, which gives "^0^x^".
    const Case cases[] = {
        {PMString("7E4sGreeting"), {"Ann", "Bo"}, "Hello Ann, this is Bo."},
        {PMString("7E4sGreeting"), {"Ann"}, "Hello Ann, this is ^2."},
        {PMString("7E4sGreeting"), {"^2", "x"}, "Hello ^2, this is x."},  // no second pass
        {literal, {"a", "b"}, "a and b of ^9"},
        {PMString("^0^^1^"), {"x"}, "^0^x^"},
        {PMString(""), {"x"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The replacement is done in place, so it works on a copy of the constant case.
        PMString text = c.text;
        StringUtils::ReplaceStringParameters(&text, c.params);
        EXPECT_EQ(text.GetUTF8String(), c.expected);
        EXPECT_FALSE(text.IsTranslatable());
    }
    PMString task("7E4sGreeting");
    StringUtils::ReplaceStringParameters(&task, "you", PMString("me"));
    EXPECT_EQ(task.GetUTF8String(), "Hello you, this is me.");
}

TEST_F(StringTableTest, StringListEntriesByIndexFromWindows1252) {
    const PluginRecord* rec = host().Plugins().Find(kModelPluginID);
    ASSERT_NE(rec, nullptr);
    struct Case {
        int32_t list;
        int32_t index;
        bool found;
        std::u16string text;
    };
    // Entries count from 1. Entry 3 exists and is empty, while 5 is past the end. Both give an
    // empty text, so only the return value tells them apart.
    const Case cases[] = {
        {29600, 1, true, u"first"},
        {29600, 2, true, u"caf\u00E9 \u20AC"},
        {29600, 3, true, u""},
        {29600, 4, true, u"last"},
        {29600, 5, false, u""},
        {29600, 0, false, u""},
        {29600, -1, false, u""},
        {29601, 1, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Starts with old text to show that a miss clears the output and does not leave it as it
        // was.
        std::u16string text = u"old";
        EXPECT_EQ(GetStringListEntry(rec->module, c.list, c.index, &text), c.found);
        EXPECT_EQ(text, c.text);
    }
    // 0x81 and 0x8D have no character in Windows-1252 and keep their numbers as code points, so
    // decoding does not fail on them.
    EXPECT_EQ(DecodeWindows1252("\x80\x81\x8D\x9F\xFF"), u"\u20AC\u0081\u008D\u0178\u00FF");
}

}  // namespace
