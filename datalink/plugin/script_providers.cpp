// The core plug-in's script providers: the link-marker preferences object, a document's
// data-descriptor set, and the links of frames and of text as a flag and as a list.
//
// Every change goes through one of the plug-in's commands or through the host's text-attribute
// script utility, so a script's change undoes like a user's.
#include "datalink/plugin/script_providers.h"

#include <algorithm>
#include <cstring>

#include "datalink/engine/descriptor/current_descriptor.h"
#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/descriptor/key_text.h"
#include "datalink/plugin/scripted_update.h"
#include "datalink/shared/link_marker_prefs.h"
#include "datalink/shared/tag_data.h"
#include "datalink/shared/vellacord_ids.h"
#include "host/core/cmd_utils.h"
#include "host/core/command_data.h"
#include "host/core/host.h"
#include "host/core/plugin_base.h"
#include "host/core/session.h"
#include "host/resources/color_utils.h"
#include "host/script/script_provider.h"
#include "host/script/script_utils.h"

namespace {

// Translates between the host's script requests and the plug-in's link tags, marker preferences
// and descriptor-set name. A get appends a value to the request; a put is parsed and checked first
// and then carried out by one command, or by the text-attribute utility for text, so a refused
// value changes nothing. Links travel as a list of items 0 to 10, whose order LinkTagToScriptList
// and LinkTagFromScriptList must share. The frame and text providers inherit the routing and value
// reading and differ in how they fetch and apply a tag. The dictionary at the end tells the host
// which provider serves which property and method.
InterfacePtr<IScriptErrorUtils> ErrorUtilities() {
    return InterfacePtr<IScriptErrorUtils>(UtilsBoss::QueryUtils<IScriptErrorUtils>());
}
ErrorCode WrongType(ScriptRequest* request, ScriptID property) {
    InterfacePtr<IScriptErrorUtils> errors(ErrorUtilities());
    // The utility gets the request and property along with the code; without the utility the bare
    // code still makes the call fail. The two helpers below work the same way.
    return errors ? errors->SetWrongTypeError(request, property, kScriptWrongTypeError) : kScriptWrongTypeError;
}
// The item is the index of the offending list item, such as 3 for the key source, or -1 when the
// value is not a list item.
ErrorCode InvalidValue(ScriptRequest* request, ScriptID property, int32_t item) {
    InterfacePtr<IScriptErrorUtils> errors(ErrorUtilities());
    return errors ? errors->SetInvalidValueError(request, property, item) : kScriptInvalidValueError;
}
ErrorCode MissingValue(ScriptRequest* request, ScriptID property) {
    InterfacePtr<IScriptErrorUtils> errors(ErrorUtilities());
    return errors ? errors->SetMissingValueError(request, property) : kScriptMissingValueError;
}

bool IsEnum(const ScriptData& value, ScriptID id) {
    ScriptID found;
    // The type is tested first, and found is compared only once GetEnumeration has filled it.
    return value.GetType() == ScriptDataType::kEnumeration && value.GetEnumeration(&found) == kSuccess && found == id;
}
// A list item that is absent or "Dflt" takes the default.
bool TakesDefault(const ScriptList& list, std::size_t item) {
    // The size test must come first, as it keeps list[item] from being read past the end of a
    // short list.
    return item >= list.size() || IsEnum(list[item], kDefaultEnum);
}

std::u16string_view View(const char16_t* units, std::size_t capacity) {
    // Ends at the first zero or at the capacity, so a buffer filled to its last unit is not read
    // beyond its end.
    return {units, static_cast<std::size_t>(std::find(units, units + capacity, u'\0') - units)};
}

// A 16-bit integer item, as the host reads one: kSuccess, or the code of a value that is no
// integer (wrongType) or out of the 16-bit range (the invalid-value error).
enum class IntItem { kOk, kNotInteger, kOutOfRange };
IntItem ReadInt16Item(const ScriptData& value, int16_t* out) {
    if (value.GetType() != ScriptDataType::kInt16 && value.GetType() != ScriptDataType::kInt32)
        return IntItem::kNotInteger;
    // The type has passed by now, so a failure here means range: 70000 in a 32-bit item gives
    // kOutOfRange.
    return value.GetInt16(out) == kSuccess ? IntItem::kOk : IntItem::kOutOfRange;
}

// A boolean flag item: "Dflt" or absent takes the field's own modifier bit.
ErrorCode ReadFlagItem(const ScriptList& list, std::size_t item, const DDFieldSpec* field, uint8_t fieldBit,
                       bool inverted, uint8_t tagBit, ErrorCode error, plom_multitag* tag) {
    // This function can set the tag bit but does not clear it, so the tag's flags must start at
    // zero.
    bool set = false;
    if (TakesDefault(list, item)) {
        // The inversion is not applied to a default: the field's bit is carried over as it is.
        // Without a known field the tag bit stays clear.
        set = field != nullptr && (field->linkFlags & fieldBit) != 0;
    } else {
        bool value = false;
        if (list[item].GetType() != ScriptDataType::kBoolean || list[item].GetBoolean(&value) != kSuccess) return error;
        // For an inverted flag the script's true means the bit is clear, so true leaves the tag
        // alone and false sets the bit.
        set = inverted ? !value : value;
    }
    if (set) tag->flags = static_cast<uint8_t>(tag->flags | tagBit);
    return kSuccess;
}

}  // namespace

