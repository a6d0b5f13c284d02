// Thread master frames on pages: the master walks, ApplyThreadMasterFrames, the relink pass
// and the new-document frame pass.
#include "textflow/plugin/thread_master_utils.h"

#include <algorithm>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/arranger.h"
#include "host/layout/document_layout.h"
#include "host/layout/frame_commands.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/master_pages.h"
#include "host/layout/page_setup.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"
#include "textflow/shared/override_master_page_item.h"

namespace ThreadMasterFrames {

namespace {

// How many master-to-master steps a walk may take: one per master spread.
int32_t MasterStepLimit(IDataBase* db) {
    if (db == nullptr) return 0;
    InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID());
    return masters ? masters->GetMasterSpreadCount() : 0;
}

InterfacePtr<ITextThreadManager> Manager(IDataBase* db) {
    return InterfacePtr<ITextThreadManager>(QueryThreadManager(db));
}

// The index of the page's override entry whose overriding item is the item; -1 when none.
int32_t OverrideEntryOf(IDataBase* db, UID page, UID item) {
    InterfacePtr<IMasterOverrideList> overrides(db, page);
    if (!overrides) return -1;
    for (int32_t i = 0; i < overrides->GetOverrideCount(); ++i)
        if (overrides->GetNthOverrideItem(i) == item) return i;
    return -1;
}

void AppendOnce(UIDList* list, UID uid) {
    if (!list->Contains(uid)) list->push_back(uid);
}

void CollectMasterThreadFramesAt(UIDList* result, IDataBase* db, UID page, UID thread,
                                 const ITextThreadManager* manager, int32_t stepsLeft) {
    *result = UIDList(db);
    const UID master = MasterPageOf(db, page);
    if (master == kInvalidUID || stepsLeft <= 0) return;
    manager->CollectThreadFramesOnPage(master, result, thread);
    if (!result->empty()) return;
    CollectMasterThreadFramesAt(result, db, master, thread, manager, stepsLeft - 1);
    if (result->empty()) return;
    // The frames come from a master the master page is based on: where the master page has
    // overridden one, its override stands in (0 when that shows no story of the thread now).
    std::vector<UID> frames(result->begin(), result->end());
    InterfacePtr<IMasterOverrideList> overrides(db, master);
    for (int32_t i = overrides ? overrides->GetOverrideCount() : 0; i-- > 0;) {
        auto at = std::find(frames.begin(), frames.end(), overrides->GetNthMasterItem(i));
        if (at == frames.end()) continue;
        const UID item = overrides->GetNthOverrideItem(i);
        *at = item != kInvalidUID && manager->GetThreadOfItem(UIDRef(db, item)) == thread ? item : kInvalidUID;
    }
    *result = UIDList(db);
    for (UID frame : frames) result->push_back(frame);
}

// The text frame (column item) of a page item and its story.
struct ItemText {
    UID column;
    UID story;
};
ItemText TextOf(IDataBase* db, UID item) {
    ItemText text{TextFrameOfItem(db, item), kInvalidUID};
    InterfacePtr<ITextFrameColumn> column(db, text.column);
    if (column) text.story = column->GetStoryUID();
    return text;
}

// The length of the story's text, its final return left out.
int32_t StoryLength(IDataBase* db, UID story) {
    InterfacePtr<ITextModel> model(db, story);
    return model && model->GetThreadCount() > 0 ? std::max(0, model->GetNthThreadLength(0) - 1) : 0;
}

void Recompose(IDataBase* db, UID frameList) {
    if (!db->IsValidUID(frameList)) return;
    InterfacePtr<ITextComposer> composer(db, frameList);
    if (composer) composer->RecomposeThread();
}

InterfacePtr<ICommand> NotUndoable(ClassID cls) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    if (cmd) cmd->SetUndoability(ICommand::kAutoUndo);
    return cmd;
}

}  // namespace

