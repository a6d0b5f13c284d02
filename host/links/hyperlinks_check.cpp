// The check of an opened document's hyperlinks, over the stored records before anything is
// made: every hyperlink record and the list read whole; the list names hyperlinks, each once;
// a hyperlink's source is a source that names it back, its destination a destination, and a
// page or URL destination names it back; every source or destination that names a hyperlink
// is named by it (a text anchor may be the destination of several and names one of them); a
// text source lies in a story, a format is a format; a text anchor's marker is a marker that
// names it back and is owned at a U+FEFF of its story. Any failure is kDamagedFileError, noted
// by its check: record.* for a record; hyperlink.list-class, hyperlink.list-twice,
// hyperlink.source, hyperlink.destination, hyperlink.unlisted, hyperlink.owner,
// hyperlink.text-source, hyperlink.format, hyperlink.anchor-marker and hyperlink.marker-owner,
// naming the object whose record says what is wrong.
#include <map>
#include <set>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/links/hyperlinks.h"
#include "host/links/links_internal.h"

using namespace links_internal;
using stream_records::RecordRead;
using stream_records::XferList;

namespace {

// The hyperlink list (IHyperlinkList): the hyperlinks, then (swatch, index) pairs.
struct ListRecord {
    std::vector<UID> hyperlinks;
    std::vector<std::pair<UID, int32_t>> pairs;
    void ReadWrite(IPMStream* s) {
        XferList(s, hyperlinks, [s](UID& uid) { s->XferReference(uid); });
        XferList(s, pairs, [s](std::pair<UID, int32_t>& pair) {
            s->XferReference(pair.first);
            s->XferInt32(pair.second);
        });
    }
};

ErrorCode CheckHyperlinks(const ObjectModel& model, DataBase& db, DocumentDamage& damage) {
    std::map<UID, ClassID> classes;
    std::map<UID, HyperlinkRecord> records;
    std::vector<UID> listed;
    UID listHolder;
    bool anyHyperlinkData = false;
    db.VisitStoredImages([&](UID uid, ClassID cls, const ImageMap& images) {
        classes[uid] = cls;
        for (const auto& [impl, image] : images) {
            if (damage.Found()) return;
            RecordRead read;
            if (impl == kPersistHyperlinkDataImpl) {
                HyperlinkRecord r;
                read = DecodeImage(image, &r);
                records.emplace(uid, r);
                anyHyperlinkData = anyHyperlinkData || r.owner != kInvalidUID || cls != kHyperlinkTextMarkerBoss;
            } else if (impl == kPersistHyperlinkListImpl) {
                ListRecord list;
                read = DecodeImage(image, &list);
                listed.insert(listed.end(), list.hyperlinks.begin(), list.hyperlinks.end());
                listHolder = uid;
            }
            if (!read) NoteDamage(damage, read.Check(), uid, impl);
        }
    });
    if (damage.Found()) return kDamagedFileError;
    const auto is = [&](UID uid, ClassID cls) {
        auto it = classes.find(uid);
        return it != classes.end() && model.IsDerivedFrom(it->second, cls);
    };
    const auto record = [&](UID uid) -> const HyperlinkRecord* {
        auto it = records.find(uid);
        return it != records.end() ? &it->second : nullptr;
    };
    std::set<UID> once;
    for (UID h : listed) {
        if (!is(h, kHyperlinkBoss)) return Damaged(damage, "hyperlink.list-class", listHolder, kPersistHyperlinkListImpl);
        if (!once.insert(h).second) return Damaged(damage, "hyperlink.list-twice", listHolder, kPersistHyperlinkListImpl);
    }
    const auto refuse = [&](std::string_view check, UID uid) { return Damaged(damage, check, uid, kPersistHyperlinkDataImpl); };
    // Markers are looked for in the stories only when something names one.
    std::map<UID, TextStories::StoredOwnedUnit> units;
    if (anyHyperlinkData) units = TextStories::StoredOwnedUnits(db);
    for (const auto& [uid, r] : records) {
        const bool source = is(uid, kTextSourceBoss) || is(uid, kPageItemSourceBoss);
        const bool pageOrURL = is(uid, kPageDestinationBoss) || is(uid, kURLDestinationBoss);
        const bool anchor = is(uid, kTextAnchorDestinationBoss);
        const HyperlinkRecord* owner = record(r.owner);
        if (is(uid, kHyperlinkBoss)) {
            const HyperlinkRecord* s = record(r.source);
            const HyperlinkRecord* d = record(r.destination);
            if (r.source != kInvalidUID && (s == nullptr || !(is(r.source, kTextSourceBoss) || is(r.source, kPageItemSourceBoss)) ||
                                            s->owner != uid))
                return refuse("hyperlink.source", uid);
            const bool anchorDestination = is(r.destination, kTextAnchorDestinationBoss);
            if (r.destination != kInvalidUID &&
                (d == nullptr || (!anchorDestination && !is(r.destination, kPageDestinationBoss) &&
                                  !is(r.destination, kURLDestinationBoss)) ||
                 (!anchorDestination && d->owner != uid)))
                return refuse("hyperlink.destination", uid);
            if (once.count(uid) == 0) return refuse("hyperlink.unlisted", uid);
        } else if (source || pageOrURL || anchor) {
            if (r.owner != kInvalidUID) {
                if (!is(r.owner, kHyperlinkBoss) || owner == nullptr ||
                    (source && owner->source != uid) || (!source && owner->destination != uid))
                    return refuse("hyperlink.owner", uid);
            }
            if (is(uid, kTextSourceBoss) && !is(r.target, kTextStoryBoss)) return refuse("hyperlink.text-source", uid);
            if (source && r.format != kInvalidUID && !is(r.format, kCrossReferenceFormatBoss)) return refuse("hyperlink.format", uid);
            if (anchor && r.target != kInvalidUID) {
                const HyperlinkRecord* marker = record(r.target);
                auto unit = units.find(r.target);
                if (!is(r.target, kHyperlinkTextMarkerBoss) || marker == nullptr || marker->owner != uid ||
                    unit == units.end() || unit->second.unit != kTextChar_ZeroWidthNonBreakingSpace ||
                    unit->second.story != marker->target)
                    return refuse("hyperlink.anchor-marker", uid);
            }
        } else if (is(uid, kHyperlinkTextMarkerBoss) && r.owner != kInvalidUID) {
            if (!is(r.owner, kTextAnchorDestinationBoss) || owner == nullptr || owner->target != uid)
                return refuse("hyperlink.marker-owner", uid);
        }
    }
    return kSuccess;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckHyperlinks, DocumentCheckStage::kOverStories); }
};
const CheckRegistration gCheck;

}  // namespace
