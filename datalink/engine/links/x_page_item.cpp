// XPageItem: tags of page items and cells, the searches for usable links, keys from content.
#include "datalink/engine/links/x_page_item.h"

#include <algorithm>
#include <cstring>

#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/document/page_item_iterators.h"
#include "framework/document/zu_table_model.h"
#include "framework/files/file_uris.h"
#include "framework/story/text_runs.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/files/uri.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/text/text_model.h"
#include "host/tables/tables.h"

namespace {

bool IsNull(const ZuPageItem& item) { return item.GetDocument() == nullptr || item.GetUID() == kInvalidUID; }

// Wraps the cell's host table for iteration; a cell without a table model gives a default
// ZuTableModel.
ZuTableModel CellTableModel(const ZuPageItem& cell) {
    InterfacePtr<ITableModel> model(cell.QueryHostTableModel());
    return model ? ZuTableModel(cell.GetDocument(), ::GetUID(model.get())) : ZuTableModel();
}

// True when the cell has a tag whose key comes from elsewhere (neither the tag's own key nor the
// cell's content): FindLink finds no link there whatever the cell holds, since a cell is never
// a group.
bool CellTagPassesOver(ITableModel& table, ICellAttributes& attributes, GridID cell) {
    InterfacePtr<ITagData> data(static_cast<ITagData*>(
        attributes.QueryCellAttribute(kLinkTagCellAttrBoss, table.GetGridAddress(cell), ITagData::kIID)));
    plom_multitag tag;
    // An untagged cell gives false here, so the caller still runs FindLink on it: the cell's text
    // may hold links of its own.
    return data && data->Get(&tag) && tag.keySource != kKeySourceTag && tag.keySource != kKeySourceContent;
}

// The frame that shows the anchor of the inline holding the item, and the anchor's range in
// that frame's story. A table frame carries no anchor data of its own: its anchor is the table
// run of its container frame's story that holds a frame of the same table.
bool FindAnchor(const ZuPageItem& item, ZuPageItem& frame, std::pair<int32_t, int32_t>& range) {
    const ZuInlineItem anchor = item.GetInlineItem();
    if (anchor.GetUID() == kInvalidUID) return false;
    frame = anchor.GetAnchorFrame();
    // An ordinary inline knows its anchor frame and range. Just a table frame without one goes on
    // to the search below.
    if (!IsNull(frame)) {
        range = anchor.GetAnchorRange();
        return true;
    }
    if (!anchor.IsTableFrame()) return false;
    frame = anchor.GetContainerFrame();
    if (IsNull(frame)) return false;
    InterfacePtr<ITableFrame> table(anchor.GetDataBase(), anchor.GetUID());
    ZuRefPtr<XStory> story(XPageItem(frame).CreateXStory());
    if (!table || !story) return false;
    ZuTextRunIterator runs(story.get(), 0, story->GetTextLength());
    for (ZuTextRun* run = runs.First(); run != nullptr; run = runs.Next()) {
        if (run->GetKind() != kZuRunTable) continue;
        // The item at the run's start is compared by table model and not by its own UID, because
        // the run may hold a different frame of the same table.
        InterfacePtr<ITableFrame> held(anchor.GetDataBase(), story->GetInlineItemAt(run->GetStart()).GetUID());
        if (held && held->GetModelUID() == table->GetModelUID()) {
            range = {run->GetStart(), run->GetEnd()};
            return true;
        }
    }
    return false;
}

}  // namespace

bool XPageItem::IsLinkable() const {
    const ZuContentKind kind = GetContentKind();
    return kind == kZuTextContent || kind == kZuGraphicContent || kind == kZuGroupContent;
}

// A cell has no tag data of its own object: its tag is a cell attribute asked from the table by
// grid address. Other items carry the tag on their own UID. The result is false for a null item, a
// missing interface or an absent tag.
bool XPageItem::GetTag(plom_multitag* tag) const {
    if (IsNull(*this)) return false;
    InterfacePtr<ITagData> data;
    if (IsTableCell()) {
        InterfacePtr<ITableModel> model(QueryHostTableModel());
        InterfacePtr<ICellAttributes> attributes(model, ICellAttributes::kIID);
        if (!attributes) return false;
        data = InterfacePtr<ITagData>(static_cast<ITagData*>(
            attributes->QueryCellAttribute(kLinkTagCellAttrBoss, model->GetGridAddress(GetGridID()), ITagData::kIID)));
    } else {
        data = InterfacePtr<ITagData>(GetUIDRef(), ITagData::kIID);
    }
    return data && data->Get(tag);
}

