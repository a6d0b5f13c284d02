// Page setup: pages per spread, sections, bindings, margins, columns and the page commands.
#include "host/layout/page_setup.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/layout/document_layout.h"
#include "host/layout/frame_commands.h"
#include "host/layout/master_pages.h"
#include "host/layout/page_item_data.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_records.h"
#include "host/layout/transform_utils.h"

using namespace layout_records;

namespace {

// Do() of a command returns nothing, so the global error code is how a page command reports
// failure. The commands below leave with "return Fail();" at the point where they give up.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// Asks whether an object holds a stored record of one implementation. The readers at the end use
// this to fall back to a default when nothing is stored.
bool HasRecord(IDataBase* db, UID uid, ImplementationID impl) { return HasLayoutRecord(db, uid, impl); }

// Gives kInvalidUID for a null database or a root that is no document, so callers can pass the
// result on to their own interface checks.
UID WorkspaceOf(IDataBase* db) {
    InterfacePtr<IDocument> doc(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
    return doc ? doc->GetDocWorkSpace().GetUID() : kInvalidUID;
}

// Returns a copy of the spread's page list. Callers detach, move and delete pages while looping
// over it, which would shift the indices of the live list under them.
std::vector<UID> SpreadPages(IDataBase* db, UID spread) {
    std::vector<UID> pages;
    InterfacePtr<ISpreadPageList> list(db, spread);
    for (int32_t i = 0; list && i < list->GetNumPages(); ++i) pages.push_back(list->GetNthPageUID(i));
    return pages;
}

std::vector<UID> AllDocumentPages(IDataBase* db) { return DocumentPageList(db); }

// Linear search; -1 stands for "not there" and callers test for it with "< 0".
int32_t IndexOf(const std::vector<UID>& uids, UID uid) {
    auto it = std::find(uids.begin(), uids.end(), uid);
    return it == uids.end() ? -1 : static_cast<int32_t>(it - uids.begin());
}

// Pages per spread, kept on the document workspace. As in the other record setters below, Change()
// comes before the first write. The count is clamped rather than refused, so 0 is stored as 1.
class PersistPagesPerSpread final : public PersistRecord<IPagesPerSpread, PagesPerSpreadRecord> {
public:
    explicit PersistPagesPerSpread(IPMUnknown* boss) : PersistRecord(boss) {}
    int32_t GetPagesPerSpread() const override { return record_.count; }
    void SetPagesPerSpread(int32_t count) override {
        Change();
        record_.count = std::clamp(count, 1, kMaxPagesPerSpread);
    }
};

// The sections in effect: the stored ones whose first page is a document page, in page order,
// after an implicit one from the first page when no stored one starts there.
struct Section {
    // Zero-based index of the section's first page among all document pages.
    int32_t firstIndex;
    // Number shown by that first page, counted from 1.
    int32_t start;
};

// Stores pairs of first page and start number in the order they were set. What callers see is
// worked out by Sections() at each call, so section indices follow pages that are moved, and an
// index must not be held across a page change.
class PersistSectionList final : public PersistRecord<ISectionList, SectionListRecord> {
public:
    explicit PersistSectionList(IPMUnknown* boss) : PersistRecord(boss) {}

    int32_t GetSectionCount() const override { return static_cast<int32_t>(Sections().size()); }
    // The index from Sections() is used on a freshly read page list. Both reads see the same state
    // because nothing changes between them.
    UID GetSectionFirstPage(int32_t section) const override {
        const std::vector<Section> s = Sections();
        if (section < 0 || static_cast<std::size_t>(section) >= s.size()) return kInvalidUID;
        return AllDocumentPages(Db())[s[section].firstIndex];
    }
    int32_t GetSectionStart(int32_t section) const override {
        const std::vector<Section> s = Sections();
        return section >= 0 && static_cast<std::size_t>(section) < s.size() ? s[section].start : 0;
    }
    // A section runs to the next one's first page, the last to the end of the document. With 10
    // pages and sections at indices 0 and 4 the counts are 4 and 6. The second argument is
    // ignored.
    int32_t GetSectionPageCount(int32_t section, int32_t) const override {
        const std::vector<Section> s = Sections();
        if (section < 0 || static_cast<std::size_t>(section) >= s.size()) return 0;
        const int32_t end = static_cast<std::size_t>(section) + 1 < s.size()
                                ? s[section + 1].firstIndex
                                : static_cast<int32_t>(AllDocumentPages(Db()).size());
        return end - s[section].firstIndex;
    }
    // Sections are sorted, so the last one starting at or before the page is its section. For
    // sections at 0, 4 and 8, a page at index 5 gives section 1. A page that is no document page
    // gives -1.
    int32_t GetSectionIndex(UID page) const override {
        const int32_t index = GetDocumentPageIndex(page, 1);
        if (index < 0) return -1;
        const std::vector<Section> s = Sections();
        int32_t found = -1;
        for (std::size_t i = 0; i < s.size() && s[i].firstIndex <= index; ++i) found = static_cast<int32_t>(i);
        return found;
    }
    // Zero-based position in the numbering, one less than the page's number. In a section starting
    // at index 3 with number 5, the page at index 4 gives 5 - 1 + (4 - 3) = 5. A document without
    // stored sections gives plain page indices. The parity of this value steers Capacity() and
    // EffectiveBinding().
    int32_t GetPositionNumber(UID page, int32_t) const override {
        const int32_t index = GetDocumentPageIndex(page, 1);
        const int32_t section = GetSectionIndex(page);
        if (index < 0 || section < 0) return -1;
        const Section s = Sections()[section];
        return s.start - 1 + (index - s.firstIndex);
    }
    int32_t GetDocumentPageIndex(UID page, int32_t) const override {
        return page == kInvalidUID ? -1 : IndexOf(AllDocumentPages(Db()), page);
    }
    // Erasing first keeps at most one entry per page. A start of 0 or less therefore just removes
    // the section, and a start above kMaxStart is stored as kMaxStart.
    void SetSection(UID firstPage, int32_t start) override {
        Change();
        std::erase_if(record_.sections, [firstPage](const auto& e) { return e.first == firstPage; });
        if (start > 0) record_.sections.emplace_back(firstPage, std::min(start, kMaxStart));
    }
    // Removes entries whose first page is no longer in the document. The early return keeps the
    // record unmarked when there is nothing to drop, so Change() isn't called for a deletion that
    // touched no section.
    void DropDeadSections() override {
        const std::vector<UID> pages = AllDocumentPages(Db());
        auto dead = [&pages](const std::pair<UID, int32_t>& e) { return IndexOf(pages, e.first) < 0; };
        if (std::none_of(record_.sections.begin(), record_.sections.end(), dead)) return;
        Change();
        std::erase_if(record_.sections, dead);
    }

private:
    IDataBase* Db() const { return ::GetDataBase(this); }
    std::vector<Section> Sections() const {
        const std::vector<UID> pages = AllDocumentPages(Db());
        std::vector<Section> s;
        // Entries whose page is not a document page are passed over here but stay stored until
        // DropDeadSections() runs.
        for (const auto& [page, start] : record_.sections) {
            const int32_t index = IndexOf(pages, page);
            if (index >= 0) s.push_back(Section{index, start});
        }
        // SetSection() appends, so the stored order says nothing about page order.
        // GetSectionIndex() and GetSectionPageCount() both depend on this sort.
        std::sort(s.begin(), s.end(), [](const Section& a, const Section& b) { return a.firstIndex < b.firstIndex; });
        // With one stored section at index 4 starting at 10, the result is {0, 1}, {4, 10}. A
        // document without pages has no sections at all.
        if (!pages.empty() && (s.empty() || s.front().firstIndex != 0)) s.insert(s.begin(), Section{0, 1});
        return s;
    }
};

// The stored binding of one spread. -1 means none is set and EffectiveBinding() works one out;
// other values are capped there to the spread's current page count, so a binding larger than the
// spread may be stored.
class PersistSpreadBinding final : public PersistRecord<ISpreadBinding, BindingRecord> {
public:
    explicit PersistSpreadBinding(IPMUnknown* boss) : PersistRecord(boss) {}
    int32_t GetBinding() const override { return record_.binding; }
    void SetBinding(int32_t binding) override {
        Change();
        record_.binding = std::clamp(binding, -1, kMaxDocumentPages);
    }
};

// Shares IBoolData with the flags that commands carry, but is added to the workspace under
// kIID_IDELETEEMPTYPAGESPREF. It has to be queried with that ID.
class PersistDeleteEmptyPagesPref final : public PersistRecord<IBoolData, BoolRecord> {
public:
    explicit PersistDeleteEmptyPagesPref(IPMUnknown* boss) : PersistRecord(boss) {}
    void Set(bool value) override {
        Change();
        record_.value = value;
    }
    bool GetBool() const override { return record_.value; }
};

// The binding a NewSpreadCmd carries, held in memory only. It takes any value, since the clamp
// happens when the value reaches the spread's PersistSpreadBinding. Left at -1, the new spreads
// keep the binding they were created with.
class SpreadBindingData final : public CPMUnknown<ISpreadBinding> {
public:
    explicit SpreadBindingData(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetBinding() const override { return binding_; }
    void SetBinding(int32_t binding) override { binding_ = binding; }

private:
    int32_t binding_ = -1;
};

class PersistMargins final : public PersistRecord<IMargins, MarginsRecord> {
public:
    explicit PersistMargins(IPMUnknown* boss) : PersistRecord(boss) {}
    // Each output pointer may be null when the caller doesn't need that side.
    bool GetMargins(double* left, double* top, double* right, double* bottom) const override {
        if (left != nullptr) *left = record_.left;
        if (top != nullptr) *top = record_.top;
        if (right != nullptr) *right = record_.right;
        if (bottom != nullptr) *bottom = record_.bottom;
        return true;
    }
    // Replaces all four margins at once and stores them as given. The new-document path checks its
    // margins in UsableSetup() before they get here.
    void SetMargins(double left, double top, double right, double bottom) override {
        Change();
        record_ = MarginsRecord{left, top, right, bottom};
    }
};

class PersistColumns final : public PersistRecord<IColumns, ColumnsRecord> {
public:
    explicit PersistColumns(IPMUnknown* boss) : PersistRecord(boss) {}
    int32_t GetColumnCount(int32_t) const override { return record_.count; }
    double GetGutter(int32_t) const override { return record_.gutter; }
    // Clamps instead of failing. A negative gutter becomes 0, and so does a NaN, because it fails
    // the comparison.
    void SetColumns(int32_t count, double gutter) override {
        Change();
        record_.count = std::clamp(count, 1, ColumnsRecord::kMaxColumns);
        record_.gutter = gutter >= 0 ? gutter : 0;
    }
};

// Arguments of NewSpreadCmd. The unnamed parameters of Set() are ignored. A negative position
// means at the end, and a size of 0 by 0 means the size of the document's first page.
class NewSpreadCmdData final : public CPMUnknown<INewSpreadCmdData> {
public:
    explicit NewSpreadCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const UIDRef& document, int32_t spreadCount, int32_t position, int32_t pagesPerSpread, int32_t, int32_t,
             int32_t, int32_t, const PMPoint& pageSize) override {
        document_ = document;
        count_ = spreadCount;
        position_ = position;
        pages_ = pagesPerSpread;
        size_ = pageSize;
    }
    UIDRef GetDocument() const override { return document_; }
    int32_t GetSpreadCount() const override { return count_; }
    int32_t GetPosition() const override { return position_; }
    int32_t GetPagesPerSpread() const override { return pages_; }
    PMPoint GetPageSize() const override { return size_; }

private:
    UIDRef document_;
    int32_t count_ = 1;
    int32_t position_ = -1;
    int32_t pages_ = 0;
    PMPoint size_;
};

// Arguments of NewPageCmd. The position counts pages within the spread, negative for the end. A
// size of 0 by 0 takes the size of a neighbouring page.
class NewPageCmdData final : public CPMUnknown<INewPageCmdData> {
public:
    explicit NewPageCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const UIDRef& spread, int32_t pageCount, int32_t position, int32_t, int32_t,
             const PMPoint& pageSize) override {
        spread_ = spread;
        count_ = pageCount;
        position_ = position;
        size_ = pageSize;
    }
    UIDRef GetSpread() const override { return spread_; }
    int32_t GetPageCount() const override { return count_; }
    int32_t GetPosition() const override { return position_; }
    PMPoint GetPageSize() const override { return size_; }

private:
    UIDRef spread_;
    int32_t count_ = 1;
    int32_t position_ = -1;
    PMPoint size_;
};

// Carries the master for NewPageCmd. Left without one, the command takes over the neighbouring
// page's master. The second argument of SetMaster() is ignored.
class ApplyMasterCmdData final : public CPMUnknown<IApplyMasterCmdData> {
public:
    explicit ApplyMasterCmdData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetMaster(const UIDRef& masterSpread, int32_t) override { master_ = masterSpread; }
    UIDRef GetMaster() const override { return master_; }

private:
    UIDRef master_;
};

// Target spread and position, used by both MovePageCmd and MovePagesCmd, which hands its copy on
// to the command it wraps.
class PageMoveData final : public CPMUnknown<IPageMoveData> {
public:
    explicit PageMoveData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const UIDRef& spread, int32_t position) override {
        spread_ = spread;
        position_ = position;
    }
    UIDRef GetSpread() const override { return spread_; }
    int32_t GetPosition() const override { return position_; }

private:
    UIDRef spread_;
    int32_t position_ = -1;
};

