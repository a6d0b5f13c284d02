// ZuMemoryBlock: allocation in granules, growth, shrinking and refused lengths.
#include "framework/files/memory_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives ResizeMemoryBlock through the pointer that receives a new or moved block, and checks
// capacity, length and contents after each call. A capacity is a whole number of granules less the
// 8 bytes in front of the data. BlockOwner frees whichever block its pointer holds last, so a
// failed ASSERT that leaves a test early does not leak.
struct BlockOwner {
    ZuMemoryBlock* block = nullptr;
    ~BlockOwner() { FreeMemoryBlock(block); }
};

TEST(MemoryBlockTest, AllocatesAndGrowsInGranules) {
    struct Step {
        uint32_t length, granule;
        uint32_t capacity;
        bool moves;  // reallocated (a new block counts)
    };
    // The steps share one block, so their order matters: length 5 keeps the 8184 left by the step
    // before it. For 0x100000, adding 8 and rounding up to 1 MiB gives 0x200000, less 8.
    const Step steps[] = {
        {10, 4096, 4088, true},        // a new block of one granule
        {4087, 4096, 4088, false},     // fits: only the length
        {4088, 4096, 8184, true},      // the capacity must exceed the length
        {5, 4096, 8184, false},        // shrinking keeps the memory
        {0x100000, 4096, 0x1FFFF8, true},  // from 1 MiB on, 1 MiB granules
        {0x100001, 4096, 0x1FFFF8, false},
    };
    BlockOwner owner;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.length);
        const ZuMemoryBlock* before = owner.block;
        ASSERT_TRUE(ResizeMemoryBlock(&owner.block, s.length, s.granule));
        EXPECT_EQ(owner.block->length, s.length);
        EXPECT_EQ(owner.block->capacity, s.capacity);
        // Only the unmoved case compares addresses, since a reallocation may return the same one.
        if (!s.moves) {
            EXPECT_EQ(owner.block, before);
        }
    }
}

TEST(MemoryBlockTest, NewBlocksUseTheGivenGranuleAtLeast256) {
    struct Case {
        uint32_t length, granule, capacity;
    };
    // A granule of 255 is raised to 256; length 248 then needs a second one, 512 - 8 = 504. A
    // first allocation of 0x100000 still uses the 4096 passed in.
    const Case cases[] = {
        {0, 1, 248}, {0, 0, 248}, {248, 255, 504}, {247, 256, 248}, {0x100000, 4096, 0x101000 - 8}, {1, 1000, 992},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " in granules of " << c.granule);
        BlockOwner owner;
        ASSERT_TRUE(ResizeMemoryBlock(&owner.block, c.length, c.granule));
        EXPECT_EQ(owner.block->capacity, c.capacity);
        EXPECT_EQ(owner.block->length, c.length);
    }
}

TEST(MemoryBlockTest, GrowingKeepsTheBytes) {
    BlockOwner owner;
    ASSERT_TRUE(ResizeMemoryBlock(&owner.block, 5, 256));
    std::memcpy(owner.block->Bytes(), "hello", 5);
    ASSERT_TRUE(ResizeMemoryBlock(&owner.block, 100000, 256));
    EXPECT_EQ(std::memcmp(owner.block->Bytes(), "hello", 5), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(owner.block) + 8, owner.block->Bytes());
}

TEST(MemoryBlockTest, RefusesLengthsFromFFFFFFFE) {
    BlockOwner owner;
    EXPECT_FALSE(ResizeMemoryBlock(&owner.block, 0xFFFFFFFE, 4096));
    EXPECT_FALSE(ResizeMemoryBlock(&owner.block, 0xFFFFFFFF, 4096));
    EXPECT_EQ(owner.block, nullptr);
    ASSERT_TRUE(ResizeMemoryBlock(&owner.block, 3, 4096));
    // A refused resize must leave the existing block and its length as they were.
    ZuMemoryBlock* before = owner.block;
    EXPECT_FALSE(ResizeMemoryBlock(&owner.block, 0xFFFFFFFE, 4096));
    EXPECT_EQ(owner.block, before);
    EXPECT_EQ(owner.block->length, 3u);
    EXPECT_FALSE(ResizeMemoryBlock(nullptr, 1, 4096));
    FreeMemoryBlock(nullptr);
}

}  // namespace
