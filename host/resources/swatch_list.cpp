// Swatches, the workspaces' swatch lists, the built-in swatches and the create-swatch command.
#include "host/resources/swatch_list.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/pm_stream.h"
#include "host/core/session.h"
#include "host/core/subject.h"
#include "host/resources/resources_internal.h"

using namespace resources_internal;

namespace {

// Keeps swatches as database objects with two records, the colour and the swatch data, and keeps
// each workspace's ordered list of their UIDs. Both interfaces have a plain form, which the create
// command carries as its input, and a persistent form on the swatch, which calls PreDirty and then
// runs the plain form's setter. The command checks its input, creates the object, copies the
// values over, lists the UID and returns it as its item list. The built-in swatches are created,
// filled and listed in the same order, without a command. Names are not indexed, so finding one
// walks the list.
class ColorData : public CPMUnknown<IColorData> {
public:
    explicit ColorData(IPMUnknown* boss) : CPMUnknown(boss) {}
    void SetColorData(int32_t colorSpace, const std::vector<double>& components) override {
        record_.space = colorSpace;
        record_.components = components;
    }
    int32_t GetColorSpace() const override { return record_.space; }
    const std::vector<double>& GetColorComponents() const override { return record_.components; }

protected:
    ColorRecord record_;
};

class PersistColorData final : public ColorData {
public:
    explicit PersistColorData(IPMUnknown* boss) : ColorData(boss) {}
    void SetColorData(int32_t colorSpace, const std::vector<double>& components) override {
        // Must come before the base setter, because the object has to be marked before its record
        // changes.
        PreDirty();
        ColorData::SetColorData(colorSpace, components);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // A failed read, for instance one with a count of 17 components, leaves the default
        // colour: RGB with no components.
        if (stream->IsReading() && !Good(stream)) record_ = ColorRecord{};
    }
};

class SwatchData : public CPMUnknown<ISwatchData> {
public:
    explicit SwatchData(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMString GetName() const override { return record_.name; }
    // The record holds a plain integer that may come from a stream, and the cast does not check
    // it; SwatchRecord::Valid tests the range.
    SwatchKind GetKind() const override { return static_cast<SwatchKind>(record_.kind); }
    UID GetTintBase() const override { return record_.tintBase; }
    double GetTint() const override { return record_.tint; }
    void Set(const PMString& name, SwatchKind kind, UID tintBase, double tint) override {
        record_.name = name;
        record_.name.SetTranslatable(false);
        record_.kind = kind;
        // Base and tint are kept only for a tint. A spot swatch set with a base and 40 stores
        // kInvalidUID and 100, which is the form SwatchRecord::Valid accepts for it.
        record_.tintBase = kind == kTintSwatch ? tintBase : kInvalidUID;
        record_.tint = kind == kTintSwatch ? tint : 100;
    }

protected:
    SwatchRecord record_;
};

class PersistSwatchData final : public SwatchData {
public:
    explicit PersistSwatchData(IPMUnknown* boss) : SwatchData(boss) {}
    void Set(const PMString& name, SwatchKind kind, UID tintBase, double tint) override {
        PreDirty();
        SwatchData::Set(name, kind, tintBase, tint);
    }
    void ReadWrite(IPMStream* stream, ImplementationID) {
        record_.ReadWrite(stream);
        // Back to the defaults after a failed read: empty name, process kind, no base, tint 100.
        if (stream->IsReading() && !Good(stream)) record_ = SwatchRecord{};
    }
};

// The list holds UIDs only and appends what it is given, so callers create and fill the swatch
// before they add it.
class PersistSwatchList final : public PersistUIDList<ISwatchList> {
public:
    explicit PersistSwatchList(IPMUnknown* boss) : PersistUIDList(boss) {}
    int32_t GetSwatchCount() const override { return Count(); }
    UID GetNthSwatchUID(int32_t n) const override { return Nth(n); }
    void AddSwatch(UID swatch) override { Add(swatch); }
};

// The order matters: the UID is known to be valid before its class is asked for.
bool IsSwatch(IDataBase* db, UID uid) { return db != nullptr && db->IsValidUID(uid) && db->GetClass(uid) == kSwatchBoss; }

class CreateColorSwatchCmd final : public Command {
public:
    explicit CreateColorSwatchCmd(IPMUnknown* boss) : Command(boss) {}

protected:
    // Every check on the input comes before CreateObject, so a refused command sets the error code
    // and leaves the database as it was.
    void Do() override {
        InterfacePtr<IColorData> color(this, IColorData::kIID);
        InterfacePtr<ISwatchData> data(this, ISwatchData::kIID);
        InterfacePtr<IUIDData> target(this, IUIDData::kIID);
        // A missing target gives a null database, which WorkspaceOf accepts and answers with an
        // empty reference; the test of list below then covers this case too.
        IDataBase* db = target ? target->GetItemDataBase() : nullptr;
        InterfacePtr<ISwatchList> list(WorkspaceOf(db));
        if (!color || !list || !Fits(db, data)) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        InterfacePtr<IColorData> swatch(static_cast<IColorData*>(CreateObject(db, kSwatchBoss, IColorData::kIID)));
        // Queried from the new object, so both pointers are interfaces of the same swatch.
        InterfacePtr<ISwatchData> swatchData(swatch, ISwatchData::kIID);
        if (!swatch || !swatchData) {
            ErrorUtils::PMSetGlobalErrorCode(kFailure);
            return;
        }
        swatch->SetColorData(color->GetColorSpace(), color->GetColorComponents());
        // Without swatch data the result is a process swatch with no base and tint 100. Swatch
        // data the caller never set holds the same defaults and an empty name, so setting the
        // colour alone is enough.
        const SwatchKind kind = data ? data->GetKind() : kProcessSwatch;
        PMString name = data ? data->GetName() : PMString();
        // CMYK components 0, 1, 0, 0 give "C=0 M=100 Y=0 K=0". The name stays empty when
        // SwatchValueName has no form for the colour.
        if (name.empty()) name = SwatchValueName(color->GetColorSpace(), color->GetColorComponents());
        swatchData->Set(name, kind, data ? data->GetTintBase() : kInvalidUID, data ? data->GetTint() : 100);
        const UID uid = ::GetUID(swatch);
        // Listed last, so a swatch found through the list already has its colour and name.
        list->AddSwatch(uid);
        SetItemList(UIDList(UIDRef(db, uid)));
    }
    PMString* CreateName() override { return new PMString("New Color Swatch"); }

private:
    // A kind the stand-in knows; a tint of a swatch of the same database by a finite
    // percentage from 0 to 100.
    static bool Fits(IDataBase* db, const ISwatchData* data) {
        // Swatch data is optional; Do fills in defaults that need no check.
        if (data == nullptr) return true;
        const int32_t kind = data->GetKind();
        if (kind < kNoneSwatch || kind > kTintSwatch) return false;
        // Base and tint of the other kinds are not looked at, since Set drops them.
        if (kind != kTintSwatch) return true;
        const double tint = data->GetTint();
        // The base is looked up in the target database, because a bare UID means nothing in
        // another one.
        return IsSwatch(db, data->GetTintBase()) && std::isfinite(tint) && tint >= 0 && tint <= 100;
    }
};

// The swatch class carries the persistent implementations, the command class the plain ones: a
// command's input is not stored in a document.
const HostClassLink gClasses[] = {
    HostClassLink{ClassDefinition{kSwatchBoss,
                                  kInvalidClass,
                                  {{IColorData::kIID, kPersistColorDataImpl},
                                   {ISwatchData::kIID, kPersistSwatchDataImpl},
                                   {ISubject::kIID, kSubjectImpl}},
                                  "kSwatchBoss"}},
    HostClassLink{COMMAND_CLASS(kCreateColorSwatchCmdBoss, kCreateColorSwatchCmdImpl,
                                {IColorData::kIID, kColorDataImpl}, {ISwatchData::kIID, kSwatchDataImpl},
                                {IUIDData::kIID, kUIDDataImpl})},
};

// The session and document workspaces share one list implementation, so AddBuiltInSwatches works
// on both.
struct SwatchListAddIns {
    SwatchListAddIns() {
        HostAddInDefinitions().push_back(
            AddInDefinition{kWorkspaceBoss, {{ISwatchList::kIID, kPersistSwatchListImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kDocWorkspaceBoss, {{ISwatchList::kIID, kPersistSwatchListImpl}}});
    }
};
const SwatchListAddIns gAddIns;

// lround rounds halves away from zero: 127.5 gives "128" and -2.5 gives "-3".
std::string Rounded(double v) { return std::to_string(std::lround(v)); }

}  // namespace

REGISTER_HOST_IMPLEMENTATION(ColorData, kColorDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistColorData, kPersistColorDataImpl)
REGISTER_HOST_IMPLEMENTATION(SwatchData, kSwatchDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistSwatchData, kPersistSwatchDataImpl)
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistSwatchList, kPersistSwatchListImpl)
REGISTER_HOST_IMPLEMENTATION(CreateColorSwatchCmd, kCreateColorSwatchCmdImpl)

PMString SwatchValueName(int32_t space, const std::vector<double>& c) {
    // This must come first, since lround has no meaningful result for NaN or infinity; such a
    // colour gets an empty name.
    for (double v : c)
        if (!std::isfinite(v)) return Plain("");
    // Clamping keeps the text within the scale: 1.2 at scale 100 gives "100", and 0.5 at scale 255
    // gives "128".
    auto fraction = [](double v, double scale) { return Rounded(std::clamp(v, 0.0, 1.0) * scale); };
    std::string name;
    // The component count is tested along with the space because the branches index c directly.
    // CMYK without components, as the None swatch has, matches no branch and gives an empty name.
    // Lab values are rounded but not clamped, so a and b can be negative.
    if (space == kPMCsCalCMYK && c.size() == 4)
        name = "C=" + fraction(c[0], 100) + " M=" + fraction(c[1], 100) + " Y=" + fraction(c[2], 100) +
               " K=" + fraction(c[3], 100);
    else if (space == kPMCsCalRGB && c.size() == 3)
        name = "R=" + fraction(c[0], 255) + " G=" + fraction(c[1], 255) + " B=" + fraction(c[2], 255);
    else if (space == kPMCsLab && c.size() == 3)
        name = "L=" + Rounded(c[0]) + " a=" + Rounded(c[1]) + " b=" + Rounded(c[2]);
    return Plain(name.c_str());
}

// Names are compared unit for unit, so case matters, and the first of several equal names wins. A
// workspace without a list gives kInvalidUID, like a name that is not found.
UID FindSwatchByName(const UIDRef& workspace, const PMString& name) {
    InterfacePtr<ISwatchList> list(workspace);
    IDataBase* db = workspace.GetDataBase();
    for (int32_t i = 0; list && i < list->GetSwatchCount(); ++i) {
        const UID uid = list->GetNthSwatchUID(i);
        InterfacePtr<ISwatchData> data(db, uid);
        if (data && data->GetName().View() == name.View()) return uid;
    }
    return kInvalidUID;
}

namespace resources_internal {

void ColorRecord::ReadWrite(IPMStream* s) {
    s->XferInt32(space);
    // This is the count to write; when reading, the next call replaces it with the stored one.
    auto count = static_cast<int32_t>(components.size());
    s->XferInt32(count);
    if (s->IsReading()) {
        components.clear();
        // Checked before the resize, so a damaged count cannot ask for a huge allocation. The
        // failure state set here makes PersistColorData::ReadWrite reset the record.
        if (count < 0 || count > kMaxColorComponents) {
            s->SetStreamState(kStreamStateFailure);
            return;
        }
        components.resize(static_cast<std::size_t>(count));
    }
    for (double& c : components) s->XferRealNumber(c);
}

// No components at all is valid, as the None swatch needs.
bool ColorRecord::Valid() const {
    return std::all_of(components.begin(), components.end(), [](double c) { return std::isfinite(c); });
}

// Reading and writing share this order, so moving a call changes the stored format.
void SwatchRecord::ReadWrite(IPMStream* s) {
    XferString(s, name);
    s->XferInt32(kind);
    s->XferReference(tintBase);
    s->XferRealNumber(tint);
}

bool SwatchRecord::Valid() const {
    // NaN compares false with both bounds and would pass them, so the isfinite test is needed.
    if (kind < kNoneSwatch || kind > kTintSwatch || !std::isfinite(tint) || tint < 0 || tint > 100) return false;
    // A tint must name a base and any other kind must not. Whether the base really is a swatch
    // cannot be told from the record alone.
    return kind == kTintSwatch ? tintBase != kInvalidUID : tintBase == kInvalidUID;
}

void AddBuiltInSwatches(IDataBase* db) {
    struct BuiltIn {
        const char* name;
        SwatchKind kind;
        std::vector<double> cmyk;
    };
    // The order fixes the list positions. The bound comes from kBuiltInSwatchCount, and both must
    // change together: an entry left out would have a null name. None has no components, while
    // Paper has four zeros. The process names follow the form of SwatchValueName, so 0.15, 1, 1, 0
    // is "C=15 M=100 Y=100 K=0".
    const BuiltIn builtIns[kBuiltInSwatchCount] = {
        {"None", kNoneSwatch, {}},
        {"Paper", kPaperSwatch, {0, 0, 0, 0}},
        {"Black", kBlackSwatch, {0, 0, 0, 1}},
        {"Registration", kRegistrationSwatch, {1, 1, 1, 1}},
        {"C=100 M=0 Y=0 K=0", kProcessSwatch, {1, 0, 0, 0}},
        {"C=0 M=100 Y=0 K=0", kProcessSwatch, {0, 1, 0, 0}},
        {"C=0 M=0 Y=100 K=0", kProcessSwatch, {0, 0, 1, 0}},
        {"C=15 M=100 Y=100 K=0", kProcessSwatch, {0.15, 1, 1, 0}},
        {"C=75 M=5 Y=100 K=0", kProcessSwatch, {0.75, 0.05, 1, 0}},
        {"C=100 M=90 Y=10 K=0", kProcessSwatch, {1, 0.9, 0.1, 0}},
    };
    InterfacePtr<ISwatchList> list(WorkspaceOf(db));
    if (!list) return;
    for (const BuiltIn& b : builtIns) {
        InterfacePtr<IColorData> color(static_cast<IColorData*>(CreateObject(db, kSwatchBoss, IColorData::kIID)));
        InterfacePtr<ISwatchData> data(color, ISwatchData::kIID);
        if (!color || !data) return;
        color->SetColorData(kPMCsCalCMYK, b.cmyk);
        data->Set(Plain(b.name), b.kind, kInvalidUID, 100);
        list->AddSwatch(::GetUID(color));
    }
}

}  // namespace resources_internal
