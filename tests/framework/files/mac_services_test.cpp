// Waiting ticks and number text.
#include "framework/files/mac_services.h"

#include <gtest/gtest.h>

#include <string>

#include "host/win/win_sandbox.h"
#include "host/win/win_system.h"

namespace {

// Runs MacDelay against a fake clock that moves only when it is read, then checks the decimal
// UTF-16 text from NumToWideString. The first test installs its own tick source and must reset it
// at the end.
TEST(MacServicesTest, DelayWaitsOnTheTickCounter) {
    ULONGLONG clock = 5000;
    int reads = 0;
    SetTickCountSource([&] {
        ++reads;
        return clock += 70;
    });
    uint64_t milliseconds = 0;
    uint64_t end = MacDelay(60, &milliseconds);
    EXPECT_EQ(end, milliseconds);
    // The first read gives 5070 and 60 ticks last 1000 ms. The clock advances by 70, so the wait
    // ends at 6120, less than one step late.
    EXPECT_GE(end, 5070u + 1000u);
    EXPECT_LT(end, 5070u + 1000u + 70u);
    // 1 tick is 16 ms; 0 and negative ticks return at once.
    reads = 0;
    uint64_t start = clock;
    EXPECT_GE(MacDelay(1, nullptr), start + 70 + 16);
    reads = 0;
    MacDelay(0, nullptr);
    EXPECT_EQ(reads, 1);
    MacDelay(-5, nullptr);
    EXPECT_EQ(reads, 2);
    ResetWindowsStandIn();
}

TEST(MacServicesTest, NumbersAsText) {
    struct Case {
        int32_t value;
        std::u16string text;
    };
    const Case cases[] = {{0, u"0"}, {7, u"7"}, {-1, u"-1"}, {2147483647, u"2147483647"},
                          {-2147483647 - 1, u"-2147483648"}};
    for (const Case& c : cases) {
        // Eleven characters of "-2147483648" plus the terminator.
        char16_t buffer[12];
        EXPECT_EQ(NumToWideString(c.value, buffer), 0);
        EXPECT_EQ(std::u16string(buffer), c.text);
    }
    EXPECT_EQ(NumToWideString(1, nullptr), kMacBadParameter);
}

}  // namespace
