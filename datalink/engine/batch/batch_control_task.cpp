// The batch-control idle task: the watched folder, the schedule, and the run of one control
// file.
#include "datalink/engine/batch/batch_control_task.h"

#include <string>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/current_sources.h"
#include "datalink/engine/update/update_sequence.h"
#include "framework/document/zu_document.h"
#include "framework/files/file_stream_agent.h"
#include "framework/files/mac_files.h"
#include "framework/text/text_stream.h"
#include "host/core/pm_string.h"
#include "host/win/win_files.h"

namespace {

// Polls a folder from the host's idle loop and works off the control files dropped there.
// InstallTask resolves the folder once; RunTask then picks one file, hands it to
// RunBatchControlFile and deletes it unless a writer still has it open. Problems inside a run go
// to the log, not to the caller, so only the status of opening the file decides whether it is
// kept.
constexpr std::size_t kControlLineUnits = 256;  // 255 units and the terminator
constexpr int32_t kControlLineEndMode = 1;

// Read when a run creates its log, so a change takes effect from the next run.
ZuLogEntryCallback gBatchLogCallback = nullptr;

// Returns a copy, because the view points into the local PMString.
std::u16string KeyText(const char* key) {
    PMString text(key);
    text.Translate();
    return std::u16string(text.View());
}

// Reads the control file and updates the front document from the snapshot it names; every
// problem is logged.
void RunControlStream(ZuTextStream& stream, ZuMessageLog* log) {
    char16_t line[kControlLineUnits] = {};
    // Counts from 1 because n is logged as the line number: a stream that ends at the second line
    // is logged as 2 and -39.
    for (int32_t n = 1; n <= 2; ++n) {
        stream.ReadLine(line, kControlLineUnits, u'\r');
        const uint16_t status = stream.GetStatus();
        if (status != 0) {
            const int32_t error = (status & kZuStreamEnd) != 0 ? kMacEndOfFile : kMacBadParameter;
            LogMessage(log, kLogFatalError, nullptr, -1, 0, kBatchMsgCantReadControlFile, "dd", n, error);
            return;
        }
    }
    ZuFile data;
    const MacStatus pathStatus = data.SetPath(std::u16string_view(line));
    if (pathStatus != kMacNoError) {
        LogMessage(log, kLogFatalError, nullptr, -1, 0, kBatchMsgCantOpenData, "ud", static_cast<const char16_t*>(line),
                   static_cast<int32_t>(pathStatus));
        return;
    }
    // The document is held by a reference from here on, so each later way out has to release it.
    ZuDocument* document = CreateFrontZuDocument();
    if (document == nullptr) {
        LogMessage(log, kLogFatalError, nullptr, -1, 0, kBatchMsgNoDocument, "");
        return;
    }
    if (!HaveCurrentDD()) {
        LogMessage(log, kLogFatalError, nullptr, -1, 0, kBatchMsgNoDD, "");
        document->Release();
        return;
    }
    if (OpenCurrentSnapshot(data, false, false, log)) {
        UpdateSequence* sequence = nullptr;
        // Scoped to this block, so its reference is given up before the document is released
        // below.
        InterfacePtr<IDocument> hostDocument(document->QueryHostDocument());
        BeginUpdateSequence(sequence, hostDocument.get(), kUpdateDocumentSequenceKey);
        CloseSnapshotSource(log);
        (void)EndUpdateSequence(sequence);
    }
    document->Release();
}

// Each control file runs once: a read-only one loses that attribute so that it can go.
void DeleteControlFile(const ZuFile& file) {
    if (MacFileDelete(file.Path()) == kMacNoError) return;
    const DWORD attributes = GetFileAttributesW(file.Path());
    // Only the read-only attribute is worked around; after a failure with another cause the file
    // is left alone.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    // Clears one bit and keeps the others: 0x21 (archive and read-only) becomes 0x20.
    if (SetFileAttributesW(file.Path(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        (void)MacFileDelete(file.Path());
}

}  // namespace

void SetBatchLogEntryCallback(ZuLogEntryCallback callback) { gBatchLogCallback = callback; }

MacStatus RunBatchControlFile(const ZuFile& controlFile) {
    ZuFileStreamAgent agent(kZuEncodingUtf8);
    // For reading only: a control file that is read-only is still read once and deleted.
    const MacStatus opened = agent.Open(controlFile, kZuOpenRead, 0);
    // Returns before a log exists, which is why a file that cannot be opened leaves no entry.
    if (opened != kMacNoError) return opened;
    ZuTextStream stream(&agent, kControlLineEndMode);

    ZuMessageLog* log = NewMessageLog(gBatchLogCallback);
    // Has to precede BeginLogSession, which takes its log level from the loaded preferences.
    LoadSessionPrefs();
    BeginLogSession(log, kBatchMsgSessionName, SessionPrefs().scriptLogLevel);
    RunControlStream(stream, log);
    EndLogSession(log, nullptr);
    DisposeMessageLog(log);
    (void)agent.Close();
    return kMacNoError;
}

// Handles at most one file per call, so three waiting files need three runs. Any open status other
// than kMacFileOpenForWriting also leads to deletion. The returned interval sets the wait before
// the next call.
uint32_t BatchControlTask::RunTask(uint32_t appFlags, IdleTimer*) {
    if (appFlags != 0) return kOnFlagChange;
    ZuFile control;
    if (folder_.FindChild("xbc", &control) != kMacNoError) return kBatchControlInterval;
    // Kept only while another program still has it open for writing.
    if (RunBatchControlFile(control) != kMacFileOpenForWriting) DeleteControlFile(control);
    return kBatchControlInterval;
}

// Extends folder_ one level at a time and leaves the task uninstalled if a step fails. The
// folder's existence is tested only here, so one created later is not noticed until InstallTask is
// called again.
void BatchControlTask::InstallTask(uint32_t millisecondsBeforeFirstRun) {
    if (folder_.SetToApplicationFolder() != kMacNoError) return;
    if (folder_.ResolveRelativePath(KeyText("Vellacord")) != kMacNoError) return;
    if (folder_.ResolveRelativePath(KeyText("43A1batch")) != kMacNoError) return;
    if (IsFolder(folder_.Path())) CIdleTask::InstallTask(millisecondsBeforeFirstRun);
}