// Writes the tag through a host command, and a null tag takes it off. The result starts as a
// failure, so a missing interface or an invalid cell ends as one without a branch for each case.
ErrorCode XPageItem::SetTag(const plom_multitag* tag) const {
    ErrorCode result = kFailure;
    if (IsTableCell()) {
        InterfacePtr<ITableModel> model(QueryHostTableModel());
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyCellAttrCmdBoss));
        InterfacePtr<ITableCmdData> data(cmd, ITableCmdData::kIID);
        GridCell cell;
        if (model && data && model->GetCell(GetCellAddress(), &cell) && cell.id != kInvalidGridID) {
            InterfacePtr<ITagData> attribute;
            if (tag != nullptr) {
                attribute = InterfacePtr<ITagData>(
                    static_cast<ITagData*>(::CreateObject(kLinkTagCellAttrBoss, ITagData::kIID)));
            }
            if (tag == nullptr || attribute) {
                if (attribute) attribute->Set(tag);
                data->Set(0, cell.area, false);
                // For removal there is no attribute object, so the class of the attribute to clear
                // is named instead; when a tag is applied the object says it all and the class is
                // kInvalidClass.
                data->SetAttribute(attribute.get(), tag == nullptr ? kLinkTagCellAttrBoss : kInvalidClass);
                cmd->SetItemList(UIDList(::GetUIDRef(model.get())));
                result = CmdUtils::ProcessCommand(cmd);
            }
        }
        // After a successful cell change the document is notified here; the item branch below does
        // no such step.
        if (result == kSuccess) {
            InterfacePtr<ILayoutUtils> utils(static_cast<ILayoutUtils*>(UtilsBoss::QueryUtils(ILayoutUtils::kIID)));
            InterfacePtr<IDocument> document(GetDocument()->QueryHostDocument());
            if (utils && document) utils->NotifyDocument(document.get());
        }
    } else if (!IsNull(*this)) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
        InterfacePtr<ITagData> data(cmd, ITagData::kIID);
        if (cmd && data) {
            data->Set(tag);
            cmd->SetItemList(UIDList(GetUIDRef()));
            result = CmdUtils::ProcessCommand(cmd);
        }
    }
    // The failure is told by the return value alone. The host's global error code is reset so that
    // it does not outlast this call and disturb later commands.
    if (result != kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return result;
}

int16_t XPageItem::WriteTag(const plom_multitag& tag) const { return SetTag(&tag) == kSuccess ? 1 : 0; }

// Compares the UID of the item's text frame with the one UID kept on the document's workspace.
// Anything missing on the way, such as an item without a text frame, counts as not skipped.
bool XPageItem::IsSkippedFrame() const {
    InterfacePtr<ITextColumns> frame(QueryTextFrame());
    if (!frame || GetDocument() == nullptr) return false;
    InterfacePtr<IDocument> document(GetDocument()->QueryHostDocument());
    if (!document) return false;
    InterfacePtr<ISkippedFrameData> skipped(document->GetDocWorkSpace(), ISkippedFrameData::kIID);
    return skipped && skipped->GetSkippedFrame() == ::GetUID(frame.get());
}

// Climbs in two alternating steps: through the enclosing groups, then out to the container frame
// of the last one reached. For an item in group G1, inside a frame that is itself in group G2,
// group is first G1 and ends as G2. It stays a null item when no level has a group.
void XPageItem::GetOutermostGroup(ZuPageItem& group) const {
    group = ZuPageItem();
    ZuPageItem current = *this;
    while (!IsNull(current)) {
        for (ZuPageItem up = current.GetEnclosingGroup(); !IsNull(up); up = up.GetEnclosingGroup()) {
            group = up;
            // The outer step has to start from the outermost group found, as the container frame
            // is asked of current.
            current = up;
        }
        current = current.GetContainerFrame();
    }
}

bool XPageItem::IsFirstOfThread() const { return IsNull(GetPreviousThreadFrame()); }

