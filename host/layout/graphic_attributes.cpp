// Graphic attributes: the attribute table, the stored attributes of page items, attribute
// objects, the apply command, the attribute utility and the arrowheads.
#include "host/layout/graphic_attributes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "host/core/cmd_utils.h"
#include "host/core/command.h"
#include "host/core/database.h"
#include "host/core/error_utils.h"
#include "host/core/host.h"
#include "host/core/service.h"
#include "host/core/subject.h"
#include "host/layout/graphic_records.h"
#include "host/layout/layout_records.h"

using namespace layout_records;

namespace {

// Stores graphic attributes on page items as pairs of ID and value and changes them through one
// command. The table in Specs() drives the rest: it decides which IDs exist, which values they
// accept and which attribute classes are registered. To change items, a caller wraps the values in
// attribute objects, whose class is the attribute's ID, and collects them in the list on the
// command, which checks everything before it writes. Reading goes from an item's stored record
// through the typed getters of the utility. The definitions at the end are added during static
// initialisation.
constexpr double kMaxLength = kMaxLayoutSize;

// A new row makes an ID known to lookup, validation and class registration at once. The two
// numbers are the range of the real, integer and boolean kinds; validation does not read them for
// the others. As a function-local static, the table is built on the first call, so gRegistrations
// can use it during static initialisation.
const std::vector<GraphicAttrSpec>& Specs() {
    using K = GraphicAttrKind;
    static const std::vector<GraphicAttrSpec> specs = {
        {kStrokeColorAttr, K::kSwatch, 0, 0, "strokecolour"},
        {kStrokeWeightAttr, K::kReal, 0, 1000, "strokeweight"},
        {kStrokeTintAttr, K::kPercent, 0, 0, "stroketint"},
        {kFillColorAttr, K::kSwatch, 0, 0, "fillcolour"},
        {kFillTintAttr, K::kPercent, 0, 0, "filltint"},
        {kEndCapAttr, K::kInteger, 0, 2, "endcap"},
        {kStrokeTypeAttr, K::kStrokeType, 0, 0, "stroketype"},
        {kCornerRadiusAttr, K::kReal, 0, kMaxLength, "cornerradius"},
        {kLineStartAttr, K::kArrowHead, 0, 0, "linestart"},
        {kLineEndAttr, K::kArrowHead, 0, 0, "lineend"},
        {kGraphicFlagAttr, K::kBoolean, 0, 1, "flag"},
        {kFittingAttr, K::kInteger, 0, 3, "fitting"},
        {kFittingReferencePointAttr, K::kInteger, 0, 8, "fitpoint"},
        {kCropLeftAttr, K::kReal, -kMaxLength, kMaxLength, "cropleft"},
        {kCropTopAttr, K::kReal, -kMaxLength, kMaxLength, "croptop"},
        {kCropRightAttr, K::kReal, -kMaxLength, kMaxLength, "cropright"},
        {kCropBottomAttr, K::kReal, -kMaxLength, kMaxLength, "cropbottom"},
        {kAutoFitAttr, K::kBoolean, 0, 1, "autofit"},
        {kGapColorAttr, K::kSwatch, 0, 0, "gapcolour"},
        {kGapTintAttr, K::kPercent, 0, 0, "gaptint"},
        {kStrokeAlignmentAttr, K::kInteger, 0, 2, "strokealign"},
        {kCornerEffect1Attr, K::kCornerEffect, 0, 0, "corner1"},
        {kCornerEffect2Attr, K::kCornerEffect, 0, 0, "corner2"},
        {kCornerEffect3Attr, K::kCornerEffect, 0, 0, "corner3"},
        {kCornerEffect4Attr, K::kCornerEffect, 0, 0, "corner4"},
    };
    return specs;
}

// An arrowhead class must offer both the data and the service provider. Registration is tested
// first, so an unknown class is refused before its interfaces are resolved.
bool IsArrowHeadClass(const ObjectModel& model, ClassID cls) {
    return model.IsClassRegistered(cls) && model.ResolveInterface(cls, IArrowHeadData::kIID).has_value() &&
           model.ResolveInterface(cls, IK2ServiceProvider::kIID).has_value();
}

// Class IDs and UIDs are kept bit for bit in a signed field: 0x80000001 is held as -2147483647,
// and this cast restores it. A negative number there is therefore an ordinary ID, and only 0 is
// special.
ClassID AsClass(int32_t v) { return ClassID(static_cast<uint32_t>(v)); }
UID AsUID(int32_t v) { return UID(static_cast<uint32_t>(v)); }

}  // namespace

