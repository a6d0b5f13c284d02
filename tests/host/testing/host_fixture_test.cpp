// HostFixture: the sandbox, the fake clock and a restart.
#include "host/testing/host_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks that the running host uses the fixture's clock and sandbox directories, and that a saved
// file and the clock's time outlast a restart while the list of open documents does not.
class HostFixtureTest : public HostFixture {};

TEST_F(HostFixtureTest, RunsAHostWithAFakeClockInASandbox) {
    EXPECT_EQ(Host::Current(), &host());
    EXPECT_EQ(&host().GetClock(), &clock());
    EXPECT_EQ(CurrentClock().GetTicks(), 0u);
    EXPECT_EQ(std::filesystem::path(std::getenv("HOME")), Sandbox() / "home");
    EXPECT_EQ(std::filesystem::path(std::getenv("TMPDIR")), Sandbox() / "tmp");
    EXPECT_TRUE(std::filesystem::is_directory(Sandbox() / "tmp"));

    IDataBase* doc = NewDocument("Kept on disk");
    ASSERT_EQ(SaveDocumentAs(doc, Sandbox() / "a.vcd"), kSuccess);
    // Moved on before the restart, so that reading 250 afterwards shows the clock was kept and not
    // set back to 0.
    AdvanceClock(250);
    RestartHost();
    EXPECT_EQ(Host::Current(), &host());
    EXPECT_TRUE(host().GetSession().Documents().empty());
    EXPECT_EQ(CurrentClock().GetTicks(), 250u);
    EXPECT_NE(OpenDocument(Sandbox() / "a.vcd"), nullptr);
}

}  // namespace
