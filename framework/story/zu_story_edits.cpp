// Story edits: inserting, deleting and replacing text at story-relative indexes with the
// attributes of the strand agents, and the range followed by the text focus or selection.
#include <algorithm>
#include <memory>

#include "framework/document/zu_process_command.h"
#include "framework/story/strands.h"
#include "framework/story/zu_story.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_string.h"
#include "host/select/selection.h"
#include "host/select/text_focus.h"
#include "host/text/text_commands.h"
#include "host/text/text_model.h"

namespace {

// Edits a story by adding base_ to story-relative indexes, running a host text command on the
// result, and then letting AdjustForLengthChange or AdjustForReplace bring the story's own state
// in line. Typed text ends up in InsertTextAt: InsertCodePoint gets there through
// ReplaceRangeText, InsertCodePointAt directly. ApplyStrandAttributes then gives each inserted
// piece the agents' attributes, with leading and language spread over the paragraphs it touches.
// ReplaceText takes none of these steps and applies no attributes. SetRange holds the range in
// range_ and passes it on to the host's selection or to the story's text focus.
std::shared_ptr<WideString> Wide(const char16_t* text, int32_t count) {
    return std::make_shared<WideString>(std::u16string_view(text, static_cast<std::size_t>(std::max(count, 0))));
}

// The host range of the paragraphs that [at, at + length) touches: {start, end}.
std::pair<int32_t, int32_t> ParagraphCover(const ITextModel* model, int32_t at, int32_t length) {
    InterfacePtr<IParagraphAccess> paragraphs(model, IParagraphAccess::kIID);
    if (!paragraphs) return {0, 0};
    int32_t first = 0;
    const int32_t f = paragraphs->GetParagraphExtent(at, &first);
    if (f < 0) return {0, 0};
    int32_t end = f + first;
    // A range that stops exactly at the first paragraph's end does not pull in the next one. With
    // paragraphs [0, 10) and [10, 25), at 4 with length 6 gives {0, 10}, while length 7 gives {0,
    // 25}.
    if (end < at + length) {
        int32_t last = 0;
        const int32_t g = paragraphs->GetParagraphExtent(at + length, &last);
        if (g >= 0) end = g + last;
    }
    return {f, end};
}

}  // namespace

// ---- Range, focus and selection ----

void ZuStory::SetRange(int32_t start, int32_t end, bool select) {
    // An unchanged range skips the focus update and the reload of attributes, but a requested
    // selection is still made, since the host's selection may have moved elsewhere meanwhile.
    if (range_ == std::pair(start, end)) {
        if (select) SelectRange();
        return;
    }
    range_ = {start, end};
    RangeData host{base_ + start, base_ + end, 0};
    host.Check();
    if (select) {
        SelectTextRange(::GetUIDRef(model_), host, true);
        // Selecting is best effort: range_ is already set, and an error left by the selection
        // would otherwise remain the global error for later commands.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    } else {
        InterfacePtr<ITextFocus> focus(static_cast<ITextFocus*>(QueryTextFocus()));
        if (focus) focus->SetRange(0, host, 1);
    }
    ReloadAttributes(true);
}

// Unlike SetRange, this does not switch the host to a text selection, so nothing happens while the
// active selection does not support one.
void ZuStory::SelectRange() {
    RangeData host{base_ + range_.first, base_ + range_.second, 0};
    host.Check();
    SelectTextRange(::GetUIDRef(model_), host, false);
}

// Each missing piece ends the attempt silently, so a caller cannot tell from here whether the text
// was selected. The view is scrolled only after SelectText has succeeded.
void SelectTextRange(const UIDRef& story, const RangeData& range, bool switchingAllowed) {
    InterfacePtr<ITextModel> model(story, ITextModel::kIID);
    if (!model || model->GetModelState() == 0) return;
    InterfacePtr<IActiveSelectionUtils> utils(
        static_cast<IActiveSelectionUtils*>(UtilsBoss::QueryUtils(IActiveSelectionUtils::kIID)));
    InterfacePtr<ISelectionManager> manager(utils ? utils->QueryActiveSelection() : nullptr);
    if (!manager) return;
    if (switchingAllowed && !manager->IsSelectionKind(kTextSelectionKind, 0)) manager->SwitchToTextSelection(0);
    // Asked after the possible switch, so that the answer is about the selection kind now in
    // force.
    if (!manager->IsSuiteSupported(ITextSelection::kIID)) return;
    InterfacePtr<ITextSelection> selection(utils->QueryTextSelection(manager.get()));
    if (!selection || !selection->SelectText(story, range, 0, 0)) return;
    const UIDRef root = manager->GetDocumentRoot();
    InterfacePtr<ITextRangeView> view(root, ITextRangeView::kIID);
    if (view) selection->ShowRange(view.get(), range);
}

