// Master pages: apply, override, revert, the master link and the master-page utilities.
#include "host/layout/master_pages.h"

#include <algorithm>
#include <set>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/document_dump.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_setup.h"

using namespace layout_records;

namespace {

// Applies master spreads to pages and makes, tracks and deletes the page copies that override
// master items; it also duplicates ordinary page items with the same copying code. An override is
// recorded twice: the copy links to its master item, and the page's override list pairs the two.
// The commands check their input before they change the document, and signal failure through the
// global error code. The MasterCmds functions at the end fill in the commands' data and process
// them. Copying text frames needs the column hook to be set beforehand.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// Keeps the hook in a function's static variable, so it exists whenever it is first asked for,
// even during static initialisation. The reference serves both for reading and for setting. It is
// null until SetOverrideColumnHook is called, and until then copying a multi-column item fails.
OverrideColumnHook& ColumnHook() {
    static OverrideColumnHook hook = nullptr;
    return hook;
}

UID SpreadOfUID(IDataBase* db, UID uid) {
    InterfacePtr<IHierarchy> h(db, uid);
    return h ? h->GetSpreadUID() : kInvalidUID;
}

// The master page a page shows; kInvalidUID without one.
UID MasterPageOf(IDataBase* db, UID page) {
    InterfacePtr<IAppliedMaster> applied(db, page);
    InterfacePtr<ISpreadPageList> master(db, applied ? applied->GetMasterSpreadUID() : kInvalidUID);
    // A page without IAppliedMaster asks for the list of kInvalidUID, so applied is used only
    // where a master spread was found.
    return master ? master->GetNthPageUID(applied->GetMasterPageIndex(0)) : kInvalidUID;
}

// The master spreads a page shows: its master, the master that one's page is based on, ...
std::vector<UID> MasterChain(IDataBase* db, UID page) {
    std::vector<UID> chain;
    // Follows the direct master from page to page. For a page on master A whose own page is based
    // on B, the chain is A, B; a page without a master gives an empty chain.
    for (UID at = MasterPageOf(db, page); at != kInvalidUID; at = MasterPageOf(db, at)) {
        const UID spread = SpreadOfUID(db, at);
        // A spread met twice ends the walk; without this test masters that lead back to each other
        // would loop forever.
        if (std::find(chain.begin(), chain.end(), spread) != chain.end()) break;
        chain.push_back(spread);
    }
    return chain;
}

// Goes from master page coordinates to the parent's by way of the inverse, then applies this
// page's own placement; the left factor acts first. With pure moves, a master page at x 100 and a
// page at x 700 give -100 + 700, a move of 600.
PMMatrix MasterToPage(IDataBase* db, UID page) {
    InterfacePtr<ITransform> masterPage(db, MasterPageOf(db, page));
    InterfacePtr<ITransform> thisPage(db, page);
    // Without a master page or a transform the result is the identity, so a caller can't tell this
    // case from the matrix alone.
    if (!masterPage || !thisPage) return PMMatrix();
    return masterPage->GetInnerToParentMatrix().Inverse() * thisPage->GetInnerToParentMatrix();
}

// Asks the page's list, not the item's copies; a page that has no such list counts as not
// overridden.
bool IsOverriddenOn(IDataBase* db, UID masterItem, UID page) {
    InterfacePtr<IMasterOverrideList> overrides(db, page);
    return overrides && overrides->FindOverride(masterItem, 0) >= 0;
}

// Stores only the way from a copy to its master item. The opposite way is worked out on request
// from the pages' override lists, so those lists must be kept in step with this record.
class PersistMasterItemLink final : public PersistRecord<IMasterItemLink, UIDRecord> {
public:
    explicit PersistMasterItemLink(IPMUnknown* boss) : PersistRecord(boss) {}
    UIDRef GetMasterItem() const override {
        // The record holds a bare UID, which is read in this object's own database, so a link
        // can't lead into another document.
        return record_.uid != kInvalidUID ? UIDRef(::GetDataBase(this), record_.uid) : UIDRef();
    }
    // Meant to be asked of the master item. It goes through all UIDs of the database and searches
    // the override list of each page, so its cost grows with the whole document. Results are
    // appended; the caller's list is not emptied first.
    void GetOverrides(UIDList* items) const override {
        auto* db = dynamic_cast<DataBase*>(::GetDataBase(this));
        if (items == nullptr || db == nullptr) return;
        const UID self = ::GetUID(this);
        for (UID uid : db->UIDs()) {
            // Pages of master spreads are kPageBoss too, so overrides made on them are found as
            // well.
            if (db->GetClass(uid) != kPageBoss) continue;
            InterfacePtr<IMasterOverrideList> overrides(db, uid);
            for (int32_t i = 0; overrides && i < overrides->GetOverrideCount(); ++i)
                if (overrides->GetNthMasterItem(i) == self) items->push_back(overrides->GetNthOverrideItem(i));
        }
    }
    void SetMasterItem(UID masterItem) override {
        // The change is announced before the field is written, the same order as PreDirty before
        // RestoreImage in CopyTree.
        Change();
        record_.uid = masterItem;
    }
};

// Holds parallel lists: entry i is one master item, the page it is overridden on, the transform
// for its copy and, after the command, the copy's UID. Set doesn't compare the lengths; the
// command does that.
class OverrideMasterPageItemData final : public CPMUnknown<IOverrideMasterPageItemData> {
public:
    explicit OverrideMasterPageItemData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(const UIDList& masterItems, const UIDList& pages, const std::vector<PMMatrix>& transforms) override {
        masterItems_ = masterItems;
        pages_ = pages;
        transforms_ = transforms;
        // Every result starts as kInvalidUID, so entries the command never reached can be told
        // apart, and results of an earlier run are gone.
        newItems_.assign(masterItems.size(), kInvalidUID);
    }
    const UIDList& GetMasterItems() const override { return masterItems_; }
    const UIDList& GetPages() const override { return pages_; }
    const std::vector<PMMatrix>& GetTransforms() const override { return transforms_; }
    const std::vector<UID>& GetNewItems() const override { return newItems_; }
    void SetNewItem(std::size_t entry, UID item) override {
        // An entry past the end is ignored; the list never grows beyond the request.
        if (entry < newItems_.size()) newItems_[entry] = item;
    }

private:
    UIDList masterItems_;
    UIDList pages_;
    std::vector<PMMatrix> transforms_;
    std::vector<UID> newItems_;
};

class MasterPageUtils final : public CPMUnknown<IMasterPageUtils> {
public:
    explicit MasterPageUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Appends the pages in a fixed order: those of the document's spreads first, then those of the
    // master spreads. Only the directly applied master counts. If A is based on B, asking for B
    // gives A's page but not the pages that show B merely through A.
    void GetPagesUsingMasters(const UIDList& masterSpreads, UIDList* pages) const override {
        IDataBase* db = masterSpreads.GetDataBase();
        if (pages == nullptr || db == nullptr) return;
        std::vector<UID> spreads;
        InterfacePtr<ISpreadList> list(db, db->GetRootUID());
        InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID());
        for (int32_t i = 0; list && i < list->GetSpreadCount(); ++i) spreads.push_back(list->GetNthSpreadUID(i));
        for (int32_t i = 0; masters && i < masters->GetMasterSpreadCount(); ++i)
            spreads.push_back(masters->GetNthMasterSpreadUID(i));
        for (UID spread : spreads) {
            InterfacePtr<ISpreadPageList> spreadPages(db, spread);
            for (int32_t i = 0; spreadPages && i < spreadPages->GetNumPages(); ++i) {
                InterfacePtr<IAppliedMaster> applied(db, spreadPages->GetNthPageUID(i));
                // HasMaster is tested first, so a page without a master can't match a kInvalidUID
                // in the list asked about.
                if (applied && applied->HasMaster() && masterSpreads.Contains(applied->GetMasterSpreadUID()))
                    pages->push_back(spreadPages->GetNthPageUID(i));
            }
        }
    }
    PMMatrix GetMasterToPageTransform(const UIDRef& page) const override {
        return MasterToPage(page.GetDataBase(), page.GetUID());
    }
    bool IsOverridden(const UIDRef& masterItem, const UIDRef& page) const override {
        return IsOverriddenOn(page.GetDataBase(), masterItem.GetUID(), page.GetUID());
    }
    UID GetMasterPage(const UIDRef& page) const override { return MasterPageOf(page.GetDataBase(), page.GetUID()); }
};

