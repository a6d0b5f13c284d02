// The reports of attribute classes: what the host shows for a text attribute (IAttrReport) and
// for a table cell attribute (ITableAttrReport). Plug-ins implement them on their own attribute
// classes; the meaning of the constant answers belongs to the host.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/pm_string.h"
#include "host/core/pm_unknown.h"

class IAttrReport : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IATTRREPORT;
    virtual int32_t Answer3() const = 0;             // op 3
    virtual int32_t Answer4() const = 0;             // op 4
    virtual int32_t Answer5() const = 0;             // op 5
    virtual int32_t Answer6() const = 0;             // op 6
    virtual int32_t Answer7() const = 0;             // op 7
    virtual void Notify8() = 0;                      // op 8
    // op 9: the text shown for the attribute.
    virtual void BuildReport(PMString* report) const = 0;
};

class ITableAttrReport : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITABLEATTRREPORT;
    // op 3: appends the attribute's name.
    virtual void AppendName(PMString* name) const = 0;
    virtual int32_t Answer4() const = 0;             // op 4
    virtual int32_t Answer5() const = 0;             // op 5
};
