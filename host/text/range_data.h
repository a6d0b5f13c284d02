// RangeData: a range of host text indexes with a lean, as text selections and focuses pass it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

struct RangeData {
    int32_t start = 0;
    int32_t end = 0;
    int32_t lean = 0;
    // Makes start <= end with neither negative.
    void Check() {
        start = std::max(start, 0);
        end = std::max(end, 0);
        if (end < start) std::swap(start, end);
    }
    friend bool operator==(const RangeData&, const RangeData&) = default;
};
