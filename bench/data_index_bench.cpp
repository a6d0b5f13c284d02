// Benchmarks of the data/index file against SQLite on the same work (bench_support.h pairs
// the rows and prints their ratios).
//
// Keys look like a catalogue's ("SKU-" and eight digits) and go in shuffled. Our side does what
// the snapshot source does: a file of 512-byte blocks with one tree of capacity 12 and 128-byte UTF-16
// keys, built with flushOnAllocate cleared and reopened for reading. The snapshot source builds
// its tree at once from the sorted keys (the IndexBuild rows, which count the sort); the
// IndexInsertBuild rows insert the keys one by one in their shuffled order instead. SQLite gets a table with
// a key column and an index, filled in one transaction, and answers look-ups inside one read
// transaction; it runs with synchronous=OFF, since the data/index file does not force its
// writes to the disk either.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "datalink/engine/sources/data_index/data_index_file.h"
#include "datalink/engine/sources/snapshot/snapshot_index_build.h"
#include "datalink/engine/sources/data_index/spill_sorter.h"
#include "framework/files/zu_file.h"

namespace {

// The key as NUL-terminated UTF-16, without touching the heap (the SQLite side's text fits in
// a string's own buffer too).
struct Key16 {
    explicit Key16(int i) {
        const std::string text = KeyText(i);
        std::copy(text.begin(), text.end(), units);
        units[text.size()] = 0;
        bytes = static_cast<int32_t>(text.size() + 1) * 2;
    }
    int32_t Bytes() const { return bytes; }
    char16_t units[16];
    int32_t bytes;
};

// Ours ----------------------------------------------------------------------------------

// The tree at once from the keys sorted, as the snapshot source does it: the sort keeps to the
// same memory budget, spilling sorted runs beside the file, and the tree takes the keys one at
// a time from the merge. An entry of the sort is the data value, then the key's units.
int CompareEntries(const void*, const uint8_t* a, const uint8_t* b) { return DataIndexCompareUtf16(a + 8, b + 8, 128); }

// The first 16 units of the key, one byte each (SpillSorter::Prefix): all of a key here.
SpillSorter::Prefix EntryPrefix(const void*, const uint8_t* entry, uint32_t) {
    const auto* key = reinterpret_cast<const char16_t*>(entry + 8);
    uint64_t words[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
        if (key[i] == 0) return {words[0], words[1], SpillSorter::Prefix::kWhole};
        if (key[i] >= 0x80) return {};
        words[i / 8] |= uint64_t{key[i]} << (56 - 8 * (i % 8));
    }
    return {words[0], words[1], key[16] == 0 ? SpillSorter::Prefix::kWhole : SpillSorter::Prefix::kPart};
}

class SortedKeys final : public DataIndexItemSource {
public:
    explicit SortedKeys(SpillSorter& sorter) : sorter_(sorter) {}
    MacStatus Next(DataIndexBuildItem* item) override {
        const uint8_t* entry = nullptr;
        uint32_t size = 0;
        if (MacStatus status = sorter_.Next(&entry, &size); status != 0) return status;
        if (entry == nullptr) return kMacIOError;
        int64_t data = 0;
        std::memcpy(&data, entry, sizeof data);
        *item = {entry + 8, static_cast<int32_t>(size - 8), data};
        return 0;
    }

private:
    SpillSorter& sorter_;
};

MacStatus BuildAtOnce(DataIndexFile* file, const std::string& name, int n) {
    SpillSorter sorter(CompareEntries, nullptr, kIndexSortBudget, EntryPrefix);
    ZuFile beside;
    if (MacStatus status = beside.SetPath(WinPath(name)); status != 0) return status;
    sorter.SpillBeside(beside);
    uint8_t entry[8 + sizeof Key16::units];
    for (int i : Order(n)) {
        const Key16 key(i);
        const int64_t data = int64_t{i} * 120;
        std::memcpy(entry, &data, sizeof data);
        std::memcpy(entry + 8, key.units, static_cast<std::size_t>(key.Bytes()));
        if (MacStatus status = sorter.Add(entry, static_cast<uint32_t>(8 + key.Bytes())); status != 0) return status;
    }
    if (MacStatus status = sorter.Rewind(); status != 0) return status;
    SortedKeys items(sorter);
    return DataIndexBuildTreeFrom(file, 0, items, n, DataIndexCompareUtf16);
}

// The keys inserted one by one in their shuffled order; a key found already is a failure.
MacStatus InsertOneByOne(DataIndexFile* file, int n) {
    for (int i : Order(n)) {
        Key16 key(i);
        void* pointer = key.units;
        int64_t data = int64_t{i} * 120;
        int16_t code = kDataIndexInsertKey;
        const MacStatus status = DataIndexAccess(&code, file, 0, &data, &pointer, key.Bytes(), DataIndexCompareUtf16);
        if (status != 0) return status;
        if (code != kDataIndexInserted) return code;
    }
    return 0;
}

bool BuildOurs(const std::string& name, int n, benchmark::State& state, bool atOnce = true) {
    DataIndexTreeDef tree;
    tree.capacity = 12;
    tree.keyLength = 128;
    DataIndexFile* file = nullptr;
    MacStatus status = DataIndexCreate(WinPath(name).c_str(), 0, 0, &file, 512, 32, &tree, 1, true);
    if (status != 0) return Fail(state, "DataIndexCreate", status);
    file->SetFlushOnAllocate(false);
    status = atOnce ? BuildAtOnce(file, name, n) : InsertOneByOne(file, n);
    if (status != 0) {
        // Clean-up after the failure reported next.
        (void)DataIndexClose(file);
        return Fail(state, atOnce ? "DataIndexBuildTree" : "insert", status);
    }
    status = DataIndexClose(file);
    if (status != 0) return Fail(state, "DataIndexClose", status);
    return true;
}

bool FindOurs(DataIndexFile* file, int i, benchmark::State& state) {
    Key16 key(i);
    void* pointer = key.units;
    int64_t data = 0;
    int16_t code = kDataIndexFind;
    const MacStatus status = DataIndexAccess(&code, file, 0, &data, &pointer, key.Bytes(), DataIndexCompareUtf16);
    if (status != 0 || code != kDataIndexFound || data != int64_t{i} * 120)
        return Fail(state, "find", status != 0 ? int16_t{status} : code);
    return true;
}

// SQLite --------------------------------------------------------------------------------

// SQLite's page cache gets as much memory as our page cache may hold (128 MiB).

bool BuildSqlite(const std::string& name, int n, benchmark::State& state) {
    std::filesystem::remove(PosixPath(name));
    sqlite3* db = nullptr;
    if (sqlite3_open(PosixPath(name).c_str(), &db) != SQLITE_OK) return Fail(state, "sqlite3_open", 0);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    if (!Exec(db, "PRAGMA synchronous=OFF", state) || !Exec(db, "CREATE TABLE records(key TEXT, place INTEGER)", state) ||
        !Exec(db, "BEGIN", state))
        return false;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?, ?)", -1, &insert, nullptr);
    for (int i : Order(n)) {
        const std::string key = KeyText(i);
        sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, int64_t{i} * 120);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            sqlite3_finalize(insert);
            return Fail(state, "INSERT", 0);
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return Exec(db, "COMMIT", state) && Exec(db, "CREATE INDEX records_key ON records(key)", state);
}

