// Scripted updates: the methods' results (a count, the log's section, or error 0x43A00 with the
// log's message), the parameter checks, overrides that last for the call only, objects of other
// documents, snapshot strings and files made by a data-from-document run, workbook sheets by
// name and index, and a run that never touches the current descriptor or the open sources.
#include "datalink/plugin/scripted_update.h"

#include <gtest/gtest.h>

#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/workbook/workbook.h"
#include "host/core/session.h"
#include "host/testing/focus_builder.h"
#include "tests/datalink/engine/sources/odbc/odbc_fixture.h"
#include "host/script/script_manager.h"
#include "datalink/shared/descriptor_tuple.h"
#include "tests/datalink/plugin/script_test_fixture.h"

namespace {

// Drives the scripted update methods from the request down to the linked story text. Most tests
// build a JSON call with Call, run it through the script manager and compare the outcome string,
// either "ok" with a count or log text, or an error code with its message. StoryText then shows
// whether the document really changed. The fixture's story reads "[old] [kept]", where only "old"
// at 1 to 4 is linked at the start, so the offsets in the tests are counted from that string.
// Tests that run several successful updates undo each one first, because a replaced text shifts
// the offsets behind it.
class ScriptedUpdateTest : public ScriptTestFixture {
protected:
    void SetUp() override {
        ScriptTestFixture::SetUp();
        if (HasFatalFailure()) return;
        // Only the text link takes part in the updates.
        InterfacePtr<ITagData> boxTag(UIDRef(db_, linkedBox_), ITagData::kIID);
        boxTag->Set(nullptr);
    }

    // The target and the parameters are spliced in as ready JSON. A document target must therefore
    // bring its own quotes, and params is the inside of an object without braces, so an empty
    // string gives a call with no parameters.
    std::string Call(const std::string& target, const char* method, const std::string& params) {
        return Run("{\"target\": " + target + ", \"call\": \"" + method + "\", \"params\": {" + params + "}}");
    }
    // The key "----" is the method's direct parameter. The result has no trailing comma, so
    // callers that add parameters put ", " in between.
    std::string SnapshotParam() const { return "\"----\": {\"file\": \"" + Path("data.txt") + "\"}"; }
    // A new XStory is made for each read, so the text is that of the document now and not of an
    // earlier state.
    std::string StoryText() const {
        ZuRefPtr<XStory> text(new XStory(doc_, story_, nullptr));
        std::u16string units(static_cast<std::size_t>(text->GetTextLength()), u'\0');
        // The buffer starts at the full text length and is cut to the number of units ReadText
        // returned. Without the cut, a short read would leave NUL units at the end and the
        // comparisons would fail.
        units.resize(
            static_cast<std::size_t>(text->ReadText(0, text->GetTextLength(), units.data(), text->GetTextLength())));
        return ToUtf8(units);
    }
    // Links the half-open range from start to end, so 7 to 11 covers the four letters of "kept". A
    // failed assertion in here ends only this helper, and the calling test goes on.
    void LinkText(int32_t start, int32_t end, std::u16string_view key, std::u16string_view dd = u"cat.txt") {
        ZuRefPtr<XStory> text(new XStory(doc_, story_, nullptr));
        plom_multitag tag = Tag(key, u"Name");
        // The whole array is zeroed because string_view::copy writes no terminator, so a shorter
        // name would keep the tail of the one before it. Copying at most kTagNameUnits - 1 units
        // leaves the last one zero.
        std::fill(std::begin(tag.ddName), std::end(tag.ddName), u'\0');
        dd.copy(tag.ddName, kTagNameUnits - 1);
        ASSERT_TRUE(text->SetRangeTag(start, end, &tag));
    }
    // A workbook of sheets, each with the header row SKU, Name and one record.
    void WriteWorkbook(const char* leaf, const std::vector<std::pair<std::string, std::string>>& sheets) {
        xlsx::Workbook workbook;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // A new workbook already has sheet 0, so CreateSheet is called only from the second
            // entry on. Otherwise an extra sheet would shift the indexes the tests ask for.
            xlsx::Worksheet sheet = i == 0 ? workbook.Sheet(0) : workbook.CreateSheet();
            sheet.SetTitle(PMString(std::string_view(sheets[i].first)).View());
            // CellAt takes the column first and then the row, both from 1: (2, 1) is the header
            // "Name" and (1, 2) is the key of the record below.
            sheet.CellAt(1, 1).SetText("SKU");
            sheet.CellAt(2, 1).SetText("Name");
            sheet.CellAt(1, 2).SetText("A1");
            sheet.CellAt(2, 2).SetText(sheets[i].second);
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete before a call opens it.
        std::ofstream(set_->Sandbox().Posix(leaf), std::ios::binary) << workbook.SaveToMemory();
    }
    // Empties both the tuple stored in the session and the loaded descriptor, so that neither can
    // supply a descriptor to the next call. Tests call it when the parameters alone must decide.
    void NoCurrentDD() {
        InterfacePtr<IDDTupleData> tuple(GetSessionWorkspaceRef(), IDDTupleData::kIID);
        tuple->Set(ZuFile(), nullptr, nullptr);
        ClearCurrentDD();
        ASSERT_FALSE(HaveCurrentDD());
    }
    // Builds the expected text through the log's own entry builder with no values to fill in. It
    // suits messages with fixed text; a message that carries values has to be compared by its
    // beginning.
    static std::string Message(int32_t message) {
        return ToUtf8(ExpectedEntry(kLogFatalError, message, {}));
    }
};

TEST_F(ScriptedUpdateTest, AnUpdateFromASnapshotCountsItsLinksInOneUndoStep) {
    // The names are taken before the call, so the check is on the one step added and does not
    // depend on what the fixture left on the undo stack.
    const std::vector<std::string> before = UndoNames(db_);
    EXPECT_EQ(Call("\"document\"", "UofF", SnapshotParam()), "ok 1");
    EXPECT_EQ(StoryText(), "[Anchor] [kept]");
    std::vector<std::string> after = UndoNames(db_);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), "Update Links");
    // The same through an item target and a text target.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Call(Item(textFrame_), "UofF", SnapshotParam()), "ok 1");
    EXPECT_EQ(StoryText(), "[Anchor] [kept]");
    ASSERT_EQ(Undo(db_), kSuccess);
    // The range 6 to 12 is "[kept]", which has no link, so the run succeeds with 0. Nothing has
    // changed, and the next call can follow without an undo. The range 0 to 5 is "[old]" and holds
    // the one link.
    EXPECT_EQ(Call(TextTarget(6, 12), "UofF", SnapshotParam()), "ok 0");
    EXPECT_EQ(Call(TextTarget(0, 5), "UofF", SnapshotParam()), "ok 1");
    // The run left the current descriptor and the table of open sources as they were.
    EXPECT_NE(GetCurrentDD(), nullptr);
    // The loop includes kPrivateRunSlot itself, so a source left open by the run in its own slot
    // would be found as well.
    for (int32_t slot = 0; slot <= kPrivateRunSlot; ++slot) EXPECT_EQ(GetOpenDataSource(slot), nullptr);
}

