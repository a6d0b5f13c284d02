// The caret rule of the text selection suite: what the link attribute at the insertion point
// becomes when a caret stays or moves by one character, so that typing that continues a link
// stays inside it and typing at a thread or paragraph start, at the last index or right after
// a link does not extend it.
//
// The rule is kept apart from the host's selection so that the state it carries from one
// selection change to the next can be read, and driven, on its own.
#pragma once

#include <cstdint>

#include "datalink/shared/link_tag.h"

// What the suite remembers of the caret between selection changes.
struct CaretTrackingState {
    plom_multitag caretTag{};       // the link tag found at the caret at the previous change
    int32_t previousIndex = -1;     // -1 no caret yet, -2 the selection was a range
    int32_t previousInside = 1;     // inside at the previous change
    int32_t insideNow = 1;          // the caret is neither at the thread's start nor a paragraph's

    // The state at start-up: no caret tag, no previous caret, previous inside 1.
    void Reset();
};

// Where the caret stands: index i inside the thread [threadStart, threadStart + threadSpan),
// and whether a paragraph starts at it (the rule compares the index with its paragraph's start
// and nothing else, so the start itself is never looked for).
struct CaretPlace {
    int32_t index = 0;
    int32_t threadStart = 0;
    int32_t threadSpan = 0;
    bool atParagraphStart = false;
};

// The text at the caret, and the two ways the rule changes the link attribute there. A null
// tag is "none": an empty link attribute. Failures of the two changes are the host's
// business; the rule carries on with its state all the same.
class CaretLinkText {
public:
    virtual ~CaretLinkText() = default;
    // A link run ends at the index: the unit before carries a set tag and the one at the
    // index carries none, an unset one, or another tag.
    virtual bool IsLinkRunEnd(int32_t index) = 0;
    // The unit at the index is a carriage return or a line feed.
    virtual bool IsLineBreakAt(int32_t index) = 0;
    // The link attribute of the selection (its typing attributes at a caret).
    virtual void SetTypingLinkTag(const plom_multitag* tag) = 0;
    // The link attribute as the story's pending insertion attribute at the index.
    virtual void ApplyCaretLinkTag(int32_t index, const plom_multitag* tag) = 0;
};

// A caret change: current is the tag of the link attribute in the selection's text
// attributes (or the container's). Updates the state; true when the palette should refresh
// because the link at the caret takes its key from the item's content.
bool TrackCaret(CaretTrackingState& state, const plom_multitag& current, const CaretPlace& place,
                CaretLinkText& text);

// A range selection: no caret rule applies to the next change.
void TrackRange(CaretTrackingState& state, const plom_multitag& current);
