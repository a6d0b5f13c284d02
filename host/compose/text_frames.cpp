// Text frames: column items and the story's frame list, insets, parcel handles, the frame
// utility and the link and inset commands, and the hooks through which the text model reaches
// composition. The composer is column_composer.cpp and story_composition.cpp; the idle pump
// idle_pump.cpp.
#include "host/compose/text_frames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "host/compose/frame_link_message.h"
#include "host/compose/story_composition.h"
#include "host/compose/text_frame_options.h"
#include "host/compose/text_frames_internal.h"
#include "host/compose/text_lines.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/frame_commands.h"
#include "host/layout/hierarchy.h"
#include "host/layout/deleting_items_hook.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/text/composer_hooks.h"
#include "host/text/story_parts.h"
#include "host/text/story_text_move.h"
#include "host/text/text_records.h"

using namespace story_parts;
using layout_records::IsA;
using layout_records::IsChangeableItem;
using text_composer::Composed;
using text_composer::CompositionOf;
using text_composer::IStoryComposition;

// A side passes when it is finite and not negative. The isfinite test is needed beside the sign
// test because NaN < 0 is false, so a NaN side would otherwise be accepted, as would infinity.
// Insets of 0, 12, 0 and 5 pass; 0, 12, 0 and -1 fail on the last side.
bool TextInsets::Valid() const {
    for (double v : {left, top, right, bottom})
        if (!std::isfinite(v) || v < 0) return false;
    return true;
}

