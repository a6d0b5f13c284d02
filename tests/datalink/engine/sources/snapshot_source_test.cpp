// The snapshot source over real snapshot files in a sandbox.
#include "datalink/engine/sources/snapshot_source.h"

#include <gtest/gtest.h>

#include "tests/datalink/engine/sources/snapshot_fixture.h"

namespace {

// Opens a three-record snapshot for reading, then for update, and checks lookups, one changed
// field, one created record and the file's bytes after closing.
class SnapshotSourceTest : public SnapshotFixture {};

TEST_F(SnapshotSourceTest, Smoke) {
    UseDD(u"\tSKU[* E]\tName\tPrice");
    WriteFile("cat.txt", SnapshotBytes({u"B2,Bolt,0.10", u"A1,Anchor,12.50", u"C3,Cable"}));
    ASSERT_TRUE(Open("cat.txt")) << Messages();
    EXPECT_EQ(Get(u"A1", u"Name"), u"Anchor");
    EXPECT_EQ(Get(u"b2", u"Price"), u"0.10");
    // The C3 line ends after its name, so its price reads as empty, while the absent key D4 gives
    // a marker instead.
    EXPECT_EQ(Get(u"C3", u"Price"), u"");
    EXPECT_EQ(Get(u"D4", u"Price"), u"#6");
    Close();
    ASSERT_TRUE(Open("cat.txt", true)) << Messages();
    EXPECT_EQ(Set(u"A1", u"Price", u"13.00"), SFWK_OK);
    EXPECT_EQ(Set(u"Z9", u"Name", u"Zip", 0, true), SFWK_OK);
    EXPECT_EQ(Get(u"A1", u"Price"), u"13.00");
    Close();
    // Records come back in key order, not file order: B2, A1, C3 and the new Z9 become A1, B2, C3,
    // Z9.
    EXPECT_EQ(ReadFile("cat.txt"), "\"A1\",\"Anchor\",\"13.00\"\r\n\"B2\",\"Bolt\",\"0.10\"\r\n\"C3\",\"Cable\",\"\"\r\n\"Z9\",\"Zip\",\"\"\r\n");
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

}  // namespace
