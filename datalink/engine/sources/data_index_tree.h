// The B-tree operations of DataIndexAccess on the nodes kept in memory: find, insert, the next
// and the previous item, and delete. Private to the data/index file.
#pragma once

#include <cstdint>
#include <vector>

#include "datalink/engine/sources/data_index_cache.h"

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

}  // namespace data_index
