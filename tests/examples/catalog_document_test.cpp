// The sample catalogue document as a user meets it: make_catalog_document writes it with the
// link script kept in examples/catalog; `vhost --script` links it and updates it from the
// catalogue's snapshot, its workbook and its SQLite database (through ODBC), each in a copy of
// examples/catalog in a temporary folder, with the one picture given by a web address served
// from 127.0.0.1. Every source gives the same document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/testing/run_program.h"
#include "tests/support/loopback_server.h"

namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(VC_SOURCE_DIR) / "examples/catalog";
const fs::path kGolden = fs::path(VC_SOURCE_DIR) / "tests/data/examples/catalog_update.dump";
const std::string kPlugin = std::string(VC_BINARY_DIR) + "/plugins/Vellacord.so";

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteAll(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A path as vhost's scripts give it: drive C: is the root, '\' between names, escaped for JSON.
std::string ScriptPath(const fs::path& path) {
    std::string out = "C:";
    for (const char c : path.string()) out += c == '/' ? std::string("\\\\") : std::string(1, c);
    return out;
}

enum class Source { kSnapshot, kWorkbook, kDatabase };

class CatalogDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "catalog_document_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        sandbox_ = pattern;
        fs::copy(kExamples, sandbox_ / "catalog", fs::copy_options::recursive);
        const ProgramRun made = RunProgram(MAKE_CATALOG_DOCUMENT, {Document().string(), (sandbox_ / "links.json").string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(sandbox_, ignored);
    }

    // Beside the pictures its data names by relative paths.
    fs::path Document() const { return sandbox_ / "catalog" / "Catalog.vcd"; }

    ProgramRun Vhost(std::vector<std::string> arguments) const {
        arguments.push_back(kPlugin);
        return RunProgram(VHOST, arguments);
    }
    ProgramRun Script(const std::string& json) const {
        const fs::path file = sandbox_ / "requests.json";
        WriteAll(file, json);
        return Vhost({"--script", file.string(), Document().string()});
    }
    // The outline without what differs between runs: the sandbox's folder, the server's port,
    // the pictures' file times and the download's time.
    std::string Outline(const std::string& url) const {
        const ProgramRun dump = Vhost({"--dump", Document().string()});
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::string outline = dump.out;
        ReplaceAll(outline, url, "http://127.0.0.1:PORT/");
        ReplaceAll(outline, sandbox_.string(), "SANDBOX");
        std::string windows = sandbox_.string();
        for (char& c : windows)
            if (c == '/') c = '\\';
        ReplaceAll(outline, "C:" + windows, "SANDBOX");
        outline = std::regex_replace(outline, std::regex("linked=[1-9][0-9]*"), "linked=TIME");
        return std::regex_replace(outline, std::regex("\\{[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z\\}"), "{TIME}");
    }

    fs::path sandbox_;
};

class CatalogSourceTest : public CatalogDocumentTest, public ::testing::WithParamInterface<Source> {};

// The link script the program writes is the one kept for users to read, and it links every
// product frame, the introduction's three words and the price list's cells, one request each.
TEST_F(CatalogDocumentTest, TheProgramWritesTheKeptLinkScriptAndItLinksTheDocument) {
    const std::string kept = ReadAll(kExamples / "link_catalog.json");
    EXPECT_EQ(ReadAll(sandbox_ / "links.json"), kept) << "make_catalog_document no longer writes "
                                                      << (kExamples / "link_catalog.json");
    const ProgramRun run = Vhost({"--script", (kExamples / "link_catalog.json").string(), Document().string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // 16 products of four links, 3 words, 36 rows of two cells, the save.
    const std::size_t requests = 16 * 4 + 3 + 36 * 2 + 1;
    std::size_t ok = 0;
    for (std::size_t at = run.out.find("] ok "); at != std::string::npos; at = run.out.find("] ok ", at + 1)) ++ok;
    EXPECT_EQ(ok, requests) << run.out;
    EXPECT_TRUE(run.out.ends_with("[" + std::to_string(requests - 1) + "] ok null\n")) << run.out;
}

TEST_P(CatalogSourceTest, EachSourceFillsTheDocumentTheSame) {
    LoopbackServer server(sandbox_.string());
    ASSERT_TRUE(server.Ok()) << server.Error();
    ASSERT_TRUE(server.Script("/LT-3006.png", LoopbackAnswer{.body = ReadAll(kExamples / "Pictures/served/LT-3006.png")}));
    const std::string url = server.Url("/");
    const std::string web = "https://cdn.example.com/img/LT-3006.jpg", served = url + "LT-3006.png";
    // The second web picture (TX-4008) is not in the document: no request may go out for it.

    const ProgramRun linked = Vhost({"--script", (sandbox_ / "links.json").string(), Document().string()});
    ASSERT_EQ(linked.status, 0) << linked.out << linked.err;

    const fs::path catalog = sandbox_ / "catalog";
    const std::string set = "\"PLds\": {\"file\": \"" + ScriptPath(catalog) + "\"}, \"PLdd\": \"Catalog.txt\"";
    std::string call;
    switch (GetParam()) {
        case Source::kSnapshot: {
            std::string snapshot = ReadAll(catalog / "Products.txt");
            ReplaceAll(snapshot, web, served);
            WriteAll(catalog / "Products.txt", snapshot);
            call = "\"UofF\", \"params\": {\"----\": {\"file\": \"" + ScriptPath(catalog / "Products.txt") + "\"}, " + set;
            break;
        }
        case Source::kWorkbook: {
            const ProgramRun edited = RunProgram(
                VC_OPENPYXL_PYTHON,
                {"-c",
                 "import sys, openpyxl\n"
                 "book = openpyxl.load_workbook(sys.argv[1])\n"
                 "for row in book['products'].iter_rows():\n"
                 "    for cell in row:\n"
                 "        if cell.value == sys.argv[2]: cell.value = sys.argv[3]\n"
                 "book.save(sys.argv[1])\n",
                 (catalog / "Products.xlsx").string(), web, served});
            ASSERT_EQ(edited.status, 0) << edited.err;
            call = "\"UoXL\", \"params\": {\"----\": {\"file\": \"" + ScriptPath(catalog / "Products.xlsx") + "\"}, " + set +
                   ", \"PLdm\": \"Shop\"";
            break;
        }
        case Source::kDatabase: {
            const fs::path db = sandbox_ / "catalog.db";
            const ProgramRun loaded = RunProgram(
                "/usr/bin/sqlite3", {"-batch", "-bail", db.string(), ".read " + (catalog / "products.sql").string(),
                                     "UPDATE products SET image = '" + served + "' WHERE image = '" + web + "';"});
            ASSERT_EQ(loaded.status, 0) << loaded.err;
            call = "\"Uood\", \"params\": {" + set + ", \"PLdm\": \"Shop\", \"PLdn\": \"DRIVER=SQLite3;Database=" +
                   db.string() + "\"";
            break;
        }
    }
    const ProgramRun updated = Script("[{\"target\": \"document\", \"call\": " + call + "}}, {\"save\": true}]");
    ASSERT_EQ(updated.status, 0) << updated.out << updated.err;
    // One problem only: the picture left out on purpose.
    EXPECT_NE(updated.out.find("Pictures\\\\KT-1010.jpg"), std::string::npos) << updated.out;
    EXPECT_EQ(updated.out.find("Error", updated.out.find("KT-1010.jpg")), std::string::npos) << updated.out;
    EXPECT_EQ(updated.out.find("Warning"), std::string::npos) << updated.out;

    const std::string outline = Outline(url);
    if (std::getenv("VC_UPDATE_GOLDEN") != nullptr && GetParam() == Source::kSnapshot) {
        fs::create_directories(kGolden.parent_path());
        WriteAll(kGolden, outline);
        GTEST_SKIP() << "wrote " << kGolden;
    }
    EXPECT_EQ(outline, ReadAll(kGolden));
}

INSTANTIATE_TEST_SUITE_P(Sources, CatalogSourceTest,
                         ::testing::Values(Source::kSnapshot, Source::kWorkbook, Source::kDatabase),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param == Source::kSnapshot   ? "Snapshot"
                                                : info.param == Source::kWorkbook ? "Workbook"
                                                                                  : "Database");
                         });

}  // namespace
