// The file and handle stream agents.
#include "framework/files/file_stream_agent.h"

#include <algorithm>
#include <cstring>

#include "framework/files/mac_services.h"

namespace {

constexpr int32_t kRetryTicks = 60;

}  // namespace

MacStatus ZuFileAgentBase::Open(const ZuFile& spec, int mode, int retries) {
    // A second open would leave the first file's slot taken for good. The caller gave that
    // file up by opening another: its close has no one to report to (the slot is free either way).
    if (refNum_ != 0) (void)Close();
    const bool writes = (mode & (kZuOpenWrite | kZuOpenAppendWrite)) != 0;
    const uint8_t permission = writes ? ((mode & kZuOpenRead) != 0 ? kMacPermissionReadWrite : kMacPermissionWrite)
                                      : kMacPermissionRead;
    MacFileRefNum reference = 0;
    MacStatus status = MacFileOpen(spec.Path(), permission, &reference);
    for (int attempt = 0; attempt < retries && (status == kMacFileOpenForWriting || status == kMacPermissionRefused ||
                                               status == kMacFileBusy);
         ++attempt) {
        MacDelay(kRetryTicks, nullptr);
        status = MacFileOpen(spec.Path(), permission, &reference);
    }
    if (status == kMacNoError) {
        refNum_ = reference;
        open_ = true;
        owned_ = true;
        // A failure to empty the file or to reach its end is the open's failure: writing
        // would otherwise leave old bytes behind or overwrite them.
        if ((mode & (kZuOpenRead | kZuOpenWrite | kZuOpenAppend | kZuOpenAppendWrite)) == kZuOpenWrite)
            status = MacFileSetEOF(reference, kMacFromStart, 0);
        else if ((mode & (kZuOpenAppend | kZuOpenAppendWrite)) != 0)
            status = MacFileSetPos(reference, kMacFromEnd, 0);
    }
    lastError_ = status;
    return status;
}

MacStatus ZuFileAgentBase::Close() {
    if (refNum_ != 0) {
        if (owned_) lastError_ = MacFileClose(refNum_);
        refNum_ = 0;
    }
    open_ = false;
    owned_ = true;
    return lastError_;
}

int64_t ZuFileAgentBase::SetPosition(int64_t offset, int whence) {
    const MacPositionMode mode = whence == kZuSeekStart ? kMacFromStart
                                 : whence == kZuSeekEnd ? kMacFromEnd
                                                        : kMacFromCurrent;
    MacStatus status = MacFileSetPos(refNum_, mode, offset);
    int64_t position = -1;
    if (status == kMacNoError) status = MacFileGetPos(refNum_, &position);
    if (status != kMacNoError) {
        lastError_ = status;
        return -1;
    }
    return position;
}

ZuFileStreamAgent::ZuFileStreamAgent(ZuTextEncoding e) {
    encoding = e;
    EmptyAreas();
}

ZuFileStreamAgent::~ZuFileStreamAgent() {
    // Owners that must know whether the bytes reached the file sync and close before; a
    // destructor has no one to report to.
    if (open_) {
        Sync();
        (void)Close();
    }
}

void ZuFileStreamAgent::EmptyAreas() {
    SetReadArea(buffer_, buffer_, buffer_);
    SetWriteArea(buffer_, buffer_, buffer_ + kBufferSize - 1);
}

MacStatus ZuFileStreamAgent::Open(const ZuFile& spec, int mode, int retries) {
    if (ZuFileAgentBase::Open(spec, mode, retries) != kMacNoError) return lastError_;
    int64_t position = 0;
    const MacStatus status = MacFileGetPos(refNum_, &position);
    if (status != kMacNoError) {
        lastError_ = status;
        return status;
    }
    bufferPosition_ = position;
    EmptyAreas();
    spec_.Assign(spec);
    return kMacNoError;
}

MacStatus ZuFileStreamAgent::Borrow(MacFileRefNum reference, const ZuFile& spec) {
    // As in Open: the file given up has no one to report its close to.
    if (refNum_ != 0) (void)Close();
    int64_t position = 0;
    lastError_ = MacFileGetPos(reference, &position);
    if (lastError_ != kMacNoError) return lastError_;
    refNum_ = reference;
    open_ = true;
    owned_ = false;
    bufferPosition_ = position;
    EmptyAreas();
    spec_.Assign(spec);
    return kMacNoError;
}

ZuFile ZuFileStreamAgent::GetFileSpec() const {
    ZuFile copy;
    copy.Assign(spec_);
    return copy;
}

int ZuFileStreamAgent::Underflow() {
    if (!open_) return -1;
    int32_t count = 0;
    const MacStatus status = MacFileRead(refNum_, kMacAtCurrent, 0, kBufferSize, buffer_, &count);
    if (count <= 0 || (status != kMacNoError && status != kMacEndOfFile)) {
        lastError_ = status;
        return -1;
    }
    bufferPosition_ += readEnd_ - readStart_;
    SetReadArea(buffer_, buffer_, buffer_ + count);
    SetWriteArea(buffer_, buffer_, buffer_);
    return buffer_[0];
}

int ZuFileStreamAgent::Overflow(int byte) {
    if (!open_) return -1;
    if (byte != -1) *writePos_++ = static_cast<uint8_t>(byte);
    const auto count = static_cast<int32_t>(writePos_ - writeStart_);
    // Nothing pending: a reader's buffer stays as it is.
    if (count == 0) return 0;
    int32_t written = 0;
    MacStatus status = MacFileWrite(refNum_, kMacAtCurrent, 0, count, writeStart_, &written);
    if (status == kMacNoError && written != count) status = kMacIOError;
    if (status != kMacNoError) {
        // What reached the file leaves the buffer; the rest, without the byte refused, stays
        // pending for another try.
        written = std::clamp(written, 0, count);
        std::memmove(writeStart_, writeStart_ + written, static_cast<std::size_t>(count - written));
        writePos_ -= written;
        bufferPosition_ += written;
        if (byte != -1) --writePos_;
        lastError_ = status;
        return -1;
    }
    bufferPosition_ += written;
    EmptyAreas();
    return byte == -1 ? 0 : byte;
}

