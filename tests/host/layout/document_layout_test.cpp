// The layout structure of the pages-and-masters document: the lists of the document, pages
// and their names, sides and masters, layers, master spreads, spread page lists, where
// spreads stand, the page that owns an item, and the front document.
#include "host/layout/document_layout.h"

#include <gtest/gtest.h>

#include "host/core/session.h"
#include "host/layout/page_item.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

// The expected indexes and coordinates below rest on the fixture's document: page 1 alone on the
// first spread, pages 2 and 3 side by side on the second, and the master spreads A and B with two
// pages and one. A change to that document moves many of these numbers.
class DocumentLayoutTest : public LayoutFixture {};

TEST_F(DocumentLayoutTest, SpreadAndMasterSpreadLists) {
    InterfacePtr<ISpreadList> spreads(db_, Root());
    InterfacePtr<IMasterSpreadList> masters(db_, Root());
    ASSERT_TRUE(spreads && masters);
    EXPECT_EQ(spreads->GetSpreadCount(), 2);
    EXPECT_EQ(masters->GetMasterSpreadCount(), 2);
    const struct {
        int32_t index;
        UID spread, master;
    } byIndex[] = {{-1, kInvalidUID, kInvalidUID}, {0, f_.spread1, f_.masterA}, {1, f_.spread2, f_.masterB},
                   {2, kInvalidUID, kInvalidUID}};
    // The indexes just before the first and just after the last entry give kInvalidUID from both
    // lists.
    for (const auto& c : byIndex) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(spreads->GetNthSpreadUID(c.index), c.spread);
        EXPECT_EQ(masters->GetNthMasterSpreadUID(c.index), c.master);
    }
    // The lists are kept apart: a master spread is not found among the document spreads, nor the
    // other way round. A page or kInvalidUID is in neither and gives -1.
    const struct {
        UID uid;
        int32_t spreadIndex, masterIndex;
    } byUID[] = {{f_.spread1, 0, -1}, {f_.spread2, 1, -1}, {f_.masterA, -1, 0},
                 {f_.masterB, -1, 1}, {f_.page1, -1, -1}, {kInvalidUID, -1, -1}};
    for (const auto& c : byUID) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(spreads->GetSpreadIndex(c.uid), c.spreadIndex);
        EXPECT_EQ(masters->GetMasterSpreadIndex(c.uid), c.masterIndex);
    }
}

TEST_F(DocumentLayoutTest, PageListNamesNumbersAndSides) {
    InterfacePtr<IPageList> pages(db_, Root());
    InterfacePtr<ISectionList> index(db_, Root());
    ASSERT_TRUE(pages && index);
    EXPECT_EQ(pages->GetPageCount(), 3);
    EXPECT_EQ(pages->GetNthPageUID(0), f_.page1);
    EXPECT_EQ(pages->GetNthPageUID(2), f_.page3);
    EXPECT_EQ(pages->GetNthPageUID(3), kInvalidUID);
    EXPECT_EQ(pages->GetNthPageUID(-1), kInvalidUID);
    // Name and number text get different values so that a mix-up of the two would show. Pages 1
    // and 2 keep their plain numbers.
    DocumentBuilder(db_).SetPageNames(f_.page3, "iii", "3a");
    const struct {
        UID page;
        int32_t index;
        const char* name;
        const char* number;
        // 0 is a left page, 1 a single one, 2 a right one, and -1 means that the object is no
        // page.
        int32_t side;
    } cases[] = {
        {f_.page1, 0, "1", "1", 1},       {f_.page2, 1, "2", "2", 0},      {f_.page3, 2, "iii", "3a", 2},
        {f_.masterAPage1, -1, "A1", "", 0}, {f_.masterAPage2, -1, "A2", "", 2}, {f_.masterBPage, -1, "B1", "", 1},
        {f_.spread1, -1, "", "", -1},     {f_.unassignedFrame, -1, "", "", -1}, {UID(9999), -1, "", "", -1},
    };
    // Master pages have a side and a name made of the master's prefix and their place in it, such
    // as "A2", but no document index and no number text. Objects that are not pages, and a UID
    // that does not exist, give empty texts and -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(pages->GetPageIndex(c.page, 1), c.index);
        EXPECT_EQ(index->GetDocumentPageIndex(c.page, 1), c.index);
        // The strings start with junk so that a getter which left its output alone would be
        // caught, above all where the expected text is empty.
        PMString name("junk"), number("junk");
        pages->GetPageName(c.page, &name, 0, 0, 0, 0, 1);
        pages->GetPageNumberText(c.page, &number);
        EXPECT_EQ(name.GetUTF8String(), c.name);
        EXPECT_FALSE(name.IsTranslatable());
        EXPECT_EQ(number.GetUTF8String(), c.number);
        EXPECT_EQ(pages->GetPagePosition(c.page), c.side);
    }
}

