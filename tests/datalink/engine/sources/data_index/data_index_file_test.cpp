// The data/index file: byte-exact files, the block allocator, every operation of
// DataIndexAccess against a std::multimap, damaged files and failing writes, in a sandbox
// drive.
#include "datalink/engine/sources/data_index/data_index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "datalink/engine/sources/snapshot/snapshot_source.h"
#include "framework/base/byte_order.h"
#include "framework/base/mac_memory.h"
#include "tests/framework/files/file_layer_fixture.h"
#include "tests/support/other_process_open.h"

namespace {

constexpr int64_t kNone = -1;

using ItemList = std::vector<std::pair<std::u16string, int64_t>>;

// Raw bytes compared over the whole key length.
int CompareBytes(const void* searchKey, const void* itemKey, int32_t keyLength) {
    return std::memcmp(searchKey, itemKey, static_cast<std::size_t>(keyLength));
}

// Little-endian numbers at a byte offset of a file's bytes.
const uint8_t* At(const std::string& b, std::size_t at) { return reinterpret_cast<const uint8_t*>(b.data()) + at; }
uint8_t* At(std::string& b, std::size_t at) { return reinterpret_cast<uint8_t*>(b.data()) + at; }
uint16_t Read16(const std::string& b, std::size_t at) { return ReadLe16(At(b, at)); }
uint32_t Read32(const std::string& b, std::size_t at) { return ReadLe32(At(b, at)); }
int64_t Read64(const std::string& b, std::size_t at) { return static_cast<int64_t>(ReadLe64(At(b, at))); }
void Write16(std::string& b, std::size_t at, uint16_t v) { WriteLe16(At(b, at), v); }
void Write32(std::string& b, std::size_t at, uint32_t v) { WriteLe32(At(b, at), v); }
void Write64(std::string& b, std::size_t at, int64_t v) { WriteLe64(At(b, at), static_cast<uint64_t>(v)); }

// A damage report as its check's name and its address, so that a mismatch prints both.
std::string Where(const DataIndexDamage& damage) {
    return std::string(DataIndexCheckName(damage.check)) + " at " + std::to_string(damage.address);
}

std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(VC_SOURCE_DIR "/tests/data/datalink/engine/sources/data_index/") + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Equal bytes; otherwise the sizes and the first offset where they differ.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected; the first difference is at offset " << at;
}

// The answer of one DataIndexAccess call.
struct Answer {
    MacStatus status;
    int16_t outcome;
    int64_t data;
    std::u16string key;  // codes 3 to 6
};

class DataIndexFileTest : public FileLayerTest {
protected:
    void TearDown() override {
        // Files a test left open are closed; one that failed may have left them damaged.
        for (DataIndexFile* file : open_) (void)DataIndexClose(file);
        FileLayerTest::TearDown();
    }

    std::u16string PathOf(std::u16string_view name) const { return Win(name); }

    // A new file of block size 512, 32 reserve blocks and one tree (capacity 12, keys of 128
    // bytes), unless told otherwise.
    DataIndexFile* Create(std::u16string_view name, int32_t blockSize = 512, int32_t reserve = 32,
                          std::vector<DataIndexTreeDef> trees = {Tree(12, 128)}) {
        DataIndexFile* file = nullptr;
        EXPECT_EQ(DataIndexCreate(PathOf(name).c_str(), MacFourCharCode("ZUPL"), MacFourCharCode("ZuIX"), &file,
                                  blockSize, reserve, trees.data(), static_cast<int32_t>(trees.size()), false),
                  0);
        if (file != nullptr) open_.push_back(file);
        return file;
    }
    DataIndexFile* Open(std::u16string_view name, uint8_t permission = kMacPermissionWrite) {
        DataIndexFile* file = nullptr;
        EXPECT_EQ(DataIndexOpen(PathOf(name).c_str(), permission, &file), kMacNoError);
        if (file != nullptr) open_.push_back(file);
        return file;
    }
    MacStatus TryOpen(std::u16string_view name, DataIndexFile** file, DataIndexDamage* damage = nullptr) {
        const MacStatus status = DataIndexOpen(PathOf(name).c_str(), kMacPermissionWrite, file, damage);
        if (*file != nullptr) open_.push_back(*file);
        return status;
    }
    MacStatus Close(DataIndexFile* file) {
        open_.erase(std::remove(open_.begin(), open_.end(), file), open_.end());
        return DataIndexClose(file);
    }

    static DataIndexTreeDef Tree(uint16_t capacity, uint16_t keyLength) {
        DataIndexTreeDef def;
        def.capacity = capacity;
        def.keyLength = keyLength;
        return def;
    }

    // Every item of the tree as DataIndexWalk hands them over (a failing walk fails the test).
    static ItemList Walked(DataIndexFile* file, int32_t tree = 0) {
        ItemList items;
        const MacStatus status = DataIndexWalk(file, tree, [&](const void* key, int64_t data) {
            items.emplace_back(static_cast<const char16_t*>(key), data);
            return true;
        });
        EXPECT_EQ(status, kMacNoError);
        return items;
    }

    // One call with a UTF-16 key (its terminator included).
    static Answer Access(DataIndexFile* file, int16_t code, std::u16string_view key, int64_t data = 0,
                         DataIndexCompareFunction compare = DataIndexCompareUtf16, int32_t tree = 0) {
        std::u16string text(key);
        void* pointer = text.data();
        Answer answer{0, code, data, {}};
        answer.status = DataIndexAccess(&answer.outcome, file, tree, &answer.data, &pointer,
                                        static_cast<int32_t>((text.size() + 1) * 2), compare);
        if (pointer != text.data()) {
            answer.key = static_cast<const char16_t*>(pointer);
            DisposeMacPtr(pointer);
        }
        return answer;
    }
    static void Insert(DataIndexFile* file, std::u16string_view key, int64_t data) {
        EXPECT_EQ(Access(file, kDataIndexInsertKey, key, data).outcome, kDataIndexInserted) << std::string(key.begin(), key.end());
    }

    // Every item of tree 0 from the smallest, by code 3.
    static ItemList Walk(DataIndexFile* file) {
        ItemList items;
        std::u16string key;
        for (;;) {
            Answer a = Access(file, kDataIndexNextKey, key);
            EXPECT_EQ(a.status, 0);
            if (a.outcome != kDataIndexFound) break;
            items.emplace_back(a.key, a.data);
            key = a.key;
        }
        return items;
    }

    // Builds tree 0 at once from items in order, their UTF-16 keys with their terminators.
    static MacStatus Build(DataIndexFile* file, const ItemList& items,
                           DataIndexCompareFunction compare = DataIndexCompareUtf16) {
        std::vector<DataIndexBuildItem> build;
        for (const auto& [key, data] : items)
            build.push_back({key.c_str(), static_cast<int32_t>((key.size() + 1) * 2), data});
        return DataIndexBuildTree(file, 0, build.data(), static_cast<int64_t>(build.size()), compare);
    }

    static std::u16string Key(int i) {
        std::string text = "K" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        return std::u16string(text.begin(), text.end());
    }

    std::vector<DataIndexFile*> open_;
};

// What a file holds, read from its bytes without the code under test: the header, each
// group's bitmap and the nodes of tree 0 with the B-tree's shape.
struct FileImage {
    explicit FileImage(std::string bytes) : b(std::move(bytes)) {}
    uint32_t BlockSize() const { return Read32(b, 8); }
    uint32_t FreeBlocks() const { return Read32(b, 12); }
    uint32_t Reserve() const { return Read32(b, 16); }
    int64_t EndOfFile() const { return Read64(b, 20); }
    int64_t LastBitmap() const { return Read64(b, 44); }
    int64_t TreeDefs() const { return Read64(b, 56); }
    int64_t G() const { return int64_t{BlockSize()} * 8 - 64; }
    int64_t Span() const { return (G() + 1) * BlockSize(); }
    int64_t Root() const { return Read64(b, static_cast<std::size_t>(TreeDefs()) + 10); }
    uint16_t Capacity() const { return Read16(b, static_cast<std::size_t>(TreeDefs()) + 6); }
    uint16_t KeyLength() const { return Read16(b, static_cast<std::size_t>(TreeDefs()) + 8); }
    int64_t NodeBytes() const { return 10 + int64_t{Capacity()} * (KeyLength() + 16); }

    // Free blocks of every group by address; checks each bitmap against its count and hints.
    std::map<int64_t, std::vector<bool>> Groups() const {
        std::map<int64_t, std::vector<bool>> groups;
        uint64_t freeTotal = 0;
        for (int64_t g = 96; g <= LastBitmap(); g += Span()) {
            const int64_t present = g == LastBitmap() ? (EndOfFile() - g) / BlockSize() - 1 : G();
            std::vector<bool> free(static_cast<std::size_t>(G()));
            uint32_t count = 0;
            int first = -1, last = -1;
            for (int64_t i = 0; i < G(); ++i) {
                const uint8_t byte = static_cast<uint8_t>(b[static_cast<std::size_t>(g + 8 + i / 8)]);
                free[static_cast<std::size_t>(i)] = (byte >> (i % 8)) & 1;
                if (!free[static_cast<std::size_t>(i)]) continue;
                EXPECT_LT(i, present) << "a block past the end is free";
                ++count;
                if (first < 0) first = static_cast<int>(i / 8);
                last = static_cast<int>(i / 8);
            }
            EXPECT_EQ(Read32(b, static_cast<std::size_t>(g)), count) << "group " << g;
            EXPECT_EQ(Read16(b, static_cast<std::size_t>(g) + 4), std::max(first, 0));
            EXPECT_EQ(Read16(b, static_cast<std::size_t>(g) + 6), std::max(last, 0));
            freeTotal += count;
            groups[g] = free;
        }
        EXPECT_EQ(freeTotal, FreeBlocks());
        return groups;
    }
    // True when every block of the run is in use.
    bool RunInUse(int64_t address, int64_t bytes) const {
        const auto groups = Groups();
        const int64_t g = 96 + (address - 96) / Span() * Span();
        const int64_t index = (address - g) / BlockSize() - 1;
        const auto& free = groups.at(g);
        for (int64_t i = index; i < index + (bytes + BlockSize() - 1) / BlockSize(); ++i)
            if (free[static_cast<std::size_t>(i)]) return false;
        return true;
    }

