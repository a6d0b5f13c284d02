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
// A reader refuses the file as damaged when the magic, version, marker or checksum is wrong,
// when a count or length reaches past the end, when UIDs or ImplementationIDs are not
// ascending, when a UID is 0 or not below the next UID, when the root is not among the
// objects, or when bytes are left over; then the document checks that host libraries add
// (AddDocumentCheck) look at the records they own. Images of implementations that are not
// registered, and objects of classes that are not, are kept and written back byte for byte.
//
// A save replaces the file whole or not at all: the bytes go into a new file beside it, of a
// name nobody can guess, created exclusively with mode 0666 (so the process's umask applies as
// to any new document); the file is flushed to the disk, renamed over the target, and the
// folder is flushed too. A failure leaves the old file as it was and removes the new one.
// Each step asks the host's fault plan first (host/core/file_faults.h).
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/core/boss.h"
#include "host/core/database.h"
#include "host/core/file_faults.h"
#include "host/core/host_ids.h"
#include "host/core/pm_stream.h"

// Runs the checks added by AddDocumentCheck (database.cpp).
ErrorCode RunDocumentChecks(const ObjectModel& model, DataBase& db);

namespace {

constexpr char kMagic[8] = {'\x89', 'V', 'C', 'D', 'O', 'C', '\r', '\n'};
constexpr char kEndMarker[4] = {'V', 'E', 'N', 'D'};
constexpr uint32_t kFormatVersion = 1;
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kTrailerSize = 8;

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t Crc(const char* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt at a time.
    while (size > 0) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// Reads from a byte range, never past its end.
class Reader {
public:
    Reader(const char* data, std::size_t size) : data_(data), size_(size) {}
    bool U32(uint32_t& v) {
        if (size_ - pos_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool Bytes(std::size_t n, std::string& out) {
        if (size_ - pos_ < n) return false;
        out.assign(data_ + pos_, n);
        pos_ += n;
        return true;
    }
    std::size_t Remaining() const { return size_ - pos_; }

private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

constexpr int kNameAttempts = 100;

// Creates the new file beside the target; its descriptor, or -1.
int CreateBeside(const std::filesystem::path& target, std::string& created) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        uint64_t number = 0;
        if (getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) return -1;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016" PRIx64 ".tmp", number);
        created = target.string() + suffix;
        if (NextFileFault(FileFaultOperation::kOpen).Fails()) return -1;
        const int fd = open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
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
    (void)fsync(fd);
    close(fd);
}

}  // namespace

void DataBase::AppendImages(const Object& obj, std::string& out, IPMStream* scratch) const {
    // What CaptureAllImages gives, without copying: the stored images, and the made persistent
    // implementations, which win over a stored image of the same implementation.
    struct Entry {
        ImplementationID impl;
        const std::string* stored;
        const Boss::Instance* made;
        ReadWriteImplFn readWrite;
    };
    static thread_local std::vector<Entry> entries;  // kept, so objects reuse its room
    entries.clear();
    for (const auto& [impl, bytes] : obj.stored) entries.push_back(Entry{impl, &bytes, nullptr, nullptr});
    if (obj.boss != nullptr) {
        for (const Boss::Instance& inst : obj.boss->Instances()) {
            const ImplementationRecord* rec = model_.FindImplementation(inst.impl);
            if (rec == nullptr || rec->readWrite == nullptr) continue;
            auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.impl == inst.impl; });
            if (same != entries.end()) *same = Entry{inst.impl, nullptr, &inst, rec->readWrite};
            else entries.push_back(Entry{inst.impl, nullptr, &inst, rec->readWrite});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.impl < b.impl; });
    PutU32(out, static_cast<uint32_t>(entries.size()));
    auto* memory = static_cast<MemoryXferBytes*>(static_cast<PMStream*>(scratch)->GetXferBytes());
    for (const Entry& e : entries) {
        PutU32(out, e.impl.Get());
        if (e.stored != nullptr) {
            PutU32(out, static_cast<uint32_t>(e.stored->size()));
            out += *e.stored;
            continue;
        }
        scratch->Seek(0, kSeekFromStart);
        memory->SetEndOfStream();
        e.readWrite(e.made->object, scratch, e.impl);
        PutU32(out, static_cast<uint32_t>(memory->Bytes().size()));
        out += memory->Bytes();
    }
}

std::string DataBase::Serialize() const {
    std::string out;
    // About what the last save wrote, so the text is not moved while it grows.
    out.reserve(serializedSizeHint_ + serializedSizeHint_ / 8);
    out.append(kMagic, sizeof kMagic);
    PutU32(out, kFormatVersion);
    PutU32(out, root_.Get());
    PutU32(out, nextUID_);
    PutU32(out, static_cast<uint32_t>(objects_.size()));
    // One scratch stream for every image written from an object.
    InterfacePtr<IPMStream> scratch(StreamUtil::CreateMemoryStreamWrite());
    for (const auto& [uid, obj] : objects_) {
        PutU32(out, uid.Get());
        PutU32(out, obj.cls.Get());
        AppendImages(obj, out, scratch);
    }
    out.append(kEndMarker, sizeof kEndMarker);
    PutU32(out, Crc(out.data(), out.size()));
    serializedSizeHint_ = out.size();
    return out;
}

ErrorCode DataBase::Deserialize(ObjectModel& model, ChangeRecorder* recorder, const std::string& bytes,
                                std::unique_ptr<DataBase>* out) {
    out->reset();
    if (bytes.size() < kHeaderSize + kTrailerSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return kDamagedFileError;
    const std::size_t bodyEnd = bytes.size() - kTrailerSize;
    if (std::memcmp(bytes.data() + bodyEnd, kEndMarker, sizeof kEndMarker) != 0) return kDamagedFileError;
    Reader crcReader(bytes.data() + bodyEnd + 4, 4);
    uint32_t storedCrc = 0;
    if (!crcReader.U32(storedCrc) || storedCrc != Crc(bytes.data(), bodyEnd + 4)) return kDamagedFileError;

    Reader in(bytes.data() + sizeof kMagic, bodyEnd - sizeof kMagic);
    uint32_t version = 0, root = 0, nextUID = 0, count = 0;
    if (!in.U32(version) || !in.U32(root) || !in.U32(nextUID) || !in.U32(count)) return kDamagedFileError;
    if (version != kFormatVersion || root == 0 || root >= nextUID) return kDamagedFileError;
    // Each object record takes at least 12 bytes, so a count beyond that is damage.
    if (count > in.Remaining() / 12) return kDamagedFileError;

    auto db = std::make_unique<DataBase>(model, Kind::kDocument, recorder);
    uint32_t lastUID = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t uid = 0, cls = 0, implCount = 0;
        if (!in.U32(uid) || !in.U32(cls) || !in.U32(implCount)) return kDamagedFileError;
        if (uid <= lastUID || uid >= nextUID || implCount > in.Remaining() / 8) return kDamagedFileError;
        lastUID = uid;
        Object obj{ClassID(cls), nullptr, {}};
        uint32_t lastImpl = 0;
        for (uint32_t j = 0; j < implCount; ++j) {
            uint32_t impl = 0, length = 0;
            std::string image;
            if (!in.U32(impl) || !in.U32(length) || !in.Bytes(length, image)) return kDamagedFileError;
            if (j != 0 && impl <= lastImpl) return kDamagedFileError;
            lastImpl = impl;
            // Both ascending, so each goes at the end.
            obj.stored.emplace_hint(obj.stored.end(), ImplementationID(impl), std::move(image));
        }
        db->objects_.emplace_hint(db->objects_.end(), UID(uid), std::move(obj));
    }
    if (in.Remaining() != 0 || db->objects_.count(UID(root)) == 0) return kDamagedFileError;
    db->root_ = UID(root);
    db->nextUID_ = nextUID;
    const ErrorCode checked = RunDocumentChecks(model, *db);
    if (checked != kSuccess) return checked;
    *out = std::move(db);
    return kSuccess;
}

ErrorCode DataBase::SaveToFile(const std::filesystem::path& path) {
    const std::string bytes = Serialize();
    std::string created;
    const int fd = CreateBeside(path, created);
    if (fd < 0) return kCannotWriteFileError;
    const bool written = WriteAll(fd, bytes) && Flush(fd);
    const bool closed = Close(fd);
    if (!written || !closed || !Rename(created, path)) {
        Delete(created);
        return kCannotWriteFileError;
    }
    FlushFolder(path);
    file_ = path;
    modified_ = false;
    return kSuccess;
}

ErrorCode DataBase::OpenFile(ObjectModel& model, ChangeRecorder* recorder, const std::filesystem::path& path,
                             std::unique_ptr<DataBase>* out) {
    out->reset();
    std::ifstream file(path, std::ios::binary);
    if (!file) return kCannotOpenFileError;
    // The size it has now in one read, then whatever more there is in blocks: a character at
    // a time, or a text that grows as it is read, is slow for documents of many megabytes.
    std::string bytes;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > 0 && size < (std::size_t{1} << 40)) {
        bytes.resize(static_cast<std::size_t>(size));
        file.read(bytes.data(), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<std::size_t>(file.gcount()));
    }
    std::vector<char> block(1 << 16);
    while (file && (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0))
        bytes.append(block.data(), static_cast<std::size_t>(file.gcount()));
    if (file.bad()) return kCannotOpenFileError;
    const ErrorCode result = Deserialize(model, recorder, bytes, out);
    if (result == kSuccess) (*out)->file_ = path;
    return result;
}
