// The ODBC source over real drivers: SQLite through the SQLite3 driver on a file of the sandbox,
// PostgreSQL through psqlODBC on the throw-away cluster of scripts/with-postgres.sh. Every
// state of a database is set up and read back with sqlite3 or psql.
#include "datalink/engine/sources/odbc/odbc_source.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/sources/current_sources.h"
#include "tests/datalink/engine/sources/odbc/odbc_fixture.h"
#include "tests/datalink/engine/sources/odbc/odbc_trace.h"

namespace {

constexpr char16_t kCatalogDD[] = u"\tsku[* D\"$T\"]\ttitle[D\"$T\"]\tprice[D\"$T\"]";
constexpr char kCatalogColumns[] = "sku varchar(40), title text, price text";

class OdbcSourceTest : public OdbcFixture, public ::testing::WithParamInterface<OdbcBackend> {
protected:
    OdbcBackend Backend() const { return GetParam(); }
    std::string Sql(const std::string& sql, bool expectSuccess = true) {
        return OdbcFixture::Sql(Backend(), sql, expectSuccess);
    }
    // The table of the catalogue with rows of (sku, title, price).
    void MakeCatalog(const std::vector<std::vector<std::string>>& rows, const std::string& columns = kCatalogColumns) {
        CreateTable(Backend(), table_, columns);
        for (const auto& row : rows) {
            std::string values;
            for (const std::string& cell : row) values += (values.empty() ? "" : ", ") + Literal(cell);
            Sql("INSERT INTO " + table_ + " VALUES (" + values + ")");
        }
    }
    std::string Dump() { return Sql("SELECT sku, title, price FROM " + table_ + " ORDER BY sku"); }
    std::string TitleOf(const std::string& key) {
        return Sql("SELECT title FROM " + table_ + " WHERE sku = " + Literal(key));
    }
};

std::string BackendName(const ::testing::TestParamInfo<OdbcBackend>& info) { return Name(info.param); }

TEST_P(OdbcSourceTest, ReadsWritesAndCreatesRecordsByKey) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "12.50"}, {"B2", "Bolt", "0.10"}});
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(Backend())) << Messages();

    EXPECT_EQ(Get(u"A1", u"title"), u"Anchor");
    EXPECT_EQ(Get(u"B2", u"price"), u"0.10");
    EXPECT_EQ(Get(u"Z9", u"title"), Failed(GFWK_KEYNOTFOUND));
    EXPECT_EQ(Set(u"A1", u"price", u"13.00"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Set(u"A1", u"price", u"13.00"), SFWK_OK) << "an equal value writes nothing";
    EXPECT_EQ(Set(u"Z9", u"title", u"Zip"), SFWK_KEYNOTFOUND);
    EXPECT_EQ(Set(u"C3", u"title", u"Clamp", true), SFWK_OK) << ErrorText();
    EXPECT_EQ(Dump(), "A1|Anchor|13.00\nB2|Bolt|0.10\nC3|Clamp|");
    EXPECT_EQ(Get(u"C3", u"title"), u"Clamp");
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// A value with line breaks of any style is stored with one line end for each, as psql and
// sqlite3 read it, and reads back with as many breaks.
TEST_P(OdbcSourceTest, LineBreaksInValuesAreStoredOnceEach) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}});
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(Backend())) << Messages();
    EXPECT_EQ(Set(u"A1", u"title", u"one\r\ntwo\nthree\rfour"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Sql("SELECT length(title) FROM " + table_), "21");
    const std::string chr = Backend() == OdbcBackend::kSqlite ? "char" : "chr";
    EXPECT_EQ(Sql("SELECT replace(replace(title, " + chr + "(13), '<CR>'), " + chr + "(10), '<LF>') FROM " + table_),
              "one<CR><LF>two<CR><LF>three<CR><LF>four");
    EXPECT_EQ(Get(u"A1", u"title"), u"one\rtwo\rthree\rfour");
}

// Keys and values are data: whatever they hold reaches the row as written and never the SQL
// text (a key pasted into the text would match other rows or change the statement).
TEST_P(OdbcSourceTest, KeysAndValuesAreNeverSql) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}, {"B2", "Bolt", "2"}});
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(Backend())) << Messages();
    struct Case {
        const char* what;
        std::string key;
        std::string value;
    };
    const Case cases[] = {
        {"quotation marks", "O'Brien \"7\"", "it's \"quoted\""},
        {"semicolons", "k;1", "a; DROP TABLE x; b"},
        {"a statement", "x'; DELETE FROM " + table_ + "; --", "y'); DELETE FROM " + table_ + "; --"},
        {"a condition", "' OR '1'='1", "1=1"},
        {"a comment", "k -- c", "-- nothing /* more */"},
        {"a parameter marker", "?", "? ?"},
        {"backslashes", "a\\b", "\\x00\\'"},
        {"non-ASCII", "Kü-1", "Café ‘x’ – 😀"},
        {"an empty value", "E1", ""},
        {"a long value", "L1", std::string(3000, 'v') + "end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string key = FromUtf8(c.key), value = FromUtf8(c.value);
        EXPECT_EQ(Set(key, u"title", value, true), SFWK_OK) << ErrorText();
        EXPECT_EQ(Sql("SELECT count(*) FROM " + table_ + " WHERE sku = " + Literal(c.key)), "1");
        EXPECT_EQ(TitleOf(c.key), c.value);
        EXPECT_EQ(Get(key, u"title"), value);
        // The update path binds them the same way.
        EXPECT_EQ(Set(key, u"price", value), SFWK_OK) << ErrorText();
        EXPECT_EQ(Sql("SELECT price FROM " + table_ + " WHERE sku = " + Literal(c.key)), c.value);
    }
    EXPECT_EQ(Sql("SELECT sku, title, price FROM " + table_ + " WHERE sku IN ('A1', 'B2') ORDER BY sku"),
              "A1|Anchor|1\nB2|Bolt|2");
    EXPECT_EQ(Sql("SELECT count(*) FROM " + table_), std::to_string(2 + std::size(cases)));
}

