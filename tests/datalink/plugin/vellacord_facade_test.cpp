// The facade as the user interface reaches it on the utils boss: data sessions and their
// results, whole-document updates with an IO agent, item updates, the partial flag, the
// descriptor queries, workbooks with a worksheet chooser (made by openpyxl), an SQLite
// database through ODBC, the change broadcast of every open and close, and source names that
// never show a connection's credentials.
#include "datalink/plugin/vellacord_facade.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/plugin/item_walker_progress_monitor.h"
#include "framework/text/string_bridges.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/testing/document_builder.h"
#include "host/testing/notification_recorder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "tests/datalink/engine/sources/odbc/odbc_fixture.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"
#include "tests/support/recording_io_agent.h"

namespace {

// Drives the facade against a real document and a folder of descriptor and data files, and checks
// results, error text, undo names, notifications and story text. The fixture makes one spread, a
// snapshot file with keys K1 and K2 and a current descriptor; a test then links frames or cells by
// tag, opens a source, updates, and reads the text back. The current descriptor, the open sources,
// the preferences and the last error belong to the session rather than to a test, so tear-down
// closes and clears them. An open must come before an update unless an IO agent does it, and a
// changed data file is opened again before it is used.
std::string Utf8(const PMString& text) { return ToUtf8(text.View()); }
// Runs the key through the same translation as the product's own text, so an expected name follows
// the language in use instead of being spelled out in the test.
std::string Translated(const char* key) {
    PMString text(key);
    text.Translate();
    return Utf8(text);
}

// Builds a tag for the descriptor name that UseDD writes. The view's copy adds no terminator and
// each copy stops one unit short of its array, so the tag has to be cleared first and a name that
// is too long is cut instead of overrunning the array.
plom_multitag Tag(std::u16string_view key, std::u16string_view field = u"Name") {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
    field.copy(tag.fieldName, kTagFieldUnits - 1);
    key.copy(tag.key, kTagNameUnits - 1);
    tag.keySource = kKeySourceTag;
    return tag;
}

// Each test starts with no snapshot open, cat.txt as the current descriptor, and data.txt holding
// two records whose fields stand in the descriptor's order: key K1 has the Name Anchor and the
// Price 12.50, key K2 has Bolt and 7.
class VellacordFacadeTest : public LinkedVellacordFixture<TextFixture> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<TextFixture>::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so the check is
        // needed here to keep the rest from running on a half-made host.
        if (HasFatalFailure()) return;
        facade_ = InterfacePtr<IVellacordFacade>(UtilsBoss::QueryUtils<IVellacordFacade>());
        ASSERT_TRUE(facade_) << "the facade is an add-in of the utils boss";
        set_ = std::make_unique<DescriptorSet>();
        db_ = NewDocument("Facade");
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        spread_ = layout.AddSpread(1);
        layer_ = layout.SpreadLayer(spread_);
        set_->Write("data.txt", "K1,Anchor,12.50\rK2,Bolt,7\r");
        // The style's name has to match the one the descriptor's Price field asks for in P"Euro",
        // and it is written before that descriptor is opened.
        set_->Write("(Price Styles)", "Euro\t2\t^W,^F EUR\n");
        UseDD("\tSKU[*]\tName\tPrice[P\"Euro\"]\n");
        EXPECT_FALSE(facade_->IsSourceOpen(kSnapshotFileKind));
    }
    void TearDown() override {
        // The slots are closed while the descriptor is still current, because closing takes it as
        // an argument; clearing it first would hand over none.
        for (int32_t slot = 0; slot < kDataSourceSlots; ++slot) CloseDataSource(slot, GetCurrentDD(), nullptr);
        ClearCurrentDD();
        // Drops the cached preferences, since a test may have changed them (one sets
        // announceUpdate to 0) and the next must not inherit that.
        InvalidateSessionPrefs();
        facade_ = InterfacePtr<IVellacordFacade>();
        set_.reset();
        LinkedVellacordFixture<TextFixture>::TearDown();
    }

    // Gives the host's form of the path, with a backslash before the leaf. Tests that check a
    // source's shown name build the expected text from here, so both sides use one form.
    std::u16string SetPath(const char* leaf) const {
        return std::u16string(set_->Folder().Path()) + u"\\" + FromUtf8(leaf);
    }
    AFile SetFile(const char* leaf) const { return AFile(IDFile(SetPath(leaf))); }

    // Writes the descriptor cat.txt and makes it current through the facade.
    void UseDD(const std::string& text) {
        set_->WriteDD("cat.txt", FromUtf8(text));
        // A failed assertion leaves only this helper, not the test that called it. A test that
        // goes on after a failed open would still be using the earlier descriptor, so read the
        // first failure reported.
        ASSERT_EQ(facade_->OpenDD(SetFile("cat.txt")), kSuccess) << ErrorText();
        ASSERT_TRUE(facade_->IsDDInEffect());
    }

    // A text frame on the spread linked with the tag; its story.
    UID FrameLink(const plom_multitag& tag, UID* frame = nullptr) {
        // The story starts as "old", so a link that no update reached can be told from one that
        // was filled. The function returns the story, which holds the text to compare; the frame,
        // which item updates take, comes back through the optional pointer.
        const UID story = TextBuilder(db_).Story(u"old");
        const UID made = TextBuilder(db_).TextFrame(layer_, PMRect(0, 0, 200, 200), story);
        XDocument* document = new XDocument(db_);
        // WriteTag returns 1 when the tag was written. The page item is a temporary that is gone
        // by the end of this statement, so it no longer uses the document wrapper when that is
        // released on the next line.
        EXPECT_EQ(XPageItem(ZuPageItem(document, made)).WriteTag(tag), 1);
        ReleaseDocumentRef(document);
        if (frame != nullptr) *frame = made;
        return story;
    }
    std::string TextOf(UID story) const {
        std::string text = ToUtf8(Text(story));
        // Removes one closing paragraph return, so that expected values can be written as plain
        // words.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }
    // Makes a new pointer on each call. In Document().get() the temporary keeps its reference
    // until the whole call has finished, so the raw pointer may be passed as an argument but must
    // not be stored.
    InterfacePtr<IDocument> Document() const { return InterfacePtr<IDocument>(db_, db_->GetRootUID()); }

    // The text belongs to the latest reported error. It must be read before another facade call
    // can replace it.
    static std::string ErrorText() { return Utf8(ErrorUtils::PMGetErrorString(kLogTopMessageError)); }

    InterfacePtr<IVellacordFacade> facade_;
    std::unique_ptr<DescriptorSet> set_;
    UID spread_;
    UID layer_;
};

