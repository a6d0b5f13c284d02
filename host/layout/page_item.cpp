// The page-item classes, the hierarchy, and the data of page items beyond their geometry.
#include "host/layout/page_item.h"

#include <algorithm>

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_records.h"
#include "host/layout/page_item_adornments.h"
#include "host/layout/page_item_data.h"

using namespace layout_records;

namespace {

// More steps up a hierarchy than this can only be a cycle (which no document that opened
// holds, and AttachChild refuses to make).
constexpr int kMaxDepth = 1 << 22;

// Keeps the persistent data of page items and the tree that links them, and lists which
// implementation serves each interface of the item classes. A link in the tree is stored twice, as
// the child's parent and as an entry in the parent's ordered child list; AttachChild and
// DetachChild write both halves, while the hierarchy's own setters write one. Layer, spread and
// frame content are worked out from that tree when asked for, not stored. Setters call Change()
// before they touch their record, and several return earlier when nothing would differ.
class PersistHierarchy final : public PersistRecord<IHierarchy, HierarchyRecord> {
public:
    explicit PersistHierarchy(IPMUnknown* boss) : PersistRecord(boss) {}

    UID GetChildUID(int32_t index) const override {
        return index >= 0 && static_cast<std::size_t>(index) < record_.children.size() ? record_.children[index]
                                                                                     : kInvalidUID;
    }
    int32_t GetChildCount() const override { return static_cast<int32_t>(record_.children.size()); }
    UID GetParentUID() const override { return record_.parent; }
    // An item held by an inline (host/compose) names it.
    UID GetAnchoredObjectUID() const override {
        return IsA(::GetDataBase(this), record_.parent, kInlineBoss) ? record_.parent : kInvalidUID;
    }

    // Tests the starting item too: if it has the interface, the result is that item alone. The
    // last parameter has no effect. The walk has no depth limit, so it depends on the tree being
    // free of cycles.
    void GetDescendents(UIDList* items, PMIID iid, int32_t) const override {
        IDataBase* db = ::GetDataBase(this);
        ObjectModel* model = GetObjectModelInstance();
        if (items == nullptr || db == nullptr || model == nullptr) return;
        // Depth first, children in order, without recursion.
        std::vector<UID> stack{::GetUID(this)};
        while (!stack.empty()) {
            const UID uid = stack.back();
            stack.pop_back();
            if (model->ResolveInterface(db->GetClass(uid), iid)) {
                items->push_back(uid);
                // A match ends its branch, so matching items nested inside another match are not
                // reported.
                continue;
            }
            InterfacePtr<IHierarchy> h(db, uid);
            if (!h) continue;
            // Pushed last to first because the stack pops from its end: for children A, B, C it
            // pushes C, B, A, then visits A and everything below it before B.
            for (int32_t i = h->GetChildCount(); i-- > 0;) stack.push_back(h->GetChildUID(i));
        }
    }

    UID GetLayerUID() const override { return FindUp(kSpreadLayerBoss); }
    UID GetSpreadUID() const override { return FindUp(kSpreadBoss); }

