// Host tagged text inserted into a story: the look of the surroundings for plain text, styled
// text as it is, an encoding header, undo, and every failure leaving the story as it was.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/document/tagged_text_import.h"
#include "framework/document/zu_document.h"
#include "framework/story/zu_story.h"
#include "host/core/error_utils.h"
#include "host/testing/command_recorder.h"
#include "host/testing/resource_builder.h"
#include "tests/framework/story/story_fixture.h"
#include "tests/support/tagged_text_kit.h"

namespace {

// Inserts host tagged text into one small story and checks what changes and what stays. SetUp
// builds that story afresh for every test, and Story wraps it in a new ZuStory with the range a
// test needs. At reduces the look at one index to a string, while StateOf takes a snapshot of
// text, attribute runs, range, undo names and story count, so a test can compare before with
// after. Each insertion works on the shared database, so a test that inserts more than once has to
// undo a successful insertion before the next.
class InsertTaggedTextTest : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        TextBuilder b(db_);
        text_ = b.ParagraphStyle("Text", b.DefaultParagraphStyle(), Attrs({RealAttr(kTextAttrPointSizeBoss, 10)}));
        quote_ = b.ParagraphStyle("Quote", text_);
        emphasis_ = b.CharacterStyle("Emphasis", kInvalidUID, Attrs({ToggleAttr(kTextAttrUnderlineBoss, true)}));
        red_ = ResourceBuilder(db_).AddProcessSwatch("Red", kPMCsCalCMYK, {0, 1, 1, 0});
        // "Hello world" in "Text", centred; "world" in "Emphasis", 14 pt and red.
        story_ = b.Story(u"Hello world\rNext");
        // The run has 12 characters, the 11 of "Hello world" and its return, so "Next" from index
        // 12 keeps its own look. The character run covers 6 to 10 and stops before the return at
        // 11, which is why the look at 10 differs from the look at 11.
        EXPECT_EQ(b.ParagraphRun(story_, 0, 12, text_, Attrs({EnumAttr(kTextAttrAlignmentBoss, 1)})), kSuccess);
        EXPECT_EQ(b.CharacterRun(story_, 6, 5, emphasis_,
                                 Attrs({RealAttr(kTextAttrPointSizeBoss, 14), UIDAttr(kTextAttrFillColorBoss, red_)})),
                  kSuccess);
    }
    ZuRefPtr<ZuStory> Story(int32_t start, int32_t end) {
        RangeData range{start, end, 0};
        return ZuRefPtr<ZuStory>(new ZuStory(document_, story_, &range));
    }
    // The paragraph and character style and overrides at an index.
    std::string At(TextIndex at) const {
        std::string out;
        for (const ClassID strand : {kParaAttrStrandBoss, kCharAttrStrandBoss}) {
            InterfacePtr<IAttributeStrand> s = Strand<IAttributeStrand>(story_, strand);
            int32_t length = 0;
            TextIndex runStart = 0;
            // Only the values at the index go into the string, not the run's start or length. Two
            // places therefore compare equal even if an insertion has split or moved the runs
            // around them.
            const UID style = s->GetStyleUID(at, &length);
            const AttributeBossListRef list = s->GetOverrides(at, &runStart, &length);
            out += (strand == kParaAttrStrandBoss ? "P=" : " C=") + Name(style) + DescribeAttributes(db_, list.get());
        }
        return out;
    }
    // What must not change when an insertion fails.
    struct State {
        std::u16string text;
        std::string paragraphs, characters, managers;
        std::pair<int32_t, int32_t> range;
        std::vector<std::string> undo;
        int32_t stories = 0;
        // Every member takes part in the comparison, so an extra undo name or a scratch story left
        // behind counts as a change just as altered text does.
        bool operator==(const State&) const = default;
    };
    // Text and runs come from the database, the attribute halves and the range from the given
    // ZuStory, so before and after must be taken from the same object. A missing story list gives
    // -1, which no real count can equal.
    State StateOf(ZuStory& story) {
        InterfacePtr<IStoryList> stories(db_, db_->GetRootUID());
        return State{Text(story_),
                     Runs(story_, kParaAttrStrandBoss),
                     Runs(story_, kCharAttrStrandBoss),
                     DescribeAttributeSet(story.ParagraphHalf()) + DescribeAttributeSet(story.CharacterHalf()),
                     *story.GetRange(),
                     UndoNames(db_),
                     stories ? stories->GetStoryCount() : -1};
    }

    UID text_, quote_, emphasis_, red_, story_;
};

