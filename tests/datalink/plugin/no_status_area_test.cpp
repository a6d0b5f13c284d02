// The update walk's monitor in a host whose application has no status area (interface 381):
// no counting pass, no bar, the ticks only counted. The host's classes are read once, when the
// first host of a process starts, so this test has a program of its own and takes the interface
// out of the application's class before its host starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "datalink/engine/links/x_document.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/update/update_walker.h"
#include "datalink/plugin/item_walker_progress_monitor.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/core/status_and_progress.h"
#include "host/testing/document_builder.h"
#include "host/win/win_system.h"
#include "tests/support/linked_vellacord_fixture.h"

namespace {

class ApplicationWithoutStatusArea : public HostFixture {
protected:
    void SetUp() override {
        std::vector<ClassDefinition>& classes = HostClassDefinitions();
        const auto application =
            std::find_if(classes.begin(), classes.end(), [](const ClassDefinition& c) { return c.id == kAppBoss; });
        ASSERT_NE(application, classes.end());
        std::erase_if(application->interfaces,
                      [](const InterfaceEntry& e) { return e.iid == IStatusAndProgress::kIID; });
        HostFixture::SetUp();
        if (HasFatalFailure()) return;
        const PluginRecord& rec = LoadLinkedPlugin(GetPlugIn());
        ASSERT_EQ(rec.state, PluginState::kLoaded) << rec.error;
        SetTickCountSource([this] { return now_; });
    }
    void TearDown() override {
        SetTickCountSource(nullptr);
        HostFixture::TearDown();
    }
    ULONGLONG now_ = 5000;
};

TEST_F(ApplicationWithoutStatusArea, NoCountingPassNoBarAndTheTicksOnlyCount) {
    {
        InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
        ASSERT_TRUE(app);
        InterfacePtr<IStatusAndProgress> status(static_cast<IStatusAndProgress*>(
            app->QueryInterface(IStatusAndProgress::kIID)));
        ASSERT_FALSE(status) << "the application still has the status area";
    }
    IDataBase* db = NewDocument("Pages");
    DocumentBuilder layout(db);
    layout.AddLayer("Layer 1");
    layout.AddSpread(2);
    XDocument* document = new XDocument(db);
    {
        XItemWalkerProgressMonitor monitor(kWalkDocument, kFileMakerProKind, kUpdateDocumentFromData);
        EXPECT_FALSE(monitor.WantsCountingPass());
        // A whole walk with it: with a status area even a walk without links counts first and
        // shows a bar.
        UpdateTargets targets;
        targets.monitor = &monitor;
        EXPECT_EQ(UpdateDocumentLinks(document, true, -1, -1, nullptr, kUpdateDocumentFromData, 0, targets), 1);
        for (int32_t i = 0; i < 1000; ++i) {
            monitor.CountItem();
            now_ += 1;
        }
        monitor.ReportPage(1, document);
        EXPECT_EQ(monitor.GetCount(), 1000);
        EXPECT_FALSE(monitor.IsCancelled());
    }
    EXPECT_TRUE(ProgressBars().empty());
    EXPECT_TRUE(host().Status().Texts().empty());
    ReleaseDocumentRef(document);
}

}  // namespace
