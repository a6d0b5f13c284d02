// The document file: a database's objects and the images of their persistent
// implementations in a single file of our own format.
//
// All integers are unsigned and little-endian.
//
//   offset  width  field
//   0       8      magic: 89 'V' 'C' 'D' 'O' 'C' 0D 0A
//   8       4      format version: 1
//   12      4      root UID
//   16      4      next UID: every UID in the file is below it
//   20      4      object count N
//   24      ...    N object records in ascending UID order:
//                    0   4   UID (not 0)
//                    4   4   ClassID
//                    8   4   implementation count M
//                    12  ... M implementation records in ascending ImplementationID order:
//                              0  4  ImplementationID
//                              4  4  byte length L
//                              8  L  the bytes the implementation's read/write function wrote
//   end-8   4      end marker: 'V' 'E' 'N' 'D'
//   end-4   4      CRC-32 (zlib's) of every byte before it
//
// A reader refuses the file as damaged (kDamagedFileError), and says by which check and at
// which offset (DocumentDamage, document_damage.h):
//   file.length        the file is shorter than a header and a trailer
//   file.magic         the magic is wrong
//   file.end-marker    the end marker is not 8 bytes before the end (a file cut short or grown)
//   file.checksum      the checksum does not match: reported in place of any of the checks
//                      below, which bytes changed after the save make fail first
//   file.version       the format version is not 1
//   file.root          the root UID is 0, not below the next UID, or not among the objects
//   file.object-count  more objects than the bytes could hold
//   file.object-record an object record's UID, class and count do not fit
//   file.uid           a UID is 0, not ascending, or not below the next UID
//   file.image-count   more images than the bytes could hold
//   file.image-length  an image reaches past the end
//   file.image-order   ImplementationIDs not ascending
//   file.left-over     bytes after the last object
// Then the document checks that host libraries add (AddDocumentCheck) look at the records
// they own. Images of implementations that are not registered, and objects of classes that
// are not, are kept and written back byte for byte.
//
// A document file is at most kMaxDocumentFileBytes (4 GiB - 1) long: a save does not write a
// longer one (kFileTooLargeError), and an open refuses a longer file by its size before it
// reads a byte. Only regular files are opened (kNotAFileError for a folder, a pipe or a
// device), and running out of memory while a document is read or written is kDocumentMemoryError.
//
// A save replaces the file whole or not at all: the bytes go into a new file beside it, of a
// name nobody can guess, created exclusively with mode 0666 (so the process's umask applies as
// to any new document); the file is flushed to the disk, renamed over the target, and the
// folder is flushed too. A failure leaves the old file as it was and removes the new one.
// Each step asks the host's fault plan first (host/core/file_faults.h).
// The new file is locked (flock) from its creation until it is renamed or removed; a process
// killed meanwhile leaves it unlocked, and the next save or open of the document removes
// such files beside it: its name, a dot, 16 hexadecimal digits and ".tmp", lock free.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "host/core/boss.h"
#include "host/core/database.h"
#include "host/core/file_faults.h"
#include "host/core/host_ids.h"
#include "host/core/out_of_memory.h"
#include "host/core/pm_stream.h"
#include "host/core/stream_records.h"

// Runs the checks added by AddDocumentCheck (database.cpp); the first to refuse the file says
// where in damage.
ErrorCode RunDocumentChecks(const ObjectModel& model, DataBase& db, DocumentDamage& damage);

namespace {

constexpr char kMagic[8] = {'\x89', 'V', 'C', 'D', 'O', 'C', '\r', '\n'};
constexpr char kEndMarker[4] = {'V', 'E', 'N', 'D'};
constexpr uint32_t kFormatVersion = 1;
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kTrailerSize = 8;

using stream_records::AppendLittle32;

// A CRC-32 taken a part at a time.
class Crc {
public:
    void Add(const char* data, std::size_t size) {
        // zlib takes at most a uInt at a time.
        while (size > 0) {
            const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), chunk);
            data += chunk;
            size -= chunk;
        }
    }
    uint32_t Value() const { return static_cast<uint32_t>(crc_); }

private:
    uLong crc_ = crc32(0L, Z_NULL, 0);
};

