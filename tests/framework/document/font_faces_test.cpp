// Font faces of a document over the bundled catalogue: styled faces for every family and
// every pair of bits, the face cache (what a repeated request and a cached failure cost, and
// a key that keeps families and unknown styles apart), styled font names, matching faces,
// families and faces of host fonts, fonts by name, and names of any UTF-16.
#include "framework/document/font_faces.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/document/font_names.h"
#include "framework/document/zu_document.h"
#include "host/core/session.h"
#include "host/resources/fonts.h"
#include "host/testing/host_fixture.h"
#include "host/testing/resource_builder.h"

namespace {

std::string U8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

PMString Plain(std::u16string_view text) {
    PMString s(text);
    s.SetTranslatable(false);
    return s;
}

FontFaceRecord FaceRecord(const char16_t* style, const char16_t* fullName) {
    FontFaceRecord face;
    face.style = face.nativeStyle = Plain(style);
    face.fullName = face.nativeFullName = Plain(fullName);
    face.otherName = Plain(u"none");
    return face;
}

class FontFacesTest : public HostFixture {
protected:
    static constexpr const char* kFamilies[] = {"Serif Pro", "Sans", "Old Roman", "Humanist", "Poster", "Zeta"};

    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument();
        ResourceBuilder builder(db_);
        doc_.reset(CreateZuDocument(db_));
        // "Legacy Mono" stays out, for the faces of families the document lacks. A new document
        // already lists the family of its default paragraph style.
        for (const char* name : kFamilies) {
            const UID listed = doc_->FindFontFamily(PMString(name), PMString(""), 0);
            families_[name] = listed != kInvalidUID ? listed : builder.AddFontFamily(name);
        }
    }
    void TearDown() override {
        doc_.reset();
        HostFixture::TearDown();
    }

    ZuFontFace Face(const std::string& family, std::u16string_view style) const {
        return ZuFontFace{families_.at(family), Plain(style)};
    }
    UID AddFamily(const char16_t* name, std::vector<FontFaceRecord> faces) {
        FontFamilyRecord family;
        family.name = family.nativeName = Plain(name);
        family.faces = std::move(faces);
        return ResourceBuilder(db_).AddFontFamily(family);
    }
    // The family and style of the font a name finds, or "null".
    std::string Found(std::u16string_view name, const ZuDocument* document) const {
        const std::vector<char16_t> units(name.begin(), name.end());  // nothing beyond the name
        InterfacePtr<IFontFace> font(QueryFontByName(units.data(), units.size(), document));
        return font ? U8(GetFontFamilyName(font.get())) + "/" + U8(GetFontStyleName(font.get())) : "null";
    }

    IDataBase* db_ = nullptr;
    std::map<std::string, UID> families_;
    ZuRefPtr<ZuDocument> doc_;
};

