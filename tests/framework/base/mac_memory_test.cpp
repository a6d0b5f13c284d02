// Handles, plain blocks and the memory error.
#include "framework/base/mac_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// A failed allocation must return null here, as the C run-time heap does, instead of ending
// the test under AddressSanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Exercises allocation, resizing, appending and disposal, checking both what each call returns and
// the memory error that the calls share. MacMemError hands back that error and resets it, so the
// order of calls matters: a second read gives kMacNoError, and a later success can clear a failure
// nobody read. Handles stay at one address while the block they point to may be replaced, so the
// tests go through handle->block again after a resize. kTooLarge is a size no allocator can
// supply, yet small enough that adding a few bytes to it does not overflow int64_t.
constexpr int64_t kTooLarge = INT64_MAX / 2;

// Copies by the handle's size and not up to a terminator, so zero bytes count too. The handle must
// not be null.
std::string Bytes(MacHandle handle) {
    return std::string(static_cast<const char*>(handle->block), static_cast<std::size_t>(handle->size));
}

TEST(MacMemoryTest, FailedAllocationsSetTheMemoryErrorOnce) {
    EXPECT_EQ(NewMacHandle(kTooLarge), nullptr);
    EXPECT_EQ(MacMemError(), kMacOutOfMemory);
    EXPECT_EQ(MacMemError(), kMacNoError);

    // A negative size is reported as out of memory, the same as one that is too large.
    EXPECT_EQ(NewMacHandleClear(-1), nullptr);
    EXPECT_EQ(MacMemError(), kMacOutOfMemory);
    EXPECT_EQ(NewMacPtr(kTooLarge), nullptr);
    EXPECT_EQ(MacMemError(), kMacOutOfMemory);
    EXPECT_EQ(NewMacPtrClear(kTooLarge), nullptr);
    EXPECT_EQ(MacMemError(), kMacOutOfMemory);

    // A success clears what a failure left.
    EXPECT_EQ(NewMacHandle(kTooLarge), nullptr);
    MacHandle handle = NewMacHandle(4);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(MacMemError(), kMacNoError);
    EXPECT_EQ(DisposeMacHandle(handle), kMacNoError);
}

TEST(MacMemoryTest, HandlesGrowAndShrinkKeepingTheirBytes) {
    MacHandle handle = NewMacHandleClear(3);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Bytes(handle), std::string(3, '\0'));
    std::memcpy(handle->block, "abc", 3);

    EXPECT_EQ(SetMacHandleSize(handle, 1000), kMacNoError);
    EXPECT_EQ(GetMacHandleSize(handle), 1000);
    // Only the first three bytes are compared, since nothing here fixes the contents of the 997
    // bytes gained by growing.
    EXPECT_EQ(std::string(static_cast<const char*>(handle->block), 3), "abc");
    EXPECT_EQ(SetMacHandleSize(handle, 2), kMacNoError);
    EXPECT_EQ(Bytes(handle), "ab");

    // Size 0 leaves a valid handle that can grow again.
    EXPECT_EQ(SetMacHandleSize(handle, 0), kMacNoError);
    EXPECT_EQ(GetMacHandleSize(handle), 0);
    EXPECT_NE(handle->block, nullptr);
    EXPECT_EQ(AppendBytesToMacHandle(handle, "xyz", 3), kMacNoError);
    EXPECT_EQ(Bytes(handle), "xyz");

    // A size that cannot be had leaves block and size as they were.
    void* block = handle->block;
    EXPECT_EQ(SetMacHandleSize(handle, kTooLarge), kMacOutOfMemory);
    EXPECT_EQ(MacMemError(), kMacOutOfMemory);
    EXPECT_EQ(handle->block, block);
    EXPECT_EQ(Bytes(handle), "xyz");
    // A negative size is refused in the same way, and "xyz" is still there afterwards.
    EXPECT_EQ(SetMacHandleSize(handle, -5), kMacOutOfMemory);
    EXPECT_EQ(Bytes(handle), "xyz");
    EXPECT_EQ(DisposeMacHandle(handle), kMacNoError);
    // The error was not read after the refused -5, so kMacNoError here shows that a successful
    // disposal clears it.
    EXPECT_EQ(MacMemError(), kMacNoError);
}

