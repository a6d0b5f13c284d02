// ResourceBuilder: what it makes in a document and in the session, what it refuses, and that
// it records no undo step.
#include "host/testing/resource_builder.h"

#include <gtest/gtest.h>

#include "host/core/database.h"
#include "host/core/session.h"
#include "host/resources/languages.h"
#include "host/resources/stroke_styles.h"
#include "host/testing/host_fixture.h"

namespace {

// Adds swatches, font families, stroke styles and languages through ResourceBuilder, then reads
// them back from the lists on the workspace. SetUp opens a fresh document for each test, and the
// second test also runs the builder on the session's database, whose resources hang on the session
// workspace. Refused requests return kInvalidUID, and both tests check that the document has no
// undo step.
class ResourceBuilderTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument("Built");
    }
    UIDRef Workspace() const {
        InterfacePtr<IDocument> doc(db_, db_->GetRootUID());
        return doc->GetDocWorkSpace();
    }
    IDataBase* db_ = nullptr;
};

TEST_F(ResourceBuilderTest, SwatchesOfEveryKindJoinTheListInOrder) {
    ResourceBuilder b(db_);
    // An empty name makes the builder compose one from the components as percentages: 0, 0.5, 1, 0
    // becomes "C=0 M=50 Y=100 K=0".
    const UID process = b.AddProcessSwatch("", kPMCsCalCMYK, {0, 0.5, 1, 0});
    const UID spot = b.AddSpotSwatch("Gold", kPMCsCalRGB, {1, 0.8, 0});
    const UID paper = b.AddSwatch("Cream", kPaperSwatch, kPMCsCalRGB, {1, 1, 0.9});
    // Without a name of its own a tint takes its base's name and the percentage, here "Gold 25%".
    const UID tint = b.AddTint(spot, 25);
    const UID named = b.AddTint(spot, 75.4, "Pale Gold");
    EXPECT_EQ(b.AddTint(Workspace().GetUID(), 50), kInvalidUID);  // no swatch
    // A tint needs a base swatch, which AddSwatch has no argument for, so that kind is refused
    // here.
    EXPECT_EQ(b.AddSwatch("x", kTintSwatch, kPMCsCalRGB, {0, 0, 0}), kInvalidUID);
    InterfacePtr<ISwatchList> list(Workspace());
    // Exactly five more than the built-in swatches: the two refused calls above added nothing.
    ASSERT_EQ(list->GetSwatchCount(), kBuiltInSwatchCount + 5);
    const UID made[] = {process, spot, paper, tint, named};
    const char* names[] = {"C=0 M=50 Y=100 K=0", "Gold", "Cream", "Gold 25%", "Pale Gold"};
    const SwatchKind kinds[] = {kProcessSwatch, kSpotSwatch, kPaperSwatch, kTintSwatch, kTintSwatch};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        // New swatches are appended after the built-in ones, so the i-th made stands at
        // kBuiltInSwatchCount + i.
        EXPECT_EQ(list->GetNthSwatchUID(kBuiltInSwatchCount + i), made[i]);
        InterfacePtr<ISwatchData> data(db_, made[i]);
        EXPECT_EQ(data->GetName().GetUTF8String(), names[i]);
        EXPECT_EQ(data->GetKind(), kinds[i]);
    }
    InterfacePtr<ISwatchData> pale(db_, named);
    EXPECT_EQ(pale->GetTintBase(), spot);
    EXPECT_EQ(pale->GetTint(), 75.4);
    EXPECT_TRUE(UndoNames(db_).empty());
}

TEST_F(ResourceBuilderTest, FamiliesStylesAndLanguagesInDocumentAndSession) {
    for (IDataBase* db : {db_, GetSessionDataBase()}) {
        ResourceBuilder b(db);
        const UID family = b.AddFontFamily("Humanist");
        ASSERT_NE(family, kInvalidUID);
        InterfacePtr<IFontFamily> humanist(db, family);
        EXPECT_EQ(humanist->GetRecord(), *HostFontCatalogue().FindFamily(PMString("Humanist")));
        EXPECT_EQ(b.AddFontFamily("No Such Family"), kInvalidUID);
        EXPECT_NE(b.AddStrokeStyle(kDottedStrokeStyleBoss, "Dots", {1}), kInvalidUID);
        const char16_t quotes[4] = {u'a', u'b', u'c', u'd'};
        EXPECT_NE(b.AddLanguage("Klingon", quotes), kInvalidUID);
    }
    InterfacePtr<IDocFontList> fonts(Workspace());
    EXPECT_EQ(fonts->GetFamilyCount(), 2) << "the default style's Serif Pro, then Humanist";
    InterfacePtr<IStrokeStyleTable> strokes(Workspace());
    EXPECT_EQ(strokes->GetStyleCount(), 12);
    InterfacePtr<ILanguageList> languages(Workspace());
    EXPECT_EQ(languages->GetLanguageCount(), 2);
    InterfacePtr<IDocFontList> session(GetSessionWorkspaceRef());
    EXPECT_EQ(session->GetFamilyCount(), 8);
    EXPECT_TRUE(UndoNames(db_).empty());
    // A builder without a database can still be constructed; its calls return kInvalidUID.
    EXPECT_EQ(ResourceBuilder(nullptr).AddLanguage("x", {u'a', u'b', u'c', u'd'}), kInvalidUID);
}

}  // namespace
