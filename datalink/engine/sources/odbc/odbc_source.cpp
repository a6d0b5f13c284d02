// The ODBC data source: opening a connection, the statements of field access by key, values in
// the descriptor's encoding, and the driver's diagnostics as error texts.
#include "datalink/engine/sources/odbc/odbc_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/out_of_memory.h"
#include "framework/files/file_stream_agent.h"
#include "framework/text/text_encoding.h"

namespace {

// Diagnostics are read into this many units.
constexpr int16_t kDiagnosticUnits = 512;
// The completed connection string a driver hands back, which is not used.
constexpr int16_t kCompletedConnectionUnits = 2048;
// Bytes of a statement's text (UTF-16) the buffer holds at first.
constexpr int64_t kSqlBufferBytes = 1024;
// Units of ";Timeout=" and a number of milliseconds, added to a SQLite connection text.
constexpr std::size_t kTimeoutAttributeUnits = 32;
// Values of more characters than this are bound as long text for drivers that want it.
constexpr int64_t kShortTextLimit = 255;

// The status of a read of a field without a table.
constexpr MacStatus kNoTableStatus = kMacBadParameter;

// Overwrites memory that held a secret, in a way the compiler keeps.
void Wipe(void* bytes, std::size_t count) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    while (count-- > 0) *p++ = 0;
}

void ClearErrorText(char16_t* errorText) {
    if (errorText != nullptr) errorText[0] = 0;
}

// Copies text into an error-text buffer, cut to fit without parting a surrogate pair.
void CopyErrorText(char16_t* errorText, std::u16string_view text) {
    if (errorText == nullptr) return;
    std::size_t n = std::min(text.size(), kDataSourceErrorTextUnits - 1);
    if (n < text.size() && n > 0 && IsHighSurrogate(text[n - 1])) --n;
    text.copy(errorText, n);
    errorText[n] = 0;
}

std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The text stream over the value buffer.
ZuTextStream& ValueStream(DataSource& source) { return *source.delimitedStream->GetTextStream(); }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// ---- Connection text

// A user or password as it must stand after "UID=" or "PWD=": in braces, with '}' doubled,
// when it holds what would end or open a value, or blanks a driver would strip.
bool NeedsBraces(std::u16string_view value) {
    if (value.empty()) return false;
    if (IsBlank(value.front()) || IsBlank(value.back())) return true;
    return value.find_first_of(u";{}") != std::u16string_view::npos;
}

std::size_t EscapedLength(std::u16string_view value) {
    if (!NeedsBraces(value)) return value.size();
    return value.size() + 2 + static_cast<std::size_t>(std::count(value.begin(), value.end(), u'}'));
}

// Appends "key=value" (escaped) to a buffer of capacity units whose length is at.
void AppendAttribute(char16_t* text, std::size_t& at, std::u16string_view key, std::u16string_view value,
                     std::size_t capacity = kOdbcNameUnits) {
    auto put = [&](char16_t c) {
        if (at + 1 < capacity) text[at++] = c;
    };
    if (at > 0 && text[at - 1] != u';') put(u';');
    for (char16_t c : key) put(c);
    put(u'=');
    if (!NeedsBraces(value)) {
        for (char16_t c : value) put(c);
    } else {
        put(u'{');
        for (char16_t c : value) {
            put(c);
            if (c == u'}') put(u'}');
        }
        put(u'}');
    }
    text[at] = 0;
}

bool EqualsNoCaseAscii(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != static_cast<unsigned char>(b[i])) return false;
    }
    return true;
}

// The attributes of a connection string: [start, end) of each "key=value", with the value's
// start; a value in braces runs to its closing brace ("}}" stands for '}').
struct Attribute {
    std::size_t start;
    std::size_t valueStart;
    std::size_t end;
    std::u16string_view key;
};

std::vector<Attribute> Attributes(std::u16string_view text) {
    std::vector<Attribute> attributes;
    std::size_t at = 0;
    while (at < text.size()) {
        Attribute a{at, at, at, {}};
        const std::size_t equals = text.find(u'=', at);
        const std::size_t semicolon = text.find(u';', at);
        if (equals == std::u16string_view::npos || (semicolon != std::u16string_view::npos && semicolon < equals)) {
            a.end = a.valueStart = semicolon == std::u16string_view::npos ? text.size() : semicolon;
        } else {
            a.key = text.substr(at, equals - at);
            while (!a.key.empty() && IsBlank(a.key.front())) a.key.remove_prefix(1);
            while (!a.key.empty() && IsBlank(a.key.back())) a.key.remove_suffix(1);
            std::size_t v = equals + 1;
            a.valueStart = v;
            while (v < text.size() && IsBlank(text[v])) ++v;
            if (v < text.size() && text[v] == u'{') {
                for (++v; v < text.size(); ++v) {
                    if (text[v] != u'}') continue;
                    if (v + 1 < text.size() && text[v + 1] == u'}') {
                        ++v;
                        continue;
                    }
                    ++v;
                    break;
                }
            }
            const std::size_t end = text.find(u';', v);
            a.end = end == std::u16string_view::npos ? text.size() : end;
        }
        attributes.push_back(a);
        at = a.end + 1;
    }
    return attributes;
}

bool IsPasswordKey(std::u16string_view key) { return EqualsNoCaseAscii(key, "PWD") || EqualsNoCaseAscii(key, "PASSWORD"); }

// The connection text as the source keeps it: without the attributes that hold a password.
std::u16string WithoutPasswords(std::u16string_view text) {
    std::u16string kept;
    for (const Attribute& a : Attributes(text)) {
        if (IsPasswordKey(a.key)) continue;
        if (!kept.empty()) kept.push_back(u';');
        kept.append(text.substr(a.start, a.end - a.start));
    }
    return kept;
}

