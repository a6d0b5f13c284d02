// Benchmarks of the snapshot source against SQLite on the same work, over generated snapshots
// of a catalogue: five fields (key, name, price, description, picture path), the keys in a
// shuffled order, comma-separated in quotes with CR LF line ends.
//
// - SnapshotBuild: open the snapshot with no data/index file beside it, so that the index is
//   built (the records stay in the snapshot), and close it. UpdateBuild: the same opened for
//   update, so that the records move into the data/index file (a copy of the snapshot of its
//   own). SQLite: read the snapshot with the same delimited reader and file agent, insert the records into a new table in one transaction and
//   create an index on the key.
// - SnapshotReopen: open the snapshot with a reusable data/index file and read one field;
//   SQLite: open the database and read one field.
// - GetFieldWithKey: read the name of a random record, through GetFieldWithKey on a source
//   kept open and warmed by reading every record once; RecordGetField the same with the
//   records in the data/index file. SQLite: a prepared SELECT inside one read transaction,
//   warmed the same way.
// - FreshLookups: a process of its own (started anew, not forked) opens the snapshot with its
//   data/index file kept beside it, reads the name of 20,000 random records through
//   GetFieldWithKey and ends: a document update after opening, as a user meets it. SQLite: a
//   process of its own opens the database and answers the same keys with its prepared SELECT.
//   The time is the whole process, started and waited for; the counter peak_MiB is its maximum
//   resident set (VmHWM of its own memory: getrusage would give the larger of it and the
//   parent's, which a spawned process inherits).
// - SetAndWriteBack: open for update, set the price of 1,000 random records with
//   SetFieldWithKey, and close, which writes the snapshot back. SQLite: 1,000 UPDATEs in one
//   transaction, then the whole table written out in key order as a snapshot with the same
//   writer, flushed to the disk and moved over the old one.
//
// Both sides run with the disk's cache as it is (no file is forced out of it) and SQLite with
// synchronous=OFF; the write-backs of both sides flush their new snapshot to the disk.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"
#include "framework/files/file_stream_agent.h"
#include "framework/files/file_replacement.h"
#include "framework/files/mac_files.h"

namespace {

constexpr int kUpdates = 1000;
// Look-ups of a FreshLookups process.
constexpr int kFreshLookups = 20000;
// Look-ups per run: each run opens and warms its source once.
constexpr int kLookups = 200000;

bool Exists(const std::string& name) { return std::filesystem::exists(PosixPath(name)); }

std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

ZuFile FileOf(const std::string& name) {
    ZuFile file;
    // The path is set whether the file exists yet or not.
    (void)file.SetPath(WinPath(name));
    return file;
}

// The catalogue's descriptor, read once from a file of the sandbox.
const DataDescriptor* Catalogue() {
    static DataDescriptor* dd = [] {
        std::filesystem::create_directories(PosixPath("set"));
        std::ofstream(PosixPath("set/catalog.txt"), std::ios::binary)
            << "\tSKU[*]\tName\tPrice\tDescription\tPicture\r\n";
        DataDescriptor* read = nullptr;
        // A descriptor that cannot be read stays null, which fails every row.
        (void)ReadDataDescriptor(read, FileOf("set"), u"catalog.txt", nullptr, u"", false, nullptr);
        return read;
    }();
    return dd;
}

ZuDelimitedOptions Options() {
    ZuDelimitedOptions options;
    InitDelimitedOptions(&options);
    return options;
}

std::string Line(int i) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "\"SKU-%08d\",\"Product %d\",\"%d.%02d\",\"A sturdy item of the catalogue, number %d, made to "
                  "last.\",\"C:\\Pictures\\SKU-%08d.jpg\"\r\n",
                  i, i, i % 1000, i % 100, i, i);
    return line;
}

// The snapshot of n records (generated once); its copy under another name when a row changes it.
std::string Snapshot(int n, const std::string& copy = "") {
    static std::set<std::string> made;
    const std::string base = "snapshot-" + std::to_string(n) + ".txt";
    const std::string name = copy.empty() ? base : copy + "-" + std::to_string(n) + ".txt";
    if (made.count(name)) return name;
    if (!made.count(base)) {
        std::ofstream out(PosixPath(base), std::ios::binary);
        for (int i : Order(n)) out << Line(i);
        made.insert(base);
    }
    if (name != base)
        std::filesystem::copy_file(PosixPath(base), PosixPath(name), std::filesystem::copy_options::overwrite_existing);
    made.insert(name);
    return name;
}

