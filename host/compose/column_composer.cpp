// Composing a column: lines of units a window at a time, the paragraph start positions and
// the tables placed at their anchors; and a table cell's box composed as a column.
#include "host/compose/column_composer.h"

#include <algorithm>

#include "host/compose/line_breaks.h"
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
    const UnitKind* kinds = UnitKinds();
    bool paragraphStart = *startsParagraph;
    while (pos < end) {
        const TextIndex start = pos;
        if (paragraphStart) {
            const int32_t position = reader.StartPosition(start);
            if (position != kStartAnywhere && (!parcel->lines.empty() || !MayStartHere(position, place))) break;
        }
        // width: the units up to the last that takes room; hanging: the white space after
        // them, which takes none at the line's end. The last break opportunity passed, with the
        // line's width and height had it ended there.
        double width = 0, hanging = 0, height = 0;
        TextIndex breakAt = -1;
        double breakWidth = 0, breakHeight = 0;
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
            const double unit = 0.5 * size;
            int32_t i = 0;
            for (; i < n; ++i) {
                const char16_t c = units[i];
                double w = unit;
                bool pair = false;
                switch (kinds[c]) {
                    case UnitKind::kZeroWidth: w = -1; break;
                    case UnitKind::kSpace: w = -2; break;
                    case UnitKind::kHighSurrogate:
                        // A pair stays whole: two units wide, or none for a zero width character.
                        pair = i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
                        if (pair) w = IsZeroWidthPair(c, units[i + 1]) ? -1 : 2 * unit;
                        break;
                    case UnitKind::kSpecial:
                        if (c == kTextChar_CR || c == u'\n') {
                            ended = true;
                            paragraphStart = c == kTextChar_CR;
                            break;
                        }
                        if (c == kTextChar_Table) {
                            // A table anchor takes a line of its own.
                            ended = true;
                            table = pos + i == start;
                            break;
                        }
                        w = reader.InlineWidth(pos + i);
                        if (!(w > 0)) w = -1;
                        break;
                    case UnitKind::kPlain: break;
                }
                if (ended) {
                    // The return and the table anchor stay on the line; a table anchor after
                    // other units starts the next one.
                    if (c != kTextChar_Table || table) {
                        height = std::max(height, lineHeight);
                        ++i;
                    }
                    break;
                }
                if (w == -1) {  // takes no room; a surrogate pair's two units together
                    height = std::max(height, lineHeight);
                    if (pair) ++i;
                    continue;
                }
                if (w == -2) {
                    height = std::max(height, lineHeight);
                    hanging += unit;
                    continue;
                }
                const TextIndex at = pos + i;
                if (at > start && reader.BreakBefore(at)) {
                    breakAt = at;
                    breakWidth = width;
                    breakHeight = height;
                }
                if (width + hanging + w > room) {
                    ended = true;
                    if (breakAt > start) {
                        // Back to the last opportunity: the word moves to the next line whole.
                        pos = breakAt;
                        width = breakWidth;
                        height = breakHeight;
                        i = -1;
                    }
                    // Else a word wider than the column breaks before the unit that does not fit.
                    break;
                }
                width += hanging + w;
                hanging = 0;
                height = std::max(height, lineHeight);
                // The low surrogate of a pair goes with its high one.
                if (pair) ++i;
            }
            if (i >= 0) pos += i;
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
