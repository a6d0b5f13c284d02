// The check of an opened document's layout records: every record of a spread, spread
// layer, document layer, page and page item, and the document's lists, before anything is
// made of them.
//
// A record must read whole (every count within its bytes, nothing left over) and hold
// sensible values (finite geometry, invertible matrices, positive sizes). Across records:
// - the lists name objects of the right class (spreads, master spreads, document layers),
//   each once, and every spread and master spread is in its list;
// - every UID a record names exists and is of the class its place wants: a spread's
//   children are spread layers, its page layer (no document layer) first and then one per
//   document layer in the list's order; a page layer's children are pages, another spread
//   layer's and a page item's children are page items; parents are spreads for spread
//   layers, page layers for pages, spread layers or page items for page items (or none, for
//   an item outside any spread); spreads have none;
// - parents name their children and children their parents, each child has one place, and
//   following parents ends (no cycles);
// - applied masters are master spreads, overrides and referenced items are page items.
// Objects of classes that are not registered (a plug-in's, opened without it) cannot be
// read: they may stand wherever a page item may, and their own records go unchecked.
// Any failure makes the file kDamagedFileError.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/layout/layout_records.h"

using namespace layout_records;

namespace {

// Reads one stored image with a record's codec; a missing image leaves the defaults.
template <class Record>
bool ReadRecord(const DataBase& db, UID uid, ImplementationID impl, Record* record) {
    const std::optional<std::string> image = db.CaptureImage(uid, impl);
    if (!image) return true;
    ImageReader reader(*image);
    record->Xfer(reader);
    return reader.Good() && reader.AtEnd();
}

template <class Record>
bool Valid(const Record& r) {
    if constexpr (requires { r.Valid(); }) return r.Valid();
    return true;
}

enum class Kind { kOther, kUnknown, kSpread, kMasterSpread, kSpreadLayer, kDocumentLayer, kPage, kPageItem };

class Checker {
public:
    Checker(const ObjectModel& model, DataBase& db) : model_(model), db_(db) {}

    bool Run() {
        for (UID uid : db_.UIDs()) kinds_.emplace_hint(kinds_.end(), uid, KindOf(db_.GetClass(uid)));
        for (const auto& [uid, kind] : kinds_)
            if (!ReadObject(uid, kind)) return false;
        return ReadLists() && CheckTree();
    }

private:
    Kind KindOf(ClassID cls) const {
        if (!model_.IsClassRegistered(cls)) return Kind::kUnknown;
        if (model_.IsDerivedFrom(cls, kMasterSpreadBoss)) return Kind::kMasterSpread;
        if (model_.IsDerivedFrom(cls, kSpreadBoss)) return Kind::kSpread;
        if (model_.IsDerivedFrom(cls, kSpreadLayerBoss)) return Kind::kSpreadLayer;
        if (model_.IsDerivedFrom(cls, kDocumentLayerBoss)) return Kind::kDocumentLayer;
        if (model_.IsDerivedFrom(cls, kPageBoss)) return Kind::kPage;
        if (model_.IsDerivedFrom(cls, kPageItemBoss)) return Kind::kPageItem;
        return Kind::kOther;
    }
    Kind KindOfUID(UID uid) const {
        auto it = kinds_.find(uid);
        return it == kinds_.end() ? Kind::kOther : it->second;
    }
    bool Exists(UID uid) const { return kinds_.count(uid) != 0; }
    bool IsItem(UID uid) const { return KindOfUID(uid) == Kind::kPageItem; }
    // Where a page item may stand, an object nobody here can read may stand too.
    bool ItemSlot(UID uid) const { return IsItem(uid) || KindOfUID(uid) == Kind::kUnknown; }

    // Reads a record when the object's class has that implementation.
    template <class Record>
    bool Read(UID uid, ImplementationID impl, Record* record) {
        if (!Has(uid, impl)) return true;
        return ReadRecord(db_, uid, impl, record) && Valid(*record);
    }
    bool Has(UID uid, ImplementationID impl) {
        const ClassID cls = db_.GetClass(uid);
        auto it = implsOf_.find(cls);
        if (it == implsOf_.end()) {
            std::set<ImplementationID> impls;
            for (const InterfaceEntry& e : model_.InterfacesOf(cls)) impls.insert(e.impl);
            it = implsOf_.emplace(cls, std::move(impls)).first;
        }
        return it->second.count(impl) != 0;
    }