// Tolerates a difference under 1e-8 in the real part: 1 and 1.000000001 are the same here.
// SetAttribute compares exactly, so it still stores such a small change.
bool GraphicAttrValue::SameAs(const GraphicAttrValue& other) const {
    return std::fabs(real - other.real) < 1e-8 && first == other.first && second == other.second;
}

// Returns a copy of the row, or nothing for an ID outside the table, which is how MakeAttribute
// and the value checks recognise unknown IDs.
std::optional<GraphicAttrSpec> GraphicAttrSpecOf(ClassID id) {
    for (const GraphicAttrSpec& s : Specs())
        if (s.id == id) return s;
    return std::nullopt;
}

const std::vector<GraphicAttrSpec>& GraphicAttrSpecs() { return Specs(); }

// Checks only the form of a value and needs no database; whether a class or UID in it exists is
// left to GraphicAttrReferencesFit.
bool IsValidGraphicAttrValue(ClassID id, const GraphicAttrValue& v) {
    const auto spec = GraphicAttrSpecOf(id);
    if (!spec) return false;
    // Only the fields a kind uses may hold anything, so that equal values have equal bytes.
    const bool realOnly = v.first == 0 && v.second == 0;
    const bool firstOnly = v.real == 0 && v.second == 0;
    switch (spec->kind) {
        case GraphicAttrKind::kReal:
            // Both ends belong to the range: a stroke weight of 1000 passes, 1000.5 does not.
            return realOnly && std::isfinite(v.real) && v.real >= spec->lo && v.real <= spec->hi;
        case GraphicAttrKind::kPercent:
            // -1 is accepted as a single exact value beside the range 0 to 100; -0.5 and 100.5 are
            // refused.
            return realOnly && std::isfinite(v.real) && (v.real == -1 || (v.real >= 0 && v.real <= 100));
        case GraphicAttrKind::kInteger:
        // Booleans share the integer test because their rows carry the range 0 to 1.
        case GraphicAttrKind::kBoolean: return firstOnly && v.first >= spec->lo && v.first <= spec->hi;
        case GraphicAttrKind::kSwatch: return firstOnly && v.first != 0;
        // The one kind that needs both integers: the style's class in first and its UID in second.
        case GraphicAttrKind::kStrokeType: return v.real == 0 && v.first != 0 && v.second != 0;
        case GraphicAttrKind::kArrowHead: return firstOnly;
        case GraphicAttrKind::kCornerEffect: {
            const ClassID c = AsClass(v.first);
            // The effect classes are a closed set, so a new one has to be added here before its
            // values are accepted.
            return firstOnly && (v.first == 0 || c == kCornerEffectABoss || c == kCornerEffectBBoss ||
                                 c == kCornerEffectCBoss);
        }
    }
    return false;
}

namespace layout_records {

// Looks classes up through classOf, so it is not tied to a database; classOf must answer
// kInvalidClass for a UID that names nothing. The form of the value is not tested again, so
// callers need IsValidGraphicAttrValue as well.
bool GraphicAttrReferencesFit(const std::function<ClassID(UID)>& classOf, const ObjectModel& model, ClassID id,
                              const GraphicAttrValue& v) {
    const auto spec = GraphicAttrSpecOf(id);
    if (!spec) return false;
    switch (spec->kind) {
        case GraphicAttrKind::kSwatch: {
            const ClassID cls = classOf(AsUID(v.first));
            return cls != kInvalidClass && model.IsDerivedFrom(cls, kSwatchBoss);
        }
        case GraphicAttrKind::kStrokeType: {
            const ClassID cls = classOf(AsUID(v.second));
            // The stored class must be exactly that of the object at the UID; naming a parent
            // class of it fails.
            return cls != kInvalidClass && cls == AsClass(v.first) && model.IsDerivedFrom(cls, kStrokeStyleBoss);
        }
        // 0 stands for no class and passes, as it does in the form check.
        case GraphicAttrKind::kArrowHead: return v.first == 0 || IsArrowHeadClass(model, AsClass(v.first));
        // Corner effects were already matched against their fixed set by the form check; the
        // remaining kinds refer to nothing.
        default: return true;
    }
}

}  // namespace layout_records

