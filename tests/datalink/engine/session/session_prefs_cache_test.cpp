// The engine's cached session preferences: loaded on demand, marked stale by the
// session-preferences observer when a SetPrefsCmd changes them, and overridable in the copy.
// Links the plug-in's code, which shares the cache with the engine.
#include "datalink/engine/session/session_prefs_cache.h"

#include <gtest/gtest.h>

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

class SessionPrefsCacheTest : public LinkedVellacordFixture<> {
protected:
    static ErrorCode SetIgnorePictures(int32_t value) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPrefsCmdBoss));
        InterfacePtr<ICatalogUpdatePreferences>(cmd, ICatalogUpdatePreferences::kIID)->SetIgnorePictures(value);
        const ErrorCode result = CmdUtils::ProcessCommand(cmd);
        ErrorUtils::PMSetGlobalErrorCode(kSuccess);
        return result;
    }
};

TEST_F(SessionPrefsCacheTest, ReadersLoadTheCopyOnceUntilThePreferencesChange) {
    EXPECT_FALSE(SessionPrefsValid());
    EXPECT_EQ(SessionPrefs().ignorePictures, 0);
    EXPECT_TRUE(SessionPrefsValid());

    // A change outside the commands is not seen: the copy stays valid.
    InterfacePtr<ICatalogUpdatePreferences> session(GetSessionWorkspaceRef());
    session->SetIgnorePictures(1);
    EXPECT_EQ(SessionPrefs().ignorePictures, 0);

    ASSERT_EQ(SetIgnorePictures(1), kSuccess);
    EXPECT_FALSE(SessionPrefsValid());
    EXPECT_EQ(SessionPrefs().ignorePictures, 1);
    ASSERT_EQ(SetIgnorePictures(0), kSuccess);
    EXPECT_EQ(SessionPrefs().ignorePictures, 0);
}

TEST_F(SessionPrefsCacheTest, OverridesLiveInTheCopyUntilItIsMarkedStale) {
    SessionPrefs().scriptLogLevel = 1;
    EXPECT_EQ(SessionPrefs().scriptLogLevel, 1);
    InvalidateSessionPrefs();
    EXPECT_EQ(SessionPrefs().scriptLogLevel, 3);
}

TEST_F(SessionPrefsCacheTest, LoadingTwiceAttachesTheObserverOnce) {
    LoadSessionPrefs();
    LoadSessionPrefs();
    InterfacePtr<ISubject> subject(GetSessionWorkspaceRef(), ISubject::kIID);
    InterfacePtr<IObserver> observer(GetSessionWorkspaceRef(), kSessionPrefsObserverIID);
    EXPECT_TRUE(subject->IsAttached(observer, kCatalogPrefsProtocol, kSessionPrefsObserverIID));
    observer->AutoDetach();
    EXPECT_FALSE(subject->IsAttached(observer, kCatalogPrefsProtocol, kSessionPrefsObserverIID));
    ASSERT_EQ(SetIgnorePictures(1), kSuccess);
    EXPECT_TRUE(SessionPrefsValid()) << "a detached observer tells nobody";
}

TEST_F(SessionPrefsCacheTest, WithoutPreferencesTheCopyStaysInvalid) {
    RestartHost();  // no plug-in: the session has no preferences
    InvalidateSessionPrefs();
    LoadSessionPrefs();
    EXPECT_FALSE(SessionPrefsValid());
    EXPECT_EQ(SessionPrefs().announceUpdate, 1) << "the copy keeps what it had";
}

TEST_F(SessionPrefsCacheTest, UnloadMarksTheCopyStale) {
    SessionPrefs();
    ASSERT_TRUE(SessionPrefsValid());
    RestartHost();
    EXPECT_FALSE(SessionPrefsValid());
}

}  // namespace
