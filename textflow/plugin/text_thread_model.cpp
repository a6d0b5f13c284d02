// The text-thread model: thread data, the thread list, a story's thread UID and orphan flag,
// and the thread manager's queries.
#include <algorithm>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/pm_stream.h"
#include "host/core/session.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"

// Holds a name in memory and does not persist it. The subclass below adds storage by overriding
// WillChange and supplying ReadWrite; the naming logic itself stays here.
class TextThreadData : public CPMUnknown<ITextThreadData> {
public:
    explicit TextThreadData(IPMUnknown* boss) : CPMUnknown(boss) {}

    bool SetName(const PMString& name) override {
        // Called before the name is touched, so the persistent subclass can mark its object dirty
        // ahead of the change. It runs even when the new name equals the old one.
        WillChange();
        // GetName hands out a reference to name_, so a caller may pass a thread's own name back
        // in; the test skips that self-assignment.
        if (&name != &name_) name_ = name;
        return name_.Translate();
    }
    const PMString& GetName() const override { return name_; }

protected:
    virtual void WillChange() {}
    PMString name_;
};

class PersistTextThreadData final : public TextThreadData {
public:
    explicit PersistTextThreadData(IPMUnknown* boss) : TextThreadData(boss) {}
    // The stored form is whatever PMString writes. ReadsThreadData expects that to be an int32
    // count followed by two bytes per unit, so a change of format must be made in both places.
    void ReadWrite(IPMStream* stream, ImplementationID) { name_.ReadWrite(stream); }

private:
    void WillChange() override { PreDirty(kPersistTextThreadDataImpl); }
};

// The document's threads in order, with the default in a slot of its own. The default is not
// counted by Count, nor found by IndexOfName or IndexOfUID, unless it was also appended, which the
// document check refuses.
class PersistTextThreadList final : public CPMUnknown<ITextThreadList> {
public:
    explicit PersistTextThreadList(IPMUnknown* boss) : CPMUnknown(boss) {}

    int32_t Count() const override { return static_cast<int32_t>(threads_.size()); }
    int32_t IndexOfName(const PMString& name) const override {
        IDataBase* db = ::GetDataBase(this);
        if (name.empty() || db == nullptr) return -1;
        // Searches from the end, so of several threads with the same name the one added last is
        // found. An entry whose object has no thread data is passed over.
        for (int32_t i = Count() - 1; i >= 0; --i) {
            InterfacePtr<ITextThreadData> data(db, threads_[static_cast<std::size_t>(i)]);
            if (data && data->GetName().Compare(false, name) == 0) return i;
        }
        return -1;
    }
    int32_t IndexOfUID(UID thread) const override {
        auto at = std::find(threads_.begin(), threads_.end(), thread);
        return at == threads_.end() ? -1 : static_cast<int32_t>(at - threads_.begin());
    }
    UID UIDAt(int32_t index) const override {
        // An index outside 0 to Count() - 1 gives kInvalidUID, so the -1 of a failed search can be
        // passed straight in.
        return index < 0 || index >= Count() ? kInvalidUID : threads_[static_cast<std::size_t>(index)];
    }
    ITextThreadData* QueryThreadDataAt(int32_t index) const override {
        IDataBase* db = ::GetDataBase(this);
        if (index < 0 || index >= Count() || db == nullptr) return nullptr;
        // The result carries a reference that the caller must release, usually by putting it into
        // an InterfacePtr.
        return static_cast<ITextThreadData*>(db->Instantiate(threads_[static_cast<std::size_t>(index)],
                                                             ITextThreadData::kIID));
    }
    void AppendIfAbsent(UID thread) override {
        // Keeps each UID in the list once, as the document check demands. Leaving before PreDirty
        // also means that a repeated call does not dirty the document.
        if (IndexOfUID(thread) >= 0) return;
        PreDirty(kPersistTextThreadListImpl);
        threads_.push_back(thread);
    }
    void Remove(UID thread) override {
        const int32_t at = IndexOfUID(thread);
        if (at < 0) return;
        PreDirty(kPersistTextThreadListImpl);
        threads_.erase(threads_.begin() + at);
    }
    void SetDefault(UID thread) override {
        // Setting the same default again leaves the object undirtied. The UID is not looked up,
        // and kInvalidUID clears the slot.
        if (thread == default_) return;
        PreDirty(kPersistTextThreadListImpl);
        default_ = thread;
    }
    UID GetDefault() const override { return default_; }