// Base of the master commands: the announcement on the document's subject.
class MasterCmd : public Command {
public:
    explicit MasterCmd(IPMUnknown* boss, PMIID protocol) : Command(boss), protocol_(protocol) {}

protected:
    // The database comes from the item list, so a command that relies on this must have a list
    // set, even when its real input is elsewhere.
    IDataBase* Db() const { return GetItemList()->GetDataBase(); }
    void DoNotify() override {
        IDataBase* db = Db();
        InterfacePtr<ISubject> document(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        ICommand* self = this;
        // The message is the command's own boss class. Observers need it to tell apart commands
        // that share a protocol, as override and revert do.
        if (document) document->Change(::GetClass(this), protocol_, self);
    }

private:
    PMIID protocol_;
};

// Sets one master spread on all pages in its item list, or takes the master away when the master
// given is kInvalidUID. The first loop only checks, so a page refused there leaves all the pages
// as they were.
class ApplyMasterSpreadCmd final : public MasterCmd {
public:
    explicit ApplyMasterSpreadCmd(IPMUnknown* boss) : MasterCmd(boss, kIID_ISPREADLIST) {}

protected:
    void Do() override {
        IDataBase* db = Db();
        InterfacePtr<IApplyMasterCmdData> data(this, IApplyMasterCmdData::kIID);
        const UID master = data ? data->GetMaster().GetUID() : kInvalidUID;
        if (!data || db == nullptr || GetItemList()->empty() ||
            (master != kInvalidUID && (data->GetMaster().GetDataBase() != db || !IsA(db, master, kMasterSpreadBoss))))
            return Fail();
        for (UID page : *GetItemList()) {
            if (ClassOf(db, page) != kPageBoss) return Fail();
            // A master page may not show its own spread, directly or through the chain.
            if (IsMasterPage(db, page) && master != kInvalidUID) {
                const UID own = SpreadOfUID(db, page);
                if (master == own) return Fail();
                InterfacePtr<ISpreadPageList> masterPages(db, master);
                for (int32_t i = 0; masterPages && i < masterPages->GetNumPages(); ++i) {
                    // Looks for a loop through other masters. If A is based on B and A is to be
                    // applied to a page of B, own is B and the chain of A's page contains B, so
                    // the command fails.
                    const std::vector<UID> chain = MasterChain(db, masterPages->GetNthPageUID(i));
                    if (std::find(chain.begin(), chain.end(), own) != chain.end()) return Fail();
                }
            }
        }
        for (UID page : *GetItemList()) {
            InterfacePtr<IAppliedMaster> applied(db, page);
            if (!applied) return Fail();
            // A page that already shows this master is not written again.
            if (applied->GetMasterSpreadUID() != master) applied->SetMasterSpreadUID(master);
        }
    }
};

// Copies an item and everything below it; the copy has no parent. The pairs (original, copy)
// in preorder.
UID CopyTree(DataBase* db, UID item, std::vector<std::pair<UID, UID>>* pairs) {
    // The copy gets the same boss class, so the images captured from the original fit its
    // implementations. For a group G with children A and B the pairs are (G, G'), (A, A'), (B,
    // B').
    const UID copy = db->NewUID(db->GetClass(item));
    if (copy == kInvalidUID) return kInvalidUID;
    pairs->emplace_back(item, copy);
    for (const auto& [impl, image] : db->CaptureAllImages(item)) {
        // Two records are left out. The hierarchy image would name the original's parent and
        // children, so the tree is rebuilt with AttachChild instead. The master link would make a
        // plain duplicate pass for an override; the override command sets it itself.
        if (impl == kPersistHierarchyImpl || impl == kPersistMasterItemLinkImpl) continue;
        db->PreDirty(copy, impl);
        db->RestoreImage(copy, impl, image);
    }
    InterfacePtr<IHierarchy> h(db, item);
    std::vector<UID> children;
    for (int32_t i = 0; h && i < h->GetChildCount(); ++i) children.push_back(h->GetChildUID(i));
    for (UID child : children) {
        const UID childCopy = CopyTree(db, child, pairs);
        // A failure anywhere below ends the whole copy with kInvalidUID. Copies already made are
        // not removed here, so the calling command has to fail as well.
        if (childCopy == kInvalidUID || !AttachChild(UIDRef(db, copy), childCopy)) return kInvalidUID;
    }
    return copy;
}

// Makes a page's own copy of each requested master item. The whole request is checked in a first
// loop before anything is copied, and the second loop relies on those checks.
class OverrideMasterPageItemCmd final : public MasterCmd {
public:
    explicit OverrideMasterPageItemCmd(IPMUnknown* boss) : MasterCmd(boss, kIID_IOVERRIDEMASTERPAGEITEMDATA) {}

protected:
    void Do() override {
        auto* db = dynamic_cast<DataBase*>(Db());
        InterfacePtr<IOverrideMasterPageItemData> data(this, IOverrideMasterPageItemData::kIID);
        if (db == nullptr || !data) return Fail();
        const UIDList& masters = data->GetMasterItems();
        const UIDList& pages = data->GetPages();
        const std::vector<PMMatrix>& transforms = data->GetTransforms();
        if (masters.size() != pages.size() || masters.size() != transforms.size() ||
            masters.GetDataBase() != db || pages.GetDataBase() != db)
            return Fail();
        // Catches the same item and page given twice in one request. IsOverriddenOn can't see
        // that, because no override is recorded until the second loop. One item on two different
        // pages is allowed.
        std::set<std::pair<UID, UID>> seen;
        for (std::size_t i = 0; i < masters.size(); ++i) {
            const UID item = masters[i], page = pages[i];
            if (!IsPageItem(db, item) || ClassOf(db, page) != kPageBoss || !Usable(transforms[i]) ||
                !IsA(db, SpreadOfUID(db, item), kMasterSpreadBoss) || IsOverriddenOn(db, item, page) ||
                !seen.emplace(item, page).second)
                return Fail();
            // The item's spread has to be one the page shows, whether as its direct master or
            // through the masters that one is based on.
            const std::vector<UID> chain = MasterChain(db, page);
            if (std::find(chain.begin(), chain.end(), SpreadOfUID(db, item)) == chain.end()) return Fail();
            // Only top-level items of a master spread (groups go whole).
            InterfacePtr<IHierarchy> h(db, item);
            InterfacePtr<ISpreadLayer> layer(db, h ? h->GetParentUID() : kInvalidUID);
            // For an item inside a group the parent is the group, which is no spread layer, so the
            // request fails.
            if (!layer) return Fail();
        }
        for (std::size_t i = 0; i < masters.size(); ++i) {
            const UID item = masters[i], page = pages[i];
            InterfacePtr<IHierarchy> h(db, item);
            // Neither h nor the layer is tested here, since the first loop has already required
            // both for every entry.
            InterfacePtr<ISpreadLayer> masterLayer(db, h->GetParentUID());
            // The target layer is looked up by document layer, so the copy lands on the same
            // document layer as the master item, but in the page's own spread.
            const UID layer = SpreadLayerFor(db, SpreadOfUID(db, page), masterLayer->GetDocLayerUID());
            std::vector<std::pair<UID, UID>> pairs;
            const UID copy = CopyTree(db, item, &pairs);
            if (copy == kInvalidUID || layer == kInvalidUID || !AttachChild(UIDRef(db, layer), copy)) return Fail();
            InterfacePtr<ITransform> t(db, copy);
            InterfacePtr<IMasterItemLink> link(db, copy);
            InterfacePtr<IMasterOverrideList> overrides(db, page);
            if (!t || !link || !overrides) return Fail();
            // CopyTree has given the copy the master item's matrix, and the transform is applied
            // after it. With a move of 600, an item at x 150 on the master ends up at x 750.
            t->SetInnerToParentMatrix(t->GetInnerToParentMatrix() * transforms[i]);
            link->SetMasterItem(item);
            // The page's entry is as necessary as the link above: IsOverridden, GetOverrides and
            // the revert command all read the override list and not the link.
            overrides->AddOverride(item, copy);
            // All pairs are visited, not just the top one, because a copied group may hold several
            // text frames. The hook gets the original and its copy; a missing or failing hook
            // fails the command.
            for (const auto& [original, made] : pairs)
                if (db->GetClass(made) == kMultiColumnItemBoss &&
                    (ColumnHook() == nullptr || !ColumnHook()(db, original, made)))
                    return Fail();
            data->SetNewItem(i, copy);
        }
    }
};

// Duplicates page items in place (kDuplicateCmdBoss): each copy joins its original's parent
// right above it, and each text frame of a copy shows a new story holding a copy of the
// original's text. The items are kept in kIID_IDUPLICATESOURCEDATA and the copies, in the same
// order, in the IUIDListData; the document hears kMasterItemChangedMessage with the command as
// changer, its IUIDData 11266 naming the first copy.
class DuplicateCmd final : public Command {
public:
    explicit DuplicateCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        auto* db = dynamic_cast<DataBase*>(GetItemList()->GetDataBase());
        InterfacePtr<IUIDListData> sources(this, kIID_IDUPLICATESOURCEDATA);
        InterfacePtr<IUIDListData> copies(this, IUIDListData::kIID);
        InterfacePtr<IUIDData> first(this, kIID_IMASTERITEMDATA);
        if (db == nullptr || !sources || !copies || !first || GetItemList()->empty()) return Fail();
        for (UID item : *GetItemList()) {
            InterfacePtr<IHierarchy> h(db, item);
            // The item needs a parent, because its copy is inserted among that parent's children.
            // All items are checked before the first copy is made.
            if (!IsPageItem(db, item) || !h || h->GetParentUID() == kInvalidUID) return Fail();
        }
        const UIDList items = *GetItemList();
        UIDList made(db);
        for (UID item : items) {
            InterfacePtr<IHierarchy> h(db, item);
            const UID parent = h->GetParentUID();
            InterfacePtr<IHierarchy> ph(db, parent);
            std::vector<std::pair<UID, UID>> pairs;
            const UID copy = CopyTree(db, item, &pairs);
            // The index is read anew for each item, so earlier insertions are counted. With
            // children X, Y, Z, the copy of Y goes to index 2; Z then stands at 3 and its own copy
            // goes to 4.
            if (copy == kInvalidUID || !ph || !AttachChild(UIDRef(db, parent), copy, ph->GetChildIndex(item) + 1))
                return Fail();
            for (const auto& [original, twin] : pairs)
                if (db->GetClass(twin) == kMultiColumnItemBoss &&
                    (ColumnHook() == nullptr || !ColumnHook()(db, original, twin)))
                    return Fail();
            made.push_back(copy);
        }
        sources->Set(items);
        copies->Set(made);
        // An empty item list was refused at the start and each item adds one copy, so a first copy
        // exists.
        first->Set(db, made[0]);
        // From here on the item list names the copies, and DuplicateItemsCmd picks them up from
        // it. The originals remain available in the source data.
        SetItemList(made);
    }
    void DoNotify() override {
        IDataBase* db = GetItemList()->GetDataBase();
        InterfacePtr<ISubject> document(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        if (document) document->Change(kMasterItemChangedMessage, kDocPageItemProtocol, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("Duplicate"); }
};

// Duplicates its items through one kDuplicateCmdBoss (kDuplicateItemsCmdBoss); afterwards it
// holds the same data as the command it processed.
class DuplicateItemsCmd final : public Command {
public:
    explicit DuplicateItemsCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDuplicateCmdBoss));
        if (!cmd) return Fail();
        // The items are not checked here; the inner command refuses an empty list or an unsuitable
        // item.
        cmd->SetItemList(*GetItemList());
        // The inner command's error stands, and this command's data and item list stay as they
        // were.
        if (CmdUtils::ProcessCommand(cmd) != kSuccess) return;
        InterfacePtr<IUIDListData> innerSources(cmd, kIID_IDUPLICATESOURCEDATA), sources(this, kIID_IDUPLICATESOURCEDATA);
        InterfacePtr<IUIDListData> innerCopies(cmd, IUIDListData::kIID), copies(this, IUIDListData::kIID);
        // Each list is copied only if the inner command has set it, as GetRef may be null.
        if (sources && innerSources && innerSources->GetRef()) sources->Set(*innerSources->GetRef());
        if (copies && innerCopies && innerCopies->GetRef()) copies->Set(*innerCopies->GetRef());
        SetItemList(*cmd->GetItemList());
    }
    PMString* CreateName() override { return new PMString("Duplicate"); }
};

