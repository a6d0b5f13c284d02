// Page-item iterators, the master items a page shows, and ZuDocument::CreateSpreadItemIterator.
#include "framework/document/page_item_iterators.h"

#include <set>
#include <utility>

#include "host/core/database.h"
#include "host/layout/document_layout.h"
#include "host/layout/page_item_data.h"

// Walks page items through one wrapper that each iterator owns and points at the next UID, so a
// returned pointer changes its item on the following step and dies with the iterator. First
// rewinds position_ and calls Next, which returns null past the end. The functions at the end
// build the UID lists for such walks: a spread's own frames, then those its pages show from
// masters.
K2BasePageItemIterator::K2BasePageItemIterator(IDataBase* db)
    : document_(CreateZuDocument(db)), current_(document_) {}

// Takes its own reference because the destructor releases document_ whichever constructor ran.
K2BasePageItemIterator::K2BasePageItemIterator(ZuDocument* document) : document_(document), current_(document) {
    if (document_ != nullptr) document_->AddRef();
}

K2BasePageItemIterator::~K2BasePageItemIterator() { ReleaseDocumentRef(document_); }

ZuPageItem* K2BasePageItemIterator::First() {
    position_ = 0;
    return Next();
}

// Advances position_ itself, after the caller has used the old value to pick the UID; a Next that
// also advanced it would skip items.
ZuPageItem* K2BasePageItemIterator::Yield(UID uid) {
    current_.SetUID(uid);
    ++position_;
    return &current_;
}

K2ChildItemIterator::K2ChildItemIterator(ZuDocument* document, IHierarchy* parent)
    : K2BasePageItemIterator(document), parent_(parent, IHierarchy::kIID) {}

// Count and UID are read from the parent at each step, so adding or removing children during the
// walk shifts what position_ refers to.
ZuPageItem* K2ChildItemIterator::Next() {
    if (!parent_ || position_ >= parent_->GetChildCount()) return nullptr;
    return Yield(parent_->GetChildUID(position_));
}

K2PageItemListIterator::K2PageItemListIterator(const UIDList& items)
    : K2BasePageItemIterator(items.GetDataBase()), items_(items) {}

ZuPageItem* K2PageItemListIterator::Next() {
    if (position_ < 0 || static_cast<std::size_t>(position_) >= items_.size()) return nullptr;
    return Yield(items_[static_cast<std::size_t>(position_)]);
}

K2InlineItemIterator::K2InlineItemIterator(ZuDocument* document, std::vector<UID> items)
    : current_(document, kInvalidUID), items_(std::move(items)) {}

ZuInlineItem* K2InlineItemIterator::First() {
    position_ = 0;
    return Next();
}

ZuInlineItem* K2InlineItemIterator::Next() {
    if (position_ < 0 || static_cast<std::size_t>(position_) >= items_.size()) return nullptr;
    current_.SetUID(items_[static_cast<std::size_t>(position_++)]);
    return &current_;
}

void AppendPageItemsOf(UIDList& target, const UIDList& source) {
    for (UID uid : source) {
        InterfacePtr<IHierarchy> hierarchy(source.GetDataBase(), uid);
        if (!hierarchy) continue;
        UIDList items(source.GetDataBase());
        hierarchy->GetDescendents(&items, IFrameData::kIID, 0);
        for (UID item : items) target.push_back(item);
    }
}

UIDList GetShownMasterPageItems(IDataBase* db, UID page) {
    UIDList shown(db);
    InterfacePtr<IMasterOverrideList> overrides(db, page);
    InterfacePtr<IAppliedMaster> applied(db, page);
    InterfacePtr<IHierarchy> pageHierarchy(db, page);
    // Stops circular masters: from spread 10 with masters 20, 30, then 20 again, the second insert
    // of 20 fails and the loop ends.
    std::set<UID> met;
    if (pageHierarchy) met.insert(pageHierarchy->GetSpreadUID());
    while (applied && applied->HasMaster()) {
        const UID master = applied->GetMasterSpreadUID();
        InterfacePtr<ISpreadPageList> masterPages(db, master);
        if (!masterPages || !met.insert(master).second) break;
        const int32_t masterPage = applied->GetMasterPageIndex(0);
        UIDList items(db);
        masterPages->GetItemsOnPage(masterPage, &items, 0, 0, 0);
        // Appends back to front, so a, b, c becomes c, b, a. Overrides are looked up on the
        // original page at every master level.
        for (std::size_t i = items.size(); i-- > 0;)
            if (!overrides || overrides->FindOverride(items[i], 0) < 0) shown.push_back(items[i]);
        // Climbs to the master applied to this master page, if there is one.
        applied = InterfacePtr<IAppliedMaster>(masterPages->GetNthPageRef(masterPage));
    }
    return shown;
}

std::unique_ptr<K2PageItemListIterator> ZuDocument::CreateSpreadItemIterator(int32_t spreadIndex,
                                                                             bool withMasterItems) const {
    InterfacePtr<IPMUnknown> spread(QuerySpread(spreadIndex));
    InterfacePtr<IHierarchy> hierarchy(spread, IHierarchy::kIID);
    if (!hierarchy) return nullptr;
    UIDList items(database_);
    hierarchy->GetDescendents(&items, IFrameData::kIID, 0);
    InterfacePtr<ISpreadPageList> pages(spread, ISpreadPageList::kIID);
    // Each page is resolved separately, so two pages sharing a master page list its items twice,
    // except those they override.
    for (int32_t i = 0; withMasterItems && pages && i < pages->GetNumPages(); ++i)
        AppendPageItemsOf(items, GetShownMasterPageItems(database_, pages->GetNthPageUID(i)));
    return std::make_unique<K2PageItemListIterator>(items);
}