    // Reading appends to the list; the document check refuses what does not read whole.
    void ReadWrite(IPMStream* stream, ImplementationID) {
        // The order is default, count, then the UIDs, and ReadsThreadList parses the same layout.
        // Two threads take 4 + 4 + 2 * 4 = 16 bytes.
        stream->XferReference(default_);
        // In writing, this count goes out; in reading, XferInt32 overwrites it with the stored
        // one.
        auto count = static_cast<int32_t>(threads_.size());
        stream->XferInt32(count);
        if (stream->IsWriting()) {
            for (UID thread : threads_) stream->XferReference(thread);
            return;
        }
        // The stream's state is tested before each read and again after it. A count larger than
        // the data therefore ends the loop, and a UID from a failed read is not added.
        for (int32_t i = 0; i < count && stream->GetStreamState() == kStreamStateGood; ++i) {
            UID thread;
            stream->XferReference(thread);
            if (stream->GetStreamState() == kStreamStateGood) threads_.push_back(thread);
        }
    }

private:
    UID default_;
    std::vector<UID> threads_;
};

// A story's thread: the host's persistent UIDRef data.
class PersistUIDRefData final : public CPersistUIDRefData {
public:
    explicit PersistUIDRefData(IPMUnknown* boss) : CPersistUIDRefData(boss) {}
};

// A story's orphan flag.
class PersistBoolData final : public CPMUnknown<IBoolData> {
public:
    explicit PersistBoolData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(bool value) override {
        // Marks the object dirty even when the value stays the same, unlike the setters of the
        // thread list.
        PreDirty(kPersistBoolDataImpl);
        value_ = value;
    }
    bool GetBool() const override { return value_; }
    // One byte in the record, the length that the document check requires for this implementation.
    void ReadWrite(IPMStream* stream, ImplementationID) { stream->XferBool(value_); }

private:
    bool value_ = false;
};

namespace {

// Calls visit(item) for every item that shows text under an item (the item itself, or the
// items inside a group, children from the last to the first), until visit answers true.
template <class Visit>
bool VisitTextItems(IDataBase* db, UID item, Visit&& visit) {
    // An item that is no group goes to visit whether or not it shows text; the visitors sort that
    // out by asking for its thread. A true answer inside a nested group passes up through all
    // levels and ends the walk.
    if (IsGroupItem(db, item)) {
        for (UID child : ChildrenLastFirst(db, item))
            if (VisitTextItems(db, child, visit)) return true;
        return false;
    }
    return visit(item);
}

UID FrameListOfTextFrame(IDataBase* db, UID textFrame) {
    // The UID a text frame gives for its story is the UID of the story's frame list, the object
    // that holds the thread UID and the orphan flag.
    InterfacePtr<ITextFrameColumn> column(db, textFrame);
    return column ? column->GetStoryUID() : kInvalidUID;
}

}  // namespace

class TextThreadManager final : public CPMUnknown<ITextThreadManager> {
public:
    explicit TextThreadManager(IPMUnknown* boss) : CPMUnknown(boss) {}

