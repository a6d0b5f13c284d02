// Field access by key: reads and writes over real snapshot files in a sandbox, repetitions,
// indirect keys, and what failed reads make of a set, with the later source kinds stood in for
// through the real table of open sources.
#include "datalink/engine/sources/field_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/datalink/engine/sources/snapshot/snapshot_fixture.h"
#include "tests/datalink/engine/sources/table_source.h"

namespace {

// SKU is the key; Spare has no column in map "m", which the tests use.
constexpr char16_t kCatalogDD[] =
    u"\tSKU[*]\tName\tTags[R\",\"]\tColors[M\",\"]\tCode[O]\tNote[C]\tPage[G]\tSpare\n"
    u"m\t1\t2\t3\t4\t5\t6\t7\t";

// The longest key a snapshot indexes without 'S'.
const std::u16string kLongKey(255, u'k');
// The map reads a record's cells by position, 1 for SKU to 7 for Page. A1 stops at Note and B2 at
// Code, so both are short records with no Page cell. B2 also has an empty Colors cell. Expected
// values in the tests below depend on these gaps.
const std::vector<std::u16string> kCatalog = {u"A1,Anchor,\"a,b,c\",\"a,b\",X1,n1", u"B2,Bolt,\"a,b\",,X2",
                                              kLongKey + u",Long"};

// Adds calls that take the sources as pointers, so that a test can name a different source for the
// indirect key, or pass null, which the tests with a single open snapshot don't need.
class FieldAccessTest : public SnapshotFixture {
protected:
    void UseCatalog() {
        // ASSERT_TRUE leaves just this helper when it fails. The test goes on without a catalog
        // file, and its own checks then fail too.
        ASSERT_TRUE(ReadText(kCatalogDD, u"m")) << Messages();
        WriteFile("cat.txt", SnapshotBytes(kCatalog));
    }

    // The line of the snapshot file that starts with the quoted key; "(none)" without one.
    std::string LineOf(const std::string& key) const {
        const std::string bytes = ReadFile("cat.txt");
        // The closing quote and comma make the whole key match, so "A1" can't find a record of
        // "A10". The search isn't tied to the start of a line, so a test must not store a key as a
        // field value ahead of that key's own record.
        const std::size_t at = bytes.find("\"" + key + "\",");
        if (at == std::string::npos) return "(none)";
        // On a last line without a line end, find_first_of gives npos, and substr cuts the
        // oversized count down to the end of the bytes.
        return bytes.substr(at, bytes.find_first_of("\r\n", at) - at);
    }

    // The subfield is fixed at 0, so a test that needs a repetition must use another helper. The
    // status is dropped, while the error text stays in error_ for the test to look at.
    SFWKResult SetThrough(DataSource* destination, DataSource* indirect, std::u16string_view key,
                          const char16_t* field, std::u16string_view value, bool create = false) {
        MacStatus status = 0;
        return SetFieldWithKey(status, error_, ustring(value), key, field, 0, false, indirect, destination, dd_,
                               create);
    }
    // Folds the outcome and the value into one string, so that a single comparison checks both: a
    // failed read returns the text of its result code instead of a value.
    std::u16string GetFrom(DataSource* source, std::u16string_view key, const char16_t* field) {
        ustring value;
        MacStatus status = 0;
        const GFWKResult result = GetFieldWithKey(value, status, error_, key, field, 0, false, source, dd_);
        return result == GFWK_OK ? std::u16string(value) : ResultText(result);
    }

