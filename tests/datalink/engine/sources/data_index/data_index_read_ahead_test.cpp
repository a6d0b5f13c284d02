// Reading the upper levels of a tree ahead on open: every look-up answers as it does when the
// nodes are read on demand, damage met while reading ahead is reported as the look-up that
// reaches it reports it, and the first look-ups after opening read only the levels below.
#include "datalink/engine/sources/data_index/data_index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "framework/base/byte_order.h"
#include "tests/framework/files/file_layer_fixture.h"

namespace {

constexpr int64_t kNone = -1;
constexpr int32_t kKeyLength = 128;

std::u16string KeyOf(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "SKU-%07d", i);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// What one call answered, with the damage the file reports after it.
struct Answer {
    MacStatus status;
    int16_t outcome;
    int64_t data;
    DataIndexCheck check;
    int64_t where;
    bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& a, std::ostream* out) {
    *out << "status " << a.status << " outcome " << a.outcome << " data " << a.data << " damage "
         << DataIndexCheckName(a.check) << " at " << a.where;
}

Answer Find(DataIndexFile* file, const std::u16string& key) {
    std::u16string text = key;
    void* pointer = text.data();
    Answer a{0, kDataIndexFind, 0, DataIndexCheck::kNone, kNone};
    a.status = DataIndexAccess(&a.outcome, file, 0, &a.data, &pointer, static_cast<int32_t>((text.size() + 1) * 2),
                               DataIndexCompareUtf16);
    a.check = file->Damage().check;
    a.where = file->Damage().address;
    return a;
}

// The nodes of tree 0 level by level, read from the file's bytes without the code under test.
std::vector<std::vector<int64_t>> Levels(const std::string& b) {
    auto at = [&](int64_t offset) { return reinterpret_cast<const uint8_t*>(b.data()) + offset; };
    const auto treeDefs = static_cast<int64_t>(ReadLe64(at(56)));
    const int capacity = ReadLe16(at(treeDefs + 6));
    const int64_t slot = ReadLe16(at(treeDefs + 8)) + 16;
    std::vector<std::vector<int64_t>> levels;
    std::vector<int64_t> level = {static_cast<int64_t>(ReadLe64(at(treeDefs + 10)))};
    while (!level.empty() && level.front() != kNone) {
        levels.push_back(level);
        std::vector<int64_t> next;
        for (int64_t node : level) {
            const int m = std::min<int>(ReadLe16(at(node)), capacity);
            const auto leftmost = static_cast<int64_t>(ReadLe64(at(node + 2)));
            if (leftmost == kNone) continue;
            next.push_back(leftmost);
            for (int i = 0; i < m; ++i) next.push_back(static_cast<int64_t>(ReadLe64(at(node + 10 + slot * i))));
        }
        level = next;
    }
    return levels;
}

// The key of a node's first item.
std::u16string FirstKeyOf(const std::string& b, int64_t node) {
    std::u16string key;
    for (int64_t at = node + 10 + 16; key.size() < kKeyLength / 2; at += 2) {
        const char16_t unit = ReadLe16(reinterpret_cast<const uint8_t*>(b.data()) + at);
        if (unit == 0) break;
        key.push_back(unit);
    }
    return key;
}

class DataIndexReadAheadTest : public FileLayerTest {
protected:
    // A file of n keys SKU-0000000, SKU-0000002, ... (even numbers; the odd ones are absent),
    // built at once or inserted one by one in a shuffled order.
    void Make(std::u16string_view name, int n, bool atOnce) {
        DataIndexTreeDef tree;
        tree.capacity = 12;
        tree.keyLength = kKeyLength;
        DataIndexFile* file = nullptr;
        ASSERT_EQ(DataIndexCreate(Win(name).c_str(), 0, 0, &file, 512, 32, &tree, 1, true), kMacNoError);
        file->SetFlushOnAllocate(false);
        std::vector<std::u16string> keys;
        for (int i = 0; i < n; ++i) keys.push_back(KeyOf(2 * i));
        if (atOnce) {
            std::vector<DataIndexBuildItem> items;
            for (int i = 0; i < n; ++i)
                items.push_back({keys[i].c_str(), static_cast<int32_t>((keys[i].size() + 1) * 2), i});
            EXPECT_EQ(DataIndexBuildTree(file, 0, items.data(), n, DataIndexCompareUtf16), kMacNoError);
        } else {
            std::vector<int> order(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) order[i] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(26));
            for (int i : order) {
                void* pointer = keys[i].data();
                int64_t data = i;
                int16_t code = kDataIndexInsertKey;
                ASSERT_EQ(DataIndexAccess(&code, file, 0, &data, &pointer,
                                          static_cast<int32_t>((keys[i].size() + 1) * 2), DataIndexCompareUtf16),
                          kMacNoError);
            }
        }
        ASSERT_EQ(DataIndexClose(file), kMacNoError);
    }