uint32_t CrcOf(const char* data, std::size_t size) {
    Crc crc;
    crc.Add(data, size);
    return crc.Value();
}

// The checksum of a file being read, taken a block ahead of the reading: the bytes are then
// read while the cache still holds them. Nothing read counts until the whole sum matches.
class CrcAhead {
public:
    static constexpr std::size_t kBlock = 1 << 16;
    CrcAhead(const char* data, std::size_t end) : data_(data), end_(end) {}
    // Before reading at offset at.
    void Reach(std::size_t at) {
        if (done_ >= end_ || at + kBlock / 2 <= done_) return;
        const std::size_t upTo = std::min(end_, at + kBlock);
        crc_.Add(data_ + done_, upTo - done_);
        done_ = upTo;
    }
    uint32_t Finish() {
        crc_.Add(data_ + done_, end_ - done_);
        done_ = end_;
        return crc_.Value();
    }

private:
    const char* data_;
    std::size_t end_;
    std::size_t done_ = 0;
    Crc crc_;
};

// Reads from a byte range, never past its end.
class Reader {
public:
    Reader(const char* data, std::size_t size) : data_(data), size_(size) {}
    bool U32(uint32_t& v) {
        if (size_ - pos_ < 4) return false;
        v = stream_records::GetLittle<uint32_t>(reinterpret_cast<const unsigned char*>(data_ + pos_));
        pos_ += 4;
        return true;
    }
    bool Bytes(std::size_t n, std::string_view& out) {
        if (size_ - pos_ < n) return false;
        out = std::string_view(data_ + pos_, n);
        pos_ += n;
        return true;
    }
    std::size_t Remaining() const { return size_ - pos_; }
    std::size_t Position() const { return pos_; }

private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

constexpr int kNameAttempts = 100;

// The name of a new file made beside the target: the target's name, a dot, 16 lower-case
// hexadecimal digits and ".tmp".
bool IsOurTemporaryName(std::string_view name, std::string_view target) {
    constexpr std::size_t kDigits = 16;
    if (name.size() != target.size() + 1 + kDigits + 4 || !name.starts_with(target) || !name.ends_with(".tmp")) return false;
    if (name[target.size()] != '.') return false;
    const std::string_view digits = name.substr(target.size() + 1, kDigits);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes the new files that saves of the target left behind when their process died: those
// no live process holds locked. A file that cannot be opened or locked is left alone.
void RemoveStaleTemporaryFiles(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = target.filename().string();
    if (name.empty()) return;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        if (IsOurTemporaryName(entry->d_name, name)) found.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& each : found) {
        const std::string path = (folder / each).string();
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        // Removed only while locked here, and only when the name still gives the file locked.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            unlink(path.c_str());
        close(fd);
    }
}

// Creates the new file beside the target, locked; its descriptor, or -1.
int CreateBeside(const std::filesystem::path& target, std::string& created) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        uint64_t number = 0;
        if (getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) return -1;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016" PRIx64 ".tmp", number);
        created = target.string() + suffix;
        if (NextFileFault(FileFaultOperation::kOpen).Fails()) return -1;
        const int fd = open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) return fd;
            continue;
        }
        // Another process's clean-up may have taken the file between its creation and the
        // lock: then the name no longer gives it, and another name is tried.
        struct stat held {}, named {};
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0 && lstat(created.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            return fd;
        close(fd);
    }
    return -1;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const FileFault fault = NextFileFault(FileFaultOperation::kWrite);
        if (fault.Fails()) return false;
        if (fault.CutShort()) {
            // A device that has run full takes the first bytes and no more.
            const std::size_t part = std::min(bytes.size() - done, static_cast<std::size_t>(fault.shortBytes));
            [[maybe_unused]] const ssize_t taken = write(fd, bytes.data() + done, part);
            return false;
        }
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Flush(int fd) { return !NextFileFault(FileFaultOperation::kFlush).Fails() && fsync(fd) == 0; }

// The descriptor goes either way.
bool Close(int fd) {
    const FileFault fault = NextFileFault(FileFaultOperation::kClose);
    return close(fd) == 0 && !fault.Fails();
}

