// Services: start-up and shut-down, responders to document signals, the document list's
// changes, the service registry and error strings by prefix.
#include "host/core/service.h"

#include <gtest/gtest.h>

#include "host/core/error_utils.h"
#include "tests/host/core/model_fixture.h"

namespace {

// Runs the host's services with the model plug-in loaded and compares what they did with the
// ordered entries in Log(). A test calls LoadModel first, because the start-up service, the
// responder and the plug-in's error strings come with it. Document operations are followed along
// two paths at once: the responder writes signals to the log, while an observer on the
// application's subject hears the document list change. The registry and error string tests then
// look up the same services directly.
class ServiceTest : public ModelFixture {};

TEST_F(ServiceTest, StartUpRunsTheServicesThenTheScheduledCommandsAndQuitShutsThemDown) {
    LoadModel();
    // Loading only schedules the command. Nothing is logged until the host starts.
    EXPECT_TRUE(Log().empty());
    StartHost();
    // A second start must do nothing: "startup" and the scheduled command appear once in the log.
    StartHost();
    EXPECT_EQ(Log(), (std::vector<std::string>{"startup", "log scheduled at load"}));
    EXPECT_EQ(host().Idle().Count(), 1u);
    // Quit runs this step before it unloads the plug-ins.
    host().Services().ShutdownAll();
    // Shutting down twice is allowed as well and logs a single "shutdown". The idle count drops
    // from 1 to 0, so no idle task outlives its service.
    host().Services().ShutdownAll();
    EXPECT_EQ(Log(), (std::vector<std::string>{"startup", "log scheduled at load", "shutdown"}));
    EXPECT_EQ(host().Idle().Count(), 0u);
}

TEST_F(ServiceTest, ResponderGetsEveryDocumentSignalWithTheFileAndTheDocument) {
    LoadModel();
    InterfacePtr<ISubject> appSubject(host().GetSession().Application(), ISubject::kIID);
    InterfacePtr<ITestObserverControl> docList = NewObserver();
    // Attached before the first document is made, so that the observer hears the whole series of
    // changes.
    docList->Attach(appSubject, kDocListProtocol, ISubject::kRegularAttachment);

    IDataBase* doc = NewDocument("Report");
    const std::filesystem::path file = Sandbox() / "report.vcd";
    ASSERT_EQ(SaveDocumentAs(doc, file), kSuccess);
    ASSERT_EQ(CloseDocument(doc), kSuccess);
    ASSERT_NE(OpenDocument(file), nullptr);
    // A failed save-as is neither announced nor signalled.
    EXPECT_EQ(SaveDocumentAs(host().GetSession().Documents()[0].get(), Sandbox() / "none" / "x.vcd"),
              kCannotWriteFileError);

    // The file name comes last in an entry. A new document has no file yet, which leaves the
    // trailing blank in the first one.
    EXPECT_EQ(Log(), (std::vector<std::string>{"signal new Report ", "signal saveas Report report.vcd",
                                               "signal close Report report.vcd", "signal open Report report.vcd"}));
    const auto hex = [](uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", v);
        return std::string(buf);
    };
    const std::string protocol = hex(kDocListProtocol.Get());
    // The list reports a new and an opened document with the same message and 0 for the changing
    // class. Only the save-as names its command, both as the change and as the class that made it,
    // and adds the file.
    EXPECT_EQ(docList->Heard(),
              (std::vector<std::string>{
                  "update " + hex(kDocAddedMessage.Get()) + " " + protocol + " 0",
                  "update " + hex(kSaveAsCmdBoss.Get()) + " " + protocol + " " + hex(kSaveAsCmdBoss.Get()) +
                      " file=report.vcd",
                  "update " + hex(kDocRemovedMessage.Get()) + " " + protocol + " 0",
                  "update " + hex(kDocAddedMessage.Get()) + " " + protocol + " 0",
              }));

    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IDocumentList> list(app->QueryDocumentList());
    // The first document was closed and its file opened again, so one is left. Index 1 is already
    // past the end and gives null.
    ASSERT_EQ(list->GetDocCount(), 1);
    EXPECT_EQ(list->GetNthDoc(0)->GetName().GetUTF8String(), "Report");
    EXPECT_EQ(list->GetNthDoc(1), nullptr);
}

TEST_F(ServiceTest, TheRegistryListsProvidersByService) {
    LoadModel();
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->GetServiceProviderCount(kStartupShutdownService), 1);
    EXPECT_EQ(registry->GetServiceProviderCount(kErrorStringService), 2);  // the host's and the plug-in's
    EXPECT_EQ(registry->GetServiceProviderCount(kAfterOpenDocSignal), 1);
    // The look-up needs the service and the class to agree. The same class under
    // kErrorStringService gives null at the end of this test, although its provider exists.
    InterfacePtr<IK2ServiceProvider> provider(registry->QueryServiceProviderByClassID(kStartupShutdownService, kTestStartupBoss));
    ASSERT_TRUE(provider);
    PMString name;
    provider->GetName(&name);
    EXPECT_EQ(name.GetUTF8String(), "kTestStartupBoss");
    InterfacePtr<IK2ServiceProvider> nth(registry->QueryNthServiceProvider(kAfterOpenDocSignal, 0));
    ASSERT_TRUE(nth);
    nth->GetName(&name);
    EXPECT_EQ(name.GetUTF8String(), "Test Doc Responder");
    EXPECT_EQ(registry->QueryNthServiceProvider(kAfterOpenDocSignal, 1), nullptr);
    EXPECT_EQ(registry->QueryServiceProviderByClassID(kErrorStringService, kTestStartupBoss), nullptr);
}

TEST_F(ServiceTest, ErrorStringsComeFromTheServiceThatOwnsTheCodesPrefix) {
    LoadModel();
    struct Case {
        ErrorCode code;
        const char* text;
    };
    // The codes 0x7E4FF and 0x7E500 are neighbours but lie on either side of a prefix boundary,
    // 0x7E4 and 0x7E5. Both give an empty text, one for want of an entry and the other for want of
    // an owner.
    const Case cases[] = {
        {kModelFailedError, "The test command failed."},     // the plug-in's table, through its string table
        {ErrorCode(0x7E4FF), ""},                             // its prefix, but no entry
        {ErrorCode(0x7E500), ""},                             // nobody's prefix
        {kCannotWriteFileError, "The file cannot be written."},  // the host's own
        {kSuccess, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.Get());
        const PMString text = ErrorUtils::PMGetErrorString(c.code);
        EXPECT_EQ(text.GetUTF8String(), c.text);
        // A text that was found is final and must not be looked up as a key again. An empty text
        // may keep its flag, as there is nothing to translate.
        EXPECT_FALSE(text.IsTranslatable() && !text.empty());
    }
}

}  // namespace
