// The nodes kept in memory: their arena, their bytes in the file, and the writing of changed
// pages.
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
#include "datalink/engine/sources/data_index/data_index_cache.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "framework/base/platform.h"

namespace data_index {

namespace {

using namespace node_bytes;

// Changed pages that lie one after the other are written together, up to this size.
constexpr std::size_t kWriteChunk = std::size_t{4} << 20;

// Holds tree nodes in memory between the file's block runs and the code that works on them. A node
// is decoded from its run, or made new on claimed blocks, then kept in the cache's table under its
// file address, with its memory drawn from an arena. Changed nodes, bitmaps and tree definitions
// are gathered, sorted by address and written in joined runs, and the header follows them.
// Claiming and releasing blocks goes through here too, so that the table does not keep a node
// whose blocks were given back.
NodePtr MakeNode(NodeArena& arena) {
    void* memory = arena.allocate(sizeof(Node), alignof(Node));
    return NodePtr(new (memory) Node(&arena));
}

}  // namespace

// A region's size is not stored but worked out again from its index, so the regions must stay in
// the order they were made. Huge and large blocks are not listed here; their owners must have
// given them back before.
NodeArena::~NodeArena() {
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        UnpoisonMemory(regions_[i], RegionBytes(i));
        FreeLargePages(regions_[i]);
    }
}

// Allocation and release both choose their route by this test, so a block must be released with
// the same size and alignment it was asked for.
bool NodeArena::IsHuge(std::size_t bytes, std::size_t alignment) {
    return bytes >= kLargePageBytes && alignment <= kLargePageBytes;
}