    // Shared by both helpers, so it holds what the latest call left there. Look at it before the
    // next get or set.
    char16_t error_[kDataSourceErrorTextUnits] = {};
};

TEST_F(FieldAccessTest, GetChecksTheRequestAndPicksRepetitions) {
    UseCatalog();
    ASSERT_TRUE(Open("cat.txt")) << Messages();
    struct Case {
        std::u16string key;
        const char16_t* field;
        int32_t subfield;
        std::u16string expected;
    };
    // Repetitions count from 1. For "a,b,c", 2 gives "b" and -1 gives the whole field with its
    // separators, while 0 means that no repetition was asked for and is refused on a repeating
    // field. A plain field takes 0 or -1 and refuses 1. Page is refused even at -1, so asking for
    // the whole field is no way round its write-only mark.
    const Case cases[] = {
        {u"A1", u"Tags", 2, u"b"},
        {u"A1", u"Tags", 3, u"c"},
        {u"A1", u"Tags", 4, u""},  // no such repetition, and still a value
        {u"A1", u"Tags", 0, ResultText(GFWK_ISREPEATING)},
        {u"A1", u"Tags", -1, u"a,b,c"},
        {u"A1", u"Name", 1, ResultText(GFWK_NOTREPEATING)},
        {u"A1", u"Name", -1, u"Anchor"},
        {u"A1", u"Colors", 2, u"b"},
        {u"A1", u"Nope", 0, ResultText(GFWK_NOSUCHFIELD)},
        {u"A1", u"Spare", 0, ResultText(GFWK_NOTMAPPED)},
        {u"A1", u"Page", 0, ResultText(GFWK_WRITEONLY)},
        {u"A1", u"Page", -1, ResultText(GFWK_WRITEONLY)},
        {u"Z9", u"Name", 0, ResultText(GFWK_KEYNOTFOUND)},
        {u"Z9", u"Tags", 1, ResultText(GFWK_KEYNOTFOUND)},
        {u"B2", u"Note", 0, u""},  // a short record
        {u"B2", u"Tags", 1, u"a"},
        {kLongKey, u"Name", 0, u"Long"},
        {kLongKey + u"z", u"Name", 0, ResultText(GFWK_KEYNOTFOUND)},  // never the record of its first 255 units
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.key, c.field, c.subfield), c.expected)
            << ToUtf8(c.key.substr(0, 8)) << " " << ToUtf8(c.field) << " " << c.subfield;
    // Logging is left to the callers, which turn the result code into a message, as the last test
    // of this file shows.
    EXPECT_TRUE(LoggedEntries().empty()) << "field access logs nothing itself: " << Messages();
}