// The page layer of a spread (its first child).
UID PageLayer(IDataBase* db, UID spread) { return SpreadLayerFor(db, spread, kInvalidUID); }

// Uses the inner bounds, so where the page sits in its spread doesn't matter. A page without
// geometry gives the same 612 by 792 the commands fall back on when there is no page to copy.
PMPoint SizeOf(IDataBase* db, UID page) {
    InterfacePtr<IGeometry> g(db, page);
    if (!g) return PMPoint(612, 792);
    const PMRect r = g->GetInnerBounds();
    return PMPoint(r.Width(), r.Height());
}

// Run on a size before MakePage() stores it as page bounds. Zero in either direction fails, so a
// size of 0 by 100 is neither a request for the default nor a valid size.
bool UsableSize(const PMPoint& size) {
    return std::isfinite(size.x) && std::isfinite(size.y) && size.x > 0 && size.y > 0 && size.x <= 1e6 &&
           size.y <= 1e6;
}

// A new spread (of the document's spread list at a position) with its layers; no pages.
UID MakeSpread(IDataBase* db, int32_t position) {
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    InterfacePtr<ILayerList> layers(db, db->GetRootUID());
    if (!spreads) return kInvalidUID;
    const UID spread = db->NewUID(kSpreadBoss);
    // The page layer must be the first child: the loops over item layers in RemoveEmptySpreads()
    // and PageItemKeeper start at child 1. It gets no document layer, which is how
    // SpreadLayerFor() with kInvalidUID finds it.
    const UID pageLayer = db->NewUID(kSpreadLayerBoss);
    if (!AttachChild(UIDRef(db, spread), pageLayer)) return kInvalidUID;
    // One spread layer per document layer, in the same order. Document layers must therefore exist
    // before the spread is made, as BuildNewDocument() takes care to do.
    for (int32_t i = 0; layers && i < layers->GetLayerCount(); ++i) {
        const UID part = db->NewUID(kSpreadLayerBoss);
        InterfacePtr<ISpreadLayer> spreadLayer(db, part);
        if (!spreadLayer) return kInvalidUID;
        spreadLayer->SetDocLayerUID(layers->GetNthLayerUID(i));
        AttachChild(UIDRef(db, spread), part);
    }
    // The spread enters the list only when its layers are in place, so anything that walks the
    // list finds a page layer in it.
    spreads->InsertSpread(spread, position);
    return spread;
}

// The page's bounds start at 0, 0 in its own coordinates. Its place in the spread is set
// afterwards by ArrangeSpreads(), which callers reach directly or through
// PageItemKeeper::Restore(). Without a master the page's applied master is left untouched. Any
// failed step gives kInvalidUID.
UID MakePage(IDataBase* db, UID spread, int32_t position, const PMPoint& size, UID master) {
    const UID page = db->NewUID(kPageBoss);
    InterfacePtr<IGeometry> geometry(db, page);
    InterfacePtr<IAppliedMaster> applied(db, page);
    if (!geometry || !applied || !geometry->SetStoredBounds(PMRect(0, 0, size.x, size.y))) return kInvalidUID;
    if (master != kInvalidUID) applied->SetMasterSpreadUID(master);
    if (!AttachChild(UIDRef(db, PageLayer(db, spread)), page, position)) return kInvalidUID;
    return page;
}

