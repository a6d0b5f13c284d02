// ZuPageItem::CreateStory: the story of an item's text. It lives with the stories, which build
// on the page-item references.
#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/core/object_model.h"
#include "host/tables/tables.h"
#include "host/text/text_model.h"

// A table cell's story is its cell's thread, counted from the thread's start.
ZuStory* ZuPageItem::CreateStory() const {
    if (IsTableCell()) {
        InterfacePtr<ITableModel> table(QueryHostTableModel());
        InterfacePtr<ITableTextContainer> texts(table, ITableTextContainer::kIID);
        InterfacePtr<ITextStoryThread> text(texts ? static_cast<ITextStoryThread*>(texts->QueryCellText(GetGridID())) : nullptr);
        return text && text->GetThreadLength() > 0 ? new ZuStory(GetDocument(), text.get()) : nullptr;
    }
    InterfacePtr<ITextModel> model(QueryTextModel());
    return model ? new ZuStory(GetDocument(), model.get(), nullptr) : nullptr;
}
