// Page-item references and the classification of items (ZuDocument::ClassifyItem).
#include "framework/document/zu_page_item.h"

#include "framework/document/page_item_iterators.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/links/hyperlinks.h"

namespace {

// The cast relies on QueryUtils answering the interface that T::kIID names. The returned pointer
// takes over the reference, and it may be null, so callers test it before use.
template <class T>
InterfacePtr<T> Utils() {
    return InterfacePtr<T>(static_cast<T*>(UtilsBoss::QueryUtils(T::kIID)));
}

bool Carries(IDataBase* db, UID uid, PMIID iid) { return InterfacePtr<IPMUnknown>(db, uid, iid).get() != nullptr; }

// The object whose labels show for an item: the one its label owner names, else itself.
InterfacePtr<ILabelData> QueryLabels(IDataBase* db, UID uid) {
    // The owner is followed one step: labels are read from the object it names, even if that
    // object has a label owner of its own.
    InterfacePtr<ILabelOwner> owner(db, uid);
    return InterfacePtr<ILabelData>(db, owner ? owner->GetLabelOwnerUID() : uid);
}

ustring ToUString(const PMString& text) { return ustring(text.Units()); }

}  // namespace

// The reference taken here is the one the destructor drops, so a null document must add none.
K2ZuPageItemRef::K2ZuPageItemRef(ZuDocument* document, UID uid) : document_(document), uid_(uid) {
    if (document_ != nullptr) document_->AddRef();
}

// Delegating makes the copy take its own reference; copying the bare pointer would release the
// document once too often.
K2ZuPageItemRef::K2ZuPageItemRef(const K2ZuPageItemRef& other) : K2ZuPageItemRef(other.document_, other.uid_) {}

K2ZuPageItemRef& K2ZuPageItemRef::operator=(const K2ZuPageItemRef& other) {
    Assign(other);
    return *this;
}

K2ZuPageItemRef::~K2ZuPageItemRef() { ReleaseDocumentRef(document_); }

void K2ZuPageItemRef::Assign(const K2ZuPageItemRef& other) {
    // The former document is released last. If both sides share one wrapper and this item held its
    // last reference, releasing first would destroy it before AddRef.
    ZuDocument* former = document_;
    document_ = other.document_;
    if (document_ != nullptr) document_->AddRef();
    uid_ = other.uid_;
    ReleaseDocumentRef(former);
}

ZuPageItem::ZuPageItem(ZuDocument* document, UID uid, GridID gridID)
    : K2ZuPageItemRef(document, uid), gridID_(gridID) {}

// Assign knows nothing of cells. Without the second copy, a plain item assigned over a cell would
// keep the old GridID and still answer true to IsTableCell.
ZuPageItem& ZuPageItem::operator=(const ZuPageItem& other) {
    Assign(other);
    gridID_ = other.gridID_;
    return *this;
}

IHierarchy* ZuPageItem::QueryHierarchy() const {
    if (GetDocument() == nullptr || GetUID() == kInvalidUID) return nullptr;
    if (IsTableCell()) return QueryCellHierarchy();
    // forget hands the reference to the caller; returning the raw pointer alone would let the
    // smart pointer release it on the way out.
    return InterfacePtr<IHierarchy>(GetDataBase(), GetUID()).forget();
}

ITextColumns* ZuPageItem::QueryTextFrame() const {
    InterfacePtr<IFrameData> frame(GetDataBase(), GetUID());
    return frame ? frame->QueryTextFrame() : nullptr;
}

UIDRef ZuPageItem::GetContentRef() const {
    InterfacePtr<IFrameData> frame(GetDataBase(), GetUID());
    // A text frame also has content, so the text UID must be ruled out before the first child can
    // be taken for a picture.
    if (!frame || !frame->IsGraphicFrame() || !frame->HasContent() || frame->GetTextContentUID() != kInvalidUID)
        return UIDRef();
    InterfacePtr<IHierarchy> hierarchy(frame, IHierarchy::kIID);
    return hierarchy ? UIDRef(GetDataBase(), hierarchy->GetChildUID(0)) : UIDRef();
}

// Children are those of the UID's own hierarchy (for a cell, its table frame's).
int32_t ZuPageItem::GetChildCount() const {
    InterfacePtr<IHierarchy> hierarchy(GetDataBase(), GetUID());
    return hierarchy ? hierarchy->GetChildCount() : 0;
}

