// The open-file table and the file operations over the Windows file API.
#include "framework/files/mac_files.h"

#include <algorithm>
#include <cerrno>

#include "framework/files/mac_errors.h"
#include "framework/files/path_resolution.h"
#include "framework/text/buffer_strings.h"
#include "host/files/file_type_registry.h"
#include "host/files/id_file.h"
#include "host/win/win_errors.h"
#include "host/win/win_files.h"
#include "host/win/win_shell.h"

namespace {

// Hands out numbered references to a small fixed table of Windows handles and runs reads, writes,
// positioning and length changes through them. A caller opens or creates a file, passes the
// reference to the other calls and closes it, which frees the slot; deleting, moving and dating
// files work on paths and leave the table alone. Many operations first ask a FileFaultCall whether
// a planned failure is due and report that instead. The table is one unlocked global, so callers
// must keep opens and closes on different threads from overlapping.
constexpr int kSlotCount = 4;
// With four slots the valid references are 256 to 259. Slots are searched from the top, so the
// first file opened gets 259.
constexpr MacFileRefNum kFirstReference = 256;

struct FileSlot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // This flag, not the handle's value, tells whether a slot is taken; SlotOf and the searches
    // for a free slot test it.
    bool open = false;
};

FileSlot gSlots[kSlotCount];

// Turns a reference into its slot: 258 gives index 2, while 260 gives 4 and is refused. A closed
// reference gives null only until its slot is used again; after that the same number names the new
// file, so a reference must not be kept past its close.
FileSlot* SlotOf(MacFileRefNum reference) {
    int index = reference - kFirstReference;
    if (index < 0 || index >= kSlotCount || !gSlots[index].open) return nullptr;
    return &gSlots[index];
}

// The status a call reports for a fault that a plan chose for it: the one the injector was
// given, else that of the plan's error.
MacStatus InjectedStatus(const FileFault& fault) {
    return fault.layerStatus ? static_cast<MacStatus>(*fault.layerStatus)
                             : MacErrorFromWin32(Win32ErrorFromErrno(fault.error));
}

FileFaultOperation HostOperation(ZuFileOperation operation) {
    switch (operation) {
        case ZuFileOperation::kOpen: return FileFaultOperation::kOpen;
        case ZuFileOperation::kRead: return FileFaultOperation::kRead;
        case ZuFileOperation::kWrite: return FileFaultOperation::kWrite;
        case ZuFileOperation::kSetEOF: return FileFaultOperation::kSetEOF;
        case ZuFileOperation::kRename: return FileFaultOperation::kRename;
        case ZuFileOperation::kDelete: return FileFaultOperation::kDelete;
        case ZuFileOperation::kFlush: return FileFaultOperation::kFlush;
        case ZuFileOperation::kClose: return FileFaultOperation::kClose;
    }
    // Reached only by a value outside the enumeration, which then counts as an open.
    return FileFaultOperation::kOpen;
}

// The errno value that the host's own operations see for a status an injector was given.
int ErrnoOfStatus(MacStatus status) {
    // Several statuses share one errno value, so the step cannot be undone: EACCES stands for four
    // of them. That is why FailNth hands the plan the status as well.
    switch (status) {
        case kMacDiskFull: return ENOSPC;
        case kMacFileNotFound:
        case kMacNoSuchVolume:
        case kMacFolderNotFound: return ENOENT;
        case kMacWriteProtected: return EROFS;
        case kMacFileLocked:
        case kMacFileBusy:
        case kMacPermissionRefused:
        case kMacWritePermissionRefused: return EACCES;
        case kMacDuplicateName: return EEXIST;
        case kMacTooManyFilesOpen: return EMFILE;
        case kMacOutOfMemory: return ENOMEM;
        default: return EIO;
    }
}

