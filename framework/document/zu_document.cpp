// ZuDocument: construction and lifetime, host objects, names, file and layers, spreads and
// pages, spread origins; NotifyAllDocuments.
#include "framework/document/zu_document.h"

#include <string>

#include "framework/files/zu_file.h"
#include "framework/text/string_bridges.h"
#include "host/core/database.h"
#include "host/core/doc_file_record.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/files/a_path.h"
#include "host/layout/document_layout.h"
#include "host/layout/page_setup.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_utils.h"
#include "host/layout/transform_utils.h"
#include "host/win/win_paths.h"

namespace {

// Answers each query by fetching the host's list interfaces afresh from the root object of the
// database; no interface is kept between calls, and a null database gives an empty pointer that
// the callers test. An index is tried against the document's own list first, and what is left over
// is counted through the master spreads: FindMasterPage walks from index to page, GetPageIndex
// from page to index. The walks must count pages alike, or an index from one would name another
// page in the next. Coordinates build on these lookups, going from page to spread to spread
// origin.
template <class T>
InterfacePtr<T> OnRoot(IDataBase* db) {
    return db != nullptr ? InterfacePtr<T>(db, db->GetRootUID()) : InterfacePtr<T>();
}

void CopyToBuffer(const PMString& text, char16_t* buffer, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    buffer[0] = 0;
    // A text that does not fit leaves the buffer empty.
    (void)PMStringToUStr(text, buffer, capacity);
}

void ClearBuffer(char16_t* buffer, std::size_t capacity) {
    if (buffer != nullptr && capacity > 0) buffer[0] = 0;
}

// The file spec of a host file, by its Windows form; nothing when the file has none.
void SetFileFromHost(ZuFile& file, const std::filesystem::path& path) {
    std::u16string windowsPath;
    // A path without a Windows form leaves the file untouched, so GetFile, which clears it
    // beforehand, can tell from an empty path that this source gave nothing.
    if (path.empty() || !PosixPathToWin(path.string(), windowsPath)) return;
    file.SetFromAPath(APath(windowsPath));
}

}  // namespace

// With master spreads of 2 and 1 pages, the page of the second one has masterIndex 1,
// indexInSpread 0 and pagesBefore 2.
struct ZuDocument::MasterPage {
    int32_t masterIndex = -1;   // in the master spread list
    UID masterSpread;
    int32_t indexInSpread = -1;
    UID page;
    int32_t pagesBefore = 0;    // master pages of the earlier master spreads
};

ZuDocument::ZuDocument(IDataBase* db) : database_(db) {}

ZuDocument::ZuDocument(const IPMUnknown* object) { InitForObject(object); }

void ZuDocument::InitForObject(const IPMUnknown* object) {
    database_ = object != nullptr ? ::GetDataBase(object) : nullptr;
    // Both collections hold values that mean something in one database only, so they cannot
    // outlive a change of database_.
    pendingPageDestinations_.clear();
    faceCache_.clear();
}

ZuDocument::~ZuDocument() {
    // A destructor has no one to report to: destinations still waiting go with the document.
    (void)ResolvePendingPageDestinations();
    // This has to run in the destructor's body, while the download list and the transfer handle it
    // reaches through the wrapper still exist.
    ReleaseDownloads(*this);
}

ZuDocument* CreateZuDocument(IDataBase* db) { return db != nullptr ? new ZuDocument(db) : nullptr; }

ZuDocument* CreateFrontZuDocument() {
    InterfacePtr<IFrontDocumentUtils> utils(
        static_cast<IFrontDocumentUtils*>(UtilsBoss::QueryUtils(IFrontDocumentUtils::kIID)));
    InterfacePtr<IDocument> front(utils ? utils->QueryFrontDocument() : nullptr);
    // The reference to the front document ends with this function; the wrapper keeps the database
    // pointer alone and so does not hold the document open.
    return front ? CreateZuDocument(::GetDataBase(front)) : nullptr;
}

// forget hands the reference over to the caller; without it the smart pointer would release the
// object on return.
IDocument* ZuDocument::QueryHostDocument() const { return OnRoot<IDocument>(database_).forget(); }

IWorkspace* ZuDocument::QueryWorkspace() const {
    InterfacePtr<IDocument> document(QueryHostDocument());
    return document ? InterfacePtr<IWorkspace>(document->GetDocWorkSpace()).forget() : nullptr;
}

