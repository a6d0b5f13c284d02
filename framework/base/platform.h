// What the engine asks of the compiler and the operating system beyond standard C++: memory
// the kernel may back with huge pages, overflow-checked arithmetic, prefetching, and marking
// memory out of bounds for the address sanitizer. Code above this header includes no
// platform header and calls no compiler built-in.
#pragma once

#include <cstddef>

// Huge pages: blocks of whole pages of kLargePageBytes, aligned to one, that the kernel may back
// with huge pages, so that a walk through them misses the address-translation cache less
// often. bytes must be a multiple of kLargePageBytes; null when there is no memory. Freed with
// FreeLargePages.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
[[nodiscard]] void* AllocateLargePages(std::size_t bytes);
void FreeLargePages(void* block);

// a + b and a * b in *result; false, with *result unspecified, when the result does not fit.
template <typename T>
[[nodiscard]] inline bool CheckedAdd(T a, T b, T* result) {
    return !__builtin_add_overflow(a, b, result);
}
template <typename T>
[[nodiscard]] inline bool CheckedMultiply(T a, T b, T* result) {
    return !__builtin_mul_overflow(a, b, result);
}

// Asks for the cache line holding an address ahead of its use.
inline void Prefetch(const void* address) { __builtin_prefetch(address); }

// Memory the address sanitizer reports any access to until it is unpoisoned (a freed block kept
// for reuse, say). Nothing in a build without the sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define VC_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VC_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef VC_ADDRESS_SANITIZER
void PoisonMemory(const void* memory, std::size_t bytes);
void UnpoisonMemory(const void* memory, std::size_t bytes);
#else
inline void PoisonMemory(const void*, std::size_t) {}
inline void UnpoisonMemory(const void*, std::size_t) {}
#endif
