// The progress bar of a transfer.
#include "framework/net/curl_progress_bar.h"

#include "host/core/session.h"
#include "host/core/status_and_progress.h"
#include "host/core/string_table.h"
#include "host/files/uri.h"
#include "host/win/win_system.h"

namespace {

// Shows the progress of one transfer in a progress bar or in the host's status area, as chosen at
// construction. Setting the task text fixes the earliest time for progress to appear, and updates
// before that time return at once unless they end a transfer that has already shown a percent
// above 0. Each update let through moves that time on by the interval.
constexpr uint64_t kUpdateInterval = 250;
constexpr uint64_t kStatusAreaDelay = 2000;
constexpr char16_t kSpinner[] = {u'/', u'-', u'\\', u'|'};

// Gives an empty pointer when there is no session, so callers test the result before use.
InterfacePtr<IStatusAndProgress> QueryStatusArea() {
    ISession* session = GetExecutionContextSession();
    if (session == nullptr) return InterfacePtr<IStatusAndProgress>();
    InterfacePtr<IApplication> application(session->QueryApplication());
    return InterfacePtr<IStatusAndProgress>(application.get(), IStatusAndProgress::kIID);
}

PMString NotTranslatable(std::u16string_view text) {
    PMString out(text);
    out.SetTranslatable(false);
    return out;
}

PMString TaskTextForURL(const std::string& url, const PMString& taskTemplate, bool statusAreaMode) {
    PMString text = URICommonUtils::URIEncodingToWideString(url).ToPMString();
    if (!statusAreaMode) return text;
    PMString task = taskTemplate;
    StringUtils::ReplaceStringParameters(&task, text);
    return task;
}

}  // namespace

ZuCURLProgressBar::ZuCURLProgressBar(const PMString& title, const PMString& taskText, bool statusAreaMode)
    : RangeProgressBar(statusAreaMode ? PMString() : title, 0, 100, false, true), statusAreaMode_(statusAreaMode) {
    SetTaskText(taskText);
}

ZuCURLProgressBar::ZuCURLProgressBar(const PMString& title, const std::string& url, const PMString& taskTemplate,
                                     bool statusAreaMode)
    : ZuCURLProgressBar(title, TaskTextForURL(url, taskTemplate, statusAreaMode), statusAreaMode) {}

ZuCURLProgressBar::~ZuCURLProgressBar() {
    // Without status-area mode this object put nothing into the status area, so the host's texts
    // there are left alone.
    if (!statusAreaMode_) return;
    if (InterfacePtr<IStatusAndProgress> status = QueryStatusArea()) {
        status->SetStatusText(NotTranslatable(u""), 1, -1);
        status->SetSecondStatusText(NotTranslatable(u""), 1, -1);
    }
}

void ZuCURLProgressBar::SetTaskText(const PMString& text) {
    nextUpdateTime_ = GetTickCount64();
    // Translates a copy, which leaves the caller's text as it was.
    PMString shown = text;
    shown.Translate();
    if (statusAreaMode_) {
        if (InterfacePtr<IStatusAndProgress> status = QueryStatusArea()) status->SetStatusText(shown, 1, -1);
        // A task set at tick 10000 shows no progress before tick 12000.
        nextUpdateTime_ += kStatusAreaDelay;
    } else {
        RangeProgressBar::SetTaskText(shown, 1);
    }
}

void ZuCURLProgressBar::Update(int64_t done, int64_t total) {
    IProgressBarControl* control = GetProgressControl();
    if (control == nullptr) return;
    const uint64_t now = GetTickCount64();
    // The last percent starts at -1, so a transfer that ends within the waiting time without
    // having shown a percent stays silent.
    if (now < nextUpdateTime_ && !(done >= total && lastPercent_ > 0)) return;
    if (total != 0) {
        // A server's sizes are outside input: no overflow, and never more than 100.
        const __int128 ratio = static_cast<__int128>(done) * 100 / total;
        // The division drops the fraction: 199 of 200 gives 99, so 100 appears only once done
        // reaches total.
        const int32_t percent = ratio < 0 ? 0 : ratio > 100 ? 100 : static_cast<int32_t>(ratio);
        if (percent != lastPercent_) {
            // In the status area 100 is shown only after a percent above 0; otherwise the last
            // percent stays unchanged too.
            if (!statusAreaMode_) {
                SetPosition(percent);
                lastPercent_ = percent;
            } else if (percent < 100 || lastPercent_ > 0) {
                control->SetSecondText(NotTranslatable(host_text::Utf8ToUtf16(std::to_string(percent) + "%")), 1, -1);
                lastPercent_ = percent;
            }
        }
    } else {
        // The view has length 1 because the spinner array has no terminator.
        control->SetSecondText(NotTranslatable(std::u16string_view(&kSpinner[spinnerCount_ % 4], 1)), 1, -1);
        ++spinnerCount_;
    }
    nextUpdateTime_ = now + kUpdateInterval;
}
