// The autoflow page-add loop: gives the overset thread stories an observer remembered more
// room by adding pages where the document's autoflow mode says, with the thread's master
// frames linked into the story.
#pragma once

class DocThreadObserver;

// Runs the loop for each frame list in observer.oversetFrameLists by the document's autoflow
// mode (nothing for mode 0). The caller raises busyDepth around it and empties the list after.
void RunAutoflow(DocThreadObserver& observer);
