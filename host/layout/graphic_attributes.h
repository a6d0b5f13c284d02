// Graphic attributes of page items: attribute ID -> value (IGraphicAttributes), the attribute
// objects that carry one value (IGraphicAttrValue, IGraphicAttrComparison), the command that
// puts them on items (kApplyGraphicAttrCmdBoss with IGraphicAttrList), the attribute utility
// (IGraphicAttributeUtils) and the arrowheads (providers of kArrowHeadService).
//
// The attribute IDs and what their values hold are in host_ids.h (kStrokeColorAttr ...);
// GraphicAttrSpecOf gives each one's kind and range. An attribute object is a boss of the
// attribute's class (its ID) outside any database; the utility makes them. A new item has no
// attributes, and every read of one it lacks fails.
//
// Values: colours are swatch UIDs of the item's database; tints percent from 0 to 100, or -1
// (which reads as 100); a stroke type is a stroke style reference (the style's class, then its
// UID); arrowheads are classes of kArrowHeadService providers, 0 for none; corner effects 0 or
// one of kCornerEffectABoss, kCornerEffectBBoss, kCornerEffectCBoss; fitting codes 0 none,
// 1 fit content proportionally, 2 fill proportionally, 3 fit content to frame; reference
// points 0 to 8 in reading order (0 top-left, 4 the centre, 8 bottom-right).
//
// Operation numbers ("op N") count the interface's virtual slots from IPMUnknown's three
// (op 0 to op 2); members without a number are the stand-in's own and come after them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/core/host_ids.h"
#include "host/core/object_model.h"
#include "host/core/pm_string.h"
#include "host/core/uid.h"

class DumpLine;
class IDataBase;

// One value. Reals use `real`; integers, booleans (0 or 1), UIDs and classes use `first`; a
// stroke type is (`first` class, `second` UID).
struct GraphicAttrValue {
    double real = 0;
    int32_t first = 0;
    int32_t second = 0;

    static GraphicAttrValue Real(double v) { return GraphicAttrValue{v, 0, 0}; }
    static GraphicAttrValue Int(int32_t v) { return GraphicAttrValue{0, v, 0}; }
    static GraphicAttrValue Pair(uint32_t a, uint32_t b) {
        return GraphicAttrValue{0, static_cast<int32_t>(a), static_cast<int32_t>(b)};
    }
    // Reals within 1e-8, the rest exactly.
    bool SameAs(const GraphicAttrValue& other) const;
};

enum class GraphicAttrKind : uint8_t {
    kReal,         // finite, from lo to hi
    kPercent,      // from 0 to 100, or -1
    kInteger,      // from lo to hi
    kBoolean,      // 0 or 1
    kSwatch,       // a swatch of the database
    kStrokeType,   // a stroke style of the database, its class first
    kArrowHead,    // 0 or a class that provides kArrowHeadService
    kCornerEffect, // 0 or one of the three corner effect classes
};

struct GraphicAttrSpec {
    ClassID id;
    GraphicAttrKind kind;
    double lo = 0;
    double hi = 0;
    const char* name = "";  // the outline's name of the attribute
};

// The spec of a known attribute ID; none for any other.
std::optional<GraphicAttrSpec> GraphicAttrSpecOf(ClassID id);
// Every known attribute, in ID order.
const std::vector<GraphicAttrSpec>& GraphicAttrSpecs();
// Whether a value fits its attribute's kind and range, without looking at any database.
bool IsValidGraphicAttrValue(ClassID id, const GraphicAttrValue& value);
// The same, and UIDs and classes name what they should in the database.
bool IsUsableGraphicAttrValue(IDataBase* db, ClassID id, const GraphicAttrValue& value);

// The outline's fields of stored attributes, wrap and contour (page items and object styles).
void WriteGraphicDumpFields(IDataBase* db, UID uid, DumpLine& line);

