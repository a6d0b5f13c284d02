// Swatches and stroke styles of a document: every built-in colour and stroke index both ways,
// named swatches and styles, process colours made once (and undone), tints, translated
// stroke keys, and names of any UTF-16.
#include "framework/document/swatch_refs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/core/session.h"
#include "host/resources/stroke_styles.h"
#include "host/resources/swatch_list.h"
#include "host/testing/host_fixture.h"
#include "host/testing/resource_builder.h"

namespace {

// Goes through the host's own string class, so names can be compared with plain UTF-8 literals and
// printed when a check fails.
std::string U8(std::u16string_view text) { return PMString(text).GetUTF8String(); }

ZuColorSpec NamedSpec(std::u16string_view name) {
    ZuColorSpec spec;
    spec.SetName(name.data(), name.size());
    return spec;
}

ZuColorSpec IndexSpec(int32_t index) {
    ZuColorSpec spec;
    spec.SetIndex(index);
    return spec;
}

// Takes at most four components. Fewer, such as the three of an RGB colour, leave the rest at the
// spec's defaults. The name is empty unless given, and in the cases below only spot colours give
// one.
ZuColorSpec ProcessSpec(int32_t model, int32_t space, std::vector<double> components, std::u16string_view name = u"") {
    ZuColorSpec spec;
    spec.kind = ZuColorSpec::kProcess;
    spec.name.Set(name.data(), name.size());
    spec.process.model = model;
    spec.process.space = space;
    for (std::size_t i = 0; i < components.size() && i < 4; ++i) spec.process.components[i] = components[i];
    return spec;
}

// The base is copied to the heap, so the tint doesn't depend on the lifetime of the spec passed
// in, which is often a temporary. The tint is a percentage: 50 on "Brand Red" matches the swatch
// "Brand Red 50%".
ZuColorSpec TintSpec(const ZuColorSpec& base, double tint) {
    ZuColorSpec spec;
    spec.kind = ZuColorSpec::kTint;
    spec.tint.base = new ZuColorSpec(base);
    spec.tint.tint = tint;
    return spec;
}

class SwatchRefsTest : public HostFixture {
protected:
    // The host must be up before a document can be made, and the wrapper needs the database, so
    // the three steps can't be reordered.
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument();
        doc_.reset(CreateZuDocument(db_));
    }
    // Runs in the reverse order of SetUp: the wrapper is released while the host and its database
    // still exist.
    void TearDown() override {
        doc_.reset();
        HostFixture::TearDown();
    }

    // Reads the host's swatch list directly rather than asking the wrapper, so a count shows
    // whether a lookup really added a swatch.
    int32_t SwatchCount() const {
        InterfacePtr<IDocument> document(doc_->QueryHostDocument());
        InterfacePtr<ISwatchList> list(document->GetDocWorkSpace());
        return list->GetSwatchCount();
    }
    // Also answers kNoneSwatch when the UID has no swatch data, so that result alone doesn't prove
    // the "None" swatch exists. Callers check the UID against kInvalidUID first.
    SwatchKind KindOf(UID swatch) const {
        InterfacePtr<ISwatchData> data(db_, swatch);
        return data ? data->GetKind() : kNoneSwatch;
    }
    // Builds a new reference on each call, so resolving the same spec twice tests the search of
    // the document and not a UID remembered by the reference.
    UID Resolve(const ZuColorSpec& spec) const { return ZuColorRef(doc_.get(), spec).GetSwatchUID(); }

    IDataBase* db_ = nullptr;
    ZuRefPtr<ZuDocument> doc_;
};

