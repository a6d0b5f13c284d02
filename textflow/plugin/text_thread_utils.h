// The text-thread commands' utilities: make a thread, set a story's thread or orphan flag,
// assign a story to a thread on its page, link a new story into a thread's story on a page,
// and the queries around them (the page of a story, master spreads).
//
// Each returns a host error code (kSuccess, kFailure for a missing database, UID, frame list
// or manager, else the error of the first command that fails) unless it says otherwise. They
// run in the caller's command sequence; nothing done before a failure is rolled back here.
#pragma once

#include "host/core/ids.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class ICommand;
class ITextFrameList;
class ITextModel;

namespace TextThreadUtils {

// Processes NewTextThreadCmd on a document workspace; result is the new thread (the null
// UIDRef first and on failure).
[[nodiscard]] ErrorCode NewTextThread(UIDRef* result, const PMString& name, const UIDRef& docWorkspace,
                                      bool makeDefault);
[[nodiscard]] ErrorCode SetFrameListThread(const UIDRef& frameList, UID thread, bool clearOrphan);
[[nodiscard]] ErrorCode SetFrameListOrphan(const UIDRef& frameList, bool orphan);
[[nodiscard]] ErrorCode SetFrameListOrphan(const ITextModel* story, bool orphan);
// Processes the host's master-story flag command on the story of a frame list; kFailure when
// the UID has no frame list.
[[nodiscard]] ErrorCode SetMasterStoryFlag(const UIDRef& frameList, bool flag);
// The story's master-story flag; false when the UID has no frame list.
bool GetMasterStoryFlag(const UIDRef& frameList);
// SetFrameListThread without clearing the orphan flag; when that succeeds and the story's
// first frame lies on a master spread, its master-story flag follows (set for a thread, clear
// for none).
[[nodiscard]] ErrorCode SetFrameListThreadAndFlag(const UIDRef& frameList, UID thread);
[[nodiscard]] ErrorCode SetItemThread(const UIDRef& item, UID thread);

// The item lies on a master spread.
bool IsOnMasterSpread(const UIDRef& item);
// The story has a frame and its first frame lies on a master spread.
bool IsFrameListOnMasterSpread(const ITextFrameList* frameList);
// The orphan flag of an object (false without one), or of a story's frame list.
bool IsOrphanObject(const IPMUnknown* object);
bool IsOrphanStory(const ITextModel* story);
// The page a story lies on: with firstFound, the page of its last frame on a page; without,
// the one page all its frames on pages share (kInvalidUID for two).
UID GetPageOfFrameList(const ITextFrameList* frameList, bool firstFound);
// The thread of a page item, or of the master item it was overridden from, climbing master
// links: with follow false only from items of master spreads (to the masters they are based
// on), with follow true from a page's override as well. 0 for none. The climb takes at most as
// many steps as the document has master spreads, so links that run in a circle end it.
UID GetThreadOfItemViaMasters(const UIDRef& item, bool follow);
// Some frame of the story is held by an override whose master item has a thread.
bool HasThreadedMasterItem(const ITextModel* story);
// The document's default thread when it names a live thread; 0 otherwise. Makes nothing.
UID GetDefaultThread(IDataBase* db);
// The frame list of the first text item inside an item that belongs to the thread.
UIDRef FindThreadFrameList(const UIDRef& item, UID thread);
// A story of one frame on one page of a master spread.
bool CanAssignToThread(const ITextModel* story);
// Makes the story the thread's story on its page (one undo step); see the source.
[[nodiscard]] ErrorCode AssignFramesToThread(const ITextModel* story, UID thread, bool keepExisting);
// Links a new story behind the thread's story on a page; result is the story linked to.
[[nodiscard]] ErrorCode LinkFrameListIntoThread(UID thread, const UIDRef& newFrameList, const UIDRef& page,
                                                UID hint, UID otherPage, UID* result);

// The link of two text frames (the first one's story continues into the second), host command
// 531 unless a test puts another in its place (null puts the command back); answers the one
// it replaces.
using LinkTextFramesFn = ErrorCode (*)(const UIDList& pair);
LinkTextFramesFn SetLinkTextFramesForTesting(LinkTextFramesFn link);
// Processes a command whose refusal the caller handles itself: the error code the refusal
// leaves is cleared (one set before the call stays), so later commands still run.
ErrorCode ProcessRefusable(ICommand* cmd);
// Clears the global error code unless it was already set at `before`.
void ForgetErrorSince(ErrorCode before);

// Links the second text frame of the pair (and those after it in its story) behind the first.
[[nodiscard]] ErrorCode LinkTextFrames(const UIDList& pair);

}  // namespace TextThreadUtils
