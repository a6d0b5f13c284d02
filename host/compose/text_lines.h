// Composed lines of text frames as objects: the line at a story index and its metrics, and the
// bounds of a parcel's text. They read composition (text_frames.h), so each composes first.
//
// A line is a handle outside any database (kTextLineBoss) that keeps the figures of the line
// when it was asked for; asking again after an edit gives a new handle. Its runs are its
// stretches of one point size. Metrics, as composition lays lines out:
// - a line's height is its leading (auto: 1.2 x the largest point size on it);
// - its baseline is its bottom;
// - each run reaches below the baseline by its descent, 0.25 x its point size.
//
// Operation numbers as in text_frames.h; the line finder is no host object, so its numbers
// count from its destructor's two slots.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/layout/geometry.h"
#include "host/text/text_model.h"

class ITextFrameLine;

// Where a line was asked for (ITextLine op 10): the index, the line's range and the run that
// holds the index, with that run's point size.
struct TextLinePosition {
    TextIndex at = 0;
    TextIndex lineStart = 0;
    int32_t lineSpan = 0;
    TextIndex runStart = 0;
    int32_t runSpan = 0;
    double pointSize = 0;
};

// On a line handle.
class ITextLine : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTLINE;
    // op 4: the line's metrics in its frame (the same handle), with a reference.
    virtual ITextFrameLine* QueryFrameLine() const = 0;
    // op 10: where the line was asked for.
    virtual void GetPosition(TextLinePosition* position) const = 0;
    // op 21 and op 28: the line's length and its first index.
    virtual int32_t GetSpan() const = 0;
    virtual TextIndex GetStart() const = 0;

    // The column item and column of the line, and its top and height in the column.
    virtual UID GetFrameUID() const = 0;
    virtual int32_t GetColumn() const = 0;
    virtual double GetTop() const = 0;
    virtual double GetHeight() const = 0;
};

// On a line handle: its metrics at a position ITextLine op 10 gave.
class ITextFrameLine : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTFRAMELINE;
    // op 33: the line's height.
    virtual double GetLineHeight(const TextLinePosition& position) const = 0;
    // op 34: how far the run at the position reaches below the baseline.
    virtual double GetDescent(const TextLinePosition& position) const = 0;
};

// The lines of a story by index (ITextLineAccess op 10). Valid while its story lives.
class ITextLineFinder {
public:
    virtual ~ITextLineFinder() = default;
    // op 2: the line holding an index, with a reference; null when no composed line holds it
    // (overset text, an index outside the first thread).
    virtual ITextLine* QueryLineAt(TextIndex at) const = 0;
};

// On a story (its frame list).
class ITextLineAccess : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTLINEACCESS;
    // op 10: the story's line finder (no reference: it lives with the story).
    virtual const ITextLineFinder* GetLineFinder() const = 0;
};

// On a parcel handle (kTextParcelBoss, from ITextParcelLayout op 14).
class ITextParcelShape : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTPARCELSHAPE;
    // op 70: the bounds of the parcel's text in its column: from the column's top to the
    // bottom of its last line, the column's width wide; empty for a parcel without lines.
    virtual PMRect GetTextBounds() const = 0;
};

// On a story (its frame list).
class ITextParcelLayout : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTPARCELLAYOUT;
    // op 14: the parcel holding an index, with a reference; null as ITextModel op 21.
    virtual ITextParcelShape* QueryParcelAt(TextIndex at) const = 0;
};

namespace TextLines {
// The line of a story holding an index (what IParagraphAccess op 15 and the finder answer).
ITextLine* QueryLineAt(IDataBase* db, UID story, TextIndex at);
}  // namespace TextLines
