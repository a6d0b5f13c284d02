// The autoflow pass: a one-page document whose master holds one frame of thread T and whose
// page shows T's story gets text for 200 pages by one command, then the page-add loop runs
// (pages, overrides, links, composition, notifications), against composing the same text over
// 200 already linked frames of the same size, built outside the timing. Reports pages added
// per second and the ratio of the pass to the composition alone (target: within 2x).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "host/compose/text_frames.h"
#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/plugin.h"
#include "host/core/subject.h"
#include "host/layout/document_layout.h"
#include "host/layout/item_geometry.h"
#include "host/layout/master_pages.h"
#include "host/testing/document_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_commands.h"
#include "textflow/plugin/autoflow_page_add.h"
#include "textflow/plugin/ombrex_ids.h"
#include "textflow/plugin/text_thread_utils.h"
#include "textflow/plugin/text_threads.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr int kPages = 200;
// A frame of 100 x 144 pt: 16 units a line at 12 pt, 10 lines; paragraphs of 80 units fill
// two frames exactly.
constexpr double kWidth = 96, kHeight = 144;
constexpr int kUnitsPerFrame = 160;

Host& TheHost() {
    static Host* host = [] {
        auto* h = new Host();
        if (h->Plugins().LoadLinked(GetPlugIn()).state != PluginState::kLoaded) std::abort();
        return h;
    }();
    return *host;
}

std::u16string Text() {
    std::u16string text(static_cast<std::size_t>(kPages * kUnitsPerFrame - 1), u'x');
    for (std::size_t i = 79; i < text.size(); i += 80) text[i] = u'\r';
    return text;
}

PMRect OnPage(IDataBase* db, UID page, double x, double y) {
    InterfacePtr<ITransform> m(db, page);
    const PMPoint o = m->GetInnerToParentMatrix().Transform(PMPoint(0, 0));
    return PMRect(o.x + x, o.y + y, o.x + x + kWidth, o.y + y + kHeight);
}

struct FlowDocument {
    DataBase* db = nullptr;
    UID story;
};

// Page 1 shows master A's frame of thread T as its override, holding the story.
FlowDocument MakeFlowDocument() {
    FlowDocument d;
    d.db = TheHost().GetSession().NewDocument(PMString("autoflow"));
    // The document is built, and the loop run, with the document's autoflow observer detached,
    // so that only the loop adds pages.
    InterfacePtr<IObserver> observer(d.db, d.db->GetRootUID(), kDocThreadObserverIID);
    if (observer) observer->AutoDetach();
    DocumentBuilder layout(d.db);
    layout.AddLayer("Layer 1");
    const UID spread = layout.AddSpread(1, 200, 200);
    const UID master = layout.AddMasterSpread("A", "Master", 1, 200, 200);
    const UID page = layout.Pages(spread)[0];
    layout.ApplyMaster(page, master);
    const UID masterFrame = TextBuilder(d.db).TextFrame(layout.SpreadLayer(master), OnPage(d.db, layout.Pages(master)[0], 20, 20));
    InterfacePtr<IDocument> document(d.db, d.db->GetRootUID());
    UIDRef thread;
    if (TextThreadUtils::NewTextThread(&thread, PMString("T"), document->GetDocWorkSpace(), false) != kSuccess) std::abort();
    if (TextThreadUtils::SetFrameListThread(UIDRef(d.db, TextBuilder(d.db).StoryOf(masterFrame)), thread.GetUID(), false) != kSuccess)
        std::abort();
    std::vector<UID> made;
    if (MasterCmds::Override(UIDList(UIDRef(d.db, masterFrame)), UIDRef(d.db, page), &made) != kSuccess) std::abort();
    d.story = TextBuilder(d.db).StoryOf(made[0]);
    if (TextThreadUtils::SetFrameListThread(UIDRef(d.db, d.story), thread.GetUID(), false) != kSuccess) std::abort();
    return d;
}

void Close(DataBase* db) { (void)TheHost().GetSession().CloseDocument(db); }

// The text by one command, then the loop until the story fits.
void AutoflowOurs(benchmark::State& state, int) {
    const std::u16string text = Text();
    int64_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FlowDocument d = MakeFlowDocument();
        state.ResumeTiming();
        InterfacePtr<ITextModelCmds> cmds(d.db, d.story);
        InterfacePtr<ICommand> insert(cmds->InsertCmd(0, std::make_shared<WideString>(text), 0));
        if (CmdUtils::ProcessCommand(insert) != kSuccess) {
            ErrorUtils::PMSetGlobalErrorCode(kSuccess);
            state.SkipWithError("insert");
            return;
        }
        (void)TextFrames::ComposedEnd(d.db, d.story);
        Autoflow::AutoFlowOversetStory(UIDRef(d.db, d.story), 1, nullptr);
        state.PauseTiming();
        InterfacePtr<IPageList> list(d.db, d.db->GetRootUID());
        InterfacePtr<ITextModel> model(d.db, d.story);
        if (list->GetPageCount() != kPages || TextFrames::ComposedEnd(d.db, d.story) != model->GetNthThreadLength(0))
            state.SkipWithError("the story does not fit 200 pages");
        pages += list->GetPageCount() - 1;
        Close(d.db);
        state.ResumeTiming();
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}

// The same text composed over 200 linked frames built beforehand.
void ComposeBase(benchmark::State& state, int) {
    const std::u16string text = Text();
    DataBase* db = TheHost().GetSession().NewDocument(PMString("frames"));
    DocumentBuilder layout(db);
    layout.AddLayer("Layer 1");
    const UID layer = layout.SpreadLayer(layout.AddSpread(1));
    std::vector<PMRect> boxes;
    for (int i = 0; i < kPages; ++i) boxes.emplace_back(i * (kWidth + 10), 0, i * (kWidth + 10) + kWidth, kHeight);
    TextBuilder b(db);
    const UID story = b.StoryOf(b.Thread(layer, boxes, text, 1, 12).front());
    InterfacePtr<ITextModel> model(db, story);
    InterfacePtr<ITextComposer> composer(db, story);
    for (auto _ : state) {
        model->DamageRange(0, model->GetNthThreadLength(0));
        composer->RecomposeThread();
    }
    if (TextFrames::ComposedEnd(db, story) != model->GetNthThreadLength(0)) state.SkipWithError("overset");
    Close(db);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterRatioRow("Autoflow", "ours", AutoflowOurs, kPages);
    RegisterRatioRow("Autoflow", "base", ComposeBase, kPages);
    if (!RunWithRatioTable(&argc, argv, "base")) return 1;
    delete &TheHost();
    return 0;
}
