// The layout utilities on the utils boss.
#include "host/layout/layout_utils.h"

#include <cmath>
#include <map>

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_commands.h"
#include "host/layout/layout_records.h"
#include "host/layout/page_item_data.h"
#include "host/layout/transform_utils.h"

using namespace layout_records;

namespace {

// Answers which page owns an item and counts notifications per document. The counts live in this
// object's memory only and are not written to a document.
class LayoutUtils final : public CPMUnknown<ILayoutUtils> {
public:
    explicit LayoutUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Climbs out of inlines first, then picks a page by geometry. The answer can be a page, the
    // spread itself when no page fits, or kInvalidUID for a null item or an inline without a
    // frame, so callers must not take a valid UID to be a page. The unnamed integer has no effect.
    UID GetOwnerPageUID(const IHierarchy* item, int32_t) const override {
        if (item == nullptr) return kInvalidUID;
        IDataBase* db = ::GetDataBase(item);
        // An inline and its item are on the page of the frame that shows the anchor (the
        // inline's parent).
        const UID anchored = IsA(db, ::GetUID(item), kInlineBoss) ? ::GetUID(item) : item->GetAnchoredObjectUID();
        // Recurses from the frame because that frame may itself sit inside another inline; each
        // round climbs one level until an item without an anchor is reached. The item's own
        // position is not used on this path.
        if (anchored != kInvalidUID) {
            InterfacePtr<IHierarchy> inlineItem(db, anchored);
            InterfacePtr<IHierarchy> frame(db, inlineItem ? inlineItem->GetParentUID() : kInvalidUID);
            return frame ? GetOwnerPageUID(frame, 0) : kInvalidUID;
        }
        const UID spread = item->GetSpreadUID();
        InterfacePtr<IGeometry> geometry(item, IGeometry::kIID);
        InterfacePtr<ISpreadPageList> pages(db, spread);
        // Without geometry or a page list no page can be chosen, so the spread stands in; it is
        // kInvalidUID itself when the item lies on no spread.
        if (spread == kInvalidUID || !geometry || !pages) return spread;
        // The centre decides, not the overlap. The point starts in the item's inner coordinates
        // and is converted in place, since the pages' bounds below are taken in pasteboard
        // coordinates. With pages at 0 to 612 and 612 to 1224 across, an item from 600 to 700 has
        // its centre at 650 and belongs to the second.
        PMPoint centre = geometry->GetInnerBounds().GetCenter();
        TransformInnerPointToPasteboard(geometry, &centre);
        // The first page in list order wins when a centre lies in the bounds of more than one.
        for (int32_t i = 0; i < pages->GetNumPages(); ++i) {
            InterfacePtr<IGeometry> page(db, pages->GetNthPageUID(i));
            if (page && InnerBoundsIn(page, kPasteboardCoordinates).Contains(centre)) return pages->GetNthPageUID(i);
        }
        return spread;
    }
    int32_t GetMaxLayoutWidth() const override { return kMaxLayoutSize; }
    int32_t GetMaxLayoutHeight() const override { return kMaxLayoutSize; }
    void NotifyDocument(IDocument* document) override {
        if (document != nullptr) ++notifications_[document];
    }
    int32_t NotificationCount(const IDocument* document) const override {
        const auto found = notifications_.find(document);
        return found != notifications_.end() ? found->second : 0;
    }

private:
    // The pointers serve as keys and are never dereferenced here; no reference to a document is
    // held.
    std::map<const IDocument*, int32_t> notifications_;
};

class PageItemUtils final : public CPMUnknown<IPageItemUtils> {
public:
    explicit PageItemUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    bool IsGraphicContent(const IHierarchy* item) const override {
        const UIDRef ref = ::GetUIDRef(item);
        return IsA(ref.GetDataBase(), ref.GetUID(), kImageItemBoss) ||
               IsA(ref.GetDataBase(), ref.GetUID(), kOtherGraphicItemBoss);
    }
    // An inline (host/compose) and the item it holds.
    int16_t IsInline(const UIDRef& item) const override {
        // An inline answers 1 by its own class; an item held by one answers 1 through its anchored
        // object.
        IDataBase* db = item.GetDataBase();
        if (IsA(db, item.GetUID(), kInlineBoss)) return 1;
        InterfacePtr<IHierarchy> h(item, IHierarchy::kIID);
        return h && IsA(db, h->GetAnchoredObjectUID(), kInlineBoss) ? 1 : 0;
    }
    bool IsGroupWithChild(const IHierarchy* item) const override {
        const UIDRef ref = ::GetUIDRef(item);
        return item != nullptr && IsA(ref.GetDataBase(), ref.GetUID(), kGroupItemBoss) && item->GetChildCount() > 0;
    }
    bool IsFirstChildOtherGraphic(const IHierarchy* item) const override {
        return item != nullptr && item->GetChildCount() > 0 &&
               IsA(::GetDataBase(item), item->GetChildUID(0), kOtherGraphicItemBoss);
    }
    bool GetFrameFlag(const IHierarchy* item) const override {
        InterfacePtr<IFrameData> frame(item, IFrameData::kIID);
        return frame && frame->GetFrameFlag();
    }
};

// Compares with tolerance: four corner points, each on a corner of the path's bounds. (0,0),
// (10,0), (10,5), (0,5) passes, while (0,0), (10,5), (10,0), (0,5) fails at once because its first
// step is diagonal and shares neither coordinate. A repeated point shares both and fails too.
bool IsRectangle(const PMPath& path) {
    if (!path.closed || path.points.size() != 4) return false;
    const PMRect b = PathBounds({path});
    for (std::size_t i = 0; i < 4; ++i) {
        const PMPathPoint& p = path.points[i];
        const PMPathPoint& q = path.points[(i + 1) % 4];
        if (!p.IsCorner()) return false;
        const bool onX = GeometryEqual(p.anchor.x, b.left) || GeometryEqual(p.anchor.x, b.right);
        const bool onY = GeometryEqual(p.anchor.y, b.top) || GeometryEqual(p.anchor.y, b.bottom);
        // Consecutive corners share exactly one coordinate.
        const bool sameX = GeometryEqual(p.anchor.x, q.anchor.x), sameY = GeometryEqual(p.anchor.y, q.anchor.y);
        if (!onX || !onY || sameX == sameY) return false;
    }
    // The loop alone would let a flat path through: (0,0), (0,5), (0,0), (0,5) meets every test
    // above but has no width.
    return b.Width() > kGeometryEpsilon && b.Height() > kGeometryEpsilon;
}

// The order of the tests matters: a rectangle also has only corners and at least three points, so
// it must be tried before the polygon. A closed triangle is a polygon, an open path of two corners
// a line, an open path of three points the other kind, as is any list that does not hold exactly
// one path.
int32_t PathKind(const PMPathList& paths) {
    if (paths.size() != 1) return kOtherPathKind;
    const PMPath& path = paths[0];
    bool corners = true;
    for (const PMPathPoint& p : path.points) corners = corners && p.IsCorner();
    if (!path.closed) return path.points.size() == 2 && corners ? kLinePathKind : kOtherPathKind;
    if (IsRectangle(path)) return kRectanglePathKind;
    // Recognises an oval by building one from the path's bounds and comparing, so this relies on
    // OvalPath, which CreateOvalSpline uses as well.
    if (OvalPath(PathBounds(paths)) == paths) return kOvalPathKind;
    return corners && path.points.size() >= 3 ? kPolygonPathKind : kOtherPathKind;
}

// The three creators differ only in the path they build; Make does the rest, and their last
// integer is ignored.
class PathUtils final : public CPMUnknown<IPathUtils> {
public:
    explicit PathUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID CreateRectangleSpline(const UIDRef& parent, const PMRect& bounds, const PMMatrix& transform,
                              int32_t frameType, int32_t) override {
        return Make(parent, RectanglePath(bounds), transform, frameType);
    }
    UID CreateOvalSpline(const UIDRef& parent, const PMRect& bounds, const PMMatrix& transform, int32_t frameType,
                         int32_t) override {
        return Make(parent, OvalPath(bounds), transform, frameType);
    }
    UID CreateLineSpline(const UIDRef& parent, const std::vector<PMPoint>& points, const PMMatrix& transform,
                         int32_t frameType, int32_t) override {
        return Make(parent, LinePath(points), transform, frameType);
    }
    // Replaces the target's paths directly, without making a command here.
    bool CopyPaths(const IPathGeometry* source, IPathGeometry* target) const override {
        if (source == nullptr || target == nullptr) return false;
        target->SetPaths(source->GetPaths());
        return true;
    }
    int16_t IsFirstPathClosed(const IPathGeometry* path) const override {
        return path != nullptr && path->IsPathClosed(0) ? 1 : 0;
    }
    int32_t GetPathKind(const IPathGeometry* path) const override {
        return path != nullptr ? PathKind(path->GetPaths()) : kOtherPathKind;
    }

private:
    // Runs the new-item command and gives back the UID it leaves in its item list, or kInvalidUID
    // on failure. The parent must carry a database even when its UID is 0, as the command then
    // chooses the layer from that document.
    static UID Make(const UIDRef& parent, const PMPathList& paths, const PMMatrix& transform, int32_t frameType) {
        IDataBase* db = parent.GetDataBase();
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewPageItemCmdBoss));
        InterfacePtr<INewPageItemCmdData> data(cmd, INewPageItemCmdData::kIID);
        if (!cmd || !data || db == nullptr) return kInvalidUID;
        data->Set(parent, paths, transform, frameType);
        // The command is aimed at the document's root, not at the parent, which travels in the
        // data.
        cmd->SetTarget(UIDRef(db, db->GetRootUID()));
        if (CmdUtils::ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->empty()) return kInvalidUID;
        return (*cmd->GetItemList())[0];
    }
};

