// The tag selection visitors: apply, clear and gather the link tags of what a selection holds.
//
// A link tag lives in one of three places: the ITagData of a page item, a run of the link-tag
// character attribute (kLinkTagTextAttrBoss) in a story, or the link-tag cell attribute
// (kLinkTagCellAttrBoss) of table cells. ApplyTagSelectionVisitor writes a TagSummary into every
// tag it meets (and, when forced, into untagged places); ClearTagsSelectionVisitor removes every
// tag it meets, also inside groups, frames, anchored items and tables; GatherTagsSelectionVisitor
// merges every tag it meets into one TagSummary and counts what it saw.
//
// Every change goes through a host command, so the suite's command sequence makes one request
// one undo step. The apply and clear visitors stop at the first failing command (its code is
// the result; changes already made stay). The gather visitor never fails: a place it cannot read
// counts as untagged or is skipped. Damaged tags (strings without terminators, stray flag bits)
// are read only within their arrays.
//
// Each visitor is made on the stack by a suite, driven once through one of its drivers
// (VisitItems, VisitCellArea, VisitText, VisitStory), and dropped. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "datalink/shared/link_tag.h"
#include "host/core/ids.h"
#include "host/core/pm_unknown.h"
#include "host/core/uid.h"
#include "host/tables/tables.h"
#include "host/text/range_data.h"

class AttributeBossList;
class ITableModel;
class ITextModel;
class XDocument;
struct DataDescriptor;

// The walk over what a selection holds. Each operation answers true to go on.
class ZuTextVisitor {
public:
    virtual ~ZuTextVisitor() = default;
    // slot 0: [start, start + length) of a story.
    virtual bool VisitTextRange(ITextModel* model, int32_t start, int32_t length) = 0;
    // slot 1: a page item.
    virtual bool VisitItem(const UIDRef& item) = 0;
    // slot 2: an area of cells.
    virtual bool VisitCells(ITableModel* table, const GridArea& area) = 0;
    // slot 3: one cell.
    virtual bool VisitCell(ITableModel* table, const GridAddress& cell) = 0;
};

class ApplyTagSelectionVisitor final : public ZuTextVisitor {
public:
    // Force is on only when asked and the tag is set with an empty differs mask, so a summary of
    // differing tags never tags untagged places. Shift mode tags a cell's text, not the cell.
    ApplyTagSelectionVisitor(const TagSummary& tag, bool force, bool shiftMode);

    // Drivers: each answers the result (the code of the last change, kSuccess at start).
    [[nodiscard]] ErrorCode VisitItems(const UIDList& items);
    [[nodiscard]] ErrorCode VisitCellArea(ITableModel* table, const GridArea& area);
    [[nodiscard]] ErrorCode VisitText(ITextModel* model, int32_t start, int32_t length);

    bool VisitTextRange(ITextModel* model, int32_t start, int32_t length) override;
    bool VisitItem(const UIDRef& item) override;
    bool VisitCells(ITableModel* table, const GridArea& area) override;
    bool VisitCell(ITableModel* table, const GridAddress& cell) override;

    ErrorCode Result() const { return result_; }
    // Tagged places met (and untagged places tagged by force).
    uint16_t Visited() const { return visited_; }
    // Places whose tag was changed with success.
    uint16_t Changed() const { return changed_; }
    bool IsForced() const { return force_; }

private:
    ErrorCode result_ = kSuccess;
    TagSummary tag_;
    uint16_t visited_ = 0;
    uint16_t changed_ = 0;
    bool force_ = false;
    bool shiftMode_ = false;
    bool nested_ = false;
};

class ClearTagsSelectionVisitor final : public ZuTextVisitor {
public:
    ClearTagsSelectionVisitor();
    ~ClearTagsSelectionVisitor() override;
    ClearTagsSelectionVisitor(const ClearTagsSelectionVisitor&) = delete;
    ClearTagsSelectionVisitor& operator=(const ClearTagsSelectionVisitor&) = delete;

    // Drivers: each visits, then processes the collected item clears (FlushItemClears).
    [[nodiscard]] ErrorCode VisitItems(const UIDList& items);
    [[nodiscard]] ErrorCode VisitCellArea(ITableModel* table, const GridArea& area);
    [[nodiscard]] ErrorCode VisitText(ITextModel* model, const RangeData& range);
    // The whole story: every thread, tables included.
    [[nodiscard]] ErrorCode VisitStory(ITextModel* model);

    bool VisitTextRange(ITextModel* model, int32_t start, int32_t length) override;
    bool VisitItem(const UIDRef& item) override;
    bool VisitCells(ITableModel* table, const GridArea& area) override;
    bool VisitCell(ITableModel* table, const GridAddress& cell) override;

