// The field specs of a data descriptor's line 1 and the position specs of
// its map lines.
//
// A field spec is the field's name with modifier blocks in brackets:
//
//   Price [P"Retail" ~"|"]      SKU[*]     Name  Of [R","] x     Stock[N O]
//
// Outside a block every character but '[' and '*' (the key mark) goes into the name; ignorable
// characters, U+2028 and U+2029 are skipped. Inside a block each character is one modifier
// (blanks and 'Z' are ignored, ']' closes); a quoted argument ("..." with backslash escapes)
// goes to the last argument-taking letter seen in the spec. field_specs.cpp tables
// the letters and their arguments.
//
// A position spec is a 1-based column number, optionally with a block that names the
// column ('F') and table ('D'): 2[F"Col B" D"items"]. Empty: the field is unmapped.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/text/ustring.h"

struct DataDescriptor;
struct DDMap;

enum [[nodiscard]] DDSpecResult : int32_t {
    kDDSpecOK = 0,
    kDDSpecUnknownModifier = 1,
    kDDSpecPriceStyleTooLong = 2,
    kDDSpecSecondKey = 3,
    kDDSpecNameTooLong = 4,  // a name or an argument too long
    kDDSpecBadRepeatSeparator = 5,
    kDDSpecBadKeySource = 6,
    kDDSpecNotANumber = 7,
    kDDSpecOutOfRange = 8,
    kDDSpecUnknownEncoding = 9,
};

// Parses the spec of field k into dd->fields[k] and the descriptor-wide settings it
// gives. A failing character ends the parse with its result, keeping what the characters
// before it set; on success the name is normalised (NormalizeKeyText with collapsing) and the
// '_' and '?' texts are added to the text pool.
[[nodiscard]] DDSpecResult ParseFieldSpec(DataDescriptor* dd, int16_t k, std::u16string_view spec);

// Parses the position spec of field j in a map of fieldCount fields. The field is
// unmapped unless the result is 0 and a number was given.
[[nodiscard]] DDSpecResult ParseMapSpec(DDMap& map, int16_t j, std::u16string_view spec, int16_t fieldCount);

// The spec as a message may show it: the quoted arguments that hold an ODBC password
// (those of '!', and those of '&' that are a connection string) are masked.
ustring MaskDDSpecSecrets(std::u16string_view spec);
