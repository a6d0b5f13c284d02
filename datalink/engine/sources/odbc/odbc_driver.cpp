// The ODBC driver manager's calls behind odbc_driver.h.
#include "datalink/engine/sources/odbc/odbc_driver.h"

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

// UTF-16 text goes to the manager as it is.
static_assert(sizeof(SQLWCHAR) == 2, "the driver manager's SQLWCHAR must be 16 bits (UTF-16)");
// Wide() only recasts pointers between the two types, and capacities pass through as unit counts,
// so a different size would misread every text and overrun buffers.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
static_assert(kOdbcSuccess == SQL_SUCCESS && kOdbcSuccessWithInfo == SQL_SUCCESS_WITH_INFO);
static_assert(kOdbcNoData == SQL_NO_DATA && kOdbcError == SQL_ERROR && kOdbcInvalidHandle == SQL_INVALID_HANDLE);
// Result() translates return codes by name, but OdbcGetData hands the driver's length indicator on
// untranslated, so these two values must match exactly.
static_assert(kOdbcNullData == SQL_NULL_DATA && kOdbcNoTotal == SQL_NO_TOTAL);

namespace {

// Results the engine does not tell apart (SQL_NEED_DATA, SQL_STILL_EXECUTING) are failures.
OdbcReturn Result(SQLRETURN r) {
    switch (r) {
        case SQL_SUCCESS: return kOdbcSuccess;
        case SQL_SUCCESS_WITH_INFO: return kOdbcSuccessWithInfo;
        case SQL_NO_DATA: return kOdbcNoData;
        case SQL_INVALID_HANDLE: return kOdbcInvalidHandle;
        // SQL_ERROR lands here too, so callers only ever see the five enumerators.
        default: return kOdbcError;
    }
}

// The manager loads its installer library to read the configuration files and unloads it when
// the process ends, while the library's cache of those files still holds memory: a leak
// checker then reports the cache as lost, with no name for the code. Kept loaded for good, the
// cache stays reachable.
void KeepInstallerLoaded() {
    // Once for the process; a library that cannot be loaded leaves the report, nothing worse.
    [[maybe_unused]] static const bool kept = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE) != nullptr;
}

SQLWCHAR* Wide(char16_t* text) { return reinterpret_cast<SQLWCHAR*>(text); }
// The manager's prototypes take non-const pointers even for text they only read, hence the
// const_cast. Pass only input text through this overload.
SQLWCHAR* Wide(const char16_t* text) { return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text)); }

// The handle becomes null even when the manager refuses to free it, so the order matters:
// statements first, then the disconnected connection, then the environment. A second call does
// nothing.
void FreeHandle(SQLSMALLINT type, OdbcHandle& handle) {
    if (handle != nullptr) SQLFreeHandle(type, handle);
    handle = nullptr;
}

SQLSMALLINT SqlTypeOf(OdbcSqlType type) {
    switch (type) {
        case OdbcSqlType::kLongVarChar: return SQL_LONGVARCHAR;
        case OdbcSqlType::kWideVarChar: return SQL_WVARCHAR;
        case OdbcSqlType::kWideLongVarChar: return SQL_WLONGVARCHAR;
        default: return SQL_VARCHAR;
    }
}

}  // namespace

OdbcReturn OdbcAllocEnvironment(OdbcHandle& environment) {
    environment = nullptr;
    KeepInstallerLoaded();
    SQLHENV handle = SQL_NULL_HENV;
    const OdbcReturn r = Result(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle));
    if (!OdbcSucceeded(r)) return r;
    // Stored before the version is set: if that step fails, the caller gets a failure together
    // with a live handle that it still has to free.
    environment = handle;
    // The version must be set before a connection is allocated, or the manager rejects the
    // allocation. The attribute is an integer carried in the pointer argument itself, not an
    // address.
    return Result(SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
}

OdbcReturn OdbcAllocConnection(OdbcHandle environment, OdbcHandle& connection) {
    connection = nullptr;
    if (environment == nullptr) return kOdbcInvalidHandle;
    SQLHDBC handle = SQL_NULL_HDBC;
    const OdbcReturn r = Result(SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle));
    if (OdbcSucceeded(r)) connection = handle;
    return r;
}

OdbcReturn OdbcAllocStatement(OdbcHandle connection, OdbcHandle& statement) {
    statement = nullptr;
    if (connection == nullptr) return kOdbcInvalidHandle;
    SQLHSTMT handle = SQL_NULL_HSTMT;
    const OdbcReturn r = Result(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle));
    if (OdbcSucceeded(r)) statement = handle;
    return r;
}

void OdbcFreeEnvironment(OdbcHandle& environment) { FreeHandle(SQL_HANDLE_ENV, environment); }
void OdbcFreeConnection(OdbcHandle& connection) { FreeHandle(SQL_HANDLE_DBC, connection); }
void OdbcFreeStatement(OdbcHandle& statement) { FreeHandle(SQL_HANDLE_STMT, statement); }

