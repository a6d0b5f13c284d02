// Text frames: the frames a story's text flows through, their frame list and composition.
//
// A text frame is a frame (a spline item with IFrameData) whose child is a column item
// (kMultiColumnItemBoss: ITextColumns for its columns and gutter, ITextFrameColumn for its
// place in a story). Its insets (ITextInset, on the frame) and columns shape composition.
// A story's frame list (ITextFrameList, on the story) names its column items in order; each
// column of each frame is one parcel. Composition is kept beside the story (never saved) and
// worked out again from the first damaged parcel on when it is asked for:
// - column width = (inner width - left and right insets - (columns - 1) x gutter) / columns,
//   column height = inner height - top and bottom insets;
// - each unit is 0.5 x its point size wide; CR, LF, a U+FFFC without an inline and the
//   default ignorables (U+00AD, U+200B-U+200F, U+2060, U+FEFF ...) take no room, the U+FFFC
//   of an inline its item's width. A line ends after a CR or an LF, or at the last line break
//   opportunity (ICU's line rules, root locale, per paragraph) before a unit that does not
//   fit; a word wider than the column breaks before the unit that does not fit. White space
//   at a line's end hangs: it stays on the line and takes no room there (nor in the line's
//   width). A line is as high as its leading (auto: 1.2 x
//   the largest point size on it) and its baseline is its bottom; a line that does not fit
//   the column's height goes to the next column; a column that cannot hold one line (or one
//   unit of it) stays empty; what is left after the last column is overset;
// - a U+0016 takes a line of its own; the table owned there (table_composition.h) stacks its
//   rows on that line and in the next columns;
// - a paragraph whose start position (kTextAttrStartPositionBoss) asks for the next column
//   starts at the top of a column, for the next frame at the top of a frame's first column,
//   for the next page at the top of a frame's first column on a page after the one that shows
//   the text before it (for the next odd or even page, one whose number, its index + 1, is odd
//   or even); the columns passed over stay empty. A frame on no page never takes a paragraph
//   that asks for a page.
// - an edit damages from the parcel of its index, an attribute change from its paragraph, a
//   change of a frame (bounds, columns, insets, the frame list) from the frame's first parcel,
//   ITextModel op 10 the range given; anything else that changed the story (undo, redo, a
//   file read) damages all of it.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/core/command.h"
#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"
#include "host/text/range_data.h"
#include "host/text/text_model.h"

class IdleTimer;
class IFrameData;
class ITextFrameList;

// On a column item. Stream: story UID.
class ITextFrameColumn : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTFRAMECOLUMN;
    // op 3 and op 4: the first index its columns show and how many units they show (composed
    // first); 0 and 0 for a frame of no story.
    virtual TextIndex TextStart() const = 0;
    virtual int32_t TextSpan() const = 0;
    // op 7: the story whose text the frame shows (the UID that carries its text model);
    // kInvalidUID for a frame of no story.
    virtual UID GetTextModelUID() const = 0;
    // op 8: the frame list of its story, with a reference; null for a frame of no story.
    virtual ITextFrameList* QueryFrameList() const = 0;
    // op 14 to op 24: the stored options (text_frame_options.h): the first-baseline offset
    // code (0-5) and minimum, the vertical justification code (0-3) and its spacing limit,
    // the frame's setting 24 (0-4).
    virtual int32_t GetFirstBaselineKind() const = 0;            // op 14
    virtual double GetFirstBaselineMinimum() const = 0;          // op 16
    virtual int32_t GetVerticalJustification() const = 0;        // op 18
    virtual double GetVerticalJustificationLimit() const = 0;    // op 20
    virtual int32_t GetFrameSetting24() const = 0;               // op 24
    // op 45 and op 47: the column item before and after it in its story; kInvalidUID at the
    // ends.
    virtual UID GetPreviousFrameUID() const = 0;
    virtual UID GetNextFrameUID() const = 0;
    // op 56: composes its story up to this frame's end (the frames after it are left to be
    // composed later).
    virtual void Recompose() = 0;

    virtual UID GetStoryUID() const = 0;
    virtual void SetStoryUID(UID story) = 0;
    // Text of the story is left after this frame, and it is the last.
    virtual bool IsOverset() const = 0;
};

// On a column item: what a frame list's entry answers.
class ITextFrameEntry : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTFRAMEENTRY;
    // op 3: the column item itself (ITextFrameColumn), with a reference.
    virtual ITextFrameColumn* QueryFrame() const = 0;
    // op 4 and op 5: its first index and span, as ITextFrameColumn ops 3 and 4.
    virtual TextIndex GetStart() const = 0;
    virtual int32_t GetSpan() const = 0;
};

// On a story: its frames in order. Stream: count, column item UIDs.
class ITextFrameList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTFRAMELIST;
    // op 8: the number of frames.
    virtual int32_t GetFrameCount() const = 0;
    // op 10: the n-th frame as an entry, with a reference; null outside the list.
    virtual ITextFrameEntry* QueryNthFrame(int32_t n) const = 0;
    // op 21: the story's text model, with a reference (the arguments are reserved, 0).
    virtual ITextModel* QueryTextModel(int32_t a, int32_t b, int32_t c) const = 0;
    // op 24: the index of the first damaged parcel; -1 when nothing is damaged. Does not
    // compose.
    virtual int32_t GetFirstDamagedParcel() const = 0;

    virtual UID GetNthFrameUID(int32_t n) const = 0;
    virtual int32_t GetFrameIndex(UID columnItem) const = 0;
    virtual std::vector<UID> GetFrames() const = 0;
    virtual void SetFrames(const std::vector<UID>& columnItems) = 0;
};

