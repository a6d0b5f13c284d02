// The abstract selection suite's rules that change things, over a list of concrete suites: each
// until an error inside one named undo step, and each inside one data session.
#pragma once

#include <functional>
#include <vector>

#include "datalink/plugin/vellacord_suite.h"

namespace VellacordSuiteDispatch {

using SuiteCall = std::function<ErrorCode(IVellacordSuite&)>;

// One undo step named by the string key: the suites from the last to the first, each result
// set as the host's global error code, stopping at the first failure, which is returned;
// kSuccess for no suite.
[[nodiscard]] ErrorCode ForEachSuiteUntilError(const std::vector<IVellacordSuite*>& suites, const char* stepName,
                                               const SuiteCall& call);
// One undo step "43A1cUpOp" and one data session (begun here unless one is open) around every
// suite, first to last, each run even after an earlier one failed. Answers the first failure,
// unless ending the session begun here reports a log, whose code it then answers.
[[nodiscard]] ErrorCode ForEachSuiteInDataSession(const std::vector<IVellacordSuite*>& suites, const SuiteCall& call);

}  // namespace VellacordSuiteDispatch