TEST_F(FontFacesTest, ResolveStyledFaceForEveryFamilyAndBits) {
    struct Case {
        const char* family;
        const char16_t* style;
        const char* styled[4];  // by bits 0 to 3; "" for no face
    };
    const Case cases[] = {
        {"Serif Pro", u"Regular", {"Regular", "Bold", "Italic", "Bold Italic"}},
        {"Serif Pro", u"Bold Italic", {"Regular", "Bold", "Italic", "Bold Italic"}},
        // The family toggles "Semibold" to "Bold Semibold", which it lacks.
        {"Serif Pro", u"Semibold", {"Semibold", "", "Semibold Italic", ""}},
        // No "Regular" style: the scan finds the faces whose full names differ in the bits.
        {"Sans", u"Book", {"Book", "Bold", "Book Oblique", ""}},
        {"Sans", u"Bold", {"Book", "Bold", "Book Oblique", ""}},
        {"Sans", u"Light Regular", {"Light Regular", "", "", ""}},
        {"Sans", u"Condensed", {"Condensed", "Bold Condensed", "", ""}},
        {"Sans", u"Book Condensed", {"Book Condensed", "Bold Condensed", "", ""}},
        {"Old Roman", u"Roman", {"Roman", "", "", ""}},
        {"Humanist", u"Book", {"Book", "Bold", "Book Italic", "Bold Italic"}},
        {"Humanist", u"Bold", {"Book", "Bold", "Book Italic", "Bold Italic"}},
        // Upright faces (class 1) and slanted ones (class 2) keep to their own class.
        {"Poster", u"Regular", {"Regular", "Bold", "", ""}},
        {"Poster", u"Italic", {"", "", "Italic", "Bold Italic"}},
        {"Zeta", u"Regular", {"Regular", "Bold", "", ""}},
        {"Zeta", u"Bold", {"Regular", "Bold", "", ""}},
    };
    for (const Case& c : cases) {
        for (int32_t bits = 0; bits < 4; ++bits) {
            const ZuFontFace styled = doc_->ResolveStyledFace(Face(c.family, c.style), bits);
            EXPECT_EQ(styled.family, families_.at(c.family));
            EXPECT_EQ(styled.style.GetUTF8String(), c.styled[bits]) << c.family << " " << U8(c.style) << " bits " << bits;
            // Only the two low bits count.
            EXPECT_EQ(doc_->ResolveStyledFace(Face(c.family, c.style), bits + 4).style.GetUTF8String(), c.styled[bits]);
        }
    }
    // Legacy Mono, through the family the list adds for it.
    const UID legacy = doc_->FindFontFamily(PMString("Legacy Mono"), PMString(""), 1);
    ASSERT_NE(legacy, kInvalidUID);
    EXPECT_EQ(doc_->ResolveStyledFace({legacy, Plain(u"Regular")}, 1).style.GetUTF8String(), "Bold");
    EXPECT_EQ(doc_->ResolveStyledFace({legacy, Plain(u"Regular")}, 2).style.GetUTF8String(), "");

    // No family: the family as given and no style.
    const ZuFontFace none = doc_->ResolveStyledFace({UID(99999), Plain(u"Regular")}, 1);
    EXPECT_EQ(none.family, UID(99999));
    EXPECT_TRUE(none.style.empty());
    EXPECT_TRUE(doc_->GetPlainFace({kInvalidUID, Plain(u"Bold")}).style.empty());
    EXPECT_EQ(doc_->GetPlainFace(Face("Serif Pro", u"Bold Italic")).style.GetUTF8String(), "Regular");
}

TEST_F(FontFacesTest, ARepeatedRequestAndACachedFailureOnlyBuildTheirKey) {
    FontCallRecorder calls;
    EXPECT_EQ(doc_->ResolveStyledFace(Face("Serif Pro", u"Regular"), 3).style.GetUTF8String(), "Bold Italic");
    EXPECT_GT(calls.FamilyCalls(20), 0u) << "the first request toggles";

    // Again: the key (style count and the face's full name) and the cached style's name.
    calls.Clear();
    EXPECT_EQ(doc_->ResolveStyledFace(Face("Serif Pro", u"Regular"), 3).style.GetUTF8String(), "Bold Italic");
    EXPECT_EQ(calls.ManagerCalls(), 0u);
    EXPECT_EQ(calls.FamilyCalls(8), 1u);
    EXPECT_EQ(calls.FamilyCalls(15), 1u);
    EXPECT_EQ(calls.FamilyCalls(11), 1u);
    EXPECT_EQ(calls.FamilyCalls(), 3u);

    // A failure is cached too: no toggle, no scan, no name.
    EXPECT_TRUE(doc_->ResolveStyledFace(Face("Poster", u"Regular"), 2).style.empty());
    calls.Clear();
    EXPECT_TRUE(doc_->ResolveStyledFace(Face("Poster", u"Regular"), 2).style.empty());
    EXPECT_EQ(calls.ManagerCalls(), 0u);
    EXPECT_EQ(calls.FamilyCalls(), 2u);
    EXPECT_EQ(calls.FamilyCalls(8) + calls.FamilyCalls(15), 2u);

    // The cache lives with the wrapper: a new one resolves again.
    ZuRefPtr<ZuDocument> other(CreateZuDocument(db_));
    calls.Clear();
    EXPECT_TRUE(other->ResolveStyledFace(Face("Poster", u"Regular"), 2).style.empty());
    EXPECT_GT(calls.FamilyCalls(20), 0u);
}

