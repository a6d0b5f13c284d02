// The table-cell paths of page-item references: a cell's table model, address, text, content
// kind and hierarchy; the item of a table parcel; the frame of an anchor in a cell; the frame
// that holds a table frame.
#include <algorithm>

#include "framework/document/zu_page_item.h"
#include "framework/document/zu_table_model.h"
#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/layout/hierarchy.h"

namespace {

// The first table frame the layout of a table model lists for a row, as an item of the cell.
ZuPageItem RowItem(ZuDocument* document, const UIDRef& model, int32_t row, GridID id) {
    InterfacePtr<ITableLayout> layout(model, ITableLayout::kIID);
    if (!layout) return ZuPageItem();
    const TableRowFrames frames = layout->GetRowFrames(row, 1);
    // A row with no frame still gives an item with the document and the cell id; only its UID is
    // kInvalidUID, and GetPageItemForParcel tests that UID to tell whether the cell is shown.
    return ZuPageItem(document, frames.AtEnd() ? kInvalidUID : frames.GetFrameUID(), id);
}

}  // namespace

// A cell item's UID is either a table frame or the table model itself, as the cell iterators store
// the model's UID for a row without a frame. The frame is therefore tried first, and the UID is
// read as a model only if that fails. The caller owns the returned reference.
ITableModel* ZuPageItem::QueryHostTableModel() const {
    if (!IsTableCell()) return nullptr;
    InterfacePtr<ITableFrame> frame(GetDataBase(), GetUID());
    if (frame) return InterfacePtr<ITableModel>(GetDataBase(), frame->GetModelUID()).forget();
    return InterfacePtr<ITableModel>(GetDataBase(), GetUID()).forget();
}

ZuTableModel ZuPageItem::GetTableModel() const {
    InterfacePtr<ITableFrame> frame(GetDataBase(), GetUID());
    if (!frame) return ZuTableModel();
    return ZuTableModel(GetDocument(), frame->GetTableModelUID());
}

// Looks the address up from the grid id at each call, so nothing here has to be kept in step with
// the table. Without a model the answer is a value-initialised address, not an error.
GridAddress ZuPageItem::GetCellAddress() const {
    InterfacePtr<ITableModel> model(QueryHostTableModel());
    return model ? model->GetGridAddress(GetGridID()) : GridAddress{};
}

ITextModel* ZuPageItem::QueryCellTextModel() const {
    InterfacePtr<ITableModel> model(QueryHostTableModel());
    InterfacePtr<ITableTextContainer> texts(model, ITableTextContainer::kIID);
    InterfacePtr<ITextStoryThread> text(texts ? static_cast<ITextStoryThread*>(texts->QueryCellText(GetGridID())) : nullptr);
    // A cell whose text thread has length 0 answers null, the same as a cell without text.
    return text && text->GetThreadLength() > 0 ? text->QueryTextModel() : nullptr;
}

IHierarchy* ZuPageItem::QueryCellHierarchy() const {
    InterfacePtr<ITableFrame> frame(GetDataBase(), GetUID());
    const UID holder = frame ? frame->GetParcelFrameUID() : kInvalidUID;
    // The frame's parcel frame is not the answer itself: the climb goes on from it to the nearest
    // holder with frame data. GetTableFrameContainer takes the same path.
    const UID carrier = holder != kInvalidUID ? FindAncestorWithInterface(GetDataBase(), holder, kIID_IFRAMEDATA) : kInvalidUID;
    return carrier != kInvalidUID ? InterfacePtr<IHierarchy>(GetDataBase(), carrier).forget() : nullptr;
}

ZuContentKind ZuPageItem::GetCellContentKind() const {
    InterfacePtr<ITableModel> model(QueryHostTableModel());
    if (!model) return kZuNoContent;
    // Content is looked up by address, so the grid id is translated first. A content type other
    // than text or graphic counts as no content.
    InterfacePtr<ICellContent> content(static_cast<ICellContent*>(model->QueryCellContent(model->GetGridAddress(GetGridID()))));
    if (!content) return kZuNoContent;
    if (content->GetContentType() == kTextCellContent) return kZuTextContent;
    if (content->GetContentType() == kGraphicCellContent) return kZuGraphicContent;
    return kZuNoContent;
}

// The range counts from the start of the cell's own text, so it begins at 0 wherever that text
// lies in the story.
std::pair<int32_t, int32_t> ZuPageItem::GetCellTextRange() const {
    InterfacePtr<ITableModel> model(QueryHostTableModel());
    InterfacePtr<ITableTextContainer> texts(model, ITableTextContainer::kIID);
    InterfacePtr<ITextStoryThread> text(texts ? static_cast<ITextStoryThread*>(texts->QueryCellText(GetGridID())) : nullptr);
    if (!text) return {0, 0};
    const TextIndex start = text->GetTextStart(0);
    // A thread start of 0 is taken as no cell text, which leaves the range empty.
    int32_t span = start != 0 ? text->GetTextSpan(start) : 0;
    // The length of all the story's text cuts a span that would reach its final return. (Cutting
    // at the primary thread's length would clip a cell whose text is longer than that thread.)
    InterfacePtr<ITextModel> story(text->QueryTextModel());
    const int32_t total = story ? story->TotalLength() : 0;
    // With a total of 12, a span of 12 becomes 11 and a span of 5 stays 5; the max keeps the span
    // at 0 when no story answers.
    if (span > 0 && span >= total) span = std::max(total - 1, 0);
    return {0, span};
}

ZuInlineItem ZuPageItem::GetCellInlineItem() const { return ZuInlineItem(GetDocument(), GetUID()); }

ZuPageItem ZuInlineItem::GetTableFrameContainer() const {
    InterfacePtr<ITableFrame> frame(GetDataBase(), GetUID());
    const UID holder = frame ? frame->GetParcelFrameUID() : kInvalidUID;
    if (holder == kInvalidUID) return ZuPageItem();
    const UID carrier = FindAncestorWithInterface(GetDataBase(), holder, kIID_IFRAMEDATA);
    // The container is wrapped without a grid id, so it stands for the frame and not for a cell in
    // it.
    return carrier != kInvalidUID ? ZuPageItem(GetDocument(), carrier) : ZuPageItem();
}

ZuPageItem GetPageItemForTableParcel(ZuDocument* document, IPMUnknown* parcel) {
    InterfacePtr<ITableParcel> cell(parcel, ITableParcel::kIID);
    if (!cell || document == nullptr) return ZuPageItem();
    return RowItem(document, cell->GetTableModel(), cell->GetRow(), cell->GetCellGridID());
}

ZuPageItem GetCellAnchorFrame(ZuDocument* document, ITextModel* model, TextIndex at) {
    InterfacePtr<ITextParcel> parcel(model != nullptr ? model->QueryParcel(at) : nullptr);
    InterfacePtr<ITableParcel> cell(parcel, ITableParcel::kIID);
    if (!cell || document == nullptr) return ZuPageItem();
    const GridID id = cell->GetGridID();
    InterfacePtr<ITableModel> table(cell->GetTableModel(), ITableModel::kIID);
    if (!table) return ZuPageItem();
    // The row is worked out from the grid id through the table model, whereas
    // GetPageItemForTableParcel takes it from the parcel.
    return RowItem(document, cell->GetTableModel(), table->GetGridAddress(id).row, id);
}
