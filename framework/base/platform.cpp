// Huge pages through madvise, and the address sanitizer's poisoning.
#include "framework/base/platform.h"

#include <cstdlib>

#include <sys/mman.h>

#ifdef VC_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

void* AllocateLargePages(std::size_t bytes) {
    void* block = std::aligned_alloc(kLargePageBytes, bytes);
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block is ordinary memory.
    if (block != nullptr) (void)madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeLargePages(void* block) { std::free(block); }

#ifdef VC_ADDRESS_SANITIZER
void PoisonMemory(const void* memory, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(memory, bytes); }
void UnpoisonMemory(const void* memory, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(memory, bytes); }
#endif