    // The items of tree 0 in order, checking the B-tree's shape: counts within their bounds,
    // all leaves at one depth, keys in order, every node's run in use.
    ItemList Items() const {
        ItemList items;
        int leafDepth = -1;
        if (Root() != kNone) Collect(Root(), 0, true, items, leafDepth);
        return items;
    }
    void Collect(int64_t address, int depth, bool root, ItemList& items,
                 int& leafDepth) const {
        ASSERT_LE(address + NodeBytes(), EndOfFile());
        EXPECT_TRUE(RunInUse(address, NodeBytes())) << address;
        const auto at = static_cast<std::size_t>(address);
        const int m = Read16(b, at);
        EXPECT_LE(m, Capacity());
        EXPECT_GE(m, root ? 1 : Capacity() / 2);
        const int64_t leftmost = Read64(b, at + 2);
        if (leftmost == kNone) {
            if (leafDepth < 0) leafDepth = depth;
            EXPECT_EQ(depth, leafDepth) << "leaves at different depths";
        } else {
            Collect(leftmost, depth + 1, false, items, leafDepth);
        }
        const std::size_t slot = KeyLength() + 16u;
        for (int i = 0; i < m; ++i) {
            const std::size_t item = at + 10 + slot * i;
            std::u16string key;
            for (std::size_t u = 0; u < KeyLength() / 2u && Read16(b, item + 16 + 2 * u) != 0; ++u)
                key.push_back(static_cast<char16_t>(Read16(b, item + 16 + 2 * u)));
            items.emplace_back(key, Read64(b, item + 8));
            const int64_t child = Read64(b, item);
            EXPECT_EQ(child == kNone, leftmost == kNone);
            if (child != kNone) Collect(child, depth + 1, false, items, leafDepth);
        }
        for (std::size_t i = at + 10 + slot * m; i < at + static_cast<std::size_t>(NodeBytes()); ++i)
            ASSERT_EQ(b[i], 0) << "an unused slot is not zero";
    }

    // The data value of the first item of every node of tree 0, by the node's address.
    std::map<int64_t, int64_t> FirstData() const {
        std::map<int64_t, int64_t> firsts;
        std::vector<int64_t> pending;
        if (Root() != kNone) pending.push_back(Root());
        const std::size_t slot = KeyLength() + 16u;
        while (!pending.empty()) {
            const auto at = static_cast<std::size_t>(pending.back());
            pending.pop_back();
            firsts[static_cast<int64_t>(at)] = Read64(b, at + 10 + 8);
            if (Read64(b, at + 2) == kNone) continue;
            pending.push_back(Read64(b, at + 2));
            for (int i = 0; i < Read16(b, at); ++i) pending.push_back(Read64(b, at + 10 + slot * i));
        }
        return firsts;
    }

    std::string b;
};

TEST_F(DataIndexFileTest, NewFileIsByteExact) {
    DataIndexFile* file = Create(u"new.x");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->BlocksPerGroup(), 4032);
    EXPECT_EQ(file->Header().endOfFile, 96 + 34 * 512);
    EXPECT_EQ(file->Header().freeBlocks, 32u);
    EXPECT_EQ(file->Tree(0)->root, kNone);
    EXPECT_EQ(Close(file), 0);
    EXPECT_TRUE(SameBytes(ReadBytes("new.x"), ReadFixture("new_file.x")));
}

// The reserved words and the app area belong to the file's user: 0 in a new file, written at
// offsets 64 and 80, and kept as they are read.
TEST_F(DataIndexFileTest, ReservedWordsAndAppAreaAreTheUsers) {
    DataIndexFile* file = Create(u"user.x");
    ASSERT_NE(file, nullptr);
    for (uint32_t word : file->Header().reserved) EXPECT_EQ(word, 0u);
    const uint32_t words[4] = {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D};
    uint8_t area[16];
    for (int i = 0; i < 16; ++i) area[i] = static_cast<uint8_t>(0x11 + i);
    file->SetReservedWords(words);
    file->SetAppArea(area);
    EXPECT_EQ(Close(file), 0);
    const std::string bytes = ReadBytes("user.x");
    for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<uint8_t>(bytes[64 + i]), i < 16 ? 1 + i : 0x11 + i - 16) << i;
    DataIndexFile* again = nullptr;
    ASSERT_EQ(DataIndexOpen(Win(u"user.x").c_str(), kMacPermissionWrite, &again), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(again->Header().reserved[i], words[i]);
    // A header written again keeps them.
    again->MarkHeaderDirty();
    EXPECT_EQ(Close(again), 0);
    EXPECT_EQ(ReadBytes("user.x").substr(64, 32), bytes.substr(64, 32));
}

// Thirteen keys in a tree of capacity 12 split the root: two leaves of six under a new root
// holding the middle key. The file is the same whether pages are written as they change or
// kept until the close.
TEST_F(DataIndexFileTest, NodesAfterASplitAreByteExact) {
    const std::string expected = ReadFixture("split_file.x");
    for (bool writeBehind : {false, true}) {
        SCOPED_TRACE(writeBehind);
        DataIndexFile* file = Create(u"split.x");
        ASSERT_NE(file, nullptr);
        file->SetFlushOnAllocate(!writeBehind);
        for (int i = 1; i <= 13; ++i) Insert(file, Key(i), 1000 + i);
        file->SetFlushOnAllocate(true);
        EXPECT_EQ(Close(file), 0);
        EXPECT_TRUE(SameBytes(ReadBytes("split.x"), expected));
        ASSERT_TRUE(std::filesystem::remove(Posix("split.x")));
    }
}

TEST_F(DataIndexFileTest, CreateChecksItsArguments) {
    struct Case {
        const char* name;
        int32_t blockSize;
        int32_t reserve;
        std::vector<DataIndexTreeDef> trees;
        bool nullTrees;
    };
    const Case cases[] = {
        {"block size 8", 8, 0, {Tree(2, 2)}, false},
        {"block size 16389", 16389, 0, {Tree(2, 2)}, false},
        {"reserve above G", 9, 9, {Tree(2, 2)}, false},
        {"no trees", 512, 32, {}, true},
        {"1001 trees", 512, 32, std::vector<DataIndexTreeDef>(1001, Tree(2, 2)), false},
        {"capacity 0", 512, 32, {Tree(0, 8)}, false},
        {"key length 0", 512, 32, {Tree(4, 0)}, false},
        {"capacity 16389", 512, 32, {Tree(16389, 2)}, false},
        {"a node larger than a group", 9, 0, {Tree(2, 30)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataIndexFile* file = nullptr;
        EXPECT_EQ(DataIndexCreate(PathOf(u"bad.x").c_str(), 0, 0, &file, c.blockSize, c.reserve,
                                  c.nullTrees ? nullptr : c.trees.data(), static_cast<int32_t>(c.trees.size()), false),
                  kMacBadParameter);
        EXPECT_EQ(file, nullptr);
        EXPECT_FALSE(Exists("bad.x"));
    }

    // Odd sizes are rounded up to even; a group of 8 blocks of 9 bytes holds a node of 50.
    DataIndexFile* file = Create(u"odd.x", 9, 0, {Tree(1, 1), Tree(1, 3)});
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Tree(0)->capacity, 2);
    EXPECT_EQ(file->Tree(0)->keyLength, 2);
    EXPECT_EQ(file->Tree(1)->capacity, 2);
    EXPECT_EQ(file->Tree(1)->keyLength, 4);
    EXPECT_EQ(file->Tree(2), nullptr);
    EXPECT_EQ(Close(file), 0);

    // An existing file is replaced only when asked.
    DataIndexTreeDef tree = Tree(12, 128);
    EXPECT_EQ(DataIndexCreate(PathOf(u"odd.x").c_str(), 0, 0, &file, 512, 32, &tree, 1, false), kMacDuplicateName);
    EXPECT_EQ(DataIndexCreate(PathOf(u"odd.x").c_str(), 0, 0, &file, 512, 32, &tree, 1, true), kMacNoError);
    EXPECT_EQ(Close(file), 0);
    EXPECT_EQ(ReadBytes("odd.x").size(), 17504u);
}

TEST_F(DataIndexFileTest, AllocatesRunsInsideGroups) {
    DataIndexFile* file = Create(u"alloc.x");
    ASSERT_NE(file, nullptr);
    int64_t a = 0, b = 0;
    EXPECT_EQ(DataIndexAllocBlocks(file, &a, 513), kMacNoError);
    EXPECT_EQ(a, 96 + 2 * 512);  // after the tree-definition record
    EXPECT_EQ(DataIndexAllocBlocks(file, &b, 1), kMacNoError);
    EXPECT_EQ(b, a + 2 * 512);
    EXPECT_EQ(file->Header().freeBlocks, 32u);  // the group grows to keep its reserve

    int64_t unchanged = 77;
    EXPECT_EQ(DataIndexAllocBlocks(file, &unchanged, 512 * 4033), kMacBadParameter);
    EXPECT_EQ(DataIndexAllocBlocks(file, &unchanged, 0), kMacBadParameter);
    EXPECT_EQ(DataIndexAllocBlocks(file, &unchanged, -5), kMacBadParameter);
    EXPECT_EQ(DataIndexAllocBlocks(nullptr, &unchanged, 5), kMacBadParameter);
    EXPECT_EQ(unchanged, 77);
    // A whole group is the most one run can take.
    int64_t whole = 0;
    EXPECT_EQ(DataIndexAllocBlocks(file, &whole, 512 * 4032), kMacNoError);
    EXPECT_EQ(whole, 96 + 4033 * 512 + 512);  // the first block of the second group

    // Releases: the run must be in use, inside one group, on block boundaries.
    EXPECT_EQ(DataIndexFreeBlocks(file, b, 1), kMacNoError);
    EXPECT_EQ(DataIndexFreeBlocks(file, b, 1), kMacBadParameter);  // a single block twice
    EXPECT_EQ(DataIndexFreeBlocks(file, a, 513), kMacNoError);
    EXPECT_EQ(DataIndexFreeBlocks(file, a, 513), kMacBadParameter);  // two blocks twice
    EXPECT_EQ(DataIndexFreeBlocks(file, 96, 512), kMacBadParameter);       // the bitmap
    EXPECT_EQ(DataIndexFreeBlocks(file, a + 1, 10), kMacBadParameter);     // not on a block
    EXPECT_EQ(DataIndexFreeBlocks(file, 96 + 4032 * 512, 1024), kMacBadParameter);  // across groups
    EXPECT_EQ(DataIndexFreeBlocks(file, file->Header().endOfFile, 512), kMacBadParameter);
    EXPECT_EQ(DataIndexFreeBlocks(file, a, 0), kMacBadParameter);
    EXPECT_EQ(DataIndexFreeBlocks(file, 608, 18), kMacNoError);  // even the tree-definition record
    EXPECT_EQ(DataIndexAllocBlocks(file, &b, 18), kMacNoError);
    EXPECT_EQ(b, 608);  // first fit

    // Releasing the whole second group drops it; the first shrinks back to its reserve.
    EXPECT_EQ(DataIndexFreeBlocks(file, whole, 512 * 4032), kMacNoError);
    EXPECT_EQ(file->Header().lastBitmap, 96);
    EXPECT_EQ(file->Header().freeBlocks, 32u);
    EXPECT_EQ(file->Header().endOfFile, 96 + 34 * 512);
    EXPECT_EQ(Close(file), 0);
    EXPECT_TRUE(SameBytes(ReadBytes("alloc.x"), ReadFixture("new_file.x")));
}

// Random allocations and releases in small groups (block size 9: eight blocks a group),
// checked against the bitmaps read from the file after every step: no two runs share a block,
// every run is marked in use, the counts add up, and releasing everything shrinks the file
// back to its first group.
TEST_F(DataIndexFileTest, AllocatorKeepsItsBitmapsRight) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        DataIndexFile* file = Create(u"groups.x", 9, 2, {Tree(2, 2)});
        ASSERT_NE(file, nullptr);
        file->SetFlushOnAllocate(seed != 2);
        std::map<int64_t, int64_t> runs;  // address -> bytes
        runs[file->Header().treeDefsAddress] = 4 + 14;
        for (int step = 0; step < 300; ++step) {
            if (runs.size() > 1 && random() % 5 < 2) {
                auto it = std::next(runs.begin(), static_cast<long>(random() % runs.size()));
                ASSERT_EQ(DataIndexFreeBlocks(file, it->first, it->second), kMacNoError);
                runs.erase(it);
            } else {
                const int64_t bytes = 1 + random() % 60;
                int64_t address = 0;
                ASSERT_EQ(DataIndexAllocBlocks(file, &address, bytes), kMacNoError);
                auto after = runs.lower_bound(address);
                if (after != runs.end()) { ASSERT_LE(address + (bytes + 8) / 9 * 9, after->first); }
                if (after != runs.begin()) { ASSERT_LE(std::prev(after)->first + (std::prev(after)->second + 8) / 9 * 9, address); }
                runs[address] = bytes;
            }
            if (step % 25 == 0 || step == 299) {
                ASSERT_EQ(DataIndexFlushHeader(file), kMacNoError);
                FileImage image(ReadBytes("groups.x"));
                EXPECT_EQ(static_cast<int64_t>(image.b.size()), image.EndOfFile());
                for (const auto& [address, bytes] : runs) EXPECT_TRUE(image.RunInUse(address, bytes)) << address;
            }
        }
        // Reopened, the allocator carries on from the file.
        ASSERT_EQ(Close(file), 0);
        file = Open(u"groups.x");
        ASSERT_NE(file, nullptr);
        for (const auto& [address, bytes] : runs)
            if (address != file->Header().treeDefsAddress) { ASSERT_EQ(DataIndexFreeBlocks(file, address, bytes), 0); }
        EXPECT_EQ(file->Header().lastBitmap, 96);
        EXPECT_EQ(file->Header().freeBlocks, 2u);
        ASSERT_EQ(Close(file), 0);
        FileImage image(ReadBytes("groups.x"));
        image.Groups();
        EXPECT_EQ(image.EndOfFile(), static_cast<int64_t>(image.b.size()));
        ASSERT_TRUE(std::filesystem::remove(Posix("groups.x")));
    }
}

