// Hyperlinks: the record and its views, the document's list, the text range objects, the
// functions that make and change hyperlinks, and the facade in its three layouts.
#include "host/links/hyperlinks.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/document_layout.h"
#include "host/links/hyperlink_facade.h"
#include "host/links/links_internal.h"
#include "host/resources/color_utils.h"
#include "host/text/text_utils.h"

using namespace links_internal;

namespace {

// Keeps a document's hyperlinks as small objects that share one record type, HyperlinkRecord, and
// name each other by UID. What target means depends on the class: a marker for a text anchor, a
// story for a marker or text source, a page for a page destination, an item for a page item
// source. View classes read the record through IHyperlinkData; the functions in Hyperlinks copy
// it, change the copy and set it back. NewHyperlink ties a source and a destination to a
// hyperlink, and the facade runs two of these functions as commands.
HyperlinkRecord RecordOf(IDataBase* db, UID uid) {
    InterfacePtr<IHyperlinkData> data(db, uid);
    // An object without the data interface reads as a default record, so lookups can be chained
    // without a test at each step. Callers test the class of what they reach in the end.
    return data ? data->Get() : HyperlinkRecord{};
}

// Replaces the whole record, so callers read it with RecordOf first and change only their own
// fields in the copy.
bool SetRecord(IDataBase* db, UID uid, const HyperlinkRecord& record) {
    InterfacePtr<IHyperlinkData> data(db, uid);
    if (!data) return false;
    data->Set(record);
    return true;
}

// Fills the new object before its UID is handed out. kInvalidUID means that nothing was created,
// and callers pass that on as their own failure.
UID NewObject(IDataBase* db, ClassID cls, const HyperlinkRecord& record) {
    InterfacePtr<IHyperlinkData> data(static_cast<IHyperlinkData*>(CreateObject(db, cls, IHyperlinkData::kIID)));
    if (!data) return kInvalidUID;
    data->Set(record);
    return ::GetUID(data);
}

// The list is an add-in of the document class and is looked for on the root object. A null
// database gives an empty pointer, which callers must test.
InterfacePtr<IHyperlinkList> ListOf(IDataBase* db) {
    return db != nullptr ? InterfacePtr<IHyperlinkList>(db, db->GetRootUID()) : InterfacePtr<IHyperlinkList>();
}

bool IsDestination(IDataBase* db, UID uid) {
    return IsObjectOf(db, uid, kTextAnchorDestinationBoss) || IsObjectOf(db, uid, kPageDestinationBoss) ||
           IsObjectOf(db, uid, kURLDestinationBoss);
}
bool IsSource(IDataBase* db, UID uid) {
    return IsObjectOf(db, uid, kTextSourceBoss) || IsObjectOf(db, uid, kPageItemSourceBoss);
}

// The span of a story that a text source owns; false when there is none.
bool SpanOf(IDataBase* db, UID story, UID source, OwnedTextSpanData* span) {
    InterfacePtr<ITextModel> model(db, story);
    if (!model) return false;
    // The first span with the right owner wins. When none matches, *span is left untouched;
    // HyperlinkTextRange::Now and Instantiate count on that and fill in an empty span beforehand.
    for (const OwnedTextSpanData& s : model->GetOwnedSpans()) {
        if (s.owner != source) continue;
        *span = s;
        return true;
    }
    return false;
}

// Where a story owns an object; -1 when it does not.
TextIndex OwnedIndexOf(IDataBase* db, UID story, UID item) {
    InterfacePtr<ITextModel> model(db, story);
    InterfacePtr<IOwnedItemStrand> owned(
        model ? static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss,
        IOwnedItemStrand::kIID)) : nullptr);
    if (!owned) return -1;
    // The position is searched for each time because the marker's record holds only its story, not
    // an index that would have to follow edits of the text.
    for (const auto& [at, uid] : owned->GetOwnedItems())
        if (uid == item) return at;
    return -1;
}

// The page that shows a story's text at an index: stories are in no frames yet, so none.
UID PageShowingText(IDataBase*, UID, TextIndex) { return kInvalidUID; }

class PersistHyperlinkData final : public CPMUnknown<IHyperlinkData> {
public:
    explicit PersistHyperlinkData(IPMUnknown* boss) : CPMUnknown(boss) {}
    const HyperlinkRecord& Get() const override { return record_; }
    // PreDirty has to come before the change to persistent data. Name and URL are user text, so
    // both are marked as not translatable after the copy, whatever the caller passed.
    void Set(const HyperlinkRecord& record) override {
        PreDirty();
        record_ = record;
        record_.name.SetTranslatable(false);
        record_.url.SetTranslatable(false);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // A record that could not be read in full is dropped for a default one, so no half-filled
        // mix of fields stays behind. Writing leaves the record alone.
        if (stream->IsReading() && !Good(stream)) record_ = HyperlinkRecord{};
    }

private:
    HyperlinkRecord record_;
};

// The stream holds a count and that many references, then a second count and that many pairs of
// reference and integer. Reading and writing share the function, so a change to one branch needs
// the same change in the other.
struct HyperlinkListRecord {
    std::vector<UID> hyperlinks;
    std::vector<std::pair<UID, int32_t>> colourIndexes;
    void ReadWrite(IPMStream* s) {
        // When writing, count carries the size out; when reading, the call overwrites it with the
        // stored number.
        auto count = static_cast<int32_t>(hyperlinks.size());
        s->XferInt32(count);
        if (s->IsReading()) {
            hyperlinks.clear();
            // The vector grows entry by entry and the loop stops as soon as the stream fails, so a
            // count larger than the data does not reserve room in advance.
            for (int32_t i = 0; i < count && Good(s); ++i) {
                UID uid;
                s->XferReference(uid);
                hyperlinks.push_back(uid);
            }
            // A negative count skips the loop without an error, so the stream is failed by hand.
            // That makes PersistHyperlinkList::ReadWrite throw the record away.
            if (count < 0) s->SetStreamState(kStreamStateFailure);
        } else {
            for (UID& uid : hyperlinks) s->XferReference(uid);
        }
        auto pairs = static_cast<int32_t>(colourIndexes.size());
        s->XferInt32(pairs);
        if (s->IsReading()) {
            colourIndexes.clear();
            for (int32_t i = 0; i < pairs && Good(s); ++i) {
                std::pair<UID, int32_t> e;
                s->XferReference(e.first);
                s->XferInt32(e.second);
                colourIndexes.push_back(e);
            }
            if (pairs < 0) s->SetStreamState(kStreamStateFailure);
        } else {
            for (auto& e : colourIndexes) {
                s->XferReference(e.first);
                s->XferInt32(e.second);
            }
        }
    }
};

