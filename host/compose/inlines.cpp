// Inline objects: their anchor, hierarchy, settings and place, the anchoring and settings
// commands, and what an inline takes along when its U+FFFC goes.
#include "host/compose/inlines.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "host/compose/inlines_internal.h"
#include "host/compose/line_breaks.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/hierarchy.h"
#include "host/layout/item_geometry.h"
#include "host/layout/layout_commands.h"
#include "host/layout/layout_records.h"
#include "host/layout/page_item_data.h"
#include "host/layout/transform_utils.h"
#include "host/text/text_attributes.h"

using layout_records::InnerBoundsOf;
using layout_records::IsA;
using layout_records::IsPageItem;
using layout_records::ParentFrameOf;

// Ties a page item to one U+FFFC of a story through an inline object, which holds the item as its
// child and is owned by the text at that index. Anchor checks the request, creates the inline,
// stores its story and settings, attaches the item, enters the inline in the text and damages the
// composition there. Where the inline shows is not stored: hierarchy, transform and geometry each
// ask PlacementOf, which works it out from the composed lines, so their answers change as the text
// is composed again. Deleting a held item goes the other way, through its character in the text,
// and DeleteHeldItems clears up below the inline.
bool AnchoredObjectSettings::Valid() const {
    return std::isfinite(offset1) && std::isfinite(offset2) && std::isfinite(offset3);
}

// Copies the fields whose bits are set and leaves the rest of the target as it was, so a mask of 0
// changes nothing. Nothing is validated here: an infinite offset1 in the source matters if its bit
// is set, and callers test Valid() on the result.
void ApplyAnchoredObjectMask(AnchoredObjectSettings& to, const AnchoredObjectSettings& from, int32_t mask) {
    if (mask & kAnchorPositionMask) to.position = from.position;
    if (mask & kAnchorCode2Mask) to.code2 = from.code2;
    if (mask & kAnchorCode3Mask) to.code3 = from.code3;
    if (mask & kAnchorCode4Mask) to.code4 = from.code4;
    if (mask & kAnchorCode5Mask) to.code5 = from.code5;
    if (mask & kAnchorCode6Mask) to.code6 = from.code6;
    if (mask & kAnchorCode7Mask) to.code7 = from.code7;
    if (mask & kAnchorOffset1Mask) to.offset1 = from.offset1;
    if (mask & kAnchorOffset2Mask) to.offset2 = from.offset2;
    if (mask & kAnchorOffset3Mask) to.offset3 = from.offset3;
    if (mask & kAnchorFlag1Mask) to.flag1 = from.flag1;
    if (mask & kAnchorFlag2Mask) to.flag2 = from.flag2;
    if (mask & kAnchorFlag3Mask) to.flag3 = from.flag3;
}