// Each set on a fresh snapshot: the result, then what closing wrote back (the key's line) or
// that the snapshot file kept its bytes.
TEST_F(FieldAccessTest, SetMergesRepetitionsAndWritesOnlyWhatChanged) {
    // A line is compared whole, so a case also proves that the other cells of the record kept
    // their values. The forUpdate member comes last with a default so that most rows can leave it
    // out.
    struct Case {
        const char* what;
        std::u16string key;
        const char16_t* field;
        const char16_t* value;
        int32_t subfield;
        bool create;
        SFWKResult result;
        const char* line;  // null: the snapshot was not rewritten
        bool forUpdate = true;
    };
    // Setting repetition 4 of "a,b" pads the gap and gives "a,b,,x". Subfield 0 on an 'M' field
    // appends, so "a,b" with x gives "a,b,x", but b is already there and gives
    // SFWK_SPREADSHEETERROR without a write. A 'C' field makes the missing record even without
    // create, while an 'O' field refuses with it. An equal value is SFWK_OK even when the snapshot
    // isn't open for update, so a set must compare before it complains that it can't write.
    const Case cases[] = {
        {"repetition past the end", u"B2", u"Tags", u"x", 4, false, SFWK_OK, R"("B2","Bolt","a,b,,x","","X2","","","")"},
        {"repetition 1", u"B2", u"Tags", u"x", 1, false, SFWK_OK, R"("B2","Bolt","x,b","","X2","","","")"},
        {"repetition of an empty value", u"B2", u"Colors", u"y", 2, false, SFWK_OK,
         R"("B2","Bolt","a,b",",y","X2","","","")"},
        {"'M' adds a missing value", u"A1", u"Colors", u"x", 0, false, SFWK_OK,
         R"("A1","Anchor","a,b,c","a,b,x","X1","n1","","")"},
        {"'M' keeps a present value", u"A1", u"Colors", u"b", 0, false, SFWK_SPREADSHEETERROR, nullptr},
        {"'M' by repetition", u"A1", u"Colors", u"y", 2, false, SFWK_OK,
         R"("A1","Anchor","a,b,c","a,y","X1","n1","","")"},
        {"'G' adds like 'M'", u"A1", u"Page", u"p1", 0, false, SFWK_OK,
         R"("A1","Anchor","a,b,c","a,b","X1","n1","p1","")"},
        {"a new value", u"B2", u"Name", u"Bolts", 0, false, SFWK_OK, R"("B2","Bolts","a,b","","X2","","","")"},
        {"an equal value", u"A1", u"Name", u"Anchor", 0, false, SFWK_OK, nullptr},
        {"an equal repetition", u"A1", u"Tags", u"b", 2, false, SFWK_OK, nullptr},
        {"the key field", u"A1", u"SKU", u"A9", 0, false, SFWK_READONLY, nullptr},
        {"an 'O' field", u"A1", u"Code", u"X9", 0, true, SFWK_READONLY, nullptr},
        {"a missing key", u"Z9", u"Name", u"Zip", 0, false, SFWK_KEYNOTFOUND, nullptr},
        {"a key past 255 units, create", kLongKey + u"z", u"Name", u"x", 0, true, SFWK_KEYNOTFOUND, nullptr},
        {"a missing key, create", u"Z9", u"Name", u"Zip", 0, true, SFWK_OK, R"("Z9","Zip","","","","","","")"},
        {"a missing key, 'C' field", u"Z9", u"Note", u"n9", 0, false, SFWK_OK, R"("Z9","","","","","n9","","")"},
        {"a missing key, 'M' field", u"Z9", u"Colors", u"x", 0, true, SFWK_OK, R"("Z9","","","x","","","","")"},
        {"repetition 0 of 'R'", u"A1", u"Tags", u"x", 0, false, SFWK_ISREPEATING, nullptr},
        {"a repetition of a plain field", u"A1", u"Name", u"x", 1, false, SFWK_NOTREPEATING, nullptr},
        {"no such field", u"A1", u"Nope", u"x", 0, false, SFWK_NOSUCHFIELD, nullptr},
        {"a field without a column", u"A1", u"Spare", u"x", 0, false, SFWK_NOTMAPPED, nullptr},
        {"not opened for update", u"A1", u"Name", u"Other", 0, false, SFWK_NOTUPDATEABLE, nullptr, false},
        {"not opened for update, equal", u"A1", u"Name", u"Anchor", 0, false, SFWK_OK, nullptr, false},
    };
    UseCatalog();
    const std::string original = SnapshotBytes(kCatalog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same bytes, or a record added or changed by an earlier case
        // would alter what the next one finds.
        WriteFile("cat.txt", original);
        // The companion file goes too, so that no case opens the fresh snapshot beside one left by
        // the case before it.
        std::filesystem::remove(sandbox_.Posix("cat.txt.x"));
        ASSERT_TRUE(Open("cat.txt", c.forUpdate)) << Messages();
        EXPECT_EQ(Set(c.key, c.field, c.value, c.subfield, c.create), c.result);
        // The close must come before the comparisons, because they read the file on disk and not
        // the open snapshot.
        Close();
        if (c.line == nullptr) {
            EXPECT_EQ(ReadFile("cat.txt"), original);
        } else {
            EXPECT_NE(ReadFile("cat.txt"), original);
            EXPECT_EQ(LineOf(ToUtf8(c.key)), c.line);
        }
        EXPECT_TRUE(LoggedEntries().empty()) << Messages();
    }
}

// A field without a separator of its own splits at the sub-value separator of the delimited
// settings, held in the field as the reader's mark and written back as the separator.
TEST_F(FieldAccessTest, SnapshotRepetitionsUseTheSubValueSeparator) {
    options_.subValueSeparator = ';';
    UseDD(u"\tSKU[*]\tSizes[R]");
    WriteFile("cat.txt", SnapshotBytes({u"A1,S;M;L"}));
    ASSERT_TRUE(Open("cat.txt", true)) << Messages();
    EXPECT_EQ(Get(u"A1", u"Sizes", 2), u"M");
    // The field holds three values, so setting the fifth leaves an empty fourth. The two reads
    // that follow show that the change is visible while the snapshot is still open.
    EXPECT_EQ(Set(u"A1", u"Sizes", u"XL", 5), SFWK_OK);
    EXPECT_EQ(Get(u"A1", u"Sizes", 4), u"");
    EXPECT_EQ(Get(u"A1", u"Sizes", 5), u"XL");
    Close();
    // Each repetition is quoted by itself with the separator between the quotes, unlike a field
    // with its own separator, where "a,b" is one quoted cell.
    EXPECT_EQ(LineOf("A1"), R"("A1","S";"M";"L";"";"XL")");
}

