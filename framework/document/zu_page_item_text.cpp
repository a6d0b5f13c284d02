// Page-item references to text frames: their story's text model, their place in a thread, the
// text they show, and the frame that shows a text index (FindFrameForTextIndex,
// GetPageItemForParcel).
#include <algorithm>

#include "framework/document/zu_page_item.h"
#include "host/compose/text_frames.h"
#include "host/core/host.h"
#include "host/layout/hierarchy.h"
#include "host/layout/page_item_data.h"
#include "host/tables/tables.h"
#include "host/text/text_model.h"

namespace {

// The column item of a text frame, as the thread and its frame list know it.
InterfacePtr<ITextFrameColumn> QueryFrameColumn(const ZuPageItem& item) {
    InterfacePtr<ITextColumns> columns(item.QueryTextFrame());
    return columns ? InterfacePtr<ITextFrameColumn>(columns, ITextFrameColumn::kIID) : InterfacePtr<ITextFrameColumn>();
}

InterfacePtr<ITextModel> QueryModelOf(const ITextFrameColumn* column) {
    InterfacePtr<ITextFrameList> list(column != nullptr ? column->QueryFrameList() : nullptr);
    return InterfacePtr<ITextModel>(list ? list->QueryTextModel(0, 0, 0) : nullptr);
}

// The frame that holds the column item next to this one (step 1) or before it (-1).
ZuPageItem ThreadNeighbour(const ZuPageItem& item, int step) {
    if (item.IsTableCell()) return ZuPageItem();
    InterfacePtr<ITextFrameColumn> column(QueryFrameColumn(item));
    if (!column) return ZuPageItem();
    const UID next = step > 0 ? column->GetNextFrameUID() : column->GetPreviousFrameUID();
    InterfacePtr<ITextFrameColumn> neighbour(item.GetDataBase(), next);
    InterfacePtr<ITextFrameUtils> utils(static_cast<ITextFrameUtils*>(UtilsBoss::QueryUtils(ITextFrameUtils::kIID)));
    if (!neighbour || !utils) return ZuPageItem();
    const UID frame = utils->GetOwningFrame(neighbour);
    return frame != kInvalidUID ? ZuPageItem(item.GetDocument(), frame) : ZuPageItem();
}

void SetBeyond(bool* beyond, bool value) {
    if (beyond != nullptr) *beyond = value;
}

}  // namespace

ITextModel* ZuPageItem::QueryTextModel() const {
    if (IsTableCell()) return QueryCellTextModel();
    InterfacePtr<ITextFrameColumn> column(QueryFrameColumn(*this));
    return QueryModelOf(column).forget();
}

ZuPageItem ZuPageItem::GetNextThreadFrame() const { return ThreadNeighbour(*this, 1); }

ZuPageItem ZuPageItem::GetPreviousThreadFrame() const { return ThreadNeighbour(*this, -1); }

std::pair<int32_t, int32_t> ZuPageItem::GetTextRange() const {
    if (IsTableCell()) return GetCellTextRange();
    InterfacePtr<ITextFrameColumn> column(QueryFrameColumn(*this));
    if (!column) return {0, 0};
    const int32_t start = column->TextStart();
    int32_t span = column->TextSpan();
    InterfacePtr<ITextModel> model(QueryModelOf(column));
    const int32_t length = model ? model->TotalLength() : 0;
    // Never the story's final return; and never a negative span, whatever the host answers.
    if (span > 0 && span >= length - start) span = std::max(length - start - 1, 0);
    return {start, start + span};
}

bool ZuPageItem::GetTextFrameFlag() const {
    InterfacePtr<ITextFrameColumn> column(QueryFrameColumn(*this));
    return column && column->GetFrameSetting24() != 0;
}

ITextFrameEntry* FindFrameForTextIndex(ITextModel* model, int32_t index, bool* beyond) {
    SetBeyond(beyond, true);
    InterfacePtr<ITextFrameList> list(model != nullptr ? model->QueryFrameList(index) : nullptr);
    const int32_t count = list ? list->GetFrameCount() : 0;
    if (count <= 0) return nullptr;
    InterfacePtr<ITextFrameEntry> last(list->QueryNthFrame(count - 1));
    if (!last) return nullptr;
    if (count == 1) {
        SetBeyond(beyond, index >= last->GetStart() + last->GetSpan());
        return last.forget();
    }
    if (index < last->GetStart()) {
        // By halves over every entry but the last; a search that ends without a hit answers
        // the entry it probed last.
        InterfacePtr<ITextFrameEntry> probed;
        int32_t low = 0;
        int32_t high = count - 2;
        while (low <= high) {
            const int32_t middle = (low + high) / 2;
            probed = InterfacePtr<ITextFrameEntry>(list->QueryNthFrame(middle));
            if (!probed) return nullptr;
            const TextIndex start = probed->GetStart();
            const int32_t span = probed->GetSpan();
            if (index < start) {
                high = middle - 1;
            } else if (index < start + span && !(index == start && span == 0)) {
                break;
            } else {
                low = middle + 1;
            }
        }
        SetBeyond(beyond, false);
        return probed.forget();
    }
    if (last->GetSpan() != 0) {
        SetBeyond(beyond, index >= last->GetStart() + last->GetSpan());
        return last.forget();
    }
    // The last frame shows nothing (too short for a line): the nearest frame before it that
    // shows text. An index from the last frame's start on is text no frame shows, so it lies
    // beyond that frame too.
    for (int32_t n = count - 2; n >= 0; --n) {
        InterfacePtr<ITextFrameEntry> entry(list->QueryNthFrame(n));
        if (entry && entry->GetSpan() != 0) {
            SetBeyond(beyond, index >= entry->GetStart() + entry->GetSpan());
            return entry.forget();
        }
    }
    return nullptr;
}

// A table-cell parcel names its table frame and cell; every other parcel is a text frame's.
ZuPageItem GetPageItemForParcel(ZuDocument* document, ITextParcel* parcel, int32_t index, bool* beyond) {
    SetBeyond(beyond, true);
    if (InterfacePtr<ITableParcel>(parcel, ITableParcel::kIID)) {
        // The row's frame shows the cell; a row of an overset table frame shows nowhere.
        ZuPageItem cell = GetPageItemForTableParcel(document, parcel);
        SetBeyond(beyond, cell.GetUID() == kInvalidUID);
        return cell.GetUID() != kInvalidUID ? cell : ZuPageItem();
    }
    InterfacePtr<ITextModel> model(parcel != nullptr ? parcel->QueryTextModel() : nullptr);
    InterfacePtr<ITextFrameEntry> entry(FindFrameForTextIndex(model.get(), index, beyond));
    InterfacePtr<ITextFrameColumn> frame(entry ? entry->QueryFrame() : nullptr);
    InterfacePtr<IHierarchy> hierarchy(frame, IHierarchy::kIID);
    if (document == nullptr || !hierarchy || hierarchy->GetParentUID() == kInvalidUID) {
        SetBeyond(beyond, true);
        return ZuPageItem();
    }
    return ZuPageItem(document, hierarchy->GetParentUID());
}
