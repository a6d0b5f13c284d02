// Text frames, frame lists, composition, the idle pump and the link and inset commands.
#include "host/text/text_frames.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/idle_task.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/layout/document_layout.h"
#include "host/layout/frame_commands.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/text/attribute_registry.h"
#include "host/text/story_text_move.h"
#include "host/text/story_parts.h"
#include "host/text/table_composition.h"
#include "host/text/text_attributes.h"
#include "host/text/text_frame_options.h"
#include "host/text/text_frames_internal.h"
#include "host/text/text_records.h"
#include "host/text/inlines.h"

using namespace story_parts;
using layout_records::InnerBoundsOf;
using layout_records::IsA;
using layout_records::IsChangeableItem;

bool TextInsets::Valid() const {
    for (double v : {left, top, right, bottom})
        if (!std::isfinite(v) || v < 0) return false;
    return true;
}

namespace {

constexpr TextIndex kNoDamage = std::numeric_limits<TextIndex>::max();

struct PlacedEntry;

// The composition of a story (not saved; one per story object, gone with it).
class IStoryComposition : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTORYCOMPOSITION;
    virtual void NoteChange(int32_t before) = 0;
    virtual void Damage(TextIndex from) = 0;
    virtual bool IsDamaged() const = 0;
    // The parcel composition would restart from; -1 when nothing is damaged.
    virtual int32_t FirstDamagedParcel() const = 0;
    virtual void Compose() = 0;
    virtual const std::vector<ComposedParcel>& Parcels() const = 0;
    virtual TextIndex End() const = 0;
    virtual int64_t Composed() const = 0;
    // The table frames placed, parcel by parcel.
    virtual const std::vector<std::vector<PlacedEntry>>& PlacedTables() const = 0;
};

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

// Reads the units and the sizes and leadings in effect, run by run.
class UnitReader {
public:
    UnitReader(const StoryParts& parts, TextIndex end) : parts_(parts), end_(end), styles_{parts.db, {}} {}
    // An inline's U+FFFC is as wide as its item.
    double InlineWidth(TextIndex at) const { return TextInlines::WidthAt(parts_.db, ::GetUID(parts_.model), at); }
    // The units from pos on that lie in one text block and one run of size and of leading (at
    // least 1 before the end), with that size and leading.
    int32_t Window(TextIndex pos, const char16_t** units, double* size, double* leading) {
        if (pos < chunkStart_ || pos >= chunkEnd_) {
            // The rest of the text block holding pos, read in place (nothing changes the text
            // while it composes).
            if (pos < 0 || pos >= parts_.text->GetLength()) return 0;
            const BlockPos at = parts_.text->Locate(pos);
            const PersistTextBlock* block = parts_.text->Block(at.block);
            const auto n = block != nullptr ? static_cast<int32_t>(block->Units().size()) - at.offset : 0;
            if (n < 1) return 0;
            chunk_ = block->Units().data() + at.offset;
            chunkStart_ = pos;
            chunkEnd_ = pos + n;
        }
        *units = chunk_ + (pos - chunkStart_);
        *size = Value(kTextAttrPointSizeBoss, pos, 12, &size_);
        *leading = Value(kTextAttrLeadingBoss, pos, -1, &leading_);
        return std::min({chunkEnd_, size_.end, leading_.end, end_}) - pos;
    }
    // The paragraph start position in effect at an index (0 anywhere when none).
    int32_t StartPosition(TextIndex at) {
        if (at >= start_.start && at < start_.end) return static_cast<int32_t>(start_.value);
        TextIndex next = at + 1;
        const AttributeBossList* source = ValueSourceAt(parts_, kTextAttrStartPositionBoss, at, styles_, &next);
        if (!start_.read || source != start_.source) {
            InterfacePtr<ITextAttrEnum> value(
                source != nullptr
                    ? static_cast<ITextAttrEnum*>(source->QueryByClassID(kTextAttrStartPositionBoss, ITextAttrEnum::kIID))
                    : nullptr);
            start_.value = value ? value->Get() : 0;
        }
        start_.start = at;
        start_.end = std::max(next, at + 1);
        start_.source = source;
        start_.read = true;
        return static_cast<int32_t>(start_.value);
    }
    // The index starts a paragraph: the story's start, or just after a CR.
    bool StartsParagraph(TextIndex at) const { return at == 0 || parts_.text->UnitAt(at - 1) == kTextChar_CR; }

private:
    struct Run {
        TextIndex start = 0, end = 0;
        double value = 0;
        const AttributeBossList* source = nullptr;
        bool read = false;
    };
    // The value in effect (op 14's order) up to where it may change; a list already read gives
    // its value again without asking.
    double Value(ClassID cls, TextIndex at, double fallback, Run* run) {
        if (at >= run->start && at < run->end) return run->value;
        TextIndex next = at + 1;
        const AttributeBossList* source = ValueSourceAt(parts_, cls, at, styles_, &next);
        if (!run->read || source != run->source) {
            InterfacePtr<ITextAttrRealNumber> value(
                source != nullptr ? static_cast<ITextAttrRealNumber*>(source->QueryByClassID(cls, ITextAttrRealNumber::kIID))
                                  : nullptr);
            run->value = value ? value->Get() : fallback;
        }
        run->start = at;
        run->end = std::max(next, at + 1);
        run->source = source;
        run->read = true;
        return run->value;
    }
    const StoryParts& parts_;
    TextIndex end_;
    ResolvedStyles styles_;
    const char16_t* chunk_ = nullptr;
    TextIndex chunkStart_ = 0, chunkEnd_ = 0;
    Run size_, leading_, start_;
};