// Price's key is the value of PartNo in the record asked for, looked up in PartNo's column of
// the table "Prices"; Loop1 and Loop2 name each other.
constexpr char16_t kIndirectDD[] =
    u"\tSKU[*]\tPartNo\tPrice[@\"PartNo\" D\"Prices\"]\tLoop1[@\"Loop2\"]\tLoop2[@\"Loop1\"]";

TEST_F(FieldAccessTest, IndirectKeysOnAWorkbookSource) {
    UseDD(kIndirectDD);
    // The two lengths sit on either side of the limit: an indirect key of 255 units is looked up,
    // and one of 256 gives the too-long result.
    const std::u16string longKey(256, u'x'), longestKey(255, u'y');
    TableRows rows;
    // The first string of a row is its table, empty for the default one. B2 and C3 differ in the
    // length of PartNo, and B2 has no row in Prices because its lookup must stop before reaching
    // that table.
    rows.rows = {{u"", {{u"SKU", u"A1"}, {u"PartNo", u"P7"}}},
                 {u"", {{u"SKU", u"B2"}, {u"PartNo", longKey}}},
                 {u"", {{u"SKU", u"C3"}, {u"PartNo", longestKey}}},
                 {u"Prices", {{u"PartNo", u"P7"}, {u"Price", u"9.99"}}},
                 {u"Prices", {{u"PartNo", longestKey}, {u"Price", u"1.00"}}}};
    DataSource* workbook = OpenTableSource(kExcelWorkbookKind, rows);
    ASSERT_NE(workbook, nullptr);

    EXPECT_EQ(GetFrom(workbook, u"A1", u"Price"), u"9.99");
    // A request reads as table, key column, key and field. The first one fetches PartNo of A1 from
    // the default table, and its value P7 becomes the key of the second, in the PartNo column of
    // Prices.
    EXPECT_EQ(rows.requests, (std::vector<std::u16string>{u"|SKU|A1|PartNo", u"Prices|PartNo|P7|Price"}));
    EXPECT_EQ(GetFrom(workbook, u"C3", u"Price"), u"1.00");
    EXPECT_EQ(GetFrom(workbook, u"B2", u"Price"), ResultText(GFWK_INDIRKEYTOOLONG));
    EXPECT_EQ(GetFrom(workbook, u"Z9", u"Price"), ResultText(GFWK_KEYNOTFOUND));
    EXPECT_EQ(GetFrom(workbook, u"A1", u"Loop1"), ResultText(GFWK_INDIRKEYTOOLONG)) << "a circle of indirect keys ends";

    EXPECT_EQ(SetThrough(workbook, workbook, u"A1", u"Price", u"10.50"), SFWK_OK);
    // The table source works on the test's own rows, so the write shows up here. Index 3 is the
    // Prices row of P7, which means the set followed the indirect key just as the read did.
    EXPECT_EQ(rows.rows[3].cells[u"Price"], u"10.50");
    EXPECT_EQ(SetThrough(workbook, workbook, u"B2", u"Price", u"1"), SFWK_INDIRKEYTOOLONG);
    // A set needs a source to look the indirect key up in, and it doesn't fall back on the
    // destination when none is given.
    EXPECT_EQ(SetThrough(workbook, nullptr, u"A1", u"Price", u"1"), SFWK_NOINDIRECTSOURCE);
    EXPECT_EQ(SetThrough(workbook, workbook, u"Z9", u"Price", u"1"), SFWK_KEYNOTFOUND);
    // With create the caller's key stays, under the key field's column.
    rows.requests.clear();
    EXPECT_EQ(SetThrough(workbook, workbook, u"Z9", u"Price", u"2.00", true), SFWK_OK);
    EXPECT_EQ(rows.requests.back(), u"Prices|SKU|Z9|Price");
    // The two writes are the 10.50 and the set with create. The three failed sets between them
    // wrote nothing.
    EXPECT_EQ(rows.writes, 2);
}