    // The open's status and damage, then every key and every absent key between them in turn.
    std::vector<Answer> AskAll(std::u16string_view name, int n, int64_t readAhead) {
        DataIndexFile* file = nullptr;
        DataIndexDamage damage;
        const MacStatus status = DataIndexOpen(Win(name).c_str(), kMacPermissionRead, &file, &damage, readAhead);
        std::vector<Answer> answers = {{status, 0, 0, damage.check, damage.address}};
        if (file == nullptr) return answers;
        for (int i = 0; i < 2 * n; ++i) answers.push_back(Find(file, KeyOf(i)));
        // Opened read only: the close has nothing to write.
        (void)DataIndexClose(file);
        return answers;
    }
};

TEST_F(DataIndexReadAheadTest, AnswersAsNodesReadOnDemand) {
    const int n = 3000;
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "built at once" : "built by insertion");
        Make(u"tree.x", n, atOnce);
        const std::vector<Answer> onDemand = AskAll(u"tree.x", n, 0);
        ASSERT_EQ(onDemand.size(), 2u * n + 1);
        for (int i = 0; i < 2 * n; ++i) {
            const Answer& a = onDemand[static_cast<std::size_t>(i) + 1];
            ASSERT_EQ(a.status, kMacNoError);
            ASSERT_EQ(a.outcome, i % 2 == 0 ? kDataIndexFound : kDataIndexNotFound) << i;
            if (i % 2 == 0) {
                ASSERT_EQ(a.data, i / 2);
            }
        }
        // The root alone, some levels, and the whole tree.
        for (int64_t budget : {int64_t{2048}, int64_t{64} << 10, kDataIndexReadAheadBytes})
            EXPECT_EQ(AskAll(u"tree.x", n, budget), onDemand) << budget;
    }
}