// What an error text of the open must not show: the password as given and as escaped, and the
// values of password attributes in the connection text.
std::vector<std::u16string> SecretsOf(std::u16string_view name, std::u16string_view password) {
    std::vector<std::u16string> secrets;
    // Room for all at once: a vector that grows would leave copies of short secrets behind.
    secrets.reserve(2 + 2 * Attributes(name).size());
    if (!password.empty()) {
        secrets.emplace_back(password);
        char16_t escaped[kOdbcNameUnits];
        std::size_t n = 0;
        AppendAttribute(escaped, n, u"P", password);
        secrets.emplace_back(escaped + 2, n - 2);
        Wipe(escaped, sizeof escaped);
    }
    if (name.find(u'=') != std::u16string_view::npos) {
        for (const Attribute& a : Attributes(name)) {
            if (!IsPasswordKey(a.key) || a.end <= a.valueStart) continue;
            std::u16string_view value = name.substr(a.valueStart, a.end - a.valueStart);
            while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
            while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
            if (!value.empty()) secrets.emplace_back(value);
            if (value.size() > 2 && value.front() == u'{' && value.back() == u'}')
                secrets.emplace_back(value.substr(1, value.size() - 2));
        }
    }
    return secrets;
}

// Stars over every secret in a NUL-terminated text.
void MaskSecrets(char16_t* text, const std::vector<std::u16string>& secrets) {
    std::u16string_view view(text);
    for (const std::u16string& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = view.find(secret); at != std::u16string_view::npos; at = view.find(secret, at + 1))
            std::fill_n(text + at, secret.size(), u'*');
    }
}

void WipeSecrets(std::vector<std::u16string>& secrets) {
    for (std::u16string& secret : secrets) Wipe(secret.data(), secret.size() * sizeof(char16_t));
    secrets.clear();
}

// ---- Statements

// Frees every statement handle of the source.
void FreeStatements(OdbcSource& odbc) {
    for (OdbcSource::Prepared& p : odbc.prepared) {
        if (p.statement == odbc.statement) odbc.statement = nullptr;
        OdbcFreeStatement(p.statement);
        p.text.clear();
    }
    OdbcFreeStatement(odbc.statement);
}

// A new statement of the source's connection, with the source's query time-out.
OdbcReturn AllocStatement(OdbcSource& odbc, OdbcHandle& statement) {
    const OdbcReturn r = OdbcAllocStatement(odbc.connection, statement);
    if (!OdbcSucceeded(r)) return r;
    // A driver that cannot time statements out runs them without a limit; nothing better can
    // be done for it.
    (void)OdbcSetQueryTimeout(statement, static_cast<uint32_t>(std::max<int32_t>(odbc.waitSeconds, 1)));
    return r;
}

// Makes odbc.statement the statement to run the SQL text with: its kept prepared statement,
// or one prepared now (in place of the one used longest ago), or, when statements are not
// kept, the source's one statement handle, to be run directly (direct set). A failure leaves
// the diagnostic with the source's handles.
OdbcReturn ReadyStatement(OdbcSource& odbc, bool& direct) {
    direct = !odbc.keepPrepared;
    if (direct) {
        if (odbc.statement != nullptr) return kOdbcSuccess;
        return AllocStatement(odbc, odbc.statement);
    }
    const std::u16string_view text = SqlTextOf(odbc);
    ++odbc.uses;
    OdbcSource::Prepared* slot = &odbc.prepared[0];
    for (OdbcSource::Prepared& p : odbc.prepared) {
        if (p.statement != nullptr && p.text == text) {
            p.lastUse = odbc.uses;
            odbc.statement = p.statement;
            return kOdbcSuccess;
        }
        if (p.statement == nullptr || (slot->statement != nullptr && p.lastUse < slot->lastUse)) slot = &p;
    }
    OdbcFreeStatement(slot->statement);
    slot->text.clear();
    odbc.statement = nullptr;
    OdbcHandle statement = nullptr;
    OdbcReturn r = AllocStatement(odbc, statement);
    if (!OdbcSucceeded(r)) return r;
    odbc.statement = statement;
    r = OdbcPrepare(statement, text.data(), static_cast<int32_t>(text.size()));
    if (!OdbcSucceeded(r)) return r;  // the caller reads the diagnostic, then frees it
    slot->statement = statement;
    slot->text.assign(text);
    slot->lastUse = odbc.uses;
    return r;
}

// After a failed ReadyStatement: a statement that could not be prepared is not kept.
void DropUnprepared(OdbcSource& odbc) {
    if (!odbc.keepPrepared || odbc.statement == nullptr) return;
    for (const OdbcSource::Prepared& p : odbc.prepared)
        if (p.statement == odbc.statement) return;
    OdbcFreeStatement(odbc.statement);
}

OdbcReturn RunStatement(OdbcSource& odbc, bool direct) {
    if (!direct) return OdbcExecute(odbc.statement);
    const std::u16string_view text = SqlTextOf(odbc);
    return OdbcExecDirect(odbc.statement, text.data(), static_cast<int32_t>(text.size()));
}

// Ends the statement that ran: its cursor closed and its parameters unbound.
void EndStatement(OdbcSource& odbc) {
    if (odbc.statement == nullptr) return;
    // A statement that will not end makes the next one on it fail, which reports it.
    (void)OdbcCloseCursor(odbc.statement);
    (void)OdbcResetParameters(odbc.statement);
}

// Follows a failure (or a close), which is the one the caller reports.
void RollBack(OdbcSource& odbc) { (void)OdbcEndTransaction(odbc.connection, false); }

// " WHERE " and the search condition of a field: the custom conditions of the key field (for
// another field) and of the field, each in parentheses so that none can reach past its own
// part, then the key test. False when the buffer cannot grow.
bool AppendSearchCondition(OdbcSource& odbc, const DataDescriptor& dd, int16_t fieldIndex,
                           std::u16string_view keyColumn) {
    if (!SqlAppendAscii(odbc, " WHERE ")) return false;
    auto condition = [&](const DDFieldSpec& field) {
        const std::u16string_view where(field.whereText);
        if (where.empty()) return true;
        return SqlAppendAscii(odbc, "(") && SqlAppendText(odbc, where) && SqlAppendAscii(odbc, ") AND ");
    };
    const int16_t keyField = dd.keyField < 0 ? 0 : dd.keyField;
    if (fieldIndex != keyField && keyField < static_cast<int16_t>(dd.fields.size()) &&
        !condition(dd.fields[static_cast<std::size_t>(keyField)]))
        return false;
    if (fieldIndex >= 0 && fieldIndex < static_cast<int16_t>(dd.fields.size()) &&
        !condition(dd.fields[static_cast<std::size_t>(fieldIndex)]))
        return false;
    return SqlAppendText(odbc, keyColumn) && SqlAppendAscii(odbc, " = ?");
}

uint64_t CharactersOf(int64_t bytes, bool wide) {
    const int64_t n = wide ? bytes / 2 : bytes;
    return static_cast<uint64_t>(std::max<int64_t>(n, 1));
}

