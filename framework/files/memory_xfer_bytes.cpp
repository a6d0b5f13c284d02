// ZuMemoryXferBytes, persistent data in memory and short strings.
#include "framework/files/memory_xfer_bytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "framework/text/text_encoding.h"
#include "host/core/boss.h"
#include "host/core/database.h"
#include "host/core/object_model.h"

namespace {

// Keeps a byte stream in one growable heap block and carries an object's persistent data through
// the caller's byte transfer. Reads, writes and seeks share the block, the position and the state;
// a short read or a failed write sets the state, which blocks writes until it is reset. The object
// functions find the implementation behind a reference, wrap the transfer in a stream of the
// wanted direction and let the implementation's readWrite move the data after a leading ID.
// Reading first takes an image of the object, so that it can put the old data back.
constexpr uint32_t kGranule = 4096;
constexpr std::size_t kShortStringMax = 255;

// The host's streams own their transfers; this one lends the caller's.
class LentXferBytes final : public IXferBytes {
public:
    explicit LentXferBytes(IXferBytes* xfer) : xfer_(xfer) {}
    std::size_t Read(void* buffer, std::size_t count) override { return xfer_->Read(buffer, count); }
    std::size_t Write(const void* bytes, std::size_t count) override { return xfer_->Write(bytes, count); }
    uint64_t Seek(int64_t offset, SeekMode mode) override { return xfer_->Seek(offset, mode); }
    void Flush() override { xfer_->Flush(); }
    StreamState GetStreamState() override { return xfer_->GetStreamState(); }
    void SetEndOfStream() override { xfer_->SetEndOfStream(); }

private:
    // Not owned: the caller's transfer must outlive the stream, and destroying the adapter leaves
    // it alone.
    IXferBytes* xfer_;
};

InterfacePtr<IPMStream> StreamOver(IXferBytes* xfer, bool reading) {
    return InterfacePtr<IPMStream>(new PMStream(std::make_unique<LentXferBytes>(xfer), reading));
}

// The object behind (database, UID) with its implementation of iid and that
// implementation's record; all null when any is missing or not persistent.
struct PersistentImplementation {
    InterfacePtr<IPMUnknown> object;
    const Boss::Instance* instance = nullptr;
    const ImplementationRecord* record = nullptr;
};

PersistentImplementation FindPersistentImplementation(const UIDRef& ref, PMIID iid) {
    PersistentImplementation found;
    InterfacePtr<IPMUnknown> object(ref, iid);
    if (!object) return found;
    const Boss* boss = Boss::From(object);
    const ObjectModel* model = GetObjectModelInstance();
    const Boss::Instance* instance = boss ? boss->FindInstance(object.get()) : nullptr;
    const ImplementationRecord* record = instance && model ? model->FindImplementation(instance->impl) : nullptr;
    // A null readWrite means the implementation has no persistent data. The still empty result is
    // returned then, so callers need to test record alone.
    if (record == nullptr || record->readWrite == nullptr) return found;
    found.object = std::move(object);
    found.instance = instance;
    found.record = record;
    return found;
}

// What the implementation writes of itself.
std::string Image(const PersistentImplementation& found) {
    // The same readWrite serves both directions, and the stream decides which. No ID goes in
    // front, so the bytes can be handed straight back to readWrite.
    InterfacePtr<IPMStream> stream(StreamUtil::CreateMemoryStreamWrite());
    found.record->readWrite(found.instance->object, stream, found.instance->impl);
    return StreamUtil::GetMemoryStreamBytes(stream);
}

}  // namespace

ZuMemoryXferBytes::~ZuMemoryXferBytes() { FreeMemoryBlock(block_); }

std::size_t ZuMemoryXferBytes::Read(void* buffer, std::size_t count) {
    if (buffer == nullptr || count == 0) return 0;
    if (block_ == nullptr) {
        state_ = kStreamStateEOF;
        return 0;
    }
    // Reserve can shorten the data below the position; the test keeps the subtraction from
    // wrapping. With length 10, position 8 and count 5, 2 bytes are available: they are copied and
    // the state becomes end-of-file. Reading exactly to the end leaves the state good.
    const uint64_t available = position_ < block_->length ? block_->length - position_ : 0;
    if (count > available) {
        state_ = kStreamStateEOF;
        count = static_cast<std::size_t>(available);
    }
    std::memcpy(buffer, block_->Bytes() + position_, count);
    position_ += count;
    return count;
}