TEST_F(DataIndexFileTest, InsertFindAndWalk) {
    DataIndexFile* file = Create(u"walk.x");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Access(file, kDataIndexFind, u"K01").outcome, kDataIndexNotFound);
    EXPECT_EQ(Access(file, kDataIndexNextKey, u"").outcome, kDataIndexNotFound);
    for (int i : {5, 3, 9, 1, 7, 2, 8, 4, 6, 13, 11, 12, 10}) Insert(file, Key(i), 100 + i);
    EXPECT_NE(file->Tree(0)->root, kNone);

    Answer again = Access(file, kDataIndexInsertKey, u"K05", 999);
    EXPECT_EQ(again.outcome, kDataIndexFound);
    Answer found = Access(file, kDataIndexFind, u"K05");
    EXPECT_EQ(found.outcome, kDataIndexFound);
    EXPECT_EQ(found.data, 105);  // the first data value stays

    ItemList expected;
    for (int i = 1; i <= 13; ++i) expected.emplace_back(Key(i), 100 + i);
    EXPECT_EQ(Walk(file), expected);

    // Previous key from past the end walks back down.
    std::u16string key = u"\xFFFF";
    for (int i = 13; i >= 1; --i) {
        Answer a = Access(file, kDataIndexPreviousKey, key);
        ASSERT_EQ(a.outcome, kDataIndexFound);
        EXPECT_EQ(a.key, Key(i));
        key = a.key;
    }
    EXPECT_EQ(Access(file, kDataIndexPreviousKey, key).outcome, kDataIndexNotFound);
    // Keys between items, and the caller's key cut to the tree's key length.
    EXPECT_EQ(Access(file, kDataIndexNextKey, u"K055").key, Key(6));
    EXPECT_EQ(Access(file, kDataIndexPreviousKey, u"K055").key, Key(5));
    std::u16string longKey(100, u'Z');
    EXPECT_EQ(Access(file, kDataIndexInsertKey, longKey, 1).outcome, kDataIndexInserted);
    EXPECT_EQ(Access(file, kDataIndexFind, longKey.substr(0, 64) + u"tail").outcome, kDataIndexFound);
    EXPECT_EQ(Access(file, kDataIndexPreviousKey, u"\xFFFF").key, longKey.substr(0, 64));
    EXPECT_EQ(Close(file), 0);

    file = Open(u"walk.x", kMacPermissionRead);
    ASSERT_NE(file, nullptr);
    expected.emplace_back(longKey.substr(0, 64), 1);
    EXPECT_EQ(Walk(file), expected);
    EXPECT_EQ(Close(file), 0);
}

// The "next key" and "previous key" walks skip every item of the given key whatever its 64-bit
// data value: a data value above 2^31 or below 0 must not stop them.
TEST_F(DataIndexFileTest, KeyWalksSkipAllDataOfTheirKey) {
    DataIndexFile* file = Create(u"pairs.x");
    ASSERT_NE(file, nullptr);
    const int64_t big = int64_t{1} << 40;
    for (auto [key, data] : ItemList{
             {u"A", 5}, {u"A", big}, {u"A", std::numeric_limits<int64_t>::max()}, {u"B", -7}, {u"B", 3},
             {u"B", std::numeric_limits<int64_t>::min()}, {u"C", 0}})
        EXPECT_EQ(Access(file, kDataIndexInsertPair, key, data).outcome, kDataIndexInserted);
    EXPECT_EQ(Access(file, kDataIndexInsertPair, u"A", big).outcome, kDataIndexFound);
    EXPECT_EQ(Access(file, kDataIndexInsertKey, u"A", 1).outcome, kDataIndexFound);

    Answer next = Access(file, kDataIndexNextKey, u"A");
    EXPECT_EQ(next.key, u"B");
    EXPECT_EQ(next.data, std::numeric_limits<int64_t>::min());
    Answer previous = Access(file, kDataIndexPreviousKey, u"B");
    EXPECT_EQ(previous.key, u"A");
    EXPECT_EQ(previous.data, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Access(file, kDataIndexPreviousKey, u"C").data, 3);

    // Items by (key, data).
    EXPECT_EQ(Access(file, kDataIndexNextItem, u"A", 5).data, big);
    EXPECT_EQ(Access(file, kDataIndexNextItem, u"A", 6).data, big);
    EXPECT_EQ(Access(file, kDataIndexPreviousItem, u"B", -7).data, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Access(file, kDataIndexPreviousItem, u"A", 5).outcome, kDataIndexNotFound);
    EXPECT_EQ(Access(file, kDataIndexNextItem, u"C", 0).outcome, kDataIndexNotFound);

    EXPECT_EQ(Access(file, kDataIndexDeletePair, u"A", 6).outcome, kDataIndexNotFound);
    Answer deleted = Access(file, kDataIndexDeletePair, u"A", big);
    EXPECT_EQ(deleted.outcome, kDataIndexDeleted);
    EXPECT_EQ(deleted.data, big);
    EXPECT_EQ(Access(file, kDataIndexNextItem, u"A", 5).data, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Close(file), 0);
}

