// XStory: the engine's view of a story as a holder of text links: tagged runs of the link-tag
// character attribute (kLinkTagTextAttrBoss), found, applied and removed, and keys read from
// text.
//
// Positions are story-relative, as ZuStory's.
#pragma once

#include <cstdint>

#include "datalink/shared/link_tag.h"
#include "framework/story/zu_story.h"
#include "framework/text/ustring.h"

struct DataDescriptor;
class K2AttributeSetMgr;
class ZuTextRun;

class XStory : public ZuStory {
public:
    XStory(ZuDocument* document, ITextModel* model, const RangeData* range) : ZuStory(document, model, range) {}
    XStory(ZuDocument* document, ITextStoryThread* cellText) : ZuStory(document, cellText) {}
    XStory(ZuDocument* document, UID story, const RangeData* range) : ZuStory(document, story, range) {}

    // A story (with its own XDocument) over the UID's text model; null when the UID has none.
    static XStory* CreateStoryForRange(const UIDRef& story, const RangeData& range);

    // With a tag, in the sequence "43A1cTagOn": an empty range first gets a U+FEFF (end moves
    // one on), then the link-tag attribute holding the tag covers the range. Without, in
    // "43A1cTagOff": the attribute is cleared over the range, and a range that is a lone anchor
    // loses its character (end moves back). False for an inverted range or a failed step.
    [[nodiscard]] bool SetRangeTag(int32_t& start, int32_t& end, const plom_multitag* tag);

    // The link-tag attribute holding the tag put into the manager; false when none can be made.
    static bool AddLinkTagAttribute(K2AttributeSetMgr& manager, const plom_multitag& tag);
    // The manager's link tag; false when it has none.
    static bool GetLinkTagAttribute(const K2AttributeSetMgr& manager, plom_multitag* tag);

    // The first run of [start, end) whose link-tag attribute holds a tag, skipping runs of the
    // attribute without one; false when end < start or there is none.
    bool FindTaggedRun(plom_multitag* tag, int32_t start, int32_t end, int32_t* runStart, int32_t* runEnd);
    // FindTaggedRun over the effective range; more tells that the range reaches outside the run.
    bool GetRangeTag(plom_multitag* tag, int32_t* runStart, int32_t* runEnd, int16_t* more);
    // One unit that is U+FEFF or U+200B.
    bool IsLoneAnchor(int32_t start, int32_t length);
    // Host tagged text at the range; when the insertion attributes carry a link tag the new text
    // joins the link. 0 on success, else the insertion's code.
    [[nodiscard]] ErrorCode InsertText(const char16_t* text, int32_t length, int16_t flag);

    // The first usable link from the position forwards or backwards: tagged runs, anchored
    // items and the cells of anchored tables.
    bool FindLinkInStoryRange(plom_multitag& tag, const DataDescriptor* dd, int32_t position, bool forwards);
    // The key text of a run: its text, or the page labels (units 0x18) or page numbers (0x19) of
    // the frames showing its units. False only when the output cannot grow.
    bool GetRunKeyText(ustring& out, const ZuTextRun& run);
    // The runs' key texts of [start, end), cut at 255 units, normalised for the descriptor.
    bool GetKeyFromStoryRange(plom_multitag& tag, const DataDescriptor* dd, int32_t start, int32_t end);
};
