// Moving a story's text into another story: the text of one story's primary thread, with its
// paragraph and character runs, put in place of a range of another story, as the layout
// utility's command (ITextFrameUtils op 8) does when tagged text made into a scratch story
// goes where it belongs.
//
// The text moved is the source's primary thread without its final return. Its character runs
// keep their styles and overrides; each of its paragraphs gives its style and overrides to the
// paragraph of the target that holds it (the first and the last widened to the target's whole
// paragraphs, as every paragraph edit is). The source keeps only its final return. A source
// that owns objects in its text (inlines, tables) is refused, as their anchors cannot move
// with it.
#pragma once

#include <cstdint>

#include "host/core/command.h"
#include "host/core/ids.h"
#include "host/core/uid.h"
#include "host/text/text_model.h"

namespace TextStories {

// The move as one edit; kFailure (with nothing changed by a command around it, which rolls
// back) for a range outside the target's primary thread, a source with owned objects, the same
// story as source and target, or objects that are no stories.
[[nodiscard]] ErrorCode MoveStoryText(IDataBase* db, UID source, UID target, TextIndex at, int32_t length);

// A new command of the move (one reference; undoable, "Move Text"): item list the target, its
// text command data the range, its IUIDData the source (both in the target's database).
ICommand* NewMoveStoryTextCmd(const UIDRef& source, const UIDRef& target, TextIndex at, int32_t length);

}  // namespace TextStories