// Deleting from a tree of capacity 4 (n = 2) exercises borrowing from either neighbour and
// merging, up to the root; deleting every item leaves root -1 and a file that shrank back.
TEST_F(DataIndexFileTest, DeleteBorrowsMergesAndEmptiesTheTree) {
    DataIndexFile* file = Create(u"delete.x", 512, 32, {Tree(4, 8)});
    ASSERT_NE(file, nullptr);
    for (int i = 1; i <= 40; ++i) Insert(file, Key(i), i);
    ASSERT_EQ(DataIndexFlushHeader(file), kMacNoError);
    EXPECT_EQ(FileImage(ReadBytes("delete.x")).Items().size(), 40u);

    std::set<int> left;
    for (int i = 1; i <= 40; ++i) left.insert(i);
    for (int i : {20, 1, 40, 21, 2, 39, 10, 30, 15, 25, 5, 35}) {
        Answer a = Access(file, kDataIndexDeleteKey, Key(i));
        ASSERT_EQ(a.outcome, kDataIndexDeleted);
        EXPECT_EQ(a.data, i);
        left.erase(i);
        EXPECT_EQ(Access(file, kDataIndexDeleteKey, Key(i)).outcome, kDataIndexNotFound);
        ASSERT_EQ(DataIndexFlushHeader(file), kMacNoError);
        ItemList expected;
        for (int k : left) expected.emplace_back(Key(k), k);
        EXPECT_EQ(FileImage(ReadBytes("delete.x")).Items(), expected);
    }
    for (int i : std::vector<int>(left.begin(), left.end())) {
        EXPECT_EQ(Access(file, kDataIndexDeleteKey, Key(i)).outcome, kDataIndexDeleted);
    }
    EXPECT_EQ(file->Tree(0)->root, kNone);
    EXPECT_EQ(Access(file, kDataIndexNextKey, u"").outcome, kDataIndexNotFound);
    EXPECT_EQ(Close(file), 0);
    FileImage image(ReadBytes("delete.x"));
    EXPECT_EQ(image.Root(), kNone);
    EXPECT_EQ(image.EndOfFile(), 96 + 34 * 512);
    image.Groups();
}

// Random operations of every code on small trees with few distinct keys (so keys repeat in
// pairs), against a std::multimap whose values are kept in ascending order per key. The file
// is closed and reopened now and then, with pages written as they change or kept until the
// close, and with a page cache large or so small that nodes keep leaving it; the file's bytes
// are checked against the model at each reopen.
TEST_F(DataIndexFileTest, AgreesWithMultimapThroughRandomOperations) {
    using Model = std::multimap<std::u16string, int64_t>;
    // The first item at or after (key, data).
    auto lowerBound = [](Model& model, const std::u16string& key, int64_t data) {
        auto it = model.lower_bound(key);
        while (it != model.end() && it->first == key && it->second < data) ++it;
        return it;
    };
    struct Setting {
        uint32_t seed;
        uint16_t capacity;
        std::size_t cacheLimit;
        int built;  // pairs built at once before the operations start
    };
    const std::size_t large = std::size_t{1} << 30, small = 4096;
    for (const Setting& setting :
         {Setting{11, 4, large, 0}, Setting{12, 2, large, 0}, Setting{13, 12, large, 0}, Setting{14, 6, large, 0},
          Setting{15, 4, small, 0}, Setting{16, 2, small, 0}, Setting{21, 4, large, 150}, Setting{22, 2, small, 300},
          Setting{23, 12, large, 400}, Setting{24, 6, small, 40}}) {
        SCOPED_TRACE(setting.seed);
        std::mt19937 random(setting.seed);
        DataIndexFile* file = Create(u"random.x", 64, 3, {Tree(setting.capacity, 16)});
        ASSERT_NE(file, nullptr);
        file->SetCacheLimit(setting.cacheLimit);
        Model model;
        auto randomKey = [&] {
            std::u16string key(1 + random() % 3, u'a');
            for (char16_t& c : key) c = static_cast<char16_t>(u'a' + random() % 4);
            return key;
        };
        if (setting.built > 0) {
            for (int i = 0; i < setting.built; ++i) {
                const std::u16string key = randomKey();
                const int64_t data = static_cast<int64_t>(random() % 7) - 3;
                auto at = lowerBound(model, key, data);
                if (at == model.end() || at->first != key || at->second != data) model.insert(at, {key, data});
            }
            ASSERT_EQ(Build(file, ItemList(model.begin(), model.end())), 0);
        }
        for (int step = 0; step < 1500; ++step) {
            const auto code = static_cast<int16_t>(random() % 9);
            const std::u16string key = randomKey();
            const int64_t data = static_cast<int64_t>(random() % 7) - 3;
            Answer a = Access(file, code, key, data);
            ASSERT_EQ(a.status, 0) << "step " << step << " code " << code;
            auto first = lowerBound(model, key, std::numeric_limits<int64_t>::min());
            const bool hasKey = first != model.end() && first->first == key;
            auto exact = lowerBound(model, key, data);
            const bool hasPair = exact != model.end() && exact->first == key && exact->second == data;
            std::optional<Model::iterator> expected;
            switch (code) {
                case kDataIndexInsertKey:
                case kDataIndexInsertPair: {
                    const bool present = code == kDataIndexInsertKey ? hasKey : hasPair;
                    ASSERT_EQ(a.outcome, present ? kDataIndexFound : kDataIndexInserted) << step;
                    if (!present) model.insert(exact, {key, data});
                    break;
                }
                case kDataIndexFind:
                    ASSERT_EQ(a.outcome, hasKey ? kDataIndexFound : kDataIndexNotFound) << step;
                    if (hasKey) {
                        auto it = lowerBound(model, key, a.data);
                        EXPECT_TRUE(it != model.end() && it->first == key && it->second == a.data) << step;
                    }
                    break;
                case kDataIndexNextKey:
                    expected = lowerBound(model, key, std::numeric_limits<int64_t>::max());
                    if (*expected != model.end() && (*expected)->first == key) ++*expected;
                    break;
                case kDataIndexNextItem:
                    expected = hasPair ? std::next(exact) : exact;
                    break;
                case kDataIndexPreviousKey:
                case kDataIndexPreviousItem:
                    expected = code == kDataIndexPreviousKey ? first : exact;
                    break;
                case kDataIndexDeleteKey:
                case kDataIndexDeletePair: {
                    const bool present = code == kDataIndexDeleteKey ? hasKey : hasPair;
                    ASSERT_EQ(a.outcome, present ? kDataIndexDeleted : kDataIndexNotFound) << step;
                    if (!present) break;
                    auto gone = lowerBound(model, key, a.data);
                    ASSERT_TRUE(gone != model.end() && gone->first == key && gone->second == a.data) << step;
                    model.erase(gone);
                    break;
                }
            }
            if (code == kDataIndexNextKey || code == kDataIndexNextItem) {
                if (*expected == model.end()) {
                    ASSERT_EQ(a.outcome, kDataIndexNotFound) << step;
                } else {
                    ASSERT_EQ(a.outcome, kDataIndexFound) << step;
                    EXPECT_EQ(a.key, (*expected)->first);
                    EXPECT_EQ(a.data, (*expected)->second);
                }
            } else if (code == kDataIndexPreviousKey || code == kDataIndexPreviousItem) {
                if (*expected == model.begin()) {
                    ASSERT_EQ(a.outcome, kDataIndexNotFound) << step;
                } else {
                    ASSERT_EQ(a.outcome, kDataIndexFound) << step;
                    EXPECT_EQ(a.key, std::prev(*expected)->first);
                    EXPECT_EQ(a.data, std::prev(*expected)->second);
                }
            }
            // The walk sees the nodes changed in memory as the file will have them.
            if (step % 50 == 0) {
                ASSERT_EQ(Walked(file), ItemList(model.begin(), model.end())) << step;
            }
            if (random() % 100 == 0) {
                ASSERT_EQ(Close(file), 0);
                FileImage image(ReadBytes("random.x"));
                ASSERT_EQ(image.Items(), ItemList(model.begin(), model.end()));
                file = Open(u"random.x");
                ASSERT_NE(file, nullptr);
                file->SetFlushOnAllocate(random() % 2 == 0);
                file->SetCacheLimit(setting.cacheLimit);
            }
        }
        ASSERT_EQ(Close(file), 0);
        FileImage image(ReadBytes("random.x"));
        EXPECT_EQ(image.Items(), ItemList(model.begin(), model.end()));
        image.Groups();
        ASSERT_TRUE(std::filesystem::remove(Posix("random.x")));
    }
}

// A walk of a tree of several levels, built at once and by insertion, read from the file:
// every item in order, a stop when the caller asks, a node that fails its checks reported as
// damage, and arguments checked.
TEST_F(DataIndexFileTest, WalkHandsOverEveryItemInOrder) {
    ItemList items;
    for (int i = 0; i < 3000; ++i) {
        char16_t key[8] = {};
        for (int d = 0, v = i; d < 6; ++d, v /= 10) key[5 - d] = static_cast<char16_t>(u'0' + v % 10);
        items.emplace_back(key, 10 * i);
    }
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "built at once" : "built by insertion");
        DataIndexFile* file = Create(u"walk.x");
        ASSERT_NE(file, nullptr);
        if (atOnce) {
            ASSERT_EQ(Build(file, items), 0);
        } else {
            std::vector<std::size_t> order(items.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 1237) % order.size();
            for (std::size_t i : order)
                ASSERT_EQ(Access(file, kDataIndexInsertKey, items[i].first, items[i].second).outcome, kDataIndexInserted);
        }
        EXPECT_EQ(Walked(file), items);
        ASSERT_EQ(Close(file), 0);
        file = Open(u"walk.x");
        ASSERT_NE(file, nullptr);
        file->SetCacheLimit(0);
        EXPECT_EQ(Walked(file), items);
        int seen = 0;
        EXPECT_EQ(DataIndexWalk(file, 0, [&](const void*, int64_t) { return ++seen < 5; }), kMacNoError);
        EXPECT_EQ(seen, 5);
        EXPECT_EQ(DataIndexWalk(file, 1, [](const void*, int64_t) { return true; }), kMacBadParameter);
        EXPECT_EQ(DataIndexWalk(nullptr, 0, [](const void*, int64_t) { return true; }), kMacBadParameter);
        ASSERT_EQ(Close(file), 0);

        // The root's count cut to nothing.
        std::string bytes = ReadBytes("walk.x");
        const FileImage image(bytes);
        Write16(bytes, static_cast<std::size_t>(image.Root()), 0);
        WriteBytes("walk.x", bytes);
        file = Open(u"walk.x");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(DataIndexWalk(file, 0, [](const void*, int64_t) { return true; }), kDataIndexDamaged);
        EXPECT_EQ(Where(file->Damage()), Where({DataIndexCheck::kNodeCount, image.Root()}));
        ASSERT_EQ(Close(file), 0);
        ASSERT_TRUE(std::filesystem::remove(Posix("walk.x")));
    }
    // A root in memory whose one key is empty: no key bytes at all.
    DataIndexFile* file = Create(u"empty.x");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(Access(file, kDataIndexInsertKey, u"", -7).outcome, kDataIndexInserted);
    EXPECT_EQ(Walked(file), (ItemList{{u"", -7}}));
}

