// The platform helper: overflow-checked arithmetic at the edges of int64_t, huge-page blocks,
// and poisoning that the address sanitizer sees.
#include "framework/base/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#ifdef VC_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Checks arithmetic at the edges of int64_t by sending each row to CheckedMultiply or CheckedAdd
// and comparing the returned flag with the row. Large blocks are then allocated, filled and freed
// within one loop turn. A sanitized build adds a test that marks memory as poisoned and asks the
// sanitizer's own interface what it sees.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(PlatformTest, CheckedArithmeticSaysWhenTheResultDoesNotFit) {
    struct Case {
        const char* name;
        bool multiply;
        int64_t a;
        int64_t b;
        bool fits;
        // Compared only where fits is true, so the 0 in the overflowing rows says nothing about
        // what is stored on failure.
        int64_t result;
    };
    // Both failing products come to 2^63, one more than kMax: kMax / 2 + 1 is 2^62 and is doubled,
    // and kMin times -1 has no positive counterpart.
    const Case cases[] = {
        {"small sum", false, 1, 2, true, 3},
        {"sum reaching the largest", false, kMax - 5, 5, true, kMax},
        {"sum past the largest", false, kMax, 1, false, 0},
        {"sum past the smallest", false, kMin, -1, false, 0},
        {"negative product", true, 3, -4, true, -12},
        {"product reaching the largest", true, kMax, 1, true, kMax},
        {"product past the largest", true, kMax / 2 + 1, 2, false, 0},
        {"smallest times -1", true, kMin, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t result = 0;
        const bool fits = c.multiply ? CheckedMultiply(c.a, c.b, &result) : CheckedAdd(c.a, c.b, &result);
        EXPECT_EQ(fits, c.fits);
        if (c.fits) { EXPECT_EQ(result, c.result); }
    }
}

TEST(PlatformTest, LargePagesAreAlignedAndUsable) {
    for (std::size_t pages : {1u, 3u}) {
        const std::size_t bytes = pages * kLargePageBytes;
        auto* block = static_cast<uint8_t*>(AllocateLargePages(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargePageBytes, 0u);
        // Writing the whole length, not just the first page, shows that all of the requested pages
        // are usable.
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        Prefetch(block + bytes / 2);
        FreeLargePages(block);
    }
}

#ifdef VC_ADDRESS_SANITIZER
// In a sanitized build poisoning is real, so that the node arena's freed blocks are reported
// when touched.
TEST(PlatformTest, PoisonedMemoryIsOutOfBoundsUntilUnpoisoned) {
    // The sanitizer keeps its marks in units of 8 bytes, so an aligned start and a length of 256
    // let the marks cover the array exactly.
    alignas(64) static uint8_t memory[256];
    PoisonMemory(memory, sizeof memory);
    EXPECT_TRUE(__asan_address_is_poisoned(memory));
    EXPECT_TRUE(__asan_address_is_poisoned(memory + sizeof memory - 1));
    // The array is static and outlives the test, so its marks must be taken off again before the
    // end.
    UnpoisonMemory(memory, sizeof memory);
    EXPECT_FALSE(__asan_address_is_poisoned(memory));
    // The region query returns the first poisoned address, so null means that no byte in between
    // was left marked.
    EXPECT_EQ(__asan_region_is_poisoned(memory, sizeof memory), nullptr);
}
#endif

}  // namespace
