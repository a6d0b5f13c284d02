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
//   layers, page layers for pages, spread layers, page items, inlines or graphic cells'
//   contents for page items (or none, for an item outside any spread); spreads have none; an
//   inline's records and its item are checked by host/compose, which makes inlines, a cell
//   content's by host/tables;
// - parents name their children and children their parents, each child has one place, and
//   following parents ends (no cycles) within kMaxHierarchyDepth parents: deeper nesting
//   (groups in groups) than the host works with is damage;
// - applied masters are master spreads, overrides, master links and referenced items are page
//   items, and the sections' first pages are pages of spreads.
// Objects of classes that are not registered (a plug-in's, opened without it) cannot be
// read: they may stand wherever a page item may, and their own records go unchecked.
// Any failure makes the file kDamagedFileError, noted as damage with the check's name: a record
// that does not read whole or holds a value it may not, record.unreadable, record.left-over or
// record.value (stream_records.h), naming the object and the record; across records
// layout.list-class, layout.list-twice, layout.list-missing, layout.reference,
// layout.spread-layer, layout.child-class, layout.child-twice, layout.child-parent,
// layout.spread-layers, layout.spread-parent, layout.no-parent, layout.parent-missing,
// layout.inline-child, layout.parent-unlisted, layout.cycle and layout.depth, each naming the object whose
// record says what is wrong.
//
// The check reads the stored images once, in UID order, and keeps what the checks across
// records need in one array of the objects, found by binary search on their UIDs.
#include <algorithm>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/layout/hierarchy.h"
#include "host/layout/layout_records.h"

using namespace layout_records;
using stream_records::DecodeImage;
using stream_records::RecordRead;

namespace {

// An inline (host/compose) and a graphic cell's content (host/tables) hold a page item; their own
// checks there pair the two.
enum class Kind : uint8_t { kOther, kUnknown, kSpread, kMasterSpread, kSpreadLayer, kDocumentLayer, kPage, kPageItem, kInline };

struct Entry {
    UID uid;
    Kind kind = Kind::kOther;
    bool hasHierarchy = false;
    bool hasSpreadLayer = false;
    HierarchyRecord hierarchy;
    UID docLayer;  // of a spread layer
};

// UIDs a record names, to be checked once every object's kind is known.
struct Reference {
    UID uid;
    enum class Want : uint8_t { kMasterSpread, kItem, kDocumentPage } want;
    UID holder;  // the object whose record names it
    ImplementationID impl;
};

class Checker {
public:
    Checker(const ObjectModel& model, DocumentDamage& damage) : model_(model), damage_(damage) {}

    bool Run(const DataBase& db) {
        root_ = db.GetRootUID();
        objects_.reserve(db.ObjectCount());
        uids_.reserve(db.ObjectCount());
        db.VisitStoredImageSlices([this](UID uid, ClassID cls, std::span<const StoredImage> images) {
            if (ok_) ok_ = ReadObject(uid, cls, images);
        });
        MakePlaces();
        return ok_ && CheckLists() && CheckReferences() && CheckTree();
    }

private:
    bool Fail(std::string_view check, UID uid, ImplementationID impl = kInvalidImpl) {
        NoteDamage(damage_, check, uid, impl);
        return false;
    }

    // The kind of a class and the layout records its objects carry, worked out once a class.
    struct ClassInfo {
        Kind kind = Kind::kOther;
        std::vector<ImplementationID> impls;
    };
    const ClassInfo& InfoOf(ClassID cls) {
        if (lastInfo_ != nullptr && lastClass_ == cls) return *lastInfo_;
        lastClass_ = cls;
        auto it = classes_.find(cls);
        if (it != classes_.end()) return *(lastInfo_ = &it->second);
        ClassInfo info;
        if (!model_.IsClassRegistered(cls)) {
            info.kind = Kind::kUnknown;
        } else {
            const std::pair<ClassID, Kind> order[] = {
                {kMasterSpreadBoss, Kind::kMasterSpread}, {kSpreadBoss, Kind::kSpread},
                {kSpreadLayerBoss, Kind::kSpreadLayer},   {kDocumentLayerBoss, Kind::kDocumentLayer},
                {kPageBoss, Kind::kPage},                 {kPageItemBoss, Kind::kPageItem},
                {kInlineBoss, Kind::kInline},             {kGraphicCellContentBoss, Kind::kInline}};
            for (const auto& [base, kind] : order) {
                if (model_.IsDerivedFrom(cls, base)) {
                    info.kind = kind;
                    break;
                }
            }
            for (const InterfaceEntry& e : model_.InterfacesOf(cls)) info.impls.push_back(e.impl);
            // In the stored images' order, so an object's images and these are met in one pass.
            std::sort(info.impls.begin(), info.impls.end());
            info.impls.erase(std::unique(info.impls.begin(), info.impls.end()), info.impls.end());
        }
        return *(lastInfo_ = &classes_.emplace(cls, std::move(info)).first->second);
    }

