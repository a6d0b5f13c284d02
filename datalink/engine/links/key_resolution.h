// Key resolution of links: the key template rule, the data descriptor's key prefix, key filters,
// the substitute texts of fields, ranges kept in place around edits, and the resolution of a
// link's key from its KeySourceKind.
//
// Keys are the 256-unit arrays of plom_multitag. They are read only within their arrays: a key
// without a terminating zero is 256 units long.
#pragma once

#include <cstdint>
#include <string_view>

#include "datalink/shared/link_tag.h"
#include "framework/text/ustring.h"

struct DataDescriptor;
class XPageItem;

// The units of a tag string up to its first zero or its array's end.
template <std::size_t N>
std::u16string_view TagText(const char16_t (&units)[N]) {
    std::size_t n = 0;
    while (n < N && units[n] != 0) ++n;
    return {units, n};
}

// The key template rule: the pair of a key is its last '{' and its last '}', valid when the '{'
// comes first. A stored key with a valid pair gets the text between its braces replaced by the
// found key's text between braces (its whole text when it has no valid pair); a stored key
// without one is replaced by the whole found key. A result of 256 units or more keeps the
// stored key. Unless keepBraces, the last '{' and the last '}' of the result are removed. The
// found key may be the key itself. Returns the key's length.
int32_t MergeKeyTemplate(char16_t (&key)[kTagNameUnits], std::u16string_view found, bool keepBraces);
// The same rule over strings without the 256-unit array (the limit still applies).
std::u16string MergeKeyTemplateText(std::u16string_view stored, std::u16string_view found, bool keepBraces);

// Puts the descriptor's key prefix before the tag's key. 0 (key unchanged) when prefix and key
// would reach 256 units; 1 otherwise, also without a descriptor or prefix.
[[nodiscard]] int16_t AddKeyPrefix(plom_multitag& tag, const DataDescriptor* dd);

// 1 when the filter, with its brace pair removed, equals the key without regard to case.
int16_t KeyMatchesFilter(std::u16string_view key, std::u16string_view filter);

// 1 with the field's '_' text (which 0) or '?' text (which 1) in value; 0 when the field has
// none, the index is negative or out of range, or there is no descriptor.
int16_t GetFieldSubstituteText(ustring& value, int32_t which, int32_t fieldIndex, const DataDescriptor* dd);

// Keeps a remembered range in place across an edit that replaced [editStart, oldEditEnd) by
// [editStart, newEditEnd): the pair is ordered; a position after the edit start at or beyond
// the old edit end moves by the length change, one inside the edit beyond its new end moves to
// the new end; both are then clamped to [0, textLength].
void AdjustRangeForEdit(int32_t& start, int32_t& end, int32_t editStart, int32_t oldEditEnd, int32_t newEditEnd,
                        int32_t textLength);

// Resolves the tag's key by its KeySourceKind (the item's own tag, or a text run's when
// useRange is set with the run's [rangeStart, rangeEnd)). True when the key came from another
// link; the key is left as stored when nothing is found for kinds 2, 3, 5 and 6, or the kind is
// outside 0-6.
bool ResolveLinkKey(plom_multitag& tag, const XPageItem& item, bool useRange, bool keepBraces, int32_t rangeStart,
                    int32_t rangeEnd, const DataDescriptor* dd);
// ResolveLinkKey with the braces kept, as the selection suites show keys.
bool ResolveTagKey(plom_multitag& tag, const XPageItem& item, bool useRange, int32_t rangeStart, int32_t rangeEnd,
                   const DataDescriptor* dd);
// 0 when the item has no tag. Otherwise 1 with the tag copied and, unless skipResolution, its
// key resolved for the whole item (fromOtherLink tells whether it came from another link).
int16_t ResolveItemTag(plom_multitag& tag, int16_t* fromOtherLink, bool keepBraces, const XPageItem& item,
                       bool skipResolution, const DataDescriptor* dd);
