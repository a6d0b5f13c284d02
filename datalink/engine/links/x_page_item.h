// XPageItem: the engine's view of a page item or table cell as a link: its tag, the search for
// usable links around it, and keys read from its content.
//
// A frame link is a tag on a page item (its own ITagData) or on a table cell (a cell attribute
// of kLinkTagCellAttrBoss). A usable link is one whose KeySourceKind is kKeySourceTag, or
// kKeySourceContent with content that yields a key. Searches answer false when nothing is
// found; key readers that fail leave an empty key.
#pragma once

#include <cstdint>

#include "datalink/shared/link_tag.h"
#include "framework/document/zu_page_item.h"
#include "host/core/ids.h"

struct DataDescriptor;
struct UpdateTargets;
class XStory;

// The interface on a document's workspace that names a text frame the whole-document walks
// leave alone. No product code provides it; a host or a test may.
class ISkippedFrameData : public IPMUnknown {
public:
    static constexpr PMIID kIID{0xA6703};
    // op 4: the UID of the text frame to skip.
    virtual UID GetSkippedFrame() const = 0;
};

class XPageItem : public ZuPageItem {
public:
    XPageItem() = default;
    XPageItem(const ZuPageItem& item) : ZuPageItem(item) {}  // NOLINT(google-explicit-constructor)

    // Content kind text, graphic or group.
    bool IsLinkable() const;
    // The item's or cell's tag into tag (when given); false for the null item or no set tag.
    bool GetTag(plom_multitag* tag) const;
    // Stores the tag (null clears it): on a cell through the cell-attribute command over the
    // cell's area, then the layout utility's document notification; on another item through
    // SetItemTagCmd. A failure clears the host's global error code and returns it.
    [[nodiscard]] ErrorCode SetTag(const plom_multitag* tag) const;
    // SetTag with a tag: 1 on success, 0 on failure.
    int16_t WriteTag(const plom_multitag& tag) const;
    // A text frame that the document's ISkippedFrameData names.
    bool IsSkippedFrame() const;
    // The outermost group that holds the item, through the frames that hold anchored items;
    // the null item when there is none.
    void GetOutermostGroup(ZuPageItem& group) const;

    // ---- Searches for usable links ----
    bool FindLink(plom_multitag& tag, const DataDescriptor* dd) const;
    bool FindLinkInStory(plom_multitag& tag, const DataDescriptor* dd, int32_t position, bool forwards) const;
    // kind: kKeySourceBackward, kKeySourceForward, kKeySourceUp or kKeySourceDown.
    bool FindLinkAlongTable(plom_multitag& tag, const DataDescriptor* dd, int32_t kind) const;
    bool FindLinkInContext(plom_multitag& tag, const DataDescriptor* dd, bool includeOwnStory) const;

    // ---- Keys from content ----
    // The leaf name of the picture's link, cut at its last '.', at most 255 units; true when
    // the link's URI has a scheme.
    bool GetKeyFromPictureName(plom_multitag& tag) const;
    // The frame's share of its story's text.
    bool GetKeyFromFrameText(plom_multitag& tag, const DataDescriptor* dd) const;
    bool GetKeyFromTextRange(plom_multitag& tag, const DataDescriptor* dd, int32_t start, int32_t end) const;

    // The item's text as an XStory, with one reference for the caller; null without text.
    XStory* CreateXStory() const;

    // ---- Updates of the item's links (datalink/engine/update/update_walker.cpp) ----
    // Defined with the update walk, which lies above the link model: a program that calls these
    // links datalink_engine_update. Mode and flags are an UpdateMode and UpdateFlags.
    //
    // The item as a partial walk of its own.
    int16_t UpdateLinks(int32_t mode, uint32_t flags, const UpdateTargets& targets) const;
    // The links inside [start, end) of the item's story.
    int16_t UpdateTextRangeLinks(int32_t start, int32_t end, int32_t mode, uint32_t flags,
                                 const UpdateTargets& targets) const;

private:
    bool IsFirstOfThread() const;
};