TEST_F(DataIndexFileTest, AccessChecksItsArguments) {
    DataIndexFile* file = Create(u"args.x");
    ASSERT_NE(file, nullptr);
    Insert(file, u"K", 1);
    char16_t key[] = u"K";
    void* pointer = key;
    void* nullKey = nullptr;
    int64_t data = 0;
    struct Case {
        const char* name;
        int16_t code;
        DataIndexFile* file;
        int32_t tree;
        int64_t* data;
        void** key;
        int32_t keyLength;
        DataIndexCompareFunction compare;
    };
    const Case cases[] = {
        {"code 9", 9, file, 0, &data, &pointer, 4, DataIndexCompareUtf16},
        {"code -1", -1, file, 0, &data, &pointer, 4, DataIndexCompareUtf16},
        {"no file", 2, nullptr, 0, &data, &pointer, 4, DataIndexCompareUtf16},
        {"tree 1", 2, file, 1, &data, &pointer, 4, DataIndexCompareUtf16},
        {"tree -1", 2, file, -1, &data, &pointer, 4, DataIndexCompareUtf16},
        {"no key pointer", 2, file, 0, &data, nullptr, 4, DataIndexCompareUtf16},
        {"null key", 2, file, 0, &data, &nullKey, 4, DataIndexCompareUtf16},
        {"no data", 2, file, 0, nullptr, &pointer, 4, DataIndexCompareUtf16},
        {"negative length", 2, file, 0, &data, &pointer, -1, DataIndexCompareUtf16},
        {"no comparison", 2, file, 0, &data, &pointer, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t code = c.code;
        EXPECT_EQ(DataIndexAccess(&code, c.file, c.tree, c.data, c.key, c.keyLength, c.compare), kMacBadParameter);
        EXPECT_EQ(code, kDataIndexFailed);
    }
    EXPECT_EQ(DataIndexAccess(nullptr, file, 0, &data, &pointer, 4, DataIndexCompareUtf16), kMacBadParameter);
    EXPECT_EQ(DataIndexFlushHeader(nullptr), kMacBadParameter);
    EXPECT_EQ(DataIndexClose(nullptr), kMacBadParameter);
    EXPECT_EQ(Close(file), 0);
}

// Several trees in one file, each with its own order; records as block runs beside them. A
// released node is never written over a run that took its blocks.
TEST_F(DataIndexFileTest, TreesAndRecordsShareTheFile) {
    DataIndexFile* file = Create(u"shared.x", 512, 32, {Tree(2, 8), Tree(12, 128)});
    ASSERT_NE(file, nullptr);
    file->SetFlushOnAllocate(false);
    file->SetCacheLimit(8192);
    for (int i = 1; i <= 30; ++i) {
        Insert(file, Key(i), i);
        const std::string bytes = "key" + std::to_string(i);
        std::u16string raw(bytes.begin(), bytes.end());
        EXPECT_EQ(Access(file, kDataIndexInsertKey, raw, i, CompareBytes, 1).outcome, kDataIndexInserted);
    }
    // Deleting merges pages of tree 0 and releases them; runs allocated now may take their
    // blocks, and must keep what is written into them.
    for (int i = 1; i <= 24; ++i) EXPECT_EQ(Access(file, kDataIndexDeleteKey, Key(i)).outcome, kDataIndexDeleted);
    std::map<int64_t, std::string> records;
    for (int r = 0; r < 40; ++r) {
        std::string record(100 + r, static_cast<char>('a' + r % 26));
        int64_t address = 0;
        ASSERT_EQ(DataIndexAllocBlocks(file, &address, static_cast<int64_t>(record.size())), kMacNoError);
        ASSERT_EQ(MacFileWrite(file->RefNum(), kMacFromStart, address, static_cast<int32_t>(record.size()),
                               record.data(), nullptr),
                  0);
        records[address] = record;
    }
    EXPECT_EQ(Close(file), 0);

    file = Open(u"shared.x", kMacPermissionRead);
    ASSERT_NE(file, nullptr);
    for (const auto& [address, record] : records) {
        std::string back(record.size(), '\0');
        ASSERT_EQ(MacFileRead(file->RefNum(), kMacFromStart, address, static_cast<int32_t>(back.size()), back.data(), nullptr), kMacNoError);
        EXPECT_EQ(back, record) << address;
    }
    ItemList expected;
    for (int i = 25; i <= 30; ++i) expected.emplace_back(Key(i), i);
    EXPECT_EQ(Walk(file), expected);
    EXPECT_EQ(Access(file, kDataIndexFind, u"key17", 0, CompareBytes, 1).data, 17);
    EXPECT_EQ(Close(file), 0);
}

// Damaged files answer kDataIndexDamaged, at the open or at the first operation that reads
// the damage, never read or write out of bounds, and say which check found the damage and at
// which address.
TEST_F(DataIndexFileTest, DamagedFilesAnswerDamagedAndSayWhere) {
    // A file of three levels (capacity 4): root, inner pages, leaves.
    DataIndexFile* file = Create(u"good.x", 512, 32, {Tree(4, 8)});
    ASSERT_NE(file, nullptr);
    for (int i = 1; i <= 30; ++i) Insert(file, Key(i), i);
    ASSERT_EQ(Close(file), 0);
    const std::string good = ReadBytes("good.x");
    FileImage image(good);
    const auto root = static_cast<std::size_t>(image.Root());
    const auto inner = static_cast<std::size_t>(Read64(good, root + 2));
    const auto leaf = static_cast<std::size_t>(Read64(good, inner + 2));
    const auto defs = static_cast<std::size_t>(image.TreeDefs());
    const int64_t end = image.EndOfFile();
    ASSERT_EQ(static_cast<int64_t>(good.size()), end);
    const auto at = [](std::size_t address) { return static_cast<int64_t>(address); };

    using Check = DataIndexCheck;
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        bool atOpen;
        DataIndexCheck check;
        int64_t address;
    };
    const Case cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }, true, Check::kHeaderLength, 0},
        {"short header", [](std::string& b) { b.resize(50); }, true, Check::kHeaderLength, 0},
        {"format version 2", [](std::string& b) { Write16(b, 0, 2); }, true, Check::kFormatVersion, 0},
        {"header size 95", [](std::string& b) { Write32(b, 4, 95); }, true, Check::kHeaderSize, 4},
        {"1001 trees", [](std::string& b) { Write32(b, 52, 1001); }, true, Check::kTreeCount, 52},
        {"block size 8", [](std::string& b) { Write32(b, 8, 8); }, true, Check::kBlockSize, 8},
        {"reserve above G", [](std::string& b) { Write32(b, 16, 5000); }, true, Check::kReserveBlocks, 16},
        {"truncated", [](std::string& b) { b.resize(b.size() - 512); }, true, Check::kFileLength, end - 512},
        {"end past the group", [&](std::string& b) { Write64(b, 20, end + 4033 * 512); }, true, Check::kEndOfFile, 20},
        {"end off a block", [&](std::string& b) { Write64(b, 20, end - 3); }, true, Check::kEndOfFile, 20},
        {"first bitmap moved", [](std::string& b) { Write64(b, 28, 608); }, true, Check::kFirstBitmap, 28},
        {"last bitmap off a group", [](std::string& b) { Write64(b, 44, 608); }, true, Check::kLastBitmap, 44},
        {"search bitmap before the first", [](std::string& b) { Write64(b, 36, 0); }, true, Check::kSearchBitmap, 36},
        {"more free blocks than blocks", [](std::string& b) { Write32(b, 12, 100000); }, true, Check::kFreeBlocks, 12},
        {"tree definitions past the end", [&](std::string& b) { Write64(b, 56, end); }, true, Check::kTreeDefsPlace, end},
        {"tree definitions on the bitmap", [](std::string& b) { Write64(b, 56, 96); }, true, Check::kTreeDefsPlace, 96},
        {"tree count differs from the record", [&](std::string& b) { Write32(b, defs, 2); }, true, Check::kTreeDefsCount,
         at(defs)},
        {"odd capacity", [&](std::string& b) { Write16(b, defs + 6, 5); }, true, Check::kTreeDef, at(defs + 4)},
        {"node larger than a group", [&](std::string& b) { Write16(b, defs + 6, 16000), Write16(b, defs + 8, 128); },
         true, Check::kTreeDef, at(defs + 4)},
        {"root past the end", [&](std::string& b) { Write64(b, defs + 10, end); }, true, Check::kRootPlace, end},
        {"root count above capacity", [&](std::string& b) { Write16(b, root, 5); }, false, Check::kNodeCount, at(root)},
        {"root count 0xFFFF", [&](std::string& b) { Write16(b, root, 0xFFFF); }, false, Check::kNodeCount, at(root)},
        {"root count 0", [&](std::string& b) { Write16(b, root, 0); }, false, Check::kNodeCount, at(root)},
        {"inner count below half", [&](std::string& b) { Write16(b, inner, 1); }, false, Check::kNodeCount, at(inner)},
        {"child past the end", [&](std::string& b) { Write64(b, root + 2, end + 512); }, false, Check::kNodePlace, end + 512},
        {"child far past the end", [&](std::string& b) { Write64(b, root + 2, std::numeric_limits<int64_t>::max() - 7); },
         false, Check::kNodePlace, std::numeric_limits<int64_t>::max() - 7},
        {"child negative", [&](std::string& b) { Write64(b, root + 2, -512); }, false, Check::kNodePlace, -512},
        {"child on a bitmap", [&](std::string& b) { Write64(b, root + 2, 96); }, false, Check::kNodePlace, 96},
        {"child off a block", [&](std::string& b) { Write64(b, root + 2, at(inner) + 1); }, false, Check::kNodePlace,
         at(inner) + 1},
        {"child is its parent", [&](std::string& b) { Write64(b, inner + 2, at(inner)); }, false, Check::kTreeDepth, at(inner)},
        {"leaf with a child", [&](std::string& b) { Write64(b, leaf + 10, at(inner)); }, false, Check::kNodeChildren, at(leaf)},
        {"bitmap count wrong", [](std::string& b) { Write32(b, 96, Read32(b, 96) + 1); }, false, Check::kBitmapCount, 96},
        {"bitmap frees a block past the end",
         [](std::string& b) { b[96 + 8 + 500] = 1; Write32(b, 96, Read32(b, 96) + 1); }, false, Check::kBitmapPastEnd, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        WriteBytes("bad.x", bytes);
        DataIndexFile* damaged = nullptr;
        DataIndexDamage where;
        const MacStatus opened = TryOpen(u"bad.x", &damaged, &where);
        if (c.atOpen) {
            EXPECT_EQ(opened, kDataIndexDamaged);
            EXPECT_EQ(damaged, nullptr);
            EXPECT_EQ(Where(where), Where({c.check, c.address}));
            continue;
        }
        ASSERT_EQ(opened, 0);
        EXPECT_EQ(where.check, Check::kNone);
        EXPECT_EQ(damaged->Damage().check, Check::kNone);
        // Walk every item, then insert and delete until the damage is met.
        MacStatus status = 0;
        std::u16string key;
        for (int i = 0; i < 40 && status == 0; ++i) {
            Answer a = Access(damaged, kDataIndexNextKey, key);
            status = a.status;
            if (a.outcome == kDataIndexNotFound) break;
            if (status != 0) { EXPECT_EQ(a.outcome, kDataIndexFailed); }
            key = a.key;
        }
        for (int i = 31; i <= 200 && status == 0; ++i) status = Access(damaged, kDataIndexInsertKey, Key(i), i).status;
        for (int i = 1; i <= 200 && status == 0; ++i) status = Access(damaged, kDataIndexDeleteKey, Key(i)).status;
        EXPECT_EQ(status, kDataIndexDamaged);
        EXPECT_EQ(Where(damaged->Damage()), Where({c.check, c.address}));
        // A damaged file may not close cleanly either; the case is about where the damage is found.
        (void)Close(damaged);
    }
}