UID MasterPageOf(IDataBase* db, UID page) {
    if (db == nullptr || page == kInvalidUID || !db->IsValidUID(page)) return kInvalidUID;
    InterfacePtr<IAppliedMaster> applied(db, page);
    if (!applied || !applied->HasMaster()) return kInvalidUID;
    InterfacePtr<ISpreadPageList> masterPages(db, applied->GetMasterSpreadUID());
    const int32_t index = applied->GetMasterPageIndex(0);
    if (!masterPages || index < 0) return kInvalidUID;
    return masterPages->GetNthPageUID(std::min(index, masterPages->GetNumPages() - 1));
}

void CollectThreadsOfItem(std::vector<UID>* result, const UIDRef& item) {
    IDataBase* db = item.GetDataBase();
    if (result == nullptr || db == nullptr) return;
    if (IsGroupItem(db, item.GetUID())) {
        for (UID child : ChildrenLastFirst(db, item.GetUID())) CollectThreadsOfItem(result, UIDRef(db, child));
        return;
    }
    // A new override's story has no thread of its own yet: its master item names it.
    const UID thread = TextThreadUtils::GetThreadOfItemViaMasters(item, true);
    if (thread != kInvalidUID && std::find(result->begin(), result->end(), thread) == result->end())
        result->push_back(thread);
}

bool PageOrMastersHaveThreadFrame(const UIDRef& page, UID thread) {
    IDataBase* db = page.GetDataBase();
    InterfacePtr<ITextThreadManager> manager(Manager(db));
    if (!manager) return false;
    UID at = page.GetUID();
    for (int32_t step = MasterStepLimit(db); at != kInvalidUID; --step) {
        if (manager->PageHasThreadFrame(at, thread)) return true;
        if (step <= 0) break;
        at = MasterPageOf(db, at);
    }
    return false;
}

void CollectMasterThreads(std::vector<UID>* result, const UIDRef& page, const ITextThreadManager* manager) {
    if (result == nullptr) return;
    result->clear();
    IDataBase* db = page.GetDataBase();
    if (manager == nullptr || db == nullptr) return;
    UID master = MasterPageOf(db, page.GetUID());
    for (int32_t step = MasterStepLimit(db); master != kInvalidUID && step > 0; --step) {
        manager->CollectThreadsOnPage(result, UIDRef(db, master));
        master = MasterPageOf(db, master);
    }
}

void CollectMasterThreadFrames(UIDList* result, const UIDRef& page, UID thread, const ITextThreadManager* manager) {
    if (result == nullptr) return;
    IDataBase* db = page.GetDataBase();
    *result = UIDList(db);
    if (manager == nullptr || db == nullptr) return;
    CollectMasterThreadFramesAt(result, db, page.GetUID(), thread, manager, MasterStepLimit(db));
}

void ToOutermostGroup(UIDRef* item) {
    if (item == nullptr || item->GetDataBase() == nullptr) return;
    IDataBase* db = item->GetDataBase();
    InterfacePtr<IHierarchy> at(*item, IHierarchy::kIID);
    while (at) {
        const UID parent = at->GetParentUID();
        if (parent == kInvalidUID) break;
        if (IsGroupItem(db, parent)) *item = UIDRef(db, parent);
        at = InterfacePtr<IHierarchy>(db, parent);
    }
}

bool IsOverriddenOnPage(UID masterItem, const UIDRef& page) {
    InterfacePtr<IMasterOverrideList> overrides(page, IMasterOverrideList::kIID);
    return overrides && overrides->FindOverride(masterItem, 0) >= 0;
}

bool MasterLinkHasEntries(const UIDRef& item) {
    InterfacePtr<IMasterItemLink> link(item, IMasterItemLink::kIID);
    if (!link) return false;
    UIDList overrides(item.GetDataBase());
    link->GetOverrides(&overrides);
    return !overrides.empty();
}