// The same descriptor as for the workbook, but here Price is read from the record of the SKU
// itself. B2 proves it: its PartNo has 256 units, which would give the too-long result if it were
// used as a key.
TEST_F(FieldAccessTest, IndirectKeysOnASnapshotAreIgnored) {
    UseDD(kIndirectDD);
    WriteFile("cat.txt", SnapshotBytes({u"A1,P7,9.99", u"B2," + std::u16string(256, u'x') + u",2.00"}));
    ASSERT_TRUE(Open("cat.txt", true)) << Messages();
    EXPECT_EQ(Get(u"A1", u"Price"), u"9.99");
    EXPECT_EQ(Get(u"B2", u"Price"), u"2.00");
    EXPECT_EQ(Set(u"B2", u"Price", u"2.50"), SFWK_OK);
    EXPECT_EQ(Get(u"B2", u"Price"), u"2.50");
}

// Every result a read can give, once from the indirect key's lookup and once from the read of
// the current value, becomes the set's result of the same meaning; an ODBC destination rolls
// back what the update left pending when the set stops after touching the record.
TEST_F(FieldAccessTest, FailedReadsBecomeTheSetResultOfTheSameMeaning) {
    UseDD(u"\tSKU[*]\tPartNo\tPrice[@\"PartNo\"]");
    struct Case {
        // A plain integer, so that the table can hold 99, which stands for no named result.
        int32_t read;
        SFWKResult result;
        bool rollBack;
    };
    // Two rows aren't matched by name. A write-only field becomes SFWK_NOTMAPPED, and
    // GFWK_SPREADSHEETERROR becomes SFWK_SPREADSHEETFAILURE, since SFWK_SPREADSHEETERROR is what a
    // set gives for a value already present in an 'M' field.
    const Case cases[] = {
        {GFWK_OK, SFWK_OK, false},
        {GFWK_NOSUCHFIELD, SFWK_NOSUCHFIELD, false},
        {GFWK_NOTREPEATING, SFWK_NOTREPEATING, false},
        {GFWK_ISREPEATING, SFWK_ISREPEATING, false},
        {GFWK_NOTMAPPED, SFWK_NOTMAPPED, false},
        {GFWK_WRITEONLY, SFWK_NOTMAPPED, false},
        {GFWK_KEYNOTFOUND, SFWK_KEYNOTFOUND, true},
        {GFWK_INDIRKEYTOOLONG, SFWK_INDIRKEYTOOLONG, true},
        {GFWK_DIFAILURE, SFWK_DIFAILURE, false},
        {GFWK_DATAFILEFAILURE, SFWK_DATAFILEFAILURE, false},
        {GFWK_ONLINEERROR, SFWK_ONLINEERROR, false},
        {GFWK_ODBCQUERYERROR, SFWK_ODBCUPDATEERROR, true},
        {GFWK_ODBCFAILURE, SFWK_ODBCFAILURE, true},
        {GFWK_SPREADSHEETERROR, SFWK_SPREADSHEETFAILURE, true},
        {GFWK_OUTOFMEMORY, SFWK_OUTOFMEMORY, true},
        {99, SFWK_ODBCUPDATEERROR, true},  // no result a source may give
    };
    for (const bool fromIndirectKey : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (fromIndirectKey ? "indirect key " : "current value ") << c.read);
            for (const bool create : {false, true}) {
                TableRows odbc, workbook;
                // The destination is keyed by PartNo because Price has an indirect key: the
                // workbook turns A1 into P7, and P7 finds the row here. The row has no SKU, so a
                // set that keeps the caller's key A1 finds no record and has to create one.
                odbc.rows = {{u"", {{u"PartNo", u"P7"}, {u"Price", u"1.00"}}}};
                workbook.rows = {{u"", {{u"SKU", u"A1"}, {u"PartNo", u"P7"}}}};
                DataSource* destination = OpenTableSource(kODBCKind, odbc);
                DataSource* indirect = OpenTableSource(kExcelWorkbookKind, workbook);
                ASSERT_TRUE(destination != nullptr && indirect != nullptr);
                // The result is forced on one table alone, which decides whether the lookup of the
                // key or the read of the current value fails. For GFWK_OK neither is forced, and
                // the set runs through to its write.
                if (c.read != GFWK_OK) (fromIndirectKey ? workbook : odbc).readResult = static_cast<GFWKResult>(c.read);
                // With create a missing key goes on to the write.
                const SFWKResult expected = create && c.read == GFWK_KEYNOTFOUND ? SFWK_OK : c.result;
                EXPECT_EQ(SetThrough(destination, indirect, u"A1", u"Price", u"2.00", create), expected) << create;
                // A successful set writes once and rolls nothing back. A failed one writes
                // nothing, and rolls back once where the table of cases says so.
                EXPECT_EQ(odbc.writes, expected == SFWK_OK ? 1 : 0) << create;
                EXPECT_EQ(odbc.rollBacks, expected != SFWK_OK && c.rollBack ? 1 : 0) << create;
            }
        }
    }
}

