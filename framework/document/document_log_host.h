// ZuDocumentLogHost: the session log's host over the host's documents: the front document's
// name, the page names of items and the host clock's date and time.
#pragma once

#include <cstdint>

#include "framework/log/log_host.h"

class ZuDocumentLogHost final : public IZuLogHost {
public:
    // False without a front document.
    bool GetFrontDocumentName(ustring& name) override;
    // The label of the page under the item (a document page's name, a master page's master
    // spread name); for a text index of the item's story (0 or more), of the page under the
    // frame that shows that index, when one does.
    bool GetPageName(const K2ZuPageItemRef& item, int32_t textIndex, ustring& name) override;
    // "YYYY-MM-DD hh:mm:ss" of the host clock (UTC).
    void GetDateTimeText(ustring& text) override;
};
