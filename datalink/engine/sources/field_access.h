// Field access by key: one field of the record with a key, or one repetition of a repeating
// field, read from or written to an open data source after the request was checked against the
// data descriptor, with indirect keys resolved. Nothing is logged here: callers log the result
// codes with their messages (data_source.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/common/data_source.h"
#include "framework/base/mac_status.h"
#include "framework/text/ustring.h"

// Reads a field: subfield n >= 1 picks repetition n (empty when there is none), 0 asks for a
// field that does not repeat, a negative subfield takes the whole value of any field. The
// error text (kDataSourceErrorTextUnits units, may be null) and the status say more about a
// failure of the source. No source, or an ODBC or workbook source without its operations, gives
// GFWK_KEYNOTFOUND.
GFWKResult GetFieldWithKey(ustring& value, MacStatus& status, char16_t* errorText, std::u16string_view key,
                           const char16_t* fieldName, int32_t subfield, bool picture, DataSource* source,
                           const DataDescriptor* dd);

// Writes a field, or merges a repetition into its value; create (or the field's 'C') lets a
// missing key create the record. The indirect-key source answers the keys of fields with an
// indirect key field. SFWK_SPREADSHEETERROR means that there was nothing to write. No
// destination, or an ODBC or workbook destination without its operations, gives
// SFWK_NOTUPDATEABLE. A failed read of the indirect key or of the current value gives the
// SFWK result of the same meaning (a spreadsheet error SFWK_SPREADSHEETFAILURE).
SFWKResult SetFieldWithKey(MacStatus& status, char16_t* errorText, const ustring& value, std::u16string_view key,
                           const char16_t* fieldName, int32_t subfield, bool picture, DataSource* indirectSource,
                           DataSource* destination, const DataDescriptor* dd, bool create);

// Repetition n (from 1) of a value whose repetitions the separator parts (a separator above
// U+FFFF is two units); empty when there are fewer. False when memory runs out.
bool PickRepetition(ustring& value, int32_t n, int32_t separator);

// The value with repetition n replaced by the new one, or the new one added as repetition n
// after empty ones; for n = 0 the new value is added as a repetition of its own, unless one
// already holds exactly it (then the result is empty). False when memory runs out.
bool ReplaceRepetition(ustring& merged, int32_t n, int32_t separator, const ustring& current, const ustring& value);
