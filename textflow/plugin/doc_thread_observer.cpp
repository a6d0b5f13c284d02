// The dispatch of DocThreadObserver: what each change the document announces does, and the
// empty command whose after-notification gives the observer a moment after the host's work.
#include "textflow/plugin/doc_thread_observer.h"

#include <algorithm>

#include "host/compose/frame_link_message.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/command_data.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/master_pages.h"
#include "host/layout/page_setup.h"
#include "host/text/story_flags.h"
#include "host/text/text_model.h"
#include "textflow/plugin/autoflow_loop.h"
#include "textflow/plugin/autoflow_prefs.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"

namespace {

// Changes the observer hears besides the host's named ones.
constexpr ClassID kMasterThreadStoryChange{552};    // a master thread story changed (on its frame list)
constexpr ClassID kBeforeNestedDoChange{4109};      // before- and after-notifications of a nested
constexpr ClassID kAfterNestedDoChange{4110};       //   command, handled as kBeforeDoMessage/kAfterDoMessage

// The document protocols the observer attaches to: stories, spreads, master spreads, commands,
// page items, frame lists, overrides and stories leaving threads.
constexpr PMIID kStoryProtocol{570};
// AutoAttach and AutoDetach both walk this list, so a protocol added here is attached and detached
// without further code. AutoAttach tests only kIID_ISPREADLIST before attaching, which works as
// long as the entries are attached and removed together.
const PMIID kDocumentProtocols[] = {kStoryProtocol,        kIID_ISPREADLIST,       kIID_IMASTERSPREADLIST,
                                    kDocCommandProtocol,   kDocPageItemProtocol,   kIID_ITEXTFRAMELIST,
                                    kIID_IOVERRIDEMASTERPAGEITEMDATA, kIID_ISTORYUIDDATA};

// The cast checks nothing, so the result may be used only in branches of Update where the change
// is announced by a command. It can be null, and a non-null pointer proves nothing about its type.
ICommand* CommandOf(void* changedBy) { return static_cast<ICommand*>(changedBy); }

InterfacePtr<ISubject> DocumentSubject(IDataBase* db) {
    return InterfacePtr<ISubject>(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
}

// Reads the record of the document's own workspace, not the session's. The result is empty without
// a database or document, so callers test it before use.
InterfacePtr<IAutoFlowPrefsData> DocumentPrefs(IDataBase* db) {
    InterfacePtr<IDocument> document(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
    if (!document) return {};
    return InterfacePtr<IAutoFlowPrefsData>(document->GetDocWorkSpace(), IAutoFlowPrefsData::kIID);
}

// A document without a preferences record counts as not following changes, which turns off the
// collecting of pages in Before and the relinking in ThreadSet.
bool FollowChanges(IDataBase* db) {
    InterfacePtr<IAutoFlowPrefsData> prefs(DocumentPrefs(db));
    return prefs && prefs->GetFollowChanges() != 0;
}

// Keeps the order of first arrival. kInvalidUID is dropped here, so callers can pass the result of
// a failed lookup straight in.
void AppendOnce(UIDList& list, UID uid) {
    if (uid != kInvalidUID && !list.Contains(uid)) list.push_back(uid);
}

// The page item that holds a frame (column item) of a story.
UID OwningItem(IDataBase* db, UID frame) {
    InterfacePtr<ITextFrameColumn> column(db, frame);
    InterfacePtr<ITextFrameUtils> utils(UtilsBoss::QueryUtils<ITextFrameUtils>());
    return column && utils ? utils->GetOwningFrame(column.get()) : kInvalidUID;
}

UID SpreadOf(IDataBase* db, UID item) {
    InterfacePtr<IHierarchy> hierarchy(db, item);
    return hierarchy ? hierarchy->GetSpreadUID() : kInvalidUID;
}

// The test is whether the object offers IMasterSpread at all; nothing is called on it. An ordinary
// spread or kInvalidUID gives false.
bool IsMasterSpread(IDataBase* db, UID spread) {
    InterfacePtr<IMasterSpread> master(db, spread);
    return master != nullptr;
}

// The pages of the document that use the master spreads.
UIDList PagesUsingMasters(IDataBase* db, const UIDList& masterSpreads) {
    UIDList pages(db);
    InterfacePtr<IMasterPageUtils> utils(UtilsBoss::QueryUtils<IMasterPageUtils>());
    if (utils && !masterSpreads.empty()) utils->GetPagesUsingMasters(masterSpreads, &pages);
    return pages;
}

// The pages of a spread in order.
std::vector<UID> PagesOfSpread(IDataBase* db, UID spread) {
    // The list pointer is tested in the loop condition, so a UID that is no spread gives an empty
    // vector and the callers' loops simply do nothing.
    std::vector<UID> pages;
    InterfacePtr<ISpreadPageList> list(db, spread);
    for (int32_t i = 0; list && i < list->GetNumPages(); ++i) pages.push_back(list->GetNthPageUID(i));
    return pages;
}

// The text frame a page item shows, with a reference; null when it shows no text.
InterfacePtr<ITextFrameColumn> TextFrameOf(const UIDRef& item) {
    return InterfacePtr<ITextFrameColumn>(item.GetDataBase(), TextFrameOfItem(item.GetDataBase(), item.GetUID()));
}

// The threads of the text-showing items in an item (groups searched through, children from the
// last to the first), each once; items in no thread are skipped.
void CollectThreadsOfItem(std::vector<UID>* threads, const UIDRef& item) {
    // Results are appended to what the caller already holds, which lets the recursion share one
    // vector and drop duplicates across nested groups. A group itself is never asked for a thread,
    // only its children are.
    IDataBase* db = item.GetDataBase();
    if (db == nullptr || item.GetUID() == kInvalidUID) return;
    if (IsGroupItem(db, item.GetUID())) {
        for (UID child : ChildrenLastFirst(db, item.GetUID())) CollectThreadsOfItem(threads, UIDRef(db, child));
        return;
    }
    InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db));
    const UID thread = manager ? manager->GetThreadOfItem(item) : kInvalidUID;
    if (thread != kInvalidUID && std::find(threads->begin(), threads->end(), thread) == threads->end())
        threads->push_back(thread);
}

// A story without the flag interface reads as unflagged.
bool MasterStoryFlagOf(IDataBase* db, UID story) {
    InterfacePtr<IMasterStoryFlag> flag(db, story);
    return flag && flag->IsMasterStory(1);
}

// Sets a story's master-story flag through the host's command (11298).
void SetMasterStoryFlag(const UIDRef& story, bool flag) {
    // The observer hears this command like any other. FlagCheck looks at it only while flagDepth
    // is above zero, so a call from outside a flag wrapper keeps the value given here.
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetMasterStoryFlagCmdBoss));
    InterfacePtr<IBoolData> data(cmd, IBoolData::kIID);
    if (!cmd || !data) return;
    data->Set(flag);
    cmd->SetItemList(UIDList(story));
    (void)CmdUtils::ProcessCommand(cmd.get());
}

