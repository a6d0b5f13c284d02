// Frame geometry: reading an item's bounds from its spread, moving, resizing and transforming
// frames, moving, scaling and fitting their pictures, and making frames from snapshots.
#include <algorithm>
#include <cmath>

#include "framework/document/page_item_info.h"
#include "framework/document/zu_page_item.h"
#include "framework/document/zu_process_command.h"
#include "host/compose/inlines.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/layout/frame_commands.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_commands.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/layout/transform_utils.h"

namespace {

// Reads and changes the geometry of frames and their content. Readers carry inner bounds through
// the item's transform and subtract the spread's origin; SetBounds and CreateFrame add an origin
// back. Writers fill a host command's data and run it through ZuProcessCommand, and the larger
// operations are chains of smaller ones: SetBounds may use ResizeItem and then MoveBy, and
// ApplyContentFitting scales by way of FittingFactors and ScaleContent before it centres. In the
// setters that test IsSet, kZuUnset means that a value was not given. Inline items are resized on
// a path of their own, because the text places them.
constexpr double kTolerance = 1e-8;

template <class T>
InterfacePtr<T> Utils() {
    // The interface is asked for by T's own kIID, which the static cast relies on. The result can
    // be null, and the callers test it.
    return InterfacePtr<T>(static_cast<T*>(UtilsBoss::QueryUtils(T::kIID)));
}

// The comparison is exact, so the marker has to be passed on untouched; a value merely close to it
// counts as set.
bool IsSet(double v) { return v != kZuUnset; }
// A NaN on either side makes the comparison false and so counts as no difference.
bool Differs(double a, double b) { return std::fabs(a - b) >= kTolerance; }

// kTransformItemsCmdBoss over the items with a matrix about a point in pasteboard coordinates.
ErrorCode Transform(const UIDList& items, const PMMatrix& matrix, const PMPoint& reference = PMPoint(),
                    bool absoluteScales = false) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kTransformItemsCmdBoss));
    InterfacePtr<ITransformCmdData> data(cmd, ITransformCmdData::kIID);
    if (!cmd || !data) return kFailure;
    cmd->SetItemList(items);
    // Both scale flags get the same value. ScaleContent sets them so that its factors replace the
    // present scales; the movers leave them clear, as they pass a pure translation.
    data->SetTransformData(kPasteboardCoordinates, reference, matrix, absoluteScales, absoluteScales);
    return ZuProcessCommand(cmd);
}

PMPoint SpreadOriginOf(const ZuPageItem& item) {
    InterfacePtr<IHierarchy> hierarchy(item.QueryHierarchy());
    // Without a hierarchy, document or spread the origin is (0, 0), so callers then go on with
    // coordinates that are not shifted.
    if (!hierarchy || item.GetDocument() == nullptr) return PMPoint();
    InterfacePtr<IPMUnknown> spread(item.GetDataBase(), hierarchy->GetSpreadUID(), kIID_IUNKNOWN);
    return spread ? item.GetDocument()->GetSpreadOrigin(spread) : PMPoint();
}

// Anchored objects whose settings fix their place (a position other than inline) are not
// moved: their anchor places them.
bool HasFixedAnchoredPosition(const ZuPageItem& item) {
    InterfacePtr<IHierarchy> hierarchy(item.QueryHierarchy());
    InterfacePtr<IAnchoredObjectData> settings(item.GetDataBase(),
                                               hierarchy ? hierarchy->GetAnchoredObjectUID() : kInvalidUID);
    // An item without such settings counts as free to move.
    return settings && settings->GetPosition() != 0;
}

