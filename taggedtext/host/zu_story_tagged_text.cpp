// ZuStory::InsertTaggedText and InsertTaggedTextAt: host tagged text put in place of a story
// range through a scratch story of the host's import. They live with the host's tagged-text
// reader and writer, which the framework cannot reach.
//
// The whole insertion runs in one abortable command sequence. Its first change (the return put
// at the range to learn its attributes, or the scratch story) comes before it is known whether
// the import succeeds, so every failure after it aborts the sequence and puts the story's range
// and attribute managers back: a failed insertion changes nothing and records no undo step.
#include <utility>

#include "framework/base/out_of_memory.h"
#include "framework/document/tagged_text_import.h"
#include "framework/document/zu_document.h"
#include "framework/story/story_tag_agents.h"
#include "framework/story/zu_story.h"
#include "framework/text/stream_agent.h"
#include "framework/text/text_stream.h"
#include "host/core/cmd_utils.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/object_model.h"
#include "host/compose/text_frames.h"
#include "taggedtext/host/indesign_tag_putter.h"
#include "taggedtext/host/indesign_tag_scanner.h"

namespace {

// What the text to insert holds, as the story's scan agent sees it.
struct PreScan {
    bool textSeen = false;  // plain text outside cells before any paragraph attribute
    bool reload = false;    // the story's attributes are to be loaded again afterwards
    bool special = false;   // a character given by its code
};

PreScan ScanTaggedText(ZuDocument& document, const char16_t* text, int32_t count) {
    IDTagScannerAgent agent;
    InDesignTagScanner scanner(document);
    ZuMemoryStreamAgent input(text, text + count);
    input.encoding = kZuEncodingUtf16;
    ZuTextStream stream(&input, 0);
    scanner.SetFlags(CTaggedTextScanner::kFlagTags);
    (void)scanner.Scan(stream, &agent);
    PreScan seen;
    seen.textSeen = agent.SawPlainText();
    seen.reload = agent.SawPlainText() || agent.SawParagraphAttributes();
    seen.special = agent.SawSpecialCharacter();
    return seen;
}

}  // namespace

ErrorCode ZuStory::InsertTaggedText(const char16_t* text, int32_t count, int16_t option) {
    return InsertTaggedTextAt(range_, text, count, option);
}

ErrorCode ZuStory::InsertTaggedTextAt(std::pair<int32_t, int32_t> range, const char16_t* text, int32_t count,
                                      int16_t option) {
    ZuDocument* document = GetDocument();
    if (document == nullptr || model_ == nullptr || (text == nullptr && count != 0) || count < 0 ||
        range.first < 0 || range.second < range.first)
        return kFailure;
    const PreScan seen = ScanTaggedText(*document, text, count);

    const std::pair<int32_t, int32_t> keptRange = range_;
    ZuTextAttributeSnapshot keptAttributes(*this);
    IAbortableCmdSeq* sequence = CmdUtils::BeginAbortableCmdSeq();
    const auto fail = [&](ErrorCode code) {
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        CmdUtils::AbortCommandSequence(sequence);
        range_ = keptRange;
        RestoreSnapshot(keptAttributes);
        return code;
    };

    ustring withPrefix;
    const char16_t* toImport = text;
    int32_t importCount = count;
    if (seen.textSeen) {
        // The tags of the attributes at the range go in front of the text: of a return put in
        // place of the story's own range (it carries what new text there would get), else of
        // the character before an empty range inside a paragraph, else of the range's first.
        int32_t e = range.first;
        const bool putReturn = e == range_.first;
        if (putReturn) {
            const int32_t storyEnd = range_.second;
            if (!InsertCodePoint(13)) return fail(kFailure);
            // The story's range held [e, storyEnd); what of it the given range held is gone.
            range.second = range.second <= storyEnd ? e : range.second - (storyEnd - e);
        } else if (range.first == range.second && GetParagraphRange(e).first != e) {
            e -= 1;
        }
        FinishEdits(0);
        ustring prefix;
        const bool written = CatchOutOfMemory([&] {
            InDesignTagPutter putter(-1);
            putter.SetFlags(CTaggedTextPutter::kFlagNoStylePass | InDesignTagPutter::kFlagShortNames |
                            InDesignTagPutter::kFlagNoText);
            putter.SetEncoding(kZuEncodingUtf16);
            IDTagPutterAgent agent(&prefix);
            (void)putter.PutStory(*this, e, e + 1, &agent);
        });
        if (putReturn && !DeleteText(e, e + 1)) return fail(kFailure);
        if (!written) return fail(kZuTaggedTextImportUnavailable);
        // An encoding header stays in front of the prefix.
        const char16_t* rest = SkipTaggedTextHeader(text, count);
        if (!CatchOutOfMemory([&] {
                withPrefix.assign(text, rest);
                withPrefix += prefix;
                withPrefix.append(rest, text + count);
            }))
            return fail(kZuTaggedTextImportUnavailable);
        toImport = withPrefix.data();
        importCount = static_cast<int32_t>(withPrefix.size());
    }

    ErrorCode code = kFailure;
    ZuStory* scratch = document->ImportTaggedTextStory(toImport, importCount, seen.special, option, &code);
    if (scratch == nullptr) return fail(code != kSuccess ? code : kFailure);
    const UID scratchStory = ::GetUID(scratch->GetTextModel());
    const int32_t n = scratch->GetTextLength();
    FinishEdits(0);
    InterfacePtr<ITextFrameUtils> utils(static_cast<ITextFrameUtils*>(UtilsBoss::QueryUtils(ITextFrameUtils::kIID)));
    const RangeData where{base_ + range.first, base_ + range.second, 0};
    InterfacePtr<ICommand> move(utils ? utils->CreateMoveStoryTextCmd(::GetUIDRef(scratch->GetTextModel()),
                                                                      ::GetUIDRef(model_), where, 0)
                                      : nullptr);
    code = move ? CmdUtils::ProcessCommand(move) : kFailure;
    if (code != kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    DeleteAndRelease(scratch);
    // A scratch story the host would not delete would stay behind in the document.
    if (code == kSuccess && document->GetDataBase()->IsValidUID(scratchStory)) code = kFailure;
    if (code != kSuccess) return fail(code);

    (void)AdjustRangeForReplace(range.first, range.second, n);
    ReloadAttributes(seen.reload);
    const ErrorCode ended = CmdUtils::EndCommandSequence(sequence);
    if (ended != kSuccess) {
        // The sequence was rolled back as it ended.
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        range_ = keptRange;
        RestoreSnapshot(keptAttributes);
    }
    return ended;
}