    // One SetItemTagCmd that clears the tags of the items collected, when the result is still
    // kSuccess; the list is emptied either way. Answers the result.
    [[nodiscard]] ErrorCode FlushItemClears();
    ErrorCode Result() const { return result_; }

private:
    bool ClearItemContents(const UIDRef& item);
    bool ClearOwnedItems(ITextModel* model, int32_t start, int32_t length);
    bool ClearStoryThreads(ITextModel* model);
    // The list of one unset link-tag attribute, made on first need; null when it cannot be made.
    std::shared_ptr<AttributeBossList> ClearingList();

    ErrorCode result_ = kSuccess;
    std::shared_ptr<AttributeBossList> clearingList_;
    std::unique_ptr<UIDList> items_;
};

class GatherTagsSelectionVisitor final : public ZuTextVisitor {
public:
    // keyContext: the data descriptor that resolves keys (ResolveTagKey); null resolves none.
    explicit GatherTagsSelectionVisitor(const DataDescriptor* keyContext);
    ~GatherTagsSelectionVisitor() override;
    GatherTagsSelectionVisitor(const GatherTagsSelectionVisitor&) = delete;
    GatherTagsSelectionVisitor& operator=(const GatherTagsSelectionVisitor&) = delete;

    // Drivers: each answers whether the summary is set (some set tag was met).
    bool VisitItems(const UIDList& items);
    bool VisitCellArea(ITableModel* table, const GridArea& area);
    bool VisitText(ITextModel* model, int32_t start, int32_t length);

    bool VisitTextRange(ITextModel* model, int32_t start, int32_t length) override;
    bool VisitItem(const UIDRef& item) override;
    bool VisitCells(ITableModel* table, const GridArea& area) override;
    bool VisitCell(ITableModel* table, const GridAddress& cell) override;

    const TagSummary& Summary() const { return summary_; }
    bool IsSummarySet() const { return IsTagSet(summary_.tag); }
    // OR of ResolveTagKey's answers: a key was taken from another item.
    uint16_t KeyFound() const { return keyFound_; }
    // A tagged run of no length was met.
    uint16_t EmptyRun() const { return emptyRun_; }
    // A visited range reaches outside the tagged run found in it.
    uint16_t RangeNotCovered() const { return rangeNotCovered_; }
    uint16_t CellsTagged() const { return cellsTagged_; }
    uint16_t RunsTagged() const { return runsTagged_; }
    uint16_t ItemsTagged() const { return itemsTagged_; }
    // Items with link-tag data but no set tag, and cells with neither a cell tag nor a tagged run.
    uint16_t Untagged() const { return untagged_; }

private:
    // The document wrapper of the database key resolution works in, made on first need.
    XDocument* DocumentOf(IDataBase* db);

    const DataDescriptor* keyContext_;
    XDocument* document_ = nullptr;  // one reference held
    TagSummary summary_;
    uint16_t keyFound_ = 0;
    uint16_t emptyRun_ = 0;
    uint16_t rangeNotCovered_ = 0;
    uint16_t nested_ = 0;
    uint16_t cellsTagged_ = 0;
    uint16_t runsTagged_ = 0;
    uint16_t itemsTagged_ = 0;
    uint16_t untagged_ = 0;
};

// The helpers the visitors share; the text suite uses them too.
namespace TagSelectionHelpers {

// Grows [start, start + length) to whole link runs at both ends; false (nothing changed) when the
// range holds no run of the link-tag attribute.
bool WidenToLinkRuns(ITextModel* model, int32_t& start, int32_t& length);
// One character that is U+FEFF, the anchor the plug-in inserts into empty ranges. A user's
// U+200B is text, never an anchor.
bool IsAnchorCharacter(ITextModel* model, int32_t start, int32_t length);
// The link-tag attribute holding the tag over [start, start + length) of the character strand;
// kFailure when no attribute object or command can be made, else the command's code.
[[nodiscard]] ErrorCode ApplyLinkAttribute(ITextModel* model, int32_t start, int32_t length, const plom_multitag& tag);
// Removes the link-tag attribute class from the range; kFailure when no command can be made.
[[nodiscard]] ErrorCode RemoveLinkAttribute(ITextModel* model, int32_t start, int32_t length);
// Applies the link-tag cell attribute holding the tag to the area, or clears it there when the
// tag is null or unset; kCannotMakeObject when the attribute or its command cannot be made.
[[nodiscard]] ErrorCode ApplyCellLinkAttribute(ITableModel* table, const GridArea& area, const plom_multitag* tag);

// A cell's text: its text model, first index and length with the closing return; length 0
// (and no model) for a graphic cell or an address outside the table.
struct CellTextRange {
    InterfacePtr<ITextModel> model;
    int32_t start = 0;
    int32_t length = 0;
};
CellTextRange CellTextOf(ITableModel* table, const GridAddress& cell);
// Calls visit on the anchor of each cell that meets the area, in the host's cell order (row by
// row, each cell once), until visit answers false; answers whether every call went on.
bool ForEachCell(ITableModel* table, const GridArea& area, const std::function<bool(const GridAddress&)>& visit);

}  // namespace TagSelectionHelpers
