// What scripts see of the text-flow plug-in: the autoflow preferences, threads made, named and
// counted, a story's thread and orphan flag, values of the wrong type; and the same requests
// through `vhost --script` on a saved document with both products loaded.
#include <fstream>

#include "host/core/pm_stream.h"
#include "host/core/session.h"
#include "host/script/script_manager.h"
#include "host/testing/command_recorder.h"
#include "host/testing/run_program.h"
#include "tests/textflow/plugin/ombrex_fixture.h"
#include "textflow/plugin/autoflow_prefs.h"
#include "textflow/plugin/text_thread_script.h"

namespace {

// Requests are written as JSON text, run against the fixture's document and compared with the
// outcome they print, and the document is then read directly to see what really changed. Context
// settings are tested by a second path that builds the request object itself. The last test sends
// the same kind of JSON through the separate program, which needs the document saved and closed
// here first.
class TextThreadScriptTest : public OmbrexFixture {
protected:
    // One request's printed outcome ("ok VALUE" or "error 0xCODE TEXT").
    std::string Run(const std::string& request) {
        const ScriptRunOutcome outcome = Script(db_, "[" + request + "]");
        // Any count other than one gives a text that matches no expected outcome, so a request
        // that was dropped or split shows up as a plain test failure.
        if (outcome.lines.size() != 1) return "(no outcome)";
        const std::string& line = outcome.lines[0];
        // Cuts the leading index, so "[0] ok null" becomes "ok null". A line without a space is
        // returned whole, because npos + 1 wraps to 0.
        return line.substr(line.find(' ') + 1);
    }
    // A request through the script manager with a context, for the context checks.
    ErrorCode RunInContext(ScriptAccess access, ScriptID id, const ScriptObject& target, int32_t context,
                           const ScriptData* value, ScriptData* result) {
        ScriptRequest request(access, id);
        request.SetContext(context);
        if (value != nullptr) request.SetParameter(id, *value);
        const ErrorCode error = GetScriptManager()->Run(&request, {target});
        if (result != nullptr && !request.GetReturnData().empty()) *result = request.GetReturnData()[0].value;
        return error;
    }
    // Looked up at each call, so it follows db_ when a test opens the document again.
    InterfacePtr<IAutoFlowPrefsData> DocumentPrefs() const {
        return InterfacePtr<IAutoFlowPrefsData>(Workspace(), IAutoFlowPrefsData::kIID);
    }
    static std::string Item(UID uid) { return "{\"item\": " + std::to_string(uid.Get()) + "}"; }
    // A thread as a target and as a value.
    static std::string Thread(UID uid) {
        return "{\"object\": {\"class\": \"zoth\", \"uid\": " + std::to_string(uid.Get()) + "}}";
    }
    // The "of" part selects the document's record. A target without it reads a different one, as
    // the last preference case shows.
    static constexpr const char* kDocPrefs = "{\"prefs\": \"zopo\", \"of\": \"document\"}";
};

// Getters 4 and 5 answer 1 whatever is stored, so the getters alone cannot show the difference
// between a fresh record and a copied one. The test therefore looks at the written bytes as well.
TEST_F(TextThreadScriptTest, AFreshPreferencesRecordAndItsAlwaysTrueFields) {
    InterfacePtr<IAutoFlowPrefsData> prefs(GetSessionWorkspaceRef(), IAutoFlowPrefsData::kIID);
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->GetNewDocumentFrames(), 0);
    EXPECT_EQ(prefs->GetAutoFlowMode(), kAutoFlowAfterPage);
    EXPECT_EQ(prefs->GetOption3(), 0);
    EXPECT_EQ(prefs->GetFollowChanges(), 1);
    EXPECT_EQ(prefs->GetOption5(), 1);
    EXPECT_EQ(prefs->GetOption6(), 0);

