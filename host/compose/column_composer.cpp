// Composing a column: lines of units a window at a time, the paragraph start positions and
// the tables placed at their anchors; and a table cell's box composed as a column.
#include "host/compose/column_composer.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/text/attribute_registry.h"
#include "host/text/story_parts.h"

namespace text_composer {

namespace {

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
    const __m128i four = _mm_set1_epi16(4), twentySix = _mm_set1_epi16(26), zero = _mm_setzero_si128();
    for (; j + 8 <= to; j += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + j));
        v = _mm_subs_epu16(_mm_add_epi16(v, four), twentySix);  // 0 where unit + 4 wraps to <= 26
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

// The paragraph start position: 0 anywhere, 1 next column, 2 next frame, 3 next page, 4 next
// odd page, 5 next even page.
const TextAttributeClassLink gStartPosition{{kTextAttrStartPositionBoss, "startposition", TextAttributeKind::kParagraph,
                                             kIID_ITEXTATTRENUM, true, kStartAnywhere, kStartNextEvenPage, kStartAnywhere}};

}  // namespace

TableComposition::TableAt& TableAtHook() {
    static TableComposition::TableAt hook = nullptr;
    return hook;
}
int64_t& TableStamp() {
    static int64_t stamp = 0;
    return stamp;
}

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

}  // namespace text_composer

namespace TableComposition {

using namespace text_composer;
using story_parts::PartsOf;

void SetTableAt(TableAt tableAt) { TableAtHook() = tableAt; }

void NoteTableChange() { ++TableStamp(); }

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