TEST_F(DocumentLayoutTest, ASpreadOfThreePagesHasASinglePageInTheMiddle) {
    DocumentBuilder b(db_);
    // The new spread follows the last document spread, so its pages get the indexes 3, 4 and 5.
    const UID spread = b.AddSpread(3, 300, 400);
    const std::vector<UID> pages = b.Pages(spread);
    InterfacePtr<IPageList> list(db_, Root());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(list->GetPagePosition(pages[0]), 0);
    EXPECT_EQ(list->GetPagePosition(pages[1]), 1);
    EXPECT_EQ(list->GetPagePosition(pages[2]), 2);
    // Three pages from before plus the three new ones; master pages are not counted.
    EXPECT_EQ(list->GetPageCount(), 6);
    EXPECT_EQ(list->GetPageIndex(pages[1], 1), 4);
}

TEST_F(DocumentLayoutTest, LayersAndTheirPartsOfEachSpread) {
    InterfacePtr<ILayerList> layers(db_, Root());
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->GetLayerCount(), 2);
    EXPECT_EQ(layers->GetNthLayerUID(0), f_.layer1);
    EXPECT_EQ(layers->GetNthLayerUID(1), f_.back);
    EXPECT_EQ(layers->GetNthLayerUID(2), kInvalidUID);
    EXPECT_EQ(Get<IDocumentLayer>(f_.layer1)->GetName().GetUTF8String(), "Layer 1");
    EXPECT_EQ(Get<IDocumentLayer>(f_.back)->GetName().GetUTF8String(), "Back");

    const struct {
        UID item;
        // The document-wide layer behind the item's spread layer, or kInvalidUID where the spread
        // layer belongs to none.
        UID documentLayer;
        bool locked, visible;
    } cases[] = {
        {f_.unassignedFrame, f_.layer1, false, true},
        {f_.groupFrames[2], f_.layer1, false, true},
        {f_.image, f_.layer1, false, true},
        {f_.backFrame, f_.back, true, false},
        {f_.masterBFrame, f_.layer1, false, true},
        {f_.page2, kInvalidUID, false, true},  // pages lie in the page layer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Goes from the item to the spread layer it lies in. This works at any depth: a frame
        // inside a group or an image inside a frame finds the spread layer, not its direct parent.
        InterfacePtr<ISpreadLayer> part(db_, Get<IHierarchy>(c.item)->GetLayerUID());
        ASSERT_TRUE(part);
        EXPECT_EQ(part->GetDocLayerUID(), c.documentLayer);
        EXPECT_EQ(part->IsLocked(), c.locked);
        EXPECT_EQ(part->IsVisible(), c.visible);
    }
    // A spread's parts follow the document layer.
    DocumentBuilder(db_).SetLayerState(f_.back, true, false);
    InterfacePtr<ISpreadLayer> back(db_, Get<IHierarchy>(f_.backFrame)->GetLayerUID());
    EXPECT_FALSE(back->IsLocked());
    EXPECT_TRUE(back->IsVisible());
}

TEST_F(DocumentLayoutTest, ALayerAddedLaterGetsAPartOfEverySpread) {
    DocumentBuilder b(db_);
    const UID front = b.AddLayer("Front");
    // Master spreads get their part as well, not only document spreads.
    for (UID spread : {f_.spread1, f_.spread2, f_.masterA, f_.masterB}) {
        SCOPED_TRACE(spread);
        InterfacePtr<IHierarchy> h(db_, spread);
        // One layer for the pages, one each for "Layer 1" and "Back", and the new one, which comes
        // last at index 3.
        ASSERT_EQ(h->GetChildCount(), 4);
        InterfacePtr<ISpreadLayer> last(db_, h->GetChildUID(3));
        EXPECT_EQ(last->GetDocLayerUID(), front);
        EXPECT_EQ(b.SpreadLayer(spread, front), h->GetChildUID(3));
    }
}

