// The check of an opened document's hyperlinks, over the stored records before anything is
// made: every hyperlink record and the list read whole; the list names hyperlinks, each once;
// a hyperlink's source is a source that names it back, its destination a destination, and a
// page or URL destination names it back; every source or destination that names a hyperlink
// is named by it (a text anchor may be the destination of several and names one of them); a
// text source lies in a story, a format is a format; a text anchor's marker is a marker that
// names it back and is owned at a U+FEFF of its story. Any failure is kDamagedFileError.
#include <map>
#include <set>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/links/hyperlinks.h"
#include "host/links/links_internal.h"

using namespace links_internal;

namespace {

struct ListRecord {
    std::vector<UID> hyperlinks;
    void ReadWrite(IPMStream* s) {
        int32_t count = 0;
        s->XferInt32(count);
        for (int32_t i = 0; i < count && Good(s); ++i) {
            UID uid;
            s->XferReference(uid);
            hyperlinks.push_back(uid);
        }
        int32_t pairs = 0;
        s->XferInt32(pairs);
        for (int32_t i = 0; i < pairs && Good(s); ++i) {
            UID swatch;
            int32_t index = 0;
            s->XferReference(swatch);
            s->XferInt32(index);
        }
        if (count < 0 || pairs < 0) s->SetStreamState(kStreamStateFailure);
    }
};

ErrorCode CheckHyperlinks(const ObjectModel& model, DataBase& db) {
    bool ok = true;
    std::map<UID, ClassID> classes;
    std::map<UID, HyperlinkRecord> records;
    std::vector<UID> listed;
    bool anyHyperlinkData = false;
    db.VisitStoredImages([&](UID uid, ClassID cls, const ImageMap& images) {
        classes[uid] = cls;
        for (const auto& [impl, image] : images) {
            if (!ok) return;
            if (impl == kPersistHyperlinkDataImpl) {
                HyperlinkRecord r;
                ok = DecodeImage(image, &r);
                records.emplace(uid, r);
                anyHyperlinkData = anyHyperlinkData || r.owner != kInvalidUID || cls != kHyperlinkTextMarkerBoss;
            } else if (impl == kPersistHyperlinkListImpl) {
                ListRecord list;
                ok = DecodeImage(image, &list);
                listed.insert(listed.end(), list.hyperlinks.begin(), list.hyperlinks.end());
            }
        }
    });
    if (!ok) return kDamagedFileError;
    const auto is = [&](UID uid, ClassID cls) {
        auto it = classes.find(uid);
        return it != classes.end() && model.IsDerivedFrom(it->second, cls);
    };
    const auto record = [&](UID uid) -> const HyperlinkRecord* {
        auto it = records.find(uid);
        return it != records.end() ? &it->second : nullptr;
    };
    std::set<UID> once;
    for (UID h : listed)
        if (!is(h, kHyperlinkBoss) || !once.insert(h).second) return kDamagedFileError;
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
                return kDamagedFileError;
            const bool anchorDestination = is(r.destination, kTextAnchorDestinationBoss);
            if (r.destination != kInvalidUID &&
                (d == nullptr || (!anchorDestination && !is(r.destination, kPageDestinationBoss) &&
                                  !is(r.destination, kURLDestinationBoss)) ||
                 (!anchorDestination && d->owner != uid)))
                return kDamagedFileError;
            if (once.count(uid) == 0) return kDamagedFileError;
        } else if (source || pageOrURL || anchor) {
            if (r.owner != kInvalidUID) {
                if (!is(r.owner, kHyperlinkBoss) || owner == nullptr) return kDamagedFileError;
                if ((source && owner->source != uid) || (!source && owner->destination != uid)) return kDamagedFileError;
            }
            if (is(uid, kTextSourceBoss) && !is(r.target, kTextStoryBoss)) return kDamagedFileError;
            if (source && r.format != kInvalidUID && !is(r.format, kCrossReferenceFormatBoss)) return kDamagedFileError;
            if (anchor && r.target != kInvalidUID) {
                const HyperlinkRecord* marker = record(r.target);
                auto unit = units.find(r.target);
                if (!is(r.target, kHyperlinkTextMarkerBoss) || marker == nullptr || marker->owner != uid ||
                    unit == units.end() || unit->second.unit != kTextChar_ZeroWidthNonBreakingSpace ||
                    unit->second.story != marker->target)
                    return kDamagedFileError;
            }
        } else if (is(uid, kHyperlinkTextMarkerBoss) && r.owner != kInvalidUID) {
            if (!is(r.owner, kTextAnchorDestinationBoss) || owner == nullptr || owner->target != uid)
                return kDamagedFileError;
        }
    }
    return kSuccess;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckHyperlinks); }
};
const CheckRegistration gCheck;

}  // namespace
