// The tag selection visitors over 100 pages with 10,000 tagged frames, a story of 1,000 link
// runs and a table of 1,000 cells (one in two tagged): gathering every tag against a plain walk
// that reads the same ITagData, runs and cell attributes into a TagSummary; force-applying a tag
// and clearing the frames against processing the same commands directly. Ends with the ratio
// of each row to its base.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "datalink/plugin/tag_selection_visitors.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/story/strands.h"
#include "host/core/cmd_utils.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/tables/tables.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr int kPages = 100;
constexpr int kFrames = 10000;
constexpr int kRuns = 1000;
constexpr int kRows = 100, kCols = 10;

plom_multitag MakeTag(const char16_t* key) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"cat.txt").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Name").copy(tag.fieldName, kTagFieldUnits - 1);
    std::u16string_view(key).copy(tag.key, kTagNameUnits - 1);
    return tag;
}

// Passes of the apply rows, counted across rows and repetitions, so that each pass changes
// every frame.
int passes = 0;

// A new tag (nothing merged) that differs from the one before it.
TagSummary NewSummary(int pass) {
    TagSummary summary;
    summary.Start(MakeTag(pass % 2 != 0 ? u"B2" : u"C3"));
    summary.count = 0;
    return summary;
}

struct World {
    World() {
        host->Plugins().LoadLinked(GetPlugIn());
        host->Start();
        db = host->GetSession().NewDocument(PMString("bench"));
        DocumentBuilder layout(db);
        layout.AddLayer("Layer 1");
        std::vector<UID> layers;
        for (int p = 0; p < kPages; ++p) layers.push_back(layout.SpreadLayer(layout.AddSpread(1)));
        const plom_multitag tag = MakeTag(u"A1");
        frames = UIDList(db);
        for (int i = 0; i < kFrames; ++i) {
            const double x = (i % 10) * 50, y = ((i / 10) % 10) * 50;
            const UID frame = layout.AddFrame(layers[static_cast<std::size_t>(i / (kFrames / kPages))],
                                              PMRect(x, y, x + 40, y + 40), DocumentBuilder::FrameKind::kGraphic);
            InterfacePtr<ITagData> data(UIDRef(db, frame), ITagData::kIID);
            data->Set(&tag);
            frames.push_back(frame);
        }
        // A story of kRuns linked words, and a table after it with every other cell tagged.
        TextBuilder text(db);
        std::u16string words;
        for (int i = 0; i < kRuns; ++i) words += u"word ";
        story = text.Story(words);
        text.TextFrame(layers[0], PMRect(0, 500, 500, 700), story);
        model = InterfacePtr<ITextModel>(UIDRef(db, story), ITextModel::kIID);
        for (int i = 0; i < kRuns; ++i)
            (void)TagSelectionHelpers::ApplyLinkAttribute(model.get(), i * 5, 4, MakeTag(u"R"));
        table = TableBuilder(db).Table(story, static_cast<TextIndex>(words.size()), kRows, kCols);
        tableModel = InterfacePtr<ITableModel>(UIDRef(db, table), ITableModel::kIID);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; c += 2) {
                const plom_multitag cellTag = MakeTag(u"C");
                (void)TagSelectionHelpers::ApplyCellLinkAttribute(tableModel.get(), GridArea{r, c, r + 1, c + 1},
                                                                  &cellTag);
            }
        textLength = static_cast<int32_t>(words.size());
    }
    Host* host = new Host();
    IDataBase* db = nullptr;
    UIDList frames;
    UID story, table;
    InterfacePtr<ITextModel> model;
    InterfacePtr<ITableModel> tableModel;
    int32_t textLength = 0;
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

void GatherOurs(benchmark::State& state, int) {
    World& w = TheWorld();
    for (auto _ : state) {
        GatherTagsSelectionVisitor gather(nullptr);
        (void)gather.VisitItems(w.frames);
        (void)gather.VisitText(w.model.get(), 0, w.textLength);
        (void)gather.VisitCellArea(w.tableModel.get(), w.tableModel->GetTotalArea());
        benchmark::DoNotOptimize(gather.Summary().count);
    }
}

