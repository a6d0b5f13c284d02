// The data/index file: header, groups of blocks with their bitmaps, the block allocator, the
// tree definitions and the B-tree nodes, with the page cache that keeps them in memory.
//
// Header, at offset 0 (96 bytes):
//
//   offset  width  field            meaning
//   0       2      formatVersion    3
//   2       1      headerDirty      1 in every written header
//   3       1      flushOnAllocate  1: the header is written after every allocation and release
//   4       4      headerSize       96
//   8       4      blockSize        bytes per block, 9 to 16388
//   12      4      freeBlocks       free blocks in all groups
//   16      4      reserveBlocks    blocks a new group starts with; free blocks kept at a shrink
//   20      8      endOfFile        logical end of the file
//   28      8      firstBitmap      the first group's bitmap block (96)
//   36      8      searchBitmap     the first group that may have free blocks (may be one past
//                                   the last group when all are full)
//   44      8      lastBitmap       the last group's bitmap block
//   52      4      treeCount        0 to 1000
//   56      8      treeDefsAddress  the tree-definition record
//   64      16     reserved         four words, set to 0 when the file is opened
//   80      16     appArea          the user's
//
// Groups: G = blockSize * 8 - 64 data blocks per group. A group is a bitmap block followed by
// up to G data blocks; block i (from 0) is at bitmap + (i + 1) * blockSize, and the next
// group's bitmap is at bitmap + (G + 1) * blockSize. The first bitmap is at 96, right after
// the header, so blocks are counted from there. Only the last group may be shorter than G
// blocks; endOfFile ends inside it. A block run (an allocation) is ceil(n / blockSize)
// consecutive blocks of one group; its address is that of its first block.
//
// Bitmap block:
//
//   offset  width          field      meaning
//   0       4              freeCount  free blocks of the group
//   4       2              firstByte  index (counted from byte 8) of the first byte that holds a
//                                     free bit; 0 when there is none
//   6       2              lastByte   index of the last byte that holds a free bit; 0 when none
//   8       blockSize - 8  bits       bit i, least significant first in each byte, is 1 when
//                                     block i is free; 0 for blocks past the end of the file
//
// Tree-definition record (a block run at treeDefsAddress; the rest of the run is zeros):
//
//   offset     width  field      meaning
//   0          4      count      trees
//   4 + 14 t   2      reserved   0
//   6 + 14 t   2      capacity   items per node, even
//   8 + 14 t   2      keyLength  bytes, even
//   10 + 14 t  8      root       node address; -1 while the tree is empty
//
// Node (a block run of 10 + capacity * (keyLength + 16) bytes; s = keyLength + 16):
//
//   offset     width      field     meaning
//   0          2          count     m, items in use: 1 to capacity, at least capacity / 2
//                                   except in the root
//   2          8          leftmost  child left of the first item; -1 in a leaf
//   10 + s i   8          child     item i's right child; -1 in a leaf
//   18 + s i   8          data      item i's data value
//   26 + s i   keyLength  key       item i's key
//
// Items are in ascending order of the tree's comparison (by key, then by data value for the
// operations that order pairs). Slots from m on, and the rest of the run after the node, are
// written as zeros.
#include "datalink/engine/sources/data_index_file.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory_resource>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include "framework/base/mac_memory.h"

