// IXferBytes and IPMStream: the byte transfers under persistent data, and the typed stream
// over them through which persistent implementations read and write themselves.
//
// A stream has one direction. Each Xfer operation reads into its argument when the stream is
// reading and writes the argument when it is writing, so one ReadWrite function serves both.
// Values are stored little-endian; a bool is one byte (0 or 1), a real is the 8 bytes of an
// IEEE double, a UID and an ImplementationID are their 32-bit numbers.
//
// A read past the end of the data sets the state to kStreamStateEOF; from then on every read
// yields zeros and moves nothing, so a reader of damaged data never sees stray bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "host/core/host_ids.h"
#include "host/core/ids.h"
#include "host/core/pm_unknown.h"

// Seek modes shared by IXferBytes and IPMStream.
enum SeekMode : int32_t {
    kSeekFromStart = 1,
    kSeekFromCurrent = 2,
    kSeekFromEnd = 4,
};

// Stream states.
enum [[nodiscard]] StreamState : int16_t {
    kStreamStateGood = 0,
    kStreamStateEOF = 1,
    kStreamStateFailure = 2,
};

// A source or sink of bytes, owned by whoever made it.
class IXferBytes {
public:
    virtual ~IXferBytes() = default;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* bytes, std::size_t count) = 0;
    virtual uint64_t Seek(int64_t offset, SeekMode mode) = 0;
    virtual void Flush() = 0;
    virtual StreamState GetStreamState() = 0;
    // The data ends at the current position.
    virtual void SetEndOfStream() = 0;
};

class IPMStream : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IPMSTREAM;

    // count bytes; returns the count transferred.
    virtual std::size_t XferByte(uint8_t* bytes, std::size_t count) = 0;
    virtual uint8_t XferByte(uint8_t& value) = 0;
    virtual bool XferBool(bool& value) = 0;
    virtual int16_t XferInt16(int16_t& value) = 0;
    virtual int32_t XferInt32(int32_t& value) = 0;
    virtual int64_t XferInt64(int64_t& value) = 0;
    virtual double XferRealNumber(double& value) = 0;
    virtual UID XferReference(UID& value) = 0;
    virtual ImplementationID XferID(ImplementationID& value) = 0;

    uint16_t XferInt16(uint16_t& value) {
        auto v = static_cast<int16_t>(value);
        XferInt16(v);
        return value = static_cast<uint16_t>(v);
    }
    uint32_t XferInt32(uint32_t& value) {
        auto v = static_cast<int32_t>(value);
        XferInt32(v);
        return value = static_cast<uint32_t>(v);
    }

    virtual uint64_t Seek(int64_t offset, SeekMode mode) = 0;
    virtual void Flush() = 0;
    virtual bool IsReading() const = 0;
    virtual bool IsWriting() const = 0;
    virtual StreamState GetStreamState() const = 0;
    // Marks the stream failed: a reader that finds damaged data says so here.
    virtual void SetStreamState(StreamState state) = 0;
    virtual void Close() = 0;
};

// Bytes in memory. A reader's bytes are given at construction; a writer's grow as written.
class MemoryXferBytes final : public IXferBytes {
public:
    MemoryXferBytes() = default;
    explicit MemoryXferBytes(std::string bytes) : bytes_(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* bytes, std::size_t count) override;
    uint64_t Seek(int64_t offset, SeekMode mode) override;
    void Flush() override {}
    StreamState GetStreamState() override { return state_; }
    void SetEndOfStream() override { bytes_.resize(pos_); }

    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::size_t pos_ = 0;
    StreamState state_ = kStreamStateGood;
};

// Bytes of a file, read or written through stdio.
class FileXferBytes final : public IXferBytes {
public:
    // Opens the file for reading, or creates (or empties) it for writing; IsOpen tells.
    FileXferBytes(const std::filesystem::path& path, bool writing);
    ~FileXferBytes() override;
    FileXferBytes(const FileXferBytes&) = delete;
    FileXferBytes& operator=(const FileXferBytes&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* bytes, std::size_t count) override;
    uint64_t Seek(int64_t offset, SeekMode mode) override;
    void Flush() override;
    StreamState GetStreamState() override { return state_; }
    void SetEndOfStream() override;
    // Flushes and closes; false when anything written was lost.
    bool Close();

private:
    std::FILE* file_ = nullptr;
    StreamState state_ = kStreamStateGood;
};

// The host's IPMStream over a source or sink of bytes it owns. Streams are plain reference
// counted objects, not bosses; they answer IPMStream and kIID_IUNKNOWN with themselves.
class PMStream final : public IPMStream {
public:
    PMStream(std::unique_ptr<IXferBytes> bytes, bool reading);

    IPMUnknown* QueryInterface(PMIID iid) const override;
    void AddRef() const override { ++refs_; }
    void Release() const override;

    std::size_t XferByte(uint8_t* bytes, std::size_t count) override;
    uint8_t XferByte(uint8_t& value) override;
    bool XferBool(bool& value) override;
    int16_t XferInt16(int16_t& value) override;
    int32_t XferInt32(int32_t& value) override;
    int64_t XferInt64(int64_t& value) override;
    double XferRealNumber(double& value) override;
    UID XferReference(UID& value) override;
    ImplementationID XferID(ImplementationID& value) override;
    using IPMStream::XferInt16;
    using IPMStream::XferInt32;

    uint64_t Seek(int64_t offset, SeekMode mode) override;
    void Flush() override;
    bool IsReading() const override { return reading_; }
    bool IsWriting() const override { return !reading_; }
    StreamState GetStreamState() const override { return state_; }
    void SetStreamState(StreamState state) override { state_ = state; }
    void Close() override;

    IXferBytes* GetXferBytes() const { return bytes_.get(); }

private:
    ~PMStream() = default;
    // Moves count bytes between buf and the stream in its direction; a short read zeroes
    // all of buf and marks the stream at its end.
    void Transfer(uint8_t* buf, std::size_t count);
    template <class T>
    T XferLittleEndian(T& value);

    std::unique_ptr<IXferBytes> bytes_;
    bool reading_;
    StreamState state_ = kStreamStateGood;
    mutable int refs_ = 1;
};

// Factories of the host's streams. Each returns a stream with one reference, or null.
namespace StreamUtil {
[[nodiscard]] IPMStream* CreateMemoryStreamRead(std::string_view bytes);
[[nodiscard]] IPMStream* CreateMemoryStreamWrite();
// A write stream over a byte sink: adopted (deleted with the stream) or only borrowed (the
// caller keeps it alive and deletes it). passThrough asks that each write reach the sink at
// once; the stand-in's streams never buffer, so both values behave alike. Null for no sink.
[[nodiscard]] IPMStream* CreateMemoryStreamWrite(IXferBytes* bytes, bool adopt, bool passThrough);
[[nodiscard]] IPMStream* CreateFileStreamRead(const std::filesystem::path& path);
[[nodiscard]] IPMStream* CreateFileStreamWrite(const std::filesystem::path& path);
// The bytes written so far to a stream made by CreateMemoryStreamWrite; empty for others.
std::string GetMemoryStreamBytes(const IPMStream* stream);
}  // namespace StreamUtil