OdbcReturn OdbcDataSource(OdbcHandle environment, bool first, char16_t* name, int16_t nameCapacity,
                          char16_t* description, int16_t descriptionCapacity) {
    if (environment == nullptr) return kOdbcInvalidHandle;
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    // Both buffers need room for at least one unit. Emptying them first leaves empty texts at the
    // end of the list; with a null environment they stay untouched.
    name[0] = 0;
    description[0] = 0;
    // SQL_FETCH_FIRST restarts the list, so a caller passes first once and then false until
    // kOdbcNoData. The lengths are dropped, so a cut name shows only as kOdbcSuccessWithInfo.
    return Result(SQLDataSourcesW(environment, first ? SQL_FETCH_FIRST : SQL_FETCH_NEXT, Wide(name), nameCapacity,
                                  &nameLength, Wide(description), descriptionCapacity, &descriptionLength));
}

OdbcReturn OdbcConnect(OdbcHandle connection, const char16_t* name, const char16_t* user, const char16_t* password) {
    if (connection == nullptr) return kOdbcInvalidHandle;
    return Result(SQLConnectW(connection, Wide(name), SQL_NTS, Wide(user), SQL_NTS, Wide(password), SQL_NTS));
}

OdbcReturn OdbcDriverConnect(OdbcHandle connection, const char16_t* text, char16_t* out, int16_t outCapacity) {
    if (connection == nullptr) return kOdbcInvalidHandle;
    SQLSMALLINT outLength = 0;
    // Without a window and with SQL_DRIVER_NOPROMPT, an incomplete connection string fails instead
    // of opening a dialog.
    return Result(SQLDriverConnectW(connection, nullptr, Wide(text), SQL_NTS, Wide(out), outCapacity, &outLength,
                                    SQL_DRIVER_NOPROMPT));
}

OdbcReturn OdbcSetAutocommit(OdbcHandle connection, bool on) {
    if (connection == nullptr) return kOdbcInvalidHandle;
    // With autocommit off, statements gather in one transaction until OdbcEndTransaction is
    // called.
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    return Result(SQLSetConnectAttrW(connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value),
                                     SQL_IS_UINTEGER));
}

OdbcCursorBehaviour OdbcCursorBehaviourAfter(OdbcHandle connection, bool commit) {
    if (connection == nullptr) return OdbcCursorBehaviour::kDelete;
    // Starts from the most destructive answer, as does every fallback below: wrongly assuming
    // kDelete costs a needless prepare, while wrongly assuming kPreserve would run a statement
    // that is gone.
    SQLUSMALLINT behaviour = SQL_CB_DELETE;
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetInfoW(connection, commit ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR,
                                    &behaviour, sizeof behaviour, &length);
    if (!SQL_SUCCEEDED(r)) return OdbcCursorBehaviour::kDelete;
    switch (behaviour) {
        case SQL_CB_PRESERVE: return OdbcCursorBehaviour::kPreserve;
        case SQL_CB_CLOSE: return OdbcCursorBehaviour::kClose;
        default: return OdbcCursorBehaviour::kDelete;
    }
}

OdbcReturn OdbcEndTransaction(OdbcHandle connection, bool commit) {
    if (connection == nullptr) return kOdbcInvalidHandle;
    // The connection handle limits this to one connection; an environment handle would end the
    // transactions of all its connections.
    return Result(SQLEndTran(SQL_HANDLE_DBC, connection, commit ? SQL_COMMIT : SQL_ROLLBACK));
}

OdbcReturn OdbcDisconnect(OdbcHandle connection) {
    if (connection == nullptr) return kOdbcInvalidHandle;
    // The driver refuses to disconnect while a manual transaction is open, so end it first.
    // Disconnecting also frees the connection's statements, so free their handles before this
    // call.
    return Result(SQLDisconnect(connection));
}

OdbcReturn OdbcSetQueryTimeout(OdbcHandle statement, uint32_t seconds) {
    if (statement == nullptr) return kOdbcInvalidHandle;
    return Result(SQLSetStmtAttrW(statement, SQL_ATTR_QUERY_TIMEOUT,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), SQL_IS_UINTEGER));
}

OdbcReturn OdbcExecDirect(OdbcHandle statement, const char16_t* text, int32_t length) {
    if (statement == nullptr) return kOdbcInvalidHandle;
    // Under ODBC 3 an UPDATE or DELETE that matches no row gives kOdbcNoData, which OdbcSucceeded
    // does not count as success. The same holds for OdbcExecute.
    return Result(SQLExecDirectW(statement, Wide(text), length));
}