constexpr const char* kSelectPlace = "SELECT place FROM records WHERE key = ?";
bool PlaceIsRight(sqlite3_stmt* row, int i) { return sqlite3_column_int64(row, 0) == int64_t{i} * 120; }

// The files that the look-up rows read, built once per size.
const std::string& Prepared(int n, bool ours, benchmark::State& state) {
    static std::map<std::pair<int, bool>, std::string> built;
    auto it = built.find({n, ours});
    if (it != built.end()) return it->second;
    const std::string name = "lookup-" + std::to_string(n) + (ours ? ".x" : ".db");
    if (!(ours ? BuildOurs(name, n, state) : BuildSqlite(name, n, state))) {
        static const std::string none;
        return none;
    }
    return built[{n, ours}] = name;
}

// Rows ----------------------------------------------------------------------------------

void IndexBuildOurs(benchmark::State& state, int n) {
    for (auto _ : state)
        if (!BuildOurs("build.x", n, state)) break;
    state.SetItemsProcessed(state.iterations() * n);
    CountFileSize(state, "build.x");
}

void IndexInsertBuildOurs(benchmark::State& state, int n) {
    for (auto _ : state)
        if (!BuildOurs("insert-build.x", n, state, false)) break;
    state.SetItemsProcessed(state.iterations() * n);
    CountFileSize(state, "insert-build.x");
}

void IndexBuildSqlite(benchmark::State& state, int n) {
    for (auto _ : state)
        if (!BuildSqlite("build.db", n, state)) break;
    state.SetItemsProcessed(state.iterations() * n);
    CountFileSize(state, "build.db");
}

// Readers kept open across the runs of the Lookup rows and warmed by one look-up of every key,
// so that the rows measure look-ups with the index in memory on both sides.
struct WarmReaders {
    std::map<int, DataIndexFile*> ours;
    std::map<int, std::unique_ptr<SqliteReader>> sqlite;
    ~WarmReaders() {
        // The readers only read: a close that fails loses nothing.
        for (auto& [n, file] : ours) (void)DataIndexClose(file);
    }
};
WarmReaders* gReaders = new WarmReaders();