std::size_t ZuMemoryXferBytes::Write(const void* bytes, std::size_t count) {
    if (bytes == nullptr || state_ != kStreamStateGood) return 0;
    if (readOnly_) {
        state_ = kStreamStateFailure;
        return 0;
    }
    const uint64_t end = position_ + count;
    if (block_ == nullptr || end > block_->length) {
        // Reserve sets the length to end before the bytes are copied. When it fails, the block and
        // its length are unchanged, so a block that exists can still take what fits.
        if (end >= kZuMemoryBlockLengthLimit || !Reserve(static_cast<uint32_t>(end))) {
            if (block_ == nullptr) {
                state_ = kStreamStateFailure;
                return 0;
            }
        }
        // True after a failed growth alone. With length 10, position 8 and count 5, 2 bytes are
        // stored and the state reports the failure.
        if (end > block_->length) {
            state_ = kStreamStateFailure;
            count = static_cast<std::size_t>(position_ < block_->length ? block_->length - position_ : 0);
        }
    }
    std::memcpy(block_->Bytes() + position_, bytes, count);
    position_ += count;
    return count;
}

uint64_t ZuMemoryXferBytes::Seek(int64_t offset, SeekMode mode) {
    const uint64_t length = GetLength();
    uint64_t target;
    if (mode == kSeekFromCurrent) {
        // Clamped to 0 and length: from position 40 of 100, +80 gives 100 and -50 gives 0.
        if (offset >= 0) target = std::min<uint64_t>(position_ + static_cast<uint64_t>(offset), length);
        else target = static_cast<uint64_t>(-offset) > position_ ? 0 : position_ - static_cast<uint64_t>(-offset);
    } else if (mode == kSeekFromEnd) {
        // With length 100, offset 30 gives 70, 150 gives 0 and -5 gives 100.
        target = offset <= 0 ? length : static_cast<uint64_t>(offset) > length ? 0 : length - static_cast<uint64_t>(offset);
    } else {
        target = std::min<uint64_t>(static_cast<uint64_t>(offset), length);
    }
    position_ = target;
    state_ = kStreamStateGood;
    return target;
}

void ZuMemoryXferBytes::SetEndOfStream() {
    if (!readOnly_ && block_ != nullptr && position_ <= block_->length) block_->length = static_cast<uint32_t>(position_);
    state_ = kStreamStateGood;
}

void ZuMemoryXferBytes::AdoptBlock(ZuMemoryBlock* block) {
    // Releases the old block with std::free, as the destructor will the new one, so a block passed
    // in must come from ResizeMemoryBlock and differ from the one held. Null empties the stream
    // and leaves readOnly_ as it was.
    FreeMemoryBlock(block_);
    block_ = block;
    if (block != nullptr) readOnly_ = true;
    position_ = 0;
    state_ = kStreamStateGood;
}

bool ZuMemoryXferBytes::Reserve(uint32_t length) {
    // Bytes gained by growing are not cleared, and the position stays put even when the length
    // drops below it.
    return !readOnly_ && ResizeMemoryBlock(&block_, length, kGranule);
}

uint64_t ZuMemoryXferBytes::ReplaceRange(uint64_t position, uint64_t count, const void* bytes, uint64_t insertCount) {
    const uint64_t length = GetLength();
    if (position > length || count > length - position) {
        position = std::min(position, length);
        count = length - position;
    }
    // Cutting 10 bytes at 20 out of 100 and inserting 4 gives newLength 94 and tail 70: bytes 30
    // to 99 move to 24.
    const uint64_t newLength = length - count + insertCount;
    const uint64_t tail = length - position - count;
    if (newLength > length) {
        if (newLength >= kZuMemoryBlockLengthLimit ||
            !ResizeMemoryBlock(&block_, static_cast<uint32_t>(newLength), kGranule)) {
            state_ = kStreamStateFailure;
            return 0;
        }
    }
    if (block_ != nullptr) {
        std::memmove(block_->Bytes() + position + insertCount, block_->Bytes() + position + count, tail);
        block_->length = static_cast<uint32_t>(newLength);
        if (bytes != nullptr) std::memcpy(block_->Bytes() + position, bytes, insertCount);
    }
    // In that example position 50 becomes 44, while 25, inside the removed range, becomes 20.
    if (position_ >= position + count) position_ = position_ + insertCount - count;
    else if (position_ >= position) position_ = position;
    return position + count;
}

