// The table of the framework's file errors.
#include "framework/log/framework_errors.h"

#include <cstdint>
#include <string>

#include "framework/base/mac_status.h"

namespace {

struct FrameworkError {
    MacStatus status;
    const char* text;
};

// Entry 255 - b for the low byte b of a code.
constexpr FrameworkError kErrors[] = {
    {kMacNoError, "Unknown Error"},
    {kMacDirectoryFull, "Directory is full."},
    {kMacDiskFull, "Disk is full."},
    {kMacNoSuchVolume, "Can't find required volume of folder."},
    {kMacIOError, "I/O error trying to read or write to disk."},
    {kMacBadName, "Bad file name."},
    {kMacEndOfFile, "Unexpected end-of-file encountered."},
    {kMacTooManyFilesOpen, "Can't open any more files."},
    {kMacFileNotFound, "File not found."},
    {kMacFolderNotFound, "Directory not found."},
    {kMacWriteProtected, "Disk is write protected."},
    {kMacFileLocked, "File is locked."},
    {kMacFileBusy, "File is already open."},
    {kMacDuplicateName, "Duplicate file name."},
    {kMacFileOpenForWriting, "File is already opened for writing."},
    {kMacVolumeOffLine, "Volume is not on-line."},
    {kMacPermissionRefused, "File is locked."},
    {kMacWritePermissionRefused, "Can't write to disk."},
};
constexpr uint32_t kFirstLowByte = 255 - (std::size(kErrors) - 1);

}  // namespace

bool IsFrameworkErrorCode(ErrorCode code) { return (code.Get() & 0xFF) >= kFirstLowByte; }

PMString GetFrameworkErrorText(ErrorCode code) {
    PMString text;
    text.SetTranslatable(false);
    // Other low bytes select no entry of the table.
    if (code.Get() == 0 || !IsFrameworkErrorCode(code)) return text;
    const FrameworkError& error = kErrors[255 - (code.Get() & 0xFF)];
    text.Append(error.text);
    text.Append((" [" + std::to_string(error.status) + "]").c_str());
    return text;
}
