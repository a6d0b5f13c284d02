// Page-item iterators on the pages-and-masters document: children of items, the items of
// every spread and master spread with and without the master items their pages show, masters
// based on masters and in a circle, overrides, lists, anchored items, and the document
// wrappers the walks hold.
#include "framework/document/page_item_iterators.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/framework/document/document_fixture.h"

namespace {

std::vector<UID> Walk(IZuPageItemIterator* iterator) {
    std::vector<UID> uids;
    for (ZuPageItem* item = iterator->First(); item != nullptr; item = iterator->Next()) uids.push_back(item->GetUID());
    return uids;
}

std::vector<UID> UIDs(const UIDList& list) { return std::vector<UID>(list.begin(), list.end()); }

class PageItemIteratorsTest : public DocumentFixture {};

TEST_F(PageItemIteratorsTest, ChildrenInHierarchyOrderAndFromTheStartAgain) {
    std::unique_ptr<K2ChildItemIterator> children = Item(f_.groupOfThree).CreateChildIterator();
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(Walk(children.get()), f_.groupFrames);
    EXPECT_EQ(children->Next(), nullptr) << "the end stays the end";
    ZuPageItem* first = children->First();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetUID(), f_.groupFrames[0]);
    EXPECT_EQ(first->GetDocument(), doc_.get());
    EXPECT_EQ(children->GetDocument(), doc_.get());
    EXPECT_EQ(children->Next(), first) << "one element, overwritten at each step";

    std::unique_ptr<K2ChildItemIterator> none = Item(f_.unassignedFrame).CreateChildIterator();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->First(), nullptr);
    EXPECT_EQ(Item(f_.layer1).CreateChildIterator(), nullptr) << "no hierarchy";
    EXPECT_EQ(Item(kInvalidUID).CreateChildIterator(), nullptr);
}

// Frames come once with what they hold; a plain group's members come one by one. With master
// items, each page adds what it shows: page 1 shows B's frame, then (B being based on A) A's
// left page, the last first; page 2 shows A's left page without the header it overrides;
// page 3 shows A's right page, which is empty.
TEST_F(PageItemIteratorsTest, SpreadItemsWithAndWithoutMasterItems) {
    const std::vector<UID>& g = f_.groupFrames;
    const struct {
        int32_t spread;
        bool masters;
        std::vector<UID> items;
    } cases[] = {
        {0, false, {g[0], g[1], g[2], f_.unassignedFrame, f_.pasteboardFrame}},
        {0, true,
         {g[0], g[1], g[2], f_.unassignedFrame, f_.pasteboardFrame, f_.masterBFrame, f_.masterAFrame2,
          f_.masterAFrame1}},
        {1, false, {f_.overrideFrame, f_.textHolder, f_.emptyGraphicFrame, f_.imageFrame, f_.backFrame}},
        {1, true,
         {f_.overrideFrame, f_.textHolder, f_.emptyGraphicFrame, f_.imageFrame, f_.backFrame, f_.masterAFrame2}},
        {2, false, {f_.masterAFrame1, f_.masterAFrame2}},
        {2, true, {f_.masterAFrame1, f_.masterAFrame2}},
        {3, false, {f_.masterBFrame}},
        {3, true, {f_.masterBFrame, f_.masterAFrame2, f_.masterAFrame1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "spread " << c.spread << (c.masters ? " with" : " without") << " masters");
        std::unique_ptr<K2PageItemListIterator> items = doc_->CreateSpreadItemIterator(c.spread, c.masters);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(Walk(items.get()), c.items);
        EXPECT_EQ(Walk(items.get()), c.items) << "First restarts";
    }
    for (int32_t spread : {-1, 4}) EXPECT_EQ(doc_->CreateSpreadItemIterator(spread, true), nullptr) << spread;
}

TEST_F(PageItemIteratorsTest, ASpreadWithoutItemsYieldsNothing) {
    DocumentBuilder(db_).AddSpread(2);
    std::unique_ptr<K2PageItemListIterator> items = doc_->CreateSpreadItemIterator(2, false);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->First(), nullptr);
    // Its pages apply no master: nothing with master items either.
    items = doc_->CreateSpreadItemIterator(2, true);
    EXPECT_EQ(items->First(), nullptr);
}

