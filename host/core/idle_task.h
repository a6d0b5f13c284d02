// Time and idle tasks: the Clock the host reckons with (real, or a fake one in tests),
// IIdleTask and its base CIdleTask, and the scheduler behind them.
//
// Nothing in the stand-in sleeps. The host's idle pump, Host::RunIdle(now), runs each
// installed task whose time has come, once per pump, earliest first. A task installed with
// a delay of n ms first runs at the first pump at or after install time + n; after each run
// it is due again at the pump's time + the delay RunTask returned. kEndOfTime uninstalls it,
// kOnFlagChange makes it due at the next pump.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic counter.
    virtual uint64_t GetTicks() const = 0;
    // Milliseconds since 1970-01-01 UTC.
    virtual int64_t GetWallTime() const = 0;
};

class RealClock final : public Clock {
public:
    uint64_t GetTicks() const override;
    int64_t GetWallTime() const override;
};

// A clock that moves only when told to; ticks and wall time move together.
class FakeClock final : public Clock {
public:
    explicit FakeClock(uint64_t ticks = 0, int64_t wallTime = 0) : ticks_(ticks), wall_(wallTime) {}
    uint64_t GetTicks() const override { return ticks_; }
    int64_t GetWallTime() const override { return wall_; }
    void Advance(uint64_t ms) {
        ticks_ += ms;
        wall_ += static_cast<int64_t>(ms);
    }

private:
    uint64_t ticks_;
    int64_t wall_;
};

// The running host's clock (a real one when no host runs).
const Clock& CurrentClock();

// How much of the current pump's time is left, in ms.
class IdleTimer {
public:
    virtual ~IdleTimer() = default;
    virtual uint32_t operator()() const = 0;
};

class IIdleTask : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IIDLETASK;
    static constexpr uint32_t kEndOfTime = 0xFFFFFFFF;     // -1: do not run again
    static constexpr uint32_t kOnFlagChange = 0xFFFFFFFE;  // -2: run at the next pump

    // Does the task's work; returns the delay in ms until its next run.
    virtual uint32_t RunTask(uint32_t appFlags, IdleTimer* timeCheck) = 0;
    // Installs the task (again) to run first after the given delay.
    virtual void InstallTask(uint32_t millisecondsBeforeFirstRun) = 0;
    virtual void UninstallTask() = 0;
    virtual const char* TaskName() = 0;
};

// Base of idle-task implementations; an installed task's boss is held by the host.
class CIdleTask : public CPMUnknown<IIdleTask> {
public:
    explicit CIdleTask(IPMUnknown* boss) : CPMUnknown(boss) {}
    void InstallTask(uint32_t millisecondsBeforeFirstRun) override;
    void UninstallTask() override;
    const char* TaskName() override { return "idle task"; }
};

// The host side: installed tasks and their times.
class IdleTaskScheduler {
public:
    IdleTaskScheduler() = default;
    ~IdleTaskScheduler() { UninstallAll(); }
    IdleTaskScheduler(const IdleTaskScheduler&) = delete;
    IdleTaskScheduler& operator=(const IdleTaskScheduler&) = delete;

    void Install(IIdleTask* task, uint64_t due);
    void Uninstall(IIdleTask* task);
    bool IsInstalled(const IIdleTask* task) const;
    std::size_t Count() const { return tasks_.size(); }
    // The installed tasks with the time each is due next, in the order they were installed.
    std::vector<std::pair<const IIdleTask*, uint64_t>> Schedule() const;
    // Runs the tasks due at now.
    void RunDue(uint64_t now, const Clock& clock);
    void UninstallAll();

private:
    struct Entry {
        IIdleTask* task;  // one reference held
        uint64_t due;
        uint64_t order;   // changes at every install, so a task reinstalled while it runs keeps the new time
    };
    Entry* Find(const IIdleTask* task);

    std::vector<Entry> tasks_;
    uint64_t order_ = 0;
};