// Damage that a file of another shape shows, or a file cut short after it was opened.
TEST_F(DataIndexFileTest, DamageOfOtherShapesSaysWhere) {
    struct Case {
        const char* name;
        int32_t blockSize;
        int32_t reserve;
        std::vector<DataIndexTreeDef> trees;
        std::function<void(DataIndexFile*)> fill;
        // Damages the closed file's bytes; the address where the damage will be found.
        std::function<int64_t(std::string&)> damage;
        // Uses the reopened file until a call meets the damage; that call's status.
        std::function<MacStatus(DataIndexFile*)> use;
        DataIndexCheck check;
    };
    const Case cases[] = {
        {"a node reached from two trees", 512, 32, {Tree(4, 8), Tree(4, 8)},
         [](DataIndexFile* file) {
             for (int i = 1; i <= 10; ++i) Insert(file, Key(i), i);
         },
         [](std::string& b) {
             // Tree 1's root is tree 0's.
             const int64_t root = FileImage(b).Root();
             Write64(b, static_cast<std::size_t>(FileImage(b).TreeDefs()) + 14 + 10, root);
             return root;
         },
         [](DataIndexFile* file) {
             EXPECT_EQ(Access(file, kDataIndexFind, Key(1)).outcome, kDataIndexFound);
             return Access(file, kDataIndexFind, Key(1), 0, DataIndexCompareUtf16, 1).status;
         },
         DataIndexCheck::kNodeTree},
        {"a header that counts fewer free blocks than a full last group has", 9, 2, {Tree(2, 2)},
         [](DataIndexFile* file) {
             // Groups of eight blocks of 9 bytes: allocate until the last group has all its
             // blocks, some of them free.
             const DataIndexHeader& h = file->Header();
             int64_t address = 0;
             for (int i = 0; i < 100 && !(h.endOfFile == h.lastBitmap + 9 * 9 && h.freeBlocks > 0); ++i)
                 ASSERT_EQ(DataIndexAllocBlocks(file, &address, 9), kMacNoError);
             ASSERT_EQ(h.endOfFile, h.lastBitmap + 9 * 9);
             ASSERT_GT(h.freeBlocks, 0u);
         },
         [](std::string& b) {
             Write32(b, 12, 0);
             return 12;
         },
         [](DataIndexFile* file) {
             int64_t address = 0;
             return DataIndexAllocBlocks(file, &address, 9);
         },
         DataIndexCheck::kFreeBlocks},
        {"a file cut inside a bitmap after it was opened", 512, 32, {Tree(12, 128)}, [](DataIndexFile*) {},
         [](std::string&) { return 96; },
         [this](DataIndexFile* file) {
             std::filesystem::resize_file(Posix("shape.x"), 100);
             int64_t address = 0;
             return DataIndexAllocBlocks(file, &address, 512);
         },
         DataIndexCheck::kBitmapPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataIndexFile* file = Create(u"shape.x", c.blockSize, c.reserve, c.trees);
        ASSERT_NE(file, nullptr);
        c.fill(file);
        ASSERT_EQ(Close(file), 0);
        std::string bytes = ReadBytes("shape.x");
        const int64_t address = c.damage(bytes);
        WriteBytes("shape.x", bytes);
        file = Open(u"shape.x");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(c.use(file), kDataIndexDamaged);
        EXPECT_EQ(Where(file->Damage()), Where({c.check, address}));
        // A damaged file may not close cleanly either; the case is about where the damage is found.
        (void)Close(file);
        ASSERT_TRUE(std::filesystem::remove(Posix("shape.x")));
    }
}

// Damage that a sound file cannot show until the file has changed: a bitmap that offers the
// blocks of a live node to a new one, and a child that lies past the end of the file when it
// is opened but inside it once the file has grown.
TEST_F(DataIndexFileTest, DamageMetAfterChangesAnswersDamagedAndSaysWhere) {
    DataIndexFile* file = Create(u"good.x", 512, 32, {Tree(4, 8)});
    ASSERT_NE(file, nullptr);
    for (int i = 1; i <= 10; ++i) Insert(file, Key(i), i);
    ASSERT_EQ(Close(file), 0);
    const std::string good = ReadBytes("good.x");
    const FileImage image(good);
    const int64_t root = image.Root();
    ASSERT_NE(Read64(good, static_cast<std::size_t>(root) + 2), kNone) << "the root should have children";

    // The root's block marked free, with the counts to match.
    std::string bytes = good;
    const int64_t block = (root - 96) / 512 - 1;
    bytes[static_cast<std::size_t>(96 + 8 + block / 8)] |= static_cast<char>(1 << (block % 8));
    Write32(bytes, 96, Read32(bytes, 96) + 1);
    Write32(bytes, 12, Read32(bytes, 12) + 1);
    WriteBytes("free.x", bytes);
    file = Open(u"free.x");
    ASSERT_NE(file, nullptr);
    MacStatus status = 0;
    for (int i = 11; i <= 60 && status == 0; ++i) status = Access(file, kDataIndexInsertKey, Key(i), i).status;
    EXPECT_EQ(status, kDataIndexDamaged);
    EXPECT_EQ(Where(file->Damage()), Where({DataIndexCheck::kBitmapFreesNode, 96}));
    // A damaged file may not close cleanly either; the test is about where the damage is found.
    (void)Close(file);

    // The leftmost child past the end, reached after the file grew while pages stay in memory.
    bytes = good;
    const int64_t past = image.EndOfFile() + 8 * 512;
    Write64(bytes, static_cast<std::size_t>(root) + 2, past);
    WriteBytes("past.x", bytes);
    file = Open(u"past.x");
    ASSERT_NE(file, nullptr);
    file->SetFlushOnAllocate(false);
    EXPECT_EQ(Access(file, kDataIndexFind, Key(10)).outcome, kDataIndexFound);
    EXPECT_EQ(Access(file, kDataIndexFind, Key(1)).status, kDataIndexDamaged);
    EXPECT_EQ(Where(file->Damage()), Where({DataIndexCheck::kNodePlace, past}));
    int64_t address = 0;
    while (file->Header().endOfFile < past + 1024) ASSERT_EQ(DataIndexAllocBlocks(file, &address, 512), 0);
    EXPECT_EQ(Access(file, kDataIndexFind, Key(1)).status, kDataIndexDamaged);
    // Inside the file now, the child is a block of zeros: a node of no items.
    EXPECT_EQ(Where(file->Damage()), Where({DataIndexCheck::kNodeCount, past}));
    // A damaged file may not close cleanly either; the test is about where the damage is found.
    (void)Close(file);
}

// A failing write is reported: by the operation that made it while pages are written as they
// change, by the flush or close while they are kept in memory.
TEST_F(DataIndexFileTest, FailingWritesAreReported) {
    for (bool writeBehind : {false, true}) {
        for (int n = 1; n <= 12; ++n) {
            SCOPED_TRACE(testing::Message() << "write-behind " << writeBehind << ", write " << n);
            DataIndexFile* file = Create(u"faults.x");
            ASSERT_NE(file, nullptr);
            file->SetFlushOnAllocate(!writeBehind);
            MacStatus failed = 0;
            {
                ZuFileFaultInjector injector;
                injector.FailNth(ZuFileOperation::kWrite, n, kMacDiskFull);
                for (int i = 1; i <= 30 && failed == 0; ++i) {
                    Answer a = Access(file, kDataIndexInsertKey, Key(i), i);
                    failed = a.status;
                    if (failed != 0) { EXPECT_EQ(a.outcome, kDataIndexFailed); }
                }
                if (failed == 0) failed = DataIndexFlushHeader(file);
                if (injector.Count(ZuFileOperation::kWrite) >= n) { EXPECT_EQ(failed, kMacDiskFull); }
            }
            // The close may meet the injected fault too; the write's failure is what is checked.
            (void)Close(file);
            ASSERT_TRUE(std::filesystem::remove(Posix("faults.x")));
        }
    }

    // A short write and a failing extension of the file are failures too.
    DataIndexFile* file = Create(u"short.x");
    ASSERT_NE(file, nullptr);
    {
        ZuFileFaultInjector injector;
        injector.StopNthWriteShort(1, 100);
        Answer a = Access(file, kDataIndexInsertKey, u"K", 1);
        EXPECT_EQ(a.status, kMacDiskFull);
        EXPECT_EQ(a.outcome, kDataIndexFailed);
    }
    {
        ZuFileFaultInjector injector;
        injector.FailNth(ZuFileOperation::kSetEOF, 1, kMacDiskFull);
        int64_t address = 0;
        EXPECT_EQ(DataIndexAllocBlocks(file, &address, 512 * 100), kMacDiskFull);
    }
    EXPECT_EQ(Close(file), 0);

    // Writes kept in memory fail at the close, which still closes and frees the file.
    file = Create(u"close.x");
    ASSERT_NE(file, nullptr);
    file->SetFlushOnAllocate(false);
    for (int i = 1; i <= 20; ++i) Insert(file, Key(i), i);
    {
        ZuFileFaultInjector injector;
        injector.FailNth(ZuFileOperation::kWrite, 1, kMacIOError);
        EXPECT_EQ(Close(file), kMacIOError);
    }
}

// Three hundred keys built at once: 24 leaves of 12 or 11 items, two nodes of 11 above them and
// a root of one, every level in ascending blocks. The file is the same whether pages are
// written at once or kept until the close.
TEST_F(DataIndexFileTest, TreeBuiltAtOnceIsByteExact) {
    const std::string expected = ReadFixture("bulk_file.x");
    ItemList items;
    for (int i = 1; i <= 300; ++i) {
        const std::string text = "B" + std::string(i < 10 ? "00" : (i < 100 ? "0" : "")) + std::to_string(i);
        items.emplace_back(std::u16string(text.begin(), text.end()), 5000 + i);
    }
    for (bool writeBehind : {false, true}) {
        SCOPED_TRACE(writeBehind);
        DataIndexFile* file = Create(u"bulk.x");
        ASSERT_NE(file, nullptr);
        file->SetFlushOnAllocate(!writeBehind);
        ASSERT_EQ(Build(file, items), 0);
        file->SetFlushOnAllocate(true);
        EXPECT_EQ(Close(file), 0);
        EXPECT_TRUE(SameBytes(ReadBytes("bulk.x"), expected));
        EXPECT_EQ(FileImage(ReadBytes("bulk.x")).Items(), items);
        ASSERT_TRUE(std::filesystem::remove(Posix("bulk.x")));
    }
}

// Every count from none to a few levels, at small capacities, gives a sound tree (counts
// within bounds, leaves at one depth) that finds, walks and takes further keys as one built
// by insertion.
TEST_F(DataIndexFileTest, TreesBuiltAtOnceAreSoundAndChangeable) {
    // Keys that sort as their numbers do.
    auto key = [](int i) {
        const std::string text = std::to_string(10000 + i);
        return u"K" + std::u16string(text.begin(), text.end());
    };
    for (uint16_t capacity : {2, 4, 12}) {
        for (int count : {0, 1, 2, 3, 4, 5, 12, 13, 14, 25, 26, 27, 60, 157, 400}) {
            SCOPED_TRACE(testing::Message() << "capacity " << capacity << ", " << count << " keys");
            DataIndexFile* file = Create(u"sound.x", 512, 32, {Tree(capacity, 16)});
            ASSERT_NE(file, nullptr);
            ItemList items;
            for (int i = 0; i < count; ++i) items.emplace_back(key(2 * i + 10), i);
            ASSERT_EQ(Build(file, items), 0);
            EXPECT_EQ(Walk(file), items);
            for (const auto& [key, data] : items) EXPECT_EQ(Access(file, kDataIndexFind, key).data, data);
            EXPECT_EQ(Access(file, kDataIndexFind, key(11)).outcome, kDataIndexNotFound);
            ASSERT_EQ(Close(file), 0);
            ASSERT_EQ(FileImage(ReadBytes("sound.x")).Items(), items);
            // Keys between and around the built ones go in, and some come out again.
            file = Open(u"sound.x");
            ASSERT_NE(file, nullptr);
            ItemList all = items;
            for (int i = 0; i <= count; ++i) {
                Insert(file, key(2 * i + 11), 1000 + i);
                all.emplace_back(key(2 * i + 11), 1000 + i);
            }
            for (int i = 0; i < count; i += 3) {
                EXPECT_EQ(Access(file, kDataIndexDeleteKey, key(2 * i + 10)).outcome, kDataIndexDeleted);
                all.erase(std::find(all.begin(), all.end(), std::make_pair(key(2 * i + 10), int64_t{i})));
            }
            std::sort(all.begin(), all.end());
            EXPECT_EQ(Walk(file), all);
            ASSERT_EQ(Close(file), 0);
            FileImage image(ReadBytes("sound.x"));
            EXPECT_EQ(image.Items(), all);
            image.Groups();
            ASSERT_TRUE(std::filesystem::remove(Posix("sound.x")));
        }
    }
}

// Items out of order, the same pair twice, or a tree that is not empty change nothing.
TEST_F(DataIndexFileTest, BuildAtOnceChecksItsArguments) {
    DataIndexFile* file = Create(u"bargs.x");
    ASSERT_NE(file, nullptr);
    const int64_t end = file->Header().endOfFile;
    struct Case {
        const char* name;
        ItemList items;
    };
    for (const Case& c : {Case{"keys fall", {{u"B", 1}, {u"A", 2}}}, Case{"same pair", {{u"A", 1}, {u"A", 1}}},
                          Case{"data fall", {{u"A", 2}, {u"A", 1}}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Build(file, c.items), kMacBadParameter);
        EXPECT_EQ(file->Tree(0)->root, kNone);
        EXPECT_EQ(file->Header().endOfFile, end);
    }
    EXPECT_EQ(DataIndexBuildTree(file, 1, nullptr, 0, DataIndexCompareUtf16), kMacBadParameter);
    EXPECT_EQ(DataIndexBuildTree(file, 0, nullptr, 1, DataIndexCompareUtf16), kMacBadParameter);
    EXPECT_EQ(DataIndexBuildTree(file, 0, nullptr, 0, nullptr), kMacBadParameter);
    EXPECT_EQ(DataIndexBuildTree(nullptr, 0, nullptr, 0, DataIndexCompareUtf16), kMacBadParameter);
    // Equal keys in ascending data are pairs of one key.
    EXPECT_EQ(Build(file, {{u"A", 1}, {u"A", 2}}), 0);
    EXPECT_EQ(Build(file, {{u"C", 1}}), kMacBadParameter);
    EXPECT_EQ(Walk(file), (ItemList{{u"A", 1}}));
    EXPECT_EQ(Access(file, kDataIndexNextItem, u"A", 1).data, 2);
    EXPECT_EQ(Close(file), 0);
}

// A build that meets a failing write at any point reports it and leaves the tree empty; the
// file opens again sound, and a build after it succeeds.
TEST_F(DataIndexFileTest, FailingWritesOfABuildAtOnceLeaveTheTreeEmpty) {
    ItemList items;
    for (int i = 1; i <= 99; ++i) items.emplace_back(Key(i), i);
    for (bool writeBehind : {false, true}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "write-behind " << writeBehind << ", write " << n);
            DataIndexFile* file = Create(u"bfaults.x");
            ASSERT_NE(file, nullptr);
            file->SetFlushOnAllocate(!writeBehind);
            MacStatus failed = 0;
            bool reached = false;
            {
                ZuFileFaultInjector injector;
                injector.FailNth(ZuFileOperation::kWrite, n, kMacDiskFull);
                failed = Build(file, items);
                if (failed == 0) failed = DataIndexFlushHeader(file);
                reached = injector.Count(ZuFileOperation::kWrite) >= n;
            }
            if (!reached) {
                EXPECT_EQ(failed, 0);
                ASSERT_EQ(Close(file), 0);
                EXPECT_EQ(FileImage(ReadBytes("bfaults.x")).Items(), items);
                ASSERT_TRUE(std::filesystem::remove(Posix("bfaults.x")));
                break;
            }
            EXPECT_EQ(failed, kMacDiskFull);
            // The close may meet the injected fault too; the write's failure is what is checked.
            (void)Close(file);
            file = Open(u"bfaults.x");
            ASSERT_NE(file, nullptr);
            // What reached the disk is a sound file: an empty tree, or (the header's write
            // having failed last) the whole one.
            const ItemList found = Walk(file);
            EXPECT_TRUE(found.empty() || found == items) << found.size();
            if (found.empty()) {
                EXPECT_EQ(file->Tree(0)->root, kNone);
                EXPECT_EQ(Build(file, items), 0);
                EXPECT_EQ(Walk(file), items);
            }
            ASSERT_EQ(Close(file), 0);
            FileImage(ReadBytes("bfaults.x")).Groups();
            ASSERT_TRUE(std::filesystem::remove(Posix("bfaults.x")));
        }
    }

    // A file that cannot grow: the build names the first item of the node it could not make,
    // gives back the blocks of the nodes it made, and a build after it succeeds.
    DataIndexFile* file = Create(u"grow.x");
    ASSERT_NE(file, nullptr);
    std::vector<DataIndexBuildItem> build;
    for (const auto& [key, data] : items) build.push_back({key.c_str(), static_cast<int32_t>((key.size() + 1) * 2), data});
    const uint32_t free = file->Header().freeBlocks;
    {
        ZuFileFaultInjector injector;
        injector.FailNth(ZuFileOperation::kSetEOF, 1, kMacDiskFull);
        int64_t failed = -2;
        EXPECT_EQ(DataIndexBuildTree(file, 0, build.data(), 99, DataIndexCompareUtf16, &failed), kMacDiskFull);
        EXPECT_GE(failed, 0);
        EXPECT_LT(failed, 99);
    }
    EXPECT_EQ(file->Tree(0)->root, kNone);
    EXPECT_EQ(file->Header().freeBlocks, free);
    EXPECT_EQ(Walk(file), ItemList());
    EXPECT_EQ(Build(file, items), 0);
    ASSERT_EQ(Close(file), 0);
    EXPECT_EQ(FileImage(ReadBytes("grow.x")).Items(), items);
}

