// Index builds whose sort spills sorted runs to a temporary file beside the index: the same
// data/index file, answers and messages as a build that sorts in memory, and nothing left behind
// by a build that fails at any write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "datalink/engine/sources/snapshot/snapshot_index_build.h"
#include "tests/datalink/engine/sources/snapshot/snapshot_fixture.h"

namespace {

namespace fs = std::filesystem;

// Builds in a scope of this keep to a budget small enough that a few thousand records spill
// into dozens of runs.
struct SmallSortBudget {
    explicit SmallSortBudget(std::size_t bytes) { SetIndexSortBudget(bytes); }
    ~SmallSortBudget() { SetIndexSortBudget(kIndexSortBudget); }
};

class SnapshotIndexSpillTest : public SnapshotFixture {
protected:
    // A snapshot of records "kN,vN" in shuffled order, with every seventh key written again
    // later in other case (a duplicate), empty keys and a key too long among them.
    static std::vector<std::u16string> Records(int count) {
        std::mt19937 random(26);
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), random);
        std::vector<std::u16string> records;
        for (int i : order) records.push_back(u"k" + ToU16(std::to_string(i)) + u",v" + ToU16(std::to_string(i)));
        // Each duplicate somewhere after the key's first record.
        for (int i = 0; i < count; i += 7) {
            const std::u16string first = u"k" + ToU16(std::to_string(i)) + u",";
            const auto at = std::find_if(records.begin(), records.end(),
                                         [&](const std::u16string& r) { return r.rfind(first, 0) == 0; });
            const auto after = static_cast<std::size_t>(at - records.begin()) + 1;
            const std::size_t to = after + random() % (records.size() - after + 1);
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(to),
                           u"K" + ToU16(std::to_string(i)) + u",dup" + ToU16(std::to_string(i)));
        }
        for (std::size_t at : {std::size_t{3}, records.size() / 2})
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), u" ,empty");
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(records.size() / 3),
                       std::u16string(300, u'x').append(u",long"));
        return records;
    }
    // Temporary files of the sort left in the sandbox.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> left;
        for (const std::string& name : Files())
            if (name.rfind("~vc", 0) == 0) left.push_back(name);
        return left;
    }
    std::vector<std::string> LoggedTexts() const {
        std::vector<std::string> texts;
        for (const LoggedEntry& entry : LoggedEntries()) texts.push_back(ToUtf8(entry.text));
        return texts;
    }
};

// A build whose keys spill into many runs makes the very file that a build sorting in memory
// makes, tells the same messages in the same order, and finds the first record of every key.
TEST_F(SnapshotIndexSpillTest, BuildsSpillingManyRunsMakeTheSameIndex) {
    UseDD(u"\tK[* E]\tName");
    constexpr int kRecords = 3000;
    WriteFile("spill.txt", SnapshotBytes(Records(kRecords)));
    for (bool forUpdate : {false, true}) {
        SCOPED_TRACE(forUpdate ? "for update" : "for reading");
        struct Build {
            std::string index;
            std::vector<std::string> messages;
        };
        std::vector<Build> builds;
        std::vector<int> writes;
        for (std::size_t budget : {kIndexSortBudget, std::size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << "budget " << budget);
            SmallSortBudget sort(budget);
            fs::remove(sandbox_.Posix("spill.txt.x"));
            ClearMessages();
            {
                // No fault: the injector counts the writes, which show the runs that spilled.
                ZuFileFaultInjector counter;
                ASSERT_TRUE(Open("spill.txt", forUpdate)) << Messages();
                writes.push_back(counter.Count(ZuFileOperation::kWrite));
            }
            for (int i : {0, 7, 700, 1234, kRecords - 1})
                EXPECT_EQ(Get(u"K" + ToU16(std::to_string(i)), u"Name"), u"v" + ToU16(std::to_string(i))) << i;
            EXPECT_EQ(Get(u"k" + ToU16(std::to_string(kRecords)), u"Name"), ResultText(GFWK_KEYNOTFOUND));
            Close();
            builds.push_back({ReadFile("spill.txt.x"), LoggedTexts()});
            EXPECT_EQ(Leftovers(), std::vector<std::string>());
        }
        // 429 duplicates, two empty keys and one too long.
        EXPECT_EQ(builds[0].messages.size(), std::size_t{(kRecords + 6) / 7 + 3}) << Messages();
        EXPECT_GT(writes[1], writes[0] + 40) << "the small budget should have spilled dozens of runs";
        EXPECT_EQ(builds[1].messages, builds[0].messages);
        EXPECT_TRUE(builds[1].index == builds[0].index) << "the data/index files differ";
    }
}

// A build that spills and meets a failing write at any step (a run of the sort, a record's run,
// a node, the header) leaves no temporary file and nothing a later open trusts: that open
// builds the index again, telling the duplicates once more, and every key finds its record.
TEST_F(SnapshotIndexSpillTest, SpillingBuildsFailingAtAnyWriteLeaveNothingBehind) {
    UseDD(u"\tK[*]\tName");
    SmallSortBudget sort(1024);
    std::vector<std::u16string> records;
    for (int i = 0; i < 150; ++i) records.push_back(u"k" + ResultText(i) + u",v" + ResultText(i));
    records.push_back(u"K#7,a duplicate");
    std::reverse(records.begin(), records.begin() + 150);
    const std::string bytes = SnapshotBytes(records);
    for (bool forUpdate : {false, true}) {
        bool reached = true;
        for (int n = 1; reached; ++n) {
            SCOPED_TRACE(std::string(forUpdate ? "for update" : "for reading") + ", failing write " +
                         std::to_string(n));
            WriteFile("fail.txt", bytes);
            fs::remove(sandbox_.Posix("fail.txt.x"));
            bool opened = false;
            {
                ZuFileFaultInjector injector;
                injector.FailNth(ZuFileOperation::kWrite, n, kMacDiskFull);
                opened = Open("fail.txt", forUpdate);
                reached = injector.Count(ZuFileOperation::kWrite) >= n;
            }
            EXPECT_EQ(Leftovers(), std::vector<std::string>());
            if (opened) Close();
            ClearMessages();
            ASSERT_TRUE(Open("fail.txt", forUpdate)) << Messages();
            if (!opened) {
                EXPECT_TRUE(Logged(kSnapshotMsgDuplicateKey)) << Messages();
            }
            for (int i : {0, 7, 64, 149}) EXPECT_EQ(Get(u"k" + ResultText(i), u"Name"), u"v" + ResultText(i)) << i;
            EXPECT_EQ(Get(u"k#150", u"Name"), ResultText(GFWK_KEYNOTFOUND));
            Close();
            EXPECT_EQ(Leftovers(), std::vector<std::string>());
        }
    }
}

}  // namespace
