// AFile over the Windows stand-in's file API.
#include "host/files/id_file.h"

#include "host/win/win_errors.h"
#include "host/win/win_files.h"
#include "host/win/win_paths.h"

namespace {

// Answers questions about a file or folder, and changes it, by handing the path in the IDFile to
// the Windows calls. AFile keeps no handle and caches nothing: each query goes to the file system
// afresh, and the calls that open a handle close it before they return. Failure is reported as
// false, with output arguments left as they were.
bool IsFullPath(std::u16string_view path) {
    const bool drive = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/') &&
                       ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z'));
    return drive || path.starts_with(u"\\\\") || path.starts_with(u"//");
}

}  // namespace

bool AFile::Exists() const {
    return !file_.IsEmpty() && GetFileAttributesW(file_.GetTString().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool AFile::GetAttribute(Attribute attribute, uint8_t& value) const {
    if (attribute != kLocked || file_.IsEmpty()) return false;
    DWORD attributes = GetFileAttributesW(file_.GetTString().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    value = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 1 : 0;
    return true;
}

bool AFile::GetAttribute(TimeAttribute attribute, uint64_t& ticks) const {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (attribute != kModificationTime || file_.IsEmpty() ||
        !GetFileAttributesExW(file_.GetTString().c_str(), GetFileExInfoStandard, &data))
        return false;
    ticks = FileTimeTicks(data.ftLastWriteTime);
    return true;
}

bool AFile::SetAttribute(TimeAttribute attribute, uint64_t ticks) {
    if (attribute != kModificationTime || file_.IsEmpty()) return false;
    // Asks just for the right to write attributes and shares everything, so a file that others
    // have open can still be stamped. OPEN_EXISTING keeps a missing file from being created.
    HANDLE handle = CreateFileW(file_.GetTString().c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const FILETIME time = FileTimeFromTicks(ticks);
    const bool set = SetFileTime(handle, nullptr, nullptr, &time) != FALSE;
    // CloseHandle stands first so that it runs even when setting the time failed; the other order
    // would skip it and leak the handle.
    return CloseHandle(handle) != FALSE && set;
}

bool AFile::HasValidPath() const {
    const std::u16string& path = file_.GetTString();
    // Tested on the path as given, because FullWinPath would complete a relative path and hide
    // that it was one.
    if (!IsFullPath(path)) return false;
    std::u16string full;
    std::string posix;
    return FullWinPath(path, full) == ERROR_SUCCESS && full.size() < MAX_PATH &&
           WinPathToPosix(full, posix) == ERROR_SUCCESS;
}

bool AFile::AppendName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u".." || CheckWindowsName(name) != ERROR_SUCCESS) return false;
    std::u16string path = file_.GetTString();
    // An empty path gets no separator, so the name alone becomes a relative path.
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    path += name;
    file_.SetTString(path);
    return true;
}

bool AFile::MakeFile(bool makeFolders) {
    std::u16string full;
    if (file_.IsEmpty() || FullWinPath(file_.GetTString(), full) != ERROR_SUCCESS) return false;
    if (makeFolders) {
        // Every folder on the way from the root; names that exist already are passed.
        const std::size_t rootEnd = full.starts_with(u"\\\\") ? full.find(u'\\', full.find(u'\\', 2) + 1) : 2;
        // Starts past the root, which cannot be created. For `C:\a\b\f.txt` rootEnd is 2 and the
        // separators found are at 4 and 6, giving `C:\a` and `C:\a\b`; for `\\srv\share\a\f` it is
        // 11 and the first folder is `\\srv\share\a`. The last name is never made a folder, as no
        // separator follows it.
        for (std::size_t separator = full.find(u'\\', rootEnd == std::u16string::npos ? full.size() : rootEnd + 1);
             separator != std::u16string::npos; separator = full.find(u'\\', separator + 1)) {
            const std::u16string folder = full.substr(0, separator);
            if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        }
    }
    // CREATE_NEW makes the test for a taken name and the creation one step, so an existing file is
    // never emptied.
    HANDLE handle = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    return CloseHandle(handle) != FALSE;
}