// An inline item grows and shrinks about its bottom-left corner, which sits on its line. When
// its height changes and it holds no text, its content is moved by the change in the same
// compound command, so the content keeps its place at the frame's top-left corner as in any
// other resize; afterwards the text around the anchor is damaged, so that its line takes the
// new width.
int32_t ResizeInlineItem(const ZuPageItem& item, double width, double height) {
    // Width and height must be real values here, since IsSet is not tested; ResizeItem has already
    // put the current size in place of an unset one. Returns -5 when an interface or command is
    // missing, -3 when the command fails, 0 when done.
    InterfacePtr<IGeometry> geometry(item.GetDataBase(), item.GetUID());
    InterfacePtr<ICommand> resize(CmdUtils::CreateCommand(kResizeItemsCmdBoss));
    InterfacePtr<IResizeCmdData> data(resize, IResizeCmdData::kIID);
    if (!geometry || !resize || !data) return -5;
    const PMRect b = geometry->GetInnerBounds();
    // The reference is taken from the bounds before the resize and handed over in pasteboard
    // coordinates, while the size itself is in inner coordinates.
    PMPoint reference = b.GetPoint(7);  // bottom-left
    TransformInnerPointToPasteboard(geometry, &reference);
    resize->SetItemList(UIDList(item.GetUIDRef()));
    data->SetResizeData(width, height, kInnerCoordinates, reference);
    InterfacePtr<IFrameData> frame(item.GetDataBase(), item.GetUID());
    InterfacePtr<IHierarchy> hierarchy(item.QueryHierarchy());
    const bool moveContent = Differs(height, b.Height()) && frame && frame->GetTextContentUID() == kInvalidUID &&
                             hierarchy && hierarchy->GetChildCount() > 0;
    ErrorCode result = kFailure;
    if (moveContent) {
        InterfacePtr<ICommand> compound(CmdUtils::CreateCommand(kCompoundCmdBoss));
        InterfacePtr<ICompoundCmdData> commands(compound, ICompoundCmdData::kIID);
        InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kTransformItemsCmdBoss));
        InterfacePtr<ITransformCmdData> moveData(move, ITransformCmdData::kIID);
        if (!compound || !commands || !move || !moveData) return -5;
        UIDList children(item.GetDataBase());
        for (int32_t i = hierarchy->GetChildCount(); i-- > 0;) children.push_back(hierarchy->GetChildUID(i));
        // The frame grows upwards from its bottom; the content follows its top edge.
        PMPoint delta(0, b.Height() - height);
        // A height going from 20 to 30 gives an inner delta of -10, that is, upwards. The move
        // command works in pasteboard coordinates, so the delta is converted first, which takes
        // the frame's own scale into account.
        InnerToPasteboardDelta(geometry, &delta);
        move->SetItemList(children);
        moveData->SetTransformData(kPasteboardCoordinates, PMPoint(), PMMatrix::Translation(0, delta.y), false, false);
        commands->AppendCommand(resize);
        commands->AppendCommand(move);
        result = ZuProcessCommand(compound);
    } else {
        result = ZuProcessCommand(resize);
    }
    if (result != kSuccess) return -3;
    item.GetInlineItem().RefreshAnchorText();
    return 0;
}

// The picture's unscaled bounds; false without a picture geometry.
bool UnscaledContentBounds(const UIDRef& content, PMRect* bounds) {
    InterfacePtr<IImageGeometry> geometry(content, IImageGeometry::kIID);
    // When this returns false, the caller's rectangle is left as it was.
    if (!geometry) return false;
    *bounds = geometry->GetBounds();
    return true;
}

