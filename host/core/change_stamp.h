// A count of the changes to every database of the process.
//
// Objects made, marked dirty, restored or deleted, and databases made or gone, each add one:
// while the count stays the same, nothing persistent changed anywhere, so what is derived
// from persistent data (a story's frame shapes, a document's page list) may be kept against
// it. A change counts when it is announced, before the data changes: a value is kept against
// the count only once the change is over.
#pragma once

#include <cstdint>

namespace ChangeStamp {
uint64_t Current();
void Note();
}  // namespace ChangeStamp