namespace {

constexpr int64_t kFirstBitmap = kDataIndexHeaderSize;
constexpr int64_t kNone = -1;
constexpr int kTreeDefBytes = 14;
constexpr int kNodeHeaderBytes = 10;
constexpr int kItemFixedBytes = 16;
// No sound tree is this deep: each inner node has two children at least, so 64 levels would
// hold more nodes than a file can. A walk that goes deeper follows a cycle of a damaged file.
constexpr std::size_t kMaxDepth = 64;
// The memory that nodes in memory may take unless the user sets another limit.
constexpr std::size_t kNodeCacheLimit = std::size_t{128} << 20;
// Changed pages that lie one after the other are written together, up to this size.
constexpr std::size_t kWriteChunk = std::size_t{4} << 20;
// Nodes are read in chunks of this size, of which this many are kept.
constexpr int64_t kReadAhead = 64 << 10;
constexpr std::size_t kReadAheadChunks = 256;
// The most the file grows ahead of its end while pages are kept in memory.
constexpr int64_t kGrowthStep = int64_t{8} << 20;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<int64_t>(v);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, int64_t value) {
    const auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void EncodeHeader(const DataIndexHeader& h, uint8_t* p) {
    std::memset(p, 0, kDataIndexHeaderSize);
    Put16(p + 0, h.formatVersion);
    p[2] = 1;
    p[3] = h.flushOnAllocate;
    Put32(p + 4, h.headerSize);
    Put32(p + 8, h.blockSize);
    Put32(p + 12, h.freeBlocks);
    Put32(p + 16, h.reserveBlocks);
    Put64(p + 20, h.endOfFile);
    Put64(p + 28, h.firstBitmap);
    Put64(p + 36, h.searchBitmap);
    Put64(p + 44, h.lastBitmap);
    Put32(p + 52, h.treeCount);
    Put64(p + 56, h.treeDefsAddress);
    for (int i = 0; i < 4; ++i) Put32(p + 64 + 4 * i, h.reserved[i]);
    std::memcpy(p + 80, h.appArea, sizeof h.appArea);
}

DataIndexHeader DecodeHeader(const uint8_t* p) {
    DataIndexHeader h;
    h.formatVersion = Get16(p + 0);
    h.headerDirty = p[2];
    h.flushOnAllocate = p[3];
    h.headerSize = Get32(p + 4);
    h.blockSize = Get32(p + 8);
    h.freeBlocks = Get32(p + 12);
    h.reserveBlocks = Get32(p + 16);
    h.endOfFile = Get64(p + 20);
    h.firstBitmap = Get64(p + 28);
    h.searchBitmap = Get64(p + 36);
    h.lastBitmap = Get64(p + 44);
    h.treeCount = Get32(p + 52);
    h.treeDefsAddress = Get64(p + 56);
    for (int i = 0; i < 4; ++i) h.reserved[i] = Get32(p + 64 + 4 * i);
    std::memcpy(h.appArea, p + 80, sizeof h.appArea);
    return h;
}

// memcpy, which must not be handed a null pointer even for no bytes.
void CopyBytes(void* to, const void* from, std::size_t count) {
    if (count > 0) std::memcpy(to, from, count);
}

int64_t CeilDiv(int64_t a, int64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Memory for the nodes in memory. Inserting in random order into a tree of a million keys
// steps through a hundred thousand small nodes at random, and most steps missed the
// processor's address-translation cache; nodes taken from large regions that the kernel may
// back with huge pages miss it far less. Blocks of up to kLargestBlock bytes are cut from the
// regions in sizes of 16 bytes and kept for reuse when freed; the regions go when the file is
// closed. Larger blocks come from the ordinary heap.
class NodeArena final : public std::pmr::memory_resource {
public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena() override {
        for (std::size_t i = 0; i < regions_.size(); ++i) {
            ASAN_UNPOISON_MEMORY_REGION(regions_[i], RegionBytes(i));
            std::free(regions_[i]);
        }
    }

private:
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kLargestBlock = 4096;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kLargestRegion = std::size_t{32} << 20;

    struct FreeBlock {
        FreeBlock* next;
    };

    static bool IsLarge(std::size_t bytes, std::size_t alignment) {
        return bytes > kLargestBlock || alignment > kGrain;
    }
    static bool IsHuge(std::size_t bytes, std::size_t alignment) { return bytes >= kHugePage && alignment <= kHugePage; }
    static std::size_t HugeSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
    static std::size_t ClassOf(std::size_t bytes) { return (std::max<std::size_t>(bytes, 1) + kGrain - 1) / kGrain; }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (IsHuge(bytes, alignment)) return HugeBlock(HugeSize(bytes));
        if (IsLarge(bytes, alignment)) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
        const std::size_t size = ClassOf(bytes);
        const std::size_t want = size * kGrain;
        if (FreeBlock* block = free_[size]; block != nullptr) {
            ASAN_UNPOISON_MEMORY_REGION(block, want);
            free_[size] = block->next;
            return block;
        }
        if (left_ < want) NewRegion();
        void* block = next_;
        next_ += want;
        left_ -= want;
        ASAN_UNPOISON_MEMORY_REGION(block, want);
        return block;
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        if (IsHuge(bytes, alignment)) return std::free(block);
        if (IsLarge(bytes, alignment)) return std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
        const std::size_t size = ClassOf(bytes);
        free_[size] = new (block) FreeBlock{free_[size]};
        // A freed block stays out of bounds for the address sanitizer until it is given again.
        ASAN_POISON_MEMORY_REGION(block, size * kGrain);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    // Bytes a multiple of kHugePage.
    static void* HugeBlock(std::size_t bytes) {
        void* block = std::aligned_alloc(kHugePage, bytes);
        if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        (void)madvise(block, bytes, MADV_HUGEPAGE);
#endif
        return block;
    }

    // Regions start at one huge page and double up to kLargestRegion, so that a small file
    // takes little.
    static std::size_t RegionBytes(std::size_t index) {
        return std::min(kHugePage << std::min<std::size_t>(index, 4), kLargestRegion);
    }
    void NewRegion() {
        const std::size_t bytes = RegionBytes(regions_.size());
        regions_.reserve(regions_.size() + 1);
        void* region = HugeBlock(bytes);
        ASAN_POISON_MEMORY_REGION(region, bytes);
        regions_.push_back(region);
        next_ = static_cast<uint8_t*>(region);
        left_ = bytes;
    }

    std::vector<void*> regions_;
    uint8_t* next_ = nullptr;
    std::size_t left_ = 0;
    FreeBlock* free_[kLargestBlock / kGrain + 1] = {};
};

struct Node;

// Where a child node was found in memory: valid while the cache's generation is the same
// (no node has left the cache since).
struct ChildLink {
    Node* node;
    uint64_t generation;
};

// One item of a node in memory. Keys are kept without their trailing zero bytes, in the
// node's key arena, so that a node holds only the bytes its keys use.
struct Item {
    int64_t child;
    int64_t data;
    uint32_t keyOffset;
    uint32_t keySize;
    ChildLink link;
};

Item MakeItem(int64_t child, int64_t data, uint32_t keyOffset, uint32_t keySize) {
    return Item{child, data, keyOffset, keySize, ChildLink{nullptr, 0}};
}

struct Node {
    explicit Node(NodeArena* memory) : items(memory), keys(memory) {}

    int64_t address = kNone;
    int64_t leftmost = kNone;
    ChildLink leftmostLink{nullptr, 0};
    std::pmr::vector<Item> items;
    std::pmr::vector<uint8_t> keys;
    std::size_t compactAt = 512;
    std::size_t footprint = 0;
    bool dirty = false;
    bool referenced = true;
    int32_t tree = 0;

    const uint8_t* Key(const Item& item) const { return keys.data() + item.keyOffset; }
    bool IsLeaf() const { return leftmost == kNone; }
    int32_t Count() const { return static_cast<int32_t>(items.size()); }
    // Child index r: 0 is the leftmost child, r the right child of item r - 1.
    int64_t Child(int32_t r) const { return r == 0 ? leftmost : items[r - 1].child; }
};

// Nodes live in their file's arena.
struct NodeDelete {
    void operator()(Node* node) const {
        std::pmr::memory_resource* memory = node->items.get_allocator().resource();
        node->~Node();
        memory->deallocate(node, sizeof(Node), alignof(Node));
    }
};
using NodePtr = std::unique_ptr<Node, NodeDelete>;

NodePtr MakeNode(NodeArena& arena) {
    void* memory = arena.allocate(sizeof(Node), alignof(Node));
    return NodePtr(new (memory) Node(&arena));
}

// The key's length without its trailing zero bytes, looked at a word at a time.
uint32_t TrimmedSize(const uint8_t* key, uint32_t size) {
    uint64_t word = 0;
    while (size >= 8 && (std::memcpy(&word, key + size - 8, 8), word == 0)) size -= 8;
    while (size > 0 && key[size - 1] == 0) --size;
    return size;
}

uint32_t Padded(uint32_t size) { return (size + 7) & ~7u; }

// Copies the key bytes into the node's arena and gives their offset. Keys sit in the arena
// padded with zeros to a multiple of 8 bytes, so that they can be copied a word at a time;
// the arena is compacted when most of it is dead keys.
uint32_t StoreKey(Node& node, const uint8_t* bytes, uint32_t size) {
    std::vector<uint8_t> copy;
    if (size > 0 && bytes >= node.keys.data() && bytes < node.keys.data() + node.keys.size()) {
        copy.assign(bytes, bytes + size);
        bytes = copy.data();
    }
    const uint32_t padded = Padded(size);
    if (node.keys.size() + padded > node.compactAt) {
        std::pmr::vector<uint8_t> keys(node.keys.get_allocator());
        keys.reserve(node.keys.size());
        for (Item& item : node.items) {
            const uint32_t offset = static_cast<uint32_t>(keys.size());
            keys.insert(keys.end(), node.Key(item), node.Key(item) + Padded(item.keySize));
            item.keyOffset = offset;
        }
        node.keys.swap(keys);
        node.compactAt = std::max<std::size_t>(2 * node.keys.size() + padded, 512);
    }
    const auto offset = static_cast<uint32_t>(node.keys.size());
    node.keys.resize(offset + padded, 0);
    CopyBytes(node.keys.data() + offset, bytes, size);
    return offset;
}

struct Bitmap {
    std::vector<uint8_t> block;
    bool dirty = false;

    uint8_t* Bits() { return block.data() + 8; }
    std::size_t BitBytes() const { return block.size() - 8; }
    uint32_t FreeCount() const { return Get32(block.data()); }
    void SetFreeCount(uint32_t count) { Put32(block.data(), count); }
    bool IsFree(int64_t i) const { return (block[8 + i / 8] >> (i % 8)) & 1; }
    void SetBit(int64_t i, bool free) {
        uint8_t& byte = block[8 + i / 8];
        const auto mask = static_cast<uint8_t>(1u << (i % 8));
        byte = free ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    }
    // Bit by bit up to a byte boundary, then whole bytes, then the bits left.
    void SetBits(int64_t first, int64_t count, bool free) {
        int64_t i = first;
        const int64_t end = first + count;
        for (; i < end && i % 8 != 0; ++i) SetBit(i, free);
        if (const int64_t bytes = (end - i) / 8; bytes > 0) {
            std::memset(block.data() + 8 + i / 8, free ? 0xFF : 0, static_cast<std::size_t>(bytes));
            i += bytes * 8;
        }
        for (; i < end; ++i) SetBit(i, free);
        FixHints();
    }
    // The first and the last byte that hold a free bit, found a word at a time.
    void FixHints() {
        const uint8_t* bits = block.data() + 8;
        const std::size_t size = BitBytes();
        std::size_t first = 0, last = 0;
        uint64_t word = 0;
        while (first + 8 <= size && (std::memcpy(&word, bits + first, 8), word == 0)) first += 8;
        while (first < size && bits[first] == 0) ++first;
        if (first == size) {
            first = 0;
        } else {
            last = size;
            while (last >= first + 8 && (std::memcpy(&word, bits + last - 8, 8), word == 0)) last -= 8;
            --last;
            while (bits[last] == 0) --last;
        }
        Put16(block.data() + 4, static_cast<uint16_t>(first));
        Put16(block.data() + 6, static_cast<uint16_t>(last));
    }
    // The first run of count free blocks below present, from the first-free hint; -1 when none.
    int64_t FindRun(int64_t count, int64_t present) const {
        const int64_t start = int64_t{Get16(block.data() + 4)} * 8;
        int64_t run = 0;
        for (int64_t i = start; i < present; ++i) {
            if (run == 0 && (i % 8) == 0 && block[8 + i / 8] == 0) {
                i += 7;
                continue;
            }
            run = IsFree(i) ? run + 1 : 0;
            if (run == count) return i - count + 1;
        }
        return -1;
    }
};

// The nodes in memory by address, owned: open addressing with linear probing, so that a
// look-up touches one slot.
class NodeTable {
public:
    explicit NodeTable(NodeArena* memory) : slots_(memory) {}
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;
    ~NodeTable() {
        for (Slot& slot : slots_)
            if (slot.node != nullptr) NodeDelete()(slot.node);
    }

    bool Empty() const { return count_ == 0; }
    // Changes whenever a node leaves the table.
    uint64_t Generation() const { return generation_; }
    Node* Find(int64_t address) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = Home(address);; i = (i + 1) & Mask()) {
            const Slot& slot = slots_[i];
            if (slot.node == nullptr) return nullptr;
            if (slot.address == address) return slot.node;
        }
    }
    // Takes a node whose address is not in the table.
    Node* Insert(NodePtr node) {
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        std::size_t i = Home(node->address);
        while (slots_[i].node != nullptr) i = (i + 1) & Mask();
        slots_[i] = {node->address, node.release()};
        ++count_;
        return slots_[i].node;
    }
    // Takes the node at the address out of the table, if there is one.
    NodePtr Take(int64_t address) {
        if (slots_.empty()) return nullptr;
        std::size_t i = Home(address);
        while (slots_[i].node != nullptr && slots_[i].address != address) i = (i + 1) & Mask();
        if (slots_[i].node == nullptr) return nullptr;
        NodePtr taken(slots_[i].node);
        slots_[i].node = nullptr;
        --count_;
        ++generation_;
        // Later slots of the run whose home lies at or before the hole move back into it.
        std::size_t hole = i;
        for (std::size_t j = (i + 1) & Mask(); slots_[j].node != nullptr; j = (j + 1) & Mask()) {
            const std::size_t home = Home(slots_[j].address);
            if (((j - home) & Mask()) >= ((j - hole) & Mask())) {
                slots_[hole] = slots_[j];
                slots_[j].node = nullptr;
                hole = j;
            }
        }
        return taken;
    }
    template <typename Function>
    void ForEach(Function&& function) const {
        for (const Slot& slot : slots_)
            if (slot.node != nullptr) function(*slot.node);
    }

private:
    struct Slot {
        int64_t address;
        Node* node;
    };
    std::size_t Mask() const { return slots_.size() - 1; }
    std::size_t Home(int64_t address) const {
        auto x = static_cast<uint64_t>(address);
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 33;
        return static_cast<std::size_t>(x) & Mask();
    }
    void Grow() {
        std::pmr::vector<Slot> old(std::max<std::size_t>(slots_.size() * 2, 64), Slot{0, nullptr}, slots_.get_allocator());
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.node == nullptr) continue;
            std::size_t i = Home(slot.address);
            while (slots_[i].node != nullptr) i = (i + 1) & Mask();
            slots_[i] = slot;
        }
    }

    std::pmr::vector<Slot> slots_;
    std::size_t count_ = 0;
    uint64_t generation_ = 1;
};

// A node on the way down and the child index taken from it (Node::Child).
struct Step {
    Node* node;
    int32_t r;
};

struct TreeGeometry {
    int32_t capacity;
    int32_t half;
    int32_t keyLength;
    int64_t nodeBytes;
    int64_t runBytes;
};

}  // namespace