bool Rename(const std::string& from, const std::filesystem::path& to) {
    return !NextFileFault(FileFaultOperation::kRename).Fails() && std::rename(from.c_str(), to.c_str()) == 0;
}

void Delete(const std::string& path) {
    if (!NextFileFault(FileFaultOperation::kDelete).Fails()) unlink(path.c_str());
}

// Writes the folder's entries through to the disk, so that the rename lasts; the new file is
// in place whether or not this succeeds.
void FlushFolder(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Only makes the rename durable sooner: the file is in place either way.
    (void)fsync(fd);
    close(fd);
}

}  // namespace

void DataBase::AppendImages(const Object& obj, std::string& out, IPMStream* scratch) const {
    // What CaptureAllImages gives, without copying: the stored images, and the made persistent
    // implementations, which win over a stored image of the same implementation.
    struct Entry {
        ImplementationID impl;
        std::string_view stored;
        const Boss::Instance* made;
        ReadWriteImplFn readWrite;
    };
    static thread_local std::vector<Entry> entries;  // kept, so objects reuse its room
    entries.clear();
    if (obj.changed != nullptr) {
        for (const auto& [impl, bytes] : *obj.changed) entries.push_back(Entry{impl, bytes, nullptr, nullptr});
    } else {
        for (const StoredImage& image : FileRun(obj)) entries.push_back(Entry{image.impl, image.bytes, nullptr, nullptr});
    }
    if (obj.boss != nullptr) {
        for (const Boss::Instance& inst : obj.boss->Instances()) {
            const ImplementationRecord* rec = model_.FindImplementation(inst.impl);
            if (rec == nullptr || rec->readWrite == nullptr) continue;
            auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.impl == inst.impl; });
            if (same != entries.end()) *same = Entry{inst.impl, {}, &inst, rec->readWrite};
            else entries.push_back(Entry{inst.impl, {}, &inst, rec->readWrite});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.impl < b.impl; });
    AppendLittle32(out, static_cast<uint32_t>(entries.size()));
    auto* memory = static_cast<MemoryXferBytes*>(static_cast<PMStream*>(scratch)->GetXferBytes());
    for (const Entry& e : entries) {
        AppendLittle32(out, e.impl.Get());
        if (e.made == nullptr) {
            AppendLittle32(out, static_cast<uint32_t>(e.stored.size()));
            out += e.stored;
            continue;
        }
        scratch->Seek(0, kSeekFromStart);
        memory->SetEndOfStream();
        e.readWrite(e.made->object, scratch, e.impl);
        AppendLittle32(out, static_cast<uint32_t>(memory->Bytes().size()));
        out += memory->Bytes();
    }
}

std::string DataBase::Serialize() const {
    std::string out;
    // About what the last save wrote, so the text is not moved while it grows.
    out.reserve(serializedSizeHint_ + serializedSizeHint_ / 8);
    out.append(kMagic, sizeof kMagic);
    AppendLittle32(out, kFormatVersion);
    AppendLittle32(out, root_.Get());
    AppendLittle32(out, nextUID_);
    AppendLittle32(out, static_cast<uint32_t>(count_));
    // One scratch stream for every image written from an object.
    InterfacePtr<IPMStream> scratch(StreamUtil::CreateMemoryStreamWrite());
    ForEachObject([&](UID uid, const Object& obj) {
        AppendLittle32(out, uid.Get());
        AppendLittle32(out, obj.cls.Get());
        AppendImages(obj, out, scratch);
    });
    out.append(kEndMarker, sizeof kEndMarker);
    AppendLittle32(out, CrcOf(out.data(), out.size()));
    serializedSizeHint_ = out.size();
    return out;
}

ErrorCode DataBase::Deserialize(ObjectModel& model, ChangeRecorder* recorder, const std::string& bytes,
                                std::unique_ptr<DataBase>* out, DocumentDamage* damage) {
    auto copy = std::make_unique_for_overwrite<char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    DocumentDamage found;
    const ErrorCode result = DeserializeOwned(model, recorder, std::move(copy), bytes.size(), out, found);
    if (damage != nullptr) *damage = found;
    return result;
}