    // UIDs close together (as a document's are) are found through a table by UID; others by
    // binary search, trying first the last object found (siblings name one parent after
    // another).
    void MakePlaces() {
        if (uids_.empty() || uids_.back().Get() > 2 * uids_.size() + 1024) return;
        placeOf_.assign(std::size_t{uids_.back().Get()} + 1, kNoPlace);
        for (std::size_t i = 0; i < uids_.size(); ++i) placeOf_[uids_[i].Get()] = static_cast<uint32_t>(i);
    }
    Entry* Find(UID uid) {
        if (!placeOf_.empty()) {
            const uint32_t at = uid.Get();
            if (at >= placeOf_.size() || placeOf_[at] == kNoPlace) return nullptr;
            return &objects_[placeOf_[at]];
        }
        if (lastFound_ < uids_.size() && uids_[lastFound_] == uid) return &objects_[lastFound_];
        auto it = std::lower_bound(uids_.begin(), uids_.end(), uid);
        if (it == uids_.end() || *it != uid) return nullptr;
        lastFound_ = static_cast<std::size_t>(it - uids_.begin());
        return &objects_[lastFound_];
    }
    std::size_t IndexOf(const Entry* e) const { return static_cast<std::size_t>(e - objects_.data()); }
    Kind KindOf(UID uid) {
        const Entry* e = Find(uid);
        return e != nullptr ? e->kind : Kind::kOther;
    }
    // Where a page item may stand, an object nobody here can read may stand too.
    bool ItemSlot(UID uid) {
        const Kind k = KindOf(uid);
        return k == Kind::kPageItem || k == Kind::kUnknown;
    }

    bool ReadObject(UID uid, ClassID cls, std::span<const StoredImage> images) {
        const ClassInfo& info = InfoOf(cls);
        Entry entry;
        entry.uid = uid;
        entry.kind = info.kind;
        const bool layout = info.kind != Kind::kOther && info.kind != Kind::kUnknown && info.kind != Kind::kInline;
        entry.hasHierarchy = layout && info.kind != Kind::kDocumentLayer;
        // Both in implementation order (the file's order is checked as it is read).
        auto impl = info.impls.begin();
        for (const StoredImage& image : images) {
            while (impl != info.impls.end() && *impl < image.impl) ++impl;
            if (impl == info.impls.end()) break;
            if (*impl != image.impl) continue;
            if (const RecordRead read = ReadRecord(uid, image.impl, image.bytes, &entry); !read)
                return Fail(read.Check(), uid, image.impl);
        }
        objects_.push_back(std::move(entry));
        uids_.push_back(uid);
        return true;
    }

    template <class Record>
    static RecordRead Just(std::string_view image) {
        Record r;
        return DecodeImage(image, &r);
    }

