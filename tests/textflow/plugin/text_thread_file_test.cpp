// Threads in a saved document beside the host's pages and master overrides: a document with
// threads, a default thread, an orphan, autoflow preferences, new pages and an overridden
// master text frame reopens the same, and is kept as a seed of the document reader's fuzz
// target.
#include <filesystem>

#include "host/core/subject.h"
#include "host/layout/document_dump.h"
#include "host/layout/master_pages.h"
#include "host/layout/page_setup.h"
#include "host/testing/fuzz_seeds.h"
#include "tests/textflow/plugin/ombrex_fixture.h"
#include "textflow/plugin/autoflow_prefs.h"

namespace {

class TextThreadFileTest : public OmbrexFixture {};

TEST_F(TextThreadFileTest, ThreadsPagesAndOverridesReopenTheSame) {
    // The autoflow observer would bring the thread's master frame onto the pages itself as soon
    // as the master story joins its thread; here the document is made by hand.
    InterfacePtr<IObserver> observer(db_, db_->GetRootUID(), kDocThreadObserverIID);
    if (observer) observer->AutoDetach();
    DocumentBuilder layout(db_);
    for (UID page : pages_) layout.ApplyMaster(page, master_);
    const UID masterFrame = Frame(masterPage_, 0);
    const UID masterStory = StoryOf(masterFrame);
    const UID def = Manager()->GetOrCreateDefaultThread();
    const UID body = NewThread("Body");
    ASSERT_EQ(TextThreadUtils::AssignFramesToThread(Model(masterStory), body, false), kSuccess);
    std::vector<UID> made;
    ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterFrame)), Ref(pages_[1]), &made), kSuccess);
    ASSERT_EQ(made.size(), 1u);
    const UID copy = StoryOf(made[0]);
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(copy), body, false), kSuccess);
    const UID orphan = StoryOf(Frame(pages_[0], 10));
    ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(orphan), def, false), kSuccess);
    ASSERT_EQ(TextThreadUtils::SetFrameListOrphan(Ref(orphan), true), kSuccess);
    {
        InterfacePtr<ICommand> prefs(CmdUtils::CreateCommand(kSetAutoFlowPrefsCmdBoss));
        InterfacePtr<IAutoFlowPrefsData> values(prefs, IAutoFlowPrefsData::kIID);
        values->SetAutoFlowMode(kAutoFlowEndOfSection);
        values->SetNewDocumentFrames(1);
        prefs->SetItemList(UIDList(Workspace()));
        ASSERT_EQ(ProcessCommand(prefs), kSuccess);
    }
    ASSERT_EQ(PageCmds::NewPages(UIDRef(db_, spread_), 2, -1, master_, true), kSuccess);

    const std::string saved = DumpDocument(db_);
    const std::filesystem::path file = Sandbox() / "threads-and-overrides.vcd";
    ASSERT_EQ(SaveDocumentAs(db_, file), kSuccess);
    UpdateFuzzSeedIfAsked(file, "document_file/text_threads.vcd");
    ASSERT_EQ(CloseDocument(db_), kSuccess);
    db_ = OpenDocument(file);
    ASSERT_NE(db_, nullptr) << LastOpenDamage().check;
    EXPECT_EQ(DumpDocument(db_), saved);
    InterfacePtr<ITextThreadList> threads(Threads());
    EXPECT_EQ(threads->GetDefault(), def);
    ASSERT_EQ(threads->Count(), 1);
    EXPECT_EQ(threads->UIDAt(0), body);
    EXPECT_EQ(ThreadOfFrameList(db_, masterStory), body);
    EXPECT_EQ(ThreadOfFrameList(db_, copy), body);
    EXPECT_EQ(ThreadOfFrameList(db_, orphan), def);
    EXPECT_TRUE(Orphan(orphan));
    EXPECT_FALSE(Orphan(copy));
    InterfacePtr<IAutoFlowPrefsData> prefs(Workspace(), IAutoFlowPrefsData::kIID);
    EXPECT_EQ(prefs->GetAutoFlowMode(), kAutoFlowEndOfSection);
}

}  // namespace
