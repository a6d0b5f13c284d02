// BatchControlTask: the idle task that watches the batch folder beside the host application.
//
// The folder is "<application folder>\<text of "Vellacord">\<text of "43A1batch">" (the texts
// come from the host's string tables; a key without one stands for itself). The task installs
// itself only when that folder exists at start-up, and then runs once a second.
#pragma once

#include "framework/files/zu_file.h"
#include "host/core/idle_task.h"

inline constexpr uint32_t kBatchControlInterval = 1000;

class BatchControlTask final : public CIdleTask {
public:
    explicit BatchControlTask(IPMUnknown* boss) : CIdleTask(boss) {}

    // Nonzero flags: kOnFlagChange, without doing anything; else kBatchControlInterval.
    uint32_t RunTask(uint32_t appFlags, IdleTimer* timeCheck) override;
    // Finds the watched folder and installs the task only when the folder exists.
    void InstallTask(uint32_t millisecondsBeforeFirstRun) override;
    const char* TaskName() override { return "Vellacord Batch Control Task"; }

private:
    ZuFile folder_;
};
