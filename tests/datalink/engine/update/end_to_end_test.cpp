// A whole document updated from data, the same way from each kind of source: a snapshot file, a
// workbook written by openpyxl, SQLite and PostgreSQL through ODBC. The document has every kind
// of link the walk meets (a thread over two pages, key templates, prices with and without a
// style, styled values, pictures beside the document, in the set and on a web server, a group,
// a table, an anchored frame, a hidden layer, a master page and a page-label field); after the
// update its outline is the same for every source and matches the golden file, the log says
// what went wrong at which severity, and one undo step gives the document back.
//
// With VC_UPDATE_GOLDEN=1 in the environment the golden outline is written anew instead of
// compared. The PostgreSQL case runs under scripts/with-postgres.sh, the ODBC cases with the
// private ODBC configuration of scripts/test.sh; elsewhere they are skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/engine/session/session_prefs_cache.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/odbc/odbc_source.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/sources/workbook/workbook_source.h"
#include "datalink/engine/update/item_walker_progress_monitor.h"
#include "datalink/engine/update/update_sequence.h"
#include "datalink/engine/update/update_walker.h"
#include "framework/net/transfer_client.h"
#include "framework/text/delimited_record.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/layout/document_dump.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"
#include "tests/datalink/engine/sources/odbc/odbc_fixture.h"
#include "tests/framework/document/picture_fixture.h"
#include "tests/host/text/text_fixture.h"
#include "tests/support/descriptor_set.h"
#include "tests/support/linked_vellacord_fixture.h"
#include "tests/support/loopback_server.h"

namespace {

const std::filesystem::path kGolden =
    std::filesystem::path(VC_SOURCE_DIR) / "tests/data/datalink/engine/update/catalog_update.dump";
constexpr int64_t kLastModified = 1704164645;  // 2024-01-02 03:04:05 UTC

enum class SourceKind { kSnapshot, kWorkbook, kSqlite, kPostgres };

const char* Name(SourceKind kind) {
    switch (kind) {
        case SourceKind::kSnapshot: return "Snapshot";
        case SourceKind::kWorkbook: return "Workbook";
        case SourceKind::kSqlite: return "SQLite";
        default: return "PostgreSQL";
    }
}

// The fields in the descriptor's order, and the records every source holds (the snapshot has
// more: a duplicate, which it reports, and an empty key).
const char* const kFields[] = {"SKU", "Name", "Price", "Photo", "Notes", "Page", "Count", "Tags"};
constexpr std::size_t kFieldCount = std::size(kFields);
using Record = std::vector<std::string>;  // UTF-8, one value per field
// The values of a repeating field, separated as its descriptor says.
const std::string kRed = "red;green";

const std::string kLongKey = "L" + std::string(69, 'k');  // 70 units

std::vector<Record> Records(const std::string& url) {
    return {
        {"12", "Anchor bolt", "3.4", "a.png", "<CharStyle:Bold>Heavy<CharStyle:> duty", "", "", kRed},
        {"A12", "Bolt, steel", "7", "abc.png", "", "", "", ""},
        {"13", "C\xC3\xA2" "ble", "5", url, "", "", "", ""},
        {kLongKey, "Long key", "1", "", "", "", "", ""},
        {"14", "Drill", "2.5", "missing.png", "", "", "", ""},
    };
}

std::string Utf8(std::u16string_view text) { return ToUtf8(std::u16string(text)); }

// UTF-8 text of Latin-1 characters as Windows-1252 bytes.
std::string Windows1252(const std::string& utf8) {
    std::string out;
    const std::u16string units = FromUtf8(utf8);
    for (char16_t unit : units) out += static_cast<char>(unit < 0x100 ? unit : '?');
    return out;
}

std::string CsvLine(const Record& record) {
    std::string line;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0) line += ',';
        line += '"' + Windows1252(record[i]) + '"';
    }
    return line + "\r";
}

// Every occurrence of from replaced by to.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