// The fitting factors of a picture in its frame (each clamped to 0.001 .. 10); false when the
// frame or picture lacks what they need, or the picture has no width or height.
bool FittingFactors(const ZuPageItem& frame, const UIDRef& content, double* fx, double* fy) {
    InterfacePtr<IGeometry> geometry(frame.GetDataBase(), frame.GetUID());
    InterfacePtr<ITransform> frameTransform(frame.GetDataBase(), frame.GetUID());
    InterfacePtr<ITransform> contentTransform(content, ITransform::kIID);
    PMRect unscaled;
    if (!geometry || !frameTransform || !contentTransform || !UnscaledContentBounds(content, &unscaled)) return false;
    const double cw = unscaled.Width(), ch = unscaled.Height();
    // A damaged picture without size would put an infinite or undefined scale in the document.
    if (!(cw >= kTolerance) || !(ch >= kTolerance)) return false;
    const PMRect inner = geometry->GetInnerBounds();
    // The frame's size is taken with its own scale applied, while the picture's is unscaled. The
    // factors are therefore complete scales for the picture, not changes to the scale it has now.
    const double w = inner.Width() * frameTransform->GetXScale();
    const double h = inner.Height() * frameTransform->GetYScale();
    double fw = w, fh = h;
    const double angle = contentTransform->GetInnerToParentMatrix().GetRotationAngle();
    if (angle != 0) {
        const double r = angle * 3.141592653589793 / 180;
        // For a turned picture, the frame is measured along the picture's axes, as the box that
        // encloses it there. A 200 by 100 frame and a picture at 90 degrees give fw = 100 and fh =
        // 200. The absolute values make the direction of the turn irrelevant.
        fw = std::fabs(std::sin(r)) * h + std::fabs(std::cos(r)) * w;
        fh = std::fabs(std::sin(r)) * w + std::fabs(std::cos(r)) * h;
    }
    *fx = std::clamp(fw / cw, 0.001, 10.0);
    *fy = std::clamp(fh / ch, 0.001, 10.0);
    return true;
}

}  // namespace

double GetMaxLayoutWidth() {
    InterfacePtr<ILayoutUtils> utils = Utils<ILayoutUtils>();
    // Zero means that the layout utility could not be had, not that the limit is zero.
    return utils ? utils->GetMaxLayoutWidth() : 0;
}

double GetMaxLayoutHeight() {
    InterfacePtr<ILayoutUtils> utils = Utils<ILayoutUtils>();
    return utils ? utils->GetMaxLayoutHeight() : 0;
}

// The inline geometry already gives pasteboard bounds, so only the spread's origin has to come
// off. Bounds are default ones without that geometry or a document; without a spread they stay in
// pasteboard coordinates.
ZuBounds ZuInlineItem::GetSpreadBounds() const {
    InterfacePtr<IInlineGeometry> geometry(GetDataBase(), GetUID());
    InterfacePtr<IHierarchy> hierarchy(GetDataBase(), GetUID());
    if (!geometry || GetDocument() == nullptr) return ZuBounds{};
    const PMRect b = geometry->GetPasteboardBounds();
    InterfacePtr<IPMUnknown> spread(GetDataBase(), hierarchy ? hierarchy->GetSpreadUID() : kInvalidUID, kIID_IUNKNOWN);
    const PMPoint origin = spread ? GetDocument()->GetSpreadOrigin(spread) : PMPoint();
    return ZuBounds{b.left - origin.x, b.top - origin.y, b.right - origin.x, b.bottom - origin.y};
}

ZuBounds ZuPageItem::GetSpreadBounds() const {
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    InterfacePtr<IGeometry> geometry(GetDataBase(), GetUID());
    InterfacePtr<ITransform> transform(GetDataBase(), GetUID());
    if (!hierarchy || !geometry || !transform) return ZuBounds{};
    const PMRect b = geometry->GetInnerBounds();
    // Only the centre goes through the full transform; the scaled size is then laid around it. The
    // result is the item's box before rotation and skew, not the box enclosing the turned shape.
    // With inner size 100 by 40, scales of 0.5 and the centre at (200, 100), it runs from 175 to
    // 225 and from 90 to 110, before the origin is subtracted. A negative scale would leave left
    // greater than right.
    PMPoint c = b.GetCenter();
    TransformInnerPointToSpread(geometry, &c);
    const double sx = transform->GetXScale(), sy = transform->GetYScale();
    ZuBounds out;
    out.left = c.x - sx * b.Width() / 2;
    out.right = out.left + sx * b.Width();
    out.top = c.y - sy * b.Height() / 2;
    out.bottom = out.top + sy * b.Height();
    const PMPoint origin = SpreadOriginOf(*this);
    out.left -= origin.x;
    out.right -= origin.x;
    out.top -= origin.y;
    out.bottom -= origin.y;
    return out;
}

