// Fitting options of frames, the fitting utility and the fitting commands.
#include "host/layout/frame_fitting.h"

#include <algorithm>
#include <cmath>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"

using namespace layout_records;

namespace {

// The point of a box at a reference point in reading order.
PMPoint ReferencePointOf(const PMRect& r, int32_t point) {
    // The remainder picks the column and the quotient the row: 0 is top left, 4 the centre, 8
    // bottom right. Point 5 gives column 2 and row 1, which in a box from (0, 0) to (100, 50) is
    // (100, 25). The point must be 0 to 8, or the arrays are overrun; FitPictureMatrix checks this
    // before calling.
    const double xs[3] = {r.left, (r.left + r.right) / 2, r.right};
    const double ys[3] = {r.top, (r.top + r.bottom) / 2, r.bottom};
    return PMPoint(xs[point % 3], ys[point / 3]);
}

// The frame an item stands for: itself when it is a spline item, else its parent frame.
UID FrameOf(IDataBase* db, UID uid) { return IsA(db, uid, kSplineItemBoss) ? uid : ParentFrameOf(db, uid); }

// The picture of a frame: its first child that is graphic content.
UID PictureOf(IDataBase* db, UID frame) {
    // A frame without a hierarchy ends the loop at once and counts as having no picture. With
    // several graphic children, the one with the lowest index is used.
    InterfacePtr<IHierarchy> h(db, frame);
    for (int32_t i = 0; h && i < h->GetChildCount(); ++i) {
        const UID child = h->GetChildUID(i);
        if (IsA(db, child, kImageItemBoss) || IsA(db, child, kOtherGraphicItemBoss)) return child;
    }
    return kInvalidUID;
}

// A null interface and an attribute that is not set both read as 0. For the fitting code that
// means no fitting, since FitPictureMatrix accepts only 1 to 3.
int32_t IntAttr(const IGraphicAttributes* attrs, ClassID id) {
    GraphicAttrValue v;
    return attrs != nullptr && attrs->GetAttribute(id, &v) ? v.first : 0;
}

double RealAttr(const IGraphicAttributes* attrs, ClassID id) {
    GraphicAttrValue v;
    return attrs != nullptr && attrs->GetAttribute(id, &v) ? v.real : 0;
}

// Shared body of the two fitting commands, which differ only in where OptionsOf gets the code and
// reference point. Do works out every new matrix before writing the first, so a refused item
// leaves all pictures unmoved.
class FitCmd : public Command {
public:
    using Command::Command;

protected:
    // The fitting code and reference point for a frame.
    virtual void OptionsOf(IDataBase* db, UID frame, int32_t* fitting, int32_t* point) const = 0;

    void Do() override {
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        if (db == nullptr || items->empty()) return Fail();
        std::vector<std::pair<UID, PMMatrix>> changes;
        for (UID uid : *items) {
            if (!IsChangeableItem(db, uid) || !IsPageItem(db, uid)) return Fail();
            const UID frame = FrameOf(db, uid);
            const UID picture = frame != kInvalidUID ? PictureOf(db, frame) : kInvalidUID;
            InterfacePtr<ITransform> t(db, picture);
            // A frame without a picture is passed over, not refused, so a selection may mix empty
            // and filled frames.
            if (!t) continue;
            int32_t fitting = 0, point = 0;
            OptionsOf(db, frame, &fitting, &point);
            PMMatrix next;
            // The picture's matrix leads into the frame's inner coordinates, so it is compared
            // with the frame's inner bounds and the frame's own rotation or scale plays no part.
            // When no fit is possible the picture just keeps its matrix.
            if (FitPictureMatrix(t->GetInnerToParentMatrix(), InnerBoundsOf(db, picture), InnerBoundsOf(db, frame),
                                 fitting, point, &next))
                changes.emplace_back(picture, next);
        }
        // If a frame and its picture are both listed, the picture occurs twice here. Both entries
        // were computed from the same starting matrix, so the second write repeats the first
        // instead of scaling again.
        for (const auto& [picture, matrix] : changes) {
            InterfacePtr<ITransform> t(db, picture);
            t->SetInnerToParentMatrix(matrix);
        }
    }
    void DoNotify() override {
        AnnounceItemChange(this, *GetItemList());
        IDataBase* db = GetItemList()->GetDataBase();
        // Besides the listed items, the document's root object is told, so observers attached to
        // the document also learn of the change.
        InterfacePtr<ISubject> document(db, db->GetRootUID());
        if (document) document->Change(::GetClass(this), kDocPageItemProtocol, this);
    }

private:
    static void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }
};