// A set reads the current value of an ODBC destination in the transaction its write ends;
// when there is nothing to write, the set ends it by rolling back.
TEST_F(FieldAccessTest, AnOdbcSetKeepsTheTransactionOfItsRead) {
    UseDD(u"\tSKU[*]\tName");
    TableRows rows;
    rows.rows = {{u"", {{u"SKU", u"A1"}, {u"Name", u"Anchor"}}}};
    // Wraps the read to record whether the caller asked to keep the transaction, then passes it
    // on. The other operations are those of the table source. The lambda captures nothing and
    // reaches the test's rows through the source.
    const DataSourceOps ops = {
        [](DataSource& source, const DataDescriptor& dd, const DataSourceFieldRequest& r, ustring& value,
           MacStatus& status, char16_t* errorText) {
            RowsOf(source)->requests.push_back(r.keepTransaction ? u"kept" : u"ended");
            return kTableOps.read(source, dd, r, value, status, errorText);
        },
        kTableOps.write, kTableOps.rollBack, kTableOps.close};
    DataSource* odbc = OpenTableSource(kODBCKind, rows);
    ASSERT_NE(odbc, nullptr);
    odbc->ops = &ops;
    EXPECT_EQ(GetFrom(odbc, u"A1", u"Name"), u"Anchor");
    EXPECT_EQ(SetThrough(odbc, nullptr, u"A1", u"Name", u"Anchors"), SFWK_OK);
    // The first set has already stored "Anchors", so this one reads an equal value and ends with a
    // rollback instead of a write.
    EXPECT_EQ(SetThrough(odbc, nullptr, u"A1", u"Name", u"Anchors"), SFWK_OK);
    std::vector<std::u16string> reads;
    // The table source records requests of its own in the same list, so the two marks have to be
    // picked out.
    for (const std::u16string& request : rows.requests)
        if (request == u"kept" || request == u"ended") reads.push_back(request);
    // The plain get lets its transaction end, while both sets keep theirs open, even the one that
    // turns out to have nothing to write.
    EXPECT_EQ(reads, (std::vector<std::u16string>{u"ended", u"kept", u"kept"}));
    EXPECT_EQ(rows.writes, 1);
    EXPECT_EQ(rows.rollBacks, 1) << "the second set had nothing to write";
    // The operations table is a local of this test. The source must stop pointing at it before the
    // body ends, or a later close would go through a dead object.
    odbc->ops = &kTableOps;
}