TEST_F(DataIndexReadAheadTest, DamageMetReadingAheadIsReportedAsWithout) {
    const int n = 3000;
    Make(u"sound.x", n, true);
    const std::string sound = ReadBytes("sound.x");
    const std::vector<std::vector<int64_t>> levels = Levels(sound);
    // Leaves, 21 nodes above them, 2 above those, and the root.
    ASSERT_EQ(levels.size(), 4u);
    const int64_t root = levels[0][0];
    const int64_t upper = levels[2][0];
    const int64_t lower = levels[1][1];
    auto put16 = [](std::string& b, int64_t at, uint16_t value) { WriteLe16(reinterpret_cast<uint8_t*>(&b[at]), value); };
    auto put64 = [](std::string& b, int64_t at, int64_t value) {
        WriteLe64(reinterpret_cast<uint8_t*>(&b[at]), static_cast<uint64_t>(value));
    };
    struct Damage {
        const char* name;
        void (*apply)(std::string&, int64_t root, int64_t upper, int64_t lower, decltype(put16)&, decltype(put64)&);
    };
    const Damage damages[] = {
        {"a node of the second level counts no items",
         [](std::string& b, int64_t, int64_t, int64_t lower, auto& p16, auto&) { p16(b, lower, 0); }},
        {"a node of the third level counts more than its capacity",
         [](std::string& b, int64_t, int64_t upper, int64_t, auto& p16, auto&) { p16(b, upper, 13); }},
        {"the root's leftmost child lies past the end",
         [](std::string& b, int64_t root, int64_t, int64_t, auto&, auto& p64) {
             p64(b, root + 2, static_cast<int64_t>(b.size()) + 4096);
         }},
        {"a child that is the root again",
         [](std::string& b, int64_t root, int64_t, int64_t lower, auto&, auto& p64) { p64(b, lower + 2, root); }},
        {"a child in the middle of another node",
         [](std::string& b, int64_t, int64_t upper, int64_t lower, auto&, auto& p64) { p64(b, upper + 2, lower + 512); }},
        {"the upper levels zero-filled",
         [](std::string& b, int64_t, int64_t, int64_t lower, auto&, auto&) {
             std::fill(b.begin() + lower, b.end(), '\0');
         }},
        {"the file cut inside the upper levels",
         [](std::string& b, int64_t, int64_t upper, int64_t, auto&, auto&) { b.resize(upper + 100); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string bytes = sound;
        damage.apply(bytes, root, upper, lower, put16, put64);
        WriteBytes("damaged.x", bytes);
        const std::vector<Answer> onDemand = AskAll(u"damaged.x", n, 0);
        const std::vector<Answer> readAhead = AskAll(u"damaged.x", n, kDataIndexReadAheadBytes);
        ASSERT_EQ(readAhead, onDemand);
        // Each case is met, as damage of the open or of some look-ups.
        EXPECT_TRUE(std::any_of(onDemand.begin(), onDemand.end(),
                                [](const Answer& a) { return a.status == kDataIndexDamaged; }));
    }
}

TEST_F(DataIndexReadAheadTest, FirstLookUpsReadOnlyTheLevelsBelow) {
    // Past 16 MiB, where nodes are no longer read in 64 KiB chunks: 9,231 leaves and four
    // levels above them, adjacent level by level at the end of the file.
    const int n = 120000;
    Make(u"large.x", n, true);
    const std::string bytes = ReadBytes("large.x");
    const std::vector<std::vector<int64_t>> levels = Levels(bytes);
    ASSERT_EQ(levels.size(), 5u);
    const std::vector<int64_t>& leaves = levels.back();
    struct Reads {
        int open;
        std::vector<int> lookUps;
    };
    auto count = [&](int64_t readAhead) {
        Reads reads;
        ZuFileFaultInjector injector;
        DataIndexFile* file = nullptr;
        EXPECT_EQ(DataIndexOpen(Win(u"large.x").c_str(), kMacPermissionRead, &file, nullptr, readAhead), kMacNoError);
        reads.open = injector.Count(ZuFileOperation::kRead);
        if (file == nullptr) return reads;
        // Keys of leaves far apart (inner nodes hold keys too, found above the leaves).
        for (std::size_t leaf : {std::size_t{0}, leaves.size() / 3, leaves.size() - 1, leaves.size() / 2}) {
            const std::u16string key = FirstKeyOf(bytes, leaves[leaf]);
            const int before = injector.Count(ZuFileOperation::kRead);
            EXPECT_EQ(Find(file, key).outcome, kDataIndexFound);
            reads.lookUps.push_back(injector.Count(ZuFileOperation::kRead) - before);
        }
        // Opened read only: the close has nothing to write.
        (void)DataIndexClose(file);
        return reads;
    };
    const Reads onDemand = count(0);
    const Reads readAhead = count(kDataIndexReadAheadBytes);
    // On demand the first look-up reads a node of every level; read ahead, the four upper
    // levels take one read each, and every look-up reads its leaf.
    EXPECT_EQ(onDemand.lookUps.front(), 5);
    EXPECT_EQ(readAhead.open, onDemand.open + 4);
    EXPECT_EQ(readAhead.lookUps, (std::vector<int>{1, 1, 1, 1}));
}

}  // namespace