// A value far over the first buffer comes back whole, read in parts that the buffer doubles for.
TEST_P(OdbcSourceTest, LongValuesAreReadInParts) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}});
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(Backend())) << Messages();
    for (const std::size_t units : {1023u, 1024u, 1025u, 2000u, 100000u}) {
        SCOPED_TRACE(units);
        std::u16string value;
        for (std::size_t i = 0; i < units; ++i) value.push_back(static_cast<char16_t>(u'a' + i % 26));
        Sql("UPDATE " + table_ + " SET title = " + Literal(ToUtf8(value)) + " WHERE sku = 'A1'");
        EXPECT_EQ(Get(u"A1", u"title"), value);
        // Two bytes a character in UTF-8, and a character that ends a part in the middle.
        const std::u16string accented = u"é" + value.substr(0, units / 2) + u"😀";
        EXPECT_EQ(Set(u"A1", u"title", accented), SFWK_OK) << ErrorText();
        EXPECT_EQ(Get(u"A1", u"title"), accented);
        EXPECT_EQ(TitleOf("A1"), ToUtf8(accented));
    }
}

// Blanks that end a value go (a fixed-width column pads), unless the field has 'S'. SQLite does
// not pad CHAR columns; PostgreSQL does.
TEST_P(OdbcSourceTest, TrailingBlanksAreTrimmedUnlessKept) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "ABC", "x  "}}, "sku varchar(40), title char(10), price text");
    UseDD(u"\tsku[* D\"$T\"]\ttitle[D\"$T\"]\tprice[D\"$T\"]\tcode[F\"title\" D\"$T\" S]\tnote[F\"price\" D\"$T\" S]");
    ASSERT_TRUE(Open(Backend())) << Messages();
    EXPECT_EQ(Get(u"A1", u"title"), u"ABC");
    EXPECT_EQ(Get(u"A1", u"price"), u"x");
    EXPECT_EQ(Get(u"A1", u"code"), IsPostgres(Backend()) ? u"ABC       " : u"ABC");
    EXPECT_EQ(Get(u"A1", u"note"), u"x  ");
}

// An update whose key matches no row changes nothing and says so; the read before a set finds
// such keys first, so the write is asked for directly.
TEST_P(OdbcSourceTest, AnUpdateThatMatchesNothingFails) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}});
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(Backend())) << Messages();
    const std::string before = Dump();
    EXPECT_EQ(SetOdbcField(error_, ustring(u"x"), U16(table_), u"sku", u"Z9", u"title", 1, *Source(), *dd_, false),
              SFWK_ODBCUPDATEERROR);
    EXPECT_EQ(ErrorText(), "No rows found to update");
    EXPECT_EQ(Dump(), before);
    // An insert of a row the table refuses says what the driver said, and adds nothing.
    Sql("CREATE UNIQUE INDEX " + table_ + "_sku ON " + table_ + " (sku)");
    EXPECT_EQ(SetOdbcField(error_, ustring(u"x"), U16(table_), u"sku", u"A1", u"title", 1, *Source(), *dd_, true),
              SFWK_ODBCUPDATEERROR);
    EXPECT_NE(ErrorText(), "");
    EXPECT_EQ(ErrorText().find('['), std::string::npos) << ErrorText();
    EXPECT_EQ(Dump(), before);
}

// One key, one record: an update that would change several rows changes none.
TEST_P(OdbcSourceTest, AnUpdateOfSeveralRowsIsRolledBack) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}, {"A1", "Anchor", "2"}, {"B2", "Bolt", "3"}});
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(Backend())) << Messages();
    const std::string before = Dump();
    EXPECT_EQ(Set(u"A1", u"title", u"Anchors"), SFWK_MULTIPLEVALUES);
    EXPECT_EQ(ErrorText(), "2 rows found to update");
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Set(u"B2", u"title", u"Bolts"), SFWK_OK) << "the connection goes on";
    EXPECT_EQ(TitleOf("B2"), "Bolts");
}

// The key and the value are bound from buffers of their own: a value that equals another key,
// or is longer than the key, changes the key's row only.
TEST_P(OdbcSourceTest, TheKeyAndTheValueAreBoundApart) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}, {"B2", "Bolt", "2"}});
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(Backend())) << Messages();
    EXPECT_EQ(Set(u"A1", u"title", u"B2"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Set(u"B2", u"title", u"a title longer than its key"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Set(u"C3", u"title", u"A1", true), SFWK_OK) << ErrorText();
    EXPECT_EQ(Dump(), "A1|B2|1\nB2|a title longer than its key|2\nC3|A1|");
}

// The quoting modifier changes nothing: a bound value is stored as it is.
TEST_P(OdbcSourceTest, QuotedFieldsStoreTheValueAsItIs) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}});
    UseDD(u"\tsku[* D\"$T\" Q]\ttitle[D\"$T\" ']");
    ASSERT_TRUE(Open(Backend())) << Messages();
    EXPECT_EQ(Set(u"A1", u"title", u"O'Neil"), SFWK_OK) << ErrorText();
    EXPECT_EQ(TitleOf("A1"), "O'Neil");
    EXPECT_EQ(Get(u"A1", u"title"), u"O'Neil");
}

