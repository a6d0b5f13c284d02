// The tag selection visitors and their helpers.
#include "datalink/plugin/tag_selection_visitors.h"

#include "datalink/plugin/vellacord_suite.h"
#include "host/text/text_attributes.h"

ApplyTagSelectionVisitor::ApplyTagSelectionVisitor(const TagSummary& tag, bool force, bool shiftMode)
    : tag_(tag), shiftMode_(shiftMode) {
    force_ = force && IsTagSet(tag.tag) && tag.differs == 0;
}
ErrorCode ApplyTagSelectionVisitor::VisitItems(const UIDList&) { return result_; }
ErrorCode ApplyTagSelectionVisitor::VisitCellArea(ITableModel*, const GridArea&) { return result_; }
ErrorCode ApplyTagSelectionVisitor::VisitText(ITextModel*, int32_t, int32_t) { return result_; }
bool ApplyTagSelectionVisitor::VisitTextRange(ITextModel*, int32_t, int32_t) { return true; }
bool ApplyTagSelectionVisitor::VisitItem(const UIDRef&) { return true; }
bool ApplyTagSelectionVisitor::VisitCells(ITableModel*, const GridArea&) { return true; }
bool ApplyTagSelectionVisitor::VisitCell(ITableModel*, const GridAddress&) { return true; }

ClearTagsSelectionVisitor::ClearTagsSelectionVisitor() = default;
ClearTagsSelectionVisitor::~ClearTagsSelectionVisitor() = default;
ErrorCode ClearTagsSelectionVisitor::VisitItems(const UIDList&) { return result_; }
ErrorCode ClearTagsSelectionVisitor::VisitCellArea(ITableModel*, const GridArea&) { return result_; }
ErrorCode ClearTagsSelectionVisitor::VisitText(ITextModel*, const RangeData&) { return result_; }
ErrorCode ClearTagsSelectionVisitor::VisitStory(ITextModel*) { return result_; }
bool ClearTagsSelectionVisitor::VisitTextRange(ITextModel*, int32_t, int32_t) { return true; }
bool ClearTagsSelectionVisitor::VisitItem(const UIDRef&) { return true; }
bool ClearTagsSelectionVisitor::VisitCells(ITableModel*, const GridArea&) { return true; }
bool ClearTagsSelectionVisitor::VisitCell(ITableModel*, const GridAddress&) { return true; }
ErrorCode ClearTagsSelectionVisitor::FlushItemClears() {
    items_.reset();
    return result_;
}
bool ClearTagsSelectionVisitor::ClearItemContents(const UIDRef&) { return true; }
bool ClearTagsSelectionVisitor::ClearOwnedItems(ITextModel*, int32_t, int32_t) { return true; }
bool ClearTagsSelectionVisitor::ClearStoryThreads(ITextModel*) { return true; }
std::shared_ptr<AttributeBossList> ClearTagsSelectionVisitor::ClearingList() { return clearingList_; }

GatherTagsSelectionVisitor::GatherTagsSelectionVisitor(const DataDescriptor* keyContext) : keyContext_(keyContext) {
    ClearTag(summary_.tag);
    summary_.differs = 0;
    summary_.count = 0;
}
bool GatherTagsSelectionVisitor::VisitItems(const UIDList&) { return IsSummarySet(); }
bool GatherTagsSelectionVisitor::VisitCellArea(ITableModel*, const GridArea&) { return IsSummarySet(); }
bool GatherTagsSelectionVisitor::VisitText(ITextModel*, int32_t, int32_t) { return IsSummarySet(); }
bool GatherTagsSelectionVisitor::VisitTextRange(ITextModel*, int32_t, int32_t) { return true; }
bool GatherTagsSelectionVisitor::VisitItem(const UIDRef&) { return true; }
bool GatherTagsSelectionVisitor::VisitCells(ITableModel*, const GridArea&) { return true; }
bool GatherTagsSelectionVisitor::VisitCell(ITableModel*, const GridAddress&) { return true; }

namespace TagSelectionHelpers {
bool WidenToLinkRuns(ITextModel*, int32_t&, int32_t&) { return false; }
bool IsAnchorCharacter(ITextModel*, int32_t, int32_t) { return false; }
ErrorCode ApplyLinkAttribute(ITextModel*, int32_t, int32_t, const plom_multitag&) { return kFailure; }
ErrorCode RemoveLinkAttribute(ITextModel*, int32_t, int32_t) { return kFailure; }
ErrorCode ApplyCellLinkAttribute(ITableModel*, const GridArea&, const plom_multitag*) { return kCannotMakeObject; }
}  // namespace TagSelectionHelpers
