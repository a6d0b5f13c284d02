// UnicodeClass: the kinds of ignorable characters and ICU's classes and case mappings.
#include "host/core/unicode_class.h"

#include <gtest/gtest.h>

#include "host/core/locale_separators.h"

namespace {

// Runs a table of code points through each ignore flag, then samples ICU's letter, punctuation,
// white-space and case answers, and last the host's locale separators. The character checks are
// independent of one another, but the separators are shared state that their test changes and puts
// back.
TEST(UnicodeClassTest, IgnoredCharacterKinds) {
    struct Case {
        UTF32TextChar c;
        bool controls, format, defaultIgnorable, noncharacter;
    };
    const Case cases[] = {
        {0x0007, true, false, false, false},   // bell
        {0x0085, true, false, false, false},   // next line
        {0x00AD, false, true, true, false},    // soft hyphen
        {0x200B, false, true, true, false},    // zero width space
        {0x0600, false, true, false, false},   // Arabic number sign: a visible format character
        {0x115F, false, false, true, false},   // Hangul choseong filler
        {0xFE0F, false, false, true, false},   // variation selector
        {0xFDD0, false, false, false, true},
        {0x1FFFE, false, false, false, true},
        {'a', false, false, false, false},
        {0x110000, false, false, false, false},
    };
    using namespace UnicodeClass;
    for (const Case& c : cases) {
        // The trace names the failing code point, since the six checks below look alike for every
        // row.
        SCOPED_TRACE(static_cast<uint32_t>(c.c));
        EXPECT_EQ(IsIgnoredCharacter(c.c, kIgnoreControls), c.controls);
        EXPECT_EQ(IsIgnoredCharacter(c.c, kIgnoreFormatCharacters), c.format);
        EXPECT_EQ(IsIgnoredCharacter(c.c, kIgnoreDefaultIgnorables), c.defaultIgnorable);
        EXPECT_EQ(IsIgnoredCharacter(c.c, kIgnoreNoncharacters), c.noncharacter);
        // The mask 12 joins the last two kinds: U+115F matches as a default ignorable, U+FDD0 as a
        // noncharacter, and U+0600 matches neither.
        EXPECT_EQ(IsIgnoredCharacter(c.c, 12), c.defaultIgnorable || c.noncharacter);
        EXPECT_FALSE(IsIgnoredCharacter(c.c, 0));
    }
}

TEST(UnicodeClassTest, ClassesAndCase) {
    EXPECT_TRUE(UnicodeClass::IsLetter(U'\u00DF'));
    EXPECT_FALSE(UnicodeClass::IsLetter(U'3'));
    EXPECT_TRUE(UnicodeClass::IsPunctuation(U'\u00BF'));
    EXPECT_FALSE(UnicodeClass::IsPunctuation(U'$'));
    EXPECT_TRUE(UnicodeClass::IsWhiteSpace(U'\f'));
    // The zero width space is a format character, so it is no white space despite its name.
    EXPECT_FALSE(UnicodeClass::IsWhiteSpace(U'\u200B'));
    EXPECT_EQ(UnicodeClass::ToLower(U'\u0399'), U'\u03B9');
    // The small digraph goes to the full capital U+01C4, not to the title-case form U+01C5.
    EXPECT_EQ(UnicodeClass::ToUpper(U'\u01C6'), U'\u01C4');
    // A value beyond Unicode's range comes back unchanged.
    EXPECT_EQ(UnicodeClass::ToUpper(0xFFFFFFFF), 0xFFFFFFFF);
}

TEST(LocaleSeparatorsTest, DefaultsAndSetting) {
    EXPECT_EQ(HostLocaleSeparators().thousands, u",");
    EXPECT_EQ(HostLocaleSeparators().decimal, u".");
    SetHostLocaleSeparators(u"\u202F", u",");
    EXPECT_EQ(HostLocaleSeparators().thousands, u"\u202F");
    EXPECT_EQ(HostLocaleSeparators().decimal, u",");
    // Puts the defaults back, as the first two checks would fail on a repeated run in the same
    // process.
    SetHostLocaleSeparators(u",", u".");
}

}  // namespace
