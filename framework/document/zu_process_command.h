// ZuProcessCommand: processes a host command and clears the error a failure leaves behind.
//
// The host refuses every later command while its global error code is set, and reports the
// code as an alert once the outermost command or sequence ends. The framework's callers
// report a failure through their own results, so each command they process goes through here.
#pragma once

#include "host/core/ids.h"

class ICommand;

// The command's result: kFailure for a null command (nothing processed), else the host's
// code. On failure the global error code is cleared, so the next command is not refused and no
// alert follows.
ErrorCode ZuProcessCommand(ICommand* cmd);