bool IsUsableGraphicAttrValue(IDataBase* db, ClassID id, const GraphicAttrValue& value) {
    ObjectModel* model = GetObjectModelInstance();
    if (db == nullptr || model == nullptr || !IsValidGraphicAttrValue(id, value)) return false;
    // The class is asked for only once the UID is known to be valid; otherwise the answer is
    // kInvalidClass, which fails both swatches and stroke types.
    return GraphicAttrReferencesFit(
        [db](UID uid) { return uid != kInvalidUID && db->IsValidUID(uid) ? db->GetClass(uid) : kInvalidClass; },
        *model, id, value);
}

namespace {

// A new attribute object of an ID holding a value; null for an unknown ID.
IPMUnknown* MakeAttribute(ClassID id, const GraphicAttrValue& value) {
    // Only IDs of the table reach CreateObject, as those are the ones registered here as attribute
    // classes. The value is not checked at this point; that happens when the command runs.
    if (!GraphicAttrSpecOf(id)) return nullptr;
    InterfacePtr<IGraphicAttrValue> attr(static_cast<IGraphicAttrValue*>(::CreateObject(id, IGraphicAttrValue::kIID)));
    if (!attr) return nullptr;
    attr->SetValue(value);
    // The reference passes to the caller, who has to release it; without forget() the local
    // pointer would release the new object on return.
    return attr.forget();
}

// The attributes stored on one page item. A missing attribute differs from one holding 0: readers
// report it as missing, and choosing a default is up to them. Entries are kept in ascending ID
// order, which SetAttribute both needs and preserves.
class PersistGraphicAttributes final : public PersistRecord<IGraphicAttributes, GraphicAttrsRecord> {
public:
    explicit PersistGraphicAttributes(IPMUnknown* boss) : PersistRecord(boss) {}

