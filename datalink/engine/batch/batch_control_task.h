// BatchControlTask: the idle task that watches the batch folder beside the host application.
//
// The folder is "<application folder>\<text of "Vellacord">\<text of "43A1batch">" (the texts
// come from the host's string tables; a key without one stands for itself). The task installs
// itself only when that folder exists at start-up, and then runs once a second.
//
// Each run takes one control file of the folder: a file (not a folder) whose extension is
// "xbc" in any letter case. It holds two lines, each ended by CR and at most 255 UTF-16 units,
// read as UTF-8 text (a byte-order mark may say otherwise): line 1 is read and not used, line 2
// is the path of the snapshot that the front document is updated from. Anything after the
// second CR is ignored. The file is deleted after the run, whatever happened in it; only while
// it cannot be opened because another program still writes it (kMacFileOpenForWriting) is it
// kept for the next run. The run's log is discarded: a batch run reports nothing to the user.
#pragma once

#include "framework/files/zu_file.h"
#include "framework/log/message_log.h"
#include "host/core/idle_task.h"

inline constexpr uint32_t kBatchControlInterval = 1000;

// Messages of a batch run (entries of the core plug-in's messages list; all severity 5).
inline constexpr LogMessageID kBatchMsgSessionName = 7;
inline constexpr LogMessageID kBatchMsgCantReadControlFile = 194;  // "dd": line number, -39 or -50
inline constexpr LogMessageID kBatchMsgCantOpenData = 195;         // "ud": line 2, the error
inline constexpr LogMessageID kBatchMsgNoDocument = 196;
inline constexpr LogMessageID kBatchMsgNoDD = 197;

class BatchControlTask final : public CIdleTask {
public:
    explicit BatchControlTask(IPMUnknown* boss) : CIdleTask(boss) {}

    // Nonzero flags: kOnFlagChange, without doing anything. Otherwise runs the first control
    // file of the folder, if any, and deletes it (see above); kBatchControlInterval.
    uint32_t RunTask(uint32_t appFlags, IdleTimer* timeCheck) override;
    // Finds the watched folder and installs the task only when the folder exists.
    void InstallTask(uint32_t millisecondsBeforeFirstRun) override;
    const char* TaskName() override { return "Vellacord Batch Control Task"; }

private:
    ZuFile folder_;
};

// Runs one control file: 0 after a run, whatever happened inside it, or the status of opening
// the file for reading (nothing is logged then).
[[nodiscard]] MacStatus RunBatchControlFile(const ZuFile& controlFile);

// Where the entries of the batch runs' logs go; none unless a test sets one.
void SetBatchLogEntryCallback(ZuLogEntryCallback callback);
