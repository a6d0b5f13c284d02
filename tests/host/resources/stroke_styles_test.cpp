// Stroke styles: the built-in styles of new workspaces, names to entries to references to
// styles and back (with and without translations of the keys), custom styles, and names from
// users' data.
#include "host/resources/stroke_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/session.h"
#include "host/testing/host_fixture.h"
#include "host/testing/resource_builder.h"

namespace {

// Works on the stroke style table of a new document. Reference goes from a name to a class and
// UID, and NameOf goes back from these to the stored name, so the tests can check both directions
// against each other.
class StrokeStylesTest : public HostFixture {
protected:
    // Every host object goes before the host quits.
    void TearDown() override {
        table_ = nullptr;
        HostFixture::TearDown();
    }
    void SetUp() override {
        HostFixture::SetUp();
        doc_ = NewDocument();
        InterfacePtr<IStrokeStyleUtils> utils(
            static_cast<IStrokeStyleUtils*>(UtilsBoss::QueryUtils(IStrokeStyleUtils::kIID)));
        ASSERT_TRUE(utils);
        table_ = InterfacePtr<IStrokeStyleTable>(utils->QueryStrokeStyleTable(doc_));
        ASSERT_TRUE(table_);
    }
    // The reference of a name, through op 8 and op 5.
    std::pair<ClassID, UID> Reference(const PMString& name) const {
        // Starts at a value that is no answer, so the check below proves that a failed search
        // writes -1 and does not leave the variable alone.
        int32_t entry = 99;
        ClassID cls;
        UID uid;
        if (!table_->FindByName(name, &entry, 1)) {
            EXPECT_EQ(entry, -1);
            // The empty pair holds the invalid class and UID, which the tests compare against when
            // a name must not be found.
            return {};
        }
        table_->GetReference(entry, &cls, &uid);
        return {cls, uid};
    }
    // The stored name of a reference, through op 10 and op 14.
    std::string NameOf(ClassID cls, UID uid) const {
        // A reference the table does not accept gives no style, and the text "(none)" then stands
        // out in a failed comparison.
        InterfacePtr<IStrokeStyleInfo> style(table_->QueryStyle(cls, uid));
        return style ? style->GetName(1).GetUTF8String() : "(none)";
    }

    IDataBase* doc_ = nullptr;
    InterfacePtr<IStrokeStyleTable> table_;
    // Outlives the host, which holds it while loaded.
    TranslationPlugIn translations_{PluginID(0x7E900), {{"ThinThick", "Dünn-Dick"}, {"Solid", "Durchgehend"}}};
};

TEST_F(StrokeStylesTest, NewWorkspacesBeginWithTheElevenBuiltInStyles) {
    // The order is that of the table: one solid, three dashed, one dotted and six striped styles,
    // eleven in all. ThinThick is entry 6, which later tests rely on.
    const ClassID classes[11] = {kSolidStrokeStyleBoss,   kDashedStrokeStyleBoss,  kDashedStrokeStyleBoss,
                                 kDashedStrokeStyleBoss,  kDottedStrokeStyleBoss,  kStripedStrokeStyleBoss,
                                 kStripedStrokeStyleBoss, kStripedStrokeStyleBoss, kStripedStrokeStyleBoss,
                                 kStripedStrokeStyleBoss, kStripedStrokeStyleBoss};
    InterfacePtr<IStrokeStyleUtils> utils(static_cast<IStrokeStyleUtils*>(UtilsBoss::QueryUtils(IStrokeStyleUtils::kIID)));
    InterfacePtr<IStrokeStyleTable> session(utils->QueryStrokeStyleTable(GetSessionDataBase()));
    // The session has a table of its own, and it must begin with the same styles as that of a
    // document.
    for (IStrokeStyleTable* table : {table_.get(), session.get()}) {
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->GetStyleCount(), 11);
        for (int32_t i = 0; i < 11; ++i) {
            SCOPED_TRACE(kBuiltInStrokeStyleNames[i]);
            ClassID cls;
            UID uid;
            table->GetReference(i, &cls, &uid);
            EXPECT_EQ(cls, classes[i]);
            EXPECT_EQ(uid, table->GetNthStyleUID(i));
            InterfacePtr<IStrokeStyleInfo> style(table->QueryStyle(cls, uid));
            ASSERT_TRUE(style);
            const PMString name = style->GetName(1);
            EXPECT_EQ(name.GetUTF8String(), kBuiltInStrokeStyleNames[i]);
            // Built-in names are translation keys, unlike the names of custom styles.
            EXPECT_TRUE(name.IsTranslatable());
            int32_t entry = -1;
            EXPECT_TRUE(table->FindByName(PMString(kBuiltInStrokeStyleNames[i]), &entry, 1));
            EXPECT_EQ(entry, i);
        }
    }
    EXPECT_EQ(utils->QueryStrokeStyleTable(nullptr), nullptr);
    // Both start at 5, so that the invalid values afterwards can only have been written by the
    // call. Index 11 is the first one past the end.
    ClassID cls(5);
    UID uid(5);
    table_->GetReference(11, &cls, &uid);
    EXPECT_EQ(cls, kInvalidClass);
    EXPECT_EQ(uid, kInvalidUID);
    // Neither a negative index nor missing outputs may bring the call down; there is no result to
    // compare.
    table_->GetReference(-1, nullptr, nullptr);
}