// Inside a data session item updates return 0 and log into the session's log, which its end
// reports; an end without a session is a panic.
TEST_F(VellacordFacadeTest, DataSessionGathersItemUpdates) {
    ASSERT_EQ(facade_->OpenSnapshot(SetFile("data.txt"), false, false, false), kSuccess) << ErrorText();
    UID good = kInvalidUID, missing = kInvalidUID;
    const UID goodStory = FrameLink(Tag(u"K2"), &good);
    // K9 is in neither record of data.txt, so this link can be looked up but not filled.
    FrameLink(Tag(u"K9"), &missing);

    EXPECT_EQ(facade_->BeginDataSession(), 1);
    EXPECT_EQ(facade_->BeginDataSession(), 0) << "one session at a time";
    EXPECT_EQ(facade_->UpdateItemFromData(UIDRef(db_, good), kSnapshotFileKind), kSuccess);
    EXPECT_EQ(facade_->UpdateItemFromData(UIDRef(db_, missing), kSnapshotFileKind), kSuccess)
        << "the missing key waits in the session's log";
    EXPECT_EQ(TextOf(goodStory), "Bolt");
    // The end returns what the item updates held back: K2 was filled with "Bolt" and adds no
    // complaint, while K9 turns the result into the log error. A caller that checks only the item
    // results would miss it.
    EXPECT_EQ(facade_->EndDataSession(), kLogTopMessageError);
    EXPECT_NE(ErrorText().find("K9"), std::string::npos) << ErrorText();

    // A session in which nothing needs reporting ends with 0.
    EXPECT_EQ(facade_->BeginDataSession(), 1);
    EXPECT_EQ(facade_->UpdateItemFromData(UIDRef(db_, good), kSnapshotFileKind), kSuccess);
    EXPECT_EQ(facade_->EndDataSession(), kSuccess);

    EXPECT_EQ(facade_->EndDataSession(), kLogTopMessageError);
    EXPECT_EQ(ErrorText(), "Panic: mismatched closeDataSession.");
    // Without a session the item update reports for itself.
    EXPECT_EQ(facade_->UpdateItemFromData(UIDRef(db_, missing), kSnapshotFileKind), kLogTopMessageError);
    EXPECT_EQ(UndoNames(db_).back(), "Update Links");
}

