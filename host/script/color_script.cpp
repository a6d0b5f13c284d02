// The colour script reads and writes of IColorUtils (ops 6 and 12), set as its hooks when this
// library loads: colours as lists of three components 0-255, or session swatches by name.
#include "host/core/host.h"
#include "host/core/session.h"
#include "host/resources/color_utils.h"
#include "host/resources/swatch_list.h"
#include "host/script/script_data.h"
#include "host/script/script_request.h"
#include "host/script/script_utils.h"

namespace {

// Converts between a colour packed into 24 bits and its script form. AppendColor splits the number
// into bytes for the reply; ReadColor packs three components, or looks up a swatch when the value
// is text. Both hand bad input to the error utility and return its code, and a static object
// installs the pair.
InterfacePtr<IScriptErrorUtils> Errors() { return InterfacePtr<IScriptErrorUtils>(UtilsBoss::QueryUtils<IScriptErrorUtils>()); }

ErrorCode AppendColor(int32_t color, ScriptRequest* request, const ScriptObject& target, ScriptID property) {
    if (color < 0 || color > 0xFFFFFF) return Errors()->SetInvalidValueError(request, property, -1);
    ScriptList components;
    // High byte first: 0xFF8000 gives 255, 128, 0.
    for (int shift : {16, 8, 0}) {
        ScriptData c;
        c.SetInt32((color >> shift) & 0xFF);
        components.push_back(c);
    }
    ScriptData value;
    value.SetList(std::move(components));
    request->AppendReturnData(target, property, value);
    return kSuccess;
}

ErrorCode ReadColor(const ScriptData& value, ScriptRequest* request, ScriptID property, int32_t* color) {
    PMString name;
    // Text is tried first; a value of another type falls through to the list form.
    if (value.GetPMString(&name) == kSuccess) {
        const UID swatch = FindSwatchByName(GetSessionWorkspaceRef(), name);
        InterfacePtr<IColorUtils> utils(UtilsBoss::QueryUtils<IColorUtils>());
        // A missing swatch or utility gives -1, so the test below covers these and a negative
        // answer from the utility alike.
        const int32_t rgb = swatch != kInvalidUID && utils ? utils->GetUIColorValue(UIDRef(GetSessionDataBase(), swatch), 0) : -1;
        if (rgb < 0) return Errors()->SetInvalidValueError(request, property, -1);
        *color = rgb;
        return kSuccess;
    }
    ScriptList components;
    if (value.GetList(&components) != kSuccess)
        return Errors()->SetWrongTypeError(request, property, kScriptWrongTypeError);
    if (components.size() != 3) return Errors()->SetInvalidValueError(request, property, -1);
    int32_t rgb = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
        int32_t c = 0;
        if (components[i].GetInt32(&c) != kSuccess)
            return Errors()->SetWrongTypeError(request, property, kScriptWrongTypeError);
        // Reports the position of the bad component, where faults of the whole value report -1.
        // Without this check, extra bits would spill into the neighbouring bytes.
        if (c < 0 || c > 255) return Errors()->SetInvalidValueError(request, property, static_cast<int32_t>(i));
        // 255, 128, 0 builds up as 0xFF, 0xFF80, 0xFF8000, the reverse of AppendColor.
        rgb = (rgb << 8) | c;
    }
    *color = rgb;
    return kSuccess;
}

struct ColorScriptRegistration {
    ColorScriptRegistration() { SetColorScriptHooks(ColorScriptHooks{&AppendColor, &ReadColor}); }
};
// Its constructor sets the hooks at load; the object is not used otherwise.
const ColorScriptRegistration gRegistration;

}  // namespace
