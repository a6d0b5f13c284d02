// OverrideMasterFrameCmd (override thread master frames on pages, link them into their
// threads, recompose what grew) and SendBehindCmd (stack items directly behind another).
#include <algorithm>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/progress_bar.h"
#include "host/core/subject.h"
#include "host/layout/arranger.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/master_pages.h"
#include "textflow/plugin/autoflow_progress.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"
#include "textflow/plugin/thread_master_utils.h"
#include "textflow/shared/override_master_page_item.h"

namespace {

// Item list: the document. Data: the host's override entries, the hint frame list and the page
// of the flowing story's last frame. Three phases under one task bar: override each entry
// (front to back), link each new frame into its threads, recompose the stories that grew.
class OverrideMasterFrameCmd final : public Command {
public:
    explicit OverrideMasterFrameCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // An index into the override entries ties the phases together: masters, pages and new items at
    // the same index belong to one override. The first phase stores what it made through
    // SetNewItem, the second reads it back through GetNewItems, and the third works from the list
    // the second collects. With no data interface or no master items the command changes nothing.
    void Do() override {
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        InterfacePtr<IOverrideMasterPageItemData> data(this, IOverrideMasterPageItemData::kIID);
        if (db == nullptr || !data || data->GetMasterItems().empty()) return;
        const UIDList masters = data->GetMasterItems();
        const UIDList pages = data->GetPages();
        // The shorter list sets the limit, so an index below count is valid in both. Three masters
        // with two pages give a count of 2, and entry 2 is neither overridden nor linked.
        const std::size_t count = std::min(masters.size(), pages.size());
        InterfacePtr<IUIDData> hintData(this, IUIDData::kIID);
        InterfacePtr<IUIDData> otherData(this, kOverridePageUIDIID);
        // Missing hint or page data is no error here; kInvalidUID is passed on to the linking step
        // in its place.
        const UID hint = hintData ? hintData->GetUID() : kInvalidUID;
        const UID otherPage = otherData ? otherData->GetUID() : kInvalidUID;

        TaskProgressBar bar(PMString("Ombrex(tm)"), 3, false, false);
        bar.SetTaskText(PMString("A672sO"));
        InterfacePtr<IMasterPageUtils> utils(UtilsBoss::QueryUtils<IMasterPageUtils>());
        if (utils) {
            ObRangeProgressBar range(PMString(""), 0, static_cast<int32_t>(count), false, true);
            // Front to back; equal master items (one per page) map to their entries in order.
            UIDList sorted = masters;
            // Sorting works on a copy, because the order of masters has to keep matching pages and
            // the slots that SetNewItem fills.
            Arranger::SortItemsBackToFront(&sorted);
            // Marks the entries already handled, so that equal masters do not all map to the first
            // one. With masters {A, B, A} sorted to A, A, B, the walk from the end takes entry 1
            // for B, then entry 0 and entry 2 for the two As.
            std::vector<bool> used(masters.size(), false);
            int32_t done = 0;
            for (std::size_t k = sorted.size(); k-- > 0;) {
                std::size_t entry = masters.size();
                for (std::size_t i = 0; i < masters.size(); ++i)
                    if (!used[i] && masters[i] == sorted[k]) {
                        entry = i;
                        break;
                    }
                // This catches both a master with no unused entry, where entry is still
                // masters.size(), and an entry beyond the page list. Leaving the latter unmarked
                // does no harm, since a later equal item could only find that same entry and be
                // skipped too.
                if (entry >= count) continue;
                used[entry] = true;
                const UIDRef master = masters.GetRef(entry), page = pages.GetRef(entry);
                UIDRef made;
                if (OverrideMasterPageItem(master, page, &made, ICommand::kAutoUndo)) {
                    data->SetNewItem(entry, made.GetUID());
                } else if (utils->IsOverridden(master, page)) {
                    // The override failed but the page already has one for this master, so the
                    // existing item takes the slot and goes through linking like a new one.
                    InterfacePtr<IMasterOverrideList> overrides(page, IMasterOverrideList::kIID);
                    const int32_t at = overrides ? overrides->FindOverride(master.GetUID(), 0) : -1;
                    if (at >= 0) data->SetNewItem(entry, overrides->GetNthOverrideItem(at));
                }
                ++done;
                // Cancelling stops the bar from moving, not the work: the loop still goes through
                // the remaining entries.
                if (!range.WasCancelled()) range.SetPosition(done);
            }
        }

        bar.SetPosition(1);
        bar.SetTaskText(PMString("A672sL"));
        // Holds the distinct UIDs that linking reported, in the order first met. Three frames
        // linked to the same one are recomposed once, after all links are made, instead of three
        // times.
        std::vector<UID> extended;
        {
            ObRangeProgressBar range(PMString(""), 0, static_cast<int32_t>(count), false, true);
            const std::vector<UID>& made = data->GetNewItems();
            for (std::size_t i = 0; i < count; ++i) {
                // The list of new items may be shorter than count, so a missing slot reads as
                // kInvalidUID and is passed over like an empty one.
                const UID item = i < made.size() ? made[i] : kInvalidUID;
                if (item != kInvalidUID && db->IsValidUID(item)) {
                    std::vector<UID> threads;
                    ThreadMasterFrames::CollectThreadsOfItem(&threads, UIDRef(db, item));
                    for (UID thread : threads) {
                        const UIDRef frameList = TextThreadUtils::FindThreadFrameList(UIDRef(db, item), thread);
                        UID linkedTo;
                        // The error code is noted before the call so that ForgetErrorSince can
                        // tell an error raised by this link from an earlier one. The result stays
                        // in linked, so the test below still sees a refusal after the global code
                        // has been dealt with.
                        const ErrorCode before = ErrorUtils::PMGetGlobalErrorCode();
                        const ErrorCode linked = TextThreadUtils::LinkFrameListIntoThread(
                            thread, frameList, pages.GetRef(i), hint, otherPage, &linkedTo);
                        // A refused link is not this command's failure: the frame stays unlinked.
                        TextThreadUtils::ForgetErrorSince(before);
                        if (linked == kSuccess && linkedTo != kInvalidUID &&
                            std::find(extended.begin(), extended.end(), linkedTo) == extended.end())
                            extended.push_back(linkedTo);
                    }
                }
                if (!range.WasCancelled()) range.SetPosition(static_cast<int32_t>(i + 1));
            }
        }

        bar.SetPosition(2);
        bar.SetTaskText(PMString("A672sR"));
        {
            ObRangeProgressBar range(PMString(""), 0, static_cast<int32_t>(extended.size()), false, true);
            int32_t done = 0;
            for (std::size_t i = extended.size(); i-- > 0;) {
                // The UID was recorded before later links were made, so it is checked again before
                // its composer is asked for.
                if (db->IsValidUID(extended[i])) {
                    InterfacePtr<ITextComposer> composer(db, extended[i]);
                    if (composer) composer->RecomposeThread();
                }
                ++done;
                if (!range.WasCancelled()) range.SetPosition(done);
            }
        }
        bar.SetPosition(3);
    }
    // This text is a key, like the bar's task texts; its wording stands in the string list in
    // ombrex_plugin.cpp.
    PMString* CreateName() override { return new PMString("A672f"); }
};

// Item list: the items to move. Data: the reference item (IUIDData). Each item goes under the
// reference item's parent, directly behind it.
class SendBehindCmd final : public Command {
public:
    explicit SendBehindCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        // Reset before the first return, so that a run that stops early does not leave DoNotify
        // with the parent of an earlier run.
        parent_ = kInvalidUID;
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        InterfacePtr<IUIDData> reference(this, IUIDData::kIID);
        if (db == nullptr || !reference) return;
        const UID ref = reference->GetUID();
        InterfacePtr<IHierarchy> refHierarchy(db, ref, IHierarchy::kIID);
        if (!refHierarchy) return;
        InterfacePtr<IHierarchy> parent(db, refHierarchy->GetParentUID(), IHierarchy::kIID);
        if (!parent) return;
        parent_ = refHierarchy->GetParentUID();
        for (UID item : *items) {
            // The reference item is skipped even when it is in the list: once detached, it would
            // have no index to insert at.
            if (item == ref || !db->IsValidUID(item)) continue;
            // Detaching comes before the index lookup because it can shift the reference item.
            // With children a, ref, b from back to front and the items a, b: a leaves, ref is at
            // 0, and a goes back to 0; then b leaves, ref is at 1, and b goes in there, giving a,
            // b, ref. The last item listed ends up nearest to the reference.
            DetachChild(UIDRef(db, item));
            (void)AttachChild(UIDRef(db, parent_), item, parent->GetChildIndex(ref));
        }
    }
    // One change is sent for the whole list, on the common parent rather than on the moved items.
    void DoNotify() override {
        InterfacePtr<ISubject> subject(UIDRef(GetItemList()->GetDataBase(), parent_), ISubject::kIID);
        if (subject) subject->Change(kSendBehindCmdBoss, kDocPageItemProtocol, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("A672SendBehind"); }

private:
    UID parent_;
};

}  // namespace

// The implementation ID is the link to the resources: MakeResources names the same ID in the
// command's class.
REGISTER_IMPLEMENTATION(OverrideMasterFrameCmd, kOverrideMasterFrameCmdImpl)
REGISTER_IMPLEMENTATION(SendBehindCmd, kSendBehindCmdImpl)
