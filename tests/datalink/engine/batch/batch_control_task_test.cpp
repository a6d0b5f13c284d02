// The batch folder's task: control files found by their extension, read line by line, their
// damage reported in the run's log, and each deleted after its run unless another program is
// still writing it.
#include "datalink/engine/batch/batch_control_task.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/files/mac_files.h"
#include "host/core/idle_task.h"
#include "host/core/object_model.h"
#include "host/win/win_system.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/datalink/engine/descriptor/linked_descriptor_fixture.h"

namespace {

// Runs the batch idle task by hand against a sandbox folder and checks what each run leaves
// behind: the returned interval, the control file's presence, the logged entries, the snapshot's
// bytes and the document's undo steps. The fixture points the process's module name into the
// sandbox, so the task looks for its folder beside that program. Tests write a control file, call
// RunTask and compare the log, which a callback fills and which must be cleared between runs. A
// test that needs a front document or a current descriptor sets it up itself, because without them
// the run ends early.
constexpr char kSnapshot[] = "SKU,Name\r\nA1,Anchor\r\nB2,Bolt\r\n";

class BatchControlTest : public LinkedDescriptorFixture {
protected:
    void SetUp() override {
        LinkedDescriptorFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the lines below would use a set_ that may not be ready.
        if (HasFatalFailure()) return;
        const WinSandbox& sandbox = set_->Sandbox();
        // Batch() is the folder Vellacord/Batch beside this program, so the name has to be set
        // before the task runs.
        SetProcessModuleFileName(sandbox.Win(u"app\\vhost.exe"));
        std::filesystem::create_directories(Batch());
        task_ = static_cast<IIdleTask*>(CreateObject(kBatchControlTaskBoss, IIdleTask::kIID));
        ASSERT_NE(task_, nullptr);
        task_->InstallTask(kBatchControlInterval);
        // From here on the run's messages land in LoggedEntries(), where the tests read them;
        // TearDown unhooks the callback.
        SetBatchLogEntryCallback(&KeepEntry);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it. Binary mode keeps the CR LF pairs as they are, which lets Snapshot()
        // compare byte for byte.
        std::ofstream(sandbox.Posix("data.txt"), std::ios::binary) << kSnapshot;
        set_->WriteDD("cat.txt", u"\tSKU[*]\tName");
    }
    void TearDown() override {
        SetBatchLogEntryCallback(nullptr);
        // SetUp can return before the task is created, and TearDown still runs then. The task is
        // uninstalled before its reference is released.
        if (task_ != nullptr) {
            task_->UninstallTask();
            task_->Release();
        }
        SetProcessModuleFileName(u"");
        LinkedDescriptorFixture::TearDown();
    }