// Do is empty because only the notification around it matters: After takes kNullCmdBoss as a
// signal to run AutoflowPass.
class NullCmd final : public Command {
public:
    explicit NullCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {}
};

// --- The dispatch, one function per change ----------------------------------------------------

class Dispatch {
public:
    // Update builds a new Dispatch for each notification, so anything that must last from a
    // before-notification to its after-notification belongs in the observer, not here.
    explicit Dispatch(DocThreadObserver& observer) : o_(observer), db_(observer.Database()) {}

    // Change 554: a composition found a story overset (or no longer so).
    void OversetReport(ISubject* subject) {
        // One UID serves as both frame list and story here: it is looked up as a frame list for
        // the thread and as an ITextModel in IsOverset.
        InterfacePtr<IOversetStoryData> data(subject, IOversetStoryData::kIID);
        if (!data) return;
        const UID story = data->GetFrameListUID();
        InterfacePtr<ITextFrameList> list(data->QueryFrameList());
        if (story == kInvalidUID || !list) return;
        // A story is often reported again while it waits, and the pass needs it once. Returning
        // here also avoids scheduling a second empty command for it.
        if (std::find(o_.oversetFrameLists.begin(), o_.oversetFrameLists.end(), story) != o_.oversetFrameLists.end())
            return;
        const UID thread = ThreadOfFrameList(db_, story);
        // Stories outside threads are not autoflow's concern. While the list still reports a
        // damaged parcel, its last frame's span is not final, so the length comparison in
        // IsOverset would mean nothing yet.
        if (thread == kInvalidUID || list->GetFirstDamagedParcel() >= 0 || !IsOverset(*list, story)) return;
        o_.oversetFrameLists.push_back(story);
        InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db_));
        if (manager) manager->AddRemovePending(thread, true);
        // Inside a command there is nothing to schedule, since the after-notification of a running
        // command can reach AutoflowPass.
        if (o_.notifyDepth != 0) return;
        // Outside any command: an empty command's after-notification runs the pass.
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNullCmdBoss));
        if (!cmd) return;
        cmd->SetUndoability(ICommand::kAutoUndo);
        cmd->SetItemList(UIDList(UIDRef(db_, db_->GetRootUID())));
        CmdUtils::ScheduleCommand(cmd.get(), ICommand::kLowPriority);
        // While this is set, After lets only a recompose or an empty command start the pass, so an
        // unrelated command that ends first does not trigger it.
        o_.nullCmdPending = true;
    }

    // Update calls this before it raises notifyDepth. The work is of two kinds: depth counters and
    // records that After will use, and pages that must be gathered while the layout is still the
    // old one.
    void Before(ICommand* cmd) {
        const ClassID cls = ::GetClass(cmd);
        const UIDList& items = *cmd->GetItemList();
        // The commands that autoflow itself issues arrive here too. Skipping them while busyDepth
        // is raised keeps them out of the counters and out of pageRecords.
        if (o_.busyDepth == 0) {
            if (cls == kSetMasterStoryFlagsCmdBoss) ++o_.flagDepth;
            else if (cls == kDuplicateCmdBoss || cls == kDuplicateItemsCmdBoss) ++o_.duplicateDepth;
            else if (cls == kApplyMasterSpreadCmdBoss && o_.duplicateDepth == 0) {
                // A new document's first master leaves the frames the new-document pass just
                // made alone: recorded, the relink pass would delete them as empty.
                if (o_.scheduleOverrides) o_.pageRecords.clear();
                else o_.RememberPageThreadFrames(items);
            }
            else if (cls == kSetMasterStoryFlagCmdBoss && o_.flagDepth > 0) FlagCheck(cmd);
        }
        // Counted before the preference check below and regardless of busyDepth, because After
        // lowers it under no such condition; moving it below the return would unbalance the two.
        if (cls == kMovePagesCmdBoss) ++o_.pageMoveDepth;
        if (!FollowChanges(db_)) return;
        // These three read page positions and the binding value that the command is about to
        // change, so they cannot wait for After.
        if (cls == kDeletePageCmdBoss) PagesAfterDeleted(items);
        else if (cls == kMovePageCmdBoss) PagesOfMove(cmd);
        else if (cls == kSetSpreadBindingCmdBoss) PagesOfBindingChange(cmd);
    }

    // Runs after Update has lowered notifyDepth, so zero here means that the outermost command has
    // ended. The matching Before saw the same depth.
    void After(ICommand* cmd) {
        const ClassID cls = ::GetClass(cmd);
        // A copy, where Before takes a reference: the steps below issue further commands, and this
        // list must stay as it was while they run.
        const UIDList items = *cmd->GetItemList();
        if (o_.busyDepth == 0) {
            // The lower bound of zero covers an after-notification whose before-notification was
            // not counted, for example because busyDepth was raised then. A negative depth would
            // swallow the next real start.
            if (cls == kSetMasterStoryFlagsCmdBoss) o_.flagDepth = std::max(0, o_.flagDepth - 1);
            else if (cls == kDuplicateCmdBoss || cls == kDuplicateItemsCmdBoss)
                o_.duplicateDepth = std::max(0, o_.duplicateDepth - 1);
            else if (cls == kApplyMasterSpreadCmdBoss) {
                // Pairs with the recording in Before: the frames remembered there are replaced
                // here, now that the new master is in place. Clearing scheduleOverrides ends the
                // special treatment after a new document's first master.
                if (o_.duplicateDepth == 0) {
                    o_.RelinkAndApplyPages(items);
                    o_.scheduleOverrides = false;
                }
            } else if (cls == kRecomposeCmdBoss || cls == kNullCmdBoss || !o_.nullCmdPending) {
                AutoflowPass();
            }
        }
        // A single page command is handled at once. Inside a page-move wrapper the pages keep
        // collecting, so that several moves lead to one relink over the final order.
        if ((cls == kDeletePageCmdBoss || cls == kMovePageCmdBoss) && o_.pageMoveDepth == 0 &&
            !o_.pendingPages.empty())
            o_.ProcessPendingPages();
        else if (cls == kMovePagesCmdBoss) o_.pageMoveDepth = std::max(0, o_.pageMoveDepth - 1);
        else if (cls == kMoveMasterItemsCmdBoss || cls == kResizeMasterItemsCmdBoss ||
                 cls == kTransformMasterItemsCmdBoss || cls == kDeleteMasterItemsCmdBoss)
            o_.CollectPagesOfChangedMasters(items);
        // Catches pages queued by other means, such as master thread changes or the collection
        // just above. With two nested commands the inner end leaves notifyDepth at 1 and waits;
        // the outer end brings it to 0 and the pages are processed.
        if (o_.notifyDepth == 0 && o_.pageMoveDepth == 0 && !o_.pendingPages.empty()) o_.ProcessPendingPages();
    }

    // The page-add loop over the remembered frame lists; they are dropped afterwards whatever
    // the mode, their threads staying pending when nothing handled them.
    void AutoflowPass() {
        if (o_.oversetFrameLists.empty()) return;
        // RunAutoflow issues commands that this same observer hears. The raised depth stops them
        // from starting a second pass or adding to oversetFrameLists while the loop works on it,
        // so the list is cleared before the depth drops.
        ++o_.busyDepth;
        RunAutoflow(o_);
        o_.oversetFrameLists.clear();
        --o_.busyDepth;
        // Cleared even when a recompose command started the pass. The empty command that arrives
        // later then finds no waiting lists and does nothing.
        o_.nullCmdPending = false;
    }

    // Change 516: the first frame of a link takes the second one's thread when it has none of
    // its own (or is an orphan).
    void FramesLinked(ICommand* cmd) {
        const UIDList& items = *cmd->GetItemList();
        if (items.size() != 2 || items.GetDataBase() != db_) return;
        InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db_));
        InterfacePtr<ITextFrameColumn> first(items.GetRef(0), ITextFrameColumn::kIID);
        // The linked item may be the text frame column itself or a page item that shows one; the
        // second lookup covers the page item.
        if (!first) first = TextFrameOf(items.GetRef(0));
        if (!manager || !first) return;
        if (manager->GetThreadOfTextFrame(first.get()) != kInvalidUID && !manager->IsOrphanTextFrame(first.get()))
            return;
        const UID thread = manager->GetThreadOfItem(items.GetRef(1));
        if (thread == kInvalidUID) return;
        (void)TextThreadUtils::SetFrameListThread(UIDRef(db_, first->GetStoryUID()), thread, true);
    }

    // Change 5126: stories of new overrides follow the threads of their master items.
    void OverrideFixUp(ICommand* cmd) {
        InterfacePtr<IOverrideMasterPageItemData> data(cmd, IOverrideMasterPageItemData::kIID);
        if (!data) return;
        const UIDList masters = data->GetMasterItems();
        const std::vector<UID> newItems = data->GetNewItems();
        // The two lists are parallel: new item i was made from master item i. Stopping at the
        // shorter one keeps a mismatch from reading past an end.
        for (std::size_t i = 0; i < newItems.size() && i < masters.size(); ++i) {
            const UIDRef item(db_, newItems[i]);
            if (newItems[i] == kInvalidUID || !db_->IsValidUID(newItems[i])) continue;
            std::vector<UID> threads;
            CollectThreadsOfItem(&threads, UIDRef(db_, masters[i]));
            if (threads.empty()) continue;
            const bool onMaster = TextThreadUtils::IsOnMasterSpread(item);
            // Threads were collected with a group's children from last to first, so walking them
            // backwards handles a flat group in child order.
            for (auto t = threads.rbegin(); t != threads.rend(); ++t) {
                const UIDRef story = TextThreadUtils::FindThreadFrameList(item, *t);
                if (story.GetUID() == kInvalidUID) continue;
                // The thread is corrected only for overrides that lie on a master spread. On an
                // ordinary page just the flag below is adjusted.
                if (onMaster && ThreadOfFrameList(db_, story.GetUID()) != *t)
                    (void)TextThreadUtils::SetFrameListThread(story, *t, false);
                // The flag must equal "lies on a master spread": a flagged story whose override is
                // on an ordinary page is unflagged. The comparison saves a command when it already
                // agrees.
                if (MasterStoryFlagOf(db_, story.GetUID()) != onMaster) SetMasterStoryFlag(story, onMaster);
            }
        }
    }

    // Change 5140: a story leaves its thread.
    void StoryLeftThread(ICommand* cmd) {
        InterfacePtr<IUIDData> story(cmd, kIID_ISTORYUIDDATA);
        if (!story || story->GetItemDataBase() != db_) return;
        // A story that is already in no thread is left alone, so no needless command is issued.
        if (ThreadOfFrameList(db_, story->GetUID()) != kInvalidUID)
            (void)TextThreadUtils::SetFrameListThreadAndFlag(UIDRef(db_, story->GetUID()), kInvalidUID);
    }

    // Change 11289: a master item changed or was made.
    void MasterItemChanged(ICommand* cmd) {
        InterfacePtr<IUIDData> changed(cmd, kIID_IMASTERITEMDATA);
        if (changed && changed->GetItemDataBase() == db_ && changed->GetUID() != kInvalidUID) {
            const UIDRef item(db_, changed->GetUID());
            // Both conditions are needed: an item with no thread has nothing to relink, and an
            // item on an ordinary page has no pages that depend on it.
            if (TextThreadUtils::GetThreadOfItemViaMasters(item, false) != kInvalidUID &&
                TextThreadUtils::IsOnMasterSpread(item))
                o_.RelinkAndApplyPages(PagesUsingMasters(db_, UIDList(UIDRef(db_, SpreadOf(db_, item.GetUID())))));
        }
        // Independent of the block above: a copy on an ordinary page, or one not yet in a thread,
        // still has to inherit from its source.
        if (o_.busyDepth == 0 && o_.duplicateDepth >= 1) DuplicateInheritance(cmd);
    }

    // Copies made by a duplicate take the threads of their sources.
    void DuplicateInheritance(ICommand* cmd) {
        InterfacePtr<IUIDListData> sources(cmd, kIID_IDUPLICATESOURCEDATA);
        InterfacePtr<IUIDListData> copies(cmd, IUIDListData::kIID);
        InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db_));
        if (!sources || !copies || !manager || !sources->GetRef() || !copies->GetRef()) return;
        const UIDList& from = *sources->GetRef();
        const UIDList& made = *copies->GetRef();
        // Source i belongs to copy i. A copy without a story or already in a thread is skipped, as
        // is one whose source has no thread.
        for (std::size_t i = 0; i < made.size() && i < from.size(); ++i) {
            const UID story = manager->GetFrameListOfItem(UIDRef(db_, made[i]));
            if (story == kInvalidUID || ThreadOfFrameList(db_, story) != kInvalidUID) continue;
            const UID thread = manager->GetThreadOfItem(UIDRef(db_, from[i]));
            if (thread != kInvalidUID) (void)TextThreadUtils::SetFrameListThread(UIDRef(db_, story), thread, true);
        }
    }

    // Change 0xA6721: a frame list got a thread (or lost it).
    void ThreadSet(ICommand* cmd) {
        const UIDList& items = *cmd->GetItemList();
        if (items.empty()) return;
        InterfacePtr<ITextFrameList> list(items.GetRef(0), ITextFrameList::kIID);
        if (!list || list->GetFrameCount() < 1) return;
        UID spread;
        bool oneSpread = true;
        // Goes from the last frame to the first and stops at the first different spread. With
        // frames on spreads A, B, B the loop ends with spread B and oneSpread false: B can still
        // be attached below, but no pages are relinked.
        for (int32_t i = list->GetFrameCount(); i-- > 0;) {
            const UID s = SpreadOf(db_, OwningItem(db_, list->GetNthFrameUID(i)));
            if (spread != kInvalidUID && s != spread) {
                oneSpread = false;
                break;
            }
            spread = s;
        }
        if (spread == kInvalidUID || !IsMasterSpread(db_, spread)) return;
        InterfacePtr<IUIDData> thread(cmd, IUIDData::kIID);
        // Attaching is needed because change 552 is announced on the frame list, not on the
        // document. A list that just lost its thread is not attached, yet the pages below are
        // still relinked.
        if (thread && thread->GetUID() != kInvalidUID) AttachToFrameList(items[0]);
        if (oneSpread && FollowChanges(db_)) o_.RelinkAndApplyPages(PagesUsingMasters(db_, UIDList(UIDRef(db_, spread))));
    }

    // Change 552 on a master thread story's frame list: the pages that use its master spread
    // wait for the relink pass.
    void MasterThreadStoryChanged(ISubject* subject) {
        InterfacePtr<ITextFrameList> list(subject, ITextFrameList::kIID);
        if (!list || list->GetFrameCount() < 1 || !FollowChanges(db_)) return;
        // A frame without a spread means the story is not fully placed, so nothing is queued.
        // Otherwise the first frame's spread stands for the whole story.
        for (int32_t i = list->GetFrameCount(); i-- > 0;)
            if (SpreadOf(db_, OwningItem(db_, list->GetNthFrameUID(i))) == kInvalidUID) return;
        const UID spread = SpreadOf(db_, OwningItem(db_, list->GetNthFrameUID(0)));
        for (UID page : PagesUsingMasters(db_, UIDList(UIDRef(db_, spread)))) AppendOnce(o_.pendingPages, page);
    }

    // Change 5124 of a new document: its spreads, once.
    void NewDocumentLayout(ICommand* changer) {
        if (!o_.newDocumentPending) return;
        // Lowered before any work, so the commands issued by the frame pass cannot enter here a
        // second time.
        o_.newDocumentPending = false;
        // Set whether or not default frames are wanted. It makes Before clear pageRecords for the
        // first master applied, and After resets it once that master is handled.
        o_.scheduleOverrides = true;
        InterfacePtr<IAutoFlowPrefsData> prefs(DocumentPrefs(db_));
        InterfacePtr<IUIDListData> spreads(changer, IUIDListData::kIID);
        if (prefs && prefs->GetNewDocumentFrames() != 0 && spreads && spreads->GetRef())
            o_.CreateDefaultThreadFrames(*spreads->GetRef());
    }

    // Can be called repeatedly for the same story, from AutoAttach and from ThreadSet; the
    // IsAttached test keeps it to one attachment.
    void AttachToFrameList(UID story) {
        InterfacePtr<ISubject> subject(db_, story);
        if (subject && !subject->IsAttached(&o_, kIID_ITEXTFRAMELIST, kDocThreadObserverIID))
            subject->AttachObserver(&o_, kIID_ITEXTFRAMELIST, kDocThreadObserverIID);
    }

    // The thread frame lists of master spreads, from the last story to the first.
    std::vector<UID> MasterFrameLists() const {
        std::vector<UID> out;
        InterfacePtr<IStoryList> stories(db_, db_->GetRootUID());
        // A null story list starts the count at zero, so the result is empty. Stories with no
        // frame list or no thread are passed over.
        for (int32_t i = stories ? stories->GetStoryCount() : 0; i-- > 0;) {
            InterfacePtr<ITextModel> model(db_, stories->GetNthStoryUID(i));
            InterfacePtr<ITextFrameList> list(model ? model->QueryFrameList(0) : nullptr);
            if (!list || ThreadOfFrameList(db_, ::GetUID(list.get())) == kInvalidUID) continue;
            if (TextThreadUtils::IsFrameListOnMasterSpread(list.get())) out.push_back(::GetUID(list.get()));
        }
        return out;
    }

