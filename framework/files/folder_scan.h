// Folder scans: the items of a folder one by one, as full normalised paths, in the listing
// order of the file API (sorted by name).
#pragma once

#include "framework/base/mac_status.h"
#include "framework/files/path_text.h"
#include "host/win/win_types.h"

struct ZuFolderScan {
    // Invalid until the first entry is read.
    HANDLE find = INVALID_HANDLE_VALUE;
    // The folder path followed by \*.
    char16_t pattern[kMacPathCapacity] = {};
};

// Prepares a scan of a folder (a listing the scan still held is closed): kMacBadParameter for
// a null scan, kMacFolderNotFound when the path is null or names no folder, kMacBadName when
// the pattern does not fit.
[[nodiscard]] MacStatus OpenFolderScan(ZuFolderScan* scan, const char16_t* folder);
// The next item other than `.` and `..` as a full normalised path in path (kMacPathCapacity
// units), with isFolder (may be null) set. At the end kMacNoMoreItems (also for an empty
// folder); kMacBadParameter for a null scan or path.
[[nodiscard]] MacStatus NextFolderScanEntry(ZuFolderScan* scan, char16_t* path, bool* isFolder);
// Closes the listing when one was opened.
void CloseFolderScan(ZuFolderScan* scan);
