// The cell text rotation attribute.
#include "host/tables/cell_rotation.h"

#include "host/core/host.h"
#include "host/core/pm_stream.h"

namespace {

// Stores one real number as a cell attribute's value and registers the attribute class that
// carries it. CellTextRotation is the reading side: it asks the table model's ICellAttributes for
// the attribute at an address and takes the number through ICellAttrRealNumber.
class CellAttrRealNumber final : public CPMUnknown<ICellAttrRealNumber> {
public:
    explicit CellAttrRealNumber(IPMUnknown* boss) : CPMUnknown(boss) {}
    double Get() const override { return value_; }
    void Set(const double& value) override { value_ = value; }
    // One transfer call serves both directions, the stream deciding whether value_ is filled or
    // written, so a change here changes the saved form.
    void ReadWrite(IPMStream* stream, ImplementationID) { stream->XferRealNumber(value_); }

private:
    double value_ = 0;
};

const HostClassLink gRotationClass{ClassDefinition{kCellAttrTextRotationBoss,
                                                   kCellAttrBaseBoss,
                                                   {{ICellAttrRealNumber::kIID, kCellAttrRealNumberImpl}},
                                                   "kCellAttrTextRotationBoss"}};

}  // namespace

REGISTER_HOST_PERSIST_IMPLEMENTATION(CellAttrRealNumber, kCellAttrRealNumberImpl)

namespace Tables {

double CellTextRotation(IDataBase* db, UID model, GridAddress at) {
    InterfacePtr<ICellAttributes> attributes(db, model);
    InterfacePtr<ICellAttrRealNumber> rotation(
        attributes ? static_cast<ICellAttrRealNumber*>(
                         attributes->QueryCellAttribute(kCellAttrTextRotationBoss, at, ICellAttrRealNumber::kIID))
                   : nullptr);
    // A model without cell attributes and a cell without a rotation both end here as 0.
    return rotation ? rotation->Get() : 0;
}

}  // namespace Tables