// Encodes the key and moves its bytes into the key buffer. False when memory runs out or the
// text stream fails.
bool EncodeKey(DataSource& source, std::u16string_view key) {
    OdbcSource& odbc = *OdbcOf(source);
    if (!EncodeOdbcValue(source, key)) return false;
    if (SetMacHandleSize(odbc.keyBuffer, odbc.valueLength) != kMacNoError) return false;
    if (odbc.valueLength > 0)
        std::memcpy(odbc.keyBuffer->block, odbc.valueBuffer->block, static_cast<std::size_t>(odbc.valueLength));
    odbc.keyLength = odbc.valueLength;
    return true;
}

OdbcReturn BindKey(OdbcSource& odbc, uint16_t number) {
    return OdbcBindParameter(odbc.statement, number, odbc.wide,
                             odbc.wide ? OdbcSqlType::kWideVarChar : OdbcSqlType::kVarChar,
                             CharactersOf(odbc.keyLength, odbc.wide), odbc.keyBuffer->block, &odbc.keyLength);
}

OdbcReturn BindValue(OdbcSource& odbc, uint16_t number) {
    const uint64_t characters = CharactersOf(odbc.valueLength, odbc.wide);
    const bool longText = odbc.driverFlag && static_cast<int64_t>(characters) > kShortTextLimit;
    OdbcSqlType type;
    if (odbc.wide) type = longText ? OdbcSqlType::kWideLongVarChar : OdbcSqlType::kWideVarChar;
    else type = longText ? OdbcSqlType::kLongVarChar : OdbcSqlType::kVarChar;
    return OdbcBindParameter(odbc.statement, number, odbc.wide, type, characters, odbc.valueBuffer->block,
                             &odbc.valueLength);
}

// Reads column 1 of the fetched row into the value buffer, doubling the buffer while the
// driver cuts the data; the next part is read over the terminator of the part before.
// GFWK_OK, or the failure with its status and error text.
GFWKResult FetchValue(OdbcSource& odbc, MacStatus& status, char16_t* errorText) {
    const int64_t terminator = odbc.wide ? 2 : 1;
    int64_t used = 0;
    for (;;) {
        const int64_t capacity = GetMacHandleSize(odbc.valueBuffer);
        const int64_t room = capacity - used;
        int64_t indicator = 0;
        const OdbcReturn r = OdbcGetData(odbc.statement, 1, odbc.wide,
                                         static_cast<uint8_t*>(odbc.valueBuffer->block) + used, room, indicator);
        if (r == kOdbcNoData) break;
        if (!OdbcSucceeded(r)) {
            SqlErrorText(errorText, odbc);
            return GFWK_ODBCQUERYERROR;
        }
        if (indicator == kOdbcNullData) {
            used = 0;
            break;
        }
        const bool cut = r == kOdbcSuccessWithInfo && (indicator == kOdbcNoTotal || indicator > room - terminator);
        if (!cut) {
            used += std::max<int64_t>(indicator, 0);
            break;
        }
        // What the driver wrote: the room less its terminator, in whole characters.
        int64_t part = room - terminator;
        if (odbc.wide) part &= ~int64_t{1};
        used += std::max<int64_t>(part, 0);
        if (SetMacHandleSize(odbc.valueBuffer, capacity * 2) != kMacNoError) {
            status = kMacOutOfMemory;
            CopyErrorText(errorText, u"Not enough memory for returned SQL value");
            return GFWK_ODBCQUERYERROR;
        }
    }
    odbc.valueLength = used;
    return GFWK_OK;
}

GFWKResult DecodeFetched(DataSource& source, const DataDescriptor& dd, ustring& value, MacStatus& status,
                         char16_t* errorText) {
    switch (DecodeOdbcValue(source, value)) {
        case kOdbcDecoded:
            return GFWK_OK;
        case kOdbcDecodeNoMemory:
            status = kMacOutOfMemory;
            CopyErrorText(errorText, u"Not enough memory to convert returned SQL value");
            return GFWK_ODBCQUERYERROR;
        case kOdbcDecodeFailed:
            CopyErrorText(errorText, dd.textEncoding == kZuEncodingUtf8 ? u"Unable to decode returned SQL value as UTF-8"
                                                                        : u"Failed to decode returned SQL value");
            return GFWK_ODBCQUERYERROR;
    }
    CopyErrorText(errorText, u"Conversion of SQL value failed");
    return GFWK_ODBCQUERYERROR;
}

// The read of GetOdbcField from the statement to the trimmed value; the caller ends it.
GFWKResult ReadField(ustring& value, MacStatus& status, char16_t* errorText, std::u16string_view table,
                     std::u16string_view keyColumn, std::u16string_view key, std::u16string_view column,
                     int16_t fieldIndex, DataSource& source, const DataDescriptor& dd) {
    OdbcSource& odbc = *OdbcOf(source);
    SqlClear(odbc);
    if (!SqlAppendAscii(odbc, "SELECT ") || !SqlAppendText(odbc, column) || !SqlAppendAscii(odbc, " FROM ") ||
        !SqlAppendText(odbc, table) || !AppendSearchCondition(odbc, dd, fieldIndex, keyColumn)) {
        status = kMacOutOfMemory;
        CopyErrorText(errorText, u"Not enough memory for SQL statement");
        return GFWK_ODBCQUERYERROR;
    }
    if (!EncodeKey(source, key)) {
        status = kMacOutOfMemory;
        CopyErrorText(errorText, u"Unable to prepare SQL data");
        return GFWK_ODBCQUERYERROR;
    }
    bool direct = false;
    if (!OdbcSucceeded(ReadyStatement(odbc, direct))) {
        SqlErrorText(errorText, odbc);
        DropUnprepared(odbc);
        return GFWK_ODBCQUERYERROR;
    }
    if (!OdbcSucceeded(BindKey(odbc, 1)) || !OdbcSucceeded(RunStatement(odbc, direct))) {
        SqlErrorText(errorText, odbc);
        return GFWK_ODBCQUERYERROR;
    }
    const OdbcReturn fetched = OdbcFetch(odbc.statement);
    if (fetched == kOdbcNoData) return GFWK_KEYNOTFOUND;
    if (!OdbcSucceeded(fetched)) {
        SqlErrorText(errorText, odbc);
        return GFWK_ODBCQUERYERROR;
    }
    GFWKResult result = FetchValue(odbc, status, errorText);
    if (result != GFWK_OK) return result;
    result = DecodeFetched(source, dd, value, status, errorText);
    if (result != GFWK_OK) return result;
    const bool keepBlanks = fieldIndex >= 0 && fieldIndex < static_cast<int16_t>(dd.fields.size()) &&
                            (dd.fields[static_cast<std::size_t>(fieldIndex)].sourceFlags & kDDSourceKeepWhiteSpace) != 0;
    if (!keepBlanks) {
        const std::size_t end = value.find_last_not_of(u' ');
        value.erase(end == ustring::npos ? 0 : end + 1);
    }
    return GFWK_OK;
}

