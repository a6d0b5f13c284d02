// ZuHyperlinkInfo: what the tagged-text reader and writer need of one hyperlink, filled by
// ZuDocument::GetHyperlinkInfo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/core/pm_string.h"

// Destinations other than a page index (0 or more).
enum ZuHyperlinkDestination : int32_t {
    kZuNoPageDestination = -1,         // a URL, or no destination
    kZuTextAnchorDestination = -2,
    kZuCrossReferenceDestination = -3, // a cross-reference to a text anchor
};

struct ZuHyperlinkInfo {
    PMString name;
    PMString destinationName;
    PMString url;
    PMString sourceText;
    int32_t destination = kZuNoPageDestination;
    double pageViewValue = 1.0;
    int32_t pageViewSetting = 0;
    uint8_t visible = 0;
    uint8_t destinationNameWithheld = 1;
    uint8_t borderShown = 1;
    int32_t borderWidth = 0;
    int32_t highlight = 1;
    int32_t borderColorIndex = 8;
    int32_t borderStyle = 0;

    // Every field back to the values above.
    void Clear() { *this = ZuHyperlinkInfo(); }
    // A page index (a negative one stored as -1); the URL cleared.
    void SetPageDestination(int32_t pageIndex);
    // -2, the name as destination name (not withheld), the URL cleared.
    void SetTextAnchorDestination(const PMString& anchorName);
    // As a text anchor, then -3.
    void SetCrossReferenceDestination(const PMString& anchorName);
    // -1 and the URL, not translatable.
    void SetURLDestination(const char16_t* url, std::size_t length);
    bool IsTextAnchorDestination() const {
        return destination == kZuTextAnchorDestination || destination == kZuCrossReferenceDestination;
    }
    bool IsCrossReference() const { return destination == kZuCrossReferenceDestination; }
};
