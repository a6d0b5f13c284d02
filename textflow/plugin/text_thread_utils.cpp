// The text-thread utilities over the commands of text_thread_commands.cpp.
#include "textflow/plugin/text_thread_utils.h"

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_utils.h"
#include "host/layout/master_pages.h"
#include "host/text/story_flags.h"
#include "textflow/plugin/text_threads.h"

namespace TextThreadUtils {

namespace {

// The frame list of a story (the story itself), with a reference.
InterfacePtr<ITextFrameList> FrameListOf(const ITextModel* story) {
    if (story == nullptr) return {};
    return InterfacePtr<ITextFrameList>(story->QueryFrameList(0));
}

// The page item (the frame) that holds a frame of a frame list.
UIDRef OwningItem(IDataBase* db, UID frame) {
    // A UID that is not a text frame column gives an empty UIDRef, which callers then find to have
    // no hierarchy or master link.
    InterfacePtr<ITextFrameColumn> column(db, frame);
    InterfacePtr<ITextFrameUtils> utils(UtilsBoss::QueryUtils<ITextFrameUtils>());
    if (!column || !utils) return UIDRef();
    return UIDRef(db, utils->GetOwningFrame(column.get()));
}

// May return null, so callers test the result before they fill in the command's data. The item
// becomes the whole item list.
InterfacePtr<ICommand> NewCommand(ClassID cls, const UIDRef& item) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    if (cmd) cmd->SetItemList(UIDList(item));
    return cmd;
}

ErrorCode ProcessLinkCmd(const UIDList& pair) {
    InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kLinkTextFramesCmdBoss));
    if (!link) return kFailure;
    link->SetItemList(pair);
    return CmdUtils::ProcessCommand(link.get());
}

// Both LinkTextFrames and LinkFrameListIntoThread link through this pointer, so a replacement
// affects both. It is shared by the whole process and is not null, because the setter turns null
// into the real command.
LinkTextFramesFn gLinkTextFrames = &ProcessLinkCmd;

}  // namespace

// Returns the function that was in place so that the caller can put it back. Passing null restores
// the real command.
LinkTextFramesFn SetLinkTextFramesForTesting(LinkTextFramesFn link) {
    LinkTextFramesFn replaced = gLinkTextFrames;
    gLinkTextFrames = link != nullptr ? link : &ProcessLinkCmd;
    return replaced;
}

ErrorCode LinkTextFrames(const UIDList& pair) { return gLinkTextFrames(pair); }

// Runs a command whose refusal the caller is ready for: the failure comes back as the result but
// does not stay in the global error code. A null command gives kFailure.
ErrorCode ProcessRefusable(ICommand* cmd) {
    const ErrorCode before = ErrorUtils::PMGetGlobalErrorCode();
    const ErrorCode result = cmd != nullptr ? CmdUtils::ProcessCommand(cmd) : kFailure;
    ForgetErrorSince(before);
    return result;
}

