// APath: the host's path object, which the host hands out for documents and other files.
//
// The stand-in's APath holds a Windows path and writes it in one form only, the Windows form
// (path type 3: a drive letter or \\server\share, then backslashes).
#pragma once

#include <cstdint>
#include <string_view>

#include "host/files/id_file.h"
#include "host/files/uri.h"

class APath {
public:
    enum PathType : int32_t {
        kWindowsPath = 3,
    };

    APath() = default;
    explicit APath(std::u16string_view windowsPath) : path_(windowsPath) {}
    explicit APath(const IDFile& file) : path_(file.GetTString()) {}

    bool IsEmpty() const { return path_.empty(); }
    // The path in the form asked for; empty for a form the stand-in does not write.
    AString GetPath(int32_t pathType) const { return pathType == kWindowsPath ? path_ : AString(); }

private:
    AString path_;
};
