// The update walk's progress monitor with the host's bar: its task texts, the bar moved at
// most once in 250 ms, the page shown for a whole-document walk, a cancel, no bar where the
// application shows no progress; and the names of data kinds.
#include "datalink/plugin/item_walker_progress_monitor.h"

#include <gtest/gtest.h>

#include <string>

#include "datalink/engine/links/x_document.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/update/update_walker.h"
#include "host/core/progress_bar.h"
#include "host/core/status_and_progress.h"
#include "host/testing/document_builder.h"
#include "host/win/win_system.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

// Drives the progress monitor as an update walk would and checks what reaches the host's bar and
// status area. CountingPass brings a monitor to the point where its bar is up; the tests then tick
// items or report pages and read the newest entry of ProgressBars. Time is now_, installed as the
// tick source and moved only by Advance, so the 250 ms limit can be tested to the millisecond.
// OpenSource supplies the file names that the task texts quote.
class ItemWalkerProgressMonitorTest : public LinkedVellacordFixture<> {
protected:
    void SetUp() override {
        LinkedVellacordFixture<>::SetUp();
        // The function holds a pointer to this fixture, so TearDown must take it out again before
        // the fixture is destroyed.
        SetTickCountSource([this] { return now_; });
    }
    void TearDown() override {
        SetTickCountSource(nullptr);
        // Goes over all slots, opened or not, so that no source is left for the next test.
        for (int32_t slot = 0; slot < kDataSourceSlots; ++slot) CloseDataSource(slot, nullptr, nullptr);
        LinkedVellacordFixture<>::TearDown();
    }
    // A source in the slot whose file is the path (nothing is read from it).
    static void OpenSource(int32_t slot, ZuDataKind kind, std::u16string_view path) {
        DataSource* source = CreateDataSource(slot, kind);
        ASSERT_NE(source, nullptr);
        // copy returns the number of units copied, which is just where the terminator belongs: 15
        // for "C:\data\cat.txt". The limit of capacity - 1 leaves room for it when a path is too
        // long.
        source->file.PathBuffer()[path.copy(source->file.PathBuffer(), kMacPathCapacity - 1)] = 0;
    }
    void Advance(ULONGLONG ms) { now_ += ms; }
    ULONGLONG now_ = 5000;

    // n links counted in the counting pass, then BeginWork.
    static void CountingPass(XItemWalkerProgressMonitor& monitor, int32_t n) {
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(monitor.WantsCountingPass());
        for (int32_t i = 0; i < n; ++i) monitor.CountItem();
        // The counted items become the bar's maximum and the count starts again from 0.
        monitor.BeginWork();
    }
};

