// The tag selection visitors and their helpers.
#include "datalink/plugin/tag_selection_visitors.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/plugin/vellacord_suite.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/strands.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/object_model.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_utils.h"
#include "host/layout/page_item_data.h"
#include "host/tables/tables.h"
#include "host/text/text_attributes.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

// The apply visitor inserts this where a link has no text to sit on. Apply removes it again when
// the link on it goes, and clear does too, so IsAnchorCharacter must test for the same value.
constexpr char16_t kAnchorCharacter = 0xFEFF;  // zero width no-break space

// Bottom and right are exclusive, so the cell at row 2, column 3 gives {2, 3, 3, 4}.
GridArea OneCellArea(const GridAddress& at) { return GridArea{at.row, at.col, at.row + 1, at.col + 1}; }

// The link tag of a cell's link-tag cell attribute; false (tag zeroed) when it has none set.
bool CellTag(ITableModel* table, const GridAddress& at, plom_multitag& tag) {
    // Cleared up front so that the early answer leaves a zeroed tag, and once more after a failed
    // Get, which may have written part of a record into it.
    ClearTag(tag);
    InterfacePtr<ICellAttributes> attributes(table, ICellAttributes::kIID);
    InterfacePtr<ITagData> data(
        attributes ? static_cast<ITagData*>(attributes->QueryCellAttribute(kLinkTagCellAttrBoss, at, ITagData::kIID))
                   : nullptr);
    if (!data || !data->Get(&tag)) {
        ClearTag(tag);
        return false;
    }
    return true;
}

// The first run within [from, end) whose link-tag attribute holds a set tag (runs of the
// attribute without one are passed over); a caret (from == end) finds the run at from.
bool FindTaggedLinkRun(ITextModel* model, int32_t from, int32_t end, plom_multitag& tag, int32_t& runStart,
                       int32_t& runLength) {
    // Walks from run to run. With from 10 and end 20, an attribute run 8..12 without a set tag
    // moves the search to 12, and a set one answers runStart 8, which lies before from. Callers
    // must expect a run that reaches outside their range on either side.
    int32_t at = from;
    // The test stands at the end so that a caret, where from equals end, still gets its one look.
    do {
        int32_t s = 0, n = 0;
        // The max keeps the searched range from being inverted should end lie before the position.
        InterfacePtr<ITagData> data(static_cast<ITagData*>(
            FindAttributeRun(model, kLinkTagTextAttrBoss, ITagData::kIID, at, std::max(end, at), &s, &n)));
        if (!data) return false;
        if (data->Get(&tag)) {
            runStart = s;
            runLength = n;
            return true;
        }
        // A run that ends at or before the position would leave it where it is and the loop would
        // not end.
        if (s + n <= at) return false;  // no progress
        at = s + n;
    } while (at < end);
    return false;
}

InterfacePtr<IPageItemUtils> PageItemUtils() {
    return InterfacePtr<IPageItemUtils>(UtilsBoss::QueryUtils<IPageItemUtils>());
}

// Answers true only after the item's hierarchy was found, which ClearItemContents relies on when
// it uses that interface without a test.
bool IsGroup(const UIDRef& item) {
    InterfacePtr<IHierarchy> hierarchy(item, IHierarchy::kIID);
    InterfacePtr<IPageItemUtils> utils(PageItemUtils());
    return hierarchy && utils && utils->IsGroupWithChild(hierarchy.get());
}

// One SetItemTagCmd over the items with the tag (null clears); kCannotMakeObject without one.
ErrorCode ProcessSetItemTag(const UIDList& items, const plom_multitag* tag) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
    InterfacePtr<ITagData> data(cmd, ITagData::kIID);
    if (!cmd || !data) return kCannotMakeObject;
    data->Set(tag);
    cmd->SetItemList(items);
    return CmdUtils::ProcessCommand(cmd.get());
}

// The text a text frame's column item shows: the story's model, its first index and span.
bool FrameText(IDataBase* db, UID column, InterfacePtr<ITextModel>& model, int32_t& start, int32_t& span) {
    // The outputs start and span are written only on success. The callers visit span - 1
    // characters, which leaves out the last one the frame shows.
    if (column == kInvalidUID) return false;
    InterfacePtr<ITextFrameColumn> frame(db, column, ITextFrameColumn::kIID);
    if (!frame || frame->GetTextModelUID() == kInvalidUID) return false;
    model = InterfacePtr<ITextModel>(db, frame->GetTextModelUID(), ITextModel::kIID);
    if (!model) return false;
    start = frame->TextStart();
    span = frame->TextSpan();
    return true;
}

