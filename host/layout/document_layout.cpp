// A document's spreads, master spreads, pages and layers, and where spreads stand.
#include "host/layout/document_layout.h"

#include <algorithm>
#include <string>

#include "host/core/change_stamp.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_records.h"
#include "host/layout/page_setup.h"
#include "host/layout/transform_utils.h"

using namespace layout_records;

namespace {

// Spreads stand this far apart, bounds to bounds; bounds are the pages grown by the margin.
constexpr double kSpreadGap = 36;
// Each spread takes its height plus a margin above and below and the gap. With pages 792 high the
// step from one spread's top to the next is 792 + 2 * 72 + 36 = 972.
constexpr double kPasteboardMargin = 72;

IDataBase* RootDataBase(const IPMUnknown* object) { return ::GetDataBase(object); }

// Linear search for the first match; -1 when the UID is not in the list.
int32_t IndexIn(const std::vector<UID>& uids, UID uid) {
    auto it = std::find(uids.begin(), uids.end(), uid);
    return it == uids.end() ? -1 : static_cast<int32_t>(it - uids.begin());
}

// The sign is tested before the cast, since a negative index turned into size_t would become a
// huge number. An index outside the list gives kInvalidUID.
UID NthOf(const std::vector<UID>& uids, int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < uids.size() ? uids[index] : kInvalidUID;
}

// A negative position or one past the end appends, so callers can pass -1 for "last". A position
// equal to the size is valid and appends too. Duplicates are not looked for.
void InsertAt(std::vector<UID>& uids, UID uid, int32_t position) {
    if (position < 0 || static_cast<std::size_t>(position) > uids.size()) position = static_cast<int32_t>(uids.size());
    uids.insert(uids.begin() + position, uid);
}

// The spread layer among a spread's children that holds its pages.
UID PageLayerOf(IDataBase* db, UID spread) {
    // The page layer is recognised by having no document layer: the first child whose
    // GetDocLayerUID() is kInvalidUID wins. GetItemsOnPage and ArrangeSpreads use the same test to
    // leave pages out when they walk a spread's items.
    InterfacePtr<IHierarchy> h(db, spread);
    for (int32_t i = 0; h && i < h->GetChildCount(); ++i) {
        InterfacePtr<ISpreadLayer> layer(db, h->GetChildUID(i));
        if (layer && layer->GetDocLayerUID() == kInvalidUID) return h->GetChildUID(i);
    }
    return kInvalidUID;
}

// Pages come in the order of the page layer's children, which ArrangeSpreads turns into left to
// right. Children of other classes are passed over, so an index into this list can differ from the
// child index in the hierarchy.
std::vector<UID> PagesOf(IDataBase* db, UID spread) {
    std::vector<UID> pages;
    InterfacePtr<IHierarchy> layer(db, PageLayerOf(db, spread));
    for (int32_t i = 0; layer && i < layer->GetChildCount(); ++i)
        if (ClassOf(db, layer->GetChildUID(i)) == kPageBoss) pages.push_back(layer->GetChildUID(i));
    return pages;
}

std::vector<UID> DocumentPages(IDataBase* db) { return DocumentPageList(db); }

UID SpreadOf(IDataBase* db, UID uid) {
    InterfacePtr<IHierarchy> h(db, uid);
    return h ? h->GetSpreadUID() : kInvalidUID;
}

// 0 left, 1 single, 2 right: the page's centre against the centre of its row, or the spine.
int32_t PagePosition(IDataBase* db, UID page) {
    // Without a spine, two pages 600 wide span -600 to 600 around a centre of 0: the left page's
    // centre is -300 and gives 0, the right one's is 300 and gives 2, and a page alone gives 1.
    // With a spine, a page alone that starts at the spine has its centre at 300 and gives 2.
    // Anything that is not a page of a spread gives -1.
    if (ClassOf(db, page) != kPageBoss) return -1;
    const std::vector<UID> pages = PagesOf(db, SpreadOf(db, page));
    // A binding of zero or more means the spread has a spine; a negative one means its row is
    // centred.
    const bool spine = EffectiveBinding(db, SpreadOf(db, page)) >= 0;
    if (std::find(pages.begin(), pages.end(), page) == pages.end()) return -1;
    PMRect row;
    PMRect own;
    bool any = false;
    for (UID p : pages) {
        InterfacePtr<IGeometry> g(db, p);
        if (!g) continue;
        const PMRect r = InnerBoundsIn(g, kSpreadCoordinates);
        if (p == page) own = r;
        // The first rectangle is taken as it is, so that the default one never becomes part of the
        // row.
        row = any ? row.Union(r) : r;
        any = true;
    }
    // The spine is x = 0 in spread coordinates, which holds because ArrangeSpreads places the
    // pages around that point.
    const double d = own.GetCenter().x - (spine ? 0 : row.GetCenter().x);
    // The tolerance keeps rounding in the bounds from turning a centred page into a left or right
    // one.
    if (d < -kGeometryEpsilon) return 0;
    if (d > kGeometryEpsilon) return 2;
    return 1;
}

// The order of this list is the order of the document: DocumentPageList numbers the pages along it
// and ArrangeSpreads stacks the spreads by it. Inserting or removing a spread here moves no pages;
// that takes a call of ArrangeSpreads. As in the other persistent classes below, Change() is
// called before record_ is touched.
class PersistSpreadList final : public PersistRecord<ISpreadList, UIDListRecord> {
public:
    explicit PersistSpreadList(IPMUnknown* boss) : PersistRecord(boss) {}
    UID GetNthSpreadUID(int32_t index) const override { return NthOf(record_.uids, index); }
    int32_t GetSpreadCount() const override { return static_cast<int32_t>(record_.uids.size()); }
    int32_t GetSpreadIndex(UID spread) const override { return IndexIn(record_.uids, spread); }
    void InsertSpread(UID spread, int32_t position) override {
        Change();
        InsertAt(record_.uids, spread, position);
    }
    void RemoveSpread(UID spread) override {
        // A spread that is not listed leaves the record alone, and no change is reported for it.
        if (IndexIn(record_.uids, spread) < 0) return;
        Change();
        std::erase(record_.uids, spread);
    }
};

// Master spreads are kept apart from the ordinary ones, so their pages have no index in the
// document's page list. ArrangeSpreads stands them below the last ordinary spread, in this order.
class PersistMasterSpreadList final : public PersistRecord<IMasterSpreadList, UIDListRecord> {
public:
    explicit PersistMasterSpreadList(IPMUnknown* boss) : PersistRecord(boss) {}
    UID GetNthMasterSpreadUID(int32_t index) const override { return NthOf(record_.uids, index); }
    int32_t GetMasterSpreadCount() const override { return static_cast<int32_t>(record_.uids.size()); }
    int32_t GetMasterSpreadIndex(UID spread) const override { return IndexIn(record_.uids, spread); }
    void InsertMasterSpread(UID spread, int32_t position) override {
        Change();
        InsertAt(record_.uids, spread, position);
    }
};

// Holds the document layers only. Spread layers point to these by UID, and inserting a layer here
// does not create any spread layers for it.
class PersistLayerList final : public PersistRecord<ILayerList, UIDListRecord> {
public:
    explicit PersistLayerList(IPMUnknown* boss) : PersistRecord(boss) {}
    UID GetNthLayerUID(int32_t index) const override { return NthOf(record_.uids, index); }
    int32_t GetLayerCount() const override { return static_cast<int32_t>(record_.uids.size()); }
    int32_t GetLayerIndex(UID layer) const override { return IndexIn(record_.uids, layer); }
    void InsertLayer(UID layer, int32_t position) override {
        Change();
        InsertAt(record_.uids, layer, position);
    }
};

// Marked as not translatable so that a number is shown as it stands and not looked up as a string
// key.
PMString Decimal(int32_t n) {
    PMString s(std::to_string(n).c_str());
    s.SetTranslatable(false);
    return s;
}

// Keeps no data of its own: each answer is worked out from DocumentPageList, whose cache makes
// repeated calls cheap. Only pages of ordinary spreads have an index here; a master page gives -1.
class PageList final : public CPMUnknown<IPageList> {
public:
    explicit PageList(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetPageCount() const override { return static_cast<int32_t>(DocumentPages(RootDataBase(this)).size()); }
    UID GetNthPageUID(int32_t index) const override { return NthOf(DocumentPages(RootDataBase(this)), index); }
    int32_t GetPageIndex(UID page, int32_t) const override {
        return page == kInvalidUID ? -1 : IndexIn(DocumentPages(RootDataBase(this)), page);
    }
    // The first of these that applies gives the name: the name stored on the page, its position in
    // the document, or the master prefix with a number. The string is cleared first, so a UID that
    // is not a page leaves it empty.
    void GetPageName(UID page, PMString* name, int32_t, int32_t, int32_t, int32_t, int32_t) const override {
        if (name == nullptr) return;
        name->clear();
        name->SetTranslatable(false);
        IDataBase* db = RootDataBase(this);
        if (ClassOf(db, page) != kPageBoss) return;
        InterfacePtr<IPageNameData> data(db, page);
        if (data && !data->GetName().empty()) {
            *name = data->GetName();
            return;
        }
        // A result of zero or more means a page of an ordinary spread. Indexes count from zero and
        // names from one, so the third page has index 2 and is named "3".
        const int32_t index = GetPageIndex(page, 1);
        if (index >= 0) {
            *name = Decimal(index + 1);
            return;
        }
        // A master page: the master spread's prefix and its number within the master spread.
        const UID spread = SpreadOf(db, page);
        InterfacePtr<IMasterSpread> master(db, spread);
        if (!master) return;
        const std::vector<UID> pages = PagesOf(db, spread);
        *name = master->GetPrefix();
        // The second page of a master spread with prefix "A" becomes "A2".
        name->Append(Decimal(IndexIn(pages, page) + 1));
        name->SetTranslatable(false);
    }
    // Unlike GetPageName, this leaves the text empty for a master page. A number text stored on
    // the page comes before the computed number.
    void GetPageNumberText(UID page, PMString* text) const override {
        if (text == nullptr) return;
        text->clear();
        text->SetTranslatable(false);
        const int32_t index = GetPageIndex(page, 1);
        if (index < 0) return;
        InterfacePtr<IPageNameData> data(RootDataBase(this), page);
        // The position number counts from zero like the index, hence the + 1 when it is written
        // out.
        const int32_t number = PositionNumberOf(RootDataBase(this), page);
        *text = data && !data->GetNumberText().empty() ? data->GetNumberText() : Decimal(number + 1);
    }
    int32_t GetPagePosition(UID page) const override { return PagePosition(RootDataBase(this), page); }
    // The sections are an interface of the same object; without them the page has no section and
    // the result is -1.
    int32_t GetSectionIndex(UID page, int32_t) const override {
        InterfacePtr<ISectionList> sections(this, ISectionList::kIID);
        return sections ? sections->GetSectionIndex(page) : -1;
    }
};

class PersistDocumentLayer final : public PersistRecord<IDocumentLayer, DocumentLayerRecord> {
public:
    explicit PersistDocumentLayer(IPMUnknown* boss) : PersistRecord(boss) {}
    PMString GetName() const override { return record_.name; }
    bool IsVisible() const override { return record_.visible; }
    bool IsLocked() const override { return record_.locked; }
    void SetName(const PMString& name) override {
        Change();
        record_.name = name;
        record_.name.SetTranslatable(false);
    }
    void SetVisible(bool visible) override {
        Change();
        record_.visible = visible;
    }
    void SetLocked(bool locked) override {
        Change();
        record_.locked = locked;
    }
};

// The record is a single UID, the document layer this spread layer belongs to. kInvalidUID there
// marks the layer that holds the spread's pages.
class PersistSpreadLayer final : public PersistRecord<ISpreadLayer, UIDRecord> {
public:
    explicit PersistSpreadLayer(IPMUnknown* boss) : PersistRecord(boss) {}
    UID GetDocLayerUID() const override { return record_.uid; }
    // Lock and visibility are read from the document layer on each call, so changing them there
    // takes effect on every spread with nothing to copy.
    bool IsLocked() const override {
        InterfacePtr<IDocumentLayer> layer(::GetDataBase(this), record_.uid);
        return layer && layer->IsLocked();
    }
    bool IsVisible() const override {
        InterfacePtr<IDocumentLayer> layer(::GetDataBase(this), record_.uid);
        // Without a document layer the layer counts as visible, while IsLocked answers false: the
        // page layer is shown and unlocked.
        return !layer || layer->IsVisible();
    }
    // Setting kInvalidUID turns the layer into a candidate for PageLayerOf, and its items are then
    // no longer listed by GetItemsOnPage or moved by ArrangeSpreads.
    void SetDocLayerUID(UID layer) override {
        Change();
        record_.uid = layer;
    }
};

class PersistMasterSpread final : public PersistRecord<IMasterSpread, MasterSpreadRecord> {
public:
    explicit PersistMasterSpread(IPMUnknown* boss) : PersistRecord(boss) {}
    // Prefix "A" and base name "Master" give "A-Master". An empty prefix gives the base name
    // alone, without the hyphen.
    PMString GetName() const override {
        if (record_.prefix.empty()) return record_.baseName;
        PMString name = record_.prefix;
        name.Append("-");
        name.Append(record_.baseName);
        name.SetTranslatable(false);
        return name;
    }
    PMString GetBaseName() const override { return record_.baseName; }
    PMString GetPrefix() const override { return record_.prefix; }
    void SetNames(const PMString& prefix, const PMString& baseName) override {
        Change();
        record_.prefix = prefix;
        record_.baseName = baseName;
        record_.prefix.SetTranslatable(false);
        record_.baseName.SetTranslatable(false);
    }
};

// Lives on spreads and, through the class they derive from, on master spreads. The pages are read
// from the hierarchy on each call, so there is no list here to keep up to date.
class SpreadPageList final : public CPMUnknown<ISpreadPageList> {
public:
    explicit SpreadPageList(IPMUnknown* boss) : CPMUnknown(boss) {}
    // An item belongs to the page that contains its centre: one that reaches across two pages is
    // listed for the page its centre is on, and one centred on the pasteboard for neither. Only
    // direct children of the spread's layers are tested, so what is inside a group is not listed
    // by itself. Results are appended to what items already holds.
    void GetItemsOnPage(int32_t pageIndex, UIDList* items, int32_t, int32_t, int32_t) const override {
        IDataBase* db = ::GetDataBase(this);
        const UID page = GetNthPageUID(pageIndex);
        InterfacePtr<IGeometry> pageGeometry(db, page);
        InterfacePtr<IHierarchy> spread(this, IHierarchy::kIID);
        if (items == nullptr || !pageGeometry || !spread) return;
        // Page and item sit under different parents, so both are brought to pasteboard coordinates
        // before they are compared.
        const PMRect onPage = InnerBoundsIn(pageGeometry, kPasteboardCoordinates);
        for (int32_t i = 0; i < spread->GetChildCount(); ++i) {
            InterfacePtr<IHierarchy> layer(db, spread->GetChildUID(i));
            InterfacePtr<ISpreadLayer> spreadLayer(layer, ISpreadLayer::kIID);
            if (!layer || !spreadLayer || spreadLayer->GetDocLayerUID() == kInvalidUID) continue;
            for (int32_t j = 0; j < layer->GetChildCount(); ++j) {
                InterfacePtr<IGeometry> item(db, layer->GetChildUID(j));
                if (!item) continue;
                // The centre is taken in the item's own coordinates and then transformed, so that
                // a rotated item is judged by its real centre and not by that of an enclosing box.
                PMPoint centre = item->GetInnerBounds().GetCenter();
                TransformInnerPointToPasteboard(item, &centre);
                if (onPage.Contains(centre)) items->push_back(layer->GetChildUID(j));
            }
        }
    }
    int32_t GetNumPages() const override { return static_cast<int32_t>(Pages().size()); }
    UID GetNthPageUID(int32_t index) const override { return NthOf(Pages(), index); }
    UIDRef GetNthPageRef(int32_t index) const override {
        const UID page = GetNthPageUID(index);
        return page != kInvalidUID ? UIDRef(::GetDataBase(this), page) : UIDRef();
    }

private:
    // Goes to the hierarchy and not to DocumentPageList, which holds no master pages.
    std::vector<UID> Pages() const { return PagesOf(::GetDataBase(this), ::GetUID(this)); }
};

// The master spread is stored per page, and which of its pages applies is derived from where the
// page stands. A page that changes sides therefore gets another master page without any change to
// this record.
class PersistAppliedMaster final : public PersistRecord<IAppliedMaster, UIDRecord> {
public:
    explicit PersistAppliedMaster(IPMUnknown* boss) : PersistRecord(boss) {}
    UID GetMasterSpreadUID() const override { return record_.uid; }
    int32_t GetMasterPageIndex(int32_t) const override {
        IDataBase* db = ::GetDataBase(this);
        InterfacePtr<ISpreadPageList> master(db, record_.uid);
        if (!master || master->GetNumPages() == 0) return -1;
        // A right page takes the last master page and any other the first. With two master pages
        // that is index 1 for a right page and 0 for a left or single one; with one master page
        // both cases give 0.
        return PagePosition(db, ::GetUID(this)) == 2 ? master->GetNumPages() - 1 : 0;
    }
    bool HasMaster() const override { return record_.uid != kInvalidUID; }
    void SetMasterSpreadUID(UID masterSpread) override {
        Change();
        record_.uid = masterSpread;
    }
};

// Each entry pairs a master item, first, with the item that overrides it on this page, second.
// Entries stay in the order they were added.
class PersistOverrideList final : public PersistRecord<IMasterOverrideList, OverrideListRecord> {
public:
    explicit PersistOverrideList(IPMUnknown* boss) : PersistRecord(boss) {}
    // Gives the position of the first matching entry, for use with GetNthOverrideItem. Removing
    // entries shifts the later ones, so the position must not be kept across RemoveEntriesNaming.
    int32_t FindOverride(UID masterItem, int32_t) const override {
        for (std::size_t i = 0; i < record_.entries.size(); ++i)
            if (record_.entries[i].first == masterItem) return static_cast<int32_t>(i);
        return -1;
    }
    int32_t GetOverrideCount() const override { return static_cast<int32_t>(record_.entries.size()); }
    UID GetNthMasterItem(int32_t index) const override {
        return index >= 0 && static_cast<std::size_t>(index) < record_.entries.size() ? record_.entries[index].first
                                                                                    : kInvalidUID;
    }
    UID GetNthOverrideItem(int32_t index) const override {
        return index >= 0 && static_cast<std::size_t>(index) < record_.entries.size() ? record_.entries[index].second
                                                                                    : kInvalidUID;
    }
    // No check for an entry that is already there: a second one for the same master item is
    // stored, but FindOverride goes on finding the first.
    void AddOverride(UID masterItem, UID overrideItem) override {
        Change();
        record_.entries.emplace_back(masterItem, overrideItem);
    }
    // The item may stand on either side of a pair, so one call serves for a deleted master item
    // and for a deleted override. The search beforehand keeps a call that finds nothing from
    // reporting a change; the result tells whether any entry went.
    bool RemoveEntriesNaming(UID item) override {
        auto names = [item](const std::pair<UID, UID>& e) { return e.first == item || e.second == item; };
        if (std::none_of(record_.entries.begin(), record_.entries.end(), names)) return false;
        Change();
        std::erase_if(record_.entries, names);
        return true;
    }
};

// Both texts stand in for computed ones: while the name is empty PageList derives it from the
// position, and while the number text is empty it uses the position number.
class PersistPageName final : public PersistRecord<IPageNameData, PageNameRecord> {
public:
    explicit PersistPageName(IPMUnknown* boss) : PersistRecord(boss) {}
    PMString GetName() const override { return record_.name; }
    PMString GetNumberText() const override { return record_.numberText; }
    void SetName(const PMString& name) override {
        Change();
        record_.name = name;
        record_.name.SetTranslatable(false);
    }
    void SetNumberText(const PMString& text) override {
        Change();
        record_.numberText = text;
        record_.numberText.SetTranslatable(false);
    }
};

// kMasterSpreadBoss names only what it adds, and takes hierarchy, geometry and page list from
// kSpreadBoss. Pages have a stored transform of their own, which is what ArrangeSpreads writes.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kSpreadBoss,
                                  kInvalidClass,
                                  {{ISubject::kIID, kSubjectImpl},
                                   {IHierarchy::kIID, kPersistHierarchyImpl},
                                   {IGeometry::kIID, kSpreadGeometryImpl},
                                   {ITransform::kIID, kIdentityTransformImpl},
                                   {ISpreadPageList::kIID, kSpreadPageListImpl}},
                                  "kSpreadBoss"}},
    HostClassLink{ClassDefinition{kMasterSpreadBoss,
                                  kSpreadBoss,
                                  {{IMasterSpread::kIID, kPersistMasterSpreadImpl}},
                                  "kMasterSpreadBoss"}},
    HostClassLink{ClassDefinition{kSpreadLayerBoss,
                                  kInvalidClass,
                                  {{ISubject::kIID, kSubjectImpl},
                                   {IHierarchy::kIID, kPersistHierarchyImpl},
                                   {ITransform::kIID, kIdentityTransformImpl},
                                   {ISpreadLayer::kIID, kPersistSpreadLayerImpl}},
                                  "kSpreadLayerBoss"}},
    HostClassLink{ClassDefinition{kDocumentLayerBoss,
                                  kInvalidClass,
                                  {{ISubject::kIID, kSubjectImpl}, {IDocumentLayer::kIID, kPersistDocumentLayerImpl}},
                                  "kDocumentLayerBoss"}},
    HostClassLink{ClassDefinition{kPageBoss,
                                  kInvalidClass,
                                  {{ISubject::kIID, kSubjectImpl},
                                   {IHierarchy::kIID, kPersistHierarchyImpl},
                                   {IGeometry::kIID, kPersistPageGeometryImpl},
                                   {ITransform::kIID, kPersistTransformImpl},
                                   {IAppliedMaster::kIID, kPersistAppliedMasterImpl},
                                   {IMasterOverrideList::kIID, kPersistOverrideListImpl},
                                   {IPageNameData::kIID, kPersistPageNameImpl}},
                                  "kPageBoss"}},
};

