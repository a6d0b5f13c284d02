// The master-story flag of stories and its commands (set one by one, through the wrapper,
// undone, saved and opened, refused for what is no story), and the announcement that a story
// leaves its thread.
#include "host/text/story_flags.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/testing/command_recorder.h"
#include "host/testing/notification_recorder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// Checks the master-story flag of stories through its single command and its wrapper, and the
// message sent when a story leaves its thread. The first test runs its steps in order on three
// stories, each step starting from the flags the one before it left, then goes through undo, redo,
// save and reopen. The second listens on the document's root object and compares dumps, since
// releasing a story must send the message and change nothing in the document.
class StoryFlagsTest : public TextFixture {
protected:
    // Gives one character for each story in the order passed: 1 for set, 0 for clear, ? for an
    // object without the flag. "110" thus means that the first two are set. The interfaces are
    // fetched from db_ on each call, so it also works after db_ is replaced by the reopened
    // document.
    std::string Flags(std::initializer_list<UID> stories) const {
        std::string out;
        for (UID s : stories) {
            InterfacePtr<IMasterStoryFlag> flag(db_, s);
            out += !flag ? '?' : flag->IsMasterStory(1) ? '1' : '0';
        }
        return out;
    }
};

TEST_F(StoryFlagsTest, TheMasterStoryFlagIsSetUndoneSavedAndRefusedForOtherItems) {
    TextBuilder b(db_);
    const UID s1 = b.Story(u"one"), s2 = b.Story(u"two"), s3 = b.Story(u"three");
    EXPECT_EQ(Flags({s1, s2, s3}), "000");
    CommandRecorder commands;
    struct Step {
        const char* what;
        ClassID cls;
        std::vector<UID> stories;
        bool flag;
        ErrorCode result;
        const char* flags;
        std::vector<ClassID> processed;
    };
    // Order matters: the first step sets s1 and s2, giving 110; the second clears s2 and s3,
    // giving 100; the two refused steps must keep 100. In the third step s3 is a valid story and
    // comes first, yet it stays clear because the root object beside it is no story.
    const Step steps[] = {
        {"one command for two stories", kSetMasterStoryFlagCmdBoss, {s1, s2}, true, kSuccess, "110", {kSetMasterStoryFlagCmdBoss}},
        {"the wrapper, one each", kSetMasterStoryFlagsCmdBoss, {s2, s3}, false, kSuccess, "100",
         {kSetMasterStoryFlagsCmdBoss, kSetMasterStoryFlagCmdBoss, kSetMasterStoryFlagCmdBoss}},
        {"an item that is no story", kSetMasterStoryFlagCmdBoss, {s3, db_->GetRootUID()}, true, kFailure, "100",
         {kSetMasterStoryFlagCmdBoss}},
        {"the wrapper with no story", kSetMasterStoryFlagsCmdBoss, {}, true, kFailure, "100", {kSetMasterStoryFlagsCmdBoss}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The recorder collects across commands, so it is emptied for each step. A refused command
        // is recorded as well, and the wrapper comes before the single commands it runs.
        commands.Clear();
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(step.cls));
        InterfacePtr<IBoolData>(cmd, IBoolData::kIID)->Set(step.flag);
        UIDList items(db_);
        for (UID s : step.stories) items.push_back(s);
        cmd->SetItemList(items);
        EXPECT_EQ(ProcessCommand(cmd), step.result);
        EXPECT_EQ(Flags({s1, s2, s3}), step.flags);
        EXPECT_EQ(commands.Classes(), step.processed);
    }
    // Only the two successful steps can be undone. The wrapper counts as one step under its own
    // name, although it ran two commands.
    EXPECT_EQ(UndoNames(db_), (std::vector<std::string>{"Set Master Story", "Set Master Stories"}));
    ASSERT_EQ(Undo(db_), kSuccess);
    // One undo takes back the whole wrapper: s2 is set again, and s3 was clear before it too.
    EXPECT_EQ(Flags({s1, s2, s3}), "110");
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Flags({s1, s2, s3}), "100");
    const auto file = Sandbox() / "flags.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(Flags({s1, s2, s3}), "100");
}

TEST_F(StoryFlagsTest, ReleasingAStoryTellsTheDocumentAndChangesNothing) {
    const UID story = TextBuilder(db_).Story(u"text");
    NotificationRecorder heard;
    ASSERT_TRUE(heard.Attach(UIDRef(db_, db_->GetRootUID()), kIID_ISTORYUIDDATA));
    UID named;
    // The message carries the changing command, and the story is read from that command's data
    // while the message is being delivered. It is copied to named for the check after processing.
    heard.OnHeard([&](const HeardChange& h) {
        auto* cmd = static_cast<ICommand*>(const_cast<void*>(h.changedBy));
        InterfacePtr<IUIDData> data(cmd, kIID_ISTORYUIDDATA);
        if (data) named = data->GetUID();
    });
    const std::string before = Dump();
    // The root object is the counterexample: it is no story, so the command must fail and send
    // nothing.
    for (const UID target : {story, db_->GetRootUID()}) {
        SCOPED_TRACE(target.Get());
        heard.Clear();
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kReleaseStoryFromThreadCmdBoss));
        InterfacePtr<IUIDData>(cmd, kIID_ISTORYUIDDATA)->Set(db_, target);
        const bool isStory = target == story;
        EXPECT_EQ(ProcessCommand(cmd) == kSuccess, isStory);
        int told = 0;
        // Both the message and the sender's class must match, so other changes heard on the same
        // object do not count.
        for (const HeardChange& h : heard.Heard())
            if (h.change == kStoryLeftThreadMessage && h.changerClass == kReleaseStoryFromThreadCmdBoss) ++told;
        EXPECT_EQ(told, isStory ? 1 : 0);
        // named still holds the story from the first pass during the second, so it is compared
        // only when a message is due.
        if (isStory) {
            EXPECT_EQ(named, story);
        }
    }
    EXPECT_EQ(Dump(), before);
    EXPECT_TRUE(UndoNames(db_).empty());
}

}  // namespace