IPMUnknown* ZuDocument::QuerySpread(int32_t spreadIndex) const {
    if (spreadIndex < 0 || database_ == nullptr) return nullptr;
    const int32_t spreadCount = GetSpreadCount();
    UID spread;
    // With 5 document spreads, index 4 is the last of them and index 6 is master spread 6 - 5 = 1.
    // No upper bound is tested here: null for an index past the master spreads rests on the list
    // answering kInvalidUID.
    if (spreadIndex < spreadCount) {
        InterfacePtr<ISpreadList> spreads(OnRoot<ISpreadList>(database_));
        spread = spreads ? spreads->GetNthSpreadUID(spreadIndex) : kInvalidUID;
    } else {
        InterfacePtr<IMasterSpreadList> masters(OnRoot<IMasterSpreadList>(database_));
        spread = masters ? masters->GetNthMasterSpreadUID(spreadIndex - spreadCount) : kInvalidUID;
    }
    return spread != kInvalidUID ? database_->Instantiate(spread, kIID_IUNKNOWN) : nullptr;
}

IGeometry* ZuDocument::QueryPageGeometry(int32_t pageIndex) const {
    if (pageIndex < 0) return nullptr;
    if (pageIndex < GetPageCount()) {
        // The list needs no null test: without it GetPageCount answers 0 and this branch is not
        // reached.
        InterfacePtr<IPageList> pages(OnRoot<IPageList>(database_));
        return InterfacePtr<IGeometry>(database_, pages->GetNthPageUID(pageIndex)).forget();
    }
    MasterPage master;
    return FindMasterPage(pageIndex, master) ? InterfacePtr<IGeometry>(database_, master.page).forget() : nullptr;
}

void ZuDocument::GetName(char16_t* buffer, std::size_t capacity) const {
    ClearBuffer(buffer, capacity);
    InterfacePtr<IDocument> document(QueryHostDocument());
    if (document) CopyToBuffer(document->GetName(), buffer, capacity);
}

bool ZuDocument::GetFile(ZuFile& file) const {
    file.Clear();
    InterfacePtr<IDocFileRecord> record(OnRoot<IDocFileRecord>(database_));
    if (record) SetFileFromHost(file, record->GetFile());
    // The path is tested rather than the record, so the database's file also steps in when the
    // record's path is empty or has no Windows form.
    if (file.Path()[0] == 0 && database_ != nullptr) SetFileFromHost(file, database_->GetFile());
    return file.Path()[0] != 0;
}

bool ZuDocument::GetLayerName(ustring& name, UID layer) const {
    InterfacePtr<IDocumentLayer> data(database_, layer);
    // On failure the caller's name stays as it was.
    if (!data) return false;
    name = ustring(data->GetName().Units());
    return true;
}

UID ZuDocument::GetFirstLayer() const {
    InterfacePtr<ILayerList> layers(OnRoot<ILayerList>(database_));
    return layers ? layers->GetNthLayerUID(0) : kInvalidUID;
}

int32_t ZuDocument::GetSpreadCount() const {
    InterfacePtr<ISpreadList> spreads(OnRoot<ISpreadList>(database_));
    return spreads ? spreads->GetSpreadCount() : 0;
}

int32_t ZuDocument::GetMasterSpreadCount() const {
    InterfacePtr<IMasterSpreadList> masters(OnRoot<IMasterSpreadList>(database_));
    return masters ? masters->GetMasterSpreadCount() : 0;
}

int32_t ZuDocument::GetPageCount() const {
    InterfacePtr<IPageList> pages(OnRoot<IPageList>(database_));
    return pages ? pages->GetPageCount() : 0;
}

int32_t ZuDocument::FindMasterSpread(const char16_t* name, std::size_t length) const {
    PMString wanted(name != nullptr ? std::u16string_view(name, length) : std::u16string_view());
    // The name is literal text, not a key to translate, and is compared as it stands.
    wanted.SetTranslatable(false);
    InterfacePtr<IMasterSpreadList> masters(OnRoot<IMasterSpreadList>(database_));
    if (!masters) return -1;
    // The test sees the count before the decrement and the body the value after it: 3 master
    // spreads are visited as 2, 1, 0, so the last match wins.
    for (int32_t i = masters->GetMasterSpreadCount(); i-- > 0;) {
        InterfacePtr<IMasterSpread> master(database_, masters->GetNthMasterSpreadUID(i));
        if (!master) continue;
        // Either form of the name will do, the base name or the full one. The answer is a place in
        // the master list; QuerySpread needs GetSpreadCount() added to it.
        if (master->GetBaseName().Compare(false, wanted) == 0 || master->GetName().Compare(false, wanted) == 0)
            return i;
    }
    return -1;
}