namespace {

// The settings of an inline (persistent) or of a command (its data).
template <bool kPersistent>
class AnchoredObjectData final : public CPMUnknown<IAnchoredObjectData> {
public:
    explicit AnchoredObjectData(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Each setter hands Change a function that alters one field of a copy, so the rules for
    // persistent and command data sit in one place.
    void SetPosition(int32_t code) override { Change([&](auto& s) { s.position = code; }); }
    int32_t GetPosition() const override { return settings_.position; }
    void SetFlag1(bool flag) override { Change([&](auto& s) { s.flag1 = flag; }); }
    bool GetFlag1() const override { return settings_.flag1; }
    void SetCode6(int32_t code) override { Change([&](auto& s) { s.code6 = code; }); }
    int32_t GetCode6() const override { return settings_.code6; }
    void SetCode2(int32_t code) override { Change([&](auto& s) { s.code2 = code; }); }
    int32_t GetCode2() const override { return settings_.code2; }
    void SetCode4(int32_t code) override { Change([&](auto& s) { s.code4 = code; }); }
    int32_t GetCode4() const override { return settings_.code4; }
    void SetCode7(int32_t code) override { Change([&](auto& s) { s.code7 = code; }); }
    int32_t GetCode7() const override { return settings_.code7; }
    // The second and third arguments are ignored; the first is what GetCode3 gives back.
    void SetCode3(int32_t code, int32_t, int32_t) override { Change([&](auto& s) { s.code3 = code; }); }
    int32_t GetCode3() const override { return settings_.code3; }
    void SetCode5(int32_t code) override { Change([&](auto& s) { s.code5 = code; }); }
    int32_t GetCode5() const override { return settings_.code5; }
    void SetOffset1(double offset) override { Change([&](auto& s) { s.offset1 = offset; }); }
    void SetOffset2(double offset) override { Change([&](auto& s) { s.offset2 = offset; }); }
    // Offsets 1 and 2 come back as x and y of one point. PlacementOf uses the y, that is offset2,
    // to raise the item above the line's bottom.
    PMPoint GetOffsets() const override { return PMPoint(settings_.offset1, settings_.offset2); }
    void SetOffset3(double offset) override { Change([&](auto& s) { s.offset3 = offset; }); }
    double GetOffset3() const override { return settings_.offset3; }
    void SetFlag2(bool flag) override { Change([&](auto& s) { s.flag2 = flag; }); }
    bool GetFlag2() const override { return settings_.flag2; }
    void SetFlag3(bool flag) override { Change([&](auto& s) { s.flag3 = flag; }); }
    bool GetFlag3() const override { return settings_.flag3; }

    AnchoredObjectSettings GetSettings() const override { return settings_; }
    void SetSettings(const AnchoredObjectSettings& settings) override {
        Change([&](auto& s) { s = settings; });
    }

    void ReadWrite(IPMStream* stream, ImplementationID) {
        inline_records::XferSettings(stream, settings_);
        // A failed read or an offset that is not finite drops the whole record back to the
        // defaults, so no half-read settings remain.
        if (stream->IsReading() && (!text_records::Good(stream) || !settings_.Valid())) settings_ = {};
    }

private:
    // An inline keeps finite offsets only; a command's data takes anything (its command
    // refuses what does not fit).
    template <class F>
    void Change(F change) {
        // The change is made on a copy, so a refused one leaves the current settings whole.
        AnchoredObjectSettings next = settings_;
        change(next);
        // For an inline, a change that alters nothing returns before PreDirty, so setting equal
        // values does not mark the object as changed.
        if (kPersistent && (!next.Valid() || next == settings_)) return;
        if (kPersistent) PreDirty();
        settings_ = next;
    }
    AnchoredObjectSettings settings_;
};
using PersistAnchoredObjectData = AnchoredObjectData<true>;
using AnchoredObjectCmdData = AnchoredObjectData<false>;

// Stores the story's UID and no index. The text's owned item strand holds the position, so edits
// that shift the character need no update here.
class PersistInlineAnchor final : public CPMUnknown<IInlineAnchor> {
public:
    explicit PersistInlineAnchor(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Searches the strand's owned items for this inline's own UID, so the cost grows with the
    // number of owned items in the story. The result is -1 when the story has no model or strand,
    // or when the inline has not been entered in the text yet, as midway through Anchor.
    TextIndex GetAnchorIndex() const override {
        InterfacePtr<ITextModel> model(QueryTextModel());
        InterfacePtr<IOwnedItemStrand> owned(
            model ? static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID))
                  : nullptr);
        if (!owned) return -1;
        const UID self = ::GetUID(this);
        for (const auto& [at, item] : owned->GetOwnedItems())
            if (item == self) return at;
        return -1;
    }
    UIDRef GetStoryRef() const override { return UIDRef(::GetDataBase(this), story_); }
    ITextModel* QueryTextModel() const override {
        IDataBase* db = ::GetDataBase(this);
        // The stored UID may name a story that is gone, so it is checked before it is used;
        // callers must expect null.
        if (db == nullptr || !db->IsValidUID(story_)) return nullptr;
        InterfacePtr<ITextModel> model(db, story_);
        // The reference passes to the caller, which has to release it; GetAnchorIndex does so by
        // wrapping the result in an InterfacePtr.
        return model.forget();
    }
    // An inline stands for one text unit, the U+FFFC that Anchor requires at its index.
    int32_t GetAnchorLength() const override { return 1; }
    UID GetStoryUID() const override { return story_; }
    void SetStoryUID(UID story) override {
        PreDirty();
        story_ = story;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        inline_records::XferStory(stream, story_);
        if (stream->IsReading() && !text_records::Good(stream)) story_ = kInvalidUID;
    }

private:
    UID story_;
};

// Where an inline shows: the frame whose column holds its anchor, the held item's box in
// pasteboard coordinates, and the inline's matrix into that frame.
struct Placement {
    // PlacementOf sets this together with the other three fields, after its last check. While it
    // is false they hold their defaults and mean nothing.
    bool placed = false;
    UID frame;
    PMRect box;
    PMMatrix toFrame;
};

// The held item's box in the inline's coordinates (its own matrix); empty without one.
PMRect HeldBox(IDataBase* db, UID held) {
    // The item's own matrix is applied to its inner bounds, so a scaled or turned item is measured
    // as it appears, and WidthAt gives the line that width.
    InterfacePtr<ITransform> transform(db, held);
    if (held == kInvalidUID || !transform) return PMRect();
    return transform->GetInnerToParentMatrix().TransformBounds(InnerBoundsOf(db, held));
}

// The width the units [from, to) of a story take on a line, as composition gives them.
double LineWidth(IDataBase* db, UID story, TextIndex from, TextIndex to) {
    // Follows the composer's measure of half the point size a unit: three plain units at 12 points
    // give 18. Spaces count too, since the anchor that follows them on the line keeps them from
    // hanging at its end.
    InterfacePtr<ITextModel> model(db, story);
    InterfacePtr<ITextStrand> text(model ? static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID))
                                         : nullptr);
    InterfacePtr<IParagraphAccess> access(db, story);
    if (!text || !access || to <= from) return 0;
    const std::u16string units = text->ReadText(from, to - from);
    double width = 0, size = 12;
    TextIndex sizeEnd = from;
    for (TextIndex at = from; at < from + static_cast<TextIndex>(units.size()); ++at) {
        const char16_t c = units[static_cast<std::size_t>(at - from)];
        // Another inline earlier on the line counts with its held item's width, whatever the point
        // size there.
        if (c == kTextChar_ObjectReplacementCharacter) {
            width += TextInlines::WidthAt(db, story, at);
            continue;
        }
        if (c == kTextChar_CR || c == u'\n' || text_composer::KindOf(c) == text_composer::UnitKind::kZeroWidth) continue;
        // The size is looked up once a run. If a run of 5 is reported at index 10, sizeEnd becomes
        // 15 and units 11 to 14 reuse the value. The minimum of 1 makes the value cover at least
        // the current unit when no run length comes back.
        if (at >= sizeEnd) {
            int32_t run = 0;
            InterfacePtr<ITextAttrRealNumber> value(static_cast<ITextAttrRealNumber*>(
                access->QueryAttributeRun(kTextAttrPointSizeBoss, ITextAttrRealNumber::kIID, at, to, &run)));
            size = value ? value->Get() : 12;
            sizeEnd = at + std::max(run, 1);
        }
        width += 0.5 * size;
    }
    return width;
}

