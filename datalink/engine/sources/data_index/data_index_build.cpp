// A tree built at once from items in order: the shape of every level worked out from the count,
// the blocks of every node claimed level by level, then the items pulled one at a time and
// each node written as soon as it is complete, so that memory holds one node per level.
#include <algorithm>
#include <cstring>
#include <vector>

#include "datalink/engine/sources/data_index/data_index_tree.h"

namespace data_index {

namespace {

using namespace node_bytes;

// Complete nodes of one level that follow one another are written together, up to this size.
constexpr std::size_t kLevelWriteBytes = std::size_t{256} << 10;

// One level of the tree: the fewest nodes its items fit in, k nodes holding all items but the
// k - 1 that go up between them, shared out evenly (the first `extra` nodes one more): with
// k > 1 every node holds at least (k - 1) * capacity / k items, which is half the capacity or
// more. The top level is the root, one node.
struct LevelShape {
    int64_t items;
    int64_t nodes;
    int64_t base;
    int64_t extra;

    int64_t Size(int64_t node) const { return base + (node < extra ? 1 : 0); }
    // Items of the nodes before this one.
    int64_t ItemsBefore(int64_t node) const { return node * base + std::min(node, extra); }
};

std::vector<LevelShape> ShapeOf(int64_t count, int64_t capacity) {
    std::vector<LevelShape> levels;
    int64_t total = count;
    while (total > capacity) {
        const int64_t nodes = CeilDiv(total + 1, capacity + 1);
        const int64_t kept = total - (nodes - 1);
        levels.push_back({total, nodes, kept / nodes, kept % nodes});
        total = nodes - 1;
    }
    levels.push_back({total, 1, total, 0});
    return levels;
}

// The position among all items of the first item of a node: the item at index i of a level
// above the leaves is the one that went up after node i of the level below.
int64_t FirstItemOf(const std::vector<LevelShape>& levels, std::size_t level, int64_t node) {
    int64_t index = levels[level].ItemsBefore(node) + node;
    for (std::size_t l = level; l > 0; --l) index = levels[l - 1].ItemsBefore(index + 1) + index;
    return index;
}

// Addresses of a level's nodes, as runs of nodes one after another in the file (a level's
// blocks are claimed in a row, so a million items need a few hundred runs, not a hundred
// thousand addresses).
class LevelAddresses {
public:
    void Add(int64_t address, int64_t runBytes) {
        if (!runs_.empty() && runs_.back().first + runs_.back().count * runBytes == address) ++runs_.back().count;
        else runs_.push_back({address, 1, count_});
        ++count_;
    }
    int64_t Count() const { return count_; }
    // Nodes are asked for in ascending order, mostly the one after the last.
    int64_t At(int64_t node, int64_t runBytes) {
        while (runs_[at_].firstNode + runs_[at_].count <= node) ++at_;
        while (runs_[at_].firstNode > node) --at_;
        return runs_[at_].first + (node - runs_[at_].firstNode) * runBytes;
    }
    template <typename Function>
    void ForEachBackwards(int64_t runBytes, Function&& function) const {
        for (auto run = runs_.rbegin(); run != runs_.rend(); ++run)
            for (int64_t i = run->count - 1; i >= 0; --i) function(run->first + i * runBytes);
    }

private:
    struct Run {
        int64_t first;
        int64_t count;
        int64_t firstNode;
    };
    std::vector<Run> runs_;
    std::size_t at_ = 0;
    int64_t count_ = 0;
};

class TreeBuilder {
public:
    TreeBuilder(Cache& c, TreeBuffers& buffers, int32_t tree, DataIndexCompareFunction compare, bool checkOrder)
        : c_(c), buffers_(buffers), tree_(tree), g_(c.geometry[tree]), compare_(compare), checkOrder_(checkOrder) {}

    // Claims, pulls and writes; on failure every claimed block goes back.
    MacStatus Run(DataIndexItemSource& items, int64_t count, int64_t* failedItem);

private:
    struct Level {
        LevelShape shape;
        LevelAddresses addresses;
        int64_t node = 0;    // the node being filled
        int64_t filled = 0;  // its items so far
        int64_t leftmost = kNone;
        std::vector<uint8_t> image;    // its bytes: the run of the node
        std::vector<uint8_t> pending;  // complete nodes one after another, not written yet
        int64_t pendingAt = kNone;
    };