void ApplyThreadMasterFrames(const UIDList& pages, bool schedule, UID hintFrameList, UID otherPage) {
    IDataBase* db = pages.GetDataBase();
    InterfacePtr<ITextThreadManager> manager(Manager(db));
    InterfacePtr<IMasterPageUtils> utils(UtilsBoss::QueryUtils<IMasterPageUtils>());
    if (!manager || !utils) return;
    UIDList masterItems(db), targets(db);
    std::vector<PMMatrix> transforms;
    for (UID page : pages) {
        const UIDRef pageRef(db, page);
        if (TextThreadUtils::IsOnMasterSpread(pageRef)) continue;
        const PMMatrix transform = utils->GetMasterToPageTransform(pageRef);
        std::vector<UID> threads;
        CollectMasterThreads(&threads, pageRef, manager.get());
        UIDList taken(db);
        for (std::size_t t = threads.size(); t-- > 0;) {
            UIDList frames(db);
            CollectMasterThreadFrames(&frames, pageRef, threads[t], manager.get());
            for (UID frame : frames) {
                if (frame == kInvalidUID || utils->IsOverridden(UIDRef(db, frame), pageRef) ||
                    IsOverriddenOnPage(frame, pageRef))
                    continue;
                UIDRef outer(db, frame);
                ToOutermostGroup(&outer);
                if (taken.Contains(outer.GetUID())) continue;
                taken.push_back(outer.GetUID());
                masterItems.push_back(outer.GetUID());
                targets.push_back(page);
                transforms.push_back(transform);
            }
        }
    }
    if (masterItems.empty()) return;
    InterfacePtr<ICommand> cmd(NotUndoable(kOverrideMasterFrameCmdBoss));
    if (!cmd) return;
    cmd->SetItemList(UIDList(UIDRef(db, db->GetRootUID())));
    InterfacePtr<IOverrideMasterPageItemData> data(cmd, IOverrideMasterPageItemData::kIID);
    InterfacePtr<IUIDData> hint(cmd, IUIDData::kIID);
    InterfacePtr<IUIDData> other(cmd, kOverridePageUIDIID);
    if (!data) return;
    data->Set(masterItems, targets, transforms);
    if (hint) hint->Set(db, hintFrameList);
    if (other) other->Set(db, otherPage);
    if (schedule)
        CmdUtils::ScheduleCommand(cmd.get(), ICommand::kHighPriority);
    else
        (void)TextThreadUtils::ProcessRefusable(cmd.get());
}

int32_t UIDPairVector::Find(UID first) const {
    for (std::size_t i = 0; i < pairs_.size(); ++i)
        if (pairs_[i].first == first) return static_cast<int32_t>(i);
    return -1;
}

void RememberPageThreadFrames(const UIDList& pages, std::vector<PageThreadRecord>* records) {
    if (records == nullptr) return;
    records->clear();
    IDataBase* db = pages.GetDataBase();
    InterfacePtr<ITextThreadManager> manager(Manager(db));
    if (!manager) return;
    for (UID page : pages) {
        const UIDRef pageRef(db, page);
        if (TextThreadUtils::IsOnMasterSpread(pageRef)) continue;
        PageThreadRecord record{pageRef, UIDList(db)};
        manager->CollectThreadFramesOnPage(page, &record.frames, kInvalidUID);
        records->push_back(record);
        // An override that others were made from stays: its story is kept out of the pass.
        InterfacePtr<IMasterOverrideList> overrides(pageRef, IMasterOverrideList::kIID);
        for (int32_t i = overrides ? overrides->GetOverrideCount() : 0; i-- > 0;) {
            const UIDRef item(db, overrides->GetNthOverrideItem(i));
            if (item.GetUID() == kInvalidUID || manager->GetThreadOfItem(item) == kInvalidUID) continue;
            if (!MasterLinkHasEntries(item)) continue;
            (void)TextThreadUtils::SetFrameListOrphan(UIDRef(db, TextOf(db, item.GetUID()).story), true);
        }
    }
}