// Takes its input from two data interfaces, a spread and the overrides to remove, and not from its
// item list. That is why it finds its database through the spread and replaces the target and the
// notification of its base.
class RevertOverrideCmd final : public MasterCmd {
public:
    explicit RevertOverrideCmd(IPMUnknown* boss) : MasterCmd(boss, kIID_IOVERRIDEMASTERPAGEITEMDATA) {}

protected:
    void Do() override {
        InterfacePtr<IUIDData> spreadData(this, IUIDData::kIID);
        InterfacePtr<IUIDListData> itemsData(this, kIID_IREVERTITEMSDATA);
        IDataBase* db = spreadData ? spreadData->GetItemDataBase() : nullptr;
        const UIDList* items = itemsData ? itemsData->GetRef() : nullptr;
        // A list without a database is accepted, but one that names another document is refused.
        if (db == nullptr || items == nullptr || (items->GetDataBase() != nullptr && items->GetDataBase() != db))
            return Fail();
        const UID spread = spreadData->GetUID();
        InterfacePtr<ISpreadPageList> spreadPages(db, spread);
        if (!spreadPages) return Fail();
        UIDList doomed(db);
        for (UID item : *items) {
            // Entries of kInvalidUID are skipped, so a result list with unfilled entries can be
            // passed as it is.
            if (item == kInvalidUID) continue;
            bool found = false;
            for (int32_t i = 0; !found && i < spreadPages->GetNumPages(); ++i) {
                InterfacePtr<IMasterOverrideList> overrides(db, spreadPages->GetNthPageUID(i));
                for (int32_t j = 0; overrides && j < overrides->GetOverrideCount(); ++j)
                    found = found || overrides->GetNthOverrideItem(j) == item;
            }
            // An item has to be in the override list of some page of this spread. One that isn't
            // fails the command before anything is deleted, so ordinary page items can't be
            // removed this way.
            if (!found) return Fail();
            // An item given twice is deleted once.
            if (!doomed.Contains(item)) doomed.push_back(item);
        }
        // With nothing left to delete the command succeeds and changes nothing.
        if (doomed.empty()) return;
        // The delete command takes the entries naming the items out of the override lists.
        InterfacePtr<IPageItemDeletion> deletion(db, doomed[0]);
        // The first item supplies the delete command, which then takes all the items, so they go
        // in one step.
        InterfacePtr<ICommand> cmd(deletion ? deletion->CreateDeleteCmd(1) : nullptr);
        if (!cmd) return Fail();
        cmd->SetItemList(doomed);
        cmd->SetUndoability(ICommand::kAutoUndo);
        if (CmdUtils::ProcessCommand(cmd) != kSuccess) return;
    }
    IDataBase* Target() const {
        InterfacePtr<IUIDData> spreadData(this, IUIDData::kIID);
        return spreadData ? spreadData->GetItemDataBase() : nullptr;
    }

public:
    UIDRef GetTargetRef() const override {
        IDataBase* db = Target();
        // The target is the document's root; the base's answer is used only while no spread is
        // set.
        return db != nullptr ? UIDRef(db, db->GetRootUID()) : MasterCmd::GetTargetRef();
    }

protected:
    void DoNotify() override {
        // The base would ask the item list for the database, and Revert doesn't fill that list.
        IDataBase* db = Target();
        InterfacePtr<ISubject> document(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
        ICommand* self = this;
        if (document) document->Change(::GetClass(this), kIID_IOVERRIDEMASTERPAGEITEMDATA, self);
    }
};

// Ties each command boss to its implementation and to the data interfaces that its Do queries. An
// interface dropped here would come back null there, and most of the commands then fail.
const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kApplyMasterSpreadCmdBoss, kApplyMasterSpreadCmdImpl,
                                {IApplyMasterCmdData::kIID, kApplyMasterCmdDataImpl})},
    HostClassLink{COMMAND_CLASS(kOverrideMasterPageItemCmdBoss, kOverrideMasterPageItemCmdImpl,
                                {IOverrideMasterPageItemData::kIID, kOverrideMasterPageItemDataImpl})},
    HostClassLink{COMMAND_CLASS(kDuplicateCmdBoss, kDuplicateCmdImpl, {kIID_IDUPLICATESOURCEDATA, kUIDListDataImpl},
                                {IUIDListData::kIID, kUIDListDataImpl}, {kIID_IMASTERITEMDATA, kUIDDataImpl})},
    HostClassLink{COMMAND_CLASS(kDuplicateItemsCmdBoss, kDuplicateItemsCmdImpl,
                                {kIID_IDUPLICATESOURCEDATA, kUIDListDataImpl}, {IUIDListData::kIID, kUIDListDataImpl})},
    HostClassLink{COMMAND_CLASS(kRevertOverrideCmdBoss, kRevertOverrideCmdImpl, {IUIDData::kIID, kUIDDataImpl},
                                {kIID_IREVERTITEMSDATA, kUIDListDataImpl})},
};

