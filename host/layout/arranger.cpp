// The stacking order of page items, from each object's path up its hierarchy.
#include "host/layout/arranger.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/core/database.h"
#include "host/layout/document_layout.h"
#include "host/layout/hierarchy.h"

namespace {

// From the top: the rank of the topmost object (its spread index, or after every spread by
// UID), then the object's index among its parent's children at each level down.
std::vector<int64_t> PathOf(IDataBase* db, UID uid) {
    std::vector<int64_t> path;
    UID at = uid;
    for (int guard = 0; guard < 10000; ++guard) {
        InterfacePtr<IHierarchy> node(db, at);
        const UID parent = node ? node->GetParentUID() : kInvalidUID;
        InterfacePtr<IHierarchy> up(db, parent);
        if (!up) break;
        path.push_back(up->GetChildIndex(at));
        at = parent;
    }
    InterfacePtr<ISpreadList> spreads(db, db->GetRootUID());
    const int32_t index = spreads ? spreads->GetSpreadIndex(at) : -1;
    path.push_back(index >= 0 ? index : (int64_t{1} << 32) + at.Get());
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

namespace Arranger {

bool IsBehind(const IHierarchy* a, const IHierarchy* b) {
    if (a == nullptr || b == nullptr) return false;
    IDataBase* db = ::GetDataBase(a);
    if (db == nullptr || db != ::GetDataBase(b) || ::GetUID(a) == ::GetUID(b)) return false;
    return PathOf(db, ::GetUID(a)) < PathOf(db, ::GetUID(b));
}

void SortItemsBackToFront(UIDList* items) {
    if (items == nullptr || items->size() < 2) return;
    IDataBase* db = items->GetDataBase();
    struct Entry {
        UID uid;
        bool placed;
        std::vector<int64_t> path;
    };
    std::vector<Entry> entries;
    for (UID uid : *items) {
        InterfacePtr<IHierarchy> node(db, uid);
        entries.push_back(Entry{uid, static_cast<bool>(node), node ? PathOf(db, uid) : std::vector<int64_t>{}});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
        if (x.placed != y.placed) return x.placed;
        return x.placed && x.path < y.path;
    });
    UIDList sorted(db);
    for (const Entry& e : entries) sorted.push_back(e.uid);
    *items = sorted;
}

}  // namespace Arranger

bool IHierarchy::IsBehind(const IHierarchy* other) const { return Arranger::IsBehind(this, other); }