// 'W' on the key field never puts the key text into the statement: the key is compared as
// any key is, and no record is created under it.
TEST_P(OdbcSourceTest, AKeyFieldWithWIsStillABoundKey) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}, {"B2", "Bolt", "2"}});
    UseDD(u"\tsku[* D\"$T\" W]\ttitle[D\"$T\"]");
    ASSERT_TRUE(Open(Backend())) << Messages();
    const std::string before = Dump();
    for (const char16_t* key : {u"1=1", u"sku = sku", u"x' OR '1'='1"}) {
        SCOPED_TRACE(ToUtf8(key));
        EXPECT_EQ(Get(key, u"title"), Failed(GFWK_KEYNOTFOUND));
        EXPECT_EQ(Set(key, u"title", u"changed"), SFWK_KEYNOTFOUND);
        EXPECT_EQ(Set(key, u"title", u"changed", true), SFWK_ODBCUPDATEERROR);
        EXPECT_EQ(ErrorText(), "Can't create records using a custom WHERE clause");
    }
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Set(u"A1", u"title", u"Anchors"), SFWK_OK) << ErrorText();
    EXPECT_EQ(TitleOf("A1"), "Anchors");
}

// Custom conditions ('V') narrow the rows; each stays within parentheses, so that an OR in one
// cannot widen the key test.
TEST_P(OdbcSourceTest, CustomConditionsNarrowTheRows) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}, {"A1", "Anchor (old)", "0"}, {"B2", "Bolt", "1"}});
    UseDD(u"\tsku[* D\"$T\" V\"price <> 'x' OR price IS NULL\"]\ttitle[D\"$T\" V\"price = '1'\"]"
          u"\told[F\"title\" D\"$T\" V\"price = '0' OR price = '9'\"]");
    ASSERT_TRUE(Open(Backend())) << Messages();
    EXPECT_EQ(Get(u"A1", u"title"), u"Anchor");
    EXPECT_EQ(Get(u"A1", u"old"), u"Anchor (old)");
    EXPECT_EQ(Set(u"A1", u"old", u"Anchor (older)"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Sql("SELECT title FROM " + table_ + " ORDER BY sku, price"), "Anchor (older)\nAnchor\nBolt");
}

// The same field read again reuses the statement; other fields and tables, and statements
// that fail, do not disturb the ones kept.
TEST_P(OdbcSourceTest, ManyStatementsOnOneConnection) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}, {"B2", "Bolt", "2"}});
    std::u16string dd = u"\tsku[* D\"$T\"]\ttitle[D\"$T\"]\tprice[D\"$T\"]\tbad[D\"nosuchtable\"]";
    for (int i = 0; i < 12; ++i) dd += u"\tf" + U16(std::to_string(i)) + u"[F\"sku\" D\"$T\"]";
    UseDD(dd);
    ASSERT_TRUE(Open(Backend())) << Messages();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 12; ++i) EXPECT_EQ(Get(u"B2", (u"f" + U16(std::to_string(i))).c_str()), u"B2");
        EXPECT_EQ(Get(u"A1", u"bad"), Failed(GFWK_ODBCQUERYERROR));
        EXPECT_NE(ErrorText(), "");
        EXPECT_EQ(Set(u"A1", u"price", U16(std::to_string(round))), SFWK_OK) << ErrorText();
        EXPECT_EQ(Get(u"A1", u"title"), u"Anchor");
    }
    EXPECT_EQ(Dump(), "A1|Anchor|2\nB2|Bolt|2");
}

TEST_P(OdbcSourceTest, FieldsWithoutATableAreRefused) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}});
    UseDD(u"\tsku[* D\"$T\"]\ttitle");
    ASSERT_TRUE(Open(Backend())) << Messages();
    ustring value;
    MacStatus status = 0;
    EXPECT_EQ(GetFieldWithKey(value, status, error_, u"A1", u"title", 0, false, Source(), dd_), GFWK_ODBCQUERYERROR);
    EXPECT_EQ(status, kMacBadParameter);
    EXPECT_EQ(ErrorText(), "Field has no associated table in DD");
    EXPECT_EQ(SetOdbcField(error_, ustring(u"x"), u"", u"sku", u"A1", u"title", 1, *Source(), *dd_, false),
              SFWK_ODBCUPDATEERROR);
    EXPECT_EQ(ErrorText(), "Field has no associated table in DD");
}

// A driver's diagnostic reaches the error text without the bracketed names of the manager and
// the driver, cut at its first line.
TEST_P(OdbcSourceTest, DriverDiagnosticsBecomeErrorTexts) {
    SKIP_UNLESS_AVAILABLE(Backend());
    MakeCatalog({{"A1", "Anchor", "1"}});
    UseDD(u"\tsku[* D\"$T\"]\ttitle[D\"nosuchtable\"]\tprice[D\"$T\" F\"no such column\"]");
    ASSERT_TRUE(Open(Backend())) << Messages();
    EXPECT_EQ(Get(u"A1", u"title"), Failed(GFWK_ODBCQUERYERROR));
    const std::string missingTable = ErrorText();
    EXPECT_NE(missingTable.find("nosuchtable"), std::string::npos) << missingTable;
    EXPECT_EQ(Get(u"A1", u"price"), Failed(GFWK_ODBCQUERYERROR));
    const std::string syntax = ErrorText();
    for (const std::string& text : {missingTable, syntax}) {
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("[]\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_NE(text.front(), ' ') << text;
    }
    EXPECT_EQ(Set(u"A1", u"price", u"2"), SFWK_ODBCUPDATEERROR);
    EXPECT_EQ(Get(u"A1", u"sku"), u"A1") << "the connection goes on";
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcSourceTest,
                         ::testing::Values(OdbcBackend::kSqlite, OdbcBackend::kPostgresUnicode), BackendName);

// Bytes a database holds that are no UTF-8 come back as U+FFFD, and the row stays readable.
// (A UTF-8 database of PostgreSQL holds no such bytes.)
using OdbcSqliteTest = OdbcFixture;

TEST_F(OdbcSqliteTest, UndecodableBytesReadAsReplacementCharacters) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kSqlite);
    CreateTable(OdbcBackend::kSqlite, table_, kCatalogColumns);
    Sql(OdbcBackend::kSqlite, "INSERT INTO " + table_ + " VALUES ('A1', CAST(X'41C32842FF' AS TEXT), '1')");
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(OdbcBackend::kSqlite)) << Messages();
    EXPECT_EQ(Get(u"A1", u"title"), u"A\uFFFD(B\uFFFD");
    EXPECT_EQ(Get(u"A1", u"price"), u"1");
}