// The same reads without the visitor: each frame's tag, each run's attribute, each cell's
// attribute (and, for an untagged cell, its text's runs), merged into one summary.
void GatherBase(benchmark::State& state, int) {
    World& w = TheWorld();
    for (auto _ : state) {
        TagSummary summary;
        ClearTag(summary.tag);
        summary.differs = summary.count = 0;
        plom_multitag tag;
        for (std::size_t i = 0; i < w.frames.size(); ++i) {
            InterfacePtr<ITagData> data(w.frames.GetRef(i), ITagData::kIID);
            if (data && data->Get(&tag)) summary.Add(tag);
        }
        auto runs = [&](int32_t from, int32_t end) {
            for (int32_t at = from; at < end;) {
                int32_t s = 0, n = 0;
                InterfacePtr<ITagData> data(static_cast<ITagData*>(
                    FindAttributeRun(w.model.get(), kLinkTagTextAttrBoss, ITagData::kIID, at, end, &s, &n)));
                if (!data || s + n <= at) break;
                if (data->Get(&tag)) summary.Add(tag);
                at = s + n;
            }
        };
        runs(0, w.textLength);
        InterfacePtr<ICellAttributes> attributes(w.tableModel, ICellAttributes::kIID);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                InterfacePtr<ITagData> data(static_cast<ITagData*>(
                    attributes->QueryCellAttribute(kLinkTagCellAttrBoss, GridAddress{r, c}, ITagData::kIID)));
                if (data && data->Get(&tag)) {
                    summary.Add(tag);
                    continue;
                }
                TextIndex start = 0;
                int32_t length = 0;
                if (Tables::CellThread(w.db, w.table, GridAddress{r, c}, &start, &length)) runs(start, start + length - 1);
            }
        benchmark::DoNotOptimize(summary.count);
    }
}

// Alternates two tags so that every pass changes every frame.
void ApplyOurs(benchmark::State& state, int) {
    World& w = TheWorld();
    for (auto _ : state) {
        ApplyTagSelectionVisitor apply(NewSummary(++passes), true, false);
        benchmark::DoNotOptimize(apply.VisitItems(w.frames).Get());
    }
}

void ApplyBase(benchmark::State& state, int) {
    World& w = TheWorld();
    for (auto _ : state) {
        const plom_multitag tag = NewSummary(++passes).tag;
        for (std::size_t i = 0; i < w.frames.size(); ++i) {
            InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
            InterfacePtr<ITagData> data(cmd, ITagData::kIID);
            data->Set(&tag);
            cmd->SetItemList(UIDList(w.frames.GetRef(i)));
            (void)CmdUtils::ProcessCommand(cmd.get());
        }
    }
}

// Each pass clears the tagged frames; the tags are put back outside the timing.
void Retag(World& w) {
    const plom_multitag tag = MakeTag(u"A1");
    for (std::size_t i = 0; i < w.frames.size(); ++i) {
        InterfacePtr<ITagData> data(w.frames.GetRef(i), ITagData::kIID);
        data->Set(&tag);
    }
}

void ClearOurs(benchmark::State& state, int) {
    World& w = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        Retag(w);
        state.ResumeTiming();
        ClearTagsSelectionVisitor clear;
        benchmark::DoNotOptimize(clear.VisitItems(w.frames).Get());
    }
}

// The one SetItemTagCmd the clear makes, after reading which frames carry a tag.
void ClearBase(benchmark::State& state, int) {
    World& w = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        Retag(w);
        state.ResumeTiming();
        UIDList tagged(w.db);
        for (std::size_t i = 0; i < w.frames.size(); ++i) {
            InterfacePtr<ITagData> data(w.frames.GetRef(i), ITagData::kIID);
            if (data && data->IsSet()) tagged.push_back(w.frames[i]);
        }
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
        InterfacePtr<ITagData> data(cmd, ITagData::kIID);
        data->Set(nullptr);
        cmd->SetItemList(tagged);
        benchmark::DoNotOptimize(CmdUtils::ProcessCommand(cmd.get()).Get());
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterRatioRow("Gather", "ours", GatherOurs, kFrames);
    RegisterRatioRow("Gather", "base", GatherBase, kFrames);
    RegisterRatioRow("ForceApply", "ours", ApplyOurs, kFrames);
    RegisterRatioRow("ForceApply", "base", ApplyBase, kFrames);
    RegisterRatioRow("Clear", "ours", ClearOurs, kFrames);
    RegisterRatioRow("Clear", "base", ClearBase, kFrames);
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