// Ignores the options stored on the frame: code 1 with point 4 fits the whole picture in
// proportion and centres it.
class FitContentPropCmd final : public FitCmd {
public:
    explicit FitContentPropCmd(IPMUnknown* boss) : FitCmd(boss) {}

protected:
    void OptionsOf(IDataBase*, UID, int32_t* fitting, int32_t* point) const override {
        *fitting = 1;
        *point = 4;
    }
};

// Reads the options from the frame when the command runs, so they must have been stored before. A
// frame that has none reads as code 0 and its picture stays put.
class ApplyFittingCmd final : public FitCmd {
public:
    explicit ApplyFittingCmd(IPMUnknown* boss) : FitCmd(boss) {}

protected:
    void OptionsOf(IDataBase* db, UID frame, int32_t* fitting, int32_t* point) const override {
        InterfacePtr<IGraphicAttributes> attrs(db, frame);
        *fitting = IntAttr(attrs, kFittingAttr);
        *point = IntAttr(attrs, kFittingReferencePointAttr);
    }
};

class FrameFittingUtils final : public CPMUnknown<IFrameFittingUtils> {
public:
    explicit FrameFittingUtils(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Reports on the first item only. Each output pointer may be null when the caller does not
    // need that value, and on false none of them has been written.
    bool GetFittingOptions(const UIDList& items, PMRect* crops, int32_t* referencePoint, int32_t* fitting,
                           bool* autoFit) const override {
        IDataBase* db = items.GetDataBase();
        if (db == nullptr || items.empty() || !db->IsValidUID(items[0])) return false;
        // An item that belongs to no frame yields no attributes and so ends in false.
        InterfacePtr<IGraphicAttributes> attrs(db, FrameOf(db, items[0]));
        if (!attrs) return false;
        if (crops != nullptr)
            *crops = PMRect(RealAttr(attrs, kCropLeftAttr), RealAttr(attrs, kCropTopAttr),
                            RealAttr(attrs, kCropRightAttr), RealAttr(attrs, kCropBottomAttr));
        if (referencePoint != nullptr) *referencePoint = IntAttr(attrs, kFittingReferencePointAttr);
        if (fitting != nullptr) *fitting = IntAttr(attrs, kFittingAttr);
        if (autoFit != nullptr) *autoFit = IntAttr(attrs, kAutoFitAttr) != 0;
        return true;
    }
    // Only stores the options on the frames; no picture moves until ApplyFitting is called.
    ErrorCode SetFittingOptions(const UIDList& items, const PMRect& crops, int32_t referencePoint, int32_t fitting,
                                bool autoFit, int32_t) const override {
        IDataBase* db = items.GetDataBase();
        UIDList frames(db);
        for (UID uid : items) {
            const UID frame = db != nullptr && db->IsValidUID(uid) ? FrameOf(db, uid) : kInvalidUID;
            if (frame == kInvalidUID) return kFailure;
            // A frame and its picture stand for the same frame, so duplicates are dropped. One
            // item without a frame fails the call before anything is stored.
            if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
        }
        return GraphicAttrCmds::Apply(frames,
                                      {{kFittingAttr, GraphicAttrValue::Int(fitting)},
                                       {kFittingReferencePointAttr, GraphicAttrValue::Int(referencePoint)},
                                       {kCropLeftAttr, GraphicAttrValue::Real(crops.left)},
                                       {kCropTopAttr, GraphicAttrValue::Real(crops.top)},
                                       {kCropRightAttr, GraphicAttrValue::Real(crops.right)},
                                       {kCropBottomAttr, GraphicAttrValue::Real(crops.bottom)},
                                       {kAutoFitAttr, GraphicAttrValue::Int(autoFit ? 1 : 0)}},
                                      true);
    }
    // The outcome is that of the processed command; kFailure also covers a command that could not
    // be created.
    ErrorCode ApplyFitting(const UIDList& items, int32_t) const override {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyFittingCmdBoss));
        if (!cmd) return kFailure;
        cmd->SetItemList(items);
        return CmdUtils::ProcessCommand(cmd);
    }
};

