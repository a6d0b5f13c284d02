// The engine's document wrapper: built as the framework's over a database or an object of the
// document, counted the same way, and the document of every wrapper made over it.
#include "datalink/engine/links/x_document.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/document/page_item_iterators.h"
#include "framework/document/zu_page_item.h"
#include "tests/host/layout/layout_fixture.h"

namespace {

class XDocumentTest : public LayoutFixture {};

TEST_F(XDocumentTest, BuiltOverADatabaseOrAnObjectOfTheDocument) {
    XDocument* overDatabase = new XDocument(db_);
    EXPECT_EQ(overDatabase->GetRefCount(), 1);
    EXPECT_EQ(overDatabase->GetDataBase(), db_);
    EXPECT_EQ(overDatabase->GetPageCount(), 3);
    ZuDocument* asFramework = overDatabase;
    EXPECT_NE(dynamic_cast<XDocument*>(asFramework), nullptr) << "its own class identity";

    InterfacePtr<IHierarchy> item(db_, f_.imageFrame);
    XDocument* overObject = new XDocument(item.get());
    EXPECT_EQ(overObject->GetDataBase(), db_);
    EXPECT_EQ(ZuPageItem(overObject, f_.imageFrame).GetPageIndex(), 2);
    ReleaseDocumentRef(overObject);
    EXPECT_EQ(overObject, nullptr);

    // Items and child walks made over it hold it, and give it back as their document.
    std::unique_ptr<K2ChildItemIterator> children;
    {
        const ZuPageItem group(overDatabase, f_.groupOfThree);
        EXPECT_EQ(overDatabase->GetRefCount(), 2);
        children = group.CreateChildIterator();
    }
    ReleaseDocumentRef(overDatabase);  // the creator's reference; the walk keeps its own
    ASSERT_NE(children, nullptr);
    ZuDocument* walkDocument = children->GetDocument();
    EXPECT_NE(dynamic_cast<XDocument*>(walkDocument), nullptr);
    EXPECT_EQ(walkDocument->GetRefCount(), 2);
    ASSERT_NE(children->First(), nullptr);
    EXPECT_EQ(children->First()->GetUID(), f_.groupFrames[0]);
}

TEST_F(XDocumentTest, OverNoObjectItHasNoDatabase) {
    XDocument* none = new XDocument(static_cast<const IPMUnknown*>(nullptr));
    EXPECT_EQ(none->GetDataBase(), nullptr);
    EXPECT_EQ(none->GetSpreadCount(), 0);
    ReleaseDocumentRef(none);
}

}  // namespace