// On page items. Stream: entry count (32), per entry the ID (32), real, first (32) and second
// (32), in ascending ID order.
class IGraphicAttributes : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IGRAPHICATTRIBUTES;

    virtual bool HasAttribute(ClassID id) const = 0;
    // false when the attribute is absent.
    virtual bool GetAttribute(ClassID id, GraphicAttrValue* value) const = 0;
    // A new attribute object (one reference) answering iid; null when the attribute is absent.
    virtual IPMUnknown* QueryAttribute(ClassID id, PMIID iid) const = 0;
    virtual std::vector<ClassID> GetAttributeIDs() const = 0;
    // Changes persistent data; values are taken as they are (the command checks them).
    virtual void SetAttribute(ClassID id, const GraphicAttrValue& value) = 0;
    virtual void RemoveAttribute(ClassID id) = 0;
};

// On attribute objects.
class IGraphicAttrValue : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IGRAPHICATTRVALUE;
    // op 3: the value as a 32-bit integer (`first`: codes, booleans, UIDs, classes).
    virtual int32_t GetInt32Value() const = 0;

    // The attribute's ID: its object's class.
    virtual ClassID GetAttributeID() const = 0;
    virtual GraphicAttrValue GetValue() const = 0;
    virtual void SetValue(const GraphicAttrValue& value) = 0;
};

class IGraphicAttrComparison : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IGRAPHICATTRCOMPARISON;
    // op 14: the other is an attribute object of the same ID and value (reals within 1e-8).
    virtual bool IsEqual(const IPMUnknown* other) const = 0;
};

// On kApplyGraphicAttrCmdBoss.
class IGraphicAttrList : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IGRAPHICATTRLIST;
    // op 3: adds an attribute object (a reference is held); null is ignored. A later object
    // of the same ID wins.
    virtual void AddAttribute(IPMUnknown* attribute) = 0;

    virtual int32_t GetAttributeCount() const = 0;
    // No reference added; null out of range.
    virtual IPMUnknown* GetNthAttribute(int32_t index) const = 0;
};

// A stroke style reference: the style's class and UID.
struct GraphicStrokeType {
    ClassID styleClass;
    UID style;
};

