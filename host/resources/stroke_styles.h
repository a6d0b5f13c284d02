// Stroke styles: the stroke style utility (IStrokeStyleUtils), the stroke style table of the
// session and document workspaces (IStrokeStyleTable) and the stroke styles it lists
// (IStrokeStyleInfo).
//
// A stroke style is an object of its workspace's database whose class is its type class:
// kSolidStrokeStyleBoss, kDashedStrokeStyleBoss, kDottedStrokeStyleBoss or
// kStripedStrokeStyleBoss (all derived from kStrokeStyleBoss). A table entry is {name, type
// class, UID}; a reference to a style is (type class, UID). Every new document's table, and
// the session's at host start, begin with the eleven built-in styles, whose names are string
// keys: "Solid" (solid), "Canned Dashed 4x4", "Canned Dashed 3x2", "DashDot" (dashed),
// "Canned Dotted" (dotted), "ThickThick", "ThinThick", "ThickThin", "ThinThickThin",
// "ThickThinThick", "Triple_Stroke" (striped). Custom styles have plain names. The pattern of
// a style is data the stand-in keeps but does not draw: dash and gap lengths (dashed), the
// gap (dotted), the stripes' edges as fractions of the weight (striped).
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three;
// members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class IDataBase;

// Stream of the persistent one: name, the name is a string key (bool), the pattern (count
// and reals).
class IStrokeStyleInfo : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTROKESTYLEINFO;
    // op 14: the name as stored: a built-in's string key (translatable), a custom style's
    // plain name. The form is ignored.
    virtual PMString GetName(int32_t form) const = 0;

    virtual const std::vector<double>& GetPattern() const = 0;
    virtual void Set(const PMString& name, bool nameIsKey, const std::vector<double>& pattern) = 0;
};

// Stream of the persistent one: count and the style UIDs, in entry order.
class IStrokeStyleTable : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTROKESTYLETABLE;
    // op 5: the reference of an entry: its type class and UID; kInvalidClass and kInvalidUID
    // out of range.
    virtual void GetReference(int32_t entry, ClassID* typeClass, UID* style) const = 0;
    // op 8: the first entry whose name is the name, unit for unit, or (for a built-in) whose
    // key's translation is; false (and -1) when none. The options are ignored.
    virtual bool FindByName(const PMString& name, int32_t* entry, int32_t options) const = 0;
    // op 10: the style of a reference, with one reference; null unless the table lists the
    // UID and the style's class is the type class.
    virtual IStrokeStyleInfo* QueryStyle(ClassID typeClass, UID style) const = 0;

    virtual int32_t GetStyleCount() const = 0;
    virtual UID GetNthStyleUID(int32_t entry) const = 0;
    virtual void AddStyle(UID style) = 0;
};

class IStrokeStyleUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_ISTROKESTYLEUTILS;
    // op 6: the stroke style table of a database's workspace, with one reference; null when
    // none.
    virtual IStrokeStyleTable* QueryStrokeStyleTable(IDataBase* db) = 0;
};

// The built-in stroke style names (string keys), by index 0 to 10.
inline constexpr const char* kBuiltInStrokeStyleNames[11] = {
    "Solid",      "Canned Dashed 4x4", "Canned Dashed 3x2", "DashDot",        "Canned Dotted", "ThickThick",
    "ThinThick",  "ThickThin",         "ThinThickThin",     "ThickThinThick", "Triple_Stroke"};
