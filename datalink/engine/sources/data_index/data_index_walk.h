// Walking a whole tree of the data/index file in key order (DataIndexWalk). Private to the
// data/index file.
#pragma once

#include <cstdint>

#include "datalink/engine/sources/data_index/data_index_cache.h"
#include "datalink/engine/sources/data_index/data_index_file.h"

namespace data_index {

// Every item of a tree in ascending order, node by node (DataIndexWalk, whose arguments the
// caller checked).
[[nodiscard]] MacStatus WalkTree(Cache& c, int32_t tree, const DataIndexVisit& visit);

}  // namespace data_index
