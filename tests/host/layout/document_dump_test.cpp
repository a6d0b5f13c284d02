// The document outline: the pages-and-masters document against its golden file, in-process
// and through `vhost --dump`; writers registered for classes; data that no writer shows.
//
// With VC_UPDATE_GOLDEN=1 in the environment the golden file and the fuzz seed of the saved
// document are written anew instead of compared.
#include "host/layout/document_dump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "host/testing/document_file_bytes.h"
#include "tests/host/layout/layout_fixture.h"
#include "host/testing/fuzz_seeds.h"

extern char** environ;

namespace {

namespace dfb = document_file_bytes;
using dfb::ReadFile;
using dfb::WriteFile;

const std::filesystem::path kGolden = std::filesystem::path(VC_SOURCE_DIR) / "tests/data/host/layout/pages_and_masters.dump";

// Runs a program with an argument vector; its standard output and exit status.
std::pair<std::string, int> RunProgram(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {"", -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = -1;
    if (spawned == 0) waitpid(pid, &status, 0);
    return {text, spawned == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class DocumentDumpTest : public LayoutFixture {};

TEST_F(DocumentDumpTest, ThePagesAndMastersOutlineMatchesItsGoldenFile) {
    const std::string outline = Dump();
    const std::filesystem::path saved = Sandbox() / "pages_and_masters.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, saved), kSuccess);
    if (UpdateFuzzSeedIfAsked(saved, "document_file/pages_and_masters.vcd")) {
        std::filesystem::create_directories(kGolden.parent_path());
        WriteFile(kGolden, outline);
        GTEST_SKIP() << "wrote " << kGolden << " and the fuzz seed";
    }
    EXPECT_EQ(outline, ReadFile(kGolden));
    // The program prints the same for the saved document, and nothing else.
    const auto [printed, status] = RunProgram({std::string(VC_BINARY_DIR "/host/app/vhost"), "--dump", saved.string()});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, outline);
}

TEST_F(DocumentDumpTest, TheProgramFailsForADocumentItCannotOpen) {
    const std::filesystem::path bad = Sandbox() / "bad.vcd";
    WriteFile(bad, "not a document");
    const auto [printed, status] = RunProgram({std::string(VC_BINARY_DIR "/host/app/vhost"), "--dump", bad.string()});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, "");
}

void WriteWorkspace(IDataBase*, UID, DumpLine& line) {
    line.Text("note", PMString("a \"quoted\" \\ text\n"));
    line.Number("minus", -0.0001);
    line.Number("third", 1.0 / 3);
    line.Integer("count", -4);
}

TEST_F(DocumentDumpTest, AWriterRegisteredForAClassGivesItsLine) {
    InterfacePtr<IDocument> doc(db_, Root());
    const UID workspace = doc->GetDocWorkSpace().GetUID();
    // The workspace's own writer (its lists of swatches and the like) is put back at the end.
    const std::optional<DumpWriter> own = RegisteredDumpWriter(kDocWorkspaceBoss);
    ASSERT_TRUE(own);
    const std::string plain = "\n  workspace " + std::to_string(workspace.Get()) + " ";
    const std::size_t at = Dump().find(plain);
    ASSERT_NE(at, std::string::npos);
    const std::string before = Dump().substr(at, Dump().find('\n', at + 1) - at);
    RegisterDumpWriter(kDocWorkspaceBoss, DumpWriter{"space", &WriteWorkspace, own->shown});
    const std::string line = "  space " + std::to_string(workspace.Get()) +
                             " note=\"a \\\"quoted\\\" \\\\ text\\x0A\" minus=0.000 third=0.333 count=-4\n";
    EXPECT_NE(Dump().find(line), std::string::npos) << Dump();
    RegisterDumpWriter(kDocWorkspaceBoss, *own);
    EXPECT_NE(Dump().find(before + "\n"), std::string::npos);
    EXPECT_FALSE(RegisteredDumpWriter(ClassID(0x7E4A0)).has_value());
}

TEST_F(DocumentDumpTest, DataNoWriterShowsPrintsAsImplementationAndSize) {
    // A plug-in's add-in data on a frame and an object of a class nobody registered, saved by
    // a host that knew them and opened by one that does not.
    const std::filesystem::path saved = Sandbox() / "doc.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, saved), kSuccess);
    std::optional<dfb::File> parsed = dfb::Parse(ReadFile(saved));
    ASSERT_TRUE(parsed);
    parsed->Find(f_.emptyGraphicFrame.Get())->images[0x7E4A1] = "12345";
    dfb::Object foreign;
    foreign.uid = parsed->nextUID++;
    foreign.cls = 0x7E4A0;
    foreign.images[0x7E4A2] = "xy";
    parsed->objects.push_back(foreign);
    WriteFile(saved, dfb::Write(*parsed));
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    IDataBase* doc = OpenDocument(saved);
    ASSERT_NE(doc, nullptr);
    const std::string outline = DumpDocument(doc);
    EXPECT_NE(outline.find(" [0x7E4A1: 5 bytes]\n"), std::string::npos) << outline;
    EXPECT_NE(outline.find("\n  object " + std::to_string(foreign.uid) + " class=0x7E4A0 [0x7E4A2: 2 bytes]\n"),
              std::string::npos)
        << outline;
}

TEST_F(DocumentDumpTest, NumbersHaveThreeDecimalsAndNoNegativeZero) {
    EXPECT_EQ(FormatDumpNumber(0), "0.000");
    EXPECT_EQ(FormatDumpNumber(-0.0004), "0.000");
    EXPECT_EQ(FormatDumpNumber(-0.0005), "-0.001");
    EXPECT_EQ(FormatDumpNumber(2.0 / 3), "0.667");
    EXPECT_EQ(FormatDumpNumber(-1234.5), "-1234.500");
    EXPECT_EQ(FormatDumpNumber(std::numeric_limits<double>::infinity()), "inf");
}

}  // namespace