    int32_t GetChildIndex(UID child) const override {
        auto it = std::find(record_.children.begin(), record_.children.end(), child);
        return it == record_.children.end() ? -1 : static_cast<int32_t>(it - record_.children.begin());
    }
    // Writes the child's half of the link only; the parent's list must be changed with it, as
    // AttachChild and DetachChild do.
    void SetParentUID(UID parent) override {
        if (parent == record_.parent) return;
        Change();
        record_.parent = parent;
    }
    // A negative position or one past the end appends: with 3 children, both -1 and 7 become 3.
    // Nothing here stops a child from being listed twice; AttachChild prevents that by detaching
    // first.
    void InsertChild(UID child, int32_t position) override {
        Change();
        auto& c = record_.children;
        if (position < 0 || static_cast<std::size_t>(position) > c.size()) position = static_cast<int32_t>(c.size());
        c.insert(c.begin() + position, child);
    }
    void RemoveChild(UID child) override {
        const int32_t at = GetChildIndex(child);
        // Leaves before Change(), so removing an item that is no child records no change.
        if (at < 0) return;
        Change();
        record_.children.erase(record_.children.begin() + at);
    }

private:
    // This object or its nearest ancestor of a class; kInvalidUID when none.
    UID FindUp(ClassID cls) const {
        IDataBase* db = ::GetDataBase(this);
        if (db == nullptr) return kInvalidUID;
        UID uid = ::GetUID(this);
        for (int depth = 0; uid != kInvalidUID && depth < kMaxDepth; ++depth) {
            // The class is tested before the hierarchy is asked for, so an ancestor without a
            // hierarchy can still be the answer; it only ends the climb when it does not match.
            if (IsA(db, uid, cls)) return uid;
            InterfacePtr<IHierarchy> h(db, uid);
            if (!h) return kInvalidUID;
            uid = h->GetParentUID();
        }
        return kInvalidUID;
    }
};

// Stores two marks and derives the rest from the frame's children, so a frame's kind follows its
// content without a separate update.
class PersistFrameData final : public PersistRecord<IFrameData, FrameDataRecord> {
public:
    explicit PersistFrameData(IPMUnknown* boss) : PersistRecord(boss) {}

    // Text content rules a graphic frame out first. The stored mark decides only while the frame
    // is empty; with one child the child's class decides, and with more the answer is false. So a
    // marked frame holding one group is not a graphic frame, while an unmarked one holding one
    // image is.
    bool IsGraphicFrame() const override {
        InterfacePtr<IHierarchy> h(this, IHierarchy::kIID);
        if (!h || GetTextContentUID() != kInvalidUID) return false;
        if (h->GetChildCount() == 0) return record_.graphic;
        if (h->GetChildCount() != 1) return false;
        IDataBase* db = ::GetDataBase(this);
        return IsA(db, h->GetChildUID(0), kImageItemBoss) || IsA(db, h->GetChildUID(0), kOtherGraphicItemBoss);
    }
    bool HasContent() const override {
        InterfacePtr<IHierarchy> h(this, IHierarchy::kIID);
        return h && h->GetChildCount() > 0;
    }
    // The first column item among the direct children makes the frame a text frame; deeper levels
    // are not searched.
    UID GetTextContentUID() const override {
        InterfacePtr<IHierarchy> h(this, IHierarchy::kIID);
        IDataBase* db = ::GetDataBase(this);
        if (!h || db == nullptr) return kInvalidUID;
        for (int32_t i = 0; i < h->GetChildCount(); ++i)
            if (IsA(db, h->GetChildUID(i), kMultiColumnItemBoss)) return h->GetChildUID(i);
        return kInvalidUID;
    }
    ITextColumns* QueryTextFrame() const override {
        InterfacePtr<ITextColumns> columns(::GetDataBase(this), GetTextContentUID());
        // forget() gives up the pointer's own hold without releasing it, so the reference passes
        // to the caller, who must release it.
        return columns.forget();
    }