// On a frame list (the story): recomposition now, without the idle pump.
class ITextComposer : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTCOMPOSER;
    virtual void RecomposeThread() = 0;                 // op 3
    // op 4: up to the parcel of the index (when the frames after it hold no damage, they are
    // left to be composed later).
    virtual void RecomposeThrough(TextIndex at) = 0;
    virtual void RecomposeQuick() = 0;                  // op 8: as op 3
};

// On a document (not saved): the story that an overset report names while the document's
// subject broadcasts it (kStoryOversetMessage, protocol kIID_ITEXTFRAMELIST). A composition
// that composed a story through its last frame reports it when it finds the story overset, and
// when the story was overset after the composition before (so it also tells that it fits
// now); a story that fits before and after is not reported, nor is a composition that stopped
// short of the last frame. Composition stays lazy: a story is reported again each time it is
// composed and stays overset.
class IOversetStoryData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IOVERSETSTORYDATA;
    // The story (the UID of its frame list); kInvalidUID outside a report.
    virtual UID GetFrameListUID() const = 0;
    // Its frame list, with a reference; null outside a report.
    virtual ITextFrameList* QueryFrameList() const = 0;
    virtual void SetFrameListUID(UID story) = 0;
};

// On frames: the space between the frame's inner bounds and its text, in points. Stream:
// left, top, right, bottom (reals, each finite and from 0).
struct TextInsets {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Valid() const;
    friend bool operator==(const TextInsets&, const TextInsets&) = default;
};
class ITextInset : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTINSET;
    virtual TextInsets GetInsets() const = 0;
    // Refuses insets that are not valid.
    virtual void SetInsets(const TextInsets& insets) = 0;
};

// A parcel handle (outside any database) from ITextModel op 21: one column of a frame.
class ITextParcel : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTPARCEL;
    // op 9: the text model, with a reference.
    virtual ITextModel* QueryTextModel() const = 0;

    virtual UID GetFrameUID() const = 0;  // the column item: the parcel's UID
    virtual int32_t GetColumn() const = 0;
    virtual TextIndex GetStart() const = 0;
    virtual int32_t GetSpan() const = 0;
};

// On the session: the idle work of composition.
class IIdlePump : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IIDLEPUMP;
    // op 3: composes one damaged story of the open documents; -3 when another damaged story
    // remains, 0 otherwise. Runs nothing else. flags is reserved; the timer is not asked.
    virtual int32_t RunIdle(int32_t flags, const IdleTimer* timer) = 0;
};

// On the utils boss.
class ITextFrameUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ITEXTFRAMEUTILS;
    // op 8: a new command (one reference) that moves the text of one story over a range of
    // another (story_text_move.h); the flags are reserved (0). Null when it cannot be made.
    virtual ICommand* CreateMoveStoryTextCmd(const UIDRef& source, const UIDRef& target, const RangeData& range,
                                             int32_t flags) const = 0;
    // op 76: the page a text frame (the frame or its column item) lies on, as ILayoutUtils op 4
    // finds it for the frame (its spread when on no page); kInvalidUID for anything else.
    virtual UID GetPageOfTextFrame(const UIDRef& frame) const = 0;
    // op 77: the column item (the text frame) that a frame holds, with a reference; null for
    // null and for frames that hold no text.
    virtual ITextFrameColumn* QueryTextFrameOfFrame(const IFrameData* frame) const = 0;
    // op 81: the frame (spline item) that holds a column item; kInvalidUID for null.
    virtual UID GetOwningFrame(const ITextFrameColumn* column) const = 0;
};

// A composed line (indexes of the story; top and height in the column, from its top).
struct ComposedLine {
    TextIndex start = 0;
    int32_t length = 0;
    double top = 0;
    double height = 0;
    double width = 0;
};

// A composed parcel: one column of a frame.
struct ComposedParcel {
    UID frame;  // the column item
    int32_t column = 0;
    TextIndex start = 0;
    int32_t span = 0;
    double width = 0, height = 0;
    std::vector<ComposedLine> lines;
};

namespace TextFrames {

// The story's parcels, composed first; empty for a story without frames.
std::vector<ComposedParcel> ComposedParcels(IDataBase* db, UID story);
// The parcel holding an index (the last parcel with text for the index past them); false
// when the story has no parcel or the index lies outside its first thread.
bool FindParcel(IDataBase* db, UID story, TextIndex at, ComposedParcel* parcel);
// The line holding an index: its height and its baseline's distance from its column's top.
bool LineMetricsAt(IDataBase* db, UID story, TextIndex at, double* height, double* baseline);
// Where composition stopped: the story is overset when this is below its first thread's
// length.
TextIndex ComposedEnd(IDataBase* db, UID story);

// Marks the story damaged from an index (the edits call it).
void Damage(IDataBase* db, UID story, TextIndex from);
// Parcels composed since the story was made or read, for tests.
int64_t ParcelsComposed(IDataBase* db, UID story);

// Makes a new story and gives it the column item as its only frame (outside any command
// too; inside one, undoably). false when either is missing.
bool AttachNewStory(IDataBase* db, UID columnItem);

// For tests: a script that answers the idle pump in place of composing (its calls are
// counted by the script); none restores composing.
void SetIdlePumpScript(std::function<int32_t()> script);

}  // namespace TextFrames