// Takes the result of a command factory unchecked: a null command becomes kCannotMakeObject, so
// callers can store the answer straight into their result.
ErrorCode ProcessTextCommand(ICommand* cmd) { return cmd != nullptr ? CmdUtils::ProcessCommand(cmd) : kCannotMakeObject; }

// Deletes [at, at + length); the host's error is cleared, as callers go on either way.
bool DeleteText(ITextModel* model, int32_t at, int32_t length) {
    InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
    InterfacePtr<ICommand> cmd(cmds ? cmds->DeleteCmd(at, length, 0) : nullptr);
    if (!cmd) return false;
    const ErrorCode result = CmdUtils::ProcessCommand(cmd.get());
    if (result != kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return result == kSuccess;
}

}  // namespace

// ---- Helpers ----

namespace TagSelectionHelpers {

// A failure on the way gives the default range with length 0. A cell with empty text still has
// length 1, its closing return, so callers test for a length above 0 and then visit length - 1
// characters, which may be none.
CellTextRange CellTextOf(ITableModel* table, const GridAddress& at) {
    CellTextRange text;
    GridCell cell;
    if (table == nullptr || !table->GetCell(at, &cell) || cell.id == kInvalidGridID) return text;
    InterfacePtr<ITableTextContainer> container(table, ITableTextContainer::kIID);
    InterfacePtr<ITextStoryThread> thread(
        container ? static_cast<ITextStoryThread*>(container->QueryCellText(cell.id)) : nullptr);
    if (!thread || thread->GetThreadLength() < 1) return text;
    text.model = InterfacePtr<ITextModel>(thread->QueryTextModel());
    text.start = thread->GetTextStart(0);
    // The length stays 0 when no model was found, so a length above 0 also tells callers that the
    // model can be used.
    text.length = text.model ? thread->GetThreadLength() : 0;
    return text;
}

// A null table counts as an area without cells and answers true. The bounds are fixed before the
// first visit.
bool ForEachCell(ITableModel* table, const GridArea& area, const std::function<bool(const GridAddress&)>& visit) {
    if (table == nullptr) return true;
    const GridArea total = table->GetTotalArea();
    // Clips the area to the table, so rows 0 to 100 asked of a table of five rows walk rows 0 to
    // 4. An area wholly outside gives empty loops.
    const GridArea within{std::max(area.top, total.top), std::max(area.left, total.left),
                          std::min(area.bottom, total.bottom), std::min(area.right, total.right)};
    std::unordered_set<GridID> seen;
    for (int32_t row = within.top; row < within.bottom; ++row) {
        for (int32_t col = within.left; col < within.right; ++col) {
            GridCell cell;
            if (!table->GetCell(GridAddress{row, col}, &cell) || cell.id == kInvalidGridID) continue;
            // A merged cell answers with the same id at each address it covers; the set lets the
            // first one through. The visit gets the anchor, which may lie outside the area: with a
            // cell merged over columns 0 and 1 and an area that starts at column 1, the visit gets
            // column 0.
            if (!seen.insert(cell.id).second) continue;
            if (!visit(cell.anchor)) return false;
        }
    }
    return true;
}

// Looks at the two ends of the range and leaves what lies between alone. For 10..20 with a first
// run 8..12 and a last run 18..25, the start becomes 8, the end 25 and the length 17, unlinked
// text between the runs included.
bool WidenToLinkRuns(ITextModel* model, int32_t& start, int32_t& length) {
    if (model == nullptr) return false;
    int32_t end = start + length;
    int32_t s = 0, n = 0;
    InterfacePtr<IPMUnknown> first(FindAttributeRun(model, kLinkTagTextAttrBoss, ITagData::kIID, start, end, &s, &n));
    if (!first) return false;
    // The start moves down but not up: a first run that begins inside the range leaves the
    // unlinked text before it in the range.
    if (s < start) start = s;
    // One run reaches the end, so no second search is needed. This also serves a caret: at 10
    // inside a run 8..12 it becomes start 8, length 4.
    if (s + n >= end) {
        end = s + n;
    } else if (end > 0) {
        // The run at the last character may go on past the end. The search starts at end - 1,
        // which is why the branch asks for an end above 0.
        int32_t ls = 0, ln = 0;
        InterfacePtr<IPMUnknown> last(
            FindAttributeRun(model, kLinkTagTextAttrBoss, ITagData::kIID, end - 1, end, &ls, &ln));
        if (last && ls + ln > end) end = ls + ln;
    }
    length = end - start;
    return true;
}

// The length is tested before the strand is read, so ordinary runs cost no text access. The size
// test covers a read that gives back no unit.
bool IsAnchorCharacter(ITextModel* model, int32_t start, int32_t length) {
    if (model == nullptr || length != 1) return false;
    InterfacePtr<ITextStrand> text(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    if (!text) return false;
    const std::u16string unit = text->ReadText(start, 1);
    return unit.size() == 1 && unit[0] == kAnchorCharacter;
}

ErrorCode ApplyLinkAttribute(ITextModel* model, int32_t start, int32_t length, const plom_multitag& tag) {
    InterfacePtr<ITagData> attribute(static_cast<ITagData*>(::CreateObject(kLinkTagTextAttrBoss, ITagData::kIID)));
    InterfacePtr<ITextAttributeUtils> utils(UtilsBoss::QueryUtils<ITextAttributeUtils>());
    if (!attribute || !utils || model == nullptr) return kFailure;
    // The tag goes onto the attribute object before the command is built from that object.
    attribute->Set(&tag);
    InterfacePtr<ICommand> cmd(utils->BuildApplyTextAttrCmd(model, start, length, attribute.get(), kCharAttrStrandBoss));
    if (!cmd) return kFailure;
    return CmdUtils::ProcessCommand(cmd.get());
}

ErrorCode RemoveLinkAttribute(ITextModel* model, int32_t start, int32_t length) {
    InterfacePtr<IPMUnknown> attribute(::CreateObject(kLinkTagTextAttrBoss, kIID_IUNKNOWN));
    InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
    if (!attribute || !cmds) return kFailure;
    auto list = std::make_shared<AttributeBossList>();
    // The attribute goes into the list without a tag: it stands for the class to clear, whatever
    // tags the runs in the range hold.
    list->ApplyAttribute(attribute.get());
    InterfacePtr<ICommand> cmd(cmds->ClearOverridesCmd(start, length, list, kCharAttrStrandBoss));
    if (!cmd) return kFailure;
    return CmdUtils::ProcessCommand(cmd.get());
}

ErrorCode ApplyCellLinkAttribute(ITableModel* table, const GridArea& area, const plom_multitag* tag) {
    if (table == nullptr) return kCannotMakeObject;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyCellAttrCmdBoss));
    InterfacePtr<ITableCmdData> data(cmd, ITableCmdData::kIID);
    if (!cmd || !data) return kCannotMakeObject;
    // An unset tag is treated like null, so a tag that ApplyTo has emptied takes the attribute off
    // the cell instead of storing an empty one there.
    const bool set = tag != nullptr && IsTagSet(*tag);
    InterfacePtr<ITagData> attribute;
    if (set) {
        attribute = InterfacePtr<ITagData>(static_cast<ITagData*>(::CreateObject(kLinkTagCellAttrBoss, ITagData::kIID)));
        if (!attribute) return kCannotMakeObject;
        attribute->Set(tag);
    }
    data->Set(0, area, false);
    // Exactly one of the two arguments carries meaning: the attribute object when setting, with
    // kInvalidClass, or the class to clear, with a null attribute.
    data->SetAttribute(attribute.get(), set ? kInvalidClass : kLinkTagCellAttrBoss);
    cmd->SetItemList(UIDList(::GetUIDRef(table)));
    return CmdUtils::ProcessCommand(cmd.get());
}

}  // namespace TagSelectionHelpers