struct DataIndexFile::State {
    // Before the nodes, which it outlives.
    NodeArena arena;
    DataIndexHeader header;
    MacFileRefNum refNum = 0;
    int64_t blockSize = 0;
    int64_t groupBlocks = 0;  // G
    int64_t groupSpan = 0;    // (G + 1) * blockSize
    std::vector<DataIndexTreeDef> trees;
    std::vector<TreeGeometry> geometry;
    int64_t largestRun = 0;
    bool treeDefsDirty = false;
    std::unordered_map<int64_t, Bitmap> bitmaps;
    NodeTable nodes{&arena};
    // Addresses of the nodes changed since they were last written (some may have been
    // released since).
    std::vector<int64_t> changedNodes;
    std::size_t cacheBytes = 0;
    std::size_t cacheLimit = kNodeCacheLimit;
    // The file's length as set here, which runs ahead of endOfFile while pages are kept in
    // memory; zerosAhead: the bytes past endOfFile are zeros (false for a file found longer
    // than its header says).
    int64_t physicalEnd = 0;
    bool zerosAhead = true;
    std::vector<uint8_t> ioBuffer;
    std::unordered_map<int64_t, std::vector<uint8_t>> chunks;
    std::deque<int64_t> chunkOrder;
    // Buffers of the B-tree operations, kept from one call to the next.
    std::vector<uint8_t> searchKey;
    std::vector<uint8_t> itemKey;
    std::vector<uint8_t> carriedKey;
    std::vector<Item> splitItems;
    std::vector<Step> path;
    // Nodes taken out of memory during the current call.
    std::vector<NodePtr> released;
};

namespace {

using State = DataIndexFile::State;

void MarkHeaderDirty(State& s) { s.header.headerDirty = 1; }

// The group holding an address past the first bitmap.
int64_t GroupOf(const State& s, int64_t address) {
    return kFirstBitmap + (address - kFirstBitmap) / s.groupSpan * s.groupSpan;
}

// Data blocks that exist in a group: G, or fewer in the last group.
int64_t PresentBlocks(const State& s, int64_t group) {
    if (group != s.header.lastBitmap) return s.groupBlocks;
    return (s.header.endOfFile - group) / s.blockSize - 1;
}

// True when [address, address + bytes) is a run of data blocks inside one group below the end
// of the file.
bool IsRunInFile(const State& s, int64_t address, int64_t bytes) {
    if (bytes <= 0 || address < kFirstBitmap + s.blockSize || (address - kFirstBitmap) % s.blockSize != 0) return false;
    const int64_t group = GroupOf(s, address);
    const int64_t index = (address - group) / s.blockSize - 1;
    const int64_t blocks = CeilDiv(bytes, s.blockSize);
    if (index < 0 || blocks > s.groupBlocks - index) return false;
    return address <= s.header.endOfFile - blocks * s.blockSize;
}

bool SetGeometry(State& s, uint32_t blockSize) {
    if (blockSize < kDataIndexMinBlockSize || blockSize > kDataIndexMaxBlockSize) return false;
    s.blockSize = blockSize;
    s.groupBlocks = s.blockSize * 8 - 64;
    s.groupSpan = (s.groupBlocks + 1) * s.blockSize;
    return true;
}

// Rounds a tree's capacity and key length up to even and works out its node size; false for
// a definition outside the limits or whose node does not fit in one group.
bool AddTree(State& s, DataIndexTreeDef def) {
    if (def.capacity < 1 || def.capacity > kDataIndexMaxTreeField || def.keyLength < 1 ||
        def.keyLength > kDataIndexMaxTreeField)
        return false;
    def.capacity = static_cast<uint16_t>((def.capacity + 1) & ~1);
    def.keyLength = static_cast<uint16_t>((def.keyLength + 1) & ~1);
    TreeGeometry g{};
    g.capacity = def.capacity;
    g.half = def.capacity / 2;
    g.keyLength = def.keyLength;
    g.nodeBytes = kNodeHeaderBytes + int64_t{def.capacity} * (def.keyLength + kItemFixedBytes);
    const int64_t blocks = CeilDiv(g.nodeBytes, s.blockSize);
    if (blocks > s.groupBlocks) return false;
    g.runBytes = blocks * s.blockSize;
    def.reserved = 0;
    s.trees.push_back(def);
    s.geometry.push_back(g);
    s.largestRun = std::max(s.largestRun, g.runBytes);
    return true;
}

int64_t TreeDefsBytes(const State& s) { return 4 + kTreeDefBytes * static_cast<int64_t>(s.trees.size()); }

// The bytes of a node that is not in memory. In a file small enough for the chunks kept to
// hold all of it, nodes are read through chunks of kReadAhead bytes, so that finding the nodes
// of a file just opened costs one read per chunk rather than one per node; in a larger file
// they would mostly be dropped unused. The chunks are dropped whenever anything is written.
MacStatus ReadNodeBytes(State& s, int64_t address, int64_t bytes, const uint8_t** out) {
    const int64_t start = address / kReadAhead * kReadAhead;
    if (s.header.endOfFile > kReadAhead * static_cast<int64_t>(kReadAheadChunks) || address + bytes > start + kReadAhead) {
        s.ioBuffer.resize(static_cast<std::size_t>(bytes));
        *out = s.ioBuffer.data();
        return MacFileRead(s.refNum, kMacFromStart, address, static_cast<int32_t>(bytes), s.ioBuffer.data(), nullptr);
    }
    auto it = s.chunks.find(start);
    if (it == s.chunks.end()) {
        if (s.chunks.size() >= kReadAheadChunks) {
            s.chunks.erase(s.chunkOrder.front());
            s.chunkOrder.pop_front();
        }
        it = s.chunks.emplace(start, std::vector<uint8_t>()).first;
        s.chunkOrder.push_back(start);
    }
    // A chunk read when the file ended inside it is read again once the file has grown.
    std::vector<uint8_t>& chunk = it->second;
    if (address + bytes > start + static_cast<int64_t>(chunk.size())) {
        chunk.resize(static_cast<std::size_t>(std::min(kReadAhead, s.header.endOfFile - start)));
        if (MacStatus status = MacFileRead(s.refNum, kMacFromStart, start, static_cast<int32_t>(chunk.size()),
                                           chunk.data(), nullptr);
            status != kMacNoError) {
            chunk.clear();
            return status;
        }
    }
    *out = chunk.data() + (address - start);
    return kMacNoError;
}

void DropReadAhead(State& s) {
    s.chunks.clear();
    s.chunkOrder.clear();
}

// Sets the end of the file.
MacStatus CutFile(State& s, int64_t end) {
    DropReadAhead(s);
    if (MacStatus status = MacFileSetEOF(s.refNum, kMacFromStart, end); status != kMacNoError) return status;
    s.physicalEnd = end;
    s.zerosAhead = true;
    return kMacNoError;
}

// Makes the file reach a grown end. While pages are kept in memory the file grows ahead of its
// end, by an eighth of its size and at most kGrowthStep, so that growing block by block does
// not cost a call each time; the bytes ahead are zeros, as growth leaves them, and the next
// flush cuts the file back to its end.
MacStatus ExtendFile(State& s, int64_t end) {
    if (s.header.flushOnAllocate != 0) return CutFile(s, end);
    if (!s.zerosAhead) {
        if (MacStatus status = CutFile(s, s.header.endOfFile); status != kMacNoError) return status;
    }
    if (end <= s.physicalEnd) return kMacNoError;
    const int64_t ahead = std::min(end / 8, kGrowthStep);
    const int64_t target = end > std::numeric_limits<int64_t>::max() - ahead ? end : end + ahead;
    if (MacStatus status = MacFileSetEOF(s.refNum, kMacFromStart, target); status != kMacNoError) return status;
    s.physicalEnd = target;
    return kMacNoError;
}

// Pages written to the file --------------------------------------------------------------

void EncodeNode(const State& s, const Node& node, uint8_t* p) {
    const TreeGeometry& g = s.geometry[node.tree];
    std::memset(p, 0, g.runBytes);
    Put16(p, static_cast<uint16_t>(node.items.size()));
    Put64(p + 2, node.leftmost);
    uint8_t* slot = p + kNodeHeaderBytes;
    for (const Item& item : node.items) {
        Put64(slot, item.child);
        Put64(slot + 8, item.data);
        CopyBytes(slot + 16, node.Key(item), item.keySize);
        slot += g.keyLength + kItemFixedBytes;
    }
}

void EncodeTreeDefs(const State& s, uint8_t* p, int64_t runBytes) {
    std::memset(p, 0, runBytes);
    Put32(p, static_cast<uint32_t>(s.trees.size()));
    for (std::size_t t = 0; t < s.trees.size(); ++t) {
        uint8_t* d = p + 4 + kTreeDefBytes * t;
        Put16(d, 0);
        Put16(d + 2, s.trees[t].capacity);
        Put16(d + 4, s.trees[t].keyLength);
        Put64(d + 6, s.trees[t].root);
    }
}

std::size_t NodeFootprint(const Node& node) {
    return sizeof(Node) + node.items.capacity() * sizeof(Item) + node.keys.capacity() + 64;
}

void Touch(State& s, Node& node) {
    if (!node.dirty) s.changedNodes.push_back(node.address);
    node.dirty = true;
    const std::size_t footprint = NodeFootprint(node);
    s.cacheBytes = s.cacheBytes - node.footprint + footprint;
    node.footprint = footprint;
}

// Writes every changed page: nodes, bitmap blocks and the tree-definition record, in address
// order, pages that follow one another in one write.
MacStatus WriteChangedPages(State& s) {
    struct Page {
        int64_t address;
        int64_t bytes;
        Node* node;
        Bitmap* bitmap;
    };
    std::vector<Page> pages;
    for (int64_t address : s.changedNodes) {
        Node* node = s.nodes.Find(address);
        if (node != nullptr && node->dirty) pages.push_back({address, s.geometry[node->tree].runBytes, node, nullptr});
    }
    for (auto& [address, bitmap] : s.bitmaps)
        if (bitmap.dirty) pages.push_back({address, s.blockSize, nullptr, &bitmap});
    if (s.treeDefsDirty)
        pages.push_back({s.header.treeDefsAddress, CeilDiv(TreeDefsBytes(s), s.blockSize) * s.blockSize, nullptr, nullptr});
    std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.address < b.address; });
    // A node released and made again at its address is listed twice.
    pages.erase(std::unique(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.address == b.address; }),
                pages.end());

    std::vector<uint8_t>& buffer = s.ioBuffer;
    std::size_t first = 0;
    while (first < pages.size()) {
        std::size_t end = first + 1;
        int64_t bytes = pages[first].bytes;
        while (end < pages.size() && pages[end].address == pages[first].address + bytes &&
               static_cast<std::size_t>(bytes + pages[end].bytes) <= kWriteChunk) {
            bytes += pages[end].bytes;
            ++end;
        }
        if (bytes > std::numeric_limits<int32_t>::max()) return kMacBadParameter;
        buffer.resize(static_cast<std::size_t>(bytes));
        uint8_t* p = buffer.data();
        for (std::size_t i = first; i < end; ++i) {
            const Page& page = pages[i];
            if (page.node != nullptr) {
                EncodeNode(s, *page.node, p);
            } else if (page.bitmap != nullptr) {
                std::memcpy(p, page.bitmap->block.data(), page.bytes);
            } else {
                EncodeTreeDefs(s, p, page.bytes);
            }
            p += page.bytes;
        }
        DropReadAhead(s);
        const MacStatus status = MacFileWrite(s.refNum, kMacFromStart, pages[first].address,
                                              static_cast<int32_t>(bytes), buffer.data(), nullptr);
        if (status != kMacNoError) return status;
        for (std::size_t i = first; i < end; ++i) {
            if (pages[i].node != nullptr) {
                pages[i].node->dirty = false;
            } else if (pages[i].bitmap != nullptr) {
                pages[i].bitmap->dirty = false;
            } else {
                s.treeDefsDirty = false;
            }
        }
        first = end;
    }
    if (buffer.capacity() > kWriteChunk) std::vector<uint8_t>().swap(buffer);
    s.changedNodes.clear();
    return kMacNoError;
}

