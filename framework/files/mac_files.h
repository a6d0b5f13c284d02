// Open files by reference number, files and folders by path, temporary files and special
// folders, with a fault injector for tests.
//
// Open files live in a process-wide table of four slots; a reference number is the slot index
// + 256 (256-259) and stays valid until MacFileClose gives the slot back. The table is meant
// for the host's main thread and takes no lock. Paths are NUL-terminated Windows paths in
// buffers of kMacPathCapacity units. A path a user gave is opened through its shortcut
// (MacFileOpen resolves it); MacFileDelete and MacFileMove act on exactly the item named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/base/mac_status.h"
#include "framework/files/path_text.h"
#include "host/core/file_faults.h"
#include "host/win/win_types.h"

using MacFileRefNum = int16_t;

// Open permissions.
inline constexpr uint8_t kMacPermissionDefault = 0;  // read and write; read only for a read-only file
inline constexpr uint8_t kMacPermissionRead = 1;
inline constexpr uint8_t kMacPermissionWrite = 2;
inline constexpr uint8_t kMacPermissionReadWrite = 3;
inline constexpr uint8_t kMacPermissionSharedWrite = 4;  // read and write, shared with other writers

// Where an offset counts from.
using MacPositionMode = int16_t;
inline constexpr MacPositionMode kMacAtCurrent = 0;  // the offset is ignored
inline constexpr MacPositionMode kMacFromStart = 1;
inline constexpr MacPositionMode kMacFromEnd = 2;
inline constexpr MacPositionMode kMacFromCurrent = 3;

// Opens an existing file: the path is resolved (MacFileResolve: made full, a shortcut
// followed), then the highest free slot is taken (kMacTooManyFilesOpen when none is).
// kMacBadName for a folder, kMacPermissionRefused for a permission above 4 or a read-only file
// asked for writing, kMacFileBusy for a file that an open of this or another process does not
// share, else the mapped error of the open. Permission 0 opens a read-only file for reading.
[[nodiscard]] MacStatus MacFileOpen(const char16_t* path, uint8_t permission, MacFileRefNum* reference);
// MacFileOpen for a file that is never written by two opens at once, nor read while another
// open writes it (a data/index file): it is never tried again sharing writing, so it gives
// kMacFileBusy while another open writes the file, or holds it without sharing writing.
// MacFileOpen's second try lets a writer in beside another that got in the same way (one that
// found the file held a moment before), and two writers of one B-tree damage it. Permission 4
// shares writing as MacFileOpen does.
[[nodiscard]] MacStatus MacFileOpenSoleWriter(const char16_t* path, uint8_t permission, MacFileRefNum* reference);
// Closes the slot: 0, kMacBadReference, or the mapped error of the close (the slot is free
// either way).
[[nodiscard]] MacStatus MacFileClose(MacFileRefNum reference);
// Positions (MacFileSetPos; its failure is returned and nothing is read), then reads count
// bytes. kMacEndOfFile when fewer were read, with their count in countRead (may be null);
// kMacBadParameter for a negative count or a null buffer.
[[nodiscard]] MacStatus MacFileRead(MacFileRefNum reference, MacPositionMode mode, int64_t offset, int32_t count,
                                    void* buffer, int32_t* countRead);
// Reads count bytes at the offset from the start in one positioned read, without asking for
// the position or the size first (a node of a data/index file costs one call of the system).
// kMacEndOfFile when fewer were read (an offset at or past the end reads none), with their
// count in countRead (may be null); kMacPositionBeforeStart for a negative offset;
// kMacBadParameter for a negative count or a null buffer. The fault injector counts it as a
// read.
[[nodiscard]] MacStatus MacFileReadAt(MacFileRefNum reference, int64_t offset, int32_t count, void* buffer,
                                      int32_t* countRead);