// Adds the spread, master spread, page and layer lists to the document's class. The work is done
// in the constructor, so that defining gAddIn below is enough to run it during static
// initialisation.
struct DocumentAddIn {
    DocumentAddIn() {
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss,
                                                         {{ISpreadList::kIID, kPersistSpreadListImpl},
                                                          {IMasterSpreadList::kIID, kPersistMasterSpreadListImpl},
                                                          {IPageList::kIID, kPageListImpl},
                                                          {ILayerList::kIID, kPersistLayerListImpl}}});
    }
};
const DocumentAddIn gAddIn;

}  // namespace

// PageList and SpreadPageList use the plain macro because they compute their answers and have no
// record to store; the Persist classes use the other one.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistSpreadList, kPersistSpreadListImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistMasterSpreadList, kPersistMasterSpreadListImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistLayerList, kPersistLayerListImpl)
REGISTER_HOST_IMPLEMENTATION(PageList, kPageListImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistDocumentLayer, kPersistDocumentLayerImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistSpreadLayer, kPersistSpreadLayerImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistMasterSpread, kPersistMasterSpreadImpl)
REGISTER_HOST_IMPLEMENTATION(SpreadPageList, kSpreadPageListImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistAppliedMaster, kPersistAppliedMasterImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistOverrideList, kPersistOverrideListImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistPageName, kPersistPageNameImpl)

