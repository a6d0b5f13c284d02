// Reading the upper levels of the trees ahead when a file is opened, so that the first
// look-ups wait on a read for their lowest levels only. A tree built at once has its upper
// levels together near the end of the file, each level in ascending addresses, and a level
// comes in one read or a few; in a tree built by insertion its nodes lie anywhere, and the
// nodes of a level that lie close together still share a read.
#include <algorithm>
#include <memory>
#include <vector>

#include "datalink/engine/sources/data_index/data_index_cache.h"

namespace data_index {

namespace {

// Nodes of a level no further apart than this are read together, the bytes between them too,
// in reads of at most kLargestRead bytes.
constexpr int64_t kLargestGap = int64_t{16} << 10;
constexpr int64_t kLargestRead = int64_t{4} << 20;
// No sound tree has as many levels (see the walk's own bound).
constexpr int kMostLevels = 64;

// Reads the nodes at the addresses (in ascending order, none in memory) and gives the ones
// that pass their checks; false when a read failed, which ends reading ahead.
bool ReadLevel(Cache& c, int32_t tree, const std::vector<int64_t>& addresses, bool isRoot,
               std::vector<Node*>& nodes) {
    const TreeGeometry& g = c.geometry[tree];
    std::unique_ptr<uint8_t[]> buffer;
    std::size_t first = 0;
    while (first < addresses.size()) {
        std::size_t end = first + 1;
        while (end < addresses.size() && addresses[end] - (addresses[end - 1] + g.runBytes) <= kLargestGap &&
               addresses[end] + g.nodeBytes - addresses[first] <= kLargestRead)
            ++end;
        const int64_t start = addresses[first];
        const int64_t bytes = addresses[end - 1] + g.nodeBytes - start;
        // Read over at once, so not cleared first.
        buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(bytes));
        int32_t got = 0;
        const MacStatus status = MacFileReadAt(c.refNum, start, static_cast<int32_t>(bytes), buffer.get(), &got);
        if (status != kMacNoError && status != kMacEndOfFile) return false;
        for (std::size_t i = first; i < end; ++i) {
            const int64_t at = addresses[i] - start;
            // A node the file does not hold whole is left to the walk, which reports it.
            if (at + g.nodeBytes > got) return false;
            Node* node = nullptr;
            if (DecodeNode(c, tree, addresses[i], isRoot, buffer.get() + at, &node) == kMacNoError)
                nodes.push_back(node);
        }
        first = end;
    }
    return true;
}

}  // namespace

void ReadUpperLevels(Cache& c, int64_t budget) {
    // What is found damaged here is found again by the walk that reaches it.
    const DataIndexDamage damage = c.damage;
    for (std::size_t t = 0; t < c.trees.size() && budget > 0; ++t) {
        const auto tree = static_cast<int32_t>(t);
        const TreeGeometry& g = c.geometry[t];
        std::vector<int64_t> level;
        if (c.trees[t].root != kNone) level.push_back(c.trees[t].root);
        for (int depth = 0; depth < kMostLevels && !level.empty(); ++depth) {
            // A sound tree names each node once: a level too large is left before it is sorted.
            if (static_cast<int64_t>(level.size()) > budget / g.runBytes) break;
            // Only nodes in their place, each once, and not in memory already.
            std::sort(level.begin(), level.end());
            level.erase(std::unique(level.begin(), level.end()), level.end());
            level.erase(std::remove_if(level.begin(), level.end(),
                                       [&](int64_t address) {
                                           return !IsRunInFile(c, address, g.runBytes) ||
                                                  c.nodes.Find(address) != nullptr;
                                       }),
                        level.end());
            const auto bytes = static_cast<int64_t>(level.size()) * g.runBytes;
            if (bytes > budget) break;
            budget -= bytes;
            std::vector<Node*> nodes;
            if (!ReadLevel(c, tree, level, depth == 0, nodes)) break;
            level.clear();
            for (const Node* node : nodes) {
                if (node->IsLeaf()) continue;
                level.push_back(node->leftmost);
                for (const Item& item : node->items) level.push_back(item.child);
            }
        }
    }
    c.damage = damage;
}

}  // namespace data_index