// ---- Descriptor encodings

struct EncodingCase {
    const char* name;
    OdbcBackend backend;
    const char16_t* encoding;  // the '%' argument
    const char* extra;         // appended to the connection string
    const char* value;         // UTF-8; every character has a byte in the encoding
};

class OdbcEncodingTest : public OdbcFixture, public ::testing::WithParamInterface<EncodingCase> {};

// Values written in the descriptor's encoding are the right characters for psql and sqlite3, and
// characters the database holds come back as themselves.
TEST_P(OdbcEncodingTest, NonAsciiValuesRoundTrip) {
    const EncodingCase& c = GetParam();
    SKIP_UNLESS_AVAILABLE(c.backend);
    CreateTable(c.backend, table_, kCatalogColumns);
    Sql(c.backend, "INSERT INTO " + table_ + " VALUES ('A1', 'Ärger – “Zitat” €', NULL)");
    UseDD(u"\tsku[* D\"$T\" %\"" + std::u16string(c.encoding) + u"\"]\ttitle[D\"$T\"]\tprice[D\"$T\"]");
    ASSERT_TRUE(Open(Connection(c.backend) + U16(c.extra))) << Messages();
    EXPECT_EQ(OdbcOf(*Source())->wide, std::u16string_view(c.encoding) == u"UTF-16");

    EXPECT_EQ(Get(u"A1", u"title"), FromUtf8("Ärger – “Zitat” €"));
    EXPECT_EQ(Get(u"A1", u"price"), u"") << "NULL reads as empty";
    const std::u16string value = FromUtf8(c.value);
    EXPECT_EQ(Set(u"A1", u"price", value), SFWK_OK) << ErrorText();
    EXPECT_EQ(Sql(c.backend, "SELECT price FROM " + table_ + " WHERE sku = 'A1'"), c.value);
    EXPECT_EQ(Get(u"A1", u"price"), value);
    const std::u16string key = FromUtf8("Schlüssel-ß");
    EXPECT_EQ(Set(key, u"title", value, true), SFWK_OK) << ErrorText();
    EXPECT_EQ(Sql(c.backend, "SELECT title FROM " + table_ + " WHERE sku = 'Schlüssel-ß'"), c.value);
    EXPECT_EQ(Get(key, u"title"), value);
}

const EncodingCase kEncodingCases[] = {
    {"Utf8OverSqlite", OdbcBackend::kSqlite, u"UTF-8", "", "Café – ‘x’ € 😀 ✓"},
    {"Utf8OverPostgresAnsi", OdbcBackend::kPostgresAnsi, u"UTF-8", "", "Café – ‘x’ € 😀 ✓"},
    {"Utf16OverPostgresUnicode", OdbcBackend::kPostgresUnicode, u"UTF-16", "", "Café – ‘x’ € 😀 ✓"},
    {"Windows1252OverPostgresAnsi", OdbcBackend::kPostgresAnsi, u"Windows", ";ConnSettings=SET client_encoding TO WIN1252",
     "Café – ‘x’ € Œuvre"},
};

INSTANTIATE_TEST_SUITE_P(Descriptors, OdbcEncodingTest, ::testing::ValuesIn(kEncodingCases),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// ---- Opening

class OdbcOpenTest : public OdbcFixture {
protected:
    void TearDown() override {
        for (const std::string& role : roles_) Sql(OdbcBackend::kPostgresUnicode, "DROP ROLE IF EXISTS " + role, false);
        GetCurrentDDHolder().dd = nullptr;  // the fixture frees it
        OdbcFixture::TearDown();
    }
    std::string Role(const std::string& password) {
        const std::string role = "r" + UniqueTableName();
        Sql(OdbcBackend::kPostgresUnicode, "CREATE ROLE " + role + " LOGIN PASSWORD " + Literal(password));
        Sql(OdbcBackend::kPostgresUnicode, "GRANT ALL ON SCHEMA public TO " + role);
        roles_.push_back(role);
        return role;
    }
    bool LoggedText(std::string_view text) const {
        for (const std::u16string& entry : MessageTexts())
            if (ToUtf8(entry).find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> roles_;
};

// Data source names match exactly; a name without '=' that names none is no connection string.
TEST_F(OdbcOpenTest, DataSourceNamesMatchExactly) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kSqlite);
    for (const auto& [backend, dsn] : {std::pair{OdbcBackend::kSqlite, kLiteDsn},
                                       std::pair{OdbcBackend::kPostgresUnicode, kPostgresDsn}}) {
        if (!MissingFor(backend).empty()) continue;  // PostgreSQL: run through scripts/with-postgres.sh
        SCOPED_TRACE(Name(backend));
        UseDD(kCatalogDD);
        LoggedEntries().clear();
        std::u16string other(dsn);
        for (char16_t& c : other)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        EXPECT_FALSE(Open(other));
        EXPECT_EQ(Source(), nullptr);
        ASSERT_EQ(LoggedEntries().size(), 1u);
        EXPECT_EQ(LoggedEntries()[0].text, ExpectedEntry(kLogFatalError, kOdbcMsgNoSuchDsn, {}));
        LoggedEntries().clear();
        ASSERT_TRUE(Open(dsn)) << Messages();
        EXPECT_EQ(std::u16string(OdbcOf(*Source())->name), dsn);
        EXPECT_FALSE(OdbcOf(*Source())->driverFlag);
        EXPECT_EQ(Source()->kind, kODBCKind);
        EXPECT_EQ(Source()->charset, 2);
        EXPECT_EQ(Get(u"A1", u"title"), Failed(GFWK_ODBCQUERYERROR)) << "connected; the table is not there";
        CloseOdbcSource(log_);
    }
}

TEST_F(OdbcOpenTest, FailuresAreLoggedAndLeaveTheSlotEmpty) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kSqlite);
    UseDD(kCatalogDD);
    struct Case {
        const char* what;
        std::u16string name;
        std::u16string user;
        std::u16string password;
        int32_t message;
    };
    const Case cases[] = {
        {"no such data source", u"NoSuchDsn", u"", u"", kOdbcMsgNoSuchDsn},
        {"no such driver", u"DRIVER=No Such Driver;Database=x", u"", u"", kOdbcMsgConnectionFailed},
        {"a connection string over 256 units", u"DRIVER=SQLite3;Database=" + std::u16string(220, u'x'), u"user",
         u"secret", kOdbcMsgConnectionFailed},
        {"the user and password parts count", u"DRIVER=SQLite3;Database=" + std::u16string(200, u'x'),
         std::u16string(20, u'u'), std::u16string(20, u'p'), kOdbcMsgConnectionFailed},
        {"a database that cannot be made", u"DRIVER=SQLite3;Database=/nonexistent/folder/x.db", u"", u"",
         kOdbcMsgConnectionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggedEntries().clear();
        EXPECT_FALSE(Open(c.name, c.user, c.password));
        EXPECT_EQ(Source(), nullptr);
        ASSERT_EQ(LoggedMessagesOf(), std::vector<int32_t>{c.message}) << Messages();
    }
    // Exactly at the limit: 256 units with the parts and their 12 units.
    const std::u16string fits = U16("DRIVER=SQLite3;Database=" + sqliteFile_ + ";Timeout=");
    const std::u16string name = fits + std::u16string(256 - 12 - fits.size() - 2, u'1');
    LoggedEntries().clear();
    EXPECT_TRUE(Open(name, u"u", u"p")) << Messages();
    LoggedEntries().clear();
    EXPECT_FALSE(Open(name + u"1", u"u", u"p"));
    EXPECT_EQ(ToUtf8(LoggedEntries().at(0).text).find("connection string longer than 256 units") != std::string::npos,
              true)
        << Messages();
}