// The result holds two points rather than a rectangle: left and top are the first path point,
// right and bottom the second. They are not sorted, so the direction of the line survives and left
// may exceed right.
ZuBounds ZuPageItem::GetLineEndpoints() const {
    InterfacePtr<ITransform> transform(GetDataBase(), GetUID());
    InterfacePtr<IPathGeometry> path(GetDataBase(), GetUID());
    if (!transform || !path) return ZuBounds{};
    PMMatrix m = transform->GetInnerToParentMatrix();
    const bool mirrorX = m.GetXScale() < -kTolerance, mirrorY = m.GetYScale() < -kTolerance;
    // The left factor of a product acts first, so this flips the inner coordinates and cancels the
    // mirroring in m: an x scale of -2 becomes 2. The end points come out as if the item were not
    // mirrored.
    if (mirrorX || mirrorY) m = PMMatrix::Scaling(mirrorX ? -1 : 1, mirrorY ? -1 : 1) * m;
    const PMPoint a = m.Transform(path->GetPathPoint(0, 0).anchor);
    const PMPoint b = m.Transform(path->GetPathPoint(0, 1).anchor);
    const PMPoint origin = SpreadOriginOf(*this);
    return ZuBounds{a.x - origin.x, a.y - origin.y, b.x - origin.x, b.y - origin.y};
}

// The deltas are in pasteboard coordinates. True does not prove that the item moved: one with a
// fixed anchored position is left alone and still reports success. False means no hierarchy or a
// failed command.
bool ZuPageItem::MoveBy(double dx, double dy) const {
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    if (!hierarchy) return false;
    if (HasFixedAnchoredPosition(*this)) return true;
    return Transform(UIDList(GetUIDRef()), PMMatrix::Translation(dx, dy)) == kSuccess;
}

// Width and height are inner sizes, before the item's own scale. Returns 0 when done or when
// nothing had to change, -5 when an interface or command is missing, and -3 when the command
// fails.
int32_t ZuPageItem::ResizeItem(double width, double height, bool shrinkOnly) const {
    InterfacePtr<IGeometry> geometry(GetDataBase(), GetUID());
    if (!geometry) return -5;
    const PMRect b = geometry->GetInnerBounds();
    // Decides for each side on its own. With shrinkOnly, a 100 by 50 item asked for 80 by 60
    // becomes 80 by 50: the width shrinks and the height stays.
    const auto pick = [shrinkOnly](double wanted, double current) {
        return IsSet(wanted) && Differs(wanted, current) && (!shrinkOnly || wanted < current);
    };
    const bool newWidth = pick(width, b.Width()), newHeight = pick(height, b.Height());
    // Leaving here issues no command, and for an inline item it also means that the anchor's text
    // is not refreshed.
    if (!newWidth && !newHeight) return 0;
    const double w = newWidth ? width : b.Width(), h = newHeight ? height : b.Height();
    if (IsInline()) return ResizeInlineItem(*this, w, h);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kResizeItemsCmdBoss));
    InterfacePtr<IResizeCmdData> data(cmd, IResizeCmdData::kIID);
    if (!cmd || !data) return -5;
    // The top-left corner is the point that stays put, unlike the bottom-left one of inline items.
    // SetBounds counts on this when it works out the centre after a resize.
    PMPoint reference = b.LeftTop();
    TransformInnerPointToPasteboard(geometry, &reference);
    cmd->SetItemList(UIDList(GetUIDRef()));
    data->SetResizeData(w, h, kInnerCoordinates, reference);
    return ZuProcessCommand(cmd) == kSuccess ? 0 : -3;
}