    // Fields 4 and 5 store false and are written so until a copy stores what their getters
    // answer: the document watch copied the session's record into the new document's.
    InterfacePtr<IAutoFlowPrefsData> doc(DocumentPrefs());
    ASSERT_TRUE(doc);
    // Runs the implementation's own read-write function on a memory stream, which exposes the
    // stored fields without going through the getters.
    auto stored = [&](IAutoFlowPrefsData* record) {
        InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamWrite());
        host().Model().FindImplementation(kPersistAutoFlowPrefsDataImpl)->readWrite(
            record, stream, kPersistAutoFlowPrefsDataImpl);
        return StreamUtil::GetMemoryStreamBytes(stream);
    };
    // The lengths are explicit because the records contain zero bytes. The two differ only at
    // offsets 5 and 6: still 0 in the session's record, 1 in the document's after the copy.
    EXPECT_EQ(stored(prefs.get()), std::string("\0\1\0\0\0\0\0\0", 8));
    EXPECT_EQ(stored(doc.get()), std::string("\0\1\0\0\0\1\1\0", 8));
}

TEST_F(TextThreadScriptTest, PreferenceRequests) {
    struct Case {
        std::string request;
        std::string outcome;
    };
    const std::string prefs = kDocPrefs;
    // The order matters, since the rows share one document. After the mode is set to zodo, an
    // unknown enum and a plain number are refused, and the next get must still answer zodo. The
    // last row reads the same property without "of" and gets false although the document's value
    // is true.
    const Case cases[] = {
        {"{\"target\": " + prefs + ", \"get\": \"zoap\"}", "ok {\"enum\":\"zost\"}"},
        {"{\"target\": " + prefs + ", \"set\": \"zoap\", \"value\": {\"enum\": \"zodo\"}}", "ok null"},
        {"{\"target\": " + prefs + ", \"set\": \"zoap\", \"value\": {\"enum\": \"abcd\"}}", "error 0xA6785"},
        {"{\"target\": " + prefs + ", \"set\": \"zoap\", \"value\": 2}", "error 0x770D"},
        {"{\"target\": " + prefs + ", \"get\": \"zoap\"}", "ok {\"enum\":\"zodo\"}"},
        {"{\"target\": " + prefs + ", \"set\": \"zomf\", \"value\": \"yes\"}", "error 0x770D"},
        {"{\"target\": " + prefs + ", \"set\": \"zomf\", \"value\": true}", "ok null"},
        {"{\"target\": " + prefs + ", \"get\": \"zomf\"}", "ok true"},
        {"{\"target\": {\"prefs\": \"zopo\"}, \"get\": \"zomf\"}", "ok false"},
    };
    // Only the start is compared, as long as the expected text, because an error line goes on with
    // a message.
    for (const Case& c : cases) EXPECT_EQ(Run(c.request).substr(0, c.outcome.size()), c.outcome) << c.request;

    // The current value again issues no command.
    CommandRecorder recorder;
    EXPECT_EQ(Run("{\"target\": " + prefs + ", \"set\": \"zoap\", \"value\": {\"enum\": \"zodo\"}}"), "ok null");
    EXPECT_TRUE(recorder.Commands().empty());
    // Two steps for the two accepted changes, the mode and the flag; refused values and the
    // repeated value left nothing to undo.
    EXPECT_EQ(UndoNames(db_), (std::vector<std::string>{"Set Autoflow Preferences", "Set Autoflow Preferences"}));
}

// The mode is set by command, since a script request cannot store a value outside the known enums.
// 7 is accepted and stored, and the script's get must still answer with a valid enum.
TEST_F(TextThreadScriptTest, AStoredModeOutsideTheFourReadsAsEndOfSection) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetAutoFlowPrefsCmdBoss));
    InterfacePtr<IAutoFlowPrefsData> data(cmd, IAutoFlowPrefsData::kIID);
    data->SetAutoFlowMode(7);
    cmd->SetItemList(UIDList(Workspace()));
    ASSERT_EQ(ProcessCommand(cmd), kSuccess);
    EXPECT_EQ(Run(std::string("{\"target\": ") + kDocPrefs + ", \"get\": \"zoap\"}"), "ok {\"enum\":\"zose\"}");
}