// A style without a face has no full name. Keyed by bits, style count and that empty name
// alone, a cached answer would be given for every other faceless style of every family with
// as many styles; the key holds the family and the style name instead.
TEST_F(FontFacesTest, FacelessStylesOfFamiliesAlikeKeepTheirOwnAnswers) {
    const UID sextet = AddFamily(u"Sextet", {FaceRecord(u"A", u"Sextet A"), FaceRecord(u"B", u"Sextet B"),
                                             FaceRecord(u"C", u"Sextet C"), FaceRecord(u"D", u"Sextet D"),
                                             FaceRecord(u"E", u"Sextet E"), FaceRecord(u"F", u"Sextet F")});
    ASSERT_NE(sextet, kInvalidUID);
    // "bold" is no face of Serif Pro (six styles) but matches its "Bold" loosely.
    EXPECT_EQ(doc_->ResolveStyledFace(Face("Serif Pro", u"bold"), 0).style.GetUTF8String(), "bold");
    EXPECT_EQ(doc_->ResolveStyledFace(Face("Serif Pro", u"italic"), 0).style.GetUTF8String(), "italic");
    EXPECT_EQ(doc_->ResolveStyledFace({sextet, Plain(u"zzz")}, 0).style.GetUTF8String(), "zzz");
    EXPECT_EQ(doc_->ResolveStyledFace({sextet, Plain(u"")}, 0).style.GetUTF8String(), "");
    // A style named like a face's full name stays apart from that face.
    EXPECT_EQ(doc_->ResolveStyledFace(Face("Serif Pro", u"Bold"), 1).style.GetUTF8String(), "Bold");
    EXPECT_EQ(doc_->ResolveStyledFace(Face("Serif Pro", u"Serif Pro Bold"), 1).style.GetUTF8String(), "");
}

TEST_F(FontFacesTest, GetStyledFontName) {
    struct Case {
        const char* family;  // nullptr: no family
        const char16_t* style;
        int32_t bits;
        const char* name;
        bool real;
    };
    const Case cases[] = {
        {nullptr, u"Anything", 3, "Bold Italic", true},
        {nullptr, u"Anything", 0, "Regular", true},
        {"Serif Pro", u"", 1, "Bold", true},
        {"Serif Pro", u"Semibold", 0, "Semibold", true},
        {"Serif Pro", u"Regular", 3, "Bold Italic", true},
        {"Serif Pro", u"Regular", 7, "Bold Italic", true},
        {"Sans", u"Book Condensed", 1, "Bold Condensed", true},
        // Composed where the family has no face.
        {"Sans", u"Light Regular", 1, "Light Bold", false},
        {"Sans", u"Condensed", 3, "Bold Condensed Italic", false},
        {"Serif Pro", u"Semibold", 1, "Bold Semibold", false},
        {"Old Roman", u"Roman", 1, "Bold", false},
        {"Old Roman", u"Roman", 2, "Italic", false},
    };
    for (const Case& c : cases) {
        const ZuFontFace face = c.family != nullptr ? Face(c.family, c.style) : ZuFontFace{kInvalidUID, Plain(c.style)};
        ustring out = u"[";
        EXPECT_EQ(doc_->GetStyledFontName(out, face, c.bits), c.real) << U8(c.style) << " bits " << c.bits;
        EXPECT_EQ(U8(out), std::string("[") + c.name) << U8(c.style) << " bits " << c.bits;
    }
}

TEST_F(FontFacesTest, FontFacesMatch) {
    struct Case {
        ZuFontFace a, b;
        bool match;
    };
    const UID serif = families_.at("Serif Pro");
    const Case cases[] = {
        {Face("Serif Pro", u"Bold"), Face("Serif Pro", u"Bold"), true},
        {Face("Serif Pro", u"Bold Italic"), Face("Serif Pro", u"BoldItalic"), true},
        {Face("Sans", u"Book Condensed"), Face("Sans", u"Condensed"), true},
        // The words of the bits go; the bits themselves are not compared.
        {Face("Serif Pro", u"Regular"), Face("Serif Pro", u"Bold"), true},
        {Face("Serif Pro", u"Semibold"), Face("Serif Pro", u"Bold"), false},
        {Face("Serif Pro", u"Bold"), Face("Sans", u"Bold"), false},
        {{kInvalidUID, Plain(u"Bold")}, {kInvalidUID, Plain(u"Bold")}, false},
        {{serif, Plain(u"")}, {serif, Plain(u"")}, false},
        {{serif, Plain(u"Bold")}, {serif, Plain(u"")}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc_->FontFacesMatch(c.a, c.b), c.match) << c.a.style.GetUTF8String() << " / " << c.b.style.GetUTF8String();
        EXPECT_EQ(doc_->FontFacesMatch(c.b, c.a), c.match);
    }
}