// The result is a view into the caller's text, so that text must outlive it. With "A" followed by
// a surrogate pair, a limit of 2 falls inside the pair and gives "A", while a limit of 3 keeps all
// of it.
std::u16string_view CutOnCodePoints(std::u16string_view text, std::size_t units) {
    if (text.size() <= units) return text;
    std::size_t n = units;
    // A high surrogate at the cut would lose its low half.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF && text[n] >= 0xDC00 && text[n] <= 0xDFFF) --n;
    return text.substr(0, n);
}

// The capacity counts the terminating zero and the result does not: with a capacity of 4, "abcdef"
// is stored as "abc" and 3 is returned. Units after the terminator keep their old content.
std::size_t CopyOnCodePoints(char16_t* buffer, std::size_t capacity, std::u16string_view text) {
    // With no room even for the terminator nothing is written; capacity - 1 would also wrap round
    // to a huge value.
    if (capacity == 0) return 0;
    const std::u16string_view cut = CutOnCodePoints(text, capacity - 1);
    std::copy(cut.begin(), cut.end(), buffer);
    buffer[cut.size()] = 0;
    return cut.size();
}

ScriptData LinkTagToScriptList(const plom_multitag& tag) {
    ScriptData result;
    // No link is reported as a value without content, not as a list of empty items.
    if (!IsTagSet(tag)) return result;
    ScriptList items(kLinkListItems);
    items[0].SetString(View(tag.ddName, kTagNameUnits));
    items[1].SetString(View(tag.key, kTagNameUnits));
    items[2].SetString(View(tag.fieldName, kTagFieldUnits));
    // The stored number is the index into the table. A number outside 1 to 6 is reported as entry
    // 0 instead of reading past the table.
    items[3].SetEnumeration(kKeySourceEnums[tag.keySource >= 1 && tag.keySource <= 6 ? tag.keySource : 0]);
    // The script item has 16 bits: a subfield of 40000 is reported as 32767 and a negative one as
    // 0.
    items[4].SetInt16(static_cast<int16_t>(std::clamp<int32_t>(tag.subfield, 0, INT16_MAX)));
    items[5].SetEnumeration(
        kPlacementEnums[tag.picturePlacement >= 1 && tag.picturePlacement <= 7 ? tag.picturePlacement : 0]);
    items[6].SetString(View(tag.priceStyle, kTagFieldUnits));
    items[7].SetBoolean((tag.flags & kTagFlagPrice) != 0);
    items[8].SetBoolean((tag.flags & kTagFlagTagged) != 0);
    // This item and the next are the opposite of their stored bits: a clear bit reads as true. The
    // parser turns them round again, so a list read from one link can be set on another.
    items[9].SetBoolean((tag.flags & kTagFlagTagOption) == 0);
    items[10].SetBoolean((tag.flags & kTagFlagInactive) == 0);
    result.SetList(std::move(items));
    return result;
}