// Paragraph start positions (kTextAttrStartPositionBoss).
enum StartPosition : int32_t {
    kStartAnywhere = 0,
    kStartNextColumn = 1,
    kStartNextFrame = 2,
    kStartNextPage = 3,
    kStartNextOddPage = 4,
    kStartNextEvenPage = 5,
};

// Where a column lies, for the paragraph start positions: its place in its frame, and the
// document page index of its frame and of the frame that shows the text before it (-1 for
// none), both worked out only when a paragraph asks.
struct ColumnPlace {
    int32_t column = 0;
    std::function<int32_t()> page;
    std::function<int32_t()> previousPage;
};

// A paragraph with this start position may start at the top of this column: any column for
// the next column, a frame's first for the next frame, a frame's first on a page after the
// previous text's (on an odd or even page number as asked) for the page positions. Page
// numbers are the page's index + 1. Unknown positions start anywhere.
bool MayStartHere(int32_t position, const ColumnPlace& place) {
    if (position < kStartNextColumn || position > kStartNextEvenPage || position == kStartNextColumn) return true;
    if (place.column != 0) return false;
    if (position == kStartNextFrame) return true;
    const int32_t page = place.page();
    if (page < 0 || page <= place.previousPage()) return false;
    if (position == kStartNextOddPage) return page % 2 == 0;
    if (position == kStartNextEvenPage) return page % 2 == 1;
    return true;
}

// The units composition treats one by one: line ends, inline places and table anchors. One
// comparison passes every other unit but U+0000 to U+0016 and U+FFFC to U+FFFF, which wrap to 0
// to 26.
inline bool IsLineUnit(char16_t c) {
    return static_cast<char16_t>(c + 4) <= 26 && (c == kTextChar_CR || c == u'\n' ||
                                                  c == kTextChar_ObjectReplacementCharacter || c == kTextChar_Table);
}

// The first unit of [from, to) that IsLineUnit may hold (checked by the caller's next
// step), else to; eight units a step where the processor can.
inline int32_t NextLineUnit(const char16_t* units, int32_t from, int32_t to) {
    int32_t j = from;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi16(4), seventeen = _mm_set1_epi16(26), zero = _mm_setzero_si128();
    for (; j + 8 <= to; j += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + j));
        v = _mm_subs_epu16(_mm_add_epi16(v, four), seventeen);  // 0 where unit + 4 wraps to <= 26
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero));
        if (mask != 0) {
            j += __builtin_ctz(static_cast<unsigned>(mask)) / 2;
            break;
        }
    }
#endif
    while (j < to && !IsLineUnit(units[j])) ++j;
    return j;
}