int32_t ZuDocument::GetSpreadIndex(UID spread) const {
    InterfacePtr<ISpreadList> spreads(OnRoot<ISpreadList>(database_));
    const int32_t index = spreads ? spreads->GetSpreadIndex(spread) : -1;
    if (index >= 0) return index;
    InterfacePtr<IMasterSpreadList> masters(OnRoot<IMasterSpreadList>(database_));
    const int32_t master = masters ? masters->GetMasterSpreadIndex(spread) : -1;
    // The offset is the one QuerySpread takes off again, so the result can be passed straight to
    // it.
    return master >= 0 ? GetSpreadCount() + master : -1;
}

// Takes the document pages off the index and then each master spread's pages until the rest falls
// inside one. With 10 document pages and master spreads of 2 and 1 pages, index 12 starts with
// rest 2; the first spread leaves rest 0 and before 2, and the second holds the page at 0. The
// page argument is written only on success.
bool ZuDocument::FindMasterPage(int32_t pageIndex, MasterPage& page) const {
    int32_t rest = pageIndex - GetPageCount();
    InterfacePtr<IMasterSpreadList> masters(OnRoot<IMasterSpreadList>(database_));
    if (rest < 0 || !masters) return false;
    int32_t before = 0;
    for (int32_t m = 0; m < masters->GetMasterSpreadCount(); ++m) {
        const UID spread = masters->GetNthMasterSpreadUID(m);
        InterfacePtr<ISpreadPageList> pages(database_, spread);
        const int32_t count = pages ? pages->GetNumPages() : 0;
        // rest is never negative here, so a spread without a page list, counted as 0, cannot pass
        // this test and pages is not null below.
        if (rest < count) {
            page = MasterPage{m, spread, rest, pages->GetNthPageUID(rest), before};
            return true;
        }
        rest -= count;
        before += count;
    }
    return false;
}

int32_t ZuDocument::CountMasterPages() const {
    InterfacePtr<IMasterSpreadList> masters(OnRoot<IMasterSpreadList>(database_));
    int32_t count = 0;
    for (int32_t m = 0; masters && m < masters->GetMasterSpreadCount(); ++m) {
        InterfacePtr<ISpreadPageList> pages(database_, masters->GetNthMasterSpreadUID(m));
        // A spread without a page list adds nothing, just as in FindMasterPage, which keeps the
        // total in step with the master page indexes.
        if (pages) count += pages->GetNumPages();
    }
    return count;
}

int32_t ZuDocument::GetSpreadIndexOfPage(int32_t pageIndex) const {
    if (pageIndex < 0) return -1;
    if (pageIndex < GetPageCount()) {
        InterfacePtr<IPageList> pages(OnRoot<IPageList>(database_));
        InterfacePtr<IHierarchy> page(database_, pages->GetNthPageUID(pageIndex));
        InterfacePtr<ISpreadList> spreads(OnRoot<ISpreadList>(database_));
        // The page names its spread through its hierarchy, so no spread has to be searched.
        return page && spreads ? spreads->GetSpreadIndex(page->GetSpreadUID()) : -1;
    }
    MasterPage master;
    return FindMasterPage(pageIndex, master) ? GetSpreadCount() + master.masterIndex : -1;
}

