// Tables in composition: what the composer asks of the table owned at a U+0016, and where it
// placed the table's frames. host/tables answers the questions (host/compose sees no tables).
//
// The U+0016 takes a line of its own (the line before it ends there). Its table's frames stack
// their rows; the primary frame sits on the U+0016's line, whose height is the frame's (cut at
// the parcel's bottom), each further frame at the top of the next parcel. A frame whose first
// row does not fit the rest of its parcel moves to the next parcel; rows below a parcel's bottom
// stay in their frame; a frame with no parcel left is overset. The text after the table
// continues below its last frame. Composition never makes or deletes frames.
#pragma once

#include <cstdint>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/uid.h"
#include "host/text/text_model.h"

namespace TableComposition {

// One table frame: its rows' heights, top to bottom, and its width.
struct FrameRows {
    UID frame;
    std::vector<double> rows;
    double width = 0;
};
// The frames of the table owned at an index of a story, the primary first; false when no table
// is owned there.
using TableAt = bool (*)(IDataBase* db, UID story, TextIndex at, std::vector<FrameRows>* frames);
void SetTableAt(TableAt tableAt);

// Call before a table changes or is read: stories that placed tables compose again from their
// first table.
void NoteTableChange();

// Where composition placed a table frame: the column item of its parcel, the parcel's number
// in the story, and its top and height there (the height cut at the parcel's bottom).
struct PlacedFrame {
    UID frame;
    UID item;
    int32_t parcel = -1;
    double top = 0, height = 0;
};
// The placed frames of the table at an index (composed first); a frame that is missing is
// overset.
std::vector<PlacedFrame> Placed(IDataBase* db, UID story, TextIndex anchor);

// Composes the text of [start, end) of a story in a box of width x height from its top, as a
// column (a U+0016 there takes a line of its own and shows no table); the lines that fit in
// *lines. Returns where composition stopped: below end, the rest is overset.
TextIndex ComposeBox(IDataBase* db, UID story, TextIndex start, TextIndex end, double width, double height,
                     std::vector<ComposedLine>* lines);

}  // namespace TableComposition
