// Inline items: what an inline holds, where its anchor lies and which frame shows it, and the
// vertical offset of its settings.
#include <utility>

#include "framework/document/zu_page_item.h"
#include "framework/document/zu_process_command.h"
#include "host/compose/inlines.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/layout/hierarchy.h"
#include "host/layout/page_item_data.h"
#include "host/tables/tables.h"

namespace {

// The anchor data of an inline, the text model holding its anchor and the anchor's index.
struct Anchor {
    InterfacePtr<IInlineAnchor> data;
    InterfacePtr<ITextModel> model;
    int32_t index = -1;
    explicit operator bool() const { return data && model && index >= 0; }
};

Anchor AnchorOf(const ZuInlineItem& item) {
    Anchor a;
    a.data = InterfacePtr<IInlineAnchor>(item.GetDataBase(), item.GetUID());
    if (!a.data) return a;
    a.model = InterfacePtr<ITextModel>(a.data->QueryTextModel());
    a.index = a.data->GetAnchorIndex();
    return a;
}

}  // namespace

ZuInlineItem ZuPageItem::GetInlineItem() const {
    if (IsTableCell()) return GetCellInlineItem();
    InterfacePtr<IHierarchy> hierarchy(QueryHierarchy());
    return ZuInlineItem(GetDocument(), hierarchy ? hierarchy->GetAnchoredObjectUID() : kInvalidUID);
}

bool ZuInlineItem::HasContentItem() const {
    InterfacePtr<IHierarchy> hierarchy(GetDataBase(), GetUID());
    return hierarchy && hierarchy->GetChildCount() > 0;
}

ZuPageItem ZuInlineItem::GetContentItem() const {
    InterfacePtr<IHierarchy> hierarchy(GetDataBase(), GetUID());
    if (!hierarchy || hierarchy->GetChildCount() < 1) return ZuPageItem();
    return ZuPageItem(GetDocument(), hierarchy->GetChildUID(0), kInvalidGridID);
}

std::pair<int32_t, int32_t> ZuInlineItem::GetAnchorRange() const {
    const Anchor a = AnchorOf(*this);
    if (!a) return {0, 0};
    TextIndex threadStart = 0;
    // Only the thread's start is wanted.
    (void)a.model->GetThreadSpan(a.index, &threadStart);
    const int32_t start = a.index - threadStart;
    return {start, start + a.data->GetAnchorLength()};
}

void ZuInlineItem::ComposeThroughAnchor(bool damage) const {
    const Anchor a = AnchorOf(*this);
    if (!a) return;
    if (damage) a.model->DamageRange(a.index, a.data->GetAnchorLength());
    InterfacePtr<ITextFrameList> frames(a.model->QueryFrameList(a.index));
    InterfacePtr<ITextComposer> composer(frames, ITextComposer::kIID);
    if (composer) composer->RecomposeThrough(a.index);
}

void ZuInlineItem::RefreshAnchorText() const {
    const Anchor a = AnchorOf(*this);
    if (a) a.model->DamageRange(a.index, a.data->GetAnchorLength());
}

// The parcel that shows the anchor names its column item, whose frame is the answer; an anchor
// in a table cell is shown by the table frame of the cell's row, as that cell.
ZuPageItem ZuInlineItem::GetAnchorFrame() const {
    const Anchor a = AnchorOf(*this);
    if (!a) return ZuPageItem();
    InterfacePtr<ITextParcel> parcel(a.model->QueryParcel(a.index));
    if (!parcel) return ZuPageItem();
    if (InterfacePtr<ITableParcel>(parcel, ITableParcel::kIID)) return GetCellAnchorFrame(GetDocument(), a.model, a.index);
    // The parcel of an overset index is the last one with text: not where the anchor shows.
    if (a.index >= parcel->GetStart() + parcel->GetSpan()) return ZuPageItem();
    const UID frame = FindAncestorWithInterface(GetDataBase(), parcel->GetFrameUID(), IFrameData::kIID);
    return frame != kInvalidUID ? ZuPageItem(GetDocument(), frame) : ZuPageItem();
}

// A table frame is held by the frame whose column item's parcel holds it (nothing while it is
// overset); any other inline by the frame that shows its anchor, which for an anchor in a cell
// is the frame that holds the cell's table frame (a container is a frame, never a cell).
ZuPageItem ZuInlineItem::GetContainerFrame() const {
    if (IsTableFrame()) return GetTableFrameContainer();
    const ZuPageItem shown = GetAnchorFrame();
    if (shown.GetGridID() != kInvalidGridID) return ZuInlineItem(GetDocument(), shown.GetUID()).GetTableFrameContainer();
    return shown;
}

void ZuInlineItem::SetVerticalOffset(double offset) const {
    InterfacePtr<IAnchoredObjectData> settings(GetDataBase(), GetUID());
    if (!settings || settings->GetPosition() != 0) return;
    const bool flag3 = settings->GetFlag3();
    const auto run = [this](double value, bool flag, int32_t mask, bool withOffset) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kChangeAnchoredObjectDataCmdBoss));
        InterfacePtr<IAnchoredObjectData> data(cmd, IAnchoredObjectData::kIID);
        InterfacePtr<IIntData> bits(cmd, IIntData::kIID);
        if (!cmd || !data || !bits) return false;
        cmd->SetUndoability(ICommand::kAutoUndo);
        cmd->SetItemList(UIDList(GetUIDRef()));
        if (withOffset) data->SetOffset2(value);
        data->SetFlag3(flag);
        bits->Set(mask);
        return ZuProcessCommand(cmd) == kSuccess;
    };
    if (!run(offset, false, kAnchorOffset2Mask | (flag3 ? kAnchorFlag3Mask : 0), true) || !flag3) return;
    // The offset is set; a flag that cannot be put back stays cleared, with no result to report it.
    (void)run(0, true, kAnchorFlag3Mask, false);
}