MacStatus FlushHeader(State& s) {
    if (s.header.headerSize != kDataIndexHeaderSize) return kDataIndexDamaged;
    if (MacStatus status = WriteChangedPages(s); status != kMacNoError) return status;
    if (s.physicalEnd > s.header.endOfFile && s.zerosAhead) {
        if (MacStatus status = CutFile(s, s.header.endOfFile); status != kMacNoError) return status;
    }
    if (s.header.headerDirty == 0) return kMacNoError;
    uint8_t bytes[kDataIndexHeaderSize];
    EncodeHeader(s.header, bytes);
    if (MacStatus status = MacFileWrite(s.refNum, kMacFromStart, 0, sizeof bytes, bytes, nullptr); status != kMacNoError)
        return status;
    s.header.headerDirty = 0;
    return kMacNoError;
}

// Keeps the cache under its limit: changed nodes are written, then nodes not used since the
// last sweep are dropped until three quarters of the limit are left.
MacStatus TrimCache(State& s) {
    if (s.cacheBytes <= s.cacheLimit) return kMacNoError;
    if (MacStatus status = WriteChangedPages(s); status != kMacNoError) return status;
    std::vector<int64_t> unused;
    for (int pass = 0; pass < 2 && s.cacheBytes > s.cacheLimit / 4 * 3; ++pass) {
        unused.clear();
        std::size_t left = s.cacheBytes;
        s.nodes.ForEach([&](Node& node) {
            if (left <= s.cacheLimit / 4 * 3) return;
            if (node.referenced || node.dirty) {
                node.referenced = false;
            } else {
                unused.push_back(node.address);
                left -= node.footprint;
            }
        });
        for (int64_t address : unused) s.cacheBytes -= s.nodes.Take(address)->footprint;
    }
    return kMacNoError;
}

// The address of a node in memory whose run overlaps the given run, or -1.
int64_t NodeIn(const State& s, int64_t address, int64_t bytes) {
    if (s.nodes.Empty()) return kNone;
    for (int64_t a = address - s.largestRun + s.blockSize; a < address + bytes; a += s.blockSize) {
        const Node* node = s.nodes.Find(a);
        if (node != nullptr && a + s.geometry[node->tree].runBytes > address) return a;
    }
    return kNone;
}

// Takes nodes whose runs overlap a released run out of memory: their blocks may now hold
// anything. They are freed when the call ends, since an operation may still hold them.
void ForgetNodesIn(State& s, int64_t address, int64_t bytes) {
    for (int64_t a = NodeIn(s, address, bytes); a != kNone; a = NodeIn(s, address, bytes)) {
        s.released.push_back(s.nodes.Take(a));
        s.cacheBytes -= s.released.back()->footprint;
    }
}

// Groups, bitmaps and the allocator --------------------------------------------------------

// The bitmap of a group, read and checked when it is not in memory yet: its free count must
// be the number of its free bits, and no block past the end of the file may be free.
MacStatus LoadBitmap(State& s, int64_t group, Bitmap** out) {
    if (auto it = s.bitmaps.find(group); it != s.bitmaps.end()) {
        *out = &it->second;
        return kMacNoError;
    }
    if (group < kFirstBitmap || group > s.header.lastBitmap || (group - kFirstBitmap) % s.groupSpan != 0)
        return kDataIndexDamaged;
    Bitmap bitmap;
    bitmap.block.resize(static_cast<std::size_t>(s.blockSize));
    if (MacStatus status = MacFileRead(s.refNum, kMacFromStart, group, static_cast<int32_t>(s.blockSize),
                                       bitmap.block.data(), nullptr);
        status != kMacNoError)
        return status == kMacEndOfFile ? kDataIndexDamaged : status;
    const int64_t present = PresentBlocks(s, group);
    int64_t free = 0;
    const uint8_t* bits = bitmap.Bits();
    for (std::size_t i = 0; i < bitmap.BitBytes(); ++i) free += std::popcount(bits[i]);
    if (free != bitmap.FreeCount()) return kDataIndexDamaged;
    for (int64_t i = present; i < s.groupBlocks; ++i)
        if (bitmap.IsFree(i)) return kDataIndexDamaged;
    // The hints only speed the search up; they are kept exact from here on.
    bitmap.FixHints();
    *out = &s.bitmaps.emplace(group, std::move(bitmap)).first->second;
    return kMacNoError;
}

// Adds blocks to the free count of the header; kMacDiskFull when it cannot count them.
MacStatus AddFreeBlocks(State& s, int64_t blocks) {
    if (blocks > int64_t{UINT32_MAX} - s.header.freeBlocks) return kMacDiskFull;
    s.header.freeBlocks += static_cast<uint32_t>(blocks);
    return kMacNoError;
}

// Grows the last group by up to count blocks, not past its last possible block.
MacStatus GrowLastGroup(State& s, int64_t count) {
    if (count <= 0) return kMacNoError;
    int64_t groupEnd = 0, growth = 0, newEnd = 0;
    if (__builtin_add_overflow(s.header.lastBitmap, s.groupSpan, &groupEnd) ||
        __builtin_mul_overflow(count, s.blockSize, &growth) ||
        __builtin_add_overflow(s.header.endOfFile, growth, &newEnd))
        return kMacDiskFull;
    newEnd = std::min(newEnd, groupEnd);
    count = (newEnd - s.header.endOfFile) / s.blockSize;
    if (count <= 0) return kMacNoError;
    Bitmap* bitmap = nullptr;
    if (MacStatus status = LoadBitmap(s, s.header.lastBitmap, &bitmap); status != kMacNoError) return status;
    if (s.header.freeBlocks > UINT32_MAX - count) return kMacDiskFull;
    if (MacStatus status = ExtendFile(s, newEnd); status != kMacNoError) return status;
    const int64_t present = PresentBlocks(s, s.header.lastBitmap);
    bitmap->SetBits(present, count, true);
    bitmap->SetFreeCount(bitmap->FreeCount() + static_cast<uint32_t>(count));
    bitmap->dirty = true;
    s.header.endOfFile = newEnd;
    s.header.freeBlocks += static_cast<uint32_t>(count);
    MarkHeaderDirty(s);
    return kMacNoError;
}

// A new group after the last one (at 96 for the first), with reserveBlocks free blocks.
MacStatus AddGroup(State& s) {
    int64_t bitmapAddress = kFirstBitmap;
    if (s.header.lastBitmap != kNone && __builtin_add_overflow(s.header.lastBitmap, s.groupSpan, &bitmapAddress))
        return kMacDiskFull;
    const int64_t reserve = s.header.reserveBlocks;
    int64_t newEnd = 0;
    if (__builtin_add_overflow(bitmapAddress, (reserve + 1) * s.blockSize, &newEnd)) return kMacDiskFull;
    if (s.header.freeBlocks > UINT32_MAX - reserve) return kMacDiskFull;
    if (MacStatus status = ExtendFile(s, newEnd); status != kMacNoError) return status;
    Bitmap bitmap;
    bitmap.block.assign(static_cast<std::size_t>(s.blockSize), 0);
    bitmap.SetBits(0, reserve, true);
    bitmap.SetFreeCount(static_cast<uint32_t>(reserve));
    bitmap.dirty = true;
    s.bitmaps[bitmapAddress] = std::move(bitmap);
    if (s.header.firstBitmap == kNone) s.header.firstBitmap = bitmapAddress;
    if (s.header.searchBitmap == kNone) s.header.searchBitmap = bitmapAddress;
    s.header.lastBitmap = bitmapAddress;
    s.header.endOfFile = newEnd;
    s.header.freeBlocks += static_cast<uint32_t>(reserve);
    MarkHeaderDirty(s);
    return kMacNoError;
}

// First fit of count blocks in one group: the block index, or -1.
MacStatus FindInGroup(State& s, int64_t group, int64_t count, int64_t* index, Bitmap** bitmap) {
    *index = -1;
    if (MacStatus status = LoadBitmap(s, group, bitmap); status != kMacNoError) return status;
    if ((*bitmap)->FreeCount() >= count) *index = (*bitmap)->FindRun(count, PresentBlocks(s, group));
    return kMacNoError;
}