int32_t ZuDocument::GetPageIndex(UID page) const {
    InterfacePtr<IPageList> pages(OnRoot<IPageList>(database_));
    if (!pages) return -1;
    const int32_t index = pages->GetPageIndex(page, 1);
    if (index >= 0) return index;
    InterfacePtr<IMasterSpreadList> masters(OnRoot<IMasterSpreadList>(database_));
    int32_t before = 0;
    // Reverses the walk of FindMasterPage: with 10 document pages and a first master spread of 2
    // pages, the first page of the second gives 10 + 2 + 0 = 12.
    for (int32_t m = 0; masters && m < masters->GetMasterSpreadCount(); ++m) {
        InterfacePtr<ISpreadPageList> masterPages(database_, masters->GetNthMasterSpreadUID(m));
        const int32_t count = masterPages ? masterPages->GetNumPages() : 0;
        for (int32_t i = 0; i < count; ++i)
            if (masterPages->GetNthPageRef(i).GetUID() == page) return pages->GetPageCount() + before + i;
        before += count;
    }
    // Still the negative answer of the page list, not necessarily -1, so callers should test for
    // below 0.
    return index;
}

std::vector<int32_t> ZuDocument::GetSpreadPageIndexes(int32_t spreadIndex) const {
    std::vector<int32_t> indexes;
    const int32_t spreadCount = GetSpreadCount();
    if (spreadIndex < 0) return indexes;
    if (spreadIndex < spreadCount) {
        InterfacePtr<ISpreadList> spreads(OnRoot<ISpreadList>(database_));
        InterfacePtr<ISpreadPageList> spreadPages(database_, spreads->GetNthSpreadUID(spreadIndex));
        InterfacePtr<IPageList> pages(OnRoot<IPageList>(database_));
        for (int32_t i = 0; spreadPages && pages && i < spreadPages->GetNumPages(); ++i)
            indexes.push_back(pages->GetPageIndex(spreadPages->GetNthPageUID(i), 1));
        return indexes;
    }
    InterfacePtr<IMasterSpreadList> masters(OnRoot<IMasterSpreadList>(database_));
    const int32_t masterIndex = spreadIndex - spreadCount;
    if (!masters || masterIndex >= masters->GetMasterSpreadCount()) return indexes;
    int32_t first = GetPageCount();
    // The earlier master spreads are walked just to advance first. With 10 document pages and
    // master spreads of 2 and 1 pages, the second starts at 12 and yields that one index.
    for (int32_t m = 0; m <= masterIndex; ++m) {
        InterfacePtr<ISpreadPageList> masterPages(database_, masters->GetNthMasterSpreadUID(m));
        const int32_t count = masterPages ? masterPages->GetNumPages() : 0;
        if (m == masterIndex)
            for (int32_t i = 0; i < count; ++i) indexes.push_back(first + i);
        first += count;
    }
    return indexes;
}

void ZuDocument::GetPageLocation(int32_t pageIndex, ZuPageLocation& location) const {
    location = ZuPageLocation{};
    location.pageIndex = pageIndex;
    if (pageIndex < 0) {
        location.spreadIndex = -1;
        location.pageSide = -1;
        return;
    }
    InterfacePtr<IPageList> pages(OnRoot<IPageList>(database_));
    // Without a page list the location keeps the index asked for and zeros elsewhere.
    if (!pages) return;
    UID page;
    if (pageIndex < pages->GetPageCount()) {
        page = pages->GetNthPageUID(pageIndex);
        location.spreadIndex = GetSpreadIndexOfPage(pageIndex);
        InterfacePtr<ISectionList> documentIndex(OnRoot<ISectionList>(database_));
        location.ordinal = documentIndex ? documentIndex->GetDocumentPageIndex(page, 1) : 0;
        InterfacePtr<IHierarchy> hierarchy(database_, page);
        InterfacePtr<ISpreadPageList> spreadPages(database_, hierarchy ? hierarchy->GetSpreadUID() : kInvalidUID);
        // If the page is not found in its spread, indexInSpread stays 0 from the reset above.
        for (int32_t i = 0; spreadPages && i < spreadPages->GetNumPages(); ++i)
            if (spreadPages->GetNthPageUID(i) == page) location.indexInSpread = i;
    } else {
        MasterPage master;
        if (!FindMasterPage(pageIndex, master)) {
            location.spreadIndex = GetSpreadCount() + GetMasterSpreadCount();
            location.ordinal = CountMasterPages();
            return;
        }
        page = master.page;
        location.spreadIndex = GetSpreadCount() + master.masterIndex;
        location.indexInSpread = master.indexInSpread;
        // Counts across all master spreads: the first page of a spread that follows 2 master pages
        // has ordinal 2 + 0 = 2.
        location.ordinal = master.pagesBefore + master.indexInSpread;
    }
    // Host positions 0 and 2 become sides 0 and 1. Any other position falls back to indexInSpread,
    // so both branches above must have set it, and page too, before this point.
    switch (pages->GetPagePosition(page)) {
        case 0: location.pageSide = 0; break;
        case 2: location.pageSide = 1; break;
        default: location.pageSide = location.indexInSpread; break;
    }
}