    std::filesystem::path Batch() const { return set_->Sandbox().Posix("app/Vellacord/Batch"); }
    void WriteControl(const std::string& name, const std::string& bytes) const {
        std::ofstream(Batch() / name, std::ios::binary) << bytes;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Batch() / name); }
    std::string Snapshot() const {
        std::ifstream in(set_->Sandbox().Posix("data.txt"), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Makes cat.txt the current descriptor and then empties the log, so that a later comparison
    // sees the run's entries alone.
    void UseDD() {
        DataDescriptor* dd = nullptr;
        ASSERT_TRUE(set_->Read(dd, u"cat.txt"));
        SetCurrentDD(dd, log_);
        LoggedEntries().clear();
    }
    // The control text naming the snapshot of the sandbox.
    std::string Control() const {
        const std::u16string path = set_->Sandbox().Win(u"data.txt");
        // Each UTF-16 unit of the path is narrowed to one byte, which keeps the path intact as
        // long as it is ASCII. Both lines end in CR, the last one included, since a line without
        // it counts as missing.
        return "job\r" + std::string(path.begin(), path.end()) + "\r";
    }
    // The entries of the batch run, as the messages list words them.
    static std::vector<std::u16string> Entries() {
        std::vector<std::u16string> out;
        for (const LoggedEntry& entry : LoggedEntries()) out.push_back(entry.text);
        return out;
    }
    static std::u16string Entry(int32_t message, const std::vector<std::u16string>& parameters = {}) {
        return ExpectedEntry(kLogFatalError, message, parameters);
    }

    IIdleTask* task_ = nullptr;
};

TEST_F(BatchControlTest, DamagedControlFilesAreReportedAndDeleted) {
    IDataBase* doc = NewDocument("Front");
    UseDD();
    // The bare path, without the CR that Control() adds, so that a case can leave the final CR
    // out.
    const std::string path = [this] {
        const std::u16string p = set_->Sandbox().Win(u"data.txt");
        return std::string(p.begin(), p.end());
    }();
    const std::string longLine(256, 'x');
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::u16string> expected;
    } cases[] = {
        {"empty", "", {Entry(194, {u"1", u"-39"})}},
        {"one line", "job\r", {Entry(194, {u"2", u"-39"})}},
        {"no final CR", "job\r" + path, {Entry(194, {u"2", u"-39"})}},
        {"256 units on line 1", longLine + "\r" + path + "\r", {Entry(194, {u"1", u"-50"})}},
        {"256 units on line 2", "job\r" + longLine + "\r", {Entry(194, {u"2", u"-50"})}},
        {"1 MiB", std::string(1 << 20, 'y'), {Entry(194, {u"1", u"-50"})}},
        {"255 units then nothing", std::string(255, 'z') + "\r", {Entry(194, {u"2", u"-39"})}},
        {"empty line 2", "job\r\r", {Entry(195, {u"", Decimal(kMacBadName)})}},
        {"a missing file", "job\rS:\\nothing.txt\r", {Entry(195, {u"S:\\nothing.txt", Decimal(kMacFileNotFound)})}},
    };
    for (const auto& c : cases) {
        // Every case reuses the name job.xbc and compares the whole log, so the entries of the
        // case before must go first.
        LoggedEntries().clear();
        WriteControl("job.xbc", c.bytes);
        EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval) << c.name;
        EXPECT_FALSE(Exists("job.xbc")) << c.name;
        EXPECT_EQ(Entries(), c.expected) << c.name;
    }
    // No damaged file may have reached the update: the snapshot is unchanged and the document has
    // no undo step.
    EXPECT_EQ(Snapshot(), kSnapshot);
    EXPECT_TRUE(UndoNames(doc).empty());
}

TEST_F(BatchControlTest, LinesThatNameNoSnapshotEndTheRunWithAMessage) {
    IDataBase* doc = NewDocument("Front");
    UseDD();
    std::filesystem::create_directories(set_->Sandbox().Posix("folder"));
    const std::u16string folder = set_->Sandbox().Win(u"folder");
    const struct {
        const char* name;
        std::string bytes;
        // MessageOfIn searches 194 to 197, and 0 stands for an entry outside that range. The NUL
        // case passes its length, 17, because a plain C string would end at the first NUL.
        int32_t message;  // 0: the snapshot's own
    } cases[] = {
        {"a folder", "job\r" + std::string(folder.begin(), folder.end()) + "\r", 0},
        {"NUL bytes", std::string("j\0b\rS:\\da\0ta.txt\r", 17), 194},  // read as UTF-16
        {"invalid UTF-8", "\xc3\x28\r\xff\xfe\xfd\r", 195},
    };
    for (const auto& c : cases) {
        LoggedEntries().clear();
        WriteControl("job.xbc", c.bytes);
        EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval) << c.name;
        EXPECT_FALSE(Exists("job.xbc")) << c.name;
        // Stops the test on an empty log, where back() below would be undefined.
        ASSERT_EQ(LoggedEntries().size(), 1u) << c.name;
        EXPECT_EQ(LoggedEntries().back().level, kLogFatalError) << c.name;
        const int32_t logged = MessageOfIn(LoggedEntries().back(), 194, 197);
        EXPECT_EQ(logged, c.message) << c.name << ": " << ToUtf8(LoggedEntries().back().text);
    }
    EXPECT_EQ(Snapshot(), kSnapshot);
    EXPECT_TRUE(UndoNames(doc).empty());
}

// The first run has neither document nor descriptor and logs 196 alone, so the document is checked
// first. With a document added, the second run gets as far as the missing descriptor and logs 197.
TEST_F(BatchControlTest, WithoutAFrontDocumentOrADescriptorTheRunEndsAtOnce) {
    WriteControl("job.xbc", Control());
    EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval);
    EXPECT_FALSE(Exists("job.xbc"));
    EXPECT_EQ(Entries(), std::vector<std::u16string>{Entry(196)});

    LoggedEntries().clear();
    IDataBase* doc = NewDocument("Front");
    WriteControl("job.xbc", Control());
    EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval);
    EXPECT_FALSE(Exists("job.xbc"));
    EXPECT_EQ(Entries(), std::vector<std::u16string>{Entry(197)});
    EXPECT_TRUE(UndoNames(doc).empty());
    EXPECT_EQ(Snapshot(), kSnapshot);
}