// Finds the first usable link an item offers. A group is searched depth first through its
// children. For other items a tag of the item's own settles the matter, and links in the text are
// looked for when it has none.
bool XPageItem::FindLink(plom_multitag& tag, const DataDescriptor* dd) const {
    const ZuContentKind kind = GetContentKind();
    if (kind == kZuGroupContent) {
        std::unique_ptr<K2ChildItemIterator> children = CreateChildIterator();
        if (!children) return false;
        for (ZuPageItem* child = children->First(); child != nullptr; child = children->Next())
            if (XPageItem(*child).FindLink(tag, dd)) return true;
        return false;
    }
    if (kind != kZuTextContent && kind != kZuGraphicContent) return false;
    // The item's tag is read into a local copy, since reading a key from content overwrites the
    // key; tag gets it once it is known to be usable.
    plom_multitag own;
    if (GetTag(&own)) {
        bool usable = own.keySource == kKeySourceTag;
        if (own.keySource == kKeySourceContent)
            usable = kind == kZuTextContent ? GetKeyFromFrameText(own, dd) : GetKeyFromPictureName(own);
        if (usable) std::memcpy(&tag, &own, sizeof tag);
        // A tag whose key comes from another link ends the search here even though the text may
        // hold links. This also keeps two links that look to each other for a key from chasing one
        // another.
        return usable;
    }
    // The search starts at 0, the beginning of the story, so just the first frame of a thread does
    // it; the later frames would offer the same links again.
    if (kind == kZuTextContent && IsFirstOfThread() && FindLinkInStory(tag, dd, 0, true)) return true;
    const XPageItem referenced(GetReferencedItem());
    return !IsNull(referenced) && referenced.IsFirstOfThread() && referenced.FindLinkInStory(tag, dd, 0, true);
}

// The caller owns the new story; the callers here hold it in a ZuRefPtr. Null is returned for a
// null item, an item without text and a cell whose text thread has no length, so each caller tests
// the pointer.
XStory* XPageItem::CreateXStory() const {
    if (IsNull(*this)) return nullptr;
    if (IsTableCell()) {
        InterfacePtr<ITableModel> table(QueryHostTableModel());
        InterfacePtr<ITableTextContainer> texts(table, ITableTextContainer::kIID);
        InterfacePtr<ITextStoryThread> text(
            texts ? static_cast<ITextStoryThread*>(texts->QueryCellText(GetGridID())) : nullptr);
        return text && text->GetThreadLength() > 0 ? new XStory(GetDocument(), text.get()) : nullptr;
    }
    InterfacePtr<ITextModel> model(QueryTextModel());
    return model ? new XStory(GetDocument(), model.get(), nullptr) : nullptr;
}

bool XPageItem::FindLinkInStory(plom_multitag& tag, const DataDescriptor* dd, int32_t position, bool forwards) const {
    ZuRefPtr<XStory> story(CreateXStory());
    return story && story->FindLinkInStoryRange(tag, dd, position, forwards);
}

// Searches in one direction from the innermost level outwards. A cell first walks its row
// (backward, forward) or column (up, down); then the text before or after the anchor is searched
// in the frame that shows it. If that frame is itself a cell or an inline, the same is done from
// there. An inline that is no cell starts with the anchor step.
bool XPageItem::FindLinkAlongTable(plom_multitag& tag, const DataDescriptor* dd, int32_t kind) const {
    const bool backwards = kind == kKeySourceBackward || kind == kKeySourceUp;
    const bool alongRow = kind == kKeySourceBackward || kind == kKeySourceForward;
    XPageItem current = *this;
    for (int32_t depth = 0; depth < 64; ++depth) {  // anchored items nest only so deep
        if (current.IsTableCell()) {
            InterfacePtr<ITableModel> table(current.QueryHostTableModel());
            InterfacePtr<ICellAttributes> attributes(table, ICellAttributes::kIID);
            const ZuTableModel model =
                table ? ZuTableModel(current.GetDocument(), ::GetUID(table.get())) : ZuTableModel();
            std::unique_ptr<K2TableCellBaseIterator> cells =
                model.CreateCellIteratorFrom(current.GetCellAddress(), alongRow, !backwards);
            if (cells) {
                for (ZuPageItem* cell = cells->First(); cell != nullptr; cell = cells->Next()) {
                    if (cell->GetGridID() == current.GetGridID()) continue;  // the walk starts at the cell
                    // Most cells of such a walk take their keys from their neighbours: their tags,
                    // read through the one table model, pass them over without FindLink's
                    // questions of the cell's table and content.
                    if (attributes && CellTagPassesOver(*table, *attributes, cell->GetGridID())) continue;
                    if (XPageItem(*cell).FindLink(tag, dd)) return true;
                }
            }
        }
        ZuPageItem shown;
        std::pair<int32_t, int32_t> range;
        if (!FindAnchor(current, shown, range)) return false;
        const XPageItem frame(shown);
        // For an anchor at [12, 13) the backward search starts at 11 and the forward one at 13, so
        // the anchor itself is left out. With the anchor at 0 nothing comes before it, and the
        // backward search is skipped, not started at -1.
        if (backwards ? range.first > 0 && frame.FindLinkInStory(tag, dd, range.first - 1, false)
                      : frame.FindLinkInStory(tag, dd, range.second, true))
            return true;
        if (!frame.IsTableCell() && !frame.IsInline()) return false;
        current = frame;
    }
    return false;
}

