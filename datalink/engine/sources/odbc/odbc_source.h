// The ODBC data source (kind 1): the fields of a data descriptor read and written by key in a
// database reached through the ODBC driver manager.
//
// A field lives in the table its descriptor names and in its column; a record is the row whose
// key column equals the key. Every access runs one statement of these forms, with the search
// condition the descriptor's custom conditions ('V' of the key field, then of the field) joined
// by AND before the key test, and ends its transaction (autocommit is off):
//
//   SELECT column FROM table WHERE condition
//   UPDATE table SET column = ? WHERE condition
//   INSERT INTO table (keyColumn, column) VALUES (?, ?)
//
// where the key test is always "keyColumn = ?". Keys and values are data, never SQL text:
// both are bound as character parameters from buffers of their own that live until the
// statement has run, and nothing a document holds is pasted into a statement ('W' and the
// quoting modifiers change nothing here). Names of tables and columns come from the descriptor
// and stand unquoted.
//
// No access waits without end for a lock another client holds: every statement gets the data
// sources' waiting time (GetDataSourceSettings) as its query time-out, and a SQLite driver (one
// whose name holds "SQLite") is connected with a busy time-out of the same length (its
// "Timeout" attribute, in milliseconds, added to the connection text, or to "DSN=" and the name
// for a data source; a connection text that names its own Timeout keeps it). A time-out fails
// the access with the driver's diagnostic as its error text, which the field-access messages
// show with the key.
//
// Values travel as 8-bit characters in the descriptor's encoding (UTF-8 unless it names
// Windows-1252, Mac OS Roman or ASCII), or as UTF-16 when it names UTF-16. The password given
// to the open is never kept, logged or put in an error text; the connection text that held it
// is wiped once the driver has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "datalink/engine/descriptor/data_descriptor.h"
#include "datalink/engine/sources/common/data_source.h"
#include "datalink/engine/sources/odbc/odbc_driver.h"
#include "framework/base/mac_memory.h"
#include "framework/log/message_log.h"
#include "framework/text/text_stream.h"
#include "framework/text/ustring.h"

// Units of the name, user and password buffers of an open, terminator included; a connection
// string with its user and password parts must fit.
inline constexpr std::size_t kOdbcNameUnits = 256;
// Bytes of the SQL text and value buffers when a source opens; they grow as needed.
inline constexpr int64_t kOdbcBufferBytes = 1024;
// Prepared statements a source keeps (one per statement text).
inline constexpr std::size_t kOdbcKeptStatements = 8;

// The state of an ODBC source. The DataSource's agent (over valueBuffer), delimitedStream (its
// text stream encodes and decodes values; ',' separates repetitions) and charset (0 Mac OS
// Roman, 1 ASCII or Windows-1252, 2 UTF-8 or UTF-16) serve it too.
struct OdbcSource : DataSourceState {
    OdbcSource() = default;
    OdbcSource(const OdbcSource&) = delete;
    OdbcSource& operator=(const OdbcSource&) = delete;
    // Frees the handles and buffers that are left (see ReleaseOdbcSource).
    ~OdbcSource() override;

    OdbcHandle environment = nullptr;
    OdbcHandle connection = nullptr;
    // Made at the first access and kept; also the handle of the statement that last ran.
    OdbcHandle statement = nullptr;

    // A prepared statement and its text, so that each text is prepared once.
    struct Prepared {
        OdbcHandle statement = nullptr;
        ustring text;
        uint64_t lastUse = 0;
    };
    Prepared prepared[kOdbcKeptStatements];
    uint64_t uses = 0;
    // Prepared statements outlive commits and roll-backs (else every statement runs directly).
    bool keepPrepared = false;

    // The data source name, or the connection text without its password attributes.
    char16_t name[kOdbcNameUnits] = {};
    char16_t user[kOdbcNameUnits] = {};
    // The driver's description names Microsoft Access or Excel: values over 255 characters are
    // bound as long text.
    bool driverFlag = false;
    // Values travel as UTF-16.
    bool wide = false;
    // Each statement's query time-out, in seconds: the data sources' waiting time when the
    // source opened.
    int32_t waitSeconds = kDefaultDataSourceWaitSeconds;

    // The statement text being built: UTF-16, NUL-terminated, lengths in bytes.
    MacHandle sqlText = nullptr;
    int64_t sqlCapacity = 0;
    int64_t sqlLength = 0;
    // The bytes of the last value encoded or fetched.
    MacHandle valueBuffer = nullptr;
    int64_t valueLength = 0;
    // The encoded key, apart from the value, for statements that bind both.
    MacHandle keyBuffer = nullptr;
    int64_t keyLength = 0;
};

// The state of an ODBC source; null before its buffers are made (PrepareOdbcBuffers).
inline OdbcSource* OdbcOf(DataSource& source) { return static_cast<OdbcSource*>(source.state.get()); }
inline const OdbcSource* OdbcOf(const DataSource& source) {
    return static_cast<const OdbcSource*>(source.state.get());
}