// Fills the tag in the last step, so an error return leaves it zero. Success with a zero tag is a
// valid result too: it means the script asked for no link, and the callers apply it like any other
// tag.
ErrorCode LinkTagFromScriptList(const ScriptData& value, ScriptRequest* request, ScriptID property,
                                plom_multitag* tag) {
    ClearTag(*tag);
    // A missing value is an error, while an explicit empty value just below asks for no link.
    // ReadLink depends on this test, since it does not look at the result of its extraction.
    if (!value.HasValue()) return kFailure;
    if (value.GetType() == ScriptDataType::kEmpty) return kSuccess;
    if (value.GetType() == ScriptDataType::kEnumeration)
        return IsEnum(value, kScriptNothingEnum) ? kSuccess : WrongType(request, property);
    ScriptList list;
    if (value.GetType() != ScriptDataType::kList || value.GetList(&list) != kSuccess) return WrongType(request, property);

    // Parsing works on a local tag, so a bad item late in the list cannot leave the caller with
    // half a link.
    plom_multitag parsed;
    ClearTag(parsed);
    // May be null. Parsing then goes on without field defaults, and a descriptor name given as the
    // default is refused.
    const DataDescriptor* current = HaveCurrentDD() ? GetCurrentDD() : nullptr;

    // Item 0: the descriptor's name.
    std::u16string text;
    // An empty list matches neither this test nor the next one and ends in the name error.
    if (!list.empty() && IsEnum(list[0], kDefaultEnum)) {
        if (current == nullptr) return kScriptLinkNoCurrentDDError;
        CopyOnCodePoints(parsed.ddName, kTagNameUnits, View(current->ddName, kDDNameUnits));
    } else if (!list.empty() && list[0].GetType() == ScriptDataType::kString && list[0].GetString(&text) == kSuccess) {
        // An empty name asks for no link, whatever the later items hold. It is handled before the
        // size test below, so a list of one empty string is accepted.
        if (text.empty()) return kSuccess;
        CopyOnCodePoints(parsed.ddName, kTagNameUnits, text);
    } else {
        return kScriptLinkNameError;
    }
    if (list.size() < 2) return kScriptLinkKeyMissingError;

    // Item 1: the key, normalised as the current descriptor asks.
    if (list[1].GetType() != ScriptDataType::kString || list[1].GetString(&text) != kSuccess)
        return kScriptLinkKeyMissingError;
    // The key is cut to the tag's size before it is normalised, and the copy below cuts it again
    // in case normalising made it longer.
    ustring key(CutOnCodePoints(text, kTagNameUnits - 1));
    NormalizeKeyForDD(key, current);
    CopyOnCodePoints(parsed.key, kTagNameUnits, key);

    // Item 2: the field, perhaps "Name#n".
    if (list.size() < 3 || list[2].GetType() != ScriptDataType::kString || list[2].GetString(&text) != kSuccess ||
        text.empty())
        return kScriptLinkFieldError;
    CopyOnCodePoints(parsed.fieldName, kTagFieldUnits, text);
    // Stays null unless the current descriptor has the link's name and knows the field. Items 3
    // and 6 to 9 then fall back to fixed defaults, because there is no field to ask.
    const DDFieldSpec* field = nullptr;
    if (current != nullptr && MatchesDDName(parsed.ddName, current)) {
        // The whole text is looked up first, so a field really named "Price#2" is preferred to
        // subfield 2 of "Price".
        int16_t index = FindDDField(current, parsed.fieldName);
        if (index < 0) {
            char16_t name[kTagFieldUnits] = {};
            int32_t subfield = 0;
            // For "Price#2" with no such field, the split gives the name "Price" and the subfield
            // 2, and the lookup is repeated with the short name.
            if (SplitFieldSubfield(name, &subfield, parsed.fieldName) != 0) {
                CopyOnCodePoints(parsed.fieldName, kTagFieldUnits, View(name, kTagFieldUnits));
                // Kept even if the short name is not found either; an explicit item 4 replaces it
                // later.
                parsed.subfield = subfield;
                index = FindDDField(current, parsed.fieldName);
            }
        }
        if (index >= 0) field = &current->fields[static_cast<std::size_t>(index)];
    }

    // Item 3: the key source.
    if (TakesDefault(list, 3)) {
        // A field may have no default source, so the value is used only from 0 up to, but not
        // including, kDDNoDefaultKeySource.
        if (field != nullptr && field->defaultKeySource >= 0 && field->defaultKeySource < kDDNoDefaultKeySource) {
            parsed.keySource = static_cast<int16_t>(field->defaultKeySource);
        } else {
            // With no default to take, the key must stand in the link itself, so an empty key is
            // refused here with its own error code.
            parsed.keySource = kKeySourceTag;
            if (parsed.key[0] == 0) return kScriptLinkKeyEmptyError;
        }
    } else if (list[3].GetType() == ScriptDataType::kEnumeration) {
        ScriptID id;
        (void)list[3].GetEnumeration(&id);
        // The position in the table becomes the stored number, so the second entry gives 1.
        // LinkTagToScriptList reads the same table the other way.
        const auto* at = std::find(std::begin(kKeySourceEnums), std::end(kKeySourceEnums), id);
        if (at == std::end(kKeySourceEnums)) return InvalidValue(request, property, 3);
        parsed.keySource = static_cast<int16_t>(at - std::begin(kKeySourceEnums));
    } else {
        int16_t source = 0;
        const IntItem read = ReadInt16Item(list[3], &source);
        // A value of the wrong kind gets the link's own error, while an integer outside 0 to 6 is
        // reported as an invalid value of item 3.
        if (read == IntItem::kNotInteger) return kScriptLinkKeySourceError;
        if (read == IntItem::kOutOfRange || source < 0 || source > 6) return InvalidValue(request, property, 3);
        parsed.keySource = source;
    }
    // Catches an explicit source and a field's default alike. With another source the key may be
    // empty.
    if (parsed.keySource == kKeySourceTag && parsed.key[0] == 0) return kScriptLinkKeyMissingError;

    // Item 4: the subfield.
    if (!TakesDefault(list, 4)) {
        int16_t subfield = 0;
        if (ReadInt16Item(list[4], &subfield) != IntItem::kOk) return kScriptLinkSubfieldError;
        // An explicit number overrides the one split from "Name#n"; an absent or default item
        // leaves that one in place.
        parsed.subfield = subfield;
    }

    // Item 5: the picture placement ("Dflt" is placement 1).
    if (list.size() > 5) {
        // TakesDefault is not used for this item: an absent placement stays 0, whereas an
        // enumeration, the default one included, is looked up in the table.
        if (list[5].GetType() == ScriptDataType::kEnumeration) {
            ScriptID id;
            (void)list[5].GetEnumeration(&id);
            const auto* at = std::find(std::begin(kPlacementEnums), std::end(kPlacementEnums), id);
            if (at == std::end(kPlacementEnums)) return InvalidValue(request, property, 5);
            parsed.picturePlacement = static_cast<int16_t>(at - std::begin(kPlacementEnums));
        } else {
            int16_t placement = 0;
            const IntItem read = ReadInt16Item(list[5], &placement);
            if (read == IntItem::kNotInteger) return kScriptLinkPlacementTypeError;
            // Placements run from 0 to 7, so 8 is refused in the same way as a number too large
            // for 16 bits.
            if (read == IntItem::kOutOfRange || placement < 0 || placement > 7) return InvalidValue(request, property, 5);
            parsed.picturePlacement = placement;
        }
    }

    // Item 6: the price style.
    if (TakesDefault(list, 6)) {
        // If the field is unknown, the style stays empty from ClearTag.
        if (field != nullptr) CopyOnCodePoints(parsed.priceStyle, kTagFieldUnits, View(field->priceStyle, kDDFieldUnits));
    } else {
        if (list[6].GetType() != ScriptDataType::kString || list[6].GetString(&text) != kSuccess)
            return kScriptLinkPriceStyleError;
        // An explicit empty string is stored as such, which lets a script turn off the field's own
        // price style.
        CopyOnCodePoints(parsed.priceStyle, kTagFieldUnits, text);
    }

    // Items 7 to 10: the flags.
    if (const ErrorCode e =
            ReadFlagItem(list, 7, field, kDDLinkPrice, false, kTagFlagPrice, kScriptLinkPriceFlagError, &parsed);
        e != kSuccess)
        return e;
    if (const ErrorCode e =
            ReadFlagItem(list, 8, field, kDDLinkTagged, false, kTagFlagTagged, kScriptLinkTaggedFlagError, &parsed);
        e != kSuccess)
        return e;
    // The one inverted flag of the three: true from the script leaves kTagFlagTagOption clear,
    // while a default takes the field's kDDLinkPlainTags bit unchanged.
    if (const ErrorCode e = ReadFlagItem(list, 9, field, kDDLinkPlainTags, true, kTagFlagTagOption,
                                         kScriptLinkTagOptionError, &parsed);
        e != kSuccess)
        return e;
    // No field default exists for this item, so a link is active unless the script passes false.
    if (!TakesDefault(list, 10)) {
        bool active = false;
        if (list[10].GetType() != ScriptDataType::kBoolean || list[10].GetBoolean(&active) != kSuccess)
            return kScriptLinkActiveError;
        if (!active) parsed.flags = static_cast<uint8_t>(parsed.flags | kTagFlagInactive);
    }
    // All items have passed, so the caller's tag is filled in one step.
    std::memcpy(tag, &parsed, sizeof parsed);
    return kSuccess;
}

