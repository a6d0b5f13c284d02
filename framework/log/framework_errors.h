// The framework's file errors: host error codes whose low byte is 238-255 stand for one of
// eighteen Mac-style statuses, each with a fixed English text.
#pragma once

#include <string>

#include "framework/base/mac_status.h"
#include "host/core/ids.h"
#include "host/core/pm_string.h"

// True when the low byte of the code is 238 to 255.
bool IsFrameworkErrorCode(ErrorCode code);

// The text of the status the low byte selects, a blank and the status in brackets (as in
// "File not found. [-43]" for kMacFileNotFound), not translatable. Empty for 0 and for codes that are no framework
// error code.
PMString GetFrameworkErrorText(ErrorCode code);

// A file layer's status as the log shows it to a user: the number and, in parentheses, what
// happened in words, from the table above without its final full stop ("-43 (File not found)");
// a few statuses the table lacks have words of their own. A positive status is a C run-time
// errno value (a move's) with the run-time's text. A status without words is its number alone.
std::u16string MacStatusText(MacStatus status);
