// The ratio table of the benchmark programs.
#include "bench/ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The row name of a run: the name it was registered with, without what the library adds.
std::string RowName(const benchmark::BenchmarkReporter::Run& run) {
    // With RegisterRatioRow the whole name, as in "GetLink/ours/10000", is in function_name and
    // args is empty; a benchmark given its size through Arg(5) has "5" in args, so it is joined on
    // here.
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

// Picks the unit by size: 0.0025 becomes "2.5 ms", 0.00025 becomes "250.00 us". Milliseconds are
// the largest unit, so 2 seconds reads "2000.0 ms".
std::string Time(double seconds) {
    char text[32];
    if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    } else if (seconds >= 1e-6) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    }
    return text;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // A failed run leaves no entry, and Finalize prints a row only when both sides have one.
        // The iterations test also guards the division below.
        if (run.error_occurred || run.iterations <= 0) continue;
        // Single repetitions are stored too, but the library reports them before their aggregates,
        // so the median overwrites them under the same row name.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
        // Both branches give seconds per iteration. An aggregate's adjusted time is in the run's
        // own unit, so 2.5 in milliseconds is divided by 1000; a plain run of 0.5 s over 200
        // iterations gives the same 0.0025.
        seconds_[RowName(run)] = run.run_type == Run::RT_Aggregate
                                     ? run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit)
                                     : run.real_accumulated_time / static_cast<double>(run.iterations);
    }
}

void RatioReporter::Add(const std::string& name, double seconds, double peakMiB) {
    seconds_[name] = seconds;
    peakMiB_[name] = peakMiB;
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    const std::string ratio = "ours/" + other_;
    const bool memory = !peakMiB_.empty();
    std::printf("\n%-16s %11s %12s %12s %12s", "row", "N", "ours", other_.c_str(), ratio.c_str());
    if (perRecord_) std::printf(" %11s %11s", "ours/rec", (other_ + "/rec").c_str());
    if (memory) std::printf(" %10s %10s", "ours MiB", (other_ + " MiB").c_str());
    std::printf("\n");
    const std::string mark = "/ours/";
    // Only the "ours" entries start a row. The map sorts names as text, so N 1000 comes before N
    // 200.
    for (const auto& [name, ours] : seconds_) {
        const std::size_t at = name.find(mark);
        if (at == std::string::npos) continue;
        // "GetLink/ours/10000" splits into "GetLink" and "10000", which with other_ "base" looks
        // up "GetLink/base/10000".
        const std::string row = name.substr(0, at), rest = name.substr(at + mark.size());
        const std::string otherName = row + "/" + other_ + "/" + rest;
        const auto other = seconds_.find(otherName);
        if (other == seconds_.end()) continue;
        // "1000/warm" gives "1000"; without a slash, find returns npos and the whole rest is
        // taken.
        const std::string n = rest.substr(0, rest.find('/'));
        std::printf("%-16s %11s %12s %12s %12.2f", row.c_str(), n.c_str(), Time(ours).c_str(),
                    Time(other->second).c_str(), ours / other->second);
        if (perRecord_) {
            // A case name in place of a number makes atof return 0, and the floor of 1 then shows
            // the whole time.
            const double records = std::max(1.0, std::atof(n.c_str()));
            std::printf(" %11s %11s", Time(ours / records).c_str(), Time(other->second / records).c_str());
        }
        if (memory) {
            const auto peak = [this](const std::string& of) {
                const auto found = peakMiB_.find(of);
                // The dash stays for a benchmark that came without a peak through Add.
                char text[16] = "-";
                if (found != peakMiB_.end()) std::snprintf(text, sizeof text, "%.1f", found->second);
                return std::string(text);
            };
            std::printf(" %10s %10s", peak(name).c_str(), peak(otherName).c_str());
        }
        std::printf("\n");
    }
}

bool RunWithRatioTable(int* argc, char** argv, const std::string& other) {
    // Initialize takes the library's own flags out of argv, so whatever remains after the program
    // name is unrecognized.
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return false;
    RatioReporter reporter(other);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

void RegisterRatioRow(const std::string& row, const char* side, void (*fn)(benchmark::State&, int), int n) {
    // n is bound as the extra argument of fn, not as a library Arg, so it has to be written into
    // the name here.
    benchmark::RegisterBenchmark((row + "/" + side + "/" + std::to_string(n)).c_str(), fn, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
