// Finding a snapshot's records by their bytes: the scanner finds exactly the records the
// delimited reader reads (where each starts and ends, and its key cell), over generated text of
// quotes, delimiters, separators, every kind of line end, control characters and bytes from 0x80
// up, under settings that move each of those; where it cannot know, it says so.
#include "datalink/engine/sources/snapshot/snapshot_record_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"
#include "framework/text/text_stream.h"
#include "tests/framework/files/file_layer_fixture.h"
#include "tests/support/reader_records.h"

namespace {

// A record as the reader gives it.
struct Settings {
    const char* name;
    ZuDelimitedOptions options;
    ZuTextEncoding encoding;
};

std::vector<Settings> AllSettings() {
    ZuDelimitedOptions base;
    InitDelimitedOptions(&base);
    std::vector<Settings> all;
    all.push_back({"defaults, UTF-8", base, kZuEncodingUtf8});
    all.push_back({"defaults, Windows-1252", base, kZuEncodingWindows1252});
    all.push_back({"defaults, Mac OS Roman", base, kZuEncodingMacRoman});
    ZuDelimitedOptions lf = base;
    lf.recordDelimiter = '\n';
    lf.lfReplacement = ' ';
    all.push_back({"records end at LF", lf, kZuEncodingUtf8});
    ZuDelimitedOptions semicolon = base;
    semicolon.recordDelimiter = ';';
    semicolon.crReplacement = -1;
    all.push_back({"records end at ;", semicolon, kZuEncodingWindows1252});
    ZuDelimitedOptions unquoted = base;
    unquoted.quote = -1;
    unquoted.fieldDelimiter = '\t';
    all.push_back({"no quotes, tabs", unquoted, kZuEncodingUtf8});
    ZuDelimitedOptions doubled = base;
    doubled.flags = static_cast<int32_t>(kZuKeepDoubledQuotesMask);
    doubled.subValueSeparator = '|';
    all.push_back({"doubled quotes kept, | separates", doubled, kZuEncodingUtf8});
    return all;
}

class SnapshotRecordScanTest : public FileLayerTest {
protected:
    // The records of the file as the reader reads them, each from where the last ended.
    std::vector<ReaderRecord> Reader(const Settings& settings, int32_t keyPosition) {
        std::vector<ReaderRecord> records;
        EXPECT_TRUE(ReadRecordsByReader(File(), settings.options, settings.encoding, keyPosition, &records));
        return records;
    }

    ZuFile File() const {
        ZuFile file;
        EXPECT_EQ(file.SetPath(Win(u"scan.txt")), kMacNoError);
        return file;
    }

