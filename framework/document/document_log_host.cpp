// ZuDocumentLogHost: the session log's questions answered from the host's documents.
#include "framework/document/document_log_host.h"

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/log/message_log.h"

bool ZuDocumentLogHost::GetFrontDocumentName(ustring& name) {
    ZuDocument* document = CreateFrontZuDocument();
    if (document == nullptr) return false;
    char16_t buffer[kLogParameterLength];
    document->GetName(buffer, kLogParameterLength);
    name = buffer;
    ReleaseDocumentRef(document);
    return true;
}

bool ZuDocumentLogHost::GetPageName(const K2ZuPageItemRef& item, int32_t, ustring& name) {
    if (item.GetDocument() == nullptr || item.GetUID() == kInvalidUID) return false;
    const int32_t pageIndex = ZuPageItem(item.GetDocument(), item.GetUID()).GetPageIndex();
    if (pageIndex < 0) return false;
    char16_t buffer[kLogParameterLength];
    item.GetDocument()->GetPageLabel(pageIndex, buffer, kLogParameterLength);
    name = buffer;
    return !name.empty();
}

void ZuDocumentLogHost::GetDateTimeText(ustring& text) { GetHostClockDateTimeText(text); }
