// The Win32 file API over POSIX, with read-only files, share modes and creation times
// emulated: share modes among the process's own opens in its table of handles, and between
// processes with open-file-description locks.
#include "host/win/win_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "host/core/file_faults.h"
#include "host/core/out_of_memory.h"
#include "host/core/pm_string.h"
#include "host/win/win_errors.h"
#include "host/win/win_paths.h"

namespace {

// Carries out Win32 and C runtime file calls with POSIX system calls. Names are first turned into
// POSIX paths; opens then go through OpenLocked, which checks share modes, takes locks and yields
// a descriptor that is recorded as a handle or as a plain descriptor. Later calls look that record
// up under one process-wide mutex before using the descriptor. Deletes, moves, replaces and copies
// check the same records and hold a lock claim on the files until they finish. Win32-style calls
// report failure through the last-error slot, C runtime ones through errno or a returned errno
// value.
constexpr char kCreationTimeAttribute[] = "user.creation_time";
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600;
// A tick is 100 nanoseconds, the unit of FILETIME, so a second has ten million.
constexpr int64_t kTicksPerSecond = 10000000;

constexpr DWORD kGenericAll = 0x10000000;
// These masks are tested for any common bit, so one matching right is enough. FILE_APPEND_DATA
// alone therefore counts as write access, and kGenericAll counts for reading, writing and setting
// attributes.
constexpr DWORD kReadAccess = GENERIC_READ | FILE_READ_DATA | kGenericAll;
constexpr DWORD kWriteAccess = GENERIC_WRITE | FILE_WRITE_DATA | FILE_APPEND_DATA | kGenericAll;
constexpr DWORD kWriteAttributesAccess = GENERIC_WRITE | FILE_WRITE_ATTRIBUTES | kGenericAll;

// Shifts the epoch first and then scales. One second and 500 ns after 1970 becomes 11644473601 *
// 10000000 + 5 = 116444736010000005 ticks. A time before 1601 has no tick value and gives 0, and
// nanoseconds below a full 100 are dropped.
uint64_t TicksFromTimespec(const timespec& t) {
    int64_t seconds = static_cast<int64_t>(t.tv_sec) + kEpochDifference;
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * kTicksPerSecond + static_cast<uint64_t>(t.tv_nsec) / 100;
}

// The reverse of TicksFromTimespec: 116444736010000005 ticks split into 11644473601 seconds and 5
// ticks, which gives tv_sec 1 and tv_nsec 500. The quotient is made signed before the subtraction,
// because times before 1970 must come out negative.
timespec TimespecFromTicks(uint64_t ticks) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) - kEpochDifference);
    t.tv_nsec = static_cast<long>((ticks % kTicksPerSecond) * 100);
    return t;
}

// The ticks are stored as decimal text in an extended attribute, the form ReadCreationTicks
// parses. The result is false on a file system without user attributes; callers that create files
// ignore that, since reading has fallbacks.
bool WriteCreationTicks(int fd, uint64_t ticks) {
    std::string text = std::to_string(ticks);
    return fsetxattr(fd, kCreationTimeAttribute, text.data(), text.size(), 0) == 0;
}

bool WriteCreationTicks(const std::string& path, uint64_t ticks) {
    std::string text = std::to_string(ticks);
    return setxattr(path.c_str(), kCreationTimeAttribute, text.data(), text.size(), 0) == 0;
}

// Tries three sources in order: the stored attribute, the birth time the file system keeps, and
// finally the modification time from st. An attribute that is missing, unparsable or 0 counts as
// absent.
uint64_t ReadCreationTicks(const std::string& path, const struct stat& st) {
    // A 64-bit number has at most 20 decimal digits, so 32 bytes hold any value WriteCreationTicks
    // stores. The attribute carries no terminator, which is why parsing is bounded by n.
    char text[32];
    ssize_t n = getxattr(path.c_str(), kCreationTimeAttribute, text, sizeof text);
    uint64_t ticks = 0;
    if (n > 0 && std::from_chars(text, text + n, ticks).ec == std::errc() && ticks != 0) return ticks;
    struct statx sx {};
    // statx may succeed without supplying a birth time; only the mask tells whether stx_btime was
    // filled in.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0)
        return TicksFromTimespec(timespec{static_cast<time_t>(sx.stx_btime.tv_sec), sx.stx_btime.tv_nsec});
    return TicksFromTimespec(st.st_mtim);
}

// A file is read-only when nobody has a write bit: mode 0444 is, mode 0464 is not. Folders and
// other non-regular items never are, whatever their mode.
bool IsReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

// ENOENT is "path not found" when the folder the item should be in is missing too.
DWORD ErrorForPath(int err, const std::string& posix) {
    if (err == ENOENT) {
        // The search starts before the last character so that a trailing slash is not taken for
        // the separator: in "/a/b/" it starts at index 3, finds the slash at index 2 and gives the
        // parent "/a". For "/x" the slash is at 0 and the parent is "/".
        std::size_t slash = posix.find_last_of('/', posix.size() > 1 ? posix.size() - 2 : 0);
        std::string parent = slash == 0 || slash == std::string::npos ? "/" : posix.substr(0, slash);
        struct stat st {};
        // This stat overwrites errno, which does no harm because the error being translated came
        // in as err.
        if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    }
    return Win32ErrorFromErrno(err);
}

