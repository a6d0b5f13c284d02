// Clocks, idle tasks and their scheduler.
#include "host/core/idle_task.h"

#include <algorithm>
#include <chrono>

#include "host/core/host.h"

namespace {

// The time a task may take before it should hand back control.
constexpr uint64_t kPumpBudgetMs = 100;

class PumpTimer final : public IdleTimer {
public:
    // Keeps a reference to the clock, so the timer must not outlive it; RunDue makes one on the
    // stack for each task.
    PumpTimer(const Clock& clock, uint64_t end) : clock_(clock), end_(end) {}
    uint32_t operator()() const override {
        const uint64_t now = clock_.GetTicks();
        // With end_ at 1100, a reading of 1040 leaves 60 and one of 1130 gives 0; without the test
        // the unsigned subtraction would wrap to a huge value.
        return now < end_ ? static_cast<uint32_t>(end_ - now) : 0;
    }

private:
    const Clock& clock_;
    uint64_t end_;
};

}  // namespace

uint64_t RealClock::GetTicks() const {
    using namespace std::chrono;
    // The steady clock ignores changes to the system time, so due times do not jump when the user
    // sets the clock.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t RealClock::GetWallTime() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const Clock& CurrentClock() {
    static const RealClock real;
    Host* host = Host::Current();
    return host != nullptr ? host->GetClock() : static_cast<const Clock&>(real);
}

void CIdleTask::InstallTask(uint32_t millisecondsBeforeFirstRun) {
    if (Host* host = Host::Current())
        host->Idle().Install(this, host->GetClock().GetTicks() + millisecondsBeforeFirstRun);
}

void CIdleTask::UninstallTask() {
    if (Host* host = Host::Current()) host->Idle().Uninstall(this);
}

// The pointer returned goes stale as soon as tasks_ grows or loses an entry, so look the task up
// again after running outside code.
IdleTaskScheduler::Entry* IdleTaskScheduler::Find(const IIdleTask* task) {
    for (Entry& e : tasks_)
        if (e.task == task) return &e;
    return nullptr;
}

bool IdleTaskScheduler::IsInstalled(const IIdleTask* task) const {
    return const_cast<IdleTaskScheduler*>(this)->Find(task) != nullptr;
}

std::vector<std::pair<const IIdleTask*, uint64_t>> IdleTaskScheduler::Schedule() const {
    std::vector<std::pair<const IIdleTask*, uint64_t>> out;
    for (const Entry& e : tasks_) out.emplace_back(e.task, e.due);
    return out;
}

void IdleTaskScheduler::Install(IIdleTask* task, uint64_t due) {
    if (task == nullptr) return;
    // A second install moves the existing entry and takes no further reference; the new order
    // number tells a running RunDue that its copy is out of date.
    if (Entry* e = Find(task)) {
        e->due = due;
        e->order = order_++;
        return;
    }
    task->AddRef();
    tasks_.push_back(Entry{task, due, order_++});
}

void IdleTaskScheduler::Uninstall(IIdleTask* task) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(), [task](const Entry& e) { return e.task == task; });
    if (it == tasks_.end()) return;
    IIdleTask* held = it->task;
    // The entry goes before the release, because Release may destroy the task and its destructor
    // may call back into the scheduler.
    tasks_.erase(it);
    held->Release();
}

void IdleTaskScheduler::RunDue(uint64_t now, const Clock& clock) {
    // Works from a copy, since tasks may change tasks_ while they run. A task first installed
    // during this pump waits for the next one, even if it is already due.
    std::vector<Entry> due;
    for (const Entry& e : tasks_)
        if (e.due <= now) due.push_back(e);
    std::sort(due.begin(), due.end(),
              [](const Entry& a, const Entry& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (const Entry& d : due) {
        // A task may uninstall or reinstall itself or others while tasks run.
        Entry* e = Find(d.task);
        if (e == nullptr || e->order != d.order) continue;
        InterfacePtr<IIdleTask> task(d.task, IIdleTask::kIID);
        PumpTimer timer(clock, clock.GetTicks() + kPumpBudgetMs);
        const uint32_t delay = task->RunTask(0, &timer);
        // RunTask may have moved or removed the entry, so the earlier pointer cannot be used. If
        // the task was reinstalled, the delay it returned is ignored.
        e = Find(d.task);
        if (e == nullptr || e->order != d.order) continue;
        // Both special values are tested before adding, or they would count as delays of about 49
        // days. A pump at 1000 with delay 250 gives 1250, however long the task ran.
        if (delay == IIdleTask::kEndOfTime) Uninstall(d.task);
        else e->due = delay == IIdleTask::kOnFlagChange ? now : now + delay;
    }
}

void IdleTaskScheduler::UninstallAll() {
    // Emptied before the releases, so a destructor that calls Uninstall finds nothing and cannot
    // release twice.
    std::vector<Entry> tasks = std::move(tasks_);
    tasks_.clear();
    for (Entry& e : tasks) e.task->Release();
}