    void CollectThreadFramesOnPage(UID page, UIDList* result, UID thread) const override;
    bool PageHasThreadFrame(UID page, UID thread) const override {
        IDataBase* db = DB();
        const UIDList items = ItemsOnPage(db, page);
        // Runs from the last item to the first and stops at the first match. With kInvalidUID as
        // the thread, a frame of whatever thread will do, see Counts.
        for (std::size_t i = items.size(); i-- > 0;)
            if (VisitTextItems(db, items[i], [&](UID item) { return Counts(item, thread); })) return true;
        return false;
    }
    void FirstNonOrphanFrameList(UID* result, UID page, UID thread) const override {
        if (result == nullptr) return;
        *result = kInvalidUID;
        // Here kInvalidUID does not stand for "any thread" as it does in Counts, so it must be
        // turned away before CollectCounting sees it.
        if (thread == kInvalidUID) return;
        IDataBase* db = DB();
        for (UID item : ItemsOnPage(db, page)) {
            std::vector<UID> counting;
            CollectCounting(item, thread, &counting);
            // Items come in page order, and those inside a group from the last child to the first.
            // The first whose story is no orphan decides; the result is that story's frame list,
            // not the item.
            for (UID c : counting) {
                const UID list = GetFrameListOfItem(UIDRef(db, c));
                if (!OrphanFlagOf(db, list)) {
                    *result = list;
                    return;
                }
            }
        }
    }
    UID GetFrameListOfItem(const UIDRef& item) const override {
        // Two steps: from the page item to the text frame it shows, then to that frame's story. An
        // item without text gives kInvalidUID at the first step, and the second passes it on.
        return FrameListOfTextFrame(item.GetDataBase(), TextFrameOfItem(item.GetDataBase(), item.GetUID()));
    }
    UID PassThroughUID(UID uid) const override { return uid; }
    bool IsTextFrameItem(const UIDRef& item) const override { return GetFrameListOfItem(item) != kInvalidUID; }
    UID GetThreadOfFrameList(const ITextFrameList* frameList) const override {
        return frameList ? ThreadOfFrameList(::GetDataBase(frameList), ::GetUID(frameList)) : kInvalidUID;
    }
    UID GetThreadOfTextFrame(const ITextFrameColumn* textFrame) const override {
        return textFrame ? ThreadOfFrameList(::GetDataBase(textFrame), textFrame->GetStoryUID()) : kInvalidUID;
    }
    UID GetThreadOfItem(const UIDRef& item) const override {
        return ThreadOfFrameList(item.GetDataBase(), GetFrameListOfItem(item));
    }
    UID GetOrCreateDefaultThread() override;
    void ProcessLastFrameCommand(const ITextFrameList* frameList) override {
        // The count must be at least 1, because the last frame is fetched at count - 1: for three
        // frames that is index 2.
        if (frameList == nullptr || frameList->GetFrameCount() < 1) return;
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeCmdBoss));
        if (!cmd) return;
        cmd->SetUndoability(ICommand::kAutoUndo);
        // The host's recompose command takes the frame in its item list.
        cmd->SetItemList(UIDList(UIDRef(::GetDataBase(frameList),
                                        frameList->GetNthFrameUID(frameList->GetFrameCount() - 1))));
        (void)CmdUtils::ProcessCommand(cmd.get());
    }
    bool IsOrphanTextFrame(const ITextFrameColumn* textFrame) const override {
        return textFrame && OrphanFlagOf(::GetDataBase(textFrame), textFrame->GetStoryUID());
    }
    bool IsOrphanItem(const UIDRef& item) const override {
        IDataBase* db = item.GetDataBase();
        InterfacePtr<ITextFrameColumn> frame(db, TextFrameOfItem(db, item.GetUID()));
        return IsOrphanTextFrame(frame.get());
    }
    void AddRemovePending(UID thread, bool add) override {
        // pending_ works as a set: adding a UID twice keeps one entry, so a single removal clears
        // it. Removing an absent UID does nothing. The marks live in memory and are not saved with
        // the document.
        auto at = std::find(pending_.begin(), pending_.end(), thread);
        if (add && at == pending_.end()) pending_.push_back(thread);
        if (!add && at != pending_.end()) pending_.erase(at);
    }
    bool IsPending(UID thread) const override {
        return std::find(pending_.begin(), pending_.end(), thread) != pending_.end();
    }
    void CollectThreadsOnPage(std::vector<UID>* result, const UIDRef& page) const override {
        if (result == nullptr) return;
        IDataBase* db = page.GetDataBase();
        // The database is the one of the page passed in, not the manager's own as in the other
        // page queries.
        const UIDList items = ItemsOnPage(db, page.GetUID());
        for (std::size_t i = items.size(); i-- > 0;)
            VisitTextItems(db, items[i], [&](UID item) {
                const UID thread = GetThreadOfItem(UIDRef(db, item));
                // The result is not cleared first. Threads are added to what the caller has there,
                // and one already present is not added again, so calls for several pages can build
                // one list without repeats.
                if (thread != kInvalidUID && std::find(result->begin(), result->end(), thread) == result->end())
                    result->push_back(thread);
                // False keeps the walk going, since all items are wanted.
                return false;
            });
    }

private:
    IDataBase* DB() const { return ::GetDataBase(this); }
    // An item (no group) counts for a thread when it is in one, and in that one when given.
    bool Counts(UID item, UID thread) const {
        const UID its = GetThreadOfItem(UIDRef(DB(), item));
        // An item whose story has no valid thread does not count even when the caller accepts any
        // thread.
        return its != kInvalidUID && (thread == kInvalidUID || its == thread);
    }
    void CollectCounting(UID item, UID thread, std::vector<UID>* out) const {
        VisitTextItems(DB(), item, [&](UID inner) {
            if (Counts(inner, thread)) out->push_back(inner);
            return false;
        });
    }

    std::vector<UID> pending_;
};

