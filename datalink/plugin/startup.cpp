// The start-up command and the start-up service, and the batch idle task they share.
#include "datalink/plugin/startup.h"

#include <utility>

#include "datalink/engine/batch/batch_control_task.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/idle_task.h"
#include "host/core/plugin_base.h"
#include "host/core/service.h"

namespace {

IIdleTask* gBatchTask = nullptr;

// Installs the batch idle task and writes the link-marker preferences back unchanged, which
// makes the default marker swatch when none is recorded and lets open documents redraw.
class VellacordStartupCommand final : public Command {
public:
    explicit VellacordStartupCommand(IPMUnknown* boss) : Command(boss) {
        SetUndoability(kAutoUndo);
        SetTarget(kNoTarget);
    }

protected:
    void Do() override {
        InstallBatchTask();
        InterfacePtr<ICommand> markers(CmdUtils::CreateCommand(kSetLinkMarkerPrefsCmdBoss));
        // A failure leaves the global error code set, which rolls this command back with it.
        if (markers) (void)CmdUtils::ProcessCommand(markers);
    }
};

class VellacordStartupService final : public CPMUnknown<IStartupShutdownService> {
public:
    explicit VellacordStartupService(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Startup() override { InstallBatchTask(); }
    void Shutdown() override { RemoveBatchTask(); }
};

}  // namespace

void InstallBatchTask() {
    if (gBatchTask != nullptr) return;
    gBatchTask = static_cast<IIdleTask*>(CreateObject(kBatchControlTaskBoss, IIdleTask::kIID));
    if (gBatchTask != nullptr) gBatchTask->InstallTask(kBatchControlInterval);
}

void RemoveBatchTask() {
    if (gBatchTask == nullptr) return;
    gBatchTask->UninstallTask();
    std::exchange(gBatchTask, nullptr)->Release();
}

REGISTER_IMPLEMENTATION(VellacordStartupCommand, kVellacordStartupCommandImpl)
REGISTER_IMPLEMENTATION(VellacordStartupService, kVellacordStartupServiceImpl)
REGISTER_IMPLEMENTATION(BatchControlTask, kBatchControlTaskImpl)