// Positions (a write may start at the end, and so append), then writes count bytes. A write
// that fails or stops short reports it with the count written in countWritten (may be null):
// kMacWritePermissionRefused for access denied or a sharing violation, kMacDiskFull for a
// write the system took only in part, else the mapped error.
[[nodiscard]] MacStatus MacFileWrite(MacFileRefNum reference, MacPositionMode mode, int64_t offset, int32_t count,
                                     const void* bytes, int32_t* countWritten);
// Moves the position: kMacPositionBeforeStart (position unchanged) for a target before the
// start; kMacEndOfFile, with the position at the end, for a target beyond it; kMacIOError when
// the position or size cannot be read; kMacBadParameter for a mode above 3.
[[nodiscard]] MacStatus MacFileSetPos(MacFileRefNum reference, MacPositionMode mode, int64_t offset);
[[nodiscard]] MacStatus MacFileGetPos(MacFileRefNum reference, int64_t* position);
// Sets the end of the file (mode 0: at the current position) and leaves the position there;
// kMacBadParameter, the file untouched, for a mode above 3.
[[nodiscard]] MacStatus MacFileSetEOF(MacFileRefNum reference, MacPositionMode mode, int64_t offset);
// Writes what the system holds of the file through to the disk: 0, or the mapped error.
[[nodiscard]] MacStatus MacFileFlush(MacFileRefNum reference);

// A C run-time descriptor (_wsopen_s with the flags, other writers denied, a new file readable
// and writable); its errno result.
[[nodiscard]] errno_t OpenFileDescriptor(const char16_t* path, int openFlags, int* descriptor);

// Creates a new empty file: 0, kMacDuplicateName when an item of that name exists, else the
// mapped error.
[[nodiscard]] MacStatus MacFileCreate(const char16_t* path);
// Creates a new file and opens it for reading and writing, other writers denied, in one step:
// nobody else's file is ever opened under the name. The path names the new file as it is (no
// shortcut is resolved). 0, kMacTooManyFilesOpen, kMacDuplicateName when an item of that name
// exists, else the mapped error; the fault injector counts it as an open.
[[nodiscard]] MacStatus MacFileCreateAndOpen(const char16_t* path, MacFileRefNum* reference);
// Deletes exactly the item named (a shortcut, not its target): kMacFileBusy when access is
// denied (a read-only file, a folder) or the file is open without shared deletion, else the
// mapped error (kMacFileNotFound for a missing item, even when a shortcut x.lnk stands beside
// a missing x).
[[nodiscard]] MacStatus MacFileDelete(const char16_t* path);
// Moves or renames, replacing an existing target, copying across volumes and flushing before
// it returns: 0 or MoveErrorFromWin32.
[[nodiscard]] MacStatus MacFileMove(const char16_t* existingPath, const char16_t* newPath);
// Moves a file over a target in its folder, flushing before it returns. An existing target
// passes its creation time, permissions and owner on to the file that takes its place
// (ReplaceFileW); a missing one is as MacFileMove. 0; kMacFileBusy when an open of either file
// does not share delete; else the mapped error.
[[nodiscard]] MacStatus MacFileReplace(const char16_t* existingPath, const char16_t* targetPath);
// The creation and modification times (file-time ticks; either out may be null) of the
// resolved path.
[[nodiscard]] MacStatus MacFileGetDates(const char16_t* path, uint64_t* creationTime, uint64_t* modificationTime);
// Which file a path names and the state it is in: its volume and file index, size and
// last-write time to the nanosecond. Two identities are equal only for the same file unchanged
// (as far as the system tells: a write within one tick of its clock may keep the time).
struct MacFileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    friend bool operator==(const MacFileIdentity&, const MacFileIdentity&) = default;
};
// The identity of the resolved path: 0 or the mapped error.
[[nodiscard]] MacStatus MacFileGetIdentity(const char16_t* path, MacFileIdentity* identity);
// Sets the given times (either may be null) of the resolved path; with both null only the
// path is resolved.
[[nodiscard]] MacStatus MacFileSetDates(const char16_t* path, const uint64_t* creationTime,
                                        const uint64_t* modificationTime);
