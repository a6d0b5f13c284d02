// The layout commands and their data interfaces.
//
// Every command below works on the page items of its item list (one database) and is
// undoable unless said otherwise. It fails with kFailure, changing nothing, when an item is
// absent (or no page item), when its data are missing or do not fit its items, or when an
// item is locked or lies on a locked layer (the lock and name commands excepted). After Do,
// each item's subject hears the command's class on protocol kIID_IPAGEITEMADORNMENTLIST
// (11301) and the document's subject on kDocPageItemProtocol, the command as changedBy.
//
// - kTransformItemsCmdBoss (ITransformCmdData): applies the data's matrix about the
//   reference point (both in the data's space) after the item's own matrix. With a scale
//   flag set it scales absolutely: on each flagged axis the item's scale (ITransform op 3,
//   op 4) becomes the matrix's scale on that axis (PMMatrix::GetXScale, GetYScale), the
//   other axis keeping its own, in the item's own axes about the reference point; the rest
//   of the matrix is not used then. A result that cannot be inverted fails.
// - kSetBoundsCmdBoss (ISetBoundsCmdData): gives each item (one rectangle per item, or one
//   for all) new bounds in the data's space by changing its path; the matrix stays. Refused
//   for items whose matrix into that space rotates or skews, for items without a path, and
//   for a path without width (height) that should get one. The stand-in takes only the
//   factor 1.0 and the flag 1. (A matrix that flips one axis is upright; one that flips
//   both turns by half a turn and is refused.)
// - kResizeItemsCmdBoss (IResizeCmdData): gives each item's path the new width and height
//   (inner units: the data's space must be kInnerCoordinates), keeping the reference point
//   (pasteboard coordinates) where it is. Refused for items without a path, sizes that are
//   not positive, and a path without width (height) that should get one.
// - kMoveToCmdBoss (IPointListData): moves each item (one point per item, or one for all)
//   so that the top-left corner of its inner bounds (PMRect::GetPoint(4)) comes to lie on
//   the point, in pasteboard coordinates.
// - kSetMatrixCmdBoss (ISetMatrixCmdData): gives each item (one matrix per item, or one for
//   all) its inner-to-parent matrix; a matrix that cannot be inverted fails.
// - kCenterContentCmdBoss: moves each item, which must be a child of a spline item, so that
//   the centre of its bounds lies on the centre of its frame's bounds.
// - kCompoundCmdBoss (ICompoundCmdData): processes its commands in order and fails with the
//   first that fails; it has no items and announces nothing itself.
// - kSetLockCmdBoss (IIntData: 1 locks, 0 unlocks), not undoable.
// - kSetPageItemNameCmdBoss (IStringData): names each item.
// - kDeletePageItemCmdBoss (made by IPageItemDeletion op 3): deletes each item with
//   everything below it; overrides of master items that name a deleted item are removed,
//   and references to it (IReferencedItem) and master links (IMasterItemLink) become
//   kInvalidUID. An item held by an inline
//   goes with the inline's character (SetHeldItemDeleter).
// - kNewPageItemCmdBoss (made by IPathUtils): makes a spline item (see layout_utils.h); it
//   fails on a locked layer. Its item list is then the new item.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"
#include "host/layout/item_geometry.h"
#include "host/layout/transform_utils.h"

class ICommand;

class ITransformCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITRANSFORMCMDDATA;
    // op 3. The framework uses kPasteboardCoordinates.
    virtual void SetTransformData(PMCoordinateSpace space, const PMPoint& referencePoint, const PMMatrix& matrix,
                                  bool absoluteXScale, bool absoluteYScale) = 0;

    virtual PMCoordinateSpace GetSpace() const = 0;
    virtual PMPoint GetReferencePoint() const = 0;
    virtual PMMatrix GetMatrix() const = 0;
    virtual bool IsAbsoluteXScale() const = 0;
    virtual bool IsAbsoluteYScale() const = 0;
};

class ISetBoundsCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISETBOUNDSCMDDATA;
    // op 3. The framework passes kParentCoordinates, factor 1.0 and flag 1.
    virtual void SetBoundsData(const std::vector<PMRect>& bounds, PMCoordinateSpace space, double factor,
                               int32_t flag) = 0;

    virtual const std::vector<PMRect>& GetBounds() const = 0;
    virtual PMCoordinateSpace GetSpace() const = 0;
    virtual double GetFactor() const = 0;
    virtual int32_t GetFlag() const = 0;
};

class IResizeCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IRESIZECMDDATA;
    // op 3: the new width and height, the space they are measured in (kInnerCoordinates, the
    // value 1 the framework passes) and the reference point in pasteboard coordinates.
    virtual void SetResizeData(double width, double height, PMCoordinateSpace sizeSpace,
                               const PMPoint& referencePoint) = 0;

    virtual double GetWidth() const = 0;
    virtual double GetHeight() const = 0;
    virtual PMCoordinateSpace GetSizeSpace() const = 0;
    virtual PMPoint GetReferencePoint() const = 0;
};

class IPointListData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPOINTLISTDATA;
    // op 3.
    virtual void SetPoints(const std::vector<PMPoint>& points) = 0;

    virtual const std::vector<PMPoint>& GetPoints() const = 0;
};

class ISetMatrixCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISETMATRIXCMDDATA;
    // op 3.
    virtual void SetMatrices(const std::vector<PMMatrix>& matrices) = 0;

    virtual const std::vector<PMMatrix>& GetMatrices() const = 0;
};

class ICompoundCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICOMPOUNDCMDDATA;
    // op 3: adds a command (a reference is held); null is ignored.
    virtual void AppendCommand(ICommand* cmd) = 0;

    virtual int32_t GetCommandCount() const = 0;
    // No reference added; null out of range.
    virtual ICommand* GetNthCommand(int32_t index) const = 0;
};

// The data of kNewPageItemCmdBoss, which IPathUtils fills.
class INewPageItemCmdData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_INEWPAGEITEMCMDDATA;
    // The parent (UID 0: the first document layer of the first spread), the paths in the
    // parent's coordinates, the item's matrix and its frame type (PMGraphicFrameType).
    virtual void Set(const UIDRef& parent, const PMPathList& paths, const PMMatrix& matrix, int32_t frameType) = 0;
    virtual UIDRef GetParent() const = 0;
    virtual const PMPathList& GetPaths() const = 0;
    virtual PMMatrix GetMatrix() const = 0;
    virtual int32_t GetFrameType() const = 0;
};

// How the delete command deletes an item that an inline (host/compose) holds: by deleting the
// inline's character in its story, which takes the inline and the item along, so that no
// inline is left without its item. Set by host/compose when it loads; false fails the command.
using HeldItemDeleter = bool (*)(IDataBase* db, UID item);
void SetHeldItemDeleter(HeldItemDeleter deleter);

// Short ways to make and run the commands, as tests and the document builder use them. Each
// returns the command's result and leaves the global error code as processing left it.
namespace LayoutCmds {
[[nodiscard]] ErrorCode Transform(const UIDList& items, const PMMatrix& matrix,
                                  const PMPoint& referencePoint = PMPoint(),
                                  PMCoordinateSpace space = kPasteboardCoordinates, bool absoluteX = false,
                                  bool absoluteY = false);
[[nodiscard]] ErrorCode SetBounds(const UIDList& items, const std::vector<PMRect>& bounds,
                                  PMCoordinateSpace space = kParentCoordinates);
[[nodiscard]] ErrorCode Resize(const UIDList& items, double width, double height, const PMPoint& referencePoint);
[[nodiscard]] ErrorCode MoveTo(const UIDList& items, const std::vector<PMPoint>& points);
[[nodiscard]] ErrorCode SetMatrix(const UIDList& items, const std::vector<PMMatrix>& matrices);
[[nodiscard]] ErrorCode CenterContent(const UIDList& items);
[[nodiscard]] ErrorCode SetLock(const UIDList& items, bool locked);
[[nodiscard]] ErrorCode SetName(const UIDList& items, const PMString& name);
[[nodiscard]] ErrorCode Delete(const UIDRef& item);
}  // namespace LayoutCmds
