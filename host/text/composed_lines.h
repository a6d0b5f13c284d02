// Composed lines: what the paragraph interface (0x233) op 15 hands out for the line that holds
// an index, and the measures of that line.
//
// A line handle (kComposedLineBoss) lives outside any database and keeps a copy of its
// column's composition, so it stays valid while the story changes. Operation numbers ("op N")
// count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/text/text_model.h"

class IDataBase;
class ILineFrame;

// Where a line lies: its column item, the column and the line's place in it.
struct ComposedLinePosition {
    UID frame;
    int32_t column = 0;
    int32_t line = 0;
};

class IComposedLine : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICOMPOSEDLINE;
    // op 4: the frame-level object of the line's column, with a reference.
    virtual ILineFrame* QueryLineFrame() const = 0;
    // op 10: the line's position.
    virtual void GetPosition(ComposedLinePosition* position) const = 0;

    virtual TextIndex GetStart() const = 0;
    virtual int32_t GetLength() const = 0;
};

class ILineFrame : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ILINEFRAME;
    // op 33: the height of the line at the position; 0 for a position outside the column.
    virtual double GetLineHeight(const ComposedLinePosition& position) const = 0;
    // op 34: its baseline's distance from the column's top (the line's bottom).
    virtual double GetBaseline(const ComposedLinePosition& position) const = 0;
};

namespace TextFrames {

// A handle of the composed line that holds an index of a story (composed first), with a
// reference; null when the index is not composed in a frame.
IComposedLine* QueryComposedLine(IDataBase* db, UID story, TextIndex at);

}  // namespace TextFrames