// The POSIX path of a Windows path given to a file operation.
DWORD ResolveForFileOp(LPCWSTR fileName, std::string& posix) {
    if (fileName == nullptr) return ERROR_INVALID_PARAMETER;
    std::u16string full;
    DWORD error = FullWinPath(fileName, full);
    if (error != ERROR_SUCCESS) return error;
    // The limit counts the terminator, so with MAX_PATH at 260 the longest full path accepted has
    // 259 units. The test is on the full path, so a short relative name can fail it too.
    if (full.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    return WinPathToPosix(full, posix);
}

// What a path names: stat through links; a link whose target is missing reads as a file.
struct Item {
    struct stat st {};
    bool danglingLink = false;
};

DWORD StatItem(const std::string& posix, Item& item) {
    if (stat(posix.c_str(), &item.st) == 0) return ERROR_SUCCESS;
    // Saved because the lstat below may overwrite errno, and the first failure is the one
    // reported.
    int err = errno;
    if (err == ENOENT && lstat(posix.c_str(), &item.st) == 0 && S_ISLNK(item.st.st_mode)) {
        item.danglingLink = true;
        return ERROR_SUCCESS;
    }
    return ErrorForPath(err, posix);
}

// Gives exactly one attribute: directory, read-only or normal. A dangling link is neither a folder
// nor a regular file, so it comes out as normal.
DWORD AttributesOf(const Item& item) {
    if (S_ISDIR(item.st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return IsReadOnly(item.st) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

void FillAttributeData(const std::string& posix, const Item& item, WIN32_FILE_ATTRIBUTE_DATA& data) {
    data.dwFileAttributes = AttributesOf(item);
    // A dangling link takes its own modification time here, because ReadCreationTicks works by
    // path and would follow the link to a target that is not there.
    data.ftCreationTime = FileTimeFromTicks(item.danglingLink ? TicksFromTimespec(item.st.st_mtim)
                                                              : ReadCreationTicks(posix, item.st));
    data.ftLastAccessTime = FileTimeFromTicks(TicksFromTimespec(item.st.st_atim));
    data.ftLastWriteTime = FileTimeFromTicks(TicksFromTimespec(item.st.st_mtim));
    // Only regular files report a size. It is split into two 32-bit halves: 5368709120 bytes
    // become high 1 and low 1073741824.
    uint64_t size = S_ISREG(item.st.st_mode) ? static_cast<uint64_t>(item.st.st_size) : 0;
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
}

// Device and inode together identify a file whatever path led to it, so two hard links, or a link
// and its target, meet in the same share-mode check.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// Data access of one open, for the share-mode check; attribute-only opens take no part.
struct ShareEntry {
    // Entries are built by position in several places (id, read, write, del, share), so these
    // fields must keep their order.
    FileId id;
    bool read = false;
    bool write = false;
    bool del = false;
    DWORD share = 0;
    // A descriptor of its own that holds the open's locks between processes, when the open's
    // descriptor cannot (a write-only one); -1 for none.
    int lockFd = -1;

    // An open without data or delete access neither conflicts with others nor takes locks, so it
    // is admitted whatever share modes are in force.
    bool TakesPart() const { return read || write || del; }
};

// Share modes between processes. Each open that takes part holds shared open-file-description
// locks on bytes far past the end of any file (locks are advisory: reads and writes never
// meet them): one byte for each access it has (read, write, delete) and one for each access
// it does not share. Shared locks never exclude each other, so holding them refuses nobody;
// an open is refused when another open file description holds the "does not share" byte of an
// access it wants, or the "has" byte of an access it does not share. The open takes its
// locks first and looks for such locks afterwards, so of two opens that race, at least the
// later one sees the other (both may be refused, never both admitted). Locks go with the
// description when its last descriptor is closed, also when a process ends.
constexpr off_t kShareLockBase = std::numeric_limits<off_t>::max() - 64;
// The order matters: "has" bytes are 0 to 2 and "denies" bytes 3 to 5, each in the order read,
// write, delete. Loops add an index to kHasRead or kDeniesRead, and BitsOf fills its arrays in the
// same order.
enum ShareLockByte : off_t { kHasRead, kHasWrite, kHasDelete, kDeniesRead, kDeniesWrite, kDeniesDelete };

struct ShareBits {
    bool has[3];
    bool denies[3];
};

// An open that reads and shares only reading gives has {1,0,0} and denies {0,1,1}, so it locks
// bytes 0, 4 and 5. A later writer finds byte 4 locked and is refused.
ShareBits BitsOf(const ShareEntry& e) {
    return ShareBits{{e.read, e.write, e.del},
                     {(e.share & FILE_SHARE_READ) == 0, (e.share & FILE_SHARE_WRITE) == 0,
                      (e.share & FILE_SHARE_DELETE) == 0}};
}

// Whether an open file description other than the descriptor's holds a lock on the byte.
bool LockedElsewhere(int fd, off_t byte) {
    // Zeroing the struct also sets l_pid to 0, which the open-file-description commands require.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareLockBase + byte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Whether an open file description other than the descriptor's holds a lock that an open
// with these bits conflicts with.
bool ConflictsElsewhere(int fd, const ShareBits& bits) {
    for (int i = 0; i < 3; ++i)
        if ((bits.has[i] && LockedElsewhere(fd, kDeniesRead + i)) || (bits.denies[i] && LockedElsewhere(fd, kHasRead + i)))
            return true;
    return false;
}

// Takes the open's locks on the descriptor (which must be open for reading) and looks for
// opens of other processes it conflicts with: ERROR_SUCCESS or ERROR_SHARING_VIOLATION. A file
// system without such locks leaves the share modes to each process.
DWORD TakeShareLocks(int fd, const ShareEntry& e) {
    // Locks taken before a refusal are not undone here. They stay on the descriptor until the
    // caller closes it, so each caller has to close it when the answer is a violation.
    const ShareBits bits = BitsOf(e);
    for (int i = 0; i < 3; ++i) {
        // The list holds at most one "has" and one "denies" byte for this access; -1 marks a lock
        // that is not needed and is skipped.
        for (off_t byte : {bits.has[i] ? kHasRead + i : -1, bits.denies[i] ? kDeniesRead + i : -1}) {
            if (byte < 0) continue;
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = kShareLockBase + byte;
            lock.l_len = 1;
            // A shared lock can be refused only by a write lock on that byte, which this code
            // never takes. Other errors mean locks are not available, and the open is let through.
            if (fcntl(fd, F_OFD_SETLK, &lock) != 0)
                return errno == EAGAIN || errno == EACCES ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
        }
    }
    // Must come after all locks are set: two racing opens could each look before either had
    // locked, and both would be admitted.
    return ConflictsElsewhere(fd, bits) ? ERROR_SHARING_VIOLATION : ERROR_SUCCESS;
}

// What a delete, move, replace or copy claims of a file against other processes, held until
// the operation is done. Like an open, the claim takes its locks first and looks for other
// processes' conflicting opens afterwards: a claim that only looked would let an open that
// comes between the look and the unlink or rename be admitted to a file that is then taken
// away (a reader left with an old snapshot, a writer with an unlinked index). The file is
// claimed through a descriptor of its own; one that cannot be read is not claimed.
class ShareClaim {
public:
    ShareClaim() = default;
    // Closing the descriptor drops the locks, so the claim lasts as long as the object. Callers
    // keep it as a local until their unlink or rename has run.
    ~ShareClaim() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice.
    ShareClaim(const ShareClaim&) = delete;
    ShareClaim& operator=(const ShareClaim&) = delete;

    // False when another process holds the regular file open in a way the wanted access
    // conflicts with.
    bool Take(const std::string& posix, const struct stat& st, const ShareEntry& wanted) {
        // Share modes are kept for regular files only; folders, links and the like are granted
        // without a lock.
        if (!S_ISREG(st.st_mode)) return true;
        // Followed when a link: the file claimed is the one whose identity st gives.
        const int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return true;
        struct stat seen {};
        // The path is opened after the caller's stat, so it may name another file by now. The
        // identity is compared on the descriptor, and a file other than the one described by st is
        // not claimed.
        if (fstat(fd, &seen) != 0 || seen.st_dev != st.st_dev || seen.st_ino != st.st_ino) {
            close(fd);
            return true;
        }
        // A second Take replaces the first claim, whose locks go with its descriptor.
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
        // On a conflict the descriptor stays in fd_ and is closed by the destructor.
        return TakeShareLocks(fd_, wanted) == ERROR_SUCCESS;
    }

private:
    int fd_ = -1;
};

// Closes an open's descriptor and the one that holds its locks, if it has one of its own.
int CloseOpen(int fd, const ShareEntry& e) {
    if (e.lockFd >= 0) close(e.lockFd);
    return close(fd);
}

// The in-process counterpart of ConflictsElsewhere, again in both directions. An open that reads
// and shares only reading conflicts with a wanted write even if the newcomer shares everything. It
// still applies where the file system offers no locks.
bool Conflicts(const ShareEntry& open, const ShareEntry& wanted) {
    if (!open.TakesPart() || !wanted.TakesPart() || !(open.id == wanted.id)) return false;
    return (wanted.read && !(open.share & FILE_SHARE_READ)) || (wanted.write && !(open.share & FILE_SHARE_WRITE)) ||
           (wanted.del && !(open.share & FILE_SHARE_DELETE)) || (open.read && !(wanted.share & FILE_SHARE_READ)) ||
           (open.write && !(wanted.share & FILE_SHARE_WRITE)) || (open.del && !(wanted.share & FILE_SHARE_DELETE));
}

// One listed name in both forms: the POSIX path to stat when the entry is handed out, and the
// UTF-16 name to show and sort by.
struct FindEntry {
    std::string posix;
    std::u16string name;
};

// The record behind a HANDLE, whose value is the address of this object. The kind decides which
// fields are in use, and lookups demand the right kind, so a listing cannot be passed to a file
// call or the other way round.
struct WinHandle {
    enum class Kind { kFile, kFind } kind = Kind::kFile;
    // Files.
    int fd = -1;
    // Access as asked for at the open. Reads, writes, flushes and time changes are checked against
    // it before the system is called.
    DWORD access = 0;
    ShareEntry share;
    // Where a positioned read left the file pointer (-1: the descriptor's offset is the
    // pointer). ReadFile with an offset moves the pointer past the bytes read; the stand-in
    // moves the descriptor only when the pointer is next used, so that such a read is one
    // call of the system.
    off_t pointer = -1;
    // Listings.
    std::vector<FindEntry> entries;
    // Index of the next entry to try. Entries before it have been handed out or skipped because
    // they were gone.
    std::size_t next = 0;
};

// The tables of open handles and descriptors. Both are read and changed only with the mutex held;
// handles owns its records, which are deleted after being taken out of the set.
struct FileState {
    std::mutex mutex;
    std::set<WinHandle*> handles;
    std::map<int, ShareEntry> descriptors;  // of _wsopen_s
};

FileState& State() {
    static FileState state;
    return state;
}

// Moves the descriptor to where a positioned read left the pointer, before the pointer is used.
// The caller holds the lock.
bool SettlePointer(WinHandle& h) {
    if (h.pointer < 0) return true;
    const off_t at = h.pointer;
    // Reset first, so that the position is applied once and later moves of the descriptor are not
    // overridden by it.
    h.pointer = -1;
    return lseek(h.fd, at, SEEK_SET) >= 0;
}

// The caller holds the lock.
bool SharingViolation(const FileState& s, const ShareEntry& wanted) {
    for (const WinHandle* h : s.handles)
        if (h->kind == WinHandle::Kind::kFile && Conflicts(h->share, wanted)) return true;
    for (const auto& [fd, entry] : s.descriptors)
        if (Conflicts(entry, wanted)) return true;
    return false;
}

// An open of this process or of another one does not share delete; the claim holds the
// delete access until the caller is done.
bool DeleteRefused(const FileState& s, const std::string& posix, const struct stat& st, ShareClaim& claim) {
    // The claim shares everything, so it conflicts only with opens that do not share delete; an
    // open that reads with FILE_SHARE_DELETE lets the file go.
    ShareEntry wanted{FileId{st.st_dev, st.st_ino}, false, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
    // The lock claim is taken only when this process's own opens allow it. Anything but a regular
    // file, such as a link seen through lstat, is never refused.
    return S_ISREG(st.st_mode) && (SharingViolation(s, wanted) || !claim.Take(posix, st, wanted));
}

// The handle is looked up by address before anything is read through it, so a closed, null or
// invalid handle value gives nullptr without being dereferenced. The caller holds the lock, and
// the record stays valid only while it does.
WinHandle* FileHandle(FileState& s, HANDLE handle, WinHandle::Kind kind) {
    auto* h = static_cast<WinHandle*>(handle);
    if (s.handles.count(h) == 0 || h->kind != kind) return nullptr;
    return h;
}

// Sets the last error and returns FALSE, so that a failing call can do both in one return
// statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// An open in terms both front ends share: CreateFileW copies its arguments in, _wsopen_s
// translates its C runtime flags. append is set only by _wsopen_s, folderAllowed only by
// CreateFileW.
struct OpenRequest {
    std::string posix;
    DWORD access = 0;
    DWORD share = 0;
    DWORD disposition = OPEN_EXISTING;
    bool folderAllowed = false;
    bool createReadOnly = false;
    bool append = false;
};

// What an open hands back. On success the caller owns fd, and the lock descriptor in share, and
// must record them or pass both to CloseOpen.
struct OpenResult {
    int fd = -1;
    ShareEntry share;
    // Whether the name was taken before the open. It decides if the file is emptied, and if
    // CreateFileW reports ERROR_ALREADY_EXISTS.
    bool existed = false;
};

// A free name for a new file in the folder of posix, hidden and unlike any name a user gives:
// the new file is made under it, and linked to its own name once it holds its share locks.
std::string NewFileStandIn(const std::string& posix) {
    const std::size_t slash = posix.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : posix.substr(0, slash + 1);
    uint64_t random = 0;
    // Without random bytes the time and process id make the number. The name need not be
    // unpredictable to work, because the file is made with O_EXCL and a clash shows as an error.
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        random = static_cast<uint64_t>(std::time(nullptr)) ^ (static_cast<uint64_t>(getpid()) << 32);
    char name[48];
    std::snprintf(name, sizeof name, ".new-%d-%016llx", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(random));
    return folder + name;
}

// Opens or creates a file as CreateFileW and _wsopen_s do; the caller holds the lock.
DWORD OpenLocked(FileState& s, const OpenRequest& r, OpenResult& out, int attempts = 3) {
    bool wantsRead = (r.access & kReadAccess) != 0;
    bool wantsWrite = (r.access & kWriteAccess) != 0;
    bool truncates = r.disposition == CREATE_ALWAYS || r.disposition == TRUNCATE_EXISTING;
    // Emptying an existing file needs write access, so this combination is refused before the file
    // is looked at.
    if (r.disposition == TRUNCATE_EXISTING && !wantsWrite) return ERROR_INVALID_PARAMETER;

    // An open with neither data access, for attributes only, still needs a descriptor and gets a
    // read-only one.
    int flags = O_CLOEXEC | (wantsWrite ? (wantsRead ? O_RDWR : O_WRONLY) : O_RDONLY);
    if (r.append) flags |= O_APPEND;
    std::string standIn;
    Item item;
    DWORD statError = StatItem(r.posix, item);
    out.existed = statError == ERROR_SUCCESS;
    if (out.existed) {
        if (r.disposition == CREATE_NEW) return ERROR_FILE_EXISTS;
        if (S_ISDIR(item.st.st_mode)) {
            // A folder opens only when the caller asked for it with the backup flag, and it cannot
            // be emptied.
            if (!r.folderAllowed || truncates) return ERROR_ACCESS_DENIED;
            // Replaces the flags built above, because the system refuses to open a folder for
            // writing. O_DIRECTORY makes the open fail if the folder has become something else.
            flags = O_CLOEXEC | O_RDONLY | O_DIRECTORY;
        } else if (item.danglingLink) {
            // The target is missing; nothing is written through the link.
            return r.disposition == OPEN_EXISTING || r.disposition == TRUNCATE_EXISTING ? ERROR_FILE_NOT_FOUND
                                                                                        : ERROR_ACCESS_DENIED;
        } else if (IsReadOnly(item.st) && (wantsWrite || truncates)) {
            return ERROR_ACCESS_DENIED;
        }
        // Checked before the open, so an open that this process's own handles forbid has no effect
        // on the file.
        ShareEntry wanted{FileId{item.st.st_dev, item.st.st_ino}, wantsRead, wantsWrite, (r.access & DELETE) != 0,
                          r.share};
        if (SharingViolation(s, wanted)) return ERROR_SHARING_VIOLATION;
        // Emptied only once other processes' share modes allow the open (below).
        out.fd = open(r.posix.c_str(), flags);
        if (out.fd < 0) return ErrorForPath(errno, r.posix);
    } else {
        // Only a missing file in an existing folder may be created; a missing folder arrives as
        // ERROR_PATH_NOT_FOUND and is returned as it is.
        if (statError != ERROR_FILE_NOT_FOUND || r.disposition == OPEN_EXISTING || r.disposition == TRUNCATE_EXISTING)
            return statError;
        // A new file is open under its share mode before any other process can see it, as
        // CreateFileW makes it: made under a name of its own, locked, then linked to its name.
        // Made under its name at once, another process could open it in between (and find it
        // empty, or refuse this open afterwards and leave it behind).
        standIn = NewFileStandIn(r.posix);
        out.fd = open(standIn.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (out.fd < 0) {
            // A folder that takes no such name gets the file under its own at once.
            standIn.clear();
            out.fd = open(r.posix.c_str(), flags | O_CREAT | O_EXCL, 0666);
        }
        if (out.fd < 0) return ErrorForPath(errno, r.posix);
        // The result is ignored: where the attribute cannot be stored, the creation time is read
        // from the birth or modification time instead.
        WriteCreationTicks(out.fd, CurrentFileTimeTicks());
    }
    struct stat st {};
    // The identity is taken from the descriptor, as the file opened may differ from the one
    // StatItem saw a moment before.
    if (fstat(out.fd, &st) != 0) {
        int err = errno;
        close(out.fd);
        if (!standIn.empty()) unlink(standIn.c_str());
        return Win32ErrorFromErrno(err);
    }
    out.share = ShareEntry{FileId{st.st_dev, st.st_ino}, wantsRead, wantsWrite, (r.access & DELETE) != 0, r.share};
    if (S_ISREG(st.st_mode) && out.share.TakesPart()) {
        // A write-only descriptor cannot hold shared locks: a read-only one of its own does,
        // where the file may be read.
        int lockFd = out.fd;
        // The system grants a shared lock only on a descriptor open for reading, so O_WRONLY needs
        // a second one.
        if ((flags & O_ACCMODE) == O_WRONLY) {
            lockFd = open((standIn.empty() ? r.posix : standIn).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            struct stat seen {};
            // The second open goes by name and could reach another file. Locks there would guard
            // the wrong one, so it is dropped unless device and inode agree.
            if (lockFd >= 0 && (fstat(lockFd, &seen) != 0 || seen.st_dev != st.st_dev || seen.st_ino != st.st_ino)) {
                close(lockFd);
                lockFd = -1;
            }
            // Recorded before any later failure, so that CloseOpen closes this descriptor along
            // with the main one. It is -1 when the file cannot be read, and the open then goes on
            // without locks.
            out.share.lockFd = lockFd;
        }
        if (lockFd >= 0 && TakeShareLocks(lockFd, out.share) != ERROR_SUCCESS) {
            CloseOpen(out.fd, out.share);
            out.fd = -1;
            if (!standIn.empty()) unlink(standIn.c_str());
            return ERROR_SHARING_VIOLATION;
        }
        // A file replaced or deleted by another process between the open and the locks is not
        // the one the name gives any more; the open goes to the file there now, as it would
        // have, had it come a moment later.
        struct stat now {};
        if (lockFd >= 0 && standIn.empty() &&
            (stat(r.posix.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
            CloseOpen(out.fd, out.share);
            // Resets every field, existed included, because the next round decides them afresh.
            out = OpenResult{};
            if (attempts <= 1) return ERROR_SHARING_VIOLATION;
            return OpenLocked(s, r, out, attempts - 1);
        }
    }
    if (!standIn.empty()) {
        // Moved to its name only while that name is free; a file system that cannot tell
        // gets a second link instead, and the stand-in's name goes.
        int linked = renameat2(AT_FDCWD, standIn.c_str(), AT_FDCWD, r.posix.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
        if (linked == EINVAL || linked == ENOSYS) {
            linked = link(standIn.c_str(), r.posix.c_str()) == 0 ? 0 : errno;
            unlink(standIn.c_str());
        } else if (linked != 0) {
            unlink(standIn.c_str());
        }
        if (linked == EEXIST) {
            // Another process made the file first: opened as it is now, where that may be.
            CloseOpen(out.fd, out.share);
            out = OpenResult{};
            // CREATE_NEW must fail once someone else has made the file. OPEN_ALWAYS and
            // CREATE_ALWAYS go round again and now find an existing file.
            if (r.disposition == CREATE_NEW || attempts <= 1) return ERROR_FILE_EXISTS;
            return OpenLocked(s, r, out, attempts - 1);
        }
        if (linked != 0) {
            CloseOpen(out.fd, out.share);
            out = OpenResult{};
            return ErrorForPath(linked, r.posix);
        }
    }
    // Emptying is the last step that can fail. With O_TRUNC in the open, a file of 500 bytes would
    // be lost even if another process's share mode then refused the open; here it keeps its bytes.
    if (out.existed && truncates && ftruncate(out.fd, 0) != 0) {
        int err = errno;
        CloseOpen(out.fd, out.share);
        out.fd = -1;
        return Win32ErrorFromErrno(err);
    }
    // Changed after the open because permissions are checked only then: the descriptor stays
    // writable while the file becomes read-only. With mode 0644 the file ends as 0444.
    if (!out.existed && r.createReadOnly) fchmod(out.fd, st.st_mode & ~0222);
    return ERROR_SUCCESS;
}

// Windows wildcard match of one name: * any run, ? one unit.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
    // n and p walk the name and the pattern; starP and starN remember the last * and where its run
    // began. On a mismatch that * takes one unit more. For "aab" and "*ab", the first try fails at
    // the second a, the run grows to "a", and the rest matches. Going back to the last * only is
    // enough, so no recursion is needed.
    std::size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            // Matching resumes just behind the *, with the start in the name moved one unit on.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    // The name is used up here; what is left of the pattern may be only stars, which match
    // nothing.
    return p == pattern.size();
}

// A name whose bytes are not valid UTF-8 would not survive the conversion there and back, so the
// round trip filters it out. Such names and those Windows forbids are left out of listings. wide
// is set even when the answer is false.
bool IsValidWindowsName(const std::string& name, std::u16string& wide) {
    wide = host_text::Utf8ToUtf16(name);
    return host_text::Utf16ToUtf8(wide) == name && CheckWindowsName(wide) == ERROR_SUCCESS;
}

void FillFindData(const FindEntry& entry, const Item& item, WIN32_FIND_DATAW& data) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    FillAttributeData(entry.posix, item, info);
    // Clearing the whole struct also supplies the terminator, since the name is copied below
    // without one.
    data = WIN32_FIND_DATAW{};
    data.dwFileAttributes = info.dwFileAttributes;
    data.ftCreationTime = info.ftCreationTime;
    data.ftLastAccessTime = info.ftLastAccessTime;
    data.ftLastWriteTime = info.ftLastWriteTime;
    data.nFileSizeHigh = info.nFileSizeHigh;
    data.nFileSizeLow = info.nFileSizeLow;
    std::copy(entry.name.begin(), entry.name.end(), data.cFileName);
}

// Hands out the next entry that still exists; false at the end.
bool NextFindEntry(WinHandle& h, WIN32_FIND_DATAW& data) {
    while (h.next < h.entries.size()) {
        // The index moves on before the entry is examined, so an entry that has vanished is
        // skipped once and not tried again.
        const FindEntry& entry = h.entries[h.next++];
        Item item;
        if (StatItem(entry.posix, item) == ERROR_SUCCESS) {
            FillFindData(entry, item, data);
            return true;
        }
    }
    return false;
}

// "/a/b" gives "/a", while "/a" and a name without a slash give "/".
std::string ParentOf(const std::string& posix) {
    std::size_t slash = posix.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : posix.substr(0, slash);
}

// Makes a rename in the folder durable, which syncing the file alone does not do. It is best
// effort: a folder that cannot be opened or synced is passed over silently.
void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Repeats until all bytes are out, since one write may take fewer than asked. On failure, written
// still tells how many bytes went out, and callers report that number. err is left alone on
// success, which CopyBeside relies on.
bool WriteAll(int fd, const char* data, std::size_t size, std::size_t& written, int& err) {
    written = 0;
    while (written < size) {
        ssize_t n = write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is reported as a full device; trying
            // again could loop forever.
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Copies a regular file into a new file beside the target and renames it over the target, so
// the target is either whole or as it was. A move keeps the file's mode; a copy makes a new
// file under the process's umask, read-only when the source is. At most byteLimit bytes are
// copied (a negative limit copies all); a copy cut there fails as a full device would.
DWORD CopyBeside(const std::string& from, const std::string& to, const struct stat& st, uint64_t creationTicks,
                 bool keepMode, int64_t byteLimit) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return ErrorForPath(errno, from);
    std::string temp;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        uint32_t r = 0;
        if (getrandom(&r, sizeof r, 0) != sizeof r) r = static_cast<uint32_t>(std::rand());
        // The temporary file lies in the target's folder because rename cannot cross file systems.
        temp = ParentOf(to) + "/.move-" + std::to_string(r);
        // A moved file stays private to its owner until its real mode is set below. O_EXCL keeps
        // an existing file of that name from being written to.
        out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keepMode ? 0600 : 0666);
        // Only a clash of names is worth another number; another error would come back each time.
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        // Kept before close, which may change errno.
        int err = errno;
        close(in);
        return ErrorForPath(err, to);
    }
    int err = 0;
    int64_t copied = 0;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        // With a limit of 100000, the first block copies 65536 bytes. A second full block would
        // reach 131072, so n becomes 34464 and err is set in advance; the piece is written and the
        // loop then ends as a failure.
        if (byteLimit >= 0 && copied + n > byteLimit) {
            n = static_cast<ssize_t>(byteLimit - copied);
            err = ENOSPC;
        }
        std::size_t written = 0;
        if (!WriteAll(out, buffer, static_cast<std::size_t>(n), written, err) || err != 0) break;
        copied += n;
    }
    if (err == 0) {
        if (keepMode) {
            // Set after the contents are written and on the descriptor, so the target's name first
            // appears with the right mode.
            fchmod(out, st.st_mode & 07777);
        } else if (IsReadOnly(st)) {
            struct stat made {};
            // The mode is read back from the new file, so that the umask applied at its creation
            // is kept and only the write bits go.
            if (fstat(out, &made) == 0) fchmod(out, made.st_mode & 07777 & ~0222);
        }
        // Set after the last write, because each write would move the modification time again.
        timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        WriteCreationTicks(out, creationTicks);
        // A move deletes its source next, so the contents must have reached the disk first. A
        // plain copy still has its source and is not synced.
        if (keepMode && fsync(out) != 0) err = errno;
    }
    close(out);
    close(in);
    // The only step that touches the target. After an earlier failure it is skipped, and the
    // temporary file is removed instead.
    if (err == 0 && rename(temp.c_str(), to.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(temp.c_str());
        return Win32ErrorFromErrno(err);
    }
    return ERROR_SUCCESS;
}

// Moves a regular file across file systems: a copy beside the target, renamed over it, then
// the source deleted.
DWORD CopyAcross(const std::string& from, const std::string& to, const struct stat& st, uint64_t creationTicks) {
    if (DWORD error = CopyBeside(from, to, st, creationTicks, true, -1); error != ERROR_SUCCESS) return error;
    unlink(from.c_str());
    return ERROR_SUCCESS;
}

// Gives the C runtime functions an errno for an error found in Win32 terms. The trip is not exact:
// ENOTDIR becomes ERROR_PATH_NOT_FOUND and comes back as ENOENT, and a code without a case gives
// EINVAL.
int ErrnoFromWin32(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_DISK_FULL:
            return ENOSPC;
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EINVAL;
    }
}

// The Win32 code of a fault a test planned for this call (host/core/file_faults.h).
DWORD FaultError(const FileFault& fault) { return Win32ErrorFromErrno(fault.error); }

}  // namespace

uint64_t CurrentFileTimeTicks() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return TicksFromTimespec(now);
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, void*, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
    // Asked for before the arguments are looked at, so even a call that would be refused for them
    // consults the test's plan.
    if (const FileFault fault = NextFileFault(FileFaultOperation::kOpen); fault.Fails()) {
        SetLastError(FaultError(fault));
        return INVALID_HANDLE_VALUE;
    }
    // The five dispositions are consecutive numbers, so a range check covers them.
    if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    OpenRequest request;
    if (DWORD error = ResolveForFileOp(fileName, request.posix); error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    request.access = desiredAccess;
    request.share = shareMode;
    request.disposition = creationDisposition;
    request.folderAllowed = (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;
    request.createReadOnly = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0;

    FileState& s = State();
    // Held until the handle is registered. Another thread could otherwise pass its share check
    // between this open and its entry in the table.
    std::lock_guard lock(s.mutex);
    OpenResult result;
    if (DWORD error = OpenLocked(s, request, result); error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // Out of memory for the handle's record: the descriptor is closed again, not leaked.
    std::unique_ptr<WinHandle> h(new (std::nothrow) WinHandle);
    bool registered = false;
    if (h != nullptr) {
        h->fd = result.fd;
        h->access = desiredAccess;
        h->share = result.share;
        // Inserting may itself run out of memory. The unique_ptr still owns the record at this
        // point and frees it when the insert fails.
        registered = HostCatchOutOfMemory([&] { s.handles.insert(h.get()); });
    }
    if (!registered) {
        CloseOpen(result.fd, result.share);
        SetLastError(ERROR_OUTOFMEMORY);
        return INVALID_HANDLE_VALUE;
    }
    bool reportsExisting = result.existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    // Set on success too: a caller using OPEN_ALWAYS or CREATE_ALWAYS learns only from
    // ERROR_ALREADY_EXISTS that the file was there before, although the handle is valid.
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h.release();
}

BOOL CloseHandle(HANDLE handle) {
    const FileFault fault = NextFileFault(FileFaultOperation::kClose);
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    WinHandle* h = FileHandle(s, handle, WinHandle::Kind::kFile);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    // Leaves the table first, so the address stops being accepted as a handle before the record is
    // deleted.
    s.handles.erase(h);
    int result = CloseOpen(h->fd, h->share);
    // Read before delete, which could change errno; it counts only when result is not 0.
    int err = errno;
    delete h;
    // A planned fault is reported only after the real close, so a test that makes closing fail
    // leaks no descriptor.
    if (fault.Fails()) return Fail(FaultError(fault));
    return result == 0 ? TRUE : Fail(Win32ErrorFromErrno(err));
}

// Checks the handle under the lock, reads without it, so that a slow read does not hold up other
// calls, and takes the lock again only to store the pointer after a positioned read. Reaching the
// end of the file is a success with fewer bytes, possibly 0.
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped) {
    if (bytesRead != nullptr) *bytesRead = 0;
    if (const FileFault fault = NextFileFault(FileFaultOperation::kRead); fault.Fails())
        return Fail(FaultError(fault));
    int fd;
    off_t at = -1;
    {
        FileState& s = State();
        std::lock_guard lock(s.mutex);
        WinHandle* h = FileHandle(s, file, WinHandle::Kind::kFile);
        if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
        if ((h->access & kReadAccess) == 0) return Fail(ERROR_ACCESS_DENIED);
        fd = h->fd;
        if (buffer == nullptr && bytesToRead > 0) return Fail(ERROR_INVALID_PARAMETER);
        if (overlapped != nullptr) {
            const auto* position = static_cast<const OVERLAPPED*>(overlapped);
            // The two halves form one 64-bit offset: OffsetHigh 1 and Offset 16 give 4294967312.
            // An offset with the top bit set turns negative and is refused, because a negative
            // value marks a sequential read here.
            at = static_cast<off_t>((static_cast<uint64_t>(position->OffsetHigh) << 32) | position->Offset);
            if (at < 0) return Fail(ERROR_INVALID_PARAMETER);
        } else if (!SettlePointer(*h)) {
            return Fail(Win32ErrorFromErrno(errno));
        }
    }
    DWORD total = 0;
    // One system read may return fewer bytes than asked, so the loop goes on until the buffer is
    // full or a read returns 0 at the end.
    while (total < bytesToRead) {
        ssize_t n = at < 0 ? read(fd, static_cast<char*>(buffer) + total, bytesToRead - total)
                           : pread(fd, static_cast<char*>(buffer) + total, bytesToRead - total, at + total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (bytesRead != nullptr) *bytesRead = total;
            return Fail(Win32ErrorFromErrno(errno));
        }
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (bytesRead != nullptr) *bytesRead = total;
    if (at >= 0) {
        FileState& s = State();
        std::lock_guard lock(s.mutex);
        // The handle may have been closed meanwhile: then there is no pointer to move.
        if (WinHandle* h = FileHandle(s, file, WinHandle::Kind::kFile); h != nullptr) h->pointer = at + total;
    }
    return TRUE;
}

// Writes at the current pointer only; an overlapped argument is refused. The lock covers the
// checks and not the write itself. On failure bytesWritten still tells how much reached the file.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    const FileFault fault = NextFileFault(FileFaultOperation::kWrite);
    if (fault.Fails()) return Fail(FaultError(fault));
    int fd;
    {
        FileState& s = State();
        std::lock_guard lock(s.mutex);
        WinHandle* h = FileHandle(s, file, WinHandle::Kind::kFile);
        if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
        if ((h->access & kWriteAccess) == 0) return Fail(ERROR_ACCESS_DENIED);
        fd = h->fd;
        if (overlapped != nullptr || (buffer == nullptr && bytesToWrite > 0)) return Fail(ERROR_INVALID_PARAMETER);
        if (!SettlePointer(*h)) return Fail(Win32ErrorFromErrno(errno));
    }
    std::size_t written = 0;
    int err = 0;
    // A planned short write lets part of the data through and then fails: of 1000 bytes with
    // shortBytes 300, 300 are written and the call returns FALSE with the fault's error.
    const DWORD handedOn =
        fault.CutShort() ? std::min(bytesToWrite, static_cast<DWORD>(fault.shortBytes)) : bytesToWrite;
    bool ok = WriteAll(fd, static_cast<const char*>(buffer), handedOn, written, err);
    if (ok && handedOn < bytesToWrite) {
        ok = false;
        err = fault.error;
    }
    if (bytesWritten != nullptr) *bytesWritten = static_cast<DWORD>(written);
    return ok ? TRUE : Fail(Win32ErrorFromErrno(err));
}

// Works out a base from the move method, adds the distance and sets the descriptor. Moving past
// the end is allowed and does not grow the file; a later write or SetEndOfFile does.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    WinHandle* h = FileHandle(s, file, WinHandle::Kind::kFile);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (moveMethod > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
    // Needed even for an absolute move: a pending position left in place would be applied later
    // and undo this one.
    if (!SettlePointer(*h)) return Fail(Win32ErrorFromErrno(errno));
    off_t base = 0;
    struct stat st {};
    if (moveMethod == FILE_CURRENT) {
        base = lseek(h->fd, 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        base = fstat(h->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) return Fail(Win32ErrorFromErrno(errno));
    // Compared before adding, so that a position before the start gets its own error: with base
    // 10, a distance of -10 leads to 0 and -11 is refused.
    if (distance.QuadPart < -static_cast<LONGLONG>(base)) return Fail(ERROR_NEGATIVE_SEEK);
    off_t position = lseek(h->fd, static_cast<off_t>(base + distance.QuadPart), SEEK_SET);
    if (position < 0) return Fail(Win32ErrorFromErrno(errno));
    if (newPosition != nullptr) newPosition->QuadPart = position;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    WinHandle* h = FileHandle(s, file, WinHandle::Kind::kFile);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    struct stat st {};
    if (fstat(h->fd, &st) != 0) return Fail(Win32ErrorFromErrno(errno));
    // A handle to a folder reports 0 rather than the size the file system keeps for the folder
    // itself.
    size->QuadPart = S_ISREG(st.st_mode) ? st.st_size : 0;
    return TRUE;
}

// Makes the file end at the pointer, in either direction: a file of 25 bytes with the pointer at
// 10 is cut to 10, and with the pointer at 40 it grows to 40, the added bytes reading as zero.
BOOL SetEndOfFile(HANDLE file) {
    if (const FileFault fault = NextFileFault(FileFaultOperation::kSetEOF); fault.Fails())
        return Fail(FaultError(fault));
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    WinHandle* h = FileHandle(s, file, WinHandle::Kind::kFile);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if ((h->access & kWriteAccess) == 0) return Fail(ERROR_ACCESS_DENIED);
    // The length comes from the descriptor's offset, so a position still pending from a positioned
    // read has to be applied first.
    if (!SettlePointer(*h)) return Fail(Win32ErrorFromErrno(errno));
    off_t position = lseek(h->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(h->fd, position) != 0) return Fail(Win32ErrorFromErrno(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    if (const FileFault fault = NextFileFault(FileFaultOperation::kFlush); fault.Fails())
        return Fail(FaultError(fault));
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    WinHandle* h = FileHandle(s, file, WinHandle::Kind::kFile);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if ((h->access & kWriteAccess) == 0) return Fail(ERROR_ACCESS_DENIED);
    // Runs with the lock held, so other calls that need the tables wait until the disk is done.
    if (fsync(h->fd) != 0) return Fail(Win32ErrorFromErrno(errno));
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime) {
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    WinHandle* h = FileHandle(s, file, WinHandle::Kind::kFile);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if ((h->access & kWriteAttributesAccess) == 0) return Fail(ERROR_ACCESS_DENIED);
    // A time that is null, 0 or all ones is left as it is.
    auto given = [](const FILETIME* t) { return t != nullptr && FileTimeTicks(*t) != 0 && FileTimeTicks(*t) != ~uint64_t{0}; };
    if (given(creationTime) && !WriteCreationTicks(h->fd, FileTimeTicks(*creationTime)))
        return Fail(errno == ENOTSUP ? ERROR_NOT_SUPPORTED : Win32ErrorFromErrno(errno));
    if (given(lastAccessTime) || given(lastWriteTime)) {
        // Both start as "leave alone", so giving only one of the two times does not disturb the
        // other.
        timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (given(lastAccessTime)) times[0] = TimespecFromTicks(FileTimeTicks(*lastAccessTime));
        if (given(lastWriteTime)) times[1] = TimespecFromTicks(FileTimeTicks(*lastWriteTime));
        if (futimens(h->fd, times) != 0) return Fail(Win32ErrorFromErrno(errno));
    }
    return TRUE;
}

// Needs no lock, because it looks only at the file system and not at the table of opens. Failure
// is told by INVALID_FILE_ATTRIBUTES along with the last error.
DWORD GetFileAttributesW(LPCWSTR fileName) {
    std::string posix;
    Item item;
    DWORD error = ResolveForFileOp(fileName, posix);
    if (error == ERROR_SUCCESS) error = StatItem(posix, item);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(item);
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, void* fileInformation) {
    // Only the standard level is supported, since the result is written as a
    // WIN32_FILE_ATTRIBUTE_DATA.
    if (level != GetFileExInfoStandard || fileInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::string posix;
    Item item;
    DWORD error = ResolveForFileOp(fileName, posix);
    if (error == ERROR_SUCCESS) error = StatItem(posix, item);
    if (error != ERROR_SUCCESS) return Fail(error);
    FillAttributeData(posix, item, *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(fileInformation));
    return TRUE;
}

// Links are followed, so a link and its target give the same identity. The size and modification
// time let a caller notice a change in a file that kept its inode.
BOOL GetFileIdentityW(LPCWSTR fileName, WinFileIdentity* identity) {
    if (identity == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::string posix;
    Item item;
    DWORD error = ResolveForFileOp(fileName, posix);
    if (error == ERROR_SUCCESS) error = StatItem(posix, item);
    if (error != ERROR_SUCCESS) return Fail(error);
    const struct stat& st = item.st;
    *identity = WinFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                                S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0,
                                static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
    return TRUE;
}

// Only the read-only attribute has an effect; the others are accepted and ignored. Setting it
// turns 0644 into 0444, and clearing it gives the owner's write bit back. A file that was 0666
// therefore comes back as 0644.
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
    std::string posix;
    Item item;
    DWORD error = ResolveForFileOp(fileName, posix);
    if (error == ERROR_SUCCESS) error = StatItem(posix, item);
    if (error != ERROR_SUCCESS) return Fail(error);
    // Folders carry no read-only state here, so the call succeeds without changing them.
    if (!S_ISREG(item.st.st_mode)) return TRUE;
    mode_t mode = item.st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        mode &= ~0222;
    } else if (IsReadOnly(item.st)) {
        mode |= 0200;
    }
    if (chmod(posix.c_str(), mode) != 0) return Fail(Win32ErrorFromErrno(errno));
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
    if (const FileFault fault = NextFileFault(FileFaultOperation::kDelete); fault.Fails())
        return Fail(FaultError(fault));
    std::string posix;
    if (DWORD error = ResolveForFileOp(fileName, posix); error != ERROR_SUCCESS) return Fail(error);
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    struct stat st {};
    // lstat rather than stat, so deleting a link removes the link and leaves its target alone.
    if (lstat(posix.c_str(), &st) != 0) return Fail(ErrorForPath(errno, posix));
    // unlink asks for rights on the folder and not on the file, so the read-only rule has to be
    // enforced here.
    if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
    // Declared outside the check so that its locks last until the unlink is done.
    ShareClaim claim;
    if (DeleteRefused(s, posix, st, claim)) return Fail(ERROR_SHARING_VIOLATION);
    if (unlink(posix.c_str()) != 0) return Fail(ErrorForPath(errno, posix));
    return TRUE;
}

// Checks both names, passes on the creation time of a file that is replaced, and renames. Only
// when the names lie on different file systems, and the caller allows it, does it copy instead.
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
    if (const FileFault fault = NextFileFault(FileFaultOperation::kRename); fault.Fails())
        return Fail(FaultError(fault));
    if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string from, to;
    if (DWORD error = ResolveForFileOp(existingFileName, from); error != ERROR_SUCCESS) return Fail(error);
    if (DWORD error = ResolveForFileOp(newFileName, to); error != ERROR_SUCCESS) return Fail(error);
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    struct stat source {};
    if (lstat(from.c_str(), &source) != 0) return Fail(ErrorForPath(errno, from));
    // Both claims live to the end of the function, so neither file can be opened against them
    // while the rename or copy runs.
    ShareClaim sourceClaim, targetClaim;
    if (DeleteRefused(s, from, source, sourceClaim)) return Fail(ERROR_SHARING_VIOLATION);

    uint64_t creationTicks = 0;
    bool keepsCreation = false;
    struct stat target {};
    // A target that is the source itself under another name does not count as existing, so no
    // replace flag is needed for it.
    if (lstat(to.c_str(), &target) == 0 && !(target.st_dev == source.st_dev && target.st_ino == source.st_ino)) {
        if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return Fail(ERROR_ALREADY_EXISTS);
        // rename would replace a read-only file without complaint, so that case is refused here,
        // as is replacing with or over a folder.
        if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode) || IsReadOnly(target)) return Fail(ERROR_ACCESS_DENIED);
        if (DeleteRefused(s, to, target, targetClaim)) return Fail(ERROR_SHARING_VIOLATION);
        if (S_ISREG(target.st_mode) && S_ISREG(source.st_mode)) {
            creationTicks = ReadCreationTicks(to, target);
            keepsCreation = true;
        }
    }
    // Written to the source before the rename, because the attribute belongs to the file and moves
    // with it; the target's name then shows the old creation time at once.
    if (keepsCreation) WriteCreationTicks(from, creationTicks);
    if (rename(from.c_str(), to.c_str()) != 0) {
        int err = errno;
        // The source was found a moment ago, so ENOENT is taken to mean that the target's folder
        // is missing.
        if (err != EXDEV) return Fail(err == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
        if ((flags & MOVEFILE_COPY_ALLOWED) == 0 || !S_ISREG(source.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
        // A rename keeps the source's attribute, but a copy is a new file and has to be given the
        // creation time explicitly.
        if (!keepsCreation) creationTicks = ReadCreationTicks(from, source);
        if (DWORD error = CopyAcross(from, to, source, creationTicks); error != ERROR_SUCCESS) return Fail(error);
    }
    if (flags & MOVEFILE_WRITE_THROUGH) SyncFolder(ParentOf(to));
    return TRUE;
}

BOOL ReplaceFileW(LPCWSTR replacedFileName, LPCWSTR replacementFileName, LPCWSTR backupFileName, DWORD replaceFlags,
                  void* exclude, void* reserved) {
    if (const FileFault fault = NextFileFault(FileFaultOperation::kRename); fault.Fails())
        return Fail(FaultError(fault));
    constexpr DWORD kKnownFlags =
        REPLACEFILE_WRITE_THROUGH | REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;
    // Backup files and the reserved arguments are not supported, and are refused rather than
    // ignored.
    if (backupFileName != nullptr || exclude != nullptr || reserved != nullptr || (replaceFlags & ~kKnownFlags) != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string replaced, replacement;
    if (DWORD error = ResolveForFileOp(replacedFileName, replaced); error != ERROR_SUCCESS) return Fail(error);
    if (DWORD error = ResolveForFileOp(replacementFileName, replacement); error != ERROR_SUCCESS) return Fail(error);
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    struct stat target {};
    struct stat source {};
    if (lstat(replaced.c_str(), &target) != 0) return Fail(ErrorForPath(errno, replaced));
    if (lstat(replacement.c_str(), &source) != 0) return Fail(ErrorForPath(errno, replacement));
    if (!S_ISREG(target.st_mode) || !S_ISREG(source.st_mode) || IsReadOnly(target)) return Fail(ERROR_ACCESS_DENIED);
    // Two names of one file cannot replace each other, and the claims below would be made on the
    // same file twice.
    if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) return Fail(ERROR_INVALID_PARAMETER);
    ShareClaim targetClaim, sourceClaim;
    // The two files have different error codes, so a caller can tell which one is in use.
    if (DeleteRefused(s, replaced, target, targetClaim)) return Fail(ERROR_UNABLE_TO_REMOVE_REPLACED);
    if (DeleteRefused(s, replacement, source, sourceClaim)) return Fail(ERROR_SHARING_VIOLATION);

    // What the replaced file passes on: its creation time, owner and permission bits. A group
    // that cannot be given takes the group's permissions with it, so that no other group gains
    // what the replaced file's group had.
    WriteCreationTicks(replacement, ReadCreationTicks(replaced, target));
    // Only the permission bits are wanted; the file type in st_mode is masked off.
    mode_t mode = target.st_mode & 07777;
    if (source.st_uid != target.st_uid || source.st_gid != target.st_gid) {
        // Tries owner and group, then the group alone, where -1 leaves the owner as it is. If both
        // fail, the group bits go: 0660 becomes 0600.
        if (chown(replacement.c_str(), target.st_uid, target.st_gid) != 0 &&
            chown(replacement.c_str(), static_cast<uid_t>(-1), target.st_gid) != 0)
            mode &= ~static_cast<mode_t>(070);
    }
    // After chown, which can clear the set-id bits, and before the rename, so the replaced name
    // never shows a file with the wrong mode. If it fails, the replaced file has not been touched.
    if (chmod(replacement.c_str(), mode) != 0) return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    if (rename(replacement.c_str(), replaced.c_str()) != 0) return Fail(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    if (replaceFlags & REPLACEFILE_WRITE_THROUGH) SyncFolder(ParentOf(replaced));
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, void*) {
    std::string posix;
    if (DWORD error = ResolveForFileOp(pathName, posix); error != ERROR_SUCCESS) return Fail(error);
    if (mkdir(posix.c_str(), 0777) == 0) return TRUE;
    int err = errno;
    // The table would give ERROR_FILE_EXISTS here; a folder that exists has a code of its own.
    if (err == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    return Fail(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
}

// Claims the source for reading and an existing target for replacing, then leaves the copying to
// CopyBeside, so a failed copy leaves the target as it was. Both links are followed for the
// checks.
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
    if (const FileFault fault = NextFileFault(FileFaultOperation::kOpen); fault.Fails())
        return Fail(FaultError(fault));
    std::string from, to;
    if (DWORD error = ResolveForFileOp(existingFileName, from); error != ERROR_SUCCESS) return Fail(error);
    if (DWORD error = ResolveForFileOp(newFileName, to); error != ERROR_SUCCESS) return Fail(error);
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    Item source;
    if (DWORD error = StatItem(from, source); error != ERROR_SUCCESS) return Fail(error);
    if (source.danglingLink) return Fail(ERROR_FILE_NOT_FOUND);
    if (!S_ISREG(source.st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // Shares only reading, so the copy is refused while an open has write or delete access to the
    // source, or does not share reading.
    const ShareEntry reading{FileId{source.st.st_dev, source.st.st_ino}, true, false, false, FILE_SHARE_READ};
    ShareClaim sourceClaim, targetClaim;
    if (SharingViolation(s, reading) || !sourceClaim.Take(from, source.st, reading))
        return Fail(ERROR_SHARING_VIOLATION);

    uint64_t creationTicks = CurrentFileTimeTicks();
    Item target;
    DWORD targetError = StatItem(to, target);
    if (targetError == ERROR_SUCCESS) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        if (target.danglingLink || !S_ISREG(target.st.st_mode) || IsReadOnly(target.st))
            return Fail(ERROR_ACCESS_DENIED);
        // Copying a file onto itself is treated as a conflict with the copy's own use of the
        // source.
        if (target.st.st_dev == source.st.st_dev && target.st.st_ino == source.st.st_ino)
            return Fail(ERROR_SHARING_VIOLATION);
        // Shares nothing, so any open of the target that takes part in share modes blocks the
        // copy.
        const ShareEntry replacing{FileId{target.st.st_dev, target.st.st_ino}, false, true, true, 0};
        if (SharingViolation(s, replacing) || !targetClaim.Take(to, target.st, replacing))
            return Fail(ERROR_SHARING_VIOLATION);
        // A replaced file keeps its creation time, while a new one gets the current time set
        // above.
        creationTicks = ReadCreationTicks(to, target.st);
    } else if (targetError != ERROR_FILE_NOT_FOUND) {
        return Fail(targetError);
    }
    // Asked for only after every check has passed, so a planned write fault is used up by a copy
    // that would really have written.
    const FileFault write = NextFileFault(FileFaultOperation::kWrite);
    if (write.Fails()) return Fail(FaultError(write));
    const int64_t limit = write.CutShort() ? write.shortBytes : -1;
    if (DWORD error = CopyBeside(from, to, source.st, creationTicks, false, limit); error != ERROR_SUCCESS)
        return Fail(error);
    return TRUE;
}

// Reads the whole folder at once into a sorted list of matching names, so later changes to the
// folder add nothing to a running listing. The first entry is returned here and the rest by
// FindNextFileW.
HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData) {
    auto fail = [](DWORD error) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    if (fileName == nullptr || findData == nullptr) return fail(ERROR_INVALID_PARAMETER);
    std::u16string_view text(fileName);
    // "C:\dir\*.txt" is cut into the folder "C:\dir" and the pattern "*.txt". Without a separator
    // the whole text is the pattern and the current folder is listed.
    std::size_t cut = text.find_last_of(u"\\/");
    std::u16string_view pattern = cut == std::u16string_view::npos ? text : text.substr(cut + 1);
    if (pattern.empty()) return fail(ERROR_FILE_NOT_FOUND);
    // On Windows this pattern matches every name, also one without a dot, which MatchesPattern
    // would demand.
    if (pattern == u"*.*") pattern = u"*";
    std::u16string folderText = cut == std::u16string_view::npos ? std::u16string(u".")
                                : cut == 0 || (cut == 2 && text[1] == u':') ? std::u16string(text.substr(0, cut + 1))
                                                                            : std::u16string(text.substr(0, cut));
    std::u16string folder;
    if (DWORD error = FullWinPath(folderText, folder); error != ERROR_SUCCESS) return fail(error);
    if (folder.size() + 1 + pattern.size() >= MAX_PATH) return fail(ERROR_FILENAME_EXCED_RANGE);
    std::string posix;
    if (DWORD error = WinPathToPosix(folder, posix); error != ERROR_SUCCESS) return fail(error);

    DIR* dir = opendir(posix.c_str());
    if (dir == nullptr) return fail(errno == ENOTDIR ? ERROR_DIRECTORY : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                                          : Win32ErrorFromErrno(errno));
    // Roots list no "." or "..". A drive root ends in a backslash; a share root such as
    // "\\server\share" has exactly three of them.
    bool isRoot = folder.back() == u'\\' ||
                  (folder.starts_with(u"\\\\") && std::count(folder.begin(), folder.end(), u'\\') == 3);
    std::string prefix = posix.ends_with('/') ? posix : posix + "/";
    std::vector<FindEntry> entries;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        std::u16string wide;
        if ((name == "." || name == "..") && isRoot) continue;
        if (!IsValidWindowsName(name, wide) || !MatchesPattern(wide, pattern)) continue;
        entries.push_back(FindEntry{prefix + name, std::move(wide)});
    }
    closedir(dir);
    // readdir promises no order, so the names are sorted by their UTF-16 units, with "." and ".."
    // first.
    std::sort(entries.begin(), entries.end(), [](const FindEntry& a, const FindEntry& b) {
        auto rank = [](const std::u16string& n) { return n == u"." ? 0 : n == u".." ? 1 : 2; };
        return rank(a.name) != rank(b.name) ? rank(a.name) < rank(b.name) : a.name < b.name;
    });

    auto* h = new WinHandle;
    h->kind = WinHandle::Kind::kFind;
    h->entries = std::move(entries);
    // Done before the handle is registered and without the lock, as no other thread can know the
    // record yet. If no entry matches, or all have vanished, there is no handle to close.
    if (!NextFindEntry(*h, *findData)) {
        delete h;
        return fail(ERROR_FILE_NOT_FOUND);
    }
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    if (!HostCatchOutOfMemory([&] { s.handles.insert(h); })) {
        delete h;
        return fail(ERROR_OUTOFMEMORY);
    }
    SetLastError(ERROR_SUCCESS);
    return h;
}

// The lock is held throughout, so two threads sharing a handle do not receive the same entry. The
// end of the list is reported as ERROR_NO_MORE_FILES.
BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData) {
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    WinHandle* h = FileHandle(s, findFile, WinHandle::Kind::kFind);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (findData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!NextFindEntry(*h, *findData)) return Fail(ERROR_NO_MORE_FILES);
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    WinHandle* h = FileHandle(s, findFile, WinHandle::Kind::kFind);
    if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
    // Listings hold no descriptor, because the folder was closed in FindFirstFileW, so freeing the
    // record is all there is to do.
    s.handles.erase(h);
    delete h;
    return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
    const char* tmpdir = std::getenv("TMPDIR");
    // A relative or empty TMPDIR is ignored, since it would depend on the current folder.
    std::string posix = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
    std::u16string path;
    if (!PosixPathToWin(posix, path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (path.back() != u'\\') path += u'\\';
    return CopyToWinBuffer(path, buffer, bufferLength);
}

// With a nonzero number it only builds a name and neither creates nor looks for a file. With 0 it
// picks random numbers until it has created a new empty file, and returns the number used; 0 means
// failure.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName) {
    if (pathName == nullptr || tempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string folder;
    if (DWORD error = FullWinPath(pathName, folder); error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    if (folder.back() != u'\\') folder += u'\\';
    std::u16string prefix = prefixString != nullptr ? std::u16string(prefixString).substr(0, 3) : std::u16string();

    auto nameFor = [&](UINT number, int digits) {
        // Room for the eight digits of a 32-bit number and the terminator.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%0*X", digits, number);
        return folder + prefix + host_text::Utf8ToUtf16(hex) + u".tmp";
    };
    if (unique != 0) {
        // Only the low 16 bits go into the name, without padding: with prefix "abc" and 0x1A2B the
        // name is "abc1A2B.tmp". The return value is the number as given.
        std::u16string name = nameFor(unique & 0xFFFF, 1);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        CopyToWinBuffer(name, tempFileName, MAX_PATH);
        return unique;
    }
    if (const FileFault fault = NextFileFault(FileFaultOperation::kOpen); fault.Fails()) {
        SetLastError(FaultError(fault));
        return 0;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t number = 0;
        // A random 0 is skipped, because returning it would read as a failure.
        if (getrandom(&number, sizeof number, 0) != sizeof number || number == 0) continue;
        std::u16string name = nameFor(number, 8);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        std::string posix;
        if (DWORD error = WinPathToPosix(name, posix); error != ERROR_SUCCESS) {
            SetLastError(error);
            return 0;
        }
        // O_EXCL reserves the name: if the file exists the call fails and another number is tried.
        // The file is left empty and closed, for the caller to open by name.
        int fd = open(posix.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            SetLastError(ErrorForPath(errno, posix));
            return 0;
        }
        WriteCreationTicks(fd, CurrentFileTimeTicks());
        close(fd);
        CopyToWinBuffer(name, tempFileName, MAX_PATH);
        SetLastError(ERROR_SUCCESS);
        return number;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

// Translates the C runtime's flags into an OpenRequest and opens through OpenLocked, so these
// descriptors obey the same share modes as handles. The descriptor returned is the system's own,
// recorded so that _read, _write and _close accept it.
errno_t _wsopen_s(int* descriptor, const char16_t* fileName, int openFlag, int shareFlag, int permissionMode) {
    if (descriptor == nullptr) return EINVAL;
    *descriptor = -1;
    if (const FileFault fault = NextFileFault(FileFaultOperation::kOpen); fault.Fails()) return fault.error;
    // The low two bits choose read, write or both; the fourth value, 3, is invalid.
    int accessMode = openFlag & 3;
    // The four share flags are the multiples of 16 from _SH_DENYRW to _SH_DENYNO, so a range check
    // and a test of the low four bits admit just those.
    if (fileName == nullptr || accessMode == 3 || shareFlag < _SH_DENYRW || shareFlag > _SH_DENYNO ||
        (shareFlag & 0xF) != 0)
        return EINVAL;
    OpenRequest request;
    if (DWORD error = ResolveForFileOp(fileName, request.posix); error != ERROR_SUCCESS) return ErrnoFromWin32(error);
    request.access = accessMode == _O_RDONLY ? GENERIC_READ
                     : accessMode == _O_WRONLY ? GENERIC_WRITE
                                               : GENERIC_READ | GENERIC_WRITE;
    // The flags say what others are denied, the share mask what they are allowed: _SH_DENYWR
    // becomes FILE_SHARE_READ. None of them shares delete, so the file cannot be deleted or moved
    // by these functions while the descriptor is open.
    request.share = shareFlag == _SH_DENYRW   ? 0
                    : shareFlag == _SH_DENYWR ? FILE_SHARE_READ
                    : shareFlag == _SH_DENYRD ? FILE_SHARE_WRITE
                                              : FILE_SHARE_READ | FILE_SHARE_WRITE;
    bool create = (openFlag & _O_CREAT) != 0;
    bool truncate = (openFlag & _O_TRUNC) != 0;
    // _O_EXCL counts only together with _O_CREAT. Creating and emptying gives CREATE_ALWAYS, which
    // makes a missing file and empties an existing one.
    request.disposition = create && (openFlag & _O_EXCL) ? CREATE_NEW
                          : create && truncate           ? CREATE_ALWAYS
                          : create                       ? OPEN_ALWAYS
                          : truncate                     ? TRUNCATE_EXISTING
                                                         : OPEN_EXISTING;
    // Takes effect only if the file is created; OpenLocked leaves the mode of an existing file
    // alone.
    request.createReadOnly = (permissionMode & _S_IWRITE) == 0;
    request.append = (openFlag & _O_APPEND) != 0;

    FileState& s = State();
    std::lock_guard lock(s.mutex);
    OpenResult result;
    if (DWORD error = OpenLocked(s, request, result); error != ERROR_SUCCESS) return ErrnoFromWin32(error);
    s.descriptors[result.fd] = result.share;
    *descriptor = result.fd;
    return 0;
}

// Makes one successful system read and returns what it gave, which may be fewer bytes than asked;
// unlike ReadFile it does not fill the buffer. A descriptor not opened by _wsopen_s is refused
// with EBADF.
int _read(int descriptor, void* buffer, unsigned int count) {
    if (const FileFault fault = NextFileFault(FileFaultOperation::kRead); fault.Fails()) {
        errno = fault.error;
        return -1;
    }
    {
        FileState& s = State();
        std::lock_guard lock(s.mutex);
        if (s.descriptors.count(descriptor) == 0) {
            errno = EBADF;
            return -1;
        }
    }
    ssize_t n;
    do n = read(descriptor, buffer, count);
    while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int _write(int descriptor, const void* buffer, unsigned int count) {
    const FileFault fault = NextFileFault(FileFaultOperation::kWrite);
    if (fault.Fails()) {
        errno = fault.error;
        return -1;
    }
    {
        FileState& s = State();
        std::lock_guard lock(s.mutex);
        if (s.descriptors.count(descriptor) == 0) {
            errno = EBADF;
            return -1;
        }
    }
    std::size_t written = 0;
    int err = 0;
    const unsigned int handedOn =
        fault.CutShort() ? std::min(count, static_cast<unsigned int>(fault.shortBytes)) : count;
    bool ok = WriteAll(descriptor, static_cast<const char*>(buffer), handedOn, written, err);
    if (ok && handedOn < count) {
        ok = false;
        err = fault.error;
    }
    // Bytes that went out before an error are returned as a short count; -1 is kept for a write
    // that stored nothing.
    if (!ok && written == 0) {
        errno = err;
        return -1;
    }
    return static_cast<int>(written);
}

int _close(int descriptor) {
    const FileFault fault = NextFileFault(FileFaultOperation::kClose);
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    const auto it = s.descriptors.find(descriptor);
    if (it == s.descriptors.end()) {
        errno = EBADF;
        return -1;
    }
    const ShareEntry entry = it->second;
    // Erased before the close and under the lock: once closed, the number may be given to a new
    // open, whose entry must not be mixed up with this one.
    s.descriptors.erase(it);
    const int result = CloseOpen(descriptor, entry);
    if (fault.Fails()) {
        errno = fault.error;
        return -1;
    }
    return result;
}

namespace {

// The cookie is the descriptor number itself, packed into a pointer and never dereferenced. The
// size is capped at 1 << 30 so that the count fits in the int that _read returns.
ssize_t CookieRead(void* cookie, char* buffer, std::size_t size) {
    int n = _read(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer,
                  static_cast<unsigned int>(std::min<std::size_t>(size, 1u << 30)));
    return n;
}

ssize_t CookieWrite(void* cookie, const char* buffer, std::size_t size) {
    // A stream counts a write of 0 as a failure, as it should count a write that fails.
    int n = _write(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer,
                   static_cast<unsigned int>(std::min<std::size_t>(size, 1u << 30)));
    return n < 0 ? 0 : n;
}

// Works on the descriptor directly, without the table check of _read and _write. position is both
// the offset asked for and, on success, the resulting place from the start of the file.
int CookieSeek(void* cookie, off64_t* position, int whence) {
    off64_t result = lseek64(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), *position, whence);
    if (result < 0) return -1;
    *position = result;
    return 0;
}

// Closing the stream goes through _close, so the share entry and its locks go with it.
int CookieClose(void* cookie) { return _close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))) == 0 ? 0 : EOF; }

}  // namespace

// Turns the mode into flags, opens through _wsopen_s and wraps the descriptor in a stream whose
// callbacks lead back to _read, _write and _close. Stream traffic thus meets the same table checks
// and planned faults as direct calls.
FILE* _wfopen(const char16_t* fileName, const char16_t* mode) {
    if (mode == nullptr || (mode[0] != u'r' && mode[0] != u'w' && mode[0] != u'a')) {
        errno = EINVAL;
        return nullptr;
    }
    bool update = false, binaryOrText = false;
    // After the first letter, one + and one of b or t may follow in either order: "rb+" and "r+b"
    // are accepted, "r++" and "rbt" give EINVAL. The letters b and t change nothing, as no line
    // ends are translated.
    for (const char16_t* m = mode + 1; *m != 0; ++m) {
        if (*m == u'+' && !update) {
            update = true;
        } else if ((*m == u'b' || *m == u't') && !binaryOrText) {
            binaryOrText = true;
        } else {
            errno = EINVAL;
            return nullptr;
        }
    }
    // "w+" becomes _O_CREAT | _O_TRUNC | _O_RDWR, which _wsopen_s opens as CREATE_ALWAYS; "a"
    // creates a missing file and appends to an existing one.
    int flags = mode[0] == u'r' ? 0 : mode[0] == u'w' ? _O_CREAT | _O_TRUNC : _O_CREAT | _O_APPEND;
    flags |= update ? _O_RDWR : mode[0] == u'r' ? _O_RDONLY : _O_WRONLY;
    int descriptor = -1;
    if (errno_t error = _wsopen_s(&descriptor, fileName, flags, _SH_DENYNO, _S_IREAD | _S_IWRITE); error != 0) {
        errno = error;
        return nullptr;
    }
    const char* posixMode = mode[0] == u'r' ? (update ? "r+" : "r") : mode[0] == u'w' ? (update ? "w+" : "w")
                                                                                    : (update ? "a+" : "a");
    FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(descriptor)), posixMode,
                               cookie_io_functions_t{CookieRead, CookieWrite, CookieSeek, CookieClose});
    // The stream would have owned the descriptor; without one it is closed here, and errno is put
    // back because _close may change it.
    if (stream == nullptr) {
        int err = errno;
        _close(descriptor);
        errno = err;
    }
    return stream;
}

// Counts file handles, listings and _wsopen_s descriptors together, including those behind open
// streams.
std::size_t OpenWinHandleCount() {
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    return s.handles.size() + s.descriptors.size();
}

// Empties both tables under the lock, closing descriptors together with their lock descriptors.
// Handle values held elsewhere are no longer recognised afterwards.
void CloseAllWinHandles() {
    FileState& s = State();
    std::lock_guard lock(s.mutex);
    for (WinHandle* h : s.handles) {
        // Listings have fd -1 and nothing to close.
        if (h->fd >= 0) CloseOpen(h->fd, h->share);
        delete h;
    }
    s.handles.clear();
    for (const auto& [fd, entry] : s.descriptors) CloseOpen(fd, entry);
    s.descriptors.clear();
}