// The step behind MacFileOpen, on a resolved path.
MacStatus OpenResolvedPath(const char16_t* path, uint8_t permission, MacFileRefNum* reference, bool soleWriter) {
    // A slot is found before the file is touched, so a full table fails without opening a handle
    // that nothing would own.
    int slot = kSlotCount - 1;
    while (slot >= 0 && gSlots[slot].open) --slot;
    if (slot < 0) return kMacTooManyFilesOpen;

    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return MacErrorFromLastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kMacBadName;
    bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Relies on the writing permissions being numbered above kMacPermissionRead.
    if (readOnly && permission > kMacPermissionRead) return kMacPermissionRefused;

    DWORD access = 0;
    switch (permission) {
        case kMacPermissionDefault:
            // The default permission adapts to the file: reading and writing normally, reading
            // alone when the read-only attribute is set.
            access = readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
            break;
        case kMacPermissionRead:
            access = GENERIC_READ;
            break;
        case kMacPermissionWrite:
        case kMacPermissionReadWrite:
        case kMacPermissionSharedWrite:
            // Permission to write also asks for reading, so MacFileRead works on such a reference
            // too.
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        default:
            return kMacPermissionRefused;
    }
    // Other openers may read the file meanwhile, but only kMacPermissionSharedWrite lets them
    // write from the first attempt.
    DWORD share = permission == kMacPermissionSharedWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    HANDLE handle = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A sharing violation here can mean that someone already has the file open for writing, which
    // the first share mode does not allow. The second attempt allows it, so the file opens next to
    // that writer. A sole writer skips this step and gets kMacFileBusy.
    if (handle == INVALID_HANDLE_VALUE && !soleWriter && GetLastError() == ERROR_SHARING_VIOLATION &&
        (share & FILE_SHARE_WRITE) == 0)
        handle = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file in use is told apart from one whose permissions refuse the open.
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? kMacFileBusy : MacErrorFromLastError();
    // The slot is filled only after the open has succeeded, so a failure leaves the table and the
    // caller's reference unchanged.
    gSlots[slot] = FileSlot{handle, true};
    *reference = static_cast<MacFileRefNum>(kFirstReference + slot);
    return kMacNoError;
}

// The position counts from the start of the file and is not held to its size. SetPosition limits
// it beforehand, while MacFileSetEOF goes past the end on purpose to lengthen a file.
bool MovePosition(HANDLE handle, int64_t position) {
    LARGE_INTEGER distance{};
    distance.QuadPart = position;
    return SetFilePointerEx(handle, distance, nullptr, FILE_BEGIN) != FALSE;
}

bool ReadPositionAndSize(HANDLE handle, int64_t& position, int64_t& size) {
    LARGE_INTEGER zero{}, current{}, length{};
    // A move by zero from the current position reports where the handle stands without changing
    // it.
    if (!SetFilePointerEx(handle, zero, &current, FILE_CURRENT) || !GetFileSizeEx(handle, &length)) return false;
    position = current.QuadPart;
    size = length.QuadPart;
    return true;
}

MacStatus SetPosition(const FileSlot& slot, MacPositionMode mode, int64_t offset) {
    // This mode ignores the offset and skips the size lookup, so plain sequential reads and writes
    // cost no extra calls.
    if (mode == kMacAtCurrent) return kMacNoError;
    int64_t current = 0, size = 0;
    if (!ReadPositionAndSize(slot.handle, current, size)) return kMacIOError;
    int64_t target = 0;
    bool overflow = false;
    switch (mode) {
        case kMacFromStart:
            target = offset;
            break;
        case kMacFromEnd:
            // The checked addition keeps a huge offset from wrapping round to a small or negative
            // target.
            overflow = __builtin_add_overflow(size, offset, &target);
            break;
        case kMacFromCurrent:
            overflow = __builtin_add_overflow(current, offset, &target);
            break;
        default:
            return kMacBadParameter;
    }
    // After an overflow the target means nothing, so the sign of the offset decides instead. A
    // negative target is refused before the handle moves.
    if (overflow ? offset < 0 : target < 0) return kMacPositionBeforeStart;
    // Past the end the position is set to the end and the status says so: with 100 bytes, position
    // 90 and offset 20, the target 110 becomes 100 with kMacEndOfFile. A target of exactly 100 is
    // accepted by the line below.
    if (overflow || target > size) return MovePosition(slot.handle, size) ? kMacEndOfFile : MacErrorFromLastError();
    return MovePosition(slot.handle, target) ? kMacNoError : MacErrorFromLastError();
}

