// ZuStreamAgent: buffered sources and sinks of bytes under the text streams, with the memory
// and string agents.
//
// An agent has a read area and a write area, each three byte pointers (start, position, end),
// as a stream buffer has. Readers take the byte at the read position while it is short of the
// read-area end and call GetByte only when the area is used up; writers store at the write
// position while there is room and call Overflow otherwise (ReadByte and PutByte do exactly
// that). Failures are -1 results. An agent never owns the memory it works on. The agents over
// files, which know their file, are the file layer's (framework/files/file_stream_agent.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/base/out_of_memory.h"
#include "framework/text/text_encoding.h"
#include "framework/text/ustring.h"

// Whence of Seek.
enum ZuSeekWhence : int {
    kZuSeekStart = 0,
    kZuSeekCurrent = 1,
    kZuSeekEnd = 2,
};

// Side mask of Seek.
enum ZuSeekSide : int {
    kZuSeekRead = 1,
    kZuSeekWrite = 2,
};

class ZuStreamAgent {
public:
    ZuStreamAgent() = default;
    virtual ~ZuStreamAgent() = default;
    ZuStreamAgent(const ZuStreamAgent&) = delete;
    ZuStreamAgent& operator=(const ZuStreamAgent&) = delete;

    virtual std::u16string GetName() const { return {}; }
    virtual bool AcceptsEncoding(ZuTextEncoding) const { return true; }
    // Takes a byte 0-255 (-1: only write out what is pending); the byte, 0 for -1, or -1.
    virtual int Overflow(int byte) { (void)byte; return -1; }
    // Steps back one byte; byte is -1 or the value expected before the read position.
    virtual int Unget(int byte);
    virtual int Available() { return 0; }
    // Refills an exhausted read area; its first byte (not taken) or -1.
    virtual int Underflow() { return -1; }
    virtual int GetByte();
    virtual std::size_t Read(void* buffer, std::size_t count);
    virtual std::size_t Write(const void* bytes, std::size_t count);
    // The new position, or -1.
    virtual int64_t Seek(int64_t offset, int whence, int side) {
        (void)offset, (void)whence, (void)side;
        return -1;
    }
    virtual int Sync() { return 0; }
    virtual int64_t GetSize() { return readEnd_ - readStart_; }
    virtual int64_t SetSize(int64_t size) {
        (void)size;
        return GetSize();
    }

    int ReadByte() { return readPos_ < readEnd_ ? *readPos_++ : GetByte(); }
    // Takes count bytes of the read area at once, as many ReadByte calls would (no more than
    // the area holds).
    void SkipRead(std::size_t count) {
        readPos_ += std::min(count, static_cast<std::size_t>(readEnd_ - readPos_));
    }
    // The byte at the read position, not taken; -1 when the read area is used up.
    int PeekByte() const { return readPos_ < readEnd_ ? *readPos_ : -1; }
    // The byte, or -1 when the agent refuses it.
    int PutByte(uint8_t byte) {
        if (writePos_ < writeEnd_) {
            *writePos_++ = byte;
            return byte;
        }
        return Overflow(byte);
    }

    ZuTextEncoding encoding = kZuEncodingWindows1252;

    // The areas, for callers that look at the buffered bytes (and for tests).
    const uint8_t* ReadStart() const { return readStart_; }
    const uint8_t* ReadPosition() const { return readPos_; }
    const uint8_t* ReadEnd() const { return readEnd_; }
    const uint8_t* WriteStart() const { return writeStart_; }
    const uint8_t* WritePosition() const { return writePos_; }
    const uint8_t* WriteEnd() const { return writeEnd_; }

protected:
    void SetReadArea(uint8_t* start, uint8_t* position, uint8_t* end) {
        readStart_ = start;
        readPos_ = position;
        readEnd_ = end;
    }
    void SetWriteArea(uint8_t* start, uint8_t* position, uint8_t* end) {
        writeStart_ = start;
        writePos_ = position;
        writeEnd_ = end;
    }

