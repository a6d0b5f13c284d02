// The swatch utility.
#include "host/resources/swatch_utils.h"

#include <cmath>
#include <string>
#include <vector>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/host.h"
#include "host/resources/resources_internal.h"
#include "host/resources/swatch_list.h"

using namespace resources_internal;

namespace {

// The first swatch of a kind in a database's workspace list.
UID FirstOfKind(IDataBase* db, SwatchKind kind) {
    InterfacePtr<ISwatchList> list(WorkspaceOf(db));
    for (int32_t i = 0; list && i < list->GetSwatchCount(); ++i) {
        const UID uid = list->GetNthSwatchUID(i);
        InterfacePtr<ISwatchData> data(db, uid);
        // An entry without swatch data is skipped rather than ending the search. List order
        // decides between several swatches of one kind: the earliest is the answer.
        if (data && data->GetKind() == kind) return uid;
    }
    return kInvalidUID;
}

// Makes a swatch through the create-swatch command; kInvalidUID when it fails.
UID MakeSwatch(IDataBase* db, const PMString& name, SwatchKind kind, int32_t space, const std::vector<double>& values,
               UID base, double tint) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCreateColorSwatchCmdBoss));
    InterfacePtr<IColorData> color(cmd, IColorData::kIID);
    InterfacePtr<ISwatchData> data(cmd, ISwatchData::kIID);
    InterfacePtr<IUIDData> target(cmd, IUIDData::kIID);
    const UIDRef workspace = WorkspaceOf(db);
    // All interfaces and the workspace are checked before anything is set, so the command is never
    // processed half filled.
    if (!cmd || !color || !data || !target || !workspace.IsValid()) return kInvalidUID;
    color->SetColorData(space, values);
    data->Set(name, kind, base, tint);
    // The command accepts any object of the database as its target, and the workspace itself is
    // one that is sure to exist here.
    target->Set(workspace);
    // The item list can be read only after processing, because the command's Do puts the new
    // swatch there. The test for an empty list protects the access to item 0 below.
    if (CmdUtils::ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->empty()) return kInvalidUID;
    return (*cmd->GetItemList())[0];
}

// The null test must come first, since the rest dereferences v. Both bounds are allowed values;
// NaN and the infinities fail.
bool InRange(const double* v, double low, double high) { return v != nullptr && std::isfinite(*v) && *v >= low && *v <= high; }

// Keeps no swatches or cache of its own: each request searches the workspace's list afresh, so
// swatches added or undone between calls are taken into account.
class SwatchUtils final : public CPMUnknown<ISwatchUtils> {
public:
    explicit SwatchUtils(IPMUnknown* boss) : CPMUnknown(boss) {}

    // Builds the tint's name from the base's name and the rounded percentage, looks that name up,
    // and runs the create command only when the list has no such swatch.
    UID GetTintSwatch(const UIDRef& base, double tint) override {
        IDataBase* db = base.GetDataBase();
        InterfacePtr<ISwatchData> baseData(base);
        InterfacePtr<IColorData> baseColor(base);
        // The range applies to the percentage as given, before rounding: 100.4 is refused although
        // it would round to 100.
        if (!baseData || !baseColor || baseData->GetKind() == kNoneSwatch || !InRange(&tint, 0, 100)) return kInvalidUID;
        // std::round takes halves away from zero, so 12.5 becomes 13 and shares its swatch with
        // 13.2.
        const double whole = std::round(tint);
        PMString name = baseData->GetName();
        // A base "Black" with tint 49.6 gives "Black 50%". The cast is harmless because whole lies
        // between 0 and 100.
        name.Append(" ").Append(std::to_string(static_cast<int>(whole)).c_str()).Append("%");
        name.SetTranslatable(false);
        const UID found = FindSwatchByName(WorkspaceOf(db), name);
        if (found != kInvalidUID) return found;
        // The tint takes over the base's colour components unchanged; the percentage is not
        // multiplied in but stored beside them, with the base's UID.
        return MakeSwatch(db, name, kTintSwatch, baseColor->GetColorSpace(), baseColor->GetColorComponents(),
                          base.GetUID(), whole);
    }

    UID GetProcessCMYKSwatch(const IPMUnknown* ws, const PMString& name, const double* c, const double* m,
                             const double* y, const double* k, const PMString&) override {
        // The process and spot getters differ only in the kind they pass on; the reserved argument
        // is ignored.
        return Cmyk(ws, name, kProcessSwatch, c, m, y, k);
    }
    UID GetProcessRGBSwatch(const IPMUnknown* ws, const PMString& name, const double* r, const double* g,
                            const double* b, const PMString&) override {
        return Rgb(ws, name, kProcessSwatch, r, g, b);
    }
    UID GetProcessLabSwatch(const IPMUnknown* ws, const PMString& name, const double* l, const double* a,
                            const double* b, const PMString&) override {
        return Lab(ws, name, kProcessSwatch, l, a, b);
    }
    UID GetSpotCMYKSwatch(const IPMUnknown* ws, const PMString& name, const double* c, const double* m,
                          const double* y, const double* k, const PMString&) override {
        return Cmyk(ws, name, kSpotSwatch, c, m, y, k);
    }
    UID GetSpotRGBSwatch(const IPMUnknown* ws, const PMString& name, const double* r, const double* g,
                         const double* b, const PMString&) override {
        return Rgb(ws, name, kSpotSwatch, r, g, b);
    }
    UID GetSpotLabSwatch(const IPMUnknown* ws, const PMString& name, const double* l, const double* a,
                         const double* b, const PMString&) override {
        return Lab(ws, name, kSpotSwatch, l, a, b);
    }

