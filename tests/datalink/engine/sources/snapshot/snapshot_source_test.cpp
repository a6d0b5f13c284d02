// The snapshot source over real snapshot files in a sandbox.
#include "datalink/engine/sources/snapshot/snapshot_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/datalink/engine/sources/snapshot/snapshot_fixture.h"

namespace {

class SnapshotSourceTest : public SnapshotFixture {
protected:
    // The 16 header bytes of the record of a key in the open source's data/index file, and
    // its place.
    std::string StoredHeader(const char16_t* key, int64_t* place = nullptr) {
        char16_t indexKey[kIndexKeyUnits] = {};
        std::u16string_view(key).copy(indexKey, kIndexKeyUnits - 1);
        void* pointer = indexKey;
        int64_t data = -1;
        int16_t code = kDataIndexFind;
        const auto keyBytes = 2 * static_cast<int32_t>(std::u16string_view(key).size() + 1);
        EXPECT_EQ(DataIndexAccess(&code, Snapshot().index, 0, &data, &pointer, keyBytes, CompareKeysNoCase),
                  kMacNoError);
        EXPECT_EQ(code, kDataIndexFound);
        if (place != nullptr) *place = data;
        std::string bytes(16, '\0');
        EXPECT_EQ(MacFileRead(Snapshot().index->RefNum(), kMacFromStart, data, 16, bytes.data(), nullptr), kMacNoError);
        return bytes;
    }
    // The root node of the data/index file of the open source.
    int64_t Root() const { return Snapshot().index->Tree(0)->root; }
};

std::u16string Repeat(std::u16string_view unit, std::size_t times) {
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

std::u16string IndexKeyOf(std::u16string_view text, bool keepAsWritten) {
    char16_t key[kIndexKeyUnits];
    if (!MakeIndexKey(key, text.data(), text.size(), keepAsWritten)) return u"(none)";
    return key;
}

TEST(MakeIndexKeyTest, NormalisesAndHashesLongKeys) {
    const std::u16string seventy = Repeat(u"ABCDEFGHIJ", 7);
    const struct {
        std::u16string text;
        bool keep;
        std::u16string key;
    } cases[] = {
        {u"  A \u2013 B\t\tc  ", false, u"A - B c"},
        {u"\uFEFFA  B", false, u"A B"},
        {u"  A  B ", true, u"  A  B "},
        {u"", false, u""},
        {Repeat(u"x", 63), false, Repeat(u"x", 63)},
        // Units 55 to 69 are hashed (FNV-1a over their bytes, low byte first).
        {seventy, false, seventy.substr(0, 55) + u"0FAD7FEC"},
        {seventy, true, seventy.substr(0, 55) + u"0FAD7FEC"},
        // Blanks collapse before the length is judged.
        {Repeat(u"x", 60) + u"      y", false, Repeat(u"x", 60) + u" y"},
        {Repeat(u"x", 256), false, u"(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(IndexKeyOf(c.text, c.keep), c.key) << ToUtf8(c.text);
    EXPECT_EQ(IndexKeyOf(Repeat(u"x", 64), false).size(), 63u);
    EXPECT_NE(IndexKeyOf(seventy, false), IndexKeyOf(seventy.substr(0, 69) + u"K", false));
    EXPECT_NE(IndexKeyOf(Repeat(u"x", 255), false), u"(none)");
    EXPECT_NE(IndexKeyOf(Repeat(u"x", 400), true), u"(none)");
}

TEST_F(SnapshotSourceTest, Smoke) {
    UseDD(u"\tSKU[* E]\tName\tPrice");
    WriteFile("cat.txt", SnapshotBytes({u"B2,Bolt,0.10", u"A1,Anchor,12.50", u"C3,Cable"}));
    ASSERT_TRUE(Open("cat.txt")) << Messages();
    EXPECT_EQ(Get(u"A1", u"Name"), u"Anchor");
    EXPECT_EQ(Get(u"b2", u"Price"), u"0.10");
    EXPECT_EQ(Get(u"C3", u"Price"), u"");
    EXPECT_EQ(Get(u"D4", u"Price"), u"#6");
    Close();
    ASSERT_TRUE(Open("cat.txt", true)) << Messages();
    EXPECT_EQ(Set(u"A1", u"Price", u"13.00"), SFWK_OK);
    EXPECT_EQ(Set(u"Z9", u"Name", u"Zip", 0, true), SFWK_OK);
    EXPECT_EQ(Get(u"A1", u"Price"), u"13.00");
    Close();
    // Records that were set are written anew, the others copied as they stood.
    EXPECT_EQ(ReadFile("cat.txt"), "\"A1\",\"Anchor\",\"13.00\"\r\nB2,Bolt,0.10\r\nC3,Cable\r\n\"Z9\",\"Zip\",\"\"\r\n");
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// A look-up reads a few hundred bytes around its record and reads on while the record goes on
// past them: records of every length around those reads (and past a chunk of the text, which
// the text stream reads), records that are not plain text among them, a record that crosses a
// chunk's end, and a last record without its line end all read as written, in any order, with
// the index built in the same run and reused in the next.
TEST_F(SnapshotSourceTest, LookUpsReadRecordsOfEveryLength) {
    UseDD(u"\tK[*]\tName\tNote");
    std::vector<std::pair<std::string, std::string>> records;  // key and name; the note is "n"
    const std::size_t lengths[] = {0, 1, 490, 497, 498, 499, 500, 501, 1000, 1020, 1021, 1022, 2040, 5000, 40000,
                                   65520, 70000, 140000};
    int number = 0;
    for (std::size_t length : lengths) {
        std::string name(length, 'a');
        for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char>('a' + (i * 7 + length) % 26);
        records.emplace_back("K" + std::to_string(number++), name);
    }
    // Not plain: doubled quotes, read by the text stream, one of them past the first read.
    records.emplace_back("K" + std::to_string(number++), "say \"\"hi\"\"");
    records.emplace_back("K" + std::to_string(number++), std::string(700, 'x') + "\"\"");
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& [key, name] = records[i];
        const bool quoted = name.find('"') != std::string::npos;
        text += key + "," + (quoted ? "\"" + name + "\"" : name) + ",n";
        // The last record ends the file without its line end.
        if (i + 1 < records.size()) text += "\r\n";
    }
    WriteFile("lengths.txt", text);
    std::vector<std::size_t> order(records.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 7) % order.size();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "index built" : "index reused");
        ASSERT_TRUE(Open("lengths.txt")) << Messages();
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i : order) {
                const auto& [key, name] = records[i];
                std::string expected = name;
                for (std::size_t at = expected.find("\"\""); at != std::string::npos; at = expected.find("\"\"", at + 1))
                    expected.erase(at, 1);
                EXPECT_EQ(Get(ToU16(key), u"Name"), ToU16(expected)) << key << " of " << name.size();
                EXPECT_EQ(Get(ToU16(key), u"Note"), u"n") << key;
            }
            std::reverse(order.begin(), order.end());
        }
        Close();
    }
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// The key field's flags decide which keys are one: 'S' keeps white space, 'A' case.
TEST_F(SnapshotSourceTest, KeyFlagsDecideWhichKeysAreTheSame) {
    const struct {
        const char16_t* dd;
        std::vector<std::u16string> records;
        std::vector<std::pair<const char16_t*, const char16_t*>> lookups;  // key, Name
        std::vector<int32_t> messages;
    } cases[] = {
        {u"\tK[*]\tName", {u"A  B,two", u"x,y"}, {{u"A B", u"two"}, {u" a \t b ", u"two"}}, {}},
        {u"\tK[* S]\tName", {u"A  B,two", u"A B,one"}, {{u"A B", u"one"}, {u"A  B", u"two"}, {u" A B", u"#6"}}, {}},
        {u"\tK[*]\tName",
         {u"ABC,upper", u"abc,lower"},
         {{u"abc", u"upper"}, {u"Abc", u"upper"}},
         {kSnapshotMsgDuplicateKey}},
        {u"\tK[* A]\tName",
         {u"ABC,upper", u"abc,lower"},
         {{u"ABC", u"upper"}, {u"abc", u"lower"}, {u"Abc", u"#6"}},
         {}},
        // Empty keys are never indexed; 'E' reports them.
        {u"\tK[*]\tName", {u",none", u"k,kept"}, {{u"", u"#6"}, {u"k", u"kept"}}, {}},
        {u"\tK[* E]\tName",
         {u",none", u"  ,blank", u"k,kept"},
         {{u"", u"#6"}, {u"k", u"kept"}},
         {kSnapshotMsgKeyEmpty, kSnapshotMsgKeyEmpty}},
        // A key that makes no index key is skipped with a warning.
        {u"\tK[*]\tName", {Repeat(u"L", 256) + u",long", u"k,kept"}, {{u"k", u"kept"}}, {kSnapshotMsgKeyTooLong}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.dd) + " case " + std::to_string(n));
        UseDD(c.dd);
        const std::string name = "keys" + std::to_string(n++) + ".txt";
        WriteFile(name, SnapshotBytes(c.records));
        ClearMessages();
        for (bool forUpdate : {false, true}) {
            ASSERT_TRUE(Open(name, forUpdate)) << Messages();
            for (const auto& [key, value] : c.lookups) EXPECT_EQ(Get(key, u"Name"), value) << ToUtf8(key);
            Close();
        }
        // The first open builds (and warns); the second rebuilds for the records to move in.
        std::vector<int32_t> expected = c.messages;
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(LoggedMessages(), expected) << Messages();
    }
}