TEST_F(StrokeStylesTest, ThinThickResolvesBothWaysAlsoUnderATranslation) {
    const auto [cls, uid] = Reference(PMString("ThinThick"));
    EXPECT_EQ(cls, kStripedStrokeStyleBoss);
    EXPECT_EQ(uid, table_->GetNthStyleUID(6));
    EXPECT_EQ(NameOf(cls, uid), "ThinThick");
    EXPECT_EQ(Reference(PMString("thinthick")).second, kInvalidUID);  // case-sensitive

    // Loaded only here, so the lines above run without a translation and those below with one. The
    // UID found before must come back for both the key and the translated name.
    ASSERT_EQ(LoadLinkedPlugin(&translations_).state, PluginState::kLoaded);
    EXPECT_EQ(Reference(PMString("Dünn-Dick")).second, uid);
    EXPECT_EQ(Reference(PMString("ThinThick")).second, uid);  // the key still finds it
    EXPECT_EQ(Reference(PMString("Durchgehend")).second, table_->GetNthStyleUID(0));
    EXPECT_EQ(NameOf(cls, uid), "ThinThick");  // stored as the key
    // A copy of the name, since Translate changes the string it is called on. The style itself
    // goes on holding the key.
    PMString shown = InterfacePtr<IStrokeStyleInfo>(table_->QueryStyle(cls, uid))->GetName(1);
    EXPECT_TRUE(shown.Translate());
    EXPECT_EQ(shown.GetUTF8String(), "Dünn-Dick");
    EXPECT_EQ(Reference(PMString("dünn-dick")).second, kInvalidUID);
}

TEST_F(StrokeStylesTest, CustomStylesHavePlainNamesAndTheirOwnTypeClass) {
    ResourceBuilder b(doc_);
    const UID dashes = b.AddStrokeStyle(kDashedStrokeStyleBoss, "Dash 2-1", {2, 1});
    const UID dots = b.AddStrokeStyle(kDottedStrokeStyleBoss, "Fine Dots", {0.5});
    const UID stripes = b.AddStrokeStyle(kStripedStrokeStyleBoss, "ThinThick", {0, 0.1, 0.5, 1});  // a key's name
    ASSERT_NE(dashes, kInvalidUID);
    ASSERT_NE(dots, kInvalidUID);
    // A class that is no stroke style is refused and adds nothing, so the count below is 11 + 3 =
    // 14.
    EXPECT_EQ(b.AddStrokeStyle(kSwatchBoss, "Not a style", {}), kInvalidUID);
    EXPECT_EQ(table_->GetStyleCount(), 14);

    const auto [cls, uid] = Reference(PMString("Dash 2-1"));
    EXPECT_EQ(cls, kDashedStrokeStyleBoss);
    EXPECT_EQ(uid, dashes);
    InterfacePtr<IStrokeStyleInfo> style(table_->QueryStyle(cls, uid));
    EXPECT_FALSE(style->GetName(1).IsTranslatable());
    EXPECT_EQ(style->GetPattern(), (std::vector<double>{2, 1}));
    EXPECT_EQ(Reference(PMString("Fine Dots")).first, kDottedStrokeStyleBoss);
    // The first entry of a name wins: the built-in before the custom style.
    EXPECT_EQ(Reference(PMString("ThinThick")).second, table_->GetNthStyleUID(6));
    EXPECT_NE(stripes, table_->GetNthStyleUID(6));

    // A reference must name a listed style of its own class.
    EXPECT_EQ(table_->QueryStyle(kDottedStrokeStyleBoss, dashes), nullptr);
    EXPECT_EQ(table_->QueryStyle(kStrokeStyleBoss, dashes), nullptr);
    EXPECT_EQ(table_->QueryStyle(kDashedStrokeStyleBoss, kInvalidUID), nullptr);
    EXPECT_EQ(table_->QueryStyle(kDashedStrokeStyleBoss, UID(9999)), nullptr);
    // Here the class does match the object, which exists; it is refused because the table does not
    // list it.
    EXPECT_EQ(table_->QueryStyle(doc_->GetClass(doc_->GetRootUID()), doc_->GetRootUID()), nullptr);
}

TEST_F(StrokeStylesTest, NamesFromUsersDataFindNothing) {
    // Empty and blank text, half a surrogate pair, a private-use character, a very long name and
    // near misses of "Solid" with a space too many or a letter too few. The search must neither
    // trim nor match a beginning.
    const std::u16string names[] = {u"", u" ", u"--", u"\xDBFF", u"\uE00B", std::u16string(10000, u'S'), u"Solid ",
                                    u"Soli"};
    for (const std::u16string& units : names) {
        PMString name{std::u16string_view(units)};
        name.SetTranslatable(false);
        EXPECT_EQ(Reference(name).second, kInvalidUID);
    }
    // The entry may be left out when only the answer matters. The second line shows that the same
    // call does find the exact name.
    EXPECT_FALSE(table_->FindByName(PMString("Solid "), nullptr, 1));
    EXPECT_TRUE(table_->FindByName(PMString("Solid"), nullptr, 1));
}

}  // namespace
