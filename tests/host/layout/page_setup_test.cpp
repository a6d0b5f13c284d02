// The page commands: page positions with and without shifting, facing pages and new spreads,
// bindings, sections, the page limit, deleting and moving pages with their items; each change
// undone, redone, saved and reopened against the document's outline.
#include "host/layout/page_setup.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

class PageSetupTest : public OutlineFixture {
protected:
    // A document with one layer, master A of two pages and `spreads` spreads of one page each
    // applying A, each page holding a frame; pages per spread as given.
    void Build(int32_t spreads, int32_t pagesPerSpread) {
        db_ = NewDocument("Pages");
        DocumentBuilder b(db_);
        InterfacePtr<IDocument> doc(db_, db_->GetRootUID());
        InterfacePtr<IPagesPerSpread> pps(doc->GetDocWorkSpace(), IPagesPerSpread::kIID);
        pps->SetPagesPerSpread(pagesPerSpread);
        b.AddLayer("Layer 1");
        master_ = b.AddMasterSpread("A", "Master", 2);
        for (int32_t i = 0; i < spreads; ++i) {
            const UID spread = b.AddSpread(1);
            b.ApplyMaster(b.Pages(spread)[0], master_);
        }
        for (int32_t i = 0; i < spreads; ++i) {
            const UID page = b.DocumentPage(i);
            InterfacePtr<ITransform> t(db_, page);
            const PMPoint o = t->GetInnerToParentMatrix().Transform(PMPoint(0, 0));
            frames_.push_back(b.AddFrame(b.SpreadLayer(Spread(i)), PMRect(o.x + 100, o.y + 100, o.x + 200, o.y + 200)));
        }
    }
    UID Spread(int32_t index) const {
        InterfacePtr<ISpreadList> list(db_, db_->GetRootUID());
        return list->GetNthSpreadUID(index);
    }
    int32_t SpreadCount() const {
        InterfacePtr<ISpreadList> list(db_, db_->GetRootUID());
        return list->GetSpreadCount();
    }
    std::vector<int32_t> PagesPerSpread() const {
        std::vector<int32_t> counts;
        for (int32_t i = 0; i < SpreadCount(); ++i) {
            InterfacePtr<ISpreadPageList> pages(db_, Spread(i));
            counts.push_back(pages->GetNumPages());
        }
        return counts;
    }
    std::vector<UID> DocumentPages() const {
        InterfacePtr<IPageList> list(db_, db_->GetRootUID());
        std::vector<UID> pages;
        for (int32_t i = 0; i < list->GetPageCount(); ++i) pages.push_back(list->GetNthPageUID(i));
        return pages;
    }
    // 0 left, 1 single, 2 right, per document page.
    std::vector<int32_t> Sides() const {
        InterfacePtr<IPageList> list(db_, db_->GetRootUID());
        std::vector<int32_t> sides;
        for (UID page : DocumentPages()) sides.push_back(list->GetPagePosition(page));
        return sides;
    }
    // The frame lies on the page (its centre inside the page's bounds, in spread coordinates)
    // and on the page's spread.
    bool OnPage(UID item, UID page) const {
        InterfacePtr<IGeometry> ig(db_, item);
        InterfacePtr<IGeometry> pg(db_, page);
        InterfacePtr<IHierarchy> ih(db_, item);
        InterfacePtr<IHierarchy> ph(db_, page);
        return ig && pg && ih->GetSpreadUID() == ph->GetSpreadUID() &&
               InnerBoundsIn(pg, kPasteboardCoordinates).Contains(InnerBoundsIn(ig, kPasteboardCoordinates).GetCenter());
    }

    std::string Dump() const { return DumpDocument(db_); }

    UID master_;
    std::vector<UID> frames_;
};