TEST_F(TextThreadScriptTest, MakingNamingCountingAndNotDeletingThreads) {
    const ScriptObject document = ScriptObject::Document(db_);
    EXPECT_EQ(ThreadCollectionCount(document), 0);
    const std::string first = Run("{\"target\": \"document\", \"call\": \"crel\", \"params\": {\"pnam\": \"Body\"}}");
    InterfacePtr<ITextThreadList> threads(Threads());
    const UID def = threads->GetDefault();
    ASSERT_NE(def, kInvalidUID) << "the first thread is the default";
    EXPECT_EQ(first, "ok " + std::string("{\"object\":{\"class\":\"zoth\",\"uid\":") + std::to_string(def.Get()) + "}}");
    // Names are matched without regard to case: asking for "BODY" returns the thread called "Body"
    // and makes no second one.
    EXPECT_EQ(Run("{\"target\": \"document\", \"call\": \"crel\", \"params\": {\"pnam\": \"BODY\"}}"), first);
    Run("{\"target\": \"document\", \"call\": \"crel\", \"params\": {\"pnam\": \"Side\"}}");
    Run("{\"target\": \"document\", \"call\": \"crel\"}");
    // Four create calls have made three threads: the default, which is not in the list, and the
    // two listed here.
    ASSERT_EQ(threads->Count(), 2);
    // A create call without a name falls back to this one.
    EXPECT_EQ(NameOf(threads->UIDAt(1)), "Thread");
    EXPECT_EQ(Run("{\"target\": \"document\", \"get\": \"zodt\"}"), first);

    // Scripts count the default together with the list, so the answer is 1 + 2 = 3 where the list
    // says 2.
    EXPECT_EQ(ThreadCollectionCount(document), 3);
    ScriptObject nth;
    // Index 0 is the default and the list follows, so script index n is list index n - 1. Index 2
    // is therefore UIDAt(1), and 3 is one past the end and fails.
    ASSERT_EQ(ThreadCollectionNth(document, 0, &nth), kSuccess);
    EXPECT_EQ(nth.uid, def);
    ASSERT_EQ(ThreadCollectionNth(document, 2, &nth), kSuccess);
    EXPECT_EQ(nth.uid, threads->UIDAt(1));
    EXPECT_EQ(ThreadCollectionNth(document, 3, &nth), kFailure);

    const UID side = threads->UIDAt(0);
    EXPECT_EQ(Run("{\"target\": " + Thread(side) + ", \"get\": \"pnam\"}"), "ok \"Side\"");
    EXPECT_EQ(Run("{\"target\": " + Thread(side) + ", \"set\": \"pnam\", \"value\": \"Aside\"}"), "ok null");
    EXPECT_EQ(NameOf(side), "Aside");
    EXPECT_EQ(Run("{\"target\": " + Thread(side) + ", \"set\": \"pnam\", \"value\": 4}").substr(0, 12), "error 0x770D");
    // Deleting is refused with its own error, and the thread must still be there afterwards.
    EXPECT_EQ(Run("{\"target\": " + Thread(side) + ", \"call\": \"delo\"}").substr(0, 13), "error 0xA6781");
    EXPECT_TRUE(db_->IsValidUID(side));
    // The class in the request says thread but the UID is a page's, so the object itself is
    // checked and not just the class it claims.
    EXPECT_EQ(Run("{\"target\": " + Thread(pages_[0]) + ", \"get\": \"pnam\"}").substr(0, 13), "error 0xA6782");
}

