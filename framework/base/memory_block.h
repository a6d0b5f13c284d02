// ZuMemoryBlock: one growable allocation from the host heap that carries its own capacity and
// length in front of its bytes.
//
// Layout of the allocation:
//
//   offset  width     field
//   0       4         capacity: bytes available after the header (unsigned)
//   4       4         length: bytes in use, never above capacity (unsigned)
//   8       capacity  the bytes
//
// A null block pointer stands for an empty block. Every allocation holds more than length + 8
// bytes, so there is always room for one byte past the length (a terminator, say).
#pragma once

#include <cstdint>

struct ZuMemoryBlock {
    uint32_t capacity;
    uint32_t length;

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(sizeof(ZuMemoryBlock) == 8);

// Lengths from this value on are refused.
inline constexpr uint32_t kZuMemoryBlockLengthLimit = 0xFFFFFFFE;

// Sets the block's length to length, allocating a block (when *block is null) or growing it
// in granules of max(granule, 256) bytes; blocks that grow to 1 MiB or more grow in 1 MiB
// granules. Shrinking only sets the length. False, with the block untouched, when memory runs
// out or the length is kZuMemoryBlockLengthLimit or more.
[[nodiscard]] bool ResizeMemoryBlock(ZuMemoryBlock** block, uint32_t length, uint32_t granule);

// Frees the block; nothing for null.
void FreeMemoryBlock(ZuMemoryBlock* block);
