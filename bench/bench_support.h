// What the programs against SQLite share: the sandbox drive their files live in, failing a row,
// SQLite statements, the file size counter, and rows registered as pairs of our side and
// SQLite's, which the ratio reporter (ratio_reporter.h) pairs at the end of the run.
//
// Every row is a pair of benchmarks named ROW/ours/N and ROW/sqlite/N, N being each of the
// sizes; the reporter pairs them by name.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "host/win/win_sandbox.h"

inline constexpr int kSizes[] = {10000, 100000, 1000000};

WinSandbox& Sandbox();
std::u16string WinPath(const std::string& name);
std::string PosixPath(const std::string& name);

// Marks the row failed; false.
bool Fail(benchmark::State& state, const char* what, int code);
// Runs a statement; false (the row failed) when it fails.
bool Exec(sqlite3* db, const char* sql, benchmark::State& state);
// The size of a file the row left on disk, as its counter "MiB".
void CountFileSize(benchmark::State& state, const std::string& name);
// SQLite's page cache for the look-up rows: the same 128 MiB our readers may keep.
inline constexpr const char* kCacheSize = "PRAGMA cache_size=-131072";

// A database opened for reading with one prepared look-up by key.
struct SqliteReader {
    SqliteReader() = default;
    SqliteReader(const SqliteReader&) = delete;
    SqliteReader& operator=(const SqliteReader&) = delete;
    ~SqliteReader();

    // The query takes the key as its one parameter.
    bool Open(const std::string& name, const char* query, benchmark::State& state);
    // Looks up KeyText(i); the row fails unless a row comes and check accepts it.
    bool Find(int i, bool (*check)(sqlite3_stmt* row, int i), benchmark::State& state);

    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
};

// "SKU-" and eight digits.
std::string KeyText(int i);
// The numbers 0 to n - 1 in a shuffled order that is the same in every run.
const std::vector<int>& Order(int n);

// Iterations of RegisterPair: 3, and 1 at a million.
inline constexpr int kFewRuns = -1;

// Registers ROW/ours/N and ROW/sqlite/N for each size, with that many iterations (0: as many as
// the library chooses; kFewRuns).
void RegisterPair(const std::string& row, void (*ours)(benchmark::State&, int),
                  void (*sqlite)(benchmark::State&, int), benchmark::TimeUnit unit, int iterations);

// With --rows_in_children: every benchmark the filter picks runs in a child process of its own
// (fork), and its peak memory is the child's maximum resident set (getrusage of the child), so
// that one row's memory does not count for the next. The files a row makes stay in the shared
// sandbox for the later rows. 0, or 1 when a child failed.
int RunRowsInChildren(RatioReporter& reporter);

void RegisterDataIndexRows();
void CloseDataIndexReaders();
void RegisterSnapshotRows();
// The look-ups of one FreshLookups process (data_index_bench --lookup_child SIDE PATH N SEED
// PEAK-FILE, started by the row; its peak memory goes into PEAK-FILE): the exit status, 0 when
// every key was found.
int RunLookupChild(int argc, char** argv);
void CloseSnapshotReaders();
void RegisterOdbcRows();
