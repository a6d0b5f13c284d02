// ZuMemoryBlock growth in granules, shrinking without reallocation, and refused lengths.
#include "framework/base/memory_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks how ResizeMemoryBlock picks a capacity, when it keeps the block it has, and what it
// refuses. Tests pass the address of a BlockHolder's pointer, starting at null, and the call fills
// in or replaces that pointer. The holder frees the block when it goes out of scope, even if an
// ASSERT leaves the test early.
struct BlockHolder {
    ZuMemoryBlock* block = nullptr;
    ~BlockHolder() { FreeMemoryBlock(block); }
};

TEST(MemoryBlockTest, ResizeTable) {
    // Each step resizes the block left by the previous step of its sequence.
    struct Step {
        uint32_t length, granule;
        uint32_t capacity;
        // When false, the capacity must equal the one before the call; when true, no further check
        // is made.
        bool reallocates;
    };
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
    };
    // A new capacity is the smallest multiple of the granule, less 8, that exceeds the length.
    // With 4096, length 10 gives 4088, but 4088 itself needs 8192 - 8 = 8184. A length below the
    // present capacity changes only the length.
    const Sequence sequences[] = {
        {"granule 4096",
         {{10, 4096, 4088, true}, {4088, 4096, 8184, true}, {4087, 4096, 8184, false}, {0, 4096, 8184, false}}},
        {"capacity equal to the length reallocates", {{0, 0, 248, true}, {248, 0, 504, true}}},
        {"granules below 256 act as 256", {{0, 1, 248, true}, {100, 17, 248, false}, {300, 1, 504, true}}},
        {"odd granule", {{0, 1000, 992, true}, {1500, 1000, 1992, true}}},
        {"growth to 1 MiB takes 1 MiB granules", {{10, 4096, 4088, true}, {0x100000, 4096, 0x1FFFF8, true}}},
        {"a new block of 1 MiB keeps its granule", {{0x100000, 4096, 0x101000 - 8, true}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        BlockHolder holder;
        for (const Step& step : sequence.steps) {
            SCOPED_TRACE(::testing::Message() << "length " << step.length);
            const uint32_t before = holder.block ? holder.block->capacity : 0;
            ASSERT_TRUE(ResizeMemoryBlock(&holder.block, step.length, step.granule));
            ASSERT_NE(holder.block, nullptr);
            EXPECT_EQ(holder.block->length, step.length);
            EXPECT_EQ(holder.block->capacity, step.capacity);
            if (!step.reallocates) {
                EXPECT_EQ(before, step.capacity);
            }
            EXPECT_GT(holder.block->capacity, holder.block->length);  // room for a terminator
        }
    }
}

TEST(MemoryBlockTest, GrowthKeepsTheBytes) {
    BlockHolder holder;
    ASSERT_TRUE(ResizeMemoryBlock(&holder.block, 100, 256));
    for (uint32_t i = 0; i < 100; ++i) holder.block->Bytes()[i] = static_cast<uint8_t>(i);
    // 100 bytes fit the first capacity of 248 and 5000 do not, so the bytes must survive a
    // reallocation.
    ASSERT_TRUE(ResizeMemoryBlock(&holder.block, 5000, 256));
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(holder.block->Bytes()[i], i);
    std::memset(holder.block->Bytes(), 0xAB, 5000);  // the whole length is writable (ASan checks)
}

TEST(MemoryBlockTest, RefusedLengthsLeaveTheBlock) {
    BlockHolder holder;
    // Rounding such a length up to a granule would pass the 32-bit range: 0xFFFFFFFE + 8 is
    // already 0x100000006.
    EXPECT_FALSE(ResizeMemoryBlock(&holder.block, 0xFFFFFFFE, 4096));
    EXPECT_FALSE(ResizeMemoryBlock(&holder.block, 0xFFFFFFFF, 4096));
    EXPECT_EQ(holder.block, nullptr);

    ASSERT_TRUE(ResizeMemoryBlock(&holder.block, 7, 4096));
    ZuMemoryBlock* before = holder.block;
    // With a block present, refusal must leave pointer, length and capacity alone, so the caller
    // can go on using it.
    EXPECT_FALSE(ResizeMemoryBlock(&holder.block, 0xFFFFFFFE, 4096));
    EXPECT_EQ(holder.block, before);
    EXPECT_EQ(holder.block->length, 7u);
    EXPECT_EQ(holder.block->capacity, 4088u);

    EXPECT_FALSE(ResizeMemoryBlock(nullptr, 7, 4096));
    FreeMemoryBlock(nullptr);
}

}  // namespace