// Goes from the anchor's index to its parcel, to the line in it and to a point on the pasteboard,
// then fits the held item's box to that point. It reads the composition as it stands and does not
// compose; each early return gives an unplaced result.
Placement PlacementOf(IDataBase* db, UID inlineUID) {
    Placement p;
    InterfacePtr<IInlineAnchor> anchor(db, inlineUID);
    if (!anchor) return p;
    const UID story = anchor->GetStoryUID();
    const TextIndex at = anchor->GetAnchorIndex();
    ComposedParcel parcel;
    // An anchor that is not in the text, lies at or past the composed end or falls in no parcel
    // has no place to show.
    if (at < 0 || at >= TextFrames::ComposedEnd(db, story) || !TextFrames::FindParcel(db, story, at, &parcel)) return p;
    // Lines are half-open ranges: one that starts at 10 with length 5 holds indexes 10 to 14, and
    // 15 belongs to the next.
    auto line = std::find_if(parcel.lines.begin(), parcel.lines.end(),
                             [at](const ComposedLine& l) { return at >= l.start && at < l.start + l.length; });
    InterfacePtr<ITextColumns> columns(db, parcel.frame);
    InterfacePtr<IGeometry> columnGeometry(db, parcel.frame);
    // The parcel names a column item, which gives the columns and the bounds; the insets and the
    // target coordinate system come from the frame above it.
    const UID frame = ParentFrameOf(db, parcel.frame);
    InterfacePtr<IGeometry> frameGeometry(db, frame);
    if (line == parcel.lines.end() || !columns || !columnGeometry || !frameGeometry) return p;
    InterfacePtr<ITextInset> inset(db, frame);
    const TextInsets in = inset ? inset->GetInsets() : TextInsets{};
    const PMRect bounds = InnerBoundsOf(db, parcel.frame);
    // The point where the item's lower left corner goes, in the column item's coordinates. With
    // left and top 0, insets of 4, column 1 of width 100, a gutter of 12 and 18 of text before the
    // anchor, x is 4 + 112 + 18 = 134. A line at top 14.4 with height 14.4 gives y = 4 + 28.8 =
    // 32.8.
    PMPoint base(bounds.left + in.left + parcel.column * (parcel.width + columns->GetGutter()) +
                     LineWidth(db, story, line->start, at),
                 bounds.top + in.top + line->top + line->height);
    TransformInnerPointToPasteboard(columnGeometry, &base);
    InterfacePtr<IHierarchy> hierarchy(db, inlineUID);
    const PMRect held = HeldBox(db, hierarchy ? hierarchy->GetChildUID(0) : kInvalidUID);
    InterfacePtr<IAnchoredObjectData> settings(db, inlineUID);
    const double raise = settings ? settings->GetOffsets().y : 0;
    // The shift that brings the held box's left to base.x and its bottom to the raised base. For a
    // box from (10, 5) to (60, 25), a base of (134, 32.8) and a raise of 3, dx is 124 and dy is
    // 4.8, so the box lands at (134, 9.8) to (184, 29.8).
    const double dx = base.x - held.left, dy = base.y - raise - held.bottom;
    PMMatrix toPasteboard = InnerToPasteboardMatrix(frameGeometry), fromPasteboard;
    // A frame matrix without an inverse, such as one scaled to zero, leaves the inline unplaced,
    // as nothing in the result has been filled in yet.
    if (!toPasteboard.Invert(&fromPasteboard)) return p;
    p.placed = true;
    p.frame = frame;
    p.box = PMRect(held.left + dx, held.top + dy, held.right + dx, held.bottom + dy);
    // The shift gives pasteboard coordinates and the inverse then takes them into the frame, so
    // the order matters. Followed by the frame's own matrix this is the plain shift again, which
    // keeps the item from turning or scaling with its frame.
    p.toFrame = PMMatrix::Translation(dx, dy) * fromPasteboard;
    return p;
}