    bool HasAttribute(ClassID id) const override { return Find(id) != nullptr; }
    // With a null value this is a plain test for presence; when it returns false the output keeps
    // its content.
    bool GetAttribute(ClassID id, GraphicAttrValue* value) const override {
        const GraphicAttrEntry* e = Find(id);
        if (e == nullptr) return false;
        if (value != nullptr) *value = e->value;
        return true;
    }
    // Makes a new object with a copy of the value on each call, so setting a value on that object
    // does not alter the item. The local pointer drops its own reference on return, and the caller
    // owns the one from QueryInterface.
    IPMUnknown* QueryAttribute(ClassID id, PMIID iid) const override {
        const GraphicAttrEntry* e = Find(id);
        if (e == nullptr) return nullptr;
        InterfacePtr<IPMUnknown> attr(MakeAttribute(id, e->value));
        return attr ? attr->QueryInterface(iid) : nullptr;
    }
    std::vector<ClassID> GetAttributeIDs() const override {
        std::vector<ClassID> ids;
        for (const GraphicAttrEntry& e : record_.entries) ids.push_back(e.id);
        return ids;
    }
    // Replaces or inserts without checking the value. The apply command checks beforehand; a
    // direct caller has to do so itself.
    void SetAttribute(ClassID id, const GraphicAttrValue& value) override {
        auto& list = record_.entries;
        // The binary search needs a sorted list, and inserting at the place found keeps it sorted:
        // with IDs 3 and 7 stored, a new 5 lands on 7 and goes in before it.
        auto it = std::lower_bound(list.begin(), list.end(), id,
                                   [](const GraphicAttrEntry& e, ClassID k) { return e.id.Get() < k.Get(); });
        if (it != list.end() && it->id == id) {
            // Returning before Change() leaves the record untouched when a value is set again.
            if (it->value.first == value.first && it->value.second == value.second && it->value.real == value.real)
                return;
            // Change() comes before the edit, here as in RemoveAttribute. The iterator was found
            // earlier and is used afterwards, so Change() must not replace or resize the entry
            // list.
            Change();
            it->value = value;
            return;
        }
        Change();
        list.insert(it, GraphicAttrEntry{id, value});
    }
    // Removing an attribute the item lacks does nothing and does not call Change().
    void RemoveAttribute(ClassID id) override {
        auto& list = record_.entries;
        auto it = std::find_if(list.begin(), list.end(), [id](const GraphicAttrEntry& e) { return e.id == id; });
        if (it == list.end()) return;
        Change();
        list.erase(it);
    }

private:
    // Searches from the front, so it works in any order. The pointer leads into the entry vector
    // and holds only until an entry is inserted or erased.
    const GraphicAttrEntry* Find(ClassID id) const {
        for (const GraphicAttrEntry& e : record_.entries)
            if (e.id == id) return &e;
        return nullptr;
    }
};

// The value inside an attribute object. One implementation serves all IDs of the table, because
// the object's own class says which attribute it is; SetValue therefore cannot change the ID.
class GraphicAttrValueImpl final : public CPMUnknown<IGraphicAttrValue> {
public:
    explicit GraphicAttrValueImpl(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Returns the first integer whatever the kind: 0 for a valid real or percentage, the style's
    // class for a stroke type.
    int32_t GetInt32Value() const override { return value_.first; }
    ClassID GetAttributeID() const override { return ::GetClass(this); }
    GraphicAttrValue GetValue() const override { return value_; }
    void SetValue(const GraphicAttrValue& value) override { value_ = value; }

private:
    GraphicAttrValue value_;
};

class GraphicAttrComparison final : public CPMUnknown<IGraphicAttrComparison> {
public:
    explicit GraphicAttrComparison(IPMUnknown* boss) : CPMUnknown(boss) {}
    // IDs are compared as well as values, since a stroke weight of 2 and a corner radius of 2 hold
    // the same numbers. An object without IGraphicAttrValue is unequal to everything.
    bool IsEqual(const IPMUnknown* other) const override {
        if (other == nullptr) return false;
        InterfacePtr<IGraphicAttrValue> mine(this, IGraphicAttrValue::kIID);
        InterfacePtr<IGraphicAttrValue> theirs(other, IGraphicAttrValue::kIID);
        return mine && theirs && mine->GetAttributeID() == theirs->GetAttributeID() &&
               mine->GetValue().SameAs(theirs->GetValue());
    }
};

// Holds one reference to each added object until the list is destroyed. Order and repeats are
// kept; the apply command sorts out repeats.
class GraphicAttrList final : public CPMUnknown<IGraphicAttrList> {
public:
    explicit GraphicAttrList(IPMUnknown* boss) : CPMUnknown(boss) {}
    ~GraphicAttrList() override {
        for (IPMUnknown* a : attrs_) a->Release();
    }
    // Null is ignored, so the count may be lower than the number of calls.
    void AddAttribute(IPMUnknown* attribute) override {
        if (attribute == nullptr) return;
        attribute->AddRef();
        attrs_.push_back(attribute);
    }
    int32_t GetAttributeCount() const override { return static_cast<int32_t>(attrs_.size()); }
    // The pointer is borrowed: no reference is added, so the caller must not release it, and it
    // depends on the list staying alive. An index out of range gives null.
    IPMUnknown* GetNthAttribute(int32_t index) const override {
        return index >= 0 && static_cast<std::size_t>(index) < attrs_.size() ? attrs_[index] : nullptr;
    }

private:
    std::vector<IPMUnknown*> attrs_;
};

// Sets the listed attributes on all the items or on none: values are checked first, then items,
// and only the last loop writes. Attributes of an item that are not in the list stay as they are.
class ApplyGraphicAttrCmd final : public Command {
public:
    explicit ApplyGraphicAttrCmd(IPMUnknown* boss) : Command(boss) { SetUndoability(kAutoUndo); }

protected:
    void Do() override {
        InterfacePtr<IGraphicAttrList> list(this, IGraphicAttrList::kIID);
        const UIDList* items = GetItemList();
        IDataBase* db = items->GetDataBase();
        // Having no attributes or no items is a failure, not a success with nothing to do.
        if (!list || list->GetAttributeCount() == 0 || db == nullptr || items->empty()) return Fail();
        // Keyed by the raw ID: stroke weight 1 followed by stroke weight 4 leaves 4, so an item
        // gets one write per ID. The overridden value is still checked and can fail the command.
        std::map<uint32_t, GraphicAttrValue> values;  // later ones win
        for (int32_t i = 0; i < list->GetAttributeCount(); ++i) {
            InterfacePtr<IGraphicAttrValue> attr(list->GetNthAttribute(i), IGraphicAttrValue::kIID);
            if (!attr || !IsUsableGraphicAttrValue(db, attr->GetAttributeID(), attr->GetValue())) return Fail();
            values[attr->GetAttributeID().Get()] = attr->GetValue();
        }
        // This pass must stay apart from the writing one. If the third of three items failed the
        // check in a merged loop, the first two would already be changed.
        for (UID uid : *items) {
            InterfacePtr<IGraphicAttributes> attrs(db, uid);
            if (!IsChangeableItem(db, uid) || !attrs) return Fail();
        }
        // A UID listed twice costs nothing more: the second time SetAttribute finds equal values
        // and returns early.
        for (UID uid : *items) {
            InterfacePtr<IGraphicAttributes> attrs(db, uid);
            for (const auto& [id, value] : values) attrs->SetAttribute(ClassID(id), value);
        }
    }
    // Announces the whole item list, including items that already had the values.
    void DoNotify() override { AnnounceItemChange(this, *GetItemList()); }

private:
    // Do() returns nothing, so failure is reported through the global error code.
    static void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }
};

// Typed reading and making of attributes, without state of its own. Getters return kFailure for
// null attributes or a missing one and then leave the output alone; the output may be null.
// Creators return an object the caller has to release and do not check the value, so a bad one is
// refused only when it is applied.
class GraphicAttributeUtils final : public CPMUnknown<IGraphicAttributeUtils> {
public:
    explicit GraphicAttributeUtils(IPMUnknown* boss) : CPMUnknown(boss) {}

