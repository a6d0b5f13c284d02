// Records of plain text read straight from the bytes: whenever the fast reading takes a record,
// its fields are those the text stream's reader gives, over a table of edge cases and over
// random lines under several delimited settings and encodings.
#include "datalink/engine/sources/snapshot/snapshot_plain_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/text/text_stream.h"

namespace {

ZuDelimitedOptions DefaultOptions() {
    ZuDelimitedOptions options;
    InitDelimitedOptions(&options);
    return options;
}

// The record the text stream's reader takes from the start of the bytes.
ZuDelimitedRecord ReadThroughStream(const std::string& bytes, const ZuDelimitedOptions& options,
                                    ZuTextEncoding encoding) {
    ZuMemoryStreamAgent agent(bytes.data(), bytes.data() + bytes.size());
    agent.encoding = encoding;
    auto text = std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds);
    text->SetEncoding(encoding, false);
    ZuDelimitedTextStream stream(options, std::move(text));
    ZuDelimitedRecord record;
    record.Read(stream);
    return record;
}

struct Outcome {
    bool plain;
    std::vector<std::u16string> fields;
};

// The fast reading of the bytes into a record that holds as many fields as the reader's, each
// filled with a mark beforehand.
Outcome ReadPlain(const std::string& bytes, const ZuDelimitedOptions& options, ZuTextEncoding encoding,
                  const ZuDelimitedRecord& expected) {
    ZuDelimitedRecord record = expected;
    for (std::size_t i = 0; i < record.Count(); ++i) record.Field(i) = u"\u2022";
    Outcome outcome;
    outcome.plain = ReadPlainRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, encoding,
                                    record);
    for (std::size_t i = 0; i < record.Count(); ++i) outcome.fields.push_back(record.Field(i));
    return outcome;
}

std::vector<std::u16string> FieldsOf(const ZuDelimitedRecord& record) {
    std::vector<std::u16string> fields;
    for (std::size_t i = 0; i < record.Count(); ++i) fields.push_back(record.Field(i));
    return fields;
}