void WriteMasterLink(IDataBase* db, UID uid, DumpLine& line) {
    // Without a stored link record the database passed is null, so no interface is asked for and
    // the dump line gets no field. An item whose link is empty gets none either.
    InterfacePtr<IMasterItemLink> link(HasLayoutRecord(db, uid, kPersistMasterItemLinkImpl) ? db : nullptr, uid);
    if (link && link->GetMasterItem().GetUID() != kInvalidUID) line.Uid("masteritem", link->GetMasterItem().GetUID());
}

struct MasterAddIns {
    MasterAddIns() {
        RegisterDumpItemFields(&WriteMasterLink, {kPersistMasterItemLinkImpl});
        // Adds the master link to page items; the override command queries it on each copy and
        // fails without it.
        HostAddInDefinitions().push_back(
            AddInDefinition{kPageItemBoss, {{IMasterItemLink::kIID, kPersistMasterItemLinkImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{IMasterPageUtils::kIID, kMasterPageUtilsImpl}}});
    }
};
// Exists only for its constructor, which makes the registrations during static initialisation.
const MasterAddIns gAddIns;

}  // namespace

REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistMasterItemLink, kPersistMasterItemLinkImpl)
REGISTER_HOST_IMPLEMENTATION(OverrideMasterPageItemData, kOverrideMasterPageItemDataImpl)
REGISTER_HOST_IMPLEMENTATION(MasterPageUtils, kMasterPageUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(ApplyMasterSpreadCmd, kApplyMasterSpreadCmdImpl)
REGISTER_HOST_IMPLEMENTATION(OverrideMasterPageItemCmd, kOverrideMasterPageItemCmdImpl)
REGISTER_HOST_IMPLEMENTATION(RevertOverrideCmd, kRevertOverrideCmdImpl)
REGISTER_HOST_IMPLEMENTATION(DuplicateCmd, kDuplicateCmdImpl)
REGISTER_HOST_IMPLEMENTATION(DuplicateItemsCmd, kDuplicateItemsCmdImpl)

void SetOverrideColumnHook(OverrideColumnHook hook) { ColumnHook() = hook; }

namespace MasterCmds {

// Passing kInvalidUID as the master spread takes the master off the pages. The spread is read in
// the database of the page list, so both have to belong to one document.
ErrorCode ApplyMaster(const UIDList& pages, UID masterSpread, bool undoable) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyMasterSpreadCmdBoss));
    InterfacePtr<IApplyMasterCmdData> data(cmd, IApplyMasterCmdData::kIID);
    // Testing the data is enough, since without a command there is no interface to get from it.
    if (!data) return kFailure;
    data->SetMaster(UIDRef(pages.GetDataBase(), masterSpread), 0);
    cmd->SetItemList(pages);
    // The command's own undoability stays in place unless the caller asks for no undo step.
    if (!undoable) cmd->SetUndoability(ICommand::kAutoUndo);
    return CmdUtils::ProcessCommand(cmd);
}

