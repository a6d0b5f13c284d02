// Overset reports: a composition through a story's last frame tells the document's subject
// when it finds the story overset, or found it so before; the document names the story
// meanwhile. In and out of commands, from queries, the composer interface and the idle pump;
// none for a story that fits before and after, none from a composition that stops short.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/testing/document_builder.h"
#include "host/testing/notification_recorder.h"
#include "tests/host/text/text_fixture.h"

namespace {

// At 12 pt a 100 x 100 frame holds 16 units a line and 6 lines: 96 units.
class OversetReportTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        layer_ = layout.SpreadLayer(layout.AddSpread(1));
        recorder_ = std::make_unique<NotificationRecorder>();
        ASSERT_TRUE(recorder_->Attach(UIDRef(db_, db_->GetRootUID()), kIID_ITEXTFRAMELIST));
        recorder_->OnHeard([this](const HeardChange& heard) {
            InterfacePtr<IOversetStoryData> data(db_, db_->GetRootUID());
            InterfacePtr<ITextFrameList> list(data ? data->QueryFrameList() : nullptr);
            const bool inCommand = Host::Current()->Commands().InProgress();
            if (heard.change == kStoryOversetMessage && data)
                reports_.push_back(Name(data->GetFrameListUID()) + (list ? "" : "?") + (inCommand ? " in" : " out"));
        });
    }
    void TearDown() override {
        recorder_.reset();
        TextFixture::TearDown();
    }
    UID Thread(double x, int frames, int units) {
        std::vector<PMRect> boxes;
        for (int i = 0; i < frames; ++i) boxes.emplace_back(x + 120 * i, 0, x + 120 * i + 100, 100);
        const std::vector<UID> made = B().Thread(layer_, boxes, std::u16string(static_cast<std::size_t>(units), u'a'));
        frames_ = made;
        const UID story = B().StoryOf(made.front());
        names_.emplace_back(story, std::string(1, static_cast<char>('A' + names_.size())));
        return story;
    }
    std::string Name(UID story) const {
        for (const auto& [uid, name] : names_)
            if (uid == story) return name;
        return story == kInvalidUID ? "none" : "?";
    }
    // The reports since the last call, joined by blanks; what the document names afterwards.
    std::string Reports() {
        std::string out;
        for (const std::string& r : reports_) out += (out.empty() ? "" : ", ") + r;
        reports_.clear();
        InterfacePtr<IOversetStoryData> data(db_, db_->GetRootUID());
        EXPECT_EQ(data->GetFrameListUID(), kInvalidUID);
        return out;
    }
    ErrorCode Insert(UID story, TextIndex at, int units) {
        InterfacePtr<ITextModelCmds> cmds = Get<ITextModelCmds>(story);
        InterfacePtr<ICommand> cmd(cmds->InsertCmd(at, std::make_shared<WideString>(std::u16string(static_cast<std::size_t>(units), u'b')), 0));
        return ProcessCommand(cmd);
    }
    ErrorCode Delete(UID story, TextIndex at, int units) {
        InterfacePtr<ITextModelCmds> cmds = Get<ITextModelCmds>(story);
        InterfacePtr<ICommand> cmd(cmds->DeleteCmd(at, units, 0));
        return ProcessCommand(cmd);
    }
    ErrorCode Recompose(const std::vector<UID>& items) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeCmdBoss));
        UIDList list(db_);
        for (UID uid : items) list.push_back(uid);
        cmd->SetItemList(list);
        return ProcessCommand(cmd);
    }
    int32_t Pump() {
        InterfacePtr<IIdlePump> pump(GetExecutionContextSession(), IIdlePump::kIID);
        return pump ? pump->RunIdle(0, nullptr) : -1;
    }
    TextBuilder B() { return TextBuilder(db_); }

    UID layer_;
    std::vector<UID> frames_;
    std::vector<std::pair<UID, std::string>> names_;
    std::vector<std::string> reports_;
    std::unique_ptr<NotificationRecorder> recorder_;
};

