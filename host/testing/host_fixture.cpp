// HostFixture: sandbox, host, plug-ins and the helpers tests use.
#include "host/testing/host_fixture.h"

#include <cstdlib>
#include <fstream>

#include "host/core/error_utils.h"
#include "host/resources/font_catalogue.h"
#include "host/select/selection.h"

namespace {

// Keeps an unset variable apart from an empty one, and copies the text because a later setenv may
// invalidate the pointer getenv returned.
std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// A variable that was unset before the test is removed again, not left behind as an empty string.
void RestoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

std::vector<std::string> Names(const std::vector<UndoStep>& steps) {
    std::vector<std::string> out;
    for (const UndoStep& s : steps) {
        // Translate changes the string in place, so it works on a copy and the undo history keeps
        // its own name.
        PMString name = s.name;
        name.Translate();
        out.push_back(name.GetUTF8String());
    }
    return out;
}

// The argument is evaluated before the body runs, so the operation has finished, and its outcome
// is held in result, by the time the global code is cleared.
ErrorCode TakeError(ErrorCode result) {
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return result;
}

}  // namespace

void HostFixture::SetUp() {
    SetShiftKeyPressed(false);  // a test that pressed it leaves none pressed for the next
    std::string pattern = (std::filesystem::temp_directory_path() / "vc-host-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern itself, so pattern holds the real folder
    // name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    sandbox_ = pattern;
    std::filesystem::create_directories(sandbox_ / "home");
    std::filesystem::create_directories(sandbox_ / "tmp");
    // Both old values are read before either variable is overwritten; TearDown puts them back.
    oldHome_ = GetEnv("HOME");
    oldTmpDir_ = GetEnv("TMPDIR");
    setenv("HOME", (sandbox_ / "home").c_str(), 1);
    setenv("TMPDIR", (sandbox_ / "tmp").c_str(), 1);
    // Must come before the host is made, since a host takes its font catalogue when it starts. The
    // empty path selects the bundled one.
    SetFontCatalogueFile({});
    StartFreshHost();
    ASSERT_EQ(host_->StartProblems(), std::vector<std::string>()) << "the host did not start";
}

void HostFixture::TearDown() {
    if (host_) {
        // Asked before QuitHost, which destroys the host and its alert records with it.
        EXPECT_EQ(host_->Alerts().UnansweredCount(), 0u) << "a modal alert had no answer queued";
        QuitHost();
    }
    // The catalogue choice is kept outside the host and would otherwise carry over into the next
    // test.
    SetFontCatalogueFile({});
    RestoreEnv("HOME", oldHome_);
    RestoreEnv("TMPDIR", oldTmpDir_);
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing. An empty path means SetUp made
    // no folder.
    if (!sandbox_.empty()) std::filesystem::remove_all(sandbox_, ec);
}

// The host gets a pointer to the fixture's clock, so time runs on across restarts: after
// AdvanceClock(500), a restarted host begins at 500. The clock_ member is declared before host_
// and so outlives it. On a restart QuitHost has already emptied host_, which keeps two hosts from
// existing side by side.
void HostFixture::StartFreshHost() {
    host_ = std::make_unique<Host>();
    host_->SetClock(&clock_);
}

void HostFixture::QuitHost() {
    const std::vector<std::string> problems = host_->Quit();
    // ADD_FAILURE does not return, so every problem is reported and the host is still destroyed
    // below.
    for (const std::string& p : problems) ADD_FAILURE() << "at quit: " << p;
    host_.reset();
}

void HostFixture::RestartHost() {
    QuitHost();
    StartFreshHost();
}

// The file is set first because the restart is what makes a host read it. Start problems are
// joined by line breaks and handed back rather than failing the test, so a test can expect a bad
// catalogue.
std::string HostFixture::UseFontCatalogue(const std::filesystem::path& file) {
    SetFontCatalogueFile(file);
    RestartHost();
    std::string problems;
    for (const std::string& p : host_->StartProblems()) problems += (problems.empty() ? "" : "\n") + p;
    return problems;
}

const PluginRecord& HostFixture::LoadPlugin(const std::filesystem::path& module) {
    return host_->Plugins().LoadModule(module.string());
}

const PluginRecord& HostFixture::LoadLinkedPlugin(IPlugIn* plugin) { return host_->Plugins().LoadLinked(plugin); }

void HostFixture::StartHost() { host_->Start(); }

IDataBase* HostFixture::NewDocument(const char* name) { return host_->GetSession().NewDocument(PMString(name)); }

IDataBase* HostFixture::NewDocument(const char* name, const NewDocumentSetup& setup) {
    return host_->GetSession().NewDocument(PMString(name), setup);
}

IDataBase* HostFixture::OpenDocument(const std::filesystem::path& file, ErrorCode* error) {
    return host_->GetSession().OpenDocument(file, error);
}

ErrorCode HostFixture::SaveDocumentAs(IDataBase* db, const std::filesystem::path& file) {
    return TakeError(host_->GetSession().SaveDocumentAs(db, file));
}

ErrorCode HostFixture::CloseDocument(IDataBase* db) { return TakeError(host_->GetSession().CloseDocument(db)); }

ErrorCode HostFixture::ProcessCommand(ICommand* cmd) { return TakeError(CmdUtils::ProcessCommand(cmd)); }

// Compares the number of open documents before and after, so documents the test already had open
// do not matter. The damage check is compared each time, but uid, impl and offset only when the
// case sets them: an offset of -1 is skipped, while 0 is compared.
void HostFixture::ExpectDamageRefused(const std::filesystem::path& file, const DamageAt& at) {
    const std::size_t open = host_->GetSession().Documents().size();
    ErrorCode error = kSuccess;
    EXPECT_EQ(OpenDocument(file, &error), nullptr);
    EXPECT_EQ(error.Get(), kDamagedFileError.Get());
    EXPECT_EQ(host_->GetSession().Documents().size(), open) << "nothing is half loaded";
    const DocumentDamage& damage = LastOpenDamage();
    EXPECT_EQ(damage.check, at.check) << DescribeDamage(damage);
    if (at.uid != kInvalidUID) {
        EXPECT_EQ(damage.uid.Get(), at.uid.Get()) << DescribeDamage(damage);
    }
    if (at.impl != kInvalidImpl) {
        EXPECT_EQ(damage.impl.Get(), at.impl.Get()) << DescribeDamage(damage);
    }
    if (at.offset >= 0) {
        EXPECT_EQ(damage.offset, at.offset) << DescribeDamage(damage);
    }
}

// Closes db, so the caller must not use it afterwards. A failed save or close ends this function
// before the file is opened, which keeps the damage checks from reporting on the wrong thing.
void HostFixture::ExpectDamageRefused(IDataBase* db, const DamageAt& at) {
    const std::filesystem::path file = sandbox_ / "damaged.vcd";
    ASSERT_EQ(SaveDocumentAs(db, file), kSuccess);
    ASSERT_EQ(CloseDocument(db), kSuccess);
    ExpectDamageRefused(file, at);
}

void HostFixture::ExpectEachDamageRefused(const document_file_bytes::File& parsed, const std::vector<DamageCase>& cases) {
    const std::filesystem::path file = sandbox_ / "damaged.vcd";
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one case's damage does not add to the next.
        document_file_bytes::File damaged = parsed;
        c.damage(damaged);
        std::filesystem::remove(file);
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before it is opened below.
        std::ofstream(file, std::ios::binary) << document_file_bytes::Write(damaged);
        ExpectDamageRefused(file, c.at);
    }
}