bool ZuPageItem::SetBounds(const ZuBounds& bounds, int32_t spreadIndex) const {
    // The text decides where an inline item sits, so only the size of the bounds is used; their
    // position and spreadIndex are ignored.
    if (IsInline()) return ResizeItem(bounds.right - bounds.left, bounds.bottom - bounds.top, false) == 0;
    InterfacePtr<IGeometry> geometry(GetDataBase(), GetUID());
    InterfacePtr<ITransform> transform(GetDataBase(), GetUID());
    if (!geometry || !transform || GetDocument() == nullptr) return false;
    const PMRect g = geometry->GetInnerBounds();
    PMPoint origin;
    // A negative index stands for the item's own spread. Otherwise the given spread supplies just
    // the origin that is added to the bounds.
    if (spreadIndex >= 0) {
        InterfacePtr<IPMUnknown> spread(GetDocument()->QuerySpread(spreadIndex));
        if (!spread) return false;
        origin = GetDocument()->GetSpreadOrigin(spread);
    } else {
        origin = SpreadOriginOf(*this);
    }
    PMRect t(bounds.left, bounds.top, bounds.right, bounds.bottom);
    t.MoveBy(origin.x, origin.y);
    const PMMatrix m = transform->GetInnerToParentMatrix();
    // Two ways lead to the wanted box. This one sets the inner size first and then moves the
    // centre into place; the one below compares the transformed bounds and, when the size differs,
    // has a single command set them in parent coordinates.
    if ((m.GetMatrixContent() & 7) != 0) {
        if (ResizeItem(t.Width(), t.Height(), false) != 0) return false;
        InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
        InterfacePtr<IPMUnknown> parent(GetDataBase(), hierarchy ? hierarchy->GetParentUID() : kInvalidUID, kIID_IUNKNOWN);
        // The centre is compared because it is the one point of the box that rotation about it
        // leaves in place. It starts in the parent's coordinates and is taken to the pasteboard,
        // where MoveBy works.
        PMPoint target = t.GetCenter();
        if (parent) TransformInnerPointToPasteboard(parent, &target);
        // The bounds in g were read before the resize, which kept the top-left corner, so the new
        // inner box is that corner plus the new size. For g from (0, 0) to (100, 40) and a new
        // width of 60, the centre is (30, 20).
        PMPoint current = PMRect(g.left, g.top, g.left + t.Width(), g.top + t.Height()).GetCenter();
        TransformInnerPointToPasteboard(geometry, &current);
        const double dx = target.x - current.x, dy = target.y - current.y;
        if (std::fabs(dx) >= kTolerance || std::fabs(dy) >= kTolerance) return MoveBy(dx, dy);
        return true;
    }
    const PMRect p = m.TransformBounds(g);
    // With the size already right, a plain move is enough, or nothing at all: bounds starting at x
    // = 10 and wanted at x = 30 are shifted by 20.
    if (!Differs(p.Width(), t.Width()) && !Differs(p.Height(), t.Height())) {
        if (!Differs(p.left, t.left) && !Differs(p.top, t.top)) return true;
        return Transform(UIDList(GetUIDRef()), PMMatrix::Translation(t.left - p.left, t.top - p.top)) == kSuccess;
    }
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetBoundsCmdBoss));
    InterfacePtr<ISetBoundsCmdData> data(cmd, ISetBoundsCmdData::kIID);
    if (!cmd || !data) return false;
    cmd->SetItemList(UIDList(GetUIDRef()));
    data->SetBoundsData({t}, kParentCoordinates, 1.0, 1);
    return ZuProcessCommand(cmd) == kSuccess;
}