    RecordRead ReadRecord(UID uid, ImplementationID impl, std::string_view image, Entry* entry) {
        switch (impl.Get()) {
            case kPersistHierarchyImpl.Get(): return DecodeImage(image, &entry->hierarchy);
            case kPersistSpreadLayerImpl.Get(): {
                UIDRecord layer;
                const RecordRead read = DecodeImage(image, &layer);
                entry->hasSpreadLayer = true;
                entry->docLayer = layer.uid;
                return read;
            }
            case kPersistAppliedMasterImpl.Get():
            case kPersistMasterItemLinkImpl.Get():
            case kPersistReferencedItemImpl.Get(): {
                UIDRecord ref;
                const RecordRead read = DecodeImage(image, &ref);
                if (read && ref.uid != kInvalidUID)
                    references_.push_back(Reference{ref.uid,
                                                    impl == kPersistAppliedMasterImpl ? Reference::Want::kMasterSpread
                                                                                      : Reference::Want::kItem,
                                                    uid, impl});
                return read;
            }
            case kPersistOverrideListImpl.Get(): {
                OverrideListRecord overrides;
                const RecordRead read = DecodeImage(image, &overrides);
                for (const auto& [masterItem, overrideItem] : overrides.entries) {
                    references_.push_back(Reference{masterItem, Reference::Want::kItem, uid, impl});
                    references_.push_back(Reference{overrideItem, Reference::Want::kItem, uid, impl});
                }
                return read;
            }
            // The document's lists are read on the root only.
            case kPersistSpreadListImpl.Get(): return uid != root_ ? RecordRead() : DecodeImage(image, &spreads_);
            case kPersistMasterSpreadListImpl.Get(): return uid != root_ ? RecordRead() : DecodeImage(image, &masters_);
            case kPersistLayerListImpl.Get(): return uid != root_ ? RecordRead() : DecodeImage(image, &layers_);
            case kPersistSectionListImpl.Get(): {
                if (uid != root_) return RecordRead();
                SectionListRecord sections;
                const RecordRead read = DecodeImage(image, &sections);
                for (const auto& section : sections.sections)
                    references_.push_back(Reference{section.first, Reference::Want::kDocumentPage, uid, impl});
                return read;
            }
            case kPersistPagesPerSpreadImpl.Get(): return Just<PagesPerSpreadRecord>(image);
            case kPersistDeleteEmptyPagesPrefImpl.Get(): return Just<BoolRecord>(image);
            case kPersistSpreadBindingImpl.Get(): return Just<BindingRecord>(image);
            case kPersistMarginsImpl.Get(): return Just<MarginsRecord>(image);
            case kPersistColumnsImpl.Get(): return Just<ColumnsRecord>(image);
            case kPersistTransformImpl.Get(): return Just<MatrixRecord>(image);
            case kPersistPageGeometryImpl.Get(): return Just<PageSizeRecord>(image);
            case kPersistPageNameImpl.Get(): return Just<PageNameRecord>(image);
            case kPersistDocumentLayerImpl.Get(): return Just<DocumentLayerRecord>(image);
            case kPersistMasterSpreadImpl.Get(): return Just<MasterSpreadRecord>(image);
            case kPersistFrameDataImpl.Get(): return Just<FrameDataRecord>(image);
            case kPersistPathGeometryImpl.Get(): {
                // Every real of a path must be finite, which the scanner checks as it goes.
                PathRecord path;
                ImageScanner scanner(image);
                path.Xfer(scanner);
                if (!scanner.Good()) return RecordRead::Fault::kUnreadable;
                if (!scanner.AtEnd()) return RecordRead::Fault::kLeftOver;
                return scanner.AllFinite() ? RecordRead() : RecordRead::Fault::kValue;
            }
            case kPersistImageGeometryImpl.Get(): return Just<ImageSizeRecord>(image);
            case kPersistImageAttributesImpl.Get(): return Just<ImageAttributesRecord>(image);
            case kPersistItemNameImpl.Get(): return Just<StringRecord>(image);
            case kPersistLabelDataImpl.Get(): return Just<LabelRecord>(image);
            case kPersistItemLockImpl.Get(): return Just<BoolRecord>(image);
            case kPersistTextColumnsImpl.Get(): return Just<ColumnsRecord>(image);
            case kPersistGraphicBoundsImpl.Get(): return Just<BoundsRecord>(image);
            default: return RecordRead();  // not a layout record
        }
    }

    bool CheckList(const std::vector<UID>& uids, Kind kind, ImplementationID impl) {
        std::set<UID> seen;
        for (UID uid : uids) {
            if (KindOf(uid) != kind) return Fail("layout.list-class", root_, impl);
            if (!seen.insert(uid).second) return Fail("layout.list-twice", root_, impl);
        }
        return true;
    }

