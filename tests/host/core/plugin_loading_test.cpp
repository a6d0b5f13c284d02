// Loading plug-in modules: registration, queries, refusal, conflicts, order and the checks at quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/core/module_resources.h"
#include "host/core/string_table.h"
#include "tests/plugins/test_plugin/test_plugin_interfaces.h"

namespace {

// Loads real shared modules into a fresh Host in each test, then compares the loader's records,
// the object model and the journal of loads and unloads. Each test finishes with Quit, whose list
// of problems must be empty unless an object was deliberately kept. References into a plug-in
// therefore have to be dropped before Quit, by reset or by leaving their scope. An environment
// variable tells a module to refuse its load.
const std::string kPluginDir = VC_TEST_PLUGIN_DIR;
// Lies in a sibling folder, so LoadFolder on kPluginDir does not pick it up and a test loads it by
// its path.
const std::string kClashPath = std::string(VC_TEST_PLUGIN_DIR "-clash/TestPluginClash.so");

// The test plug-ins use the same offsets under different prefixes, so the prefix alone decides
// whose interface is meant.
PMIID IID(uint32_t prefix, uint32_t offset) { return PMIID(prefix + offset); }

class PluginLoadingTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process: clearing it first removes an inherited value,
    // and clearing it afterwards keeps a refusal out of the next test.
    void SetUp() override { unsetenv("TEST_PLUGIN_REFUSE"); }
    void TearDown() override { unsetenv("TEST_PLUGIN_REFUSE"); }
};

TEST_F(PluginLoadingTest, LoadsAFolderInNameOrderAndQueriesUnderExplicitIIDs) {
    Host host;
    auto loaded = host.Plugins().LoadFolder(kPluginDir);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->name, "TestPluginA");
    EXPECT_EQ(loaded[1]->name, "TestPluginB");
    for (const PluginRecord* rec : loaded) ASSERT_EQ(rec->state, PluginState::kLoaded) << rec->error;
    // Each module carries its own resources.
    ASSERT_NE(loaded[0]->module, loaded[1]->module);
    const ModuleResource* list = FindModuleResource(loaded[1]->module, kStringListResourceType, 100);
    ASSERT_NE(list, nullptr);
    // The length is given because the text holds zero bytes: 6 for "first" with its zero and 12
    // for "TestPluginB" with its own, 18 in all.
    EXPECT_EQ(list->bytes, std::string("first\0TestPluginB\0", 18));
    EXPECT_EQ(FindModuleResource(loaded[1]->module, kStringListResourceType, 101), nullptr);
    EXPECT_EQ(host.Plugins().GetPluginVersion(PluginID(kTestPluginAPrefix)), "1.0.0");
    EXPECT_EQ(host.Plugins().GetPluginVersion(PluginID(0x7E900)), std::nullopt);

    for (uint32_t prefix : {kTestPluginAPrefix, kTestPluginBPrefix}) {
        SCOPED_TRACE(prefix);
        // The IID is built from the prefix because ITestProbe::kIID names only the first plug-in's
        // probe.
        InterfacePtr<ITestProbe> probe(static_cast<ITestProbe*>(
            host.Model().CreateObject(ClassID(prefix + kTestBossOffset), IID(prefix, kTestProbeIIDOffset))));
        ASSERT_TRUE(probe);
        probe->SetValue(40);
        InterfacePtr<ITestCounter> counter(probe, IID(prefix, kTestCounterIIDOffset));
        ASSERT_TRUE(counter);
        // The second implementation finds the first through their boss.
        EXPECT_EQ(counter->ProbeValuePlus(2), 42);

        // Belongs to the utils boss, not to the one under test, so it can still report the counts
        // after that one is gone.
        InterfacePtr<ITestUtils> utils(
            static_cast<ITestUtils*>(UtilsBoss::QueryUtils(IID(prefix, kTestUtilsIIDOffset))));
        ASSERT_TRUE(utils);
        EXPECT_EQ(utils->Owner(), PluginID(prefix));
        EXPECT_EQ(utils->LoadCount(), 1);
        // The two are the probe and the counter; the utils object itself is not counted.
        EXPECT_EQ(utils->CreatedCount(), 2);
        EXPECT_EQ(utils->DestroyedCount(), 0);
        probe.reset();
        EXPECT_EQ(utils->CreatedCount(), 2);  // the counter keeps the boss alive
        counter.reset();
        // Dropping the last reference destroys both objects at once, including the probe whose
        // pointer was reset earlier.
        EXPECT_EQ(utils->DestroyedCount(), 2);
    }
    EXPECT_TRUE(host.Quit().empty());
}