bool WritePersistentObject(IXferBytes* xfer, const UIDRef& object, PMIID iid) {
    if (xfer == nullptr) return false;
    const PersistentImplementation found = FindPersistentImplementation(object, iid);
    if (found.record == nullptr) return false;
    InterfacePtr<IPMStream> stream = StreamOver(xfer, false);
    ImplementationID impl = found.instance->impl;
    // The ID goes first so that ReadPersistentObject can refuse foreign data before touching the
    // object.
    stream->XferID(impl);
    found.record->readWrite(found.instance->object, stream, impl);
    stream->Flush();
    stream->Close();
    return stream->GetStreamState() == kStreamStateGood;
}

bool ReadPersistentObject(const UIDRef& object, IXferBytes* xfer, PMIID iid, int16_t markChanged) {
    if (xfer == nullptr) return false;
    const PersistentImplementation found = FindPersistentImplementation(object, iid);
    if (found.record == nullptr) return false;
    InterfacePtr<IPMStream> stream = StreamOver(xfer, true);
    ImplementationID stored;
    stream->Seek(0, kSeekFromStart);
    stream->XferID(stored);
    // Rewinds because the ID was read just to be compared; it is read again below to bring the
    // stream to the data.
    stream->Seek(0, kSeekFromStart);
    // Data of another implementation would be read as garbage.
    const ImplementationID impl = found.instance->impl;
    bool read = false;
    if (stream->GetStreamState() == kStreamStateGood && stored == impl) {
        IPMUnknown* target = found.instance->object;
        auto* boss = const_cast<Boss*>(Boss::From(found.object));
        if (markChanged != 0) HostPreDirty(boss, target, impl);
        // Must be taken before reconstruct or readWrite changes the object, as it is what a failed
        // read restores.
        const std::string before = Image(found);
        // The reader may add to what the object holds, so it reads into a fresh object.
        auto readInto = [&](IPMStream* from) {
            if (found.record->reconstruct != nullptr) found.record->reconstruct(target, boss);
            found.record->readWrite(target, from, impl);
        };
        stream->XferID(stored);
        readInto(stream);
        read = stream->GetStreamState() == kStreamStateGood;
        // Data cut short leaves the object as it was.
        if (!read) {
            InterfacePtr<IPMStream> previous(StreamUtil::CreateMemoryStreamRead(before));
            readInto(previous);
        }
    }
    stream->Close();
    return read;
}

void ReadWriteShortString(IPMStream* stream, char16_t* buffer) {
    if (stream == nullptr || buffer == nullptr) return;
    uint8_t bytes[kShortStringMax];
    if (stream->IsWriting()) {
        std::size_t n = 0;
        for (std::size_t i = 0; buffer[i] != 0 && n < kShortStringMax;) {
            int32_t c = buffer[i++];
            // Looking at buffer[i] here reaches the terminator at most. A pair uses two units but
            // gives one byte, so n and i can differ.
            if (IsHighSurrogate(static_cast<char32_t>(c)) && IsLowSurrogate(buffer[i]))
                c = CombineSurrogates(static_cast<char16_t>(c), buffer[i++]);
            bytes[n++] = c >= 0xD800 && c <= 0xDFFF ? '?' : CodePointToWindows1252(c, '?');
        }
        auto length = static_cast<uint8_t>(n);
        stream->XferByte(length);
        stream->XferByte(bytes, n);
        return;
    }
    uint8_t length = 0;
    stream->XferByte(length);
    // A short read counts as no text, so the result is empty rather than cut off.
    const std::size_t n = stream->XferByte(bytes, length) == length ? length : 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The bytes Windows-1252 leaves undefined stay as the C1 controls of their value.
        const char16_t unit = bytes[i] < 128 ? bytes[i] : kWindows1252Table[bytes[i] - 128];
        buffer[i] = unit != 0 ? unit : bytes[i];
    }
    buffer[n] = 0;
}
