// The check of an opened document's link records: each link, link resource, content name and
// place-preferences record reads whole (every count within its bytes, nothing left over); a
// resource holds only the flags the host knows and bytes only when embedded; a link names no
// resource or an object of kLinkResourceBoss. Any failure makes the file kDamagedFileError.
#include <map>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/links/links_internal.h"

using namespace links_internal;

namespace {

ErrorCode CheckLinks(const ObjectModel& model, DataBase& db) {
    bool ok = true;
    std::map<UID, ClassID> classes;
    std::vector<UID> named;  // resources the links name
    db.VisitStoredImages([&](UID uid, ClassID cls, const ImageMap& images) {
        classes[uid] = cls;
        for (const auto& [impl, image] : images) {
            if (!ok) return;
            if (impl == kPersistLinkImpl) {
                LinkRecord link;
                ok = DecodeImage(image, &link);
                if (link.resource != kInvalidUID) named.push_back(link.resource);
            } else if (impl == kPersistLinkResourceImpl) {
                ResourceRecord resource;
                ok = DecodeImage(image, &resource);
            } else if (impl == kPersistContentNameImpl) {
                NameRecord name;
                ok = DecodeImage(image, &name);
            } else if (impl == kPersistPlacePrefsImpl) {
                PlacePrefsRecord prefs;
                ok = DecodeImage(image, &prefs);
            }
        }
    });
    for (UID uid : named) {
        auto it = classes.find(uid);
        if (!ok || it == classes.end() || !model.IsDerivedFrom(it->second, kLinkResourceBoss)) return kDamagedFileError;
    }
    return ok ? kSuccess : kDamagedFileError;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckLinks); }
};
const CheckRegistration gCheck;

}  // namespace
