// workbook_bench: the workbook source against openpyxl on the same workbooks, in one run.
//
// openpyxl_bench.py makes a workbook of N products (5 columns) for each size and the keys to
// look up, and times openpyxl on it: load, a dict from the key column then 1,000 or 10,000
// look-ups, 1,000 writes, the save. Each row here is the same work by the workbook source
// (ROW/ours/N, timed by the benchmark library) and openpyxl's figure for it (ROW/openpyxl/N,
// reported as a manual time); the program ends with both and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unicode/locid.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/sources/workbook/workbook_source.h"
#include "host/win/win_sandbox.h"

// Registers five kinds of work at two workbook sizes, as pairs of rows whose names differ only in
// the middle part, and runs them. MakeWorkbook has Python generate the workbook and its keys in
// the sandbox folder, and must succeed before LookupKeys or OpenpyxlFigures reads them. The rows
// of the workbook source open it, work through GetTitles or SetPrices and close it, with set-up
// steps inside paused timing. The openpyxl rows only replay seconds that Python has measured.
// Generated files, keys, figures and the descriptor are remembered in function-local statics, so
// later rows reuse them.
extern char** environ;

namespace {

constexpr int kSizes[] = {10000, 100000};
// Has to agree with the number of writes the script times, or the Writes1000 ratio compares
// unequal work.
constexpr int kWrites = 1000;

// Created on first use and held by pointer, so no static destructor runs for it; main deletes it
// once the rows are done.
WinSandbox& Sandbox() {
    static WinSandbox* sandbox = new WinSandbox();
    return *sandbox;
}

// Widens byte by byte without decoding, so it is right for ASCII text only, which the generated
// names and prices are.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::string PosixPath(const std::string& name) { return Sandbox().Posix(name); }

ZuFile FileOf(const std::string& name) {
    ZuFile file;
    const std::u16string path = Sandbox().Win(Ascii(name));
    // copy() writes no terminator but returns the number of units copied, which is the index where
    // the 0 goes. The limit of capacity - 1 leaves room for it; a longer path is cut.
    file.PathBuffer()[path.copy(file.PathBuffer(), kMacPathCapacity - 1)] = 0;
    return file;
}

std::string Workbook(int n) { return "products-" + std::to_string(n) + ".xlsx"; }
std::string Keys(int n) { return "keys-" + std::to_string(n) + ".txt"; }
// The two literals are joined at compile time, so the build must define VC_BENCH_SCRIPTS as a
// quoted string.
std::string Script() { return std::string(VC_BENCH_SCRIPTS "/openpyxl_bench.py"); }

// Runs Python with the script and arguments; its output, or nothing when it failed.
bool RunPython(const std::vector<std::string>& arguments, std::string& output) {
    // argv points into these strings, so the vector must not grow or change once the pointers are
    // taken. posix_spawn does not search PATH, so the interpreter has to be given as a path.
    std::vector<std::string> all = {VC_OPENPYXL_PYTHON, Script()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = PosixPath("python.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to a file, not a pipe, so the child cannot block on a full pipe while
    // waitpid waits for it to end.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // Stays -1 when the spawn fails; WIFEXITED is false for that value, so the function then
    // returns false without a separate check.
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    output = text.str();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The workbook of a size and its keys, made once.
bool MakeWorkbook(int n, benchmark::State& state) {
    static std::map<int, bool> made;
    // The look-up inserts false for a new size, and only a successful run turns it to true, so
    // after a failure the next row tries again.
    if (made[n]) return true;
    std::string output;
    if (!RunPython({"generate", PosixPath(Workbook(n)), PosixPath(Keys(n)), std::to_string(n)}, output)) {
        state.SkipWithError("openpyxl_bench.py generate failed");
        return false;
    }
    made[n] = true;
    return true;
}

// The returned reference stays valid when another size is added, because std::map does not move
// its elements. Blank lines are skipped, so an index counts keys, not lines of the file.
const std::vector<std::u16string>& LookupKeys(int n) {
    static std::map<int, std::vector<std::u16string>> keys;
    std::vector<std::u16string>& list = keys[n];
    if (list.empty()) {
        std::ifstream in(PosixPath(Keys(n)));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) list.push_back(Ascii(line));
    }
    return list;
}

// openpyxl's figures for a size (seconds by name), measured once.
const std::map<std::string, double>& OpenpyxlFigures(int n) {
    static std::map<int, std::map<std::string, double>> figures;
    std::map<std::string, double>& mine = figures[n];
    // One run of the script yields the figures for all rows of a size. After a failure the map is
    // still empty and the next row measures again.
    if (mine.empty()) {
        std::string output;
        if (RunPython({"measure", PosixPath(Workbook(n)), PosixPath(Keys(n)), PosixPath("openpyxl-copy.xlsx")},
                      output)) {
            // Reads pairs of a name and a number separated by white space, and stops at the first
            // pair that does not parse.
            std::istringstream lines(output);
            std::string name;
            double seconds = 0;
            while (lines >> name >> seconds) mine[name] = seconds;
        }
    }
    return mine;
}

const DataDescriptor* Descriptor() {
    static DataDescriptor* dd = [] {
        std::filesystem::create_directories(PosixPath("set"));
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before ReadDataDescriptor reads it. Binary mode keeps the CR LF as written.
        std::ofstream(PosixPath("set/products.txt"), std::ios::binary)
            << "\tsku[*]\ttitle\tprice[P]\tbody\timage\r\n";
        DataDescriptor* read = nullptr;
        // A descriptor that cannot be read stays null, which fails every row.
        (void)ReadDataDescriptor(read, FileOf("set"), u"products.txt", nullptr, u"", false, nullptr);
        return read;
    }();
    return dd;
}

// SkipWithError only marks the run as failed and does not leave the benchmark function, so the
// helpers return false and their callers must return at once.
bool Open(const std::string& name, bool forUpdate, benchmark::State& state) {
    if (OpenWorkbookSource(kExcelWorkbookKind, FileOf(name), nullptr, nullptr, forUpdate, Descriptor(), nullptr) !=
        WorkbookOpenResult::kOpened) {
        state.SkipWithError("OpenWorkbookSource failed");
        return false;
    }
    return true;
}

void Close() { CloseDataSource(kExcelWorkbookKind, Descriptor(), nullptr); }

// A copy of the size's workbook that a save may replace.
std::string WorkCopy(int n) {
    // Overwriting gives each iteration the workbook as generated, without the prices that an
    // earlier iteration saved.
    std::filesystem::copy_file(PosixPath(Workbook(n)), PosixPath("work.xlsx"),
                               std::filesystem::copy_options::overwrite_existing);
    return "work.xlsx";
}

bool GetTitles(int count, int n, benchmark::State& state) {
    DataSource* source = GetOpenDataSource(kExcelWorkbookKind);
    const std::vector<std::u16string>& keys = LookupKeys(n);
    // Stops early when the file holds fewer keys than count.
    for (int i = 0; i < count && i < static_cast<int>(keys.size()); ++i) {
        ustring value;
        MacStatus status = 0;
        if (GetFieldWithKey(value, status, nullptr, keys[static_cast<std::size_t>(i)], u"title", 0, false, source,
                            Descriptor()) != GFWK_OK) {
            state.SkipWithError("GetFieldWithKey failed");
            return false;
        }
        // The value is not used further; this keeps the compiler from dropping the work that
        // produced it.
        benchmark::DoNotOptimize(value);
    }
    return true;
}

// Writes the prices 1000.5 to 1999.5 to the first kWrites keys. Unlike GetTitles it does not check
// the length of the list, so the keys file must hold at least that many.
bool SetPrices(int n, benchmark::State& state) {
    DataSource* source = GetOpenDataSource(kExcelWorkbookKind);
    const std::vector<std::u16string>& keys = LookupKeys(n);
    for (int i = 0; i < kWrites; ++i) {
        MacStatus status = 0;
        const ustring price(Ascii(std::to_string(1000 + i) + ".5"));
        if (SetFieldWithKey(status, nullptr, price, keys[static_cast<std::size_t>(i)], u"price", 0, false, source,
                            source, Descriptor(), false) != SFWK_OK) {
            state.SkipWithError("SetFieldWithKey failed");
            return false;
        }
    }
    return true;
}

void LoadOurs(benchmark::State& state, int n) {
    if (!MakeWorkbook(n, state)) return;
    for (auto _ : state) {
        if (!Open(Workbook(n), false, state)) return;
        // Only the open is timed; closing is needed before the next iteration can open the
        // workbook again.
        state.PauseTiming();
        Close();
        state.ResumeTiming();
    }
}

void LookupsOurs(benchmark::State& state, int n, int count) {
    if (!MakeWorkbook(n, state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        if (!Open(Workbook(n), false, state)) return;
        state.ResumeTiming();
        // Each iteration works on a newly opened source, so the timed part includes building the
        // key index, as openpyxl's figure includes building its dict.
        if (!GetTitles(count, n, state)) return;
        state.PauseTiming();
        Close();
        state.ResumeTiming();
    }
}

void WritesOurs(benchmark::State& state, int n) {
    if (!MakeWorkbook(n, state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        // openpyxl's writes find their rows in the dict its look-ups built; these in the key
        // index that a first look-up builds.
        if (!Open(WorkCopy(n), true, state) || !GetTitles(1, n, state)) return;
        state.ResumeTiming();
        if (!SetPrices(n, state)) return;
        state.PauseTiming();
        Close();
        state.ResumeTiming();
    }
}

void SaveOurs(benchmark::State& state, int n) {
    if (!MakeWorkbook(n, state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        if (!Open(WorkCopy(n), true, state) || !SetPrices(n, state)) return;
        state.ResumeTiming();
        // The source was opened for update and has changed prices, so closing it is what saves the
        // workbook, and it is the only timed step.
        Close();
    }
    // Size of the file left by the last iteration, in units of 2^20 bytes: 5,242,880 bytes show as
    // 5.
    state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(PosixPath("work.xlsx"))) / (1 << 20);
}

// openpyxl's figure of a row, as the time of one iteration.
void Openpyxl(benchmark::State& state, int n, const char* figure) {
    if (!MakeWorkbook(n, state)) return;
    const std::map<std::string, double>& figures = OpenpyxlFigures(n);
    const auto found = figures.find(figure);
    // Reached when the script failed, and also when its output has no figure of this name.
    if (found == figures.end()) {
        state.SkipWithError("openpyxl_bench.py measure failed");
        return;
    }
    // The time is given in seconds and shown in the row's unit: 0.25 appears as 250 ms.
    for (auto _ : state) state.SetIterationTime(found->second);
}

// The name starts both benchmark names of a row; figure must equal a name that the script prints.
// The lambdas in the table capture nothing, so they convert to the plain function pointer.
struct Row {
    const char* name;
    const char* figure;
    void (*ours)(benchmark::State&, int);
};

const Row kRows[] = {
    {"WorkbookLoad", "load", LoadOurs},
    {"Lookups1000", "lookup1000", [](benchmark::State& s, int n) { LookupsOurs(s, n, 1000); }},
    {"Lookups10000", "lookup10000", [](benchmark::State& s, int n) { LookupsOurs(s, n, 10000); }},
    {"Writes1000", "writes", WritesOurs},
    {"Save", "save", SaveOurs},
};

}  // namespace

int main(int argc, char** argv) {
    UErrorCode status = U_ZERO_ERROR;
    // Set before any row runs, so that code relying on ICU's default locale does not vary with the
    // machine's settings.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    for (const Row& row : kRows) {
        for (int n : kSizes) {
            const std::string size = std::to_string(n);
            // The count is fixed because the library would otherwise choose it from the timed part
            // alone, and the untimed opening and copying could make a run very long.
            benchmark::RegisterBenchmark((std::string(row.name) + "/ours/" + size).c_str(), row.ours, n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            // One iteration is enough, since it would report the same stored figure every time.
            benchmark::RegisterBenchmark((std::string(row.name) + "/openpyxl/" + size).c_str(), Openpyxl, n,
                                         row.figure)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
        }
    }
    if (!RunWithRatioTable(&argc, argv, "openpyxl")) return 1;
    // Must come after the last use: Sandbox() would go on returning the deleted object.
    delete &Sandbox();
    return 0;
}
