// The document wrapper on the pages-and-masters document: construction and counting, the
// front document, host objects, name, file and layers, the page and spread arithmetic at
// every index (document pages, master pages, past the end, negative), master spreads by
// name, spread origins and bounds in page coordinates, and notifying every document.
#include "framework/document/zu_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/document/page_item_iterators.h"
#include "framework/files/zu_file.h"
#include "host/core/database.h"
#include "host/core/doc_file_record.h"
#include "host/core/session.h"
#include "host/testing/notification_recorder.h"
#include "host/win/win_paths.h"
#include "tests/framework/document/document_fixture.h"

namespace {

// Compares the wrapper's answers with tables of expected values, reading through the fixture's
// database db_, its wrapper doc_ and the UIDs kept in f_. Document pages come first and master
// pages continue the same run of indexes, and spreads are numbered likewise, so the tables run
// from -1 across both sections and past the end. Tests that need more content add it to db_
// through a DocumentBuilder, and their expected indexes count on from the fixture's layout. The
// last test uses no fixture, so it runs with no document open.
class ZuDocumentTest : public DocumentFixture {};

TEST_F(ZuDocumentTest, ConstructionCountsAndReleases) {
    EXPECT_EQ(CreateZuDocument(nullptr), nullptr);

    ZuDocument* doc = CreateZuDocument(db_);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetRefCount(), 1);
    EXPECT_EQ(doc->GetDataBase(), db_);
    doc->AddRef();
    // A second variable for the same object, with no count of its own. After AddRef the count is
    // 2; releasing through second takes one and clears that variable alone, so doc still points to
    // a live object with count 1.
    ZuDocument* second = doc;
    ReleaseDocumentRef(second);
    EXPECT_EQ(second, nullptr) << "the variable is cleared";
    EXPECT_EQ(doc->GetRefCount(), 1);
    ReleaseDocumentRef(doc);  // the last reference: destroyed (the sanitizer sees a leak otherwise)
    EXPECT_EQ(doc, nullptr);
    ReleaseDocumentRef(doc);  // nothing for null

    // Over any object of the document: its database.
    InterfacePtr<IHierarchy> frame(db_, f_.unassignedFrame);
    ZuRefPtr<ZuDocument> overObject(new ZuDocument(frame.get()));
    EXPECT_EQ(overObject->GetDataBase(), db_);
    // A wrapper over nothing can still be asked: it has no database, zero pages, spread index -1,
    // a null iterator, and false for the pending destinations. Callers therefore need no check of
    // their own before these calls.
    ZuRefPtr<ZuDocument> overNothing(new ZuDocument(static_cast<const IPMUnknown*>(nullptr)));
    EXPECT_EQ(overNothing->GetDataBase(), nullptr);
    EXPECT_EQ(overNothing->GetPageCount(), 0);
    EXPECT_EQ(overNothing->GetSpreadIndexOfPage(0), -1);
    EXPECT_EQ(overNothing->CreateSpreadItemIterator(0, true), nullptr);
    EXPECT_FALSE(overNothing->ResolvePendingPageDestinations());
}

TEST_F(ZuDocumentTest, FrontDocumentIsTheNewestUnlessOneIsSet) {
    IDataBase* newer = NewDocument("Newer");
    // Creates a wrapper and releases it again once the name is copied, so no reference from one
    // check is left when the documents are closed further down. "(none)" stands for a null front
    // document.
    const auto frontName = [] {
        ZuDocument* front = CreateFrontZuDocument();
        if (front == nullptr) return std::u16string(u"(none)");
        const std::u16string name = Text([front](char16_t* b, std::size_t n) { front->GetName(b, n); });
        ReleaseDocumentRef(front);
        return name;
    };
    EXPECT_EQ(frontName(), u"Newer");
    InterfacePtr<IFrontDocumentUtils> utils(Utils<IFrontDocumentUtils>());
    InterfacePtr<IDocument> first(db_, Root());
    // The explicit choice wins over the newest document. It is cleared before newer is closed, so
    // the answer after that comes from the documents still open.
    utils->SetFrontDocument(first);
    EXPECT_EQ(frontName(), u"Pages and masters");
    utils->SetFrontDocument(nullptr);
    ASSERT_EQ(CloseDocument(newer), kSuccess);
    EXPECT_EQ(frontName(), u"Pages and masters");
    // The fixture's wrapper is dropped before its database is closed, so that it does not outlive
    // the database it refers to.
    doc_.reset();
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    EXPECT_EQ(frontName(), u"(none)");
}

