// IXferBytes and IPMStream: the byte transfers under persistent data, and the typed stream
// over them through which persistent implementations read and write themselves.
//
// A stream has one direction. Each Xfer operation reads into its argument when the stream is
// reading and writes the argument when it is writing, so one ReadWrite function serves both.
// Values are stored little-endian; a UID is stored as its 32-bit number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/core/ids.h"
#include "host/core/pm_unknown.h"

// Seek modes shared by IXferBytes and IPMStream.
enum SeekMode : int32_t {
    kSeekFromStart = 1,
    kSeekFromCurrent = 2,
    kSeekFromEnd = 4,
};

// Stream states.
enum StreamState : int16_t {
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
    static constexpr PMIID kIID{0xF0000101};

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
