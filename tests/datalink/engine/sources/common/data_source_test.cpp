// The table of open data sources: one slot per kind, opening a kind closes what its slot held,
// and closing every source (the plug-in's unload) writes updated snapshots back with the held
// descriptor. The last test unloads the real plug-in.
#include "datalink/engine/sources/common/data_source.h"

#include <gtest/gtest.h>

#include <memory>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/sources/current_sources.h"
#include "tests/datalink/engine/descriptor/linked_descriptor_fixture.h"
#include "tests/datalink/engine/sources/snapshot/snapshot_fixture.h"
#include "tests/datalink/engine/sources/table_source.h"

namespace {

constexpr char16_t kDD[] = u"\tSKU[*]\tName\tPrice";
const std::vector<std::u16string> kCatalog = {u"B2,Bolt,0.10", u"A1,Anchor,12.50"};
// The record set written anew, the other one as it stood.
constexpr char kUpdated[] = "\"A1\",\"Anchor\",\"13.00\"\r\nB2,Bolt,0.10\r\n";

class DataSourceTest : public SnapshotFixture {
protected:
    void SetUp() override {
        SnapshotFixture::SetUp();
        UseDD(kDD);
        WriteFile("cat.txt", SnapshotBytes(kCatalog));
    }
    void TearDown() override {
        GetCurrentDDHolder().dd = nullptr;  // the fixture frees it
        SnapshotFixture::TearDown();
    }
    static bool AllSlotsEmpty() {
        for (int32_t slot = 0; slot < kDataSourceSlots; ++slot)
            if (GetOpenDataSource(slot) != nullptr) return false;
        return true;
    }
};

TEST_F(DataSourceTest, OneSlotPerKindAndOpeningAKindClosesItsSlot) {
    for (const int32_t slot : {-1, kPrivateRunSlot + 1}) {
        EXPECT_EQ(GetOpenDataSource(slot), nullptr);
        EXPECT_EQ(CreateDataSource(slot, kSnapshotFileKind), nullptr);
        CloseDataSource(slot, dd_, log_);
    }
    // The private run slot lies past the kinds' slots: a source there is no kind's.
    static_assert(kPrivateRunSlot >= kDataSourceSlots);
    DataSource* run = CreateDataSource(kPrivateRunSlot, kSnapshotFileKind);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(GetOpenDataSource(kPrivateRunSlot), run);
    for (int32_t slot = 0; slot < kDataSourceSlots; ++slot) EXPECT_EQ(GetOpenDataSource(slot), nullptr);
    CloseDataSource(kPrivateRunSlot, dd_, log_);
    EXPECT_EQ(GetOpenDataSource(kPrivateRunSlot), nullptr);
    TableRows first, second, workbook;
    DataSource* odbc = OpenTableSource(kODBCKind, first);
    ASSERT_NE(odbc, nullptr);
    ASSERT_NE(OpenTableSource(kExcelWorkbookKind, workbook), nullptr);
    EXPECT_EQ(GetOpenDataSource(kODBCKind), odbc);
    EXPECT_EQ(odbc->kind, kODBCKind);
    EXPECT_EQ(odbc->state, nullptr) << "a new source holds nothing of its kind until its opener makes it";
    EXPECT_EQ(odbc->flags, 0);

    ASSERT_NE(OpenTableSource(kODBCKind, second), nullptr);
    EXPECT_EQ(first.closes, 1);
    EXPECT_EQ(first.closedWith, u"(none)") << "no descriptor is held";
    EXPECT_EQ(workbook.closes, 0);

    CloseOdbcSource(log_);
    EXPECT_EQ(second.closes, 1);
    EXPECT_EQ(GetOpenDataSource(kODBCKind), nullptr);
    CloseOdbcSource(log_);
    EXPECT_EQ(second.closes, 1);
    CloseDataSource(kExcelWorkbookKind, dd_, log_);
    EXPECT_EQ(workbook.closedWith, u"dd.txt");
    EXPECT_TRUE(AllSlotsEmpty());

    const bool online[] = {false, true, true, true, false, false};
    for (int32_t kind = 0; kind <= kSnapshotStringKind; ++kind) EXPECT_EQ(IsOnlineDataKind(kind), online[kind]) << kind;
}

TEST_F(DataSourceTest, ClosingEverySourceWritesBackWithTheHeldDescriptor) {
    GetCurrentDDHolder().dd = dd_;
    ASSERT_TRUE(Open("cat.txt", true)) << Messages();
    ASSERT_EQ(Set(u"A1", u"Price", u"13.00"), SFWK_OK);
    TableRows odbc, workbook;
    ASSERT_NE(OpenTableSource(kODBCKind, odbc), nullptr);
    ASSERT_NE(OpenTableSource(kExcelWorkbookKind, workbook), nullptr);

    CloseAllDataSources();
    EXPECT_TRUE(AllSlotsEmpty());
    EXPECT_EQ(ReadFile("cat.txt"), kUpdated);
    EXPECT_EQ(odbc.closedWith, u"dd.txt");
    EXPECT_EQ(workbook.closedWith, u"dd.txt");
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// Without a descriptor the write-back cannot be done, and the updates wait in the data/index
// file, which is kept although it is not to be kept, for the next close that has one.
TEST_F(DataSourceTest, WithoutADescriptorTheUpdatesWaitInTheIndex) {
    ASSERT_TRUE(Open("cat.txt", true, true, false)) << Messages();
    ASSERT_EQ(Set(u"A1", u"Price", u"13.00"), SFWK_OK);
    CloseAllDataSources();
    EXPECT_TRUE(AllSlotsEmpty());
    EXPECT_EQ(ReadFile("cat.txt"), SnapshotBytes(kCatalog));
    EXPECT_TRUE(Exists("cat.txt.x"));
    EXPECT_TRUE(LoggedEntries().empty()) << "the unload has no log: " << Messages();

    ASSERT_TRUE(Open("cat.txt", true, true, false)) << Messages();
    EXPECT_EQ(Get(u"A1", u"Price"), u"13.00");
    Close();
    EXPECT_EQ(ReadFile("cat.txt"), kUpdated);
    EXPECT_FALSE(Exists("cat.txt.x"));
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// The real plug-in, linked into the test: its unload closes every open source.
class PlugInUnloadTest : public LinkedDescriptorFixture {
protected:
    void SetUp() override {
        LinkedDescriptorFixture::SetUp();
        if (HasFatalFailure()) return;
        set_->WriteDD("dd.txt", kDD);
        std::ofstream(set_->Sandbox().Posix("cat.txt"), std::ios::binary) << SnapshotBytes(kCatalog);
    }
    void TearDown() override {
        CloseAllDataSources();
        LinkedDescriptorFixture::TearDown();
    }
};

TEST_F(PlugInUnloadTest, UnloadWritesBackWhatWasUpdated) {
    DataDescriptor* dd = nullptr;
    ASSERT_TRUE(set_->Read(dd, u"dd.txt"));
    SetCurrentDD(dd, log_);
    ZuFile snapshot;
    ASSERT_EQ(snapshot.SetPath(set_->Sandbox().Win(u"cat.txt")), kMacNoError);
    ASSERT_TRUE(OpenCurrentSnapshot(snapshot, true, true, log_));
    MacStatus status = 0;
    ASSERT_EQ(SetFieldWithKey(status, nullptr, ustring(u"13.00"), u"A1", u"Price", 0, false, nullptr,
                              GetOpenDataSource(kSnapshotFileKind), GetCurrentDD(), false),
              SFWK_OK);
    TableRows odbc;
    ASSERT_NE(OpenTableSource(kODBCKind, odbc), nullptr);

    RestartHost();
    EXPECT_EQ(GetOpenDataSource(kSnapshotFileKind), nullptr);
    EXPECT_EQ(GetOpenDataSource(kODBCKind), nullptr);
    EXPECT_EQ(odbc.closedWith, u"dd.txt");
    std::ifstream in(set_->Sandbox().Posix("cat.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kUpdated);
    EXPECT_EQ(MacOpenFileCount(), 0u);
    EXPECT_TRUE(LoggedEntries().empty()) << ToUtf8(LoggedEntries()[0].text);
}

}  // namespace