    bool CheckLists() {
        if (!CheckList(spreads_.uids, Kind::kSpread, kPersistSpreadListImpl) ||
            !CheckList(masters_.uids, Kind::kMasterSpread, kPersistMasterSpreadListImpl) ||
            !CheckList(layers_.uids, Kind::kDocumentLayer, kPersistLayerListImpl))
            return false;
        // Every spread is in its list: the lists name spreads each once, so as many as there
        // are spreads name them all.
        std::size_t spreadObjects = 0, masterObjects = 0;
        for (const Entry& e : objects_) {
            spreadObjects += e.kind == Kind::kSpread;
            masterObjects += e.kind == Kind::kMasterSpread;
        }
        if (spreads_.uids.size() == spreadObjects && masters_.uids.size() == masterObjects) return true;
        const std::set<UID> listed[2] = {{spreads_.uids.begin(), spreads_.uids.end()}, {masters_.uids.begin(), masters_.uids.end()}};
        for (const Entry& e : objects_)
            if ((e.kind == Kind::kSpread && !listed[0].contains(e.uid)) || (e.kind == Kind::kMasterSpread && !listed[1].contains(e.uid)))
                return Fail("layout.list-missing", e.uid);
        return Fail("layout.list-missing", root_);
    }

    bool CheckReferences() {
        for (const Reference& r : references_) {
            bool fits = false;
            switch (r.want) {
                case Reference::Want::kMasterSpread: fits = KindOf(r.uid) == Kind::kMasterSpread; break;
                case Reference::Want::kItem: fits = ItemSlot(r.uid); break;
                case Reference::Want::kDocumentPage: fits = IsDocumentPage(r.uid); break;
            }
            if (!fits) return Fail("layout.reference", r.holder, r.impl);
        }
        for (const Entry& e : objects_)
            if (e.hasSpreadLayer && e.docLayer != kInvalidUID && KindOf(e.docLayer) != Kind::kDocumentLayer)
                return Fail("layout.spread-layer", e.uid, kPersistSpreadLayerImpl);
        return true;
    }

    bool IsPageLayer(const Entry& e) const { return e.kind == Kind::kSpreadLayer && e.docLayer == kInvalidUID; }

    // A page whose page layer's spread is a spread (not a master spread).
    bool IsDocumentPage(UID uid) {
        const Entry* page = Find(uid);
        if (page == nullptr || page->kind != Kind::kPage) return false;
        const Entry* layer = Find(page->hierarchy.parent);
        if (layer == nullptr || !IsPageLayer(*layer)) return false;
        const Entry* spread = Find(layer->hierarchy.parent);
        return spread != nullptr && spread->kind == Kind::kSpread;
    }

    bool ChildFits(const Entry& parent, UID child) {
        switch (parent.kind) {
            case Kind::kSpread:
            case Kind::kMasterSpread: return KindOf(child) == Kind::kSpreadLayer;
            case Kind::kSpreadLayer: return IsPageLayer(parent) ? KindOf(child) == Kind::kPage : ItemSlot(child);
            case Kind::kPageItem: return ItemSlot(child);
            default: return false;
        }
    }

    // A spread's children: the page layer, then one spread layer per document layer in order.
    bool CheckSpreadLayers(const Entry& spread) {
        const std::vector<UID>& children = spread.hierarchy.children;
        if (children.size() != layers_.uids.size() + 1) return Fail("layout.spread-layers", spread.uid, kPersistHierarchyImpl);
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Entry* layer = Find(children[i]);
            if (layer == nullptr || layer->kind != Kind::kSpreadLayer || layer->docLayer != (i == 0 ? kInvalidUID : layers_.uids[i - 1]))
                return Fail("layout.spread-layers", spread.uid, kPersistHierarchyImpl);
        }
        return true;
    }