OdbcReturn OdbcPrepare(OdbcHandle statement, const char16_t* text, int32_t length) {
    if (statement == nullptr) return kOdbcInvalidHandle;
    return Result(SQLPrepareW(statement, Wide(text), length));
}

OdbcReturn OdbcExecute(OdbcHandle statement) {
    if (statement == nullptr) return kOdbcInvalidHandle;
    return Result(SQLExecute(statement));
}

OdbcReturn OdbcFetch(OdbcHandle statement) {
    if (statement == nullptr) return kOdbcInvalidHandle;
    return Result(SQLFetch(statement));
}

OdbcReturn OdbcGetData(OdbcHandle statement, uint16_t column, bool wide, void* buffer, int64_t capacity,
                       int64_t& indicator) {
    indicator = 0;
    if (statement == nullptr) return kOdbcInvalidHandle;
    SQLLEN length = 0;
    // Repeated calls walk through a long value. Ten wide units (20 bytes) read with a capacity of
    // 8 arrive as 3, 3, 3 and 1 units, with indicators 20, 14, 8 and 2; the first three calls give
    // kOdbcSuccessWithInfo, the last kOdbcSuccess.
    const OdbcReturn r = Result(SQLGetData(statement, column, wide ? SQL_C_WCHAR : SQL_C_CHAR, buffer,
                                           static_cast<SQLLEN>(capacity), &length));
    indicator = length;
    return r;
}

OdbcReturn OdbcBindParameter(OdbcHandle statement, uint16_t number, bool wide, OdbcSqlType type, uint64_t columnSize,
                             void* bytes, int64_t* byteLength) {
    if (statement == nullptr) return kOdbcInvalidHandle;
    static_assert(sizeof(SQLLEN) == sizeof(int64_t));
    // The driver keeps both addresses and reads them at execution, so the bytes and the length
    // variable must outlive it. The length is also passed by value here, so set it before binding.
    return Result(SQLBindParameter(statement, number, SQL_PARAM_INPUT, wide ? SQL_C_WCHAR : SQL_C_CHAR,
                                   SqlTypeOf(type), static_cast<SQLULEN>(columnSize), 0, bytes,
                                   static_cast<SQLLEN>(*byteLength), reinterpret_cast<SQLLEN*>(byteLength)));
}

OdbcReturn OdbcRowCount(OdbcHandle statement, int64_t& count) {
    count = 0;
    if (statement == nullptr) return kOdbcInvalidHandle;
    SQLLEN rows = 0;
    const OdbcReturn r = Result(SQLRowCount(statement, &rows));
    // Drivers report -1 when they cannot tell the count, so a negative value is not a number of
    // rows.
    count = rows;
    return r;
}

OdbcReturn OdbcMoreResults(OdbcHandle statement) {
    if (statement == nullptr) return kOdbcInvalidHandle;
    return Result(SQLMoreResults(statement));
}

OdbcReturn OdbcCloseCursor(OdbcHandle statement) {
    if (statement == nullptr) return kOdbcInvalidHandle;
    // SQL_CLOSE succeeds even when no cursor is open, unlike SQLCloseCursor, and keeps the
    // statement prepared for another execution.
    return Result(SQLFreeStmt(statement, SQL_CLOSE));
}

OdbcReturn OdbcResetParameters(OdbcHandle statement) {
    if (statement == nullptr) return kOdbcInvalidHandle;
    // Drops the addresses kept by OdbcBindParameter, after which those buffers may go away; the
    // prepared text stays.
    return Result(SQLFreeStmt(statement, SQL_RESET_PARAMS));
}

OdbcReturn OdbcError(OdbcHandle environment, OdbcHandle connection, OdbcHandle statement, char16_t* message,
                     int16_t capacity, int16_t& length) {
    length = 0;
    message[0] = 0;
    // SQLError reads the diagnostics of the most specific handle it is given only.
    auto next = [&](OdbcHandle e, OdbcHandle c, OdbcHandle s) {
        // Five characters of SQLSTATE and a terminator. The state and the native code are not
        // passed on.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT textLength = 0;
        // Each call consumes the record it returns, so calling OdbcError repeatedly lists them
        // all.
        const OdbcReturn r = Result(SQLErrorW(e, c, s, state, &native, Wide(message), capacity, &textLength));
        length = textLength;
        return r;
    };
    // Remains the answer when all three handles are null.
    OdbcReturn r = kOdbcInvalidHandle;
    // Only kOdbcNoData moves on to the next handle. With two records on the statement and one on
    // the connection, calls one and two return the statement's, and the third falls through to the
    // connection's.
    if (statement != nullptr && (r = next(environment, connection, statement)) != kOdbcNoData) return r;
    if (connection != nullptr && (r = next(environment, connection, nullptr)) != kOdbcNoData) return r;
    if (environment != nullptr) r = next(environment, nullptr, nullptr);
    return r;
}