// A build whose file cannot grow at any of its growths names the first item of the node it
// could not have: an item that some node of the tree built whole holds first (leaves and the
// levels above alike); the tree stays empty and a build after it succeeds.
TEST_F(DataIndexFileTest, BuildThatCannotGrowNamesTheFirstItemOfANode) {
    ItemList items;
    for (int i = 1; i <= 99; ++i) items.emplace_back(Key(i), i);
    // Nodes of four blocks and no reserve, so that the file grows many times.
    const DataIndexTreeDef tree = Tree(4, 400);
    DataIndexFile* file = Create(u"whole.x", 512, 0, {tree});
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(Build(file, items), 0);
    ASSERT_EQ(Close(file), 0);
    std::set<int64_t> firstPositions;
    for (const auto& [address, data] : FileImage(ReadBytes("whole.x")).FirstData()) firstPositions.insert(data - 1);
    std::vector<DataIndexBuildItem> build;
    for (const auto& [key, data] : items) build.push_back({key.c_str(), static_cast<int32_t>((key.size() + 1) * 2), data});
    std::set<int64_t> named;
    bool reached = true;
    for (int n = 1; reached; ++n) {
        SCOPED_TRACE(testing::Message() << "growth " << n << " fails");
        file = Create(u"short.x", 512, 0, {tree});
        ASSERT_NE(file, nullptr);
        // Only the claims grow the file; the close writes the rest.
        file->SetFlushOnAllocate(false);
        const uint32_t free = file->Header().freeBlocks;
        MacStatus status = 0;
        int64_t failed = -2;
        {
            ZuFileFaultInjector injector;
            injector.FailNth(ZuFileOperation::kSetEOF, n, kMacDiskFull);
            status = DataIndexBuildTree(file, 0, build.data(), 99, DataIndexCompareUtf16, &failed);
            reached = injector.Count(ZuFileOperation::kSetEOF) >= n;
        }
        if (reached) {
            EXPECT_EQ(status, kMacDiskFull);
            EXPECT_EQ(firstPositions.count(failed), 1u) << failed;
            named.insert(failed);
            EXPECT_EQ(file->Tree(0)->root, kNone);
            EXPECT_EQ(file->Header().freeBlocks, free);
            EXPECT_EQ(Build(file, items), 0);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(failed, -1);
        }
        EXPECT_EQ(Walk(file), items);
        ASSERT_EQ(Close(file), 0);
        ASSERT_TRUE(std::filesystem::remove(Posix("short.x")));
    }
    EXPECT_GE(named.size(), 3u);
}

