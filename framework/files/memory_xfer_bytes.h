// ZuMemoryXferBytes: the host's byte transfers over a ZuMemoryBlock; writing an object's
// persistent data into memory and reading it back; the short strings of persistent records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/base/memory_block.h"
#include "host/core/ids.h"
#include "host/core/pm_stream.h"
#include "host/core/uid.h"

// Starts empty and writable; writes grow the block in 4096-byte granules. A read past the
// end gives fewer bytes and kStreamStateEOF, a write that cannot grow the block fewer bytes
// and kStreamStateFailure; a stream in either state takes no writes until a Seek.
class ZuMemoryXferBytes : public IXferBytes {
public:
    ZuMemoryXferBytes() = default;
    ~ZuMemoryXferBytes() override;
    ZuMemoryXferBytes(const ZuMemoryXferBytes&) = delete;
    ZuMemoryXferBytes& operator=(const ZuMemoryXferBytes&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* bytes, std::size_t count) override;
    // kSeekFromCurrent and kSeekFromEnd (a positive offset counts back from the end); any
    // other mode from the start. The result is kept within the data; the state becomes good.
    uint64_t Seek(int64_t offset, SeekMode mode) override;
    void Flush() override {}
    StreamState GetStreamState() override { return state_; }
    // The data ends at the position (unless read-only).
    void SetEndOfStream() override;

    // Takes the block (freeing the one held): the stream owns it and is read-only.
    virtual void AdoptBlock(ZuMemoryBlock* block);

    // Sets the block's length (growing it in 4096-byte granules); false when read-only or out
    // of memory.
    [[nodiscard]] bool Reserve(uint32_t length);
    // Replaces count bytes at position with insertCount bytes (copied from bytes, or left as
    // they are when null), moving what follows and the position with them. The range is cut
    // to the data. Returns the end of the removed range, or 0 (state kStreamStateFailure)
    // when the block cannot grow. Works on read-only streams too.
    uint64_t ReplaceRange(uint64_t position, uint64_t count, const void* bytes, uint64_t insertCount);

    const ZuMemoryBlock* GetBlock() const { return block_; }
    uint32_t GetLength() const { return block_ ? block_->length : 0; }
    uint64_t GetPosition() const { return position_; }
    bool IsReadOnly() const { return readOnly_; }

private:
    ZuMemoryBlock* block_ = nullptr;
    uint64_t position_ = 0;
    StreamState state_ = kStreamStateGood;
    bool readOnly_ = false;
};

// Writes the persistent data of the object's interface iid (its implementation ID, then what
// the implementation writes) at the position of xfer. False when the object, the interface
// or its persistence is missing, or the data could not be written.
[[nodiscard]] bool WritePersistentObject(IXferBytes* xfer, const UIDRef& object, PMIID iid);

// Reads data made by WritePersistentObject, from the start of xfer, into the object's
// interface iid. The data must be of the implementation that answers iid; the implementation
// reads into a fresh object in its place. With markChanged nonzero the change is recorded
// first (PreDirty), so it marks the document changed and can be undone inside a command.
// False when something is missing, the data is of another implementation or is cut short;
// the object keeps its data then.
[[nodiscard]] bool ReadPersistentObject(const UIDRef& object, IXferBytes* xfer, PMIID iid, int16_t markChanged);

// Reads or writes a short string, by the stream's direction: one length byte n, then n bytes
// of Windows-1252 text. buffer holds at least 256 units. Writing converts the NUL-terminated
// text (characters without a Windows-1252 byte become '?') and keeps the first 255 characters
// of a longer text; reading converts and terminates.
void ReadWriteShortString(IPMStream* stream, char16_t* buffer);