using namespace TagSelectionHelpers;

// ---- Apply ----

ApplyTagSelectionVisitor::ApplyTagSelectionVisitor(const TagSummary& tag, bool force, bool shiftMode)
    : tag_(tag), shiftMode_(shiftMode) {
    force_ = force && IsTagSet(tag.tag) && tag.differs == 0;
}

// The loop ends at the first item whose command failed; the driver's answer is result_, not the
// visit's.
ErrorCode ApplyTagSelectionVisitor::VisitItems(const UIDList& items) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!VisitItem(items.GetRef(i))) break;
    return result_;
}

ErrorCode ApplyTagSelectionVisitor::VisitCellArea(ITableModel* table, const GridArea& area) {
    (void)VisitCells(table, area);
    return result_;
}

ErrorCode ApplyTagSelectionVisitor::VisitText(ITextModel* model, int32_t start, int32_t length) {
    (void)VisitTextRange(model, start, length);
    return result_;
}

// Writes the item's own tag and does not go down into groups or frame contents, unlike the clear
// visitor. An item without ITagData is passed over and not counted, even with force.
bool ApplyTagSelectionVisitor::VisitItem(const UIDRef& item) {
    InterfacePtr<ITagData> data(item, ITagData::kIID);
    if (!data) return result_ == kSuccess;
    plom_multitag tag;
    const bool set = data->Get(&tag);
    if (!set) ClearTag(tag);  // a damaged unset record is not carried on
    if (set || force_) {
        // ApplyTo works on the local copy, and a command is made only when it reports a change.
        // Places that already hold the wanted tag therefore raise visited_ but not changed_.
        if (tag_.ApplyTo(tag) != 0) {
            result_ = ProcessSetItemTag(UIDList(item), &tag);
            if (result_ == kSuccess) ++changed_;
        }
        ++visited_;
    }
    return result_ == kSuccess;
}