// How many of at most `most` units `unit` wide fit after `width` in `room` (width + k x unit
// at most room); 0 when the first does not. perUnit is 1 / unit, below 0 for units of no
// width. The room holds a slack of 1e-9 pt, far above the rounding of the product, so an
// exact fit counts.
inline int32_t FitCount(double width, double perUnit, double room, int32_t most) {
    if (perUnit < 0) return most;
    const double free = (room - width) * perUnit;
    return !(free > 0) ? 0 : free >= most ? most : static_cast<int32_t>(free);
}

TableComposition::TableAt& TableAtHook() {
    static TableComposition::TableAt hook = nullptr;
    return hook;
}
int64_t& TableStamp() {
    static int64_t stamp = 0;
    return stamp;
}

// A placed table frame, with the index of its table's U+0016.
struct PlacedEntry {
    TextIndex anchor = 0;
    TableComposition::PlacedFrame placed;
};
// The frames of a table still to place, from `next` on, each at the top of a parcel.
struct TableCarry {
    TextIndex anchor = -1;
    std::vector<TableComposition::FrameRows> frames;
    std::size_t next = 0;
    bool Pending() const { return next < frames.size(); }
};
// What a column of a story's frames knows of tables: the frames carried into it and the frames
// it places (null for a box of a cell).
struct TableFlow {
    IDataBase* db = nullptr;
    UID story;
    int32_t parcel = 0;
    TableCarry carry;
    std::vector<PlacedEntry> placed;
};

// A frame's height and the height it takes in a column with `room` left; false when its first
// row does not fit.
bool FitFrame(const TableComposition::FrameRows& frame, double room, double* taken) {
    constexpr double kEps = 1e-9;
    double height = 0;
    for (double h : frame.rows) height += h;
    if (!frame.rows.empty() && frame.rows.front() > room + kEps) return false;
    *taken = std::min(height, std::max(room, 0.0));
    return true;
}