    // The raw mark, whatever the frame holds; IsGraphicFrame is the one that weighs it against the
    // content.
    bool HasGraphicMark() const override { return record_.graphic; }
    void SetGraphicMark(bool graphic) override {
        if (graphic == record_.graphic) return;
        Change();
        record_.graphic = graphic;
    }
    bool GetFrameFlag() const override { return record_.flag; }
    void SetFrameFlag(bool flag) override {
        if (flag == record_.flag) return;
        Change();
        record_.flag = flag;
    }
};

class PersistTextColumns final : public PersistRecord<ITextColumns, ColumnsRecord> {
public:
    explicit PersistTextColumns(IPMUnknown* boss) : PersistRecord(boss) {}
    int32_t GetColumnCount() const override { return record_.count; }
    double GetGutter() const override { return record_.gutter; }
    // This interface sits on the column item itself, so its own UID is the one
    // PersistFrameData::GetTextContentUID finds from the frame.
    UID GetContentUID() const override { return ::GetUID(this); }
    void SetColumns(int32_t count, double gutter) override {
        const ColumnsRecord next{count, gutter};
        // Count and gutter are checked as a pair, and a pair that fails is dropped whole: the old
        // values stay and the caller gets no sign of it.
        if (!next.Valid()) return;
        Change();
        record_ = next;
    }
};

class PersistImageAttributes final : public PersistRecord<IImageAttributes, ImageAttributesRecord> {
public:
    explicit PersistImageAttributes(IPMUnknown* boss) : PersistRecord(boss) {}
    int32_t GetFormat() const override { return record_.format; }
    int32_t GetColorCode() const override { return record_.colorCode; }
    void SetImageAttributes(int32_t format, int32_t colorCode) override {
        Change();
        record_ = ImageAttributesRecord{format, colorCode};
    }
};

class PersistItemName final : public PersistRecord<IPageItemName, StringRecord> {
public:
    explicit PersistItemName(IPMUnknown* boss) : PersistRecord(boss) {}
    PMString GetName() const override { return record_.text; }
    void SetName(const PMString& name) override {
        Change();
        record_.text = name;
        // The flag is set on the stored copy, so the caller's string keeps its own setting and the
        // name is kept as literal text, not as a key to translate.
        record_.text.SetTranslatable(false);
    }
};

class PersistLabelData final : public PersistRecord<ILabelData, LabelRecord> {
public:
    explicit PersistLabelData(IPMUnknown* boss) : PersistRecord(boss) {}
    PMString GetLabel() const override { return record_.label; }
    KeyedLabelList GetKeyedLabels() const override { return record_.keyed; }
    void SetLabel(const PMString& label) override {
        Change();
        record_.label = label;
        record_.label.SetTranslatable(false);
    }
    // An empty value means removal. Starting from a=1, setting a to 2 replaces it in place,
    // setting b to 3 appends b, and setting a to an empty value erases it. A key is appended only
    // when no entry has it, which keeps keys unique.
    void SetKeyedLabel(const PMString& key, const PMString& value) override {
        auto it = std::find_if(record_.keyed.begin(), record_.keyed.end(),
                               [&](const auto& e) { return e.first == key; });
        // Removing a key that is not there must leave before Change(), or a call without effect
        // would count as a change.
        if (value.empty() && it == record_.keyed.end()) return;
        Change();
        if (value.empty()) {
            record_.keyed.erase(it);
            return;
        }
        PMString v = value;
        v.SetTranslatable(false);
        if (it != record_.keyed.end()) {
            it->second = v;
        } else {
            PMString k = key;
            k.SetTranslatable(false);
            record_.keyed.emplace_back(k, v);
        }
    }
};

// Holds no data of its own: it answers with the parent in the tree, so the owner follows the
// column item when it is moved.
class LabelOwner final : public CPMUnknown<ILabelOwner> {
public:
    explicit LabelOwner(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetLabelOwnerUID() const override {
        InterfacePtr<IHierarchy> h(this, IHierarchy::kIID);
        return h ? h->GetParentUID() : kInvalidUID;
    }
};

class PersistReferencedItem final : public PersistRecord<IReferencedItem, UIDRecord> {
public:
    explicit PersistReferencedItem(IPMUnknown* boss) : PersistRecord(boss) {}
    UID GetReferencedUID() const override { return record_.uid; }
    bool SetReferencedUID(UID item) override {
        // The UID is looked up in this item's own database, so a reference cannot name an item of
        // another document. kInvalidUID skips the check because it clears the reference.
        if (item != kInvalidUID && !IsPageItem(::GetDataBase(this), item)) return false;
        // True means the reference now holds the asked value, not that it changed; false is kept
        // for a refused item.
        if (item == record_.uid) return true;
        Change();
        record_.uid = item;
        return true;
    }
};

// The item's own lock only. A locked layer is a separate matter, and IsChangeableItem combines the
// two.
class PersistItemLock final : public PersistRecord<IItemLockData, BoolRecord> {
public:
    explicit PersistItemLock(IPMUnknown* boss) : PersistRecord(boss) {}
    int16_t IsLocked() const override { return record_.value ? 1 : 0; }
    void SetLocked(bool locked) override {
        if (locked == record_.value) return;
        Change();
        record_.value = locked;
    }
};

class PageItemDeletion final : public CPMUnknown<IPageItemDeletion> {
public:
    explicit PageItemDeletion(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Only prepares the command with this item as its one target; nothing is deleted until the
    // caller runs it. The result is null when the command cannot be created, and the parameter has
    // no effect.
    ICommand* CreateDeleteCmd(int32_t) const override {
        ICommand* cmd = CmdUtils::CreateCommand(kDeletePageItemCmdBoss);
        if (cmd != nullptr) cmd->SetItemList(UIDList(::GetUIDRef(this)));
        return cmd;
    }
};

// The second entry of each definition is its parent class, which IsA relies on: moving a class
// here changes which checks it passes. kOtherGraphicItemBoss names IGeometry again to replace the
// implementation it would inherit, and the group adds nothing to the base.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kPageItemBoss,
                                  kInvalidClass,
                                  {{ISubject::kIID, kSubjectImpl},
                                   {IPageItemAdornmentList::kIID, kPersistAdornmentListImpl},
                                   {IHierarchy::kIID, kPersistHierarchyImpl},
                                   {IGeometry::kIID, kPageItemGeometryImpl},
                                   {ITransform::kIID, kPersistTransformImpl},
                                   {IPageItemName::kIID, kPersistItemNameImpl},
                                   {ILabelData::kIID, kPersistLabelDataImpl},
                                   {IItemLockData::kIID, kPersistItemLockImpl},
                                   {IReferencedItem::kIID, kPersistReferencedItemImpl},
                                   {IPageItemDeletion::kIID, kPageItemDeletionImpl}},
                                  "kPageItemBoss"}},
    HostClassLink{ClassDefinition{kSplineItemBoss,
                                  kPageItemBoss,
                                  {{IFrameData::kIID, kPersistFrameDataImpl},
                                   {IPathGeometry::kIID, kPersistPathGeometryImpl}},
                                  "kSplineItemBoss"}},
    HostClassLink{ClassDefinition{kGroupItemBoss, kPageItemBoss, {}, "kGroupItemBoss"}},
    HostClassLink{ClassDefinition{kImageItemBoss,
                                  kPageItemBoss,
                                  {{IImageGeometry::kIID, kPersistImageGeometryImpl},
                                   {IImageAttributes::kIID, kPersistImageAttributesImpl}},
                                  "kImageItemBoss"}},
    HostClassLink{ClassDefinition{kOtherGraphicItemBoss,
                                  kPageItemBoss,
                                  {{IGeometry::kIID, kPersistGraphicBoundsImpl}},
                                  "kOtherGraphicItemBoss"}},
    HostClassLink{ClassDefinition{kMultiColumnItemBoss,
                                  kPageItemBoss,
                                  {{ITextColumns::kIID, kPersistTextColumnsImpl},
                                   {ILabelOwner::kIID, kLabelOwnerImpl}},
                                  "kMultiColumnItemBoss"}},
};

}  // namespace