DataIndexFile* WarmOurs(int n, benchmark::State& state) {
    if (auto it = gReaders->ours.find(n); it != gReaders->ours.end()) return it->second;
    const std::string& name = Prepared(n, true, state);
    DataIndexFile* file = nullptr;
    if (name.empty() || DataIndexOpen(WinPath(name).c_str(), kMacPermissionRead, &file) != 0) return nullptr;
    gReaders->ours[n] = file;
    for (int i : Order(n))
        if (!FindOurs(file, i, state)) return nullptr;
    return file;
}

SqliteReader* WarmSqlite(int n, benchmark::State& state) {
    if (auto it = gReaders->sqlite.find(n); it != gReaders->sqlite.end()) return it->second.get();
    const std::string& name = Prepared(n, false, state);
    auto reader = std::make_unique<SqliteReader>();
    if (name.empty() || !reader->Open(name, kSelectPlace, state) || !Exec(reader->db, "BEGIN", state)) return nullptr;
    for (int i : Order(n))
        if (!reader->Find(i, PlaceIsRight, state)) return nullptr;
    return (gReaders->sqlite[n] = std::move(reader)).get();
}

void LookupOurs(benchmark::State& state, int n) {
    DataIndexFile* file = WarmOurs(n, state);
    if (file == nullptr) return;
    const std::vector<int>& order = Order(n);
    std::size_t next = 0;
    for (auto _ : state) {
        if (!FindOurs(file, order[next], state)) break;
        next = (next + 7919) % order.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void LookupSqlite(benchmark::State& state, int n) {
    SqliteReader* reader = WarmSqlite(n, state);
    if (reader == nullptr) return;
    const std::vector<int>& order = Order(n);
    std::size_t next = 0;
    for (auto _ : state) {
        if (!reader->Find(order[next], PlaceIsRight, state)) break;
        next = (next + 7919) % order.size();
    }
    state.SetItemsProcessed(state.iterations());
}

// Opening a built index and answering 1,000 look-ups, all of them reading pages from the file.
constexpr int kFirstLookups = 1000;

void FirstLookupsOurs(benchmark::State& state, int n) {
    const std::string& name = Prepared(n, true, state);
    if (name.empty()) return;
    const std::vector<int>& order = Order(n);
    std::size_t next = 0;
    for (auto _ : state) {
        DataIndexFile* file = nullptr;
        if (DataIndexOpen(WinPath(name).c_str(), kMacPermissionRead, &file) != 0) {
            Fail(state, "DataIndexOpen", 0);
            break;
        }
        bool found = true;
        for (int i = 0; i < kFirstLookups && found; ++i, next = (next + 7919) % order.size())
            found = FindOurs(file, order[next], state);
        // The file was only read: a close that fails loses nothing.
        (void)DataIndexClose(file);
        if (!found) break;
    }
}

void FirstLookupsSqlite(benchmark::State& state, int n) {
    const std::string& name = Prepared(n, false, state);
    if (name.empty()) return;
    const std::vector<int>& order = Order(n);
    std::size_t next = 0;
    for (auto _ : state) {
        SqliteReader reader;
        bool found = reader.Open(name, kSelectPlace, state) && Exec(reader.db, "BEGIN", state);
        for (int i = 0; i < kFirstLookups && found; ++i, next = (next + 7919) % order.size())
            found = reader.Find(order[next], PlaceIsRight, state);
        if (!found) break;
    }
}

// Opening a built index and answering the first look-up.
void ReopenOurs(benchmark::State& state, int n) {
    const std::string& name = Prepared(n, true, state);
    if (name.empty()) return;
    for (auto _ : state) {
        DataIndexFile* file = nullptr;
        if (DataIndexOpen(WinPath(name).c_str(), kMacPermissionRead, &file) != 0) {
            Fail(state, "DataIndexOpen", 0);
            break;
        }
        const bool found = FindOurs(file, n / 2, state);
        // The file was only read: a close that fails loses nothing.
        (void)DataIndexClose(file);
        if (!found) break;
    }
}

void ReopenSqlite(benchmark::State& state, int n) {
    const std::string& name = Prepared(n, false, state);
    if (name.empty()) return;
    for (auto _ : state) {
        SqliteReader reader;
        if (!reader.Open(name, kSelectPlace, state) || !reader.Find(n / 2, PlaceIsRight, state)) break;
    }
}

}  // namespace

void RegisterDataIndexRows() {
    RegisterPair("IndexBuild", IndexBuildOurs, IndexBuildSqlite, benchmark::kMillisecond, kFewRuns);
    RegisterPair("IndexInsertBuild", IndexInsertBuildOurs, IndexBuildSqlite, benchmark::kMillisecond, kFewRuns);
    RegisterPair("Lookup", LookupOurs, LookupSqlite, benchmark::kMicrosecond, 0);
    RegisterPair("FirstLookups", FirstLookupsOurs, FirstLookupsSqlite, benchmark::kMillisecond, 0);
    RegisterPair("Reopen", ReopenOurs, ReopenSqlite, benchmark::kMillisecond, 0);
}

void CloseDataIndexReaders() { delete gReaders; }
