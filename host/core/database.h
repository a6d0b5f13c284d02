// IDataBase: a store of UID-addressed objects (the session's, or a document's).
#pragma once

#include "host/core/ids.h"
#include "host/core/pm_unknown.h"

class IDataBase {
public:
    virtual ~IDataBase() = default;
    // The object stored under uid, queried for iid, with one reference; null when none.
    virtual IPMUnknown* Instantiate(UID uid, PMIID iid) = 0;
};
