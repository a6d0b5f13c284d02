// The rotation of a cell's text: a cell attribute (kCellAttrTextRotationBoss, derived from
// kCellAttrBaseBoss) whose ICellAttrRealNumber holds the angle in degrees, 0 by default.
//
// It is kept, saved, applied and cleared like every cell attribute: a free-standing object is
// made with CreateObject, set, and applied over an area with kApplyCellAttrCmdBoss (one undo
// step). Stream of kCellAttrRealNumberImpl: the value (real).
#pragma once

#include "host/core/host_ids.h"
#include "host/core/ids.h"
#include "host/core/object_model.h"
#include "host/tables/tables.h"

class ICellAttrRealNumber : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICELLATTRREALNUMBER;
    virtual double Get() const = 0;               // op 3
    virtual void Set(const double& value) = 0;    // op 4
};

namespace Tables {
// The text rotation of the cell holding an address (0 without the attribute).
double CellTextRotation(IDataBase* db, UID model, GridAddress at);
}  // namespace Tables
