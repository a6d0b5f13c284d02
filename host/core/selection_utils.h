// ISelectionUtils: the utility through which commands tell the selection that data of
// selected objects changed. host/select puts it on the utils boss (selection.h tells the
// rounds it makes); callers skip the call when the interface is missing.
#pragma once

#include "host/core/host_ids.h"
#include "host/core/object_model.h"

class IDataBase;

class ISelectionUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISELECTIONUTILS;
    // op 6: tells every selection over objects of db that a change of the protocol happened,
    // caused by changedBy (a command): an attribute round of kSelectionDataChangedProtocol
    // with the protocol as changed data, then of the protocol itself for the extensions that
    // asked for it. theChange is passed on to no one.
    virtual void NotifySelectionChanged(ClassID theChange, PMIID protocol, IDataBase* db, void* changedBy) = 0;
};
