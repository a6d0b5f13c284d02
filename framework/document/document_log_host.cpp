// ZuDocumentLogHost: the session log's questions answered from the host's documents.
#include "framework/document/document_log_host.h"

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/log/message_log.h"
#include "host/compose/text_frames.h"
#include "host/layout/hierarchy.h"
#include "host/text/text_model.h"

bool ZuDocumentLogHost::GetFrontDocumentName(ustring& name) {
    ZuDocument* document = CreateFrontZuDocument();
    if (document == nullptr) return false;
    char16_t buffer[kLogParameterLength];
    document->GetName(buffer, kLogParameterLength);
    name = buffer;
    ReleaseDocumentRef(document);
    return true;
}

bool ZuDocumentLogHost::GetPageName(const K2ZuPageItemRef& item, int32_t textIndex, ustring& name) {
    if (item.GetDocument() == nullptr || item.GetUID() == kInvalidUID) return false;
    // An index of the item's text lies on the page of the frame that shows it (a frame further
    // on in the thread, or one before); text no frame shows, on the item's own page.
    UID shown = item.GetUID();
    if (textIndex >= 0) {
        InterfacePtr<ITextModel> model(ZuPageItem(item.GetDocument(), item.GetUID()).QueryTextModel());
        InterfacePtr<ITextFrameEntry> entry(model ? FindFrameForTextIndex(model.get(), textIndex, nullptr) : nullptr);
        InterfacePtr<ITextFrameColumn> column(entry ? entry->QueryFrame() : nullptr);
        InterfacePtr<IHierarchy> hierarchy(column, IHierarchy::kIID);
        if (hierarchy && hierarchy->GetParentUID() != kInvalidUID) shown = hierarchy->GetParentUID();
    }
    const int32_t pageIndex = ZuPageItem(item.GetDocument(), shown).GetPageIndex();
    if (pageIndex < 0) return false;
    char16_t buffer[kLogParameterLength];
    item.GetDocument()->GetPageLabel(pageIndex, buffer, kLogParameterLength);
    name = buffer;
    return !name.empty();
}

void ZuDocumentLogHost::GetDateTimeText(ustring& text) { GetHostClockDateTimeText(text); }
