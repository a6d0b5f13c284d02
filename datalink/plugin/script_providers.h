// What scripts see of links: the script IDs of the core plug-in, its dictionary entries, and the
// conversion of a link tag to and from its script list.
//
// The link list (value of "zvdl"), items in order: descriptor name, key, field (strings); key
// source (enumeration); subfield (16-bit integer); picture placement (enumeration); price style
// (string); the price, tagged and (inverted) tag-option flags and whether the link is active
// (booleans).
#pragma once

#include <cstddef>
#include <string_view>

#include "datalink/shared/link_tag.h"
#include "host/core/ids.h"
#include "host/core/script_dictionary.h"
#include "host/script/script_data.h"
#include "host/script/script_request.h"

// Objects and properties.
inline constexpr ScriptID kDataLinkPrefsObject = "Zvpf"_4cc;    // the data-linking preferences object
inline constexpr ScriptID kDataLinkPrefsProperty = "zvpf"_4cc;  // of the application and documents
inline constexpr ScriptID kMarkerColorProperty = "zvmc"_4cc;
inline constexpr ScriptID kMarkersShownProperty = "zvms"_4cc;
inline constexpr ScriptID kDDSetProperty = "zvds"_4cc;
inline constexpr ScriptID kLinkActiveProperty = "zvcv"_4cc;
inline constexpr ScriptID kDataLinkProperty = "zvdl"_4cc;

// "Dflt": the default of a list item, and picture placement 1.
inline constexpr ScriptID kDefaultEnum = "Dflt"_4cc;
// Key sources 0 to 6 and picture placements 0 to 7, by value.
inline constexpr ScriptID kKeySourceEnums[] = {"kflk"_4cc, "kfgp"_4cc, "kftb"_4cc, "kftf"_4cc,
                                               "kfct"_4cc, "kftu"_4cc, "kftd"_4cc};
inline constexpr ScriptID kPlacementEnums[] = {"ppis"_4cc, "Dflt"_4cc, "cntB"_4cc, "ppfi"_4cc,
                                               "ppfa"_4cc, "ppaf"_4cc, "ppbf"_4cc, "ppfh"_4cc};

// Items of the link list.
inline constexpr std::size_t kLinkListItems = 11;

// The eleven items of a set tag as a list; an unset tag gives no value.
ScriptData LinkTagToScriptList(const plom_multitag& tag);

// Parses a script value into a tag (which starts all zero). kSuccess with the tag (all zero for
// "nada", the empty value, or a list whose first item is an empty string); kFailure for no
// value; the host's wrong-type or invalid-value error (set on the request under property); or
// one of the plug-in's 0x43A0C to 0x43A18. Strings are cut on code points (255 units for the
// descriptor name and key, 63 for field and price style). The current descriptor gives "Dflt"
// names, key normalisation and the field's defaults.
[[nodiscard]] ErrorCode LinkTagFromScriptList(const ScriptData& value, ScriptRequest* request, ScriptID property,
                                              plom_multitag* tag);

// Copies text into a buffer of capacity units (terminator included), cut so that no surrogate
// pair is split; returns the units copied.
std::size_t CopyOnCodePoints(char16_t* buffer, std::size_t capacity, std::u16string_view text);
// The longest prefix of at most units units that splits no surrogate pair.
std::u16string_view CutOnCodePoints(std::u16string_view text, std::size_t units);

// The entries the plug-in adds to the host's script dictionary.
ScriptDictionary VellacordScriptDictionary();
