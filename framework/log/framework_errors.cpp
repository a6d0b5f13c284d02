// The table of the framework's file errors.
#include "framework/log/framework_errors.h"

#include <cstdint>
#include <string>
#include <system_error>

#include "framework/base/mac_status.h"
#include "framework/text/string_bridges.h"

namespace {

// Turns host error codes and Mac-style statuses into English text. A host code is looked up by
// position: its low byte counts down from 255 into the first table, so the order of that table
// must not change. A plain status is looked up by value, in the first table and then in the
// second. Both ways read the same constant tables and keep no other state.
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
// Statuses the file layer gives that the table has no entry for.
constexpr FrameworkError kMoreErrors[] = {
    {kMacPositionBeforeStart, "Position before the start of the file."},
    {kMacBadParameter, "Bad parameter."},
    {kMacBadReference, "Bad file reference."},
    {kMacOutOfMemory, "Out of memory."},
};

// Eighteen entries give 255 - 17 = 238. An entry added at the end of the table lowers this by one
// and so widens the range of accepted codes.
constexpr uint32_t kFirstLowByte = 255 - (std::size(kErrors) - 1);

}  // namespace

// The mask already caps the value at 255, so the lower bound is the only test needed; the higher
// bits of the code play no part.
bool IsFrameworkErrorCode(ErrorCode code) { return (code.Get() & 0xFF) >= kFirstLowByte; }

PMString GetFrameworkErrorText(ErrorCode code) {
    PMString text;
    text.SetTranslatable(false);
    // Other low bytes select no entry of the table.
    if (code.Get() == 0 || !IsFrameworkErrorCode(code)) return text;
    // Low byte 255 selects entry 0, 247 entry 8 ("File not found.") and 238 the last, entry 17;
    // the range check above keeps the index inside the table.
    const FrameworkError& error = kErrors[255 - (code.Get() & 0xFF)];
    text.Append(error.text);
    text.Append((" [" + std::to_string(error.status) + "]").c_str());
    return text;
}

std::u16string MacStatusText(MacStatus status) {
    std::string words;
    // Words found here make the table look-ups below do nothing, because they fill only an empty
    // text.
    if (status > 0) words = std::generic_category().message(status);
    auto look = [&](const auto& table) {
        for (const FrameworkError& e : table)
            if (words.empty() && status != kMacNoError && e.status == status) words = e.text;
    };
    // The first match wins, so this table takes precedence over the second. kMacNoError is passed
    // over and so never reads "Unknown Error".
    look(kErrors);
    look(kMoreErrors);
    if (status < 0 && !words.empty() && words.back() == '.') words.pop_back();
    std::string text = std::to_string(status);
    if (!words.empty()) text += " (" + words + ")";
    return FromUtf8(text);
}