// Goes through the tagged runs in the range and rewrites each one whole, even where it reaches
// outside the range. Untagged text between runs is left alone; force acts only when the first
// search finds no tagged run.
bool ApplyTagSelectionVisitor::VisitTextRange(ITextModel* model, int32_t start, int32_t length) {
    if (model == nullptr) return result_ == kSuccess;
    int32_t end = start + length;
    int32_t at = start;
    do {
        plom_multitag run;
        int32_t runStart = 0, runLength = 0;
        if (!FindTaggedLinkRun(model, at, end, run, runStart, runLength)) {
            // After a handled run the position has moved past start, so a later empty search just
            // ends the walk. Without this test force would also tag the text behind the last link.
            if (!force_ || at > start) break;
            // Nothing linked in the range at all: the forced tag covers it, an empty range
            // getting an anchor character to hold the link.
            if (start == end) {
                InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
                InterfacePtr<ICommand> insert(
                    cmds ? cmds->InsertCmd(start, std::make_shared<WideString>(std::u16string(1, kAnchorCharacter)), 0)
                         : nullptr);
                result_ = ProcessTextCommand(insert.get());
                if (result_ != kSuccess) break;
                // The range must grow with the inserted character. For a caret at 5 the end
                // becomes 6 and the attribute below covers one character; otherwise its length
                // would be 0.
                ++end;
            }
            result_ = ApplyLinkAttribute(model, at, end - at, tag_.tag);
            if (result_ == kSuccess) ++changed_;
            ++visited_;
            break;
        }
        // In a cell's text a link counts only when one run covers the whole text. For a text of 9
        // characters at 20, a run 20..29 is taken, while a run 22..29 ends the walk with visited_
        // unchanged, which VisitCell reads as a text without a link.
        if (nested_ && (runStart > start || runLength < length)) break;
        if (tag_.ApplyTo(run) != 0) {
            if (IsTagSet(run)) {
                result_ = ApplyLinkAttribute(model, runStart, runLength, run);
            } else {
                // The attribute comes off first, and the anchor character is deleted only once
                // that has worked. A delete that fails here stops the walk, whereas the clear
                // visitor goes on after one.
                result_ = RemoveLinkAttribute(model, runStart, runLength);
                if (result_ == kSuccess && IsAnchorCharacter(model, runStart, runLength)) {
                    InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
                    InterfacePtr<ICommand> remove(cmds ? cmds->DeleteCmd(runStart, 1, 0) : nullptr);
                    result_ = ProcessTextCommand(remove.get());
                    if (result_ == kSuccess) {
                        // Both counters follow the deletion, as the text behind it moves down by
                        // one. With a range 3..10 and an anchor at 5, the end becomes 9 and the
                        // search goes on at 5, where the next character now stands.
                        --runLength;
                        --end;
                    }
                }
            }
            if (result_ != kSuccess) break;
            ++changed_;
        }
        ++visited_;
        if (runStart + runLength <= at) break;  // no progress
        at = runStart + runLength;
    } while (at < end);
    return result_ == kSuccess;
}

bool ApplyTagSelectionVisitor::VisitCells(ITableModel* table, const GridArea& area) {
    (void)ForEachCell(table, area, [&](const GridAddress& cell) { return VisitCell(table, cell); });
    return result_ == kSuccess;
}

