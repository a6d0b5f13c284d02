// The composition of a story, its plan of what to compose again, the composer interface of
// stories and the composition queries.
#include "host/compose/story_composition.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "host/compose/smart_reflow.h"
#include "host/core/change_stamp.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/text/story_parts.h"

using namespace story_parts;
using namespace text_composer;
using layout_records::InnerBoundsOf;

namespace {

constexpr TextIndex kNoDamage = std::numeric_limits<TextIndex>::max();

// What of a frame shapes its parcels.
struct FrameShape {
    UID item;
    int32_t columns = 1;
    double columnWidth = 0, columnHeight = 0;
    friend bool operator==(const FrameShape&, const FrameShape&) = default;
};

FrameShape ShapeOf(IDataBase* db, UID item) {
    FrameShape shape{item};
    InterfacePtr<ITextColumns> columns(db, item);
    InterfacePtr<IHierarchy> hierarchy(db, item);
    if (!columns || !hierarchy) return shape;
    // A column item's bounds are its frame's.
    const UID frame = hierarchy->GetParentUID();
    InterfacePtr<ITextInset> inset(db, frame);
    const TextInsets in = inset ? inset->GetInsets() : TextInsets{};
    const PMRect bounds = frame != kInvalidUID ? InnerBoundsOf(db, frame) : PMRect();
    shape.columns = std::max(1, columns->GetColumnCount());
    shape.columnWidth =
        (bounds.Width() - in.left - in.right - (shape.columns - 1) * columns->GetGutter()) / shape.columns;
    shape.columnHeight = bounds.Height() - in.top - in.bottom;
    return shape;
}

constexpr int32_t kPageUnknown = -2;

// The document page index of the page a column item's frame lies on; -1 when none.
int32_t PageIndexOf(IDataBase* db, UID columnItem) {
    InterfacePtr<IHierarchy> frame(db, layout_records::ParentFrameOf(db, columnItem));
    InterfacePtr<ILayoutUtils> layout(static_cast<ILayoutUtils*>(UtilsBoss::QueryUtils(ILayoutUtils::kIID)));
    InterfacePtr<IPageList> pages(db, db->GetRootUID());
    if (!frame || !layout || !pages) return -1;
    const UID page = layout->GetOwnerPageUID(frame, 0);
    return page == kInvalidUID ? -1 : pages->GetPageIndex(page, 1);
}

class StoryComposition final : public CPMUnknown<IStoryComposition> {
public:
    explicit StoryComposition(IPMUnknown* boss) : CPMUnknown(boss) {}

    void NoteChange(int32_t before) override {
        if (known_ == before) {
            known_ = before + 1;
            unplaced_ = true;
        } else {
            known_ = kUnknown;
        }
    }
    void Damage(TextIndex from) override {
        damage_ = std::min(damage_, std::max(from, 0));
        unplaced_ = false;
    }
    bool IsDamaged() const override { return FirstDamagedParcel() >= 0; }
    int32_t FirstDamagedParcel() const override {
        Plan plan = MakePlan();
        return plan.damaged ? plan.restart : -1;
    }
    void Compose() override { ComposeUntil(std::numeric_limits<TextIndex>::max(), std::numeric_limits<int32_t>::max()); }
    void ComposeUntil(TextIndex through, int32_t lastParcel) override;
    const std::vector<ComposedParcel>& Parcels() const override { return parcels_; }
    TextIndex End() const override { return end_; }
    int64_t Composed() const override { return composed_; }
    const std::vector<std::vector<PlacedEntry>>& PlacedTables() const override { return placed_; }

private:
    static constexpr int32_t kUnknown = std::numeric_limits<int32_t>::min();

    struct Plan {
        bool damaged = false;
        int32_t restart = 0;  // the first parcel composed again
        std::vector<FrameShape> shapes;
        // Nothing persistent changed since shapes_ were found: they are the frames' shapes
        // (and shapes above is empty).
        bool sameShapes = false;
        uint64_t stamp = 0;  // ChangeStamp::Current() when planned
    };
    Plan MakePlan() const;