// The agent is asked to open (purpose 0) only when the source is closed, and the source it
// opened is closed again; every open and close is announced on the session workspace.
TEST_F(VellacordFacadeTest, DocumentUpdateAsksTheAgentOnlyForAClosedSource) {
    const UID story = FrameLink(Tag(u"K1"));
    NotificationRecorder heard;
    // Attached before the first open, so that the counts further down cover the whole run of opens
    // and closes.
    ASSERT_TRUE(heard.Attach(GetSessionWorkspaceRef(), kDataSourceProtocol));
    RecordingIOAgent agent;
    agent.open = [this](int32_t, int32_t, IVellacordFacade* facade) {
        EXPECT_EQ(facade, facade_.get());
        (void)facade->OpenSnapshot(SetFile("data.txt"), false, false, false);
    };
    // Counted after the link was made, because building the story, frame and tag may add steps of
    // its own.
    const std::size_t undoSteps = UndoNames(db_).size();
    EXPECT_EQ(facade_->UpdateDocumentFromData(Document().get(), kSnapshotFileKind, &agent), kSuccess) << ErrorText();
    // The second number of an open entry is the purpose. The hook runs twice, with 0 and then 1,
    // and not before the agent has been asked to open.
    EXPECT_EQ(agent.calls, (std::vector<std::string>{"open 0 0", "hook 0", "hook 1"}));
    EXPECT_EQ(agent.hookedDocuments.front(), UIDRef(db_, db_->GetRootUID()));
    EXPECT_EQ(TextOf(story), "Anchor");
    EXPECT_FALSE(facade_->IsSourceOpen(kSnapshotFileKind)) << "the update closes what it opened";
    ASSERT_EQ(heard.Heard().size(), 2u) << "one open, one close";
    for (const HeardChange& change : heard.Heard()) EXPECT_EQ(change.change, kDataSourceChange);
    const std::vector<std::string> names = UndoNames(db_);
    ASSERT_EQ(names.size(), undoSteps + 1);
    EXPECT_EQ(names.back(), "Update Document");

    // Open already: the agent is not asked to open and the source stays open; without
    // announcements the hook is not called either.
    ASSERT_EQ(facade_->OpenSnapshot(SetFile("data.txt"), false, false, false), kSuccess);
    agent.calls.clear();
    // Stays 0 for the rest of the test, so the later agents record only their open calls;
    // tear-down drops the changed preferences.
    SessionPrefs().announceUpdate = 0;
    EXPECT_EQ(facade_->UpdateDocumentFromData(Document().get(), kSnapshotFileKind, &agent), kSuccess);
    EXPECT_TRUE(agent.calls.empty());
    EXPECT_TRUE(facade_->IsSourceOpen(kSnapshotFileKind));
    // Two from the first update plus the open just above. An update that finds its source open
    // adds neither an open nor a close.
    EXPECT_EQ(heard.Heard().size(), 3u);

    // An agent that opens nothing (the user cancelled): 0 and nothing done; no agent likewise.
    ASSERT_EQ(facade_->CloseSnapshot(), kSuccess);
    RecordingIOAgent cancelling;
    EXPECT_EQ(facade_->UpdateDocumentFromData(Document().get(), kSnapshotFileKind, &cancelling), kSuccess);
    // The agent was asked once and left the source closed. The update takes that as a cancel, not
    // as an error, and does not ask again.
    EXPECT_EQ(cancelling.calls, std::vector<std::string>{"open 0 0"});
    EXPECT_EQ(facade_->UpdateDocumentFromData(Document().get(), kSnapshotFileKind, nullptr), kSuccess);
    // An open that fails: the update ends with the open's log.
    RecordingIOAgent failing;
    failing.open = [this](int32_t, int32_t, IVellacordFacade* facade) {
        EXPECT_EQ(facade->OpenSnapshot(SetFile("absent.txt"), false, false, false), kSuccess)
            << "inside the update the open logs into the update's log";
    };
    // The agent's open reported success, so the failure shows only here. The message names both
    // the file and the update because the two share one log.
    EXPECT_EQ(facade_->UpdateDocumentFromData(Document().get(), kSnapshotFileKind, &failing), kLogTopMessageError);
    EXPECT_NE(ErrorText().find("absent.txt"), std::string::npos) << ErrorText();
    EXPECT_NE(ErrorText().find("Update document from data"), std::string::npos) << ErrorText();
    // Data from the document: purpose 2 when the destination is to be made, else 1.
    RecordingIOAgent writer;
    EXPECT_EQ(facade_->UpdateDataFromDocument(Document().get(), kSnapshotFileKind, true, false, &writer), kSuccess);
    EXPECT_EQ(facade_->UpdateDataFromDocument(Document().get(), kSnapshotFileKind, false, false, &writer), kSuccess);
    EXPECT_EQ(writer.calls, (std::vector<std::string>{"open 0 2", "open 0 1"}));
    // Two steps in the whole test: the update that opened its own source and the one that found it
    // open. The cancelled, agentless and failed updates and both writes to data, whose agent
    // opened nothing, leave no step behind.
    EXPECT_EQ(UndoNames(db_).size(), undoSteps + 2);
}