void OverrideThreadMasterFrames(const UIDList& pages, std::vector<PageThreadRecord>* records, int32_t* busyDepth) {
    if (pages.empty() || records == nullptr || busyDepth == nullptr) return;
    IDataBase* db = pages.GetDataBase();
    InterfacePtr<ITextThreadManager> manager(Manager(db));
    ++*busyDepth;
    std::vector<UID> toRecompose;
    for (UID page : pages) {
        const UIDRef pageRef(db, page);
        if (!manager || TextThreadUtils::IsOnMasterSpread(pageRef)) continue;
        InterfacePtr<IMasterOverrideList> overrides(pageRef, IMasterOverrideList::kIID);
        if (!overrides) continue;
        auto record = std::find_if(records->begin(), records->end(),
                                   [&](const PageThreadRecord& r) { return r.page.GetUID() == page; });
        if (record == records->end()) continue;

        // One group per thread met on the page: its new master frames (a run of news and of
        // pairs), where its chain starts, and the old frames it replaces.
        struct Group {
            int32_t size = 0;
            UID chainStart;
            std::vector<UID> oldFrames;  // outermost groups of the frames it replaces
            UID story;                   // the story its old frames showed
        };
        std::vector<Group> groups;
        UIDList news(db);
        UIDPairVector pairs;
        UID previousThread;
        int32_t currentGroup = -1;  // -1: the current thread has no master frames here
        std::vector<UID> taken;     // old frames already given to a group, once each
        for (UID f : record->frames) {
            if (f == kInvalidUID || !db->IsValidUID(f)) continue;
            const ItemText text = TextOf(db, f);
            InterfacePtr<ITextFrameColumn> tf(db, text.column);
            if (!tf || manager->IsOrphanTextFrame(tf.get())) continue;
            const UID thread = manager->GetThreadOfItem(UIDRef(db, f));
            if (thread == kInvalidUID) continue;
            if (thread != previousThread) {
                previousThread = thread;
                UIDList frames(db);
                CollectMasterThreadFrames(&frames, pageRef, thread, manager.get());
                currentGroup = -1;
                if (!frames.empty()) {
                    Group group;
                    group.size = static_cast<int32_t>(frames.size());
                    group.chainStart = tf->GetPreviousFrameUID() != kInvalidUID ? tf->GetPreviousFrameUID() : text.column;
                    group.story = text.story;
                    for (UID m : frames) {
                        news.push_back(m);
                        pairs.Append(m, kInvalidUID);
                    }
                    groups.push_back(group);
                    currentGroup = static_cast<int32_t>(groups.size()) - 1;
                    if (std::find(toRecompose.begin(), toRecompose.end(), text.story) == toRecompose.end())
                        toRecompose.push_back(text.story);
                }
            }
            if (currentGroup < 0) {
                // No master frame of the thread here: a frame holding text stays, its story an
                // orphan unless a master item it came from still has a thread.
                if (StoryLength(db, text.story) > 0) {
                    InterfacePtr<ITextModel> story(db, text.story);
                    if (!TextThreadUtils::HasThreadedMasterItem(story.get()))
                        (void)TextThreadUtils::SetFrameListOrphan(UIDRef(db, text.story), true);
                    continue;
                }
                // An empty one goes at once: nothing of the story is lost with it.
                UIDRef outer(db, f);
                ToOutermostGroup(&outer);
                if (std::find(taken.begin(), taken.end(), outer.GetUID()) != taken.end()) continue;
                taken.push_back(outer.GetUID());
                groups.push_back(Group{0, kInvalidUID, {outer.GetUID()}, text.story});
                continue;
            }
            UIDRef outer(db, f);
            ToOutermostGroup(&outer);
            if (std::find(taken.begin(), taken.end(), outer.GetUID()) != taken.end()) continue;
            taken.push_back(outer.GetUID());
            groups[static_cast<std::size_t>(currentGroup)].oldFrames.push_back(outer.GetUID());
        }

        // Override the new master frames, front to back, each stacked behind the one before.
        std::vector<UID> kept;  // recorded frames that turned out to be the new frames
        UIDList sorted = news;
        Arranger::SortItemsBackToFront(&sorted);
        UID previous;
        for (std::size_t i = sorted.size(); i-- > 0;) {
            const UID m = sorted[i];
            if (m == kInvalidUID) continue;
            UIDRef made;
            if (!OverrideMasterPageItem(UIDRef(db, m), pageRef, &made, ICommand::kAutoUndo)) {
                const int32_t entry = overrides->FindOverride(m, 0);
                const UID existing = entry >= 0 ? overrides->GetNthOverrideItem(entry) : kInvalidUID;
                if (existing == kInvalidUID) continue;
                made = UIDRef(db, existing);
                if (record->frames.Contains(existing)) {
                    UIDRef outer = made;
                    ToOutermostGroup(&outer);
                    kept.push_back(outer.GetUID());
                }
            }
            const int32_t pair = pairs.Find(m);
            if (pair >= 0) pairs[pair].second = TextOf(db, made.GetUID()).column;
            UIDRef r = made;
            ToOutermostGroup(&r);
            if (previous != kInvalidUID && previous != r.GetUID()) {
                InterfacePtr<IHierarchy> mine(r, IHierarchy::kIID);
                InterfacePtr<IHierarchy> before(db, previous, IHierarchy::kIID);
                if (mine && before && !mine->IsBehind(before.get())) {
                    InterfacePtr<ICommand> behind(NotUndoable(kSendBehindCmdBoss));
                    if (behind) {
                        behind->SetItemList(UIDList(r));
                        InterfacePtr<IUIDData> reference(behind, IUIDData::kIID);
                        if (reference) reference->Set(db, previous);
                        (void)TextThreadUtils::ProcessRefusable(behind.get());
                    }
                }
            }
            previous = r.GetUID();
        }

        // Link each group's new frames into its story where the old frames were. Old frames go
        // only when their text found its new frames; otherwise they stay, their story orphan.
        UIDList revert(db), remove(db);
        int32_t first = 0;
        for (const Group& group : groups) {
            bool linked = group.size == 0;
            if (group.size > 0) {
                linked = true;
                bool any = false;
                UIDList chain(db);
                chain.push_back(group.chainStart);
                for (int32_t p = first; p < first + group.size; ++p) {
                    const UID c = pairs[p].second;
                    if (c == kInvalidUID || c == chain[0]) continue;
                    any = true;
                    chain.push_back(c);
                    InterfacePtr<ITextFrameColumn> column(db, c);
                    if (column && column->GetPreviousFrameUID() != chain[0]) {
                        // Not undoable: the pass's changes join the step of the master change.
                        InterfacePtr<ICommand> link(NotUndoable(kLinkTextFramesCmdBoss));
                        if (link) link->SetItemList(chain);
                        if (!link || TextThreadUtils::ProcessRefusable(link.get()) != kSuccess) linked = false;
                    }
                    chain.Remove(0);
                }
                linked = linked && any;
                first += group.size;
            }
            for (UID old : group.oldFrames) {
                if (std::find(kept.begin(), kept.end(), old) != kept.end()) continue;
                if (!linked) {
                    if (db->IsValidUID(group.story))
                        (void)TextThreadUtils::SetFrameListOrphan(UIDRef(db, group.story), true);
                    continue;
                }
                if (OverrideEntryOf(db, page, old) >= 0)
                    AppendOnce(&revert, old);
                else
                    AppendOnce(&remove, old);
            }
        }
        if (!remove.empty()) {
            InterfacePtr<ICommand> cmd(NotUndoable(kDeletePageItemCmdBoss));
            if (cmd) {
                cmd->SetItemList(remove);
                (void)TextThreadUtils::ProcessRefusable(cmd.get());
            }
        }
        if (!revert.empty()) {
            InterfacePtr<ICommand> cmd(NotUndoable(kRevertOverrideCmdBoss));
            InterfacePtr<IHierarchy> hierarchy(pageRef, IHierarchy::kIID);
            if (cmd && hierarchy) {
                InterfacePtr<IUIDData> spread(cmd, IUIDData::kIID);
                InterfacePtr<IUIDListData> items(cmd, kIID_IREVERTITEMSDATA);
                if (spread) spread->Set(db, hierarchy->GetSpreadUID());
                if (items) items->Set(revert);
                (void)TextThreadUtils::ProcessRefusable(cmd.get());
            }
        }
    }
    records->clear();
    if (--*busyDepth < 1)
        for (std::size_t i = toRecompose.size(); i-- > 0;) Recompose(db, toRecompose[i]);
}