constexpr const char* kSelectName = "SELECT name FROM records WHERE key = ?";
bool HasName(sqlite3_stmt* row, int) { return sqlite3_column_bytes16(row, 0) >= 16; }
bool OpenOurs(const std::string& name, bool forUpdate, benchmark::State& state) {
    if (!OpenSnapshotSource(0, FileOf(name), nullptr, forUpdate, true, true, Options(), Catalogue(), nullptr))
        return Fail(state, "OpenSnapshotSource", 0);
    return true;
}

bool GetOurs(int i, benchmark::State& state) {
    ustring value;
    MacStatus status = 0;
    char16_t error[kDataSourceErrorTextUnits];
    const GFWKResult result = GetFieldWithKey(value, status, error, Utf16(KeyText(i)), u"Name", 0, false,
                                              GetOpenDataSource(0), Catalogue());
    if (result != GFWK_OK || value.size() < 8) return Fail(state, "GetFieldWithKey", result);
    return true;
}

void BuildOurs(benchmark::State& state, int n, bool forUpdate) {
    // The records of an update build live in its data/index file, which the look-ups of the
    // plain snapshot must not find.
    const std::string name = Snapshot(n, forUpdate ? "update-build" : "");
    for (auto _ : state) {
        std::filesystem::remove(PosixPath(name + ".x"));
        if (!OpenOurs(name, forUpdate, state)) break;
        CloseDataSource(0, Catalogue(), nullptr);
    }
    state.SetItemsProcessed(state.iterations() * n);
    CountFileSize(state, name + ".x");
}

void SnapshotBuildOurs(benchmark::State& state, int n) { BuildOurs(state, n, false); }
void UpdateBuildOurs(benchmark::State& state, int n) { BuildOurs(state, n, true); }

// SQLite ---------------------------------------------------------------------------------