// Works in two passes. The first gathers the matching items in page order. The second keeps that
// order between stories but brings a story's frames together at its first item, sorted by their
// place in the story. For page order A2, B0, A0, A1 (story and frame index) the result is A0, A1,
// A2, B0.
void TextThreadManager::CollectThreadFramesOnPage(UID page, UIDList* result, UID thread) const {
    if (result == nullptr) return;
    result->clear();
    IDataBase* db = DB();
    std::vector<UID> collected;
    for (UID item : ItemsOnPage(db, page)) CollectCounting(item, thread, &collected);

    InterfacePtr<IPageItemUtils> itemUtils(UtilsBoss::QueryUtils<IPageItemUtils>());
    // A story's place of a frame: its index in the frame list.
    auto order = [db](UID item) {
        const UID frame = TextFrameOfItem(db, item);
        InterfacePtr<ITextFrameList> list(db, FrameListOfTextFrame(db, frame));
        return list ? list->GetFrameIndex(frame) : -1;
    };
    std::vector<UID> placed;
    for (std::size_t i = 0; i < collected.size(); ++i) {
        const UID item = collected[i];
        // An item that was pulled forward with its story is already placed and must not be listed
        // a second time.
        if (std::find(placed.begin(), placed.end(), item) != placed.end()) continue;
        placed.push_back(item);
        // An inline item is placed where it stands and does not pull the other frames of its story
        // to it.
        if (itemUtils && itemUtils->IsInline(UIDRef(db, item)) != 0) continue;
        const UID list = GetFrameListOfItem(UIDRef(db, item));
        // Looks only behind i, since each earlier item was placed in its own turn of the outer
        // loop.
        for (std::size_t j = i + 1; j < collected.size(); ++j) {
            const UID later = collected[j];
            if (std::find(placed.begin(), placed.end(), later) != placed.end()) continue;
            if (GetFrameListOfItem(UIDRef(db, later)) != list) continue;
            // In front of the first placed item of the story whose place is greater; else
            // behind the story's last placed item.
            const int32_t mine = order(later);
            auto at = placed.end(), last = placed.end();
            // With A2 placed, A0 finds 2 > 0 and goes in front of it. A1 then passes A0, stops at
            // A2 and lands between them.
            for (auto p = placed.begin(); p != placed.end(); ++p) {
                if (GetFrameListOfItem(UIDRef(db, *p)) != list) continue;
                last = p;
                if (at == placed.end() && order(*p) > mine) at = p;
            }
            // last is always set here, because the item of the outer loop belongs to the same
            // story and is already placed; last + 1 therefore stays within the vector's bounds.
            // The insertion invalidates at and last, which are found afresh for the next item.
            placed.insert(at != placed.end() ? at : last + 1, later);
        }
    }
    *result = UIDList(db);
    for (UID item : placed) result->push_back(item);
}

UID TextThreadManager::GetOrCreateDefaultThread() {
    InterfacePtr<ITextThreadList> threads(QueryThreadList(DB()));
    if (!threads) return kInvalidUID;
    // A default whose object is gone (a replaced or deleted one) names no thread: make anew.
    const UID current = threads->GetDefault();
    if (current != kInvalidUID) {
        // Asking for the thread data tests that the object still exists, as the slot may hold the
        // UID of a deleted thread.
        InterfacePtr<ITextThreadData> alive(DB(), current);
        if (alive) return current;
    }
    // The manager sits on the document's root object, where QueryThreadManager fetches it, so the
    // document is found on the same boss.
    InterfacePtr<IDocument> document(this, IDocument::kIID);
    if (!document) return kInvalidUID;
    UIDRef made;
    // The last argument asks for a default thread, so that the next call finds it in the slot
    // instead of making another.
    if (TextThreadUtils::NewTextThread(&made, PMString("A672sDT"), document->GetDocWorkSpace(), true) != kSuccess)
        return kInvalidUID;
    return made.GetUID();
}

// The one place that decides which thread a story has; the manager's queries for frame lists, text
// frames and items all come through here. Callers should use it rather than the stored UID, which
// may be out of date.
UID ThreadOfFrameList(IDataBase* db, UID frameList) {
    if (db == nullptr || frameList == kInvalidUID) return kInvalidUID;
    InterfacePtr<IUIDData> stored(db, frameList, kThreadUIDIID);
    const UID thread = stored ? stored->GetUID() : kInvalidUID;
    // A UID that names no thread (a deleted one, or one a paste carried along) is no thread.
    if (thread == kInvalidUID || db->GetClass(thread) != kTextThreadBoss) return kInvalidUID;
    return thread;
}