// Fills one column from pos; returns where it stopped. Units are taken a window at a time
// (one text block, one size, one leading), so the loop over them is as plain as can be. A
// paragraph with a start position other than anywhere ends the column before it unless it
// would be the column's first line and may start there.
// startsParagraph tells whether pos starts a paragraph, and on return whether where the column
// stopped does.
TextIndex ComposeColumn(UnitReader& reader, TextIndex pos, TextIndex end, const ColumnPlace& place,
                        bool* startsParagraph, ComposedParcel* parcel, TableFlow* flow) {
    constexpr double kEps = 1e-9;
    const double room = parcel->width + kEps;
    double y = 0;
    // A table's further frames go first, one at the top of each column; the text after the
    // table follows the last.
    if (flow != nullptr && flow->carry.Pending()) {
        double taken = 0;
        const TableComposition::FrameRows& frame = flow->carry.frames[flow->carry.next];
        if (FitFrame(frame, parcel->height, &taken)) {
            flow->placed.push_back(PlacedEntry{flow->carry.anchor, {frame.frame, parcel->frame, flow->parcel, 0, taken}});
            y = taken;
            ++flow->carry.next;
        }
        if (flow->carry.Pending()) {
            parcel->span = 0;
            return pos;
        }
        flow->carry = TableCarry{};
    }
    // The width of a unit and its inverse, worked out when the size changes.
    double unitSize = -1, unit = 0, perUnit = 0;
    bool paragraphStart = *startsParagraph;
    while (pos < end) {
        const TextIndex start = pos;
        if (paragraphStart) {
            const int32_t position = reader.StartPosition(start);
            if (position != kStartAnywhere && (!parcel->lines.empty() || !MayStartHere(position, place))) break;
        }
        double width = 0, height = 0;
        bool ended = false, table = false;
        const bool lineStartsParagraph = paragraphStart;
        paragraphStart = false;
        while (pos < end && !ended) {
            const char16_t* units = nullptr;
            double size = 0, leading = 0;
            const int32_t n = reader.Window(pos, &units, &size, &leading);
            if (n < 1) {
                pos = end;
                break;
            }
            const double lineHeight = leading >= 0 ? leading : 1.2 * size;
            if (size != unitSize) {
                unitSize = size;
                unit = 0.5 * size;
                perUnit = unit > 0 ? 1 / unit : -1;
            }
            int32_t i = 0;
            while (i < n) {
                const char16_t c = units[i];
                if (c == kTextChar_CR || c == u'\n') {
                    ended = true;
                    paragraphStart = c == kTextChar_CR;
                    ++i;
                    break;
                }
                if (c == kTextChar_Table) {
                    // A table anchor takes a line of its own.
                    ended = true;
                    if (pos + i > start) break;
                    table = true;
                    ++i;
                    break;
                }
                if (c == kTextChar_ObjectReplacementCharacter) {
                    const double w = reader.InlineWidth(pos + i);
                    if (width + w > room) {
                        ended = true;
                        break;
                    }
                    width += w;
                    ++i;
                    continue;
                }
                // A stretch of plain units, all `unit` wide: as many as fit are counted at once,
                // and only those (and the one after) are read.
                const int32_t fit = FitCount(width, perUnit, room, n - i);
                const int32_t j = NextLineUnit(units, i + 1, i + fit);
                const int32_t taken = j - i < fit ? j - i : fit;
                width += taken * unit;
                i += taken;
                if (taken == fit && i < n && !IsLineUnit(units[i])) {
                    ended = true;
                    break;
                }
            }
            if (i > 0) height = std::max(height, lineHeight);
            pos += i;
        }
        std::vector<TableComposition::FrameRows> frames;
        if (table && flow != nullptr && TableAtHook() != nullptr && TableAtHook()(flow->db, flow->story, start, &frames) &&
            !frames.empty()) {
            // The primary frame on the anchor's line; the further frames in the next columns.
            double taken = 0;
            if (!FitFrame(frames.front(), parcel->height - y, &taken)) {
                pos = start;
                paragraphStart = lineStartsParagraph;
                break;
            }
            width = frames.front().width;
            flow->placed.push_back(PlacedEntry{start, {frames.front().frame, parcel->frame, flow->parcel, y, taken}});
            parcel->lines.push_back(ComposedLine{start, pos - start, y, taken, width});
            y += taken;
            if (frames.size() > 1) {
                flow->carry = TableCarry{start, std::move(frames), 1};
                break;
            }
            continue;
        }
        if (pos == start || y + height > parcel->height + kEps) {
            pos = start;
            paragraphStart = lineStartsParagraph;
            break;
        }
        parcel->lines.push_back(ComposedLine{start, pos - start, y, height, width});
        y += height;
    }
    parcel->span = pos - parcel->start;
    *startsParagraph = paragraphStart;
    return pos;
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
    void Compose() override;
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
    };
    Plan MakePlan() const;

    std::vector<ComposedParcel> parcels_;
    // Per parcel: the table frames it placed and the frames carried on after it.
    std::vector<std::vector<PlacedEntry>> placed_;
    std::vector<TableCarry> carry_;
    // The count of table changes when composed.
    int64_t tableStamp_ = 0;
    std::vector<FrameShape> shapes_;
    // The pages of the frames (column items) that paragraph start positions looked at, as
    // they were: a frame found on another page damages from its first parcel.
    std::vector<std::pair<UID, int32_t>> pagesSeen_;
    TextIndex damage_ = kNoDamage;
    TextIndex end_ = 0;
    int32_t known_ = kUnknown;
    bool unplaced_ = false;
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
    for (UID item : list->GetFrames()) plan.shapes.push_back(ShapeOf(db, item));
    TextIndex damage = damage_;
    if (known_ != impl->Record().changes || unplaced_) damage = 0;
    // A changed frame damages from its first parcel.
    std::size_t slot = 0;
    for (std::size_t i = 0; i < plan.shapes.size(); ++i) {
        if (i >= shapes_.size() || !(shapes_[i] == plan.shapes[i])) {
            damage = std::min(damage, slot < parcels_.size() ? parcels_[slot].start : end_);
            break;
        }
        slot += static_cast<std::size_t>(plan.shapes[i].columns);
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
    if (plan.shapes.size() < shapes_.size()) damage = std::min(damage, slot < parcels_.size() ? parcels_[slot].start : end_);
    for (const auto& [item, page] : pagesSeen_) {
        if (PageIndexOf(db, item) == page) continue;
        std::size_t first = 0;
        for (const FrameShape& shape : plan.shapes) {
            if (shape.item == item) {
                damage = std::min(damage, first < parcels_.size() ? parcels_[first].start : end_);
                break;
            }
            first += static_cast<std::size_t>(shape.columns);
        }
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

void StoryComposition::Compose() {
    Plan plan = MakePlan();
    if (!plan.damaged) return;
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
    std::vector<int32_t> pages(plan.shapes.size(), kPageUnknown);
    const auto pageOf = [&](int32_t frame) {
        if (frame < 0) return -1;
        int32_t& page = pages[static_cast<std::size_t>(frame)];
        if (page == kPageUnknown) {
            const UID item = plan.shapes[static_cast<std::size_t>(frame)].item;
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
    for (std::size_t f = 0; f < plan.shapes.size(); ++f) {
        const FrameShape& shape = plan.shapes[f];
        for (int32_t column = 0; column < shape.columns; ++column, ++slot) {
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
        }
    }
    shapes_ = std::move(plan.shapes);
    end_ = pos;
    tableStamp_ = TableStamp();
    damage_ = kNoDamage;
    known_ = parts.model->Record().changes;
    unplaced_ = false;
}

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

// The column item of a frame or of a column item itself; kInvalidUID for anything else.
UID ColumnItemOf(IDataBase* db, UID uid) {
    if (db == nullptr || !db->IsValidUID(uid)) return kInvalidUID;
    if (IsA(db, uid, kMultiColumnItemBoss)) return uid;
    InterfacePtr<IFrameData> frame(db, uid);
    return frame ? frame->GetTextContentUID() : kInvalidUID;
}

class TextFrameUtils final : public CPMUnknown<ITextFrameUtils> {
public:
    explicit TextFrameUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    ICommand* CreateMoveStoryTextCmd(const UIDRef& source, const UIDRef& target, const RangeData& range,
                                     int32_t) const override {
        return TextStories::NewMoveStoryTextCmd(source, target, range.start, range.end - range.start);
    }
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
        return column.forget();
    }
    UID GetOwningFrame(const ITextFrameColumn* column) const override {
        return column != nullptr ? layout_records::ParentFrameOf(::GetDataBase(column), ::GetUID(column)) : kInvalidUID;
    }
};

class PersistTextFrameList final : public CPMUnknown<ITextFrameList> {
public:
    explicit PersistTextFrameList(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetFrameCount() const override { return static_cast<int32_t>(frames_.size()); }
    ITextFrameEntry* QueryNthFrame(int32_t n) const override {
        const UID uid = GetNthFrameUID(n);
        if (uid == kInvalidUID) return nullptr;
        InterfacePtr<ITextFrameEntry> entry(::GetDataBase(this), uid);
        return entry.forget();
    }
    ITextModel* QueryTextModel(int32_t, int32_t, int32_t) const override {
        return static_cast<ITextModel*>(QueryInterface(ITextModel::kIID));
    }
    int32_t GetFirstDamagedParcel() const override {
        IStoryComposition* composition = CompositionOf(::GetDataBase(this), ::GetUID(this));
        return composition != nullptr && !frames_.empty() ? composition->FirstDamagedParcel() : -1;
    }
    UID GetNthFrameUID(int32_t n) const override {
        return n >= 0 && n < GetFrameCount() ? frames_[static_cast<std::size_t>(n)] : kInvalidUID;
    }
    int32_t GetFrameIndex(UID item) const override {
        auto it = std::find(frames_.begin(), frames_.end(), item);
        return it == frames_.end() ? -1 : static_cast<int32_t>(it - frames_.begin());
    }
    std::vector<UID> GetFrames() const override { return frames_; }
    void SetFrames(const std::vector<UID>& items) override {
        PreDirty();
        frames_ = items;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        text_records::XferUIDs(stream, frames_);
        if (stream->IsReading() && !text_records::Good(stream)) frames_.clear();
    }

private:
    std::vector<UID> frames_;
};

class PersistTextFrameColumn final : public CPMUnknown<ITextFrameColumn> {
public:
    explicit PersistTextFrameColumn(IPMUnknown* boss) : CPMUnknown(boss) {}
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
    void Recompose() override { (void)Composed(::GetDataBase(this), story_); }
    UID GetStoryUID() const override { return story_; }
    void SetStoryUID(UID story) override {
        PreDirty();
        story_ = story;
    }
    bool IsOverset() const override {
        IStoryComposition* composition = Composed(::GetDataBase(this), story_);
        InterfacePtr<ITextModel> model(::GetDataBase(this), story_);
        return composition != nullptr && model && Neighbour(1) == kInvalidUID &&
               composition->End() < model->GetNthThreadLength(0);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        stream->XferReference(story_);
        if (stream->IsReading() && !text_records::Good(stream)) story_ = kInvalidUID;
    }

private:
    TextColumnOptions Options() const {
        InterfacePtr<ITextColumnOptions> options(this, ITextColumnOptions::kIID);
        return options ? options->GetOptions() : TextColumnOptions{};
    }
    UID Neighbour(int32_t step) const {
        InterfacePtr<ITextFrameList> list(QueryFrameList());
        if (!list) return kInvalidUID;
        const int32_t at = list->GetFrameIndex(::GetUID(this));
        return at < 0 ? kInvalidUID : list->GetNthFrameUID(at + step);
    }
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

class TextComposer final : public CPMUnknown<ITextComposer> {
public:
    explicit TextComposer(IPMUnknown* boss) : CPMUnknown(boss) {}
    void RecomposeThread() override { (void)Composed(::GetDataBase(this), ::GetUID(this)); }
    void RecomposeThrough(TextIndex) override { RecomposeThread(); }
    void RecomposeQuick() override { RecomposeThread(); }
};

class PersistTextInset final : public CPMUnknown<ITextInset> {
public:
    explicit PersistTextInset(IPMUnknown* boss) : CPMUnknown(boss) {}
    TextInsets GetInsets() const override { return insets_; }
    void SetInsets(const TextInsets& insets) override {
        if (!insets.Valid() || insets == insets_) return;
        PreDirty();
        insets_ = insets;
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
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
    void SetInsets(const TextInsets& insets) override { insets_ = insets; }

private:
    TextInsets insets_;
};

class TextParcel final : public CPMUnknown<ITextParcel> {
public:
    explicit TextParcel(IPMUnknown* boss) : CPMUnknown(boss) {}
    ITextModel* QueryTextModel() const override {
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
        parcel_.lines.clear();
    }

private:
    IDataBase* db_ = nullptr;
    UID story_;
    ComposedParcel parcel_;
};

std::function<int32_t()>& IdleScript() {
    static std::function<int32_t()> script;
    return script;
}

// Every story with frames of the open documents, in document and story-list order.
std::vector<UIDRef> StoriesWithFrames() {
    std::vector<UIDRef> stories;
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IApplication> app(session ? session->QueryApplication() : nullptr);
    InterfacePtr<IDocumentList> documents(app ? app->QueryDocumentList() : nullptr);
    for (int32_t d = 0; documents && d < documents->GetDocCount(); ++d) {
        IDataBase* db = ::GetDataBase(documents->GetNthDoc(d));
        if (db == nullptr) continue;
        InterfacePtr<IStoryList> list(db, db->GetRootUID());
        for (int32_t s = 0; list && s < list->GetStoryCount(); ++s) {
            InterfacePtr<ITextFrameList> frames(db, list->GetNthStoryUID(s));
            if (frames && frames->GetFrameCount() > 0) stories.emplace_back(db, list->GetNthStoryUID(s));
        }
    }
    return stories;
}

class IdlePump final : public CPMUnknown<IIdlePump> {
public:
    explicit IdlePump(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t RunIdle(int32_t, const IdleTimer*) override {
        if (IdleScript()) return IdleScript()();
        bool composed = false;
        for (const UIDRef& story : StoriesWithFrames()) {
            IStoryComposition* composition = CompositionOf(story.GetDataBase(), story.GetUID());
            if (composition == nullptr || !composition->IsDamaged()) continue;
            if (composed) return -3;
            composition->Compose();
            composed = true;
        }
        return 0;
    }
};


// Links frame B (the second item) and the frames after it in its story behind frame A (the
// first): they join A's story right after A, the text they showed follows A's text, and B's
// story, left without frames, is deleted. Both must be text frames of two stories.
class LinkTextFramesCmd final : public Command {
public:
    explicit LinkTextFramesCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        if (items->size() != 2) return Fail();
        const UID a = ColumnItemOf(db, (*items)[0]), b = ColumnItemOf(db, (*items)[1]);
        InterfacePtr<ITextFrameColumn> frameA(db, a), frameB(db, b);
        if (!frameA || !frameB || a == b) return Fail();
        const UID storyA = frameA->GetStoryUID(), storyB = frameB->GetStoryUID();
        InterfacePtr<ITextFrameList> listA(db, storyA), listB(db, storyB);
        if (!listA || !listB || storyA == storyB) return Fail();
        const int32_t at = listA->GetFrameIndex(a), from = listB->GetFrameIndex(b);
        if (at < 0 || from < 0) return Fail();
        // Where the moved text goes and what moves, as composed before the link.
        const TextIndex into = frameA->TextStart() + frameA->TextSpan();
        InterfacePtr<ITextModel> modelA(db, storyA), modelB(db, storyB);
        const TextIndex moveFrom = from == 0 ? 0 : std::min(frameB->TextStart(), modelB->GetNthThreadLength(0) - 1);
        const TextIndex moveEnd = modelB->GetNthThreadLength(0) - 1;
        InterfacePtr<ITextStrand> textB(static_cast<ITextStrand*>(modelB->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
        const std::u16string moved = textB ? textB->ReadText(moveFrom, moveEnd - moveFrom) : std::u16string();
        const TextIndex intoA = std::min(into, modelA->GetNthThreadLength(0) - 1);

        std::vector<UID> framesA = listA->GetFrames(), framesB = listB->GetFrames();
        const std::vector<UID> moving(framesB.begin() + from, framesB.end());
        framesB.resize(static_cast<std::size_t>(from));
        framesA.insert(framesA.begin() + at + 1, moving.begin(), moving.end());
        listA->SetFrames(framesA);
        listB->SetFrames(framesB);
        for (UID item : moving) {
            InterfacePtr<ITextFrameColumn> frame(db, item);
            frame->SetStoryUID(storyA);
        }
        if (!moved.empty()) {
            if (TextStories::Delete(db, storyB, moveFrom, moveEnd - moveFrom) != kSuccess ||
                TextStories::Insert(db, storyA, intoA, moved) != kSuccess)
                return Fail();
        }
        if (framesB.empty()) DeleteStory(db, storyB);
        SetItemList(UIDList(UIDRef(db, a)));
    }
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
            inset->SetInsets(data->GetInsets());
        }
    }
    PMString* CreateName() override { return new PMString("Set Text Insets"); }
};

ClassDefinition Cmd(ClassID cls, ImplementationID impl, std::vector<InterfaceEntry> data, const char* name) {
    data.insert(data.begin(), InterfaceEntry{ICommand::kIID, impl});
    return ClassDefinition{cls, kInvalidClass, std::move(data), name};
}

// The paragraph start position: 0 anywhere, 1 next column, 2 next frame, 3 next page, 4 next
// odd page, 5 next even page.
const TextAttributeClassLink gStartPosition{{kTextAttrStartPositionBoss, "startposition", TextAttributeKind::kParagraph,
                                             kIID_ITEXTATTRENUM, true, kStartAnywhere, kStartNextEvenPage, kStartAnywhere}};

const HostClassLink gClasses[] = {
    HostClassLink{Cmd(kLinkTextFramesCmdBoss, kLinkTextFramesCmdImpl, {}, "kLinkTextFramesCmdBoss")},
    HostClassLink{Cmd(kSetTextInsetCmdBoss, kSetTextInsetCmdImpl, {{ITextInset::kIID, kTextInsetDataImpl}},
                      "kSetTextInsetCmdBoss")},
    HostClassLink{ClassDefinition{kTextParcelBoss, kInvalidClass, {{ITextParcel::kIID, kTextParcelImpl}},
                                  "kTextParcelBoss"}},
};

bool AttachStory(IDataBase* db, UID item) {
    InterfacePtr<ITextFrameColumn> frame(db, item);
    const UID story = frame ? TextStories::NewStory(db) : kInvalidUID;
    InterfacePtr<ITextFrameList> list(db, story);
    if (!list) return false;
    list->SetFrames({item});
    frame->SetStoryUID(story);
    return true;
}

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
        SetNewTextFrameHook(&AttachStory);
    }
};
const FrameRegistrations gRegistrations;

}  // namespace

namespace text_frames_internal {

void NoteChange(const IPMUnknown* model, int32_t before) {
    InterfacePtr<IStoryComposition> composition(const_cast<IPMUnknown*>(model), IStoryComposition::kIID);
    if (composition) composition->NoteChange(before);
}

ITextParcel* MakeParcel(IDataBase* db, UID story, TextIndex at) {
    ComposedParcel parcel;
    if (!TextFrames::FindParcel(db, story, at, &parcel)) return nullptr;
    InterfacePtr<ITextParcel> handle(static_cast<ITextParcel*>(CreateObject(kTextParcelBoss, ITextParcel::kIID)));
    auto* impl = dynamic_cast<TextParcel*>(handle.get());
    if (impl == nullptr) return nullptr;
    impl->Set(db, story, parcel);
    return handle.forget();
}

}  // namespace text_frames_internal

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

bool AttachNewStory(IDataBase* db, UID columnItem) { return AttachStory(db, columnItem); }

void SetIdlePumpScript(std::function<int32_t()> script) { IdleScript() = std::move(script); }

}  // namespace TextFrames

namespace TableComposition {

void SetTableAt(TableAt tableAt) { TableAtHook() = tableAt; }

void NoteTableChange() { ++TableStamp(); }

std::vector<PlacedFrame> Placed(IDataBase* db, UID story, TextIndex anchor) {
    std::vector<PlacedFrame> placed;
    IStoryComposition* composition = Composed(db, story);
    if (composition == nullptr) return placed;
    for (const std::vector<PlacedEntry>& parcel : composition->PlacedTables())
        for (const PlacedEntry& entry : parcel)
            if (entry.anchor == anchor) placed.push_back(entry.placed);
    return placed;
}

TextIndex ComposeBox(IDataBase* db, UID story, TextIndex start, TextIndex end, double width, double height,
                     std::vector<ComposedLine>* lines) {
    lines->clear();
    const StoryParts parts = PartsOf(db, story);
    if (!parts || start < 0 || end < start || end > parts.text->GetLength()) return start;
    UnitReader reader(parts, end);
    ComposedParcel box{kInvalidUID, 0, start, 0, width, height, {}};
    const ColumnPlace place{0, [] { return -1; }, [] { return -1; }};
    bool paragraphStart = start < end && reader.StartsParagraph(start);
    const TextIndex stop = ComposeColumn(reader, start, end, place, &paragraphStart, &box, nullptr);
    *lines = std::move(box.lines);
    return stop;
}

}  // namespace TableComposition

REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextFrameList, kPersistTextFrameListImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextFrameColumn, kPersistTextFrameColumnImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistTextInset, kPersistTextInsetImpl)
REGISTER_HOST_IMPLEMENTATION(StoryComposition, kStoryCompositionImpl)
REGISTER_HOST_IMPLEMENTATION(TextFrameEntry, kTextFrameEntryImpl)
REGISTER_HOST_IMPLEMENTATION(TextComposer, kTextComposerImpl)
REGISTER_HOST_IMPLEMENTATION(TextInsetData, kTextInsetDataImpl)
REGISTER_HOST_IMPLEMENTATION(TextParcel, kTextParcelImpl)
REGISTER_HOST_IMPLEMENTATION(IdlePump, kIdlePumpImpl)
REGISTER_HOST_IMPLEMENTATION(TextFrameUtils, kTextFrameUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(LinkTextFramesCmd, kLinkTextFramesCmdImpl)
REGISTER_HOST_IMPLEMENTATION(SetTextInsetCmd, kSetTextInsetCmdImpl)