class FrontDocumentUtils final : public CPMUnknown<IFrontDocumentUtils> {
public:
    explicit FrontDocumentUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    // The caller owns one reference to the result and must release it. Without a usable front
    // document, the last one in the session's list answers; with none open the result is null.
    IDocument* QueryFrontDocument() const override {
        // A document that was closed is detached from its database.
        if (front_ && ::GetDataBase(front_) != nullptr) {
            // The extra reference is the caller's; front_ keeps its own.
            front_->AddRef();
            return front_.get();
        }
        Host* host = Host::Current();
        if (host == nullptr || host->GetSession().Documents().empty()) return nullptr;
        DataBase* newest = host->GetSession().Documents().back().get();
        InterfacePtr<IDocument> doc(newest, newest->GetRootUID());
        // Hands doc's reference to the caller instead of releasing it at the end of the scope.
        return doc.forget();
    }
    void SetFrontDocument(IDocument* document) override {
        front_ = InterfacePtr<IDocument>(document, IDocument::kIID);
    }

private:
    // The held reference keeps the object alive after its document closes, so that
    // QueryFrontDocument can still ask it for its database.
    InterfacePtr<IDocument> front_;
};

// Its constructor adds the four interfaces to the utils boss; the IDs listed must match those
// registered with the classes at the end.
struct UtilsAddIn {
    UtilsAddIn() {
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss,
                                                         {{ILayoutUtils::kIID, kLayoutUtilsImpl},
                                                          {IPageItemUtils::kIID, kPageItemUtilsImpl},
                                                          {IPathUtils::kIID, kPathUtilsImpl},
                                                          {IFrontDocumentUtils::kIID, kFrontDocumentUtilsImpl}}});
    }
};
// Exists for its constructor, which runs during static initialisation.
const UtilsAddIn gAddIn;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(LayoutUtils, kLayoutUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(PageItemUtils, kPageItemUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(PathUtils, kPathUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(FrontDocumentUtils, kFrontDocumentUtilsImpl)
