// SpillSorter against std::stable_sort, at budgets that keep everything in memory and budgets
// that spill many runs, and with failing writes, reads and creates of its temporary file, in a
// sandbox.
#include "datalink/engine/sources/data_index/spill_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/framework/files/file_layer_fixture.h"

namespace {

// A record: a key of one byte (many records share one), then bytes that tell them apart.
int CompareFirstByte(const void*, const uint8_t* a, const uint8_t* b) { return int{a[0]} - int{b[0]}; }

// The key as a prefix of every kind: none for keys divisible by 5, a part for odd keys, whole
// for the others.
SpillSorter::Prefix FirstBytePrefix(const void*, const uint8_t* record, uint32_t) {
    const uint8_t key = record[0];
    if (key % 5 == 0) return {};
    return {uint64_t{key} << 56, 0, key % 2 == 1 ? SpillSorter::Prefix::kPart : SpillSorter::Prefix::kWhole};
}

class SpillSorterTest : public FileLayerTest {
protected:
    void SetUp() override {
        WriteBytes("beside.x", "");
        ASSERT_EQ(beside_.SetPath(Win(u"beside.x")), 0);
    }

    // The files of the sandbox's root.
    std::vector<std::string> Files() const { return sandbox_.RootFiles(); }

    // Records with keys 0 to 39 in random order, each with its number and up to 60 more bytes;
    // one of them long enough to outgrow any read buffer.
    static std::vector<std::string> Records(int count) {
        std::mt19937 random(7);
        std::vector<std::string> records;
        for (int i = 0; i < count; ++i) {
            std::string record(1, static_cast<char>(random() % 40));
            record += std::to_string(i) + ":" + std::string(random() % 60, static_cast<char>('a' + i % 26));
            if (i == count / 2) record += std::string(20000, 'z');
            records.push_back(record);
        }
        return records;
    }

    // Everything the sorter gives from its start, or the status of a failing call.
    static MacStatus ReadAll(SpillSorter& sorter, std::vector<std::string>* out) {
        out->clear();
        if (MacStatus status = sorter.Rewind(); status != 0) return status;
        for (;;) {
            const uint8_t* bytes = nullptr;
            uint32_t size = 0;
            if (MacStatus status = sorter.Next(&bytes, &size); status != 0) return status;
            if (bytes == nullptr) return 0;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 8, 0u);
            out->emplace_back(reinterpret_cast<const char*>(bytes), size);
        }
    }

    ZuFile beside_;
};

// Equal keys come out in the order they went in, within a run and across runs; the runs spill
// beside the given file, and the temporary file goes with the sorter.
TEST_F(SpillSorterTest, SortsAsAStableSortAtEveryBudget) {
    struct Case {
        std::size_t budget;
        int records;
        bool spill;  // SpillBeside given
        std::size_t fewestRuns;
        bool prefix = false;
    };
    for (const Case& c : {Case{std::size_t{1} << 20, 3000, true, 0}, Case{4096, 3000, true, 20},
                          Case{1024, 700, true, 30}, Case{1024, 3000, false, 0}, Case{1024, 0, true, 0},
                          Case{1024, 1, true, 0}, Case{std::size_t{1} << 20, 3000, true, 0, true},
                          Case{1024, 3000, true, 60, true}}) {
        SCOPED_TRACE(testing::Message() << "budget " << c.budget << ", " << c.records << " records, prefix "
                                        << c.prefix);
        const std::vector<std::string> records = Records(c.records);
        std::vector<std::string> expected = records;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
        {
            SpillSorter sorter(CompareFirstByte, nullptr, c.budget, c.prefix ? FirstBytePrefix : nullptr);
            if (c.spill) sorter.SpillBeside(beside_);
            for (const std::string& record : records)
                ASSERT_EQ(sorter.Add(record.data(), static_cast<uint32_t>(record.size())), 0);
            EXPECT_EQ(sorter.Count(), c.records);
            EXPECT_GE(sorter.SpilledRuns(), c.fewestRuns);
            if (c.fewestRuns == 0) {
                EXPECT_EQ(sorter.SpilledRuns(), 0u);
            }
            std::vector<std::string> sorted;
            ASSERT_EQ(ReadAll(sorter, &sorted), 0);
            EXPECT_TRUE(sorted == expected);
            // Read again from the start, the same.
            ASSERT_EQ(ReadAll(sorter, &sorted), 0);
            EXPECT_TRUE(sorted == expected);
            EXPECT_EQ(sorter.Add("x", 1), kMacBadParameter);
            if (sorter.SpilledRuns() > 0) {
                ASSERT_NE(sorter.SpillPath(), nullptr);
                EXPECT_EQ(Files().size(), 2u);
            } else {
                EXPECT_EQ(sorter.SpillPath(), nullptr);
            }
        }
        EXPECT_EQ(Files(), std::vector<std::string>{"beside.x"});
    }
}

// A temporary file that cannot be made, written or read fails the call that needed it with the
// file layer's status, and nothing stays behind once the sorter goes.
TEST_F(SpillSorterTest, FailuresOfTheTemporaryFileLeaveNothingBehind) {
    const std::vector<std::string> records = Records(600);
    struct Case {
        ZuFileOperation operation;
        const char* name;
    };
    for (const Case& c : {Case{ZuFileOperation::kOpen, "create"}, Case{ZuFileOperation::kWrite, "write"},
                          Case{ZuFileOperation::kRead, "read"}}) {
        bool reached = true;
        for (int n = 1; reached; ++n) {
            SCOPED_TRACE(testing::Message() << "failing " << c.name << " " << n);
            MacStatus status = 0;
            {
                ZuFileFaultInjector injector;
                injector.FailNth(c.operation, n, kMacDiskFull);
                SpillSorter sorter(CompareFirstByte, nullptr, 1024);
                sorter.SpillBeside(beside_);
                for (const std::string& record : records) {
                    status = sorter.Add(record.data(), static_cast<uint32_t>(record.size()));
                    if (status != 0) break;
                }
                // Once failed, the sorter stays failed.
                if (status != 0) {
                    EXPECT_EQ(sorter.Add("x", 1), status);
                }
                std::vector<std::string> sorted;
                if (status == 0) status = ReadAll(sorter, &sorted);
                if (status == 0) {
                    EXPECT_EQ(sorted.size(), records.size());
                }
                reached = injector.Count(c.operation) >= n;
            }
            EXPECT_EQ(status, reached ? kMacDiskFull : MacStatus{0});
            EXPECT_EQ(Files(), std::vector<std::string>{"beside.x"});
        }
    }
}

}  // namespace
