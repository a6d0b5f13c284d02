// The table of the framework's file errors.
#include "framework/log/framework_errors.h"

#include <cstdint>
#include <string>

namespace {

struct FrameworkError {
    int16_t status;
    const char* text;
};

// Entry 255 - b for the low byte b of a code.
constexpr FrameworkError kErrors[] = {
    {0, "Unknown Error"},
    {-33, "Directory is full."},
    {-34, "Disk is full."},
    {-35, "Can't find required volume of folder."},
    {-36, "I/O error trying to read or write to disk."},
    {-37, "Bad file name."},
    {-39, "Unexpected end-of-file encountered."},
    {-42, "Can't open any more files."},
    {-43, "File not found."},
    {-120, "Directory not found."},
    {-44, "Disk is write protected."},
    {-45, "File is locked."},
    {-47, "File is already open."},
    {-48, "Duplicate file name."},
    {-49, "File is already opened for writing."},
    {-53, "Volume is not on-line."},
    {-54, "File is locked."},
    {-61, "Can't write to disk."},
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
