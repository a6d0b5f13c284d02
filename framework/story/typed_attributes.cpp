// Typed text attributes: values by value interface, the fixed classes (leading, language,
// kerning, tracking, scale), service names and tab stops.
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "framework/document/swatch_refs.h"
#include "framework/document/zu_document.h"
#include "framework/story/attribute_sets.h"
#include "framework/story/tab_stops.h"
#include "host/core/object_model.h"
#include "host/core/service.h"
#include "host/core/session.h"
#include "host/core/thread_local_storage.h"
#include "host/resources/fonts.h"

namespace {

// A relative leading r is stored as r + 3920, r in -1080..1080.
constexpr double kRelativeLeadingOffset = 3920;
// The lowest stored relative leading, 3920 - 1080. The set's own values from here up are read as
// relative, so SetLeading must keep absolute ones below it.
constexpr double kRelativeLeadingLow = 2840;
// Stored in the kerning attribute to mean automatic. It is compared exactly, so it must be written
// as this constant and not computed.
constexpr double kAutoKerning = 1e8;
// What callers of GetKerning and SetKerning use for automatic in place of the stored mark.
constexpr double kAutoKerningValue = -10000;
// Factor between stored kerning or tracking and the caller's value: a stored 0.05 is 10 to the
// caller.
constexpr double kEmUnits = 200;
// Absorbs rounding in range checks and also serves as the tolerance when tab stops are compared.
constexpr double kRangeSlack = 1e-8;
constexpr ClassID kHorizontalScaleAttr{0x1B06};
constexpr ClassID kVerticalScaleAttr{0x1B15};
constexpr ClassID kKerningAttr{0x1B13};
constexpr ClassID kKerningMethodAttr{0x1B07};
constexpr ClassID kTrackingAttr{0x1B0B};
constexpr ServiceID kKerningService{0x202};

// The cast is sound because the query asks for the interface id of the same type. The returned
// pointer holds the reference and releases it at the end of its scope.
template <class I>
InterfacePtr<I> QueryValue(const K2AttributeSetMgr& mgr, ClassID cls) {
    return InterfacePtr<I>(static_cast<I*>(mgr.QueryAttribute(cls, I::kIID)));
}

}  // namespace

// Sets a value through a new attribute object: error 1 when it cannot be made.
#define ZU_SET_VALUE(Interface, cls, setter)                                                          \
    do {                                                                                              \
        InterfacePtr<Interface> attr(static_cast<Interface*>(NewAttribute(cls, Interface::kIID)));    \
        if (!attr) return false;                                                                      \
        attr->setter;                                                                                 \
        ApplyAttribute(attr.forget(), cls);                                                           \
        return true;                                                                                  \
    } while (false)

// Writes the output only when the attribute is found, so on false the caller's variable is
// unchanged. As with the macro for setting, each path returns from the enclosing method, so a
// check must come before the macro and nothing after it runs.
#define ZU_GET_VALUE(Interface, cls, out, expression)                 \
    do {                                                              \
        InterfacePtr<Interface> attr = QueryValue<Interface>(*this, cls); \
        if (!attr) return false;                                      \
        out = expression;                                             \
        return true;                                                  \
    } while (false)