TEST_F(SwatchRefsTest, EveryBuiltInColourIndexResolvesBothWays) {
    // The position in this table is the built-in index, so the order matters: index 2 must be
    // Black and index 7 the 15/100/100/0 red.
    const char* names[10] = {"None", "Paper", "Black", "Registration", "C=100 M=0 Y=0 K=0", "C=0 M=100 Y=0 K=0",
                             "C=0 M=0 Y=100 K=0", "C=15 M=100 Y=100 K=0", "C=75 M=5 Y=100 K=0", "C=100 M=90 Y=10 K=0"};
    // Only the first four indices have a kind of their own; 4 to 9 are ordinary process swatches.
    const SwatchKind kinds[4] = {kNoneSwatch, kPaperSwatch, kBlackSwatch, kRegistrationSwatch};
    for (int32_t index = 0; index < 10; ++index) {
        const UID swatch = doc_->GetBuiltInSwatch(index);
        ASSERT_NE(swatch, kInvalidUID) << index;
        EXPECT_EQ(KindOf(swatch), index < 4 ? kinds[index] : kProcessSwatch) << index;
        ZuColorSpec spec;
        EXPECT_TRUE(doc_->GetColorSpec(swatch, spec)) << index;
        EXPECT_EQ(spec.kind, ZuColorSpec::kIndex);
        EXPECT_EQ(spec.index, index);
        EXPECT_EQ(U8(spec.name.View()), names[index]);

        EXPECT_EQ(Resolve(IndexSpec(index)), swatch) << index;
        // The opposite direction: the reference starts from a UID and has to work out the spec,
        // while still handing back the same UID.
        ZuColorRef back(doc_.get(), swatch);
        EXPECT_EQ(back.GetSpec().index, index);
        EXPECT_EQ(back.GetSwatchUID(), swatch);
    }
    // No colour.
    EXPECT_EQ(doc_->GetBuiltInSwatch(11), kInvalidUID);
    // Index 11 differs from index 0: "None" is a real swatch with a UID, while 11 stands for
    // kInvalidUID. Asking for the spec of kInvalidUID therefore succeeds.
    ZuColorSpec none;
    EXPECT_TRUE(doc_->GetColorSpec(kInvalidUID, none));
    EXPECT_EQ(none.kind, ZuColorSpec::kIndex);
    EXPECT_EQ(none.index, 11);
    EXPECT_TRUE(none.name.View().empty());
    EXPECT_EQ(Resolve(IndexSpec(11)), kInvalidUID);
    // 10 lies between the last swatch, 9, and the no-colour index, 11, and has no swatch either.
    for (int32_t index : {-1, 10, 12, 1000}) EXPECT_EQ(doc_->GetBuiltInSwatch(index), kInvalidUID) << index;
    // No swatch at all (a stroke style, an unknown UID): black, and false.
    for (UID notASwatch : {doc_->GetBuiltInStrokeStyle(0).style, UID(99999)}) {
        // Starts with a name in it, so the empty name checked below proves that the call replaces
        // old contents even when it returns false.
        ZuColorSpec spec = NamedSpec(u"left over");
        EXPECT_FALSE(doc_->GetColorSpec(notASwatch, spec));
        EXPECT_EQ(spec.kind, ZuColorSpec::kIndex);
        EXPECT_EQ(spec.index, 2);
        EXPECT_TRUE(spec.name.View().empty());
    }
}

