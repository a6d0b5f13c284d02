// HostFixture: a GoogleTest fixture that runs a host with a fake clock in a sandbox folder.
//
// SetUp makes a fresh sandbox (a temporary folder with home/ and tmp/ inside, which HOME and
// TMPDIR point at while the test runs) and starts a host whose clock is a FakeClock at tick
// 0. Plug-ins load on request, by module path or linked into the test. TearDown fails the
// test when a modal alert went unanswered or when the host's quit finds a plug-in object left
// over, then removes the sandbox. Hosts read the bundled font catalogue unless a test asks for
// another (UseFontCatalogue); a host that cannot start fails the test in SetUp.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/host.h"
#include "host/script/script_runner.h"
#include "host/testing/damage_cases.h"

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Host& host() { return *host_; }
    FakeClock& clock() { return clock_; }
    const std::filesystem::path& Sandbox() const { return sandbox_; }

    // Loads a plug-in module, or a plug-in linked into the test; the record tells the outcome.
    const PluginRecord& LoadPlugin(const std::filesystem::path& module);
    const PluginRecord& LoadLinkedPlugin(IPlugIn* plugin);
    // Runs the start-up services and scheduled commands (once).
    void StartHost();
    // Quits the host (checking it quits cleanly) and starts a fresh one on the same clock and
    // sandbox, with no plug-in loaded.
    void RestartHost();
    // Restarts the host with another font catalogue file (empty: the bundled one), which the
    // hosts of this test keep; returns what stopped the new host's start, empty when it
    // started.
    std::string UseFontCatalogue(const std::filesystem::path& file);

    IDataBase* NewDocument(const char* name = "Untitled");
    // A document laid out by the setup (Session::NewDocument); null when it cannot be made.
    IDataBase* NewDocument(const char* name, const NewDocumentSetup& setup);
    // Opens a document; null with the error when it cannot be opened.
    IDataBase* OpenDocument(const std::filesystem::path& file, ErrorCode* error = nullptr);
    // The next three return the outcome and leave the global error code clear, so the next
    // step of a test starts clean.
    ErrorCode SaveDocumentAs(IDataBase* db, const std::filesystem::path& file);
    ErrorCode CloseDocument(IDataBase* db);
    ErrorCode ProcessCommand(ICommand* cmd);

    // Where the last OpenDocument found its file damaged.
    const DocumentDamage& LastOpenDamage() { return host_->GetSession().LastOpenDamage(); }
    // Damage tables. The file must not open: kDamagedFileError, no document left open by it,
    // and the damage found where at says.
    void ExpectDamageRefused(const std::filesystem::path& file, const DamageAt& at);
    // The same for a document made damaged in memory: it is saved to the sandbox and closed.
    void ExpectDamageRefused(IDataBase* db, const DamageAt& at);
    // Each case is done to a copy of parsed, which is written to the sandbox with a correct
    // checksum and must be refused where the case says.
    void ExpectEachDamageRefused(const document_file_bytes::File& parsed, const std::vector<DamageCase>& cases);

    // Runs a request file (host/script/script_runner.h) against a document (null: none), as
    // `vhost --script` does; a "save" request saves the document to its file. The global
    // error code is clear afterwards.
    ScriptRunOutcome Script(IDataBase* db, std::string_view json);

    ErrorCode Undo(IDataBase* db);
    ErrorCode Redo(IDataBase* db);
    // The names of a document's undo and redo steps as the undo menu shows them (translated),
    // the next to undo (redo) last.
    std::vector<std::string> UndoNames(IDataBase* db);
    std::vector<std::string> RedoNames(IDataBase* db);

    // Moves the fake clock on and runs one idle pump at the new time.
    void AdvanceClock(uint64_t ms);
    void RunIdle() { host_->RunIdle(); }

    const std::vector<AlertRecord>& Alerts() { return host_->Alerts().Alerts(); }
    void QueueAlertAnswer(int16_t button) { host_->Alerts().QueueAnswer(button); }
    const std::vector<ProgressRecord>& ProgressBars() { return host_->Progress().Bars(); }
    void CancelProgressAt(int32_t position) { host_->Progress().CancelAtPosition(position); }
    void CancelProgressAtUpdate(int32_t n) { host_->Progress().CancelAtUpdate(n); }
    StatusRecorder& StatusArea() { return host_->Status(); }

private:
    void StartFreshHost();
    void QuitHost();

    std::filesystem::path sandbox_;
    std::optional<std::string> oldHome_, oldTmpDir_;
    FakeClock clock_;
    std::unique_ptr<Host> host_;
};