TEST_F(FieldAccessTest, AWorkbookDestinationRollsNothingBack) {
    UseDD(u"\tSKU[*]\tTags[M\",\"]");
    TableRows rows;
    rows.rows = {{u"", {{u"SKU", u"A1"}, {u"Tags", u"a,b"}}}};
    DataSource* workbook = OpenTableSource(kExcelWorkbookKind, rows);
    ASSERT_NE(workbook, nullptr);
    // The value b is already in "a,b", so the set stops after its read. On an ODBC destination, a
    // stop after the read is followed by a rollback.
    EXPECT_EQ(SetThrough(workbook, nullptr, u"A1", u"Tags", u"b"), SFWK_SPREADSHEETERROR);
    rows.readResult = GFWK_SPREADSHEETERROR;
    EXPECT_EQ(SetThrough(workbook, nullptr, u"A1", u"Tags", u"c"), SFWK_SPREADSHEETFAILURE);
    // The forced read failure has to be lifted, or the last set would stop at its read and not
    // reach the writer.
    rows.readResult.reset();
    EXPECT_EQ(rows.writes, 0);
    EXPECT_EQ(rows.rollBacks, 0);
    // The writer's own result is the set's.
    rows.writeResult = SFWK_SPREADSHEETFAILURE;
    EXPECT_EQ(SetThrough(workbook, nullptr, u"A1", u"Tags", u"c"), SFWK_SPREADSHEETFAILURE);
    EXPECT_EQ(std::u16string(error_), u"disk full");
}