    bool CheckTree() {
        // Each object may be listed once, by the parent it names; a second listing is damage.
        std::vector<uint8_t> listed(objects_.size(), 0);
        for (Entry& e : objects_) {
            if (!e.hasHierarchy) continue;
            for (UID child : e.hierarchy.children) {
                if (!ChildFits(e, child)) return Fail("layout.child-class", e.uid, kPersistHierarchyImpl);
                const Entry* c = Find(child);
                if (listed[IndexOf(c)]++ != 0) return Fail("layout.child-twice", e.uid, kPersistHierarchyImpl);
                if (c->kind != Kind::kUnknown && c->hierarchy.parent != e.uid)
                    return Fail("layout.child-parent", child, kPersistHierarchyImpl);
            }
            if ((e.kind == Kind::kSpread || e.kind == Kind::kMasterSpread) && !CheckSpreadLayers(e)) return false;
        }
        for (const Entry& e : objects_) {
            if (!e.hasHierarchy) continue;
            const UID parent = e.hierarchy.parent;
            if (e.kind == Kind::kSpread || e.kind == Kind::kMasterSpread) {
                if (parent != kInvalidUID) return Fail("layout.spread-parent", e.uid, kPersistHierarchyImpl);
                continue;
            }
            // Loose page items (made outside any spread) have no parent; all else has one,
            // which names it (parents of a class nobody can read are taken at their word).
            if (parent == kInvalidUID) {
                if (e.kind != Kind::kPageItem) return Fail("layout.no-parent", e.uid, kPersistHierarchyImpl);
                continue;
            }
            const Entry* p = Find(parent);
            if (p == nullptr) return Fail("layout.parent-missing", e.uid, kPersistHierarchyImpl);
            if (p->kind == Kind::kInline) {
                if (e.kind != Kind::kPageItem) return Fail("layout.inline-child", e.uid, kPersistHierarchyImpl);
                continue;
            }
            if (p->kind != Kind::kUnknown && (!p->hasHierarchy || listed[IndexOf(&e)] == 0))
                return Fail("layout.parent-unlisted", e.uid, kPersistHierarchyImpl);
        }
        return NoCycles();
    }

    bool NoCycles() {
        // 0 not visited, 1 on the walk being made, 2 known to end; by the objects' places.
        std::vector<uint8_t> state(objects_.size(), 0);
        // For objects known to end: the parents above them.
        std::vector<uint32_t> depth(objects_.size(), 0);
        std::vector<std::size_t> walk;
        for (std::size_t start = 0; start < objects_.size(); ++start) {
            walk.clear();
            std::size_t at = start;
            // The depth of the parent the walk ended at, when it ended at a known one.
            int64_t above = -1;
            while (true) {
                if (state[at] == 2) {
                    above = depth[at];
                    break;
                }
                if (state[at] == 1) return Fail("layout.cycle", objects_[at].uid, kPersistHierarchyImpl);
                state[at] = 1;
                walk.push_back(at);
                const Entry& e = objects_[at];
                const Entry* p = e.hasHierarchy && e.hierarchy.parent != kInvalidUID ? Find(e.hierarchy.parent) : nullptr;
                if (p == nullptr) break;
                at = IndexOf(p);
            }
            for (std::size_t i = walk.size(); i-- > 0;) {
                const int64_t d = i + 1 < walk.size() ? depth[walk[i + 1]] + 1 : above + 1;
                if (d > kMaxHierarchyDepth) return Fail("layout.depth", objects_[walk[i]].uid, kPersistHierarchyImpl);
                depth[walk[i]] = static_cast<uint32_t>(d);
                state[walk[i]] = 2;
            }
        }
        return true;
    }

    const ObjectModel& model_;
    DocumentDamage& damage_;
    UID root_;
    bool ok_ = true;
    std::vector<Entry> objects_;  // in UID order, as visited
    std::vector<UID> uids_;       // their UIDs, for the search
    std::size_t lastFound_ = 0;
    static constexpr uint32_t kNoPlace = UINT32_MAX;
    std::vector<uint32_t> placeOf_;  // by UID, when UIDs are close together: the place in objects_
    std::vector<Reference> references_;
    UIDListRecord spreads_, masters_, layers_;
    std::unordered_map<ClassID, ClassInfo> classes_;  // its entries stay where they are
    ClassID lastClass_;
    const ClassInfo* lastInfo_ = nullptr;
};

ErrorCode CheckLayout(const ObjectModel& model, DataBase& db, DocumentDamage& damage) {
    return Checker(model, damage).Run(db) ? kSuccess : kDamagedFileError;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckLayout); }
};
const CheckRegistration gCheck;

}  // namespace