// Rounds up to whole huge pages: one byte more than a page takes two pages, while an exact
// multiple stays as it is.
std::size_t NodeArena::HugeSize(std::size_t bytes) {
    return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

void* NodeArena::HugeBlock(std::size_t bytes) {
    // A memory resource must throw when it has no memory, because the containers that use it do
    // not check for null.
    void* block = AllocateLargePages(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

// Regions start at one huge page and double up to kLargestRegion, so that a small file takes
// little.
std::size_t NodeArena::RegionBytes(std::size_t index) {
    // Index 0 gives one huge page, 1 gives two, 3 gives eight, and from 4 on sixteen, unless
    // kLargestRegion is less. Capping the shift also keeps a high index from overflowing it.
    return std::min(kLargePageBytes << std::min<std::size_t>(index, 4), kLargestRegion);
}

void* NodeArena::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (IsHuge(bytes, alignment)) return HugeBlock(HugeSize(bytes));
    if (IsLarge(bytes, alignment)) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    // The class is a number of grains, so every block on one free list has the same length and
    // fits any request of that class.
    const std::size_t size = ClassOf(bytes);
    const std::size_t want = size * kGrain;
    if (FreeBlock* block = free_[size]; block != nullptr) {
        // The link to the next free block lies inside the poisoned block, so the block must be
        // opened before the link is read.
        UnpoisonMemory(block, want);
        free_[size] = block->next;
        return block;
    }
    // What remains of the old region is too short for this request and is not carved again; it
    // goes back with its region in the destructor.
    if (left_ < want) NewRegion();
    void* block = next_;
    next_ += want;
    left_ -= want;
    UnpoisonMemory(block, want);
    return block;
}

void NodeArena::do_deallocate(void* block, std::size_t bytes, std::size_t alignment) {
    if (IsHuge(bytes, alignment)) return FreeLargePages(block);
    if (IsLarge(bytes, alignment)) return std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    const std::size_t size = ClassOf(bytes);
    // The link is written into the freed block itself, so the free lists need no memory of their
    // own, and the block freed last is given out first.
    free_[size] = new (block) FreeBlock{free_[size]};
    // A freed block stays out of bounds for the address sanitizer until it is given again.
    PoisonMemory(block, size * kGrain);
}

void NodeArena::NewRegion() {
    const std::size_t bytes = RegionBytes(regions_.size());
    // Room for the pointer is made before the region is allocated, so that push_back cannot throw
    // and lose the region.
    regions_.reserve(regions_.size() + 1);
    void* region = HugeBlock(bytes);
    PoisonMemory(region, bytes);
    regions_.push_back(region);
    next_ = static_cast<uint8_t*>(region);
    left_ = bytes;
}

// Appends a key to the node's key bytes and returns its offset. Bytes that no item refers to any
// longer stay until a compaction, which moves the keys and rewrites every item's offset; pointers
// and offsets taken before this call may therefore be stale after it.
uint32_t StoreKey(Node& node, const uint8_t* bytes, uint32_t size) {
    std::vector<uint8_t> copy;
    // The key may come from this same node, and growing or compacting would then free the bytes
    // before they are copied.
    if (size > 0 && bytes >= node.keys.data() && bytes < node.keys.data() + node.keys.size()) {
        copy.assign(bytes, bytes + size);
        bytes = copy.data();
    }
    const uint32_t padded = Padded(size);
    if (node.keys.size() + padded > node.compactAt) {
        // Takes the node's own allocator, because swapping two pmr vectors with different
        // allocators is undefined.
        std::pmr::vector<uint8_t> keys(node.keys.get_allocator());
        keys.reserve(node.keys.size());
        for (Item& item : node.items) {
            const uint32_t offset = static_cast<uint32_t>(keys.size());
            keys.insert(keys.end(), node.Key(item), node.Key(item) + Padded(item.keySize));
            item.keyOffset = offset;
        }
        node.keys.swap(keys);
        // The next compaction waits until the bytes have about doubled, which keeps the copying
        // cheap on average. With 300 bytes kept and 24 to add the limit is 624; with 100 kept it
        // is the floor of 512.
        node.compactAt = std::max<std::size_t>(2 * node.keys.size() + padded, 512);
    }
    const auto offset = static_cast<uint32_t>(node.keys.size());
    // The padded length is filled with zeros first, so the bytes between the key's end and the
    // padding's end are defined.
    node.keys.resize(offset + padded, 0);
    CopyBytes(node.keys.data() + offset, bytes, size);
    return offset;
}

// Reading and writing nodes --------------------------------------------------------------

MacStatus ReadNode(Cache& c, int32_t tree, int64_t address, bool isRoot, Node** out) {
    const TreeGeometry& g = c.geometry[tree];
    // The address comes from the file, so it is checked before anything is read through it.
    if (!IsRunInFile(c, address, g.runBytes)) return Damaged(c, DataIndexCheck::kNodePlace, address);
    const uint8_t* raw = nullptr;
    // Meeting the end of the file counts as a damaged node address, like a failed range check;
    // other errors keep their own status.
    if (MacStatus status = ReadPage(c, address, g.nodeBytes, &raw); status != kMacNoError)
        return status == kMacEndOfFile ? Damaged(c, DataIndexCheck::kNodePlace, address) : status;
    return DecodeNode(c, tree, address, isRoot, raw, out);
}

MacStatus DecodeNode(Cache& c, int32_t tree, int64_t address, bool isRoot, const uint8_t* raw, Node** out) {
    const TreeGeometry& g = c.geometry[tree];
    const int32_t count = ReadLe16(raw + kCountAt);
    // Besides finding damage, this bounds the loops below: with at most capacity items, no slot is
    // read beyond the node's bytes.
    if (count < (isRoot ? 1 : g.half) || count > g.capacity) return Damaged(c, DataIndexCheck::kNodeCount, address);
    NodePtr node = MakeNode(c.arena);
    node->address = address;
    node->tree = tree;
    node->leftmost = static_cast<int64_t>(ReadLe64(raw + kLeftmostAt));
    // One slot beyond the capacity lets the node hold an item too many for a moment without moving
    // its items.
    node->items.reserve(static_cast<std::size_t>(g.capacity) + 1);
    const std::size_t slotBytes = static_cast<std::size_t>(g.keyLength) + kItemFixedBytes;
    // The keys' sizes are found once (for nodes of up to kKnownSizes items).
    constexpr int32_t kKnownSizes = 64;
    uint32_t sizes[kKnownSizes];
    std::size_t keyBytes = 0;
    // A first pass adds up the padded key sizes, so that the key bytes can be reserved at once.
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t size =
            TrimmedSize(raw + kNodeHeaderBytes + slotBytes * i + kKeyAt, static_cast<uint32_t>(g.keyLength));
        if (i < kKnownSizes) sizes[i] = size;
        keyBytes += Padded(size);
    }
    node->keys.reserve(keyBytes);
    const uint8_t* slot = raw + kNodeHeaderBytes;
    for (int32_t i = 0; i < count; ++i, slot += slotBytes) {
        const uint32_t size = i < kKnownSizes ? sizes[i] : TrimmedSize(slot + kKeyAt, static_cast<uint32_t>(g.keyLength));
        const auto child = static_cast<int64_t>(ReadLe64(slot + kChildAt));
        // Children are all present or all absent, as leftmost tells. An inner node with a child of
        // -1, or a leaf with a real child, is damage; the unfinished node is then freed without
        // having been counted or inserted.
        if ((child == kNone) != node->IsLeaf()) return Damaged(c, DataIndexCheck::kNodeChildren, address);
        const uint32_t offset = StoreKey(*node, slot + kKeyAt, size);
        node->items.push_back(MakeItem(child, static_cast<int64_t>(ReadLe64(slot + kDataAt)), offset, size));
    }
    // The footprint is kept in the node because eviction subtracts this stored figure from
    // cacheBytes; whoever changes one must change the other by the same amount.
    node->footprint = NodeFootprint(*node);
    c.cacheBytes += node->footprint;
    *out = c.nodes.Insert(std::move(node));
    return kMacNoError;
}

namespace {

// The reverse of DecodeNode. The buffer must have room for the whole run, which is cleared first:
// keys are copied without their trailing zeros, and the clearing supplies those as well as the
// unused slots.
void EncodeNode(const Cache& c, const Node& node, uint8_t* p) {
    const TreeGeometry& g = c.geometry[node.tree];
    std::memset(p, 0, g.runBytes);
    WriteLe16(p + kCountAt, static_cast<uint16_t>(node.items.size()));
    WriteLe64(p + kLeftmostAt, static_cast<uint64_t>(node.leftmost));
    uint8_t* slot = p + kNodeHeaderBytes;
    for (const Item& item : node.items) {
        WriteLe64(slot + kChildAt, static_cast<uint64_t>(item.child));
        WriteLe64(slot + kDataAt, static_cast<uint64_t>(item.data));
        CopyBytes(slot + kKeyAt, node.Key(item), item.keySize);
        slot += g.keyLength + kItemFixedBytes;
    }
}

}  // namespace

// Returns the start of a cached node that overlaps the range, or kNone. The search begins at the
// earliest address from which the largest run could still reach in: with blocks of 512, a largest
// run of 2048 and address 8192 that is 6656, since a run from 6144 ends exactly at 8192.
int64_t NodeIn(const Cache& c, int64_t address, int64_t bytes) {
    if (c.nodes.Empty()) return kNone;
    for (int64_t a = address - c.largestRun + c.blockSize; a < address + bytes; a += c.blockSize) {
        const Node* node = c.nodes.Find(a);
        // A node that starts before the range counts only if its own run, which may be shorter
        // than the largest, passes the range's start.
        if (node != nullptr && a + c.geometry[node->tree].runBytes > address) return a;
    }
    return kNone;
}

namespace {

// Takes nodes whose runs overlap a released run out of memory.
void ForgetNodesIn(Cache& c, int64_t address, int64_t bytes) {
    for (int64_t a = NodeIn(c, address, bytes); a != kNone; a = NodeIn(c, address, bytes)) {
        // The node moves to the released list instead of being destroyed, so a pointer a caller
        // still holds stays good for as long as the list keeps it.
        c.released.push_back(c.nodes.Take(a));
        c.cacheBytes -= c.released.back()->footprint;
    }
}

}  // namespace

MacStatus NewNode(Cache& c, int32_t tree, Node** out) {
    const TreeGeometry& g = c.geometry[tree];
    int64_t address = kNone;
    if (MacStatus status = AllocBlocks(c, &address, g.nodeBytes); status != kMacNoError) return status;
    // Blocks given out while a node holds them: the group's bitmap is damaged.
    if (NodeIn(c, address, g.runBytes) != kNone)
        return Damaged(c, DataIndexCheck::kBitmapFreesNode, GroupOf(c, address));
    // The node starts with no items, and DecodeNode refuses a count of 0, so the caller must fill
    // it before it has to be read back from the file.
    NodePtr node = MakeNode(c.arena);
    node->address = address;
    node->tree = tree;
    node->items.reserve(static_cast<std::size_t>(g.capacity) + 1);
    node->footprint = NodeFootprint(*node);
    c.cacheBytes += node->footprint;
    *out = c.nodes.Insert(std::move(node));
    Touch(c, **out);
    return kMacNoError;
}

// Pages written to the file --------------------------------------------------------------

MacStatus WriteChangedPages(Cache& c) {
    struct Page {
        int64_t address;
        int64_t bytes;
        Node* node;
        Bitmap* bitmap;
    };
    std::vector<Page> pages;
    for (int64_t address : c.changedNodes) {
        // The list holds addresses, not pointers, because a node may have been released since it
        // was listed; such an address finds nothing, or the node that now lives there.
        Node* node = c.nodes.Find(address);
        if (node != nullptr && node->dirty) pages.push_back({address, c.geometry[node->tree].runBytes, node, nullptr});
    }
    for (auto& [address, bitmap] : c.bitmaps)
        if (bitmap.dirty) pages.push_back({address, c.blockSize, nullptr, &bitmap});
    if (c.treeDefsDirty)
        pages.push_back({c.header.treeDefsAddress, CeilDiv(TreeDefsBytes(c), c.blockSize) * c.blockSize, nullptr, nullptr});
    // Sorting brings neighbouring pages together for the joined writes, and puts equal addresses
    // side by side, as std::unique requires.
    std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.address < b.address; });
    // A node released and made again at its address is listed twice.
    pages.erase(std::unique(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.address == b.address; }),
                pages.end());

    std::vector<uint8_t>& buffer = c.ioBuffer;
    std::size_t first = 0;
    while (first < pages.size()) {
        std::size_t end = first + 1;
        int64_t bytes = pages[first].bytes;
        // A page of 1024 bytes at 4096 and one at 5120 are joined; a gap ends the run. The size
        // limit is tested only when a page is added, so a single page larger than the limit is
        // still written, alone.
        while (end < pages.size() && pages[end].address == pages[first].address + bytes &&
               static_cast<std::size_t>(bytes + pages[end].bytes) <= kWriteChunk) {
            bytes += pages[end].bytes;
            ++end;
        }
        // WritePages takes a 32-bit length. Joined runs stay far below that, so only a single huge
        // page can fail here.
        if (bytes > std::numeric_limits<int32_t>::max()) return kMacBadParameter;
        buffer.resize(static_cast<std::size_t>(bytes));
        uint8_t* p = buffer.data();
        for (std::size_t i = first; i < end; ++i) {
            const Page& page = pages[i];
            if (page.node != nullptr) {
                EncodeNode(c, *page.node, p);
            } else if (page.bitmap != nullptr) {
                std::memcpy(p, page.bitmap->block.data(), page.bytes);
            } else {
                EncodeTreeDefs(c, p, page.bytes);
            }
            p += page.bytes;
        }
        if (MacStatus status = WritePages(c, pages[first].address, static_cast<int32_t>(bytes), buffer.data());
            status != kMacNoError)
            return status;
        // Marks are cleared only once the write has succeeded. After a failure the unwritten pages
        // stay dirty and changedNodes stays filled, so a later call tries them again.
        for (std::size_t i = first; i < end; ++i) {
            if (pages[i].node != nullptr) {
                pages[i].node->dirty = false;
            } else if (pages[i].bitmap != nullptr) {
                pages[i].bitmap->dirty = false;
            } else {
                c.treeDefsDirty = false;
            }
        }
        first = end;
    }
    // An oversized page would otherwise leave the buffer large for good; the swap gives the memory
    // back, which clear would not.
    if (buffer.capacity() > kWriteChunk) std::vector<uint8_t>().swap(buffer);
    c.changedNodes.clear();
    return kMacNoError;
}

