// The framework's alert handler: what the host's alerts record, and the per-thread handler.
#include "framework/log/alert_handler.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/testing/host_fixture.h"

namespace {

// Alerts go through a handler object that GetAlertHandler returns: the plug-in's own, which
// records error alerts with the host, or one set for the current thread. A thread's handler can be
// set only after AllocAlertHandlerKey has run, and other threads do not see it. Tear-down frees
// the key before the host fixture goes, so no test inherits a handler from the one before.
class AlertHandlerTest : public HostFixture {
protected:
    void TearDown() override {
        FreeAlertHandlerKey();
        HostFixture::TearDown();
    }
};

TEST_F(AlertHandlerTest, EveryEntryShowsAnErrorAlert) {
    CZuAlertHandler* handler = GetAlertHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->ShowErrorAlert(u"Disk is full. [-34]"), -1);
    EXPECT_EQ(handler->ShowWarningAlert(u"caf\u00E9"), -1);
    // The view covers 3 units of a longer text without a terminator there, so the length must be
    // obeyed.
    EXPECT_EQ(handler->ShowInformationAlert(std::u16string_view(u"cut here", 3)), -1);
    ASSERT_EQ(Alerts().size(), 3u);
    for (const AlertRecord& alert : Alerts()) EXPECT_EQ(alert.kind, AlertRecord::Kind::kError);
    EXPECT_EQ(Alerts()[0].message, "Disk is full. [-34]");
    EXPECT_EQ(Alerts()[1].message, "caf\xC3\xA9");
    EXPECT_EQ(Alerts()[2].message, "cut");
}

// Only the error entry is overridden. Its result 7 differs from the -1 of the plug-in's handler,
// so a test can tell which of them answered.
class RecordingHandler : public CZuAlertHandler {
public:
    int32_t ShowErrorAlert(std::u16string_view text) override {
        shown = std::u16string(text);
        return 7;
    }
    std::u16string shown;
};

TEST_F(AlertHandlerTest, PerThreadHandler) {
    CZuAlertHandler* plugin = GetAlertHandler();
    RecordingHandler own;
    EXPECT_FALSE(SetAlertHandler(&own));  // no key yet
    EXPECT_EQ(GetAlertHandler(), plugin);

    AllocAlertHandlerKey();
    AllocAlertHandlerKey();  // once is enough
    EXPECT_EQ(GetAlertHandler(), plugin);
    ASSERT_TRUE(SetAlertHandler(&own));
    EXPECT_EQ(GetAlertHandler(), &own);
    // The warning entry goes through the handler's error entry.
    EXPECT_EQ(GetAlertHandler()->ShowWarningAlert(u"through slot 1"), 7);
    EXPECT_EQ(own.shown, u"through slot 1");

    // Another thread starts with the plug-in's handler and sets its own.
    CZuAlertHandler* seenBefore = nullptr;
    CZuAlertHandler* seenAfter = nullptr;
    RecordingHandler other;
    // The thread is joined at once, so the locals it writes by reference are complete before they
    // are checked.
    std::thread([&] {
        seenBefore = GetAlertHandler();
        SetAlertHandler(&other);
        seenAfter = GetAlertHandler();
    }).join();
    EXPECT_EQ(seenBefore, plugin);
    EXPECT_EQ(seenAfter, &other);
    EXPECT_EQ(GetAlertHandler(), &own);

    // Null takes the thread's handler away and brings the plug-in's back.
    ASSERT_TRUE(SetAlertHandler(nullptr));
    EXPECT_EQ(GetAlertHandler(), plugin);
    FreeAlertHandlerKey();
    EXPECT_EQ(GetAlertHandler(), plugin);
    // The texts shown above went to the thread's own handler, so none reached the host.
    EXPECT_TRUE(Alerts().empty());
}

}  // namespace