    std::vector<ComposedParcel> parcels_;
    // Per parcel: the table frames it placed and the frames carried on after it.
    std::vector<std::vector<PlacedEntry>> placed_;
    std::vector<TableCarry> carry_;
    // The count of table changes when composed.
    int64_t tableStamp_ = 0;
    std::vector<FrameShape> shapes_;
    // The change stamp at which shapes_ and pagesSeen_ were last found current: while it holds,
    // a plan takes them as they are instead of asking every frame for its shape again.
    mutable uint64_t shapesStamp_ = 0;
    mutable bool shapesKnown_ = false;
    // The pages of the frames (column items) that paragraph start positions looked at, as
    // they were: a frame found on another page damages from its first parcel.
    std::vector<std::pair<UID, int32_t>> pagesSeen_;
    TextIndex damage_ = kNoDamage;
    TextIndex end_ = 0;
    int32_t known_ = kUnknown;
    bool unplaced_ = false;
    // The last composition through the last frame left the story overset.
    bool oversetBefore_ = false;
    int64_t composed_ = 0;
};

StoryComposition::Plan StoryComposition::MakePlan() const {
    Plan plan;
    IDataBase* db = ::GetDataBase(this);
    const UID story = ::GetUID(this);
    InterfacePtr<ITextFrameList> list(db, story);
    InterfacePtr<ITextModel> model(db, story);
    auto* impl = dynamic_cast<PersistTextModel*>(model.get());
    if (!list || impl == nullptr) return plan;
    plan.stamp = ChangeStamp::Current();
    plan.sameShapes = shapesKnown_ && shapesStamp_ == plan.stamp;
    if (!plan.sameShapes)
        for (UID item : list->GetFrames()) plan.shapes.push_back(ShapeOf(db, item));
    const std::vector<FrameShape>& shapes = plan.sameShapes ? shapes_ : plan.shapes;
    TextIndex damage = damage_;
    if (known_ != impl->Record().changes || unplaced_) damage = 0;
    // A changed frame damages from its first parcel.
    std::size_t slot = 0;
    bool framesChanged = shapes.size() != shapes_.size();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (!plan.sameShapes && (i >= shapes_.size() || !(shapes_[i] == shapes[i]))) {
            damage = std::min(damage, slot < parcels_.size() ? parcels_[slot].start : end_);
            framesChanged = true;
            break;
        }
        slot += static_cast<std::size_t>(shapes[i].columns);
    }
    // A changed table damages from the first table placed, or from where composition stopped
    // (a table whose first row fitted nowhere may fit now).
    if (tableStamp_ != TableStamp()) {
        if (end_ < impl->GetNthThreadLength(0)) damage = std::min(damage, end_);
        for (std::size_t p = 0; p < placed_.size(); ++p) {
            if (placed_[p].empty()) continue;
            damage = std::min(damage, placed_[p].front().anchor);
            break;
        }
    }
    if (shapes.size() < shapes_.size()) damage = std::min(damage, slot < parcels_.size() ? parcels_[slot].start : end_);
    for (const auto& [item, page] : pagesSeen_) {
        if (plan.sameShapes || PageIndexOf(db, item) == page) continue;
        framesChanged = true;
        std::size_t first = 0;
        for (const FrameShape& shape : shapes) {
            if (shape.item == item) {
                damage = std::min(damage, first < parcels_.size() ? parcels_[first].start : end_);
                break;
            }
            first += static_cast<std::size_t>(shape.columns);
        }
    }
    if (!framesChanged) {
        shapesStamp_ = plan.stamp;
        shapesKnown_ = true;
    }
    if (damage == kNoDamage) return plan;
    plan.damaged = true;
    // Restart at the parcel holding the damage (the one before when it starts there, whose
    // last line may now take more); never past the first changed frame.
    std::size_t p = 0;
    while (p < parcels_.size() && parcels_[p].start + parcels_[p].span <= damage) ++p;
    if (p == parcels_.size()) {
        while (p > 0 && parcels_[p - 1].span == 0) --p;
        if (p > 0) --p;
    }
    if (p > 0 && p < parcels_.size() && parcels_[p].start >= damage) --p;
    // Columns left empty before a paragraph that starts further on may take it again.
    while (p > 0 && p < parcels_.size() && parcels_[p].span == 0) --p;
    plan.restart = static_cast<int32_t>(std::min(p, slot));
    return plan;
}

// Tells the document's subject that a story was found overset (or no longer so), the
// document's IOversetStoryData naming it meanwhile.
void ReportOverset(IDataBase* db, UID story) {
    InterfacePtr<IOversetStoryData> data(db, db->GetRootUID());
    InterfacePtr<ISubject> subject(db, db->GetRootUID());
    if (!data || !subject) return;
    const UID before = data->GetFrameListUID();
    data->SetFrameListUID(story);
    subject->Change(kStoryOversetMessage, kIID_ITEXTFRAMELIST, nullptr);
    data->SetFrameListUID(before);
}

