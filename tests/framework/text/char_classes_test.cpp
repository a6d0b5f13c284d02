// Character classes, case mapping and the locale's number separators.
#include "framework/text/char_classes.h"

#include <gtest/gtest.h>

#include "host/core/locale_separators.h"

namespace {

TEST(CharClassesTest, Classes) {
    struct Case {
        int32_t codePoint;
        bool letter, ignored, dash, punctuation, whiteSpace;
    };
    const Case cases[] = {
        {'A', true, false, false, false, false},
        {'z', true, false, false, false, false},
        {0x00E9, true, false, false, false, false},   // é
        {0x4E2D, true, false, false, false, false},   // a CJK ideograph
        {'1', false, false, false, false, false},
        {'_', false, false, false, true, false},
        {'-', false, false, true, true, false},
        {'+', false, false, false, false, false},     // a math symbol, not punctuation
        {0x201C, false, false, false, true, false},   // left double quotation mark
        {0x2012, false, false, true, true, false},    // figure dash
        {0x2015, false, false, true, true, false},    // horizontal bar
        {0x2010, false, false, false, true, false},   // hyphen: punctuation, no dash here
        {0x2212, false, false, false, false, false},  // minus sign
        {0x00, false, true, false, false, false},
        {'\t', false, true, false, false, true},
        {'\n', false, true, false, false, true},
        {0x0B, false, true, false, false, true},
        {0x0C, false, true, false, false, false},     // form feed: not white space below 127
        {'\r', false, true, false, false, true},
        {0x1F, false, true, false, false, false},
        {' ', false, false, false, false, true},
        {0x7F, false, true, false, false, false},
        {0x0085, false, false, false, false, true},   // next line: a control the host does not ignore
        {0x00A0, false, false, false, false, true},   // no-break space
        {0x00AD, false, true, false, false, false},   // soft hyphen
        {0x200B, false, true, false, false, false},   // zero width space
        {0x200D, false, true, false, false, false},   // zero width joiner
        {0x2028, false, false, false, false, true},   // line separator
        {0x3000, false, false, false, false, true},   // ideographic space
        {0xFEFF, false, true, false, false, false},   // byte order mark
        {0xFDD0, false, true, false, false, false},   // a noncharacter
        {0x10FFFF, false, true, false, false, false}, // a noncharacter
        {0xE000, false, false, false, false, false},  // private use
        {0x1F600, false, false, false, false, false},
        {-1, false, false, false, false, false},
        {0x110000, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        EXPECT_EQ(UCharIsLetter(c.codePoint), c.letter);
        EXPECT_EQ(UCharIsIgnored(c.codePoint), c.ignored);
        EXPECT_EQ(UCharIsDash(c.codePoint), c.dash);
        EXPECT_EQ(UCharIsPunctuation(c.codePoint), c.punctuation);
        EXPECT_EQ(UCharIsWhiteSpace(c.codePoint), c.whiteSpace);
    }
}

TEST(CharClassesTest, CaseMapping) {
    struct Case {
        int32_t codePoint, lower, upper;
    };
    const Case cases[] = {
        {'A', 'a', 'A'},       {'a', 'a', 'A'},          {0x00C9, 0x00E9, 0x00C9},
        {0x00DF, 0x00DF, 0x00DF},  // ß has no single upper-case code point
        {0x0130, 'i', 0x0130}, {0x10400, 0x10428, 0x10400}, {'1', '1', '1'},
        {-1, -1, -1},          {0x110000, 0x110000, 0x110000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UCharToLower(c.codePoint), c.lower) << c.codePoint;
        EXPECT_EQ(UCharToUpper(c.codePoint), c.upper) << c.codePoint;
    }
}

TEST(CharClassesTest, LocaleNumberSeparators) {
    int32_t thousands = 0, decimal = 0, cents = 0;
    GetLocaleNumberSeparators(&thousands, &decimal, &cents);
    EXPECT_EQ(thousands, ',');
    EXPECT_EQ(decimal, '.');
    EXPECT_EQ(cents, 0x00A2);

    SetHostLocaleSeparators(u"\u00A0", u",");
    GetLocaleNumberSeparators(&thousands, &decimal, nullptr);
    EXPECT_EQ(thousands, 0x00A0);
    EXPECT_EQ(decimal, ',');

    // A locale that names no separator falls back to the defaults.
    SetHostLocaleSeparators(u"", u"");
    GetLocaleNumberSeparators(&thousands, &decimal, &cents);
    EXPECT_EQ(thousands, ',');
    EXPECT_EQ(decimal, '.');
    GetLocaleNumberSeparators(nullptr, nullptr, nullptr);
    SetHostLocaleSeparators(u",", u".");
}

}  // namespace