void CollectPagesOfChangedMasters(const UIDList& items, UIDList* pendingPages) {
    IDataBase* db = items.GetDataBase();
    if (pendingPages == nullptr || db == nullptr) return;
    UIDList spreads(db);
    for (std::size_t i = items.size(); i-- > 0;) {
        const UIDRef item = items.GetRef(i);
        if (!db->IsValidUID(item.GetUID()) || !TextThreadUtils::IsOnMasterSpread(item)) continue;
        std::vector<UID> threads;
        CollectThreadsOfItem(&threads, item);
        if (threads.empty()) continue;
        InterfacePtr<IHierarchy> hierarchy(item, IHierarchy::kIID);
        if (hierarchy) AppendOnce(&spreads, hierarchy->GetSpreadUID());
    }
    if (spreads.empty()) return;
    InterfacePtr<IMasterPageUtils> utils(UtilsBoss::QueryUtils<IMasterPageUtils>());
    if (!utils) return;
    UIDList pages(db);
    utils->GetPagesUsingMasters(spreads, &pages);
    for (UID page : pages) AppendOnce(pendingPages, page);
}

void CreateDefaultThreadFrames(IDataBase* db, const UIDList& spreads) {
    InterfacePtr<ITextThreadManager> manager(Manager(db));
    InterfacePtr<ILayerList> layers(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
    if (!manager || !layers) return;
    const UID layer = layers->GetNthLayerUID(0);
    const UID thread = manager->GetOrCreateDefaultThread();
    if (thread == kInvalidUID) return;
    for (UID spread : spreads) {
        InterfacePtr<ISpreadPageList> pages(db, spread);
        if (!pages) continue;
        for (int32_t i = pages->GetNumPages(); i-- > 0;) {
            const UIDRef page(db, pages->GetNthPageUID(i));
            if (PageOrMastersHaveThreadFrame(page, thread)) continue;
            UIDRef made;
            if (CreatePageTextFrame(page, SpreadLayerFor(db, spread, layer), &made))
                (void)TextThreadUtils::SetItemThread(made, thread);
        }
    }
}

bool CreatePageTextFrame(const UIDRef& page, UID parent, UIDRef* result) {
    IDataBase* db = page.GetDataBase();
    InterfacePtr<IGeometry> geometry(page, IGeometry::kIID);
    InterfacePtr<ITransform> transform(page, ITransform::kIID);
    if (db == nullptr || !geometry || !transform) return false;
    const PMRect inner = geometry->GetInnerBounds();
    const PMMatrix toParent = transform->GetInnerToParentMatrix();
    const PMPoint a = toParent.Transform(PMPoint(inner.Left(), inner.Top()));
    const PMPoint b = toParent.Transform(PMPoint(inner.Right(), inner.Bottom()));
    double left = std::min(a.x, b.x), top = std::min(a.y, b.y), right = std::max(a.x, b.x),
           bottom = std::max(a.y, b.y);
    double ml = 36, mt = 36, mr = 36, mb = 36;
    InterfacePtr<IMargins> margins(page, IMargins::kIID);
    if (margins && !margins->GetMargins(&ml, &mt, &mr, &mb)) ml = mt = mr = mb = 36;
    left += ml;
    top += mt;
    right -= mr;
    bottom -= mb;

    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
    if (!cmd) return false;
    cmd->SetUndoability(ICommand::kAutoUndo);
    InterfacePtr<INewTextFrameData> frame(cmd, INewTextFrameData::kIID);
    InterfacePtr<IColumns> columns(page, IColumns::kIID);
    if (frame && columns) frame->SetColumns(columns->GetColumnCount(1), columns->GetGutter(1));
    InterfacePtr<INewPageItemData> item(cmd, INewPageItemData::kIID);
    if (!item) return false;
    item->Set(db, kTextFrameClass, 1, parent, PMPoint(left, top), PMPoint(right, bottom));
    InterfacePtr<INewFrameDocumentData> document(cmd, INewFrameDocumentData::kIID);
    InterfacePtr<IDocument> doc(db, db->GetRootUID());
    if (document) document->SetDocument(doc.get());
    if (TextThreadUtils::ProcessRefusable(cmd.get()) != kSuccess || cmd->GetItemList()->empty()) return false;
    if (result != nullptr) *result = cmd->GetItemList()->GetRef(0);
    return true;
}

}  // namespace ThreadMasterFrames
