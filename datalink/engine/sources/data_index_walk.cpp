// Walking a tree in key order: each node is read once and its items handed over in turn,
// where stepping from item to item with DataIndexAccess (code 3) searches the tree from the
// root for every item and gives each key in a block of its own.
#include "datalink/engine/sources/data_index_walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace data_index {

namespace {

// Deeper than any sound tree of the format (as the tree operations judge it).
constexpr std::size_t kDeepest = 64;

// A node on the way down: its address, and the next step in it (step 2r descends into child
// r, step 2r + 1 hands over item r).
struct Frame {
    int64_t address;
    int32_t step;
};

// The node at an address, from memory or read and checked. Nodes are found again by address at
// every step, so that a node the cache let go in between is read again.
MacStatus Load(Cache& c, int32_t tree, int64_t address, bool isRoot, Node** out) {
    if (Node* cached = c.nodes.Find(address); cached != nullptr) {
        if (cached->tree != tree) return Damaged(c, DataIndexCheck::kNodeTree, address);
        cached->referenced = true;
        *out = cached;
        return kMacNoError;
    }
    return ReadNode(c, tree, address, isRoot, out);
}

}  // namespace

MacStatus WalkTree(Cache& c, int32_t tree, const DataIndexVisit& visit) {
    const int64_t root = c.trees[static_cast<std::size_t>(tree)].root;
    if (root == kNone) return kMacNoError;
    const auto keyLength = static_cast<std::size_t>(c.geometry[static_cast<std::size_t>(tree)].keyLength);
    // The key handed over: the item's bytes, zero-filled to the key length, and two zero bytes
    // more, as a found key of DataIndexAccess comes.
    std::vector<uint8_t> key(keyLength + 2, 0);
    std::size_t used = 0;
    std::vector<Frame> path{Frame{root, 0}};
    while (!path.empty()) {
        Frame& frame = path.back();
        Node* node = nullptr;
        if (MacStatus status = Load(c, tree, frame.address, path.size() == 1, &node); status != kMacNoError)
            return status;
        const int32_t steps = 2 * node->Count() + 1;
        if (frame.step >= steps) {
            path.pop_back();
            // A finished leaf is a good moment to keep the cache under its limit: nothing is
            // held but addresses.
            if (node->IsLeaf()) {
                if (MacStatus status = TrimCache(c); status != kMacNoError) return status;
            }
            continue;
        }
        const int32_t step = frame.step++;
        if (step % 2 == 0) {
            if (node->IsLeaf()) continue;
            if (path.size() >= kDeepest) return Damaged(c, DataIndexCheck::kTreeDepth, node->Child(step / 2));
            path.push_back(Frame{node->Child(step / 2), 0});
            continue;
        }
        const Item& item = node->items[static_cast<std::size_t>(step / 2)];
        const std::size_t size = std::min<std::size_t>(item.keySize, keyLength);
        std::memcpy(key.data(), node->Key(item), size);
        if (size < used) std::memset(key.data() + size, 0, used - size);
        used = size;
        if (!visit(key.data(), item.data)) return kMacNoError;
    }
    return kMacNoError;
}

}  // namespace data_index