// Windows reports a refusal with either code; writes and deletes each give both one status of
// their own.
bool IsDenied(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

struct SpecialFolderEntry {
    uint32_t type;
    // Known folders of the user, local and network domains; null: the domain is not served.
    const KNOWNFOLDERID* user;
    const KNOWNFOLDERID* local;
    const KNOWNFOLDERID* network;
    // Every other domain.
    const KNOWNFOLDERID* other;
};

// A null column answers kMacNoSuchVolume and a type without a row kMacFolderNotFound. The
// temporary folder has no row because FindSpecialFolderInto handles it first.
const SpecialFolderEntry kSpecialFolders[] = {
    {kMacApplicationSupportFolder, &FOLDERID_RoamingAppData, &FOLDERID_LocalAppData, nullptr, nullptr},
    {kMacCurrentUserFolder, &FOLDERID_Profile, &FOLDERID_Profile, &FOLDERID_Profile, &FOLDERID_Profile},
    {kMacDesktopFolder, &FOLDERID_Desktop, &FOLDERID_PublicDesktop, nullptr, nullptr},
    {kMacDocumentsFolder, &FOLDERID_Documents, &FOLDERID_PublicDocuments, nullptr, nullptr},
    {kMacDownloadsFolder, &FOLDERID_LocalDownloads, &FOLDERID_PublicDownloads, nullptr, nullptr},
    {kMacPreferencesFolder, &FOLDERID_LocalAppData, &FOLDERID_ProgramData, &FOLDERID_RoamingAppData, nullptr},
};

// FindSpecialFolder into a scratch buffer of 264 units.
MacStatus FindSpecialFolderInto(uint16_t domain, uint32_t folderType, bool create, char16_t (&path)[264]) {
    if (folderType == kMacTemporaryFolder) {
        if (domain != kMacUserDomain) return kMacNoSuchVolume;
        // The call is told kMacPathCapacity while the buffer has 264 units, so that constant must
        // not grow beyond 264.
        DWORD length = GetTempPathW(kMacPathCapacity, path);
        if (length == 0) return MacErrorFromLastError();
        // A longer answer is the size the path needs, and the platform sets no error for it.
        if (length >= kMacPathCapacity) return kMacBadName;
        return NormalizeMacPath(path, 264, kNormalizeNoShortcutName);
    }
    const SpecialFolderEntry* entry = nullptr;
    for (const SpecialFolderEntry& e : kSpecialFolders)
        if (e.type == folderType) entry = &e;
    if (entry == nullptr) return kMacFolderNotFound;
    const KNOWNFOLDERID* id = domain == kMacUserDomain      ? entry->user
                              : domain == kMacLocalDomain   ? entry->local
                              : domain == kMacNetworkDomain ? entry->network
                                                            : entry->other;
    if (id == nullptr) return kMacNoSuchVolume;
    PWSTR known = nullptr;
    HRESULT result = SHGetKnownFolderPath(*id, create ? KF_FLAG_CREATE : 0, nullptr, &known);
    if (FAILED(result)) {
        // The platform asks for this pointer to be freed even when the lookup fails; freeing null
        // does nothing.
        CoTaskMemFree(known);
        return MacErrorFromHResult(result);
    }
    if (known == nullptr) return kMacFolderNotFound;
    int copied = UStrCopy(path, kMacPathCapacity, known);
    CoTaskMemFree(known);
    // Tested only after the text has been freed, so a path that does not fit leaks nothing.
    if (copied != kUStrSuccess) return kMacBadName;
    return NormalizeMacPath(path, 264, kNormalizeNoShortcutName);
}

}  // namespace