namespace {

// ---- The link-marker preferences object ----

class VellacordPrefsScriptProvider final : public PrefsScriptProvider {
public:
    // Names the preferences object and the property that reaches it to the base class, which then
    // answers for the object itself.
    explicit VellacordPrefsScriptProvider(IPMUnknown* boss) : PrefsScriptProvider(boss) {
        DefinePreference(kDataLinkPrefsObject, kDataLinkPrefsProperty, kScriptPreferencesElement);
    }

    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override {
        // The two marker properties are handled here; others go to the base class, including the
        // property that returns the object.
        if (property != kMarkerColorProperty && property != kMarkersShownProperty)
            return PrefsScriptProvider::AccessProperty(property, request, target);
        return AccessMarkerPrefsProperty(property, request, target);
    }

private:
    static ErrorCode AccessMarkerPrefsProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) {
        InterfacePtr<ILinkMarkerPrefs> prefs(
            static_cast<ILinkMarkerPrefs*>(QueryPreferences(request, target, ILinkMarkerPrefs::kIID)));
        if (!prefs) return kFailure;
        // May be null, which matters for the colour alone, so it is tested in the colour branches
        // and the shown flag works without it.
        InterfacePtr<IColorUtils> colors(UtilsBoss::QueryUtils<IColorUtils>());
        const bool isColor = property == kMarkerColorProperty;
        if (request->IsPropertyGet()) {
            if (isColor) return colors ? colors->AppendColorScriptData(prefs->GetColor(), request, target, property) : kFailure;
            ScriptData shown;
            shown.SetBoolean(prefs->GetShown() != 0);
            request->AppendReturnData(target, property, shown);
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kFailure;
        ScriptData value;
        if (request->ExtractRequestData(property, &value) != kSuccess) return MissingValue(request, property);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLinkMarkerPrefsCmdBoss));
        InterfacePtr<ILinkMarkerPrefs> data(cmd, ILinkMarkerPrefs::kIID);
        if (!cmd || !data) return kFailure;
        // The command carries both preferences, so its data starts from the present ones;
        // otherwise setting the colour would also reset the shown flag, and the reverse.
        data->CopyFrom(prefs.get());
        if (isColor) {
            if (!colors) return kFailure;
            int32_t color = -1;
            if (const ErrorCode read = colors->GetColorFromScriptData(value, request, property, &color); read != kSuccess)
                return read;
            // A colour the host could not give is refused, not dropped in silence.
            if (color < 0) return InvalidValue(request, property, -1);
            // Setting the colour already in use succeeds without running the command, so it leaves
            // no undo step.
            if (color == prefs->GetColor()) return kSuccess;
            data->SetColor(color);
        } else {
            bool shown = false;
            if (value.GetBoolean(&shown) != kSuccess) return WrongType(request, property);
            // Both sides are compared as booleans, since the stored value counts as shown whenever
            // it is not zero.
            if (shown == (prefs->GetShown() != 0)) return kSuccess;
            data->SetShown(shown ? 1 : 0);
        }
        return CmdUtils::ProcessCommand(cmd.get());
    }
};

