// The framework's file errors: host error codes whose low byte is 238-255 stand for one of
// eighteen Mac-style statuses, each with a fixed English text.
#pragma once

#include "host/core/ids.h"
#include "host/core/pm_string.h"

// True when the low byte of the code is 238 to 255.
bool IsFrameworkErrorCode(ErrorCode code);

// The text of the status the low byte selects, a blank and the status in brackets (as in
// "File not found. [-43]" for kMacFileNotFound), not translatable. Empty for 0 and for codes that are no framework
// error code.
PMString GetFrameworkErrorText(ErrorCode code);
