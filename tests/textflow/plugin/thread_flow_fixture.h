// ThreadFlowFixture: a host with the text-flow plug-in linked in and a small document for the
// master-frame and autoflow tests: master A (one page, or two with facing pages) holding a frame
// of thread "Body", and page 1 showing its override, which holds the flowing story.
//
// Pages are 200 x 200 points; a thread frame is 60 x 30 (10 units of 12 pt on each of two
// lines: 20 units a frame), unless a test makes it taller.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/plugin.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/layout/document_layout.h"
#include "host/layout/item_geometry.h"
#include "host/layout/master_pages.h"
#include "host/layout/page_setup.h"
#include "host/testing/document_builder.h"
#include "host/testing/host_fixture.h"
#include "host/testing/text_builder.h"
#include "host/text/text_commands.h"
#include "textflow/plugin/autoflow_prefs.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"

extern "C" IPlugIn* GetPlugIn();

class ThreadFlowFixture : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (HasFatalFailure()) return;
        const PluginRecord& rec = LoadLinkedPlugin(GetPlugIn());
        ASSERT_EQ(rec.state, PluginState::kLoaded) << rec.error;
        db_ = Fresh("Untitled");
    }

    // A new document whose autoflow observer is detached, so the operations under test run
    // alone; a scenario through the host's commands attaches it again (Attach).
    IDataBase* Fresh(const char* name) {
        IDataBase* db = NewDocument(name);
        InterfacePtr<IObserver> observer(db, db->GetRootUID(), kDocThreadObserverIID);
        if (observer) observer->AutoDetach();
        return db;
    }
    void Attach() {
        InterfacePtr<IObserver> observer(db_, db_->GetRootUID(), kDocThreadObserverIID);
        ASSERT_TRUE(observer);
        observer->AutoAttach();
    }

    // The document: pagesPerSpread 1 (single pages) or 2 (facing pages, master A of two
    // pages with a thread frame on each); spreads of one page each; page 1 shows A and the
    // override of A's frame for its side, the story of thread "Body". A page frame of another
    // height than the master frames' is a frame of its own instead.
    void Build(int32_t pages = 1, int32_t pagesPerSpread = 1, double frameHeight = 30, double pageFrameHeight = 0) {
        DocumentBuilder layout(db_);
        layout.AddLayer("Layer 1");
        if (pagesPerSpread > 1) {
            InterfacePtr<IPagesPerSpread> perSpread(Workspace(), IPagesPerSpread::kIID);
            perSpread->SetPagesPerSpread(pagesPerSpread);
        }
        for (int32_t i = 0; i < pages; ++i) spreads_.push_back(layout.AddSpread(1, 200, 200));
        master_ = layout.AddMasterSpread("A", "Master", pagesPerSpread, 200, 200);
        masterPages_ = layout.Pages(master_);
        thread_ = NewThread("Body");
        for (UID masterPage : masterPages_) {
            const UID frame = TextBuilder(db_).TextFrame(layout.SpreadLayer(master_), OnPage(masterPage, 20, 20, 60, frameHeight));
            ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(StoryOf(frame)), thread_, false), kSuccess);
            masterFrames_.push_back(frame);
        }
        for (UID spread : spreads_)
            for (UID page : layout.Pages(spread)) {
                layout.ApplyMaster(page, master_);
                pages_.push_back(page);
            }
        if (pageFrameHeight > 0 && pageFrameHeight != frameHeight) {
            pageFrame_ = TextBuilder(db_).TextFrame(layout.SpreadLayer(spreads_[0]), OnPage(pages_[0], 20, 20, 60, pageFrameHeight));
        } else {
            InterfacePtr<IAppliedMaster> applied(db_, pages_[0]);
            const auto side = static_cast<std::size_t>(std::max(0, applied->GetMasterPageIndex(0)));
            std::vector<UID> made;
            ASSERT_EQ(MasterCmds::Override(UIDList(Ref(masterFrames_.at(side))), Ref(pages_[0]), &made), kSuccess);
            pageFrame_ = made.at(0);
        }
        story_ = StoryOf(pageFrame_);
        // As a frame joining a thread does, the story's orphan flag is cleared (and stored).
        ASSERT_EQ(TextThreadUtils::SetFrameListThread(Ref(story_), thread_, true), kSuccess);
    }

    // A rectangle at (x, y) on a page, in its spread's coordinates.
    PMRect OnPage(UID page, double x, double y, double w, double h) const {
        InterfacePtr<ITransform> m(db_, page);
        const PMPoint o = m ? m->GetInnerToParentMatrix().Transform(PMPoint(0, 0)) : PMPoint();
        return PMRect(o.x + x, o.y + y, o.x + x + w, o.y + y + h);
    }
    UIDRef Ref(UID uid) const { return UIDRef(db_, uid); }
    UID StoryOf(UID frame) const { return TextBuilder(db_).StoryOf(frame); }
    UIDRef Workspace() const {
        InterfacePtr<IDocument> document(db_, db_->GetRootUID());
        return document->GetDocWorkSpace();
    }
    InterfacePtr<ITextThreadManager> Manager() const {
        return InterfacePtr<ITextThreadManager>(QueryThreadManager(db_));
    }
    UID NewThread(const char* name, bool makeDefault = false) {
        UIDRef made;
        EXPECT_EQ(TextThreadUtils::NewTextThread(&made, PMString(name), Workspace(), makeDefault), kSuccess);
        return made.GetUID();
    }
    void SetMode(int16_t mode) {
        InterfacePtr<IAutoFlowPrefsData> prefs(Workspace(), IAutoFlowPrefsData::kIID);
        prefs->SetAutoFlowMode(mode);
    }

    ErrorCode Insert(UID story, TextIndex at, std::u16string_view text) {
        InterfacePtr<ITextModelCmds> cmds(db_, story);
        InterfacePtr<ICommand> cmd(cmds->InsertCmd(at, std::make_shared<WideString>(text), 0));
        return ProcessCommand(cmd.get());
    }
    // The paragraph holding the index starts on a later page (3: the next; 4: the next odd).
    ErrorCode StartOnNextPage(UID story, TextIndex paragraph, int32_t start = 3) {
        InterfacePtr<ITextModelCmds> cmds(db_, story);
        auto list = std::make_shared<AttributeBossList>(Attrs({EnumAttr(kTextAttrStartPositionBoss, start)}));
        InterfacePtr<ICommand> cmd(cmds->ApplyAttributesCmd(paragraph, 1, list, kParaAttrStrandBoss));
        return ProcessCommand(cmd.get());
    }
    // n units of one letter.
    static std::u16string Units(int32_t n, char16_t c = u'x') { return std::u16string(static_cast<std::size_t>(n), c); }

    int32_t PageCount() const {
        InterfacePtr<IPageList> pages(db_, db_->GetRootUID());
        return pages->GetPageCount();
    }
    UID PageAt(int32_t index) const {
        InterfacePtr<IPageList> pages(db_, db_->GetRootUID());
        return pages->GetNthPageUID(index);
    }
    int32_t FrameCount(UID story) const {
        InterfacePtr<ITextFrameList> list(db_, story);
        return list ? list->GetFrameCount() : 0;
    }
    bool Fits(UID story) const {
        InterfacePtr<ITextModel> model(db_, story);
        return TextFrames::ComposedEnd(db_, story) >= model->GetNthThreadLength(0);
    }
    // The story's text, its final return included.
    std::u16string TextOf(UID story) const {
        InterfacePtr<ITextModel> model(db_, story);
        if (!model) return u"";
        InterfacePtr<ITextStrand> strand(static_cast<ITextStrand*>(model->QueryStrand(kTextStrandBoss, ITextStrand::kIID)));
        return strand ? strand->ReadText(0, strand->GetLength()) : u"";
    }
    // The page that the story's n-th frame lies on.
    UID PageOfFrame(UID story, int32_t n) const {
        InterfacePtr<ITextFrameList> list(db_, story);
        InterfacePtr<ITextFrameUtils> utils(UtilsBoss::QueryUtils<ITextFrameUtils>());
        return utils->GetPageOfTextFrame(UIDRef(db_, list->GetNthFrameUID(n)));
    }
    // The master page a page shows and whether its override list names the master frame.
    UID MasterSpreadOf(UID page) const {
        InterfacePtr<IAppliedMaster> applied(db_, page);
        return applied ? applied->GetMasterSpreadUID() : kInvalidUID;
    }
    bool Overrides(UID page, UID masterItem) const {
        InterfacePtr<IMasterOverrideList> list(db_, page);
        return list && list->FindOverride(masterItem, 0) >= 0;
    }

    IDataBase* db_ = nullptr;
    std::vector<UID> spreads_, pages_, masterPages_, masterFrames_;
    UID master_, thread_, pageFrame_, story_;
};