// Removes a spread without pages from the spread list, with its layers.
bool RemoveSpread(IDataBase* db, UID spread) {
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    InterfacePtr<IHierarchy> h(db, spread);
    if (!spreads || !h) return false;
    // The children are copied first, since DetachChild() below would shift the indices of the live
    // list.
    std::vector<UID> layers;
    for (int32_t i = 0; i < h->GetChildCount(); ++i) layers.push_back(h->GetChildUID(i));
    // All layers are checked before anything is removed, so a spread that still holds pages or
    // items is refused and left whole.
    for (UID layer : layers) {
        InterfacePtr<IHierarchy> lh(db, layer);
        if (lh && lh->GetChildCount() != 0) return false;
    }
    // The spread leaves the list before its parts are deleted, and the layers go before the spread
    // that is their parent.
    spreads->RemoveSpread(spread);
    for (UID layer : layers) {
        DetachChild(UIDRef(db, layer));
        if (!db->DeleteUID(layer)) return false;
    }
    return db->DeleteUID(spread);
}

// How many pages a spread keeps when pages shift (above).
int32_t Capacity(IDataBase* db, UID spread) {
    // In a facing document (2 per spread) a spread whose first page has an even position number
    // keeps one page. Position 0 stands alone, while a spread beginning at position 1 takes
    // positions 1 and 2. Other documents use the plain count.
    const int32_t perSpread = PagesPerSpreadOf(db);
    const std::vector<UID> pages = SpreadPages(db, spread);
    if (perSpread == 2 && !pages.empty() && PositionNumberOf(db, pages.front()) % 2 == 0) return 1;
    return perSpread;
}

// From the spread on, each spread passes its pages beyond its capacity to the next.
bool ShiftPages(IDataBase* db, UID spread) {
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    // Take spreads [a], [b, c], [d] in a facing document, with n inserted after a. The first
    // spread has [a, n] and keeps 1, so the second becomes [n, b, c] and keeps 2, and the third
    // becomes [c, d] and fits. An unknown spread gives index -1, and the function returns true
    // without doing anything.
    for (int32_t index = spreads ? spreads->GetSpreadIndex(spread) : -1; index >= 0;) {
        const UID at = spreads->GetNthSpreadUID(index);
        std::vector<UID> pages = SpreadPages(db, at);
        // Read anew for each spread, because the pages just pushed in may have changed its first
        // page and so its capacity.
        const int32_t keep = Capacity(db, at);
        // The first spread that fits ends the walk. Nothing was pushed out of it, so the spreads
        // after it are unchanged.
        if (static_cast<int32_t>(pages.size()) <= keep) return true;
        UID next = spreads->GetNthSpreadUID(index + 1);
        // Past the last spread a new one is added at the end to take the overflow.
        if (next == kInvalidUID) next = MakeSpread(db, -1);
        if (next == kInvalidUID) return false;
        const UID nextLayer = PageLayer(db, next);
        // Goes from the last page back to the first surplus one and puts each at index 0, which
        // keeps their order. For [a, b, c, d] with keep 2, d goes first, then c in front of it,
        // giving c, d ahead of the next spread's own pages.
        for (std::size_t i = pages.size(); i-- > static_cast<std::size_t>(keep);)
            if (!AttachChild(UIDRef(db, nextLayer), pages[i], 0)) return false;
        ++index;
    }
    return true;
}

// Base of the page commands: the announcement on the spread list's protocol.
class PageCmd : public Command {
public:
    explicit PageCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // The database of the item list. Commands that are told their document through their data
    // override Document() instead, because their item list is an output.
    IDataBase* Db() const { return GetItemList()->GetDataBase(); }
    static bool Failed() {
        Fail();
        return false;
    }
    // The document the command changes, for the announcement.
    virtual IDataBase* Document() const { return Db(); }
    // Commands whose data name the document work on its root.
    UIDRef DocumentRef() const {
        IDataBase* db = Document();
        return db != nullptr ? UIDRef(db, db->GetRootUID()) : UIDRef();
    }
    // Sends the change through the document root, with the command itself as the changer, so
    // observers can read its item list and data. It asks Document() rather than Db() to cover the
    // commands that create spreads and pages.
    void DoNotify() override {
        IDataBase* db = Document();
        InterfacePtr<ISubject> document(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        ICommand* self = this;
        if (document) document->Change(::GetClass(this), kIID_ISPREADLIST, self);
    }
};

// Every item is a document page of the command's database.
bool AreDocumentPages(IDataBase* db, const UIDList& items) {
    if (db == nullptr || items.empty()) return false;
    const std::vector<UID> pages = AllDocumentPages(db);
    // A repeated page fails the check. DeletePageCmd compares the list's length with the page
    // count and would otherwise delete the same page twice, and MovePageCmd would attach it twice.
    std::set<UID> seen;
    for (UID uid : items)
        if (IndexOf(pages, uid) < 0 || !seen.insert(uid).second) return false;
    return true;
}

// Inserts one or more spreads, each with the same number of pages, after checking all arguments.
// The new spreads are returned both as the item list and in the command's UID-list data.
class NewSpreadCmd final : public PageCmd {
public:
    explicit NewSpreadCmd(IPMUnknown* boss) : PageCmd(boss) {}

    // The target comes from the command's data, since the item list is filled only at the end of
    // Do().
    UIDRef GetTargetRef() const override { return DocumentRef(); }

protected:
    IDataBase* Document() const override {
        InterfacePtr<INewSpreadCmdData> data(this, INewSpreadCmdData::kIID);
        return data ? data->GetDocument().GetDataBase() : nullptr;
    }
    void Do() override {
        InterfacePtr<INewSpreadCmdData> data(this, INewSpreadCmdData::kIID);
        InterfacePtr<ISpreadBinding> binding(this, ISpreadBinding::kIID);
        IDataBase* db = Document();
        InterfacePtr<ISpreadList> spreads(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        if (!data || !spreads) return Fail();
        const int32_t count = data->GetSpreadCount(), pages = data->GetPagesPerSpread();
        const int32_t existing = static_cast<int32_t>(AllDocumentPages(db).size());
        // The single values are bounded first and the product is taken in 64 bits, so a large
        // count times a large page number can't overflow before it is compared. Zero pages per
        // spread is allowed and makes empty spreads.
        if (count < 1 || count > kMaxDocumentPages || pages < 0 || pages > kMaxDocumentPages ||
            static_cast<int64_t>(count) * pages + existing > kMaxDocumentPages)
            return Fail();
        PMPoint size = data->GetPageSize();
        // Only 0 by 0 asks for the default. It must be resolved before UsableSize(), which rejects
        // it.
        if (size.x == 0 && size.y == 0) {
            const std::vector<UID> all = AllDocumentPages(db);
            size = all.empty() ? PMPoint(612, 792) : SizeOf(db, all.front());
        }
        if (!UsableSize(size)) return Fail();
        int32_t position = data->GetPosition();
        // Any position outside the list means the end, so this command never fails because of its
        // position.
        if (position < 0 || position > spreads->GetSpreadCount()) position = spreads->GetSpreadCount();
        // The spreads before the new ones stay where they are.
        PageItemKeeper keeper(db, position);
        UIDList made(db);
        for (int32_t i = 0; i < count; ++i) {
            // Adding i puts each new spread behind the one before it. A fixed position would
            // reverse their order.
            const UID spread = MakeSpread(db, position + i);
            if (spread == kInvalidUID) return Fail();
            InterfacePtr<ISpreadBinding> stored(db, spread);
            // -1 means the caller gave no binding, and the new spread's own is left as it is.
            if (stored && binding && binding->GetBinding() != -1) stored->SetBinding(binding->GetBinding());
            for (int32_t p = 0; p < pages; ++p)
                if (MakePage(db, spread, -1, size, kInvalidUID) == kInvalidUID) return Fail();
            made.push_back(spread);
        }
        // Runs after the new spreads and pages all exist, because it rearranges the spreads and
        // then moves the later items along with their pages.
        keeper.Restore();
        SetItemList(made);
        InterfacePtr<IUIDListData> list(this, IUIDListData::kIID);
        if (list) list->Set(made);
    }
};

// Inserts pages into an existing spread. Size and master default to those of a neighbouring page,
// and with the IBoolData flag set, surplus pages flow on into the following spreads.
class NewPageCmd final : public PageCmd {
public:
    explicit NewPageCmd(IPMUnknown* boss) : PageCmd(boss) {}

