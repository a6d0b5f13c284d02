// The font catalogue: the bundled catalogue and its defaults, the grammar's lines and keys,
// every bad line with its line number and reason, and a host started with another catalogue
// or stopped by a bad one.
#include "host/resources/font_catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/resources/fonts.h"
#include "host/testing/host_fixture.h"

namespace {

// Checks the parser of the catalogue text first and then a host that runs on a parsed catalogue.
// The parser tests hand text straight to FontCatalogue::Parse and look at the records, or at the
// line and reason of a failure; good text goes through ParseOrFail. The host tests write a file
// into the sandbox, give its path to UseFontCatalogue and read the families back through the
// session's font manager. A chosen file outlives a host restart, so both host tests end by passing
// an empty path, which brings the bundled catalogue back.
std::string U8(const PMString& s) { return s.GetUTF8String(); }

// A failed parse is recorded with EXPECT_TRUE and the function still returns, because ASSERT_TRUE
// needs a function that returns void. The caller then goes on with the catalogue as Parse left it.
FontCatalogue ParseOrFail(std::string_view text) {
    FontCatalogue catalogue;
    const FontCatalogueResult result = FontCatalogue::Parse(text, &catalogue);
    EXPECT_TRUE(result.ok) << result.Message();
    return catalogue;
}

std::vector<std::string> Styles(const FontFamilyRecord& family) {
    std::vector<std::string> styles;
    for (const FontFaceRecord& face : family.faces) styles.push_back(U8(face.style));
    return styles;
}

// The order is checked as well as the names, since font managers hand out families by index: 0 is
// Serif Pro and 6 is Legacy Mono.
TEST(FontCatalogueTest, TheBundledCatalogueHoldsTheMadeUpFamiliesInOrder) {
    const FontCatalogue catalogue = ParseOrFail(BundledFontCatalogueText());
    std::vector<std::string> names;
    for (const FontFamilyRecord& family : catalogue.Families()) names.push_back(U8(family.name));
    EXPECT_EQ(names, (std::vector<std::string>{"Serif Pro", "Sans", "Old Roman", "Humanist", "Poster", "Zeta",
                                               "Legacy Mono"}));
    // The position in this list is the style index, so Bold Italic is 3 and Semibold is 4.
    EXPECT_EQ(Styles(catalogue.Families()[0]),
              (std::vector<std::string>{"Regular", "Italic", "Bold", "Bold Italic", "Semibold", "Semibold Italic"}));
    // Sans has a Book Oblique but no Italic, and no style named just Regular. The style toggles
    // tested with this family depend on those gaps.
    EXPECT_EQ(Styles(catalogue.Families()[1]),
              (std::vector<std::string>{"Light", "Light Regular", "Book", "Book Oblique", "Book Condensed", "Condensed",
                                        "Bold Condensed", "Bold"}));
    EXPECT_EQ(Styles(catalogue.Families()[2]), std::vector<std::string>{"Roman"});
    EXPECT_EQ(Styles(catalogue.Families()[3]), (std::vector<std::string>{"Book", "Book Italic", "Bold", "Bold Italic"}));

    const FontFamilyRecord* poster = catalogue.FindFamily(PMString("Poster"));
    // ASSERT ends the test on a null pointer, which the next lines would dereference.
    ASSERT_NE(poster, nullptr);
    // Both classes differ from the default 0, so they show that the bundled text sets them by key.
    EXPECT_EQ(poster->faces[0].designClass, 1);
    EXPECT_EQ(poster->faces[1].designClass, 2);
    const FontFamilyRecord* zeta = catalogue.FindFamily(PMString("Ζήτα"));  // by its native name
    ASSERT_NE(zeta, nullptr);
    EXPECT_EQ(U8(zeta->name), "Zeta");
    EXPECT_EQ(U8(zeta->faces[1].nativeStyle), "Έντονα");
    EXPECT_EQ(U8(zeta->faces[1].nativeFullName), "Ζήτα Έντονα");
    EXPECT_EQ(U8(zeta->faces[1].fullName), "Zeta Bold");
    const FontFamilyRecord* legacy = catalogue.FindFamily(PMString("Legacy Mono"));
    ASSERT_NE(legacy, nullptr);
    // The default type is 1, so this 0 has to come from the catalogue text.
    EXPECT_EQ(legacy->faces[0].type, 0);
    EXPECT_EQ(legacy->faces[1].type, 1);
    const FontFamilyRecord* roman = catalogue.FindFamily(PMString("Old Roman"));
    ASSERT_NE(roman, nullptr);
    // Each pair holds the private-use unit first and the unit given for it second.
    EXPECT_EQ(roman->faces[0].specials, (std::vector<std::pair<char16_t, char16_t>>{{u'\uE000', u'\u2766'}}));
    EXPECT_EQ(catalogue.FindFamily(PMString("serif pro")), nullptr);  // names are exact
}

TEST(FontCatalogueTest, KeysGiveNamesTypesAndClassesAndTheRestHaveDefaults) {
    // The text mixes CR LF and LF, has a comment and a blank line, and ends without a line break.
    // If a CR stayed on its line, the style Regular would carry it and the comparisons below would
    // fail.
    const FontCatalogue catalogue = ParseOrFail(
        "# a comment\r\n"
        "\r\n"
        "family\tSerif Pro\tnative=Serif Natif\r\n"
        "face\tRegular\r\n"
        "face\tBold Italic\tclass=3\ttype=0\tother=SP-BI\tfull=Serif Pro Heavy Slant\tnative=Gras\tnativefull=SN G\r\n"
        "special\tf8ff\t0041\n"
        "special\tE000\tFFFF");
    // at() throws when there is no such element, so a failed parse fails this test instead of
    // reading past the end.
    const FontFamilyRecord& family = catalogue.Families().at(0);
    EXPECT_EQ(U8(family.nativeName), "Serif Natif");
    const FontFaceRecord& regular = family.faces.at(0);
    EXPECT_EQ(U8(regular.nativeStyle), "Regular");
    EXPECT_EQ(U8(regular.fullName), "Serif Pro Regular");
    // The native family name goes into this default although the face itself gives no native name.
    EXPECT_EQ(U8(regular.nativeFullName), "Serif Natif Regular");
    // Family and style are joined without blanks: "Serif Pro" and "Regular" give SerifProRegular.
    EXPECT_EQ(U8(regular.otherName), "SerifProRegular");
    EXPECT_EQ(regular.type, 1);
    EXPECT_EQ(regular.designClass, 0);
    EXPECT_FALSE(regular.fullName.IsTranslatable());
    const FontFaceRecord& heavy = family.faces.at(1);
    // The full key replaces the joined name, which would have been "Serif Pro Bold Italic".
    EXPECT_EQ(U8(heavy.fullName), "Serif Pro Heavy Slant");
    EXPECT_EQ(U8(heavy.otherName), "SP-BI");
    EXPECT_EQ(U8(heavy.nativeStyle), "Gras");
    EXPECT_EQ(U8(heavy.nativeFullName), "SN G");
    EXPECT_EQ(heavy.type, 0);
    EXPECT_EQ(heavy.designClass, 3);
    // Both specials belong to the face line above them. Hexadecimal digits may be in either case,
    // and U+E000 and U+F8FF, the two ends of the allowed range, are accepted.
    EXPECT_EQ(heavy.specials, (std::vector<std::pair<char16_t, char16_t>>{{u'\uF8FF', u'A'}, {u'\uE000', u'\uFFFF'}}));
}

TEST(FontCatalogueTest, ABadLineIsNamedWithItsReason) {
    struct Case {
        std::string text;
        // Counted from 1, with comment lines and blank lines included.
        int32_t line;
        // A part of the expected reason, looked up with find, so the words around it are free to
        // differ.
        const char* reason;
    };
    const std::string ok = "family\tA\nface\tRegular\n";
    const Case cases[] = {
        {"fase\tRegular\n", 1, "unknown keyword"},
        {"Family\tA\n", 1, "unknown keyword"},
        {" family\tA\n", 1, "unknown keyword"},
        {"face\tRegular\n", 1, "a face before any family"},
        {"special\tE000\t0041\n", 1, "a special before any face"},
        {"family\tA\nspecial\tE000\t0041\n", 2, "a special before any face"},
        {"family\n", 1, "a family line needs a name"},
        {"family\t\n", 1, "empty or blank"},
        {"family\t   \n", 1, "empty or blank"},
        {"family\tA\x01\n", 1, "control character"},
        {"family\tA\tnative=\n", 1, "empty or blank"},
        {"family\tA\tnatve=B\n", 1, "unknown key of a family"},
        {"family\tA\tnative=B\tnative=C\n", 1, "given twice"},
        {ok + "family\tA\nface\tX\n", 3, "the family is given twice"},
        {"family\tA\nfamily\tB\nface\tX\n", 2, "a family has no faces"},
        {ok + "family\tB\n", 4, "a family has no faces"},  // at the end: one past the last line
        {"family\tA\nface\n", 2, "a face line needs a style name"},
        {ok + "face\tRegular\n", 3, "the style is given twice"},
        {ok + "face\tB\tweight=3\n", 3, "unknown key of a face"},
        {ok + "face\tB\ttype\n", 3, "needs '='"},
        {ok + "face\tB\ttype=1\ttype=1\n", 3, "given twice"},
        {ok + "face\tB\ttype=-1\n", 3, "whole numbers"},
        {ok + "face\tB\tclass=2147483648\n", 3, "whole numbers"},
        {ok + "face\tB\tclass=1x\n", 3, "whole numbers"},
        {ok + "face\tB\ttype=\n", 3, "whole numbers"},
        {ok + "face\tB\tfull=\n", 3, "empty or blank"},
        {ok + "face\tB\t\n", 3, "needs '='"},
        {ok + "special\tE000\n", 3, "needs two units"},
        {ok + "special\tE000\t0041\t0042\n", 3, "needs two units"},
        {ok + "special\tE00\t0041\n", 3, "four hexadecimal digits"},
        {ok + "special\tE0000\t0041\n", 3, "four hexadecimal digits"},
        {ok + "special\tEG00\t0041\n", 3, "four hexadecimal digits"},
        {ok + "special\t0041\t0041\n", 3, "U+E000-U+F8FF"},
        {ok + "special\tF900\t0041\n", 3, "U+E000-U+F8FF"},
        {ok + "special\tE000\tD800\n", 3, "surrogate"},
        {ok + "special\tE000\t0041\nspecial\tE000\t0042\n", 4, "given twice"},
        {"family\tA\xC3\n", 1, "not UTF-8"},
        {"family\t\xED\xA0\x80\n", 1, "not UTF-8"},  // an encoded surrogate
        {"family\t\xC0\xAF\n", 1, "not UTF-8"},      // an overlong form
        {"", 1, "no family"},
        {"# nothing\n\n", 3, "no family"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FontCatalogue catalogue;
        const FontCatalogueResult result = FontCatalogue::Parse(c.text, &catalogue);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.line, c.line);
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        // rfind with position 0 can match at the start alone, so this tests that the message
        // begins with the line number.
        EXPECT_EQ(result.Message().rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << result.Message();
        // A failure leaves nothing behind, even where the good family A was read before the bad
        // line.
        EXPECT_TRUE(catalogue.Families().empty());
    }
}

TEST(FontCatalogueTest, LongNamesAndEveryPlaneRead) {
    const std::string longName(10000, 'x');
    const FontCatalogue catalogue =
        ParseOrFail("family\t" + longName + "\nface\t\xF0\x9F\x98\x80 \xE2\x80\x8B\n");  // U+1F600, U+200B
    EXPECT_EQ(catalogue.Families()[0].name.size(), 10000u);
    // The style is kept as UTF-16: U+1F600 takes two units, so the name has four. U+200B counts
    // neither as a control character nor as a blank to strip.
    EXPECT_EQ(catalogue.Families()[0].faces[0].style.Units(), u"\U0001F600 \u200B");
}

class FontCatalogueHostTest : public HostFixture {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        const std::filesystem::path file = Sandbox() / name;
        // Binary mode keeps each line break as the single byte given. The temporary stream closes
        // at the end of the statement, so the text is written before the path is returned.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    std::vector<std::string> SessionFamilies() {
        // The manager is fetched anew on each call, so the helper also works after a restart has
        // replaced the session.
        InterfacePtr<IFontMgr> fonts(GetExecutionContextSession(), IFontMgr::kIID);
        std::vector<std::string> names;
        for (int32_t i = 0; fonts && i < fonts->GetNumFontFamilies(0); ++i) {
            InterfacePtr<IFontFamily> family(fonts->QueryFontFamily(i, 0));
            names.push_back(U8(family->GetFamilyName(0)));
        }
        return names;
    }
};

TEST_F(FontCatalogueHostTest, AHostReadsTheBundledCatalogueOrTheFileItIsGiven) {
    EXPECT_EQ(HostFontCatalogue().Families(), ParseOrFail(BundledFontCatalogueText()).Families());
    EXPECT_EQ(SessionFamilies().size(), 7u);
    // The result is the text of the start problem, empty when there is none. The session shows the
    // new families right after the call.
    EXPECT_EQ(UseFontCatalogue(Write("fonts.txt", "family\tMono\nface\tRegular\nface\tBold\n")), "");
    EXPECT_EQ(SessionFamilies(), std::vector<std::string>{"Mono"});
    RestartHost();  // the tests's hosts keep it
    EXPECT_EQ(SessionFamilies(), std::vector<std::string>{"Mono"});
    EXPECT_EQ(UseFontCatalogue({}), "");
    EXPECT_EQ(SessionFamilies().size(), 7u);
}

TEST_F(FontCatalogueHostTest, ABadCatalogueStopsHostStartNamingLineAndReason) {
    const std::filesystem::path bad = Write("bad.txt", "family\tMono\nface\tRegular\nfase\tBold\n");
    const std::string problem = UseFontCatalogue(bad);
    EXPECT_EQ(problem, "font catalogue " + bad.string() + ", line 3: unknown keyword (family, face or special)");
    EXPECT_EQ(host().StartProblems().size(), 1u);
    // Starting again does not help while the bad catalogue is still the chosen one.
    host().Start();
    EXPECT_FALSE(host().HasStarted());

    const std::filesystem::path missing = Sandbox() / "missing.txt";
    // A file that cannot be read has no line to name, so the message gives the path alone.
    EXPECT_EQ(UseFontCatalogue(missing), "font catalogue " + missing.string() + " cannot be read");
    // The empty path drops the missing file, and with it the problem that kept the host from
    // starting.
    EXPECT_EQ(UseFontCatalogue({}), "");
    StartHost();
    EXPECT_TRUE(host().HasStarted());
}

}  // namespace