private:
    bool IsOverset(const ITextFrameList& list, UID story) const {
        const int32_t count = list.GetFrameCount();
        if (count < 1) return false;
        InterfacePtr<ITextFrameEntry> last(list.QueryNthFrame(count - 1));
        InterfacePtr<ITextModel> model(db_, story);
        if (!last || !model) return false;
        // The text is overset when the last frame ends before the text does. A frame starting at
        // 900 with span 100 ends at 1000: a length of 1200 is overset, a length of 1000 is not. A
        // story without frames is never reported.
        return last->GetStart() + last->GetSpan() < model->GetNthThreadLength(0);
    }

    // Before a 11298 inside a 727: the flag may only be set on thread stories of master spreads.
    void FlagCheck(ICommand* cmd) {
        InterfacePtr<IBoolData> flag(cmd, IBoolData::kIID);
        const UIDList& stories = *cmd->GetItemList();
        if (!flag) return;
        // The command carries one flag for its whole item list, so a single mismatching story
        // clears it for all of them, and the loop ends as soon as it is cleared.
        for (std::size_t i = stories.size(); i-- > 0 && flag->GetBool();) {
            InterfacePtr<ITextFrameList> list(stories.GetDataBase(), stories[i], ITextFrameList::kIID);
            if (!list || list->GetFrameCount() < 1) continue;
            const UIDRef item(stories.GetDataBase(), OwningItem(stories.GetDataBase(), list->GetNthFrameUID(0)));
            if (item.GetUID() == kInvalidUID) continue;
            const bool onMaster = TextThreadUtils::IsOnMasterSpread(item);
            const bool threaded = TextThreadUtils::GetThreadOfItemViaMasters(item, true) != kInvalidUID;
            // Clears the flag when exactly one of the two holds: a master item without a thread,
            // or a threaded item on an ordinary page.
            if (onMaster != threaded) flag->Set(false);
        }
    }

    // Before 1289: the pages after each deleted page in its spread.
    void PagesAfterDeleted(const UIDList& deleted) {
        for (std::size_t i = deleted.size(); i-- > 0;) {
            const std::vector<UID> pages = PagesOfSpread(db_, SpreadOf(db_, deleted[i]));
            auto at = std::find(pages.begin(), pages.end(), deleted[i]);
            if (at == pages.end()) continue;
            for (auto p = at + 1; p != pages.end(); ++p)
                if (!deleted.Contains(*p)) AppendOnce(o_.pendingPages, *p);
        }
    }

    // Before 1290: the moving page, the pages after it, and those of the target from the position.
    void PagesOfMove(ICommand* cmd) {
        const UIDList& items = *cmd->GetItemList();
        InterfacePtr<IPageMoveData> move(cmd, IPageMoveData::kIID);
        if (items.empty() || !move) return;
        const UID page = items[0];
        const std::vector<UID> own = PagesOfSpread(db_, SpreadOf(db_, page));
        auto at = std::find(own.begin(), own.end(), page);
        // If the page is not found in its spread, the iterator is already at the end and nothing
        // is added. For pages P0, P1, P2 and a move of P1, this queues P1 and P2.
        for (auto p = at; p != own.end(); ++p) AppendOnce(o_.pendingPages, *p);
        const std::vector<UID> target = PagesOfSpread(db_, move->GetSpread().GetUID());
        const int32_t position = move->GetPosition();
        // A negative position names no place in the target, so only the pages of the old spread
        // are queued. A position at or past the end adds nothing either.
        if (position < 0) return;
        for (std::size_t p = static_cast<std::size_t>(position); p < target.size(); ++p)
            AppendOnce(o_.pendingPages, target[p]);
    }

    // Before 1332: the pages between the old and the new value of each spread's setting.
    void PagesOfBindingChange(ICommand* cmd) {
        InterfacePtr<IIntData> value(cmd, IIntData::kIID);
        if (!value) return;
        for (UID spread : *cmd->GetItemList()) {
            InterfacePtr<ISpreadBinding> binding(db_, spread);
            if (!binding) continue;
            const std::vector<UID> pages = PagesOfSpread(db_, spread);
            // The range is half open and clipped to the pages that exist. Going from 1 to 3 on a
            // spread of two pages gives from 1 and to 2, so only the page at index 1 is queued; an
            // unchanged value gives an empty range.
            const int32_t from = std::max(0, std::min(binding->GetBinding(), value->Get()));
            const int32_t to = std::min(std::max(binding->GetBinding(), value->Get()), static_cast<int32_t>(pages.size()));
            for (int32_t p = from; p < to; ++p) AppendOnce(o_.pendingPages, pages[static_cast<std::size_t>(p)]);
        }
    }

    DocThreadObserver& o_;
    IDataBase* db_;
};

}  // namespace