void ZuFileFaultInjector::FailNth(ZuFileOperation operation, int n, MacStatus status) {
    // The plan gets both forms: the errno value for the host's own operations, and the status,
    // which InjectedStatus returns unchanged to callers of this layer.
    plan_.FailNth(HostOperation(operation), n, ErrnoOfStatus(status), status);
}

// The limit reaches MacFileWrite as the fault's shortBytes, so the file really receives that first
// part of the data.
void ZuFileFaultInjector::StopNthWriteShort(int n, int32_t bytes) { plan_.StopNthWriteShort(n, bytes); }

int ZuFileFaultInjector::Count(ZuFileOperation operation) const { return plan_.Count(HostOperation(operation)); }

MacStatus MacFileOpen(const char16_t* path, uint8_t permission, MacFileRefNum* reference) {
    const FileFaultCall call(FileFaultOperation::kOpen);
    // The planned failure comes before the argument checks, so it is reported even for a null
    // path.
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    if (path == nullptr || reference == nullptr) return kMacBadParameter;
    char16_t resolved[kMacPathCapacity];
    if (MacStatus status = MacFileResolve(path, resolved, nullptr, nullptr); status != kMacNoError) return status;
    // Passing false allows the second attempt that shares the file with an existing writer.
    return OpenResolvedPath(resolved, permission, reference, false);
}

MacStatus MacFileOpenSoleWriter(const char16_t* path, uint8_t permission, MacFileRefNum* reference) {
    const FileFaultCall call(FileFaultOperation::kOpen);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    if (path == nullptr || reference == nullptr) return kMacBadParameter;
    char16_t resolved[kMacPathCapacity];
    if (MacStatus status = MacFileResolve(path, resolved, nullptr, nullptr); status != kMacNoError) return status;
    // kMacPermissionSharedWrite already allows other writers, so asking for it gives up the
    // sole-writer demand; any other permission fails with kMacFileBusy rather than share.
    return OpenResolvedPath(resolved, permission, reference, permission != kMacPermissionSharedWrite);
}

MacStatus MacFileClose(MacFileRefNum reference) {
    const FileFaultCall call(FileFaultOperation::kClose);
    FileSlot* slot = SlotOf(reference);
    if (slot == nullptr) return kMacBadReference;
    // The handle is copied out and the slot freed before anything can fail. Whatever status
    // follows, also a planned one, the reference is dead and the handle has been given to
    // CloseHandle; closing again gives kMacBadReference.
    HANDLE handle = slot->handle;
    *slot = FileSlot{};
    const bool closed = CloseHandle(handle);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    return closed ? kMacNoError : MacErrorFromLastError();
}

MacStatus MacFileSetPos(MacFileRefNum reference, MacPositionMode mode, int64_t offset) {
    const FileSlot* slot = SlotOf(reference);
    if (slot == nullptr) return kMacBadReference;
    // kMacEndOfFile from here still means that the handle moved, namely to the end of the file.
    return SetPosition(*slot, mode, offset);
}

MacStatus MacFileGetPos(MacFileRefNum reference, int64_t* position) {
    const FileSlot* slot = SlotOf(reference);
    if (slot == nullptr) return kMacBadReference;
    if (position == nullptr) return kMacBadParameter;
    LARGE_INTEGER zero{}, current{};
    if (!SetFilePointerEx(slot->handle, zero, &current, FILE_CURRENT)) return kMacIOError;
    *position = current.QuadPart;
    return kMacNoError;
}

