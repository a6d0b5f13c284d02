// vhost's command line: the usage asked for goes to standard output with exit status 0; a
// command line without plug-ins is a usage error (standard error, exit status 2); another font
// catalogue serves the host, and a bad one stops it; --id tells what a number is; a damaged
// document is reported with the check that found the damage.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/session.h"
#include "host/resources/fonts.h"
#include "host/testing/document_file_bytes.h"
#include "host/testing/host_fixture.h"
#include "host/testing/run_program.h"

namespace {

// Each row starts the real program once and compares its exit status and both output streams, so a
// usage text on the wrong stream fails twice: missing where it belongs, and present where nothing
// may be.
TEST(VhostTest, HelpGoesToStandardOutputAndAMissingArgumentIsAUsageError) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool usageOnOutput;  // else on standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{VC_TEST_PLUGIN_DIR, "--help"}, 0, true},  // nothing is loaded
        {{}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ProgramRun run = RunProgram(VHOST, c.arguments);
        // An assertion, because a program that did not start has no status or output worth
        // comparing.
        ASSERT_TRUE(run.startError.empty()) << run.startError;
        EXPECT_EQ(run.status, c.status);
        // The row decides which stream must carry the usage; the other must stay empty. With no
        // arguments, usage is run.err and other is run.out.
        const std::string& usage = c.usageOnOutput ? run.out : run.err;
        const std::string& other = c.usageOnOutput ? run.err : run.out;
        // rfind with position 0 can match only at the very start, so this is a prefix test: 0 when
        // the output begins with the line, npos otherwise.
        EXPECT_EQ(usage.rfind("usage: vhost PLUGIN-FOLDER-OR-MODULE...\n", 0), 0u) << usage;
        EXPECT_NE(usage.find("Exit status: 0 when"), std::string::npos) << usage;
        EXPECT_EQ(other, "");
    }
}


// --font-catalogue: a good file is used (a document whose families came from it dumps), a bad
// one stops the host before anything loads, with the line and the reason on standard error.
class VhostFontCatalogueTest : public HostFixture {
protected:
    std::filesystem::path Write(const char* name, const std::string& text) {
        const std::filesystem::path file = Sandbox() / name;
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path goes to another process. Binary mode keeps the bytes as given, and an
        // existing file of that name is replaced.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

TEST_F(VhostFontCatalogueTest, ABadCatalogueStopsTheProgramAndAGoodOneServes) {
    const std::filesystem::path bad = Write("bad.txt", "family\tMono\nface\tRegular\tweight=7\n");
    // Both forms of the command line are tried. In the second the file to dump is the catalogue
    // itself, which is no document; since only the catalogue is complained of, it must be read
    // before any document is opened.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--font-catalogue", bad.string(), VC_TEST_PLUGIN_DIR},
          std::vector<std::string>{"--font-catalogue", bad.string(), "--dump", bad.string()}}) {
        const ProgramRun run = RunProgram(VHOST, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vhost: font catalogue " + bad.string() +
                               ", line 2: unknown key of a face (native, full, nativefull, other, type, class)\n");
    }

    const std::filesystem::path good = Write("good.txt", "family\tMono\tnative=Mono Native\nface\tRegular\n");
    // The catalogue has to serve this process before the document is made, since the family looked
    // up below comes from it. The program started later is given the same file by its option.
    ASSERT_EQ(UseFontCatalogue(good), "");
    IDataBase* doc = NewDocument("Mono");
    InterfacePtr<IDocument> document(doc, doc->GetRootUID());
    InterfacePtr<IDocFontList> fonts(document->GetDocWorkSpace());
    // The UID found here is put into the expected dump line, so the test also needs the saved
    // document to keep its UIDs.
    UID family;
    ASSERT_TRUE(fonts->FindFamily(&family, PMString("Mono"), PMString(), 1));
    const std::filesystem::path saved = Sandbox() / "mono.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, saved), kSuccess);
    const ProgramRun run = RunProgram(VHOST, {"--font-catalogue", good.string(), "--dump", saved.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" family " + std::to_string(family.Get()) + " name=\"Mono\" native=\"Mono Native\" styles={\"Regular\"}\n"),
              std::string::npos)
        << run.out;
    // The same good catalogue with plug-ins instead of a document; only the first line of the
    // output is fixed here.
    const ProgramRun plugins = RunProgram(VHOST, {"--font-catalogue", good.string(), VC_TEST_PLUGIN_DIR});
    EXPECT_EQ(plugins.status, 0) << plugins.err;
    EXPECT_EQ(plugins.out.rfind("vhost: host started\n", 0), 0u);
}