    UIDRef GetTargetRef() const override { return DocumentRef(); }

protected:
    IDataBase* Document() const override {
        InterfacePtr<INewPageCmdData> data(this, INewPageCmdData::kIID);
        return data ? data->GetSpread().GetDataBase() : nullptr;
    }
    void Do() override {
        InterfacePtr<INewPageCmdData> data(this, INewPageCmdData::kIID);
        InterfacePtr<IApplyMasterCmdData> master(this, IApplyMasterCmdData::kIID);
        InterfacePtr<IBoolData> allowShift(this, IBoolData::kIID);
        IDataBase* db = Document();
        const UID spread = data ? data->GetSpread().GetUID() : kInvalidUID;
        InterfacePtr<ISpreadList> spreads(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        if (!data || !spreads || spreads->GetSpreadIndex(spread) < 0) return Fail();
        const int32_t count = data->GetPageCount();
        const std::vector<UID> inSpread = SpreadPages(db, spread);
        if (count < 1 || count > kMaxDocumentPages ||
            static_cast<int64_t>(AllDocumentPages(db).size()) + count > kMaxDocumentPages)
            return Fail();
        // Positions outside the spread mean its end. The clamp must come before the neighbour is
        // picked, as it is read from inSpread[position - 1].
        int32_t position = data->GetPosition();
        if (position < 0 || position > static_cast<int32_t>(inSpread.size()))
            position = static_cast<int32_t>(inSpread.size());
        // The neighbour: the page before the position, else the one after, else the document's
        // first page.
        UID neighbour = position > 0 ? inSpread[position - 1] : kInvalidUID;
        if (neighbour == kInvalidUID && !inSpread.empty()) neighbour = inSpread.front();
        if (neighbour == kInvalidUID) {
            const std::vector<UID> all = AllDocumentPages(db);
            if (!all.empty()) neighbour = all.front();
        }
        PMPoint size = data->GetPageSize();
        if (size.x == 0 && size.y == 0) size = neighbour != kInvalidUID ? SizeOf(db, neighbour) : PMPoint(612, 792);
        UID masterSpread = master ? master->GetMaster().GetUID() : kInvalidUID;
        // A master named by the caller wins; otherwise the neighbour's is used, which may itself
        // be none.
        if (masterSpread == kInvalidUID && neighbour != kInvalidUID) {
            InterfacePtr<IAppliedMaster> applied(db, neighbour);
            if (applied) masterSpread = applied->GetMasterSpreadUID();
        }
        // Last check before the document changes. A master must really be a master spread, not
        // just a valid UID.
        if (!UsableSize(size) || (masterSpread != kInvalidUID && !IsA(db, masterSpread, kMasterSpreadBoss)))
            return Fail();
        // Pages go into this spread and may shift into the ones after it; the earlier ones stay.
        PageItemKeeper keeper(db, spreads->GetSpreadIndex(spread));
        UIDList made(db);
        for (int32_t i = 0; i < count; ++i) {
            // The pages are made next to each other: position 1 and count 2 put them at 1 and 2,
            // ahead of the page that was at 1.
            const UID page = MakePage(db, spread, position + i, size, masterSpread);
            if (page == kInvalidUID) return Fail();
            made.push_back(page);
        }
        // Without the flag the spread simply grows, even beyond the document's pages per spread.
        if (allowShift && allowShift->GetBool() && !ShiftPages(db, spread)) return Fail();
        keeper.Restore();
        SetItemList(made);
    }
};

// Deletes the items that lie on a page (by their centre) in the page's spread.
bool DeleteItemsOnPage(IDataBase* db, UID page) {
    // The page must sit in a spread, since the search for its items works by page index within
    // that spread.
    InterfacePtr<IHierarchy> h(db, page);
    InterfacePtr<ISpreadPageList> list(db, h ? h->GetSpreadUID() : kInvalidUID);
    if (!list) return false;
    const std::vector<UID> pages = SpreadPages(db, h->GetSpreadUID());
    UIDList items(db);
    list->GetItemsOnPage(IndexOf(pages, page), &items, 0, 0, 0);
    // A page without items counts as success; there would be no item to make the command from.
    if (items.empty()) return true;
    // The first item only supplies the delete command. Its item list is then set to all the items,
    // so they go in one command.
    InterfacePtr<IPageItemDeletion> deletion(db, items[0]);
    InterfacePtr<ICommand> cmd(deletion ? deletion->CreateDeleteCmd(1) : nullptr);
    if (!cmd) return false;
    cmd->SetItemList(items);
    cmd->SetUndoability(ICommand::kAutoUndo);
    return CmdUtils::ProcessCommand(cmd) == kSuccess;
}

// Deletes pages with the items on them, then the spreads this leaves empty, then sections that
// began on a deleted page. The rest is rearranged at the end. With the IBoolData flag set, it
// drops entries it can't delete instead of failing.
class DeletePageCmd final : public PageCmd {
public:
    explicit DeletePageCmd(IPMUnknown* boss) : PageCmd(boss) {}

protected:
    void Do() override {
        IDataBase* db = Db();
        UIDList pages = *GetItemList();
        InterfacePtr<IBoolData> lenient(this, IBoolData::kIID);
        if (lenient && lenient->GetBool() && db != nullptr) {
            // Pages gone meanwhile are passed over, and the document keeps a page.
            const std::vector<UID> all = AllDocumentPages(db);
            // In a document of 3 pages with all 3 listed, the first passes (0 + 1 < 3), the second
            // passes (1 + 1 < 3) and the third doesn't (2 + 1 < 3 is false), so one page remains.
            // Repeated entries are skipped by Contains().
            UIDList still(db);
            for (UID page : pages)
                if (IndexOf(all, page) >= 0 && !still.Contains(page) && still.size() + 1 < all.size())
                    still.push_back(page);
            // Nothing left to delete is no error here; the command ends without touching the
            // document.
            if (still.empty()) return;
            pages = still;
            // The item list is replaced so that it names just the pages that get deleted, also for
            // the observers told by DoNotify().
            SetItemList(pages);
        }
        // The strict rule, which a filtered list meets as well. Because AreDocumentPages()
        // excludes repeats, comparing sizes proves that at least one page is left.
        if (!AreDocumentPages(db, pages) || pages.size() >= AllDocumentPages(db).size()) return Fail();
        // Items go while all pages are still in place, because they are found through the page's
        // index in its spread.
        for (UID page : pages)
            if (!DeleteItemsOnPage(db, page)) return Fail();
        // The spreads before the first that loses a page stay where they are.
        InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
        // Starts past the last spread and falls to the lowest one affected: pages in spreads 3 and
        // 1 give 1. A lookup that fails counts as spread 0, which only widens the range.
        int32_t from = spreads ? spreads->GetSpreadCount() : 0;
        for (UID page : pages) {
            InterfacePtr<IHierarchy> h(db, page);
            if (h && spreads) from = std::min(from, std::max(spreads->GetSpreadIndex(h->GetSpreadUID()), 0));
        }
        // Created after the items of the doomed pages are gone and before any page is detached, so
        // it records the surviving items with their original page positions.
        PageItemKeeper keeper(db, from);
        std::set<UID> emptied;
        for (UID page : pages) {
            InterfacePtr<IHierarchy> h(db, page);
            // Must be read before DetachChild(), which takes the page out of the hierarchy that
            // leads to its spread.
            const UID spread = h ? h->GetSpreadUID() : kInvalidUID;
            DetachChild(UIDRef(db, page));
            if (!db->DeleteUID(page)) return Fail();
            // Only noted here and removed after the loop. Being a set, it lists each spread once.
            if (SpreadPages(db, spread).empty()) emptied.insert(spread);
        }
        if (!RemoveEmptySpreads(db, emptied)) return Fail();
        // The section list is asked for only if the document has a stored record of it, the same
        // test PositionNumberOf() makes.
        InterfacePtr<ISectionList> sections(HasRecord(db, db->GetRootUID(), kPersistSectionListImpl) ? db : nullptr,
                                            db->GetRootUID());
        // Pages of a dropped section that are still there fall to the section before it, or to the
        // implicit first one.
        if (sections) sections->DropDeadSections();
        keeper.Restore();
    }

public:
    // The items of emptied spreads (pasteboard items) go first; then the spreads.
    static bool RemoveEmptySpreads(IDataBase* db, const std::set<UID>& spreads) {
        // Shared by DeletePageCmd and MovePageCmd. The spreads must already be without pages,
        // otherwise RemoveSpread() refuses them and this returns false.
        for (UID spread : spreads) {
            InterfacePtr<IHierarchy> h(db, spread);
            UIDList items(db);
            // Child 0 is the page layer, so the items are looked for from child 1 on.
            for (int32_t i = 1; h && i < h->GetChildCount(); ++i) {
                InterfacePtr<IHierarchy> layer(db, h->GetChildUID(i));
                for (int32_t j = 0; layer && j < layer->GetChildCount(); ++j) items.push_back(layer->GetChildUID(j));
            }
            // RemoveSpread() refuses layers that still have children, so the items have to be
            // deleted before it is called.
            if (!items.empty()) {
                InterfacePtr<IPageItemDeletion> deletion(db, items[0]);
                InterfacePtr<ICommand> cmd(deletion ? deletion->CreateDeleteCmd(1) : nullptr);
                if (!cmd) return false;
                cmd->SetItemList(items);
                cmd->SetUndoability(ICommand::kAutoUndo);
                if (CmdUtils::ProcessCommand(cmd) != kSuccess) return false;
            }
            if (!RemoveSpread(db, spread)) return false;
        }
        return true;
    }
};

// Moves document pages, in the order listed, into a spread of the same database, takes their items
// along and removes the spreads this empties.
class MovePageCmd final : public PageCmd {
public:
    explicit MovePageCmd(IPMUnknown* boss) : PageCmd(boss) {}

protected:
    void Do() override {
        IDataBase* db = Db();
        InterfacePtr<IPageMoveData> data(this, IPageMoveData::kIID);
        InterfacePtr<ISpreadList> spreads(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        const UIDList pages = *GetItemList();
        if (!data || !spreads || !AreDocumentPages(db, pages) || data->GetSpread().GetDataBase() != db ||
            spreads->GetSpreadIndex(data->GetSpread().GetUID()) < 0)
            return Fail();
        const UID target = data->GetSpread().GetUID();
        // The position counts the target's pages that stay where they are.
        std::vector<UID> staying;
        // Moving a out of [a, b, c] to position 2 of the same spread leaves [b, c] staying and
        // gives [b, c, a]. Counting a as well would make position 2 mean a place before c.
        for (UID page : SpreadPages(db, target))
            if (std::find(pages.begin(), pages.end(), page) == pages.end()) staying.push_back(page);
        int32_t position = data->GetPosition();
        if (position < 0 || position > static_cast<int32_t>(staying.size()))
            position = static_cast<int32_t>(staying.size());
        PageItemKeeper keeper(db);
        std::set<UID> left;
        for (UID page : pages) {
            InterfacePtr<IHierarchy> h(db, page);
            // The target is left out, since it receives the pages and can't end up empty.
            if (h && h->GetSpreadUID() != target) left.insert(h->GetSpreadUID());
            // All pages are detached before the first is attached, so the positions used below
            // count only the staying pages and those already placed.
            DetachChild(UIDRef(db, page));
        }
        const UID layer = PageLayer(db, target);
        // Consecutive positions keep the listed order: x and y at position 1 land at 1 and 2.
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (!AttachChild(UIDRef(db, layer), pages[i], position + static_cast<int32_t>(i))) return Fail();
        std::set<UID> emptied;
        for (UID spread : left)
            if (SpreadPages(db, spread).empty()) emptied.insert(spread);
        // Items stay with their pages, so emptied spreads hold only pasteboard items.
        keeper.Restore();
        if (!DeletePageCmd::RemoveEmptySpreads(db, emptied)) return Fail();
        // Removing spreads changes the list again, so the remaining ones are arranged a second
        // time. The keeper may be restored repeatedly and skips items deleted in between.
        keeper.Restore();
    }
};

// Does its work by processing a MovePageCmd with its own data and item list, so the rules for
// positions and emptied spreads are those of that command.
class MovePagesCmd final : public PageCmd {
public:
    explicit MovePagesCmd(IPMUnknown* boss) : PageCmd(boss) {}

protected:
    void Do() override {
        InterfacePtr<IPageMoveData> data(this, IPageMoveData::kIID);
        InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kMovePageCmdBoss));
        InterfacePtr<IPageMoveData> moveData(move, IPageMoveData::kIID);
        if (!data || !moveData) return Fail();
        // The data and the item list must both be copied over, as the inner command sees nothing
        // of this one.
        moveData->Set(data->GetSpread(), data->GetPosition());
        move->SetItemList(*GetItemList());
        move->SetUndoability(ICommand::kAutoUndo);
        (void)CmdUtils::ProcessCommand(move);
    }
};

// Sets one binding on all listed spreads. -1 clears it, so that EffectiveBinding() derives it
// again.
class SetSpreadBindingCmd final : public PageCmd {
public:
    explicit SetSpreadBindingCmd(IPMUnknown* boss) : PageCmd(boss) {}

protected:
    void Do() override {
        IDataBase* db = Db();
        InterfacePtr<IIntData> value(this, IIntData::kIID);
        InterfacePtr<ISpreadList> spreads(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        if (!value || !spreads || GetItemList()->empty() || value->Get() < -1 || value->Get() > kMaxDocumentPages)
            return Fail();
        // Every spread is checked before the first is changed, so a list with one foreign entry
        // changes none of them.
        for (UID spread : *GetItemList())
            if (spreads->GetSpreadIndex(spread) < 0) return Fail();
        // A binding can shift pages within their spread, so the items are recorded first and moved
        // along with the pages afterwards.
        PageItemKeeper keeper(db);
        for (UID spread : *GetItemList()) {
            InterfacePtr<ISpreadBinding> binding(db, spread);
            if (!binding) return Fail();
            binding->SetBinding(value->Get());
        }
        keeper.Restore();
    }
};

// Starts a section on exactly one page, or removes it with a start of 0. A start above kMaxStart
// is refused here, although SetSection() itself would cap it.
class SetSectionCmd final : public PageCmd {
public:
    explicit SetSectionCmd(IPMUnknown* boss) : PageCmd(boss) {}

protected:
    void Do() override {
        IDataBase* db = Db();
        InterfacePtr<IIntData> start(this, IIntData::kIID);
        InterfacePtr<ISectionList> sections(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        if (!start || !sections || GetItemList()->size() != 1 || !AreDocumentPages(db, *GetItemList()) ||
            start->Get() < 0 || start->Get() > ISectionList::kMaxStart)
            return Fail();
        // Taken before the section changes, while pages and items still agree in position.
        PageItemKeeper keeper(db);
        sections->SetSection((*GetItemList())[0], start->Get());
        // Position numbers decide the sides of a facing document's pages.
        keeper.Restore();
    }
};

// Expects the document root as its only item and writes the flag to the document's workspace. No
// page moves, so it needs no PageItemKeeper.
class SetDeleteEmptyPagesPrefCmd final : public PageCmd {
public:
    explicit SetDeleteEmptyPagesPrefCmd(IPMUnknown* boss) : PageCmd(boss) {}

protected:
    void Do() override {
        IDataBase* db = Db();
        InterfacePtr<IBoolData> value(this, IBoolData::kIID);
        InterfacePtr<IBoolData> pref(db, WorkspaceOf(db), kIID_IDELETEEMPTYPAGESPREF);
        if (!value || !pref || GetItemList()->size() != 1 || (*GetItemList())[0] != db->GetRootUID()) return Fail();
        pref->Set(value->GetBool());
    }
};

// Ties each command class to its implementation and the data interfaces it carries. These must
// match what Do() and the PageCmds functions query: without IBoolData on the new-page command, for
// example, PageCmds::NewPages() returns kFailure.
const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kNewSpreadCmdBoss, kNewSpreadCmdImpl,
                                {INewSpreadCmdData::kIID, kNewSpreadCmdDataImpl},
                                {ISpreadBinding::kIID, kSpreadBindingDataImpl},
                                {IUIDListData::kIID, kUIDListDataImpl})},
    HostClassLink{COMMAND_CLASS(kNewPageCmdBoss, kNewPageCmdImpl, {INewPageCmdData::kIID, kNewPageCmdDataImpl},
                                {IApplyMasterCmdData::kIID, kApplyMasterCmdDataImpl},
                                {IBoolData::kIID, kBoolDataImpl})},
    HostClassLink{COMMAND_CLASS(kDeletePageCmdBoss, kDeletePageCmdImpl, {IBoolData::kIID, kBoolDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetDeleteEmptyPagesPrefCmdBoss, kSetDeleteEmptyPagesPrefCmdImpl,
                                {IBoolData::kIID, kBoolDataImpl})},
    HostClassLink{COMMAND_CLASS(kMovePageCmdBoss, kMovePageCmdImpl, {IPageMoveData::kIID, kPageMoveDataImpl})},
    HostClassLink{COMMAND_CLASS(kMovePagesCmdBoss, kMovePagesCmdImpl, {IPageMoveData::kIID, kPageMoveDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetSpreadBindingCmdBoss, kSetSpreadBindingCmdImpl, {IIntData::kIID, kIntDataImpl})},
    HostClassLink{COMMAND_CLASS(kSetSectionCmdBoss, kSetSectionCmdImpl, {IIntData::kIID, kIntDataImpl})},
};

// Adds the stored records to classes defined elsewhere: pages per spread and the empty-pages flag
// to the workspace, sections to the document, the binding to spreads, margins and columns to
// pages.
struct PageSetupAddIns {
    PageSetupAddIns() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kDocWorkspaceBoss,
                            {{IPagesPerSpread::kIID, kPersistPagesPerSpreadImpl},
                             {kIID_IDELETEEMPTYPAGESPREF, kPersistDeleteEmptyPagesPrefImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{ISectionList::kIID, kPersistSectionListImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kSpreadBoss, {{ISpreadBinding::kIID, kPersistSpreadBindingImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{
            kPageBoss, {{IMargins::kIID, kPersistMarginsImpl}, {IColumns::kIID, kPersistColumnsImpl}}});
    }
};
// Exists for its constructor, which makes the additions during static initialisation.
const PageSetupAddIns gAddIns;

// New documents (session.h): master A and the spreads with their pages, made before anything
// is recorded; once the document is signalled its spreads are broadcast and A applied.
bool SetUpPage(IDataBase* db, UID page, const NewDocumentSetup& setup) {
    // Gives a page the setup's margins and columns. Used for master and document pages alike, so
    // both start out the same.
    InterfacePtr<IMargins> margins(db, page);
    InterfacePtr<IColumns> columns(db, page);
    if (!margins || !columns) return false;
    margins->SetMargins(setup.marginLeft, setup.marginTop, setup.marginRight, setup.marginBottom);
    columns->SetColumns(setup.columns, setup.gutter);
    return true;
}

// Checks the whole setup before BuildNewDocument() changes anything. The margins must leave some
// area: on a page 612 wide, 306 left and 306 right add up to 612 and are refused.
bool UsableSetup(const NewDocumentSetup& s) {
    const bool margins = MarginsRecord{s.marginLeft, s.marginTop, s.marginRight, s.marginBottom}.Valid();
    return UsableSize(PMPoint(s.pageWidth, s.pageHeight)) && margins && s.marginLeft + s.marginRight < s.pageWidth &&
           s.marginTop + s.marginBottom < s.pageHeight && ColumnsRecord{s.columns, s.gutter}.Valid() &&
           s.pageCount >= 1 && s.pageCount <= kMaxDocumentPages && s.pagesPerSpread >= 1 &&
           s.pagesPerSpread <= IPagesPerSpread::kMaxPagesPerSpread;
}

// A text frame filling the page's margins, with the setup's columns, in its own new story.
bool AddMasterTextFrame(IDataBase* db, UID page, UID layer, const NewDocumentSetup& setup) {
    InterfacePtr<ITransform> pt(db, page);
    if (!pt) return false;
    // In the page's own coordinates. A page of 612 by 792 with margins of 36 gives the corners 36,
    // 36 and 576, 756.
    const PMRect inner(setup.marginLeft, setup.marginTop, setup.pageWidth - setup.marginRight,
                       setup.pageHeight - setup.marginBottom);
    const UID frame = db->NewUID(kSplineItemBoss);
    const UID column = db->NewUID(kMultiColumnItemBoss);
    InterfacePtr<IPathGeometry> path(db, frame);
    InterfacePtr<ITextColumns> columns(db, column);
    if (!path || !columns || !AttachChild(UIDRef(db, layer), frame) || !AttachChild(UIDRef(db, frame), column))
        return false;
    // The frame hangs in an item layer, not under the page, so the rectangle is carried from the
    // page's coordinates to its parent's. The page needs its final place by then, which is why
    // BuildNewDocument() calls this after ArrangeSpreads().
    path->SetPaths(RectanglePath(pt->GetInnerToParentMatrix().TransformBounds(inner)));
    columns->SetColumns(setup.columns, setup.gutter);
    const NewTextFrameHook hook = GetNewTextFrameHook();
    // The hook is optional. Without one the frame is left as built and this still succeeds.
    return hook == nullptr || hook(db, column);
}

bool BuildNewDocument(IDataBase* db, const NewDocumentSetup& setup) {
    if (!UsableSetup(setup)) return false;
    InterfacePtr<IPagesPerSpread> pps(db, WorkspaceOf(db));
    InterfacePtr<ILayerList> layers(db, db->GetRootUID());
    InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID());
    if (!pps || !layers || !masters) return false;
    // Set ahead of the pages because PagesPerSpreadOf(), which page arrangement rests on, reads
    // the stored value.
    pps->SetPagesPerSpread(setup.pagesPerSpread);
    const UID layer = db->NewUID(kDocumentLayerBoss);
    InterfacePtr<IDocumentLayer> layerData(db, layer);
    if (!layerData) return false;
    PMString layerName("Layer 1");
    layerName.SetTranslatable(false);
    layerData->SetName(layerName);
    // Must come before the first MakeSpread(), which makes one spread layer per document layer.
    // Otherwise the spreads would have no layer for items and the master text frame no place to
    // go.
    layers->InsertLayer(layer, -1);

    // Master A: as many pages as a spread holds.
    const UID master = MakeSpread(db, -1);
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    if (master == kInvalidUID || !spreads) return false;
    // MakeSpread made a spread; a master spread is made the same way under its own class.
    spreads->RemoveSpread(master);
    const UID masterSpread = db->NewUID(kMasterSpreadBoss);
    InterfacePtr<IHierarchy> from(db, master);
    std::vector<UID> children;
    // Copied before the loop below re-attaches them, which empties the list being read.
    for (int32_t i = 0; from && i < from->GetChildCount(); ++i) children.push_back(from->GetChildUID(i));
    for (UID child : children)
        if (!AttachChild(UIDRef(db, masterSpread), child)) return false;
    // The helper spread is deleted once its layers hang under the master spread, so they aren't
    // lost with it.
    if (!db->DeleteUID(master)) return false;
    InterfacePtr<IMasterSpread> masterNames(db, masterSpread);
    if (!masterNames) return false;
    PMString prefix("A"), base("Master");
    masterNames->SetNames(prefix, base);
    masters->InsertMasterSpread(masterSpread, -1);
    const PMPoint size(setup.pageWidth, setup.pageHeight);
    std::vector<UID> masterPages;
    for (int32_t i = 0; i < setup.pagesPerSpread; ++i) {
        const UID page = MakePage(db, masterSpread, -1, size, kInvalidUID);
        if (page == kInvalidUID || !SetUpPage(db, page, setup)) return false;
        // Kept for the text frames, which are added only after the spreads are arranged.
        masterPages.push_back(page);
    }

    // The document pages, each spread filled to what it takes.
    for (int32_t made = 0; made < setup.pageCount;) {
        const UID spread = MakeSpread(db, -1);
        if (spread == kInvalidUID) return false;
        // The same rule as in Capacity(): in a facing document the first page stands alone. Five
        // pages give made = 0, take 1; made = 1, take 2; made = 3, take 2. Four pages end with a
        // single page in the last spread, because the inner loop also stops at pageCount.
        const int32_t take = setup.pagesPerSpread == 2 && made % 2 == 0 ? 1 : setup.pagesPerSpread;
        for (int32_t i = 0; i < take && made < setup.pageCount; ++i, ++made) {
            const UID page = MakePage(db, spread, -1, size, kInvalidUID);
            if (page == kInvalidUID || !SetUpPage(db, page, setup)) return false;
        }
    }
    ArrangeSpreads(db);
    if (setup.masterTextFrame) {
        // The master spread's layer that belongs to "Layer 1", not its page layer, so the frames
        // are ordinary items on that layer.
        const UID masterLayer = SpreadLayerFor(db, masterSpread, layer);
        for (UID page : masterPages)
            if (!AddMasterTextFrame(db, page, masterLayer, setup)) return false;
    }
    return true;
}

// Announces the finished layout and applies the first master to every document page. It needs the
// spreads and the master that BuildNewDocument() made.
void StartNewDocument(IDataBase* db) {
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID());
    InterfacePtr<ISubject> document(db, db->GetRootUID());
    if (!spreads || !masters || !document) return;
    UIDList all(db);
    for (int32_t i = 0; i < spreads->GetSpreadCount(); ++i) all.push_back(spreads->GetNthSpreadUID(i));
    // The changer of the broadcast carries the spreads in its UID-list data.
    InterfacePtr<ICommand> changer(CmdUtils::CreateCommand(kNewSpreadCmdBoss));
    InterfacePtr<IUIDListData> list(changer, IUIDListData::kIID);
    if (!changer || !list) return;
    list->Set(all);
    changer->SetItemList(all);
    document->Change(kNewDocLayoutMessage, kIID_ISPREADLIST, changer.get());
    UIDList pages(db);
    for (UID page : AllDocumentPages(db)) pages.push_back(page);
    (void)MasterCmds::ApplyMaster(pages, masters->GetNthMasterSpreadUID(0), false);
    // Clears whatever error code the steps above left, so it doesn't carry over into the caller's
    // next operation.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

// Registers the two functions during static initialisation: the first builds the layout, the
// second announces it.
struct NewDocumentRegistration {
    NewDocumentRegistration() { SetNewDocumentLayout(NewDocumentLayout{&BuildNewDocument, &StartNewDocument}); }
};
const NewDocumentRegistration gNewDocument;

// Processes a command and reads its item list afterwards, which is where the new-spread and
// new-page commands put what they made. The list is copied on failure too, so callers must check
// the result before using it.
ErrorCode Run(const InterfacePtr<ICommand>& cmd, UIDList* made = nullptr) {
    if (!cmd) return kFailure;
    const ErrorCode result = CmdUtils::ProcessCommand(cmd);
    if (made != nullptr) *made = *cmd->GetItemList();
    return result;
}

}  // namespace

// Binds each class to the implementation ID that the class tables above refer to. An ID listed
// there needs its line here.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistPagesPerSpread, kPersistPagesPerSpreadImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistSectionList, kPersistSectionListImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistSpreadBinding, kPersistSpreadBindingImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistMargins, kPersistMarginsImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistColumns, kPersistColumnsImpl)
REGISTER_HOST_IMPLEMENTATION(SpreadBindingData, kSpreadBindingDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewSpreadCmdData, kNewSpreadCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewPageCmdData, kNewPageCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(ApplyMasterCmdData, kApplyMasterCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(PageMoveData, kPageMoveDataImpl)
REGISTER_HOST_IMPLEMENTATION(NewSpreadCmd, kNewSpreadCmdImpl)
REGISTER_HOST_IMPLEMENTATION(NewPageCmd, kNewPageCmdImpl)
REGISTER_HOST_IMPLEMENTATION(DeletePageCmd, kDeletePageCmdImpl)
REGISTER_HOST_IMPLEMENTATION(MovePageCmd, kMovePageCmdImpl)
REGISTER_HOST_IMPLEMENTATION(MovePagesCmd, kMovePagesCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetSpreadBindingCmd, kSetSpreadBindingCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetSectionCmd, kSetSectionCmdImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistDeleteEmptyPagesPref, kPersistDeleteEmptyPagesPrefImpl)
REGISTER_HOST_IMPLEMENTATION(SetDeleteEmptyPagesPrefCmd, kSetDeleteEmptyPagesPrefCmdImpl)

bool HasLayoutRecord(IDataBase* db, UID uid, ImplementationID impl) {
    // Needs the concrete DataBase to capture an object's image. Any other kind of database, a null
    // one or an invalid UID gives false.
    auto* d = dynamic_cast<DataBase*>(db);
    return d != nullptr && d->IsValidUID(uid) && d->CaptureImage(uid, impl).has_value();
}

// Without a stored section list the plain page index is used, which equals what a single section
// starting at 1 would give. A page outside the document gives -1 either way.
int32_t PositionNumberOf(IDataBase* db, UID page) {
    if (db != nullptr && HasRecord(db, db->GetRootUID(), kPersistSectionListImpl)) {
        InterfacePtr<ISectionList> sections(db, db->GetRootUID());
        if (sections) return sections->GetPositionNumber(page, 1);
    }
    return IndexOf(AllDocumentPages(db), page);
}

// False when the document has no stored flag.
bool DeleteEmptyPagesOf(IDataBase* db) {
    const UID workspace = WorkspaceOf(db);
    if (!HasRecord(db, workspace, kPersistDeleteEmptyPagesPrefImpl)) return false;
    InterfacePtr<IBoolData> pref(db, workspace, kIID_IDELETEEMPTYPAGESPREF);
    return pref && pref->GetBool();
}

// A document without the record counts as having 1 page per spread, so the rules for facing pages
// don't apply to it.
int32_t PagesPerSpreadOf(IDataBase* db) {
    const UID workspace = WorkspaceOf(db);
    if (!HasRecord(db, workspace, kPersistPagesPerSpreadImpl)) return 1;
    InterfacePtr<IPagesPerSpread> pps(db, workspace);
    return pps ? pps->GetPagesPerSpread() : 1;
}

// Passing kInvalidUID finds the page layer, the one spread layer MakeSpread() leaves without a
// document layer. A spread with no match gives kInvalidUID.
UID SpreadLayerFor(IDataBase* db, UID spread, UID documentLayer) {
    InterfacePtr<IHierarchy> h(db, spread);
    for (int32_t i = 0; h && i < h->GetChildCount(); ++i) {
        InterfacePtr<ISpreadLayer> layer(db, h->GetChildUID(i));
        if (layer && layer->GetDocLayerUID() == documentLayer) return h->GetChildUID(i);
    }
    return kInvalidUID;
}

// A stored binding wins, capped to the page count: 5 on a spread of 2 pages gives 2. Otherwise
// only facing documents have one: a first page at position 0 gives 0, at position 1 gives 1. All
// other cases, master spreads included, give -1.
int32_t EffectiveBinding(IDataBase* db, UID spread) {
    if (db == nullptr || ClassOf(db, spread) != kSpreadBoss) return -1;
    const std::vector<UID> pages = SpreadPages(db, spread);
    InterfacePtr<ISpreadBinding> binding(HasRecord(db, spread, kPersistSpreadBindingImpl) ? db : nullptr, spread);
    if (binding && binding->GetBinding() >= 0)
        return std::min(binding->GetBinding(), static_cast<int32_t>(pages.size()));
    if (PagesPerSpreadOf(db) != 2 || pages.empty()) return -1;
    return PositionNumberOf(db, pages.front()) % 2 != 0 ? 1 : 0;
}

// Records for each item its page, its document layer and the matrices of both, before pages move.
// Spreads ahead of fromSpread are left out, so a command must pass the first spread it can affect,
// by its index before the change.
PageItemKeeper::PageItemKeeper(IDataBase* db, int32_t fromSpread) : db_(db), from_(std::max(fromSpread, 0)) {
    if (db == nullptr) return;
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    for (int32_t s = from_; spreads && s < spreads->GetSpreadCount(); ++s) {
        const UID spread = spreads->GetNthSpreadUID(s);
        const std::vector<UID> pages = SpreadPages(db, spread);
        InterfacePtr<ISpreadPageList> list(db, spread);
        // An item is recorded once, with the first page that reports it. Without this, Restore()
        // could place it twice against different pages.
        std::set<UID> placed;
        for (std::size_t p = 0; list && p < pages.size(); ++p) {
            UIDList items(db);
            list->GetItemsOnPage(static_cast<int32_t>(p), &items, 0, 0, 0);
            for (UID item : items) {
                if (!placed.insert(item).second) continue;
                InterfacePtr<IHierarchy> h(db, item);
                InterfacePtr<ISpreadLayer> layer(db, h ? h->GetParentUID() : kInvalidUID);
                InterfacePtr<ITransform> t(db, item);
                // The page's matrix is saved with the item's because Restore() needs the old
                // relation between the two, and the page's own changes in between.
                InterfacePtr<ITransform> pt(db, pages[p]);
                if (!layer || !t || !pt) continue;
                kept_.push_back(Kept{item, pages[p], layer->GetDocLayerUID(), t->GetInnerToParentMatrix(),
                                     pt->GetInnerToParentMatrix()});
            }
        }
        // Pasteboard items go with the spread's first page.
        InterfacePtr<IHierarchy> h(db, spread);
        // A spread without pages has nothing to tie its items to, so they aren't recorded and stay
        // where they are.
        InterfacePtr<ITransform> first(db, pages.empty() ? kInvalidUID : pages.front());
        for (int32_t i = 1; h && first && i < h->GetChildCount(); ++i) {
            InterfacePtr<IHierarchy> layer(db, h->GetChildUID(i));
            InterfacePtr<ISpreadLayer> spreadLayer(layer, ISpreadLayer::kIID);
            for (int32_t j = 0; layer && spreadLayer && j < layer->GetChildCount(); ++j) {
                const UID item = layer->GetChildUID(j);
                InterfacePtr<ITransform> t(db, item);
                // The set now filters out the items already recorded on a page, which leaves those
                // on the pasteboard.
                if (!t || !placed.insert(item).second) continue;
                kept_.push_back(Kept{item, pages.front(), spreadLayer->GetDocLayerUID(), t->GetInnerToParentMatrix(),
                                     first->GetInnerToParentMatrix()});
            }
        }
    }
}

// Arranges the spreads, then puts each recorded item back at its old place relative to its page.
// It always works from the matrices saved at construction, so a second call corrects the result
// rather than adding to it.
void PageItemKeeper::Restore() {
    if (db_ == nullptr) return;
    // Must run first, as the loop below reads the pages' new matrices.
    ArrangeSpreads(db_, from_);
    for (const Kept& k : kept_) {
        // Items and pages deleted since the recording are passed over, which lets commands delete
        // things between construction and this call.
        if (!db_->IsValidUID(k.item) || !db_->IsValidUID(k.page)) continue;
        InterfacePtr<IHierarchy> page(db_, k.page);
        InterfacePtr<IHierarchy> item(db_, k.item);
        InterfacePtr<ITransform> t(db_, k.item);
        InterfacePtr<ITransform> pt(db_, k.page);
        if (!page || !item || !t || !pt) continue;
        const UID layer = SpreadLayerFor(db_, page->GetSpreadUID(), k.docLayer);
        // When a page has changed spread, its item goes to the layer of that spread that shows the
        // same document layer. If there is none, the item stays under its old parent.
        if (layer != kInvalidUID && item->GetParentUID() != layer) AttachChild(UIDRef(db_, layer), k.item);
        // Into the page's coordinates by the old page matrix, out again by the new one. With plain
        // shifts, an item at x = 150 on a page at 100 that now lies at 700 ends at 150 - 100 + 700
        // = 750.
        const PMMatrix m = k.itemMatrix * k.pageMatrix.Inverse() * pt->GetInnerToParentMatrix();
        // Writing only on a difference keeps items whose page didn't move from being changed.
        if (!(m == t->GetInnerToParentMatrix())) t->SetInnerToParentMatrix(m);
    }
}

namespace PageCmds {

// Makes a single spread. The empty PMPoint leaves the page size to the command, and a binding of
// -1 leaves the spread's own.
ErrorCode NewSpread(IDataBase* db, int32_t position, int32_t pages, int32_t binding, UIDList* made) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewSpreadCmdBoss));
    InterfacePtr<INewSpreadCmdData> data(cmd, INewSpreadCmdData::kIID);
    InterfacePtr<ISpreadBinding> b(cmd, ISpreadBinding::kIID);
    if (!data || !b || db == nullptr) return kFailure;
    data->Set(UIDRef(db, db->GetRootUID()), 1, position, pages, 0, 0, 0, 0, PMPoint());
    b->SetBinding(binding);
    return Run(cmd, made);
}

ErrorCode NewPages(const UIDRef& spread, int32_t count, int32_t position, UID master, bool allowShift,
                   UIDList* made) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewPageCmdBoss));
    InterfacePtr<INewPageCmdData> data(cmd, INewPageCmdData::kIID);
    InterfacePtr<IApplyMasterCmdData> m(cmd, IApplyMasterCmdData::kIID);
    InterfacePtr<IBoolData> shift(cmd, IBoolData::kIID);
    if (!data || !m || !shift) return kFailure;
    data->Set(spread, count, position, 0, 0, PMPoint());
    // A master of kInvalidUID is passed on as it is and makes the command use the neighbouring
    // page's.
    m->SetMaster(UIDRef(spread.GetDataBase(), master), 0);
    shift->Set(allowShift);
    // An empty list that names the database; the command fills it with the new pages, which Run()
    // then copies to made.
    cmd->SetItemList(UIDList(spread.GetDataBase()));
    return Run(cmd, made);
}

// Uses the strict form, since the command's flag isn't set here: one page that isn't in the
// document, or a list of all pages, makes it fail.
ErrorCode DeletePages(const UIDList& pages, bool undoable) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeletePageCmdBoss));
    if (!cmd) return kFailure;
    cmd->SetItemList(pages);
    if (!undoable) cmd->SetUndoability(ICommand::kAutoUndo);
    return Run(cmd);
}

