// Colour swatches: IColorData, ISwatchData, ISwatchList on the session and document
// workspaces, and the create-swatch command.
//
// A swatch is an object (kSwatchBoss) of the database of the workspace whose list holds it;
// its persistent IColorData keeps a colour space and its components, its persistent
// ISwatchData its name, kind, tint base and tint. Components: CMYK and RGB fractions 0 to 1;
// LAB L 0 to 100, a and b -128 to 127.
//
// Every new document's workspace, and the session workspace at host start, begin with the
// built-in swatches, in this order: "None" (kind none, no components), "Paper" (paper, CMYK
// 0 0 0 0), "Black" (black, CMYK 0 0 0 1), "Registration" (registration, CMYK 1 1 1 1), and
// the process swatches "C=100 M=0 Y=0 K=0", "C=0 M=100 Y=0 K=0", "C=0 M=0 Y=100 K=0",
// "C=15 M=100 Y=100 K=0", "C=75 M=5 Y=100 K=0" and "C=100 M=90 Y=10 K=0" with those values.
//
// The create-swatch command (kCreateColorSwatchCmdBoss): its IColorData gives the colour, its
// ISwatchData the name, kind, tint base and tint (by default: no name, a process swatch), its
// IUIDData (kIID_IUIDDATA) any object of the database whose workspace gets the swatch. Do
// makes the swatch, appends it to that workspace's list and leaves it as the command's only
// item. A swatch without a name is named by its values (SwatchValueName); a colour that has
// none keeps the empty name. Without a target, colour data or swatch list the command fails
// (kFailure). Undoable.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

// Colour spaces of the stand-in.
enum PMColorSpace : int32_t {
    kPMCsCalRGB = 5,   // red, green and blue
    kPMCsCalCMYK = 6,  // cyan, magenta, yellow and black
    kPMCsLab = 7,      // L, a and b
};

enum SwatchKind : int32_t {
    kNoneSwatch = 0,
    kPaperSwatch = 1,
    kBlackSwatch = 2,
    kRegistrationSwatch = 3,
    kProcessSwatch = 4,
    kSpotSwatch = 5,
    kTintSwatch = 6,
};

// The built-in swatches of a new workspace (see above).
inline constexpr int32_t kBuiltInSwatchCount = 10;

// Stream of the persistent one: colour space (32), component count (32), components (reals).
class IColorData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ICOLORDATA;
    virtual void SetColorData(int32_t colorSpace, const std::vector<double>& components) = 0;
    virtual int32_t GetColorSpace() const = 0;
    virtual const std::vector<double>& GetColorComponents() const = 0;
};

// Stream of the persistent one: name, kind (32), tint base (UID), tint (real, percent).
class ISwatchData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISWATCHDATA;
    // Not translatable.
    virtual PMString GetName() const = 0;
    virtual SwatchKind GetKind() const = 0;
    // A tint's base swatch (of the same database); kInvalidUID for other kinds.
    virtual UID GetTintBase() const = 0;
    // A tint's percentage of its base (0 to 100); 100 for other kinds.
    virtual double GetTint() const = 0;
    virtual void Set(const PMString& name, SwatchKind kind, UID tintBase, double tint) = 0;
};

// Stream of the persistent one: count (32) and the swatch UIDs (UID references).
class ISwatchList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISWATCHLIST;
    virtual int32_t GetSwatchCount() const = 0;
    // The n-th swatch (from 0) of the list's database; kInvalidUID past the end.
    virtual UID GetNthSwatchUID(int32_t n) const = 0;
    virtual void AddSwatch(UID swatch) = 0;
};

// The name a swatch gets from its values: "C=15 M=100 Y=100 K=0" (CMYK, percent), "R=255
// G=0 B=0" (RGB, 0-255), "L=50 a=0 b=0" (LAB), each value rounded (CMYK and RGB clamped to
// their range first); empty for another space, a wrong number of components or a value that
// is not finite.
PMString SwatchValueName(int32_t colorSpace, const std::vector<double>& components);

// The first swatch of a workspace's list with exactly that name (units, case-sensitive);
// kInvalidUID when none.
UID FindSwatchByName(const UIDRef& workspace, const PMString& name);