    MacStatus Claim(int64_t* failedItem);
    MacStatus Pull(DataIndexItemSource& items, int64_t count);
    MacStatus Push(std::size_t level, const uint8_t* key, uint32_t keySize, int64_t data, int64_t child);
    MacStatus Complete(std::size_t level);
    MacStatus WritePending(Level& level);
    void Release();
    int64_t Address(std::size_t level, int64_t node) { return levels_[level].addresses.At(node, g_.runBytes); }

    Cache& c_;
    TreeBuffers& buffers_;
    int32_t tree_;
    TreeGeometry g_;
    DataIndexCompareFunction compare_;
    bool checkOrder_;
    std::vector<LevelShape> shapes_;
    std::vector<Level> levels_;
};

MacStatus TreeBuilder::Claim(int64_t* failedItem) {
    for (std::size_t l = 0; l < levels_.size(); ++l) {
        Level& level = levels_[l];
        for (int64_t j = 0; j < level.shape.nodes; ++j) {
            int64_t address = kNone;
            MacStatus status = AllocBlocks(c_, &address, g_.nodeBytes);
            // Blocks given out while a node holds them: the group's bitmap is damaged.
            if (status == kMacNoError && NodeIn(c_, address, g_.runBytes) != kNone) {
                // The damage is what the build reports; the blocks go back only to leave the
                // bitmap as it was.
                (void)FreeBlocks(c_, address, g_.nodeBytes);
                status = Damaged(c_, DataIndexCheck::kBitmapFreesNode, GroupOf(c_, address));
            }
            if (status != kMacNoError) {
                *failedItem = FirstItemOf(shapes_, l, j);
                return status;
            }
            level.addresses.Add(address, g_.runBytes);
        }
    }
    return kMacNoError;
}

// Puts an item into the node being filled at a level; once that node is full the next item
// goes up, as the separator before the level's next node.
MacStatus TreeBuilder::Push(std::size_t l, const uint8_t* key, uint32_t keySize, int64_t data, int64_t child) {
    Level& level = levels_[l];
    if (level.filled == level.shape.Size(level.node)) {
        if (level.node + 1 >= level.shape.nodes) return kMacBadParameter;
        ++level.node;
        level.filled = 0;
        level.leftmost = child;
        return Push(l + 1, key, keySize, data, Address(l, level.node));
    }
    if (level.filled == 0) std::memset(level.image.data(), 0, level.image.size());
    uint8_t* slot = level.image.data() + kNodeHeaderBytes + (g_.keyLength + kItemFixedBytes) * level.filled;
    WriteLe64(slot + kChildAt, static_cast<uint64_t>(child));
    WriteLe64(slot + kDataAt, static_cast<uint64_t>(data));
    CopyBytes(slot + kKeyAt, key, keySize);
    ++level.filled;
    return level.filled == level.shape.Size(level.node) ? Complete(l) : kMacNoError;
}

MacStatus TreeBuilder::Complete(std::size_t l) {
    Level& level = levels_[l];
    WriteLe16(level.image.data() + kCountAt, static_cast<uint16_t>(level.filled));
    WriteLe64(level.image.data() + kLeftmostAt, static_cast<uint64_t>(level.leftmost));
    const int64_t address = Address(l, level.node);
    if (level.pendingAt != kNone &&
        (level.pendingAt + static_cast<int64_t>(level.pending.size()) != address ||
         level.pending.size() + level.image.size() > kLevelWriteBytes)) {
        if (MacStatus status = WritePending(level); status != kMacNoError) return status;
    }
    if (level.pendingAt == kNone) level.pendingAt = address;
    level.pending.insert(level.pending.end(), level.image.begin(), level.image.end());
    return kMacNoError;
}

MacStatus TreeBuilder::WritePending(Level& level) {
    if (level.pendingAt == kNone) return kMacNoError;
    const MacStatus status =
        WritePages(c_, level.pendingAt, static_cast<int32_t>(level.pending.size()), level.pending.data());
    level.pending.clear();
    level.pendingAt = kNone;
    return status;
}

// The items, each zero-filled to the key length with two zero bytes after it for the
// comparison, checked against the one before (when asked) and sent into the leaves.
MacStatus TreeBuilder::Pull(DataIndexItemSource& items, int64_t count) {
    const std::size_t bytes = Padded(static_cast<uint32_t>(g_.keyLength) + 2);
    std::vector<uint8_t>& previous = buffers_.itemKey;
    std::vector<uint8_t>& current = buffers_.searchKey;
    previous.assign(bytes, 0);
    current.assign(bytes, 0);
    // The bytes of each buffer that may not be zeros.
    uint32_t currentUsed = 0;
    uint32_t previousUsed = 0;
    int64_t previousData = 0;
    for (int64_t i = 0; i < count; ++i) {
        DataIndexBuildItem item;
        if (MacStatus status = items.Next(&item); status != kMacNoError) return status;
        if ((item.key == nullptr && item.keyLength > 0) || item.keyLength < 0) return kMacBadParameter;
        const auto* key = static_cast<const uint8_t*>(item.key);
        const uint32_t size =
            key == nullptr ? 0 : TrimmedSize(key, static_cast<uint32_t>(std::min(item.keyLength, g_.keyLength)));
        if (checkOrder_) {
            std::memset(current.data(), 0, currentUsed);
            CopyBytes(current.data(), key, size);
            currentUsed = size;
            if (i > 0) {
                const int c = compare_(current.data(), previous.data(), g_.keyLength);
                if (c < 0 || (c == 0 && item.data <= previousData)) return kMacBadParameter;
            }
            current.swap(previous);
            std::swap(currentUsed, previousUsed);
            previousData = item.data;
        }
        if (MacStatus status = Push(0, key, size, item.data, kNone); status != kMacNoError) return status;
    }
    for (Level& level : levels_)
        if (MacStatus status = WritePending(level); status != kMacNoError) return status;
    return kMacNoError;
}

void TreeBuilder::Release() {
    auto release = [&](int64_t address) {
        // After the failure that ended the build, which is the one reported: a run that cannot
        // be given back only takes room in the file.
        (void)FreeBlocks(c_, address, g_.nodeBytes);
    };
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level)
        level->addresses.ForEachBackwards(g_.runBytes, release);
}

MacStatus TreeBuilder::Run(DataIndexItemSource& items, int64_t count, int64_t* failedItem) {
    *failedItem = -1;
    if (count == 0) return kMacNoError;
    shapes_ = ShapeOf(count, g_.capacity);
    levels_.resize(shapes_.size());
    for (std::size_t l = 0; l < levels_.size(); ++l) {
        levels_[l].shape = shapes_[l];
        levels_[l].image.assign(static_cast<std::size_t>(g_.runBytes), 0);
    }
    MacStatus status = Claim(failedItem);
    if (status == kMacNoError) {
        for (std::size_t l = 1; l < levels_.size(); ++l) levels_[l].leftmost = Address(l - 1, 0);
        status = Pull(items, count);
    }
    if (status != kMacNoError) {
        Release();
        return status;
    }
    c_.trees[static_cast<std::size_t>(tree_)].root = Address(levels_.size() - 1, 0);
    c_.treeDefsDirty = true;
    return kMacNoError;
}

}  // namespace