// The connection string handed to the driver: UID and PWD parts only for a user or password
// that is given, in braces when the value needs them. The manager's trace shows what it got
// (it stars out passwords itself).
TEST_F(OdbcOpenTest, UserAndPasswordPartsOfAConnectionString) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kSqlite);
    UseDD(kCatalogDD);
    const std::string base = "DRIVER=SQLite3;Database=" + sqliteFile_;
    struct Case {
        std::u16string user;
        std::u16string password;
        std::string sent;  // after the base
    };
    const Case cases[] = {
        {u"u", u"", ";UID=u"},
        {u"", u"", ""},
        {u"", u"p", ";PWD=*"},
        {u"u", u"pw", ";UID=u;PWD=**"},
        {u"a;b", u"", ";UID={a;b}"},
        {u" lead", u"", ";UID={ lead}"},
        {u"trail ", u"", ";UID={trail }"},
        {u"in side", u"", ";UID=in side"},
        {u"br{ace}", u"", ";UID={br{ace}}}"},
    };
    const std::string trace = sandbox_.Posix("tmp/trace.log");
    {
        OdbcTrace tracing(trace);
        ASSERT_TRUE(tracing.Started());
        for (const Case& c : cases) {
            EXPECT_TRUE(Open(U16(base), c.user, c.password)) << Messages();
            CloseOdbcSource(log_);
        }
    }
    std::vector<std::string> sent;
    for (const auto& entry : OdbcTraceEntries(trace, "SQLDriverConnectW"))
        for (const std::string& line : entry)
            if (line.rfind("Str In = [", 0) == 0) sent.push_back(line.substr(10, line.find("][length") - 10));
    ASSERT_EQ(sent.size(), std::size(cases));
    // Each ends with the SQLite driver's busy time-out: the default waiting time, in milliseconds.
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], base + cases[i].sent + ";Timeout=30000") << i;
}

// A driver whose description names Microsoft Access takes values over 255 characters as long
// text; other drivers take every value as plain text.
TEST_F(OdbcOpenTest, AccessDriversBindLongValuesAsLongText) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kSqlite);
    CreateTable(OdbcBackend::kSqlite, table_, kCatalogColumns, DsnDatabase());
    Sql(OdbcBackend::kSqlite, "INSERT INTO " + table_ + " VALUES ('A1', 'Anchor', '1')", true, DsnDatabase());
    UseDD(kCatalogDD);
    for (const auto& [dsn, longType] : {std::pair{kAccessDsn, "-1 SQL_LONGVARCHAR"}, std::pair{kLiteDsn, "12 SQL_VARCHAR"}}) {
        SCOPED_TRACE(ToUtf8(dsn));
        const std::string trace = sandbox_.Posix("tmp/bind-" + ToUtf8(dsn) + ".log");
        ASSERT_TRUE(Open(dsn)) << Messages();
        EXPECT_EQ(OdbcOf(*Source())->driverFlag, std::u16string_view(dsn) == kAccessDsn);
        {
            OdbcTrace tracing(trace);
            ASSERT_TRUE(tracing.Started());
            EXPECT_EQ(SetOdbcField(error_, ustring(std::u16string(300, u'l')), U16(table_), u"sku", u"A1", u"title", 1,
                                   *Source(), *dd_, false),
                      SFWK_OK)
                << ErrorText();
            EXPECT_EQ(SetOdbcField(error_, ustring(std::u16string(200, u's')), U16(table_), u"sku", u"A1", u"price", 2,
                                   *Source(), *dd_, false),
                      SFWK_OK)
                << ErrorText();
        }
        std::vector<std::string> types;  // of the values, bound first in an update
        for (const auto& entry : OdbcTraceEntries(trace, "SQLBindParameter")) {
            bool first = false;
            for (const std::string& line : entry) {
                if (line == "Param Number = 1") first = true;
                if (first && line.rfind("SQL Type = ", 0) == 0) types.push_back(line.substr(11));
            }
        }
        EXPECT_EQ(types, (std::vector<std::string>{longType, "12 SQL_VARCHAR"}));
        EXPECT_EQ(Sql(OdbcBackend::kSqlite, "SELECT length(title), length(price) FROM " + table_, true, DsnDatabase()),
                  "300|200");
        CloseOdbcSource(log_);
    }
}

