// ZuCURLProgressBar: the progress bar of one transfer, over 0 to 100, which libcurl's progress
// calls drive and through which the user cancels.
//
// Progress is shown at most every 250 ms whatever the rate of calls, and a percent already
// shown is not shown again; the end of a transfer is shown at once. Without a size the bar's
// second text turns through / - \ |. In status-area mode (the host runs a progress bar of its
// own) the texts go to the host's status area and nothing is shown during the first two
// seconds, so a short transfer shows no percent; the bar empties the status area when it goes.
// Times are read from the system tick counter (GetTickCount64).
#pragma once

#include <cstdint>
#include <string>

#include "host/core/pm_string.h"
#include "host/core/progress_bar.h"

class ZuCURLProgressBar : public RangeProgressBar {
public:
    ZuCURLProgressBar(const PMString& title, const PMString& taskText, bool statusAreaMode);
    // The task text is the URL decoded to text; in status-area mode the template (translated)
    // with ^1 replaced by that text.
    ZuCURLProgressBar(const PMString& title, const std::string& url, const PMString& taskTemplate,
                      bool statusAreaMode);
    ~ZuCURLProgressBar() override;

    // Shows the text (translated) and shows progress from now on, in status-area mode after
    // two seconds.
    void SetTaskText(const PMString& text);
    void Update(int64_t done, int64_t total);

private:
    int32_t spinnerCount_ = 0;
    int32_t lastPercent_ = -1;
    uint64_t nextUpdateTime_ = 0;
    bool statusAreaMode_;
};
