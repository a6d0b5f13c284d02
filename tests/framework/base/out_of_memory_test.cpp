// The out-of-memory boundary: a call's own result passes through, a failure to get memory
// (or a container asked to grow past its largest size) becomes the status given, and any other
// exception is none of its business. The boundary of a library that throws: the same, and any
// other exception becomes the caller's result with the exception's message.
#include "framework/base/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "framework/base/mac_status.h"

namespace {

enum Outcome { kDone, kOther, kNoMemory };

TEST(OutOfMemoryTest, AResultPassesThroughAndAFailureToGetMemoryBecomesTheStatus) {
    EXPECT_EQ(CatchOutOfMemory(kMacOutOfMemory, [] { return MacStatus{kMacFileNotFound}; }), kMacFileNotFound);
    EXPECT_EQ(CatchOutOfMemory(kMacOutOfMemory, []() -> MacStatus { throw std::bad_alloc(); }), kMacOutOfMemory);
    EXPECT_EQ(CatchOutOfMemory(kNoMemory, [] { return kOther; }), kOther);
    EXPECT_EQ(CatchOutOfMemory(kNoMemory, []() -> Outcome { throw std::bad_array_new_length(); }), kNoMemory);
    // The result has the call's type, whatever the status given converts from.
    static_assert(std::is_same_v<decltype(CatchOutOfMemory(kMacOutOfMemory, [] { return 0; })), int>);
}

TEST(OutOfMemoryTest, AStringThatCannotGrowIsOutOfMemoryAndKeepsItsText) {
    std::u16string text = u"kept";
    // Read at run time: folded into the call, the size makes g++ 12 warn -Warray-bounds inside
    // its own string code.
    volatile std::size_t beyond = 1;
    EXPECT_EQ(CatchOutOfMemory(kNoMemory,
                               [&] {
                                   text.resize(text.max_size() + beyond);
                                   return kDone;
                               }),
              kNoMemory);
    EXPECT_EQ(text, u"kept");
    EXPECT_FALSE(CatchOutOfMemory([&] { text.append(text.max_size(), u'x'); }));
    EXPECT_EQ(text, u"kept");
}

TEST(OutOfMemoryTest, ACallWithoutResultSaysWhetherItRanToItsEnd) {
    int steps = 0;
    EXPECT_TRUE(CatchOutOfMemory([&] { ++steps; }));
    EXPECT_FALSE(CatchOutOfMemory([&] {
        ++steps;
        throw std::bad_alloc();
    }));
    EXPECT_EQ(steps, 2);
}

TEST(OutOfMemoryTest, OtherExceptionsGoOn) {
    // The calls throw: there is no result to look at.
    EXPECT_THROW((void)CatchOutOfMemory(kNoMemory, []() -> Outcome { throw std::runtime_error("other"); }),
                 std::runtime_error);
    EXPECT_THROW((void)CatchOutOfMemory([] { throw std::out_of_range("other"); }), std::out_of_range);
}

// What CatchLibraryFailure makes of each way a call may end: the result, and the message the
// failure was handed (empty when it was not called).
TEST(OutOfMemoryTest, ALibrarysFailureBecomesTheCallersResultWithItsMessage) {
    struct Case {
        const char* name;
        void (*call)();
        Outcome result;
        std::string message;
    };
    const Case cases[] = {
        {"returns", [] {}, kDone, ""},
        {"no memory", [] { throw std::bad_alloc(); }, kNoMemory, ""},
        {"too long", [] { (void)std::string().append(std::string().max_size() + 1, 'x'); }, kNoMemory, ""},
        {"library error", [] { throw std::runtime_error("Part xl/workbook.xml is missing"); }, kOther,
         "Part xl/workbook.xml is missing"},
        {"no message", [] { throw std::runtime_error(""); }, kOther, "unknown"},
        {"no std::exception", [] { throw 42; }, kOther, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        const Outcome result = CatchLibraryFailure(
            kNoMemory,
            [&](std::string_view what) {
                message = what;
                return kOther;
            },
            [&] {
                c.call();
                return kDone;
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(message, c.message);
    }
}

}  // namespace
