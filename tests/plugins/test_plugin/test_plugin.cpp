// A small plug-in for the loader's tests: two implementations on a boss class of its own,
// one add-in on the host's utils boss, counters of its loads, unloads and objects, and a
// refusal to load when TEST_PLUGIN_REFUSE names it.
//
// Built several times with different TEST_PLUGIN_PREFIX and TEST_PLUGIN_NAME values;
// TEST_PLUGIN_ADDIN_PREFIX picks the prefix of the add-in's interface ID, so a build can be
// made to clash with another.
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/core/host_ids.h"
#include "host/core/plugin_base.h"
#include "host/core/string_table.h"
#include "tests/plugins/test_plugin/test_plugin_interfaces.h"

namespace {

constexpr uint32_t kPrefix = TEST_PLUGIN_PREFIX;
constexpr uint32_t kAddInPrefix = TEST_PLUGIN_ADDIN_PREFIX;

constexpr ImplementationID kProbeImpl{kPrefix + 0};
constexpr ImplementationID kCounterImpl{kPrefix + 1};
constexpr ImplementationID kUtilsImpl{kPrefix + 2};

int gLoads = 0;
int gUnloads = 0;
int gCreated = 0;
int gDestroyed = 0;

class TestProbe : public CPMUnknown<ITestProbe> {
public:
    explicit TestProbe(IPMUnknown* boss) : CPMUnknown(boss) { ++gCreated; }
    ~TestProbe() { ++gDestroyed; }
    int Value() const override { return value_; }
    void SetValue(int value) override { value_ = value; }

private:
    int value_ = 7;
};

class TestCounter : public CPMUnknown<ITestCounter> {
public:
    explicit TestCounter(IPMUnknown* boss) : CPMUnknown(boss) { ++gCreated; }
    ~TestCounter() { ++gDestroyed; }
    int ProbeValuePlus(int n) const override {
        InterfacePtr<ITestProbe> probe(this, PMIID(kPrefix + kTestProbeIIDOffset));
        return probe ? probe->Value() + n : -1;
    }
};

class TestUtils : public CPMUnknown<ITestUtils> {
public:
    explicit TestUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    PluginID Owner() const override { return PluginID(kPrefix); }
    int LoadCount() const override { return gLoads; }
    int UnloadCount() const override { return gUnloads; }
    int CreatedCount() const override { return gCreated; }
    int DestroyedCount() const override { return gDestroyed; }
};

const PluginResources& Resources() {
    static const PluginResources resources{
        PluginID(kPrefix),
        TEST_PLUGIN_NAME,
        "1.0.0",
        {ClassDefinition{ClassID(kPrefix + kTestBossOffset),
                         kInvalidClass,
                         {{PMIID(kPrefix + kTestProbeIIDOffset), kProbeImpl},
                          {PMIID(kPrefix + kTestCounterIIDOffset), kCounterImpl}},
                         "kTestBoss"}},
        {AddInDefinition{kUtilsBoss, {{PMIID(kAddInPrefix + kTestUtilsIIDOffset), kUtilsImpl}}}},
        {ModuleResource{kStringListResourceType, 100,
                        std::string("first\0" TEST_PLUGIN_NAME "\0", 6 + sizeof(TEST_PLUGIN_NAME))}},
        {},
        {},
        {},
        {},
    };
    return resources;
}

class TestPlugIn final : public PlugIn {
public:
    TestPlugIn() : PlugIn(&Resources) {}
    bool Load() override {
        const char* refuse = std::getenv("TEST_PLUGIN_REFUSE");
        if (refuse != nullptr && std::strstr(refuse, TEST_PLUGIN_NAME) != nullptr) return false;
        ++gLoads;
        return PlugIn::Load();
    }
    bool Unload() override {
        ++gUnloads;
        return PlugIn::Unload();
    }
};

TestPlugIn gPlugIn;

}  // namespace

REGISTER_IMPLEMENTATION(TestProbe, kPrefix + 0)
REGISTER_IMPLEMENTATION(TestCounter, kPrefix + 1)
REGISTER_IMPLEMENTATION(TestUtils, kPrefix + 2)

PLUGIN_EXPORT IPlugIn* GetPlugIn() { return &gPlugIn; }
