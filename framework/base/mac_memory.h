// Relocatable memory handles and plain blocks on the C run-time heap, with the process-wide
// last memory error.
//
// A handle is a record of a block and its size; the block may move when the size changes, so
// callers keep the handle, not the block. A handle of size 0 still owns a valid block. The
// memory error is set by the operations that say so and read (and reset to 0) by MacMemError.
// Like the rest of the file layer, it is meant for the main thread and takes no lock.
#pragma once

#include <cstdint>

#include "framework/base/mac_status.h"

struct MacHandleRecord {
    void* block = nullptr;
    int64_t size = 0;
};
using MacHandle = MacHandleRecord*;

// A new handle with an uninitialised block (zero-filled for the Clear form); null and memory
// error kMacOutOfMemory when the block or the record cannot be had (also for a negative
// size), else memory error 0.
MacHandle NewMacHandle(int64_t size);
MacHandle NewMacHandleClear(int64_t size);
// Frees the block and the record: 0; kMacNullHandle for a null handle. The result is also the
// memory error.
[[nodiscard]] MacStatus DisposeMacHandle(MacHandle handle);
// The size (memory error 0); 0 with memory error kMacNullHandle for a null handle.
int64_t GetMacHandleSize(MacHandle handle);
// Resizes the block keeping its bytes (the same size does nothing): 0, kMacOutOfMemory (block
// and size unchanged; also for a negative size) or kMacNullHandle. The result is also the
// memory error.
[[nodiscard]] MacStatus SetMacHandleSize(MacHandle handle, int64_t size);
// Grows the handle by count and copies the bytes to its end: kMacNullHandle for a null handle,
// 0 at once when count <= 0, kMacBadParameter for null bytes, kMacOutOfMemory when it cannot
// grow (the handle unchanged). The bytes may lie in the handle's own block. The memory error
// is not touched.
[[nodiscard]] MacStatus AppendBytesToMacHandle(MacHandle handle, const void* bytes, int64_t count);
// Appends the source's bytes to the destination (which may be the source); kMacNullHandle for
// a null source.
[[nodiscard]] MacStatus AppendMacHandle(MacHandle source, MacHandle destination);

// The memory error, which is then reset to 0.
[[nodiscard]] MacStatus MacMemError();

// A plain block (uninitialised, or zero-filled for the Clear form) or null; memory error
// kMacOutOfMemory on failure (also for a negative size), else 0. Free it with DisposeMacPtr.
void* NewMacPtr(int64_t size);
void* NewMacPtrClear(int64_t size);
void DisposeMacPtr(void* block);