TEST_F(PageSetupTest, NewPagesTakeTheirPlaceWithAndWithoutShifting) {
    struct Case {
        int32_t position;
        bool shift;
        std::vector<int32_t> spreads;  // pages per spread afterwards
        int32_t newIndex;              // the new page among the document pages
    };
    const Case cases[] = {
        {0, false, {2, 1}, 0},
        {1, false, {2, 1}, 1},
        {-1, false, {2, 1}, 1},
        {0, true, {1, 1, 1}, 0},
        {1, true, {1, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " shift " << c.shift);
        Build(2, 1);
        const std::vector<UID> before = DocumentPages();
        const std::string outline = Dump();
        UIDList made;
        ASSERT_EQ(PageCmds::NewPages(UIDRef(db_, Spread(0)), 1, c.position, kInvalidUID, c.shift, &made), kSuccess);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(PagesPerSpread(), c.spreads);
        std::vector<UID> want = before;
        want.insert(want.begin() + c.newIndex, made[0]);
        EXPECT_EQ(DocumentPages(), want);
        // The new page applies its neighbour's master; every frame stays on its page.
        InterfacePtr<IAppliedMaster> applied(db_, made[0]);
        EXPECT_EQ(applied->GetMasterSpreadUID(), master_);
        EXPECT_TRUE(OnPage(frames_[0], before[0]));
        EXPECT_TRUE(OnPage(frames_[1], before[1]));
        EXPECT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(Dump(), outline);
        ASSERT_EQ(CloseDocument(db_), kSuccess);
    }
}

// The page commands place again only the spreads from the first they change (and the master
// spreads after them); the document ends as a placement of every spread leaves it.
TEST_F(PageSetupTest, PageCommandsPlaceTheSpreadsAsAFullArrangementWould) {
    struct Case {
        const char* name;
        int32_t pagesPerSpread;
        std::function<ErrorCode()> change;
    };
    const Case cases[] = {
        {"a spread at the end", 1, [&] { return PageCmds::NewSpread(db_, -1, 1, -1, nullptr); }},
        {"a spread in the middle", 1, [&] { return PageCmds::NewSpread(db_, 1, 2, -1, nullptr); }},
        {"facing: a spread in the middle", 2, [&] { return PageCmds::NewSpread(db_, 1, 1, -1, nullptr); }},
        {"a page shifting the rest", 1,
         [&] { return PageCmds::NewPages(UIDRef(db_, Spread(1)), 2, 0, master_, true); }},
        {"facing: a page shifting the rest", 2,
         [&] { return PageCmds::NewPages(UIDRef(db_, Spread(0)), 1, 0, master_, true); }},
        {"a page at the end of the last spread", 1,
         [&] { return PageCmds::NewPages(UIDRef(db_, Spread(2)), 1, -1, master_, false); }},
        {"pages deleted", 1, [&] { return PageCmds::DeletePages(UIDList(UIDRef(db_, DocumentPages()[1]))); }},
        {"facing: a page deleted", 2, [&] { return PageCmds::DeletePages(UIDList(UIDRef(db_, DocumentPages()[0]))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames_.clear();
        Build(3, c.pagesPerSpread);
        const std::vector<UID> pages = DocumentPages();
        ASSERT_EQ(c.change(), kSuccess);
        const std::string placed = Dump();
        ArrangeSpreads(db_);
        EXPECT_EQ(Dump(), placed);
        // Every frame left stays on its page.
        for (std::size_t i = 0; i < frames_.size(); ++i)
            if (db_->IsValidUID(frames_[i])) {
                EXPECT_TRUE(OnPage(frames_[i], pages[i])) << i;
            }
        ASSERT_EQ(CloseDocument(db_), kSuccess);
    }
}

TEST_F(PageSetupTest, AShiftedPageIsUndoneRedoneSavedAndReopened) {
    Build(2, 1);
    const std::string before = Dump();
    ASSERT_EQ(PageCmds::NewPages(UIDRef(db_, Spread(1)), 2, 0, master_, true), kSuccess);
    EXPECT_EQ(PagesPerSpread(), (std::vector<int32_t>{1, 1, 1, 1}));
    ExpectUndoRedoSaveReopen(before, Dump(), "shifted.vcd");
}

TEST_F(PageSetupTest, FacingPagesSitBesideTheSpineAndNewSpreadsFollow) {
    Build(1, 2);
    // The first page alone is a right page.
    EXPECT_EQ(Sides(), (std::vector<int32_t>{2}));
    // Pages added with shifting fill spreads of two: left, right.
    ASSERT_EQ(PageCmds::NewPages(UIDRef(db_, Spread(0)), 3, -1, master_, true), kSuccess);
    EXPECT_EQ(PagesPerSpread(), (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(Sides(), (std::vector<int32_t>{2, 0, 2, 0}));
    // A page shows its master's first page on the left, its last on the right.
    InterfacePtr<IAppliedMaster> left(db_, DocumentPages()[1]);
    InterfacePtr<IAppliedMaster> right(db_, DocumentPages()[2]);
    EXPECT_EQ(left->GetMasterPageIndex(0), 0);
    EXPECT_EQ(right->GetMasterPageIndex(0), 1);
    EXPECT_TRUE(OnPage(frames_[0], DocumentPages()[0]));

    // A new empty spread at the end, then a page in it; then a binding that puts no page left.
    const std::string before = Dump();
    UIDList spreads;
    ASSERT_EQ(PageCmds::NewSpread(db_, -1, 0, -1, &spreads), kSuccess);
    ASSERT_EQ(spreads.size(), 1u);
    EXPECT_EQ(PagesPerSpread(), (std::vector<int32_t>{1, 2, 1, 0}));
    ASSERT_EQ(PageCmds::NewPages(spreads.GetRef(0), 1, 0, master_, false), kSuccess);
    EXPECT_EQ(Sides(), (std::vector<int32_t>{2, 0, 2, 0, 2}));
    const std::string beforeBinding = Dump();
    ASSERT_EQ(PageCmds::SetBinding(UIDList(UIDRef(db_, Spread(1))), 0), kSuccess);
    EXPECT_EQ(Sides(), (std::vector<int32_t>{2, 2, 2, 0, 2}));
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
    ASSERT_EQ(Redo(db_), kSuccess);
    ASSERT_EQ(Redo(db_), kSuccess);
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Sides(), (std::vector<int32_t>{2, 2, 2, 0, 2}));
    ExpectUndoRedoSaveReopen(beforeBinding, Dump(), "facing.vcd");
}

TEST_F(PageSetupTest, SectionsNumberThePages) {
    Build(4, 1);
    const std::vector<UID> pages = DocumentPages();
    const std::string before = Dump();
    ASSERT_EQ(PageCmds::SetSection(UIDRef(db_, pages[2]), 10), kSuccess);
    InterfacePtr<ISectionList> sections(db_, db_->GetRootUID());
    InterfacePtr<IPageList> list(db_, db_->GetRootUID());
    EXPECT_EQ(sections->GetSectionCount(), 2);
    struct Row {
        int32_t section, number;
        const char* text;
    };
    const Row rows[] = {{0, 0, "1"}, {0, 1, "2"}, {1, 9, "10"}, {1, 10, "11"}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        PMString text;
        list->GetPageNumberText(pages[i], &text);
        EXPECT_EQ(list->GetSectionIndex(pages[i], 0), rows[i].section) << i;
        EXPECT_EQ(sections->GetPositionNumber(pages[i], 1), rows[i].number) << i;
        EXPECT_EQ(text.GetUTF8String(), rows[i].text) << i;
    }
    EXPECT_EQ(sections->GetSectionFirstPage(1), pages[2]);
    EXPECT_EQ(sections->GetSectionPageCount(0, 0), 2);
    EXPECT_EQ(sections->GetSectionPageCount(1, 0), 2);
    EXPECT_EQ(sections->GetDocumentPageIndex(pages[3], 1), 3);
    EXPECT_EQ(sections->GetPositionNumber(frames_[0], 1), -1);
    // A start number of 0 or a page of no document are refused; a section's first page deleted
    // takes its section along.
    EXPECT_EQ(Taken(PageCmds::SetSection(UIDRef(db_, frames_[0]), 3)), kFailure);
    EXPECT_EQ(Taken(PageCmds::SetSection(UIDRef(db_, pages[1]), -1)), kFailure);
    ExpectUndoRedoSaveReopen(before, Dump(), "sections.vcd");
    InterfacePtr<ISectionList> reopened(db_, db_->GetRootUID());
    EXPECT_EQ(reopened->GetSectionCount(), 2);
    EXPECT_EQ(reopened->GetSectionStart(1), 10);
    const std::string withSection = Dump();
    ASSERT_EQ(PageCmds::DeletePages(UIDList(UIDRef(db_, pages[2]))), kSuccess);
    EXPECT_EQ(reopened->GetSectionCount(), 1);
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(reopened->GetSectionCount(), 2);
    EXPECT_EQ(Dump(), withSection);
}

TEST_F(PageSetupTest, ADocumentHoldsAtMostTheLimitOfPages) {
    Build(2, 1);
    const std::string before = Dump();
    EXPECT_EQ(Taken(PageCmds::NewPages(UIDRef(db_, Spread(1)), kMaxDocumentPages - 1, -1, kInvalidUID, false)),
              kFailure);
    EXPECT_EQ(Taken(PageCmds::NewSpread(db_, -1, kMaxDocumentPages - 1)), kFailure);
    EXPECT_EQ(Dump(), before);
    // The outline of ten thousand pages is not compared: counts say enough.
    ASSERT_EQ(PageCmds::NewPages(UIDRef(db_, Spread(1)), kMaxDocumentPages - 2, -1, kInvalidUID, false), kSuccess);
    EXPECT_EQ(DocumentPages().size(), static_cast<std::size_t>(kMaxDocumentPages));
    EXPECT_EQ(Taken(PageCmds::NewPages(UIDRef(db_, Spread(0)), 1, -1, kInvalidUID, false)), kFailure);
    EXPECT_EQ(Taken(PageCmds::NewSpread(db_, -1, 1)), kFailure);
    EXPECT_EQ(DocumentPages().size(), static_cast<std::size_t>(kMaxDocumentPages));
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Dump(), before);
}

TEST_F(PageSetupTest, DeletedPagesTakeTheirItemsAndEmptySpreads) {
    Build(3, 1);
    const std::vector<UID> pages = DocumentPages();
    const std::string before = Dump();
    ASSERT_EQ(PageCmds::DeletePages(UIDList(UIDRef(db_, pages[1]))), kSuccess);
    EXPECT_FALSE(db_->IsValidUID(pages[1]));
    EXPECT_FALSE(db_->IsValidUID(frames_[1]));
    EXPECT_EQ(SpreadCount(), 2);
    EXPECT_TRUE(OnPage(frames_[2], pages[2]));
    ExpectUndoRedoSaveReopen(before, Dump(), "deleted.vcd");
    // Every page at once cannot go, nor a UID that is no page.
    const std::string kept = Dump();
    UIDList all(db_);
    for (UID page : DocumentPages()) all.push_back(page);
    EXPECT_EQ(Taken(PageCmds::DeletePages(all)), kFailure);
    UIDList notPages(db_);
    notPages.push_back(frames_[0]);
    EXPECT_EQ(Taken(PageCmds::DeletePages(notPages)), kFailure);
    EXPECT_EQ(Dump(), kept);
}

TEST_F(PageSetupTest, MovedPagesTakeTheirItemsPlainAndWrapped) {
    for (bool wrapped : {false, true}) {
        SCOPED_TRACE(wrapped ? "wrapped" : "plain");
        Build(3, 1);
        const std::vector<UID> pages = DocumentPages();
        const std::string before = Dump();
        ASSERT_EQ(PageCmds::MovePages(UIDList(UIDRef(db_, pages[2])), UIDRef(db_, Spread(0)), 0, wrapped), kSuccess);
        EXPECT_EQ(DocumentPages(), (std::vector<UID>{pages[2], pages[0], pages[1]}));
        EXPECT_EQ(PagesPerSpread(), (std::vector<int32_t>{2, 1}));
        for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(OnPage(frames_[i], pages[i])) << i;
        ExpectUndoRedoSaveReopen(before, Dump(), "moved.vcd");
        ASSERT_EQ(CloseDocument(db_), kSuccess);
    }
}

}  // namespace