MacStatus AllocBlocks(State& s, int64_t* address, int64_t byteCount) {
    if (byteCount <= 0) return kMacBadParameter;
    const int64_t count = CeilDiv(byteCount, s.blockSize);
    if (count > s.groupBlocks) return kMacBadParameter;

    int64_t group = kNone, index = -1;
    Bitmap* bitmap = nullptr;
    if (s.header.freeBlocks >= count) {
        for (int64_t g = s.header.searchBitmap; g != kNone && g <= s.header.lastBitmap; g += s.groupSpan) {
            if (MacStatus status = FindInGroup(s, g, count, &index, &bitmap); status != kMacNoError) return status;
            if (bitmap->FreeCount() == 0 && g == s.header.searchBitmap) {
                s.header.searchBitmap = g + s.groupSpan;
                MarkHeaderDirty(s);
            }
            if (index >= 0) {
                group = g;
                break;
            }
        }
    }
    if (group == kNone) {
        if (MacStatus status = GrowLastGroup(s, count); status != kMacNoError) return status;
        if (MacStatus status = FindInGroup(s, s.header.lastBitmap, count, &index, &bitmap); status != kMacNoError)
            return status;
        if (index < 0) {
            if (MacStatus status = AddGroup(s); status != kMacNoError) return status;
            if (MacStatus status = GrowLastGroup(s, count - s.header.reserveBlocks); status != kMacNoError) return status;
            if (MacStatus status = FindInGroup(s, s.header.lastBitmap, count, &index, &bitmap); status != kMacNoError)
                return status;
        }
        if (index < 0) return -1;
        group = s.header.lastBitmap;
    }
    if (s.header.freeBlocks < count) return kDataIndexDamaged;

    bitmap->SetBits(index, count, false);
    bitmap->SetFreeCount(bitmap->FreeCount() - static_cast<uint32_t>(count));
    bitmap->dirty = true;
    s.header.freeBlocks -= static_cast<uint32_t>(count);
    MarkHeaderDirty(s);
    const uint32_t left = bitmap->FreeCount();
    if (left < s.header.reserveBlocks) {
        if (MacStatus status = GrowLastGroup(s, s.header.reserveBlocks - left); status != kMacNoError) {
            // Give the run back, so that a failed allocation leaves the counts as they were.
            Bitmap* again = nullptr;
            if (LoadBitmap(s, group, &again) == kMacNoError) {
                again->SetBits(index, count, true);
                again->SetFreeCount(again->FreeCount() + static_cast<uint32_t>(count));
                s.header.freeBlocks += static_cast<uint32_t>(count);
            }
            return status;
        }
    }
    *address = group + (index + 1) * s.blockSize;
    if (s.header.flushOnAllocate != 0) return FlushHeader(s);
    return kMacNoError;
}

// Gives free blocks at the end of the file back, keeping reserveBlocks free: wholly free last
// groups first, then the free blocks at the end of the last group.
MacStatus Shrink(State& s) {
    const int64_t reserve = s.header.reserveBlocks;
    if (s.header.freeBlocks <= reserve) return kMacNoError;
    bool changed = false;
    Bitmap* bitmap = nullptr;
    while (s.header.lastBitmap != s.header.firstBitmap) {
        const int64_t last = s.header.lastBitmap;
        if (MacStatus status = LoadBitmap(s, last, &bitmap); status != kMacNoError) return status;
        const int64_t present = PresentBlocks(s, last);
        if (bitmap->FreeCount() != present || int64_t{s.header.freeBlocks} - present <= reserve) break;
        s.bitmaps.erase(last);
        s.header.endOfFile = last;
        s.header.lastBitmap = last - s.groupSpan;
        s.header.freeBlocks -= static_cast<uint32_t>(present);
        if (s.header.searchBitmap > s.header.lastBitmap) s.header.searchBitmap = s.header.lastBitmap;
        changed = true;
    }
    if (MacStatus status = LoadBitmap(s, s.header.lastBitmap, &bitmap); status != kMacNoError) return status;
    const int64_t present = PresentBlocks(s, s.header.lastBitmap);
    int64_t trailing = 0;
    while (trailing < present && bitmap->IsFree(present - 1 - trailing)) ++trailing;
    const int64_t cut = std::min(trailing, int64_t{s.header.freeBlocks} - reserve);
    if (cut > 0) {
        bitmap->SetBits(present - cut, cut, false);
        bitmap->SetFreeCount(bitmap->FreeCount() - static_cast<uint32_t>(cut));
        bitmap->dirty = true;
        s.header.endOfFile -= cut * s.blockSize;
        s.header.freeBlocks -= static_cast<uint32_t>(cut);
        changed = true;
    }
    if (!changed) return kMacNoError;
    MarkHeaderDirty(s);
    return CutFile(s, s.header.endOfFile);
}

MacStatus FreeBlocks(State& s, int64_t address, int64_t byteCount) {
    if (byteCount <= 0 || !IsRunInFile(s, address, byteCount)) return kMacBadParameter;
    const int64_t count = CeilDiv(byteCount, s.blockSize);
    const int64_t group = GroupOf(s, address);
    const int64_t index = (address - group) / s.blockSize - 1;
    Bitmap* bitmap = nullptr;
    if (MacStatus status = LoadBitmap(s, group, &bitmap); status != kMacNoError) return status;
    // A block released twice would be counted free twice.
    for (int64_t i = index; i < index + count; ++i)
        if (bitmap->IsFree(i)) return kMacBadParameter;
    if (MacStatus status = AddFreeBlocks(s, count); status != kMacNoError) return status;
    bitmap->SetBits(index, count, true);
    bitmap->SetFreeCount(bitmap->FreeCount() + static_cast<uint32_t>(count));
    bitmap->dirty = true;
    MarkHeaderDirty(s);
    ForgetNodesIn(s, address, count * s.blockSize);
    if (s.header.searchBitmap > group) s.header.searchBitmap = group;
    if (MacStatus status = Shrink(s); status != kMacNoError) return status;
    if (s.header.flushOnAllocate != 0) return FlushHeader(s);
    return kMacNoError;
}

// Opening ---------------------------------------------------------------------------------

// The header's fields must describe a file of groups that its end lies in.
bool IsHeaderSound(State& s, int64_t fileSize) {
    const DataIndexHeader& h = s.header;
    if (!SetGeometry(s, h.blockSize) || h.reserveBlocks > s.groupBlocks) return false;
    if (h.firstBitmap != kFirstBitmap || h.lastBitmap < kFirstBitmap || (h.lastBitmap - kFirstBitmap) % s.groupSpan != 0)
        return false;
    if (h.lastBitmap > std::numeric_limits<int64_t>::max() - s.groupSpan) return false;
    if (h.searchBitmap < kFirstBitmap || h.searchBitmap > h.lastBitmap + s.groupSpan ||
        (h.searchBitmap - kFirstBitmap) % s.groupSpan != 0)
        return false;
    if (h.endOfFile < h.lastBitmap + s.blockSize || h.endOfFile > h.lastBitmap + s.groupSpan ||
        (h.endOfFile - h.lastBitmap) % s.blockSize != 0)
        return false;
    const int64_t groups = (h.lastBitmap - kFirstBitmap) / s.groupSpan;
    if (h.freeBlocks > groups * s.groupBlocks + PresentBlocks(s, h.lastBitmap)) return false;
    return fileSize >= h.endOfFile;
}

MacStatus LoadTreeDefs(State& s) {
    const int64_t count = s.header.treeCount;
    if (count == 0) return kMacNoError;
    const int64_t bytes = 4 + kTreeDefBytes * count;
    if (!IsRunInFile(s, s.header.treeDefsAddress, bytes)) return kDataIndexDamaged;
    std::vector<uint8_t> record(static_cast<std::size_t>(bytes));
    if (MacStatus status = MacFileRead(s.refNum, kMacFromStart, s.header.treeDefsAddress, static_cast<int32_t>(bytes),
                                       record.data(), nullptr);
        status != kMacNoError)
        return status == kMacEndOfFile ? kDataIndexDamaged : status;
    if (Get32(record.data()) != count) return kDataIndexDamaged;
    for (int64_t t = 0; t < count; ++t) {
        const uint8_t* d = record.data() + 4 + kTreeDefBytes * t;
        DataIndexTreeDef def;
        def.capacity = Get16(d + 2);
        def.keyLength = Get16(d + 4);
        def.root = Get64(d + 6);
        if ((def.capacity & 1) != 0 || (def.keyLength & 1) != 0 || !AddTree(s, def)) return kDataIndexDamaged;
        if (def.root != kNone && !IsRunInFile(s, def.root, s.geometry.back().nodeBytes)) return kDataIndexDamaged;
    }
    return kMacNoError;
}

MacStatus OpenState(State& s, const char16_t* path, uint8_t permission) {
    if (MacStatus status = MacFileOpen(path, permission, &s.refNum); status != kMacNoError) return status;
    uint8_t bytes[kDataIndexHeaderSize];
    if (MacStatus status = MacFileRead(s.refNum, kMacFromStart, 0, sizeof bytes, bytes, nullptr); status != kMacNoError)
        return status == kMacEndOfFile ? kDataIndexDamaged : status;
    s.header = DecodeHeader(bytes);
    if (s.header.headerSize != kDataIndexHeaderSize || s.header.formatVersion != kDataIndexFormatVersion ||
        s.header.treeCount > kDataIndexMaxTrees)
        return kDataIndexDamaged;
    int64_t fileSize = 0;
    if (MacStatus status = MacFileSetPos(s.refNum, kMacFromEnd, 0); status != kMacNoError) return status;
    if (MacStatus status = MacFileGetPos(s.refNum, &fileSize); status != kMacNoError) return status;
    if (!IsHeaderSound(s, fileSize)) return kDataIndexDamaged;
    s.physicalEnd = fileSize;
    s.zerosAhead = fileSize == s.header.endOfFile;
    s.header.headerDirty = 0;
    s.header.flushOnAllocate = 1;
    std::fill(std::begin(s.header.reserved), std::end(s.header.reserved), 0u);
    return LoadTreeDefs(s);
}