bool IsMasterPage(IDataBase* db, UID page) {
    // A page is a master page by the spread it stands in, not by a class of its own.
    return ClassOf(db, page) == kPageBoss && IsA(db, SpreadOf(db, page), kMasterSpreadBoss);
}

// Stacks the spreads from fromSpread on, and then all master spreads, below one another. With
// pages 792 high the tops are 0, 972, 1944 and so on. It has to run after a change to the number,
// order or size of pages or spreads, with the index of the first spread affected.
void ArrangeSpreads(IDataBase* db, int32_t fromSpread) {
    if (db == nullptr) return;
    std::vector<UID> spreads;
    InterfacePtr<ISpreadList> list(db, db->GetRootUID());
    InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID());
    const int32_t count = list ? list->GetSpreadCount() : 0;
    // Clamping also gives 0 when there is no spread list, so that neither loop below touches a
    // null list.
    fromSpread = std::clamp(fromSpread, 0, count);
    // The spreads before the first that may have changed stand where they are: the row starts
    // below the last of them that has pages (each spread without pages takes its margins).
    double top = 0;
    // Walks back from the spread just before fromSpread and stops at the first with pages. Say
    // fromSpread is 3, spread 2 has no pages and spread 1 stands at 972 with pages 792 high: 180
    // for the empty one, 972 for the step of spread 1 and 972 for its top give 2124, the same as
    // stacking from the beginning.
    for (int32_t i = fromSpread; i-- > 0;) {
        const std::vector<UID> pages = PagesOf(db, list->GetNthSpreadUID(i));
        double height = 0, pageTop = 0;
        bool first = true;
        for (UID page : pages) {
            InterfacePtr<IGeometry> g(db, page);
            InterfacePtr<ITransform> t(db, page);
            if (!g || !t) continue;
            height = std::max(height, g->GetInnerBounds().Height());
            // The first page sets the value, since a minimum started at 0 would hide every top
            // below the origin.
            pageTop = first ? t->GetInnerToParentMatrix().TY() : std::min(pageTop, t->GetInnerToParentMatrix().TY());
            first = false;
        }
        top += height + 2 * kPasteboardMargin + kSpreadGap;
        if (!first) {
            top += pageTop;
            break;
        }
    }
    for (int32_t i = fromSpread; i < count; ++i) spreads.push_back(list->GetNthSpreadUID(i));
    // Included whatever fromSpread is, because a change in the ordinary spreads moves the place
    // where the masters begin.
    for (int32_t i = 0; masters && i < masters->GetMasterSpreadCount(); ++i)
        spreads.push_back(masters->GetNthMasterSpreadUID(i));

    for (UID spread : spreads) {
        const std::vector<UID> pages = PagesOf(db, spread);
        double width = 0, height = 0, oldTop = 0;
        bool first = true;
        for (UID page : pages) {
            InterfacePtr<IGeometry> g(db, page);
            InterfacePtr<ITransform> t(db, page);
            if (!g || !t) continue;
            width += g->GetInnerBounds().Width();
            height = std::max(height, g->GetInnerBounds().Height());
            // The old top must be read before the loop below overwrites the page matrices; the
            // distance the items move is worked out from it.
            oldTop = first ? t->GetInnerToParentMatrix().TY() : std::min(oldTop, t->GetInnerToParentMatrix().TY());
            first = false;
        }
        // The page row, left to right from its centred start, or from the spine less the pages
        // left of it.
        double x = -width / 2;
        // The binding is the number of pages left of the spine. Two pages 600 wide with binding 1
        // start at -600 and 0, and with binding 0 at 0 and 600. Without a spine the same two start
        // at -600 because the row is centred, and a page alone starts at -300.
        if (const int32_t binding = EffectiveBinding(db, spread); binding >= 0) {
            x = 0;
            for (int32_t i = 0; i < binding && static_cast<std::size_t>(i) < pages.size(); ++i) {
                InterfacePtr<IGeometry> g(db, pages[i]);
                if (g) x -= g->GetInnerBounds().Width();
            }
        }
        for (UID page : pages) {
            InterfacePtr<IGeometry> g(db, page);
            InterfacePtr<ITransform> t(db, page);
            if (!g || !t) continue;
            // Replaces the whole matrix, so a page keeps no rotation or scale from before.
            t->SetInnerToParentMatrix(PMMatrix::Translation(x, top));
            x += g->GetInnerBounds().Width();
        }
        // The spread's items go with its pages.
        const double dy = top - oldTop;
        InterfacePtr<IHierarchy> h(db, spread);
        // Items move only vertically, and not at all when the spread stays where it was. A page
        // that shifts sideways in its row leaves the items behind.
        for (int32_t i = 0; h && dy != 0 && i < h->GetChildCount(); ++i) {
            InterfacePtr<ISpreadLayer> layer(db, h->GetChildUID(i));
            InterfacePtr<IHierarchy> items(layer, IHierarchy::kIID);
            // The page layer is left out because its pages have just been placed; moving them
            // again would shift them twice.
            if (!layer || !items || layer->GetDocLayerUID() == kInvalidUID) continue;
            // Moving the direct children is enough, since anything nested in them is placed
            // relative to its parent.
            for (int32_t j = 0; j < items->GetChildCount(); ++j) {
                InterfacePtr<ITransform> t(db, items->GetChildUID(j));
                if (t) t->SetInnerToParentMatrix(t->GetInnerToParentMatrix() * PMMatrix::Translation(0, dy));
            }
        }
        // Must stay the same step as in the walk back above, or a partial arrangement would end up
        // in other places than a full one.
        top += height + 2 * kPasteboardMargin + kSpreadGap;
    }
}

