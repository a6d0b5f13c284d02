// The text-thread model: named threads of a document, its thread list with the default
// thread, and the thread manager on the document that answers which threads and thread
// stories lie on a page and what the thread of a page item or frame list is.
//
// A story belongs to a thread when the thread's UID is stored on the story's frame list (the
// story itself in this host: a frame list's UID is its story's) under kThreadUIDIID; the same
// object carries the story's orphan flag under kThreadOrphanIID (IBoolData). Threads,
// the thread list and both story data change only through the commands of
// text_thread_commands.h.
//
// Operation numbers ("op N") count the interface's slots after IPMUnknown's three.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"
#include "textflow/plugin/ombrex_ids.h"

class ITextFrameColumn;
class ITextFrameList;

// On a thread (kTextThreadBoss), and on the commands that carry a name to set.
// Stream of the persistent one: the name (PMString).
class ITextThreadData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kTextThreadDataIID;
    // op 1: stores the name and translates it (a string key is stored as its text when the
    // string tables have it); answers what the translation answers.
    virtual bool SetName(const PMString& name) = 0;
    // op 2.
    virtual const PMString& GetName() const = 0;
};

// On a document's workspace: its threads in the order they were added, and the default
// thread, which is held apart (never also in the list).
// Stream: the default thread (UID reference), the count (int32), each UID (UID reference).
class ITextThreadList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kTextThreadListIID;
    virtual int32_t Count() const = 0;                              // op 1
    // op 2: the index of the last thread of the name (case-insensitive); -1 for an empty
    // name, a list outside any database, or no match.
    virtual int32_t IndexOfName(const PMString& name) const = 0;
    virtual int32_t IndexOfUID(UID thread) const = 0;               // op 3: -1 when absent
    virtual UID UIDAt(int32_t index) const = 0;                     // op 4: 0 out of range
    // op 5: with a reference; null out of range or outside any database.
    virtual ITextThreadData* QueryThreadDataAt(int32_t index) const = 0;
    virtual void AppendIfAbsent(UID thread) = 0;                    // op 6
    virtual void Remove(UID thread) = 0;                            // op 7
    virtual void SetDefault(UID thread) = 0;                        // op 8
    virtual UID GetDefault() const = 0;                             // op 9
};

// On a document (the root of its database). Not persistent. "page" and "item" arguments are
// objects of the manager's document.
class ITextThreadManager : public IPMUnknown {
public:
    static constexpr PMIID kIID = kTextThreadManagerIID;
    // op 1: the page items on the page that show a story of the thread (of any thread for 0),
    // a story's items kept together in flow order.
    virtual void CollectThreadFramesOnPage(UID page, UIDList* result, UID thread) const = 0;
    // op 2: some item on the page (or in a group on it) shows a story of the thread.
    virtual bool PageHasThreadFrame(UID page, UID thread) const = 0;
    // op 3: the frame list of the first story of the thread on the page, in item order, that
    // is no orphan; 0 for thread 0 or none.
    virtual void FirstNonOrphanFrameList(UID* result, UID page, UID thread) const = 0;
    // op 4: the frame list behind a page item; 0 when it shows no text.
    virtual UID GetFrameListOfItem(const UIDRef& item) const = 0;
    virtual UID PassThroughUID(UID uid) const = 0;                  // op 5
    virtual bool IsTextFrameItem(const UIDRef& item) const = 0;     // op 6
    virtual UID GetThreadOfFrameList(const ITextFrameList* frameList) const = 0;   // op 7
    virtual UID GetThreadOfTextFrame(const ITextFrameColumn* textFrame) const = 0;  // op 8
    virtual UID GetThreadOfItem(const UIDRef& item) const = 0;      // op 9
    // op 10: the default thread, made first when the document has none (or when the one it
    // names is gone); 0 when it cannot be made.
    virtual UID GetOrCreateDefaultThread() = 0;
    // op 11: recomposes the story through its last frame by the host's recompose command (not
    // undoable); the result is not used.
    virtual void ProcessLastFrameCommand(const ITextFrameList* frameList) = 0;
    virtual bool IsOrphanTextFrame(const ITextFrameColumn* textFrame) const = 0;  // op 12
    virtual bool IsOrphanItem(const UIDRef& item) const = 0;        // op 13
    virtual void AddRemovePending(UID thread, bool add) = 0;        // op 14
    virtual bool IsPending(UID thread) const = 0;                   // op 15
    // op 16: appends the threads of the page's text items, without repeats.
    virtual void CollectThreadsOnPage(std::vector<UID>* result, const UIDRef& page) const = 0;
};

// The thread lookup of a frame list given by UID (0 for a story in no thread).
UID ThreadOfFrameList(IDataBase* db, UID frameList);
// The orphan flag of a frame list; false without one.
bool OrphanFlagOf(IDataBase* db, UID frameList);
// The document's thread manager (on its root), with a reference; null outside a document.
ITextThreadManager* QueryThreadManager(IDataBase* db);
// The document's thread list (on its workspace), with a reference; null when none.
ITextThreadList* QueryThreadList(IDataBase* db);

// The page items on a page, in the spread's item order (the page's spread asked for the items
// on the page at its index).
UIDList ItemsOnPage(IDataBase* db, UID page);
// A group with children, whose children an item search goes through (last child first).
bool IsGroupItem(IDataBase* db, UID item);
std::vector<UID> ChildrenLastFirst(IDataBase* db, UID group);
// The text frame (column item) a page item shows: its own, or its frame's text content, or
// the text content of the item it refers to; kInvalidUID when it shows no text.
UID TextFrameOfItem(IDataBase* db, UID item);