MacStatus MacFileRead(MacFileRefNum reference, MacPositionMode mode, int64_t offset, int32_t count, void* buffer,
                      int32_t* countRead) {
    // Zeroed first, so the count is valid on each early return.
    if (countRead != nullptr) *countRead = 0;
    const FileFaultCall call(FileFaultOperation::kRead);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    const FileSlot* slot = SlotOf(reference);
    if (slot == nullptr) return kMacBadReference;
    if (count < 0 || (buffer == nullptr && count > 0)) return kMacBadParameter;
    // A start beyond the end stops here with kMacEndOfFile and reads nothing.
    if (MacStatus status = SetPosition(*slot, mode, offset); status != kMacNoError) return status;
    // Comes after the positioning, so a read of zero bytes still moves the position.
    if (count == 0) return kMacNoError;
    DWORD read = 0;
    BOOL ok = ReadFile(slot->handle, buffer, static_cast<DWORD>(count), &read, nullptr);
    if (countRead != nullptr) *countRead = static_cast<int32_t>(read);
    if (!ok) return MacErrorFromLastError();
    // Asking for 100 bytes with 40 left gives countRead 40 and kMacEndOfFile, and those 40 bytes
    // are usable. Asking for exactly 40 gives kMacNoError.
    return read < static_cast<DWORD>(count) ? kMacEndOfFile : kMacNoError;
}

MacStatus MacFileReadAt(MacFileRefNum reference, int64_t offset, int32_t count, void* buffer, int32_t* countRead) {
    if (countRead != nullptr) *countRead = 0;
    const FileFaultCall call(FileFaultOperation::kRead);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    const FileSlot* slot = SlotOf(reference);
    if (slot == nullptr) return kMacBadReference;
    if (count < 0 || (buffer == nullptr && count > 0)) return kMacBadParameter;
    // Refused before the conversion to unsigned below, which would turn -1 into an enormous
    // offset.
    if (offset < 0) return kMacPositionBeforeStart;
    if (count == 0) return kMacNoError;
    OVERLAPPED at{};
    // The 64-bit offset travels in two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1. The
    // handles are opened without FILE_FLAG_OVERLAPPED, so the read still finishes before the call
    // returns.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD read = 0;
    BOOL ok = ReadFile(slot->handle, buffer, static_cast<DWORD>(count), &read, &at);
    if (countRead != nullptr) *countRead = static_cast<int32_t>(read);
    // A read that starts at the end may fail with ERROR_HANDLE_EOF, which the error table maps to
    // the same kMacEndOfFile as a short read.
    if (!ok) return MacErrorFromLastError();
    return read < static_cast<DWORD>(count) ? kMacEndOfFile : kMacNoError;
}

MacStatus MacFileWrite(MacFileRefNum reference, MacPositionMode mode, int64_t offset, int32_t count, const void* bytes,
                       int32_t* countWritten) {
    if (countWritten != nullptr) *countWritten = 0;
    const FileFaultCall call(FileFaultOperation::kWrite);
    const FileFault& fault = call.Fault();
    if (fault.Fails()) return InjectedStatus(fault);
    const FileSlot* slot = SlotOf(reference);
    if (slot == nullptr) return kMacBadReference;
    if (count < 0 || (bytes == nullptr && count > 0)) return kMacBadParameter;
    // A target past the end returns kMacEndOfFile with nothing written, so this call cannot leave
    // a gap in a file. Lengthen the file with MacFileSetEOF first.
    if (MacStatus status = SetPosition(*slot, mode, offset); status != kMacNoError) return status;
    if (count == 0) return kMacNoError;
    // A planned short write hands over fewer bytes, but the check at the end compares with the
    // full count: 30 of 100 bytes gives countWritten 30 and kMacDiskFull.
    DWORD handedOver = fault.CutShort() ? std::min<DWORD>(count, fault.shortBytes) : static_cast<DWORD>(count);
    DWORD written = 0;
    BOOL ok = WriteFile(slot->handle, bytes, handedOver, &written, nullptr);
    if (countWritten != nullptr) *countWritten = static_cast<int32_t>(written);
    // Without this case ERROR_ACCESS_DENIED would read as kMacFileOpenForWriting and a sharing
    // violation as kMacPermissionRefused.
    if (!ok) return IsDenied(GetLastError()) ? kMacWritePermissionRefused : MacErrorFromLastError();
    // A write the system took only in part is a failure: the device has run full.
    return written < static_cast<DWORD>(count) ? kMacDiskFull : kMacNoError;
}