TEST_F(TextThreadScriptTest, AStorysThreadByScript) {
    const UID t = NewThread("T");
    const UID frame = Frame(pages_[0], 10), other = Frame(pages_[0], 200);
    const std::string item = Item(frame);
    // No thread is a successful answer with an empty value, not an error.
    EXPECT_EQ(Run("{\"target\": " + item + ", \"get\": \"zota\"}"), "ok {\"empty\":true}");
    EXPECT_EQ(Run("{\"target\": " + item + ", \"set\": \"zota\", \"value\": " + Thread(t) + "}"), "ok null");
    EXPECT_EQ(StoredThread(StoryOf(frame)), t);
    // The story's own thread again keeps it in the thread.
    EXPECT_EQ(Run("{\"target\": " + item + ", \"set\": \"zota\", \"value\": " + Thread(t) + "}"), "ok null");
    // Unlike AssignFramesToThread, where repeating the thread takes the story out, setting the
    // property twice has the same effect as setting it once.
    EXPECT_EQ(StoredThread(StoryOf(frame)), t);

    struct Refused {
        std::string value;
        std::string code;
    };
    // The number fails on its type. The other two are objects, so they pass that check and fail
    // because they name no thread: one is a page item, the other a frame's UID under the thread
    // class. In each case the story must stay in t.
    for (const Refused& r : {Refused{"3", "0x770D"}, Refused{Item(other), "0xA6782"}, Refused{Thread(other), "0xA6782"}}) {
        // 6 is the length of "error ", so the comparison covers the code and leaves out the
        // message after it.
        EXPECT_EQ(Run("{\"target\": " + item + ", \"set\": \"zota\", \"value\": " + r.value + "}").substr(0, 6 + r.code.size()),
                  "error " + r.code)
            << r.value;
        EXPECT_EQ(StoredThread(StoryOf(frame)), t);
    }
    // A page is a valid item but has no story whose thread could be read.
    EXPECT_EQ(Run("{\"target\": " + Item(pages_[0]) + ", \"get\": \"zota\"}").substr(0, 13), "error 0xA6783");

    // An empty value clears the thread, unless the request's context keeps what exists.
    ScriptData empty;
    empty.SetEmpty();
    const ScriptObject target = ScriptObject::PageItem(db_, frame);
    // The request succeeds but changes nothing, so a caller cannot tell from the result alone
    // whether the thread was cleared.
    EXPECT_EQ(RunInContext(ScriptAccess::kSet, kStoryThreadProperty, target, kScriptContextKeepExisting, &empty, nullptr),
              kSuccess);
    EXPECT_EQ(StoredThread(StoryOf(frame)), t);
    EXPECT_EQ(Run("{\"target\": " + item + ", \"set\": \"zota\", \"value\": {\"empty\": true}}"), "ok null");
    EXPECT_EQ(StoredThread(StoryOf(frame)), kInvalidUID);
    ScriptData got;
    // Filled beforehand so that the check below proves something: the value can only end up empty
    // if the request returned an empty one.
    got.SetBoolean(true);
    EXPECT_EQ(RunInContext(ScriptAccess::kGet, kStoryThreadProperty, target, kScriptContextLeaveEmpty, nullptr, &got),
              kSuccess);
    EXPECT_FALSE(got.HasValue()) << "the context leaves the value empty";
}

// Setting this flag does not simply store the value sent. On a document page, false is accepted
// and the story becomes an orphan; on a master page, true is accepted and nothing changes. Only a
// value of the wrong type is an error.
TEST_F(TextThreadScriptTest, AStorysOrphanFlagByScript) {
    const UID onPage = Frame(pages_[0], 10), onMaster = Frame(masterPage_, 10);
    EXPECT_EQ(Run("{\"target\": " + Item(onPage) + ", \"get\": \"zoto\"}"), "ok false");
    EXPECT_EQ(Run("{\"target\": " + Item(onPage) + ", \"set\": \"zoto\", \"value\": false}"), "ok null");
    EXPECT_TRUE(Orphan(StoryOf(onPage))) << "a story whose item came from no master item is an orphan";
    EXPECT_EQ(Run("{\"target\": " + Item(onMaster) + ", \"set\": \"zoto\", \"value\": true}"), "ok null");
    EXPECT_FALSE(Orphan(StoryOf(onMaster))) << "a master-spread story keeps its flag";
    EXPECT_EQ(Run("{\"target\": " + Item(onPage) + ", \"set\": \"zoto\", \"value\": 1}").substr(0, 12), "error 0x770D");
    ScriptData got;
    // The same context as for the thread property: the get succeeds and leaves the value empty.
    EXPECT_EQ(RunInContext(ScriptAccess::kGet, kStoryOrphanProperty, ScriptObject::PageItem(db_, onMaster),
                           kScriptContextLeaveEmpty, nullptr, &got),
              kSuccess);
    EXPECT_FALSE(got.HasValue());
}

