// The check of an opened document's link records: each link, link resource, content name and
// place-preferences record reads whole (every count within its bytes, nothing left over); a
// resource holds only the flags the host knows and bytes only when embedded; a link names no
// resource or an object of kLinkResourceBoss. Any failure makes the file kDamagedFileError,
// noted by its check: record.unreadable, record.left-over or record.value for a record,
// link.resource for a link naming something else.
#include <map>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/links/links_internal.h"

using namespace links_internal;
using stream_records::RecordRead;

namespace {

ErrorCode CheckLinks(const ObjectModel& model, DataBase& db, DocumentDamage& damage) {
    std::map<UID, ClassID> classes;
    std::vector<std::pair<UID, UID>> named;  // links and the resources they name
    db.VisitStoredImages([&](UID uid, ClassID cls, const ImageMap& images) {
        classes[uid] = cls;
        for (const auto& [impl, image] : images) {
            if (damage.Found()) return;
            RecordRead read;
            if (impl == kPersistLinkImpl) {
                LinkRecord link;
                read = DecodeImage(image, &link);
                if (link.resource != kInvalidUID) named.emplace_back(uid, link.resource);
            } else if (impl == kPersistLinkResourceImpl) {
                ResourceRecord resource;
                read = DecodeImage(image, &resource);
            } else if (impl == kPersistContentNameImpl) {
                NameRecord name;
                read = DecodeImage(image, &name);
            } else if (impl == kPersistPlacePrefsImpl) {
                PlacePrefsRecord prefs;
                read = DecodeImage(image, &prefs);
            }
            if (!read) NoteDamage(damage, read.Check(), uid, impl);
        }
    });
    if (damage.Found()) return kDamagedFileError;
    for (const auto& [link, resource] : named) {
        auto it = classes.find(resource);
        if (it == classes.end() || !model.IsDerivedFrom(it->second, kLinkResourceBoss))
            return Damaged(damage, "link.resource", link, kPersistLinkImpl);
    }
    return kSuccess;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckLinks); }
};
const CheckRegistration gCheck;

}  // namespace