// Finds a focus on this story's own thread, as one text model can hold several threads. Going from
// the last focus down, a passive match is held as a fallback while the search continues, and the
// first match that is not passive wins. The caller owns the returned reference; null means no
// focus matched.
IPMUnknown* ZuStory::QueryTextFocus() const {
    InterfacePtr<ITextFocusList> list(model_, ITextFocusList::kIID);
    if (!list) return nullptr;
    InterfacePtr<ITextFocus> held;
    for (int32_t n = list->GetFocusCount() - 1; n >= 0; --n) {
        InterfacePtr<IPMUnknown> item(list->QueryNthFocus(n));
        if (::GetClass(item.get()) != kTextFocusBoss) continue;
        InterfacePtr<ITextFocus> focus(item, ITextFocus::kIID);
        if (!focus) continue;
        InterfacePtr<ITextModel> model(focus->QueryTextModel());
        TextIndex threadStart = -1;
        // Only the thread's start is wanted.
        if (model) (void)model->GetThreadSpan(focus->GetIndex(0), &threadStart);
        if (threadStart != base_) continue;
        held = focus;
        if (!focus->IsPassive()) break;
    }
    return held.forget();
}

// ---- Text ----

bool ZuStory::InsertTextAt(int32_t index, const char16_t* text, int32_t count) {
    if (model_ == nullptr || text == nullptr || count < 0) return false;
    InterfacePtr<ITextModelCmds> cmds(model_, ITextModelCmds::kIID);
    if (!cmds) return false;
    CmdUtils::SequenceContext sequence;
    bool attributed = true;
    while (count > 0) {
        // Finds the last return, so the text goes in as at most two pieces: everything up to and
        // including that return, then the tail. "ab\rcd\ref" with count 8 gives a piece of 6 units
        // with paragraph attributes and a tail of 2 with character attributes only, because the
        // tail joins a paragraph that already exists.
        int32_t piece = count;
        while (piece > 0 && text[piece - 1] != kTextChar_CR) --piece;
        const bool paragraph = piece > 0;
        if (!paragraph) piece = count;
        const std::shared_ptr<WideString> units = Wide(text, piece);
        InterfacePtr<ICommand> insert(cmds->InsertCmd(base_ + index, units, 0));
        if (ZuProcessCommand(insert) != kSuccess) break;
        // The new return keeps the paragraph's attributes, never a character override.
        if (paragraph && !ApplyOverridesToText(base_ + index + piece - 1, 1, nullptr, model_, kCharAttrStrandBoss))
            attributed = false;
        // An attribute failure does not stop the insertion, but it makes the result false. False
        // therefore does not prove that no text went in.
        if (!ApplyStrandAttributes(index, index + piece, true, paragraph)) attributed = false;
        AdjustForLengthChange(index, static_cast<int32_t>(units->Length()));
        count -= piece;
        text += piece;
        index += piece;
    }
    return count == 0 && attributed;
}

bool ZuStory::InsertCodePointAt(int32_t index, char32_t codePoint) {
    char16_t units[2] = {static_cast<char16_t>(codePoint), 0};
    // Code points above 0xFFFF need a surrogate pair. For U+1F600 the high unit is 0x7D + 0xD7C0 =
    // 0xD83D and the low unit 0x200 | 0xDC00 = 0xDE00.
    if (codePoint > 0xFFFF) {
        units[0] = static_cast<char16_t>((codePoint >> 10) + 0xD7C0);
        units[1] = static_cast<char16_t>((codePoint & 0x3FF) | 0xDC00);
    }
    return InsertTextAt(index, units, codePoint > 0xFFFF ? 2 : 1);
}

// Replaces the current range, where InsertCodePointAt leaves the range's text in place.
bool ZuStory::InsertCodePoint(char32_t codePoint) {
    char16_t units[2] = {static_cast<char16_t>(codePoint), 0};
    if (codePoint > 0xFFFF) {
        units[0] = static_cast<char16_t>((codePoint >> 10) + 0xD7C0);
        units[1] = static_cast<char16_t>((codePoint & 0x3FF) | 0xDC00);
    }
    return ReplaceRangeText(units, codePoint > 0xFFFF ? 2 : 1);
}

// No command sequence is opened here, so a failed insertion does not itself bring the deleted text
// back; InsertInlineItem opens one around this call for that. The insertion point is read from
// range_ again because DeleteText has adjusted the story in between.
bool ZuStory::ReplaceRangeText(const char16_t* text, int32_t count) {
    const auto [start, end] = range_;
    // Text is not inserted beside a range that could not be deleted.
    if (start != end && !DeleteText(start, end)) return false;
    return InsertTextAt(range_.first, text, count);
}

bool ZuStory::DeleteText(int32_t start, int32_t end) {
    InterfacePtr<ITextModelCmds> cmds(model_, ITextModelCmds::kIID);
    if (!cmds) return false;
    InterfacePtr<ICommand> cmd(cmds->DeleteCmd(base_ + start, end - start, 0));
    if (ZuProcessCommand(cmd) != kSuccess) return false;
    // The change is negative for a deletion: 5 to 9 gives -4. It is reported only once the host
    // has deleted the text.
    AdjustForLengthChange(start, start - end);
    return true;
}

