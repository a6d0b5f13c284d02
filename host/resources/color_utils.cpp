// The host's colour utility.
#include "host/resources/color_utils.h"

#include <algorithm>
#include <cmath>

#include "host/core/database.h"
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/resources/swatch_list.h"

namespace {

// Packs the components of an RGB swatch into one 0xRRGGBB integer and splits such an integer back
// into 0-1 components. Hyperlink border indices and script conversions are passed on to functions
// installed from outside. Those functions sit in the two globals here, which the setters at the
// end write and the methods read on each call, so until something is installed the index is 8 and
// the script calls return kFailure.
HyperlinkColorIndexLookup gLookup = nullptr;
ColorScriptHooks gScriptHooks;

class ColorUtils final : public CPMUnknown<IColorUtils> {
public:
    explicit ColorUtils(IPMUnknown* boss) : CPMUnknown(boss) {}
    int32_t GetUIColorValue(const UIDRef& swatch, int32_t) override {
        InterfacePtr<IColorData> color(swatch);
        if (!color || color->GetColorSpace() != kPMCsCalRGB || color->GetColorComponents().size() != 3) return -1;
        int32_t value = 0;
        for (double c : color->GetColorComponents()) {
            // NaN is caught first, because clamp would pass it on and lround has no defined result
            // for it.
            const double scaled = std::isnan(c) ? 0.0 : std::clamp(c, 0.0, 1.0) * 255.0;
            // The first component ends in the top byte: 1, 0.5 and 0 scale to 255, 127.5 and 0 and
            // give 0xFF8000.
            value = (value << 8) | static_cast<int32_t>(std::lround(scaled));
        }
        return value;
    }
    int32_t GetHyperlinkBorderColorIndex(UID swatch, IDocument* document) override {
        IDataBase* db = document != nullptr ? ::GetDataBase(document) : nullptr;
        return db != nullptr && gLookup != nullptr ? gLookup(db, swatch) : 8;
    }
    void GetRGBComponents(int32_t color, double* red, double* green, double* blue) override {
        // Without this test the -1 of GetUIColorValue would come out as white, as its low 24 bits
        // are set.
        const int32_t value = color >= 0 && color <= 0xFFFFFF ? color : 0;
        if (red != nullptr) *red = ((value >> 16) & 0xFF) / 255.0;
        if (green != nullptr) *green = ((value >> 8) & 0xFF) / 255.0;
        if (blue != nullptr) *blue = (value & 0xFF) / 255.0;
    }
    ErrorCode AppendColorScriptData(int32_t color, ScriptRequest* request, const ScriptObject& target,
                                    ScriptID property) override {
        return gScriptHooks.append != nullptr ? gScriptHooks.append(color, request, target, property) : kFailure;
    }
    ErrorCode GetColorFromScriptData(const ScriptData& value, ScriptRequest* request, ScriptID property,
                                     int32_t* color) override {
        return gScriptHooks.read != nullptr ? gScriptHooks.read(value, request, property, color) : kFailure;
    }
};

struct ColorUtilsAddIn {
    ColorUtilsAddIn() {
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{IColorUtils::kIID, kColorUtilsImpl}}});
    }
};
const ColorUtilsAddIn gAddIn;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(ColorUtils, kColorUtilsImpl)

void SetHyperlinkColorIndexLookup(HyperlinkColorIndexLookup lookup) { gLookup = lookup; }

void SetColorScriptHooks(const ColorScriptHooks& hooks) { gScriptHooks = hooks; }