// Kinds 1 and 4 before their sources exist answer as a source that is not open; kinds 2 and 3
// give an empty value and write nothing.
TEST_F(FieldAccessTest, KindsWithoutASourceAnswerAsNoSource) {
    UseDD(u"\tSKU[*]\tName");
    struct Case {
        ZuDataKind kind;
        std::u16string get;
        SFWKResult set;
    };
    // Asking to create the record makes no difference here, so one expected result serves both
    // sets of a kind.
    const Case cases[] = {
        {kODBCKind, ResultText(GFWK_KEYNOTFOUND), SFWK_NOTUPDATEABLE},
        {kExcelWorkbookKind, ResultText(GFWK_KEYNOTFOUND), SFWK_NOTUPDATEABLE},
        {kFileMakerProKind, u"", SFWK_OK},
        {kFileMakerProRuntimeKind, u"", SFWK_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DataSource* source = CreateDataSource(c.kind, c.kind);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(GetFrom(source, u"A1", u"Name"), c.get);
        EXPECT_EQ(SetThrough(source, source, u"A1", u"Name", u"x"), c.set);
        EXPECT_EQ(SetThrough(source, source, u"A1", u"Name", u"x", true), c.set);
        CloseDataSource(c.kind, dd_, log_);
    }
    // A null source gives the same results as an ODBC or workbook source without its operations,
    // so callers can pass on a slot that isn't open.
    EXPECT_EQ(GetFrom(nullptr, u"A1", u"Name"), ResultText(GFWK_KEYNOTFOUND));
    EXPECT_EQ(SetThrough(nullptr, nullptr, u"A1", u"Name", u"x", true), SFWK_NOTUPDATEABLE);
}

TEST_F(FieldAccessTest, RepetitionHelpers) {
    struct Pick {
        std::u16string value;
        int32_t n;
        int32_t separator;
        std::u16string piece;
    };
    // A separator is a code point and not a unit, hence the 32-bit type. U+1F600 takes two units
    // in the text, and both must be skipped for the second piece to be "b". Separator 0 means no
    // splitting, so piece 1 is the whole value.
    const Pick picks[] = {
        {u"a,b,c", 1, ',', u"a"},       {u"a,b,c", 3, ',', u"c"},  {u"a,b,c", 4, ',', u""},
        {u"a,,c", 2, ',', u""},         {u"", 1, ',', u""},        {u"abc", 1, 0, u"abc"},
        {u"a\U0001F600b", 2, 0x1F600, u"b"},  // a separator of two units
    };
    for (const Pick& p : picks) {
        // The piece replaces the value in place, so each case works on its own copy.
        ustring value(p.value);
        ASSERT_TRUE(PickRepetition(value, p.n, p.separator));
        EXPECT_EQ(value, p.piece) << ToUtf8(p.value) << " " << p.n;
    }
    struct Replace {
        std::u16string current;
        int32_t n;
        std::u16string value;
        std::u16string merged;
    };
    // With n at 0 the value is added at the end, unless it equals one of the pieces: "b" is found
    // in "a,b", and the merged text comes back empty with the call still succeeding. The
    // comparison is by piece, so "a,b" isn't found in "a,b" and is appended. With n above 0, empty
    // pieces fill the gap, so "" with n 3 gives ",,x".
    const Replace replaces[] = {
        {u"a,b", 4, u"x", u"a,b,,x"}, {u"a,b", 1, u"x", u"x,b"}, {u"a,b,c", 2, u"x", u"a,x,c"},
        {u"a,b", 0, u"x", u"a,b,x"},  {u"a,b", 0, u"b", u""},    {u"", 0, u"x", u"x"},
        {u"", 3, u"x", u",,x"},       {u"a,b", 0, u"a,b", u"a,b,a,b"},
    };
    for (const Replace& r : replaces) {
        // Starting from junk proves that the old content is replaced, above all in the case that
        // must come back empty.
        ustring merged(u"junk");
        ASSERT_TRUE(ReplaceRepetition(merged, r.n, ',', ustring(r.current), ustring(r.value)));
        EXPECT_EQ(merged, r.merged) << ToUtf8(r.current) << " " << r.n << " " << ToUtf8(r.value);
    }
}

// The callers log a result with its message: GFWK c is entry kGFWKMessageBase + c, SFWK c entry
// kSFWKMessageBase + c, and SFWK_SPREADSHEETFAILURE takes the words of SFWK_SPREADSHEETERROR.
TEST_F(FieldAccessTest, ResultMessagesReachTheSessionLog) {
    UseCatalog();
    ASSERT_TRUE(Open("cat.txt", true)) << Messages();
    const std::u16string ddName(dd_->ddName), mapName(dd_->mapName);
    // The format letters must match the arguments after them in number and order: four texts, two
    // numbers and the error text. Each message picks the ones it needs in its own order, which is
    // why the expected texts name the key, the field and the map in different places.
    auto log = [&](LogMessageID message, const char16_t* key, const char16_t* field, const char16_t* errorText) {
        LogMessage(log_, kLogError, nullptr, -1, 0, message, "uuuudds", ddName.c_str(), mapName.c_str(), key, field,
                   0, kMacDiskFull, errorText);
        return LoggedEntries().back().text;
    };
    const std::u16string prefix = MessageText(kLogTextsStringList, 8 + kLogError) + u": ";

    EXPECT_EQ(Get(u"Z9", u"Name"), ResultText(GFWK_KEYNOTFOUND));
    EXPECT_EQ(log(GFWKMessage(GFWK_KEYNOTFOUND), u"Z9", u"Name", u""),
              prefix + u"The key ‘Z9’ wasn’t found in the current data source (field ‘Name’, subfield ‘0’, data "
                       u"descriptor ‘dd.txt’, map ‘m’).");

    EXPECT_EQ(Set(u"A1", u"Code", u"X9"), SFWK_READONLY);
    EXPECT_EQ(log(SFWKMessage(SFWK_READONLY), u"A1", u"Code", u""),
              prefix + u"The field ‘Code’ is marked read-only and can’t be updated (subfield ‘0’, key ‘A1’, data "
                       u"descriptor ‘dd.txt’, map ‘m’).");

    TableRows rows;
    rows.rows = {{u"", {{u"SKU", u"A1"}}}};
    rows.writeResult = SFWK_SPREADSHEETFAILURE;
    DataSource* workbook = OpenTableSource(kExcelWorkbookKind, rows);
    ASSERT_NE(workbook, nullptr);
    // The row has no Name cell, so x counts as a change and the set gets as far as the writer,
    // whose result it returns. The writer's text stays in error_ and becomes the "disk full" at
    // the end of the message.
    EXPECT_EQ(SetThrough(workbook, nullptr, u"A1", u"Name", u"x"), SFWK_SPREADSHEETFAILURE);
    EXPECT_EQ(log(SFWKMessage(SFWK_SPREADSHEETFAILURE), u"A1", u"Name", error_),
              prefix + u"The update of spreadsheet field ‘Name’ (subfield ‘0’, key ‘A1’, data descriptor ‘dd.txt’, "
                       u"map ‘m’) failed: disk full.");
    EXPECT_EQ(SFWKMessage(SFWK_SPREADSHEETFAILURE), SFWKMessage(SFWK_SPREADSHEETERROR));
}

}  // namespace
