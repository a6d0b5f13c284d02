// Walking a tree in key order: each node is read once and its items handed over in turn,
// where stepping from item to item with DataIndexAccess (code 3) searches the tree from the
// root for every item and gives each key in a block of its own.
//
// The walk keeps the nodes on its way down to itself, decoded, and leaves the node cache as it
// was: a node in memory (which may have changed since it was written) is taken from there,
// any other is read from the file and checked as ReadNode checks it. The nodes of one depth
// are read through a span of their own, which grows while they come one after another in the
// file (the levels of a tree built at once), so that a whole level costs few reads.
#include "datalink/engine/sources/data_index/data_index_walk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/base/byte_order.h"

namespace data_index {

namespace {

// Deeper than any sound tree of the format (as the tree operations judge it).
constexpr std::size_t kDeepest = 64;
constexpr int64_t kLargestSpan = int64_t{1} << 20;

using namespace node_bytes;

// A node on the way down, decoded: its children and data values, its keys one after the
// other (each the tree's key length), and the next step in it (step 2r descends into child r,
// step 2r + 1 hands over item r).
struct Frame {
    int64_t address = kNone;
    std::vector<int64_t> children;  // count + 1: the leftmost first
    std::vector<int64_t> data;
    std::vector<uint8_t> keys;
    int32_t step = 0;
    int32_t Count() const { return static_cast<int32_t>(data.size()); }
    bool IsLeaf() const { return children.front() == kNone; }
};

// The file's bytes read for the nodes of one depth.
struct Span {
    int64_t start = 0;
    std::vector<uint8_t> bytes;
    int64_t nextAddress = kNone;  // right after the last node taken from it
    int64_t length = 0;           // of the next read
};

class Walk {
public:
    Walk(Cache& c, int32_t tree, const DataIndexVisit& visit)
        : c_(c), tree_(tree), g_(c.geometry[static_cast<std::size_t>(tree)]), visit_(visit) {}

    MacStatus Run() {
        const int64_t root = c_.trees[static_cast<std::size_t>(tree_)].root;
        if (root == kNone) return kMacNoError;
        key_.assign(static_cast<std::size_t>(g_.keyLength) + 2, 0);
        std::size_t depth = 0;
        if (MacStatus status = Load(root, 0, frames_[0]); status != kMacNoError) return status;
        for (;;) {
            Frame& frame = frames_[depth];
            if (frame.step > 2 * frame.Count()) {
                if (depth == 0) return kMacNoError;
                --depth;
                continue;
            }
            const int32_t step = frame.step++;
            if (step % 2 == 0) {
                if (frame.IsLeaf()) continue;
                const int64_t child = frame.children[static_cast<std::size_t>(step / 2)];
                if (depth + 1 >= kDeepest) return Damaged(c_, DataIndexCheck::kTreeDepth, child);
                if (MacStatus status = Load(child, depth + 1, frames_[depth + 1]); status != kMacNoError) return status;
                ++depth;
                continue;
            }
            const auto i = static_cast<std::size_t>(step / 2);
            std::memcpy(key_.data(), frame.keys.data() + i * static_cast<std::size_t>(g_.keyLength),
                        static_cast<std::size_t>(g_.keyLength));
            if (!visit_(key_.data(), frame.data[i])) return kMacNoError;
        }
    }

private:
    // The node at an address into a frame: from memory when it is there, else from the file.
    MacStatus Load(int64_t address, std::size_t depth, Frame& frame) {
        frame.address = address;
        frame.step = 0;
        frame.children.clear();
        frame.data.clear();
        frame.keys.clear();
        const auto keyLength = static_cast<std::size_t>(g_.keyLength);
        if (const Node* node = c_.nodes.Find(address); node != nullptr) {
            if (node->tree != tree_) return Damaged(c_, DataIndexCheck::kNodeTree, address);
            frame.children.push_back(node->leftmost);
            frame.keys.assign(keyLength * node->items.size(), 0);
            for (std::size_t i = 0; i < node->items.size(); ++i) {
                const Item& item = node->items[i];
                frame.children.push_back(item.child);
                frame.data.push_back(item.data);
                // An empty key has no bytes in the node (and may have no arena at all).
                const std::size_t size = std::min<std::size_t>(item.keySize, keyLength);
                if (size > 0) std::memcpy(frame.keys.data() + i * keyLength, node->Key(item), size);
            }
            return kMacNoError;
        }
        if (!IsRunInFile(c_, address, g_.runBytes)) return Damaged(c_, DataIndexCheck::kNodePlace, address);
        const uint8_t* raw = nullptr;
        if (MacStatus status = Read(address, depth, &raw); status != kMacNoError)
            return status == kMacEndOfFile ? Damaged(c_, DataIndexCheck::kNodePlace, address) : status;
        const int32_t count = ReadLe16(raw + kCountAt);
        if (count < (depth == 0 ? 1 : g_.half) || count > g_.capacity)
            return Damaged(c_, DataIndexCheck::kNodeCount, address);
        const auto leftmost = static_cast<int64_t>(ReadLe64(raw + kLeftmostAt));
        frame.children.push_back(leftmost);
        frame.keys.resize(keyLength * static_cast<std::size_t>(count));
        const std::size_t slotBytes = keyLength + kItemFixedBytes;
        const uint8_t* slot = raw + kNodeHeaderBytes;
        for (int32_t i = 0; i < count; ++i, slot += slotBytes) {
            const auto child = static_cast<int64_t>(ReadLe64(slot + kChildAt));
            if ((child == kNone) != (leftmost == kNone)) return Damaged(c_, DataIndexCheck::kNodeChildren, address);
            frame.children.push_back(child);
            frame.data.push_back(static_cast<int64_t>(ReadLe64(slot + kDataAt)));
            std::memcpy(frame.keys.data() + static_cast<std::size_t>(i) * keyLength, slot + kKeyAt, keyLength);
        }
        return kMacNoError;
    }

    // The node's bytes, through the span of its depth: a node right after the last one taken
    // doubles the next read (up to kLargestSpan), any other starts again with one node.
    MacStatus Read(int64_t address, std::size_t depth, const uint8_t** raw) {
        Span& span = spans_[depth];
        const int64_t bytes = g_.nodeBytes;
        const bool sequential = address == span.nextAddress;
        span.nextAddress = address + g_.runBytes;
        if (address >= span.start && address + bytes <= span.start + static_cast<int64_t>(span.bytes.size())) {
            *raw = span.bytes.data() + (address - span.start);
            return kMacNoError;
        }
        span.length = sequential ? std::min(std::max(span.length * 2, g_.runBytes), kLargestSpan) : g_.runBytes;
        const int64_t length = std::max(bytes, std::min(span.length, c_.header.endOfFile - address));
        span.start = address;
        span.bytes.resize(static_cast<std::size_t>(length));
        if (MacStatus status =
                MacFileReadAt(c_.refNum, address, static_cast<int32_t>(length), span.bytes.data(), nullptr);
            status != kMacNoError) {
            span.bytes.clear();
            return status;
        }
        *raw = span.bytes.data();
        return kMacNoError;
    }

    Cache& c_;
    int32_t tree_;
    const TreeGeometry& g_;
    const DataIndexVisit& visit_;
    std::vector<uint8_t> key_;
    Frame frames_[kDeepest];
    Span spans_[kDeepest];
};

}  // namespace

MacStatus WalkTree(Cache& c, int32_t tree, const DataIndexVisit& visit) { return Walk(c, tree, visit).Run(); }

}  // namespace data_index
