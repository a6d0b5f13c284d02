// The check of an opened document's graphic attributes, text wrap and contour records.
//
// Each record must read whole and hold values its kind allows (graphic_attributes.h,
// text_wrap.h): known attribute IDs in ascending order, values in range, wrap modes, sides,
// offsets, contour types and bytes the host knows. Across records: a colour names a swatch, a
// stroke type a stroke style of its class, an arrowhead a provider of kArrowHeadService. Any
// failure makes the file kDamagedFileError.
#include <map>
#include <vector>

#include "host/core/database.h"
#include "host/core/host_ids.h"
#include "host/layout/graphic_records.h"

using namespace layout_records;

namespace {

template <class Record>
bool DecodeWhole(const std::string& image, Record* record) {
    ImageReader reader(image);
    record->Xfer(reader);
    return reader.Good() && reader.AtEnd() && record->Valid();
}

ErrorCode CheckGraphics(const ObjectModel& model, DataBase& db) {
    std::map<UID, ClassID> classes;
    std::vector<GraphicAttrEntry> references;
    bool ok = true;
    db.VisitStoredImages([&](UID uid, ClassID cls, const ImageMap& images) {
        classes[uid] = cls;
        for (const auto& [impl, image] : images) {
            if (!ok) return;
            if (impl == kPersistGraphicAttributesImpl) {
                GraphicAttrsRecord record;
                ok = DecodeWhole(image, &record);
                references.insert(references.end(), record.entries.begin(), record.entries.end());
            } else if (impl == kPersistTextWrapImpl) {
                TextWrapRecord record;
                ok = DecodeWhole(image, &record);
            } else if (impl == kPersistContourWrapImpl) {
                ContourRecord record;
                ok = DecodeWhole(image, &record);
            }
        }
    });
    if (!ok) return kDamagedFileError;
    const auto classOf = [&classes](UID uid) {
        auto it = classes.find(uid);
        return it != classes.end() ? it->second : kInvalidClass;
    };
    for (const GraphicAttrEntry& e : references)
        if (!GraphicAttrReferencesFit(classOf, model, e.id, e.value)) return kDamagedFileError;
    return kSuccess;
}

struct CheckRegistration {
    CheckRegistration() { AddDocumentCheck(&CheckGraphics); }
};
const CheckRegistration gCheck;

}  // namespace
