// catalog_lookup run as a program on a copy of the bundled catalogue in a temporary folder:
// its answers, the snapshot it writes back, its log and its exit status; over the same
// catalogue loaded from products.sql into a SQLite database, reached through ODBC; and over
// the catalogue's workbook Products.xlsx, read back with openpyxl.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/testing/run_program.h"
#include "tests/support/other_process_open.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary so that CR LF pairs survive and the tests can compare files byte for byte. A
// file that cannot be opened gives an empty string, not an error, so tests that depend on a file
// being there check its existence or its content separately.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The records of a snapshot, one a line, without their CR LF.
std::vector<std::string> Records(const std::string& bytes) {
    // A CR LF at the very end adds no empty record: for "a\r\nb\r\n" the position goes 0, 3, 6,
    // and 6 is the size, so the loop stops with "a" and "b".
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        // A last record without its CR LF is still kept, so a truncated ending shows up as a
        // changed record and not as a lost one.
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Splits the program's printed text at LF only, unlike Records(). Empty lines in the middle are
// kept, so that an index into the result stays the line's place in the output; a final LF adds no
// line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The fixture gives each test a private folder with its own copy of the catalogue, so tests can
// alter, lock or delete files without touching the source tree or each other. The helpers start
// real processes and hand back their output and status; the tests then compare files on disk with
// what was there before.
class CatalogLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, which is why the path is held in a
        // modifiable string and is copied to root_ only after the call.
        std::string pattern = (fs::temp_directory_path() / "catalog_lookup_XXXXXX").string();
        // A fatal failure here leaves SetUp at once, and GoogleTest then skips the test body but
        // still runs TearDown, where root_ is empty and there is nothing to remove.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Without the recursive option only the files directly inside the catalog folder are
        // copied, not any subfolders.
        fs::copy(fs::path(VC_SOURCE_DIR) / "examples" / "catalog", root_ / "catalog");
        // Must come after the copy and before the program runs, since the tests use these bytes as
        // the proof that a run left the snapshot alone.
        original_ = ReadAll(Snapshot());
    }
    // Runs after failed assertions too. It needs write permission on the folders, so a test that
    // takes that away has to give it back before its body ends.
    void TearDown() override { fs::remove_all(root_); }

    fs::path Snapshot() const { return root_ / "catalog" / "Products.txt"; }
    fs::path Workbook() const { return root_ / "catalog" / "Products.xlsx"; }
    // What openpyxl reads from a cell of the workbook's products sheet: repr() of its value.
    std::string WorkbookCell(const std::string& cell, const fs::path& workbook = {}) const {
        // The path and the cell reach the script as arguments, not as pasted text, so they need no
        // quoting for Python. Printing repr() keeps types apart: a number comes back as 44.9 and a
        // text as '44.9' with its quotes.
        const std::string script = "import sys, openpyxl\n"
                                   "book = openpyxl.load_workbook(sys.argv[1])\n"
                                   "print(repr(book['products'][sys.argv[2]].value))\n";
        // An empty path stands for the fixture's own Products.xlsx; tests that make another
        // workbook pass its path.
        const ProgramRun r = Run(VC_OPENPYXL_PYTHON, {"-c", script, (workbook.empty() ? Workbook() : workbook).string(),
                                                      cell});
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns a string; a failing script is recorded here and the caller carries on with
        // whatever was printed.
        EXPECT_EQ(r.status, 0) << r.err;
        std::string out = r.out;
        // Drops the one newline that print() adds, so that callers can compare with the bare
        // repr().
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The program names this file after the snapshot with ".x" appended, in the same folder. Tests
    // look here to see whether a run kept it, and plant or lock a file here to see how a run
    // copes.
    fs::path IndexFile() const { return root_ / "catalog" / "Products.txt.x"; }

    // Runs the program (or another) with these arguments.
    ProgramRun Run(const std::vector<std::string>& arguments) const { return Run(CATALOG_LOOKUP, arguments); }
    // A program that could not be started is recorded as a failure of the test without ending it;
    // the run is still returned, so the caller's own checks of status and output follow.
    ProgramRun Run(const std::string& program, const std::vector<std::string>& arguments) const {
        ProgramRun run = RunProgram(program, arguments);
        if (!run.startError.empty()) ADD_FAILURE() << run.startError;
        return run;
    }
    // The program on the copied set and its snapshot, with requests.
    ProgramRun Lookup(const std::vector<std::string>& requests) const {
        // The order is fixed: the folder, the file in it, the source, then the requests as a flat
        // list of words, three for a get and four for a set. Options have to stand before all of
        // these, so tests that need one build their arguments themselves.
        std::vector<std::string> arguments{(root_ / "catalog").string(), "Catalog.txt", Snapshot().string()};
        arguments.insert(arguments.end(), requests.begin(), requests.end());
        return Run(arguments);
    }

    // The catalogue's products.sql loaded into a new SQLite database of the folder; the
    // connection string of the SQLite3 driver over it.
    std::string LoadProducts() const {
        // The database lies beside the catalog folder, not in it, so it does not disturb tests
        // that look at that folder's files. Its name is fixed, so a test should load it once.
        const std::string db = (root_ / "catalog.db").string();
        // A clean load prints nothing, so any output counts as a failure, on top of the exit
        // status that Sqlite() checks.
        EXPECT_EQ(Sqlite(db, ".read " + (root_ / "catalog" / "products.sql").string()), "");
        return "DRIVER=SQLite3;Database=" + db;
    }
    // What sqlite3 prints for the SQL (or dot command), run on the database.
    std::string Sqlite(const std::string& db, const std::string& sql) const {
        // The words go straight to the sqlite3 process without a shell, so the SQL needs no shell
        // quoting. With -bail it stops at the first error instead of running the remaining
        // statements.
        std::vector<std::string> all{"sqlite3", "-batch", "-bail", db, sql};
        std::vector<char*> argv;
        // The pointers lead into the strings of "all", which must therefore stay alive and
        // unchanged until the process has been spawned.
        for (std::string& a : all) argv.push_back(a.data());
        // posix_spawnp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // One file serves every call and is truncated each time, so calls must follow one another;
        // the text is read into a string before returning, so earlier results stay valid.
        const fs::path out = root_ / "sqlite.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard output (descriptor 1) goes to the file. Error messages of sqlite3 keep
        // going to the test's own standard error and do not mix with the result.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        // If the process cannot be started this stays -1, whose low bits do not mean a normal
        // exit, so the check below fails instead of taking the missing run for a success.
        int wstatus = -1;
        // Waits for the process to end before the output file is read; otherwise the text could be
        // incomplete.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &wstatus, 0);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << sql;
        std::string text = ReadAll(out);
        // Only the last newline goes, so a query for one value can be compared with the bare value
        // and a query for several rows keeps the breaks between them.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // The private temporary folder, set by SetUp and deleted with all its content by TearDown.
    fs::path root_;
    // The snapshot's bytes as they were before any run. Tests compare against them and also take
    // the list of keys from them.
    std::string original_;
};

// The tests' private ODBC configuration (scripts/test.sh writes it); the machine's is not read.
bool HaveOdbcConfiguration() {
    // Both the variable and the odbcinst.ini in the folder it names are required, so a variable
    // left pointing at a folder without that file counts as no configuration.
    const char* folder = std::getenv("ODBCSYSINI");
    return folder != nullptr && fs::exists(fs::path(folder) / "odbcinst.ini");
}
// GTEST_SKIP returns from the function it stands in, so this has to be a macro expanded in the
// test body; as a function it would return only from itself and the test would go on. The do/while
// makes it a single statement that takes a semicolon.
#define SKIP_WITHOUT_ODBC()                                                                                  \
    do {                                                                                                       \
        if (!HaveOdbcConfiguration())                                                                          \
            GTEST_SKIP() << "no private ODBC configuration: run through scripts/test.sh (ODBCSYSINI, ODBCINI)"; \
    } while (0)

// The log lines that report errors.
std::vector<std::string> ErrorLines(const std::string& out) {
    // Two searches are needed because matching is by case: "Fatal error: " has a small e and does
    // not contain "Error: ". A line is taken once even if both match, and warnings are left out,
    // so the size of the result is the number of error lines.
    std::vector<std::string> errors;
    for (const std::string& line : Lines(out))
        if (line.find("Error: ") != std::string::npos || line.find("Fatal error: ") != std::string::npos)
            errors.push_back(line);
    return errors;
}

// Mixes an ordinary value, a key in the wrong case, an empty field and a picture address in one
// run, to show that the answers come in the order of the requests.
TEST_F(CatalogLookupTest, GetsAnswerEachRequestOnALineAndLeaveTheSnapshotAlone) {
    const ProgramRun r = Lookup({"get", "FN-2001", "Name", "get", "kt-1008", "Price", "get", "FN-2006", "Description",
                                "get", "LT-3006", "Picture"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The answers come first on standard output and the log follows them on the same stream, so
    // tests index the first lines and ask only for a minimum number of lines.
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "get FN-2001 Name = Oak side table");
    EXPECT_EQ(lines[1], "get kt-1008 Price = 0") << "keys match without regard to case";
    // An empty field is an answer like any other: the line ends after "= " and the run still exits
    // with 0.
    EXPECT_EQ(lines[2], "get FN-2006 Description = ");
    EXPECT_EQ(lines[3], "get LT-3006 Picture = https://cdn.example.com/img/LT-3006.jpg");
    EXPECT_TRUE(ErrorLines(r.out).empty()) << r.out;
    EXPECT_EQ(ReadAll(Snapshot()), original_);
    EXPECT_FALSE(fs::exists(IndexFile())) << "the data/index file is not kept by default";
}

TEST_F(CatalogLookupTest, ASetRewritesExactlyThatLineOfTheSnapshot) {
    // Taken from the bytes read in SetUp, so the comparison does not depend on when the program
    // writes the file back.
    const std::vector<std::string> before = Records(original_);
    // The get after the set is part of the same run and has to see the new value.
    const ProgramRun r = Lookup({"set", "LT-3001", "Price", "95", "get", "LT-3001", "Price"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "set LT-3001 Price = 95 (written)");
    EXPECT_EQ(lines[1], "get LT-3001 Price = 95");

    const std::vector<std::string> after = Records(ReadAll(Snapshot()));
    // Fatal on purpose: the loop below indexes both lists by the size of the first and would read
    // past the end of a shorter second one.
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(i);
    ASSERT_EQ(changed.size(), 1u);
    // The raw string keeps the quotes and the backslash as they stand in the file. The new price
    // is written in quotes like its neighbours, and the other four fields are unchanged.
    EXPECT_EQ(after[changed[0]],
              R"("LT-3001","Desk lamp","95","Adjustable arm, warm white LED.","Pictures\LT-3001.jpg")");

    // A second process holds nothing of the first in memory, and a default run keeps no data/index
    // file, so this answer must come from the rewritten snapshot.
    const ProgramRun again = Lookup({"get", "LT-3001", "Price"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(Lines(again.out).at(0), "get LT-3001 Price = 95");
}

TEST_F(CatalogLookupTest, KeepIndexLeavesTheDataIndexFileForTheNextRun) {
    // The first run finds no data/index file and leaves one behind; the second starts with that
    // file present and must give the same answer.
    for (int run = 0; run < 2; ++run) {
        const ProgramRun r = Run({"--keep-index", (root_ / "catalog").string(), "Catalog.txt", Snapshot().string(),
                                 "get", "TX-4004", "Name"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Lines(r.out).at(0), "get TX-4004 Name = Jute rug") << "run " << run;
        EXPECT_TRUE(fs::exists(IndexFile())) << "run " << run;
    }
    EXPECT_EQ(ReadAll(Snapshot()), original_);
}

TEST_F(CatalogLookupTest, AnUnknownKeyIsLoggedAsAnErrorAndTheExitStatusSaysSo) {
    // The last request succeeds, so the expected status of 1 shows that an earlier failure is
    // remembered to the end of the run. Usage errors have a status of their own, 2.
    const ProgramRun r = Lookup({"get", "ZZ-0000", "Name", "set", "ZZ-0000", "Price", "1", "get", "KT-1002", "Name"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "get ZZ-0000 Name: Key not found");
    EXPECT_EQ(lines[1], "set ZZ-0000 Price: Key not found");
    EXPECT_EQ(lines[2], "get KT-1002 Name = Cutting board") << "the requests after a failure are answered";
    const std::vector<std::string> errors = ErrorLines(r.out);
    // One error for the failed get and one for the failed set; the get that succeeded adds none.
    ASSERT_EQ(errors.size(), 2u) << r.out;
    for (const std::string& error : errors) EXPECT_NE(error.find("ZZ-0000"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(Snapshot()), original_) << "a set that found no record creates none";
}

// A source file that is not there is told as such, with its path, before anything is opened;
// a set makes no file of it unless --create asks for a new workbook.
TEST_F(CatalogLookupTest, AMissingSourceFileIsToldAndNotMade) {
    const std::string set = (root_ / "catalog").string();
    const fs::path missingSnapshot = root_ / "catalog" / "Prodcts.txt";
    const fs::path missingWorkbook = root_ / "catalog" / "Prodcts.xlsx";
    // Removing the copied snapshot sets up the first case, and it has to happen before the files
    // are counted below.
    fs::remove(Snapshot());
    // Counts the folder's entries afresh on each call, so the same lambda serves for before and
    // after.
    const auto files = [&] {
        return std::distance(fs::directory_iterator(root_ / "catalog"), fs::directory_iterator());
    };
    const auto left = files();
    // Each case pairs a command line with the path its message must name. The cases cover a get
    // and a set on both kinds of source, and the last one shows that --create does not help when
    // the only request is a get.
    const struct {
        std::vector<std::string> arguments;
        fs::path missing;
    } cases[] = {
        {{set, "Catalog.txt", Snapshot().string(), "get", "FN-2001", "Name"}, Snapshot()},
        {{set, "Catalog.txt", missingSnapshot.string(), "set", "FN-2001", "Name", "x"}, missingSnapshot},
        {{"--map", "Shop", set, "Catalog.txt", missingWorkbook.string(), "get", "FN-2001", "Name"}, missingWorkbook},
        {{"--map", "Shop", set, "Catalog.txt", missingWorkbook.string(), "set", "FN-2001", "Name", "x"},
         missingWorkbook},
        {{"--create", "--map", "Shop", set, "Catalog.txt", missingWorkbook.string(), "get", "FN-2001", "Name"},
         missingWorkbook},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Joins the arguments into one text, so a failure tells which case of the table it belongs
        // to.
        for (const std::string& a : c.arguments) shown += " " + a;
        const ProgramRun r = Run(c.arguments);
        EXPECT_EQ(r.status, 1) << shown << r.out << r.err;
        // This refusal is written to standard error, with no answers and no log on standard
        // output. Failures met later, while requests run, are logged on standard output instead.
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_NE(r.err.find(c.missing.string() + " does not exist"), std::string::npos) << shown << r.err;
        EXPECT_FALSE(fs::exists(c.missing)) << shown;
    }
    EXPECT_EQ(files(), left) << "nothing is made beside the missing files";
}

// --create lets a set make the workbook it names, with the record of the key it sets.
TEST_F(CatalogLookupTest, CreateMakesANewWorkbookForASet) {
    const fs::path book = root_ / "catalog" / "New.xlsx";
    // The map Shop ties the field Name to a column header, which a new workbook needs in order to
    // be laid out.
    const ProgramRun r = Run({"--create", "--map", "Shop", (root_ / "catalog").string(), "Catalog.txt", book.string(),
                              "set", "FN-2001", "Name", "Oak side table", "get", "FN-2001", "Name"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Lines(r.out).at(0), "set FN-2001 Name = Oak side table (written)");
    EXPECT_EQ(Lines(r.out).at(1), "get FN-2001 Name = Oak side table");
    // Fatal, because reading cells from a workbook that is not there would only add failures of
    // the Python script.
    ASSERT_TRUE(fs::exists(book));
    // Row 1 holds the headers, where Shop's column for Name is called title, and row 2 holds the
    // one record that was set.
    EXPECT_EQ(WorkbookCell("B1", book), "'title'");
    EXPECT_EQ(WorkbookCell("B2", book), "'Oak side table'");
}

// Spreadsheet formats the engine does not read are refused by their names, whatever the case
// of their extensions, and left as they are.
TEST_F(CatalogLookupTest, XlsAndOdsFilesAreRefusedByName) {
    // The format text is part of the expected message, so each extension must be recognised for
    // what it is and not merely rejected.
    const struct {
        const char* name;
        const char* format;
    } cases[] = {
        {"Products.xls", "an Excel 97-2003 workbook (.xls)"},
        {"Products.XLS", "an Excel 97-2003 workbook (.xls)"},
        {"Products.ods", "an OpenDocument spreadsheet (.ods)"},
    };
    for (const auto& c : cases) {
        const fs::path file = root_ / "catalog" / c.name;
        // The file holds the plain snapshot text under a spreadsheet name, so content that could
        // be read does not save it: the refusal rests on the extension.
        fs::copy_file(Snapshot(), file, fs::copy_options::overwrite_existing);
        for (const char* request : {"get", "set"}) {
            std::vector<std::string> arguments{(root_ / "catalog").string(), "Catalog.txt", file.string(), request,
                                               "FN-2001", "Name"};
            // A set takes a value as its fourth word; without it the run would end as a usage
            // error and never reach the check of the file.
            if (std::string(request) == "set") arguments.push_back("x");
            const ProgramRun r = Run(arguments);
            EXPECT_EQ(r.status, 1) << c.name << r.out << r.err;
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_NE(r.err.find(file.string() + " is " + c.format + ", which is not read"), std::string::npos)
                << r.err;
            // The file began as a copy of the snapshot, so equal bytes mean that neither request
            // touched it.
            EXPECT_EQ(ReadAll(file), original_) << c.name;
        }
        // Clears the way for the next case, whose name may differ from this one only in the case
        // of its letters.
        fs::remove(file);
    }
}

// A macro-enabled workbook is read and written as a workbook; its macros and the parts that
// name them come back byte for byte.
TEST_F(CatalogLookupTest, AnXlsmWorkbookKeepsItsMacros) {
    const fs::path book = root_ / "catalog" / "Products.xlsm";
    // Builds the macro workbook from the plain one by copying each part of the zip. On the way it
    // changes the main part's content type, declares the type for .bin parts and adds a
    // relationship to the macro part. That part is filler of 256 * 40 = 10240 bytes in which each
    // byte value occurs, so a change to any kind of byte would show.
    const std::string make =
        "import sys, zipfile\n"
        "src = zipfile.ZipFile(sys.argv[1])\n"
        "out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
        "for item in src.infolist():\n"
        "    data = src.read(item.filename)\n"
        "    if item.filename == '[Content_Types].xml':\n"
        "        data = data.replace(b'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml',\n"
        "                            b'application/vnd.ms-excel.sheet.macroEnabled.main+xml')\n"
        "        data = data.replace(b'</Types>', b'<Default Extension=\"bin\" "
        "ContentType=\"application/vnd.ms-office.vbaProject\"/></Types>')\n"
        "    if item.filename == 'xl/_rels/workbook.xml.rels':\n"
        "        data = data.replace(b'</Relationships>', b'<Relationship Id=\"rIdVba\" "
        "Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
        "Target=\"vbaProject.bin\"/></Relationships>')\n"
        "    out.writestr(item, data)\n"
        "out.writestr('xl/vbaProject.bin', bytes(range(256)) * 40)\n"
        "out.close()\n";
    ASSERT_EQ(Run(VC_OPENPYXL_PYTHON, {"-c", make, Workbook().string(), book.string()}).status, 0);
    // Prints the macro part as one line of hex and then two counts, one to a line, so a single
    // text comparison later covers the bytes, the content type and the relationship.
    const std::string parts = "import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1])\n"
                              "print(z.read('xl/vbaProject.bin').hex())\n"
                              "print(z.read('[Content_Types].xml').count(b'macroEnabled.main+xml'))\n"
                              "print(z.read('xl/_rels/workbook.xml.rels').count(b'vbaProject.bin'))\n";
    const ProgramRun before = Run(VC_OPENPYXL_PYTHON, {"-c", parts, book.string()});
    ASSERT_EQ(before.status, 0) << before.err;
    // Python's replace() leaves the data as it is when it finds no match, so this checks that both
    // edits took effect, once each. Without it the comparison after the set could pass on a
    // workbook that never had its macro entries.
    ASSERT_NE(before.out.find("\n1\n1\n"), std::string::npos) << before.out;

    const ProgramRun r = Run({"--map", "Shop", (root_ / "catalog").string(), "Catalog.txt", book.string(), "get",
                              "KT-1003", "Price", "set", "KT-1003", "Price", "44.9"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Lines(r.out).at(0), "get KT-1003 Price = 49.9");
    EXPECT_EQ(Lines(r.out).at(1), "set KT-1003 Price = 44.9 (written)");
    EXPECT_EQ(WorkbookCell("C12", book), "44.9");
    const ProgramRun after = Run(VC_OPENPYXL_PYTHON, {"-c", parts, book.string()});
    EXPECT_EQ(after.out, before.out) << "the macros, their content type and their relationship are kept";
    // A data/index file belongs to snapshots; working on a workbook must not leave one beside it.
    EXPECT_FALSE(fs::exists(root_ / "catalog" / "Products.xlsm.x"));
}

// The table of products.sql holds what the snapshot holds: every field of every record answers
// the same through ODBC (map Shop) as from the snapshot.
TEST_F(CatalogLookupTest, TheProductsTableAnswersAsTheSnapshotDoes) {
    SKIP_WITHOUT_ODBC();
    const std::string connection = LoadProducts();
    std::vector<std::string> requests;
    for (const std::string& record : Records(original_)) {
        // Takes the text between the first two quotes, so each record must begin with a quoted
        // key. For "LT-3001","Desk lamp" the closing quote is at 8, and 8 - 1 = 7 characters from
        // position 1 give LT-3001.
        const std::string key = record.substr(1, record.find('"', 1) - 1);
        for (const char* field : {"Name", "Price", "Description", "Picture"})
            requests.insert(requests.end(), {"get", key, field});
    }
    // 36 records with 4 fields each, and 3 words to a get, make 432 words. The exact count keeps
    // the comparison from passing on a catalogue that was read only in part.
    ASSERT_EQ(requests.size(), 36u * 4 * 3);
    const std::string set = (root_ / "catalog").string();
    // Both runs use the same map and the same requests, so only the source differs between them.
    std::vector<std::string> fromSnapshot{"--map", "Shop", set, "Catalog.txt", Snapshot().string()};
    std::vector<std::string> fromOdbc{"--map", "Shop", set, "Catalog.txt", "--odbc", connection};
    fromSnapshot.insert(fromSnapshot.end(), requests.begin(), requests.end());
    fromOdbc.insert(fromOdbc.end(), requests.begin(), requests.end());
    const ProgramRun snapshot = Run(fromSnapshot), odbc = Run(fromOdbc);
    ASSERT_EQ(snapshot.status, 0) << snapshot.out << snapshot.err;
    ASSERT_EQ(odbc.status, 0) << odbc.out << odbc.err;
    // The answers, without the log after them (its lines carry the time).
    auto answers = [](const std::string& out) { return out.substr(0, out.find("Starting session")); };
    // Comparing whole texts covers the order of the answers as well as each value.
    EXPECT_EQ(answers(odbc.out), answers(snapshot.out));
    EXPECT_EQ(Lines(odbc.out).at(1), "get FN-2001 Price = 149");
    EXPECT_TRUE(ErrorLines(odbc.out).empty()) << odbc.out;
}

TEST_F(CatalogLookupTest, OdbcSetsWriteTheRowOfTheKey) {
    SKIP_WITHOUT_ODBC();
    const std::string connection = LoadProducts();
    const std::string db = (root_ / "catalog.db").string();
    // Keeps all the other rows as text, to compare with the same query after the run. ORDER BY
    // makes the two texts comparable whatever order the rows are stored in.
    const std::string before = Sqlite(db, "SELECT * FROM products WHERE sku <> 'KT-1003' ORDER BY sku");
    // Puts a set that works before one that fails, to show that the failure neither undoes the
    // earlier write nor stops the get that follows.
    const ProgramRun r = Run({"--map", "Shop", (root_ / "catalog").string(), "Catalog.txt", "--odbc", connection,
                             "get", "KT-1003", "Price", "set", "KT-1003", "Price", "44.9", "get", "KT-1003", "Price",
                             "set", "ZZ-0000", "Price", "1", "get", "ZZ-0000", "Name"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "get KT-1003 Price = 49.9");
    EXPECT_EQ(lines[1], "set KT-1003 Price = 44.9 (written)");
    EXPECT_EQ(lines[2], "get KT-1003 Price = 44.9");
    EXPECT_EQ(lines[3], "set ZZ-0000 Price: Key not found");
    EXPECT_EQ(lines[4], "get ZZ-0000 Name: Key not found");
    EXPECT_EQ(ErrorLines(r.out).size(), 2u) << r.out;
    // sqlite3 reads the database after the program has ended and without ODBC, so the value has
    // really been stored and not only reported.
    EXPECT_EQ(Sqlite(db, "SELECT price FROM products WHERE sku = 'KT-1003'"), "44.9");
    EXPECT_EQ(Sqlite(db, "SELECT * FROM products WHERE sku <> 'KT-1003' ORDER BY sku"), before);
    EXPECT_EQ(ReadAll(Snapshot()), original_);
}

// A set whose key names two rows changes neither, and the message names the value refused.
TEST_F(CatalogLookupTest, ASetOfTwoRowsIsLoggedWithTheValue) {
    SKIP_WITHOUT_ODBC();
    const std::string connection = LoadProducts();
    const std::string db = (root_ / "catalog.db").string();
    // The new table declares no key and no uniqueness, so the row of KT-1003 can be inserted a
    // second time. The old table stays under the name kept as the source of the rows.
    EXPECT_EQ(Sqlite(db, "ALTER TABLE products RENAME TO kept; CREATE TABLE products (sku varchar(40), title text, "
                         "price text, body text, image text); INSERT INTO products SELECT * FROM kept; "
                         "INSERT INTO products SELECT * FROM kept WHERE sku = 'KT-1003';"),
              "");
    const ProgramRun r = Run({"--map", "Shop", (root_ / "catalog").string(), "Catalog.txt", "--odbc", connection,
                             "set", "KT-1003", "Price", "44.9"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::vector<std::string> errors = ErrorLines(r.out);
    ASSERT_EQ(errors.size(), 1u) << r.out;
    EXPECT_NE(errors[0].find("new value \u2018" "44.9\u2019"), std::string::npos) << errors[0];
    // DISTINCT turns two equal prices into one line. Had only one of the two rows changed, two
    // lines would come back and the comparison would fail.
    EXPECT_EQ(Sqlite(db, "SELECT DISTINCT price FROM products WHERE sku = 'KT-1003'"), "49.9");
}

TEST_F(CatalogLookupTest, AnOdbcSourceThatCannotOpenIsLogged) {
    SKIP_WITHOUT_ODBC();
    // The connection string names a driver that the configuration is not expected to have, so the
    // run fails on connecting, before any request is answered.
    const ProgramRun r = Run({"--map", "Shop", (root_ / "catalog").string(), "Catalog.txt", "--odbc",
                             "DRIVER=No Such Driver;Database=x", "get", "FN-2001", "Name"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("get FN-2001"), std::string::npos) << r.out;
    const std::vector<std::string> errors = ErrorLines(r.out);
    ASSERT_EQ(errors.size(), 1u) << r.out;
    EXPECT_NE(errors[0].find("ODBC connection failed: "), std::string::npos) << errors[0];
}

// The SKUs of the catalogue's records, in file order.
std::vector<std::string> Keys(const std::string& bytes) {
    // Works on records with or without quotes round the key, because it is also used on snapshots
    // that the program has written back. Each record must hold at least one character, since its
    // first one is looked at.
    std::vector<std::string> keys;
    for (const std::string& record : Records(bytes)) {
        const std::size_t start = record.front() == '"' ? 1 : 0;
        // Stops at a comma or a quote, whichever comes first. "FN-2001","Oak gives start 1 and end
        // 8, and FN-2001,Oak gives start 0 and end 7; both yield the 7 characters of FN-2001.
        keys.push_back(record.substr(start, record.find_first_of(",\"", start) - start));
    }
    return keys;
}

// Two runs that keep the data/index file and update one snapshot at the same time: each either
// writes all its updates (or leaves them waiting in the data/index file for the next run,
// saying the snapshot was in use, or, when the other run wrote it back in between, that it
// changed since) or is refused at the start with nothing changed; no record is lost or doubled,
// and every update a run reported written reaches the snapshot.
TEST_F(CatalogLookupTest, TwoWritersAtOnceNeverLoseAnUpdate) {
    const std::vector<std::string> keys = Keys(original_);
    // The writers below use the keys at 0 to 29, so fewer than 30 would read past the end.
    ASSERT_GE(keys.size(), 30u);
    // Besides making the values longer, the dots close off the number before them: "A0-1." does
    // not occur in "A0-12.", so the searches below cannot take one update for another.
    const std::string filler(60, '.');
    // How the two processes overlap differs from run to run, so several rounds give more of the
    // possible orders a chance to occur.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round starts from the bundled snapshot, since the round before left its updates in
        // the copy.
        fs::copy_file(fs::path(VC_SOURCE_DIR) / "examples" / "catalog" / "Products.txt", Snapshot(),
                      fs::copy_options::overwrite_existing);
        // The data/index file has to go too: it was kept by the last round and belongs to a
        // snapshot that has just been replaced. Removing a file that is not there does no harm.
        fs::remove(IndexFile());
        // Both writers set the same 30 records but a different field in each, so neither has
        // reason to overwrite the other's value, and a missing value means a lost update.
        const char* fields[2] = {"Description", "Name"};
        std::vector<std::string> arguments[2];
        for (int p = 0; p < 2; ++p) {
            arguments[p] = {"--keep-index", (root_ / "catalog").string(), "Catalog.txt", Snapshot().string()};
            for (int i = 0; i < 30; ++i) {
                // The value tells writer, round and record apart: the second writer in round 2
                // sets record 7 to "B2-7" and the filler. A value left over from an earlier round
                // can therefore not be mistaken for a new one.
                arguments[p].insert(arguments[p].end(),
                                    {"set", keys[static_cast<std::size_t>(i)], fields[p],
                                     std::string(1, static_cast<char>('A' + p)) + std::to_string(round) + "-" +
                                         std::to_string(i) + filler});
            }
        }
        ProgramRun runs[2];
        // Each thread fills its own element of runs, and the join comes before either is read, so
        // no lock is needed. The first writer runs on the test's own thread.
        std::thread second([&] { runs[1] = Run(arguments[1]); });
        runs[0] = Run(arguments[0]);
        second.join();
        bool wrote[2] = {};
        for (int p = 0; p < 2; ++p) {
            const ProgramRun& r = runs[p];
            // One reported write is enough to set this, and the check at the end of the round then
            // expects all 30 values of that writer. A writer that reported none must have left
            // none.
            wrote[p] = r.out.find("(written)") != std::string::npos;
            // A run may fail, but only for one of two stated reasons. A run that ends with 0 must
            // have reported its updates as written.
            if (r.status != 0) {
                EXPECT_TRUE(r.out.find("in use by another program") != std::string::npos ||
                            r.out.find("which has changed since") != std::string::npos)
                    << r.out;
            } else {
                EXPECT_TRUE(wrote[p]) << r.out;
            }
        }
        // Updates left waiting by a refused write-back reach the snapshot with the next run.
        const ProgramRun flush = Run({"--keep-index", (root_ / "catalog").string(), "Catalog.txt",
                                      Snapshot().string(), "set", keys.back(), "Price", "1"});
        EXPECT_EQ(flush.status, 0) << flush.out;
        const std::string bytes = ReadAll(Snapshot());
        std::vector<std::string> sorted = Keys(bytes);
        std::vector<std::string> expected = keys;
        // Sorting drops the order of the records from the comparison but not their number, so a
        // lost record and a doubled one both make the lists differ.
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected) << "every record once";
        for (int p = 0; p < 2; ++p) {
            for (int i = 0; i < 30; ++i) {
                const std::string value = std::string(1, static_cast<char>('A' + p)) + std::to_string(round) + "-" +
                                          std::to_string(i) + filler;
                // Works both ways: each value of a writer that reported writing must be in the
                // file, and no value of a writer that was refused may be.
                EXPECT_EQ(bytes.find(value) != std::string::npos, wrote[p]) << p << " " << i;
            }
        }
    }
}

// A run that finds the data/index file in use by another process says which file, answers
// nothing and changes nothing.
TEST_F(CatalogLookupTest, AnIndexInUseElsewhereIsReportedAndNothingChanges) {
    // A first run with a get makes the data/index file and leaves the snapshot unchanged, so there
    // is something for the other process to hold.
    ASSERT_EQ(Run({"--keep-index", (root_ / "catalog").string(), "Catalog.txt", Snapshot().string(), "get", "FN-2001",
                   "Name"})
                  .status,
              0);
    const std::string index = ReadAll(IndexFile());
    // The other process opens the file for reading and writing and shares it for reading only, so
    // a run that wants to update it cannot have it.
    OtherProcessOpen other(IndexFile().string(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    // Fatal, because without the hold the run below would simply succeed and the test would show
    // nothing.
    ASSERT_TRUE(other.IsOpen()) << other.Answer();
    const ProgramRun r = Run({"--keep-index", (root_ / "catalog").string(), "Catalog.txt", Snapshot().string(), "set",
                              "FN-2001", "Price", "1"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("(written)"), std::string::npos) << r.out;
    // The escapes are the UTF-8 bytes of the curly quotes round the name; the message gives the
    // file name without its folder.
    EXPECT_NE(r.out.find("The file \xE2\x80\x98Products.txt.x\xE2\x80\x99 is in use by another program"),
              std::string::npos)
        << r.out;
    // Let go before the files are read back, and checked so that a holder which ended early is
    // noticed.
    EXPECT_TRUE(other.Release());
    EXPECT_EQ(ReadAll(Snapshot()), original_);
    EXPECT_EQ(ReadAll(IndexFile()), index);
}

// An older copy of the snapshot put back with cp -p (its older times kept): the next runs
// answer from it and write back over it only what they set.
TEST_F(CatalogLookupTest, AnOlderCopyPutBackIsReadAsItIs) {
    const fs::path older = root_ / "Products.older";
    // The copy is made before any update and, thanks to -p, carries the snapshot's original
    // modification time.
    ASSERT_EQ(RunProgram("/bin/cp", {"-p", Snapshot().string(), older.string()}).status, 0);
    const std::vector<std::string> keep = {"--keep-index", (root_ / "catalog").string(), "Catalog.txt",
                                           Snapshot().string()};
    // Puts the shared arguments before the requests, so that each run in this test keeps and
    // reuses the same data/index file.
    auto with = [&](std::vector<std::string> requests) {
        std::vector<std::string> all = keep;
        all.insert(all.end(), requests.begin(), requests.end());
        return Run(all);
    };
    // Leaves behind a data/index file that holds the new name and belongs to the updated snapshot.
    ASSERT_EQ(with({"set", "LT-3001", "Name", "Lamp, renamed"}).status, 0);
    // The snapshot's time now goes backwards. Looking only for a snapshot newer than the
    // data/index file would miss this change and answer with the renamed lamp.
    ASSERT_EQ(RunProgram("/bin/cp", {"-p", older.string(), Snapshot().string()}).status, 0);
    ASSERT_EQ(ReadAll(Snapshot()), original_);
    const ProgramRun r = with({"get", "LT-3001", "Name", "get", "FN-2001", "Name"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Lines(r.out).at(0), "get LT-3001 Name = Desk lamp");
    EXPECT_EQ(Lines(r.out).at(1), "get FN-2001 Name = Oak side table");
    EXPECT_EQ(ReadAll(Snapshot()), original_);
    // A write after the swap is the harder case: updating from stale data would bring the renamed
    // lamp back into the file.
    ASSERT_EQ(with({"set", "FN-2001", "Price", "150"}).status, 0);
    const std::vector<std::string> before = Records(original_);
    const std::vector<std::string> after = Records(ReadAll(Snapshot()));
    ASSERT_EQ(after.size(), before.size());
    // Each record without FN-2001 in it must be as it was at first, the one of LT-3001 included.
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i].find("FN-2001") == std::string::npos) {
            EXPECT_EQ(after[i], before[i]);
        }
}

// A zero-filled data/index file (a crash right after it was made) no longer blocks the
// snapshot: it is moved aside, named in the log, and the run answers.
TEST_F(CatalogLookupTest, AZeroFilledIndexIsMovedAside) {
    // The stream is a temporary, destroyed and so closed at the end of this statement, which puts
    // the whole file on disk before the program starts.
    std::ofstream(IndexFile(), std::ios::binary) << std::string(17504, '\0');
    const ProgramRun r = Run({"--keep-index", (root_ / "catalog").string(), "Catalog.txt", Snapshot().string(), "set",
                              "FN-2001", "Price", "150", "get", "FN-2001", "Price"});
    // Both requests are answered, yet the status is 1: a run that had to move a damaged file aside
    // does not end like an ordinary one.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(Lines(r.out).at(0), "set FN-2001 Price = 150 (written)");
    EXPECT_NE(r.out.find("renamed \xE2\x80\x98Products.txt.x.damaged\xE2\x80\x99"), std::string::npos) << r.out;
    // The damaged file keeps its size and content under the new name, so nothing of it is thrown
    // away.
    EXPECT_EQ(ReadAll(root_ / "catalog" / "Products.txt.x.damaged"), std::string(17504, '\0'));
    // The next run finds a usable data/index file again, ends with 0 and still has the price that
    // was set during the recovery.
    const ProgramRun again = Run({"--keep-index", (root_ / "catalog").string(), "Catalog.txt", Snapshot().string(),
                                  "get", "FN-2001", "Price"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(Lines(again.out).at(0), "get FN-2001 Price = 150");
}

// A value that the snapshot's encoding cannot hold is refused with a message that names the
// key, the field and the character; nothing is written.
TEST_F(CatalogLookupTest, AValueTheSnapshotCannotHoldIsRefused) {
    // The value is six bytes of UTF-8 that form two characters. The message expected below quotes
    // the first three bytes, which is the first character that does not fit.
    const ProgramRun r = Lookup({"set", "FN-2001", "Name", "\xE6\x9D\xB1\xE4\xBA\xAC"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("(written)"), std::string::npos) << r.out;
    const std::vector<std::string> errors = ErrorLines(r.out);
    ASSERT_EQ(errors.size(), 1u) << r.out;
    EXPECT_NE(errors[0].find("FN-2001"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("\xE2\x80\x98Name\xE2\x80\x99 would hold the character \xE2\x80\x98\xE6\x9D\xB1"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(ReadAll(Snapshot()), original_);
}

// A workbook another program holds (as another run holding it for an update does) is named
// with what keeps it, not with the run-time's "Permission denied"; nothing is written.
TEST_F(CatalogLookupTest, AWorkbookOpenElsewhereIsToldByName) {
    // Read before the other process takes the file, so that the comparison at the end covers the
    // time of the hold as well.
    const std::string workbook = ReadAll(Workbook());
    // Held for reading and writing and shared for reading only, which keeps a run from updating
    // the workbook.
    OtherProcessOpen other(Workbook().string(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_TRUE(other.IsOpen()) << other.Answer();
    const ProgramRun r = Run({"--map", "Shop", (root_ / "catalog").string(), "Catalog.txt", Workbook().string(), "set",
                              "KT-1003", "Price", "44.9"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("(written)"), std::string::npos) << r.out;
    const std::vector<std::string> errors = ErrorLines(r.out);
    ASSERT_EQ(errors.size(), 1u) << r.out;
    EXPECT_NE(errors[0].find("The Excel Workbook \xE2\x80\x98Products.xlsx\xE2\x80\x99 is open in another program"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(r.out.find("Permission denied"), std::string::npos) << r.out;
    EXPECT_TRUE(other.Release());
    EXPECT_EQ(ReadAll(Workbook()), workbook);
}

// A snapshot in a folder that cannot be written is read through a temporary data/index file,
// with a warning; an update there is refused at the start with a message that says why, and
// a workbook there that cannot be saved says what happened in words. Permissions do not bind
// root, so the test runs as another user only.
TEST_F(CatalogLookupTest, AReadOnlyFolderIsReadAndTold) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    const fs::path folder = root_ / "catalog";
    const std::string workbook = ReadAll(Workbook());
    // Only the folder loses its write permission; the files in it keep theirs. What fails is
    // therefore making, renaming or deleting files in the folder, not opening the ones that are
    // there.
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // A destructor gives the permission back however the body ends, also when a failed ASSERT
    // returns early. It runs before TearDown, which could not otherwise delete the files in the
    // folder.
    struct Restore {
        fs::path folder;
        ~Restore() { fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add); }
    } restore{folder};

    const ProgramRun read = Lookup({"get", "FN-2001", "Name"});
    // The temporary file costs only a warning: the status stays 0 and the answer is the usual one.
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(Lines(read.out).at(0), "get FN-2001 Name = Oak side table");
    EXPECT_NE(read.out.find("Warning: The folder of data snapshot \xE2\x80\x98Products.txt\xE2\x80\x99 "
                            "can\xE2\x80\x99t be written, so the snapshot was indexed in a temporary file this time"),
              std::string::npos)
        << read.out;

    const ProgramRun update = Lookup({"set", "FN-2001", "Name", "x"});
    EXPECT_EQ(update.status, 1) << update.out;
    EXPECT_EQ(update.out.find("(written)"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("so the snapshot can\xE2\x80\x99t be opened for update"), std::string::npos)
        << update.out;
    EXPECT_EQ(ReadAll(Snapshot()), original_);

    // The same folder with a workbook as the source, where the trouble lies in saving the change
    // and not in indexing.
    const ProgramRun book = Run({"--map", "Shop", folder.string(), "Catalog.txt", Workbook().string(), "set", "KT-1003",
                                 "Price", "44.9"});
    EXPECT_EQ(book.status, 1) << book.out;
    const std::vector<std::string> errors = ErrorLines(book.out);
    ASSERT_FALSE(errors.empty()) << book.out;
    // Looks at the last error, since more than one may be logged; that one has to name the
    // workbook.
    EXPECT_NE(errors.back().find("Products.xlsx"), std::string::npos) << errors.back();
    EXPECT_NE(errors.back().find(" ("), std::string::npos) << "the status comes with words: " << errors.back();
    EXPECT_EQ(ReadAll(Workbook()), workbook);
}

// The workbook holds what the snapshot holds: every field of every record answers the same
// through the Shop map as from the snapshot.
TEST_F(CatalogLookupTest, TheWorkbookAnswersAsTheSnapshotDoes) {
    std::vector<std::string> requests;
    for (const std::string& record : Records(original_)) {
        const std::string key = record.substr(1, record.find('"', 1) - 1);
        for (const char* field : {"Name", "Price", "Description", "Picture"})
            requests.insert(requests.end(), {"get", key, field});
    }
    const std::string set = (root_ / "catalog").string();
    std::vector<std::string> fromSnapshot{"--map", "Shop", set, "Catalog.txt", Snapshot().string()};
    // Given without --odbc, the workbook takes the snapshot's place on the command line, and the
    // rest of the two command lines is the same.
    std::vector<std::string> fromWorkbook{"--map", "Shop", set, "Catalog.txt", Workbook().string()};
    fromSnapshot.insert(fromSnapshot.end(), requests.begin(), requests.end());
    fromWorkbook.insert(fromWorkbook.end(), requests.begin(), requests.end());
    // Read before both runs, to show at the end that a run of gets alone does not save the
    // workbook again.
    const std::string workbook = ReadAll(Workbook());
    const ProgramRun snapshot = Run(fromSnapshot), book = Run(fromWorkbook);
    ASSERT_EQ(snapshot.status, 0) << snapshot.out << snapshot.err;
    ASSERT_EQ(book.status, 0) << book.out << book.err;
    // Cuts the output where the log begins, because log lines carry times that differ between
    // runs. If that text is not found, the whole output is compared.
    auto answers = [](const std::string& out) { return out.substr(0, out.find("Starting session")); };
    EXPECT_EQ(answers(book.out), answers(snapshot.out));
    EXPECT_EQ(Lines(book.out).at(1), "get FN-2001 Price = 149");
    EXPECT_TRUE(ErrorLines(book.out).empty()) << book.out;
    EXPECT_EQ(ReadAll(Workbook()), workbook) << "reading saves nothing";
}

TEST_F(CatalogLookupTest, WorkbookSetsWriteTheCellOfTheKeyAndSaveAtTheEnd) {
    const std::string set = (root_ / "catalog").string();
    // Covers a price that is a number, a price that is text and a key that does not exist. The
    // failure comes last, so the test also shows that the earlier sets are still saved when the
    // run ends with 1.
    const ProgramRun r = Run({"--map", "Shop", set, "Catalog.txt", Workbook().string(), "get", "KT-1003", "Price",
                             "set", "KT-1003", "Price", "44.9", "set", "KT-1010", "Price", "call for price", "get",
                             "KT-1003", "Price", "set", "ZZ-0000", "Price", "1"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "get KT-1003 Price = 49.9");
    EXPECT_EQ(lines[1], "set KT-1003 Price = 44.9 (written)");
    EXPECT_EQ(lines[2], "set KT-1010 Price = call for price (written)");
    EXPECT_EQ(lines[3], "get KT-1003 Price = 44.9");
    EXPECT_EQ(lines[4], "set ZZ-0000 Price: Key not found");
    // Only the unknown key counts as an error; storing text in the price column does not.
    EXPECT_EQ(ErrorLines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(ReadAll(Snapshot()), original_);
    // KT-1003 is row 12 (the headers, then the products in the snapshot's order).
    EXPECT_EQ(WorkbookCell("C12"), "44.9") << "a price is stored as a number";
    // KT-1010 stands seven records after KT-1003, so its row is 12 + 7 = 19; column C holds the
    // prices.
    EXPECT_EQ(WorkbookCell("C19"), "'call for price'") << "a price that is no number is stored as text";
    EXPECT_EQ(WorkbookCell("A12"), "'KT-1003'");
    const std::vector<std::string> files = {"Products.xlsx"};
    std::vector<std::string> left;
    // Only names ending in .xlsx are gathered, so this finds a second workbook left over from
    // saving but says nothing about other kinds of files.
    for (const auto& entry : fs::directory_iterator(root_ / "catalog"))
        if (entry.path().extension() == ".xlsx") left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, files) << "no new file is left beside the workbook";

    // A new process reads the stored number back and prints it as 44.9, the way it was given.
    const ProgramRun again = Run({"--map", "Shop", set, "Catalog.txt", Workbook().string(), "get", "KT-1003", "Price"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(Lines(again.out).at(0), "get KT-1003 Price = 44.9");
}

// --sheet answers the question of a workbook of several sheets read by column positions (the
// Print map names no columns).
TEST_F(CatalogLookupTest, SheetChoosesTheSheetOfAWorkbookReadByPositions) {
    const fs::path two = root_ / "Two.xlsx";
    // Puts a sheet called archive in front of products and makes it the active one. Its single row
    // has no headers and gives KT-1003 another name, so the answer reveals which sheet was read.
    const std::string script = "import sys, openpyxl\n"
                               "book = openpyxl.load_workbook(sys.argv[1])\n"
                               "archive = book.create_sheet('archive', 0)\n"
                               "archive.append(['KT-1003', 'An old skillet'])\n"
                               "book.active = 0\n"
                               "book.save(sys.argv[2])\n";
    ASSERT_EQ(Run(VC_OPENPYXL_PYTHON, {"-c", script, Workbook().string(), two.string()}).status, 0);
    const std::string set = (root_ / "catalog").string();
    // A null answer marks the case that must fail. With no --sheet the answer comes from archive,
    // the first and active sheet, and naming products shows that the option overrides that choice.
    const struct {
        std::vector<std::string> sheet;
        int status;
        const char* answer;
    } cases[] = {
        {{}, 0, "get KT-1003 Name = An old skillet"},
        {{"--sheet", "archive"}, 0, "get KT-1003 Name = An old skillet"},
        {{"--sheet", "products"}, 0, "get KT-1003 Name = Cast-iron skillet"},
        {{"--sheet", "nosuch"}, 1, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--map", "Print"};
        arguments.insert(arguments.end(), c.sheet.begin(), c.sheet.end());
        arguments.insert(arguments.end(), {set, "Catalog.txt", two.string(), "get", "KT-1003", "Name"});
        const ProgramRun r = Run(arguments);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.answer != nullptr) {
            EXPECT_EQ(Lines(r.out).at(0), c.answer);
        } else {
            EXPECT_EQ(r.out.find("get KT-1003"), std::string::npos) << r.out;
            // A wrong sheet title is told on standard error, and no request is answered.
            EXPECT_NE(r.err.find("no sheet titled nosuch"), std::string::npos) << r.err;
        }
    }
}

TEST_F(CatalogLookupTest, UsageErrorsExitWithTwoAndTouchNothing) {
    const std::string set = (root_ / "catalog").string(), snapshot = Snapshot().string();
    // The cases are missing or incomplete arguments, unknown requests and options, options placed
    // after the source, a second source, and --sheet or --create with a source that is no
    // workbook. --help belongs here too: it prints the usage and ends with 2 like the others.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {set, "Catalog.txt"},
        {set, "Catalog.txt", snapshot, "get", "FN-2001"},
        {set, "Catalog.txt", snapshot, "set", "FN-2001", "Price"},
        {set, "Catalog.txt", snapshot, "put", "FN-2001", "Price", "1"},
        {"--keep", set, "Catalog.txt", snapshot},
        {"--help"},
        {set, "Catalog.txt", "--odbc"},
        {"--map"},
        {set, "Catalog.txt", snapshot, "--odbc", "DSN=x"},
        {set, "Catalog.txt", "--odbc", "DSN=x", snapshot},
        {set, "Catalog.txt", snapshot, "get", "FN-2001", "Name", "--map", "Shop"},
        {"--sheet", "products", set, "Catalog.txt", snapshot},
        {"--sheet", "products", set, "Catalog.txt", "--odbc", "DSN=x"},
        {set, "Catalog.txt", Workbook().string(), "--sheet"},
        {"--create", set, "Catalog.txt", snapshot, "set", "FN-2001", "Price", "1"},
        {"--create", set, "Catalog.txt", "--odbc", "DSN=x"},
        {set, "Catalog.txt", Workbook().string(), "set", "FN-2001", "Price", "1", "--create"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ProgramRun r = Run(arguments);
        std::string shown;
        for (const std::string& a : arguments) shown += " " + a;
        EXPECT_EQ(r.status, 2) << shown;
        // Searching backwards from position 0 can match only at the very start, so this asks that
        // the usage text comes first on standard error.
        EXPECT_EQ(r.err.rfind("usage: catalog_lookup", 0), 0u) << shown << ": " << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    // Checked once after all the cases: several of them name the real snapshot, one with a
    // complete set, and none may have opened it for writing or left a data/index file.
    EXPECT_EQ(ReadAll(Snapshot()), original_);
    EXPECT_FALSE(fs::exists(IndexFile()));
}

}  // namespace
