// The nodes of a data/index file's trees kept in memory: the arena they live in, their table
// by address, reading them from the file and writing the changed pages back, with the calls
// that write pages (a flush, and an allocation or release while flushOnAllocate is set).
// Private to the data/index file; the node's byte table is in data_index_cache.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <vector>

#include "datalink/engine/sources/data_index/data_index_format.h"

namespace data_index {

// Offsets in a node's bytes (the table in data_index_cache.cpp), and in an item's slot, which
// starts at 10 + i (keyLength + 16).
namespace node_bytes {
inline constexpr int kCountAt = 0;
inline constexpr int kLeftmostAt = 2;
inline constexpr int kChildAt = 0;
inline constexpr int kDataAt = 8;
inline constexpr int kKeyAt = 16;
}  // namespace node_bytes

// The memory that nodes in memory may take unless the user sets another limit.
inline constexpr std::size_t kNodeCacheLimit = std::size_t{128} << 20;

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
    ~NodeArena() override;

private:
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kLargestBlock = 4096;
    static constexpr std::size_t kLargestRegion = std::size_t{32} << 20;

    struct FreeBlock {
        FreeBlock* next;
    };

    static bool IsLarge(std::size_t bytes, std::size_t alignment) {
        return bytes > kLargestBlock || alignment > kGrain;
    }
    static bool IsHuge(std::size_t bytes, std::size_t alignment);
    static std::size_t HugeSize(std::size_t bytes);
    static std::size_t ClassOf(std::size_t bytes) { return (std::max<std::size_t>(bytes, 1) + kGrain - 1) / kGrain; }
    // Bytes a multiple of a huge page.
    static void* HugeBlock(std::size_t bytes);
    static std::size_t RegionBytes(std::size_t index);

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    void NewRegion();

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

inline Item MakeItem(int64_t child, int64_t data, uint32_t keyOffset, uint32_t keySize) {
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

// The key's length without its trailing zero bytes, looked at four words, then a word at a
// time (keys mostly fill a small part of their length).
inline uint32_t TrimmedSize(const uint8_t* key, uint32_t size) {
    uint64_t word = 0;
    while (size >= 32) {
        uint64_t words[4];
        std::memcpy(words, key + size - 32, 32);
        if ((words[0] | words[1] | words[2] | words[3]) != 0) break;
        size -= 32;
    }
    while (size >= 8 && (std::memcpy(&word, key + size - 8, 8), word == 0)) size -= 8;
    while (size > 0 && key[size - 1] == 0) --size;
    return size;
}

inline uint32_t Padded(uint32_t size) { return (size + 7) & ~7u; }

// Copies the key bytes into the node's arena and gives their offset. Keys sit in the arena
// padded with zeros to a multiple of 8 bytes, so that they can be copied a word at a time;
// the arena is compacted when most of it is dead keys.
uint32_t StoreKey(Node& node, const uint8_t* bytes, uint32_t size);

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

// A Store with the nodes of its trees in memory.
struct Cache : Store {
    // Before the nodes, which it outlives.
    NodeArena arena;
    NodeTable nodes{&arena};
    // Addresses of the nodes changed since they were last written (some may have been
    // released since).
    std::vector<int64_t> changedNodes;
    std::size_t cacheBytes = 0;
    std::size_t cacheLimit = kNodeCacheLimit;
    // Nodes taken out of memory during the current call, freed when it ends (an operation may
    // still hold them).
    std::vector<NodePtr> released;
};

inline std::size_t NodeFootprint(const Node& node) {
    return sizeof(Node) + node.items.capacity() * sizeof(Item) + node.keys.capacity() + 64;
}

// Marks a node changed and counts its memory again.
inline void Touch(Cache& c, Node& node) {
    if (!node.dirty) c.changedNodes.push_back(node.address);
    node.dirty = true;
    const std::size_t footprint = NodeFootprint(node);
    c.cacheBytes = c.cacheBytes - node.footprint + footprint;
    node.footprint = footprint;
}

// A node of a tree that is not in memory, read from the file and checked: its run must lie
// inside one group below the end of the file, its count between half the capacity (1 in the
// root) and the capacity, and its children all present or all absent. It joins the table.
[[nodiscard]] MacStatus ReadNode(Cache& c, int32_t tree, int64_t address, bool isRoot, Node** out);
// The address of a node in memory whose run overlaps the given run, or -1.
int64_t NodeIn(const Cache& c, int64_t address, int64_t bytes);
// The checks of ReadNode on the node's bytes read already (at least the node's size); the node
// joins the table.
[[nodiscard]] MacStatus DecodeNode(Cache& c, int32_t tree, int64_t address, bool isRoot, const uint8_t* raw,
                                   Node** out);
// Reads the upper levels of every tree into memory, from the root down, level by level while
// the nodes of the next level fit in what is left of the budget (in bytes of the file), the
// nodes of a level that lie close together with one read. Reading ahead never fails: a node
// that cannot be read or fails its checks is left to the operation that reaches it, which
// reads and checks it as any other, and no damage found here is recorded.
void ReadUpperLevels(Cache& c, int64_t budget);
// A new empty node of a tree, in newly allocated blocks, marked changed.
[[nodiscard]] MacStatus NewNode(Cache& c, int32_t tree, Node** out);

// Writes every changed page: nodes, bitmap blocks and the tree-definition record, in address
// order, pages that follow one another in one write.
[[nodiscard]] MacStatus WriteChangedPages(Cache& c);
// Writes the changed pages, cuts the file back to its end, then writes the header when it is
// dirty.
[[nodiscard]] MacStatus FlushHeader(Cache& c);
// Keeps the cache under its limit: changed nodes are written, then nodes not used since the
// last sweep are dropped until three quarters of the limit are left.
[[nodiscard]] MacStatus TrimCache(Cache& c);

// A run of blocks (ClaimBlocks), then the flush while flushOnAllocate is set.
[[nodiscard]] MacStatus AllocBlocks(Cache& c, int64_t* address, int64_t byteCount);
// Releases a run (ReleaseBlocks), takes the nodes whose runs overlap it out of memory (their
// blocks may now hold anything), shrinks the file, then flushes while flushOnAllocate is set.
[[nodiscard]] MacStatus FreeBlocks(Cache& c, int64_t address, int64_t byteCount);

}  // namespace data_index