bool K2AttributeSetMgr::SetUIntAttribute(ClassID cls, uint32_t value) { ZU_SET_VALUE(ITextAttrUInt32, cls, Set(value)); }
bool K2AttributeSetMgr::GetUIntAttribute(ClassID cls, uint32_t& value) const { ZU_GET_VALUE(ITextAttrUInt32, cls, value, attr->Get()); }
bool K2AttributeSetMgr::SetBoolAttribute(ClassID cls, bool value) { ZU_SET_VALUE(ITextAttrBoolean, cls, Set(value)); }
bool K2AttributeSetMgr::GetBoolAttribute(ClassID cls, bool& value) const { ZU_GET_VALUE(ITextAttrBoolean, cls, value, attr->Get()); }
bool K2AttributeSetMgr::SetIntValueAttribute(ClassID cls, int32_t value) { ZU_SET_VALUE(ITextAttrIntValue, cls, Set(value)); }
bool K2AttributeSetMgr::GetIntValueAttribute(ClassID cls, int32_t& value) const { ZU_GET_VALUE(ITextAttrIntValue, cls, value, attr->Get()); }
bool K2AttributeSetMgr::SetEnumAttribute(ClassID cls, int32_t value) { ZU_SET_VALUE(ITextAttrEnum, cls, Set(value)); }
bool K2AttributeSetMgr::GetEnumAttribute(ClassID cls, int32_t& value) const { ZU_GET_VALUE(ITextAttrEnum, cls, value, attr->Get()); }
bool K2AttributeSetMgr::SetClassIDAttribute(ClassID cls, ClassID value) { ZU_SET_VALUE(ITextAttrClassID, cls, Set(value)); }
bool K2AttributeSetMgr::GetClassIDAttribute(ClassID cls, ClassID& value) const { ZU_GET_VALUE(ITextAttrClassID, cls, value, attr->Get()); }
// Only 1 switches the attribute on; other numbers, 2 included, switch it off. SetToggleAttribute
// differs here.
bool K2AttributeSetMgr::SetOnOffAttribute(ClassID cls, int32_t value) { ZU_SET_VALUE(ITextAttrOnOff, cls, Set(value == 1)); }
bool K2AttributeSetMgr::GetOnOffAttribute(ClassID cls, int32_t& value) const { ZU_GET_VALUE(ITextAttrOnOff, cls, value, attr->Get() ? 1 : 0); }
bool K2AttributeSetMgr::GetInt16Attribute(ClassID cls, int16_t& value) const { ZU_GET_VALUE(ITextAttrInt16, cls, value, attr->Get()); }
// Reads a 16-bit number and takes nonzero as true, for callers that need only a yes or no.
bool K2AttributeSetMgr::GetInt16AttributeAsBool(ClassID cls, bool& value) const { ZU_GET_VALUE(ITextAttrInt16, cls, value, attr->Get() != 0); }
bool K2AttributeSetMgr::GetInt32Attribute(ClassID cls, int32_t& value) const { ZU_GET_VALUE(ITextAttrInt32, cls, value, attr->Get()); }
bool K2AttributeSetMgr::GetRealAttribute(ClassID cls, double& value) const { ZU_GET_VALUE(ITextAttrRealNumber, cls, value, attr->Get()); }
bool K2AttributeSetMgr::SetChoiceAttribute(ClassID cls, int32_t value) { ZU_SET_VALUE(ITextAttrChoice, cls, Set(value)); }
bool K2AttributeSetMgr::GetChoiceAttribute(ClassID cls, int32_t& value) const { ZU_GET_VALUE(ITextAttrChoice, cls, value, attr->Get()); }
// The code 7 is stored as 1, and the getter does not undo this, so a 7 that was set reads back as
// 1.
bool K2AttributeSetMgr::SetPositionAttribute(ClassID cls, int32_t value) { ZU_SET_VALUE(ITextAttrPosition, cls, Set(value == 7 ? 1 : value)); }
bool K2AttributeSetMgr::GetPositionAttribute(ClassID cls, int32_t& value) const { ZU_GET_VALUE(ITextAttrPosition, cls, value, attr->Get()); }
// Unlike SetOnOffAttribute, each nonzero value counts as on, so 2 switches it on.
bool K2AttributeSetMgr::SetToggleAttribute(ClassID cls, int32_t value) { ZU_SET_VALUE(ITextAttrToggle, cls, Set(value != 0)); }
bool K2AttributeSetMgr::GetToggleAttribute(ClassID cls, int32_t& value) const { ZU_GET_VALUE(ITextAttrToggle, cls, value, attr->Get() ? 1 : 0); }
bool K2AttributeSetMgr::SetUIDAttribute(ClassID cls, UID value) { ZU_SET_VALUE(ITextAttrUID, cls, Set(value)); }
bool K2AttributeSetMgr::GetUIDAttribute(ClassID cls, UID& value) const { ZU_GET_VALUE(ITextAttrUID, cls, value, attr->Get()); }
// The stored states are 1 and 2: an argument of 1 becomes 2, and all others become 1. The getter
// reports true for a stored 2, so a set 1 reads back as true and a set 0 as false.
bool K2AttributeSetMgr::SetTwoStateAttribute(ClassID cls, int32_t value) { ZU_SET_VALUE(ITextAttrTwoState, cls, Set(value == 1 ? 2 : 1)); }
bool K2AttributeSetMgr::GetTwoStateAttribute(ClassID cls, bool& value) const { ZU_GET_VALUE(ITextAttrTwoState, cls, value, attr->Get() == 2); }