// The trees are in s already.
MacStatus InitialiseState(State& s, const char16_t* path) {
    if (MacStatus status = MacFileOpen(path, kMacPermissionWrite, &s.refNum); status != kMacNoError) return status;
    if (MacStatus status = CutFile(s, 0); status != kMacNoError) return status;
    DataIndexHeader& h = s.header;
    h.formatVersion = kDataIndexFormatVersion;
    h.headerSize = kDataIndexHeaderSize;
    h.endOfFile = CeilDiv(kFirstBitmap, s.blockSize) * s.blockSize;
    h.flushOnAllocate = 1;
    if (MacStatus status = AddGroup(s); status != kMacNoError) return status;
    h.treeCount = static_cast<uint32_t>(s.trees.size());
    int64_t address = kNone;
    if (MacStatus status = AllocBlocks(s, &address, TreeDefsBytes(s)); status != kMacNoError) return status;
    h.treeDefsAddress = address;
    s.treeDefsDirty = true;
    MarkHeaderDirty(s);
    return FlushHeader(s);
}

// The B-tree ------------------------------------------------------------------------------

// One call of DataIndexAccess on one tree: the search item, the path it walks and the key
// scratch the comparison reads.
class TreeOperation {
public:
    TreeOperation(State& s, int32_t tree, DataIndexCompareFunction compare, const void* key, int32_t keyLength,
                  int64_t data, bool byData)
        : s_(s),
          tree_(tree),
          g_(s.geometry[tree]),
          compare_(compare),
          search_(s.searchKey),
          scratch_(s.itemKey),
          data_(data),
          byData_(byData) {
        // Both keys are followed by at least two zero bytes.
        const std::size_t bytes = Padded(static_cast<uint32_t>(g_.keyLength) + 2);
        search_.assign(bytes, 0);
        CopyBytes(search_.data(), key,
                  std::min<std::size_t>(static_cast<uint32_t>(keyLength), static_cast<uint32_t>(g_.keyLength)));
        searchSize_ = TrimmedSize(search_.data(), static_cast<uint32_t>(g_.keyLength));
        scratch_.assign(bytes, 0);
    }

    MacStatus Find(int64_t* data, int16_t* outcome);
    MacStatus Insert(int16_t* outcome);
    MacStatus Neighbour(bool next, int64_t* data, void** key, int16_t* outcome);
    MacStatus Delete(int64_t* data, int16_t* outcome);

private:
    struct Search {
        bool found;
        int32_t r;  // found: the item's position from 1; else the number of items below the search item
    };
    struct Carried {
        std::vector<uint8_t>& key;
        int64_t data;
        int64_t child;
    };

    int64_t& Root() { return s_.trees[tree_].root; }
    MacStatus Load(int64_t address, bool isRoot, std::size_t depth, Node** out);
    MacStatus LoadChild(Node* parent, int32_t r, std::size_t depth, Node** out);
    Search SearchNode(const Node& node);
    int Compare(const Node& node, const Item& item);
    MacStatus NewNode(Node** out);
    MacStatus Release(Node* node);
    void Append(Node& to, const Node& from, const Item& item, int64_t child);
    MacStatus Underflow(Node* parent, int32_t r, Node* page, std::size_t depth, bool* merged);

    State& s_;
    int32_t tree_;
    TreeGeometry g_;
    DataIndexCompareFunction compare_;
    std::vector<uint8_t>& search_;
    uint32_t searchSize_ = 0;
    std::vector<uint8_t>& scratch_;
    uint32_t scratchWords_ = 0;
    int64_t data_;
    bool byData_;
};

// Asks for the cache lines of a node, its items and its keys at once, so that the binary
// search does not wait for them one after another.
void Prefetch(const Node& node) {
    const auto* items = reinterpret_cast<const char*>(node.items.data());
    for (std::size_t i = 0; i < node.items.size() * sizeof(Item); i += 64) __builtin_prefetch(items + i);
    const auto* keys = reinterpret_cast<const char*>(node.keys.data());
    for (std::size_t i = 0; i < node.keys.size(); i += 64) __builtin_prefetch(keys + i);
}

void PrefetchObject(const Node* node) {
    const auto* bytes = reinterpret_cast<const char*>(node);
    for (std::size_t i = 0; i < sizeof(Node); i += 64) __builtin_prefetch(bytes + i);
}

// A node from the cache, or read from the file and checked: its run must lie inside one
// group below the end of the file, its count between half the capacity (1 in the root) and
// the capacity, and its children all present or all absent.
MacStatus TreeOperation::Load(int64_t address, bool isRoot, std::size_t depth, Node** out) {
    if (depth >= kMaxDepth) return kDataIndexDamaged;
    if (Node* cached = s_.nodes.Find(address); cached != nullptr) {
        if (cached->tree != tree_) return kDataIndexDamaged;
        cached->referenced = true;
        Prefetch(*cached);
        *out = cached;
        return kMacNoError;
    }
    if (!IsRunInFile(s_, address, g_.runBytes)) return kDataIndexDamaged;
    const uint8_t* raw = nullptr;
    if (MacStatus status = ReadNodeBytes(s_, address, g_.nodeBytes, &raw); status != kMacNoError)
        return status == kMacEndOfFile ? kDataIndexDamaged : status;
    const int32_t count = Get16(raw);
    if (count < (isRoot ? 1 : g_.half) || count > g_.capacity) return kDataIndexDamaged;
    NodePtr node = MakeNode(s_.arena);
    node->address = address;
    node->tree = tree_;
    node->leftmost = Get64(raw + 2);
    node->items.reserve(static_cast<std::size_t>(g_.capacity) + 1);
    const std::size_t slotBytes = static_cast<std::size_t>(g_.keyLength) + kItemFixedBytes;
    std::size_t keyBytes = 0;
    for (int32_t i = 0; i < count; ++i)
        keyBytes += Padded(TrimmedSize(raw + kNodeHeaderBytes + slotBytes * i + 16, static_cast<uint32_t>(g_.keyLength)));
    node->keys.reserve(keyBytes);
    const uint8_t* slot = raw + kNodeHeaderBytes;
    for (int32_t i = 0; i < count; ++i, slot += slotBytes) {
        const uint32_t size = TrimmedSize(slot + 16, static_cast<uint32_t>(g_.keyLength));
        const int64_t child = Get64(slot);
        if ((child == kNone) != node->IsLeaf()) return kDataIndexDamaged;
        const uint32_t offset = StoreKey(*node, slot + 16, size);
        node->items.push_back(MakeItem(child, Get64(slot + 8), offset, size));
    }
    node->footprint = NodeFootprint(*node);
    s_.cacheBytes += node->footprint;
    *out = s_.nodes.Insert(std::move(node));
    return kMacNoError;
}

// Child r of a node. The parent remembers where its children are in memory; what it
// remembers holds until any node leaves the cache.
MacStatus TreeOperation::LoadChild(Node* parent, int32_t r, std::size_t depth, Node** out) {
    ChildLink& link = r == 0 ? parent->leftmostLink : parent->items[r - 1].link;
    if (link.node != nullptr && link.generation == s_.nodes.Generation() && depth < kMaxDepth) {
        PrefetchObject(link.node);
        link.node->referenced = true;
        Prefetch(*link.node);
        *out = link.node;
        return kMacNoError;
    }
    if (MacStatus status = Load(parent->Child(r), false, depth, out); status != kMacNoError) return status;
    link = {*out, s_.nodes.Generation()};
    return kMacNoError;
}

// The item's key goes into a buffer of the whole key length for the caller's comparison: its
// padded words are copied, and the words the previous key left behind cleared.
int TreeOperation::Compare(const Node& node, const Item& item) {
    const uint32_t words = Padded(item.keySize) / 8;
    const uint8_t* key = node.Key(item);
    uint8_t* scratch = scratch_.data();
    for (uint32_t i = 0; i < words; ++i) std::memcpy(scratch + 8 * i, key + 8 * i, 8);
    for (uint32_t i = words; i < scratchWords_; ++i) std::memset(scratch + 8 * i, 0, 8);
    scratchWords_ = words;
    int c = compare_(search_.data(), scratch, g_.keyLength);
    if (c == 0 && byData_) c = data_ < item.data ? -1 : (data_ > item.data ? 1 : 0);
    return c;
}

// Binary search: L = 1, R = m; at or below item k moves R to k - 1, at or above it moves L
// to k + 1; found when L - R > 1. Otherwise R items are below the search item.
TreeOperation::Search TreeOperation::SearchNode(const Node& node) {
    int32_t left = 1, right = node.Count();
    while (left <= right) {
        const int32_t k = (left + right) / 2;
        const int c = Compare(node, node.items[k - 1]);
        if (c <= 0) right = k - 1;
        if (c >= 0) left = k + 1;
    }
    if (left - right > 1) return {true, right + 1};
    return {false, right};
}

MacStatus TreeOperation::NewNode(Node** out) {
    int64_t address = kNone;
    if (MacStatus status = AllocBlocks(s_, &address, g_.nodeBytes); status != kMacNoError) return status;
    // Blocks given out while a node holds them: the bitmap is damaged.
    if (NodeIn(s_, address, g_.runBytes) != kNone) return kDataIndexDamaged;
    NodePtr node = MakeNode(s_.arena);
    node->address = address;
    node->tree = tree_;
    node->items.reserve(static_cast<std::size_t>(g_.capacity) + 1);
    node->footprint = NodeFootprint(*node);
    s_.cacheBytes += node->footprint;
    *out = s_.nodes.Insert(std::move(node));
    Touch(s_, **out);
    return kMacNoError;
}