// The write of SetOdbcField from the statement to the row count; the caller commits or rolls
// back.
SFWKResult WriteField(char16_t* errorText, const ustring& value, std::u16string_view table,
                      std::u16string_view keyColumn, std::u16string_view key, std::u16string_view column,
                      int16_t fieldIndex, DataSource& source, const DataDescriptor& dd, bool insert) {
    OdbcSource& odbc = *OdbcOf(source);
    // The key first: its bytes move to a buffer of their own before the value takes the value
    // buffer.
    if (!EncodeKey(source, key) || !EncodeOdbcValue(source, value)) {
        CopyErrorText(errorText, u"Unable to prepare SQL data");
        return SFWK_ODBCUPDATEERROR;
    }
    SqlClear(odbc);
    bool built;
    if (insert) {
        built = SqlAppendAscii(odbc, "INSERT INTO ") && SqlAppendText(odbc, table) && SqlAppendAscii(odbc, " (") &&
                SqlAppendText(odbc, keyColumn) && SqlAppendAscii(odbc, ", ") && SqlAppendText(odbc, column) &&
                SqlAppendAscii(odbc, ") VALUES (?, ?)");
    } else {
        built = SqlAppendAscii(odbc, "UPDATE ") && SqlAppendText(odbc, table) && SqlAppendAscii(odbc, " SET ") &&
                SqlAppendText(odbc, column) && SqlAppendAscii(odbc, " = ?") &&
                AppendSearchCondition(odbc, dd, fieldIndex, keyColumn);
    }
    if (!built) {
        CopyErrorText(errorText, u"Not enough memory for SQL statement");
        return SFWK_ODBCUPDATEERROR;
    }
    bool direct = false;
    if (!OdbcSucceeded(ReadyStatement(odbc, direct))) {
        SqlErrorText(errorText, odbc);
        DropUnprepared(odbc);
        return SFWK_ODBCUPDATEERROR;
    }
    const bool bound = insert ? OdbcSucceeded(BindKey(odbc, 1)) && OdbcSucceeded(BindValue(odbc, 2))
                              : OdbcSucceeded(BindValue(odbc, 1)) && OdbcSucceeded(BindKey(odbc, 2));
    if (!bound) {
        SqlErrorText(errorText, odbc);
        return SFWK_ODBCUPDATEERROR;
    }
    const OdbcReturn ran = RunStatement(odbc, direct);
    if (ran != kOdbcNoData && !OdbcSucceeded(ran)) {
        SqlErrorText(errorText, odbc);
        return SFWK_ODBCUPDATEERROR;
    }
    int64_t rows = 0;
    if (ran != kOdbcNoData) {
        for (;;) {
            int64_t count = 0;
            if (OdbcSucceeded(OdbcRowCount(odbc.statement, count)) && count != 0) {
                rows = count;
                break;
            }
            if (!OdbcSucceeded(OdbcMoreResults(odbc.statement))) break;
        }
    }
    if (rows <= 0) {
        CopyErrorText(errorText, insert ? u"No record was created" : u"No rows found to update");
        return SFWK_ODBCUPDATEERROR;
    }
    if (rows > 1) {
        // One key, one record: an update of several rows changes none of them.
        const std::string count = std::to_string(rows);
        CopyErrorText(errorText, Ascii(count) + u" rows found to update");
        return SFWK_MULTIPLEVALUES;
    }
    return SFWK_OK;
}

// ---- The source's operations

GFWKResult ReadOp(DataSource& source, const DataDescriptor& dd, const DataSourceFieldRequest& request, ustring& value,
                  MacStatus& status, char16_t* errorText) {
    ustring read;
    const GFWKResult result = GetOdbcField(read, status, errorText, request.table, request.keyColumn, request.key,
                                           request.column, request.fieldIndex, source, dd, request.keepTransaction);
    if (result == GFWK_OK) value += read;
    return result;
}

SFWKResult WriteOp(DataSource& source, const DataDescriptor& dd, const DataSourceFieldRequest& request,
                   const ustring& value, bool, bool insert, MacStatus& status, char16_t* errorText) {
    status = kMacNoError;
    return SetOdbcField(errorText, value, request.table, request.keyColumn, request.key, request.column,
                        request.fieldIndex, source, dd, insert);
}

void RollBackOp(DataSource& source) {
    if (OdbcSource* odbc = OdbcOf(source); odbc != nullptr) RollBack(*odbc);
}

void CloseOp(DataSource& source, const DataDescriptor*, ZuMessageLog*) {
    // The text stream and its agent go first: they work on the value buffer.
    source.delimitedStream.reset();
    source.agent.reset();
    if (OdbcSource* odbc = OdbcOf(source); odbc != nullptr) ReleaseOdbcSource(*odbc);
    source.state.reset();
}

const DataSourceOps kOdbcOps = {ReadOp, WriteOp, RollBackOp, CloseOp};

ZuTextEncoding StreamEncodingOf(int32_t textEncoding) {
    switch (textEncoding) {
        case kZuEncodingAscii:
        case kZuEncodingWindows1252:
        case kZuEncodingMacRoman:
        case kZuEncodingUtf16:
            return static_cast<ZuTextEncoding>(textEncoding);
        default:
            return kZuEncodingUtf8;
    }
}

int32_t CharsetOf(ZuTextEncoding encoding) {
    switch (encoding) {
        case kZuEncodingMacRoman: return 0;
        case kZuEncodingAscii:
        case kZuEncodingWindows1252: return 1;
        default: return 2;
    }
}

// ---- Opening

