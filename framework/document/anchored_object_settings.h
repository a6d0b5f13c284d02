// ZuAnchoredObjectSettings: a snapshot of how an anchored (inline) item sits in its text: seven
// option codes, three offsets and three flags of the host's anchored-object settings, each
// with its unset value, and the framework's own top-aligned flag. Readers fill only what they
// know; writers (the anchoring of ZuStory::PlaceInlineItem) apply only the fields that are set.
#pragma once

#include <cstdint>

class ZuInlineItem;

// The unset value of the offsets: the lowest double.
inline constexpr double kZuAnchorUnsetOffset = -1.7976931348623157e308;

struct ZuAnchoredObjectSettings {
    // The host's option codes; code 1 is the position, 0 meaning inline.
    int32_t option1 = 3;
    int32_t option2 = 4;
    int32_t option3 = 3;
    int32_t option4 = 4;
    int32_t option5 = 3;
    int32_t option6 = 5;
    int32_t option7 = 12;
    double offset1 = kZuAnchorUnsetOffset;
    double offset2 = kZuAnchorUnsetOffset;  // the vertical offset of an inline
    double offset3 = kZuAnchorUnsetOffset;
    // Negative when unset, else 1 for set flags.
    int8_t flag1 = -1;
    int8_t flag2 = -1;
    int8_t flag3 = -1;
    // The item's top is to sit at the top of its line.
    uint8_t topAligned = 0;

    // An inline in the inline position that is not top aligned (a cleared record is not).
    bool IsPlainInline() const { return option1 == 0 && topAligned == 0; }
    void SetTopAlignedInline();
    // Inline position with the vertical offset (kZuAnchorUnsetOffset keeps the recorded one).
    void SetInlineOffset(double verticalOffset);

    friend bool operator==(const ZuAnchoredObjectSettings&, const ZuAnchoredObjectSettings&) = default;
};

// Every field to its unset value, top aligned 0.
void ClearAnchoredObjectSettings(ZuAnchoredObjectSettings& settings);

// The record of an inline: cleared, then the inline's own settings (the position always; each
// other field unless the object style applied to its item controls anchored options and has
// the same value), then top aligned when the item's top sits at the top of its line. Defined
// with stories (framework/story/inline_alignment.cpp), since the line is measured through one.
void GatherAnchoredObjectSettings(ZuAnchoredObjectSettings& settings, const ZuInlineItem& inlineItem);
