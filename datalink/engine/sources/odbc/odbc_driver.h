// The calls of the ODBC driver manager that the ODBC source makes, in types of its own.
//
// This header and its source are the only code that sees the manager's headers, which must
// not meet the Windows stand-in's types (both declare BOOL, DWORD, LPWSTR and more): the
// source includes nothing of host/win, and nothing here names a type of the manager. Handles
// are opaque pointers; text is UTF-16 (the manager's SQLWCHAR is 16 bits, checked where it
// is seen); lengths are in units unless a name says bytes. Every call with a null handle
// answers kOdbcInvalidHandle without reaching the manager.
#pragma once

#include <cstdint>

using OdbcHandle = void*;

// The manager's return codes.
enum [[nodiscard]] OdbcReturn : int16_t {
    kOdbcSuccess = 0,
    kOdbcSuccessWithInfo = 1,
    kOdbcNoData = 100,
    kOdbcError = -1,
    kOdbcInvalidHandle = -2,
};
inline bool OdbcSucceeded(OdbcReturn result) { return result == kOdbcSuccess || result == kOdbcSuccessWithInfo; }

// Length indicators of data read.
inline constexpr int64_t kOdbcNullData = -1;
inline constexpr int64_t kOdbcNoTotal = -4;

// The SQL types parameters are bound as.
enum class OdbcSqlType { kVarChar, kLongVarChar, kWideVarChar, kWideLongVarChar };

// What a commit or a roll-back does to the prepared statements of a connection.
enum class OdbcCursorBehaviour { kDelete, kClose, kPreserve };

// A new environment handle set to ODBC 3.
[[nodiscard]] OdbcReturn OdbcAllocEnvironment(OdbcHandle& environment);
[[nodiscard]] OdbcReturn OdbcAllocConnection(OdbcHandle environment, OdbcHandle& connection);
[[nodiscard]] OdbcReturn OdbcAllocStatement(OdbcHandle connection, OdbcHandle& statement);
// Each frees a handle that is not null and makes it null.
void OdbcFreeEnvironment(OdbcHandle& environment);
void OdbcFreeConnection(OdbcHandle& connection);
void OdbcFreeStatement(OdbcHandle& statement);

// The first (or next) data source of the environment: its name and its driver's description,
// each NUL-terminated in a buffer of the capacity given (cut to fit).
[[nodiscard]] OdbcReturn OdbcDataSource(OdbcHandle environment, bool first, char16_t* name, int16_t nameCapacity,
                                        char16_t* description, int16_t descriptionCapacity);

// Connects to a data source by name; the texts are NUL-terminated.
[[nodiscard]] OdbcReturn OdbcConnect(OdbcHandle connection, const char16_t* name, const char16_t* user,
                                     const char16_t* password);
// Connects with a NUL-terminated connection string, never prompting. The completed string the
// driver writes into out (capacity units) holds what the input held, password included.
[[nodiscard]] OdbcReturn OdbcDriverConnect(OdbcHandle connection, const char16_t* text, char16_t* out,
                                           int16_t outCapacity);
[[nodiscard]] OdbcReturn OdbcSetAutocommit(OdbcHandle connection, bool on);
// What commits (commit set) or roll-backs do to prepared statements; kDelete when the driver
// does not say.
OdbcCursorBehaviour OdbcCursorBehaviourAfter(OdbcHandle connection, bool commit);
[[nodiscard]] OdbcReturn OdbcEndTransaction(OdbcHandle connection, bool commit);
[[nodiscard]] OdbcReturn OdbcDisconnect(OdbcHandle connection);

// How long the statement's executions may run (waiting for locks included) before the driver
// cancels them, in seconds; 0 for no limit.
[[nodiscard]] OdbcReturn OdbcSetQueryTimeout(OdbcHandle statement, uint32_t seconds);
[[nodiscard]] OdbcReturn OdbcExecDirect(OdbcHandle statement, const char16_t* text, int32_t length);
[[nodiscard]] OdbcReturn OdbcPrepare(OdbcHandle statement, const char16_t* text, int32_t length);
[[nodiscard]] OdbcReturn OdbcExecute(OdbcHandle statement);
[[nodiscard]] OdbcReturn OdbcFetch(OdbcHandle statement);
// Reads (the next part of) a column as 8-bit characters, or UTF-16 when wide, into capacity
// bytes with a terminator; indicator gets the bytes that were left before this call,
// kOdbcNoTotal or kOdbcNullData.
[[nodiscard]] OdbcReturn OdbcGetData(OdbcHandle statement, uint16_t column, bool wide, void* buffer,
                                     int64_t capacity, int64_t& indicator);
// Binds an input parameter to bytes (8-bit characters, or UTF-16 when wide) that stay where they
// are, with their length in bytes, until the statement has run. columnSize is in characters.
[[nodiscard]] OdbcReturn OdbcBindParameter(OdbcHandle statement, uint16_t number, bool wide, OdbcSqlType type,
                                           uint64_t columnSize, void* bytes, int64_t* byteLength);
[[nodiscard]] OdbcReturn OdbcRowCount(OdbcHandle statement, int64_t& count);
[[nodiscard]] OdbcReturn OdbcMoreResults(OdbcHandle statement);
[[nodiscard]] OdbcReturn OdbcCloseCursor(OdbcHandle statement);
[[nodiscard]] OdbcReturn OdbcResetParameters(OdbcHandle statement);

// The next diagnostic of the handles (the statement's first, then the connection's, then the
// environment's; any may be null), as SQLError gives it: its text NUL-terminated in capacity
// units, and its length, which may exceed what fits.
[[nodiscard]] OdbcReturn OdbcError(OdbcHandle environment, OdbcHandle connection, OdbcHandle statement,
                                   char16_t* message, int16_t capacity, int16_t& length);
