// Story finishing and the layout queries that need a composed story: the finishing pass after
// a batch of edits, recomposition with the host's idle work, and the line, frame and page of
// an index.
#include <algorithm>

#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/compose/text_frames.h"
#include "host/compose/text_lines.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/layout/page_item_data.h"
#include "host/text/text_model.h"

namespace {

InterfacePtr<ITextFrameList> FrameListOf(const ITextModel* model) {
    return InterfacePtr<ITextFrameList>(model != nullptr ? model->QueryFrameList(0) : nullptr);
}

// A text frame of a placed inline item: its own text damaged over what it shows and composed.
// True when the frame's setting 24 asks for the text around its anchor to follow.
bool RecomposeFrameText(const ZuPageItem& item) {
    InterfacePtr<IFrameData> frame(item.GetDataBase(), item.GetUID());
    InterfacePtr<ITextFrameColumn> column(item.GetDataBase(), frame ? frame->GetTextContentUID() : kInvalidUID);
    if (!column) return false;
    InterfacePtr<ITextFrameList> list(column->QueryFrameList());
    InterfacePtr<ITextModel> model(list ? list->QueryTextModel(0, 0, 0) : nullptr);
    if (model) model->DamageRange(column->TextStart(), column->TextSpan());
    column->Recompose();
    return column->GetFrameSetting24() != 0;
}

}  // namespace

void ZuStory::FinishEdits(int32_t level) {
    FinishPendingHyperlinks();

    if (level <= 10 && !placedInlineItems_.empty()) {
        for (auto it = placedInlineItems_.rbegin(); it != placedInlineItems_.rend(); ++it) {
            const ZuPageItem item(GetDocument(), *it);
            if (item.GetContentKind() != kZuTextContent) continue;
            if (RecomposeFrameText(item)) {
                const ZuInlineItem inlineItem = item.GetInlineItem();
                if (inlineItem.GetUID() != kInvalidUID) inlineItem.RefreshAnchorText();
            }
        }
        placedInlineItems_.clear();
    }

    if (level < 1) {
        // A second pass only when the first added pages that waiting page destinations were
        // settled on while hyperlinks stay pending.
        ZuDocument* document = GetDocument();
        for (int pass = 0; pass < 2; ++pass) {
            const int32_t pages = document != nullptr ? document->GetPageCount() : 0;
            Recompose();
            if (!SettleHyperlinksAfterRecompose(pages)) break;
        }
        return;
    }
    if (level <= 10) {
        InterfacePtr<ITextFrameList> list = FrameListOf(model_);
        InterfacePtr<ITextComposer> composer(list, ITextComposer::kIID);
        if (composer) composer->RecomposeQuick();
    }
}

void ZuStory::Recompose() {
    InterfacePtr<ITextFrameList> list = FrameListOf(model_);
    if (!list || list->GetFrameCount() <= 0) return;
    InterfacePtr<ITextComposer> composer(list, ITextComposer::kIID);
    if (composer) composer->RecomposeThread();
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IIdlePump> pump(session, IIdlePump::kIID);
    if (pump) {
        const ZuForeverIdleTimer timer;
        // A count, not a clock: idle work that never says it is done cannot hold the host.
        for (int32_t round = 0; round < kMaxIdleRounds && pump->RunIdle(0, &timer) == -3; ++round)
            CmdUtils::ProcessScheduledCmds(ICommand::kLowestPriority);
    }
    CmdUtils::ProcessScheduledCmds(ICommand::kLowestPriority);
}

bool ZuStory::GetLineMetricsAt(int32_t index, double* lineHeight, double* descent) {
    FinishEdits(0);
    if (index == -1) index = range_.first;
    InterfacePtr<IParagraphAccess> paragraphs(model_, IParagraphAccess::kIID);
    InterfacePtr<ITextLine> line(
        paragraphs ? static_cast<ITextLine*>(paragraphs->QueryComposedLine(base_ + index)) : nullptr);
    if (!line) return false;
    TextLinePosition position;
    line->GetPosition(&position);
    InterfacePtr<ITextFrameLine> frame(line->QueryFrameLine());
    if (!frame) return false;
    if (lineHeight != nullptr) *lineHeight = frame->GetLineHeight(position);
    if (descent != nullptr) *descent = frame->GetDescent(position);
    return true;
}

bool ZuStory::GetFrameAt(ZuPageItem* frame, int32_t index, bool* beyond) {
    FinishEdits(0);
    if (frame != nullptr) *frame = ZuPageItem();
    if (beyond != nullptr) *beyond = false;
    if (index < 0) index = range_.first;
    InterfacePtr<ITextParcel> parcel(model_ != nullptr ? model_->QueryParcel(base_ + index) : nullptr);
    if (!parcel) return false;
    bool past = false;
    const ZuPageItem found = GetPageItemForParcel(GetDocument(), parcel.get(), base_ + index, &past);
    if (found.GetUID() == kInvalidUID) return false;
    if (frame != nullptr) *frame = found;
    if (beyond != nullptr) *beyond = past;
    return true;
}

bool ZuStory::IsOnSinglePage() const {
    InterfacePtr<ITextFrameList> list = FrameListOf(model_);
    const int32_t count = list ? list->GetFrameCount() : 0;
    InterfacePtr<ITextFrameUtils> utils(static_cast<ITextFrameUtils*>(UtilsBoss::QueryUtils(ITextFrameUtils::kIID)));
    if (count <= 0 || !utils) return false;
    auto pageOf = [&](int32_t n) {
        InterfacePtr<ITextFrameEntry> entry(list->QueryNthFrame(n));
        InterfacePtr<ITextFrameColumn> column(entry ? entry->QueryFrame() : nullptr);
        return column ? utils->GetPageOfTextFrame(::GetUIDRef(column.get())) : kInvalidUID;
    };
    const UID first = pageOf(0);
    return first != kInvalidUID && first == pageOf(count - 1);
}