    // These four search by kind, not by name, so the answer doesn't depend on what the swatch is
    // called.
    UID GetNoneSwatchUID(IDataBase* db) override { return FirstOfKind(db, kNoneSwatch); }
    UID GetBlackSwatchUID(IDataBase* db) override { return FirstOfKind(db, kBlackSwatch); }
    UID GetPaperSwatchUID(IDataBase* db) override { return FirstOfKind(db, kPaperSwatch); }
    UID GetRegistrationSwatchUID(IDataBase* db) override { return FirstOfKind(db, kRegistrationSwatch); }

    bool FindSwatch(UID* swatch, const PMString& name, IDataBase* db) override {
        const UID found = FindSwatchByName(WorkspaceOf(db), name);
        // A caller that only asks whether the name exists may pass null. Otherwise the output is
        // written on a miss too, as kInvalidUID.
        if (swatch != nullptr) *swatch = found;
        return found != kInvalidUID;
    }

    PMString GetSwatchName(IDataBase* db, UID swatch) override {
        InterfacePtr<ISwatchData> data(db, swatch);
        return data ? data->GetName() : Plain("");
    }

private:
    UID Cmyk(const IPMUnknown* ws, const PMString& name, SwatchKind kind, const double* c, const double* m,
             const double* y, const double* k) {
        // These checks must precede the next line, which dereferences all four pointers. The order
        // C, M, Y, K there is the component order of the colour space.
        if (!InRange(c, 0, 1) || !InRange(m, 0, 1) || !InRange(y, 0, 1) || !InRange(k, 0, 1)) return kInvalidUID;
        return FindOrMake(ws, name, kind, kPMCsCalCMYK, {*c, *m, *y, *k});
    }
    UID Rgb(const IPMUnknown* ws, const PMString& name, SwatchKind kind, const double* r, const double* g,
            const double* b) {
        if (!InRange(r, 0, 1) || !InRange(g, 0, 1) || !InRange(b, 0, 1)) return kInvalidUID;
        return FindOrMake(ws, name, kind, kPMCsCalRGB, {*r, *g, *b});
    }
    UID Lab(const IPMUnknown* ws, const PMString& name, SwatchKind kind, const double* l, const double* a,
            const double* b) {
        // The limits of a and b are not symmetrical: -128 passes, 128 is refused.
        if (!InRange(l, 0, 100) || !InRange(a, -128, 127) || !InRange(b, -128, 127)) return kInvalidUID;
        return FindOrMake(ws, name, kind, kPMCsLab, {*l, *a, *b});
    }
    // Common end of the six process and spot getters, which pass values already checked. An
    // existing swatch of the name is returned without comparing its kind or colour with those
    // asked for.
    static UID FindOrMake(const IPMUnknown* ws, const PMString& given, SwatchKind kind, int32_t space,
                          const std::vector<double>& values) {
        IDataBase* db = ::GetDataBase(ws);
        if (db == nullptr) return kInvalidUID;
        // With no name given, CMYK 0.15, 1, 1, 0 becomes "C=15 M=100 Y=100 K=0", which finds the
        // built-in swatch of that name if the list still has it.
        PMString name = given.empty() ? SwatchValueName(space, values) : given;
        name.SetTranslatable(false);
        const UID found = FindSwatchByName(WorkspaceOf(db), name);
        if (found != kInvalidUID) return found;
        // Only tints have a base and a percentage of their own, so other kinds get kInvalidUID and
        // 100, as ISwatchData lays down.
        return MakeSwatch(db, name, kind, space, values, kInvalidUID, 100);
    }
};

struct SwatchUtilsAddIn {
    SwatchUtilsAddIn() {
        // Adds the interface to the utils boss by pairing its ID with an implementation ID. The
        // registration at the end of the file must use the same implementation ID.
        HostAddInDefinitions().push_back(AddInDefinition{kUtilsBoss, {{ISwatchUtils::kIID, kSwatchUtilsImpl}}});
    }
};
// Nothing reads this object; constructing it during static initialisation is what adds the
// definition.
const SwatchUtilsAddIn gAddIn;

}  // namespace

REGISTER_HOST_IMPLEMENTATION(SwatchUtils, kSwatchUtilsImpl)
