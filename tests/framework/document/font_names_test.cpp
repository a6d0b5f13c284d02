// The style words of font faces: normalised style names with their bits, composed style
// names, plain face names and weight or width words, as tables of cases; arbitrary UTF-16
// (lone surrogates, 10,000 units) is read within its bounds.
#include "framework/document/font_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string U8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

TEST(FontNamesTest, NormalizeStyleName) {
    struct Case {
        std::u16string name;
        std::u16string normalised;
        int32_t bits;
    };
    const Case cases[] = {
        // The six of the rules.
        {u"Bold Italic", u"", 3},
        {u"BoldItalic", u"", 3},
        {u"Condensed Bold", u"Cn", 1},
        {u"Semibold", u"Semibold", 0},  // words match case-sensitively
        {u"Regular", u"", 0},
        {u"Sans-BoldIt", u"Sans", 3},
        // "It" (and "Ita", "Ital") inside a word is no italic word.
        {u"Italian", u"Italian", 0},
        {u"Bold Italian", u"Italian", 1},
        {u"Sans-Bolder", u"SansBolder", 0},
        // A bare name counts a word only where it ends the name.
        {u"ItalicBold", u"Italic", 1},
        {u"RomanBold", u"Roman", 1},
        // Oblique is italic.
        {u"Oblique", u"", 2},
        {u"Book Oblique", u"", 2},
        // A regular word that ends the name ends the search for bold and italic.
        {u"Roman", u"", 0},
        {u"Thin", u"", 0},
        {u"Helvetica-Roman", u"Helvetica", 0},
        {u"Regular Italic", u"", 2},
        // Searches start after the first hyphen.
        {u"Bold-Italic", u"Bold", 2},
        {u"Italic Bold", u"", 3},
        {u"Semibold Italic", u"Semibold", 2},
        {u"Black Italic", u"", 3},
        // Width words shorten.
        {u"Sans Condensed", u"SansCn", 0},
        {u"Bold Condensed Italic", u"Cn", 3},
        {u"Semibold Condensed", u"SemiboldCn", 0},
        {u"Cond", u"Cn", 0},
        // Hyphens alone, nothing at all, and units beyond ASCII.
        {u"-", u"", 0},
        {u"--", u"", 0},
        {u"", u"", 0},
        {u" ", u"", 0},
        {u"\xD800" u"Bold", u"\xD800", 1},
        {u"Bold\xDC00", u"Bold\xDC00", 0},
        {u"\uE00B", u"\uE00B", 0},
        {u"Demi\u00C9Bold", u"Demi\u00C9", 1},  // bare: the word ends the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.name));
        ustring name(c.name);
        EXPECT_EQ(NormalizeStyleName(name), c.bits);
        EXPECT_EQ(U8(name), U8(c.normalised));
        EXPECT_EQ(std::u16string(name), c.normalised);
    }
}

TEST(FontNamesTest, NormalizeStyleNameOfLongNames) {
    std::u16string bolds;
    for (int i = 0; i < 2500; ++i) bolds += u"Bold";
    ustring name(bolds);
    EXPECT_EQ(NormalizeStyleName(name), 1);  // only the last ends the name
    EXPECT_EQ(name.size(), 9996u);
    ustring plain(std::u16string(10000, u'B'));
    EXPECT_EQ(NormalizeStyleName(plain), 0);
    EXPECT_EQ(plain.size(), 10000u);
    ustring hyphens(std::u16string(10000, u'-'));
    EXPECT_EQ(NormalizeStyleName(hyphens), 0);
    EXPECT_TRUE(hyphens.empty());
}

TEST(FontNamesTest, ComposeStyledFontName) {
    struct Case {
        std::u16string style;
        int32_t bits;
        std::u16string composed;
    };
    const Case cases[] = {
        {u"Regular", 1, u"Bold"},
        {u"Book Condensed", 1, u"Bold Condensed"},
        {u"Condensed", 3, u"Bold Condensed Italic"},
        {u"Light Regular", 1, u"Light Bold"},
        {u"Regular", 3, u"Bold Italic"},
        {u"Regular", 2, u"Italic"},
        {u"Light", 1, u"Bold Light"},
        {u"Light", 2, u"Light Italic"},
        {u"Condensed Regular", 1, u"Condensed Bold"},
        {u"Roman Condensed", 2, u"Condensed Italic"},  // erased with its blank
        {u"Bookman", 1, u"Bold Bookman"},             // a word followed by a letter does not count
        {u"Semibold Condensed", 1, u"Bold Semibold Condensed"},
        {u"Thin", 1, u"Bold"},
        {u"", 1, u"Bold"},
        {u"", 2, u"Italic"},
        {u"Light Regular", 0, u"Light "},  // the word goes even without bits
        {u"Light", 4, u"Light"},           // only the two low bits count
        {u"\xD800", 3, u"Bold \xD800 Italic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.style) + " " + std::to_string(c.bits));
        ustring out;
        ComposeStyledFontName(out, c.style, c.bits);
        EXPECT_EQ(std::u16string(out), c.composed) << U8(out);
    }
    // The style name is appended; the rules look at it alone.
    ustring out(u"Serif Pro ");
    ComposeStyledFontName(out, u"Regular", 1);
    EXPECT_EQ(std::u16string(out), u"Serif Pro Bold");
}

TEST(FontNamesTest, AppendFontStyleWord) {
    const char16_t* const names[] = {u"Regular", u"Bold", u"Italic", u"Bold Italic"};
    for (int32_t bits = 0; bits < 8; ++bits) {
        ustring out(u"x");
        AppendFontStyleWord(out, bits);
        EXPECT_EQ(std::u16string(out), u"x" + std::u16string(names[bits & 3]));
    }
}

TEST(FontNamesTest, IsPlainFaceName) {
    struct Case {
        std::u16string text;
        bool plain;
    };
    const Case cases[] = {
        {u"SerifPro", true},          {u"SerifPro-Regular", true}, {u"SerifPro-Roman", true},
        {u"SerifPro-Book", true},     {u"SerifPro-Thin", true},    {u"SerifPro-Bold", false},
        {u"SerifPro-regular", false}, {u"SerifPro-", false},       {u"-Regular", true},
        {u"A-Regular-Bold", false},   {u"A-Bold-Regular", true},   {u"SerifPro-Regular ", false},
        {u"", true},                  {u"-", false},               {u"\xD800-Plain", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(IsPlainFaceName(c.text.data(), c.text.size()), c.plain);
    }
    const std::u16string longer = u"A-RegularX";
    EXPECT_TRUE(IsPlainFaceName(longer.data(), 9));  // only the units counted
    EXPECT_TRUE(IsPlainFaceName(nullptr, 0));
}

TEST(FontNamesTest, HasWeightOrWidthWord) {
    struct Case {
        std::u16string text;
        bool has;
    };
    const Case cases[] = {
        {u"", false},           {u"SerifProSemibold", true}, {u"SansLight", true}, {u"HeavyMetal", true},
        {u"BlackLetter", true}, {u"Narrow", true},           {u"Thin", true},      {u"SansCondensed", true},
        {u"SansCn", false},     {u"Bold", false},            {u"semibold", false}, {u"Ligh", false},
        {std::u16string(10000, u'L'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        EXPECT_EQ(HasWeightOrWidthWord(ustring(c.text)), c.has);
    }
}

}  // namespace