TEST_F(OversetReportTest, ReportsComeBothWaysAndAgainWhileOverset) {
    const UID a = Thread(0, 1, 90);
    const UID b = Thread(300, 1, 10);
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* reports;
    };
    const std::vector<Step> steps = {
        {"fitting stories compose without a report", [&] { TextFrames::ComposedEnd(db_, a); TextFrames::ComposedEnd(db_, b); }, ""},
        {"an edit that still fits", [&] { ASSERT_EQ(Insert(a, 0, 3), kSuccess); TextFrames::ComposedEnd(db_, a); }, ""},
        {"an edit leaves A overset: the query reports it", [&] { ASSERT_EQ(Insert(a, 0, 10), kSuccess); TextFrames::ComposedEnd(db_, a); }, "A out"},
        {"a query of a composed story composes nothing", [&] { TextFrames::ComposedEnd(db_, a); }, ""},
        {"A stays overset: reported again", [&] { ASSERT_EQ(Insert(a, 0, 1), kSuccess); TextFrames::ComposedEnd(db_, a); }, "A out"},
        {"A fits again: reported once more", [&] { ASSERT_EQ(Delete(a, 0, 20), kSuccess); TextFrames::ComposedEnd(db_, a); }, "A out"},
        {"and then no more", [&] { ASSERT_EQ(Insert(a, 0, 1), kSuccess); TextFrames::ComposedEnd(db_, a); }, ""},
        {"composed by a command", [&] { ASSERT_EQ(Insert(b, 0, 100), kSuccess); ASSERT_EQ(Recompose({b, a}), kSuccess); }, "B in"},
        {"by the composer interface", [&] { ASSERT_EQ(Insert(b, 0, 1), kSuccess); Get<ITextComposer>(b)->RecomposeThread(); }, "B out"},
        {"by the idle pump, one story a call", [&] { ASSERT_EQ(Insert(b, 0, 1), kSuccess); ASSERT_EQ(Insert(a, 0, 30), kSuccess); EXPECT_EQ(Pump(), -3); EXPECT_EQ(Pump(), 0); }, "A out, B out"},
        {"undo composes again", [&] { ASSERT_EQ(Undo(db_), kSuccess); TextFrames::ComposedEnd(db_, a); TextFrames::ComposedEnd(db_, b); }, "A out"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(Reports(), step.reports);
    }
}

// Composing up to an index or a frame stops short of the last frame: no report, and the rest
// stays damaged until a composition through the last frame reports.
TEST_F(OversetReportTest, NoneFromACompositionThatStopsShort) {
    const UID story = Thread(0, 3, 400);
    const std::vector<UID> frames = frames_;
    InterfacePtr<ITextFrameList> list = Get<ITextFrameList>(story);
    Get<ITextComposer>(story)->RecomposeThrough(10);
    EXPECT_EQ(Reports(), "");
    EXPECT_GE(list->GetFirstDamagedParcel(), 0);
    InterfacePtr<ITextFrameColumn> second = Get<ITextFrameColumn>(B().ColumnItem(frames[1]));
    second->Recompose();
    EXPECT_EQ(Reports(), "");
    EXPECT_GE(list->GetFirstDamagedParcel(), 1);
    // A query composes the rest.
    EXPECT_EQ(TextFrames::ComposedEnd(db_, story), 288);
    EXPECT_EQ(Reports(), "A out");
    EXPECT_EQ(list->GetFirstDamagedParcel(), -1);
    // Composing through the last frame reports; an index in the last frame reaches it.
    ASSERT_EQ(Insert(story, 0, 1), kSuccess);
    Get<ITextComposer>(story)->RecomposeThrough(250);
    EXPECT_EQ(Reports(), "A out");
    ASSERT_EQ(Insert(story, 0, 1), kSuccess);
    Get<ITextFrameColumn>(B().ColumnItem(frames[2]))->Recompose();
    EXPECT_EQ(Reports(), "A out");
    // A story without frames is never reported.
    TextFrames::ComposedEnd(db_, B().Story(u"no frames"));
    EXPECT_EQ(Reports(), "");
}

}  // namespace
