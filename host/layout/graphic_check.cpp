// The check of an opened document's graphic attributes, text wrap and contour records.
//
// Each record must read whole and hold values its kind allows (graphic_attributes.h,
// text_wrap.h): known attribute IDs in ascending order, values in range, wrap modes, sides,
// offsets, contour types and bytes the host knows (record.unreadable, record.left-over,
// record.value). Across records: a colour names a swatch, a stroke type a stroke style of its
// class, an arrowhead a provider of kArrowHeadService (graphic.reference, naming the object
// and its attributes record). Any failure makes the file kDamagedFileError.
#include <map>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/core/stream_records.h"
#include "host/layout/graphic_records.h"

using namespace layout_records;
using stream_records::DecodeImage;
using stream_records::RecordRead;

namespace {

ErrorCode CheckGraphics(const ObjectModel& model, DataBase& db, DocumentDamage& damage) {
    std::map<UID, ClassID> classes;
    // The attributes that name other objects, with the object that holds them.
    std::vector<std::pair<UID, GraphicAttrEntry>> references;
    db.VisitStoredImages([&](UID uid, ClassID cls, const ImageMap& images) {
        classes[uid] = cls;
        for (const auto& [impl, image] : images) {
            if (damage.Found()) return;
            RecordRead read;
            if (impl == kPersistGraphicAttributesImpl) {
                GraphicAttrsRecord record;
                read = DecodeImage(image, &record);
                for (const GraphicAttrEntry& e : record.entries) references.emplace_back(uid, e);
            } else if (impl == kPersistTextWrapImpl) {
                TextWrapRecord record;
                read = DecodeImage(image, &record);
            } else if (impl == kPersistContourWrapImpl) {
                ContourRecord record;
                read = DecodeImage(image, &record);
            }
            if (!read) NoteDamage(damage, read.Check(), uid, impl);
        }
    });
    if (damage.Found()) return kDamagedFileError;
    const auto classOf = [&classes](UID uid) {
        auto it = classes.find(uid);
        return it != classes.end() ? it->second : kInvalidClass;
    };
    for (const auto& [holder, e] : references)
        if (!GraphicAttrReferencesFit(classOf, model, e.id, e.value))
            return Damaged(damage, "graphic.reference", holder, kPersistGraphicAttributesImpl);
    return kSuccess;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckGraphics); }
};
const CheckRegistration gCheck;

}  // namespace
