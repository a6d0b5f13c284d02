// ZuPageItem::CreateStory: the story of an item's text. It lives with the stories, which build
// on the page-item references.
#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/core/object_model.h"
#include "host/text/text_model.h"

ZuStory* ZuPageItem::CreateStory() const {
    InterfacePtr<ITextModel> model(QueryTextModel());
    return model ? new ZuStory(GetDocument(), model.get(), nullptr) : nullptr;
}