// A catalogue's keys ("SKU-" and eight digits, some written again in other case, shuffled), in
// the snapshot's order that ignores case: a tree built at once from them, sorted with their
// first records kept, answers every look-up and walk as one built by inserting them in order.
TEST_F(DataIndexFileTest, TreeBuiltAtOnceAnswersAsOneBuiltByInsertion) {
    constexpr int kRecords = 5000;
    std::mt19937 random(26);
    std::vector<int> order(kRecords);
    for (int i = 0; i < kRecords; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    auto sku = [](int i, bool lower) {
        char text[16];
        std::snprintf(text, sizeof text, "%s-%08d", lower ? "sku" : "SKU", i);
        return std::u16string(text, text + std::strlen(text));
    };
    ItemList records;  // in record order: key and place
    for (int i : order) records.emplace_back(sku(i, false), int64_t{i} * 120);
    for (int r = 0; r < 400; ++r) records.emplace_back(sku(static_cast<int>(random() % kRecords), true), 1 + r);
    std::shuffle(records.begin() + kRecords / 2, records.end(), random);

    DataIndexFile* inserted = Create(u"inserted.x");
    ASSERT_NE(inserted, nullptr);
    inserted->SetFlushOnAllocate(false);
    for (const auto& [key, data] : records) {
        const Answer a = Access(inserted, kDataIndexInsertKey, key, data, CompareKeysNoCase);
        ASSERT_EQ(a.status, 0);
    }
    ItemList sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return CompareKeysNoCase(a.first.c_str(), b.first.c_str(), 128) < 0;
    });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) {
                                 return CompareKeysNoCase(a.first.c_str(), b.first.c_str(), 128) == 0;
                             }),
                 sorted.end());
    DataIndexFile* built = Create(u"built.x");
    ASSERT_NE(built, nullptr);
    built->SetFlushOnAllocate(false);
    ASSERT_EQ(Build(built, sorted, CompareKeysNoCase), 0);
    ASSERT_EQ(Close(inserted), 0);
    ASSERT_EQ(Close(built), 0);
    inserted = Open(u"inserted.x", kMacPermissionRead);
    built = Open(u"built.x", kMacPermissionRead);
    ASSERT_NE(inserted, nullptr);
    ASSERT_NE(built, nullptr);
    for (int i = -1; i <= kRecords; ++i) {
        for (bool lower : {false, true}) {
            const Answer a = Access(inserted, kDataIndexFind, sku(i, lower), 0, CompareKeysNoCase);
            const Answer b = Access(built, kDataIndexFind, sku(i, lower), 0, CompareKeysNoCase);
            ASSERT_EQ(std::tie(a.status, a.outcome, a.data), std::tie(b.status, b.outcome, b.data)) << i;
        }
    }
    for (int16_t code : {kDataIndexNextKey, kDataIndexPreviousKey}) {
        std::u16string key = code == kDataIndexNextKey ? u"" : u"\uFFFF";
        for (int steps = 0;; ++steps) {
            const Answer a = Access(inserted, code, key, 0, CompareKeysNoCase);
            const Answer b = Access(built, code, key, 0, CompareKeysNoCase);
            ASSERT_EQ(std::tie(a.status, a.outcome, a.data, a.key), std::tie(b.status, b.outcome, b.data, b.key));
            if (a.outcome != kDataIndexFound) {
                EXPECT_EQ(steps, static_cast<int>(sorted.size()));
                break;
            }
            key = a.key;
        }
    }
}

// A data/index file is opened beside another process's open only where neither writes what
// the other reads unshared. In particular no writer gets in beside one that shares writing (a
// writer that got in by the file layer's second try, sharing writing): two writers of one
// tree write their pages over each other's.
TEST_F(DataIndexFileTest, NoOpenWritesBesideAnotherWriter) {
    DataIndexFile* file = Create(u"f.x");
    ASSERT_NE(file, nullptr);
    Insert(file, u"K", 1);
    ASSERT_EQ(Close(file), 0);
    const DWORD kRW = GENERIC_READ | GENERIC_WRITE;
    const DWORD kReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
    struct Case {
        DWORD access, share;
        uint8_t permission;
        MacStatus expected;
    };
    const Case cases[] = {
        {kRW, kReadWrite, kMacPermissionWrite, kMacFileBusy},
        {kRW, kReadWrite, kMacPermissionReadWrite, kMacFileBusy},
        {kRW, kReadWrite, kMacPermissionRead, kMacFileBusy},
        {kRW, FILE_SHARE_READ, kMacPermissionWrite, kMacFileBusy},
        {kRW, FILE_SHARE_READ, kMacPermissionRead, kMacFileBusy},
        {GENERIC_READ, FILE_SHARE_READ, kMacPermissionWrite, kMacFileBusy},
        {GENERIC_READ, FILE_SHARE_READ, kMacPermissionRead, kMacNoError},
        // A reader that shares writing has said it may be written meanwhile.
        {GENERIC_READ, kReadWrite, kMacPermissionWrite, kMacNoError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access << "/" << c.share << " then permission "
                                        << int{c.permission});
        OtherProcessOpen other(Posix("f.x"), c.access, c.share);
        ASSERT_TRUE(other.IsOpen()) << other.Answer();
        file = nullptr;
        EXPECT_EQ(DataIndexOpen(PathOf(u"f.x").c_str(), c.permission, &file), c.expected);
        if (file != nullptr) {
            EXPECT_EQ(Close(file), 0);
        }
        EXPECT_TRUE(other.Release());
    }
}

TEST_F(DataIndexFileTest, OpenPassesFileLayerFailuresOn) {
    DataIndexFile* file = nullptr;
    EXPECT_EQ(DataIndexOpen(PathOf(u"missing.x").c_str(), kMacPermissionRead, &file), kMacFileNotFound);
    EXPECT_EQ(file, nullptr);
    // A failure of the file layer is no damage.
    DataIndexDamage damage{DataIndexCheck::kTreeDepth, 7};
    EXPECT_EQ(DataIndexOpen(PathOf(u"missing.x").c_str(), kMacPermissionRead, &file, &damage), kMacFileNotFound);
    EXPECT_EQ(Where(damage), Where({}));
    EXPECT_EQ(DataIndexOpen(nullptr, kMacPermissionRead, &file), kMacBadParameter);
    file = Create(u"f.x");
    ASSERT_NE(file, nullptr);
    Insert(file, u"K", 1);
    EXPECT_EQ(Close(file), 0);
    {
        ZuFileFaultInjector injector;
        injector.FailNth(ZuFileOperation::kRead, 1, kMacIOError);
        EXPECT_EQ(DataIndexOpen(PathOf(u"f.x").c_str(), kMacPermissionRead, &file), kMacIOError);
        EXPECT_EQ(file, nullptr);
    }
    // Nothing read ahead: the find reads the root.
    ASSERT_EQ(DataIndexOpen(PathOf(u"f.x").c_str(), kMacPermissionRead, &file, nullptr, 0), kMacNoError);
    open_.push_back(file);
    {
        ZuFileFaultInjector injector;
        injector.FailNth(ZuFileOperation::kRead, 1, kMacIOError);
        Answer a = Access(file, kDataIndexFind, u"K");
        EXPECT_EQ(a.status, kMacIOError);
        EXPECT_EQ(a.outcome, kDataIndexFailed);
    }
    EXPECT_EQ(Access(file, kDataIndexFind, u"K").data, 1);
    // Read only: a change cannot be written.
    EXPECT_NE(Access(file, kDataIndexInsertKey, u"L", 2).status, 0);
    // Opened read only: the close has nothing to write.
    (void)Close(file);
}

}  // namespace
