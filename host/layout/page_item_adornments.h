// Page-item adornments: IPageItemAdornmentList, the adornment classes a page item draws
// beside its own drawing, and the commands that add and remove them.
//
// An adornment is named by its class. Each entry also keeps its drawing order; the stand-in
// draws nothing, so every adornment gets the one order kAdornmentAfterShape.
//
// Commands (their items are the page items, their IClassIDData the adornment class):
// kAddPageItemAdornmentCmdBoss adds the class to each item that lacks it,
// kRemovePageItemAdornmentCmdBoss removes it from each item that has it. An item without an
// adornment list fails the command (kFailure). Each item's subject then hears the command's
// class on protocol kIID_IPAGEITEMADORNMENTLIST.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"

// Drawing orders of adornments (a mask of these selects adornments by order).
enum AdornmentDrawOrder : int32_t {
    kAdornmentBeforeShape = 0x0001,
    kAdornmentAfterShape = 0x0004,
    kAdornmentAllOrders = 0x3FFF,
};

// Stream: count (32), then per adornment its class (32) and drawing order (32).
class IPageItemAdornmentList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPAGEITEMADORNMENTLIST;
    // Adds an adornment class; false (nothing changed) when the item has it already.
    virtual bool AddAdornment(ClassID adornment) = 0;
    // Removes an adornment class; false when the item does not have it.
    virtual bool RemoveAdornment(ClassID adornment) = 0;
    virtual int32_t GetAdornmentCount() const = 0;
    // The n-th adornment class (from 0), kInvalidClass past the end.
    virtual ClassID GetNthAdornment(int32_t n) const = 0;
    // True when the item has an adornment of the class whose drawing order is in the mask.
    virtual bool HasAdornment(ClassID adornment, int32_t drawOrderMask) const = 0;
};