    ErrorCode GetStrokeWeight(const IGraphicAttributes* a, double* v) const override {
        return Real(a, kStrokeWeightAttr, v);
    }
    ErrorCode GetStrokeWeightValue(const IGraphicAttributes* a, double* v) const override {
        return Real(a, kStrokeWeightAttr, v);
    }
    IPMUnknown* CreateStrokeWeightAttr(double v) const override { return MakeReal(kStrokeWeightAttr, v); }
    ErrorCode GetCornerRadius(const IGraphicAttributes* a, double* v) const override {
        return Real(a, kCornerRadiusAttr, v);
    }
    IPMUnknown* CreateCornerRadiusAttr(double v) const override { return MakeReal(kCornerRadiusAttr, v); }
    ErrorCode GetEndCap(const IGraphicAttributes* a, int32_t* v) const override { return Int(a, kEndCapAttr, v); }
    IPMUnknown* CreateEndCapAttr(int32_t v) const override { return MakeInt(kEndCapAttr, v); }
    ErrorCode GetStrokeType(const IGraphicAttributes* a, GraphicStrokeType* v) const override {
        GraphicAttrValue value;
        const ErrorCode result = Read(a, kStrokeTypeAttr, &value);
        if (result == kSuccess && v != nullptr) *v = GraphicStrokeType{AsClass(value.first), AsUID(value.second)};
        return result;
    }
    IPMUnknown* CreateStrokeTypeAttr(const GraphicStrokeType& v) const override {
        // Class first, UID second: GetStrokeType and GraphicAttrReferencesFit read the pair in
        // this order.
        return MakeAttribute(kStrokeTypeAttr, GraphicAttrValue::Pair(v.styleClass.Get(), v.style.Get()));
    }
    ErrorCode GetLineStart(const IGraphicAttributes* a, ClassID* v) const override {
        return Class(a, kLineStartAttr, v);
    }
    IPMUnknown* CreateLineStartAttr(ClassID v) const override { return MakeInt(kLineStartAttr, Raw(v)); }
    ErrorCode GetLineEnd(const IGraphicAttributes* a, ClassID* v) const override { return Class(a, kLineEndAttr, v); }
    IPMUnknown* CreateLineEndAttr(ClassID v) const override { return MakeInt(kLineEndAttr, Raw(v)); }
    // Reads the first corner only, so a difference in the other three does not show.
    ErrorCode GetCornerEffect(const IGraphicAttributes* a, ClassID* v) const override {
        return Class(a, kCornerEffect1Attr, v);
    }
    IPMUnknown* CreateCornerEffectAttr(int32_t corner, ClassID v) const override {
        if (corner < 1 || corner > 4) return nullptr;
        // The ID is computed: corner 3 gives kCornerEffect1Attr plus 2. The four corner IDs must
        // therefore stay consecutive.
        return MakeInt(ClassID(kCornerEffect1Attr.Get() + static_cast<uint32_t>(corner - 1)), Raw(v));
    }
    ErrorCode GetStrokeColor(const IGraphicAttributes* a, UID* v) const override {
        return Uid(a, kStrokeColorAttr, v);
    }
    IPMUnknown* CreateStrokeColorAttr(UID v) const override { return MakeInt(kStrokeColorAttr, Raw(v)); }
    ErrorCode GetFillColor(const IGraphicAttributes* a, UID* v) const override { return Uid(a, kFillColorAttr, v); }
    IPMUnknown* CreateFillColorAttr(UID v) const override { return MakeInt(kFillColorAttr, Raw(v)); }
    ErrorCode GetFillTint(const IGraphicAttributes* a, double* v) const override { return Real(a, kFillTintAttr, v); }
    IPMUnknown* CreateFillTintAttr(double v) const override { return MakeReal(kFillTintAttr, v); }
    ErrorCode GetStrokeTint(const IGraphicAttributes* a, double* v) const override {
        return Real(a, kStrokeTintAttr, v);
    }
    IPMUnknown* CreateStrokeTintAttr(double v) const override { return MakeReal(kStrokeTintAttr, v); }
    ErrorCode GetGraphicFlag(const IGraphicAttributes* a, bool* v) const override {
        // The flag is stored as an integer, so it is read into a local and turned into a bool only
        // on success.
        int32_t flag = 0;
        const ErrorCode result = Int(a, kGraphicFlagAttr, &flag);
        if (result == kSuccess && v != nullptr) *v = flag != 0;
        return result;
    }
    IPMUnknown* CreateGraphicFlagAttr(bool v) const override { return MakeInt(kGraphicFlagAttr, v ? 1 : 0); }
    ErrorCode GetGapColor(const IGraphicAttributes* a, UID* v) const override { return Uid(a, kGapColorAttr, v); }
    IPMUnknown* CreateGapColorAttr(UID v) const override { return MakeInt(kGapColorAttr, Raw(v)); }
    ErrorCode GetGapTint(const IGraphicAttributes* a, double* v) const override { return Real(a, kGapTintAttr, v); }
    IPMUnknown* CreateGapTintAttr(double v) const override { return MakeReal(kGapTintAttr, v); }
    ErrorCode GetStrokeAlignment(const IGraphicAttributes* a, int32_t* v) const override {
        return Int(a, kStrokeAlignmentAttr, v);
    }
    IPMUnknown* CreateStrokeAlignmentAttr(int32_t v) const override { return MakeInt(kStrokeAlignmentAttr, v); }