TEST(MacMemoryTest, AppendingBytesAndHandles) {
    MacHandle a = NewMacHandle(0);
    MacHandle b = NewMacHandle(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(AppendBytesToMacHandle(a, "one", 3), kMacNoError);
    // A count of zero or less succeeds and adds nothing. A null source with a positive count is a
    // bad parameter, and a null handle has its own code.
    EXPECT_EQ(AppendBytesToMacHandle(a, "ignored", 0), kMacNoError);
    EXPECT_EQ(AppendBytesToMacHandle(a, "ignored", -4), kMacNoError);
    EXPECT_EQ(AppendBytesToMacHandle(a, nullptr, 2), kMacBadParameter);
    EXPECT_EQ(AppendBytesToMacHandle(nullptr, "x", 1), kMacNullHandle);
    // The size has to be refused before any byte is copied, because the source holds far fewer
    // bytes than the count says.
    EXPECT_EQ(AppendBytesToMacHandle(a, "x", kTooLarge), kMacOutOfMemory);
    EXPECT_EQ(Bytes(a), "one");

    EXPECT_EQ(AppendBytesToMacHandle(b, "two", 3), kMacNoError);
    // The first argument is the source and the second the destination: a grows to "onetwo".
    EXPECT_EQ(AppendMacHandle(b, a), kMacNoError);
    EXPECT_EQ(Bytes(a), "onetwo");
    EXPECT_EQ(AppendMacHandle(nullptr, a), kMacNullHandle);
    EXPECT_EQ(AppendMacHandle(b, nullptr), kMacNullHandle);

    // A handle appended to itself reads its bytes from where its block now is.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(AppendMacHandle(a, a), 0);
    EXPECT_EQ(GetMacHandleSize(a), 6 * 64);
    EXPECT_EQ(Bytes(a).substr(6 * 63), "onetwo");

    // The appends leave the memory error alone.
    EXPECT_EQ(NewMacHandle(kTooLarge), nullptr);
    EXPECT_EQ(AppendBytesToMacHandle(a, "!", 1), kMacNoError);
    EXPECT_EQ(MacMemError(), kMacOutOfMemory);

    EXPECT_EQ(DisposeMacHandle(a), kMacNoError);
    EXPECT_EQ(DisposeMacHandle(b), kMacNoError);
}

TEST(MacMemoryTest, NullHandles) {
    EXPECT_EQ(DisposeMacHandle(nullptr), kMacNullHandle);
    EXPECT_EQ(MacMemError(), kMacNullHandle);
    // Size 0 is also what an empty handle gives, so the memory error is what tells a null handle
    // apart.
    EXPECT_EQ(GetMacHandleSize(nullptr), 0);
    EXPECT_EQ(MacMemError(), kMacNullHandle);
    EXPECT_EQ(SetMacHandleSize(nullptr, 4), kMacNullHandle);
    EXPECT_EQ(MacMemError(), kMacNullHandle);
    EXPECT_EQ(MacMemError(), kMacNoError);
}

TEST(MacMemoryTest, PlainBlocks) {
    auto* block = static_cast<unsigned char*>(NewMacPtrClear(16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MacMemError(), kMacNoError);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0);
    DisposeMacPtr(block);
    // A request for 0 bytes still gives a pointer that is not null and has to be disposed of;
    // disposing of null is accepted.
    void* empty = NewMacPtr(0);
    EXPECT_NE(empty, nullptr);
    DisposeMacPtr(empty);
    DisposeMacPtr(nullptr);
}

}  // namespace