// On the utils boss. Reads take an item's (or style's) attributes and fail (kFailure) when the
// attribute is absent or attrs is null, leaving the out value alone. Creations make an
// attribute object (one reference, IGraphicAttrValue) of any value; the command refuses
// values that do not fit.
class IGraphicAttributeUtils : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IGRAPHICATTRIBUTEUTILS;
    // op 3 and op 4: the stroke weight (both read the same).
    virtual ErrorCode GetStrokeWeight(const IGraphicAttributes* attrs, double* weight) const = 0;
    virtual ErrorCode GetStrokeWeightValue(const IGraphicAttributes* attrs, double* weight) const = 0;
    // op 5.
    virtual IPMUnknown* CreateStrokeWeightAttr(double weight) const = 0;
    // op 57 and op 58: the corner radius (one for all corners).
    virtual ErrorCode GetCornerRadius(const IGraphicAttributes* attrs, double* radius) const = 0;
    virtual IPMUnknown* CreateCornerRadiusAttr(double radius) const = 0;
    // op 73 and op 74: the end cap.
    virtual ErrorCode GetEndCap(const IGraphicAttributes* attrs, int32_t* cap) const = 0;
    virtual IPMUnknown* CreateEndCapAttr(int32_t cap) const = 0;
    // op 85 and op 86: the stroke type.
    virtual ErrorCode GetStrokeType(const IGraphicAttributes* attrs, GraphicStrokeType* type) const = 0;
    virtual IPMUnknown* CreateStrokeTypeAttr(const GraphicStrokeType& type) const = 0;
    // op 89, op 90, op 93 and op 94: the line start and line end arrowheads (classes, 0 none).
    virtual ErrorCode GetLineStart(const IGraphicAttributes* attrs, ClassID* arrowHead) const = 0;
    virtual IPMUnknown* CreateLineStartAttr(ClassID arrowHead) const = 0;
    virtual ErrorCode GetLineEnd(const IGraphicAttributes* attrs, ClassID* arrowHead) const = 0;
    virtual IPMUnknown* CreateLineEndAttr(ClassID arrowHead) const = 0;
    // op 105: the corner effect of corner 1. op 106: an effect for a corner from 1 to 4 (null
    // for any other corner).
    virtual ErrorCode GetCornerEffect(const IGraphicAttributes* attrs, ClassID* effect) const = 0;
    virtual IPMUnknown* CreateCornerEffectAttr(int32_t corner, ClassID effect) const = 0;
    // op 109 and op 111: the stroke colour.
    virtual ErrorCode GetStrokeColor(const IGraphicAttributes* attrs, UID* swatch) const = 0;
    virtual IPMUnknown* CreateStrokeColorAttr(UID swatch) const = 0;
    // op 114 and op 116: the fill colour.
    virtual ErrorCode GetFillColor(const IGraphicAttributes* attrs, UID* swatch) const = 0;
    virtual IPMUnknown* CreateFillColorAttr(UID swatch) const = 0;
    // op 119 and op 120: the fill tint (percent).
    virtual ErrorCode GetFillTint(const IGraphicAttributes* attrs, double* tint) const = 0;
    virtual IPMUnknown* CreateFillTintAttr(double tint) const = 0;
    // op 123 and op 124: the stroke tint (percent).
    virtual ErrorCode GetStrokeTint(const IGraphicAttributes* attrs, double* tint) const = 0;
    virtual IPMUnknown* CreateStrokeTintAttr(double tint) const = 0;
    // op 131 and op 132: the plain boolean kGraphicFlagAttr.
    virtual ErrorCode GetGraphicFlag(const IGraphicAttributes* attrs, bool* flag) const = 0;
    virtual IPMUnknown* CreateGraphicFlagAttr(bool flag) const = 0;
    // op 136 and op 138: the gap colour.
    virtual ErrorCode GetGapColor(const IGraphicAttributes* attrs, UID* swatch) const = 0;
    virtual IPMUnknown* CreateGapColorAttr(UID swatch) const = 0;
    // op 141 and op 142: the gap tint (percent).
    virtual ErrorCode GetGapTint(const IGraphicAttributes* attrs, double* tint) const = 0;
    virtual IPMUnknown* CreateGapTintAttr(double tint) const = 0;
    // op 149 and op 150: the stroke alignment.
    virtual ErrorCode GetStrokeAlignment(const IGraphicAttributes* attrs, int32_t* alignment) const = 0;
    virtual IPMUnknown* CreateStrokeAlignmentAttr(int32_t alignment) const = 0;

    // Any attribute: its value, and an object of an ID (null for an unknown ID).
    virtual ErrorCode GetAttribute(const IGraphicAttributes* attrs, ClassID id, GraphicAttrValue* value) const = 0;
    virtual IPMUnknown* CreateAttribute(ClassID id, const GraphicAttrValue& value) const = 0;
};

// On arrowhead providers (the session's providers of kArrowHeadService).
class IArrowHeadData : public IPMUnknown {
public:
    static constexpr PMIID kIID = kIID_IARROWHEADDATA;
    // op 10: the arrowhead's name, not translatable.
    virtual PMString GetName() const = 0;
};

// kApplyGraphicAttrCmdBoss: not undoable (its changes join the step around it). Each item of
// its list (page items, or any object with IGraphicAttributes) gets every attribute of the
// list, a later one of an ID replacing an earlier. Fails with kFailure, changing nothing,
// for an item that is absent, has no attributes or is locked (or on a locked layer), for an
// empty list or an attribute object that is not one, and for a value that does not fit its
// attribute (IsUsableGraphicAttrValue in the item's database). Each item's subject then hears
// the command's class on protocol kIID_IPAGEITEMADORNMENTLIST.
namespace GraphicAttrCmds {
// Makes and runs the command with attributes given as values, optionally undoable; returns
// its result (the error code stays set, as after any failed command).
[[nodiscard]] ErrorCode Apply(const UIDList& items, const std::vector<std::pair<ClassID, GraphicAttrValue>>& values,
                              bool undoable = false);
}  // namespace GraphicAttrCmds