// ---- The document's data-descriptor set and the update methods ----

class VellacordScriptProvider final : public CScriptProvider {
public:
    explicit VellacordScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}

    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override {
        if (property != kDDSetProperty) return CScriptProvider::AccessProperty(property, request, target);
        return AccessDDSetProperty(request, target);
    }
    // The method ID is looked up among the scripted updates, and the mode and data kind found
    // there select the update to run on all the targets together. Unknown methods go to the base
    // class.
    ErrorCode HandleMethodOnObjects(ScriptID method, ScriptRequest* request,
                                    const std::vector<ScriptObject>& targets) override {
        ScriptedUpdateKind kind;
        if (!FindScriptedUpdateMethod(method, &kind)) return CScriptProvider::HandleMethodOnObjects(method, request, targets);
        return ScriptedUpdate(request, targets, kind.mode, kind.dataKind);
    }

private:
    static ErrorCode AccessDDSetProperty(ScriptRequest* request, const ScriptObject& target) {
        // The set belongs to a document, so the provider refuses other objects and targets with no
        // database before it uses the database.
        if (target.kind != ScriptObjectKind::kDocument || target.db == nullptr) return kScriptNotLinkableError;
        InterfacePtr<IDocument> document(target.db, target.db->GetRootUID(), IDocument::kIID);
        // The name is kept on the document's workspace. Without a document an empty reference is
        // queried, which gives null and ends in the refusal below.
        InterfacePtr<IStringData> recorded(document ? document->GetDocWorkSpace() : UIDRef(), kDDFileNameIID);
        if (!recorded) return kScriptNotLinkableError;
        if (request->IsPropertyGet()) {
            ScriptData value;
            PMString name = recorded->GetString();
            // The name is user data, so it is marked as not to be looked up for translation.
            name.SetTranslatable(false);
            // With no name recorded, the script gets a value without content instead of an empty
            // string.
            if (!name.empty()) value.SetPMString(name);
            request->AppendReturnData(target, kDDSetProperty, value);
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kFailure;
        ScriptData value;
        if (request->ExtractRequestData(kDDSetProperty, &value) != kSuccess || !value.HasValue())
            return MissingValue(request, kDDSetProperty);
        PMString name;
        // An empty string passes this test and goes on to the command.
        if (value.GetType() != ScriptDataType::kString || value.GetPMString(&name) != kSuccess)
            return WrongType(request, kDDSetProperty);
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDSetCmdBoss));
        InterfacePtr<IStringData> data(cmd, IStringData::kIID);
        if (!cmd || !data) return kFailure;
        // The new name travels in the command's own IStringData; the document's copy is not
        // written here, which leaves the change to the command.
        data->Set(name);
        cmd->SetTarget(UIDRef(target.db, target.db->GetRootUID()));
        cmd->SetItemList(UIDList(UIDRef(target.db, target.db->GetRootUID())));
        return CmdUtils::ProcessCommand(cmd.get());
    }
};