// The messages of opening a source (entries of the core plug-in's messages list); memory that
// runs out is reported with the snapshot source's message.
inline constexpr LogMessageID kOdbcMsgNoMemory = 163;
inline constexpr LogMessageID kOdbcMsgEnvironmentFailed = 201;
inline constexpr LogMessageID kOdbcMsgNoSuchDsn = 202;
inline constexpr LogMessageID kOdbcMsgConnectionAllocFailed = 203;
inline constexpr LogMessageID kOdbcMsgConnectionFailed = 204;

// Frees every statement, rolls back what is pending, disconnects and frees the connection and
// environment handles and the buffers. Safe to call more than once.
void ReleaseOdbcSource(OdbcSource& odbc);

// Makes an ODBC source in the slot (closing what it held) and connects: to the data source of
// that exact name (case-sensitive) when one is defined, with the user and password; else, when
// the name holds '=', with the name as a connection string completed by ";UID=" and ";PWD="
// parts for a user or password that is not empty (in braces, '}' doubled, when the value holds
// ';', '{' or '}' or starts or ends with a blank). Problems are logged: kOdbcMsgNoMemory, the
// others with the driver's diagnostic (kOdbcMsgNoSuchDsn: no such data source;
// kOdbcMsgConnectionFailed also for a connection string over 256 units, or a connection whose
// autocommit cannot be turned off). True when connected with autocommit off; false with the
// slot empty.
[[nodiscard]] bool OpenOdbcSource(int32_t slot, const DataDescriptor* dd, ZuMessageLog* log, std::u16string_view name,
                                  std::u16string_view user, std::u16string_view password);

// The members of a source that reads and writes values, without a connection: the buffers, the
// value agent and its text stream in the descriptor's encoding. False when memory runs out.
[[nodiscard]] bool PrepareOdbcBuffers(DataSource& source, const DataDescriptor& dd);

// The value of a field of the row whose key column holds the key: GFWK_OK, GFWK_KEYNOTFOUND,
// GFWK_ODBCQUERYERROR (the error text says why; the status is kMacBadParameter for a field
// without a table, kMacOutOfMemory when memory ran out) or GFWK_ODBCFAILURE. Blanks ending the value are removed
// unless the field has 'S'. The transaction ends unless keepTransaction is set (the read of a
// set, whose write ends it).
GFWKResult GetOdbcField(ustring& value, MacStatus& status, char16_t* errorText, std::u16string_view table,
                        std::u16string_view keyColumn, std::u16string_view key, std::u16string_view column,
                        int16_t fieldIndex, DataSource& source, const DataDescriptor& dd, bool keepTransaction);

// Writes a field of the row with the key (insert: adds a row of the key and the value):
// SFWK_OK once committed; SFWK_MULTIPLEVALUES when the key matches several rows (nothing
// changed); SFWK_ODBCUPDATEERROR (no row matched, or the driver failed: the error text says
// why) or SFWK_ODBCFAILURE, each rolled back.
SFWKResult SetOdbcField(char16_t* errorText, const ustring& value, std::u16string_view table,
                        std::u16string_view keyColumn, std::u16string_view key, std::u16string_view column,
                        int16_t fieldIndex, DataSource& source, const DataDescriptor& dd, bool insert);

// The next diagnostic of the source's handles, cleaned (CleanSqlDiagnostic), into
// kDataSourceErrorTextUnits units; a text in braces when there is none.
void SqlErrorText(char16_t* errorText, const OdbcSource& odbc);
// A driver's diagnostic as an error text of at most 255 units: up to its first NUL, CR or LF;
// without the text in square brackets (brackets nest); without the blanks that start it or the
// blanks and full stops that end it; a surrogate without its other half as U+FFFD, and a pair
// that would not fit left out whole. Returns its length.
std::size_t CleanSqlDiagnostic(char16_t* errorText, const char16_t* message, std::size_t length);

// "ODBC driver exception (" + what the exception says, or "unknown" + ")".
void OdbcExceptionText(char16_t* errorText, const std::exception* exception);
// Logs that text as the argument of the message, at level 5.
void ReportOdbcException(ZuMessageLog* log, LogMessageID message, const std::exception* exception);

// The SQL text buffer: emptied, or text appended (8-bit, or UTF-16 counted in units). Each
// grows the buffer, four times at a step, and is false when it cannot.
void SqlClear(OdbcSource& odbc);
[[nodiscard]] bool SqlAppendAscii(OdbcSource& odbc, std::string_view text);
[[nodiscard]] bool SqlAppendText(OdbcSource& odbc, std::u16string_view text);
// The text built so far.
std::u16string_view SqlTextOf(const OdbcSource& odbc);

// A value as bytes of the source's encoding in the value buffer (CR written as CR LF except in
// Mac OS Roman); false when the text stream failed.
[[nodiscard]] bool EncodeOdbcValue(DataSource& source, std::u16string_view value);
// The bytes of the value buffer (valueLength of them) as text appended to the value (CR LF and
// LF read as CR, undecodable bytes as U+FFFD).
enum [[nodiscard]] OdbcDecodeResult : int32_t { kOdbcDecoded = 0, kOdbcDecodeNoMemory = 1, kOdbcDecodeFailed = 2 };
[[nodiscard]] OdbcDecodeResult DecodeOdbcValue(DataSource& source, ustring& value);