TEST_F(PluginLoadingTest, UnloadsInReverseOrderOnceAndClosesCleanly) {
    Host host;
    host.Plugins().LoadFolder(kPluginDir);
    InterfacePtr<ITestUtils> utilsA(static_cast<ITestUtils*>(UtilsBoss::QueryUtils(ITestUtils::kIID)));
    ASSERT_TRUE(utilsA);

    host.Plugins().UnloadAll();
    // The module is still open after UnloadAll, so its code can be called. It is closed only
    // during Quit.
    EXPECT_EQ(utilsA->LoadCount(), 1);
    EXPECT_EQ(utilsA->UnloadCount(), 1);
    // A reference still held at Quit would be reported as a problem.
    utilsA.reset();

    EXPECT_TRUE(host.Quit().empty());
    // Plug-ins unload in the reverse of their load order, and closing begins only after the last
    // unload. Each unload appears once although Quit follows UnloadAll.
    EXPECT_EQ(host.Plugins().Journal(),
              (std::vector<std::string>{"load host", "load TestPluginA", "load TestPluginB", "unload TestPluginB",
                                        "unload TestPluginA", "unload host", "close TestPluginB", "close TestPluginA",
                                        "close host"}));
}

TEST_F(PluginLoadingTest, ARefusedLoadLeavesThePluginInertAndUnregistered) {
    // Names the plug-in that is to refuse, and must be set before the folder is loaded.
    setenv("TEST_PLUGIN_REFUSE", "TestPluginB", 1);
    Host host;
    host.Plugins().LoadFolder(kPluginDir);
    // The record can still be found after a refusal; its state tells it from a loaded plug-in.
    const PluginRecord* b = host.Plugins().Find(PluginID(kTestPluginBPrefix));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->state, PluginState::kRefused);
    EXPECT_FALSE(host.Plugins().IsLoaded(PluginID(kTestPluginBPrefix)));
    EXPECT_EQ(host.Plugins().GetPluginVersion(PluginID(kTestPluginBPrefix)), std::nullopt);

    EXPECT_FALSE(host.Model().IsClassRegistered(ClassID(kTestPluginBPrefix + kTestBossOffset)));
    EXPECT_TRUE(host.Model().ImplementationsOf(PluginID(kTestPluginBPrefix)).empty());
    EXPECT_EQ(host.Model().CreateObject(ClassID(kTestPluginBPrefix + kTestBossOffset)), nullptr);
    EXPECT_EQ(UtilsBoss::QueryUtils(IID(kTestPluginBPrefix, kTestUtilsIIDOffset)), nullptr);
    // A loads as usual beside it.
    EXPECT_TRUE(host.Plugins().IsLoaded(PluginID(kTestPluginAPrefix)));

    EXPECT_TRUE(host.Quit().empty());
    const auto& journal = host.Plugins().Journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "refuse TestPluginB"), journal.end());
    // A plug-in that refused its load gets no unload call.
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "unload TestPluginB"), journal.end());
}

TEST_F(PluginLoadingTest, TwoPluginsAddingOneInterfaceToAClassIsALoadError) {
    Host host;
    // Loaded first, so this plug-in holds the interface and the second one is the one to fail.
    ASSERT_EQ(host.Plugins().LoadModule(kPluginDir + "/TestPluginA.so").state, PluginState::kLoaded);
    const PluginRecord& clash = host.Plugins().LoadModule(kClashPath);
    EXPECT_EQ(clash.state, PluginState::kFailed);
    EXPECT_NE(clash.error.find("0x7E010"), std::string::npos) << clash.error;
    // The failure takes back everything the plug-in registered, its own class as well as the
    // disputed add-in.
    EXPECT_FALSE(host.Model().IsClassRegistered(ClassID(kTestPluginClashPrefix)));
    EXPECT_TRUE(host.Model().ImplementationsOf(PluginID(kTestPluginClashPrefix)).empty());
    // The first plug-in's add-in is untouched.
    InterfacePtr<ITestUtils> utils(static_cast<ITestUtils*>(UtilsBoss::QueryUtils(ITestUtils::kIID)));
    ASSERT_TRUE(utils);
    EXPECT_EQ(utils->Owner(), PluginID(kTestPluginAPrefix));
    utils.reset();
    EXPECT_TRUE(host.Quit().empty());
}

TEST_F(PluginLoadingTest, AMissingModuleFailsWithTheLoadersReason) {
    Host host;
    const PluginRecord& rec = host.Plugins().LoadModule(kPluginDir + "/NoSuchPlugin.so");
    EXPECT_EQ(rec.state, PluginState::kFailed);
    EXPECT_FALSE(rec.error.empty());
    EXPECT_TRUE(host.Quit().empty());
}

TEST_F(PluginLoadingTest, AnObjectThatOutlivesItsPluginIsReportedAtQuit) {
    Host host;
    host.Plugins().LoadModule(kPluginDir + "/TestPluginA.so");
    // Declared after host, so it is destroyed first and its last release happens while the host
    // still exists.
    InterfacePtr<ITestProbe> kept(static_cast<ITestProbe*>(
        host.Model().CreateObject(ClassID(kTestPluginAPrefix + kTestBossOffset), ITestProbe::kIID)));
    ASSERT_TRUE(kept);
    const std::vector<std::string> problems = host.Quit();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("TestPluginA"), std::string::npos);
    // Its module stays open, so the object can still be released safely.
    EXPECT_EQ(kept->Value(), 7);
}

}  // namespace
