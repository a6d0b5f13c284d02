// IColorUtils: the colour utility on the utils boss, which gives the user-interface colour
// value of a swatch.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

class IDataBase;
class IDocument;

class IColorUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICOLORUTILS;
    // The colour of an RGB swatch as 0xRRGGBB (each component scaled to 0-255 and rounded,
    // clamped to that range); -1 for a missing swatch or another colour space. The options
    // are reserved (0).
    virtual int32_t GetUIColorValue(const UIDRef& swatch, int32_t options) = 0;
    // Op 8: the border-colour index hyperlinks keep for a swatch of a document (8 unless one
    // was set, and 8 without a document).
    virtual int32_t GetHyperlinkBorderColorIndex(UID swatch, IDocument* document) = 0;
};

// Where op 8 finds the index: host/links sets it when it loads (the index is kept with the
// document's hyperlinks); until then every swatch answers 8.
using HyperlinkColorIndexLookup = int32_t (*)(IDataBase* db, UID swatch);
void SetHyperlinkColorIndexLookup(HyperlinkColorIndexLookup lookup);
