// The move of a scratch story's text over a range of another story, and its command.
#include "host/text/story_text_move.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/subject.h"
#include "host/text/text_commands.h"

namespace TextStories {

namespace {

// Moves the text of one story's primary thread over a range of another, as a plain function and as
// a command around it. MoveStoryText checks both stories, reads text and runs out of the source,
// edits the target and empties the source last. The command finds the target in its item list, the
// range in its ITextCmdData and the source in its IUIDData, which NewMoveStoryTextCmd fills in.
// DoNotify then tells the subjects of both stories.
InterfacePtr<IAttributeStrand> AttributeStrandOf(const ITextModel* model, ClassID strand) {
    return InterfacePtr<IAttributeStrand>(
        model != nullptr ? static_cast<IAttributeStrand*>(model->QueryStrand(strand, IAttributeStrand::kIID)) : nullptr);
}

// The runs of a strand cut to [0, length).
std::vector<TextRunData> RunsWithin(const ITextModel* model, ClassID strand, int32_t length) {
    std::vector<TextRunData> runs;
    InterfacePtr<IAttributeStrand> s = AttributeStrandOf(model, strand);
    // A missing strand gives the same empty list as a strand without runs, so the caller sees no
    // error.
    if (!s) return runs;
    for (TextRunData run : s->GetRuns()) {
        // Stopping here relies on the runs coming in order of their start. With length 10 and runs
        // [0, 6) and [6, 11), the second is cut from 5 units to 4, and a run starting at 10 ends
        // the loop.
        if (run.start >= length) break;
        run.length = std::min(run.length, length - run.start);
        if (run.length > 0) runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace

ErrorCode MoveStoryText(IDataBase* db, UID source, UID target, TextIndex at, int32_t length) {
    if (db == nullptr || source == target) return kFailure;
    InterfacePtr<ITextModel> from(db, source);
    InterfacePtr<ITextModel> to(db, target);
    // Both thread counts are tested because the lengths of thread 0 are asked for further down.
    if (!from || !to || from->GetThreadCount() < 1 || to->GetThreadCount() < 1) return kFailure;
    // Only the target's primary thread, its final return excluded, takes the text.
    if (at < 0 || length < 0 || at + length > to->GetNthThreadLength(0) - 1) return kFailure;
    // A thread of 11 units gives n = 10. One that holds just its return gives n = 0: no text and
    // no runs are taken, but a target range of nonzero length is still removed.
    const int32_t n = from->GetNthThreadLength(0) - 1;
    InterfacePtr<IOwnedItemStrand> owned(
        static_cast<IOwnedItemStrand*>(from->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kIID)));
    // This looks at the items of the whole source story, so one anchored behind the primary thread
    // also stops the move.
    if (owned && !owned->GetOwnedItems().empty()) return kFailure;
    InterfacePtr<ITextStrand> text(static_cast<ITextStrand*>(from->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
    if (!text) return kFailure;
    const std::u16string units = n > 0 ? text->ReadText(0, n) : std::u16string();
    const std::vector<TextRunData> paragraphs = RunsWithin(from, kParaAttrStrandBoss, n);
    const std::vector<TextRunData> characters = RunsWithin(from, kCharAttrStrandBoss, n);

    // With an empty range and no text there is nothing to replace, and the call is left out.
    if (length > 0 || !units.empty()) {
        if (const ErrorCode code = Replace(db, target, at, length, units); code != kSuccess) return code;
    }
    // The runs can be set only now that the moved units stand in the target. Each step returns its
    // error at once and undoes nothing, so earlier edits stay until a surrounding command rolls
    // them back.
    if (const ErrorCode code = SetRunsAttributes(db, target, at, kCharAttrStrandBoss, characters); code != kSuccess) return code;
    if (const ErrorCode code = SetRunsAttributes(db, target, at, kParaAttrStrandBoss, paragraphs); code != kSuccess) return code;
    return n > 0 ? Delete(db, source, 0, n) : kSuccess;
}

}  // namespace TextStories

namespace {

class MoveStoryTextCmd final : public Command {
public:
    explicit MoveStoryTextCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    void Do() override {
        InterfacePtr<ITextCmdData> range(this, ITextCmdData::kIID);
        InterfacePtr<IUIDData> source(this, IUIDData::kIID);
        const UIDList* items = GetItemList();
        // The order of the tests matters: the list must be known to have an item before its first
        // one is read. The databases must match because MoveStoryText takes a single one for both
        // UIDs. Items after the first are not used.
        if (!range || !source || items->empty() || source->GetItemDataBase() != items->GetDataBase() ||
            TextStories::MoveStoryText(items->GetDataBase(), source->GetUID(), (*items)[0], range->GetIndex(), range->GetLength()) !=
                kSuccess)
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
    }
    void DoNotify() override {
        InterfacePtr<IUIDData> source(this, IUIDData::kIID);
        const UIDList* items = GetItemList();
        if (items->empty()) return;
        for (const UIDRef& story : {items->GetRef(0), source ? source->GetRef() : UIDRef()}) {
            InterfacePtr<ISubject> subject(story, ISubject::kIID);
            if (subject) subject->ModelChange(GetClass(this), kIID_ITEXTMODEL, static_cast<ICommand*>(this));
        }
    }
    PMString* CreateName() override { return new PMString("Move Text"); }
};

// The two data interfaces have to be listed here: without them Do fails and NewMoveStoryTextCmd
// returns null.
const HostClassLink gClass{ClassDefinition{
    kMoveStoryTextCmdBoss,
    kInvalidClass,
    {{ICommand::kIID, kMoveStoryTextCmdImpl}, {ITextCmdData::kIID, kTextCmdDataImpl}, {IUIDData::kIID, kUIDDataImpl}},
    "kMoveStoryTextCmdBoss"}};

}  // namespace

namespace TextStories {

ICommand* NewMoveStoryTextCmd(const UIDRef& source, const UIDRef& target, TextIndex at, int32_t length) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMoveStoryTextCmdBoss));
    InterfacePtr<ITextCmdData> range(cmd, ITextCmdData::kIID);
    InterfacePtr<IUIDData> from(cmd, IUIDData::kIID);
    if (!cmd || !range || !from) return nullptr;
    cmd->SetItemList(UIDList(target));
    // The range is stored unchecked; MoveStoryText tests it against the target when the command
    // runs.
    range->Set(at, length);
    from->Set(source);
    // Gives the reference up to the caller instead of releasing it when cmd goes out of scope.
    return cmd.forget();
}

}  // namespace TextStories

REGISTER_HOST_IMPLEMENTATION(MoveStoryTextCmd, kMoveStoryTextCmdImpl)