// All pages of the ordinary spreads in document order, without master pages. The result is a copy,
// so a caller may hold it while the document changes, but it then shows the old state.
std::vector<UID> DocumentPageList(IDataBase* db) {
    // Asked many times within one change (page indexes, position numbers, sections, the page
    // limit): kept until anything persistent changes. A database made or gone counts as a
    // change, so another database at the same address never finds this one's pages.
    thread_local struct {
        // Only compared, never followed, so it does no harm if the database has gone. One database
        // is kept per thread; switching between two builds the list anew each time.
        const IDataBase* db = nullptr;
        uint64_t stamp = 0;
        std::vector<UID> pages;
    } kept;
    // Read before the list is built: should anything change meanwhile, the entry carries the older
    // stamp and the next call builds it again.
    const uint64_t stamp = ChangeStamp::Current();
    if (db != nullptr && kept.db == db && kept.stamp == stamp) return kept.pages;
    std::vector<UID> pages;
    InterfacePtr<ISpreadList> spreads(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
    for (int32_t i = 0; spreads && i < spreads->GetSpreadCount(); ++i) {
        const std::vector<UID> more = PagesOf(db, spreads->GetNthSpreadUID(i));
        pages.insert(pages.end(), more.begin(), more.end());
    }
    kept.db = db;
    kept.stamp = stamp;
    kept.pages = pages;
    return pages;
}
