// The application's status area and progress bookkeeping (interface 381), and its version text.
#include "host/core/status_and_progress.h"

#include <gtest/gtest.h>

#include "host/testing/host_fixture.h"

namespace {

// Calls the application's interfaces as a plug-in would and reads the outcome from the host's own
// StatusArea() record. Status texts flow from the interface into that record, while the progress
// bar count and the version text are set on the host and flow the other way.
class StatusAndProgressTest : public HostFixture {
protected:
    InterfacePtr<IApplication> Application() {
        return InterfacePtr<IApplication>(GetExecutionContextSession()->QueryApplication());
    }
};

TEST_F(StatusAndProgressTest, TextsAreRecordedAndCountsAreWhatTestsSet) {
    // The pointer returned by Application() is a temporary that lasts to the end of this
    // declaration, long enough for the query.
    InterfacePtr<IStatusAndProgress> status(Application().get(), IStatusAndProgress::kIID);
    ASSERT_TRUE(status);
    status->SetStatusText(PMString("Fetching http://h/a.png..."), 1, -1);
    status->SetSecondStatusText(PMString("40%"), 1, -1);
    status->SetStatusText(PMString(""), 1, -1);
    // Texts are filed by operation number, 8 for the main text and 18 for the second one. Clearing
    // the text with an empty string is recorded too.
    EXPECT_EQ(StatusArea().TextsOf(8), (std::vector<std::string>{"Fetching http://h/a.png...", ""}));
    EXPECT_EQ(StatusArea().TextsOf(18), (std::vector<std::string>{"40%"}));
    ASSERT_EQ(StatusArea().Texts().size(), 3u);
    // Texts() keeps both kinds in one list in the order of the calls, so the second text sits at
    // index 1, between the two main ones.
    EXPECT_EQ(StatusArea().Texts()[1].operation, 18);

    EXPECT_EQ(status->CountActiveProgressBars(), 0);
    StatusArea().SetActiveProgressBars(2);
    EXPECT_EQ(status->CountActiveProgressBars(), 2);

    EXPECT_EQ(status->GetApplicationSetting(), 0);
    status->SetApplicationSetting(1);
    EXPECT_EQ(status->GetApplicationSetting(), 1);
    // The lowest value of a signed 16-bit integer has to come back with its sign intact.
    status->SetApplicationSetting(-32768);
    EXPECT_EQ(status->GetApplicationSetting(), -32768);
}

TEST_F(StatusAndProgressTest, TheVersionTextIsSettable) {
    EXPECT_EQ(Application()->GetApplicationVersion().GetUTF8String(), "21.0");
    EXPECT_FALSE(Application()->GetApplicationVersion().IsTranslatable());
    host().SetApplicationVersion("21.3.1");
    EXPECT_EQ(Application()->GetApplicationVersion().GetUTF8String(), "21.3.1");
}

}  // namespace
