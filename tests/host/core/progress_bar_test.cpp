// Progress bars: what they showed, and a cancel at a given position or update.
#include "host/core/progress_bar.h"

#include <gtest/gtest.h>

#include "tests/host/core/model_fixture.h"

namespace {

class ProgressBarTest : public ModelFixture {};

TEST_F(ProgressBarTest, BarsRecordTheirTextsAndPositionsAndCancelWhereAsked) {
    LoadModel();
    CancelProgressAt(3);
    int32_t stoppedAt = -1;
    {
        RangeProgressBar bar(PMString("7E4cSetData"), 0, 5);
        for (int32_t i = 0; i <= 5; ++i) {
            if (bar.WasCancelled()) {
                stoppedAt = i;
                break;
            }
            PMString task("7E4sGreeting");
            StringUtils::ReplaceStringParameters(&task, std::to_string(i), "a bar");
            bar.SetTaskText(task);
            bar.SetPosition(i);
        }
        EXPECT_TRUE(bar.WasCancelled(true));
        EXPECT_FALSE(bar.WasCancelled());
        bar.Abort();
    }
    EXPECT_EQ(stoppedAt, 4);
    ASSERT_EQ(ProgressBars().size(), 1u);
    const ProgressRecord& rec = ProgressBars()[0];
    EXPECT_EQ(rec.title, "Set Test Data");
    EXPECT_EQ(rec.minimum, 0);
    EXPECT_EQ(rec.maximum, 5);
    EXPECT_EQ(rec.positions, (std::vector<int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(rec.taskTexts.size(), 4u);
    EXPECT_EQ(rec.taskTexts[3], "Hello 3, this is a bar.");
    EXPECT_TRUE(rec.cancelled);
    EXPECT_TRUE(rec.aborted);
    EXPECT_TRUE(rec.closed);

    // Without a cancel position, bars run to the end.
    host().Progress().CancelAtPosition(std::nullopt);
    RangeProgressBar quiet(PMString("Quiet"), 0, 2, false, false);
    quiet.SetPosition(2);
    EXPECT_FALSE(quiet.WasCancelled());
    EXPECT_FALSE(ProgressBars()[1].allowCancel);
}

// A bar's second text counts as an update, as a position does; the n-th update cancels when a
// test asks for it, whichever kind it is.
TEST_F(ProgressBarTest, SecondTextsAreRecordedAndUpdatesCanCancel) {
    CancelProgressAtUpdate(3);
    RangeProgressBar bar(PMString("Fetching"), 0, 100);
    IProgressBarControl* control = bar.GetProgressControl();
    ASSERT_NE(control, nullptr);
    control->SetSecondText(PMString("/"), 1, -1);
    bar.SetPosition(10);
    EXPECT_FALSE(bar.WasCancelled());
    control->SetSecondText(PMString("-"), 1, -1);
    EXPECT_TRUE(bar.WasCancelled());
    const ProgressRecord& rec = ProgressBars().back();
    EXPECT_EQ(rec.secondTexts, (std::vector<std::string>{"/", "-"}));
    EXPECT_EQ(rec.positions, (std::vector<int32_t>{10}));
    EXPECT_EQ(rec.updates, 3);
    EXPECT_TRUE(rec.cancelled);

    // Each bar counts its own updates.
    RangeProgressBar next(PMString("Next"), 0, 100);
    next.SetPosition(1);
    next.SetPosition(2);
    EXPECT_FALSE(next.WasCancelled());
    next.SetPosition(3);
    EXPECT_TRUE(next.WasCancelled());
}

// A task bar is recorded with its tasks; the control's state query stays negative until the
// bar is cancelled, also after the cancel was read and forgotten.
TEST_F(ProgressBarTest, TaskBarsAreRecordedAndTheStateQueryTellsACancel) {
    LoadModel();
    CancelProgressAt(2);
    {
        TaskProgressBar tasks(PMString("7E4cSetData"), 3, false, false);
        IProgressBarControl* control = tasks.GetProgressControl();
        ASSERT_NE(control, nullptr);
        std::vector<int32_t> states;
        for (int32_t i = 0; i < 3; ++i) {
            tasks.SetTaskText(PMString("task"));
            states.push_back(control->QueryState(1, -1));
            tasks.SetPosition(i + 1);
            (void)tasks.WasCancelled(true);
        }
        states.push_back(control->QueryState(1, -1));
        EXPECT_EQ(states, (std::vector<int32_t>{-1, -1, 1, 1}));
    }
    ASSERT_EQ(ProgressBars().size(), 1u);
    const ProgressRecord& rec = ProgressBars()[0];
    EXPECT_EQ(rec.tasks, 3);
    EXPECT_EQ(rec.minimum, 0);
    EXPECT_EQ(rec.maximum, 3);
    EXPECT_FALSE(rec.allowCancel);
    EXPECT_EQ(rec.taskTexts.size(), 3u);
    EXPECT_TRUE(rec.closed);
}

}  // namespace