    ErrorCode GetAttribute(const IGraphicAttributes* a, ClassID id, GraphicAttrValue* v) const override {
        return Read(a, id, v);
    }
    IPMUnknown* CreateAttribute(ClassID id, const GraphicAttrValue& v) const override { return MakeAttribute(id, v); }

private:
    // The inverse of AsClass and AsUID: the bits are kept, so large IDs survive as negative
    // numbers.
    static int32_t Raw(ClassID c) { return static_cast<int32_t>(c.Get()); }
    static int32_t Raw(UID u) { return static_cast<int32_t>(u.Get()); }
    static IPMUnknown* MakeReal(ClassID id, double v) { return MakeAttribute(id, GraphicAttrValue::Real(v)); }
    static IPMUnknown* MakeInt(ClassID id, int32_t v) { return MakeAttribute(id, GraphicAttrValue::Int(v)); }

    // The getters all end here. Null attributes and an attribute the item lacks give the same
    // kFailure, so callers cannot tell them apart.
    static ErrorCode Read(const IGraphicAttributes* a, ClassID id, GraphicAttrValue* v) {
        GraphicAttrValue value;
        if (a == nullptr || !a->GetAttribute(id, &value)) return kFailure;
        if (v != nullptr) *v = value;
        return kSuccess;
    }
    static ErrorCode Real(const IGraphicAttributes* a, ClassID id, double* v) {
        GraphicAttrValue value;
        const ErrorCode result = Read(a, id, &value);
        if (result == kSuccess && v != nullptr) *v = value.real;
        return result;
    }
    static ErrorCode Int(const IGraphicAttributes* a, ClassID id, int32_t* v) {
        GraphicAttrValue value;
        const ErrorCode result = Read(a, id, &value);
        if (result == kSuccess && v != nullptr) *v = value.first;
        return result;
    }
    static ErrorCode Class(const IGraphicAttributes* a, ClassID id, ClassID* v) {
        int32_t raw = 0;
        const ErrorCode result = Int(a, id, &raw);
        if (result == kSuccess && v != nullptr) *v = AsClass(raw);
        return result;
    }
    static ErrorCode Uid(const IGraphicAttributes* a, ClassID id, UID* v) {
        int32_t raw = 0;
        const ErrorCode result = Int(a, id, &raw);
        if (result == kSuccess && v != nullptr) *v = AsUID(raw);
        return result;
    }
};

// The arrowheads: one class each, told apart by their class.
class ArrowHeadProvider final : public CPMUnknown<IK2ServiceProvider> {
public:
    explicit ArrowHeadProvider(IPMUnknown* boss) : CPMUnknown(boss) {}
    // Asks the arrowhead data on the same object, so the name is defined in one place. Without
    // that data, name keeps its content.
    void GetName(PMString* name) override {
        InterfacePtr<IArrowHeadData> data(this, IArrowHeadData::kIID);
        if (name != nullptr && data) *name = data->GetName();
    }
    ServiceID GetServiceID() override { return kArrowHeadService; }
    bool HasMultipleIDs() const override { return false; }
    // Appends without clearing, so IDs already in the vector stay.
    void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(kArrowHeadService); }
};