TEST_F(ItemWalkerProgressMonitorTest, TaskTextsNameTheWalkAndTheData) {
    OpenSource(0, kSnapshotFileKind, u"C:\\data\\cat.txt");
    OpenSource(4, kExcelWorkbookKind, u"C:\\data\\Prices.xlsx");
    struct Case {
        const char* walk;
        int32_t kind;
        int32_t mode;
        const char* shown;
    };
    // The mode decides the direction of the sentence: only kUpdateDataFromDocument puts the data
    // first, while kUpdateKeys reads like an update of the document. No source is open for
    // kODBCKind, so its quotes are empty, and the online database is named without a file.
    const Case cases[] = {
        {kWalkDocument, kSnapshotFileKind, kUpdateDocumentFromData,
         "Updating the document from the snapshot \u2018cat.txt\u2019"},
        {kWalkFrame, kExcelWorkbookKind, kUpdateDocumentFromData,
         "Updating the frame from the workbook \u2018Prices.xlsx\u2019"},
        {kWalkText, kSnapshotFileKind, kUpdateDataFromDocument, "Updating the snapshot \u2018cat.txt\u2019 from the text"},
        {kWalkTable, kFileMakerProKind, kUpdateKeys, "Updating the table from the online database"},
        {kWalkSpread, kODBCKind, kUpdateDocumentFromData, "Updating the spread from the database \u2018\u2019"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        XItemWalkerProgressMonitor monitor(c.walk, c.kind, c.mode);
        CountingPass(monitor, 2);
        ASSERT_FALSE(ProgressBars().empty());
        const ProgressRecord& bar = ProgressBars().back();
        EXPECT_EQ(bar.title, "Vellacord");
        EXPECT_EQ(bar.maximum, 2);
        EXPECT_TRUE(bar.allowCancel);
        ASSERT_EQ(bar.taskTexts.size(), 1u);
        EXPECT_EQ(bar.taskTexts[0], c.shown);
        EXPECT_EQ(monitor.GetCount(), 0);
    }
}

// However fast the links go, the bar moves at most once in 250 ms, and the application's second
// text is sent just before each move.
TEST_F(ItemWalkerProgressMonitorTest, BarMovesAtMostEvery250ms) {
    XItemWalkerProgressMonitor monitor(kWalkDocument, kFileMakerProKind, kUpdateDocumentFromData);
    CountingPass(monitor, 2000);
    // Drops earlier status texts, so that the one counted below belongs to the loop.
    StatusArea().Clear();
    for (int32_t i = 0; i < 1000; ++i) {
        monitor.CountItem();
        // Ten items take 1 ms. The first item moves the bar at once, so the loop ends 100 ms after
        // that move; 149 more make 249, which is too early, and the last 1 makes 250.
        if (i % 10 == 9) Advance(1);
    }
    EXPECT_EQ(ProgressBars().back().positions, std::vector<int32_t>{1}) << "1,000 links within 100 ms";
    EXPECT_EQ(StatusArea().TextsOf(18).size(), 1u);
    Advance(149);
    monitor.CountItem();
    EXPECT_EQ(ProgressBars().back().positions, std::vector<int32_t>{1}) << "249 ms after the move";
    Advance(1);
    monitor.CountItem();
    // The bar jumps to the full count, 1000 + 1 + 1 = 1002, so items ticked between two moves are
    // not lost.
    EXPECT_EQ(ProgressBars().back().positions, (std::vector<int32_t>{1, 1002}));
    EXPECT_EQ(monitor.GetCount(), 1002);
}

TEST_F(ItemWalkerProgressMonitorTest, PagesShownForWholeDocumentWalks) {
    IDataBase* db = NewDocument("Pages");
    DocumentBuilder layout(db);
    layout.AddLayer("Layer 1");
    layout.AddSpread(2);
    layout.SetPageNames(layout.DocumentPage(1), "iv", "4");
    XDocument* document = new XDocument(db);
    {
        XItemWalkerProgressMonitor monitor(kWalkDocument, kFileMakerProKind, kUpdateDocumentFromData);
        monitor.ReportPage(0, document);  // no bar yet: nothing to show
        CountingPass(monitor, 3);
        monitor.ReportPage(0, document);
        monitor.ReportPage(1, document);
        const std::vector<std::string>& texts = ProgressBars().back().taskTexts;
        // The walk's own text and one for each of the two later reports. The report made before
        // the bar existed left nothing, not even afterwards.
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[1], "Updating page 1 from the online database") << "an unlabelled page shows its index + 1";
        EXPECT_EQ(texts[2], "Updating page iv from the online database");
    }
    {
        XItemWalkerProgressMonitor monitor(kWalkSpread, kFileMakerProKind, kUpdateDocumentFromData);
        CountingPass(monitor, 3);
        // The same page gave a text above, so it is the kind of walk that keeps it from being
        // shown here.
        monitor.ReportPage(1, document);
        EXPECT_EQ(ProgressBars().back().taskTexts.size(), 1u) << "only whole-document walks show pages";
    }
    // The document was made with new but is given up through its reference, after both monitors
    // that used it are gone.
    ReleaseDocumentRef(document);
}

TEST_F(ItemWalkerProgressMonitorTest, CancelAndNoProgressShown) {
    {
        XItemWalkerProgressMonitor monitor(kWalkDocument, kFileMakerProKind, kUpdateDocumentFromData);
        CancelProgressAt(3);
        CountingPass(monitor, 10);
        EXPECT_FALSE(monitor.IsCancelled());
        for (int32_t i = 0; i < 3; ++i) {
            // More than the 250 ms limit, so each of the three items moves the bar and the third
            // reaches the cancel point.
            Advance(300);
            monitor.CountItem();
        }
        EXPECT_TRUE(monitor.IsCancelled());
    }
    // An application whose setting says progress is not shown: no counting pass, no bar, and
    // the ticks only count.
    StatusArea().SetApplicationSetting(1);
    // Taken before the second monitor is made, because the first one has already added a bar.
    const std::size_t bars = ProgressBars().size();
    XItemWalkerProgressMonitor monitor(kWalkDocument, kFileMakerProKind, kUpdateDocumentFromData);
    EXPECT_FALSE(monitor.WantsCountingPass());
    // Long enough for a move, so the missing bar is due to the setting and not to the time limit.
    Advance(1000);
    monitor.CountItem();
    EXPECT_FALSE(monitor.IsCancelled());
    EXPECT_EQ(monitor.GetCount(), 1);
    EXPECT_EQ(ProgressBars().size(), bars);
}

TEST_F(ItemWalkerProgressMonitorTest, DataKindNames) {
    OpenSource(0, kSnapshotFileKind, u"C:\\a\\b\\snap.csv");
    OpenSource(4, kExcelWorkbookKind, u"D:\\book.xlsx");
    EXPECT_EQ(DataKindName(kSnapshotFileKind).GetUTF8String(), "the snapshot \u2018snap.csv\u2019");
    EXPECT_EQ(DataKindName(kExcelWorkbookKind).GetUTF8String(), "the workbook \u2018book.xlsx\u2019");
    EXPECT_EQ(DataKindName(kFileMakerProRuntimeKind).GetUTF8String(), "the online database");
    // The text contains a file name, so it must not be looked up as a key in a string table.
    EXPECT_FALSE(DataKindName(kSnapshotFileKind).IsTranslatable());
}

}  // namespace
