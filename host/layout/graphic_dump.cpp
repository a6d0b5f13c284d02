// The outline's fields of graphic attributes, text wrap and contour on page items, shown only
// where an item has them (attributes) or they differ from a new item's (wrap, contour).
#include <cstdio>
#include <string>

#include "host/core/database.h"
#include "host/layout/document_dump.h"
#include "host/layout/graphic_attributes.h"
#include "host/layout/text_wrap.h"

namespace {

// The cast to unsigned keeps an ID with its top bit set from being treated as negative. 26 gives
// 0x1A, and the longest result, 0x and eight digits, fits the buffer with its terminator.
std::string HexClass(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<uint32_t>(v));
    return buf;
}

// The kind decides which members of the value are read: real for reals and percents, both integers
// for a stroke type, first alone for the rest. A stroke type with first 26 and second 300 reads
// 0x1A/300.
std::string ValueText(const GraphicAttrSpec& spec, const GraphicAttrValue& v) {
    switch (spec.kind) {
        case GraphicAttrKind::kReal:
        case GraphicAttrKind::kPercent: return FormatDumpNumber(v.real);
        case GraphicAttrKind::kStrokeType: return HexClass(v.first) + "/" + std::to_string(static_cast<uint32_t>(v.second));
        case GraphicAttrKind::kArrowHead:
        case GraphicAttrKind::kCornerEffect: return v.first == 0 ? "0" : HexClass(v.first);
        case GraphicAttrKind::kSwatch: return std::to_string(static_cast<uint32_t>(v.first));
        default: return std::to_string(v.first);
    }
}

// Only data that is stored: an outline does not make what an item never had.
bool Stored(IDataBase* db, UID uid, ImplementationID impl) {
    // CaptureImage is reached through DataBase, so a null pointer or another kind of IDataBase
    // counts as having nothing stored.
    auto* full = dynamic_cast<DataBase*>(db);
    return full != nullptr && full->CaptureImage(uid, impl).has_value();
}

}  // namespace

void WriteGraphicDumpFields(IDataBase* db, UID uid, DumpLine& line) {
    if (Stored(db, uid, kPersistGraphicAttributesImpl)) {
        InterfacePtr<IGraphicAttributes> attrs(db, uid);
        std::string text;
        // Without the interface the loop runs over an empty list, so its body never dereferences a
        // null attrs.
        for (ClassID id : attrs ? attrs->GetAttributeIDs() : std::vector<ClassID>{}) {
            GraphicAttrValue v;
            const auto spec = GraphicAttrSpecOf(id);
            if (!spec || !attrs->GetAttribute(id, &v)) continue;
            // The comma precedes every entry but the first, giving a form like a=1,b=2 inside the
            // braces.
            text += (text.empty() ? "" : ",") + std::string(spec->name) + "=" + ValueText(*spec, v);
        }
        // A stored record that yields no entries leaves the field out instead of writing empty
        // braces.
        if (!text.empty()) line.Raw("attrs", "{" + text + "}");
    }
    if (Stored(db, uid, kPersistTextWrapImpl)) {
        InterfacePtr<ITextWrap> wrap(db, uid);
        const TextWrapSettings w = wrap ? wrap->GetSettings() : TextWrapSettings{};
        const TextWrapSettings none;
        // One difference from a default-constructed value is enough to write all eight values, so
        // each keeps its position. A missing interface yields the defaults and therefore no field.
        if (w.mode != none.mode || w.side != none.side || w.invert != none.invert || w.offsets != none.offsets ||
            w.uniform != none.uniform)
            line.Raw("wrap", "(" + std::to_string(w.mode) + "," + std::to_string(w.side) + "," +
                                 std::to_string(w.invert ? 1 : 0) + "," + FormatDumpNumber(w.offsets[0]) + "," +
                                 FormatDumpNumber(w.offsets[1]) + "," + FormatDumpNumber(w.offsets[2]) + "," +
                                 FormatDumpNumber(w.offsets[3]) + "," + std::to_string(w.uniform ? 1 : 0) + ")");
    }
    if (Stored(db, uid, kPersistContourWrapImpl)) {
        InterfacePtr<IContourWrap> contour(db, uid);
        const ContourSettings c = contour ? contour->GetSettings() : ContourSettings{};
        const ContourSettings none;
        if (c.type != none.type || c.value != none.value || c.byte != none.byte ||
            c.includeInsideEdges != none.includeInsideEdges || c.pathIndex != none.pathIndex)
            line.Raw("contour", "(" + std::to_string(c.type) + "," + FormatDumpNumber(c.value) + "," +
                                    std::to_string(c.byte) + "," + std::to_string(c.includeInsideEdges ? 1 : 0) + "," +
                                    std::to_string(c.pathIndex) + ")");
    }
}

namespace {

struct Registration {
    Registration() {
        // These are the same three implementations the writer tests with Stored; keep the two in
        // step.
        RegisterDumpItemFields(&WriteGraphicDumpFields,
                               {kPersistGraphicAttributesImpl, kPersistTextWrapImpl, kPersistContourWrapImpl});
    }
};
// Constructing this object during static initialization performs the registration.
const Registration gRegistration;

}  // namespace