TEST_F(InsertTaggedTextTest, PlainTaggedTextTakesTheLookOfTheInsertionPoint) {
    // The look is read before the insertion because index 8, the "r" of "world", holds new text
    // afterwards.
    const std::string around = At(8);
    const ZuRefPtr<ZuStory> story = Story(8, 8);
    EXPECT_EQ(story->InsertTaggedText(u"xy", 2, 0), kSuccess);
    // Text ends with the story's closing return, which the literal given to the builder in SetUp
    // does not contain.
    EXPECT_EQ(Text(story_), u"Hello woxyrld\rNext\r");
    EXPECT_EQ(At(8), around);
    EXPECT_EQ(At(9), around);
    EXPECT_EQ(*story->GetRange(), std::make_pair(10, 10)) << "the range lies behind the new text";
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
    EXPECT_EQ(Check(story_), "");
    InterfacePtr<IStoryList> stories(db_, db_->GetRootUID());
    EXPECT_EQ(stories->GetStoryCount(), 1) << "the scratch story is gone";
}

TEST_F(InsertTaggedTextTest, TheInsertionPointsLookAtEveryKindOfRange) {
    struct Case {
        const char* name;
        std::pair<int32_t, int32_t> storyRange;  // the story's own range
        std::pair<int32_t, int32_t> range;       // where the text goes
        std::u16string text;                     // the story's text afterwards
        TextIndex like;                          // an index whose look the new text has, before
        std::pair<int32_t, int32_t> after;       // the story's range afterwards
    };
    // The last row shows the shift: replacing 0 to 5 with two characters changes the length by 2 -
    // 5 = -3, so the story's range 13 to 14 becomes 10 to 11. In the first row the replaced range
    // itself collapses behind the new text, 6 + 2 = 8. The two empty ranges lie after the story's
    // range 0 to 0, which stays.
    const Case cases[] = {
        {"the story's range, replaced", {6, 11}, {6, 11}, u"Hello xy\rNext\r", 6, {8, 8}},
        {"an empty range at a paragraph's start", {0, 0}, {12, 12}, u"Hello world\rxyNext\r", 12, {0, 0}},
        {"an empty range inside a paragraph takes the character before", {0, 0}, {11, 11},
         u"Hello worldxy\rNext\r", 10, {0, 0}},
        {"a range before the story's range moves it", {13, 14}, {0, 5}, u"xy world\rNext\r", 0, {10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This index counts in the old text, so its look has to be read before the insertion moves
        // or removes it.
        const std::string like = At(c.like);
        const ZuRefPtr<ZuStory> story = Story(c.storyRange.first, c.storyRange.second);
        EXPECT_EQ(story->InsertTaggedTextAt(c.range, u"xy", 2, 0), kSuccess);
        EXPECT_EQ(Text(story_), c.text);
        EXPECT_EQ(At(c.range.first), like);
        EXPECT_EQ(At(c.range.first + 1), like);
        EXPECT_EQ(*story->GetRange(), c.after);
        // Each row expects the story as SetUp made it. If the undo failed, the rows after it would
        // start from the wrong text, so the test stops here.
        ASSERT_EQ(Undo(db_), kSuccess);
        EXPECT_EQ(Text(story_), u"Hello world\rNext\r");
    }
}

TEST_F(InsertTaggedTextTest, TextThatBeginsWithAParagraphStyleIsImportedAsItIs) {
    const ZuRefPtr<ZuStory> story = Story(6, 11);
    // The count covers the tag and the text: 17 units for the style tag and 5 for "Plain" make 22.
    EXPECT_EQ(story->InsertTaggedText(u"<ParaStyle:Quote>Plain", 22, 0), kSuccess);
    EXPECT_EQ(Text(story_), u"Hello Plain\rNext\r");
    // The paragraph takes the style the text names; the new text has no look of the old.
    EXPECT_EQ(At(6), "P=Quote{} C=[Root Character Style]{}");
    // "Hello " was not replaced, but the new text brings no return, so it stays in the same
    // paragraph. It takes the new paragraph style too and loses the centred alignment.
    EXPECT_EQ(At(0), "P=Quote{} C=[Root Character Style]{}");
}

TEST_F(InsertTaggedTextTest, AnEncodingHeaderGoesInFrontOfTheTagsOfTheInsertionPoint) {
    const std::string around = At(8);
    const ZuRefPtr<ZuStory> story = Story(8, 8);
    // The line break after the header belongs to the header. If it counted as text, the story
    // would gain a paragraph, which the expected text rules out.
    const std::u16string text = u"<UNICODE-WIN>\r\nxy";
    EXPECT_EQ(story->InsertTaggedText(text.data(), static_cast<int32_t>(text.size()), 0), kSuccess);
    EXPECT_EQ(Text(story_), u"Hello woxyrld\rNext\r");
    EXPECT_EQ(At(8), around);
}

TEST_F(InsertTaggedTextTest, UndoOfAnInsertionRestoresTheStory) {
    const ZuRefPtr<ZuStory> story = Story(6, 11);
    const State before = StateOf(*story);
    // The return in the text splits the paragraph, so undo has to restore paragraph runs as well
    // as character runs.
    const std::u16string text = u"<cColor:Red>new\rtext";
    ASSERT_EQ(story->InsertTaggedText(text.data(), static_cast<int32_t>(text.size()), 0), kSuccess);
    EXPECT_EQ(Text(story_), u"Hello new\rtext\rNext\r");
    ASSERT_EQ(UndoNames(db_).size(), before.undo.size() + 1) << "one undo step";
    ASSERT_EQ(Undo(db_), kSuccess);
    EXPECT_EQ(Text(story_), before.text);
    EXPECT_EQ(Runs(story_, kParaAttrStrandBoss), before.paragraphs);
    EXPECT_EQ(Runs(story_, kCharAttrStrandBoss), before.characters);
    EXPECT_EQ(Check(story_), "");
    ASSERT_EQ(Redo(db_), kSuccess);
    EXPECT_EQ(Text(story_), u"Hello new\rtext\rNext\r");
}

TEST_F(InsertTaggedTextTest, AFailureAtAnyStepLeavesTheStoryAsItWas) {
    const std::u16string text = u"xy\rz";
    const auto insert = [&](ZuStory& story) {
        return story.InsertTaggedText(text.data(), static_cast<int32_t>(text.size()), 0);
    };
    // The commands of an insertion that succeeds, each failed in turn.
    std::vector<RecordedCommand> commands;
    {
        const ZuRefPtr<ZuStory> story = Story(6, 11);
        CommandRecorder recorder;
        ASSERT_EQ(insert(*story), kSuccess);
        // The list is copied before the undo below, so no command that the undo may run can get
        // into it.
        commands = recorder.Commands();
        ASSERT_EQ(Undo(db_), kSuccess);
    }
    // A floor under the number of commands keeps the loop below from passing with little or
    // nothing to fail.
    ASSERT_GE(commands.size(), 4u);
    std::vector<std::pair<ClassID, int>> failures;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // A class can occur several times, so each failure is named by its class and its count up
        // to this place. Commands A, B, A give (A, 1), (B, 1) and (A, 2).
        int nth = 0;
        for (std::size_t j = 0; j <= i; ++j) nth += commands[j].cls == commands[i].cls ? 1 : 0;
        failures.emplace_back(commands[i].cls, nth);
    }
    for (const auto& [cls, nth] : failures) {
        SCOPED_TRACE(::testing::Message() << "command 0x" << std::hex << cls.Get() << std::dec << " #" << nth);
        // No undo is needed between rounds: a failed insertion has to leave the story unchanged,
        // so each round starts from the same text and meets the same commands.
        const ZuRefPtr<ZuStory> story = Story(6, 11);
        const State before = StateOf(*story);
        CommandFaultInjector faults;
        ASSERT_TRUE(faults.FailNth(cls, nth, kFailure));
        EXPECT_NE(insert(*story), kSuccess);
        // Exactly one injected failure shows that the chosen command was reached, so the error
        // came from it and not from something earlier.
        EXPECT_EQ(faults.Injected(), 1);
        // The failure is told by the return value alone; the global error code must not stay set
        // for the caller's next command.
        EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
        EXPECT_TRUE(StateOf(*story) == before);
        EXPECT_EQ(Text(story_), u"Hello world\rNext\r") << "the range's text is still there";
        EXPECT_EQ(Check(story_), "");
    }
}

TEST_F(InsertTaggedTextTest, TaggedTextTheImportRefusesLeavesTheStoryAsItWas) {
    const ZuRefPtr<ZuStory> story = Story(6, 11);
    const State before = StateOf(*story);
    // Plain text first (the range's text is taken out to learn its look), then a tag that
    // never ends.
    const std::u16string text = u"abc<cColor:Red";
    // The refusal has its own result code, unlike the failed commands of the test above, where any
    // result but success will do.
    EXPECT_EQ(story->InsertTaggedText(text.data(), static_cast<int32_t>(text.size()), 0), kZuTaggedTextImportRefused);
    EXPECT_TRUE(StateOf(*story) == before);
    EXPECT_EQ(Text(story_), u"Hello world\rNext\r");
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

}  // namespace
