// The base agent's byte operations and the memory agent's seek.
#include "framework/text/stream_agent.h"

#include <cstring>

// Moves bytes between callers and an agent's buffered areas, and repositions within a memory
// range. The base operations work directly on the area pointers while bytes or room remain, and
// turn to the virtual Underflow, Overflow and Seek only at an edge, which is where a derived agent
// steps in. The memory agent sets just a read area and keeps the base Underflow, so its reads end
// with the range.
int ZuStreamAgent::Unget(int byte) {
    if (readPos_ != nullptr && readPos_ > readStart_ && (byte == -1 || byte == readPos_[-1])) {
        --readPos_;
        // Success for -1 is reported as 0, since returning -1 would read as failure.
        return byte == -1 ? 0 : byte;
    }
    if (Seek(-1, kZuSeekCurrent, kZuSeekRead) == -1) return -1;
    return Underflow();
}

int ZuStreamAgent::GetByte() {
    if (readPos_ < readEnd_) return *readPos_++;
    // Underflow leaves its byte in the area, so the byte is still taken below, after checking that
    // the area really holds one.
    if (Underflow() == -1 || readPos_ >= readEnd_) return -1;
    return *readPos_++;
}

std::size_t ZuStreamAgent::Read(void* buffer, std::size_t count) {
    if (buffer == nullptr) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (readPos_ < readEnd_) {
            const std::size_t n = std::min(count - done, static_cast<std::size_t>(readEnd_ - readPos_));
            std::memcpy(out + done, readPos_, n);
            readPos_ += n;
            done += n;
        } else {
            // GetByte may refill the area while taking one byte; the next round then copies the
            // rest in bulk. At the end of the data the short count is returned.
            const int b = GetByte();
            if (b == -1) break;
            out[done++] = static_cast<uint8_t>(b);
        }
    }
    return done;
}

std::size_t ZuStreamAgent::Write(const void* bytes, std::size_t count) {
    if (bytes == nullptr) return 0;
    const auto* in = static_cast<const uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        if (writePos_ < writeEnd_) {
            const std::size_t n = std::min(count - done, static_cast<std::size_t>(writeEnd_ - writePos_));
            std::memcpy(writePos_, in + done, n);
            writePos_ += n;
            done += n;
        } else {
            // Overflow takes this byte itself and may open new room for the next round.
            if (Overflow(in[done]) == -1) break;
            ++done;
        }
    }
    return done;
}

ZuMemoryStreamAgent::ZuMemoryStreamAgent(const void* begin, const void* end) {
    // The range is only read through the read area; writes never reach it (no write area).
    auto* start = static_cast<uint8_t*>(const_cast<void*>(begin));
    auto* stop = static_cast<uint8_t*>(const_cast<void*>(end));
    // A null or reversed range leaves the areas null, so reads and seeks answer -1.
    if (start == nullptr || stop == nullptr || stop < start) return;
    SetReadArea(start, start, stop);
}

namespace {

// The target of a seek within an area of length bytes whose position is at current; -1 when
// it falls outside.
int64_t SeekTarget(int64_t offset, int whence, int64_t current, int64_t length) {
    int64_t target;
    switch (whence) {
        case kZuSeekStart: target = offset; break;
        case kZuSeekEnd: target = length + offset; break;
        case kZuSeekCurrent: target = current + offset; break;
        default: return -1;
    }
    // The length itself is a valid target, the position just past the last byte.
    return target < 0 || target > length ? -1 : target;
}

}  // namespace

int64_t ZuMemoryStreamAgent::Seek(int64_t offset, int whence, int side) {
    if ((side & kZuSeekRead) != 0 && readStart_ != nullptr) {
        // Relative to both positions at once is ambiguous.
        if (whence == kZuSeekCurrent && (side & kZuSeekWrite) != 0) return -1;
        const int64_t target = SeekTarget(offset, whence, readPos_ - readStart_, readEnd_ - readStart_);
        if (target == -1) return -1;
        readPos_ = readStart_ + target;
        // The target was checked against the read area only, so it is cut to a shorter write area.
        if ((side & kZuSeekWrite) != 0 && writeStart_ != nullptr)
            writePos_ = writeStart_ + std::min<int64_t>(target, writeEnd_ - writeStart_);
        return target;
    }
    // Side 3 also arrives here when there is no read area.
    if ((side & kZuSeekWrite) != 0 && writeStart_ != nullptr) {
        const int64_t target = SeekTarget(offset, whence, writePos_ - writeStart_, writeEnd_ - writeStart_);
        if (target == -1) return -1;
        writePos_ = writeStart_ + target;
        return target;
    }
    return -1;
}
