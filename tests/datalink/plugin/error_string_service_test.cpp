// The error-string service: the per-thread log text for kLogTopMessageError, its clearing,
// the framework's error texts and the plug-in's table. Links the plug-in's code, which keeps
// the log texts.
#include "datalink/plugin/error_string_service.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "datalink/shared/vellacord_ids.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

class ErrorStringServiceTest : public LinkedVellacordFixture<> {
protected:
    void SetUp() override {
        LinkedVellacordFixture::SetUp();
        // Clearing the text: its code is of no interest here.
        (void)SetLogErrorText(nullptr, 0);
    }
    static std::string Text(uint32_t code) { return ErrorUtils::PMGetErrorString(ErrorCode(code)).GetUTF8String(); }
    static ErrorCode Store(std::u16string_view text) { return SetLogErrorText(text.data(), text.size()); }
};

TEST_F(ErrorStringServiceTest, TheLogTextCanBeAskedForAgainUntilAnotherCodeIsAsked) {
    EXPECT_EQ(Store(u"[TOPMSG[Done]]"), kLogTopMessageError);
    EXPECT_EQ(Text(0x43A00), "[TOPMSG[Done]]");
    PMString again = ErrorUtils::PMGetErrorString(kLogTopMessageError);
    EXPECT_EQ(again.GetUTF8String(), "[TOPMSG[Done]]");
    EXPECT_FALSE(again.IsTranslatable());

    EXPECT_EQ(Text(0x43A01), "");  // the plug-in's table has no text for it
    EXPECT_EQ(Text(0x43A00), "");
}

TEST_F(ErrorStringServiceTest, AnEmptyTextClearsAndReportsNothing) {
    EXPECT_EQ(Store(u"something"), kLogTopMessageError);
    EXPECT_EQ(Store(u""), kSuccess);
    EXPECT_EQ(Text(0x43A00), "");
    // Asking before any text was stored on a thread is empty too.
    std::string other = "(not run)";
    std::thread([&] { other = Text(0x43A00); }).join();
    EXPECT_EQ(other, "");
}

TEST_F(ErrorStringServiceTest, FrameworkCodesGiveTheFrameworksTextsAndClearTheLogText) {
    EXPECT_EQ(Store(u"log"), kLogTopMessageError);
    EXPECT_EQ(Text(0x43AFF), "Unknown Error [0]");
    EXPECT_EQ(Text(0x43A00), "");
    EXPECT_EQ(Text(0x43AF7), "File not found. [-43]");
}

TEST_F(ErrorStringServiceTest, EachThreadHasItsOwnText) {
    EXPECT_EQ(Store(u"main"), kLogTopMessageError);
    InterfacePtr<IK2ServiceProvider> provider(
        host().Services().QueryProvider(kErrorStringService, kVellacordErrorStringBoss));
    InterfacePtr<IErrorStringService> service(provider, IErrorStringService::kIID);
    ASSERT_TRUE(service);
    std::string seen, seenAfterOwn;
    std::thread([&] {
        seen = service->GetUserErrorString(kLogTopMessageError).GetUTF8String();
        // Only the thread's own text matters; the codes are checked by the test above.
        (void)Store(u"worker");
        seenAfterOwn = service->GetUserErrorString(kLogTopMessageError).GetUTF8String();
    }).join();
    EXPECT_EQ(seen, "");
    EXPECT_EQ(seenAfterOwn, "worker");
    EXPECT_EQ(Text(0x43A00), "main");
}

}  // namespace
