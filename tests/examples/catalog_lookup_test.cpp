// catalog_lookup run as a program on a copy of the bundled catalogue in a temporary folder:
// its answers, the snapshot it writes back, its log and its exit status.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/testing/run_program.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The records of a snapshot, one a line, without their CR LF.
std::vector<std::string> Records(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CatalogLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "catalog_lookup_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::copy(fs::path(VC_SOURCE_DIR) / "examples" / "catalog", root_ / "catalog");
        original_ = ReadAll(Snapshot());
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path Snapshot() const { return root_ / "catalog" / "Products.txt"; }
    fs::path IndexFile() const { return root_ / "catalog" / "Products.txt.x"; }

    // Runs the program with these arguments.
    ProgramRun Run(const std::vector<std::string>& arguments) const {
        ProgramRun run = RunProgram(CATALOG_LOOKUP, arguments);
        if (!run.startError.empty()) ADD_FAILURE() << run.startError;
        return run;
    }
    // The program on the copied set and its snapshot, with requests.
    ProgramRun Lookup(const std::vector<std::string>& requests) const {
        std::vector<std::string> arguments{(root_ / "catalog").string(), "Catalog.txt", Snapshot().string()};
        arguments.insert(arguments.end(), requests.begin(), requests.end());
        return Run(arguments);
    }

    fs::path root_;
    std::string original_;
};

// The log lines that report errors.
std::vector<std::string> ErrorLines(const std::string& out) {
    std::vector<std::string> errors;
    for (const std::string& line : Lines(out))
        if (line.find("Error: ") != std::string::npos || line.find("Fatal error: ") != std::string::npos)
            errors.push_back(line);
    return errors;
}

TEST_F(CatalogLookupTest, GetsAnswerEachRequestOnALineAndLeaveTheSnapshotAlone) {
    const ProgramRun r = Lookup({"get", "FN-2001", "Name", "get", "kt-1008", "Price", "get", "FN-2006", "Description",
                                "get", "LT-3006", "Picture"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "get FN-2001 Name = Oak side table");
    EXPECT_EQ(lines[1], "get kt-1008 Price = 0") << "keys match without regard to case";
    EXPECT_EQ(lines[2], "get FN-2006 Description = ");
    EXPECT_EQ(lines[3], "get LT-3006 Picture = https://cdn.example.com/img/LT-3006.jpg");
    EXPECT_TRUE(ErrorLines(r.out).empty()) << r.out;
    EXPECT_EQ(ReadAll(Snapshot()), original_);
    EXPECT_FALSE(fs::exists(IndexFile())) << "the data/index file is not kept by default";
}

TEST_F(CatalogLookupTest, ASetRewritesExactlyThatLineOfTheSnapshot) {
    const std::vector<std::string> before = Records(original_);
    const ProgramRun r = Lookup({"set", "LT-3001", "Price", "95", "get", "LT-3001", "Price"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "set LT-3001 Price = 95 (written)");
    EXPECT_EQ(lines[1], "get LT-3001 Price = 95");

    const std::vector<std::string> after = Records(ReadAll(Snapshot()));
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(i);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(after[changed[0]],
              R"("LT-3001","Desk lamp","95","Adjustable arm, warm white LED.","Pictures\LT-3001.jpg")");

    const ProgramRun again = Lookup({"get", "LT-3001", "Price"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(Lines(again.out).at(0), "get LT-3001 Price = 95");
}

TEST_F(CatalogLookupTest, KeepIndexLeavesTheDataIndexFileForTheNextRun) {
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
    const ProgramRun r = Lookup({"get", "ZZ-0000", "Name", "set", "ZZ-0000", "Price", "1", "get", "KT-1002", "Name"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "get ZZ-0000 Name: Key not found");
    EXPECT_EQ(lines[1], "set ZZ-0000 Price: Key not found");
    EXPECT_EQ(lines[2], "get KT-1002 Name = Cutting board") << "the requests after a failure are answered";
    const std::vector<std::string> errors = ErrorLines(r.out);
    ASSERT_EQ(errors.size(), 2u) << r.out;
    for (const std::string& error : errors) EXPECT_NE(error.find("ZZ-0000"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(Snapshot()), original_) << "a set that found no record creates none";
}

TEST_F(CatalogLookupTest, AMissingSnapshotIsLoggedAndNothingIsAnswered) {
    fs::remove(Snapshot());
    const ProgramRun r = Lookup({"get", "FN-2001", "Name"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.find("get FN-2001"), std::string::npos) << r.out;
    EXPECT_FALSE(ErrorLines(r.out).empty()) << r.out;
    EXPECT_FALSE(fs::exists(Snapshot()));
}

TEST_F(CatalogLookupTest, UsageErrorsExitWithTwoAndTouchNothing) {
    const std::string set = (root_ / "catalog").string(), snapshot = Snapshot().string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {set, "Catalog.txt"},
        {set, "Catalog.txt", snapshot, "get", "FN-2001"},
        {set, "Catalog.txt", snapshot, "set", "FN-2001", "Price"},
        {set, "Catalog.txt", snapshot, "put", "FN-2001", "Price", "1"},
        {"--keep", set, "Catalog.txt", snapshot},
        {"--help"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ProgramRun r = Run(arguments);
        std::string shown;
        for (const std::string& a : arguments) shown += " " + a;
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err.rfind("usage: catalog_lookup", 0), 0u) << shown << ": " << r.err;
        EXPECT_EQ(r.out, "") << shown;
    }
    EXPECT_EQ(ReadAll(Snapshot()), original_);
    EXPECT_FALSE(fs::exists(IndexFile()));
}

}  // namespace
