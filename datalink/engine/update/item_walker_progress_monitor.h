// ZuItemWalkerProgressMonitor: what an update walk reports its progress to. This plain monitor
// only counts; the plug-in's monitor adds the host's progress bar.
//
// A walk with a monitor asks WantsCountingPass first; when it answers true the walk counts
// every link once (CountItem without any work), then calls BeginWork, and the working pass
// counts each link again, asking IsCancelled after each, and calls ReportPage whenever it
// reaches a page of a higher index than before.
#pragma once

#include <cstdint>

class ZuDocument;

class ZuItemWalkerProgressMonitor {
public:
    ZuItemWalkerProgressMonitor() = default;
    virtual ~ZuItemWalkerProgressMonitor() = default;
    ZuItemWalkerProgressMonitor(const ZuItemWalkerProgressMonitor&) = delete;
    ZuItemWalkerProgressMonitor& operator=(const ZuItemWalkerProgressMonitor&) = delete;

    // One more link; the display may move.
    virtual void CountItem() { ++count_; }
    // The user asked to stop the walk.
    virtual bool IsCancelled() { return false; }
    // The walk reached the page at the page index of the document.
    virtual void ReportPage(int32_t /*pageIndex*/, ZuDocument* /*document*/) {}
    // The walk should count its links before working.
    virtual bool WantsCountingPass() { return false; }
    // The counting pass is over: the count starts again from 0.
    virtual void BeginWork() { count_ = 0; }

    // Links counted in the current pass.
    int32_t GetCount() const { return count_; }

protected:
    int32_t count_ = 0;
};
