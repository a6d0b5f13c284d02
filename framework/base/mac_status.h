// MacStatus: the 16-bit status codes of the Mac-style file, handle and folder layer.
//
// Everything built on the file layer reports failures with these codes; 0 is success. The
// layer never shows a message: the message table turns a status into text. The mapping from
// Win32 errors is the file layer's (framework/files/mac_errors.h).
#pragma once

#include <cstdint>

// A status is a type of its own so that the compiler refuses a call whose status is dropped;
// it converts to and from int16_t, so comparisons, switches and tables keep their numbers.
// Where dropping one is right (cleanup after an earlier failure), the call says so with a
// (void) cast and a comment.
class [[nodiscard]] MacStatus {
public:
    constexpr MacStatus() = default;
    constexpr MacStatus(int16_t value) : value_(value) {}  // NOLINT: numbers are statuses
    constexpr operator int16_t() const { return value_; }  // NOLINT

private:
    int16_t value_ = 0;
};

inline constexpr MacStatus kMacNoError = 0;
// No room for another item in a folder; no call of the layer gives it, the framework's error
// texts name it.
inline constexpr MacStatus kMacDirectoryFull = -33;
inline constexpr MacStatus kMacDiskFull = -34;
// Drive, share or root missing; also access denied to the folder of a missing item.
inline constexpr MacStatus kMacNoSuchVolume = -35;
// Also: the position or size of an open file cannot be read; any Win32 error not mapped.
inline constexpr MacStatus kMacIOError = -36;
// Empty path, or a path or name that does not fit its buffer.
inline constexpr MacStatus kMacBadName = -37;
// Fewer bytes read than asked; a position beyond the end.
inline constexpr MacStatus kMacEndOfFile = -39;
inline constexpr MacStatus kMacPositionBeforeStart = -40;
// All four file slots in use.
inline constexpr MacStatus kMacTooManyFilesOpen = -42;
inline constexpr MacStatus kMacFileNotFound = -43;
inline constexpr MacStatus kMacWriteProtected = -44;
inline constexpr MacStatus kMacFileLocked = -45;
// Deletion refused: access denied, sharing or lock violation.
inline constexpr MacStatus kMacFileBusy = -47;
inline constexpr MacStatus kMacDuplicateName = -48;
inline constexpr MacStatus kMacFileOpenForWriting = -49;
// Null argument, mode outside its range.
inline constexpr MacStatus kMacBadParameter = -50;
inline constexpr MacStatus kMacBadReference = -51;
// Device not ready, network errors.
inline constexpr MacStatus kMacVolumeOffLine = -53;
inline constexpr MacStatus kMacPermissionRefused = -54;
inline constexpr MacStatus kMacWritePermissionRefused = -61;
inline constexpr MacStatus kMacOutOfMemory = -108;
inline constexpr MacStatus kMacNullHandle = -109;
inline constexpr MacStatus kMacFolderNotFound = -120;
// End of a folder scan.
inline constexpr MacStatus kMacNoMoreItems = -1417;