bool ImportSqlite(const std::string& snapshot, const std::string& name, benchmark::State& state) {
    std::filesystem::remove(PosixPath(name));
    sqlite3* db = nullptr;
    if (sqlite3_open(PosixPath(name).c_str(), &db) != SQLITE_OK) return Fail(state, "sqlite3_open", 0);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    if (!Exec(db, "PRAGMA synchronous=OFF", state) ||
        !Exec(db, "CREATE TABLE records(key TEXT, name TEXT, price TEXT, description TEXT, picture TEXT)", state) ||
        !Exec(db, "BEGIN", state))
        return false;
    SnapshotTextAgent agent(DelimitedCharacterSetEncoding(Options().characterSet));
    if (agent.Open(FileOf(snapshot), kZuOpenRead, 0) != 0) return Fail(state, "open snapshot", 0);
    ZuDelimitedTextStream stream(Options(), std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds));
    ZuDelimitedRecord record;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?, ?, ?, ?, ?)", -1, &insert, nullptr) != SQLITE_OK)
        return Fail(state, "prepare INSERT", 0);
    for (;;) {
        record.Read(stream);
        if (record.Status() != kZuRecordOK) break;
        for (int f = 0; f < 5; ++f) {
            const ustring empty;
            const ustring& cell = static_cast<std::size_t>(f) < record.Count() ? record.Field(f) : empty;
            sqlite3_bind_text16(insert, f + 1, cell.data(), static_cast<int>(cell.size() * 2), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(insert) != SQLITE_DONE) {
            sqlite3_finalize(insert);
            return Fail(state, "INSERT", 0);
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return Exec(db, "COMMIT", state) && Exec(db, "CREATE INDEX records_key ON records(key)", state);
}

void SnapshotBuildSqlite(benchmark::State& state, int n) {
    const std::string snapshot = Snapshot(n);
    const std::string name = "import-" + std::to_string(n) + ".db";
    for (auto _ : state)
        if (!ImportSqlite(snapshot, name, state)) break;
    state.SetItemsProcessed(state.iterations() * n);
    CountFileSize(state, name);
}

// The imported database of n records (made once); its copy under another name; empty when the
// import failed.
std::string Database(int n, benchmark::State& state, const std::string& copy = "") {
    static std::set<std::string> made;
    const std::string base = "catalogue-" + std::to_string(n) + ".db";
    const std::string name = copy.empty() ? base : copy + "-" + std::to_string(n) + ".db";
    if (made.count(name)) return name;
    if (!made.count(base)) {
        if (!ImportSqlite(Snapshot(n), base, state)) return "";
        made.insert(base);
    }
    if (name != base)
        std::filesystem::copy_file(PosixPath(base), PosixPath(name), std::filesystem::copy_options::overwrite_existing);
    made.insert(name);
    return name;
}


// Rows ----------------------------------------------------------------------------------

void SnapshotReopenOurs(benchmark::State& state, int n) {
    const std::string name = Snapshot(n);
    if (!Exists(name + ".x")) {
        if (!OpenOurs(name, false, state)) return;
        CloseDataSource(0, Catalogue(), nullptr);
    }
    for (auto _ : state) {
        if (!OpenOurs(name, false, state)) break;
        const bool found = GetOurs(n / 2, state);
        CloseDataSource(0, Catalogue(), nullptr);
        if (!found) break;
    }
}

void SnapshotReopenSqlite(benchmark::State& state, int n) {
    const std::string name = Database(n, state);
    if (name.empty()) return;
    for (auto _ : state) {
        SqliteReader reader;
        if (!reader.Open(name, kSelectName, state) || !reader.Find(n / 2, HasName, state)) break;
    }
}

// SQLite's readers stay open across the runs of the look-up rows, warmed by reading every
// record once; each run of ours opens and warms its source (a source holds two of the file
// layer's four open files, so they cannot all stay open).
std::map<int, std::unique_ptr<SqliteReader>>* gReaders = new std::map<int, std::unique_ptr<SqliteReader>>();

bool WarmOurs(int n, bool recordsInIndex, benchmark::State& state) {
    const std::string name = Snapshot(n, recordsInIndex ? "records" : "");
    if (!OpenOurs(name, recordsInIndex, state)) return false;
    for (int i : Order(n))
        if (!GetOurs(i, state)) return false;
    return true;
}

void GetFieldOurs(benchmark::State& state, int n, bool recordsInIndex) {
    if (!WarmOurs(n, recordsInIndex, state)) return;
    const std::vector<int>& order = Order(n);
    std::size_t next = 0;
    for (auto _ : state) {
        if (!GetOurs(order[next], state)) break;
        next = (next + 7919) % order.size();
    }
    state.SetItemsProcessed(state.iterations());
    CloseDataSource(0, Catalogue(), nullptr);
}

void GetFieldWithKeyOurs(benchmark::State& state, int n) { GetFieldOurs(state, n, false); }
void RecordGetFieldOurs(benchmark::State& state, int n) { GetFieldOurs(state, n, true); }

void GetFieldSqlite(benchmark::State& state, int n) {
    auto& reader = (*gReaders)[n];
    if (reader == nullptr) {
        const std::string name = Database(n, state);
        reader = std::make_unique<SqliteReader>();
        if (name.empty() || !reader->Open(name, kSelectName, state) || !Exec(reader->db, "BEGIN", state)) return;
        for (int i : Order(n))
            if (!reader->Find(i, HasName, state)) return;
    }
    const std::vector<int>& order = Order(n);
    std::size_t next = 0;
    for (auto _ : state) {
        if (!reader->Find(order[next], HasName, state)) break;
        next = (next + 7919) % order.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// The rounds of a row go on from one repetition to the next, so that every round sets prices
// that differ from the ones there (a set that changes nothing leaves nothing to write back).
int& Rounds(const char* side, int n) {
    static std::map<std::pair<std::string, int>, int> rounds;
    return rounds[{side, n}];
}

// FreshLookups ----------------------------------------------------------------------------

// The keys of one look-up process: kFreshLookups random records of n, the same for both sides
// of a run.
std::vector<int> FreshKeys(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<int> keys(kFreshLookups);
    for (int& key : keys) key = static_cast<int>(random() % static_cast<unsigned>(n));
    return keys;
}

extern "C" char** environ;

// Runs this program anew with the arguments after "--lookup_child" and waits for it: false (the
// row failed) unless it ends with 0. Its maximum resident set, which it writes into a file of
// the sandbox, goes into the row's peak_MiB.
bool RunLookupProcess(benchmark::State& state, std::vector<std::string> arguments) {
    const std::string peakFile = PosixPath("lookup-peak.txt");
    std::filesystem::remove(peakFile);
    arguments.push_back(peakFile);
    arguments.insert(arguments.begin(), {"data_index_bench", "--lookup_child"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return Fail(state, "posix_spawn", errno);
    int status = 0;
    pid_t waited = 0;
    do waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Fail(state, "look-up process", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    double peakKiB = 0;
    std::ifstream(peakFile) >> peakKiB;
    const double peak = peakKiB / 1024.0;
    auto& counter = state.counters["peak_MiB"];
    counter = std::max(static_cast<double>(counter), peak);
    return true;
}

void FreshLookupsOurs(benchmark::State& state, int n) {
    const std::string name = Snapshot(n);
    // The data/index file is kept beside the snapshot, as a user's look-ups find it (built here
    // when the snapshot was written anew).
    if (!OpenOurs(name, false, state)) return;
    CloseDataSource(0, Catalogue(), nullptr);
    int& round = Rounds("fresh-ours", n);
    for (auto _ : state)
        if (!RunLookupProcess(state, {"ours", PosixPath(name), std::to_string(n), std::to_string(++round)})) break;
    state.SetItemsProcessed(state.iterations() * kFreshLookups);
}

void FreshLookupsSqlite(benchmark::State& state, int n) {
    const std::string name = Database(n, state);
    if (name.empty()) return;
    int& round = Rounds("fresh-sqlite", n);
    for (auto _ : state)
        if (!RunLookupProcess(state, {"sqlite", PosixPath(name), std::to_string(n), std::to_string(++round)})) break;
    state.SetItemsProcessed(state.iterations() * kFreshLookups);
}

// The look-ups of a FreshLookups process of ours: 0 when every key gave its record's name.
int LookupChildOurs(const std::string& path, int n, unsigned seed) {
    // The parent's sandbox is reached through drive C:, which is the POSIX root.
    std::string win = "C:" + path;
    std::replace(win.begin(), win.end(), '/', '\\');
    ZuFile file;
    if (file.SetPath(std::u16string(win.begin(), win.end())) != kMacNoError) return 2;
    if (!OpenSnapshotSource(0, file, nullptr, false, true, true, Options(), Catalogue(), nullptr)) return 3;
    int failed = 0;
    for (int i : FreshKeys(n, seed)) {
        ustring value;
        MacStatus status = 0;
        char16_t error[kDataSourceErrorTextUnits];
        const GFWKResult result = GetFieldWithKey(value, status, error, Utf16(KeyText(i)), u"Name", 0, false,
                                                  GetOpenDataSource(0), Catalogue());
        if (result != GFWK_OK || value.size() < 8) failed = 4;
    }
    CloseDataSource(0, Catalogue(), nullptr);
    return failed;
}

// The same keys answered by SQLite's prepared SELECT in a process of its own.
int LookupChildSqlite(const std::string& path, int n, unsigned seed) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 2;
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    sqlite3_stmt* select = nullptr;
    if (sqlite3_exec(db, kCacheSize, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, kSelectName, -1, &select, nullptr) != SQLITE_OK)
        return 3;
    int failed = 0;
    for (int i : FreshKeys(n, seed)) {
        const std::string key = KeyText(i);
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(select) != SQLITE_ROW || !HasName(select, i)) failed = 4;
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    return failed;
}

void SetAndWriteBackOurs(benchmark::State& state, int n) {
    const std::string name = Snapshot(n, "update");
    const std::vector<int>& order = Order(n);
    std::size_t next = 0;
    int& round = Rounds("ours", n);
    if (!OpenOurs(name, true, state)) return;
    CloseDataSource(0, Catalogue(), nullptr);
    for (auto _ : state) {
        if (!OpenOurs(name, true, state)) break;
        ++round;
        bool set = true;
        for (int u = 0; u < kUpdates && set; ++u, next = (next + 7919) % order.size()) {
            MacStatus status = 0;
            char16_t error[kDataSourceErrorTextUnits];
            const std::string price = std::to_string(round) + "." + std::to_string(u % 100);
            const SFWKResult result =
                SetFieldWithKey(status, error, ustring(Utf16(price)), Utf16(KeyText(order[next])), u"Price", 0, false,
                                nullptr, GetOpenDataSource(0), Catalogue(), false);
            if (result != SFWK_OK) set = Fail(state, "SetFieldWithKey", result);
        }
        CloseDataSource(0, Catalogue(), nullptr);
        if (!set) break;
    }
}

// The table in key order, written as a snapshot that replaces the old one as the write-back's
// does (framework/files/file_replacement.h).
bool ExportSqlite(sqlite3* db, const std::string& snapshot, benchmark::State& state) {
    ZuFileReplacement replacement;
    if (replacement.Begin(FileOf(snapshot)) != 0) return Fail(state, "create", 0);
    ZuFileStreamAgent agent(DelimitedCharacterSetEncoding(Options().characterSet));
    if (agent.Borrow(replacement.RefNum(), replacement.Candidate()) != 0) return Fail(state, "open", 0);
    ZuDelimitedTextStream stream(Options(), std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds));
    ZuDelimitedRecord record(5);
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM records ORDER BY key", -1, &select, nullptr) != SQLITE_OK)
        return Fail(state, "prepare SELECT", 0);
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int f = 0; f < 5; ++f) {
            const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(select, f));
            record.Field(f).assign(text, static_cast<std::size_t>(sqlite3_column_bytes16(select, f)) / 2);
        }
        record.Write(stream);
        if (record.Status() != kZuRecordOK) break;
    }
    sqlite3_finalize(select);
    if (record.Status() != kZuRecordOK) return Fail(state, "write", record.Status());
    if (agent.Sync() != 0) return Fail(state, "write", 0);
    // Lets the borrowed candidate go; the result is the agent's last error.
    if (const MacStatus status = agent.Close(); status != kMacNoError) return Fail(state, "write", status);
    return replacement.Commit() == 0 || Fail(state, "replace", 0);
}

void SetAndWriteBackSqlite(benchmark::State& state, int n) {
    const std::string name = Database(n, state, "update");
    const std::string snapshot = Snapshot(n, "export");
    if (name.empty()) return;
    const std::vector<int>& order = Order(n);
    std::size_t next = 0;
    int& round = Rounds("sqlite", n);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open(PosixPath(name).c_str(), &db) != SQLITE_OK) {
            Fail(state, "sqlite3_open", 0);
            break;
        }
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
        ++round;
        if (!Exec(db, "PRAGMA synchronous=OFF", state) || !Exec(db, kCacheSize, state) || !Exec(db, "BEGIN", state))
            break;
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE records SET price = ? WHERE key = ?", -1, &update, nullptr);
        bool set = true;
        for (int u = 0; u < kUpdates && set; ++u, next = (next + 7919) % order.size()) {
            const std::string price = std::to_string(round) + "." + std::to_string(u % 100);
            const std::string key = KeyText(order[next]);
            sqlite3_bind_text(update, 1, price.data(), static_cast<int>(price.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(update, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            set = sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1;
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        if (!set) {
            Fail(state, "UPDATE", 0);
            break;
        }
        if (!Exec(db, "COMMIT", state) || !ExportSqlite(db, snapshot, state)) break;
    }
}

}  // namespace

void RegisterSnapshotRows() {
    RegisterPair("SnapshotBuild", SnapshotBuildOurs, SnapshotBuildSqlite, benchmark::kMillisecond, kFewRuns);
    RegisterPair("UpdateBuild", UpdateBuildOurs, SnapshotBuildSqlite, benchmark::kMillisecond, kFewRuns);
    RegisterPair("SnapshotReopen", SnapshotReopenOurs, SnapshotReopenSqlite, benchmark::kMillisecond, 0);
    RegisterPair("GetFieldWithKey", GetFieldWithKeyOurs, GetFieldSqlite, benchmark::kMicrosecond, kLookups);
    RegisterPair("RecordGetField", RecordGetFieldOurs, GetFieldSqlite, benchmark::kMicrosecond, kLookups);
    RegisterPair("FreshLookups", FreshLookupsOurs, FreshLookupsSqlite, benchmark::kMillisecond, 1);
    RegisterPair("SetAndWriteBack", SetAndWriteBackOurs, SetAndWriteBackSqlite, benchmark::kMillisecond, kFewRuns);
}

// The high-water mark of this process's own memory (VmHWM, KiB); 0 when it cannot be read.
long OwnPeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

int RunLookupChild(int argc, char** argv) {
    if (argc != 7) return 2;
    const std::string side = argv[2];
    const int n = std::atoi(argv[4]);
    const auto seed = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10));
    if (n <= 0) return 2;
    int result = 2;
    if (side == "ours") result = LookupChildOurs(argv[3], n, seed);
    else if (side == "sqlite") result = LookupChildSqlite(argv[3], n, seed);
    CloseAllDataSources();
    std::ofstream(argv[6]) << OwnPeakKiB() << "\n";
    delete &Sandbox();
    return result;
}

void CloseSnapshotReaders() {
    CloseAllDataSources();
    delete gReaders;
}
