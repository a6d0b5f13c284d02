// Inline items of a story: the iterator over its anchored objects, anchoring a page item at a
// new U+FFFC (InsertInlineItem) or at one already there (PlaceInlineItem), and the anchor
// story of an inline.
#include <algorithm>
#include <memory>

#include "framework/document/anchored_object_settings.h"
#include "framework/document/page_item_iterators.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/document/zu_process_command.h"
#include "framework/story/zu_story.h"
#include "host/compose/inlines.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/pm_string.h"
#include "host/layout/page_item_data.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

constexpr char16_t kAnchorCharacter = 0xFFFC;

void ClearError() { ErrorUtils::PMSetGlobalErrorCode(kSuccess); }

// The fields of the record that are set go into the anchoring command, with the mask of
// those written; nothing without the command's settings interface.
void WriteSettings(ICommand* cmd, const ZuAnchoredObjectSettings& s) {
    InterfacePtr<IAnchoredObjectData> data(cmd, IAnchoredObjectData::kIID);
    InterfacePtr<IIntData> mask(cmd, IIntData::kIID);
    if (!data) return;
    const ZuAnchoredObjectSettings unset;
    int32_t bits = 0;
    const auto code = [&](int32_t value, int32_t unsetValue, int32_t bit, auto write) {
        if (value == unsetValue) return;
        write(value);
        bits |= bit;
    };
    code(s.option1, unset.option1, kAnchorPositionMask, [&](int32_t v) { data->SetPosition(v); });
    code(s.option2, unset.option2, kAnchorCode2Mask, [&](int32_t v) { data->SetCode2(v); });
    code(s.option3, unset.option3, kAnchorCode3Mask, [&](int32_t v) { data->SetCode3(v, 0, 0); });
    code(s.option4, unset.option4, kAnchorCode4Mask, [&](int32_t v) { data->SetCode4(v); });
    code(s.option5, unset.option5, kAnchorCode5Mask, [&](int32_t v) { data->SetCode5(v); });
    code(s.option6, unset.option6, kAnchorCode6Mask, [&](int32_t v) { data->SetCode6(v); });
    code(s.option7, unset.option7, kAnchorCode7Mask, [&](int32_t v) { data->SetCode7(v); });
    const auto offset = [&](double value, int32_t bit, auto write) {
        if (value == kZuAnchorUnsetOffset) return;
        write(value);
        bits |= bit;
    };
    offset(s.offset1, kAnchorOffset1Mask, [&](double v) { data->SetOffset1(v); });
    offset(s.offset2, kAnchorOffset2Mask, [&](double v) { data->SetOffset2(v); });
    offset(s.offset3, kAnchorOffset3Mask, [&](double v) { data->SetOffset3(v); });
    const auto flag = [&](int8_t value, int32_t bit, auto write) {
        if (value < 0) return;
        write(value > 0);
        bits |= bit;
    };
    flag(s.flag1, kAnchorFlag1Mask, [&](bool v) { data->SetFlag1(v); });
    flag(s.flag2, kAnchorFlag2Mask, [&](bool v) { data->SetFlag2(v); });
    flag(s.flag3, kAnchorFlag3Mask, [&](bool v) { data->SetFlag3(v); });
    if (mask) mask->Set(bits);
}

}  // namespace

K2InlineItemIterator* ZuStory::CreateInlineItemIterator(int32_t start, int32_t end, bool forward) {
    if (end == start) end = start + 1;
    const int32_t lo = std::max(start, 0);
    const int32_t hi = std::min(end, GetTextLength());
    std::vector<UID> uids;
    InterfacePtr<IOwnedItemStrand> owned(
        model_ != nullptr ? static_cast<IOwnedItemStrand*>(model_->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID))
                          : nullptr);
    if (lo < hi && owned && GetDocument() != nullptr) {
        UIDList list(GetDocument()->GetDataBase());
        owned->CollectOwnedUIDs(base_ + lo, hi - lo, &list, 0);
        uids.assign(list.begin(), list.end());
        if (!forward) std::reverse(uids.begin(), uids.end());
    }
    return new K2InlineItemIterator(GetDocument(), std::move(uids));
}

