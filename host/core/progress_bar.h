// Progress bars: BaseProgressBar and RangeProgressBar, as plug-ins make them on the stack,
// and the recorder that stands in for the screen.
//
// Every bar's title, range, positions, task texts and second texts (translated) are recorded
// in the order they came. A test can ask that bars report a cancel once their position
// reaches a value, or once they have had a number of updates (each position set and each
// second text shown is one); from then on WasCancelled answers true. Bars made without a
// cancel button are recorded as such and can still be cancelled this way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/pm_string.h"

// The interface a bar holds on the host's progress machinery while a host runs.
class IProgressBarControl {
public:
    // Operation 18: the bar's second text (level, and an index that -1 leaves to the host).
    virtual void SetSecondText(const PMString& text, int32_t level, int32_t index) = 0;
    // The state query (asked with 1 and -1 for whether the user cancelled): negative until the
    // bar was cancelled, 1 from then on; what and index are reserved.
    virtual int32_t QueryState(int32_t what, int32_t index) = 0;

protected:
    ~IProgressBarControl() = default;
};

class BaseProgressBar {
public:
    virtual ~BaseProgressBar();
    BaseProgressBar(const BaseProgressBar&) = delete;
    BaseProgressBar& operator=(const BaseProgressBar&) = delete;

    // True once the user cancelled; resetCancel forgets the cancel after answering.
    virtual bool WasCancelled(bool resetCancel = false);
    virtual void Abort();
    virtual void DisableChildProgressBars(bool disable = true);
    virtual bool WasRegisterSuccessful() const { return true; }
    virtual void SetPosition(int32_t position);

    int32_t GetPosition() const { return position_; }
    void SetTaskText(const PMString& text, int32_t level = 1);
    // The bar's control interface; null when no host runs.
    IProgressBarControl* GetProgressControl();

protected:
    BaseProgressBar(const PMString& title, int32_t minimum, int32_t maximum, bool allowCancel);
    // The bar's entry in the recorder.
    std::size_t Record() const { return record_; }

private:
    class Control final : public IProgressBarControl {
    public:
        explicit Control(BaseProgressBar& bar) : bar_(bar) {}
        void SetSecondText(const PMString& text, int32_t level, int32_t index) override;
        int32_t QueryState(int32_t what, int32_t index) override;

    private:
        BaseProgressBar& bar_;
    };

    // Counts an update and turns the cancel on when the recorder asks for it.
    void Updated(int32_t position);

    Control control_{*this};
    std::size_t record_;  // index in the recorder
    int32_t position_;
    bool cancelled_ = false;
};

// A bar over a number of tasks (its range 0 to that number), recorded with the number.
class TaskProgressBar : public BaseProgressBar {
public:
    TaskProgressBar(const PMString& title, int32_t taskCount, bool showBarOnly = false, bool allowCancel = false);
};

class RangeProgressBar : public BaseProgressBar {
public:
    RangeProgressBar(const PMString& title, int32_t minimum, int32_t maximum, bool showBarOnly = false,
                     bool allowCancel = true)
        : BaseProgressBar(title, minimum, maximum, allowCancel) {
        (void)showBarOnly;
    }
};

struct ProgressRecord {
    std::string title;  // UTF-8, translated
    int32_t minimum;
    int32_t maximum;
    bool allowCancel;
    std::vector<int32_t> positions;
    std::vector<std::string> taskTexts;
    std::vector<std::string> secondTexts;
    int32_t updates = 0;  // positions set and second texts shown
    bool cancelled = false;
    bool aborted = false;
    bool closed = false;  // the bar went away
    int32_t tasks = 0;    // a task bar's number of tasks; 0 for other bars
};

class ProgressRecorder {
public:
    const std::vector<ProgressRecord>& Bars() const { return bars_; }
    void Clear() { bars_.clear(); }
    // Bars whose position reaches at least this value report a cancel; none to stop.
    void CancelAtPosition(std::optional<int32_t> position) { cancelAt_ = position; }
    std::optional<int32_t> CancelPosition() const { return cancelAt_; }
    // Bars report a cancel at their n-th update (from 1); none to stop.
    void CancelAtUpdate(std::optional<int32_t> n) { cancelAtUpdate_ = n; }
    std::optional<int32_t> CancelUpdate() const { return cancelAtUpdate_; }

    std::size_t Add(ProgressRecord record);
    ProgressRecord* At(std::size_t index) { return index < bars_.size() ? &bars_[index] : nullptr; }

private:
    std::vector<ProgressRecord> bars_;
    std::optional<int32_t> cancelAt_;
    std::optional<int32_t> cancelAtUpdate_;
};