TEST_F(DocumentLayoutTest, MasterSpreadNames) {
    InterfacePtr<IMasterSpread> a(db_, f_.masterA);
    ASSERT_TRUE(a);
    // The full name is prefix, hyphen and base name. With an empty prefix the hyphen goes too, as
    // "Plain" shows below.
    EXPECT_EQ(a->GetName().GetUTF8String(), "A-Master");
    EXPECT_EQ(a->GetBaseName().GetUTF8String(), "Master");
    EXPECT_EQ(a->GetPrefix().GetUTF8String(), "A");
    const UID plain = DocumentBuilder(db_).AddMasterSpread("", "Plain", 1);
    EXPECT_EQ(Get<IMasterSpread>(plain)->GetName().GetUTF8String(), "Plain");
    // A document spread has no such interface, so the pointer is null. Code can tell the two kinds
    // of spread apart this way.
    EXPECT_FALSE(Get<IMasterSpread>(f_.spread1));
}

TEST_F(DocumentLayoutTest, SpreadPageListsAndTheItemsOnAPage) {
    const struct {
        UID spread;
        std::vector<UID> pages;
    } cases[] = {{f_.spread1, {f_.page1}},
                 {f_.spread2, {f_.page2, f_.page3}},
                 {f_.masterA, {f_.masterAPage1, f_.masterAPage2}},
                 {f_.masterB, {f_.masterBPage}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spread);
        InterfacePtr<ISpreadPageList> list(db_, c.spread);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->GetNumPages(), static_cast<int32_t>(c.pages.size()));
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            EXPECT_EQ(list->GetNthPageUID(static_cast<int32_t>(i)), c.pages[i]);
            EXPECT_EQ(list->GetNthPageRef(static_cast<int32_t>(i)), Ref(c.pages[i]));
        }
        // Positions outside the list give an invalid UID or an empty reference, both past the end
        // and below zero.
        EXPECT_EQ(list->GetNthPageUID(list->GetNumPages()), kInvalidUID);
        EXPECT_EQ(list->GetNthPageRef(-1), UIDRef());
    }
    // Fills a new list on each call, so results cannot pile up, and copies it to a vector that can
    // be compared. The index is the page's place within its spread, not in the document.
    auto onPage = [&](UID spread, int32_t index) {
        UIDList items(db_);
        InterfacePtr<ISpreadPageList>(db_, spread)->GetItemsOnPage(index, &items, 0, 0, 0);
        return std::vector<UID>(items.begin(), items.end());
    };
    EXPECT_EQ(onPage(f_.masterA, 0), (std::vector<UID>{f_.masterAFrame1, f_.masterAFrame2}));
    EXPECT_TRUE(onPage(f_.masterA, 1).empty());
    EXPECT_EQ(onPage(f_.masterB, 0), std::vector<UID>{f_.masterBFrame});
    // Top-level items only, by their centre; the pasteboard frame is on no page.
    EXPECT_EQ(onPage(f_.spread1, 0), (std::vector<UID>{f_.groupOfThree, f_.unassignedFrame}));
    // Index 1 on the second spread is page 3. The image is not listed, only the frame that holds
    // it.
    EXPECT_EQ(onPage(f_.spread2, 1), (std::vector<UID>{f_.emptyGraphicFrame, f_.imageFrame, f_.backFrame}));
    // A page index the spread does not have leaves the list empty.
    EXPECT_TRUE(onPage(f_.spread1, 5).empty());
}

