// vhost --script: a request file run against a saved document with the script test plug-in
// loaded; what it saves another host reads back; a failing request stops the run before its
// save, and a file that is no request file runs nothing; a document that does not exist is made
// and saved there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/layout/page_item_data.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"
#include "host/testing/run_program.h"

namespace {

// The tests start the vhost program on files in the sandbox and check its exit status, its output
// and the document left on disk. The fixture's own host builds the document beforehand and opens
// it again afterwards, so only the file connects the two. Status 0 means every request ran, 1 that
// a request failed and 2 that the input could not be used.
const std::string kScriptPluginDir = VC_TEST_PLUGIN_DIR "-script";

class VhostScriptTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        IDataBase* db = NewDocument("Doc");
        DocumentBuilder b(db);
        b.AddLayer("Layer 1");
        const UID spread = b.AddSpread(1);
        frame_ = b.AddFrame(b.SpreadLayer(spread), PMRect(10, 10, 110, 110));
        b.SetLabel(frame_, "price");
        document_ = Sandbox() / "doc.vcd";
        // The document has to be saved and closed before a test starts the program, which sees
        // only the file. The UID in frame_ stays valid for finding the same frame after reopening.
        ASSERT_EQ(SaveDocumentAs(db, document_), kSuccess);
        ASSERT_EQ(CloseDocument(db), kSuccess);
    }

    std::filesystem::path Write(const char* name, const std::string& text) {
        const std::filesystem::path file = Sandbox() / name;
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the path is returned. Binary mode keeps the byte offsets in error messages
        // the same on every platform.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    static std::string Bytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string NameIn(const std::filesystem::path& file) {
        IDataBase* db = OpenDocument(file);
        // The placeholder texts make a failed comparison show which step went wrong. ASSERT macros
        // cannot be used here because the function returns a value.
        if (db == nullptr) return "(cannot open)";
        InterfacePtr<IPageItemName> name(db, frame_, IPageItemName::kIID);
        const std::string text = name ? name->GetName().GetUTF8String() : "(no item)";
        EXPECT_EQ(CloseDocument(db), kSuccess);
        return text;
    }

    UID frame_;
    std::filesystem::path document_;
};

TEST_F(VhostScriptTest, RequestsRunInOrderAndTheSaveIsReadBack) {
    // The second request finds the frame by the name the first one has just set, so it succeeds
    // only if the requests run in order against the same open document.
    const std::filesystem::path requests = Write("run.json", R"([
        {"target": {"item": {"label": "price"}}, "set": "tsnm", "value": "Price"},
        {"target": {"item": {"name": "Price"}}, "get": "tsnm"},
        {"target": {"prefs": "Tspf"}, "get": "tsmd"},
        {"save": true}
    ])");
    const ProgramRun run = RunProgram(VHOST, {"--script", requests.string(), document_.string(), kScriptPluginDir});
    ASSERT_TRUE(run.startError.empty()) << run.startError;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[0] ok null\n[1] ok \"Price\"\n[2] ok {\"enum\":\"tsaa\"}\n[3] ok null\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(NameIn(document_), "Price");
}

TEST_F(VhostScriptTest, AFailureStopsTheRunAndBadInputRunsNothing) {
    const std::string before = Bytes(document_);
    const std::filesystem::path failing = Write("fail.json", R"([
        {"target": {"item": {"label": "price"}}, "set": "tsnm", "value": "Changed"},
        {"target": {"item": {"label": "none"}}, "get": "tsnm"},
        {"save": true}
    ])");
    ProgramRun run = RunProgram(VHOST, {"--script", failing.string(), document_.string(), kScriptPluginDir});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "[0] ok null\n[1] error 0xF000000C The object does not exist.\n");
    // The first request did change the name in memory. Unchanged bytes show that the change never
    // reached the file, because the run ended before the save.
    EXPECT_EQ(Bytes(document_), before);

    // The first request is valid and would save by itself. Empty output shows that the whole file
    // is checked before anything runs. Byte 17, counted from 0, is the opening brace of the second
    // request.
    const std::filesystem::path bad = Write("bad.json", R"([{"save": true}, {"target": "application"}])");
    run = RunProgram(VHOST, {"--script", bad.string(), document_.string(), kScriptPluginDir});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vhost: " + bad.string() +
                           ": input error at byte 17: a request needs one of \"get\", \"set\", \"call\" and \"save\"\n");
    EXPECT_EQ(Bytes(document_), before);

    run = RunProgram(VHOST, {"--script", (Sandbox() / "missing.json").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vhost: " + (Sandbox() / "missing.json").string() + " cannot be read\n");
}

TEST_F(VhostScriptTest, ADocumentThatDoesNotExistIsMadeAndSavedThere) {
    const std::filesystem::path fresh = Sandbox() / "fresh.vcd";
    // The second save covers writing again to the file that the first one created.
    const std::filesystem::path requests =
        Write("save.json", R"([{"target": "document", "get": "tspf"}, {"save": true}, {"save": true}])");
    // The plug-in directory comes before the document here, the reverse of the other tests, so the
    // order of these two arguments must not matter.
    ProgramRun run = RunProgram(VHOST, {"--script", requests.string(), kScriptPluginDir, fresh.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "[0] ok {\"of\":\"document\",\"prefs\":\"Tspf\"}\n[1] ok null\n[2] ok null\n");
    EXPECT_NE(OpenDocument(fresh), nullptr);
    // Without a document there is no file to save to.
    run = RunProgram(VHOST, {"--script", requests.string(), kScriptPluginDir});
    EXPECT_EQ(run.status, 1);
    // The first output line is skipped, and the 20 characters compared cover the index and the
    // error code but not the message text.
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1, 20), "[1] error 0xF0000004");
}

}  // namespace
