// Alerts: recorded with translated texts, answered from the queue, switched off.
#include "host/core/alert.h"

#include <gtest/gtest.h>

#include "tests/host/core/model_fixture.h"

namespace {

// Drives the CAlert calls and reads back what the host's alert log kept of them. A modal alert
// takes its answer from the queue that QueueAlertAnswer fills, so the answer has to be queued
// before the alert is raised.
class AlertTest : public ModelFixture {};

TEST_F(AlertTest, AlertsAreRecordedAndModalOnesAnsweredFromTheQueue) {
    LoadModel();
    EXPECT_EQ(CAlert::ErrorAlert(PMString("7E4eFailed")), 1);
    QueueAlertAnswer(2);
    EXPECT_EQ(CAlert::ModalAlert(PMString("Replace it?"), PMString("Yes"), PMString("No"), PMString(), 1, 0), 2);
    CAlert::SetShowAlerts(false);
    EXPECT_FALSE(CAlert::GetShowAlerts());
    // With alerts switched off the call returns 1, its fifth argument, and needs no queued answer.
    // Neither hidden alert is recorded or counted as unanswered.
    EXPECT_EQ(CAlert::ModalAlert(PMString("Hidden"), PMString("Yes"), PMString("No"), PMString(), 1, 0), 1);
    EXPECT_EQ(CAlert::WarningAlert(PMString("Hidden too")), 1);
    CAlert::SetShowAlerts(true);
    EXPECT_EQ(CAlert::InformationAlert(PMString("Done")), 1);

    ASSERT_EQ(Alerts().size(), 3u);
    EXPECT_EQ(Alerts()[0].kind, AlertRecord::Kind::kError);
    EXPECT_EQ(Alerts()[0].message, "The test command failed.");
    EXPECT_EQ(Alerts()[1].kind, AlertRecord::Kind::kModal);
    EXPECT_EQ(Alerts()[1].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(Alerts()[1].answer, 2);
    EXPECT_EQ(Alerts()[2].message, "Done");
    EXPECT_EQ(host().Alerts().UnansweredCount(), 0u);
}

TEST_F(AlertTest, AModalAlertWithoutAQueuedAnswerFailsTheTest) {
    // Nothing is queued, so the result falls back to the fifth argument, 2, and the alert counts
    // as unanswered.
    EXPECT_EQ(CAlert::ModalAlert(PMString("Really?"), PMString("OK"), PMString("Cancel"), PMString(), 2, 0), 2);
    EXPECT_EQ(host().Alerts().UnansweredCount(), 1u);
    // The fixture would fail this test at its end; clear the record so it does not.
    host().Alerts().Clear();
}

}  // namespace
