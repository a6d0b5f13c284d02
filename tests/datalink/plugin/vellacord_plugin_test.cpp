// The plug-in shell: loading and its refusal under the locale bit, registrations, the
// scheduled start-up command and the batch idle task, shut-down and unload.
#include <gtest/gtest.h>

#include "datalink/shared/link_marker_prefs.h"
#include "host/core/cmd_utils.h"
#include "host/core/locale_setting.h"
#include "host/resources/swatch_list.h"
#include "host/win/win_sandbox.h"
#include "host/win/win_system.h"
#include "tests/datalink/plugin/vellacord_fixture.h"

namespace {

class VellacordPluginTest : public VellacordFixture {
protected:
    void TearDown() override {
        VellacordFixture::TearDown();
        SetHostLocale(PMLocaleId());
    }
    // Puts the application in the sandbox, with the batch folder beside it when asked.
    void PlaceApplication(bool withBatchFolder) {
        SetProcessModuleFileName(sandbox_.Win(u"app\\vhost.exe"));
        std::filesystem::create_directories(sandbox_.Posix("app"));
        if (withBatchFolder) std::filesystem::create_directories(sandbox_.Posix("app/Vellacord/Batch"));
    }
    std::vector<uint64_t> IdleDueTimes() {
        std::vector<uint64_t> out;
        for (const auto& [task, due] : host().Idle().Schedule()) out.push_back(due);
        return out;
    }
    static int32_t SessionSwatches() {
        InterfacePtr<ISwatchList> list(SessionWorkspace());
        return list ? list->GetSwatchCount() - kBuiltInSwatchCount : -1;  // beyond the built-in ones
    }

    WinSandbox sandbox_;
};

TEST_F(VellacordPluginTest, LoadsAndRegistersItsClassesAndAddIns) {
    LoadVellacord();
    const ObjectModel& model = host().Model();
    for (ClassID cls : {kBatchControlTaskBoss, kVellacordStartupServiceBoss, kVellacordErrorStringBoss,
                        kVellacordSaveAsResponderBoss, kVellacordStartupCmdBoss, kSetPrefsCmdBoss, kSetDDSetCmdBoss,
                        kSetItemTagCmdBoss, kSetDDTupleCmdBoss, kSetLinkMarkerPrefsCmdBoss, kLinkTagTextAttrBoss,
                        kLinkTagCellAttrBoss})
        EXPECT_TRUE(model.IsClassRegistered(cls)) << std::hex << cls.Get();
    EXPECT_EQ(model.ResolveInterface(kWorkspaceBoss, kCatalogUpdatePrefsIID), kPersistPrefsDataImpl);
    EXPECT_EQ(model.ResolveInterface(kSplineItemBoss, kTagDataIID), kPersistLinkTagDataImpl);
    EXPECT_EQ(model.ResolveInterface(kDocWorkspaceBoss, kDDFileNameIID), kPersistStringDataImpl);
    EXPECT_EQ(model.ResolveInterface(kAppBoss, kDocListObserverIID), kVellacordDocListObserverImpl);
    EXPECT_EQ(host().Commands().ScheduledCount(), 1u) << "the start-up command waits for the end of start-up";
}

TEST_F(VellacordPluginTest, TheLocaleBitMakesLoadRefuseAndScheduleNothing) {
    SetHostLocale(PMLocaleId{0x0401, 0});
    const PluginRecord& rec = LoadPlugin(VellacordPath());
    EXPECT_EQ(rec.state, PluginState::kRefused);
    EXPECT_EQ(host().Commands().ScheduledCount(), 0u);
    EXPECT_FALSE(host().Model().IsClassRegistered(kSetPrefsCmdBoss));
    InterfacePtr<IApplication> application(GetExecutionContextSession()->QueryApplication());
    EXPECT_FALSE(InterfacePtr<IObserver>(application, kDocListObserverIID));
    application.reset();

    // Other feature bits do not matter.
    RestartHost();
    SetHostLocale(PMLocaleId{0x03FF, 0});
    LoadVellacord();
}

TEST_F(VellacordPluginTest, StartUpInstallsOneBatchTaskThatRunsEverySecond) {
    PlaceApplication(true);
    LoadVellacord();
    StartHost();
    EXPECT_EQ(IdleDueTimes(), std::vector<uint64_t>{1000});
    AdvanceClock(999);
    EXPECT_EQ(IdleDueTimes(), std::vector<uint64_t>{1000});
    AdvanceClock(1);
    EXPECT_EQ(IdleDueTimes(), std::vector<uint64_t>{2000});
    AdvanceClock(1000);
    EXPECT_EQ(IdleDueTimes(), std::vector<uint64_t>{3000});

    // The start-up command also wrote the marker preferences back: the default swatch.
    EXPECT_EQ(SessionSwatches(), 1);
    InterfacePtr<ILinkMarkerPrefs> prefs(SessionWorkspace());
    EXPECT_EQ(prefs->GetColor(), 0xDA422B);
}

TEST_F(VellacordPluginTest, TheStartUpCommandFirstStillMakesOneTask) {
    PlaceApplication(true);
    LoadVellacord();
    clock().Advance(500);
    InterfacePtr<ICommand> startup(CmdUtils::CreateCommand(kVellacordStartupCmdBoss));
    EXPECT_EQ(startup->GetUndoability(), ICommand::kAutoUndo);
    ASSERT_EQ(ProcessCommand(startup), kSuccess);
    EXPECT_EQ(IdleDueTimes(), std::vector<uint64_t>{1500});
    StartHost();  // the service, then the scheduled command: no second task
    EXPECT_EQ(IdleDueTimes(), std::vector<uint64_t>{1500});
    EXPECT_EQ(SessionSwatches(), 1);
}

TEST_F(VellacordPluginTest, WithoutTheBatchFolderNoTaskIsInstalled) {
    PlaceApplication(false);
    LoadVellacord();
    StartHost();
    EXPECT_EQ(host().Idle().Count(), 0u);
    AdvanceClock(5000);
    EXPECT_EQ(SessionSwatches(), 1);
}

TEST_F(VellacordPluginTest, ShutDownWithoutStartUpIsHarmless) {
    PlaceApplication(true);
    LoadVellacord();
    // TearDown quits the host: no start-up ran, so the shut-down service never runs, and the
    // scheduled start-up command is dropped; nothing of the plug-in may be left.
    EXPECT_EQ(host().Idle().Count(), 0u);
}

TEST_F(VellacordPluginTest, QuitAfterStartUpRemovesTheTaskAndLeavesNothingBehind) {
    PlaceApplication(true);
    LoadVellacord();
    StartHost();
    ASSERT_EQ(host().Idle().Count(), 1u);
    RestartHost();  // fails the test when an object of the plug-in outlives the quit
    EXPECT_EQ(host().Idle().Count(), 0u);
}

TEST_F(VellacordPluginTest, TheTaskWaitsWhileTheHostPassesFlags) {
    PlaceApplication(true);
    LoadVellacord();
    StartHost();
    auto schedule = host().Idle().Schedule();
    ASSERT_EQ(schedule.size(), 1u);
    auto* task = const_cast<IIdleTask*>(schedule[0].first);
    EXPECT_EQ(task->RunTask(1, nullptr), IIdleTask::kOnFlagChange);
    EXPECT_EQ(task->RunTask(0, nullptr), 1000u);
    EXPECT_STREQ(task->TaskName(), "Vellacord Batch Control Task");
}

}  // namespace
