// Commands processed with the host's error cleared after a failure.
#include "framework/document/zu_process_command.h"

#include "host/core/cmd_utils.h"
#include "host/core/error_utils.h"

ErrorCode ZuProcessCommand(ICommand* cmd) {
    if (cmd == nullptr) return kFailure;
    const ErrorCode result = CmdUtils::ProcessCommand(cmd);
    if (result != kSuccess) ErrorUtils::PMSetGlobalErrorCode(kSuccess);
    return result;
}