// Chooses between the cell and its text. A cell that has a tag, or a forced visit without Shift,
// deals with the cell attribute and does not look at the text. Otherwise a link that covers the
// whole text is updated, and failing that a new tag may be written.
bool ApplyTagSelectionVisitor::VisitCell(ITableModel* table, const GridAddress& cell) {
    plom_multitag tag;
    const bool set = CellTag(table, cell, tag);
    if (set || (force_ && !shiftMode_)) {
        if (tag_.ApplyTo(tag) != 0) {
            result_ = ApplyCellLinkAttribute(table, OneCellArea(cell), &tag);
            if (result_ == kSuccess) ++changed_;
        }
        ++visited_;
        return result_ == kSuccess;
    }
    // Holds for the text visits below and must be reset at the end, since plain text ranges go
    // through the same VisitTextRange without the whole-text rule.
    nested_ = true;
    const CellTextRange text = CellTextOf(table, cell);
    // Compared after the text visit: an unchanged count means that no link in the text was taken.
    const uint16_t before = visited_;
    if (text.length > 0) (void)VisitTextRange(text.model.get(), text.start, text.length - 1);
    // A new tag (no merged tags behind it) for a cell whose text holds no link: with Shift the
    // text gets it (an empty text an anchor character), else the cell does. An unset tag has
    // nothing to write into an untagged cell.
    if (result_ == kSuccess && visited_ == before && tag_.count == 0 && IsTagSet(tag_.tag)) {
        if (shiftMode_ && text.length > 0) {
            // Force is lent to this one text visit so that it tags unlinked text, then put back,
            // because the later cells and IsForced read the same field.
            const bool force = force_;
            force_ = true;
            (void)VisitTextRange(text.model.get(), text.start, text.length - 1);
            force_ = force;
        }
        // The cell takes the tag when the text could not: without Shift, for a cell without text,
        // or when a link covering just part of the text ended the visit. A failed text command is
        // not followed by a cell command.
        if (result_ == kSuccess && visited_ == before) {
            result_ = ApplyCellLinkAttribute(table, OneCellArea(cell), &tag_.tag);
            if (result_ == kSuccess) ++changed_;
            ++visited_;
        }
    }
    nested_ = false;
    return result_ == kSuccess;
}

// ---- Clear ----

ClearTagsSelectionVisitor::ClearTagsSelectionVisitor() = default;
ClearTagsSelectionVisitor::~ClearTagsSelectionVisitor() = default;

ErrorCode ClearTagsSelectionVisitor::VisitItems(const UIDList& items) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!VisitItem(items.GetRef(i))) break;
    return FlushItemClears();
}

ErrorCode ClearTagsSelectionVisitor::VisitCellArea(ITableModel* table, const GridArea& area) {
    (void)VisitCells(table, area);
    return FlushItemClears();
}

ErrorCode ClearTagsSelectionVisitor::VisitText(ITextModel* model, const RangeData& range) {
    (void)VisitTextRange(model, range.start, range.end - range.start);
    return FlushItemClears();
}

ErrorCode ClearTagsSelectionVisitor::VisitStory(ITextModel* model) {
    (void)ClearStoryThreads(model);
    return FlushItemClears();
}

// The item's own tag is only noted here, for one command at the end of the drive, while links in
// its contents are cleared at once.
bool ClearTagsSelectionVisitor::VisitItem(const UIDRef& item) {
    InterfacePtr<ITagData> data(item, ITagData::kIID);
    if (data && data->IsSet()) {
        // The list takes its database from the first tagged item and later items add just their
        // UID, so the items of one drive must share a database.
        if (!items_) items_ = std::make_unique<UIDList>(item.GetDataBase());
        items_->push_back(item.GetUID());
    }
    if (result_ != kSuccess) return false;
    return ClearItemContents(item);
}