// On a master page the property goes through the assignment rule, so a one-frame story may join a
// thread and a story of two frames is refused.
TEST_F(TextThreadScriptTest, MasterStoriesJoinThreadsByAssignment) {
    const UID t = NewThread("T");
    const UID master = Frame(masterPage_, 10), twoFrames = Frame(masterPage_, 200);
    Frame(masterPage_, 400, StoryOf(twoFrames));
    EXPECT_EQ(Run("{\"target\": " + Item(master) + ", \"set\": \"zota\", \"value\": " + Thread(t) + "}"), "ok null");
    EXPECT_EQ(StoredThread(StoryOf(master)), t);
    EXPECT_EQ(Run("{\"target\": " + Item(twoFrames) + ", \"set\": \"zota\", \"value\": " + Thread(t) + "}").substr(0, 13),
              "error 0xA6783");
}

TEST_F(TextThreadScriptTest, RequestsThroughVhostOnASavedDocument) {
    const std::filesystem::path document = Sandbox() / "threads.vcdoc";
    ASSERT_EQ(SaveDocumentAs(db_, document), kSuccess);
    // The other program works on the file, so the document is closed here first, and db_ is
    // cleared to keep the fixture off it.
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = nullptr;
    const std::filesystem::path requests = Sandbox() / "requests.json";
    // The stream is a temporary that closes at the end of the statement, so the whole text is on
    // disk before the program starts.
    std::ofstream(requests) << "[{\"target\": \"document\", \"call\": \"crel\", \"params\": {\"pnam\": \"Body\"}},"
                               " {\"target\": {\"prefs\": \"zopo\", \"of\": \"document\"}, \"set\": \"zoap\","
                               " \"value\": {\"enum\": \"zose\"}},"
                               " {\"target\": {\"prefs\": \"zopo\", \"of\": \"document\"}, \"set\": \"zomf\","
                               " \"value\": \"yes\"},"
                               " {\"save\": true}]";
    const std::string plugins = std::string(VC_BINARY_DIR) + "/plugins";
    ProgramRun run = RunProgram(VHOST, {"--script", requests.string(), document.string(), plugins});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Requests are numbered from zero, so [2] is the third one, the flag given a text value. The
    // program's exit status of 1 reports the failure as well.
    EXPECT_NE(run.out.find("[2] error 0x770D"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("zomf"), std::string::npos) << "the error names the request's property: " << run.out;

    // Without the failing request the thread, the mode and the save go through.
    std::ofstream(requests) << "[{\"target\": \"document\", \"call\": \"crel\", \"params\": {\"pnam\": \"Body\"}},"
                               " {\"target\": {\"prefs\": \"zopo\", \"of\": \"document\"}, \"set\": \"zoap\","
                               " \"value\": {\"enum\": \"zose\"}},"
                               " {\"save\": true}]";
    run = RunProgram(VHOST, {"--script", requests.string(), document.string(), plugins});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The results are read from the reopened file, which shows that the program's save request
    // reached the disk.
    db_ = OpenDocument(document);
    ASSERT_NE(db_, nullptr);
    InterfacePtr<ITextThreadList> threads(Threads());
    // The created thread is found as the default and not in the list, because the first thread a
    // script makes in a document takes that place.
    EXPECT_EQ(NameOf(threads->GetDefault()), "Body");
    EXPECT_EQ(DocumentPrefs()->GetAutoFlowMode(), kAutoFlowEndOfSection);
}

}  // namespace
