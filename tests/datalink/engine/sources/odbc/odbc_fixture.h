// Helpers of the ODBC source's tests: the databases behind the drivers of the tests' private
// ODBC configuration, their state read and set up with the sqlite3 and psql programs (never with
// the code under test), and the source in slot 1 opened over them.
//
// scripts/test.sh writes the private configuration (scripts/write-odbc-ini.sh) and exports
// ODBCSYSINI and ODBCINI; scripts/with-postgres.sh adds a PostgreSQL cluster (VC_PG_SOCKET) and
// its DSN CatalogPG. A test binary run by hand without them skips the cases that need them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/field_access.h"
#include "datalink/engine/sources/odbc/odbc_source.h"
#include "framework/text/string_bridges.h"
#include "tests/datalink/engine/descriptor/descriptor_test_support.h"

extern char** environ;

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string ReadWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs a program found on PATH with an argument vector (no shell), its output and errors
// collected through files of the folder.
inline ToolResult RunTool(const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> all = arguments;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = folder + "/tool.out", err = folder + "/tool.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ToolResult result;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadWhole(out);
    result.err = ReadWhole(err);
    return result;
}

// A SQL string literal of the text.
inline std::string Literal(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

inline std::u16string U16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The databases the tests use, each with the connection string of one driver.
enum class OdbcBackend { kSqlite, kPostgresUnicode, kPostgresAnsi };

inline const char* Name(OdbcBackend backend) {
    switch (backend) {
        case OdbcBackend::kSqlite: return "SQLite3";
        case OdbcBackend::kPostgresUnicode: return "PostgreSQLUnicode";
        default: return "PostgreSQLAnsi";
    }
}

inline bool IsPostgres(OdbcBackend backend) { return backend != OdbcBackend::kSqlite; }

inline const char* PostgresSocket() {
    const char* socket = std::getenv("VC_PG_SOCKET");
    return socket != nullptr && *socket != 0 ? socket : nullptr;
}

// Why the tests of a backend cannot run here; empty when they can.
inline std::string MissingFor(OdbcBackend backend) {
    const char* sysini = std::getenv("ODBCSYSINI");
    if (sysini == nullptr || !std::filesystem::exists(std::string(sysini) + "/odbcinst.ini"))
        return "no private ODBC configuration: run through scripts/test.sh (ODBCSYSINI and ODBCINI)";
    if (IsPostgres(backend) && PostgresSocket() == nullptr)
        return "no PostgreSQL cluster: run through scripts/with-postgres.sh (VC_PG_SOCKET)";
    return {};
}

inline std::string PrivateIniFolder() { return std::getenv("ODBCSYSINI"); }

// The tests' data source names, and the database behind the SQLite ones.
inline constexpr char16_t kLiteDsn[] = u"CatalogLite";
inline constexpr char16_t kAccessDsn[] = u"CatalogAccess";
inline constexpr char16_t kPostgresDsn[] = u"CatalogPG";
inline std::string DsnDatabase() { return PrivateIniFolder() + "/dsn.db"; }

// A table name no other test process uses.
inline std::string UniqueTableName() {
    static int counter = 0;
    return "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

class OdbcFixture : public DDFixture {
protected:
    void SetUp() override {
        DDFixture::SetUp();
        table_ = UniqueTableName();
        sqliteFile_ = sandbox_.Posix("cat.db");
    }
    void TearDown() override {
        CloseAllDataSources();
        for (const auto& [backend, table] : dropped_) Sql(backend, "DROP TABLE IF EXISTS " + table, false);
        DDFixture::TearDown();
    }

    // Skips the test (in the caller, which must return) when the backend cannot run here.
    bool Skipped(OdbcBackend backend) {
        const std::string missing = MissingFor(backend);
        if (missing.empty()) return false;
        skipReason_ = missing;
        return true;
    }

    // Runs SQL with sqlite3 or psql against the backend's database (for SQLite: file, or the
    // sandbox's cat.db); the rows it prints, one a line, cells separated by '|', without the
    // last line end. A failure fails the test when expectSuccess.
    std::string Sql(OdbcBackend backend, const std::string& sql, bool expectSuccess = true,
                    const std::string& file = {}) {
        std::vector<std::string> argv;
        if (backend == OdbcBackend::kSqlite) {
            argv = {"sqlite3", "-batch", "-bail", file.empty() ? sqliteFile_ : file, sql};
        } else {
            argv = {"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", PostgresSocket(), "-U", "vc",
                    "-d", "catalog", "-c", "SET client_encoding TO UTF8", "-c", sql};
        }
        const ToolResult result = RunTool(argv, sandbox_.Posix("tmp"));
        if (expectSuccess) {
            EXPECT_EQ(result.status, 0) << sql << "\n" << result.err;
        }
        std::string out = result.out;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Creates a table of the backend that the fixture drops at its end.
    void CreateTable(OdbcBackend backend, const std::string& table, const std::string& columns,
                     const std::string& file = {}) {
        Sql(backend, "CREATE TABLE " + table + " (" + columns + ")", true, file);
        if (backend != OdbcBackend::kSqlite || !file.empty()) dropped_.emplace_back(backend, table);
    }

    // The connection string of a backend's driver over its database.
    std::u16string Connection(OdbcBackend backend) const {
        switch (backend) {
            case OdbcBackend::kSqlite: return U16("DRIVER=SQLite3;Database=" + sqliteFile_);
            case OdbcBackend::kPostgresUnicode:
                return U16(std::string("Driver=PostgreSQL Unicode;Servername=") + PostgresSocket() +
                           ";Database=catalog;Username=vc");
            default:
                return U16(std::string("Driver=PostgreSQL ANSI;Servername=") + PostgresSocket() +
                           ";Database=catalog;Username=vc");
        }
    }

    // Reads the descriptor text with "$T" standing for the fixture's table.
    void UseDD(std::u16string text) {
        const std::u16string table = U16(table_);
        for (std::size_t at = text.find(u"$T"); at != std::u16string::npos; at = text.find(u"$T", at))
            text.replace(at, 2, table);
        ASSERT_TRUE(ReadText(text + u"\n")) << Messages();
    }

    bool Open(std::u16string_view name, std::u16string_view user = {}, std::u16string_view password = {}) {
        return OpenOdbcSource(kODBCKind, dd_, log_, name, user, password);
    }
    bool Open(OdbcBackend backend) { return Open(Connection(backend)); }
    DataSource* Source() const { return GetOpenDataSource(kODBCKind); }

    // "#" and a result code, which no value of the tests' tables is.
    static std::u16string Failed(GFWKResult result) { return u"#" + U16(std::to_string(result)); }
    // The value of a field, or Failed(result) when the read failed (error_ says why).
    std::u16string Get(std::u16string_view key, const char16_t* field, int32_t subfield = 0) {
        ustring value;
        MacStatus status = 0;
        const GFWKResult result = GetFieldWithKey(value, status, error_, key, field, subfield, false, Source(), dd_);
        if (result != GFWK_OK) return Failed(result);
        return value;
    }
    SFWKResult Set(std::u16string_view key, const char16_t* field, std::u16string_view value, bool create = false,
                   int32_t subfield = 0) {
        MacStatus status = 0;
        return SetFieldWithKey(status, error_, ustring(value), key, field, subfield, false, nullptr, Source(), dd_,
                               create);
    }
    std::string ErrorText() const { return ToUtf8(error_); }

    static std::string Messages() {
        std::string text;
        for (const LoggedEntry& entry : LoggedEntries()) text += ToUtf8(entry.text) + "\n";
        return text;
    }
    // The numbers of the messages logged so far (of 160 to 215, by their wording); 0 for others.
    static std::vector<int32_t> LoggedMessagesOf() {
        std::vector<int32_t> numbers;
        for (const LoggedEntry& entry : LoggedEntries()) numbers.push_back(MessageOfIn(entry, 160, 215));
        return numbers;
    }
    static std::vector<std::u16string> MessageTexts() {
        std::vector<std::u16string> texts;
        for (const LoggedEntry& entry : LoggedEntries()) texts.push_back(entry.text);
        return texts;
    }

    std::string table_;
    std::string sqliteFile_;
    std::string skipReason_;
    char16_t error_[kDataSourceErrorTextUnits] = {};
    std::vector<std::pair<OdbcBackend, std::string>> dropped_;
};

// Skips the test when the backend cannot run here.
#define SKIP_UNLESS_AVAILABLE(backend)                         \
    do {                                                       \
        if (Skipped(backend)) GTEST_SKIP() << skipReason_;     \
    } while (0)