TEST_F(SwatchRefsTest, NamedSwatchesAndTints) {
    ResourceBuilder builder(db_);
    const UID brand = builder.AddSpotSwatch("Brand Red", kPMCsCalCMYK, {0, 0.9, 0.8, 0});
    const UID half = builder.AddTint(brand, 50);
    // 70 units, longer than the 64 a spec's name can return, to show where the name is cut.
    const std::u16string longName(70, u'L');
    const UID longSwatch = builder.AddProcessSwatch(U8(longName).c_str(), kPMCsCalRGB, {1, 0, 0});
    ASSERT_NE(half, kInvalidUID);

    EXPECT_EQ(doc_->FindSwatch(u"Brand Red", 9), brand);
    EXPECT_EQ(doc_->FindSwatch(u"brand red", 9), kInvalidUID);  // names compare case-sensitively
    // 13 units: the nine of "Brand Red" and the four of " 50%". The tint's name is derived from
    // its base and percentage.
    EXPECT_EQ(doc_->FindSwatch(u"Brand Red 50%", 13), half);
    EXPECT_EQ(doc_->FindSwatch(u"Brand Red", 5), kInvalidUID);  // "Brand" only
    EXPECT_EQ(doc_->FindSwatch(nullptr, 0), kInvalidUID);

    ZuColorSpec spec;
    EXPECT_TRUE(doc_->GetColorSpec(brand, spec));
    // A custom swatch is described by name, whereas the built-in ones are described by index.
    EXPECT_EQ(spec.kind, ZuColorSpec::kName);
    EXPECT_EQ(U8(spec.name.View()), "Brand Red");
    EXPECT_EQ(Resolve(spec), brand);
    EXPECT_TRUE(doc_->GetColorSpec(half, spec));
    EXPECT_EQ(U8(spec.name.View()), "Brand Red 50%");
    EXPECT_TRUE(doc_->GetColorSpec(longSwatch, spec));
    EXPECT_EQ(spec.name.View(), longName.substr(0, 64));
    EXPECT_EQ(spec.name.unused, 0);
    EXPECT_EQ(Resolve(NamedSpec(u"Nothing")), kInvalidUID);

    // Tints of a base by name or index: found as they are, else made once.
    EXPECT_EQ(Resolve(TintSpec(NamedSpec(u"Brand Red"), 50)), half);
    // Counted after the lookup of the existing tint, so the totals below cover only the Black
    // tint: one swatch for the first request, none for the repeat.
    const int32_t before = SwatchCount();
    const UID black30 = Resolve(TintSpec(IndexSpec(2), 30));
    ASSERT_NE(black30, kInvalidUID);
    EXPECT_EQ(KindOf(black30), kTintSwatch);
    EXPECT_EQ(doc_->FindSwatch(u"Black 30%", 9), black30);
    EXPECT_EQ(Resolve(TintSpec(IndexSpec(2), 30)), black30);
    EXPECT_EQ(SwatchCount(), before + 1);
    // A base that names no swatch, no colour and "None" give none.
    EXPECT_EQ(Resolve(TintSpec(NamedSpec(u"Unknown"), 50)), kInvalidUID);
    EXPECT_EQ(Resolve(TintSpec(IndexSpec(11), 50)), kInvalidUID);
    EXPECT_EQ(Resolve(TintSpec(IndexSpec(0), 50)), kInvalidUID);
    // Still one more than before: the three failed tints left nothing behind in the list.
    EXPECT_EQ(SwatchCount(), before + 1);
}

