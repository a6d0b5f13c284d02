// Fitting options of frames and fitting their pictures: the fitting utility
// (IFrameFittingUtils) and the commands kFitContentPropCmdBoss and kApplyFittingCmdBoss.
//
// A frame's fitting options are its graphic attributes kFittingAttr (the fitting code),
// kFittingReferencePointAttr, the four crop attributes and kAutoFitAttr (graphic_attributes.h
// gives their ranges); an attribute a frame lacks reads as fitting 0, reference point 0,
// crop 0 and auto fit off. Crops and auto fit are stored only.
//
// Fitting a picture (the frame's first child that is an image or an other graphic) scales it
// in the frame's coordinates so that the box of its bounds B meets the frame's bounds F: code 1
// by min(F/B) on both axes, 2 by max(F/B) on both axes, 3 by F/B on each axis (a rotated
// picture then skews); code 0 changes nothing. The scaled box is then moved so that its point
// at the reference point lies on the frame's (reference points 0 to 8 in reading order: 0
// top-left, 1 top centre, 2 top-right, 3 left centre, 4 centre, 5 right centre, 6 bottom-left,
// 7 bottom centre, 8 bottom-right). A picture whose box is thinner than 1e-8 on either axis
// is left alone.
//
// Both commands are undoable and take frames or pictures in frames as items (a picture stands
// for its frame); an item that is no page item, or is locked or on a locked layer, fails the
// command with kFailure and nothing changed. Frames without a picture are skipped.
// - kFitContentPropCmdBoss: fitting code 1 about the centre (reference point 4).
// - kApplyFittingCmdBoss: each frame's own fitting code and reference point.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"

class IFrameFittingUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IFRAMEFITTINGUTILS;
    // op 18: the fitting options of the frame of the list's first item (the item, when it is a
    // frame, else its parent frame); false, leaving the outputs alone, when it has none. Any
    // output may be null. Crops are left, top, right, bottom.
    virtual bool GetFittingOptions(const UIDList& items, PMRect* crops, int32_t* referencePoint, int32_t* fitting,
                                   bool* autoFit) const = 0;
    // op 27: gives every item's frame these options through kApplyGraphicAttrCmdBoss made
    // undoable; returns its result (it refuses values out of range). options is reserved (the
    // framework passes 1).
    virtual ErrorCode SetFittingOptions(const UIDList& items, const PMRect& crops, int32_t referencePoint,
                                        int32_t fitting, bool autoFit, int32_t options) const = 0;
    // op 28: processes kApplyFittingCmdBoss on the items; returns its result. options is
    // reserved (0).
    virtual ErrorCode ApplyFitting(const UIDList& items, int32_t options) const = 0;
};

// The matrix a picture gets when fitted by a code about a reference point, from its current
// matrix (into the frame), its inner bounds and the frame's inner bounds; false when nothing
// changes (code 0 or out of range, reference point out of range, a box thinner than 1e-8).
bool FitPictureMatrix(const PMMatrix& picture, const PMRect& pictureBounds, const PMRect& frameBounds,
                      int32_t fitting, int32_t referencePoint, PMMatrix* result);