// The open's logging: every argument has the secrets of this open starred out (a password of
// one or two characters stars out more of a diagnostic than the password, which is the safe
// side).
class OpenLog {
public:
    OpenLog(ZuMessageLog* log, std::vector<std::u16string> secrets) : log_(log), secrets_(std::move(secrets)) {}
    ~OpenLog() { WipeSecrets(secrets_); }
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;

    void Bare(LogMessageID message) { LogMessage(log_, kLogFatalError, nullptr, -1, 0, message, ""); }
    void Plain(LogMessageID message, const char16_t* argument) {
        char16_t text[kDataSourceErrorTextUnits];
        CopyErrorText(text, argument);
        MaskSecrets(text, secrets_);
        LogMessage(log_, kLogFatalError, nullptr, -1, 0, message, "u", text);
    }
    void Diagnostic(LogMessageID message, const OdbcSource& odbc) {
        char16_t text[kDataSourceErrorTextUnits];
        SqlErrorText(text, odbc);
        Plain(message, text);
    }
    void Exception(LogMessageID message, const std::exception* exception) {
        char16_t text[kDataSourceErrorTextUnits];
        OdbcExceptionText(text, exception);
        Plain(message, text);
    }

private:
    ZuMessageLog* log_;
    std::vector<std::u16string> secrets_;
};