MacStatus TreeOperation::Release(Node* node) { return FreeBlocks(s_, node->address, g_.nodeBytes); }

void TreeOperation::Append(Node& to, const Node& from, const Item& item, int64_t child) {
    const uint32_t offset = StoreKey(to, from.Key(item), item.keySize);
    to.items.push_back(MakeItem(child, item.data, offset, item.keySize));
    if (child == item.child) to.items.back().link = item.link;
}

MacStatus TreeOperation::Find(int64_t* data, int16_t* outcome) {
    Node* node = nullptr;
    if (Root() != kNone) {
        if (MacStatus status = Load(Root(), true, 0, &node); status != kMacNoError) return status;
    }
    for (std::size_t depth = 1; node != nullptr; ++depth) {
        const Search found = SearchNode(*node);
        if (found.found) {
            *data = node->items[found.r - 1].data;
            *outcome = kDataIndexFound;
            return kMacNoError;
        }
        if (node->Child(found.r) == kNone) break;
        if (MacStatus status = LoadChild(node, found.r, depth, &node); status != kMacNoError) return status;
    }
    *outcome = kDataIndexNotFound;
    return kMacNoError;
}

MacStatus TreeOperation::Insert(int16_t* outcome) {
    std::vector<Step>& path = s_.path;
    path.clear();
    Node* node = nullptr;
    if (Root() != kNone) {
        if (MacStatus status = Load(Root(), true, 0, &node); status != kMacNoError) return status;
    }
    while (node != nullptr) {
        const Search found = SearchNode(*node);
        if (found.found) {
            *outcome = kDataIndexFound;
            return kMacNoError;
        }
        path.push_back({node, found.r});
        if (node->Child(found.r) == kNone) break;
        if (MacStatus status = LoadChild(node, found.r, path.size(), &node); status != kMacNoError) return status;
    }

    Carried carried{s_.carriedKey, data_, kNone};
    carried.key.assign(search_.begin(), search_.begin() + searchSize_);
    const int32_t n = g_.half;
    while (!path.empty()) {
        node = path.back().node;
        const int32_t r = path.back().r;
        path.pop_back();
        const auto carriedSize = static_cast<uint32_t>(carried.key.size());
        if (node->Count() < g_.capacity) {
            const uint32_t offset = StoreKey(*node, carried.key.data(), carriedSize);
            node->items.insert(node->items.begin() + r, MakeItem(carried.child, carried.data, offset, carriedSize));
            Touch(s_, *node);
            *outcome = kDataIndexInserted;
            return kMacNoError;
        }
        // A full page splits: of the 2n + 1 items, n stay, the middle one goes up with the new
        // page as its right child, and the new page takes the last n.
        Node* right = nullptr;
        if (MacStatus status = NewNode(&right); status != kMacNoError) return status;
        const uint32_t carriedOffset = StoreKey(*node, carried.key.data(), carriedSize);
        std::vector<Item>& all = s_.splitItems;
        all.assign(node->items.begin(), node->items.end());
        all.insert(all.begin() + r, MakeItem(carried.child, carried.data, carriedOffset, carriedSize));
        const Item& middle = all[n];
        right->leftmost = middle.child;
        right->leftmostLink = middle.link;
        for (int32_t i = n + 1; i <= 2 * n; ++i) Append(*right, *node, all[i], all[i].child);
        carried.key.assign(node->Key(middle), node->Key(middle) + middle.keySize);
        carried.data = middle.data;
        carried.child = right->address;
        node->items.assign(all.begin(), all.begin() + n);
        Touch(s_, *node);
        Touch(s_, *right);
    }
    // The root split, or the tree was empty: a new root with one item.
    Node* root = nullptr;
    if (MacStatus status = NewNode(&root); status != kMacNoError) return status;
    root->leftmost = Root();
    const auto carriedSize = static_cast<uint32_t>(carried.key.size());
    const uint32_t offset = StoreKey(*root, carried.key.data(), carriedSize);
    root->items.push_back(MakeItem(carried.child, carried.data, offset, carriedSize));
    Touch(s_, *root);
    Root() = root->address;
    s_.treeDefsDirty = true;
    *outcome = kDataIndexInserted;
    return kMacNoError;
}

MacStatus TreeOperation::Neighbour(bool next, int64_t* data, void** key, int16_t* outcome) {
    const Node* resultNode = nullptr;
    int32_t resultIndex = -1;
    Node* node = nullptr;
    if (Root() != kNone) {
        if (MacStatus status = Load(Root(), true, 0, &node); status != kMacNoError) return status;
    }
    for (std::size_t depth = 1; node != nullptr; ++depth) {
        const Search found = SearchNode(*node);
        if (!found.found) {
            // The nearest items on either side of the gap are candidates until a closer one
            // turns up further down.
            if (next && found.r < node->Count()) resultNode = node, resultIndex = found.r;
            if (!next && found.r > 0) resultNode = node, resultIndex = found.r - 1;
            if (node->Child(found.r) == kNone) break;
            if (MacStatus status = LoadChild(node, found.r, depth, &node); status != kMacNoError) return status;
            continue;
        }
        const int32_t f = found.r - 1;
        const int32_t subtree = next ? f + 1 : f;
        if (node->Child(subtree) == kNone) {
            if (next && f + 1 < node->Count()) resultNode = node, resultIndex = f + 1;
            if (!next && f > 0) resultNode = node, resultIndex = f - 1;
            break;
        }
        // The leftmost item of the right subtree, or the rightmost of the left one.
        for (int32_t r = subtree;; ++depth) {
            if (MacStatus status = LoadChild(node, r, depth, &node); status != kMacNoError) return status;
            r = next ? 0 : node->Count();
            if (node->Child(r) == kNone) break;
        }
        resultNode = node;
        resultIndex = next ? 0 : node->Count() - 1;
        break;
    }
    if (resultNode == nullptr) {
        *outcome = kDataIndexNotFound;
        return kMacNoError;
    }
    const Item& item = resultNode->items[resultIndex];
    auto* block = static_cast<uint8_t*>(NewMacPtrClear(int64_t{g_.keyLength} + 2));
    if (block == nullptr) return kMacOutOfMemory;
    CopyBytes(block, resultNode->Key(item), item.keySize);
    *key = block;
    *data = item.data;
    *outcome = kDataIndexFound;
    return kMacNoError;
}

// Page is child r of parent and has fewer than n items. It borrows from its right neighbour
// (the left one when it is the rightmost child): with mb items there, k = (mb - n + 1) / 2;
// for k > 0 the separator comes down, k - 1 items move over and the k-th goes up; for k = 0
// the pages merge around the separator and the parent loses an item (merged is set).
MacStatus TreeOperation::Underflow(Node* parent, int32_t r, Node* page, std::size_t depth, bool* merged) {
    *merged = false;
    if (parent->Count() == 0) return kDataIndexDamaged;
    const int32_t n = g_.half;
    if (r < parent->Count()) {
        Node* b = nullptr;
        if (MacStatus status = LoadChild(parent, r + 1, depth, &b); status != kMacNoError) return status;
        const int32_t mb = b->Count();
        const int32_t k = std::max(0, (mb - n + 1) / 2);
        Item& separator = parent->items[r];
        Append(*page, *parent, separator, b->leftmost);
        page->items.back().link = b->leftmostLink;
        if (k > 0) {
            for (int32_t i = 0; i < k - 1; ++i) Append(*page, *b, b->items[i], b->items[i].child);
            const Item& up = b->items[k - 1];
            separator.keyOffset = StoreKey(*parent, b->Key(up), up.keySize);
            separator.keySize = up.keySize;
            separator.data = up.data;
            b->leftmost = up.child;
            b->leftmostLink = up.link;
            b->items.erase(b->items.begin(), b->items.begin() + k);
            Touch(s_, *b);
        } else {
            for (const Item& item : b->items) Append(*page, *b, item, item.child);
            parent->items.erase(parent->items.begin() + r);
            *merged = true;
        }
        Touch(s_, *page);
        Touch(s_, *parent);
        return *merged ? Release(b) : kMacNoError;
    }
    Node* b = nullptr;
    if (MacStatus status = LoadChild(parent, r - 1, depth, &b); status != kMacNoError) return status;
    const int32_t mb = b->Count();
    const int32_t k = std::max(0, (mb - n + 1) / 2);
    Item& separator = parent->items[r - 1];
    if (k > 0) {
        // The page's new first items: b's last k - 1, then the separator. Each goes in as its
        // key is stored, since storing a key may compact the page's arena.
        int32_t at = 0;
        for (int32_t i = mb - k + 1; i < mb; ++i, ++at) {
            const Item& item = b->items[i];
            const uint32_t offset = StoreKey(*page, b->Key(item), item.keySize);
            page->items.insert(page->items.begin() + at, MakeItem(item.child, item.data, offset, item.keySize));
            page->items[at].link = item.link;
        }
        const uint32_t offset = StoreKey(*page, parent->Key(separator), separator.keySize);
        page->items.insert(page->items.begin() + at, MakeItem(page->leftmost, separator.data, offset, separator.keySize));
        page->items[at].link = page->leftmostLink;
        const Item& up = b->items[mb - k];
        separator.keyOffset = StoreKey(*parent, b->Key(up), up.keySize);
        separator.keySize = up.keySize;
        separator.data = up.data;
        page->leftmost = up.child;
        page->leftmostLink = up.link;
        b->items.resize(mb - k);
        Touch(s_, *b);
        Touch(s_, *page);
        Touch(s_, *parent);
        return kMacNoError;
    }
    Append(*b, *parent, separator, page->leftmost);
    b->items.back().link = page->leftmostLink;
    for (const Item& item : page->items) Append(*b, *page, item, item.child);
    parent->items.erase(parent->items.begin() + (r - 1));
    Touch(s_, *b);
    Touch(s_, *parent);
    *merged = true;
    return Release(page);
}