TEST_F(FontFacesTest, FacesOfHostFontsAndTheirNames) {
    InterfacePtr<IFontFace> bold(QueryFontByName(u"SerifProBold", 12, doc_.get()));
    ASSERT_TRUE(bold);
    EXPECT_EQ(U8(GetFontFamilyName(bold.get())), "Serif Pro");
    EXPECT_EQ(U8(GetFontStyleName(bold.get())), "Bold");
    EXPECT_EQ(U8(GetFontName(bold.get(), true)), "Serif Pro Bold");
    EXPECT_EQ(U8(GetFontName(bold.get(), false)), "SerifProBold");
    EXPECT_EQ(GetFontName(nullptr, true), u"");
    EXPECT_EQ(GetFontFamilyName(nullptr), u"");

    const ZuFontFace face = doc_->GetFontFaceRef(bold.get(), 0);
    EXPECT_EQ(face.family, families_.at("Serif Pro"));
    EXPECT_EQ(face.style.GetUTF8String(), "Bold");
    const ZuFontFace empty = doc_->GetFontFaceRef(nullptr, 1);
    EXPECT_EQ(empty.family, kInvalidUID);
    EXPECT_TRUE(empty.style.empty());

    // A face of a family the document lacks: placed only when the list may add it.
    InterfacePtr<IFontFace> mono(QueryFontByName(u"Legacy Mono Bold", 16, doc_.get()));
    ASSERT_TRUE(mono);
    EXPECT_EQ(doc_->GetFontFaceRef(mono.get(), 0).family, kInvalidUID);
    EXPECT_EQ(doc_->FindFontFamily(PMString("Legacy Mono"), PMString("Bold"), 0), kInvalidUID);
    const UID added = doc_->GetFontFaceRef(mono.get(), 1).family;
    EXPECT_NE(added, kInvalidUID);
    EXPECT_EQ(doc_->FindFontFamily(PMString("Legacy Mono"), PMString(""), 0), added);
    EXPECT_EQ(doc_->FindFontFamily(PMString("Ζήτα"), PMString(""), 0), families_.at("Zeta"));
    EXPECT_EQ(doc_->FindFontFamily(PMString("Nothing"), PMString(""), 1), kInvalidUID);
}

TEST_F(FontFacesTest, StyleNamesOfFaces) {
    ustring out;
    EXPECT_TRUE(doc_->GetFaceStyleName(out, Face("Sans", u"Book Oblique")));
    EXPECT_EQ(out, u"Book Oblique");
    EXPECT_FALSE(doc_->GetFaceStyleName(out, {kInvalidUID, Plain(u"Bold")}));
    EXPECT_FALSE(doc_->GetFaceStyleName(out, Face("Sans", u"")));
    EXPECT_EQ(out, u"Book Oblique");

    struct NameCase {
        const char* family;
        const char16_t* style;
        bool flag;
        const char* name;  // nullptr: false
    };
    const NameCase names[] = {
        {"Serif Pro", u"Bold Italic", true, "Serif Pro Bold Italic"},
        {"Serif Pro", u"bolditalic", true, "Serif Pro Bold Italic"},  // blanks and case ignored
        {"Zeta", u"Bold", true, "Zeta Bold"},
        {"Zeta", u"Bold", false, "Ζήτα Έντονα"},
        {"Zeta", u"Italic", true, nullptr},
    };
    for (const NameCase& c : names) {
        ustring name;
        EXPECT_EQ(doc_->GetFontFaceName(name, Face(c.family, c.style), c.flag), c.name != nullptr) << U8(c.style);
        EXPECT_EQ(U8(name), c.name != nullptr ? c.name : "");
    }
    ustring regular;
    EXPECT_TRUE(doc_->GetRegularFaceName(regular, Face("Serif Pro", u"Bold")));
    EXPECT_EQ(regular, u"Regular");
    EXPECT_FALSE(doc_->GetRegularFaceName(regular, Face("Humanist", u"Bold")));
    EXPECT_FALSE(doc_->GetRegularFaceName(regular, {kInvalidUID, Plain(u"Bold")}));
    EXPECT_EQ(regular, u"Regular");

    const UID serif = families_.at("Serif Pro");
    EXPECT_EQ(doc_->GetCanonicalStyleName(serif, Plain(u"bold italic")).GetUTF8String(), "Bold Italic");
    EXPECT_EQ(doc_->GetCanonicalStyleName(serif, Plain(u"")).GetUTF8String(), "Regular");
    EXPECT_EQ(doc_->GetCanonicalStyleName(serif, Plain(u"Black")).GetUTF8String(), "Black");
    EXPECT_EQ(doc_->GetCanonicalStyleName(families_.at("Humanist"), Plain(u"")).GetUTF8String(), "");
    EXPECT_EQ(doc_->GetCanonicalStyleName(kInvalidUID, Plain(u"bold")).GetUTF8String(), "bold");
}