// Half of a recursion: a frame's text leads to VisitTextRange, that to ClearOwnedItems, and that
// back to VisitItem or on to VisitCells. Links are thus found at any depth of groups, frames,
// anchored items and tables.
bool ClearTagsSelectionVisitor::ClearItemContents(const UIDRef& item) {
    IDataBase* db = item.GetDataBase();
    InterfacePtr<IFrameData> frame(item, IFrameData::kIID);
    if (frame) {
        bool answer = true;
        if (frame->HasContent()) {
            InterfacePtr<ITextModel> model;
            int32_t start = 0, span = 0;
            // A frame whose content is not text gets its child items visited instead.
            if (FrameText(db, frame->GetTextContentUID(), model, start, span)) {
                answer = VisitTextRange(model.get(), start, span - 1);
            } else {
                InterfacePtr<IHierarchy> hierarchy(item, IHierarchy::kIID);
                const int32_t children = hierarchy ? hierarchy->GetChildCount() : 0;
                for (int32_t i = 0; i < children && answer; ++i)
                    answer = VisitItem(UIDRef(db, hierarchy->GetChildUID(i)));
            }
        }
        // Also reached for a frame without content, whose referenced item may still show text.
        InterfacePtr<IReferencedItem> referenced(item, IReferencedItem::kIID);
        if (referenced && referenced->GetReferencedUID() != kInvalidUID) {
            UID shown = referenced->GetReferencedUID();
            // The referenced item's text: its own column item's, or that of the frame it is.
            InterfacePtr<IFrameData> other(db, shown, IFrameData::kIID);
            if (other && other->GetTextContentUID() != kInvalidUID) shown = other->GetTextContentUID();
            InterfacePtr<ITextModel> model;
            int32_t start = 0, span = 0;
            if (FrameText(db, shown, model, start, span)) answer = VisitTextRange(model.get(), start, span - 1);
        }
        return answer;
    }
    if (IsGroup(item)) {
        InterfacePtr<IHierarchy> hierarchy(item, IHierarchy::kIID);
        // The count is read without a null test because IsGroup has just found this item's
        // hierarchy.
        for (int32_t i = 0; i < hierarchy->GetChildCount(); ++i)
            if (!VisitItem(UIDRef(db, hierarchy->GetChildUID(i)))) return false;
    }
    return true;
}

// One command clears from the first link run to the last, so several links in a range cost one
// step. The widened start and length also go on to ClearOwnedItems, which then covers items
// anchored in the parts of a link outside the range asked for.
bool ClearTagsSelectionVisitor::VisitTextRange(ITextModel* model, int32_t start, int32_t length) {
    if (model == nullptr) return result_ == kSuccess;
    if (WidenToLinkRuns(model, start, length)) {
        InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kIID);
        const std::shared_ptr<AttributeBossList> list = ClearingList();
        InterfacePtr<ICommand> cmd(cmds && list ? cmds->ClearOverridesCmd(start, length, list, kCharAttrStrandBoss)
                                                : nullptr);
        result_ = ProcessTextCommand(cmd.get());
        // Applies when the widened range is exactly one anchor character. After the deletion the
        // length becomes 0 so that ClearOwnedItems does not look at the character that moved into
        // its place. A delete that fails leaves result_ at success.
        if (result_ == kSuccess && IsAnchorCharacter(model, start, length) && DeleteText(model, start, 1)) length = 0;
    }
    if (result_ != kSuccess) return false;
    return ClearOwnedItems(model, start, length);
}

// Tells the owned objects apart by the first interface found, in this order: a hierarchy has its
// children visited, a table frame its whole table, a text thread its text without the last
// character. Objects with none of these are passed over.
bool ClearTagsSelectionVisitor::ClearOwnedItems(ITextModel* model, int32_t start, int32_t length) {
    if (length <= 0) return true;
    InterfacePtr<IOwnedItemStrand> strand(
        static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID)));
    if (!strand) return true;
    IDataBase* db = ::GetDataBase(model);
    UIDList owned(db);
    // The UIDs are collected before the loop, so the commands run inside it do not disturb the
    // walk.
    strand->CollectOwnedUIDs(start, length, &owned, 0);
    for (std::size_t i = 0; i < owned.size(); ++i) {
        const UIDRef ref = owned.GetRef(i);
        bool goOn = true;
        if (InterfacePtr<IHierarchy> hierarchy(ref, IHierarchy::kIID); hierarchy) {
            for (int32_t c = 0; c < hierarchy->GetChildCount() && goOn; ++c)
                goOn = VisitItem(UIDRef(db, hierarchy->GetChildUID(c)));
        } else if (InterfacePtr<ITableFrame> frame(ref, ITableFrame::kIID); frame) {
            InterfacePtr<ITableModel> table(db, frame->GetTableModelUID(), ITableModel::kIID);
            if (table) goOn = VisitCells(table.get(), table->GetTotalArea());
        } else if (InterfacePtr<ITextStoryThread> text(ref, ITextStoryThread::kIID); text) {
            InterfacePtr<ITextModel> textModel(text->QueryTextModel());
            if (textModel && text->GetThreadLength() > 0)
                goOn = VisitTextRange(textModel.get(), text->GetTextStart(0), text->GetThreadLength() - 1);
        }
        if (!goOn) return false;
    }
    return true;
}