// Two long keys whose tails share their FNV-1a hash make the same index key; the record found
// must still carry the key asked for.
TEST_F(SnapshotSourceTest, LongKeysSharingAnIndexKeyAreTold) {
    const std::u16string head = Repeat(u"P", 55);
    // "00934348" and "01320854" collide; a common ending keeps the collision.
    const std::u16string first = head + u"00934348Z";
    const std::u16string second = head + u"01320854Z";
    ASSERT_EQ(IndexKeyOf(first, false), IndexKeyOf(second, false));
    ASSERT_EQ(IndexKeyOf(first, false).size(), 63u);

    UseDD(u"\tK[*]\tName");
    WriteFile("long.txt", SnapshotBytes({first + u",first", u"short,s"}));
    for (bool forUpdate : {false, true}) {
        ASSERT_TRUE(Open("long.txt", forUpdate)) << Messages();
        EXPECT_EQ(Get(second, u"Name"), u"#6");
        EXPECT_EQ(Get(first, u"Name"), u"first");
        // Also when the record is the one held from the look-up before.
        EXPECT_EQ(Get(second, u"Name"), u"#6");
        if (forUpdate) {
            EXPECT_EQ(Set(second, u"Name", u"other"), SFWK_KEYNOTFOUND);
            EXPECT_EQ(Set(second, u"Name", u"other", 0, true), SFWK_DIFAILURE);
            EXPECT_EQ(Get(first, u"Name"), u"first");
            EXPECT_EQ(Set(first, u"Name", u"changed"), SFWK_OK);
            EXPECT_EQ(Get(first, u"Name"), u"changed");
        }
        Close();
    }
    EXPECT_EQ(ReadFile("long.txt"), "\"" + ToUtf8(first) + "\",\"changed\"\r\nshort,s\r\n");
}