class PersistHyperlinkList final : public CPMUnknown<IHyperlinkList> {
public:
    explicit PersistHyperlinkList(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetNthHyperlinkUID(int32_t n) const override {
        // Anything outside 0 to count - 1 answers kInvalidUID, so a caller may probe an index
        // without asking for the count first.
        return n >= 0 && n < GetHyperlinkCount() ? record_.hyperlinks[static_cast<std::size_t>(n)] : kInvalidUID;
    }
    int32_t GetHyperlinkCount() const override { return static_cast<int32_t>(record_.hyperlinks.size()); }
    void AddHyperlink(UID hyperlink) override {
        PreDirty();
        record_.hyperlinks.push_back(hyperlink);
    }
    // Takes out the first match and keeps the order of the rest, so the indexes behind it move
    // down by one. PreDirty waits until the entry is found; a miss leaves the document unmarked.
    bool RemoveHyperlink(UID hyperlink) override {
        auto it = std::find(record_.hyperlinks.begin(), record_.hyperlinks.end(), hyperlink);
        if (it == record_.hyperlinks.end()) return false;
        PreDirty();
        record_.hyperlinks.erase(it);
        return true;
    }
    int32_t GetBorderColorIndex(UID swatch) const override {
        for (const auto& [uid, index] : record_.colourIndexes)
            if (uid == swatch) return index;
        // A swatch without an entry has index 8, the same answer BorderColorIndexOf gives for a
        // document without a list. Keep the two in step.
        return 8;
    }
    // Overwrites an existing entry before it thinks of adding one, which keeps a swatch to one
    // pair. GetBorderColorIndex stops at the first match, so a second pair would go unseen.
    void SetBorderColorIndex(UID swatch, int32_t index) override {
        PreDirty();
        for (auto& [uid, value] : record_.colourIndexes) {
            if (uid != swatch) continue;
            value = index;
            return;
        }
        record_.colourIndexes.emplace_back(swatch, index);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // Both vectors are reset together, so a failure in the colour pairs also discards the
        // hyperlinks already read.
        if (stream->IsReading() && !Good(stream)) record_ = HyperlinkListRecord{};
    }

private:
    HyperlinkListRecord record_;
};

// The views: each reads the object's record.
template <class Interface>
class HyperlinkView : public CPMUnknown<Interface> {
public:
    explicit HyperlinkView(IPMUnknown* boss) : CPMUnknown<Interface>(boss) {}

protected:
    // Returns a copy taken at the moment of the call. Views keep no state of the record, so a
    // change made through IHyperlinkData shows in the next getter call.
    HyperlinkRecord Record() const {
        InterfacePtr<IHyperlinkData> data(this, IHyperlinkData::kIID);
        return data ? data->Get() : HyperlinkRecord{};
    }
};

class Hyperlink final : public HyperlinkView<IHyperlink> {
public:
    using HyperlinkView::HyperlinkView;
    void GetName(PMString* name) const override {
        if (name != nullptr) *name = Record().name;
    }
    UID GetSourceUID() const override { return Record().source; }
    UID GetDestinationUID() const override { return Record().destination; }
    // The leading :: is needed: inside the class, the plain name would find this member, which
    // takes no argument.
    UID GetUID() const override { return ::GetUID(this); }
    bool IsVisible() const override { return (Record().flags & kHyperlinkVisible) != 0; }
};

class HyperlinkBorder final : public HyperlinkView<IHyperlinkBorder> {
public:
    using HyperlinkView::HyperlinkView;
    bool IsShown() const override { return (Record().flags & kHyperlinkBorderShown) != 0; }
    int32_t GetHighlight() const override { return Record().highlight; }
    int32_t GetWidth() const override { return Record().borderWidth; }
    UID GetColorUID() const override { return Record().colour; }
    int32_t GetStyle() const override { return Record().borderStyle; }
};

class HyperlinkDestination final : public HyperlinkView<IHyperlinkDestination> {
public:
    using HyperlinkView::HyperlinkView;
    bool IsHidden() const override { return (Record().flags & kHyperlinkHidden) != 0; }
    void GetName(PMString* name) const override {
        if (name != nullptr) *name = Record().name;
    }
    int32_t GetKind() const override {
        // One class serves all three kinds of destination, so the kind comes from the class of the
        // object it sits on. Whatever is neither a page nor a URL destination counts as a text
        // anchor.
        const ClassID cls = ::GetClass(this);
        return cls == kPageDestinationBoss ? kPageDestination
               : cls == kURLDestinationBoss ? kURLDestination
                                            : kTextAnchorDestination;
    }
};

class HyperlinkOwner final : public HyperlinkView<IHyperlinkOwner> {
public:
    using HyperlinkView::HyperlinkView;
    // For a source or destination, owner is the hyperlink that uses it. In a marker's record the
    // same field names the anchor, see HyperlinkMarker.
    UID GetHyperlinkUID() const override { return Record().owner; }
};

class HyperlinkPageDestination final : public HyperlinkView<IHyperlinkPageDestination> {
public:
    using HyperlinkView::HyperlinkView;
    UID GetPageUID() const override { return Record().target; }
    double GetViewValue() const override { return Record().viewValue; }
    int32_t GetViewSetting() const override { return Record().viewSetting; }
};

// IStringData of URL destinations: the URL; Set changes the record.
class HyperlinkURL final : public HyperlinkView<IStringData> {
public:
    using HyperlinkView::HyperlinkView;
    // Goes through IHyperlinkData rather than keeping a text of its own, so the other fields
    // survive and PersistHyperlinkData::Set marks the change.
    void Set(const PMString& text) override {
        InterfacePtr<IHyperlinkData> data(this, IHyperlinkData::kIID);
        if (!data) return;
        HyperlinkRecord r = data->Get();
        r.url = text;
        data->Set(r);
    }
    // The interface wants a reference, but Record() gives a temporary copy, so the text is parked
    // in url_. The next call overwrites it: a caller that needs the old text after a Set and
    // another GetString has to copy it.
    const PMString& GetString() const override {
        url_ = Record().url;
        return url_;
    }

private:
    mutable PMString url_;
};

class HyperlinkTextAnchor final : public HyperlinkView<IHyperlinkTextAnchor> {
public:
    using HyperlinkView::HyperlinkView;
    // Anchor and marker point at each other: the anchor's target is the marker, and the marker's
    // owner is the anchor. NewTextAnchor sets up both directions.
    UID GetMarkerUID() const override { return Record().target; }
    bool IsHidden() const override { return (Record().flags & kHyperlinkHidden) != 0; }
};

class HyperlinkMarker final : public HyperlinkView<IHyperlinkMarker> {
public:
    using HyperlinkView::HyperlinkView;
    UID GetAnchorUID() const override { return Record().owner; }
    // Asks the story in target where it owns this marker; -1 when the story or the marker's place
    // in it is gone.
    TextIndex GetTextIndex() const override {
        return OwnedIndexOf(::GetDataBase(this), Record().target, ::GetUID(this));
    }
    UID GetStoryUID() const override { return Record().target; }
};

class HyperlinkSource final : public HyperlinkView<IHyperlinkSource> {
public:
    using HyperlinkView::HyperlinkView;
    bool IsCrossReference() const override { return (Record().flags & kHyperlinkCrossReference) != 0; }
    UID GetFormatUID() const override { return Record().format; }
    bool IsSuppressed() const override { return false; }
};

class HyperlinkTextSource final : public HyperlinkView<IHyperlinkTextSource> {
public:
    using HyperlinkView::HyperlinkView;
    // A range has no UID of its own, so it is named by the source's reference together with the
    // class kHyperlinkTextRangeBoss. SBOSRefInstantiate::Instantiate turns that pair into a range
    // object. Either output may be null.
    void GetTextRangeRef(UIDRef* ref, ClassID* cls) const override {
        if (ref != nullptr) *ref = ::GetUIDRef(this);
        if (cls != nullptr) *cls = kHyperlinkTextRangeBoss;
    }
    UID GetStoryUID() const override { return Record().target; }
    UID GetCharacterStyleUID() const override { return Record().style; }
};

class HyperlinkPageItemSource final : public HyperlinkView<IHyperlinkPageItemSource> {
public:
    using HyperlinkView::HyperlinkView;
    UID GetPageItemUID() const override { return Record().target; }
};

class CrossReferenceFormat final : public HyperlinkView<ICrossReferenceFormat> {
public:
    using HyperlinkView::HyperlinkView;
    void GetName(PMString* name) const override {
        if (name != nullptr) *name = Record().name;
    }
    bool PointsAtTextAnchor() const override { return (Record().flags & kFormatPointsAtAnchor) != 0; }
};

// A text source's range, outside any database: start and length read the span as it is now.
class HyperlinkTextRange final : public CPMUnknown<IOwnedTextSpan> {
public:
    explicit HyperlinkTextRange(IPMUnknown* boss) : CPMUnknown(boss) {}
    UIDRef GetOwnerRef() const override { return UIDRef(db_, source_); }
    TextIndex GetStart() const override { return Now().start; }
    int32_t GetLength() const override { return Now().length; }
    // Reports the range as it was when Set was called, while GetStart and GetLength follow the
    // text. If the span was 10 long at Set and has grown to 14, this still gives 10 and GetLength
    // gives 14.
    void GetHostRange(TextIndex* start, int32_t* oldLength) const override {
        if (start != nullptr) *start = made_.start;
        if (oldLength != nullptr) *oldLength = made_.length;
    }
    // The owner in the span is the only link to the source, so it must be filled in even when the
    // span itself is empty. Instantiate does so.
    void Set(IDataBase* db, const OwnedTextSpanData& span) override {
        db_ = db;
        source_ = span.owner;
        made_ = span;
    }
    OwnedTextSpanData GetData() const override { return Now(); }

private:
    OwnedTextSpanData Now() const {
        // The answer when the source or its span no longer exists: start 0, length 0, but still
        // the right owner.
        OwnedTextSpanData span{0, 0, false, source_};
        // The UID is tested first, since the source may have been deleted while this object was
        // held. The story is read from the source's record on each call.
        if (db_ != nullptr && db_->IsValidUID(source_)) SpanOf(db_, RecordOf(db_, source_).target, source_, &span);
        return span;
    }
    IDataBase* db_ = nullptr;
    UID source_;
    OwnedTextSpanData made_;
};

// The facade in one layout; the operations are the same in each.
class FacadeObject {
public:
    // Must stay virtual: DestroyFacade deletes both facade classes through this base.
    virtual ~FacadeObject() = default;

protected:
    // Updates the sources in order as one command and stops at the first that fails. An empty list
    // or one without a database answers 1 before any command is run.
    static int32_t UpdateSourcesOf(const UIDList& sources) {
        IDataBase* db = sources.GetDataBase();
        if (db == nullptr || sources.size() == 0) return 1;
        const ErrorCode result = RunHyperlinkCommand("Update Cross-Reference", [&] {
            for (UID source : sources)
                if (Hyperlinks::UpdateCrossReference(db, source) != kSuccess) return kFailure;
            return kSuccess;
        });
        if (result == kSuccess) return 0;
        // The failure is reported by the return value alone. The global error code is cleared so
        // that it does not make later, unrelated work look failed.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return 1;
    }
    static int32_t SetPageDestinationOf(const UIDRef& hyperlink, const UIDRef& page, double viewValue,
                                        int32_t viewSetting) {
        IDataBase* db = hyperlink.GetDataBase();
        // Both objects must be in one database, because the hyperlink's destination is stored as a
        // bare UID, which would name some other object elsewhere.
        if (db == nullptr || page.GetDataBase() != db) return 1;
        const ErrorCode result = RunHyperlinkCommand("Set Hyperlink Destination", [&] {
            return Hyperlinks::SetPageDestination(db, hyperlink.GetUID(), page.GetUID(), viewValue, viewSetting);
        });
        if (result == kSuccess) return 0;
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return 1;
    }
};

// Serves the 0 and 2 layouts, since IHyperlinkFacade_21_2 adds nothing to 21_0. The slot of a
// method follows from the interface's order, not from the order of the overrides here. Apart from
// UpdateSources and SetPageDestination, the methods answer 1.
class HyperlinkFacade0 final : public CPMUnknown<IHyperlinkFacade_21_2>, public FacadeObject {
public:
    explicit HyperlinkFacade0(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t Op0(UIDRef, UIDRef, int64_t, void*, int16_t, int16_t, int16_t, int32_t, int32_t, int32_t, int32_t,
        void*) override { return 1; }
    int32_t Position4() override { return 1; }
    int32_t Position5() override { return 1; }
    int32_t Position6() override { return 1; }
    int32_t Position7() override { return 1; }
    int32_t Position8() override { return 1; }
    int32_t Position9() override { return 1; }
    int32_t Position10() override { return 1; }
    int32_t Position11() override { return 1; }
    int32_t Position12() override { return 1; }
    int32_t Position13() override { return 1; }
    int32_t Position14() override { return 1; }
    int32_t Position15() override { return 1; }
    int32_t Op5(UIDList, int16_t) override { return 1; }
    int32_t Op3(UIDList) override { return 1; }
    int32_t Op4(UIDRef, int64_t, int64_t, void*, void*, int32_t, int16_t) override { return 1; }
    int32_t Op15(UIDRef, int64_t, int64_t, int32_t, void*, void*, int16_t) override { return 1; }
    int32_t Position20() override { return 1; }
    int32_t Position21() override { return 1; }
    int32_t Position22() override { return 1; }
    int32_t Op1(UIDRef, int64_t, int64_t) override { return 1; }
    int32_t Position24() override { return 1; }
    int32_t Position25() override { return 1; }
    int32_t UpdateSources(UIDList sources) override { return UpdateSourcesOf(sources); }
    int32_t Position27() override { return 1; }
    int32_t Op8(UIDRef, int64_t, int64_t, int16_t) override { return 1; }
    int32_t Position29() override { return 1; }
    int32_t Position30() override { return 1; }
    int32_t Position31() override { return 1; }
    int32_t Op6(UIDList) override { return 1; }
    int32_t Op12(UIDRef, int64_t, int64_t, void*, int16_t, int16_t, int32_t) override { return 1; }
    int32_t Op7(UIDRef, int64_t, int64_t, void*, void*, int32_t) override { return 1; }
    int32_t Position35() override { return 1; }
    int32_t Op13(UIDRef, int64_t, UIDRef, int16_t, int32_t, int16_t, void*) override { return 1; }
    int32_t Op9(UIDRef, int64_t, int64_t, int16_t, void*, int32_t, PMRect, int32_t) override { return 1; }
    int32_t Op10(UIDRef, int64_t, int64_t, void*, int32_t, PMRect, int32_t) override { return 1; }
    int32_t Position39() override { return 1; }
    int32_t Position40() override { return 1; }
    int32_t Position41() override { return 1; }
    int32_t Position42() override { return 1; }
    // Only the two references, the view value and the view setting are passed on; the unnamed
    // parameters keep the signature and are ignored.
    int32_t SetPageDestination(UIDRef hyperlink, int64_t, UIDRef page, int16_t, double viewValue, int16_t,
        int32_t viewSetting, int16_t, PMRect) override { return SetPageDestinationOf(hyperlink, page, viewValue,
        viewSetting); }
    int32_t Position44() override { return 1; }
    int32_t Position45() override { return 1; }
    int32_t Position46() override { return 1; }
    int32_t Position47() override { return 1; }
    int32_t Op14(int64_t, int64_t, int64_t, int64_t, int64_t) override { return 1; }
};

// Has the same behaviour as HyperlinkFacade0 and needs its own class only because the slots from
// position 17 on are shifted. A change to an operation belongs in FacadeObject, so both layouts
// get it.
class HyperlinkFacade1 final : public CPMUnknown<IHyperlinkFacade_21_1>, public FacadeObject {
public:
    explicit HyperlinkFacade1(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t Op0(UIDRef, UIDRef, int64_t, void*, int16_t, int16_t, int16_t, int32_t, int32_t, int32_t, int32_t,
        void*) override { return 1; }
    int32_t Position4() override { return 1; }
    int32_t Position5() override { return 1; }
    int32_t Position6() override { return 1; }
    int32_t Position7() override { return 1; }
    int32_t Position8() override { return 1; }
    int32_t Position9() override { return 1; }
    int32_t Position10() override { return 1; }
    int32_t Position11() override { return 1; }
    int32_t Position12() override { return 1; }
    int32_t Position13() override { return 1; }
    int32_t Position14() override { return 1; }
    int32_t Position15() override { return 1; }
    int32_t Op5(UIDList, int16_t) override { return 1; }
    int32_t Position17() override { return 1; }
    int32_t Op3(UIDList) override { return 1; }
    int32_t Op4(UIDRef, int64_t, int64_t, void*, void*, int32_t, int16_t) override { return 1; }
    int32_t Op15(UIDRef, int64_t, int64_t, int32_t, void*, void*, int16_t) override { return 1; }
    int32_t Position21() override { return 1; }
    int32_t Position22() override { return 1; }
    int32_t Position23() override { return 1; }
    int32_t Op1(UIDRef, int64_t, int64_t) override { return 1; }
    int32_t Position25() override { return 1; }
    int32_t Position26() override { return 1; }
    int32_t UpdateSources(UIDList sources) override { return UpdateSourcesOf(sources); }
    int32_t Position28() override { return 1; }
    int32_t Op8(UIDRef, int64_t, int64_t, int16_t) override { return 1; }
    int32_t Position30() override { return 1; }
    int32_t Position31() override { return 1; }
    int32_t Position32() override { return 1; }
    int32_t Op6(UIDList) override { return 1; }
    int32_t Op12(UIDRef, int64_t, int64_t, void*, int16_t, int16_t, int32_t) override { return 1; }
    int32_t Op7(UIDRef, int64_t, int64_t, void*, void*, int32_t) override { return 1; }
    int32_t Position36() override { return 1; }
    int32_t Op13(UIDRef, int64_t, UIDRef, int16_t, int32_t, int16_t, void*) override { return 1; }
    int32_t Op9(UIDRef, int64_t, int64_t, int16_t, void*, int32_t, PMRect, int32_t) override { return 1; }
    int32_t Op10(UIDRef, int64_t, int64_t, void*, int32_t, PMRect, int32_t) override { return 1; }
    int32_t Position40() override { return 1; }
    int32_t Position41() override { return 1; }
    int32_t Position42() override { return 1; }
    int32_t Position43() override { return 1; }
    int32_t SetPageDestination(UIDRef hyperlink, int64_t, UIDRef page, int16_t, double viewValue, int16_t,
        int32_t viewSetting, int16_t, PMRect) override { return SetPageDestinationOf(hyperlink, page, viewValue,
        viewSetting); }
    int32_t Position45() override { return 1; }
    int32_t Position46() override { return 1; }
    int32_t Position47() override { return 1; }
    int32_t Position48() override { return 1; }
    int32_t Op14(int64_t, int64_t, int64_t, int64_t, int64_t) override { return 1; }
};

// The layout is chosen when the utils boss first makes the facade.
IPMUnknown* CreateFacade(IPMUnknown* boss) {
    InterfacePtr<IApplication> app(GetExecutionContextSession() ? GetExecutionContextSession()->QueryApplication()
                                                                : nullptr);
    // Only minor version 1 takes the other layout. With no session or application the test fails
    // and the 0 layout is made.
    if (app && app->GetMinorVersionNumber() == 1) {
        auto* f = new (std::nothrow) HyperlinkFacade1(boss);
        // The pointer is taken through the interface base so that the caller gets the table with
        // the expected slots and not the one of FacadeObject. Failed memory gives null instead of
        // an exception.
        return f != nullptr ? static_cast<IHyperlinkFacade_21_1*>(f) : nullptr;
    }
    auto* f = new (std::nothrow) HyperlinkFacade0(boss);
    return f != nullptr ? static_cast<IHyperlinkFacade_21_0*>(f) : nullptr;
}
// The two facades have no common interface above IPMUnknown except FacadeObject, so a dynamic_cast
// crosses over to it, and its virtual destructor then destroys the right class. A null from the
// cast makes delete do nothing.
void DestroyFacade(IPMUnknown* impl) { delete dynamic_cast<FacadeObject*>(impl); }
// One implementation record stands for two classes, so the larger size is reported.
std::size_t FacadeSize() { return std::max(sizeof(HyperlinkFacade0), sizeof(HyperlinkFacade1)); }

ImplementationRecord gFacadeRecord{kHyperlinkFacadeImpl, &CreateFacade, &DestroyFacade, &FacadeSize, nullptr,
                                   "HyperlinkFacade"};
const HostRegistrationLink gFacadeLink{gFacadeRecord};

// A deleted marker takes its anchor along (and the anchor leaves every hyperlink that names
// it without destination).
void DeleteMarkerAnchor(IDataBase* db, UID marker) {
    const UID anchor = RecordOf(db, marker).owner;
    // Both directions of the link must agree. An anchor whose target is a different marker is left
    // in place, since this marker is not the one it depends on.
    if (!IsObjectOf(db, anchor, kTextAnchorDestinationBoss) || RecordOf(db, anchor).target != marker) return;
    InterfacePtr<IHyperlinkList> list = ListOf(db);
    // Walks the whole list because several hyperlinks may share an anchor while its owner field
    // names just one. The loop changes records but not the list, so the index stays right.
    for (int32_t i = 0; list && i < list->GetHyperlinkCount(); ++i) {
        const UID h = list->GetNthHyperlinkUID(i);
        HyperlinkRecord r = RecordOf(db, h);
        if (r.destination != anchor) continue;
        r.destination = kInvalidUID;
        SetRecord(db, h, r);
    }
    // The anchor was found above, so it is there to delete.
    (void)db->DeleteUID(anchor);
}

int32_t BorderColorIndexOf(IDataBase* db, UID swatch) {
    InterfacePtr<IHyperlinkList> list = ListOf(db);
    return list ? list->GetBorderColorIndex(swatch) : 8;
}

// Puts the record in front of the views, as the views find their data through IHyperlinkData on
// the same object. A class built without this would show default values in its getters.
ClassDefinition DataClass(ClassID cls, std::vector<InterfaceEntry> views, const char* name) {
    views.insert(views.begin(), InterfaceEntry{IHyperlinkData::kIID, kPersistHyperlinkDataImpl});
    return ClassDefinition{cls, kInvalidClass, std::move(views), name};
}

// These three entries must stay above gClasses, which copies them during its own initialisation:
// globals of one file are initialised in the order in which they are defined.
const InterfaceEntry kOwner{IHyperlinkOwner::kIID, kHyperlinkOwnerImpl};
const InterfaceEntry kDestination{IHyperlinkDestination::kIID, kHyperlinkDestinationImpl};
const InterfaceEntry kSource{IHyperlinkSource::kIID, kHyperlinkSourceImpl};

// Sources and destinations carry IHyperlinkOwner; hyperlinks and formats do not. The text range
// class is defined without DataClass because its objects live outside the database and have no
// record.
const HostClassLink gClasses[] = {
    HostClassLink{DataClass(kHyperlinkBoss,
                            {{IHyperlink::kIID, kHyperlinkImpl}, {IHyperlinkBorder::kIID, kHyperlinkBorderImpl}},
                            "kHyperlinkBoss")},
    HostClassLink{DataClass(kTextAnchorDestinationBoss,
                            {kDestination, kOwner, {IHyperlinkTextAnchor::kIID, kHyperlinkTextAnchorImpl}},
                            "kTextAnchorDestinationBoss")},
    HostClassLink{DataClass(kPageDestinationBoss,
                            {kDestination, kOwner, {IHyperlinkPageDestination::kIID, kHyperlinkPageDestinationImpl}},
                            "kPageDestinationBoss")},
    HostClassLink{DataClass(kURLDestinationBoss, {kDestination, kOwner, {IStringData::kIID, kHyperlinkURLImpl}},
                            "kURLDestinationBoss")},
    HostClassLink{DataClass(kTextSourceBoss, {kSource, kOwner, {IHyperlinkTextSource::kIID, kHyperlinkTextSourceImpl}},
                            "kTextSourceBoss")},
    HostClassLink{DataClass(kPageItemSourceBoss,
                            {kSource, kOwner, {IHyperlinkPageItemSource::kIID, kHyperlinkPageItemSourceImpl}},
                            "kPageItemSourceBoss")},
    HostClassLink{DataClass(kCrossReferenceFormatBoss, {{ICrossReferenceFormat::kIID, kCrossReferenceFormatImpl}},
                            "kCrossReferenceFormatBoss")},
    HostClassLink{ClassDefinition{kHyperlinkTextRangeBoss,
                                  kInvalidClass,
                                  {{IOwnedTextSpan::kIID, kHyperlinkTextRangeImpl}},
                                  "kHyperlinkTextRangeBoss"}},
};

// Joins hyperlinks to classes defined elsewhere: the list on the document, the facade on the utils
// class, record and view on the marker. It also hands over two callbacks, so the text and colour
// code need not know this one.
struct HyperlinkAddIns {
    HyperlinkAddIns() {
        HostAddInDefinitions().push_back(AddInDefinition{kDocBoss, {{IHyperlinkList::kIID,
        kPersistHyperlinkListImpl}}});
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{kIID_IHYPERLINKFACADE, kHyperlinkFacadeImpl}}});
        // The marker class is host/text's placeholder; hyperlinks give it its interfaces.
        HostAddInDefinitions().push_back(AddInDefinition{
            kHyperlinkTextMarkerBoss,
            {{IHyperlinkData::kIID, kPersistHyperlinkDataImpl}, {IHyperlinkMarker::kIID, kHyperlinkMarkerImpl}}});
        // Without this callback, deleting the text around a marker would leave its anchor, and the
        // hyperlinks that name it, pointing at nothing.
        TextStories::AddOwnedItemDeleter(kHyperlinkTextMarkerBoss, &DeleteMarkerAnchor);
        SetHyperlinkColorIndexLookup(&BorderColorIndexOf);
    }
};
const HyperlinkAddIns gAddIns;

}  // namespace

REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistHyperlinkData, kPersistHyperlinkDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistHyperlinkList, kPersistHyperlinkListImpl)
REGISTER_HOST_IMPLEMENTATION(Hyperlink, kHyperlinkImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkBorder, kHyperlinkBorderImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkDestination, kHyperlinkDestinationImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkOwner, kHyperlinkOwnerImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkPageDestination, kHyperlinkPageDestinationImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkURL, kHyperlinkURLImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkTextAnchor, kHyperlinkTextAnchorImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkMarker, kHyperlinkMarkerImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkSource, kHyperlinkSourceImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkTextSource, kHyperlinkTextSourceImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkPageItemSource, kHyperlinkPageItemSourceImpl)
REGISTER_HOST_IMPLEMENTATION(CrossReferenceFormat, kCrossReferenceFormatImpl)
REGISTER_HOST_IMPLEMENTATION(HyperlinkTextRange, kHyperlinkTextRangeImpl)

void HyperlinkRecord::ReadWrite(IPMStream* s) {
    // The order of these calls is the stored format. The same code reads and writes, so moving a
    // line or adding a field in the middle would make saved documents unreadable.
    s->XferReference(owner);
    name.ReadWrite(s);
    url.ReadWrite(s);
    // Done here as well as in PersistHyperlinkData::Set, because reading fills the fields without
    // passing through Set.
    if (s->IsReading()) {
        name.SetTranslatable(false);
        url.SetTranslatable(false);
    }
    // The list holds pointers, not values, so that reading can store into the fields.
    for (UID* uid : {&source, &destination, &target, &format, &style, &colour}) s->XferReference(*uid);
    for (int32_t* value : {&flags, &borderWidth, &highlight, &borderStyle, &viewSetting}) s->XferInt32(*value);
    s->XferRealNumber(viewValue);
}