int ZuFileStreamAgent::Sync() { return Overflow(-1) == -1 ? -1 : 0; }

int64_t ZuFileStreamAgent::Seek(int64_t offset, int whence, int) {
    if (writePos_ > writeStart_ && Overflow(-1) == -1) return -1;
    const int64_t length = readEnd_ - readStart_;
    if (whence == kZuSeekCurrent) {
        const int64_t target = (readPos_ - readStart_) + offset;
        if (target >= 0 && target <= length) {
            readPos_ = readStart_ + target;
            return bufferPosition_ + target;
        }
    } else if (whence == kZuSeekStart && offset >= bufferPosition_ && offset <= bufferPosition_ + length) {
        readPos_ = readStart_ + (offset - bufferPosition_);
        return offset;
    }
    if (!open_) return -1;
    // The file stands at the end of the read area.
    const int64_t fileOffset = whence == kZuSeekCurrent ? offset - (readEnd_ - readPos_) : offset;
    const int64_t position = SetPosition(fileOffset, whence);
    if (position == -1) {
        // Back to the end of the read area, where reading goes on.
        (void)MacFileSetPos(refNum_, kMacFromStart, bufferPosition_ + (readEnd_ - readStart_));
        return -1;
    }
    bufferPosition_ = position;
    EmptyAreas();
    return position;
}

int64_t ZuFileStreamAgent::GetSize() {
    if (!open_) return 0;
    int64_t here = 0;
    int64_t size = 0;
    if (MacFileGetPos(refNum_, &here) != kMacNoError || MacFileSetPos(refNum_, kMacFromEnd, 0) != kMacNoError ||
        MacFileGetPos(refNum_, &size) != kMacNoError)
        return 0;
    // Back to a position just read: only a descriptor gone bad refuses it, and then the next
    // read or write reports it.
    (void)MacFileSetPos(refNum_, kMacFromStart, here);
    return size;
}

ZuMacHandleStreamAgent::ZuMacHandleStreamAgent(MacHandle handle, ZuTextEncoding e) : handle_(handle) {
    encoding = e;
    blockSize_ = handle ? handle->size : 0;
    length_ = blockSize_;
    SetReadArea(buffer_, buffer_, buffer_);
    SetWriteArea(buffer_, buffer_, buffer_);
}

void ZuMacHandleStreamAgent::EmptyAreas() {
    SetReadArea(buffer_, buffer_, buffer_);
    SetWriteArea(buffer_, buffer_, buffer_);
}

int ZuMacHandleStreamAgent::Underflow() {
    if (handle_ == nullptr) return -1;
    position_ += readEnd_ - readStart_;
    SetReadArea(buffer_, buffer_, buffer_);
    if (position_ >= length_) return -1;
    const int64_t count = std::min<int64_t>(kBufferSize, length_ - position_);
    std::memcpy(buffer_, static_cast<const uint8_t*>(handle_->block) + position_, static_cast<std::size_t>(count));
    SetReadArea(buffer_, buffer_, buffer_ + count);
    // No room: the first byte written goes to Overflow, which writes at the right place.
    SetWriteArea(buffer_, buffer_, buffer_);
    return buffer_[0];
}

int ZuMacHandleStreamAgent::Overflow(int byte) {
    if (handle_ == nullptr) return -1;
    if (byte != -1) *writePos_++ = static_cast<uint8_t>(byte);
    const int64_t count = writePos_ - writeStart_;
    if (count == 0) return 0;
    if (position_ + count > blockSize_) {
        if (SetMacHandleSize(handle_, position_ + count) != kMacNoError) {
            // The agent stays as it was.
            if (byte != -1) --writePos_;
            return -1;
        }
        blockSize_ = position_ + count;
    }
    std::memcpy(static_cast<uint8_t*>(handle_->block) + position_, writeStart_, static_cast<std::size_t>(count));
    position_ += count;
    length_ = position_;
    SetReadArea(buffer_, buffer_, buffer_);
    SetWriteArea(buffer_, buffer_, buffer_ + kBufferSize - 1);
    return byte == -1 ? 0 : byte;
}

int ZuMacHandleStreamAgent::Sync() {
    if (writePos_ > writeStart_) return Overflow(-1) == -1 ? -1 : 0;
    position_ += readPos_ - readStart_;
    SetReadArea(buffer_, buffer_, buffer_);
    return 0;
}

int64_t ZuMacHandleStreamAgent::Seek(int64_t offset, int whence, int) {
    if (Sync() != 0) return -1;
    int64_t target;
    switch (whence) {
        case kZuSeekStart: target = offset; break;
        case kZuSeekCurrent: target = position_ + offset; break;
        case kZuSeekEnd: target = length_ + offset; break;
        default: return -1;
    }
    if (target < 0 || target > length_) return -1;
    position_ = target;
    EmptyAreas();
    return target;
}

int64_t ZuMacHandleStreamAgent::SetSize(int64_t size) {
    if (Sync() != 0) return -1;
    blockSize_ = handle_ ? handle_->size : 0;
    size = std::clamp<int64_t>(size, 0, blockSize_);
    length_ = size;
    if (position_ > size) position_ = size;
    EmptyAreas();
    return size;
}