// An inline's children (its held item) are kept; its parent is the frame its anchor shows in.
class PersistInlineHierarchy final : public CPMUnknown<IHierarchy> {
public:
    explicit PersistInlineHierarchy(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetChildUID(int32_t index) const override {
        return index >= 0 && index < GetChildCount() ? held_[static_cast<std::size_t>(index)] : kInvalidUID;
    }
    int32_t GetChildCount() const override { return static_cast<int32_t>(held_.size()); }
    // Worked out anew at each call, with a search of the owned items and a measure of the line, so
    // a caller that needs it repeatedly should keep the result. It is the default UID while the
    // inline is unplaced.
    UID GetParentUID() const override { return PlacementOf(::GetDataBase(this), ::GetUID(this)).frame; }
    UID GetAnchoredObjectUID() const override { return kInvalidUID; }
    void GetDescendents(UIDList* items, PMIID iid, int32_t options) const override {
        IDataBase* db = ::GetDataBase(this);
        ObjectModel* model = GetObjectModelInstance();
        if (items == nullptr || db == nullptr || model == nullptr) return;
        // If the inline's own class has the interface, the inline is added and the walk stops
        // there. Otherwise it goes on into the held items, which is how a search for frame columns
        // gets past an inline.
        if (model->ResolveInterface(db->GetClass(::GetUID(this)), iid)) {
            items->push_back(::GetUID(this));
            return;
        }
        for (UID held : held_) {
            InterfacePtr<IHierarchy> h(db, held);
            if (h) h->GetDescendents(items, iid, options);
        }
    }
    // Layer and spread are those of the frame the anchor shows in, so an inline without a place
    // has neither.
    UID GetLayerUID() const override {
        InterfacePtr<IHierarchy> parent(::GetDataBase(this), GetParentUID());
        return parent ? parent->GetLayerUID() : kInvalidUID;
    }
    UID GetSpreadUID() const override {
        InterfacePtr<IHierarchy> parent(::GetDataBase(this), GetParentUID());
        return parent ? parent->GetSpreadUID() : kInvalidUID;
    }
    int32_t GetChildIndex(UID child) const override {
        auto it = std::find(held_.begin(), held_.end(), child);
        return it == held_.end() ? -1 : static_cast<int32_t>(it - held_.begin());
    }
    // The parent follows the anchor; nothing sets it.
    void SetParentUID(UID) override {}
    void InsertChild(UID child, int32_t position) override {
        PreDirty();
        // A position below 0 or past the end appends: with one child held, 5 becomes 1.
        if (position < 0 || position > GetChildCount()) position = GetChildCount();
        held_.insert(held_.begin() + position, child);
    }
    void RemoveChild(UID child) override {
        const int32_t at = GetChildIndex(child);
        // Removing a child that is not held returns before PreDirty and leaves the object
        // unmarked.
        if (at < 0) return;
        PreDirty();
        held_.erase(held_.begin() + at);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        inline_records::XferHeld(stream, held_);
        // After a failed read the list is emptied, so no partly read UIDs are taken for children.
        if (stream->IsReading() && !text_records::Good(stream)) held_.clear();
    }

private:
    std::vector<UID> held_;
};

// Keeps no matrix of its own: each getter, the two scales included, runs PlacementOf again. An
// unplaced inline answers with the default matrix.
class InlineTransform final : public CPMUnknown<ITransform> {
public:
    explicit InlineTransform(IPMUnknown* boss) : CPMUnknown(boss) {}
    double GetXScale() const override { return GetInnerToParentMatrix().GetXScale(); }
    double GetYScale() const override { return GetInnerToParentMatrix().GetYScale(); }
    PMMatrix GetInnerToParentMatrix() const override {
        return PlacementOf(::GetDataBase(this), ::GetUID(this)).toFrame;
    }
    // Composition places an inline; nothing else moves it.
    void SetInnerToParentMatrix(const PMMatrix&) override {}
};

// The bounds of an unplaced inline are a default rectangle, so IsPlaced has to be asked to tell
// that from a real box.
class InlineGeometry final : public CPMUnknown<IInlineGeometry> {
public:
    explicit InlineGeometry(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMRect GetPasteboardBounds() const override { return PlacementOf(::GetDataBase(this), ::GetUID(this)).box; }
    bool IsPlaced() const override { return PlacementOf(::GetDataBase(this), ::GetUID(this)).placed; }
};

// Carries a command's range as given: the third argument is dropped and the order of start and end
// is not checked. InsertInlineCmd judges the range when it runs.
class TextRangeData final : public CPMUnknown<ITextRangeData> {
public:
    explicit TextRangeData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void Set(TextIndex start, TextIndex end, int32_t) override {
        start_ = start;
        end_ = end;
    }
    TextIndex GetStart() const override { return start_; }
    TextIndex GetEnd() const override { return end_; }

private:
    TextIndex start_ = 0, end_ = 0;
};

// Do() returns nothing, so a command reports failure through the global error code.
void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// The item or something below it is a column item of the story.
bool HoldsFrameOf(IDataBase* db, UID item, UID story) {
    // Anchor refuses such an item: a frame held by the text it shows would need its own place to
    // work out its own place.
    InterfacePtr<IHierarchy> h(db, item);
    UIDList columns(db);
    if (h) h->GetDescendents(&columns, ITextFrameColumn::kIID, 0);
    for (UID column : columns) {
        InterfacePtr<ITextFrameColumn> frame(db, column);
        if (frame && frame->GetStoryUID() == story) return true;
    }
    return false;
}

// Anchors the one item of its list: the range's start is the index, the UID data names the story,
// and the settings with their mask are optional. The U+FFFC must already be in the text, as Anchor
// refuses an index without one.
class InsertInlineCmd final : public Command {
public:
    explicit InsertInlineCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        InterfacePtr<ITextRangeData> range(this, ITextRangeData::kIID);
        InterfacePtr<IUIDData> target(this, IUIDData::kIID);
        if (items->size() != 1 || !range || !target || target->GetItemDataBase() != db) return Fail();
        // Starts from the defaults and takes over the masked fields, so a command with a mask of 0
        // anchors with default settings.
        AnchoredObjectSettings wanted;
        InterfacePtr<IAnchoredObjectData> given(this, IAnchoredObjectData::kIID);
        InterfacePtr<IIntData> mask(this, IIntData::kIID);
        if (given && mask) ApplyAnchoredObjectMask(wanted, given->GetSettings(), mask->Get());
        // The range may be empty or cover one unit: with start 7, an end of 7 or 8 passes, while 6
        // or 9 fails. Past this test the end is not used.
        if (range->GetEnd() != range->GetStart() && range->GetEnd() != range->GetStart() + 1) return Fail();
        if (TextInlines::Anchor(db, (*items)[0], range->GetStart(), target->GetUID(), wanted) == kInvalidUID)
            return Fail();
    }
    // The change is sent from the anchored item's subject, under the text model's protocol and
    // with this command as the changer.
    void DoNotify() override {
        const UIDList* items = GetItemList();
        InterfacePtr<ISubject> subject(items->GetDataBase(), items->empty() ? kInvalidUID : (*items)[0]);
        if (subject) subject->ModelChange(GetClass(this), ITextModel::kIID, static_cast<ICommand*>(this));
    }
    PMString* CreateName() override { return new PMString("Insert Inline"); }
};

// Applies the same masked settings to each inline of its list. It damages no composition: a line's
// width does not depend on these settings, and PlacementOf reads offset2 afresh whenever it is
// asked.
class ChangeAnchoredObjectDataCmd final : public Command {
public:
    explicit ChangeAnchoredObjectDataCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    void Do() override {
        InterfacePtr<IAnchoredObjectData> given(this, IAnchoredObjectData::kIID);
        InterfacePtr<IIntData> mask(this, IIntData::kIID);
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        if (!given || !mask || items->empty()) return Fail();
        // The first pass tests each item and writes nothing, so a list of an inline, a frame and
        // an inline fails at the frame with the first inline unchanged.
        for (UID uid : *items) {
            InterfacePtr<IAnchoredObjectData> settings(db, uid);
            if (!IsA(db, uid, kInlineBoss) || !settings) return Fail();
            AnchoredObjectSettings next = settings->GetSettings();
            ApplyAnchoredObjectMask(next, given->GetSettings(), mask->Get());
            if (!next.Valid()) return Fail();
        }
        // The second pass computes the same results again and stores them; the kinds and offsets
        // were tested above.
        for (UID uid : *items) {
            InterfacePtr<IAnchoredObjectData> settings(db, uid);
            AnchoredObjectSettings next = settings->GetSettings();
            ApplyAnchoredObjectMask(next, given->GetSettings(), mask->Get());
            settings->SetSettings(next);
        }
    }
    PMString* CreateName() override { return new PMString("Change Anchored Object Options"); }
};

// The held item and everything below it go with their inline, children first; column items
// among them leave their stories' frame lists, so no list names a deleted frame.
void DeleteHeldItems(IDataBase* db, UID inlineUID) {
    // A parent enters the list before its children, so walking it backwards deletes children
    // first. For an inline holding a group of A and B the list is group, B, A and the deletions
    // run A, B, group. The inline itself is left out.
    std::vector<UID> doomed, stack{inlineUID};
    while (!stack.empty()) {
        const UID uid = stack.back();
        stack.pop_back();
        if (uid != inlineUID) doomed.push_back(uid);
        InterfacePtr<IHierarchy> h(db, uid);
        for (int32_t i = 0; h && i < h->GetChildCount(); ++i) stack.push_back(h->GetChildUID(i));
    }
    // The frame lists are mended before anything is deleted, because the story's UID has to be
    // read from a column that still exists.
    for (UID uid : doomed) {
        InterfacePtr<ITextFrameColumn> column(db, uid);
        InterfacePtr<ITextFrameList> list(db, column ? column->GetStoryUID() : kInvalidUID);
        if (!list) continue;
        std::vector<UID> frames = list->GetFrames();
        // Takes out each occurrence of the column and keeps the order of the remaining frames.
        frames.erase(std::remove(frames.begin(), frames.end(), uid), frames.end());
        list->SetFrames(frames);
    }
    // Only objects still there are deleted, which cannot fail.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        if (db->IsValidUID(*it)) (void)db->DeleteUID(*it);
}

// The delete command's way with a held item: its inline's character goes, with both.
bool DeleteHeldItem(IDataBase* db, UID item) {
    // For an item that no inline holds, the index stays -1 and the answer is false with nothing
    // deleted. An index of 0 or more also proves that the anchor pointer is set, which the use of
    // it in the return line relies on.
    InterfacePtr<IInlineAnchor> anchor(db, TextInlines::InlineOf(db, item));
    const TextIndex at = anchor ? anchor->GetAnchorIndex() : -1;
    return at >= 0 && TextStories::Delete(db, anchor->GetStoryUID(), at, 1) == kSuccess;
}

const HostClassLink gClasses[] = {
    HostClassLink{COMMAND_CLASS(kInsertInlineCmdBoss, kInsertInlineCmdImpl, {ITextRangeData::kIID, kTextRangeDataImpl},
                                {IUIDData::kIID, kUIDDataImpl}, {IAnchoredObjectData::kIID, kAnchoredObjectCmdDataImpl},
                                {IIntData::kIID, kIntDataImpl})},
    HostClassLink{COMMAND_CLASS(kChangeAnchoredObjectDataCmdBoss, kChangeAnchoredObjectDataCmdImpl,
                                {IAnchoredObjectData::kIID, kAnchoredObjectCmdDataImpl},
                                {IIntData::kIID, kIntDataImpl})},
};

// The constructor does the registering as a side effect of the static object below, so it runs
// during static initialization.
struct InlineRegistrations {
    InlineRegistrations() {
        // The class is the text model's placeholder; inlines give it its interfaces.
        HostAddInDefinitions().push_back(AddInDefinition{kInlineBoss,
                                                         {{IInlineAnchor::kIID, kPersistInlineAnchorImpl},
                                                          {IHierarchy::kIID, kPersistInlineHierarchyImpl},
                                                          {IAnchoredObjectData::kIID, kPersistAnchoredObjectDataImpl},
                                                          {ITransform::kIID, kInlineTransformImpl},
                                                          {IInlineGeometry::kIID, kInlineGeometryImpl}}});
        // Keyed by class, so that an inline whose text goes takes its held items along.
        // DeleteHeldItem, set on the next line, covers the other direction, from item to text.
        TextStories::AddOwnedItemDeleter(kInlineBoss, &DeleteHeldItems);
        SetHeldItemDeleter(&DeleteHeldItem);
    }
};
const InlineRegistrations gRegistrations;

}  // namespace

