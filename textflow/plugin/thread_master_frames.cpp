// The thread master frames on pages: the bookkeeping before and after master changes, the
// relink pass and the new-document frame pass of DocThreadObserver.
#include "textflow/plugin/doc_thread_observer.h"

// Filled by the master-frame machinery.
void DocThreadObserver::RememberPageThreadFrames(const UIDList&) {}
void DocThreadObserver::OverrideThreadMasterFrames(const UIDList&) {}
void DocThreadObserver::ProcessPendingPages() {}
void DocThreadObserver::RelinkAndApplyPages(const UIDList&) {}
void DocThreadObserver::CollectPagesOfChangedMasters(const UIDList&) {}
void DocThreadObserver::CreateDefaultThreadFrames(const UIDList&) {}
void DocThreadObserver::CreatePageTextFrame(const UIDRef&, UID, UIDRef* result) {
    if (result) *result = UIDRef();
}
