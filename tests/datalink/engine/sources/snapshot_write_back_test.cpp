// The write-back of an updated snapshot, byte for byte: records nobody set stay as they were,
// set records are written in the snapshot's encoding and line ends, values that the encoding
// cannot hold and records too large for an update are refused, and nothing else changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datalink/engine/sources/snapshot_records.h"
#include "tests/datalink/engine/sources/snapshot_fixture.h"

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
    EXPECT_EQ(Utf8(refused.errorText),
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
    EXPECT_NE(Utf8(other.errorText).find("field \xE2\x80\x98Name\xE2\x80\x99"), std::string::npos)
        << Utf8(other.errorText);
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
    EXPECT_EQ(Utf8(refused.errorText),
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

}  // namespace