namespace TextInlines {

// Gives kInvalidUID when the story has no model or strand; the class argument asks for an inline
// rather than another kind of owned item.
UID InlineAt(IDataBase* db, UID story, TextIndex at) {
    InterfacePtr<ITextModel> model(db, story);
    InterfacePtr<IOwnedItemStrand> owned(
        model ? static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID))
              : nullptr);
    return owned ? owned->GetOwnedUID(at, kInlineBoss) : kInvalidUID;
}

// The held item is child 0, the one Anchor attaches. An inline that holds nothing gives
// kInvalidUID, as does a UID of another class.
UID HeldItemOf(IDataBase* db, UID inlineUID) {
    if (!IsA(db, inlineUID, kInlineBoss)) return kInvalidUID;
    InterfacePtr<IHierarchy> h(db, inlineUID);
    return h ? h->GetChildUID(0) : kInvalidUID;
}

UID InlineOf(IDataBase* db, UID item) {
    InterfacePtr<IHierarchy> h(db, item);
    // An inline is turned away before GetParentUID, which for it would run the whole of
    // PlacementOf.
    if (!h || IsA(db, item, kInlineBoss)) return kInvalidUID;
    // The stored parent, not a worked-out one: only an inline's parent is worked out.
    const UID parent = h->GetParentUID();
    return IsA(db, parent, kInlineBoss) ? parent : kInvalidUID;
}

