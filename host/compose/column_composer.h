// Composing one column of a story's frames, or a box of a table cell: its lines, the
// paragraph start positions and the tables it places (the rules are text_frames.h's head
// comment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/compose/table_composition.h"
#include "host/compose/text_frames.h"
#include "host/compose/unit_reader.h"
#include "host/core/uid.h"

namespace text_composer {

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

// The hook that answers the table owned at a U+0016, and the count of table changes (a story
// that placed a table composes again from it when the count moved).
TableComposition::TableAt& TableAtHook();
int64_t& TableStamp();

// Fills one column from pos; returns where it stopped. Units are taken a window at a time
// (one text block, one size, one leading), so the loop over them is as plain as can be. A
// paragraph with a start position other than anywhere ends the column before it unless it
// would be the column's first line and may start there.
// startsParagraph tells whether pos starts a paragraph, and on return whether where the column
// stopped does.
TextIndex ComposeColumn(UnitReader& reader, TextIndex pos, TextIndex end, const ColumnPlace& place,
                        bool* startsParagraph, ComposedParcel* parcel, TableFlow* flow);

}  // namespace text_composer