// With wrapped set, the same arguments go to MovePagesCmd, which passes them to a MovePageCmd of
// its own.
ErrorCode MovePages(const UIDList& pages, const UIDRef& spread, int32_t position, bool wrapped) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(wrapped ? kMovePagesCmdBoss : kMovePageCmdBoss));
    InterfacePtr<IPageMoveData> data(cmd, IPageMoveData::kIID);
    if (!data) return kFailure;
    data->Set(spread, position);
    cmd->SetItemList(pages);
    return Run(cmd);
}

ErrorCode SetBinding(const UIDList& spreads, int32_t binding) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetSpreadBindingCmdBoss));
    InterfacePtr<IIntData> data(cmd, IIntData::kIID);
    if (!data) return kFailure;
    data->Set(binding);
    cmd->SetItemList(spreads);
    return Run(cmd);
}

// A start of 0 removes the section that begins on this page.
ErrorCode SetSection(const UIDRef& page, int32_t start) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetSectionCmdBoss));
    InterfacePtr<IIntData> data(cmd, IIntData::kIID);
    if (!data) return kFailure;
    data->Set(start);
    cmd->SetItemList(UIDList(page));
    return Run(cmd);
}

ErrorCode SetDeleteEmptyPages(IDataBase* db, bool on) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDeleteEmptyPagesPrefCmdBoss));
    InterfacePtr<IBoolData> data(cmd, IBoolData::kIID);
    if (!data || db == nullptr) return kFailure;
    data->Set(on);
    // The command accepts nothing but the document root as its item and finds the workspace from
    // there.
    cmd->SetItemList(UIDList(UIDRef(db, db->GetRootUID())));
    return Run(cmd);
}

}  // namespace PageCmds
