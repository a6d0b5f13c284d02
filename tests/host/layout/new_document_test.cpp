// New documents from a setup: spreads filled by pages per spread, the pages' size, margins and
// columns, master A applied by a step nobody can undo, the master text frame, what cannot be
// made, the document saved and reopened, and the order in which a new document starts.
#include <gtest/gtest.h>

#include "host/core/command.h"
#include "host/core/session.h"
#include "host/layout/master_pages.h"
#include "host/testing/command_recorder.h"
#include "host/testing/notification_recorder.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

// The recorder a new document's spread list is watched by while it is made (set by one test
// around its NewDocument call).
NotificationRecorder* gWatchNewDocuments = nullptr;

// Runs as a step of making a new document, early enough to hear the spreads being announced. The
// step stays registered after the test that adds it, so a null recorder must make it do nothing
// for other documents.
void WatchNewDocument(IDataBase* db) {
    if (gWatchNewDocuments != nullptr) (void)gWatchNewDocuments->Attach(UIDRef(db, db->GetRootUID()), kIID_ISPREADLIST);
}

// Starts from HostFixture and not LayoutFixture, because each test makes its own document and
// nothing may be built into it beforehand.
class NewDocumentTest : public HostFixture {
protected:
    // Counts the pages of each spread in document order. Master spreads are kept in a list of
    // their own and are not counted.
    std::vector<int32_t> SpreadSizes(IDataBase* db) const {
        InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
        std::vector<int32_t> sizes;
        for (int32_t i = 0; i < spreads->GetSpreadCount(); ++i) {
            InterfacePtr<ISpreadPageList> pages(db, spreads->GetNthSpreadUID(i));
            sizes.push_back(pages->GetNumPages());
        }
        return sizes;
    }
};

TEST_F(NewDocumentTest, PagesFillSpreadsAndShowMasterA) {
    struct Case {
        int32_t pages, perSpread;
        bool textFrame;
        std::vector<int32_t> spreads;
        // One entry for each page of the document, running on across spreads.
        std::vector<int32_t> sides;  // 0 left, 1 single, 2 right
    };
    // With two per spread the first page stands alone on the right, so 4 pages give spreads of 1,
    // 2 and 1. With three per spread the first spread is filled, so 5 pages give 3 and 2, and the
    // middle page of the three counts as single.
    const Case cases[] = {
        {1, 1, false, {1}, {1}},
        {3, 1, true, {1, 1, 1}, {1, 1, 1}},
        {4, 2, true, {1, 2, 1}, {2, 0, 2, 0}},
        {5, 3, false, {3, 2}, {0, 1, 2, 0, 2}},
    };
    // Gives each case a file name of its own, new0.vcd to new3.vcd, within the one sandbox.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, " << c.perSpread << " per spread");
        NewDocumentSetup setup;
        setup.pageWidth = 500;
        setup.pageHeight = 700;
        // The four margins differ, so that two sides mixed up anywhere on the way would show.
        setup.marginLeft = 10;
        setup.marginTop = 20;
        setup.marginRight = 30;
        setup.marginBottom = 40;
        setup.columns = 2;
        setup.gutter = 6;
        setup.pageCount = c.pages;
        setup.pagesPerSpread = c.perSpread;
        setup.masterTextFrame = c.textFrame;
        IDataBase* db = NewDocument("Setup", setup);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(SpreadSizes(db), c.spreads);
        EXPECT_EQ(PagesPerSpreadOf(db), c.perSpread);
        InterfacePtr<IPageList> pages(db, db->GetRootUID());
        InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID());
        ASSERT_EQ(masters->GetMasterSpreadCount(), 1);
        const UID masterA = masters->GetNthMasterSpreadUID(0);
        InterfacePtr<IMasterSpread> names(db, masterA);
        EXPECT_EQ(names->GetName().GetUTF8String(), "A-Master");
        ASSERT_EQ(pages->GetPageCount(), c.pages);
        for (int32_t i = 0; i < c.pages; ++i) {
            const UID page = pages->GetNthPageUID(i);
            InterfacePtr<IAppliedMaster> applied(db, page);
            InterfacePtr<IMargins> margins(db, page);
            InterfacePtr<IColumns> columns(db, page);
            InterfacePtr<IGeometry> g(db, page);
            EXPECT_EQ(applied->GetMasterSpreadUID(), masterA) << i;
            EXPECT_EQ(pages->GetPagePosition(page), c.sides[i]) << i;
            double l = 0, t = 0, r = 0, b = 0;
            EXPECT_TRUE(margins->GetMargins(&l, &t, &r, &b));
            // The rectangle only holds the four margins together for comparing and printing. It is
            // not an area on the page.
            EXPECT_EQ(PMRect(l, t, r, b), PMRect(10, 20, 30, 40)) << i;
            EXPECT_EQ(columns->GetColumnCount(1), 2);
            EXPECT_EQ(columns->GetGutter(1), 6);
            // A page's inner bounds start at 0, 0 wherever its spread lies, so they show just the
            // size asked for.
            EXPECT_EQ(g->GetInnerBounds(), PMRect(0, 0, 500, 700));
        }
        // Master A's pages hold a text frame inside their margins when asked.
        InterfacePtr<ISpreadPageList> masterPages(db, masterA);
        // The master has a full spread of pages even when the document's first spread has fewer:
        // with 4 pages at 2 per spread, the first spread has 1 page and the master 2.
        EXPECT_EQ(masterPages->GetNumPages(), c.perSpread);
        UIDList onMaster(db);
        masterPages->GetItemsOnPage(0, &onMaster, 0, 0, 0);
        ASSERT_EQ(onMaster.size(), c.textFrame ? 1u : 0u);
        if (c.textFrame) {
            InterfacePtr<IGeometry> frame(db, onMaster[0]);
            InterfacePtr<IGeometry> masterPage(db, masterPages->GetNthPageUID(0));
            const PMRect page = masterPage->GetPasteboardBounds();
            // The right and bottom margins are taken off the far sides. On a page of 500 by 700
            // the frame is therefore 460 wide and 640 high.
            EXPECT_EQ(frame->GetPasteboardBounds(),
                      PMRect(page.left + 10, page.top + 20, page.right - 30, page.bottom - 40));
            InterfacePtr<IHierarchy> h(db, onMaster[0]);
            // The text frame is not left empty: it already holds one child.
            EXPECT_EQ(h->GetChildCount(), 1);
        }
        // Nothing to undo, nothing to save; saved and reopened, it is the same.
        EXPECT_TRUE(UndoNames(db).empty());
        EXPECT_FALSE(db->IsModified());
        const std::string outline = DumpDocument(db);
        const std::filesystem::path file = Sandbox() / ("new" + std::to_string(n++) + ".vcd");
        ASSERT_EQ(SaveDocumentAs(db, file), kSuccess);
        ASSERT_EQ(CloseDocument(db), kSuccess);
        IDataBase* reopened = OpenDocument(file);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(DumpDocument(reopened), outline);
        // The document is closed at the end of each case, so the next one starts with none left
        // open.
        ASSERT_EQ(CloseDocument(reopened), kSuccess);
    }
}

