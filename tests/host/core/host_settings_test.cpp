// Small host settings plug-ins read: the user-interface locale and the document's file record.
#include <gtest/gtest.h>

#include "host/core/doc_file_record.h"
#include "host/core/locale_setting.h"
#include "host/testing/host_fixture.h"

namespace {

// Checks two settings by reading them back through the interfaces plug-ins use: a locale that is
// set and then put back to the default, and a path kept on the document's root object. In the
// second test the path is set after the save and must still be there once the document is closed
// and opened again.
class HostSettingsTest : public HostFixture {};

TEST_F(HostSettingsTest, TheLocaleIsTheDefaultUntilSet) {
    EXPECT_EQ(WLocaleSetting::GetLocale(), PMLocaleId());
    SetHostLocale(PMLocaleId{0x0401, 7});
    EXPECT_EQ(WLocaleSetting::GetLocale().GetFeatureSetId(), 0x0401);
    EXPECT_EQ(WLocaleSetting::GetLocale().GetUserInterfaceId(), 7);
    SetHostLocale(PMLocaleId());
    EXPECT_EQ(WLocaleSetting::GetLocale().GetFeatureSetId(), 0);
}

TEST_F(HostSettingsTest, TheFileRecordStartsWithTheDocumentsFileAndKeepsWhatItIsGiven) {
    IDataBase* doc = NewDocument();
    InterfacePtr<IDocFileRecord> record(doc, doc->GetRootUID());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->GetFile().empty());

    // The host leaves the record alone when it saves under a new file.
    const std::filesystem::path first = Sandbox() / "first.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, first), kSuccess);
    EXPECT_TRUE(record->GetFile().empty());
    record->SetFile(first);
    EXPECT_EQ(record->GetFile(), first);
    // Lets go of the document's object before the document is closed.
    record.reset();
    ASSERT_EQ(CloseDocument(doc), kSuccess);

    IDataBase* reopened = OpenDocument(first);
    ASSERT_NE(reopened, nullptr);
    InterfacePtr<IDocFileRecord> again(reopened, reopened->GetRootUID());
    // No save call follows SetFile in this test, yet the path must be found on reopening.
    EXPECT_EQ(again->GetFile(), first);
}

}  // namespace