TEST_F(DocumentLayoutTest, AppliedMastersAndOverrides) {
    // The master page is an index within the master spread: page 2 is a left page and takes page 0
    // of master A, page 3 is a right page and takes page 1. A master page can have a master of its
    // own, as the one of B does. Without a master the values are kInvalidUID and -1.
    const struct {
        UID page;
        UID master;
        int32_t masterPage;
    } cases[] = {
        {f_.page1, f_.masterB, 0},        {f_.page2, f_.masterA, 0},        {f_.page3, f_.masterA, 1},
        {f_.masterBPage, f_.masterA, 0},  {f_.masterAPage1, kInvalidUID, -1}, {f_.masterAPage2, kInvalidUID, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        InterfacePtr<IAppliedMaster> applied(db_, c.page);
        ASSERT_TRUE(applied);
        EXPECT_EQ(applied->GetMasterSpreadUID(), c.master);
        EXPECT_EQ(applied->HasMaster(), c.master != kInvalidUID);
        EXPECT_EQ(applied->GetMasterPageIndex(0), c.masterPage);
    }
    InterfacePtr<IMasterOverrideList> page2(db_, f_.page2);
    // The result is an index into the page's own list, usable with GetNthOverrideItem, or -1 if
    // the page does not override that master item.
    EXPECT_EQ(page2->FindOverride(f_.masterAFrame1, 0), 0);
    EXPECT_EQ(page2->GetNthOverrideItem(0), f_.overrideFrame);
    EXPECT_EQ(page2->FindOverride(f_.masterAFrame2, 0), -1);
    // Page 3 uses the same master spread, but overrides are kept for each page, so the one on page
    // 2 is not found here.
    EXPECT_EQ(Get<IMasterOverrideList>(f_.page3)->FindOverride(f_.masterAFrame1, 0), -1);
    // The override stands where the master item shows on the page.
    const PMRect master = Bounds(f_.masterAFrame1, kPasteboardCoordinates);
    const PMRect local = Bounds(f_.overrideFrame, kPasteboardCoordinates);
    const PMRect masterPage = Bounds(f_.masterAPage1, kPasteboardCoordinates);
    const PMRect page = Bounds(f_.page2, kPasteboardCoordinates);
    // The item keeps its distance from the corner of its page. Master A's first page starts at
    // (-612, 1944) and page 2 at (-612, 972), so the override stands 972 higher with the same left
    // edge.
    EXPECT_EQ(local, PMRect(master.left - masterPage.left + page.left, master.top - masterPage.top + page.top,
                            master.right - masterPage.left + page.left, master.bottom - masterPage.top + page.top));
}

TEST_F(DocumentLayoutTest, SpreadsStandOneBelowAnotherAndTheirBoundsGrowThePages) {
    // Rows centred on x = 0, the first at y = 0; bounds 36 pt apart.
    const struct {
        UID object;
        PMRect bounds;
    } cases[] = {
        {f_.spread1, {-378, -72, 378, 864}},     {f_.page1, {-306, 0, 306, 792}},
        {f_.spread2, {-684, 900, 684, 1836}},    {f_.page2, {-612, 972, 0, 1764}},
        {f_.page3, {0, 972, 612, 1764}},         {f_.masterA, {-684, 1872, 684, 2808}},
        {f_.masterAPage2, {0, 1944, 612, 2736}}, {f_.masterB, {-378, 2844, 378, 3780}},
    };
    // A spread's bounds reach 72 beyond its pages on every side. Page 1 ends at 792, so spread 1
    // ends at 864; with the gap of 36, spread 2 starts at 900 and its pages at 972. They end at
    // 1764 and the spread at 1836, which puts master A at 1872. Master spreads continue the same
    // column below the document spreads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        InterfacePtr<IGeometry> g(db_, c.object);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->GetPasteboardBounds(), c.bounds) << g->GetPasteboardBounds();
        // For these objects spread coordinates and pasteboard coordinates give the same numbers.
        EXPECT_EQ(Bounds(c.object, kSpreadCoordinates), c.bounds);
    }
    // A page has its own origin at its top left corner, while the spread below keeps its
    // pasteboard numbers as inner bounds.
    EXPECT_EQ(Get<IGeometry>(f_.page1)->GetInnerBounds(), PMRect(0, 0, 612, 792));
    EXPECT_EQ(Get<IGeometry>(f_.spread2)->GetInnerBounds(), PMRect(-684, 900, 684, 1836));
}