// The offsets count from a fixed point of the frame, not from where the content is now, so
// repeating a call with the same values gives the same place. An unset offset puts that coordinate
// on the frame's point instead of keeping the content's present one. A frame without content
// reports success.
ErrorCode ZuPageItem::MoveContent(double dx, double dy) const {
    const UIDRef content = GetContentRef();
    InterfacePtr<IGeometry> geometry(GetDataBase(), GetUID());
    if (content.GetUID() == kInvalidUID || !geometry) return kSuccess;
    PMPoint target = geometry->GetInnerBounds().GetPoint(4);
    TransformInnerPointToPasteboard(geometry, &target);
    if (IsSet(dx)) target.x += dx;
    if (IsSet(dy)) target.y += dy;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMoveToCmdBoss));
    InterfacePtr<IPointListData> data(cmd, IPointListData::kIID);
    if (!cmd || !data) return kFailure;
    cmd->SetItemList(UIDList(content));
    data->SetPoints({target});
    return ZuProcessCommand(cmd);
}

void ZuPageItem::ScaleContent(double xScale, double yScale) const {
    const UIDRef content = GetContentRef();
    InterfacePtr<ITransform> transform(content, ITransform::kIID);
    InterfacePtr<IGeometry> geometry(content, IGeometry::kIID);
    if (!transform || !geometry) return;
    // The factors are absolute, so an axis that is not given must be filled with its current scale
    // to stay unchanged.
    const double sx = IsSet(xScale) ? xScale : transform->GetXScale();
    const double sy = IsSet(yScale) ? yScale : transform->GetYScale();
    // The content's own top-left corner stays in place while it is scaled, so fitted content still
    // has to be centred afterwards.
    PMPoint reference = geometry->GetInnerBounds().LeftTop();
    TransformInnerPointToPasteboard(geometry, &reference);
    // A scale the host refuses leaves the content as it was; the setter reports nothing.
    (void)Transform(UIDList(content), PMMatrix::Scaling(sx, sy), reference, true);
}

void ZuPageItem::CenterContent() const {
    const UIDRef content = GetContentRef();
    if (content.GetUID() == kInvalidUID) return;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCenterContentCmdBoss));
    if (!cmd) return;
    cmd->SetItemList(UIDList(content));
    // Content that cannot be centred stays where it is; the call reports nothing.
    (void)ZuProcessCommand(cmd);
}

void ZuPageItem::RemoveContent() const {
    InterfacePtr<IFrameData> frame(GetDataBase(), GetUID());
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    // Text frames are left alone. HasContent has to be tested before child 0 is asked for, since
    // that child is taken to be the content.
    if (!frame || !hierarchy || !frame->IsGraphicFrame() || !frame->HasContent()) return;
    InterfacePtr<IPageItemDeletion> deletion(GetDataBase(), hierarchy->GetChildUID(0));
    if (!deletion) return;
    // The content supplies its own delete command, so the kind of content does not matter here.
    InterfacePtr<ICommand> cmd(deletion->CreateDeleteCmd(1));
    // Content the host will not delete stays; the call reports nothing.
    (void)ZuProcessCommand(cmd);
}

void ZuPageItem::FitContentToFrame(bool proportional) const {
    const UIDRef content = GetContentRef();
    double fx = 0, fy = 0;
    if (content.GetUID() == kInvalidUID || !FittingFactors(*this, content, &fx, &fy)) return;
    // The smaller factor keeps the whole picture inside. A 100 by 100 picture in a 200 by 100
    // frame has the factors 2 and 1: proportional fitting uses 1 for both, otherwise it is
    // stretched to twice its width.
    if (proportional) fx = fy = std::min(fx, fy);
    ScaleContent(fx, fy);
}

void ZuPageItem::FillFrameWithContent() const {
    const UIDRef content = GetContentRef();
    double fx = 0, fy = 0;
    if (content.GetUID() == kInvalidUID || !FittingFactors(*this, content, &fx, &fy)) return;
    // The larger factor leaves no part of the frame empty: with the factors 2 and 1, both become 2
    // and the picture reaches beyond the frame's height. As the factors come from unscaled bounds,
    // repeated calls do not add up.
    const double f = std::max(fx, fy);
    ScaleContent(f, f);
}