bool HyperlinkRecord::Valid() const {
    // Any bit outside kHyperlinkKnownFlags fails, as do a border width of -1 and an infinite or
    // NaN view value. A border width of 0 is accepted.
    return (flags & ~kHyperlinkKnownFlags) == 0 && borderWidth >= 0 && std::isfinite(viewValue);
}

namespace SBOSRefInstantiate {

// Makes a range object for the reference that HyperlinkTextSource::GetTextRangeRef hands out.
// Other classes, and references to anything but a text source, give null.
IPMUnknown* Instantiate(const UIDRef& ref, ClassID cls) {
    IDataBase* db = ref.GetDataBase();
    if (cls != kHyperlinkTextRangeBoss || !IsObjectOf(db, ref.GetUID(), kTextSourceBoss)) return nullptr;
    // Filled in first because SpanOf leaves it alone when the source has no span. The range then
    // starts out empty but knows its owner, and its getters ask the story again later.
    OwnedTextSpanData span{0, 0, false, ref.GetUID()};
    SpanOf(db, RecordOf(db, ref.GetUID()).target, ref.GetUID(), &span);
    InterfacePtr<IOwnedTextSpan> range(
        static_cast<IOwnedTextSpan*>(CreateObject(kHyperlinkTextRangeBoss, IOwnedTextSpan::kIID)));
    if (!range) return nullptr;
    range->Set(db, span);
    // Gives up the pointer's hold on the object, so it outlives this function and the caller
    // becomes responsible for releasing it.
    return range.forget();
}

}  // namespace SBOSRefInstantiate

