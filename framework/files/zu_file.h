// ZuFile: the framework's file reference, one Windows path of at most 259 UTF-16 units.
//
// A ZuFile is a value that holds no open file; an empty path means no file. Its path is
// normalised only by the operations that say so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base/mac_status.h"
#include "framework/base/zu_object.h"
#include "framework/files/path_text.h"
#include "host/core/pm_string.h"
#include "host/files/a_path.h"
#include "host/files/id_file.h"

class ZuFile;

// The folders that Tivra files (translation tables) are looked for in, in order; each is
// searched in its "Tivra" subfolder.
using ZuTivraFolderProvider = std::function<std::vector<ZuFile>()>;

// A name that resolves to a folder, or to something that is no regular file.
inline constexpr MacStatus kMacNotAFile = -1302;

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

    // ---- Tivra files ----
    // A name a data value may use for a Tivra file: 1-255 units of components split at "/"
    // or "\", none empty, "." or ".."; no leading separator, drive, "~" or UNC prefix; no
    // control character.
    static bool IsPlainTivraName(std::u16string_view name);
    // The application folder, then for the domains 0x8005, 0x8003 and 0x8004 in turn the
    // domain's preferences folder, else its documents folder.
    static std::vector<ZuFile> DefaultTivraFolders();
    // This folder's "Tivra" subfolder, then the name in it: 0 and the file's path here when it
    // is a regular file that lies under that subfolder with links followed; kMacBadName for a
    // name that is not plain, kMacNotAFile for a folder or other non-file, kMacFileNotFound
    // otherwise (this path unchanged).
    [[nodiscard]] MacStatus ResolveTivraFile(std::u16string_view name);
    // The first folder of the provider (DefaultTivraFolders when it is empty) whose
    // ResolveTivraFile finds the name; its status, or kMacBadName / kMacFileNotFound.
    [[nodiscard]] static MacStatus FindTivraFile(std::u16string_view name, ZuFile& found,
                                                 const ZuTivraFolderProvider& folders = {});

private:
    char16_t path_[kMacPathCapacity] = {};
};