void ZuPageItem::ApplyContentFitting(int32_t fitting) const {
    switch (fitting) {
        // This value leaves the scale alone and only centres. A value that is not listed returns
        // at once, without centring.
        case 2: break;
        case 3: FitContentToFrame(false); break;
        case 4: FitContentToFrame(true); break;
        case 5: FillFrameWithContent(); break;
        default: return;
    }
    // Centring comes last because it depends on the size the content has after scaling.
    CenterContent();
}

// Returns 1 both when nothing would change and when an interface or command is missing, so that
// value does not tell the two apart. A general failure of the command becomes kZuTransformFailed;
// other results are passed on as their number.
int32_t ZuPageItem::SetTransform(double xScale, double yScale, double skew, double rotation) const {
    InterfacePtr<ITransform> transform(GetDataBase(), GetUID());
    InterfacePtr<IGeometry> geometry(GetDataBase(), GetUID());
    if (!transform || !geometry) return 1;
    const PMMatrix current = transform->GetInnerToParentMatrix();
    const double curX = transform->GetXScale(), curY = transform->GetYScale();
    // Skew and rotation have the opposite sign to the matrix's angles here: a matrix rotation of
    // -30 is read as 30. The matrix built below negates both again, so the two places must change
    // together.
    const double curSkew = -current.GetSkewAngle(), curRotation = -current.GetRotationAngle();
    const double sx = IsSet(xScale) ? xScale : curX, sy = IsSet(yScale) ? yScale : curY;
    const double k = IsSet(skew) ? skew : curSkew, r = IsSet(rotation) ? rotation : curRotation;
    if (!Differs(sx, curX) && !Differs(sy, curY) && !Differs(k, curSkew) && AnglesEqual(r, curRotation)) return 1;
    const PMRect inner = geometry->GetInnerBounds();
    const PMPoint c = inner.GetCenter();
    const PMPoint at = current.Transform(c);
    // Half the change in size, used to keep the left and top edges of the unrotated box where they
    // were. Going from scale 1 to 2 with an inner width of 100 gives -50, so the centre moves
    // right by 50 while the half width grows from 50 to 100. With unchanged scales both shifts are
    // 0 and the item turns about its centre.
    const double shiftX = (std::fabs(curX) - std::fabs(sx)) * inner.Width() * 0.5;
    const double shiftY = (std::fabs(curY) - std::fabs(sy)) * inner.Height() * 0.5;
    // Factors act from left to right: the centre goes to the origin, the item is scaled, skewed
    // and rotated there, and then it is put in its place. Scaling or turning before the first
    // translation would swing the item about its inner origin instead.
    const PMMatrix m = PMMatrix::Translation(-c.x, -c.y) * PMMatrix::Scaling(sx, sy) * PMMatrix::Skewing(-k) *
                       PMMatrix::Rotation(-r) * PMMatrix::Translation(at.x - shiftX, at.y - shiftY);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetMatrixCmdBoss));
    InterfacePtr<ISetMatrixCmdData> data(cmd, ISetMatrixCmdData::kIID);
    if (!cmd || !data) return 1;
    cmd->SetUndoability(ICommand::kAutoUndo);
    cmd->SetItemList(UIDList(GetUIDRef()));
    data->SetMatrices({m});
    const ErrorCode result = ZuProcessCommand(cmd);
    return result == kFailure ? kZuTransformFailed : static_cast<int32_t>(result.Get());
}

