// The batch-control idle task: the watched folder and the task's schedule.
#include "datalink/engine/batch/batch_control_task.h"

#include <string>

#include "framework/files/mac_files.h"
#include "host/core/pm_string.h"

namespace {

std::u16string KeyText(const char* key) {
    PMString text(key);
    text.Translate();
    return std::u16string(text.View());
}

}  // namespace

uint32_t BatchControlTask::RunTask(uint32_t appFlags, IdleTimer*) {
    if (appFlags != 0) return kOnFlagChange;
    return kBatchControlInterval;
}

void BatchControlTask::InstallTask(uint32_t millisecondsBeforeFirstRun) {
    if (folder_.SetToApplicationFolder() != kMacNoError) return;
    if (folder_.ResolveRelativePath(KeyText("Vellacord")) != kMacNoError) return;
    if (folder_.ResolveRelativePath(KeyText("43A1batch")) != kMacNoError) return;
    if (IsFolder(folder_.Path())) CIdleTask::InstallTask(millisecondsBeforeFirstRun);
}