UID Anchor(IDataBase* db, UID story, TextIndex at, UID item, const AnchoredObjectSettings& settings) {
    InterfacePtr<ITextModel> model(db, story);
    InterfacePtr<ITextStrand> text(model ? static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID))
                                         : nullptr);
    InterfacePtr<IOwnedItemStrand> owned(
        model ? static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID))
              : nullptr);
    // The tests from here to the creation of the inline write nothing, so a refused request leaves
    // the database as it was. The index must be that of an existing unit; the text's length itself
    // is refused.
    if (!text || !owned || at < 0 || at >= text->GetLength() || !settings.Valid()) return kInvalidUID;
    UIDList there(db);
    owned->CollectOwnedUIDs(at, 1, &there, 0);
    // The unit has to be a U+FFFC that owns nothing yet, so a second inline cannot be put on the
    // same character.
    if (text->ReadText(at, 1) != std::u16string(1, kTextChar_ObjectReplacementCharacter) || !there.empty())
        return kInvalidUID;
    // The item must be a page item that no other inline holds and that shows no part of this
    // story.
    if (!IsPageItem(db, item) || InlineOf(db, item) != kInvalidUID || HoldsFrameOf(db, item, story)) return kInvalidUID;

    const UID inlineUID = db->NewUID(kInlineBoss);
    InterfacePtr<IInlineAnchor> anchor(db, inlineUID);
    InterfacePtr<IAnchoredObjectData> data(db, inlineUID);
    if (!anchor || !data) return kInvalidUID;
    // Stored before the inline enters the text, so that once the strand lists it, the anchor can
    // already find its model and index.
    anchor->SetStoryUID(story);
    data->SetSettings(settings);
    // The item is attached first; if that fails, the inline is not entered in the text.
    if (!AttachChild(UIDRef(db, inlineUID), item) || TextStories::PlaceOwnedItem(db, story, at, inlineUID) != kSuccess)
        return kInvalidUID;
    // A locked item is unlocked once it is anchored; one without lock data is left as it is.
    if (InterfacePtr<IItemLockData> lock(db, item); lock && lock->IsLocked()) lock->SetLocked(false);
    // The character now has the held item's width, so the lines from here on have to be composed
    // again.
    TextFrames::Damage(db, story, at);
    return inlineUID;
}