// Codes 1 to 4 are stored one lower, as 0 to 3, and anything else as 4. Code 3 is stored as 2 and
// read back as 3.
bool K2AttributeSetMgr::SetFigureStyleAttribute(ClassID cls, int32_t code) {
    ZU_SET_VALUE(ITextAttrFigureStyle, cls, Set(code >= 1 && code <= 4 ? code - 1 : 4));
}
bool K2AttributeSetMgr::GetFigureStyleAttribute(ClassID cls, int32_t& code) const {
    // The reverse mapping: a stored value outside 0 to 3 reads as code 0, so a code of 9 that was
    // set comes back as 0.
    ZU_GET_VALUE(ITextAttrFigureStyle, cls, code, attr->Get() >= 0 && attr->Get() <= 3 ? attr->Get() + 1 : 0);
}
// Here the codes 1 to 5 are stored unchanged and the rest become 0; the getter applies the same
// limits to what it finds.
bool K2AttributeSetMgr::SetPositionalFormAttribute(ClassID cls, int32_t code) {
    ZU_SET_VALUE(ITextAttrPositionalForm, cls, Set(code >= 1 && code <= 5 ? code : 0));
}
bool K2AttributeSetMgr::GetPositionalFormAttribute(ClassID cls, int32_t& code) const {
    ZU_GET_VALUE(ITextAttrPositionalForm, cls, code, attr->Get() >= 1 && attr->Get() <= 5 ? attr->Get() : 0);
}

// The null check stands before the macro because the macro's setter dereferences the table.
bool K2AttributeSetMgr::SetTabStopsAttribute(ClassID cls, const TabStopTable* table) {
    if (table == nullptr) {
        lastError_ = kZuAttrMissingArgument;
        return false;
    }
    ZU_SET_VALUE(ITextAttrTabStops, cls, Set(*table));
}
bool K2AttributeSetMgr::GetTabStopsAttribute(ClassID cls, TabStopTable& table) const { ZU_GET_VALUE(ITextAttrTabStops, cls, table, attr->Get()); }
bool K2AttributeSetMgr::GetStringAttribute(ClassID cls, ustring& value) const {
    ZU_GET_VALUE(ITextAttrString, cls, value, ustring(std::u16string(attr->Get().View())));
}

// The stroke is first resolved against the document to a class and a style UID, since the
// attribute stores these two and not the spec. When that fails, no attribute is made and the set
// stays as it was.
bool K2AttributeSetMgr::SetStrokeTypeAttribute(ClassID cls, const ZuStrokeSpec* stroke) {
    if (stroke == nullptr) {
        lastError_ = kZuAttrMissingArgument;
        return false;
    }
    const ZuStrokeStyleRef style = ZuStrokeRef(document_, *stroke).GetStrokeStyle();
    if (style.typeClass == kInvalidClass) {
        lastError_ = kZuAttrNoStrokeType;
        return false;
    }
    // The class goes into the first half and the style UID into the second; GetStrokeTypeAttribute
    // relies on this order.
    ZU_SET_VALUE(ITextAttrStrokeType, cls, Set(style.typeClass.Get(), style.style.Get()));
}

#undef ZU_SET_VALUE
#undef ZU_GET_VALUE

// Rebuilds the class and UID pair from the two halves and lets the document turn it into a spec.
// Without a document the pair cannot be resolved, so the result is false even when the attribute
// exists.
bool K2AttributeSetMgr::GetStrokeTypeAttribute(ClassID cls, ZuStrokeSpec& stroke) const {
    InterfacePtr<ITextAttrStrokeType> attr = QueryValue<ITextAttrStrokeType>(*this, cls);
    if (!attr || document_ == nullptr) return false;
    const ZuStrokeStyleRef style{ClassID(attr->GetFirstHalf()), UID(attr->GetSecondHalf())};
    return document_->GetStrokeSpec(style, stroke);
}

// ---- Colours ----

bool K2AttributeSetMgr::SetColorAttribute(ClassID cls, const ZuColorSpec* color) {
    // The stored value is the UID of a swatch, so the colour has to resolve to one before anything
    // is set. The two error codes keep a missing argument apart from a colour without a swatch.
    if (color == nullptr) {
        lastError_ = kZuAttrMissingArgument;
        return false;
    }
    const UID swatch = ZuColorRef(document_, *color).GetSwatchUID();
    if (swatch == kInvalidUID) {
        lastError_ = kZuAttrNoColor;
        return false;
    }
    return SetUIDAttribute(cls, swatch);
}

