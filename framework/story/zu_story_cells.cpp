// The story of a table cell's text: the cell's thread in its story's text model, read and
// edited through story-relative indexes counted from the thread's start.
#include "framework/story/zu_story.h"
#include "host/tables/tables.h"
#include "host/text/text_model.h"

// The range starts empty at the cell's first unit. The story's focus list is not asked, as
// a story wrapped whole does: a focus holds indexes of the whole text model, not of one cell.
ZuStory::ZuStory(ZuDocument* document, ITextStoryThread* cellText)
    : ZuBaseStory(document), K2StoryAttributeMgr(document, nullptr, nullptr) {
    // A graphic cell has no thread, and so no text.
    if (cellText != nullptr && cellText->GetThreadLength() > 0) {
        model_ = cellText->QueryTextModel();
        base_ = cellText->GetTextStart(0);
    }
    range_ = {0, 0};
    CreateStrandAgents();
}
