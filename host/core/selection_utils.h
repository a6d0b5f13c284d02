// ISelectionUtils: the utility through which commands tell the selection that data of
// selected objects changed. The stand-in's selection (host/select) takes no such notices, so
// no implementation sits on the utils boss; callers skip the call when the interface is
// missing.
#pragma once

#include "host/core/host_ids.h"
#include "host/core/object_model.h"

class IDataBase;

class ISelectionUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISELECTIONUTILS;
    // Tells every selection over objects of db that a change of the protocol happened,
    // caused by changedBy (a command).
    virtual void NotifySelectionChanged(ClassID theChange, PMIID protocol, IDataBase* db, void* changedBy) = 0;
};
