// DocumentBuilder: what it makes, what it refuses, that it records no undo step, and the
// shape of the pages-and-masters document.
#include "host/testing/document_builder.h"

#include <gtest/gtest.h>

#include "host/core/database.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/page_item_data.h"
#include "host/layout/transform_utils.h"
#include "host/testing/host_fixture.h"

namespace {

// Builds small documents through DocumentBuilder and reads them back through the host's own
// interfaces, so the UIDs the builder returns are checked against the stored hierarchy, geometry
// and master links. SetUp opens a fresh document for each test, and the builders in a test all
// work on that db_. SpreadLayer yields a parent for items only once the document has a layer as
// well as the spread. The first and last tests end by checking that the undo history is still
// empty.
class DocumentBuilderTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        db_ = NewDocument("Built");
    }
    // Measures in pasteboard coordinates, so items under different parents, pages and whole
    // spreads can be compared in one space.
    PMRect Pasteboard(UID uid) const {
        InterfacePtr<IGeometry> g(db_, uid);
        return InnerBoundsIn(g, kPasteboardCoordinates);
    }
    IDataBase* db_ = nullptr;
};

TEST_F(DocumentBuilderTest, ItemsStandWhereTheirBoundsSayAndGroupsKeepThem) {
    DocumentBuilder b(db_);
    b.AddLayer("Only");
    const UID spread = b.AddSpread(2, 300, 400);
    const UID layer = b.SpreadLayer(spread);
    ASSERT_NE(layer, kInvalidUID);
    const UID a = b.AddFrame(layer, PMRect(-250, 50, -150, 100));
    const UID c = b.AddOval(layer, PMRect(10, 10, 30, 50));
    const UID group = b.AddGroup(layer, {a, c});
    EXPECT_EQ(Pasteboard(a), PMRect(-250, 50, -150, 100));
    EXPECT_EQ(Pasteboard(c), PMRect(10, 10, 30, 50));
    // The group's bounds are the union of its children's: left min(-250, 10), top min(50, 10),
    // right max(-150, 30), bottom max(100, 50).
    EXPECT_EQ(Pasteboard(group), PMRect(-250, 10, 30, 100));
    InterfacePtr<IHierarchy> h(db_, layer);
    // Grouping moves both items out of the layer into the group, so the layer is left with one
    // child, not three.
    ASSERT_EQ(h->GetChildCount(), 1);
    EXPECT_EQ(h->GetChildUID(0), group);
    const UID line = b.AddLine(group, PMPoint(0, 0), PMPoint(5, 5));
    EXPECT_EQ(InterfacePtr<IHierarchy>(db_, line)->GetParentUID(), group);
    // Nothing the builder did can be undone.
    EXPECT_TRUE(static_cast<DataBase*>(db_)->History().undo.empty());
}

TEST_F(DocumentBuilderTest, WhatDoesNotFitMakesNothing) {
    DocumentBuilder b(db_);
    // No layer yet: a spread has no part to put items in.
    const UID spread = b.AddSpread(1);
    EXPECT_EQ(b.SpreadLayer(spread), kInvalidUID);
    const UID page = b.Pages(spread)[0];
    // Counted once the spread and its page exist, so an equal count afterwards shows that the
    // refused calls left no stray object behind as well as returning kInvalidUID.
    const std::size_t objects = static_cast<DataBase*>(db_)->UIDs().size();
    EXPECT_EQ(b.AddFrame(page, PMRect(0, 0, 1, 1)), kInvalidUID);
    EXPECT_EQ(b.AddFrame(UID(9999), PMRect(0, 0, 1, 1)), kInvalidUID);
    EXPECT_EQ(b.AddImage(spread, 10, 10), kInvalidUID);
    EXPECT_EQ(b.AddGroup(UID(9999), {}), kInvalidUID);
    EXPECT_EQ(b.OverrideMasterItem(page, UID(9999)), kInvalidUID);
    EXPECT_EQ(static_cast<DataBase*>(db_)->UIDs().size(), objects);
    b.ApplyMaster(page, spread);  // a document spread is no master
    EXPECT_EQ(InterfacePtr<IAppliedMaster>(db_, page)->GetMasterSpreadUID(), kInvalidUID);
}

TEST_F(DocumentBuilderTest, ThePagesAndMastersDocument) {
    const PagesAndMasters f = BuildPagesAndMasters(db_);
    InterfacePtr<IPageList> pages(db_, db_->GetRootUID());
    EXPECT_EQ(pages->GetPageCount(), 3);
    EXPECT_EQ(DocumentBuilder(db_).Pages(f.spread1), std::vector<UID>{f.page1});
    EXPECT_EQ(DocumentBuilder(db_).Pages(f.spread2), (std::vector<UID>{f.page2, f.page3}));
    // The index starts at zero and runs across spreads: 0 is page1 on the first spread, 1 and 2
    // are page2 and page3 on the second.
    EXPECT_EQ(DocumentBuilder(db_).DocumentPage(2), f.page3);
    EXPECT_EQ(InterfacePtr<IAppliedMaster>(db_, f.page1)->GetMasterSpreadUID(), f.masterB);
    EXPECT_EQ(InterfacePtr<IAppliedMaster>(db_, f.masterBPage)->GetMasterSpreadUID(), f.masterA);
    InterfacePtr<IDocumentLayer> back(db_, f.back);
    EXPECT_FALSE(back->IsVisible());
    EXPECT_TRUE(back->IsLocked());
    EXPECT_EQ(f.groupFrames.size(), 3u);
    EXPECT_EQ(InterfacePtr<IHierarchy>(db_, f.textHolder)->GetChildUID(0), f.textGroup);
    EXPECT_EQ(InterfacePtr<IHierarchy>(db_, f.textGroup)->GetChildCount(), 2);
    EXPECT_EQ(InterfacePtr<IImageGeometry>(db_, f.image)->GetBounds(), PMRect(0, 0, 100, 50));
    EXPECT_EQ(InterfacePtr<IMasterOverrideList>(db_, f.page2)->GetNthOverrideItem(0), f.overrideFrame);
    // The pasteboard frame lies off the page but within its spread's bounds.
    const PMRect frame = Pasteboard(f.pasteboardFrame);
    EXPECT_TRUE(Pasteboard(f.page1).Intersection(frame).IsEmpty());
    // An intersection equal to the frame itself means the frame lies wholly inside the spread; a
    // partial overlap would give a smaller rectangle.
    EXPECT_EQ(Pasteboard(f.spread1).Intersection(frame), frame);
    EXPECT_TRUE(static_cast<DataBase*>(db_)->History().undo.empty());
}

}  // namespace