// Implementations with a stored record use the persist macro; LabelOwner and PageItemDeletion keep
// no data and use the plain one. The IDs must match those in the class table above.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistHierarchy, kPersistHierarchyImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistFrameData, kPersistFrameDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextColumns, kPersistTextColumnsImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistImageAttributes, kPersistImageAttributesImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistItemName, kPersistItemNameImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistLabelData, kPersistLabelDataImpl)
REGISTER_HOST_IMPLEMENTATION(LabelOwner, kLabelOwnerImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistReferencedItem, kPersistReferencedItemImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistItemLock, kPersistItemLockImpl)
REGISTER_HOST_IMPLEMENTATION(PageItemDeletion, kPageItemDeletionImpl)

UIDRef CreateSplineItem(IDataBase* db) {
    if (db == nullptr) return UIDRef();
    return UIDRef(db, db->NewUID(kSplineItemBoss));
}

// Moves the child if it already has a parent. Both checks come before the first write, so a
// refusal leaves the tree as it was. The position counts after the child is taken out: moving A to
// 1 among A, B, C gives B, A, C.
bool AttachChild(const UIDRef& parent, UID child, int32_t position) {
    IDataBase* db = parent.GetDataBase();
    InterfacePtr<IHierarchy> p(parent, IHierarchy::kIID);
    InterfacePtr<IHierarchy> c(db, child, IHierarchy::kIID);
    // The child is compared with the parent here because the climb below starts one level higher,
    // at the parent's own parent.
    if (!p || !c || child == parent.GetUID()) return false;
    // The child may not be an ancestor of its new parent.
    UID up = p->GetParentUID();
    for (int depth = 0; up != kInvalidUID && depth < kMaxDepth; ++depth) {
        if (up == child) return false;
        InterfacePtr<IHierarchy> h(db, up);
        if (!h) break;
        up = h->GetParentUID();
    }
    // Must come before the insertion: for a child already under this parent, inserting first would
    // list it twice, and detaching would then remove whichever entry comes first.
    DetachChild(UIDRef(db, child));
    p->InsertChild(child, position);
    c->SetParentUID(parent.GetUID());
    return true;
}