    // The scanner against the reader over the bytes; the scanner may leave a record to the
    // reader (a key it cannot decode, or the last record without a delimiter), never find
    // another one.
    void Compare(const std::string& bytes, const Settings& settings, int32_t keyPosition) {
        WriteBytes("scan.txt", bytes);
        const std::vector<ReaderRecord> expected = Reader(settings, keyPosition);
        SnapshotTextAgent agent(settings.encoding);
        ASSERT_EQ(agent.Open(File(), kZuOpenRead, 0), kMacNoError);
        SnapshotRecordScanner scanner(settings.options, keyPosition, agent, 0);
        std::size_t i = 0;
        for (;; ++i) {
            const SnapshotRecordScanner::Step step = scanner.Next();
            ASSERT_NE(step, SnapshotRecordScanner::Step::kFailed);
            if (step == SnapshotRecordScanner::Step::kEnd) break;
            if (step == SnapshotRecordScanner::Step::kTail) {
                // From there the reader reads at most one record, which ends at the end.
                ASSERT_LE(expected.size(), i + 1);
                if (i < expected.size()) {
                    EXPECT_EQ(expected[i].start, scanner.Start());
                    EXPECT_FALSE(expected[i].ended);
                    EXPECT_EQ(expected[i].end, static_cast<int64_t>(bytes.size()));
                    ++i;
                }
                break;
            }
            ASSERT_LT(i, expected.size()) << "a record the reader does not read, at " << scanner.Start();
            EXPECT_EQ(scanner.Start(), expected[i].start) << "record " << i;
            EXPECT_EQ(scanner.End(), expected[i].end) << "record " << i;
            EXPECT_TRUE(expected[i].ended) << "record " << i;
            if (scanner.KeyKnown()) {
                EXPECT_EQ(scanner.Key(), expected[i].key) << "record " << i;
            }
        }
        EXPECT_EQ(i, expected.size());
    }
};

TEST_F(SnapshotRecordScanTest, AppliesToAsciiDelimitersInAsciiCompatibleEncodings) {
    ZuDelimitedOptions options;
    InitDelimitedOptions(&options);
    EXPECT_TRUE(SnapshotRecordScanner::Applies(options, kZuEncodingUtf8));
    EXPECT_TRUE(SnapshotRecordScanner::Applies(options, kZuEncodingWindows1252));
    EXPECT_FALSE(SnapshotRecordScanner::Applies(options, kZuEncodingUtf16));
    EXPECT_FALSE(SnapshotRecordScanner::Applies(options, kZuEncodingUtf32Swapped));
    struct Case {
        int32_t ZuDelimitedOptions::*member;
        int32_t value;
        bool applies;
    };
    const Case cases[] = {
        {&ZuDelimitedOptions::fieldDelimiter, 0xA7, false},  // a section sign
        {&ZuDelimitedOptions::fieldDelimiter, '\n', false},
        {&ZuDelimitedOptions::quote, -1, true},
        {&ZuDelimitedOptions::quote, '\r', false},
        {&ZuDelimitedOptions::subValueSeparator, 0x2016, false},
        {&ZuDelimitedOptions::recordDelimiter, '\n', true},
        {&ZuDelimitedOptions::recordDelimiter, 0x2029, false},
    };
    for (const Case& c : cases) {
        ZuDelimitedOptions changed = options;
        changed.*c.member = c.value;
        EXPECT_EQ(SnapshotRecordScanner::Applies(changed, kZuEncodingUtf8), c.applies) << c.value;
    }
}

// Cases a reader of the bytes gets wrong most easily.
TEST_F(SnapshotRecordScanTest, EdgesOfRecordsAsTheReaderFindsThem) {
    const char* cases[] = {
        "",
        "\r\n",
        "a,b\r\nc,d\r\n",
        "a,b\r\nc,d",                      // the last record without a line end
        "a,b\rc,d\nE,f\r\n\r\ng,h",        // CR, LF, CR LF and an empty line
        "\"a,b\r\nc\",d\r\ne,f\r\n",       // line ends and a delimiter inside quotes
        "\"a\"\"b\",c\r\n\"\"\"\"\r\n",    // doubled quotes
        "\"a\"b,c\r\n",                    // a quote followed by an ordinary character
        "a\x1D\"b,c\"\x1D" "d,e\r\n",      // sub-values, one quoted
        "\x01\x7F\x0B,z\r\n\x01",          // filtered characters, a last line of nothing
        "K\xC3\xA9y,1\r\nk\xE9y,2\r\n",    // bytes from 0x80 up in the key
        "\"unclosed,x\r\ny\r\n",           // a quote that never closes
        "a,b\r",                            // a line end as the last byte
    };
    for (const Settings& settings : AllSettings()) {
        for (const char* bytes : cases) {
            for (int32_t keyPosition : {0, 1}) {
                SCOPED_TRACE(std::string(settings.name) + ", key at " + std::to_string(keyPosition) + ": " + bytes);
                Compare(bytes, settings, keyPosition);
            }
        }
    }
}

TEST_F(SnapshotRecordScanTest, GeneratedTextReadsAsTheReaderReadsIt) {
    const char* pieces[] = {"a", "Q", " ", ",", "\"", "\"\"", "\r", "\n", "\r\n", "\x1D", "|", ";", "\t",
                            "\x01", "\x0B", "\x7F", "\xC3\xA9", "\xE9", "\xF0\x9F\x98\x80", "\xC3"};
    std::mt19937 random(26);
    for (const Settings& settings : AllSettings()) {
        for (int round = 0; round < 150; ++round) {
            std::string bytes;
            const int count = static_cast<int>(random() % 40);
            for (int p = 0; p < count; ++p) bytes += pieces[random() % std::size(pieces)];
            const auto keyPosition = static_cast<int32_t>(random() % 3);
            SCOPED_TRACE(std::string(settings.name) + ", round " + std::to_string(round));
            Compare(bytes, settings, keyPosition);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
        }
    }
}

// Records across the scanner's buffer of a mebibyte: the buffer ends at every byte of a block
// of records with a quoted line end, a doubled quote and CR LF pairs.
TEST_F(SnapshotRecordScanTest, RecordsAcrossTheBuffer) {
    const Settings settings = AllSettings().front();
    const std::string line = "\"SKU-1\",\"a, b\",\"x\"\r\n";
    const std::string block = "\"SKU-2\",\"quoted\r\nline\",\"\"\"\"\r\nSKU-3,plain\r\n";
    const std::size_t lines = ((std::size_t{1} << 20) - 48) / line.size();
    std::string body;
    for (std::size_t i = 0; i < lines; ++i) body += line;
    // The block starts at 2 + shift + the lines: the buffer's end moves through it.
    const std::size_t first = (std::size_t{1} << 20) - 2 - body.size() - block.size() + 1;
    for (std::size_t shift = first; shift <= first + block.size(); ++shift) {
        SCOPED_TRACE(shift);
        Compare(std::string(shift, 'p') + "\r\n" + body + block, settings, 0);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

}  // namespace
