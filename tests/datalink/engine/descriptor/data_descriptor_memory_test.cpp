// Memory running out while a descriptor is read: each allocation of a whole read is made to
// fail in turn, and each time the read either fails with one of the reader's two out-of-memory
// messages and holds nothing, or succeeds without its price styles (kPriceMsgOutOfMemory) or
// tags-initialization text (kTagsInitMsgCantRead). Nothing leaks
// (LeakSanitizer watches) and nothing crashes.
//
// This program replaces the global allocation functions: an allocation chosen by the test
// throws std::bad_alloc. Only allocations made by this program's own code are chosen: the host
// stand-in's libraries stand for the platform, whose calls report a shortage as an error.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/descriptor/price_styles.h"
#include "datalink/engine/descriptor/tags_init.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

namespace {

// 0: no allocation fails; n: the n-th allocation from now fails (the count then stays 0).
long gAllocationsBeforeFailure = 0;
bool gFailurePaused = false;

bool InThisProgram(const void* address) {
    static const void* const programBase = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<const void*>(&InThisProgram), &info) != 0 ? info.dli_fbase : nullptr;
    }();
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fbase == programBase;
}

void* Allocate(std::size_t size, const void* caller) {
    if (!gFailurePaused && gAllocationsBeforeFailure > 0 && InThisProgram(caller) && --gAllocationsBeforeFailure == 0)
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size, const void* caller) noexcept {
    try {
        return Allocate(size, caller);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new[](std::size_t size) { return Allocate(size, __builtin_return_address(0)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, __builtin_return_address(0));
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

// Keeps entries with the failures paused: the test's own bookkeeping never fails.
void KeepEntryPaused(const char16_t* entry, int32_t level, const K2ZuPageItemRef* item, int32_t textIndex,
                     int32_t value) {
    gFailurePaused = true;
    KeepEntry(entry, level, item, textIndex, value);
    gFailurePaused = false;
}

class DDMemoryTest : public DDFixture {
protected:
    void SetUp() override {
        DDFixture::SetUp();
        pausedLog_ = NewMessageLog(&KeepEntryPaused);
        BeginLogSession(pausedLog_, 1, 0);
    }
    void TearDown() override {
        DisposeMessageLog(pausedLog_);
        DDFixture::TearDown();
    }

    // Reads dd.txt with the n-th allocation failing; false when the read made fewer.
    bool ReadFailing(long n, bool* read) {
        FreeDataDescriptor(dd_);
        LoggedEntries().clear();
        gAllocationsBeforeFailure = n;
        *read = ReadDataDescriptor(dd_, folder_, u"dd.txt", nullptr, u"Web", false, pausedLog_);
        const bool failed = gAllocationsBeforeFailure == 0;
        gAllocationsBeforeFailure = 0;
        return failed;
    }

    ZuMessageLog* pausedLog_ = nullptr;
};

TEST_F(DDMemoryTest, EveryFailingAllocationIsReported) {
    WriteDD("dd.txt", u"Items\tSKU[*]\tName[_\"none\" ?\"unknown\"]\tPrice[P\"Retail\"]\tPicture\n"
                      u"Web\t1\t2[F\"title\"]\t3\t4\n");
    Write("(Price Styles).txt", "Retail\t,2\t$^W^.^F\r");
    Write("(Tags Initialization)", "<tags>");
    std::set<int32_t> messages;
    long n = 1;
    for (bool read = false; ReadFailing(n, &read); ++n) {
        SCOPED_TRACE(n);
        const std::vector<int32_t> logged = LoggedMessages();
        ASSERT_EQ(logged.size(), 1u) << ::testing::PrintToString(logged);
        messages.insert(logged[0]);
        if (read) {
            ASSERT_NE(dd_, nullptr);
            EXPECT_TRUE(logged[0] == kPriceMsgOutOfMemory || logged[0] == kTagsInitMsgCantRead) << logged[0];
            EXPECT_EQ(dd_->priceStyles == nullptr, logged[0] == kPriceMsgOutOfMemory);
            EXPECT_EQ(dd_->tagsInitText == nullptr, logged[0] == kTagsInitMsgCantRead);
            EXPECT_EQ(dd_->fields[1].position, 1);
        } else {
            EXPECT_EQ(dd_, nullptr);
            EXPECT_TRUE(logged[0] == kDDMsgReaderOutOfMemory || logged[0] == kDDMsgOutOfMemory) << logged[0];
        }
    }
    EXPECT_GT(n, 20);
    EXPECT_EQ(messages, (std::set<int32_t>{kDDMsgReaderOutOfMemory, kDDMsgOutOfMemory, kPriceMsgOutOfMemory,
                                           kTagsInitMsgCantRead}));
    // With memory enough the same descriptor reads whole.
    ASSERT_NE(dd_, nullptr);
    EXPECT_TRUE(LoggedEntries().empty());
    EXPECT_NE(dd_->priceStyles, nullptr);
    EXPECT_NE(dd_->tagsInitText, nullptr);
}

TEST_F(DDMemoryTest, FormatPriceReportsAShortage) {
    Write("(Price Styles).txt", "Retail\t,2\t$^W^.^F\r");
    ASSERT_TRUE(ReadText(u"\tK[*]"));
    ustring out;
    std::set<PriceFormatResult> results;
    for (long n = 1; n < 20; ++n) {
        gAllocationsBeforeFailure = n;
        const PriceFormatResult result = FormatPrice(out, dd_, u"Retail", ',', '.', u"1234567.5", ',', '.');
        gAllocationsBeforeFailure = 0;
        results.insert(result);
        if (result == kPriceOutOfMemory) {
            EXPECT_TRUE(out.empty());
        }
    }
    EXPECT_EQ(results, (std::set<PriceFormatResult>{kPriceFormatted, kPriceOutOfMemory}));
    EXPECT_EQ(FormatPrice(out, dd_, u"Retail", ',', '.', u"1234567.5", ',', '.'), kPriceFormatted);
    EXPECT_EQ(std::u16string(out), u"$1,234,567.50");
}

}  // namespace