MacStatus FlushHeader(Cache& c) {
    // The size is checked before anything is written, so this failure leaves the file as it was.
    if (MacStatus status = CheckHeaderSize(c); status != kMacNoError) return status;
    if (MacStatus status = WriteChangedPages(c); status != kMacNoError) return status;
    // The file may have been extended with zeros beyond its logical end; that surplus is cut off
    // before the header is written.
    if (c.physicalEnd > c.header.endOfFile && c.zerosAhead) {
        if (MacStatus status = CutFile(c, c.header.endOfFile); status != kMacNoError) return status;
    }
    // The header goes last, so that it is not written when the pages it depends on failed.
    return WriteHeader(c);
}

MacStatus TrimCache(Cache& c) {
    // Going over the limit trims to three quarters of it, so that the next few nodes do not
    // trigger another trim: a limit of 64 MB trims to 48 MB. Nodes are destroyed here, not moved
    // to the released list, so no pointer to a node may be relied on afterwards.
    if (c.cacheBytes <= c.cacheLimit) return kMacNoError;
    // Only clean nodes can be dropped without losing changes, so everything changed is written
    // first.
    if (MacStatus status = WriteChangedPages(c); status != kMacNoError) return status;
    std::vector<int64_t> unused;
    // The first pass spares nodes used since the last trim but clears their mark; the second may
    // take them if the first did not free enough.
    for (int pass = 0; pass < 2 && c.cacheBytes > c.cacheLimit / 4 * 3; ++pass) {
        unused.clear();
        std::size_t left = c.cacheBytes;
        c.nodes.ForEach([&](Node& node) {
            if (left <= c.cacheLimit / 4 * 3) return;
            if (node.referenced || node.dirty) {
                node.referenced = false;
            } else {
                // Only noted here and taken after the walk, because removing nodes would change
                // the table while ForEach goes through it.
                unused.push_back(node.address);
                left -= node.footprint;
            }
        });
        for (int64_t address : unused) c.cacheBytes -= c.nodes.Take(address)->footprint;
    }
    return kMacNoError;
}

// Allocation and release -------------------------------------------------------------------

MacStatus AllocBlocks(Cache& c, int64_t* address, int64_t byteCount) {
    if (MacStatus status = ClaimBlocks(c, address, byteCount); status != kMacNoError) return status;
    // With this header setting, every claim brings the file up to date before the caller uses the
    // new blocks.
    if (c.header.flushOnAllocate != 0) return FlushHeader(c);
    return kMacNoError;
}

MacStatus FreeBlocks(Cache& c, int64_t address, int64_t byteCount) {
    if (MacStatus status = ReleaseBlocks(c, address, byteCount); status != kMacNoError) return status;
    // Nodes are forgotten before the file shrinks or is flushed, or a dirty one could be written
    // into blocks already given back. The length is rounded up to whole blocks: 1300 bytes in
    // blocks of 512 cover 1536.
    ForgetNodesIn(c, address, CeilDiv(byteCount, c.blockSize) * c.blockSize);
    if (MacStatus status = Shrink(c); status != kMacNoError) return status;
    if (c.header.flushOnAllocate != 0) return FlushHeader(c);
    return kMacNoError;
}

}  // namespace data_index