void ZuDocument::GetPageLabel(int32_t pageIndex, char16_t* buffer, std::size_t capacity) const {
    ClearBuffer(buffer, capacity);
    if (pageIndex < 0) return;
    InterfacePtr<IPageList> pages(OnRoot<IPageList>(database_));
    if (!pages) return;
    if (pageIndex < pages->GetPageCount()) {
        PMString name;
        pages->GetPageName(pages->GetNthPageUID(pageIndex), &name, 0, 0, 0, 0, 1);
        CopyToBuffer(name, buffer, capacity);
        return;
    }
    MasterPage master;
    if (!FindMasterPage(pageIndex, master)) return;
    InterfacePtr<IMasterSpread> spread(database_, master.masterSpread);
    // The label comes from the spread, so all pages of one master spread share it.
    if (spread) CopyToBuffer(spread->GetName(), buffer, capacity);
}

void ZuDocument::GetPageNumberText(int32_t pageIndex, char16_t* buffer, std::size_t capacity) const {
    ClearBuffer(buffer, capacity);
    InterfacePtr<IPageList> pages(OnRoot<IPageList>(database_));
    if (!pages || pageIndex < 0 || pageIndex >= pages->GetPageCount()) return;
    PMString text;
    pages->GetPageNumberText(pages->GetNthPageUID(pageIndex), &text);
    CopyToBuffer(text, buffer, capacity);
}

PMPoint ZuDocument::GetSpreadOrigin(const IPMUnknown* spread) const {
    // Spread 0 is queried only when the caller gives none; this pointer holds the reference until
    // the geometry has been read, while a given spread stays the caller's.
    InterfacePtr<IPMUnknown> first(spread == nullptr ? QuerySpread(0) : nullptr);
    InterfacePtr<IGeometry> geometry(spread != nullptr ? spread : first.get(), IGeometry::kIID);
    return geometry ? geometry->GetPasteboardBounds().LeftTop() : PMPoint();
}

// Shifts the bounds by the spread origin less the page's top-left corner, both in spread
// coordinates. With the origin at (-800, -600) and the corner at (0, -400), dx is -800 and dy is
// -200, so an item at left 850, top 230 comes to left 50, top 30. Opposite edges move by the same
// amount, so width and height stay.
void ZuDocument::GetItemBoundsInParent(ZuBounds& bounds, int32_t pageIndex) const {
    InterfacePtr<IGeometry> page(QueryPageGeometry(pageIndex));
    if (!page) return;
    // A page whose spread is not found gives index -1 and a null spread here, and GetSpreadOrigin
    // then uses spread 0.
    InterfacePtr<IPMUnknown> spread(QuerySpread(GetSpreadIndexOfPage(pageIndex)));
    const PMPoint origin = GetSpreadOrigin(spread);
    PMPoint corner = page->GetInnerBounds().LeftTop();
    // The inner corner is in the page's own coordinates and must be brought into the spread's
    // before it can be subtracted from the origin.
    TransformInnerPointToParent(page, &corner);
    const double dx = origin.x - corner.x, dy = origin.y - corner.y;
    bounds = ZuBounds{bounds.left + dx, bounds.top + dy, bounds.right + dx, bounds.bottom + dy};
}

void NotifyAllDocuments(ClassID change, PMIID protocol, ICommand* command) {
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> application(session != nullptr ? session->QueryApplication() : nullptr);
    InterfacePtr<IDocumentList> documents(application ? application->QueryDocumentList() : nullptr);
    if (!documents) return;
    // The count is read once, before any subject is told, and the index runs down to 0.
    for (int32_t n = documents->GetDocCount(); n-- > 0;) {
        IDocument* document = documents->GetNthDoc(n);
        // A null document gives an empty reference and so no subject, which lets one test below
        // cover both cases.
        InterfacePtr<ISubject> subject(document != nullptr ? document->GetDocWorkSpace() : UIDRef(), ISubject::kIID);
        if (subject) subject->Change(change, protocol, command);
    }
}
