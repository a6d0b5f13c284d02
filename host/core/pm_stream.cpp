// The host's streams: bytes in memory or in a file, and the typed stream over them.
#include "host/core/pm_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "host/core/object_model.h"
#include "host/core/stream_records.h"

// Copies what is left and reports a shortfall through both the count and the state. With 10 bytes
// held and the position at 8, a request for 4 copies 2, moves to 10 and sets EOF. Seek may leave
// the position beyond the end, and the comparison keeps the unsigned subtraction from wrapping
// there.
std::size_t MemoryXferBytes::Read(void* buffer, std::size_t count) {
    const std::size_t available = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
    const std::size_t n = std::min(count, available);
    if (n != 0) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    // Reading exactly up to the end leaves the state good; EOF appears on the first request that
    // cannot be met in full.
    if (n < count) state_ = kStreamStateEOF;
    return n;
}

std::size_t MemoryXferBytes::Write(const void* bytes, std::size_t count) {
    if (count == 0) return 0;
    // Writing at the end, the usual case, appends.
    if (pos_ == bytes_.size()) {
        bytes_.append(static_cast<const char*>(bytes), count);
        pos_ += count;
        return count;
    }
    // A write after seeking beyond the end fills the gap with zero bytes, which also makes the
    // position valid for replace below.
    if (pos_ > bytes_.size()) bytes_.resize(pos_, '\0');
    // Only the part that lies over existing bytes is replaced, the rest extends the data. With 10
    // bytes held and the position at 8, writing 5 overwrites 2 and grows the data to 13.
    const std::size_t overlap = std::min(count, bytes_.size() - pos_);
    bytes_.replace(pos_, overlap, static_cast<const char*>(bytes), count);
    pos_ += count;
    return count;
}

// Any mode other than current or end counts from the start. A target before the start fails and
// leaves the position alone; one beyond the end is accepted and changes no data until a write
// follows.
uint64_t MemoryXferBytes::Seek(int64_t offset, SeekMode mode) {
    int64_t base = 0;
    if (mode == kSeekFromCurrent) base = static_cast<int64_t>(pos_);
    if (mode == kSeekFromEnd) base = static_cast<int64_t>(bytes_.size());
    const int64_t target = base + offset;
    if (target < 0) {
        state_ = kStreamStateFailure;
        return pos_;
    }
    pos_ = static_cast<std::size_t>(target);
    // Moving away ends an EOF condition, but a failure stays for the life of the object.
    if (state_ == kStreamStateEOF) state_ = kStreamStateGood;
    return pos_;
}

FileXferBytes::FileXferBytes(const std::filesystem::path& path, bool writing)
    : file_(std::fopen(path.c_str(), writing ? "wb" : "rb")) {
    if (file_ == nullptr) state_ = kStreamStateFailure;
}

// The result of Close is dropped here, so a writer that must know whether its data arrived calls
// Close itself first.
FileXferBytes::~FileXferBytes() { Close(); }

std::size_t FileXferBytes::Read(void* buffer, std::size_t count) {
    if (file_ == nullptr) return 0;
    const std::size_t n = std::fread(buffer, 1, count, file_);
    // fread returns a short count both at the end and on an error; ferror tells them apart.
    if (n < count) state_ = std::ferror(file_) ? kStreamStateFailure : kStreamStateEOF;
    return n;
}

std::size_t FileXferBytes::Write(const void* bytes, std::size_t count) {
    if (file_ == nullptr) return 0;
    const std::size_t n = std::fwrite(bytes, 1, count, file_);
    if (n < count) state_ = kStreamStateFailure;
    return n;
}