namespace Hyperlinks {

// Makes a pair of objects: a marker that the story owns at a position, and the anchor that
// hyperlinks use as destination. The anchor thereby follows its place in the text through the
// marker. The result is the anchor's UID, not the marker's.
UID NewTextAnchor(IDataBase* db, UID story, TextIndex at, const PMString& name, bool hidden) {
    // The marker needs a character to sit on, so an invisible one is put in at the position, and
    // PlaceOwnedItem below uses the same index.
    if (TextStories::Insert(db, story, at, std::u16string(1, kTextChar_ZeroWidthNonBreakingSpace)) != kSuccess)
        return kInvalidUID;
    HyperlinkRecord marker;
    marker.target = story;
    // The marker is made first because the anchor's record needs its UID. Its own owner has to
    // wait until the anchor exists.
    const UID markerUID = NewObject(db, kHyperlinkTextMarkerBoss, marker);
    HyperlinkRecord anchor;
    anchor.name = name;
    anchor.target = markerUID;
    anchor.flags = hidden ? kHyperlinkHidden : 0;
    const UID anchorUID = NewObject(db, kTextAnchorDestinationBoss, anchor);
    if (markerUID == kInvalidUID || anchorUID == kInvalidUID ||
        TextStories::PlaceOwnedItem(db, story, at, markerUID) != kSuccess)
        return kInvalidUID;
    // Closes the circle. HyperlinkMarker::GetAnchorUID and DeleteMarkerAnchor both start from this
    // field, so without it the anchor would not be removed with its marker.
    marker.owner = anchorUID;
    SetRecord(db, markerUID, marker);
    return anchorUID;
}

ErrorCode SetTextAnchor(IDataBase* db, UID anchor, const PMString& name, bool hidden) {
    if (!IsObjectOf(db, anchor, kTextAnchorDestinationBoss)) return kFailure;
    HyperlinkRecord r = RecordOf(db, anchor);
    r.name = name;
    // Only the hidden bit changes; the other flags, the marker and the owner come back unchanged
    // from the copy.
    r.flags = hidden ? (r.flags | kHyperlinkHidden) : (r.flags & ~kHyperlinkHidden);
    return SetRecord(db, anchor, r) ? kSuccess : kFailure;
}

// The URL is stored as given, without a test of its form. The new destination has no owner until
// NewHyperlink takes it.
UID NewURLDestination(IDataBase* db, const PMString& url, const PMString& name) {
    HyperlinkRecord r;
    r.url = url;
    r.name = name;
    return NewObject(db, kURLDestinationBoss, r);
}

UID NewPageDestination(IDataBase* db, UID page, double viewValue, int32_t viewSetting, const PMString& name) {
    InterfacePtr<IPageList> pages(db, db != nullptr ? db->GetRootUID() : kInvalidUID);
    // The page must be in the document's page list, so a UID of some other object is refused. The
    // view value must be finite, which HyperlinkRecord::Valid asks for too.
    if (!pages || pages->GetPageIndex(page, 1) < 0 || !std::isfinite(viewValue)) return kInvalidUID;
    HyperlinkRecord r;
    r.target = page;
    r.viewValue = viewValue;
    r.viewSetting = viewSetting;
    r.name = name;
    return NewObject(db, kPageDestinationBoss, r);
}

UID NewTextSource(IDataBase* db, UID story, TextIndex at, int32_t length, UID characterStyle) {
    InterfacePtr<ITextModel> model(db, story);
    if (!model) return kInvalidUID;
    HyperlinkRecord r;
    r.target = story;
    r.style = characterStyle;
    // The object comes before the span because the span stores the object's UID as its owner. That
    // order is why a refused span needs the clean-up below.
    const UID source = NewObject(db, kTextSourceBoss, r);
    if (source == kInvalidUID || TextStories::AddOwnedSpan(db, story, OwnedTextSpanData{at, length, false, source}) !=
                                     kSuccess) {
        // The span was not added: the source just made goes again (it is there to delete).
        if (source != kInvalidUID) (void)db->DeleteUID(source);
        return kInvalidUID;
    }
    return source;
}

UID NewPageItemSource(IDataBase* db, UID item) {
    // The item must be exactly what IsObjectOf accepts as a page item. Its record is not changed;
    // only the source refers to the item.
    if (!IsObjectOf(db, item, kPageItemBoss)) return kInvalidUID;
    HyperlinkRecord r;
    r.target = item;
    return NewObject(db, kPageItemSourceBoss, r);
}

// The name is also the pattern for the text: UpdateCrossReference copies it and replaces each ^p
// in it.
UID NewCrossReferenceFormat(IDataBase* db, const PMString& name, bool pointsAtAnchor) {
    HyperlinkRecord r;
    r.name = name;
    r.flags = pointsAtAnchor ? kFormatPointsAtAnchor : 0;
    return NewObject(db, kCrossReferenceFormatBoss, r);
}

// Turns a source into a cross-reference, or back into a plain source when format is kInvalidUID.
// The text is not touched until UpdateCrossReference runs.
ErrorCode SetCrossReference(IDataBase* db, UID source, UID format) {
    if (!IsSource(db, source) || (format != kInvalidUID && !IsObjectOf(db, format, kCrossReferenceFormatBoss)))
        return kFailure;
    HyperlinkRecord r = RecordOf(db, source);
    r.format = format;
    // Flag and format change together, so a source with the cross-reference flag set here has a
    // format as well.
    r.flags = format != kInvalidUID ? (r.flags | kHyperlinkCrossReference) : (r.flags & ~kHyperlinkCrossReference);
    return SetRecord(db, source, r) ? kSuccess : kFailure;
}

// Checks all its arguments before it creates anything, so a refusal leaves no object behind. A
// destination of kInvalidUID is allowed and gives a hyperlink that points nowhere yet.
UID NewHyperlink(IDataBase* db, const PMString& name, UID source, UID destination, const HyperlinkSettings& settings) {
    InterfacePtr<IHyperlinkList> list = ListOf(db);
    // Text anchors are the one kind of destination that several hyperlinks may share, so for them
    // alone the owner is not tested below.
    const bool anchor = IsObjectOf(db, destination, kTextAnchorDestinationBoss);
    // A source belongs to one hyperlink. Taking one that is already owned would leave the first
    // hyperlink with a source whose owner field names another.
    if (!list || !IsSource(db, source) || RecordOf(db, source).owner != kInvalidUID) return kInvalidUID;
    if (destination != kInvalidUID &&
        (!IsDestination(db, destination) || (!anchor && RecordOf(db, destination).owner != kInvalidUID)))
        return kInvalidUID;
    if (settings.borderWidth < 0 || (settings.colour != kInvalidUID && !db->IsValidUID(settings.colour)))
        return kInvalidUID;
    HyperlinkRecord r;
    r.name = name;
    r.source = source;
    r.destination = destination;
    r.flags = (settings.visible ? kHyperlinkVisible : 0) | (settings.borderShown ? kHyperlinkBorderShown : 0);
    r.borderWidth = settings.borderWidth;
    r.highlight = settings.highlight;
    r.borderStyle = settings.borderStyle;
    r.colour = settings.colour;
    // The hyperlink is created before its parts are updated, since they need its UID as their
    // owner.
    const UID hyperlink = NewObject(db, kHyperlinkBoss, r);
    if (hyperlink == kInvalidUID) return kInvalidUID;
    // For a shared anchor this overwrites the earlier owner: if A and then B use it, the field
    // names B. Code that needs all users of an anchor must therefore go through the list, as
    // DeleteMarkerAnchor does.
    for (UID part : {source, destination}) {
        if (part == kInvalidUID) continue;
        HyperlinkRecord p = RecordOf(db, part);
        p.owner = hyperlink;
        SetRecord(db, part, p);
    }
    list->AddHyperlink(hyperlink);
    return hyperlink;
}

// Removes the hyperlink with its source and, unless it is a text anchor, its destination. The
// hyperlink's own record goes last because the steps before it depend on what it names.
ErrorCode DeleteHyperlink(IDataBase* db, UID hyperlink) {
    InterfacePtr<IHyperlinkList> list = ListOf(db);
    // Removal from the list stands last in the condition, so it happens only once the class is
    // known to be right. A hyperlink that is not in the list is refused.
    if (!list || !IsObjectOf(db, hyperlink, kHyperlinkBoss) || !list->RemoveHyperlink(hyperlink)) return kFailure;
    const HyperlinkRecord r = RecordOf(db, hyperlink);
    // The span must go while the source still exists, because the story is found through the
    // source's record. Page item sources have no span.
    if (IsObjectOf(db, r.source, kTextSourceBoss)) {
        const UID story = RecordOf(db, r.source).target;
        // A source whose span is already gone needs nothing more; the hyperlink goes either way.
        (void)TextStories::RemoveOwnedSpan(db, story, r.source);
    }
    for (UID part : {r.source, r.destination}) {
        // A part may be missing because it was never set, or because it was deleted earlier;
        // neither stops the deletion.
        if (part == kInvalidUID || !db->IsValidUID(part)) continue;
        if (IsObjectOf(db, part, kTextAnchorDestinationBoss)) {
            HyperlinkRecord a = RecordOf(db, part);
            // The anchor stays for other hyperlinks. Its owner is cleared only when it names this
            // hyperlink; if a later one has taken it over, that entry must stand.
            if (a.owner == hyperlink) a.owner = kInvalidUID;
            SetRecord(db, part, a);
        } else if (!db->DeleteUID(part)) {
            return kFailure;
        }
    }
    return db->DeleteUID(hyperlink) ? kSuccess : kFailure;
}

// Gives the hyperlink a fresh page destination and disposes of the old one. The old object is not
// reused, since it may be of another class.
ErrorCode SetPageDestination(IDataBase* db, UID hyperlink, UID page, double viewValue, int32_t viewSetting) {
    if (!IsObjectOf(db, hyperlink, kHyperlinkBoss)) return kFailure;
    // Made first, so a page outside the document or a view value that is not finite is refused
    // while the hyperlink still has its old destination.
    const UID destination = NewPageDestination(db, page, viewValue, viewSetting, PMString());
    if (destination == kInvalidUID) return kFailure;
    HyperlinkRecord r = RecordOf(db, hyperlink);
    const UID old = r.destination;
    if (old != kInvalidUID && db->IsValidUID(old)) {
        // The same rule as in DeleteHyperlink: a text anchor may have other users and is only
        // released, while a page or URL destination belongs to this hyperlink and is deleted.
        if (IsObjectOf(db, old, kTextAnchorDestinationBoss)) {
            HyperlinkRecord a = RecordOf(db, old);
            if (a.owner == hyperlink) a.owner = kInvalidUID;
            SetRecord(db, old, a);
        } else if (!db->DeleteUID(old)) {
            return kFailure;
        }
    }
    r.destination = destination;
    SetRecord(db, hyperlink, r);
    // The destination was made without an owner; setting it now keeps NewHyperlink from giving it
    // to a second hyperlink.
    HyperlinkRecord d = RecordOf(db, destination);
    d.owner = hyperlink;
    SetRecord(db, destination, d);
    return kSuccess;
}

// Builds the source's text anew from its format. The way to the anchor runs from the source to its
// hyperlink, to that one's destination, to the marker and on to the marker's story. Each object
// that must exist is tested before the text is changed.
ErrorCode UpdateCrossReference(IDataBase* db, UID source) {
    if (!IsObjectOf(db, source, kTextSourceBoss)) return kFailure;
    const HyperlinkRecord s = RecordOf(db, source);
    if ((s.flags & kHyperlinkCrossReference) == 0 || !IsObjectOf(db, s.format, kCrossReferenceFormatBoss))
        return kFailure;
    const UID anchor = RecordOf(db, s.owner).destination;
    if (!IsObjectOf(db, anchor, kTextAnchorDestinationBoss)) return kFailure;
    const UID marker = RecordOf(db, anchor).target;
    const UID anchorStory = RecordOf(db, marker).target;
    const TextIndex anchorAt = OwnedIndexOf(db, anchorStory, marker);
    // The marker has lost its place in the story, so the reference has no goal and the old text is
    // kept.
    if (anchorAt < 0) return kFailure;
    // Stays empty when no page is found, and then ^p simply vanishes: "see page ^p" becomes "see
    // page " with the blank at its end.
    PMString pageText;
    if (const UID page = PageShowingText(db, anchorStory, anchorAt); page != kInvalidUID) {
        InterfacePtr<IPageList> pages(db, db->GetRootUID());
        if (pages) pages->GetPageNumberText(page, &pageText);
    }
    std::u16string text(RecordOf(db, s.format).name.View());
    // The search goes on behind the inserted text, so a page text that held ^p itself would not be
    // expanded again. With page text "12", "p. ^p/^p" first becomes "p. 12/^p", the search resumes
    // at 5, and the result is "p. 12/12".
    for (std::size_t at = text.find(u"^p"); at != std::u16string::npos; at = text.find(u"^p", at + pageText.size())) {
        text.replace(at, 2, pageText.View());
    }
    OwnedTextSpanData span;
    // The span is looked up just before it is used, and a source without one fails here with the
    // story unchanged.
    if (!SpanOf(db, s.target, source, &span)) return kFailure;
    if (TextStories::Replace(db, s.target, span.start, span.length, text) != kSuccess) return kFailure;
    // The length is set outright, so the span covers the new text exactly whatever the replacement
    // did to it. A span at 10 with length 4 and a new text of 9 UTF-16 units becomes start 10,
    // length 9.
    return TextStories::SetOwnedSpan(db, s.target, source, span.start, static_cast<int32_t>(text.size()));
}

}  // namespace Hyperlinks

// Hyperlink operations run through the same wrapper as link operations, so the two share one
// handling of commands and results.
ErrorCode RunHyperlinkCommand(const char* name, const std::function<ErrorCode()>& operation) {
    return RunLinksCommand(name, operation);
}
