// The caching reader of snapshot files: what it reads agrees with the file's bytes across
// chunk boundaries, after seeks of every kind, with a cache smaller than the file, and a
// failing read is reported as the file agent reports it; decoded records come back as they
// were kept, while there was room for them.
#include "datalink/engine/sources/snapshot/snapshot_text_agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "framework/text/text_stream.h"
#include "host/core/file_faults.h"
#include "tests/framework/files/file_layer_fixture.h"

namespace {

constexpr int64_t kChunk = SnapshotTextAgent::kChunkBytes;

class SnapshotTextAgentTest : public FileLayerTest {
protected:
    void SetUp() override {
        std::mt19937 random(7);
        bytes_.resize(static_cast<std::size_t>(3 * kChunk + 1234));
        for (char& c : bytes_) c = static_cast<char>(random());
        WriteBytes("snapshot.txt", bytes_);
        ASSERT_EQ(file_.SetPath(Win(u"snapshot.txt")), kMacNoError);
    }

    int At(int64_t position) const { return static_cast<uint8_t>(bytes_[static_cast<std::size_t>(position)]); }

    std::string bytes_;
    ZuFile file_;
};

TEST_F(SnapshotTextAgentTest, ReadsTheWholeFileThenReportsItsEnd) {
    SnapshotTextAgent agent(kZuEncodingWindows1252);
    ASSERT_EQ(agent.Open(file_, kZuOpenRead, 0), kMacNoError);
    std::string read;
    for (int byte = agent.ReadByte(); byte != -1; byte = agent.ReadByte()) read.push_back(static_cast<char>(byte));
    EXPECT_EQ(read, bytes_);
    EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekRead), static_cast<int64_t>(bytes_.size()));
    EXPECT_EQ(agent.LastError(), kMacEndOfFile);
    EXPECT_EQ(agent.GetSize(), static_cast<int64_t>(bytes_.size()));
    EXPECT_EQ(agent.Close(), kMacNoError);
}

TEST_F(SnapshotTextAgentTest, SeeksOfEveryKindAgreeWithTheFile) {
    // A cache of one chunk: every move to another chunk drops the one in use.
    for (std::size_t limit : {SnapshotTextAgent::kDefaultCacheLimit, static_cast<std::size_t>(kChunk)}) {
        SCOPED_TRACE(limit);
        SnapshotTextAgent agent(kZuEncodingWindows1252, limit);
        ASSERT_EQ(agent.Open(file_, kZuOpenRead, 0), kMacNoError);
        const auto size = static_cast<int64_t>(bytes_.size());
        std::mt19937 random(11);
        std::vector<int64_t> targets = {kChunk, kChunk - 1, 0, 2 * kChunk, size - 1, 3 * kChunk};
        for (int i = 0; i < 200; ++i) targets.push_back(static_cast<int64_t>(random() % bytes_.size()));
        int64_t here = 0;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const int64_t target = targets[i];
            int64_t moved = 0;
            switch (i % 3) {
                case 0: moved = agent.Seek(target, kZuSeekStart, kZuSeekRead); break;
                case 1: moved = agent.Seek(target - here, kZuSeekCurrent, kZuSeekRead); break;
                default: moved = agent.Seek(target - size, kZuSeekEnd, kZuSeekRead); break;
            }
            ASSERT_EQ(moved, target);
            // A few bytes, across the end of the chunk when the target is near it.
            const int64_t count = std::min<int64_t>(40, size - target);
            for (int64_t k = 0; k < count; ++k) ASSERT_EQ(agent.ReadByte(), At(target + k)) << target + k;
            here = target + count;
            ASSERT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekRead), here);
        }
        EXPECT_EQ(agent.Seek(-1, kZuSeekStart, kZuSeekRead), -1);
        EXPECT_EQ(agent.Close(), kMacNoError);
    }
}

TEST_F(SnapshotTextAgentTest, UngetStepsBackIntoThePreviousChunk) {
    SnapshotTextAgent agent(kZuEncodingWindows1252, static_cast<std::size_t>(kChunk));
    ASSERT_EQ(agent.Open(file_, kZuOpenRead, 0), kMacNoError);
    ASSERT_EQ(agent.Seek(kChunk - 1, kZuSeekStart, kZuSeekRead), kChunk - 1);
    ASSERT_EQ(agent.ReadByte(), At(kChunk - 1));
    ASSERT_EQ(agent.ReadByte(), At(kChunk));
    EXPECT_EQ(agent.Unget(At(kChunk)), At(kChunk));
    EXPECT_EQ(agent.Unget(At(kChunk - 1)), At(kChunk - 1));
    EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekRead), kChunk - 1);
    EXPECT_EQ(agent.ReadByte(), At(kChunk - 1));
    EXPECT_EQ(agent.Close(), kMacNoError);
}