ErrorCode DataBase::DeserializeOwned(ObjectModel& model, ChangeRecorder* recorder, std::unique_ptr<char[]> owned,
                                     std::size_t size, std::unique_ptr<DataBase>* out, DocumentDamage& damage) {
    out->reset();
    damage = DocumentDamage{};
    const char* bytes = owned.get();
    if (size < kHeaderSize + kTrailerSize) return Damaged(damage, "file.length", kInvalidUID, kInvalidImpl, 0);
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return Damaged(damage, "file.magic", kInvalidUID, kInvalidImpl, 0);
    const std::size_t bodyEnd = size - kTrailerSize;
    if (std::memcmp(bytes + bodyEnd, kEndMarker, sizeof kEndMarker) != 0)
        return Damaged(damage, "file.end-marker", kInvalidUID, kInvalidImpl, static_cast<int64_t>(bodyEnd));
    Reader crcReader(bytes + bodyEnd + 4, 4);
    uint32_t storedCrc = 0;
    if (!crcReader.U32(storedCrc)) return Damaged(damage, "file.length", kInvalidUID, kInvalidImpl, 0);
    CrcAhead crc(bytes, bodyEnd + 4);
    // Bytes changed after the save fail the checksum: that is the damage to report, whichever
    // check of the structure they made fail first.
    const auto damaged = [&](std::string_view check, std::size_t at, UID uid = kInvalidUID) {
        if (crc.Finish() != storedCrc) return Damaged(damage, "file.checksum", kInvalidUID, kInvalidImpl, static_cast<int64_t>(bodyEnd + 4));
        return Damaged(damage, check, uid, kInvalidImpl, static_cast<int64_t>(at));
    };

    Reader in(bytes + sizeof kMagic, bodyEnd - sizeof kMagic);
    // The offset in the file of what in reads next.
    const auto at = [&in] { return sizeof kMagic + in.Position(); };
    uint32_t version = 0, root = 0, nextUID = 0, count = 0;
    if (!in.U32(version) || !in.U32(root) || !in.U32(nextUID) || !in.U32(count)) return damaged("file.length", 0);
    if (version != kFormatVersion) return damaged("file.version", 8);
    if (root == 0 || root >= nextUID) return damaged("file.root", 12);
    // Each object record takes at least 12 bytes, so a count beyond that is damage.
    if (count > in.Remaining() / 12) return damaged("file.object-count", 20);

    auto db = std::make_unique<DataBase>(model, Kind::kDocument, recorder);
    // The table holds the objects at their UIDs; UIDs far apart (the table would be more
    // than about twice the objects) go beyond it.
    db->table_.resize(std::min<std::size_t>(nextUID, 2 * std::size_t{count} + 1024));
    db->fileImages_.reserve(std::min<std::size_t>(std::size_t{count} * 4, in.Remaining() / 8));
    uint32_t lastUID = 0;
    for (uint32_t i = 0; i < count; ++i) {
        crc.Reach(at());
        const std::size_t objectAt = at();
        uint32_t uid = 0, cls = 0, implCount = 0;
        if (!in.U32(uid) || !in.U32(cls) || !in.U32(implCount)) return damaged("file.object-record", objectAt);
        if (uid <= lastUID || uid >= nextUID) return damaged("file.uid", objectAt, UID(uid));
        if (implCount > in.Remaining() / 8) return damaged("file.image-count", objectAt + 8, UID(uid));
        lastUID = uid;
        const std::size_t first = db->fileImages_.size();
        uint32_t lastImpl = 0;
        for (uint32_t j = 0; j < implCount; ++j) {
            const std::size_t imageAt = at();
            uint32_t impl = 0, length = 0;
            std::string_view image;
            if (!in.U32(impl) || !in.U32(length) || !in.Bytes(length, image)) return damaged("file.image-length", imageAt + 4, UID(uid));
            if (j != 0 && impl <= lastImpl) return damaged("file.image-order", imageAt, UID(uid));
            lastImpl = impl;
            db->fileImages_.push_back(StoredImage{ImplementationID(impl), image});
        }
        Object& obj = db->Place(UID(uid));
        obj.cls = ClassID(cls);
        obj.present = true;
        obj.firstImage = first;
        obj.imageCount = implCount;
        ++db->count_;
    }
    if (in.Remaining() != 0) return damaged("file.left-over", at());
    if (db->Find(UID(root)) == nullptr) return damaged("file.root", 12);
    if (crc.Finish() != storedCrc) return damaged("file.checksum", bodyEnd + 4);
    db->root_ = UID(root);
    db->nextUID_ = nextUID;
    db->fileImagesLeft_ = db->fileImages_.size();
    db->fileBytes_ = std::move(owned);
    const ErrorCode checked = RunDocumentChecks(model, *db, damage);
    if (checked != kSuccess) return checked;
    db->ReleaseFileIfUnused();
    *out = std::move(db);
    return kSuccess;
}

