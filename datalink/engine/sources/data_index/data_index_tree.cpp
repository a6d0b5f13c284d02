// The B-tree operations: pages of at most capacity = 2n items and, except the root, at least
// n; a binary search inside a page; a split on overflow; borrowing or merging on underflow.
#include "datalink/engine/sources/data_index/data_index_tree.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/base/platform.h"
#include "framework/base/mac_memory.h"

namespace data_index {

namespace {

// No sound tree is this deep: each inner node has two children at least, so 64 levels would
// hold more nodes than a file can. A walk that goes deeper follows a cycle of a damaged file.
constexpr std::size_t kMaxDepth = 64;

// One call of DataIndexAccess on one tree: the search item, the path it walks and the key
// scratch the comparison reads.
class TreeOperation {
public:
    TreeOperation(Cache& c, TreeBuffers& buffers, int32_t tree, DataIndexCompareFunction compare, const void* key,
                  int32_t keyLength, int64_t data, bool byData)
        : c_(c),
          buffers_(buffers),
          tree_(tree),
          g_(c.geometry[tree]),
          compare_(compare),
          search_(buffers.searchKey),
          scratch_(buffers.itemKey),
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

    [[nodiscard]] MacStatus Find(int64_t* data, int16_t* outcome);
    [[nodiscard]] MacStatus Insert(int16_t* outcome);
    [[nodiscard]] MacStatus Neighbour(bool next, int64_t* data, void** key, int16_t* outcome);
    [[nodiscard]] MacStatus Delete(int64_t* data, int16_t* outcome);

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

    int64_t& Root() { return c_.trees[tree_].root; }
    [[nodiscard]] MacStatus Load(int64_t address, bool isRoot, std::size_t depth, Node** out);
    [[nodiscard]] MacStatus LoadChild(Node* parent, int32_t r, std::size_t depth, Node** out);
    Search SearchNode(const Node& node);
    int Compare(const Node& node, const Item& item);
    [[nodiscard]] MacStatus Release(Node* node);
    void Append(Node& to, const Node& from, const Item& item, int64_t child);
    [[nodiscard]] MacStatus Underflow(Node* parent, int32_t r, Node* page, std::size_t depth, bool* merged);