MacStatus TreeOperation::Delete(int64_t* data, int16_t* outcome) {
    std::vector<Step>& path = s_.path;
    path.clear();
    Node* node = nullptr;
    if (Root() != kNone) {
        if (MacStatus status = Load(Root(), true, 0, &node); status != kMacNoError) return status;
    }
    Search found{false, 0};
    while (node != nullptr) {
        found = SearchNode(*node);
        if (found.found || node->Child(found.r) == kNone) break;
        path.push_back({node, found.r});
        if (MacStatus status = LoadChild(node, found.r, path.size(), &node); status != kMacNoError) return status;
    }
    if (!found.found) {
        *outcome = kDataIndexNotFound;
        return kMacNoError;
    }
    Node* root = path.empty() ? node : path.front().node;
    const int32_t f = found.r - 1;
    *data = node->items[f].data;
    Node* page = node;
    if (node->IsLeaf()) {
        node->items.erase(node->items.begin() + f);
        Touch(s_, *node);
    } else {
        // Replaced by the rightmost item of its left subtree, which leaves its leaf.
        path.push_back({node, f});
        if (MacStatus status = LoadChild(node, f, path.size(), &page); status != kMacNoError) return status;
        while (!page->IsLeaf()) {
            path.push_back({page, page->Count()});
            if (MacStatus status = LoadChild(page, page->Count(), path.size(), &page); status != kMacNoError)
                return status;
        }
        const Item& last = page->items.back();
        Item& target = node->items[f];
        target.keyOffset = StoreKey(*node, page->Key(last), last.keySize);
        target.keySize = last.keySize;
        target.data = last.data;
        page->items.pop_back();
        Touch(s_, *node);
        Touch(s_, *page);
    }
    while (page->Count() < g_.half && !path.empty()) {
        const Step step = path.back();
        path.pop_back();
        bool merged = false;
        if (MacStatus status = Underflow(step.node, step.r, page, path.size() + 1, &merged); status != kMacNoError)
            return status;
        if (!merged) break;
        page = step.node;
    }
    if (root->Count() == 0) {
        Root() = root->leftmost;
        s_.treeDefsDirty = true;
        if (MacStatus status = Release(root); status != kMacNoError) return status;
    }
    *outcome = kDataIndexDeleted;
    return kMacNoError;
}

// Runs a call: a failure to get memory becomes kMacOutOfMemory.
template <typename Function>
MacStatus Guarded(Function&& function) {
    try {
        return function();
    } catch (const std::bad_alloc&) {
        return kMacOutOfMemory;
    }
}

// Runs a call on an open file; the nodes the call took out of memory are freed at its end.
template <typename Function>
MacStatus Guarded(State& s, Function&& function) {
    const MacStatus status = Guarded(function);
    s.released.clear();
    return status;
}

}  // namespace

DataIndexFile::DataIndexFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
DataIndexFile::~DataIndexFile() = default;

const DataIndexHeader& DataIndexFile::Header() const { return state_->header; }
MacFileRefNum DataIndexFile::RefNum() const { return state_->refNum; }
int32_t DataIndexFile::BlocksPerGroup() const { return static_cast<int32_t>(state_->groupBlocks); }
int32_t DataIndexFile::TreeCount() const { return static_cast<int32_t>(state_->trees.size()); }
const DataIndexTreeDef* DataIndexFile::Tree(int32_t index) const {
    if (index < 0 || index >= TreeCount()) return nullptr;
    return &state_->trees[index];
}
void DataIndexFile::SetAppArea(const uint8_t (&area)[16]) {
    std::memcpy(state_->header.appArea, area, sizeof area);
    ::MarkHeaderDirty(*state_);
}
void DataIndexFile::SetFlushOnAllocate(bool flush) { state_->header.flushOnAllocate = flush ? 1 : 0; }
void DataIndexFile::MarkHeaderDirty() { ::MarkHeaderDirty(*state_); }
void DataIndexFile::SetCacheLimit(std::size_t bytes) { state_->cacheLimit = bytes; }

MacStatus DataIndexCreate(const char16_t* path, uint32_t, uint32_t, DataIndexFile** file, int32_t blockSize,
                          int32_t reserveBlocks, const DataIndexTreeDef* trees, int32_t treeCount, bool deleteFirst) {
    if (file == nullptr || path == nullptr) return kMacBadParameter;
    *file = nullptr;
    return Guarded([&]() -> MacStatus {
        auto state = std::make_unique<State>();
        if (blockSize < 0 || !SetGeometry(*state, static_cast<uint32_t>(blockSize)) || reserveBlocks < 0 ||
            reserveBlocks > state->groupBlocks || trees == nullptr || treeCount < 0 || treeCount > kDataIndexMaxTrees)
            return kMacBadParameter;
        for (int32_t t = 0; t < treeCount; ++t) {
            DataIndexTreeDef def = trees[t];
            def.root = -1;
            if (!AddTree(*state, def)) return kMacBadParameter;
        }
        state->header.blockSize = static_cast<uint32_t>(blockSize);
        state->header.reserveBlocks = static_cast<uint32_t>(reserveBlocks);
        if (deleteFirst) {
            const MacStatus status = MacFileDelete(path);
            if (status != kMacNoError && status != kMacFileNotFound) return status;
        }
        if (MacStatus status = MacFileCreate(path); status != kMacNoError) return status;
        const MacStatus status = InitialiseState(*state, path);
        if (status != kMacNoError) {
            if (state->refNum != 0) (void)MacFileClose(state->refNum);
            (void)MacFileDelete(path);
            return status;
        }
        *file = new DataIndexFile(std::move(state));
        return kMacNoError;
    });
}

MacStatus DataIndexOpen(const char16_t* path, uint8_t permission, DataIndexFile** file) {
    if (file == nullptr || path == nullptr) return kMacBadParameter;
    *file = nullptr;
    return Guarded([&]() -> MacStatus {
        auto state = std::make_unique<State>();
        const MacStatus status = OpenState(*state, path, permission);
        if (status != kMacNoError) {
            if (state->refNum != 0) (void)MacFileClose(state->refNum);
            return status;
        }
        *file = new DataIndexFile(std::move(state));
        return kMacNoError;
    });
}

MacStatus DataIndexClose(DataIndexFile* file) {
    if (file == nullptr) return kMacBadParameter;
    const MacStatus flushed = Guarded(file->Internal(), [&] { return FlushHeader(file->Internal()); });
    const MacStatus closed = MacFileClose(file->RefNum());
    delete file;
    return closed != kMacNoError ? closed : flushed;
}

MacStatus DataIndexFlushHeader(DataIndexFile* file) {
    if (file == nullptr) return kMacBadParameter;
    return Guarded(file->Internal(), [&] { return FlushHeader(file->Internal()); });
}

MacStatus DataIndexAllocBlocks(DataIndexFile* file, int64_t* address, int64_t byteCount) {
    if (file == nullptr || address == nullptr) return kMacBadParameter;
    return Guarded(file->Internal(), [&] {
        int64_t found = kNone;
        const MacStatus status = AllocBlocks(file->Internal(), &found, byteCount);
        if (status == kMacNoError) *address = found;
        return status;
    });
}

MacStatus DataIndexFreeBlocks(DataIndexFile* file, int64_t address, int64_t byteCount) {
    if (file == nullptr) return kMacBadParameter;
    return Guarded(file->Internal(), [&] { return FreeBlocks(file->Internal(), address, byteCount); });
}

MacStatus DataIndexAccess(int16_t* code, DataIndexFile* file, int32_t tree, int64_t* data, void** key,
                          int32_t keyLength, DataIndexCompareFunction compare) {
    if (code == nullptr) return kMacBadParameter;
    const int16_t operation = *code;
    *code = kDataIndexFailed;
    if (operation < kDataIndexInsertKey || operation > kDataIndexDeletePair || file == nullptr || data == nullptr ||
        key == nullptr || *key == nullptr || keyLength < 0 || compare == nullptr || tree < 0 ||
        tree >= file->TreeCount())
        return kMacBadParameter;
    State& s = file->Internal();
    const MacStatus status = Guarded(s, [&]() -> MacStatus {
        int64_t given = *data;
        if (operation == kDataIndexNextKey) given = std::numeric_limits<int64_t>::max();
        if (operation == kDataIndexPreviousKey) given = std::numeric_limits<int64_t>::min();
        const bool byData = operation == kDataIndexInsertPair || operation == kDataIndexNextKey ||
                            operation == kDataIndexPreviousKey || operation == kDataIndexNextItem ||
                            operation == kDataIndexPreviousItem || operation == kDataIndexDeletePair;
        TreeOperation op(s, tree, compare, *key, keyLength, given, byData);
        // The caller's data and key change only when the whole call succeeds.
        int16_t outcome = kDataIndexFailed;
        int64_t found = *data;
        void* foundKey = nullptr;
        MacStatus result = kMacNoError;
        switch (operation) {
            case kDataIndexInsertKey:
            case kDataIndexInsertPair:
                result = op.Insert(&outcome);
                break;
            case kDataIndexFind:
                result = op.Find(&found, &outcome);
                break;
            case kDataIndexNextKey:
            case kDataIndexNextItem:
                result = op.Neighbour(true, &found, &foundKey, &outcome);
                break;
            case kDataIndexPreviousKey:
            case kDataIndexPreviousItem:
                result = op.Neighbour(false, &found, &foundKey, &outcome);
                break;
            default:
                result = op.Delete(&found, &outcome);
                break;
        }
        if (result == kMacNoError && s.header.flushOnAllocate != 0) result = WriteChangedPages(s);
        if (result == kMacNoError) result = TrimCache(s);
        if (result != kMacNoError) {
            DisposeMacPtr(foundKey);
            return result;
        }
        *code = outcome;
        *data = found;
        if (foundKey != nullptr) *key = foundKey;
        return kMacNoError;
    });
    return status;
}