MacStatus MacFileSetEOF(MacFileRefNum reference, MacPositionMode mode, int64_t offset) {
    const FileFaultCall call(FileFaultOperation::kSetEOF);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    const FileSlot* slot = SlotOf(reference);
    if (slot == nullptr) return kMacBadReference;
    // The range test counts on kMacAtCurrent being the lowest mode and kMacFromCurrent the
    // highest.
    if (mode < kMacAtCurrent || mode > kMacFromCurrent) return kMacBadParameter;
    int64_t end = offset;
    if (mode != kMacFromStart) {
        int64_t current = 0, size = 0;
        if (!ReadPositionAndSize(slot->handle, current, size)) return kMacIOError;
        bool overflow = false;
        if (mode == kMacAtCurrent) {
            // The file is cut, or left, at the current position and the offset is ignored.
            end = current;
        } else {
            overflow = __builtin_add_overflow(mode == kMacFromEnd ? size : current, offset, &end);
        }
        if (overflow) return kMacBadParameter;
    }
    // The end is not limited to the old size: with 100 bytes and kMacFromEnd, 20 lengthens the
    // file to 120 and -20 cuts it to 80. The handle's position is left at the new end.
    if (!MovePosition(slot->handle, end) || !SetEndOfFile(slot->handle)) return MacErrorFromLastError();
    return kMacNoError;
}

MacStatus MacFileFlush(MacFileRefNum reference) {
    const FileFaultCall call(FileFaultOperation::kFlush);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    const FileSlot* slot = SlotOf(reference);
    if (slot == nullptr) return kMacBadReference;
    return FlushFileBuffers(slot->handle) ? kMacNoError : MacErrorFromLastError();
}

errno_t OpenFileDescriptor(const char16_t* path, int openFlags, int* descriptor) {
    const FileFaultCall uncounted;
    // Other openers may read but not write meanwhile, and the two mode bits matter only when the
    // flags create the file. The descriptor has no slot in the table, so it must be closed through
    // the C run-time; MacFileClose and CloseAllMacFiles do not know it.
    return _wsopen_s(descriptor, path, openFlags, _SH_DENYWR, _S_IREAD | _S_IWRITE);
}

MacStatus MacFileCreate(const char16_t* path) {
    const FileFaultCall uncounted;
    if (path == nullptr) return kMacBadParameter;
    // CREATE_NEW refuses an existing file, which comes back as kMacDuplicateName, so nothing is
    // overwritten. The empty file is closed again at once.
    HANDLE handle = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return MacErrorFromLastError();
    return CloseHandle(handle) ? kMacNoError : MacErrorFromLastError();
}

MacStatus MacFileCreateAndOpen(const char16_t* path, MacFileRefNum* reference) {
    const FileFaultCall call(FileFaultOperation::kOpen);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    if (path == nullptr || reference == nullptr) return kMacBadParameter;
    int slot = kSlotCount - 1;
    while (slot >= 0 && gSlots[slot].open) --slot;
    // Checked before the creation, so a full table leaves no new empty file behind.
    if (slot < 0) return kMacTooManyFilesOpen;
    // Creating and opening are one step, so no other program can take the new file between the
    // two. The path is used as given, without MacFileResolve.
    HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return MacErrorFromLastError();
    gSlots[slot] = FileSlot{handle, true};
    *reference = static_cast<MacFileRefNum>(kFirstReference + slot);
    return kMacNoError;
}