namespace {

// The column item of a frame or of a column item itself; kInvalidUID for anything else.
UID ColumnItemOf(IDataBase* db, UID uid) {
    if (db == nullptr || !db->IsValidUID(uid)) return kInvalidUID;
    // A column item answers for itself before the frame lookup, so callers can pass a frame or its
    // column item and get the same UID.
    if (IsA(db, uid, kMultiColumnItemBoss)) return uid;
    InterfacePtr<IFrameData> frame(db, uid);
    return frame ? frame->GetTextContentUID() : kInvalidUID;
}

// Holds no state of its own: each answer is worked out from the reference or interface passed in.
class TextFrameUtils final : public CPMUnknown<ITextFrameUtils> {
public:
    explicit TextFrameUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    ICommand* CreateMoveStoryTextCmd(const UIDRef& source, const UIDRef& target, const RangeData& range,
                                     int32_t) const override {
        // The range end is exclusive and the command takes a length, so a range from 5 to 12 moves
        // 7 characters. The last argument is ignored.
        return TextStories::NewMoveStoryTextCmd(source, target, range.start, range.end - range.start);
    }
    // Either form of item is first brought to the column item, then the search climbs to the frame
    // that holds it, whose hierarchy gives the page. An item without text, a missing parent frame
    // or missing layout utilities give kInvalidUID.
    UID GetPageOfTextFrame(const UIDRef& frame) const override {
        IDataBase* db = frame.GetDataBase();
        const UID item = ColumnItemOf(db, frame.GetUID());
        if (item == kInvalidUID) return kInvalidUID;
        InterfacePtr<IHierarchy> owner(db, layout_records::ParentFrameOf(db, item));
        InterfacePtr<ILayoutUtils> layout(static_cast<ILayoutUtils*>(UtilsBoss::QueryUtils(ILayoutUtils::kIID)));
        return owner && layout ? layout->GetOwnerPageUID(owner, 0) : kInvalidUID;
    }
    ITextFrameColumn* QueryTextFrameOfFrame(const IFrameData* frame) const override {
        if (frame == nullptr) return nullptr;
        InterfacePtr<ITextFrameColumn> column(::GetDataBase(frame), frame->GetTextContentUID());
        // forget passes the reference on to the caller, who must release it; without it the
        // pointer's destructor would drop it on return.
        return column.forget();
    }
    UID GetOwningFrame(const ITextFrameColumn* column) const override {
        return column != nullptr ? layout_records::ParentFrameOf(::GetDataBase(column), ::GetUID(column)) : kInvalidUID;
    }
};

// The column items of one story in reading order, saved with the story. Each column item also
// stores its story's UID, and the two sides must agree: code that puts an item in this list must
// also call SetStoryUID on that item.
class PersistTextFrameList final : public CPMUnknown<ITextFrameList> {
public:
    explicit PersistTextFrameList(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetFrameCount() const override { return static_cast<int32_t>(frames_.size()); }
    ITextFrameEntry* QueryNthFrame(int32_t n) const override {
        // The range check lies in GetNthFrameUID, so an index of -1 or one equal to the count
        // returns null here.
        const UID uid = GetNthFrameUID(n);
        if (uid == kInvalidUID) return nullptr;
        InterfacePtr<ITextFrameEntry> entry(::GetDataBase(this), uid);
        return entry.forget();
    }
    ITextModel* QueryTextModel(int32_t, int32_t, int32_t) const override {
        // The three arguments are ignored: the text model is another interface of the story object
        // that carries this list.
        return static_cast<ITextModel*>(QueryInterface(ITextModel::kIID));
    }
    // Returns -1 when the story has no composition, and also when it has no frames, whatever its
    // composition says.
    int32_t GetFirstDamagedParcel() const override {
        IStoryComposition* composition = CompositionOf(::GetDataBase(this), ::GetUID(this));
        return composition != nullptr && !frames_.empty() ? composition->FirstDamagedParcel() : -1;
    }
    // Out of range answers kInvalidUID instead of failing. The column's Neighbour relies on this
    // when it steps before the first frame or past the last.
    UID GetNthFrameUID(int32_t n) const override {
        return n >= 0 && n < GetFrameCount() ? frames_[static_cast<std::size_t>(n)] : kInvalidUID;
    }
    int32_t GetFrameIndex(UID item) const override {
        auto it = std::find(frames_.begin(), frames_.end(), item);
        return it == frames_.end() ? -1 : static_cast<int32_t>(it - frames_.begin());
    }
    std::vector<UID> GetFrames() const override { return frames_; }
    // Replaces the whole list and leaves the items' own story UIDs alone. PreDirty comes first, so
    // the object is marked while it still holds the old list.
    void SetFrames(const std::vector<UID>& items) override {
        PreDirty();
        frames_ = items;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        text_records::XferUIDs(stream, frames_);
        // After a failed read the list may be partly filled, so it is emptied rather than kept.
        if (stream->IsReading() && !text_records::Good(stream)) frames_.clear();
    }

private:
    std::vector<UID> frames_;
};

// Saves just the UID of its story. Text start and span come from the story's composition,
// neighbours from the story's frame list, and the option getters from ITextColumnOptions on the
// same object, so none of these can go stale here.
class PersistTextFrameColumn final : public CPMUnknown<ITextFrameColumn> {
public:
    explicit PersistTextFrameColumn(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Asking for the extent can make the story compose first. The result is 0 for a frame at the
    // start of the story and also for one that has no parcel.
    TextIndex TextStart() const override {
        TextIndex start = 0;
        int32_t span = 0;
        Extent(&start, &span);
        return start;
    }
    int32_t TextSpan() const override {
        TextIndex start = 0;
        int32_t span = 0;
        Extent(&start, &span);
        return span;
    }
    UID GetTextModelUID() const override { return story_; }
    ITextFrameList* QueryFrameList() const override {
        if (story_ == kInvalidUID) return nullptr;
        InterfacePtr<ITextFrameList> list(::GetDataBase(this), story_);
        return list.forget();
    }
    int32_t GetFirstBaselineKind() const override { return Options().firstBaselineKind; }
    double GetFirstBaselineMinimum() const override { return Options().firstBaselineMinimum; }
    int32_t GetVerticalJustification() const override { return Options().verticalJustification; }
    double GetVerticalJustificationLimit() const override { return Options().verticalJustificationLimit; }
    int32_t GetFrameSetting24() const override { return Options().frameSetting24; }
    UID GetPreviousFrameUID() const override { return Neighbour(-1); }
    UID GetNextFrameUID() const override { return Neighbour(1); }
    // Composing is what is asked; the composition stays with the story.
    void Recompose() override {
        // Works out the zero-based index of this frame's last column, counted over the whole
        // story, then composes up to it.
        IDataBase* db = ::GetDataBase(this);
        InterfacePtr<ITextFrameList> list(QueryFrameList());
        IStoryComposition* composition = CompositionOf(db, story_);
        if (!list || composition == nullptr) return;
        // Through this frame's last column.
        int32_t last = -1;
        // The count starts at -1, so adding column counts gives an index. With frames of 2 and 3
        // columns, asking the second gives -1 + 2 + 3 = 4, the fifth column of the story.
        for (UID item : list->GetFrames()) {
            InterfacePtr<ITextColumns> columns(db, item);
            // A frame without the columns interface, or with a count below 1, still takes up one
            // column.
            last += columns ? std::max(1, columns->GetColumnCount()) : 1;
            if (item == ::GetUID(this)) break;
        }
        // The largest text index takes the text limit out of play, leaving the column index as the
        // bound.
        composition->ComposeUntil(std::numeric_limits<TextIndex>::max(), last);
    }
    UID GetStoryUID() const override { return story_; }
    // Changes this side of the link alone; the caller must also update the story's frame list.
    void SetStoryUID(UID story) override {
        PreDirty();
        story_ = story;
    }
    // Overset is reported at the end of the chain: a frame with a next frame answers false even if
    // text is left over. If composing ends at 40 in a thread of 50 characters, the last frame
    // answers true and the ones before it false.
    bool IsOverset() const override {
        IStoryComposition* composition = Composed(::GetDataBase(this), story_);
        InterfacePtr<ITextModel> model(::GetDataBase(this), story_);
        return composition != nullptr && model && Neighbour(1) == kInvalidUID &&
               composition->End() < model->GetNthThreadLength(0);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        stream->XferReference(story_);
        // A column item that failed to read is left without a story, so its queries fall back to
        // empty answers.
        if (stream->IsReading() && !text_records::Good(stream)) story_ = kInvalidUID;
    }

private:
    // Returns a copy, or the default options when the object has no ITextColumnOptions.
    TextColumnOptions Options() const {
        InterfacePtr<ITextColumnOptions> options(this, ITextColumnOptions::kIID);
        return options ? options->GetOptions() : TextColumnOptions{};
    }
    // The step is -1 or 1. The test for a negative index matters: an item missing from the list
    // has index -1, and adding 1 would wrongly return the story's first frame as its next.
    UID Neighbour(int32_t step) const {
        InterfacePtr<ITextFrameList> list(QueryFrameList());
        if (!list) return kInvalidUID;
        const int32_t at = list->GetFrameIndex(::GetUID(this));
        return at < 0 ? kInvalidUID : list->GetNthFrameUID(at + step);
    }
    // Adds up the frame's parcels and takes the start from the first one met, which relies on
    // parcels coming in text order. Parcels starting at 10 with span 30 and at 40 with span 25
    // give start 10 and span 55. With no composition or no matching parcel the outputs stay
    // untouched, so callers set them to 0 beforehand.
    void Extent(TextIndex* start, int32_t* span) const {
        IStoryComposition* composition = Composed(::GetDataBase(this), story_);
        if (composition == nullptr) return;
        bool first = true;
        for (const ComposedParcel& parcel : composition->Parcels()) {
            if (parcel.frame != ::GetUID(this)) continue;
            if (first) *start = parcel.start;
            first = false;
            *span += parcel.span;
        }
    }

    UID story_;
};

// A thin view of the column item, placed on the same object so that the frame list's QueryNthFrame
// can hand it out. Start and span pass through to ITextFrameColumn.
class TextFrameEntry final : public CPMUnknown<ITextFrameEntry> {
public:
    explicit TextFrameEntry(IPMUnknown* boss) : CPMUnknown(boss) {}
    ITextFrameColumn* QueryFrame() const override {
        return static_cast<ITextFrameColumn*>(QueryInterface(ITextFrameColumn::kIID));
    }
    TextIndex GetStart() const override {
        InterfacePtr<ITextFrameColumn> frame(QueryFrame());
        return frame ? frame->TextStart() : 0;
    }
    int32_t GetSpan() const override {
        InterfacePtr<ITextFrameColumn> frame(QueryFrame());
        return frame ? frame->TextSpan() : 0;
    }
};

// The saved insets of a frame. They stay valid because both ways in, SetInsets and ReadWrite,
// check them.
class PersistTextInset final : public CPMUnknown<ITextInset> {
public:
    explicit PersistTextInset(IPMUnknown* boss) : CPMUnknown(boss) {}
    TextInsets GetInsets() const override { return insets_; }
    void SetInsets(const TextInsets& insets) override {
        // Invalid insets are dropped without an error, so a caller that must report them checks
        // first, as SetTextInsetCmd does. Equal insets return before PreDirty, so setting the same
        // value does not mark the object as changed.
        if (!insets.Valid() || insets == insets_) return;
        PreDirty();
        insets_ = insets;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        // The order left, top, right, bottom is the stored format; changing it would swap sides in
        // documents already saved.
        for (double* v : {&insets_.left, &insets_.top, &insets_.right, &insets_.bottom}) stream->XferRealNumber(*v);
        if (stream->IsReading() && (!text_records::Good(stream) || !insets_.Valid())) insets_ = TextInsets{};
    }

private:
    TextInsets insets_;
};

// The inset command's own data (not persistent).
class TextInsetData final : public CPMUnknown<ITextInset> {
public:
    explicit TextInsetData(IPMUnknown* boss) : CPMUnknown(boss) {}
    TextInsets GetInsets() const override { return insets_; }
    // Stores any value unchecked; the command tests it in Do, where it can raise an error.
    void SetInsets(const TextInsets& insets) override { insets_ = insets; }

private:
    TextInsets insets_;
};

// A handle on one composed parcel, filled by MakeParcel. It holds a copy of the parcel, so it
// keeps its frame, column, start and span even if the story is composed again.
class TextParcel final : public CPMUnknown<ITextParcel> {
public:
    explicit TextParcel(IPMUnknown* boss) : CPMUnknown(boss) {}
    ITextModel* QueryTextModel() const override {
        // The story may have been deleted since the handle was made, so its UID is checked at each
        // call.
        if (db_ == nullptr || !db_->IsValidUID(story_)) return nullptr;
        InterfacePtr<ITextModel> model(db_, story_);
        return model.forget();
    }
    UID GetFrameUID() const override { return parcel_.frame; }
    int32_t GetColumn() const override { return parcel_.column; }
    TextIndex GetStart() const override { return parcel_.start; }
    int32_t GetSpan() const override { return parcel_.span; }
    void Set(IDataBase* db, UID story, const ComposedParcel& parcel) {
        db_ = db;
        story_ = story;
        parcel_ = parcel;
        // The handle has no method that answers from the lines, so the copy drops them rather than
        // hold them for its lifetime.
        parcel_.lines.clear();
    }

private:
    IDataBase* db_ = nullptr;
    UID story_;
    ComposedParcel parcel_;
};

// Links frame B (the second item) and the frames after it in its story behind frame A (the
// first): they join A's story right after A, the text they showed follows A's text, and B's
// story, left without frames, is deleted. Both must be text frames of two stories.
class LinkTextFramesCmd final : public Command {
public:
    explicit LinkTextFramesCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // Runs in a fixed order: check both frames, announce the link, measure and read the text,
    // relink the frames, move the text, then delete B's story if no frame is left. Measuring must
    // come before relinking, because a frame's start and span come from the composition of the
    // story it belongs to.
    void Do() override {
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        if (items->size() != 2) return Fail();
        const UID a = ColumnItemOf(db, (*items)[0]), b = ColumnItemOf(db, (*items)[1]);
        InterfacePtr<ITextFrameColumn> frameA(db, a), frameB(db, b);
        if (!frameA || !frameB || a == b) return Fail();
        const UID storyA = frameA->GetStoryUID(), storyB = frameB->GetStoryUID();
        InterfacePtr<ITextFrameList> listA(db, storyA), listB(db, storyB);
        // Two frames already in one story are refused: moving the text would then delete from and
        // insert into the same story.
        if (!listA || !listB || storyA == storyB) return Fail();
        const int32_t at = listA->GetFrameIndex(a), from = listB->GetFrameIndex(b);
        // Each frame must be in the list of the story it names, since both indexes are used below
        // to cut and insert.
        if (at < 0 || from < 0) return Fail();
        // Those who keep data on stories hear of the link while the pair is still the item
        // list and both stories are whole.
        InterfacePtr<ISubject> document(db, db->GetRootUID());
        if (document) document->Change(kTextFramesLinkMessage, kIID_ITEXTFRAMELIST, static_cast<ICommand*>(this));
        // A listener can stop the link by setting the global error. Neither list nor text has
        // changed at this point, so returning leaves both stories as they were.
        if (ErrorUtils::PMGetGlobalErrorCode() != kSuccess) return;
        // Where the moved text goes and what moves, as composed before the link.
        const TextIndex into = frameA->TextStart() + frameA->TextSpan();
        InterfacePtr<ITextModel> modelA(db, storyA), modelB(db, storyB);
        // When B heads its story the whole text moves, so its start need not be asked. Otherwise
        // the text from B's start on moves, capped so that the start never passes moveEnd.
        const TextIndex moveFrom = from == 0 ? 0 : std::min(frameB->TextStart(), modelB->GetNthThreadLength(0) - 1);
        // The thread's last character is left out of the move. If B is the first frame of a thread
        // of 31 characters, the range is 0 to 30 and 30 characters move.
        const TextIndex moveEnd = modelB->GetNthThreadLength(0) - 1;
        InterfacePtr<ITextStrand> textB(static_cast<ITextStrand*>(modelB->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
        const std::u16string moved = textB ? textB->ReadText(moveFrom, moveEnd - moveFrom) : std::u16string();
        // The insertion goes no later than just before the last character of A's thread: if A
        // shows all 21 characters, the text goes in at 20, not 21.
        const TextIndex intoA = std::min(into, modelA->GetNthThreadLength(0) - 1);

        std::vector<UID> framesA = listA->GetFrames(), framesB = listB->GetFrames();
        // The moving items are copied before framesB is cut. With B's story holding p, q, r and B
        // being q, moving is q, r and framesB keeps p. If A's story holds a, c and A is a, it
        // becomes a, q, r, c.
        const std::vector<UID> moving(framesB.begin() + from, framesB.end());
        framesB.resize(static_cast<std::size_t>(from));
        framesA.insert(framesA.begin() + at + 1, moving.begin(), moving.end());
        listA->SetFrames(framesA);
        listB->SetFrames(framesB);
        // The lists are already changed; now each moved item is pointed at A's story, so that its
        // neighbours and extent are looked up there.
        for (UID item : moving) {
            InterfacePtr<ITextFrameColumn> frame(db, item);
            frame->SetStoryUID(storyA);
        }
        if (!moved.empty()) {
            // The text was read into moved beforehand, so it can be deleted from B's story first.
            // If the deletion fails, the insertion is not tried.
            if (TextStories::Delete(db, storyB, moveFrom, moveEnd - moveFrom) != kSuccess ||
                TextStories::Insert(db, storyA, intoA, moved) != kSuccess)
                return Fail();
        }
        // Reached after the text has moved out. If B was not the first frame, its story keeps the
        // earlier frames and their text and is not deleted.
        if (framesB.empty()) DeleteStory(db, storyB);
        // The list is cut down to A's column item because DoNotify takes the story from the first
        // item.
        SetItemList(UIDList(UIDRef(db, a)));
    }
    // The notice goes to the subject of the joined story, found through A's column item. An empty
    // list, or an item without a column, sends nothing.
    void DoNotify() override {
        const UIDList* items = GetItemList();
        if (items->empty()) return;
        InterfacePtr<ITextFrameColumn> frame(items->GetRef(0), ITextFrameColumn::kIID);
        InterfacePtr<ISubject> subject(items->GetDataBase(), frame ? frame->GetStoryUID() : kInvalidUID);
        if (subject) subject->ModelChange(GetClass(this), kIID_ITEXTFRAMELIST, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("Link Text Frames"); }

private:
    void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }
};

// Sets the insets (the command's ITextInset) of every frame of its list; not undoable.
class SetTextInsetCmd final : public Command {
public:
    explicit SetTextInsetCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    // Works in two passes: the first checks the insets and each item, the second changes them. One
    // locked or unsuitable item therefore makes the command fail before any frame has changed.
    void Do() override {
        InterfacePtr<ITextInset> data(this, ITextInset::kIID);
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        if (!data || !data->GetInsets().Valid() || items->empty()) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        for (UID uid : *items) {
            InterfacePtr<ITextInset> inset(db, uid);
            if (!inset || !IsChangeableItem(db, uid)) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
        }
        for (UID uid : *items) {
            InterfacePtr<ITextInset> inset(db, uid);
            // The insets were found valid above, so SetInsets does not drop them; frames that
            // already have them are not marked as changed.
            inset->SetInsets(data->GetInsets());
        }
    }
    PMString* CreateName() override { return new PMString("Set Text Insets"); }
};

// Composes the stories of its items (stories, text frames or their column items) through their
// last frames; changes nothing saved, so it is not undoable.
class RecomposeCmd final : public Command {
public:
    explicit RecomposeCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    void Do() override {
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        for (UID uid : *items) {
            UID story = uid;
            // Items that no longer exist are passed over without an error, so the rest of the list
            // is still composed.
            if (db == nullptr || !db->IsValidUID(uid)) continue;
            // A story is used as it is; any other item leads through its column item to the story
            // it belongs to.
            if (db->GetClass(uid) != kTextStoryBoss) {
                InterfacePtr<ITextFrameColumn> frame(db, ColumnItemOf(db, uid));
                story = frame ? frame->GetStoryUID() : kInvalidUID;
            }
            (void)Composed(db, story);
        }
    }
    PMString* CreateName() override { return new PMString("Recompose"); }
};

// What the text model asks of composition (composer_hooks.h).
void NoteStoryChange(const IPMUnknown* story, int32_t before) {
    // The hook passes the story as const, but noting a change alters its composition, so the const
    // is cast away here.
    InterfacePtr<IStoryComposition> composition(const_cast<IPMUnknown*>(story), IStoryComposition::kIID);
    if (composition) composition->NoteChange(before);
}

ITextFrameList* QueryStoryFrameList(const IPMUnknown* story) {
    return static_cast<ITextFrameList*>(story->QueryInterface(ITextFrameList::kIID));
}

// A story without a frame list counts as having no frames.
int32_t FrameCount(IDataBase* db, UID story) {
    InterfacePtr<ITextFrameList> frames(db, story);
    return frames ? frames->GetFrameCount() : 0;
}

IPMUnknown* QueryLine(IDataBase* db, UID story, TextIndex at) { return TextLines::QueryLineAt(db, story, at); }

// The inset command class carries TextInsetData under ITextInset, which is where its Do finds the
// values to set. Frames carry PersistTextInset under the same interface ID, so one interface
// serves both the command's data and the stored value.
const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kLinkTextFramesCmdBoss, kLinkTextFramesCmdImpl)},
    HostClassLink{COMMAND_CLASS(kRecomposeCmdBoss, kRecomposeCmdImpl)},
    HostClassLink{COMMAND_CLASS(kSetTextInsetCmdBoss, kSetTextInsetCmdImpl, {ITextInset::kIID, kTextInsetDataImpl})},
    HostClassLink{ClassDefinition{kTextParcelBoss, kInvalidClass, {{ITextParcel::kIID, kTextParcelImpl}},
                                  "kTextParcelBoss"}},
};

// The delete command's objects: each column item among them leaves its story's frame list (the
// story keeps its text; its other frames show it).
void ForgetDeletedColumns(IDataBase* db, const std::vector<UID>& doomed) {
    // The list is read afresh for each item, so when several columns of one story are deleted
    // together the removals add up: p, q, r without q and then r leaves p.
    for (UID uid : doomed) {
        InterfacePtr<ITextFrameColumn> column(db, uid);
        InterfacePtr<ITextFrameList> list(db, column ? column->GetStoryUID() : kInvalidUID);
        // Items that are no columns have no list here and are skipped, as are columns already gone
        // from theirs; a list that needs no change is not marked as changed.
        if (!list || list->GetFrameIndex(uid) < 0) continue;
        std::vector<UID> frames = list->GetFrames();
        frames.erase(std::remove(frames.begin(), frames.end(), uid), frames.end());
        list->SetFrames(frames);
    }
}

// Gives a column item a new story of its own. The story is made only once the item is known to be
// a column item, so a wrong item leaves no stray story behind.
bool AttachStory(IDataBase* db, UID item) {
    InterfacePtr<ITextFrameColumn> frame(db, item);
    const UID story = frame ? TextStories::NewStory(db) : kInvalidUID;
    InterfacePtr<ITextFrameList> list(db, story);
    if (!list) return false;
    // Both sides of the link are set together: the story's list names the item, and the item names
    // the story.
    list->SetFrames({item});
    frame->SetStoryUID(story);
    return true;
}

// The constructor does the work: it adds this code's interfaces to existing classes and installs
// the hooks through which the layout and text code call in.
struct FrameRegistrations {
    FrameRegistrations() {
        HostAddInDefinitions().push_back(AddInDefinition{kTextStoryBoss,
                                                         {{ITextFrameList::kIID, kPersistTextFrameListImpl},
                                                          {IStoryComposition::kIID, kStoryCompositionImpl},
                                                          {ITextComposer::kIID, kTextComposerImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kMultiColumnItemBoss,
                                                         {{ITextFrameColumn::kIID, kPersistTextFrameColumnImpl},
                                                          {ITextFrameEntry::kIID, kTextFrameEntryImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kSplineItemBoss, {{ITextInset::kIID, kPersistTextInsetImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kSessionBoss, {{IIdlePump::kIID, kIdlePumpImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{ITextFrameUtils::kIID, kTextFrameUtilsImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{IOversetStoryData::kIID, kOversetStoryDataImpl}}});
        // New text frames get their story through this hook, and the next one takes deleted column
        // items out of their story's list.
        SetNewTextFrameHook(&AttachStory);
        SetDeletingItemsHook(&ForgetDeletedColumns);
        ComposerHooks::Set(ComposerHooks::Hooks{
            .noteChange = &NoteStoryChange,
            .damage = &TextFrames::Damage,
            .queryFrameList = &QueryStoryFrameList,
            .frameCount = &FrameCount,
            .makeParcel = &text_frames_internal::MakeParcel,
            .makeTextLocator = &text_frames_internal::MakeTextLocator,
            .queryLine = &QueryLine,
        });
    }
};
// Constructing this global runs the registrations during static initialisation.
const FrameRegistrations gRegistrations;

}  // namespace

namespace text_frames_internal {

// Finds the parcel at the text index and wraps a copy of it in a new handle, whose reference
// passes to the caller. Returns null when no parcel is found there.
ITextParcel* MakeParcel(IDataBase* db, UID story, TextIndex at) {
    ComposedParcel parcel;
    if (!TextFrames::FindParcel(db, story, at, &parcel)) return nullptr;
    InterfacePtr<ITextParcel> handle(static_cast<ITextParcel*>(CreateObject(kTextParcelBoss, ITextParcel::kIID)));
    // Set belongs to TextParcel and not to ITextParcel, so the concrete type is needed. A
    // dynamic_cast of null gives null, so the one test below also covers a failed creation.
    auto* impl = dynamic_cast<TextParcel*>(handle.get());
    if (impl == nullptr) return nullptr;
    impl->Set(db, story, parcel);
    return handle.forget();
}

}  // namespace text_frames_internal

namespace TextFrames {

// Opens AttachStory to other code; the new text frame hook uses the same function, so both ways
// give the same links.
bool AttachNewStory(IDataBase* db, UID columnItem) { return AttachStory(db, columnItem); }

}  // namespace TextFrames

// The three classes with a ReadWrite method use the persistent macro; the others save nothing and
// use the plain one.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextFrameList, kPersistTextFrameListImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextFrameColumn, kPersistTextFrameColumnImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextInset, kPersistTextInsetImpl)
REGISTER_HOST_IMPLEMENTATION(TextFrameEntry, kTextFrameEntryImpl)
REGISTER_HOST_IMPLEMENTATION(TextInsetData, kTextInsetDataImpl)
REGISTER_HOST_IMPLEMENTATION(TextParcel, kTextParcelImpl)
REGISTER_HOST_IMPLEMENTATION(TextFrameUtils, kTextFrameUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(LinkTextFramesCmd, kLinkTextFramesCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetTextInsetCmd, kSetTextInsetCmdImpl)
REGISTER_HOST_IMPLEMENTATION(RecomposeCmd, kRecomposeCmdImpl)