UID ZuStory::InsertInlineItem(const ZuPageItem& item, const ZuAnchoredObjectSettings* settings) {
    const std::pair<int32_t, int32_t> before = range_;
    // Replacing text, the anchoring runs in a sequence that a failure aborts, so that the
    // replaced text comes back with the range.
    IAbortableCmdSeq* sequence = before.first != before.second ? CmdUtils::BeginAbortableCmdSeq() : nullptr;
    const auto fail = [&]() -> UID {
        ClearError();
        if (sequence != nullptr) {
            CmdUtils::AbortCommandSequence(sequence);
            ClearError();
            SetRange(before.first, before.second, false);
        }
        return kInvalidUID;
    };
    // As typed text: in place of the range, with the attributes new text takes here.
    if (!InsertCodePoint(kAnchorCharacter)) return fail();
    FinishEdits(20);
    const int32_t p = range_.first;
    if (!PlaceInlineItem(p - 1, item, settings)) {
        if (sequence != nullptr) return fail();
        ClearError();
        InterfacePtr<ITextModelCmds> cmds(model_, ITextModelCmds::kIID);
        InterfacePtr<ICommand> remove(cmds ? cmds->DeleteCmd(base_ + p - 1, 1, 0) : nullptr);
        // Best effort: the anchor character stays when it cannot go, and the failure to place
        // the item is what the caller learns.
        (void)ZuProcessCommand(remove);
        SetRange(p - 1, p - 1, false);
        return kInvalidUID;
    }
    if (sequence != nullptr && CmdUtils::EndCommandSequence(sequence) != kSuccess) {
        // The sequence was rolled back whole by the host.
        ClearError();
        SetRange(before.first, before.second, false);
        placedInlineItems_.pop_back();
        return kInvalidUID;
    }
    return item.GetUID();
}

bool ZuStory::PlaceInlineItem(int32_t index, const ZuPageItem& item, const ZuAnchoredObjectSettings* settings) {
    if (model_ == nullptr) return false;
    InterfacePtr<IItemLockData> lock(item.GetDataBase(), item.GetUID());
    const bool locked = lock && lock->IsLocked() != 0;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInsertInlineCmdBoss));
    InterfacePtr<ITextRangeData> range(cmd, ITextRangeData::kIID);
    InterfacePtr<IUIDData> target(cmd, IUIDData::kIID);
    if (!cmd || !range || !target) return false;
    range->Set(base_ + index, base_ + index, 0);
    target->Set(item.GetUIDRef());
    if (settings != nullptr) WriteSettings(cmd, *settings);
    cmd->SetItemList(UIDList(UIDRef(::GetDataBase(model_), ::GetUID(model_))));
    // A failed anchoring leaves the host's error set for the caller, which decides what
    // follows (InsertInlineItem clears it and aborts its sequence).
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) return false;
    if (locked) {
        // The anchoring unlocks the item; its lock comes back with the host's lock command.
        InterfacePtr<ICommand> relock(CmdUtils::CreateCommand(kSetLockCmdBoss));
        InterfacePtr<IIntData> flag(relock, IIntData::kIID);
        if (relock && flag) {
            relock->SetUndoability(ICommand::kAutoUndo);
            relock->SetItemList(UIDList(item.GetUIDRef()));
            flag->Set(1);
            // The item stays anchored when its lock does not come back.
            (void)ZuProcessCommand(relock);
        }
    }
    placedInlineItems_.push_back(item.GetUID());
    return true;
}

ZuStory* ZuInlineItem::CreateAnchorStory() const {
    InterfacePtr<IInlineAnchor> anchor(GetDataBase(), GetUID());
    InterfacePtr<ITextModel> model(anchor ? anchor->QueryTextModel() : nullptr);
    if (!model) return nullptr;
    const int32_t at = anchor->GetAnchorIndex();
    RangeData range{at, at, 0};
    return new ZuStory(GetDocument(), model.get(), &range);
}