TEST_F(ScriptedUpdateTest, ParameterChecksFailWithTheirMessage) {
    const std::string set = "\"PLds\": {\"file\": \"" + Path("set") + "\"}";
    struct Case {
        std::string params;
        int32_t message;
    };
    // Each row is added to a valid snapshot, so the row alone causes the failure. PLls without
    // PLfs, or PLlp without PLfp, gives 21, while a zero, a string or a second value of 2 gives
    // 22. No selection is made here, so PLsg alone gives 23 and PLsf alone 24. Together they give
    // 25, which shows that the clash is found before the selection is looked at.
    const Case cases[] = {
        {set, 18},
        {"\"PLds\": {\"file\": \"" + Path("data.txt") + "\"}, \"PLdd\": \"cat.txt\"", 19},
        {"\"PLdc\": \"\\tSKU[*]\\tName\"", 20},
        {"\"PLfp\": 2, \"PLls\": 3", 21},
        {"\"PLlp\": 1", 21},
        {"\"PLfs\": 0", 22},
        {"\"PLfp\": \"two\"", 22},
        {"\"PLfp\": 1, \"PLlp\": 2", 22},
        {"\"PLfs\": 1, \"PLls\": 2", 22},
        {"\"PLsg\": true, \"PLsf\": true", 25},
        {"\"PLfp\": 1, \"PLsf\": true", 25},
        {"\"PLsg\": true", 23},
        {"\"PLsf\": true", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const std::vector<std::string> before = UndoNames(db_);
        const std::string outcome = Call("\"document\"", "UofF", SnapshotParam() + ", " + c.params);
        EXPECT_EQ(CodeOf(outcome), "0x43A00");
        EXPECT_NE(outcome.find(Message(c.message)), std::string::npos) << outcome;
        EXPECT_EQ(StoryText(), "[old] [kept]");
        // Equal undo names show that a refused call leaves no step behind, not even an empty one.
        EXPECT_EQ(UndoNames(db_), before);
    }
    // The direct parameter: missing, a folder, the descriptor's own file; an empty string.
    EXPECT_NE(Call("\"document\"", "UofF", "").find(Message(15)), std::string::npos);
    EXPECT_NE(Call("\"document\"", "UofF", "\"----\": {\"file\": \"" + Path("set") + "\"}").find(Message(15)),
              std::string::npos);
    // UFfo writes its file, so naming the descriptor's own file would overwrite it. The read that
    // follows checks that the descriptor still starts with its header.
    EXPECT_NE(Call("\"document\"", "UFfo", "\"----\": {\"file\": \"" + Path("set\\cat.txt") + "\"}").find(Message(15)),
              std::string::npos);
    EXPECT_EQ(ReadSandbox("set/cat.txt").substr(0, 4), "\tSKU");
    EXPECT_NE(Call("\"document\"", "Uost", "\"----\": \"\"").find(Message(14)), std::string::npos);
    // No descriptor at all.
    NoCurrentDD();
    // This check comes last because the descriptor is gone from here on. The calls above rely on
    // the current one wherever they name none.
    EXPECT_NE(Call("\"document\"", "UofF", SnapshotParam()).find(Message(16)), std::string::npos);
}

// "PLsf" and "PLsg" take the frame the selection suite names: a caret in the text frame
// updates that frame; a group is found only once the frame lies in one.
TEST_F(ScriptedUpdateTest, TheCurrentFrameAndGroupAreThoseOfTheSelection) {
    // Position 2 lies inside "old". The frame is not in a group yet, so the same caret serves PLsf
    // and then fails for PLsg.
    ASSERT_TRUE(SelectText(db_, story_, 2, 2));
    EXPECT_EQ(Call("\"document\"", "UofF", SnapshotParam() + ", \"PLsf\": true"), "ok 1");
    EXPECT_EQ(StoryText(), "[Anchor] [kept]");
    ASSERT_EQ(Undo(db_), kSuccess);
    const std::string noGroup = Call("\"document\"", "UofF", SnapshotParam() + ", \"PLsg\": true");
    EXPECT_NE(noGroup.find(Message(23)), std::string::npos) << noGroup;
    EXPECT_EQ(StoryText(), "[old] [kept]");

    ASSERT_NE(DocumentBuilder(db_).AddGroup(layer_, {textFrame_, plainBox_}), kInvalidUID);
    // The caret is now at 8, inside the unlinked "kept". The link at 1 to 4 is still updated,
    // which shows that the group is the target and not the text around the caret.
    ASSERT_TRUE(SelectText(db_, story_, 8, 8));
    EXPECT_EQ(Call("\"document\"", "UofF", SnapshotParam() + ", \"PLsg\": true"), "ok 1");
    EXPECT_EQ(StoryText(), "[Anchor] [kept]");
}

TEST_F(ScriptedUpdateTest, ExplicitDescriptorsAndSnapshotStrings) {
    const std::string set = "\"PLds\": {\"file\": \"" + Path("set") + "\"}, \"PLdd\": \"cat.txt\"";
    // With no current descriptor, the folder and name in the parameters are the only source of
    // one.
    NoCurrentDD();
    EXPECT_EQ(Call("\"document\"", "UofF", SnapshotParam() + ", " + set), "ok 1");
    EXPECT_EQ(StoryText(), "[Anchor] [kept]");
    ASSERT_EQ(Undo(db_), kSuccess);
    // The descriptor given as text, and the snapshot as a string with tabs.
    EXPECT_EQ(Call("\"document\"", "Uost",
                   "\"----\": \"SKU\\tName\\rA1\\tAnchor string\\r\", \"PLdf\": {\"enum\": \"dmTd\"}, " + set +
                       ", \"PLdc\": \"\\tSKU[*]\\tName\""),
              "ok 1");
    EXPECT_EQ(StoryText(), "[Anchor string] [kept]");
    // The descriptors used by the two calls must not stay behind as the current one.
    EXPECT_EQ(GetCurrentDD(), nullptr);
}

TEST_F(ScriptedUpdateTest, AMebibyteSnapshotStringWithNulsAndLoneSurrogatesRuns) {
    std::u16string data(u"SKU,Name\rA1,Big\r");
    // The limit counts UTF-16 units: 512 * 1024 = 524288 units of two bytes make 1048576 bytes.
    // The two opening lines take 16 units, the loop adds the other 524272, and the last record's 9
    // units still fit in the 64 spare ones.
    data.reserve(512 * 1024 + 64);
    for (std::size_t i = 0; data.size() < 512 * 1024; ++i)
        data += i % 3 == 0 ? u'\0' : i % 3 == 1 ? char16_t{0xD800} : char16_t{0xDC01};
    data += u"\rB2,Tail\r";
    // The request is built by hand instead of through Call, so the string reaches the method unit
    // for unit without passing through JSON. No PLdf is given, and the fields are separated by
    // commas.
    ScriptRequest request(ScriptAccess::kCall, "Uost"_4cc);
    ScriptData text;
    text.SetString(data);
    request.SetParameter(kScriptDirectParameter, text);
    const ErrorCode result = GetScriptManager()->Run(&request, {ScriptObject::Document(db_)});
    EXPECT_EQ(result, kSuccess) << request.GetErrorText().GetUTF8String();
    // The record for A1 stands before the filler, so its "Big" must reach the link whatever
    // follows it in the string.
    EXPECT_EQ(StoryText(), "[Big] [kept]");
    for (int32_t slot = 0; slot <= kPrivateRunSlot; ++slot) EXPECT_EQ(GetOpenDataSource(slot), nullptr);
}

TEST_F(ScriptedUpdateTest, AWarningRunReturnsItsWholeLogSection) {
    // Adds a second link, on "kept", whose key the snapshot does not have. That turns the result
    // from a count into the text of the log.
    LinkText(7, 11, u"Z9");
    const std::string outcome = Call("\"document\"", "UofF", SnapshotParam());
    // rfind with position 0 can match only at the start, so this tests for a prefix. The quote
    // after "ok " tells a string result from a count.
    ASSERT_EQ(outcome.rfind("ok \"", 0), 0u) << outcome;
    EXPECT_EQ(StoryText().substr(0, 8), "[Anchor]");
    // The section holds every line, those that end in " [code]" too, up to the session's end.
    EXPECT_NE(outcome.find("Z9"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("Ending session"), std::string::npos) << outcome;
    // The log closes its sections with "]]", so finding that in the result would mean the cut took
    // in the section's own end.
    EXPECT_EQ(outcome.find("]]"), std::string::npos) << outcome;
    // With partial data the missing key is not reported: the run returns its count.
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Call("\"document\"", "UofF", SnapshotParam() + ", \"PLpd\": true"), "ok 2");
}

TEST(ScriptedUpdateResultTextTest, SectionsAreTakenWhole) {
    struct Case {
        std::u16string text;
        bool walkRan;
        std::u16string result;
    };
    // Once the walk ran, the LOG section is the result; otherwise the TOPMSG text is, as the
    // second row shows. The third row has walkRan false but a SUMMARY section, and LOG is taken
    // again. Lines such as "one [3]" hold brackets of their own, so a cut at the first "]" would
    // lose the rest. A section that is never closed gives all the text up to the end.
    const Case cases[] = {
        {u"[TOPMSG[Error: a [7]]][LOG[one [3]\rtwo [4]\r]]", true, u"one [3]\rtwo [4]\r"},
        {u"[TOPMSG[Error: a [7]]][LOG[one [3]\r]]", false, u"Error: a [7]"},
        {u"[TOPMSG[Error: a [7]]][SUMMARY[1 error]][LOG[x]]", false, u"x"},
        {u"[TOPMSG[Error: a [7]]]", false, u"Error: a [7]"},
        {u"[TOPMSG[unclosed", false, u"unclosed"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptedUpdateResultText(c.text, c.walkRan), c.result);
}

TEST_F(ScriptedUpdateTest, OverridesLastForTheCallOnly) {
    LoadSessionPrefs();
    const int16_t stored = SessionPrefs().ignoreHiddenLayers;
    // The override is the opposite of the stored value. If both were equal, a value that leaked
    // out of the call could not be seen.
    EXPECT_EQ(Call("\"document\"", "UofF", SnapshotParam() + ", \"PLih\": " + (stored != 0 ? "false" : "true")),
              "ok 1");
    // The cache has to be invalid after the call, so that it cannot go on serving the overridden
    // value. The next line then expects the stored one.
    EXPECT_FALSE(SessionPrefsValid());
    EXPECT_EQ(SessionPrefs().ignoreHiddenLayers, stored);
}

TEST_F(ScriptedUpdateTest, DataFromDocumentCreatesTheMissingSnapshot) {
    // With a second link on "kept" the run has two records to write, A1 with "old" and C3 with
    // "kept", hence the count of 2.
    LinkText(7, 11, u"C3");
    const std::string params = "\"----\": {\"file\": \"" + Path("new.txt") + "\"}";
    EXPECT_EQ(Call("\"document\"", "UFfo", params), "ok 2");
    const std::string written = ReadSandbox("new.txt");
    EXPECT_NE(written.find("A1"), std::string::npos) << written;
    EXPECT_NE(written.find("C3"), std::string::npos) << written;
    EXPECT_NE(written.find("old"), std::string::npos) << written;
}

TEST_F(ScriptedUpdateTest, AFailedDescriptorReadOpensAndWalksNothing) {
    const std::string params = "\"----\": {\"file\": \"" + Path("never.txt") + "\"}, \"PLdd\": \"missing.txt\"";
    const std::string outcome = Call("\"document\"", "UFfo", params);
    EXPECT_EQ(CodeOf(outcome), "0x43A00");
    // UFfo creates a missing file when it runs, so the absence of this one shows that the call
    // failed before it opened its target.
    EXPECT_FALSE(std::filesystem::exists(set_->Sandbox().Posix("never.txt")));
}

TEST_F(ScriptedUpdateTest, ObjectsOfAnotherDocumentAreReportedAndMayStopTheRun) {
    IDataBase* other = NewDocument("Other");
    DocumentBuilder layout(other);
    layout.AddLayer("Layer 1");
    // The frame must exist in the other document, because its UID is what the returned text is
    // searched for.
    const UID otherFrame = layout.AddRectangle(layout.SpreadLayer(layout.AddSpread(1)), PMRect(0, 0, 10, 10));
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        ScriptRequest request(ScriptAccess::kCall, "UofF"_4cc);
        ScriptData file;
        file.SetFile(IDFile(set_->Sandbox().Win(u"data.txt")));
        request.SetParameter(kScriptDirectParameter, file);
        request.SetStopAtFirstError(stop);
        // The order matters: the foreign frame stands before the text target. A run that stops at
        // it never reaches the link and leaves "[old]", while one that goes on updates it. Both
        // end in kSuccess and return one string that names the foreign frame.
        const std::vector<ScriptObject> targets{ScriptObject::PageItem(db_, linkedBox_),
                                                ScriptObject::PageItem(other, otherFrame),
                                                ScriptObject::Text(db_, story_, 0, 5)};
        EXPECT_EQ(GetScriptManager()->Run(&request, targets), kSuccess);
        ASSERT_EQ(request.GetReturnData().size(), 1u);
        std::u16string text;
        ASSERT_EQ(request.GetReturnData()[0].value.GetString(&text), kSuccess);
        EXPECT_NE(ToUtf8(text).find("#" + std::to_string(otherFrame.Get())), std::string::npos) << ToUtf8(text);
        EXPECT_EQ(StoryText(), stop ? "[old] [kept]" : "[Anchor] [kept]");
        if (!stop) {
            // Only the round that goes on has changed the story. It comes first, so it must be
            // undone for the stopping round to start from "[old]" again.
            ASSERT_EQ(Undo(db_), kSuccess);
        }
    }
}

TEST_F(ScriptedUpdateTest, WorkbookSheetsByIndexAndName) {
    WriteWorkbook("book.xlsx", {{"First", "From first"}, {"Second", "From second"}});
    const std::string book = "\"----\": {\"file\": \"" + Path("book.xlsx") + "\"}";
    EXPECT_EQ(Call("\"document\"", "UoXL", book + ", \"PLwn\": \"Second\""), "ok 1");
    EXPECT_EQ(StoryText(), "[From second] [kept]");
    ASSERT_EQ(Undo(db_), kSuccess);
    struct Case {
        std::string worksheet;
        int32_t message;
    };
    // Sheet numbers start at 1, and the workbook has two: 3 is past the end, 0 is before the first
    // and 1.5 is not whole, so all three give 28. A name that no sheet has gives 27.
    const Case cases[] = {{"3", 28}, {"0", 28}, {"1.5", 28}, {"\"Nope\"", 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worksheet);
        const std::string outcome = Call("\"document\"", "UoXL", book + ", \"PLwn\": " + c.worksheet);
        EXPECT_EQ(CodeOf(outcome), "0x43A00");
        // Only the first 20 units of the entry are compared, so the outcome may carry values
        // further on that the expected entry was built without.
        EXPECT_NE(outcome.find(ToUtf8(ExpectedEntry(kLogFatalError, c.message, {}).substr(0, 20))), std::string::npos)
            << outcome;
        EXPECT_EQ(StoryText(), "[old] [kept]");
    }
    // A descriptor that maps by column headers never asks the chooser: the named sheet must
    // still be the one the source took, or nothing is walked.
    set_->WriteDD("hdr.txt", u"\tSKU[* F\"SKU\"]\tName[F\"Name\"]");
    // A link names its descriptor, so the text is linked again under hdr.txt before that
    // descriptor is used.
    LinkText(1, 4, u"A1", u"hdr.txt");
    EXPECT_EQ(Call("\"document\"", "UoXL", book + ", \"PLdd\": \"hdr.txt\", \"PLwn\": 1"), "ok 1");
    EXPECT_EQ(StoryText(), "[From first] [kept]");
    ASSERT_EQ(Undo(db_), kSuccess);
    const std::string unchanged = StoryText();
    // The same second sheet is asked for by name and by number. Both must fail and leave the text
    // alone, because the records would come from the first sheet.
    for (const char* worksheet : {"\"Second\"", "2"}) {
        SCOPED_TRACE(worksheet);
        const std::string outcome =
            Call("\"document\"", "UoXL", book + ", \"PLdd\": \"hdr.txt\", \"PLwn\": " + worksheet);
        EXPECT_EQ(CodeOf(outcome), "0x43A00") << outcome;
        EXPECT_EQ(StoryText(), unchanged);
    }
}

TEST_F(ScriptedUpdateTest, AConnectionFailureShowsNoPassword) {
    // One password sits inside the connection string and the other in its own parameter. The
    // driver does not exist, so the connection fails and both could end up in the error text.
    const std::string outcome =
        Call("\"document\"", "Uood",
             "\"PLdn\": \"Driver={No Such Driver};PWD=hunter2\", \"PLus\": \"scott\", \"PLpw\": \"tiger7\"");
    EXPECT_EQ(CodeOf(outcome), "0x43A00");
    EXPECT_EQ(outcome.find("hunter2"), std::string::npos) << outcome;
    EXPECT_EQ(outcome.find("tiger7"), std::string::npos) << outcome;
}

TEST_F(ScriptedUpdateTest, DatabaseUpdatesBothWaysOnSQLite) {
    const std::string db = set_->Sandbox().Posix("catalog.db");
    // The -bail option makes sqlite3 stop at the first failing statement with a non-zero status,
    // so a half-made table is caught by the assertion below.
    const ToolResult made = RunTool({"sqlite3", "-batch", "-bail", db,
                                     "CREATE TABLE items (SKU TEXT, Name TEXT); INSERT INTO items VALUES ('A1', 'Anchor db');"},
                                    set_->Sandbox().Posix(""));
    ASSERT_EQ(made.status, 0) << made.err;
    set_->WriteDD("odbc.txt", u"\tSKU[* D\"items\"]\tName[D\"items\"]");
    LinkText(1, 4, u"A1", u"odbc.txt");
    const std::string params = "\"PLdd\": \"odbc.txt\", \"PLdn\": \"DRIVER=SQLite3;Database=" + db + "\"";
    EXPECT_EQ(Call("\"document\"", "Uood", params), "ok 1");
    EXPECT_EQ(StoryText(), "[Anchor db] [kept]");

    // Back: a new key's record is created when asked.
    LinkText(13, 17, u"C3", u"odbc.txt");
    EXPECT_EQ(Call("\"document\"", "Udod", params + ", \"PLrc\": true"), "ok 2");
    const ToolResult rows = RunTool({"sqlite3", "-batch", db, "SELECT SKU, Name FROM items ORDER BY SKU;"},
                                    set_->Sandbox().Posix(""));
    // A1 is written back with the text it was given, and C3 is a new row. ORDER BY fixes the order
    // of the rows, and the bar is sqlite3's default column separator.
    EXPECT_EQ(rows.out, "A1|Anchor db\nC3|kept\n");
    for (int32_t slot = 0; slot <= kPrivateRunSlot; ++slot) EXPECT_EQ(GetOpenDataSource(slot), nullptr);
}

}  // namespace