// Undo and Redo return the outcome as it comes and, unlike ProcessCommand, do not clear the global
// error code here. The cast requires db to be a DataBase.
ErrorCode HostFixture::Undo(IDataBase* db) { return host_->Commands().Undo(static_cast<DataBase*>(db)); }

ErrorCode HostFixture::Redo(IDataBase* db) { return host_->Commands().Redo(static_cast<DataBase*>(db)); }

std::vector<std::string> HostFixture::UndoNames(IDataBase* db) {
    return Names(static_cast<DataBase*>(db)->History().undo);
}

std::vector<std::string> HostFixture::RedoNames(IDataBase* db) {
    return Names(static_cast<DataBase*>(db)->History().redo);
}

// The clock moves before the pump, so idle work sees the new time. However large the step, there
// is one pump: AdvanceClock(1000) is not ten pumps 100 apart.
void HostFixture::AdvanceClock(uint64_t ms) {
    clock_.Advance(ms);
    host_->RunIdle();
}

ScriptRunOutcome HostFixture::Script(IDataBase* db, std::string_view json) {
    // The callback serves the script's save requests through the session of the current host.
    ScriptRunOutcome outcome =
        RunScriptRequests(json, db, [this](IDataBase* document) { return host_->GetSession().SaveDocument(document); });
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return outcome;
}
