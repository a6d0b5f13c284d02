// The plug-in's load and unload seen from inside, with its code linked into the test: the
// framework's per-thread alert handler has its key while the plug-in is loaded, and only then.
#include <gtest/gtest.h>

#include <thread>

#include "framework/log/alert_handler.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

class VellacordPluginLinkedTest : public LinkedVellacordFixture<> {};

TEST_F(VellacordPluginLinkedTest, LoadAllocatesTheAlertHandlerKeyAndUnloadFreesIt) {
    CZuAlertHandler* pluginHandler = GetAlertHandler();
    CZuAlertHandler own;
    ASSERT_TRUE(SetAlertHandler(&own)) << "the load allocated the key";
    EXPECT_EQ(GetAlertHandler(), &own);
    // Another thread starts out with the plug-in's handler, the key's default.
    CZuAlertHandler* seen = nullptr;
    std::thread([&] { seen = GetAlertHandler(); }).join();
    EXPECT_EQ(seen, pluginHandler);

    RestartHost();  // unloads the plug-in
    EXPECT_FALSE(SetAlertHandler(&own)) << "the unload freed the key";
    EXPECT_EQ(GetAlertHandler(), pluginHandler);
}

}  // namespace