    bool ReadObject(UID uid, Kind kind) {
        if (kind == Kind::kOther || kind == Kind::kUnknown) return true;
        HierarchyRecord hierarchy;
        if (kind != Kind::kDocumentLayer) {
            if (!Read(uid, kPersistHierarchyImpl, &hierarchy)) return false;
            hierarchies_[uid] = hierarchy;
        }
        MatrixRecord matrix;
        PageSizeRecord size;
        UIDRecord uidRecord;
        OverrideListRecord overrides;
        PageNameRecord pageName;
        DocumentLayerRecord layer;
        MasterSpreadRecord master;
        FrameDataRecord frame;
        PathRecord path;
        ImageSizeRecord image;
        ImageAttributesRecord attributes;
        StringRecord name;
        LabelRecord label;
        BoolRecord lock;
        ColumnsRecord columns;
        BoundsRecord bounds;
        // Records every kind may carry through its class; Read skips what the class lacks.
        if (!Read(uid, kPersistTransformImpl, &matrix) || !Read(uid, kPersistPageGeometryImpl, &size) ||
            !Read(uid, kPersistOverrideListImpl, &overrides) || !Read(uid, kPersistPageNameImpl, &pageName) ||
            !Read(uid, kPersistDocumentLayerImpl, &layer) || !Read(uid, kPersistMasterSpreadImpl, &master) ||
            !Read(uid, kPersistFrameDataImpl, &frame) || !Read(uid, kPersistPathGeometryImpl, &path) ||
            !Read(uid, kPersistImageGeometryImpl, &image) || !Read(uid, kPersistImageAttributesImpl, &attributes) ||
            !Read(uid, kPersistItemNameImpl, &name) || !Read(uid, kPersistLabelDataImpl, &label) ||
            !Read(uid, kPersistItemLockImpl, &lock) || !Read(uid, kPersistTextColumnsImpl, &columns) ||
            !Read(uid, kPersistGraphicBoundsImpl, &bounds))
            return false;
        if (Has(uid, kPersistSpreadLayerImpl)) {
            if (!Read(uid, kPersistSpreadLayerImpl, &uidRecord)) return false;
            docLayerOf_[uid] = uidRecord.uid;
        }
        uidRecord = UIDRecord{};
        if (!Read(uid, kPersistAppliedMasterImpl, &uidRecord)) return false;
        if (uidRecord.uid != kInvalidUID && KindOfUID(uidRecord.uid) != Kind::kMasterSpread) return false;
        uidRecord = UIDRecord{};
        if (!Read(uid, kPersistReferencedItemImpl, &uidRecord)) return false;
        if (uidRecord.uid != kInvalidUID && !ItemSlot(uidRecord.uid)) return false;
        for (const auto& [masterItem, overrideItem] : overrides.entries)
            if (!ItemSlot(masterItem) || !ItemSlot(overrideItem)) return false;
        return true;
    }

    bool ReadList(ImplementationID impl, Kind kind, std::vector<UID>* out) {
        UIDListRecord list;
        const UID root = db_.GetRootUID();
        if (!Has(root, impl)) return true;
        if (!ReadRecord(db_, root, impl, &list)) return false;
        std::set<UID> seen;
        for (UID uid : list.uids)
            if (KindOfUID(uid) != kind || !seen.insert(uid).second) return false;
        *out = list.uids;
        return true;
    }

    bool ReadLists() {
        std::vector<UID> spreads, masters;
        if (!ReadList(kPersistSpreadListImpl, Kind::kSpread, &spreads) ||
            !ReadList(kPersistMasterSpreadListImpl, Kind::kMasterSpread, &masters) ||
            !ReadList(kPersistLayerListImpl, Kind::kDocumentLayer, &layers_))
            return false;
        // Every spread is in its list.
        std::size_t spreadObjects = 0, masterObjects = 0;
        for (const auto& [uid, kind] : kinds_) {
            spreadObjects += kind == Kind::kSpread;
            masterObjects += kind == Kind::kMasterSpread;
        }
        return spreads.size() == spreadObjects && masters.size() == masterObjects;
    }

