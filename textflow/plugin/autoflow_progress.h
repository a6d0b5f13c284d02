// ObRangeProgressBar: the range progress bar of autoflow, whose position updates stop once the
// user cancelled.
#pragma once

#include <cstdint>

#include "host/core/progress_bar.h"

class ObRangeProgressBar : public RangeProgressBar {
public:
    ObRangeProgressBar(const PMString& title, int32_t minimum, int32_t maximum, bool showBarOnly = false,
                       bool allowCancel = true)
        : RangeProgressBar(title, minimum, maximum, showBarOnly, allowCancel) {}
    // Passed on only while the host's progress object answers its state query (1, -1) with a
    // negative value, that is until the bar was cancelled; dropped otherwise.
    void SetPosition(int32_t position) override;
};
