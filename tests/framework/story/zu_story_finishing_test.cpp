// Story finishing and layout queries: recomposition pumping the idle work within its budget,
// the finishing levels, and the frame, line and page of an index over linked frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/document/zu_document.h"
#include "framework/document/zu_page_item.h"
#include "framework/story/zu_story.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/testing/command_recorder.h"
#include "host/testing/document_builder.h"
#include "tests/framework/story/story_fixture.h"

namespace {

// At 12 pt a unit is 6 pt wide and a line 14.4 pt high: a 100 x 100 frame holds 16 units a
// line and 6 lines, 96 units.
class ZuStoryFinishingTest : public StoryFixture {
protected:
    void SetUp() override {
        StoryFixture::SetUp();
        StartHost();  // scheduled commands wait until start-up ends
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
        otherLayer_ = layout.SpreadLayer(layout.AddSpread(1));
    }
    void TearDown() override {
        TextFrames::SetIdlePumpScript(nullptr);
        StoryFixture::TearDown();
    }
    static PMRect Box(double x) { return PMRect(x, 0, x + 100, 100); }
    static std::u16string Units(int n) { return std::u16string(static_cast<std::size_t>(n), u'a'); }
    // A command that succeeds, scheduled to run later.
    void ScheduleInsets(UID frame) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextInsetCmdBoss));
        InterfacePtr<ITextInset> insets(cmd, ITextInset::kIID);
        insets->SetInsets(TextInsets{1, 1, 1, 1});
        cmd->SetItemList(UIDList(UIDRef(db_, frame)));
        ASSERT_TRUE(CmdUtils::ScheduleCommand(cmd.get()));
    }

    UID layer_, otherLayer_;
};

TEST_F(ZuStoryFinishingTest, RecomposeRunsTheScheduledCommandsAfterEveryRoundAndOnceMore) {
    const std::vector<UID> frames = TextBuilder(db_).Thread(layer_, {Box(0)}, Units(10));
    ZuRefPtr<ZuStory> s = Story(TextBuilder(db_).StoryOf(frames[0]));
    CommandRecorder log;
    std::vector<std::size_t> runBefore;  // commands run before each round
    TextFrames::SetIdlePumpScript([&] {
        runBefore.push_back(log.Commands().size());
        ScheduleInsets(frames[0]);
        return runBefore.size() <= 3 ? -3 : 0;
    });
    s->Recompose();
    EXPECT_EQ(runBefore, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(log.Commands().size(), 4u) << "the fourth round's command runs in the last pass";

    // Idle work that never says it is done: the budget ends the loop.
    int rounds = 0;
    TextFrames::SetIdlePumpScript([&] { return ++rounds, -3; });
    s->Recompose();
    EXPECT_EQ(rounds, ZuStory::kMaxIdleRounds);

    // A story without frames is not composed and the pump is not asked.
    rounds = 0;
    ZuRefPtr<ZuStory> loose = Story(TextBuilder(db_).Story(u"no frames"));
    loose->Recompose();
    EXPECT_EQ(rounds, 0);
}

TEST_F(ZuStoryFinishingTest, EachLevelFinishesWhatItShould) {
    TextBuilder b(db_);
    const std::vector<UID> frames = b.Thread(layer_, {Box(0)}, Units(10));
    const UID inlineFrame = b.Thread(layer_, {Box(200)}, Units(5))[0];
    const UID inlineStory = b.StoryOf(inlineFrame);
    const struct {
        int32_t level;
        bool inlinesDone;
        bool pumped;
    } cases[] = {{20, false, false}, {19, false, false}, {11, false, false},
                 {10, true, false},  {1, true, false},   {0, true, true}};
    for (const auto& c : cases) {
        ZuRefPtr<ZuStory> s = Story(b.StoryOf(frames[0]));
        s->PlacedInlineItems() = {inlineFrame};
        int rounds = 0;
        TextFrames::SetIdlePumpScript([&] { return ++rounds, 0; });
        // Composed for the idle pump's rounds counted next; where it stopped is not wanted.
        (void)TextFrames::ComposedParcels(db_, inlineStory);
        TextFrames::Damage(db_, inlineStory, 0);
        const int64_t composed = TextFrames::ParcelsComposed(db_, inlineStory);
        s->FinishEdits(c.level);
        EXPECT_EQ(s->PlacedInlineItems().empty(), c.inlinesDone) << c.level;
        EXPECT_EQ(TextFrames::ParcelsComposed(db_, inlineStory) > composed, c.inlinesDone) << c.level;
        EXPECT_EQ(rounds > 0, c.pumped) << c.level;
    }
}

TEST_F(ZuStoryFinishingTest, TheFrameLineAndPageOfAnIndex) {
    TextBuilder b(db_);
    const std::vector<UID> frames = b.Thread(layer_, {Box(0), Box(200)}, Units(250));
    const UID story = b.StoryOf(frames[0]);
    ZuRefPtr<ZuStory> s = Story(story, 100, 100);
    const struct {
        int32_t index;
        bool found;
        int frame;  // in frames
        bool beyond;
        double height, descent;  // 0: no line
    } cases[] = {
        {0, true, 0, false, 14.4, 3},    {20, true, 0, false, 14.4, 3},
        {95, true, 0, false, 14.4, 3},   {96, true, 1, false, 14.4, 3},
        {-1, true, 1, false, 14.4, 3},   // the range start, 100
        {191, true, 1, false, 14.4, 3},  {200, true, 1, true, 0, 0},  // overset
        {251, false, 0, false, 0, 0},       // past the text
    };
    for (const auto& c : cases) {
        ZuPageItem frame;
        bool beyond = true;
        EXPECT_EQ(s->GetFrameAt(&frame, c.index, &beyond), c.found) << c.index;
        EXPECT_EQ(frame.GetUID(), c.found ? frames[static_cast<std::size_t>(c.frame)] : kInvalidUID) << c.index;
        EXPECT_EQ(beyond, c.beyond) << c.index;
        double height = -1, descent = -1;
        EXPECT_EQ(s->GetLineMetricsAt(c.index, &height, &descent), c.height > 0) << c.index;
        if (c.height > 0) {
            EXPECT_NEAR(height, c.height, 1e-8) << c.index;
            EXPECT_NEAR(descent, c.descent, 1e-8) << c.index;
        }
    }
    EXPECT_TRUE(s->IsOnSinglePage());

    // A thread over two spreads' pages, and a story without frames.
    const UID across = b.StoryOf(b.Thread(layer_, {Box(400)}, Units(300))[0]);
    ASSERT_NE(b.TextFrame(otherLayer_, Box(0), across), kInvalidUID);
    EXPECT_FALSE(Story(across)->IsOnSinglePage());
    ZuRefPtr<ZuStory> loose = Story(b.Story(u"no frames"));
    ZuPageItem none;
    bool beyond = false;
    EXPECT_FALSE(loose->GetFrameAt(&none, 0, &beyond));
    EXPECT_EQ(none.GetDocument(), nullptr);
    EXPECT_TRUE(beyond == false);
    double height = 0, baseline = 0;
    EXPECT_FALSE(loose->GetLineMetricsAt(0, &height, &baseline));
    EXPECT_FALSE(loose->IsOnSinglePage());
}

}  // namespace
