// Picture references resolved against folders.
#include "datalink/engine/update/file_references.h"

#include "framework/files/file_uris.h"
#include "framework/files/folder_scan.h"
#include "framework/files/mac_files.h"
#include "framework/files/path_resolution.h"

namespace {

// A resolved URI that names an existing file, or a URI of another scheme.
bool NamesUsableResource(URI& uri) {
    // Resolution comes first because the scheme is asked of the resolved URI. One that still has
    // no scheme is refused, and a scheme other than file is accepted without checking that its
    // target exists.
    ResolveFileURI(uri);
    if (!uri.HasComponent(kURIScheme)) return false;
    if (!IsFileURI(uri)) return true;
    const AString path = FileURIToPath(uri);
    return PathExists(path.c_str()) && !IsFolder(path.c_str());
}

// The folder serves as the base of the URI. The uri may be overwritten even when the result is
// false, so a caller that tries several folders has to clear it at the end.
bool TryInFolder(URI& uri, std::u16string_view reference, const char16_t* folder) {
    ZuFile base;
    if (base.SetPath(folder) != kMacNoError) return false;
    MakeURIFromText(uri, reference, false, &base);
    return NamesUsableResource(uri);
}

bool ClimbsOut(std::u16string_view reference) {
    std::size_t start = 0;
    // The <= lets a last, possibly empty, segment be looked at, since substr accepts a start equal
    // to the size. For "a/.." the segments are [0,1) and [2,4), and the second matches; "a..b" is
    // one segment and passes.
    while (start <= reference.size()) {
        std::size_t end = reference.find_first_of(u"\\/:", start);
        if (end == std::u16string_view::npos) end = reference.size();
        if (reference.substr(start, end - start) == u"..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool FindFileInSubfolders(URI& uri, std::u16string_view name, const char16_t* folder) {
    if (name.empty()) return false;
    ZuFolderScan scan;
    if (OpenFolderScan(&scan, folder) != kMacNoError) return false;
    ustring best;
    char16_t path[kMacPathCapacity];
    bool isFolder = false;
    while (NextFolderScanEntry(&scan, path, &isFolder) == kMacNoError) {
        if (isFolder) continue;
        std::u16string_view leaf(path);
        const std::size_t slash = leaf.find_last_of(u'\\');
        if (slash != std::u16string_view::npos) leaf.remove_prefix(slash + 1);
        const ustring leafText(leaf);
        if (leafText.FindNoCase(name.data(), name.size(), 0) < 0) continue;
        // Strictly shorter wins, so the earlier of two equal lengths stays. Searching "rose" among
        // "Rose_big.tif" and "rose.tif" ends with "rose.tif", 8 units against 12.
        if (best.empty() || leafText.size() < best.size()) best = leafText;
    }
    CloseFolderScan(&scan);
    if (best.empty()) return false;
    return TryInFolder(uri, best, folder);
}

bool ResolveFileReference(URI& uri, std::u16string_view reference, const ZuFile* baseFolder,
                          const ZuFile& searchFolder, bool searchByName) {
    uri = URI();
    if (reference.empty() || ClimbsOut(reference)) return false;
    const bool bareName = reference.find_first_of(u":\\/") == std::u16string_view::npos;
    if (IsRelativePathText(reference)) {
        if (baseFolder != nullptr && baseFolder->Path()[0] != 0 && TryInFolder(uri, reference, baseFolder->Path()))
            return true;
        ZuFolderScan scan;
        if (OpenFolderScan(&scan, searchFolder.Path()) != kMacNoError) return false;
        char16_t path[kMacPathCapacity];
        bool isFolder = false;
        bool found = false;
        while (!found && NextFolderScanEntry(&scan, path, &isFolder) == kMacNoError) {
            if (!isFolder) {
                bool wasShortcut = false;
                // A file entry stays in play only as a shortcut. Resolving it sets isFolder for
                // the target, so the test below drops shortcuts to files.
                if (ResolveMacPath(path, &isFolder, &wasShortcut) != kMacNoError || !wasShortcut) continue;
            }
            if (!isFolder) continue;
            found = TryInFolder(uri, reference, path) ||
                    (searchByName && bareName && FindFileInSubfolders(uri, reference, path));
        }
        CloseFolderScan(&scan);
        // A failed try can leave its URI behind, which must not reach the caller as a result.
        if (!found) uri = URI();
        return found;
    }
    MakeURIFromText(uri, reference, false, nullptr);
    return NamesUsableResource(uri);
}