    bool ChildFits(UID parent, UID child) const {
        switch (KindOfUID(parent)) {
            case Kind::kSpread:
            case Kind::kMasterSpread: return KindOfUID(child) == Kind::kSpreadLayer;
            case Kind::kSpreadLayer: {
                auto layer = docLayerOf_.find(parent);
                const bool pageLayer = layer != docLayerOf_.end() && layer->second == kInvalidUID;
                return pageLayer ? KindOfUID(child) == Kind::kPage : ItemSlot(child);
            }
            case Kind::kPageItem: return ItemSlot(child);
            default: return false;
        }
    }

    bool CheckTree() {
        for (const auto& [uid, record] : hierarchies_) {
            std::set<UID> seen;
            for (UID child : record.children) {
                if (!seen.insert(child).second || !ChildFits(uid, child)) return false;
                if (KindOfUID(child) == Kind::kUnknown) continue;
                auto it = hierarchies_.find(child);
                if (it == hierarchies_.end() || it->second.parent != uid) return false;
            }
            const Kind kind = KindOfUID(uid);
            const UID parent = record.parent;
            if (kind == Kind::kSpread || kind == Kind::kMasterSpread) {
                if (parent != kInvalidUID || !CheckSpreadLayers(record)) return false;
                continue;
            }
            // Loose page items (made outside any spread) have no parent; all else has one.
            if (parent == kInvalidUID) {
                if (kind != Kind::kPageItem) return false;
                continue;
            }
            if (KindOfUID(parent) == Kind::kUnknown) continue;
            auto p = hierarchies_.find(parent);
            if (p == hierarchies_.end()) return false;
            const auto& siblings = p->second.children;
            if (std::find(siblings.begin(), siblings.end(), uid) == siblings.end()) return false;
        }
        for (const auto& [uid, layer] : docLayerOf_)
            if (layer != kInvalidUID && KindOfUID(layer) != Kind::kDocumentLayer) return false;
        return NoCycles();
    }

    // A spread's children: the page layer, then one spread layer per document layer in order.
    bool CheckSpreadLayers(const HierarchyRecord& spread) const {
        if (spread.children.size() != layers_.size() + 1) return false;
        for (std::size_t i = 0; i < spread.children.size(); ++i) {
            auto layer = docLayerOf_.find(spread.children[i]);
            if (layer == docLayerOf_.end()) return false;
            if (layer->second != (i == 0 ? kInvalidUID : layers_[i - 1])) return false;
        }
        return true;
    }

    bool NoCycles() const {
        // 0 not visited, 1 on the walk being made, 2 known to end.
        std::unordered_map<uint32_t, int> state;
        for (const auto& [start, record] : hierarchies_) {
            std::vector<UID> walk;
            UID uid = start;
            while (uid != kInvalidUID && state[uid.Get()] != 2) {
                if (state[uid.Get()] == 1) return false;
                state[uid.Get()] = 1;
                walk.push_back(uid);
                auto it = hierarchies_.find(uid);
                uid = it == hierarchies_.end() ? kInvalidUID : it->second.parent;
            }
            for (UID w : walk) state[w.Get()] = 2;
        }
        return true;
    }

    const ObjectModel& model_;
    DataBase& db_;
    std::map<UID, Kind> kinds_;
    std::unordered_map<UID, HierarchyRecord> hierarchies_;
    std::unordered_map<UID, UID> docLayerOf_;
    std::unordered_map<ClassID, std::set<ImplementationID>> implsOf_;
    std::vector<UID> layers_;
};

ErrorCode CheckLayout(const ObjectModel& model, DataBase& db) {
    return Checker(model, db).Run() ? kSuccess : kDamagedFileError;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckLayout); }
};
const CheckRegistration gCheck;

}  // namespace