ZuPageItem ZuPageItem::GetChild(int32_t index) const {
    InterfacePtr<IHierarchy> hierarchy(GetDataBase(), GetUID());
    // The index is checked before the host is asked, so -1 or the child count itself gives the
    // null item. A child that is found carries no GridID.
    if (!hierarchy || index < 0 || index >= hierarchy->GetChildCount()) return ZuPageItem();
    return ZuPageItem(GetDocument(), hierarchy->GetChildUID(index));
}

std::unique_ptr<K2ChildItemIterator> ZuPageItem::CreateChildIterator() const {
    InterfacePtr<IHierarchy> hierarchy(GetDataBase(), GetUID());
    return hierarchy ? std::make_unique<K2ChildItemIterator>(GetDocument(), hierarchy.get()) : nullptr;
}

ZuPageItem ZuPageItem::GetEnclosingGroup() const {
    IDataBase* db = GetDataBase();
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    // Each turn looks at the parent, so the item itself is not tested. A cell starts from the
    // frame that carries its table.
    while (hierarchy) {
        const UID parent = hierarchy->GetParentUID();
        if (parent == kInvalidUID) return ZuPageItem(GetDocument(), kInvalidUID);
        // The test is wider than host groups: ClassifyItem also answers kZuGroupContent for a
        // frame that holds another non-empty item, so such a frame ends the climb too.
        if (ZuDocument::ClassifyItem(db, parent) == kZuGroupContent) return ZuPageItem(GetDocument(), parent);
        hierarchy = InterfacePtr<IHierarchy>(db, parent);
    }
    return ZuPageItem();
}

UID ZuPageItem::GetAncestorWithInterface(PMIID iid) const {
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    // The search tests its starting UID first, so it starts at the parent to leave out the item
    // itself.
    return hierarchy ? FindAncestorWithInterface(GetDataBase(), hierarchy->GetParentUID(), iid) : kInvalidUID;
}

UID FindAncestorWithInterface(IDataBase* db, UID uid, PMIID iid) {
    while (uid != kInvalidUID) {
        // The interface is tested before the hierarchy, so an object that has no hierarchy can
        // still be the answer.
        if (Carries(db, uid, iid)) return uid;
        InterfacePtr<IHierarchy> hierarchy(db, uid);
        if (!hierarchy) return kInvalidUID;
        uid = hierarchy->GetParentUID();
    }
    return kInvalidUID;
}

ZuPageItem ZuPageItem::GetContainerFrame() const {
    // Cells take this path as well, because IsInline answers true for them.
    if (IsInline()) return GetInlineItem().GetContainerFrame();
    // The climb has two stages: up to the nearest text columns, then from there to the first
    // object with frame data. If the first finds nothing, the second gets kInvalidUID and returns
    // it at once, so one test at the end is enough.
    const UID columns = GetAncestorWithInterface(ITextColumns::kIID);
    const UID frame = FindAncestorWithInterface(GetDataBase(), columns, IFrameData::kIID);
    return frame != kInvalidUID ? ZuPageItem(GetDocument(), frame) : ZuPageItem();
}

ZuPageItem ZuPageItem::GetReferencedItem() const {
    InterfacePtr<IReferencedItem> referenced(GetDataBase(), GetUID());
    return ZuPageItem(GetDocument(), referenced ? referenced->GetReferencedUID() : kInvalidUID);
}

bool ZuPageItem::IsInline() const {
    // Answered before asking the host, because the UID of a cell names its table frame or table
    // model, not the cell.
    if (IsTableCell()) return true;
    InterfacePtr<IPageItemUtils> utils(Utils<IPageItemUtils>());
    return utils && utils->IsInline(GetUIDRef()) != 0;
}

int32_t ZuPageItem::GetPageIndex() const {
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    InterfacePtr<ILayoutUtils> utils(Utils<ILayoutUtils>());
    if (!hierarchy || !utils) return -1;
    const UID page = utils->GetOwnerPageUID(hierarchy, 0);
    // When the owner page comes back as the spread's own UID, the item lies on no page, so that
    // UID must not be looked up as a page.
    return page == hierarchy->GetSpreadUID() ? -1 : GetDocument()->GetPageIndex(page);
}

int32_t ZuPageItem::GetSpreadIndex() const {
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    return hierarchy ? GetDocument()->GetSpreadIndex(hierarchy->GetSpreadUID()) : -1;
}

