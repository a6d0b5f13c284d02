// Field access by key: the checks against the descriptor, indirect keys, the dispatch by kind
// of source, and repetitions.
#include "datalink/engine/sources/field_access.h"

#include <iterator>
#include <utility>
#include <vector>

#include "framework/base/out_of_memory.h"
#include "framework/text/text_encoding.h"

namespace {

// An indirect key of this many units or more is too long.
constexpr std::size_t kIndirectKeyLimit = 256;

// The units of a separator; none for a value that is no character.
std::u16string SeparatorUnits(int32_t separator) {
    char16_t units[2];
    if (separator <= 0) return {};
    const std::size_t n = Utf16EncodeCodePoint(units, 2, separator);
    return std::u16string(units, n);
}

// The [start, end) of each piece of a value; an empty value has none.
std::vector<std::pair<std::size_t, std::size_t>> Pieces(const ustring& value, const std::u16string& separator) {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    if (value.empty()) return pieces;
    std::size_t start = 0;
    if (!separator.empty()) {
        for (std::size_t at = value.find(separator); at != ustring::npos; at = value.find(separator, start)) {
            pieces.emplace_back(start, at);
            start = at + separator.size();
        }
    }
    pieces.emplace_back(start, value.size());
    return pieces;
}

// The default repeat separator of a source: its kind's, else its sub-value setting.
int32_t DefaultSeparator(const DataSource& source) {
    if (source.ops != nullptr && source.ops->repetitionSeparator != 0) return source.ops->repetitionSeparator;
    return source.delimitedStream != nullptr ? source.delimitedStream->Options().subValueSeparator : ',';
}

std::u16string_view FirstSet(std::u16string_view a, std::u16string_view b) { return !a.empty() ? a : b; }

// The separator of a field's repetitions in a source.
int32_t SeparatorOf(const DDFieldSpec& field, const DataSource& source) {
    return field.repeatSeparator != 0 ? field.repeatSeparator : DefaultSeparator(source);
}

// What a request names of its field, besides the field itself. The key is the one given, or
// the value of an indirect key field (held in indirectKey), always whole: a key cut short could
// find the record of another key.
struct FieldNames {
    FieldNames() = default;
    FieldNames(const FieldNames&) = delete;
    FieldNames& operator=(const FieldNames&) = delete;

    std::u16string_view column;
    std::u16string_view keyColumn;
    std::u16string_view table;
    std::u16string_view key;
    ustring indirectKey;
    int32_t separator = 0;

