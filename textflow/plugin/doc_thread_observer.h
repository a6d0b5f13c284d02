// DocThreadObserver: the autoflow observer of a document. It hears overset reports of thread
// stories and runs the page-add loop once the host's command is over, keeps threads right when
// frames are linked, duplicated or overridden from master items, and collects the pages whose
// masters, positions or master frames change for the relink pass.
//
// Its fields are public: the dispatch (doc_thread_observer.cpp), the master-frame machinery
// (thread_master_frames.cpp) and the page-add loop (autoflow_loop.cpp) all work on them. None
// is saved; all start zero or empty.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/database.h"
#include "host/core/subject.h"
#include "host/core/uid.h"
#include "textflow/plugin/ombrex_ids.h"

// The thread frames that were on a page before a master was applied to it.
struct PageRecord {
    UIDRef page;
    UIDList frames;
};

class DocThreadObserver : public CObserver {
public:
    static constexpr PMIID kIID = kDocThreadObserverIID;

    explicit DocThreadObserver(IPMUnknown* boss);
    ~DocThreadObserver() override;

    void Update(ClassID theChange, ISubject* theSubject, PMIID protocol, void* changedBy) override;
    // Attaches to the document's subject (once) and to the subjects of the master frame lists.
    void AutoAttach() override;
    void AutoDetach() override;

    // The document's database (the observer sits on the document).
    IDataBase* Database() const { return GetDataBase(GetBossUnknown()); }

    // --- State -------------------------------------------------------------------------
    // Raised while an autoflow pass or a relink pass runs: reports, fix-ups and the
    // command-class bookkeeping are skipped meanwhile.
    int32_t busyDepth = 0;
    // Before-notifications of commands heard minus their after-notifications.
    int32_t notifyDepth = 0;
    // Duplicate commands (1323, 5135) in progress.
    int32_t duplicateDepth = 0;
    // Master-story flag wrappers (727) in progress.
    int32_t flagDepth = 0;
    // Frame lists reported overset, each once, waiting for the next autoflow pass.
    std::vector<UID> oversetFrameLists;
    // The override command of new pages is scheduled instead of processed at once.
    bool scheduleOverrides = false;
    // A NullCmd is scheduled and its after-notification has not been handled yet.
    bool nullCmdPending = false;
    // Filled before a master is applied to pages; emptied by the relink pass.
    std::vector<PageRecord> pageRecords;
    // Page-move wrappers (1329) in progress.
    int32_t pageMoveDepth = 0;
    // Pages whose thread master frames must be re-applied.
    UIDList pendingPages;
    // This document was just made by the host and its preferences copied in by the document
    // watch; the document's next change 5124 consumes it.
    bool newDocumentPending = false;

    // --- Master frames on pages (thread_master_frames.cpp) -------------------------------
    // Records the thread frames of each page (not on a master spread) in pageRecords.
    void RememberPageThreadFrames(const UIDList& pages);
    // The relink pass: replaces recorded thread frames by the new master's thread frames.
    void OverrideThreadMasterFrames(const UIDList& pages);
    // Runs the relink pass over pendingPages (emptied first).
    void ProcessPendingPages();
    // The relink pass, then the thread master frames applied to the pages.
    void RelinkAndApplyPages(const UIDList& pages);
    // Joins to pendingPages the pages that use the master spreads of the changed items.
    void CollectPagesOfChangedMasters(const UIDList& items);
    // The new-document frame pass over the spreads.
    void CreateDefaultThreadFrames(const UIDList& spreads);
    // Makes a text frame inside the page's margins under parent; result is the new item (the
    // null UIDRef when none was made).
    void CreatePageTextFrame(const UIDRef& page, UID parent, UIDRef* result);
};
