// The reporter every benchmark program ends with: the console table, then for each row our
// time against the other side's and their ratio.
//
// Rows are pairs of benchmarks named ROW/ours/REST and ROW/OTHER/REST (REST: the size N, or a
// case name, and whatever follows); the reporter pairs them by that name, ignoring what the
// library adds to it ("/iterations:3", "/real_time"). The ratio is ours over the other's:
// below 1, we are faster. Repeated runs count by their median.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // other: the other side's name in the rows ("sqlite", "base", "curl", "openpyxl").
    // perRecord: also each side's time over N, for rows that handle every record.
    explicit RatioReporter(std::string other, bool perRecord = false)
        : other_(std::move(other)), perRecord_(perRecord) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // Seconds of each benchmark reported so far, by its row name.
    const std::map<std::string, double>& Seconds() const { return seconds_; }
    // A benchmark measured elsewhere (in a child process), with its peak memory, which then
    // gets columns of its own.
    void Add(const std::string& name, double seconds, double peakMiB);

private:
    std::string other_;
    bool perRecord_;
    std::map<std::string, double> seconds_;
    std::map<std::string, double> peakMiB_;
};

// Initialises the library with the program's arguments and runs the benchmarks they pick,
// ending with the ratio table against the other side; false, with nothing run, for an argument
// the library does not know.
bool RunWithRatioTable(int* argc, char** argv, const std::string& other);

// Registers one side of a row, NAME/SIDE/N with argument n, timed in milliseconds of real time.
void RegisterRatioRow(const std::string& row, const char* side, void (*fn)(benchmark::State&, int), int n);