void ForgetErrorSince(ErrorCode before) {
    // Clears the global code only if it was clear at the start, so an error that was already
    // pending is not wiped out.
    if (before == kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
}

ErrorCode NewTextThread(UIDRef* result, const PMString& name, const UIDRef& docWorkspace, bool makeDefault) {
    // The result is emptied first, so a caller does not read an old UIDRef after a failure.
    if (result != nullptr) *result = UIDRef();
    InterfacePtr<ICommand> cmd(NewCommand(kNewTextThreadCmdBoss, docWorkspace));
    if (!cmd) return kFailure;
    InterfacePtr<ITextThreadData> data(cmd, ITextThreadData::kIID);
    InterfacePtr<IBoolData> flag(cmd, IBoolData::kIID);
    if (data) data->SetName(name);
    if (flag) flag->Set(makeDefault);
    const ErrorCode error = CmdUtils::ProcessCommand(cmd.get());
    // The command starts with the workspace as its item. After success the first item in its list
    // is taken as the new thread, so the list must be read after processing.
    if (error == kSuccess && result != nullptr && !cmd->GetItemList()->empty()) *result = cmd->GetItemList()->GetRef(0);
    return error;
}

// Sets the thread alone; kInvalidUID takes the frame list out of its thread. The master story flag
// is left to the caller or to SetFrameListThreadAndFlag.
ErrorCode SetFrameListThread(const UIDRef& frameList, UID thread, bool clearOrphan) {
    if (frameList.GetDataBase() == nullptr || frameList.GetUID() == kInvalidUID) return kFailure;
    InterfacePtr<ICommand> cmd(NewCommand(kSetTextThreadUIDCmdBoss, frameList));
    if (!cmd) return kFailure;
    InterfacePtr<IUIDData> value(cmd, IUIDData::kIID);
    InterfacePtr<IBoolData> flag(cmd, IBoolData::kIID);
    if (value) value->Set(frameList.GetDataBase(), thread);
    if (flag) flag->Set(clearOrphan);
    return CmdUtils::ProcessCommand(cmd.get());
}

ErrorCode SetFrameListOrphan(const UIDRef& frameList, bool orphan) {
    if (frameList.GetDataBase() == nullptr || frameList.GetUID() == kInvalidUID) return kFailure;
    InterfacePtr<ICommand> cmd(NewCommand(kSetThreadOrphanCmdBoss, frameList));
    if (!cmd) return kFailure;
    InterfacePtr<IBoolData> flag(cmd, IBoolData::kIID);
    if (flag) flag->Set(orphan);
    return CmdUtils::ProcessCommand(cmd.get());
}

ErrorCode SetFrameListOrphan(const ITextModel* story, bool orphan) {
    InterfacePtr<ITextFrameList> list(FrameListOf(story));
    // A null story, or one without a frame list, becomes an empty UIDRef, which the overload above
    // refuses with kFailure.
    return SetFrameListOrphan(list ? GetUIDRef(list.get()) : UIDRef(), orphan);
}

ErrorCode SetMasterStoryFlag(const UIDRef& frameList, bool flag) {
    InterfacePtr<ITextFrameList> list(frameList, ITextFrameList::kIID);
    if (!list) return kFailure;
    InterfacePtr<ICommand> cmd(NewCommand(kSetMasterStoryFlagCmdBoss, frameList));
    if (!cmd) return kFailure;
    InterfacePtr<IBoolData> value(cmd, IBoolData::kIID);
    if (value) value->Set(flag);
    return CmdUtils::ProcessCommand(cmd.get());
}

bool GetMasterStoryFlag(const UIDRef& frameList) {
    InterfacePtr<ITextFrameList> list(frameList, ITextFrameList::kIID);
    if (!list) return false;
    InterfacePtr<IMasterStoryFlag> flag(frameList, IMasterStoryFlag::kIID);
    return flag && flag->IsMasterStory(1);
}

// Keeps the master story flag in step with the thread: on a master spread a valid thread sets it
// and kInvalidUID clears it. Frame lists elsewhere keep their flag as it is. The code returned is
// that of the thread change.
ErrorCode SetFrameListThreadAndFlag(const UIDRef& frameList, UID thread) {
    InterfacePtr<ITextFrameList> list(frameList, ITextFrameList::kIID);
    if (!list) return kFailure;
    const ErrorCode error = SetFrameListThread(frameList, thread, false);
    if (error == kSuccess && IsFrameListOnMasterSpread(list.get()))
        (void)SetMasterStoryFlag(frameList, thread != kInvalidUID);
    return error;
}

ErrorCode SetItemThread(const UIDRef& item, UID thread) {
    InterfacePtr<ITextThreadManager> manager(QueryThreadManager(item.GetDataBase()));
    if (!manager) return kFailure;
    return SetFrameListThreadAndFlag(UIDRef(item.GetDataBase(), manager->GetFrameListOfItem(item)), thread);
}

bool IsOnMasterSpread(const UIDRef& item) {
    if (item.GetDataBase() == nullptr) return false;
    InterfacePtr<IHierarchy> hierarchy(item, IHierarchy::kIID);
    if (!hierarchy) return false;
    // The item's spread is asked for IMasterSpread, and having that interface is what makes it a
    // master spread.
    InterfacePtr<IMasterSpread> master(item.GetDataBase(), hierarchy->GetSpreadUID());
    return master != nullptr;
}

bool IsFrameListOnMasterSpread(const ITextFrameList* frameList) {
    // The first frame decides for the whole list. Without frames there is no spread to look at, so
    // the answer is false.
    if (frameList == nullptr || frameList->GetFrameCount() < 1) return false;
    return IsOnMasterSpread(UIDRef(::GetDataBase(frameList), frameList->GetNthFrameUID(0)));
}

bool IsOrphanObject(const IPMUnknown* object) {
    if (object == nullptr) return false;
    // The flag is an IBoolData under its own interface ID. An object that lacks it counts as not
    // an orphan.
    InterfacePtr<IBoolData> flag(object, kThreadOrphanIID);
    return flag && flag->GetBool();
}

bool IsOrphanStory(const ITextModel* story) {
    InterfacePtr<ITextFrameList> list(FrameListOf(story));
    return IsOrphanObject(list.get());
}

// Walks the frames from last to first. With firstFound, the first page met, so the one nearest the
// story's end, is returned. Otherwise the frames must agree on one page: pages 5, 5 give 5, while
// 5, 6 give kInvalidUID.
UID GetPageOfFrameList(const ITextFrameList* frameList, bool firstFound) {
    if (frameList == nullptr) return kInvalidUID;
    IDataBase* db = ::GetDataBase(frameList);
    InterfacePtr<ILayoutUtils> layout(UtilsBoss::QueryUtils<ILayoutUtils>());
    if (!layout) return kInvalidUID;
    UID found;
    for (int32_t i = frameList->GetFrameCount(); i-- > 0;) {
        const UIDRef item = OwningItem(db, frameList->GetNthFrameUID(i));
        InterfacePtr<IHierarchy> hierarchy(item, IHierarchy::kIID);
        if (!hierarchy) continue;
        const UID page = layout->GetOwnerPageUID(hierarchy.get(), 0);
        InterfacePtr<IAppliedMaster> isPage(db, page);
        // Frames whose owner page lacks IAppliedMaster, such as those on no page at all, are
        // skipped and do not spoil the agreement of the others.
        if (!isPage) continue;
        if (firstFound) return page;
        if (found != kInvalidUID && found != page) return kInvalidUID;
        found = page;
    }
    return found;
}

// Looks for a thread on the item, then on the master item it came from, and so on up the chain;
// the nearest one found wins. With follow false, the climb goes on only from items that are
// themselves on a master spread.
UID GetThreadOfItemViaMasters(const UIDRef& item, bool follow) {
    IDataBase* db = item.GetDataBase();
    InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db));
    if (!manager) return kInvalidUID;
    InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID());
    // Each step climbs to a master spread the one before is based on: more steps than there
    // are master spreads can only go round in a circle.
    const int32_t steps = masters ? masters->GetMasterSpreadCount() : 0;
    UIDRef at = item;
    // The bound includes the starting item: with two master spreads the loop looks at up to three
    // items, the one given and one on each master.
    for (int32_t step = 0; step <= steps; ++step) {
        if (at.GetUID() == kInvalidUID || !db->IsValidUID(at.GetUID())) return kInvalidUID;
        const UID thread = manager->GetThreadOfItem(at);
        if (thread != kInvalidUID) return thread;
        // This comes after the item's own thread is read, so an item on an ordinary page still
        // reports its own thread when follow is false.
        if (!follow && !IsOnMasterSpread(at)) return kInvalidUID;
        InterfacePtr<IMasterItemLink> link(at, IMasterItemLink::kIID);
        if (!link) return kInvalidUID;
        at = link->GetMasterItem();
        if (at.GetDataBase() == nullptr) return kInvalidUID;
    }
    return kInvalidUID;
}