struct Registrations {
    // The commands need no data interfaces, as their input is the item list and, for one of them,
    // the frame's attributes. The utility is added to kUtilsBoss and does not get a class of its
    // own.
    Registrations() {
        HostClassDefinitions().push_back(COMMAND_CLASS(kFitContentPropCmdBoss, kFitContentPropCmdImpl));
        HostClassDefinitions().push_back(COMMAND_CLASS(kApplyFittingCmdBoss, kApplyFittingCmdImpl));
        HostAddInDefinitions().push_back(
            AddInDefinition{kUtilsBoss, {{IFrameFittingUtils::kIID, kFrameFittingUtilsImpl}}});
    }
};
const Registrations gRegistrations;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(FitContentPropCmd, kFitContentPropCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ApplyFittingCmd, kApplyFittingCmdImpl)
REGISTER_HOST_IMPLEMENTATION(FrameFittingUtils, kFrameFittingUtilsImpl)

bool FitPictureMatrix(const PMMatrix& picture, const PMRect& pictureBounds, const PMRect& frameBounds,
                      int32_t fitting, int32_t referencePoint, PMMatrix* result) {
    // Code 1 scales in proportion until the whole picture fits, 2 in proportion until the frame is
    // filled, and 3 scales each axis by itself. Returning here leaves the result untouched.
    if (fitting < 1 || fitting > 3 || referencePoint < 0 || referencePoint > 8) return false;
    // The upright box around the picture as it now stands in the frame, so a rotated picture is
    // measured by its outer extent.
    const PMRect box = picture.TransformBounds(pictureBounds);
    // Keeps the divisions below away from zero, and the negated form refuses NaN as well.
    if (!(box.Width() >= 1e-8) || !(box.Height() >= 1e-8)) return false;
    // A picture box of 200 by 100 in a frame of 100 by 100 gives kx 0.5 and ky 1. Code 1 takes 0.5
    // for both (100 by 50), code 2 takes 1 (200 by 100), code 3 keeps both (100 by 100).
    double kx = frameBounds.Width() / box.Width(), ky = frameBounds.Height() / box.Height();
    if (fitting == 1) kx = ky = std::min(kx, ky);
    else if (fitting == 2) kx = ky = std::max(kx, ky);
    if (!std::isfinite(kx) || !std::isfinite(ky) || kx <= 0 || ky <= 0) return false;
    const PMRect scaled(box.left, box.top, box.left + box.Width() * kx, box.top + box.Height() * ky);
    // Scaling holds the box's top left corner, then a shift brings the reference points together.
    // With that 200 by 100 box at (10, 20), code 1 and point 4, the scaled box has its centre at
    // (60, 45) and the frame at (50, 50). The last translation is then (0, 25), and the picture
    // ends between y = 25 and y = 75.
    const PMPoint have = ReferencePointOf(scaled, referencePoint);
    const PMPoint want = ReferencePointOf(frameBounds, referencePoint);
    *result = picture * PMMatrix::Translation(-box.left, -box.top) * PMMatrix::Scaling(kx, ky) *
              PMMatrix::Translation(box.left + want.x - have.x, box.top + want.y - have.y);
    // The result has been written even when this is false, so callers should use it only on true,
    // as FitCmd does.
    return result->IsInvertible();
}