plom_multitag Tag(std::u16string_view key, std::u16string_view field, int16_t keySource = kKeySourceTag,
                  uint8_t flags = 0, std::u16string_view priceStyle = u"") {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
    field.copy(tag.fieldName, kTagFieldUnits - 1);
    key.copy(tag.key, kTagNameUnits - 1);
    priceStyle.copy(tag.priceStyle, kTagFieldUnits - 1);
    tag.keySource = keySource;
    tag.flags = flags;
    return tag;
}

// What a walk tells its monitor: counting pass, work count and pages.
class RecordingMonitor : public ZuItemWalkerProgressMonitor {
public:
    void ReportPage(int32_t page, ZuDocument*) override { pages.push_back(page); }
    bool WantsCountingPass() override { return true; }
    void BeginWork() override {
        counted.push_back(count_);
        ZuItemWalkerProgressMonitor::BeginWork();
    }

    std::vector<int32_t> pages;
    std::vector<int32_t> counted;
};

class CatalogUpdateTest : public LinkedVellacordFixture<TextFixture>,
                          public ::testing::WithParamInterface<SourceKind> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<TextFixture>::SetUp();
        if (HasFatalFailure()) return;
        const PluginRecord& setting =
            LoadPlugin(std::filesystem::path(std::string(VC_TEST_PLUGIN_DIR "-setting")) / "SettingTestPlugin.so");
        ASSERT_EQ(setting.state, PluginState::kLoaded) << setting.error;
        clock().Advance(uint64_t{1'705'000'000'000});
        server_ = std::make_unique<LoopbackServer>(Sandbox().string());
        ASSERT_TRUE(server_->Ok()) << server_->Error();
        ASSERT_TRUE(server_->Script("/pic.png", LoopbackAnswer{.body = picture_fixture::PNG(40, 20),
                                                               .lastModified = kLastModified}));
        set_ = std::make_unique<DescriptorSet>();
        const WinSandbox& drive = set_->Sandbox();
        std::filesystem::create_directories(drive.Posix("set/sub"));
        std::ofstream(drive.Posix("set/sub/abc.png"), std::ios::binary) << picture_fixture::PNG(10, 10);
        set_->Write("(Price Styles).txt", "Retail\t,2\tUSD ^W^.^F\r");
        std::ofstream(Sandbox() / "a.png", std::ios::binary) << picture_fixture::PNG(30, 15);
        // The pictures' times are in the outline.
        const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(kLastModified)));
        std::filesystem::last_write_time(Sandbox() / "a.png", time);
        std::filesystem::last_write_time(drive.Posix("set/sub/abc.png"), time);
        std::filesystem::create_directories(Sandbox() / "Downloads");
        InitDelimitedOptions(&options_);
    }
    void TearDown() override {
        for (int32_t slot : {kSnapshotFileKind, kExcelWorkbookKind, kODBCKind}) CloseDataSource(slot, dd_, log_);
        FreeDataDescriptor(dd_);
        InvalidateSessionPrefs();
        ReleaseDocumentRef(doc_);
        DropTable();
        if (set_) set_->DisposeLog();
        set_.reset();
        SetTransferSettings(ZuTransferSettings());
        server_.reset();
        LinkedVellacordFixture<TextFixture>::TearDown();
    }

    // Why the source cannot be used here; empty when it can.
    static std::string Missing(SourceKind kind) {
        if (kind == SourceKind::kSqlite) return MissingFor(OdbcBackend::kSqlite);
        if (kind == SourceKind::kPostgres) return MissingFor(OdbcBackend::kPostgresUnicode);
        return {};
    }

    void UseDD(std::u16string_view fields) {
        FreeDataDescriptor(dd_);
        set_->WriteDD("cat.txt", std::u16string(fields) + u"\n");
        ASSERT_TRUE(set_->Read(dd_, u"cat.txt")) << Messages();
    }
    ZuFile SetFile(const std::u16string& name) const {
        ZuFile file;
        file.Assign(set_->Folder());
        EXPECT_EQ(file.ResolveRelativeName(name), kMacNoError);
        return file;
    }

    // The descriptor of the source and the source opened in its slot, logging to log_.
    void OpenSource(SourceKind kind) {
        const std::vector<Record> records = Records(server_->Url("/pic.png"));
        switch (kind) {
            case SourceKind::kSnapshot: {
                UseDD(u"\tSKU[*]\tName\tPrice[P\"Retail\"]\tPhoto\tNotes[T]\tPage[#]\tCount[N]\tTags[R\";\"]");
                std::string csv;
                csv += CsvLine(records[0]);
                csv += CsvLine({"", "Nobody", "1", "", "", "", "", ""});
                for (std::size_t i = 1; i < records.size(); ++i) csv += CsvLine(records[i]);
                csv += CsvLine({"12", "Duplicate", "9", "", "", "", "", ""});
                set_->Write("cat.csv", csv);
                ASSERT_TRUE(OpenSnapshotSource(kSnapshotFileKind, SetFile(u"cat.csv"), nullptr, false, false, false,
                                               options_, dd_, log_))
                    << Messages();
                slot_ = kSnapshotFileKind;
                break;
            }
            case SourceKind::kWorkbook: {
                UseDD(u"\tSKU[*]\tName\tPrice[P\"Retail\"]\tPhoto\tNotes[T]\tPage[#]\tCount[N]\tTags[R\";\"]");
                std::string script =
                    "import sys, openpyxl\n"
                    "wb = openpyxl.Workbook()\n"
                    "ws = wb.active\n"
                    "ws.title = 'Data'\n"
                    "rows = [line.split('\\t') for line in sys.argv[2].split('\\n')]\n"
                    "for row in rows:\n"
                    "    ws.append([cell if cell else None for cell in row])\n"
                    "wb.save(sys.argv[1])\n";
                std::string rows;
                for (const char* field : kFields) rows += std::string(rows.empty() ? "" : "\t") + field;
                for (const Record& record : records) {
                    rows += "\n";
                    for (std::size_t i = 0; i < record.size(); ++i) rows += (i > 0 ? "\t" : "") + record[i];
                }
                std::filesystem::create_directories(Sandbox() / "tool");
                const ToolResult made = RunTool({VC_OPENPYXL_PYTHON, "-c", script,
                                                 set_->Sandbox().Posix("set/cat.xlsx"), rows},
                                                (Sandbox() / "tool").string());
                ASSERT_EQ(made.status, 0) << made.err;
                ASSERT_EQ(OpenWorkbookSource(kExcelWorkbookKind, SetFile(u"cat.xlsx"), nullptr, nullptr, false, dd_,
                                             log_),
                          WorkbookOpenResult::kOpened)
                    << Messages();
                slot_ = kExcelWorkbookKind;
                break;
            }
            default: {
                const bool lite = kind == SourceKind::kSqlite;
                const std::string table = lite ? "catalog" : UniqueTableName();
                std::u16string fields;
                for (std::size_t i = 0; i < kFieldCount; ++i) {
                    static const char* const kFlags[] = {"* ", "", "P\"Retail\" ", "", "T ", "# ", "N ", "R\";\" "};
                    fields += FromUtf8(std::string("\t") + kFields[i] + "[" + kFlags[i] + "D\"" + table + "\"]");
                }
                UseDD(fields);
                std::string sql = "CREATE TABLE " + table + " (";
                for (std::size_t i = 0; i < kFieldCount; ++i) sql += std::string(i > 0 ? ", " : "") + kFields[i] + " TEXT";
                sql += "); ";
                for (const Record& record : records) {
                    sql += "INSERT INTO " + table + " VALUES (";
                    for (std::size_t i = 0; i < record.size(); ++i) sql += (i > 0 ? ", " : "") + Literal(record[i]);
                    sql += "); ";
                }
                std::filesystem::create_directories(Sandbox() / "tool");
                std::vector<std::string> argv;
                const std::string database = (Sandbox() / "cat.db").string();
                if (lite) {
                    std::filesystem::remove(database);
                    argv = {"sqlite3", "-batch", "-bail", database, sql};
                } else {
                    droppedTable_ = table;
                    argv = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", PostgresSocket(), "-U", "vc", "-d",
                            "catalog", "-c", "SET client_encoding TO UTF8", "-c", sql};
                }
                const ToolResult made = RunTool(argv, (Sandbox() / "tool").string());
                ASSERT_EQ(made.status, 0) << made.err;
                const std::string connection =
                    lite ? "DRIVER=SQLite3;Database=" + database
                         : std::string("Driver=PostgreSQL Unicode;Servername=") + PostgresSocket() +
                               ";Database=catalog;Username=vc";
                ASSERT_TRUE(OpenOdbcSource(kODBCKind, dd_, log_, FromUtf8(connection), u"", u"")) << Messages();
                slot_ = kODBCKind;
                break;
            }
        }
    }
    void DropTable() {
        if (droppedTable_.empty()) return;
        (void)RunTool({"psql", "-X", "-q", "-h", PostgresSocket(), "-U", "vc", "-d", "catalog", "-c",
                       "DROP TABLE IF EXISTS " + droppedTable_},
                      (Sandbox() / "tool").string());
        droppedTable_.clear();
    }

    // ---- The document ----

    PMRect OnPage(int32_t page, const PMRect& bounds) const {
        InterfacePtr<ITransform> m(db_, pages_[static_cast<std::size_t>(page)]);
        const PMPoint o = m ? m->GetInnerToParentMatrix().Transform(PMPoint(0, 0)) : PMPoint();
        return PMRect(o.x + bounds.Left(), o.y + bounds.Top(), o.x + bounds.Right(), o.y + bounds.Bottom());
    }
    XPageItem Item(UID uid) const { return XPageItem(ZuPageItem(doc_, uid)); }
    ZuRefPtr<XStory> Story(UID story) const { return ZuRefPtr<XStory>(new XStory(doc_, story, nullptr)); }
    // Links the first occurrence of text in the story.
    void LinkRange(UID story, std::size_t at, std::size_t length, const plom_multitag& tag) {
        int32_t start = static_cast<int32_t>(at), end = static_cast<int32_t>(at + length);
        ASSERT_TRUE(Story(story)->SetRangeTag(start, end, &tag));
    }
    void LinkText(UID story, std::u16string_view text, const plom_multitag& tag) {
        const std::size_t at = Text(story).find(text);
        ASSERT_NE(at, std::u16string::npos) << Utf8(text);
        LinkRange(story, at, text.size(), tag);
    }
    UID GraphicLink(UID layer, int32_t page, const PMRect& bounds, const plom_multitag& tag) {
        const UID frame = DocumentBuilder(db_).AddFrame(layer, OnPage(page, bounds), DocumentBuilder::FrameKind::kGraphic);
        EXPECT_EQ(Item(frame).WriteTag(tag), 1);
        return frame;
    }
    UID TextFrameLink(UID layer, int32_t page, const PMRect& bounds, std::u16string_view text,
                      const plom_multitag& tag) {
        const UID frame = TextBuilder(db_).TextFrame(layer, OnPage(page, bounds), TextBuilder(db_).Story(text));
        EXPECT_EQ(Item(frame).WriteTag(tag), 1);
        return frame;
    }

    // Two spreads of one and two pages and a master, every kind of link on them; saved beside
    // a.png.
    void BuildDocument() {
        db_ = NewDocument("Catalog");
        doc_ = new XDocument(db_);
        DocumentBuilder layout(db_);
        const UID layer = layout.AddLayer("Layer 1");
        const UID hidden = layout.AddLayer("Hidden", false, false);
        const UID first = layout.AddSpread(1), second = layout.AddSpread(2);
        const UID master = layout.AddMasterSpread("A", "Master", 1);
        for (int32_t i = 0; i < 3; ++i) pages_.push_back(layout.DocumentPage(i));
        for (const UID page : pages_) layout.ApplyMaster(page, master);
        pages_.push_back(layout.Pages(master)[0]);
        const UID l0 = layout.SpreadLayer(first, layer), l1 = layout.SpreadLayer(second, layer);
        const UID h0 = layout.SpreadLayer(first, hidden);
        TextBuilder text(db_);
        text.CharacterStyle("Bold");

        // Page 1: pictures beside the document, in the set, on the web, missing; a frame whose
        // key is its own content (never updated from data); a group; a hidden frame; the page
        // label.
        GraphicLink(l0, 0, PMRect(36, 36, 136, 136), Tag(u"12", u"Photo"));
        GraphicLink(l0, 0, PMRect(156, 36, 256, 136), Tag(u"A12", u"Photo"));
        GraphicLink(l0, 0, PMRect(276, 36, 376, 136), Tag(u"13", u"Photo"));
        GraphicLink(l0, 0, PMRect(396, 36, 496, 136), Tag(u"14", u"Photo"));
        GraphicLink(l0, 0, PMRect(36, 156, 136, 256), Tag(u"12", u"Photo", kKeySourceContent));
        const UID g1 = TextFrameLink(l0, 0, PMRect(36, 276, 236, 316), u"g1", Tag(u"13", u"Name"));
        const UID g2 = TextFrameLink(l0, 0, PMRect(256, 276, 456, 316), u"g2", Tag(u"A12", u"Name"));
        ASSERT_NE(layout.AddGroup(l0, {g1, g2}), kInvalidUID);
        TextFrameLink(h0, 0, PMRect(36, 336, 236, 376), u"hidden", Tag(u"14", u"Name"));
        const UID label = text.Story(u"Page: ?");
        text.TextFrame(l0, OnPage(0, PMRect(36, 396, 236, 436)), label);
        LinkText(label, u"?", Tag(u"", u"Page"));

        // Pages 2 and 3: a thread over both with runs of every value kind, a table, an anchored
        // frame.
        const std::u16string threadText =
            u"Name: old\rCode: old\rPrice: $12.50\rRetail: 0\rGone: n/a\rStyled: $1\rNotes: old\r"
            u"Long: old\rMissing: old\rCount: 0\rTags: old, old\r";
        const std::vector<UID> thread =
            text.Thread(l1, {OnPage(1, PMRect(36, 36, 236, 96)), OnPage(2, PMRect(36, 36, 336, 400))}, threadText);
        ASSERT_EQ(thread.size(), 2u);
        const UID story = text.StoryOf(thread[0]);
        LinkText(story, u"old", Tag(u"12", u"Name"));
        LinkRange(story, threadText.find(u"Code: ") + 6, 3, Tag(u"A{}", u"Name", kKeySourceBackward));
        LinkText(story, u"$12.50", Tag(u"12", u"Price", kKeySourceTag, kTagFlagPrice));
        LinkRange(story, threadText.find(u"Retail: ") + 8, 1,
                  Tag(u"12", u"Price", kKeySourceTag, kTagFlagPrice, u"Retail"));
        LinkText(story, u"n/a", Tag(u"13", u"Price", kKeySourceTag, kTagFlagPrice));
        const auto linkAfter = [&](std::u16string_view label, const plom_multitag& tag, std::size_t length = 3) {
            LinkRange(story, Text(story).find(label) + label.size(), length, tag);
        };
        linkAfter(u"Styled: ", Tag(u"13", u"Price", kKeySourceTag, kTagFlagPrice, u"Nope"), 2);
        linkAfter(u"Notes: ", Tag(u"12", u"Notes", kKeySourceTag, kTagFlagTagged));
        linkAfter(u"Long: ", Tag(FromUtf8(kLongKey), u"Name"));
        linkAfter(u"Missing: ", Tag(u"99", u"Name"));
        linkAfter(u"Count: ", Tag(u"12", u"Count"), 1);
        plom_multitag tags = Tag(u"12", u"Tags");
        tags.subfield = 1;
        linkAfter(u"Tags: ", tags);
        tags.subfield = 2;
        linkAfter(u"Tags: old, ", tags);

        const UID holder = text.Story(u"T\r");
        text.TextFrame(l1, OnPage(2, PMRect(36, 420, 536, 600)), holder);
        TableBuilder tables(db_);
        const UID model = tables.Table(holder, 1, 2, 2);
        ASSERT_NE(model, kInvalidUID);
        for (const GridAddress at : {GridAddress{0, 0}, GridAddress{0, 1}, GridAddress{1, 0}})
            ASSERT_EQ(tables.Text(model, at, u"cell"), kSuccess);
        ASSERT_EQ(XPageItem(ZuPageItem(doc_, model, tables.Id(model, {0, 0}))).WriteTag(Tag(u"13", u"Name")), 1);
        ASSERT_EQ(XPageItem(ZuPageItem(doc_, model, tables.Id(model, {0, 1})))
                      .WriteTag(Tag(u"", u"Price", kKeySourceBackward)),
                  1);
        ASSERT_EQ(XPageItem(ZuPageItem(doc_, model, tables.Id(model, {1, 0}))).WriteTag(Tag(u"", u"Photo", kKeySourceUp)),
                  1);

        const UID anchoring = text.Story(u"Anchored: \uFFFC\r");
        text.TextFrame(l1, OnPage(1, PMRect(36, 420, 236, 600)), anchoring);
        anchored_ = GraphicLink(l1, 1, PMRect(36, 620, 96, 660), Tag(u"12", u"Photo"));
        ASSERT_NE(text.Inline(anchoring, 10, anchored_), kInvalidUID);

        // The master page: one link, updated with the rest.
        TextFrameLink(layout.SpreadLayer(master, layer), 3, PMRect(36, 700, 236, 740), u"master",
                      Tag(u"A12", u"Name"));
        ASSERT_EQ(SaveDocumentAs(db_, Sandbox() / "catalog.vcd"), kSuccess);
    }

    // The outline without what differs between runs: the sandboxes' folders and the server's
    // port.
    std::string Outline() const {
        std::string outline = DumpDocument(db_);
        ReplaceAll(outline, server_->Url(""), "http://127.0.0.1:PORT");
        ReplaceAll(outline, Sandbox().string(), "SANDBOX");
        ReplaceAll(outline, set_->Sandbox().Posix(""), "DRIVE/");
        return outline;
    }
    int Setting() const {
        InterfacePtr<IDocument> document(db_, db_->GetRootUID());
        InterfacePtr<IBoolData> setting(document->GetDocWorkSpace(), kDocumentBooleanSettingIID);
        return setting ? (setting->GetBool() ? 1 : 0) : -1;
    }

    static std::string Messages() {
        std::string text;
        for (const LoggedEntry& entry : LoggedEntries()) text += Utf8(entry.text) + "\n";
        return text;
    }
    // The messages of the update's list that the log got, as "number@severity".
    static std::vector<std::string> Logged() {
        std::vector<std::string> out;
        for (const LoggedEntry& entry : LoggedEntries())
            out.push_back(std::to_string(MessageOfIn(entry, 1, 240)) + "@" + std::to_string(entry.level));
        return out;
    }

    std::unique_ptr<LoopbackServer> server_;
    std::unique_ptr<DescriptorSet> set_;
    ZuMessageLog* log_ = nullptr;
    DataDescriptor* dd_ = nullptr;
    ZuDelimitedOptions options_{};
    int32_t slot_ = -1;
    std::string droppedTable_;
    XDocument* doc_ = nullptr;
    std::vector<UID> pages_;
    UID anchored_;
};