TEST_F(DocumentLayoutTest, ASpreadAddedLaterPushesTheMastersDownWithTheirItems) {
    // Taken before the spread is added, since the checks compare against where the master stood.
    const PMRect frame = Bounds(f_.masterBFrame, kPasteboardCoordinates);
    const PMRect page = Bounds(f_.masterBPage, kPasteboardCoordinates);
    const UID spread = DocumentBuilder(db_).AddSpread(1, 612, 400);
    // Takes the place where master A stood, at 1872. The height is 400 plus two margins of 72,
    // which is 544, so it ends at 2416.
    EXPECT_EQ(Get<IGeometry>(spread)->GetPasteboardBounds(), PMRect(-378, 1872, 378, 2416));
    // Spread 3 is 544 pt high with its margins, plus the gap.
    const double down = 544 + 36;
    // Master A now starts at 2416 + 36 = 2452, which is 580 lower than before, and master B and
    // its frame move by the same 580.
    EXPECT_EQ(Bounds(f_.masterBPage, kPasteboardCoordinates), PMRect(page.left, page.top + down, page.right, page.bottom + down));
    EXPECT_EQ(Bounds(f_.masterBFrame, kPasteboardCoordinates),
              PMRect(frame.left, frame.top + down, frame.right, frame.bottom + down));
    // Document spreads before it stay.
    EXPECT_EQ(Get<IGeometry>(f_.spread2)->GetPasteboardBounds(), PMRect(-684, 900, 684, 1836));
}

TEST_F(DocumentLayoutTest, ThePageThatOwnsAnItemIsTheOneUnderItsCentre) {
    DocumentBuilder b(db_);
    const UID layer2 = b.SpreadLayer(f_.spread2);
    // Across the fold between pages 2 and 3, more on page 3.
    const UID straddling = b.AddFrame(layer2, PMRect(-100, 1000, 200, 1100));
    // Its centre is at x = 0, exactly on the edge that both pages share; the tie goes to the left
    // page. The frame above has its centre at x = 50 and so belongs to page 3.
    const UID onFold = b.AddFrame(layer2, PMRect(-100, 1000, 100, 1100));
    // An item whose centre is on no page is owned by its spread, as the pasteboard frame is. Items
    // inside groups and frames find a page too, and a page owns itself.
    const struct {
        UID item;
        UID owner;
    } cases[] = {
        {f_.groupOfThree, f_.page1},   {f_.groupFrames[1], f_.page1}, {f_.pasteboardFrame, f_.spread1},
        {f_.image, f_.page3},          {f_.columnItems[0], f_.page2}, {f_.masterAFrame2, f_.masterAPage1},
        {f_.masterBFrame, f_.masterBPage}, {straddling, f_.page3},   {onFold, f_.page2},
        {f_.page3, f_.page3},
    };
    auto utils = Utils<ILayoutUtils>();
    ASSERT_TRUE(utils);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(utils->GetOwnerPageUID(Get<IHierarchy>(c.item), 0), c.owner);
    }
    // No item at all is allowed and gives kInvalidUID.
    EXPECT_EQ(utils->GetOwnerPageUID(nullptr, 0), kInvalidUID);
    // An item made outside any spread belongs to none.
    const UIDRef loose = CreateSplineItem(db_);
    EXPECT_EQ(utils->GetOwnerPageUID(InterfacePtr<IHierarchy>(loose), 0), kInvalidUID);
    EXPECT_EQ(utils->GetMaxLayoutWidth(), 15552);
    EXPECT_EQ(utils->GetMaxLayoutHeight(), 15552);
}

TEST_F(DocumentLayoutTest, TheFrontDocumentIsTheNewestUnlessOneIsSet) {
    auto utils = Utils<IFrontDocumentUtils>();
    ASSERT_TRUE(utils);
    // Asks anew on each call, so every check sees the state at that moment. With no document open
    // the result is null.
    auto front = [&] {
        InterfacePtr<IDocument> doc(utils->QueryFrontDocument());
        return ::GetDataBase(doc);
    };
    EXPECT_EQ(front(), db_);
    IDataBase* second = NewDocument("Second");
    EXPECT_EQ(front(), second);
    // A document that was set goes before a newer one.
    utils->SetFrontDocument(InterfacePtr<IDocument>(db_, Root()));
    EXPECT_EQ(front(), db_);
    // Closing the document that was set also ends its claim, and the newest one still open is in
    // front again.
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    EXPECT_EQ(front(), second);
    ASSERT_EQ(CloseDocument(second), kSuccess);
    EXPECT_EQ(front(), nullptr);
    // Leaves no document set when the test ends.
    utils->SetFrontDocument(nullptr);
}

}  // namespace