MacStatus MacFileDelete(const char16_t* path) {
    const FileFaultCall call(FileFaultOperation::kDelete);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    if (path == nullptr) return kMacBadParameter;
    // No shortcut is resolved here: the item deleted is the one the path names.
    if (DeleteFileW(path)) return kMacNoError;
    DWORD error = GetLastError();
    // A refused or locked delete reads as a busy file, whatever the general table says for these
    // codes.
    return IsDenied(error) || error == ERROR_LOCK_VIOLATION ? kMacFileBusy : MacErrorFromLastError();
}

MacStatus MacFileMove(const char16_t* existingPath, const char16_t* newPath) {
    const FileFaultCall call(FileFaultOperation::kRename);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    if (existingPath == nullptr || newPath == nullptr) return kMacBadParameter;
    // The flags let the move replace an existing target, copy when the target is on another
    // volume, and return only once the change is on disk.
    if (MoveFileExW(existingPath, newPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return kMacNoError;
    DWORD error = GetLastError();
    // Uses the move column of the table, so a full disk gives kMoveNoSpace, 28, instead of
    // kMacDiskFull. Callers must not compare the result with the ordinary statuses alone.
    return error == ERROR_SUCCESS ? kMacIOError : MoveErrorFromWin32(error);
}

MacStatus MacFileReplace(const char16_t* existingPath, const char16_t* targetPath) {
    const FileFaultCall call(FileFaultOperation::kRename);
    if (call.Fault().Fails()) return InjectedStatus(call.Fault());
    if (existingPath == nullptr || targetPath == nullptr) return kMacBadParameter;
    // ReplaceFileW needs an existing target, so a missing one is handled by a plain move. That
    // move has no replace flag: should a target appear in between, it fails instead of overwriting
    // it.
    const BOOL done =
        GetFileAttributesW(targetPath) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND
            ? MoveFileExW(existingPath, targetPath, MOVEFILE_WRITE_THROUGH)
            : ReplaceFileW(targetPath, existingPath, nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr);
    if (done) return kMacNoError;
    const DWORD error = GetLastError();
    // In the general table a sharing violation would read as kMacPermissionRefused, and the second
    // code has no entry and would end as kMacIOError.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED) return kMacFileBusy;
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) return kMacIOError;
    return MacErrorFromLastError();
}

MacStatus MacFileGetDates(const char16_t* path, uint64_t* creationTime, uint64_t* modificationTime) {
    char16_t resolved[kMacPathCapacity];
    if (MacStatus status = MacFileResolve(path, resolved, nullptr, nullptr); status != kMacNoError) return status;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(resolved, GetFileExInfoStandard, &data)) return MacErrorFromLastError();
    // Either result may be null when the caller wants just one date.
    if (creationTime != nullptr) *creationTime = FileTimeTicks(data.ftCreationTime);
    if (modificationTime != nullptr) *modificationTime = FileTimeTicks(data.ftLastWriteTime);
    return kMacNoError;
}

MacStatus MacFileGetIdentity(const char16_t* path, MacFileIdentity* identity) {
    if (identity == nullptr) return kMacBadParameter;
    char16_t resolved[kMacPathCapacity];
    if (MacStatus status = MacFileResolve(path, resolved, nullptr, nullptr); status != kMacNoError) return status;
    WinFileIdentity found;
    if (!GetFileIdentityW(resolved, &found)) return MacErrorFromLastError();
    *identity = MacFileIdentity{found.device, found.index, found.size, found.lastWriteSeconds, found.lastWriteNanoseconds};
    return kMacNoError;
}

