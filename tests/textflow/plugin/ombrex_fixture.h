// OmbrexFixture: a host with the text-flow plug-in's code linked into the test and loaded, and
// a document of one layer, a spread of two pages and a master spread of one page, with helpers
// that make text frames and threads and read a story's thread data.
#pragma once

#include <gtest/gtest.h>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/plugin.h"
#include "host/layout/item_geometry.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"
#include "host/testing/text_builder.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"

extern "C" IPlugIn* GetPlugIn();

class OmbrexFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (HasFatalFailure()) return;
        LoadOmbrex();
        db_ = NewDocument();
        BuildLayout();
    }
    void LoadOmbrex() {
        const PluginRecord& rec = LoadLinkedPlugin(GetPlugIn());
        ASSERT_EQ(rec.state, PluginState::kLoaded) << rec.error;
    }
    void BuildLayout() {
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        spread_ = layout.AddSpread(2);
        master_ = layout.AddMasterSpread("A", "Master", 1);
        pages_ = layout.Pages(spread_);
        masterPage_ = layout.Pages(master_)[0];
        layer_ = layout.SpreadLayer(spread_);
        masterLayer_ = layout.SpreadLayer(master_);
    }

    // A rectangle at (x, y) on a page, in its spread's coordinates.
    PMRect OnPage(UID page, double x, double y, double w = 100, double h = 100) const {
        InterfacePtr<ITransform> m(db_, page);
        const PMPoint o = m ? m->GetInnerToParentMatrix().Transform(PMPoint(0, 0)) : PMPoint();
        return PMRect(o.x + x, o.y + y, o.x + x + w, o.y + y + h);
    }
    // A text frame of a new story (or a further frame of story) on a page; the frame's UID.
    UID Frame(UID page, double x, UID story = kInvalidUID) {
        const UID layer = page == masterPage_ ? masterLayer_ : layer_;
        return TextBuilder(db_).TextFrame(layer, OnPage(page, x, 72), story);
    }
    UID StoryOf(UID frame) const { return TextBuilder(db_).StoryOf(frame); }
    UIDRef Ref(UID uid) const { return UIDRef(db_, uid); }

    InterfacePtr<ITextThreadList> Threads() const { return InterfacePtr<ITextThreadList>(QueryThreadList(db_)); }
    InterfacePtr<ITextThreadManager> Manager() const {
        return InterfacePtr<ITextThreadManager>(QueryThreadManager(db_));
    }
    UIDRef Workspace() const {
        InterfacePtr<IDocument> document(db_, db_->GetRootUID());
        return document->GetDocWorkSpace();
    }
    UID NewThread(const char* name, bool makeDefault = false) {
        UIDRef made;
        EXPECT_EQ(TextThreadUtils::NewTextThread(&made, PMString(name), Workspace(), makeDefault), kSuccess);
        return made.GetUID();
    }
    std::string NameOf(UID thread) const {
        InterfacePtr<ITextThreadData> data(db_, thread);
        return data ? data->GetName().GetUTF8String() : "(none)";
    }
    // The thread UID stored on a story, whatever it names.
    UID StoredThread(UID story) const {
        InterfacePtr<IUIDData> data(db_, story, kThreadUIDIID);
        return data ? data->GetUID() : UID(0xFFFFFFFF);
    }
    bool Orphan(UID story) const { return OrphanFlagOf(db_, story); }
    InterfacePtr<ITextModel> Model(UID story) const { return InterfacePtr<ITextModel>(db_, story); }

    IDataBase* db_ = nullptr;
    UID spread_, master_, masterPage_, layer_, masterLayer_;
    std::vector<UID> pages_;
};