TEST_P(CatalogUpdateTest, TheDocumentUpdatedFromEachSourceIsTheSame) {
    const SourceKind kind = GetParam();
    if (const std::string missing = Missing(kind); !missing.empty()) GTEST_SKIP() << missing;
    CatalogPrefsRecord& prefs = SessionPrefs();
    prefs.ignoreMasterPages = 0;
    prefs.ignoreHiddenLayers = 0;
    prefs.downloadURLs = 1;
    std::u16string_view(u"Downloads").copy(prefs.downloadsFolderName, kDownloadsFolderNameUnits - 1);

    // Twice over a new copy of the document: the second run's download is answered by 304.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        LoggedEntries().clear();
        log_ = set_->StartLog(&KeepEntry);
        OpenSource(kind);
        if (HasFatalFailure()) return;
        BuildDocument();
        if (HasFatalFailure()) return;
        // The outline lists the add-in data of every object that has it, and a read brings
        // such data into being (an empty tag on a frame without one, the document setting):
        // the outline to come back to is taken after a counting pass, which reads every tag
        // and changes nothing.
        ASSERT_EQ(Setting(), 1);
        ASSERT_EQ(UpdateDocumentLinks(doc_, true, -1, -1, nullptr, kUpdateDocumentFromData, kUpdateCountingPass,
                                      UpdateTargets{dd_, GetOpenDataSource(slot_), nullptr, log_, nullptr}),
                  1);
        const std::string before = Outline();
        const std::vector<std::string> undoBefore = UndoNames(db_);

        RecordingMonitor monitor;
        UpdateTargets targets;
        targets.dd = dd_;
        targets.source = GetOpenDataSource(slot_);
        targets.destination = targets.source;
        targets.log = log_;
        targets.monitor = &monitor;
        InterfacePtr<IDocument> document(db_, db_->GetRootUID());
        UpdateSequence* sequence = nullptr;
        BeginUpdateSequence(sequence, document.get(), kUpdateDocumentSequenceKey);
        EXPECT_EQ(Setting(), 0) << "off while the update runs";
        ASSERT_EQ(UpdateDocumentLinks(doc_, true, -1, -1, nullptr, kUpdateDocumentFromData, 0,
                                      targets),
                  1)
            << Messages();
        ASSERT_EQ(EndUpdateSequence(sequence), kSuccess);
        EXPECT_EQ(Setting(), 1);

        // The counting pass saw what the work did: 24 links, not the one keyed by its own
        // content nor the page label; pages were reported as they rose, the master's last.
        ASSERT_EQ(monitor.counted.size(), 1u);
        EXPECT_EQ(monitor.counted[0], 24);
        EXPECT_EQ(monitor.GetCount(), 24);
        EXPECT_EQ(monitor.pages, (std::vector<int32_t>{0, 1, 2, 3}));

        const std::string after = Outline();
        if (std::getenv("VC_UPDATE_GOLDEN") != nullptr && kind == SourceKind::kSnapshot && run == 0) {
            std::filesystem::create_directories(kGolden.parent_path());
            std::ofstream(kGolden, std::ios::binary) << after;
        }
        std::ifstream golden(kGolden, std::ios::binary);
        std::stringstream expected;
        expected << golden.rdbuf();
        EXPECT_EQ(after, expected.str());

        // The messages and their severities: a key not found, a price without a number, a
        // missing price style, a picture not found; the snapshot's duplicate key first.
        std::vector<std::string> messages = {"120@4", "105@3", "107@4", "38@4"};
        if (kind == SourceKind::kSnapshot) messages.insert(messages.begin(), "174@4");
        EXPECT_EQ(Logged(), messages) << Messages();
        ustring logText;
        EndLogSession(log_, &logText);
        const std::string text = Utf8(logText);
        EXPECT_EQ(text.rfind("[TOPMSG[", 0), 0u) << text;
        EXPECT_NE(text.find(kind == SourceKind::kSnapshot ? "]][SUMMARY[...and 3 other error, 1 warning messages.]]"
                                                          : "]][SUMMARY[...and 2 other error, 1 warning messages.]]"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("]][LOG["), std::string::npos) << text;

        // One undo step, which gives the document back; the setting stays on.
        std::vector<std::string> undoAfter = undoBefore;
        undoAfter.push_back("Update Document");
        EXPECT_EQ(UndoNames(db_), undoAfter);
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(Outline(), before);
        EXPECT_EQ(Setting(), 1);

        const std::vector<LoggedRequest> requests = server_->RequestsFor("/pic.png");
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(run + 1));
        EXPECT_EQ(requests.back().Header("If-Modified-Since").has_value(), run == 1)
            << "the second run asks with the kept download's time and gets 304";

        CloseDataSource(slot_, dd_, log_);
        set_->DisposeLog();
        log_ = nullptr;
        ReleaseDocumentRef(doc_);
        doc_ = nullptr;
        pages_.clear();
        ASSERT_EQ(CloseDocument(db_), kSuccess);
        db_ = nullptr;
        DropTable();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, CatalogUpdateTest,
                         ::testing::Values(SourceKind::kSnapshot, SourceKind::kWorkbook, SourceKind::kSqlite,
                                           SourceKind::kPostgres),
                         [](const ::testing::TestParamInfo<SourceKind>& info) { return Name(info.param); });

}  // namespace
