// Faults injected into file operations, for tests that show what a failure leaves behind.
//
// Every file operation of the host asks NextFileFault before it acts: the Windows stand-in's
// file API (CreateFileW, _wsopen_s and GetTempFileNameW open; ReadFile and _read read;
// WriteFile and _write write; FlushFileBuffers flushes; SetEndOfFile sets the end;
// MoveFileExW renames; DeleteFileW deletes; CloseHandle and _close close) and the document
// save. While a plan lives, these calls are counted by kind from 1. A call the plan chose to
// fail fails at once with the plan's error (an errno value; the stand-in reports its Win32
// code) and touches nothing, except a close, which lets its handle go all the same (as a
// POSIX close does) before it reports the error; a write chosen to stop short hands on only
// its first bytes and then fails as a device that has run full (ENOSPC). A plan made while
// another lives takes over until it goes. With no plan a call costs one test of a pointer.
//
// A layer above the stand-in that counts its own calls (the framework's file layer) makes a
// FileFaultCall for each of them: the call is counted and decided once, there, and the
// stand-in's calls it makes meanwhile are neither counted nor failed again. Such a layer may
// give each fault the status it reports for it, so that its callers see what a test asked for.
//
// Plans are for tests: the thread that makes one makes the calls it counts.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

enum class FileFaultOperation : uint8_t { kOpen, kRead, kWrite, kFlush, kSetEOF, kRename, kDelete, kClose };
inline constexpr int kFileFaultOperationCount = 8;

// What the plan in force decided for one call.
struct FileFault {
    // The errno value the call fails with; 0 when it goes on.
    int error = 0;
    // For a write: the bytes it hands on before it fails (-1: it is not cut short).
    int32_t shortBytes = -1;
    // The status a layer above reports for this fault, when it gave one.
    std::optional<int32_t> layerStatus;

    // The call fails at once, touching nothing.
    bool Fails() const { return error != 0 && shortBytes < 0; }
    // The write hands on its first shortBytes bytes, then fails with the error.
    bool CutShort() const { return shortBytes >= 0; }
};

class FileFaultPlan {
public:
    FileFaultPlan();
    ~FileFaultPlan();
    FileFaultPlan(const FileFaultPlan&) = delete;
    FileFaultPlan& operator=(const FileFaultPlan&) = delete;

    // The n-th call of the kind fails with the errno value (EIO when 0 is given), reported as
    // layerStatus by a layer above that counts its own calls.
    void FailNth(FileFaultOperation operation, int n, int error, std::optional<int32_t> layerStatus = std::nullopt);
    // The n-th write hands on only its first bytes (none for a negative count).
    void StopNthWriteShort(int n, int32_t bytes);
    // Calls of the kind counted so far.
    int Count(FileFaultOperation operation) const;

private:
    friend FileFault NextFileFault(FileFaultOperation operation);
    friend class FileFaultCall;

    struct Planned {
        FileFaultOperation operation;
        int n;
        FileFault fault;
    };

    // Counts a call and gives what was planned for it.
    FileFault Next(FileFaultOperation operation);

    FileFaultPlan* previous_;
    std::vector<Planned> planned_;
    int counts_[kFileFaultOperationCount] = {};
};

// Counts a call of the kind in the plan in force and gives what it does; nothing is counted
// or failed inside a FileFaultCall, nor without a plan.
[[nodiscard]] FileFault NextFileFault(FileFaultOperation operation);

// One call of a layer above the stand-in, from its start to its end.
class FileFaultCall {
public:
    // A call of the kind: counted and decided by the plan in force.
    explicit FileFaultCall(FileFaultOperation operation);
    // A call the layer does not count: what it asks of the stand-in is not counted either.
    FileFaultCall();
    ~FileFaultCall() {
        if (entered_) Leave();
    }
    FileFaultCall(const FileFaultCall&) = delete;
    FileFaultCall& operator=(const FileFaultCall&) = delete;

    const FileFault& Fault() const { return fault_; }

private:
    void Leave();

    FileFault fault_;
    // Only while a plan lives: without one nothing is counted below either.
    bool entered_ = false;
};
