// Resource streams: a loaded plug-in's raw resources by its ID, type and resource ID; nothing
// for other plug-ins, types, IDs, request fields, or a plug-in that has gone.
#include "host/core/resource_stream.h"

#include <gtest/gtest.h>

#include "host/testing/host_fixture.h"

namespace {

// Loads a small linked plug-in that carries two raw resources in memory, then asks for them
// through StreamUtil. One request matches in full and its bytes are read back. The others differ
// from it in a single field each and have to give a null stream. Last, the host is restarted and
// the request that worked before has to fail.
constexpr PluginID kPlugin{0x7EA01};
constexpr uint32_t kPNGA = 0x504E4741;

class ResourcePlugIn final : public IPlugIn {
public:
    ResourcePlugIn() {
        resources_.id = kPlugin;
        resources_.name = "ResourcePlugIn";
        // The length of 10 is given because the bytes contain a zero, at which a plain literal
        // would end after four. Both resources have the ID 29570, so the type has to take part in
        // the look-up.
        resources_.moduleResources = {{kPNGA, 29570, std::string("\x89PNG\0bytes", 10)}, {102, 29570, "list"}};
    }
    bool Load() override { return true; }
    bool Unload() override { return true; }
    const PluginResources& GetResources() const override { return resources_; }
    bool RegisterImplementations(ObjectModel&) override { return true; }
    void SetPluginID(PluginID) override {}
    PluginID GetPluginID() const override { return resources_.id; }

private:
    PluginResources resources_;
};

// The stream's bytes, one at a time up to its end.
std::string ReadAll(IPMStream* stream) {
    std::string bytes;
    // XferByte returns how many bytes it moved, so the first call that does not return 1 ends the
    // loop.
    for (uint8_t byte = 0; stream->XferByte(&byte, 1) == 1;) bytes += static_cast<char>(byte);
    return bytes;
}

using ResourceStreamTest = HostFixture;

TEST_F(ResourceStreamTest, ReadsTheResourceOfALoadedPlugInAndNothingElse) {
    ResourcePlugIn plugin;
    ASSERT_EQ(LoadLinkedPlugin(&plugin).state, PluginState::kLoaded);
    // The version and flag keep their defaults here. The cases below show that a request with
    // other values for them finds nothing.
    RsrcSpec spec;
    spec.plugin = kPlugin;
    spec.type = kPNGA;
    spec.id = 29570;
    {
        InterfacePtr<IPMStream> stream(StreamUtil::CreateResourceStreamRead(spec, 0));
        ASSERT_TRUE(stream);
        EXPECT_EQ(ReadAll(stream), std::string("\x89PNG\0bytes", 10));
    }
    struct Case {
        const char* what;
        RsrcSpec spec;
        int32_t mode;
    };
    // Works on a copy of the matching request, so a case differs from it only in the field it
    // changes.
    const auto with = [&spec](auto change) {
        RsrcSpec s = spec;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"another plug-in", with([](RsrcSpec& s) { s.plugin = PluginID(0x7EB01); }), 0},
        {"another type", with([](RsrcSpec& s) { s.type = 0x504E4742; }), 0},
        {"another ID", with([](RsrcSpec& s) { s.id = 29571; }), 0},
        {"another version", with([](RsrcSpec& s) { s.version = 0x20000; }), 0},
        {"another last field", with([](RsrcSpec& s) { s.flag = 0; }), 0},
        {"another mode", spec, 1},
    };
    for (const Case& c : cases) {
        InterfacePtr<IPMStream> stream(StreamUtil::CreateResourceStreamRead(c.spec, c.mode));
        EXPECT_FALSE(stream) << c.what;
    }
    // The plug-in's resources go with it.
    RestartHost();
    // The plug-in object is still alive at this point, so the null stream shows that the host has
    // let go of its resources.
    InterfacePtr<IPMStream> gone(StreamUtil::CreateResourceStreamRead(spec, 0));
    EXPECT_FALSE(gone);
}

}  // namespace
