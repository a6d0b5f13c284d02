// The hyperlinks document: hyperlinks of every kind, built directly (outside any command) with
// the Hyperlinks functions of host/links, which are the builders of single hyperlinks.
#pragma once

#include "host/core/uid.h"

class IDataBase;

// One spread of three pages with a frame on page 1. Stories:
// - "Visit us. Go to page three. Jump there. See x." with text sources over "Visit us" (URL
//   "https://example.com/" named "Site", border in the Black swatch, whose border-colour
//   index is 3), "page three" (page 3, view 1.5, setting 2), "Jump there" (the anchor
//   "Target") and "x" (a cross-reference to "Target" in the format "see page ^p");
// - "Target text" with the anchor "Target" at 0 and the hidden anchor "Secret" at 7 (each on
//   the U+FEFF it adds).
// The frame is the source of a hyperlink to "mailto:desk@example.com" (not visible, no
// border).
struct HyperlinkDocument {
    UID page1, page2, page3;
    UID frame;
    UID story, anchorStory;
    UID anchor, hiddenAnchor;
    UID format;
    UID black;
    UID urlLink, pageLink, anchorLink, crossReference, itemLink;
};

HyperlinkDocument BuildHyperlinkDocument(IDataBase* db);
