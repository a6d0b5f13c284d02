// Start-up of the plug-in: the batch-control idle task, which the start-up command and the
// start-up service both install, whichever runs first, and the service removes at shut-down.
#pragma once

// Makes and installs the batch idle task once per process; later calls do nothing.
void InstallBatchTask();
// Uninstalls and releases the task when there is one.
void RemoveBatchTask();