DocThreadObserver::DocThreadObserver(IPMUnknown* boss) : CObserver(boss, kDocThreadObserverIID) {}

DocThreadObserver::~DocThreadObserver() = default;

// Changes that can result from autoflow's own commands, such as links, overset reports and
// overrides, are ignored while busyDepth is raised. Thread changes, master item changes and
// stories leaving threads are handled even then.
void DocThreadObserver::Update(ClassID theChange, ISubject* theSubject, PMIID, void* changedBy) {
    IDataBase* db = Database();
    if (db == nullptr) return;
    // The list starts without a database, which its UIDs need to be resolved. It is bound here as
    // well as in AutoAttach, whichever comes first.
    if (pendingPages.GetDataBase() == nullptr) pendingPages = UIDList(db);
    Dispatch dispatch(*this);
    ICommand* changer = CommandOf(changedBy);
    if (theChange == kBeforeDoMessage || theChange == kBeforeNestedDoChange) {
        if (changer == nullptr) return;
        dispatch.Before(changer);
        // Raised after Before has run, and lowered ahead of After below, so both see the number of
        // enclosing commands without the current one.
        ++notifyDepth;
    } else if (theChange == kAfterDoMessage || theChange == kAfterNestedDoChange) {
        --notifyDepth;
        if (changer != nullptr) dispatch.After(changer);
    } else if (theChange == kTextFramesLinkMessage) {
        if (busyDepth == 0 && changer != nullptr) dispatch.FramesLinked(changer);
    } else if (theChange == kMasterThreadStoryChange) {
        dispatch.MasterThreadStoryChanged(theSubject);
    } else if (theChange == kStoryOversetMessage) {
        if (busyDepth == 0) dispatch.OversetReport(theSubject);
    } else if (theChange == kMovePagesCmdBoss) {
        // The page-move wrapper announces this change itself, so the collected pages are handled
        // here without waiting for its after-notification.
        ProcessPendingPages();
    } else if (theChange == kNewDocLayoutMessage) {
        dispatch.NewDocumentLayout(changer);
    } else if (theChange == kOverrideMasterPageItemCmdBoss) {
        if (busyDepth == 0 && changer != nullptr) dispatch.OverrideFixUp(changer);
    } else if (theChange == kStoryLeftThreadMessage) {
        if (changer != nullptr) dispatch.StoryLeftThread(changer);
    } else if (theChange == kMasterItemChangedMessage) {
        if (changer != nullptr) dispatch.MasterItemChanged(changer);
    } else if (theChange == kSetTextThreadUIDCmdBoss) {
        if (changer != nullptr && !changer->GetItemList()->empty()) dispatch.ThreadSet(changer);
    }
}

