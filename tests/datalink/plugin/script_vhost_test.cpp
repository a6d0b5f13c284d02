// The same request files in this process and through `vhost --script` on the saved document
// with the Vellacord module loaded: the same lines, and a script that tags text, updates from a
// snapshot and saves gives the golden outline of `vhost --dump`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/testing/run_program.h"
#include "tests/datalink/plugin/script_test_fixture.h"

namespace {

// Checks that script requests behave the same in a separate vhost process as they do inside the
// test. One test saves the document, runs a request list on the open copy and then on the saved
// file, and compares the printed lines. The other lets vhost link, update and save a document,
// then dumps it in a further process and compares the outline with the file named here. Each
// document has to be saved before vhost is started on it.
const std::filesystem::path kGolden =
    std::filesystem::path(VC_SOURCE_DIR) / "tests/data/datalink/plugin/scripted_update.dump";

class ScriptVhostTest : public ScriptTestFixture {
protected:
    // A path of the sandbox as vhost sees it (drive C: is the root).
    std::string VhostPath(const char* relative) const {
        // Three steps: the drive is put in front, slashes become backslashes, and each backslash
        // is doubled for JSON. /tmp/set turns into C:\tmp\set and then C:\\tmp\\set.
        std::string path = "C:" + set_->Sandbox().Posix(relative);
        for (char& c : path)
            if (c == '/') c = '\\';
        std::string escaped;
        for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return escaped;
    }
    std::filesystem::path Save(const char* leaf) {
        const std::filesystem::path document = Sandbox() / leaf;
        EXPECT_EQ(SaveDocumentAs(db_, document), kSuccess);
        return document;
    }
    ProgramRun Vhost(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = arguments;
        // The module goes last, after the options and the document, so callers pass only their own
        // arguments.
        all.push_back(std::string(VC_BINARY_DIR) + "/plugins/Vellacord.so");
        return RunProgram(VHOST, all);
    }
    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};

TEST_F(ScriptVhostTest, LinkRequestsPrintTheSameInProcessAndThroughVhost) {
    // vhost starts with no current descriptor: this run has none either.
    InterfacePtr<IDDTupleData> tuple(GetSessionWorkspaceRef(), IDDTupleData::kIID);
    // The fixture has made cat.txt current, so both the session's record and the current
    // descriptor are emptied here. With cat.txt still current, Price#2 would be split and the two
    // outputs would differ.
    tuple->Set(ZuFile(), nullptr, nullptr);
    ClearCurrentDD();
    // Saved before any request runs, so that both runs start from the same links.
    const std::filesystem::path document = Save("links.vcdoc");
    const std::string box = Item(linkedBox_), plain = Item(plainBox_);
    // The order matters: gets read what earlier sets stored, in both runs alike. The last request
    // fails by intent, because the frame has no link to activate.
    const std::vector<std::string> requests = {
        Get(box, "zvdl"),
        Set(box, "zvdl", "[\"cat.txt\", \"C3\", \"Price#2\", 2, {\"enum\": \"Dflt\"}, 3, \"Retail\", true]"),
        Get(box, "zvdl"),
        Set(box, "zvcv", "false"),
        Get(box, "zvcv"),
        Get(TextTarget(0, 8), "zvdl"),
        Get(TextTarget(1, 4), "zvdl"),
        Set(TextTarget(7, 11), "zvdl", "[\"cat.txt\", \"B2\", \"Name\"]"),
        Get(TextTarget(7, 11), "zvcv"),
        Set("\"document\"", "zvds", "\"Catalog Set\""),
        Get("\"document\"", "zvds"),
        Get("{\"prefs\": \"Zvpf\"}", "zvms"),
        Set(box, "zvdl", "{\"enum\": \"nada\"}"),
        Get(box, "zvdl"),
        Set(plain, "zvcv", "true"),
    };
    std::string json = "[";
    for (std::size_t i = 0; i < requests.size(); ++i) json += (i > 0 ? ", " : "") + requests[i];
    json += "]";
    const std::filesystem::path file = Sandbox() / "links.json";
    // The temporary stream closes here, so the file is complete before vhost reads it.
    std::ofstream(file) << json;

    const ScriptRunOutcome here = Script(db_, json);
    // Fatal on a mismatch, because the checks below index into the lines.
    ASSERT_EQ(here.lines.size(), requests.size());
    // One failed request is enough for status 1, although the 14 before it ran.
    EXPECT_EQ(here.status, 1);
    // The first 20 characters end with the first letter of the error text, so its wording is not
    // pinned down here.
    EXPECT_EQ(here.lines.back().substr(0, 20), "[14] error 0x43A0B T");
    // Without a descriptor the name stays whole and the subfield is 0. The 2 reads back as kftb,
    // the 3 as ppfi, and the flags not given take their defaults.
    EXPECT_EQ(here.lines[2],
              "[2] ok [\"cat.txt\",\"C3\",\"Price#2\",{\"enum\":\"kftb\"},{\"i16\":0},{\"enum\":\"ppfi\"},\"Retail\",true,"
              "false,true,true]");

    const ProgramRun run = Vhost({"--script", file.string(), document.string()});
    EXPECT_EQ(run.status, 1) << run.err;
    std::string expected;
    for (const std::string& line : here.lines) expected += line + "\n";
    EXPECT_EQ(run.out, expected) << run.err;
}

TEST_F(ScriptVhostTest, AScriptThatTagsTextUpdatesAndSavesGivesTheGoldenOutline) {
    // The text starts unlinked; the script links both words, updates and saves.
    {
        ZuRefPtr<XStory> text(new XStory(doc_, story_, nullptr));
        int32_t start = 0, end = 12;
        // The range 0 to 12 is the whole story; a null tag removes the fixture's link, so the
        // links in the result come from the script alone.
        ASSERT_TRUE(text->SetRangeTag(start, end, nullptr));
    }
    InterfacePtr<ITagData> boxTag(UIDRef(db_, linkedBox_), ITagData::kIID);
    boxTag->Set(nullptr);
    const std::filesystem::path document = Save("golden.vcdoc");
    // Closed in this process before vhost opens and rewrites the same file.
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = nullptr;
    ReleaseDocumentRef(doc_);

    const std::string set = "\"PLds\": {\"file\": \"" + VhostPath("set") + "\"}, \"PLdd\": \"cat.txt\"";
    // Five requests: link both words, name the set, update from the snapshot, save. The last one
    // matters because the dump below reads the file, not the memory of the script run.
    const std::string json =
        "[" + Set(TextTarget(1, 4), "zvdl", "[\"cat.txt\", \"A1\", \"Name\"]") + ", " +
        Set(TextTarget(7, 11), "zvdl", "[\"cat.txt\", \"B2\", \"Price\", 0, 0, 0, \"\", false]") + ", " +
        Set("\"document\"", "zvds", "\"set\"") +
        ", {\"target\": \"document\", \"call\": \"UofF\", \"params\": {\"----\": {\"file\": \"" + VhostPath("data.txt") +
        "\"}, " + set + "}}, {\"save\": true}]";
    const std::filesystem::path file = Sandbox() / "golden.json";
    std::ofstream(file) << json;
    const ProgramRun run = Vhost({"--script", file.string(), document.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // One line per request, in order; the joined text also catches an extra or missing line.
    EXPECT_EQ(run.out, "[0] ok null\n[1] ok null\n[2] ok null\n[3] ok 2\n[4] ok null\n") << run.err;

    const ProgramRun dump = Vhost({"--dump", document.string()});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // The variable only has to exist, even with an empty value. The run then rewrites the golden
    // file and reports a skip, so it cannot pass for a comparison.
    if (std::getenv("VC_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(kGolden.parent_path());
        std::ofstream(kGolden, std::ios::binary) << dump.out;
        GTEST_SKIP() << "wrote " << kGolden;
    }
    EXPECT_EQ(dump.out, ReadFile(kGolden));
    // Anchor is the Name of A1 and 3 the Price of B2 in the snapshot. This check does not depend
    // on the golden file, so a golden written from a run without the update would still fail here.
    EXPECT_NE(dump.out.find("[Anchor] [3]"), std::string::npos) << dump.out;
}

}  // namespace