TEST_F(SnapshotTextAgentTest, AFailingReadIsTheLastErrorAndReadingMayGoOn) {
    SnapshotTextAgent agent(kZuEncodingWindows1252);
    ASSERT_EQ(agent.Open(file_, kZuOpenRead, 0), kMacNoError);
    {
        ZuFileFaultInjector faults;
        faults.FailNth(ZuFileOperation::kRead, 1, kMacIOError);
        EXPECT_EQ(agent.Seek(kChunk + 5, kZuSeekStart, kZuSeekRead), kChunk + 5);
        EXPECT_EQ(agent.ReadByte(), -1);
        EXPECT_EQ(agent.LastError(), kMacIOError);
        EXPECT_EQ(agent.Seek(0, kZuSeekCurrent, kZuSeekRead), kChunk + 5);
        EXPECT_EQ(agent.ReadByte(), At(kChunk + 5));
        // The chunk is in memory now: reading it again asks nothing of the file.
        const int reads = faults.Count(ZuFileOperation::kRead);
        EXPECT_EQ(agent.Seek(kChunk + 100, kZuSeekStart, kZuSeekRead), kChunk + 100);
        EXPECT_EQ(agent.ReadByte(), At(kChunk + 100));
        EXPECT_EQ(faults.Count(ZuFileOperation::kRead), reads);
    }
    EXPECT_EQ(agent.Close(), kMacNoError);
}

ZuDelimitedRecord RecordOf(std::initializer_list<const char16_t*> fields) {
    std::u16string line;
    for (const char16_t* field : fields) line += std::u16string(line.empty() ? u"" : u"\t") + field;
    line += u"\r";
    ZuStringStreamAgent<std::u16string> agent(&line);
    ZuDelimitedOptions options;
    InitDelimitedOptions(&options);
    options.fieldDelimiter = '\t';
    options.quote = -1;
    ZuDelimitedTextStream reader(options, std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds));
    ZuDelimitedRecord record;
    record.Read(reader);
    return record;
}

// The bytes around a place between reads: at least as many as asked for (fewer only at the end
// of the file), as the file holds them, none past the end; asked again at the same place for
// more, the same bytes and the rest; and reading goes on where it was, also when the cache holds
// one chunk. Places in chunks read before come from the chunks, the others from reads of their
// own.
TEST_F(SnapshotTextAgentTest, BytesAtGivesTheFileAndLeavesReadingWhereItWas) {
    for (std::size_t limit : {SnapshotTextAgent::kDefaultCacheLimit, static_cast<std::size_t>(kChunk)}) {
        SCOPED_TRACE(limit);
        SnapshotTextAgent agent(kZuEncodingWindows1252, limit);
        ASSERT_EQ(agent.Open(file_, kZuOpenRead, 0), kMacNoError);
        const auto size = static_cast<int64_t>(bytes_.size());
        std::mt19937 random(13);
        int64_t here = 0;
        for (int i = 0; i < 300; ++i) {
            const int64_t place = i % 50 == 0 ? size + (i % 3) : static_cast<int64_t>(random() % bytes_.size());
            for (std::size_t wanted : {std::size_t{1}, std::size_t{512}, std::size_t{5000}, std::size_t{70000}}) {
                int64_t count = -1;
                const uint8_t* bytes = agent.BytesAt(place, wanted, &count);
                if (place >= size) {
                    EXPECT_EQ(bytes, nullptr);
                    EXPECT_EQ(count, 0);
                    continue;
                }
                ASSERT_NE(bytes, nullptr) << place;
                EXPECT_GE(count, std::min(static_cast<int64_t>(wanted), size - place)) << place << " " << wanted;
                EXPECT_LE(place + count, size);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)),
                          bytes_.substr(static_cast<std::size_t>(place), static_cast<std::size_t>(count)))
                    << place << " " << wanted;
            }
            // A few bytes read on from where reading was.
            for (int k = 0; k < 5 && here < size; ++k, ++here) ASSERT_EQ(agent.ReadByte(), At(here)) << here;
        }
        EXPECT_EQ(agent.LastError(), kMacNoError);
        EXPECT_EQ(agent.Close(), kMacNoError);
    }
}