void DocThreadObserver::AutoAttach() {
    IDataBase* db = Database();
    InterfacePtr<ISubject> document(DocumentSubject(db));
    if (!document) return;
    if (pendingPages.GetDataBase() == nullptr) pendingPages = UIDList(db);
    // One protocol stands for the whole set, so a repeated call does not attach the observer
    // twice.
    if (!document->IsAttached(this, kIID_ISPREADLIST, kDocThreadObserverIID))
        for (PMIID protocol : kDocumentProtocols) document->AttachObserver(this, protocol, kDocThreadObserverIID);
    Dispatch dispatch(*this);
    // Master thread stories that exist already, as in an opened document, are attached here; those
    // threaded later are attached by ThreadSet.
    for (UID story : dispatch.MasterFrameLists()) dispatch.AttachToFrameList(story);
}

void DocThreadObserver::AutoDetach() {
    IDataBase* db = Database();
    InterfacePtr<ISubject> document(DocumentSubject(db));
    if (!document) return;
    Dispatch dispatch(*this);
    // The frame lists are looked up again rather than remembered, so this relies on the stories
    // still being readable when the observer detaches.
    for (UID story : dispatch.MasterFrameLists()) {
        InterfacePtr<ISubject> subject(db, story);
        if (subject) subject->DetachObserver(this, kIID_ITEXTFRAMELIST, kDocThreadObserverIID);
    }
    for (PMIID protocol : kDocumentProtocols) document->DetachObserver(this, protocol, kDocThreadObserverIID);
}

REGISTER_IMPLEMENTATION(DocThreadObserver, kDocThreadObserverImpl)
REGISTER_IMPLEMENTATION(NullCmd, kNullCmdImpl)
