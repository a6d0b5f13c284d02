// The anchored-object settings record.
#include "framework/document/anchored_object_settings.h"

void ZuAnchoredObjectSettings::SetTopAlignedInline() {
    topAligned = 1;
    option1 = 0;
}

void ZuAnchoredObjectSettings::SetInlineOffset(double verticalOffset) {
    // IsPlainInline needs both fields at 0; a topAligned left at 1 by an earlier
    // SetTopAlignedInline would make it answer false.
    topAligned = 0;
    option1 = 0;
    if (verticalOffset != kZuAnchorUnsetOffset) offset2 = verticalOffset;
}

void ClearAnchoredObjectSettings(ZuAnchoredObjectSettings& settings) { settings = ZuAnchoredObjectSettings{}; }
