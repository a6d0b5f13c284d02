// The file reference's operations over the path helpers and the Windows file API.
#include "framework/files/zu_file.h"

#include <algorithm>

#include "framework/files/folder_scan.h"
#include "framework/files/mac_errors.h"
#include "framework/files/path_resolution.h"
#include "framework/text/buffer_strings.h"
#include "framework/text/string_bridges.h"
#include "framework/text/ustring.h"
#include "host/win/win_files.h"
#include "host/win/win_system.h"

namespace {

// Longer text is cut without a report, and the terminator lands at index 259 at the latest, the
// last unit of the buffer.
void CopyAtMost259(char16_t* path, std::u16string_view text) {
    std::size_t count = std::min(text.size(), kMacPathCapacity - 1);
    text.copy(path, count);
    path[count] = 0;
}

}  // namespace

void ZuFile::Assign(const ZuFile& other) {
    if (&other != this) CopyAtMost259(path_, {other.path_, MacPathLength(other.path_)});
}

MacStatus ZuFile::SetPath(std::u16string_view text) {
    CopyAtMost259(path_, text);
    return Normalize();
}

void ZuFile::SetFromAPath(const APath& path) { CopyAtMost259(path_, path.GetPath(APath::kWindowsPath)); }

MacStatus ZuFile::SetToApplicationFolder() {
    char16_t module[kMacPathCapacity];
    DWORD length = GetModuleFileNameW(nullptr, module, kMacPathCapacity);
    if (length == 0) return MacErrorFromLastError();
    // GetModuleFileNameW returns the buffer size when it had to cut the name, so 260 means that
    // the path is incomplete.
    if (length >= kMacPathCapacity) return kMacBadName;
    // The leaf index lies after the separator, so C:\App\x.exe gives its first 7 units, C:\App\,
    // to Normalize.
    CopyAtMost259(path_, {module, FindPathLeaf(module)});
    return Normalize();
}

MacStatus ZuFile::SetToParentOf(const ZuFile& other) {
    // The separator before the leaf stays, so that the parent of C:\a is C:\ and not C:.
    std::u16string_view path(other.path_, MacPathLength(other.path_));
    CopyAtMost259(path_, path.substr(0, FindPathLeaf(other.path_)));
    return Normalize();
}

MacStatus ZuFile::Normalize() { return NormalizeMacPath(path_, kMacPathCapacity, 0); }

MacStatus ZuFile::ResolveRelativePath(std::u16string_view relative) {
    MacStatus status = ResolveRelativePathInPlace(path_, relative);
    return status == kMacFileNotFound ? kMacNoError : status;
}

MacStatus ZuFile::ResolveRelativeName(std::u16string_view relative) {
    ustring text(relative);
    return ResolveRelativePath(text);
}

void ZuFile::GetIDFile(IDFile& file) const { file.SetTString({path_, MacPathLength(path_)}); }

int ZuFile::GetLeafNameUtf8(std::string& text) const {
    ustring leaf;
    PathLeafName(path_, leaf);
    return AppendUtf16AsUtf8(text, leaf.data(), leaf.size());
}

void ZuFile::GetLeafPMString(PMString& text) const {
    ustring leaf;
    PathLeafName(path_, leaf);
    text.SetString(leaf);
    text.SetTranslatable(false);
}

int ZuFile::GetPathUtf8(std::string& text, bool whole) const {
    // AppendUtf16AsUtf8 adds to the string, so this clear is what makes the method replace the
    // text, unlike GetLeafNameUtf8. The old text is gone even when the conversion fails.
    text.clear();
    AString path;
    PathOrFolderToAString(path_, path, whole);
    return AppendUtf16AsUtf8(text, path.data(), path.size());
}

uint64_t ZuFile::GetSize() const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A failed query gives 0 as well, so the result cannot tell an empty file from a missing one.
    if (path_[0] == 0 || !GetFileAttributesExW(path_, GetFileExInfoStandard, &data)) return 0;
    // The cast comes before the shift because shifting a 32-bit DWORD by 32 is undefined. A high
    // part of 1 and a low part of 5 give 4294967301.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

MacStatus ZuFile::FindChild(std::string_view extension, ZuFile* child) const {
    ZuFolderScan scan;
    MacStatus status = OpenFolderScan(&scan, path_);
    if (status != kMacNoError) return status;
    char16_t entry[kMacPathCapacity];
    bool isFolder = false;
    // The result of each step goes into status, so it is kMacNoError when a match leaves the loop,
    // and otherwise holds the code that ended the scan.
    while ((status = NextFolderScanEntry(&scan, entry, &isFolder)) == kMacNoError) {
        ustring entryExtension;
        if (isFolder || !GetPathExtension(entry, entryExtension)) continue;
        // entryExtension holds no dot, so the caller has to pass txt and not .txt for a match.
        if (entryExtension.CompareNoCaseBytes(0, entryExtension.size(), extension.data(), extension.size()) == 0) {
            if (child != nullptr) CopyAtMost259(child->path_, {entry, MacPathLength(entry)});
            // Leaving by break and not by return lets CloseFolderScan run after a match too.
            break;
        }
    }
    CloseFolderScan(&scan);
    return status;
}