// Besides answering yes or no, it fills in the colour. A UID that the document cannot turn into a
// colour spec gives false.
bool K2AttributeSetMgr::IsColorAttribute(ClassID cls, ZuColorSpec& color) const {
    UID swatch = kInvalidUID;
    if (!GetUIDAttribute(cls, swatch) || document_ == nullptr) return false;
    return document_->GetColorSpec(swatch, color);
}

// Range-checked setters: the new attribute's own range decides (with 16 bits first for the
// 16-bit setter); a refused value leaves the set as it was.
bool K2AttributeSetMgr::SetInt16Attribute(ClassID cls, int32_t value) {
    // Must come before the cast to 16 bits: 40000 would wrap to -25536 and could then pass the
    // attribute's own range.
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
        lastError_ = kZuAttrOutOfRange;
        return false;
    }
    InterfacePtr<ITextAttrInt16> attr(static_cast<ITextAttrInt16*>(NewAttribute(cls, ITextAttrInt16::kIID)));
    if (!attr) return false;
    int16_t minimum = 0, maximum = 0;
    // When GetRange returns false the attribute has no range to apply, and the value is accepted.
    if (attr->GetRange(&minimum, &maximum) && (value < minimum || value > maximum)) {
        lastError_ = kZuAttrOutOfRange;
        return false;
    }
    attr->Set(static_cast<int16_t>(value));
    // Gives up the local pointer's reference, so the pointer does not release the attribute it has
    // just passed on.
    ApplyAttribute(attr.forget(), cls);
    return true;
}

// Same steps as the 16-bit setter. The argument already has the stored width, so only the
// attribute's own range is checked.
bool K2AttributeSetMgr::SetInt32Attribute(ClassID cls, int32_t value) {
    InterfacePtr<ITextAttrInt32> attr(static_cast<ITextAttrInt32*>(NewAttribute(cls, ITextAttrInt32::kIID)));
    if (!attr) return false;
    int32_t minimum = 0, maximum = 0;
    if (attr->GetRange(&minimum, &maximum) && (value < minimum || value > maximum)) {
        lastError_ = kZuAttrOutOfRange;
        return false;
    }
    attr->Set(value);
    ApplyAttribute(attr.forget(), cls);
    return true;
}

namespace {
// Shared end of the two real-number setters. It takes over the reference in made, so a refused
// value also frees the new attribute. The error goes out by reference because this free function
// is given the manager's error field by its callers.
bool RealSetter(K2AttributeSetMgr& mgr, IPMUnknown* made, ClassID cls, double value, bool autoAllowed, int32_t& error) {
    InterfacePtr<ITextAttrRealNumber> attr(static_cast<ITextAttrRealNumber*>(made));
    if (!attr) return false;
    double minimum = 0, maximum = 0;
    // Only the exact automatic mark skips the range check, and only for callers that allow it;
    // other large values are still tested.
    const bool exempt = autoAllowed && value == kAutoKerning;
    // NaN compares false with both bounds and would slip through the range test, so finiteness is
    // checked first. The slack admits a value that rounding pushed just past a bound: with a
    // maximum of 100, 100.000000005 is accepted and stored unrounded.
    if (!std::isfinite(value) ||
        (!exempt && attr->GetRange(&minimum, &maximum) && (value < minimum - kRangeSlack || value > maximum + kRangeSlack))) {
        error = kZuAttrOutOfRange;
        return false;
    }
    attr->Set(value);
    mgr.ApplyAttribute(attr.forget(), cls);
    return true;
}
}  // namespace

// The automatic kerning mark gets no exemption here and must fit the attribute's range like other
// values.
bool K2AttributeSetMgr::SetRealAttribute(ClassID cls, double value) {
    IPMUnknown* made = NewAttribute(cls, ITextAttrRealNumber::kIID);
    return RealSetter(*this, made, cls, value, false, lastError_);
}