// ---- Links of frames and of text ----

// Routes "zvcv" and "zvdl" to the subclass's two operations.
class CatalogLinkBaseScriptProvider : public CScriptProvider {
public:
    explicit CatalogLinkBaseScriptProvider(IPMUnknown* boss) : CScriptProvider(boss) {}

    ErrorCode AccessProperty(ScriptID property, ScriptRequest* request, const ScriptObject& target) override {
        // Both operations serve gets as well as puts, so no request kind is tested here.
        if (property == kLinkActiveProperty) return AccessLinkActiveProperty(request, target);
        if (property == kDataLinkProperty) return AccessDataLinkProperty(request, target);
        return CScriptProvider::AccessProperty(property, request, target);
    }

protected:
    // An override must answer a get by appending to the request and returning kSuccess, and refuse
    // a request that is neither a get nor a put.
    virtual ErrorCode AccessLinkActiveProperty(ScriptRequest* request, const ScriptObject& target) = 0;
    virtual ErrorCode AccessDataLinkProperty(ScriptRequest* request, const ScriptObject& target) = 0;

    static void AppendActive(ScriptRequest* request, const ScriptObject& target, const plom_multitag* tag) {
        ScriptData value;
        // Without a link the value stays without content, so a script can tell "no link" from
        // "inactive link", which is false.
        if (tag != nullptr && IsTagSet(*tag)) value.SetBoolean((tag->flags & kTagFlagInactive) == 0);
        request->AppendReturnData(target, kLinkActiveProperty, value);
    }
    // The value of a "zvcv" set; kSuccess with active set.
    static ErrorCode ReadActive(ScriptRequest* request, bool* active) {
        ScriptData value;
        if (request->ExtractRequestData(kLinkActiveProperty, &value) != kSuccess || !value.HasValue()) return kFailure;
        // A value that is present but not a boolean is reported as a wrong type, while a missing
        // one above is a plain failure.
        if (value.GetType() != ScriptDataType::kBoolean || value.GetBoolean(active) != kSuccess)
            return WrongType(request, kLinkActiveProperty);
        return kSuccess;
    }
    static ErrorCode ReadLink(ScriptRequest* request, plom_multitag* tag) {
        ScriptData value;
        (void)request->ExtractRequestData(kDataLinkProperty, &value);
        return LinkTagFromScriptList(value, request, kDataLinkProperty, tag);
    }
    // The stored bit means inactive, so it is cleared to activate. The other flags keep their
    // values.
    static void SetActive(plom_multitag* tag, bool active) {
        if (active) tag->flags = static_cast<uint8_t>(tag->flags & ~kTagFlagInactive);
        else tag->flags = static_cast<uint8_t>(tag->flags | kTagFlagInactive);
    }
};