void StoryComposition::ComposeUntil(TextIndex through, int32_t lastParcel) {
    Plan plan = MakePlan();
    if (!plan.damaged) return;
    const std::vector<FrameShape>& shapes = plan.sameShapes ? shapes_ : plan.shapes;
    IDataBase* db = ::GetDataBase(this);
    const StoryParts parts = PartsOf(db, ::GetUID(this));
    if (!parts) return;
    const TextIndex end = parts.model->GetNthThreadLength(0);
    const auto restart = static_cast<std::size_t>(plan.restart);
    TextIndex pos = restart < parcels_.size() ? parcels_[restart].start : 0;
    // The parcels composed again keep their lines' storage.
    std::vector<ComposedParcel> old(std::make_move_iterator(parcels_.begin() + static_cast<std::ptrdiff_t>(std::min(parcels_.size(), restart))),
                                    std::make_move_iterator(parcels_.end()));
    parcels_.resize(std::min(parcels_.size(), restart));
    placed_.resize(parcels_.size());
    carry_.resize(parcels_.size());
    TableFlow flow{db, ::GetUID(this), 0, parcels_.empty() ? TableCarry{} : carry_.back(), {}};
    UnitReader reader(parts, end);
    // Document page indexes of the frames, found only when a paragraph asks; the frame that
    // shows the last text so far (-1: none yet).
    std::vector<int32_t> pages(shapes.size(), kPageUnknown);
    const auto pageOf = [&](int32_t frame) {
        if (frame < 0) return -1;
        int32_t& page = pages[static_cast<std::size_t>(frame)];
        if (page == kPageUnknown) {
            const UID item = shapes[static_cast<std::size_t>(frame)].item;
            page = PageIndexOf(db, item);
            auto seen = std::find_if(pagesSeen_.begin(), pagesSeen_.end(), [item](const auto& p) { return p.first == item; });
            if (seen == pagesSeen_.end()) pagesSeen_.emplace_back(item, page);
            else seen->second = page;
        }
        return page;
    };
    int32_t lastTextFrame = -1;
    bool paragraphStart = pos < end && reader.StartsParagraph(pos);
    std::size_t slot = 0;
    std::size_t slots = 0;
    for (const FrameShape& shape : shapes) slots += static_cast<std::size_t>(shape.columns);
    bool partial = false;
    for (std::size_t f = 0; f < shapes.size() && !partial; ++f) {
        const FrameShape& shape = shapes[f];
        for (int32_t column = 0; column < shape.columns && !partial; ++column, ++slot) {
            if (slot < restart) {
                if (slot < parcels_.size() && parcels_[slot].span > 0) lastTextFrame = static_cast<int32_t>(f);
                continue;
            }
            ComposedParcel parcel{shape.item, column, pos, 0, shape.columnWidth, shape.columnHeight, {}};
            if (slot - restart < old.size()) {
                parcel.lines = std::move(old[slot - restart].lines);
                parcel.lines.clear();
            }
            const ColumnPlace place{column, [&, f] { return pageOf(static_cast<int32_t>(f)); },
                                    [&] { return pageOf(lastTextFrame); }};
            flow.parcel = static_cast<int32_t>(slot);
            flow.placed.clear();
            pos = ComposeColumn(reader, pos, end, place, &paragraphStart, &parcel, &flow);
            if (parcel.span > 0) lastTextFrame = static_cast<int32_t>(f);
            parcels_.push_back(std::move(parcel));
            placed_.push_back(flow.placed);
            carry_.push_back(flow.carry);
            ++composed_;
            // Stopping short of the last parcel leaves the rest damaged from where it stopped.
            partial = slot + 1 < slots && (pos > through || static_cast<int64_t>(slot) >= lastParcel);
        }
    }
    if (!plan.sameShapes) shapes_ = std::move(plan.shapes);
    shapesStamp_ = plan.stamp;
    shapesKnown_ = true;
    end_ = pos;
    tableStamp_ = TableStamp();
    damage_ = partial ? pos : kNoDamage;
    known_ = parts.model->Record().changes;
    unplaced_ = false;
    if (partial) return;
    const bool overset = !shapes_.empty() && end_ < end;
    const bool report = overset || oversetBefore_;
    oversetBefore_ = overset;
    if (report) ReportOverset(db, ::GetUID(this));
    // Only a finished composition knows which pages hold nothing of the story.
    SmartReflow::AfterComposition(db, ::GetUID(this), parcels_, end_, end);
}

