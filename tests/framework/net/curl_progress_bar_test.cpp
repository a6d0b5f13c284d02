// The progress bar of a transfer on a tick counter the test moves: what it shows, when, and
// where (its own bar or the host's status area).
#include "framework/net/curl_progress_bar.h"

#include <gtest/gtest.h>

#include "host/testing/host_fixture.h"
#include "host/win/win_system.h"

namespace {

class CurlProgressBarTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The source captures this fixture, so TearDown has to remove it before now_ goes out of
        // existence.
        SetTickCountSource([this] { return now_; });
    }
    void TearDown() override {
        SetTickCountSource(nullptr);
        HostFixture::TearDown();
    }
    // The record of the bar made last. It can still be read after the bar is destroyed, but at
    // least one bar must have been created, since back() on an empty list is undefined.
    const ProgressRecord& Bar() { return ProgressBars().back(); }

    uint64_t now_ = 100000;
};

TEST_F(CurlProgressBarTest, WithoutASizeTheSpinnerTurns) {
    ZuCURLProgressBar bar(PMString("Downloading"), PMString("Fetching"), false);
    for (int i = 0; i < 5; ++i) {
        // A total of 0 means the size is unknown. The calls are 250 ms apart, just enough for each
        // to be shown, so the fifth comes round to "/" again.
        bar.Update(1000 * i, 0);
        now_ += 250;
    }
    EXPECT_EQ(Bar().secondTexts, (std::vector<std::string>{"/", "-", "\\", "|", "/"}));
    EXPECT_TRUE(Bar().positions.empty());
    EXPECT_EQ(Bar().title, "Downloading");
    EXPECT_EQ(Bar().taskTexts, (std::vector<std::string>{"Fetching"}));
    EXPECT_EQ(Bar().minimum, 0);
    EXPECT_EQ(Bar().maximum, 100);
}

// Each row is a run of Update calls, with the milliseconds before each; positions shown.
TEST_F(CurlProgressBarTest, ProgressIsShownAtMostEveryQuarterSecond) {
    struct Call {
        uint64_t after;
        int64_t done, total;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::vector<int32_t> shown;
    };
    // A call is shown 250 ms after the last one shown, and the end sooner if a percent above 0 is
    // already up: in the third row 100 appears after 150 ms. INT64_MAX of 3 is held to 100, and
    // half of INT64_MAX gives 49 because the division rounds down.
    const Case cases[] = {
        {"a second call within 250 ms is not shown", {{0, 10, 100}, {100, 20, 100}}, {10}},
        {"after 250 ms it is", {{0, 10, 100}, {250, 20, 100}}, {10, 20}},
        {"the end is shown at once after a percent", {{0, 10, 100}, {100, 20, 100}, {50, 100, 100}}, {10, 100}},
        {"not after a percent of 0", {{0, 0, 100}, {10, 100, 100}}, {0}},
        {"a percent already shown is not shown again", {{0, 10, 100}, {300, 10, 100}, {300, 11, 100}}, {10, 11}},
        {"integer percents", {{0, 1, 3}, {300, 2, 3}, {300, 3, 3}}, {33, 66, 100}},
        {"sizes beyond reason stay within 0 to 100", {{0, INT64_MAX, 3}, {300, INT64_MAX / 2, INT64_MAX}}, {100, 49}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case makes a bar of its own, so Bar() holds that case alone although now_ runs on
        // from the previous one.
        ZuCURLProgressBar bar(PMString("Downloading"), PMString("Fetching"), false);
        for (const Call& call : c.calls) {
            now_ += call.after;
            bar.Update(call.done, call.total);
        }
        EXPECT_EQ(Bar().positions, c.shown);
        EXPECT_TRUE(Bar().secondTexts.empty());
    }
}

TEST_F(CurlProgressBarTest, TheURLFormShowsTheDecodedURL) {
    {
        ZuCURLProgressBar bar(PMString("Downloading"), std::string("http://h/a%20b/r%C3%A9sum%C3%A9.png?q=%41"),
                              PMString("Fetching ^1..."), false);
    }
    // A bar of its own shows the bare decoded URL as the task text, and the "Fetching ^1..." text
    // is not used. The escapes are decoded as UTF-8, so %C3%A9 becomes one letter, and the query
    // is decoded too.
    EXPECT_EQ(Bar().taskTexts, (std::vector<std::string>{"http://h/a b/r\u00E9sum\u00E9.png?q=A"}));
    EXPECT_TRUE(Bar().closed);
    EXPECT_TRUE(StatusArea().Texts().empty()) << "a bar of its own leaves the status area alone";
}

// In the status area nothing is shown for two seconds, so a short transfer shows no percent;
// the bar empties the status area when it goes.
TEST_F(CurlProgressBarTest, TheStatusAreaWaitsTwoSecondsAndIsEmptiedAtTheEnd) {
    {
        ZuCURLProgressBar bar(PMString("Downloading"), std::string("http://h/a%20b.png"), PMString("Fetching ^1..."),
                              true);
        bar.Update(0, 0);
        now_ += 1000;
        bar.Update(50, 100);
        now_ += 900;
        // This is 1900 ms after the start, still inside the two seconds, so even the end of the
        // transfer is not shown.
        bar.Update(100, 100);
    }
    EXPECT_EQ(Bar().title, "");
    EXPECT_TRUE(Bar().taskTexts.empty());
    EXPECT_TRUE(Bar().secondTexts.empty());
    EXPECT_TRUE(Bar().positions.empty());
    // Here the decoded URL replaces ^1 in the text given. The empty text after it is written when
    // the bar is destroyed.
    EXPECT_EQ(StatusArea().TextsOf(8), (std::vector<std::string>{"Fetching http://h/a b.png...", ""}));
    EXPECT_EQ(StatusArea().TextsOf(18), (std::vector<std::string>{""}));

    StatusArea().Clear();
    {
        ZuCURLProgressBar bar(PMString("Downloading"), PMString("Fetching"), true);
        now_ += 2000;
        bar.Update(40, 100);
        now_ += 10;
        // Only 10 ms after 40%, but the end does not wait for the interval. The same 100% two
        // seconds later is not shown again.
        bar.Update(100, 100);
        now_ += 2000;
        bar.Update(100, 100);
    }
    EXPECT_EQ(Bar().secondTexts, (std::vector<std::string>{"40%", "100%"}));
    EXPECT_TRUE(Bar().positions.empty());
    EXPECT_EQ(StatusArea().TextsOf(8), (std::vector<std::string>{"Fetching", ""}));

    // A transfer whose first percent shown would be its end shows none.
    {
        ZuCURLProgressBar bar(PMString("Downloading"), PMString("Fetching"), true);
        now_ += 2000;
        bar.Update(100, 100);
    }
    EXPECT_TRUE(Bar().secondTexts.empty());
}

// Uses no fixture, so no host has been set up: the calls must simply have no effect, and the
// transfer must not read as cancelled.
TEST(CurlProgressBarWithoutHostTest, NothingIsShownAndNothingBreaks) {
    ZuCURLProgressBar bar(PMString("Downloading"), std::string("http://h/a.png"), PMString("Fetching ^1..."), true);
    bar.Update(0, 0);
    bar.Update(50, 100);
    EXPECT_FALSE(bar.WasCancelled());
}

}  // namespace
