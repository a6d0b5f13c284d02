// The driver manager's trace, switched through a connection handle of its own: the manager
// keeps one trace for the whole process.
#include "tests/datalink/engine/sources/odbc/odbc_trace.h"

#include <sql.h>
#include <sqlext.h>

#include <fstream>

// Switches the driver manager's trace on for an object's lifetime and reads the trace file back as
// entries. The constructor stores each handle once allocated, so after an early return the
// destructor still frees what exists and started_ stays false. The parser shares no state with the
// object and works from the file alone.
OdbcTrace::OdbcTrace(const std::string& file) {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) return;
    environment_ = environment;
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) return;
    connection_ = connection;
    std::string name = file;
    // The file is named first, so that tracing does not start into another one.
    started_ = SQL_SUCCEEDED(SQLSetConnectAttr(connection, SQL_ATTR_TRACEFILE, name.data(), SQL_NTS)) &&
               SQL_SUCCEEDED(SQLSetConnectAttr(connection, SQL_ATTR_TRACE,
                                               reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_ON), 0));
}

OdbcTrace::~OdbcTrace() {
    if (connection_ != nullptr) {
        SQLSetConnectAttr(connection_, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_OFF), 0);
        SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    }
    // ODBC requires the connection to be freed before its environment.
    if (environment_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
}

std::vector<std::vector<std::string>> OdbcTraceEntries(const std::string& file, const std::string& function) {
    // An entry starts with a line "[ODBC][pid][time][FUNCTION.c][line]", then "Entry:" or
    // "Exit:...", then its lines indented by tabs.
    std::vector<std::vector<std::string>> entries;
    std::ifstream in(file);
    std::vector<std::string>* current = nullptr;
    bool header = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[ODBC]", 0) == 0) {
            // The brackets and ".c" make the match exact: "SQLBind" does not match
            // "[SQLBindCol.c]".
            header = line.find("[" + function + ".c]") != std::string::npos;
            current = nullptr;
            continue;
        }
        const std::size_t text = line.find_first_not_of('\t');
        if (text == std::string::npos) continue;
        line = line.substr(text);
        if (header && line == "Entry:") {
            // Growing the vector may move earlier entries, but current is replaced in the same
            // step.
            current = &entries.emplace_back();
        } else if (current != nullptr) {
            current->push_back(line);
        }
        // Only the first non-blank line after a header can open an entry; with "Exit:..." there,
        // current stays null and the lines below are dropped.
        header = false;
    }
    return entries;
}