    uint8_t* readStart_ = nullptr;
    uint8_t* readPos_ = nullptr;
    uint8_t* readEnd_ = nullptr;
    uint8_t* writeStart_ = nullptr;
    uint8_t* writePos_ = nullptr;
    uint8_t* writeEnd_ = nullptr;
};

// Reads a byte range of the caller's. The creator sets the encoding (Windows-1252 for 8-bit
// text, UTF-16 for UTF-16 text).
class ZuMemoryStreamAgent : public ZuStreamAgent {
public:
    ZuMemoryStreamAgent() = default;
    ZuMemoryStreamAgent(const void* begin, const void* end);

    // Moves the read position (side 1, and the write position by the same offset with side
    // 3) or else the write position (side 2) to a target within the area; -1 for a target
    // outside it, which leaves the positions.
    int64_t Seek(int64_t offset, int whence, int side) override;
};

// Reads and writes the UTF-16 storage of a string it does not own, two bytes a unit. Writing
// past the end lengthens the string by whole units; Overflow(-1) ends the string where the
// writing stopped.
template <class String = ustring>
class ZuStringStreamAgent : public ZuMemoryStreamAgent {
public:
    explicit ZuStringStreamAgent(String* text) : text_(text) {
        encoding = kZuEncodingUtf16;
        if (text_ == nullptr) return;
        uint8_t* start = Storage();
        uint8_t* end = start + text_->size() * 2;
        SetReadArea(start, start, end);
        SetWriteArea(start, start, end);
    }

    bool AcceptsEncoding(ZuTextEncoding e) const override { return e == kZuEncodingUtf16; }

    int Overflow(int byte) override {
        if (text_ == nullptr) return -1;
        if (byte == -1) {
            text_->resize((Written() + 1) / 2);
            Rebase(Written());
            return 0;
        }
        if (!Reserve(Written() + 1)) return -1;
        *writePos_++ = static_cast<uint8_t>(byte);
        if (readEnd_ < writePos_) readEnd_ = writePos_;
        return byte;
    }

    std::size_t Write(const void* bytes, std::size_t count) override {
        if (text_ == nullptr || bytes == nullptr || count == 0) return 0;
        if (!Reserve(Written() + count)) return 0;
        std::copy_n(static_cast<const uint8_t*>(bytes), count, writePos_);
        writePos_ += count;
        if (readEnd_ < writePos_) readEnd_ = writePos_;
        return count;
    }

    int64_t GetSize() override {
        return text_ ? static_cast<int64_t>(text_->size() * 2) : ZuStreamAgent::GetSize();
    }

private:
    uint8_t* Storage() { return reinterpret_cast<uint8_t*>(text_->data()); }
    std::size_t Written() const { return static_cast<std::size_t>(writePos_ - writeStart_); }

    // Lengthens the string (by zero units) so that byteCount bytes from the write-area start
    // fit, and moves the areas onto its storage; false when memory runs out.
    bool Reserve(std::size_t byteCount) {
        if (byteCount <= text_->size() * 2) return true;
        const std::size_t readEnd = static_cast<std::size_t>(readEnd_ - readStart_);
        if (!CatchOutOfMemory([&] { text_->resize((byteCount + 1) / 2); })) return false;
        Rebase(readEnd);
        return true;
    }

    // Points the areas at the string's storage again, keeping the positions' offsets; the
    // read area ends at readEnd (cut to the storage).
    void Rebase(std::size_t readEnd) {
        const auto readPos = static_cast<std::size_t>(readPos_ - readStart_);
        const auto writePos = static_cast<std::size_t>(writePos_ - writeStart_);
        uint8_t* start = Storage();
        const std::size_t size = text_->size() * 2;
        SetReadArea(start, start + std::min(readPos, size), start + std::min(readEnd, size));
        SetWriteArea(start, start + std::min(writePos, size), start + size);
    }

    String* text_;
};
