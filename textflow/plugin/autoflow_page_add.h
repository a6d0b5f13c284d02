// The autoflow page-add loop: an overset thread story gets pages, one at a time, where the
// document's autoflow mode says (after the page of its last frame, at the end of that page's
// section, at the end of the document), each with the master page its position calls for and
// the thread's master frames linked into the story, until the story fits, pages bring no
// progress, the user cancels or the host refuses a step.
//
// A run is bounded: it adds at most PageLimit() pages and, once the first added page that took
// text tells how many units a page takes (P), at most 2 x ceil(R / P) pages, R being the units
// overset when the run started.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/uid.h"

namespace Autoflow {

inline constexpr int32_t kMaxAutoflowPages = 9999;

// The most pages one run adds (kMaxAutoflowPages unless a test lowered it).
int32_t PageLimit();
// For tests and the fuzz target: lowers the bound (0 or less puts kMaxAutoflowPages back).
void SetPageLimitForTesting(int32_t limit);

// The autoflow pass over the frame lists of stories reported overset: nothing in mode 0 (the
// threads stay pending); otherwise each frame list whose composition is not waiting runs the
// loop and its thread leaves the manager's pending list.
void RunAutoflowOver(IDataBase* db, const std::vector<UID>& frameLists);

// One story's loop in the mode given (1 after the page, 3 the document's end, any other the
// section's end). resultPage, when given, is set to the first page of the last addition.
void AutoFlowOversetStory(const UIDRef& frameList, int32_t mode, UIDRef* resultPage);

// The text at the index must start on a later page (the paragraph starting there asks for a
// page), as the story's attributes say.
bool PageBreakAt(IDataBase* db, UID story, int32_t index);
// How often the page changes among the story's trailing frames that hold no text, counting
// the page of the last frame that holds text.
int32_t TrailingEmptyPageChanges(IDataBase* db, UID frameList);

}  // namespace Autoflow
