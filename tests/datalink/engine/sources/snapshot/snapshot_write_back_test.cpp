// The write-back of an updated snapshot, byte for byte: records nobody set stay as they were,
// set records are written in the snapshot's encoding and line ends, values that the encoding
// cannot hold and records too large for an update are refused, and nothing else changes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "datalink/engine/sources/snapshot/snapshot_records.h"
#include "tests/datalink/engine/sources/snapshot/snapshot_fixture.h"
#include "tests/support/replacement_writer.h"

namespace {

class SnapshotWriteBackTest : public SnapshotFixture {
protected:
    // A set with its result, status and error text.
    struct SetResult {
        SFWKResult result;
        MacStatus status;
        std::u16string errorText;
    };
    SetResult SetWithText(std::u16string_view key, const char16_t* field, std::u16string_view value) {
        MacStatus status = 0;
        char16_t error[kDataSourceErrorTextUnits] = {};
        const SFWKResult result =
            SetFieldWithKey(status, error, ustring(value), key, field, 0, false, nullptr, Source(), dd_, false);
        return SetResult{result, status, error};
    }

    // Runs a shell script in another process, with the file's POSIX path as $1; its exit status.
    int OtherProgram(const std::string& script, const std::string& name) const {
        const std::string path = sandbox_.Posix(name);
        std::vector<char*> argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                                   const_cast<char*>(script.c_str()), const_cast<char*>("sh"),
                                   const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Waits until a file written now gets a later write time than the file has, so that an
    // edit in place is one the system can tell.
    void WaitForLaterWriteTime(const std::string& name) const {
        const auto before = std::filesystem::last_write_time(sandbox_.Posix(name));
        for (int tries = 0; tries < 1000; ++tries) {
            WriteFile("clock.probe", "x");
            if (std::filesystem::last_write_time(sandbox_.Posix("clock.probe")) > before) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::filesystem::remove(sandbox_.Posix("clock.probe"));
    }
};

// A UTF-8 snapshot without byte-order mark, the usual CSV on Linux and macOS: a set changes the
// bytes of its record only, every other record keeps its bytes, and the set record is written
// in UTF-8, whatever characters it holds.
TEST_F(SnapshotWriteBackTest, Utf8WithoutMarkChangesOnlyTheRecordSet) {
    UseDD(u"\tK[*]\tCity\tNote");
    const std::string tokyo = "T1,\xE6\x9D\xB1\xE4\xBA\xAC,\"quoted, as written\"\r\n";
    const std::string smile = "S1,\xF0\x9F\x98\x80 smile,plain\r\n";
    const std::string zurich = "Z1,Z\xC3\xBCrich,x\r\n";
    const std::string lines[] = {zurich, tokyo, smile};
    WriteFile("utf8.txt", lines[0] + lines[1] + lines[2]);
    for (bool keepIndex : {true, false}) {
        SCOPED_TRACE(keepIndex ? "index kept" : "index not kept");
        WriteFile("utf8.txt", zurich + tokyo + smile);
        std::filesystem::remove(sandbox_.Posix("utf8.txt.x"));
        ASSERT_TRUE(Open("utf8.txt", true, true, keepIndex)) << Messages();
        EXPECT_EQ(Get(u"T1", u"City"), u"\u6771\u4EAC");
        EXPECT_EQ(Set(u"S1", u"Note", u"\U0001F600 and Z\u00FCrich"), SFWK_OK);
        Close();
        // Key order; the set record in UTF-8, the others byte for byte.
        EXPECT_EQ(ReadFile("utf8.txt"), "\"S1\",\"\xF0\x9F\x98\x80 smile\",\"\xF0\x9F\x98\x80 and Z\xC3\xBCrich\"\r\n" +
                                            tokyo + zurich);
        EXPECT_EQ(Exists("utf8.txt.x"), keepIndex);
    }
    ASSERT_TRUE(Open("utf8.txt")) << Messages();
    EXPECT_EQ(Get(u"S1", u"Note"), u"\U0001F600 and Z\u00FCrich");
    EXPECT_EQ(Get(u"Z1", u"City"), u"Z\u00FCrich");
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// 8-bit text that is not all UTF-8 keeps the snapshot's encoding: bytes that happen to form a
// UTF-8 sequence in a record nobody set stay as they are, and a value that Windows-1252 cannot
// hold fails its set, naming the field and the character, with nothing written.
TEST_F(SnapshotWriteBackTest, EightBitTextKeepsItsEncodingAndRefusesWhatItCannotHold) {
    UseDD(u"\tK[*]\tName\tCity");
    // \xE9 is no UTF-8; \xC3\xA9 reads as one character either way.
    const std::string cafe = "C1,Caf\xE9,Paris\r\n";
    const std::string both = "B1,\xC3\xA9t\xE9,Lyon\r\n";
    const std::string original = cafe + both;
    WriteFile("cp.txt", original);
    const auto modified = std::filesystem::last_write_time(sandbox_.Posix("cp.txt"));
    ASSERT_TRUE(Open("cp.txt", true)) << Messages();
    EXPECT_EQ(Get(u"C1", u"Name"), u"Caf\u00E9");
    const SetResult refused = SetWithText(u"C1", u"City", u"\u6771\u4EAC");
    EXPECT_EQ(refused.result, SFWK_DIFAILURE);
    EXPECT_EQ(refused.status, kSnapshotValueNotEncodable);
    EXPECT_EQ(ToUtf8(refused.errorText),
              " (the field \xE2\x80\x98" "City\xE2\x80\x99 would hold the character \xE2\x80\x98\xE6\x9D\xB1\xE2\x80\x99 "
              "(U+6771), which the snapshot\xE2\x80\x99s encoding can\xE2\x80\x99t hold; nothing of the update was "
              "written)");
    // The refused value is not kept anywhere.
    EXPECT_EQ(Get(u"C1", u"City"), u"Paris");
    Close();
    EXPECT_EQ(ReadFile("cp.txt"), original);
    EXPECT_EQ(std::filesystem::last_write_time(sandbox_.Posix("cp.txt")), modified);
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();

    // A record whose other field holds a character the encoding cannot write is refused too,
    // naming that field: writing it would lose the character.
    WriteFile("mixed.txt", "M1,\xE6\x9D\xB1,x\r\n" + cafe);
    ASSERT_TRUE(Open("mixed.txt", true)) << Messages();
    const SetResult other = SetWithText(u"M1", u"City", u"y");
    EXPECT_EQ(other.result, SFWK_DIFAILURE);
    EXPECT_NE(ToUtf8(other.errorText).find("field \xE2\x80\x98Name\xE2\x80\x99"), std::string::npos)
        << ToUtf8(other.errorText);
    // What it can hold is written, in Windows-1252.
    EXPECT_EQ(Set(u"C1", u"City", u"K\u00F6ln \u20AC"), SFWK_OK);
    Close();
    EXPECT_EQ(ReadFile("mixed.txt"), "\"C1\",\"Caf\xE9\",\"K\xF6ln \x80\"\r\nM1,\xE6\x9D\xB1,x\r\n");

    // ASCII text read as Windows-1252 stays so; read as UTF-8 it takes any character.
    for (int32_t characterSet : {1, 2}) {
        options_.characterSet = characterSet;
        WriteFile("ascii.txt", "A1,plain\r\n");
        std::filesystem::remove(sandbox_.Posix("ascii.txt.x"));
        ASSERT_TRUE(Open("ascii.txt", true)) << Messages();
        EXPECT_EQ(Set(u"A1", u"Name", u"\u6771\u4EAC"), characterSet == 2 ? SFWK_OK : SFWK_DIFAILURE);
        Close();
        EXPECT_EQ(ReadFile("ascii.txt"), characterSet == 2 ? "\"A1\",\"\xE6\x9D\xB1\xE4\xBA\xAC\",\"\"\r\n"
                                                           : "A1,plain\r\n");
    }
}

// A line break in a value is written as one line end of the snapshot's own style, and a lone
// line feed as the character the settings read as a line feed (VT), so the value reads back as
// it was set and write-backs do not grow it.
TEST_F(SnapshotWriteBackTest, LineBreaksInValuesReadBackAsSet) {
    UseDD(u"\tK[*]\tName");
    const struct {
        const char* name;
        std::string lineEnd;
    } styles[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        const std::string& e = style.lineEnd;
        const std::string other = "z,untouched" + e;
        WriteFile("breaks.txt", "a,x" + e + "b,x" + e + "c,x" + e + other);
        ASSERT_TRUE(Open("breaks.txt", true)) << Messages();
        EXPECT_EQ(Set(u"a", u"Name", u"one\r\ntwo"), SFWK_OK);
        EXPECT_EQ(Set(u"b", u"Name", u"one\ntwo"), SFWK_OK);
        EXPECT_EQ(Set(u"c", u"Name", u"one\rtwo"), SFWK_OK);
        Close();
        const std::string written = "\"a\",\"one" + e + "two\"" + e + "\"b\",\"one\x0Btwo\"" + e + "\"c\",\"one" + e +
                                    "two\"" + e + other;
        EXPECT_EQ(ReadFile("breaks.txt"), written);
        // Read from the text (an index built anew): a line end reads as CR, VT as LF, one
        // break each.
        std::filesystem::remove(sandbox_.Posix("breaks.txt.x"));
        ASSERT_TRUE(Open("breaks.txt", true)) << Messages();
        EXPECT_EQ(Get(u"a", u"Name"), u"one\rtwo");
        EXPECT_EQ(Get(u"b", u"Name"), u"one\ntwo");
        EXPECT_EQ(Get(u"c", u"Name"), u"one\rtwo");
        // Written back again (another record set), nothing grows.
        EXPECT_EQ(Set(u"z", u"Name", u"touched"), SFWK_OK);
        Close();
        EXPECT_EQ(ReadFile("breaks.txt"), written.substr(0, written.size() - other.size()) +
                                              "\"z\",\"touched\"" + e);
        std::filesystem::remove(sandbox_.Posix("breaks.txt.x"));
    }
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// A record too large for any run of the data/index file stays in the snapshot text: the open
// for update succeeds, the record reads and is written back as it stands, and only a set that
// leaves it too large fails, saying so and giving the limit.
TEST_F(SnapshotWriteBackTest, RecordTooLargeForAnUpdateStaysInTheText) {
    UseDD(u"\tK[*]\tName\tNote");
    const std::string large(600000, 'L');
    const std::string big = "big," + large + ",n\r\n";
    WriteFile("large.txt", "b,Bee\r\n" + big + "a,Ay\r\n");
    ASSERT_TRUE(Open("large.txt", true)) << Messages();
    EXPECT_EQ(Get(u"big", u"Name").size(), large.size());
    EXPECT_EQ(Set(u"a", u"Name", u"Aye"), SFWK_OK);
    const SetResult refused = SetWithText(u"big", u"Note", u"changed");
    EXPECT_EQ(refused.result, SFWK_DIFAILURE);
    EXPECT_EQ(refused.status, kSnapshotRecordTooLarge);
    EXPECT_EQ(ToUtf8(refused.errorText),
              " (the record takes 1200042 bytes in the data/index file, which stores records of up to 1048576 bytes "
              "for an update; the record can only be read)");
    EXPECT_EQ(Get(u"big", u"Note"), u"n");
    Close();
    EXPECT_EQ(ReadFile("large.txt"), "\"a\",\"Aye\",\"\"\r\nb,Bee\r\n" + big);
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();

    // Reused, the record still reads from the text; made small enough, it moves into the file.
    MarkIndex("large.txt");
    ASSERT_TRUE(Open("large.txt", true)) << Messages();
    EXPECT_TRUE(IndexKept("large.txt"));
    EXPECT_EQ(Get(u"big", u"Note"), u"n");
    EXPECT_EQ(Set(u"big", u"Name", u"small"), SFWK_OK);
    EXPECT_EQ(Get(u"big", u"Name"), u"small");
    Close();
    EXPECT_EQ(ReadFile("large.txt"), "\"a\",\"Aye\",\"\"\r\nb,Bee\r\n\"big\",\"small\",\"n\"\r\n");
}

// Records set at the start, the end and side by side, a record that a set created, the last
// record of the snapshot without its line end, records never indexed (a duplicate key, an empty
// key) among the others, a key of other than ASCII and quoted values with delimiters and doubled
// quotes, in UTF-8 and in Windows-1252 without byte-order mark: the write-back gives the
// records in key order, encodes the set ones, copies every other byte for byte, and puts the
// records never indexed last; written back again from its own output, it changes only what was
// set then.
TEST_F(SnapshotWriteBackTest, SetRecordsAnywhereLeaveEveryOtherRecordAsItWas) {
    UseDD(u"\tK[*]\tName\tPrice");
    const struct {
        const char* name;
        int32_t characterSet;
        std::string e;  // the bytes of U+00C9
    } encodings[] = {{"UTF-8", 2, "\xC3\x89"}, {"Windows-1252", 1, "\xC9"}};
    for (const auto& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        ClearMessages();
        options_.characterSet = encoding.characterSet;
        const std::string e = encoding.e;
        const std::string bolt = "B1,\"Bolt, big\",2.00\r\n";
        const std::string duplicate = "b1,Dup,9\r\n";
        const std::string nameless = ",Nameless,5\r\n";
        const std::string eye = "E1,\"Eye \"\"bolt\"\"\",5.50\r\n";
        const std::string nut = e + "1," + e + "crou,6.00\r\n";
        WriteFile("anywhere.txt", "A1,Anchor,1.00\r\n" + bolt + duplicate + "C1,Clamp,3.00\r\nD1,Drill,4.00\r\n" +
                                      nameless + eye + nut + "Z1,Zip,9.99");
        std::filesystem::remove(sandbox_.Posix("anywhere.txt.x"));
        ASSERT_TRUE(Open("anywhere.txt", true)) << Messages();
        EXPECT_EQ(Set(u"A1", u"Price", u"1.50"), SFWK_OK);
        EXPECT_EQ(Set(u"C1", u"Price", u"3.50"), SFWK_OK);
        EXPECT_EQ(Set(u"D1", u"Price", u"4.50"), SFWK_OK);
        EXPECT_EQ(Set(u"Z1", u"Price", u"10.00"), SFWK_OK);
        EXPECT_EQ(Set(u"F1", u"Name", u"Fan", 0, true), SFWK_OK);
        Close();
        const std::string first = "\"A1\",\"Anchor\",\"1.50\"\r\n" + bolt +
                                  "\"C1\",\"Clamp\",\"3.50\"\r\n\"D1\",\"Drill\",\"4.50\"\r\n" + eye +
                                  "\"F1\",\"Fan\",\"\"\r\n\"Z1\",\"Zip\",\"10.00\"\r\n" + nut + duplicate + nameless;
        EXPECT_EQ(ReadFile("anywhere.txt"), first);
        EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgDuplicateKey}) << Messages();

        // The index is reused; the snapshot now in key order is written back from itself.
        ClearMessages();
        MarkIndex("anywhere.txt");
        ASSERT_TRUE(Open("anywhere.txt", true)) << Messages();
        EXPECT_TRUE(IndexKept("anywhere.txt"));
        EXPECT_EQ(Get(u"Z1", u"Price"), u"10.00");
        EXPECT_EQ(Get(u"\u00C91", u"Name"), u"\u00C9crou");
        EXPECT_EQ(Get(u"E1", u"Name"), u"Eye \"bolt\"");
        EXPECT_EQ(Set(u"B1", u"Price", u"2.50"), SFWK_OK);
        EXPECT_EQ(Set(u"\u00C91", u"Price", u"6.50"), SFWK_OK);
        Close();
        std::string second = first;
        second.replace(second.find(bolt), bolt.size(), "\"B1\",\"Bolt, big\",\"2.50\"\r\n");
        second.replace(second.find(nut), nut.size(), "\"" + e + "1\",\"" + e + "crou\",\"6.50\"\r\n");
        EXPECT_EQ(ReadFile("anywhere.txt"), second);
        EXPECT_TRUE(LoggedEntries().empty()) << Messages();
    }
}

// A snapshot larger than the write-back's pieces of a mebibyte, read and written in several:
// a read or a write that fails, each in turn, leaves the snapshot and its data/index file as
// they were and nothing beside them, until the write-back goes through whole.
TEST_F(SnapshotWriteBackTest, FailureAtAnyReadOrWriteOfALargeSnapshotLosesNothing) {
    UseDD(u"\tK[*]\tName\tPrice");
    constexpr int kRecords = 20000;
    auto line = [](int key, int i, const std::string& price) {
        char text[160];
        std::snprintf(text, sizeof text, "\"SKU-%06d\",\"Product %d, a name of some length\",\"%s\"\r\n", key, i,
                      price.c_str());
        return std::string(text);
    };
    // In a shuffled order; written back, in key order with the three set.
    std::string original;
    std::vector<std::string> byKey(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const int key = (i * 7919) % kRecords;
        const std::string price = std::to_string(i % 100) + "." + std::to_string(10 + i % 90);
        original += line(key, i, price);
        byKey[static_cast<std::size_t>(key)] = line(key, i, key == 0 || key == 1 || key == kRecords - 1 ? "0.01" : price);
    }
    std::string expected;
    for (const std::string& l : byKey) expected += l;
    ASSERT_GT(original.size(), std::size_t{1} << 20);
    for (ZuFileOperation operation : {ZuFileOperation::kWrite, ZuFileOperation::kRead}) {
        const std::string name = "large" + std::to_string(static_cast<int>(operation)) + ".txt";
        SCOPED_TRACE(name);
        WriteFile(name, original);
        ASSERT_TRUE(Open(name, true, false)) << Messages();
        for (const char16_t* key : {u"SKU-000000", u"SKU-000001", u"SKU-019999"})
            ASSERT_EQ(Set(key, u"Price", u"0.01"), SFWK_OK);
        Close();
        const std::string index = ReadFile(name + ".x");
        const std::vector<std::string> files = Files();
        int failedCalls = 0;
        // Every write; of the many reads (the text, the tree's nodes, the records' headers)
        // every fourth, to keep the test short.
        const int step = operation == ZuFileOperation::kWrite ? 1 : 4;
        for (int n = 1; n < 2000; n += step) {
            SCOPED_TRACE("failing call " + std::to_string(n));
            ClearMessages();
            ASSERT_TRUE(Open(name, true)) << Messages();
            bool reached = false;
            {
                ZuFileFaultInjector injector;
                injector.FailNth(operation, n, kMacIOError);
                Close();
                reached = injector.Count(operation) >= n;
            }
            // Past the move the snapshot is whole.
            if (!reached || ReadFile(name) != original) break;
            ++failedCalls;
            EXPECT_EQ(ReadFile(name + ".x"), index);
            EXPECT_EQ(Files(), files);
            EXPECT_FALSE(LoggedEntries().empty());
        }
        // The new text goes out in two writes; the reads are many more.
        EXPECT_GE(failedCalls, operation == ZuFileOperation::kWrite ? 2 : 10);
        EXPECT_EQ(ReadFile(name), expected);
        ASSERT_TRUE(Open(name)) << Messages();
        EXPECT_EQ(Get(u"SKU-019999", u"Price"), u"0.01");
        Close();
    }
}

// Reads and sets of records stored in the data/index file, in chunks kept with the source:
// values of every length move records between runs of every size, records are created, and
// the source is closed (written back or not) and opened again; every read gives what a model
// says, and so does the snapshot written back.
TEST_F(SnapshotWriteBackTest, StoredRecordsReadWhatWasLastSet) {
    UseDD(u"\tK[*]\tName");
    std::map<std::u16string, std::u16string> model;
    std::string text;
    for (int i = 0; i < 300; ++i) {
        const std::string key = "k" + std::to_string(1000 + i);
        const std::string value = "v" + std::to_string(i);
        text += key + "," + value + "\r\n";
        model[std::u16string(key.begin(), key.end())] = std::u16string(value.begin(), value.end());
    }
    WriteFile("model.txt", text);
    std::mt19937 random(2026);
    ASSERT_TRUE(Open("model.txt", true, false)) << Messages();
    for (int step = 0; step < 3000; ++step) {
        const int i = static_cast<int>(random() % 330);
        const std::string key = "k" + std::to_string(1000 + i);
        const std::u16string k(key.begin(), key.end());
        if (random() % 3 == 0) {
            // Lengths that keep a record in its run, and that move it to larger and smaller ones.
            const std::size_t length = random() % 2 == 0 ? random() % 8 : random() % 700;
            const std::u16string value(length, static_cast<char16_t>(u'a' + random() % 26));
            ASSERT_EQ(Set(k, u"Name", value, 0, true), SFWK_OK) << step;
            model[k] = value;
        } else {
            const auto found = model.find(k);
            ASSERT_EQ(Get(k, u"Name"), found == model.end() ? ResultText(GFWK_KEYNOTFOUND) : found->second) << step;
        }
        if (random() % 500 == 0) {
            Close();
            ASSERT_TRUE(Open("model.txt", true, random() % 2 == 0)) << Messages();
        }
    }
    Close();
    ASSERT_TRUE(Open("model.txt", true)) << Messages();
    for (const auto& [key, value] : model) ASSERT_EQ(Get(key, u"Name"), value);
    ASSERT_EQ(Set(u"k1000", u"Name", u"last"), SFWK_OK);
    model[u"k1000"] = u"last";
    Close();
    // Written back, and read from the snapshot text by an index built anew.
    std::filesystem::remove(sandbox_.Posix("model.txt.x"));
    ASSERT_TRUE(Open("model.txt")) << Messages();
    for (const auto& [key, value] : model) ASSERT_EQ(Get(key, u"Name"), value);
    Close();
    EXPECT_TRUE(LoggedEntries().empty()) << Messages();
}

// A write-back killed mid-write (SIGKILL) leaves its candidate beside the snapshot; the next open
// removes it and says so, while the candidate of a write-back still running, and files of names
// that are not ours, stay.
TEST_F(SnapshotWriteBackTest, AnOpenRemovesTheCandidatesOfKilledWriteBacks) {
    UseDD(u"\tK[*]\tCity");
    const std::string snapshot = "A1,Aachen\r\nB2,Bonn\r\n";
    WriteFile("cat.txt", snapshot);
    WriteFile("~vc0123abcd.tmp", "not ours");
    ReplacementWriter killed, live;
    ASSERT_TRUE(killed.Start(FileOf("cat.txt"), nullptr, "\"A1\",\"Aach"));
    ASSERT_TRUE(live.Start(FileOf("cat.txt"), nullptr, "\"A1\",\"Aach"));
    killed.Kill();

    ASSERT_TRUE(Open("cat.txt")) << Messages();
    ASSERT_EQ(RemovedFilesLogged(), std::vector<std::string>{killed.Leaf()}) << Messages();
    const std::string logged = ToUtf8(LoggedEntries().at(0).text);
    EXPECT_NE(logged.find("\xE2\x80\x98" + killed.Leaf() + "\xE2\x80\x99 beside \xE2\x80\x98" "cat.txt\xE2\x80\x99"),
              std::string::npos)
        << logged;
    EXPECT_EQ(Get(u"B2", u"City"), u"Bonn");
    Close();
    EXPECT_FALSE(Exists(killed.Leaf()));
    EXPECT_TRUE(Exists(live.Leaf())) << "its writer still holds it";
    EXPECT_TRUE(Exists("~vc0123abcd.tmp"));
    EXPECT_EQ(ReadFile("cat.txt"), snapshot);

    LoggedEntries().clear();
    live.Kill();
    ASSERT_TRUE(Open("cat.txt", true)) << Messages();
    EXPECT_EQ(RemovedFilesLogged(), std::vector<std::string>{live.Leaf()}) << Messages();
    Close();
    EXPECT_FALSE(Exists(live.Leaf()));
    EXPECT_TRUE(Exists("~vc0123abcd.tmp"));
}

}  // namespace

// Another program that writes the snapshot while a run holds it for update, in place with the
// same size or saved under another name and moved over it (as most editors save): the run's
// write-back writes nothing, names both files, and its updates stay in the data/index file,
// which the next open refuses to apply to the changed snapshot, as for a change seen at open.
TEST_F(SnapshotWriteBackTest, SnapshotEditedByAnotherProgramIsNeverOverwritten) {
    UseDD(u"\tK[*]\tName");
    const struct {
        const char* name;
        const char* script;
        std::string edited;
    } cases[] = {
        {"in place, same size", "printf 'a,AX' | dd of=\"$1\" bs=1 conv=notrunc status=none",
         "a,AX\r\nb,Bee\r\n"},
        {"saved beside and moved over", "printf 'a,Ay\\r\\nb,Edited\\r\\n' > \"$1.new\" && mv -f \"$1.new\" \"$1\"",
         "a,Ay\r\nb,Edited\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(sandbox_.Posix("held.txt.x"));
        WriteFile("held.txt", "a,Ay\r\nb,Bee\r\n");
        ClearMessages();
        ASSERT_TRUE(Open("held.txt", true)) << Messages();
        EXPECT_EQ(Set(u"a", u"Name", u"Set by the run"), SFWK_OK);
        WaitForLaterWriteTime("held.txt");
        ASSERT_EQ(OtherProgram(c.script, "held.txt"), 0);
        ASSERT_EQ(ReadFile("held.txt"), c.edited);
        Close();
        ASSERT_EQ(LoggedEntries().size(), 1u) << Messages();
        EXPECT_EQ(ToUtf8(LoggedEntries()[0].text),
                  ToUtf8(ExpectedEntry(5, kSnapshotMsgUnsavedUpdatesKept, {u"held.txt.x", u"held.txt"})));
        EXPECT_EQ(ReadFile("held.txt"), c.edited);
        EXPECT_EQ(Files(), (std::vector<std::string>{"held.txt", "held.txt.x"}));

        // The updates wait in the data/index file, which is not applied to the edited snapshot.
        ClearMessages();
        EXPECT_FALSE(Open("held.txt", true));
        EXPECT_EQ(LoggedMessages(), std::vector<int32_t>{kSnapshotMsgUnsavedUpdatesKept}) << Messages();
        EXPECT_EQ(ReadFile("held.txt"), c.edited);
    }
}