// Serves page items, whose link is held in the item's own ITagData. Reads go to that interface
// directly, and writes go through a command.
class DataLinkScriptProvider final : public CatalogLinkBaseScriptProvider {
public:
    explicit DataLinkScriptProvider(IPMUnknown* boss) : CatalogLinkBaseScriptProvider(boss) {}

protected:
    ErrorCode AccessLinkActiveProperty(ScriptRequest* request, const ScriptObject& target) override {
        InterfacePtr<ITagData> data(UIDRef(target.db, target.uid), ITagData::kIID);
        plom_multitag tag;
        ClearTag(tag);
        // False both for an object with no tag interface and for one whose Get yields no link; the
        // two cases are treated alike below.
        const bool set = data && data->Get(&tag);
        if (request->IsPropertyGet()) {
            AppendActive(request, target, set ? &tag : nullptr);
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kFailure;
        bool active = false;
        // The value is read before the link is tested, so a script that passes a bad value hears
        // about the value first.
        if (const ErrorCode read = ReadActive(request, &active); read != kSuccess) return read;
        // A frame with no link has nothing to make active; a script is told so.
        if (!set) return kScriptNotLinkableError;
        SetActive(&tag, active);
        // The command takes a whole tag, so the one just read is sent back with a single bit
        // changed.
        return SetItemTag(target, tag);
    }
    ErrorCode AccessDataLinkProperty(ScriptRequest* request, const ScriptObject& target) override {
        InterfacePtr<ITagData> data(UIDRef(target.db, target.uid), ITagData::kIID);
        if (request->IsPropertyGet()) {
            plom_multitag tag;
            ClearTag(tag);
            // If there is nothing to read, the tag stays zero and LinkTagToScriptList turns it
            // into a value without content.
            if (data) (void)data->Get(&tag);
            request->AppendReturnData(target, kDataLinkProperty, LinkTagToScriptList(tag));
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kFailure;
        plom_multitag tag;
        if (const ErrorCode parsed = ReadLink(request, &tag); parsed != kSuccess) return parsed;
        // Tested after parsing, so a malformed list is reported as such even for an object that
        // can hold no link.
        if (!data) return kScriptNotLinkableError;
        return SetItemTag(target, tag);
    }

private:
    // Used for a new link, for a changed active bit and, with a zero tag, for removing a link, so
    // these changes all become the same command.
    static ErrorCode SetItemTag(const ScriptObject& target, const plom_multitag& tag) {
        InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
        InterfacePtr<ITagData> data(cmd, ITagData::kIID);
        if (!cmd || !data) return kFailure;
        data->Set(&tag);
        cmd->SetItemList(UIDList(UIDRef(target.db, target.uid)));
        return CmdUtils::ProcessCommand(cmd.get());
    }
};

// Serves text, where the link is a text attribute that may differ along the range. This adds a
// case frames do not have: a range with no single link.
class LinkTAScriptProvider final : public CatalogLinkBaseScriptProvider {
public:
    explicit LinkTAScriptProvider(IPMUnknown* boss) : CatalogLinkBaseScriptProvider(boss) {}

protected:
    ErrorCode AccessLinkActiveProperty(ScriptRequest* request, const ScriptObject& target) override {
        InterfacePtr<ITextAttrScriptUtility> utility(UtilsBoss::QueryUtils<ITextAttrScriptUtility>());
        if (!utility) return kFailure;
        plom_multitag tag;
        ClearTag(tag);
        const ErrorCode report = Report(utility.get(), target, &tag);
        // Differing links are no error yet: a get answers them with an empty value, and a put is
        // refused further down, once its value has been read.
        if (report != kSuccess && report != kScriptNoSingleValueError) return report;
        if (request->IsPropertyGet()) {
            AppendActive(request, target, report == kSuccess ? &tag : nullptr);
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kFailure;
        bool active = false;
        if (const ErrorCode read = ReadActive(request, &active); read != kSuccess) return read;
        // A put on a range with differing links is refused here, because applying one tag to the
        // whole range would overwrite the others.
        if (report != kSuccess) return report;
        // Text without a link cannot be made active or inactive, just as with frames.
        if (!IsTagSet(tag)) return kScriptNotLinkableError;
        SetActive(&tag, active);
        return Apply(utility.get(), target, tag);
    }
    ErrorCode AccessDataLinkProperty(ScriptRequest* request, const ScriptObject& target) override {
        InterfacePtr<ITextAttrScriptUtility> utility(UtilsBoss::QueryUtils<ITextAttrScriptUtility>());
        if (!utility) return kFailure;
        if (request->IsPropertyGet()) {
            plom_multitag tag;
            ClearTag(tag);
            const ErrorCode report = Report(utility.get(), target, &tag);
            if (report != kSuccess && report != kScriptNoSingleValueError) return report;
            // Differing links and no link both give a value without content, so a script cannot
            // tell the two apart from this property.
            request->AppendReturnData(target, kDataLinkProperty,
                                      report == kSuccess ? LinkTagToScriptList(tag) : ScriptData());
            return kSuccess;
        }
        if (!request->IsPropertyPut()) return kFailure;
        plom_multitag tag;
        if (const ErrorCode parsed = ReadLink(request, &tag); parsed != kSuccess) return parsed;
        // No report is needed before a put: the new link replaces whatever the range held, even
        // where its parts differ.
        return Apply(utility.get(), target, tag);
    }

private:
    // The link the range holds (a zero tag when none): kSuccess, kScriptNoSingleValueError when
    // its parts differ, or the utility's error.
    static ErrorCode Report(ITextAttrScriptUtility* utility, const ScriptObject& target, plom_multitag* tag) {
        IPMUnknown* found = nullptr;
        const ErrorCode report = utility->GetAttributeReport(target, kLinkTagTextAttrBoss, &found);
        // Takes over the reference before the result is tested, so it is released on the early
        // return as well.
        InterfacePtr<IPMUnknown> attribute(found);
        if (report != kSuccess) return report;
        InterfacePtr<ITagData> data(attribute, ITagData::kIID);
        // If no attribute or tag data is found, the tag is not touched, so callers must clear it
        // first for it to read as no link.
        if (data) (void)data->Get(tag);
        return kSuccess;
    }
    static ErrorCode Apply(ITextAttrScriptUtility* utility, const ScriptObject& target, const plom_multitag& tag) {
        InterfacePtr<ITagData> attribute(static_cast<ITagData*>(CreateObject(kLinkTagTextAttrBoss, ITagData::kIID)));
        if (!attribute) return kFailure;
        attribute->Set(&tag);
        // The attribute has to be added before ApplyScriptCmd, which is given the target alone and
        // works from what the utility has gathered. A zero tag goes the same way.
        utility->AddAttribute(attribute.get());
        return utility->ApplyScriptCmd(target);
    }
};

}  // namespace

// The IDs here must match those the providers test for, because the host routes a request by class
// and ID to the boss named in the entry.
ScriptDictionary VellacordScriptDictionary() {
    ScriptDictionary d;
    const ClassID prefs = kVellacordPrefsScriptProviderBoss, core = kVellacordScriptProviderBoss;
    const ClassID frames = kDataLinkScriptProviderBoss, text = kLinkTAScriptProviderBoss;
    d.objectClasses = {{kDataLinkPrefsObject, "data link preferences", kScriptPreferencesClass}};
    // The link properties have the same IDs for page items and for text, and the last column
    // separates them: page items go to the frame provider, text to the text provider.
    d.properties = {
        {kScriptApplicationClass, kDataLinkPrefsProperty, "data link preferences", ScriptDataType::kObject, true, prefs},
        {kScriptDocumentClass, kDataLinkPrefsProperty, "data link preferences", ScriptDataType::kObject, true, prefs},
        {kDataLinkPrefsObject, kMarkerColorProperty, "link marker color", ScriptDataType::kList, false, prefs},
        {kDataLinkPrefsObject, kMarkersShownProperty, "link markers shown", ScriptDataType::kBoolean, false, prefs},
        {kScriptDocumentClass, kDDSetProperty, "data descriptor set", ScriptDataType::kString, false, core},
        {kScriptPageItemClass, kLinkActiveProperty, "link active", ScriptDataType::kBoolean, false, frames},
        {kScriptPageItemClass, kDataLinkProperty, "data link", ScriptDataType::kList, false, frames},
        {kScriptTextClass, kLinkActiveProperty, "link active", ScriptDataType::kBoolean, false, text},
        {kScriptTextClass, kDataLinkProperty, "data link", ScriptDataType::kList, false, text},
    };
    const std::vector<ScriptParameterEntry> parameters = ScriptedUpdateParameters();
    // Adds one entry for each pair of method and class, so three methods would give twelve
    // entries, all served by the core provider and sharing one parameter list.
    for (const ScriptedUpdateMethod& method : ScriptedUpdateMethods())
        for (ScriptID cls : {kScriptDocumentClass, kScriptPageItemClass, kScriptTextClass, kScriptCellsClass})
            d.methods.push_back({cls, method.id, method.name, parameters, core});
    ScriptEnumerationEntry keySources{"zvks"_4cc, "key source", {}};
    // The names pair with kKeySourceEnums by position, and that position is also the number stored
    // in a tag: "group" is 1. An entry added to the table needs its name at the same place here,
    // or the loop reads past the names.
    const char* keySourceNames[] = {"key in link", "group", "backward", "forward", "content", "up", "down"};
    for (std::size_t i = 0; i < std::size(kKeySourceEnums); ++i)
        keySources.values.push_back({kKeySourceEnums[i], keySourceNames[i]});
    ScriptEnumerationEntry placements{"zvpp"_4cc, "picture placement", {}};
    // Paired by position with kPlacementEnums in the same way, so "actual size" is placement 1 and
    // "fit width" is 7.
    const char* placementNames[] = {"as placed",         "actual size",          "centered",
                                    "fit content",       "fit proportionally",   "fill proportionally",
                                    "frame to content",  "fit width"};
    for (std::size_t i = 0; i < std::size(kPlacementEnums); ++i)
        placements.values.push_back({kPlacementEnums[i], placementNames[i]});
    d.enumerations = {keySources, placements, ScriptedUpdateDelimiterEnumeration()};
    return d;
}

// Ties the classes to the implementation IDs through which the host creates them. The shared link
// base is abstract and is not registered.
REGISTER_IMPLEMENTATION(VellacordPrefsScriptProvider, kVellacordPrefsScriptProviderImpl)
REGISTER_IMPLEMENTATION(VellacordScriptProvider, kVellacordScriptProviderImpl)
REGISTER_IMPLEMENTATION(DataLinkScriptProvider, kDataLinkScriptProviderImpl)
REGISTER_IMPLEMENTATION(LinkTAScriptProvider, kLinkTAScriptProviderImpl)
