// IDocFileRecord: the file a document is known by, on the document (its root object).
//
// The record starts out with the file the document had when the record was first asked for
// (opened from, or last saved to) and afterwards holds what SetFile gives it; the host does
// not update it when a document is saved under a new file.
#pragma once

#include <filesystem>

#include "host/core/host_ids.h"
#include "host/core/pm_unknown.h"

class IDocFileRecord : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IDOCFILERECORD;
    virtual void SetFile(const std::filesystem::path& file) = 0;
    // Empty when the document has no file.
    virtual const std::filesystem::path& GetFile() const = 0;
};
