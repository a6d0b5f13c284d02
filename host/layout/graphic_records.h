// Private to host/layout: the stored records of graphic attributes, text wrap and contour
// (one codec each, used by the implementations and the check of opened documents) and the
// checks their values share with the commands.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/layout/graphic_attributes.h"
#include "host/layout/layout_records.h"
#include "host/layout/layout_utils.h"
#include "host/layout/text_wrap.h"

class ObjectModel;

namespace layout_records {

struct GraphicAttrEntry {
    ClassID id;
    GraphicAttrValue value;
};

struct GraphicAttrsRecord {
    std::vector<GraphicAttrEntry> entries;  // ascending IDs
    template <class X>
    void Xfer(X& x) {
        XferList(x, entries, [&x](GraphicAttrEntry& e) {
            int32_t id = static_cast<int32_t>(e.id.Get());
            x.Int32(id);
            e.id = ClassID(static_cast<uint32_t>(id));
            x.Real(e.value.real);
            x.Int32(e.value.first);
            x.Int32(e.value.second);
        });
    }
    bool Valid() const {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0 && !(entries[i - 1].id.Get() < entries[i].id.Get())) return false;
            if (!IsValidGraphicAttrValue(entries[i].id, entries[i].value)) return false;
        }
        return true;
    }
};

// Whether the UIDs and classes an attribute value names are what it wants, given the class of
// each UID of its database (kInvalidClass for none).
bool GraphicAttrReferencesFit(const std::function<ClassID(UID)>& classOf, const ObjectModel& model, ClassID id,
                              const GraphicAttrValue& value);

inline bool ValidWrapOffset(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxLayoutSize; }

struct TextWrapRecord {
    TextWrapSettings wrap;
    template <class X>
    void Xfer(X& x) {
        x.Int32(wrap.mode);
        x.Int32(wrap.side);
        x.Bool(wrap.invert);
        double* v[4] = {&wrap.offsets[0], &wrap.offsets[1], &wrap.offsets[2], &wrap.offsets[3]};
        x.Reals(v);
        x.Bool(wrap.uniform);
    }
    bool Valid() const { return IsValidTextWrap(wrap); }
};

struct ContourRecord {
    ContourSettings contour;
    template <class X>
    void Xfer(X& x) {
        x.Int32(contour.type);
        x.Real(contour.value);
        x.Int32(contour.byte);
        x.Bool(contour.includeInsideEdges);
        x.Int32(contour.pathIndex);
    }
    bool Valid() const { return IsValidContour(contour); }
};

}  // namespace layout_records