bool ItemsInOrder(const Cache& c, TreeBuffers& buffers, int32_t tree, const DataIndexBuildItem* items, int64_t count,
                  DataIndexCompareFunction compare) {
    const TreeGeometry& g = c.geometry[static_cast<std::size_t>(tree)];
    const std::size_t bytes = Padded(static_cast<uint32_t>(g.keyLength) + 2);
    std::vector<uint8_t>& previous = buffers.itemKey;
    std::vector<uint8_t>& current = buffers.searchKey;
    for (int64_t i = 0; i < count; ++i) {
        if (items[i].key == nullptr && items[i].keyLength > 0) return false;
        if (items[i].keyLength < 0) return false;
        current.assign(bytes, 0);
        CopyBytes(current.data(), items[i].key, std::min<std::size_t>(static_cast<uint32_t>(items[i].keyLength),
                                                                       static_cast<uint32_t>(g.keyLength)));
        if (i > 0) {
            const int c = compare(current.data(), previous.data(), g.keyLength);
            if (c < 0 || (c == 0 && items[i].data <= items[i - 1].data)) return false;
        }
        current.swap(previous);
    }
    return true;
}

MacStatus BuildTree(Cache& c, TreeBuffers& buffers, int32_t tree, DataIndexItemSource& items, int64_t count,
                    DataIndexCompareFunction compare, bool checkOrder, int64_t* failedItem) {
    return TreeBuilder(c, buffers, tree, compare, checkOrder).Run(items, count, failedItem);
}

}  // namespace data_index