TEST_F(SwatchRefsTest, ProcessColoursAreFoundOrMadeOnceAndUndone) {
    // A colour of a default swatch's values is that swatch.
    EXPECT_EQ(Resolve(ProcessSpec(0, 0, {0.15, 1, 1, 0})), doc_->GetBuiltInSwatch(7));

    struct Case {
        ZuColorSpec spec;
        const char* name;
        SwatchKind kind;
    };
    // Unnamed colours are named from their values. CMYK fractions become percentages (0.25 gives
    // 25), RGB fractions are scaled to 255 and rounded (0.5 gives 127.5, so 128), and Lab values
    // are used as they are. The cases with a non-zero space and a name become spot swatches under
    // that name.
    const Case cases[] = {
        {ProcessSpec(0, 0, {0.5, 0.25, 0, 0}), "C=50 M=25 Y=0 K=0", kProcessSwatch},
        {ProcessSpec(1, 0, {0, 0.5, 1}), "R=0 G=128 B=255", kProcessSwatch},
        {ProcessSpec(2, 0, {50, 0, 0}), "L=50 a=0 b=0", kProcessSwatch},
        {ProcessSpec(0, 1, {0, 0, 0, 0.5}, u"Spot Grey"), "Spot Grey", kSpotSwatch},
        {ProcessSpec(1, 3, {1, 0, 0}, u"Spot Red"), "Spot Red", kSpotSwatch},
        {ProcessSpec(7, 1, {20, 10, -10}, u"Spot Lab"), "Spot Lab", kSpotSwatch},
    };
    for (const Case& c : cases) {
        const int32_t before = SwatchCount();
        const UID made = Resolve(c.spec);
        ASSERT_NE(made, kInvalidUID) << c.name;
        EXPECT_EQ(KindOf(made), c.kind) << c.name;
        ZuColorSpec back;
        EXPECT_TRUE(doc_->GetColorSpec(made, back));
        EXPECT_EQ(U8(back.name.View()), c.name);
        // Must run before the undo below, while the swatch exists: the second request has to find
        // it, leaving the count one higher and not two.
        EXPECT_EQ(Resolve(c.spec), made) << c.name;
        EXPECT_EQ(SwatchCount(), before + 1) << c.name;

        // A single undo must remove the swatch. That also means the second Resolve, which only
        // found it, may not have added an undo step of its own. Each case then starts from the
        // same list.
        ASSERT_EQ(Undo(db_), kSuccess) << c.name;
        EXPECT_EQ(SwatchCount(), before) << c.name;
        const std::u16string name = PMString(c.name).Units();
        EXPECT_EQ(doc_->FindSwatch(name.data(), name.size()), kInvalidUID) << c.name;
    }
    // Values out of range make nothing.
    const int32_t before = SwatchCount();
    // The first component, 2, is above the full value of 1.
    EXPECT_EQ(Resolve(ProcessSpec(0, 0, {2, 0, 0, 0})), kInvalidUID);
    EXPECT_EQ(SwatchCount(), before);
    // A reference resolves once and keeps its swatch.
    ZuColorRef ref(doc_.get(), ProcessSpec(1, 0, {0.2, 0.2, 0.2}));
    const UID first = ref.GetSwatchUID();
    EXPECT_NE(first, kInvalidUID);
    EXPECT_EQ(ref.GetSwatchUID(), first);
    EXPECT_EQ(SwatchCount(), before + 1);
    // Without a document nothing resolves.
    EXPECT_EQ(ZuColorRef(nullptr, IndexSpec(2)).GetSwatchUID(), kInvalidUID);
    // With no document the spec stays kNone, unlike GetColorSpec on a real document, which answers
    // black for a UID it doesn't know.
    EXPECT_EQ(ZuColorRef(nullptr, UID(5)).GetSpec().kind, ZuColorSpec::kNone);
}

class StrokeRefsTest : public SwatchRefsTest {
protected:
    // Maps stroke style keys to translated names. As a member it outlives TearDown, so the plug-in
    // object still exists while the host shuts down.
    TranslationPlugIn translations_{PluginID(0x7E910), {{"ThinThick", "Dünn-Dick"}, {"Solid", "Durchgehend"}}};
};

TEST_F(StrokeRefsTest, EveryBuiltInStrokeIndexResolvesBothWays) {
    // The untranslated pass has to come first, because the plug-in stays loaded once the second
    // pass has loaded it. Both passes expect the same indices, so recognising a built-in style may
    // not depend on its displayed name.
    for (bool translated : {false, true}) {
        if (translated) {
            ASSERT_EQ(LoadLinkedPlugin(&translations_).state, PluginState::kLoaded);
        }
        for (int32_t index = 0; index < 11; ++index) {
            const ZuStrokeStyleRef style = doc_->GetBuiltInStrokeStyle(index);
            ASSERT_NE(style.style, kInvalidUID) << index;
            ZuStrokeSpec spec;
            EXPECT_TRUE(doc_->GetStrokeSpec(style, spec)) << index;
            EXPECT_EQ(spec.kind, ZuStrokeSpec::kIndex) << index;
            EXPECT_EQ(spec.index, index);

            ZuStrokeSpec byIndex;
            byIndex.SetIndex(index);
            EXPECT_EQ(ZuStrokeRef(doc_.get(), byIndex).GetStrokeStyle(), style) << index;
            EXPECT_EQ(ZuStrokeRef(doc_.get(), style).GetSpec().index, index);
        }
        const ZuStrokeStyleRef thinThick = doc_->GetBuiltInStrokeStyle(6);
        EXPECT_EQ(thinThick.typeClass, kStripedStrokeStyleBoss);
        EXPECT_EQ(doc_->FindStrokeStyle(u"ThinThick", 9), thinThick);
        // A key's translation finds it too, once there is one.
        EXPECT_EQ(doc_->FindStrokeStyle(u"Dünn-Dick", 9) == thinThick, translated);
    }
    EXPECT_EQ(doc_->GetBuiltInStrokeStyle(-1), ZuStrokeStyleRef{});
    // Valid stroke indices are 0 to 10. Here 11 is simply out of range, and the empty reference is
    // the answer for it.
    EXPECT_EQ(doc_->GetBuiltInStrokeStyle(11), ZuStrokeStyleRef{});
}

