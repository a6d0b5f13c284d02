// The reporter of the host benchmarks whose rows pair our side with a plain base: the console
// table, then for each row ROW/ours/N against ROW/base/N the two times and their ratio (from
// the median when runs are repeated).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class BaseRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            seconds_[run.run_name.str()] =
                run.run_type == Run::RT_Aggregate
                    ? run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit)
                    : run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-16s %9s %12s %12s %10s\n", "row", "N", "ours", "base", "ours/base");
        for (const auto& [name, ours] : seconds_) {
            const std::size_t mark = name.find("/ours/");
            if (mark == std::string::npos) continue;
            const std::string row = name.substr(0, mark), rest = name.substr(mark + 6);
            auto base = seconds_.find(row + "/base/" + rest);
            if (base == seconds_.end()) continue;
            std::printf("%-16s %9s %9.2f ms %9.2f ms %10.2f\n", row.c_str(), rest.substr(0, rest.find('/')).c_str(),
                        ours * 1e3, base->second * 1e3, ours / base->second);
        }
    }

private:
    std::map<std::string, double> seconds_;
};
