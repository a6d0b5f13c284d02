// The check of inlines on open, over the stored records before anything is made of them: an
// inline's anchor, hierarchy and settings records read whole (offsets finite); it is owned at
// a U+FFFC of the story its anchor names; it holds exactly one item, a page item whose
// hierarchy names the inline as its parent and that no other inline holds; and every page
// item whose parent is an inline is the one that inline holds; the held item holds no frame of
// the inline's story. Damage is kDamagedFileError, noted by its check: record.* for a record,
// inline.records (one of the three is missing), inline.anchor, inline.held-count,
// inline.held-item, inline.held-twice, inline.own-frame and inline.stray-child.
#include <map>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/compose/inlines_internal.h"
#include "host/compose/text_frames.h"
#include "host/core/database.h"
#include "host/core/object_model.h"
#include "host/core/stream_records.h"
#include "host/layout/layout_records.h"

using stream_records::DecodeImage;
using stream_records::ReadWhole;
using stream_records::RecordRead;

namespace {

struct StoredInline {
    UID story;
    std::vector<UID> held;
    bool anchor = false, hierarchy = false, settings = false;
};

ErrorCode CheckInlines(const ObjectModel& model, DataBase& db, DocumentDamage& damage) {
    std::map<uint32_t, StoredInline> inlines;
    std::unordered_map<uint32_t, UID> parents;  // page item -> its stored parent
    std::unordered_map<uint32_t, std::vector<UID>> children;
    std::unordered_map<uint32_t, UID> columnStories;  // column item -> the story it shows
    std::unordered_map<uint32_t, ClassID> classes;
    db.VisitStoredImageSlices([&](UID uid, ClassID cls, std::span<const StoredImage> slices) {
        classes.emplace(uid.Get(), cls);
        const bool isInline = model.IsClassRegistered(cls) && model.IsDerivedFrom(cls, kInlineBoss);
        StoredInline* stored = isInline ? &inlines[uid.Get()] : nullptr;
        for (const StoredImage& image : slices) {
            if (damage.Found()) return;
            RecordRead read;
            if (stored != nullptr && image.impl == kPersistInlineAnchorImpl) {
                read = ReadWhole(image.bytes, [&](IPMStream* s) { inline_records::XferStory(s, stored->story); });
                stored->anchor = true;
            } else if (stored != nullptr && image.impl == kPersistInlineHierarchyImpl) {
                read = ReadWhole(image.bytes, [&](IPMStream* s) { inline_records::XferHeld(s, stored->held); });
                stored->hierarchy = true;
            } else if (stored != nullptr && image.impl == kPersistAnchoredObjectDataImpl) {
                AnchoredObjectSettings settings;
                read = ReadWhole(image.bytes, [&](IPMStream* s) { inline_records::XferSettings(s, settings); });
                if (read && !settings.Valid()) read = RecordRead::Fault::kValue;
                stored->settings = true;
            } else if (image.impl == kPersistHierarchyImpl) {
                layout_records::HierarchyRecord record;
                read = DecodeImage(image.bytes, &record);
                parents[uid.Get()] = record.parent;
                children[uid.Get()] = std::move(record.children);
            } else if (image.impl == kPersistTextFrameColumnImpl) {
                UID story;
                read = ReadWhole(image.bytes, [&](IPMStream* s) { s->XferReference(story); });
                columnStories[uid.Get()] = story;
            }
            if (!read) NoteDamage(damage, read.Check(), uid, image.impl);
        }
    });
    if (damage.Found()) return kDamagedFileError;
    const auto isInlineClass = [&](UID uid) {
        auto cls = classes.find(uid.Get());
        return cls != classes.end() && model.IsClassRegistered(cls->second) && model.IsDerivedFrom(cls->second, kInlineBoss);
    };
    const std::map<UID, TextStories::StoredOwnedUnit> units =
        inlines.empty() ? std::map<UID, TextStories::StoredOwnedUnit>{} : TextStories::StoredOwnedUnits(db);
    std::unordered_map<uint32_t, uint32_t> holder;  // held item -> its inline
    for (const auto& [uid, stored] : inlines) {
        if (!stored.anchor || !stored.hierarchy || !stored.settings) return Damaged(damage, "inline.records", UID(uid));
        if (stored.held.size() != 1) return Damaged(damage, "inline.held-count", UID(uid), kPersistInlineHierarchyImpl);
        auto unit = units.find(UID(uid));
        if (unit == units.end() || unit->second.story != stored.story ||
            unit->second.unit != kTextChar_ObjectReplacementCharacter)
            return Damaged(damage, "inline.anchor", UID(uid), kPersistInlineAnchorImpl);
        const UID held = stored.held[0];
        auto cls = classes.find(held.Get());
        auto parent = parents.find(held.Get());
        if (cls == classes.end() || !model.IsClassRegistered(cls->second) ||
            !model.IsDerivedFrom(cls->second, kPageItemBoss) || parent == parents.end() || parent->second != UID(uid))
            return Damaged(damage, "inline.held-item", UID(uid), kPersistInlineHierarchyImpl);
        if (!holder.emplace(held.Get(), uid).second)
            return Damaged(damage, "inline.held-twice", UID(uid), kPersistInlineHierarchyImpl);
        // An item holding a frame of its own story would be placed inside itself.
        std::vector<UID> below{held};
        for (std::size_t i = 0; i < below.size() && below.size() <= parents.size(); ++i) {
            auto column = columnStories.find(below[i].Get());
            if (column != columnStories.end() && column->second == stored.story)
                return Damaged(damage, "inline.own-frame", UID(uid), kPersistInlineHierarchyImpl);
            auto kids = children.find(below[i].Get());
            if (kids != children.end()) below.insert(below.end(), kids->second.begin(), kids->second.end());
        }
    }
    // An item whose parent is an inline is the one it holds.
    for (const auto& [item, parent] : parents)
        if (isInlineClass(parent) && holder.find(item) == holder.end())
            return Damaged(damage, "inline.stray-child", UID(item), kPersistHierarchyImpl);
    return kSuccess;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckInlines, DocumentCheckStage::kOverStories); }
};
const CheckRegistration gCheck;

}  // namespace
