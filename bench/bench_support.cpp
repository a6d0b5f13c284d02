// The benchmark programs' shared helpers and their main program.
#include "bench/bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <regex>
#include <utility>

// Made on first use and on the heap, so that no static destructor ends it. main deletes it, and
// the reference must not be used after that.
WinSandbox& Sandbox() {
    static WinSandbox* sandbox = new WinSandbox();
    return *sandbox;
}

// Each char is widened by itself, so names must be plain ASCII.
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

// A file whose size cannot be read leaves the counter out and does not fail the row.
void CountFileSize(benchmark::State& state, const std::string& name) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(PosixPath(name), error);
    if (!error) state.counters["MiB"] = static_cast<double>(bytes) / (1 << 20);
}

// For 0 to 99,999,999 the zero padding makes text order the order of the numbers: 42 gives
// "SKU-00000042", twelve characters and a NUL in the 16.
std::string KeyText(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "SKU-%08d", i);
    return text;
}

// Shuffled once for each n and then kept. The reference stays good while other sizes are added,
// since a std::map does not move its elements.
const std::vector<int>& Order(int n) {
    static std::map<int, std::vector<int>> orders;
    std::vector<int>& order = orders[n];
    if (order.empty()) {
        order.resize(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        // The fixed seed gives both sides of a pair the same sequence of keys.
        std::shuffle(order.begin(), order.end(), std::mt19937(20240101));
    }
    return order;
}

namespace {

// The names of the benchmarks RegisterPair made, in their order.
std::vector<std::string>& RegisteredNames() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void RegisterPair(const std::string& row, void (*ours)(benchmark::State&, int),
                  void (*sqlite)(benchmark::State&, int), benchmark::TimeUnit unit, int iterations) {
    for (int n : kSizes) {
        for (auto [side, function] : {std::pair{"ours", ours}, std::pair{"sqlite", sqlite}}) {
            const std::string name = row + "/" + side + "/" + std::to_string(n);
            // Kept without the suffixes the library adds, so RunRowsInChildren matches the filter
            // against the bare ROW/side/N.
            RegisteredNames().push_back(name);
            auto* b = benchmark::RegisterBenchmark(name.c_str(), function, n);
            b->Unit(unit)->UseRealTime();
            if (iterations == kFewRuns) b->Iterations(n >= 1000000 ? 1 : 3);
            else if (iterations > 0) b->Iterations(iterations);
        }
    }
}

namespace {

// Reports each run's seconds to the parent through a pipe, a line "name seconds" each.
class ChildReporter : public RatioReporter {
public:
    explicit ChildReporter(int fd) : RatioReporter("sqlite"), fd_(fd) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const auto& [name, seconds] : Seconds()) {
            // Every digit the microsecond rows need (std::to_string keeps six decimals only).
            char text[32];
            // 1.234567891e-06 arrives whole, where six decimals would leave 0.000001. The leading
            // space is what the parent splits at.
            std::snprintf(text, sizeof text, " %.9e\n", seconds);
            const std::string line = name + text;
            if (write(fd_, line.data(), line.size()) < 0) return;
        }
    }
    // A child holds one side of one pair, so the ratio table is left to the parent, which has all
    // the rows.
    void Finalize() override {}

private:
    int fd_;
};

// Makes a benchmark name match literally inside a regular expression: "a.b" becomes "a\.b".
std::string Escaped(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

int RunRowsInChildren(RatioReporter& reporter) {
    const std::string filter = benchmark::GetBenchmarkFilter();
    const std::regex picks(filter.empty() || filter == "all" ? "." : filter);
    // Made before the first fork, so that every child works in the one sandbox.
    (void)Sandbox();
    int failed = 0;
    for (const std::string& name : RegisteredNames()) {
        if (!std::regex_search(name, picks)) continue;
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return 1;
        // Text still buffered here would be copied into the child by fork and printed a second
        // time by its own flush.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) return 1;
        if (child == 0) {
            close(pipeFds[0]);
            // The pattern is anchored at both ends, so that the child for IndexBuild/ours/10000
            // does not also run IndexBuild/ours/100000.
            ChildReporter childReporter(pipeFds[1]);
            // The library adds what it was told to the name ("/iterations:3/real_time").
            benchmark::RunSpecifiedBenchmarks(&childReporter, "^" + Escaped(name) + "(/|$)");
            // _exit does not flush stdio, so the child's console output would be lost without
            // this.
            std::fflush(stdout);
            // The sandbox and the readers are the parent's to end.
            _exit(0);
        }
        // While the parent holds a write end, read never returns 0 and the loop below would not
        // end.
        close(pipeFds[1]);
        // The pipe is drained before the wait: a child blocked on a full pipe would never exit.
        std::string lines;
        char buffer[512];
        for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            lines.append(buffer, static_cast<std::size_t>(got));
        }
        close(pipeFds[0]);
        int status = 0;
        struct rusage usage {};
        // wait4 gives the usage of this child alone. A child that failed loses its lines, but the
        // remaining rows still run. A row that only called SkipWithError still exits with 0 and is
        // not counted here.
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s: the child process failed\n", name.c_str());
            failed = 1;
            continue;
        }
        // ru_maxrss is in KiB on Linux.
        const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        std::size_t at = 0;
        while (at < lines.size()) {
            const std::size_t end = lines.find('\n', at);
            // With no newline left, end is npos and substr takes the rest of the text.
            const std::string line = lines.substr(at, end - at);
            at = end == std::string::npos ? lines.size() : end + 1;
            // The last space is the separator, so a name may itself contain spaces.
            const std::size_t space = line.rfind(' ');
            if (space == std::string::npos) continue;
            reporter.Add(line.substr(0, space), std::atof(line.c_str() + space + 1), peakMiB);
        }
    }
    reporter.Finalize();
    return failed;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--lookup_child") == 0) return RunLookupChild(argc, argv);
    // The snapshot rows first: the data/index rows keep readers open to the end of the run, and
    // the file layer has room for four open files only.
    RegisterSnapshotRows();
    RegisterDataIndexRows();
    RegisterOdbcRows();
    bool inChildren = false;
    for (int i = 1; i < argc; ++i) {
        // Our own flag is taken out of argv before the library sees it, since
        // ReportUnrecognizedArguments would otherwise end the program.
        if (std::strcmp(argv[i], "--rows_in_children") != 0) continue;
        inChildren = true;
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        break;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter("sqlite", true);
    int status = 0;
    if (inChildren) status = RunRowsInChildren(reporter);
    else benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The readers have files open in the sandbox, so they are closed before it is deleted.
    CloseSnapshotReaders();
    CloseDataIndexReaders();
    delete &Sandbox();
    return status;
}

// The statement goes first, because sqlite3_close refuses a connection with unfinalized
// statements. Both calls accept null, so a reader that never opened can be destroyed too.
SqliteReader::~SqliteReader() {
    sqlite3_finalize(select);
    sqlite3_close(db);
}

// To be called once for each reader, as a second call would overwrite the handles. Opened
// read-only, a missing file is an error and is not created.
bool SqliteReader::Open(const std::string& name, const char* query, benchmark::State& state) {
    if (sqlite3_open_v2(PosixPath(name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return Fail(state, "sqlite3_open", 0);
    return Exec(db, kCacheSize, state) && sqlite3_prepare_v2(db, query, -1, &select, nullptr) == SQLITE_OK;
}

// check must read its columns before the reset, which ends the row. The reset is needed on failure
// as well, since SQLite refuses to bind to a statement still in progress.
bool SqliteReader::Find(int i, bool (*check)(sqlite3_stmt* row, int i), benchmark::State& state) {
    const std::string key = KeyText(i);
    sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(select) == SQLITE_ROW && check(select, i);
    sqlite3_reset(select);
    return found || Fail(state, "SELECT", i);
}