TEST_F(PageItemIteratorsTest, ShownMasterItemsThroughBasedOnMasters) {
    const struct {
        const char* what;
        UID page;
        std::vector<UID> shown;
    } cases[] = {
        {"page 1: B, then A's left page", f_.page1, {f_.masterBFrame, f_.masterAFrame2, f_.masterAFrame1}},
        {"page 2: A's left page, the header overridden", f_.page2, {f_.masterAFrame2}},
        {"page 3: A's empty right page", f_.page3, {}},
        {"B's page shows A's left page", f_.masterBPage, {f_.masterAFrame2, f_.masterAFrame1}},
        {"A's pages apply no master", f_.masterAPage1, {}},
        {"no page", f_.unassignedFrame, {}},
        {"no object", kInvalidUID, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UIDList shown = GetShownMasterPageItems(db_, c.page);
        EXPECT_EQ(shown.GetDataBase(), db_);
        EXPECT_EQ(UIDs(shown), c.shown);
    }
}

// Masters based on each other in a circle: the walk ends at the first master met again.
TEST_F(PageItemIteratorsTest, ShownMasterItemsStopAtAMasterMetBefore) {
    DocumentBuilder b(db_);
    b.BaseMasterOn(f_.masterA, f_.masterB);  // B is based on A already
    EXPECT_EQ(UIDs(GetShownMasterPageItems(db_, f_.page1)),
              (std::vector<UID>{f_.masterBFrame, f_.masterAFrame2, f_.masterAFrame1}));
    EXPECT_EQ(UIDs(GetShownMasterPageItems(db_, f_.page2)), (std::vector<UID>{f_.masterAFrame2, f_.masterBFrame}));
    EXPECT_EQ(UIDs(GetShownMasterPageItems(db_, f_.masterBPage)),
              (std::vector<UID>{f_.masterAFrame2, f_.masterAFrame1}))
        << "B's own items are no master items of its page";
    std::unique_ptr<K2PageItemListIterator> items = doc_->CreateSpreadItemIterator(3, true);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(Walk(items.get()), (std::vector<UID>{f_.masterBFrame, f_.masterAFrame2, f_.masterAFrame1}));

    // A master spread based on itself.
    b.BaseMasterOn(f_.masterA, f_.masterA);
    EXPECT_EQ(UIDs(GetShownMasterPageItems(db_, f_.page2)), (std::vector<UID>{f_.masterAFrame2}));
    EXPECT_EQ(UIDs(GetShownMasterPageItems(db_, f_.masterAPage1)), (std::vector<UID>{}));
}

TEST_F(PageItemIteratorsTest, AppendPageItemsOfTakesFramesAtOrBelowEachUID) {
    UIDList target(db_);
    target.push_back(f_.backFrame);
    UIDList source(db_);
    for (UID uid : {f_.groupOfThree, f_.layer1, kInvalidUID, f_.textHolder, f_.image, f_.textGroup})
        source.push_back(uid);
    AppendPageItemsOf(target, source);
    std::vector<UID> expected{f_.backFrame};
    expected.insert(expected.end(), f_.groupFrames.begin(), f_.groupFrames.end());
    expected.push_back(f_.textHolder);
    expected.insert(expected.end(), f_.textFrames.begin(), f_.textFrames.end());
    EXPECT_EQ(UIDs(target), expected) << "a document layer, UID 0 and an image add nothing";
}

TEST_F(PageItemIteratorsTest, ListIteratorsWalkOverAWrapperOfTheirOwn) {
    UIDList list(db_);
    for (UID uid : {f_.image, kInvalidUID, f_.image}) list.push_back(uid);
    K2PageItemListIterator items(list);
    EXPECT_EQ(Walk(&items), (std::vector<UID>{f_.image, kInvalidUID, f_.image}));
    ZuDocument* walkDocument = items.GetDocument();
    ASSERT_NE(walkDocument, nullptr);
    EXPECT_NE(walkDocument, doc_.get());
    EXPECT_EQ(walkDocument->GetDataBase(), db_);
    EXPECT_EQ(walkDocument->GetRefCount(), 2) << "the iterator's and its current item's";
    EXPECT_EQ(doc_->GetRefCount(), 1);

    std::unique_ptr<K2PageItemListIterator> spread = doc_->CreateSpreadItemIterator(0, false);
    EXPECT_NE(spread->GetDocument(), doc_.get());
    EXPECT_EQ(spread->GetDocument()->GetDataBase(), db_);
    EXPECT_EQ(doc_->GetRefCount(), 1);

    K2PageItemListIterator empty{UIDList(db_)};
    EXPECT_EQ(empty.First(), nullptr);
    K2PageItemListIterator noDatabase{UIDList()};
    EXPECT_EQ(noDatabase.GetDocument(), nullptr);
    EXPECT_EQ(noDatabase.First(), nullptr);
}

TEST_F(PageItemIteratorsTest, BaseIteratorsWalkNothingAndHoldTheirWrapper) {
    {
        K2BasePageItemIterator base(doc_.get());
        EXPECT_EQ(doc_->GetRefCount(), 3);
        EXPECT_EQ(base.GetDocument(), doc_.get());
        EXPECT_EQ(base.First(), nullptr);
    }
    EXPECT_EQ(doc_->GetRefCount(), 1);
    K2BasePageItemIterator overDatabase(db_);
    EXPECT_EQ(overDatabase.GetDocument()->GetRefCount(), 2);
    K2BasePageItemIterator overNothing(static_cast<IDataBase*>(nullptr));
    EXPECT_EQ(overNothing.GetDocument(), nullptr);
}

// The child iterator keeps its document wrapper and hierarchy after the item is gone.
TEST_F(PageItemIteratorsTest, AChildIteratorOutlivesItsItemAndWrapper) {
    std::unique_ptr<K2ChildItemIterator> children;
    {
        ZuRefPtr<ZuDocument> own(CreateZuDocument(db_));
        children = ZuPageItem(own.get(), f_.textGroup).CreateChildIterator();
    }
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(children->GetDocument()->GetRefCount(), 2);
    EXPECT_EQ(Walk(children.get()), f_.textFrames);
}

TEST_F(PageItemIteratorsTest, InlineItemsOverTheirUIDs) {
    K2InlineItemIterator inlines(doc_.get(), {f_.image, f_.textFrames[0]});
    EXPECT_EQ(doc_->GetRefCount(), 2);
    std::vector<UID> walked;
    for (ZuInlineItem* item = inlines.First(); item != nullptr; item = inlines.Next()) {
        EXPECT_EQ(item->GetDocument(), doc_.get());
        walked.push_back(item->GetUID());
    }
    EXPECT_EQ(walked, (std::vector<UID>{f_.image, f_.textFrames[0]}));
    ASSERT_NE(inlines.First(), nullptr);
    EXPECT_EQ(inlines.First()->GetUID(), f_.image);
    K2InlineItemIterator none(doc_.get(), {});
    EXPECT_EQ(none.First(), nullptr);
}

}  // namespace
