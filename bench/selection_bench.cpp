// Selections and link markers over the shared 100-page document (selection_bench_fixture.h):
// the draw pass of every page with link markers shown against the same pass with them off.
// Ends with the ratio of each row to its base.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "bench/selection_bench_fixture.h"
#include "host/draw/draw_page.h"
#include "host/draw/drawing_list.h"

namespace {

using selection_bench::TheWorld;

int64_t DrawAllPages(bool markersShown) {
    selection_bench::SelectionBenchWorld& w = TheWorld();
    w.ShowMarkers(markersShown);
    int64_t records = 0;
    for (int page = 0; page < selection_bench::kPages; ++page) {
        DrawingList list;
        (void)DrawPasses::DrawPage(w.db, w.firstPage + page, 0x0800, 1, &list);
        records += static_cast<int64_t>(list.Records().size());
    }
    return records;
}

void DrawShown(benchmark::State& state, int) {
    (void)TheWorld();
    for (auto _ : state) benchmark::DoNotOptimize(DrawAllPages(true));
    state.counters["records"] = static_cast<double>(DrawAllPages(true));
}

void DrawOff(benchmark::State& state, int) {
    (void)TheWorld();
    for (auto _ : state) benchmark::DoNotOptimize(DrawAllPages(false));
}

}  // namespace

int main(int argc, char** argv) {
    RegisterRatioRow("DrawPass", "ours", DrawShown, selection_bench::kPages);
    RegisterRatioRow("DrawPass", "base", DrawOff, selection_bench::kPages);
    return RunWithRatioTable(&argc, argv, "base") ? 0 : 1;
}