TEST_F(StrokeRefsTest, CustomStylesByName) {
    const UID dash = ResourceBuilder(db_).AddStrokeStyle(kDashedStrokeStyleBoss, "Long Dash", {6, 2});
    ASSERT_NE(dash, kInvalidUID);
    const ZuStrokeStyleRef style = doc_->FindStrokeStyle(u"Long Dash", 9);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(style, (ZuStrokeStyleRef{kDashedStrokeStyleBoss, dash}));
    EXPECT_EQ(doc_->FindStrokeStyle(u"long dash", 9), ZuStrokeStyleRef{});
    // Length 4 passes only "Long": a prefix of a name is no match.
    EXPECT_EQ(doc_->FindStrokeStyle(u"Long Dash", 4), ZuStrokeStyleRef{});

    ZuStrokeSpec spec;
    EXPECT_TRUE(doc_->GetStrokeSpec(style, spec));
    EXPECT_EQ(spec.kind, ZuStrokeSpec::kName);
    EXPECT_EQ(U8(spec.name.View()), "Long Dash");
    EXPECT_EQ(ZuStrokeRef(doc_.get(), spec).GetStrokeStyle(), style);

    // A reference the table does not hold, or of another type class, is no style.
    ZuStrokeSpec untouched;
    // The UID is right but the class is not. Both parts of the reference have to match.
    EXPECT_FALSE(doc_->GetStrokeSpec(ZuStrokeStyleRef{kSolidStrokeStyleBoss, dash}, untouched));
    EXPECT_FALSE(doc_->GetStrokeSpec(ZuStrokeStyleRef{}, untouched));
    EXPECT_FALSE(doc_->GetStrokeSpec(ZuStrokeStyleRef{kDashedStrokeStyleBoss, UID(99999)}, untouched));
    EXPECT_EQ(untouched.kind, ZuStrokeSpec::kNone);

    ZuStrokeSpec unknown;
    unknown.SetName(u"Nothing", 7);
    EXPECT_EQ(ZuStrokeRef(doc_.get(), unknown).GetStrokeStyle(), ZuStrokeStyleRef{});
    EXPECT_EQ(ZuStrokeRef(doc_.get(), ZuStrokeSpec{}).GetStrokeStyle(), ZuStrokeStyleRef{});
    EXPECT_EQ(ZuStrokeRef(nullptr, spec).GetStrokeStyle(), ZuStrokeStyleRef{});
}

