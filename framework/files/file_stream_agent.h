// ZuFileStreamAgent and ZuMacHandleStreamAgent: stream agents over an open file of the file
// layer and over a growable memory handle.
//
// A file agent reads in 512-byte blocks or writes them, one or the other: its read and write
// areas share one buffer. The write area holds 511 bytes, so that Overflow can add the 512th
// before the block goes out. A handle agent copies 256 bytes at a time between the handle and
// its buffer; its logical length ends where the last write stopped.
#pragma once

#include <cstdint>

#include "framework/base/mac_memory.h"
#include "framework/files/mac_files.h"
#include "framework/files/zu_file.h"
#include "framework/text/stream_agent.h"

// Open modes of a file agent.
inline constexpr int kZuOpenRead = 0x01;
inline constexpr int kZuOpenWrite = 0x02;          // alone: the file is emptied
inline constexpr int kZuOpenAppend = 0x10;
inline constexpr int kZuOpenAppendWrite = 0x20;

// The open file of a file agent and the status of its last operation.
class ZuFileAgentBase {
public:
    ZuFileAgentBase() = default;
    ZuFileAgentBase(const ZuFileAgentBase&) = delete;
    ZuFileAgentBase& operator=(const ZuFileAgentBase&) = delete;

    // Opens the file: for reading and writing with kZuOpenRead and a writing bit, for writing
    // with a writing bit alone, else for reading. A file busy or locked (kMacFileBusy,
    // kMacFileOpenForWriting, kMacPermissionRefused) is tried again once a second, up to retries
    // more times. Plain writing empties the file; the append modes start at its end. The result
    // is also the last error.
    [[nodiscard]] MacStatus Open(const ZuFile& spec, int mode, int retries);
    // Closes the file when one is open (a borrowed one is let go, not closed); the result is
    // also the last error.
    [[nodiscard]] MacStatus Close();
    // Whence 0 from the start, 2 from the end, else from the current position. The new
    // position, or -1 with the failure as the last error.
    int64_t SetPosition(int64_t offset, int whence);

    MacFileRefNum RefNum() const { return refNum_; }
    MacStatus LastError() const { return lastError_; }
    bool IsOpen() const { return open_; }

protected:
    ~ZuFileAgentBase() = default;

    MacFileRefNum refNum_ = 0;
    MacStatus lastError_ = kMacNoError;
    bool open_ = false;
    // False for a file another owner keeps open and closes.
    bool owned_ = true;
    // The file position of the first buffered byte.
    int64_t bufferPosition_ = 0;
};

class ZuFileStreamAgent : public ZuStreamAgent, public ZuFileAgentBase {
public:
    static constexpr int kBufferSize = 512;

    // UTF-8 unless an encoding is given; no file is open.
    ZuFileStreamAgent() : ZuFileStreamAgent(kZuEncodingUtf8) {}
    explicit ZuFileStreamAgent(ZuTextEncoding e);
    // Writes out what is pending and closes the file.
    ~ZuFileStreamAgent() override;

    // Opens the file (ZuFileAgentBase::Open), then takes its position as that of the first
    // buffered byte and keeps the spec. A nonzero result (also the last error) means the agent
    // holds no usable file.
    [[nodiscard]] MacStatus Open(const ZuFile& spec, int mode, int retries);
    // Reads and writes a file that another owner keeps open (a replacement's candidate), from
    // its current position; Close and the destructor let it go without closing it. 0, or the
    // status of reading the position (also the last error).
    [[nodiscard]] MacStatus Borrow(MacFileRefNum reference, const ZuFile& spec);

    std::u16string GetName() const override { return spec_.Path(); }
    // The file the agent was opened on.
    ZuFile GetFileSpec() const;
    int Overflow(int byte) override;
    int Underflow() override;
    // Within the buffered block only the read position moves; otherwise the file is
    // positioned and the buffer emptied. Output still pending is written out first.
    int64_t Seek(int64_t offset, int whence, int side) override;
    // Writes out what is pending: 0, or -1 when the file refused it.
    int Sync() override;
    // The file's size; 0 without a file.
    int64_t GetSize() override;

private:
    void EmptyAreas();

    uint8_t buffer_[kBufferSize];
    ZuFile spec_;
};

// Works on a handle it does not own.
class ZuMacHandleStreamAgent : public ZuMemoryStreamAgent {
public:
    static constexpr int kBufferSize = 256;

    ZuMacHandleStreamAgent(MacHandle handle, ZuTextEncoding e);

    int Overflow(int byte) override;
    int Underflow() override;
    // Output pending, then the position of the first buffered byte moved to the target
    // (within the logical length).
    int64_t Seek(int64_t offset, int whence, int side) override;
    // Writes out what is pending (-1 when the handle cannot grow), else takes in what was
    // read; 0.
    int Sync() override;
    // The logical length.
    int64_t GetSize() override { return length_; }
    // Makes the logical length size, cut to the handle's size, after a Sync (output pending is
    // written, not lost).
    int64_t SetSize(int64_t size) override;

private:
    void EmptyAreas();

    MacHandle handle_;
    int64_t position_ = 0;  // of the first buffered byte
    int64_t blockSize_ = 0;
    int64_t length_ = 0;
    uint8_t buffer_[kBufferSize];
};