// Differs from SetRealAttribute only in letting the automatic mark past the range check; the
// kerning setters depend on it.
bool K2AttributeSetMgr::SetRealOrAutoAttribute(ClassID cls, double value) {
    IPMUnknown* made = NewAttribute(cls, ITextAttrRealNumber::kIID);
    return RealSetter(*this, made, cls, value, true, lastError_);
}

// Callers work in fractions and the attribute stores percent, so 0.5 is stored as 50 and the range
// check applies to the 50.
bool K2AttributeSetMgr::SetPercentAttribute(ClassID cls, double fraction) { return SetRealAttribute(cls, fraction * 100); }

bool K2AttributeSetMgr::GetPercentAttribute(ClassID cls, double& fraction) const {
    double stored = 0;
    if (!GetRealAttribute(cls, stored)) return false;
    // A stored -1 is a mark and not a percentage; it reads as the whole, 1, where plain division
    // would give -0.01.
    fraction = stored == -1 ? 1 : stored / 100;
    return true;
}

// Works only for attributes whose UID is that of a font family, since the name is read through
// that interface. Other UIDs give false.
bool K2AttributeSetMgr::GetUIDAttributeName(ClassID cls, ustring& name) const {
    UID uid = kInvalidUID;
    if (!GetUIDAttribute(cls, uid)) return false;
    InterfacePtr<IFontFamily> family(GetDataBase(), uid);
    if (!family) return false;
    name = ustring(std::u16string(family->GetFamilyName(0).View()));
    return true;
}

// ---- Services ----

ClassID FindServiceProviderByName(ServiceID service, const char16_t* name, std::size_t length) {
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    if (!registry || name == nullptr) return kInvalidClass;
    const std::u16string_view wanted(name, length);
    // Runs from the last provider to the first, so when two share a name the one with the higher
    // index is chosen.
    for (int32_t n = registry->GetServiceProviderCount(service) - 1; n >= 0; --n) {
        InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(service, n));
        if (!provider) continue;
        PMString providerName;
        provider->GetName(&providerName);
        // A name without a translation stays as it is.
        (void)providerName.Translate();
        PMString asked{wanted};
        // Names are compared after the provider's has been translated, so the caller passes the
        // name as shown to the user. The size test rejects most names cheaply, and the result is
        // the provider's class, which is what attributes store.
        if (providerName.size() == asked.size() && providerName.IsEqual(asked, false, true)) return ::GetClass(provider);
    }
    return kInvalidClass;
}

// Turns a name into a provider class and stores the class, so the set does not depend on the
// language of the name. An empty name counts as a missing argument and not as an unknown service.
bool K2AttributeSetMgr::SetServiceAttributeByName(ServiceID service, ClassID cls, const char16_t* name, std::size_t length) {
    if (name == nullptr || length == 0) {
        lastError_ = kZuAttrMissingArgument;
        return false;
    }
    const ClassID provider = FindServiceProviderByName(service, name, length);
    if (provider == kInvalidClass) {
        lastError_ = kZuAttrNoService;
        return false;
    }
    return SetClassIDAttribute(cls, provider);
}

// The reverse of SetServiceAttributeByName: reads the stored class, finds its provider and returns
// the translated name. A class with no registered provider gives false and leaves name untouched.
bool K2AttributeSetMgr::GetServiceNameAttribute(ServiceID service, ClassID cls, ustring& name) const {
    ClassID provider = kInvalidClass;
    if (!GetClassIDAttribute(cls, provider)) return false;
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IK2ServiceRegistry::kIID);
    InterfacePtr<IK2ServiceProvider> found(registry ? registry->QueryServiceProviderByClassID(service, provider) : nullptr);
    if (!found) return false;
    PMString text;
    found->GetName(&text);
    // A name without a translation stays as it is.
    (void)text.Translate();
    name = ustring(std::u16string(text.View()));
    return true;
}

// ---- Fixed classes ----

bool K2AttributeSetMgr::GetLeading(double& value, bool& relative) const {
    // The set's own attribute is asked for first and apart from the general lookup, because where
    // the value comes from decides how it is read.
    InterfacePtr<ITextAttrRealNumber> own(
        static_cast<ITextAttrRealNumber*>(QueryOwnAttribute(kZuLeadingAttr, ITextAttrRealNumber::kIID)));
    // Kept before the move below, which empties own.
    const bool isOwn = static_cast<bool>(own);
    InterfacePtr<ITextAttrRealNumber> attr = isOwn ? std::move(own) : QueryValue<ITextAttrRealNumber>(*this, kZuLeadingAttr);
    if (!attr) return false;
    const double stored = attr->Get();
    // Only the set's own value carries the relative encoding; a style's is absolute.
    relative = isOwn && stored >= kRelativeLeadingLow;
    // An own value of 3800 is relative and gives -120. For absolute values the stored -1 stands
    // for 0, the counterpart of what SetLeading writes.
    value = relative ? stored - kRelativeLeadingOffset : (stored == -1 ? 0 : stored);
    return true;
}

