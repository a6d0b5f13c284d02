// Folder scans over FindFirstFileW and FindNextFileW.
#include "framework/files/folder_scan.h"

#include <string_view>

#include "framework/files/mac_errors.h"
#include "framework/files/path_resolution.h"
#include "host/win/win_errors.h"
#include "host/win/win_files.h"

// Lists a folder one item at a time. OpenFolderScan checks the folder and stores its search
// pattern but opens no listing; the first NextFolderScanEntry does that, and later calls advance
// the same handle. CloseFolderScan must follow even after the last item, since reaching the end
// does not close the handle.
MacStatus OpenFolderScan(ZuFolderScan* scan, const char16_t* folder) {
    if (scan == nullptr) return kMacBadParameter;
    // Closed before the folder is checked, so a failed open does not leave the earlier listing
    // running.
    CloseFolderScan(scan);
    scan->pattern[0] = 0;
    if (folder == nullptr) return kMacFolderNotFound;
    DWORD attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return kMacFolderNotFound;
    std::size_t length = MacPathLength(folder);
    std::u16string_view(folder, length).copy(scan->pattern, length);
    scan->pattern[length] = 0;
    // A root such as C:\ gets no second separator.
    if (AppendPathComponent(scan->pattern, kMacPathCapacity, u"*") != kMacNoError) {
        scan->pattern[0] = 0;
        return kMacBadName;
    }
    return kMacNoError;
}

MacStatus NextFolderScanEntry(ZuFolderScan* scan, char16_t* path, bool* isFolder) {
    if (scan == nullptr || path == nullptr) return kMacBadParameter;
    WIN32_FIND_DATAW data{};
    for (;;) {
        if (scan->find == INVALID_HANDLE_VALUE) {
            scan->find = FindFirstFileW(scan->pattern, &data);
            if (scan->find == INVALID_HANDLE_VALUE) {
                // The folder exists, so a listing without a match is an empty folder.
                return GetLastError() == ERROR_FILE_NOT_FOUND ? kMacNoMoreItems : MacErrorFromLastError();
            }
        } else if (!FindNextFileW(scan->find, &data)) {
            // ERROR_NO_MORE_FILES maps to kMacNoMoreItems, so the end of the listing needs no case
            // of its own.
            return MacErrorFromLastError();
        }
        std::u16string_view name(data.cFileName);
        if (name != u"." && name != u"..") break;
    }
    if (isFolder != nullptr) *isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::u16string_view pattern(scan->pattern, MacPathLength(scan->pattern));
    // Dropping the final * leaves the folder with its separator: C:\docs\* and a.txt join to
    // C:\docs\a.txt.
    std::u16string_view folder = pattern.substr(0, pattern.size() - 1);
    std::u16string_view name(data.cFileName);
    // The limit keeps one unit for the terminator.
    if (folder.size() + name.size() > kMacPathCapacity - 1) return kMacBadName;
    folder.copy(path, folder.size());
    name.copy(path + folder.size(), name.size());
    path[folder.size() + name.size()] = 0;
    return NormalizeMacPath(path, kMacPathCapacity, 0);
}

void CloseFolderScan(ZuFolderScan* scan) {
    if (scan == nullptr || scan->find == INVALID_HANDLE_VALUE) return;
    FindClose(scan->find);
    // The reset makes a second close return at once.
    scan->find = INVALID_HANDLE_VALUE;
}