// psqlODBC takes a braced password with ';' and '}' in it, and blanks at its ends; a wrong one
// is refused without showing the password anywhere.
TEST_F(OdbcOpenTest, PasswordsReachTheServerWhateverTheyHold) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kPostgresUnicode);
    UseDD(kCatalogDD);
    const std::u16string connection = U16(std::string("Driver=PostgreSQL Unicode;Servername=") + PostgresSocket() +
                                          ";Database=catalog");
    for (const std::string password : {"se;c}ret", " blank ends ", "{braced}", "plain"}) {
        SCOPED_TRACE(password);
        const std::string role = Role(password);
        LoggedEntries().clear();
        ASSERT_TRUE(Open(connection, U16(role), FromUtf8(password))) << Messages();
        EXPECT_EQ(Get(u"A1", u"title"), Failed(GFWK_ODBCQUERYERROR)) << "connected; the table is not there";
        EXPECT_EQ(std::u16string(OdbcOf(*Source())->user), U16(role));
        CloseOdbcSource(log_);
        EXPECT_FALSE(Open(connection, U16(role), FromUtf8(password + "x")));
        ASSERT_EQ(LoggedMessagesOf(), std::vector<int32_t>{kOdbcMsgConnectionFailed}) << Messages();
        EXPECT_TRUE(LoggedText("password authentication failed")) << Messages();
        EXPECT_FALSE(LoggedText(password)) << Messages();
    }
}

// Passwords in the connection text itself are neither kept with the source nor shown in a
// message.
TEST_F(OdbcOpenTest, PasswordsInTheConnectionTextAreNotKept) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kSqlite);
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(U16("DRIVER=SQLite3;PWD=hunter2;Database=" + sqliteFile_ + "; Password = swordfish"), u"u",
                     u"letmein"))
        << Messages();
    const std::string kept = ToUtf8(OdbcOf(*Source())->name);
    EXPECT_EQ(kept, "DRIVER=SQLite3;Database=" + sqliteFile_);
    EXPECT_EQ(std::u16string(OdbcOf(*Source())->user), u"u");
    CloseOdbcSource(log_);
    // The SQLite driver names the database it could not open; the password attributes stay
    // starred even if a driver should echo the whole string.
    EXPECT_FALSE(Open(u"DRIVER=SQLite3;Database=/nonexistent/hunter2/letmein.db;PWD=hunter2", u"u", u"letmein"));
    ASSERT_EQ(LoggedMessagesOf(), std::vector<int32_t>{kOdbcMsgConnectionFailed}) << Messages();
    EXPECT_FALSE(LoggedText("hunter2")) << Messages();
    EXPECT_FALSE(LoggedText("letmein")) << Messages();
}

TEST_F(OdbcOpenTest, TheCurrentDescriptorNamesTheDataSource) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kSqlite);
    CurrentDDHolder& holder = GetCurrentDDHolder();
    holder.tried = true;
    holder.dd = nullptr;
    EXPECT_FALSE(OpenCurrentOdbc(u"", u"", log_));
    EXPECT_EQ(LoggedMessagesOf(), std::vector<int32_t>{kDataSourceMsgNoDD});

    UseDD(kCatalogDD);
    holder.dd = dd_;
    LoggedEntries().clear();
    EXPECT_FALSE(OpenCurrentOdbc(u"", u"", log_));
    EXPECT_EQ(LoggedMessagesOf(), std::vector<int32_t>{kDataSourceMsgNoDsn});

    UseDD(u"\tsku[* D\"$T\" &\"CatalogLite\"]\ttitle[D\"$T\"]");
    holder.dd = dd_;
    LoggedEntries().clear();
    ASSERT_TRUE(OpenCurrentOdbc(u"", u"", log_)) << Messages();
    DataSource* first = Source();
    EXPECT_EQ(std::u16string(OdbcOf(*first)->name), kLiteDsn);
    // Opening again closes what slot 1 held first.
    ASSERT_TRUE(OpenCurrentOdbc(u"", u"", log_)) << Messages();
    EXPECT_NE(Source(), nullptr);
    CloseOdbcSource(log_);
    EXPECT_EQ(Source(), nullptr);
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// ---- Transactions on PostgreSQL

class OdbcTransactionTest : public OdbcFixture {
protected:
    void SetUp() override {
        OdbcFixture::SetUp();
        if (Skipped(OdbcBackend::kPostgresUnicode)) return;
        application_ = "vc_" + table_;
        CreateTable(OdbcBackend::kPostgresUnicode, table_,
                    "sku varchar(40) PRIMARY KEY, title varchar(10), price text CHECK (price <> 'bad')");
        Sql(OdbcBackend::kPostgresUnicode, "INSERT INTO " + table_ + " VALUES ('A1', 'Anchor', '1'), ('B2', 'Bolt', '2')");
        UseDD(kCatalogDD);
    }
    // The connection string tags the connection with an application name of its own.
    bool OpenTagged() {
        return Open(Connection(OdbcBackend::kPostgresUnicode) + U16(";ConnSettings=SET application_name TO '" +
                                                                     application_ + "'"));
    }
    // The states of this test's connections as the server sees them.
    std::string States() {
        return Sql(OdbcBackend::kPostgresUnicode,
                   "SELECT state FROM pg_stat_activity WHERE application_name = " + Literal(application_));
    }
    std::string Dump() {
        return Sql(OdbcBackend::kPostgresUnicode, "SELECT sku, title, price FROM " + table_ + " ORDER BY sku");
    }
    std::string application_;
};