// One implementation serves the four arrowhead classes and picks the name by the object's class. A
// further class needs its own case here, or its name is empty.
class ArrowHeadData final : public CPMUnknown<IArrowHeadData> {
public:
    explicit ArrowHeadData(IPMUnknown* boss) : CPMUnknown(boss) {}
    PMString GetName() const override {
        const ClassID cls = ::GetClass(this);
        const char* name = cls == kSimpleArrowHeadBoss     ? "Simple"
                           : cls == kTriangleArrowHeadBoss ? "Triangle"
                           : cls == kCircleArrowHeadBoss   ? "Circle"
                           : cls == kBarArrowHeadBoss      ? "Bar"
                                                           : "";
        PMString text(name);
        text.SetTranslatable(false);
        return text;
    }
};

struct Registrations {
    Registrations() {
        // The attribute ID doubles as the class ID. That lets MakeAttribute create an object
        // straight from an ID and GetAttributeID read the ID back from the object.
        for (const GraphicAttrSpec& spec : Specs())
            HostClassDefinitions().push_back(ClassDefinition{spec.id,
                                                             kInvalidClass,
                                                             {{IGraphicAttrValue::kIID, kGraphicAttrValueImpl},
                                                              {IGraphicAttrComparison::kIID, kGraphicAttrComparisonImpl}},
                                                             spec.name});
        // The attribute list sits on the command itself, which is why Apply and Do() both reach it
        // by querying the command.
        HostClassDefinitions().push_back(COMMAND_CLASS(kApplyGraphicAttrCmdBoss, kApplyGraphicAttrCmdImpl,
                                                       {IGraphicAttrList::kIID, kGraphicAttrListImpl}));
        const std::pair<ClassID, const char*> arrows[] = {{kSimpleArrowHeadBoss, "kSimpleArrowHeadBoss"},
                                                          {kTriangleArrowHeadBoss, "kTriangleArrowHeadBoss"},
                                                          {kCircleArrowHeadBoss, "kCircleArrowHeadBoss"},
                                                          {kBarArrowHeadBoss, "kBarArrowHeadBoss"}};
        // These are the two interfaces IsArrowHeadClass asks for; with either missing, the class
        // would be refused as a line start or end.
        for (const auto& [cls, name] : arrows)
            HostClassDefinitions().push_back(ClassDefinition{cls,
                                                             kInvalidClass,
                                                             {{IK2ServiceProvider::kIID, kArrowHeadProviderImpl},
                                                              {IArrowHeadData::kIID, kArrowHeadDataImpl}},
                                                             name});
        // Gives page items their stored attributes. The apply command fails for an item on which
        // this interface is not found.
        HostAddInDefinitions().push_back(
            AddInDefinition{kPageItemBoss, {{IGraphicAttributes::kIID, kPersistGraphicAttributesImpl}}});
        HostAddInDefinitions().push_back(
            AddInDefinition{kUtilsBoss, {{IGraphicAttributeUtils::kIID, kGraphicAttributeUtilsImpl}}});
    }
};
// Exists only for its constructor, which adds the definitions before main() uses them.
const Registrations gRegistrations;

}  // namespace

