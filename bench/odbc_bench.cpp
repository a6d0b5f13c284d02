// Benchmarks of the ODBC source against SQLite on the same database: a table of 100,000
// products (key `SKU-` and eight digits, title, price, body, image; the key its primary key) in
// a SQLite file, made once per run.
//
// - OdbcLookup: the title of a random product through GetFieldWithKey over the SQLite3 ODBC
//   driver, each look-up its own transaction as the source runs it (10,000 look-ups). SQLite:
//   one prepared `SELECT title FROM products WHERE sku = ?`, each look-up inside its own read
//   transaction (BEGIN ... COMMIT).
// - OdbcUpdate: the price of a random product set to a new value through SetFieldWithKey
//   (which reads the current value and writes in one transaction; 1,000 updates). SQLite: one
//   prepared UPDATE, each in its own transaction.
//
// Both sides run with synchronous=OFF (the driver's SyncPragma), so that neither waits for the
// disk at its commits. When a PostgreSQL cluster of scripts/with-postgres.sh is there
// (VC_PG_SOCKET), OdbcLookupPostgres and OdbcUpdatePostgres run ours over psqlODBC on the same
// table, for information.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/sources/odbc/odbc_source.h"

// Times single-row look-ups and updates by key, through the ODBC source and through the SQLite
// API, with each row of the benchmark making its table on first use and sharing it with later rows
// through a static flag. The ODBC rows all run through LookupOurs and UpdateOurs, and only the
// connection string tells SQLite from PostgreSQL. A row opens its own connection, does a fixed
// number of operations and closes it. Look-ups check titles while updates write prices, so rows
// over the same table can run in any sequence. RegisterOdbcRows must run before the registered
// benchmarks do.
extern char** environ;

