// Progress bars, recorded instead of shown.
#include "host/core/progress_bar.h"

#include "host/core/host.h"

namespace {

// Logs what progress bars are told in the current host's recorder, and lets that recorder simulate
// a user's cancel. A bar keeps the index of its record and looks it up afresh for each operation,
// since the recorder's vector may move its elements when another bar is added. New positions and
// second texts end in Updated, which tests them against the recorder's thresholds. With no host
// running, lookups give null and nothing is logged.
constexpr std::size_t kNoRecord = ~std::size_t{0};

ProgressRecord* RecordOf(std::size_t index) {
    Host* host = Host::Current();
    return host != nullptr && index != kNoRecord ? host->Progress().At(index) : nullptr;
}

std::string Translated(PMString text) {
    text.Translate();
    return text.GetUTF8String();
}

}  // namespace

std::size_t ProgressRecorder::Add(ProgressRecord record) {
    bars_.push_back(std::move(record));
    return bars_.size() - 1;
}

BaseProgressBar::BaseProgressBar(const PMString& title, int32_t minimum, int32_t maximum, bool allowCancel)
    : record_(kNoRecord), position_(minimum) {
    if (Host* host = Host::Current())
        record_ = host->Progress().Add(ProgressRecord{Translated(title), minimum, maximum, allowCancel, {}, {}, {}});
}

BaseProgressBar::~BaseProgressBar() {
    if (ProgressRecord* rec = RecordOf(record_)) rec->closed = true;
}

// The reset clears the bar's own flag alone: the record stays cancelled, so QueryState still
// answers 1, and the next update that meets a threshold sets the flag again.
bool BaseProgressBar::WasCancelled(bool resetCancel) {
    const bool cancelled = cancelled_;
    if (resetCancel) cancelled_ = false;
    return cancelled;
}

void BaseProgressBar::Abort() {
    if (ProgressRecord* rec = RecordOf(record_)) rec->aborted = true;
}

void BaseProgressBar::DisableChildProgressBars(bool) {}

void BaseProgressBar::SetPosition(int32_t position) {
    // Stored before the record check, so GetPosition follows the bar even without a host.
    position_ = position;
    ProgressRecord* rec = RecordOf(record_);
    if (rec == nullptr) return;
    rec->positions.push_back(position);
    Updated(position);
}

void BaseProgressBar::SetTaskText(const PMString& text, int32_t) {
    if (ProgressRecord* rec = RecordOf(record_)) rec->taskTexts.push_back(Translated(text));
}

IProgressBarControl* BaseProgressBar::GetProgressControl() {
    return RecordOf(record_) != nullptr ? &control_ : nullptr;
}

void BaseProgressBar::Control::SetSecondText(const PMString& text, int32_t, int32_t) {
    ProgressRecord* rec = RecordOf(bar_.record_);
    if (rec == nullptr) return;
    rec->secondTexts.push_back(Translated(text));
    bar_.Updated(bar_.position_);
}

int32_t BaseProgressBar::Control::QueryState(int32_t, int32_t) {
    const ProgressRecord* rec = RecordOf(bar_.record_);
    return rec != nullptr && rec->cancelled ? 1 : -1;
}

TaskProgressBar::TaskProgressBar(const PMString& title, int32_t taskCount, bool, bool allowCancel)
    : BaseProgressBar(title, 0, taskCount, allowCancel) {
    if (ProgressRecord* rec = RecordOf(Record())) rec->tasks = taskCount;
}

void BaseProgressBar::Updated(int32_t position) {
    // Both callers have checked that the record exists, so it is used here without a null test.
    ProgressRecord* rec = RecordOf(record_);
    ++rec->updates;
    const ProgressRecorder& recorder = Host::Current()->Progress();
    const std::optional<int32_t> cancelAt = recorder.CancelPosition();
    const std::optional<int32_t> cancelAtUpdate = recorder.CancelUpdate();
    // With a cancel position of 50, SetPosition(40) leaves the flag off and SetPosition(50) turns
    // it on. With a cancel update of 3, the third position or second text does, whatever the
    // position.
    if (!cancelled_ && ((cancelAt && position >= *cancelAt) || (cancelAtUpdate && rec->updates >= *cancelAtUpdate))) {
        cancelled_ = true;
        rec->cancelled = true;
    }
}