void ZuPageItem::GetPageLocation(ZuPageLocation& location) const {
    const int32_t pageIndex = GetPageIndex();
    if (pageIndex >= 0) {
        GetDocument()->GetPageLocation(pageIndex, location);
        return;
    }
    // An item without hierarchy also ends here, and its spread index is then -1 as well.
    location = ZuPageLocation{GetSpreadIndex(), -1, 0, -1, 0};
}

UID ZuPageItem::GetDocumentLayer() const {
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    // The hierarchy names a layer of the spread; the document layer is reached through it in a
    // second step.
    InterfacePtr<ISpreadLayer> layer(GetDataBase(), hierarchy ? hierarchy->GetLayerUID() : kInvalidUID);
    return layer ? layer->GetDocLayerUID() : kInvalidUID;
}

bool ZuPageItem::IsOnHiddenLayer() const {
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    InterfacePtr<ISpreadLayer> layer(GetDataBase(), hierarchy ? hierarchy->GetLayerUID() : kInvalidUID);
    // An item whose spread layer can't be found counts as not hidden, just as IsOnLockedLayer
    // counts it as not locked.
    return layer && !layer->IsVisible();
}

bool ZuPageItem::IsOnLockedLayer() const {
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    InterfacePtr<ISpreadLayer> layer(GetDataBase(), hierarchy ? hierarchy->GetLayerUID() : kInvalidUID);
    return layer && layer->IsLocked();
}

ZuContentKind ZuPageItem::GetContentKind() const {
    if (IsTableCell()) return GetCellContentKind();
    return ZuDocument::ClassifyItem(GetDataBase(), GetUID());
}

bool ZuPageItem::QualifiesAsOtherItem() const {
    if (GetDataBase() == nullptr || GetUID() == kInvalidUID) return false;
    InterfacePtr<IPathGeometry> path(GetDataBase(), GetUID());
    InterfacePtr<IPathUtils> utils(Utils<IPathUtils>());
    // Stricter than GetPathFlag: the answer must be exactly 1 here, while GetPathFlag accepts any
    // value other than 0.
    return path && utils && utils->IsFirstPathClosed(path.get()) == 1;
}

UID ZuPageItem::GetHyperlinkUID() const {
    IDataBase* db = GetDataBase();
    // A cell shares its UID with the table object, so without the GridID test it would report that
    // object's hyperlink as its own.
    if (db == nullptr || GetUID() == kInvalidUID || gridID_ != kInvalidGridID) return kInvalidUID;
    InterfacePtr<IHyperlinkList> list(db, db->GetRootUID());
    if (!list) return kInvalidUID;
    const int32_t count = list->GetHyperlinkCount();
    // Walks the list held at the document's root, so each call costs time in proportion to the
    // number of hyperlinks. If several name this item, the first in the list wins.
    for (int32_t i = 0; i < count; ++i) {
        const UID uid = list->GetNthHyperlinkUID(i);
        InterfacePtr<IHyperlink> hyperlink(db, uid);
        if (!hyperlink) continue;
        InterfacePtr<IHyperlinkPageItemSource> source(db, hyperlink->GetSourceUID());
        // A source of another kind lacks the page-item interface, gives null and is passed over.
        if (source && source->GetPageItemUID() == GetUID()) return uid;
    }
    return kInvalidUID;
}

ustring ZuPageItem::GetLabel() const {
    InterfacePtr<ILabelData> labels(QueryLabels(GetDataBase(), GetUID()));
    return labels ? ToUString(labels->GetLabel()) : ustring();
}

std::vector<std::pair<ustring, ustring>> ZuPageItem::GetKeyedLabels() const {
    std::vector<std::pair<ustring, ustring>> pairs;
    InterfacePtr<ILabelData> labels(QueryLabels(GetDataBase(), GetUID()));
    if (!labels) return pairs;
    // Pairs go into a vector rather than a map, so the host's order stays and repeated keys are
    // not merged.
    for (const auto& [key, value] : labels->GetKeyedLabels()) pairs.emplace_back(ToUString(key), ToUString(value));
    return pairs;
}

bool ZuPageItem::IsLocked() const {
    InterfacePtr<IItemLockData> lock(GetDataBase(), GetUID());
    return lock && lock->IsLocked() != 0;
}