// Copies text into a NUL-terminated buffer of kOdbcNameUnits units, cut to fit.
void CopyName(char16_t* buffer, std::u16string_view text) {
    const std::size_t n = std::min(text.size(), kOdbcNameUnits - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
}

// Whether a driver's name or description names a SQLite driver (any case).
bool NamesSqlite(std::u16string_view driver) {
    constexpr std::string_view kSqlite = "SQLITE";
    for (std::size_t at = 0; at + kSqlite.size() <= driver.size(); ++at)
        if (EqualsNoCaseAscii(driver.substr(at, kSqlite.size()), kSqlite)) return true;
    return false;
}

// The value of the connection text's attribute of that key (any case), without its braces;
// empty when the text has none.
std::u16string_view AttributeValueOf(std::u16string_view text, std::string_view key) {
    for (const Attribute& a : Attributes(text)) {
        if (!EqualsNoCaseAscii(a.key, key)) continue;
        std::u16string_view value = text.substr(a.valueStart, a.end - a.valueStart);
        while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
        while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
        if (value.size() >= 2 && value.front() == u'{' && value.back() == u'}')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

bool HasAttribute(std::u16string_view text, std::string_view key) {
    for (const Attribute& a : Attributes(text))
        if (EqualsNoCaseAscii(a.key, key)) return true;
    return false;
}

// The SQLite driver's busy time-out in milliseconds, as its "Timeout" attribute takes it.
std::u16string BusyTimeoutText(int32_t seconds) { return Ascii(std::to_string(int64_t{seconds} * 1000)); }

// Whether the manager knows a data source of exactly that name; driverFlag tells what its
// driver is, sqlite whether it is a SQLite driver.
bool FindDataSource(OdbcSource& odbc, const char16_t* name, bool& driverFlag, bool& sqlite) {
    char16_t found[kOdbcNameUnits];
    char16_t description[kOdbcNameUnits];
    for (bool first = true;; first = false) {
        if (!OdbcSucceeded(OdbcDataSource(odbc.environment, first, found, kOdbcNameUnits, description,
                                          kOdbcNameUnits)))
            return false;
        if (std::u16string_view(found) != name) continue;
        const std::u16string_view driver(description);
        driverFlag = driver.find(u"Microsoft Access") != std::u16string_view::npos ||
                     driver.find(u"Microsoft Excel") != std::u16string_view::npos;
        sqlite = NamesSqlite(driver);
        return true;
    }
}

enum class OpenStep { kEnvironment, kConnection, kConnect };

LogMessageID MessageOf(OpenStep step) {
    switch (step) {
        case OpenStep::kEnvironment: return kOdbcMsgEnvironmentFailed;
        case OpenStep::kConnection: return kOdbcMsgConnectionAllocFailed;
        default: return kOdbcMsgConnectionFailed;
    }
}

// The buffers that hold a password while a connection is made; wiped however the open ends.
struct SecretBuffers {
    char16_t password[kOdbcNameUnits] = {};
    // Room for the busy time-out a SQLite connection gets beside what the caller gave.
    char16_t connection[kOdbcNameUnits + kTimeoutAttributeUnits] = {};
    char16_t completed[kCompletedConnectionUnits] = {};
    SecretBuffers() = default;
    SecretBuffers(const SecretBuffers&) = delete;
    SecretBuffers& operator=(const SecretBuffers&) = delete;
    ~SecretBuffers() {
        Wipe(password, sizeof password);
        Wipe(connection, sizeof connection);
        Wipe(completed, sizeof completed);
    }
};

// Connects the source made by OpenOdbcSource; false when logged.
bool Connect(DataSource& source, OpenLog& log, std::u16string_view name, std::u16string_view user,
             std::u16string_view password, OpenStep& step) {
    OdbcSource& odbc = *OdbcOf(source);
    step = OpenStep::kEnvironment;
    if (!OdbcSucceeded(OdbcAllocEnvironment(odbc.environment))) {
        log.Diagnostic(kOdbcMsgEnvironmentFailed, odbc);
        return false;
    }

    auto secrets = std::make_unique<SecretBuffers>();
    char16_t nameText[kOdbcNameUnits];
    char16_t userText[kOdbcNameUnits];
    CopyName(nameText, name);
    CopyName(userText, user);
    CopyName(secrets->password, password);

    odbc.waitSeconds = std::max<int32_t>(GetDataSourceSettings().waitSeconds, 1);
    const std::u16string busyTimeout = BusyTimeoutText(odbc.waitSeconds);
    constexpr std::size_t kConnectionCapacity = kOdbcNameUnits + kTimeoutAttributeUnits;

    bool driverFlag = false;
    bool sqlite = false;
    if (FindDataSource(odbc, nameText, driverFlag, sqlite)) {
        odbc.driverFlag = driverFlag;
        step = OpenStep::kConnection;
        if (!OdbcSucceeded(OdbcAllocConnection(odbc.environment, odbc.connection))) {
            log.Diagnostic(kOdbcMsgConnectionAllocFailed, odbc);
            return false;
        }
        step = OpenStep::kConnect;
        // SQLite's busy time-out is an attribute of the connection text only: the data source
        // is connected through one that names it.
        const std::u16string_view dsn(nameText);
        const bool withText = sqlite && EscapedLength(dsn) + EscapedLength(user) + EscapedLength(password) + 16 +
                                                busyTimeout.size() <
                                            kConnectionCapacity;
        OdbcReturn r;
        if (withText) {
            std::size_t at = 0;
            AppendAttribute(secrets->connection, at, u"DSN", dsn, kConnectionCapacity);
            if (!user.empty()) AppendAttribute(secrets->connection, at, u"UID", user, kConnectionCapacity);
            if (!password.empty()) AppendAttribute(secrets->connection, at, u"PWD", password, kConnectionCapacity);
            AppendAttribute(secrets->connection, at, u"Timeout", busyTimeout, kConnectionCapacity);
            r = OdbcDriverConnect(odbc.connection, secrets->connection, secrets->completed, kCompletedConnectionUnits);
        } else {
            r = OdbcConnect(odbc.connection, nameText, userText, secrets->password);
        }
        secrets.reset();
        if (!OdbcSucceeded(r)) {
            log.Diagnostic(kOdbcMsgConnectionFailed, odbc);
            return false;
        }
        CopyName(odbc.name, name);
    } else if (name.find(u'=') != std::u16string_view::npos) {
        if (name.size() + EscapedLength(user) + EscapedLength(password) + 12 > kOdbcNameUnits) {
            log.Plain(kOdbcMsgConnectionFailed, u"connection string longer than 256 units");
            return false;
        }
        step = OpenStep::kConnection;
        if (!OdbcSucceeded(OdbcAllocConnection(odbc.environment, odbc.connection))) {
            log.Diagnostic(kOdbcMsgConnectionAllocFailed, odbc);
            return false;
        }
        std::size_t at = name.copy(secrets->connection, kOdbcNameUnits - 1);
        secrets->connection[at] = 0;
        if (!user.empty()) AppendAttribute(secrets->connection, at, u"UID", user);
        if (!password.empty()) AppendAttribute(secrets->connection, at, u"PWD", password);
        // A SQLite driver named by the text, or by the data source it names, gets the busy
        // time-out, unless the text gives its own.
        if (!HasAttribute(name, "Timeout")) {
            bool named = NamesSqlite(AttributeValueOf(name, "DRIVER"));
            if (!named) {
                char16_t dsn[kOdbcNameUnits];
                CopyName(dsn, AttributeValueOf(name, "DSN"));
                bool access = false, dsnSqlite = false;
                named = dsn[0] != 0 && FindDataSource(odbc, dsn, access, dsnSqlite) && dsnSqlite;
            }
            if (named) AppendAttribute(secrets->connection, at, u"Timeout", busyTimeout, kConnectionCapacity);
        }
        step = OpenStep::kConnect;
        const OdbcReturn r = OdbcDriverConnect(odbc.connection, secrets->connection, secrets->completed,
                                               kCompletedConnectionUnits);
        secrets.reset();
        if (!OdbcSucceeded(r)) {
            log.Diagnostic(kOdbcMsgConnectionFailed, odbc);
            return false;
        }
        CopyName(odbc.name, WithoutPasswords(name));
    } else {
        log.Bare(kOdbcMsgNoSuchDsn);
        return false;
    }
    secrets.reset();
    CopyName(odbc.user, user);

    // Without it every statement would commit on its own, and a roll-back would undo nothing.
    if (!OdbcSucceeded(OdbcSetAutocommit(odbc.connection, false))) {
        log.Diagnostic(kOdbcMsgConnectionFailed, odbc);
        return false;
    }
    odbc.keepPrepared = OdbcCursorBehaviourAfter(odbc.connection, true) != OdbcCursorBehaviour::kDelete &&
                        OdbcCursorBehaviourAfter(odbc.connection, false) != OdbcCursorBehaviour::kDelete;
    return true;
}

}  // namespace

OdbcSource::~OdbcSource() { ReleaseOdbcSource(*this); }

void ReleaseOdbcSource(OdbcSource& odbc) {
    FreeStatements(odbc);
    if (odbc.connection != nullptr) {
        // A transaction left open would keep the connection from closing.
        RollBack(odbc);
        // The source goes whatever the driver answers: its handle is freed next.
        (void)OdbcDisconnect(odbc.connection);
    }
    OdbcFreeConnection(odbc.connection);
    OdbcFreeEnvironment(odbc.environment);
    for (MacHandle* handle : {&odbc.sqlText, &odbc.valueBuffer, &odbc.keyBuffer}) {
        // The buffer's last use: a handle that cannot be disposed of has nobody to tell.
        if (*handle != nullptr) (void)DisposeMacHandle(*handle);
        *handle = nullptr;
    }
    odbc.sqlCapacity = odbc.sqlLength = odbc.valueLength = odbc.keyLength = 0;
}

bool PrepareOdbcBuffers(DataSource& source, const DataDescriptor& dd) {
    return CatchOutOfMemory(false, [&] {
        source.state = std::make_unique<OdbcSource>();
        OdbcSource& odbc = *OdbcOf(source);
        const ZuTextEncoding encoding = StreamEncodingOf(dd.textEncoding);
        odbc.wide = encoding == kZuEncodingUtf16;
        source.charset = CharsetOf(encoding);
        odbc.sqlText = NewMacHandleClear(kSqlBufferBytes);
        odbc.valueBuffer = NewMacHandle(kOdbcBufferBytes);
        odbc.keyBuffer = NewMacHandle(0);
        if (odbc.sqlText == nullptr || odbc.valueBuffer == nullptr || odbc.keyBuffer == nullptr) return false;
        odbc.sqlCapacity = kSqlBufferBytes;
        source.agent = std::make_unique<ZuMacHandleStreamAgent>(odbc.valueBuffer,
                                                                odbc.wide ? kZuEncodingUtf16 : kZuEncodingWindows1252);
        ZuDelimitedOptions options;
        InitDelimitedOptions(&options);
        options.subValueSeparator = ',';
        source.delimitedStream = std::make_unique<ZuDelimitedTextStream>(
            options, std::make_unique<ZuTextStream>(source.agent.get(), kZuFoldLineEnds));
        ZuTextStream& text = ValueStream(source);
        text.SetEncoding(encoding, false);
        return text.GetEncoding() == encoding;
    });
}

bool OpenOdbcSource(int32_t slot, const DataDescriptor* dd, ZuMessageLog* log, std::u16string_view name,
                    std::u16string_view user, std::u16string_view password) {
    DataSource* source = CreateDataSource(slot, kODBCKind, log);
    const char16_t* ddName = dd != nullptr ? dd->ddName : u"";
    if (source == nullptr) {
        // The source held there kept changes it could not save, and said so.
        if (GetOpenDataSource(slot) != nullptr) return false;
        LogMessage(log, kLogFatalError, nullptr, -1, 0, kOdbcMsgNoMemory, "u", ddName);
        return false;
    }
    source->ops = &kOdbcOps;
    DataDescriptor fallback;
    if (!PrepareOdbcBuffers(*source, dd != nullptr ? *dd : fallback)) {
        LogMessage(log, kLogFatalError, nullptr, -1, 0, kOdbcMsgNoMemory, "u", ddName);
        CloseDataSource(slot, dd, nullptr);
        return false;
    }
    OpenStep step = OpenStep::kEnvironment;
    bool connected = false;
    {
        OpenLog openLog(log, SecretsOf(name, password));
        try {
            connected = Connect(*source, openLog, name, user, password, step);
        } catch (const std::exception& e) {
            openLog.Exception(MessageOf(step), &e);
        } catch (...) {
            openLog.Exception(MessageOf(step), nullptr);
        }
    }
    if (!connected) CloseDataSource(slot, dd, nullptr);
    return connected;
}

GFWKResult GetOdbcField(ustring& value, MacStatus& status, char16_t* errorText, std::u16string_view table,
                        std::u16string_view keyColumn, std::u16string_view key, std::u16string_view column,
                        int16_t fieldIndex, DataSource& source, const DataDescriptor& dd, bool keepTransaction) {
    value.clear();
    status = kMacNoError;
    ClearErrorText(errorText);
    if (OdbcOf(source) == nullptr || source.delimitedStream == nullptr) {
        CopyErrorText(errorText, u"{no ODBC connection}");
        return GFWK_ODBCFAILURE;
    }
    OdbcSource& odbc = *OdbcOf(source);
    if (table.empty()) {
        status = kNoTableStatus;
        CopyErrorText(errorText, u"Field has no associated table in DD");
        return GFWK_ODBCQUERYERROR;
    }
    GFWKResult result;
    try {
        result = ReadField(value, status, errorText, table, keyColumn, key, column, fieldIndex, source, dd);
        EndStatement(odbc);
        if (!keepTransaction) {
            if (result != GFWK_OK) {
                RollBack(odbc);
            } else if (!OdbcSucceeded(OdbcEndTransaction(odbc.connection, true))) {
                SqlErrorText(errorText, odbc);
                RollBack(odbc);
                value.clear();
                result = GFWK_ODBCQUERYERROR;
            }
        }
    } catch (const std::exception& e) {
        OdbcExceptionText(errorText, &e);
        result = GFWK_ODBCFAILURE;
    } catch (...) {
        OdbcExceptionText(errorText, nullptr);
        result = GFWK_ODBCFAILURE;
    }
    if (result == GFWK_ODBCFAILURE) {
        value.clear();
        RollBack(odbc);
        FreeStatements(odbc);
    }
    return result;
}

SFWKResult SetOdbcField(char16_t* errorText, const ustring& value, std::u16string_view table,
                        std::u16string_view keyColumn, std::u16string_view key, std::u16string_view column,
                        int16_t fieldIndex, DataSource& source, const DataDescriptor& dd, bool insert) {
    ClearErrorText(errorText);
    if (OdbcOf(source) == nullptr || source.delimitedStream == nullptr) {
        CopyErrorText(errorText, u"{no ODBC connection}");
        return SFWK_ODBCFAILURE;
    }
    OdbcSource& odbc = *OdbcOf(source);
    const int16_t keyField = dd.keyField < 0 ? 0 : dd.keyField;
    const bool customWhere = keyField < static_cast<int16_t>(dd.fields.size()) &&
                             (dd.fields[static_cast<std::size_t>(keyField)].sourceFlags & kDDSourceW) != 0;
    SFWKResult result;
    if (insert && customWhere) {
        CopyErrorText(errorText, u"Can't create records using a custom WHERE clause");
        result = SFWK_ODBCUPDATEERROR;
    } else if (table.empty()) {
        CopyErrorText(errorText, u"Field has no associated table in DD");
        result = SFWK_ODBCUPDATEERROR;
    } else {
        try {
            result = WriteField(errorText, value, table, keyColumn, key, column, fieldIndex, source, dd, insert);
            EndStatement(odbc);
            if (result == SFWK_OK && !OdbcSucceeded(OdbcEndTransaction(odbc.connection, true))) {
                SqlErrorText(errorText, odbc);
                result = SFWK_ODBCUPDATEERROR;
            }
        } catch (const std::exception& e) {
            OdbcExceptionText(errorText, &e);
            result = SFWK_ODBCFAILURE;
        } catch (...) {
            OdbcExceptionText(errorText, nullptr);
            result = SFWK_ODBCFAILURE;
        }
        if (result == SFWK_ODBCFAILURE) FreeStatements(odbc);
    }
    // The read of the current value may have begun the transaction.
    if (result != SFWK_OK) RollBack(odbc);
    return result;
}

void SqlErrorText(char16_t* errorText, const OdbcSource& odbc) {
    if (errorText == nullptr) return;
    char16_t message[kDiagnosticUnits];
    int16_t length = 0;
    const OdbcReturn r = OdbcError(odbc.environment, odbc.connection, odbc.statement, message, kDiagnosticUnits, length);
    switch (r) {
        case kOdbcSuccess:
        case kOdbcSuccessWithInfo: {
            const std::size_t n = std::clamp<std::size_t>(static_cast<std::size_t>(std::max<int16_t>(length, 0)), 0,
                                                          kDiagnosticUnits - 1);
            message[n] = 0;
            CleanSqlDiagnostic(errorText, message, n);
            return;
        }
        case kOdbcInvalidHandle: CopyErrorText(errorText, u"{SQLERROR() found invalid handle}"); return;
        case kOdbcError: CopyErrorText(errorText, u"{SQLERROR() couldn't access text}"); return;
        case kOdbcNoData: CopyErrorText(errorText, u"{SQLERROR() found no error}"); return;
    }
    CopyErrorText(errorText, u"{SQLERROR() returned unknown error}");
}

std::size_t CleanSqlDiagnostic(char16_t* errorText, const char16_t* message, std::size_t length) {
    constexpr std::size_t kLimit = kDataSourceErrorTextUnits - 1;
    std::size_t end = 0;
    while (end < length && message[end] != 0 && message[end] != u'\r' && message[end] != u'\n') ++end;
    std::size_t n = 0;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < end && n < kLimit; ++i) {
        char16_t c = message[i];
        if (c == u'[') {
            ++depth;
            continue;
        }
        if (c == u']' && depth > 0) {
            --depth;
            continue;
        }
        if (depth > 0 || (n == 0 && IsBlank(c))) continue;
        if (IsHighSurrogate(c) && i + 1 < end && IsLowSurrogate(message[i + 1])) {
            // A pair that the limit would part goes whole.
            if (n + 2 > kLimit) break;
            errorText[n++] = c;
            errorText[n++] = message[++i];
            continue;
        }
        // A unit of a pair alone is no character: the log could not show the text.
        if (IsHighSurrogate(c) || IsLowSurrogate(c)) c = u'\uFFFD';
        errorText[n++] = c;
    }
    while (n > 0 && (IsBlank(errorText[n - 1]) || errorText[n - 1] == u'.')) --n;
    errorText[n] = 0;
    return n;
}

void OdbcExceptionText(char16_t* errorText, const std::exception* exception) {
    std::u16string text = u"ODBC driver exception (";
    if (exception != nullptr) {
        ustring what;
        const char* bytes = exception->what();
        what.ReplaceWithUtf8(0, 0, bytes, std::strlen(bytes));
        text += what;
    } else {
        text += u"unknown";
    }
    text += u")";
    CopyErrorText(errorText, text);
}

void ReportOdbcException(ZuMessageLog* log, LogMessageID message, const std::exception* exception) {
    char16_t text[kDataSourceErrorTextUnits];
    OdbcExceptionText(text, exception);
    LogMessage(log, kLogFatalError, nullptr, -1, 0, message, "u", text);
}

void SqlClear(OdbcSource& odbc) {
    odbc.sqlLength = 0;
    if (odbc.sqlText != nullptr && odbc.sqlCapacity >= 2) static_cast<char16_t*>(odbc.sqlText->block)[0] = 0;
}

bool SqlAppendText(OdbcSource& odbc, std::u16string_view text) {
    if (odbc.sqlText == nullptr) return false;
    const int64_t needed = odbc.sqlLength + static_cast<int64_t>(text.size() + 1) * 2;
    if (needed > odbc.sqlCapacity) {
        int64_t capacity = std::max<int64_t>(odbc.sqlCapacity, 2);
        while (capacity < needed) capacity *= 4;
        if (SetMacHandleSize(odbc.sqlText, capacity) != kMacNoError) return false;
        odbc.sqlCapacity = capacity;
    }
    char16_t* units = static_cast<char16_t*>(odbc.sqlText->block) + odbc.sqlLength / 2;
    text.copy(units, text.size());
    units[text.size()] = 0;
    odbc.sqlLength += static_cast<int64_t>(text.size()) * 2;
    return true;
}

bool SqlAppendAscii(OdbcSource& odbc, std::string_view text) {
    char16_t units[64];
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), std::size(units));
        for (std::size_t i = 0; i < n; ++i) units[i] = static_cast<unsigned char>(text[i]);
        if (!SqlAppendText(odbc, std::u16string_view(units, n))) return false;
        text.remove_prefix(n);
    }
    return true;
}