// Unlike FindLinkAlongTable this has no direction. Each level tries the story from its start, then
// the other cells of the table or the other members of the enclosing groups, and then moves out to
// the frame that shows the anchor.
bool XPageItem::FindLinkInContext(plom_multitag& tag, const DataDescriptor* dd, bool includeOwnStory) const {
    XPageItem current = *this;
    for (int32_t depth = 0; depth < 64; ++depth) {
        // On the first level the item's own story is searched just when asked for, which is the
        // case of a text run looking for a link beside it. From the second level on, current is a
        // frame around the item, and its story belongs to the context.
        if (depth > 0 || includeOwnStory) {
            if (current.FindLinkInStory(tag, dd, 0, true)) return true;
            const XPageItem referenced(current.GetReferencedItem());
            if (!IsNull(referenced) && referenced.IsFirstOfThread() && referenced.FindLinkInStory(tag, dd, 0, true))
                return true;
        }
        if (current.IsTableCell()) {
            const ZuTableModel model = CellTableModel(current);
            std::unique_ptr<K2TableCellBaseIterator> cells = model.CreateCellIterator(nullptr, true);
            if (cells) {
                for (ZuPageItem* cell = cells->First(); cell != nullptr; cell = cells->Next()) {
                    if (cell->GetGridID() == current.GetGridID()) continue;
                    if (XPageItem(*cell).FindLink(tag, dd)) return true;
                }
            }
        } else {
            for (ZuPageItem group = current.GetEnclosingGroup(); !IsNull(group); group = group.GetEnclosingGroup()) {
                std::unique_ptr<K2ChildItemIterator> children = group.CreateChildIterator();
                if (children) {
                    for (ZuPageItem* child = children->First(); child != nullptr; child = children->Next()) {
                        // The child already dealt with is skipped. As current becomes the group
                        // after each round, the next group out skips this whole group and searches
                        // the rest of its members.
                        if (child->GetUID() == current.GetUID()) continue;
                        if (XPageItem(*child).FindLink(tag, dd)) return true;
                    }
                }
                current = group;
            }
        }
        // After the loop over groups, current may be the outermost group, so it is that group that
        // is asked whether it is anchored in text.
        if (!current.IsTableCell() && !current.IsInline()) return false;
        ZuPageItem frame;
        std::pair<int32_t, int32_t> range;
        if (!FindAnchor(current, frame, range)) return false;
        current = frame;
    }
    return false;
}

// Just the last extension is cut off: the leaf "ab.12.tif" gives the key "ab.12", and ".tif" gives
// an empty key. The name is stored whatever GetLinkURI answers; its answer is passed on as the
// result, so a caller that needs a usable key must test it.
bool XPageItem::GetKeyFromPictureName(plom_multitag& tag) const {
    std::memset(tag.key, 0, sizeof tag.key);
    URI uri;
    const bool hasScheme = GetLinkURI(uri);
    const AString leaf = GetURILeafName(uri);
    std::u16string_view name(leaf);
    const std::size_t dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos) name = name.substr(0, dot);
    // At most 255 units are copied into the cleared array, which keeps a terminating zero.
    name.copy(tag.key, std::min(name.size(), kTagNameUnits - 1));
    return hasScheme;
}

// Reads the key from the part of the story that this frame shows, not from the whole thread. The
// old key is cleared first and is lost even when the result is false.
bool XPageItem::GetKeyFromFrameText(plom_multitag& tag, const DataDescriptor* dd) const {
    std::memset(tag.key, 0, sizeof tag.key);
    ZuRefPtr<XStory> story(CreateXStory());
    if (!story) return false;
    const int32_t start = IsFirstOfThread() ? 0 : GetTextRange().first;
    int32_t end = story->GetTextLength();
    const ZuPageItem next = GetNextThreadFrame();
    if (!IsNull(next)) {
        const int32_t nextStart = next.GetTextRange().first;
        // With a story of 500 units, a frame starting at 120 and the next at 300, the range is
        // [120, 300). A next frame that reports a start before this one, such as a negative one,
        // is ignored, and the range runs to the story's end.
        if (nextStart >= start) end = std::min(end, nextStart);
    }
    // The maximum keeps the range from being reversed when the frame's start lies beyond the end;
    // it is then empty.
    return story->GetKeyFromStoryRange(tag, dd, start, std::max(start, end));
}

bool XPageItem::GetKeyFromTextRange(plom_multitag& tag, const DataDescriptor* dd, int32_t start, int32_t end) const {
    // Cleared before the story is made, so without a story the caller gets false and an empty key.
    std::memset(tag.key, 0, sizeof tag.key);
    ZuRefPtr<XStory> story(CreateXStory());
    return story && story->GetKeyFromStoryRange(tag, dd, start, end);
}
