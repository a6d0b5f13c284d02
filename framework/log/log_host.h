// IZuLogHost: what the session log asks of the host. The session lines name the front
// document and the current date and time; an entry about a page item names the item's page.
//
// The document wrapper answers with the host's front document and page look-ups; until one is
// installed with SetLogHost, the log runs with none: no front document, no page, and the date
// and time of the host clock as "YYYY-MM-DD hh:mm:ss" (UTC).
#pragma once

#include <cstdint>

#include "framework/text/ustring.h"

class K2ZuPageItemRef;

class IZuLogHost {
public:
    virtual ~IZuLogHost() = default;

    // The front document's name; false when the host has no front document.
    virtual bool GetFrontDocumentName(ustring& name) = 0;
    // The name of the page that shows the item: for a negative text index, or an item without
    // text, the page of the item itself, else the page of the frame that shows that index of
    // the item's story. False when the item names no document and item, or lies on no page.
    virtual bool GetPageName(const K2ZuPageItemRef& item, int32_t textIndex, ustring& name) = 0;
    // The current date text, a blank and the time text.
    virtual void GetDateTimeText(ustring& text) = 0;
};

// Installs the host that every log asks (null: none); the caller keeps it alive while logs run.
void SetLogHost(IZuLogHost* host);
IZuLogHost* GetLogHost();

// The date and time of the host clock as "YYYY-MM-DD hh:mm:ss" (UTC): what the log writes
// without a host, and what a host may answer.
void GetHostClockDateTimeText(ustring& text);