// True as soon as one frame's master item has a thread, directly or through the masters it is
// based on. The item's own thread is not considered, since the search starts at its master item.
bool HasThreadedMasterItem(const ITextModel* story) {
    InterfacePtr<ITextFrameList> list(FrameListOf(story));
    if (!list) return false;
    IDataBase* db = ::GetDataBase(list.get());
    for (int32_t i = list->GetFrameCount(); i-- > 0;) {
        const UIDRef holder = OwningItem(db, list->GetNthFrameUID(i));
        InterfacePtr<IMasterItemLink> link(holder, IMasterItemLink::kIID);
        if (!link) continue;
        const UIDRef master = link->GetMasterItem();
        // Passing false is enough to climb on from here, because the start is already a master
        // item.
        if (master.GetUID() != kInvalidUID && GetThreadOfItemViaMasters(master, false) != kInvalidUID) return true;
    }
    return false;
}

// Stricter than reading the list's default: the UID must still be valid and must still carry
// thread data, otherwise the answer is kInvalidUID. It does not create a default.
UID GetDefaultThread(IDataBase* db) {
    InterfacePtr<ITextThreadList> threads(QueryThreadList(db));
    if (!threads) return kInvalidUID;
    const UID current = threads->GetDefault();
    if (current == kInvalidUID || !db->IsValidUID(current)) return kInvalidUID;
    InterfacePtr<ITextThreadData> alive(db, current);
    return alive ? current : kInvalidUID;
}

