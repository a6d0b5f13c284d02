// A test plug-in that gives document workspaces the host's boolean document setting of
// interface 580 (on by default) and the host command 573 that sets it, as the host does, so
// that tests see updates switch the setting off and on again. The command counts its runs.
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"
#include "host/core/session.h"
#include "tests/datalink/engine/update/setting_plugin/setting_plugin_ids.h"

namespace {

constexpr ImplementationID kPersistSettingImpl{0x7E501};
constexpr ImplementationID kSetSettingCmdImpl{0x7E502};
constexpr ImplementationID kSettingCmdCountImpl{0x7E503};

int32_t gCommandRuns = 0;

class PersistSetting final : public CPMUnknown<IBoolData> {
public:
    explicit PersistSetting(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(bool value) override {
        PreDirty(kPersistSettingImpl);
        value_ = value;
    }
    bool GetBool() const override { return value_; }
    void ReadWrite(IPMStream* stream, ImplementationID) { stream->XferBool(value_); }

private:
    bool value_ = true;
};

// Sets the setting of the object its IUIDData names to its IBoolData.
class SetSettingCmd final : public Command {
public:
    explicit SetSettingCmd(IPMUnknown* boss) : Command(boss) { SetTarget(kNoTarget); }

protected:
    void Do() override {
        ++gCommandRuns;
        InterfacePtr<IUIDData> target(this, IUIDData::kIID);
        InterfacePtr<IBoolData> value(this, IBoolData::kIID);
        InterfacePtr<IBoolData> setting(target ? target->GetRef() : UIDRef(), kDocumentBooleanSettingIID);
        if (!value || !setting) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        setting->Set(value->GetBool());
    }
    PMString* CreateName() override { return new PMString("7E5cSetting"); }
};

class SettingCommandCount final : public CPMUnknown<IIntData> {
public:
    explicit SettingCommandCount(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(int32_t value) override { gCommandRuns = value; }
    int32_t Get() const override { return gCommandRuns; }
};

const PluginResources& Resources() {
    static const PluginResources resources = [] {
        PluginResources r;
        r.id = kSettingPluginID;
        r.name = "SettingTestPlugin";
        r.version = "1.0.0";
        r.classes = {COMMAND_CLASS(kSetDocumentBooleanSettingCmdBoss, kSetSettingCmdImpl, {IUIDData::kIID, kUIDDataImpl},
                                   {IBoolData::kIID, kBoolDataImpl})};
        r.addIns = {AddInDefinition{kDocWorkspaceBoss, {{kDocumentBooleanSettingIID, kPersistSettingImpl}}},
                    AddInDefinition{kUtilsBoss, {{kSettingCmdCountIID, kSettingCmdCountImpl}}}};
        r.strings = {{"7E5cSetting", "Set Setting"}};
        return r;
    }();
    return resources;
}

class SettingPlugIn final : public PlugIn {
public:
    SettingPlugIn() : PlugIn(&Resources) {}
};

SettingPlugIn gPlugIn;

}  // namespace

REGISTER_PERSIST_IMPLEMENTATION(PersistSetting, 0x7E501)
REGISTER_IMPLEMENTATION(SetSettingCmd, 0x7E502)
REGISTER_IMPLEMENTATION(SettingCommandCount, 0x7E503)

PLUGIN_EXPORT IPlugIn* GetPlugIn() { return &gPlugIn; }