// One host command swaps the text, instead of a deletion followed by an insertion. A count of zero
// or less puts in an empty string, which leaves just the removal.
bool ZuStory::ReplaceText(int32_t start, int32_t end, const char16_t* text, int32_t count) {
    InterfacePtr<ITextModelCmds> cmds(model_, ITextModelCmds::kIID);
    if (!cmds || text == nullptr) return false;
    const std::shared_ptr<WideString> units = Wide(text, count);
    InterfacePtr<ICommand> cmd(cmds->ReplaceCmd(base_ + start, end - start, units, 0, 1));
    if (ZuProcessCommand(cmd) != kSuccess) return false;
    AdjustForReplace(start, end - start, static_cast<int32_t>(units->Length()), true);
    return true;
}

// ---- Attributes of new text ----

bool ZuStory::ApplyStrandAttributes(int32_t start, int32_t end, bool character, bool paragraph) {
    if (paragraphAgent_ == nullptr) return false;
    if (!paragraph) return !character || characterAgent_->ApplyToRange(base_ + start, end - start);

    // Leading and language go to whole paragraphs, so they leave the agent while it applies.
    ZuParagraphAttributeMgr& manager = ParagraphHalf();
    const AttributeBossList* own = manager.GetOverrides();
    double leading = 0;
    bool relative = false;
    const bool hasLeading = own != nullptr && own->ContainsAttribute(kZuLeadingAttr) &&
                            manager.GetLeading(leading, relative);
    if (hasLeading) manager.RemoveAttribute(kZuLeadingAttr);
    UID language;
    const bool hasLanguage = own != nullptr && own->ContainsAttribute(kZuLanguageAttr) &&
                             manager.GetLanguageUID(language);
    if (hasLanguage && language != kInvalidUID) manager.RemoveAttribute(kZuLanguageAttr);

    bool ok = paragraphAgent_->ApplyToRange(base_ + start, end - start);
    if (character && !characterAgent_->ApplyToRange(base_ + start, end - start)) ok = false;
    // Comes after both agents, because relative leading is computed from the point sizes the text
    // holds by then.
    if (hasLeading && !ApplyLeadingToParagraphs(start, end - start, leading, relative)) ok = false;
    if (hasLanguage && !ApplyLanguageToParagraphs(start, end - start, language)) ok = false;

    // The text's result is ok above; the manager only follows what the text now holds.
    if (hasLeading) (void)manager.SetLeading(leading, relative);
    if (hasLanguage && language != kInvalidUID) (void)manager.SetLanguageUID(language);
    return ok;
}

// The language is written to the character strand, but over whole paragraphs, so text around the
// given range changes with it.
bool ZuStory::ApplyLanguageToParagraphs(int32_t start, int32_t length, UID language) {
    if (language == kInvalidUID || model_ == nullptr) return false;
    const auto [from, to] = ParagraphCover(model_, base_ + start, length);
    InterfacePtr<ITextAttrUID> attribute(
        static_cast<ITextAttrUID*>(::CreateObject(kTextAttrLanguageBoss, ITextAttrUID::kIID)));
    if (!attribute) return false;
    attribute->Set(language);
    return ApplyAttributeListToText(model_, kCharAttrStrandBoss, from, to - from, attribute.forget());
}

bool ZuStory::ApplyLeadingToParagraphs(int32_t start, int32_t length, double leading, bool relative) {
    if (model_ == nullptr) return false;
    const auto [from, to] = ParagraphCover(model_, base_ + start, length);
    auto apply = [&](int32_t at, int32_t n, double value) {
        InterfacePtr<ITextAttrRealNumber> attribute(
            static_cast<ITextAttrRealNumber*>(::CreateObject(kTextAttrLeadingBoss, ITextAttrRealNumber::kIID)));
        if (!attribute) return false;
        attribute->Set(value);
        return ApplyAttributeListToText(model_, kCharAttrStrandBoss, at, n, attribute.forget());
    };
    if (!relative) return apply(from, to - from, leading == 0 ? -1.0 : leading);
    // Relative leading: the point size of each run plus the value.
    InterfacePtr<IParagraphAccess> paragraphs(model_, IParagraphAccess::kIID);
    if (!paragraphs) return false;
    bool ok = false;
    for (int32_t at = from; at < to;) {
        int32_t run = 0;
        InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(
            paragraphs->QueryAttributeRun(kZuPointSizeAttr, ITextAttrRealNumber::kIID, at, to, &run)));
        // A run without length would keep the loop at the same index forever.
        if (run < 1) break;
        // With a leading of 2, runs of 10 and 12 points get 12 and 14. A run with no size
        // attribute gets the bare value.
        ok = apply(at, run, leading + (size ? size->Get() : 0.0));
        at += run;
    }
    return ok;
}
