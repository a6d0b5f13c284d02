// RunProgram: runs a program of the build with arguments and collects its exit status, its
// standard output and its standard error.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    // The exit status; -1 when the program could not be started or did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
    // Why the program could not be started; empty when it was.
    std::string startError;
};

// Runs program (a path, not searched for) with the arguments. Its output and errors go
// through temporary files, which are removed afterwards.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments);