    void TakeIndirectKey(ustring&& found, std::u16string_view column) {
        indirectKey = std::move(found);
        key = indirectKey;
        keyColumn = column;
    }
};

void NameField(FieldNames& names, const DDFieldSpec& field, const DataDescriptor& dd, std::u16string_view key,
               const DataSource& source) {
    const DDFieldSpec& keyField = dd.fields[static_cast<std::size_t>(dd.keyField < 0 ? 0 : dd.keyField)];
    names.column = FirstSet(field.column, field.name);
    names.keyColumn = FirstSet(field.keyColumn, FirstSet(keyField.column, keyField.name));
    names.table = field.table;
    names.key = key;
    names.separator = SeparatorOf(field, source);
}

// Whether the field's key comes from an indirect key field (a kind without a source follows it
// as most kinds do).
bool FollowsIndirectKey(const DDFieldSpec& field, const DataSource& source) {
    return field.indirectKeyField[0] != 0 && (source.ops == nullptr || source.ops->followsIndirectKeys);
}

// The key column of a key that came from an indirect key field.
std::u16string_view IndirectKeyColumn(const DDFieldSpec& field, const DataDescriptor& dd) {
    const int16_t k = FindDDField(&dd, field.indirectKeyField);
    const DDFieldSpec& indirect = dd.fields[static_cast<std::size_t>(k)];
    return FirstSet(field.keyColumn, FirstSet(indirect.column, indirect.name));
}

void ClearErrorText(char16_t* errorText) {
    if (errorText != nullptr) errorText[0] = 0;
}

// Whether a source's kind has a source to read: a kind whose source is not built answers as a
// source that is not open.
bool Readable(const DataSource* source) {
    return source != nullptr && source->ops != nullptr && source->ops->read != nullptr;
}

// The value of a field from the source, through its kind's read.
GFWKResult ReadValue(ustring& value, MacStatus& status, char16_t* errorText, const FieldNames& names, int16_t field,
                     bool picture, DataSource& source, const DataDescriptor& dd, bool keepTransaction = false) {
    value.clear();
    if (!Readable(&source)) return GFWK_KEYNOTFOUND;
    const DataSourceFieldRequest request{names.table, names.keyColumn, names.key, names.column, field, picture,
                                         keepTransaction};
    return source.ops->read(source, dd, request, value, status, errorText);
}

// GetFieldWithKey; depth counts the indirect keys followed, so that a chain of them that comes
// round to a field again ends.
GFWKResult GetField(ustring& value, MacStatus& status, char16_t* errorText, std::u16string_view key,
                    const char16_t* fieldName, int32_t subfield, bool picture, DataSource* source,
                    const DataDescriptor* dd, int32_t depth) {
    value.clear();
    status = kMacNoError;
    ClearErrorText(errorText);
    const int16_t k = FindDDField(dd, fieldName);
    if (k < 0) return GFWK_NOSUCHFIELD;
    const DDFieldSpec& field = dd->fields[static_cast<std::size_t>(k)];
    if (field.position < 0) return GFWK_NOTMAPPED;
    if ((field.valueFlags & kDDValueGlobal) != 0) return GFWK_WRITEONLY;
    const bool repeating = (field.valueFlags & kDDValueRepeating) != 0;
    if (subfield == 0 && repeating) return GFWK_ISREPEATING;
    if (subfield >= 1 && !repeating) return GFWK_NOTREPEATING;
    if (source == nullptr) return GFWK_KEYNOTFOUND;
    return CatchOutOfMemory(GFWK_OUTOFMEMORY, [&] {
        FieldNames names;
        NameField(names, field, *dd, key, *source);
        if (FollowsIndirectKey(field, *source)) {
            if (depth >= dd->fieldCount) return GFWK_INDIRKEYTOOLONG;
            ustring indirect;
            const GFWKResult result = GetField(indirect, status, errorText, names.key, field.indirectKeyField, 0,
                                               picture, source, dd, depth + 1);
            if (result != GFWK_OK) return result;
            if (indirect.size() >= kIndirectKeyLimit) return GFWK_INDIRKEYTOOLONG;
            names.TakeIndirectKey(std::move(indirect), IndirectKeyColumn(field, *dd));
        }
        const GFWKResult result = ReadValue(value, status, errorText, names, k, picture, *source, *dd);
        if (result == GFWK_OK && subfield >= 1 && !PickRepetition(value, subfield, names.separator))
            return GFWK_OUTOFMEMORY;
        return result;
    });
}

// What a read that did not give GFWK_OK makes of a set, for the indirect key and for the current
// value alike: the SFWK result of the same meaning, and whether an ODBC destination rolls back
// what the update left pending. A missing key goes on when the record may be created.
struct SetStop {
    SFWKResult result;
    bool rollBack;
};
constexpr SetStop kSetStopOfRead[] = {
    {SFWK_OK, false},                  // GFWK_OK: not used
    {SFWK_NOSUCHFIELD, false},         // GFWK_NOSUCHFIELD
    {SFWK_NOTREPEATING, false},        // GFWK_NOTREPEATING
    {SFWK_ISREPEATING, false},         // GFWK_ISREPEATING
    {SFWK_NOTMAPPED, false},           // GFWK_NOTMAPPED
    {SFWK_NOTMAPPED, false},           // GFWK_WRITEONLY
    {SFWK_KEYNOTFOUND, true},          // GFWK_KEYNOTFOUND
    {SFWK_INDIRKEYTOOLONG, true},      // GFWK_INDIRKEYTOOLONG
    {SFWK_DIFAILURE, false},           // GFWK_DIFAILURE
    {SFWK_DATAFILEFAILURE, false},     // GFWK_DATAFILEFAILURE
    {SFWK_ONLINEERROR, false},         // GFWK_ONLINEERROR
    {SFWK_ODBCUPDATEERROR, true},      // GFWK_ODBCQUERYERROR
    {SFWK_ODBCFAILURE, true},          // GFWK_ODBCFAILURE
    {SFWK_SPREADSHEETFAILURE, true},   // GFWK_SPREADSHEETERROR: 17 would mean nothing to write
    {SFWK_OUTOFMEMORY, true},          // GFWK_OUTOFMEMORY
};
static_assert(std::size(kSetStopOfRead) == GFWK_OUTOFMEMORY + 1);

SetStop SetStopOfRead(GFWKResult result) {
    if (result >= GFWK_OK && result <= GFWK_OUTOFMEMORY) return kSetStopOfRead[result];
    return {SFWK_ODBCUPDATEERROR, true};
}

// Whether a set may reach the destination at all: a kind whose source is not built answers as
// a destination that is not open.
bool Reachable(const DataSource* destination) {
    return Readable(destination) && destination->ops->write != nullptr;
}

}  // namespace

GFWKResult GetFieldWithKey(ustring& value, MacStatus& status, char16_t* errorText, std::u16string_view key,
                           const char16_t* fieldName, int32_t subfield, bool picture, DataSource* source,
                           const DataDescriptor* dd) {
    return GetField(value, status, errorText, key, fieldName, subfield, picture, source, dd, 0);
}