TEST_F(SwatchRefsTest, CustomResourcesResolveTheSameAfterSaveAndReopening) {
    ResourceBuilder builder(db_);
    const UID brand = builder.AddProcessSwatch("Brand", kPMCsCalCMYK, {0.1, 0.2, 0.3, 0.4});
    ASSERT_NE(builder.AddTint(brand, 40), kInvalidUID);
    ASSERT_NE(builder.AddStrokeStyle(kDottedStrokeStyleBoss, "Fine Dots", {1.5}), kInvalidUID);
    ASSERT_NE(builder.AddFontFamily("Humanist"), kInvalidUID);
    constexpr char16_t kQuotes[4] = {u'<', u'>', u'"', u'"'};
    ASSERT_NE(builder.AddLanguage("German: 1996 Reform", kQuotes), kInvalidUID);

    // What the wrapper answers for each: colour specs, stroke specs, a styled face, a code.
    auto answers = [](ZuDocument& doc) {
        // Collects the answers as text without any UIDs, so the two documents are compared by what
        // names, indices and codes resolve to.
        std::string text;
        for (const char16_t* name : {u"Brand", u"Brand 40%", u"Black", u"C=0 M=0 Y=100 K=0"}) {
            ZuColorSpec spec;
            const std::u16string_view view(name);
            text += doc.GetColorSpec(doc.FindSwatch(view.data(), view.size()), spec) ? "+" : "-";
            // Each entry is success, kind, index and name. The index is printed only for index
            // specs and is -1 otherwise, so "Brand" gives "+2:-1:Brand" and Black gives
            // "+1:2:Black".
            text += std::to_string(spec.kind) + ":" + std::to_string(spec.kind == ZuColorSpec::kIndex ? spec.index : -1) +
                    ":" + U8(spec.name.View()) + " ";
        }
        for (const char16_t* name : {u"Fine Dots", u"ThickThin"}) {
            ZuStrokeSpec spec;
            const std::u16string_view view(name);
            text += doc.GetStrokeSpec(doc.FindStrokeStyle(view.data(), view.size()), spec) ? "+" : "-";
            // Here the index is printed for both kinds, so the named "Fine Dots" shows 0. The
            // built-in "ThickThin" gives "+1:7:" with an empty name, as stroke specs by index
            // carry none, unlike colour specs.
            text += std::to_string(spec.kind) + ":" + std::to_string(spec.index) + ":" + U8(spec.name.View()) + " ";
        }
        const UID humanist = doc.FindFontFamily(PMString("Humanist"), PMString(""), 0);
        text += doc.ResolveStyledFace({humanist, PMString("Book")}, 3).style.GetUTF8String() + " ";
        UID language;
        int32_t code = -1;
        // The order matters: the language is filled in by the search, and its code is asked for
        // only when that succeeds.
        text += doc.FindLanguage(PMString("German: 1996 Reform"), false, language) && doc.GetLanguageCode(language, code)
                    ? std::to_string(code)
                    : "none";
        return text;
    };
    const std::string before = answers(*doc_);
    // Checked against a fixed text first; otherwise two equally wrong answers before and after
    // reopening would pass.
    EXPECT_EQ(before,
              "+2:-1:Brand +2:-1:Brand 40% +1:2:Black +1:6:C=0 M=0 Y=100 K=0 +2:0:Fine Dots +1:7: Bold Italic 70");

    const std::filesystem::path file = Sandbox() / "resources.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    // The wrapper has to go before the database it was made for is closed. From then on db_ must
    // not be used, and the rest works on the reopened database.
    doc_.reset();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    ErrorCode error = kSuccess;
    IDataBase* reopened = OpenDocument(file, &error);
    ASSERT_NE(reopened, nullptr) << error.Get();
    ZuRefPtr<ZuDocument> again(CreateZuDocument(reopened));
    EXPECT_EQ(answers(*again), before);
}

TEST_F(SwatchRefsTest, NamesOfAnyUTF16AreReadWithinTheirLength) {
    // Covers unpaired surrogates, a private-use unit and very long names. "Black" followed by a
    // stray unit must not match the Black swatch, so extra units may not be dropped or ignored in
    // the comparison.
    const std::u16string cases[] = {
        u"", u"   ", u"---", u"\xD800", u"Black\xDC00", u"\xE00B", u"Black\xE00B", std::u16string(10000, u'a'),
        std::u16string(10000, u'\xDFFF'),
    };
    for (const std::u16string& name : cases) {
        // Copied to a vector of exactly the name's length, without the terminator a string would
        // have, so code that relies on one reads outside the buffer. For the empty name the
        // pointer may be null.
        const std::vector<char16_t> units(name.begin(), name.end());
        EXPECT_EQ(doc_->FindSwatch(units.data(), units.size()), kInvalidUID) << name.size();
        EXPECT_EQ(doc_->FindStrokeStyle(units.data(), units.size()), ZuStrokeStyleRef{}) << name.size();
    }
}

}  // namespace