bool K2AttributeSetMgr::SetLeading(double value, bool relative) {
    if (relative) {
        // Relative values are clamped and not refused, so the stored number stays within 2840 to
        // 5000: a request for 2000 becomes 1080 and is stored as 5000.
        const double clamped = value < -1080 ? -1080 : (value > 1080 ? 1080 : value);
        return SetRealAttribute(kZuLeadingAttr, clamped + kRelativeLeadingOffset);
    }
    // An absolute value this high would read back as a relative one.
    if (value >= kRelativeLeadingLow) {
        lastError_ = kZuAttrOutOfRange;
        return false;
    }
    // Zero is written as -1, which GetLeading turns back into 0.
    return SetRealAttribute(kZuLeadingAttr, value == 0 ? -1 : value);
}

bool K2AttributeSetMgr::GetLanguageUID(UID& language) const { return GetUIDAttribute(kZuLanguageAttr, language); }

// An invalid UID is refused before an attribute is made, and the error field is left as it was.
bool K2AttributeSetMgr::SetLanguageUID(UID language) {
    return language != kInvalidUID && SetUIDAttribute(kZuLanguageAttr, language);
}

// Chains the stored UID and the document's lookup, so it fails when either the attribute or the
// document is missing.
bool K2AttributeSetMgr::GetLanguageCode(int32_t& code) const {
    UID language = kInvalidUID;
    return GetLanguageUID(language) && document_ != nullptr && document_->GetLanguageCode(language, code);
}

// The document must know a language for the code; if not, the set keeps its present language.
bool K2AttributeSetMgr::SetLanguageByCode(int32_t code) {
    UID language = kInvalidUID;
    if (document_ == nullptr || !document_->FindLanguageByCode(code, language)) return false;
    return SetLanguageUID(language);
}

bool K2AttributeSetMgr::GetKerning(double& value) const {
    double stored = 0;
    if (!GetRealAttribute(kKerningAttr, stored)) return false;
    // The automatic mark must be tested before scaling, or the caller would get 1e8 times 200.
    value = stored == kAutoKerning ? kAutoKerningValue : stored * kEmUnits;
    return true;
}

bool K2AttributeSetMgr::SetKerning(double value) {
    // The automatic value is caught before the division, which would turn it into an ordinary -50.
    // A kerning method already in the set is kept on this path.
    if (value == kAutoKerningValue) return SetRealOrAutoAttribute(kKerningAttr, kAutoKerning);
    if (!SetRealOrAutoAttribute(kKerningAttr, value / kEmUnits)) return false;
    // A fixed amount replaces the method, so the method attribute is removed. This waits until the
    // value is accepted, so a refused one leaves both attributes alone.
    RemoveAttribute(kKerningMethodAttr);
    return true;
}

// Metrics kerning needs two attributes: the automatic mark and the method. Both steps run whatever
// the first returns, and nothing is rolled back, so after an unknown method name the automatic
// mark can remain set although the result is false.
bool K2AttributeSetMgr::SetMetricsKerning(const char16_t* methodName, std::size_t length) {
    const bool stored = SetRealOrAutoAttribute(kKerningAttr, kAutoKerning);
    const bool method = SetKerningMethodByName(kKerningMethodAttr, methodName, length);
    return stored && method;
}

bool K2AttributeSetMgr::SetKerningMethodByName(ClassID cls, const char16_t* name, std::size_t length) {
    if (SetServiceAttributeByName(kKerningService, cls, name, length)) return true;
    // Replaces the general service error with the kerning one; other errors, such as an empty
    // name, pass through unchanged.
    if (lastError_ == kZuAttrNoService) lastError_ = kZuAttrNoKerningMethod;
    return false;
}