UIDRef FindThreadFrameList(const UIDRef& item, UID thread) {
    IDataBase* db = item.GetDataBase();
    if (db == nullptr) return UIDRef();
    if (IsGroupItem(db, item.GetUID())) {
        // A group is searched depth first and the first match ends the search. ChildrenLastFirst
        // sets the order, so it decides which frame list is returned when several children match.
        for (UID child : ChildrenLastFirst(db, item.GetUID())) {
            const UIDRef hit = FindThreadFrameList(UIDRef(db, child), thread);
            if (hit.GetUID() != kInvalidUID) return hit;
        }
        return UIDRef();
    }
    // The thread may be inherited from a master item, but the frame list returned below is the
    // item's own.
    if (GetThreadOfItemViaMasters(item, true) != thread) return UIDRef();
    InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db));
    return manager ? UIDRef(db, manager->GetFrameListOfItem(item)) : UIDRef();
}

bool CanAssignToThread(const ITextModel* story) {
    InterfacePtr<ITextFrameList> list(FrameListOf(story));
    // The story's count is its frame count: one frame on one page of a master spread.
    return list && list->GetFrameCount() == 1 && GetPageOfFrameList(list.get(), false) != kInvalidUID &&
           IsFrameListOnMasterSpread(list.get());
}

// Makes the story the thread's story on its master page, replacing the one already there. Callers
// check CanAssignToThread first; here the story must have frames that share one page.
ErrorCode AssignFramesToThread(const ITextModel* story, UID thread, bool keepExisting) {
    InterfacePtr<ITextFrameList> list(FrameListOf(story));
    if (!list || list->GetFrameCount() < 1) return kFailure;
    IDataBase* db = ::GetDataBase(list.get());
    InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db));
    InterfacePtr<IHierarchy> first(OwningItem(db, list->GetNthFrameUID(0)), IHierarchy::kIID);
    if (!manager || !first) return kFailure;
    const UID page = GetPageOfFrameList(list.get(), false);
    if (page == kInvalidUID) return kFailure;
    UID existing;
    manager->FirstNonOrphanFrameList(&existing, page, thread);
    // This also applies when the existing story is the one being assigned, so it must come before
    // any command changes something.
    if (existing != kInvalidUID && keepExisting) return kFailure;

    const PMString name("A672i");
    CmdUtils::SequenceContext sequence(name);
    if (existing != kInvalidUID) {
        // The old story leaves before the new one joins, so the page does not hold two stories of
        // one thread in between. Its master story flag goes with its thread.
        const ErrorCode cleared = SetFrameListThread(UIDRef(db, existing), kInvalidUID, false);
        (void)SetMasterStoryFlag(UIDRef(db, existing), false);
        if (cleared != kSuccess) return cleared;
    }
    // The story that already is the thread's story on its page leaves the thread.
    if (existing == ::GetUID(list.get())) return kSuccess;
    const ErrorCode joined = SetFrameListThread(GetUIDRef(list.get()), thread, false);
    if (joined != kSuccess) return joined;
    return SetMasterStoryFlag(GetUIDRef(list.get()), true);
}