// A damaged document: the error on standard error, and the check that found the damage with
// where it found it.
class VhostDocumentTest : public VhostFontCatalogueTest {};

TEST_F(VhostDocumentTest, ADamagedDocumentIsReportedWithItsCheck) {
    IDataBase* doc = NewDocument("Damaged");
    // The document's workspace is the object whose record is damaged below; its UID is needed to
    // find it in the file and to word the expected message.
    const UID workspace = InterfacePtr<IDocument>(doc, doc->GetRootUID())->GetDocWorkSpace().GetUID();
    const std::filesystem::path saved = Sandbox() / "saved.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, saved), kSuccess);
    std::ifstream in(saved, std::ios::binary);
    // istreambuf_iterator takes the bytes unformatted, so no white space is skipped. The parsed
    // file stays unchanged and serves as the source of both damaged copies.
    const std::optional<document_file_bytes::File> good =
        document_file_bytes::Parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(good);
    // Checked here because the result of the same search in the copy is dereferenced without a
    // test.
    ASSERT_NE(good->Find(workspace.Get()), nullptr);

    // Each copy differs from the good file in one point only, so the check named in the message
    // can be tied to that point.
    document_file_bytes::File version = *good;
    version.version = 2;
    document_file_bytes::File cut = *good;
    // Takes the last element off the stored swatch list, leaving the record present but too short
    // to be read.
    cut.Find(workspace.Get())->images[kPersistSwatchListImpl.Get()].pop_back();
    char record[160];
    std::snprintf(record, sizeof record, "record.unreadable at UID %u (class 0x%X), record 0x%X", workspace.Get(),
                  kDocWorkspaceBoss.Get(), kPersistSwatchListImpl.Get());
    const std::pair<document_file_bytes::File, std::string> cases[] = {{version, "file.version at offset 8"}, {cut, record}};
    for (const auto& [file, where] : cases) {
        SCOPED_TRACE(where);
        // Both cases use one file name; writing replaces the earlier content, so the second run
        // sees only its own damage.
        const std::filesystem::path damaged = Write("damaged.vcd", document_file_bytes::Write(file));
        const ProgramRun run = RunProgram(VHOST, {"--dump", damaged.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The first line is the same for both kinds of damage; only the second, with the check and
        // the place, tells them apart.
        EXPECT_EQ(run.err, "vhost: " + damaged.string() + " cannot be opened: The file is damaged or is not a document. " +
                               "(0xF0000003)\nvhost: damage found by " + where + "\n");
    }
}

// What is no document's file ends the program at once with words: a device without end, a
// sparse file of 8 GiB, a folder (a pipe nobody writes: database_test.cpp).
TEST_F(VhostDocumentTest, WhatIsNoDocumentsFileIsRefusedAtOnceWithWords) {
    const std::filesystem::path sparse = Sandbox() / "sparse.vcd";
    {
        std::ofstream(sparse, std::ios::binary) << "x";
    }
    // Resizing needs the stream closed, which it is by now. 8 << 30 is 8,589,934,592 bytes, of
    // which one was written; the rest is a hole where the file system supports them.
    std::filesystem::resize_file(sparse, std::uintmax_t{8} << 30);
    const std::string notAFile =
        "The path does not name a file (a folder, a pipe or a device cannot be opened). (0xF0000005)";
    // The folder and the device share one error, while the sparse file is an ordinary file and is
    // refused for its size, with another code.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", notAFile},
        {Sandbox().string(), notAFile},
        {sparse.string(), "The file is larger than a document can be. (0xF0000006)"},
    };
    for (const auto& [path, words] : cases) {
        SCOPED_TRACE(path);
        // /dev/zero never reports an end, so a program that read its input whole before judging it
        // would not come back from this call.
        const ProgramRun run = RunProgram(VHOST, {"--dump", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vhost: " + path + " cannot be opened: " + words + "\n");
    }
}

// --id: every name of a number, its block, and where it is implemented, hexadecimal or decimal.
TEST(VhostTest, IdPrintsEveryNameOfANumberAndWhereItIsImplemented) {
    // 0x233 is 2 * 256 + 3 * 16 + 3 = 563, the number asked for in decimal further down.
    const ProgramRun hex = RunProgram(VHOST, {"--id", "0x233"});
    EXPECT_EQ(hex.status, 0) << hex.err;
    // The whole output is compared, so an additional name or implementation for this number also
    // fails the test.
    EXPECT_EQ(hex.out,
              "0x233 (563)\n"
              "  interface kIID_IPARAGRAPHACCESS\n"
              "  interface of class 0xF0000700 kTextStoryBoss: implementation 0xF0000733 ParagraphAccess in "
              "libhost_text.so, by the host\n");
    const ProgramRun decimal = RunProgram(VHOST, {"--id", "563"});
    EXPECT_EQ(decimal.status, 0);
    EXPECT_EQ(decimal.out, hex.out);

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> lines;  // in the output, in this order
    };
    // The last row shows that lying in a known block is not enough for status 0: the block is
    // printed, yet the status is 1, as for a number with nothing at all.
    const Case cases[] = {
        {{"--id", "630"},
         0,
         {"  interface kIID_ITEXTPARCELLAYOUT\n",
          "  interface kIID_ITEXTSTORYTHREAD (the number of kIID_ITEXTPARCELLAYOUT in another role)\n",
          "  interface of class 0xF0000D01 kCellTextBoss: implementation 0xF0000D05 CellText in libhost_tables.so",
          "  interface added to class 0xF0000700 kTextStoryBoss by the host: implementation 0xF0000E04"}},
        {{"--id", "0xF0000700"},
         0,
         {"  class kTextStoryBoss\n", "  implementation kTextAttrKindImpl\n",
          "  in the block 0xF0000700-0xF00007FF of host/text",
          "  class kTextStoryBoss registered by the host, implemented in libhost_text.so"}},
        {{"--id", "0x7E000", VC_TEST_PLUGIN_DIR},
         0,
         {"  class kTestBoss registered by plug-in TestPluginA, implemented in TestPluginA.so\n",
          "  implementation 0x7E000 TestProbe in TestPluginA.so, by plug-in TestPluginA\n"}},
        {{"--id", "12345678"}, 1, {"0xBC614E (12345678)\n  no name and no registration\n"}},
        {{"--id", "0xF0000F00"}, 1, {"  in the block 0xF0000F00-0xF0000FFF of host/testing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ProgramRun run = RunProgram(VHOST, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        // The search for each line starts behind the one found before, which enforces the order
        // and keeps one piece of output from serving two expectations.
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            const std::size_t found = run.out.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << run.out;
            // After a miss the position stays where it was, so the remaining lines are still
            // looked for.
            if (found != std::string::npos) at = found + line.size();
        }
    }
    // Malformed numbers are usage errors with status 2, unlike well-formed unknown ones with
    // status 1. 0x100000000 is 2^32, one more than 32 bits can hold.
    for (const char* bad : {"", "0x", "12x", "-1", "0x100000000"}) {
        const ProgramRun run = RunProgram(VHOST, {"--id", bad});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_EQ(run.err.rfind("usage: vhost", 0), 0u) << bad;
    }
}

TEST(VhostTest, FontCatalogueWithoutFileOrFormIsAUsageError) {
    // The option without its file, with a file but nothing to do, and with --dump lacking its
    // document. The test never writes x.txt; status 2 with the usage shows that the form of the
    // command line is judged before the catalogue is read.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--font-catalogue"}, std::vector<std::string>{"--font-catalogue", "x.txt"},
          std::vector<std::string>{"--font-catalogue", "x.txt", "--dump"}}) {
        const ProgramRun run = RunProgram(VHOST, args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("usage: vhost PLUGIN-FOLDER-OR-MODULE...\n", 0), 0u) << run.err;
    }
}

}  // namespace
