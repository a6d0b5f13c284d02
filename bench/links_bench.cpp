// The link model: finding every tagged run of a 100,000-unit story holding 1,000 tagged runs and
// 1,000 runs of the link-tag attribute without a tag (FindTaggedRun from each run's end), against
// a loop over the host's runs of the attribute class alone (as text_model_bench walks runs);
// and resolving the key of every cell of a 1,000 x 5 table keyed 'u' (up the column to a linked
// header row), against a loop that reads through the table model the tags of the cells each
// search visits. Ends with the ratio of each row to its base.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "datalink/engine/links/key_resolution.h"
#include "datalink/engine/links/x_document.h"
#include "datalink/engine/links/x_page_item.h"
#include "datalink/engine/links/x_story.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "framework/story/strands.h"
#include "host/core/host.h"
#include "host/core/plugin_manager.h"
#include "host/core/session.h"
#include "host/tables/tables.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"
#include "host/text/text_model.h"

extern "C" IPlugIn* GetPlugIn();

namespace {

constexpr int kStoryUnits = 100000;
constexpr int kTaggedRuns = 1000;
constexpr int kRows = 1000;
constexpr int kColumns = 5;

plom_multitag Tag(std::u16string_view key, int16_t source) {
    plom_multitag tag;
    ClearTag(tag);
    std::u16string_view(u"Catalog").copy(tag.ddName, kTagNameUnits - 1);
    std::u16string_view(u"Field").copy(tag.fieldName, kTagFieldUnits - 1);
    key.copy(tag.key, kTagNameUnits - 1);
    tag.keySource = source;
    return tag;
}

struct World {
    World() {
        host->Plugins().LoadLinked(GetPlugIn());
        db = host->GetSession().NewDocument(PMString("bench"));
        document = new XDocument(db);
        // The story: every 50 units a run of 5, tagged and untagged in turn.
        story = TextBuilder(db).Story(std::u16string(kStoryUnits - 1, u'x'));
        ZuRefPtr<XStory> s(new XStory(document, story, nullptr));
        for (int i = 0; i < 2 * kTaggedRuns; ++i) {
            int32_t start = i * 50, end = start + 5;
            if (i % 2 == 0) {
                const plom_multitag tag = Tag(u"K", kKeySourceTag);
                (void)s->SetRangeTag(start, end, &tag);
            } else {
                auto* empty = static_cast<IPMUnknown*>(::CreateObject(kLinkTagTextAttrBoss, ITagData::kIID));
                (void)ApplyAttributeListToText(s->GetTextModel(), kCharAttrStrandBoss, start, 5, empty);
            }
        }
        // The table: the header row linked, every other cell keyed up its column.
        const UID tableStory = TextBuilder(db).Story(u"");
        TableBuilder tables(db);
        model = tables.Table(tableStory, 0, kRows, kColumns);
        for (int32_t col = 0; col < kColumns; ++col) {
            const plom_multitag header = Tag(u"H", kKeySourceTag);
            (void)XPageItem(ZuPageItem(document, model, tables.Id(model, {0, col}))).SetTag(&header);
            for (int32_t row = 1; row < kRows; ++row) cells.push_back(tables.Id(model, {row, col}));
        }
        const plom_multitag up = Tag(u"", kKeySourceUp);
        for (GridID cell : cells) (void)XPageItem(ZuPageItem(document, model, cell)).SetTag(&up);
    }
    Host* host = new Host();
    IDataBase* db = nullptr;
    XDocument* document = nullptr;
    UID story;
    UID model;
    std::vector<GridID> cells;
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

void FindRunsOurs(benchmark::State& state, int) {
    World& w = TheWorld();
    ZuRefPtr<XStory> story(new XStory(w.document, w.story, nullptr));
    const int32_t length = story->GetTextLength();
    int64_t found = 0;
    for (auto _ : state) {
        int32_t at = 0, from = 0, to = 0;
        plom_multitag tag;
        while (story->FindTaggedRun(&tag, at, length, &from, &to)) {
            ++found;
            at = to;
        }
        benchmark::DoNotOptimize(found);
    }
}

void FindRunsBase(benchmark::State& state, int) {
    World& w = TheWorld();
    InterfacePtr<ITextModel> model(w.db, w.story);
    const int32_t length = model->TotalLength() - 1;
    int64_t found = 0;
    for (auto _ : state) {
        int32_t at = 0, start = 0, runLength = 0;
        while (at < length) {
            InterfacePtr<ITagData> data(static_cast<ITagData*>(
                FindAttributeRun(model.get(), kLinkTagTextAttrBoss, ITagData::kIID, at, length, &start, &runLength)));
            if (!data) break;
            found += data->IsSet() ? 1 : 0;
            at = start + runLength;
        }
        benchmark::DoNotOptimize(found);
    }
}

void ResolveOurs(benchmark::State& state, int) {
    World& w = TheWorld();
    int64_t keys = 0;
    for (auto _ : state) {
        for (GridID cell : w.cells) {
            plom_multitag tag = Tag(u"", kKeySourceUp);
            keys += ResolveLinkKey(tag, XPageItem(ZuPageItem(w.document, w.model, cell)), false, false, 0, 0, nullptr);
        }
        benchmark::DoNotOptimize(keys);
    }
}

void ResolveBase(benchmark::State& state, int) {
    World& w = TheWorld();
    InterfacePtr<ITableModel> model(w.db, w.model);
    InterfacePtr<ICellAttributes> attributes(model, ICellAttributes::kIID);
    int64_t keys = 0;
    for (auto _ : state) {
        for (GridID cell : w.cells) {
            const GridAddress at = model->GetGridAddress(cell);
            for (int32_t row = at.row - 1; row >= 0; --row) {
                InterfacePtr<ITagData> data(static_cast<ITagData*>(
                    attributes->QueryCellAttribute(kLinkTagCellAttrBoss, GridAddress{row, at.col}, ITagData::kIID)));
                plom_multitag tag;
                if (data && data->Get(&tag) && tag.keySource == kKeySourceTag) {
                    ++keys;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(keys);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterRatioRow("FindTaggedRun", "ours", FindRunsOurs, kStoryUnits);
    RegisterRatioRow("FindTaggedRun", "base", FindRunsBase, kStoryUnits);
    RegisterRatioRow("ResolveUp", "ours", ResolveOurs, kRows * kColumns);
    RegisterRatioRow("ResolveUp", "base", ResolveBase, kRows * kColumns);
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