// An empty tree answers every look-up with "not found" and takes new records.
TEST_F(SnapshotSourceTest, EmptySnapshotGivesAnEmptyIndex) {
    UseDD(u"\tK[*]\tName");
    options_.flags = 1;
    const std::string added = "\"new\",\"New\"\r\n";
    const std::pair<std::string, std::string> cases[] = {
        {"", added},
        {"K,Name\r\n", "K,Name\r\n" + added},
        {"K,Name", "K,Name\r\n" + added},
        {"K,Name\r\n,no key\r\n", "K,Name\r\n" + added + ",no key\r\n"},
    };
    for (const auto& [bytes, written] : cases) {
        SCOPED_TRACE(bytes);
        WriteFile("empty.txt", bytes);
        for (bool forUpdate : {false, true}) {
            ASSERT_TRUE(Open("empty.txt", forUpdate)) << Messages();
            EXPECT_EQ(Get(u"", u"Name"), u"#6");
            EXPECT_EQ(Get(u"K", u"Name"), u"#6");
            Close();
        }
        ASSERT_TRUE(Open("empty.txt", true)) << Messages();
        EXPECT_EQ(Set(u"new", u"Name", u"New", 0, true), SFWK_OK);
        Close();
        EXPECT_EQ(ReadFile("empty.txt"), written);
        std::filesystem::remove(sandbox_.Posix("empty.txt.x"));
    }
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

TEST_F(SnapshotSourceTest, SnapshotInMemoryUsesATemporaryIndex) {
    UseDD(u"\tK[*]\tName");
    ASSERT_TRUE(OpenText(u"b,Bee\ra,Ay\r")) << Messages();
    EXPECT_EQ(Get(u"A", u"Name"), u"Ay");
    EXPECT_EQ(Get(u"b", u"Name"), u"Bee");
    const std::u16string index = Snapshot().indexFile.Path();
    EXPECT_TRUE(PathExists(index.c_str()));
    EXPECT_EQ(Set(u"a", u"Name", u"x"), SFWK_NOTUPDATEABLE);
    Close();
    EXPECT_FALSE(PathExists(index.c_str()));
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// The next open reuses the data/index file while the snapshot, its settings and the way it
// is opened allow, and builds it anew otherwise.
TEST_F(SnapshotSourceTest, ReusesTheIndexOnlyWhileNothingChanged) {
    UseDD(u"\tK[*]\tName");
    const std::string bytes = SnapshotBytes({u"a,Ay", u"b,Bee"});
    const struct {
        const char* name;
        std::function<void()> change;
        bool forUpdate;
        bool reused;
    } cases[] = {
        {"unchanged", [] {}, false, true},
        {"unchanged, for update over a read-only index", [] {}, true, false},
        {"touched", [&] { Touch("reuse.txt"); }, false, false},
        {"field delimiter changed", [&] { options_.fieldDelimiter = ';'; }, false, false},
        {"character set changed", [&] { options_.characterSet = 0; }, false, false},
        {"index deleted", [&] { std::filesystem::remove(sandbox_.Posix("reuse.txt.x")); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InitDelimitedOptions(&options_);
        WriteFile("reuse.txt", bytes);
        ASSERT_TRUE(Open("reuse.txt")) << Messages();
        Close();
        if (Exists("reuse.txt.x")) MarkIndex("reuse.txt");
        c.change();
        ASSERT_TRUE(Open("reuse.txt", c.forUpdate)) << Messages();
        EXPECT_EQ(IndexKept("reuse.txt"), c.reused);
        EXPECT_EQ(Get(u"b", u"Name"), c.reused || options_.fieldDelimiter == ',' ? u"Bee" : u"#6");
        Close();
    }
    // An index whose records live in it serves a read-only open as well.
    InitDelimitedOptions(&options_);
    ASSERT_TRUE(Open("reuse.txt", true)) << Messages();
    Close();
    MarkIndex("reuse.txt");
    ASSERT_TRUE(Open("reuse.txt")) << Messages();
    EXPECT_TRUE(IndexKept("reuse.txt"));
    EXPECT_NE(Source()->flags & kSnapshotRecordsInIndex, 0);
    EXPECT_EQ(Get(u"a", u"Name"), u"Ay");
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

TEST_F(SnapshotSourceTest, ReusedIndexDoesNotSkipAHeaderAgain) {
    UseDD(u"\tK[*]\tName");
    options_.flags = 1;
    WriteFile("head.txt", SnapshotBytes({u"K,Name", u"a,Ay", u"b,Bee"}));
    for (bool forUpdate : {false, true}) {
        for (int open = 0; open < 2; ++open) {
            if (open == 1) MarkIndex("head.txt");
            ASSERT_TRUE(Open("head.txt", forUpdate)) << Messages();
            if (open == 1) { EXPECT_TRUE(IndexKept("head.txt")); }
            EXPECT_EQ(Get(u"a", u"Name"), u"Ay");
            EXPECT_EQ(Get(u"b", u"Name"), u"Bee");
            EXPECT_EQ(Get(u"K", u"Name"), u"#6");
            Close();
        }
    }
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// Updates that wait in the data/index file are never applied to a snapshot that changed since:
// the open fails and names both files, which stay as they are. Changed settings lose them, and
// say so.
TEST_F(SnapshotSourceTest, UnsavedUpdatesNeverMeetAChangedSnapshot) {
    UseDD(u"\tK[*]\tName");
    WriteFile("touch.txt", SnapshotBytes({u"a,Ay"}));
    ASSERT_TRUE(Open("touch.txt", true, false)) << Messages();
    EXPECT_EQ(Set(u"a", u"Name", u"unsaved"), SFWK_OK);
    Close();
    // Not written back, so the update waits in the index for the next open.
    ASSERT_TRUE(Open("touch.txt", true)) << Messages();
    EXPECT_EQ(Get(u"a", u"Name"), u"unsaved");
    Close();
    EXPECT_EQ(ReadFile("touch.txt"), "\"a\",\"unsaved\"\r\n");

    ASSERT_TRUE(Open("touch.txt", true, false)) << Messages();
    EXPECT_EQ(Set(u"a", u"Name", u"waiting"), SFWK_OK);
    Close();
    Touch("touch.txt");
    const std::string snapshot = ReadFile("touch.txt");
    const std::string index = ReadFile("touch.txt.x");
    for (bool forUpdate : {true, false}) {
        for (bool keepIndex : {true, false}) {
            ClearMessages();
            EXPECT_FALSE(OpenSnapshotSource(0, FileOf("touch.txt"), nullptr, forUpdate, true, keepIndex, options_, dd_,
                                            log_));
            EXPECT_EQ(GetOpenDataSource(0), nullptr);
            ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
            EXPECT_EQ(ToUtf8(LoggedEntries()[0].text),
                      ToUtf8(ExpectedEntry(5, kSnapshotMsgUnsavedUpdatesKept, {u"touch.txt.x", u"touch.txt"})));
            EXPECT_EQ(ReadFile("touch.txt"), snapshot);
            EXPECT_EQ(ReadFile("touch.txt.x"), index);
        }
    }

    // Other settings lose the updates, and say so.
    std::filesystem::remove(sandbox_.Posix("touch.txt.x"));
    ClearMessages();
    ASSERT_TRUE(Open("touch.txt", true, false)) << Messages();
    EXPECT_EQ(Set(u"a", u"Name", u"lost"), SFWK_OK);
    Close();
    options_.lfReplacement = ' ';
    ASSERT_TRUE(Open("touch.txt", true)) << Messages();
    EXPECT_EQ(Get(u"a", u"Name"), u"unsaved");
    Close();
    EXPECT_EQ(LoggedMessages(), (std::vector<int32_t>{kSnapshotMsgUnsavedDataLost})) << Messages();
}

// Without the keep-index preference the data/index file goes at the close, unless it holds
// updates that did not reach the snapshot.
TEST_F(SnapshotSourceTest, IndexNotKeptGoesWhenNothingWaitsInIt) {
    UseDD(u"\tK[*]\tName");
    const struct {
        const char* name;
        bool forUpdate;
        bool writeBack;
        bool update;
        bool failMove;
        bool indexLeft;
    } cases[] = {
        {"read only", false, true, false, false, false},
        {"no update", true, true, false, false, false},
        {"written back", true, true, true, false, false},
        {"not to be written back", true, false, true, false, true},
        {"write-back failed", true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("gone.txt", SnapshotBytes({u"a,Ay"}));
        ASSERT_TRUE(Open("gone.txt", c.forUpdate, c.writeBack, false)) << Messages();
        if (c.update) {
            EXPECT_EQ(Set(u"a", u"Name", u"new"), SFWK_OK);
        }
        {
            ZuFileFaultInjector injector;
            if (c.failMove) injector.FailNth(ZuFileOperation::kRename, 1, kMacIOError);
            Close();
        }
        EXPECT_EQ(Exists("gone.txt.x"), c.indexLeft);
        std::filesystem::remove(sandbox_.Posix("gone.txt.x"));
    }
}

// Records stored in the data/index file, byte for byte.
TEST_F(SnapshotSourceTest, StoredRecordsDropTrailingEmptyFieldsAndEncodeLengths) {
    UseDD(u"\tK[*]\tA\tB\tC\tD");
    const std::u16string sixtyFour = Repeat(u"w", 64);
    WriteFile("rec.txt", SnapshotBytes({u"a,,b,,", u"k," + sixtyFour, u"m,x"}));
    ASSERT_TRUE(Open("rec.txt", true)) << Messages();
    // allocated size, text bytes, magic, field count, table bytes; the table and the texts.
    EXPECT_EQ(StoredHeader(u"a"), std::string("\x20\0\0\0\x04\0\0\0\xAD\xDE\x03\0\x03\0\0\0", 16));
    ASSERT_EQ(Get(u"a", u"B"), u"b");
    EXPECT_EQ(Snapshot().record.Count(), 3u);
    EXPECT_EQ(Get(u"a", u"D"), u"");
    int64_t place = 0;
    EXPECT_EQ(StoredHeader(u"k", &place), std::string("\0\x01\0\0\x82\0\0\0\xAD\xDE\x02\0\x03\0\0\0", 16));
    std::string table(4, '\0');
    EXPECT_EQ(MacFileRead(Snapshot().index->RefNum(), kMacFromStart, place + 16, 4, table.data(), nullptr), kMacNoError);
    EXPECT_EQ(table, std::string("\x01\x80\x01\0", 4));
    EXPECT_EQ(Get(u"k", u"A"), sixtyFour);

    // Outgrowing its 32-byte run moves the record; the tree follows it.
    int64_t before = 0;
    EXPECT_EQ(StoredHeader(u"m", &before).substr(0, 4), std::string("\x20\0\0\0", 4));
    EXPECT_EQ(Set(u"m", u"A", u"twenty units of text"), SFWK_OK);
    int64_t after = 0;
    EXPECT_EQ(StoredHeader(u"m", &after).substr(0, 4), std::string("\x40\0\0\0", 4));
    EXPECT_NE(after, before);
    // Shrinking again stays in the larger run.
    EXPECT_EQ(Set(u"m", u"A", u"y"), SFWK_OK);
    int64_t again = 0;
    EXPECT_EQ(StoredHeader(u"m", &again).substr(0, 4), std::string("\x40\0\0\0", 4));
    EXPECT_EQ(again, after);
    Close();
    EXPECT_EQ(ReadFile("rec.txt"), "a,,b,,\r\nk," + ToUtf8(sixtyFour) + "\r\n\"m\",\"y\",\"\",\"\",\"\"\r\n");
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

TEST_F(SnapshotSourceTest, WriteBackKeepsKeyOrderTimesAndTheIndex) {
    UseDD(u"\tK[*]\tName");
    WriteFile("wb.txt", SnapshotBytes({u"c,Cee", u"a,Ay", u"b,Bee"}));
    const uint64_t created = Created("wb.txt");
    ASSERT_TRUE(Open("wb.txt", true)) << Messages();
    EXPECT_EQ(Set(u"b", u"Name", u"Bea"), SFWK_OK);
    EXPECT_EQ(Set(u"0", u"Name", u"Zero", 0, true), SFWK_OK);
    Close();
    EXPECT_EQ(ReadFile("wb.txt"), "\"0\",\"Zero\"\r\na,Ay\r\n\"b\",\"Bea\"\r\nc,Cee\r\n");
    EXPECT_EQ(Created("wb.txt"), created);
    uint64_t snapshotTimes[2] = {};
    uint64_t indexTimes[2] = {};
    ASSERT_EQ(MacFileGetDates(FileOf("wb.txt").Path(), &snapshotTimes[0], &snapshotTimes[1]), kMacNoError);
    ASSERT_EQ(MacFileGetDates(FileOf("wb.txt.x").Path(), &indexTimes[0], &indexTimes[1]), kMacNoError);
    EXPECT_EQ(snapshotTimes[0], indexTimes[0]);
    EXPECT_EQ(snapshotTimes[1], indexTimes[1]);
    EXPECT_EQ(Files(), (std::vector<std::string>{"wb.txt", "wb.txt.x"}));

    // The next open reuses the index, and closing without a change writes nothing.
    MarkIndex("wb.txt");
    const std::string written = ReadFile("wb.txt");
    ASSERT_TRUE(Open("wb.txt", true)) << Messages();
    EXPECT_TRUE(IndexKept("wb.txt"));
    EXPECT_EQ(Get(u"0", u"Name"), u"Zero");
    Close();
    EXPECT_EQ(ReadFile("wb.txt"), written);
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

TEST_F(SnapshotSourceTest, WriteBackKeepsTheHeaderLineAndRecordsNeverIndexed) {
    UseDD(u"\tK[*]\tName\tPrice");
    options_.flags = 1;
    const std::string header = "K;Name;Price\r\n";
    const std::string neverIndexed = ",Nameless,1\r\nB2 , \"Second bolt\" ,9\r\n";
    WriteFile("head.txt", header + "B2,Bolt,0.10\r\n,Nameless,1\r\nA1,Anchor,12.50\r\nB2 , \"Second bolt\" ,9\r\n");
    ASSERT_TRUE(Open("head.txt", true)) << Messages();
    EXPECT_EQ(Set(u"A1", u"Price", u"13.00"), SFWK_OK);
    Close();
    EXPECT_EQ(ReadFile("head.txt"),
              header + "\"A1\",\"Anchor\",\"13.00\"\r\nB2,Bolt,0.10\r\n" + neverIndexed);
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgDuplicateKey}) << Messages();

    // A last record without its line end stays so.
    ClearMessages();
    WriteFile("end.txt", header + "A1,Anchor,12.50\r\n,Nameless,1");
    ASSERT_TRUE(Open("end.txt", true)) << Messages();
    EXPECT_EQ(Set(u"A1", u"Price", u"13.00"), SFWK_OK);
    Close();
    EXPECT_EQ(ReadFile("end.txt"), header + "\"A1\",\"Anchor\",\"13.00\"\r\n,Nameless,1");
    // Read again, the header is still the one skipped.
    ASSERT_TRUE(Open("end.txt")) << Messages();
    EXPECT_EQ(Get(u"A1", u"Price"), u"13.00");
    EXPECT_EQ(Get(u"K", u"Name"), u"#6");
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

TEST_F(SnapshotSourceTest, WriteBackUsesTheEncodingTheSnapshotWasReadIn) {
    UseDD(u"\tK[*]\tName");
    const struct {
        DDFileEncoding encoding;
        int32_t characterSet;
    } cases[] = {
        {DDFileEncoding::kWindows1252, 1}, {DDFileEncoding::kUtf8, 2},       {DDFileEncoding::kUtf8Bom, 1},
        {DDFileEncoding::kUtf16LeBom, 1},  {DDFileEncoding::kUtf16BeBom, 1}, {DDFileEncoding::kUtf8Bom, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.encoding)) + " read with character set " + std::to_string(c.characterSet));
        options_.characterSet = c.characterSet;
        WriteFile("enc.txt", SnapshotBytes({u"\u00E9t\u00E9,\u20AC 5", u"b,Bee"}, c.encoding));
        // Read from the snapshot text at the records' places, then from the records moved in.
        for (bool forUpdate : {false, true}) {
            ASSERT_TRUE(Open("enc.txt", forUpdate)) << Messages();
            EXPECT_EQ(Get(u"b", u"Name"), u"Bee");
            EXPECT_EQ(Get(u"\u00E9t\u00E9", u"Name"), u"\u20AC 5");
            if (forUpdate) {
                EXPECT_EQ(Set(u"b", u"Name", u"B\u00EB\u00EB \u20AC"), SFWK_OK);
            }
            Close();
        }
        EXPECT_EQ(ReadFile("enc.txt"), SnapshotBytes({u"\"b\",\"B\u00EB\u00EB \u20AC\"", u"\u00E9t\u00E9,\u20AC 5"}, c.encoding));
        MarkIndex("enc.txt");
        ASSERT_TRUE(Open("enc.txt")) << Messages();
        EXPECT_TRUE(IndexKept("enc.txt"));
        EXPECT_EQ(Get(u"B", u"Name"), u"B\u00EB\u00EB \u20AC");
        Close();
    }
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// A file at the index's name that is no data/index file (a user's, or one a crash left empty
// or half written) is moved aside to a free name, byte for byte, and the index built anew; only
// a data/index file is ever deleted.
TEST_F(SnapshotSourceTest, RebuildDeletesOnlyADataIndexFile) {
    UseDD(u"\tK[*]\tName");
    WriteFile("own.txt", SnapshotBytes({u"a,Ay"}));
    const std::string notes = "user's notes, not an index";
    const std::string zeros(200, '\0');
    const struct {
        std::string bytes;
        bool keepIndex;
        std::string aside;
    } cases[] = {
        {notes, true, "own.txt.x.damaged"},
        {zeros, false, "own.txt.x.damaged-2"},
        {"", true, "own.txt.x.damaged-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aside);
        WriteFile("own.txt.x", c.bytes);
        ClearMessages();
        ASSERT_TRUE(Open("own.txt", false, true, c.keepIndex)) << Messages();
        EXPECT_EQ(Get(u"a", u"Name"), u"Ay");
        Close();
        ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
        EXPECT_EQ(ToUtf8(LoggedEntries()[0].text),
                  ToUtf8(ExpectedEntry(4, kSnapshotMsgIndexMovedAside,
                                     {u"dd.txt", u"own.txt.x", u"own.txt", ToU16(c.aside)})));
        EXPECT_EQ(ReadFile(c.aside), c.bytes);
        EXPECT_EQ(Exists("own.txt.x"), c.keepIndex);
    }
    EXPECT_EQ(ReadFile("own.txt.x.damaged"), notes);

    std::filesystem::remove(sandbox_.Posix("own.txt.x"));
    std::filesystem::create_directory(sandbox_.Posix("own.txt.x"));
    ClearMessages();
    EXPECT_FALSE(Open("own.txt"));
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgCantCreateIndex}) << Messages();
    EXPECT_TRUE(std::filesystem::is_directory(sandbox_.Posix("own.txt.x")));
    std::filesystem::remove(sandbox_.Posix("own.txt.x"));

    // A data/index file of an older snapshot is replaced.
    ASSERT_TRUE(Open("own.txt")) << Messages();
    Close();
    WriteFile("own.txt", SnapshotBytes({u"a,Changed"}));
    Touch("own.txt");
    ClearMessages();
    ASSERT_TRUE(Open("own.txt")) << Messages();
    EXPECT_EQ(Get(u"a", u"Name"), u"Changed");
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// A damaged data/index file is never trusted: it is built anew from the snapshot.
TEST_F(SnapshotSourceTest, DamagedIndexIsRebuilt) {
    UseDD(u"\tK[*]\tName");
    std::vector<std::u16string> records;
    for (int i = 0; i < 60; ++i) {
        const std::u16string number = ResultText(i);
        records.push_back(u"k" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + number + u",v" + number);
    }
    // What is damaged: the file's size, or bytes at an offset from the start, the root node or
    // the record of key kA#0.
    enum Target { kSize, kHeader, kRoot, kRecord };
    const struct {
        const char* name;
        bool forUpdate;
        Target target;
        int64_t offset;
        std::string bytes;
        std::vector<int32_t> messages;
    } cases[] = {
        {"truncated", false, kSize, 700, "", {kSnapshotMsgCantOpenIndex}},
        {"truncated, records inside", true, kSize, 700, "", {kSnapshotMsgCantOpenIndex}},
        {"header's block size", false, kHeader, 8, std::string(4, '\0'), {kSnapshotMsgCantOpenIndex}},
        {"header's end of file", false, kHeader, 20, std::string(8, '\x7F'), {kSnapshotMsgCantOpenIndex}},
        {"root's item count", false, kRoot, 0, std::string("\xFF\x7F", 2), {}},
        {"root's item count, records inside", true, kRoot, 0, std::string("\x0D\0", 2), {}},
        {"root's first child", false, kRoot, 2, std::string(8, '\x7F'), {}},
        {"record's magic", true, kRecord, 8, std::string(2, '\0'), {}},
        {"record's field count", true, kRecord, 10, std::string("\x40\0", 2), {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "dmg" + std::to_string(n++) + ".txt";
        WriteFile(name, SnapshotBytes(records));
        ASSERT_TRUE(Open(name, c.forUpdate)) << Messages();
        int64_t at = c.target == kRoot ? Root() : 0;
        // Only the record's place is wanted; the header's bytes are not.
        if (c.target == kRecord) (void)StoredHeader(u"kA#0", &at);
        Close();
        if (c.target == kSize) Truncate(name + ".x", static_cast<std::uintmax_t>(c.offset));
        else Patch(name + ".x", at + c.offset, c.bytes);
        ClearMessages();
        ASSERT_TRUE(Open(name, c.forUpdate)) << Messages();
        EXPECT_EQ(Get(u"kA#0", u"Name"), u"v#0");
        EXPECT_EQ(Get(u"kZ#25", u"Name"), u"v#25");
        EXPECT_EQ(Get(u"kH#59", u"Name"), u"v#59");
        Close();
        EXPECT_EQ(LoggedMessages(), c.messages) << Messages();
        // Sound again: reused as it is.
        MarkIndex(name);
        ASSERT_TRUE(Open(name, c.forUpdate)) << Messages();
        EXPECT_TRUE(IndexKept(name));
        EXPECT_EQ(Get(u"kA#0", u"Name"), u"v#0");
        Close();
        EXPECT_EQ(LoggedMessages(), c.messages) << Messages();
    }
}

// Every write of a write-back failing in turn (and every open and the replacing move): the
// snapshot and its data/index file stay as they were and the log says so; the updates wait
// in the index for a write-back that succeeds.
TEST_F(SnapshotSourceTest, FailedWriteBackLeavesSnapshotAndIndexAsTheyWere) {
    UseDD(u"\tK[*]\tName\tPrice");
    std::vector<std::u16string> records;
    for (int i = 0; i < 60; ++i) records.push_back(u"key" + ResultText(1000 - i) + u",a name of some length,1.00");
    const std::string original = SnapshotBytes(records);
    for (ZuFileOperation operation : {ZuFileOperation::kWrite, ZuFileOperation::kOpen, ZuFileOperation::kRead,
                                      ZuFileOperation::kRename}) {
        const std::string name = "faults" + std::to_string(static_cast<int>(operation)) + ".txt";
        SCOPED_TRACE(name);
        WriteFile(name, original);
        ASSERT_TRUE(Open(name, true, false)) << Messages();
        ASSERT_EQ(Set(u"key#999", u"Price", u"2.00"), SFWK_OK);
        Close();
        const std::string index = ReadFile(name + ".x");
        const std::vector<std::string> files = Files();
        bool written = false;
        int failedCalls = 0;
        for (int n = 1; !written && n < 400; ++n) {
            SCOPED_TRACE("failing call " + std::to_string(n));
            ClearMessages();
            ASSERT_TRUE(Open(name, true)) << Messages();
            {
                ZuFileFaultInjector injector;
                injector.FailNth(operation, n, kMacIOError);
                Close();
                written = injector.Count(operation) < n;
            }
            if (written) break;
            ++failedCalls;
            if (ReadFile(name) != original) {
                // Past the move the snapshot is whole; the index may still say it waits.
                written = true;
                break;
            }
            EXPECT_EQ(ReadFile(name + ".x"), index);
            EXPECT_EQ(Files(), files);
            EXPECT_TRUE(Logged(kSnapshotMsgCantWriteSnapshot) || Logged(kSnapshotMsgCantGetKey) ||
                        Logged(kSnapshotMsgCantGetRecord))
                << Messages();
        }
        EXPECT_TRUE(written);
        EXPECT_GE(failedCalls, operation == ZuFileOperation::kRename ? 1 : 2);
        // Whole: every record as it was, the update written anew among them.
        EXPECT_EQ(ReadFile(name).size(), original.size() + 6);
        EXPECT_NE(ReadFile(name).find("\"key#999\",\"a name of some length\",\"2.00\"\r\n"), std::string::npos);
        ASSERT_TRUE(Open(name, true)) << Messages();
        EXPECT_EQ(Get(u"key#999", u"Price"), u"2.00");
        Close();
    }
}

// A read of the snapshot or of its data/index file that fails while the index is built either
// fails the open with a message or is no read the build needed: an index is never built from
// part of the snapshot.
TEST_F(SnapshotSourceTest, FailedReadNeverLeavesAPartialIndex) {
    UseDD(u"\tK[*]\tName");
    std::vector<std::u16string> records;
    for (int i = 0; i < 100; ++i) records.push_back(u"key" + ResultText(i) + u",value" + ResultText(i));
    const std::string bytes = SnapshotBytes(records);
    for (bool forUpdate : {false, true}) {
        bool reached = true;
        for (int n = 1; reached; ++n) {
            SCOPED_TRACE("failing read " + std::to_string(n) + (forUpdate ? " for update" : ""));
            WriteFile("part.txt", bytes);
            std::filesystem::remove(sandbox_.Posix("part.txt.x"));
            ClearMessages();
            bool opened = false;
            {
                ZuFileFaultInjector injector;
                injector.FailNth(ZuFileOperation::kRead, n, kMacIOError);
                opened = Open("part.txt", forUpdate);
                reached = injector.Count(ZuFileOperation::kRead) >= n;
            }
            if (opened) {
                EXPECT_EQ(Get(u"key#0", u"Name"), u"value#0");
                EXPECT_EQ(Get(u"key#99", u"Name"), u"value#99");
                Close();
            } else {
                EXPECT_FALSE(LoggedEntries().empty());
            }
        }
    }
}

// A write that the disk takes only in part counts as failed.
TEST_F(SnapshotSourceTest, ShortWriteFailsTheWriteBack) {
    UseDD(u"\tK[*]\tName");
    const std::string original = SnapshotBytes({u"a,Ay", u"b,Bee"});
    WriteFile("short.txt", original);
    ASSERT_TRUE(Open("short.txt", true)) << Messages();
    ASSERT_EQ(Set(u"a", u"Name", u"Aye"), SFWK_OK);
    {
        ZuFileFaultInjector injector;
        injector.StopNthWriteShort(1, 3);
        Close();
    }
    EXPECT_EQ(ReadFile("short.txt"), original);
    EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgCantWriteSnapshot}) << Messages();
}

// A close that fails while the snapshot is written back, of the snapshot just read or of the
// new text, stops the write-back before the snapshot is replaced: the snapshot stays as it was,
// nothing is left beside it, and the log says why. The other closes of the source do not
// stand in the write-back's way.
TEST_F(SnapshotSourceTest, FailedCloseStopsTheWriteBack) {
    UseDD(u"\tK[*]\tName");
    const std::string original = SnapshotBytes({u"a,Ay", u"b,Bee"});
    int stopped = 0;
    bool reached = true;
    for (int n = 1; reached; ++n) {
        SCOPED_TRACE("failing close " + std::to_string(n));
        const std::string name = "close" + std::to_string(n) + ".txt";
        WriteFile(name, original);
        ASSERT_TRUE(Open(name, true)) << Messages();
        ASSERT_EQ(Set(u"a", u"Name", u"Aye"), SFWK_OK);
        const std::vector<std::string> files = Files();
        ClearMessages();
        {
            ZuFileFaultInjector injector;
            injector.FailNth(ZuFileOperation::kClose, n, kMacIOError);
            Close();
            reached = injector.Count(ZuFileOperation::kClose) >= n;
        }
        if (ReadFile(name) == original) {
            ++stopped;
            EXPECT_EQ(Files(), files);
            EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgCantWriteSnapshot}) << Messages();
        }
    }
    EXPECT_EQ(stopped, 2);
}

// Each message of the snapshot source that a file can bring about, from such a file.
TEST_F(SnapshotSourceTest, MessagesFromFiles) {
    UseDD(u"\tK[* E]\tName");
    const std::string good = SnapshotBytes({u"a,Ay", u"b,Bee"});
    // Fails the n-th call of the operation during the open, for n from 1 until the message
    // comes or the open makes fewer calls.
    std::vector<std::u16string> many;
    for (int i = 0; i < 200; ++i) many.push_back(u"k" + ResultText(i) + u",v");
    auto failNth = [&](ZuFileOperation operation, bool forUpdate, int32_t message, const std::string& bytes) {
        for (int n = 1; n < 200; ++n) {
            WriteFile("f.txt", bytes);
            std::filesystem::remove(sandbox_.Posix("f.txt.x"));
            ClearMessages();
            bool reached = false;
            {
                ZuFileFaultInjector injector;
                injector.FailNth(operation, n, kMacIOError);
                if (Open("f.txt", forUpdate)) Close();
                reached = injector.Count(operation) >= n;
            }
            if (Logged(message) || !reached) return;
        }
    };
    const struct {
        int32_t message;
        std::function<void()> run;
    } cases[] = {
        {kSnapshotMsgCantOpenSnapshot, [&] { EXPECT_FALSE(Open("missing.txt")); }},
        {kSnapshotMsgNoTemporaryIndex,
         [&] {
             std::filesystem::remove_all(sandbox_.Posix("tmp"));
             EXPECT_FALSE(OpenText(u"a,Ay\r"));
             std::filesystem::create_directory(sandbox_.Posix("tmp"));
         }},
        {kSnapshotMsgNameTooLong,
         [&] {
             // S:\ + 200 + \ + 55 units: 259, with no room for ".x".
             const std::string folder(200, 'd');
             std::filesystem::create_directory(sandbox_.Posix(folder));
             const std::string name = folder + "/" + std::string(51, 'n') + ".txt";
             WriteFile(name, good);
             EXPECT_FALSE(Open(name));
         }},
        {kSnapshotMsgCantCreateIndex,
         [&] {
             WriteFile("f.txt", good);
             std::filesystem::create_directory(sandbox_.Posix("f.txt.x"));
             EXPECT_FALSE(Open("f.txt"));
             std::filesystem::remove(sandbox_.Posix("f.txt.x"));
         }},
        {kSnapshotMsgKeyTooLong,
         [&] {
             WriteFile("f.txt", SnapshotBytes({Repeat(u"k", 300) + u",long"}));
             EXPECT_TRUE(Open("f.txt"));
             Close();
         }},
        {kSnapshotMsgKeyEmpty,
         [&] {
             WriteFile("f.txt", SnapshotBytes({u",empty"}));
             EXPECT_TRUE(Open("f.txt"));
             Close();
         }},
        {kSnapshotMsgRecordWriteFailed,
         [&] { failNth(ZuFileOperation::kWrite, true, kSnapshotMsgRecordWriteFailed, good); }},
        {kSnapshotMsgInsertFailed,
         [&] { failNth(ZuFileOperation::kSetEOF, false, kSnapshotMsgInsertFailed, SnapshotBytes(many)); }},
        {kSnapshotMsgDuplicateKey,
         [&] {
             WriteFile("f.txt", SnapshotBytes({u"a,1", u"A,2"}));
             EXPECT_TRUE(Open("f.txt"));
             Close();
         }},
        {kSnapshotMsgReadIOError, [&] { failNth(ZuFileOperation::kRead, false, kSnapshotMsgReadIOError, good); }},
        {kSnapshotMsgTooManyFields,
         [&] {
             WriteFile("f.txt", "a" + std::string(32767, ',') + "\r\nb,Bee\r\n");
             EXPECT_FALSE(Open("f.txt"));
         }},
        {kSnapshotMsgCantReopenIndex,
         [&] { failNth(ZuFileOperation::kOpen, false, kSnapshotMsgCantReopenIndex, good); }},
        {kSnapshotMsgUnsavedDataLost,
         [&] {
             WriteFile("f.txt", good);
             ASSERT_TRUE(Open("f.txt", true, false));
             EXPECT_EQ(Set(u"a", u"Name", u"x"), SFWK_OK);
             Close();
             options_.fieldDelimiter = ';';
             EXPECT_TRUE(Open("f.txt", true));
             Close();
         }},
        {kSnapshotMsgCantOpenIndex,
         [&] {
             WriteFile("f.txt", good);
             ASSERT_TRUE(Open("f.txt"));
             Close();
             Patch("f.txt.x", 8, std::string(4, '\0'));
             EXPECT_TRUE(Open("f.txt"));
             Close();
         }},
        {kSnapshotMsgCantWriteSnapshot,
         [&] {
             WriteFile("f.txt", good);
             ASSERT_TRUE(Open("f.txt", true));
             EXPECT_EQ(Set(u"a", u"Name", u"x"), SFWK_OK);
             std::filesystem::remove(sandbox_.Posix("f.txt"));
             Close();
         }},
        {kSnapshotMsgCantGetKey,
         [&] {
             WriteFile("f.txt", good);
             ASSERT_TRUE(Open("f.txt", true, false));
             EXPECT_EQ(Set(u"a", u"Name", u"x"), SFWK_OK);
             const int64_t root = Root();
             Close();
             Patch("f.txt.x", root, std::string("\xFF\x7F", 2));
             EXPECT_TRUE(Open("f.txt", true));
             Close();
         }},
        {kSnapshotMsgCantGetRecord,
         [&] {
             WriteFile("f.txt", good);
             ASSERT_TRUE(Open("f.txt", true, false));
             EXPECT_EQ(Set(u"a", u"Name", u"x"), SFWK_OK);
             int64_t record = -1;
             // Only the record's place is wanted; the header's bytes are not.
             (void)StoredHeader(u"b", &record);
             Close();
             Patch("f.txt.x", record + 8, std::string(2, '\0'));
             EXPECT_TRUE(Open("f.txt", true));
             Close();
         }},
        {kSnapshotMsgNoDDForWriteBack,
         [&] {
             WriteFile("f.txt", good);
             ASSERT_TRUE(Open("f.txt", true));
             EXPECT_EQ(Set(u"a", u"Name", u"x"), SFWK_OK);
             CloseDataSource(0, nullptr, log_);
             EXPECT_EQ(ReadFile("f.txt"), good);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("message " + std::to_string(c.message));
        InitDelimitedOptions(&options_);
        std::filesystem::remove(sandbox_.Posix("f.txt.x"));
        ClearMessages();
        c.run();
        EXPECT_TRUE(Logged(c.message)) << Messages();
        for (int32_t slot = 0; slot < kDataSourceSlots; ++slot) CloseDataSource(slot, dd_, nullptr);
        EXPECT_EQ(MacOpenFileCount(), 0u);
    }
}

// The warnings of a build name the snapshot, the key as found and the record's number among
// the records (a skipped header line not counted).
TEST_F(SnapshotSourceTest, BuildWarningsNameTheRecord) {
    UseDD(u"\tK[* E]\tName");
    options_.flags = 1;
    const std::u16string longKey = Repeat(u"0123456789", 30);
    WriteFile("warn.txt", SnapshotBytes({u"K,Name", u"a,1", u" ,2", u"A ,3", longKey + u",4", u"b,5"}));
    ASSERT_TRUE(Open("warn.txt")) << Messages();
    EXPECT_EQ(Get(u"a", u"Name"), u"1");
    EXPECT_EQ(Get(u"b", u"Name"), u"5");
    Close();
    const std::vector<LoggedEntry> expected = {
        {4, ExpectedEntry(4, kSnapshotMsgKeyEmpty, {u"dd.txt", u"warn.txt", u"2"})},
        {4, ExpectedEntry(4, kSnapshotMsgDuplicateKey, {u"dd.txt", u"warn.txt", u"A ", u"3"})},
        {4, ExpectedEntry(4, kSnapshotMsgKeyTooLong,
                          {u"dd.txt", u"warn.txt", u"01234567890123[...]7890123456789", u"4", u"63"})},
    };
    ASSERT_EQ(LoggedEntries().size(), expected.size()) << Messages();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(LoggedEntries()[i].level, expected[i].level);
        EXPECT_EQ(ToUtf8(LoggedEntries()[i].text), ToUtf8(expected[i].text));
    }
}

}  // namespace
