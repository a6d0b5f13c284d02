// The B-tree operations of DataIndexAccess on the nodes kept in memory: find, insert, the next
// and the previous item, and delete. Private to the data/index file.
#pragma once

#include <cstdint>
#include <vector>

#include "datalink/engine/sources/data_index/data_index_cache.h"

namespace data_index {

// A node on the way down and the child index taken from it (Node::Child).
struct Step {
    Node* node;
    int32_t r;
};

// Buffers of the tree operations, kept from one call to the next.
struct TreeBuffers {
    std::vector<uint8_t> searchKey;
    std::vector<uint8_t> itemKey;
    std::vector<uint8_t> carriedKey;
    std::vector<Item> splitItems;
    std::vector<Step> path;
};

// One operation (kDataIndexInsertKey to kDataIndexDeletePair, checked by the caller) on a tree,
// with the caller's key of keyLength bytes and the data value in *data. The outcome goes to
// *outcome, a data value found to *data, and a key found (codes 3 to 6) to *foundKey, in a new
// block that the caller frees. Changed nodes stay in memory for the caller to write.
[[nodiscard]] MacStatus AccessTree(Cache& c, TreeBuffers& buffers, int16_t operation, int32_t tree, const void* key,
                                   int32_t keyLength, DataIndexCompareFunction compare, int64_t* data, void** foundKey,
                                   int16_t* outcome);

// A whole empty tree from count items in order, pulled from the source one at a time
// (DataIndexBuildTreeFrom, whose arguments the caller checked; checkOrder off for items the
// caller found in order already). The blocks of every node are claimed first, level by level;
// each node is written as soon as it is complete and never kept in memory. On failure the
// blocks are released again and the tree stays empty; *failedItem is the position of the first
// item of the node whose blocks could not be had, else -1.
[[nodiscard]] MacStatus BuildTree(Cache& c, TreeBuffers& buffers, int32_t tree, DataIndexItemSource& items,
                                  int64_t count, DataIndexCompareFunction compare, bool checkOrder,
                                  int64_t* failedItem);
// True when the items, each zero-filled to the key length, rise: by key, then by data value.
[[nodiscard]] bool ItemsInOrder(const Cache& c, TreeBuffers& buffers, int32_t tree, const DataIndexBuildItem* items,
                                int64_t count, DataIndexCompareFunction compare);

}  // namespace data_index
