// ISwatchUtils: the swatch utility on the utils boss, which finds the built-in swatches and
// named swatches of a database's workspace and makes or finds process, spot and tint swatches.
//
// New swatches come from the create-swatch command (swatch_list.h), undoable, so in a
// document they join the step of an enclosing sequence; when the command fails the utility
// answers kInvalidUID and the global error code stays set, as after any failed command.
// Names compare unit for unit (case-sensitive) and are never translated.
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three.
#pragma once

#include <cstdint>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class IDataBase;

class ISwatchUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISWATCHUTILS;

    // op 17: the tint of a base swatch by a percentage (0 to 100, rounded to a whole
    // percent), named "BASE NN%" after the base's name; a swatch of that name answers as it
    // is, else one is made in the base's workspace. kInvalidUID for a base that is no swatch
    // or the "None" swatch, or a percentage outside 0 to 100.
    virtual UID GetTintSwatch(const UIDRef& base, double tint) = 0;
    // op 18 to op 20: a process colour in CMYK (four components), RGB or LAB (three), in the
    // workspace of the object given (any interface of the workspace, or of its database's
    // objects): a swatch of the name answers as it is; an empty name becomes the values' name
    // (SwatchValueName); otherwise a process swatch of that name and colour is made.
    // kInvalidUID for a component that is missing, not finite or out of its range (CMYK
    // and RGB 0 to 1, L 0 to 100, a and b -128 to 127). The last argument is reserved.
    virtual UID GetProcessCMYKSwatch(const IPMUnknown* workspace, const PMString& name, const double* c,
                                     const double* m, const double* y, const double* k,
                                     const PMString& reserved) = 0;
    virtual UID GetProcessRGBSwatch(const IPMUnknown* workspace, const PMString& name, const double* r,
                                    const double* g, const double* b, const PMString& reserved) = 0;
    virtual UID GetProcessLabSwatch(const IPMUnknown* workspace, const PMString& name, const double* l,
                                    const double* a, const double* b, const PMString& reserved) = 0;
    // op 22 to op 24: the same for spot colours.
    virtual UID GetSpotCMYKSwatch(const IPMUnknown* workspace, const PMString& name, const double* c,
                                  const double* m, const double* y, const double* k, const PMString& reserved) = 0;
    virtual UID GetSpotRGBSwatch(const IPMUnknown* workspace, const PMString& name, const double* r,
                                 const double* g, const double* b, const PMString& reserved) = 0;
    virtual UID GetSpotLabSwatch(const IPMUnknown* workspace, const PMString& name, const double* l,
                                 const double* a, const double* b, const PMString& reserved) = 0;
    // op 43 to op 46: the built-in swatches of a database's workspace, the first of their
    // kind in its list: "None", "Black", "Paper", "Registration"; kInvalidUID when none.
    virtual UID GetNoneSwatchUID(IDataBase* db) = 0;
    virtual UID GetBlackSwatchUID(IDataBase* db) = 0;
    virtual UID GetPaperSwatchUID(IDataBase* db) = 0;
    virtual UID GetRegistrationSwatchUID(IDataBase* db) = 0;
    // op 47: the first swatch of the workspace's list with exactly that name; false (and
    // kInvalidUID) when none.
    virtual bool FindSwatch(UID* swatch, const PMString& name, IDataBase* db) = 0;
    // op 48: a swatch's name, not translatable; empty for anything but a swatch.
    virtual PMString GetSwatchName(IDataBase* db, UID swatch) = 0;
};