class OversetStoryData final : public CPMUnknown<IOversetStoryData> {
public:
    explicit OversetStoryData(IPMUnknown* boss) : CPMUnknown(boss) {}
    UID GetFrameListUID() const override { return story_; }
    ITextFrameList* QueryFrameList() const override {
        IDataBase* db = ::GetDataBase(this);
        if (story_ == kInvalidUID || db == nullptr || !db->IsValidUID(story_)) return nullptr;
        InterfacePtr<ITextFrameList> list(db, story_);
        return list.forget();
    }
    void SetFrameListUID(UID story) override { story_ = story; }

private:
    UID story_;
};

class TextComposer final : public CPMUnknown<ITextComposer> {
public:
    explicit TextComposer(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Composing is what is asked; the composition stays with the story.
    void RecomposeThread() override { (void)Composed(::GetDataBase(this), ::GetUID(this)); }
    void RecomposeThrough(TextIndex at) override {
        if (IStoryComposition* composition = CompositionOf(::GetDataBase(this), ::GetUID(this)))
            composition->ComposeUntil(std::max<TextIndex>(at, 0), std::numeric_limits<int32_t>::max());
    }
    void RecomposeQuick() override { RecomposeThread(); }
};

}  // namespace

namespace text_composer {

IStoryComposition* CompositionOf(IDataBase* db, UID story) {
    if (db == nullptr || !db->IsValidUID(story) || db->GetClass(story) != kTextStoryBoss) return nullptr;
    InterfacePtr<IStoryComposition> composition(db, story);
    return composition.get();  // the story's database keeps it alive
}

IStoryComposition* Composed(IDataBase* db, UID story) {
    IStoryComposition* composition = CompositionOf(db, story);
    if (composition != nullptr) composition->Compose();
    return composition;
}

}  // namespace text_composer

namespace TextFrames {

std::vector<ComposedParcel> ComposedParcels(IDataBase* db, UID story) {
    IStoryComposition* composition = Composed(db, story);
    return composition != nullptr ? composition->Parcels() : std::vector<ComposedParcel>{};
}

bool FindParcel(IDataBase* db, UID story, TextIndex at, ComposedParcel* out) {
    IStoryComposition* composition = Composed(db, story);
    InterfacePtr<ITextModel> model(db, story);
    if (composition == nullptr || !model || at < 0 || at >= model->GetNthThreadLength(0)) return false;
    const ComposedParcel* found = nullptr;
    for (const ComposedParcel& parcel : composition->Parcels()) {
        if (parcel.span > 0 && parcel.start <= at) found = &parcel;
        if (parcel.start > at) break;
    }
    if (found == nullptr) return false;
    *out = *found;
    return true;
}

bool LineMetricsAt(IDataBase* db, UID story, TextIndex at, double* height, double* baseline) {
    ComposedParcel parcel;
    if (!FindParcel(db, story, at, &parcel)) return false;
    for (const ComposedLine& line : parcel.lines) {
        if (at >= line.start && at < line.start + line.length) {
            *height = line.height;
            *baseline = line.top + line.height;
            return true;
        }
    }
    return false;
}

TextIndex ComposedEnd(IDataBase* db, UID story) {
    IStoryComposition* composition = Composed(db, story);
    return composition != nullptr ? composition->End() : 0;
}

void Damage(IDataBase* db, UID story, TextIndex from) {
    if (IStoryComposition* composition = CompositionOf(db, story)) composition->Damage(from);
}

int64_t ParcelsComposed(IDataBase* db, UID story) {
    IStoryComposition* composition = CompositionOf(db, story);
    return composition != nullptr ? composition->Composed() : 0;
}

}  // namespace TextFrames

namespace TableComposition {

std::vector<PlacedFrame> Placed(IDataBase* db, UID story, TextIndex anchor) {
    std::vector<PlacedFrame> placed;
    IStoryComposition* composition = Composed(db, story);
    if (composition == nullptr) return placed;
    for (const std::vector<PlacedEntry>& parcel : composition->PlacedTables())
        for (const PlacedEntry& entry : parcel)
            if (entry.anchor == anchor) placed.push_back(entry.placed);
    return placed;
}

}  // namespace TableComposition

REGISTER_HOST_IMPLEMENTATION(StoryComposition, kStoryCompositionImpl)
REGISTER_HOST_IMPLEMENTATION(TextComposer, kTextComposerImpl)
REGISTER_HOST_IMPLEMENTATION(OversetStoryData, kOversetStoryDataImpl)