// The result has kInvalidUID when no frame could be made, so callers test the UID. The bounds in
// info are relative to the origin that GetSpreadOrigin gives for a null spread.
ZuPageItem ZuPageItem::CreateFrame(ZuDocument* document, const ZuPageItemInfo& info) {
    ZuPageItem made(document, kInvalidUID);
    IDataBase* db = document != nullptr ? document->GetDataBase() : nullptr;
    if (db == nullptr) return made;
    const PMPoint origin = document->GetSpreadOrigin(nullptr);
    PMRect b(info.bounds.left, info.bounds.top, info.bounds.right, info.bounds.bottom);
    b.MoveBy(origin.x, origin.y);
    const UIDRef parent(db, kInvalidUID);
    UID uid;
    if (info.frameKind == ZuBasePageItemInfo::kTextFrameInfo) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
        InterfacePtr<INewPageItemData> data(cmd, INewPageItemData::kIID);
        if (cmd && data) {
            data->Set(db, kTextFrameClass, 3, kInvalidUID, b.LeftTop(), b.RightBottom());
            if (InterfacePtr<INewFrameDocumentData> doc(cmd, INewFrameDocumentData::kIID); doc) {
                InterfacePtr<IDocument> host(document->QueryHostDocument());
                doc->SetDocument(host);
            }
            if (InterfacePtr<INewTextFrameData> text(cmd, INewTextFrameData::kIID); text) {
                InterfacePtr<IPMUnknown> workspace(document->QueryWorkspace());
                text->SetFromPreferences(workspace);
            }
            // The new frame is known only from the item list that the command fills when it runs,
            // so the list is read after success and tested for being empty.
            if (ZuProcessCommand(cmd) == kSuccess && !cmd->GetItemList()->empty()) uid = (*cmd->GetItemList())[0];
        }
        // The command above takes just two corners, so another shape needs a second step on the
        // finished frame.
        if (uid != kInvalidUID && info.shape == ZuBasePageItemInfo::kOtherPathShape) {
            InterfacePtr<ICommand> oval(CmdUtils::CreateCommand(kConvertShapeCmdBoss));
            InterfacePtr<IPathGeometry> path(oval, IPathGeometry::kIID);
            InterfacePtr<IConvertShapeData> shape(oval, IConvertShapeData::kIID);
            InterfacePtr<IPathGeometry> itemPath(db, uid);
            InterfacePtr<IPathUtils> pathUtils = Utils<IPathUtils>();
            // The conversion command works from a copy of the frame's paths. If they cannot be
            // copied, the conversion is skipped and the frame keeps its shape.
            if (oval && path && shape && itemPath && pathUtils && pathUtils->CopyPaths(itemPath, path)) {
                oval->SetUndoability(ICommand::kAutoUndo);
                oval->SetItemList(UIDList(UIDRef(db, uid)));
                shape->SetFirstOption(0);
                shape->SetSecondOption(0);
                shape->SetShape(4);
                // A frame that cannot be made an oval stays a rectangle; the frame is made all the same.
                (void)ZuProcessCommand(oval);
            }
        }
    } else if (InterfacePtr<IPathUtils> pathUtils = Utils<IPathUtils>(); pathUtils) {
        const int32_t type = info.frameKind == ZuBasePageItemInfo::kFrameInfo ? 1 : 2;
        // For a line, the bounds are its two end points, in the same form that GetLineEndpoints
        // returns.
        if (info.shape == ZuBasePageItemInfo::kLineShape)
            uid = pathUtils->CreateLineSpline(parent, {b.LeftTop(), b.RightBottom()}, PMMatrix(), type, 1);
        else if (info.shape == ZuBasePageItemInfo::kOtherPathShape)
            uid = pathUtils->CreateOvalSpline(parent, b, PMMatrix(), type, 1);
        else
            uid = pathUtils->CreateRectangleSpline(parent, b, PMMatrix(), type, 1);
    }
    // A step above may have failed and left the global error code set. It is reset before the
    // settings are applied, so from here on uid alone tells whether a frame exists.
    ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    if (uid == kInvalidUID) return made;
    // The UID must be set first, because Apply works on the item through this wrapper.
    made.SetUID(uid);
    // The item is made: settings it cannot take keep the host's defaults.
    (void)info.Apply(made);
    return made;
}