SFWKResult SetFieldWithKey(MacStatus& status, char16_t* errorText, const ustring& value, std::u16string_view key,
                           const char16_t* fieldName, int32_t subfield, bool picture, DataSource* indirectSource,
                           DataSource* destination, const DataDescriptor* dd, bool create) {
    status = kMacNoError;
    ClearErrorText(errorText);
    const int16_t k = FindDDField(dd, fieldName);
    if (k < 0) return SFWK_NOSUCHFIELD;
    const DDFieldSpec& field = dd->fields[static_cast<std::size_t>(k)];
    if (field.position < 0) return SFWK_NOTMAPPED;
    if ((field.linkFlags & kDDLinkReadOnly) != 0 || k == dd->keyField) return SFWK_READONLY;
    const bool repeating = (field.valueFlags & kDDValueRepeating) != 0;
    const bool addable = (field.valueFlags & kDDValueAddable) != 0;
    if (subfield == 0 && repeating && !addable) return SFWK_ISREPEATING;
    if (subfield >= 1 && !repeating) return SFWK_NOTREPEATING;
    if (!Reachable(destination)) return SFWK_NOTUPDATEABLE;
    create = create || (field.valueFlags & kDDValueCreate) != 0;

    // An ODBC update that stops here leaves nothing of it in the transaction.
    auto stop = [&](SetStop how) {
        if (how.rollBack && destination->kind == kODBCKind && destination->ops->rollBack != nullptr)
            destination->ops->rollBack(*destination);
        return how.result;
    };
    const auto set = [&]() -> SFWKResult {
        FieldNames names;
        NameField(names, field, *dd, key, *destination);
        if (FollowsIndirectKey(field, *destination)) {
            if (indirectSource == nullptr) return SFWK_NOINDIRECTSOURCE;
            ustring indirect;
            const GFWKResult found = GetFieldWithKey(indirect, status, errorText, names.key, field.indirectKeyField, 0,
                                                     picture, indirectSource, dd);
            if (found == GFWK_OK) {
                if (indirect.size() >= kIndirectKeyLimit) return stop(SetStopOfRead(GFWK_INDIRKEYTOOLONG));
                names.TakeIndirectKey(std::move(indirect), IndirectKeyColumn(field, *dd));
            } else if (found != GFWK_KEYNOTFOUND || !create) {
                return stop(SetStopOfRead(found));
            }
        }

        ustring current;
        // The write commits or rolls back what this read began.
        const GFWKResult read = ReadValue(current, status, errorText, names, k, picture, *destination, *dd, true);
        if (read != GFWK_OK && (read != GFWK_KEYNOTFOUND || !create)) return stop(SetStopOfRead(read));

        const ustring* toWrite = &value;
        ustring merged;
        if (subfield >= 1 || (subfield == 0 && addable)) {
            if (read != GFWK_OK) current.clear();
            if (!ReplaceRepetition(merged, subfield, names.separator, current, value))
                return stop({SFWK_ODBCFAILURE, true});
            if (merged.empty()) return stop({SFWK_SPREADSHEETERROR, true});
            toWrite = &merged;
        }
        // Nothing to write ends the read's transaction too.
        if (read == GFWK_OK && *toWrite == current) return stop({SFWK_OK, true});

        const DataSourceFieldRequest request{names.table, names.keyColumn, names.key, names.column, k, picture, false};
        return destination->ops->write(*destination, *dd, request, *toWrite, create, read != GFWK_OK, status,
                                       errorText);
    };
    SFWKResult result = SFWK_OK;
    if (!CatchOutOfMemory([&] { result = set(); })) return stop({SFWK_OUTOFMEMORY, true});
    return result;
}

bool PickRepetition(ustring& value, int32_t n, int32_t separator) {
    return CatchOutOfMemory(false, [&] {
        const auto pieces = Pieces(value, SeparatorUnits(separator));
        if (n < 1 || static_cast<std::size_t>(n) > pieces.size()) {
            value.clear();
            return true;
        }
        const auto [start, end] = pieces[static_cast<std::size_t>(n - 1)];
        value = value.substr(start, end - start);
        return true;
    });
}

bool ReplaceRepetition(ustring& merged, int32_t n, int32_t separator, const ustring& current, const ustring& value) {
    return CatchOutOfMemory(false, [&] {
        const std::u16string units = SeparatorUnits(separator);
        const auto pieces = Pieces(current, units);
        if (n <= 0) {
            for (const auto& [start, end] : pieces)
                if (current.compare(start, end - start, value) == 0) {
                    merged.clear();
                    return true;
                }
            n = static_cast<int32_t>(pieces.size()) + 1;
        }
        if (static_cast<std::size_t>(n) <= pieces.size()) {
            const auto [start, end] = pieces[static_cast<std::size_t>(n - 1)];
            merged = current.substr(0, start) + value + current.substr(end);
            return true;
        }
        merged = current;
        const std::size_t present = pieces.empty() ? 0 : pieces.size() - 1;
        for (std::size_t i = present; i + 1 < static_cast<std::size_t>(n); ++i) merged += units;
        merged += value;
        return true;
    });
}