bool ClearTagsSelectionVisitor::VisitCells(ITableModel* table, const GridArea& area) {
    // One command takes the attribute off the whole area; the texts follow cell by cell. If it
    // fails, no cell text is touched.
    result_ = ApplyCellLinkAttribute(table, area, nullptr);
    if (result_ != kSuccess) return false;
    return ForEachCell(table, area, [&](const GridAddress& cell) { return VisitCell(table, cell); }) &&
           result_ == kSuccess;
}

// Clears the text alone. The cell's own attribute is removed in VisitCells, so calling this by
// itself leaves a cell tag in place.
bool ClearTagsSelectionVisitor::VisitCell(ITableModel* table, const GridAddress& cell) {
    const CellTextRange text = CellTextOf(table, cell);
    if (text.length < 1) return result_ == kSuccess;
    return VisitTextRange(text.model.get(), text.start, text.length - 1);
}

bool ClearTagsSelectionVisitor::ClearStoryThreads(ITextModel* model) {
    if (model == nullptr) return true;
    // Every thread of the story: the main text (with the tables anchored in it) and the cells'.
    for (int32_t n = 0; n < model->GetThreadCount(); ++n) {
        // Start and length are asked for anew in each pass, since deleting an anchor character in
        // one thread shifts the text of those behind it.
        const int32_t length = model->GetNthThreadLength(n);
        if (length > 0 && !VisitTextRange(model, model->GetNthThreadStart(n), length - 1)) return false;
    }
    return true;
}

ErrorCode ClearTagsSelectionVisitor::FlushItemClears() {
    // After a failure the collected items keep their tags. A second call finds no list and just
    // answers the result.
    if (items_ && !items_->empty() && result_ == kSuccess) result_ = ProcessSetItemTag(*items_, nullptr);
    items_.reset();
    return result_;
}

// The list is shared by the clear commands of one visitor. A failure to make the attribute is not
// remembered: the next call tries again, and the caller turns the null into kCannotMakeObject.
std::shared_ptr<AttributeBossList> ClearTagsSelectionVisitor::ClearingList() {
    if (!clearingList_) {
        InterfacePtr<IPMUnknown> attribute(::CreateObject(kLinkTagTextAttrBoss, kIID_IUNKNOWN));
        if (!attribute) return nullptr;
        clearingList_ = std::make_shared<AttributeBossList>();
        clearingList_->ApplyAttribute(attribute.get());
    }
    return clearingList_;
}

// ---- Gather ----

GatherTagsSelectionVisitor::GatherTagsSelectionVisitor(const DataDescriptor* keyContext) : keyContext_(keyContext) {
    // IsSummarySet reads this tag, so it must start unset for a walk that meets no tag to answer
    // false.
    ClearTag(summary_.tag);
    summary_.differs = 0;
    summary_.count = 0;
}

GatherTagsSelectionVisitor::~GatherTagsSelectionVisitor() {
    if (document_ != nullptr) ReleaseDocumentRef(document_);
}

// Keeps one wrapper and replaces it when the database changes. The caller borrows the pointer,
// which holds until a call with another database or the end of the visitor. A null database
// releases the old wrapper and gives null.
XDocument* GatherTagsSelectionVisitor::DocumentOf(IDataBase* db) {
    if (document_ != nullptr && document_->GetDataBase() != db) {
        ReleaseDocumentRef(document_);
        document_ = nullptr;
    }
    if (document_ == nullptr && db != nullptr) document_ = new XDocument(db);
    return document_;
}

bool GatherTagsSelectionVisitor::VisitItems(const UIDList& items) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!VisitItem(items.GetRef(i))) break;
    return IsSummarySet();
}

bool GatherTagsSelectionVisitor::VisitCellArea(ITableModel* table, const GridArea& area) {
    (void)VisitCells(table, area);
    return IsSummarySet();
}

bool GatherTagsSelectionVisitor::VisitText(ITextModel* model, int32_t start, int32_t length) {
    (void)VisitTextRange(model, start, length);
    return IsSummarySet();
}