TEST_F(ZuDocumentTest, HostObjectsNameAndLayers) {
    InterfacePtr<IDocument> document(doc_->QueryHostDocument());
    ASSERT_TRUE(document);
    EXPECT_EQ(GetUIDRef(document), UIDRef(db_, Root()));
    InterfacePtr<IWorkspace> workspace(doc_->QueryWorkspace());
    ASSERT_TRUE(workspace);
    EXPECT_EQ(GetUIDRef(workspace), document->GetDocWorkSpace());

    EXPECT_EQ(Text([&](char16_t* b, std::size_t n) { doc_->GetName(b, n); }), u"Pages and masters");
    // Room for 5 units cannot hold the 17 of "Pages and masters". The result is an empty string,
    // not a shortened name.
    EXPECT_EQ(Text([&](char16_t* b, std::size_t) { doc_->GetName(b, 5); }), u"") << "too long: empty";

    EXPECT_EQ(doc_->GetFirstLayer(), f_.layer1);
    const struct {
        UID layer;
        bool found;
        const char16_t* name;
    } layers[] = {{f_.layer1, true, u"Layer 1"}, {f_.back, true, u"Back"}, {f_.unassignedFrame, false, u"-"},
                  {kInvalidUID, false, u"-"}};
    for (const auto& c : layers) {
        SCOPED_TRACE(c.layer);
        // The "-" put in beforehand tells a failed lookup from an empty name: for the frame and
        // for the invalid UID the call returns false and leaves it standing.
        ustring name(u"-");
        EXPECT_EQ(doc_->GetLayerName(name, c.layer), c.found);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(ZuDocumentTest, FileComesFromTheFileRecordElseTheDatabase) {
    ZuFile file;
    EXPECT_FALSE(doc_->GetFile(file)) << "a new document has no file";
    EXPECT_EQ(file.Path()[0], 0);

    const std::filesystem::path saved = Sandbox() / "saved.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, saved), kSuccess);
    std::u16string windowsPath;
    // GetFile answers with a Windows path, so the POSIX path of the sandbox is converted before
    // the two are compared.
    ASSERT_TRUE(PosixPathToWin(saved.string(), windowsPath));
    ASSERT_TRUE(doc_->GetFile(file));
    EXPECT_EQ(std::u16string(file.Path()), windowsPath);

    // The record wins over the database's own file.
    const std::filesystem::path recorded = Sandbox() / "recorded.vcd";
    InterfacePtr<IDocFileRecord> record(db_, Root());
    ASSERT_TRUE(record);
    // No document is saved under this second name; setting the record alone is enough to change
    // GetFile's answer.
    record->SetFile(recorded);
    ASSERT_TRUE(PosixPathToWin(recorded.string(), windowsPath));
    ASSERT_TRUE(doc_->GetFile(file));
    EXPECT_EQ(std::u16string(file.Path()), windowsPath);
}

// Three document pages in spreads of one and two pages, master spreads of two and one pages:
// indexes 3 and 4 are master A's pages, 5 master B's, 6 is past the end.
TEST_F(ZuDocumentTest, PageIndexesThroughDocumentAndMasterPages) {
    EXPECT_EQ(doc_->GetSpreadCount(), 2);
    EXPECT_EQ(doc_->GetMasterSpreadCount(), 2);
    EXPECT_EQ(doc_->GetPageCount(), 3);
    // In a location the first value is the spread, the fourth the page index, and the fifth starts
    // again at 0 with the first master page: index 4 less three document pages gives 1. Past the
    // end the spread is 4, the two document and two master spreads together, and the fifth value
    // stops at 3, the number of master pages, for 100 just as for 6.
    const struct {
        int32_t index;
        UID page;
        int32_t spread;
        ZuPageLocation location;
        const char16_t* label;
        const char16_t* number;
    } cases[] = {
        {-1, kInvalidUID, -1, {-1, -1, 0, -1, 0}, u"", u""},
        {0, f_.page1, 0, {0, 0, 0, 0, 0}, u"1", u"1"},
        {1, f_.page2, 1, {1, 0, 0, 1, 1}, u"2", u"2"},
        {2, f_.page3, 1, {1, 1, 1, 2, 2}, u"3", u"3"},
        {3, f_.masterAPage1, 2, {2, 0, 0, 3, 0}, u"A-Master", u""},
        {4, f_.masterAPage2, 2, {2, 1, 1, 4, 1}, u"A-Master", u""},
        {5, f_.masterBPage, 3, {3, 0, 0, 5, 2}, u"B-Master", u""},
        {6, kInvalidUID, -1, {4, 0, 0, 6, 3}, u"", u""},
        {100, kInvalidUID, -1, {4, 0, 0, 100, 3}, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Past the end this gives -1, whereas the location filled in below gives 4 as the spread;
        // the two must not be used in place of each other.
        EXPECT_EQ(doc_->GetSpreadIndexOfPage(c.index), c.spread);
        InterfacePtr<IGeometry> geometry(doc_->QueryPageGeometry(c.index));
        EXPECT_EQ(geometry ? GetUID(geometry) : kInvalidUID, c.page);
        // GetPageIndex is the inverse of the lookup by index, so it is asked only where the row
        // has a page.
        if (c.page != kInvalidUID) {
            EXPECT_EQ(doc_->GetPageIndex(c.page), c.index);
        }
        // No row expects a 9, so a field that GetPageLocation leaves unwritten fails the
        // comparison.
        ZuPageLocation location{9, 9, 9, 9, 9};
        doc_->GetPageLocation(c.index, location);
        EXPECT_EQ(location, c.location);
        EXPECT_EQ(Text([&](char16_t* b, std::size_t n) { doc_->GetPageLabel(c.index, b, n); }), c.label);
        EXPECT_EQ(Text([&](char16_t* b, std::size_t n) { doc_->GetPageNumberText(c.index, b, n); }), c.number);
    }
    // Label and number text get different values here, which shows that the two getters read
    // different names; up to this point they agreed on document pages.
    DocumentBuilder(db_).SetPageNames(f_.page3, "iii", "3a");
    EXPECT_EQ(Text([&](char16_t* b, std::size_t n) { doc_->GetPageLabel(2, b, n); }), u"iii");
    EXPECT_EQ(Text([&](char16_t* b, std::size_t n) { doc_->GetPageNumberText(2, b, n); }), u"3a");
    EXPECT_EQ(Text([&](char16_t* b, std::size_t) { doc_->GetPageLabel(3, b, 4); }), u"") << "too long: empty";
}

TEST_F(ZuDocumentTest, PageIndexOfObjectsThatAreNoPage) {
    for (UID uid : {f_.spread1, f_.masterA, f_.unassignedFrame, Root(), kInvalidUID, UID(9999)}) {
        SCOPED_TRACE(uid);
        // Only the sign is fixed for things that are no page, so callers should test for a
        // negative index and not for -1.
        EXPECT_LT(doc_->GetPageIndex(uid), 0);
    }
}

// A single page's side is its index in its spread: the middle page of three is 1.
TEST_F(ZuDocumentTest, PageSidesOfAThreePageSpread) {
    DocumentBuilder b(db_);
    const UID spread = b.AddSpread(3);
    // The new spread comes after the two document spreads and before the masters. It takes spread
    // index 2 and pages 3 to 5, and master A's first page moves from index 3 to 6.
    const int32_t first = doc_->GetSpreadPageIndexes(doc_->GetSpreadIndex(spread)).front();
    EXPECT_EQ(first, 3);
    // The side stops at 1: the third page has index 2 in its spread but still side 1.
    const int32_t sides[] = {0, 1, 1};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ZuPageLocation location;
        doc_->GetPageLocation(first + i, location);
        EXPECT_EQ(location.pageSide, sides[i]);
        EXPECT_EQ(location.indexInSpread, i);
        EXPECT_EQ(location.spreadIndex, 2);
    }
}

TEST_F(ZuDocumentTest, SpreadsByIndexAndUID) {
    const struct {
        int32_t index;
        UID spread;
        std::vector<int32_t> pages;
    } cases[] = {{-1, kInvalidUID, {}},         {0, f_.spread1, {0}}, {1, f_.spread2, {1, 2}},
                 {2, f_.masterA, {3, 4}},       {3, f_.masterB, {5}}, {4, kInvalidUID, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        InterfacePtr<IPMUnknown> spread(doc_->QuerySpread(c.index));
        EXPECT_EQ(spread ? GetUID(spread) : kInvalidUID, c.spread);
        // An index without a spread gives an empty list, so a loop over the result needs no check
        // first.
        EXPECT_EQ(doc_->GetSpreadPageIndexes(c.index), c.pages);
        if (c.spread != kInvalidUID) {
            EXPECT_EQ(doc_->GetSpreadIndex(c.spread), c.index);
        }
    }
    for (UID uid : {f_.page1, f_.layer1, kInvalidUID}) EXPECT_EQ(doc_->GetSpreadIndex(uid), -1) << uid;
}

TEST_F(ZuDocumentTest, MasterSpreadsByNameTheLaterFirst) {
    DocumentBuilder b(db_);
    // A name matches either the part after the prefix or the full prefixed name, whatever its
    // case; the prefix "A" alone finds nothing. Both masters are called Master, so the bare name
    // gives the later one, 1. These indexes count master spreads only: master B is 1 here but 3
    // for GetSpreadIndex.
    const struct {
        const char16_t* name;
        int32_t index;
    } cases[] = {{u"Master", 1},   {u"master", 1},   {u"A-Master", 0}, {u"a-MASTER", 0},
                 {u"B-Master", 1}, {u"C-Master", -1}, {u"A", -1},       {u"", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.name)));
        EXPECT_EQ(doc_->FindMasterSpread(c.name, std::char_traits<char16_t>::length(c.name)), c.index);
    }
    // Only the counted units are compared.
    EXPECT_EQ(doc_->FindMasterSpread(u"A-Masterpiece", 8), 0);
    EXPECT_EQ(doc_->FindMasterSpread(nullptr, 0), -1);
    // A third master spread of A's full name: the later one answers.
    b.AddMasterSpread("A", "Master", 1);
    EXPECT_EQ(doc_->FindMasterSpread(u"A-Master", 8), 2);
}

TEST_F(ZuDocumentTest, SpreadOrigins) {
    // A null spread stands for the first one. Origins lie 972 apart downwards for each spread: -72
    // for spread 0, 900 for spread 1, and 900 + 2 * 972 = 2844 for spread 3. Spreads 0 and 3 have
    // one page and share x = -378; the two-page spread starts 306 further left.
    EXPECT_EQ(doc_->GetSpreadOrigin(nullptr), PMPoint(-378, -72)) << "spread 0";
    InterfacePtr<IPMUnknown> second(doc_->QuerySpread(1));
    EXPECT_EQ(doc_->GetSpreadOrigin(second), PMPoint(-684, 900));
    InterfacePtr<IPMUnknown> master(doc_->QuerySpread(3));
    EXPECT_EQ(doc_->GetSpreadOrigin(master), PMPoint(-378, 2844));
    // The document object has no geometry to measure, so the origin falls back to (0, 0).
    InterfacePtr<IDocument> noGeometry(doc_->QueryHostDocument());
    EXPECT_EQ(doc_->GetSpreadOrigin(noGeometry), PMPoint(0, 0));

    IDataBase* empty = NewDocument("Empty");
    ZuRefPtr<ZuDocument> emptyDoc(CreateZuDocument(empty));
    EXPECT_EQ(emptyDoc->GetSpreadOrigin(nullptr), PMPoint(0, 0));
}

// Bounds measured from an item's spread origin come out in the coordinates of the page: the
// fixture placed these items by their place on their page.
TEST_F(ZuDocumentTest, ItemBoundsInPageCoordinates) {
    // The pasteboard frame lies beside its page, yet its bounds can be given in page 0's
    // coordinates; its left edge at -64 is then left of the page's own edge.
    const struct {
        UID item;
        int32_t page;
        ZuBounds onPage;
    } cases[] = {
        {f_.unassignedFrame, 0, {72, 300, 540, 400}},
        {f_.pasteboardFrame, 0, {-64, 100, -14, 200}},
        {f_.textFrames[1], 1, {320, 200, 540, 400}},
        {f_.imageFrame, 2, {72, 300, 272, 450}},
        {f_.masterAFrame1, 3, {36, 36, 576, 96}},
        {f_.masterBFrame, 5, {36, 36, 300, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const PMRect pasteboard = Bounds(c.item, kPasteboardCoordinates);
        InterfacePtr<IPMUnknown> spread(doc_->QuerySpread(doc_->GetSpreadIndexOfPage(c.page)));
        const PMPoint origin = doc_->GetSpreadOrigin(spread);
        // Subtracting the spread's origin gives the form that GetItemBoundsInParent takes. It
        // rewrites the bounds in place for the page asked, which matters for the second page of a
        // spread, such as index 2.
        ZuBounds bounds{pasteboard.left - origin.x, pasteboard.top - origin.y, pasteboard.right - origin.x,
                        pasteboard.bottom - origin.y};
        doc_->GetItemBoundsInParent(bounds, c.page);
        EXPECT_EQ(PMRect(bounds.left, bounds.top, bounds.right, bounds.bottom),
                  PMRect(c.onPage.left, c.onPage.top, c.onPage.right, c.onPage.bottom))
            << bounds;
    }
    // -1 and 6 are the nearest indexes outside the valid 0 to 5.
    for (int32_t page : {-1, 6}) {
        ZuBounds bounds{1, 2, 3, 4};
        doc_->GetItemBoundsInParent(bounds, page);
        EXPECT_EQ(bounds, (ZuBounds{1, 2, 3, 4})) << "no page " << page;
    }
}

TEST_F(ZuDocumentTest, NotifyAllDocumentsTellsEveryWorkspaceTheLastOpenedFirst) {
    IDataBase* second = NewDocument("Second");
    NotificationRecorder recorder;
    constexpr PMIID kProtocol{0x7E777};
    constexpr ClassID kChange{0x7E778};
    // The recorder is attached in the order of opening, so the reversed order heard below comes
    // from NotifyAllDocuments and not from attaching. It listens on the protocol that the call
    // sends.
    for (IDataBase* db : {db_, second}) {
        InterfacePtr<IDocument> document(db, db->GetRootUID());
        ASSERT_TRUE(recorder.Attach(document->GetDocWorkSpace(), kProtocol));
    }
    NotifyAllDocuments(kChange, kProtocol, nullptr);
    // Stops the test on a wrong count, because the next lines index both entries.
    ASSERT_EQ(recorder.Heard().size(), 2u);
    EXPECT_EQ(recorder.Heard()[0].subject.GetDataBase(), second);
    EXPECT_EQ(recorder.Heard()[1].subject.GetDataBase(), db_);
    for (const HeardChange& heard : recorder.Heard()) {
        EXPECT_EQ(heard.change, kChange);
        EXPECT_EQ(heard.protocol, kProtocol);
    }
}

TEST(ZuDocumentWithoutHost, NoFrontDocumentAndNothingToNotify) {
    EXPECT_EQ(CreateFrontZuDocument(), nullptr);
    // There is no result to compare; the call passes by returning with no document open.
    NotifyAllDocuments(ClassID(1), PMIID(2), nullptr);
}

}  // namespace