// Creates a new, empty, uniquely named file in the user's temporary folder and gives its path
// (kMacPathCapacity units). The prefix is Windows-1252 text; its first three characters begin
// the name.
[[nodiscard]] MacStatus MacCreateTempFileName(char16_t* path, const char* prefix);

// Domains and folder types of FindSpecialFolder.
inline constexpr uint16_t kMacLocalDomain = 0x8003;
inline constexpr uint16_t kMacNetworkDomain = 0x8004;
inline constexpr uint16_t kMacUserDomain = 0x8005;

constexpr uint32_t MacFourCharCode(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}
inline constexpr uint32_t kMacApplicationSupportFolder = MacFourCharCode("asup");
inline constexpr uint32_t kMacCurrentUserFolder = MacFourCharCode("cusr");
inline constexpr uint32_t kMacDesktopFolder = MacFourCharCode("desk");
inline constexpr uint32_t kMacDocumentsFolder = MacFourCharCode("docs");
inline constexpr uint32_t kMacDownloadsFolder = MacFourCharCode("down");
inline constexpr uint32_t kMacPreferencesFolder = MacFourCharCode("pref");
inline constexpr uint32_t kMacTemporaryFolder = MacFourCharCode("temp");

// The known folder of a domain and type, made when create is set and it is missing, as a
// normalised path (kMacPathCapacity units). kMacNoSuchVolume for a domain the type does not
// serve, kMacFolderNotFound for an unknown type.
[[nodiscard]] MacStatus FindSpecialFolder(uint16_t domain, uint32_t folderType, bool create, char16_t* path);

bool PathExists(const char16_t* path);
bool IsFolder(const char16_t* path);
// True when the buffer holds a path (is not empty).
bool IsPathSet(const char16_t* path);
// The host's file type code of a path's name (FileTypeRegistry); 0 for empty text or a name
// of no known type.
uint32_t GetFileTypeOfPath(std::u16string_view path);

// Test support: the open slots of the table, and closing them all.
std::size_t MacOpenFileCount();
void CloseAllMacFiles();

// Operations that a fault injector can make fail.
enum class ZuFileOperation { kOpen, kRead, kWrite, kSetEOF, kRename, kDelete, kFlush, kClose };

// Makes chosen calls of the file layer fail, for tests that show what a failure leaves
// behind. While an injector lives, every call of MacFileOpen and MacFileCreateAndOpen (kOpen),
// MacFileRead, MacFileWrite, MacFileSetEOF, MacFileMove and MacFileReplace (kRename),
// MacFileDelete, MacFileFlush
// and MacFileClose is counted by its kind, from 1; a call chosen to fail returns the chosen
// status at once and touches nothing (counts of 0), except a close, which frees its slot all
// the same. An injector made while another lives takes over until it goes.
//
// The injector is a fault plan of the host (host/core/file_faults.h) that remembers the status
// of each fault: the file layer counts and decides each of its calls there, and the host's
// own file operations (the Windows stand-in called directly, the document save) count and fail
// in the same plan, seeing a chosen status as the nearest errno value. Off (no plan), a call
// of the file layer pays one call into the host, which tests a pointer.
class ZuFileFaultInjector {
public:
    ZuFileFaultInjector() = default;
    ZuFileFaultInjector(const ZuFileFaultInjector&) = delete;
    ZuFileFaultInjector& operator=(const ZuFileFaultInjector&) = delete;

    // The n-th call of the kind fails with the status.
    void FailNth(ZuFileOperation operation, int n, MacStatus status);
    // The n-th write hands only its first bytes to the system (as a device that has run full
    // takes part of a write and reports success); MacFileWrite must report the shortfall.
    void StopNthWriteShort(int n, int32_t bytes);
    // Calls of the kind counted so far.
    int Count(ZuFileOperation operation) const;

private:
    FileFaultPlan plan_;
};
