// The stacking order of page items: which of two objects is drawn first (further back), and
// a list sorted back to front.
#pragma once

#include "host/core/uid.h"

class IHierarchy;

namespace Arranger {

// Sorts items (of one database) back to front: by spread (the document's spread order; spreads
// outside its list after them, by UID), then by layer and by each parent's children from the
// first (the back); an object comes before what lies inside it. Items without a hierarchy go
// last, in the order they had. Stable.
void SortItemsBackToFront(UIDList* items);

// True when a comes before b in that order; false when either is null or they are one object.
bool IsBehind(const IHierarchy* a, const IHierarchy* b);

}  // namespace Arranger
