// IColorUtils: the colour utility on the utils boss, which gives the user-interface colour
// value of a swatch.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/uid.h"

class IDataBase;
class IDocument;
class ScriptData;
class ScriptRequest;
struct ScriptObject;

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
    // Op 9: the red, green and blue (0-1) of a user-interface colour value (0xRRGGBB); a value
    // outside 0 to 0xFFFFFF (no colour) gives black.
    virtual void GetRGBComponents(int32_t color, double* red, double* green, double* blue) = 0;
    // The colour script reads and writes, served by host/script (kFailure until it is loaded).
    // Op 6: appends a colour (0xRRGGBB) to the request as the value of a property of the target:
    // a list of its three components, 0-255; a negative colour is invalid.
    [[nodiscard]] virtual ErrorCode AppendColorScriptData(int32_t color, ScriptRequest* request, const ScriptObject& target,
                                                          ScriptID property) = 0;
    // Op 12: the colour (0xRRGGBB) a script value gives: a list of three integers 0-255, or the
    // name of a swatch of the session (its colour by GetUIColorValue). A value of another type
    // gets the host's wrong-type error, a list of another length, a component out of range or a
    // name of no RGB swatch the invalid-value error (naming the component), on the request.
    [[nodiscard]] virtual ErrorCode GetColorFromScriptData(const ScriptData& value, ScriptRequest* request,
                                                           ScriptID property, int32_t* color) = 0;
};

// The script side of ops 6 and 12, set by host/script when it loads.
struct ColorScriptHooks {
    ErrorCode (*append)(int32_t color, ScriptRequest* request, const ScriptObject& target, ScriptID property) = nullptr;
    ErrorCode (*read)(const ScriptData& value, ScriptRequest* request, ScriptID property, int32_t* color) = nullptr;
};
void SetColorScriptHooks(const ColorScriptHooks& hooks);

// Where op 8 finds the index: host/links sets it when it loads (the index is kept with the
// document's hyperlinks); until then every swatch answers 8.
using HyperlinkColorIndexLookup = int32_t (*)(IDataBase* db, UID swatch);
void SetHyperlinkColorIndexLookup(HyperlinkColorIndexLookup lookup);
