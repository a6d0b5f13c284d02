// FileUtils and WFileUtility: the host's file helpers that plug-ins call for streams of the C
// run-time, copies, and new temporary files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/files/id_file.h"

class FileUtils {
public:
    // A run-time stream on the file (_wfopen's modes: r, w or a, then + and b); null when it
    // cannot be opened. The caller closes it with fclose, whose result tells whether what was
    // buffered reached the file.
    static FILE* OpenFile(const IDFile& file, const char* mode);
    // Copies a file over another, which need not exist (the Windows stand-in's CopyFileW: the
    // target is whole or as it was). False when it fails.
    [[nodiscard]] static bool CopyFileW(const IDFile& from, const IDFile& to);
};

// A file that the host names for a plug-in. The stand-in knows one kind, the temporary file:
// SetTemporaryFile(kTemporaryFolder), then SetUniqueName makes a new empty file in the user's
// temporary folder, exclusively, named by the prefix's first three units, eight random
// hexadecimal digits and ".tmp". The utility never deletes the file.
class WFileUtility {
public:
    enum FileKind : int32_t {
        kTemporaryFolder = 3,
    };

    explicit WFileUtility(std::u16string_view prefix) : prefix_(prefix) {}

    void SetTemporaryFile(int32_t kind) { kind_ = kind; }
    // False, and no file, when the kind is not the temporary folder or no file could be made.
    [[nodiscard]] bool SetUniqueName();
    // The file made; empty before SetUniqueName succeeded.
    const IDFile& GetSysFile() const { return file_; }

private:
    std::u16string prefix_;
    int32_t kind_ = 0;
    IDFile file_;
};
