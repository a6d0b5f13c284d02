// ZuMemoryBlock allocation and growth over the host heap.
#include "framework/base/memory_block.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint64_t kHeaderSize = sizeof(ZuMemoryBlock);
constexpr uint64_t kMinimumGranule = 256;
constexpr uint64_t kLargeBlock = 0x100000;

// (length + header + granule) rounded down to a multiple of the granule, which is always more
// than length + header. The capacity field is 32 bits wide, so a block of nearly 4 GiB stops
// at the largest capacity it can state rather than report a wrapped one.
uint64_t AllocationSize(uint32_t length, uint64_t granule) {
    return std::min<uint64_t>((length + kHeaderSize + granule) / granule * granule, UINT32_MAX + kHeaderSize);
}

uint32_t CapacityOf(uint64_t allocationSize) { return static_cast<uint32_t>(allocationSize - kHeaderSize); }

}  // namespace

bool ResizeMemoryBlock(ZuMemoryBlock** block, uint32_t length, uint32_t granule) {
    if (block == nullptr || length >= kZuMemoryBlockLengthLimit) return false;
    uint64_t g = std::max<uint64_t>(granule, kMinimumGranule);
    ZuMemoryBlock* current = *block;
    if (current == nullptr) {
        const uint64_t size = AllocationSize(length, g);
        auto* fresh = static_cast<ZuMemoryBlock*>(std::malloc(size));
        if (fresh == nullptr) return false;
        fresh->capacity = CapacityOf(size);
        fresh->length = length;
        *block = fresh;
        return true;
    }
    if (current->capacity > length) {
        current->length = length;
        return true;
    }
    if (length >= kLargeBlock) g = kLargeBlock;
    const uint64_t size = AllocationSize(length, g);
    auto* grown = static_cast<ZuMemoryBlock*>(std::realloc(current, size));
    if (grown == nullptr) return false;
    grown->capacity = CapacityOf(size);
    grown->length = length;
    *block = grown;
    return true;
}

void FreeMemoryBlock(ZuMemoryBlock* block) { std::free(block); }