TEST_F(FontFacesTest, QueryFontByName) {
    // Families of the document only, whose full names end in a word after a hyphen.
    ASSERT_NE(AddFamily(u"Typo", {FaceRecord(u"Bold", u"Typo-Bold"), FaceRecord(u"Book", u"Typo-Book"),
                                  FaceRecord(u"Light", u"Typo-Light")}),
              kInvalidUID);
    ASSERT_NE(AddFamily(u"Trial", {FaceRecord(u"Bold", u"Trial-Bold"), FaceRecord(u"Caption", u"Trial-Caption"),
                                   FaceRecord(u"Display", u"Trial-Display"), FaceRecord(u"Light", u"Trial-Light")}),
              kInvalidUID);
    ASSERT_NE(AddFamily(u"Heavy Set", {FaceRecord(u"Bold", u"HeavySet-Bold"), FaceRecord(u"Light", u"HeavySet-Light")}),
              kInvalidUID);
    struct Case {
        std::u16string name;
        const char* found;
    };
    const Case cases[] = {
        {u"SerifProBold", "Serif Pro/Bold"},                 // a face's other name
        {u"Serif Pro Bold Italic", "Serif Pro/Bold Italic"},  // a face's full name
        {u"Ζήτα Έντονα", "Zeta/Bold"},                      // a native full name, then the native names
        {u"Ζήτα-Κανονικά", "Zeta/Regular"},
        {u"Zeta Κανονικά", "Zeta/Regular"},
        {u"Sans-Bold", "Sans/Bold"},  // no face of that other name: the families are scanned
        {u"Humanist  - Book Italic", "Humanist/Book Italic"},
        {u"Serif Pro", "Serif Pro/Regular"},
        {u"Typo", "Typo/Book"},        // a full name whose last part is a regular word
        {u"Trial", "Trial/Caption"},   // the lowest face of no bits, weight or width
        {u"Heavy Set", "null"},
        {u"Serif Pro Black", "null"},  // the family's, but no such style
        {u"Serif Pro bold", "null"},   // styles compare case-sensitively
        {u"SerifProBlack", "null"},
        {u"LegacyMonoRegular", "null"},  // a face that cannot be used
        {u"Legacy Mono Bold", "Legacy Mono/Bold"},
        {u"Nothing", "null"},
        {u"", "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.name, doc_.get()), c.found) << U8(c.name);
    // Without a document: the session's catalogue only.
    EXPECT_EQ(Found(u"SerifProBold", nullptr), "Serif Pro/Bold");
    EXPECT_EQ(Found(u"Sans-Bold", nullptr), "Sans/Bold");
    EXPECT_EQ(Found(u"Typo", nullptr), "null");
    EXPECT_EQ(QueryFontByName(nullptr, 5, doc_.get()), nullptr);
}

TEST_F(FontFacesTest, NamesOfAnyUTF16AreReadWithinTheirLength) {
    const std::u16string cases[] = {
        u"",
        u"   ",
        u"---",
        u" - -",
        u"\xD800",
        u"Serif Pro \xDC00",
        u"Serif\xE00BPro",
        u"Serif Pro\xE00B",
        u"\xE00B",
        std::u16string(10000, u'a'),
        std::u16string(10000, u' '),
        std::u16string(10000, u'-'),
        std::u16string(10000, u'\xD800'),
        u"Serif Pro " + std::u16string(10000, u'x'),
    };
    for (const std::u16string& name : cases) {
        const std::string label = U8(name.substr(0, 12)) + " (" + std::to_string(name.size()) + " units)";
        EXPECT_EQ(Found(name, doc_.get()), "null") << label;
        EXPECT_EQ(Found(name, nullptr), "null") << label;
        // A style that is no face keeps its name for bits 0 and resolves to none otherwise.
        EXPECT_EQ(doc_->ResolveStyledFace(Face("Serif Pro", name), 0).style.View(), name) << label;
        for (int32_t bits = 1; bits < 4; ++bits)
            EXPECT_TRUE(doc_->ResolveStyledFace(Face("Serif Pro", name), bits).style.empty()) << label;
        ustring styled;
        EXPECT_EQ(doc_->GetStyledFontName(styled, Face("Sans", name), 3), name.empty()) << label;
        EXPECT_EQ(doc_->FontFacesMatch(Face("Serif Pro", name), Face("Serif Pro", name)), !name.empty()) << label;
        ustring normalised(name);
        // Only that these names do not trip the helpers: their answers are checked elsewhere.
        (void)NormalizeStyleName(normalised);
        const std::vector<char16_t> units(name.begin(), name.end());
        (void)IsPlainFaceName(units.data(), units.size());
    }
}

}  // namespace