bool ZuPageItem::SetLocked(bool locked) const {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLockCmdBoss));
    InterfacePtr<IIntData> flag(cmd, IIntData::kIID);
    // The flag is queried from the command before either is tested; both are needed, and giving up
    // here leaves nothing processed.
    if (!cmd || !flag) return false;
    cmd->SetUndoability(ICommand::kAutoUndo);
    // UID 0 stays in the list, so that the command fails for no item.
    UIDList items(GetDataBase());
    items.push_back(GetUID());
    cmd->SetItemList(items);
    flag->Set(locked ? 1 : 0);
    return CmdUtils::ProcessCommand(cmd) == kSuccess;
}

bool ZuPageItem::GetPathFlag() const {
    InterfacePtr<IPathGeometry> path(GetDataBase(), GetUID());
    InterfacePtr<IPathUtils> utils(Utils<IPathUtils>());
    return path && utils && utils->IsFirstPathClosed(path) != 0;
}

bool ZuPageItem::GetContentImageInfo(int32_t* format, int32_t* colorKind) const {
    InterfacePtr<IImageAttributes> image(GetContentRef(), IImageAttributes::kIID);
    // Outputs are untouched on this path, so callers must look at the result before reading them.
    if (!image) return false;
    if (format != nullptr) *format = image->GetFormat() + 1;
    if (colorKind != nullptr) {
        switch (image->GetColorCode()) {
            case 3: *colorKind = 4; break;
            case 4: *colorKind = 3; break;
            case 5: *colorKind = 2; break;
            case 6: *colorKind = 0; break;
            default: *colorKind = 1; break;
        }
    }
    return true;
}

// A temporary item is built just to reach GetContentRef. The document is kept even when the frame
// holds no picture, so test the UID, not the document, for a result.
ZuImageItem::ZuImageItem(const K2ZuPageItemRef& frame)
    : K2ZuPageItemRef(frame.GetDocument(), ZuPageItem(frame.GetDocument(), frame.GetUID()).GetContentRef().GetUID()) {}

// Sorts an item by a chain of tests in which the first match decides, calling itself on children
// to learn whether they hold anything. Their order matters: text is settled before the general
// content test, and empty frames before children are looked at.
ZuContentKind ZuDocument::ClassifyItem(IDataBase* db, UID item) {
    InterfacePtr<IHierarchy> hierarchy(db, item);
    if (!hierarchy) return kZuNoContent;
    InterfacePtr<IPageItemUtils> utils(Utils<IPageItemUtils>());
    InterfacePtr<IFrameData> frame(db, item);
    // Without frame data the item can still be a group, provided the host finds a child in it;
    // anything else of this sort counts as empty.
    if (!frame) return utils && utils->IsGroupWithChild(hierarchy) ? kZuGroupContent : kZuNoContent;
    if (frame->GetTextContentUID() != kInvalidUID) return kZuTextContent;
    // An empty graphic frame is still reported as graphic, so this kind does not prove that a
    // picture is there; GetContentRef checks for that separately.
    if (!frame->HasContent()) return frame->IsGraphicFrame() ? kZuGraphicContent : kZuUnassignedContent;
    if (!frame->IsGraphicFrame() && utils && utils->IsFirstChildOtherGraphic(hierarchy)) return kZuOtherContent;
    const int32_t children = hierarchy->GetChildCount();
    if (children == 1) {
        const UID child = hierarchy->GetChildUID(0);
        InterfacePtr<IHierarchy> childHierarchy(db, child);
        // The picture test comes before the recursion, which could otherwise report the frame as a
        // group or as empty. For example, a frame whose one child is an empty graphic frame, not
        // itself graphic content, goes on: the child classifies as graphic, so the outer frame
        // becomes a group.
        if (childHierarchy && utils && utils->IsGraphicContent(childHierarchy)) return kZuGraphicContent;
        return ClassifyItem(db, child) == kZuNoContent ? kZuNoContent : kZuGroupContent;
    }
    // Reached with no children or with two or more; a set flag decides without looking at them.
    if (utils && utils->GetFrameFlag(hierarchy)) return kZuGroupContent;
    // The test reads i before lowering it, so three children are visited as 2, 1, 0 and none skips
    // the loop. One child with content is enough, so the direction does not change the answer.
    for (int32_t i = children; i-- > 0;)
        if (ClassifyItem(db, hierarchy->GetChildUID(i)) != kZuNoContent) return kZuGroupContent;
    return kZuNoContent;
}