ErrorCode DataBase::SaveToFile(const std::filesystem::path& path) {
    RemoveStaleTemporaryFiles(path);
    std::string bytes;
    if (!HostCatchOutOfMemory([&] { bytes = Serialize(); })) return kDocumentMemoryError;
    // A file no open would take is not written.
    if (bytes.size() > kMaxDocumentFileBytes) return kFileTooLargeError;
    std::string created;
    const int fd = CreateBeside(path, created);
    if (fd < 0) return kCannotWriteFileError;
    // The lock lives with the open file, not the descriptor: a second descriptor keeps it
    // until the new file has its place or is gone.
    const int lock = dup(fd);
    const bool written = lock >= 0 && WriteAll(fd, bytes) && Flush(fd);
    const bool closed = Close(fd);
    if (!written || !closed || !Rename(created, path)) {
        Delete(created);
        if (lock >= 0) close(lock);
        return kCannotWriteFileError;
    }
    close(lock);
    FlushFolder(path);
    file_ = path;
    modified_ = false;
    return kSuccess;
}

ErrorCode DataBase::OpenFile(ObjectModel& model, ChangeRecorder* recorder, const std::filesystem::path& path,
                             std::unique_ptr<DataBase>* out, DocumentDamage* damage) {
    out->reset();
    if (damage != nullptr) *damage = DocumentDamage{};
    RemoveStaleTemporaryFiles(path);
    // Opened without waiting (a pipe would wait for a writer for good), and read only when it
    // is a file: a pipe or a device (/dev/zero) could give bytes without end.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EISDIR ? kNotAFileError : kCannotOpenFileError;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return kCannotOpenFileError;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return kNotAFileError;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxDocumentFileBytes) {
        close(fd);
        return kFileTooLargeError;
    }
    (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The size it has now in one read, then whatever more there is: a file that grows as it
    // is read is read to its end, up to the largest a document may be. The bytes are not
    // cleared first; the read fills them.
    ErrorCode result = kSuccess;
    DocumentDamage found;
    const bool fitted = HostCatchOutOfMemory([&] {
        std::size_t capacity = static_cast<std::size_t>(st.st_size);
        std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(capacity);
        std::size_t size = 0;
        while (true) {
            if (size == capacity) {
                // Full: a byte more tells whether the file ends here, without growing for nothing.
                char probe = 0;
                const ssize_t n = read(fd, &probe, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    if (n < 0) result = kCannotOpenFileError;
                    break;
                }
                if (size >= kMaxDocumentFileBytes) {
                    result = kFileTooLargeError;
                    break;
                }
                const std::size_t grown =
                    std::min<std::size_t>(std::max<std::size_t>(capacity * 2, 1 << 16), kMaxDocumentFileBytes);
                auto larger = std::make_unique_for_overwrite<char[]>(grown);
                if (size != 0) std::memcpy(larger.get(), bytes.get(), size);
                bytes = std::move(larger);
                capacity = grown;
                bytes[size++] = probe;
                continue;
            }
            const ssize_t n = read(fd, bytes.get() + size, capacity - size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) result = kCannotOpenFileError;
                break;
            }
            size += static_cast<std::size_t>(n);
        }
        if (result != kSuccess) return;
        result = DeserializeOwned(model, recorder, std::move(bytes), size, out, found);
    });
    close(fd);
    if (!fitted) {
        out->reset();
        found = DocumentDamage{};
        result = kDocumentMemoryError;
    }
    if (result == kSuccess) (*out)->file_ = path;
    if (damage != nullptr) *damage = found;
    return result;
}
