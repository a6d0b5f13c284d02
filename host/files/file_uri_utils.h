// The host's file utility (interface 90628 on the utils boss): file URIs to and from IDFiles.
//
// A drive path is written file:C:/folder/name and a UNC path file://server/share/name, the
// same shape the framework writes. Reading also takes file:///C:/..., file://localhost/...,
// and file:////server/share/...; a path rooted without a drive gets the current drive.
#pragma once

#include "host/core/host_ids.h"
#include "host/core/pm_unknown.h"
#include "host/files/id_file.h"
#include "host/files/uri.h"

class IFileURIUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IFILEURIUTILS;

    // Operation 3: the file URI of a file; false (and the URI cleared) for an empty path.
    virtual bool IDFileToURI(const IDFile& file, URI& uri) const = 0;
    // Operation 4: the file a URI names; false (file unchanged) for a URI that is not a file
    // URI or names no path.
    virtual bool URIToIDFile(const URI& uri, IDFile& file) const = 0;

protected:
    ~IFileURIUtils() = default;
};
