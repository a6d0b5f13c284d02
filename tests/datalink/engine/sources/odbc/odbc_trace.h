// The driver manager's own trace of the calls this process makes, for tests that must see what
// reached the manager (the SQL type a parameter was bound as, the connection string handed to
// a driver). The manager hides passwords in it.
//
// Kept apart from the tests' other helpers: its source sees the manager's headers, which must
// not meet the Windows stand-in's types.
#pragma once

#include <string>
#include <vector>

class OdbcTrace {
public:
    // Traces every call of the process into the file while the object lives.
    explicit OdbcTrace(const std::string& file);
    ~OdbcTrace();
    OdbcTrace(const OdbcTrace&) = delete;
    OdbcTrace& operator=(const OdbcTrace&) = delete;

    bool Started() const { return started_; }

private:
    void* environment_ = nullptr;
    void* connection_ = nullptr;
    bool started_ = false;
};

// The trace's entries of one function, each as its lines of "name = value" without the tabs
// before them (for example "SQL Type = -1 SQL_LONGVARCHAR").
std::vector<std::vector<std::string>> OdbcTraceEntries(const std::string& file, const std::string& function);
