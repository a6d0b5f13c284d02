// Ticks and number text.
#include "framework/files/mac_services.h"

#include <chrono>
#include <thread>

#include "framework/text/buffer_strings.h"
#include "host/win/win_system.h"

uint64_t MacDelay(int32_t ticks, uint64_t* milliseconds) {
    uint64_t wait = ticks > 0 ? static_cast<uint64_t>(ticks) * 1000 / 60 : 0;
    uint64_t start = GetTickCount64();
    uint64_t now = start;
    while (now - start < wait) {
        // Polls the counter (which a test may drive) and leaves the processor to others between
        // polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = GetTickCount64();
    }
    if (milliseconds != nullptr) *milliseconds = now;
    return now;
}

MacStatus NumToWideString(int32_t value, char16_t* buffer) {
    if (buffer == nullptr) return kMacBadParameter;
    return UStrFromInt32(buffer, 12, value) == kUStrSuccess ? kMacNoError : kMacBadParameter;
}
