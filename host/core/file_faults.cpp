// The plan of injected file faults in force, and the calls that consult it.
#include "host/core/file_faults.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace {

std::atomic<FileFaultPlan*> gPlan{nullptr};
// FileFaultCalls in progress on this thread.
thread_local int tCallDepth = 0;

}  // namespace

FileFaultPlan::FileFaultPlan() : previous_(gPlan.load()) { gPlan.store(this); }

FileFaultPlan::~FileFaultPlan() { gPlan.store(previous_); }

void FileFaultPlan::FailNth(FileFaultOperation operation, int n, int error, std::optional<int32_t> layerStatus) {
    planned_.push_back(Planned{operation, n, FileFault{error != 0 ? error : EIO, -1, layerStatus}});
}

void FileFaultPlan::StopNthWriteShort(int n, int32_t bytes) {
    planned_.push_back(Planned{FileFaultOperation::kWrite, n, FileFault{ENOSPC, std::max(bytes, 0), std::nullopt}});
}

int FileFaultPlan::Count(FileFaultOperation operation) const { return counts_[static_cast<int>(operation)]; }

FileFault FileFaultPlan::Next(FileFaultOperation operation) {
    const int n = ++counts_[static_cast<int>(operation)];
    for (const Planned& p : planned_)
        if (p.operation == operation && p.n == n) return p.fault;
    return {};
}

FileFault NextFileFault(FileFaultOperation operation) {
    FileFaultPlan* plan = gPlan.load(std::memory_order_acquire);
    if (plan == nullptr) [[likely]]
        return {};
    if (tCallDepth > 0) return {};
    return plan->Next(operation);
}

FileFaultCall::FileFaultCall(FileFaultOperation operation) {
    FileFaultPlan* plan = gPlan.load(std::memory_order_acquire);
    if (plan == nullptr) [[likely]]
        return;
    // Counted even inside another call of the layer: the layer counts every call of its own.
    fault_ = plan->Next(operation);
    entered_ = true;
    ++tCallDepth;
}

FileFaultCall::FileFaultCall() {
    if (gPlan.load(std::memory_order_acquire) == nullptr) [[likely]]
        return;
    entered_ = true;
    ++tCallDepth;
}

void FileFaultCall::Leave() { --tCallDepth; }