TEST_F(OdbcTransactionTest, EveryAccessEndsItsTransaction) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kPostgresUnicode);
    ASSERT_TRUE(OpenTagged()) << Messages();
    EXPECT_EQ(States(), "idle");
    EXPECT_EQ(Get(u"A1", u"title"), u"Anchor");
    EXPECT_EQ(States(), "idle");
    EXPECT_EQ(Get(u"Z9", u"title"), Failed(GFWK_KEYNOTFOUND));
    EXPECT_EQ(States(), "idle");

    // The read of a set keeps its transaction for the write.
    ustring value;
    MacStatus status = 0;
    EXPECT_EQ(GetOdbcField(value, status, error_, U16(table_), u"sku", u"A1", u"title", 1, *Source(), *dd_, true),
              GFWK_OK);
    EXPECT_EQ(States(), "idle in transaction");
    EXPECT_EQ(Set(u"A1", u"title", u"Anchors"), SFWK_OK) << ErrorText();
    EXPECT_EQ(States(), "idle");
    EXPECT_EQ(Set(u"A1", u"title", u"Anchors"), SFWK_OK) << "nothing to write";
    EXPECT_EQ(States(), "idle");
    EXPECT_EQ(Set(u"Z9", u"title", u"x"), SFWK_KEYNOTFOUND);
    EXPECT_EQ(States(), "idle");

    CloseAllDataSources();
    EXPECT_EQ(States(), "") << "no connection is left";
}

// A write the server refuses leaves the row as it was before the set's read.
TEST_F(OdbcTransactionTest, AFailedWriteLeavesTheRowAsItWas) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kPostgresUnicode);
    ASSERT_TRUE(OpenTagged()) << Messages();
    const std::string before = Dump();
    struct Case {
        const char16_t* key;
        const char16_t* field;
        const char16_t* value;
        bool create;
        SFWKResult result;
    };
    const Case cases[] = {
        {u"A1", u"price", u"bad", false, SFWK_ODBCUPDATEERROR},             // a check
        {u"A1", u"title", u"far longer than ten", false, SFWK_ODBCUPDATEERROR},  // a column's width
        {u"C3", u"price", u"bad", true, SFWK_ODBCUPDATEERROR},             // an insert that fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.value));
        EXPECT_EQ(Set(c.key, c.field, c.value, c.create), c.result);
        EXPECT_NE(ErrorText(), "");
        EXPECT_EQ(Dump(), before);
        EXPECT_EQ(States(), "idle");
    }
    EXPECT_EQ(Set(u"A1", u"price", u"3"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Dump(), "A1|Anchor|3\nB2|Bolt|2");
}

// Keys travel as character parameters. psqlODBC sends them without a type, so PostgreSQL reads
// a key of an integer column as an integer: digits find their row, anything else is an error of
// the query.
TEST_F(OdbcTransactionTest, KeysOfAnIntegerColumn) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kPostgresUnicode);
    const std::string table = table_ + "_n";
    CreateTable(OdbcBackend::kPostgresUnicode, table, "id integer PRIMARY KEY, title text");
    Sql(OdbcBackend::kPostgresUnicode, "INSERT INTO " + table + " VALUES (7, 'Seven')");
    UseDD(u"\tid[* D\"$T_n\"]\ttitle[D\"$T_n\"]");
    ASSERT_TRUE(Open(OdbcBackend::kPostgresUnicode)) << Messages();
    EXPECT_EQ(Get(u"7", u"title"), u"Seven");
    EXPECT_EQ(Get(u"007", u"title"), u"Seven");
    EXPECT_EQ(Get(u"8", u"title"), Failed(GFWK_KEYNOTFOUND));
    EXPECT_EQ(Get(u"7a", u"title"), Failed(GFWK_ODBCQUERYERROR));
    EXPECT_NE(ErrorText().find("invalid input syntax for type integer"), std::string::npos) << ErrorText();
    EXPECT_EQ(Set(u"7", u"title", u"Sieben"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Set(u"9", u"title", u"Nine", true), SFWK_OK) << ErrorText();
    EXPECT_EQ(Sql(OdbcBackend::kPostgresUnicode, "SELECT id, title FROM " + table + " ORDER BY id"), "7|Sieben\n9|Nine");
}

// ---- Locks another client holds

// A second client that holds a lock until it is released: sqlite3 or psql reading its commands
// from a pipe, whose transaction stays open until the pipe closes.
class LockHolder {
public:
    LockHolder() = default;
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { Release(); }

    // Starts the program, sends it the commands and waits (at most a minute) for a line that
    // is the marker, which the commands print once the lock is taken. False when it never came.
    bool Start(std::vector<std::string> argv, const std::string& commands, const std::string& marker) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const bool spawned = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (!spawned) {
            pid_ = -1;
            return false;
        }
        if (write(input_, commands.data(), commands.size()) != static_cast<ssize_t>(commands.size())) return false;
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(n));
            if (("\n" + seen).find("\n" + marker + "\n") != std::string::npos) return true;
        }
        return false;
    }

    // Closes the program's input, which ends its transaction and the program, and waits for it.
    void Release() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        if (output_ >= 0) close(output_);
        output_ = -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// The sources wait one second for a lock here, not the 30 s of the default.
class OdbcLockTest : public OdbcFixture {
protected:
    void SetUp() override {
        OdbcFixture::SetUp();
        saved_ = GetDataSourceSettings();
        SetDataSourceSettings(DataSourceSettings{1});
    }
    void TearDown() override {
        SetDataSourceSettings(saved_);
        OdbcFixture::TearDown();
    }
    // Seconds since the clock was started.
    double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    void StartClock() { start_ = std::chrono::steady_clock::now(); }