MacStatus MacFileSetDates(const char16_t* path, const uint64_t* creationTime, const uint64_t* modificationTime) {
    const FileFaultCall uncounted;
    char16_t resolved[kMacPathCapacity];
    if (MacStatus status = MacFileResolve(path, resolved, nullptr, nullptr); status != kMacNoError) return status;
    // Comes after the path is resolved, so a path that does not resolve still fails when there is
    // no date to set.
    if (creationTime == nullptr && modificationTime == nullptr) return kMacNoError;
    // Asks only for the right to change attributes and shares everything, so a file that is open
    // elsewhere can still be dated. FILE_FLAG_BACKUP_SEMANTICS is what lets the call open a
    // folder.
    HANDLE handle = CreateFileW(resolved, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return MacErrorFromLastError();
    // The 0 is only a filler: for a missing date SetFileTime gets a null pointer below and leaves
    // that date alone.
    FILETIME creation = FileTimeFromTicks(creationTime != nullptr ? *creationTime : 0);
    FILETIME modification = FileTimeFromTicks(modificationTime != nullptr ? *modificationTime : 0);
    BOOL ok = SetFileTime(handle, creationTime != nullptr ? &creation : nullptr, nullptr,
                          modificationTime != nullptr ? &modification : nullptr);
    // Read before CloseHandle, which could replace the last error.
    MacStatus status = ok ? kMacNoError : MacErrorFromLastError();
    CloseHandle(handle);
    return status;
}

MacStatus MacCreateTempFileName(char16_t* path, const char* prefix) {
    const FileFaultCall uncounted;
    if (path == nullptr) return kMacBadParameter;
    char16_t folder[kMacPathCapacity];
    DWORD length = GetTempPathW(kMacPathCapacity, folder);
    if (length == 0) return MacErrorFromLastError();
    if (length >= kMacPathCapacity) return kMacBadName;
    // Zero-filled, so a null prefix becomes an empty one.
    char16_t prefixUnits[kMacPathCapacity] = {};
    if (prefix != nullptr && UStrCopyWindows1252(prefixUnits, kMacPathCapacity, prefix) != kUStrSuccess)
        return kMacBadName;
    // With 0 as the number the platform picks a free name and also creates the empty file, so the
    // caller owns a real file and has to delete it. Only the first three units of the prefix are
    // used.
    if (GetTempFileNameW(folder, prefixUnits, 0, path) == 0) return MacErrorFromLastError();
    return kMacNoError;
}

MacStatus FindSpecialFolder(uint16_t domain, uint32_t folderType, bool create, char16_t* path) {
    if (path == nullptr) return kMacBadParameter;
    // The search works in this scratch buffer, so the caller's path is not written when the search
    // fails.
    char16_t scratch[264] = {};
    if (MacStatus status = FindSpecialFolderInto(domain, folderType, create, scratch); status != kMacNoError)
        return status;
    return UStrCopy(path, kMacPathCapacity, scratch) == kUStrSuccess ? kMacNoError : kMacBadName;
}

bool PathExists(const char16_t* path) { return path != nullptr && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const char16_t* path) {
    if (path == nullptr) return false;
    DWORD attributes = GetFileAttributesW(path);
    // The invalid value has all bits set, the folder bit included, so without the first test a
    // missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Looks at the text alone; the disk is not asked.
bool IsPathSet(const char16_t* path) { return path != nullptr && path[0] != 0; }

uint32_t GetFileTypeOfPath(std::u16string_view path) {
    if (path.empty()) return 0;
    // The registry first finds the type entry for the file and then gives that entry's current
    // type.
    return FileTypeRegistry::GetCurrentFileType(FileTypeRegistry::GetFileTypeInfoIDForFile(IDFile(path)));
}

std::size_t MacOpenFileCount() {
    return static_cast<std::size_t>(std::count_if(std::begin(gSlots), std::end(gSlots), [](const FileSlot& s) { return s.open; }));
}

// Leaves each slot free and all earlier references dead. Results of CloseHandle are dropped and no
// planned fault is asked for, so a caller that must know about a failed close uses MacFileClose.
void CloseAllMacFiles() {
    for (FileSlot& slot : gSlots) {
        if (slot.open) CloseHandle(slot.handle);
        slot = FileSlot{};
    }
}
