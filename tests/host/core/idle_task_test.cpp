// Idle tasks under the fake clock, and thread-local storage keys.
#include "host/core/idle_task.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/core/thread_local_storage.h"
#include "tests/host/core/model_fixture.h"

namespace {

class IdleTaskTest : public ModelFixture {};

TEST_F(IdleTaskTest, ATaskInstalledAt1000MsRunsOnScheduleAndNotBefore) {
    LoadModel();
    clock().Advance(5000);
    StartHost();  // the start-up service installs the task at tick 5000
    ClearLog();
    InterfacePtr<IIdleTask> task(static_cast<IIdleTask*>(CreateObject(kTestIdleTaskBoss, IIdleTask::kIID)));

    AdvanceClock(999);
    EXPECT_TRUE(Log().empty());
    AdvanceClock(1);
    EXPECT_EQ(Log(), std::vector<std::string>{"idle 6000"});
    AdvanceClock(999);
    EXPECT_EQ(Log().size(), 1u);
    // A late pump runs the task once and reckons the next run from the pump.
    AdvanceClock(2500);
    EXPECT_EQ(Log(), (std::vector<std::string>{"idle 6000", "idle 9499"}));
    AdvanceClock(999);
    EXPECT_EQ(Log().size(), 2u);
    AdvanceClock(1);
    EXPECT_EQ(Log().size(), 3u);

    // A second task beside it: both run at a pump where both are due.
    task->InstallTask(10);
    EXPECT_EQ(host().Idle().Count(), 2u);
    AdvanceClock(1000);
    EXPECT_EQ(Log(), (std::vector<std::string>{"idle 6000", "idle 9499", "idle 10499", "idle 11499", "idle 11499"}));
    task->UninstallTask();
    EXPECT_EQ(host().Idle().Count(), 1u);
}

TEST(ThreadLocalStorageTest, EachThreadReadsTheDefaultUntilItSetsItsOwn) {
    int fallback = 0, mine = 1, theirs = 2;
    const ThreadLocalStorageKey key = IDThreading::PublicThreadLocalStorageAllocKey(&fallback);
    const ThreadLocalStorageKey other = IDThreading::PublicThreadLocalStorageAllocKey();
    EXPECT_NE(key, other);
    EXPECT_EQ(IDThreading::PublicThreadLocalStorageGet(key), &fallback);
    EXPECT_TRUE(IDThreading::PublicThreadLocalStorageSet(key, &mine));
    void* seen = nullptr;
    void* seenAfterSet = nullptr;
    std::thread t([&] {
        seen = IDThreading::PublicThreadLocalStorageGet(key);
        IDThreading::PublicThreadLocalStorageSet(key, &theirs);
        seenAfterSet = IDThreading::PublicThreadLocalStorageGet(key);
    });
    t.join();
    EXPECT_EQ(seen, &fallback);
    EXPECT_EQ(seenAfterSet, &theirs);
    EXPECT_EQ(IDThreading::PublicThreadLocalStorageGet(key), &mine);
    EXPECT_EQ(IDThreading::PublicThreadLocalStorageGet(other), nullptr);

    IDThreading::PublicThreadLocalStorageFreeKey(key);
    EXPECT_EQ(IDThreading::PublicThreadLocalStorageGet(key), nullptr);
    EXPECT_FALSE(IDThreading::PublicThreadLocalStorageSet(key, &mine));
    // A key allocated later is a new key, with nothing of the freed one.
    const ThreadLocalStorageKey again = IDThreading::PublicThreadLocalStorageAllocKey();
    EXPECT_NE(again, key);
    EXPECT_EQ(IDThreading::PublicThreadLocalStorageGet(again), nullptr);
    IDThreading::PublicThreadLocalStorageFreeKey(again);
    IDThreading::PublicThreadLocalStorageFreeKey(other);
}

}  // namespace