uint64_t FileXferBytes::Seek(int64_t offset, SeekMode mode) {
    if (file_ == nullptr) return 0;
    const int whence = mode == kSeekFromCurrent ? SEEK_CUR : mode == kSeekFromEnd ? SEEK_END : SEEK_SET;
    if (std::fseek(file_, offset, whence) != 0) state_ = kStreamStateFailure;
    else if (state_ == kStreamStateEOF) state_ = kStreamStateGood;
    // The position is asked for even after a failed seek, so the caller learns where the file
    // really stands.
    const long pos = std::ftell(file_);
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

void FileXferBytes::Flush() {
    if (file_ != nullptr && std::fflush(file_) != 0) state_ = kStreamStateFailure;
}

void FileXferBytes::SetEndOfStream() {
    if (file_ == nullptr) return;
    // ftruncate works on the descriptor, beneath the stdio buffer. Bytes still buffered must reach
    // the file first, or they would be written after the cut.
    Flush();
    const long pos = std::ftell(file_);
    if (pos < 0 || ftruncate(fileno(file_), pos) != 0) state_ = kStreamStateFailure;
}

// May be called repeatedly: later calls report the outcome kept in the state. An earlier write
// failure makes the result false even if fclose succeeds.
bool FileXferBytes::Close() {
    if (file_ == nullptr) return state_ != kStreamStateFailure;
    const bool ok = std::fclose(file_) == 0;
    // fclose gives up the FILE even when it fails, so the pointer is cleared either way and never
    // closed twice.
    file_ = nullptr;
    if (!ok) state_ = kStreamStateFailure;
    return ok && state_ != kStreamStateFailure;
}

PMStream::PMStream(std::unique_ptr<IXferBytes> bytes, bool reading) : bytes_(std::move(bytes)), reading_(reading) {
    // Starting in the failed state makes Transfer return before it would use the null pointer.
    if (bytes_ == nullptr) state_ = kStreamStateFailure;
}

IPMUnknown* PMStream::QueryInterface(PMIID iid) const {
    if (iid != IPMStream::kIID && iid != kIID_IUNKNOWN) return nullptr;
    // The returned pointer carries a reference of its own, which the caller must release.
    AddRef();
    return const_cast<PMStream*>(this);
}

void PMStream::Release() const {
    // The count starts at 1 for the creator. The private destructor leaves this as the way a
    // stream ends, and it destroys the owned bytes object too, closing a file. The counter is a
    // plain int, without synchronization between threads.
    if (--refs_ == 0) delete this;
}

void PMStream::Transfer(uint8_t* buf, std::size_t count) {
    // After EOF or a failure, writes are dropped and reads give zeros without touching the bytes
    // object.
    if (state_ != kStreamStateGood) {
        if (reading_) std::memset(buf, 0, count);
        return;
    }
    if (reading_) {
        if (bytes_->Read(buf, count) < count) {
            // The part that did arrive is erased as well: with 2 bytes left, a 4-byte integer
            // reads as 0, not as half a value.
            std::memset(buf, 0, count);
            state_ = bytes_->GetStreamState() == kStreamStateFailure ? kStreamStateFailure : kStreamStateEOF;
        }
    } else if (bytes_->Write(buf, count) < count) {
        state_ = kStreamStateFailure;
    }
}

// Encodes before the transfer when writing and decodes after it when reading. Transfer fills the
// whole buffer even on failure, so a failed read sets the value to 0.
template <class T>
T PMStream::XferLittleEndian(T& value) {
    uint8_t buf[sizeof(T)];
    if (!reading_) stream_records::PutLittle(value, buf);
    Transfer(buf, sizeof(T));
    if (reading_) value = stream_records::GetLittle<T>(buf);
    return value;
}

std::size_t PMStream::XferByte(uint8_t* bytes, std::size_t count) {
    if (count == 0) return 0;
    const bool wasGood = state_ == kStreamStateGood;
    Transfer(bytes, count);
    // All or nothing: a short read returns 0 although the source had moved past some bytes.
    return wasGood && state_ == kStreamStateGood ? count : 0;
}

uint8_t PMStream::XferByte(uint8_t& value) {
    Transfer(&value, 1);
    return value;
}

bool PMStream::XferBool(bool& value) {
    uint8_t b = value ? 1 : 0;
    Transfer(&b, 1);
    // Any nonzero byte reads as true.
    if (reading_) value = b != 0;
    return value;
}

int16_t PMStream::XferInt16(int16_t& value) { return XferLittleEndian(value); }
int32_t PMStream::XferInt32(int32_t& value) { return XferLittleEndian(value); }
int64_t PMStream::XferInt64(int64_t& value) { return XferLittleEndian(value); }

double PMStream::XferRealNumber(double& value) {
    uint64_t bits = 0;
    // The bit pattern travels as a 64-bit integer, so byte order is handled in one place. 1.0 has
    // the bits 0x3FF0000000000000 and is stored as six zero bytes, then F0 3F.
    std::memcpy(&bits, &value, sizeof bits);
    auto v = static_cast<int64_t>(bits);
    XferLittleEndian(v);
    if (reading_) {
        bits = static_cast<uint64_t>(v);
        std::memcpy(&value, &bits, sizeof bits);
    }
    return value;
}

UID PMStream::XferReference(UID& value) {
    auto v = static_cast<int32_t>(value.Get());
    XferLittleEndian(v);
    if (reading_) value = UID(static_cast<uint32_t>(v));
    return value;
}

ImplementationID PMStream::XferID(ImplementationID& value) {
    auto v = static_cast<int32_t>(value.Get());
    XferLittleEndian(v);
    if (reading_) value = ImplementationID(static_cast<uint32_t>(v));
    return value;
}

uint64_t PMStream::Seek(int64_t offset, SeekMode mode) {
    if (bytes_ == nullptr) return 0;
    const uint64_t pos = bytes_->Seek(offset, mode);
    // A failure of the bytes object is taken over at each seek, so resetting only the stream's own
    // state does not last. EOF is cleared, which lets a reader go back and read again.
    if (bytes_->GetStreamState() == kStreamStateFailure) state_ = kStreamStateFailure;
    else if (state_ == kStreamStateEOF) state_ = kStreamStateGood;
    return pos;
}

void PMStream::Flush() {
    if (bytes_ == nullptr) return;
    bytes_->Flush();
    if (bytes_->GetStreamState() == kStreamStateFailure) state_ = kStreamStateFailure;
}

void PMStream::Close() {
    // Only a file has something to close; for other sinks, and for a null one, this does nothing.
    // The caller's reference must still be released.
    if (auto* file = dynamic_cast<FileXferBytes*>(bytes_.get()); file != nullptr && !file->Close())
        state_ = kStreamStateFailure;
}

namespace {

// A sink the stream does not own: every call goes through to it.
class BorrowedXferBytes final : public IXferBytes {
public:
    // The stream owns and deletes this wrapper, whose destruction leaves the wrapped sink alone.
    explicit BorrowedXferBytes(IXferBytes* bytes) : bytes_(bytes) {}
    std::size_t Read(void* buffer, std::size_t count) override { return bytes_->Read(buffer, count); }
    std::size_t Write(const void* data, std::size_t count) override { return bytes_->Write(data, count); }
    uint64_t Seek(int64_t offset, SeekMode mode) override { return bytes_->Seek(offset, mode); }
    void Flush() override { bytes_->Flush(); }
    StreamState GetStreamState() override { return bytes_->GetStreamState(); }
    void SetEndOfStream() override { bytes_->SetEndOfStream(); }

private:
    IXferBytes* bytes_;
};

}  // namespace

namespace StreamUtil {

IPMStream* CreateMemoryStreamRead(std::string_view bytes) {
    // The bytes are copied, so the caller's buffer need not outlive the stream.
    return new PMStream(std::make_unique<MemoryXferBytes>(std::string(bytes)), true);
}

IPMStream* CreateMemoryStreamWrite() { return new PMStream(std::make_unique<MemoryXferBytes>(), false); }

IPMStream* CreateMemoryStreamWrite(IXferBytes* bytes, bool adopt, bool passThrough) {
    (void)passThrough;
    if (bytes == nullptr) return nullptr;
    if (adopt) return new PMStream(std::unique_ptr<IXferBytes>(bytes), false);
    return new PMStream(std::make_unique<BorrowedXferBytes>(bytes), false);
}

IPMStream* CreateFileStreamRead(const std::filesystem::path& path) {
    auto bytes = std::make_unique<FileXferBytes>(path, false);
    // A file that cannot be opened gives null rather than a stream in the failed state.
    if (!bytes->IsOpen()) return nullptr;
    return new PMStream(std::move(bytes), true);
}

IPMStream* CreateFileStreamWrite(const std::filesystem::path& path) {
    auto bytes = std::make_unique<FileXferBytes>(path, true);
    if (!bytes->IsOpen()) return nullptr;
    return new PMStream(std::move(bytes), false);
}

std::string GetMemoryStreamBytes(const IPMStream* stream) {
    const auto* s = dynamic_cast<const PMStream*>(stream);
    // The check is on the object the stream holds directly. A borrowed MemoryXferBytes sits behind
    // the wrapper and so yields an empty string; its owner reads Bytes() from it instead.
    const auto* memory = s ? dynamic_cast<const MemoryXferBytes*>(s->GetXferBytes()) : nullptr;
    return memory ? memory->Bytes() : std::string();
}

}  // namespace StreamUtil