    // Bounds a wait by far less than the default's 30 s (and a SQLite driver's own 100 s), so
    // that a test of a source that ignored the setting fails rather than passing late.
    static constexpr double kWaitBound = 15;

    DataSourceSettings saved_;
    std::chrono::steady_clock::time_point start_;
};

TEST_F(OdbcLockTest, TheWaitingTimeIsAtLeastOneSecond) {
    SetDataSourceSettings(DataSourceSettings{0});
    EXPECT_EQ(GetDataSourceSettings().waitSeconds, 1);
    SetDataSourceSettings(DataSourceSettings{-5});
    EXPECT_EQ(GetDataSourceSettings().waitSeconds, 1);
    SetDataSourceSettings(DataSourceSettings{45});
    EXPECT_EQ(GetDataSourceSettings().waitSeconds, 45);
    EXPECT_EQ(DataSourceSettings{}.waitSeconds, 30);
}

// A sqlite3 process holds its database locked: a get and a set fail after the waiting time
// with the driver's message, however the source was named (a connection text, a data source,
// a connection text that names the data source, whose configuration says 30 s), and succeed
// once the lock is gone.
TEST_F(OdbcLockTest, ASqliteLockEndsTheWaitWithTheDriversMessage) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kSqlite);
    struct Case {
        const char* what;
        std::u16string name;
        std::string database;
    };
    const Case cases[] = {
        {"a connection text", Connection(OdbcBackend::kSqlite), sqliteFile_},
        {"a data source", kLiteDsn, DsnDatabase()},
        {"a connection text naming the data source", u"DSN=" + std::u16string(kLiteDsn), DsnDatabase()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string table = table_ + "_" + std::to_string(&c - cases);
        CreateTable(OdbcBackend::kSqlite, table, kCatalogColumns, c.database);
        Sql(OdbcBackend::kSqlite, "INSERT INTO " + table + " VALUES ('A1', 'Anchor', '1')", true, c.database);
        ASSERT_TRUE(ReadText(U16("\tsku[* D\"" + table + "\"]\ttitle[D\"" + table + "\"]\n"))) << Messages();
        ASSERT_TRUE(Open(c.name)) << Messages();
        {
            LockHolder holder;
            ASSERT_TRUE(holder.Start({"sqlite3", "-batch", c.database},
                                     "BEGIN EXCLUSIVE;\nUPDATE " + table + " SET title = title;\n.print locked\n",
                                     "locked"));
            StartClock();
            EXPECT_EQ(Get(u"A1", u"title"), Failed(GFWK_ODBCQUERYERROR));
            EXPECT_NE(ErrorText().find("database is locked"), std::string::npos) << ErrorText();
            EXPECT_EQ(Set(u"A1", u"title", u"Anchors"), SFWK_ODBCUPDATEERROR);
            EXPECT_NE(ErrorText().find("database is locked"), std::string::npos) << ErrorText();
            EXPECT_LT(Seconds(), kWaitBound);
        }
        EXPECT_EQ(Get(u"A1", u"title"), u"Anchor") << ErrorText();
        EXPECT_EQ(Set(u"A1", u"title", u"Anchors"), SFWK_OK) << ErrorText();
        EXPECT_EQ(Sql(OdbcBackend::kSqlite, "SELECT title FROM " + table, true, c.database), "Anchors");
        CloseAllDataSources();
    }
}

// A psql session holds a row, then the whole table: the set of that row, then a get, fail after
// the waiting time with the server's message, while the rows nobody holds are read and written.
TEST_F(OdbcLockTest, APostgresLockEndsTheWaitWithTheServersMessage) {
    SKIP_UNLESS_AVAILABLE(OdbcBackend::kPostgresUnicode);
    CreateTable(OdbcBackend::kPostgresUnicode, table_, kCatalogColumns);
    Sql(OdbcBackend::kPostgresUnicode, "INSERT INTO " + table_ + " VALUES ('A1', 'Anchor', '1'), ('B2', 'Bolt', '2')");
    UseDD(kCatalogDD);
    ASSERT_TRUE(Open(OdbcBackend::kPostgresUnicode)) << Messages();
    const std::vector<std::string> psql = {"psql", "-X", "-q", "-A", "-t", "-h", PostgresSocket(), "-U", "vc", "-d",
                                           "catalog"};
    {
        LockHolder holder;
        ASSERT_TRUE(holder.Start(psql, "BEGIN;\nSELECT sku FROM " + table_ + " WHERE sku = 'A1' FOR UPDATE;\n\\echo locked\n",
                                 "locked"));
        StartClock();
        EXPECT_EQ(Set(u"A1", u"title", u"Anchors"), SFWK_ODBCUPDATEERROR);
        EXPECT_NE(ErrorText().find("statement timeout"), std::string::npos) << ErrorText();
        EXPECT_LT(Seconds(), kWaitBound);
        EXPECT_EQ(Get(u"A1", u"title"), u"Anchor") << "a read takes no row lock";
        EXPECT_EQ(Set(u"B2", u"title", u"Bolts"), SFWK_OK) << ErrorText();
    }
    {
        LockHolder holder;
        ASSERT_TRUE(holder.Start(psql, "BEGIN;\nLOCK TABLE " + table_ + " IN ACCESS EXCLUSIVE MODE;\n\\echo locked\n",
                                 "locked"));
        StartClock();
        EXPECT_EQ(Get(u"B2", u"title"), Failed(GFWK_ODBCQUERYERROR));
        EXPECT_NE(ErrorText().find("statement timeout"), std::string::npos) << ErrorText();
        EXPECT_LT(Seconds(), kWaitBound);
    }
    EXPECT_EQ(Set(u"A1", u"title", u"Anchors"), SFWK_OK) << ErrorText();
    EXPECT_EQ(Sql(OdbcBackend::kPostgresUnicode, "SELECT sku, title FROM " + table_ + " ORDER BY sku"),
              "A1|Anchors\nB2|Bolts");
}

}  // namespace