void DetachChild(const UIDRef& child) {
    InterfacePtr<IHierarchy> c(child, IHierarchy::kIID);
    if (!c || c->GetParentUID() == kInvalidUID) return;
    InterfacePtr<IHierarchy> old(child.GetDataBase(), c->GetParentUID());
    // The child's half is cleared below even when the old parent offers no hierarchy, so the child
    // does not keep a parent it cannot be removed from.
    if (old) old->RemoveChild(child.GetUID());
    c->SetParentUID(kInvalidUID);
}

namespace layout_records {

ClassID ClassOf(IDataBase* db, UID uid) { return db != nullptr ? db->GetClass(uid) : kInvalidClass; }

// Answers false for a null database, an absent model or a UID without a class, so callers such as
// ParentFrameOf can pass a parent UID without testing it.
bool IsA(IDataBase* db, UID uid, ClassID base) {
    ObjectModel* model = GetObjectModelInstance();
    const ClassID cls = ClassOf(db, uid);
    return model != nullptr && cls != kInvalidClass && model->IsDerivedFrom(cls, base);
}

bool IsOnLockedLayer(IDataBase* db, UID uid) {
    InterfacePtr<IHierarchy> h(db, uid);
    if (!h) return false;
    InterfacePtr<ISpreadLayer> layer(db, h->GetLayerUID());
    // An item for which no layer is found counts as not locked.
    return layer && layer->IsLocked();
}

// Either lock is enough to refuse: an unlocked item on a locked layer is not changeable. An item
// without lock data counts as unlocked. Locks of parents are not consulted, so a locked group does
// not by itself block its children here.
bool IsChangeableItem(IDataBase* db, UID uid) {
    if (db == nullptr || !db->IsValidUID(uid)) return false;
    InterfacePtr<IItemLockData> lock(db, uid);
    return !(lock && lock->IsLocked()) && !IsOnLockedLayer(db, uid);
}

void AnnounceItemChange(ICommand* cmd, const UIDList& items) {
    IDataBase* db = items.GetDataBase();
    for (UID uid : items) {
        // Skips UIDs that are no longer valid, so the list may include items the command has
        // deleted.
        if (db == nullptr || !db->IsValidUID(uid)) continue;
        InterfacePtr<ISubject> subject(db, uid);
        // The protocol is the same whatever was changed; observers tell changes apart by the
        // command's class.
        if (subject) subject->Change(::GetClass(cmd), kIID_IPAGEITEMADORNMENTLIST, cmd);
    }
}

// Looks one level up only: an image in a frame gives that frame, while a frame in a group gives
// kInvalidUID.
UID ParentFrameOf(IDataBase* db, UID uid) {
    InterfacePtr<IHierarchy> h(db, uid);
    if (!h) return kInvalidUID;
    const UID parent = h->GetParentUID();
    return IsA(db, parent, kSplineItemBoss) ? parent : kInvalidUID;
}

}  // namespace layout_records