    Cache& c_;
    TreeBuffers& buffers_;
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
void PrefetchNode(const Node& node) {
    const auto* items = reinterpret_cast<const char*>(node.items.data());
    for (std::size_t i = 0; i < node.items.size() * sizeof(Item); i += 64) Prefetch(items + i);
    const auto* keys = reinterpret_cast<const char*>(node.keys.data());
    for (std::size_t i = 0; i < node.keys.size(); i += 64) Prefetch(keys + i);
}

void PrefetchObject(const Node* node) {
    const auto* bytes = reinterpret_cast<const char*>(node);
    for (std::size_t i = 0; i < sizeof(Node); i += 64) Prefetch(bytes + i);
}

// A node from the cache, or read from the file and checked (ReadNode).
MacStatus TreeOperation::Load(int64_t address, bool isRoot, std::size_t depth, Node** out) {
    if (depth >= kMaxDepth) return Damaged(c_, DataIndexCheck::kTreeDepth, address);
    if (Node* cached = c_.nodes.Find(address); cached != nullptr) {
        if (cached->tree != tree_) return Damaged(c_, DataIndexCheck::kNodeTree, address);
        cached->referenced = true;
        PrefetchNode(*cached);
        *out = cached;
        return kMacNoError;
    }
    return ReadNode(c_, tree_, address, isRoot, out);
}

// Child r of a node. The parent remembers where its children are in memory; what it
// remembers holds until any node leaves the cache.
MacStatus TreeOperation::LoadChild(Node* parent, int32_t r, std::size_t depth, Node** out) {
    ChildLink& link = r == 0 ? parent->leftmostLink : parent->items[r - 1].link;
    if (link.node != nullptr && link.generation == c_.nodes.Generation() && depth < kMaxDepth) {
        PrefetchObject(link.node);
        link.node->referenced = true;
        PrefetchNode(*link.node);
        *out = link.node;
        return kMacNoError;
    }
    if (MacStatus status = Load(parent->Child(r), false, depth, out); status != kMacNoError) return status;
    link = {*out, c_.nodes.Generation()};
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

MacStatus TreeOperation::Release(Node* node) { return FreeBlocks(c_, node->address, g_.nodeBytes); }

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
    std::vector<Step>& path = buffers_.path;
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

    Carried carried{buffers_.carriedKey, data_, kNone};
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
            Touch(c_, *node);
            *outcome = kDataIndexInserted;
            return kMacNoError;
        }
        // A full page splits: of the 2n + 1 items, n stay, the middle one goes up with the new
        // page as its right child, and the new page takes the last n.
        Node* right = nullptr;
        if (MacStatus status = NewNode(c_, tree_, &right); status != kMacNoError) return status;
        const uint32_t carriedOffset = StoreKey(*node, carried.key.data(), carriedSize);
        std::vector<Item>& all = buffers_.splitItems;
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
        Touch(c_, *node);
        Touch(c_, *right);
    }
    // The root split, or the tree was empty: a new root with one item.
    Node* root = nullptr;
    if (MacStatus status = NewNode(c_, tree_, &root); status != kMacNoError) return status;
    root->leftmost = Root();
    const auto carriedSize = static_cast<uint32_t>(carried.key.size());
    const uint32_t offset = StoreKey(*root, carried.key.data(), carriedSize);
    root->items.push_back(MakeItem(carried.child, carried.data, offset, carriedSize));
    Touch(c_, *root);
    Root() = root->address;
    c_.treeDefsDirty = true;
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
    if (parent->Count() == 0) return Damaged(c_, DataIndexCheck::kNodeCount, parent->address);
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
            Touch(c_, *b);
        } else {
            for (const Item& item : b->items) Append(*page, *b, item, item.child);
            parent->items.erase(parent->items.begin() + r);
            *merged = true;
        }
        Touch(c_, *page);
        Touch(c_, *parent);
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
        Touch(c_, *b);
        Touch(c_, *page);
        Touch(c_, *parent);
        return kMacNoError;
    }
    Append(*b, *parent, separator, page->leftmost);
    b->items.back().link = page->leftmostLink;
    for (const Item& item : page->items) Append(*b, *page, item, item.child);
    parent->items.erase(parent->items.begin() + (r - 1));
    Touch(c_, *b);
    Touch(c_, *parent);
    *merged = true;
    return Release(page);
}

MacStatus TreeOperation::Delete(int64_t* data, int16_t* outcome) {
    std::vector<Step>& path = buffers_.path;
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
        Touch(c_, *node);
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
        Touch(c_, *node);
        Touch(c_, *page);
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
        c_.treeDefsDirty = true;
        if (MacStatus status = Release(root); status != kMacNoError) return status;
    }
    *outcome = kDataIndexDeleted;
    return kMacNoError;
}

}  // namespace

MacStatus AccessTree(Cache& c, TreeBuffers& buffers, int16_t operation, int32_t tree, const void* key,
                     int32_t keyLength, DataIndexCompareFunction compare, int64_t* data, void** foundKey,
                     int16_t* outcome) {
    // "Next key" and "previous key" pass over every item of the given key, whatever its data.
    int64_t given = *data;
    if (operation == kDataIndexNextKey) given = std::numeric_limits<int64_t>::max();
    if (operation == kDataIndexPreviousKey) given = std::numeric_limits<int64_t>::min();
    const bool byData = operation == kDataIndexInsertPair || operation == kDataIndexNextKey ||
                        operation == kDataIndexPreviousKey || operation == kDataIndexNextItem ||
                        operation == kDataIndexPreviousItem || operation == kDataIndexDeletePair;
    TreeOperation op(c, buffers, tree, compare, key, keyLength, given, byData);
    switch (operation) {
        case kDataIndexInsertKey:
        case kDataIndexInsertPair:
            return op.Insert(outcome);
        case kDataIndexFind:
            return op.Find(data, outcome);
        case kDataIndexNextKey:
        case kDataIndexNextItem:
            return op.Neighbour(true, data, foundKey, outcome);
        case kDataIndexPreviousKey:
        case kDataIndexPreviousItem:
            return op.Neighbour(false, data, foundKey, outcome);
        default:
            return op.Delete(data, outcome);
    }
}

}  // namespace data_index
