// FileUtils and WFileUtility over the Windows stand-in.
#include "host/files/file_utils.h"

#include "host/core/pm_string.h"
#include "host/win/win_files.h"

// Opens streams, copies files and makes new temporary files through the Windows calls, refusing
// empty paths before any call is made.
FILE* FileUtils::OpenFile(const IDFile& file, const char* mode) {
    if (file.IsEmpty() || mode == nullptr) return nullptr;
    return _wfopen(file.GetTString().c_str(), host_text::Utf8ToUtf16(mode).c_str());
}

bool FileUtils::CopyFileW(const IDFile& from, const IDFile& to) {
    if (from.IsEmpty() || to.IsEmpty()) return false;
    // The FALSE argument lets an existing target be overwritten.
    return ::CopyFileW(from.GetTString().c_str(), to.GetTString().c_str(), FALSE) != FALSE;
}

bool WFileUtility::SetUniqueName() {
    file_.Clear();
    if (kind_ != kTemporaryFolder) return false;
    char16_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // A length of MAX_PATH or more means the folder did not fit and the buffer holds no usable
    // path.
    if (length == 0 || length >= MAX_PATH) return false;
    char16_t name[MAX_PATH];
    // The zero makes the call create the file as well as name it, so the name is already taken on
    // return.
    if (GetTempFileNameW(folder, prefix_.c_str(), 0, name) == 0) return false;
    file_.SetTString(name);
    return true;
}