// These tie the implementation IDs named in the definitions above to their classes, so a new
// implementation needs an entry in both places. PersistGraphicAttributes takes the persistent form
// because it is the one built on PersistRecord.
REGISTER_HOST_PERSIST_IMPLEMENTATION(PersistGraphicAttributes, kPersistGraphicAttributesImpl)
REGISTER_HOST_IMPLEMENTATION(GraphicAttrValueImpl, kGraphicAttrValueImpl)
REGISTER_HOST_IMPLEMENTATION(GraphicAttrComparison, kGraphicAttrComparisonImpl)
REGISTER_HOST_IMPLEMENTATION(GraphicAttrList, kGraphicAttrListImpl)
REGISTER_HOST_IMPLEMENTATION(ApplyGraphicAttrCmd, kApplyGraphicAttrCmdImpl)
REGISTER_HOST_IMPLEMENTATION(GraphicAttributeUtils, kGraphicAttributeUtilsImpl)
REGISTER_HOST_IMPLEMENTATION(ArrowHeadProvider, kArrowHeadProviderImpl)
REGISTER_HOST_IMPLEMENTATION(ArrowHeadData, kArrowHeadDataImpl)

namespace GraphicAttrCmds {

// Builds the command, fills its list in the order of values and processes it, so a later pair for
// the same ID wins. Empty values are not caught here; they fail in Do().
ErrorCode Apply(const UIDList& items, const std::vector<std::pair<ClassID, GraphicAttrValue>>& values, bool undoable) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyGraphicAttrCmdBoss));
    InterfacePtr<IGraphicAttrList> list(cmd, IGraphicAttrList::kIID);
    if (!cmd || !list) return kFailure;
    cmd->SetItemList(items);
    // Otherwise the command keeps the kAutoUndo set by its constructor.
    if (undoable) cmd->SetUndoability(ICommand::kRegularUndo);
    for (const auto& [id, value] : values) {
        InterfacePtr<IPMUnknown> attr(MakeAttribute(id, value));
        // An unknown ID stops here, before the command is processed, so no item has changed. A bad
        // value for a known ID is found later, by Do().
        if (!attr) return kFailure;
        // The list adds its own reference, so the object outlives the local pointer.
        list->AddAttribute(attr);
    }
    return CmdUtils::ProcessCommand(cmd);
}

}  // namespace GraphicAttrCmds