// The partial flag of the snapshot and workbook opens lets keys be missing, for snapshots only.
TEST_F(VellacordFacadeTest, PartialFlagAppliesToSnapshotsOnly) {
    UID missing = kInvalidUID;
    FrameLink(Tag(u"K9"), &missing);
    struct Case {
        bool partial;
        ErrorCode result;
    };
    for (const Case& c : {Case{true, kSuccess}, Case{false, kLogTopMessageError}}) {
        SCOPED_TRACE(c.partial);
        // Opens again over the snapshot of the previous round without closing it. The flag of the
        // latest open is the one that counts: K9 passes with true and is reported with false.
        ASSERT_EQ(facade_->OpenSnapshot(SetFile("data.txt"), c.partial, false, false), kSuccess);
        EXPECT_EQ(facade_->UpdateItemFromData(UIDRef(db_, missing), kSnapshotFileKind), c.result);
        // Neither an ODBC source nor a workbook is open: nothing to do, nothing logged.
        EXPECT_EQ(facade_->UpdateItemFromData(UIDRef(db_, missing), kODBCKind), kSuccess);
        EXPECT_EQ(facade_->UpdateItemFromData(UIDRef(db_, missing), kExcelWorkbookKind), kSuccess);
    }
    // A workbook opened as partial still reports its missing keys.
    set_->Write("sheets.xlsx", ReadWhole((std::filesystem::path(VC_WORKBOOK_FIXTURES) / "sheets.xlsx").string()));
    // Here the partial flag is true, as in the first round above, yet K9 is reported. The snapshot
    // opened next with the same flag accepts K9 while the workbook is still open, so the two kinds
    // do not share the setting.
    ASSERT_EQ(facade_->OpenWorkbook(SetFile("sheets.xlsx"), true, 0, nullptr), kSuccess) << ErrorText();
    EXPECT_EQ(facade_->UpdateItemFromData(UIDRef(db_, missing), kExcelWorkbookKind), kLogTopMessageError);
    ASSERT_EQ(facade_->OpenSnapshot(SetFile("data.txt"), true, false, false), kSuccess);
    EXPECT_EQ(facade_->UpdateItemFromData(UIDRef(db_, missing), kSnapshotFileKind), kSuccess);
}