// A missing database, story or flag reads as "no orphan".
bool OrphanFlagOf(IDataBase* db, UID frameList) {
    if (db == nullptr || frameList == kInvalidUID) return false;
    InterfacePtr<IBoolData> flag(db, frameList, kThreadOrphanIID);
    return flag && flag->GetBool();
}

// The caller owns the reference that comes with the result. A database whose root object has no
// thread manager gives null.
ITextThreadManager* QueryThreadManager(IDataBase* db) {
    if (db == nullptr) return nullptr;
    return static_cast<ITextThreadManager*>(db->Instantiate(db->GetRootUID(), ITextThreadManager::kIID));
}

ITextThreadList* QueryThreadList(IDataBase* db) {
    if (db == nullptr) return nullptr;
    InterfacePtr<IDocument> document(db, db->GetRootUID());
    if (!document) return nullptr;
    // The list lives on the document workspace, not on the root object that carries the manager.
    // The caller owns the reference here too.
    return static_cast<ITextThreadList*>(
        db->Instantiate(document->GetDocWorkSpace().GetUID(), ITextThreadList::kIID));
}

UIDList ItemsOnPage(IDataBase* db, UID page) {
    UIDList items(db);
    InterfacePtr<IHierarchy> pageHierarchy(db, page);
    if (!pageHierarchy) return items;
    // A page does not list its items itself: the way goes from the page to its spread, then to the
    // page's index there, by which the spread is asked. If a link is missing or the page is not
    // found, the list stays empty but keeps its database.
    InterfacePtr<ISpreadPageList> spread(db, pageHierarchy->GetSpreadUID());
    if (!spread) return items;
    for (int32_t i = 0; i < spread->GetNumPages(); ++i)
        if (spread->GetNthPageUID(i) == page) {
            spread->GetItemsOnPage(i, &items, false, false, true);
            break;
        }
    return items;
}

bool IsGroupItem(IDataBase* db, UID item) {
    InterfacePtr<IHierarchy> hierarchy(db, item);
    InterfacePtr<IPageItemUtils> utils(UtilsBoss::QueryUtils<IPageItemUtils>());
    return hierarchy && utils && utils->IsGroupWithChild(hierarchy.get());
}

std::vector<UID> ChildrenLastFirst(IDataBase* db, UID group) {
    std::vector<UID> children;
    InterfacePtr<IHierarchy> hierarchy(db, group);
    if (!hierarchy) return children;
    // The test reads i and then lowers it, so three children are visited as 2, 1, 0 and a group
    // without children gives an empty vector.
    for (int32_t i = hierarchy->GetChildCount(); i-- > 0;) children.push_back(hierarchy->GetChildUID(i));
    return children;
}

// Resolves an item to its text frame in up to three ways: the item is a text frame itself, its
// frame data names the content, or it refers to another item.
UID TextFrameOfItem(IDataBase* db, UID item) {
    if (db == nullptr || item == kInvalidUID) return kInvalidUID;
    InterfacePtr<ITextFrameColumn> own(db, item);
    if (own) return item;
    UID content;
    InterfacePtr<IFrameData> frame(db, item);
    if (frame) content = frame->GetTextContentUID();
    // The reference is tried when the frame data names no content at all. Content that is named
    // but is no text does not lead here; it fails the test below.
    if (content == kInvalidUID) {
        InterfacePtr<IReferencedItem> referenced(db, item);
        if (referenced) content = referenced->GetReferencedUID();
    }
    // What was found may be something other than text, so it must offer ITextFrameColumn before
    // its UID is returned.
    InterfacePtr<ITextFrameColumn> text(db, content);
    return text ? content : kInvalidUID;
}

// The classes whose data is saved with the document use the persistent form of the macro.
// TextThreadData and TextThreadManager have no ReadWrite and take the plain one.
REGISTER_IMPLEMENTATION(TextThreadData, kTextThreadDataImpl)
REGISTER_PERSIST_IMPLEMENTATION(PersistTextThreadData, kPersistTextThreadDataImpl)
REGISTER_PERSIST_IMPLEMENTATION(PersistTextThreadList, kPersistTextThreadListImpl)
REGISTER_PERSIST_IMPLEMENTATION(PersistUIDRefData, kPersistUIDRefDataImpl)
REGISTER_PERSIST_IMPLEMENTATION(PersistBoolData, kPersistBoolDataImpl)
REGISTER_IMPLEMENTATION(TextThreadManager, kTextThreadManagerImpl)
