// The example programs' host: a headless host with the core plug-in linked in.
#pragma once

#include <functional>

class Host;

// Loads the linked core plug-in into a new host, starts it, runs work and quits. The load's and
// the quit's problems go to standard error after "program: ". Answers work's status, or 1 when
// the plug-in did not load or the quit found a problem.
int RunWithCorePlugin(const char* program, const std::function<int(Host&)>& work);
