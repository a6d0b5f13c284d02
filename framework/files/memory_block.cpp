// ZuMemoryBlock allocation and growth.
#include "framework/files/memory_block.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint64_t kHeader = sizeof(ZuMemoryBlock);
constexpr uint64_t kSmallestGranule = 256;
constexpr uint64_t kLargeGranule = 0x100000;

// (length + header + granule) rounded down to whole granules, which always exceeds length +
// header. Near 4 GiB the size stops where the 32-bit capacity can still state it.
uint64_t AllocationSize(uint32_t length, uint64_t granule) {
    return std::min<uint64_t>((length + kHeader + granule) / granule * granule, UINT32_MAX + kHeader);
}

}  // namespace

bool ResizeMemoryBlock(ZuMemoryBlock** block, uint32_t length, uint32_t granule) {
    if (block == nullptr || length >= kZuMemoryBlockLengthLimit) return false;
    uint64_t g = std::max<uint64_t>(granule, kSmallestGranule);
    ZuMemoryBlock* current = *block;
    if (current != nullptr && current->capacity > length) {
        current->length = length;
        return true;
    }
    if (current != nullptr && length >= kLargeGranule) g = kLargeGranule;
    const uint64_t size = AllocationSize(length, g);
    auto* resized = static_cast<ZuMemoryBlock*>(current ? std::realloc(current, size) : std::malloc(size));
    if (resized == nullptr) return false;
    resized->capacity = static_cast<uint32_t>(size - kHeader);
    resized->length = length;
    *block = resized;
    return true;
}

void FreeMemoryBlock(ZuMemoryBlock* block) { std::free(block); }