bool GatherTagsSelectionVisitor::VisitItem(const UIDRef& item) {
    InterfacePtr<ITagData> data(item, ITagData::kIID);
    if (!data) return true;
    plom_multitag tag;
    // An item that could hold a tag but has none counts as untagged, while one without the
    // interface was left out above.
    if (!data->Get(&tag)) {
        ++untagged_;
        return true;
    }
    if (keyContext_ != nullptr) {
        const XPageItem shown(ZuPageItem(DocumentOf(item.GetDataBase()), item.GetUID()));
        // Resolved before the tag is merged, as the summary takes the tag in the state this call
        // leaves it.
        if (ResolveTagKey(tag, shown, false, 0, 0, keyContext_)) keyFound_ = 1;
    }
    summary_.Add(tag);
    ++itemsTagged_;
    return true;
}

// Follows the same run-by-run walk as the apply visitor but changes nothing, and an early end of
// the loop is not a failure.
bool GatherTagsSelectionVisitor::VisitTextRange(ITextModel* model, int32_t start, int32_t length) {
    if (model == nullptr) return true;
    const int32_t end = start + length;
    int32_t at = start;
    do {
        plom_multitag tag;
        int32_t runStart = 0, runLength = 0;
        if (!FindTaggedLinkRun(model, at, end, tag, runStart, runLength)) break;
        // The same whole-text rule as in the apply visitor, so that a cell counts as linked here
        // in the cases where apply would update its text link.
        if (nested_ && (runStart > start || runLength < length)) break;
        if (keyContext_ != nullptr) {
            // The item that shows the run, and the run's place in its thread.
            XDocument* document = DocumentOf(::GetDataBase(model));
            // A run without a parcel is resolved against an empty page item.
            InterfacePtr<ITextParcel> parcel(model->QueryParcel(runStart));
            bool beyond = true;
            const XPageItem shown(parcel ? GetPageItemForParcel(document, parcel.get(), runStart, &beyond)
                                         : ZuPageItem());
            TextIndex threadStart = 0;
            (void)model->GetThreadSpan(runStart, &threadStart);
            // Key resolution gets positions relative to the thread: a run at 120 in a thread that
            // starts at 100 gives offset 20. The max keeps a negative thread start from enlarging
            // the offset.
            const int32_t offset = runStart - std::max(threadStart, 0);
            if (ResolveTagKey(tag, shown, true, offset, offset + runLength, keyContext_)) keyFound_ = 1;
        }
        summary_.Add(tag);
        ++runsTagged_;
        if (runLength < 1) emptyRun_ = 1;
        // Tested run by run: with a range 10..30 and two links 10..20 and 20..30 the flag is set,
        // although together they fill the range.
        if (runStart > start || runStart + runLength < end) rangeNotCovered_ = 1;
        if (runStart + runLength <= at) break;  // no progress
        at = runStart + runLength;
    } while (at < end);
    return true;
}

bool GatherTagsSelectionVisitor::VisitCells(ITableModel* table, const GridArea& area) {
    (void)ForEachCell(table, area, [&](const GridAddress& cell) { return VisitCell(table, cell); });
    return true;
}

// A tag on the cell hides links in its text, which are then neither merged nor counted.
bool GatherTagsSelectionVisitor::VisitCell(ITableModel* table, const GridAddress& cell) {
    plom_multitag tag;
    if (CellTag(table, cell, tag)) {
        if (keyContext_ != nullptr) {
            // The frame that shows the cell's row, with the cell's GridID.
            InterfacePtr<ITableLayout> layout(table, ITableLayout::kIID);
            UID frame;
            if (layout) {
                // Asks for the frames of this one row and takes the first. Without a layout or a
                // frame the UID keeps its default value.
                const TableRowFrames frames = layout->GetRowFrames(cell.row, 1);
                if (!frames.AtEnd()) frame = frames.GetFrameUID();
            }
            const XPageItem shown(ZuPageItem(DocumentOf(::GetDataBase(table)), frame, table->GetGridID(cell)));
            if (ResolveTagKey(tag, shown, false, 0, 0, keyContext_)) keyFound_ = 1;
        }
        summary_.Add(tag);
        ++cellsTagged_;
        return true;
    }
    nested_ = 1;
    const uint16_t runs = runsTagged_;
    const CellTextRange text = CellTextOf(table, cell);
    if (text.length > 0) (void)VisitTextRange(text.model.get(), text.start, text.length - 1);
    nested_ = 0;
    // No run was counted, so the cell is untagged. That includes a cell whose link covers just
    // part of its text.
    if (runsTagged_ == runs) ++untagged_;
    return true;
}