TEST_F(NewDocumentTest, SetupsThatCannotBeMadeMakeNoDocument) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing. Each
        // changes only what its name says, leaving the other values at their defaults.
        void (*change)(NewDocumentSetup&);
    };
    const Case cases[] = {
        {"no pages", [](NewDocumentSetup& s) { s.pageCount = 0; }},
        {"past the limit", [](NewDocumentSetup& s) { s.pageCount = kMaxDocumentPages + 1; }},
        {"no pages per spread", [](NewDocumentSetup& s) { s.pagesPerSpread = 0; }},
        {"margins wider than the page", [](NewDocumentSetup& s) { s.marginLeft = s.marginRight = 400; }},
        {"a negative margin", [](NewDocumentSetup& s) { s.marginTop = -1; }},
        {"no columns", [](NewDocumentSetup& s) { s.columns = 0; }},
        {"a page without width", [](NewDocumentSetup& s) { s.pageWidth = 0; }},
    };
    for (const Case& c : cases) {
        // A fresh setup for each case keeps one case's bad value from being the cause of the next
        // refusal.
        NewDocumentSetup setup;
        c.change(setup);
        EXPECT_EQ(NewDocument("Bad", setup), nullptr) << c.what;
    }
}

TEST_F(NewDocumentTest, ItsSpreadsAreAnnouncedBeforeMasterAIsApplied) {
    // A local static is initialized once per process, so the step is added a single time even if
    // the test is run repeatedly.
    static const bool watching = (AddNewDocumentStep(&WatchNewDocument), true);
    ASSERT_TRUE(watching);
    NotificationRecorder heard;
    CommandRecorder commands;
    std::vector<std::vector<ClassID>> commandsWhenAnnounced;
    std::vector<std::size_t> spreadsAnnounced;
    // The callback runs in the middle of NewDocument. It copies the list of commands at that
    // moment, because the recorder goes on filling and the order could not be told afterwards.
    heard.OnHeard([&](const HeardChange& change) {
        if (change.change != kNewDocLayoutMessage) return;
        commandsWhenAnnounced.push_back(commands.Classes());
        const auto* changer = static_cast<const ICommand*>(change.changedBy);
        // Without a changer the size is recorded as 0, which fails the comparison with 3 below
        // instead of following a null pointer.
        spreadsAnnounced.push_back(changer != nullptr ? changer->GetItemList()->size() : 0);
    });
    NewDocumentSetup setup;
    setup.pageCount = 3;
    setup.pagesPerSpread = 1;
    // The pointer is set for this one call only. The recorder is a local variable, so the global
    // must not keep its address once the test has ended.
    gWatchNewDocuments = &heard;
    IDataBase* db = NewDocument("Order", setup);
    gWatchNewDocuments = nullptr;
    ASSERT_NE(db, nullptr);
    // One announcement, its changer holding the three spreads, before any command ran.
    ASSERT_EQ(spreadsAnnounced.size(), 1u);
    // Three pages at one per spread make three spreads.
    EXPECT_EQ(spreadsAnnounced[0], 3u);
    EXPECT_TRUE(commandsWhenAnnounced[0].empty());
    // Then master A applied to every page by one command nobody can undo.
    std::vector<const RecordedCommand*> applied;
    for (const RecordedCommand& c : commands.Commands())
        if (c.cls == kApplyMasterSpreadCmdBoss) applied.push_back(&c);
    // A single command must cover all pages. One command per page would give three entries here.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0]->depth, 0);
    // The undoability explains the empty undo list checked at the end: the command is recorded but
    // offers the user no step.
    EXPECT_EQ(applied[0]->undoability, ICommand::kAutoUndo);
    EXPECT_EQ(applied[0]->items.size(), 3u);
    EXPECT_TRUE(UndoNames(db).empty());
}

}  // namespace