// A failing read leaves no bytes and no error behind: the text stream reads the record and
// reports the failure.
TEST_F(SnapshotTextAgentTest, BytesAtThatCannotReadGivesNothing) {
    SnapshotTextAgent agent(kZuEncodingWindows1252);
    ASSERT_EQ(agent.Open(file_, kZuOpenRead, 0), kMacNoError);
    int64_t count = -1;
    {
        FileFaultPlan plan;
        plan.FailNth(FileFaultOperation::kRead, 1, EIO);
        EXPECT_EQ(agent.BytesAt(100, 512, &count), nullptr);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(agent.LastError(), kMacNoError);
    ASSERT_NE(agent.BytesAt(100, 512, &count), nullptr);
    EXPECT_EQ(count, 512);
    EXPECT_EQ(agent.Close(), kMacNoError);
}

TEST(SnapshotRecordCacheTest, GivesBackWhatItKeptWhileThereWasRoom) {
    const ZuDelimitedRecord first = RecordOf({u"SKU-1", u"Chair", u"12.50"});
    const ZuDelimitedRecord second = RecordOf({u"SKU-2", u"Table with a long description", u"99.00", u"x"});
    ASSERT_EQ(first.Status(), kZuRecordOK);
    ASSERT_EQ(first.Count(), 3u);
    // Room for the first record only.
    SnapshotRecordCache cache(400);
    ZuDelimitedRecord out = RecordOf({u"stale", u"stale", u"stale"});
    EXPECT_FALSE(cache.Find(10, out));
    cache.Keep(10, first);
    cache.Keep(200, second);
    ASSERT_TRUE(cache.Find(10, out));
    ASSERT_EQ(out.Count(), 3u);
    EXPECT_EQ(out.Field(0), u"SKU-1");
    EXPECT_EQ(out.Field(1), u"Chair");
    EXPECT_EQ(out.Field(2), u"12.50");
    EXPECT_TRUE(out.IsVariable());
    EXPECT_FALSE(cache.Find(200, out));
    EXPECT_EQ(out.Field(1), u"Chair");
}

TEST(SnapshotRecordCacheTest, LeavesARecordOfAnotherShapeToBeReadAgain) {
    SnapshotRecordCache cache;
    cache.Keep(10, RecordOf({u"SKU-1", u"Chair", u"12.50"}));
    // Another number of fields, a fixed record, a record whose reading failed.
    ZuDelimitedRecord wider = RecordOf({u"a", u"b", u"c", u"d"});
    EXPECT_FALSE(cache.Find(10, wider));
    EXPECT_EQ(wider.Field(1), u"b");
    ZuDelimitedRecord fixed(3);
    EXPECT_FALSE(cache.Find(10, fixed));
    ZuDelimitedRecord failed;
    std::u16string nothing;
    ZuStringStreamAgent<std::u16string> agent(&nothing);
    ZuDelimitedTextStream reader(ZuDelimitedOptions{}, std::make_unique<ZuTextStream>(&agent, kZuFoldLineEnds));
    failed.Read(reader);
    ASSERT_NE(failed.Status(), kZuRecordOK);
    EXPECT_FALSE(cache.Find(10, failed));
    // A fixed record is not kept.
    ZuDelimitedRecord kept(3);
    kept.Field(0) = u"SKU-9";
    cache.Keep(20, kept);
    ZuDelimitedRecord out = RecordOf({u"x", u"y", u"z"});
    EXPECT_FALSE(cache.Find(20, out));
}

// The census of 8-bit text: UTF-8 only when every byte belongs to a well-formed sequence and one
// of them is a multi-byte one, whether the bytes come in one piece or in pieces of any size
// (long ASCII runs are passed over a word at a time).
TEST(Utf8CensusTest, TellsWholeUtf8FromOtherText) {
    const std::string ascii(37, 'a');
    const struct {
        const char* name;
        std::string bytes;
        bool macRoman;
        bool whole;
    } cases[] = {
        {"ASCII only", ascii + ascii, false, false},
        {"two-byte after a long ASCII run", ascii + "Z\xC3\xBCrich" + ascii, false, true},
        {"three- and four-byte", "\xE6\x9D\xB1\xE4\xBA\xAC " + ascii + "\xF0\x9F\x98\x80", false, true},
        {"Windows-1252 after a long ASCII run", ascii + "Caf\xE9" + ascii, false, false},
        {"UTF-8, then a lone byte far on", "\xC3\xA9" + ascii + ascii + "\xE9", false, false},
        {"a sequence cut short at the end", ascii + "\xE6\x9D", false, false},
        {"overlong and surrogate forms", "\xE0\x80\x80\xED\xA0\x80", false, false},
        {"a lead byte Mac OS Roman keeps as a letter", "\xC7\x80" + ascii, true, false},
        {"the same lead byte outside Mac OS Roman", "\xC7\x80" + ascii, false, true},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{9}, c.bytes.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            Utf8Census census;
            census.Start(c.macRoman);
            const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                census.Feed(bytes + at, std::min(piece, c.bytes.size() - at));
            EXPECT_EQ(census.Next(), static_cast<int64_t>(c.bytes.size()));
            EXPECT_EQ(census.WholeUtf8(static_cast<int64_t>(c.bytes.size())), c.whole);
        }
    }
}

}  // namespace