// Uses the kerning scale of 200 but knows no automatic mark, so each stored value is simply
// multiplied.
bool K2AttributeSetMgr::GetTracking(double& value) const {
    double stored = 0;
    if (!GetRealAttribute(kTrackingAttr, stored)) return false;
    value = stored * kEmUnits;
    return true;
}

// A value of 50 is stored as 0.25, and the attribute's range is applied to the stored number.
bool K2AttributeSetMgr::SetTracking(double value) { return SetRealAttribute(kTrackingAttr, value / kEmUnits); }

// Horizontal scale is asked for first, and vertical only when the lookup finds no horizontal
// value. The output which is 0 for the former and 1 for the latter.
bool K2AttributeSetMgr::GetScale(int32_t& which, double& value) const {
    if (GetRealAttribute(kHorizontalScaleAttr, value)) {
        which = 0;
        return true;
    }
    if (GetRealAttribute(kVerticalScaleAttr, value)) {
        which = 1;
        return true;
    }
    return false;
}

bool K2AttributeSetMgr::SetScale(int32_t which, double value) {
    // Any number other than 1 selects the horizontal scale.
    const ClassID chosen = which == 1 ? kVerticalScaleAttr : kHorizontalScaleAttr;
    const ClassID other = which == 1 ? kHorizontalScaleAttr : kVerticalScaleAttr;
    // The requested scale goes first: if it is refused, the other axis is not touched. Once it is
    // in, the other is set to 1.
    if (!SetRealAttribute(chosen, value)) return false;
    return SetRealAttribute(other, 1);
}

// ---- Tab stops ----

bool TabStopTablesEqual(const TabStopTable& a, const TabStopTable& b) {
    // Equal sizes are required first, which also keeps the index into b within bounds in the loop
    // below.
    if (a.size() != b.size() || std::fabs(a.GetDefaultTabInterval() - b.GetDefaultTabInterval()) >= kRangeSlack) return false;
    for (int32_t i = 0; i < a.size(); ++i) {
        const TabStop& x = a[i];
        const TabStop& y = b[i];
        // Stops are compared pairwise by index, so the same stops in another order count as
        // different. Positions may differ by less than 1e-8. The align character is compared
        // whatever the alignment, so it can make two otherwise equal stops differ.
        if (std::fabs(x.GetPosition() - y.GetPosition()) >= kRangeSlack || x.GetAlignment() != y.GetAlignment() ||
            x.GetAlignToChar() != y.GetAlignToChar() || x.GetLeader().View() != y.GetLeader().View())
            return false;
    }
    return true;
}

// Adds two codes to the host's alignments: 4 for aligning on a full stop and 5 on a comma. A stop
// aligned on another character keeps the host's plain number, so the code does not tell which
// character it is.
int32_t GetTabAlignCode(const TabStop& stop) {
    if (stop.GetAlignment() == TabStop::kTabAlignChar) {
        if (stop.GetAlignToChar() == U'.') return 4;
        if (stop.GetAlignToChar() == U',') return 5;
    }
    return stop.GetAlignment();
}

// Counterpart of GetTabAlignCode. Codes 4 and 5 set both the alignment and its character.
void SetTabAlignCode(TabStop& stop, int32_t code) {
    if (code == 4 || code == 5) {
        const char32_t c = code == 4 ? U'.' : U',';
        stop.SetAlignment(TabStop::kTabAlignChar);
        stop.SetAlignToChar(c);
        // Only a default for the session's later tab stops; this stop carries its own character.
        (void)IDThreading::PublicThreadLocalStorageSet(TabStop::tl_DefaultAlignChar,
                                          reinterpret_cast<void*>(static_cast<uintptr_t>(c)));
        return;
    }
    // The number is cast without a check, so the caller must pass a valid host alignment. The
    // stop's align character is not changed on this path.
    stop.SetAlignment(static_cast<TabStop::TabAlignment>(code));
}

// One or two spaces mean no leader, which is stored as null and not as a string of spaces.
// Otherwise the leader has one character, or two when second is not 0: a full stop followed by a
// space is kept as both.
void SetTabLeader(TabStop& stop, char32_t first, char32_t second) {
    if (first == U' ' && (second == 0 || second == U' ')) {
        stop.SetLeader(nullptr);
        return;
    }
    WideString leader;
    leader.Append(first);
    if (second != 0) leader.Append(second);
    stop.SetLeader(&leader);
}
