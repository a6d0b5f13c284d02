// Walks over the cells of a 2,000 x 20 table (every seventh cell merged with its right
// neighbour, the table split into four table frames in the four columns of a text frame):
// forward and reverse walks of the whole table, 1,000 walks from random cells along rows and
// columns, and the walks bound to each frame. Each row's base is a plain loop over the grid that
// asks the table model for the anchor and GridID of as many addresses as the walk returned
// cells, so the two times compare per cell returned. Ends with the ratio of each row to its
// base.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "framework/base/zu_ref_counted_object.h"
#include "framework/document/zu_document.h"
#include "framework/document/zu_table_model.h"
#include "host/compose/text_frames.h"
#include "host/core/host.h"
#include "host/testing/document_builder.h"
#include "host/testing/table_builder.h"
#include "host/testing/text_builder.h"

namespace {

constexpr int32_t kRows = 2000, kCols = 20, kFrames = 4, kRandomWalks = 1000;

Host& TheHost() {
    static Host* host = new Host();
    return *host;
}

struct Table {
    DataBase* db = nullptr;
    ZuDocument* doc = nullptr;
    UID model;
    std::vector<UID> frames;
};

const Table& TheTable() {
    static Table t;
    if (t.db != nullptr) return t;
    t.db = TheHost().GetSession().NewDocument(PMString("bench"));
    DocumentBuilder layout(t.db);
    layout.AddLayer("Layer 1");
    const UID layer = layout.SpreadLayer(layout.AddSpread(1));
    TextBuilder text(t.db);
    const UID story = text.Story(u"table");
    text.TextFrame(layer, PMRect(0, 0, 4 * 100 + 3 * 12, 400), story, kFrames, 12);
    TableBuilder tables(t.db);
    t.model = tables.Table(story, 0, kRows, kCols);
    for (int32_t i = 0; i < kRows * kCols; i += 7)
        if (i % kCols + 1 < kCols && tables.Merge(t.model, GridArea{i / kCols, i % kCols, i / kCols + 1, i % kCols + 2}) != kSuccess)
            std::abort();
    for (int32_t f = 1; f < kFrames; ++f)
        if (tables.StartsNextColumn(t.model, f * kRows / kFrames) != kSuccess) std::abort();
    for (int32_t f = 0; f < kFrames; ++f) t.frames.push_back(tables.Frame(t.model, f));
    t.doc = CreateZuDocument(t.db);
    InterfacePtr<ITableFrame> last(t.db, t.frames.back());
    if (!last || last->ShowsRows() == 0) std::abort();
    return t;
}

int64_t Count(K2TableCellBaseIterator* it) {
    int64_t n = 0;
    for (ZuPageItem* item = it->First(); item != nullptr; item = it->Next()) {
        benchmark::DoNotOptimize(item->GetGridID());
        ++n;
    }
    return n;
}

// The cells each walk of a row returns, counted once (the base loops over as many addresses).
struct Walks {
    int64_t forward = 0, reverse = 0, random = 0, frames = 0;
};

std::vector<std::tuple<GridAddress, bool, bool>> RandomStarts() {
    std::mt19937 rng(19);
    std::vector<std::tuple<GridAddress, bool, bool>> starts;
    for (int i = 0; i < kRandomWalks; ++i)
        starts.emplace_back(GridAddress{static_cast<int32_t>(rng() % kRows), static_cast<int32_t>(rng() % kCols)},
                            rng() % 2 == 0, rng() % 2 == 0);
    return starts;
}

int64_t RandomWalks(const Table& t) {
    ZuTableModel table(t.doc, t.model);
    int64_t n = 0;
    for (const auto& [at, alongRow, forward] : RandomStarts()) {
        auto it = table.CreateCellIteratorFrom(at, alongRow, forward);
        n += Count(it.get());
    }
    return n;
}

int64_t FrameWalks(const Table& t) {
    int64_t n = 0;
    for (UID frame : t.frames) {
        auto it = ZuInlineItem(t.doc, frame).CreateTableFrameCellIterator();
        n += Count(it.get());
    }
    return n;
}

const Walks& TheWalks() {
    static Walks w;
    if (w.forward != 0) return w;
    const Table& t = TheTable();
    ZuTableModel table(t.doc, t.model);
    w.forward = Count(table.CreateCellIterator(nullptr, true).get());
    w.reverse = Count(table.CreateCellIterator(nullptr, false).get());
    w.random = RandomWalks(t);
    w.frames = FrameWalks(t);
    return w;
}

void Ours(benchmark::State& state, int row) {
    const Table& t = TheTable();
    const Walks& w = TheWalks();
    ZuTableModel table(t.doc, t.model);
    int64_t cells = 0;
    for (auto _ : state) {
        if (row == 0) cells = Count(table.CreateCellIterator(nullptr, true).get());
        else if (row == 1) cells = Count(table.CreateCellIterator(nullptr, false).get());
        else if (row == 2) cells = RandomWalks(t);
        else cells = FrameWalks(t);
    }
    const int64_t want[] = {w.forward, w.reverse, w.random, w.frames};
    if (cells != want[row]) state.SkipWithError("walks differ");
    state.counters["cells"] = static_cast<double>(cells);
}

void Base(benchmark::State& state, int row) {
    const Table& t = TheTable();
    const Walks& w = TheWalks();
    const int64_t cells[] = {w.forward, w.reverse, w.random, w.frames};
    InterfacePtr<ITableModel> model(t.db, t.model);
    for (auto _ : state) {
        int64_t n = 0;
        for (int32_t r = 0; n < cells[row]; r = (r + 1) % kRows)
            for (int32_t c = 0; c < kCols && n < cells[row]; ++c, ++n) {
                const GridAddress anchor = model->GetCellAnchor(GridAddress{r, c});
                benchmark::DoNotOptimize(model->GetGridID(anchor));
            }
    }
    state.counters["cells"] = static_cast<double>(cells[row]);
}

}  // namespace

int main(int argc, char** argv) {
    const char* const rows[] = {"Forward", "Reverse", "FromCells", "PerFrame"};
    for (int row = 0; row < 4; ++row) {
        benchmark::RegisterBenchmark((std::string(rows[row]) + "/ours/" + std::to_string(kRows)).c_str(), Ours, row)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(rows[row]) + "/base/" + std::to_string(kRows)).c_str(), Base, row)
            ->Unit(benchmark::kMillisecond);
    }
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