TEST(SnapshotPlainRecordTest, TakesOnlyWhatTheReaderReadsTheSame) {
    struct Case {
        const char* bytes;
        bool plain;
    };
    const Case cases[] = {
        {"\"SKU-1\",\"Name\",\"1.50\"\r\n", true},
        {"SKU-1,Name,1.50\r\"next\"", true},
        {"\"a, b\",c\r", true},           // a delimiter inside quotes is text
        {",,\r", true},                   // empty fields
        {"\"\",x\r", true},               // an empty quoted field
        {"\r", true},                     // one empty field
        {"a,b", false},                   // no record end inside the bytes
        {"\"a\"\"b\",c\r", false},        // a doubled quote
        {"\"a\"b,c\r", false},            // a quote followed by text
        {"a\"b,c\r", false},              // a quote inside an unquoted field
        {"\"a\x1D\"b\",c\r", false},      // a sub-value separator
        {"a\x1D" "b,c\r", false},
        {"\"a\nb\",c\r", false},          // a line end inside a field
        {"a\nb,c\r", false},              // a lone LF ends the record for the reader
        {"\"caf\xC3\xA9\",c\r", false},   // bytes above ASCII
        {"a\tb,c\r", false},              // a control character the reader filters
        {"a\x7F" "b,c\r", false},
        {"\"a\",\"b\"\x1D\"c\"\r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const ZuDelimitedOptions options = DefaultOptions();
        const ZuDelimitedRecord expected = ReadThroughStream(c.bytes, options, kZuEncodingWindows1252);
        const Outcome outcome = ReadPlain(c.bytes, options, kZuEncodingWindows1252, expected);
        EXPECT_EQ(outcome.plain, c.plain);
        if (outcome.plain) {
            EXPECT_EQ(outcome.fields, FieldsOf(expected));
        }
    }
}

TEST(SnapshotPlainRecordTest, LeavesOtherEncodingsSettingsAndFieldCountsToTheReader) {
    const std::string line = "\"SKU-1\",\"Name\"\r";
    const ZuDelimitedOptions plain = DefaultOptions();
    const ZuDelimitedRecord expected = ReadThroughStream(line, plain, kZuEncodingWindows1252);
    for (ZuTextEncoding encoding : {kZuEncodingUtf16, kZuEncodingUtf16Swapped, kZuEncodingUtf32})
        EXPECT_FALSE(ReadPlain(line, plain, encoding, expected).plain) << encoding;
    ZuDelimitedOptions header = plain;
    header.flags = 1;
    EXPECT_FALSE(ReadPlain(line, header, kZuEncodingWindows1252, expected).plain);
    ZuDelimitedOptions recordsByBar = plain;
    recordsByBar.recordDelimiter = '|';
    EXPECT_FALSE(ReadPlain(line, recordsByBar, kZuEncodingWindows1252, expected).plain);
    // A delimiter that is also the sub-value separator is read as the separator.
    ZuDelimitedOptions both = plain;
    both.subValueSeparator = ',';
    EXPECT_FALSE(ReadPlain(line, both, kZuEncodingWindows1252, expected).plain);

    // A record that holds another number of fields is left as it was.
    ZuDelimitedRecord three = ReadThroughStream("a,b,c\r", plain, kZuEncodingWindows1252);
    ASSERT_EQ(three.Count(), 3u);
    EXPECT_FALSE(ReadPlainRecord(reinterpret_cast<const uint8_t*>(line.data()), line.size(), plain,
                                 kZuEncodingWindows1252, three));
    EXPECT_EQ(FieldsOf(three), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

// A look-up reads a few hundred bytes around a record and reads on only when the record was cut
// short: every cut of a plain record before its end says so, and a record that is not plain
// says so as soon as the bytes show it, however far they go.
TEST(SnapshotPlainRecordTest, TellsARecordCutShortFromOneThatIsNotPlain) {
    struct Case {
        std::string bytes;
        std::size_t firstNotPlain;  // the shortest cut that shows it; npos for a plain record
    };
    const Case cases[] = {
        {"\"SKU-1\",\"Name\",\"1.50\"\r\n", std::string::npos},
        {"SKU-1,Name,\"a, b\",,1.50\r", std::string::npos},
        {"\"caf\xC3\xA9\",c\r", 5},   // the first byte above ASCII
        {"ab\tc,d\r", 3},             // a control character in an unquoted field
        {"\"a\"\"b\",c\r", 4},         // a doubled quote: shown by the byte after the first closing
        {"a\"b,c\r", 2},
    };
    const ZuDelimitedOptions options = DefaultOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const std::size_t end = c.bytes.find('\r');
        ZuDelimitedRecord record = ReadThroughStream(c.bytes, options, kZuEncodingWindows1252);
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            PlainRecordRead expected = PlainRecordRead::kRead;
            if (cut <= end) expected = PlainRecordRead::kCutShort;
            if (c.firstNotPlain != std::string::npos)
                expected = cut >= c.firstNotPlain ? PlainRecordRead::kNotPlain : PlainRecordRead::kCutShort;
            EXPECT_EQ(ReadPlainRecordFrom(reinterpret_cast<const uint8_t*>(c.bytes.data()), cut, options,
                                          kZuEncodingWindows1252, record),
                      expected)
                << cut;
        }
    }
}

TEST(SnapshotPlainRecordTest, RandomLinesReadAsTheReaderReadsThem) {
    struct Setting {
        const char* name;
        int32_t delimiter;
        int32_t quote;
        int32_t recordDelimiter;
        int32_t separator;
        int32_t flags;
    };
    const Setting settings[] = {
        {"comma, double quote, CR", ',', '"', '\r', 0x1D, 0},
        {"keep doubled quotes", ',', '"', '\r', 0x1D, static_cast<int32_t>(kZuKeepDoubledQuotesMask)},
        {"tab, no quotes", '\t', -1, '\r', 0x1D, 0},
        {"semicolon, single quote, LF, separator |", ';', '\'', '\n', '|', 0},
    };
    const char alphabet[] = {'a', 'Z', '7', ' ', ',', ';', '\t', '"', '\'', '|', '\r', '\n', 0x1D, 0x7F, '\xE9', '\xC3'};
    std::mt19937 random(26);
    int taken = 0;
    int lines = 0;
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        ZuDelimitedOptions options = DefaultOptions();
        options.fieldDelimiter = setting.delimiter;
        options.quote = setting.quote;
        options.recordDelimiter = setting.recordDelimiter;
        options.subValueSeparator = setting.separator;
        options.flags = setting.flags;
        for (ZuTextEncoding encoding : {kZuEncodingWindows1252, kZuEncodingUtf8, kZuEncodingMacRoman}) {
            for (int n = 0; n < 3000; ++n) {
                // Fields mostly plain, now and then with a character from the whole alphabet,
                // quoted or not; then the end of the record and the start of the next.
                std::string bytes;
                const int fields = 1 + static_cast<int>(random() % 6);
                for (int f = 0; f < fields; ++f) {
                    if (f > 0) bytes.push_back(static_cast<char>(setting.delimiter));
                    const bool quoted = setting.quote > 0 && random() % 2 == 0;
                    if (quoted) bytes.push_back(static_cast<char>(setting.quote));
                    const int length = static_cast<int>(random() % 8);
                    for (int u = 0; u < length; ++u)
                        bytes.push_back(random() % 12 == 0 ? alphabet[random() % sizeof alphabet]
                                                           : static_cast<char>('a' + random() % 26));
                    if (quoted) bytes.push_back(static_cast<char>(setting.quote));
                }
                const int ending = static_cast<int>(random() % 4);
                if (ending == 0) bytes += "\r\n";
                if (ending == 1) bytes += "\r";
                if (ending == 2) bytes += "\n";
                bytes += "next,line\r";
                SCOPED_TRACE(testing::PrintToString(bytes));
                const ZuDelimitedRecord expected = ReadThroughStream(bytes, options, encoding);
                if (expected.Status() != kZuRecordOK) continue;
                ++lines;
                const Outcome outcome = ReadPlain(bytes, options, encoding, expected);
                if (!outcome.plain) continue;
                ++taken;
                ASSERT_EQ(outcome.fields, FieldsOf(expected));
            }
        }
    }
    // Both ways are taken often.
    EXPECT_GT(taken, lines / 5);
    EXPECT_LT(taken, lines * 4 / 5);
}

}  // namespace