TEST_F(BatchControlTest, OnlyFilesEndingInXbcAreControlFiles) {
    // A folder with the right ending must be neither read nor deleted.
    std::filesystem::create_directories(Batch() / "x.xbc");
    WriteControl("b.xbc.tmp", Control());
    WriteControl("notes.txt", Control());
    EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval);
    EXPECT_TRUE(Exists("x.xbc"));
    EXPECT_TRUE(Exists("b.xbc.tmp"));
    EXPECT_TRUE(Exists("notes.txt"));
    // There is no front document here, so running either of the two files would have logged 196;
    // an empty log shows that they were not read.
    EXPECT_TRUE(LoggedEntries().empty());

    WriteControl("a.XBC", "job\r");
    EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval);
    EXPECT_FALSE(Exists("a.XBC"));
    EXPECT_EQ(Entries(), std::vector<std::u16string>{Entry(194, {u"2", u"-39"})});
    EXPECT_TRUE(Exists("x.xbc"));
    EXPECT_TRUE(Exists("b.xbc.tmp"));
}

TEST_F(BatchControlTest, NonzeroFlagsLeaveTheFolderAlone) {
    WriteControl("job.xbc", "job\r");
    EXPECT_EQ(task_->RunTask(1, nullptr), IIdleTask::kOnFlagChange);
    EXPECT_TRUE(Exists("job.xbc"));
    EXPECT_TRUE(LoggedEntries().empty());
}

// Mended: the control file was opened for reading and writing, so a read-only one failed to
// open (-54) and was kept and tried again every second for ever. It is opened for reading, and
// only a file another program is still writing (-49) waits for the next run.
TEST_F(BatchControlTest, AReadOnlyControlFileIsReadOnceAndDeleted) {
    WriteControl("job.xbc", "job\r");
    // On POSIX, deleting a file needs write permission on its folder and not on the file, so mode
    // 0444 does not prevent the deletion.
    ASSERT_EQ(::chmod((Batch() / "job.xbc").c_str(), 0444), 0);
    EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval);
    EXPECT_FALSE(Exists("job.xbc"));
    EXPECT_EQ(Entries(), std::vector<std::u16string>{Entry(194, {u"2", u"-39"})});
}

TEST_F(BatchControlTest, AControlFileStillBeingWrittenWaitsAndOtherOpenFailuresDeleteIt) {
    for (MacStatus failure : {kMacPermissionRefused, kMacFileBusy, kMacFileNotFound, kMacTooManyFilesOpen}) {
        WriteControl("job.xbc", "job\r");
        // A new injector for each status, so that its first open is the one that opens this
        // round's control file.
        ZuFileFaultInjector faults;
        faults.FailNth(ZuFileOperation::kOpen, 1, failure);
        EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval) << failure;
        EXPECT_FALSE(Exists("job.xbc")) << failure;
    }
    // Had one of the files been read, its missing second line would have logged 194.
    EXPECT_TRUE(LoggedEntries().empty()) << "nothing is logged for an open failure";

    WriteControl("job.xbc", "job\r");
    {
        ZuFileFaultInjector faults;
        // Two opens are made to fail: the first is RunTask's, the second belongs to the direct
        // RunBatchControlFile call below, which hands the status back while RunTask still returns
        // its interval.
        faults.FailNth(ZuFileOperation::kOpen, 1, kMacFileOpenForWriting);
        faults.FailNth(ZuFileOperation::kOpen, 2, kMacFileOpenForWriting);
        EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval);
        EXPECT_TRUE(Exists("job.xbc"));
        ZuFile control;
        ASSERT_EQ(control.SetPath(set_->Sandbox().Win(u"app\\Vellacord\\Batch\\job.xbc")), kMacNoError);
        EXPECT_EQ(RunBatchControlFile(control), kMacFileOpenForWriting);
        EXPECT_TRUE(Exists("job.xbc"));
    }
    EXPECT_TRUE(LoggedEntries().empty());
    // The next run reads the file that waited.
    EXPECT_EQ(task_->RunTask(0, nullptr), kBatchControlInterval);
    EXPECT_FALSE(Exists("job.xbc"));
    EXPECT_EQ(Entries(), std::vector<std::u16string>{Entry(194, {u"2", u"-39"})});
}

}  // namespace
