// ZuFile: the framework's file reference, one Windows path of at most 259 UTF-16 units.
//
// A ZuFile is a value that holds no open file; an empty path means no file. Its path is
// normalised only by the operations that say so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/base/mac_status.h"
#include "framework/base/zu_object.h"
#include "framework/files/path_text.h"
#include "host/core/pm_string.h"
#include "host/files/a_path.h"
#include "host/files/id_file.h"

class ZuFile : public ZuObject {
public:
    ZuFile() = default;

    // The path, NUL-terminated.
    const char16_t* Path() const { return path_; }
    // The path buffer (kMacPathCapacity units), for the file layer's in-place operations.
    char16_t* PathBuffer() { return path_; }

    void Clear() { path_[0] = 0; }
    // Copies the other's path (nothing to do for itself).
    void Assign(const ZuFile& other);
    // At most 259 units of the text, then Normalize; its status.
    [[nodiscard]] MacStatus SetPath(std::u16string_view text);
    // The host path's Windows form, up to 259 units; not normalised.
    void SetFromAPath(const APath& path);
    // The folder of the host application's executable, normalised.
    [[nodiscard]] MacStatus SetToApplicationFolder();
    // The other's path (which may be this one's) without its leaf, normalised.
    [[nodiscard]] MacStatus SetToParentOf(const ZuFile& other);
    // NormalizeMacPath of the path, without flags.
    [[nodiscard]] MacStatus Normalize();
    // Walks relative text from this folder (ResolveRelativePathInPlace). A missing last
    // component counts as success, so that a spec for a file still to be created can be made.
    [[nodiscard]] MacStatus ResolveRelativePath(std::u16string_view relative);
    [[nodiscard]] MacStatus ResolveRelativeName(std::u16string_view relative);

    void GetIDFile(IDFile& file) const;
    // Appends the leaf as UTF-8: 0, or 12 when the string cannot grow.
    [[nodiscard]] int GetLeafNameUtf8(std::string& text) const;
    // The leaf, not translatable.
    void GetLeafPMString(PMString& text) const;
    // The whole path or its folder part as UTF-8, in place of the string's text: 0, or 12.
    [[nodiscard]] int GetPathUtf8(std::string& text, bool whole) const;
    // The size of the file from its directory entry; 0 when there is none.
    uint64_t GetSize() const;
    // The first file (not folder) of this folder in listing order whose extension is the given
    // one, compared without case; 0 and the spec set in child (when given), else the scan's
    // status (kMacNoMoreItems when no file matches).
    [[nodiscard]] MacStatus FindChild(std::string_view extension, ZuFile* child) const;

private:
    char16_t path_[kMacPathCapacity] = {};
};
