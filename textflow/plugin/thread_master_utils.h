// Thread master frames on pages: which threads and thread frames a page's masters hold, how
// they are brought onto pages (ApplyThreadMasterFrames, with OverrideMasterFrameCmd and
// SendBehindCmd of master_frame_cmds.cpp), the relink pass that replaces a page's thread frames
// after a master change, and the frames a new document's pages get in the default thread.
//
// Masters of masters are climbed at most as many steps as the document has master spreads, so
// masters based on each other in a circle (which the host refuses to make) cannot hang a walk.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/uid.h"
#include "textflow/plugin/ombrex_ids.h"

class ITextThreadManager;

namespace ThreadMasterFrames {

// The page a page shows as its master page; kInvalidUID without one.
UID MasterPageOf(IDataBase* db, UID page);

// Appends, without repeats, the thread of every text item inside the item (groups searched
// from the last child to the first), or of the master item it was overridden from; items of
// no thread are skipped.
void CollectThreadsOfItem(std::vector<UID>* result, const UIDRef& item);
// The page, or the master page it shows, or a master page that one is based on ..., holds a
// frame of the thread.
bool PageOrMastersHaveThreadFrame(const UIDRef& page, UID thread);
// Empties the list, then appends the threads of the page's master page, then those of the
// master page that one shows, and so on.
void CollectMasterThreads(std::vector<UID>* result, const UIDRef& page, const ITextThreadManager* manager);
// The thread's frames on the page's master page; when it has none, those of the masters it is
// based on, each replaced by the master page's override of it (0 when that override shows no
// story of the thread any more).
void CollectMasterThreadFrames(UIDList* result, const UIDRef& page, UID thread, const ITextThreadManager* manager);
// Replaces the item by the outermost group around it (itself when it is in none).
void ToOutermostGroup(UIDRef* item);
// The page's override list holds the master item.
bool IsOverriddenOnPage(UID masterItem, const UIDRef& page);
// The item's master link lists at least one override made of it.
bool MasterLinkHasEntries(const UIDRef& item);

// Overrides onto each page (of a spread, not a master spread) the frames of its masters'
// threads that are not overridden there yet, by one OverrideMasterFrameCmd (not undoable)
// processed at once or, with schedule, scheduled at high priority. Nothing when all are there.
void ApplyThreadMasterFrames(const UIDList& pages, bool schedule, UID hintFrameList, UID otherPage);

// (master item, text-frame) pairs of the relink pass, in the order they were added.
class UIDPairVector {
public:
    struct Pair {
        UID first;
        UID second;
    };
    // The index of the first pair whose first UID is the one given; -1 when none.
    int32_t Find(UID first) const;
    void Append(UID first, UID second) { pairs_.push_back({first, second}); }
    int32_t Count() const { return static_cast<int32_t>(pairs_.size()); }
    Pair& operator[](int32_t index) { return pairs_[static_cast<std::size_t>(index)]; }
    const Pair& operator[](int32_t index) const { return pairs_[static_cast<std::size_t>(index)]; }

private:
    std::vector<Pair> pairs_;
};

// A page and the page items of thread stories that were on it before a master change.
struct PageThreadRecord {
    UIDRef page;
    UIDList frames;
};

// Records each document page's thread frames (emptying records first) and marks orphan the
// stories of overrides that others were overridden from, so the relink pass keeps them.
void RememberPageThreadFrames(const UIDList& pages, std::vector<PageThreadRecord>* records);
// The relink pass: on each recorded page, the new master's thread frames replace the recorded
// ones in their stories. busyDepth is raised meanwhile; the outermost pass recomposes the
// stories it extended. Empties records.
void OverrideThreadMasterFrames(const UIDList& pages, std::vector<PageThreadRecord>* records, int32_t* busyDepth);
// Joins to pendingPages the pages that use the master spreads of the items (those on master
// spreads that show a thread story).
void CollectPagesOfChangedMasters(const UIDList& items, UIDList* pendingPages);
// Gives each page of the spreads that neither holds nor shows through its masters a frame of
// the default thread a new text frame in that thread (the default thread is made when the
// document has none).
void CreateDefaultThreadFrames(IDataBase* db, const UIDList& spreads);
// Makes a text frame on the page, in parent, filling the page inside its margins (36 points
// inside its edges without margins). True with the frame in result.
bool CreatePageTextFrame(const UIDRef& page, UID parent, UIDRef* result);

}  // namespace ThreadMasterFrames
