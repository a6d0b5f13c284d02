// The skipped-frame test plug-in: ISkippedFrameData on every document's workspace, naming the
// frame the test sets (none at first).
#include "host/core/host_ids.h"
#include "host/core/plugin_base.h"
#include "tests/plugins/skip_frame_plugin/skip_frame_plugin_interfaces.h"

namespace {

constexpr ImplementationID kSkippedFrameDataImpl{0x7E601};

class SkippedFrameData final : public CPMUnknown<ISkippedFrameTestData> {
public:
    explicit SkippedFrameData(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetSkippedFrame() const override { return frame_; }
    void SetSkippedFrame(UID frame) override { frame_ = frame; }

private:
    UID frame_;
};

const PluginResources& Resources() {
    static const PluginResources resources{
        kSkipFrameTestPluginID,
        "SkipFrameTestPlugin",
        "1.0.0",
        {},
        {AddInDefinition{kDocWorkspaceBoss, {{ISkippedFrameData::kIID, kSkippedFrameDataImpl}}}},
        {},
        {},
        {},
        {},
        {},
    };
    return resources;
}

PlugIn gPlugIn(&Resources);

}  // namespace

REGISTER_IMPLEMENTATION(SkippedFrameData, kSkippedFrameDataImpl)

PLUGIN_EXPORT IPlugIn* GetPlugIn() { return &gPlugIn; }
