// Small services of the file layer: waiting a number of ticks, and decimal text of a number.
#pragma once

#include <cstdint>

#include "framework/base/mac_status.h"

// Returns once ticks x 1000 / 60 milliseconds (integer division; nothing for ticks <= 0) have
// passed on the 64-bit tick counter (GetTickCount64), with the counter's value at the end,
// also in milliseconds (may be null).
uint64_t MacDelay(int32_t ticks, uint64_t* milliseconds);

// The value's decimal digits, `-` first when negative, NUL-terminated, into a buffer of at
// least 12 units: 0, or kMacBadParameter for a null buffer.
MacStatus NumToWideString(int32_t value, char16_t* buffer);