// Each item-level scope updates its own links and nothing else, one "Update Links" step each.
TEST_F(VellacordFacadeTest, ItemScopes) {
    const UID textStory = TextBuilder(db_).Story(u"Item: x, more");
    TextBuilder(db_).TextFrame(layer_, PMRect(0, 300, 200, 400), textStory);
    {
        XDocument* document = new XDocument(db_);
        const plom_multitag tag = Tag(u"K1");
        // The range covers the single "x": "Item: " takes units 0 to 5, the x is unit 6, and the
        // end, 7, is not included.
        int32_t from = 6, to = 7;
        EXPECT_TRUE(ZuRefPtr<XStory>(new XStory(document, textStory, nullptr))->SetRangeTag(from, to, &tag));
        ReleaseDocumentRef(document);
    }
    UID frame = kInvalidUID;
    const UID frameStory = FrameLink(Tag(u"K2"), &frame);
    TableBuilder tables(db_);
    // One row of two cells, set at position 13, which is the end of the 13 units of "Item: x,
    // more". The table therefore lies behind the text link in the same story.
    const UID table = tables.Table(textStory, 13, 1, 2);
    ASSERT_NE(table, kInvalidUID);
    // Kept until the end of the test because the cell lambda reads through it on each check; it
    // must not be released before the last call of state.
    XDocument* document = new XDocument(db_);
    ASSERT_EQ(XPageItem(ZuPageItem(document, table, tables.Id(table, {0, 0}))).WriteTag(Tag(u"K1")), 1);
    ASSERT_EQ(XPageItem(ZuPageItem(document, table, tables.Id(table, {0, 1}))).WriteTag(Tag(u"K2")), 1);
    // Reads a cell's story through a buffer of 64 units and then shrinks the string to the count
    // that was read. A cell without a story gives "(none)", which differs from an empty cell.
    const auto cell = [&](int32_t col) {
        ZuRefPtr<XStory> text(XPageItem(ZuPageItem(document, table, tables.Id(table, {0, col}))).CreateXStory());
        if (!text) return std::string("(none)");
        std::u16string units(64, 0);
        units.resize(static_cast<std::size_t>(text->ReadText(0, text->GetTextLength(), units.data(), 64)));
        return ToUtf8(units);
    };
    // The text link's text up to its comma, the two cells, the frame link's text.
    const auto state = [&] {
        // Cuts at the comma because the link changes length: "x" is one unit, "A1" is two. The
        // table and the words after the link stay out of the comparison.
        const std::string text = TextOf(textStory);
        return text.substr(0, text.find(',')) + " | " + cell(0) + " " + cell(1) + " | " + TextOf(frameStory);
    };
    struct Case {
        const char* data;
        std::function<ErrorCode()> update;
        const char* after;
    };
    // The cases build on each other and must keep their order. Each round has its own numbers, so
    // a value shows which update wrote it: "A3 B2" in the third means the K1 cell was filled now
    // and the K2 cell a round earlier. The scopes are a text range, the cells of column 1 alone
    // (the area's ends are not included), the links with key K1 across the document, the table,
    // the frame, and the spread with everything on it.
    const Case cases[] = {
        {"K1,A1,1\rK2,B1,2\r",
         [&] { return facade_->UpdateTextRangeFromData(UIDRef(db_, textStory), RangeData{0, 7, 0}, kSnapshotFileKind); },
         "Item: A1 |   | old"},
        {"K1,A2,1\rK2,B2,2\r",
         [&] { return facade_->UpdateCellsFromData(UIDRef(db_, table), GridArea{0, 1, 1, 2}, kSnapshotFileKind); },
         "Item: A1 |  B2 | old"},
        {"K1,A3,1\rK2,B3,2\r",
         [&] { return facade_->UpdateStoryFromData(Document().get(), kSnapshotFileKind, PMString("K1")); },
         "Item: A3 | A3 B2 | old"},
        {"K1,A4,1\rK2,B4,2\r", [&] { return facade_->UpdateItemFromData(UIDRef(db_, table), kSnapshotFileKind); },
         "Item: A3 | A4 B4 | old"},
        {"K1,A5,1\rK2,B5,2\r", [&] { return facade_->UpdateItemFromData(UIDRef(db_, frame), kSnapshotFileKind); },
         "Item: A3 | A4 B4 | B5"},
        {"K1,A6,1\rK2,B6,2\r", [&] { return facade_->UpdateItemFromData(UIDRef(db_, spread_), kSnapshotFileKind); },
         "Item: A6 | A6 B6 | B6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        set_->Write("data.txt", c.data);
        ASSERT_EQ(facade_->OpenSnapshot(SetFile("data.txt"), false, false, false), kSuccess) << ErrorText();
        // Taken after the open, so the one added step can only come from the update.
        const std::size_t steps = UndoNames(db_).size();
        EXPECT_EQ(c.update(), kSuccess) << ErrorText();
        EXPECT_EQ(state(), c.after);
        ASSERT_EQ(UndoNames(db_).size(), steps + 1);
        EXPECT_EQ(UndoNames(db_).back(), "Update Links");
    }
    ReleaseDocumentRef(document);
}

// Data from an item goes into a snapshot opened for update, which its close writes back.
TEST_F(VellacordFacadeTest, DataFromItemWritesTheSnapshotBack) {
    UID frame = kInvalidUID;
    FrameLink(Tag(u"K2"), &frame);
    // Both flags after the partial one are true here, while the tests that only read the snapshot
    // pass false.
    ASSERT_EQ(facade_->OpenSnapshot(SetFile("data.txt"), false, true, true), kSuccess) << ErrorText();
    EXPECT_EQ(facade_->UpdateDataFromItem(UIDRef(db_, frame), kSnapshotFileKind, false), kSuccess) << ErrorText();
    ASSERT_EQ(facade_->CloseSnapshot(), kSuccess) << ErrorText();
    // Read after the close, since that is what writes the file. The record K2,Bolt,7 now carries
    // the frame's text "old" as its Name, its Price is unchanged, and the fields are in quotes.
    const std::string written = ReadWhole(set_->Sandbox().Posix("set/data.txt"));
    EXPECT_NE(written.find("\"K2\",\"old\",\"7\""), std::string::npos) << written;
}

TEST_F(VellacordFacadeTest, FieldInfoAndKeyPrefixes) {
    // X":" on the key field sets the colon as the separator that the prefix cases below rely on.
    UseDD("\tSKU[* X\":\"]\tName[R]\tPrice[P\"Euro\" L\"f\"]\n");
    struct FieldCase {
        const char16_t* name;
        int32_t result;
        int32_t subfield;
        const char* field;
    };
    // Result 0 is a match, 1 an unknown field and 2 a bad subfield number. "Price#2" gives
    // subfield 2 and a bare "Price" gives 0, so 0 cannot be asked for by number. Case is ignored
    // and the name comes back as the descriptor spells it. "Cost#3" gives 1 because its field does
    // not exist.
    const FieldCase fields[] = {
        {u"Price#2", 0, 2, "Price"}, {u"Price", 0, 0, "Price"}, {u"price", 0, 0, "Price"},
        {u"Price#0", 2, 0, ""},      {u"Price#", 2, 0, ""},     {u"Cost", 1, 0, ""},
        {u"Cost#3", 1, 0, ""},
    };
    for (const FieldCase& c : fields) {
        SCOPED_TRACE(ToUtf8(c.name));
        DDFieldInfo info;
        EXPECT_EQ(facade_->GetFieldInfo(&info, PMString(std::u16string_view(c.name))), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(info.subfield, c.subfield);
        EXPECT_EQ(Utf8(info.fieldName), c.field);
        EXPECT_EQ(Utf8(info.priceStyleName), "Euro");
        EXPECT_EQ(info.priced, 1);
        EXPECT_EQ(info.isKey, 0);
    }
    DDFieldInfo key, name;
    ASSERT_TRUE(facade_->GetFieldInfoAt(&key, 0));
    ASSERT_TRUE(facade_->GetFieldInfoAt(&name, 1));
    EXPECT_EQ(key.isKey, 1);
    EXPECT_EQ(name.repeating, 1);
    // Positions count from 0 and the descriptor has three fields, so 3 is one past the end. An
    // index outside the range returns false even with no place to store the info.
    EXPECT_FALSE(facade_->GetFieldInfoAt(nullptr, 3));
    EXPECT_FALSE(facade_->GetFieldInfoAt(nullptr, -1));

    struct PrefixCase {
        const char16_t* key;
        bool taken;
        const char* rest;
        const char* prefix;
    };
    // The key is split at the colon: "AB:123" leaves "123" and the prefix "AB:", separator
    // included. A key that starts with the colon loses it but leaves an empty prefix. Without a
    // colon the key stays as it was.
    const PrefixCase prefixes[] = {
        {u"AB:123", true, "123", "AB:"},
        {u":123", true, "123", ""},
        {u"456", false, "456", ""},
    };
    for (const PrefixCase& c : prefixes) {
        SCOPED_TRACE(ToUtf8(c.key));
        PMString key(std::u16string_view(c.key));
        EXPECT_EQ(facade_->TakeKeyPrefix(key), c.taken);
        EXPECT_EQ(Utf8(key), c.rest);
        PMString prefix;
        // The facade keeps the prefix of the latest key only: the second case replaces "AB:" with
        // an empty one. The query still returns true when the prefix is empty.
        ASSERT_TRUE(facade_->GetKeyPrefix(prefix));
        EXPECT_EQ(Utf8(prefix), c.prefix);
    }
}

// The worksheet chooser sees the workbook through its options; a cancel fails the open and a
// pick outside the sheets takes the first.
TEST_F(VellacordFacadeTest, WorkbookChooser) {
    const std::filesystem::path made = std::filesystem::path(VC_WORKBOOK_FIXTURES) / "sheets.xlsx";
    set_->Write("sheets.xlsx", ReadWhole(made.string()));
    UseDD("\tKey[*]\tName\n");
    struct Seen {
        std::string title;
        int32_t count = 0;
        std::vector<std::string> sheets;
        int32_t chosen = -1;
    };
    // The chooser has no captures, which lets it serve as a plain callback; the statics carry the
    // case in and what it saw out.
    static Seen seen;
    static int32_t pick;
    static int16_t answer;
    const VellacordWorksheetChooser chooser = [](IVellacordWorkbookOptions* options, const void*,
                                                 std::size_t* index) -> int16_t {
        seen.title = options->GetTitle();
        seen.count = options->GetSheetCount();
        seen.sheets.clear();
        // Goes one past the last sheet on purpose: a title outside the range comes back empty,
        // which is the fourth entry expected below.
        for (int32_t i = 0; i <= seen.count; ++i) seen.sheets.push_back(options->GetSheetTitle(i));
        // Read before the picks below change it, so it shows the sheet the facade offered.
        seen.chosen = options->GetChosenSheet();
        options->SetChosenSheet(seen.count);  // ignored
        if (pick >= 0) options->SetChosenSheet(pick);
        // Writes the index directly and so goes around the options, which ignore a sheet outside
        // the range. With three sheets, 9 reaches the facade and it falls back to the first.
        if (pick < -1) *index = 9;
        return answer;
    };
    struct Case {
        int32_t pick;
        int16_t answer;
        bool open;
        const char* sheet;
    };
    const Case cases[] = {
        {-1, 0, false, ""},        // cancelled
        {2, 1, true, "Three"},     // picked
        {-1, 1, true, "Two"},      // the active sheet as it came
        {-2, 1, true, "One"},      // outside the sheets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        pick = c.pick;
        answer = c.answer;
        // The result is success in all four cases, the cancelled one included. Whether a workbook
        // was opened has to be asked of IsSourceOpen.
        EXPECT_EQ(facade_->OpenWorkbook(SetFile("sheets.xlsx"), false, 0, chooser), kSuccess) << ErrorText();
        EXPECT_EQ(seen.title, "sheets.xlsx") << "no title property: the file's name";
        EXPECT_EQ(seen.count, 3);
        EXPECT_EQ(seen.sheets, (std::vector<std::string>{"One", "Two", "Three", ""}));
        EXPECT_EQ(seen.chosen, 1) << "the active sheet first";
        EXPECT_EQ(facade_->IsSourceOpen(kExcelWorkbookKind), c.open);
        PMString name;
        EXPECT_EQ(facade_->GetSourceName(name, kExcelWorkbookKind), c.open);
        if (c.open) {
            EXPECT_EQ(Utf8(name), ToUtf8(SetPath("sheets.xlsx")) + " (" + c.sheet + ")");
        }
    }
    EXPECT_EQ(facade_->CloseWorkbook(), kSuccess);
    EXPECT_FALSE(facade_->IsSourceOpen(kExcelWorkbookKind));
}

TEST_F(VellacordFacadeTest, SourceNamesOfKinds) {
    PMString name;
    EXPECT_FALSE(facade_->GetSourceName(name, kSnapshotFileKind));
    EXPECT_FALSE(facade_->GetSourceName(name, kODBCKind));
    EXPECT_FALSE(facade_->GetSourceName(name, 7));
    // A query that fails leaves the caller's string empty, also for 7, which is not accepted as a
    // kind.
    EXPECT_TRUE(name.empty());
    ASSERT_EQ(facade_->OpenSnapshot(SetFile("data.txt"), false, false, false), kSuccess);
    struct Case {
        int32_t kind;
        std::string name;
    };
    // Only the snapshot is open; the two FileMaker kinds have fixed names that need no open
    // source.
    for (const Case& c : {Case{kSnapshotFileKind, ToUtf8(SetPath("data.txt"))}, Case{kFileMakerProKind, "FileMaker Pro(r)"},
                          Case{kFileMakerProRuntimeKind, "FileMaker Pro(r) Runtime"}}) {
        PMString shown;
        EXPECT_TRUE(facade_->GetSourceName(shown, c.kind));
        EXPECT_EQ(Utf8(shown), c.name);
    }
    EXPECT_FALSE(facade_->IsOnlineKind(kSnapshotFileKind));
    EXPECT_TRUE(facade_->IsOnlineKind(kODBCKind));
    EXPECT_FALSE(facade_->IsOnlineKind(kSnapshotStringKind));
}

// An SQLite database reached by a connection string: "?" asks for a login without opening a
// log session; with the credentials the source opens, updates, and is named without them.
TEST_F(VellacordFacadeTest, OdbcThroughSqlite) {
    if (std::getenv("ODBCSYSINI") == nullptr) GTEST_SKIP() << "no private ODBC configuration (scripts/test.sh)";
    const std::filesystem::path folder = Sandbox() / "odbc";
    std::filesystem::create_directories(folder);
    // With -bail the tool stops at the first failing statement, so the status check below also
    // covers the SQL.
    const ToolResult made = RunTool({"sqlite3", "-batch", "-bail", (folder / "cat.db").string(),
                                     "CREATE TABLE items (sku TEXT, name TEXT); INSERT INTO items VALUES ('K1', 'Lamp');"},
                                    folder.string());
    ASSERT_EQ(made.status, 0) << made.err;
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);  // the connection string names the database relatively
    // The working folder belongs to the process. Restoring it in a destructor also covers the
    // early return of a failed assertion, so later tests do not start in this folder.
    struct Restore {
        std::filesystem::path cwd;
        ~Restore() { std::filesystem::current_path(cwd); }
    } restore{oldCwd};

    // Ends inside the open quote of the user entry; each descriptor below completes it, first with
    // "?" and then with a name, so the two differ in the login alone.
    const std::string items = "\tSKU[* D\"items\" F\"sku\" &\"DRIVER=SQLite3;Database=cat.db\" $\"";
    UseDD(items + "?\" !\"s3cret\"]\tName[D\"items\" F\"name\"]\n");
    EXPECT_TRUE(facade_->IsOdbcLoginNeeded());
    PMString dataSource, user, password;
    ASSERT_TRUE(facade_->GetOdbcConnectionInfo(dataSource, user, password));
    dataSource.Translate();
    EXPECT_EQ(Utf8(dataSource), Translated("43A1conn"));
    // The "?" is a request to ask, not a name, so the user comes back empty while the password is
    // given as the descriptor has it.
    EXPECT_EQ(Utf8(user), "");
    EXPECT_EQ(Utf8(password), "s3cret");
    NotificationRecorder logChanges;
    InterfacePtr<ISubject> sessionSubject(GetExecutionContextSession(), ISubject::kIID);
    ASSERT_TRUE(logChanges.Attach(sessionSubject.get(), kTagDataProtocol));
    EXPECT_EQ(facade_->OpenOdbcFromDD(), kOdbcLoginNeededError);
    EXPECT_TRUE(logChanges.Heard().empty()) << "no log session";
    EXPECT_FALSE(facade_->IsSourceOpen(kODBCKind));

    UseDD(items + "vc\" !\"s3cret\"]\tName[D\"items\" F\"name\"]\n");
    EXPECT_FALSE(facade_->IsOdbcLoginNeeded());
    ASSERT_EQ(facade_->OpenOdbcFromDD(), kSuccess) << ErrorText();
    EXPECT_FALSE(logChanges.Heard().empty()) << "the open's log session announced its entries";
    ASSERT_TRUE(facade_->IsSourceOpen(kODBCKind));
    PMString name;
    ASSERT_TRUE(facade_->GetSourceName(name, kODBCKind));
    EXPECT_EQ(Utf8(name), Translated("43A1conn"));
    const std::string kindName = Utf8(DataKindName(kODBCKind));
    EXPECT_NE(kindName.find(Translated("43A1conn")), std::string::npos) << kindName;
    // DRIVER is how the connection string begins, so finding it would mean that the string had
    // leaked into text shown to the user.
    EXPECT_EQ(kindName.find("DRIVER"), std::string::npos) << kindName;
    XItemWalkerProgressMonitor monitor(kWalkDocument, kODBCKind, 0);
    EXPECT_EQ(Utf8(monitor.GetTaskText()).find("DRIVER"), std::string::npos) << "the task text names the kind so";

    const UID story = FrameLink(Tag(u"K1"));
    // No agent is needed because the source is already open; with a closed one this call would
    // return success and change nothing.
    EXPECT_EQ(facade_->UpdateDocumentFromData(Document().get(), kODBCKind, nullptr), kSuccess) << ErrorText();
    EXPECT_EQ(TextOf(story), "Lamp");
    EXPECT_EQ(facade_->CloseOdbc(), kSuccess);
    EXPECT_FALSE(facade_->IsSourceOpen(kODBCKind));
}

// A map name is taken to 63 units, never cutting a surrogate pair in half.
TEST_F(VellacordFacadeTest, SelectMap) {
    // 62 units leave room for one more under the limit of 63, but the emoji after it needs two.
    // Half of it would fit, and keeping that half would make a name that matches no map.
    const std::string longName(62, 'm');
    UseDD("\tSKU[*]\tName\tPrice[P\"Euro\"]\nSecond\t1\t3\t2\n" + longName + "\t1\t2\t3\n");
    PMString second;
    ASSERT_TRUE(facade_->GetMapNameAt(second, 1)) << "the map lines are read";
    EXPECT_EQ(Utf8(second), "Second");
    struct Case {
        std::u16string request;
        int32_t result;
        std::string current;
    };
    // The order matters, since a failed choice keeps the map chosen before: "Third" returns 1 and
    // the long name stays. Case is ignored, with the descriptor's spelling returned, and an empty
    // name succeeds and leaves no map chosen.
    const Case cases[] = {
        {u"second", 0, "Second"},
        {FromUtf8(longName) + u"\U0001F600", 0, longName},  // 64 units: the pair goes whole
        {u"Third", 1, longName},
        {u"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.request));
        EXPECT_EQ(facade_->SelectMap(PMString(std::u16string_view(c.request))), c.result);
        EXPECT_EQ(Utf8(facade_->GetMapName()), c.current);
    }
}

TEST_F(VellacordFacadeTest, DescriptorQueriesAndTheDocumentsSet) {
    EXPECT_EQ(Utf8(facade_->GetDDName()), "cat.txt");
    EXPECT_EQ(Utf8(facade_->GetDDSetName()), "set");
    // The name matches without its extension too.
    EXPECT_EQ(facade_->IsCurrentDD(PMString("cat")), 1);
    EXPECT_EQ(facade_->IsCurrentDD(PMString("dog.txt")), 0);
    EXPECT_TRUE(facade_->GetDocumentDDSet(Document().get()).empty());
    // The document has no set name until it is stamped; the stamp stores the name of the current
    // descriptor's folder, which the query then reads back.
    EXPECT_EQ(facade_->StampDocumentDDSet(Document().get(), false), kSuccess);
    EXPECT_EQ(Utf8(facade_->GetDocumentDDSet(Document().get())), "set");
    EXPECT_EQ(facade_->StampDocumentDDSet(nullptr, true), kFailure);
    PMString style;
    // The single style in the file is found at position 1, and 2 is already past the end.
    ASSERT_TRUE(facade_->GetPriceStyleNameAt(style, 1));
    EXPECT_EQ(Utf8(style), "Euro");
    EXPECT_FALSE(facade_->GetPriceStyleNameAt(style, 2));
    EXPECT_EQ(facade_->SelectMap(PMString("no such map")), 1);
    // A descriptor that cannot be read reports its log and keeps the current one.
    EXPECT_EQ(facade_->OpenDD(SetFile("absent.txt")), kLogTopMessageError);
    EXPECT_EQ(Utf8(facade_->GetDDName()), "cat.txt");
}

}  // namespace
