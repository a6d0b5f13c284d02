// The benchmark programs' shared helpers and their main program.
#include "bench/bench_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <random>
#include <utility>

WinSandbox& Sandbox() {
    static WinSandbox* sandbox = new WinSandbox();
    return *sandbox;
}

std::u16string WinPath(const std::string& name) { return Sandbox().Win(std::u16string(name.begin(), name.end())); }
std::string PosixPath(const std::string& name) { return Sandbox().Posix(name); }

bool Fail(benchmark::State& state, const char* what, int code) {
    state.SkipWithError((std::string(what) + " failed: " + std::to_string(code)).c_str());
    return false;
}

bool Exec(sqlite3* db, const char* sql, benchmark::State& state) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Fail(state, sql, rc);
    return true;
}

void CountFileSize(benchmark::State& state, const std::string& name) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(PosixPath(name), error);
    if (!error) state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
}

std::string KeyText(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "SKU-%08d", i);
    return text;
}

const std::vector<int>& Order(int n) {
    static std::map<int, std::vector<int>> orders;
    std::vector<int>& order = orders[n];
    if (order.empty()) {
        order.resize(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(20240101));
    }
    return order;
}

void RegisterPair(const std::string& row, void (*ours)(benchmark::State&, int),
                  void (*sqlite)(benchmark::State&, int), benchmark::TimeUnit unit, int iterations) {
    for (int n : kSizes) {
        for (auto [side, function] : {std::pair{"ours", ours}, std::pair{"sqlite", sqlite}}) {
            auto* b = benchmark::RegisterBenchmark((row + "/" + side + "/" + std::to_string(n)).c_str(), function, n);
            b->Unit(unit)->UseRealTime();
            if (iterations == kFewRuns) b->Iterations(n >= 1000000 ? 1 : 3);
            else if (iterations > 0) b->Iterations(iterations);
        }
    }
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred || run.iterations <= 0) continue;
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
        const double seconds = run.run_type == Run::RT_Aggregate
                                   ? run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit)
                                   : run.real_accumulated_time / static_cast<double>(run.iterations);
        seconds_[run.run_name.str()] = seconds;
    }
}

namespace {

std::string Time(double seconds) {
    char text[32];
    if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    }
    return text;
}

}  // namespace

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %9s %14s %14s %12s\n", "row", "N", "ours", "sqlite", "ours/sqlite");
    for (const auto& [name, ours] : seconds_) {
        const std::size_t mark = name.find("/ours/");
        if (mark == std::string::npos) continue;
        const std::string row = name.substr(0, mark);
        const std::string n = name.substr(mark + 6, name.find('/', mark + 6) - (mark + 6));
        auto sqlite = seconds_.find(row + "/sqlite/" + name.substr(mark + 6));
        if (sqlite == seconds_.end()) continue;
        std::printf("%-16s %9s %14s %14s %12.2f\n", row.c_str(), n.c_str(), Time(ours).c_str(),
                    Time(sqlite->second).c_str(), ours / sqlite->second);
    }
}

int main(int argc, char** argv) {
    // The snapshot rows first: the data/index rows keep readers open to the end of the run, and
    // the file layer has room for four open files only.
    RegisterSnapshotRows();
    RegisterDataIndexRows();
    RegisterOdbcRows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CloseSnapshotReaders();
    CloseDataIndexReaders();
    delete &Sandbox();
    return 0;
}

SqliteReader::~SqliteReader() {
    sqlite3_finalize(select);
    sqlite3_close(db);
}

bool SqliteReader::Open(const std::string& name, const char* query, benchmark::State& state) {
    if (sqlite3_open_v2(PosixPath(name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return Fail(state, "sqlite3_open", 0);
    return Exec(db, kCacheSize, state) && sqlite3_prepare_v2(db, query, -1, &select, nullptr) == SQLITE_OK;
}

bool SqliteReader::Find(int i, bool (*check)(sqlite3_stmt* row, int i), benchmark::State& state) {
    const std::string key = KeyText(i);
    sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(select) == SQLITE_ROW && check(select, i);
    sqlite3_reset(select);
    return found || Fail(state, "SELECT", i);
}