namespace {

constexpr int kProducts = 100000;
// Look-ups use positions 0 to 9,999 of the product order and updates the 1,000 after them, so
// kLookups + kUpdates must not exceed kProducts or the index would run past the end.
constexpr int kLookups = 10000;
constexpr int kUpdates = 1000;
constexpr const char* kDatabase = "odbc-products.db";

// Each byte becomes one UTF-16 unit, with no decoding, so the text must be ASCII.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Both tables are filled with this exact text, and the look-ups compare against it; the INSERT in
// MakePostgresTable must be changed along with it.
std::string Title(int i) { return std::string("Product ").append(std::to_string(i)); }

// The descriptor: every field in the table products.
const DataDescriptor* Descriptor() {
    // The static initialiser runs once, on the first call, and its result is kept even when it is
    // null; a failed read is not tried again.
    static DataDescriptor* dd = [] {
        std::filesystem::create_directories(PosixPath("set"));
        // The stream is a temporary, closed at the end of this statement, so the whole text is in
        // the file before ReadDataDescriptor opens it. The field names are those of the table's
        // columns; body and image are left out, as no row reads them through the source.
        std::ofstream(PosixPath("set/odbc.txt"), std::ios::binary)
            << "\tsku[* D\"products\"]\ttitle[D\"products\"]\tprice[D\"products\"]\r\n";
        ZuFile folder;
        // The path is set whether the folder exists or not; a descriptor that cannot be read stays
        // null, which fails every row.
        (void)folder.SetPath(WinPath("set"));
        DataDescriptor* read = nullptr;
        (void)ReadDataDescriptor(read, folder, u"odbc.txt", nullptr, u"", false, nullptr);
        return read;
    }();
    return dd;
}

// The products database (made once); false (the row failed) when it cannot be made.
bool MakeDatabase(benchmark::State& state) {
    static bool made = false;
    if (made) return true;
    // A file left by an earlier run or a failed attempt would make CREATE TABLE fail.
    std::filesystem::remove(PosixPath(kDatabase));
    sqlite3* db = nullptr;
    if (sqlite3_open(PosixPath(kDatabase).c_str(), &db) != SQLITE_OK) return Fail(state, "sqlite3_open", 0);
    // Closes the connection on every return below. The INSERT statement has to be finalized before
    // that, since sqlite3_close refuses a connection that still has statements.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    if (!Exec(db, "PRAGMA synchronous=OFF", state) ||
        !Exec(db, "CREATE TABLE products (sku TEXT PRIMARY KEY, title TEXT, price TEXT, body TEXT, image TEXT)", state) ||
        !Exec(db, "BEGIN", state))
        return false;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO products VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr) != SQLITE_OK)
        return Fail(state, "prepare INSERT", 0);
    // All 100,000 inserts share the transaction begun above; without it each one would commit by
    // itself.
    for (int i : Order(kProducts)) {
        // The price repeats every 1,000 products: product 1234 gets "234.50".
        const std::string cells[] = {KeyText(i), Title(i), std::to_string(i % 1000) + ".50",
                                     "A sturdy item of the catalogue, number " + std::to_string(i) + ", made to last.",
                                     std::string("Pictures/").append(KeyText(i)).append(".jpg")};
        for (int c = 0; c < 5; ++c)
            sqlite3_bind_text(insert, c + 1, cells[c].data(), static_cast<int>(cells[c].size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            sqlite3_finalize(insert);
            return Fail(state, "INSERT", i);
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Set only once the commit succeeds, so after a failure the next row that needs the table
    // starts again from an empty file.
    made = Exec(db, "COMMIT", state);
    return made;
}

// The products table in the PostgreSQL cluster's database catalog (made once by psql).
bool MakePostgresTable(benchmark::State& state) {
    static bool made = false;
    if (made) return true;
    // Must be set, as a null pointer cannot become a string in the list below. RegisterOdbcRows
    // registers the PostgreSQL rows only when it is.
    const char* socket = std::getenv("VC_PG_SOCKET");
    std::vector<std::string> all = {
        "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", socket, "-U", "vc", "-d", "catalog", "-c",
        "DROP TABLE IF EXISTS products", "-c",
        "CREATE TABLE products (sku text PRIMARY KEY, title text, price text, body text, image text)", "-c",
        "INSERT INTO products SELECT 'SKU-' || lpad(i::text, 8, '0'), 'Product ' || i, (i % 1000) || '.50', "
        "'A sturdy item of the catalogue, number ' || i || ', made to last.', 'Pictures/SKU-' || lpad(i::text, 8, "
        "'0') || '.jpg' FROM generate_series(0, " + std::to_string(kProducts - 1) + ") AS i",
        "-c", "ANALYZE products"};
    // These pointers refer into the strings of all, which must stay unchanged until psql has been
    // spawned.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Discards psql's standard output; its error messages still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    // If psql cannot be started, status stays -1, which WIFEXITED does not take for a normal exit,
    // so the row fails just as it does when psql returns an error.
    if (posix_spawnp(&pid, "psql", &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    made = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return made || Fail(state, "psql", status);
}

std::u16string SqliteConnection() {
    return Utf16("DRIVER=SQLite3;SyncPragma=OFF;Database=" + PosixPath(kDatabase));
}
std::u16string PostgresConnection() {
    return Utf16(std::string("Driver=PostgreSQL Unicode;Servername=") + std::getenv("VC_PG_SOCKET") +
                 ";Database=catalog;Username=vc");
}

// The source is opened under kODBCKind, and the loops fetch it again by that kind; each successful
// call is paired with a CloseOdbcSource at the end of the row.
bool OpenOurs(const std::u16string& connection, benchmark::State& state) {
    if (!OpenOdbcSource(kODBCKind, Descriptor(), nullptr, connection, u"", u""))
        return Fail(state, "OpenOdbcSource", 0);
    return true;
}

void LookupOurs(benchmark::State& state, const std::u16string& connection) {
    if (!OpenOurs(connection, state)) return;
    const std::vector<int>& order = Order(kProducts);
    std::size_t next = 0;
    for (auto _ : state) {
        // With the registered 10,000 iterations each position is used once; the remainder only
        // matters if the count is raised, when it starts over.
        const int i = order[next++ % kLookups];
        ustring value;
        MacStatus status = 0;
        char16_t error[kDataSourceErrorTextUnits];
        const GFWKResult result = GetFieldWithKey(value, status, error, Utf16(KeyText(i)), u"title", 0, false,
                                                  GetOpenDataSource(kODBCKind), Descriptor());
        // The title is compared as well as the result code, so a fast but wrong answer fails the
        // row. Leaving by break rather than return lets the source be closed below.
        if (result != GFWK_OK || value != Utf16(Title(i))) {
            Fail(state, "GetFieldWithKey", result);
            break;
        }
    }
    CloseOdbcSource(nullptr);
}

void UpdateOurs(benchmark::State& state, const std::u16string& connection) {
    if (!OpenOurs(connection, state)) return;
    const std::vector<int>& order = Order(kProducts);
    // Counts the calls of this function over both databases, so that a repeated row writes prices
    // different from those of the call before it.
    static int round = 0;
    ++round;
    std::size_t next = 0;
    for (auto _ : state) {
        // The remainder binds tighter than the sum, giving positions 10,000 to 10,999. next has
        // already been advanced when the price is made: the first update of round 1 writes "1.1",
        // the last "1.1000".
        const int i = order[kLookups + next++ % kUpdates];
        MacStatus status = 0;
        char16_t error[kDataSourceErrorTextUnits];
        const ustring price(Utf16(std::to_string(round) + "." + std::to_string(next)));
        const SFWKResult result = SetFieldWithKey(status, error, price, Utf16(KeyText(i)), u"price", 0, false, nullptr,
                                                  GetOpenDataSource(kODBCKind), Descriptor(), false);
        if (result != SFWK_OK) {
            Fail(state, "SetFieldWithKey", result);
            break;
        }
    }
    CloseOdbcSource(nullptr);
}

void OdbcLookupOurs(benchmark::State& state, int) {
    if (MakeDatabase(state)) LookupOurs(state, SqliteConnection());
}
void OdbcUpdateOurs(benchmark::State& state, int) {
    if (MakeDatabase(state)) UpdateOurs(state, SqliteConnection());
}
void OdbcLookupPostgres(benchmark::State& state, int) {
    if (MakePostgresTable(state)) LookupOurs(state, PostgresConnection());
}
void OdbcUpdatePostgres(benchmark::State& state, int) {
    if (MakePostgresTable(state)) UpdateOurs(state, PostgresConnection());
}

// SQLite ---------------------------------------------------------------------------------

struct SqliteSide {
    ~SqliteSide() {
        // Statements go before their connection. Both calls accept null, so this also works after
        // an Open that stopped halfway.
        for (sqlite3_stmt* s : {query, begin, commit}) sqlite3_finalize(s);
        sqlite3_close(db);
    }
    bool Open(const char* sql, benchmark::State& state) {
        if (sqlite3_open(PosixPath(kDatabase).c_str(), &db) != SQLITE_OK) return Fail(state, "sqlite3_open", 0);
        return Exec(db, "PRAGMA synchronous=OFF", state) &&
               sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr) == SQLITE_OK;
    }
    // True only for a statement that finishes without giving a row, so it suits BEGIN, COMMIT and
    // UPDATE but not the SELECT. The reset makes the statement ready to be bound and run again.
    static bool Step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
};

void OdbcLookupSqlite(benchmark::State& state, int) {
    SqliteSide side;
    if (!MakeDatabase(state) || !side.Open("SELECT title FROM products WHERE sku = ?", state)) return;
    const std::vector<int>& order = Order(kProducts);
    std::size_t next = 0;
    for (auto _ : state) {
        const int i = order[next++ % kLookups];
        const std::string key = KeyText(i);
        if (!SqliteSide::Step(side.begin)) break;
        sqlite3_bind_text(side.query, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        // The text belongs to the statement and is valid only until the reset, so it is compared
        // first. When no row is found, the column is not read at all.
        const bool found = sqlite3_step(side.query) == SQLITE_ROW &&
                           reinterpret_cast<const char*>(sqlite3_column_text(side.query, 0)) == Title(i);
        // Ends the SELECT before the COMMIT, so that the read is over when its transaction closes.
        sqlite3_reset(side.query);
        // The commit comes first in the condition, so the transaction is ended even when the title
        // was not found.
        if (!SqliteSide::Step(side.commit) || !found) {
            Fail(state, "SELECT", i);
            break;
        }
    }
}

void OdbcUpdateSqlite(benchmark::State& state, int) {
    SqliteSide side;
    if (!MakeDatabase(state) || !side.Open("UPDATE products SET price = ? WHERE sku = ?", state)) return;
    const std::vector<int>& order = Order(kProducts);
    static int round = 0;
    ++round;
    std::size_t next = 0;
    for (auto _ : state) {
        const int i = order[kLookups + next++ % kUpdates];
        // The leading "s" keeps these prices apart from those of UpdateOurs on the same products:
        // "s1.1" here against "1.1" there, so neither side writes a value the other has just
        // stored.
        const std::string key = KeyText(i), price = std::string("s").append(std::to_string(round)).append(".").append(std::to_string(next));
        if (!SqliteSide::Step(side.begin)) break;
        sqlite3_bind_text(side.query, 1, price.data(), static_cast<int>(price.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(side.query, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        // An UPDATE that matches no key also finishes normally; the count of changed rows is what
        // shows that the product was there.
        const bool updated = SqliteSide::Step(side.query) && sqlite3_changes(side.db) == 1;
        if (!SqliteSide::Step(side.commit) || !updated) {
            Fail(state, "UPDATE", i);
            break;
        }
    }
}

// The fixed iteration count gives both sides the same amount of work and keeps the updates to one
// pass over their 1,000 products. kProducts is passed only to fill the int parameter, which the
// row functions leave unnamed.
void Register(const std::string& row, void (*function)(benchmark::State&, int), int iterations) {
    benchmark::RegisterBenchmark(row.c_str(), function, kProducts)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Iterations(iterations);
}

}  // namespace

void RegisterOdbcRows() {
    // Rows of a pair differ only in the middle part of the name, as in OdbcLookup/ours/100000 and
    // OdbcLookup/sqlite/100000.
    const std::string n = std::string("/").append(std::to_string(kProducts));
    Register("OdbcLookup/ours" + n, OdbcLookupOurs, kLookups);
    Register("OdbcLookup/sqlite" + n, OdbcLookupSqlite, kLookups);
    Register("OdbcUpdate/ours" + n, OdbcUpdateOurs, kUpdates);
    Register("OdbcUpdate/sqlite" + n, OdbcUpdateSqlite, kUpdates);
    if (std::getenv("VC_PG_SOCKET") != nullptr) {
        Register("OdbcLookupPostgres/ours" + n, OdbcLookupPostgres, kLookups);
        Register("OdbcUpdatePostgres/ours" + n, OdbcUpdatePostgres, kUpdates);
    }
}
