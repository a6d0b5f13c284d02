// The thread master frames on pages: the bookkeeping before and after master changes, the
// relink pass and the new-document frame pass of DocThreadObserver, over the document-wide
// operations of thread_master_utils.h.
#include "textflow/plugin/doc_thread_observer.h"
#include "textflow/plugin/thread_master_utils.h"

namespace {

std::vector<ThreadMasterFrames::PageThreadRecord> ToThreadRecords(const std::vector<PageRecord>& records) {
    std::vector<ThreadMasterFrames::PageThreadRecord> out;
    for (const PageRecord& r : records) out.push_back({r.page, r.frames});
    return out;
}

std::vector<PageRecord> ToPageRecords(const std::vector<ThreadMasterFrames::PageThreadRecord>& records) {
    std::vector<PageRecord> out;
    for (const auto& r : records) out.push_back({r.page, r.frames});
    return out;
}

}  // namespace

void DocThreadObserver::RememberPageThreadFrames(const UIDList& pages) {
    std::vector<ThreadMasterFrames::PageThreadRecord> records;
    ThreadMasterFrames::RememberPageThreadFrames(pages, &records);
    pageRecords = ToPageRecords(records);
}

void DocThreadObserver::OverrideThreadMasterFrames(const UIDList& pages) {
    if (pages.empty()) return;
    // A nested pass (through notifications of the pass's own commands) works on the records
    // as they are then; the records end empty either way.
    std::vector<ThreadMasterFrames::PageThreadRecord> records = ToThreadRecords(pageRecords);
    pageRecords.clear();
    ThreadMasterFrames::OverrideThreadMasterFrames(pages, &records, &busyDepth);
    pageRecords.clear();
}

void DocThreadObserver::ProcessPendingPages() {
    if (pendingPages.empty()) return;
    const UIDList pages = pendingPages;
    pendingPages = UIDList(pages.GetDataBase());
    OverrideThreadMasterFrames(pages);
}

void DocThreadObserver::RelinkAndApplyPages(const UIDList& pages) {
    OverrideThreadMasterFrames(pages);
    ThreadMasterFrames::ApplyThreadMasterFrames(pages, scheduleOverrides, kInvalidUID, kInvalidUID);
}

void DocThreadObserver::CollectPagesOfChangedMasters(const UIDList& items) {
    if (pendingPages.GetDataBase() == nullptr) pendingPages = UIDList(items.GetDataBase());
    ThreadMasterFrames::CollectPagesOfChangedMasters(items, &pendingPages);
}

void DocThreadObserver::CreateDefaultThreadFrames(const UIDList& spreads) {
    ThreadMasterFrames::CreateDefaultThreadFrames(Database(), spreads);
}

void DocThreadObserver::CreatePageTextFrame(const UIDRef& page, UID parent, UIDRef* result) {
    UIDRef made;
    if (!ThreadMasterFrames::CreatePageTextFrame(page, parent, &made)) made = UIDRef();
    if (result != nullptr) *result = made;
}
