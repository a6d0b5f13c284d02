// Test builders of text focuses and the text selection: focuses put on a story directly, the
// front document's text selection made, the host's veto switched, and what a story's focus
// list holds, read back.
#pragma once

#include <string>

#include "host/core/pm_unknown.h"
#include "host/core/uid.h"
#include "host/select/selection.h"
#include "host/select/text_focus.h"

// A focus on [start, end) of the story, last in its list; null for an object that is no story.
InterfacePtr<ITextFocus> AddTextFocus(IDataBase* db, UID story, int32_t start, int32_t end, bool passive = true);

// The front document's selection manager; null without a document.
InterfacePtr<ISelectionManager> ActiveSelection();

// The front document's selection switched to text and given the story's range; false when the
// selection refused it.
bool SelectText(IDataBase* db, UID story, int32_t start, int32_t end);

// Switches the veto (ISelectionVeto) of every concrete suite boss of the current selection;
// the number of bosses switched.
int SetSelectionVeto(bool vetoed);

// The story's focuses as "start-end" ("p" after a passive one) joined by blanks, first first.
std::string FocusList(IDataBase* db, UID story);