// Overrides several master items on a single page. The page and its transform are repeated to fill
// the parallel lists, so three items give three equal pages and three equal matrices.
ErrorCode Override(const UIDList& masterItems, const UIDRef& page, std::vector<UID>* newItems) {
    IDataBase* db = page.GetDataBase();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kOverrideMasterPageItemCmdBoss));
    InterfacePtr<IOverrideMasterPageItemData> data(cmd, IOverrideMasterPageItemData::kIID);
    InterfacePtr<IMasterPageUtils> utils(static_cast<IMasterPageUtils*>(UtilsBoss::QueryUtils(IMasterPageUtils::kIID)));
    if (!data || !utils || db == nullptr) return kFailure;
    UIDList pages(db);
    for (std::size_t i = 0; i < masterItems.size(); ++i) pages.push_back(page.GetUID());
    data->Set(masterItems, pages, std::vector<PMMatrix>(masterItems.size(), utils->GetMasterToPageTransform(page)));
    // The root stands in as the item list, because MasterCmd takes the database from there; the
    // real input is in the data interface.
    cmd->SetItemList(UIDList(UIDRef(db, db->GetRootUID())));
    const ErrorCode result = CmdUtils::ProcessCommand(cmd);
    // Copied out after a failure too, so the returned code has to be checked before the UIDs are
    // used.
    if (newItems != nullptr) *newItems = data->GetNewItems();
    return result;
}

// The spread has to be the one whose pages hold the overrides; overrides on pages of several
// spreads need one call for each spread.
ErrorCode Revert(const UIDRef& spread, const UIDList& overrides) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRevertOverrideCmdBoss));
    InterfacePtr<IUIDData> spreadData(cmd, IUIDData::kIID);
    InterfacePtr<IUIDListData> items(cmd, kIID_IREVERTITEMSDATA);
    if (!spreadData || !items) return kFailure;
    spreadData->Set(spread);
    items->Set(overrides);
    return CmdUtils::ProcessCommand(cmd);
}

}  // namespace MasterCmds