std::u16string_view SqlTextOf(const OdbcSource& odbc) {
    if (odbc.sqlText == nullptr) return {};
    return std::u16string_view(static_cast<const char16_t*>(odbc.sqlText->block),
                               static_cast<std::size_t>(odbc.sqlLength / 2));
}

bool EncodeOdbcValue(DataSource& source, std::u16string_view value) {
    if (OdbcOf(source) == nullptr || source.delimitedStream == nullptr || source.agent == nullptr) return false;
    OdbcSource& odbc = *OdbcOf(source);
    const int64_t estimate = static_cast<int64_t>(value.size()) * (odbc.wide ? 4 : 3) + 4;
    // Room for the whole value at once, so that the agent does not grow the buffer by steps;
    // without it the agent grows the buffer as it writes.
    if (GetMacHandleSize(odbc.valueBuffer) < estimate) (void)SetMacHandleSize(odbc.valueBuffer, estimate);
    ZuTextStream& text = ValueStream(source);
    text.ClearStatus();
    if (source.agent->SetSize(0) != 0) return false;
    text.SeekWrite(0);
    for (std::size_t i = 0; i < value.size(); ++i) {
        int32_t c = value[i];
        if (IsHighSurrogate(value[i]) && i + 1 < value.size() && IsLowSurrogate(value[i + 1])) {
            c = CombineSurrogates(value[i], value[i + 1]);
            ++i;
        }
        // Each line break is one line end of the encoding's style (the stream writes a CR as
        // CR LF, or CR in Mac OS Roman and ASCII): CR LF and a lone LF too, which would read
        // back as two breaks, or as one of another style.
        if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n') ++i;
        else if (c == u'\n') c = u'\r';
        text.PutChar(c);
    }
    text.Flush();
    if (text.GetStatus() != 0) return false;
    const int64_t written = text.TellWrite();
    if (written < 0) return false;
    odbc.valueLength = written;
    return true;
}

OdbcDecodeResult DecodeOdbcValue(DataSource& source, ustring& value) {
    if (OdbcOf(source) == nullptr || source.delimitedStream == nullptr || source.agent == nullptr)
        return kOdbcDecodeFailed;
    OdbcSource& odbc = *OdbcOf(source);
    if (source.agent->SetSize(odbc.valueLength) != odbc.valueLength) return kOdbcDecodeFailed;
    ZuTextStream& text = ValueStream(source);
    text.ClearStatus();
    text.SeekRead(0);
    const bool decoded = CatchOutOfMemory([&] {
        char16_t units[2];
        for (int32_t c = text.GetChar(); c != -1; c = text.GetChar())
            value.append(units, Utf16EncodeCodePoint(units, 2, c));
    });
    if (!decoded) return kOdbcDecodeNoMemory;
    return (text.GetStatus() & kZuStreamBad) != 0 ? kOdbcDecodeFailed : kOdbcDecoded;
}