// The width a line gives the unit at this index, 0 where there is no inline or it holds nothing.
// LineWidth adds the same value for inlines that stand before an anchor.
double WidthAt(IDataBase* db, UID story, TextIndex at) {
    const UID inlineUID = InlineAt(db, story, at);
    return inlineUID == kInvalidUID ? 0 : HeldBox(db, HeldItemOf(db, inlineUID)).Width();
}

}  // namespace TextInlines

// The three classes registered as persistent hold the stored state: the story, the held items and
// the settings. The transform and geometry are worked out on demand, and the rest serve commands.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistInlineAnchor, kPersistInlineAnchorImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistInlineHierarchy, kPersistInlineHierarchyImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistAnchoredObjectData, kPersistAnchoredObjectDataImpl)
REGISTER_HOST_IMPLEMENTATION(AnchoredObjectCmdData, kAnchoredObjectCmdDataImpl)
REGISTER_HOST_IMPLEMENTATION(InlineTransform, kInlineTransformImpl)
REGISTER_HOST_IMPLEMENTATION(InlineGeometry, kInlineGeometryImpl)
REGISTER_HOST_IMPLEMENTATION(TextRangeData, kTextRangeDataImpl)
REGISTER_HOST_IMPLEMENTATION(InsertInlineCmd, kInsertInlineCmdImpl)
REGISTER_HOST_IMPLEMENTATION(ChangeAnchoredObjectDataCmd, kChangeAnchoredObjectDataCmdImpl)