// Brings a new frame list into a thread, either by setting its thread or by linking its frames to
// the end of a story already in it. *result names that story after linking and stays kInvalidUID
// on the other paths, including those that return kSuccess.
ErrorCode LinkFrameListIntoThread(UID thread, const UIDRef& newFrameList, const UIDRef& page, UID hint, UID otherPage,
                                  UID* result) {
    if (result != nullptr) *result = kInvalidUID;
    IDataBase* db = newFrameList.GetDataBase();
    InterfacePtr<ITextThreadManager> manager(QueryThreadManager(db));
    if (!manager || !InterfacePtr<ITextFrameList>(newFrameList, ITextFrameList::kIID)) return kFailure;

    if (IsOnMasterSpread(page)) {
        // On a master page one story per thread is enough, so the new list stays out if the page
        // already has a frame of the thread.
        if (manager->PageHasThreadFrame(page.GetUID(), thread)) return kSuccess;
        return SetFrameListThread(newFrameList, thread, false);
    }
    UID target;
    // The hint counts for the default thread alone. It is tested first because
    // GetOrCreateDefaultThread may make a thread, which should not happen when there is no hint.
    if (hint != kInvalidUID && thread == manager->GetOrCreateDefaultThread()) {
        target = hint;
    } else {
        manager->FirstNonOrphanFrameList(&target, page.GetUID(), thread);
        // The other page is searched only when the page itself has no suitable story.
        if (target == kInvalidUID && otherPage != kInvalidUID)
            manager->FirstNonOrphanFrameList(&target, otherPage, thread);
    }
    // With no story to join, the new list starts the thread's story here, and its orphan flag is
    // cleared along with the change.
    if (target == kInvalidUID) return SetFrameListThread(newFrameList, thread, true);
    if (target == newFrameList.GetUID()) return kSuccess;

    InterfacePtr<ITextFrameList> into(db, target);
    if (!into || into->GetFrameCount() < 1) return kFailure;
    UIDList pair(db);
    // The pair starts with the last frame of the target, the one the first new frame must follow.
    pair.push_back(into->GetNthFrameUID(into->GetFrameCount() - 1));
    // Each accepted link takes the linked frame out of the new story; one that does not
    // would link the same frame again, so the loop is bounded by the frames at entry and
    // ends at a link that leaves the count as it was.
    // The host deletes a story its last frame leaves.
    auto framesLeft = [&]() -> int32_t {
        // The UID is checked before any interface is asked for, because the story may be gone
        // after its last frame was linked away.
        if (!db->IsValidUID(newFrameList.GetUID())) return 0;
        InterfacePtr<ITextFrameList> list(newFrameList, ITextFrameList::kIID);
        return list ? list->GetFrameCount() : 0;
    };
    const int32_t atEntry = framesLeft();
    for (int32_t round = 0; round < atEntry; ++round) {
        const int32_t before = framesLeft();
        if (before == 0) break;
        InterfacePtr<ITextFrameList> list(newFrameList, ITextFrameList::kIID);
        pair.push_back(list->GetNthFrameUID(0));
        // The reference is dropped before linking, since the link may delete this story.
        list.reset();
        const ErrorCode error = gLinkTextFrames(pair);
        if (error != kSuccess) return error;
        // Removing the front leaves the frame just linked as the new end. With a target ending in
        // b and new frames c and d, the pairs are b, c and then c, d, so the order is kept.
        pair.Remove(0);
        if (framesLeft() == before) break;
    }
    if (result != nullptr) *result = target;
    return kSuccess;
}

}  // namespace TextThreadUtils
