// Handles and blocks over malloc, calloc, realloc and free.
#include "framework/base/mac_memory.h"

#include <cstdlib>
#include <cstring>

namespace {

// Handles and plain blocks share this one status, and a later success overwrites an earlier
// failure that nobody has read.
MacStatus gMemError = kMacNoError;

// malloc(0) and realloc(p, 0) may give null or free the block; a handle keeps a real block.
std::size_t BlockBytes(int64_t size) { return size > 0 ? static_cast<std::size_t>(size) : 1; }

// The sign test comes first because the unsigned cast would turn -1 into a huge value. The upper
// bound matters where size_t is narrower than int64_t and BlockBytes would truncate.
bool FitsSizeT(int64_t size) {
    return size >= 0 && static_cast<uint64_t>(size) <= static_cast<uint64_t>(SIZE_MAX);
}

MacHandle MakeHandle(int64_t size, bool clear) {
    if (!FitsSizeT(size)) {
        gMemError = kMacOutOfMemory;
        return nullptr;
    }
    auto* handle = static_cast<MacHandle>(std::malloc(sizeof(MacHandleRecord)));
    void* block = clear ? std::calloc(BlockBytes(size), 1) : std::malloc(BlockBytes(size));
    // Both allocations are tried before this test, so either one may have succeeded alone; free
    // ignores null, which lets one path release both cases.
    if (handle == nullptr || block == nullptr) {
        std::free(handle);
        std::free(block);
        gMemError = kMacOutOfMemory;
        return nullptr;
    }
    handle->block = block;
    handle->size = size;
    gMemError = kMacNoError;
    return handle;
}

void* MakeBlock(int64_t size, bool clear) {
    void* block = nullptr;
    // Size 0 still asks for one byte, so a null block here means failure and not an empty request.
    if (FitsSizeT(size)) block = clear ? std::calloc(BlockBytes(size), 1) : std::malloc(BlockBytes(size));
    gMemError = block == nullptr ? kMacOutOfMemory : kMacNoError;
    return block;
}

}  // namespace

MacHandle NewMacHandle(int64_t size) { return MakeHandle(size, false); }

MacHandle NewMacHandleClear(int64_t size) { return MakeHandle(size, true); }

MacStatus DisposeMacHandle(MacHandle handle) {
    if (handle == nullptr) return gMemError = kMacNullHandle;
    // The block goes first, since its address is held in the record.
    std::free(handle->block);
    std::free(handle);
    return gMemError = kMacNoError;
}

int64_t GetMacHandleSize(MacHandle handle) {
    if (handle == nullptr) {
        gMemError = kMacNullHandle;
        return 0;
    }
    gMemError = kMacNoError;
    return handle->size;
}

MacStatus SetMacHandleSize(MacHandle handle, int64_t size) {
    if (handle == nullptr) return gMemError = kMacNullHandle;
    if (size == handle->size) return gMemError = kMacNoError;
    if (!FitsSizeT(size)) return gMemError = kMacOutOfMemory;
    // A failed realloc leaves the old block allocated, so its result stays in a local and the
    // handle changes only after success.
    void* block = std::realloc(handle->block, BlockBytes(size));
    if (block == nullptr) return gMemError = kMacOutOfMemory;
    handle->block = block;
    handle->size = size;
    return gMemError = kMacNoError;
}

MacStatus AppendBytesToMacHandle(MacHandle handle, const void* bytes, int64_t count) {
    if (handle == nullptr) return kMacNullHandle;
    if (count <= 0) return kMacNoError;
    if (bytes == nullptr) return kMacBadParameter;
    int64_t oldSize = handle->size;
    int64_t newSize = 0;
    if (__builtin_add_overflow(oldSize, count, &newSize) || !FitsSizeT(newSize)) return kMacOutOfMemory;
    // Bytes inside the handle's own block move with it.
    const auto* source = static_cast<const char*>(bytes);
    auto sourceAddress = reinterpret_cast<uintptr_t>(bytes);
    auto blockAddress = reinterpret_cast<uintptr_t>(handle->block);
    // The offset is taken before realloc, which may free the old address. With size 10, bytes at
    // block + 4 and count 3, offset 4 is reapplied to the new block and bytes 4 to 6 land at 10 to
    // 12.
    bool inside = sourceAddress >= blockAddress && sourceAddress - blockAddress < BlockBytes(oldSize);
    std::size_t offset = inside ? sourceAddress - blockAddress : 0;
    void* block = std::realloc(handle->block, BlockBytes(newSize));
    if (block == nullptr) return kMacOutOfMemory;
    handle->block = block;
    handle->size = newSize;
    if (inside) source = static_cast<const char*>(block) + offset;
    std::memmove(static_cast<char*>(block) + oldSize, source, static_cast<std::size_t>(count));
    return kMacNoError;
}

MacStatus AppendMacHandle(MacHandle source, MacHandle destination) {
    if (source == nullptr) return kMacNullHandle;
    // When both handles are the same, block and size are read before the growth, and the inside
    // test finds offset 0: a 5-byte handle becomes 10 bytes, its contents twice.
    return AppendBytesToMacHandle(destination, source->block, source->size);
}

MacStatus MacMemError() {
    // Copied before the reset, so a second call in a row gives 0.
    MacStatus error = gMemError;
    gMemError = kMacNoError;
    return error;
}

void* NewMacPtr(int64_t size) { return MakeBlock(size, false); }

void* NewMacPtrClear(int64_t size) { return MakeBlock(size, true); }

// Takes null, and leaves the memory error as it was.
void DisposeMacPtr(void* block) { std::free(block); }
